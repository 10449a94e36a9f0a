/*
 * Finds the target of a MIDI change again from stored ids on each Do, then lets the concrete class
 * apply it. SetContext, or InitInverseOf for an inverse, must have supplied the song and finder
 * first. Do calls ResolvePath to fill the object pointers from the part downwards, checks
 * HasTarget and only then calls Apply.
 */
#include "undo/core/MidiAtomOperation.h"

namespace {
bool IsLevel(int level) { return level >= 0 && level < MIDI_PATH_LEVELS; }
}

bool CMidiPath::SameIds(const CMidiPath& other) const
{
    for (int i = 0; i < MIDI_PATH_LEVELS; ++i) {
        if (ids[i] != other.ids[i]) return false;
    }
    return true;
}

void CMidiPath::CopyIdsFrom(const CMidiPath& other)
{
    for (int i = 0; i < MIDI_PATH_LEVELS; ++i) {
        ids[i] = other.ids[i];
        // Pointers found for the other path are not taken over; ResolvePath has to find them again
        // from the ids.
        objects[i] = nullptr;
    }
}

void CMidiAtomOperation::SetContext(IUndoDocument* document)
{
    m_pSong = document ? document->GetSong() : nullptr;
    m_pFinder = document ? document->GetMidiFinder() : nullptr;
}

bool CMidiAtomOperation::IsSameTarget(const COperation& other) const
{
    if (GetMergeKey() == MERGE_KEY_NONE || GetMergeKey() != other.GetMergeKey()) return false;
    // An equal key does not prove that the other operation is a MIDI atom, because several classes
    // can share a key.
    const auto* atom = dynamic_cast<const CMidiAtomOperation*>(&other);
    return atom && m_path.SameIds(atom->m_path);
}

DWORD CMidiAtomOperation::GetPathId(int level) const { return IsLevel(level) ? m_path.ids[level] : 0; }

CMidiSyncObject* CMidiAtomOperation::GetPathObject(int level) const
{
    return IsLevel(level) ? m_path.objects[level] : nullptr;
}

void CMidiAtomOperation::CaptureId(int level, DWORD id)
{
    if (IsLevel(level)) m_path.ids[level] = id;
}

void CMidiAtomOperation::InitInverseOf(const CMidiAtomOperation& source)
{
    m_path.CopyIdsFrom(source.m_path);
    m_depth = source.m_depth;
    SetMergeKey(source.GetMergeKey());
    // With the song and finder copied too, the inverse can resolve its path without a SetContext
    // call of its own.
    m_pSong = source.m_pSong;
    m_pFinder = source.m_pFinder;
}

bool CMidiAtomOperation::ResolvePath(CMidi* song, CMidiPath& path) const
{
    if (!song) return false;
    // A path that names no part, or a negative depth, means the song itself, so there is nothing
    // to look up and no finder is needed.
    if (path.ids[MIDI_PATH_PART] == 0 || m_depth < 0) return true;
    if (!m_pFinder) return false;

    CMidiSyncObject* part = m_pFinder->FindPart(song, path.ids[MIDI_PATH_PART]);
    if (!part) return false;
    path.objects[MIDI_PATH_PART] = part;

    CMidiSyncObject* track = nullptr;
    CMidiSyncObject* system = nullptr;
    // System and track are both looked up under the part, and either may be left out with id 0. A
    // depth of 1 includes the system but stops short of the track.
    if (path.ids[MIDI_PATH_TRACK] != 0 && m_depth >= MIDI_PATH_TRACK) {
        track = m_pFinder->FindTrack(part, path.ids[MIDI_PATH_TRACK]);
        if (!track) return false;
        path.objects[MIDI_PATH_TRACK] = track;
    }
    if (path.ids[MIDI_PATH_SYSTEM] != 0 && m_depth >= MIDI_PATH_SYSTEM) {
        system = m_pFinder->FindSystem(part, path.ids[MIDI_PATH_SYSTEM]);
        if (!system) return false;
        path.objects[MIDI_PATH_SYSTEM] = system;
    }

    if (path.ids[MIDI_PATH_MEASURE] == 0 || m_depth < MIDI_PATH_MEASURE) return true;
    CMidiSyncObject* measure = nullptr;
    // The system is preferred when both were found. A measure id with neither of them fails below,
    // as there is nothing to search in.
    if (system) {
        measure = m_pFinder->FindMeasureInSystem(system, path.ids[MIDI_PATH_MEASURE]);
    } else if (track) {
        measure = m_pFinder->FindMeasureInTrack(track, path.ids[MIDI_PATH_MEASURE]);
    }
    if (!measure) return false;
    path.objects[MIDI_PATH_MEASURE] = measure;

    if (m_depth < MIDI_PATH_EVENT || path.ids[MIDI_PATH_EVENT] == 0) return true;
    CMidiSyncObject* event = m_pFinder->FindEvent(measure, path.ids[MIDI_PATH_EVENT]);
    if (!event) return false;
    path.objects[MIDI_PATH_EVENT] = event;
    return true;
}

int CMidiAtomOperation::GetTargetLevel() const
{
    int deepest = -1;
    // The cap keeps the index inside the id array when the depth is larger than the last level.
    const int reach = m_depth > MIDI_PATH_EVENT ? MIDI_PATH_EVENT : m_depth;
    for (int level = 0; level <= reach; ++level) {
        // Gaps do not stop the search: ids 7, 3, 0, 12, 0 at depth 4 give level 3, the measure,
        // although no track is named.
        if (m_path.ids[level] != 0) deepest = level;
    }
    return deepest;
}

CMidiSyncObject* CMidiAtomOperation::GetTarget() const
{
    const int level = GetTargetLevel();
    return level >= 0 ? m_path.objects[level] : nullptr;
}

bool CMidiAtomOperation::HasTarget() const
{
    return GetTargetLevel() < 0 ? m_pSong != nullptr : GetTarget() != nullptr;
}

bool CMidiAtomOperation::Do()
{
    if (!ResolvePath(m_pSong, m_path)) return false;
    if (!HasTarget()) return false;
    return Apply();
}

/*
 * Keeps the two-sided links of a note group with its notes and its measures consistent, and
 * decides which groups act and in what order. A change can start on either side: each side updates
 * its own list and calls the other, and a membership test ends the exchange. Registrations follow
 * the members, so a measure is joined with its first member note and left with its last. The
 * members stay sorted, which the collection of measures and the time of the first note depend on.
 */
#include "midi/model/MidiNoteGroup.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/EventOrdering.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <algorithm>

CMidiNoteGroup::CMidiNoteGroup(int kind, LONG id) : CMidiObject(id), m_kind(kind) {}

CMidiNoteGroup::~CMidiNoteGroup()
{
    // The derived parts are gone: only the base's links are undone here.
    while (!m_notes.empty()) {
        CMidiNote* note = m_notes.front();
        // Erased before the note is told, so the loop ends whatever LeaveGroup does.
        m_notes.erase(m_notes.begin());
        note->LeaveGroup(this);
    }
    UnregisterAll();
}

CMidiNote* CMidiNoteGroup::GetNote(int index) const
{
    return index >= 0 && index < GetNoteCount() ? m_notes[static_cast<size_t>(index)] : nullptr;
}

bool CMidiNoteGroup::IsMember(const CMidiNote* note) const { return std::find(m_notes.begin(), m_notes.end(), note) != m_notes.end(); }

CMidiMeasure* CMidiNoteGroup::GetRegisteredMeasure(int index) const
{
    return index >= 0 && index < GetMeasureCount() ? m_measures[static_cast<size_t>(index)] : nullptr;
}

bool CMidiNoteGroup::IsRegisteredWith(const CMidiMeasure* measure) const
{
    return std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end();
}

void CMidiNoteGroup::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    for (const CMidiNote* note : m_notes) {
        CMidiMeasure* measure = note->GetMeasure();
        // Only the previous entry is compared, so members in measures A, A, B, A give A, B, A. The
        // callers here cope with such repeats: registering or queuing a measure twice has no
        // effect.
        if (measure && (measures.empty() || measures.back() != measure)) measures.push_back(measure);
    }
}

void CMidiNoteGroup::Register()
{
    UnregisterStale();
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    for (CMidiMeasure* measure : measures) RegisterMeasure(measure);
}

bool CMidiNoteGroup::AddNote(CMidiNote* note)
{
    if (!note) return false;
    if (!note->ListsGroup(this)) {
        // The note joins first and calls back.
        note->JoinGroup(this);
        // The insertion happened in the nested call, so its result is read from the membership; a
        // note without a measure was refused there.
        return IsMember(note);
    }
    if (IsMember(note) || !note->GetMeasure()) return false;
    CMidiMeasure* measure = note->GetMeasure();
    // Has to be found out before the note is added, as the note itself would count afterwards.
    const bool measureHasMember = std::any_of(m_notes.begin(), m_notes.end(), [measure](const CMidiNote* n) { return n->GetMeasure() == measure; });
    m_notes.push_back(note);
    SortMembers();
    if (!measureHasMember) RegisterMeasure(measure);
    return true;
}

bool CMidiNoteGroup::RemoveNote(CMidiNote* note)
{
    if (!note) return false;
    // As in AddNote, the note's own list changes first; the erasure below runs once the group is
    // off that list.
    if (note->ListsGroup(this)) {
        note->LeaveGroup(this);
        return !IsMember(note);
    }
    const auto it = std::find(m_notes.begin(), m_notes.end(), note);
    if (it == m_notes.end()) return false;
    m_notes.erase(it);
    // Has to follow the erasure, or the leaving note would count as a member still lying in its
    // measure.
    LeaveMeasureOf(note);
    return true;
}

void CMidiNoteGroup::RemoveAllNotes()
{
    while (!m_notes.empty()) RemoveNote(m_notes.front());
}

void CMidiNoteGroup::LeaveMeasureOf(const CMidiNote* note)
{
    CMidiMeasure* measure = note->GetMeasure();
    // A note that has lost its measure cannot tell which one to leave, so every registration
    // without a member is dropped.
    if (!measure) {
        UnregisterStale();
        return;
    }
    const bool stillThere = std::any_of(m_notes.begin(), m_notes.end(), [measure](const CMidiNote* n) { return n->GetMeasure() == measure; });
    if (!stillThere) UnregisterMeasure(measure);
}

void CMidiNoteGroup::RegenerateMembers()
{
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    for (CMidiMeasure* measure : measures) measure->Invalidate(false);
}

void CMidiNoteGroup::RegenerateMeasure(CMidiMeasure& measure) { measure.Invalidate(false); }

int CMidiNoteGroup::GetFirstNoteTime() const
{
    if (m_notes.empty()) return 0;
    const CMidiNote* first = m_notes.front();
    const CMidiMeasure* measure = first->GetMeasure();
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    // Played positions count from the start of the system: a system starting at 3840 and a
    // position of 240 give 4080.
    return (system ? system->GetStartTick() : 0) + first->GetPlayedPosition();
}

void CMidiNoteGroup::RegisterMeasure(CMidiMeasure* measure)
{
    if (!measure || IsRegisteredWith(measure)) return;
    m_measures.push_back(measure);
    SinkBackElement(m_measures, m_measures.size() - 1, [](const CMidiMeasure* m) { return m; }, MeasurePrecedes);
    // Called last, so that the measure's call back finds the registration in place and returns.
    measure->AddNoteGroup(this);
}

void CMidiNoteGroup::UnregisterMeasure(CMidiMeasure* measure)
{
    const auto it = std::find(m_measures.begin(), m_measures.end(), measure);
    if (it == m_measures.end()) return;
    m_measures.erase(it);
    measure->RemoveNoteGroup(this);
}

void CMidiNoteGroup::UnregisterStale()
{
    std::vector<CMidiMeasure*> current;
    CollectMeasures(current);
    // A copy, since UnregisterMeasure erases from m_measures during the walk.
    const std::vector<CMidiMeasure*> registered = m_measures;
    for (CMidiMeasure* measure : registered)
        if (std::find(current.begin(), current.end(), measure) == current.end()) UnregisterMeasure(measure);
}

void CMidiNoteGroup::UnregisterAll()
{
    while (!m_measures.empty()) UnregisterMeasure(m_measures.back());
}

void CMidiNoteGroup::SortMembers()
{
    // By system, then by played time; notes at one time keep the order they joined in.
    StableInsertionSort(m_notes, [](const CMidiNote* n) { return static_cast<const CMidiTrackEvent*>(n); }, EventPrecedesBySystem);
}

bool IsNoteGroupEffective(std::span<CMidiNoteGroup* const> noteGroups, const CMidiNoteGroup* group)
{
    const auto it = std::find(noteGroups.begin(), noteGroups.end(), group);
    if (!group || it == noteGroups.end()) return false;
    const int kind = group->GetKind();
    if (kind < CMidiNoteGroup::KIND_GLISSANDO || kind > CMidiNoteGroup::KIND_STYLES) return true;
    // With a trill (13) listed before a turn (18), only the trill acts; a glissando (12) behind
    // the trill still acts. A swing (20) ahead of them stops all three.
    for (auto before = noteGroups.begin(); before != it; ++before) {
        const int earlier = (*before)->GetKind();
        if (earlier > CMidiNoteGroup::KIND_STYLES) return false;
        if (kind != CMidiNoteGroup::KIND_GLISSANDO && earlier >= CMidiNoteGroup::KIND_GLISSANDO) return false;
    }
    return true;
}

bool NoteGroupPrecedes(const CMidiNoteGroup* a, const CMidiNoteGroup* b)
{
    if (a->GetKind() != b->GetKind()) return a->GetKind() < b->GetKind();
    return a->GetFirstNoteTime() < b->GetFirstNoteTime();
}

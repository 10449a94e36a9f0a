/*
 * Performs and reverses structural edits of a song by storing ids and indexes instead of object
 * pointers. An insert atom and its delete atom are built as each other's inverse from the same
 * path, and Apply resolves that path to objects anew on each run, so an object that was destroyed
 * and re-created in between is found again by its id. The structure atoms answer false when a
 * needed object is missing or the new one is already there. The division and time-signature atoms
 * instead carry an old and a new value and write one of them back through WriteValue.
 */
#include "midi/model/MidiOperations.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiMetaEvents.h"

namespace {
// These helpers resolve one path level through the finder; a missing object, or one of another
// type, comes out as null, which the Apply methods test before they touch the model.
CMidiPart* PathPart(const CMidiAtomOperation& op) { return dynamic_cast<CMidiPart*>(op.GetPathObject(MIDI_PATH_PART)); }
CMidiSystem* PathSystem(const CMidiAtomOperation& op) { return dynamic_cast<CMidiSystem*>(op.GetPathObject(MIDI_PATH_SYSTEM)); }
CMidiTrack* OperationTrack(const CMidiAtomOperation& op) { return dynamic_cast<CMidiTrack*>(op.GetPathObject(MIDI_PATH_TRACK)); }
CMidiMeasure* OperationMeasure(const CMidiAtomOperation& op) { return dynamic_cast<CMidiMeasure*>(op.GetPathObject(MIDI_PATH_MEASURE)); }
LONG PathId(const CMidiAtomOperation& op, int level) { return static_cast<LONG>(op.GetPathId(level)); }

// Without a system the struct's defaults stay: 4/4 with 120 and 8 in the last two fields.
MidiTimeSignatureValues ValuesOf(const CMidiSystem* system)
{
    MidiTimeSignatureValues values;
    if (system) {
        values.numerator = system->GetNumerator();
        values.denominator = system->GetDenominator();
        values.clocks = system->GetClocksPerClick();
        values.thirtySeconds = system->GetThirtySecondsPerQuarter();
    }
    return values;
}
}  // namespace

// Tracks ------------------------------------------------------------------------------------------

COpMidiTrackIns::COpMidiTrackIns(CMidiPart* part, LONG trackId, int index, const CString& name) : m_name(name), m_index(index)
{
    CaptureId(MIDI_PATH_PART, part);
    CaptureId(MIDI_PATH_TRACK, static_cast<DWORD>(trackId));
    // The depth stops at the part because the track does not exist before the insert runs; its id
    // is still kept in the path for Apply to use.
    SetDepth(MIDI_PATH_PART);
}

COpMidiTrackIns::COpMidiTrackIns(const CMidiPath& path, int index, const CString& name) : m_name(name), m_index(index)
{
    MutablePath().CopyIdsFrom(path);
    SetDepth(MIDI_PATH_PART);
}

std::unique_ptr<COperation> COpMidiTrackIns::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiTrackDel>(GetPath(), m_index, m_name);
    // The constructor copied the path ids only. This adds the song and finder that Apply needs to
    // resolve them, and keeps the inverse's own depth rather than the source's.
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiTrackIns::Apply()
{
    CMidiPart* part = PathPart(*this);
    // An id that is already present in the part refuses the insert, so applying twice cannot leave
    // two tracks with one id.
    if (!part || part->FindTrackById(PathId(*this, MIDI_PATH_TRACK))) return false;
    // The track is rebuilt from its recorded id and name alone and starts without measures; those
    // are the business of separate measure atoms.
    auto track = std::make_unique<CMidiTrack>(PathId(*this, MIDI_PATH_TRACK), part, false);
    track->SetName(m_name);
    return part->InsertTrack(m_index, std::move(track)) != nullptr;
}

COpMidiTrackDel::COpMidiTrackDel(CMidiTrack* track) : m_name(track ? track->GetName() : CString()), m_index(-1)
{
    // Path, name and index are all read now, while the track is still in its part. Without a part
    // the index stays -1, which InsertTrack takes as "append at the end".
    CaptureTrack(track);
    if (track && track->GetPart()) m_index = track->GetPart()->GetTrackIndex(track);
    SetDepth(MIDI_PATH_TRACK);
}

COpMidiTrackDel::COpMidiTrackDel(const CMidiPath& path, int index, const CString& name) : m_name(name), m_index(index)
{
    MutablePath().CopyIdsFrom(path);
    SetDepth(MIDI_PATH_TRACK);
}

std::unique_ptr<COperation> COpMidiTrackDel::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiTrackIns>(GetPath(), m_index, m_name);
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiTrackDel::Apply()
{
    CMidiPart* part = PathPart(*this);
    CMidiTrack* track = OperationTrack(*this);
    if (!part || !track) return false;
    // The track is destroyed here, not kept for undo; the inverse builds a new object with the
    // same id, name and index.
    part->RemoveTrack(track, true);
    return true;
}

// Systems -----------------------------------------------------------------------------------------

COpMidiSystemIns::COpMidiSystemIns(CMidiPart* part, LONG systemId, int index) : m_index(index)
{
    CaptureId(MIDI_PATH_PART, part);
    CaptureId(MIDI_PATH_SYSTEM, static_cast<DWORD>(systemId));
    SetDepth(MIDI_PATH_PART);
}

COpMidiSystemIns::COpMidiSystemIns(const CMidiPath& path, int index) : m_index(index)
{
    MutablePath().CopyIdsFrom(path);
    SetDepth(MIDI_PATH_PART);
}

std::unique_ptr<COperation> COpMidiSystemIns::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiSystemDel>(GetPath(), m_index);
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiSystemIns::Apply()
{
    CMidiPart* part = PathPart(*this);
    if (!part || part->FindSystemById(PathId(*this, MIDI_PATH_SYSTEM))) return false;
    // With allTracks false the new system gets no measures, except for staffless tracks of a
    // score-linked part.
    return part->InsertSystem(PathId(*this, MIDI_PATH_SYSTEM), m_index, false) != nullptr;
}

COpMidiSystemDel::COpMidiSystemDel(const CMidiPath& path, int index) : m_index(index)
{
    MutablePath().CopyIdsFrom(path);
    // A delete atom reaches down to the system itself, since that object exists until Apply has
    // run.
    SetDepth(MIDI_PATH_SYSTEM);
}

std::unique_ptr<COperation> COpMidiSystemDel::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiSystemIns>(GetPath(), m_index);
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiSystemDel::Apply()
{
    CMidiPart* part = PathPart(*this);
    CMidiSystem* system = PathSystem(*this);
    if (!part || !system) return false;
    // The returned owner is a temporary, so the removed system is destroyed as soon as the
    // comparison is done.
    return part->RemoveSystem(system, false) != nullptr;
}

// Measures ----------------------------------------------------------------------------------------

COpMidiMeasureIns::COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* system, LONG measureId)
{
    CaptureTrack(track);
    CaptureSystem(system, false);
    CaptureId(MIDI_PATH_MEASURE, static_cast<DWORD>(measureId));
    SetDepth(MIDI_PATH_TRACK);
}

COpMidiMeasureIns::COpMidiMeasureIns(const CMidiPath& path)
{
    MutablePath().CopyIdsFrom(path);
    SetDepth(MIDI_PATH_TRACK);
}

std::unique_ptr<COperation> COpMidiMeasureIns::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiMeasureDel>(GetPath());
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiMeasureIns::Apply()
{
    CMidiPart* part = PathPart(*this);
    CMidiSystem* system = PathSystem(*this);
    CMidiTrack* track = OperationTrack(*this);
    // A track has at most one measure in a system: an occupied slot refuses the insert.
    if (!part || !system || !track || system->GetTrackMeasure(track)) return false;
    // The system's index in the part serves as the measure's position in the track, so the
    // recorded system alone fixes the place and no index has to be stored.
    return track->InsertMeasure(part->GetSystemIndex(system), std::make_unique<CMidiMeasure>(PathId(*this, MIDI_PATH_MEASURE)), system);
}

COpMidiMeasureDel::COpMidiMeasureDel(CMidiMeasure* measure)
{
    CaptureMeasure(measure);
    SetDepth(MIDI_PATH_MEASURE);
}

COpMidiMeasureDel::COpMidiMeasureDel(const CMidiPath& path)
{
    MutablePath().CopyIdsFrom(path);
    SetDepth(MIDI_PATH_MEASURE);
}

std::unique_ptr<COperation> COpMidiMeasureDel::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiMeasureIns>(GetPath());
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiMeasureDel::Apply()
{
    CMidiTrack* track = OperationTrack(*this);
    CMidiMeasure* measure = OperationMeasure(*this);
    // The measure must really belong to the recorded track, because RemoveMeasure is called on
    // that track.
    if (!track || !measure || measure->GetTrack() != track) return false;
    track->RemoveMeasure(measure, false, true);
    return true;
}

// Values ------------------------------------------------------------------------------------------

COpMidiDivisionChg::COpMidiDivisionChg(int oldDivision, int newDivision) : CValueSwapOperation(oldDivision, newDivision)
{
    // No path level is addressed: the division belongs to the song, which WriteValue gets from
    // GetSong.
    SetDepth(-1);
}

void COpMidiDivisionChg::WriteValue(const int& division)
{
    if (CMidi* song = GetSong()) song->SetDivision(division);
}

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiSystem* system, int numerator, int denominator, int clocks, int thirtySeconds)
    : CValueSwapOperation(ValuesOf(system), MidiTimeSignatureValues{numerator, denominator, clocks, thirtySeconds})
{
    CaptureSystem(system, true);
}

namespace {
// The same for a time-signature event; a null event leaves the defaults 4/4, 120 and 8.
MidiTimeSignatureValues ValuesOf(const CMidiTimeSignature* event)
{
    MidiTimeSignatureValues values;
    if (event) event->GetValues(values.numerator, values.denominator, values.clocks, values.thirtySeconds);
    return values;
}
}  // namespace

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiTimeSignature* event, int numerator, int denominator, int clocks, int thirtySeconds)
    : CValueSwapOperation(ValuesOf(event), MidiTimeSignatureValues{numerator, denominator, clocks, thirtySeconds})
{
    // The event only supplies the old values and its system. WriteValue changes the system, and
    // with a null event it finds no system and writes nothing.
    CaptureSystem(event ? event->GetSystem() : nullptr, true);
}

void COpMidiTimeSignatureChg::WriteValue(const MidiTimeSignatureValues& values)
{
    if (CMidiSystem* system = PathSystem(*this)) system->SetTimeSignature(values.numerator, values.denominator, values.clocks, values.thirtySeconds);
}

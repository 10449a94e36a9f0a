/*
 * Builds MIDI events from a status and kind, and carries out undoable edits on them: insert,
 * delete, move, and change of value, channel or instrument. Each operation holds a path of ids
 * instead of object pointers; Apply resolves that path against the song, answers false when a
 * needed object is not found, and otherwise performs the change. Insert and delete are each
 * other's inverse, while moves and channel changes invert by swapping their old and new state.
 * Those two kinds also learn part of their state in Apply, so their inverse must be created after
 * Apply has run.
 */
#include "midi/model/MidiEventOperations.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"

// The status is compared as a whole and alone picks the class, except for meta events, where the
// kind decides as well. There is no case for a note-off, because a note carries its own length.
// The new event has its id and type but no position or measure yet; an unlisted status gives null,
// which callers must check.
std::unique_ptr<CMidiTrackEvent> CreateMidiEvent(LONG id, int status, int kind)
{
    switch (status) {
    case MIDI_NOTE_ON: return std::make_unique<CMidiNote>(id, MIDI_NOTE_ON);
    case MIDI_KEY_PRESSURE: return std::make_unique<CMidiKeyPressure>(id);
    case MIDI_CONTROL_CHANGE: return std::make_unique<CMidiControlEvent>(id);
    case MIDI_PROGRAM_CHANGE: return std::make_unique<CMidiProgramChange>(id);
    case MIDI_CHANNEL_PRESSURE: return std::make_unique<CMidiChannelPressure>(id);
    case MIDI_PITCH_BEND: return std::make_unique<CMidiPitchBend>(id);
    case MIDI_META:
        switch (kind) {
        case MIDI_META_SEQUENCE_NUMBER:
        case MIDI_META_CHANNEL_PREFIX:
        case MIDI_META_PORT_PREFIX: return std::make_unique<CMidiMetaNumber>(id, -1, kind);
        case MIDI_META_TEXT:
        case MIDI_META_MARKER:
        case MIDI_META_CUE_POINT:
        case MIDI_META_PROGRAM_NAME:
        case MIDI_META_DEVICE_NAME: return std::make_unique<CMidiMetaText>(id, kind);
        case MIDI_META_COPYRIGHT: return std::make_unique<CMidiCopyrightText>(id);
        case MIDI_META_TRACK_NAME: return std::make_unique<CMidiTrackNameText>(id);
        case MIDI_META_INSTRUMENT_NAME: return std::make_unique<CMidiInstrumentNameText>(id);
        case MIDI_META_LYRIC: return std::make_unique<CMidiLyricText>(id);
        case MIDI_META_END_OF_TRACK: return std::make_unique<CMidiMetaEOT>(id);
        case MIDI_META_TEMPO: return std::make_unique<CMidiTempo>(id);
        case MIDI_META_SMPTE_OFFSET: return std::make_unique<CMidiMetaSMPTE>(id);
        case MIDI_META_TIME_SIGNATURE: return std::make_unique<CMidiTimeSignature>(id);
        case MIDI_META_KEY_SIGNATURE: return std::make_unique<CMidiMetaKeySignature>(id);
        // An unlisted meta kind is still kept as a raw data event, under the low byte of its kind:
        // 0x160 would become 0x60. The switch itself tests the unmasked kind, so such a value does
        // not reach the case of its low byte.
        default: return std::make_unique<CMidiMetaData>(id, kind & 0xFF);
        }
    case MIDI_SYSEX: return std::make_unique<CMidiSysExEvent>(id);
    case MIDI_SYSEX_ESCAPE: return std::make_unique<CMidiSysCommon>(id, kind);
    default: return nullptr;
    }
}

// The caller chooses the id, which lets an undone delete bring an event back under its former id,
// so that other recorded operations find it again. This function does not look for a duplicate id;
// COpMidiEventIns::Apply does that before calling it.
bool InsertMidiEvent(CMidiMeasure* measure, LONG id, int position, int status, int kind)
{
    if (!measure) return false;
    std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(id, status, kind);
    if (!event) return false;
    // Both positions start out equal, and they are set before the measure takes ownership, so
    // AddEvent already sees the event at its place.
    event->SetPositions(position, position);
    measure->AddEvent(std::move(event));
    return true;
}

// A null instrument is passed on to the event as it is. The answer is true even for a null event,
// so it says nothing about whether a change was made.
bool SetMidiTextInstrument(CMidiInstrumentNameText* event, CMidiInstrument* instrument)
{
    if (event) event->SetInstrument(instrument);
    return true;
}

// Notes are tested first because they take their instrument through a setter of their own. An
// event that is neither a note nor a CMidiEvent is left as it was, and the answer is still true.
bool SetMidiEventInstrument(CMidiTrackEvent* event, CMidiInstrument* instrument)
{
    if (auto* note = dynamic_cast<CMidiNote*>(event)) note->SetNoteInstrument(instrument);
    else if (auto* channel = dynamic_cast<CMidiEvent*>(event)) channel->SetInstrument(instrument);
    return true;
}

namespace {
// These helpers look the object up anew at each call, so an operation does not depend on pointers
// from the time it was recorded. The casts turn a missing object or one of another type into null,
// which each Apply has to test.
CMidiTrack* PathTrack(const CMidiAtomOperation& op) { return dynamic_cast<CMidiTrack*>(op.GetPathObject(MIDI_PATH_TRACK)); }
CMidiMeasure* PathMeasure(const CMidiAtomOperation& op) { return dynamic_cast<CMidiMeasure*>(op.GetPathObject(MIDI_PATH_MEASURE)); }
CMidiInstrumentList* ListOf(const CMidiAtomOperation& op) { return op.GetSong() ? op.GetSong()->GetInstrumentList() : nullptr; }
}  // namespace

// Records the way down to the event as ids, which stay usable when the event object is destroyed
// by a delete and rebuilt by its undo. A null event is accepted and captures a null measure.
void CMidiEventOperation::CaptureEvent(CMidiTrackEvent* event)
{
    CaptureMeasure(event ? event->GetMeasure() : nullptr);
    CaptureId(MIDI_PATH_EVENT, event);
    SetDepth(MIDI_PATH_EVENT);
}

CMidiTrackEvent* CMidiEventOperation::GetEvent() const { return dynamic_cast<CMidiTrackEvent*>(GetPathObject(MIDI_PATH_EVENT)); }

// Insert and delete -------------------------------------------------------------------------------

COpMidiEventIns::COpMidiEventIns(CMidiMeasure* measure, LONG id, int position, int status, int kind)
    : m_position(position), m_status(status), m_kind(kind)
{
    // The event does not exist before the insert, so its id is stored in the path while the depth
    // ends at the measure, the deepest object that can be resolved beforehand.
    CaptureMeasure(measure);
    CaptureId(MIDI_PATH_EVENT, static_cast<DWORD>(id));
    SetDepth(MIDI_PATH_MEASURE);
}

// Used for the inverse of a delete: the copied ids still include that of the deleted event, and
// only the depth is drawn back to the measure.
COpMidiEventIns::COpMidiEventIns(const CMidiPath& path, int position, int status, int kind) : m_position(position), m_status(status), m_kind(kind)
{
    MutablePath().CopyIdsFrom(path);
    SetDepth(MIDI_PATH_MEASURE);
}

std::unique_ptr<COperation> COpMidiEventIns::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiEventDel>(GetPath(), m_position, m_status, m_kind);
    inverse->TakeContextOf(*this);
    return inverse;
}

// An id already present in the measure makes the insert fail, since a second event with the same
// id would make later lookups by path ambiguous.
bool COpMidiEventIns::Apply()
{
    CMidiMeasure* measure = PathMeasure(*this);
    const LONG id = static_cast<LONG>(GetPathId(MIDI_PATH_EVENT));
    if (!measure || measure->FindEventById(id)) return false;
    return InsertMidiEvent(measure, id, m_position, m_status, m_kind);
}

// Takes down what is needed to build the event again: played position, status and kind. The
// event's other contents, such as a velocity or a text, are not kept here, so restoring them takes
// value operations besides this one.
COpMidiEventDel::COpMidiEventDel(CMidiTrackEvent* event)
    : CMidiEventOperation(event), m_position(event ? event->GetPlayedPosition() : 0), m_status(event ? event->GetStatus() : 0),
      m_kind(event ? event->GetKind() : 0)
{
}

COpMidiEventDel::COpMidiEventDel(const CMidiPath& path, int position, int status, int kind) : m_position(position), m_status(status), m_kind(kind)
{
    MutablePath().CopyIdsFrom(path);
    SetDepth(MIDI_PATH_EVENT);
}

// The insert made here creates a fresh object with the old id, position, status and kind. Its
// values are those its constructor gives, not those of the deleted event.
std::unique_ptr<COperation> COpMidiEventDel::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiEventIns>(GetPath(), m_position, m_status, m_kind);
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiEventDel::Apply()
{
    CMidiTrackEvent* event = GetEvent();
    if (!event) return false;
    // Detaching hands ownership to this local pointer, so the event is destroyed on return and
    // pointers to it held elsewhere become invalid. A null result means nothing was detached, and
    // the operation reports failure.
    std::unique_ptr<CMidiTrackEvent> gone = event->DetachFromMeasure();
    return gone != nullptr;
}

// Moves --------------------------------------------------------------------------------------------

COpMidiEventTimeChg::COpMidiEventTimeChg(CMidiTrackEvent* event, int time, bool endInclusive)
    : CMidiEventOperation(event), m_new(time), m_old(event ? event->GetAbsoluteTime() : 0), m_endInclusive(endInclusive)
{
}

// A move can carry the event into another measure, so the inverse has to look for it where Apply
// left it. Moved from measure 7 to measure 9, the inverse gets 9 in its path and 7 as its measure
// afterwards, and the two times change places. The track id stays, because the move happens within
// one track. Before Apply has run there is no valid measure to put into the path.
std::unique_ptr<COperation> COpMidiEventTimeChg::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiEventTimeChg>(*this);
    inverse->TakeContextOf(*this);
    inverse->MutablePath().ids[MIDI_PATH_MEASURE] = m_measureAfter;
    inverse->MutablePath().ids[MIDI_PATH_SYSTEM] = m_systemAfter;
    inverse->m_measureAfter = GetPathId(MIDI_PATH_MEASURE);
    inverse->m_systemAfter = GetPathId(MIDI_PATH_SYSTEM);
    std::swap(inverse->m_new, inverse->m_old);
    return inverse;
}

bool COpMidiEventTimeChg::Apply()
{
    CMidiTrack* track = PathTrack(*this);
    CMidiTrackEvent* event = GetEvent();
    if (!track || !event) return false;
    track->MoveEvent(event, m_new, m_endInclusive);
    // Read only after the move, because MoveEvent may have given the event a new measure. The ids
    // are kept for CreateInverse; 0 stands for no measure or no system.
    CMidiMeasure* measure = event->GetMeasure();
    m_measureAfter = measure ? static_cast<DWORD>(measure->GetId()) : 0;
    m_systemAfter = measure && measure->GetSystem() ? static_cast<DWORD>(measure->GetSystem()->GetId()) : 0;
    return true;
}

COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(CMidiNote* note, int time, int length)
    : CMidiEventOperation(note), m_newTime(time), m_oldTime(note ? note->GetAbsoluteTime() : 0), m_newLength(length),
      m_oldLength(note ? note->GetFullLength(0) : 0)
{
}

// Works like the inverse of a plain time change, with the lengths swapped too. A note moved from
// tick 480 with length 240 to tick 960 with length 120 goes back to 480 and 240 in one step.
std::unique_ptr<COperation> COpMidiEventTimeDurationChg::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiEventTimeDurationChg>(*this);
    inverse->TakeContextOf(*this);
    inverse->MutablePath().ids[MIDI_PATH_MEASURE] = m_measureAfter;
    inverse->MutablePath().ids[MIDI_PATH_SYSTEM] = m_systemAfter;
    inverse->m_measureAfter = GetPathId(MIDI_PATH_MEASURE);
    inverse->m_systemAfter = GetPathId(MIDI_PATH_SYSTEM);
    std::swap(inverse->m_newTime, inverse->m_oldTime);
    std::swap(inverse->m_newLength, inverse->m_oldLength);
    return inverse;
}

bool COpMidiEventTimeDurationChg::Apply()
{
    CMidiTrack* track = PathTrack(*this);
    auto* note = dynamic_cast<CMidiNote*>(GetEvent());
    if (!track || !note) return false;
    // Time and length are handed over together, so the track places the note once with its final
    // extent and not first with a mixture of old and new values.
    track->MoveNote(note, m_newTime, m_newLength);
    CMidiMeasure* measure = note->GetMeasure();
    m_measureAfter = measure ? static_cast<DWORD>(measure->GetId()) : 0;
    m_systemAfter = measure && measure->GetSystem() ? static_cast<DWORD>(measure->GetSystem()->GetId()) : 0;
    return true;
}

// Values -------------------------------------------------------------------------------------------

COpMidiEventDurationChg::COpMidiEventDurationChg(CMidiNote* note, int length) : CValueSwapOperation(note ? note->GetFullLength(0) : 0, length)
{
    CaptureEvent(note);
}

bool COpMidiEventDurationChg::Apply()
{
    CMidiTrack* track = PathTrack(*this);
    auto* note = dynamic_cast<CMidiNote*>(GetEvent());
    if (!track || !note) return false;
    // The length is changed through the track and not on the note itself, which is why the track
    // must resolve as well.
    track->SetNoteLength(note, GetNewValue());
    return true;
}

COpMidiNoteChg::COpMidiNoteChg(CMidiNote* note, int key, int velocity, bool wholeChain)
    : CValueSwapOperation(MidiNoteKeyVelocity{note ? note->GetKey() : 0, note ? note->GetVelocity() : 0}, MidiNoteKeyVelocity{key, velocity}),
      m_wholeChain(wholeChain)
{
    CaptureEvent(note);
}

bool COpMidiNoteChg::Apply()
{
    auto* note = dynamic_cast<CMidiNote*>(GetEvent());
    if (!note) return false;
    const MidiNoteKeyVelocity& value = GetNewValue();
    note->SetKey(value.key);
    note->SetVelocities(value.velocity, value.velocity, m_wholeChain);
    // With a note chunk, or without the whole-chain flag, the key changes on this one note only;
    // the velocity call above has already been told whether to cover the chain.
    if (!m_wholeChain || note->GetNoteChunk()) return true;
    // A MIDI-only note: the key goes to every piece and every note of the tie chain.
    for (CMidiNote* n = note->GetPreviousPiece() ? note->GetPreviousPiece() : note->GetPreviousTied(); n;
         n = n->GetPreviousPiece() ? n->GetPreviousPiece() : n->GetPreviousTied())
        n->SetKey(value.key);
    for (CMidiNote* n = note->GetContinuation() ? note->GetContinuation() : note->GetTiedNote(); n;
         n = n->GetContinuation() ? n->GetContinuation() : n->GetTiedNote())
        n->SetKey(value.key);
    return true;
}

// The old instrument is remembered beside the old channel because several instruments may share a
// channel, and the channel alone would not lead back to the same one.
COpMidiEventChanChg::COpMidiEventChanChg(CMidiTrackEvent* event, int channel)
    : CMidiEventOperation(event), m_newChannel(channel),
      m_oldChannel(event && event->GetInstrument() ? event->GetInstrument()->GetChannel() : 0),
      m_oldInstrument(event && event->GetInstrument() ? event->GetInstrument()->GetId() : 0)
{
}

// Swapping instruments as well as channels makes undo and redo exact. If an event on channel 2
// with instrument 5 goes to channel 3 and Apply picks instrument 8, the inverse aims at 2 and 5,
// and the inverse of that one at 3 and 8.
std::unique_ptr<COperation> COpMidiEventChanChg::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiEventChanChg>(*this);
    inverse->TakeContextOf(*this);
    std::swap(inverse->m_newChannel, inverse->m_oldChannel);
    std::swap(inverse->m_newInstrument, inverse->m_oldInstrument);
    return inverse;
}

bool COpMidiEventChanChg::Apply()
{
    CMidiTrackEvent* event = GetEvent();
    CMidiInstrumentList* list = ListOf(*this);
    if (!event || !list) return false;
    // The instrument is sought in three steps: the remembered one, if it still plays on the wanted
    // channel, then one found by channel, then a newly created one. The inverse only reassigns the
    // event; it does not itself remove an instrument created here.
    CMidiInstrument* instrument = m_newInstrument ? list->FindByNumber(m_newInstrument) : nullptr;
    if (instrument && instrument->GetChannel() != m_newChannel) instrument = nullptr;
    if (!instrument) instrument = list->FindByChannel(m_newChannel);
    if (!instrument) instrument = GetSong()->CreateInstrumentForChannel(m_newChannel);
    SetMidiEventInstrument(event, instrument);
    // Remembers the instrument actually used, so that the inverse knows it as the old one and a
    // later redo prefers it to another on the same channel.
    m_newInstrument = instrument ? instrument->GetId() : 0;
    return true;
}

COpMidiEventInstrChg::COpMidiEventInstrChg(CMidiTrackEvent* event, CMidiInstrument* instrument)
    : CValueSwapOperation(event && event->GetInstrument() ? event->GetInstrument()->GetId() : 0, instrument ? instrument->GetId() : 0)
{
    CaptureEvent(event);
}

bool COpMidiEventInstrChg::Apply()
{
    CMidiTrackEvent* event = GetEvent();
    if (!event) return false;
    CMidiInstrumentList* list = ListOf(*this);
    // An id of 0 stands for no instrument and skips the lookup. An id that is no longer in the
    // list also ends as null, so the event is then given no instrument and the operation still
    // succeeds.
    CMidiInstrument* instrument = list && GetNewValue() != 0 ? list->FindByNumber(GetNewValue()) : nullptr;
    SetMidiEventInstrument(event, instrument);
    return true;
}

COpMidiTempoChg::COpMidiTempoChg(CMidiTempo* event, int microseconds)
    : CValueSwapOperation(event ? event->GetMicroseconds() : CMidiTempo::kDefaultMicroseconds, microseconds)
{
    CaptureEvent(event);
}

bool COpMidiTempoChg::Apply()
{
    // The cast checks the type as well as the presence: if the id leads to an event of another
    // class, nothing is changed and the operation fails. The value operations below guard
    // themselves in the same way.
    auto* event = dynamic_cast<CMidiTempo*>(GetEvent());
    if (!event) return false;
    event->SetMicroseconds(GetNewValue());
    return true;
}

// Channel event values ------------------------------------------------------------------------------

COpMidiChannelPressureChg::COpMidiChannelPressureChg(CMidiChannelPressure* event, int pressure)
    : CValueSwapOperation(event ? event->GetPressure() : 0, pressure)
{
    CaptureEvent(event);
}

bool COpMidiChannelPressureChg::Apply()
{
    auto* event = dynamic_cast<CMidiChannelPressure*>(GetEvent());
    if (!event) return false;
    event->SetPressure(GetNewValue());
    return true;
}

// Pressure and key travel as one value, so a single undo step restores both. The order in the
// struct is pressure, then key, as in the constructor's arguments.
COpMidiKeyPressureChg::COpMidiKeyPressureChg(CMidiKeyPressure* event, int pressure, int key)
    : CValueSwapOperation(MidiKeyPressureValues{event ? event->GetPressure() : 0, event ? event->GetKey() : 0}, MidiKeyPressureValues{pressure, key})
{
    CaptureEvent(event);
}

bool COpMidiKeyPressureChg::Apply()
{
    auto* event = dynamic_cast<CMidiKeyPressure*>(GetEvent());
    if (!event) return false;
    event->SetPressure(GetNewValue().pressure);
    event->SetKey(GetNewValue().key);
    return true;
}

COpMidiControlChg::COpMidiControlChg(CMidiControlEvent* event, int controller, int value)
    : CValueSwapOperation(MidiControlValues{event ? event->GetController() : -1, event ? event->GetValue() : 0}, MidiControlValues{controller, value})
{
    CaptureEvent(event);
}

bool COpMidiControlChg::Apply()
{
    auto* event = dynamic_cast<CMidiControlEvent*>(GetEvent());
    if (!event) return false;
    event->SetController(GetNewValue().controller);
    event->SetValue(GetNewValue().value);
    return true;
}

COpMidiPitchBendChg::COpMidiPitchBendChg(CMidiPitchBend* event, int value) : CValueSwapOperation(event ? event->GetValue() : 0, value)
{
    CaptureEvent(event);
}

bool COpMidiPitchBendChg::Apply()
{
    auto* event = dynamic_cast<CMidiPitchBend*>(GetEvent());
    if (!event) return false;
    event->SetValue(GetNewValue());
    return true;
}

// The link to the instrument is part of the value, so undo restores whether the program was linked
// as well as its number.
COpMidiPChChg::COpMidiPChChg(CMidiProgramChange* event, int program, bool linked)
    : CValueSwapOperation(MidiProgramValues{event ? event->GetProgram() : 0, event && event->IsLinkedToInstrument()}, MidiProgramValues{program, linked})
{
    CaptureEvent(event);
}

bool COpMidiPChChg::Apply()
{
    auto* event = dynamic_cast<CMidiProgramChange*>(GetEvent());
    if (!event) return false;
    event->SetLinkedToInstrument(GetNewValue().linked);
    event->SetProgram(GetNewValue().program);
    return true;
}

// Meta event values ---------------------------------------------------------------------------------

COpMidiTextChg::COpMidiTextChg(CMidiMetaText* event, const CString& text) : CValueSwapOperation(event ? event->GetOwnText() : CString(), text)
{
    CaptureEvent(event);
}

bool COpMidiTextChg::Apply()
{
    auto* event = dynamic_cast<CMidiMetaText*>(GetEvent());
    if (!event) return false;
    event->SetText(GetNewValue());
    return true;
}

COpMidiKeySignatureChg::COpMidiKeySignatureChg(CMidiMetaKeySignature* event, int key, int minor)
    : CValueSwapOperation(MidiKeySignatureValues{event ? event->GetKey() : 0, event ? event->GetMode() : 0}, MidiKeySignatureValues{key, minor})
{
    CaptureEvent(event);
}

bool COpMidiKeySignatureChg::Apply()
{
    auto* event = dynamic_cast<CMidiMetaKeySignature*>(GetEvent());
    if (!event) return false;
    event->SetKey(GetNewValue().key);
    event->SetMinor(GetNewValue().minor);
    return true;
}

COpMidiSMPTEChg::COpMidiSMPTEChg(CMidiMetaSMPTE* event, DWORD word, int fractionalFrames)
    : CValueSwapOperation(MidiSmpteValues{event ? event->GetWord() : 0, event ? event->GetFractionalFrames() : 0}, MidiSmpteValues{word, fractionalFrames})
{
    CaptureEvent(event);
}

bool COpMidiSMPTEChg::Apply()
{
    auto* event = dynamic_cast<CMidiMetaSMPTE*>(GetEvent());
    if (!event) return false;
    event->SetValues(GetNewValue().word, GetNewValue().fractionalFrames);
    return true;
}

COpMidiMetaNumberChg::COpMidiMetaNumberChg(CMidiMetaNumber* event, DWORD value) : CValueSwapOperation(event ? event->GetValue() : 0, value)
{
    CaptureEvent(event);
}

bool COpMidiMetaNumberChg::Apply()
{
    auto* event = dynamic_cast<CMidiMetaNumber*>(GetEvent());
    if (!event) return false;
    event->SetValue(GetNewValue());
    return true;
}

// Only the link is recorded, as an instrument id with 0 for none. Undo therefore finds the
// instrument in the song's list again and needs no pointer that could have become stale.
COpMidiTextInstrChg::COpMidiTextInstrChg(CMidiInstrumentNameText* event, CMidiInstrument* instrument)
    : CValueSwapOperation(event && event->GetLinkedInstrument() ? event->GetLinkedInstrument()->GetId() : 0, instrument ? instrument->GetId() : 0)
{
    CaptureEvent(event);
}

bool COpMidiTextInstrChg::Apply()
{
    auto* event = dynamic_cast<CMidiInstrumentNameText*>(GetEvent());
    if (!event) return false;
    CMidiInstrumentList* list = ListOf(*this);
    SetMidiTextInstrument(event, list && GetNewValue() != 0 ? list->FindByNumber(GetNewValue()) : nullptr);
    return true;
}

// Old and new bytes are both kept in full, so data of any length, even empty, can be exchanged in
// either direction.
COpMidiMetaDataChg::COpMidiMetaDataChg(CMidiMetaData* event, const std::vector<BYTE>& bytes)
    : CValueSwapOperation(event ? event->GetBytes() : std::vector<BYTE>(), bytes)
{
    CaptureEvent(event);
}

COpMidiSysExChg::COpMidiSysExChg(CMidiSysExEvent* event, const std::vector<BYTE>& bytes)
    : CValueSwapOperation(event ? event->GetBytes() : std::vector<BYTE>(), bytes)
{
    CaptureEvent(event);
}

bool COpMidiSysExChg::Apply()
{
    auto* event = dynamic_cast<CMidiSysExEvent*>(GetEvent());
    if (!event) return false;
    event->SetBytes(GetNewValue());
    return true;
}

bool COpMidiMetaDataChg::Apply()
{
    auto* event = dynamic_cast<CMidiMetaData*>(GetEvent());
    if (!event) return false;
    event->SetBytes(GetNewValue());
    return true;
}

// Channel pressure, key pressure, control change, pitch bend and program change: messages, bytes,
// copies and their edits under undo.
#include "midi/model/events/MidiChannelEvents.h"

#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

namespace {

// Packs the two data bytes of a short message above the status byte, the first at bit 8 and the
// second at bit 16. Data(7, 100) gives 0x640700. Masking to seven bits keeps a large value from
// spilling into the neighbouring byte or setting a status bit.
DWORD Data(int first, int second) { return (static_cast<DWORD>(first & 0x7F) << 8) | (static_cast<DWORD>(second & 0x7F) << 16); }

BYTE StatusByte(const CMidiEvent& event) { return static_cast<BYTE>(event.GetStatusWord() & 0xFF); }

// Stops at the first byte the buffer refuses. Bytes put before it are not taken back here, so a
// false result can leave part of a message written.
bool PutBytes(CMidiByteBuffer& buffer, std::initializer_list<BYTE> bytes)
{
    for (BYTE b : bytes)
        if (!buffer.PutByte(b)) return false;
    return true;
}

// Positions and instrument of the source on a detached copy.
void CopyBase(const CMidiEvent& source, CMidiEvent& copy)
{
    // Measure, score object and control owner are not carried over, so the copy starts without the
    // ties that make the edits of the source go through an element.
    copy.SetPositions(source.GetPlayedPosition(), source.GetNotatedPosition());
    copy.SetInstrument(source.GetInstrument());
}

// Events made from a score MIDI element change, delete and insert through that element, which
// regenerates them.
template <class Element>
Element* ElementOf(const CMidiEvent& event)
{
    // The result is null both when no score object made the event and when the object is of
    // another class. The edit methods take null as the sign to change the event directly.
    return dynamic_cast<Element*>(event.GetScoreObject());
}

// Deletes the element that made the event, as one action.
bool DeleteElement(COperationTransaction& transaction, CMidiChunk* element)
{
    // False means that nothing was opened or deleted, and the caller goes on with the deletion of
    // a free event. After true the callers return at once, because deleting the element also
    // concerns the event it made.
    if (!element) return false;
    transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
    element->Delete(&transaction);
    transaction.End();
    return true;
}

// The score measure, the score time of the tick and the voice of the instrument for an element
// inserted in place of an event.
struct ElementPlace {
    CMeasure* measure = nullptr;
    int time = 0;
    // Stays -1 when the staff is unknown or none of its voices uses the instrument.
    int voice = -1;
};

// Missing links do not stop the search: without a measure or system the time is 0, and without a
// score measure the measure stays null.
ElementPlace PlaceOf(const CMidiMeasure* measure, const CMidiInstrument* instrument, int tick)
{
    ElementPlace place;
    place.measure = measure ? dynamic_cast<CMeasure*>(measure->GetScoreMeasure()) : nullptr;
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    place.time = system ? system->TicksToScoreUnits(tick) : 0;
    CStaff* staff = measure && measure->GetTrack() ? measure->GetTrack()->GetStaff() : nullptr;
    // The loop does not stop at a match, so when several voices share the instrument the highest
    // one is taken.
    for (int voice = 0; staff && instrument && voice < CStaff::kVoices; ++voice)
        if (staff->GetVoiceInstrument(voice) == instrument) place.voice = voice;
    return place;
}

// The event of an element just inserted, of the class asked for.
template <class Event>
Event* EventOf(CMidiChunk* element)
{
    return element ? dynamic_cast<Event*>(element->GetMidiEvent()) : nullptr;
}

}  // namespace

// Base channel event -------------------------------------------------------------------------------

bool CMidiEvent::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    // Message numbers start at 1. A zero delta time goes before each message after the first,
    // because the messages of one event sound together; the delta of the first is not written
    // here. Two messages therefore take 3 + 1 + 3 bytes. Three bytes are put for each message, so
    // events with a single data byte override this method.
    for (int index = 1; index <= GetMessageCount(); ++index) {
        if (index > 1 && !buffer.WriteVarLen(0)) return false;
        const DWORD message = GetShortMessage(index);
        if (!PutBytes(buffer, {static_cast<BYTE>(message & 0xFF), static_cast<BYTE>((message >> 8) & 0xFF), static_cast<BYTE>((message >> 16) & 0xFF)}))
            return false;
    }
    return true;
}

void CMidiEvent::ChangeInstrument(COperationTransaction& transaction, CMidiInstrument* instrument)
{
    if (instrument == GetInstrument()) return;
    // Without a history there is nothing to undo, so the instrument is set directly. Otherwise the
    // change goes in as an operation.
    if (!transaction.HasHistory()) {
        SetMidiEventInstrument(this, instrument);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiEventInstrChg>(this, instrument));
    transaction.End();
}

// The id is drawn before the insertion and used by both branches, which lets the final lookup find
// the event whether an operation or a direct call created it. The result is null without a
// measure, and in that case no action is opened.
CMidiTrackEvent* InsertMidiEventWithUndo(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int status, int kind)
{
    if (!measure) return nullptr;
    const LONG id = static_cast<LONG>(transaction.NewObjectId());
    transaction.Begin(0);
    // A measure that repeats the previous one stops repeating, so that the new event plays.
    measure->ClearRepeatPrevious(transaction);
    if (transaction.HasHistory()) transaction.Add(std::make_unique<COpMidiEventIns>(measure, id, tick, status, kind));
    else InsertMidiEvent(measure, id, tick, status, kind);
    // The end of the track is updated after the insertion, so that the new event counts, and
    // inside the same action, so that one undo covers both.
    if (CMidiTrack* track = measure->GetTrack()) track->UpdateEndOfTrack(transaction, false);
    transaction.End();
    return measure->FindEventById(id);
}

namespace {

// Opens the insertion action and creates the event with its instrument; null when the measure
// belongs to a score (its MIDI element is inserted there once those elements exist) or nothing
// arrived. The caller closes the action.
template <class Event>
Event* BeginInsert(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int status, bool scoreElement)
{
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    // Begin comes before this test, so the action is open on every path, including those that
    // return null. The End in each insert function relies on that.
    if (!measure || scoreElement) return nullptr;
    auto* event = dynamic_cast<Event*>(InsertMidiEventWithUndo(transaction, measure, tick, status, 0));
    // The instrument is set as soon as the event exists, and the callers set the values
    // afterwards, all inside the open action.
    if (event) event->ChangeInstrument(transaction, instrument);
    return event;
}

// A null measure counts as having no score measure. An insert function given one therefore skips
// both branches, closes its action and returns null.
bool HasScoreMeasure(const CMidiMeasure* measure) { return measure && measure->GetScoreMeasure(); }

// The delete of a free channel event: the recorded values first, then the base deletion, as one
// action.
template <class Record>
void DeleteRecorded(COperationTransaction& transaction, CMidiEvent& event, Record record)
{
    // The record is an edit to the values the event already holds, so it changes nothing now but
    // keeps them in the history. It goes in before the deletion because undo runs backwards: the
    // event has to be back before its values can be restored.
    transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
    record();
    // The qualified call bypasses virtual dispatch. A plain Delete would land in the derived
    // method that called this function and recurse.
    event.CMidiEvent::Delete(transaction);
    transaction.End();
}

}  // namespace

// Channel pressure ---------------------------------------------------------------------------------

std::unique_ptr<CMidiChannelPressure> CMidiChannelPressure::Clone() const
{
    // The clone takes the same id as the source, and its fields are filled in directly, without a
    // transaction, as it belongs to no measure yet.
    auto copy = std::make_unique<CMidiChannelPressure>(GetId());
    CopyBase(*this, *copy);
    copy->m_pressure = m_pressure;
    return copy;
}

DWORD CMidiChannelPressure::GetShortMessage(int) const { return GetStatusWord() | Data(m_pressure, 0); }

// Channel pressure has one data byte. The base version would put the zero third byte of the short
// message too, which a reader would take for the next delta time.
bool CMidiChannelPressure::WriteBytes(CMidiByteBuffer& buffer, int) const { return PutBytes(buffer, {StatusByte(*this), static_cast<BYTE>(m_pressure & 0x7F)}); }

bool CMidiChannelPressure::ReadBytes(CMidiByteBuffer& buffer)
{
    BYTE pressure = 0;
    // A failed read leaves the stored pressure as it was.
    if (!buffer.ReadByte(pressure)) return false;
    m_pressure = pressure & 0x7F;
    return true;
}

void CMidiChannelPressure::ChangePressure(COperationTransaction& transaction, int pressure)
{
    if (pressure == m_pressure) return;
    // An event made by a score element must change through it, since a value set only on the event
    // would be lost when the element regenerates its events. Only a free event gets an operation
    // of its own.
    if (auto* element = ElementOf<CChanPressureChunk>(*this)) {
        element->ChangePressure(&transaction, pressure);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiChannelPressureChg>(this, pressure));
    transaction.End();
}

void CMidiChannelPressure::Delete(COperationTransaction& transaction)
{
    // Any MIDI element will do here, unlike in ChangePressure, because deletion needs nothing
    // specific to the pressure class.
    if (DeleteElement(transaction, ElementOf<CMidiChunk>(*this))) return;
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiChannelPressureChg>(this, m_pressure)); });
}

CMidiTrackEvent* CMidiChannelPressure::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    return InsertChannelPressureEvent(transaction, measure, GetInstrument(), tick, m_pressure);
}

// A free measure gets the event first and its pressure second. A measure of a score gets an
// element instead, and the event returned is the one that the element made, or null if it made
// none of this class.
CMidiChannelPressure* InsertChannelPressureEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int pressure)
{
    auto* event = BeginInsert<CMidiChannelPressure>(transaction, measure, instrument, tick, MIDI_CHANNEL_PRESSURE, HasScoreMeasure(measure));
    if (event) event->ChangePressure(transaction, pressure);
    else if (HasScoreMeasure(measure)) {
        const ElementPlace place = PlaceOf(measure, instrument, tick);
        event = EventOf<CMidiChannelPressure>(InsertChanPressureChunk(&transaction, place.measure, transaction.NewObjectId(), place.time, place.voice, pressure));
    }
    transaction.End();
    return event;
}

// Key pressure -------------------------------------------------------------------------------------

std::unique_ptr<CMidiKeyPressure> CMidiKeyPressure::Clone() const
{
    auto copy = std::make_unique<CMidiKeyPressure>(GetId());
    CopyBase(*this, *copy);
    copy->SetPressure(GetPressure());
    copy->SetKey(m_key);
    return copy;
}

DWORD CMidiKeyPressure::GetShortMessage(int) const { return GetStatusWord() | Data(m_key, GetPressure()); }

bool CMidiKeyPressure::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    const int transposition = GetInstrument() ? GetInstrument()->GetTransposition() : 0;
    // The transposition of the instrument is added only to the byte written, and m_key keeps its
    // value. Clamp7 is applied after the sum, since a high key plus the transposition can pass
    // 127.
    return PutBytes(buffer, {StatusByte(*this), static_cast<BYTE>(CMidiNote::Clamp7(m_key + transposition)), static_cast<BYTE>(GetPressure() & 0x7F)});
}

bool CMidiKeyPressure::ReadBytes(CMidiByteBuffer& buffer)
{
    // Both bytes are checked for at once, so the results of the two reads need no test and a short
    // buffer changes neither key nor pressure.
    if (buffer.GetRemaining() < 2) return false;
    BYTE key = 0;
    BYTE pressure = 0;
    buffer.ReadByte(key);
    buffer.ReadByte(pressure);
    // The key is capped while the pressure is masked: a byte of 200 becomes key 127, but pressure
    // 72.
    m_key = std::min<int>(key, 127);
    SetPressure(pressure & 0x7F);
    return true;
}

void CMidiKeyPressure::ChangeKey(COperationTransaction& transaction, int key)
{
    if (key == m_key) return;
    if (auto* element = ElementOf<CKeyPressureChunk>(*this)) {
        element->ChangeKey(&transaction, key);
        return;
    }
    transaction.Begin(0);
    // The operation carries both values, so a key edit hands over the current pressure unchanged.
    transaction.Add(std::make_unique<COpMidiKeyPressureChg>(this, GetPressure(), key));
    transaction.End();
}

void CMidiKeyPressure::Delete(COperationTransaction& transaction)
{
    if (DeleteElement(transaction, ElementOf<CMidiChunk>(*this))) return;
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiKeyPressureChg>(this, GetPressure(), m_key)); });
}

CMidiTrackEvent* CMidiKeyPressure::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    return InsertKeyPressureEvent(transaction, measure, GetInstrument(), tick, GetPressure(), m_key);
}

CMidiKeyPressure* InsertKeyPressureEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int pressure, int key)
{
    auto* event = BeginInsert<CMidiKeyPressure>(transaction, measure, instrument, tick, MIDI_KEY_PRESSURE, HasScoreMeasure(measure));
    if (event) {
        // Key and pressure are two separate edits, but both fall inside the action opened by
        // BeginInsert and undo together.
        event->ChangeKey(transaction, key);
        event->ChangePressure(transaction, pressure);
    } else if (HasScoreMeasure(measure)) {
        const ElementPlace place = PlaceOf(measure, instrument, tick);
        event = EventOf<CMidiKeyPressure>(InsertKeyPressureChunk(&transaction, place.measure, transaction.NewObjectId(), place.time, place.voice, pressure, key));
    }
    transaction.End();
    return event;
}

// Control change -----------------------------------------------------------------------------------

CMidiControlEvent::~CMidiControlEvent()
{
    // The index is cleared first, so the event no longer claims a place while the owner removes
    // it. Without RemoveEvent the owner would keep a pointer to a destroyed event.
    m_ownerIndex = -1;
    if (m_owner) m_owner->RemoveEvent(this);
}

// For a 14-bit controller this is the upper seven bits, so 1000 gives 7. Controllers 32 to 63
// carry the fine halves of controllers 0 to 31 in the MIDI standard, and their value is cut to
// seven bits. Other values are returned whole.
int CMidiControlEvent::GetMsb() const
{
    if (Is14Bit()) return (m_value >> 7) & 0x7F;
    if (m_controller >= 32 && m_controller <= 63) return m_value & 0x7F;
    return m_value;
}

// Moves the event between owners and keeps both sides in step. With the same owner only the index
// changes, and AddEvent is not called a second time.
void CMidiControlEvent::SetOwnerChunk(IControlChange* owner, int index)
{
    m_ownerIndex = index;
    if (owner == m_owner) return;
    IControlChange* old = m_owner;
    // The link is cut before the old owner is told, so a call back into this method with a null
    // owner returns early instead of removing the event again.
    m_owner = nullptr;
    if (old) old->RemoveEvent(this);
    m_owner = owner;
    // The index is set again because such a call during RemoveEvent would have replaced it. Owner
    // and index are both in place before AddEvent runs.
    m_ownerIndex = index;
    if (owner) owner->AddEvent(this, index);
}

// The owner decides the channel for its events, by index, so a clone, which has no owner, can
// report a different channel from its source.
int CMidiControlEvent::GetChannel() const { return m_owner ? m_owner->GetControlVoice(m_ownerIndex) : CMidiEvent::GetChannel(); }

std::unique_ptr<CMidiControlEvent> CMidiControlEvent::Clone() const
{
    auto copy = std::make_unique<CMidiControlEvent>(GetId(), m_controller, m_value);
    CopyBase(*this, *copy);
    return copy;
}

DWORD CMidiControlEvent::GetShortMessage(int index) const
{
    if (index < 0) return 0;
    // The fine half goes out as a second message on the controller 32 higher. For controller 7 in
    // 14-bit form with value 1000, message 1 is controller 7 with 7 and message 2 is controller 39
    // with 104. Indexes 0 and 1 both give the coarse message.
    if (Is14Bit() && index >= 2) return GetStatusWord() | Data(m_controller + 32, m_value);
    return GetStatusWord() | Data(m_controller, Is14Bit() ? m_value >> 7 : m_value);
}

bool CMidiControlEvent::ReadBytes(CMidiByteBuffer& buffer)
{
    if (buffer.GetRemaining() < 2) return false;
    BYTE controller = 0;
    BYTE value = 0;
    buffer.ReadByte(controller);
    buffer.ReadByte(value);
    m_controller = controller & 0x7F;
    // The controller number is stored first, so that Is14Bit is asked about the new controller.
    // The byte read is then the coarse half and the fine half starts at 0: a byte of 7 becomes
    // 896.
    SetValue(Is14Bit() ? (value & 0x7F) << 7 : value);
    return true;
}

void CMidiControlEvent::ChangeValue(COperationTransaction& transaction, int controller, int value)
{
    if (controller == m_controller && value == m_value) return;
    if (auto* element = dynamic_cast<CControlEvChunk*>(m_owner)) {
        // A controller element keeps the whole value and the controller number.
        tagMidiChunkValues values = element->GetValues();
        values.second = controller;
        values.value = value;
        element->ChangeValues(&transaction, values);
        return;
    }
    if (m_owner) {
        // The element's points carry 7-bit values: a 14-bit controller hands over its coarse part.
        m_owner->ChangeControlValue(&transaction, m_ownerIndex, Is14Bit() ? (value >> 7) & 0x7F : value & 0x7F);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiControlChg>(this, controller, value));
    transaction.End();
}

void CMidiControlEvent::Delete(COperationTransaction& transaction)
{
    // An event of a score element is deleted by that element; a pedal mark's events go with it.
    if (DeleteElement(transaction, dynamic_cast<CControlEvChunk*>(m_owner))) return;
    // Such an event cannot be deleted by itself, and the method returns without opening an action.
    if (m_owner || GetScoreObject()) return;
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiControlChg>(this, m_controller, m_value)); });
}

CMidiTrackEvent* CMidiControlEvent::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    return InsertControlChangeEvent(transaction, measure, GetInstrument(), tick, m_controller, m_value);
}

CMidiControlEvent* InsertControlChangeEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int controller, int value)
{
    auto* event = BeginInsert<CMidiControlEvent>(transaction, measure, instrument, tick, MIDI_CONTROL_CHANGE, HasScoreMeasure(measure));
    if (event) event->ChangeValue(transaction, controller, value);
    else if (HasScoreMeasure(measure)) {
        const ElementPlace place = PlaceOf(measure, instrument, tick);
        event = EventOf<CMidiControlEvent>(InsertControlChunk(&transaction, place.measure, transaction.NewObjectId(), place.time, place.voice, controller, value));
    }
    transaction.End();
    return event;
}

// Numbers outside the range take the name at the nearest end. The lookup needs the 128 string ids
// to be consecutive from IDS_MIDI_CONTROLLER_0.
CString GetControllerName(int controller) { return LoadStringText(IDS_MIDI_CONTROLLER_0 + static_cast<UINT>(std::clamp(controller, 0, 127))); }

// Pitch bend ---------------------------------------------------------------------------------------

std::unique_ptr<CMidiPitchBend> CMidiPitchBend::Clone() const
{
    auto copy = std::make_unique<CMidiPitchBend>(GetId());
    CopyBase(*this, *copy);
    copy->m_value = m_value;
    return copy;
}

DWORD CMidiPitchBend::GetShortMessage(int) const
{
    // The signed bend is moved to 0 to 16383 and sent low seven bits first. At rest, 0 becomes
    // 8192, which gives a low byte of 0 and a high byte of 64. Data masks v, so the low byte needs
    // no mask here.
    const int v = m_value + 8192;
    return GetStatusWord() | Data(v, v >> 7);
}

bool CMidiPitchBend::ReadBytes(CMidiByteBuffer& buffer)
{
    if (buffer.GetRemaining() < 2) return false;
    BYTE low = 0;
    BYTE high = 0;
    buffer.ReadByte(low);
    buffer.ReadByte(high);
    // The inverse of GetShortMessage: bytes 0 and 64 give 0, and bytes 127 and 127 give 8191.
    m_value = (high & 0x7F) * 128 + (low & 0x7F) - 8192;
    return true;
}

void CMidiPitchBend::ChangeValue(COperationTransaction& transaction, int value)
{
    if (value == m_value) return;
    if (auto* element = ElementOf<CPitchBendChunk>(*this)) {
        element->ChangeValue(&transaction, value);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiPitchBendChg>(this, value));
    transaction.End();
}

void CMidiPitchBend::Delete(COperationTransaction& transaction)
{
    if (DeleteElement(transaction, ElementOf<CMidiChunk>(*this))) return;
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiPitchBendChg>(this, m_value)); });
}

CMidiTrackEvent* CMidiPitchBend::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    return InsertPitchBendEvent(transaction, measure, GetInstrument(), tick, m_value);
}

CMidiPitchBend* InsertPitchBendEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int value)
{
    auto* event = BeginInsert<CMidiPitchBend>(transaction, measure, instrument, tick, MIDI_PITCH_BEND, HasScoreMeasure(measure));
    // A bend of 0 in a new event that already rests at 0 adds no operation, because ChangeValue
    // returns early on an equal value.
    if (event) event->ChangeValue(transaction, value);
    else if (HasScoreMeasure(measure)) {
        const ElementPlace place = PlaceOf(measure, instrument, tick);
        event = EventOf<CMidiPitchBend>(InsertPitchBendChunk(&transaction, place.measure, transaction.NewObjectId(), place.time, place.voice, value));
    }
    transaction.End();
    return event;
}

// Program change -----------------------------------------------------------------------------------

int CMidiProgramChange::GetProgram() const
{
    // A linked change has no program of its own to report: it follows the instrument, and gives 0
    // without one. Code that needs the effective program must ask here and not read m_program.
    if (!m_linked) return m_program;
    return GetInstrument() ? GetInstrument()->GetProgram() : 0;
}

void CMidiProgramChange::SetProgram(int program)
{
    m_program = static_cast<BYTE>(program);
    // Setting a linked change also sets the instrument, so other linked changes of that instrument
    // report the new program too.
    if (m_linked && GetInstrument()) GetInstrument()->SetProgram(static_cast<BYTE>(program));
}

int CMidiProgramChange::GetChannel() const { return GetInstrument() ? GetInstrument()->GetVoiceOrChannel() : -1; }

std::unique_ptr<CMidiProgramChange> CMidiProgramChange::Clone() const
{
    // The clone stores the effective program, so a copy of a linked change keeps the number its
    // instrument had at that moment. The link itself is not copied here.
    auto copy = std::make_unique<CMidiProgramChange>(GetId(), GetProgram());
    CopyBase(*this, *copy);
    return copy;
}

DWORD CMidiProgramChange::GetShortMessage(int) const { return GetStatusWord() | Data(GetProgram(), 0); }

bool CMidiProgramChange::WriteBytes(CMidiByteBuffer& buffer, int) const { return PutBytes(buffer, {StatusByte(*this), static_cast<BYTE>(GetProgram() & 0x7F)}); }

bool CMidiProgramChange::ReadBytes(CMidiByteBuffer& buffer)
{
    BYTE program = 0;
    if (!buffer.ReadByte(program)) return false;
    // Only the event's own field is set. Unlike SetProgram this leaves the instrument alone, and a
    // linked event goes on reporting the instrument's program.
    m_program = program;
    return true;
}

void CMidiProgramChange::ChangeProgram(COperationTransaction& transaction, int program)
{
    if (program == GetProgram()) return;
    if (m_linked) {
        // The edit of a linked change is an edit of its instrument. Without an instrument nothing
        // happens, and m_program is not used as a substitute.
        if (GetInstrument()) ChangeInstrumentProgram(transaction, *GetInstrument(), program);
        return;
    }
    if (auto* element = ElementOf<CProgramChangeChunk>(*this)) {
        element->ChangeProgram(&transaction, program);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiPChChg>(this, program, false));
    transaction.End();
}

void CMidiProgramChange::Delete(COperationTransaction& transaction)
{
    const CMidiTrack* track = GetTrack();
    // On a track with a score staff a linked change stays, and the request ends without an action.
    if (m_linked && track && track->GetScoreStaff()) return;
    if (DeleteElement(transaction, ElementOf<CMidiChunk>(*this))) return;
    // The link is recorded along with the program, so that undo can bring back a linked change as
    // linked.
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiPChChg>(this, GetProgram(), m_linked)); });
}

CMidiTrackEvent* CMidiProgramChange::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    // The copy is linked in a measure without a score measure. In a score it is unlinked, which
    // makes the insert function create an element that keeps the program.
    return InsertProgramChangeEvent(transaction, measure, GetInstrument(), tick, !HasScoreMeasure(measure), GetProgram());
}

CMidiProgramChange* InsertProgramChangeEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, bool linked, int program)
{
    // Being in a score is not enough to need an element here: a linked change goes in as a plain
    // event even there. The test in the second branch must match this condition, or a failed
    // insertion of a linked event would create an element.
    auto* event = BeginInsert<CMidiProgramChange>(transaction, measure, instrument, tick, MIDI_PROGRAM_CHANGE, HasScoreMeasure(measure) && !linked);
    if (event) transaction.Add(std::make_unique<COpMidiPChChg>(event, instrument ? instrument->GetCurrentProgram() : 0, linked));
    else if (HasScoreMeasure(measure) && !linked) {
        // A score-linked measure keeps an unlinked program change as an element of its score measure.
        const ElementPlace place = PlaceOf(measure, instrument, tick);
        event = EventOf<CMidiProgramChange>(InsertProgramChangeChunk(&transaction, place.measure, transaction.NewObjectId(), place.time, place.voice, program));
    }
    transaction.End();
    return event;
}

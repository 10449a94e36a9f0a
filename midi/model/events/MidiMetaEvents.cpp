// Meta events: bytes, data, columns, copies and their edits under undo.
#include "midi/model/events/MidiMetaEvents.h"

#include "midi/model/events/EventColumnText.h"
#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiParam.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

// Reads, writes, shows, copies and edits meta events, whose bytes are FF, a type, a
// variable-length count and the data. ReadBytes cuts the data out of the buffer and hands it to
// the class's ParseData; GetData gets it back by writing the event and skipping the header. A list
// edit arrives in ApplyParam, which wraps a Change method in a labelled undo action. Raw, number,
// SMPTE and text changes go to the score's meta element when the event has one, else they add an
// undo operation. Begin and End nest, and each Begin needs its End.
CString GetMetaTypeName(int type)
{
    // A type without a case below keeps this name, so the list always has something to show for a
    // type read from a file.
    UINT id = IDS_MIDI_META_UNDEFINED;
    switch (type) {
    case MIDI_META_SEQUENCE_NUMBER: id = IDS_MIDI_META_NUMBER; break;
    case MIDI_META_TEXT: id = IDS_MIDI_META_TEXT; break;
    case MIDI_META_COPYRIGHT: id = IDS_MIDI_META_COPYRIGHT; break;
    case MIDI_META_TRACK_NAME: id = IDS_MIDI_META_NAME; break;
    case MIDI_META_INSTRUMENT_NAME: id = IDS_MIDI_META_INSTRUMENT; break;
    case MIDI_META_LYRIC: id = IDS_MIDI_META_LYRIC; break;
    case MIDI_META_MARKER: id = IDS_MIDI_META_MARKER; break;
    case MIDI_META_CUE_POINT: id = IDS_MIDI_META_CUE_POINT; break;
    case MIDI_META_PROGRAM_NAME: id = IDS_MIDI_META_PROGRAM; break;
    case MIDI_META_DEVICE_NAME: id = IDS_MIDI_META_DEVICE; break;
    case MIDI_META_CHANNEL_PREFIX: id = IDS_MIDI_META_CHANNEL_PREFIX; break;
    case MIDI_META_PORT_PREFIX: id = IDS_MIDI_META_PORT_PREFIX; break;
    case MIDI_META_END_OF_TRACK: id = IDS_MIDI_META_END_OF_TRACK; break;
    case MIDI_META_TEMPO: id = IDS_MIDI_META_TEMPO; break;
    case MIDI_META_SMPTE_OFFSET: id = IDS_MIDI_META_SMPTE_OFFSET; break;
    case MIDI_META_TIME_SIGNATURE: id = IDS_MIDI_META_TIME_SIGNATURE; break;
    case MIDI_META_KEY_SIGNATURE: id = IDS_MIDI_META_KEY_SIGNATURE; break;
    case MIDI_META_SEQUENCER_SPECIFIC: id = IDS_MIDI_META_SEQUENCER_SPECIFIC; break;
    default: break;
    }
    return LoadStringText(id);
}

using midi_events::Decimal;
using midi_events::DeleteRecorded;

namespace {

// Opens the insertion action and inserts a meta event of the type; the caller gives the values
// and closes the action.
template <class Event>
Event* BeginMetaInsert(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int type)
{
    // The action is still open on return, also when the result is null. The caller's value changes
    // thus join the insertion in one undo step, and the caller must call End in either case.
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    // Null when no event arrived or when it is of another class than the caller asked for.
    return dynamic_cast<Event*>(InsertMidiEventWithUndo(transaction, measure, tick, MIDI_META, type));
}

template <class Event>
void CopyPositions(const CMidiTrackEvent& source, Event& copy)
{
    copy.SetPositions(source.GetPlayedPosition(), source.GetNotatedPosition());
}

// Events whose score partner is a 'meta' MIDI element of the score change through that element,
// which regenerates them: the element takes the data bytes the event's new values give.
CMetaEvChunk* ElementOf(const CMidiTrackEvent& event) { return dynamic_cast<CMetaEvChunk*>(event.GetScoreObject()); }

// Hands the data of a copy holding the new values to the element; false without one.
bool ChangeThroughElement(COperationTransaction& transaction, const CMidiMetaEvent& event, const CMidiMetaEvent& changed)
{
    // The changed event is only a carrier: callers build it with id 0, set the new values and
    // never attach it. Its GetData turns those values into the bytes the element takes.
    CMetaEvChunk* element = ElementOf(event);
    if (!element) return false;
    element->ChangeData(&transaction, changed.GetData());
    return true;
}

// Deletes the event by way of its score element as a complete action of its own. False means that
// nothing was opened or recorded, so the caller goes on with its own deletion.
bool DeleteElement(COperationTransaction& transaction, const CMidiTrackEvent& event)
{
    CMetaEvChunk* element = ElementOf(event);
    if (!element) return false;
    transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
    element->Delete(&transaction);
    transaction.End();
    return true;
}

// In a score-linked measure a meta event is inserted as a 'meta' element with the event's data;
// answers its event (null when none arrived).
CMidiTrackEvent* InsertElement(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int type, const std::vector<BYTE>& data)
{
    // Callers ask ScoreLinked first, which makes the same cast; this function does not check the
    // measure or the score measure again.
    auto* score = dynamic_cast<CMeasure*>(measure->GetScoreMeasure());
    const CMidiSystem* system = measure->GetSystem();
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    // The tick is converted to score units by the measure's system; without a system the element
    // goes to position 0.
    CMetaEvChunk* element = InsertMetaChunk(&transaction, score, transaction.NewObjectId(), type, system ? system->TicksToScoreUnits(tick) : 0, data);
    transaction.End();
    return element ? element->GetMidiEvent() : nullptr;
}

// Chooses between the two ways to insert a copy: true leads to InsertElement, false to
// BeginMetaInsert. A null measure and one without a score measure both answer false.
bool ScoreLinked(const CMidiMeasure* measure) { return measure && dynamic_cast<CMeasure*>(measure->GetScoreMeasure()); }

}  // namespace

// Base ---------------------------------------------------------------------------------------------

bool CMidiMetaEvent::ParseData(int, CMidiByteBuffer&) { return true; }

// Writes FF, the type and the data length, and stops at the first part that fails. The length is a
// variable-length number with 7 bits per byte: 5 takes the one byte 05, 300 takes 82 2C.
bool CMidiMetaEvent::WriteHeaderOf(CMidiByteBuffer& buffer, int type, size_t count)
{
    return buffer.PutByte(MIDI_META) && buffer.PutByte(static_cast<BYTE>(type)) && buffer.WriteVarLen(static_cast<DWORD>(count));
}

// An event without data of its own is a bare header with count 0; an end of track comes out as FF
// 2F 00.
bool CMidiMetaEvent::WriteBytes(CMidiByteBuffer& buffer, int) const { return WriteHeader(buffer, 0); }

// Derives the data from WriteBytes, so a class needs no second serializer and the element receives
// just what a file would hold. A failed write gives an empty vector.
std::vector<BYTE> CMidiMetaEvent::GetData() const
{
    CMidiByteBuffer scratch;
    if (!WriteBytes(scratch, 0)) return {};
    // An instrument name written after its channel prefix (FF 20 01 cc, delta 0): the data is the
    // text event's.
    const std::vector<BYTE>& bytes = scratch.GetBytes();
    // The prefixed form is FF 20 01 cc 00 FF 04 followed by the text's count, which sits at index
    // 7; hence the minimum of 8 bytes. In the plain form the count follows FF and the type, at
    // index 2. A channel prefix event has the same second byte, so its type is excluded first.
    const bool prefixed = m_type != MIDI_META_CHANNEL_PREFIX && bytes.size() >= 8 && bytes[1] == MIDI_META_CHANNEL_PREFIX;
    scratch.SetReadPosition(prefixed ? 7 : 2);
    DWORD count = 0;
    if (!scratch.ReadVarLen(count)) return {};
    // Limits the count to the bytes that are there.
    const size_t take = std::min<size_t>(count, scratch.GetRemaining());
    std::vector<BYTE> data;
    scratch.ReadBytes(take, data);
    return data;
}

// Replaces the values from bare data, without header or count. The result of ParseData is dropped:
// data that a class rejects, such as three bytes for an SMPTE offset, leaves the old values in
// place.
void CMidiMetaEvent::SetData(const std::vector<BYTE>& bytes)
{
    CMidiByteBuffer reader(bytes);
    (void)ParseData(static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)), reader);
}

// Reads the count and the data; the FF and the type must already have been consumed. On failure
// the read position goes back to where it started, so the caller can treat the bytes in another
// way.
bool CMidiMetaEvent::ReadBytes(CMidiByteBuffer& buffer)
{
    const size_t start = buffer.GetReadPosition();
    DWORD count = 0;
    // The count comes from the input, so it is compared with the bytes left before a buffer of
    // that size is filled.
    if (!buffer.ReadVarLen(count) || count > buffer.GetRemaining()) {
        buffer.SetReadPosition(start);
        return false;
    }
    std::vector<BYTE> data;
    buffer.ReadBytes(count, data);
    // ParseData gets a reader of its own holding just this event's data, so it cannot run into the
    // next event. Bytes it does not use are dropped with the reader, and the main buffer stands
    // behind the whole event either way.
    CMidiByteBuffer reader(std::move(data));
    if (!ParseData(static_cast<int>(count), reader)) {
        buffer.SetReadPosition(start);
        return false;
    }
    return true;
}

CString CMidiMetaEvent::GetColumnText(int column, int mode) const
{
    if (column == MIDI_COLUMN_STATUS) return GetMetaTypeName(m_type);
    // A meta event addresses no channel and has neither length nor key, so these cells stay empty;
    // the time column still goes to the base class.
    if (column == MIDI_COLUMN_CHANNEL || column == MIDI_COLUMN_DURATION || column == MIDI_COLUMN_PITCH) return CString();
    return CMidiTrackEvent::GetColumnText(column, mode);
}

// Raw data -----------------------------------------------------------------------------------------

bool CMidiMetaData::ParseData(int length, CMidiByteBuffer& reader)
{
    // A negative length would turn into a huge count in the cast to size_t below.
    if (length < 0) return false;
    // The count is checked against the bytes present before anything is allocated.
    std::vector<BYTE> data;
    if (!reader.ReadBytes(static_cast<size_t>(length), data)) return false;
    // The member is replaced only after the whole read succeeded, so a failed parse keeps the old
    // data.
    m_data = std::move(data);
    return true;
}

bool CMidiMetaData::WriteBytes(CMidiByteBuffer& buffer, int) const { return WriteHeader(buffer, m_data.size()) && buffer.Write(m_data.data(), m_data.size()); }

CString CMidiMetaData::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_VALUE) : CMidiMetaEvent::GetColumnHeader(column);
}

CString CMidiMetaData::GetColumnText(int column, int mode) const
{
    if (column != MIDI_COLUMN_VALUE) return CMidiMetaEvent::GetColumnText(column, mode);
    return HexDataText(m_data);
}

std::unique_ptr<CMidiParam> CMidiMetaData::CreateParam(int column)
{
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiHexDataParam>(column, this, m_data);
    return CMidiMetaEvent::CreateParam(column);
}

bool CMidiMetaData::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_VALUE) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* hex = dynamic_cast<const CMidiHexDataParam*>(&param);
    // A parameter of another kind for this column is refused before any action is opened.
    if (!hex) return false;
    transaction.Begin(IDS_UNDO_CHANGE_MIDI_EVENT);
    // ChangeData opens an inner action with label 0; the label for the user is that of the action
    // opened here.
    ChangeData(transaction, hex->GetValue());
    transaction.End();
    return true;
}

// The copy keeps this event's id, type and positions. The data is set directly, so nothing is
// recorded for undo.
std::unique_ptr<CMidiMetaData> CMidiMetaData::Clone() const
{
    auto copy = std::make_unique<CMidiMetaData>(GetId(), GetType());
    CopyPositions(*this, *copy);
    copy->m_data = m_data;
    return copy;
}

void CMidiMetaData::ChangeData(COperationTransaction& transaction, const std::vector<BYTE>& bytes)
{
    // Equal data records nothing and leaves the element alone.
    if (bytes == m_data) return;
    // The element owns the data of a score-made event and regenerates the event from it, so
    // changing only the event here would leave the two apart.
    if (CMetaEvChunk* element = ElementOf(*this)) {
        element->ChangeData(&transaction, bytes);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiMetaDataChg>(this, bytes));
    transaction.End();
}

void CMidiMetaData::Delete(COperationTransaction& transaction)
{
    if (DeleteElement(transaction, *this)) return;
    // The operation given here sets the data the event already has. It changes nothing now, but
    // puts the value into the history beside the deletion, so that undo can give it back to the
    // re-created event.
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiMetaDataChg>(this, m_data)); });
}

CMidiTrackEvent* CMidiMetaData::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    // In a score-linked measure the new event must come from a score element; elsewhere the event
    // is inserted empty and then given its data inside the same action.
    if (ScoreLinked(measure)) return InsertElement(transaction, measure, tick, GetType(), m_data);
    auto* event = BeginMetaInsert<CMidiMetaData>(transaction, measure, tick, GetType());
    if (event) event->ChangeData(transaction, m_data);
    // Runs also when no event arrived, since BeginMetaInsert left the action open.
    transaction.End();
    return event;
}

// End of track -------------------------------------------------------------------------------------

std::unique_ptr<CMidiMetaEOT> CMidiMetaEOT::Clone() const
{
    auto copy = std::make_unique<CMidiMetaEOT>(GetId());
    CopyPositions(*this, *copy);
    return copy;
}

// An end of track has no value to keep for undo, so the deletion operation alone is enough.
void CMidiMetaEOT::Delete(COperationTransaction& transaction)
{
    transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
    transaction.Add(std::make_unique<COpMidiEventDel>(this));
    transaction.End();
}

void CMidiMetaEOT::ChangeTime(COperationTransaction& transaction, int absoluteTick)
{
    // A detached event has no time to change, and an unchanged tick records nothing.
    if (!GetMeasure() || absoluteTick == GetAbsoluteTime()) return;
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiEventTimeChg>(this, absoluteTick, true));
    transaction.End();
}

CMidiMetaEOT* InsertEndOfTrack(COperationTransaction& transaction, CMidiMeasure* measure, int tick)
{
    if (!measure) return nullptr;
    // The id is reserved before the insertion, because both branches create the event under it and
    // the lookup at the end finds the event by it.
    const LONG id = static_cast<LONG>(transaction.NewObjectId());
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    // Without a history there is nothing to record the operation in, so the event is inserted
    // directly with the same arguments.
    if (transaction.HasHistory()) transaction.Add(std::make_unique<COpMidiEventIns>(measure, id, tick, MIDI_META, MIDI_META_END_OF_TRACK));
    else InsertMidiEvent(measure, id, tick, MIDI_META, MIDI_META_END_OF_TRACK);
    transaction.End();
    // Null when no event with the id is in this measure.
    return dynamic_cast<CMidiMetaEOT*>(measure->FindEventById(id));
}

// Numbers ------------------------------------------------------------------------------------------

int CMidiMetaNumber::DefaultLength(int type)
{
    if (type == MIDI_META_SEQUENCE_NUMBER) return 2;
    if (type == MIDI_META_CHANNEL_PREFIX || type == MIDI_META_PORT_PREFIX) return 1;
    return 4;
}

// A length of 0 or less asks for the type's default: 2 bytes for a sequence number, 1 for a
// channel or port prefix, else 4. The length is then fixed for reading and writing, so an event
// read with an explicit length is written back with it.
CMidiMetaNumber::CMidiMetaNumber(LONG id, int length, int type) : CMidiMetaEvent(id, type), m_length(length > 0 ? length : DefaultLength(type)) {}

bool CMidiMetaNumber::ParseData(int length, CMidiByteBuffer& reader)
{
    // Both the declared length and the bytes present must cover m_length. A longer event is
    // accepted and only its first m_length bytes count.
    if (length < m_length || reader.GetRemaining() < static_cast<size_t>(m_length)) return false;
    DWORD value = 0;
    for (int i = 0; i < m_length; ++i) {
        BYTE b = 0;
        reader.ReadByte(b);
        // The high byte comes first: 01 2C gives 1, then 1 * 256 + 44 = 300. With more than four
        // bytes the leading ones are shifted out of the 32-bit value.
        value = (value << 8) | b;
    }
    m_value = value;
    return true;
}

bool CMidiMetaNumber::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    if (!WriteHeader(buffer, static_cast<size_t>(m_length))) return false;
    // Writes the high byte first, the mirror of ParseData: 300 in two bytes gives 01 2C. Positions
    // above the four bytes of the value are filled with 0, as a shift by 32 bits or more is
    // undefined.
    for (int i = m_length - 1; i >= 0; --i)
        if (!buffer.PutByte(i < 4 ? static_cast<BYTE>(m_value >> (8 * i)) : 0)) return false;
    return true;
}

CString CMidiMetaNumber::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_VALUE) : CMidiMetaEvent::GetColumnHeader(column);
}

CString CMidiMetaNumber::GetColumnText(int column, int mode) const
{
    return column == MIDI_COLUMN_VALUE ? Decimal(static_cast<int>(m_value)) : CMidiMetaEvent::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaNumber::CreateParam(int column)
{
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiNumericParam>(column, this, static_cast<int>(m_value));
    return CMidiMetaEvent::CreateParam(column);
}

bool CMidiMetaNumber::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_VALUE) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* numeric = dynamic_cast<const CMidiNumericParam*>(&param);
    if (!numeric) return false;
    transaction.Begin(IDS_UNDO_CHANGE_MIDI_EVENT);
    // Called inside the labelled action, so an unchanged value leaves that action without an
    // operation; the method still answers true.
    ChangeValue(transaction, static_cast<DWORD>(numeric->GetValue()));
    transaction.End();
    return true;
}

std::unique_ptr<CMidiMetaNumber> CMidiMetaNumber::Clone() const
{
    auto copy = std::make_unique<CMidiMetaNumber>(GetId(), m_length, GetType());
    CopyPositions(*this, *copy);
    copy->m_value = m_value;
    return copy;
}

void CMidiMetaNumber::ChangeValue(COperationTransaction& transaction, DWORD value)
{
    if (value == m_value) return;
    // A temporary of the same type and length, so that the element gets as many data bytes as this
    // event writes.
    CMidiMetaNumber changed(0, m_length, GetType());
    changed.SetValue(value);
    if (ChangeThroughElement(transaction, *this, changed)) return;
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiMetaNumberChg>(this, value));
    transaction.End();
}

void CMidiMetaNumber::Delete(COperationTransaction& transaction)
{
    if (DeleteElement(transaction, *this)) return;
    // Records the present value beside the deletion, as the raw data event does.
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiMetaNumberChg>(this, m_value)); });
}

CMidiTrackEvent* CMidiMetaNumber::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    // GetData gives the number in its byte form, which is what the element stores.
    if (ScoreLinked(measure)) return InsertElement(transaction, measure, tick, GetType(), GetData());
    auto* event = BeginMetaInsert<CMidiMetaNumber>(transaction, measure, tick, GetType());
    if (event) event->ChangeValue(transaction, m_value);
    transaction.End();
    return event;
}

// SMPTE offset -------------------------------------------------------------------------------------

namespace {
// Header and edit limit of one SMPTE column. The index is the same as in m_bytes, so the rows must
// keep the order of the data bytes. The maximum is passed to the edit parameter only; ParseData
// and SetValues store bytes without comparing them with it.
struct SmpteColumn {
    UINT header;
    int maximum;
};
constexpr SmpteColumn kSmpteColumns[5] = {
    {IDS_MIDI_COLUMN_HOURS, 127}, {IDS_MIDI_COLUMN_MINUTES, 59}, {IDS_MIDI_COLUMN_SECONDS, 59}, {IDS_MIDI_COLUMN_FRAMES, 29}, {IDS_MIDI_COLUMN_FRACTIONAL_FRAMES, 99},
};
bool IsSmpteColumn(int column) { return column >= MIDI_COLUMN_VALUE && column < MIDI_COLUMN_VALUE + 5; }
}  // namespace

// Packs the first four bytes with byte 0, the hours, lowest: hours 1, minutes 2, seconds 3 and
// frames 4 give 0x04030201. The fractional frames do not fit and travel as a separate argument.
DWORD CMidiMetaSMPTE::GetWord() const
{
    return static_cast<DWORD>(m_bytes[0]) | static_cast<DWORD>(m_bytes[1]) << 8 | static_cast<DWORD>(m_bytes[2]) << 16 | static_cast<DWORD>(m_bytes[3]) << 24;
}

// Unpacks a word in the layout of GetWord; the two must change together.
void CMidiMetaSMPTE::SetValues(DWORD word, int fractionalFrames)
{
    for (size_t i = 0; i < 4; ++i) m_bytes[i] = static_cast<BYTE>(word >> (8 * i));
    m_bytes[4] = static_cast<BYTE>(fractionalFrames);
}

bool CMidiMetaSMPTE::ParseData(int length, CMidiByteBuffer& reader)
{
    // Five bytes are needed before any is stored, so a short event leaves the old offset whole.
    // Surplus bytes are ignored.
    if (length < 5 || reader.GetRemaining() < 5) return false;
    for (BYTE& b : m_bytes) reader.ReadByte(b);
    return true;
}

bool CMidiMetaSMPTE::WriteBytes(CMidiByteBuffer& buffer, int) const { return WriteHeader(buffer, 5) && buffer.Write(m_bytes, 5); }

CString CMidiMetaSMPTE::GetColumnHeader(int column) const
{
    return IsSmpteColumn(column) ? LoadStringText(kSmpteColumns[column - MIDI_COLUMN_VALUE].header) : CMidiMetaEvent::GetColumnHeader(column);
}

CString CMidiMetaSMPTE::GetColumnText(int column, int mode) const
{
    return IsSmpteColumn(column) ? Decimal(GetValue(column - MIDI_COLUMN_VALUE)) : CMidiMetaEvent::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaSMPTE::CreateParam(int column)
{
    if (!IsSmpteColumn(column)) return CMidiMetaEvent::CreateParam(column);
    const int index = column - MIDI_COLUMN_VALUE;
    return std::make_unique<CMidiNumericBoundParam>(column, this, GetValue(index), 0, kSmpteColumns[index].maximum);
}

bool CMidiMetaSMPTE::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (!IsSmpteColumn(param.GetColumn())) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* numeric = dynamic_cast<const CMidiNumericParam*>(&param);
    if (!numeric) return false;
    const int index = param.GetColumn() - MIDI_COLUMN_VALUE;
    // A cell holds one part, but ChangeOffset takes the whole offset, so the edit starts from the
    // present values and replaces one of them.
    DWORD word = GetWord();
    int fractional = GetFractionalFrames();
    const BYTE value = static_cast<BYTE>(numeric->GetValue());
    // Index 4 must not reach the shift below, which would be by 32 bits. For the others the old
    // byte is masked out and the new one put in: minutes 30 (0x1E) turn 0x04030201 into
    // 0x04031E01.
    if (index == 4) fractional = value;
    else word = (word & ~(0xFFu << (8 * index))) | static_cast<DWORD>(value) << (8 * index);
    transaction.Begin(IDS_UNDO_CHANGE_SMPTE_OFFSET);
    ChangeOffset(transaction, word, fractional);
    transaction.End();
    return true;
}

std::unique_ptr<CMidiMetaSMPTE> CMidiMetaSMPTE::Clone() const
{
    auto copy = std::make_unique<CMidiMetaSMPTE>(GetId());
    CopyPositions(*this, *copy);
    copy->SetValues(GetWord(), GetFractionalFrames());
    return copy;
}

void CMidiMetaSMPTE::ChangeOffset(COperationTransaction& transaction, DWORD word, int fractionalFrames)
{
    // Word and fractional frames are compared together, because a change of either one is a change
    // of the offset.
    if (word == GetWord() && fractionalFrames == GetFractionalFrames()) return;
    CMidiMetaSMPTE changed(0);
    changed.SetValues(word, fractionalFrames);
    if (ChangeThroughElement(transaction, *this, changed)) return;
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiSMPTEChg>(this, word, fractionalFrames));
    transaction.End();
}

void CMidiMetaSMPTE::Delete(COperationTransaction& transaction)
{
    if (DeleteElement(transaction, *this)) return;
    // Both parts of the offset are recorded, since the word alone would lose the fractional
    // frames.
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiSMPTEChg>(this, GetWord(), GetFractionalFrames())); });
}

CMidiTrackEvent* CMidiMetaSMPTE::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    if (ScoreLinked(measure)) return InsertElement(transaction, measure, tick, GetType(), GetData());
    auto* event = BeginMetaInsert<CMidiMetaSMPTE>(transaction, measure, tick, GetType());
    if (event) event->ChangeOffset(transaction, GetWord(), GetFractionalFrames());
    transaction.End();
    return event;
}

// Texts --------------------------------------------------------------------------------------------

bool CMidiMetaText::ParseData(int length, CMidiByteBuffer& reader)
{
    if (length < 0) return false;
    std::vector<BYTE> bytes;
    if (!reader.ReadBytes(static_cast<size_t>(length), bytes)) return false;
    // The length is passed along, so the text needs no terminating zero in the data and a zero
    // byte inside it does not cut it short.
    SetText(CString(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    return true;
}

bool CMidiMetaText::WriteText(CMidiByteBuffer& buffer) const
{
    // Asks GetText and not m_text, because the track name and instrument name classes answer with
    // the name of their track or instrument. The local copy keeps the characters alive until they
    // are written, and the count is taken from that same copy.
    const CString text = GetText();
    const size_t length = static_cast<size_t>(text.GetLength());
    return WriteHeader(buffer, length) && buffer.Write(reinterpret_cast<const BYTE*>(text.GetString()), length);
}

bool CMidiMetaText::WriteBytes(CMidiByteBuffer& buffer, int) const { return WriteText(buffer); }

// Does not compare with the old text: an equal text is recorded too. ApplyParam makes that check
// for edits from the list.
void CMidiMetaText::ChangeText(COperationTransaction& transaction, const CString& text)
{
    if (CMetaEvChunk* element = ElementOf(*this)) {
        element->ChangeText(&transaction, text);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiTextChg>(this, text));
    transaction.End();
}

CString CMidiMetaText::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_VALUE) : CMidiMetaEvent::GetColumnHeader(column);
}

CString CMidiMetaText::GetColumnText(int column, int mode) const
{
    return column == MIDI_COLUMN_VALUE ? GetText() : CMidiMetaEvent::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaText::CreateParam(int column)
{
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiStringParam>(column, this, GetText());
    return CMidiMetaEvent::CreateParam(column);
}

bool CMidiMetaText::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_VALUE) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* string = dynamic_cast<const CMidiStringParam*>(&param);
    // An unchanged text answers false before an action is opened, so confirming a cell without
    // editing it leaves no undo step.
    if (!string || string->GetValue() == GetText()) return false;
    transaction.Begin(IDS_CHANGE_TEXT);
    ChangeText(transaction, string->GetValue());
    transaction.End();
    return true;
}

std::unique_ptr<CMidiMetaText> CMidiMetaText::MakeCopy() const { return std::make_unique<CMidiMetaText>(GetId(), GetType()); }

// MakeCopy supplies an object of the right class, and the members common to all texts are filled
// in here. A new text class therefore needs its own MakeCopy, or its copies would be plain texts.
std::unique_ptr<CMidiMetaText> CMidiMetaText::Clone() const
{
    std::unique_ptr<CMidiMetaText> copy = MakeCopy();
    CopyPositions(*this, *copy);
    // Sets the stored text directly. Going through SetText of the instrument name class would
    // rename the instrument that the copy shares with this event.
    copy->m_text = m_text;
    return copy;
}

void CMidiMetaText::Delete(COperationTransaction& transaction)
{
    if (DeleteElement(transaction, *this)) return;
    // Records the stored text and not GetText, which may be the name of a staff's track or of an
    // instrument.
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiTextChg>(this, m_text)); });
}

CMidiTrackEvent* CMidiMetaText::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    if (ScoreLinked(measure)) return InsertElement(transaction, measure, tick, GetType(), GetData());
    auto* event = BeginMetaInsert<CMidiMetaText>(transaction, measure, tick, GetType());
    if (event) event->ChangeText(transaction, GetText());
    transaction.End();
    return event;
}

std::unique_ptr<CMidiMetaText> CMidiCopyrightText::MakeCopy() const { return std::make_unique<CMidiCopyrightText>(GetId()); }

// Track name ---------------------------------------------------------------------------------------

CString CMidiTrackNameText::GetText() const
{
    const CMidiTrack* track = GetTrack();
    // On a score staff the track's name counts and the stored text is not shown; any other event
    // answers with its own text.
    return track && track->GetScoreStaff() ? track->GetName() : GetOwnText();
}

namespace {
// Whether a track-name event follows the event in its track (later measure, or later in the list).
bool LaterTrackNameFollows(const CMidiTrackEvent& event)
{
    const CMidiMeasure* measure = event.GetMeasure();
    bool after = false;
    // Starts in the event's own measure, where only names behind the event in the list count. A
    // detached event has no measure, so the loop does not run and the answer is false.
    for (const CMidiMeasure* m = measure; m; m = m->GetNext()) {
        for (int i = 0; i < m->GetEventCount(); ++i) {
            const CMidiTrackEvent* e = m->GetEvent(i);
            if (e == &event) after = true;
            else if (after && dynamic_cast<const CMidiTrackNameText*>(e)) return true;
        }
        // From the next measure on, each name event lies behind this one, whatever its place in
        // the list.
        after = true;
    }
    return false;
}
}  // namespace

void CMidiTrackNameText::SetText(const CString& text)
{
    CMidiMetaText::SetText(text);
    CMidiTrack* track = GetTrack();
    // A detached event has no track to name and only keeps the text.
    if (!track) return;
    // In a MIDI-only track the last name event decides. With "A" in measure 1 and "B" in measure
    // 3, a new text for the first leaves the track called "B", while one for the second renames
    // the track. On a score staff each name event renames it.
    if (track->GetScoreStaff() || !LaterTrackNameFollows(*this)) track->SetName(text);
}

void CMidiTrackNameText::ChangeText(COperationTransaction& transaction, const CString& text)
{
    CMidiTrack* track = GetTrack();
    // On a score staff the name belongs to the staff, so the staff changes under undo as well,
    // with the text as both name and abbreviation. The event's own text is changed after it in
    // either case.
    if (auto* staff = dynamic_cast<CStaff*>(track ? track->GetScoreStaff() : nullptr)) staff->ChangeNameAndAbbreviation(&transaction, text, text);
    CMidiMetaText::ChangeText(transaction, text);
}

void CMidiTrackNameText::OnAttached()
{
    if (CMidiTrack* track = GetTrack()) track->RefreshName();
}

std::unique_ptr<CMidiMetaText> CMidiTrackNameText::MakeCopy() const { return std::make_unique<CMidiTrackNameText>(GetId()); }

// Instrument name ----------------------------------------------------------------------------------

CString CMidiInstrumentNameText::GetText() const { return m_instrument ? m_instrument->GetName() : GetOwnText(); }

void CMidiInstrumentNameText::SetText(const CString& text)
{
    // Renames the instrument itself, so whatever else asks it for its name sees the new one. The
    // text is stored in the event too, as GetText falls back to it once the event has no
    // instrument.
    if (m_instrument) m_instrument->SetName(text);
    CMidiMetaText::SetText(text);
}

bool CMidiInstrumentNameText::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    // The channel prefix names the instrument's channel for the text after a delta time of 0.
    if (m_instrument &&
        !(WriteHeaderOf(buffer, MIDI_META_CHANNEL_PREFIX, 1) && buffer.PutByte(static_cast<BYTE>(m_instrument->GetChannel())) && buffer.PutByte(0)))
        return false;
    return WriteText(buffer);
}

void CMidiInstrumentNameText::ChangeInstrument(COperationTransaction& transaction, CMidiInstrument* instrument)
{
    // Without a history the instrument is set at once instead of through an undo operation.
    if (!transaction.HasHistory()) {
        SetMidiTextInstrument(this, instrument);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiTextInstrChg>(this, instrument));
    transaction.End();
}

std::unique_ptr<CMidiMetaText> CMidiInstrumentNameText::MakeCopy() const
{
    auto copy = std::make_unique<CMidiInstrumentNameText>(GetId());
    // The copy points at the same instrument, so it shows the same name and writes the same
    // channel prefix.
    copy->m_instrument = m_instrument;
    return copy;
}

std::unique_ptr<CMidiInstrumentNameText> CMidiInstrumentNameText::CloneName() const
{
    std::unique_ptr<CMidiMetaText> copy = Clone();
    // The static cast relies on Clone making its object through this class's MakeCopy; ownership
    // passes from one pointer to the other by release.
    return std::unique_ptr<CMidiInstrumentNameText>(static_cast<CMidiInstrumentNameText*>(copy.release()));
}

void CMidiInstrumentNameText::Delete(COperationTransaction& transaction)
{
    if (DeleteElement(transaction, *this)) return;
    transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
    // The instrument is taken off in a step of its own before the deletion. Undo runs backwards,
    // so the event exists again by the time its instrument is put back.
    ChangeInstrument(transaction, nullptr);
    CMidiMetaText::Delete(transaction);
    transaction.End();
}

CMidiTrackEvent* CMidiInstrumentNameText::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    auto* event = BeginMetaInsert<CMidiInstrumentNameText>(transaction, measure, tick, MIDI_META_INSTRUMENT_NAME);
    // With an instrument no text needs copying, as GetText takes the name from the instrument.
    if (event) event->ChangeInstrument(transaction, m_instrument);
    transaction.End();
    return event;
}

// Lyric --------------------------------------------------------------------------------------------

namespace {
// The score event at which the lyric is sung; null for a free lyric. Unlike the other texts, a
// lyric is tied to a vertical event and not to a meta element.
CVerticalEventChunk* LyricPartner(const CMidiTrackEvent& event) { return dynamic_cast<CVerticalEventChunk*>(event.GetScoreObject()); }
}  // namespace

void CMidiLyricText::ChangeText(COperationTransaction& transaction, const CString& text)
{
    CVerticalEventChunk* partner = LyricPartner(*this);
    if (!partner) {
        CMidiMetaText::ChangeText(transaction, text);
        return;
    }
    // A trailing space marks the end of a word: "la " gives the separator ' ', while "la" gives
    // '-' because the word goes on.
    const bool wordEnds = !text.IsEmpty() && text[text.GetLength() - 1] == ' ';
    // An empty text becomes "_" so that the score event still has a lyric, with '-' as its
    // separator.
    const tagVeLyric lyric(text.IsEmpty() ? CString("_") : text, wordEnds ? ' ' : '-', 0);
    partner->ChangeLyric(&transaction, 0, lyric);
}

void CMidiLyricText::GetKaraokeLyric(CString& text, char& separator, int& length) const
{
    // With a partner, text and separator come from the score's lyric 0, and the length is the
    // score event's duration in ticks, or 0 when the measure has no system to convert it.
    if (const CVerticalEventChunk* partner = LyricPartner(*this)) {
        const tagVeLyric lyric = partner->GetLyric(0);
        text = lyric.text;
        separator = lyric.separator;
        const CMidiSystem* system = GetMeasure() ? GetMeasure()->GetSystem() : nullptr;
        length = system ? system->ScoreUnitsToTicks(partner->GetDuration(true)) : 0;
        return;
    }
    const CString own = GetText();
    // A free lyric has no duration of its own, so the length is 0; an empty one is given as "_"
    // and ends its word.
    length = 0;
    if (own.IsEmpty()) {
        text = '_';
        separator = ' ';
        return;
    }
    const bool wordEnds = own[own.GetLength() - 1] == ' ';
    text = own.GetLength() > 1 ? own.Left(own.GetLength() - 1) : own;
    separator = wordEnds ? ' ' : '-';
}

std::unique_ptr<CMidiParam> CMidiLyricText::CreateParam(int column)
{
    // The time of a lyric sung at a score event is the event's.
    if (column == MIDI_COLUMN_TIME && LyricPartner(*this)) return nullptr;
    return CMidiMetaText::CreateParam(column);
}

CMidiTrackEvent* CMidiLyricText::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    auto* event = BeginMetaInsert<CMidiLyricText>(transaction, measure, tick, MIDI_META_LYRIC);
    // Within the insertion action ChangeText takes the path that fits the new event: its score
    // partner if it has one, else the text operation.
    if (event) event->ChangeText(transaction, GetText());
    transaction.End();
    return event;
}

std::unique_ptr<CMidiMetaText> CMidiLyricText::MakeCopy() const { return std::make_unique<CMidiLyricText>(GetId()); }

// Tempo, time-signature and key-signature events: bytes, engine words, columns and edits.
#include "midi/model/events/MidiTempoEvents.h"

#include "midi/model/events/EventColumnText.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiOperations.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiParam.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/NoteValues.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

// Sends edits of tempo, time and key signatures to the score when the event or its bar is linked
// to it, and otherwise records them as undo atoms; tonality goes to the event in both cases. A
// column edit runs from CreateParam through ApplyParam to a change method, and inserts and
// deletions choose their side in the same way. Tempo and key are stored in the event, while a time
// signature reads its system. The conversion divides 60000000 by its argument and so serves both
// directions: 120 gives 500000, 500000 gives 120, and zero or less gives 0.
int ConvertBpmMicroseconds(int value) { return value > 0 ? 60000000 / value : 0; }

using midi_events::Decimal;
using midi_events::DeleteRecorded;
using midi_events::Numeric;

namespace {

// The word of the last event of the same kind before this one in its track, asked with the
// positive index; none: the event's own word.
DWORD PreviousWord(const CMidiTrackEvent& event, int index, DWORD own)
{
    // An event outside a track has nothing before it and falls back to its own word.
    const CMidiTrack* track = event.GetTrack();
    const CMidiTrackEvent* before = track ? track->FindEventBefore(event.GetAbsoluteTime(), MIDI_META, event.GetKind()) : nullptr;
    // The caller's index is negative, so negating it makes the earlier event answer with its own
    // word; passing it on unchanged would walk back through the whole track.
    return before && before != &event ? before->GetShortMessage(-index) : own;
}

}  // namespace

// Tempo --------------------------------------------------------------------------------------------

CMidiTempo::~CMidiTempo()
{
    // The holder of the default tempo points at this event, so it has to drop the pointer before
    // the event is gone.
    if (m_defaultOf) m_defaultOf->ForgetDefaultTempo(this);
}

DWORD CMidiTempo::GetShortMessage(int index) const
{
    // The tempo fills the low 24 bits and the mask keeps it out of the tag byte: 500000 is
    // 0x07A120, which gives 0x8907A120.
    const DWORD own = 0x89000000u | (static_cast<DWORD>(m_microseconds) & 0xFFFFFFu);
    return index < 0 ? PreviousWord(*this, index, own) : own;
}

bool CMidiTempo::ParseData(int length, CMidiByteBuffer& reader)
{
    // Both the declared length and the bytes really left are checked before anything is read, so a
    // failure leaves the reader and the tempo as they were. Bytes beyond the third are not
    // consumed here.
    if (length < 3 || reader.GetRemaining() < 3) return false;
    BYTE b[3] = {0, 0, 0};
    for (BYTE& x : b) reader.ReadByte(x);
    // The most significant byte comes first: 07 A1 20 is 458752 + 41216 + 32 = 500000 microseconds
    // per quarter.
    SetMicroseconds(b[0] * 65536 + b[1] * 256 + b[2]);
    return true;
}

bool CMidiTempo::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    // The inverse of ParseData, high byte first; the casts keep the low eight bits of each shifted
    // value.
    const BYTE data[3] = {static_cast<BYTE>(m_microseconds >> 16), static_cast<BYTE>(m_microseconds >> 8), static_cast<BYTE>(m_microseconds)};
    return WriteHeader(buffer, 3) && buffer.Write(data, 3);
}

CString CMidiTempo::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_TEMPO) : CMidiMetaEvent::GetColumnHeader(column);
}

CString CMidiTempo::GetColumnText(int column, int mode) const
{
    return column == MIDI_COLUMN_VALUE ? Decimal(GetBpm()) : CMidiMetaEvent::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiTempo::CreateParam(int column)
{
    // The column is edited in beats per minute although the event stores microseconds; ApplyParam
    // converts back.
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiNumericBoundParam>(column, this, GetBpm(), 1, 0xFFFFFF);
    return CMidiMetaEvent::CreateParam(column);
}

bool CMidiTempo::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_VALUE) return CMidiMetaEvent::ApplyParam(transaction, param);
    const CMidiNumericParam* numeric = Numeric(param);
    if (!numeric) return false;
    const int bpm = numeric->GetValue();
    // Checked before Begin, so a refused value opens no undo step. Above 60000000 beats the
    // division would give 0, which is no tempo.
    if (bpm < 1 || ConvertBpmMicroseconds(bpm) < 1) return false;
    transaction.Begin(IDS_TEMPO_PROPERTIES);
    // ChangeTempo may open a Begin of its own with label 0; it nests in this one, which carries
    // the visible label.
    ChangeTempo(transaction, ConvertBpmMicroseconds(bpm));
    transaction.End();
    return true;
}

std::unique_ptr<CMidiTempo> CMidiTempo::Clone() const
{
    // The copy has the same id, positions and tempo, but neither the score object nor the link to
    // the default tempo is handed over here.
    auto copy = std::make_unique<CMidiTempo>(GetId());
    copy->SetPositions(GetPlayedPosition(), GetNotatedPosition());
    copy->m_microseconds = m_microseconds;
    return copy;
}

void CMidiTempo::ChangeTempo(COperationTransaction& transaction, int microseconds)
{
    // An unchanged or non-positive tempo leaves no trace in the transaction.
    if (microseconds <= 0 || microseconds == m_microseconds) return;
    // A tempo mark of the score owns the value, and the event is not touched here. The mark takes
    // whole beats only: 450000 microseconds reach it as 133, not 133.33.
    if (auto* mark = dynamic_cast<ITempoChange*>(GetScoreObject())) {
        mark->ChangeQuarterBpm(&transaction, ConvertBpmMicroseconds(microseconds));
        return;
    }
    // The event that stands for the score's default tempo changes that default. The beat unit and
    // dots are read first and passed back, so that only the number changes, converted from
    // quarters to that unit.
    if (CScore* score = m_defaultOf ? m_defaultOf->GetScore() : nullptr) {
        int unit = 0;
        int dots = 0;
        int bpm = 0;
        score->GetDefaultTempo(unit, dots, bpm);
        score->ChangeDefaultTempo(transaction, unit, dots, QuarterBpmToTempo(ConvertBpmMicroseconds(microseconds), unit, dots));
        return;
    }
    transaction.Begin(0);
    // A free event is not assigned directly; the new tempo goes through the atom so that it can be
    // undone.
    transaction.Add(std::make_unique<COpMidiTempoChg>(this, microseconds));
    transaction.End();
}

void CMidiTempo::ChangeTime(COperationTransaction& transaction, int absoluteTick)
{
    if (absoluteTick == GetAbsoluteTime()) return;
    auto* mark = dynamic_cast<ITempoChange*>(GetScoreObject());
    // Without a tempo mark, or outside a measure, the event moves as an ordinary meta event.
    if (!mark || !GetMeasure()) {
        CMidiMetaEvent::ChangeTime(transaction, absoluteTick);
        return;
    }
    // The mark moves; its event follows when the bar is built again.
    const CMidiPart* part = GetMeasure()->GetPart();
    CMidiSystem* system = part ? part->GetSystemAt(absoluteTick, false) : nullptr;
    // A tick that no system covers, or one before the start of the system found, moves nothing;
    // the offset computed below must not be negative.
    if (!system || absoluteTick < system->GetStartTick()) return;
    // Into another bar: the element first goes to its staff's measure of that bar (the score side
    // reaches no MIDI bars); nothing moves when the bar has no such measure.
    if (auto* element = dynamic_cast<CMeasureChunk*>(GetScoreObject())) {
        const CMeasure* from = element->GetMeasure();
        const CSystem* bar = system->GetScoreSystem();
        const CStaff* staff = from ? from->GetStaff() : nullptr;
        if (!bar || !staff) return;
        // A move inside the same bar keeps the measure and only changes the position.
        if (from->GetSystem() != bar) {
            CMeasure* to = bar->GetMeasure(staff->GetIndex());
            if (!to) return;
            // This has to come before MoveToTime, whose offset counts from the start of the new
            // bar and would be wrong in the old one.
            element->ChangeMeasure(&transaction, to);
        }
    }
    // The mark gets a time relative to its bar, in score units: tick 2000 in a system that starts
    // at 1920 is converted from 80 ticks.
    mark->MoveToTime(&transaction, system, system->TicksToScoreUnits(absoluteTick - system->GetStartTick()));
}

void CMidiTempo::Delete(COperationTransaction& transaction)
{
    // For an event of the score only the score element is deleted here; the event itself is not
    // recorded.
    if (auto* chunk = dynamic_cast<CChunk*>(GetScoreObject())) {
        chunk->Delete(&transaction);
        return;
    }
    // The atom is added directly with the present tempo, because ChangeTempo returns early when
    // the value does not change.
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiTempoChg>(this, m_microseconds)); });
}

CMidiTrackEvent* CMidiTempo::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    // Only the tempo value is passed on, so the target bar decides whether the copy becomes a
    // score mark or a master-track event.
    return InsertTempoEvent(transaction, measure, tick, m_microseconds);
}

namespace {
// The bar's measure on the first staff that is not an ossia staff.
CMeasure* FirstMainStaffMeasure(const CSystem& bar)
{
    // Slots can be empty or hold a measure without a staff; both are passed over. A bar with ossia
    // staves alone yields null.
    for (int slot = 0; slot < bar.GetMeasureCount(); ++slot) {
        CMeasure* measure = bar.GetMeasure(slot);
        if (measure && measure->GetStaff() && !measure->IsOnOssiaStaff()) return measure;
    }
    return nullptr;
}

// A score-linked bar takes a new tempo as a hidden quarter-note tempo mark at the tick; the mark's
// MIDI event is the result (null when no mark or no event results).
CMidiTempo* InsertScoreTempoMark(COperationTransaction& transaction, const CMidiSystem& system, int tick, int microseconds)
{
    // The caller must have checked that the system has a score system, since it is dereferenced
    // here.
    CMeasure* target = FirstMainStaffMeasure(*system.GetScoreSystem());
    const int bpm = ConvertBpmMicroseconds(microseconds);
    // The tempo is refused before the undo step opens when it is zero or less, or longer than
    // 60000000 microseconds, which would round down to 0 beats.
    if (!target || bpm < 1) return nullptr;
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    // The tick counts from the start of the system; it becomes score time first and then a
    // position inside the target measure.
    const int position = target->TimeToPosition(system.TicksToScoreUnits(tick));
    CTempoMarkChunk* mark = InsertTempoMark(&transaction, target, position, transaction.NewObjectId());
    if (mark) {
        mark->ChangeTempoMark(&transaction, 4, 0, bpm);   // note-value code 4: a quarter
        mark->ChangeHidden(&transaction, true);
        // The event is built only when the mark has none yet, and after the tempo and the hidden
        // flag are set, so that it is built from the final mark.
        if (!mark->GetMidiObject()) BuildMidiEventFromChunk(*mark);
    }
    transaction.End();
    return mark ? dynamic_cast<CMidiTempo*>(mark->GetMidiObject()) : nullptr;
}
}  // namespace

CMidiTempo* InsertTempoEvent(COperationTransaction& transaction, CMidiMeasure* measure, int position, int microseconds)
{
    if (!measure) return nullptr;
    const CMidiSystem* system = measure->GetSystem();
    // Here position is a tick within the bar, not a place on the page.
    if (system && system->GetScoreSystem()) return InsertScoreTempoMark(transaction, *system, position, microseconds);
    // Tempi live in the master track.
    if (system && system->GetFirstMeasure()) measure = system->GetFirstMeasure();
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    // The insertion can fail or answer with another type; the cast then gives null, the undo step
    // is still closed and the caller gets null.
    auto* tempo = dynamic_cast<CMidiTempo*>(InsertMidiEventWithUndo(transaction, measure, position, MIDI_META, MIDI_META_TEMPO));
    if (tempo) {
        // A new event starts at the default; the atom takes it from there.
        tempo->ChangeTempo(transaction, microseconds);
    }
    transaction.End();
    return tempo;
}

// Time signature -----------------------------------------------------------------------------------

int DenominatorExponent(int denominator)
{
    int exponent = 0;
    // Counts the halvings down to 1, which is the base-2 logarithm rounded down: 8 gives 3, 1
    // gives 0, and 6 gives 2. Zero and negative values give 0.
    for (; denominator > 1; denominator >>= 1) ++exponent;
    return exponent;
}

// The system holds the values of the signature, so an event outside a measure has no signature of
// its own.
CMidiSystem* CMidiTimeSignature::GetSystem() const { return GetMeasure() ? GetMeasure()->GetSystem() : nullptr; }

void CMidiTimeSignature::GetValues(int& numerator, int& denominator, int& clocks, int& thirtySeconds) const
{
    // The word, the bytes, the columns and the edits all read the values here. Without a system
    // they get 4/4 with 120 clocks and 8 thirty-seconds.
    const CMidiSystem* system = GetSystem();
    numerator = system ? system->GetNumerator() : 4;
    denominator = system ? system->GetDenominator() : 4;
    clocks = system ? system->GetClocksPerClick() : 120;
    thirtySeconds = system ? system->GetThirtySecondsPerQuarter() : 8;
}

DWORD CMidiTimeSignature::GetShortMessage(int index) const
{
    int numerator, denominator, clocks, thirtySeconds;
    GetValues(numerator, denominator, clocks, thirtySeconds);
    // The numerator goes to bits 16 to 23 and the denominator, as a power of two, to the byte
    // below: 6/8 gives 0x93060300.
    const DWORD own = 0x93000000u | (static_cast<DWORD>(numerator & 0xFF) << 16) | (static_cast<DWORD>(DenominatorExponent(denominator)) << 8);
    return index < 0 ? PreviousWord(*this, index, own) : own;
}

bool CMidiTimeSignature::ParseData(int length, CMidiByteBuffer& reader)
{
    // All four bytes must be there before the first is read, so the signature is taken whole or
    // not at all.
    if (length < 4 || reader.GetRemaining() < 4) return false;
    BYTE nn = 0, dd = 0, cc = 0, bb = 0;
    reader.ReadByte(nn);
    reader.ReadByte(dd);
    reader.ReadByte(cc);
    reader.ReadByte(bb);
    // 2^dd does not fit the byte from dd = 8 on; such a signature reads as a quarter.
    const int denominator = dd < 8 ? 1 << dd : 4;
    // The values go to the system, so the event has to sit in its measure before it is parsed;
    // otherwise the four bytes are consumed, the values are dropped and the result is still true.
    if (CMidiSystem* system = GetSystem()) system->ApplyTimeSignature(nn, denominator, cc, bb);
    return true;
}

bool CMidiTimeSignature::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    int numerator, denominator, clocks, thirtySeconds;
    GetValues(numerator, denominator, clocks, thirtySeconds);
    // The denominator is written as its exponent: 6/8 with 24 clocks and 8 thirty-seconds gives
    // the bytes 06 03 18 08.
    const BYTE data[4] = {static_cast<BYTE>(numerator), static_cast<BYTE>(DenominatorExponent(denominator)), static_cast<BYTE>(clocks),
                          static_cast<BYTE>(thirtySeconds)};
    return WriteHeader(buffer, 4) && buffer.Write(data, 4);
}

namespace {
// The header string and the inclusive value range of one signature column.
struct SignatureColumn {
    UINT header;
    int minimum;
    int maximum;
};
// The rows follow the order in which GetValues fills its results, since the same column offset
// indexes both.
constexpr SignatureColumn kSignatureColumns[4] = {
    {IDS_MIDI_COLUMN_NUMERATOR, 1, 32}, {IDS_MIDI_COLUMN_DENOMINATOR, 1, 64}, {IDS_MIDI_COLUMN_CLOCKS, 0, 255}, {IDS_MIDI_COLUMN_THIRTY_SECONDS, 0, 255}};
// Must be true before a column offset is used as an index; the four columns start at
// MIDI_COLUMN_VALUE.
bool IsSignatureColumn(int column) { return column >= MIDI_COLUMN_VALUE && column < MIDI_COLUMN_VALUE + 4; }
}  // namespace

CString CMidiTimeSignature::GetColumnHeader(int column) const
{
    return IsSignatureColumn(column) ? LoadStringText(kSignatureColumns[column - MIDI_COLUMN_VALUE].header) : CMidiMetaEvent::GetColumnHeader(column);
}

CString CMidiTimeSignature::GetColumnText(int column, int mode) const
{
    if (!IsSignatureColumn(column)) return CMidiMetaEvent::GetColumnText(column, mode);
    int values[4];
    // The array is filled in column order, so the offset from the first value column selects the
    // number to show.
    GetValues(values[0], values[1], values[2], values[3]);
    return Decimal(values[column - MIDI_COLUMN_VALUE]);
}

std::unique_ptr<CMidiParam> CMidiTimeSignature::CreateParam(int column)
{
    if (column == MIDI_COLUMN_TIME) {
        const CMidiSystem* system = GetSystem();
        // In a score bar the signature's time cannot be edited through a parameter; in a free
        // system the base class handles the column.
        if (system && system->GetScoreSystem()) return nullptr;
    }
    if (!IsSignatureColumn(column)) return CMidiMetaEvent::CreateParam(column);
    int values[4];
    GetValues(values[0], values[1], values[2], values[3]);
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiMetrumNumerator>(this);
    if (column == MIDI_COLUMN_VALUE + 1) return std::make_unique<CMidiMetrumDenominator>(this);
    const SignatureColumn& c = kSignatureColumns[column - MIDI_COLUMN_VALUE];
    return std::make_unique<CMidiNumericBoundParam>(column, this, values[column - MIDI_COLUMN_VALUE], c.minimum, c.maximum);
}

bool CMidiTimeSignature::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (!IsSignatureColumn(param.GetColumn())) return CMidiMetaEvent::ApplyParam(transaction, param);
    const CMidiNumericParam* numeric = Numeric(param);
    if (!numeric) return false;
    int values[4];
    GetValues(values[0], values[1], values[2], values[3]);
    // One value is replaced and the other three are passed back as they are: setting the
    // denominator of 3/4 to 8 asks for 3/8 with the same clocks and thirty-seconds.
    values[param.GetColumn() - MIDI_COLUMN_VALUE] = numeric->GetValue();
    transaction.Begin(IDS_UNDO_CHANGE_TIME_SIGNATURE);
    ChangeValues(transaction, values[0], values[1], values[2], values[3]);
    transaction.End();
    return true;
}

std::unique_ptr<CMidiTimeSignature> CMidiTimeSignature::Clone() const
{
    // No values are copied because they belong to the system; a clone reads as 4/4 until it sits
    // in a measure.
    auto copy = std::make_unique<CMidiTimeSignature>(GetId());
    copy->SetPositions(GetPlayedPosition(), GetNotatedPosition());
    return copy;
}

void CMidiTimeSignature::ChangeValues(COperationTransaction& transaction, int numerator, int denominator, int clocks, int thirtySeconds)
{
    CMidiSystem* system = GetSystem();
    if (!system) return;
    int n, d, c, t;
    GetValues(n, d, c, t);
    // Compared before either path is taken, so equal values neither touch the score nor record an
    // atom.
    if (n == numerator && d == denominator && c == clocks && t == thirtySeconds) return;
    if (system->GetScoreSystem()) {
        // The score bar's signature changes and the systems take it (clocks and 32nds stay).
        system->ChangeTimeSignature(transaction, numerator, denominator);
        // Has to follow the signature change, so that the times are worked out with the new
        // signature.
        system->GetScoreSystem()->RecalcTimes();
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiTimeSignatureChg>(this, numerator, denominator, clocks, thirtySeconds));
    transaction.End();
}

void CMidiTimeSignature::Delete(COperationTransaction& transaction)
{
    const CMidiSystem* system = GetSystem();
    if (const CSystem* bar = system ? system->GetScoreSystem() : nullptr) {
        // A bar without a signature element has nothing to delete, and the MIDI event is left
        // alone in that case too.
        if (CTimeSignatureChunk* signature = bar->GetTimeSignature()) signature->Delete(&transaction);
        return;
    }
    int n, d, c, t;
    // The values are read before the deletion, because they are reached through the event's
    // measure and system.
    GetValues(n, d, c, t);
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiTimeSignatureChg>(this, n, d, c, t)); });
}

CMidiTrackEvent* CMidiTimeSignature::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    int numerator, denominator, clocks, thirtySeconds;
    // The values come from the system of this event, not from the one the copy goes to.
    GetValues(numerator, denominator, clocks, thirtySeconds);
    return InsertTimeSignatureEvent(transaction, measure, tick, numerator, denominator, clocks, thirtySeconds);
}

CMidiTimeSignature* InsertTimeSignatureEvent(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int numerator, int denominator,
                                             int clocks, int thirtySeconds)
{
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!system) return nullptr;
    // A score bar changes its own signature, which the system takes.
    if (system->GetScoreSystem()) return system->ChangeTimeSignature(transaction, numerator, denominator, clocks, thirtySeconds);
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    // One event per system, in the master track: a system that has one changes its values.
    CMidiTimeSignature* event = system->GetTimeSignatureEvent();
    // The tick matters only for a new event; one that is already there keeps its place. A system
    // without a first measure gets no event and the result is null.
    if (!event && system->GetFirstMeasure())
        event = dynamic_cast<CMidiTimeSignature*>(InsertMidiEventWithUndo(transaction, system->GetFirstMeasure(), tick, MIDI_META, MIDI_META_TIME_SIGNATURE));
    // A new event reads the values its system already has, so this call records an atom only when
    // the requested ones differ.
    if (event) event->ChangeValues(transaction, numerator, denominator, clocks, thirtySeconds);
    transaction.End();
    return event;
}

// Key signature ------------------------------------------------------------------------------------

CString FormatKeySignature(int key)
{
    // The sign gives the direction and the magnitude the number of accidentals: -2 reads "2 b", 3
    // reads "3 #", and no accidentals reads "C".
    if (key == 0) return "C";
    CString text;
    if (key < 0) text.Format("%d b", -key);
    else text.Format("%d #", key);
    return text;
}

bool CMidiMetaKeySignature::ParseData(int length, CMidiByteBuffer& reader)
{
    if (length < 2 || reader.GetRemaining() < 2) return false;
    BYTE key = 0, minor = 0;
    reader.ReadByte(key);
    reader.ReadByte(minor);
    // The key byte is signed, and without the cast flats would turn into large positive numbers:
    // 0xFD is -3, three flats, not 253.
    SetKey(static_cast<signed char>(key));
    SetMinor(minor);
    return true;
}

bool CMidiMetaKeySignature::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    // Going through signed char keeps the two's-complement form that ParseData expects: -3 is
    // written as FD.
    const BYTE data[2] = {static_cast<BYTE>(static_cast<signed char>(m_key)), static_cast<BYTE>(m_mode)};
    return WriteHeader(buffer, 2) && buffer.Write(data, 2);
}

CString CMidiMetaKeySignature::GetColumnHeader(int column) const
{
    if (column == MIDI_COLUMN_VALUE) return LoadStringText(IDS_MIDI_COLUMN_KEY);
    if (column == MIDI_COLUMN_VALUE + 1) return LoadStringText(IDS_MIDI_COLUMN_TONALITY);
    return CMidiMetaEvent::GetColumnHeader(column);
}

CString CMidiMetaKeySignature::GetColumnText(int column, int mode) const
{
    if (column == MIDI_COLUMN_VALUE) return FormatKeySignature(m_key);
    if (column == MIDI_COLUMN_VALUE + 1) return LoadStringText(IsMinor() ? IDS_MIDI_MINOR : IDS_MIDI_MAJOR);
    return CMidiMetaEvent::GetColumnText(column, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaKeySignature::CreateParam(int column)
{
    if (column == MIDI_COLUMN_TIME) {
        const CMidiSystem* system = GetMeasure() ? GetMeasure()->GetSystem() : nullptr;
        // As with the time signature, the key of a score bar offers no parameter for its time.
        if (system && system->GetScoreSystem()) return nullptr;
    }
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiKeySignatureParam>(this);
    if (column == MIDI_COLUMN_VALUE + 1) return std::make_unique<CMidiTonalityParam>(this);
    return CMidiMetaEvent::CreateParam(column);
}

bool CMidiMetaKeySignature::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    const int column = param.GetColumn();
    if (column != MIDI_COLUMN_VALUE && column != MIDI_COLUMN_VALUE + 1) return CMidiMetaEvent::ApplyParam(transaction, param);
    const CMidiNumericParam* numeric = Numeric(param);
    if (!numeric) return false;
    transaction.Begin(IDS_UNDO_CHANGE_KEY_SIGNATURE);
    // The key and the tonality are separate columns but share one undo label; each change method
    // leaves the other value alone.
    if (column == MIDI_COLUMN_VALUE) ChangeKey(transaction, numeric->GetValue());
    else ChangeMinor(transaction, numeric->GetValue());
    transaction.End();
    return true;
}

std::unique_ptr<CMidiMetaKeySignature> CMidiMetaKeySignature::Clone() const
{
    // Key and tonality are members of the event, so unlike a time signature the clone carries them
    // with it.
    auto copy = std::make_unique<CMidiMetaKeySignature>(GetId());
    copy->SetPositions(GetPlayedPosition(), GetNotatedPosition());
    copy->m_key = m_key;
    copy->m_mode = m_mode;
    return copy;
}

namespace {
// Null when the measure has no score partner; the edits below use this to choose between the score
// and the event.
CMeasure* ScoreMeasureOf(const CMidiMeasure& measure) { return dynamic_cast<CMeasure*>(measure.GetScoreMeasure()); }
CMeasure* ScoreMeasureOf(const CMidiTrackEvent& event) { return event.GetMeasure() ? ScoreMeasureOf(*event.GetMeasure()) : nullptr; }

void ChangeScoreKey(COperationTransaction& transaction, CMeasure& measure, int key)
{
    // The score wants a count without sign and a separate code for the direction: -3 becomes 3
    // with 32, and 2 becomes 2 with 128.
    measure.ChangeKeySignature(&transaction, key < 0 ? -key : key, key < 1 ? 32 : 128, false);
}

void AddKeyChange(COperationTransaction& transaction, CMidiMetaKeySignature* event, int key, int minor)
{
    transaction.Begin(0);
    // The atom takes both values at once, so a caller that changes one has to pass the present
    // value of the other.
    transaction.Add(std::make_unique<COpMidiKeySignatureChg>(event, key, minor));
    transaction.End();
}
}  // namespace

void CMidiMetaKeySignature::ChangeKey(COperationTransaction& transaction, int key)
{
    if (key == m_key || !GetMeasure()) return;
    // With a score partner the key is changed there alone, and no atom is added for the event
    // here.
    if (CMeasure* measure = ScoreMeasureOf(*this)) {
        ChangeScoreKey(transaction, *measure, key);
        return;
    }
    AddKeyChange(transaction, this, key, m_mode);
}

void CMidiMetaKeySignature::ChangeMinor(COperationTransaction& transaction, int minor)
{
    // The score's key signature has no tonality: the change is the MIDI event's in every case.
    if (minor == m_mode || !GetMeasure()) return;
    AddKeyChange(transaction, this, m_key, minor);
}

void CMidiMetaKeySignature::ChangeKeyAndMinor(COperationTransaction& transaction, int key, int minor)
{
    if ((key == m_key && minor == m_mode) || !GetMeasure()) return;
    // The score can take only the key, so the atom for the event follows in every case to bring in
    // the tonality. When only the tonality differs, the score still gets its present key again.
    if (CMeasure* measure = ScoreMeasureOf(*this)) ChangeScoreKey(transaction, *measure, key);
    AddKeyChange(transaction, this, key, minor);
}

void CMidiMetaKeySignature::Delete(COperationTransaction& transaction)
{
    if (CMeasure* measure = ScoreMeasureOf(*this)) {
        // The score measure may have no key signature element; then nothing is deleted.
        if (CKeySignatureChunk* key = measure->GetKeySignature()) key->Delete(&transaction);
        return;
    }
    // The values are recorded as they are, so that undoing the deletion restores them.
    DeleteRecorded(transaction, *this, [&] { transaction.Add(std::make_unique<COpMidiKeySignatureChg>(this, m_key, m_mode)); });
}

CMidiTrackEvent* CMidiMetaKeySignature::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    return InsertKeySignatureEvent(transaction, measure, tick, m_key, m_mode);
}

CMidiMetaKeySignature* InsertKeySignatureEvent(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int key, int minor)
{
    if (!measure) return nullptr;
    const CMidiSystem* system = measure->GetSystem();
    // A score-linked measure takes its key from the score measure's key signature; a measure of a
    // score system without a score partner takes none.
    if (system && system->GetScoreSystem()) return ScoreMeasureOf(*measure) ? measure->ChangeKeySignature(transaction, key, minor) : nullptr;
    // Reached only for a free measure. The insertion and the values form one undo step, and the
    // event stays in the given measure instead of moving to the master track.
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    auto* event = dynamic_cast<CMidiMetaKeySignature*>(InsertMidiEventWithUndo(transaction, measure, tick, MIDI_META, MIDI_META_KEY_SIGNATURE));
    if (event) event->ChangeKeyAndMinor(transaction, key, minor);
    transaction.End();
    return event;
}

CMidiMetaKeySignature* CMidiMeasure::ChangeKeySignature(COperationTransaction& transaction, int fifths, int minor)
{
    // The key event of this measure's own cell: an event of an earlier system is that system's key.
    auto* event = dynamic_cast<CMidiMetaKeySignature*>(FindNextEventOfKind(nullptr, MIDI_META, MIDI_META_KEY_SIGNATURE));
    // The event was looked up before this change and may be null; the same pointer is returned
    // afterwards, so a key event that the score change creates is not in the answer.
    if (CMeasure* measure = ScoreMeasureOf(*this)) {
        const int kind = fifths > 0 ? CKeySignatureChunk::kSharps : (fifths < 0 ? CKeySignatureChunk::kFlats : 0);
        measure->ChangeKeySignature(&transaction, fifths < 0 ? -fifths : fifths, kind, false);
        // The tonality has no place in the score signature and is recorded on the event, if there
        // is one.
        if (event) event->ChangeMinor(transaction, minor);
        return event;
    }
    if (event) {
        event->ChangeKeyAndMinor(transaction, fifths, minor);
        return event;
    }
    // This cannot loop, although InsertKeySignatureEvent calls back here: it does so only for a
    // measure with a score partner, and such a measure has already returned above. Tick 0 puts the
    // key at the start of the bar.
    InsertKeySignatureEvent(transaction, this, 0, fifths, minor);
    return nullptr;
}

// Edits of the MIDI elements: single values, texts, moves, pastes and the creation functions, all
// ending in the value record's change.
#include "midi/model/chunks/MidiChunk.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "score/model/Measure.h"
#include "score/model/MidiElementService.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/MeasureChunkOperations.h"

namespace {

// Inserts the element (recorded with a history, directly otherwise) at position 0 and gives it the
// values; null when it did not arrive.
template <class Chunk>
Chunk* InsertChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int extra, tagMidiChunkValues values)
{
    // Without a measure, or with the id 0, the caller gets null before anything is recorded or
    // created.
    if (!measure || id == 0) return nullptr;
    if (transaction && transaction->HasHistory()) {
        transaction->Begin(0);
        // The operation carries just the tag, the id and the extra value; the element's time,
        // voice and data follow below as a separate value change.
        transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, values.tag, 0, id, extra));
        transaction->End();
    } else if (!measure->FindChunkById(id)) {
        // This branch is reached only when no element in the measure bears the id yet. One that
        // does is kept and merely receives the new values, so a repeated call adds no second
        // element.
        CreateMeasureChunk(values.tag, id, measure, 0, extra);
    }
    // Neither branch hands back the element, so it is looked up by its id. The cast also gives
    // null when the id belongs to an element of another class.
    auto* chunk = dynamic_cast<Chunk*>(measure->FindChunkById(id));
    if (!chunk) return nullptr;
    // Record leaves kind at its default, and the real kind reached the element through extra. It
    // is read back here because the change below passes on a whole record, which would otherwise
    // carry the default kind.
    values.kind = chunk->GetKindValue();
    if (transaction) transaction->Begin(0);
    chunk->ChangeValues(transaction, values);
    if (transaction) transaction->End();
    return chunk;
}

// Fills the three values that the creation functions have in common. The rest of the record keeps
// its defaults until the caller sets value, second or data, whichever its element uses.
tagMidiChunkValues Record(DWORD tag, int time, int voice)
{
    tagMidiChunkValues values;
    values.tag = tag;
    values.time = time;
    values.voice = voice;
    return values;
}

// Converts through a temporary text event, the same class that GetText uses for the way back, so
// that both directions follow one conversion. The event's time of 0 plays no part in the bytes.
std::vector<BYTE> TextBytes(int kind, const CString& text)
{
    CMidiMetaText event(0, kind & 0xFF);
    event.SetText(text);
    return event.GetData();
}

}  // namespace

// Single values ----------------------------------------------------------------------------------

void CChanPressureChunk::ChangePressure(COperationTransaction* transaction, int pressure)
{
    ChangeField(transaction, &tagMidiChunkValues::value, pressure);
}

void CKeyPressureChunk::ChangeKey(COperationTransaction* transaction, int key)
{
    // The key is kept in second, while value holds the pressure; InsertKeyPressureChunk fills them
    // the same way.
    ChangeField(transaction, &tagMidiChunkValues::second, key);
}

void CControlEvChunk::ChangeValue(COperationTransaction* transaction, int, int value)
{
    // The unnamed argument is ignored: the controller number stays as it is in second, and just
    // the value changes.
    ChangeField(transaction, &tagMidiChunkValues::value, value);
}

void CPitchBendChunk::ChangeValue(COperationTransaction* transaction, int value)
{
    // A pitch bend keeps its amount in second, not in value, and InsertCopyInto reads it from
    // there as well.
    ChangeField(transaction, &tagMidiChunkValues::second, value);
}

void CProgramChangeChunk::ChangeProgram(COperationTransaction* transaction, int program)
{
    // Only the low bytes are compared, so a request for 261 on an element that holds 5 changes
    // nothing and records nothing.
    if ((program & 0xFF) == (m_values.second & 0xFF)) return;
    tagMidiChunkValues values = m_values;
    values.second = program & 0xFF;
    ChangeValues(transaction, values);
}

void CMetaEvChunk::ChangeData(COperationTransaction* transaction, const std::vector<BYTE>& bytes)
{
    // Starting from a copy of the current record keeps time, voice and kind, so that the change
    // replaces the bytes alone.
    tagMidiChunkValues values = m_values;
    values.data = bytes;
    ChangeValues(transaction, values);
}

CString CMetaEvChunk::GetText() const
{
    // The kind is cut to its low byte exactly as in TextBytes, so the bytes are read by an event
    // of the kind that wrote them.
    CMidiMetaText event(0, m_values.kind & 0xFF);
    event.SetData(m_values.data);
    return event.GetText();
}

void CMetaEvChunk::ChangeText(COperationTransaction* transaction, const CString& text) { ChangeData(transaction, TextBytes(m_values.kind, text)); }

// Writes the record in place, without ChangeValues or a transaction; an edit that must be undoable
// goes through ChangeText instead.
void CMetaEvChunk::SetText(const CString& text) { m_values.data = TextBytes(m_values.kind, text); }

// Moves and pastes ---------------------------------------------------------------------------------

void CMidiChunk::MoveTo(COperationTransaction* transaction, CMidiSystem* system, int time)
{
    // An element outside a measure has no staff from which a target could be found, so it stays as
    // it is.
    CMeasure* measure = GetMeasure();
    if (!measure) return;
    const CMidiMeasure* midi = GetMidiMeasure();
    // A null system means a move in time alone. The search for a target is also made when the
    // present measure has no MIDI measure to compare with.
    if (system && (!midi || midi->GetSystem() != system)) {
        // The target is found through the score: the system's score object gives the measure on
        // the staff with the same index, so a move never changes the staff.
        auto* bar = dynamic_cast<CSystem*>(system->GetScoreObject());
        const CStaff* staff = measure->GetStaff();
        CMeasure* target = bar && staff ? bar->GetMeasure(staff->GetIndex()) : nullptr;
        // Leaving here skips the time change too; otherwise the element would take a time meant
        // for another system while still in its old measure.
        if (!target) return;
        if (target != measure) ChangeMeasure(transaction, target);
    }
    // This test comes after the change of measure, so an element can move to another system and
    // keep its time.
    if (time == m_values.time) return;
    tagMidiChunkValues values = m_values;
    values.time = time;
    ChangeValues(transaction, values);
}

CMidiChunk* CMidiChunk::PasteInto(CMeasure* measure, COperationTransaction& transaction, CPasteAssociationsMap* associations, int offset) const
{
    if (!measure) return nullptr;
    // The sum is formed in 64 bits because two large int values could overflow.
    long long position = static_cast<long long>(offset) + GetPosition();
    // A position of exactly the content end stays in the measure at hand.
    while (position > kContentEnd) {
        // Each step uses up one measure's width. A sum of 2 * kContentEnd + 5 goes two measures on
        // and lands at 5; a sum of exactly 2 * kContentEnd goes one measure on and lands at its
        // end.
        measure = measure->GetNextMeasure();
        // When the measures run out before the position is used up, nothing is pasted.
        if (!measure) return nullptr;
        position -= kContentEnd;
    }
    // A negative sum is raised to 0, so a paste never reaches back into an earlier measure. The
    // measure that was reached does the conversion, not the one passed in.
    const int time = measure->PositionToTime(static_cast<int>(std::max(0LL, position)));
    // InsertCopyInto is supplied by the concrete class, so this one routine places every kind of
    // element. The copy gets a new id because insertion looks elements up by id.
    CMidiChunk* made = InsertCopyInto(measure, transaction, transaction.NewObjectId(), time);
    // The copy is filed under the id of its original, and only if it was really made.
    if (made && associations) associations->Add(GetId(), made);
    return made;
}

CMidiChunk* CMetaEvChunk::PasteInto(CMeasure* measure, COperationTransaction& transaction, CPasteAssociationsMap* associations, int offset) const
{
    // A staff keeps its one track name, made from its own name.
    if (m_values.kind == MIDI_META_TRACK_NAME) return nullptr;
    return CMidiChunk::PasteInto(measure, transaction, associations, offset);
}

CMidiChunk* CSysExEvChunk::PasteInto(CMeasure* measure, COperationTransaction& transaction, CPasteAssociationsMap* associations, int offset) const
{
    return CMidiChunk::PasteInto(measure, transaction, associations, offset);
}

CMidiChunk* CChanPressureChunk::InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const
{
    // Measure, id and time come from the paste, voice and pressure from this element; the other
    // InsertCopyInto methods divide their arguments the same way.
    return InsertChanPressureChunk(&transaction, measure, id, time, m_values.voice, m_values.value);
}

CMidiChunk* CKeyPressureChunk::InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const
{
    return InsertKeyPressureChunk(&transaction, measure, id, time, m_values.voice, m_values.value, m_values.second);
}

CMidiChunk* CControlEvChunk::InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const
{
    // Here second goes before value, the reverse of the key pressure call above. Both are plain
    // integers, so the compiler would not notice a swap.
    return InsertControlChunk(&transaction, measure, id, time, m_values.voice, m_values.second, m_values.value);
}

CMidiChunk* CPitchBendChunk::InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const
{
    return InsertPitchBendChunk(&transaction, measure, id, time, m_values.voice, m_values.second);
}

CMidiChunk* CProgramChangeChunk::InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const
{
    return InsertProgramChangeChunk(&transaction, measure, id, time, m_values.voice, m_values.second);
}

CMidiChunk* CMetaEvChunk::InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const
{
    // The kind stands before the time in this call, and no voice is passed.
    return InsertMetaChunk(&transaction, measure, id, m_values.kind, time, m_values.data);
}

CMidiChunk* CSysExEvChunk::InsertCopyInto(CMeasure* measure, COperationTransaction& transaction, DWORD id, int time) const
{
    return InsertSysExChunk(&transaction, measure, id, m_values.kind, time, m_values.data);
}

// Creation -----------------------------------------------------------------------------------------

CChanPressureChunk* InsertChanPressureChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice, int pressure)
{
    tagMidiChunkValues values = Record(TAG_CHPR, time, voice);
    values.value = pressure;
    return InsertChunk<CChanPressureChunk>(transaction, measure, id, 0, values);
}

CKeyPressureChunk* InsertKeyPressureChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice, int pressure, int key)
{
    tagMidiChunkValues values = Record(TAG_KEPR, time, voice);
    values.value = pressure;
    values.second = key;
    return InsertChunk<CKeyPressureChunk>(transaction, measure, id, 0, values);
}

CControlEvChunk* InsertControlChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice, int controller, int value)
{
    tagMidiChunkValues values = Record(TAG_CTRL, time, voice);
    values.second = controller;
    values.value = value;
    return InsertChunk<CControlEvChunk>(transaction, measure, id, 0, values);
}

CPitchBendChunk* InsertPitchBendChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice, int value)
{
    tagMidiChunkValues values = Record(TAG_BEND, time, voice);
    values.second = value;
    return InsertChunk<CPitchBendChunk>(transaction, measure, id, 0, values);
}

CProgramChangeChunk* InsertProgramChangeChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice, int program)
{
    tagMidiChunkValues values = Record(TAG_PCHG, time, voice);
    // Storing the low byte alone matches ChangeProgram, which compares and stores programs in that
    // form.
    values.second = program & 0xFF;
    return InsertChunk<CProgramChangeChunk>(transaction, measure, id, 0, values);
}

CSysExEvChunk* InsertSysExChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int kind, int time, const std::vector<BYTE>& bytes)
{
    // System exclusive and meta elements take no voice from the caller; their records carry -1 in
    // its place.
    tagMidiChunkValues values = Record(TAG_SYSX, time, -1);
    values.data = bytes;
    // The kind travels as the extra argument, not in the record, and InsertChunk copies it from
    // the finished element.
    return InsertChunk<CSysExEvChunk>(transaction, measure, id, kind, values);
}

CMetaEvChunk* InsertMetaChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int kind, int time, const std::vector<BYTE>& bytes)
{
    tagMidiChunkValues values = Record(TAG_META, time, -1);
    values.data = bytes;
    return InsertChunk<CMetaEvChunk>(transaction, measure, id, kind, values);
}

CMetaEvChunk* InsertMetaTextChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int kind, int time, const CString& text)
{
    // The same kind serves for the conversion and for the element, so GetText can later decode the
    // bytes.
    return InsertMetaChunk(transaction, measure, id, kind, time, TextBytes(kind, text));
}

// The staff's service -------------------------------------------------------------------------------

namespace {

// Lets score code edit and create MIDI elements through CMeasureChunk pointers, without knowing
// their classes. It holds no state and passes each call on to the functions above.
class CMidiElementService : public IMidiElementService {
public:
    CString GetElementText(const CMeasureChunk& element) const override
    {
        const auto* meta = dynamic_cast<const CMetaEvChunk*>(&element);
        // An element that is not a meta event yields an empty text, which looks the same as a meta
        // event without text.
        return meta ? meta->GetText() : CString();
    }
    void ChangeElementText(CMeasureChunk& element, COperationTransaction* transaction, const CString& text) override
    {
        // Any other class of element is left alone, and the caller is not told.
        if (auto* meta = dynamic_cast<CMetaEvChunk*>(&element)) meta->ChangeText(transaction, text);
    }
    CMeasureChunk* InsertTextElement(COperationTransaction* transaction, CMeasure* measure, DWORD id, int kind, int time, const CString& text) override
    {
        return InsertMetaTextChunk(transaction, measure, id, kind, time, text);
    }
    CMeasureChunk* InsertControlElement(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice, int controller,
                                        int value) override
    {
        return InsertControlChunk(transaction, measure, id, time, voice, controller, value);
    }
};

}  // namespace

IMidiElementService& MidiElementService()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static CMidiElementService service;
    return service;
}

/*
 * Replaces value records of measure elements and reorders the voices of an event. The value
 * operations pass the old and new record to their base and store one through WriteValue, while the
 * voice order is undone by computing the inverse permutation. InsertControllerChunk joins two
 * steps, making an element and then filling its record, and takes the recorded or the direct way
 * for both.
 */
#include "undo/ops/ElementValueOperations.h"

#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureChunkOperations.h"

COpTempoMarkData::COpTempoMarkData(CTempoMarkChunk* mark, int noteValue, int dots, int bpm, bool displayed)
    : CElementValueOperation(mark,
                             mark ? tagTempoMarkValues{mark->GetNoteValue(), mark->GetDots(), mark->GetBpm(), mark->IsDisplayed()}
                                  : tagTempoMarkValues{},
                             tagTempoMarkValues{noteValue, dots, bpm, displayed})
{
}

void COpTempoMarkData::WriteValue(const tagTempoMarkValues& values)
{
    // The element is used without a test, so it must have been found before this runs. All four
    // values are stored in one call.
    Element()->SetTempoMark(values.noteValue, values.dots, values.bpm, values.displayed);
}

COpTextChangeData::COpTextChangeData(CTextChunk* text, const tagTextLines& block)
    : CElementValueOperation(text, text ? text->GetTextBlock() : tagTextLines{}, block)
{
}

void COpTextChangeData::WriteValue(const tagTextLines& block) { Element()->SetTextBlock(block); }

// A null event counts as having no grace flag.
COpVeGrace::COpVeGrace(CVerticalEventChunk* event, bool grace) : CElementValueOperation(event, event && event->IsGrace(), grace) {}

void COpVeGrace::WriteValue(const bool& grace)
{
    CVerticalEventChunk* event = Element();
    event->SetGrace(grace);
    // A grace event takes no time of the bar: the bar's times follow the flag.
    if (CMeasure* measure = event->GetMeasure()) measure->RecalcTimes();
}

// The old lyric is read for the same verse that WriteValue stores to; the verse itself is not part
// of the exchanged value.
COpVeLyric::COpVeLyric(CVerticalEventChunk* event, int verse, const tagVeLyric& lyric)
    : CElementValueOperation(event, event ? event->GetLyric(verse) : tagVeLyric{}, lyric), m_verse(verse)
{
}

void COpVeLyric::WriteValue(const tagVeLyric& lyric) { Element()->SetLyric(lyric, m_verse); }

// The order is taken as given; whether it can be used is decided only when Apply hands it to the
// event.
COpVeReorderVoices::COpVeReorderVoices(CVerticalEventChunk* event, const Order& order) : m_order(order)
{
    SetDepth(1);
    CaptureMeasure(event ? event->GetMeasure() : nullptr);
    SetPathLevel(SCORE_PATH_ELEMENT, event);
}

std::unique_ptr<COperation> COpVeReorderVoices::CreateInverse() const
{
    // The copy starts with the forward order, which is what the early return below leaves in it.
    auto atom = std::make_unique<COpVeReorderVoices>(*this);
    atom->InitInverseOf(*this);
    Order inverse{};
    for (size_t i = 0; i < m_order.size(); ++i) {
        const int from = m_order[i];
        // Not a permutation: the inverse keeps the order, which Apply refuses as it refused this.
        if (from < 0 || from >= static_cast<int>(inverse.size())) return atom;
        // An order beginning 2, 0, 1 sets inverse[2] = 0, inverse[0] = 1 and inverse[1] = 2, so
        // the inverse begins 1, 2, 0 and brings each element back to its old voice.
        inverse[static_cast<size_t>(from)] = static_cast<int>(i);
    }
    atom->m_order = inverse;
    return atom;
}

bool COpVeReorderVoices::HasTarget() const
{
    return dynamic_cast<CVerticalEventChunk*>(GetPathObject(SCORE_PATH_ELEMENT)) != nullptr;
}

bool COpVeReorderVoices::Apply()
{
    // A null event or an order the event refuses makes this answer false.
    return ReorderVeVoices(dynamic_cast<CVerticalEventChunk*>(GetPathObject(SCORE_PATH_ELEMENT)), m_order);
}

// The value record is reached through a second interface of the element, by a cast at run time. An
// element without that interface, or a null one, gives an empty old record.
COpMidiChunkChg::COpMidiChunkChg(CMeasureChunk* element, const tagMidiChunkValues& values)
    : CElementValueOperation(element, dynamic_cast<IMidiChunkValues*>(element) ? dynamic_cast<IMidiChunkValues*>(element)->GetValues()
                                                                                : tagMidiChunkValues{},
                             values)
{
}

// The path can hold any kind of measure element, so the interface decides whether there is
// something to change.
bool COpMidiChunkChg::HasTarget() const { return dynamic_cast<IMidiChunkValues*>(Element()) != nullptr; }

void COpMidiChunkChg::WriteValue(const tagMidiChunkValues& values) { SetMidiChunkValues(Element(), values); }

bool ReorderVeVoices(CVerticalEventChunk* event, const COpVeReorderVoices::Order& order)
{
    return event && event->ApplyVoiceOrder(order);
}

bool SetMidiChunkValues(CMeasureChunk* element, const tagMidiChunkValues& values)
{
    auto* midi = dynamic_cast<IMidiChunkValues*>(element);
    if (!midi) return false;
    midi->SetValues(values);
    return true;
}

CMeasureChunk* InsertControllerChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int position,
                                     int voice, int controller, int value)
{
    static constexpr DWORD kTagController = MakeTag("ctrl");
    if (!measure) return nullptr;
    // A transaction without a history counts as unrecorded. The answer is kept for both steps, so
    // the insertion and the values go the same way.
    const bool recorded = transaction && transaction->HasHistory();
    // The element is looked up right afterwards, so the insertion has to be carried out by the
    // time Add returns.
    const bool made = recorded ? transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, kTagController, position, id, 0))
                               : CreateMeasureChunk(kTagController, id, measure, position, 0);
    // Both ways report only success, so the new element is fetched from the measure by its id.
    auto* element = made ? dynamic_cast<CMeasureChunk*>(measure->FindChunkById(id)) : nullptr;
    if (!element || !dynamic_cast<IMidiChunkValues*>(element)) return nullptr;
    // Starting from the element's own record keeps the fields not set below, kind and data, as
    // they were made.
    tagMidiChunkValues values = dynamic_cast<IMidiChunkValues*>(element)->GetValues();
    values.tag = kTagController;
    values.time = 0;
    values.voice = voice;
    // The controller element's record: the controller number in second, its value in value.
    values.second = controller;
    values.value = value;
    // The change can only be built now, because its constructor reads the old record from the live
    // element. It is recorded after the insertion, so undoing in reverse order restores the values
    // before the element is deleted.
    if (recorded) transaction->Add(std::make_unique<COpMidiChunkChg>(element, values));
    else SetMidiChunkValues(element, values);
    return element;
}

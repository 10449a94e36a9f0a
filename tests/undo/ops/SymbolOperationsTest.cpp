// The recorded edits of measure symbols, guitar chords and arpeggios on a small grid: each edit
// done, undone and redone with the saved files compared, and the values a re-created element gets
// back checked where the file alone would not show a fault.
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/undo/ops/GridDocument.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/ArpeggioOperations.h"
#include "undo/ops/SymbolOperations.h"

#include <gtest/gtest.h>

#include <cstring>

namespace symbol_operations_test {

namespace {

using namespace grid_document;

// Fixed ids let a test find an element again after undo has made it anew, when older pointers no
// longer serve. The index into kArpeggio is also the staff of the piece. The counter starts above
// the ids of the prepared elements, so ids it hands out cannot meet theirs.
constexpr DWORD kDyns = 7001;
constexpr DWORD kTempoWord = 7002;
constexpr DWORD kBreath = 7003;
constexpr DWORD kExpression = 7004;
constexpr DWORD kRehearsal = 7005;
constexpr DWORD kPedal = 7006;
constexpr DWORD kChord = 7007;
constexpr DWORD kArpeggio[3] = {7010, 7011, 7012};   // top, middle, bottom piece in bar 0
constexpr DWORD kLoneArpeggio = 7013;                 // staff 0, bar 1
constexpr DWORD kCounterStart = 9000;

// Gives null both when the measure has no chunk with this id and when the chunk is of another
// type. T may be a base class: several rows find a symbol as CSimpleMeasureChunk and delete it
// through that.
template <class T>
T* Find(const Document& d, int bar, int staff, DWORD id)
{
    return dynamic_cast<T*>(d.Cell(bar, staff)->FindChunkById(id));
}

// An arpeggio hangs on a vertical event, so the search goes through the events of the cell and
// returns the first arpeggio found, or null. That is enough here, as the tests put at most one in
// a cell.
CArpeggioChunk* ArpeggioOf(const Document& d, int bar, int staff)
{
    for (int i = 0; i < d.Cell(bar, staff)->GetChunkCount(); ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(d.Cell(bar, staff)->GetChunk(i)); event && event->GetArpeggio())
            return event->GetArpeggio();
    return nullptr;
}

// Ownership goes to the measure, and the returned pointer is good as long as the chunk stays
// there. The position is set first, so the measure receives the element already in place.
template <class T>
T* Place(CMeasure* measure, std::unique_ptr<T> element, int position)
{
    element->SetPosition(position);
    return static_cast<T*>(measure->AddChunk(std::move(element)));
}

// Fills text, flag and number fields with values a default record would not have. Strings 0 and 3
// are the first and last of the four the diagram size gives, so a copy that stopped early would
// show.
CGuitarChunkData SampleChord()
{
    CGuitarChunkData chord;
    chord.root = 3 | CGuitarChunkData::kSharp;
    chord.bass = 5;
    std::strcpy(chord.quality, "min");
    std::strcpy(chord.extension1, "7");
    std::strcpy(chord.extension2, "b9");
    chord.diagramSize = 0x45;   // 4 strings, 5 frets
    chord.firstFret = 3;
    chord.strings[0] = 0x12;
    chord.strings[3] = 0x91;
    return chord;
}

// Symbols of every kind in bar 0 of staff 0 with values a re-created symbol would not have, and a
// three-piece arpeggio across the staves of bar 0.
void AddSymbols(Document& d)
{
    // The setters used here take no transaction, so all of this is the starting state and undo
    // cannot go behind it. Hidden flag, velocity, own text and placement are set because a symbol
    // made anew from tag and kind alone would lack them.
    CMeasure* m = d.Cell(0, 0);
    auto* dyns = Place(m, std::make_unique<CDynaSymbolChunk>(kDyns, 7), 0x1000);
    dyns->SetVelocity(77);
    dyns->SetVerticalPlacement(0x8800e00);
    dyns->SetHidden(true);
    auto* word = Place(m, std::make_unique<CTempoSymbolChunk>(kTempoWord, 3), 0x1800);
    word->SetBpm(99);
    word->SetText(CString("Lento assai"));
    Place(m, std::make_unique<CBreathChunk>(kBreath), 0x2000);
    Place(m, std::make_unique<CExpressionChunk>(kExpression), 0x2400)->SetText(CString("dolce"));
    Place(m, std::make_unique<CRehearsalChunk>(kRehearsal, 4), 0x2800);
    Place(m, std::make_unique<CPedalChunk>(kPedal, CPedalBaseChunk::KIND_DOWN), 0x2c00);
    auto* chord = Place(m, std::make_unique<CGuitarChordChunk>(kChord), 0x3000);
    chord->SetChordRecord(SampleChord());
    chord->SetDisplayMode(3);
    chord->SetVerticalPlacement(0x8800b00);

    CArpeggioChunk* above = nullptr;
    for (int s = 0; s < 3; ++s) {
        // Each staff gets its own start number, 8000, 8100 and 8200, which keeps the elements made
        // by the three fillers apart.
        measure_builder::CMeasureFiller fill(*d.Cell(0, s), 8000 + 100 * static_cast<DWORD>(s));
        CVerticalEventChunk* event = fill.Event(0x0800);
        fill.Stem(event, 0, 4, {{0x88000, 0}, {0x8a000, 0}});
        auto piece = std::make_unique<CArpeggioChunk>(kArpeggio[s], s);
        // The range differs by staff, so pieces restored in the wrong place are noticed: staff 0
        // has 0x8c000 down to 0x86000, and staff 2 has 0x8bffe down to 0x86002.
        piece->SetPitchRange(0x8c000 - s, 0x86000 + s);
        // The plain pointer is taken before the move, because the unique pointer is empty once the
        // event owns the piece. It is needed to link this piece below the previous one.
        CArpeggioChunk* made = piece.get();
        event->SetArpeggio(std::move(piece));
        if (above) above->SetNext(made);
        above = made;
    }
    // After the loop this is the bottom piece. The length set on it counts for the whole chain,
    // and a later test reads 40 from all three pieces.
    above->SetPlayLength(40);
    measure_builder::CMeasureFiller fill(*d.Cell(1, 0), 8500);
    CVerticalEventChunk* event = fill.Event(0x0800);
    fill.Stem(event, 0, 4);
    event->SetArpeggio(std::make_unique<CArpeggioChunk>(kLoneArpeggio, 1));
    measure_builder::CMeasureFiller bare(*d.Cell(1, 1), 8600);
    // An event without an arpeggio, kept for the row that inserts a new one.
    bare.Stem(bare.Event(0x0400), 0, 4);
    // Makes the later bars of staff 0 know the dynamic symbol of bar 0 as the one in force at
    // their start, which the deletion test checks before it begins.
    d.Staff(0)->RelinkDynamics();
    *d.doc.GetIdCounter() = kCounterStart;
}

// The edit returns whether its immediate result was right. RunDoUndoRedo turns that into an
// expectation inside the action, and the saved files are compared separately.
struct Row {
    const char* name;
    std::function<bool(Document&)> edit;
};

// Each row on a fresh grid: edit in one action, then undo and redo twice, comparing saved files.
void RunDoUndoRedo(const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        ExpectUndoRedoRoundTrip({row.name, [&row](Document& d) { EXPECT_TRUE(row.edit(d)); }, AddSymbols});
}

} // namespace

// The rows add checks on the live objects where the edit has a result that can be read at once.
// Insertions that take an explicit id use numbers from 9100 up, away from the prepared elements.
TEST(SymbolOperations, DoUndoRedo)
{
    RunDoUndoRedo({
        {"tempo word bpm", [](Document& d) { return Find<CTempoSymbolChunk>(d, 0, 0, kTempoWord)->ChangeTempo(d.t.get(), 132); }},
        {"dynamic symbol velocity",
         [](Document& d) {
             Find<CDynaSymbolChunk>(d, 0, 0, kDyns)->ChangeVolume(d.t.get(), 101);
             return Find<CDynaSymbolChunk>(d, 0, 0, kDyns)->GetVelocity() == 101;
         }},
        {"delete a hidden dynamic symbol", [](Document& d) { return Find<CDynaSymbolChunk>(d, 0, 0, kDyns)->Delete(d.t.get()); }},
        {"delete a tempo word with its own text", [](Document& d) { return Find<CTempoSymbolChunk>(d, 0, 0, kTempoWord)->Delete(d.t.get()); }},
        {"delete a breath mark", [](Document& d) { return Find<CSimpleMeasureChunk>(d, 0, 0, kBreath)->Delete(d.t.get()); }},
        {"delete an expression", [](Document& d) { return Find<CSimpleMeasureChunk>(d, 0, 0, kExpression)->Delete(d.t.get()); }},
        {"delete a rehearsal mark", [](Document& d) { return Find<CSimpleMeasureChunk>(d, 0, 0, kRehearsal)->Delete(d.t.get()); }},
        {"delete a pedal mark", [](Document& d) { return Find<CSimpleMeasureChunk>(d, 0, 0, kPedal)->Delete(d.t.get()); }},
        {"insert an expression",
         [](Document& d) {
             // The counter is advanced before it is used: it stands at 9000, so the first element
             // made gets 9001.
             CExpressionChunk* made = InsertExpression(d.t.get(), d.Cell(2, 1), 0x3000);
             return made && made->GetId() == kCounterStart + 1 && made->GetKind() == 0;
         }},
        {"insert a rehearsal mark by tag",
         [](Document& d) { return d.Add(std::make_unique<COpSimpleMeasureChunkIns>(d.Cell(1, 2), TAG_FING, 6, 9100, 0x100)); }},
        {"change a chord",
         [](Document& d) {
             CGuitarChordChunk* chord = Find<CGuitarChordChunk>(d, 0, 0, kChord);
             // The chord is changed in place, so the pointer found before still serves afterwards.
             // The empty record must end up with the default diagram size, and the display mode
             // goes from 3 to 1.
             chord->ChangeChord(d.t.get(), CGuitarChunkData{}, 1);
             return chord->GetDisplayMode() == 1 && chord->GetChord().diagramSize == CGuitarChunkData::kDefaultSize;
         }},
        {"delete a chord", [](Document& d) { return Find<CGuitarChordChunk>(d, 0, 0, kChord)->Delete(d.t.get()); }},
        {"insert a chord", [](Document& d) { return d.Add(std::make_unique<COpGuitarChordChunkIns>(d.Cell(2, 2), 9101, 0x2000)); }},
        {"arpeggio range", [](Document& d) {
             ArpeggioOf(d, 0, 1)->ChangePitches(d.t.get(), 0x90000, 0x80000);
             return ArpeggioOf(d, 0, 1)->GetTopPosition() == 0x90000;
         }},
        {"arpeggio play length on the whole chain",
         [](Document& d) {
             // Set through the bottom piece and read from the top one, which shows that the change
             // runs up the whole chain.
             ArpeggioOf(d, 0, 2)->ChangePlayLength(d.t.get(), 12);
             return ArpeggioOf(d, 0, 0)->GetPlayLength() == 12;
         }},
        {"unlink the lower pieces",
         [](Document& d) {
             // Both ends of the link must be cleared. If one side kept its pointer, the two pieces
             // would disagree on whether they belong together.
             ArpeggioOf(d, 0, 1)->Disconnect(d.t.get(), ArpeggioOf(d, 0, 2));
             return !ArpeggioOf(d, 0, 1)->GetPieceBelow() && !ArpeggioOf(d, 0, 2)->GetPieceAbove();
         }},
        {"delete the lone arpeggio", [](Document& d) { return ArpeggioOf(d, 1, 0)->Delete(d.t.get()) && !ArpeggioOf(d, 1, 0); }},
        {"new arpeggio on an event",
         [](Document& d) {
             auto* event = dynamic_cast<CVerticalEventChunk*>(d.Cell(1, 1)->GetChunk(0));
             // The steps depend on their order: the first atom gives the event its arpeggio, and
             // the second, with another id, must then be refused because an event holds one
             // arpeggio at most.
             return d.Add(std::make_unique<COpArpeggioIns>(event, 9300, 2)) && event->GetArpeggio()->GetId() == 9300 &&
                    !d.Add(std::make_unique<COpArpeggioIns>(event, 9301, 2));
         }},
    });
}

// The edge cases of re-creation that the saved file shows only in part.
TEST(SymbolOperations, DeletedDynamicSymbolComesBackWithItsValuesAndTheDynamicsInForce)
{
    Document d;
    AddSymbols(d);
    // A precondition: bar 2 starts with the dynamics of bar 0. Without it, the null checks after
    // the deletion would pass without showing anything.
    ASSERT_EQ(d.Cell(2, 0)->GetStartDynamics(), Find<CDynaSymbolChunk>(d, 0, 0, kDyns));
    const DWORD placement = Find<CDynaSymbolChunk>(d, 0, 0, kDyns)->GetVerticalPlacement();
    d.Act([](Document& doc) { ASSERT_TRUE(Find<CDynaSymbolChunk>(doc, 0, 0, kDyns)->Delete(doc.t.get())); });
    EXPECT_EQ(Find<CDynaSymbolChunk>(d, 0, 0, kDyns), nullptr);
    // No other dynamic symbol stands on this staff, so with this one gone the later bars have no
    // dynamics at their start. A pointer left behind here would refer to a deleted symbol.
    EXPECT_EQ(d.Cell(1, 0)->GetStartDynamics(), nullptr);
    EXPECT_EQ(d.Cell(2, 0)->GetStartDynamics(), nullptr);

    ASSERT_TRUE(d.history.Undo());
    // Looked up by id again, since the symbol found before the deletion is gone. The checks that
    // follow compare what a plain insertion would not restore: velocity, placement and hidden
    // flag.
    CDynaSymbolChunk* back = Find<CDynaSymbolChunk>(d, 0, 0, kDyns);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetKind(), 7);
    EXPECT_EQ(back->GetPosition(), 0x1000);
    EXPECT_EQ(back->GetVelocity(), 77);
    EXPECT_EQ(back->GetVerticalPlacement(), placement);
    EXPECT_TRUE(back->IsHidden());
    // Compared as pointers: undo must also link the later bars to the symbol that is now in the
    // measure.
    EXPECT_EQ(d.Cell(1, 0)->GetStartDynamics(), back);
    EXPECT_EQ(d.Cell(2, 0)->GetStartDynamics(), back);
}

TEST(SymbolOperations, InsertionByTagTakesTheKindOnlyWhereTheSymbolHasOne)
{
    // kind is what the atom is given and kindAfter is what the new symbol must report. They differ
    // where the symbol has no kinds of its own.
    struct Case {
        DWORD tag;
        int kind;
        bool made;
        int kindAfter;
    };
    // A breath mark given kind 9 ends with 0, while a dynamic symbol keeps the 9. The chord tag is
    // refused because chords have an insertion atom of their own, and an unknown tag is refused as
    // well.
    const Case cases[] = {
        {MakeTag("brth"), 9, true, 0}, {MakeTag("expr"), 9, true, 0}, {MakeTag("dyns"), 9, true, 9},
        {MakeTag("fing"), 2, true, 2}, {MakeTag("pedl"), 1, true, 1}, {MakeTag("temp"), 5, true, 5},
        {MakeTag("guch"), 0, false, 0}, {MakeTag("zzzz"), 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Document d;
        const int count = d.Cell(1, 1)->GetChunkCount();
        const DWORD tag = c.tag;
        d.t->Begin(44164);
        EXPECT_EQ(d.Add(std::make_unique<COpSimpleMeasureChunkIns>(d.Cell(1, 1), tag, c.kind, 9200, 0x400)), c.made);
        d.t->End();
        auto* made = dynamic_cast<CSimpleMeasureChunk*>(d.Cell(1, 1)->FindChunkById(9200));
        EXPECT_EQ(made != nullptr, c.made);
        // A refused insertion must leave the number of chunks as it was, so nothing half made
        // stays in the measure under another id either.
        EXPECT_EQ(d.Cell(1, 1)->GetChunkCount(), count + (c.made ? 1 : 0));
        if (made) {
            EXPECT_EQ(made->GetTag(), tag);
            EXPECT_EQ(made->GetKind(), c.kindAfter);
            EXPECT_EQ(made->GetPosition(), 0x400);
        }
    }
}

TEST(SymbolOperations, DeletingTheMiddleArpeggioPieceDeletesTheChainAndUndoRestoresIt)
{
    Document d;
    AddSymbols(d);
    const auto before = SaveScore(d.score);
    // The deletion starts from the middle piece, so it has to follow the links both up and down to
    // reach the other two. The arpeggio in bar 1 has no link to them and must stay.
    d.Act([](Document& doc) { ASSERT_TRUE(ArpeggioOf(doc, 0, 1)->Delete(doc.t.get())); });
    for (int s = 0; s < 3; ++s) EXPECT_EQ(ArpeggioOf(d, 0, s), nullptr) << s;
    EXPECT_NE(ArpeggioOf(d, 1, 0), nullptr);
    const auto after = SaveScore(d.score);

    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(SaveScore(d.score), before);
    // Fetched anew after undo. The values are then checked piece by piece, because pieces given
    // back to the wrong staves would differ in id, style and range, and the links are checked in
    // both directions.
    CArpeggioChunk* pieces[3] = {ArpeggioOf(d, 0, 0), ArpeggioOf(d, 0, 1), ArpeggioOf(d, 0, 2)};
    for (int s = 0; s < 3; ++s) {
        ASSERT_NE(pieces[s], nullptr);
        EXPECT_EQ(pieces[s]->GetId(), kArpeggio[s]);
        EXPECT_EQ(pieces[s]->GetStyle(), s);
        EXPECT_EQ(pieces[s]->GetTopPosition(), 0x8c000 - s);
        EXPECT_EQ(pieces[s]->GetBottomPosition(), 0x86000 + s);
        EXPECT_EQ(pieces[s]->GetPlayLength(), 40);
    }
    EXPECT_EQ(pieces[0]->GetPieceBelow(), pieces[1]);
    EXPECT_EQ(pieces[1]->GetPieceBelow(), pieces[2]);
    EXPECT_EQ(pieces[2]->GetPieceAbove(), pieces[1]);
    EXPECT_EQ(pieces[0]->GetPieceAbove(), nullptr);

    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(SaveScore(d.score), after);
}

TEST(SymbolOperations, ConnectingArpeggioPiecesOfTwoBarsFails)
{
    Document d;
    AddSymbols(d);
    // Cuts the link between the middle and bottom pieces without recording it, so the saved file
    // already has the cut chain and the valid connection further down has a gap to close.
    ArpeggioOf(d, 0, 1)->SetNext(nullptr);
    const auto before = SaveScore(d.score);
    d.t->Begin(44164);
    // The two pieces lie in bar 0 and bar 1. Both orders are tried, so the refusal cannot depend
    // on which of them is to be the upper one.
    EXPECT_FALSE(d.Add(std::make_unique<COpArpeggioConnect>(ArpeggioOf(d, 0, 2), ArpeggioOf(d, 1, 0), true)));
    EXPECT_FALSE(d.Add(std::make_unique<COpArpeggioConnect>(ArpeggioOf(d, 1, 0), ArpeggioOf(d, 0, 2), true)));
    // Within one bar the link is made.
    EXPECT_TRUE(d.Add(std::make_unique<COpArpeggioConnect>(ArpeggioOf(d, 0, 1), ArpeggioOf(d, 0, 2), true)));
    d.t->End();
    // A refused connection must not leave one end set. Here the arpeggio of bar 1 still has
    // nothing above it after both attempts.
    EXPECT_EQ(ArpeggioOf(d, 1, 0)->GetPieceAbove(), nullptr);
    EXPECT_EQ(ArpeggioOf(d, 0, 2)->GetPieceAbove(), ArpeggioOf(d, 0, 1));
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(SaveScore(d.score), before);
    EXPECT_EQ(ArpeggioOf(d, 0, 1)->GetPieceBelow(), nullptr);
    // Undo removes the link that was made and no other: the top and middle pieces were joined from
    // the start and must remain so.
    EXPECT_EQ(ArpeggioOf(d, 0, 0)->GetPieceBelow(), ArpeggioOf(d, 0, 1));
}

TEST(SymbolOperations, DeletedChordComesBackWithItsWholeRecordAndDisplayMode)
{
    Document d;
    AddSymbols(d);
    // A record as a file may hold it: counts not normalised, bytes beyond the drawn strings set.
    CGuitarChunkData raw = SampleChord();
    // With a diagram size of 0 and data in entry 15, the record would not survive being tidied up
    // or cut to the drawn strings on its way through deletion and undo.
    raw.diagramSize = 0;
    raw.strings[15] = 0xBEEF;
    Find<CGuitarChordChunk>(d, 0, 0, kChord)->SetChordRecord(raw);
    d.Act([](Document& doc) { ASSERT_TRUE(Find<CGuitarChordChunk>(doc, 0, 0, kChord)->Delete(doc.t.get())); });
    EXPECT_EQ(Find<CGuitarChordChunk>(d, 0, 0, kChord), nullptr);
    ASSERT_TRUE(d.history.Undo());
    CGuitarChordChunk* back = Find<CGuitarChordChunk>(d, 0, 0, kChord);
    ASSERT_NE(back, nullptr);
    // Comparing the raw bytes covers the entries beyond the drawn strings too, so a restored
    // record with normalised counts would be caught.
    EXPECT_EQ(std::memcmp(&back->GetChord(), &raw, sizeof raw), 0);
    EXPECT_EQ(back->GetDisplayMode(), 3);
    EXPECT_EQ(back->GetVerticalPlacement(), 0x8800b00u);
    EXPECT_EQ(back->GetPosition(), 0x3000);
}

TEST(SymbolOperations, RecordedPasteOfSymbolsChordsAndArpeggiosUndoesWhole)
{
    Document d;
    AddSymbols(d);
    const auto before = SaveScore(d.score);
    d.t->Begin(44093);
    // One map serves the three pastes, and one action holds them all. The arpeggio runs across the
    // staves, so its pieces arrive in separate calls and must still end up linked to each other.
    CPasteAssociationsMap associations;
    for (int s = 0; s < 3; ++s) d.Cell(0, s)->PasteInto(d.Cell(2, s), d.t.get(), &associations, nullptr, 0);
    d.t->End();
    const auto after = SaveScore(d.score);
    EXPECT_NE(after, before);
    // The copies are looked for by tag, not by the ids of their sources. Bar 2 held no symbols
    // before, so the first match is the pasted one.
    auto* dyns = dynamic_cast<CDynaSymbolChunk*>(d.Cell(2, 0)->FindFirstChunk(TAG_DYNS));
    ASSERT_NE(dyns, nullptr);
    EXPECT_EQ(dyns->GetVelocity(), 77);
    EXPECT_TRUE(dyns->IsHidden());
    auto* chord = dynamic_cast<CGuitarChordChunk*>(d.Cell(2, 0)->FindFirstChunk(TAG_GUCH));
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetChord(), SampleChord());
    CArpeggioChunk* top = ArpeggioOf(d, 2, 0);
    ASSERT_NE(top, nullptr);
    // All three pasted pieces must form one chain with the play length of the source, not three
    // single arpeggios.
    EXPECT_EQ(top->GetChain().size(), 3u);
    EXPECT_EQ(top->GetPlayLength(), 40);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(SaveScore(d.score), before);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(SaveScore(d.score), after);
}

TEST(SymbolOperations, DeletionsAndInsertionsAreLabelledAsTheirSteps)
{
    struct Case {
        const char* name;
        std::function<bool(Document&)> edit;
        UINT label;
    };
    // The test begins no action itself, so the label comes from the action the called method
    // opens. The breath mark and the dynamic symbol share one label, while chord and arpeggio
    // deletions each have their own.
    const Case cases[] = {
        {"breath mark", [](Document& d) { return Find<CSimpleMeasureChunk>(d, 0, 0, kBreath)->Delete(d.t.get()); }, 44040},
        {"dynamic symbol", [](Document& d) { return Find<CSimpleMeasureChunk>(d, 0, 0, kDyns)->Delete(d.t.get()); }, 44040},
        {"chord", [](Document& d) { return Find<CGuitarChordChunk>(d, 0, 0, kChord)->Delete(d.t.get()); }, 44067},
        {"arpeggio", [](Document& d) { return ArpeggioOf(d, 0, 0)->Delete(d.t.get()); }, 44119},
        {"expression inserted", [](Document& d) { return InsertExpression(d.t.get(), d.Cell(1, 0), 0x100) != nullptr; }, 44189},
        {"tempo word bpm", [](Document& d) { return Find<CTempoSymbolChunk>(d, 0, 0, kTempoWord)->ChangeTempo(d.t.get(), 60); }, 44111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        AddSymbols(d);
        ASSERT_TRUE(c.edit(d));
        EXPECT_EQ(d.history.GetUndoLabelId(), c.label);
    }
}

}  // namespace symbol_operations_test

// The recorded edits of barlines, jump symbols, measure elements, tempo marks, texts and vertical
// events on a small loaded score: each edit done, undone and redone, with the saved file after the
// undo byte-identical to the file before the edit and after the redo to the file after it.
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/MeasureSimplePosChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/BarlineOperations.h"
#include "undo/ops/ElementValueOperations.h"
#include "undo/ops/ArpeggioOperations.h"
#include "undo/ops/MeasureChunkOperations.h"
#include "undo/ops/SymbolOperations.h"

#include "score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace element_operations_test {

namespace {

using namespace part_records;

// The written part id has to stay 1, because ScoreHead accepts a part record only when the bytes
// after its tag read 1.
constexpr DWORD kPart = 1;
constexpr DWORD kStaff = 10;
constexpr DWORD kFirstMeasure = 1000;
constexpr DWORD kSecondMeasure = 1001;
// GridFile and SourceFile write or build the elements under these ids, but the tests do not look
// them up by them, since a load renumbers. Ids a test hands to an insert itself, such as 9600, do
// stay usable.
constexpr DWORD kJump = 300;
constexpr DWORD kEvent = 5000;
constexpr DWORD kText = 5010;
constexpr DWORD kHiddenText = 5011;
constexpr DWORD kTempoMark = 5020;
// The load numbers objects afresh: the elements are found by their positions.
constexpr int kEventAt = 0x1000;   // a stem with a note in voice 0 and a rest in voice 1
// SourceFile sets the same positions as plain literals, so a change here needs the same change
// there. At compares for equality and returns null for a position that is slightly off.
constexpr int kTextAt = 0x3000;
constexpr int kHiddenTextAt = 0x3800;
constexpr int kTempoMarkAt = 0x5000;
constexpr DWORD kCounterStart = 9000;   // ids handed out by the transaction start above this

// The bytes of a score file up to its part record, from a score of one part (id 1).
std::vector<BYTE> ScoreHead()
{
    // A throwaway score is built and saved just for the bytes that come before its part record.
    // GridFile then appends records of its own to them.
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    // Failure gives an empty head, so the file made from it holds bare records. The outcome of
    // loading that shows up in Document::loaded.
    if (!original.InsertPartAt(0, kPart, kStaff, 100, kFirstMeasure, 200, 201)) return {};
    std::vector<BYTE> head = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(head.begin(), head.end(), std::begin(partHead), std::end(partHead));
    // The four letters could also turn up inside other data, so a hit counts only when bytes 6 to
    // 9 are 0, 0, 0, 1, which is kPart with the high byte first. Any other hit moves the search on
    // by one byte.
    while (at != head.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, head.end(), std::begin(partHead), std::end(partHead));
    if (at == head.end()) return {};
    // Everything from the part record on goes, so the next byte appended starts a new part record.
    head.erase(at, head.end());
    return head;
}

// Two bars (100, 101) of one staff, barlines 200..202; a hidden Segno, moved left, on the middle
// barline.
std::vector<BYTE> GridFile()
{
    // The records refer to each other by id, so each id has to match on both sides: the part lists
    // the staff and the bars, the staff lists its measures, and each measure names its bar and
    // staff.
    CQsnWriteStream w;
    WritePartRecord(w, kPart, "P", {kStaff}, {100, 101});
    WriteStaffRecord(w, kPart, {kStaff, 0, {kFirstMeasure, kSecondMeasure}});
    // A barline names the bar on its left and the one on its right, with 0 where there is none,
    // while a bar names its start and end barline. The chain reads 200, bar 100, 201, bar 101,
    // 202.
    WriteBarlineRecord(w, kPart, {200, 0, 100});
    WriteBarRecord(w, kPart, {100, 200, 201, 0, 0, {kFirstMeasure}});
    WriteMeasureRecord(w, {kFirstMeasure, 100, kStaff});
    // The jump is listed by its barline and names that barline in turn, so kJump and 201 must
    // agree in both records.
    WriteBarlineRecord(w, kPart, {201, 100, 101, 1, {kJump}});
    WriteJumpRecord(w, kJump, JUMP_SEGNO, 201);
    WriteBarRecord(w, kPart, {101, 201, 202, 0, 0, {kSecondMeasure}});
    WriteMeasureRecord(w, {kSecondMeasure, 101, kStaff});
    WriteBarlineRecord(w, kPart, {202, 101, 0});
    std::vector<BYTE> bytes = ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The score every test starts from: the grid with elements added through the model, saved.
const std::vector<BYTE>& SourceFile()
{
    // Built once, on the first call, and then shared. Each Document loads the same bytes, so no
    // test can pass a changed score on to the next.
    static const std::vector<BYTE> file = [] {
        RegisterGridCreators();
        CScoreModelDocumentData doc;
        CScore score;
        // A failed load yields an empty file, which Document then tries to load. The tests assert
        // its loaded flag before they touch the score.
        if (!LoadScore(score, doc, GridFile())) return std::vector<BYTE>{};
        CMeasure* measure = score.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
        measure_builder::CMeasureFiller fill(*measure, kEvent);
        CVerticalEventChunk* event = fill.Event(0x1000);
        fill.Stem(event, 0, 4);
        fill.Rest(event, 1, 4);
        // One verse, at index 0, is what the lyric rows start from: one writes past it at verse 2,
        // the other clears it and expects no verse to be left.
        event->SetLyric(tagVeLyric(CString("la"), '-', 0), 0);

        auto text = std::make_unique<CTextChunk>(kText);
        text->SetPosition(0x3000);
        text->SetTextBlock(tagTextLines{{CString("Allegro"), CString("ma non troppo")}, 0});
        measure->AddChunk(std::move(text));
        // The hidden flag is state that a re-created text has to get back: the row that deletes
        // this text compares the file after undo with the one before.
        auto hidden = std::make_unique<CTextChunk>(kHiddenText);
        hidden->SetPosition(0x3800);
        hidden->SetHidden(true);
        measure->AddChunk(std::move(hidden));
        auto mark = std::make_unique<CTempoMarkChunk>(kTempoMark);
        mark->SetPosition(0x5000);
        // The third value is the bpm. The last one is false here so that a later row can switch it
        // to true along with a new bpm.
        mark->SetTempoMark(8, 1, 90, false);
        mark->SetVerticalPlacement(0x8800a00);
        measure->AddChunk(std::move(mark));
        // The elements were put straight into the model, without a recorded edit, so the times are
        // worked out here before the score is saved.
        measure->RecalcTimes();
        return SaveScore(score);
    }();
    return file;
}

// A loaded score with a history, as the document holds it.
struct Document {
    // Loads the shared file, then links score, document and history. The load result is stored
    // instead of asserted, because the ASSERT macros cannot be used in a constructor. The id
    // counter is set last, so whatever the load did to it does not shift the ids the tests expect.
    Document()
    {
        RegisterGridCreators();
        loaded = LoadScore(score, doc, SourceFile());
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        *doc.GetIdCounter() = kCounterStart;
    }

    // These accessors follow the pointers without a null check, so assert loaded before using
    // them.
    CPart* Part() const { return score.GetPart(0); }
    // The bar is an index into the systems of the grid. Measure 0 of a system is its only one
    // here, as the part has a single staff.
    CMeasure* Measure(int bar) const { return Part()->GetGrid()->GetSystem(bar)->GetMeasure(0); }
    template <class T>
    T* Element(DWORD id, int bar = 0) const
    {
        // Gives null both when the measure has no such id and when the element is of another
        // class.
        return dynamic_cast<T*>(Measure(bar)->FindChunkById(id));
    }
    // The element of the class at the position.
    template <class T>
    T* At(int position, int bar = 0) const
    {
        // Returns the first element of the class at exactly that position, or null. Once an edit
        // has moved an element, its old constant no longer finds it, and a moved element has to be
        // looked up with its new position or bar.
        const CMeasure* m = Measure(bar);
        for (int i = 0; i < m->GetChunkCount(); ++i)
            if (auto* e = dynamic_cast<T*>(m->GetChunk(i)); e && e->GetPosition() == position) return e;
        return nullptr;
    }
    CBarlineChunk* FirstBarline() const { return Part()->GetGrid()->GetSystem(0)->GetStartBarline(); }
    // This barline is the end of the first bar and also the start of the second, and it carries
    // the hidden Segno of the file.
    CBarlineChunk* MiddleBarline() const { return Part()->GetGrid()->GetSystem(0)->GetEndBarline(); }
    // Looks the jump up on each call, so it follows a jump that undo has re-created. Use it only
    // while the middle barline still has one.
    CJumpChunk* Jump() const { return MiddleBarline()->GetJump(0); }
    std::vector<BYTE> Save() { return SaveScore(score); }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    // Must stay declared after doc: members are built in declaration order, and this initialiser
    // calls a method of doc. Destruction runs the other way, so the transaction goes before the
    // document and history it points to.
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool loaded = false;
};

// One line of a test table. The edit does its own checks on the live model, and the runner adds
// the comparison of the saved files.
struct EditRow {
    const char* name;
    // Runs the edit inside an open action; false when the edit reports failure.
    std::function<bool(Document&)> edit;
};

// Runs each row on a fresh score: edit, undo, redo, with the saved files compared.
void RunDoUndoRedo(const std::vector<EditRow>& rows)
{
    // An ASSERT that fails in this loop returns from the helper, so the rows after it are not run.
    // The EXPECT comparisons report and carry on.
    for (const EditRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new document for each row, so a row can count on the state of SourceFile and on an
        // unused id counter.
        Document d;
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> before = d.Save();
        d.t.Begin(44164);
        ASSERT_TRUE(row.edit(d));
        d.t.End();
        const std::vector<BYTE> after = d.Save();
        // Without this check an edit that did nothing would pass, since all the later comparisons
        // would be between equal files.
        EXPECT_NE(after, before);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), after);
        // and once more, resolving every path afresh after the re-creations
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), after);
    }
}

} // namespace

TEST(BarlineOperations, DoUndoRedo)
{
    // The rows work mostly on the middle barline, which starts as a single one with a hidden jump.
    // Those that check more than the return value test the model directly, to show that the edit
    // took effect in the intended way and not just somehow in the file.
    RunDoUndoRedo({
        {"repeat count", [](Document& d) { return d.MiddleBarline()->ChangeParam(&d.t, CBarlineChunk::PARAM_REPEAT_COUNT, 5); }},
        {"hidden", [](Document& d) { return d.MiddleBarline()->ChangeParam(&d.t, CBarlineChunk::PARAM_HIDDEN, 1); }},
        {"ending mask with the kind it derives",
         [](Document& d) {
             // The mask alone must not turn the barline into another kind, while the ending end in
             // the next row does.
             d.MiddleBarline()->ChangeEndingMask(&d.t, 3);
             return d.MiddleBarline()->GetKind() == BARLINE_SINGLE && d.MiddleBarline()->GetEndingMask() == 3;
         }},
        {"ending end on a plain barline makes an ending barline",
         [](Document& d) {
             d.MiddleBarline()->ChangeEndingEnd(&d.t, true);
             return d.MiddleBarline()->GetKind() == BARLINE_ENDING;
         }},
        {"show a hidden jump", [](Document& d) {
             d.Jump()->ChangeHidden(&d.t, false);
             return !d.Jump()->IsHidden();
         }},
        {"move a jump",
         [](Document& d) {
             d.Jump()->ChangePlacement(&d.t, 0x8800f00, 40);
             return d.Jump()->GetPlacement() == 0x8800f00 && d.Jump()->GetXOffset() == 40;
         }},
        {"delete a hidden, moved jump", [](Document& d) { return d.Jump()->Delete(&d.t) && d.MiddleBarline()->GetJumpCount() == 0; }},
        {"copy a jump to another barline",
         [](Document& d) {
             // The copy goes to a different barline and gets an id of its own. It is the first id
             // drawn in a fresh document, so it is one above kCounterStart, 9001.
             CJumpChunk* copy = d.Jump()->CopyToBarline(d.FirstBarline(), &d.t);
             return copy && copy->GetKind() == JUMP_SEGNO && copy->GetId() == kCounterStart + 1;
         }},
    });
}

TEST(MeasureChunkOperations, DoUndoRedo)
{
    RunDoUndoRedo({
        {"hide a text",
         [](Document& d) {
             d.At<CTextChunk>(kTextAt)->ChangeHidden(&d.t, true);
             return d.At<CTextChunk>(kTextAt)->IsHidden();
         }},
        {"move a text before the vertical event",
         [](Document& d) {
             // 0x0800 lies before the event at 0x1000, so the text has to become the first element
             // of the list. A position changed without re-sorting would leave the event there.
             d.At<CTextChunk>(kTextAt)->ChangePosition(&d.t, 0x0800);
             return d.Measure(0)->GetChunk(0)->GetPosition() == 0x0800;
         }},
        {"move a text to the next measure",
         [](Document& d) {
             // The move keeps the position, so the same constant finds the text in the second bar
             // and must no longer find it in the first.
             d.At<CTextChunk>(kTextAt)->ChangeMeasure(&d.t, d.Measure(1));
             return d.At<CTextChunk>(kTextAt, 1) && !d.At<CTextChunk>(kTextAt);
         }},
        {"text placement",
         [](Document& d) {
             d.At<CTextChunk>(kTextAt)->ChangeVerticalPlacement(&d.t, 0x8800800);
             return d.At<CTextChunk>(kTextAt)->GetVerticalPlacement() == 0x8800800;
         }},
        {"delete a hidden text", [](Document& d) { return d.At<CTextChunk>(kHiddenTextAt)->Delete(&d.t) && !d.At<CTextChunk>(kHiddenTextAt); }},
        {"delete a shown text", [](Document& d) { return d.At<CTextChunk>(kTextAt)->Delete(&d.t); }},
        {"delete a tempo mark", [](Document& d) { return d.At<CTempoMarkChunk>(kTempoMarkAt)->Delete(&d.t); }},
        {"insert a vertical event",
         [](Document& d) {
             // InsertVerticalEvent draws the id itself, and the first one drawn is 9001.
             // InsertTempoMark in the next row is handed an id by its caller.
             CVerticalEventChunk* event = d.Measure(1)->InsertVerticalEvent(&d.t, 0x4000);
             return event && event->GetId() == kCounterStart + 1;
         }},
        {"insert a tempo mark",
         [](Document& d) {
             CTempoMarkChunk* mark = InsertTempoMark(&d.t, d.Measure(1), 0x2000, d.t.NewObjectId());
             return mark && mark->GetMeasure() == d.Measure(1);
         }},
    });
}

TEST(ElementValueOperations, DoUndoRedo)
{
    RunDoUndoRedo({
        {"tempo mark values",
         [](Document& d) {
             d.At<CTempoMarkChunk>(kTempoMarkAt)->ChangeTempoMark(&d.t, 4, 0, 132);
             return d.At<CTempoMarkChunk>(kTempoMarkAt)->GetBpm() == 132;
         }},
        {"tempo mark shown with a new bpm",
         [](Document& d) { return d.t.Add(std::make_unique<COpTempoMarkData>(d.At<CTempoMarkChunk>(kTempoMarkAt), 8, 1, 100, true)); }},
        {"text block and style",
         [](Document& d) {
             // Lines and style change in one edit, from two lines in style 0 to one line in style
             // 2, and one undo has to bring both back.
             d.At<CTextChunk>(kTextAt)->ChangeText(&d.t, tagTextLines{{CString("Presto")}, 2});
             return d.At<CTextChunk>(kTextAt)->GetStyle() == 2;
         }},
        {"grace",
         [](Document& d) {
             d.At<CVerticalEventChunk>(kEventAt)->ChangeGrace(&d.t, true);
             return d.At<CVerticalEventChunk>(kEventAt)->IsGrace();
         }},
        {"lyric past the last verse",
         [](Document& d) {
             // Verse 2 is written while only verse 0 exists, so the list must grow to three
             // entries, with the gap at verse 1 filled.
             d.At<CVerticalEventChunk>(kEventAt)->ChangeLyric(&d.t, 2, tagVeLyric(CString("lo"), ' ', 2));
             return d.At<CVerticalEventChunk>(kEventAt)->GetLyricCount() == 3;
         }},
        {"lyric cleared",
         [](Document& d) {
             // An empty lyric in the last remaining verse must shrink the list to nothing, not
             // leave a blank verse behind.
             d.At<CVerticalEventChunk>(kEventAt)->ChangeLyric(&d.t, 0, tagVeLyric());
             return d.At<CVerticalEventChunk>(kEventAt)->GetLyricCount() == 0;
         }},
        {"voices rotated",
         [](Document& d) {
             // Each entry of the order names the old voice that moves into that slot. With 1, 2,
             // 3, 0 the rest of voice 1 goes to slot 0, and the stem of voice 0 ends in slot 3.
             CVerticalEventChunk* event = d.At<CVerticalEventChunk>(kEventAt);
             return d.t.Add(std::make_unique<COpVeReorderVoices>(event, COpVeReorderVoices::Order{1, 2, 3, 0})) &&
                    dynamic_cast<CStemChunk*>(event->GetVoiceEntry(3)) != nullptr;
         }},
    });
}

// Repeated edits of the same kind on the same target within an open action have to fold into one
// atom that keeps the first old value and the last new one. That keeps a long drag to a single
// small step in the history.
TEST(ElementOperations, DragsInOneActionLeaveOneAtom)
{
    Document d;
    ASSERT_TRUE(d.loaded);
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(44164);
    CTextChunk* text = d.At<CTextChunk>(kTextAt);
    // The last step is 20 times 0x100 above 0x3000, which gives 0x4400. On the way the text passes
    // the hidden one at 0x3800, so merging has to work across a re-sort too.
    for (int step = 1; step <= 20; ++step) text->ChangePosition(&d.t, 0x3000 + step * 0x100);
    for (int step = 1; step <= 5; ++step) text->ChangeVerticalPlacement(&d.t, 0x8800c00 + static_cast<DWORD>(step));
    for (int step = 1; step <= 5; ++step) d.Jump()->ChangePlacement(&d.t, 0x8800e00 + static_cast<DWORD>(step), step);
    // Thirty calls leave three atoms: one for the position of the text, one for its vertical
    // placement and one for the placement of the jump.
    EXPECT_EQ(d.t.GetOpenAction()->GetCount(), 3u);
    d.t.End();
    EXPECT_EQ(text->GetPosition(), 0x4400);
    // The order is now the event at 0x1000, the hidden text at 0x3800, this text at 0x4400 and the
    // tempo mark at 0x5000. It is still the same object, since a move does not re-create it.
    EXPECT_EQ(d.Measure(0)->GetChunk(2), text);   // after the hidden text at 0x3800
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
}

TEST(ElementOperations, AMoveAcrossAnotherElementReSortsTheMeasure)
{
    Document d;
    ASSERT_TRUE(d.loaded);
    d.t.Begin(44164);
    // 0x6000 lies past the tempo mark at 0x5000, which was the last element until now.
    d.At<CTextChunk>(kTextAt)->ChangePosition(&d.t, 0x6000);
    d.t.End();
    const CMeasure* m = d.Measure(0);
    EXPECT_EQ(m->GetChunk(m->GetChunkCount() - 1)->GetPosition(), 0x6000);
}

TEST(ElementOperations, VoiceOrderInverses)
{
    Document d;
    ASSERT_TRUE(d.loaded);
    CVerticalEventChunk* event = d.At<CVerticalEventChunk>(kEventAt);
    // In an inverse, the entry at index order[i] is i. For 2, 3, 1, 0 that puts 0 at index 2, 1 at
    // index 3, 2 at index 1 and 3 at index 0, giving 3, 2, 0, 1. Swapping two voices is its own
    // inverse.
    const struct {
        COpVeReorderVoices::Order order, inverse;
    } cases[] = {
        {{1, 2, 3, 0}, {3, 0, 1, 2}},
        {{1, 0, 2, 3}, {1, 0, 2, 3}},
        {{2, 3, 1, 0}, {3, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        // The operation is not carried out here. Its inverse follows from the order alone, so the
        // event stays as it was for the refusal below.
        COpVeReorderVoices op(event, c.order);
        auto inverse = op.CreateInverse();
        ASSERT_NE(dynamic_cast<COpVeReorderVoices*>(inverse.get()), nullptr);
        EXPECT_EQ(static_cast<COpVeReorderVoices&>(*inverse).GetOrder(), c.inverse);
    }
    // Not a permutation: refused, nothing moved.
    d.t.Begin(44164);
    // Voice 0 is named twice and voice 3 not at all, so carrying this out would lose one voice and
    // double another.
    EXPECT_FALSE(d.t.Add(std::make_unique<COpVeReorderVoices>(event, COpVeReorderVoices::Order{0, 0, 1, 2})));
    d.t.End();
    EXPECT_NE(dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0)), nullptr);
    // An action in which each atom was refused must not become an undo step.
    EXPECT_FALSE(d.history.CanUndo());
}

// Refused atoms must leave the saved file as it was. The second half runs single operations by
// hand, one whose target has gone and one whose target is still there.
TEST(ElementOperations, MissingTargetsChangeNothing)
{
    Document d;
    ASSERT_TRUE(d.loaded);
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(44164);
    // A tag that is not made by tag, and an id that the measure already holds.
    EXPECT_FALSE(d.t.Add(std::make_unique<COpMeasureChunkIns>(d.Measure(0), MakeTag("clef"), 0x100, 9500, 0)));
    // Ids are how operations find their targets again, so a second element under an id already in
    // use must be refused.
    EXPECT_FALSE(d.t.Add(std::make_unique<COpMeasureChunkIns>(d.Measure(0), TAG_TEXT, 0x100, d.At<CTextChunk>(kTextAt)->GetId(), 0)));
    // A MIDI element tag before the MIDI model registers its maker.
    EXPECT_FALSE(d.t.Add(std::make_unique<COpMeasureChunkIns>(d.Measure(0), MakeTag("meta"), 0x100, 9501, 3)));
    // A value atom on an element of another class than its own.
    EXPECT_FALSE(d.t.Add(std::make_unique<COpMidiChunkChg>(d.At<CTextChunk>(kTextAt), tagMidiChunkValues{})));
    d.t.End();
    EXPECT_EQ(d.Save(), before);

    // A jump move recorded before the jump's barline lost it does nothing when redone.
    COpJumpSymbolPos move(d.Jump(), 0x8800f00, 5);
    // The transaction is bypassed here, so the operation has to be given its document by hand
    // before Do.
    move.SetContext(&d.doc);
    // The jump leaves the score but stays alive in this pointer until the test ends. A failing Do
    // therefore shows that the jump was not found in the score, and not that its memory was gone.
    std::unique_ptr<CJumpChunk> gone = d.MiddleBarline()->RemoveJump(d.Jump());
    // Drops the target found so far, so that Do has to look for the jump in the score again.
    move.ResetResolved();
    EXPECT_FALSE(move.Do());
    // The counterpart: this target is still in the score, so the same fresh lookup has to succeed
    // and the edit has to take effect.
    COpBarlineParam param(d.MiddleBarline(), CBarlineChunk::PARAM_KIND, BARLINE_DOUBLE);
    param.SetContext(&d.doc);
    ASSERT_TRUE(d.Part()->GetGrid() != nullptr);
    param.ResetResolved();
    EXPECT_TRUE(param.Do());
    EXPECT_EQ(d.MiddleBarline()->GetKind(), BARLINE_DOUBLE);
}

TEST(ElementOperations, EarlierActionsFindReCreatedElements)
{
    Document d;
    ASSERT_TRUE(d.loaded);
    // files[0] is the untouched score and files[i] the score after action i. Undoing action i must
    // therefore give files[i - 1], and redoing it files[i].
    std::vector<std::vector<BYTE>> files{d.Save()};
    auto action = [&](const std::function<void()>& edit) {
        d.t.Begin(44164);
        edit();
        d.t.End();
        files.push_back(d.Save());
    };
    // The order matters: the text is edited, moved, hidden and then deleted, so undo first
    // re-creates it and then has to apply the older edits to the new object. The tempo mark goes
    // through the same with two actions.
    action([&] { d.At<CTextChunk>(kTextAt)->ChangeText(&d.t, tagTextLines{{CString("Largo")}, 1}); });
    action([&] { d.At<CTextChunk>(kTextAt)->ChangeMeasure(&d.t, d.Measure(1)); });
    action([&] { d.At<CTextChunk>(kTextAt, 1)->ChangeHidden(&d.t, true); });
    action([&] { d.At<CTextChunk>(kTextAt, 1)->Delete(&d.t); });
    action([&] { d.At<CTempoMarkChunk>(kTempoMarkAt)->ChangeTempoMark(&d.t, 2, 0, 40); });
    action([&] { d.At<CTempoMarkChunk>(kTempoMarkAt)->Delete(&d.t); });
    // In the second round the elements have already been re-created once, so recorded operations
    // that held on to an object from the first round would show up here.
    for (int round = 0; round < 2; ++round) {
        // Counts from the last action down to 1 and stops before 0, as files[0] has no action that
        // leads to it.
        for (size_t i = files.size() - 1; i > 0; --i) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(d.Save(), files[i - 1]) << "undo to " << i - 1;
        }
        for (size_t i = 1; i < files.size(); ++i) {
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(d.Save(), files[i]) << "redo to " << i;
        }
    }
}

namespace {

// A MIDI element as the MIDI model will make one: its value record and its kind value.
class CFakeMidiChunk : public CMeasureChunk, public IMidiChunkValues {
public:
    // The kind is fixed on construction and has no setter, so after undo it can be right only if
    // the deletion recorded it and passed it back to the maker.
    CFakeMidiChunk(DWORD id, int kind) : CMeasureChunk(MakeTag("meta"), id), m_kind(kind) {}
    tagMidiChunkValues GetValues() const override { return m_values; }
    void SetValues(const tagMidiChunkValues& values) override { m_values = values; }
    int GetKindValue() const override { return m_kind; }
    UINT GetToolId() const override { return 0; }

private:
    tagMidiChunkValues m_values;
    int m_kind;
};

} // namespace

TEST(ElementOperations, MidiElementsThroughTheMaker)
{
    // The maker stands outside any Document, so it has to be set before the insert and cleared at
    // the end. It returns null for a tag it does not know, and passes the extra value of the
    // insert on as the kind.
    SetMidiMeasureChunkMaker([](DWORD tag, DWORD id, int extra) -> std::unique_ptr<CMeasureChunk> {
        if (tag != MakeTag("meta")) return nullptr;
        return std::make_unique<CFakeMidiChunk>(id, extra);
    });
    Document d;
    ASSERT_TRUE(d.loaded);
    d.t.Begin(44164);
    ASSERT_TRUE(d.t.Add(std::make_unique<COpMeasureChunkIns>(d.Measure(0), MakeTag("meta"), 0x200, 9600, 3)));
    d.t.End();
    // Looking up by id works here because 9600 was given after the load and so was not renumbered.
    auto* meta = d.Element<CFakeMidiChunk>(9600);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetKindValue(), 3);

    tagMidiChunkValues values;
    values.tag = MakeTag("meta");
    values.value = 77;
    values.data = {1, 2, 3};
    // Insert, change and deletion are three separate actions, so each can be undone alone further
    // down.
    d.t.Begin(44164);
    ASSERT_TRUE(d.t.Add(std::make_unique<COpMidiChunkChg>(meta, values)));
    d.t.End();
    EXPECT_EQ(meta->GetValues(), values);
    d.t.Begin(44164);
    ASSERT_TRUE(meta->Delete(&d.t));
    d.t.End();
    EXPECT_EQ(d.Element<CFakeMidiChunk>(9600), nullptr);

    // Undoing the deletion re-creates the element with its kind value; undoing the change gives it
    // its old record.
    ASSERT_TRUE(d.history.Undo());
    // The deletion ended the life of the old object, so the pointer must be fetched again before
    // use. The undo and redo that follow only change values, and this new pointer stays good for
    // them.
    meta = d.Element<CFakeMidiChunk>(9600);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetKindValue(), 3);
    ASSERT_TRUE(d.history.Undo());
    // The change was recorded against the first object, yet it has to reach the re-created one
    // with the same id.
    EXPECT_EQ(meta->GetValues(), tagMidiChunkValues{});
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(meta->GetValues(), values);
    // Clears the maker again, because MissingTargetsChangeNothing expects an insert with this tag
    // to be refused, whichever test runs first.
    SetMidiMeasureChunkMaker(nullptr);
}

namespace {

// Deterministic choices for the randomised edits.
class CChooser {
public:
    // The same seed gives the same row of numbers from the engine. Each draw moves it on, so
    // adding or removing a draw anywhere changes all the choices after it.
    explicit CChooser(unsigned seed) : m_engine(seed) {}
    // Gives 0 to n - 1. For n of 0 or less it gives 0 without drawing a number.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(m_engine() % static_cast<unsigned>(n)); }
    template <class T>
    T* Pick(const std::vector<T*>& items)
    {
        // Null for an empty list, so the callers have to check before they use the result.
        return items.empty() ? nullptr : items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
    }

private:
    std::mt19937 m_engine;
};

// Gathers the elements the random edits may act on, from the first two bars only. Bars inserted
// later come after these and are not searched.
std::vector<CMeasureSimplePosChunk*> Symbols(const Document& d)
{
    std::vector<CMeasureSimplePosChunk*> symbols;
    for (int bar = 0; bar < 2; ++bar)
        for (int i = 0; i < d.Measure(bar)->GetChunkCount(); ++i)
            if (auto* s = dynamic_cast<CMeasureSimplePosChunk*>(d.Measure(bar)->GetChunk(i))) symbols.push_back(s);
    return symbols;
}

// The end barline of one bar is the start barline of the next, so a plain walk would meet its
// jumps twice. The find keeps each jump single, which also matters for the limit on copies that
// uses the size of this list.
std::vector<CJumpChunk*> Jumps(const Document& d)
{
    std::vector<CJumpChunk*> jumps;
    const CSystemManager* grid = d.Part()->GetGrid();
    for (int bar = 0; bar < grid->GetSystemCount(); ++bar) {
        CBarlineChunk* barlines[] = {grid->GetSystem(bar)->GetStartBarline(), grid->GetSystem(bar)->GetEndBarline()};
        for (CBarlineChunk* b : barlines)
            for (int i = 0; b && i < b->GetJumpCount(); ++i)
                if (std::find(jumps.begin(), jumps.end(), b->GetJump(i)) == jumps.end()) jumps.push_back(b->GetJump(i));
    }
    return jumps;
}

// Two of the four draws, the end of the first bar and the start of the second, lead to the same
// middle barline, so it comes up about half the time.
CBarlineChunk* AnyBarline(const Document& d, CChooser& c)
{
    CSystem* bar = d.Part()->GetGrid()->GetSystem(c.Below(2));
    return c.Below(2) ? bar->GetStartBarline() : bar->GetEndBarline();
}

// A position no element of either measure stands at, so that a re-created element takes its old
// place in the list.
int FreePosition(const Document& d, CChooser& c)
{
    for (;;) {
        // Positions run from 0x100 to 0x7EFF. Both bars are checked since an element can be moved
        // to the other bar and keeps its position there. The loop ends only on a free position,
        // which is quickly found with few elements among 32256 values.
        const int position = 0x100 + c.Below(0x7E00);
        bool taken = false;
        for (int bar = 0; bar < 2; ++bar)
            for (int i = 0; i < d.Measure(bar)->GetChunkCount(); ++i) taken = taken || d.Measure(bar)->GetChunk(i)->GetPosition() == position;
        if (!taken) return position;
    }
}

// One random edit in its own action; false when the chosen edit had nothing to act on.
bool RandomEdit(Document& d, CChooser& c)
{
    // Symbol and jump are drawn on each call, even when the chosen edit uses neither. They are
    // null when there are none, so the cases below test them first.
    CMeasureSimplePosChunk* symbol = c.Pick(Symbols(d));
    CJumpChunk* jump = c.Pick(Jumps(d));
    CVerticalEventChunk* event = d.At<CVerticalEventChunk>(kEventAt);
    // If nothing stands at the usual position, the first vertical event of the first bar is used,
    // which may be one that a note insert made. It can still be null.
    if (!event) event = dynamic_cast<CVerticalEventChunk*>(d.Measure(0)->FindFirstChunk(TAG_VERT));
    CSystemManager* grid = d.Part()->GetGrid();
    // The draw gives 0 to 36. 17 has no case of its own and goes to the default, so a new case
    // must either take that number or raise the limit.
    const int choice = c.Below(37);
    // A voice deletion may have taken the event away.
    if (!event && choice >= 5 && choice <= 7) return false;
    switch (choice) {
    case 0:
        if (!symbol) return false;
        symbol->ChangePosition(&d.t, FreePosition(d, c));
        return true;
    case 1:
        if (!symbol) return false;
        symbol->ChangeMeasure(&d.t, symbol->GetMeasure() == d.Measure(0) ? d.Measure(1) : d.Measure(0));
        return true;
    case 2:
        if (!symbol) return false;
        symbol->ChangeHidden(&d.t, !symbol->IsHidden());
        return true;
    case 3:
        // A cast of a null symbol gives null again, so this one test covers both no symbol and a
        // symbol of another class.
        if (auto* text = dynamic_cast<CTextChunk*>(symbol)) {
            text->ChangeText(&d.t, tagTextLines{std::vector<CString>(static_cast<size_t>(1 + c.Below(3)), CString("line")), c.Below(4)});
            return true;
        }
        return false;
    case 4:
        if (auto* mark = dynamic_cast<CTempoMarkChunk*>(symbol)) {
            // The first value is a power of two from 1 to 16, and the bpm lies between 30 and 229.
            mark->ChangeTempoMark(&d.t, 1 << c.Below(5), c.Below(3), 30 + c.Below(200));
            return true;
        }
        return false;
    case 5: {
        const int verse = c.Below(3);
        // Two draws in three write a syllable and the third clears the verse, so the list of
        // verses both grows and shrinks in the course of the run.
        event->ChangeLyric(&d.t, verse, c.Below(3) ? tagVeLyric(CString("sy"), "-_ "[c.Below(3)], verse) : tagVeLyric());
        return true;
    }
    case 6:
        event->ChangeGrace(&d.t, !event->IsGrace());
        return true;
    case 7: {
        // Shuffling 0 to 3 always leaves a permutation, so the order is never refused for a
        // repeated voice.
        COpVeReorderVoices::Order order{0, 1, 2, 3};
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(c.Below(1000))));
        return d.t.Add(std::make_unique<COpVeReorderVoices>(event, order));
    }
    case 8:
        return AnyBarline(d, c)->ChangeParam(&d.t, c.Below(2) ? CBarlineChunk::PARAM_REPEAT_COUNT : CBarlineChunk::PARAM_LAYOUT_BREAK,
                                             c.Below(9));
    case 9:
        AnyBarline(d, c)->ChangeEndingMask(&d.t, static_cast<DWORD>(c.Below(8)));
        return true;
    case 10: {
        CBarlineChunk* barline = AnyBarline(d, c);
        barline->ChangeEndingEnd(&d.t, !barline->IsEndingEnd());
        return true;
    }
    case 11:
        if (!jump) return false;
        // The offset runs from -100 to 99, so jumps move to both sides.
        jump->ChangePlacement(&d.t, 0x8800000 + static_cast<DWORD>(c.Below(0x1000)), c.Below(200) - 100);
        return true;
    case 12:
        if (!jump) return false;
        jump->ChangeHidden(&d.t, !jump->IsHidden());
        return true;
    case 13:
        return jump && jump->Delete(&d.t);
    case 14:
        // With five jumps in the score no more are copied, which keeps the number of jumps small
        // over a long run.
        return jump && Jumps(d).size() < 5 && jump->CopyToBarline(AnyBarline(d, c), &d.t);
    case 15:
        return InsertTempoMark(&d.t, d.Measure(c.Below(2)), FreePosition(d, c), d.t.NewObjectId()) != nullptr;
    case 16:
        return symbol && symbol->Delete(&d.t);
    // Measure content operations.
    case 18:
        d.Measure(c.Below(2))->DeleteVoice(&d.t, c.Below(4));
        return true;
    case 19: {
        const int from = c.Below(2);
        // 1 - from is the other of the two bars, so source and target are never the same measure.
        d.Measure(from)->MoveTextsAndTempiTo(&d.t, *d.Measure(1 - from));
        return true;
    }
    case 20:
        return c.Below(2) ? d.Measure(0)->ResetVelocities(&d.t) : d.Measure(0)->SmoothVelocities(&d.t, 0.5);
    // The index runs from 2 up to the current number of bars, which means appending: with 5 bars
    // it is 2 to 5. No bar is added once there are six.
    case 21:
        // Bars come and go after the two that hold the elements; their barlines carry what the
        // barline edits gave them.
        return grid->GetSystemCount() < 6 && grid->InsertSystem(d.t, 2 + c.Below(grid->GetSystemCount() - 1), c.Below(2) != 0);
    // Deletes from index 2 up to the last bar, so the first two always stay, as Measure(0) and
    // Measure(1) are used all over this function.
    case 22:
        return grid->GetSystemCount() > 2 && grid->GetSystem(2 + c.Below(grid->GetSystemCount() - 2))->Delete(d.t);
    // Measure symbols, chords and arpeggios.
    case 23: {
        static constexpr DWORD kTags[] = {TAG_BRTH, TAG_DYNS, TAG_EXPR, TAG_FING, TAG_PEDL, TAG_TEMP};
        return d.t.Add(std::make_unique<COpSimpleMeasureChunkIns>(d.Measure(c.Below(2)), kTags[c.Below(6)], c.Below(12),
                                                                  d.t.NewObjectId(), FreePosition(d, c)));
    }
    case 24:
        if (auto* dyns = dynamic_cast<CDynaSymbolChunk*>(symbol)) {
            dyns->ChangeVolume(&d.t, c.Below(128));
            return true;
        }
        if (auto* word = dynamic_cast<CTempoSymbolChunk*>(symbol)) return word->ChangeTempo(&d.t, c.Below(250));
        return false;
    case 25: {
        CMeasure* measure = d.Measure(c.Below(2));
        // The id is drawn before the insert and kept, because the new element has to be found
        // again to give it its chord within the same action.
        const DWORD id = d.t.NewObjectId();
        if (!d.t.Add(std::make_unique<COpGuitarChordChunkIns>(measure, id, FreePosition(d, c)))) return false;
        CGuitarChunkData chord;
        chord.root = static_cast<BYTE>(c.Below(8));
        chord.diagramSize = static_cast<BYTE>(0x15 + 0x10 * c.Below(6));
        chord.strings[c.Below(6)] = static_cast<WORD>(c.Below(0x100));
        static_cast<CGuitarChordChunk*>(measure->FindChunkById(id))->ChangeChord(&d.t, chord, static_cast<BYTE>(c.Below(5)));
        return true;
    }
    case 26:
        if (!event) return false;
        // An event that has an arpeggio loses it, and one without gets a new one, so no second
        // arpeggio is put on top of the first.
        if (CArpeggioChunk* arpeggio = event->GetArpeggio()) return arpeggio->Delete(&d.t);
        if (!d.t.Add(std::make_unique<COpArpeggioIns>(event, d.t.NewObjectId(), c.Below(3)))) return false;
        event->GetArpeggio()->ChangePitches(&d.t, 0x88000 + c.Below(0x8000), 0x80000 + c.Below(0x8000));
        return true;
    case 27:
        if (!event || !event->GetArpeggio()) return false;
        event->GetArpeggio()->ChangePlayLength(&d.t, c.Below(256));
        return true;
    case 28:
        if (auto* chord = dynamic_cast<CGuitarChordChunk*>(symbol)) {
            // Works on a copy of the record in which only the first fret changes, so the rest of
            // the chord has to come through the edit intact.
            CGuitarChunkData record = chord->GetChord();
            record.firstFret = static_cast<BYTE>(c.Below(12));
            chord->ChangeChord(&d.t, record, static_cast<BYTE>(c.Below(5)));
            return true;
        }
        return false;
    // Time signatures, key signatures and clefs, through the model's recording edits.
    case 29: {
        static constexpr int kFractions[][2] = {{3, 4}, {6, 8}, {4, 0}, {2, 0}, {5, 16}, {4, 4}};
        const auto& f = kFractions[c.Below(6)];
        return grid->GetSystem(c.Below(grid->GetSystemCount()))->ChangeTimeSignature(&d.t, f[0], f[1]) != nullptr;
    }
    case 30: {
        CTimeSignatureChunk* signature = grid->GetSystem(c.Below(grid->GetSystemCount()))->GetTimeSignature();
        if (!signature) return false;
        if (c.Below(2)) signature->ChangeFraction(&d.t, 1 + c.Below(12), 1 << c.Below(5), c.Below(2) != 0);
        else signature->ChangeHidden(&d.t, !signature->IsHidden());
        return true;
    }
    case 31: {
        // This case inserts only where the bar has no time signature of its own, and the next
        // deletes only where it has one.
        CSystem* bar = grid->GetSystem(c.Below(grid->GetSystemCount()));
        return !bar->HasOwnTimeSignature() && InsertTimeSignature(&d.t, bar, d.t.NewObjectId()) != nullptr;
    }
    case 32: {
        CSystem* bar = grid->GetSystem(c.Below(grid->GetSystemCount()));
        return bar->HasOwnTimeSignature() && bar->GetTimeSignature()->Delete(&d.t);
    }
    case 33: {
        // Unlike most cases this one reaches the inserted bars too, as the index goes up to the
        // current number of bars.
        CMeasure* measure = d.Measure(c.Below(grid->GetSystemCount()));
        const int kind = c.Below(2) ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats;
        if (!measure->OwnsKeySignature()) {
            CKeySignatureChunk* key = InsertKeySignature(&d.t, d.t.NewObjectId(), measure);
            if (!key || !measure->OwnsKeySignature()) return false;
            // A new key gets 1 to 7 accidentals, so it is never an empty one. The change of an
            // existing key further down may also draw 0.
            key->ChangeKey(&d.t, 1 + c.Below(7), kind, c.Below(2) != 0);
            return true;
        }
        CKeySignatureChunk* key = measure->GetKeySignature();
        switch (c.Below(3)) {
        case 0:
            key->ChangeKey(&d.t, c.Below(8), kind, c.Below(2) != 0);
            return true;
        case 1:
            key->ChangeHidden(&d.t, !key->IsHidden());
            return true;
        default:
            return key->Delete(&d.t);
        }
    }
    case 34: {
        CMeasure* measure = d.Measure(c.Below(2));
        std::vector<CClefChunk*> clefs;
        for (int i = 0; i < measure->GetChunkCount(); ++i)
            if (auto* clef = dynamic_cast<CClefChunk*>(measure->GetChunk(i))) clefs.push_back(clef);
        static constexpr int kKinds[] = {CLEF_TREBLE, CLEF_BASS, CLEF_ALTO, CLEF_TENOR, CLEF_PERCUSSION, CLEF_TABLATURE};
        CClefChunk* clef = c.Pick(clefs);
        // Inserts when the bar has no clef, and in half the draws while it has one or two. From
        // three on, clefs are only changed or deleted.
        if (!clef || (clefs.size() < 3 && c.Below(2) != 0)) {
            clef = InsertClefChunk(&d.t, measure, FreePosition(d, c), d.t.NewObjectId());
            if (!clef) return false;
            clef->ChangeClef(&d.t, kKinds[c.Below(6)]);
            return true;
        }
        switch (c.Below(3)) {
        case 0:
            clef->ChangeClef(&d.t, kKinds[c.Below(6)]);
            return true;
        case 1:
            clef->ChangeTabStringPitch(&d.t, c.Below(8), 40 + c.Below(40));
            return true;
        default:
            return clef->Delete(&d.t);
        }
    }
    case 35:
    case 36: {
        // A note (or a tablature note) at a free fraction of a bar, in voice 2 or any free voice.
        static constexpr int kBits[] = {0x80, 0x40, 0x60, 0x100};
        CMeasure* measure = d.Measure(c.Below(2));
        // Sixteenths of the bar, from 0 to 15/16. Notes can thus meet at the same place, where an
        // event may already stand.
        const double fraction = c.Below(16) / 16.0;
        const int voice = c.Below(2) ? 2 : -1;
        if (choice == 35) return measure->InsertNoteAt(&d.t, 48 + c.Below(30), fraction, kBits[c.Below(4)], voice) != nullptr;
        return measure->InsertTabNoteAt(&d.t, 52 + c.Below(30), fraction, kBits[c.Below(4)], voice) != nullptr;
    }
    default: {
        // Insert, text and placement go into one action, so a single undo has to take the new text
        // away as a whole. The casts rely on the insert having succeeded under this id.
        CMeasure* measure = d.Measure(c.Below(2));
        const DWORD id = d.t.NewObjectId();
        if (!d.t.Add(std::make_unique<COpMeasureChunkIns>(measure, TAG_TEXT, FreePosition(d, c), id, 0))) return false;
        static_cast<CTextChunk*>(measure->FindChunkById(id))->ChangeText(&d.t, tagTextLines{{CString("new")}, 1});
        symbol = static_cast<CTextChunk*>(measure->FindChunkById(id));
        symbol->ChangeVerticalPlacement(&d.t, 0x8800000 + static_cast<DWORD>(c.Below(0x1000)));
        return true;
    }
    }
}

} // namespace

TEST(ElementOperations, RandomEditsUndoneAndRedoneWhole)
{
    Document d;
    ASSERT_TRUE(d.loaded);
    // The seed is fixed so that a failing run can be repeated. Another seed gives other edits and
    // may change the number of actions counted below.
    CChooser chooser(20261214);
    const std::vector<BYTE> original = d.Save();
    int actions = 0;
    for (int step = 0; step < 400; ++step) {
        d.t.Begin(44164);
        RandomEdit(d, chooser);
        // The result of the edit is ignored, since End tells whether anything was recorded. An
        // empty action is not counted and must not show up as an undo step.
        if (d.t.End()) ++actions;
    }
    ASSERT_GT(actions, 250);   // most steps find something to edit
    const std::vector<BYTE> final = d.Save();
    EXPECT_NE(final, original);
    int undone = 0;
    while (d.history.Undo()) ++undone;
    // The history has to hold all the actions of the run. If it dropped old ones, fewer steps
    // could be undone and the original file would not come back.
    EXPECT_EQ(undone, actions);
    EXPECT_EQ(d.Save(), original);
    while (d.history.Redo()) {
    }
    EXPECT_EQ(d.Save(), final);
}

TEST(ElementOperations, DeletingAVerticalEventBringsItsGraceAndVersesBack)
{
    Document d;
    ASSERT_TRUE(d.loaded);
    d.t.Begin(44164);
    CVerticalEventChunk* event = d.Measure(1)->InsertVerticalEvent(&d.t, 0x2000);
    ASSERT_NE(event, nullptr);
    // Grace, verses and the hidden flag are all set away from their state in a new event, so an
    // undo that merely inserts a plain event would be caught by the comparison.
    event->ChangeGrace(&d.t, true);
    event->ChangeLyric(&d.t, 0, tagVeLyric(CString("a"), '-', 0));
    event->ChangeLyric(&d.t, 1, tagVeLyric(CString("b"), '_', 1));
    event->ChangeHidden(&d.t, true);
    d.t.End();
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(44164);
    ASSERT_TRUE(event->Delete(&d.t));
    d.t.End();
    const std::vector<BYTE> after = d.Save();
    // The second bar holds nothing in the source file, so it must be empty once the event is gone.
    EXPECT_EQ(d.Measure(1)->GetChunkCount(), 0);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    // The old pointer belongs to the deleted event, so the re-created one is looked up by its
    // position.
    event = d.At<CVerticalEventChunk>(0x2000, 1);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->IsGrace());
    EXPECT_TRUE(event->IsHidden());
    EXPECT_EQ(event->GetLyricCount(), 2);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Save(), after);
}

}  // namespace element_operations_test

// The structure commands of the score view on a laid-out grid: each command done, undone and redone
// with the saved file compared, and what each leaves to the controller (cursor, message).
#include "view/StructureCommands.h"

#include "platform/core/MessageBox.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/TimeSignatureChunk.h"
#include "platform/core/StringTable.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/MeasureSimplePosChunk.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "tests/undo/ops/GridDocument.h"
#include "tests/view/ChordSymbols.h"
#include "undo/ops/ClefOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace structure_commands_test {

namespace {

using namespace grid_document;
using namespace part_records;
using namespace chord_symbols;

// The cursor on the laid-out part: page 0, the line and line staff given.
struct Laid {
    // The layout runs at once because the accessors below find no page or line to hand to an
    // editor before it.
    explicit Laid(int staves = 3, int bars = 3) : d(staves, bars) { Layout(); }
    // Tests that change the grid directly call this again before they use a line, so that pages
    // and lines match the changed music.
    void Layout() { d.score.Recalc(d.part); }
    // The page is looked up on each call and not stored, since a command may paginate the part
    // again and a kept pointer would then refer to the old layout.
    CScorePage* Page() const { return d.part->GetPage(0); }
    CPageLine* Line(int i = 0) const { return Page() ? Page()->GetLine(i) : nullptr; }
    CPageLine* LastLine() const { return Page() ? Page()->GetLine(Page()->GetLineCount() - 1) : nullptr; }
    // Builds an editor with the cursor on the given line and on the line staff with that index, 0
    // being the first. A null line gives a null line staff too, which stands for a cursor that is
    // on no line.
    CStructureEditor Editor(CPageLine* line, int lineStaff = 0)
    {
        return CStructureEditor(d.score, *d.t, d.part, Page(), line, line ? line->GetLineStaff(lineStaff) : nullptr);
    }
    Document d;
};

// The command changes the file as one step; undo restores it byte for byte, redo repeats it.
void ExpectOneStep(Laid& l, const std::function<void(Laid&)>& command, const std::function<void(Laid&)>& check = nullptr)
{
    // The whole saved file is the measure of equality, so a change that a test does not look at by
    // name still has to be undone exactly.
    const auto before = SaveScore(l.d.score);
    const int depth = l.d.t->GetDepth();
    command(l);
    // The depth must be what it was before the command; a level opened and not closed would show
    // here.
    EXPECT_EQ(l.d.t->GetDepth(), depth);
    const auto after = SaveScore(l.d.score);
    // A command that did nothing would pass the undo and redo comparisons below, so a real change
    // is demanded first.
    EXPECT_NE(after, before);
    // The check runs while the command is in effect, before the first undo takes its result away.
    if (check) check(l);
    // The second round undoes a state that redo produced, which can fail even when undoing the
    // original command works. One Undo call must bring back the whole file, so a command recorded
    // as two steps fails in the first round.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(l.d.history.Undo());
        EXPECT_EQ(SaveScore(l.d.score), before);
        ASSERT_TRUE(l.d.history.Redo());
        EXPECT_EQ(SaveScore(l.d.score), after);
    }
    // The score is left as it was before the command. Callers must look at the result in the check
    // function, not after this call returns.
    ASSERT_TRUE(l.d.history.Undo());
}

// The command refused: nothing recorded, the file as it was.
void ExpectNoStep(Laid& l, const std::function<StructureResult(Laid&)>& command, UINT message = 0)
{
    CMessageBoxService& boxes = CMessageBoxService::Instance();
    // The message box service is shared by the whole process, so boxes from earlier commands are
    // dropped before this one is counted.
    boxes.ClearShown();
    const auto before = SaveScore(l.d.score);
    // The state is remembered and not assumed to be false, because a test may have recorded steps
    // of its own before the refused command.
    const bool couldUndo = l.d.history.CanUndo();
    const StructureResult result = command(l);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.messageId, message);
    // A message must be both returned and shown exactly once. With message 0 the refusal has to be
    // silent.
    EXPECT_EQ(boxes.Shown().size(), message ? 1u : 0u);
    // The expectation above does not stop the test, so an empty list must not be indexed here.
    if (message && !boxes.Shown().empty()) {
        EXPECT_EQ(boxes.Shown()[0].text, LoadStringText(message));
    }
    EXPECT_EQ(SaveScore(l.d.score), before);
    EXPECT_EQ(l.d.history.CanUndo(), couldUndo);
    boxes.ClearShown();
}

// The line staff of the staff on the line; null when the line does not show it.
CLineStaff* LineStaffOf(CPageLine* line, const CStaff* staff)
{
    // The null test in the loop condition lets a caller pass the result of Line() unchecked.
    for (int i = 0; line && i < line->GetLineStaffCount(); ++i)
        if (line->GetLineStaff(i)->GetStaff() == staff) return line->GetLineStaff(i);
    return nullptr;
}

} // namespace

TEST(StructureCommands, AddSystemOnTheLastLineAppendsABarOfTheContentWidth)
{
    Laid l;
    ASSERT_NE(l.LastLine(), nullptr);
    // The width is read before the command, so the new bar is compared with the page as the
    // command found it.
    const int width = l.Page()->GetPrintableWidth();
    ExpectOneStep(l, [](Laid& x) { EXPECT_TRUE(x.Editor(x.LastLine()).AddSystem().changed); },
                  [width](Laid& x) {
                      ASSERT_EQ(x.d.Grid().GetSystemCount(), 4);
                      EXPECT_EQ(x.d.Bar(3)->GetWidth(), width);
                      // The bar was appended after every bar of the part.
                      EXPECT_EQ(x.d.Bar(2)->GetId(), 102u);
                  });
}

TEST(StructureCommands, InsertSystemBeforeTheFirstBarTakesTheOpeningSignatures)
{
    Laid l;
    // Each signature sits where the bar inserted in front must take it over: the time on the bar,
    // the key on staff 0 and the clef on staff 1.
    ASSERT_NE(l.d.Bar(0)->ChangeTimeSignature(3, 4), nullptr);
    ASSERT_NE(l.d.Cell(0, 0)->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false), nullptr);
    ASSERT_TRUE(CreateClefChunk(l.d.Cell(0, 1), 0, 7400));
    ASSERT_TRUE(SetClefKind(dynamic_cast<CClefChunk*>(l.d.Cell(0, 1)->FindChunkById(7400)), CLEF_BASS));
    l.Layout();
    ExpectOneStep(l, [](Laid& x) { EXPECT_TRUE(x.Editor(x.Line()).InsertSystem().changed); },
                  [](Laid& x) {
                      ASSERT_EQ(x.d.Grid().GetSystemCount(), 4);
                      // The old first bar is now second. Below, it must have lost its signatures,
                      // since they move to the new bar and are not copied.
                      EXPECT_EQ(x.d.Bar(1)->GetId(), 100u);
                      // The new first bar opens with 3/4, two sharps and the bass clef.
                      ASSERT_TRUE(x.d.Bar(0)->HasOwnTimeSignature());
                      EXPECT_EQ(x.d.Bar(0)->GetTimeSignature()->GetNumerator(), 3);
                      EXPECT_FALSE(x.d.Bar(1)->HasOwnTimeSignature());
                      EXPECT_TRUE(x.d.Cell(0, 0)->OwnsKeySignature());
                      EXPECT_FALSE(x.d.Cell(1, 0)->OwnsKeySignature());
                      EXPECT_EQ(x.d.Cell(1, 1)->FindChunkById(7400), nullptr);
                      bool clef = false;
                      // The clef in the new bar is searched for by type and position 0, as the
                      // test does not rely on its id.
                      for (int i = 0; i < x.d.Cell(0, 1)->GetChunkCount(); ++i)
                          if (auto* c = dynamic_cast<CClefChunk*>(x.d.Cell(0, 1)->GetChunk(i))) clef = c->GetPosition() == 0;
                      EXPECT_TRUE(clef);
                  });
}

TEST(StructureCommands, RemoveSystemOnAOneLinePartEmptiesTheLastBar)
{
    Laid l;
    // The chord symbol gives the last bar some content; without it the check that the bar ends up
    // empty would prove nothing.
    ASSERT_NE(Chord(l.d.Cell(2, 0), 7001, 300, false), nullptr);
    ASSERT_FALSE(l.d.Bar(2)->IsEmpty());
    ASSERT_EQ(l.Page()->GetLineCount(), 1);
    // The single line holds all three bars, so removing the line's bars would leave the part with
    // none. The command keeps the last one, id 102, and clears it.
    ASSERT_EQ(l.Line()->GetLastSystem(), l.d.Bar(2));
    ExpectOneStep(l, [](Laid& x) { EXPECT_TRUE(x.Editor(x.Line()).RemoveLineSystems().repaginated); },
                  [](Laid& x) {
                      ASSERT_EQ(x.d.Grid().GetSystemCount(), 1);
                      EXPECT_EQ(x.d.Bar(0)->GetId(), 102u);
                      EXPECT_TRUE(x.d.Bar(0)->IsEmpty());
                  });
}

TEST(StructureCommands, InsertStaffAboveAndBelowAndRemoveStaff)
{
    for (const bool below : {false, true}) {
        SCOPED_TRACE(below ? "below" : "above");
        // Each direction gets its own document, so the expected indexes start from three staves
        // both times.
        Laid l;
        ExpectOneStep(l, [below](Laid& x) {
            CStructureEditor editor = x.Editor(x.Line(), 1);
            EXPECT_TRUE((below ? editor.InsertStaffBelow() : editor.InsertStaffAbove()).changed);
        }, [below](Laid& x) {
            ASSERT_EQ(x.d.Grid().GetStaffCount(), 4);
            // The viola keeps its name; the new staff stands on its side.
            EXPECT_EQ(x.d.Staff(below ? 1 : 2)->GetId(), StaffId(1));
        });
    }
    Laid l;
    // The check asks the line and not the grid's staff count: after the command the line must have
    // no line staff for staff 1. The line is fetched again because the result reports a new
    // pagination.
    ExpectOneStep(l, [](Laid& x) { EXPECT_TRUE(x.Editor(x.Line(), 1).RemoveStaff().repaginated); },
                  [](Laid& x) { EXPECT_EQ(LineStaffOf(x.Line(), x.d.Staff(1)), nullptr); });
}

TEST(StructureCommands, OssiaInsertedOverTheMeasureAndDeletedWithItsStaff)
{
    for (const bool above : {true, false}) {
        SCOPED_TRACE(above ? "above" : "below");
        Laid l;
        // The point at x = 1 falls in the first bar, which is why only that bar of the ossia is
        // visible afterwards.
        ExpectOneStep(l, [above](Laid& x) { EXPECT_TRUE(x.Editor(x.Line(), 1).InsertOssiaAt(1, above).changed); },
                      [above](Laid& x) {
                          ASSERT_EQ(x.d.Grid().GetStaffCount(), 4);
                          const CStaff* ossia = x.d.Staff(above ? 1 : 2);
                          EXPECT_EQ(ossia->GetKind(), above ? CStaff::KIND_OSSIA_ABOVE : CStaff::KIND_OSSIA_BELOW);
                          EXPECT_EQ(x.d.Staff(above ? 2 : 1)->GetId(), StaffId(1));
                          // Shown in the bar under the point only.
                          EXPECT_TRUE(ossia->GetMeasure(0)->IsVisible());
                          EXPECT_FALSE(ossia->GetMeasure(1)->IsVisible());
                      });
    }

    Laid l;
    // This insertion is preparation and runs outside ExpectOneStep, which would undo it again. The
    // layout after it gives the new staff a line staff to point at.
    ASSERT_TRUE(l.Editor(l.Line(), 1).InsertOssiaAt(1, true).changed);
    l.Layout();
    CLineStaff* ossia = LineStaffOf(l.Line(), l.d.Staff(1));
    ASSERT_NE(ossia, nullptr);
    // The stretch the drawing collects from the range's segments.
    ASSERT_EQ(l.d.Staff(1)->GetSpanningCount(), 1);
    // The range is entered by hand, from 0 to 1000 with the id of the staff's first long chunk, so
    // that the point x = 1 used for the deletion lies inside it.
    ossia->GetOssiaRanges().push_back(tagOssiaRange{0, 1000, static_cast<int>(l.d.Staff(1)->GetLongChunkData(0)->GetId())});
    ExpectOneStep(l, [ossia](Laid& x) {
        // The editor is built directly because the ossia is known by pointer and not by index. No
        // layout comes between finding the line staff and using it here.
        EXPECT_TRUE(CStructureEditor(x.d.score, *x.d.t, x.d.part, x.Page(), x.Line(), ossia).DeleteOssiaAt(1).changed);
    }, [](Laid& x) { EXPECT_EQ(x.d.Grid().GetStaffCount(), 3); });
}

TEST(StructureCommands, OssiaCommandsRefusedWithoutTheirTarget)
{
    Laid l;
    // With a null line the editor has neither a line nor a line staff, and the command must refuse
    // without a message.
    ExpectNoStep(l, [](Laid& x) { return x.Editor(nullptr).InsertOssiaAt(1, true); });
    // Past the last measure of the line.
    ExpectNoStep(l, [](Laid& x) { return x.Editor(x.Line(), 1).InsertOssiaAt(100000000, true); });
    // On a main staff there is no ossia to delete.
    ExpectNoStep(l, [](Laid& x) { return x.Editor(x.Line(), 1).DeleteOssiaAt(1); });
}

TEST(StructureCommands, RemovePartMovesTheCursorToThePartBefore)
{
    struct Row {
        const char* name;
        int current;   // index of the part removed
        int expected;  // the cursor's part afterwards
    };
    // The expected index counts the parts that remain: the part before the removed one, or 0 when
    // the first goes. Removing index 2 of three gives 1.
    for (const Row& row : {Row{"first part", 0, 0}, Row{"second part", 1, 0}, Row{"third part", 2, 1}}) {
        SCOPED_TRACE(row.name);
        Laid l;
        ASSERT_TRUE(l.d.score.InsertPartAt(1, 500, 510, 520, 530, 540, 541));
        ASSERT_TRUE(l.d.score.InsertPartAt(2, 600, 610, 620, 630, 640, 641));
        // A null part is passed here, where the score has three parts, while Layout names a single
        // one.
        l.d.score.Recalc(nullptr);
        CPart* removed = l.d.score.GetPart(row.current);
        ExpectOneStep(l, [&](Laid& x) {
            // The page, line and line staff are null, since removing a part needs only the part
            // itself.
            const StructureResult result = CStructureEditor(x.d.score, *x.d.t, removed, nullptr, nullptr, nullptr).RemovePart();
            EXPECT_TRUE(result.moveCursor);
            EXPECT_EQ(result.partIndex, row.expected);
            EXPECT_TRUE(result.resetSnapshot);
            EXPECT_EQ(x.d.score.GetPartCount(), 2);
        });
    }
    Laid single;
    // The only part cannot be removed, and the refusal shows no message.
    ExpectNoStep(single, [](Laid& x) { return x.Editor(x.Line()).RemovePart(); });
}

TEST(StructureCommands, AlignToBottomPerPartOrAll)
{
    // Part 1 (the grid) and part 2 (a bare part) each hold chord symbols at heights 500 and 300.
    const auto setup = [](Laid& l, bool selectFirstPart) {
        // The second part makes it visible whether a command stays inside one part or reaches all
        // of them. The flag decides whether 7001 and 7002 are selected; the other symbols never
        // are.
        ASSERT_TRUE(l.d.score.InsertPartAt(1, 500, 510, 520, 530, 540, 541));
        CMeasure* other = l.d.score.GetPart(1)->GetGrid()->GetSystem(0)->GetMeasure(0);
        ASSERT_NE(Chord(l.d.Cell(0, 0), 7001, 500, selectFirstPart), nullptr);
        ASSERT_NE(Chord(l.d.Cell(1, 2), 7002, 400, selectFirstPart), nullptr);
        ASSERT_NE(Chord(l.d.Cell(2, 1), 7003, 200, false), nullptr);
        ASSERT_NE(Chord(other, 7004, 300, false), nullptr);
        ASSERT_NE(Chord(other, 7005, 100, false, 0x2000), nullptr);
        l.d.score.Recalc(nullptr);
    };
    {
        SCOPED_TRACE("selected in one part");
        Laid l;
        setup(l, true);
        ExpectOneStep(l, [](Laid& x) { x.Editor(x.Line()).AlignChordSymbols(); }, [](Laid& x) {
            // The lowest of the selected symbols sets the height: 500 and 400 both end at 400. The
            // unselected 200 in the same part does not pull them lower.
            EXPECT_EQ(Height(x.d.Cell(0, 0), 7001), 400u);
            EXPECT_EQ(Height(x.d.Cell(1, 2), 7002), 400u);
            EXPECT_EQ(Height(x.d.Cell(2, 1), 7003), 200u);  // not selected
            EXPECT_EQ(Height(x.d.score.GetPart(1)->GetGrid()->GetSystem(0)->GetMeasure(0), 7004), 300u);
        });
    }
    {
        SCOPED_TRACE("none selected: every part on its own");
        Laid l;
        setup(l, false);
        ExpectOneStep(l, [](Laid& x) { x.Editor(x.Line()).AlignChordSymbols(); }, [](Laid& x) {
            // With nothing selected each part takes its own minimum: 500, 400 and 200 become 200
            // here, while 300 and 100 in the second part become 100. One undo must restore both
            // parts.
            for (const auto& [bar, staff, id] : {std::tuple{0, 0, 7001}, {1, 2, 7002}, {2, 1, 7003}})
                EXPECT_EQ(Height(x.d.Cell(bar, staff), static_cast<DWORD>(id)), 200u);
            const CMeasure* other = x.d.score.GetPart(1)->GetGrid()->GetSystem(0)->GetMeasure(0);
            EXPECT_EQ(Height(other, 7004), 100u);
            EXPECT_EQ(Height(other, 7005), 100u);
        });
    }
}

TEST(StructureCommands, AutoBeamingAndSpacingWithoutSelectedMeasuresShowTheMessage)
{
    Laid l;
    ExpectNoStep(l, [](Laid& x) { return x.Editor(x.Line()).ApplyAutoBeaming(); }, IDS_SELECT_ALL_THEN_APPLY);
    ExpectNoStep(l, [](Laid& x) { return x.Editor(x.Line()).ApplyAutoSpacing(); }, IDS_SELECT_ALL_THEN_APPLY);
    // The refused commands must also leave no level open, which comparing the files would not
    // reveal.
    EXPECT_EQ(l.d.t->GetDepth(), 0);
}

TEST(StructureCommands, HeaderAppliedAsOneStep)
{
    Laid l;
    HeaderValues values;
    // The values are filled by the editor first and then changed field by field, as EditHeader
    // takes the complete set.
    ASSERT_TRUE(l.Editor(l.Line()).FillHeader(values));
    values.title = "Sonata";
    values.composer = "Anon.";
    values.partName = "Strings";
    values.showTitle = 1;
    values.showComposer = 1;
    values.titleFont.lfHeight = 480;
    values.composerColor = 0x0000FF;
    ExpectOneStep(l, [&values](Laid& x) { EXPECT_TRUE(x.Editor(x.Line()).EditHeader(values).changed); },
                  [](Laid& x) {
                      // The values go to different owners: the title to the score, the name and
                      // the show flag to the part, and the title font and composer colour to text
                      // styles 2 and 3.
                      EXPECT_EQ(x.d.score.GetTitle(), CString("Sonata"));
                      EXPECT_EQ(x.d.part->GetName(), CString("Strings"));
                      EXPECT_EQ(x.d.part->GetParam(1), 1);
                      EXPECT_EQ(x.d.score.GetTextStyles().GetAt(2).font.lfHeight, 480);
                      EXPECT_EQ(x.d.score.GetTextStyles().GetAt(3).color, 0x0000FFu);
                  });
}

TEST(StructureCommands, HeaderWithFewerThanFourTextStylesShowsAMessageAndChangesNothing)
{
    Laid l;
    // The styles are edited in a copy and set back on the score. Three styles end at index 2, so
    // style 3, which holds the composer's format, is absent.
    CETextStyleMgr styles = l.d.score.GetTextStyles();
    styles.SetSize(3);
    l.d.score.SetTextStyles(styles);
    HeaderValues values;
    EXPECT_FALSE(l.Editor(l.Line()).FillHeader(values));
    values.title = "Sonata";
    // EditHeader makes its own test and does not rely on the caller having heeded FillHeader. Even
    // a changed title alone is refused, so the header is never applied in part.
    ExpectNoStep(l, [&values](Laid& x) { return x.Editor(x.Line()).EditHeader(values); }, IDS_HEADER_STYLES_MISSING);
}

TEST(StructureCommands, DeleteSelectionTakesOnlyTheSelectedElements)
{
    Laid l;
    // Two symbols in the same bar differ in their selection flag and staff, so a deletion that
    // took the whole bar would be noticed.
    ASSERT_NE(Chord(l.d.Cell(1, 0), 7001, 300, true), nullptr);
    ASSERT_NE(Chord(l.d.Cell(1, 1), 7002, 300, false), nullptr);
    l.Layout();
    ExpectOneStep(l, [](Laid& x) { EXPECT_TRUE(x.Editor(x.Line()).DeleteSelection().commitSelection); },
                  [](Laid& x) {
                      EXPECT_EQ(x.d.Cell(1, 0)->FindChunkById(7001), nullptr);
                      EXPECT_NE(x.d.Cell(1, 1)->FindChunkById(7002), nullptr);
                      EXPECT_EQ(x.d.Grid().GetSystemCount(), 3);
                  });
}

TEST(StructureCommands, AlignToBottomWithoutChordSymbolsRecordsNothing)
{
    Laid l;
    // Unlike beaming and spacing without a selection, this case is silent: no message is expected,
    // and no empty step may appear in the undo history.
    ExpectNoStep(l, [](Laid& x) { return x.Editor(x.Line()).AlignChordSymbols(); });
}

}  // namespace structure_commands_test

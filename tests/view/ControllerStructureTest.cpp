// The editing controller's structure and selection commands, undo and redo, and the clipboard, run
// through the controller on a laid-out grid without a window: each change done, undone and redone
// through the controller with the saved file compared, and where the cursor is left.
#include "view/ScoreEditController.h"

#include "platform/core/MessageBox.h"
#include "platform/gdi/CDC.h"
#include "platform/core/StringTable.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "res/strings/StringIds.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/MeasureSimplePosChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/undo/ops/GridDocument.h"
#include "tests/view/ChordSymbols.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/clipboard/ScoreClipboard.h"
#include "view/ScoreSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace controller_structure_test {

namespace {

using namespace grid_document;
using measure_builder::CMeasureFiller;
using namespace chord_symbols;

constexpr int kQuarter = 4;
// Position words on a staff: the bottom line, and ten steps above it (a'' on a treble staff).
constexpr int kBottomLine = 0x88000;
constexpr int kA2 = kBottomLine + 10;

// A grid laid out and a controller on it with its cursor on page 0, line 0, staff 0.
struct Controlled {
    // The cursor can only be validated on a score that is already laid out, so Recalc comes before
    // the controller is built. The defaults give three staves and three bars; tests that need room
    // to paste or cut ask for more bars.
    explicit Controlled(int staves = 3, int bars = 3) : d(staves, bars)
    {
        // The palette manager is shared by the whole process, so state left by an earlier test
        // would otherwise reach this controller.
        GetPaletteManager().Reset();
        d.score.Recalc(nullptr);
        c = std::make_unique<CScoreEditController>(&d.score, d.t.get(), nullptr);
        c->ValidateCursor();
    }
    std::vector<BYTE> Save() { return SaveScore(d.score); }
    // The top of the first page drawn at zoom 2, as the view paints it: the line staves there
    // know their place on the canvas afterwards.
    void DrawTopOfPage()
    {
        c->SetZoom(2);
        CImageDC dc(1600, 1000);
        c->Draw(dc, CRect(0, 0, 1600, 1000));
    }
    // A point in pixels over the middle line of the line staff, `unitsX` score units right of its
    // drawn left edge.
    CPoint PixelsOver(CLineStaff* lineStaff, int unitsX) const
    {
        // The page must have been drawn first, since the left edge comes from the drawn geometry.
        // The drawer converts a staff position for its current line staff, which is why that is
        // set before StaffPositionToY. Zoom is a percentage and x is truncated: at zoom 2, a left
        // edge plus offset of 1000 units gives pixel 20. Staff lines are two steps apart, so the
        // middle line is the bottom line plus 4. The y value is used as the drawer returns it,
        // without another scaling.
        CScoreDrawer& drawer = c->GetDrawer();
        drawer.SetCurrentLineStaff(lineStaff);
        const double zoom = c->GetZoom();
        const int x = lineStaff->GetDrawnGeometry().left + unitsX;
        return CPoint(static_cast<int>(x * zoom / 100), drawer.StaffPositionToY(kBottomLine + 4));
    }
    Document d;
    // The controller holds raw pointers to the score and transaction in d, so it is declared after
    // d and is therefore destroyed before it.
    std::unique_ptr<CScoreEditController> c;
};

// The command changes the file as one step; the controller's undo restores it byte for byte and
// its redo repeats it, twice over.
void ExpectDoneUndoneRedone(Controlled& x, const std::function<bool(CScoreEditController&)>& command,
                            const std::function<void(Controlled&)>& check = nullptr)
{
    // The saved bytes are the measure of equality, so anything a test prepares directly on the
    // score must be finished before this helper is called; it then counts as part of the state
    // that undo returns to.
    const auto before = x.Save();
    // Callers must arrive with nothing left to redo. Since the helper ends on a redo, a test can
    // call it again on the same score and go on from the changed state.
    EXPECT_FALSE(x.c->CanRedo());
    EXPECT_TRUE(command(*x.c));
    // The command must have closed every transaction level it opened, or later changes would join
    // the same step.
    EXPECT_EQ(x.d.t->GetDepth(), 0);
    const auto after = x.Save();
    EXPECT_NE(after, before);
    // The check sees the state right after the command and runs once. The redone states are
    // compared only through the saved bytes.
    if (check) check(x);
    // The first round undoes what the command did itself, the second undoes what redo rebuilt. A
    // redo that saves the same bytes but leaves a history that cannot be undone again fails only
    // in the second round.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(x.c->CanUndo());
        ASSERT_TRUE(x.c->Undo());
        EXPECT_EQ(x.Save(), before);
        // The cursor is valid on the score as it is now.
        EXPECT_EQ(x.c->GetSnapshot(), x.d.score.GetChangeCounter());
        EXPECT_NE(x.c->GetPageLine(), nullptr);
        ASSERT_TRUE(x.c->CanRedo());
        ASSERT_TRUE(x.c->Redo());
        EXPECT_EQ(x.Save(), after);
    }
}

// This counts vertical events, not notes: two voices that share one event add 1, and chunks with
// another tag add nothing.
int CountEvents(const CMeasure& m)
{
    int n = 0;
    for (int i = 0; i < m.GetChunkCount(); ++i) n += m.GetChunk(i)->GetTag() == TAG_VERT ? 1 : 0;
    return n;
}

// A quarter chord of one note at the position word, at the start of the measure.
CStemChunk* Quarter(CMeasure& m, DWORD firstId, int position)
{
    // The chunk ids start at firstId, and callers keep their blocks 100 apart within a score.
    // RecalcTimes comes after the chord is in the measure and before the pitches are refreshed.
    // The second value in the note's braces is its accidental, here none.
    CMeasureFiller fill(m, firstId);
    CStemChunk* stem = fill.Stem(fill.Event(0x800), 0, kQuarter, {{position, 0}});
    m.RecalcTimes();
    // As a loaded note has them: the pitches the note computes when it is made again.
    stem->GetVerticalEvent()->RefreshPitches();
    return stem;
}

// The application's clipboard for the test's lifetime.
struct InstalledClipboard {
    InstalledClipboard() { SetApplicationScoreClipboard(&clipboard); }
    // The destructor body runs before the member is destroyed, so the application never points at
    // a dead clipboard. Tests declare this object ahead of the Controlled one, so it also outlives
    // the controller.
    ~InstalledClipboard() { SetApplicationScoreClipboard(nullptr); }
    CScoreClipboard clipboard;
};

} // namespace

// Each row gets its own score of three bars, which the grid numbers with ids 100 to 102. Comparing
// ids with indexes afterwards shows which bar was added, moved or kept.
TEST(ControllerStructure, BarsOfTheCurrentLine)
{
    struct Row {
        const char* name;
        std::function<void(Controlled&)> setup;
        std::function<bool(CScoreEditController&)> command;
        std::function<void(Controlled&)> check;
    };
    const Row rows[] = {
        {"add system on the last line appends a bar of the content width", nullptr,
         [](CScoreEditController& c) { return c.AddSystem(); },
         [](Controlled& x) {
             // Three bars and the appended one make four. Bar 102, formerly the last, stays at
             // index 2, so the new bar is the one at index 3.
             ASSERT_EQ(x.d.Grid().GetSystemCount(), 4);
             EXPECT_EQ(x.d.Bar(2)->GetId(), 102u);
             EXPECT_EQ(x.d.Bar(3)->GetWidth(), x.c->GetPage()->GetPrintableWidth());
         }},
        {"insert system before bar 0 takes the opening time signature",
         [](Controlled& x) { ASSERT_NE(x.d.Bar(0)->ChangeTimeSignature(3, 4), nullptr); },
         [](CScoreEditController& c) { return c.InsertSystem(); },
         [](Controlled& x) {
             // The old first bar, id 100, has moved to index 1. The 3/4 signature has moved with
             // the opening rather than been copied: bar 0 owns it now and bar 1 no longer has one
             // of its own.
             ASSERT_EQ(x.d.Grid().GetSystemCount(), 4);
             EXPECT_EQ(x.d.Bar(1)->GetId(), 100u);
             ASSERT_TRUE(x.d.Bar(0)->HasOwnTimeSignature());
             EXPECT_EQ(x.d.Bar(0)->GetTimeSignature()->GetNumerator(), 3);
             EXPECT_FALSE(x.d.Bar(1)->HasOwnTimeSignature());
         }},
        {"remove system on a one-line part empties the last bar",
         [](Controlled& x) { ASSERT_NE(Chord(x.d.Cell(2, 0), 7001, 300, false), nullptr); },
         [](CScoreEditController& c) { return c.RemoveLineSystems(); },
         [](Controlled& x) {
             // All three bars stand on the one line, and a part may not lose its last bar. Bars
             // 100 and 101 go, while 102 stays and loses the chord symbol that the setup put
             // there.
             ASSERT_EQ(x.d.Grid().GetSystemCount(), 1);
             EXPECT_EQ(x.d.Bar(0)->GetId(), 102u);
             EXPECT_TRUE(x.d.Bar(0)->IsEmpty());
             // The cursor stands on the part's only line again.
             ASSERT_NE(x.c->GetPageLine(), nullptr);
             EXPECT_EQ(x.c->GetPageLine()->GetFirstSystem(), x.d.Bar(0));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Controlled x;
        if (row.setup) {
            row.setup(x);
            // The setup edits the score directly and leaves no undo step, so the layout has to be
            // brought up to date here before the command runs.
            x.d.score.Recalc(nullptr);
        }
        // The rows expect every bar to be on a single line; with more lines, removing the line's
        // bars would leave others behind.
        ASSERT_EQ(x.c->GetPage()->GetLineCount(), 1);
        ExpectDoneUndoneRedone(x, row.command, row.check);
    }
}

TEST(ControllerStructure, StavesAndTheirUpdateStates)
{
    Controlled x;
    EXPECT_TRUE(x.c->CanRemoveStaff());
    EXPECT_TRUE(x.c->CanInsertStaff());
    EXPECT_FALSE(x.c->IsOssiaStaffCurrent());
    // The cursor is on staff 0, so the new staff goes in under it and staff 0 keeps both its index
    // and its id.
    ExpectDoneUndoneRedone(x, [](CScoreEditController& c) { return c.InsertStaffBelow(); },
                           [](Controlled& y) {
                               ASSERT_EQ(y.d.Grid().GetStaffCount(), 4);
                               EXPECT_EQ(y.d.Staff(0)->GetId(), StaffId(0));
                           });
    // The previous call ended on a redo, so the grid has four staves here and removing one leaves
    // three on the line.
    ExpectDoneUndoneRedone(x, [](CScoreEditController& c) { return c.RemoveStaff(); },
                           [](Controlled& y) { EXPECT_EQ(y.c->GetPageLine()->GetLineStaffCount(), 3); });
    // The only staff of a part cannot be removed, so the command must be reported as unavailable.
    Controlled one(1, 2);
    EXPECT_FALSE(one.c->CanRemoveStaff());
}

TEST(ControllerStructure, OssiaInsertedAtTheRightClickAndDeleted)
{
    for (const bool above : {true, false}) {
        SCOPED_TRACE(above ? "above" : "below");
        Controlled x;
        x.DrawTopOfPage();
        CLineStaff* viola = x.c->GetPageLine()->GetLineStaff(1);
        // The click is worked out from the drawn page before the command runs, because the
        // insertion changes the layout that the pixel position was taken from.
        const tagDocPoint click{x.PixelsOver(viola, 200), CPoint(0, 0)};
        ExpectDoneUndoneRedone(x, [&click, above](CScoreEditController& c) { return c.InsertOssiaAt(click, above); },
                               [above](Controlled& y) {
                                   ASSERT_EQ(y.d.Grid().GetStaffCount(), 4);
                                   // The click is on staff 1. An ossia above takes index 1 and
                                   // pushes the clicked staff to 2, while one below takes index 2
                                   // and leaves the clicked staff at 1.
                                   const CStaff* ossia = y.d.Staff(above ? 1 : 2);
                                   EXPECT_EQ(ossia->GetKind(), above ? CStaff::KIND_OSSIA_ABOVE : CStaff::KIND_OSSIA_BELOW);
                                   // Shown over the first bar, the one under the click.
                                   EXPECT_TRUE(ossia->GetMeasure(0)->IsVisible());
                                   EXPECT_FALSE(ossia->GetMeasure(1)->IsVisible());
                               });
    }

    Controlled x;
    x.DrawTopOfPage();
    CLineStaff* viola = x.c->GetPageLine()->GetLineStaff(1);
    ASSERT_TRUE(x.c->InsertOssiaAt({x.PixelsOver(viola, 200), CPoint(0, 0)}, true));
    // The insertion adds a line staff that has not been drawn yet, and PixelsOver needs its drawn
    // left edge, so the page is painted again and the line staff fetched afresh.
    x.DrawTopOfPage();
    CLineStaff* ossia = x.c->GetPageLine()->GetLineStaff(1);
    ASSERT_TRUE(ossia->IsOssia());
    // The stretch the line staff collects from the range's segment items, when the drawing made
    // none here.
    if (ossia->GetOssiaRanges().empty())
        ossia->GetOssiaRanges().push_back(
            tagOssiaRange{0, 100000, static_cast<int>(x.d.Staff(1)->GetLongChunkData(0)->GetId())});
    const tagDocPoint onOssia{x.PixelsOver(ossia, 200), CPoint(0, 0)};
    ExpectDoneUndoneRedone(x, [&onOssia](CScoreEditController& c) { return c.DeleteOssiaAt(onOssia); },
                           [](Controlled& y) { EXPECT_EQ(y.d.Grid().GetStaffCount(), 3); });

    // On a main staff there is nothing to delete; the file stays as it was.
    Controlled plain;
    // The same spot on a main staff must be refused. The saved bytes and the empty history
    // together show that the refusal leaves no trace, not even an empty step.
    plain.DrawTopOfPage();
    const auto before = plain.Save();
    EXPECT_FALSE(plain.c->DeleteOssiaAt({plain.PixelsOver(plain.c->GetPageLine()->GetLineStaff(1), 200), CPoint(0, 0)}));
    EXPECT_EQ(plain.Save(), before);
    EXPECT_FALSE(plain.c->CanUndo());
}

TEST(ControllerStructure, RemovingAPartMovesTheCursorToThePartBefore)
{
    struct Row {
        const char* name;
        int current;   // part number (from 1) the cursor goes to first
        int expected;  // part index afterwards
    };
    // Removing the first of three parts leaves none before it, so the cursor stays at index 0, now
    // held by the former second part. Removing the third, at index 2, moves the cursor back to
    // index 1.
    for (const Row& row : {Row{"first part", 1, 0}, Row{"third part", 3, 1}}) {
        SCOPED_TRACE(row.name);
        Controlled x;
        ASSERT_TRUE(x.d.score.InsertPartAt(1, 500, 510, 520, 530, 540, 541));
        ASSERT_TRUE(x.d.score.InsertPartAt(2, 600, 610, 620, 630, 640, 641));
        x.d.score.Recalc(nullptr);
        // GoTo counts parts from 1 and GetPartIndex from 0, hence the row's number less one on the
        // next line.
        ASSERT_TRUE(x.c->GoTo(0, row.current));
        ASSERT_EQ(x.c->GetPartIndex(), row.current - 1);
        // This pointer is only compared and never followed, because the part has left the score by
        // the time the check runs.
        const CPart* removed = x.c->GetPart();
        ExpectDoneUndoneRedone(x, [](CScoreEditController& c) { return c.RemovePart(); },
                               [&row, removed](Controlled& y) {
                                   ASSERT_EQ(y.d.score.GetPartCount(), 2);
                                   EXPECT_EQ(y.c->GetPartIndex(), row.expected);
                                   EXPECT_EQ(y.c->GetPart(), y.d.score.GetPart(row.expected));
                                   EXPECT_NE(y.c->GetPart(), removed);
                                   EXPECT_EQ(y.c->GetLineIndex(), 0);
                                   EXPECT_EQ(y.c->GetPage(), y.c->GetPart()->GetPage(0));
                               });
    }
    // The last remaining part must stay, so the command fails and records nothing.
    Controlled single;
    EXPECT_FALSE(single.c->RemovePart());
    EXPECT_FALSE(single.c->CanUndo());
}

TEST(ControllerStructure, AlignToBottomPerPartOrAll)
{
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected in one part" : "none selected: every part on its own");
        Controlled x;
        ASSERT_TRUE(x.d.score.InsertPartAt(1, 500, 510, 520, 530, 540, 541));
        CMeasure* other = x.d.score.GetPart(1)->GetGrid()->GetSystem(0)->GetMeasure(0);
        // With a selection, the symbols at 500 and 400 both go to the lower of the two, 400, and
        // the unselected one at 200 is ignored. Without a selection, the part's lowest, 200,
        // applies to all three of its symbols. The second part has a single symbol at 300, which
        // already is its own lowest, so it stays there in both cases.
        ASSERT_NE(Chord(x.d.Cell(0, 0), 7001, 500, selected), nullptr);
        ASSERT_NE(Chord(x.d.Cell(1, 2), 7002, 400, selected), nullptr);
        ASSERT_NE(Chord(x.d.Cell(2, 1), 7003, 200, false), nullptr);
        ASSERT_NE(Chord(other, 7004, 300, false), nullptr);
        x.d.score.Recalc(nullptr);
        ExpectDoneUndoneRedone(x, [](CScoreEditController& c) { return c.AlignChordSymbols(); },
                               [selected](Controlled& y) {
                                   const CMeasure* second = y.d.score.GetPart(1)->GetGrid()->GetSystem(0)->GetMeasure(0);
                                   EXPECT_EQ(Height(y.d.Cell(0, 0), 7001), selected ? 400u : 200u);
                                   EXPECT_EQ(Height(y.d.Cell(1, 2), 7002), selected ? 400u : 200u);
                                   EXPECT_EQ(Height(y.d.Cell(2, 1), 7003), 200u);
                                   EXPECT_EQ(Height(second, 7004), 300u);
                               });
    }
}

TEST(ControllerStructure, AutoBeamingWithoutSelectedMeasuresShowsTheMessageAndRecordsNothing)
{
    Controlled x;
    CMessageBoxService& boxes = CMessageBoxService::Instance();
    // The message box service is shared by the process, so boxes recorded by earlier tests are
    // dropped before counting.
    boxes.ClearShown();
    const auto before = x.Save();
    EXPECT_FALSE(x.c->ApplyAutoBeaming());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, LoadStringText(IDS_SELECT_ALL_THEN_APPLY));
    EXPECT_EQ(x.Save(), before);
    EXPECT_FALSE(x.c->CanUndo());
    EXPECT_EQ(x.d.t->GetDepth(), 0);
    // The refused command must leave the controller's snapshot equal to the score's change
    // counter, meaning the cursor still counts as valid.
    EXPECT_EQ(x.c->GetSnapshot(), x.d.score.GetChangeCounter());
    boxes.ClearShown();
}

TEST(ControllerStructure, NudgeMovesTheSelectedVoicesByASteps)
{
    Controlled x;
    CMeasureFiller fill(*x.d.Cell(0, 0), 7000);
    CVerticalEventChunk* event = fill.Event(0x800);
    // Two voices share the first event, and only voice 0 is selected. That shows a nudge picks out
    // voices rather than whole events. The rest at the second event is selected too, as rests move
    // by their base pitch instead of a note position.
    CStemChunk* sharp = fill.Stem(event, 0, kQuarter, {{kA2, ACC_SHARP}});
    CStemChunk* other = fill.Stem(event, 1, kQuarter, {{kBottomLine, 0}});
    CRestChunk* rest = fill.Rest(fill.Event(0x4000), 0, kQuarter);
    ASSERT_TRUE(sharp && other && rest);
    x.d.Cell(0, 0)->RecalcTimes();
    event->RefreshPitches();
    // The rest's pitch is read before the command, because the expected value is one step from
    // wherever the rest starts.
    const int restAt = rest->GetBasePitch();
    sharp->Select();
    rest->Select();
    x.d.score.Recalc(nullptr);
    ExpectDoneUndoneRedone(x, [](CScoreEditController& c) { return c.NudgeSelection(1, 0); }, [&](Controlled&) {
        // a'' sharp becomes b'' sharp.
        EXPECT_EQ(sharp->GetNote(0)->GetPositionWord(), kA2 + 1);
        EXPECT_EQ(sharp->GetNote(0)->GetAccidental(), ACC_SHARP);
        EXPECT_EQ(other->GetNote(0)->GetPositionWord(), kBottomLine);
        EXPECT_EQ(rest->GetBasePitch(), restAt + 1);
    });
    // Ctrl+Down takes it back.
    ASSERT_TRUE(x.c->NudgeSelection(-1, 0));
    // The note is read through the pointer taken before two rounds of undo and redo, so these
    // steps have to change the chord in place rather than replace it with a new object.
    EXPECT_EQ(sharp->GetNote(0)->GetPositionWord(), kA2);
    // Without a selection nothing is recorded.
    sharp->Deselect();
    rest->Deselect();
    ASSERT_TRUE(x.c->Undo());
    // The undo has put back the state of the upward nudge, and it must not bring the selection
    // back, since the next call has to find nothing to move.
    const auto before = x.Save();
    EXPECT_FALSE(x.c->NudgeSelection(1, 0));
    EXPECT_EQ(x.Save(), before);
}

TEST(ControllerStructure, GraphCommandsAndTheValidationTheyLeave)
{
    struct Row {
        const char* name;
        std::function<bool(CScoreEditController&)> command;
        bool snapshotZeroed;   // the page's items were rebuilt: the next entry point validates
    };
    // The tempo commands leave the snapshot at zero, while the velocity commands leave it valid.
    // Code that uses the cursor after a tempo command therefore has to go through an entry point
    // that validates first.
    const Row rows[] = {
        {"reset tempo", [](CScoreEditController& c) { return c.ResetTempoGraph(); }, true},
        {"normalize tempo by 20%", [](CScoreEditController& c) { return c.NormalizeTempoGraph(0.2); }, true},
        {"reset velocity", [](CScoreEditController& c) { return c.ResetVelocityGraph(); }, false},
        {"normalize velocity by 80%", [](CScoreEditController& c) { return c.NormalizeVelocityGraph(0.8); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Controlled x;
        // Tempo marks of 60 (not displayed) and 120, chords of velocities 40 and 100.
        for (const auto& [id, position, bpm, displayed] : {std::tuple{7100u, 0x800, 60, false}, {7101u, 0x4000, 120, true}}) {
            auto mark = std::make_unique<CTempoMarkChunk>(id);
            mark->SetPosition(position);
            mark->SetTempoMark(4, 0, bpm, displayed);
            // The measure takes ownership of the mark; the moved-from pointer is empty afterwards.
            ASSERT_NE(x.d.Cell(1, 0)->AddChunk(std::move(mark)), nullptr);
        }
        Quarter(*x.d.Cell(0, 0), 7200, kBottomLine)->GetNote(0)->SetVelocityPercent(40);
        Quarter(*x.d.Cell(0, 1), 7300, kBottomLine)->GetNote(0)->SetVelocityPercent(100);
        // A second filler with its own ids adds another chord to the same measure. Staff 0 then
        // has velocities 40 and 100 in one bar, besides the 100 on staff 1.
        CMeasureFiller fill(*x.d.Cell(0, 0), 7400);
        CStemChunk* loud = fill.Stem(fill.Event(0x4000), 0, kQuarter);
        x.d.Cell(0, 0)->RecalcTimes();
        loud->GetVerticalEvent()->RefreshPitches();
        loud->GetNote(0)->SetVelocityPercent(100);
        x.d.score.Recalc(nullptr);
        // Validating here makes the snapshot non-zero, so a zero seen after the command was put
        // there by the command.
        x.c->ValidateCursor();
        ExpectDoneUndoneRedone(x, [&row](CScoreEditController& c) {
            // The snapshot is looked at inside the command, because the undo that follows in the
            // helper validates the cursor again and would hide a zero.
            const bool changed = row.command(c);
            EXPECT_EQ(c.GetSnapshot() == 0, row.snapshotZeroed);
            return changed;
        });
    }
    // Nothing to clean up: no step, and the snapshot stays.
    Controlled clean;
    // A score without tempo marks gives the command nothing to do. It returns false before
    // touching the snapshot, so the cursor stays valid.
    EXPECT_FALSE(clean.c->ResetTempoGraph());
    EXPECT_NE(clean.c->GetSnapshot(), 0u);
    EXPECT_FALSE(clean.c->CanUndo());
}

TEST(ControllerStructure, UndoAndRedoWithAnEmptyHistoryDoNothing)
{
    Controlled x;
    EXPECT_FALSE(x.c->CanUndo());
    EXPECT_FALSE(x.c->CanRedo());
    EXPECT_FALSE(x.c->Undo());
    EXPECT_FALSE(x.c->Redo());
    // A controller without a transaction has no history.
    CScoreEditController bare(&x.d.score, nullptr, nullptr);
    // With a null transaction there is nowhere to record a change, so editing commands must refuse
    // instead of changing the score without an undo step.
    EXPECT_FALSE(bare.CanUndo());
    EXPECT_FALSE(bare.AddSystem());
}

TEST(ControllerStructure, TwoSelectedBarsCopiedArePastedAtBarFive)
{
    InstalledClipboard installed;
    Controlled x(2, 8);
    // Each note has its own height, one to four steps above the bottom line, so the pasted note
    // can be traced to its source bar.
    Quarter(*x.d.Cell(1, 0), 7000, kBottomLine + 1);
    Quarter(*x.d.Cell(2, 0), 7100, kBottomLine + 2);
    Quarter(*x.d.Cell(3, 0), 7200, kBottomLine + 3);   // outside the selection
    Quarter(*x.d.Cell(1, 1), 7300, kBottomLine + 4);   // the staff below the block's top
    x.d.score.Recalc(nullptr);

    // Nothing selected: nothing copied; an empty clipboard pastes nothing.
    EXPECT_FALSE(x.c->CopyToClipboard());
    EXPECT_EQ(installed.clipboard.GetCopiedPart(), nullptr);
    EXPECT_FALSE(x.c->PasteFromClipboard());
    EXPECT_FALSE(x.c->CanUndo());

    // The selection covers bars 1 and 2 on both staves, yet the copy holds one staff by two bars:
    // only the top staff of the block is taken.
    for (const auto& [bar, staff] : {std::pair{1, 0}, {2, 0}, {1, 1}, {2, 1}}) x.d.Cell(bar, staff)->SelectWhole();
    const auto unchanged = x.Save();
    ASSERT_TRUE(x.c->CopyToClipboard());
    // Copying only reads the score, so neither the file nor the history may change.
    EXPECT_EQ(x.Save(), unchanged);
    EXPECT_FALSE(x.c->CanUndo());
    const CPart* copy = installed.clipboard.GetCopiedPart();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetGrid()->GetStaffCount(), 1);
    ASSERT_EQ(copy->GetGrid()->GetSystemCount(), 2);

    for (int bar : {1, 2}) {
        // The paste goes to the selected place, so the source bars must be deselected before bar 5
        // is chosen.
        x.d.Cell(bar, 0)->DeselectWhole();
        x.d.Cell(bar, 1)->DeselectWhole();
    }
    x.d.Cell(5, 0)->SelectWhole();
    ExpectDoneUndoneRedone(x, [](CScoreEditController& c) { return c.PasteFromClipboard(); }, [](Controlled& y) {
        // The copy is two bars long though only bar 5 is selected, so it fills bars 5 and 6. It
        // goes into bars that exist, which is why the count stays at eight and bars 4 and 7 stay
        // empty. Staff 1 gets nothing, as the copy has one staff.
        ASSERT_EQ(y.d.Grid().GetSystemCount(), 8);
        EXPECT_EQ(CountEvents(*y.d.Cell(4, 0)), 0);
        ASSERT_EQ(CountEvents(*y.d.Cell(5, 0)), 1);
        ASSERT_EQ(CountEvents(*y.d.Cell(6, 0)), 1);
        EXPECT_EQ(CountEvents(*y.d.Cell(7, 0)), 0);
        EXPECT_EQ(CountEvents(*y.d.Cell(5, 1)), 0);
        const auto* first = dynamic_cast<const CVerticalEventChunk*>(y.d.Cell(5, 0)->GetChunk(0));
        ASSERT_NE(first, nullptr);
        const auto* stem = dynamic_cast<const CStemChunk*>(first->GetVoiceEntry(0));
        ASSERT_NE(stem, nullptr);
        // One step above the bottom line is the note of bar 1, so the first copied bar has landed
        // in the first target bar.
        EXPECT_EQ(stem->GetNote(0)->GetPositionWord(), kBottomLine + 1);
        // The source bars keep their notes.
        EXPECT_EQ(CountEvents(*y.d.Cell(1, 0)), 1);
    });
}

TEST(ControllerStructure, CutCopiesTheBarsAndDeletesTheSelectionAsOneStep)
{
    struct Row {
        const char* name;
        int staves;
        std::function<void(Controlled&)> check;
    };
    // What happens to the selected measures depends on whether they cover every staff of their
    // bars. With one staff they do, and the bars themselves are removed; with two staves only the
    // top one is covered, so the bars must stay for the sake of the other.
    const Row rows[] = {
        {"whole bars go with their content", 1,
         [](Controlled& y) {
             // Six bars less two leave four. Bar 103 moves up from index 3 to 1 and brings its
             // note along.
             ASSERT_EQ(y.d.Grid().GetSystemCount(), 4);
             EXPECT_EQ(y.d.Bar(1)->GetId(), 103u);
             EXPECT_EQ(CountEvents(*y.d.Cell(1, 0)), 1);
         }},
        {"measures of the top staff are emptied, the staff below keeps its notes", 2,
         [](Controlled& y) {
             // The count stays at six, so bar 3 keeps its index and its note.
             ASSERT_EQ(y.d.Grid().GetSystemCount(), 6);
             EXPECT_EQ(CountEvents(*y.d.Cell(1, 0)), 0);
             EXPECT_EQ(CountEvents(*y.d.Cell(2, 0)), 0);
             EXPECT_EQ(CountEvents(*y.d.Cell(3, 0)), 1);
             EXPECT_EQ(CountEvents(*y.d.Cell(1, 1)), 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InstalledClipboard installed;
        Controlled x(row.staves, 6);
        Quarter(*x.d.Cell(1, 0), 7000, kBottomLine + 1);
        Quarter(*x.d.Cell(2, 0), 7100, kBottomLine + 2);
        Quarter(*x.d.Cell(3, 0), 7200, kBottomLine + 3);
        if (row.staves > 1) Quarter(*x.d.Cell(1, 1), 7300, kBottomLine + 4);
        x.d.score.Recalc(nullptr);
        // Without a selection nothing is cut.
        EXPECT_FALSE(x.c->CutToClipboard());
        EXPECT_FALSE(x.c->CanUndo());

        x.d.Cell(1, 0)->SelectWhole();
        x.d.Cell(2, 0)->SelectWhole();
        ExpectDoneUndoneRedone(x, [](CScoreEditController& c) { return c.CutToClipboard(); }, [&](Controlled& y) {
            row.check(y);
            // The clipboard must hold the bars as they were before the deletion: one staff, two
            // bars, and the first bar with its note.
            const CPart* copy = installed.clipboard.GetCopiedPart();
            ASSERT_NE(copy, nullptr);
            ASSERT_EQ(copy->GetGrid()->GetStaffCount(), 1);
            EXPECT_EQ(copy->GetGrid()->GetSystemCount(), 2);
            EXPECT_EQ(CountEvents(*copy->GetGrid()->GetSystem(0)->GetMeasure(0)), 1);
        });
        // One step: a single undo gives back the file before the cut.
        ASSERT_TRUE(x.c->Undo());
        EXPECT_FALSE(x.c->CanUndo());
    }
}

}  // namespace controller_structure_test

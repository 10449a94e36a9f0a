// Mouse gestures of the editing controller on a headless score view: clicks that only track, the
// selection rectangle and the measure block, the XOR rubber band and its autoscroll, zoom gestures,
// cancelling, the transaction closed at every button up, and nudge drags from link points.
#include "tests/view/ScoreViewFixture.h"

#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/Chunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// In these words two steps make one staff line and 0x88000 is the bottom line, so 0x88004 is the
// middle line and 0x88008 the top one.
constexpr int kMiddleLine = 0x88004;

// Gives each test a second controller beside the one of the view. It works on the same score and
// window but records into this fixture's own history, so a test can read transaction depth and
// undo steps directly. Gestures are driven by calling the controller's handlers, not by posting
// mouse messages.
class ControllerGesturesTest : public ScoreViewTest {
protected:
    void SetUp() override
    {
        ScoreViewTest::SetUp();
        // Undo finds the objects of its steps through the document's score.
        doc.data.SetScore(&doc.score, GetScoreModelFinder());
        // The history needs its document before the transaction is built on both of them, and the
        // controller in turn takes the transaction.
        history.SetDocument(&doc.data);
        transaction = std::make_unique<COperationTransaction>(&doc.data, &history, doc.data.GetIdCounter());
        // A controller of its own with the document's history, drawing on the view's window.
        controller = std::make_unique<CScoreEditController>(&doc.score, transaction.get(), view);
        // The controller keeps a zoom of its own. It has to match the view's, or the points built
        // by At would not land where the view draws.
        controller->SetZoom(view->GetZoom());
        ASSERT_TRUE(controller->EnsureValid());
        // Mode bits of 0 clear what an earlier test left in the palette manager, which is reached
        // through a global accessor; each test then picks its own mode.
        palette().SetToolMode(TOOLMODE_GROUP, 0);
    }
    void TearDown() override
    {
        // The timers belong to the window, so they are killed while it still exists; a tick must
        // not arrive for a controller that is gone.
        if (view && view->m_hWnd) {
            view->KillTimer(TIMER_CONTROLLER_AUTOSCROLL);
            view->KillTimer(TIMER_CONTROLLER_REFRESH);
        }
        // The controller holds a raw pointer to the view, so it goes before the base class takes
        // the view down.
        controller.reset();
        ScoreViewTest::TearDown();
    }
    CScoreEditController& C() { return *controller; }
    static CPaletteManager& palette() { return GetPaletteManager(); }
    void Mode(DWORD bits) { palette().SetToolMode(TOOLMODE_GROUP, bits); }

    // Looks only at the first line of the first page. Gives null when there is no page or line, or
    // when i is past the last staff; a negative i is not checked.
    CLineStaff* LineStaff(int i) const
    {
        CPageLine* line = doc.score.GetPage(0) ? doc.score.GetPage(0)->GetLine(0) : nullptr;
        return line && i < line->GetLineStaffCount() ? line->GetLineStaff(i) : nullptr;
    }
    // The bar comes first here, while At takes the staff first: At(3, 0, ...) points into Cell(0,
    // 3).
    CMeasure* Cell(int bar, int staff) const
    {
        return doc.score.GetPart(0)->GetGrid()->GetSystem(bar)->GetMeasure(staff);
    }
    // The document point at a staff position word of the line staff, x score units into its measure.
    tagDocPoint At(int lineStaff, int measure, int unitsIn, int positionWord)
    {
        CLineStaff* staff = LineStaff(lineStaff);
        // The offset is that of the staff's drawn left edge within the measure, so left - offset
        // is where the measure begins, in score units. Adding unitsIn and converting with ToPixels
        // gives x.
        const int left = staff->GetDrawnGeometry().left;
        int offset = 0;
        staff->GetOffsetInMeasure(staff->GetMeasures()[static_cast<size_t>(measure)], left, &offset);
        CScoreDrawer& d = C().GetDrawer();
        // The drawer converts positions relative to its current line staff, so this must come
        // before StaffPositionToY; otherwise y would belong to whichever staff was set last.
        d.SetCurrentLineStaff(staff);
        const int y = d.StaffPositionToY(positionWord);
        const int x = d.ToPixels(left - offset + unitsIn);
        return C().DocPointOf(CPoint(x, y));
    }
    // The whole score as saved bytes. Comparing two of these vectors shows whether anything that
    // reaches the file has changed.
    std::vector<BYTE> Save() { return part_records::SaveScore(doc.score); }

    // Members are destroyed in reverse order, so the history outlives the transaction that points
    // to it, and the transaction outlives the controller.
    COperationHistory history;
    std::unique_ptr<COperationTransaction> transaction;
    std::unique_ptr<CScoreEditController> controller;
};

TEST_F(ControllerGesturesTest, ACtrlClickOnlyTracksTheHotItem)
{
    Mode(TOOLMODE_SELECT);
    const tagDocPoint point = At(0, 0, 300, kMiddleLine);
    // The click counts as handled although no gesture starts: the state stays 0 and no band
    // exists, yet the line staff under the point becomes the current one.
    EXPECT_TRUE(C().OnLeftButtonDown(point, MK_LBUTTON | MK_CONTROL));
    EXPECT_EQ(0, C().GetGestureState());
    EXPECT_EQ(nullptr, C().GetRubberBand());
    EXPECT_TRUE(C().GetSelection().IsEmpty());
    EXPECT_EQ(LineStaff(0), C().GetLineStaff());
    C().OnLeftButtonUp(point);
    EXPECT_TRUE(C().GetSelection().IsEmpty());
}

TEST_F(ControllerGesturesTest, ASelectClickBeforeAnyBandCollectsNothing)
{
    Mode(TOOLMODE_SELECT);
    // Something selected before: the click clears it.
    Cell(0, 0)->SelectWhole();
    const tagDocPoint point = At(0, 0, 300, kMiddleLine);
    C().OnLeftButtonDown(point, MK_LBUTTON);
    // State 2 is the left-button selection drag. There is no pending selection yet because that is
    // collected by mouse moves, and none has come.
    EXPECT_EQ(2, C().GetGestureState());
    EXPECT_TRUE(C().GetSelection().IsEmpty());
    EXPECT_EQ(nullptr, C().GetPendingSelection());
    EXPECT_FALSE(Cell(0, 0)->IsWholeSelected());
    ASSERT_NE(nullptr, C().GetRubberBand());
    // The band keeps both pixels and score units. Before any move its anchor and its current
    // corner are the same point.
    EXPECT_EQ(point.pixels.x, C().GetRubberBand()->GetAnchor().x);
    EXPECT_EQ(point.units.x, C().GetRubberBand()->GetCurrent().xUnits);
    C().OnLeftButtonUp(point);
    EXPECT_EQ(nullptr, C().GetRubberBand());
}

TEST_F(ControllerGesturesTest, ALeftDragSelectsTheElementsInTheBand)
{
    Mode(TOOLMODE_SELECT);
    // The band runs from the left edge of measure 0 to the left edge of measure 1. It starts 12
    // steps above the top line (0x88014 - 0x88008) and ends 16 below the bottom line (0x88000 -
    // 0x87FF0), so it encloses the staff of the first measure.
    C().OnLeftButtonDown(At(0, 0, 0, 0x88014), MK_LBUTTON);
    const tagDocPoint end = At(0, 1, 0, 0x87FF0);
    C().OnMouseMove(end, MK_LBUTTON);
    ASSERT_NE(nullptr, C().GetPendingSelection());
    const size_t picked = C().GetPendingSelection()->GetItems().size();
    EXPECT_GT(picked, 0u);
    // A layout during the drag releases the picked items: the next move picks them again.
    doc.score.RaiseChangeCounter();
    // The point is the same as before, so only the raised change counter can make this move
    // collect again. An equal count shows that nothing was lost or taken twice.
    C().OnMouseMove(end, MK_LBUTTON);
    EXPECT_EQ(picked, C().GetPendingSelection()->GetItems().size());
    // Button up turns the pending selection into the main one, which is why the pending pointer is
    // null afterwards while the elements are marked.
    C().OnLeftButtonUp(end);
    const CScoreSelection& selection = C().GetSelection();
    ASSERT_FALSE(selection.GetElements().empty());
    for (CScoreObject* element : selection.GetElements()) EXPECT_TRUE(element->IsSelected());
    EXPECT_EQ(nullptr, C().GetPendingSelection());
    EXPECT_EQ(nullptr, C().GetRubberBand());
    EXPECT_EQ(0, C().GetGestureState());
}

TEST_F(ControllerGesturesTest, ARightDragSelectsTheFullBlockOfMeasures)
{
    Mode(TOOLMODE_SELECT);
    ASSERT_GE(LineStaff(0)->GetMeasures().size(), 2u);
    // Down and right, then up and left: the same block, staff-major.
    const bool upwardRows[] = {false, true};
    for (const bool upward : upwardRows) {
        SCOPED_TRACE(upward);
        // Clears the marks of the previous pass, so that the second direction has to produce the
        // block by itself.
        doc.score.GetPart(0)->DeselectAll();
        // Staves 0 to 2 and bars 0 to 1 give 3 x 2 = 6 measures. The x offsets of 400 and 100 lie
        // inside the measures, so touching a measure is enough to take it whole.
        const tagDocPoint topLeft = At(0, 0, 400, kMiddleLine);
        const tagDocPoint bottomRight = At(2, 1, 100, kMiddleLine);
        const tagDocPoint start = upward ? bottomRight : topLeft;
        const tagDocPoint end = upward ? topLeft : bottomRight;
        C().OnRightButtonDown(start, MK_RBUTTON);
        EXPECT_EQ(3, C().GetGestureState());
        C().OnMouseMove(At(1, upward ? 0 : 1, 300, kMiddleLine), MK_RBUTTON);
        C().OnMouseMove(end, MK_RBUTTON);
        C().OnRightButtonUp(end);
        // The order matters because the vectors are compared directly: both bars of staff 0, then
        // of staff 1, then of staff 2, whichever corner the drag began at.
        const std::vector<CMeasure*> block = {Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1), Cell(0, 2), Cell(1, 2)};
        EXPECT_EQ(block, C().GetSelection().GetMeasures());
        for (CMeasure* m : block) EXPECT_TRUE(m->IsWholeSelected());
        // The nearest neighbours outside the block, one staff further down and one bar further
        // right, must stay unmarked.
        EXPECT_FALSE(Cell(0, 3)->IsWholeSelected());
        EXPECT_FALSE(Cell(2, 0)->IsWholeSelected());
        EXPECT_EQ(0, C().GetGestureState());
        EXPECT_EQ(nullptr, C().GetRubberBand());
    }
}

TEST_F(ControllerGesturesTest, CtrlRightDragAddsItsBlockToTheMarksAlreadySet)
{
    // The second click decides the outcome: without Ctrl it drops the first measure's mark, with
    // Ctrl it keeps it.
    const struct {
        UINT flags;
        bool firstKept;
    } rows[] = {{MK_RBUTTON, false}, {MK_RBUTTON | MK_CONTROL, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.flags);
        Mode(TOOLMODE_SELECT);
        doc.score.GetPart(0)->DeselectAll();
        const tagDocPoint first = At(3, 0, 400, kMiddleLine);
        // Down and up at one point, with no move between them, still select the measure under the
        // pointer.
        C().OnRightButtonDown(first, MK_RBUTTON);
        C().OnRightButtonUp(first);
        ASSERT_TRUE(Cell(0, 3)->IsWholeSelected());
        const tagDocPoint second = At(3, 1, 100, kMiddleLine);
        C().OnRightButtonDown(second, r.flags);
        C().OnRightButtonUp(second);
        EXPECT_EQ(r.firstKept, Cell(0, 3)->IsWholeSelected());
        EXPECT_TRUE(Cell(1, 3)->IsWholeSelected());
        // The repaint's rebuild takes the selection from the marks.
        C().RebuildSelection();
        // With Ctrl both bars of staff 3 are marked, so the rebuild finds 2 measures; without it
        // only the second is left.
        EXPECT_EQ(r.firstKept ? 2u : 1u, C().GetSelection().GetMeasures().size());
    }
}

TEST_F(ControllerGesturesTest, TheBandIsATwoPixelXorFrameThatItsSecondDrawingTakesAway)
{
    Mode(TOOLMODE_ZOOM);
    // Outstanding paints are finished first; one arriving between two pixel reads would look like
    // a change made by the band.
    AfxPumpPending();
    const CPoint scroll = view->GetScrollPosition();
    // The controller works in document pixels, so the scroll position is added to a place in the
    // window.
    const CPoint a(scroll.x + 100, scroll.y + 120);
    // The band will be 80 by 60 pixels. A margin of 4 on each side makes the area 88 by 68, so
    // stray drawing just outside the frame would also show in the final comparison.
    const CRect area(a.x - 4, a.y - 4, a.x + 84, a.y + 64);
    C().OnLeftButtonDown(C().DocPointOf(a), MK_LBUTTON);
    EXPECT_EQ(6, C().GetGestureState());
    const std::vector<COLORREF> before = ScreenPixels(area);
    C().OnMouseMove(C().DocPointOf(CPoint(a.x + 80, a.y + 60)), MK_LBUTTON);
    const std::vector<COLORREF> framed = ScreenPixels(area);
    // Pixels are stored row by row. The anchor is 4 rows down and 4 columns in, so its index is 4
    // * 88 + 4 = 356.
    const auto at = [&](const std::vector<COLORREF>& pixels, int x, int y) {
        return pixels[static_cast<size_t>((y - area.top) * area.Width() + (x - area.left))];
    };
    // Two rows of the top edge and two columns of the left edge are inverted with 0x808080.
    for (const CPoint p : {CPoint(a.x + 40, a.y), CPoint(a.x + 40, a.y + 1), CPoint(a.x, a.y + 30), CPoint(a.x + 1, a.y + 30)})
        EXPECT_EQ(at(before, p.x, p.y) ^ 0x808080u, at(framed, p.x, p.y)) << p.x << "," << p.y;
    // The third row and the interior are unchanged, so the frame is two pixels thick and not
    // filled.
    EXPECT_EQ(at(before, a.x + 40, a.y + 2), at(framed, a.x + 40, a.y + 2));
    EXPECT_EQ(at(before, a.x + 40, a.y + 30), at(framed, a.x + 40, a.y + 30));
    // Back to the anchor: the last frame is drawn again and the window is as it was.
    C().OnMouseMove(C().DocPointOf(a), MK_LBUTTON);
    // XOR with the same value twice restores a pixel: 0xFFFFFF becomes 0x7F7F7F, then 0xFFFFFF
    // again. This holds only if the old frame is redrawn exactly where it was.
    EXPECT_EQ(before, ScreenPixels(area));
    C().CancelGesture(true);
}

TEST_F(ControllerGesturesTest, PastTheRightEdgeTheCornerStaysInsideAndAutoscrollTakesHalfTheOvershoot)
{
    Mode(TOOLMODE_ZOOM);
    view->ScrollToPosition(100, 100);
    const CPoint scroll = view->GetScrollPosition();
    // A scroll view limits positions to its scroll range, and the sums below count on exactly 100.
    ASSERT_EQ(CPoint(100, 100), scroll);
    const CRect client = C().GetGestureClientRect();
    ASSERT_FALSE(client.IsRectEmpty());
    C().OnLeftButtonDown(C().DocPointOf(CPoint(scroll.x + 200, scroll.y + 200)), MK_LBUTTON);
    // Inside the window no autoscroll runs.
    C().OnMouseMove(C().DocPointOf(CPoint(scroll.x + 300, scroll.y + 250)), MK_LBUTTON);
    // KillTimer returns FALSE when there is no such timer, so here it serves as a query for
    // whether autoscroll is running.
    EXPECT_FALSE(view->KillTimer(TIMER_CONTROLLER_AUTOSCROLL));
    const CPoint outside(scroll.x + client.right + 40, scroll.y + 250);
    C().OnMouseMove(C().DocPointOf(outside), MK_LBUTTON);
    ASSERT_NE(nullptr, C().GetRubberBand());
    // The pointer is 40 pixels past the right edge, but the corner is held 2 pixels inside it. The
    // y coordinate lies within the window and is left alone.
    EXPECT_EQ(scroll.x + client.right - 2, C().GetRubberBand()->GetCurrent().x);
    EXPECT_EQ(C().DocPointOf(CPoint(scroll.x + client.right - 2, 0)).units.x, C().GetRubberBand()->GetCurrent().xUnits);
    EXPECT_EQ(scroll.y + 250, C().GetRubberBand()->GetCurrent().y);
    // The move started the autoscroll timer; each tick scrolls half the overshoot.
    EXPECT_TRUE(view->KillTimer(TIMER_CONTROLLER_AUTOSCROLL));
    // The check above also removed the timer, so ticks happen only through these direct calls.
    // Half of 40 is 20, which moves the scroll from 100 to 120 and then to 140.
    C().OnTimer(TIMER_CONTROLLER_AUTOSCROLL);
    EXPECT_EQ(CPoint(120, 100), view->GetScrollPosition());
    // The corner moves with the scroll and stays 2 pixels inside the new right edge, so the band
    // grows although the mouse is still.
    EXPECT_EQ(120 + client.right - 2, C().GetRubberBand()->GetCurrent().x);
    C().OnTimer(TIMER_CONTROLLER_AUTOSCROLL);
    EXPECT_EQ(CPoint(140, 100), view->GetScrollPosition());
    C().CancelGesture(true);
}

TEST_F(ControllerGesturesTest, ARightClickInZoomModeZoomsOutByTheSquareRootOfTwo)
{
    Mode(TOOLMODE_ZOOM);
    const double before = view->GetZoom();
    const tagDocPoint point = At(0, 0, 300, kMiddleLine);
    C().OnRightButtonDown(point, MK_RBUTTON);
    EXPECT_EQ(7, C().GetGestureState());
    C().OnRightButtonUp(point);
    // The factor is 1 / sqrt(2): a zoom of 100 would become about 70.71.
    EXPECT_NEAR(before * 0.7071067811865475, view->GetZoom(), 1e-9);
    EXPECT_EQ(0, C().GetGestureState());
}

TEST_F(ControllerGesturesTest, CtrlDuringADragRemovesOnlyTheBandAnyOtherKeyCancelsTheSelections)
{
    // No key is sent. The flag given to CancelGesture stands for the key: false for Ctrl, true for
    // the others.
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        Mode(TOOLMODE_SELECT);
        // A selection from a first drag, then a second drag under way.
        C().OnRightButtonDown(At(3, 0, 400, kMiddleLine), MK_RBUTTON);
        C().OnRightButtonUp(At(3, 0, 400, kMiddleLine));
        ASSERT_FALSE(C().GetSelection().IsEmpty());
        // Ctrl keeps the mark on Cell(0, 3) from the first drag, so the checks after the cancel
        // can tell a kept selection from a cleared one.
        C().OnRightButtonDown(At(0, 0, 400, kMiddleLine), MK_RBUTTON | MK_CONTROL);
        C().OnMouseMove(At(1, 1, 100, kMiddleLine), MK_RBUTTON | MK_CONTROL);
        ASSERT_NE(nullptr, C().GetPendingSelection());
        C().CancelGesture(all);
        EXPECT_EQ(nullptr, C().GetRubberBand());
        EXPECT_EQ(0, C().GetGestureState());
        // With false the pending selection, the main selection and its marks survive; with true
        // all three are gone. The band and the gesture state go either way.
        EXPECT_EQ(!all, C().GetPendingSelection() != nullptr);
        EXPECT_EQ(!all, !C().GetSelection().IsEmpty());
        EXPECT_EQ(!all, Cell(0, 3)->IsWholeSelected());
        // A button up that comes after the cancel finds no gesture under way. The full cancel then
        // clears what the false pass kept.
        C().OnLeftButtonUp(At(1, 1, 100, kMiddleLine));
        C().CancelGesture(true);
    }
}

TEST_F(ControllerGesturesTest, EveryButtonUpClosesTheOpenTransactionLevels)
{
    struct Row {
        const char* name;
        DWORD mode;
        bool right;
    };
    const Row rows[] = {{"left select", TOOLMODE_SELECT, false},
                        {"right select", TOOLMODE_SELECT, true},
                        {"left zoom", TOOLMODE_ZOOM, false},
                        {"left insert", TOOLMODE_INSERT, false}};
    const double zoom = view->GetZoom();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Mode(r.mode);
        const tagDocPoint a = At(0, 0, 300, kMiddleLine);
        // A short drag of 20 units and one staff line, so that the button up ends a real movement
        // and not just a click.
        const tagDocPoint b = At(0, 0, 320, kMiddleLine + 2);
        if (r.right)
            C().OnRightButtonDown(a, MK_RBUTTON);
        else
            C().OnLeftButtonDown(a, MK_LBUTTON);
        C().OnMouseMove(b, r.right ? MK_RBUTTON : MK_LBUTTON);
        // An edit begun during the gesture and left open.
        transaction->Begin(IDS_EDIT_SHAPE_AND_POSITION);
        // Two nested levels are left open. A button up that closed only one would leave a depth of
        // 1.
        transaction->Begin(IDS_EDIT_SHAPE_AND_POSITION);
        if (r.right)
            C().OnRightButtonUp(b);
        else
            C().OnLeftButtonUp(b);
        EXPECT_EQ(0, transaction->GetDepth());
        EXPECT_EQ(0, C().GetGestureState());
        // The zoom gesture zoomed to its rectangle: back to the starting zoom for the next row.
        view->SetZoom(zoom);
        // View and controller each hold a zoom, so both are put back; otherwise the next row's
        // points would be computed at a different scale from the drawing.
        C().SetZoom(zoom);
    }
}

// Nudge drags: the stem tip of an up-stem dragged below its chord.
TEST_F(ControllerGesturesTest, ANudgeDragOfAStemTipBelowItsChordFlipsItDownAndUndoRestoresTheFile)
{
    Mode(TOOLMODE_NUDGE);
    CLineStaff* staff = LineStaff(0);
    ASSERT_NE(nullptr, staff);
    // Link points are built on demand. The staff lists indexes into a pool, and the loop allows
    // for an index that yields null.
    if (!staff->AreLinkPointsBuilt()) staff->BuildLinkPoints();
    const CLinkPoint* tip = nullptr;
    for (int index : staff->GetLinkPoints()) {
        const CLinkPoint* p = staff->GetLinkPool()->Get(index);
        const auto* stem = p ? dynamic_cast<const CStemChunk*>(p->element) : nullptr;
        // Takes the first link point of kind 5 on a stem that points up, since only such a stem
        // can show the flip.
        if (stem && p->kind == 5 && !stem->IsStemDown()) {
            tip = p;
            break;
        }
    }
    ASSERT_NE(nullptr, tip);
    auto* stem = dynamic_cast<CStemChunk*>(tip->element);
    const DWORD stemId = stem->GetId();
    CScoreDrawer& d = C().GetDrawer();
    d.SetCurrentLineStaff(staff);
    // A link point's x counts from the staff's drawn left edge in score units. Its position is a
    // fine one, so it goes through FinePositionToY and not StaffPositionToY.
    const CPoint from(d.ToPixels(static_cast<double>(staff->GetDrawnGeometry().left) + tip->x),
                      d.FinePositionToY(tip->position));
    // Straight down to four steps below the lowest note, which puts the tip on the other side of
    // the whole chord.
    const CPoint to(from.x, d.StaffPositionToY(stem->GetLowestNotePosition() - 4));
    const auto before = Save();

    C().OnLeftButtonDown(C().DocPointOf(from), MK_LBUTTON);
    EXPECT_EQ(CScoreEditController::kGestureNudge, C().GetGestureState());
    C().OnMouseMove(C().DocPointOf(to), MK_LBUTTON);
    C().OnLeftButtonUp(C().DocPointOf(to));
    EXPECT_EQ(0, transaction->GetDepth());
    EXPECT_EQ(0, C().GetGestureState());
    EXPECT_TRUE(stem->IsStemDown());
    // The length is signed and counted in 1/256 of a staff step, so four steps below the chord is
    // -4 * 256 = -1024.
    EXPECT_EQ(-4 * 256, stem->GetStemLength());
    ASSERT_TRUE(history.CanUndo());
    EXPECT_EQ(IDS_EDIT_SHAPE_AND_POSITION, history.GetUndoLabelId());
    const auto after = Save();
    // Without this check the undo comparison would also pass for a drag that changed nothing in
    // the file.
    EXPECT_NE(before, after);
    // A single undo must give back the saved file, so direction and length belong to one step.
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(before, Save());
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(after, Save());
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(stemId, stem->GetId());
}

TEST_F(ControllerGesturesTest, ANudgeClickOnTheSpotOrOffEveryLinkPointRecordsNothing)
{
    Mode(TOOLMODE_NUDGE);
    CLineStaff* staff = LineStaff(0);
    if (!staff->AreLinkPointsBuilt()) staff->BuildLinkPoints();
    ASSERT_FALSE(staff->GetLinkPoints().empty());
    const CLinkPoint* p = staff->GetLinkPool()->Get(staff->GetLinkPoints().front());
    CScoreDrawer& d = C().GetDrawer();
    d.SetCurrentLineStaff(staff);
    const CPoint on(d.ToPixels(static_cast<double>(staff->GetDrawnGeometry().left) + p->x), d.FinePositionToY(p->position));
    const auto before = Save();
    C().OnLeftButtonDown(C().DocPointOf(on), MK_LBUTTON);
    // Pressing on a link point starts the drag at once; whether there is anything to record is
    // settled at the button up.
    EXPECT_EQ(CScoreEditController::kGestureNudge, C().GetGestureState());
    C().OnLeftButtonUp(C().DocPointOf(on));
    // Far from every point: no drag starts.
    const tagDocPoint off = At(0, 0, 5, 0x88020);
    // 0x88020 lies 24 steps above the top line. The button goes up somewhere else, so this also
    // shows that a release without a drag edits nothing.
    C().OnLeftButtonDown(off, MK_LBUTTON);
    EXPECT_EQ(0, C().GetGestureState());
    C().OnLeftButtonUp(At(0, 0, 5, 0x88000));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(before, Save());
}

TEST_F(ControllerGesturesTest, SelectionCommandsFillTheMainSelectionFromTheModel)
{
    const CSystemManager& grid = *doc.score.GetPart(0)->GetGrid();
    const int bars = grid.GetSystemCount();
    // Select all: every measure of every staff, marked; the rectangle is the current page.
    C().SelectAllIn(-1, -1, -1);
    C().SelectAllOnPage();
    // One entry for each bar on each staff, so the count also rules out duplicates after two
    // select-all commands in a row.
    EXPECT_EQ(static_cast<size_t>(bars * whole_score::kStaves), C().GetSelection().GetMeasures().size());
    EXPECT_TRUE(Cell(bars - 1, 3)->IsWholeSelected());
    EXPECT_EQ(C().GetPageOrigin(true), C().GetSelection().GetBounds().TopLeft());
    // The whole part on the staff under the mouse: the other staves' marks go.
    C().OnMouseMove(At(1, 0, 300, kMiddleLine), 0);
    // A move with no button pressed is what sets the current line staff, and SelectEntirePart
    // takes its staff from there.
    ASSERT_EQ(LineStaff(1), C().GetLineStaff());
    C().SelectEntirePart();
    ASSERT_EQ(static_cast<size_t>(bars), C().GetSelection().GetMeasures().size());
    for (CMeasure* m : C().GetSelection().GetMeasures()) EXPECT_EQ(grid.GetStaff(1), m->GetStaff());
    EXPECT_FALSE(Cell(0, 0)->IsWholeSelected());
    // A range takes the marks of its bars on its staff only.
    C().SelectRange(1, 2, 1);
    // Both ends of the range are included: bars 1 and 2 on staff 1.
    EXPECT_EQ((std::vector<CMeasure*>{Cell(1, 1), Cell(2, 1)}), C().GetSelection().GetMeasures());
    std::unique_ptr<CScoreSelection> copy = C().CopySelection();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(C().GetSelection().GetMeasures(), copy->GetMeasures());
    EXPECT_EQ(C().GetSelection().GetMeasures(), C().GetSelectionForTranspose(1, 2, 1)->GetMeasures());
    // An element marked in the model comes back with the repaint's rebuild; nothing marked, no copy.
    doc.score.GetPart(0)->DeselectAll();
    CScoreObjectList objects;
    Cell(0, 2)->CollectObjects(objects);
    CStemChunk* stem = nullptr;
    // Keeps the first stem found in bar 0 of staff 2; later objects are passed over once stem is
    // set.
    for (CScoreObject* object : objects)
        if (!stem) stem = dynamic_cast<CStemChunk*>(object);
    ASSERT_NE(nullptr, stem);
    // Select changes only the mark in the model. The controller's selection follows when
    // RebuildSelection reads the marks, and the same goes for Deselect.
    stem->Select();
    C().RebuildSelection();
    EXPECT_EQ(std::vector<CScoreObject*>{stem}, C().GetSelection().GetElements());
    EXPECT_TRUE(C().GetSelection().GetMeasures().empty());
    stem->Deselect();
    C().RebuildSelection();
    EXPECT_TRUE(C().GetSelection().IsEmpty());
    // An empty selection is copied as null, not as an empty object, so callers have to check the
    // result.
    EXPECT_EQ(nullptr, C().CopySelection());
}

} // namespace

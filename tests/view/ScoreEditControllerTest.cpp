// The editing controller behind the score view: document points, validation against the score's
// change counter, navigation by part, page and line, go-to, the hot item highlighted on the window,
// the insertion guide, which line staves draw active, and the autoscroll timer.
#include "tests/view/ScoreViewFixture.h"

#include "render/layout/InsertCursor.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/Chunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/model/System.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The helpers work out positions from the laid-out staves at run time instead of fixed
// coordinates, so the tests hold at whatever zoom and layout the base fixture gives. Two scales
// are in play: score units, which do not depend on the zoom, and canvas pixels, which do.
class ScoreEditControllerTest : public ScoreViewTest {
protected:
    // Looks the controller up on each call and dereferences it unchecked, so it needs a view that
    // already has a controller.
    CScoreEditController& C() { return *view->GetController(); }

    // The window's pixels over a rectangle of canvas pixels, as the screen shows them now.
    std::vector<COLORREF> Pixels(const CRect& canvas)
    {
        // Pending paint messages must be delivered first, otherwise an invalidated area would
        // still show its old pixels and comparisons would run against a stale picture.
        AfxPumpPending();
        return ScreenPixels(canvas);
    }
    static int Count(const std::vector<COLORREF>& pixels, COLORREF colour)
    {
        // Matches the exact colour value, so a blended or nearly equal shade does not count. The
        // cast lets the result be compared with plain int literals.
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    // An x (score units on the canvas) of the line staff that no item taking the quarter-note tool
    // covers.
    int FreeX(const CLineStaff& staff)
    {
        // Item edges are stored relative to the staff's left edge, so x has g.left taken off
        // before each comparison. The scan starts 200 units in and goes in steps of 50.
        const tagDrawnStaffGeometry g = staff.GetDrawnGeometry();
        for (int x = g.left + 200; x < g.right; x += 50) {
            bool covered = false;
            for (const std::vector<int>* list : {&staff.GetPlainItems(), &staff.GetBarlineItems()})
                for (int index : *list) {
                    const CScreenItem* item = staff.GetItemPool()->Get(index);
                    // A margin of 100 units is kept on both sides. An item from 300 to 400 blocks
                    // the offsets 200 to 500, both included, so the first free candidate is 550.
                    if (item && item->left - 100 <= x - g.left && x - g.left <= item->right + 100 &&
                        item->MatchesTool(TOOLMODE_INSERT, ID_TOOL_NOTE_QUARTER, 0))
                        covered = true;
                }
            if (!covered) return x;
        }
        // With no free x the staff's left edge is returned, and a caller cannot tell this from a
        // found position.
        return g.left;
    }
    // Takes mixed scales: x in score units, y in canvas pixels. The x is truncated to a whole
    // pixel and the point's units are then derived from that pixel, so they can fall short of
    // unitsX: at zoom 33, 101 units become pixel 33, which reads back as 100.
    tagDocPoint Point(int unitsX, int pixelY) const
    {
        const double zoom = view->GetZoom();
        return CScoreEditController::MakeDocPoint(CPoint(static_cast<int>(unitsX * zoom / 100), pixelY), zoom);
    }
    // The first stem (not its marks) of the cursor's line staff (it takes the quarter-note tool in insert mode), the
    // point at its centre and its rectangle in canvas pixels.
    CScreenItem* NoteItem(tagDocPoint* centre, CRect* box)
    {
        // Returns null, with both outputs untouched, when there is no current line staff, when it
        // has no item pool or when no stem qualifies.
        CLineStaff* staff = C().GetLineStaff();
        if (!staff || !staff->GetItemPool()) return nullptr;
        CScreenItem* best = nullptr;
        for (int index : staff->GetPlainItems()) {
            // A pool lookup may give null and an item may have no element, so both are tested
            // before the tag is read.
            CScreenItem* item = staff->GetItemPool()->Get(index);
            if (item && item->element && item->element->GetTag() == TAG_STEM &&
                !(item->flags & (ITEM_MARKS_ABOVE | ITEM_MARKS_BELOW)) &&
                item->MatchesTool(TOOLMODE_INSERT, ID_TOOL_NOTE_QUARTER, 0)) {
                best = item;
                break;
            }
        }
        if (!best) return nullptr;
        CScoreDrawer& d = C().GetDrawer();
        // The drawer converts staff positions for its current line staff, so this must be set
        // before FinePositionToY is called; otherwise the heights would belong to whichever staff
        // was set last.
        d.SetCurrentLineStaff(staff);
        const int left = staff->GetDrawnGeometry().left;
        // Nothing is assumed about which of the two heights is the smaller, hence the min and max
        // below. CRect leaves out its right and bottom edges, so the 2 taken off and the 3 added
        // both give a margin of two pixels.
        const int y1 = d.FinePositionToY(best->top), y2 = d.FinePositionToY(best->bottom);
        *centre = Point(left + (best->left + best->right) / 2, (y1 + y2) / 2);
        *box = CRect(d.ToPixels(left + best->left) - 2, std::min(y1, y2) - 2, d.ToPixels(left + best->right) + 3,
                     std::max(y1, y2) + 3);
        return best;
    }
    // The quarter-note tool chosen and the mouse resting on the cursor's line staff's first note:
    // answers the note's item (null when there is none) and gives its rectangle.
    CScreenItem* HoverFirstNote(CRect* box = nullptr)
    {
        // The tool has to be chosen before TrackHover, which works with the palette's current
        // tool. Call this with the tool not yet chosen: selecting it a second time puts it away
        // again, as the guide test below relies on.
        GetPaletteManager().SelectTool(ID_TOOL_NOTE_QUARTER);
        tagDocPoint at;
        CRect itemBox;
        CScreenItem* item = NoteItem(&at, &itemBox);
        if (!item) return nullptr;
        // The return value tells whether another line staff became current. It is dropped here
        // because the point lies on the staff that is current already.
        C().TrackHover(at, false);
        if (box) *box = itemBox;
        // The pointer leads into the item pool, so it holds good just until the items are rebuilt
        // or the pool grows. Tests that go that far copy the element or index first.
        return item;
    }
};

// The formula is pixels * 100 / zoom, cut towards zero: 10 at zoom 33 is 30.3 and gives 30, and
// -10 gives -30 where rounding down would give -31. A zoom of 0 gives 0 units instead of a
// division by zero.
TEST(ScoreEditControllerPointTest, UnitsArePixelsTimes100OverTheZoomTruncated)
{
    const struct {
        int pixels;
        double zoom;
        int units;
    } rows[] = {{100, 200, 50}, {10, 33, 30}, {-10, 33, -30}, {7, 100, 7}, {5, 0, 5}};
    for (const auto& r : rows) {
        const tagDocPoint p = CScoreEditController::MakeDocPoint(CPoint(r.pixels, r.pixels), r.zoom);
        EXPECT_EQ(CPoint(r.units, r.units), p.units) << r.pixels << " at " << r.zoom;
        EXPECT_EQ(CPoint(r.pixels, r.pixels), p.pixels);
    }
}

// The controller keeps a snapshot of the score's change counter and validates lazily: some getters
// bring it up to date while others report the raw state. The order of the expectations therefore
// matters.
TEST_F(ScoreEditControllerTest, ValidationFollowsTheChangeCounterAndClampsTheCursor)
{
    ASSERT_NE(nullptr, view->GetController());
    ASSERT_TRUE(C().EnsureValid());
    EXPECT_EQ(doc.score.GetChangeCounter(), C().GetSnapshot());
    EXPECT_EQ(doc.score.GetPage(0), C().GetPage());
    EXPECT_EQ(0, C().GetLineStaffIndex());
    // Forward overruns are clamped to the last page by the next validation.
    C().GoTo(1, 3);
    C().NextPage();
    // GoTo counts pages from 1, so page 3 is index 2 and NextPage steps to 3, one past the end.
    // GetPageIndex and GetSnapshot do not validate, which is why the overrun and the zeroed
    // snapshot can be seen here.
    EXPECT_EQ(3, C().GetPageIndex());
    EXPECT_EQ(0u, C().GetSnapshot());
    // This call validates and pulls the index back from 3 to 2. Moved above the two expectations
    // before it, it would hide the overrun.
    EXPECT_TRUE(C().IsLastPage());
    EXPECT_EQ(2, C().GetPageIndex());
    EXPECT_EQ(doc.score.GetPage(2), C().GetPage());
    // A layout change moves the counter: the next entry lays out again.
    doc.score.RaiseChangeCounter();
    // Reading the snapshot does not refresh it, so the mismatch is still visible after the counter
    // has moved.
    EXPECT_NE(doc.score.GetChangeCounter(), C().GetSnapshot());
    // Called for its side effect: fetching the page validates, and that takes over the new counter
    // value.
    C().GetPage();
    EXPECT_EQ(doc.score.GetChangeCounter(), C().GetSnapshot());
}

TEST(ScoreEditControllerPagesTest, OnePageScoreClampsNextPageBack)
{
    CTestScoreDoc one;
    ASSERT_TRUE(whole_score::LoadAndLayOut(one.score, one.data, whole_score::MakeFile(2)));
    ASSERT_EQ(1, one.score.GetPageCount());
    // This controller has a score but null for its other two arguments, so navigation is shown to
    // work without a window.
    CScoreEditController c(&one.score, nullptr, nullptr);
    ASSERT_TRUE(c.EnsureValid());
    EXPECT_TRUE(c.IsLastPage());
    c.NextPage();
    // The raw index overshoots to 1, and the IsLastPage call that follows brings it back to 0.
    EXPECT_EQ(1, c.GetPageIndex());
    EXPECT_TRUE(c.IsLastPage());
    EXPECT_EQ(0, c.GetPageIndex());
    // Backwards stops at the first page.
    c.PreviousPage();
    EXPECT_EQ(0, c.GetPageIndex());
    EXPECT_FALSE(c.HasPreviousLine());
    EXPECT_FALSE(c.HasNextPage());
    // With no score at all the getters still answer, with an empty size here and a question mark
    // for the page name.
    EXPECT_EQ(CSize(0, 0), CScoreEditController(nullptr, nullptr, nullptr).GetPageSize());
    EXPECT_EQ(CString("?"), CScoreEditController(nullptr, nullptr, nullptr).GetPageName());
}

TEST_F(ScoreEditControllerTest, LinesAndPagesStepAcrossPageEdgesAndStopAtTheEnds)
{
    const int firstPageLines = doc.score.GetPage(0)->GetLineCount();
    const int lastPageLines = doc.score.GetPage(2)->GetLineCount();
    ASSERT_GT(firstPageLines, 1);
    ASSERT_TRUE(C().GoTo(1, 2));
    ASSERT_TRUE(C().HasPreviousLine());
    // The previous line of a page's first line is the last line of the page before.
    C().GoToPreviousLine();
    EXPECT_EQ(0, C().GetPageIndex());
    EXPECT_EQ(firstPageLines - 1, C().GetLineIndex());
    C().GoToNextLine();
    EXPECT_EQ(1, C().GetPageIndex());
    EXPECT_EQ(0, C().GetLineIndex());
    // At the very start nothing goes back.
    ASSERT_TRUE(C().GoTo(1, 1));
    EXPECT_FALSE(C().HasPreviousLine());
    EXPECT_FALSE(C().HasPreviousPage());
    C().GoToPreviousLine();
    C().GoToPreviousPage();
    C().PreviousPage();
    EXPECT_EQ(0, C().GetPageIndex());
    EXPECT_EQ(0, C().GetLineIndex());
    // At the very end nothing goes on.
    ASSERT_TRUE(C().GoTo(1, 3));
    for (int i = 0; i < lastPageLines + 2; ++i) C().GoToNextLine();
    EXPECT_EQ(2, C().GetPageIndex());
    EXPECT_EQ(lastPageLines - 1, C().GetLineIndex());
    EXPECT_FALSE(C().HasNextLine());
    EXPECT_FALSE(C().HasNextPage());
    EXPECT_FALSE(C().HasNextPart());
    C().GoToNextPage();
    C().GoToNextPart();
    EXPECT_EQ(2, C().GetPageIndex());
    // Going back by page lands on the first line of that page, unlike going back by line, which
    // lands on the last.
    C().GoToPreviousPage();
    EXPECT_EQ(1, C().GetPageIndex());
    EXPECT_EQ(0, C().GetLineIndex());
}

// The first argument of GoTo picks what is counted: 0 for parts, 1 for pages, 2 for measures.
// Parts and pages are numbered from 1, so 0 is rejected along with negative numbers.
TEST_F(ScoreEditControllerTest, GoToNumbersOutsideTheScoreMoveNothing)
{
    ASSERT_TRUE(C().GoTo(1, 2));
    C().GoToNextLine();
    const int line = C().GetLineIndex();
    // The score has one part and three pages, which makes part 2 and page 4 the first numbers past
    // the end. The last row uses a kind that does not exist.
    const struct {
        int kind, number;
    } rejected[] = {{0, 0}, {0, 2}, {0, -1}, {0, 1 << 30}, {1, 0}, {1, 4}, {1, -7}, {2, 100000}, {2, -3}, {5, 1}};
    for (const auto& r : rejected) {
        EXPECT_FALSE(C().GoTo(r.kind, r.number)) << r.kind << " " << r.number;
        EXPECT_EQ(1, C().GetPageIndex()) << r.kind << " " << r.number;
        EXPECT_EQ(line, C().GetLineIndex()) << r.kind << " " << r.number;
        EXPECT_NE(nullptr, C().GetPage());
    }
    EXPECT_TRUE(C().GoTo(0, 1));
    EXPECT_EQ(0, C().GetPageIndex());
    EXPECT_EQ(0, C().GetLineIndex());
    // A measure is found on the line that carries it.
    const CPageLine* last = doc.score.GetPage(2)->GetLine(doc.score.GetPage(2)->GetLineCount() - 1);
    // The number is read from the barline opening the line's first system, so the test does not
    // depend on how many measures the layout puts on each line.
    const int number = last->GetFirstSystem()->GetStartBarline()->GetBarNumber();
    ASSERT_TRUE(C().GoTo(2, number));
    EXPECT_EQ(last, C().GetPageLine());
}

TEST_F(ScoreEditControllerTest, PreviousPartFromASecondPartLandsOnTheFirstPartsLastPage)
{
    // The new part has no pages until Recalc lays the score out, so the page counts below must be
    // read after it.
    ASSERT_TRUE(doc.score.InsertPartAt(1, 900001, 900002, 900003, 900004, 900005, 900006));
    doc.score.Recalc(nullptr);
    ASSERT_EQ(2, doc.score.GetPartCount());
    const int firstPartPages = doc.score.GetPart(0)->GetPageCount();
    ASSERT_GE(doc.score.GetPageCount(), firstPartPages + 1);
    ASSERT_TRUE(C().GoTo(0, 2));
    EXPECT_EQ(1, C().GetPartIndex());
    // Page indices run on through the whole score and do not restart with each part. If the first
    // part has three pages, the second one opens at index 3, and going back to the first part
    // gives index 2.
    EXPECT_EQ(firstPartPages, C().GetPageIndex());
    EXPECT_TRUE(C().HasPreviousPart());
    EXPECT_TRUE(C().HasSeveralParts());
    C().GoToPreviousPart();
    EXPECT_EQ(0, C().GetPartIndex());
    EXPECT_EQ(firstPartPages - 1, C().GetPageIndex());
    EXPECT_EQ(0, C().GetLineIndex());
    C().GoToNextPart();
    EXPECT_EQ(1, C().GetPartIndex());
    EXPECT_EQ(firstPartPages, C().GetPageIndex());
    // A played item of the other part moves the cursor only when any part may be followed.
    doc.score.RebuildScreenItems();
    CLineStaff* played = doc.score.GetPage(0)->GetLine(1)->GetLineStaff(2);
    // The plain items are filled by the rebuild just above; without them there would be no item to
    // follow.
    ASSERT_TRUE(played && played->GetItemPool() && !played->GetPlainItems().empty());
    CScreenItem* item = played->GetItemPool()->Get(played->GetPlainItems().front());
    const CRect visible = view->GetVisibleRect();
    // The second argument confines following to the current part. The item lies in the first part
    // while the cursor is in the second, so the cursor stays; with false, below, it takes over the
    // item's page, line and staff.
    C().FollowItem(item, true, &visible);
    EXPECT_EQ(firstPartPages, C().GetPageIndex());
    C().FollowItem(item, false, &visible);
    EXPECT_EQ(0, C().GetPageIndex());
    EXPECT_EQ(1, C().GetLineIndex());
    EXPECT_EQ(2, C().GetLineStaffIndex());
    EXPECT_EQ(played, C().GetLineStaff());
}

TEST(ScoreEditControllerPagesTest, AScoreWithoutPagesValidatesOnceItHasSome)
{
    CTestScoreDoc empty;
    CScoreEditController c(&empty.score, nullptr, nullptr);
    EXPECT_FALSE(c.EnsureValid());
    // An index of -1 stands for having no page, and the size and origin fall back to zero.
    EXPECT_EQ(-1, c.GetPageIndex());
    EXPECT_EQ(CSize(0, 0), c.GetPageSize());
    EXPECT_EQ(CPoint(0, 0), c.GetPageOrigin(true));
    EXPECT_FALSE(c.GoTo(1, 1));
    // The same controller is used on after loading, without being told: the next EnsureValid call
    // finds the pages by itself and starts at the first.
    ASSERT_TRUE(whole_score::LoadAndLayOut(empty.score, empty.data, whole_score::MakeFile(2)));
    EXPECT_TRUE(c.EnsureValid());
    EXPECT_EQ(0, c.GetPageIndex());
    EXPECT_EQ(empty.score.GetPage(0), c.GetPage());
}

TEST_F(ScoreEditControllerTest, TheStemBitFollowsThePointerAboveOrBelowTheMiddleLine)
{
    CPaletteManager& palette = GetPaletteManager();
    CLineStaff* staff = C().GetLineStaff();
    ASSERT_NE(nullptr, staff);
    CScoreDrawer& d = C().GetDrawer();
    d.SetCurrentLineStaff(staff);
    // The drawer translates positions for the staff set as current just above. Larger positions
    // lie higher on the staff, so +2 is above the middle line and -2 below it.
    const int above = d.StaffPositionToY(STAFF_SELECT_CURRENT | (CLineStaff::kMiddleLinePosition + 2));
    const int below = d.StaffPositionToY(STAFF_SELECT_CURRENT | (CLineStaff::kMiddleLinePosition - 2));
    const int x = staff->GetDrawnGeometry().left + 1000;
    // The stem points up when the pointer is above the middle line, and the invert bit turns that
    // around: above with invert gives down, below with invert gives up.
    const struct {
        DWORD mode;
        int row;
        bool up;
    } rows[] = {
        {TOOLMODE_INSERT, above, true},
        {TOOLMODE_INSERT, below, false},
        {TOOLMODE_INSERT | TOOLMODE_STEM_INVERT, above, false},
        {TOOLMODE_INSERT | TOOLMODE_STEM_INVERT, below, true},
    };
    for (const auto& r : rows) {
        // The first argument is the mask of bits to replace. A full mask sets the mode to exactly
        // the row's value, so a stem bit left by the row before cannot leak into this one.
        palette.SetToolMode(~DWORD{0}, r.mode);
        C().UpdateStemDirection(Point(x, r.row));
        EXPECT_EQ(r.up, palette.IsMode(TOOLMODE_STEM_UP)) << r.mode << " " << r.row;
    }
    // The hand and zoom tools leave the bit alone.
    for (DWORD tool : {TOOLMODE_HAND, TOOLMODE_ZOOM}) {
        // The bit is set beforehand and the pointer is below the middle line, where insert mode
        // would clear it. Finding it still set shows that these tools skip the update.
        palette.SetToolMode(~DWORD{0}, tool | TOOLMODE_STEM_UP);
        C().UpdateStemDirection(Point(x, below));
        EXPECT_TRUE(palette.IsMode(TOOLMODE_STEM_UP)) << tool;
    }
}

TEST_F(ScoreEditControllerTest, AHoveredNoteTurnsTheHighlightColourAndLosesItWhenLeft)
{
    GetPaletteManager().SelectTool(ID_TOOL_NOTE_QUARTER);
    ASSERT_TRUE(GetPaletteManager().IsMode(TOOLMODE_INSERT));
    tagDocPoint at;
    CRect box;
    CScreenItem* item = NoteItem(&at, &box);
    ASSERT_NE(nullptr, item);
    const COLORREF highlight = C().GetDrawer().GetPaletteColor(PALETTE_HIGHLIGHTED);
    // The highlight colour must be absent at the start, or the counts above zero further down
    // would prove nothing.
    ASSERT_EQ(0, Count(Pixels(box), highlight));
    CLineStaff* staff = C().GetLineStaff();
    // False means that the current line staff did not change; the hot item may still have, as the
    // next lines show.
    EXPECT_FALSE(C().TrackHover(at, false));
    EXPECT_NE(nullptr, C().GetHotItem());
    EXPECT_EQ(item->element, C().GetHotItem()->element);
    EXPECT_GT(Count(Pixels(box), highlight), 0);
    // A repaint draws the hot item highlighted again.
    view->Invalidate(TRUE);
    AfxPumpPending();
    EXPECT_GT(Count(Pixels(box), highlight), 0);
    // Between two staves no new line staff is picked and the hot item goes.
    CScoreDrawer& d = C().GetDrawer();
    CLineStaff* below = C().GetPageLine()->GetLineStaff(1);
    ASSERT_NE(nullptr, below);
    d.SetCurrentLineStaff(staff);
    // This height has to be computed before the drawer switches to the staff below, because the
    // same call would then refer to that staff.
    const int bottomOfFirst = d.StaffPositionToY(STAFF_SELECT_CURRENT | staff->GetBottomLinePosition());
    d.SetCurrentLineStaff(below);
    const int topOfSecond = d.StaffPositionToY(STAFF_SELECT_CURRENT | below->GetTopLinePosition());
    ASSERT_LT(bottomOfFirst + 4, topOfSecond);
    // The x is kept clear of the upper staff's items that take the tool, margin included, so the
    // pointer is not over one of them while it is between the staves.
    const tagDocPoint gap = Point(FreeX(*staff), (bottomOfFirst + topOfSecond) / 2);
    EXPECT_FALSE(C().TrackHover(gap, false));
    EXPECT_EQ(staff, C().GetLineStaff());
    EXPECT_EQ(nullptr, C().GetHotItem());
    EXPECT_EQ(0, Count(Pixels(box), highlight));
    // With the armed cluster tool in insert mode the hot item stays.
    C().TrackHover(at, false);
    GetPaletteManager().SelectTool(ID_TOOL_CLUSTER);
    C().TrackHover(gap, false);
    // The same gap point dropped the hot item a moment ago, so it is the armed tool that keeps it
    // now.
    EXPECT_EQ(item, C().GetHotItem());
}

TEST_F(ScoreEditControllerTest, TheStaffBelowBecomesCurrentUnderTheMouseButNotWithCapsLock)
{
    CScoreDrawer& d = C().GetDrawer();
    CLineStaff* first = C().GetLineStaff();
    CLineStaff* below = C().GetPageLine()->GetLineStaff(1);
    ASSERT_NE(nullptr, below);
    d.SetCurrentLineStaff(below);
    const int middle = d.StaffPositionToY(STAFF_SELECT_CURRENT | CLineStaff::kMiddleLinePosition);
    const tagDocPoint on = Point((below->GetDrawnGeometry().left + below->GetDrawnGeometry().right) / 2, middle);
    // Caps Lock switches on the press, so a press and release flip it once. Messages are pumped
    // before GetKeyState, because that call reflects the key messages this thread has already
    // taken from its queue.
    display.InjectKey(VK_CAPITAL, true);
    display.InjectKey(VK_CAPITAL, false);
    AfxPumpPending();
    // The low bit is the toggle state; the high bit would tell whether the key is held down.
    const bool capsOn = (GetKeyState(VK_CAPITAL) & 1) != 0;
    // Where the injected key does not leave the lock on, this half is skipped and the plain hover
    // is still tested.
    if (capsOn) {
        EXPECT_FALSE(C().TrackHover(on, false));
        EXPECT_EQ(first, C().GetLineStaff());
        // The lock is flipped back, since the hover below must be able to change the staff.
        display.InjectKey(VK_CAPITAL, true);
        display.InjectKey(VK_CAPITAL, false);
        AfxPumpPending();
    }
    EXPECT_TRUE(C().TrackHover(on, false));
    EXPECT_EQ(below, C().GetLineStaff());
    EXPECT_EQ(1, C().GetLineStaffIndex());
}

TEST_F(ScoreEditControllerTest, TheGuideDrawnAndErasedRestoresThePixels)
{
    GetPaletteManager().SelectTool(ID_TOOL_NOTE_QUARTER);
    CLineStaff* staff = C().GetLineStaff();
    ASSERT_NE(nullptr, staff);
    CScoreDrawer& d = C().GetDrawer();
    d.SetCurrentLineStaff(staff);
    const tagDrawnStaffGeometry g = staff->GetDrawnGeometry();
    ASSERT_LT(g.left, g.right);
    // Three positions above the top line, where the guide has to show more than the staff's own
    // lines.
    const int row = d.StaffPositionToY(STAFF_SELECT_CURRENT | (staff->GetTopLinePosition() + 3));
    const int x = g.left + (g.right - g.left) / 3;
    const tagDocPoint on = Point(x, row);
    const CRect box(on.pixels.x - 30, row - 40, on.pixels.x + 30, row + 40);
    // This picture, taken before a guide is drawn, is the reference for each later check that
    // erasing leaves nothing behind.
    const std::vector<COLORREF> before = Pixels(box);
    C().MoveInsertCursor(on);
    EXPECT_TRUE(C().IsInsertCursorVisible());
    EXPECT_NE(before, Pixels(box));
    // Moved again to the same place: erased and drawn once more.
    C().MoveInsertCursor(on);
    EXPECT_NE(before, Pixels(box));
    // Two points lie 200 units beyond either end of the staff. The third uses the pixel pair (-1,
    // -1), by which the controller is told that the mouse has left.
    const struct {
        const char* name;
        tagDocPoint point;
    } hidden[] = {
        {"left of the staff", Point(g.left - 200, row)},
        {"right of the staff", Point(g.right + 200, row)},
        {"mouse left the window", CScoreEditController::MakeDocPoint(CPoint(-1, -1), view->GetZoom())},
    };
    for (const auto& h : hidden) {
        // The guide is shown again for each row. Without this, the second and third rows would
        // start with it already hidden and could not fail.
        C().MoveInsertCursor(on);
        C().MoveInsertCursor(h.point);
        EXPECT_FALSE(C().IsInsertCursorVisible()) << h.name;
        EXPECT_EQ(before, Pixels(box)) << h.name;
    }
    // A highlight drawn meanwhile takes the guide off and puts it back.
    C().MoveInsertCursor(on);
    // The expected picture now includes the guide, so the check below fails both if the guide is
    // lost and if it is drawn in the wrong place.
    const std::vector<COLORREF> shown = Pixels(box);
    tagDocPoint at;
    CRect itemBox;
    if (CScreenItem* item = NoteItem(&at, &itemBox)) {
        C().DrawItemHighlight(item, false, true);
        EXPECT_EQ(shown, Pixels(box));
    }
    // Without a note tool no guide is drawn.
    C().MoveInsertCursor(CScoreEditController::MakeDocPoint(CPoint(-1, -1), view->GetZoom()));
    // The tool is already chosen, so selecting it again puts it away and leaves no note tool.
    GetPaletteManager().SelectTool(ID_TOOL_NOTE_QUARTER);
    C().MoveInsertCursor(on);
    EXPECT_FALSE(C().IsInsertCursorVisible());
    EXPECT_EQ(before, Pixels(box));
}

TEST_F(ScoreEditControllerTest, APlayHighlightThatRebuildsTheItemsDropsTheHotItem)
{
    CScreenItem* item = HoverFirstNote();
    ASSERT_NE(nullptr, item);
    ASSERT_EQ(item, C().GetHotItem());
    // The element is taken out of the item now, because the item record is released by the next
    // steps while the element lives on.
    CChunk* element = item->element;
    ASSERT_NE(nullptr, element);
    // With its items gone, the play highlight has to build them anew, which is the case under
    // test.
    element->ClearScreenItems();
    const DWORD counter = doc.score.GetChangeCounter();
    view->OnPlayHighlight(element, false);
    EXPECT_FALSE(element->GetScreenItems().empty());
    // The counter stands still, so a changed counter cannot be what makes the next EnsureValid
    // call drop the hot item.
    EXPECT_EQ(counter, doc.score.GetChangeCounter());
    // The next entry lays out again and forgets the released item.
    EXPECT_TRUE(C().EnsureValid());
    EXPECT_EQ(nullptr, C().GetHotItem());
    // The scan pane and a missing element are ignored.
    view->OnPlayHighlight(nullptr, true);
    EXPECT_TRUE(C().EnsureValid());
}

TEST_F(ScoreEditControllerTest, ActiveLineStavesByModeAndSetting)
{
    ASSERT_TRUE(C().EnsureValid());
    CPageLine* line = C().GetPageLine();
    CLineStaff* current = C().GetLineStaff();
    CLineStaff* other = line->GetLineStaff(1);
    // A staff on another page, to tell "every staff" apart from "the staves of the current line"
    // in the checks below.
    CLineStaff* elsewhere = doc.score.GetPage(1)->GetLine(0)->GetLineStaff(0);
    ASSERT_TRUE(other && elsewhere);
    app.SetBool(PROP_SHOW_ACTIVE_STAFF, true);
    EXPECT_TRUE(C().IsLineStaffActive(current));
    // The starting rule: with the setting on and no exception in force, the current line staff is
    // active and its neighbour is not. Each case below changes one condition and puts it back, so
    // the cases stay independent.
    EXPECT_FALSE(C().IsLineStaffActive(other));
    // The hand tool draws every staff active.
    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_HAND);
    EXPECT_TRUE(C().IsLineStaffActive(other));
    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_INSERT);
    // So does a playing song.
    doc.playing = true;
    EXPECT_TRUE(C().IsLineStaffActive(other));
    doc.playing = false;
    // A per-line dialog shows the current line's staves active.
    C().SetPerLineDialog(true);
    EXPECT_TRUE(C().IsLineStaffActive(other));
    // The dialog widens the active area to the current line and no further; a staff on another
    // page stays inactive.
    EXPECT_FALSE(C().IsLineStaffActive(elsewhere));
    C().SetPerLineDialog(false);
    // A graph drawn over the staves: nothing is active.
    C().SetGraphsShown(true, false);
    EXPECT_FALSE(C().IsLineStaffActive(current));
    C().SetGraphsShown(false, false);
    // "Show active staff" off: every line staff is active.
    app.SetBool(PROP_SHOW_ACTIVE_STAFF, false);
    EXPECT_TRUE(C().IsLineStaffActive(other));
    EXPECT_TRUE(C().IsLineStaffActive(elsewhere));
    // Full-page display: active whatever else holds.
    app.SetBool(PROP_SHOW_ACTIVE_STAFF, true);
    // The setting is on again, and under it the other staff was refused at the start. A true
    // answer in preview therefore shows that full-page display outranks the setting and the
    // graphs.
    C().SetGraphsShown(true, true);
    view->EnterPrintPreview();
    EXPECT_TRUE(C().IsLineStaffActive(other));
    view->LeavePrintPreview();
    C().SetGraphsShown(false, false);
}

TEST_F(ScoreEditControllerTest, GraphViewsPutTheToolsAsideAndBringThemBack)
{
    CPaletteManager& palette = GetPaletteManager();
    palette.SelectTool(16405);
    // A tool and a mode are both set so that each can be seen to be cleared by the graph view and
    // restored after it.
    palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_NUDGE);
    C().SelectVelocity();
    C().SetGraphDisplayMode(2);
    EXPECT_EQ(2, C().GetGraphDisplayMode());
    EXPECT_TRUE(C().ShowsVelocity());
    EXPECT_EQ(0u, palette.GetToolMode() & TOOLMODE_GROUP);
    EXPECT_EQ(0u, palette.GetCurrentTool());
    // Mode 0 hides the graph and brings back the saved tool and mode. The choice of velocity is
    // kept, so it still holds when the graph is hidden.
    C().SetGraphDisplayMode(0);
    EXPECT_TRUE(C().IsGraphHidden());
    EXPECT_TRUE(C().ShowsVelocity());
    EXPECT_EQ(16405u, palette.GetCurrentTool());
    EXPECT_EQ(TOOLMODE_NUDGE, palette.GetToolMode() & TOOLMODE_GROUP);
}

TEST_F(ScoreEditControllerTest, AutoscrollMovesByHalfTheOvershootAndCarriesThePoint)
{
    // The window's area right of and below the rulers, in client points.
    const CRect client = C().GetGestureClientRect();
    view->ScrollToPosition(100, 100);
    const CPoint scroll = view->GetScrollPosition();
    // Confirms that the canvas is large enough to scroll this far, since a clamped position would
    // spoil the arithmetic below.
    ASSERT_EQ(CPoint(100, 100), scroll);
    // Inside the window: nothing scrolls.
    C().SetLastMouse(C().DocPointOf(CPoint(scroll.x + 50, scroll.y + 50)));
    C().OnTimer(TIMER_CONTROLLER_AUTOSCROLL);
    EXPECT_EQ(scroll, view->GetScrollPosition());
    // 40 pixels right of and 20 above the window.
    const CPoint outside(scroll.x + client.right + 40, scroll.y + client.top - 20);
    C().SetLastMouse(C().DocPointOf(outside));
    C().OnTimer(TIMER_CONTROLLER_AUTOSCROLL);
    // Half of the 40 pixels is 20, so x goes from 100 to 120; half of the 20 above is 10, so y
    // goes from 100 to 90.
    EXPECT_EQ(CPoint(120, 90), view->GetScrollPosition());
    // The stored point moves by the same amount as the view. It therefore stays equally far
    // outside the window, and the next tick can scroll on without a mouse move.
    EXPECT_EQ(CPoint(outside.x + 20, outside.y - 10), C().GetLastMouse().pixels);
    // The score units are worked out again from the moved pixels; leaving them would make the two
    // halves of the point disagree.
    EXPECT_EQ(C().DocPointOf(C().GetLastMouse().pixels).units, C().GetLastMouse().units);
    // At the origin nothing scrolls further up or left.
    view->ScrollToPosition(0, 0);
    // Half the overshoot would be -15 in each direction, but the position may not go below zero.
    C().SetLastMouse(C().DocPointOf(CPoint(-30, -30)));
    C().OnTimer(TIMER_CONTROLLER_AUTOSCROLL);
    EXPECT_EQ(CPoint(0, 0), view->GetScrollPosition());
}

} // namespace

namespace {

TEST_F(ScoreEditControllerTest, APlayedTiedNoteHighlightsItsWholeChainFromTheFirst)
{
    CLineStaff* staff = C().GetLineStaff();
    ASSERT_NE(nullptr, staff);
    std::vector<CNoteChunk*> notes;
    // A note can own several items on the staff, so repeats are dropped, and the notes stay in the
    // order of the item list.
    for (int index : staff->GetPlainItems())
        if (auto* note = dynamic_cast<CNoteChunk*>(staff->GetItemPool()->Get(index)->element))
            if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    ASSERT_GE(notes.size(), 3u);
    ASSERT_TRUE(notes[0]->TieTo(notes[1]));
    ASSERT_TRUE(notes[1]->TieTo(notes[2]));
    // The last note of the chain sounds: every note of the chain lights up; then it stops.
    view->OnPlayHighlight(notes[2], true);
    // Just the last note is reported as sounding, so the highlight must go back along both ties to
    // reach the first.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(notes[static_cast<size_t>(i)]->IsHighlighted()) << i;
    view->OnPlayHighlight(notes[2], false);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(notes[static_cast<size_t>(i)]->IsHighlighted()) << i;
    // The ties start at the first two notes; the third starts none and needs no call.
    notes[0]->Untie();
    notes[1]->Untie();
}

}  // namespace

namespace {

TEST_F(ScoreEditControllerTest, APointOnAnotherPageMakesItCurrent)
{
    ASSERT_TRUE(C().EnsureValid());
    const auto& frames = C().GetDrawer().GetPageFrames();
    ASSERT_EQ(3u, frames.size());
    const CPoint insideSecond((frames[1].left + frames[1].right) / 2, (frames[1].top + frames[1].bottom) / 2);
    // Fills in the score units alone, which is the scale the page frames are given in.
    auto at = [](CPoint units) {
        tagDocPoint p;
        p.units = units;
        return p;
    };
    // True means that the current page changed, which is why the repeated call below gives false.
    EXPECT_TRUE(C().HitTestPage(at(insideSecond)));
    EXPECT_EQ(1, C().GetPageIndex());
    EXPECT_EQ(doc.score.GetPage(1), C().GetPage());
    // The frames are in score units and the cursor's page origin is in canvas pixels, hence the
    // conversion.
    EXPECT_EQ(CPoint(C().GetDrawer().ToPixels(frames[1].left), C().GetDrawer().ToPixels(frames[1].top)),
              C().GetCursorPageOrigin());
    // The same page again, or the grey around the pages, changes nothing.
    EXPECT_FALSE(C().HitTestPage(at(insideSecond)));
    EXPECT_FALSE(C().HitTestPage(at(CPoint(-5000, -5000))));
    EXPECT_EQ(1, C().GetPageIndex());
}

TEST_F(ScoreEditControllerTest, VoiceUsageTablesStartCleared)
{
    int part[100][4];
    int line[100][4];
    // Both tables are filled with a value no check expects, so an entry that the calls fail to
    // clear shows up. In the list the arrays decay to row pointers, which lets one loop serve
    // both.
    for (auto* table : {part, line})
        for (int s = 0; s < 100; ++s)
            for (int v = 0; v < 4; ++v) table[s][v] = 7;
    C().GetPartVoiceUsage(part);
    C().GetLineVoiceUsage(line);
    // The first staff plays in its first voice; no staff past the four of the score uses any.
    EXPECT_EQ(1, part[0][0]);
    EXPECT_EQ(1, line[0][0]);
    // The score has four staves, numbered 0 to 3, so rows 4 to 99 must come back as zero.
    for (int s = 4; s < 100; ++s)
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(0, part[s][v]) << s;
            EXPECT_EQ(0, line[s][v]) << s;
        }
}

}  // namespace

namespace {

TEST_F(ScoreEditControllerTest, ActivationAttachesTheDocumentsPaletteStateAndDestructionLetsItGo)
{
    view->OnActivateView(TRUE, view, view);
    EXPECT_EQ(doc.data.GetPaletteState(), GetPaletteManager().GetTarget());
    {
        // The second document lives in this inner block, so it is gone before the first view is
        // activated again at the end.
        CTestScoreDoc other;
        ASSERT_TRUE(whole_score::LoadAndLayOut(other.score, other.data, whole_score::MakeFile(2)));
        // The view is created with new and not deleted here: an MFC view deletes itself once its
        // window is destroyed.
        auto* second = new CKantorel4View;
        other.AddView(second);
        ASSERT_TRUE(second->Create(nullptr, "Second", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &top, 3));
        // Called by hand because no frame window is there to send the initial update.
        second->OnInitialUpdate();
        // The first document keeps the tools chosen while its view was active.
        GetPaletteManager().SelectTool(ID_TOOL_NOTE_QUARTER);
        second->OnActivateView(TRUE, second, view);
        EXPECT_TRUE(doc.data.GetPaletteState()->IsToolSelected(3));
        EXPECT_EQ(other.data.GetPaletteState(), GetPaletteManager().GetTarget());
        // The window has to go while its document still exists. Afterwards the palette manager
        // must have no target, since the palette state it pointed to is about to disappear with
        // that document.
        second->DestroyWindow();
        AfxPumpPending();
        EXPECT_EQ(nullptr, GetPaletteManager().GetTarget());
    }
    view->OnActivateView(TRUE, view, view);
    EXPECT_EQ(doc.data.GetPaletteState(), GetPaletteManager().GetTarget());
}

}  // namespace

namespace {

TEST_F(ScoreEditControllerTest, AFollowedItemsLineScrollsIntoTheWindow)
{
    doc.score.RebuildScreenItems();
    // The last line of the last page is the furthest from the top, so following it from position
    // (0, 0) cannot succeed without scrolling.
    CPageLine* target = doc.score.GetPage(2)->GetLine(doc.score.GetPage(2)->GetLineCount() - 1);
    CLineStaff* staff = target->GetLineStaff(1);
    ASSERT_TRUE(staff && !staff->GetPlainItems().empty());
    CScreenItem* item = staff->GetItemPool()->Get(staff->GetPlainItems().back());
    view->ScrollToPosition(0, 0);
    const CRect before = view->GetVisibleRect();
    C().FollowItem(item, true, &before);
    EXPECT_EQ(target, C().GetPageLine());
    const CRect after = view->GetVisibleRect();
    CScoreDrawer& d = C().GetDrawer();
    const CPoint first = d.GetLineStaffCorner(target->GetFirstLineStaff());
    const CPoint last = d.GetLineStaffCorner(target->GetLastLineStaff());
    EXPECT_NE(before, after);
    EXPECT_LE(after.top, first.y);
    // The corner is a staff's top, so the last staff's height is added to make sure the line is
    // visible down to its lower edge.
    EXPECT_GE(after.bottom, last.y + d.GetLineStaffHeight(target->GetLastLineStaff()));
    // Followed again while in view: nothing moves.
    C().FollowItem(item, true, &after);
    EXPECT_EQ(after, view->GetVisibleRect());
}

}  // namespace

namespace {

TEST_F(ScoreEditControllerTest, TheHotItemOutlivesAGrowingPool)
{
    CRect box;
    CScreenItem* item = HoverFirstNote(&box);
    ASSERT_NE(nullptr, item);
    // The element and index are copied because growing the pool moves its records, after which the
    // item pointer must not be used.
    const CChunk* element = item->element;
    const int index = item->index;
    ASSERT_EQ(item, C().GetHotItem());
    // Lines drawn for the first time take records from the pool, which then moves them.
    CScreenItemPool& pool = doc.score.GetScreenItemPool();
    std::vector<int> taken;
    // Taking every free record and then kGrowStep more forces the pool to grow at least once,
    // however many were free at the start.
    const int grow = pool.GetFreeCount() + CScreenItemPool::kGrowStep;
    for (int i = 0; i < grow; ++i) taken.push_back(pool.Alloc());
    // The hot item is fetched again and must be the same record at its new place, recognised by
    // its index and element.
    CScreenItem* moved = C().GetHotItem();
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(index, moved->index);
    EXPECT_EQ(element, moved->element);
    C().RedrawHotItem();
    const COLORREF highlight = C().GetDrawer().GetPaletteColor(PALETTE_HIGHLIGHTED);
    EXPECT_GT(Count(Pixels(box), highlight), 0);
    // The records taken go back to the free list, so the score's pool is not left short of them.
    for (int i : taken) pool.PushFree(i);
}

}  // namespace

namespace {

TEST_F(ScoreEditControllerTest, AGuideDrawnBeforeAReLayoutIsNotErasedOnTheOldStaff)
{
    GetPaletteManager().SelectTool(ID_TOOL_NOTE_QUARTER);
    CLineStaff* staff = C().GetLineStaff();
    ASSERT_NE(nullptr, staff);
    CScoreDrawer& d = C().GetDrawer();
    d.SetCurrentLineStaff(staff);
    const tagDrawnStaffGeometry g = staff->GetDrawnGeometry();
    const int row = d.StaffPositionToY(STAFF_SELECT_CURRENT | CLineStaff::kMiddleLinePosition);
    // Plain numbers are kept from the old staff. After the Recalc below, staff and g describe a
    // layout that no longer exists, and just the point and row are used on.
    const tagDocPoint on = Point(g.left + (g.right - g.left) / 3, row);
    C().MoveInsertCursor(on);
    ASSERT_TRUE(C().IsInsertCursorVisible());
    // The part is laid out again (its lines and line staves are made anew) and the mouse moves
    // before the repaint comes.
    doc.score.Recalc(doc.score.GetPart(0));
    C().MoveInsertCursor(on);  // the new staves are not drawn yet: no guide, and no erase on the old
    EXPECT_FALSE(C().IsInsertCursorVisible());
    // This repaint draws the new staves, which a guide needs before it can appear on them.
    view->Invalidate(TRUE);
    AfxPumpPending();
    const CRect box(on.pixels.x - 30, row - 40, on.pixels.x + 30, row + 40);
    // The reference is taken after the repaint with no guide showing, so the final comparison
    // checks the guide's erasure on the new staff.
    const std::vector<COLORREF> clean = Pixels(box);
    C().MoveInsertCursor(on);
    EXPECT_TRUE(C().IsInsertCursorVisible());
    C().MoveInsertCursor(CScoreEditController::MakeDocPoint(CPoint(-1, -1), view->GetZoom()));
    EXPECT_EQ(clean, Pixels(box));
}

}  // namespace

namespace {

TEST_F(ScoreEditControllerTest, ALayoutChangeDropsTheHotItemWithItsHighlight)
{
    CScreenItem* item = HoverFirstNote();
    ASSERT_NE(nullptr, item);
    // The highlight flag sits on the element and not on the screen item. Forgetting the hot item
    // is therefore not enough: the flag must be cleared too, or the note would be drawn
    // highlighted with nothing left to switch it off.
    CChunk* element = item->element;
    ASSERT_TRUE(element->IsHighlighted());
    doc.score.RaiseChangeCounter();
    EXPECT_TRUE(C().EnsureValid());
    EXPECT_EQ(nullptr, C().GetHotItem());
    EXPECT_FALSE(element->IsHighlighted());
}

}  // namespace

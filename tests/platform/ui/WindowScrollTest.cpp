/*
 * Exercises a window's own scroll bars on a headless display: how range, page and position are
 * clamped, how showing or hiding a bar resizes the client area, and which scroll requests the
 * mouse produces. Small window classes record what reaches their handlers, and the cases compare
 * that record with the expected sequence. Mouse input is injected in screen coordinates, and
 * AfxPumpPending delivers it, so a pump stands between an injection and the checks on it. Windows
 * are destroyed and the queue pumped before the display is detached.
 */
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

class CSizedWnd : public CWnd {
public:
    // The client size from the latest WM_SIZE; comparing it with GetClientRect shows that the
    // window was told of a change, not just resized.
    CSize lastSize;

protected:
    void OnSize(UINT, int cx, int cy) { lastSize = CSize(cx, cy); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSizedWnd, CWnd)
    ON_WM_SIZE()
END_MESSAGE_MAP()

class WindowScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, 0));
        // The view starts with its vertical bar shown, so its client area is narrower than its 200
        // pixels from the outset.
        ASSERT_TRUE(view.Create(nullptr, "View", WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 200, 100), &top, 1));
    }
    void TearDown() override
    {
        // Destroying the top window takes the child view with it. The pump then drains what is
        // still queued while the display is attached, and the display is detached before the
        // fixture destroys it.
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    // Declared before the windows, so it is destroyed after them: members go in reverse order.
    display::CHeadlessDisplay display;
    CWnd top;
    CSizedWnd view;
};

TEST_F(WindowScrollTest, PositionStaysInsideTheRangeLessThePage)
{
    struct Row {
        const char* what;
        int min, max;
        UINT page;
        int pos;
        int expectedPos;
        // The highest position the bar can take: max - page + 1 with a page set, max itself with
        // page 0, and never below min.
        int limit;
    };
    // With 0..99 and a page of 10 the limit is 99 - 10 + 1 = 90, so 95 becomes 90. A page of 50
    // over 0..9 would give a negative limit, so it stays at the minimum, 0. Over the full int
    // range a page of 2^31 gives 2147483647 - 2147483648 + 1 = 0; the span does not fit in an int,
    // so the arithmetic needs a wider type. The range 50..10 collapses to 50..50.
    const Row rows[] = {
        {"inside", 0, 99, 10, 50, 50, 90},
        {"past the last page", 0, 99, 10, 95, 90, 90},
        {"before the start", 10, 99, 0, -5, 10, 99},
        {"page wider than the range", 0, 9, 50, 5, 0, 0},
        {"every int", INT_MIN, INT_MAX, 1u << 31, INT_MAX, 0, 0},
        {"reversed range becomes empty", 50, 10, 0, 30, 50, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = row.min;
        si.nMax = row.max;
        si.nPage = row.page;
        si.nPos = row.pos;
        ASSERT_TRUE(view.SetScrollInfo(SB_VERT, &si));
        EXPECT_EQ(row.expectedPos, view.GetScrollPos(SB_VERT));
        EXPECT_EQ(row.limit, view.GetScrollLimit(SB_VERT));
        SCROLLINFO out;
        ASSERT_TRUE(view.GetScrollInfo(SB_VERT, &out));
        // The page reads back as it was given, even the 50 that is wider than its range.
        EXPECT_EQ(row.page, out.nPage);
        // With no drag under way the track position equals the position.
        EXPECT_EQ(row.expectedPos, out.nTrackPos);
    }
    // The other bar keeps its own state; a bad bar number changes nothing.
    EXPECT_EQ(0, view.GetScrollPos(SB_HORZ));
    int lo = -1, hi = -1;
    view.GetScrollRange(SB_HORZ, &lo, &hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(100, hi);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    EXPECT_FALSE(view.SetScrollInfo(SB_CTL, &si));
    // SetScrollPos returns the position before the call, here the 50 left by the last row of the
    // table, so changing that row changes this value.
    EXPECT_EQ(50, view.SetScrollPos(SB_VERT, 20));
}

TEST_F(WindowScrollTest, ShowingABarTakesItsWidthFromTheClientArea)
{
    CRect client;
    view.GetClientRect(&client);
    EXPECT_EQ(200 - GetSystemMetrics(SM_CXVSCROLL), client.Width());
    view.ShowScrollBar(SB_BOTH, TRUE);
    // No pump is needed before this check: ShowScrollBar delivers the new size before it returns.
    // The vertical bar was already there, so only the height shrinks.
    EXPECT_EQ(CSize(200 - GetSystemMetrics(SM_CXVSCROLL), 100 - GetSystemMetrics(SM_CYHSCROLL)), view.lastSize);
    view.ShowScrollBar(SB_VERT, FALSE);
    EXPECT_EQ(CSize(200, 100 - GetSystemMetrics(SM_CYHSCROLL)), view.lastSize);
    // ShowScrollBar keeps the style bits in step with the bars, so the style tells which bars are
    // shown.
    EXPECT_EQ(WS_HSCROLL, view.GetStyle() & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(WindowScrollTest, ABarWithNothingToScrollGoesAwayUnlessKept)
{
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    struct Row {
        const char* what;
        int max;
        UINT page;
        UINT extra;
        bool shown;
        int clientWidth;
    };
    // The rows run on one view, each starting from the bar state the previous one left. For 0..9
    // with a page of 10 the limit is 9 - 10 + 1 = 0, equal to the minimum, so there is nothing to
    // scroll and the bar goes. With page 0 the limit is the maximum: 5 leaves something to scroll,
    // 0 does not.
    const Row rows[] = {
        {"everything fits in the page", 9, 10, 0, false, 200},
        {"more than a page", 99, 10, 0, true, 200 - cx},
        {"an empty range", 0, 0, 0, false, 200},
        {"kept without a thumb", 9, 10, SIF_DISABLENOSCROLL, true, 200 - cx},
        {"no page, a range", 5, 0, 0, true, 200 - cx},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | row.extra;
        si.nMin = 0;
        si.nMax = row.max;
        si.nPage = row.page;
        view.SetScrollInfo(SB_VERT, &si);
        EXPECT_EQ(row.shown, (view.GetStyle() & WS_VSCROLL) != 0);
        CRect client;
        view.GetClientRect(&client);
        EXPECT_EQ(row.clientWidth, client.Width());
        // In the last row the bar is already shown and the width does not change, so this still
        // holds with the size recorded in the row before.
        EXPECT_EQ(row.clientWidth, view.lastSize.cx);
    }
}

// A child with both bars, on a shown top-level window, working them with the mouse.
class CScrolledWnd : public CWnd {
public:
    // One scroll request as the handler received it; the defaulted comparison lets single requests
    // and whole vectors be compared directly.
    struct Scroll {
        int bar;
        UINT code;
        UINT pos;
        bool operator==(const Scroll&) const = default;
    };
    std::vector<Scroll> scrolls;
    // Stays at 0 while the mouse works a bar, which shows that the bar's presses, moves and
    // releases do not leak into the client area.
    int clientMouse = 0;  // client-area mouse messages

protected:
    void OnVScroll(UINT code, UINT pos, CScrollBar*) { scrolls.push_back({SB_VERT, code, pos}); }
    void OnHScroll(UINT code, UINT pos, CScrollBar*) { scrolls.push_back({SB_HORZ, code, pos}); }
    void OnLButtonDown(UINT, CPoint) { ++clientMouse; }
    void OnLButtonUp(UINT, CPoint) { ++clientMouse; }
    void OnMouseMove(UINT, CPoint) { ++clientMouse; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScrolledWnd, CWnd)
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

class WindowScrollMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
        ASSERT_TRUE(view.Create(nullptr, "View", WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, CRect(10, 10, 210, 210), &top, 1));
        // 100000 steps: the 16-bit thumb position wraps.
        Set(SB_VERT, 99999, 10, 0);
        // Both bars get a range beyond their page, since a bar with nothing to scroll would be
        // removed and the client area would grow.
        Set(SB_HORZ, 99, 10, 0);
        AfxPumpPending();
    }
    void TearDown() override
    {
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    void Set(int bar, int max, UINT page, int pos)
    {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = max;
        si.nPage = page;
        si.nPos = pos;
        view.SetScrollInfo(bar, &si);
    }
    // A point in the view's window rectangle (the bars lie right of and below its client area).
    CPoint Screen(int x, int y)
    {
        CPoint p(x, y);
        view.ClientToScreen(&p);
        return p;
    }
    COLORREF Pixel(int x, int y)
    {
        // Composes the whole screen afresh on each call, so it sees the latest drawing, such as a
        // thumb that has just moved.
        CBitmap screen;
        display.ComposeScreen(&screen);
        CPoint p = Screen(x, y);
        return screen.GetPixel(p.x, p.y);
    }

    display::CHeadlessDisplay display;
    CWnd top;
    CScrolledWnd view;
};

TEST_F(WindowScrollMouseTest, ArrowsAndPageAreasSendTheirRequestThenTheEnd)
{
    // The client area is 184 x 184; the vertical bar is x 184..200, its thumb at 16..24 from the top
    // at position 0 and at 88..96 at position 50000.
    struct Row {
        const char* what;
        int startPos;
        CPoint at;
        int bar;
        UINT code;
    };
    // The points follow from 16-pixel arrows at both ends of a 184-pixel bar: the right arrow
    // spans x 168..184, so x 180 hits it. The horizontal bar expects SB_LINEDOWN and SB_PAGEUP
    // because they have the same values as SB_LINERIGHT and SB_PAGELEFT.
    const Row rows[] = {
        {"up arrow", 50000, CPoint(192, 5), SB_VERT, SB_LINEUP},
        {"down arrow", 0, CPoint(192, 180), SB_VERT, SB_LINEDOWN},
        {"below the thumb", 0, CPoint(192, 100), SB_VERT, SB_PAGEDOWN},
        {"above the thumb", 50000, CPoint(192, 40), SB_VERT, SB_PAGEUP},
        {"right arrow", 0, CPoint(180, 192), SB_HORZ, SB_LINEDOWN},
        {"left of the thumb", 50, CPoint(20, 192), SB_HORZ, SB_PAGEUP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The requests do not move the bar, as these handlers only record them, so each row places
        // the thumb itself.
        view.SetScrollPos(row.bar, row.startPos);
        view.scrolls.clear();
        display.InjectButton(Screen(row.at.x, row.at.y), display::Button::Left, true);
        AfxPumpPending();
        ASSERT_EQ(1u, view.scrolls.size());
        // The request goes out on the press, before the release. Its position is 0 even when the
        // bar stands at 50000, since only the thumb codes carry one.
        EXPECT_EQ((CScrolledWnd::Scroll{row.bar, row.code, 0}), view.scrolls[0]);
        display.InjectButton(Screen(row.at.x, row.at.y), display::Button::Left, false);
        AfxPumpPending();
        ASSERT_EQ(2u, view.scrolls.size());
        EXPECT_EQ((CScrolledWnd::Scroll{row.bar, SB_ENDSCROLL, 0}), view.scrolls[1]);
        // The release must also give up the mouse capture, or later input would keep going to this
        // window.
        EXPECT_EQ(nullptr, CWnd::GetCapture());
    }
    EXPECT_EQ(0, view.clientMouse);
}

TEST_F(WindowScrollMouseTest, DraggingTheThumbTracksThenSetsTheSixteenBitPosition)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(face, Pixel(192, 20));      // the thumb at the top
    EXPECT_NE(face, Pixel(192, 100));     // the track
    // The press lands 4 pixels into the thumb, which spans 16..24, and the drag keeps that offset.
    // Moving to y 164 therefore puts the thumb's start at 160 = 16 + 152 - 8, the end of its
    // travel, which stands for position 99999 - 10 + 1 = 99990.
    display.InjectButton(Screen(192, 20), display::Button::Left, true);
    AfxPumpPending();
    EXPECT_TRUE(view.scrolls.empty());
    // The thumb's start goes to the end of the track (152 pixels after the 16-pixel arrow, less 8).
    display.InjectMouseMove(Screen(192, 164));
    AfxPumpPending();
    ASSERT_EQ(1u, view.scrolls.size());
    // The message carries only the low 16 bits: 99990 - 65536 = 34454.
    EXPECT_EQ((CScrolledWnd::Scroll{SB_VERT, SB_THUMBTRACK, 99990 & 0xFFFF}), view.scrolls[0]);
    SCROLLINFO si;
    view.GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS | SIF_POS);
    // The full position is available from the track position during the drag, while nPos stays
    // where it was until the window sets it.
    EXPECT_EQ(99990, si.nTrackPos);
    EXPECT_EQ(0, si.nPos);
    EXPECT_EQ(face, Pixel(192, 164));     // the thumb follows the mouse
    EXPECT_NE(face, Pixel(192, 20));
    // Moving outside the bar keeps the drag; release ends it.
    display.InjectMouseMove(Screen(300, 164));
    display.InjectButton(Screen(300, 164), display::Button::Left, false);
    AfxPumpPending();
    // The move to x 300 keeps y at 164, so the position is unchanged and no second SB_THUMBTRACK
    // comes: the release adds just the final position and the end.
    ASSERT_EQ(3u, view.scrolls.size());
    EXPECT_EQ((CScrolledWnd::Scroll{SB_VERT, SB_THUMBPOSITION, 99990 & 0xFFFF}), view.scrolls[1]);
    EXPECT_EQ((CScrolledWnd::Scroll{SB_VERT, SB_ENDSCROLL, 0}), view.scrolls[2]);
    EXPECT_EQ(0, view.GetScrollPos(SB_VERT));  // the window moves its bar itself
    EXPECT_EQ(0, view.clientMouse);
    // A click in the client area is the window's own.
    display.InjectClick(Screen(50, 50));
    AfxPumpPending();
    EXPECT_LT(0, view.clientMouse);
}

}  // namespace

namespace {

// Held with the mouse, an arrow repeats its request on the clock while the mouse stays on it.
TEST_F(WindowScrollMouseTest, AHeldArrowRepeatsWhileTheMouseStaysOnIt)
{
    // Time passes only through Advance, so the repeat delays are checked to the millisecond
    // without sleeping.
    CVirtualClock clock;
    SetUiClock(&clock);
    auto wait = [&](uint64_t ms) {
        clock.Advance(ms);
        AfxPumpPending();
    };
    const CScrolledWnd::Scroll down{SB_VERT, SB_LINEDOWN, 0};
    display.InjectButton(Screen(192, 180), display::Button::Left, true);
    AfxPumpPending();
    EXPECT_EQ(1u, view.scrolls.size());
    wait(399);
    EXPECT_EQ(1u, view.scrolls.size());
    // The first repeat comes 400 ms after the press and the next 50 ms later, making three
    // requests with the one sent by the press itself.
    wait(1);
    wait(50);
    EXPECT_EQ(3u, view.scrolls.size());
    display.InjectMouseMove(Screen(192, 100));  // off the arrow: no more
    AfxPumpPending();
    wait(50);
    wait(50);
    EXPECT_EQ(3u, view.scrolls.size());
    // Back on the arrow with the button still down, the repeats resume without a new press.
    display.InjectMouseMove(Screen(192, 181));
    AfxPumpPending();
    wait(50);
    EXPECT_EQ(4u, view.scrolls.size());
    display.InjectButton(Screen(192, 181), display::Button::Left, false);
    AfxPumpPending();
    // A whole second after the release adds nothing; the full comparison below would show any
    // extra request after the end code.
    wait(1000);
    std::vector<CScrolledWnd::Scroll> want(4, down);
    want.push_back({SB_VERT, SB_ENDSCROLL, 0});
    EXPECT_EQ(want, view.scrolls);
    // The clock is a local, so it is taken away before it goes out of scope; the fixture's
    // TearDown pumps messages after that.
    SetUiClock(nullptr);
}

}  // namespace

namespace {

// A top-level window's own bar lies inside the display's surface, beside the client area, and works
// as a child's does.
TEST(TopLevelScrollTest, ATopLevelWindowsOwnBarIsDrawnInItsSurfaceAndWorks)
{
    display::CHeadlessDisplay display;
    AfxSetDisplay(&display);
    CScrolledWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, CRect(100, 100, 400, 300),
                             nullptr, 0));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    top.SetScrollInfo(SB_VERT, &si);
    AfxPumpPending();
    CRect client;
    top.GetClientRect(&client);
    top.ClientToScreen(&client);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // This is the only top-level window, so the last entry of the z-order is its own.
    CRect surface = display.GetClientRectOnScreen(display.GetZOrder().back());
    EXPECT_EQ(client.TopLeft(), surface.TopLeft());
    EXPECT_EQ(client.Width() + bar, surface.Width());
    EXPECT_EQ(client.Height(), surface.Height());
    CBitmap screen;
    display.ComposeScreen(&screen);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // At position 0 the thumb starts right below the up arrow, so two pixels past the arrow is on
    // it. The next point, ten pixels above the down arrow, is on bare track, as a page of 10 in
    // 100 makes a short thumb.
    EXPECT_EQ(face, screen.GetPixel(client.right + bar / 2, client.top + bar + 2));  // the thumb
    EXPECT_NE(face, screen.GetPixel(client.right + bar / 2, client.bottom - bar - 10));  // the track
    display.InjectClick(CPoint(client.right + bar / 2, client.bottom - 4));  // the down arrow
    AfxPumpPending();
    const std::vector<CScrolledWnd::Scroll> want = {{SB_VERT, SB_LINEDOWN, 0}, {SB_VERT, SB_ENDSCROLL, 0}};
    EXPECT_EQ(want, top.scrolls);
    EXPECT_EQ(0, top.clientMouse);
    // The bar goes away with nothing to scroll: the client area takes the surface.
    si.nMax = 5;
    top.SetScrollInfo(SB_VERT, &si);
    top.GetClientRect(&client);
    EXPECT_EQ(surface.Width(), client.Width());
    EXPECT_EQ(surface, display.GetClientRectOnScreen(display.GetZOrder().back()));
    top.DestroyWindow();
    AfxPumpPending();
    AfxSetDisplay(nullptr);
}

}  // namespace

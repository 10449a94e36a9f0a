// A child window's DC draws on its top-level window's surface: its device coordinates start at
// the child's client origin whatever viewport origin the caller sets, its clip regions are in those
// coordinates, and nothing it draws leaves the child, even with the clip removed.
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/display/HeadlessScreen.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class WindowDCTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 240), nullptr, 0));
        ASSERT_TRUE(child.CreateEx(0, nullptr, "Child", WS_CHILD | WS_VISIBLE, CRect(40, 30, 140, 110), &top, 1));
        AfxPumpPending();
        // Both client areas white.
        for (CWnd* w : {&top, &child}) {
            CClientDC dc(w);
            dc.FillSolidRect(0, 0, 400, 400, kWhite);
        }
    }
    void TearDown() override
    {
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    // The colour on screen at a point of w's client area.
    COLORREF At(CWnd& w, int x, int y) { return ScreenPixel(display, w, x, y); }

    display::CHeadlessDisplay display;
    CWnd top;
    CWnd child;
};

TEST_F(WindowDCTest, ViewportOriginIsRelativeToTheChildsClientOrigin)
{
    {
        CClientDC dc(&child);
        EXPECT_EQ(CPoint(0, 0), dc.GetViewportOrg());
        dc.SetViewportOrg(5, 7);
        dc.FillSolidRect(0, 0, 4, 4, kRed);
    }
    EXPECT_EQ(kRed, At(child, 6, 8));
    EXPECT_EQ(kWhite, At(child, 4, 6));
    // Not at the top window's client origin moved by the viewport origin.
    EXPECT_EQ(kWhite, At(top, 6, 8));
}

TEST_F(WindowDCTest, ClipBoxAndClipRegionsAreInTheChildsCoordinates)
{
    CClientDC dc(&child);
    dc.SetViewportOrg(20, 20);
    CRect box;
    EXPECT_EQ(SIMPLEREGION, dc.GetClipBox(&box));
    EXPECT_EQ(CRect(-20, -20, 80, 60), box);  // the child's client area, in logical units

    // A region in device coordinates: the child's first ten pixels, wherever the viewport is.
    CRgn corner;
    corner.CreateRectRgn(0, 0, 10, 10);
    dc.SelectClipRgn(&corner);
    EXPECT_EQ(SIMPLEREGION, dc.GetClipBox(&box));
    EXPECT_EQ(CRect(-20, -20, -10, -10), box);
    dc.FillSolidRect(-100, -100, 400, 400, kRed);
    EXPECT_EQ(kRed, At(child, 9, 9));
    EXPECT_EQ(kWhite, At(child, 10, 10));
    EXPECT_EQ(kWhite, At(top, 5, 5));
}

TEST_F(WindowDCTest, DrawingWithTheClipRemovedStaysInsideTheChild)
{
    CClientDC dc(&child);
    dc.SelectClipRgn(nullptr);
    dc.FillSolidRect(-200, -200, 800, 800, kRed);
    EXPECT_EQ(kRed, At(child, 0, 0));
    EXPECT_EQ(kRed, At(child, 99, 79));
    EXPECT_EQ(kWhite, At(child, 100, 40));  // right of the child, in the top window
    EXPECT_EQ(kWhite, At(top, 39, 29));
    EXPECT_EQ(kWhite, At(top, 140, 110));
}

// A window that is hidden, itself or through its parent, shows nothing: what a DC of it draws
// (a timer's animation, a play line) leaves what is on the screen at its place as it was.
TEST_F(WindowDCTest, AHiddenWindowDrawsNothing)
{
    CWnd inner;
    ASSERT_TRUE(inner.CreateEx(0, nullptr, "Inner", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &child, 2));
    for (const bool parentHidden : {false, true}) {
        SCOPED_TRACE(parentHidden ? "parent hidden" : "window hidden");
        CWnd& hidden = parentHidden ? child : inner;
        hidden.ShowWindow(SW_HIDE);
        AfxPumpPending();
        for (CWnd* w : {&top, &child}) {
            CClientDC dc(w);
            dc.FillSolidRect(0, 0, 400, 400, kWhite);
        }
        {
            CClientDC dc(&inner);
            dc.SelectClipRgn(nullptr);
            dc.FillSolidRect(-200, -200, 800, 800, kRed);
        }
        EXPECT_EQ(kWhite, At(top, 60, 50)) << "the hidden window drew";
        if (parentHidden) {
            CClientDC dc(&child);
            dc.FillSolidRect(0, 0, 400, 400, kRed);
            EXPECT_EQ(kWhite, At(top, 41, 31)) << "the hidden parent drew";
        }
        hidden.ShowWindow(SW_SHOW);
        AfxPumpPending();
    }
    inner.DestroyWindow();
}

}  // namespace

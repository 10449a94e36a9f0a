#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class CSizedWnd : public CWnd {
public:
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
        ASSERT_TRUE(view.Create(nullptr, "View", WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 200, 100), &top, 1));
    }
    void TearDown() override
    {
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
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
        int limit;
    };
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
        EXPECT_EQ(row.page, out.nPage);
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
    EXPECT_EQ(50, view.SetScrollPos(SB_VERT, 20));
}

TEST_F(WindowScrollTest, ShowingABarTakesItsWidthFromTheClientArea)
{
    CRect client;
    view.GetClientRect(&client);
    EXPECT_EQ(200 - GetSystemMetrics(SM_CXVSCROLL), client.Width());
    view.ShowScrollBar(SB_BOTH, TRUE);
    EXPECT_EQ(CSize(200 - GetSystemMetrics(SM_CXVSCROLL), 100 - GetSystemMetrics(SM_CYHSCROLL)), view.lastSize);
    view.ShowScrollBar(SB_VERT, FALSE);
    EXPECT_EQ(CSize(200, 100 - GetSystemMetrics(SM_CYHSCROLL)), view.lastSize);
    EXPECT_EQ(WS_HSCROLL, view.GetStyle() & (WS_HSCROLL | WS_VSCROLL));
}

}  // namespace

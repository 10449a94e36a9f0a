#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LONG KeyParam(UINT scan, bool extended, bool anySide = false)
{
    return static_cast<LONG>((scan << 16) | (extended ? 1u << 24 : 0) | (anySide ? 1u << 25 : 0));
}

TEST(KeyboardLayoutTest, ScanCodesAndKeyNamesOfTheUsLayout)
{
    struct Row {
        UINT vk;
        UINT scan;
        bool extended;
        const char* name;
    };
    const Row rows[] = {
        {'A', 0x1E, false, "A"},          {'Z', 0x2C, false, "Z"},          {'0', 0x0B, false, "0"},
        {VK_SHIFT, 0x2A, false, "Shift"}, {VK_CONTROL, 0x1D, false, "Ctrl"}, {VK_MENU, 0x38, false, "Alt"},
        {VK_RCONTROL, 0x1D, true, "Right Ctrl"}, {VK_RSHIFT, 0x36, false, "Right Shift"},
        {VK_SPACE, 0x39, false, "Space"}, {VK_RETURN, 0x1C, false, "Enter"}, {VK_ESCAPE, 0x01, false, "Esc"},
        {VK_F1, 0x3B, false, "F1"},       {VK_F12, 0x58, false, "F12"},
        {VK_HOME, 0x47, true, "Home"},    {VK_NUMPAD0 + 7, 0x47, false, "Num 7"},
        {VK_DELETE, 0x53, true, "Delete"}, {VK_DECIMAL, 0x53, false, "Num Del"},
        {VK_DIVIDE, 0x35, true, "Num /"}, {VK_OEM_2, 0x35, false, "/"},
        {VK_NUMLOCK, 0x45, true, "Num Lock"}, {VK_PAUSE, 0x45, false, "Pause"},
        {VK_OEM_1, 0x27, false, ";"},     {VK_OEM_PLUS, 0x0D, false, "="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.scan, MapVirtualKey(row.vk, MAPVK_VK_TO_VSC));
        char buf[32];
        EXPECT_EQ(static_cast<int>(std::string(row.name).size()), GetKeyNameText(KeyParam(row.scan, row.extended), buf, 32));
        EXPECT_EQ(std::string(row.name), buf);
    }
    // Scan codes alone name the keys without the extended flag; characters are the unshifted ones.
    EXPECT_EQ(UINT{VK_NUMPAD0 + 7}, MapVirtualKey(0x47, MAPVK_VSC_TO_VK));
    EXPECT_EQ(UINT{'A'}, MapVirtualKey(0x1E, MAPVK_VSC_TO_VK));
    EXPECT_EQ(UINT{'A'}, MapVirtualKey('A', MAPVK_VK_TO_CHAR));
    EXPECT_EQ(UINT{';'}, MapVirtualKey(VK_OEM_1, MAPVK_VK_TO_CHAR));
    EXPECT_EQ(0u, MapVirtualKey(VK_F1, MAPVK_VK_TO_CHAR));
    // The key of every character VkKeyScan knows has a scan code, so its messages carry one.
    for (int c = 32; c < 127; ++c) {
        SHORT k = VkKeyScan(static_cast<char>(c));
        ASSERT_GE(k, 0) << c;
        EXPECT_NE(0u, MapVirtualKey(static_cast<UINT>(k & 0xFF), MAPVK_VK_TO_VSC)) << c;
    }
}

TEST(KeyboardLayoutTest, KeyNamesAreCutToTheBufferAndUnknownKeysHaveNone)
{
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(4, GetKeyNameText(KeyParam(0x49, true), buf, 5));  // "Page Up"
    EXPECT_EQ(std::string("Page"), buf);
    EXPECT_EQ(0, GetKeyNameText(KeyParam(0x7F, false), buf, 8));
    EXPECT_EQ(std::string(), buf);
    EXPECT_EQ(0, GetKeyNameText(KeyParam(0x1E, false), buf, 0));
    EXPECT_EQ(0, GetKeyNameText(KeyParam(0x1E, false), nullptr, 8));
    // "Do not care" about the side names right-hand keys as the left ones.
    EXPECT_EQ(4, GetKeyNameText(KeyParam(0x1D, true, true), buf, 8));
    EXPECT_EQ(std::string("Ctrl"), buf);
    EXPECT_EQ(5, GetKeyNameText(KeyParam(0x36, false, true), buf, 8));
    EXPECT_EQ(std::string("Shift"), buf);
}

// A window that asks for a leave notice whenever the mouse moves over it.
class CHoverWnd : public CWnd {
public:
    int moves = 0;
    int leaves = 0;

protected:
    void OnMouseMove(UINT, CPoint)
    {
        ++moves;
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        TrackMouseEvent(&tme);
    }
    void OnMouseLeave() { ++leaves; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHoverWnd, CWnd)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

class MouseLeaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
        ASSERT_TRUE(left.Create(nullptr, "L", WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
        ASSERT_TRUE(right.Create(nullptr, "R", WS_VISIBLE, CRect(150, 0, 250, 100), &top, 2));
        AfxPumpPending();
    }
    void TearDown() override
    {
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    void MoveTo(CWnd& w, CPoint client)
    {
        w.ClientToScreen(&client);
        display.InjectMouseMove(client);
        AfxPumpPending();
    }

    display::CHeadlessDisplay display;
    CWnd top;
    CHoverWnd left;
    CHoverWnd right;
};

TEST_F(MouseLeaveTest, OneNoticeWhenTheMouseMovesOff)
{
    MoveTo(left, CPoint(10, 10));
    MoveTo(left, CPoint(20, 20));
    EXPECT_EQ(2, left.moves);
    EXPECT_EQ(0, left.leaves);
    MoveTo(right, CPoint(10, 10));
    EXPECT_EQ(1, left.leaves);
    EXPECT_EQ(0, right.leaves);
    MoveTo(top, CPoint(130, 200));  // the parent's own client area
    MoveTo(top, CPoint(140, 200));
    EXPECT_EQ(1, left.leaves);
    EXPECT_EQ(1, right.leaves);
}

TEST_F(MouseLeaveTest, AskingAwayFromTheWindowAnswersAtOnceAndCancelStopsTheNotice)
{
    MoveTo(top, CPoint(130, 200));
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = left.m_hWnd;
    EXPECT_TRUE(TrackMouseEvent(&tme));
    AfxPumpPending();
    EXPECT_EQ(1, left.leaves);

    MoveTo(right, CPoint(10, 10));  // it asks for a notice
    tme.hwndTrack = right.m_hWnd;
    tme.dwFlags = TME_LEAVE | TME_CANCEL;
    EXPECT_TRUE(TrackMouseEvent(&tme));
    MoveTo(top, CPoint(130, 200));
    EXPECT_EQ(0, right.leaves);

    tme.hwndTrack = nullptr;
    tme.dwFlags = TME_LEAVE;
    EXPECT_FALSE(TrackMouseEvent(&tme));
}

}  // namespace

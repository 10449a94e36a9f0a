/*
 * Checks the UI layer's keyboard and mouse input without a real screen. The layout tests call the
 * key mapping functions directly, while the fixtures install a headless display, inject events
 * into it and pump the message loop so that the windows' handlers run and record what arrives. The
 * display, and for held keys the virtual clock, is installed before the window is created and
 * removed after it is destroyed. Time in the held key tests moves by Advance, so repeats can be
 * checked to the millisecond.
 */
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Packs a key the way a key message's lParam does: scan code from bit 16, extended flag in bit 24,
// "do not care" flag in bit 25. KeyParam(0x47, true) gives 0x01470000, which names Home; without
// the flag, 0x00470000 names Num 7.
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
        // VkKeyScan puts the virtual key in the low byte and the shift state in the high byte, and
        // answers -1 for an unknown character. The assertion stops before a -1 could be masked to
        // 0xFF and looked up as a key.
        SHORT k = VkKeyScan(static_cast<char>(c));
        ASSERT_GE(k, 0) << c;
        EXPECT_NE(0u, MapVirtualKey(static_cast<UINT>(k & 0xFF), MAPVK_VK_TO_VSC)) << c;
    }
}

TEST(KeyboardLayoutTest, KeyNamesAreCutToTheBufferAndUnknownKeysHaveNone)
{
    // The filler shows that the call ends the text itself: a size of 5 leaves room for four
    // characters and the ending zero.
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(4, GetKeyNameText(KeyParam(0x49, true), buf, 5));  // "Page Up"
    EXPECT_EQ(std::string("Page"), buf);
    // An unknown scan code returns 0 and also empties the buffer, which still held Page from the
    // call before.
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
        // A request is good for one notice, so the window asks again with each move.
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
    // Child positions are relative to the client area of top: left covers x 0 to 100 and right 150
    // to 250, both down to y 100, so a point such as (130, 200) belongs to the parent.
    void SetUp() override
    {
        AfxSetDisplay(&display);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
        ASSERT_TRUE(left.Create(nullptr, "L", WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
        ASSERT_TRUE(right.Create(nullptr, "R", WS_VISIBLE, CRect(150, 0, 250, 100), &top, 2));
        AfxPumpPending();
    }
    // The display stays installed until the destroy messages are pumped, and is taken out before
    // the fixture's members die.
    void TearDown() override
    {
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    // Converts its own copy of the point to screen coordinates and pumps before returning, so the
    // counters can be read right after.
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
    // Left has asked twice by now, yet moving off brings a single notice: repeated requests do not
    // add up.
    MoveTo(right, CPoint(10, 10));
    EXPECT_EQ(1, left.leaves);
    EXPECT_EQ(0, right.leaves);
    MoveTo(top, CPoint(130, 200));  // the parent's own client area
    MoveTo(top, CPoint(140, 200));
    EXPECT_EQ(1, left.leaves);
    EXPECT_EQ(1, right.leaves);
}

TEST_F(MouseLeaveTest, WindowFromPointFindsTheUppermostWindow)
{
    // A window the top one owns (as a dialog belongs to its frame) over the top's left child, and
    // a topmost window over part of both.
    CWnd owned;
    ASSERT_TRUE(owned.CreateEx(0, nullptr, "Owned", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 300), &top, 0));
    CWnd topmost;
    ASSERT_TRUE(topmost.CreateEx(WS_EX_TOPMOST, nullptr, "Topmost", WS_POPUP | WS_VISIBLE, CRect(250, 250, 350, 350), nullptr, 0));
    AfxPumpPending();
    CPoint inLeft(5, 5);
    left.ClientToScreen(&inLeft);
    // Guards the table below: the point must lie in Owned but outside Topmost, which starts at
    // (250, 250).
    ASSERT_TRUE(CRect(100, 100, 250, 250).PtInRect(inLeft));
    const struct {
        CPoint at;
        CWnd* found;
    } rows[] = {
        {CPoint(420, 380), &top},
        {inLeft, &owned},
        {CPoint(280, 280), &topmost},
        {CPoint(340, 340), &topmost},
        {CPoint(700, 700), nullptr},
    };
    for (const auto& r : rows) {
        CWnd* found = CWnd::WindowFromPoint(r.at);
        EXPECT_EQ(found ? found->m_hWnd : nullptr, r.found ? r.found->m_hWnd : nullptr) << r.at.x << "," << r.at.y;
    }
    topmost.DestroyWindow();
    owned.DestroyWindow();
}

TEST_F(MouseLeaveTest, AskingAwayFromTheWindowAnswersAtOnceAndCancelStopsTheNotice)
{
    // The mouse is put over the parent first, so left has not seen it and its one notice comes
    // from the request alone.
    MoveTo(top, CPoint(130, 200));
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = left.m_hWnd;
    EXPECT_TRUE(TrackMouseEvent(&tme));
    AfxPumpPending();
    EXPECT_EQ(1, left.leaves);

    MoveTo(right, CPoint(10, 10));  // it asks for a notice
    tme.hwndTrack = right.m_hWnd;
    // TME_CANCEL is combined with the kind of notice to drop, here the one right asked for in its
    // move handler.
    tme.dwFlags = TME_LEAVE | TME_CANCEL;
    EXPECT_TRUE(TrackMouseEvent(&tme));
    MoveTo(top, CPoint(130, 200));
    EXPECT_EQ(0, right.leaves);

    tme.hwndTrack = nullptr;
    tme.dwFlags = TME_LEAVE;
    EXPECT_FALSE(TrackMouseEvent(&tme));
}

}  // namespace

namespace {

// Records the key-down messages it gets: key, repeat count and the previous-state bit.
class CKeyWnd : public CWnd {
public:
    struct Down {
        UINT vk;
        UINT count;
        bool wasDown;
        bool operator==(const Down&) const = default;
    };
    std::vector<Down> downs;
    int ups = 0;

protected:
    // nFlags is the high word of lParam, so 0x4000 is bit 30, set when the key was already down
    // before the message: clear for the first press, set for repeats.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { downs.push_back({nChar, nRepCnt, (nFlags & 0x4000) != 0}); }
    void OnKeyUp(UINT, UINT, UINT) { ++ups; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeyWnd, CWnd)
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
END_MESSAGE_MAP()

class HeldKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
        top.SetFocus();
        AfxPumpPending();
    }
    void TearDown() override
    {
        top.DestroyWindow();
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // Advances in one jump and pumps once, so repeats that fall due within the jump are read
    // together as one message with a count. Several shorter waits would give separate messages.
    void Wait(uint64_t ms)
    {
        clock.Advance(ms);
        AfxPumpPending();
    }

    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CKeyWnd top;
};

TEST_F(HeldKeyTest, AHeldKeyRepeatsAfterTheDelayWithCountAndPreviousState)
{
    display.InjectKey(VK_DOWN, true);
    AfxPumpPending();
    std::vector<CKeyWnd::Down> want = {{VK_DOWN, 1, false}};
    EXPECT_EQ(want, top.downs);
    Wait(499);
    EXPECT_EQ(want, top.downs);
    Wait(1);  // the delay is over: one repeat
    want.push_back({VK_DOWN, 1, true});
    EXPECT_EQ(want, top.downs);
    Wait(99);  // three more came due (33, 66, 99 ms later) before the loop read them: one message
    want.push_back({VK_DOWN, 3, true});
    EXPECT_EQ(want, top.downs);
    display.InjectKey(VK_DOWN, false);
    AfxPumpPending();
    // Time enough for about thirty repeats at 33 ms, had the release not ended them.
    Wait(1000);
    EXPECT_EQ(want, top.downs);
    EXPECT_EQ(1, top.ups);
}

TEST_F(HeldKeyTest, TheLastKeyPressedRepeatsAndAPressAndReleaseTogetherNever)
{
    display.InjectKey(VK_SHIFT, true);
    display.InjectKey(VK_RIGHT, true);
    AfxPumpPending();
    Wait(500);
    // The three are Shift, Right and one repeat of Right; a repeat of Shift would make four.
    ASSERT_EQ(3u, top.downs.size());
    EXPECT_EQ((CKeyWnd::Down{VK_RIGHT, 1, true}), top.downs[2]);
    // Letting go of the repeating key stops the repeats, even with Shift still held.
    display.InjectKey(VK_RIGHT, false);
    display.InjectKey(VK_SHIFT, false);
    display.InjectKey('A', true);
    display.InjectKey('A', false);
    AfxPumpPending();
    // Both events for A were queued before the pump, so it was up again long before the 500 ms
    // delay ended.
    Wait(2000);
    ASSERT_EQ(4u, top.downs.size());
    EXPECT_EQ((CKeyWnd::Down{'A', 1, false}), top.downs[3]);
}

}  // namespace

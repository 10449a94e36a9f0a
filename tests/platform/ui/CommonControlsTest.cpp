/*
 * Drives the common controls with injected input and a virtual clock, so neither a screen nor real
 * time is involved. The fixture installs the display and the clock, then creates a parent window
 * that records the scroll messages and notifications its controls send. Its helpers inject input
 * or advance time and then pump the pending messages, so the effects have arrived when a test
 * compares control state and records. Tests therefore clear a record after setting a control up
 * and before the action they measure.
 */
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr UINT kId = 100;

// One scroll message as the parent received it. The defaulted equality lets a whole recorded
// vector be compared with the expected one, order included.
struct Scroll {
    UINT message;  // WM_HSCROLL or WM_VSCROLL
    UINT code;
    UINT pos;
    bool operator==(const Scroll&) const = default;
};

// A top-level window that records the scroll requests and notifications of its controls and may
// refuse the notifications that ask.
class CParentWnd : public CWnd {
public:
    std::vector<Scroll> scrolls;
    std::vector<UINT> notes;
    std::vector<std::pair<int, int>> deltas;  // UDN_DELTAPOS: iPos, iDelta
    // Makes OnNotify answer 1 to UDN_DELTAPOS and TCN_SELCHANGING, which forbids the change. Other
    // codes still get 0. A test that sets it in a loop resets it before the next control is made.
    bool refuse = false;
    int sliderValue = 0;
    CString tipText = "asked";

    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override
    {
        // Notification structures begin with an NMHDR, so the code can be read first and the
        // pointer cast to the larger type only once the code is known.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        notes.push_back(hdr->code);
        if (hdr->code == UDN_DELTAPOS) {
            auto* ud = reinterpret_cast<NMUPDOWN*>(lParam);
            deltas.emplace_back(ud->iPos, ud->iDelta);
        }
        // The pointer handed out leads into the member tipText, not into a local, so the text is
        // still there after this handler returns.
        if (hdr->code == TTN_NEEDTEXT)
            reinterpret_cast<NMTTDISPINFO*>(lParam)->lpszText = const_cast<LPSTR>(static_cast<LPCSTR>(tipText));
        *pResult = refuse && (hdr->code == UDN_DELTAPOS || hdr->code == TCN_SELCHANGING) ? 1 : 0;
        return TRUE;
    }
    // The same line serves both directions: UpdateData(FALSE) moves sliderValue into the control
    // and UpdateData(TRUE) moves the position back.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Slider(pDX, kId, sliderValue); }

protected:
    // The stored message constant tells which of the two handlers ran, so a test can see whether a
    // control reported as horizontal or vertical.
    void OnHScroll(UINT code, UINT pos, CScrollBar*) { scrolls.push_back({WM_HSCROLL, code, pos}); }
    void OnVScroll(UINT code, UINT pos, CScrollBar*) { scrolls.push_back({WM_VSCROLL, code, pos}); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

class CommonControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Display and clock go in before the first window is created, so that the window and its
        // timers use them from the start.
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        InitCommonControls();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400),
                                    nullptr, 0));
        AfxPumpPending();
    }
    // Undoes SetUp backwards: the window goes while display and clock are still installed, and the
    // global pointers are cleared before the members they point to are destroyed.
    void TearDown() override
    {
        parent.DestroyWindow();
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // The key goes to the window that has the focus, so a test must call SetFocus on its control
    // first.
    void Key(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    // Injected input uses screen coordinates while tests think in client coordinates. The point is
    // taken by value, so the caller's copy is unchanged.
    CPoint Screen(CWnd& w, CPoint p)
    {
        w.ClientToScreen(&p);
        return p;
    }
    void Press(CWnd& w, CPoint p, bool down)
    {
        display.InjectButton(Screen(w, p), display::Button::Left, down);
        AfxPumpPending();
    }
    void MoveTo(CWnd& w, CPoint p)
    {
        display.InjectMouseMove(Screen(w, p));
        AfxPumpPending();
    }
    // Advances the clock in one jump and only then pumps. A timer set while pumping starts from
    // the new time and does not come due within the same call; Pass is for such chains.
    void Wait(uint64_t ms)
    {
        clock.Advance(ms);
        AfxPumpPending();
    }
    // Time passing in small steps, so that timers set by other timers come due on the way.
    void Pass(uint64_t ms)
    {
        // Pass(700) makes 70 steps of 10 ms. A length that is no multiple of 10 is rounded up: 25
        // becomes 30.
        for (uint64_t t = 0; t < ms; t += 10)
            Wait(10);
    }

    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CParentWnd parent;
};

TEST_F(CommonControlsTest, TrackbarKeysMoveAndReportWithTheirCodes)
{
    // One key press: the position before it, the key, the position after it and the messages the
    // parent must get.
    struct Row {
        const char* what;
        DWORD style;
        int start;
        UINT key;
        int pos;
        std::vector<Scroll> scrolls;
    };
    // With a page of 10, Page Up from 5 would reach -5 and stops at 0, and Page Down from 95 would
    // reach 105 and stops at 100. A key that is cut short still reports its own code and then
    // TB_ENDTRACK. The position sent with key codes is 0, so a handler has to ask the control.
    const Row rows[] = {
        {"Page Down", 0, 0, VK_NEXT, 10, {{WM_HSCROLL, TB_PAGEDOWN, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}}},
        {"Page Up stops at the minimum", 0, 5, VK_PRIOR, 0, {{WM_HSCROLL, TB_PAGEUP, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}}},
        {"Page Down stops at the maximum", 0, 95, VK_NEXT, 100, {{WM_HSCROLL, TB_PAGEDOWN, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}}},
        {"End", TBS_NOTICKS, 3, VK_END, 100, {{WM_HSCROLL, TB_BOTTOM, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}}},
        {"vertical: Down goes towards the maximum", TBS_VERT, 50, VK_DOWN, 51,
         {{WM_VSCROLL, TB_LINEDOWN, 0}, {WM_VSCROLL, TB_ENDTRACK, 0}}},
        {"vertical: Home", TBS_VERT, 50, VK_HOME, 0, {{WM_VSCROLL, TB_TOP, 0}, {WM_VSCROLL, TB_ENDTRACK, 0}}},
    };
    for (const Row& row : rows) {
        CSliderCtrl bar;
        ASSERT_TRUE(bar.Create(WS_VISIBLE | row.style, CRect(10, 10, 210, 40), &parent, kId)) << row.what;
        bar.SetRange(0, 100);
        bar.SetPageSize(10);
        bar.SetPos(row.start);
        bar.SetFocus();
        AfxPumpPending();
        // Drops whatever the set-up caused, leaving only the messages of the key.
        parent.scrolls.clear();
        Key(row.key);
        EXPECT_EQ(bar.GetPos(), row.pos) << row.what;
        EXPECT_EQ(parent.scrolls, row.scrolls) << row.what;
        bar.DestroyWindow();
    }
}

TEST_F(CommonControlsTest, TrackbarThumbDragTracksThenPositionsAndEnds)
{
    CSliderCtrl bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | TBS_AUTOTICKS, CRect(10, 10, 216, 40), &parent, kId));
    bar.SetRange(0, 100);
    bar.SetPageSize(10);
    bar.SetPos(0);
    CRect thumb;
    bar.GetThumbRect(&thumb);
    CRect channel;
    bar.GetChannelRect(&channel);
    // At position 0 the thumb must cover the left end of the channel; the drag below starts from
    // there.
    ASSERT_TRUE(thumb.PtInRect(CPoint(channel.left, thumb.CenterPoint().y)));
    Press(bar, thumb.CenterPoint(), true);
    MoveTo(bar, CPoint(channel.left + channel.Width() / 2, thumb.CenterPoint().y));
    MoveTo(bar, CPoint(channel.right + 50, thumb.CenterPoint().y));  // past the end: the maximum
    Press(bar, CPoint(channel.right + 50, thumb.CenterPoint().y), false);
    // The press alone reports nothing. The move to the middle gives 50, the move past the end
    // gives 100, and the release gives the final position followed by the end code. Only the two
    // thumb codes carry a position.
    const std::vector<Scroll> want = {{WM_HSCROLL, TB_THUMBTRACK, 50}, {WM_HSCROLL, TB_THUMBTRACK, 100},
                                      {WM_HSCROLL, TB_THUMBPOSITION, 100}, {WM_HSCROLL, TB_ENDTRACK, 0}};
    EXPECT_EQ(parent.scrolls, want);
    EXPECT_EQ(bar.GetPos(), 100);
    // The drag must have given the mouse capture back by the time the button is up.
    EXPECT_EQ(GetCapture(), nullptr);

    // A click on the channel beside the thumb pages towards it.
    parent.scrolls.clear();
    // The thumb now stands at 100, so a click near the left end lies before it and moves one page
    // down: 100 - 10 = 90, not straight to the clicked spot.
    Press(bar, CPoint(channel.left + 2, thumb.CenterPoint().y), true);
    Press(bar, CPoint(channel.left + 2, thumb.CenterPoint().y), false);
    EXPECT_EQ(bar.GetPos(), 90);
    EXPECT_EQ(parent.scrolls, (std::vector<Scroll>{{WM_HSCROLL, TB_PAGEUP, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}}));
}

TEST_F(CommonControlsTest, SliderDataExchangeRoundTripsAndClampsToTheRange)
{
    CSliderCtrl bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE, CRect(10, 10, 210, 40), &parent, kId));
    bar.SetRange(0, 100);
    // Columns are the value sent, the position the slider then has, and the value read back. 150
    // shows as 100 and returns as 100, so an exchange can change the program's value.
    const std::tuple<int, int, int> rows[] = {{42, 42, 42}, {150, 100, 100}, {-5, 0, 0}};
    for (auto [in, shown, back] : rows) {
        parent.sliderValue = in;
        ASSERT_TRUE(parent.UpdateData(FALSE));
        EXPECT_EQ(bar.GetPos(), shown) << in;
        // -1 lies outside the range, so if the reading transfer did nothing the old value could
        // not pass for a result.
        parent.sliderValue = -1;
        ASSERT_TRUE(parent.UpdateData(TRUE));
        EXPECT_EQ(parent.sliderValue, back) << in;
    }
    bar.SetPos(77);
    ASSERT_TRUE(parent.UpdateData(TRUE));
    EXPECT_EQ(parent.sliderValue, 77);
}

TEST_F(CommonControlsTest, UpDownStepsItsBuddyTheRightWayOrNotAtAll)
{
    // One click on an arrow: the range and position before it, then the position, buddy text and
    // UDN_DELTAPOS contents it must lead to.
    struct Row {
        const char* what;
        DWORD style;
        int lower;
        int upper;
        int start;
        const char* typed;  // typed into the buddy first, or null
        bool up;            // the up arrow, else the down arrow
        bool refuse;
        int pos;
        const char* buddy;
        std::pair<int, int> delta;  // what UDN_DELTAPOS asked
    };
    // The step is asked for before the range is applied: at 10 of 0..10 the up arrow still asks
    // {10, 1}, then stays at 10 or, with UDS_WRAP, goes to 0. When lower is 10 and upper is 0, up
    // means towards 0, so the step is -1 and 5 becomes 4. A typed "1,234" replaces the stored 5 as
    // the starting point, giving 1235.
    const Row rows[] = {
        {"up", 0, 0, 10, 5, nullptr, true, false, 6, "6", {5, 1}},
        {"down", 0, 0, 10, 5, nullptr, false, false, 4, "4", {5, -1}},
        {"reversed range: up goes towards the upper end", 0, 10, 0, 5, nullptr, true, false, 4, "4", {5, -1}},
        {"reversed range: down", 0, 10, 0, 5, nullptr, false, false, 6, "6", {5, 1}},
        {"stops at the end", 0, 0, 10, 10, nullptr, true, false, 10, "10", {10, 1}},
        {"wraps", UDS_WRAP, 0, 10, 10, nullptr, true, false, 0, "0", {10, 1}},
        {"refused", 0, 0, 10, 5, nullptr, true, true, 5, "5", {5, 1}},
        {"the buddy's typed number counts", 0, 0, 5000, 5, "1,234", true, false, 1235, "1,235", {1234, 1}},
        {"no thousands", UDS_NOTHOUSANDS, 0, 5000, 999, nullptr, true, false, 1000, "1000", {999, 1}},
        {"negative: the sign stays before the groups", 0, -2000000, 0, -1000001, nullptr, true, false, -1000000, "-1,000,000", {-1000001, 1}},
        {"negative under a thousand", 0, -5000, 0, -1000, nullptr, true, false, -999, "-999", {-1000, 1}},
    };
    for (const Row& row : rows) {
        // The edit has to exist before the up-down, because UDS_AUTOBUDDY picks the window that
        // precedes it among its siblings.
        CEdit buddy;
        ASSERT_TRUE(buddy.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 30), &parent, kId + 1));
        CSpinButtonCtrl spin;
        ASSERT_TRUE(spin.Create(WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | row.style,
                                CRect(0, 0, 16, 20), &parent, kId));
        spin.SetRange32(row.lower, row.upper);
        spin.SetPos32(row.start);
        // Comes after SetPos32, since with UDS_SETBUDDYINT setting the position writes the buddy's
        // text and would replace the typed number.
        if (row.typed)
            buddy.SetWindowText(row.typed);
        // The up-down sits against the buddy's right side.
        CRect br, sr;
        buddy.GetWindowRect(&br);
        spin.GetWindowRect(&sr);
        EXPECT_EQ(br.right, sr.left) << row.what;
        parent.scrolls.clear();
        parent.deltas.clear();
        parent.refuse = row.refuse;
        CRect c;
        spin.GetClientRect(&c);
        // The up arrow is the upper part of the control and the down arrow the lower, so a point
        // close to the top or bottom edge picks one.
        CPoint at(c.Width() / 2, row.up ? 2 : c.bottom - 3);
        Press(spin, at, true);
        Press(spin, at, false);
        CString text;
        buddy.GetWindowText(text);
        EXPECT_EQ(spin.GetPos32(), row.pos) << row.what;
        EXPECT_EQ(std::string(text), row.buddy) << row.what;
        // Exactly one question per click, even when it is refused or the position is already at
        // the end.
        ASSERT_EQ(parent.deltas.size(), 1u) << row.what;
        EXPECT_EQ(parent.deltas[0], row.delta) << row.what;
        std::vector<Scroll> want;
        // The scroll message carries the position's low 16 bits.
        const UINT pos16 = static_cast<WORD>(row.pos);
        // A refused step sends no scroll message. For the others, -999 arrives as 64537 (65536 -
        // 999), so a handler cannot take the position of a wide or negative range from the message
        // and needs GetPos32.
        if (!row.refuse)
            want = {{WM_VSCROLL, SB_THUMBPOSITION, pos16}, {WM_VSCROLL, SB_ENDSCROLL, pos16}};
        EXPECT_EQ(parent.scrolls, want) << row.what;
        parent.refuse = false;
        // The up-down goes first, while the buddy it refers to still exists.
        spin.DestroyWindow();
        buddy.DestroyWindow();
    }
}

TEST_F(CommonControlsTest, UpDownHeldArrowRepeatsOnTheClock)
{
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(10, 10, 26, 30), &parent, kId));
    spin.SetRange32(0, 100);
    spin.SetPos32(0);
    // The press steps at once, from 0 to 1, and leaves the button down. Later steps come from
    // timers on the virtual clock.
    Press(spin, CPoint(8, 2), true);
    EXPECT_EQ(spin.GetPos32(), 1);
    Wait(400);
    EXPECT_EQ(spin.GetPos32(), 2);
    Wait(80);
    EXPECT_EQ(spin.GetPos32(), 3);
    Press(spin, CPoint(8, 2), false);
    // A full second after the release changes nothing, so the repeat has stopped with the button.
    Wait(1000);
    EXPECT_EQ(spin.GetPos32(), 3);
}

TEST_F(CommonControlsTest, ProgressKeepsItsPositionInTheRange)
{
    struct Row {
        const char* what;
        DWORD style;
        int low, high, step;
        // Carried out in order. The number is ignored for 't', which uses the step set before.
        std::vector<std::pair<char, int>> ops;  // 's' SetPos, 'o' OffsetPos, 't' StepIt
        int pos;
    };
    // SetPos and OffsetPos stop at the limits: 15 - 100 = -85 becomes 10. StepIt instead carries
    // the excess over: 90 + 30 = 120 is 20 past the end, so the bar restarts at 20. With the range
    // 5..5 there is no room, and both 9 and a step end at 5.
    const Row rows[] = {
        {"set within", 0, 0, 100, 10, {{'s', 40}}, 40},
        {"set above clamps", PBS_SMOOTH, 10, 20, 1, {{'s', 25}}, 20},
        {"offset below clamps", 0, 10, 20, 1, {{'s', 15}, {'o', -100}}, 10},
        {"steps", PBS_SMOOTH, 0, 100, 30, {{'t', 0}, {'t', 0}}, 60},
        {"a step past the end starts again", 0, 0, 100, 30, {{'s', 90}, {'t', 0}}, 20},
        {"an empty range", PBS_VERTICAL, 5, 5, 1, {{'s', 9}, {'t', 0}}, 5},
    };
    for (const Row& row : rows) {
        CProgressCtrl bar;
        ASSERT_TRUE(bar.Create(WS_VISIBLE | row.style, CRect(10, 10, 210, 30), &parent, kId)) << row.what;
        // The range comes before the operations because they are limited by it.
        bar.SetRange32(row.low, row.high);
        bar.SetStep(row.step);
        for (auto [op, v] : row.ops) {
            if (op == 's')
                bar.SetPos(v);
            else if (op == 'o')
                bar.OffsetPos(v);
            else
                bar.StepIt();
        }
        EXPECT_EQ(bar.GetPos(), row.pos) << row.what;
        int lo = 0, hi = 0;
        bar.GetRange(lo, hi);
        EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(row.low, row.high)) << row.what;
        bar.UpdateWindow();  // draws at every position without trouble
        bar.DestroyWindow();
    }
}

TEST_F(CommonControlsTest, TabSelectionAsksThenTellsAndMayBeRefused)
{
    struct Row {
        const char* what;
        bool refuse;
        bool byKey;
        int sel;
        std::vector<UINT> notes;
    };
    // The tab control asks with TCN_SELCHANGING while the old tab is still selected, and sends
    // TCN_SELCHANGE only if the parent agreed. A refusal therefore leaves tab 0 selected and the
    // record one entry long, for mouse and key alike.
    const Row rows[] = {
        {"a click", false, false, 2, {TCN_SELCHANGING, TCN_SELCHANGE}},
        {"a refused click", true, false, 0, {TCN_SELCHANGING}},
        {"Right", false, true, 1, {TCN_SELCHANGING, TCN_SELCHANGE}},
        {"a refused Right", true, true, 0, {TCN_SELCHANGING}},
    };
    for (const Row& row : rows) {
        CTabCtrl tabs;
        ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(10, 10, 310, 210), &parent, kId)) << row.what;
        tabs.InsertItem(0, "Notes");
        tabs.InsertItem(1, "Staves");
        tabs.InsertItem(2, "Page");
        // Inserting the first item selects it, so each row starts from tab 0.
        ASSERT_EQ(tabs.GetCurSel(), 0);
        tabs.SetFocus();
        AfxPumpPending();
        parent.notes.clear();
        parent.refuse = row.refuse;
        if (row.byKey) {
            Key(VK_RIGHT);
        } else {
            // The tab's place is asked from the control, so the click does not depend on how wide
            // the labels are drawn.
            CRect r;
            ASSERT_TRUE(tabs.GetItemRect(2, &r));
            Press(tabs, r.CenterPoint(), true);
            Press(tabs, r.CenterPoint(), false);
        }
        EXPECT_EQ(tabs.GetCurSel(), row.sel) << row.what;
        EXPECT_EQ(parent.notes, row.notes) << row.what;
        parent.refuse = false;
        tabs.DestroyWindow();
    }
}

TEST_F(CommonControlsTest, TabItemsKeepTheSelectionOnTheSameItem)
{
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(10, 10, 310, 210), &parent, kId));
    EXPECT_EQ(tabs.GetCurSel(), -1);
    for (const char* name : {"A", "B", "C"})
        tabs.InsertItem(tabs.GetItemCount(), name);
    // SetCurSel returns the previous selection, here the 0 that the first insertion made.
    EXPECT_EQ(tabs.SetCurSel(2), 0);
    EXPECT_TRUE(parent.notes.empty());  // selecting by call tells nobody
    // The selection follows the item, not the index. With C selected at 2, inserting Z in front
    // moves it to 3; deleting A at 1 brings it back to 2.
    tabs.InsertItem(0, "Z");
    EXPECT_EQ(tabs.GetCurSel(), 3);
    EXPECT_TRUE(tabs.DeleteItem(1));
    EXPECT_EQ(tabs.GetCurSel(), 2);
    // Indexes past the end are reported as failures, FALSE here and -1 from SetCurSel.
    EXPECT_FALSE(tabs.DeleteItem(7));
    EXPECT_EQ(tabs.SetCurSel(9), -1);
    // Room for one letter and the terminating zero; cchTextMax counts both.
    char buf[2] = {};
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    ASSERT_TRUE(tabs.GetItem(2, &item));
    EXPECT_STREQ(buf, "C");
    // Item 2 is C itself. Once it is deleted no tab is selected; no neighbour takes over.
    EXPECT_TRUE(tabs.DeleteItem(2));
    EXPECT_EQ(tabs.GetCurSel(), -1);
    CRect r(0, 0, 300, 200);
    // FALSE turns the control's rectangle into the area inside for a page, TRUE does the opposite,
    // so one after the other must give the first rectangle back.
    tabs.AdjustRect(FALSE, &r);
    tabs.AdjustRect(TRUE, &r);
    EXPECT_EQ(r, CRect(0, 0, 300, 200));
}

// Adds a tooltip to the fixture and two ways to work it. Relay hands it a message directly,
// without moving the display's mouse, while MoveTo reaches tools that the tooltip watches by
// itself.
class ToolTipTest : public CommonControlsTest {
protected:
    // A relayed mouse move at a point of a window's client area.
    void Relay(CWnd& w, CPoint p, UINT message = WM_MOUSEMOVE)
    {
        MSG msg;
        msg.hwnd = w.m_hWnd;
        msg.message = message;
        msg.lParam = MAKELPARAM(p.x, p.y);
        tip.RelayEvent(&msg);
    }
    CString Shown()
    {
        // A hidden tooltip may still hold its last text, so visibility is checked first and ""
        // means that nothing is shown.
        if (!tip.IsWindowVisible())
            return "";
        CString text;
        tip.GetWindowText(text);
        return text;
    }

    CToolTipCtrl tip;
};

TEST_F(ToolTipTest, ShowsAfterTheInitialDelayAndGoesWhenTheMouseLeaves)
{
    CButton button;
    ASSERT_TRUE(button.Create("OK", WS_VISIBLE, CRect(10, 10, 90, 40), &parent, kId));
    ASSERT_TRUE(tip.Create(&parent));
    ASSERT_TRUE(tip.AddTool(&button, "Press it"));
    // This tool is a rectangle in the parent's client area, named by the id 7, where the other
    // tool is a whole window.
    const CRect area(100, 100, 150, 130);
    ASSERT_TRUE(tip.AddTool(&parent, "An area", &area, 7));
    EXPECT_EQ(tip.GetToolCount(), 2);
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 500);

    struct Row {
        const char* what;
        CWnd* over;
        CPoint at;
        uint64_t wait;
        const char* shown;
    };
    // The rows are one continuous story and must keep their order. 499 + 1 ms reach the 500 ms
    // delay, and the move from (5,5) to (6,5) inside one tool does not restart it. Going straight
    // from a visible tip to another tool needs just 99 + 1 = 100 ms.
    const Row rows[] = {
        {"before the delay", &button, CPoint(5, 5), 499, ""},
        {"at the delay", &button, CPoint(6, 5), 1, "Press it"},
        {"from one tip to the next: the shorter delay", &parent, CPoint(120, 110), 99, ""},
        {"the next tip at the shorter delay", &parent, CPoint(121, 110), 1, "An area"},
        {"off every tool", &parent, CPoint(300, 250), 1000, ""},
    };
    for (const Row& row : rows) {
        Relay(*row.over, row.at);
        Wait(row.wait);
        EXPECT_EQ(std::string(Shown()), row.shown) << row.what;
    }
    // Shown again, then the mouse leaves the window.
    Relay(button, CPoint(5, 5));
    // The full delay applies again, because the last row left every tool and the tip was gone.
    Wait(500);
    ASSERT_EQ(std::string(Shown()), "Press it");
    // The tip goes at once; no time passes before the check.
    Relay(button, CPoint(0, 0), WM_MOUSELEAVE);
    EXPECT_EQ(std::string(Shown()), "");
    // A press pops the tip until the mouse goes elsewhere.
    Relay(button, CPoint(5, 5));
    Wait(500);
    Relay(button, CPoint(5, 5), WM_LBUTTONDOWN);
    // Moving within the same tool does not bring the tip back after a press, although 1000 ms is
    // twice the initial delay.
    Relay(button, CPoint(6, 5));
    Wait(1000);
    EXPECT_EQ(std::string(Shown()), "");
    // The auto-pop delay ends a tip.
    Relay(parent, CPoint(300, 250));
    // The move off the button just before ended the effect of the press, so entering it again
    // starts a normal delay.
    Relay(button, CPoint(5, 5));
    Wait(500);
    ASSERT_EQ(std::string(Shown()), "Press it");
    Wait(5000);
    EXPECT_EQ(std::string(Shown()), "");
}

TEST_F(ToolTipTest, SubclassedToolFollowsTheRealMouseAndAsksForItsText)
{
    CButton button;
    ASSERT_TRUE(button.Create("OK", WS_VISIBLE, CRect(10, 10, 90, 40), &parent, kId));
    ASSERT_TRUE(tip.Create(&parent));
    TOOLINFO ti;
    // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch that
    // window's messages itself, so nothing is relayed here.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent.m_hWnd;
    ti.uId = reinterpret_cast<UINT_PTR>(button.m_hWnd);
    // No text is stored. The tooltip sends TTN_NEEDTEXT to ti.hwnd, the parent, whose OnNotify
    // supplies tipText.
    ti.lpszText = LPSTR_TEXTCALLBACK;
    ASSERT_TRUE(tip.SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    parent.tipText = "From the parent";
    MoveTo(button, CPoint(5, 5));
    // Small steps matter because the tooltip may set one timer from another; 700 ms leaves room
    // beyond the 500 ms delay.
    Pass(700);
    EXPECT_EQ(std::string(Shown()), "From the parent");
    // Off the tool: the tooltip's own look notices within its period.
    MoveTo(parent, CPoint(300, 250));
    Pass(100);
    EXPECT_EQ(std::string(Shown()), "");
}

TEST_F(ToolTipTest, EnabledToolTipsAskTheWindowForTheChildsText)
{
    CButton button;
    ASSERT_TRUE(button.Create("OK", WS_VISIBLE, CRect(10, 10, 90, 40), &parent, kId));
    // The window brings its own tooltip for its children; the fixture's tip is not created in this
    // test.
    ASSERT_TRUE(parent.EnableToolTips(TRUE));
    parent.notes.clear();
    MoveTo(button, CPoint(5, 5));
    Pass(700);
    // The text is asked for before the tip is announced as shown.
    EXPECT_EQ(parent.notes, (std::vector<UINT>{TTN_NEEDTEXT, TTN_SHOW}));
    MoveTo(parent, CPoint(300, 250));
    Pass(100);
    ASSERT_FALSE(parent.notes.empty());
    // Only the last entry is checked, since other notifications may come before the pop.
    EXPECT_EQ(parent.notes.back(), TTN_POP);
    ASSERT_TRUE(parent.EnableToolTips(FALSE));
    parent.notes.clear();
    MoveTo(button, CPoint(5, 5));
    Pass(700);
    EXPECT_TRUE(parent.notes.empty());
}

TEST_F(ToolTipTest, OnlyAnAlwaysTipShowsForAWindowThatIsNotActive)
{
    // The two styles run through the same steps, each with a new tooltip, so nothing carries over.
    for (DWORD style : {DWORD{0}, TTS_ALWAYSTIP}) {
        CToolTipCtrl t;
        ASSERT_TRUE(t.Create(&parent, style));
        CButton button;
        ASSERT_TRUE(button.Create("OK", WS_VISIBLE, CRect(10, 10, 90, 40), &parent, kId));
        ASSERT_TRUE(t.AddTool(&button, "Tip"));
        CWnd other;
        ASSERT_TRUE(other.CreateEx(0, nullptr, "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(600, 100, 700, 200),
                                   nullptr, 0));
        other.SetActiveWindow();
        AfxPumpPending();
        // Makes sure that the parent has really lost activation; otherwise a tip for style 0 would
        // prove nothing.
        ASSERT_NE(GetActiveWindow(), parent.m_hWnd);
        MSG msg;
        msg.hwnd = button.m_hWnd;
        msg.message = WM_MOUSEMOVE;
        msg.lParam = MAKELPARAM(5, 5);
        t.RelayEvent(&msg);
        Wait(600);
        EXPECT_EQ(t.IsWindowVisible() != FALSE, style == TTS_ALWAYSTIP) << style;
        other.DestroyWindow();
        button.DestroyWindow();
        t.DestroyWindow();
        AfxPumpPending();
    }
}

TEST_F(ToolTipTest, AToolsWindowThatDiesTakesItsToolAndTip)
{
    // Held by pointer so that the C++ object can be deleted in the middle of the test as well as
    // its window.
    auto button = std::make_unique<CButton>();
    ASSERT_TRUE(button->Create("OK", WS_VISIBLE, CRect(10, 10, 90, 40), &parent, kId));
    CButton keeper;
    ASSERT_TRUE(keeper.Create("Keep", WS_VISIBLE, CRect(100, 10, 190, 40), &parent, kId + 1));
    ASSERT_TRUE(tip.Create(&parent));
    ASSERT_TRUE(tip.AddTool(button.get(), "Going"));
    ASSERT_TRUE(tip.AddTool(&keeper, "Staying"));
    Relay(*button, CPoint(5, 5));
    Wait(500);
    ASSERT_EQ(std::string(Shown()), "Going");
    button->DestroyWindow();
    button.reset();
    // Checked without waiting or pumping: destroying the window removes its tool and hides the
    // visible tip at once.
    EXPECT_EQ(tip.GetToolCount(), 1);
    EXPECT_EQ(std::string(Shown()), "");
    Wait(10000);  // no timer of the dead tool shows anything
    EXPECT_EQ(std::string(Shown()), "");
    // The surviving tool still works with the normal delay.
    Relay(keeper, CPoint(5, 5));
    Wait(500);
    EXPECT_EQ(std::string(Shown()), "Staying");
}

TEST_F(CommonControlsTest, DialogTemplatesCreateTheCommonControls)
{
    CResourceSet set;
    // The first class name is in capitals on purpose of the lookup, which must ignore case. The
    // edit stands directly before the up-down, which takes it as its buddy.
    set.Parse("dialog 7 IDD_COMMON 0 0 200 120\n"
              " control MSCTLS_TRACKBAR32 10 \"\" 5 5 100 15 TBS_VERT | TBS_NOTICKS\n"
              " control edit 11 \"\" 5 25 40 12\n"
              " control msctls_updown32 12 \"\" 0 0 10 12 UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT\n"
              " control msctls_progress32 13 \"\" 5 45 100 10 PBS_SMOOTH\n"
              " control systabcontrol32 14 \"\" 5 60 100 40\n"
              "end\n",
              "common.ui");
    // The streamed part is evaluated only on failure, so front() is not called on an empty list.
    ASSERT_TRUE(set.Errors().empty()) << set.Errors().front();
    const CDialogTemplate* t = set.FindDialog(7);
    ASSERT_NE(t, nullptr);
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(*t, &parent));
    auto* bar = dlg.GetDlgItem(10);
    ASSERT_NE(bar, nullptr);
    // The template gives no range, so this is the trackbar's default maximum.
    EXPECT_EQ(bar->SendMessage(TBM_GETRANGEMAX), 100);
    EXPECT_EQ(bar->GetStyle() & (TBS_VERT | TBS_NOTICKS), TBS_VERT | TBS_NOTICKS);
    auto* spin = dlg.GetDlgItem(12);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(spin->SendMessage(UDM_GETBUDDY)), dlg.GetDlgItem(11)->m_hWnd);
    ASSERT_NE(dlg.GetDlgItem(13), nullptr);
    EXPECT_EQ(dlg.GetDlgItem(13)->SendMessage(PBM_GETPOS), 0);
    ASSERT_NE(dlg.GetDlgItem(14), nullptr);
    // A tab control without items has no selection.
    EXPECT_EQ(dlg.GetDlgItem(14)->SendMessage(TCM_GETCURSEL), -1);
    dlg.DestroyWindow();
}

}  // namespace

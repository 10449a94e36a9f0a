/*
 * Checks how messages that a control causes at its parent are offered back to the control's own
 * object. Child and parent handlers append to one shared log, and the tests compare that log, so
 * both who answered and in what order can be seen. Notifications are tried on the child first and
 * go on to the parent unless the child's entry settles them, while colour requests start at the
 * parent. The fixture builds a fresh parent and child on a headless display for each test.
 */
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT kChildId = 300;
// Notification codes: one the control takes with a plain entry, one with an _EX entry, one it
// has no entry for.
constexpr UINT kPlain = 11;
constexpr UINT kEx = 12;
constexpr UINT kNone = 13;

// Handlers append here in the order they run. The comparisons are for the whole log, so SetUp
// empties it and tests clear it between checks.
std::vector<std::string> g_log;

class CReflectingChild : public CWnd {
public:
    // Returned by both _EX handlers: TRUE ends the routing at the child, FALSE lets the parent's
    // entry run as well.
    BOOL exAnswer = FALSE;
    CBrush* colorAnswer = nullptr;
    // Starts outside the CTLCOLOR_ codes, which run from 0 to 6, so a match shows that CtlColor
    // really ran.
    UINT lastCtlColor = 99;

    HBRUSH CtlColor(CDC*, UINT nCtlColor)
    {
        g_log.push_back("child colour");
        lastCtlColor = nCtlColor;
        // A brush handle is a CBrush pointer here, so a test can compare the answer with a brush's
        // address.
        return colorAnswer;
    }
    void DrawItem(LPDRAWITEMSTRUCT) { g_log.push_back("child draw"); }
    void MeasureItem(LPMEASUREITEMSTRUCT mi) { mi->itemHeight = 42; }

protected:
    void OnPlain() { g_log.push_back("child command"); }
    BOOL OnEx()
    {
        g_log.push_back("child command");
        return exAnswer;
    }
    void OnNotifyPlain(NMHDR*, LRESULT* result)
    {
        g_log.push_back("child notify");
        *result = 7;
    }
    // Leaves the result unwritten, so the kEx row with TRUE expects 0 where the plain handler's
    // row expects 7.
    BOOL OnNotifyEx(NMHDR*, LRESULT*)
    {
        g_log.push_back("child notify");
        return exAnswer;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingChild, CWnd)
    ON_CONTROL_REFLECT(kPlain, OnPlain)
    ON_CONTROL_REFLECT_EX(kEx, OnEx)
    ON_NOTIFY_REFLECT(kPlain, OnNotifyPlain)
    ON_NOTIFY_REFLECT_EX(kEx, OnNotifyEx)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_DRAWITEM_REFLECT()
    ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

// A parent with entries for every notification of the child; colours are its own or the base's.
class CNotifiedParent : public CWnd {
public:
    bool handleColors = false;
    bool ownBrush = false;
    CBrush brush;

protected:
    void OnCommandFromChild() { g_log.push_back("parent command"); }
    void OnNotifyFromChild(NMHDR*, LRESULT* result)
    {
        g_log.push_back("parent notify");
        *result = 9;
    }
    // This class's own map has no colour entry, so the handler is reached only through
    // CColorParent, whose map adds it.
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
    {
        g_log.push_back("parent colour");
        // The base handler is what offers the request to the control, so with ownBrush false the
        // child's line follows the parent's in the log.
        return ownBrush ? &brush : CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotifiedParent, CWnd)
    ON_CONTROL(kPlain, kChildId, OnCommandFromChild)
    ON_CONTROL(kEx, kChildId, OnCommandFromChild)
    ON_CONTROL(kNone, kChildId, OnCommandFromChild)
    ON_NOTIFY(kPlain, kChildId, OnNotifyFromChild)
    ON_NOTIFY(kEx, kChildId, OnNotifyFromChild)
    ON_NOTIFY(kNone, kChildId, OnNotifyFromChild)
END_MESSAGE_MAP()

class CColorParent : public CNotifiedParent {
protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColorParent, CNotifiedParent)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class ReflectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        g_log.clear();
        Make(parent);
    }
    // The windows go and their leftover messages are drained while the display is still set; the
    // child goes before its parent.
    void TearDown() override
    {
        child.DestroyWindow();
        parent.DestroyWindow();
        colorParent.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    // Puts the one child object into the given parent. The child must have no window at this
    // point, so a test that changes parents destroys it first.
    void Make(CWnd& p)
    {
        ASSERT_TRUE(p.CreateEx(0, nullptr, "Parent", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(child.Create(nullptr, "Child", WS_VISIBLE, CRect(10, 10, 60, 30), &p, kChildId));
    }
    LRESULT Notify(HWND to, UINT code)
    {
        NMHDR nm;
        nm.hwndFrom = child.m_hWnd;
        nm.idFrom = kChildId;
        nm.code = code;
        return ::SendMessage(to, WM_NOTIFY, kChildId, reinterpret_cast<LPARAM>(&nm));
    }

    // Declared first, so it is destroyed after the window objects below it.
    display::CHeadlessDisplay display;
    CNotifiedParent parent;
    CColorParent colorParent;
    CReflectingChild child;
};

// WM_COMMAND and WM_NOTIFY from a control reach its own reflected entries first.
TEST_F(ReflectionTest, NotificationsReachTheControlBeforeItsParent)
{
    // Each row is sent once as WM_COMMAND and once as WM_NOTIFY. With {kEx, FALSE} the child
    // declines and the parent writes 9; with kPlain the child's 7 stands because the parent does
    // not run.
    struct Row {
        UINT code;
        BOOL exAnswer;
        std::vector<std::string> commandLog;
        std::vector<std::string> notifyLog;
        LRESULT notifyResult;
    };
    const Row rows[] = {
        {kPlain, FALSE, {"child command"}, {"child notify"}, 7},
        {kEx, TRUE, {"child command"}, {"child notify"}, 0},
        {kEx, FALSE, {"child command", "parent command"}, {"child notify", "parent notify"}, 9},
        {kNone, FALSE, {"parent command"}, {"parent notify"}, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        child.exAnswer = row.exAnswer;
        g_log.clear();
        ::SendMessage(parent.m_hWnd, WM_COMMAND, MAKEWPARAM(kChildId, row.code), reinterpret_cast<LPARAM>(child.m_hWnd));
        EXPECT_EQ(g_log, row.commandLog);
        g_log.clear();
        EXPECT_EQ(Notify(parent.m_hWnd, row.code), row.notifyResult);
        EXPECT_EQ(g_log, row.notifyLog);
    }
}

// A control sent its own notification (posted back by its parent) handles it through reflection.
TEST_F(ReflectionTest, AControlSentItsOwnNotificationTakesIt)
{
    ::PostMessage(child.m_hWnd, WM_COMMAND, MAKEWPARAM(kChildId, kPlain), reinterpret_cast<LPARAM>(child.m_hWnd));
    AfxPumpPending();
    // The log holds exactly one line, so the message was handled once and the parent had no part
    // in it.
    EXPECT_EQ(g_log, std::vector<std::string>{"child command"});
}

// Colour requests: the parent's handler first; the control answers when the parent has none or
// calls the base handler; a null answer leaves the default.
TEST_F(ReflectionTest, ColourRequestsGoToTheParentThenTheControl)
{
    CBrush childBrush;
    childBrush.CreateSolidBrush(RGB(1, 2, 3));
    colorParent.brush.CreateSolidBrush(RGB(4, 5, 6));
    child.colorAnswer = &childBrush;
    CDC dc;
    // Sends a colour request on the child's behalf: wParam carries the device context and lParam
    // names the control that is to be coloured.
    auto request = [&](HWND to, UINT message) {
        g_log.clear();
        return reinterpret_cast<CBrush*>(::SendMessage(to, message, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                                       reinterpret_cast<LPARAM>(child.m_hWnd)));
    };

    // This parent has no colour entry, so the request falls to the child at once and the log shows
    // no parent line.
    EXPECT_EQ(request(parent.m_hWnd, WM_CTLCOLORBTN), &childBrush);
    EXPECT_EQ(child.lastCtlColor, CTLCOLOR_BTN);
    EXPECT_EQ(g_log, std::vector<std::string>{"child colour"});
    child.colorAnswer = nullptr;
    EXPECT_EQ(request(parent.m_hWnd, WM_CTLCOLORSTATIC), nullptr);
    EXPECT_EQ(child.lastCtlColor, CTLCOLOR_STATIC);

    // The child object can hold one window at a time, so the old one goes before Make creates it
    // again under colorParent.
    child.DestroyWindow();
    Make(colorParent);
    child.colorAnswer = &childBrush;
    colorParent.ownBrush = true;
    EXPECT_EQ(request(colorParent.m_hWnd, WM_CTLCOLOREDIT), &colorParent.brush);
    EXPECT_EQ(g_log, std::vector<std::string>{"parent colour"});
    colorParent.ownBrush = false;
    EXPECT_EQ(request(colorParent.m_hWnd, WM_CTLCOLOREDIT), &childBrush);
    EXPECT_EQ(g_log, (std::vector<std::string>{"parent colour", "child colour"}));
}

TEST_F(ReflectionTest, OwnerDrawRequestsReachTheControlButNotForMenus)
{
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_BUTTON;
    di.CtlID = kChildId;
    di.hwndItem = child.m_hWnd;
    EXPECT_EQ(::SendMessage(parent.m_hWnd, WM_DRAWITEM, kChildId, reinterpret_cast<LPARAM>(&di)), TRUE);
    EXPECT_EQ(g_log, std::vector<std::string>{"child draw"});
    g_log.clear();
    // The item window and id still name the child, so a reflected call would show in the log; a
    // menu request must not be taken for the control's.
    di.CtlType = ODT_MENU;
    EXPECT_EQ(::SendMessage(parent.m_hWnd, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di)), 0);
    EXPECT_TRUE(g_log.empty());

    MEASUREITEMSTRUCT mi;
    mi.CtlType = ODT_LISTBOX;
    // The measure structure has no window handle, so the control has to be found by its id: 300
    // finds the child, which writes 42, and 301 finds nothing and leaves the height at 0.
    mi.CtlID = kChildId;
    ::SendMessage(parent.m_hWnd, WM_MEASUREITEM, kChildId, reinterpret_cast<LPARAM>(&mi));
    EXPECT_EQ(mi.itemHeight, 42u);
    mi.itemHeight = 0;
    mi.CtlID = kChildId + 1;  // no such control
    ::SendMessage(parent.m_hWnd, WM_MEASUREITEM, kChildId + 1, reinterpret_cast<LPARAM>(&mi));
    EXPECT_EQ(mi.itemHeight, 0u);
}

// A real button subclassed by an object with a reflected click entry: the click stays with it.
class CSelfClickButton : public CButton {
public:
    int clicks = 0;

protected:
    void OnClicked() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfClickButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

TEST_F(ReflectionTest, AButtonTakesItsOwnClick)
{
    CSelfClickButton button;
    // Id 301 keeps the button apart from the fixture's child, which sits in the same parent as
    // 300.
    ASSERT_TRUE(button.Create("Go", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 50, 80, 70), &parent, kChildId + 1));
    button.SendMessage(BM_CLICK);
    AfxPumpPending();
    EXPECT_EQ(button.clicks, 1);
    EXPECT_TRUE(g_log.empty());
    // The button is a local object, so its window is destroyed before the object goes out of
    // scope.
    button.DestroyWindow();
}

}  // namespace

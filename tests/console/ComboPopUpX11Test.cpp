// The combo box's pop-up on a private Xvfb server (no window manager): it maps as a window of its
// own that the server does not manage, and a click outside it or Escape closes it, the selection kept.
// Skipped when Xvfb cannot start.
#include "console/VZComboBox.h"
#include "platform/display/X11Display.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/display/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace popupx11test {

using namespace std::chrono_literals;

// Uses two connections to the server: m_display belongs to the user interface under test, while
// m_peer is a second client that asks the server what it really shows.
class ComboPopUpX11Test : public testing::Test {
protected:
    // One server serves the whole suite. An empty name means that it did not start, and SetUp then
    // skips each test.
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    void SetUp() override
    {
        if (s_name.empty())
            GTEST_SKIP() << "no private Xvfb could start (install xvfb): the pop-up's X11 test is skipped";
        ASSERT_TRUE(UseSourceResources());
        std::string error;
        m_display = display::CX11Display::Open(s_name.c_str(), &error);
        ASSERT_TRUE(m_display) << error;
        AfxSetDisplay(m_display.get());
        AfxRegisterControlClasses();
        m_peer = XOpenDisplay(s_name.c_str());
        ASSERT_TRUE(m_peer);
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "Console", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(60, 60, 560, 460),
                                      nullptr, 0));
        m_parent.UpdateWindow();
        // Mapping is asynchronous, so the test waits until the server reports the window as
        // viewable before it goes on.
        ASSERT_TRUE(PumpUntil([&] { return Viewable(XidOf(m_parent.m_hWnd)); }));
    }
    // Also runs after a skip or a failed SetUp, so each part is checked before it is released.
    void TearDown() override
    {
        if (m_box.m_hWnd)
            m_box.DestroyWindow();
        if (m_parent.m_hWnd)
            m_parent.DestroyWindow();
        AfxPumpPending();
        // Detached before the object is destroyed, so the user interface is not left with a
        // pointer to a dead display.
        if (m_display)
            AfxSetDisplay(nullptr);
        m_display.reset();
        if (m_peer)
            XCloseDisplay(m_peer);
    }

    // Handles messages and tests the condition in turn, waiting up to 20 ms for display events in
    // between. After the limit it pumps and tests once more, so an event that came during the last
    // wait still counts.
    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 3000ms)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            AfxPumpPending();
            if (pred())
                return true;
            m_display->Wait(20ms);
        }
        AfxPumpPending();
        return pred();
    }
    // Returns 0 for a handle that the window table does not know, which Viewable takes as not
    // shown.
    unsigned long XidOf(HWND h)
    {
        ui::WindowData* w = ui::WindowTable::Instance().Find(h);
        return w ? m_display->GetXWindow(w->displayWindow) : 0;
    }
    bool Viewable(unsigned long xid)
    {
        XWindowAttributes a{};
        // Besides being mapped itself, a viewable window needs all its ancestors mapped.
        return xid && XGetWindowAttributes(m_peer, xid, &a) && a.map_state == IsViewable;
    }
    bool Xdotool(const std::string& args)
    {
        // DISPLAY is set for this one command only, so the input goes to the private server. A
        // missing xdotool gives a non-zero status and thus false.
        std::string cmd = "DISPLAY=" + s_name + " xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

    static inline pid_t s_server = 0;
    static inline std::string s_name;
    std::unique_ptr<display::CX11Display> m_display;
    Display* m_peer = nullptr;
    CWnd m_parent;
    CVZComboBox m_box;
};

TEST_F(ComboPopUpX11Test, PopUpIsItsOwnWindowAndAClickOutsideClosesIt)
{
    ASSERT_TRUE(m_box.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE, CRect(40, 160, 190, 180), &m_parent, 20));
    for (int i = 1; i <= 49; ++i)
        m_box.AddString(("Entry " + std::to_string(i)).c_str());
    m_box.SetCurSel(19);
    CVZPopUnrollWnd* popup = m_box.GetPopUp();
    // The pop-up's X window exists before it is first opened, only unmapped. The same id can
    // therefore be watched through opening and closing.
    const unsigned long xid = XidOf(popup->m_hWnd);
    ASSERT_NE(xid, 0u);
    EXPECT_NE(xid, XidOf(m_parent.m_hWnd));
    EXPECT_FALSE(Viewable(xid));

    m_box.ShowPopUp();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(xid); }));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(m_peer, xid, &a));
    // This flag tells a window manager to leave the window alone.
    EXPECT_TRUE(a.override_redirect);
    CRect r;
    popup->GetWindowRect(&r);
    ::Window child = 0;
    int x = 0;
    int y = 0;
    // Converts the window's origin to root coordinates, to compare the server's position with the
    // one the toolkit believes in.
    XTranslateCoordinates(m_peer, xid, DefaultRootWindow(m_peer), 0, 0, &x, &y, &child);
    EXPECT_EQ(CPoint(x, y), r.TopLeft());

    // Hovering another entry, then a click on the console beside the pop-up.
    CRect list;
    popup->List().GetWindowRect(&list);
    ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(list.left + 10) + " " + std::to_string(list.top + 3)));
    // The pointer is in the first visible row. With index 19 selected out of 49, that row is 19 -
    // 4 = 15.
    ASSERT_TRUE(PumpUntil([&] { return popup->List().GetCurSel() == 15; }));
    CRect parent;
    m_parent.GetWindowRect(&parent);
    ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(parent.right - 40) + " " + std::to_string(parent.bottom - 40) +
                        " click 1"));
    // Both sides must agree: the toolkit's own state and the server's.
    EXPECT_TRUE(PumpUntil([&] { return !popup->IsOpen() && !Viewable(xid); }));
    // The hovered 15 is given up again for the earlier selection.
    EXPECT_EQ(m_box.GetCurSel(), 19);

    // Escape typed on the keyboard closes it too.
    m_box.ShowPopUp();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(xid); }));
    ASSERT_TRUE(Xdotool("key Escape"));
    EXPECT_TRUE(PumpUntil([&] { return !popup->IsOpen() && !Viewable(xid); }));
    EXPECT_EQ(m_box.GetCurSel(), 19);
}

}  // namespace popupx11test

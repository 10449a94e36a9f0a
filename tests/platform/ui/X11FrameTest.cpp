// A frame with the sample menu as a real X window on a private Xvfb server (no window manager):
// it maps with its title, shows the pixels it drew, and takes clicks, keys and WM_DELETE_WINDOW
// through the X server; a modal dialog over it takes the server's keyboard when it shows and gives
// it back when it closes. Skipped when Xvfb cannot start.
#include "platform/display/X11Display.h"
#include "platform/display/PrivateXvfb.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/ui/TwoFieldsDialog.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace x11_frame_test {

namespace {

using namespace std::chrono_literals;

constexpr UINT IDR_SAMPLE_MENU = 9100;  // res/ui/samples.ui: File menu and accelerators

class CSampleFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    int closes = 0;

protected:
    void OnNew() { commands.push_back(ID_FILE_NEW); }
    void OnOpen() { commands.push_back(ID_FILE_OPEN); }
    void OnClose() { ++closes; }  // kept open: the test ends it
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSampleFrame, CFrameWnd)
    ON_COMMAND(ID_FILE_NEW, OnNew)
    ON_COMMAND(ID_FILE_OPEN, OnOpen)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

class X11FrameTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    void SetUp() override
    {
        if (s_name.empty())
            GTEST_SKIP() << "no private Xvfb could start (install xvfb): X11 frame tests skipped";
        std::string error;
        m_display = display::CX11Display::Open(s_name.c_str(), &error);
        ASSERT_TRUE(m_display) << error;
        AfxSetDisplay(m_display.get());
        m_peer = XOpenDisplay(s_name.c_str());
        ASSERT_TRUE(m_peer);
        m_frame = new CSampleFrame;
        ASSERT_TRUE(m_frame->LoadFrame(IDR_SAMPLE_MENU));
        m_hwnd = m_frame->m_hWnd;
        m_app.m_pMainWnd = m_frame;
        m_frame->SetWindowText("Sample Frame");
        m_frame->MoveWindow(40, 40, 500, 300);
        m_frame->ShowWindow(SW_SHOW);
        m_frame->UpdateWindow();
        ui::WindowData* w = ui::WindowTable::Instance().Find(m_hwnd);
        ASSERT_TRUE(w);
        m_xid = m_display->GetXWindow(w->displayWindow);
        ASSERT_NE(0u, m_xid);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(); }));
    }
    void TearDown() override
    {
        m_app.m_pMainWnd = nullptr;
        if (m_hwnd && ::IsWindow(m_hwnd))
            m_frame->DestroyWindow();
        AfxPumpPending();
        if (m_display)
            AfxSetDisplay(nullptr);
        m_display.reset();
        if (m_peer)
            XCloseDisplay(m_peer);
    }

    // Runs the layer's loop until pred holds or the time is up (Xvfb has no manager to answer).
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
    bool Viewable(unsigned long xid = 0)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_peer, xid ? xid : m_xid, &a) && a.map_state == IsViewable;
    }
    // The X window of a top-level window of the layer.
    unsigned long XidOf(HWND h)
    {
        ui::WindowData* w = ui::WindowTable::Instance().Find(h);
        return w ? m_display->GetXWindow(w->displayWindow) : 0;
    }
    // The window the server sends typed keys to.
    unsigned long XFocus()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_peer, &focus, &revert);
        return focus;
    }
    bool Xdotool(const std::string& args)
    {
        std::string cmd = "DISPLAY=" + s_name + " xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    void ClickAt(CPoint screen)
    {
        ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                            " click 1"));
    }

    static inline pid_t s_server = 0;
    static inline std::string s_name;
    std::unique_ptr<display::CX11Display> m_display;
    CWinApp m_app{"Sample"};  // its loop turns keys into accelerators
    Display* m_peer = nullptr;
    CSampleFrame* m_frame = nullptr;
    HWND m_hwnd = nullptr;
    unsigned long m_xid = 0;
};

TEST_F(X11FrameTest, MapsWithItsTitleAndShowsTheMenuBarItDrew)
{
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(m_peer, m_xid, &name));
    EXPECT_STREQ("Sample Frame", name);
    XFree(name);

    CMenuBarWnd* bar = m_frame->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    CRect r;
    bar->GetWindowRect(&r);
    m_frame->ScreenToClient(&r);
    ASSERT_FALSE(r.IsRectEmpty());
    // The back buffer is what the headless display shows; the server must show the same pixels.
    ui::WindowData* w = ui::WindowTable::Instance().Find(m_hwnd);
    CBitmap* buffer = m_display->GetBackBuffer(w->displayWindow);
    ASSERT_NE(nullptr, buffer);
    ASSERT_TRUE(PumpUntil([&] {
        XImage* image = XGetImage(m_peer, m_xid, r.left, r.top, static_cast<unsigned>(r.Width()),
                                  static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
        if (!image)
            return false;
        int differ = 0;
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) {
                unsigned long p = XGetPixel(image, x, y);
                COLORREF c = buffer->GetPixel(r.left + x, r.top + y);
                if (RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != c)
                    ++differ;
            }
        XDestroyImage(image);
        return differ == 0;
    }));
}

TEST_F(X11FrameTest, ClickOnAMenuItemAndItsAcceleratorRunTheCommand)
{
    CMenuBarWnd* bar = m_frame->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    CPoint file = bar->ItemRects().at(0).CenterPoint();
    bar->ClientToScreen(&file);
    ClickAt(file);
    ASSERT_TRUE(PumpUntil([] { return AfxGetTrackedPopup() != nullptr; }));
    CRect barRect;
    bar->GetWindowRect(&barRect);
    ClickAt(CPoint(file.x, barRect.bottom + 2 + 18 + 9));  // the middle of the second row: Open
    EXPECT_TRUE(PumpUntil([&] { return !m_frame->commands.empty(); }));
    EXPECT_EQ(std::vector<UINT>{ID_FILE_OPEN}, m_frame->commands);

    m_frame->commands.clear();
    ASSERT_TRUE(Xdotool("key ctrl+n"));
    EXPECT_TRUE(PumpUntil([&] { return !m_frame->commands.empty(); }));
    EXPECT_EQ(std::vector<UINT>{ID_FILE_NEW}, m_frame->commands);
}

TEST_F(X11FrameTest, DeleteWindowFromTheManagerArrivesAsClose)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = m_xid;
    e.xclient.message_type = XInternAtom(m_peer, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_peer, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_peer, m_xid, False, NoEventMask, &e);
    XFlush(m_peer);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->closes == 1; }));
    EXPECT_TRUE(::IsWindow(m_hwnd));
}

// Keys typed with no click after a modal dialog shows reach its focused edit: the server's keyboard
// moved to the dialog's window. Every printable character of the US layout types itself (Shift with
// the comma key is '<', though the server's keymap also has '<' on the 102nd key), Ctrl+A selects
// all, the owner's accelerators do nothing, a focus the server gives the disabled owner returns to
// the dialog, and once the dialog closes the owner has the keyboard again.
TEST_F(X11FrameTest, AModalDialogTakesTheKeyboardWithoutAClickAndGivesItBack)
{
    if (!Xdotool("version"))
        GTEST_SKIP() << "xdotool is not installed";
    // The frame has the keyboard, as after the user's last click in it.
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(m_xid)));
    ASSERT_TRUE(PumpUntil([&] { return XFocus() == m_xid && ::GetActiveWindow() == m_hwnd; }));

    const std::string typed = "abcXYZ019 `-=[]\\;',./~!@#$%^&*()_+{}|:\"<>?";
    // xdotool names of the keys that type it on a US keyboard.
    const std::string keys =
        "a b c shift+x shift+y shift+z 0 1 9 space grave minus equal bracketleft bracketright backslash semicolon "
        "apostrophe comma period slash shift+grave shift+1 shift+2 shift+3 shift+4 shift+5 shift+6 shift+7 "
        "shift+8 shift+9 shift+0 shift+minus shift+equal shift+bracketleft shift+bracketright shift+backslash "
        "shift+semicolon shift+apostrophe shift+comma shift+period shift+slash";
    dialogtest::CTwoFieldsDlg dlg;
    unsigned long dialogXid = 0;
    CString first, afterSelectAll;
    bool focusReturned = false;
    dlg.script = [&](dialogtest::CTwoFieldsDlg& d) {
        dialogXid = XidOf(d.m_hWnd);
        ASSERT_NE(0u, dialogXid);
        EXPECT_TRUE(PumpUntil([&] { return Viewable(dialogXid) && XFocus() == dialogXid; }))
            << "the dialog did not take the server's keyboard";
        CWnd* edit = d.GetDlgItem(dialogtest::IDC_FIRST);
        ASSERT_TRUE(Xdotool("key --delay 20 " + keys));
        PumpUntil([&] {
            edit->GetWindowText(first);
            return first.GetLength() >= static_cast<int>(typed.size());
        });
        // The owner's accelerator Ctrl+N does nothing; Ctrl+A selects all and the next key replaces it.
        ASSERT_TRUE(Xdotool("key --delay 20 ctrl+n ctrl+a n"));
        PumpUntil([&] {
            edit->GetWindowText(afterSelectAll);
            return afterSelectAll == "n";
        });
        // The server gives the disabled owner the keyboard (a window manager's or a program's doing):
        // it goes back to the dialog, and keys still reach the edit.
        ASSERT_TRUE(Xdotool("windowfocus " + std::to_string(m_xid)));
        focusReturned = PumpUntil([&] { return XFocus() == dialogXid; });
        ASSERT_TRUE(Xdotool("key --delay 20 e w Return"));
    };
    EXPECT_EQ(IDOK, dlg.DoModalIndirect(dialogtest::TwoFieldsTemplate()));
    EXPECT_EQ(typed, std::string(first.GetString()));
    EXPECT_EQ("n", std::string(afterSelectAll.GetString()));
    EXPECT_TRUE(focusReturned) << "a focus given to the disabled owner stayed there";
    EXPECT_EQ("new", std::string(dlg.first.GetString()));
    EXPECT_TRUE(m_frame->commands.empty()) << "the disabled owner ran command " << m_frame->commands.front();
    EXPECT_TRUE(PumpUntil([&] { return XFocus() == m_xid; })) << "the owner did not get the keyboard back";
    EXPECT_EQ(m_hwnd, ::GetActiveWindow());
    ASSERT_TRUE(Xdotool("key ctrl+n"));
    EXPECT_TRUE(PumpUntil([&] { return !m_frame->commands.empty(); }));
    EXPECT_EQ(std::vector<UINT>{ID_FILE_NEW}, m_frame->commands);
}

}  // namespace

}  // namespace x11_frame_test

// The X11 display against a private Xvfb server (no window manager). Skipped when Xvfb cannot start.
#include "platform/display/X11Display.h"
#include "platform/display/PrivateXvfb.h"

#include "platform/gdi/CDC.h"

#include <gtest/gtest.h>

#include <cairo.h>

// Xlib's macros (None, Bool, ...) come after every header that uses those words.
namespace {
// Xlib defines None as a macro, so the enumerator cannot be written by name below the includes
// that follow. The constant keeps it usable in the tests.
constexpr display::Button kNoButton = display::Button::None;
}

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using display::CX11Display;
using display::Event;
using display::EventKind;
using namespace std::chrono_literals;

// One server serves the whole suite, while each test gets two fresh connections to it: m_display,
// the display under test, and m_peer, a plain Xlib client that inspects and disturbs it from
// outside. The server does not order requests across connections, so a test calls XSync on the
// connection that made a change before the other one looks at the result. Changes to the root
// window or the keymap outlive a test and have to be undone.
class X11DisplayTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    // Skipping or a failed assertion returns from here at once, and TearDown still runs, so
    // m_display and m_peer may both be null there.
    void SetUp() override
    {
        if (s_name.empty())
            GTEST_SKIP() << "no private Xvfb could start (install xvfb): X11 display tests skipped";
        std::string error;
        m_display = CX11Display::Open(s_name.c_str(), &error);
        ASSERT_TRUE(m_display) << error;
        m_peer = XOpenDisplay(s_name.c_str());
        ASSERT_TRUE(m_peer);
    }

    void TearDown() override
    {
        // The display closes its connection first, while the server is still running; the server
        // stops after the last test of the suite.
        m_display.reset();
        if (m_peer)
            XCloseDisplay(m_peer);
    }

    // Runs the display's loop until pred holds for an event taken or the time is up.
    bool PumpUntil(const std::function<bool(const Event&)>& pred, std::chrono::milliseconds limit = 3000ms)
    {
        // Each event taken is added to m_events before pred sees it, so after a true result
        // m_events.back() is the matching event and later ones stay queued. A pred that is never
        // true turns the call into running the display for the given time.
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // The short wait lets the deadline be checked again even when no event comes.
            m_display->Wait(20ms);
            Event e;
            while (m_display->PollEvent(&e)) {
                m_events.push_back(e);
                if (pred(e))
                    return true;
            }
        }
        return false;
    }

    // The final XSync makes the server carry out the requests, so the peer can ask about the
    // window straight away. The events this causes are not taken here; they stay for the next
    // PumpUntil.
    display::WindowId ShownWindow(const CRect& rect, const CString& title = "Window")
    {
        display::WindowId id = m_display->CreateWindow(rect, true, title);
        m_display->Show(id, true);
        m_display->Activate(id);
        XSync(m_display->GetConnection(), False);
        return id;
    }

    // Runs xdotool on the private server; false when it is missing or fails.
    bool Xdotool(const std::string& args)
    {
        // The shell splits args into words, so a caller can pass several xdotool commands in one
        // string. Setting DISPLAY for this command keeps the input on the private server and away
        // from the desktop of whoever runs the tests.
        std::string cmd = "DISPLAY=" + s_name + " xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

    // Reads a property as the server holds it. Bytes (format 8) come back unchanged, and a 32-bit
    // property gives its first item as a decimal number, so an atom can be compared with
    // std::to_string of the expected one. A missing property gives an empty string.
    std::string PeerProperty(Window w, const char* name)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string out;
        // The length is counted in 32-bit units, so up to 4096 bytes are read.
        if (XGetWindowProperty(m_peer, w, XInternAtom(m_peer, name, False), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success && data) {
            if (format == 8)
                out.assign(reinterpret_cast<char*>(data), count);
            else if (format == 32 && count)
                out = std::to_string(reinterpret_cast<long*>(data)[0]);
            XFree(data);
        }
        return out;
    }

    // Zero means no server is running; StopPrivateXvfb then does nothing.
    static inline pid_t s_server = 0;
    static inline std::string s_name;
    std::unique_ptr<CX11Display> m_display;
    Display* m_peer = nullptr;
    // Grows over the whole test unless the test clears it, so a search here also finds events from
    // earlier steps.
    std::vector<Event> m_events;
};

TEST_F(X11DisplayTest, WindowMapsWithTitleClassSizeAndRole)
{
    // The title is Windows-1252: 0xE9 is é and 0x80 the euro sign. The euro sign does not exist in
    // Latin-1, which is why WM_NAME shows a question mark in its place further down.
    auto frame = ShownWindow(CRect(50, 60, 350, 260), "Caf\xE9 \x80");
    auto dialog = m_display->CreateWindow(CRect(100, 100, 300, 200), true, "Dialog");
    m_display->SetRole(dialog, display::WindowRole::Dialog, frame);
    // With false as its second argument the window bypasses the window manager, which shows as
    // override_redirect below.
    auto menu = m_display->CreateWindow(CRect(60, 80, 160, 180), false, CString());
    m_display->Show(dialog, true);
    m_display->Show(menu, true);
    XSync(m_display->GetConnection(), False);

    Window xframe = m_display->GetXWindow(frame);
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(m_peer, xframe, &attrs));
    EXPECT_EQ(IsViewable, attrs.map_state);
    // The X window covers just the client rectangle: 350 - 50 = 300 wide and 260 - 60 = 200 high.
    EXPECT_EQ(300, attrs.width);
    EXPECT_EQ(200, attrs.height);
    // Attributes give the position relative to the parent. With no manager to put a frame around
    // it, the parent is the root window, so x equals the left edge on the screen.
    EXPECT_EQ(50, attrs.x);
    EXPECT_FALSE(attrs.override_redirect);
    EXPECT_EQ("Caf\xC3\xA9 \xE2\x82\xAC", PeerProperty(xframe, "_NET_WM_NAME"));  // UTF-8, never raw bytes
    EXPECT_EQ("Caf\xE9 ?", PeerProperty(xframe, "WM_NAME"));
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(m_peer, xframe, &hint));
    EXPECT_STREQ("Kantorel", hint.res_class);
    // XGetClassHint allocates both strings and leaves freeing them to the caller.
    XFree(hint.res_name);
    XFree(hint.res_class);

    Window xdialog = m_display->GetXWindow(dialog), owner = 0;
    ASSERT_TRUE(XGetTransientForHint(m_peer, xdialog, &owner));
    EXPECT_EQ(xframe, owner);
    EXPECT_EQ(std::to_string(XInternAtom(m_peer, "_NET_WM_WINDOW_TYPE_DIALOG", False)),
              PeerProperty(xdialog, "_NET_WM_WINDOW_TYPE"));
    EXPECT_EQ("", PeerProperty(xdialog, "_NET_WM_STATE"));  // a modeless dialog leaves its owner usable
    auto modal = m_display->CreateWindow(CRect(120, 120, 200, 200), true, "Modal");
    m_display->SetRole(modal, display::WindowRole::ModalDialog, frame);
    m_display->Show(modal, true);
    XSync(m_display->GetConnection(), False);
    Window xmodal = m_display->GetXWindow(modal);
    EXPECT_EQ(std::to_string(XInternAtom(m_peer, "_NET_WM_STATE_MODAL", False)), PeerProperty(xmodal, "_NET_WM_STATE"));
    EXPECT_EQ(std::to_string(XInternAtom(m_peer, "_NET_WM_WINDOW_TYPE_DIALOG", False)),
              PeerProperty(xmodal, "_NET_WM_WINDOW_TYPE"));
    ASSERT_TRUE(XGetWindowAttributes(m_peer, m_display->GetXWindow(menu), &attrs));
    EXPECT_TRUE(attrs.override_redirect);

    EXPECT_EQ(CRect(0, 0, 1280, 1024), m_display->GetScreenRect());
    EXPECT_EQ(m_display->GetScreenRect(), m_display->GetWorkArea());  // no manager sets a work area
    // The property holds x, y, width and height, while CRect holds edges: 30 + 994 gives the
    // bottom of 1024 expected below.
    long area[4] = {0, 30, 1280, 994};
    XChangeProperty(m_peer, DefaultRootWindow(m_peer), XInternAtom(m_peer, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    // The display reads the property over its own connection, so the server must have the change
    // first.
    XSync(m_peer, False);
    EXPECT_EQ(CRect(0, 30, 1280, 1024), m_display->GetWorkArea());
    // The root window outlives this test. Left there, the property would change the work area that
    // later tests see.
    XDeleteProperty(m_peer, DefaultRootWindow(m_peer), XInternAtom(m_peer, "_NET_WORKAREA", False));
    XSync(m_peer, False);
}

TEST_F(X11DisplayTest, WindowPixelsEqualTheBackBuffer)
{
    auto id = ShownWindow(CRect(20, 20, 220, 120));
    CBitmap* buffer = m_display->GetBackBuffer(id);
    {
        // The scope ends the device context before the buffer is sent to the window and compared.
        CDC dc;
        dc.AttachSurface(buffer);
        dc.FillSolidRect(CRect(0, 0, 200, 100), RGB(255, 255, 255));
        dc.FillSolidRect(CRect(10, 10, 90, 50), RGB(200, 30, 60));
        dc.TextOut(100, 60, "Kantorel");
    }
    // Drawing went to the back buffer; this call names the part of it that the window has to show.
    m_display->Damage(id, CRect(0, 0, 200, 100));
    XSync(m_display->GetConnection(), False);
    // Counts the pixels in which the server's window and the back buffer differ. The result -1
    // means the image could not be read, so a failed read cannot pass for a perfect match.
    auto compare = [&] {
        XImage* image = XGetImage(m_peer, m_display->GetXWindow(id), 0, 0, 200, 100, AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int differ = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                // The server's 24-bit pixel has red in its high byte, whereas COLORREF has it in
                // the low byte. The rectangle's colour arrives as 0xC81E3C, which the shifts split
                // into 200, 30 and 60.
                COLORREF c = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                differ += c != buffer->GetPixel(x, y);
            }
        XDestroyImage(image);
        return differ;
    };
    EXPECT_EQ(0, compare());
    std::string shot = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/x11_window.png";
    ASSERT_TRUE(m_display->SaveWindowImage(id, shot));
    CBitmap png;
    ASSERT_TRUE(png.LoadPng(shot));
    // One point lies inside the coloured rectangle and the next one outside it, so a picture of a
    // single colour cannot pass both.
    EXPECT_EQ(buffer->GetPixel(20, 20), png.GetPixel(20, 20));
    EXPECT_EQ(buffer->GetPixel(150, 90), png.GetPixel(150, 90));
    m_display->SetPointerShape(id, display::PointerShape::IBeam);
    // Hidden and shown again, the window is painted from the back buffer.
    m_display->Show(id, false);
    m_display->Show(id, true);
    // The server keeps no promise about the contents of a hidden window. After it is mapped again
    // the display must handle its events to repaint it, and this gives it 200 ms to do so.
    PumpUntil([](const Event&) { return false; }, 200ms);
    EXPECT_EQ(0, compare());
}

TEST_F(X11DisplayTest, XdotoolInputArrivesAsDisplayEvents)
{
    if (!Xdotool("version"))
        GTEST_SKIP() << "xdotool is not installed";
    // Keys for the characters typed below, as a keyboard layout would have them (xdotool would
    // otherwise map a spare key only for the moment it presses it).
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(m_peer, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(m_peer, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    std::vector<KeySym> spare = {XStringToKeysym("eacute"), XStringToKeysym("Cyrillic_zhe")};
    // Looks from the highest keycode down for keys without symbols and gives each one a character
    // until both are placed. Characters are taken from the back of the list, so Cyrillic_zhe gets
    // the first free key.
    for (int code = maxCode; code >= minCode && !spare.empty(); --code) {
        bool empty = true;
        // The map is one flat array with perCode entries for each keycode, starting at minCode. A
        // key counts as free when its whole row is NoSymbol.
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (!empty)
            continue;
        // The same symbol goes on both the plain and the shifted level, so the character does not
        // depend on Shift.
        KeySym sym[2] = {spare.back(), spare.back()};
        XChangeKeyboardMapping(m_peer, code, 2, sym, 1);
        spare.pop_back();
    }
    XFree(map);
    // The new keys must be in the server before xdotool looks them up.
    XSync(m_peer, False);
    auto id = ShownWindow(CRect(100, 100, 400, 300));
    // Key presses go to the window with the focus, so typing must not start before the window is
    // active.
    ASSERT_TRUE(PumpUntil([](const Event& e) { return e.kind == EventKind::Activated; }));

    ASSERT_TRUE(Xdotool("mousemove 150 140 click 1"));
    // Waiting for the release means the press is already in m_events, where it is searched for,
    // since other events may lie between.
    ASSERT_TRUE(PumpUntil([](const Event& e) { return e.kind == EventKind::ButtonUp; }));
    auto down = std::find_if(m_events.begin(), m_events.end(), [](const Event& e) { return e.kind == EventKind::ButtonDown; });
    ASSERT_NE(m_events.end(), down);
    EXPECT_EQ(id, down->window);
    EXPECT_EQ(display::Button::Left, down->button);
    // Screen (150, 140) less the window's origin (100, 100).
    EXPECT_EQ(CPoint(50, 40), down->pt);

    // What one xdotool command must produce. A ch of -1 stands for no character, and a vk of 0
    // means the virtual key is not checked. A KeyDown case with neither expects no key press at
    // all. In X, buttons 4 and 5 are wheel turns, hence 120 and -120 rather than button events.
    // Ctrl+N carries the control character 'N' - 64 = 78 - 64 = 14.
    struct Case {
        const char* args;
        EventKind kind;
        UINT vk;
        int ch;
        int wheel;
        display::Button button;
        UINT modifiers;
    } cases[] = {
        {"click 3", EventKind::ButtonDown, 0, -1, 0, display::Button::Right, 0},
        {"click 2", EventKind::ButtonDown, 0, -1, 0, display::Button::Middle, 0},
        {"click 4", EventKind::Wheel, 0, -1, 120, kNoButton, 0},
        {"click 5", EventKind::Wheel, 0, -1, -120, kNoButton, 0},
        {"key eacute", EventKind::KeyDown, 0, 0xE9, 0, kNoButton, 0},
        {"key ctrl+n", EventKind::KeyDown, 'N', 14, 0, kNoButton, display::ModControl},
        {"key shift+a", EventKind::KeyDown, 'A', 'A', 0, kNoButton, display::ModShift},
        {"key F5", EventKind::KeyDown, 0x74, -1, 0, kNoButton, 0},
        {"key Cyrillic_zhe", EventKind::KeyDown, 0, -1, 0, kNoButton, 0},
    };
    for (const Case& c : cases) {
        // Events of the former case must not be mistaken for this one's.
        m_events.clear();
        ASSERT_TRUE(Xdotool(c.args)) << c.args;
        if (c.kind == EventKind::KeyDown && c.vk == 0 && c.ch < 0) {
            // A character Windows-1252 cannot hold is dropped: only its release (if anything) comes.
            PumpUntil([](const Event&) { return false; }, 300ms);
            for (const Event& e : m_events)
                EXPECT_NE(EventKind::KeyDown, e.kind) << c.args;
            continue;
        }
        ASSERT_TRUE(PumpUntil([&](const Event& e) {
            // Ctrl and Shift send a KeyDown of their own before the letter, so the kind alone
            // would match too early. The character tells them apart: for ctrl+n the wait goes on
            // until 14 arrives. A key without a character, such as F5, can match by its virtual
            // key.
            return e.kind == c.kind && (c.kind != EventKind::KeyDown || e.ch == c.ch || (c.ch < 0 && e.vk == c.vk));
        })) << c.args;
        const Event& e = m_events.back();
        EXPECT_EQ(id, e.window) << c.args;
        EXPECT_EQ(c.wheel, e.wheelDelta) << c.args;
        EXPECT_EQ(c.button, e.button) << c.args;
        EXPECT_EQ(c.modifiers, e.modifiers) << c.args;
        // The key for é sits on whichever keycode was free, so its case names no virtual key.
        if (c.vk) {
            EXPECT_EQ(c.vk, e.vk) << c.args;
        }
        if (c.kind == EventKind::KeyDown) {
            EXPECT_NE(0u, e.scanCode) << c.args;
        }
    }

    // The outside resizes and moves the window: the display reports the new client rectangle.
    Window xid = m_display->GetXWindow(id);
    ASSERT_TRUE(Xdotool("windowsize " + std::to_string(xid) + " 420 310"));
    ASSERT_TRUE(PumpUntil([](const Event& e) { return e.kind == EventKind::Moved && e.rect.Width() == 420; }));
    // The size changed and the origin did not: 100 + 420 = 520 and 100 + 310 = 410.
    EXPECT_EQ(CRect(100, 100, 520, 410), m_events.back().rect);
    // The reported rectangle is handed back to the display, after which the back buffer must have
    // the new size.
    m_display->SetClientRect(id, m_events.back().rect);
    EXPECT_EQ(CSize(420, 310), m_display->GetBackBuffer(id)->GetSize());
}

TEST_F(X11DisplayTest, DeleteWindowMessageIsAClose)
{
    auto id = ShownWindow(CRect(10, 10, 110, 110));
    // A window manager asks a window to close with a WM_PROTOCOLS message that carries the
    // WM_DELETE_WINDOW atom as its first word. The peer plays the manager here.
    XEvent msg{};
    msg.xclient.type = ClientMessage;
    msg.xclient.window = m_display->GetXWindow(id);
    msg.xclient.message_type = XInternAtom(m_peer, "WM_PROTOCOLS", False);
    msg.xclient.format = 32;
    msg.xclient.data.l[0] = static_cast<long>(XInternAtom(m_peer, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the display under test.
    XSendEvent(m_peer, msg.xclient.window, False, NoEventMask, &msg);
    XFlush(m_peer);
    ASSERT_TRUE(PumpUntil([](const Event& e) { return e.kind == EventKind::Close; }));
    EXPECT_EQ(id, m_events.back().window);
}

TEST_F(X11DisplayTest, ErrorsForDeadWindowsAreLoggedNotFatal)
{
    auto id = ShownWindow(CRect(10, 10, 110, 110));
    Window xid = m_display->GetXWindow(id);
    // The count is static and shared by the displays of this process, so the test looks for growth
    // rather than a fixed number.
    int before = CX11Display::ErrorCount();
    XDestroyWindow(m_peer, xid);  // another client kills our window
    XSync(m_peer, False);
    // The display still knows the id, but the server answers the request with an error. Errors
    // arrive later than the call, so the XSync that follows collects them before the count is
    // read. Xlib's default error handler would end the process at that point.
    m_display->SetTitle(id, "Gone");
    XSync(m_display->GetConnection(), False);
    EXPECT_GT(CX11Display::ErrorCount(), before);
    PumpUntil([](const Event&) { return false; }, 100ms);  // the display learns of it
    // By now the X window is gone while the id is still in the caller's hands. Painting and
    // destroying it must remain possible.
    m_display->Damage(id, CRect(0, 0, 10, 10));
    m_display->DestroyWindow(id);
    XSync(m_display->GetConnection(), False);
}

TEST_F(X11DisplayTest, LostConnectionEndsTheProgramWithAMessage)
{
    // In the fast style the child process is forked and goes straight on, so it uses the server
    // already running. The thread-safe style would run the test program again, including the
    // set-up of the suite.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The block runs in the child, which opens its own connection. XKillClient makes the server
    // close the connection of the client that owns the window. The loop has no exit of its own, so
    // the test passes just when the display ends the process with code 1 and prints the message to
    // standard error.
    EXPECT_EXIT(
        {
            auto d = CX11Display::Open(s_name.c_str(), nullptr);
            auto id = d->CreateWindow(CRect(0, 0, 10, 10), true, "Doomed");
            XSync(d->GetConnection(), False);
            Display* killer = XOpenDisplay(s_name.c_str());
            XKillClient(killer, d->GetXWindow(id));
            XSync(killer, False);
            for (;;) {
                d->Wait(std::chrono::milliseconds(100));
                // Sending a request each time round makes the program use the dead connection,
                // besides waiting on it.
                d->SetTitle(id, "Still here");
            }
        },
        testing::ExitedWithCode(1), "connection to the X display was lost");
}

TEST_F(X11DisplayTest, OurOwnQuickMovesAreNotReportedBack)
{
    auto id = ShownWindow(CRect(10, 10, 110, 110));
    // Both moves are sent before any event is read. The server's notice of the first one arrives
    // when the window already has its second rectangle; reported as a move, it would pull the
    // program back to (20, 20).
    m_display->SetClientRect(id, CRect(20, 20, 120, 120));
    m_display->SetClientRect(id, CRect(30, 30, 150, 150));
    PumpUntil([](const Event&) { return false; }, 300ms);
    for (const Event& e : m_events)
        EXPECT_NE(EventKind::Moved, e.kind) << e.rect.left;
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(m_peer, m_display->GetXWindow(id), &root, &x, &y, &width, &height, &border, &depth);
    // The last rectangle holds: 150 - 30 = 120.
    EXPECT_EQ(120u, width);
}

TEST_F(X11DisplayTest, WaitReturnsOnWakeFromAnotherThread)
{
    auto start = std::chrono::steady_clock::now();
    std::thread t([&] {
        // The pause makes it likely that the main thread is already blocked in Wait when Wake is
        // called, unlike a wake that comes beforehand.
        std::this_thread::sleep_for(50ms);
        m_display->Wake();
    });
    m_display->Wait(std::nullopt);
    t.join();
    // The bound is wide, so a busy machine does not fail the test. A lost wake would show as a
    // hang in Wait, not here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Our copied text, read by another client as UTF-8 and as Latin-1.
TEST_F(X11DisplayTest, CopiedTextIsServedAsUtf8AndString)
{
    m_display->SetClipboardText("caf\xE9 \x80");
    // The window is never mapped. A selection needs a window to deliver to, and the text arrives
    // as a property on it.
    Window peerWindow = XCreateSimpleWindow(m_peer, DefaultRootWindow(m_peer), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(m_peer, "CLIPBOARD", False), prop = XInternAtom(m_peer, "PEER", False);
    struct Case {
        Atom target;
        std::string want;
    } cases[] = {{XInternAtom(m_peer, "UTF8_STRING", False), "caf\xC3\xA9 \xE2\x82\xAC"}, {XA_STRING, "caf\xE9 ?"}};
    // The same text is asked for in two encodings. Latin-1 has no euro sign, so XA_STRING must
    // give a question mark there.
    for (const Case& c : cases) {
        XConvertSelection(m_peer, clipboard, c.target, prop, peerWindow, CurrentTime);
        XFlush(m_peer);
        bool answered = false;
        auto end = std::chrono::steady_clock::now() + 3s;
        while (!answered && std::chrono::steady_clock::now() < end) {
            // The clipboard owner is the display on this same thread, and it answers requests
            // while it handles its events. Blocking on the peer's connection instead would wait
            // for an answer that nobody sends.
            m_display->Wait(10ms);
            Event e;
            while (m_display->PollEvent(&e)) {
            }
            XEvent xev;
            if (XCheckTypedWindowEvent(m_peer, peerWindow, SelectionNotify, &xev)) {
                answered = true;
                // A refused request comes back with None as its property.
                ASSERT_EQ(prop, xev.xselection.property);
            }
        }
        ASSERT_TRUE(answered);
        EXPECT_EQ(c.want, PeerProperty(peerWindow, "PEER"));
    }
}

// Another client owns the clipboard: we read its UTF-8 text, and a silent owner costs a time-out only.
TEST_F(X11DisplayTest, PastedTextComesFromAnotherOwnerWithATimeout)
{
    // The owner has a connection of its own because a second thread reads it. The main thread does
    // not touch it again until that thread has been joined.
    Display* owner = XOpenDisplay(s_name.c_str());
    ASSERT_TRUE(owner);
    Window w = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(owner, "CLIPBOARD", False), utf8 = XInternAtom(owner, "UTF8_STRING", False);
    XSetSelectionOwner(owner, clipboard, w, CurrentTime);
    XSync(owner, False);
    std::atomic<bool> serve{true};
    // GetClipboardText blocks this thread until the answer comes, so the owner has to answer from
    // another one.
    std::thread server([&] {
        while (serve) {
            pollfd p = {ConnectionNumber(owner), POLLIN, 0};
            // The time limit lets the loop notice within about 20 ms that serve has become false.
            poll(&p, 1, 20);
            while (XPending(owner)) {
                XEvent xev;
                XNextEvent(owner, &xev);
                if (xev.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& r = xev.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                // None tells the requestor that the target is refused. It stays so for every
                // target but UTF8_STRING, which leaves the display that one way to get the text.
                reply.xselection.property = None;
                if (r.target == utf8) {
                    // This is "naïve Ж" in UTF-8. In Windows-1252 ï is the byte 0xEF, while Ж has
                    // no place there and becomes a question mark. The length passed below leaves
                    // out the closing zero byte.
                    const char text[] = "na\xC3\xAFve \xD0\x96";
                    XChangeProperty(owner, r.requestor, r.property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
                    reply.xselection.property = r.property;
                }
                XSendEvent(owner, r.requestor, False, 0, &reply);
                XFlush(owner);
            }
        }
    });
    std::optional<CString> text = m_display->GetClipboardText();
    // The thread is stopped and joined before anything is asserted. A failed assertion returns
    // from the test, and destroying a thread that is still joinable ends the program.
    serve = false;
    server.join();
    ASSERT_TRUE(text);
    EXPECT_STREQ("na\xEFve ?", text->GetString());

    // The owner stops answering: the read gives up after its time-out.
    auto start = std::chrono::steady_clock::now();
    // The window still owns the clipboard, but nobody reads its requests any more, so this call
    // must give up by itself.
    EXPECT_FALSE(m_display->GetClipboardText());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    XCloseDisplay(owner);
}

// A file dropped by XDND from another client arrives with its path; missing files are left out.
TEST_F(X11DisplayTest, XdndDropGivesExistingFiles)
{
    namespace fs = std::filesystem;
    // The space in the name matters: it travels as %20 and has to be decoded before the file can
    // be found.
    fs::path file = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "dropped score.kps";
    // The temporary stream closes at the end of the statement, so the file is on disk before it is
    // dropped.
    std::ofstream(file) << "x";
    auto id = ShownWindow(CRect(200, 200, 400, 400));
    m_display->AcceptFiles(id, true);
    XSync(m_display->GetConnection(), False);
    Window target = m_display->GetXWindow(id);
    // The property announces the XDND version, 5, to clients that want to drop something.
    EXPECT_EQ("5", PeerProperty(target, "XdndAware"));

    Window source = XCreateSimpleWindow(m_peer, DefaultRootWindow(m_peer), 0, 0, 1, 1, 0, 0, 0);
    Atom selection = XInternAtom(m_peer, "XdndSelection", False);
    // The target fetches the dropped data by converting this selection, so the source must own it
    // before the drop.
    XSetSelectionOwner(m_peer, selection, source, CurrentTime);
    // Sends one XDND message. Its first word names the source window, so the target knows whom to
    // answer. XdndEnter also carries the protocol version in the top byte of the second word,
    // hence 5 shifted by 24. The meaning of l2 depends on the type: a packed position for
    // XdndPosition, a time for XdndDrop.
    auto send = [&](const char* type, long l2) {
        XEvent msg{};
        msg.xclient.type = ClientMessage;
        msg.xclient.window = target;
        msg.xclient.message_type = XInternAtom(m_peer, type, False);
        msg.xclient.format = 32;
        msg.xclient.data.l[0] = static_cast<long>(source);
        msg.xclient.data.l[1] = std::string(type) == "XdndEnter" ? (5L << 24) : 0;
        msg.xclient.data.l[2] = l2;
        msg.xclient.data.l[4] = static_cast<long>(XInternAtom(m_peer, "XdndActionCopy", False));
        XSendEvent(m_peer, target, False, NoEventMask, &msg);
        XFlush(m_peer);
    };
    // The peer answers what it is asked while the display runs.
    auto peerStep = [&](XEvent* got) {
        // Takes what has arrived without blocking. Requests for the selection are answered with
        // the file list, and the latest client message is kept in got, replacing an earlier one.
        while (XPending(m_peer)) {
            XEvent xev;
            XNextEvent(m_peer, &xev);
            if (xev.type == SelectionRequest) {
                const XSelectionRequestEvent& r = xev.xselectionrequest;
                // The list has one URI to a line, each ended by CR and LF. The second file does
                // not exist and must not reach the event.
                std::string list = "file://" + file.string() + "\r\nfile:///no/such/file.kps\r\n";
                std::string encoded;
                for (char c : list)
                    encoded += c == ' ' ? std::string("%20") : std::string(1, c);
                // The data is stored on the requestor's window before the notice is sent, since
                // the requestor reads the property as soon as it is told.
                XChangeProperty(m_peer, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.property = r.property;
                reply.xselection.time = r.time;
                XSendEvent(m_peer, r.requestor, False, 0, &reply);
                XFlush(m_peer);
            } else if (xev.type == ClientMessage) {
                *got = xev;
            }
        }
    };
    send("XdndEnter", 0);
    // The position is in screen coordinates, with x in the upper 16 bits and y in the lower ones.
    send("XdndPosition", (250L << 16) | 260);
    XEvent got{};
    // The predicate never matches, so this simply runs the display for 200 ms, in which it can
    // answer the position message.
    ASSERT_TRUE(PumpUntil([&](const Event&) { return false; }, 200ms) || true);
    peerStep(&got);
    ASSERT_EQ(XInternAtom(m_peer, "XdndStatus", False), got.xclient.message_type);
    EXPECT_EQ(1, got.xclient.data.l[1] & 1);  // accepted
    send("XdndDrop", CurrentTime);
    // Cleared so that a message type of zero means nothing has come since the drop.
    got = XEvent{};
    auto end = std::chrono::steady_clock::now() + 3s;
    bool dropped = false;
    while (!dropped && std::chrono::steady_clock::now() < end) {
        // The display gets the file list from the peer, and both live on this thread. They take
        // turns in short steps: the display asks, the peer answers, and a later step yields the
        // DropFiles event.
        dropped = PumpUntil([](const Event& e) { return e.kind == EventKind::DropFiles; }, 20ms);
        peerStep(&got);
    }
    ASSERT_TRUE(dropped);
    const Event& e = m_events.back();
    EXPECT_EQ(id, e.window);
    // The last position sent, (250, 260), less the window's origin (200, 200).
    EXPECT_EQ(CPoint(50, 60), e.pt);
    ASSERT_EQ(1u, e.files.size());
    EXPECT_STREQ(file.string().c_str(), e.files[0].GetString());
    // The closing message may reach the peer a little after the event was taken, so it gets up to
    // 20 tries of 10 ms.
    for (int i = 0; i < 20 && got.xclient.message_type == 0; ++i) {
        std::this_thread::sleep_for(10ms);
        peerStep(&got);
    }
    EXPECT_EQ(XInternAtom(m_peer, "XdndFinished", False), got.xclient.message_type);
    // The lowest bit of this word tells the source that the drop was accepted.
    EXPECT_EQ(1, got.xclient.data.l[1] & 1);
}

}  // namespace

namespace {

// Client messages addressed to the window manager (sent to the root window), as a manager sees them.
class X11ManagerMessagesTest : public X11DisplayTest {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion returns from the base method alone, so this method has to
        // look at the outcome itself; m_peer may be null in that case.
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // This mask lets the peer see messages sent to the root window without becoming the
        // manager. Asking for SubstructureRedirect instead would make the server hold back the
        // mapping of windows for it.
        XSelectInput(m_peer, DefaultRootWindow(m_peer), SubstructureNotifyMask);
        XSync(m_peer, False);
    }
    // The next client message of the type for the window, within a second.
    std::optional<XClientMessageEvent> NextMessage(Window w, const char* type)
    {
        // Messages that do not match are thrown away, so a test must ask for messages in the order
        // in which they are sent. When none comes, the call takes the full second, which is the
        // price of each check that nothing was sent.
        Atom want = XInternAtom(m_peer, type, False);
        auto end = std::chrono::steady_clock::now() + 1000ms;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(m_peer)) {
                XEvent e;
                XNextEvent(m_peer, &e);
                if (e.type == ClientMessage && e.xclient.window == w && e.xclient.message_type == want)
                    return e.xclient;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    // Gives the atoms in the order they are stored, so comparisons depend on that order. A missing
    // property and an empty one both give an empty list.
    std::vector<Atom> StateAtoms(Window w)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<Atom> out;
        if (XGetWindowProperty(m_peer, w, XInternAtom(m_peer, "_NET_WM_STATE", False), 0, 16, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success && data) {
            // Items of format 32 come as longs, and Atom has the size of a long, so the array can
            // be read as atoms directly.
            out.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
            XFree(data);
        }
        return out;
    }
    Atom A(const char* name) { return XInternAtom(m_peer, name, False); }
};

TEST_F(X11ManagerMessagesTest, ShowStateBeforeMappingIsAPropertyAndAfterwardsARequest)
{
    // Before the first map: the manager reads the state from the window's properties.
    display::WindowId id = m_display->CreateWindow(CRect(10, 10, 210, 110), true, "Big");
    Window xid = m_display->GetXWindow(id);
    m_display->SetShowState(id, display::ShowState::Maximized);
    XSync(m_display->GetConnection(), False);
    EXPECT_EQ((std::vector<Atom>{A("_NET_WM_STATE_MAXIMIZED_VERT"), A("_NET_WM_STATE_MAXIMIZED_HORZ")}), StateAtoms(xid));
    m_display->SetShowState(id, display::ShowState::Normal);
    XSync(m_display->GetConnection(), False);
    EXPECT_TRUE(StateAtoms(xid).empty());
    // The minimised state has no place in _NET_WM_STATE before mapping: it is carried by the
    // initial state in WM_HINTS.
    m_display->SetShowState(id, display::ShowState::Minimized);
    XSync(m_display->GetConnection(), False);
    XWMHints* hints = XGetWMHints(m_peer, xid);
    ASSERT_NE(nullptr, hints);
    EXPECT_TRUE(hints->flags & StateHint);
    EXPECT_EQ(IconicState, hints->initial_state);
    XFree(hints);
    // The window is to be mapped in its normal state, so that the first case below is a real
    // change.
    m_display->SetShowState(id, display::ShowState::Normal);

    // Mapped: each change is a request to the manager.
    m_display->Show(id, true);
    struct Case {
        const char* name;
        display::ShowState state;
        const char* type;
        long action;  // data.l[0]
    };
    // The cases form a sequence, each starting from the state the former one left. In
    // _NET_WM_STATE messages an action of 1 adds the named states and 0 removes them.
    const Case cases[] = {
        {"maximise adds both maximised states", display::ShowState::Maximized, "_NET_WM_STATE", 1},
        {"restore removes them", display::ShowState::Normal, "_NET_WM_STATE", 0},
        {"minimise asks for the icon", display::ShowState::Minimized, "WM_CHANGE_STATE", IconicState},
        {"restore from the icon removes maximised states", display::ShowState::Normal, "_NET_WM_STATE", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_display->SetShowState(id, c.state);
        std::optional<XClientMessageEvent> m = NextMessage(xid, c.type);
        ASSERT_TRUE(m);
        EXPECT_EQ(32, m->format);
        EXPECT_EQ(c.action, m->data.l[0]);
        // WM_CHANGE_STATE has just the one word checked above; the state atoms belong to the other
        // message.
        if (std::string(c.type) == "_NET_WM_STATE") {
            EXPECT_EQ(static_cast<long>(A("_NET_WM_STATE_MAXIMIZED_VERT")), m->data.l[1]);
            EXPECT_EQ(static_cast<long>(A("_NET_WM_STATE_MAXIMIZED_HORZ")), m->data.l[2]);
            EXPECT_EQ(1, m->data.l[3]);  // from an application
        }
    }
    // The same state again asks for nothing.
    m_display->SetShowState(id, display::ShowState::Normal);
    EXPECT_FALSE(NextMessage(xid, "_NET_WM_STATE"));
}

TEST_F(X11ManagerMessagesTest, ActivationAsksTheManagerAndWithoutOneTakesTheFocus)
{
    display::WindowId first = ShownWindow(CRect(10, 10, 110, 110), "First");
    display::WindowId second = ShownWindow(CRect(200, 10, 300, 110), "Second");
    Window xid = m_display->GetXWindow(first);
    // Showing the first window has already sent an activation message for it. If that stayed in
    // the queue, NextMessage would accept it in place of the one the next call must send.
    while (XPending(m_peer)) {
        XEvent e;
        XNextEvent(m_peer, &e);
    }
    m_display->Activate(first);
    std::optional<XClientMessageEvent> m = NextMessage(xid, "_NET_ACTIVE_WINDOW");
    ASSERT_TRUE(m);
    EXPECT_EQ(1, m->data.l[0]);  // from an application
    // The focus request follows the message on the display's connection: wait until the server
    // has taken it before asking from the other connection.
    XSync(m_display->GetConnection(), False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_peer, &focus, &revert);
    // With no manager to act on the message, the display has to set the focus itself.
    EXPECT_EQ(xid, focus);

    // A pop-up is placed by us and never activated through the manager.
    display::WindowId popup = m_display->CreateWindow(CRect(20, 20, 60, 60), false, "");
    m_display->Show(popup, true);
    m_display->Activate(popup);
    EXPECT_FALSE(NextMessage(m_display->GetXWindow(popup), "_NET_ACTIVE_WINDOW"));
    (void)second;
}

TEST_F(X11DisplayTest, ActivatingAnOwnerKeepsItsOwnedWindowsAboveIt)
{
    display::WindowId frame = ShownWindow(CRect(10, 10, 310, 210), "Frame");
    display::WindowId dialog = m_display->CreateWindow(CRect(50, 50, 150, 150), true, "Dialog");
    m_display->SetRole(dialog, display::WindowRole::Dialog, frame);
    m_display->Show(dialog, true);
    display::WindowId other = ShownWindow(CRect(400, 10, 500, 110), "Other");
    // The other window was shown last and lies on top, so activating the frame must lift the frame
    // and its dialog past it.
    m_display->Activate(frame);
    XSync(m_display->GetConnection(), False);
    // Bottom first, as the server stacks them.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // XQueryTree lists the children of the root. No manager wraps the windows in frames, so the
    // display's own windows are found there directly.
    ASSERT_TRUE(XQueryTree(m_peer, DefaultRootWindow(m_peer), &root, &parent, &children, &count));
    std::vector<Window> order(children, children + count);
    XFree(children);
    auto at = [&](display::WindowId id) {
        return std::find(order.begin(), order.end(), m_display->GetXWindow(id)) - order.begin();
    };
    EXPECT_LT(at(other), at(frame));
    EXPECT_LT(at(frame), at(dialog));
}

TEST_F(X11DisplayTest, PointerPicturesComeFromPngFilesWithinBounds)
{
    std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/x11-cursors";
    std::filesystem::create_directories(dir);
    // Writes a PNG of one half-transparent colour and answers its path. With CAIRO_FORMAT_RGB24
    // the file has no alpha channel, which covers the opaque kind of picture.
    auto png = [&](const char* name, int w, int h, cairo_format_t format) {
        std::string path = dir + "/" + name;
        cairo_surface_t* s = cairo_image_surface_create(format, w, h);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, 0.8, 0.1, 0.1, 0.5);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, path.c_str());
        cairo_surface_destroy(s);
        return path;
    };
    std::string garbage = dir + "/garbage.png";
    std::ofstream(garbage) << "not a picture";
    display::WindowId id = ShownWindow(CRect(10, 10, 110, 110));
    // Taken before the cursors are made, so that an X error raised by one of them shows in the
    // comparison at the end.
    int errors = CX11Display::ErrorCount();
    struct Case {
        const char* name;
        std::string path;
        CPoint hotSpot;
        bool made;
    };
    // The second hot spot, (99, -5), lies outside its picture of 16 by 16 pixels and must still
    // give a cursor without an X error.
    const Case cases[] = {
        {"translucent picture", png("arrow.png", 32, 32, CAIRO_FORMAT_ARGB32), CPoint(3, 4), true},
        {"opaque picture, hot spot beyond it is clamped", png("opaque.png", 16, 16, CAIRO_FORMAT_RGB24), CPoint(99, -5), true},
        {"larger than a pointer may be", png("huge.png", 300, 8, CAIRO_FORMAT_ARGB32), CPoint(0, 0), false},
        {"missing file", dir + "/missing.png", CPoint(0, 0), false},
        {"not a PNG", garbage, CPoint(0, 0), false},
    };
    std::vector<display::CursorId> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display::CursorId cursor = m_display->LoadImageCursor(c.path, c.hotSpot);
        // An id of 0 means that no cursor was made.
        EXPECT_EQ(c.made, cursor != 0);
        if (cursor) {
            made.push_back(cursor);
            m_display->SetPointerImage(id, cursor);
        }
    }
    ASSERT_EQ(2u, made.size());
    EXPECT_NE(made[0], made[1]);
    // The same path and hot spot must give the same id again rather than a second cursor.
    EXPECT_EQ(made[0], m_display->LoadImageCursor(cases[0].path, cases[0].hotSpot));  // made once
    m_display->SetPointerImage(id, 12345);  // unknown: nothing happens
    // Errors from the cursor requests arrive late; this collects them before the count is
    // compared.
    XSync(m_display->GetConnection(), False);
    EXPECT_EQ(errors, CX11Display::ErrorCount());
}

TEST_F(X11DisplayTest, KeysForCharactersComeFromTheServersKeymap)
{
    // The expected key has the virtual key in its low byte, plus 0x100 when Shift is needed: 'A'
    // is 0x100 | 0x41 = 0x141 and '!' is 0x100 | 0x31 = 0x131. No value means that no key is given
    // for the character.
    struct Case {
        unsigned char ch;
        std::optional<int> key;
    };
    // Xvfb starts with a US keyboard.
    const Case us[] = {{'a', 'A'}, {'A', 0x100 | 'A'}, {'1', '1'}, {'!', 0x100 | '1'}, {0xE9, std::nullopt},
                       {'\r', std::nullopt}};
    for (const Case& c : us)
        EXPECT_EQ(c.key, m_display->KeyForCharacter(c.ch)) << "character " << int(c.ch);

    // The "2" key becomes an AZERTY one: "é" unshifted, "2" shifted; answers follow at once.
    KeyCode code = XKeysymToKeycode(m_peer, XK_2);
    ASSERT_NE(0, code);
    int per = 0;
    // The original row is kept to be put back below, because the keymap belongs to the server and
    // later tests use it.
    KeySym* saved = XGetKeyboardMapping(m_peer, code, 1, &per);
    ASSERT_TRUE(saved);
    ASSERT_GE(per, 2);
    // A copy of the whole row keeps the levels beyond the first two as they were.
    std::vector<KeySym> azerty(saved, saved + per);
    azerty[0] = XK_eacute;
    azerty[1] = XK_2;
    XChangeKeyboardMapping(m_peer, code, per, azerty.data(), 1);
    // Once this returns the server has the new keymap, so the display's next question can be
    // answered from it.
    XSync(m_peer, False);
    EXPECT_EQ(std::optional<int>('2'), m_display->KeyForCharacter(0xE9));
    // The virtual key stays '2' and the Shift flag changes sides: é now needs none, while the
    // digit gives 0x100 | 0x32 = 0x132.
    EXPECT_EQ(std::optional<int>(0x100 | '2'), m_display->KeyForCharacter('2'));
    XChangeKeyboardMapping(m_peer, code, per, saved, 1);
    XSync(m_peer, False);
    XFree(saved);
    EXPECT_EQ(std::optional<int>('2'), m_display->KeyForCharacter('2'));
}

TEST_F(X11ManagerMessagesTest, StatesTheManagerSetsComeBackAsEvents)
{
    display::WindowId id = ShownWindow(CRect(10, 10, 210, 110));
    Window xid = m_display->GetXWindow(id);
    const Atom vert = A("_NET_WM_STATE_MAXIMIZED_VERT"), horz = A("_NET_WM_STATE_MAXIMIZED_HORZ");
    const Atom hidden = A("_NET_WM_STATE_HIDDEN");
    struct Case {
        const char* name;
        std::vector<Atom> netState;
        long wmState;  // WM_STATE's first word: 1 normal, 3 iconic
        std::optional<display::ShowState> reported;  // none: no event (unchanged)
    };
    // The cases run in sequence, and an event is due just when the combined state differs from the
    // former one. The second case lists the same atoms in reverse order, so their order must not
    // count. With one direction left in the third, the window goes from maximised to normal.
    const Case cases[] = {
        {"maximised by the manager", {vert, horz}, 1, display::ShowState::Maximized},
        {"the same again reports nothing", {horz, vert}, 1, std::nullopt},
        {"one direction only is not maximised", {vert}, 1, display::ShowState::Normal},
        {"hidden is minimised", {hidden}, 1, display::ShowState::Minimized},
        {"back to normal", {}, 1, display::ShowState::Normal},
        {"iconic WM_STATE is minimised", {}, 3, display::ShowState::Minimized},
        {"normal again", {}, 1, display::ShowState::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer acts as the window manager: it writes the properties the manager keeps.
        XChangeProperty(m_peer, xid, A("WM_STATE"), A("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(std::vector<long>{c.wmState, 0}.data()), 2);
        // Xlib expects 32-bit property data as an array of long, hence the copy. An empty list
        // still writes the property, with no items.
        std::vector<long> atoms(c.netState.begin(), c.netState.end());
        XChangeProperty(m_peer, xid, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        // Both properties are in place before the display handles its events.
        XSync(m_peer, False);
        m_events.clear();
        // An expected event ends the wait as soon as it comes, so its long limit costs nothing. A
        // case without one has to sit out its full 300 ms.
        bool got = PumpUntil([&](const Event& e) { return e.kind == EventKind::StateChanged && e.window == id; },
                             c.reported ? 3000ms : 300ms);
        EXPECT_EQ(c.reported.has_value(), got);
        // m_events.back() is the matching event just when the wait succeeded; otherwise the list
        // may be empty.
        if (got && c.reported) {
            EXPECT_EQ(*c.reported, m_events.back().state);
        }
    }
}

TEST_F(X11DisplayTest, KeysAtScanCodesFollowTheServersLayout)
{
    struct Case {
        UINT scan;
        std::optional<UINT> vk;
        int ch;
    };
    // Xvfb starts with a US keyboard: scan 0x10 is Q, 0x1E is A, 0x02 is 1; Escape types nothing.
    const Case us[] = {{0x10, 'Q', 'q'}, {0x1E, 'A', 'a'}, {0x02, '1', '1'}, {0x0C, 0xBD /* the minus key */, '-'}};
    for (const Case& c : us) {
        std::optional<display::KeyInfo> key = m_display->KeyAtScanCode(c.scan);
        ASSERT_TRUE(key) << c.scan;
        EXPECT_EQ(*c.vk, key->vk) << c.scan;
        EXPECT_EQ(c.ch, key->ch) << c.scan;
    }
    EXPECT_FALSE(m_display->KeyAtScanCode(0));
    // 0x1000 lies far beyond the keycodes of X, which end at 255, so it must give no key rather
    // than a wrapped one.
    EXPECT_FALSE(m_display->KeyAtScanCode(0x1000));
    // The Q key becomes an AZERTY A: the answer follows the keymap at once.
    const KeyCode code = 0x10 + 8;
    int per = 0;
    // An X keycode here is the scan code plus 8, so scan code 0x10 is keycode 24. Its row is saved
    // to be restored afterwards.
    KeySym* saved = XGetKeyboardMapping(m_peer, code, 1, &per);
    ASSERT_TRUE(saved);
    std::vector<KeySym> azerty(saved, saved + per);
    azerty[0] = XK_a;
    if (per > 1)
        azerty[1] = XK_A;
    XChangeKeyboardMapping(m_peer, code, per, azerty.data(), 1);
    XSync(m_peer, False);
    // The answer is stored and the keymap put back before anything is asserted, so a failure here
    // cannot leave a changed keyboard to later tests.
    std::optional<display::KeyInfo> key = m_display->KeyAtScanCode(0x10);
    XChangeKeyboardMapping(m_peer, code, per, saved, 1);
    XSync(m_peer, False);
    XFree(saved);
    ASSERT_TRUE(key);
    EXPECT_EQ(UINT{'A'}, key->vk);
    EXPECT_EQ('a', key->ch);
}

}  // namespace

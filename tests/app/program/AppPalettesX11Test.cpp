// The palette bars of the real program on a private X server: the View menu's "Show all palettes"
// maps the seven palette windows, "Hide all palettes" takes them away, a palette moved elsewhere
// comes back there with its saved score at the next start, and a right click on a palette's
// window opens the palette menu at the mouse.
#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kPaletteTitles = {"Notes & Rests", "Barlines & Repeats", "Clefs & Signatures",
                                                 "Articulations", "Dynamics", "Tempo", "Text and Tools"};
const std::string kFrameTitle = "Kantorel Player - a.qsn";

class AppPalettesX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        apptest::WriteScoreFile(Data("a.qsn"));
    }

    // The mapped top-level windows: name and position on the screen.
    struct Mapped {
        std::string name;
        Window id;
        int x, y;
    };
    std::vector<Mapped> MappedWindows()
    {
        std::vector<Mapped> found;
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        XSync(m_display, False);
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(m_display, children[i], &attrs) || attrs.map_state != IsViewable) continue;
            char* name = nullptr;
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(m_display, children[i], root, 0, 0, &x, &y, &child);
            found.push_back({XFetchName(m_display, children[i], &name) && name ? name : "", children[i], x, y});
            if (name) XFree(name);
        }
        if (children) XFree(children);
        return found;
    }
    std::vector<std::string> ShownPalettes()
    {
        std::vector<std::string> shown;
        for (const std::string& title : kPaletteTitles)
            for (const Mapped& w : MappedWindows())
                if (w.name == title) {
                    shown.push_back(title);
                    break;
                }
        return shown;
    }
    // Waits until the shown palettes are the wanted ones; answers the last seen.
    std::vector<std::string> WaitPalettes(const std::vector<std::string>& want, std::chrono::milliseconds limit = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::vector<std::string> shown;
        do {
            shown = ShownPalettes();
            if (shown == want) break;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return shown;
    }
    const Mapped* Find(const std::vector<Mapped>& windows, const std::string& name)
    {
        for (const Mapped& w : windows)
            if (w.name == name) return &w;
        return nullptr;
    }
    void PressKey(const std::string& name, KeySym sym, unsigned state = 0)
    {
        for (const Mapped& w : MappedWindows()) {
            if (w.name != name) continue;
            for (int type : {KeyPress, KeyRelease}) {
                XEvent e {};
                e.xkey.type = type;
                e.xkey.display = m_display;
                e.xkey.window = w.id;
                e.xkey.root = DefaultRootWindow(m_display);
                e.xkey.same_screen = True;
                e.xkey.state = state;
                e.xkey.keycode = XKeysymToKeycode(m_display, sym);
                XSendEvent(m_display, w.id, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
            }
        }
        XFlush(m_display);
    }
    // View > Palettes, then the item that many places above the submenu's last one.
    void PalettesMenu(int up)
    {
        std::vector<KeySym> keys = {XK_F10, XK_Down, XK_Right, XK_Right, XK_a};
        for (int i = 0; i < up; ++i) keys.push_back(XK_Up);
        keys.push_back(XK_Return);
        for (KeySym key : keys) {
            PressKey(kFrameTitle, key);
            std::this_thread::sleep_for(300ms);
        }
    }
    void CloseMainWindow(const std::string& title)
    {
        for (const Mapped& w : MappedWindows()) {
            if (w.name != title) continue;
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.window = w.id;
            e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
            XSendEvent(m_display, w.id, False, NoEventMask, &e);
        }
        XFlush(m_display);
    }
    // The frame and the first palette mapped.
    bool WaitFrame()
    {
        const auto end = std::chrono::steady_clock::now() + 60s;
        do {
            const std::vector<Mapped> windows = MappedWindows();
            if (Find(windows, kFrameTitle) && Find(windows, kPaletteTitles[0])) return true;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
};

TEST_F(AppPalettesX11, ShowAllAndHideAllMapAndUnmapTheSevenPalettes)
{
    const pid_t pid = Spawn({Data("a.qsn")});
    ASSERT_GT(pid, 0);
    // A score view shows the palettes of the shipped places: the first four.
    ASSERT_TRUE(WaitFrame());
    EXPECT_EQ(WaitPalettes({kPaletteTitles.begin(), kPaletteTitles.begin() + 4}),
              std::vector<std::string>(kPaletteTitles.begin(), kPaletteTitles.begin() + 4));
    std::this_thread::sleep_for(1000ms);
    PalettesMenu(4);  // Show all palettes
    EXPECT_EQ(WaitPalettes(kPaletteTitles), kPaletteTitles);
    PalettesMenu(3);  // Hide all palettes
    EXPECT_EQ(WaitPalettes({}), std::vector<std::string>{});
    CloseMainWindow(kFrameTitle);
    EXPECT_EQ(WaitExit(pid, 30s), 0);
}

// The palette window is a window of its own on the screen: a right click on it maps the palette
// menu there, at the mouse; Escape takes the menu away and the keyboard goes back to the score.
TEST_F(AppPalettesX11, ARightClickOnAPaletteWindowOpensThePaletteMenuAtTheMouse)
{
    const pid_t pid = Spawn({Data("a.qsn")});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFrame());
    const std::vector<Mapped> before = MappedWindows();
    const Mapped* palette = Find(before, kPaletteTitles[1]);
    const Mapped* frame = Find(before, kFrameTitle);
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(frame, nullptr);
    const Window frameId = frame->id;
    const int clickX = palette->x + 8, clickY = palette->y + 8;
    const std::string at = std::to_string(clickX) + " " + std::to_string(clickY);
    // Mapped windows that were not there before the click.
    const auto added = [&] {
        std::vector<Mapped> fresh;
        for (const Mapped& w : MappedWindows()) {
            bool old = false;
            for (const Mapped& b : before) old = old || b.id == w.id;
            if (!old) fresh.push_back(w);
        }
        return fresh;
    };
    std::vector<Mapped> menu;
    const auto end = std::chrono::steady_clock::now() + 30s;
    // A click before the score view took over is answered by nothing: tried again until a menu maps.
    for (auto next = std::chrono::steady_clock::now(); menu.empty() && std::chrono::steady_clock::now() < end;) {
        if (std::chrono::steady_clock::now() >= next) {
            Xdotool("mousemove " + at + " click 3");
            next = std::chrono::steady_clock::now() + 3s;
        }
        std::this_thread::sleep_for(50ms);
        menu = added();
    }
    ASSERT_EQ(menu.size(), 1u) << "no palette menu mapped";
    EXPECT_EQ(clickX, menu[0].x);
    EXPECT_EQ(clickY, menu[0].y);
    // The menu takes the keys of the window that has the keyboard.
    const auto gone = std::chrono::steady_clock::now() + 20s;
    for (auto next = std::chrono::steady_clock::now(); !added().empty() && std::chrono::steady_clock::now() < gone;) {
        if (std::chrono::steady_clock::now() >= next) {
            Xdotool("key Escape");
            next = std::chrono::steady_clock::now() + 3s;
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(added().empty()) << "Escape left the menu open";
    EXPECT_TRUE(WaitFocus(frameId)) << "the keyboard did not go back to the score's window";
    CloseMainWindow(kFrameTitle);
    EXPECT_EQ(WaitExit(pid, 30s), 0);
}

// A score keeps its palettes' places in its file: they are taken from the manager when another
// score's view takes over, and written when the score is saved.
TEST_F(AppPalettesX11, AMovedPaletteComesBackThereWithItsSavedScore)
{
    apptest::WriteScoreFile(Data("b.qsn"));
    pid_t pid = Spawn({Data("a.qsn")});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFrame());
    std::this_thread::sleep_for(1000ms);
    // Playback > Lock to Time Signature (its last item) changes the score.
    for (KeySym key : {XK_F10, XK_Right, XK_Right, XK_Right, XK_Down, XK_Up, XK_Return}) {
        PressKey(kFrameTitle, key);
        std::this_thread::sleep_for(300ms);
    }
    const std::vector<Mapped> before = MappedWindows();
    const Mapped* barlines = Find(before, kPaletteTitles[1]);
    ASSERT_NE(barlines, nullptr);
    XMoveWindow(m_display, barlines->id, 400, 300);
    XFlush(m_display);
    // The program takes the move when the server reports it.
    bool moved = false;
    for (int i = 0; i < 100 && !moved; ++i) {
        const std::vector<Mapped> windows = MappedWindows();
        const Mapped* now = Find(windows, kPaletteTitles[1]);
        moved = now && now->x == 400 && now->y == 300;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(moved);
    std::this_thread::sleep_for(500ms);
    // A second start hands b.qsn over; its view takes over from a.qsn's.
    const pid_t second = Spawn({Data("b.qsn")});
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, 30s), 0);
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!Find(MappedWindows(), "Kantorel Player - b.qsn") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(500ms);
    // Closed, the changed a.qsn is saved (Yes, the question's default button).
    CloseMainWindow("Kantorel Player - b.qsn");
    int code = -1;
    for (int i = 0; i < 60 && (code = WaitExit(pid, 500ms)) == -1; ++i) PressKey("Kantorel Player", XK_Return);
    ASSERT_EQ(code, 0);

    pid = Spawn({Data("a.qsn")});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFrame());
    std::this_thread::sleep_for(500ms);
    const std::vector<Mapped> after = MappedWindows();
    const Mapped* again = Find(after, kPaletteTitles[1]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(400, again->x);
    EXPECT_EQ(300, again->y);
    CloseMainWindow(kFrameTitle);
    EXPECT_EQ(WaitExit(pid, 30s), 0);
}

}  // namespace

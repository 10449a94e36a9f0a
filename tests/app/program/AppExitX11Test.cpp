// File > Exit in the program's real window on a private X server, chosen through the menu bar by
// keys as a user does: a changed score is asked about, the answer is taken, and the program ends
// with exit code 0.
#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class AppExitX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        apptest::WriteScoreFile(Data("a.qsn"));
    }

    // Keys typed one by one into the focused window.
    void Keys(std::initializer_list<const char*> keys) const
    {
        for (const char* key : keys) {
            Xdotool(std::string("key --delay 0 ") + key);
            std::this_thread::sleep_for(300ms);
        }
    }
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    struct Shot {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        bool operator==(const Shot&) const = default;
    };
    // The open menu: the largest viewable window without a frame of its own; 0 when none shows.
    unsigned long OpenMenu() const
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return 0;
        unsigned long best = 0;
        long bestArea = 0;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a {};
            if (!XGetWindowAttributes(m_display, children[i], &a) || a.map_state != IsViewable || !a.override_redirect) continue;
            if (const long area = static_cast<long>(a.width) * a.height; area > bestArea) {
                bestArea = area;
                best = children[i];
            }
        }
        if (children) XFree(children);
        return best;
    }
    // Waits until a menu shows (or none does); answers it, or 0.
    unsigned long WaitMenu(bool shown, std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const unsigned long menu = OpenMenu();
            if ((menu != 0) == shown) return shown ? menu : 1;
            if (std::chrono::steady_clock::now() >= end) return 0;
            std::this_thread::sleep_for(50ms);
        }
    }
    // The Playback menu opened by its key (Alt+P), asked again until it shows: the program may
    // still be starting. Its first item is selected.
    unsigned long OpenPlaybackMenu() const
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            Xdotool("key --delay 0 alt+p");
            if (const unsigned long menu = WaitMenu(true, 5s)) return menu;
        }
        return 0;
    }
    // The menu's picture once it stays the same for a moment (it is drawn after it shows).
    Shot Settled(unsigned long menu) const
    {
        Shot last = Capture<Shot>(menu);
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(100ms);
            Shot now = Capture<Shot>(menu);
            if (now == last && now.width > 0) return now;
            last = std::move(now);
        }
        return last;
    }
    // Playback > Lock to Time Signature (the menu's last item) changes the score's settings. Each
    // key's effect is seen before the next key goes: the menu shows, Up moves its selection from
    // the first item to the last, Return closes it choosing that item.
    void ChangeTheScore()
    {
        unsigned long menu = OpenPlaybackMenu();
        ASSERT_NE(menu, 0u) << "the Playback menu does not open";
        const Shot first = Settled(menu);
        Xdotool("key --delay 0 Up");
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (Capture<Shot>(menu) == first && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        ASSERT_NE(Capture<Shot>(menu), first) << "Up did not move the selection";
        Xdotool("key --delay 0 Return");
        ASSERT_NE(WaitMenu(false, 20s), 0u) << "Return did not close the menu";
    }
    // Asks the main window to close, waits for the save prompt and, once the prompt has the
    // keyboard focus (the program gives it when the box becomes active; a key typed before then
    // goes elsewhere), answers it with the key, once: a second key could answer a later prompt.
    void CloseAndAnswer(unsigned long frame, const char* key)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = frame;
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        XSendEvent(m_display, frame, False, NoEventMask, &e);
        XFlush(m_display);
        const unsigned long box = WaitWindow("Kantorel Player", 60s);
        ASSERT_NE(box, 0u) << "no save prompt; windows: " << Xdotool("search --onlyvisible --name . getwindowname %@");
        const auto focusEnd = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_display, &focus, &revert);
            if (focus == box) break;
            ASSERT_LT(std::chrono::steady_clock::now(), focusEnd) << "the save prompt never takes the focus";
            std::this_thread::sleep_for(50ms);
        }
        Xdotool(std::string("key --delay 0 ") + key);
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (WaitWindow("Kantorel Player", 100ms) == box && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        ASSERT_NE(WaitWindow("Kantorel Player", 100ms), box) << "the save prompt took no answer";
    }
};

TEST_F(AppExitX11, ExitFromTheMenuAsksAboutTheChangedScoreAndEndsWithCodeZero)
{
    const std::string path = Data("a.qsn");
    const std::string original = Bytes(path);
    const pid_t pid = Spawn({path});
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player - a.qsn");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    Xdotool("windowfocus --sync " + std::to_string(frame));
    std::this_thread::sleep_for(1000ms);
    // Playback > Lock to Time Signature (its last item) changes the score's settings.
    Keys({"F10", "Right", "Right", "Right", "Down", "Up", "Return"});
    // File > Exit (the File menu's last item).
    Keys({"F10", "Down", "Up", "Return"});
    // The question about the changed score; Yes (its default button) saves it.
    const unsigned long box = WaitWindow("Kantorel Player", 20s);
    ASSERT_NE(box, 0u) << "no save prompt; windows: " << Xdotool("search --onlyvisible --name . getwindowname %@");
    EXPECT_EQ(WaitExit(pid, 1s), -1) << "the program ended before the question was answered";
    Xdotool("key --window " + std::to_string(box) + " Return");
    EXPECT_EQ(WaitExit(pid, 30s), 0) << Xdotool("search --onlyvisible --name . getwindowname %@");
    EXPECT_NE(Bytes(path), original) << "Yes saves the changed score";
}

// The same through the main window's close button, answered Cancel first: the program stays with
// its score; then No: it ends without saving.
TEST_F(AppExitX11, ClosingTheMainWindowAsksAndCancelKeepsTheProgram)
{
    const std::string path = Data("a.qsn");
    const std::string original = Bytes(path);
    const pid_t pid = Spawn({path});
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player - a.qsn");
    ASSERT_NE(frame, 0u);
    Xdotool("windowfocus --sync " + std::to_string(frame));
    ChangeTheScore();
    if (HasFatalFailure()) return;
    CloseAndAnswer(frame, "Escape");
    if (HasFatalFailure()) return;
    EXPECT_EQ(WaitExit(pid, 3s), -1) << "Cancel keeps the program";
    EXPECT_NE(WaitWindow("Kantorel Player - a.qsn", 5s), 0u);
    CloseAndAnswer(frame, "n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(WaitExit(pid, 30s), 0) << Xdotool("search --onlyvisible --name . getwindowname %@") << Bytes((m_dir / "stderr.txt").string());
    EXPECT_EQ(Bytes(path), original) << "No leaves the file as it was";
}

}  // namespace

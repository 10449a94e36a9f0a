// The real program on a private X server: each test has its own home, XDG folders, temporary and
// data folders, a connection to the server, and the programs it started, killed when it ends.
#pragma once

#include "tests/platform/display/PrivateXvfb.h"

#include "AppTestSupport.h"
#include "ProgramEnvironment.h"
#include "platform/sys/Registry.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <X11/keysym.h>
#include <thread>
#include <vector>

// A shot's pixels (0xRRGGBB each, rows top down, in width, height and pixels) written as a PNG
// file; nothing when the shot is empty.
template <class Shot>
void SavePng(const Shot& shot, const fs::path& path)
{
    if (shot.width <= 0 || shot.height <= 0) return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < shot.height; ++y)
        std::memcpy(data + y * stride, &shot.pixels[static_cast<size_t>(y * shot.width)], static_cast<size_t>(shot.width) * 4);
    cairo_surface_mark_dirty(image);
    cairo_surface_write_to_png(image, path.c_str());
    cairo_surface_destroy(image);
}

class X11ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    void SetUp() override
    {
#ifndef KANTOREL_PROGRAM
        GTEST_SKIP() << "the program is not built";
#endif
        if (s_name.empty()) GTEST_SKIP() << "Xvfb did not start";
        static int count = 0;
        m_dir = fs::temp_directory_path() / ("kx11-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        fs::remove_all(m_dir);
        for (const char* sub : {"home", "runtime", "config", "tmp", "data"}) fs::create_directories(m_dir / sub);
        fs::permissions(m_dir / "runtime", fs::perms::owner_all);
        m_display = XOpenDisplay(s_name.c_str());
        ASSERT_NE(m_display, nullptr);
        // A window listed by XQueryTree may be gone before it is asked about: such errors are
        // expected here, and Xlib's default handler would end the test process, leaving the
        // programs it started behind.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    void TearDown() override
    {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (m_display) XCloseDisplay(m_display);
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    std::string Data(const std::string& leaf) const { return (m_dir / "data" / leaf).string(); }

    // xdotool with the arguments on the test's server; answers what it printed.
    std::string Xdotool(const std::string& args) const
    {
        const std::string cmd = "DISPLAY=" + s_name + " xdotool " + args + " 2>/dev/null";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof(buffer), p)) out += buffer;
            pclose(p);
        }
        return out;
    }
    // The visible windows whose name matches the extended regular expression, found as
    // `xdotool search --onlyvisible --name` finds them, without a shell and a process for each
    // poll: case is ignored; the name is WM_NAME (a window without one is named ""); a window is
    // visible when its map state is IsViewable; the whole tree is searched from each screen's
    // root (the root itself first), all children of a window checked before the children's own
    // children are searched, in XQueryTree's order (bottom first).
    std::vector<unsigned long> SearchVisible(const std::string& pattern) const
    {
        std::vector<unsigned long> found;
        regex_t re;
        if (regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) return found;
        const auto matches = [&](Window window) {
            XWindowAttributes a {};
            if (!XGetWindowAttributes(m_display, window, &a) || a.map_state != IsViewable) return false;
            XTextProperty name {};
            bool match = false;
            if (XGetWMName(m_display, window, &name) && name.nitems > 0) {
                char** list = nullptr;
                int count = 0;
                if (Xutf8TextPropertyToTextList(m_display, &name, &list, &count) >= Success && list) {
                    for (int i = 0; i < count && !match; ++i) match = regexec(&re, list[i], 0, nullptr, 0) == 0;
                    XFreeStringList(list);
                }
            } else {
                match = regexec(&re, "", 0, nullptr, 0) == 0;
            }
            if (name.value) XFree(name.value);
            return match;
        };
        const auto search = [&](const auto& self, Window parent) -> void {
            Window root = 0, up = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, parent, &root, &up, &children, &count)) return;
            for (unsigned i = 0; i < count; ++i)
                if (matches(children[i])) found.push_back(children[i]);
            for (unsigned i = 0; i < count; ++i) self(self, children[i]);
            if (children) XFree(children);
        };
        for (int screen = 0; screen < ScreenCount(m_display); ++screen) {
            const Window root = RootWindow(m_display, screen);
            if (matches(root)) found.push_back(root);
            search(search, root);
        }
        regfree(&re);
        return found;
    }
    // The first visible window titled exactly title, waited for; 0 when none shows in time.
    unsigned long WaitWindow(const std::string& title,
                             std::chrono::milliseconds limit = std::chrono::seconds(60)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            const std::vector<unsigned long> found = VisibleWindows(title);
            if (!found.empty()) return found.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < end);
        return 0;
    }

    // Waits until the window holds the X input focus: the program gives a dialog the focus as it
    // activates it, and keys typed before that would go to the window it came from.
    bool WaitFocus(unsigned long window, std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            if (FocusWindow() == window) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // The window that holds the X input focus (0 for none, 1 for the pointer root).
    unsigned long FocusWindow() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus;
    }
    // A MIDI file opens with the playback console over its views: moved off the screen, so that
    // captures of the main window show the views alone. False when no console showed in time.
    bool MoveConsoleAway(std::chrono::milliseconds limit = std::chrono::seconds(5)) const
    {
        const unsigned long console = WaitWindow("PLAYBACK CONSOLE", limit);
        if (!console) return false;
        Xdotool("windowmove " + std::to_string(console) + " 5000 5000");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    }
    // Waits until the window is no longer shown; true when it went in time.
    bool WaitGone(unsigned long window, std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            XWindowAttributes a {};
            if (!XGetWindowAttributes(m_display, window, &a) || a.map_state != IsViewable) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // Every visible window titled title (a regular expression, as the tests gave it to xdotool), in
    // the search's order.
    std::vector<unsigned long> VisibleWindows(const std::string& title) const { return SearchVisible("^" + title + "$"); }

    // A left click at a point of a dialog given in the units of its template (width x height
    // units), scaled to the window's size in pixels.
    void ClickDialogUnits(unsigned long dialog, int templateWidth, int templateHeight, double x, double y) const
    {
        XWindowAttributes a {};
        if (!XGetWindowAttributes(m_display, dialog, &a)) return;
        const int px = static_cast<int>(x * a.width / templateWidth);
        const int py = static_cast<int>(y * a.height / templateHeight);
        Xdotool("mousemove --window " + std::to_string(dialog) + " " + std::to_string(px) + " " + std::to_string(py) + " click 1");
    }

    // The drawn Open dialog, driven by the keyboard as a user does: the folder typed into the name
    // field and Enter (the list moves there), then the names (quoted when several) and Enter. The
    // keys queue in order, so the second line waits for the first. Answers whether the dialog
    // closed within the time.
    bool ChooseInOpenDialog(unsigned long dialog, const std::string& folder, const std::vector<std::string>& names,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        std::string typed;
        for (const std::string& name : names) typed += (typed.empty() ? "" : " ") + (names.size() > 1 ? "\"" + name + "\"" : name);
        const auto quoted = [](const std::string& text) {
            std::string out = "'";
            for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return out + "'";
        };
        Xdotool("windowfocus --sync " + std::to_string(dialog));
        Xdotool("type --delay 10 " + quoted(folder));
        Xdotool("key Return");
        Xdotool("type --delay 10 " + quoted(typed));
        Xdotool("key Return");
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<unsigned long> open = VisibleWindows("Open");
            if (std::find(open.begin(), open.end(), dialog) == open.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // A window's pixels as 0xRRGGBB (width, height and pixels of a Shot); empty when the window is gone.
    template <class Shot>
    Shot Capture(unsigned long window) const
    {
        Shot shot;
        XWindowAttributes a {};
        if (!XGetWindowAttributes(m_display, window, &a)) return shot;
        XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!image) return shot;
        shot.width = a.width;
        shot.height = a.height;
        shot.pixels.reserve(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
        // The server's 32-bit pixels read row by row (quick enough to shoot while a song plays).
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; y < a.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
            for (int x = 0; x < a.width; ++x)
                shot.pixels.push_back((direct ? row[x] : static_cast<uint32_t>(XGetPixel(image, x, y))) & 0xFFFFFF);
        }
        XDestroyImage(image);
        return shot;
    }
    // The window's picture once it stays unchanged for a quarter of a second, tried `tries` times.
    template <class Shot>
    Shot Settled(unsigned long window, int tries = 40) const
    {
        Shot last = Capture<Shot>(window);
        for (int i = 0; i < tries; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            Shot now = Capture<Shot>(window);
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }

    // Starts the program with the arguments in the test's environment; its error output goes to
    // stderr.txt in the test's folder. Answers its process id, 0 when it could not start.
    pid_t Spawn(const std::vector<std::string>& args)
    {
#ifdef KANTOREL_PROGRAM
        if (m_taskWindowOff) TurnTaskWindowOff();
        std::vector<std::string> env = ProgramEnvironment(s_name, m_dir);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all {KANTOREL_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Not the test's own error output: a program left running must not hold the test
        // runner's pipe open.
        const std::string errors = (m_dir / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return 0;
        m_pids.push_back(pid);
        if (m_answerStartDialogs && (args.empty() || args[0] != "/p")) AnswerStartDialogs(pid);
        return pid;
#else
        (void)args;
        return 0;
#endif
    }

    // The dialogs every start shows over the main window: the modal about box, answered with
    // Return, then the task window, closed with Escape. Nothing is waited for once the program
    // ends (a second instance hands its file to the first one and ends); a start that shows
    // something else instead of the task window (the recovery offer) costs the wait for it.
    void AnswerStartDialogs(pid_t pid)
    {
        if (AnswerWindow("About Kantorel Player", XK_Return, pid, std::chrono::seconds(60)) && !m_taskWindowOff)
            AnswerWindow("Kantorel Task Window", XK_Escape, pid, std::chrono::seconds(15));
    }
    // A new configuration has "Show Task Window on Start" (setting 67) off: the tests of other
    // things start without it. Written as the program's hive file before its first start.
    void TurnTaskWindowOff() const
    {
        const fs::path hive = m_dir / "config" / "kantorel4" / "user.reg";
        if (fs::exists(hive)) return;
        // Built in this process's hive with its writes held back, then the hive put back as it was.
        RegDeferWrites(true);
        const std::vector<BYTE> own = RegSerialiseHive(HKEY_CURRENT_USER);
        RegParseHiveBytes(HKEY_CURRENT_USER, {});
        HKEY key = nullptr;
        const DWORD off = 0;
        if (RegCreateKey(HKEY_CURRENT_USER, "Software\\Brevandt\\Kantorel Player\\Settings", &key) == ERROR_SUCCESS) {
            RegSetValueEx(key, "43", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
            RegCloseKey(key);
        }
        const std::vector<BYTE> bytes = RegSerialiseHive(HKEY_CURRENT_USER);
        RegParseHiveBytes(HKEY_CURRENT_USER, own);
        RegDeferWrites(false);
        fs::create_directories(hive.parent_path());
        std::ofstream(hive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Sends the key to the visible window titled exactly title once it shows, until it is gone.
    // False when it did not show in time or the program ended.
    bool AnswerWindow(const std::string& title, KeySym key, pid_t pid, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        unsigned long window = 0;
        while (!window) {
            if (Ended(pid) || std::chrono::steady_clock::now() >= end) return false;
            window = WaitWindow(title, std::chrono::milliseconds(100));
        }
        // A key that comes before the dialog takes input is lost: it is sent once the dialog holds
        // the input focus (the program gives it the focus as it activates it), or after half a
        // second without, and again every two seconds while the same window is still shown.
        const auto shown = std::chrono::steady_clock::now();
        auto next = shown + std::chrono::milliseconds(500);
        bool sent = false;
        while (Viewable(window) && std::chrono::steady_clock::now() < shown + std::chrono::seconds(20)) {
            const auto now = std::chrono::steady_clock::now();
            if ((!sent && FocusWindow() == window) || now >= next) {
                SendKeyTo(window, key);
                sent = true;
                next = now + std::chrono::seconds(2);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Hidden first, destroyed later: the input focus falls back when the window goes, and the
        // program gives it to its next window; the test's own focusing waits for that (half a
        // second at most once the window is gone).
        XWindowAttributes attributes;
        for (int i = 0; i < 250 && XGetWindowAttributes(m_display, window, &attributes); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < 25; ++i) {
            const unsigned long focus = FocusWindow();
            if (focus > 1 && focus != window && focus != DefaultRootWindow(m_display)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Whether the window is still shown.
    bool Viewable(unsigned long window) const
    {
        XWindowAttributes a {};
        return XGetWindowAttributes(m_display, window, &a) && a.map_state == IsViewable;
    }
    // True once the process has ended; it is left to be reaped by WaitExit or the tear-down.
    static bool Ended(pid_t pid)
    {
        siginfo_t info {};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    void SendKeyTo(unsigned long window, KeySym sym)
    {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e {};
            e.xkey.type = type;
            e.xkey.display = m_display;
            e.xkey.window = window;
            e.xkey.root = DefaultRootWindow(m_display);
            e.xkey.same_screen = True;
            e.xkey.keycode = XKeysymToKeycode(m_display, sym);
            XSendEvent(m_display, window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(m_display);
    }

    // The exit code once the process ends within the time; -1 when it is still running.
    int WaitExit(pid_t pid, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(m_pids, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            if (std::chrono::steady_clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    static inline std::string s_name;
    static inline pid_t s_server = 0;
    fs::path m_dir;
    Display* m_display = nullptr;
    std::vector<pid_t> m_pids;
    // Spawn answers the start-up dialogs; a test that looks at them itself turns it off.
    bool m_answerStartDialogs = true;
    // The task window is not offered at start unless a test turns this off before its first start.
    bool m_taskWindowOff = true;
};

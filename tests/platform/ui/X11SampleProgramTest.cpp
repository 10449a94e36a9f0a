// The sample program run as its own process on a private Xvfb server (no window manager), driven
// with xdotool like a user: a menu click, the wheel and a resize show up in its log, and its
// screenshot shows the resized frame. Skipped when Xvfb cannot start.
#include "platform/display/PrivateXvfb.h"
#include "platform/ui/Frame.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace x11_sample_program_test {

namespace {

using namespace std::chrono_literals;

// "layout <w> <h> menubar <top> <bottom> status <top> <bottom>"
struct Layout {
    int width = 0, height = 0, barTop = 0, barBottom = 0, statusTop = 0, statusBottom = 0;
};

std::optional<Layout> ParseLayout(const std::string& line)
{
    Layout l;
    if (std::sscanf(line.c_str(), "layout %d %d menubar %d %d status %d %d", &l.width, &l.height, &l.barTop,
                    &l.barBottom, &l.statusTop, &l.statusBottom) != 6)
        return std::nullopt;
    return l;
}

class X11SampleProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    void SetUp() override
    {
#ifndef KANTOREL_SAMPLE_PROGRAM
        GTEST_SKIP() << "the sample program is not built in this configuration";
#endif
        if (s_name.empty())
            GTEST_SKIP() << "no private Xvfb could start (install xvfb): X11 sample program test skipped";
        m_peer = XOpenDisplay(s_name.c_str());
        ASSERT_TRUE(m_peer);
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
        if (m_peer)
            XCloseDisplay(m_peer);
    }

    void Start(const std::vector<std::string>& args)
    {
#ifdef KANTOREL_SAMPLE_PROGRAM
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "KANTOREL_DISPLAY=", 17) != 0)
                env.emplace_back(*e);
        env.push_back("DISPLAY=" + s_name);
        env.push_back("KANTOREL_DISPLAY=x11");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{KANTOREL_SAMPLE_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
        ASSERT_EQ(0, rc);
#else
        (void)args;
#endif
    }

    // Reads the program's log until a line satisfies pred; answers that line (empty on time-out or end).
    std::string WaitForLine(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds limit = 10s)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            while (m_read < m_lines.size())
                if (const std::string& l = m_lines[m_read++]; pred(l))
                    return l;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd p = {m_out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char buf[512];
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0)
                return {};
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\n')
                    m_lines.push_back(std::exchange(m_partial, {}));
                else
                    m_partial += buf[i];
            }
        }
    }
    std::string WaitForPrefix(const std::string& prefix)
    {
        return WaitForLine([&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // A viewable managed window of the program typed as the type (the frame: NORMAL, its dialog: DIALOG).
    ::Window FindWindow(const char* typeName)
    {
        Atom typeAtom = XInternAtom(m_peer, "_NET_WM_WINDOW_TYPE", False);
        Atom normal = XInternAtom(m_peer, typeName, False);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        if (!XQueryTree(m_peer, DefaultRootWindow(m_peer), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(m_peer, children[i], &a) || a.map_state != IsViewable || a.override_redirect)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_peer, children[i], typeAtom, 0, 1, False, XA_ATOM, &type, &format, &n, &after,
                                   &data) == Success &&
                data && n == 1 && *reinterpret_cast<Atom*>(data) == normal)
                found = children[i];
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }
    ::Window WaitForWindow(const char* typeName)
    {
        ::Window w = 0;
        for (int i = 0; i < 100 && !w; ++i, usleep(20000))
            w = FindWindow(typeName);
        return w;
    }
    // Whether one of the program's pop-ups (an open menu) shows.
    bool PopupShows()
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool shows = false;
        if (!XQueryTree(m_peer, DefaultRootWindow(m_peer), &root, &parent, &children, &count))
            return false;
        for (unsigned i = 0; i < count && !shows; ++i) {
            XWindowAttributes a{};
            shows = XGetWindowAttributes(m_peer, children[i], &a) && a.map_state == IsViewable && a.override_redirect;
        }
        if (children)
            XFree(children);
        return shows;
    }
    bool Viewable(::Window w)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_peer, w, &a) && a.map_state == IsViewable;
    }
    CPoint Origin(::Window w)
    {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_peer, w, DefaultRootWindow(m_peer), 0, 0, &x, &y, &child);
        return CPoint(x, y);
    }
    bool Xdotool(const std::string& args)
    {
        std::string cmd = "DISPLAY=" + s_name + " xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    bool MoveTo(CPoint p) { return Xdotool("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y)); }
    // Exit code of the program, -1 when it does not end in time.
    int WaitForExit(std::chrono::milliseconds limit = 10s)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(20000);
        }
        return -1;
    }

    static inline pid_t s_server = 0;
    static inline std::string s_name;
    Display* m_peer = nullptr;
    pid_t m_pid = 0;
    int m_out = -1;
    std::vector<std::string> m_lines;
    size_t m_read = 0;
    std::string m_partial;
};

TEST_F(X11SampleProgramTest, MenuAcceleratorDialogWheelAndResizeReachTheProgramAndItsScreenshotShowsTheNewSize)
{
    std::filesystem::create_directories(KANTOREL_TEST_OUTPUT_DIR);
    std::string shot = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/sample-program-x11-" + std::to_string(getpid()) + ".png";
    std::filesystem::remove(shot);
    Start({"--screenshot", shot});
    // The sanitized program starts slowly on a loaded machine.
    std::string ready = WaitForLine([](const std::string& l) { return l.rfind("ready", 0) == 0; }, 30s);
    CPoint ok;
    ASSERT_EQ(2, std::sscanf(ready.c_str(), "ready ok %d %d", &ok.x, &ok.y)) << ready;
    std::optional<Layout> first;
    for (const std::string& l : m_lines)
        if (auto parsed = ParseLayout(l))
            first = parsed;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->height, first->statusBottom);
    // The frame is a real window of the size it laid out (no manager: no decorations), titled; its
    // dialog is a dialog window transient for it.
    ::Window frame = WaitForWindow("_NET_WM_WINDOW_TYPE_NORMAL");
    ASSERT_NE(0u, frame);
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(m_peer, frame, &attrs));
    EXPECT_EQ(first->width, attrs.width);
    EXPECT_EQ(first->height, attrs.height);
    char* title = nullptr;
    ASSERT_TRUE(XFetchName(m_peer, frame, &title));
    EXPECT_STRNE("", title);
    XFree(title);
    ::Window dialog = WaitForWindow("_NET_WM_WINDOW_TYPE_DIALOG");
    ASSERT_NE(0u, dialog);
    ::Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(m_peer, dialog, &owner));
    EXPECT_EQ(frame, owner);
    CPoint origin = Origin(frame);

    // File, then New on the first row of its pop-up.
    int barMiddle = (first->barTop + first->barBottom) / 2;
    ASSERT_TRUE(MoveTo(origin + CPoint(14, barMiddle)) && Xdotool("click 1"));
    for (int i = 0; i < 250 && !PopupShows(); ++i)
        usleep(20000);
    ASSERT_TRUE(PopupShows());
    ASSERT_TRUE(MoveTo(origin + CPoint(14, first->barBottom + 2 + 9)) && Xdotool("click 1"));
    EXPECT_EQ("command ID_FILE_NEW", WaitForPrefix("command "));
    // The frame is active now: its accelerator runs the command again.
    ASSERT_TRUE(Xdotool("key ctrl+n"));
    EXPECT_EQ("command ID_FILE_NEW", WaitForPrefix("command "));

    // The dialog's OK button closes it.
    ASSERT_TRUE(MoveTo(Origin(dialog) + ok) && Xdotool("click 1"));
    EXPECT_EQ("dialog IDOK", WaitForPrefix("dialog "));
    for (int i = 0; i < 100 && Viewable(dialog); ++i)
        usleep(20000);
    EXPECT_FALSE(Viewable(dialog));

    // The wheel over the frame scrolls the active view by three lines a notch, and back.
    ASSERT_TRUE(MoveTo(origin + CPoint(100, 400)));
    ASSERT_TRUE(Xdotool("click 5"));
    std::string down = WaitForPrefix("scroll ");
    EXPECT_TRUE(down.size() > 2 && down.substr(down.size() - 2) == " 3") << down;
    ASSERT_TRUE(Xdotool("click 4"));
    std::string up = WaitForPrefix("scroll ");
    EXPECT_TRUE(up.size() > 2 && up.substr(up.size() - 2) == " 0") << up;

    // A resize from outside lays the frame out again: the status bar follows the bottom edge.
    ASSERT_TRUE(Xdotool("windowsize " + std::to_string(frame) + " 700 500"));
    std::string resized = WaitForLine([](const std::string& l) {
        auto parsed = ParseLayout(l);
        return parsed && parsed->width == 700 && parsed->height == 500;
    });
    ASSERT_FALSE(resized.empty());
    Layout last = *ParseLayout(resized);
    EXPECT_EQ(500, last.statusBottom);
    EXPECT_EQ(first->statusBottom - first->statusTop, last.statusBottom - last.statusTop);

    // Closing through the manager's protocol writes the screenshot and ends the program.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = frame;
    e.xclient.message_type = XInternAtom(m_peer, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_peer, "WM_DELETE_WINDOW", False));
    XSendEvent(m_peer, frame, False, NoEventMask, &e);
    XFlush(m_peer);
    EXPECT_EQ("screenshot " + shot, WaitForPrefix("screenshot"));
    EXPECT_EQ(0, WaitForExit());

    cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(png));
    EXPECT_EQ(700, cairo_image_surface_get_width(png));
    EXPECT_EQ(500, cairo_image_surface_get_height(png));
    auto pixel = [&](int x, int y) {
        const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
        uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    // The menu bar's colour along its row right of the items, the status bar's face along the bottom.
    int menu = 0, face = 0;
    for (int x = 400; x < 690; ++x) {
        menu += pixel(x, (last.barTop + last.barBottom) / 2) == GetSysColor(COLOR_MENU);
        face += pixel(x, last.statusTop + 1) == GetSysColor(COLOR_BTNFACE);
    }
    EXPECT_GT(menu, 250);
    EXPECT_GT(face, 250);
    cairo_surface_destroy(png);
}

}  // namespace

}  // namespace x11_sample_program_test

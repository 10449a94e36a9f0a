// The program itself under a private X server, each run with its own home, XDG folders and
// temporary folder: one instance per user, the hand-over of files, the print forms without a
// window, and a clean end.
#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

class AppX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        apptest::WriteScoreFile(Data("a.qsn"));
        apptest::WriteScoreFile(Data("b.qsn"));
    }

    // The names of the mapped top-level windows.
    std::vector<std::string> MappedNames()
    {
        std::vector<std::string> names;
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        XSync(m_display, False);
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count)) return names;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(m_display, children[i], &attrs) || attrs.map_state != IsViewable) continue;
            char* name = nullptr;
            names.emplace_back(XFetchName(m_display, children[i], &name) && name ? name : "");
            if (name) XFree(name);
        }
        if (children) XFree(children);
        return names;
    }

    // Waits until a mapped window's name satisfies pred; answers that name or empty.
    std::string WaitForWindow(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds limit = 60s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            for (const std::string& n : MappedNames())
                if (pred(n)) return n;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }

    size_t CountMainWindows()
    {
        size_t n = 0;
        for (const std::string& name : MappedNames()) n += name.rfind("Kantorel Player", 0) == 0;
        return n;
    }

    // The WM_CLASS class of the mapped main window (what the desktop entry's StartupWMClass names).
    std::string MainWindowClass()
    {
        std::string found;
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(m_display, root, &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && found.empty(); ++i) {
            char* name = nullptr;
            if (XFetchName(m_display, children[i], &name) && name && std::strncmp(name, "Kantorel Player", 15) == 0) {
                XClassHint hint{};
                if (XGetClassHint(m_display, children[i], &hint)) {
                    found = hint.res_class ? hint.res_class : "";
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
            }
            if (name) XFree(name);
        }
        if (children) XFree(children);
        return found;
    }

    // Asks the main window to close, as the window manager's close button does.
    void CloseMainWindow()
    {
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(m_display, root, &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(m_display, children[i], &name) && name && std::strncmp(name, "Kantorel Player", 15) == 0) {
                XEvent e {};
                e.xclient.type = ClientMessage;
                e.xclient.window = children[i];
                e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
                e.xclient.format = 32;
                e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
                XSendEvent(m_display, children[i], False, NoEventMask, &e);
            }
            if (name) XFree(name);
        }
        if (children) XFree(children);
        XFlush(m_display);
    }

    // A key press and release sent to every mapped top-level window named exactly name.
    void PressKey(const std::string& name, KeySym sym)
    {
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        XSync(m_display, False);
        XQueryTree(m_display, root, &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attrs;
            char* title = nullptr;
            if (XGetWindowAttributes(m_display, children[i], &attrs) && attrs.map_state == IsViewable &&
                XFetchName(m_display, children[i], &title) && title && name == title) {
                for (int type : {KeyPress, KeyRelease}) {
                    XEvent e {};
                    e.xkey.type = type;
                    e.xkey.display = m_display;
                    e.xkey.window = children[i];
                    e.xkey.root = root;
                    e.xkey.same_screen = True;
                    e.xkey.keycode = XKeysymToKeycode(m_display, sym);
                    XSendEvent(m_display, children[i], False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
                }
            }
            if (title) XFree(title);
        }
        if (children) XFree(children);
        XFlush(m_display);
    }

    // Presses the key in the windows captioned with the program's title (where the question box
    // is) until a mapped window's name satisfies pred.
    bool Answer(KeySym sym, const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds limit = 60s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            for (const std::string& n : MappedNames())
                if (pred(n)) return true;
            PressKey("Kantorel Player", sym);
            std::this_thread::sleep_for(300ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // The recovery files in the autosave folder of the private home.
    std::vector<fs::path> RecoveryFiles() const
    {
        std::vector<fs::path> files;
        const fs::path folder = m_dir / "home" / "Kantorel" / "Autosave";
        if (!fs::exists(folder)) return files;
        for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
        return files;
    }
    static std::string Bytes(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string SocketPath() const { return (m_dir / "runtime" / "kantorel4" / "kantorel4.socket").string(); }

    static bool Titled(const std::string& name, const std::string& doc) { return name == "Kantorel Player - " + doc; }

};

// Whether the screen shows a pixel of the colour in its top rows.
bool ShowsColour(cairo_surface_t* image, int rows, unsigned rgb)
{
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int width = cairo_image_surface_get_width(image);
    for (int y = 0; y < std::min(rows, cairo_image_surface_get_height(image)); ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xFFFFFF;
            if (pixel == rgb) return true;
        }
    return false;
}

TEST_F(AppX11, StartedWithAScoreTheFrameShowsItsBars)
{
    const pid_t first = Spawn({Data("a.qsn")});
    ASSERT_GT(first, 0);
    ASSERT_FALSE(WaitForWindow([](const std::string& n) { return Titled(n, "a.qsn"); }).empty());
    std::this_thread::sleep_for(1500ms);  // painted
    const int screen = DefaultScreen(m_display);
    const int w = DisplayWidth(m_display, screen);
    const int h = DisplayHeight(m_display, screen);
    cairo_surface_t* root = cairo_xlib_surface_create(m_display, DefaultRootWindow(m_display), DefaultVisual(m_display, screen), w, h);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, root, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/main-frame";
    fs::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(image, (dir + "/x11-started-with-score.png").c_str()), CAIRO_STATUS_SUCCESS);
    EXPECT_TRUE(ShowsColour(image, 200, 0x3C5AA0)) << "the mini console's tempo slider";
    EXPECT_TRUE(ShowsColour(image, 200, 0x143C8C)) << "the tool boxes' pictures";
    cairo_surface_destroy(image);
    cairo_surface_destroy(root);
    CloseMainWindow();
    EXPECT_EQ(WaitExit(first, 10s), 0);
}

TEST_F(AppX11, SecondStartHandsItsFileToTheFirst)
{
    const pid_t first = Spawn({Data("a.qsn")});
    ASSERT_GT(first, 0);
    ASSERT_FALSE(WaitForWindow([](const std::string& n) { return Titled(n, "a.qsn"); }).empty());
    EXPECT_EQ(MainWindowClass(), "KantorelPlayerClass");

    const pid_t second = Spawn({Data("b.qsn")});
    EXPECT_EQ(WaitExit(second, 15s), 0);
    EXPECT_FALSE(WaitForWindow([](const std::string& n) { return Titled(n, "b.qsn"); }).empty());
    EXPECT_EQ(CountMainWindows(), 1u);

    // Alone it raises the first; bad requests open nothing and the first still answers.
    EXPECT_EQ(WaitExit(Spawn({}), 15s), 0);
    const std::string fifo = Data("fifo");
    mkfifo(fifo.c_str(), 0600);
    struct Request {
        const char* name;
        std::string bytes;
    };
    for (const Request& r : {Request {"folder", (m_dir / "data").string() + "\n"}, Request {"fifo", fifo + "\n"},
                             Request {"64 KB", std::string(65536, 'x')}}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", SocketPath().c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << r.name;
        [[maybe_unused]] ssize_t n = send(fd, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
        close(fd);
    }
    const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", SocketPath().c_str());
    ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(WaitExit(Spawn({Data("a.qsn")}), 15s), 0);
    EXPECT_FALSE(WaitForWindow([](const std::string& n) { return Titled(n, "a.qsn"); }).empty());
    close(silent);
    EXPECT_EQ(CountMainWindows(), 1u);

    // Closing ends the program and leaves no socket.
    CloseMainWindow();
    EXPECT_EQ(WaitExit(first, 10s), 0);
    EXPECT_FALSE(fs::exists(SocketPath()));
    EXPECT_FALSE(fs::exists(m_dir / "runtime" / "kantorel4" / "kantorel4.lock"));
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "tmp"))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST_F(AppX11, SimultaneousStartsMapOneFrameAndAKilledFirstIsReplaced)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < 10; ++i) pids.push_back(Spawn({Data("a.qsn")}));
    ASSERT_FALSE(WaitForWindow([](const std::string& n) { return Titled(n, "a.qsn"); }).empty());
    pid_t first = 0;
    for (pid_t pid : pids) {
        const int code = WaitExit(pid, 20s);
        if (code == -1)
            first = pid;
        else
            EXPECT_EQ(code, 0);
    }
    ASSERT_NE(first, 0);
    EXPECT_EQ(CountMainWindows(), 1u);

    kill(first, SIGKILL);
    WaitExit(first, 5s);
    const pid_t next = Spawn({Data("b.qsn")});
    EXPECT_FALSE(WaitForWindow([](const std::string& n) { return Titled(n, "b.qsn"); }).empty());
    EXPECT_EQ(WaitExit(next, 500ms), -1);  // it runs as the first now
}

TEST_F(AppX11, PrintFormMapsNothingAndWritesThePdf)
{
    // Scores with pages to print.
    for (const char* leaf : {"a.qsn", "b.qsn"})
        fs::copy_file(fs::path(KANTOREL_SOURCE_DIR) / "res/Templates/Duet.qsn", Data(leaf), fs::copy_options::overwrite_existing);
    EXPECT_EQ(WaitExit(Spawn({"/p", Data("a.qsn")}), 20s), 0);
    EXPECT_TRUE(MappedNames().empty());
    EXPECT_EQ(std::system(("pdfinfo '" + Data("a.pdf") + "' >/dev/null 2>&1").c_str()), 0);

    const pid_t running = Spawn({Data("a.qsn")});
    ASSERT_FALSE(WaitForWindow([](const std::string& n) { return Titled(n, "a.qsn"); }).empty());
    const auto before = MappedNames().size();
    fs::remove(Data("b.pdf"));
    EXPECT_EQ(WaitExit(Spawn({"/p", Data("b.qsn")}), 20s), 0);
    EXPECT_EQ(MappedNames().size(), before);
    ASSERT_TRUE(fs::exists(Data("b.pdf")));
    EXPECT_EQ(std::system(("pdfinfo '" + Data("b.pdf") + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(WaitExit(Spawn({"/p", Data("none.qsn")}), 20s), 0);
    EXPECT_EQ(WaitExit(running, 0ms), -1);
}

TEST_F(AppX11, PrintFormOfABadFileShowsNoBoxAndEnds)
{
    // Each would show a box; on a display it would wait there for a click.
    std::ofstream(Data("bad.mid"), std::ios::binary) << "MThd and nothing else";
    {
        std::ofstream out(Data("cut.qsn"), std::ios::binary);
        const std::string whole = [] {
            std::ifstream in(std::string(KANTOREL_SOURCE_DIR) + "/res/Templates/Duet.qsn", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }();
        out << whole.substr(0, whole.size() / 2);
    }
    for (const char* leaf : {"bad.mid", "cut.qsn"}) {
        SCOPED_TRACE(leaf);
        fs::remove(m_dir / "stderr.txt");
        const int code = WaitExit(Spawn({"/p", Data(leaf)}), 30s);
        EXPECT_GT(code, 0);  // ended (-1 is still running), and failed
        EXPECT_TRUE(MappedNames().empty());
        std::ifstream in(m_dir / "stderr.txt");
        const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(err.find("kantorel4: " + Data(leaf) + ": "), std::string::npos) << err;
    }
}

TEST_F(AppX11, ALeftoverIsOfferedAtStartAndSurvivesASecondCrash)
{
    const fs::path folder = m_dir / "home" / "Kantorel" / "Autosave";
    fs::create_directories(folder);
    apptest::WriteScoreFile((folder / "recover0042.qsn").string());
    const auto untitled = [](const std::string& n) { return n.rfind("Kantorel Player - ", 0) == 0; };

    // Offered at start; Yes (the default button) gives an untitled, modified document with its own copy.
    const pid_t first = Spawn({});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Answer(XK_Return, untitled)) << ::testing::PrintToString(MappedNames());
    // The window shows before the copy is written and the leftover goes; a loaded machine may
    // take a while between the two.
    std::vector<fs::path> files;
    for (int i = 0; i < 1200 && (files = RecoveryFiles()).size() != 1; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
    EXPECT_NE(files[0].filename(), "recover0042.qsn");
    const std::string content = Bytes(files[0]);
    EXPECT_FALSE(content.empty());

    // Killed: the copy is offered at the next start and retrieved with equal content.
    kill(first, SIGKILL);
    WaitExit(first, 5s);
    const pid_t second = Spawn({});
    ASSERT_GT(second, 0);
    ASSERT_TRUE(Answer(XK_Return, untitled)) << ::testing::PrintToString(MappedNames());
    std::vector<fs::path> again;
    for (int i = 0; i < 1200; ++i) {
        again = RecoveryFiles();
        if (again.size() == 1 && again[0] != files[0]) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(again.size(), 1u) << ::testing::PrintToString(again);
    EXPECT_NE(again[0], files[0]);
    EXPECT_EQ(Bytes(again[0]), content);

    // A normal close (not saving the changes) leaves the folder empty.
    CloseMainWindow();
    int code = -1;
    for (int i = 0; i < 120 && (code = WaitExit(second, 500ms)) == -1; ++i) PressKey("Kantorel Player", XK_n);
    EXPECT_EQ(code, 0) << Bytes(m_dir / "stderr.txt");
    EXPECT_TRUE(RecoveryFiles().empty()) << ::testing::PrintToString(RecoveryFiles());
}

// The value of a setting (hex id) in the configuration hive the program left in its folder.
bool HiveSetting(const fs::path& configHome, const std::string& id, DWORD& value)
{
    std::ifstream in(configHome / "kantorel4" / "user.reg", std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Read into this process's hive for the look-up only, then forget it again.
    const bool read = !bytes.empty() && RegParseHiveBytes(HKEY_CURRENT_USER, bytes) &&
                      RegGetDword(HKEY_CURRENT_USER, "Software\\Brevandt\\Kantorel Player\\Settings", id, value);
    RegReloadAll();
    return read;
}

TEST_F(AppX11, PreferencesChangedThroughTheMenuAreKeptAndShownAtTheNextStart)
{
    const std::string frameTitle = "Kantorel Player - a.qsn";
    const auto dialogShown = [](const std::string& n) { return n == "Program Preferences"; };
    // Edit > Program Preferences by keys, the keys given in the dialog, then the program closed
    // normally.
    const auto throughTheMenu = [&](pid_t pid, const std::vector<KeySym>& keys) {
        ASSERT_FALSE(WaitForWindow([&](const std::string& n) { return n == frameTitle; }).empty());
        std::this_thread::sleep_for(1000ms);
        for (KeySym key : {XK_F10, XK_Right, XK_Down, XK_Up, XK_Return}) {
            PressKey(frameTitle, key);
            std::this_thread::sleep_for(300ms);
        }
        ASSERT_FALSE(WaitForWindow(dialogShown, 20s).empty());
        std::this_thread::sleep_for(500ms);
        for (KeySym key : keys) {
            PressKey("Program Preferences", key);
            std::this_thread::sleep_for(300ms);
        }
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!WaitForWindow(dialogShown, 100ms).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(WaitForWindow(dialogShown, 100ms).empty()) << "OK closes the dialog";
        CloseMainWindow();
        EXPECT_EQ(WaitExit(pid, 15s), 0);
    };
    // The first page's second check box ("Activate smart palettes", on by default) toggled, OK.
    DWORD value = 7;
    throughTheMenu(Spawn({Data("a.qsn")}), {XK_Tab, XK_space, XK_Return});
    ASSERT_TRUE(HiveSetting(m_dir / "config", "41", value));
    EXPECT_EQ(value, 0u);
    // The next start shows the stored value: OK without a change stores what the dialog showed,
    // which would be the default had the dialog not shown the stored value.
    throughTheMenu(Spawn({Data("a.qsn")}), {XK_Return});
    ASSERT_TRUE(HiveSetting(m_dir / "config", "41", value));
    EXPECT_EQ(value, 0u);
}

}  // namespace

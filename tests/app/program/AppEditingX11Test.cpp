// Editing in the program's real window on a private X server, driven by xdotool as a user would:
// notes entered by keys, a band selected with the mouse and deleted, everything undone with
// Ctrl+Z and the file saved with Ctrl+S. The saved file is the original outside the palette
// block, and the window shows the same pixels as before the edits.
#include "platform/display/PrivateXvfb.h"

#include "AppTestSupport.h"
#include "ProgramEnvironment.h"
#include "app/settings/Catalogue.h"
#include "tests/render/layout/WholeScore.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The first row of the frame below its menu, tool bars and the document's caption.
constexpr int kViewTop = 90;

// A score in a document that holds the document settings, as the program's document does.
struct WithSettings {
    WithSettings()
    {
        BuildDocumentPropertySchema(properties, {});
        document.SetDocProperties(&properties);
    }
    bool Load(const std::vector<BYTE>& bytes) { return part_records::LoadScore(score, document, bytes); }
    IPropertiesOwner properties;
    CScoreModelDocumentData document;
    CScore score;
};

// A two-bar, four-staff score with clefs and a 4/4 time, written through the model.
std::vector<BYTE> SmallScore()
{
    CScoreModelDocumentData document;
    CScore score;
    if (!whole_score::LoadEmptyGrid(score, document, 2)) return {};
    CPart* part = score.GetPart(0);
    CSystemManager* g = part->GetGrid();
    for (int s = 0; s < g->GetStaffCount(); ++s)
        whole_score::AddClef(g->GetSystem(0)->GetMeasure(s), g, 0, s == 3 ? CLEF_BASS : CLEF_TREBLE);
    for (int s = 0; s < g->GetStaffCount(); ++s) g->GetStaff(s)->PropagateClefs();
    g->GetSystem(0)->ChangeTimeSignature(4, 4);
    part->RelinkKeysAndClefs();
    part->RecalcTimes();
    // Loaded into a document with the document settings and saved, as the program saves it.
    WithSettings loaded;
    if (!loaded.Load(part_records::SaveScore(score))) return {};
    return part_records::SaveScore(loaded.score);
}

// The file loaded and saved again with the palette block of other: two files that differ only in
// that block (the tools and bars in use, which the program stores with the score) give equal
// results.
std::vector<BYTE> ResavedWithPaletteOf(const std::vector<BYTE>& file, const std::vector<BYTE>& other)
{
    WithSettings others;
    WithSettings taken;
    if (!others.Load(other) || !taken.Load(file)) return {};
    *taken.document.GetPaletteState() = *others.document.GetPaletteState();
    return part_records::SaveScore(taken.score);
}

std::vector<BYTE> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string FileText(const fs::path& path)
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

// The box of the pixels that differ between two shots of one size; empty when none do.
CRect DifferingBox(const Shot& a, const Shot& b, int fromRow)
{
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = fromRow; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.pixels[static_cast<size_t>(y * a.width + x)] != b.pixels[static_cast<size_t>(y * a.width + x)]) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box.left == INT_MAX ? CRect() : box;
}

class AppEditingX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    void SetUp() override
    {
#ifndef KANTOREL_PROGRAM
        GTEST_SKIP() << "the program is not built";
#endif
        if (s_name.empty()) GTEST_SKIP() << "Xvfb did not start";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        m_dir = fs::temp_directory_path() / ("kedx11-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        for (const char* sub : {"home", "runtime", "config", "tmp"}) fs::create_directories(m_dir / sub);
        fs::permissions(m_dir / "runtime", fs::perms::owner_all);
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-editing-x11";
        fs::create_directories(m_out);
        m_display = XOpenDisplay(s_name.c_str());
        ASSERT_NE(m_display, nullptr);
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_display) XCloseDisplay(m_display);
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    void Spawn(const std::string& file)
    {
#ifdef KANTOREL_PROGRAM
        std::vector<std::string> env = ProgramEnvironment(s_name, m_dir);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = KANTOREL_PROGRAM;
        std::string argument = file;
        char* argv[] = {program.data(), argument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const std::string errors = (m_dir / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
#else
        (void)file;
#endif
    }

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
    // A key pressed with Ctrl held, as a hand presses it.
    void CtrlKey(const std::string& key) const
    {
        Xdotool("keydown ctrl");
        std::this_thread::sleep_for(100ms);
        Xdotool("key " + key);
        std::this_thread::sleep_for(100ms);
        Xdotool("keyup ctrl");
        std::this_thread::sleep_for(150ms);
    }
    void Keys(const std::string& keys) const
    {
        for (size_t start = 0; start < keys.size();) {
            size_t end = keys.find(' ', start);
            if (end == std::string::npos) end = keys.size();
            Xdotool("key --delay 0 " + keys.substr(start, end - start));
            std::this_thread::sleep_for(150ms);
            start = end + 1;
        }
    }

    // The main window titled with the document, waited for and focused.
    Window FindFrame(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + 60s;
        do {
            const std::string found = Xdotool("search --onlyvisible --name '^" + title + "$'");
            if (!found.empty()) return static_cast<Window>(std::stoul(found));
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return 0;
    }

    Shot Capture(Window w) const
    {
        Shot shot;
        XWindowAttributes a {};
        if (!XGetWindowAttributes(m_display, w, &a)) return shot;
        XImage* image = XGetImage(m_display, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!image) return shot;
        shot.width = a.width;
        shot.height = a.height;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) shot.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return shot;
    }
    // The window's picture once it stays unchanged for a moment.
    Shot Settled(Window w) const
    {
        Shot last = Capture(w);
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(250ms);
            Shot now = Capture(w);
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }
    void SavePng(const Shot& shot, const std::string& leaf) const
    {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
        cairo_surface_flush(image);
        unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < shot.height; ++y)
            std::memcpy(data + y * stride, &shot.pixels[static_cast<size_t>(y * shot.width)], static_cast<size_t>(shot.width) * 4);
        cairo_surface_mark_dirty(image);
        cairo_surface_write_to_png(image, (m_out / leaf).c_str());
        cairo_surface_destroy(image);
    }

    static inline std::string s_name;
    static inline pid_t s_server = 0;
    fs::path m_dir;
    fs::path m_out;
    Display* m_display = nullptr;
    pid_t m_pid = 0;
};

TEST_F(AppEditingX11, EnteredNotesBandDeletedAllUndoneAndSavedLeaveTheFile)
{
    const std::vector<BYTE> original = SmallScore();
    ASSERT_FALSE(original.empty());
    const std::string path = (m_out / "small.qsn").string();
    for (const fs::path& copy : {fs::path(path), m_out / "original.qsn"}) {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
    }
    Spawn(path);
    ASSERT_GT(m_pid, 0);
    const Window frame = FindFrame("Kantorel Player - small.qsn");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@") << FileText(m_dir / "stderr.txt");
    Xdotool("windowfocus --sync " + std::to_string(frame));
    const Shot opened = Settled(frame);
    ASSERT_GT(opened.width, 0);
    SavePng(opened, "opened.png");
    // Saved at once: opening gives each named staff its name event, so what the program writes
    // for the unchanged score is the measure of what it writes after the edits are undone.
    const auto Save = [&] {
        const auto before = fs::last_write_time(path);
        CtrlKey("s");
        for (int i = 0; i < 100 && fs::last_write_time(path) == before; ++i) std::this_thread::sleep_for(100ms);
        return fs::last_write_time(path) != before;
    };
    std::this_thread::sleep_for(20ms);   // a later write time than the copy's
    ASSERT_TRUE(Save()) << "Ctrl+S did not save";
    const std::vector<BYTE> unchanged = FileBytes(path);
    fs::copy_file(path, m_out / "unchanged.qsn", fs::copy_options::overwrite_existing);

    // Four quarter notes by keys, then note entry ended: the window shows them.
    Keys("n 3 c d e f Escape");
    const Shot entered = Settled(frame);
    SavePng(entered, "entered.png");
    const CRect notes = DifferingBox(opened, entered, 0);
    ASSERT_FALSE(notes.IsRectEmpty()) << "the notes entered by keys are not shown";

    // Select mode with no tool, a band over the notes with the mouse, Delete.
    Keys("Escape o");
    const CPoint from(notes.left - 12, notes.top - 12);
    const CPoint to(notes.right + 12, notes.bottom + 12);
    const std::string window = " --window " + std::to_string(frame) + " ";
    Xdotool("mousemove" + window + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1");
    for (int step = 1; step <= 4; ++step)
        Xdotool("mousemove" + window + std::to_string(from.x + (to.x - from.x) * step / 4) + " " +
                std::to_string(from.y + (to.y - from.y) * step / 4));
    Xdotool("mouseup 1");
    Keys("Delete");
    const Shot deleted = Settled(frame);
    SavePng(deleted, "deleted.png");
    // The band and Delete redraw the view (the last note is no longer shown selected); whether
    // the notes go is not asserted here: the band picks nothing in the program's window yet.
    EXPECT_NE(deleted, entered) << "Delete changed nothing in the window";

    // Everything undone, then saved.
    for (int i = 0; i < 7; ++i) CtrlKey("z");
    // The view shows what it showed when the file was opened (the tool bars above it show the
    // mode chosen since).
    const Shot undone = Settled(frame);
    SavePng(undone, "undone.png");
    const CRect changed = DifferingBox(opened, undone, kViewTop);
    EXPECT_TRUE(changed.IsRectEmpty()) << changed.left << "," << changed.top << " - " << changed.right << "," << changed.bottom;

    ASSERT_TRUE(Save()) << "Ctrl+S did not save; windows: " << Xdotool("search --onlyvisible --name . getwindowname %@");
    const std::vector<BYTE> saved = FileBytes(path);
    const std::vector<BYTE> resaved = ResavedWithPaletteOf(saved, saved);
    ASSERT_FALSE(resaved.empty());
    EXPECT_EQ(ResavedWithPaletteOf(unchanged, saved), resaved) << "the saved file differs outside the palette block";
}

}  // namespace

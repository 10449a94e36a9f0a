// Editing in the program's real window on a private X server, driven by xdotool as a user would:
// notes placed with a digit and clicks, a band selected with the mouse and deleted, everything undone with
// Ctrl+Z and the file saved with Ctrl+S. The saved file is the original outside the palette
// block, and the window shows the same pixels as before the edits.
// Before Xlib, whose macros clash with names of the program.
#include "HeadlessProgram.h"
#include "app/settings/Catalogue.h"
#include "tests/render/layout/WholeScore.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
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
    if (!whole_score::LoadPlainGrid(score, document, 2)) return {};
    CPart* part = score.GetPart(0);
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

using Shot = PixelShot;

// The box of the pixels that differ between two shots of one size in rows fromRow to toRow
// (excluded); empty when none do.
CRect DifferingBox(const Shot& a, const Shot& b, int fromRow, int toRow)
{
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = fromRow; y < std::min(toRow, a.height); ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.pixels[static_cast<size_t>(y * a.width + x)] != b.pixels[static_cast<size_t>(y * a.width + x)]) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box.left == INT_MAX ? CRect() : box;
}

class AppEditingX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-editing-x11";
        fs::create_directories(m_out);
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
            const std::vector<unsigned long> found = VisibleWindows(title);
            if (!found.empty()) return static_cast<Window>(found.front());
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return 0;
    }

    Shot Capture(Window w) const { return X11ProgramTest::Capture<Shot>(w); }
    Shot Settled(Window w) const { return X11ProgramTest::Settled<Shot>(w); }
    void SavePng(const Shot& shot, const std::string& leaf) const { ::SavePng(shot, m_out / leaf); }

    fs::path m_out;
};


TEST_F(AppEditingX11, EnteredNotesBandDeletedAllUndoneAndSavedLeaveTheFile)
{
    const std::vector<BYTE> original = SmallScore();
    ASSERT_FALSE(original.empty());
    const std::string path = (m_out / "small.qsn").string();
    fs::create_directories(m_dir / "headless" / "data");
    const std::string headlessPath = (m_dir / "headless" / "data" / "small.qsn").string();
    for (const fs::path& copy : {fs::path(path), m_out / "original.qsn", fs::path(headlessPath)}) {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
    }
    ASSERT_GT(Spawn({path}), 0);
    const Window frame = FindFrame("Kantorel Player - small.qsn");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@") << FileText(m_dir / "stderr.txt");
    Xdotool("windowfocus --sync " + std::to_string(frame));
    // The pointer away from the view, so that nothing under it is highlighted.
    Xdotool("mousemove --window " + std::to_string(frame) + " 2 2");
    const Shot opened = Settled(frame);
    ASSERT_GT(opened.width, 0);
    SavePng(opened, "opened.png");

    // The same program on the headless display, its window the real one's size, opening the
    // same file: the view shows the same pixels at each step.
    CHeadlessProgram headless(m_dir / "headless");
    ASSERT_TRUE(headless.Open(headlessPath, CSize(opened.width, opened.height)));
    const CRect view = headless.ViewRect();
    ASSERT_FALSE(view.IsRectEmpty());
    const auto ExpectSameView = [&](const Shot& real, const std::string& step) {
        const Shot drawn = headless.Client();
        SavePng(drawn, "headless-" + step + ".png");
        const Placement at = Place(real, drawn, view);
        EXPECT_EQ(at.differing, 0u) << step << ": the real window's view differs from the headless one at offset "
                                    << at.offset.x << "," << at.offset.y;
        return at.offset;
    };
    // Real window coordinates are the headless client's moved by this.
    const CPoint offset = ExpectSameView(opened, "opened");
    // The view's rows in the real window: the status bar below shows the pointer's position,
    // which the steps move.
    const int viewBottom = view.bottom + offset.y;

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

    // Four quarter notes: 3 chooses the quarter, each click places one on the first staff's first
    // bar; the pointer then rests far below the staves (the guide goes), Esc leaves the tool and O
    // is select mode with no tool: the window shows the notes (and no staff handles, which
    // properties mode would show).
    const std::string window = " --window " + std::to_string(frame) + " ";
    const auto Real = [&](CPoint headlessPoint) { return headlessPoint + offset; };
    const auto ClickBoth = [&](CPoint at) {
        const CPoint real = Real(at);
        Xdotool("mousemove" + window + std::to_string(real.x) + " " + std::to_string(real.y) + " click 1");
        headless.Drag({at});
    };
    const auto MoveBoth = [&](CPoint at) {
        const CPoint real = Real(at);
        Xdotool("mousemove" + window + std::to_string(real.x) + " " + std::to_string(real.y));
        headless.Move(at);
    };
    Keys("3");
    headless.Key('3');
    const int steps[] = {32773, 32774, 32775, 32776};   // C5 D5 E5 F5
    for (int i = 0; i < 4; ++i) ClickBoth(headless.StaffPoint(0, 0, i * 43008, steps[i]));
    MoveBoth(CPoint(view.left + view.Width() / 2, view.bottom - 8));
    Keys("Escape o");
    for (UINT vk : {UINT(VK_ESCAPE), UINT('O')}) headless.Key(vk);
    const Shot entered = Settled(frame);
    SavePng(entered, "entered.png");
    const CRect notes = DifferingBox(opened, entered, kViewTop, viewBottom);
    ASSERT_FALSE(notes.IsRectEmpty()) << "the notes entered by keys are not shown";
    ExpectSameView(entered, "entered");

    // A band over the notes with the mouse, Delete: the notes go.
    // The band starts inside the first note, clear of the time signature just left of it.
    const CPoint from(notes.left + 2, notes.top - 12);
    const CPoint to(notes.right + 12, notes.bottom + 12);
    const auto Headless = [&](CPoint real) { return CPoint(real.x - offset.x, real.y - offset.y); };
    std::vector<CPoint> drag {Headless(from)};
    Xdotool("mousemove" + window + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1");
    for (int step = 1; step <= 4; ++step) {
        const CPoint at(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4);
        Xdotool("mousemove" + window + std::to_string(at.x) + " " + std::to_string(at.y));
        drag.push_back(Headless(at));
    }
    Xdotool("mouseup 1");
    Keys("Delete");
    headless.Drag(drag);
    headless.Key(VK_DELETE);
    const Shot deleted = Settled(frame);
    SavePng(deleted, "deleted.png");
    EXPECT_TRUE(DifferingBox(opened, deleted, kViewTop, viewBottom).IsRectEmpty()) << "the band and Delete left notes in the view";
    ExpectSameView(deleted, "deleted");

    // Everything undone, then saved: the view shows what it showed when the file was opened
    // (the tool bars above it show the mode chosen since).
    for (int i = 0; i < 7; ++i) {
        CtrlKey("z");
        headless.Key('Z', false, true);
    }
    const Shot undone = Settled(frame);
    SavePng(undone, "undone.png");
    const CRect changed = DifferingBox(opened, undone, kViewTop, viewBottom);
    EXPECT_TRUE(changed.IsRectEmpty()) << changed.left << "," << changed.top << " - " << changed.right << "," << changed.bottom;
    ExpectSameView(undone, "undone");

    ASSERT_TRUE(Save()) << "Ctrl+S did not save; windows: " << Xdotool("search --onlyvisible --name . getwindowname %@");
    const std::vector<BYTE> saved = FileBytes(path);
    const std::vector<BYTE> resaved = ResavedWithPaletteOf(saved, saved);
    ASSERT_FALSE(resaved.empty());
    EXPECT_EQ(ResavedWithPaletteOf(unchanged, saved), resaved) << "the saved file differs outside the palette block";
}

}  // namespace

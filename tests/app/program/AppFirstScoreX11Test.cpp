// A new user's first score in the program's real window on a private X server, driven by xdotool:
// Ctrl+N and OK give a new score, 3 and eight clicks enter two bars of quarters, a right-button
// band and Ctrl+X, Ctrl+V move the first bar behind the second, the chord tool of the Text and Tools
// palette and a click above the staff add a chord symbol, Ctrl+S saves under a typed name, an
// edit undone leaves the document unchanged (closing asks nothing), and the saved file prints with
// /p in a separate headless run. The clicks are placed where a twin of the program on the headless
// display, following the same steps, shows the staff.
// Before Xlib, whose macros clash with names of the program.
#include "HeadlessProgram.h"
#include "tests/render/layout/WholeScore.h"
#include "score/elements/GuitarChordChunk.h"
#include "tests/view/StaffMusic.h"
#include "ui/palettebar/PaletteManager.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace first_score_x11 {

using namespace std::chrono_literals;
using Shot = PixelShot;

constexpr int kQuarter = 43008;
// Treble staff positions: the bottom line E4, then one step each.
constexpr int kE4 = 32768;
// The chord tool of the Text and Tools palette.
constexpr UINT kChordTool = 16531;
constexpr int kTextAndTools = 6;
const char* const kPaletteTitles[] = {"Notes & Rests", "Barlines & Repeats", "Clefs & Signatures", "Articulations",
                                      "Dynamics", "Tempo", "Text and Tools"};

class AppFirstScoreX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    }
    std::string Windows() const { return Xdotool("search --onlyvisible --name . getwindowname %@"); }
    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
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
    void Key(const std::string& key) const
    {
        Xdotool("key " + key);
        std::this_thread::sleep_for(150ms);
    }
    // The window's close box as a window manager reports it.
    void CloseFrame(Window frame) const
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = frame;
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        XSendEvent(m_display, frame, False, NoEventMask, &e);
        XFlush(m_display);
    }
    // Prints the file with /p in a separate run on the headless display; answers its exit code.
    int PrintHeadless(const std::string& path)
    {
#ifdef KANTOREL_PROGRAM
        std::vector<std::string> env = ProgramEnvironment(s_name, m_dir);
        for (std::string& e : env)
            if (e.rfind("KANTOREL_DISPLAY=", 0) == 0) e = "KANTOREL_DISPLAY=headless";
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all {KANTOREL_PROGRAM, "/p", path};
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        m_pids.push_back(pid);
        return WaitExit(pid, 120s);
#else
        (void)path;
        return -1;
#endif
    }
};

TEST_F(AppFirstScoreX11, NewScoreNotesCutPasteSaveUndoAndPrint)
{
    const pid_t pid = Spawn({});
    ASSERT_GT(pid, 0);
    Window frame = WaitWindow("Kantorel Player");
    ASSERT_NE(frame, 0u) << "the main window did not show; windows: " << Windows();
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("key ctrl+n");
    ASSERT_NE(WaitWindow("New Score Settings", 20s), 0u) << "Ctrl+N showed no dialog; windows: " << Windows();
    Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows("New Score Settings").empty(); })) << "the dialog stayed";

    // Saved at once under a typed name, once the score's window holds the focus.
    const std::string path = Data("first.qsn");
    std::vector<unsigned long> scores;
    ASSERT_TRUE(WaitFor([&] { return !(scores = SearchVisible("^Kantorel Player - .")).empty(); }))
        << "no score window; windows: " << Windows();
    Xdotool("windowfocus --sync " + std::to_string(scores.front()));
    unsigned long save = 0;
    for (int i = 0; i < 4 && !save; ++i) {
        CtrlKey("s");
        save = WaitWindow("Save As", 10s);
    }
    ASSERT_NE(save, 0u) << "Ctrl+S showed no dialog; windows: " << Windows();
    ASSERT_TRUE(WaitFocus(save)) << "the Save As dialog did not take the focus";
    Xdotool("key --delay 50 ctrl+a BackSpace");
    Xdotool("type --delay 20 '" + path + "'");
    Xdotool("key Return");
    frame = WaitWindow("Kantorel Player - first.qsn");
    ASSERT_NE(frame, 0u) << "the window does not show the name; windows: " << Windows();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(path) && fs::file_size(path) > 0; })) << "nothing was saved";
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("mousemove --window " + std::to_string(frame) + " 2 2");
    const Shot opened = Settled<Shot>(frame);
    ASSERT_GT(opened.width, 0);

    // The twin opens the same score at the real window's size; its view is found in the real one.
    fs::create_directories(m_dir / "twin" / "data");
    const std::string twinPath = (m_dir / "twin" / "data" / "first.qsn").string();
    fs::copy_file(path, twinPath);
    CHeadlessProgram twin(m_dir / "twin");
    ASSERT_TRUE(twin.Open(twinPath, CSize(opened.width, opened.height)));
    const CRect view = twin.ViewRect();
    ASSERT_FALSE(view.IsRectEmpty());
    const Placement at = Place(opened, twin.Client(), view);
    ASSERT_EQ(at.differing, 0u) << "the real view differs from the twin's";
    const CPoint offset = at.offset;
    const std::string window = " --window " + std::to_string(frame) + " ";
    const auto Point = [&](CPoint p) { return std::to_string(p.x + offset.x) + " " + std::to_string(p.y + offset.y); };
    const auto Both = [&](const std::string& keys, UINT vk, bool ctrl = false) {
        if (ctrl)
            CtrlKey(keys);
        else
            Key(keys);
        twin.Key(vk, false, ctrl);
    };

    // Two bars of quarters clicked on the first staff.
    Both("3", '3');
    const int steps[2][4] = {{kE4 + 2, kE4 + 3, kE4 + 4, kE4 + 5}, {kE4 + 6, kE4 + 4, kE4 + 1, kE4}};
    for (int bar = 0; bar < 2; ++bar)
        for (int i = 0; i < 4; ++i) {
            const CPoint p = twin.StaffPoint(0, bar, i * kQuarter, steps[bar][i]);
            ASSERT_NE(p, CPoint(-1, -1)) << "bar " << bar << " note " << i;
            Xdotool("mousemove" + window + Point(p) + " click 1");
            twin.Drag({p});
            std::this_thread::sleep_for(150ms);
        }
    Both("Escape", VK_ESCAPE);
    Both("o", 'O');
    const std::string first = " 0=4:67 43008=4:69 86016=4:71 129024=4:72";
    const std::string second = " 0=4:74 43008=4:71 86016=4:65 129024=4:64";
    const auto TwinMusic = [&] {
        auto* doc = dynamic_cast<IScoreViewDocument*>(twin.View()->GetDocument());
        return staff_music::Music(*doc->GetScorePtr()->GetPart(0)->GetGrid());
    };
    ASSERT_EQ(TwinMusic().substr(0, first.size() + second.size() + 3), "|" + first + "|" + second + "|");

    // The first bar cut with a right-button band inside it and pasted onto the second.
    const auto SelectBar = [&](int bar) {
        CPoint from = twin.StaffPoint(0, bar, kQuarter / 2, kE4 + 10);
        CPoint to = twin.StaffPoint(0, bar, 3 * kQuarter, kE4);
        Xdotool("mousemove" + window + Point(from) + " mousedown 3");
        Xdotool("mousemove" + window + Point(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2)));
        Xdotool("mousemove" + window + Point(to) + " mouseup 3");
        std::this_thread::sleep_for(150ms);
        CWnd* main = AfxGetMainWnd();
        main->ClientToScreen(&from);
        main->ClientToScreen(&to);
        display::CHeadlessDisplay& d = twin.Display();
        d.InjectMouseMove(from);
        d.InjectButton(from, display::Button::Right, true);
        d.InjectMouseMove(to);
        d.InjectButton(to, display::Button::Right, false);
        AfxPumpPending();
    };
    SelectBar(0);
    Both("x", 'X', true);
    SelectBar(1);
    Both("v", 'V', true);

    // All palettes shown from a palette's menu (a right click on it); the chord tool's button, a
    // click above the first bar, OK in the guitar chord dialog.
    Both("Escape", VK_ESCAPE);
    const unsigned long notesPalette = WaitWindow(kPaletteTitles[0], 10s);
    ASSERT_NE(notesPalette, 0u);
    Xdotool("mousemove --window " + std::to_string(notesPalette) + " 10 40 click 3");
    std::this_thread::sleep_for(1000ms);
    for (const char* key : {"Up", "Up", "Up", "Up", "Return"}) Key(key);
    ASSERT_NE(WaitWindow(kPaletteTitles[kTextAndTools], 20s), 0u) << "the palettes did not show; windows: " << Windows();
    // The shown palettes may lie over each other: the one used is raised first. A palette's
    // window is its bar: two columns of 21-pixel buttons from (2, 2), one a tool of
    // the palette in the order of the tool numbers.
    const auto ClickTool = [&](int palette, UINT tool) {
        int index = 0;
        for (UINT t = ID_TOOL_FIRST; t < tool; ++t) index += GetPaletteManager().GetToolPalette(t) == palette;
        const int x = 2 + (index % CPaletteBar::kColumns) * CPaletteBar::kButtonSize + CPaletteBar::kButtonSize / 2;
        const int y = 2 + (index / CPaletteBar::kColumns) * CPaletteBar::kButtonSize + CPaletteBar::kButtonSize / 2;
        const unsigned long real = WaitWindow(kPaletteTitles[palette], 10s);
        Xdotool("windowraise " + std::to_string(real));
        Xdotool("mousemove --window " + std::to_string(real) + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        std::this_thread::sleep_for(300ms);
    };
    ClickTool(kTextAndTools, kChordTool);
    const CPoint above = twin.StaffPoint(0, 0, 0, kE4 + 14);
    Xdotool("mousemove" + window + Point(above) + " click 1");
    const unsigned long chordDialog = WaitWindow("Guitar Chord", 20s);
    ASSERT_NE(chordDialog, 0u) << "the chord tool showed no dialog; windows: " << Windows();
    ASSERT_TRUE(WaitFocus(chordDialog));
    Key("Return");
    ASSERT_TRUE(WaitGone(chordDialog)) << "the guitar chord dialog stayed";
    Key("Escape");

    // Saved, then one more note clicked into the third bar and taken back: unchanged again.
    const auto before = fs::last_write_time(path);
    std::this_thread::sleep_for(20ms);
    CtrlKey("s");
    ASSERT_TRUE(WaitFor([&] { return fs::last_write_time(path) != before; })) << "Ctrl+S did not save";
    std::this_thread::sleep_for(300ms);
    Key("3");
    const CPoint extra = twin.StaffPoint(0, 2, 0, kE4 + 2);
    ASSERT_NE(extra, CPoint(-1, -1));
    Xdotool("mousemove" + window + Point(extra) + " click 1");
    std::this_thread::sleep_for(300ms);
    Key("Escape");
    CtrlKey("z");
    std::this_thread::sleep_for(500ms);
    CloseFrame(frame);
    EXPECT_EQ(WaitExit(pid, 30s), 0) << "closing did not end the program; windows: " << Windows();

    // The saved score: the cut bar is gone from the single staff and follows the bar that was second.
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CScoreModelDocumentData document;
    CScore score;
    ASSERT_TRUE(part_records::LoadScore(score, document, bytes));
    const std::string music = staff_music::Music(*score.GetPart(0)->GetGrid());
    const std::string moved = "|" + second + "|" + first + "||";
    EXPECT_EQ(music.substr(0, moved.size()), moved) << music;

    int chords = 0;
    const CMeasure* measure = score.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
    for (int c = 0; c < measure->GetChunkCount(); ++c) chords += dynamic_cast<const CGuitarChordChunk*>(measure->GetChunk(c)) != nullptr;
    EXPECT_EQ(chords, 1) << "the chord symbol is not in the first bar";

    // Printed by a separate headless run: a PDF next to it that pdfinfo reads.
    EXPECT_EQ(PrintHeadless(path), 0);
    const std::string pdf = fs::path(path).replace_extension(".pdf").string();
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(std::system(("pdfinfo '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
}

}  // namespace first_score_x11

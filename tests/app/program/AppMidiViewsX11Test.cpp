// The MIDI views in the program's real window on a private X server, driven by xdotool as a user
// would: a MIDI file opened, Ctrl+I and Enter open a piano roll that shows what the same program
// shows on the headless display; a note dragged up with the mouse moves, Ctrl+Z puts it back.
// Before Xlib, whose macros clash with names of the program.
#include "HeadlessProgram.h"
#include "console/MidiConsole.h"
#include "tests/midi/convert/MidiFileBytes.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiNewView.h"
#include "midi/views/MidiPianoRoll.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace midi_views_x11 {

using namespace std::chrono_literals;
using Shot = PixelShot;

// A public MIDI test file beside the checkout; empty when the fixtures are not there.
fs::path FixtureScale()
{
    const fs::path folder = midi_file_test::FixtureFolder();
    return folder.empty() ? fs::path() : folder / "test-c-major-scale.mid";
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


// The first note of the track.
CMidiNote* FirstNote(CMidiTrack* track)
{
    for (int m = 0; track && m < track->GetMeasureCount(); ++m)
        if (CMidiMeasure* measure = track->GetMeasureByIndex(m))
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)))
                    return note;
    return nullptr;
}

// Presses Enter on the headless display once the view chooser is up (the keys typed ahead of a
// dialog would reach the window that had the focus): a timer runs only when the queue is empty,
// so inside the chooser's modal loop.
class CEnterOnChooser : public CWnd {
public:
    explicit CEnterOnChooser(display::CHeadlessDisplay& display) : m_display(display) {}
    bool pressed = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_TIMER)
            return CWnd::WindowProc(message, wParam, lParam);
        CWnd* active = CWnd::GetActiveWindow();
        if (!pressed && active && active->GetDlgItem(IDC_MIDI_NEW_VIEW_LIST)) {
            pressed = true;
            KillTimer(1);
            m_display.InjectKey(VK_RETURN, true);
            m_display.InjectKey(VK_RETURN, false);
        }
        return 0;
    }

private:
    display::CHeadlessDisplay& m_display;
};

class AppMidiViewsX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        if (FixtureScale().empty() || !fs::exists(FixtureScale())) GTEST_SKIP() << "the MIDI fixtures are not there";
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-midi-views-x11";
        fs::create_directories(m_out);
    }

    Shot Capture(Window w) const { return X11ProgramTest::Capture<Shot>(w); }
    Shot Settled(Window w) const { return X11ProgramTest::Settled<Shot>(w, 80); }
    // Until the picture differs from before and then stays: false when it never changes.
    bool ChangedFrom(Window w, const Shot& before, Shot& after) const
    {
        for (int i = 0; i < 240; ++i) {
            after = Capture(w);
            if (!(after == before)) {
                after = Settled(w);
                return true;
            }
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }
    // Whether a window titled exactly title is shown.
    bool Shown(const std::string& title) const { return !VisibleWindows(title).empty(); }
    void SavePng(const Shot& shot, const std::string& leaf) const { ::SavePng(shot, m_out / leaf); }

    fs::path m_out;
};

TEST_F(AppMidiViewsX11, ChooserOpensAPianoRollWhoseNoteDragsAndUndoes)
{
    const std::string path = Data("scale.mid");
    fs::create_directories(m_dir / "headless" / "data");
    const std::string headlessPath = (m_dir / "headless" / "data" / "scale.mid").string();
    for (const std::string& copy : {path, headlessPath})
        fs::copy_file(FixtureScale(), copy, fs::copy_options::overwrite_existing);
    ASSERT_GT(Spawn({path}), 0);
    const Window frame = WaitWindow("Kantorel Player.*");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@") << FileText(m_dir / "stderr.txt");
    MoveConsoleAway();
    Xdotool("windowfocus --sync " + std::to_string(frame));
    const std::string window = " --window " + std::to_string(frame) + " ";
    // The pointer away from the views, so that nothing under it is highlighted.
    Xdotool("mousemove" + window + "2 2");
    const Shot opened = Settled(frame);
    ASSERT_GT(opened.width, 0);
    SavePng(opened, "opened.png");

    // Ctrl+I brings the chooser up preset to the piano roll; Enter opens it. Ctrl is held until the
    // program has answered: a loaded program may read the modifiers only when it takes the key.
    const auto until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(100ms);
        return done();
    };
    Xdotool("keydown ctrl");
    Xdotool("key i");
    const bool chooser = until([&] { return Shown("MIDI Views"); });
    Xdotool("keyup ctrl");
    ASSERT_TRUE(chooser) << "Ctrl+I showed no chooser";
    Xdotool("key --clearmodifiers Return");
    ASSERT_TRUE(until([&] { return !Shown("MIDI Views"); })) << "Enter left the chooser open";
    Xdotool("mousemove" + window + "2 2");
    Shot roll;
    ASSERT_TRUE(ChangedFrom(frame, opened, roll)) << "no piano roll came";
    SavePng(roll, "roll.png");

    // The same steps on the headless display, its window the real one's size.
    CHeadlessProgram headless(m_dir / "headless");
    ASSERT_TRUE(headless.OpenAny(headlessPath, CSize(opened.width, opened.height)));
    // Its playback console, like the real one's, away from the views.
    if (CMidiConsole* console = CMidiConsole::GetCurrent()) {
        CRect r;
        console->GetWindowRect(&r);
        console->MoveWindow(5000, 5000, r.Width(), r.Height());
    }
    CEnterOnChooser enter(headless.Display());
    ASSERT_TRUE(enter.CreateEx(0, nullptr, "Enter", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    enter.SetTimer(1, 50, nullptr);
    headless.KeyEvents({{VK_CONTROL, true}, {'I', true}, {'I', false}, {VK_CONTROL, false}});
    EXPECT_TRUE(enter.pressed) << "the headless Ctrl+I showed no chooser";
    enter.DestroyWindow();
    auto* pianoRoll = headless.FindView<CMidiPianoRoll>();
    ASSERT_NE(nullptr, pianoRoll) << "Ctrl+I and Enter opened no piano roll on the headless display";
    headless.Move(CPoint(2, 2));
    const CRect view = headless.ClientRectOf(pianoRoll);
    ASSERT_FALSE(view.IsRectEmpty());
    const auto ExpectSameView = [&](const Shot& real, const std::string& step) {
        const Shot drawn = headless.Client();
        SavePng(drawn, "headless-" + step + ".png");
        const Placement at = Place(real, drawn, view);
        EXPECT_EQ(at.differing, 0u) << step << ": the real piano roll differs from the headless one at offset "
                                    << at.offset.x << "," << at.offset.y;
        return at.offset;
    };
    const CPoint offset = ExpectSameView(roll, "roll");

    // The first note dragged three keys up by its body, on both.
    CMidiNote* note = FirstNote(pianoRoll->GetTrack());
    ASSERT_NE(nullptr, note);
    const int key = note->GetKey();
    const int position = note->GetPlayedPosition();
    CMidiRect* item = pianoRoll->GetViewItem(note);
    ASSERT_NE(nullptr, item);
    CRect bar = pianoRoll->UnitsRectToClient(*item);
    bar.OffsetRect(view.TopLeft());
    const int keyHeight = pianoRoll->UnitsToPoint(0, CMidiPianoRoll::kKeyUnits).y - pianoRoll->UnitsToPoint(0, 0).y;
    ASSERT_GT(keyHeight, 0);
    const CPoint from(bar.left + bar.Width() / 2, bar.top + bar.Height() / 2);
    std::vector<CPoint> stroke{from};
    for (int step = 1; step <= 3; ++step)
        stroke.push_back(CPoint(from.x, from.y - step * keyHeight));
    const auto Real = [&](CPoint p) { return std::to_string(p.x + offset.x) + " " + std::to_string(p.y + offset.y); };
    Xdotool("mousemove" + window + Real(stroke.front()) + " mousedown 1");
    for (size_t i = 1; i < stroke.size(); ++i)
        Xdotool("mousemove" + window + Real(stroke[i]));
    Xdotool("mouseup 1");
    Xdotool("mousemove" + window + "2 2");
    Shot dragged;
    ASSERT_TRUE(ChangedFrom(frame, roll, dragged)) << "the drag changed nothing";
    SavePng(dragged, "dragged.png");
    headless.Drag(stroke);
    headless.Move(CPoint(2, 2));
    note = FirstNote(pianoRoll->GetTrack());
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(key + 3, note->GetKey()) << "the headless drag did not move the note";
    EXPECT_EQ(position, note->GetPlayedPosition());
    ExpectSameView(dragged, "dragged");

    // Ctrl+Z puts it back.
    Xdotool("keydown ctrl");
    Xdotool("key z");
    Shot undone;
    const bool changed = ChangedFrom(frame, dragged, undone);
    Xdotool("keyup ctrl");
    ASSERT_TRUE(changed) << "Ctrl+Z changed nothing";
    undone = Settled(frame);
    SavePng(undone, "undone.png");
    headless.KeyEvents({{VK_CONTROL, true}, {'Z', true}, {'Z', false}, {VK_CONTROL, false}});
    note = FirstNote(pianoRoll->GetTrack());
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(key, note->GetKey());
    ExpectSameView(undone, "undone");
    // The notes' grid (right of the keyboard, below the ruler) is what it was before the drag, but
    // for the note's own bar, which keeps the mark the drag gave it; its middle is where it was.
    // (The keyboard's edge, 2 pixels, is left out: the keyboard is the view's own drawing.)
    CRect grid = view;
    grid.left += pianoRoll->GetLeftBand() + 2;
    grid.top += pianoRoll->GetTopBand();
    grid.OffsetRect(offset);
    CRect own = bar;
    own.InflateRect(2, 2);
    own.OffsetRect(offset);
    size_t differing = 0;
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = grid.top; y < grid.bottom; ++y)
        for (int x = grid.left; x < grid.right; ++x)
            if (!own.PtInRect(CPoint(x, y)) && undone.At(x, y) != roll.At(x, y)) {
                ++differing;
                box.UnionRect(box.left == INT_MAX ? CRect(x, y, x + 1, y + 1) : box, CRect(x, y, x + 1, y + 1));
            }
    EXPECT_EQ(0u, differing) << "after Ctrl+Z the grid differs from the grid before the drag, in " << box.left << ","
                             << box.top << " - " << box.right << "," << box.bottom << " (the note's bar "
                             << own.left << "," << own.top << " - " << own.right << "," << own.bottom << ")";
    const CPoint middle = from + offset;
    EXPECT_EQ(roll.At(middle.x, middle.y), undone.At(middle.x, middle.y)) << "the note is not back";
    EXPECT_NE(dragged.At(middle.x, middle.y), undone.At(middle.x, middle.y));
}

// A format 1 file as karaoke files are made: a tempo track, a track of lyric events alone and a
// piano track, seven quarter notes at 120 quarters a minute.
std::vector<unsigned char> LyricsFile()
{
    const auto chunk = [](std::vector<unsigned char> events) {
        events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
        std::vector<unsigned char> out = {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<unsigned char>(events.size())};
        out.insert(out.end(), events.begin(), events.end());
        return out;
    };
    std::vector<unsigned char> words;
    const char* const syllables[] = {"Ma-", "ry ", "had ", "a ", "lit-", "tle ", "lamb "};
    for (size_t i = 0; i < std::size(syllables); ++i) {
        const std::string text = syllables[i];
        words.insert(words.end(), {static_cast<unsigned char>(i == 0 ? 0 : 120), 0xFF, 0x05, static_cast<unsigned char>(text.size())});
        words.insert(words.end(), text.begin(), text.end());
    }
    std::vector<unsigned char> piano = {0x00, 0xC0, 0x00};
    for (const unsigned char key : {64, 62, 60, 62, 64, 64, 64}) piano.insert(piano.end(), {0x00, 0x90, key, 90, 120, 0x80, key, 0});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 120};
    for (const auto& track : {chunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}), chunk(words), chunk(piano)})
        file.insert(file.end(), track.begin(), track.end());
    return file;
}

// The karaoke view opened from its tool bar button shows the lyrics; while the song
// plays, the song's overview frame under it repaints without drawing over the karaoke frame's
// title bar.
TEST_F(AppMidiViewsX11, TheKaraokeViewShowsTheLyricsAndKeepsItsTitleBarWhileTheSongPlays)
{
    const std::string path = Data("words.mid");
    {
        const std::vector<unsigned char> bytes = LyricsFile();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    setenv("KANTOREL_AUDIO_OUTPUT", "null", 1);
    const pid_t pid = Spawn({path});
    unsetenv("KANTOREL_AUDIO_OUTPUT");
    ASSERT_GT(pid, 0);
    const Window frame = WaitWindow("Kantorel Player - words.mid");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@") << FileText(m_dir / "stderr.txt");
    MoveConsoleAway();
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("mousemove --window " + std::to_string(frame) + " 2 2");
    const auto until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(100ms);
        return done();
    };
    // The MIDI tool bar's first button, "Karaoke View" (the main tool bar's buttons come before it).
    Xdotool("mousemove --window " + std::to_string(frame) + " 635 40 click 1");
    Xdotool("mousemove --window " + std::to_string(frame) + " 2 2");

    // The lyrics in the lyric text colour, RGB(64, 0, 128).
    const auto count = [](const Shot& shot, uint32_t rgb) { return static_cast<size_t>(std::count(shot.pixels.begin(), shot.pixels.end(), rgb)); };
    Shot shown;
    const bool lyrics = until([&] { return count(shown = Capture(frame), 0x400080) > 100; });
    SavePng(shown, "karaoke-opened.png");
    ASSERT_TRUE(lyrics) << "no lyrics shown";
    shown = Settled(frame);
    SavePng(shown, "karaoke.png");

    // The active frame's title bar: the rows mostly of the active caption colour.
    const uint32_t caption = AsRgb(::GetSysColor(COLOR_ACTIVECAPTION));
    std::vector<int> rows;
    for (int y = 0; y < shown.height; ++y) {
        size_t n = 0;
        for (int x = 0; x < shown.width; ++x) n += shown.At(x, y) == caption;
        if (n > static_cast<size_t>(shown.width) / 4) rows.push_back(y);
    }
    ASSERT_FALSE(rows.empty()) << "no active title bar found";

    // Space plays the song; its overview, under the karaoke frame, follows the play position.
    Xdotool("key --clearmodifiers space");
    Shot playing;
    ASSERT_TRUE(ChangedFrom(frame, shown, playing)) << "nothing moved while playing";
    const auto started = std::chrono::steady_clock::now();
    size_t differing = 0;
    while (std::chrono::steady_clock::now() - started < 2500ms && differing == 0) {
        playing = Capture(frame);
        for (int y : rows)
            for (int x = 0; x < shown.width; ++x) differing += playing.At(x, y) != shown.At(x, y);
        std::this_thread::sleep_for(50ms);
    }
    SavePng(playing, "karaoke-playing.png");
    EXPECT_EQ(differing, 0u) << "the title bar was drawn over while the song played";
    EXPECT_GT(count(playing, 0xFF0080) + count(playing, 0x400080), 100u) << "the lyrics went while the song played";
    (void)pid;
}

}  // namespace midi_views_x11

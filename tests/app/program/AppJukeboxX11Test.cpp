// The jukebox in the real program on a private X server, driven as a user drives it: Playback >
// Jukebox... by the keys, two MIDI files added through the Open dialog, "Play this list". The
// floating window names the file now playing and the next one, the MIDI output receives both
// files' notes in order, and "Stop Playing" silences the list, closes the window and brings the
// play-list dialog back.
// Before Xlib, whose macros clash with names of the program.
#include "tests/midi/convert/Transcription.h"
#include "tests/platform/audio/PlayedSound.h"

#include "tests/midi/convert/MidiFileBytes.h"
#include "X11ProgramFixture.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jukebox_x11 {
namespace {

using namespace std::chrono_literals;

// The play-list dialog's and the floating window's templates, in dialog units: their sizes and
// the centres of the buttons clicked.
constexpr int kListWidth = 262, kListHeight = 178;
constexpr double kAddX = 192 + 63 / 2.0, kAddY = 18 + 7;
constexpr double kPlayX = 126 + 63 / 2.0, kPlayY = 157 + 7;
constexpr int kFloatWidth = 200, kFloatHeight = 74;
constexpr double kStopX = 136 + 57 / 2.0, kStopY = 58 + 7;

constexpr uint32_t kWhite = 0xFFFFFF;

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The inside of a white edit box of a shot: rows [top, bottom), columns [left, right).
struct Box {
    int top = 0, bottom = 0, left = 0, right = 0;
};

// The white boxes met down the column x, top to bottom: runs of at least 6 white rows (a list
// box's inside), widened along their first row.
std::vector<Box> WhiteBoxes(const Shot& shot, int x)
{
    std::vector<Box> boxes;
    for (int y = 0; y < shot.height;) {
        if (shot.At(x, y) != kWhite) {
            ++y;
            continue;
        }
        Box box;
        box.top = y;
        while (y < shot.height && shot.At(x, y) == kWhite) ++y;
        box.bottom = y;
        if (box.bottom - box.top < 6) continue;
        box.left = box.right = x;
        while (box.left > 0 && shot.At(box.left - 1, box.top) == kWhite) --box.left;
        while (box.right < shot.width && shot.At(box.right, box.top) == kWhite) ++box.right;
        boxes.push_back(box);
    }
    return boxes;
}

// The read-only edit boxes met down the column x, top to bottom: the inside between two white
// frame rows 8 to 40 pixels apart, widened along its first row as far as the inside's colour goes.
std::vector<Box> FramedBoxes(const Shot& shot, int x)
{
    std::vector<Box> boxes;
    int frame = -1;
    for (int y = 0; y < shot.height; ++y) {
        if (shot.At(x, y) != kWhite) continue;
        if (frame >= 0 && y - frame >= 8 && y - frame <= 40) {
            Box box;
            box.top = frame + 1;
            box.bottom = y;
            const uint32_t inside = shot.At(x, box.top);
            box.left = box.right = x;
            while (box.left > 0 && shot.At(box.left - 1, box.top) == inside) --box.left;
            while (box.right < shot.width && shot.At(box.right, box.top) == inside) ++box.right;
            boxes.push_back(box);
            frame = -1;
            continue;
        }
        frame = y;
    }
    return boxes;
}

// A box's pixels row by row (what it shows: its text).
std::vector<uint32_t> Content(const Shot& shot, const Box& box)
{
    std::vector<uint32_t> out;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) out.push_back(shot.At(x, y));
    return out;
}

// Dark pixels of a box: the strokes of its text.
size_t Ink(const Shot& shot, const Box& box)
{
    size_t n = 0;
    for (uint32_t p : Content(shot, box)) n += (p & 0xFF) < 0x80 && (p >> 8 & 0xFF) < 0x80 && (p >> 16) < 0x80;
    return n;
}

// The public MIDI test files beside the checkout.
fs::path FixtureFolder() { return midi_file_test::FixtureFolder(); }

// The keys of a MIDI file's notes in play order (the keys of a chord from low to high), as the
// program's reader reads the file.
std::vector<int> KeysOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    transcription_test::Transcription t;
    if (!t.Read(std::move(bytes))) return {};
    std::vector<std::pair<int, int>> notes;
    CMidi& song = t.midi.song;
    for (int p = 0; p < song.GetPartCount(); ++p)
        for (int k = 0; k < song.GetPart(p)->GetTrackCount(); ++k)
            if (const CMidiTrack* track = song.GetPart(p)->GetTrack(k))
                for (int m = 0; m < track->GetMeasureCount(); ++m)
                    if (const CMidiMeasure* measure = track->GetMeasureByIndex(m))
                        for (int i = 0; i < measure->GetEventCount(); ++i)
                            if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i)); note && !note->GetPreviousPiece())
                                notes.emplace_back(note->GetAbsoluteTime(), note->GetKey());
    std::sort(notes.begin(), notes.end());
    std::vector<int> keys;
    for (const auto& n : notes) keys.push_back(n.second);
    return keys;
}

class AppJukeboxX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-jukebox-x11";
        fs::create_directories(m_out);
    }

    Shot Capture(unsigned long window) const { return X11ProgramTest::Capture<Shot>(window); }

    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    // The visible jukebox window whose shape is the dialog's (tall) or the floating window's
    // (wide); 0 when none.
    unsigned long JukeboxWindow(bool dialog) const
    {
        for (unsigned long w : VisibleWindows("Jukebox")) {
            XWindowAttributes a {};
            if (!XGetWindowAttributes(m_display, w, &a) || a.height <= 0) continue;
            if ((a.width < 2 * a.height) == dialog) return w;
        }
        return 0;
    }
    // The keys of the note-ons the MIDI output received, in order (at one time from low to high).
    std::vector<int> CapturedKeys() const
    {
        std::vector<std::pair<unsigned long long, int>> ons;
        std::ifstream in(m_capture);
        for (std::string line; std::getline(in, line);) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn()) ons.emplace_back(m.scheduled, static_cast<int>(m.msg >> 8 & 0x7F));
        }
        std::stable_sort(ons.begin(), ons.end());
        std::vector<int> keys;
        for (const auto& o : ons) keys.push_back(o.second);
        return keys;
    }
    // Note-ons still sounding at the end of the capture: each note-off, and a channel's all-notes-off
    // (controller 123), ends them.
    int Hanging() const
    {
        std::vector<int> sounding(16 * 128, 0);
        std::ifstream in(m_capture);
        for (std::string line; std::getline(in, line);) {
            sound_test::CapturedMessage m;
            if (!sound_test::ParseCaptureLine(line, m)) continue;
            const unsigned status = m.msg & 0xF0, channel = m.msg & 0x0F, key = m.msg >> 8 & 0x7F;
            if (m.IsNoteOn()) ++sounding[channel * 128 + key];
            else if (status == 0x80 || status == 0x90) sounding[channel * 128 + key] = std::max(sounding[channel * 128 + key] - 1, 0);
            else if (status == 0xB0 && key == 123) std::fill_n(sounding.begin() + channel * 128, 128, 0);
        }
        int n = 0;
        for (int s : sounding) n += s;
        return n;
    }
    std::string ErrorOutput() const
    {
        std::ifstream in(m_dir / "stderr.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path m_out;
    std::string m_capture;
};

TEST_F(AppJukeboxX11, PlaysTwoFilesChosenInTheOpenDialogUntilStopPlaying)
{
    const fs::path folder = FixtureFolder();
    if (folder.empty()) GTEST_SKIP() << "the shared MIDI fixtures are not there";
    const std::string first = "test-c-major-scale.mid", second = "test-multichannel-chords-0.mid";
    const std::vector<int> firstKeys = KeysOf(folder / first), secondKeys = KeysOf(folder / second);
    ASSERT_FALSE(firstKeys.empty());
    ASSERT_GE(secondKeys.size(), 6u);

    m_capture = Data("capture.txt");
    setenv("KANTOREL_MIDI_CAPTURE", m_capture.c_str(), 1);
    const pid_t pid = Spawn({});
    unsetenv("KANTOREL_MIDI_CAPTURE");
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@") << ErrorOutput();

    // Playback > Jukebox...: the item has no letter of its own; it is the menu's first, which the
    // menu opened by its letter highlights, so Enter chooses it.
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("key --delay 100 alt+p Return");
    unsigned long dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = JukeboxWindow(true)) != 0; })) << "no jukebox dialog";

    ClickDialogUnits(dialog, kListWidth, kListHeight, kAddX, kAddY);
    const unsigned long open = WaitWindow("Open", 20s);
    ASSERT_NE(open, 0u) << "Add a file showed no file dialog";
    ASSERT_TRUE(ChooseInOpenDialog(open, folder.string(), {first, second})) << "the file dialog stayed open";
    // The list shows the names.
    Shot list;
    EXPECT_TRUE(WaitFor([&] {
        list = Capture(dialog);
        const std::vector<Box> boxes = WhiteBoxes(list, list.width / 2);
        return !boxes.empty() && Ink(list, boxes.front()) > 100;
    }, 10s)) << "the play list is empty (" << (m_out / "playlist.png").string() << ")";
    ::SavePng(list, m_out / "playlist.png");

    ClickDialogUnits(dialog, kListWidth, kListHeight, kPlayX, kPlayY);
    unsigned long floating = 0;
    ASSERT_TRUE(WaitFor([&] { return (floating = JukeboxWindow(false)) != 0; })) << "no floating window";
    EXPECT_EQ(JukeboxWindow(true), 0u) << "the dialog stays open";

    // The first file plays: now playing is its name, next up the second's (the longer one). The
    // boxes are found down a column right of the texts.
    ASSERT_TRUE(WaitFor([&] { return !CapturedKeys().empty(); })) << "nothing reached the MIDI output";
    Shot playingFirst;
    std::vector<Box> boxes;
    const auto showsBoth = [&] {
        playingFirst = Capture(floating);
        if (playingFirst.width <= 0) return false;
        boxes = FramedBoxes(playingFirst, playingFirst.width * 190 / kFloatWidth);
        return boxes.size() == 2 && Ink(playingFirst, boxes[0]) > 0 && Ink(playingFirst, boxes[1]) > Ink(playingFirst, boxes[0]);
    };
    EXPECT_TRUE(WaitFor(showsBoth, 10s)) << (m_out / "first.png").string();
    ::SavePng(playingFirst, m_out / "first.png");
    ASSERT_EQ(boxes.size(), 2u) << "now playing and next up";
    const Box now = boxes[0];
    const Box next = boxes[1];
    ASSERT_EQ(now.bottom - now.top, next.bottom - next.top);
    ASSERT_EQ(now.right - now.left, next.right - next.left);

    // The second file plays after the first whole: now playing shows what next up showed, next up
    // the end of the list.
    const size_t sounded = firstKeys.size() + 3;
    ASSERT_TRUE(WaitFor([&] { return CapturedKeys().size() >= sounded; }, 60s)) << CapturedKeys().size() << " notes";
    Shot playingSecond;
    EXPECT_TRUE(WaitFor([&] {
        playingSecond = Capture(floating);
        return playingSecond.width == playingFirst.width && Content(playingSecond, now) == Content(playingFirst, next);
    }, 10s)) << "now playing after the first file (" << (m_out / "second.png").string() << ")";
    ::SavePng(playingSecond, m_out / "second.png");
    ASSERT_EQ(playingSecond.width, playingFirst.width);
    EXPECT_GT(Ink(playingSecond, next), 0u) << "next up shows the end of the list";
    EXPECT_LT(Ink(playingSecond, next), Ink(playingFirst, now));

    // Stop Playing: the window closes, the dialog comes back, the sound stops.
    ClickDialogUnits(floating, kFloatWidth, kFloatHeight, kStopX, kStopY);
    unsigned long again = 0;
    ASSERT_TRUE(WaitFor([&] { return (again = JukeboxWindow(true)) != 0; })) << "the dialog did not come back";
    EXPECT_EQ(JukeboxWindow(false), 0u) << "the floating window stays";
    const std::vector<int> keys = CapturedKeys();
    // Nothing more sounds: the second file would sound a chord every half second.
    EXPECT_FALSE(WaitFor([&] { return CapturedKeys().size() > keys.size(); }, 1500ms)) << "notes after Stop Playing";
    EXPECT_EQ(Hanging(), 0) << "notes left sounding";

    // Both files' notes in order: the first whole, the second cut short by the stop.
    ASSERT_GT(keys.size(), firstKeys.size());
    ASSERT_LT(keys.size(), firstKeys.size() + secondKeys.size()) << "the stop came after the end";
    std::vector<int> expected = firstKeys;
    expected.insert(expected.end(), secondKeys.begin(), secondKeys.begin() + static_cast<std::ptrdiff_t>(keys.size() - firstKeys.size()));
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace jukebox_x11

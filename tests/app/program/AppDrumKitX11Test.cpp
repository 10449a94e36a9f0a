// A drum-kit take in the real program on a private X server: a MIDI file opened, its track's piano
// roll opened from the overview and armed through "Record Virtual Drum Kit" on the Playback menu,
// Play, the keys z, x and c played on the computer keyboard, Stop. The kit sounds each key on the
// drum channel as it is played, and the take lands in the track: played back from the start, the
// track sends the same notes again, in the same order.
// Before Xlib, whose macros clash with names of the program.
#include "tests/platform/audio/PlayedSound.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A standard MIDI file, format 1, 120 ticks a quarter: a tempo track and one track of two notes
// on channel 1 four bars apart.
std::vector<unsigned char> TwoNoteFile()
{
    const std::vector<unsigned char> tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    const std::vector<unsigned char> notes = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 80, 0x78, 0x80, 60, 0,
                                              0x8E, 0x08, 0x90, 62, 80, 0x78, 0x80, 62, 0, 0x00, 0xFF, 0x2F, 0x00};
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 120};
    for (const auto* track : {&tempo, &notes}) {
        file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<unsigned char>(track->size())});
        file.insert(file.end(), track->begin(), track->end());
    }
    return file;
}

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

class AppDrumKitX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-drum-kit-x11";
        fs::create_directories(m_out);
    }

    Shot Capture(unsigned long window) const { return X11ProgramTest::Capture<Shot>(window); }
    void SavePng(const Shot& shot, const std::string& leaf) const { ::SavePng(shot, m_out / leaf); }

    // The leftmost pixel of a note's bar (red in the overview).
    static bool FirstNote(const Shot& shot, int& x, int& y)
    {
        for (x = 0; x < shot.width; ++x)
            for (y = 0; y < shot.height; ++y)
                if (shot.At(x, y) == 0xFF0000) return true;
        return false;
    }
    // Polls until the test holds, at most the limit.
    static bool WaitFor(const std::function<bool()>& test, std::chrono::milliseconds limit = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!test()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    // The note-ons of the capture in their order: (channel, key).
    std::vector<std::pair<int, int>> NoteOns() const
    {
        std::vector<std::pair<int, int>> found;
        std::ifstream in(m_capture);
        for (std::string line; std::getline(in, line);) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn()) found.emplace_back(static_cast<int>(m.msg & 0x0F) + 1, static_cast<int>(m.msg >> 8 & 0x7F));
        }
        return found;
    }
    // The drum channel's note-ons only: the metronome and the song's own notes left out.
    std::vector<int> DrumKeys() const
    {
        std::vector<int> keys;
        for (const auto& [channel, key] : NoteOns())
            if (channel == 10 && (key == 35 || key == 36 || key == 38)) keys.push_back(key);
        return keys;
    }

    fs::path m_out;
    std::string m_capture;
};

TEST_F(AppDrumKitX11, ATakeOnTheKitLandsInThePianoRollsTrack)
{
    const std::string path = Data("drums.mid");
    {
        const std::vector<unsigned char> bytes = TwoNoteFile();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    m_capture = Data("capture.txt");
    setenv("KANTOREL_MIDI_CAPTURE", m_capture.c_str(), 1);
    const pid_t pid = Spawn({path});
    unsetenv("KANTOREL_MIDI_CAPTURE");
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player - drums.mid");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    MoveConsoleAway();
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("mousemove --window " + std::to_string(frame) + " 2 2");
    const std::string window = " --window " + std::to_string(frame) + " ";

    // The overview: the track's label, left of its first note, opens the track's piano roll.
    int nx = 0, ny = 0;
    Shot overview;
    const bool shown = WaitFor([&] {
        overview = Capture(frame);
        return FirstNote(overview, nx, ny);
    });
    SavePng(overview, "overview.png");
    ASSERT_TRUE(shown) << "the overview shows no note";
    Xdotool("mousemove" + window + std::to_string(nx - 20) + " " + std::to_string(ny - 8) + " click --repeat 2 --delay 80 1");
    Xdotool("mousemove" + window + "2 2");
    // The roll's keyboard: its black keys add thousands of black pixels to the overview's few.
    const auto blackPixels = [](const Shot& shot) { return std::count(shot.pixels.begin(), shot.pixels.end(), 0u); };
    const auto overviewBlack = blackPixels(overview);
    const auto keyboardShows = [&] { return blackPixels(Capture(frame)) > overviewBlack + 3000; };
    const bool opened = WaitFor(keyboardShows);
    SavePng(Capture(frame), "roll.png");
    ASSERT_TRUE(opened) << "the piano roll did not open";

    // Armed from the Playback menu, then Play: the take starts.
    // The program takes the keys in order: the menu's command is done before Play arrives.
    Xdotool("key --delay 150 alt+p d d Return");
    Xdotool("key --delay 0 space");
    // The metronome clicks (key 42 on the drum channel) two bars of lead-in, then the song's
    // beats. Each key follows a click: the 14th and 15th (the second bar's second and third
    // beats) and the 18th (the third bar's second), clear of the bars' first ticks.
    const auto clicks = [&] {
        const auto ons = NoteOns();
        return std::count(ons.begin(), ons.end(), std::make_pair(10, 42));
    };
    ASSERT_TRUE(WaitFor([&] { return clicks() >= 1; })) << "the take did not start";
    const std::pair<const char*, int> strokes[] = {{"z", 14}, {"x", 15}, {"c", 18}};
    for (const auto& [key, click] : strokes) {
        ASSERT_TRUE(WaitFor([&, click = click] { return clicks() >= click; }, 20s)) << "the metronome stopped";
        // Held until the kit sounds it, as a hand holds a key: the note gets a length.
        const size_t heard = DrumKeys().size();
        Xdotool(std::string("keydown ") + key);
        const bool sounded = WaitFor([&] { return DrumKeys().size() > heard; }, 10s);
        Xdotool(std::string("keyup ") + key);
        ASSERT_TRUE(sounded) << "the kit did not sound " << key;
    }
    EXPECT_EQ(DrumKeys(), (std::vector<int>{35, 36, 38})) << "played on the drum channel";
    Xdotool("key --delay 0 space");
    SavePng(Capture(frame), "recorded.png");

    // Rewound and played: the track sends the take again.
    Xdotool("key --delay 200 comma space");
    EXPECT_TRUE(WaitFor([&] { return DrumKeys().size() >= 6; })) << "the take was not played back; note-ons: " << [&] {
        std::string all;
        for (const auto& [channel, key] : NoteOns()) all += std::to_string(channel) + ":" + std::to_string(key) + " ";
        return all;
    }();
    Xdotool("key --delay 0 space");
    const std::vector<int> keys = DrumKeys();
    EXPECT_EQ(keys, (std::vector<int>{35, 36, 38, 35, 36, 38}));
}

}  // namespace

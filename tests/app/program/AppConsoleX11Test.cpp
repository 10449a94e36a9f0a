// The playback console in the real program on a private X server: Ctrl+9 over an opened MIDI file
// maps it without window-manager decorations, a drag on its free background moves it, and the
// place it was left at is in the configuration after the program ends.
#include "tests/midi/convert/MidiFileBytes.h"
#include "tests/platform/audio/PlayedSound.h"
#include "X11ProgramFixture.h"
#include "HeadlessProgram.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace console_x11 {

using namespace std::chrono_literals;

fs::path ConsoleFixtureScale()
{
    const fs::path folder = midi_file_test::FixtureFolder();
    return folder.empty() ? fs::path() : folder / "test-c-major-scale.mid";
}

// A hidden setting (hex id) in the hive the program left.
bool ConsoleHiveSetting(const fs::path& configHome, const std::string& id, DWORD& value)
{
    std::ifstream in(configHome / "kantorel4" / "user.reg", std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool read = !bytes.empty() && RegParseHiveBytes(HKEY_CURRENT_USER, bytes) &&
                      RegGetDword(HKEY_CURRENT_USER, "Software\\Brevandt\\Kantorel Player\\Settings", id, value);
    RegReloadAll();
    return read;
}

class AppConsoleX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        if (ConsoleFixtureScale().empty() || !fs::exists(ConsoleFixtureScale()))
            GTEST_SKIP() << "the MIDI fixtures are not there";
    }
    // The window's top-left corner on the root window.
    CPoint Origin(unsigned long window) const
    {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        return CPoint(x, y);
    }
    // The decorations word of the window's decoration hint; -1 without the hint.
    long Decorations(unsigned long window) const
    {
        const Atom hints = XInternAtom(m_display, "_MOTIF_WM_HINTS", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long out = -1;
        if (XGetWindowProperty(m_display, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data && count >= 3) {
            const auto* values = reinterpret_cast<const long*>(data);
            if (values[0] & 2)
                out = values[2];
        }
        if (data)
            XFree(data);
        return out;
    }
};

TEST_F(AppConsoleX11, CtrlNineMapsTheConsoleUndecoratedAndItsBackgroundDragsIt)
{
    const std::string path = Data("scale.mid");
    fs::copy_file(ConsoleFixtureScale(), path, fs::copy_options::overwrite_existing);
    const pid_t pid = Spawn({path});
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player.*");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    Xdotool("windowfocus --sync " + std::to_string(frame));
    std::this_thread::sleep_for(1000ms);

    // Opening the song may have shown the console already; Ctrl+9 toggles it until it shows.
    unsigned long console = WaitWindow("PLAYBACK CONSOLE", 3s);
    for (int attempt = 0; attempt < 2 && !console; ++attempt) {
        Xdotool("keydown ctrl");
        Xdotool("key 9");
        console = WaitWindow("PLAYBACK CONSOLE", 10s);
        Xdotool("keyup ctrl");
    }
    ASSERT_NE(console, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    EXPECT_EQ(Decorations(console), 0) << "the console asks for no decorations";
    // It paints its controls: many colours, not one blank ground.
    PixelShot shot;
    std::vector<uint32_t> colours;
    for (int i = 0; i < 50 && colours.size() < 8; ++i) {
        std::this_thread::sleep_for(100ms);
        shot = Capture<PixelShot>(console);
        colours = shot.pixels;
        std::sort(colours.begin(), colours.end());
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    }
    const fs::path out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-console-x11";
    fs::create_directories(out);
    SavePng(shot, out / "console.png");
    EXPECT_GE(colours.size(), 8u);

    // A drag from its top-left margin, a free spot of its background.
    const CPoint before = Origin(console);
    const std::string at = std::to_string(before.x + 2) + " " + std::to_string(before.y + 2);
    Xdotool("mousemove --sync " + at);
    Xdotool("mousedown 1");
    std::this_thread::sleep_for(200ms);
    Xdotool("mousemove --sync " + std::to_string(before.x + 42) + " " + std::to_string(before.y + 32));
    std::this_thread::sleep_for(200ms);
    Xdotool("mouseup 1");
    CPoint after = before;
    for (int i = 0; i < 50 && after == before; ++i) {
        std::this_thread::sleep_for(100ms);
        after = Origin(console);
    }
    EXPECT_EQ(after, before + CPoint(40, 30));

    // The program ends; the console's place stays in the configuration.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = frame;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    XSendEvent(m_display, frame, False, NoEventMask, &e);
    XFlush(m_display);
    int code = -1;
    for (int i = 0; i < 60 && (code = WaitExit(pid, 500ms)) == -1; ++i)
        if (const unsigned long box = WaitWindow("Kantorel Player", 0ms))
            Xdotool("key --window " + std::to_string(box) + " n");
    ASSERT_EQ(code, 0);
    DWORD left = 0;
    DWORD top = 0;
    ASSERT_TRUE(ConsoleHiveSetting(m_dir / "config", "500", left));
    ASSERT_TRUE(ConsoleHiveSetting(m_dir / "config", "501", top));
    EXPECT_EQ(static_cast<int>(left), after.x);
    EXPECT_EQ(static_cast<int>(top), after.y);
}

// A standard MIDI file, format 0, 120 ticks a quarter at 120 quarters a minute: the piano with
// volume 90 and the sustain pedal down, then forty quarter notes (twenty seconds).
std::vector<unsigned char> PedalledFile()
{
    std::vector<unsigned char> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00,
                                        0x00, 0xB0, 0x07, 90,   0x00, 0xB0, 0x40, 127};
    for (int k = 0; k < 40; ++k) {
        const auto key = static_cast<unsigned char>(60 + k % 12);
        track.insert(track.end(), {0x00, 0x90, key, 80, 0x78, 0x80, key, 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0, 0,
                                       static_cast<unsigned char>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// The short messages in the capture file, in sending order.
std::vector<DWORD> CapturedMessages(const std::string& path)
{
    std::vector<DWORD> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        sound_test::CapturedMessage m;
        if (sound_test::ParseCaptureLine(line, m)) out.push_back(m.msg);
    }
    return out;
}

// While the song plays, the first strip's volume thumb dragged to the left end sends the volume
// alone: no controller reset (which would lift the held pedal) and no program change. Default
// then sends the song's own volume again.
TEST_F(AppConsoleX11, AFaderSendsOnlyItsVolumeAndDefaultBringsTheSongsVolumeBack)
{
    const std::string path = Data("pedal.mid");
    {
        const std::vector<unsigned char> bytes = PedalledFile();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string capture = Data("capture.txt");
    setenv("KANTOREL_AUDIO_OUTPUT", "null", 1);
    setenv("KANTOREL_MIDI_CAPTURE", capture.c_str(), 1);
    const pid_t pid = Spawn({path});
    unsetenv("KANTOREL_AUDIO_OUTPUT");
    unsetenv("KANTOREL_MIDI_CAPTURE");
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player - pedal.mid");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    const unsigned long console = WaitWindow("PLAYBACK CONSOLE", 20s);
    ASSERT_NE(console, 0u) << "the console did not come with the file";
    std::this_thread::sleep_for(500ms);
    const PixelShot shot = Settled<PixelShot>(console);
    ASSERT_GT(shot.width, 0);

    // The thumbs of the strip row share the colour of the first channel's box: in the lower part
    // (the track panel), left to right, the box, the volume thumb and the pan thumb.
    constexpr uint32_t kThumb = 0x285AAA;
    std::vector<std::pair<int, int>> runs;  // x ranges of the thumb colour on the busiest row
    int row = -1;
    size_t best = 0;
    for (int y = shot.height / 2; y < shot.height; ++y) {
        size_t n = 0;
        for (int x = 0; x < shot.width; ++x) n += shot.At(x, y) == kThumb;
        if (n > best) best = n, row = y;
    }
    ASSERT_GE(row, 0) << "no strip row found";
    for (int x = 0; x < shot.width; ++x)
        if (shot.At(x, row) == kThumb) {
            if (!runs.empty() && runs.back().second >= x - 2) runs.back().second = x;
            else runs.emplace_back(x, x);
        }
    ASSERT_GE(runs.size(), 3u) << "row " << row;
    const CPoint thumb((runs[1].first + runs[1].second) / 2, row);

    // Play from the keyboard, over the main window.
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("key --delay 0 space");
    const auto noteOns = [&] {
        size_t n = 0;
        for (DWORD m : CapturedMessages(capture)) n += (m & 0xF0) == 0x90 && (m >> 16 & 0x7F) != 0;
        return n;
    };
    for (int i = 0; i < 600 && noteOns() < 2; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_GE(noteOns(), 2u) << "the song did not play";
    const size_t before = CapturedMessages(capture).size();

    // The thumb dragged 120 pixels to the left, past the bar's end, in steps.
    const std::string w = " --window " + std::to_string(console) + " ";
    const auto at = [&](int x) { return std::to_string(x) + " " + std::to_string(thumb.y); };
    Xdotool("mousemove" + w + at(thumb.x));
    Xdotool("mousedown 1");
    for (int dx = 20; dx <= 120; dx += 20) {
        std::this_thread::sleep_for(60ms);
        Xdotool("mousemove" + w + at(thumb.x - dx));
    }
    Xdotool("mouseup 1");
    std::vector<DWORD> sent;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(50ms);
        const std::vector<DWORD> all = CapturedMessages(capture);
        sent.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
        if (!sent.empty() && std::any_of(sent.begin(), sent.end(), [](DWORD m) { return (m & 0xFFFFFF) == 0x0007B0; })) break;
    }
    size_t volumes = 0;
    for (DWORD m : sent) {
        const DWORD status = m & 0xFF;
        EXPECT_FALSE(status == 0xB0 && (m >> 8 & 0x7F) == 121) << "a controller reset went out while the fader moved";
        EXPECT_NE(status, 0xC0u) << "a program change went out while the fader moved";
        volumes += status == 0xB0 && (m >> 8 & 0x7F) == 7;
    }
    EXPECT_GE(volumes, 1u);
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](DWORD m) { return (m & 0xFFFFFF) == 0x0007B0; })) << "the volume did not reach 0";

    // Default: the song's volume, 90, goes out again.
    const size_t beforeDefault = CapturedMessages(capture).size();
    Xdotool("mousemove" + w + std::to_string(386 * shot.width / 420) + " " + std::to_string(32 * shot.width / 420) + " click 1");
    bool restored = false;
    for (int i = 0; i < 100 && !restored; ++i) {
        std::this_thread::sleep_for(50ms);
        const std::vector<DWORD> all = CapturedMessages(capture);
        for (size_t k = beforeDefault; k < all.size(); ++k) restored = restored || (all[k] & 0xFFFFFF) == 0x5A07B0;
    }
    EXPECT_TRUE(restored) << "Default did not send the song's volume";
    SavePng(Settled<PixelShot>(console), fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-console-x11" / "after-default.png");
}

}  // namespace console_x11

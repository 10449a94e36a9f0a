// The playback console in the real program on a private X server: Ctrl+9 over an opened MIDI file
// maps it without window-manager decorations, a drag on its free background moves it, and the
// place it was left at is in the configuration after the program ends.
#include "tests/midi/convert/MidiFileBytes.h"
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

}  // namespace console_x11

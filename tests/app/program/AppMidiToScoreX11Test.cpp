// Converting a MIDI file into a score in the program's real window on a private X server, driven
// by xdotool's keyboard: the file opened from the command line, File > "Convert MIDI to QSN..." by
// the menu's letters, Enter on the options dialog; a score window of the new document shows.
#include "tests/midi/convert/MidiFileBytes.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A window's pixels (0xRRGGBB, rows top down).
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class AppMidiToScoreX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        const fs::path folder = midi_file_test::FixtureFolder();
        if (folder.empty() || !fs::exists(folder / "test-c-major-scale.mid")) GTEST_SKIP() << "the MIDI fixtures are not there";
        m_fixture = folder / "test-c-major-scale.mid";
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-midi-to-score-x11";
        fs::create_directories(m_out);
    }
    std::string ErrorOutput() const
    {
        std::ifstream in(m_dir / "stderr.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }
    void Save(unsigned long window, const std::string& leaf) const { SavePng(Capture<Shot>(window), m_out / leaf); }

    fs::path m_fixture;
    fs::path m_out;
};

TEST_F(AppMidiToScoreX11, ConvertFromTheMenuAndEnterShowAScoreWindow)
{
    const std::string path = Data("scale.mid");
    fs::copy_file(m_fixture, path, fs::copy_options::overwrite_existing);
    ASSERT_GT(Spawn({path}), 0);
    const unsigned long frame = WaitWindow("Kantorel Player - scale.mid.*");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@") << ErrorOutput();
    Xdotool("windowfocus --sync " + std::to_string(frame));
    std::this_thread::sleep_for(1000ms);  // the first paint and the bars' first update done
    Save(frame, "opened.png");

    Xdotool("key --delay 100 alt+f");
    std::this_thread::sleep_for(500ms);
    Xdotool("key q");
    const unsigned long dialog = WaitWindow("MIDI To QSN", 30s);
    ASSERT_NE(dialog, 0u) << "File > Convert MIDI to QSN... showed no dialog; windows: "
                          << Xdotool("search --onlyvisible --name . getwindowname %@") << ErrorOutput();
    ASSERT_TRUE(WaitFocus(dialog)) << "the dialog did not take the keyboard";
    Save(dialog, "dialog.png");
    Xdotool("key Return");
    EXPECT_TRUE(WaitGone(dialog)) << "Enter left the dialog open";

    // The new score document's window comes to the front: the main window names it (QSN1).
    const unsigned long score = WaitWindow("Kantorel Player - QSN.*", 60s);
    ASSERT_NE(score, 0u) << "no score window; windows: " << Xdotool("search --onlyvisible --name . getwindowname %@")
                         << ErrorOutput();
    std::this_thread::sleep_for(1000ms);
    Save(score, "score.png");
}

}  // namespace

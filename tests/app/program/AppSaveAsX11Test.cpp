// Save As in the program's real window on a private X server, driven by xdotool's keyboard as a
// user's hands drive it: File > Save As... chosen through the menu (Alt+F, then the item's letter),
// a new name typed at once with no click, Enter. The typed keys reach the dialog's name field, not
// the score window under it, and the score is written under the new name.
#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class AppSaveAsX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    }

    std::string ErrorOutput() const
    {
        std::ifstream in(m_dir / "stderr.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20s) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }
};

TEST_F(AppSaveAsX11, SaveAsFromTheMenuTakesATypedNameWithoutAClick)
{
    const std::string path = Data("song.qsn");
    apptest::WriteScoreFile(path);
    const pid_t pid = Spawn({path});
    ASSERT_GT(pid, 0);
    const Window frame = WaitWindow("Kantorel Player - song.qsn");
    ASSERT_NE(frame, 0u) << "the score window did not show; windows: " << Xdotool("search --onlyvisible --name . getwindowname %@")
                         << ErrorOutput();
    // The score window has the keyboard, as after the user's last click in it.
    Xdotool("windowfocus --sync " + std::to_string(frame));
    ASSERT_TRUE(WaitFor([&] { return FocusWindow() == frame; }));
    std::this_thread::sleep_for(1000ms);  // the first paint and the bars' first update done

    // File > Save As... by the menu's letters.
    Xdotool("key --delay 100 alt+f");
    std::this_thread::sleep_for(500ms);
    Xdotool("key a");
    const Window dialog = WaitWindow("Save As", 20s);
    ASSERT_NE(dialog, 0u) << "File > Save As... showed no dialog";
    EXPECT_TRUE(WaitFor([&] { return FocusWindow() == dialog; }, 5s)) << "the dialog did not take the keyboard";

    // The name field holds the old name, all of it selected: the typed name replaces it. No click.
    Xdotool("key --delay 50 r e n a m e d minus shift+2 Return");
    const std::string renamed = Data("renamed-@.qsn");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(renamed); })) << "nothing was written under the typed name";
    EXPECT_FALSE(WaitWindow("Kantorel Player - renamed-@.qsn", 10s) == 0) << "the window does not show the new name";
    EXPECT_TRUE(WaitFor([&] { return FocusWindow() == frame; }, 5s)) << "the score window did not get the keyboard back";
    std::ifstream in(renamed, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty());
}

}  // namespace

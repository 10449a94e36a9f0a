// The dialogs every start shows in the program's real windows on a private X server: the modal
// about box over the main window, then the task window, which a document opened another way
// closes and Ctrl+W opens again.
#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct StartShot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class AppStartDialogsX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        apptest::WriteScoreFile(Data("a.qsn"));
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-start-dialogs-x11";
        fs::create_directories(m_out);
        m_answerStartDialogs = false;
        m_taskWindowOff = false;
    }
    // Waits until no visible window has the title; false when one still has it after the time.
    bool WaitGone(const std::string& title, std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (WaitWindow(title, 0ms) != 0)
            if (std::chrono::steady_clock::now() >= end) return false;
        return true;
    }
    void Save(unsigned long window, const std::string& leaf) const { SavePng(Capture<StartShot>(window), m_out / leaf); }

    fs::path m_out;
};

TEST_F(AppStartDialogsX11, APlainStartShowsTheAboutBoxThenTheTaskWindow)
{
    ASSERT_GT(Spawn({}), 0);
    ASSERT_NE(WaitWindow("Kantorel Player"), 0u);
    const unsigned long about = WaitWindow("About Kantorel Player");
    ASSERT_NE(about, 0u);
    std::this_thread::sleep_for(500ms);
    Save(about, "about.png");
    // The box is modal: the task window waits for it.
    EXPECT_EQ(WaitWindow("Kantorel Task Window", 1s), 0u);
    SendKeyTo(about, XK_Return);
    const unsigned long task = WaitWindow("Kantorel Task Window", 30s);
    ASSERT_NE(task, 0u);
    EXPECT_TRUE(WaitGone("About Kantorel Player", 5s));
    std::this_thread::sleep_for(500ms);
    Save(task, "task-window.png");

    // A second start hands its file to this program: the document opens and the task window closes.
    const pid_t second = Spawn({Data("a.qsn")});
    EXPECT_EQ(WaitExit(second, 30s), 0);
    const unsigned long frame = WaitWindow("Kantorel Player - a.qsn", 30s);
    ASSERT_NE(frame, 0u);
    EXPECT_TRUE(WaitGone("Kantorel Task Window", 10s));

    // Ctrl+W opens it again; Escape closes it.
    std::this_thread::sleep_for(500ms);
    Xdotool("windowactivate --sync " + std::to_string(frame));
    Xdotool("keydown ctrl");
    std::this_thread::sleep_for(100ms);
    Xdotool("key w");
    std::this_thread::sleep_for(100ms);
    Xdotool("keyup ctrl");
    const unsigned long again = WaitWindow("Kantorel Task Window", 20s);
    ASSERT_NE(again, 0u);
    SendKeyTo(again, XK_Escape);
    EXPECT_TRUE(WaitGone("Kantorel Task Window", 10s));
}

TEST_F(AppStartDialogsX11, TheHarnessAnswersTheStartDialogs)
{
    // As the tests of other things start: the about box answered, the task window turned off.
    m_answerStartDialogs = true;
    m_taskWindowOff = true;
    ASSERT_GT(Spawn({Data("a.qsn")}), 0);
    // Once Spawn returns, the main window is free to use.
    EXPECT_NE(WaitWindow("Kantorel Player - a.qsn", 5s), 0u);
    EXPECT_EQ(WaitWindow("About Kantorel Player", 0ms), 0u);
    EXPECT_EQ(WaitWindow("Kantorel Task Window", 3s), 0u);
}

}  // namespace

// File > Exit in the program's real window on a private X server, chosen through the menu bar by
// keys as a user does: a changed score is asked about, the answer is taken, and the program ends
// with exit code 0.
#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class AppExitX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        apptest::WriteScoreFile(Data("a.qsn"));
    }

    // Keys typed one by one into the focused window.
    void Keys(std::initializer_list<const char*> keys) const
    {
        for (const char* key : keys) {
            Xdotool(std::string("key --delay 0 ") + key);
            std::this_thread::sleep_for(300ms);
        }
    }
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(AppExitX11, ExitFromTheMenuAsksAboutTheChangedScoreAndEndsWithCodeZero)
{
    const std::string path = Data("a.qsn");
    const std::string original = Bytes(path);
    const pid_t pid = Spawn({path});
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player - a.qsn");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    Xdotool("windowfocus --sync " + std::to_string(frame));
    std::this_thread::sleep_for(1000ms);
    // Playback > Lock to Time Signature (its last item) changes the score's settings.
    Keys({"F10", "Right", "Right", "Right", "Down", "Up", "Return"});
    // File > Exit (the File menu's last item).
    Keys({"F10", "Down", "Up", "Return"});
    // The question about the changed score; Yes (its default button) saves it.
    const unsigned long box = WaitWindow("Kantorel Player", 20s);
    ASSERT_NE(box, 0u) << "no save prompt; windows: " << Xdotool("search --onlyvisible --name . getwindowname %@");
    EXPECT_EQ(WaitExit(pid, 1s), -1) << "the program ended before the question was answered";
    ASSERT_TRUE(WaitFocus(box)) << "the question never took the keyboard";
    // Typed into the focused question: xdotool with --window gives up between press and release
    // when the window closes on the press, leaving the key held and repeating into later windows.
    Xdotool("key Return");
    EXPECT_EQ(WaitExit(pid, 30s), 0) << Xdotool("search --onlyvisible --name . getwindowname %@");
    EXPECT_NE(Bytes(path), original) << "Yes saves the changed score";
}

// The same through the main window's close button, answered Cancel first: the program stays with
// its score; then No: it ends without saving.
TEST_F(AppExitX11, ClosingTheMainWindowAsksAndCancelKeepsTheProgram)
{
    const std::string path = Data("a.qsn");
    const std::string original = Bytes(path);
    const pid_t pid = Spawn({path});
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player - a.qsn");
    ASSERT_NE(frame, 0u);
    Xdotool("windowfocus --sync " + std::to_string(frame));
    std::this_thread::sleep_for(1000ms);
    Keys({"F10", "Right", "Right", "Right", "Down", "Up", "Return"});
    const auto closeAndAnswer = [&](const char* key) {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = frame;
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        XSendEvent(m_display, frame, False, NoEventMask, &e);
        XFlush(m_display);
        const unsigned long box = WaitWindow("Kantorel Player", 20s);
        ASSERT_NE(box, 0u) << "no save prompt";
        ASSERT_TRUE(WaitFocus(box)) << "the question never took the keyboard";
        Xdotool(std::string("key ") + key);
        EXPECT_TRUE(WaitGone(box)) << "the answer did not close the question";
    };
    closeAndAnswer("Escape");
    EXPECT_EQ(WaitExit(pid, 3s), -1) << "Cancel keeps the program";
    EXPECT_NE(WaitWindow("Kantorel Player - a.qsn", 5s), 0u);
    closeAndAnswer("n");
    EXPECT_EQ(WaitExit(pid, 30s), 0);
    EXPECT_EQ(Bytes(path), original) << "No leaves the file as it was";
}

}  // namespace

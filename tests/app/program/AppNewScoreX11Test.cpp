// File New in the program's real window on a private X server, driven by xdotool's keyboard: Ctrl+N
// shows the new-score dialog; the piano type chosen from its list and Enter open a score window
// whose score, saved with Ctrl+S under a typed name, holds one part of two staves.
// Before Xlib, whose macros clash with names of the program.
#include "HeadlessProgram.h"
#include "score/model/Part.h"
#include "score/model/SystemManager.h"
#include "tests/render/layout/WholeScore.h"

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

class AppNewScoreX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    }
    std::string Windows() const { return Xdotool("search --onlyvisible --name . getwindowname %@"); }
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

TEST_F(AppNewScoreX11, CtrlNShowsTheDialogAndThePianoTypeOpensATwoStaffScore)
{
    const pid_t pid = Spawn({});
    ASSERT_GT(pid, 0);
    const Window frame = WaitWindow("Kantorel Player");
    ASSERT_NE(frame, 0u) << "the main window did not show; windows: " << Windows();
    std::this_thread::sleep_for(1000ms);
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("key ctrl+n");
    const Window dialog = WaitWindow("New Score Settings", 20s);
    ASSERT_NE(dialog, 0u) << "Ctrl+N showed no dialog; windows: " << Windows();
    // The system type list by its label's letter, the second type (piano), OK.
    Xdotool("key --delay 100 alt+y Home Down Return");
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows("New Score Settings").empty(); }))
        << "the dialog stayed";

    // Saved under a typed name: the file holds the new score.
    std::this_thread::sleep_for(1000ms);
    Xdotool("key ctrl+s");
    const Window save = WaitWindow("Save As", 20s);
    ASSERT_NE(save, 0u) << "Ctrl+S showed no dialog; windows: " << Windows();
    const std::string path = Data("piano.qsn");
    Xdotool("key --delay 50 ctrl+a BackSpace");
    Xdotool("type --delay 50 '" + path + "'");
    Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(path) && fs::file_size(path) > 0; })) << "nothing was saved; windows: " << Windows();
    std::this_thread::sleep_for(500ms);
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CScoreModelDocumentData document;
    CScore score;
    ASSERT_TRUE(part_records::LoadScore(score, document, bytes));
    ASSERT_EQ(1, score.GetPartCount());
    ASSERT_NE(nullptr, score.GetPart(0)->GetGrid());
    EXPECT_EQ(2, score.GetPart(0)->GetGrid()->GetStaffCount());
}

}  // namespace

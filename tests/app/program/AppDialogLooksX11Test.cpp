// How the program's dialogs look in its real window on a private X server: the dotted focus frame
// of a check box goes around its label without crossing the letters, and a message box shows a
// picture for its icon, not a letter.
#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct LookShot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const LookShot&) const = default;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

int Lo(uint32_t c) { return std::min({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF}); }
int Hi(uint32_t c) { return std::max({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF}); }

class AppDialogLooksX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        apptest::WriteScoreFile(Data("empty.qsn"));
        const pid_t pid = Spawn({Data("empty.qsn")});
        ASSERT_GT(pid, 0);
        m_frame = WaitWindow("Kantorel Player - empty.qsn");
        ASSERT_NE(m_frame, 0u) << Windows();
        Xdotool("windowfocus --sync " + std::to_string(m_frame));
    }
    std::string Windows() const { return Xdotool("search --onlyvisible --name . getwindowname %@"); }
    // The window's picture once it stays the same for a second as well: a loaded machine may
    // pause between painting its parts for longer than the settling takes.
    LookShot Still(unsigned long window) const
    {
        LookShot last = Settled<LookShot>(window);
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(1s);
            LookShot now = Settled<LookShot>(window);
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }
    void SaveShot(const LookShot& shot, const std::string& name) const
    {
        const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "dialog-looks";
        fs::create_directories(dir);
        SavePng(shot, dir / (name + ".png"));
    }
    unsigned long m_frame = 0;
};

TEST_F(AppDialogLooksX11, TheFocusFrameOfACheckBoxGoesAroundItsLabel)
{
    // Edit > Staves > Part Linking by its key; "Merge with" sits at the dialog's lower right.
    Xdotool("key ctrl+l");
    const unsigned long dialog = WaitWindow("Re-link parts", 30s);
    ASSERT_NE(dialog, 0u) << Windows();
    ASSERT_TRUE(WaitFocus(dialog));
    const LookShot before = Still(dialog);
    ClickDialogUnits(dialog, 238, 148, 215, 135);
    LookShot after = before;
    for (int i = 0; i < 80 && after == before; ++i) {
        std::this_thread::sleep_for(50ms);
        after = Settled<LookShot>(dialog);
    }
    SaveShot(after, "merge-with-focused");
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);

    // The focus frame: what changed in the rows of the check box, right of its mark.
    const int clickY = 135 * before.height / 148;
    const int boxRight = (180 * before.width / 238) + 16;
    int top = before.height, bottom = -1, left = before.width, right = -1;
    for (int y = std::max(0, clickY - 14); y < std::min(before.height, clickY + 14); ++y)
        for (int x = boxRight; x < before.width; ++x)
            if (before.At(x, y) != after.At(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, top) << "no focus frame was drawn";
    // The label: rows with dark pixels between the frame's sides.
    int textTop = before.height, textBottom = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left + 1; x < right; ++x)
            if (Hi(before.At(x, y)) < 100) {
                textTop = std::min(textTop, y);
                textBottom = std::max(textBottom, y);
            }
    ASSERT_GE(textBottom, textTop) << "no label inside the frame";
    EXPECT_LT(top, textTop) << "the frame's top crosses the label";
    EXPECT_GT(bottom, textBottom) << "the frame's bottom crosses the label";
    // Across the label's rows only the frame's two sides change.
    for (int y = textTop; y <= textBottom; ++y) {
        int changed = 0;
        for (int x = left; x <= right; ++x) changed += before.At(x, y) != after.At(x, y);
        EXPECT_LE(changed, 2) << "a line of the frame crosses the label in row " << y;
    }
    // The label ends inside the frame: the whole text shows.
    int inkRight = -1;
    for (int y = textTop; y <= textBottom; ++y)
        for (int x = left; x < before.width; ++x)
            if (Hi(before.At(x, y)) < 100) inkRight = std::max(inkRight, x);
    EXPECT_LT(inkRight, right) << "the label runs past its frame";
}

TEST_F(AppDialogLooksX11, AMessageBoxShowsAnIconPicture)
{
    // Help > Manual, with no manual installed: the information box.
    Xdotool("key --delay 200 alt+h m");
    const unsigned long box = WaitWindow("^Kantorel Player$", 30s);
    ASSERT_NE(box, 0u) << Windows();
    // The icon stands left of the text: coloured pixels there, not a black letter on grey.
    auto colouredLeft = [](const LookShot& shot) {
        int coloured = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < std::min(shot.width, 60); ++x) coloured += Hi(shot.At(x, y)) - Lo(shot.At(x, y)) > 30;
        return coloured;
    };
    LookShot shot = Still(box);
    for (int i = 0; i < 10 && colouredLeft(shot) < 30; ++i) {
        std::this_thread::sleep_for(500ms);
        shot = Still(box);
    }
    SaveShot(shot, "message-box");
    EXPECT_GE(colouredLeft(shot), 30) << "the icon is not a picture";
    Xdotool("key Return");
}

TEST_F(AppDialogLooksX11, TheFontDialogShowsItsSample)
{
    // A new score, then Edit > Score > "Set score title and composer" and its "Title font..." button.
    Xdotool("key ctrl+n");
    const unsigned long settings = WaitWindow("New Score Settings", 30s);
    ASSERT_NE(settings, 0u) << Windows();
    ASSERT_TRUE(WaitFocus(settings));
    Xdotool("key Return");
    const unsigned long score = WaitWindow("Kantorel Player - QSN1", 30s);
    ASSERT_NE(score, 0u) << Windows();
    Xdotool("windowfocus --sync " + std::to_string(score));
    Xdotool("key --delay 300 F10 Down Right o Return");
    const unsigned long title = WaitWindow("Title and Composer", 30s);
    ASSERT_NE(title, 0u) << Windows();
    ASSERT_TRUE(WaitFocus(title));
    Xdotool("key alt+f");
    const unsigned long font = WaitWindow("^Font$", 30s);
    ASSERT_NE(font, 0u) << Windows();
    const LookShot shot = Settled<LookShot>(font);
    SaveShot(shot, "font");
    // The sample box (118, 120, 133 by 44 dialog units of 264 by 196) shows the letters.
    const int x0 = 118 * shot.width / 264, x1 = 251 * shot.width / 264;
    const int y0 = 120 * shot.height / 196, y1 = 164 * shot.height / 196;
    int ink = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ink += Hi(shot.At(x, y)) < 100;
    EXPECT_GE(ink, 100) << "the sample is empty";
    Xdotool("key Escape");
}

}  // namespace

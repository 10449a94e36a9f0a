// The main tool box of the real program on a private X server: a click on the automatic drum
// track button opens the "Automatic Drum Track" dialog over the score; Escape closes it. The
// button is found on the screen by its picture, as a user finds it.
// Before Xlib, whose macros clash with names of the program.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/BitmapButton.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kFrameTitle = "Kantorel Player - a.qsn";
const std::string kDialogTitle = "Automatic Drum Track";
// The drum track button's picture while it is enabled and the mouse is elsewhere.
constexpr UINT kDrumTrackPicture = 605;

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// A picture's opaque pixels (the transparent magenta left out): offset and 0xRRGGBB.
struct Opaque {
    int x, y;
    uint32_t rgb;
};

std::vector<Opaque> OpaquePixels(UINT id, CSize& size)
{
    std::vector<Opaque> found;
    AfxInstallBitmapResources();
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(id)) return found;
    size = bitmap.GetSize();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const COLORREF c = bitmap.GetPixel(x, y);
            if (c == RGB(255, 0, 255)) continue;
            found.push_back({x, y, (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c)});
        }
    return found;
}

// Where the picture shows in the shot (its top-left), if it does.
bool FindPicture(const Shot& shot, const std::vector<Opaque>& picture, CSize size, int& atX, int& atY)
{
    if (picture.empty()) return false;
    for (int y = 0; y + size.cy <= shot.height; ++y)
        for (int x = 0; x + size.cx <= shot.width; ++x) {
            bool all = true;
            for (const Opaque& p : picture)
                if (shot.At(x + p.x, y + p.y) != p.rgb) {
                    all = false;
                    break;
                }
            if (all) {
                atX = x;
                atY = y;
                return true;
            }
        }
    return false;
}

class AppDrumTrackX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        // A score of one part: the command needs a part to assign patterns to.
        CScoreModelDocumentData doc;
        CScore score;
        score.SetDocument(&doc);
        ASSERT_TRUE(score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
        CQsnWriteStream writer(CString(Data("a.qsn").c_str()));
        score.Save(writer, false);
        ASSERT_TRUE(writer.WriteFile());
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-drum-track-x11";
        fs::create_directories(m_out);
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
    Shot Capture(unsigned long window) const { return X11ProgramTest::Capture<Shot>(window); }

    fs::path m_out;
};

TEST_F(AppDrumTrackX11, TheToolBoxButtonOpensTheDrumTrackDialog)
{
    CSize size;
    const std::vector<Opaque> picture = OpaquePixels(kDrumTrackPicture, size);
    ASSERT_FALSE(picture.empty()) << "picture " << kDrumTrackPicture << " is not among the resources";

    const pid_t pid = Spawn({Data("a.qsn")});
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow(kFrameTitle);
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    // The mouse away from the tool box, so that no button shows its hover picture.
    Xdotool("mousemove --window " + std::to_string(frame) + " 400 400");
    // The score view enables the button once it is active: the enabled picture shows.
    int x = 0, y = 0;
    Shot shot;
    const bool shown = WaitFor([&] {
        shot = Capture(frame);
        return FindPicture(shot, picture, size, x, y);
    });
    SavePng(shot, m_out / "frame.png");
    ASSERT_TRUE(shown) << "the enabled drum track button does not show";
    EXPECT_TRUE(VisibleWindows(kDialogTitle).empty());

    Xdotool("mousemove --window " + std::to_string(frame) + " " + std::to_string(x + size.cx / 2) + " " +
            std::to_string(y + size.cy / 2) + " click 1");
    const unsigned long dialog = WaitWindow(kDialogTitle, 30s);
    ASSERT_NE(dialog, 0u) << "the button did not open the dialog";
    // Drawn once it shows more than its background.
    Shot drawn;
    WaitFor([&] {
        drawn = Capture(dialog);
        return !drawn.pixels.empty() && std::count(drawn.pixels.begin(), drawn.pixels.end(), drawn.pixels[0]) < static_cast<long>(drawn.pixels.size()) * 9 / 10;
    });
    SavePng(drawn, m_out / "dialog.png");

    // Escape cancels the dialog; the program goes on with its score.
    ASSERT_TRUE(WaitFocus(dialog)) << "the dialog does not have the keyboard";
    SendKeyTo(dialog, XK_Escape);
    EXPECT_TRUE(WaitGone(dialog)) << "Escape left the dialog open";
    EXPECT_NE(WaitWindow(kFrameTitle, 5s), 0u);
    EXPECT_FALSE(Ended(pid));
}

}  // namespace

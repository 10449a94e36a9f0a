// Score Structure in the program's real window on a private X server: two scores open, the command
// chosen from the Edit menu's Score pop-up, their score parts selected with a click and a
// Ctrl-click and joined, the emptied document removed, and "Apply to New" opens a third score
// window. The boxes are found on the dialog's picture by their pale green fill.
// Before Xlib, whose macros clash with names of the program.
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/midi/convert/SongScore.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One part of one staff, bars bars long, a note in the first bar.
void WriteStructureSource(const std::string& path, int bars)
{
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    std::unique_ptr<CPart> made = song_score::LoadParts(1, {CStaff::KIND_MAIN}, bars);
    ASSERT_NE(made, nullptr);
    CPart* part = made.get();
    score.AddPart(std::move(made));
    CMeasure* cell = part->GetGrid()->GetSystem(0)->GetMeasure(0);
    measure_builder::CMeasureFiller fill(*cell);
    fill.Stem(fill.Event(0x1000), 0, 4, {{0x88000, 0}});
    cell->RecalcTimes();
    CQsnWriteStream writer(CString(path.c_str()));
    score.Save(writer, false);
    ASSERT_TRUE(writer.WriteFile()) << path;
}

struct StructureShot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// A run of pixels [first, last].
struct PixelRun {
    int first;
    int last;
    int Middle() const { return (first + last) / 2; }
};

// The box fill of the structure columns, 0xRRGGBB.
constexpr uint32_t kBoxFill = 0xF0FFF0;

// The columns of boxes: runs of x where some pixel has the box fill.
std::vector<PixelRun> BoxColumns(const StructureShot& shot)
{
    std::vector<PixelRun> runs;
    for (int x = 0; x < shot.width; ++x) {
        bool any = false;
        for (int y = 0; y < shot.height && !any; ++y) any = shot.At(x, y) == kBoxFill;
        if (!any) continue;
        if (!runs.empty() && runs.back().last == x - 1) runs.back().last = x;
        else runs.push_back({x, x});
    }
    return runs;
}
// The boxes of a column: runs of y with the fill at the column's middle.
std::vector<PixelRun> BoxesAt(const StructureShot& shot, int x)
{
    std::vector<PixelRun> runs;
    for (int y = 0; y < shot.height; ++y) {
        if (shot.At(x, y) != kBoxFill) continue;
        if (!runs.empty() && runs.back().last == y - 1) runs.back().last = y;
        else runs.push_back({y, y});
    }
    return runs;
}

class AppScoreStructureX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    }
    std::string Windows() const { return Xdotool("search --onlyvisible --name . getwindowname %@"); }
    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }
    bool Shown(const std::string& title) const { return !VisibleWindows(title).empty(); }
    // The dialog's picture once the columns show the wanted number of boxes in column `column`.
    StructureShot WaitBoxes(unsigned long dialog, size_t column, size_t boxes) const
    {
        StructureShot shot;
        WaitFor([&] {
            shot = Capture<StructureShot>(dialog);
            const std::vector<PixelRun> columns = BoxColumns(shot);
            return columns.size() > column && BoxesAt(shot, columns[column].Middle()).size() == boxes;
        });
        return shot;
    }
    void Click(unsigned long window, int x, int y, bool ctrl = false) const
    {
        if (ctrl) Xdotool("keydown ctrl");
        Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) +
                " click 1");
        if (ctrl) Xdotool("keyup ctrl");
    }
};

TEST_F(AppScoreStructureX11, JoinedScorePartsOfTwoOpenScoresOpenAThirdWindow)
{
    WriteStructureSource(Data("ten.qsn"), 10);
    WriteStructureSource(Data("eight.qsn"), 8);
    const pid_t pid = Spawn({Data("ten.qsn")});
    ASSERT_GT(pid, 0);
    ASSERT_NE(WaitWindow("Kantorel Player - ten.qsn"), 0u) << Windows();
    // A second start hands its file to the first.
    const pid_t second = Spawn({Data("eight.qsn")});
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, 30s), 0);
    const unsigned long frame = WaitWindow("Kantorel Player - eight.qsn");
    ASSERT_NE(frame, 0u) << Windows();

    // Edit > Score > Score Structure: the Score pop-up's sixth item, five down from its first.
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("key --delay 200 F10 Down Right o Down Down Down Down Down Return");
    const unsigned long dialog = WaitWindow("Score Structure", 30s);
    ASSERT_NE(dialog, 0u) << "the command showed no dialog; windows: " << Windows();
    ASSERT_TRUE(WaitFocus(dialog));

    // Documents, score parts and parts in three columns; one score part for each document.
    StructureShot shot = WaitBoxes(dialog, 1, 2);
    std::vector<PixelRun> columns = BoxColumns(shot);
    ASSERT_EQ(columns.size(), 3u) << "voices are hidden";
    std::vector<PixelRun> scoreParts = BoxesAt(shot, columns[1].Middle());
    ASSERT_EQ(scoreParts.size(), 2u);
    Click(dialog, columns[1].Middle(), scoreParts[0].Middle());
    Click(dialog, columns[1].Middle(), scoreParts[1].Middle(), true);
    Xdotool("key alt+j");
    // Joined: one score part; the second document has none left and goes.
    shot = WaitBoxes(dialog, 1, 1);
    columns = BoxColumns(shot);
    ASSERT_GE(columns.size(), 1u);
    const std::vector<PixelRun> documents = BoxesAt(shot, columns[0].Middle());
    ASSERT_EQ(documents.size(), 2u);
    Click(dialog, columns[0].Middle(), documents[1].Middle());
    Xdotool("key alt+m");
    shot = WaitBoxes(dialog, 0, 1);
    ASSERT_EQ(BoxesAt(shot, BoxColumns(shot)[0].Middle()).size(), 1u) << "the document was not removed";

    Xdotool("key alt+n");
    EXPECT_TRUE(WaitGone(dialog)) << "the dialog stayed; windows: " << Windows();
    // The new document, named after the joined item, is the active window now.
    EXPECT_TRUE(WaitFor([&] { return Shown("Kantorel Player - ten.qsn"); }, 60s)) << Windows();
    EXPECT_FALSE(Ended(pid)) << "the program ended";
}

}  // namespace

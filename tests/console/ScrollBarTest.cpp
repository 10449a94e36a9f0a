/*
 * Drives a picture-drawn scroll bar with simulated mouse input and clock steps, and checks what it
 * tells its parent and where its thumb lands. Make installs a parent handler that answers line
 * codes with SetPos, so a held press feeds back: the bar sends a note, the handler moves the
 * position and the thumb closes in on the cursor. The handler also logs when each note came,
 * counted from the end of Make. Rounding and the takeover of an existing scroll bar are checked on
 * bars built without Make.
 */
#include "console/VZScrollBar.h"
#include "tests/console/ConsoleFixture.h"

#include <gtest/gtest.h>

using consoletest::Note;

namespace scrolltest {

constexpr UINT kId = 30;
// The position bar's pictures: a 130 x 16 track and a 19 x 16 thumb, each with a mask.
constexpr UINT kTrack = 761;
constexpr UINT kThumb = 763;

// A bar whose timer ids are all taken.
class CNoTimerBar : public CVZScrollBar {
public:
    int tries = 0;

protected:
    // Refuses each request and counts it, so a test can see how many ids the bar tries before it
    // gives up.
    bool SetRepeatTimer(UINT_PTR) override
    {
        ++tries;
        return false;
    }
};

class ScrollBarTest : public consoletest::ConsoleFixture {
protected:
    // A horizontal bar at (10, 10) over the whole track, range 0 to `maximum`, at `pos`; the parent
    // steps it for each line code, as a console does.
    void Make(CVZScrollBar& bar, int maximum, int pos = 0)
    {
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 140, 26), &parent, kId));
        ASSERT_TRUE(bar.SetBitmaps(kTrack, kThumb, 0, 0, 130, 16, 762, 764));
        bar.SetRange(0, maximum);
        bar.SetPos(pos);
        // The handler holds the bar by reference and stays in the parent after Make returns, so it
        // must be cleared or replaced before notes arrive once that bar is gone.
        parent.onNote = [&bar, this](const Note& n) {
            times.push_back(static_cast<int>(clock.NowMs() - start));
            if (n.code == SB_LINEDOWN)
                bar.SetPos(bar.GetPos() + 1);
            else if (n.code == SB_LINEUP)
                bar.SetPos(bar.GetPos() - 1);
        };
        // Messages left from creation are handled first, then the notes are dropped and the clock
        // is read, so counts and times start at the test's own input.
        AfxPumpPending();
        parent.notes.clear();
        start = clock.NowMs();
    }

    std::vector<int> times;
    uint64_t start = 0;
};

TEST_F(ScrollBarTest, TrackPressRepeatsAcceleratingAndPausesOutside)
{
    CVZScrollBar bar;
    Make(bar, 100);
    Button(bar, CPoint(125, 8), true);
    Advance(620);
    // The gaps are 350, 150, 50 and 50 ms. At 620 the next step is still 30 ms away.
    EXPECT_EQ(times, (std::vector<int>{0, 350, 500, 550, 600}));
    // Outside the bar the run waits; back inside it goes on at the same pace.
    Move(bar, CPoint(125, 60));
    const size_t sent = parent.notes.size();
    Advance(500);
    EXPECT_EQ(parent.notes.size(), sent);
    Move(bar, CPoint(125, 8));
    Advance(100);
    // Two notes in 100 ms is the 50 ms pace; a run started afresh would first wait 350 ms.
    EXPECT_EQ(parent.notes.size(), sent + 2);
    Button(bar, CPoint(125, 8), false);
    Advance(200);
    EXPECT_EQ(parent.notes.size(), sent + 2);
    EXPECT_FALSE(bar.IsRepeating());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    for (const Note& n : parent.notes) {
        EXPECT_EQ(n.message, static_cast<UINT>(WM_HSCROLL));
        EXPECT_EQ(n.code, static_cast<int>(SB_LINEDOWN));  // never a page code
    }
}

TEST_F(ScrollBarTest, RunEndsWhenTheThumbIsUnderTheCursor)
{
    struct Row {
        const char* name;
        int pos;
        int x;
        int code;
    };
    // With 11.1 pixels a step, the first row stops at 5, where the thumb covers 56 to 74 and so
    // holds x 70; at 4 it ends at 62. The second stops at 2, with the thumb from 22 to 40 around x
    // 30; at 3 it still starts at 33.
    const Row rows[] = {{"towards higher values", 0, 70, SB_LINEDOWN}, {"towards lower values", 10, 30, SB_LINEUP}};
    for (const Row& r : rows) {
        CVZScrollBar bar;
        Make(bar, 10, r.pos);
        Button(bar, CPoint(r.x, 8), true);
        Advance(3000);
        Button(bar, CPoint(r.x, 8), false);
        const CRect thumb = bar.GetThumbRect();
        EXPECT_TRUE(thumb.left <= r.x && r.x < thumb.right) << r.name << " thumb " << thumb.left << ".." << thumb.right;
        // The expected list is as long as all the notes, so one step back after an overshoot would
        // fail here.
        EXPECT_EQ(parent.Codes(WM_HSCROLL), std::vector<int>(parent.notes.size(), r.code)) << r.name;
        bar.DestroyWindow();
        // The handler refers to this round's bar, which ends with the loop body.
        parent.onNote = nullptr;
    }
}

TEST_F(ScrollBarTest, ThumbDragTracksChangesAndReportsTheEndOnce)
{
    CVZScrollBar bar;
    Make(bar, 10);
    // Without the handler the parent changes nothing, so a new position comes from the bar's own
    // tracking.
    parent.onNote = nullptr;
    // Range 0 to 10 over a travel of 111 pixels: a step is 11.1 pixels.
    Button(bar, CPoint(5, 8), true);
    // The press took the thumb 5 pixels from its left edge, and that offset is kept: the edge is
    // the cursor's x less 5 throughout the drag.
    EXPECT_TRUE(bar.IsDragging());
    Move(bar, CPoint(7, 8));   // still 0: the first move reports
    Move(bar, CPoint(9, 8));   // still 0
    Move(bar, CPoint(61, 8));  // edge 56: 5
    Move(bar, CPoint(63, 8));  // edge 58: 5
    Move(bar, CPoint(300, 8)); // the travel's end: 10
    // Five moves give three notes: after the first, a move is reported when the position differs
    // from the last one sent.
    EXPECT_EQ(parent.notes, (std::vector<Note>{{WM_HSCROLL, 0, SB_THUMBTRACK, 0},
                                                {WM_HSCROLL, 0, SB_THUMBTRACK, 5},
                                                {WM_HSCROLL, 0, SB_THUMBTRACK, 10}}));
    EXPECT_EQ(bar.GetPos(), 10);
    EXPECT_EQ(bar.GetThumbRect().left, 111);
    parent.notes.clear();
    Button(bar, CPoint(40, 8), false);  // edge 35: 3
    EXPECT_EQ(parent.notes, (std::vector<Note>{{WM_HSCROLL, 0, SB_THUMBPOSITION, 3}}));
    EXPECT_EQ(bar.GetPos(), 10);  // the parent sets the value
    EXPECT_FALSE(bar.IsDragging());
    SCROLLINFO info;
    bar.GetScrollInfo(&info, SIF_TRACKPOS);
    // The track position stays at the last tracked value, 10; the release reports 3 without
    // storing it here.
    EXPECT_EQ(info.nTrackPos, 10);
}

TEST_F(ScrollBarTest, PositionAndThumbRounding)
{
    struct Row {
        const char* name;
        int travelRight;  // from 0, with the 19-pixel thumb
        int lo;
        int hi;
        int edge;
        int pos;          // PosFromThumb(edge)
        int setPos;
        int thumb;        // ThumbFromPos after SetPos(setPos)
    };
    // The thumb's left edge can move travelRight less 19 pixels, 111 in most rows. For the offset
    // range, edge 56 gives 20 + 56 * 10 / 111 = 25.05, and position 27 gives 7 * 111 / 10 = 77.7,
    // drawn at 78. The empty range has nothing to divide by and takes half of 111 cut down to 55,
    // where the other rows round to nearest.
    const Row rows[] = {
        {"start", 130, 0, 100, 0, 0, 0, 0},
        {"end", 130, 0, 100, 111, 100, 100, 111},
        {"rounds up at a half", 130, 0, 100, 55, 50, 50, 56},    // 49.55 -> 50; 55.5 -> 56
        {"rounds down below a half", 130, 0, 100, 54, 49, 49, 54},  // 48.65 -> 49; 54.39 -> 54
        {"offset range", 130, 20, 30, 56, 25, 27, 78},           // 25.05; 77.7
        {"negative range", 130, -10, 10, 111, 10, -10, 0},
        {"empty range: the middle", 130, 5, 5, 40, 5, 5, 55},
        {"thumb as long as its travel answers the minimum", 19, 5, 9, 0, 5, 7, 0},
        {"beyond the travel is clamped", 130, 0, 100, 500, 100, 200, 111},
    };
    for (const Row& r : rows) {
        CVZScrollBar bar;
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 140, 26), &parent, kId));
        ASSERT_TRUE(bar.SetBitmaps(kTrack, kThumb, 0, 0, r.travelRight, 16));
        bar.SetRange(r.lo, r.hi);
        EXPECT_EQ(bar.PosFromThumb(r.edge), r.pos) << r.name;
        bar.SetPos(r.setPos);
        EXPECT_EQ(bar.GetThumbRect().left, r.thumb) << r.name;
        EXPECT_EQ(bar.GetThumbRect().Width(), 19) << r.name;
    }
}

TEST_F(ScrollBarTest, AttachTakesThePlaceholdersPlaceAndId)
{
    CScrollBar placeholder;
    ASSERT_TRUE(placeholder.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(20, 30, 36, 130), &parent, 51));
    CVZScrollBar bar;
    ASSERT_TRUE(bar.Attach(&placeholder));
    EXPECT_EQ(bar.GetDlgCtrlID(), 51);
    // The placeholder's id is doubled, 51 to 102, which frees 51 for the bar; the parent's lookup
    // of 51 then finds the bar.
    EXPECT_EQ(placeholder.GetDlgCtrlID(), 102);
    EXPECT_EQ(parent.GetDlgItem(51), &bar);
    EXPECT_FALSE(placeholder.IsWindowVisible());
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_FALSE(bar.IsHorizontal());
    CRect r;
    bar.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(20, 30, 36, 130));
    bar.SetRange(0, 40);
    bar.SetPos(12);
    // The hidden placeholder still follows the value, so code that reads the old control gets the
    // same position.
    EXPECT_EQ(placeholder.GetScrollPos(), 12);

    CScrollBar orphan;
    CVZScrollBar none;
    // A scroll bar without a window cannot be replaced: Attach reports failure and the bar's
    // position reads 0.
    EXPECT_FALSE(none.Attach(&orphan));
    EXPECT_EQ(none.GetPos(), 0);
}

TEST_F(ScrollBarTest, CreationDoublesTheValueBarsIdAndSizeChangeGrowsTheTravel)
{
    CVZScrollBar bar;
    Make(bar, 10);
    ASSERT_NE(bar.GetValueBar(), nullptr);
    EXPECT_EQ(bar.GetValueBar()->GetDlgCtrlID(), static_cast<int>(2 * kId));
    EXPECT_FALSE(bar.GetValueBar()->IsWindowVisible());
    EXPECT_EQ(bar.GetTravelRect(), CRect(0, 0, 130, 16));
    bar.MoveWindow(10, 10, 150, 20);
    // The travel grows by as much as the window, 20 pixels across and 4 down. The thumb takes the
    // new height but keeps its width, so its last place is 150 - 19 = 131.
    EXPECT_EQ(bar.GetTravelRect(), CRect(0, 0, 150, 20));
    EXPECT_EQ(bar.GetThumbRect().Height(), 20);
    bar.SetPos(10);
    EXPECT_EQ(bar.GetThumbRect().left, 131);
}

TEST_F(ScrollBarTest, WithoutATimerTheFirstStepIsSentAndReleaseEndsTheRun)
{
    CNoTimerBar bar;
    Make(bar, 100);
    Button(bar, CPoint(125, 8), true);
    EXPECT_EQ(bar.tries, 20);
    // The run counts as repeating even with timer id 0, so the release still has a run to end and
    // a capture to give back.
    EXPECT_TRUE(bar.IsRepeating());
    EXPECT_EQ(bar.GetRepeatTimer(), 0u);
    Advance(1000);
    EXPECT_EQ(times, std::vector<int>{0});
    Button(bar, CPoint(125, 8), false);
    EXPECT_FALSE(bar.IsRepeating());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(ScrollBarTest, RepeatRunStopsWhenTheBarIsDisabled)
{
    CVZScrollBar bar;
    Make(bar, 100);
    Button(bar, CPoint(125, 8), true);
    ASSERT_TRUE(bar.IsRepeating());
    bar.EnableWindow(FALSE);
    // Disabling ends the run at once, before the button is released, and the first step stays the
    // only one.
    EXPECT_FALSE(bar.IsRepeating());
    Advance(500);
    EXPECT_EQ(times, std::vector<int>{0});
    Button(bar, CPoint(125, 8), false);
}

}  // namespace scrolltest

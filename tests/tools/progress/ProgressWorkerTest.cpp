/*
 * Checks how nested stages turn steps into a position between 0 and 1, how that position and the
 * elapsed ticks become bar and time texts, and on which thread the work runs. A stage divides one
 * step of the stage around it; ending it restores the outer position, and the work must then step
 * the outer stage to claim that share. Run hands the work to a thread of its own while a sink
 * waits, or calls it inline when the quiet flag is set. The paint pump is global, so tests that
 * set it clear it before their local pump goes away.
 */
#include "tools/progress/ProgressWorker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

int32_t Nothing(CProgressWorker*, void*) { return 0; }

// Counts pumps and notes the thread they come from.
struct CountingPump : IProgressPump {
    int count = 0;
    std::thread::id thread;
    void PumpPaintAndTimers() override
    {
        ++count;
        thread = std::this_thread::get_id();
    }
};

struct RunRecord {
    std::thread::id thread;
    double lastPosition = 0.0;
};

// Used by both threading tests. Three steps of 1/3 fill the inner stage, EndStage puts the
// position back to 0, and the last Step(1) takes the whole bar, so the position ends at 1.0.
int32_t RecordingWork(CProgressWorker* w, void* data)
{
    auto* rec = static_cast<RunRecord*>(data);
    rec->thread = std::this_thread::get_id();
    w->SetStatusText(CString("Loading"));
    w->BeginStage(3);
    for (int i = 0; i < 3; ++i) w->Step(1);
    w->EndStage();
    w->Step(1);
    rec->lastPosition = w->GetPosition();
    return 42;
}

} // namespace

TEST(ProgressWorker, StageArithmetic)
{
    CProgressWorker w(Nothing, nullptr);
    // A fresh worker's only stage has one step worth the whole bar.
    w.Step(1);
    EXPECT_DOUBLE_EQ(w.GetPosition(), 1.0);
    w.Step(1);
    // The position itself is not limited to 1; only the bar is.
    EXPECT_DOUBLE_EQ(w.GetPosition(), 2.0);

    w.Reset();
    w.BeginStage(4);  // span 0.25
    w.Step(2);        // 0.5
    w.BeginStage(4);  // four steps of 0.0625 from 0.5
    w.Step(1);
    EXPECT_DOUBLE_EQ(w.GetPosition(), 0.5625);
    w.Step(3);
    EXPECT_DOUBLE_EQ(w.GetPosition(), 0.75);
    w.EndStage();
    EXPECT_DOUBLE_EQ(w.GetPosition(), 0.5);        // restored inside
    EXPECT_DOUBLE_EQ(w.GetShownFraction(), 0.75);  // shown until the next progress call
    w.Step(1);
    EXPECT_DOUBLE_EQ(w.GetShownFraction(), 0.75);
    w.EndStage();
    EXPECT_EQ(w.GetStageDepth(), 0u);
    w.EndStage();  // unbalanced: nothing happens
    EXPECT_EQ(w.GetStageDepth(), 0u);
}

TEST(ProgressWorker, EmptyStageKeepsThePositionFinite)
{
    CProgressWorker w(Nothing, nullptr);
    w.BeginStage(2);
    w.Step(1);
    w.BeginStage(0);  // a loop over no items
    // Dividing the outer step by 0 items would give infinity, and 0 times that is NaN, which would
    // then stick in the position.
    w.Step(0);
    EXPECT_DOUBLE_EQ(w.GetShownFraction(), 0.5);
    w.EndStage();
    w.Step(1);
    EXPECT_DOUBLE_EQ(w.GetShownFraction(), 1.0);
    w.RefreshAt(w.GetStartTick());
    EXPECT_EQ(w.GetBarPosition(), 1000);
}

TEST(ProgressWorker, TimeTexts)
{
    struct Case { DWORD seconds; const char* text; };
    const Case cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
    for (const auto& c : cases) EXPECT_STREQ(FormatProgressTime(c.seconds), c.text) << c.seconds;

    CProgressWorker w(Nothing, nullptr);
    w.BeginStage(200);
    w.Step(2);  // exactly 0.01: no estimate yet
    // Milliseconds are cut, not rounded: 3725999 ms show as 3725 s, which is 01:02:05.
    w.RefreshAt(w.GetStartTick() + 3725999);
    EXPECT_STREQ(w.GetElapsedText(), "01:02:05");
    EXPECT_STREQ(w.GetTotalText(), "00:00:00");
    EXPECT_STREQ(w.GetRemainingText(), "00:00:00");
    EXPECT_EQ(w.GetBarPosition(), 10);

    w.Step(98);  // 0.5
    // Half done after 10 s gives 10 / 0.5 = 20 s in total and 10 s remaining.
    w.RefreshAt(w.GetStartTick() + 10000);
    EXPECT_STREQ(w.GetElapsedText(), "00:00:10");
    EXPECT_STREQ(w.GetTotalText(), "00:00:20");
    EXPECT_STREQ(w.GetRemainingText(), "00:00:10");
    EXPECT_EQ(w.GetBarPosition(), 500);

    // The position becomes 0.5 + 400 / 200 = 2.5.
    w.Step(400);  // past the end: the bar stops at its end, nothing remains
    w.RefreshAt(w.GetStartTick() + 10000);
    EXPECT_EQ(w.GetBarPosition(), 1000);
    EXPECT_STREQ(w.GetRemainingText(), "00:00:00");
}

TEST(ProgressWorker, ElapsedTimeSurvivesTheTickCounterWrapping)
{
    CProgressWorker w(Nothing, nullptr);
    // Adding this much makes the tick one less than the start in 32 bits; unsigned subtraction
    // still gives 0xFFFFFFFF ms, shown as 1193:02:47.
    w.RefreshAt(w.GetStartTick() + 0xFFFFFFFFu);  // one tick short of a full wrap
    EXPECT_STREQ(w.GetElapsedText(), FormatProgressTime(0xFFFFFFFFu / 1000));
}

TEST(ProgressWorker, RunsOnAWorkerThreadAndReturnsTheResult)
{
    CountingPump pump;
    SetProgressPump(&pump);
    RunRecord rec;
    CProgressWorker w(RecordingWork, &rec);
    CHeadlessProgressSink sink;
    w.SetSink(&sink);
    EXPECT_EQ(w.Run(), 42);
    EXPECT_NE(rec.thread, std::this_thread::get_id());
    EXPECT_TRUE(w.IsDone());
    EXPECT_GE(sink.GetRefreshCount(), 1);
    EXPECT_STREQ(w.GetStatusText(), "Loading");
    EXPECT_DOUBLE_EQ(rec.lastPosition, 1.0);  // the closed stage filled the first step
    EXPECT_EQ(pump.count, 0);  // the worker thread has no queue to pump
    // The checks above are EXPECTs, which do not leave the test early, so this reset is reached
    // after a failed one too.
    SetProgressPump(nullptr);
}

TEST(ProgressWorker, QuietLoadRunsInlineAndPumpsOnlyThroughThePaintPump)
{
    CountingPump pump;
    SetProgressPump(&pump);
    RunRecord rec;
    {
        CQuietLoadScope quiet;
        EXPECT_TRUE(GetQuietLoadFlag());
        CProgressWorker w(RecordingWork, &rec);
        EXPECT_EQ(w.Run(), 42);
        EXPECT_TRUE(w.IsDone());
    }
    EXPECT_FALSE(GetQuietLoadFlag());
    EXPECT_EQ(rec.thread, std::this_thread::get_id());
    // EndStage makes no pump call, which is why the count is 6 and not 7.
    EXPECT_EQ(pump.count, 6);  // every progress call: status, BeginStage, four steps
    EXPECT_EQ(pump.thread, std::this_thread::get_id());
    SetProgressPump(nullptr);
}

TEST(ProgressWorker, CancelRaisesTheFlagAndTheWorkDecides)
{
    struct CancellingSink : IProgressSink {
        void RunModal(CProgressWorker& w) override
        {
            w.OnCancel();
            enabled = w.IsCancelEnabled();
            // RunModal must not return before the work is done, so it keeps waiting after the
            // cancel.
            while (!w.WaitDone(std::chrono::milliseconds(50))) {}
        }
        bool enabled = true;
    } sink;
    auto work = [](CProgressWorker* w, void*) -> int32_t {
        // The loop is bounded so that the test ends with 0 if the flag never arrives.
        for (int i = 0; i < 2000 && !w->IsCancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return w->IsCancelled() ? 7 : 0;
    };
    CProgressWorker w(work, nullptr);
    w.SetSink(&sink);
    EXPECT_EQ(w.Run(), 7);
    EXPECT_FALSE(sink.enabled);
}

TEST(ProgressWorker, ExceptionsReachTheCaller)
{
    auto work = [](CProgressWorker*, void*) -> int32_t { throw std::runtime_error("bad"); };
    // An exception leaving a plain std::thread would end the process, so Run has to carry it
    // across; inline it simply passes through.
    for (bool quiet : {false, true}) {
        CQuietLoadScope scope(quiet);
        CProgressWorker w(work, nullptr);
        EXPECT_THROW(w.Run(), std::runtime_error) << quiet;
    }
}

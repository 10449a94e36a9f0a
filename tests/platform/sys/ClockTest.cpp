/*
 * Checks that clock threads and multimedia timers run their callbacks at the right time, in the
 * right order, and no longer after being cancelled. The fixture installs a virtual clock, which
 * moves only when a test advances it, so callback times can be compared exactly. The remaining
 * tests run on the steady clock and therefore wait in bounded loops and check lower limits only.
 */
#include "platform/sys/Clock.h"
#include "platform/sys/ClockThread.h"
#include "platform/sys/MMTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Deadlines and the clock each callback saw, in the order they ran.
struct RunLog {
    // Callbacks of two clock threads add to the same list.
    std::mutex lock;
    std::vector<std::pair<int, uint64_t>> runs;  // tag, clock at the run
    void Add(int tag)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Reads the clock inside the callback, so an entry shows whether the clock stood at the
        // deadline or had already moved to the end of the advance.
        runs.emplace_back(tag, sys::ClockNowUs());
    }
};

class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiClock(&clock); }
    // The clock is a member of the fixture, so it must be uninstalled before it is destroyed.
    void TearDown() override { SetUiClock(nullptr); }
    CVirtualClock clock;
};

TEST_F(VirtualClockTest, AdvanceRunsEveryDeadlineOfEveryThreadInOrderAtItsTime)
{
    sys::CClockThread a("test-a"), b("test-b");
    RunLog log;
    const uint64_t t0 = clock.NowUs();
    // Scheduled out of order and spread over two threads, so that neither the order of scheduling
    // nor the thread can produce the expected sequence by chance.
    a.Schedule(t0 + 3000, 0, [&] { log.Add(3); });
    b.Schedule(t0 + 1000, 0, [&] { log.Add(1); });
    a.Schedule(t0 + 2000, 0, [&] { log.Add(2); });
    b.Schedule(t0 + 9000, 0, [&] { log.Add(9); });
    // A callback that schedules a deadline inside the advanced span: it runs before Advance returns.
    b.Schedule(t0 + 2500, 0, [&] {
        log.Add(25);
        a.Schedule(t0 + 2700, 0, [&] { log.Add(27); });
    });

    EXPECT_TRUE(log.runs.empty());
    clock.AdvanceUs(5000);
    std::vector<std::pair<int, uint64_t>> expected = {
        {1, t0 + 1000}, {2, t0 + 2000}, {25, t0 + 2500}, {27, t0 + 2700}, {3, t0 + 3000}};
    // Read without the lock: Advance has waited for the callbacks.
    EXPECT_EQ(log.runs, expected);
    EXPECT_EQ(clock.NowUs(), t0 + 5000);
    // Advance takes milliseconds: 5000 us and 4 ms make 9000 us, exactly the last deadline, which
    // must already run.
    clock.Advance(4);
    ASSERT_EQ(log.runs.size(), 6u);
    EXPECT_EQ(log.runs.back(), std::make_pair(9, t0 + 9000));
}

TEST_F(VirtualClockTest, PeriodicTimerRunsAtEveryPeriodUntilKilled)
{
    // Static because the callback must convert to a plain function pointer and so cannot capture.
    // Statics outlive a repeated run, hence the clearing.
    static std::vector<DWORD> times;
    static std::vector<DWORD_PTR> users;
    times.clear();
    users.clear();
    auto proc = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        times.push_back(timeGetTime());
        users.push_back(user);
    };
    DWORD start = timeGetTime();
    UINT id = timeSetEvent(10, 1, proc, 77, TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    ASSERT_NE(id, 0u);
    clock.Advance(35);
    // 35 ms contain the periods at 10, 20 and 30; the one at 40 is not reached.
    EXPECT_EQ(times, (std::vector<DWORD>{start + 10, start + 20, start + 30}));
    EXPECT_EQ(users, (std::vector<DWORD_PTR>{77, 77, 77}));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    clock.Advance(100);
    EXPECT_EQ(times.size(), 3u);
    EXPECT_EQ(timeKillEvent(id), 11u);  // MMSYSERR_INVALPARAM: gone

    UINT once = timeSetEvent(5, 0, proc, 1, TIME_ONESHOT);
    ASSERT_NE(once, 0u);
    clock.Advance(50);
    EXPECT_EQ(times.size(), 4u);
    // The clock had moved 35 + 100 ms before this timer was set, and it runs 5 ms later.
    EXPECT_EQ(times.back(), start + 135 + 5);
}

TEST_F(VirtualClockTest, ClockThatIsNotInstalledOnlyMoves)
{
    CVirtualClock other;
    sys::CClockThread t("test-c");
    std::atomic<int> runs{0};
    t.Schedule(clock.NowUs() + 10, 0, [&] { ++runs; });
    other.Advance(1000);
    // A new virtual clock begins at 1000 ms, so 1000 more make 2000.
    EXPECT_EQ(other.NowMs(), 2000u);
    EXPECT_EQ(runs, 0);
    // One millisecond is well past the deadline, which lies 10 us ahead.
    clock.Advance(1);
    EXPECT_EQ(runs, 1);
}

TEST(MMTimerTest, DeviceCapsPeriodsAndBadTimers)
{
    TIMECAPS caps{};
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
    EXPECT_EQ(timeGetDevCaps(&caps, 4), TIMERR_STRUCT);
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);

    struct Case {
        const char* what;
        MMRESULT (*call)(UINT);
        UINT period;
        MMRESULT expected;
    };
    // The rows depend on their order: begins are counted per period, so two begins of 1 allow two
    // ends and the third is refused.
    const Case cases[] = {
        {"end without begin", timeEndPeriod, 1, TIMERR_NOCANDO},
        {"begin 0", timeBeginPeriod, 0, TIMERR_NOCANDO},
        {"begin beyond the maximum", timeBeginPeriod, 1000001, TIMERR_NOCANDO},
        {"begin 1", timeBeginPeriod, 1, TIMERR_NOERROR},
        {"begin 1 again", timeBeginPeriod, 1, TIMERR_NOERROR},
        {"end 2 (never begun)", timeEndPeriod, 2, TIMERR_NOCANDO},
        {"end 1", timeEndPeriod, 1, TIMERR_NOERROR},
        {"end 1 again", timeEndPeriod, 1, TIMERR_NOERROR},
        {"end 1 a third time", timeEndPeriod, 1, TIMERR_NOCANDO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(c.period), c.expected) << c.what;

    auto proc = [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {};
    // An id of 0 means refused: a delay of 0, one above the maximum, no callback, and an event
    // instead of a callback.
    EXPECT_EQ(timeSetEvent(0, 0, proc, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 0, proc, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(5, 0, nullptr, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(5, 0, proc, 0, TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(timeKillEvent(0), 11u);
}

TEST(MMTimerTest, SteadyClockRunsAtTheDeadlineNotBefore)
{
    static std::atomic<uint64_t> ranAt{0};
    ranAt = 0;
    // Read before the timer is set, so the limit of 20000 us below cannot be missed by the time
    // the call takes.
    uint64_t set = sys::ClockNowUs();
    UINT id = timeSetEvent(20, 1, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { ranAt = sys::ClockNowUs(); }, 0,
                           TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    // Gives up after about a second, so a timer that never runs fails the test instead of hanging
    // it.
    for (int i = 0; i < 500 && ranAt == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(ranAt.load(), 0u);
    EXPECT_GE(ranAt.load(), set + 20000);
}

TEST(MMTimerTest, KillReturnsAfterTheRunningCallback)
{
    static std::atomic<bool> started{false}, finished{false};
    started = false;
    finished = false;
    UINT id = timeSetEvent(1, 1, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
        // Only the first run sleeps; later periods return at once.
        if (started.exchange(true))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    }, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The kill must come while the callback is inside its 50 ms sleep, otherwise there is nothing
    // to wait for.
    while (!started)
        std::this_thread::yield();
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_TRUE(finished);
}

TEST(ClockThreadTest, CancelInsideItsOwnCallbackReturnsAtOnce)
{
    sys::CClockThread t("test-self");
    std::atomic<int> runs{0};
    // Atomic because the test thread stores it while the callback reads it on the clock's thread.
    std::atomic<uint32_t> id{0};
    std::atomic<bool> cancelled{false};
    // The first run is 5 ms away, which leaves time for the id to be stored before the callback
    // cancels with it.
    id = t.Schedule(sys::ClockNowUs() + 5000, 1000, [&] {
        ++runs;
        cancelled = t.Cancel(id);
    });
    for (int i = 0; i < 1000 && !cancelled; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(cancelled);
    // Ten periods of 1 ms, in which a timer that was not cancelled would run again.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(t.DeadlineOf(id), 0u);
}

}  // namespace

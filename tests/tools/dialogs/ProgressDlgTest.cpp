// The progress dialog on a virtual clock: hidden for short work, shown at the first tick of longer
// work and ended at the tick after it, the time texts, Enter and Cancel.
#include "tools/dialogs/ProgressDlg.h"

#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Records on the dialog's own thread whether Cancel was enabled at each refresh.
class CWatchedProgressDlg : public CProgressDlg {
public:
    void Refresh() override
    {
        // Read before the base refresh runs, so the flag holds the state left by messages handled
        // since the last tick.
        if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancelEnabled.store(cancel->IsWindowEnabled() != FALSE);
        CProgressDlg::Refresh();
    }
    std::atomic<bool> cancelEnabled {true};
};

// Run fills in both pointers before the worker starts, so the body may use them from its first
// line.
struct Script {
    CVirtualClock* clock = nullptr;
    CWatchedProgressDlg* dialog = nullptr;
    std::function<int32_t(CProgressWorker&, Script&)> body;
    // Advances the clock and waits until the dialog has refreshed once more.
    bool Tick(uint64_t ms)
    {
        // Waits up to 2000 * 5 ms = 10 s of real time, since a clock advanced before the timer
        // starts might bring no refresh.
        for (int i = 0; i < 2000 && !dialog->IsTimerRunning(); ++i) std::this_thread::sleep_for(5ms);
        // Taken before the advance, so a refresh that comes at once still counts as a new one.
        const int before = dialog->GetRefreshCount();
        clock->Advance(ms);
        for (int i = 0; i < 2000; ++i) {
            if (dialog->GetRefreshCount() > before) return true;
            std::this_thread::sleep_for(5ms);
        }
        // No refresh came within about 10 s; the scripts then return 0, which fails the test's
        // check of the result instead of leaving it hanging.
        return false;
    }
};

int32_t RunScript(CProgressWorker* worker, void* data)
{
    auto* script = static_cast<Script*>(data);
    return script->body(*worker, *script);
}

class ProgressDialog : public ::testing::Test {
protected:
    void SetUp() override { SetUiClock(&clock); }
    void TearDown() override { SetUiClock(nullptr); }

    // Runs the script with the dialog; once the work is done, the clock moves on to the next tick.
    int32_t Run(Script& script)
    {
        script.clock = &clock;
        script.dialog = &dialog;
        CProgressWorker worker(&RunScript, &script);
        worker.SetSink(&dialog);
        // Run blocks its thread until the dialog ends and the virtual clock does not move by
        // itself, so a second thread must supply the closing ticks. It waits for the work, then up
        // to 1 s for the timer, then advances one period at a time, at most 40 times.
        std::thread ticker([&] {
            worker.WaitDone(60s);
            for (int i = 0; i < 200 && !dialog.IsTimerRunning() && !finished; ++i) std::this_thread::sleep_for(5ms);
            for (int i = 0; i < 40; ++i) {
                clock.Advance(CProgressWorker::kRefreshPeriodMs);
                std::this_thread::sleep_for(20ms);
                if (finished) break;
            }
        });
        const int32_t result = worker.Run();
        // Set before the join so that the ticker leaves its loop; the join must come before worker
        // goes out of scope, as the thread holds it by reference.
        finished = true;
        ticker.join();
        return result;
    }

    CVirtualClock clock;
    CWatchedProgressDlg dialog;
    std::atomic<bool> finished {false};
};

TEST_F(ProgressDialog, ShortWorkIsNeverShown)
{
    Script script;
    script.body = [](CProgressWorker&, Script& s) {
        s.clock->Advance(300);
        return 7;
    };
    EXPECT_EQ(Run(script), 7);
    EXPECT_FALSE(dialog.WasShown());
    EXPECT_EQ(dialog.GetRefreshCount(), 1);  // the tick that ended it
}

TEST_F(ProgressDialog, LongWorkShowsAtTheFirstTickAndReadsItsTimes)
{
    Script script;
    std::string elapsed, total, remaining;
    bool shownAtFirstTick = false, hiddenBefore = false;
    script.body = [&](CProgressWorker& worker, Script& s) {
        worker.BeginStage(4);
        worker.Step(2);  // half way
        hiddenBefore = !s.dialog->WasShown();
        if (!s.Tick(CProgressWorker::kRefreshPeriodMs)) return 0;
        shownAtFirstTick = s.dialog->WasShown();
        // 3725 s after the start.
        if (!s.Tick(3725 * 1000 - CProgressWorker::kRefreshPeriodMs)) return 0;
        // Step 2 of 4 is half the work, so 3725 s gives a total of 3725 * 4 / 2 = 7450 s = 2 h 4
        // min 10 s, which leaves 3725 s = 1 h 2 min 5 s.
        elapsed = worker.GetElapsedText().GetString();
        total = worker.GetTotalText().GetString();
        remaining = worker.GetRemainingText().GetString();
        worker.EndStage();
        return 1;
    };
    EXPECT_EQ(Run(script), 1);
    EXPECT_TRUE(hiddenBefore);
    EXPECT_TRUE(shownAtFirstTick);
    EXPECT_EQ(elapsed, "01:02:05");
    EXPECT_EQ(total, "02:04:10");
    EXPECT_EQ(remaining, "01:02:05");
}

TEST_F(ProgressDialog, EnterDoesNothingAndCancelDisablesItself)
{
    Script script;
    bool cancelledSeen = false, enabledBefore = false, disabledAfter = false;
    script.body = [&](CProgressWorker& worker, Script& s) {
        if (!s.Tick(CProgressWorker::kRefreshPeriodMs)) return 0;
        enabledBefore = s.dialog->cancelEnabled.load();
        ::PostMessage(s.dialog->m_hWnd, WM_COMMAND, IDOK, 0);
        if (!s.Tick(CProgressWorker::kRefreshPeriodMs)) return 0;  // Enter did not end it
        ::PostMessage(s.dialog->m_hWnd, WM_COMMAND, IDCANCEL, 0);
        // The posted command is handled later on the dialog's thread, so the script polls for up
        // to 10 s.
        for (int i = 0; i < 2000 && !worker.IsCancelled(); ++i) std::this_thread::sleep_for(5ms);
        cancelledSeen = worker.IsCancelled();
        if (!s.Tick(CProgressWorker::kRefreshPeriodMs)) return 0;  // still open after Cancel
        // The flag is stored in Refresh alone, so it takes the tick above to bring the button's
        // new state here.
        disabledAfter = !s.dialog->cancelEnabled.load();
        return 3;
    };
    EXPECT_EQ(Run(script), 3);
    EXPECT_TRUE(enabledBefore);
    EXPECT_TRUE(cancelledSeen);
    EXPECT_TRUE(disabledAfter);
}

int g_made = 0;

TEST_F(ProgressDialog, WorkersWithoutASinkUseTheInstalledFactory)
{
    g_made = 0;
    SetProgressSinkFactory([]() -> std::unique_ptr<IProgressSink> {
        ++g_made;
        return std::make_unique<CProgressDlg>();
    });
    CProgressWorker worker([](CProgressWorker*, void*) -> int32_t { return 5; }, nullptr);
    // The dialog made by the factory is out of the test's reach, so this ticker cannot wait for
    // its timer and just keeps advancing, at most 500 times.
    std::thread ticker([&] {
        worker.WaitDone(60s);
        for (int i = 0; i < 500 && !finished; ++i) {
            clock.Advance(CProgressWorker::kRefreshPeriodMs);
            std::this_thread::sleep_for(10ms);
        }
    });
    EXPECT_EQ(worker.Run(), 5);
    finished = true;
    ticker.join();
    SetProgressSinkFactory(nullptr);
    EXPECT_EQ(g_made, 1);
    // Quiet: inline, no dialog.
    CQuietLoadScope quiet;
    // This factory would raise g_made to 2 if it were asked. No ticker runs here, so the worker
    // must also return without a tick.
    SetProgressSinkFactory([]() -> std::unique_ptr<IProgressSink> {
        ++g_made;
        return nullptr;
    });
    CProgressWorker inlineWorker([](CProgressWorker*, void*) -> int32_t { return 6; }, nullptr);
    EXPECT_EQ(inlineWorker.Run(), 6);
    SetProgressSinkFactory(nullptr);
    EXPECT_EQ(g_made, 1);
}

}  // namespace

#include "DialogsFixture.h"

#include "app/dialogs/ProgressDlg.h"
#include "platform/ui/Controls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace progress_dlg_test {

namespace {

using shelltest::DialogsTest;
using namespace std::chrono_literals;

constexpr UINT WM_DIALOG_SCRIPT = WM_USER + 71;
constexpr UINT ID_TEST_COMMAND = 40901;

// The dialog running a script inside its own modal loop (the only window whose messages that loop
// takes besides painting and timers), and noting whether a refresh ever left it visible.
class CScriptedProgressDlg : public CProgressDlg {
public:
    std::function<void()> script;
    bool everShown = false;
    int refreshes = 0;

    void Refresh() override
    {
        CProgressDlg::Refresh();
        ++refreshes;
        if (GetSafeHwnd() && IsWindowVisible()) everShown = true;
    }
    CString TextOf(int id) const
    {
        CString text;
        GetDlgItem(id)->GetWindowText(text);
        return text;
    }

protected:
    BOOL OnInitDialog() override
    {
        CProgressDlg::OnInitDialog();
        PostMessage(WM_DIALOG_SCRIPT);
        return TRUE;
    }
    LRESULT OnScript(WPARAM, LPARAM)
    {
        auto s = std::move(script);
        if (s) s();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScriptedProgressDlg, CProgressDlg)
    ON_MESSAGE(WM_DIALOG_SCRIPT, OnScript)
END_MESSAGE_MAP()

// A window of the main frame that counts the clicks and commands it gets.
class CCountingWnd : public CWnd {
public:
    int clicks = 0;
    int commands = 0;

protected:
    void OnLButtonDown(UINT, CPoint) { ++clicks; }
    void OnTestCommand() { ++commands; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingWnd, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_COMMAND(ID_TEST_COMMAND, OnTestCommand)
END_MESSAGE_MAP()

// Work that reports a quarter of its steps, then waits until the test lets it end.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool reached = false;
    bool released = false;
    bool sawCancel = false;

    void WaitReached()
    {
        std::unique_lock<std::mutex> g(lock);
        ASSERT_TRUE(cv.wait_for(g, 10s, [this] { return reached; }));
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            released = true;
        }
        cv.notify_all();
    }
};

int32_t GatedWork(CProgressWorker* worker, void* data)
{
    auto* gate = static_cast<Gate*>(data);
    worker->SetStatusText(CString("Reading"));
    worker->BeginStage(4);
    worker->Step(1);
    std::unique_lock<std::mutex> g(gate->lock);
    gate->reached = true;
    gate->cv.notify_all();
    gate->cv.wait_for(g, 10s, [gate] { return gate->released; });
    gate->sawCancel = worker->IsCancelled();
    return 42;
}

int32_t QuickWork(CProgressWorker* worker, void*)
{
    worker->Step(1);
    return 7;
}

class ProgressDlgTest : public DialogsTest {};

TEST_F(ProgressDlgTest, WorkEndingBeforeTheFirstRefreshIsNeverShown)
{
    CProgressWorker worker(QuickWork, nullptr);
    CScriptedProgressDlg dlg;
    dlg.script = [&] {
        ASSERT_TRUE(worker.WaitDone(10s));
        EXPECT_FALSE(dlg.IsWindowVisible());
        clock.Advance(499);
        AfxPumpPending();
        EXPECT_EQ(0, dlg.refreshes);
        clock.Advance(1);  // the first refresh sees the work done and ends the dialog
    };
    worker.SetSink(&dlg);
    EXPECT_EQ(7, worker.Run());
    EXPECT_EQ(1, dlg.refreshes);
    EXPECT_FALSE(dlg.everShown);
    EXPECT_TRUE(frame.IsWindowEnabled());
}

TEST_F(ProgressDlgTest, LongWorkShowsAtTheFirstRefreshWhileInputWaitsAndEndsAtTheRefreshAfterIt)
{
    CCountingWnd counter;
    ASSERT_TRUE(counter.Create(nullptr, "counter", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 40), &frame, 1));
    Gate gate;
    CProgressWorker worker(GatedWork, &gate);
    CScriptedProgressDlg dlg;
    dlg.script = [&] {
        gate.WaitReached();
        EXPECT_FALSE(frame.IsWindowEnabled());
        EXPECT_FALSE(dlg.IsWindowVisible());
        clock.Advance(500);
        AfxPumpPending();
        ASSERT_TRUE(dlg.IsWindowVisible());
        EXPECT_EQ(250, dlg.m_bar.GetPos());
        EXPECT_STREQ("Reading", dlg.TextOf(CProgressDlg::kStatus));
        EXPECT_STREQ("00:00:00", dlg.TextOf(CProgressDlg::kElapsed));

        // Commands for other windows wait until the work has ended; a click on the disabled main
        // window goes nowhere, then or later.
        CRect r;
        counter.GetWindowRect(&r);
        display.InjectClick(r.CenterPoint());
        counter.PostMessage(WM_COMMAND, ID_TEST_COMMAND);
        AfxPumpPending();
        EXPECT_EQ(0, counter.clicks);
        EXPECT_EQ(0, counter.commands);

        // 3725 s in: elapsed 01:02:05; a quarter done gives a total of four times that.
        clock.Advance(3725000 - 500);
        AfxPumpPending();
        EXPECT_STREQ("01:02:05", dlg.TextOf(CProgressDlg::kElapsed));
        EXPECT_STREQ("04:08:20", dlg.TextOf(CProgressDlg::kTotal));
        EXPECT_STREQ("03:06:15", dlg.TextOf(CProgressDlg::kRemaining));
        Screenshot("progress");

        Key(VK_RETURN);
        EXPECT_TRUE(dlg.IsWindowVisible());
        EXPECT_FALSE(worker.IsCancelled());
        Click(dlg.GetDlgItem(IDCANCEL));
        EXPECT_TRUE(worker.IsCancelled());
        EXPECT_FALSE(dlg.GetDlgItem(IDCANCEL)->IsWindowEnabled());
        EXPECT_TRUE(dlg.IsWindowVisible());  // Cancel only asks; the work decides

        gate.Release();
        ASSERT_TRUE(worker.WaitDone(10s));
        clock.Advance(499);
        AfxPumpPending();
        EXPECT_TRUE(dlg.IsWindowVisible());
        clock.Advance(1);
    };
    worker.SetSink(&dlg);
    EXPECT_EQ(42, worker.Run());
    EXPECT_TRUE(gate.sawCancel);
    EXPECT_TRUE(dlg.everShown);
    EXPECT_TRUE(frame.IsWindowEnabled());
    AfxPumpPending();
    EXPECT_EQ(1, counter.commands);
    EXPECT_EQ(0, counter.clicks);
    counter.DestroyWindow();
}

// Waits (on the worker thread) until the main window is disabled by a modal dialog.
int32_t WorkSeeingTheFrameDisabled(CProgressWorker*, void* data)
{
    HWND frame = static_cast<CWnd*>(data)->GetSafeHwnd();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (::IsWindowEnabled(frame) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return ::IsWindowEnabled(frame) ? 0 : 1;
}

TEST_F(ProgressDlgTest, InstalledDialogIsWhatWorkersShowAndQuietLoadShowsNothing)
{
    InstallProgressDialog();
    {
        // Inline under the quiet-load flag: no dialog, same result.
        CQuietLoadScope quiet;
        CProgressWorker worker(QuickWork, nullptr);
        EXPECT_EQ(7, worker.Run());
    }
    // Threaded: the installed dialog disables the frame while it runs; a helper moves the clock on.
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            clock.Advance(100);
            std::this_thread::sleep_for(2ms);
        }
    });
    CProgressWorker worker(WorkSeeingTheFrameDisabled, &frame);
    const int32_t result = worker.Run();
    stop = true;
    ticker.join();
    SetProgressSinkFactory(nullptr);
    EXPECT_EQ(1, result);
    EXPECT_TRUE(frame.IsWindowEnabled());
}

} // namespace

}  // namespace progress_dlg_test

// The progress dialog (template 309) that shows a CProgressWorker's work while it runs on the
// worker thread: a bar, the elapsed, remaining and total time, a status line and Cancel.
//
// The dialog is made hidden and runs its own modal loop with the owner disabled. Every 500 ms
// (timer 17) it refreshes its texts from the worker; the first tick shows it, and the first tick
// after the work is done ends it, so work of under 500 ms is never seen. Enter does nothing; Cancel
// raises the worker's cancel flag and disables itself, and the dialog still waits for the work.
#pragma once

#include "platform/ui/Dialog.h"
#include "tools/progress/ProgressWorker.h"

#include <atomic>
#include <cstdint>

constexpr UINT IDD_PROGRESS = 309;
constexpr int IDC_PROGRESS_BAR = 2042;
constexpr int IDC_PROGRESS_ELAPSED = 2049;
constexpr int IDC_PROGRESS_REMAINING = 2050;
constexpr int IDC_PROGRESS_TOTAL = 2051;
constexpr int IDC_PROGRESS_STATUS = 2052;
constexpr UINT_PTR kProgressTimer = 17;

class CProgressDlg : public CDialog, public IProgressSink {
public:
    CProgressDlg();

    // IProgressSink: runs the dialog until the worker is done.
    void RunModal(CProgressWorker& worker) override;
    // Bar, times and status from the worker; ends the dialog when the work is done, else shows it.
    virtual void Refresh();

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    // Whether the dialog was ever shown, and how many refreshes ran (tests watch them from the
    // worker thread).
    bool WasShown() const { return m_shown.load(std::memory_order_acquire); }
    int GetRefreshCount() const { return m_refreshes.load(std::memory_order_acquire); }
    bool IsTimerRunning() const { return m_timerRunning.load(std::memory_order_acquire); }

protected:
    void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    CProgressWorker* m_worker = nullptr;
    uint64_t m_startMs = 0;
    std::atomic<bool> m_shown {false};
    std::atomic<int> m_refreshes {0};
    std::atomic<bool> m_timerRunning {false};
};

// Runs the worker as the program runs long work: inline while the quiet-load flag is set, else
// on the worker thread with the progress dialog. Answers the callback's result.
int32_t RunWithProgressDialog(CProgressWorker& worker);

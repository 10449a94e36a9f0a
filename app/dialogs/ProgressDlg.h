// The progress of long work (template 309): a bar, the elapsed, remaining and estimated total
// times, a status line and a Cancel button. It is what a CProgressWorker shows while its callback
// runs on the worker thread.
//
// The dialog refreshes every 500 ms (timer 17). Its first show is suppressed, so work that ends
// before the first refresh is never seen; otherwise it shows at the first refresh and ends at the
// first refresh after the work is done. While it runs, the main window is disabled and its loop
// takes only the dialog's own messages, painting and timers: other input and commands wait in the
// queue until the work has ended. Enter does nothing; Cancel (or Escape) raises the worker's
// cancel flag and disables itself, and the dialog still waits for the work.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "tools/progress/ProgressWorker.h"

class CProgressDlg : public CDialog, public IProgressSink {
    DECLARE_DYNAMIC(CProgressDlg)
public:
    static constexpr UINT kTemplate = 309;
    static constexpr UINT kTimer = 17;
    static constexpr int kBar = 2042;
    static constexpr int kElapsed = 2049;
    static constexpr int kRemaining = 2050;
    static constexpr int kTotal = 2051;
    static constexpr int kStatus = 2052;

    explicit CProgressDlg(CWnd* pParentWnd = nullptr);

    // Runs the dialog modally until the worker's work is done.
    void RunModal(CProgressWorker& worker) override;

    // Bar, times and status from the worker; ends the dialog once the work is done, else shows it.
    virtual void Refresh();

    CProgressWorker* GetWorker() const { return m_worker; }
    bool IsShowSuppressed() const { return m_suppressShow; }

    CProgressCtrl m_bar;
    CStatic m_elapsed;
    CStatic m_remaining;
    CStatic m_total;
    CStatic m_status;
    CButton m_cancel;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    int RunModalLoop(DWORD dwFlags = 0) override;
    void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    CProgressWorker* m_worker = nullptr;
    bool m_suppressShow = true;
    DWORD m_startTick;  // the timer clock at construction
};

// Makes every worker without a sink of its own show the progress dialog.
void InstallProgressDialog();

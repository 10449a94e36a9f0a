/*
 * Shows a worker's progress in a modal dialog and holds the caller until the work is over.
 * RunWithProgressDialog lends the dialog to the worker as its sink for one run. RunModal sets the
 * worker and start time before the window exists, because the timer's Refresh needs both. The tick
 * that finds the work done ends the modal loop.
 */
#include "tools/dialogs/ProgressDlg.h"

#include "platform/ui/CommonControls.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg() : CDialog(IDD_PROGRESS) {}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(kProgressTimer, CProgressWorker::kRefreshPeriodMs, nullptr);
    m_timerRunning.store(true, std::memory_order_release);
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS_BAR))
        bar->SendMessage(PBM_SETRANGE32, 0, CProgressWorker::kBarRange);
    return TRUE;
}

void CProgressDlg::OnTimer(UINT_PTR) { Refresh(); }

void CProgressDlg::Refresh()
{
    if (!m_worker)
        return;
    // Elapsed time on the timers' clock, so that a virtual clock drives the texts too.
    const DWORD elapsed = static_cast<DWORD>(ui::NowMs() - m_startMs);
    // The elapsed time is added to the worker's own start tick: a start of 1000 and 500 ms passed
    // give 1500.
    m_worker->RefreshAt(m_worker->GetStartTick() + elapsed);
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS_BAR))
        bar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(m_worker->GetBarPosition()));
    SetDlgItemText(IDC_PROGRESS_ELAPSED, m_worker->GetElapsedText());
    SetDlgItemText(IDC_PROGRESS_REMAINING, m_worker->GetRemainingText());
    SetDlgItemText(IDC_PROGRESS_TOTAL, m_worker->GetTotalText());
    const CString status = m_worker->GetStatusText();
    // An empty status leaves the previous text standing.
    if (!status.IsEmpty())
        SetDlgItemText(IDC_PROGRESS_STATUS, status);
    if (m_worker->IsDone()) {
        KillTimer(kProgressTimer);
        m_timerRunning.store(false, std::memory_order_release);
        EndModalLoop(0);
    } else if (!m_shown) {
        ShowWindow(SW_SHOW);
        m_shown.store(true, std::memory_order_release);
    }
    m_refreshes.fetch_add(1, std::memory_order_acq_rel);
}

// The base class is not called, so the loop runs on until Refresh sees the work done.
void CProgressDlg::OnCancel()
{
    if (m_worker)
        m_worker->OnCancel();
    if (CWnd* button = GetDlgItem(IDCANCEL))
        button->EnableWindow(FALSE);
}

void CProgressDlg::RunModal(CProgressWorker& worker)
{
    m_worker = &worker;
    m_startMs = ui::NowMs();
    m_shown.store(false);
    CWnd* owner = AfxGetMainWnd();
    // An owner that was already disabled is left so, and is not enabled at the end.
    const bool disable = owner && owner->m_hWnd && owner->IsWindowEnabled();
    if (disable)
        owner->EnableWindow(FALSE);
    // Made hidden: only the first timer tick shows it.
    if (Create(IDD_PROGRESS, owner)) {
        RunModalLoop(0);
    }
    if (disable && ::IsWindow(owner->m_hWnd))
        owner->EnableWindow(TRUE);
    if (m_hWnd)
        DestroyWindow();
    // The work may still be finishing its last step when the window went another way.
    worker.WaitDone(std::chrono::hours(24));
    m_worker = nullptr;
}

int32_t RunWithProgressDialog(CProgressWorker& worker)
{
    CProgressDlg dialog;
    worker.SetSink(&dialog);
    const int32_t result = worker.Run();
    // The dialog is a local, so the worker must not keep a pointer to it.
    worker.SetSink(nullptr);
    return result;
}

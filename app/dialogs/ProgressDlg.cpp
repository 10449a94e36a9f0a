#include "app/dialogs/ProgressDlg.h"

#include "platform/ui/DataExchange.h"

#include <memory>

IMPLEMENT_DYNAMIC(CProgressDlg, CDialog)

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(CWnd* pParentWnd) : CDialog(kTemplate, pParentWnd), m_startTick(GetTickCount()) {}

void CProgressDlg::RunModal(CProgressWorker& worker)
{
    m_worker = &worker;
    DoModal();
    m_worker = nullptr;
}

void CProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kBar, m_bar);
    DDX_Control(pDX, kElapsed, m_elapsed);
    DDX_Control(pDX, kRemaining, m_remaining);
    DDX_Control(pDX, kTotal, m_total);
    DDX_Control(pDX, kStatus, m_status);
    DDX_Control(pDX, IDCANCEL, m_cancel);
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(kTimer, CProgressWorker::kRefreshPeriodMs, nullptr);
    m_bar.SetRange32(0, CProgressWorker::kBarRange);
    return TRUE;
}

int CProgressDlg::RunModalLoop(DWORD dwFlags)
{
    // The modal start shows the dialog; that first show is taken back, so that short work is
    // never seen. The first refresh shows it.
    if (m_suppressShow) {
        m_suppressShow = false;
        if (IsWindowVisible()) ShowWindow(SW_HIDE);
    }
    return CDialog::RunModalLoop(dwFlags | MLF_LIMITED);
}

void CProgressDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTimer) Refresh();
    CDialog::OnTimer(nIDEvent);
}

void CProgressDlg::Refresh()
{
    if (!m_worker) return;
    // The worker counts from its own start; the dialog's clock is the one its timer runs on.
    const DWORD elapsedMs = GetTickCount() - m_startTick;
    m_worker->RefreshAt(m_worker->GetStartTick() + elapsedMs);
    m_bar.SetPos(m_worker->GetBarPosition());
    m_elapsed.SetWindowText(m_worker->GetElapsedText());
    m_remaining.SetWindowText(m_worker->GetRemainingText());
    m_total.SetWindowText(m_worker->GetTotalText());
    m_status.SetWindowText(m_worker->GetStatusText());
    if (m_worker->IsDone()) {
        KillTimer(kTimer);
        EndDialog(0);
    } else if (!IsWindowVisible()) {
        ShowWindow(SW_SHOW);
    }
}

void CProgressDlg::OnOK()
{
    // Enter never closes the dialog.
}

void CProgressDlg::OnCancel()
{
    if (m_worker) m_worker->OnCancel();
    if (m_cancel.GetSafeHwnd()) m_cancel.EnableWindow(FALSE);
}

BOOL CProgressDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter would click the focused Cancel button: it does nothing here.
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR) && pMsg->wParam == VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void InstallProgressDialog()
{
    SetProgressSinkFactory([]() -> std::unique_ptr<IProgressSink> { return std::make_unique<CProgressDlg>(); });
}

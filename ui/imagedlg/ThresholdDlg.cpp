/*
 * Lets the user pick a level from 0 to 255 on a slider, with a percentage that follows it. The
 * level lives in the slider while the dialog is open and reaches m_nLevel through UpdateData, on
 * OK or "Preview".
 */
#include "ui/imagedlg/ThresholdDlg.h"

#include "platform/ui/CommonControls.h"
#include "platform/ui/DataExchange.h"

IMPLEMENT_DYNAMIC(CThresholdDlg, CDialog)

BEGIN_MESSAGE_MAP(CThresholdDlg, CDialog)
    ON_WM_HSCROLL()
    ON_BN_CLICKED(CThresholdDlg::kPreview, OnPreview)
END_MESSAGE_MAP()

CThresholdDlg::CThresholdDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

BOOL CThresholdDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Reopens at the place OnPreview stored, when the same object is run again.
    if (m_rcWindow.left != m_rcWindow.right) MoveWindow(&m_rcWindow);
    if (!m_bShowExplanation)
        if (CWnd* w = GetDlgItem(kExplanation)) w->ShowWindow(SW_HIDE);
    if (!m_bShowApplyToAll)
        if (CWnd* w = GetDlgItem(kApplyToAll)) w->ShowWindow(SW_HIDE);
    if (CWnd* slider = GetDlgItem(kLevelSlider)) {
        slider->SendMessage(TBM_SETRANGEMIN, FALSE, 0);
        slider->SendMessage(TBM_SETRANGEMAX, TRUE, 255);
    }
    // The range must be set first: a slider starts with 0 to 100 and would cut a level of 180 to
    // 100.
    UpdateData(FALSE);
    ShowPercent(m_nLevel);
    return TRUE;
}

void CThresholdDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Slider(pDX, kLevelSlider, m_nLevel);
    DDX_Check(pDX, kApplyToAll, m_bApplyToAll);
}

void CThresholdDlg::ShowPercent(int level)
{
    CString text;
    // Whole percent, rounded down: 128 shows as 50%, 254 as 99% and only 255 as 100%.
    text.Format("%d%%", level * 100 / 255);
    SetDlgItemText(kPercent, text);
}

void CThresholdDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    // Only the two thumb codes carry the position in nPos; for keys and clicks on the track the
    // slider is asked.
    if (nSBCode == TB_THUMBPOSITION || nSBCode == TB_THUMBTRACK) {
        ShowPercent(static_cast<int>(nPos));
    } else if (CWnd* slider = GetDlgItem(kLevelSlider)) {
        ShowPercent(static_cast<int>(slider->SendMessage(TBM_GETPOS)));
    }
}

void CThresholdDlg::OnPreview()
{
    // EndDialog transfers no data, so the controls are read and the window's place taken before
    // it.
    UpdateData(TRUE);
    GetWindowRect(&m_rcWindow);
    EndDialog(kPreview);
}

int ShowThresholdDialog(int proposed)
{
    CThresholdDlg dlg;
    dlg.m_nLevel = proposed;
    dlg.m_bShowApplyToAll = false;
    return dlg.DoModal() == IDOK ? dlg.m_nLevel : proposed;
}

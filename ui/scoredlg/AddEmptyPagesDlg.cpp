/*
 * Asks for a number of systems and of bars per system, each held to its range by its spin button
 * and by a check when the fields are read back.
 */
#include "ui/scoredlg/AddEmptyPagesDlg.h"

#include "platform/ui/CommonControls.h"
#include "platform/ui/DataExchange.h"

IMPLEMENT_DYNAMIC(CAddEmptyPagesDlg, CDialog)

CAddEmptyPagesDlg::CAddEmptyPagesDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CAddEmptyPagesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kSystems, m_systems);
    // The check directly follows its field's DDX_Text, so that a failure points at that field.
    if (pDX->m_bSaveAndValidate)
        DDV_MinMaxInt(pDX, m_systems, kMinSystems, kMaxSystems);
    DDX_Text(pDX, kBarsPerSystem, m_barsPerSystem);
    if (pDX->m_bSaveAndValidate)
        DDV_MinMaxInt(pDX, m_barsPerSystem, kMinBarsPerSystem, kMaxBarsPerSystem);
}

BOOL CAddEmptyPagesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SendDlgItemMessage(kSystemsSpin, UDM_SETRANGE32, kMinSystems, kMaxSystems);
    SendDlgItemMessage(kBarsPerSystemSpin, UDM_SETRANGE32, kMinBarsPerSystem, kMaxBarsPerSystem);
    return TRUE;
}

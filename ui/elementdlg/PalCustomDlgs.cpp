/*
 * Moves two numbers between edit fields and members, with one range for spin controls and OK
 * check.
 */
#include "ui/elementdlg/PalCustomDlgs.h"

#include "platform/ui/CommonControls.h"
#include "platform/ui/DataExchange.h"

IMPLEMENT_DYNAMIC(CPalCustomTimeSignatureDlg, CDialog)
IMPLEMENT_DYNAMIC(CPalCustomRhytmicGroupDlg, CDialog)

BOOL CPalNumberPairDlg::OnInitDialog()
{
    for (int spin : {kFirstSpin, kSecondSpin})
        if (auto* ctrl = Control<CSpinButtonCtrl>(spin))
            ctrl->SetRange32(kMin, kMax);
    return CDialog::OnInitDialog();
}

void CPalNumberPairDlg::DoDataExchange(CDataExchange* pDX)
{
    // Each range check follows its own transfer, since a failure returns the focus to the control
    // last exchanged.
    DDX_Text(pDX, kFirst, m_nFirst);
    DDV_MinMaxInt(pDX, m_nFirst, kMin, kMax);
    DDX_Text(pDX, kSecond, m_nSecond);
    DDV_MinMaxInt(pDX, m_nSecond, kMin, kMax);
}

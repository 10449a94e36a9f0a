/*
 * Lets the user pick what a unify operation should cover and holds the answers in public members
 * for the caller. Values go from members to controls when the dialog opens and back on each option
 * click and on OK. The enabled state of the dependent controls follows from the members, so the
 * members must be refreshed first. The remember box takes its own path to property 530.
 */
#include "tools/unify/UnifyScoreDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "platform/ui/DataExchange.h"

IMPLEMENT_DYNAMIC(CUnifyScoreDlg, CDialog)

BEGIN_MESSAGE_MAP(CUnifyScoreDlg, CDialog)
    ON_BN_CLICKED(kKeys, OnOptionClicked)
    ON_BN_CLICKED(kClefs, OnOptionClicked)
    ON_BN_CLICKED(kLayout, OnOptionClicked)
    ON_BN_CLICKED(kRemember, OnRememberClicked)
END_MESSAGE_MAP()

CUnifyScoreDlg::CUnifyScoreDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd)
{
    m_remember = AppGetBool(kRememberProperty) ? 0 : 1;
}

void CUnifyScoreDlg::StoreRemembered() const
{
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetBool(kRememberProperty, m_remember == 0);
}

void CUnifyScoreDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, kKeys, m_keys);
    DDX_Radio(pDX, kKeysPerBar, m_keysChoice);
    DDX_Check(pDX, kTimes, m_times);
    DDX_Check(pDX, kClefs, m_clefs);
    DDX_Check(pDX, kClefRemoval, m_clefRemoval);
    DDX_Check(pDX, kLayout, m_layout);
    DDX_Radio(pDX, kLayoutFromCursor, m_layoutReference);
    DDX_Check(pDX, kRemember, m_remember);
}

BOOL CUnifyScoreDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    EnableControls();
    return TRUE;
}

void CUnifyScoreDlg::EnableControls()
{
    const auto enable = [this](int id, int on) {
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on ? TRUE : FALSE);
    };
    enable(kKeysPerBar, m_keys);
    enable(kKeysPerStaff, m_keys);
    enable(kClefRemoval, m_clefs);
    enable(kLayoutFromCursor, m_layout);
    enable(kLayoutFromFirst, m_layout);
}

void CUnifyScoreDlg::OnOptionClicked()
{
    UpdateData(TRUE);
    EnableControls();
}

// Reads this one box at once, since Cancel transfers no data and StoreRemembered would otherwise
// write the old state.
void CUnifyScoreDlg::OnRememberClicked()
{
    m_remember = IsDlgButtonChecked(kRemember) ? 1 : 0;
}

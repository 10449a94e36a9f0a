/*
 * Lets the user choose part, page or bar and a number for it, with one number field shared by the
 * three kinds. s_kind says whose minimum, maximum and current number the field shows, so on a
 * change of kind the field is read before s_kind moves on. A line drawn in OnPaint joins the
 * chosen radio button to the number's label. After OK, GetKind and GetTarget give the answer.
 */
#include "ui/scoredlg/GotoDlg.h"

#include "platform/ui/CommonControls.h"

int CGotoDlg::s_kind = CGotoDlg::kPage;

IMPLEMENT_DYNAMIC(CGotoDlg, CDialog)

BEGIN_MESSAGE_MAP(CGotoDlg, CDialog)
    ON_BN_CLICKED(kPartRadio, OnKindClicked)
    ON_BN_CLICKED(kPageRadio, OnKindClicked)
    ON_BN_CLICKED(kBarRadio, OnKindClicked)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CGotoDlg::CGotoDlg(CWnd* pParentWnd, DWORD* pAppFlags) : CDialog(IDD, pParentWnd)
{
    if (!pAppFlags)
        return;
    // The two bits hold the kind plus one, 0 meaning no request: 0x200 shifts to 2 and selects
    // kind 1, page.
    const DWORD field = (*pAppFlags & kFlagsField) >> 8;
    if (field != 0) {
        SetKind(static_cast<int>(field) - 1);
        *pAppFlags &= ~kFlagsField;
    }
}

void CGotoDlg::SetKind(int kind)
{
    if (kind >= 0 && kind < kKinds)
        s_kind = kind;
}

int CGotoDlg::CheckedKind()
{
    const int id = GetCheckedRadioButton(kPartRadio, kBarRadio);
    // With no button checked the call returns 0, and the remembered kind stands.
    return id >= kPartRadio && id <= kBarRadio ? id - kPartRadio : s_kind;
}

void CGotoDlg::ShowRange()
{
    CString text;
    text.Format("%d ... %d", m_min[s_kind], m_max[s_kind]);
    SetDlgItemText(kRange, text);
    SendDlgItemMessage(kNumberSpin, UDM_SETRANGE32, static_cast<WPARAM>(m_min[s_kind]), m_max[s_kind]);
}

void CGotoDlg::ShowCurrent()
{
    SendDlgItemMessage(kNumberSpin, UDM_SETPOS32, 0, m_current[s_kind]);
    SetDlgItemInt(kNumber, static_cast<UINT>(m_current[s_kind]));
}

void CGotoDlg::ReadCurrent()
{
    BOOL translated = FALSE;
    const int value = static_cast<int>(GetDlgItemInt(kNumber, &translated, TRUE));
    // A field that holds no number leaves the kind's number as it was.
    if (translated) {
        int kept = value;
        // The minimum is applied last and so wins if the two cross. With 1 to 12, 40 becomes 12
        // and 0 becomes 1.
        if (kept > m_max[s_kind])
            kept = m_max[s_kind];
        if (kept < m_min[s_kind])
            kept = m_min[s_kind];
        m_current[s_kind] = kept;
    }
    m_newView = IsDlgButtonChecked(kNewView) ? TRUE : FALSE;
}

BOOL CGotoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* box = GetDlgItem(kNewView))
        box->ShowWindow(SW_HIDE);
    CheckRadioButton(kPartRadio, kBarRadio, kPartRadio + s_kind);
    ShowRange();
    ShowCurrent();
    return TRUE;
}

void CGotoDlg::OnKindClicked()
{
    CRect area;
    if (CWnd* label = GetDlgItem(kNumberLabel)) {
        CRect labelRect;
        CRect radios;
        label->GetWindowRect(&labelRect);
        GetDlgItem(kPartRadio)->GetWindowRect(&radios);
        CRect last;
        GetDlgItem(kBarRadio)->GetWindowRect(&last);
        // The strip between the radio buttons and the label holds the old line; repainting it
        // removes that line and draws the new one.
        area.SetRect(radios.left, radios.top, labelRect.left, last.bottom);
        ScreenToClient(&area);
        InvalidateRect(&area);
    }
    // The new button is already checked but s_kind is still the old kind: a 7 typed for pages goes
    // to m_current[kPage] before the field is refilled.
    ReadCurrent();
    s_kind = CheckedKind();
    ShowRange();
    ShowCurrent();
    if (CWnd* spin = GetDlgItem(kNumberSpin))
        spin->Invalidate();
}

void CGotoDlg::OnPaint()
{
    CPaintDC dc(this);
    CWnd* radio = GetDlgItem(kPartRadio + CheckedKind());
    CWnd* label = GetDlgItem(kNumberLabel);
    if (!radio || !label)
        return;
    CRect from;
    CRect to;
    radio->GetWindowRect(&from);
    label->GetWindowRect(&to);
    ScreenToClient(&from);
    ScreenToClient(&to);
    dc.MoveTo(from.right, from.CenterPoint().y);
    dc.LineTo(to.left, to.CenterPoint().y);
}

void CGotoDlg::OnOK()
{
    s_kind = CheckedKind();
    ReadCurrent();
    EndDialog(IDOK);
}

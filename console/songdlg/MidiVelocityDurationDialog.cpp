/*
 * Keeps two percentages in step between an edit, a scroll bar and a member. Typing is checked at
 * each change by CheckText, but the number is taken over only when the edit loses focus, by
 * TakeText. Scrolling computes a new position instead. Both paths end in Show, which sets member,
 * bar and text together, and RunVelocityDurationDialog hands the results to the caller.
 */
#include "console/songdlg/MidiVelocityDurationDialog.h"

#include "platform/core/MessageBox.h"
#include "platform/ui/DataExchange.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CMidiVelocityDurationDialog, CDialog)

BEGIN_MESSAGE_MAP(CMidiVelocityDurationDialog, CDialog)
    ON_WM_HSCROLL()
    ON_CONTROL(EN_SETFOCUS, CMidiVelocityDurationDialog::kVelocity, OnVelocityFocus)
    ON_CONTROL(EN_SETFOCUS, CMidiVelocityDurationDialog::kDuration, OnDurationFocus)
    ON_CONTROL(EN_CHANGE, CMidiVelocityDurationDialog::kVelocity, OnVelocityChange)
    ON_CONTROL(EN_CHANGE, CMidiVelocityDurationDialog::kDuration, OnDurationChange)
    ON_CONTROL(EN_KILLFOCUS, CMidiVelocityDurationDialog::kVelocity, OnVelocityKillFocus)
    ON_CONTROL(EN_KILLFOCUS, CMidiVelocityDurationDialog::kDuration, OnDurationKillFocus)
END_MESSAGE_MAP()

CMidiVelocityDurationDialog::CMidiVelocityDurationDialog(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CMidiVelocityDurationDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kVelocity, m_velocityEdit);
    DDX_Control(pDX, kDuration, m_durationEdit);
    DDX_Control(pDX, kVelocityBar, m_velocityBar);
    DDX_Control(pDX, kDurationBar, m_durationBar);
    DDX_Text(pDX, kVelocity, m_velocity);
    DDX_Text(pDX, kDuration, m_duration);
}

BOOL CMidiVelocityDurationDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_velocityBar.SetScrollRange(kBarMinimum, kBarMaximum, FALSE);
    m_durationBar.SetScrollRange(kBarMinimum, kBarMaximum, FALSE);
    Show(m_velocityEdit, m_velocityBar, m_velocity, m_velocity);
    Show(m_durationEdit, m_durationBar, m_duration, m_duration);
    m_velocityEdit.EmptyUndoBuffer();
    m_durationEdit.EmptyUndoBuffer();
    return TRUE;
}

// The bar's range only grows: typing 350 makes it 0 to 350, and it stays so for later, smaller
// values. The lower limit of 1 applies to the bar as well, so dragging it to 0 shows 1.
void CMidiVelocityDurationDialog::Show(CEdit& edit, CScrollBar& bar, UINT& percent, UINT value)
{
    percent = std::max(value, 1u);
    int low = 0;
    int high = 0;
    bar.GetScrollRange(&low, &high);
    const int shown = static_cast<int>(std::min<UINT>(percent, 0x7FFFFFFF));
    if (shown < low || shown > high)
        bar.SetScrollRange(std::min(low, shown), std::max(high, shown), FALSE);
    bar.SetScrollPos(shown);
    CString text;
    text.Format("%d", shown);
    // This notifies a change and so runs CheckText, which accepts the text because it is a number
    // of at least 1.
    edit.SetWindowText(text);
    edit.EmptyUndoBuffer();
}

void CMidiVelocityDurationDialog::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // Scroll messages of both bars arrive here, and the pointer is null when a message comes from
    // no control, so the bar is told by its window handle.
    const bool velocity = pScrollBar && pScrollBar->GetSafeHwnd() == m_velocityBar.GetSafeHwnd();
    const bool duration = pScrollBar && pScrollBar->GetSafeHwnd() == m_durationBar.GetSafeHwnd();
    if (!velocity && !duration)
        return;
    CScrollBar& bar = velocity ? m_velocityBar : m_durationBar;
    int low = 0;
    int high = 0;
    bar.GetScrollRange(&low, &high);
    int value = bar.GetScrollPos();
    switch (nSBCode) {
    case SB_LINELEFT: value -= 1; break;
    case SB_LINERIGHT: value += 1; break;
    case SB_PAGELEFT: value -= 10; break;
    case SB_PAGERIGHT: value += 10; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: value = static_cast<int>(nPos); break;
    case SB_LEFT: value = low; break;
    case SB_RIGHT: value = high; break;
    // Other codes, such as the one that ends a scroll, carry no new position.
    default: return;
    }
    // Scrolling stays within the current range: a page right from 195 gives 200, or 205 once the
    // range has been widened.
    value = std::clamp(value, low, high);
    if (velocity)
        Show(m_velocityEdit, m_velocityBar, m_velocity, static_cast<UINT>(value));
    else
        Show(m_durationEdit, m_durationBar, m_duration, static_cast<UINT>(value));
}

void CMidiVelocityDurationDialog::Refuse(CEdit& edit)
{
    // With nothing to undo the text stays as it is, and only the beep and the selection tell the
    // user.
    if (edit.CanUndo()) {
        m_refusing = true;
        edit.Undo();
        m_refusing = false;
    }
    MessageBeep(MB_ICONHAND);
    edit.SetSel(0, -1);
}

bool CMidiVelocityDurationDialog::CheckText(CEdit& edit)
{
    if (!edit.GetSafeHwnd() || m_refusing)
        return false;
    CString text;
    edit.GetWindowText(text);
    const char* s = text.GetString();
    bool digits = true;
    bool nonZero = false;
    for (const char* c = s; *c; ++c) {
        digits = digits && *c >= '0' && *c <= '9';
        nonZero = nonZero || (*c >= '1' && *c <= '9');
    }
    // Deleting the 1 of 100 leaves 00 and is refused, while 05 passes because one digit is not
    // zero. An empty text passes too, so that a number can be cleared and retyped.
    if (!digits || (!text.IsEmpty() && !nonZero)) {
        Refuse(edit);
        return false;
    }
    // The undo buffer is kept for an empty text: if the edit is left empty, Refuse can then undo
    // the last deletion.
    if (!text.IsEmpty())
        edit.EmptyUndoBuffer();
    return true;
}

void CMidiVelocityDurationDialog::TakeText(CEdit& edit, CScrollBar& bar, UINT& percent)
{
    CString text;
    edit.GetWindowText(text);
    // Testing the first character is enough here, since CheckText has refused other non-digits as
    // they were entered.
    if (text.IsEmpty() || text[0] < '0' || text[0] > '9') {
        Refuse(edit);
        return;
    }
    // strtoul stops at the largest unsigned long on overflow, so a very long number ends at the
    // cap below instead of wrapping round.
    const unsigned long value = std::strtoul(text.GetString(), nullptr, 10);
    Show(edit, bar, percent, static_cast<UINT>(std::min<unsigned long>(value, 0x7FFFFFFF)));
}

bool RunVelocityDurationDialog(int& velocityPercent, int& durationPercent, CWnd* owner)
{
    CMidiVelocityDurationDialog dlg(owner);
    // A negative percentage counts as 0, which Show then raises to 1.
    dlg.m_velocity = static_cast<UINT>(std::max(velocityPercent, 0));
    dlg.m_duration = static_cast<UINT>(std::max(durationPercent, 0));
    // On Cancel the caller's two values stay untouched.
    if (dlg.DoModal() != IDOK)
        return false;
    velocityPercent = static_cast<int>(std::min<UINT>(dlg.m_velocity, 0x7FFFFFFF));
    durationPercent = static_cast<int>(std::min<UINT>(dlg.m_duration, 0x7FFFFFFF));
    return true;
}

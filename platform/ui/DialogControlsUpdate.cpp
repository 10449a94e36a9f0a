// The update of a window's child controls through the command-update route, as control bars and
// modeless dialogs run it when the thread is idle.
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

namespace {

// A CCmdUI whose handlers act on the control itself.
class CControlCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        if (m_pOther && (m_pOther->IsWindowEnabled() != FALSE) != (on != FALSE)) {
            // A control that loses its enabled state must not keep the focus.
            if (!on && CWnd::GetFocus() == m_pOther)
                if (CWnd* parent = m_pOther->GetParent())
                    parent->SetFocus();
            m_pOther->EnableWindow(on);
        }
    }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) &&
            m_pOther->SendMessage(BM_GETCHECK) != check)
            m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(LPCSTR text) override
    {
        CCmdUI::SetText(text);
        if (!m_pOther)
            return;
        CString now;
        m_pOther->GetWindowText(now);
        if (now != (text ? text : ""))
            m_pOther->SetWindowText(text);
    }
};

// Push buttons are the only controls disabled for want of a handler.
bool IsPushButton(CWnd* control)
{
    if (!(control->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON))
        return false;
    const DWORD type = control->GetStyle() & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

}  // namespace

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (!m_hWnd)
        return;
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        const int id = child->GetDlgCtrlID();
        if (id <= 0 || id == 0xFFFF)
            continue;
        CControlCmdUI state;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = child;
        if (OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr))
            continue;
        state.DoUpdate(pTarget, bDisableIfNoHndler && IsPushButton(child));
    }
}

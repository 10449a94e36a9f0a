// The tool box bar: its controls' layout in rows or columns, their update and the sub boxes.
#include "ui/toolbox/ToolBox.h"

#include "platform/core/StringTable.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Frame.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CKRToolBox, CControlBar)

CKRToolBox::~CKRToolBox()
{
    // The tip window goes before the controls, whose windows it has subclassed through
    // TTF_SUBCLASS.
    if (m_tips && m_tips->m_hWnd)
        m_tips->DestroyWindow();
    m_tips.reset();
    // The controls go before the bar's window.
    m_controls.clear();
    if (m_hWnd)
        DestroyWindow();
}

bool CKRToolBox::CreateBarWindow(CFrameWnd* pParent, DWORD dwStyle, UINT nID, const CString& text)
{
    if (!pParent || !pParent->m_hWnd)
        return false;
    m_pFrame = pParent;
    // Only the alignment bits of dwStyle reach the window style; SetBarStyle gets the whole value.
    if (!CreateBar(pParent, WS_CHILD | WS_VISIBLE | (dwStyle & CBRS_ALIGN_ANY), nID))
        return false;
    SetBarStyle(dwStyle);
    SetWindowText(text);
    if (dwStyle & CBRS_TOOLTIPS) {
        auto tips = std::make_unique<CToolTipCtrl>();
        // A tip window that can't be made doesn't fail the bar: m_tips stays null and AddTip then
        // does nothing.
        if (tips->Create(this, TTS_ALWAYSTIP))
            m_tips = std::move(tips);
    }
    return true;
}

CString CKRToolBox::ToolTipText(int command)
{
    CString text;
    if (command <= 0 || !AfxLoadString(static_cast<UINT>(command), text))
        return CString();
    // "Start playback\nPlay" gives "Play"; a string without a newline is used whole.
    const int newline = text.ReverseFind('\n');
    return newline < 0 ? text : text.Mid(newline + 1);
}

void CKRToolBox::AddTip(CKRToolBoxCtrl* control)
{
    // Separators (command 0) and controls with command -1 get no tip.
    if (!m_tips || !control || !control->m_hWnd || control->GetCommandId() <= 0)
        return;
    TOOLINFO ti;
    // The tool is identified by its window handle, and subclassing lets the tip see the mouse
    // without relayed messages. The text callback makes it send TTN_NEEDTEXT to the bar, which
    // OnNotify answers.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = m_hWnd;
    ti.uId = reinterpret_cast<UINT_PTR>(control->m_hWnd);
    ti.lpszText = LPSTR_TEXTCALLBACK;
    m_tips->SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CKRToolBox::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->code == TTN_NEEDTEXT && m_tips && hdr->hwndFrom == m_tips->m_hWnd) {
        // The tool is the control's window; its id is the command it sends now.
        HWND tool = reinterpret_cast<HWND>(hdr->idFrom);
        CWnd* control = ::IsWindow(tool) ? CWnd::FromHandle(tool) : nullptr;
        // The tip reads the text through the pointer after this returns, so the string has to live
        // in a member; a local would be gone by then.
        m_tipText = control ? ToolTipText(control->GetDlgCtrlID()) : CString();
        reinterpret_cast<NMTTDISPINFO*>(lParam)->lpszText = const_cast<LPSTR>(static_cast<LPCSTR>(m_tipText));
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CControlBar::OnNotify(wParam, lParam, pResult);
}

BOOL CKRToolBox::Create(CFrameWnd* pParent, DWORD dwStyle, UINT nID)
{
    CString text;
    AfxLoadString(nID, text);
    return CreateBarWindow(pParent, dwStyle, nID, text) ? TRUE : FALSE;
}

CKRToolBoxBtn* CKRToolBox::AddButton(int command, UINT normal, UINT hover, UINT disabled, UINT pressed)
{
    // The button takes the cell size in force now, so set m_nCellWidth and m_nCellHeight before
    // adding. It gets a window only if the bar already has one. The returned pointer stays owned
    // by m_controls.
    auto button = std::make_unique<CKRToolBoxBtn>(this, command, normal, hover, disabled, pressed, m_nCellWidth, m_nCellHeight);
    if (m_hWnd && button->CreateControl(this, static_cast<UINT>(command)))
        AddTip(button.get());
    CKRToolBoxBtn* made = button.get();
    m_controls.push_back(std::move(button));
    return made;
}

CKRToolBoxSeparator* CKRToolBox::AddSeparator()
{
    auto separator = std::make_unique<CKRToolBoxSeparator>(this, m_nCellHeight);
    if (m_hWnd)
        separator->CreateControl(this, 0);
    CKRToolBoxSeparator* made = separator.get();
    m_controls.push_back(std::move(separator));
    return made;
}

CSize CKRToolBox::Layout(bool horizontal)
{
    // Places the controls from a margin of 2 and returns the size they need. In rows with
    // m_nColumns = 2, three 40 x 40 buttons land at (2,2), (42,2) and (2,42), and the result is 84
    // x 84. The next row starts below the last control of the row before, so controls in a row
    // should share a height.
    int x = 2;
    int y = 2;
    int count = 0;
    CSize extent(0, 0);
    for (auto& control : m_controls) {
        // The direction is set before the size is read, because a separator swaps its width and
        // height with it.
        if (horizontal)
            control->SetHorizontal();
        else
            control->SetVertical();
        const int w = control->GetWidth();
        const int h = control->GetHeight();
        if (control->m_hWnd)
            control->SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        extent.cx = std::max<int>(extent.cx, x + w);
        extent.cy = std::max<int>(extent.cy, y + h);
        if (horizontal) {
            if (++count < m_nColumns) {
                x += w;
            } else {
                count = 0;
                x = 2;
                y += h;
            }
        } else {
            x += w;
            // In a column, controls narrower than the cell share a line: with a cell width of 40,
            // two 20 wide ones reach x = 42 and only then wrap.
            if (x >= m_nCellWidth) {
                x = 2;
                y += h;
            }
        }
    }
    m_lastSize = CSize(extent.cx + 2, extent.cy + 2);
    return m_lastSize;
}

CSize CKRToolBox::CalcFixedLayout(BOOL, BOOL bHorz) { return Layout(bHorz != FALSE); }

// The mode is compared as a whole, not as a bit, so a floating mode such as LM_HORZ | LM_MRUWIDTH
// is laid out in rows.
CSize CKRToolBox::CalcDynamicLayout(int, DWORD dwMode) { return Layout(dwMode != LM_VERTDOCK); }

void CKRToolBox::UpdateControl(CKRToolBox* bar, CKRToolBoxCtrl* control, CFrameWnd* target, BOOL disable)
{
    CKRToolCmdUI state(control);
    // Controls without a command, such as separators, have nothing to ask about.
    if (state.m_nID == 0 || static_cast<int>(state.m_nID) == -1)
        return;
    // Once the bar itself has handled the update, the target isn't asked.
    if (bar->OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr))
        return;
    state.DoUpdate(target, disable);
}

void CKRToolBox::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    for (auto& control : m_controls) UpdateControl(this, control.get(), pTarget, bDisableIfNoHndler);
    UpdateDialogControls(pTarget, bDisableIfNoHndler);
}

CKRToolBoxCtrl* CKRToolBox::FindControl(int id) const
{
    for (const auto& control : m_controls) {
        // Searches depth first, a control before its sub box, and returns the first match.
        if (control->GetCommandId() == id)
            return control.get();
        if (CKRToolBox* sub = control->GetSubBox())
            if (CKRToolBoxCtrl* found = sub->FindControl(id))
                return found;
    }
    return nullptr;
}

void CKRToolBox::SelectCommand(int id)
{
    for (auto& control : m_controls) control->SelectCommand(id);
}

void CKRToolBox::CloseBar()
{
    if (!m_hWnd || !IsVisible())
        return;
    if (IsFloating()) {
        // The close is posted, so it runs after the current message, which may come from a button
        // inside this very bar.
        if (CWnd* mini = GetParent())
            mini->PostMessage(WM_CLOSE);
    } else if (CFrameWnd* frame = GetDockingFrame()) {
        frame->ShowControlBar(this, FALSE, TRUE);
    }
}

void CKRToolBox::ClosePopups()
{
    for (auto& control : m_controls) control->ClosePopups();
    // Only a bar with an owner button is a popup; a top-level bar closes its sub boxes but stays
    // open itself.
    if (m_pOwnerButton)
        CloseBar();
}

void CKRToolBox::FloatAt(CPoint point)
{
    CFrameWnd* frame = m_pFrame ? m_pFrame : GetDockingFrame();
    if (!frame || !m_hWnd)
        return;
    frame->FloatControlBar(this, point, CBRS_ALIGN_TOP);
    frame->ShowControlBar(this, TRUE);
}

void CKRToolBox::OnSubToolChosen(CKRToolBoxBtn* button, bool close)
{
    if (!m_pOwnerButton || !button)
        return;
    // The owner button takes over the chosen tool's images, command and check, so the next click
    // on it repeats that tool.
    const auto& ids = button->GetBitmapIds();
    m_pOwnerButton->SetBitmaps(ids[0], ids[1], ids[2], ids[3]);
    m_pOwnerButton->SetCommandId(button->GetCommandId());
    m_pOwnerButton->SetCheck(button->GetCheck());
    if (close && m_hWnd) {
        CRect now;
        GetWindowRect(&now);
        // The box closes only if it still lies exactly where it popped out; one the user has moved
        // or resized stays open.
        if (now == m_popOutRect)
            CloseBar();
    }
}

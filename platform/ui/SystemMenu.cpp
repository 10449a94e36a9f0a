// The system menu of a window and what the default window procedure does with its commands:
// close, minimise, maximise, restore, and moving or sizing the window with the arrow keys.
#include "platform/core/StringTable.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/Menu.h"

#include <map>

namespace {

// The system menus made so far and the rectangles maximised or minimised windows go back to.
// Handles carry generations, so an entry of a dead window never answers for a new one; such
// entries are dropped the next time the table is used.
struct SystemMenus {
    std::map<HWND, HMENU> menus;
    std::map<HWND, CRect> restore;

    void Purge()
    {
        for (auto it = menus.begin(); it != menus.end();) {
            if (::IsWindow(it->first)) {
                ++it;
                continue;
            }
            ::DestroyMenu(it->second);
            it = menus.erase(it);
        }
        std::erase_if(restore, [](const auto& entry) { return !::IsWindow(entry.first); });
    }
};
thread_local SystemMenus t_sys;

HMENU MakeStandardMenu()
{
    HMENU h = ::CreatePopupMenu();
    CMenu* menu = CMenu::FromHandle(h);
    const struct {
        UINT command;
        UINT text;
    } items[] = {{SC_RESTORE, AFX_IDS_SYS_RESTORE}, {SC_MOVE, AFX_IDS_SYS_MOVE},          {SC_SIZE, AFX_IDS_SYS_SIZE},
                 {SC_MINIMIZE, AFX_IDS_SYS_MINIMIZE}, {SC_MAXIMIZE, AFX_IDS_SYS_MAXIMIZE}, {0, 0},
                 {SC_CLOSE, AFX_IDS_SYS_CLOSE}};
    for (const auto& item : items) {
        if (!item.command)
            menu->AppendMenu(MF_SEPARATOR);
        else
            menu->AppendMenu(MF_STRING, item.command, LoadStringText(item.text));
    }
    return h;
}

// Greys what the window's state does not allow, as the system does before showing the menu.
void UpdateStates(CWnd* wnd, CMenu* menu)
{
    DWORD style = wnd->GetStyle();
    bool zoomed = wnd->IsZoomed() != FALSE;
    bool iconic = wnd->IsIconic() != FALSE;
    auto enable = [menu](UINT command, bool on) { menu->EnableMenuItem(command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    enable(SC_RESTORE, zoomed || iconic);
    enable(SC_MOVE, !zoomed);
    enable(SC_SIZE, (style & WS_THICKFRAME) != 0 && !zoomed && !iconic);
    enable(SC_MINIMIZE, (style & WS_MINIMIZEBOX) != 0 && !iconic);
    enable(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) != 0 && !zoomed);
}

// Where a maximised window goes: the work area for a top-level window, the parent's client area
// for a child.
CRect MaximizedRect(CWnd* wnd)
{
    CRect r;
    if (CWnd* parent = (wnd->GetStyle() & WS_CHILD) ? wnd->GetParent() : nullptr)
        parent->GetClientRect(&r);
    else
        SystemParametersInfoWorkArea(&r);
    return r;
}

void Maximize(CWnd* wnd)
{
    if (wnd->IsZoomed())
        return;
    CRect r;
    wnd->GetWindowRect(&r);
    if (!wnd->IsIconic())
        t_sys.restore[wnd->m_hWnd] = r;
    wnd->ModifyStyle(WS_MINIMIZE, WS_MAXIMIZE);
    wnd->MoveWindow(MaximizedRect(wnd));
}

// The display has no iconic state of its own yet (the X11 display will map it): minimising
// marks the window and keeps where it was to restore it.
void Minimize(CWnd* wnd)
{
    if (wnd->IsIconic())
        return;
    if (!wnd->IsZoomed()) {
        CRect r;
        wnd->GetWindowRect(&r);
        t_sys.restore[wnd->m_hWnd] = r;
    }
    wnd->ModifyStyle(WS_MAXIMIZE, WS_MINIMIZE);
}

void Restore(CWnd* wnd)
{
    if (!wnd->IsZoomed() && !wnd->IsIconic())
        return;
    wnd->ModifyStyle(WS_MAXIMIZE | WS_MINIMIZE, 0);
    auto it = t_sys.restore.find(wnd->m_hWnd);
    if (it != t_sys.restore.end()) {
        CRect r = it->second;
        t_sys.restore.erase(it);
        wnd->MoveWindow(&r);
    }
}

// Moves or sizes the window with the arrow keys, 8 pixels a press, until Enter or a click keeps
// the place or Escape puts it back.
void KeyboardMoveSize(HWND hWnd, bool size)
{
    constexpr int kStep = 8;
    CWnd* wnd = CWnd::FromHandle(hWnd);
    CRect start;
    wnd->GetWindowRect(&start);
    CRect r = start;
    while (::IsWindow(hWnd)) {
        MSG msg;
        if (!::GetMessage(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            int dx = msg.wParam == VK_LEFT ? -kStep : msg.wParam == VK_RIGHT ? kStep : 0;
            int dy = msg.wParam == VK_UP ? -kStep : msg.wParam == VK_DOWN ? kStep : 0;
            if (msg.wParam == VK_RETURN)
                return;
            if (msg.wParam == VK_ESCAPE) {
                wnd->MoveWindow(&start);
                return;
            }
            if (size) {
                r.right = std::max(r.left + 1, r.right + dx);
                r.bottom = std::max(r.top + 1, r.bottom + dy);
            } else {
                r.OffsetRect(dx, dy);
            }
            if (dx || dy)
                wnd->MoveWindow(&r);
            continue;
        }
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_CHAR ||
            msg.message == WM_SYSCHAR)
            continue;
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN)
            return;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

}  // namespace

CMenu* AfxGetSystemMenu(HWND hWnd, BOOL bRevert)
{
    t_sys.Purge();
    CWnd* wnd = ::IsWindow(hWnd) ? CWnd::FromHandle(hWnd) : nullptr;
    if (!wnd || !(wnd->GetStyle() & WS_SYSMENU))
        return nullptr;
    auto it = t_sys.menus.find(hWnd);
    if (bRevert) {
        if (it != t_sys.menus.end()) {
            ::DestroyMenu(it->second);
            t_sys.menus.erase(it);
        }
        return nullptr;
    }
    if (it == t_sys.menus.end() || !::IsMenu(it->second))
        it = t_sys.menus.insert_or_assign(hWnd, MakeStandardMenu()).first;
    return CMenu::FromHandle(it->second);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return AfxGetSystemMenu(m_hWnd, bRevert); }

UINT AfxTrackSystemMenu(HWND hWnd, bool fromKeyboard)
{
    CMenu* menu = AfxGetSystemMenu(hWnd, FALSE);
    if (!menu)
        return 0;
    CWnd* wnd = CWnd::FromHandle(hWnd);
    UpdateStates(wnd, menu);
    CRect r;
    wnd->GetWindowRect(&r);
    CPoint pt = r.TopLeft();
    if ((wnd->GetStyle() & WS_CHILD) && wnd->GetParent())
        wnd->GetParent()->ClientToScreen(&pt);
    UINT command = AfxTrackMenuCommand(menu->m_hMenu, pt, hWnd, true, fromKeyboard);
    if (command && ::IsWindow(hWnd))
        ::SendMessage(hWnd, WM_SYSCOMMAND, command, 0);
    return command;
}

LRESULT AfxDefSystemMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = ::IsWindow(hWnd) ? CWnd::FromHandle(hWnd) : nullptr;
    if (!wnd)
        return 0;
    if (message == WM_SYSCHAR) {
        // Alt+Space goes to the top-level window, which opens its system menu.
        if (wParam == ' ')
            if (CWnd* top = (wnd->GetStyle() & WS_CHILD) ? wnd->GetTopLevelParent() : wnd)
                ::SendMessage(top->m_hWnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
    }
    if (message != WM_SYSCOMMAND)
        return 0;
    switch (static_cast<UINT>(wParam) & 0xFFF0) {
    case SC_CLOSE: ::SendMessage(hWnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: Minimize(wnd); break;
    case SC_MAXIMIZE: Maximize(wnd); break;
    case SC_RESTORE: Restore(wnd); break;
    case SC_MOVE:
        if (!wnd->IsZoomed())
            KeyboardMoveSize(hWnd, false);
        break;
    case SC_SIZE:
        if ((wnd->GetStyle() & WS_THICKFRAME) && !wnd->IsZoomed() && !wnd->IsIconic())
            KeyboardMoveSize(hWnd, true);
        break;
    case SC_KEYMENU:
        if (lParam == ' ')
            AfxTrackSystemMenu(hWnd, true);
        break;
    default: break;
    }
    return 0;
}

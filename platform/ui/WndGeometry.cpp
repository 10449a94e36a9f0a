// Window geometry, z-order, visibility, enabling, text and styles.
#include "platform/ui/Wnd.h"

#include "platform/ui/WndInternal.h"

#include <algorithm>
#include <optional>
#include <vector>

using ui::Data;
using ui::WindowData;
using ui::WindowTable;
using ui::RoleOf;
using ui::OwnerDisplayWindow;
using ui::SyncDisplay;
using ui::InvalidateAll;
using ui::InvalidateParentArea;

// ---- geometry ----

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    WindowData* w = Data(m_hWnd);
    if (!w) {
        *lpRect = CRect();
        return;
    }
    // A top-level rectangle is already in screen coordinates, while a child's is relative to its
    // parent's client area.
    if (!w->parent) {
        *lpRect = w->rect;
        return;
    }
    CRect r = w->rect;
    CPoint origin(0, 0);
    // Mapping the parent's client origin to the screen gives the shift. With that origin at (300,
    // 200), a child at (10, 20, 110, 50) becomes (310, 220, 410, 250).
    CWnd::FromHandle(w->parent)->ClientToScreen(&origin);
    r.OffsetRect(origin);
    *lpRect = r;
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    WindowData* w = Data(m_hWnd);
    // Only the size is kept. A client area of (4, 24, 204, 124) within its window is reported as
    // (0, 0, 200, 100), and a missing window gives an empty rectangle.
    CRect c = w ? ui::ClientRectOf(*w) : CRect();
    *lpRect = CRect(0, 0, c.Width(), c.Height());
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    HWND top = ui::TopLevelOf(m_hWnd);
    WindowData* t = Data(top);
    if (!t)
        return;
    // Three offsets add up: this client area within the top-level client area, the top-level
    // window on the screen, and the top-level client area within its window. For x, offsets of 10,
    // 300 and 4 move a point by 314.
    CPoint origin = ui::ClientOriginInTop(m_hWnd);
    CRect topClient = ui::ClientRectOf(*t);
    lpPoint->x += origin.x + t->rect.left + topClient.left;
    lpPoint->y += origin.y + t->rect.top + topClient.top;
}

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    CPoint a(lpRect->left, lpRect->top), b(lpRect->right, lpRect->bottom);
    ClientToScreen(&a);
    ClientToScreen(&b);
    *lpRect = CRect(a, b);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    // Finds where client (0, 0) lies on the screen and subtracts it, so screen x 320 with an
    // origin at 314 gives 6. If the window is missing, the origin stays zero and the point is
    // unchanged.
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    lpPoint->x -= origin.x;
    lpPoint->y -= origin.y;
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    CPoint a(lpRect->left, lpRect->top), b(lpRect->right, lpRect->bottom);
    ScreenToClient(&a);
    ScreenToClient(&b);
    *lpRect = CRect(a, b);
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    WindowData* w = Data(hWnd);
    if (!w)
        return FALSE;
    CRect old = w->rect;
    // Negative sizes count as zero, so x 10 with width -5 gives left and right both 10.
    CRect now(x, y, x + std::max(0, nWidth), y + std::max(0, nHeight));
    // An unchanged rectangle ends here, with no repaint and no messages. SetWindowPos relies on
    // this when it only changes the z-order.
    if (old == now)
        return TRUE;
    // Done while the rectangle still holds the old position, so the parent repaints the area being
    // uncovered.
    if (w->style & WS_VISIBLE)
        InvalidateParentArea(*w);
    w->rect = now;
    SyncDisplay(*w);
    if (bRepaint)
        InvalidateAll(hWnd, true);
    if (old.TopLeft() != now.TopLeft()) {
        ui::DeliverMessage(hWnd, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
        // The WM_MOVE handler may have destroyed the window, so it is looked up again before its
        // client size is read.
        w = Data(hWnd);
    }
    if (w && old.Size() != now.Size()) {
        // WM_SIZE carries the client size, not the outer size that was passed in.
        CRect client = ui::ClientRectOf(*w);
        ui::DeliverMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    }
    return TRUE;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return FALSE;
    if (!(nFlags & SWP_NOZORDER) && w->parent) {
        WindowData* p = Data(w->parent);
        auto& list = p->children;
        // The order of this list is the z-order, front first. The handle is taken out before it is
        // put back, so it appears once: in A, B, C, moving C behind A leaves A, B and then gives
        // A, C, B. A null or unknown predecessor puts it at the front.
        std::erase(list, m_hWnd);
        HWND after = pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr;
        if (pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_BOTTOM) || (after == HWND_BOTTOM))
            list.push_back(m_hWnd);
        else if (auto it = std::find(list.begin(), list.end(), after); after && it != list.end())
            list.insert(it + 1, m_hWnd);
        else
            list.insert(list.begin(), m_hWnd);
        InvalidateAll(m_hWnd, true);
    }
    // A top-level window has no sibling list here, so the display is asked to raise it by
    // activating it.
    if (!(nFlags & SWP_NOZORDER) && !w->parent && !(nFlags & SWP_NOACTIVATE) && w->displayWindow)
        ui::Display()->Activate(w->displayWindow);
    // Starts from the current rectangle, so SWP_NOMOVE and SWP_NOSIZE each keep their half of it.
    // With left 50 and x 80, the rectangle shifts by 30 and its size stays.
    CRect r = w->rect;
    if (!(nFlags & SWP_NOMOVE))
        r.OffsetRect(x - r.left, y - r.top);
    if (!(nFlags & SWP_NOSIZE))
        r = CRect(r.left, r.top, r.left + cx, r.top + cy);
    ::MoveWindow(m_hWnd, r.left, r.top, r.Width(), r.Height(), !(nFlags & SWP_NOREDRAW));
    // Shown only after the move, so the window appears at its new place, and with SW_SHOWNA so
    // that showing does not activate it.
    if (nFlags & SWP_SHOWWINDOW)
        ShowWindow(SW_SHOWNA);
    if (nFlags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

CWnd* CWnd::ChildWindowFromPoint(POINT point) const
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return nullptr;
    // The list runs front to back, so the first hit is the topmost child. Child rectangles are
    // relative to this client area, and so is the point. Only direct children are tested, and
    // hidden ones are skipped.
    for (HWND c : w->children) {
        WindowData* cw = Data(c);
        if (cw && (cw->style & WS_VISIBLE) && cw->rect.PtInRect(point))
            return CWnd::FromHandle(c);
    }
    return const_cast<CWnd*>(this);
}

// ---- state ----

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    WindowData* w = Data(hWnd);
    if (!w)
        return FALSE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    bool show = nCmdShow != SW_HIDE;
    if (!w->parent && w->displayWindow) {
        // Maximising and minimising a top-level window is the window manager's: it answers with its
        // new rectangle (a Moved event) when it does it.
        std::optional<display::ShowState> state;
        if (nCmdShow == SW_MAXIMIZE)
            state = display::ShowState::Maximized;
        else if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE)
            state = display::ShowState::Minimized;
        else if (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL)
            state = display::ShowState::Normal;
        // Commands such as SW_SHOW and SW_HIDE leave the state empty and keep the bits. Otherwise
        // both bits are cleared first, so a window is never marked maximised and minimised at
        // once.
        if (state) {
            w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
            if (*state == display::ShowState::Maximized)
                w->style |= WS_MAXIMIZE;
            else if (*state == display::ShowState::Minimized)
                w->style |= WS_MINIMIZE;
            ui::Display()->SetShowState(w->displayWindow, *state);
        }
    }
    if (show != wasVisible) {
        // Sent before WS_VISIBLE changes, so the handler still sees the old state. It may also
        // destroy the window, hence the new lookup.
        ui::DeliverMessage(hWnd, WM_SHOWWINDOW, show, 0);
        w = Data(hWnd);
        if (!w)
            return FALSE;
        if (show) {
            w->style |= WS_VISIBLE;
            InvalidateAll(hWnd, true);
        } else {
            InvalidateParentArea(*w);
            w->style &= ~WS_VISIBLE;
            auto queue = w->queue;
            // Focus inside the hidden window passes to its parent, or to none for a top-level
            // window. It is assigned directly, so no focus messages are sent here.
            if (queue->focus && ui::IsDescendantOrSelf(hWnd, queue->focus))
                queue->focus = w->parent;
        }
        if (w->displayWindow) {
            // The role and owner are given before the window is shown, so the display knows them
            // when it appears.
            if (show)
                ui::Display()->SetRole(w->displayWindow, RoleOf(*w), OwnerDisplayWindow(*w));
            ui::Display()->Show(w->displayWindow, show);
        }
    }
    // This does not depend on a change of visibility: showing a visible top-level window again
    // still activates it, unless the command is one of those listed.
    bool activate = show && !w->parent && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                    nCmdShow != SW_SHOWMINNOACTIVE;
    if (activate) {
        // Already active while hidden (a dialog focuses its control before it shows): the display
        // gives a window its keyboard only once it is shown, so it is asked again now.
        bool activeWhileHidden = !wasVisible && ::GetActiveWindow() == hWnd;
        CWnd::FromHandle(hWnd)->SetActiveWindow();
        // SetActiveWindow returns at once for the window that is already active and would not
        // reach the display. The handle is looked up again because activation can run handlers
        // that destroy it.
        if (activeWhileHidden && Data(hWnd) && Data(hWnd)->displayWindow)
            ui::Display()->Activate(Data(hWnd)->displayWindow);
    }
    return wasVisible;
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }

BOOL IsWindowVisible(HWND hWnd) { return ui::IsVisibleOnScreen(hWnd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

BOOL EnableWindow(HWND hWnd, BOOL enable)
{
    WindowData* w = Data(hWnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    // Equal values mean a change: TRUE for a disabled window, or FALSE for an enabled one.
    // Otherwise no message is sent.
    if (enable == wasDisabled) {
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            auto queue = w->queue;
            // Capture and focus held anywhere inside the disabled window are given up too, before
            // WM_ENABLE is delivered.
            if (queue->capture && ui::IsDescendantOrSelf(hWnd, queue->capture))
                ::ReleaseCapture();
            if (queue->focus && ui::IsDescendantOrSelf(hWnd, queue->focus)) {
                // The window that had the focus takes it again when its top-level window is next
                // activated (the owner of a modal dialog, once the dialog closes).
                if (WindowData* top = Data(ui::TopLevelOf(queue->focus)))
                    top->lastFocus = queue->focus;
                ::SetFocus(nullptr);
            }
        }
        ui::DeliverMessage(hWnd, WM_ENABLE, enable, 0);
        InvalidateAll(hWnd, false);
    }
    // The result is the earlier disabled state, not success; a missing window also gives FALSE.
    return wasDisabled;
}

BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL IsWindowEnabled(HWND hWnd)
{
    // Looks at this window's own flag only. A child of a disabled parent can still count as
    // enabled here, although SetFocus refuses it.
    WindowData* w = Data(hWnd);
    return w && !(w->style & WS_DISABLED);
}
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
// ShowWindow sets this bit when it asks the display to minimise, and WS_MAXIMIZE likewise for
// IsZoomed.
BOOL CWnd::IsIconic() const { return (GetStyle() & WS_MINIMIZE) != 0; }
BOOL CWnd::IsZoomed() const { return (GetStyle() & WS_MAXIMIZE) != 0; }

// The message carries the CFont pointer itself, and GetFont casts the answer back, so handlers of
// both messages must deal in CFont pointers.
void CWnd::SetFont(CFont* pFont, BOOL bRedraw) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont), bRedraw); }

CFont* CWnd::GetFont() const { return reinterpret_cast<CFont*>(SendMessage(WM_GETFONT)); }

void CWnd::SetWindowText(LPCSTR lpszString) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString)); }

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const
{
    return static_cast<int>(SendMessage(WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpszStringBuf)));
}

void CWnd::GetWindowText(CString& rString) const
{
    int n = GetWindowTextLength();
    // One more byte than the length leaves room for the terminator: 5 characters need 6 bytes. The
    // zero fill leaves an empty string if the handler writes nothing.
    std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
    GetWindowText(buf.data(), n + 1);
    rString = buf.data();
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }

DWORD CWnd::GetStyle() const
{
    WindowData* w = Data(m_hWnd);
    return w ? w->style : 0;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return FALSE;
    DWORD old = w->style;
    // Bits are removed before others are added, so a bit named in both ends up set.
    w->style = (w->style & ~dwRemove) | dwAdd;
    // WS_CAPTION is made of two bits, so it counts as present only when both are set. The display
    // is told only when that answer changes.
    if (!w->parent && w->displayWindow && ((old & WS_CAPTION) == WS_CAPTION) != ((w->style & WS_CAPTION) == WS_CAPTION))
        ui::Display()->SetCaption(w->displayWindow, (w->style & WS_CAPTION) == WS_CAPTION);
    SyncDisplay(*w);
    return old != w->style;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return FALSE;
    DWORD old = w->exStyle;
    // Only the stored bits change. DragAcceptFiles is what also tells the display about
    // WS_EX_ACCEPTFILES.
    w->exStyle = (w->exStyle & ~dwRemove) | dwAdd;
    return old != w->exStyle;
}

// Message delivery: the window procedure, default handling, sends, posts and timers.
#include "platform/ui/Wnd.h"

#include "platform/ui/Menu.h"
#include "platform/ui/WndInternal.h"

#include <algorithm>
#include <cstring>

using ui::Data;
using ui::WindowData;
using ui::WindowTable;

namespace {

// The message each thread is handling, for Default().
struct CurrentMessage {
    MSG msg;
    // Links to the message being handled outside this one, because a handler that sends to a
    // window of its own thread starts a nested delivery.
    CurrentMessage* previous = nullptr;
};
// Points into the stack frame of the innermost running DeliverMessage() on this thread, and is
// null outside a delivery. The MSG it leads to must not be kept after the handler returns.
thread_local CurrentMessage* t_current = nullptr;

// An owner-drawn menu item that its owner window does not draw: the menu object holding the menu
// measures or draws it. False when no such object holds it.
bool MenuOwnerDraw(UINT message, LPARAM lParam)
{
    if (message == WM_DRAWITEM) {
        auto* di = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        // For a menu item, hwndItem carries the menu handle rather than a window, hence the cast.
        // The permanent lookup finds only menus that have a lasting CMenu object.
        CMenu* menu = di && di->CtlType == ODT_MENU ? CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(di->hwndItem)) : nullptr;
        if (menu)
            menu->DrawItem(di);
        return menu != nullptr;
    }
    if (message == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
        // The measure request has no field for the menu, so the menu being measured has to come
        // from AfxGetMeasuringMenu().
        CMenu* menu = mi && mi->CtlType == ODT_MENU ? CMenu::FromHandlePermanent(AfxGetMeasuringMenu()) : nullptr;
        if (menu)
            menu->MeasureItem(mi);
        return menu != nullptr;
    }
    return false;
}

}  // namespace

namespace ui {

// Calls the window's procedure directly, with the message recorded so that Default() and
// ReflectLastMsg() can repeat it. An unknown window, or one without a procedure, gives 0.
LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowData* w = Data(hwnd);
    if (!w || !w->proc)
        return 0;
    WNDPROC proc = w->proc;
    CurrentMessage current;
    current.msg.hwnd = hwnd;
    current.msg.message = message;
    current.msg.wParam = wParam;
    current.msg.lParam = lParam;
    current.previous = t_current;
    t_current = &current;
    // The destructor runs after proc returns or throws. Once a nested send ends, the outer
    // handler's Default() therefore sees its own message again and not the nested one.
    struct Restore {
        CurrentMessage* previous;
        ~Restore() { t_current = previous; }
    } restore{current.previous};
    return proc(hwnd, message, wParam, lParam);
}

}  // namespace ui

// ---- messages ----

LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only a window with a permanent CWnd gets the message map. One without such an object goes
    // straight to default handling, with no temporary wrapper made for it.
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (!wnd)
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    return wnd->WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The return value of OnWndMsg() decides whether default handling runs, not the result. A
    // handler that answers 0 has still handled the message.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

namespace {

// Relies on the WM_CTLCOLOR* messages being numbered without gaps from MSGBOX to STATIC.
bool IsColorRequest(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// The control a message speaks for, when the message is one a control sends its parent (parent is
// the window handling it).
HWND ReflectionSource(HWND parent, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Menu and accelerator commands carry no control here, so they give null and nothing is
        // reflected.
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        return nm ? nm->hwndFrom : nullptr;
    }
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        return di && di->CtlType != ODT_MENU ? di->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
        // The request names the control by id only.
        auto* mi = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
        // A zero wParam is taken as a menu request, like ODT_MENU, and yields no control.
        if (!mi || mi->CtlType == ODT_MENU || !wParam)
            return nullptr;
        CWnd* p = CWnd::FromHandle(parent);
        CWnd* item = p ? p->GetDlgItem(static_cast<int>(mi->CtlID)) : nullptr;
        return item ? item->m_hWnd : nullptr;
    }
    default:
        return IsColorRequest(message) ? reinterpret_cast<HWND>(lParam) : nullptr;
    }
}

// Offers a message to the control's own object (reflection).
BOOL ReflectTo(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Only a control with a permanent object can answer for itself. For others FALSE lets the
    // caller go on with its own handling.
    CWnd* object = child ? CWnd::FromHandlePermanent(child) : nullptr;
    return object ? object->OnChildNotify(message, wParam, lParam, pResult) : FALSE;
}

}  // namespace

// Tries the handlers in a fixed order: commands and notifications go to their own routers and
// return at once, then come the message map, the menu object for owner-drawn items, and last the
// control itself. FALSE sends the message on to DefWindowProc().
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT result = 0;
        if (!OnNotify(wParam, lParam, &result))
            return FALSE;
        *pResult = result;
        return TRUE;
    }
    // A handler that returns FALSE does not end the search: the menu and reflection steps below
    // still get their turn before default handling.
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), message, 0, 0)) {
        AfxMsgCall call;
        call.message = message;
        call.wParam = wParam;
        call.lParam = lParam;
        if (e->pfn(this, call)) {
            *pResult = call.result;
            return TRUE;
        }
    }
    // Owner-drawn menu items the window has no handler for go to their menu object.
    if (MenuOwnerDraw(message, lParam)) {
        *pResult = TRUE;
        return TRUE;
    }
    // Colours and owner drawing the parent has no handler for: the control may answer itself.
    if (IsColorRequest(message) || message == WM_DRAWITEM || message == WM_MEASUREITEM) {
        LRESULT result = 0;
        if (HWND child = ReflectionSource(m_hWnd, message, wParam, lParam);
            child && ReflectTo(child, message, wParam, lParam, &result)) {
            *pResult = result;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the id and the high word the notification code: wParam 0x00010064 gives nID
    // 100 and nCode 1.
    UINT nID = LOWORD(static_cast<DWORD>(wParam));
    int nCode = HIWORD(static_cast<DWORD>(wParam));
    HWND control = reinterpret_cast<HWND>(lParam);
    if (!control) {
        // A menu item, accelerator or bar button: a disabled command does nothing.
        CCmdUI state;
        state.m_nID = nID;
        // The state is asked for at the moment the command arrives, so a command that became
        // disabled after its menu or bar was last updated is still stopped. Returning TRUE marks
        // it as handled and keeps it from default handling.
        state.DoUpdate(this, TRUE);
        if (!state.m_bEnabled)
            return TRUE;
        // The high word only tells a menu (0) from an accelerator (1) here. Both become CN_COMMAND
        // so that one handler entry serves them.
        nCode = CN_COMMAND;
    } else if (!::IsWindow(control)) {
        // The control named by the message no longer exists, so its notification is not routed.
        return FALSE;
    } else if (ReflectTo(control, WM_COMMAND, wParam, lParam, nullptr)) {
        return TRUE;  // the control took its own notification
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm)
        return FALSE;
    // The control gets the first chance and the parent's map is searched only if it declines. A
    // null or dead sender skips reflection but can still match an entry by id and code.
    if (nm->hwndFrom && ::IsWindow(nm->hwndFrom) && ReflectTo(nm->hwndFrom, WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    // Entry by entry, so that an _EX handler answering FALSE passes the notification on.
    const auto code = static_cast<int>(nm->code);
    const auto id = static_cast<UINT>(nm->idFrom);
    // Walks from the most derived class's map to its bases, so a derived handler is tried before
    // the one it overrides.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage != 0; ++e) {
            // An entry covers the ids from nID to nLastID, both included: with 100 to 110, id 110
            // matches and 111 does not.
            if (e->nMessage != WM_NOTIFY || e->nCode != code || id < e->nID || id > e->nLastID)
                continue;
            AfxMsgCall call;
            call.message = WM_NOTIFY;
            call.lParam = lParam;
            call.nID = id;
            call.nCode = code;
            if (e->pfn(this, call)) {
                if (pResult)
                    *pResult = call.result;
                return TRUE;
            }
        }
    }
    return FALSE;
}

// Offers the child the message now being handled on this thread, with its original parameters. It
// gives FALSE when no delivery is running.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult)
{
    const MSG* m = GetCurrentMessage();
    return m ? ReflectTo(hWndChild, m->message, m->wParam, m->lParam, pResult) : FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    AfxMsgCall call;
    call.wParam = wParam;
    call.lParam = lParam;
    // Stays 0 for colour and owner-draw messages, which have no notification code, and their
    // entries are looked up with that value.
    int code = 0;
    if (message == WM_COMMAND) {
        code = HIWORD(static_cast<DWORD>(wParam));
    } else if (message == WM_NOTIFY) {
        auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (!nm)
            return FALSE;
        code = static_cast<int>(nm->code);
    } else if (IsColorRequest(message)) {
        // Must be worked out before message is overwritten below. WM_CTLCOLORSTATIC (0x138) less
        // WM_CTLCOLORMSGBOX (0x132) gives 6, which is CTLCOLOR_STATIC; all the kinds then share
        // one WM_CTLCOLOR entry.
        call.nID = message - WM_CTLCOLORMSGBOX;  // the CTLCOLOR_ kind
        message = WM_CTLCOLOR;
    } else if (message != WM_DRAWITEM && message != WM_MEASUREITEM) {
        return FALSE;
    }
    // The offset keeps reflected messages apart from the control's ordinary ones, so a control can
    // handle its own WM_NOTIFY and a reflected one with separate entries.
    call.message = WM_REFLECT_BASE + message;
    call.nCode = code;
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), call.message, code, 0);
    if (!e || !e->pfn(this, call))
        return FALSE;
    // OnCommand() reflects without a result pointer, so null is a normal case here.
    if (pResult)
        *pResult = call.result;
    return TRUE;
}

CBrush* CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    LRESULT result = 0;
    // The result travels as a CBrush pointer cast to LRESULT, not as a brush handle. A reflected
    // handler has to return the same kind of value.
    if (pWnd && ReflectLastMsg(pWnd->m_hWnd, &result))
        return reinterpret_cast<CBrush*>(result);
    return reinterpret_cast<CBrush*>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (MenuOwnerDraw(WM_DRAWITEM, reinterpret_cast<LPARAM>(lpDrawItemStruct)))
        return;
    // Menu items are drawn by their menu's owner handler; controls may draw themselves.
    if (lpDrawItemStruct && lpDrawItemStruct->CtlType != ODT_MENU && ReflectLastMsg(lpDrawItemStruct->hwndItem))
        return;
    Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (MenuOwnerDraw(WM_MEASUREITEM, reinterpret_cast<LPARAM>(lpMeasureItemStruct)))
        return;
    // The structure names the control by id only, so the child is found through the current
    // message. ReflectLastMsg() then repeats that same message to it.
    if (const MSG* m = GetCurrentMessage(); m && lpMeasureItemStruct)
        if (HWND child = ReflectionSource(m_hWnd, WM_MEASUREITEM, m->wParam, m->lParam); child && ReflectLastMsg(child))
            return;
    Default();
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window with an earlier procedure saved in m_pfnSuper passes unhandled messages to it,
    // which keeps that procedure's behaviour. Other windows get the common default.
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it was delivered, so changes a handler made to its own parameters have no
// effect. It gives 0 outside a delivery or once the object has no window.
LRESULT CWnd::Default()
{
    if (!t_current || !m_hWnd)
        return 0;
    const MSG& m = t_current->msg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

const MSG* CWnd::GetCurrentMessage() { return t_current ? &t_current->msg : nullptr; }

const MSG* CWnd::GetLastMessage() { return &ui::ThreadQueue::Current()->lastMessage; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND h = pMsg->hwnd; h;) {
        WindowData* w = Data(h);
        if (!w)
            return FALSE;
        // Read before the call below, because PreTranslateMessage() may destroy the window and
        // leave w dangling.
        HWND parent = w->parent;
        if (CWnd* wnd = w->object)
            if (wnd->PreTranslateMessage(pMsg))
                return TRUE;
        // Tested after the window had its turn, so hWndStop itself is included in the walk.
        if (h == hWndStop)
            break;
        h = parent;
    }
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return;
    // Loops over a copy because a handler may create, destroy or reorder children. A child
    // destroyed meanwhile has no queue, and sending to it just gives 0.
    for (HWND c : std::vector<HWND>(w->children)) {
        ::SendMessage(c, message, wParam, lParam);
        if (bDeep)
            if (CWnd* child = CWnd::FromHandle(c))
                child->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hWnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowData* w = Data(hWnd);
    if (!w)
        return 0;
    // The window's own scroll bars get the message first. What they take does not reach the cases
    // below.
    if (ui::ScrollBarMouse(hWnd, message, wParam, lParam))
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        ::DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
    case WM_SYSCHAR:
        return AfxDefSystemMessage(hWnd, message, wParam, lParam);
    case WM_PAINT: {
        CWnd* wnd = CWnd::FromHandle(hWnd);
        PAINTSTRUCT ps;
        // BeginPaint() empties the update rectangle and sends WM_ERASEBKGND when an erase is
        // pending, so a window without a paint handler still gets its background.
        wnd->BeginPaint(&ps);
        wnd->EndPaint(&ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // 0xFFFFFFFF stands for a class with no background. The 0 returned then makes BeginPaint()
        // set fErase, which tells the painter that the background is not filled.
        if (w->cls && w->cls->background != 0xFFFFFFFF) {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            if (!dc)
                return 0;
            // Only the size is used: the DC's origin already lies at the client corner.
            CRect client = ui::ClientRectOf(*w);
            dc->FillSolidRect(0, 0, client.Width(), client.Height(), w->cls->background);
            return 1;
        }
        return 0;
    }
    case WM_SETTEXT:
        w->text = reinterpret_cast<LPCSTR>(lParam) ? reinterpret_cast<LPCSTR>(lParam) : "";
        if (w->displayWindow)
            ui::Display()->SetTitle(w->displayWindow, w->text);
        return TRUE;
    case WM_GETTEXTLENGTH:
        return w->text.GetLength();
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        int max = static_cast<int>(wParam);
        if (!buf || max <= 0)
            return 0;
        // Leaves room for the terminator. With a 10-character text and a buffer of 5, n is 4: four
        // characters are copied, buf[4] becomes 0 and 4 is returned.
        int n = std::min(max - 1, w->text.GetLength());
        std::memcpy(buf, static_cast<LPCSTR>(w->text), static_cast<size_t>(n));
        buf[n] = 0;
        return n;
    }
    case WM_SETFONT:
        // Only the pointer is kept, and later DCs select it, so the font must outlive its use by
        // the window.
        w->font = reinterpret_cast<CFont*>(wParam);
        if (LOWORD(static_cast<DWORD>(lParam)))
            ::InvalidateRect(hWnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_SETREDRAW:
        // While this is false PaintNow() skips the window, but invalid areas still add up. Turning
        // it on again does not invalidate anything by itself.
        w->redraw = wParam != 0;
        return 0;
    case WM_NCHITTEST: {
        CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        CRect client = ui::ClientRectOf(*w);
        // Screen to this window's client coordinates.
        CWnd::FromHandle(hWnd)->ScreenToClient(&pt);
        if (CRect(0, 0, client.Width(), client.Height()).PtInRect(pt))
            return HTCLIENT;
        // Client coordinates count from the client corner, scroll bar rectangles from the window
        // corner. With the client area at (2, 20), the point (-1, 5) becomes (1, 25).
        pt.Offset(client.left, client.top);  // to window coordinates
        if (ui::ScrollBarRectOf(*w, SB_VERT).PtInRect(pt))
            return HTVSCROLL;
        if (ui::ScrollBarRectOf(*w, SB_HORZ).PtInRect(pt))
            return HTHSCROLL;
        return w->parent ? HTBORDER : HTCAPTION;
    }
    case WM_MOUSEACTIVATE:
        if (w->parent) {
            // The request climbs to the parents first, and a non-zero answer from there wins over
            // the default.
            LRESULT r = ::SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
        // An unhandled wheel message moves up parent by parent until a window handles it or the
        // top level ends it with 0.
        if (w->parent)
            return ::SendMessage(w->parent, message, wParam, lParam);
        return 0;
    case WM_SETCURSOR:
        // The parent may choose first; else the class cursor (an arrow when it has none).
        if (w->parent && ::SendMessage(w->parent, message, wParam, lParam))
            return TRUE;
        // wParam names the window under the mouse. A parent asked on behalf of its child fails
        // this test and returns 0, so the child goes on to set its own class cursor.
        if (reinterpret_cast<HWND>(wParam) == hWnd && LOWORD(static_cast<DWORD>(lParam)) == HTCLIENT)
            ::SetCursor(w->cls && w->cls->cursor ? w->cls->cursor : LoadCursor(nullptr, IDC_ARROW));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(static_cast<DWORD>(wParam)) != WA_INACTIVE) {
            // The remembered window may have gone or moved elsewhere since, so it gets the focus
            // only if it still lies within this one.
            HWND target = w->lastFocus && ui::IsDescendantOrSelf(hWnd, w->lastFocus) ? w->lastFocus : hWnd;
            ::SetFocus(target);
        }
        return 0;
    case WM_CANCELMODE:
        if (ui::ThreadQueue::Current()->capture == hWnd)
            ::ReleaseCapture();
        return 0;
    case WM_GETMINMAXINFO:
    default:
        return 0;
    }
}

// ---- timers ----

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    auto queue = ui::ThreadQueue::Current();
    if (hWnd) {
        WindowData* w = Data(hWnd);
        // A window's timers live in its own thread's queue, so a call from another thread is
        // refused, as is one for a window being destroyed.
        if (!w || w->queue != queue || w->destroying)
            return 0;
    }
    UINT_PTR id = queue->SetTimer(hWnd, nIDEvent, uElapse, lpTimerFunc);
    // 0 means failure to the caller, so a window timer with id 0 is reported as 1. Without a
    // window the queue's own id is returned, and that is the one to pass to KillTimer().
    return hWnd ? (nIDEvent ? nIDEvent : 1) : id;
}

// Looks only in the calling thread's queue, so a timer has to be stopped on the thread that set
// it.
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) { return ui::ThreadQueue::Current()->KillTimer(hWnd, uIDEvent); }
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer); }
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

// ---- the Win32 functions ----

BOOL IsWindow(HWND hWnd) { return WindowTable::Instance().QueueOf(hWnd) != nullptr; }

uint64_t GetNativeWindowHandle(const CWnd* wnd)
{
    WindowData* w = wnd ? Data(wnd->GetSafeHwnd()) : nullptr;
    display::IDisplay* d = ui::Display();
    // Only a top-level window with a display window has a native handle. Child windows give 0.
    if (!w || w->parent || !w->displayWindow || !d)
        return 0;
    return d->GetNativeWindow(w->displayWindow);
}

HWND GetParent(HWND hWnd)
{
    WindowData* w = Data(hWnd);
    // A window without a parent answers with its owner, so a non-null result does not prove that
    // hWnd is a child.
    return w ? (w->parent ? w->parent : w->owner) : nullptr;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto target = WindowTable::Instance().QueueOf(hWnd);
    if (!target)
        return 0;
    // On the same thread the procedure is called at once, ahead of whatever waits in the queue,
    // and nested inside the current handler. Another thread's window is reached through that
    // thread's queue instead.
    if (target == ui::ThreadQueue::Current())
        return ui::DeliverMessage(hWnd, message, wParam, lParam);
    ui::SentItem item;
    item.msg.hwnd = hWnd;
    item.msg.message = message;
    item.msg.wParam = wParam;
    item.msg.lParam = lParam;
    return target->SendFrom(std::move(item));
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window means the calling thread's own queue. The shared pointer keeps the target
    // queue alive until Post() returns, even if its thread is ending.
    std::shared_ptr<ui::ThreadQueue> target =
        hWnd ? WindowTable::Instance().QueueOf(hWnd) : ui::ThreadQueue::Current();
    if (!target)
        return FALSE;
    MSG msg;
    msg.hwnd = hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return target->Post(msg) ? TRUE : FALSE;
}

DWORD GetCurrentThreadId() { return ui::ThreadQueue::Current()->ThreadId(); }

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId)
{
    // The process id is a fixed 1 and is written even when the window is unknown; only the
    // returned thread id of 0 shows that.
    if (processId)
        *processId = 1;
    auto q = WindowTable::Instance().QueueOf(hWnd);
    return q ? q->ThreadId() : 0;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Addresses the thread's queue by id, with no window needed. An id without a queue gives
    // FALSE.
    auto q = ui::ThreadQueue::FromThreadId(threadId);
    if (!q)
        return FALSE;
    MSG msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return q->Post(msg) ? TRUE : FALSE;
}

void PostQuitMessage(int nExitCode) { ui::ThreadQueue::Current()->PostQuit(nExitCode); }

// Input: display events become mouse and key messages for the window under the mouse (or the
// capture window) and the focus window; disabled windows get none (a click on a window disabled
// by a modal loop beeps).
#include "platform/ui/ContextMenuMessages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using ui::WindowData;
using ui::WindowTable;

namespace {

WindowData* Data(HWND hwnd) { return WindowTable::Instance().Find(hwnd); }

HWND TopLevelOfDisplayWindow(display::WindowId id)
{
    for (HWND h : WindowTable::Instance().TopLevels(nullptr))
        if (WindowData* w = Data(h); w && w->displayWindow == id)
            return h;
    return nullptr;
}

// A group box only frames the controls drawn inside it: the mouse passes through it to them.
bool IsTransparentToMouse(const WindowData& w)
{
    return w.cls && w.cls->name.CompareNoCase("Button") == 0 && (w.style & BS_TYPEMASK) == BS_GROUPBOX;
}

// The deepest visible window at pt (the top-level's client coordinates).
HWND ChildAt(HWND hwnd, CPoint pt)
{
    WindowData* w = Data(hwnd);
    CPoint origin = ui::ClientOriginInTop(hwnd);
    CPoint local(pt.x - origin.x, pt.y - origin.y);
    for (HWND c : w->children) {
        WindowData* cw = Data(c);
        if (cw && (cw->style & WS_VISIBLE) && cw->rect.PtInRect(local) && !IsTransparentToMouse(*cw)) return ChildAt(c, pt);
    }
    return hwnd;
}

// The buttons held and the modifiers the display reported with the mouse event.
UINT MouseKeys(const ui::ThreadQueue& q, UINT modifiers)
{
    UINT keys = 0;
    if (q.keyState[VK_LBUTTON] & 0x80) keys |= MK_LBUTTON;
    if (q.keyState[VK_RBUTTON] & 0x80) keys |= MK_RBUTTON;
    if (q.keyState[VK_MBUTTON] & 0x80) keys |= MK_MBUTTON;
    if (modifiers & display::ModShift) keys |= MK_SHIFT;
    if (modifiers & display::ModControl) keys |= MK_CONTROL;
    return keys;
}

UINT ButtonMessage(display::Button b, bool down)
{
    switch (b) {
    case display::Button::Right: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case display::Button::Middle: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    }
}

UINT ButtonKey(display::Button b)
{
    switch (b) {
    case display::Button::Right: return VK_RBUTTON;
    case display::Button::Middle: return VK_MBUTTON;
    default: return VK_LBUTTON;
    }
}

// Scan code of a key on the US layout (lParam bits 16-23).
UINT ScanCode(UINT vk) { return MapVirtualKey(vk, MAPVK_VK_TO_VSC); }

bool Extended(UINT vk)
{
    return vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_INSERT || vk == VK_DELETE ||
           vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_RCONTROL || vk == VK_RMENU;
}


// Takes the modifier keys and locks the display reported with an input message as it is retrieved,
// so GetKeyState is right even for keys pressed while another program had the keyboard. Taking them
// as events arrive would be wrong for the messages still waiting: a Ctrl released before the
// waiting press of N is handled would make that press a plain N.
void SyncModifiers(ui::ThreadQueue& q, UINT modifiers)
{
    auto down = [&](UINT vk, bool held) {
        BYTE& s = q.keyState[vk];
        s = static_cast<BYTE>(held ? (s | 0x80) : (s & ~0x80));
    };
    auto toggled = [&](UINT vk, bool on) {
        BYTE& s = q.keyState[vk];
        s = static_cast<BYTE>(on ? (s | 1) : (s & ~1));
    };
    down(VK_SHIFT, (modifiers & display::ModShift) != 0);
    down(VK_CONTROL, (modifiers & display::ModControl) != 0);
    down(VK_MENU, (modifiers & display::ModAlt) != 0);
    toggled(VK_CAPITAL, (modifiers & display::ModCapsLock) != 0);
    toggled(VK_NUMLOCK, (modifiers & display::ModNumLock) != 0);
}

// The deepest window at pt (the top-level's client coordinates) that takes dropped files.
HWND DropTargetAt(HWND top, CPoint pt)
{
    for (HWND h = ChildAt(top, pt); h; h = Data(h) ? Data(h)->parent : nullptr)
        if (Data(h) && (Data(h)->exStyle & WS_EX_ACCEPTFILES))
            return h;
    return nullptr;
}

// The shown, enabled top-level window owned by top, directly or through disabled owned windows (a
// modal dialog over a dialog it disabled); null for none.
HWND EnabledOwnedWindow(HWND top)
{
    for (int depth = 0; top && depth < 8; ++depth) {
        HWND next = nullptr;
        for (HWND h : WindowTable::Instance().TopLevels(nullptr)) {
            WindowData* w = Data(h);
            if (!w || w->owner != top || !(w->style & WS_VISIBLE))
                continue;
            if (!(w->style & WS_DISABLED))
                return h;
            next = h;
        }
        top = next;
    }
    return nullptr;
}

}  // namespace

namespace ui {

void NoteInputMessage(ThreadQueue& queue, const MSG& msg)
{
    if (msg.modifiers >= 0)
        SyncModifiers(queue, static_cast<UINT>(msg.modifiers));
    auto set = [&](UINT vk, bool down) {
        BYTE& s = queue.keyState[vk & 0xFF];
        // Each press toggles; the lock keys' toggles come from the display's lock state instead.
        if (down && !(s & 0x80) && vk != VK_CAPITAL && vk != VK_NUMLOCK)
            s ^= 1;
        s = static_cast<BYTE>(down ? (s | 0x80) : (s & ~0x80));
    };
    switch (msg.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: set(static_cast<UINT>(msg.wParam), true); break;
    case WM_KEYUP: case WM_SYSKEYUP: set(static_cast<UINT>(msg.wParam), false); break;
    default: break;
    }
    queue.messageTime = msg.time;
    // A window that asked for a mouse-leave notice gets it once the mouse moves off it.
    if ((msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) && queue.trackLeave &&
        (msg.hwnd != queue.trackLeave || msg.message == WM_NCMOUSEMOVE)) {
        HWND left = queue.trackLeave;
        queue.trackLeave = nullptr;
        ::PostMessage(left, WM_MOUSELEAVE, 0, 0);
    }
    // The window under the mouse chooses the pointer's shape as the mouse moves over it.
    if (msg.message == WM_MOUSEMOVE)
        queue.lastMouseWindow = msg.hwnd;
    if (msg.message == WM_MOUSEMOVE && Data(msg.hwnd))
        DeliverMessage(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void TranslateDisplayEvent(const display::Event& event)
{
    HWND top = TopLevelOfDisplayWindow(event.window);
    WindowData* t = Data(top);
    if (!t)
        return;
    auto queue = t->queue;
    auto time = static_cast<DWORD>(event.time.count());
    auto post = [&](HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = wp;
        msg.lParam = lp;
        msg.time = time;
        msg.pt = queue->cursor;
        msg.modifiers = static_cast<int>(event.modifiers);
        queue->PostInput(msg);
    };
    CRect topClient = ClientRectOf(*t);
    CPoint screen(t->rect.left + topClient.left + event.pt.x, t->rect.top + topClient.top + event.pt.y);

    switch (event.kind) {
    case display::EventKind::Close:
        post(top, WM_CLOSE, 0, 0);
        return;
    case display::EventKind::Moved: {
        CRect in = SurfaceRectOf(*t);
        CRect r(event.rect.left - in.left, event.rect.top - in.top, event.rect.right + (t->rect.Width() - in.right),
                event.rect.bottom + (t->rect.Height() - in.bottom));
        ::MoveWindow(top, r.left, r.top, r.Width(), r.Height(), TRUE);
        return;
    }
    case display::EventKind::Activated: {
        // A window disabled by a modal dialog is not activated: the display's keyboard goes back to
        // the enabled window it owns (the dialog), as keys never reach a disabled owner.
        if (!::IsWindowEnabled(top)) {
            if (HWND popup = EnabledOwnedWindow(top)) {
                CWnd::FromHandle(popup)->SetActiveWindow();
                if (WindowData* p = Data(popup); p && p->displayWindow)
                    ui::Display()->Activate(p->displayWindow);
            }
            return;
        }
        CWnd::FromHandle(top)->SetActiveWindow();
        return;
    }
    case display::EventKind::Deactivated:
        return;
    case display::EventKind::StateChanged:
        // The window manager changed the state itself (its own buttons): IsZoomed and IsIconic follow;
        // the new rectangle comes as a Moved event.
        t->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        if (event.state == display::ShowState::Maximized)
            t->style |= WS_MAXIMIZE;
        else if (event.state == display::ShowState::Minimized)
            t->style |= WS_MINIMIZE;
        return;
    case display::EventKind::DropFiles: {
        HWND target = DropTargetAt(top, event.pt);
        if (!target || !IsEnabledWithParents(target) || event.files.empty())
            return;
        // The receiver frees the list with DragFinish.
        post(target, WM_DROPFILES, reinterpret_cast<WPARAM>(AfxMakeDropFiles(event.files)), 0);
        return;
    }
    case display::EventKind::KeyDown:
    case display::EventKind::KeyUp: {
        bool down = event.kind == display::EventKind::KeyDown;
        UINT vk = event.vk & 0xFF;
        // The previous-state bit follows the display's own events, so a repeat read before the
        // press was taken still says the key was down; the modifiers are as the display reports.
        queue->keyHeld[VK_SHIFT] = (event.modifiers & display::ModShift) != 0;
        queue->keyHeld[VK_CONTROL] = (event.modifiers & display::ModControl) != 0;
        queue->keyHeld[VK_MENU] = (event.modifiers & display::ModAlt) != 0;
        bool wasDown = queue->keyHeld[vk];
        queue->keyHeld[vk] = down;
        HWND target = queue->focus && Data(queue->focus) ? queue->focus : queue->active;
        if (!target || !IsEnabledWithParents(target) || TopLevelOf(target) != top)
            return;
        bool alt = (event.modifiers & display::ModAlt) != 0 || (vk == VK_MENU && down);
        bool ctrl = (event.modifiers & display::ModControl) != 0;
        auto count = static_cast<DWORD>(down ? std::clamp(event.repeat, 1, 0xFFFF) : 1);
        DWORD lp = count | (ScanCode(vk) << 16) | (Extended(vk) ? (1u << 24) : 0);
        if (alt && !ctrl)
            lp |= 1u << 29;
        if (!down || wasDown)
            lp |= 1u << 30;
        if (!down)
            lp |= 1u << 31;
        bool sys = (alt && !ctrl) || vk == VK_F10;
        UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        if (down && event.ch >= 0) {
            // A few presses wait at most; older ones were never translated.
            constexpr size_t kMaxTyped = 64;
            if (queue->typedKeys.size() >= kMaxTyped)
                queue->typedKeys.pop_front();
            queue->typedKeys.push_back({vk, static_cast<LPARAM>(lp), time, event.ch});
        }
        post(target, message, vk, static_cast<LPARAM>(lp));
        return;
    }
    default:
        break;
    }

    // Mouse.
    queue->cursor = screen;
    if (HWND dragged = queue->captionDrag) {
        // A captionless window follows the pointer until the button comes up.
        if (!Data(dragged) || event.kind == display::EventKind::ButtonUp) {
            queue->captionDrag = nullptr;
            if (queue->capture == dragged)
                ::ReleaseCapture();
            return;
        }
        if (event.kind == display::EventKind::MouseMove) {
            const CPoint at(screen.x - queue->captionGrab.x, screen.y - queue->captionGrab.y);
            CWnd::FromHandle(dragged)->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return;
    }
    HWND target = queue->capture && Data(queue->capture) ? queue->capture : nullptr;
    bool client = true;
    LPARAM screenLp = MAKELPARAM(screen.x, screen.y);
    WPARAM hit = HTCLIENT;
    if (target) {
        // A window working its own scroll bar with the mouse keeps getting non-client messages.
        if (int bar = Data(target)->trackBar; bar >= 0) {
            client = false;
            hit = bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
        }
    } else {
        bool inClient = CRect(0, 0, topClient.Width(), topClient.Height()).PtInRect(event.pt);
        target = inClient ? ChildAt(top, event.pt) : top;
        client = inClient;
        if (inClient && target == top && event.kind == display::EventKind::ButtonDown &&
            event.button == display::Button::Left && IsEnabledWithParents(top) &&
            ::SendMessage(top, WM_NCHITTEST, 0, screenLp) == HTCAPTION) {
            // A window that calls its free client area a caption is dragged by it.
            CRect frame;
            CWnd::FromHandle(top)->GetWindowRect(&frame);
            if (queue->active != top)
                CWnd::FromHandle(top)->SetActiveWindow();
            queue->captionDrag = top;
            queue->captionGrab = CPoint(screen.x - frame.left, screen.y - frame.top);
            ::SetCapture(top);
            return;
        }
        if (!inClient) {
            hit = static_cast<WPARAM>(::SendMessage(target, WM_NCHITTEST, 0, screenLp));
        } else if (WindowData* tw = Data(target); tw && (tw->style & (WS_HSCROLL | WS_VSCROLL))) {
            // A child's own scroll bars are its non-client area.
            LRESULT h = ::SendMessage(target, WM_NCHITTEST, 0, screenLp);
            if (h == HTVSCROLL || h == HTHSCROLL) {
                client = false;
                hit = static_cast<WPARAM>(h);
            }
        }
    }
    if (!IsEnabledWithParents(target)) {
        if (event.kind == display::EventKind::ButtonDown && !IsEnabledWithParents(top))
            MessageBeep(0);
        return;
    }
    CPoint local = screen;
    CWnd::FromHandle(target)->ScreenToClient(&local);
    LPARAM lp = MAKELPARAM(local.x, local.y);
    UINT keys = MouseKeys(*queue, event.modifiers);
    switch (event.kind) {
    case display::EventKind::MouseMove:
        post(target, client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE, client ? keys : hit, client ? lp : screenLp);
        break;
    case display::EventKind::ButtonDown: {
        UINT vk = ButtonKey(event.button);
        queue->keyState[vk] |= 0x80;
        keys = MouseKeys(*queue, event.modifiers);
        if (queue->active != top)
            if (::SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)) ==
                MA_ACTIVATE)
                CWnd::FromHandle(top)->SetActiveWindow();
        UINT message = ButtonMessage(event.button, true);
        WindowData* tw = Data(target);
        if (!tw)
            return;
        int64_t now = event.time.count();
        bool dbl = tw->cls && (tw->cls->style & CS_DBLCLKS) && queue->lastClickWindow == target &&
                   queue->lastClickMessage == message && now - queue->lastClickTime <= GetDoubleClickTime() &&
                   std::abs(screen.x - queue->lastClickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   std::abs(screen.y - queue->lastClickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (dbl) {
            message += 2;  // the DBLCLK message follows UP
            queue->lastClickWindow = nullptr;
        } else {
            queue->lastClickWindow = target;
            queue->lastClickMessage = message;
            queue->lastClickTime = now;
            queue->lastClickPoint = screen;
        }
        if (!client) {
            // A double click on a bar is one more press; the right button on a frame asks for
            // its context menu; the middle one does nothing there.
            if (event.button == display::Button::Right)
                message = WM_NCRBUTTONDOWN;
            else if (event.button == display::Button::Left)
                message = WM_NCLBUTTONDOWN;
            else
                return;
        }
        post(target, message, client ? keys : hit, client ? lp : screenLp);
        break;
    }
    case display::EventKind::ButtonUp: {
        queue->keyState[ButtonKey(event.button)] &= static_cast<BYTE>(~0x80);
        keys = MouseKeys(*queue, event.modifiers);
        if (!client && event.button != display::Button::Left && event.button != display::Button::Right)
            return;
        const UINT ncUp = event.button == display::Button::Right ? WM_NCRBUTTONUP : WM_NCLBUTTONUP;
        post(target, client ? ButtonMessage(event.button, false) : ncUp, client ? keys : hit, client ? lp : screenLp);
        break;
    }
    case display::EventKind::Wheel: {
        HWND focus = queue->focus && Data(queue->focus) && TopLevelOf(queue->focus) == top ? queue->focus : target;
        post(focus, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(keys), event.wheelDelta), MAKELPARAM(screen.x, screen.y));
        break;
    }
    default:
        break;
    }
}

}  // namespace ui

BOOL TrackMouseEvent(TRACKMOUSEEVENT* lpEventTrack)
{
    if (!lpEventTrack)
        return FALSE;
    auto queue = ui::ThreadQueue::Current();
    HWND hwnd = lpEventTrack->hwndTrack;
    if (lpEventTrack->dwFlags & TME_CANCEL) {
        if ((lpEventTrack->dwFlags & TME_LEAVE) && queue->trackLeave == hwnd)
            queue->trackLeave = nullptr;
        return TRUE;
    }
    if (!(lpEventTrack->dwFlags & TME_LEAVE))
        return TRUE;  // hover notices are not given
    if (!Data(hwnd))
        return FALSE;
    if (queue->lastMouseWindow != hwnd) {
        ::PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    queue->trackLeave = hwnd;
    return TRUE;
}

SHORT VkKeyScan(char ch)
{
    // The keyboard the display knows (the X server's keymap), else the US layout.
    if (std::optional<int> key = ui::Display()->KeyForCharacter(static_cast<unsigned char>(ch)))
        return static_cast<SHORT>(*key);
    return VkKeyScanA(ch);
}

SHORT VkKeyScanA(char ch)
{
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
        return static_cast<SHORT>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return static_cast<SHORT>(0x100 | c);
    if (c >= '0' && c <= '9')
        return static_cast<SHORT>(c);
    static const char shiftedDigits[] = ")!@#$%^&*(";
    if (const char* p = std::strchr(shiftedDigits, c); p && c)
        return static_cast<SHORT>(0x100 | ('0' + (p - shiftedDigits)));
    struct Key {
        char plain, shifted;
        UINT vk;
    };
    static const Key keys[] = {{';', ':', VK_OEM_1}, {'=', '+', VK_OEM_PLUS}, {',', '<', VK_OEM_COMMA},
                               {'-', '_', VK_OEM_MINUS}, {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},
                               {'`', '~', VK_OEM_3}, {'[', '{', VK_OEM_4}, {'\\', '|', VK_OEM_5},
                               {']', '}', VK_OEM_6}, {'\'', '"', VK_OEM_7}};
    for (const Key& k : keys) {
        if (ch == k.plain)
            return static_cast<SHORT>(k.vk);
        if (ch == k.shifted)
            return static_cast<SHORT>(0x100 | k.vk);
    }
    switch (c) {
    case ' ': return VK_SPACE;
    case '\r': return VK_RETURN;
    case '\t': return VK_TAB;
    case '\b': return VK_BACK;
    case 27: return VK_ESCAPE;
    default: return -1;
    }
}

BOOL TranslateMessage(const MSG* lpMsg)
{
    if (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)
        return FALSE;
    auto queue = ui::ThreadQueue::Current();
    UINT vk = static_cast<UINT>(lpMsg->wParam);
    bool shift = (queue->keyState[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (queue->keyState[VK_CONTROL] & 0x80) != 0;
    bool caps = (queue->keyState[VK_CAPITAL] & 1) != 0;
    int ch = -1;
    // The character the display's layout gave this press, when it gave one (a press posted by the
    // display and not yet translated); else the US layout's for the key and the modifiers held.
    auto& typed = queue->typedKeys;
    auto press = std::find_if(typed.begin(), typed.end(), [&](const ui::ThreadQueue::TypedKey& k) {
        return k.vk == lpMsg->wParam && k.lParam == lpMsg->lParam && k.time == lpMsg->time;
    });
    if (press != typed.end()) {
        ch = press->ch;
        typed.erase(typed.begin(), press + 1);
    } else if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            ch = static_cast<int>(vk - 'A' + 1);
        else
            ch = static_cast<int>((shift != caps) ? vk : vk - 'A' + 'a');
    } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_TAB || vk == VK_BACK || vk == VK_ESCAPE) {
        ch = vk == VK_SPACE ? ' ' : vk == VK_RETURN ? '\r' : vk == VK_TAB ? '\t' : vk == VK_BACK ? '\b' : 27;
    } else if (!ctrl) {
        for (int c = 33; c < 127; ++c) {
            SHORT scan = VkKeyScan(static_cast<char>(c));
            if (scan >= 0 && static_cast<UINT>(scan & 0xFF) == vk && ((scan & 0x100) != 0) == shift) {
                ch = c;
                break;
            }
        }
    }
    if (ch < 0)
        return FALSE;
    MSG msg = *lpMsg;
    msg.message = lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    msg.wParam = static_cast<WPARAM>(ch);
    // The character comes next, before later input (even input already queued).
    queue->PostInputFirst(msg);
    return TRUE;
}

namespace {

// Whether the top-level window belongs to the other, directly or through the windows it belongs to.
bool IsOwnedBy(HWND top, HWND owner)
{
    for (int depth = 0; top && depth < 16; ++depth) {
        WindowData* w = Data(top);
        top = w ? w->owner : nullptr;
        if (top == owner)
            return true;
    }
    return false;
}

// Whether one top-level window lies above the other: topmost windows above the rest, and a window
// above the windows it belongs to (a dialog over the frame it came from).
bool LiesAbove(HWND a, HWND b)
{
    const bool topmostA = (Data(a)->exStyle & WS_EX_TOPMOST) != 0;
    const bool topmostB = (Data(b)->exStyle & WS_EX_TOPMOST) != 0;
    if (topmostA != topmostB)
        return topmostA;
    return IsOwnedBy(a, b);
}

}  // namespace

CWnd* CWnd::WindowFromPoint(POINT point)
{
    // The uppermost of the shown top-level windows at the point; among those neither rule orders,
    // the first listed.
    HWND found = nullptr;
    for (HWND top : WindowTable::Instance().TopLevels(nullptr)) {
        WindowData* t = Data(top);
        if (!t || !(t->style & WS_VISIBLE) || !t->rect.PtInRect(point))
            continue;
        if (!found || LiesAbove(top, found))
            found = top;
    }
    WindowData* t = found ? Data(found) : nullptr;
    if (!t)
        return nullptr;
    CRect client = ui::ClientRectOf(*t);
    CPoint pt(point.x - t->rect.left - client.left, point.y - t->rect.top - client.top);
    return CWnd::FromHandle(ChildAt(found, pt));
}

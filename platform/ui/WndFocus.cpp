// Focus, activation, capture, cursors and file drops.
#include "platform/ui/Wnd.h"
#include "platform/ui/WaitCursor.h"

#include "platform/resource/ResourceSet.h"
#include "platform/ui/WndInternal.h"

#include <vector>

using ui::Data;
using ui::WindowData;
using ui::WindowTable;
using ui::DisplayWindowOf;

namespace {

// Cursors are the standard shapes, numbered from 1.
HCURSOR CursorOf(display::PointerShape shape)
{
    // Adding 1 keeps a shape numbered 0 from becoming a null handle. SetCursor takes the 1 off
    // again before it passes the shape to the display.
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(shape) + 1);
}

// Cursors made from resource pictures follow, numbered from kImageCursorBase + the display's id.
constexpr uintptr_t kImageCursorBase = 0x1000;

// The last handle given to SetCursor on this thread, kept even when it is null or names nothing
// the display can show.
thread_local HCURSOR t_cursor = nullptr;

}  // namespace

// ---- focus, activation, capture ----

HWND SetFocus(HWND hWnd)
{
    auto queue = ui::ThreadQueue::Current();
    HWND old = queue->focus;
    // A null handle skips these checks and simply clears the focus. A window of another thread's
    // queue, or one disabled itself or through a parent, is refused and the focus stays where it
    // was.
    if (hWnd) {
        WindowData* w = Data(hWnd);
        if (!w || w->queue != queue || !ui::IsEnabledWithParents(hWnd))
            return nullptr;
        HWND top = ui::TopLevelOf(hWnd);
        // The top-level window is activated before the focus moves. Activation sends messages
        // whose handlers may destroy hWnd or move the focus, so the handle is checked again and
        // the old focus read again afterwards.
        if (queue->active != top)
            CWnd::FromHandle(top)->SetActiveWindow();
        if (!Data(hWnd))
            return nullptr;
        old = queue->focus;
    }
    if (old == hWnd)
        return old;
    // Stored before WM_KILLFOCUS goes out, so GetFocus already answers the new window inside that
    // handler. If the handler moves the focus elsewhere, the test below fails and WM_SETFOCUS is
    // not sent to a window that no longer has it.
    queue->focus = hWnd;
    if (old && Data(old))
        ui::DeliverMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd && queue->focus == hWnd && Data(hWnd))
        ui::DeliverMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

CWnd* CWnd::SetFocus() { return CWnd::FromHandle(::SetFocus(m_hWnd)); }
HWND GetFocus()
{
    HWND h = ui::ThreadQueue::Current()->focus;
    return Data(h) ? h : nullptr;
}
CWnd* CWnd::GetFocus() { return CWnd::FromHandle(::GetFocus()); }

CWnd* CWnd::SetActiveWindow()
{
    auto queue = ui::ThreadQueue::Current();
    HWND top = ui::TopLevelOf(m_hWnd);
    HWND old = queue->active;
    // Nothing is sent when the window is already active. The caller gets the currently active
    // window back.
    if (!top || old == top)
        return CWnd::FromHandle(old);
    if (WindowData* o = Data(old)) {
        // The focus is remembered before the deactivation messages, because it is cleared below
        // and would be lost.
        if (queue->focus && ui::IsDescendantOrSelf(old, queue->focus))
            o->lastFocus = queue->focus;
        ui::DeliverMessage(old, WM_NCACTIVATE, FALSE, 0);
        ui::DeliverMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
        // Tested again because the handlers may have moved the focus. Passing null cannot lead
        // back into activation, since SetFocus activates only for a real handle.
        if (queue->focus && ui::IsDescendantOrSelf(old, queue->focus))
            ::SetFocus(nullptr);
    }
    // Looked up only after the messages to the old window, whose handlers may have destroyed this
    // one.
    WindowData* t = Data(top);
    if (!t)
        return nullptr;
    queue->active = top;
    if (t->displayWindow)
        ui::Display()->Activate(t->displayWindow);
    ui::DeliverMessage(top, WM_NCACTIVATE, TRUE, 0);
    ui::DeliverMessage(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(Data(old) ? old : nullptr));
    return CWnd::FromHandle(old);
}

HWND GetActiveWindow()
{
    HWND h = ui::ThreadQueue::Current()->active;
    return Data(h) ? h : nullptr;
}
CWnd* CWnd::GetActiveWindow() { return CWnd::FromHandle(::GetActiveWindow()); }
// SetActiveWindow also returns null when no window was active before, so the second test tells
// that success from a failure.
BOOL CWnd::SetForegroundWindow() { return SetActiveWindow() != nullptr || ::GetActiveWindow() == ui::TopLevelOf(m_hWnd); }
// With a null predecessor, a child goes to the front of its parent's list, and a top-level window
// is activated on the display.
void CWnd::BringWindowToTop() { SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND SetCapture(HWND hWnd)
{
    auto queue = ui::ThreadQueue::Current();
    HWND old = queue->capture;
    if (!Data(hWnd))
        return nullptr;
    // Set before WM_CAPTURECHANGED is delivered, so the window losing the mouse sees the new
    // holder through GetCapture.
    queue->capture = hWnd;
    // The pointer grab brings the mouse to us even outside our windows.
    ui::Display()->SetCapture(DisplayWindowOf(hWnd));
    if (old && old != hWnd && Data(old))
        ui::DeliverMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

BOOL ReleaseCapture()
{
    auto queue = ui::ThreadQueue::Current();
    HWND old = queue->capture;
    // Cleared first, so a WM_CAPTURECHANGED handler that calls ReleaseCapture again finds no
    // holder and sends nothing more.
    queue->capture = nullptr;
    // The display's grab is given up even if the window that held it is gone; only the message
    // needs a living window.
    if (old)
        ui::Display()->SetCapture(0);
    if (old && Data(old))
        ui::DeliverMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    HWND h = ui::ThreadQueue::Current()->capture;
    return Data(h) ? h : nullptr;
}
CWnd* CWnd::SetCapture() { return CWnd::FromHandle(::SetCapture(m_hWnd)); }
void CWnd::DragAcceptFiles(BOOL bAccept) { ::DragAcceptFiles(m_hWnd, bAccept); }

void DragAcceptFiles(HWND hWnd, BOOL bAccept)
{
    WindowData* w = Data(hWnd);
    if (!w)
        return;
    if (bAccept)
        w->exStyle |= WS_EX_ACCEPTFILES;
    else
        w->exStyle &= ~WS_EX_ACCEPTFILES;
    // The display takes drops for the whole top-level window while any window in it accepts them.
    HWND top = ui::TopLevelOf(hWnd);
    WindowData* t = Data(top);
    if (!t || !t->displayWindow)
        return;
    bool any = false;
    // Walks the tree from the top-level window and stops at the first one that accepts. Turning
    // drops off for one child therefore leaves them on while a sibling still has the flag.
    std::vector<HWND> stack{top};
    while (!stack.empty() && !any) {
        WindowData* d = Data(stack.back());
        stack.pop_back();
        if (!d)
            continue;
        any = (d->exStyle & WS_EX_ACCEPTFILES) != 0;
        stack.insert(stack.end(), d->children.begin(), d->children.end());
    }
    ui::Display()->AcceptFiles(t->displayWindow, any);
}

HCURSOR LoadCursor(void* hInstance, LPCSTR lpCursorName)
{
    using display::PointerShape;
    struct Standard {
        uintptr_t id;
        PointerShape shape;
    };
    static const Standard standard[] = {{32512, PointerShape::Arrow},   {32513, PointerShape::IBeam},
                                        {32514, PointerShape::Wait},    {32515, PointerShape::Cross},
                                        {32644, PointerShape::SizeWE},  {32645, PointerShape::SizeNS},
                                        {32646, PointerShape::SizeAll}, {32648, PointerShape::No},
                                        {32649, PointerShape::Hand},    {32642, PointerShape::SizeNWSE},
                                        {32643, PointerShape::SizeNESW}};
    auto id = reinterpret_cast<uintptr_t>(lpCursorName);
    if (hInstance) {
        // A cursor of the program's resources: its picture becomes a pointer of the display (which
        // makes each picture once). A display without pointer pictures shows the arrow.
        const CResourceSet& set = CResourceSet::Instance();
        // A value below 0x10000 is a numeric resource id carried in the pointer itself; anything
        // else is the address of a name.
        const CImageResource* image = id < 0x10000 ? set.FindImage(ImageKind::Cursor, static_cast<UINT>(id))
                                                   : set.FindImage(ImageKind::Cursor, std::string(lpCursorName));
        if (!image)
            return nullptr;
        display::CursorId cursor = ui::Display()->LoadImageCursor(image->path, image->hotSpot);
        // A display id of 3 becomes handle 0x1003, and 0 means the display made no picture.
        return cursor ? reinterpret_cast<HCURSOR>(kImageCursorBase + cursor) : CursorOf(PointerShape::Arrow);
    }
    for (const Standard& c : standard)
        if (c.id == id)
            return CursorOf(c.shape);
    return nullptr;
}

HCURSOR GetCursor() { return t_cursor; }

HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR old = t_cursor;
    t_cursor = hCursor;
    auto value = reinterpret_cast<uintptr_t>(hCursor);
    bool image = value > kImageCursorBase;
    // Handles outside both ranges leave the pointer as it is. The upper bound counts on SizeNESW
    // being the highest shape, so a shape numbered after it needs this limit moved.
    if (!image && (value < 1 || value > static_cast<uintptr_t>(display::PointerShape::SizeNESW) + 1))
        return old;
    // The shape shows over the top-level window that has the mouse.
    auto queue = ui::ThreadQueue::Current();
    // A living capture window comes first, since it receives the mouse even when the pointer is
    // over another window.
    HWND under = queue->capture && Data(queue->capture) ? queue->capture : queue->lastMouseWindow;
    if (display::WindowId id = Data(under) ? DisplayWindowOf(under) : 0) {
        if (image)
            ui::Display()->SetPointerImage(id, value - kImageCursorBase);
        else
            ui::Display()->SetPointerShape(id, static_cast<display::PointerShape>(value - 1));
    }
    return old;
}
CWnd* CWnd::GetCapture() { return CWnd::FromHandle(::GetCapture()); }

// Window handles and objects: creation, destruction, attach and subclassing, the window family
// and window classes.
#include "platform/ui/Wnd.h"

#include "platform/ui/WndInternal.h"
#include "platform/ui/WinThread.h"

#include <algorithm>
#include <map>
#include <mutex>

using ui::Data;
using ui::WindowData;
using ui::WindowTable;
using ui::HasCaption;
using ui::RoleOf;
using ui::OwnerDisplayWindow;
using ui::DisplayWindowOf;
using ui::SyncDisplay;
using ui::InvalidateAll;
using ui::InvalidateParentArea;

// Keeps two things in step: the record each window has in the shared table, and the CWnd object
// that may stand over it, linked by the record's object pointer and the object's m_hWnd. Creation
// adds the record, ties it to a parent or a display window, and only then sends the creation
// messages; destruction works through owned windows, the window itself and its children before the
// record goes. A delivered message can run a handler that destroys the window, so code that goes
// on afterwards looks the handle up again instead of trusting an earlier pointer. Child lists run
// from the topmost window to the lowest, and invalidation and sibling lookup depend on that order.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {

// Temporary objects of windows no object owns (kept until the next idle time).
thread_local std::map<HWND, std::unique_ptr<CWnd>>* t_temp = nullptr;

// Guards the class map, which all threads share although windows belong to single threads. The
// mutex is not recursive: a function holding it must not call FindClass or AfxRegisterClass.
std::mutex g_classesLock;
std::map<std::string, std::unique_ptr<ui::WindowClass>>& Classes()
{
    // Built on the first call, so a class registered during another file's static initialisation
    // already finds a usable map.
    static std::map<std::string, std::unique_ptr<ui::WindowClass>> classes;
    return classes;
}

const ui::WindowClass* FindClass(LPCSTR name)
{
    std::lock_guard<std::mutex> lock(g_classesLock);
    // The built-in classes are added only while the map is empty. Anything that inserts a class
    // must therefore run this lookup first, or the built-in ones would never appear.
    if (Classes().empty()) {
        auto add = [](LPCSTR n, UINT style, COLORREF bg) {
            auto c = std::make_unique<ui::WindowClass>();
            c->name = n;
            c->proc = &DefWindowProc;
            c->style = style;
            c->background = bg;
            Classes()[n] = std::move(c);
        };
        add("AfxWnd", CS_DBLCLKS, 0xFFFFFFFF);
        add("AfxFrameOrView", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0xFFFFFFFF);
    }
    auto it = Classes().find(name ? name : "AfxWnd");
    // The pointer is used after the lock is released. That holds because entries are neither
    // replaced nor erased here, and each class sits in its own allocation, which map growth does
    // not move.
    return it == Classes().end() ? nullptr : it->second.get();
}

// The widths of the frame inside the window rectangle: a top-level window's caption and border
// belong to the display, a child's edges to the layer.
CRect FrameInsetsOf(const WindowData& w)
{
    CRect in(0, 0, 0, 0);
    // The display's insets apply only once the display window exists; until then a top-level
    // window is measured by its style bits like a child.
    if (!w.parent && w.displayWindow) {
        display::FrameInsets f = ui::Display()->GetFrameInsets(HasCaption(w));
        in.SetRect(f.left, f.top, f.right, f.bottom);
    } else {
        // Edges add up: WS_EX_CLIENTEDGE with WS_BORDER gives 2 + 1 = 3 on each side.
        int b = 0;
        if (w.exStyle & WS_EX_CLIENTEDGE)
            b += 2;
        if (w.style & WS_BORDER)
            b += 1;
        in.SetRect(b, b, b, b);
    }
    return in;
}

// Non-client widths inside the window rectangle: the frame and the window's own scroll bars.
CRect Insets(const WindowData& w)
{
    // The bars take space only at the right and bottom, so the client area and the surface share
    // their top-left corner.
    CRect in = FrameInsetsOf(w);
    if (w.style & WS_VSCROLL)
        in.right += GetSystemMetrics(SM_CXVSCROLL);
    if (w.style & WS_HSCROLL)
        in.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return in;
}

}  // namespace

namespace ui {

// WS_CAPTION includes the WS_BORDER bit, so the whole mask is compared; a plain nonzero test would
// take a bordered window for a captioned one.
bool HasCaption(const WindowData& w) { return (w.style & WS_CAPTION) == WS_CAPTION; }

// What the window manager should make of a top-level window: captionless pop-ups (menus,
// drop-down lists, tooltips) are placed by us; owned captioned windows are dialogs, modal when
// shown over a disabled owner (as a modal loop shows them).
display::WindowRole RoleOf(const WindowData& w)
{
    // The order of the tests decides: a captionless window never becomes a dialog even with an
    // owner, and a tool window stays a utility even when its owner is disabled.
    if (!HasCaption(w))
        return (w.style & WS_POPUP) ? display::WindowRole::Popup : display::WindowRole::Normal;
    if (w.exStyle & WS_EX_TOOLWINDOW)
        return display::WindowRole::Utility;
    if (!w.owner)
        return display::WindowRole::Normal;
    WindowData* o = Data(w.owner);
    // The owner's state is read at the moment of the call, so the owner must be disabled
    // beforehand for the modal role. An owner whose record is gone gives a plain dialog.
    return o && (o->style & WS_DISABLED) ? display::WindowRole::ModalDialog : display::WindowRole::Dialog;
}

display::WindowId OwnerDisplayWindow(const WindowData& w)
{
    WindowData* o = w.owner ? Data(w.owner) : nullptr;
    return o ? o->displayWindow : 0;
}

// The display window of the top-level window holding hwnd (0 for none).
display::WindowId DisplayWindowOf(HWND hwnd)
{
    WindowData* t = Data(ui::TopLevelOf(hwnd));
    return t ? t->displayWindow : 0;
}

// Passes a top-level window's place to the display; children have no display window and are
// skipped.
void SyncDisplay(WindowData& w)
{
    if (w.parent || !w.displayWindow)
        return;
    // The display's surface holds the client area and the window's own scroll bars, which the
    // layer draws like a child's.
    CRect client = ui::SurfaceRectOf(w);
    // The surface is relative to the window's corner, the display wants it placed. With the window
    // at (100, 50) and insets of 4 left and 20 top, the surface starts at (104, 70).
    client.OffsetRect(w.rect.left, w.rect.top);
    ui::Display()->SetClientRect(w.displayWindow, client);
}

void InvalidateAll(HWND hwnd, bool children)
{
    WindowData* w = Data(hwnd);
    if (!w)
        return;
    CRect client = ui::ClientRectOf(*w);
    // Replaces the old update area instead of joining it, since the whole client area covers
    // whatever was pending.
    w->update = CRect(0, 0, client.Width(), client.Height());
    w->erase = true;
    w->ncDirty = true;
    // A client area with no width or no height is stored as all zeros, so 80 by 0 does not leave a
    // width of 80 behind.
    if (w->update.IsRectEmpty())
        w->update.SetRect(0, 0, 0, 0);
    if (children)
        for (HWND c : std::vector<HWND>(w->children))
            InvalidateAll(c, true);
}

namespace {

// Invalidates what of a visible window and its visible descendants lies in r (coordinates of the
// window's parent's client area), its frame and caption included.
void InvalidateTreeArea(HWND hwnd, const CRect& r)
{
    // A hidden window ends the walk for its whole subtree, as nothing below it shows either.
    WindowData* w = Data(hwnd);
    if (!w || !(w->style & WS_VISIBLE))
        return;
    CRect hit;
    if (!hit.IntersectRect(r, w->rect))
        return;
    const CRect client = ui::ClientRectOf(*w);
    // Moves the area from the parent's client coordinates to this window's own. For a window at
    // left 10 with a border of 1, a hit starting at 15 becomes 4, and one starting at 10 becomes
    // -1, which lies on the frame.
    hit.OffsetRect(-w->rect.left - client.left, -w->rect.top - client.top);
    CRect inside;
    if (inside.IntersectRect(hit, CRect(0, 0, client.Width(), client.Height()))) {
        w->update.UnionRect(CRect(w->update), inside);
        w->erase = true;
    }
    // Clipping to the client area changed the hit, so part of it falls on the border or scroll
    // bars and these need drawing too.
    if (inside != hit)
        w->ncDirty = true;
    for (HWND c : std::vector<HWND>(w->children))
        InvalidateTreeArea(c, hit);
}

}  // namespace

// Invalidates the part of the parent a child covered (parent client coordinates), and of the
// siblings that lay under it: what the child showed is drawn again by whatever it uncovers.
void InvalidateParentArea(const WindowData& w)
{
    // The window must still be in its parent's child list when this runs, because its position
    // there tells which siblings lie beneath. Callers that unlink it do so afterwards.
    if (!w.parent)
        return;
    WindowData* p = Data(w.parent);
    if (!p)
        return;
    CRect r = w.rect;
    CRect client = ui::ClientRectOf(*p);
    // Parts outside the parent's client area were never shown, so they uncover nothing.
    r.IntersectRect(r, CRect(0, 0, client.Width(), client.Height()));
    if (r.IsRectEmpty())
        return;
    p->update.UnionRect(CRect(p->update), r);
    p->erase = true;
    bool below = false;
    // Only siblings after w are touched: with children A, w, B, just B is invalidated. The match
    // is by address, so w must be the table's own record and not a copy.
    for (HWND s : std::vector<HWND>(p->children)) {
        if (below)
            InvalidateTreeArea(s, r);
        else if (Data(s) == &w)
            below = true;
    }
}

// Climbs the parent links from hwnd; ownership does not count. A dead handle on the way ends the
// climb with false.
bool IsDescendantOrSelf(HWND ancestor, HWND hwnd)
{
    for (HWND h = hwnd; h;) {
        if (h == ancestor)
            return true;
        WindowData* w = Data(h);
        if (!w)
            return false;
        h = w->parent;
    }
    return false;
}

HWND TopLevelOf(HWND hwnd)
{
    // Any dead link gives null, not the last live window reached.
    HWND top = nullptr;
    for (HWND h = hwnd; h;) {
        WindowData* w = Data(h);
        if (!w)
            return nullptr;
        top = h;
        h = w->parent;
    }
    return top;
}

CRect SurfaceRectOf(const WindowData& w)
{
    CRect in = FrameInsetsOf(w);
    CRect r(in.left, in.top, w.rect.Width() - in.right, w.rect.Height() - in.bottom);
    // Keeps a window smaller than its frame from getting a negative size: width 2 with insets of 3
    // gives right = -1, raised to 3, so the width is 0.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// Relative to the window's own corner. A 100 by 50 child with both edge styles and no scroll bars
// gets (3, 3, 97, 47).
CRect ClientRectOf(const WindowData& w)
{
    CRect in = Insets(w);
    CRect r(in.left, in.top, w.rect.Width() - in.right, w.rect.Height() - in.bottom);
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// Adds up offsets from the top-level client area, which counts as (0, 0). A child at (10, 20) with
// a border of 1 gives (11, 21); a borderless grandchild at (5, 5) inside it gives (16, 26).
CPoint ClientOriginInTop(HWND hwnd)
{
    WindowData* w = Data(hwnd);
    if (!w || !w->parent)
        return CPoint(0, 0);
    CPoint parentOrigin = ClientOriginInTop(w->parent);
    CRect client = ClientRectOf(*w);
    return CPoint(parentOrigin.x + w->rect.left + client.left, parentOrigin.y + w->rect.top + client.top);
}

// Every window up to the top level must have WS_VISIBLE, so a visible child of a hidden parent
// does not count.
bool IsVisibleOnScreen(HWND hwnd)
{
    for (HWND h = hwnd; h;) {
        WindowData* w = Data(h);
        if (!w || !(w->style & WS_VISIBLE))
            return false;
        h = w->parent;
    }
    return true;
}

// A disabled parent disables its descendants without their own style bits changing, hence the walk
// upwards.
bool IsEnabledWithParents(HWND hwnd)
{
    for (HWND h = hwnd; h;) {
        WindowData* w = Data(h);
        if (!w || (w->style & WS_DISABLED))
            return false;
        h = w->parent;
    }
    return true;
}

}  // namespace ui

// ---- the window objects ----

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_hWnd) {
        if (WindowData* w = Data(m_hWnd); w && w->object == this) {
            if (m_bTemporary) {
                m_hWnd = nullptr;
                return;
            }
            // Destroyed while its window lives: the window goes too, without this object.
            HWND h = m_hWnd;
            // The derived parts of the object are already gone here, so both links are cut and the
            // earlier procedure put back before DestroyWindow sends its messages; otherwise they
            // would reach a half-destroyed object.
            w->object = nullptr;
            if (m_pfnSuper)
                w->proc = m_pfnSuper;
            m_hWnd = nullptr;
            ::DestroyWindow(h);
        }
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    WindowData* w = Data(hWnd);
    return w ? w->object : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    WindowData* w = Data(hWnd);
    if (!w)
        return nullptr;
    // A permanent object always wins over a temporary one.
    if (w->object)
        return w->object;
    if (!t_temp)
        t_temp = new std::map<HWND, std::unique_ptr<CWnd>>();
    // Repeated calls share one temporary object per window and thread. The record's object pointer
    // stays null, so a permanent object can still attach; callers must not keep the result past
    // the next DeleteTempMap.
    auto& slot = (*t_temp)[hWnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hWnd;
        slot->m_bTemporary = true;
    }
    return slot.get();
}

void CWnd::DeleteTempMap()
{
    if (!t_temp)
        return;
    auto* temp = t_temp;
    // Cleared before the delete, so a FromHandle call made meanwhile would start a new map and not
    // enter the one being torn down.
    t_temp = nullptr;
    delete temp;
}

// Links one object to one window, and fails if either already has a partner. The window procedure
// is untouched, so messages keep going where they went; SubclassWindow redirects them.
BOOL CWnd::Attach(HWND hWnd)
{
    WindowData* w = Data(hWnd);
    if (!w || w->object || m_hWnd)
        return FALSE;
    w->object = this;
    m_hWnd = hWnd;
    return TRUE;
}

// Leaves the window alive and its procedure as it is; UnsubclassWindow also restores the
// procedure.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (WindowData* w = Data(h); w && w->object == this)
        w->object = nullptr;
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    WindowData* w = Data(hWnd);
    // If AfxWndProc is already in place it is not saved, since DefWindowProc would then pass
    // messages straight back to it.
    if (w->proc != &AfxWndProc) {
        m_pfnSuper = w->proc;
        w->proc = &AfxWndProc;
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    // The item may be a temporary object that only lends its handle. A control that already has a
    // permanent object makes this fail.
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    WindowData* w = Data(m_hWnd);
    if (w && m_pfnSuper) {
        w->proc = m_pfnSuper;
        m_pfnSuper = nullptr;
    }
    return Detach();
}

// An override may change the creation data or return FALSE, which stops CreateEx before any window
// exists.
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void*)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    HWND parent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    // The right and bottom edges become a width and height, and the control id travels in the menu
    // argument, where the other overload reads it back for children.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs;
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.lpCreateParams = lpParam;
    // PreCreateWindow may rewrite any field, so everything from here on reads cs and not the
    // parameters.
    if (!PreCreateWindow(cs))
        return FALSE;
    const ui::WindowClass* cls = FindClass(cs.lpszClass);
    if (!cls)
        return FALSE;
    auto style = static_cast<DWORD>(cs.style);
    HWND parent = nullptr;
    HWND owner = nullptr;
    // A child needs a live parent. For other windows the same handle names an owner, raised to its
    // top-level window: passing a button inside a dialog makes the dialog the owner.
    if (style & WS_CHILD) {
        parent = cs.hwndParent;
        if (!Data(parent))
            return FALSE;
    } else if (cs.hwndParent) {
        owner = ui::TopLevelOf(cs.hwndParent);
    }
    auto data = std::make_unique<WindowData>();
    data->queue = ui::ThreadQueue::Current();
    data->cls = cls;
    data->proc = &AfxWndProc;
    data->parent = parent;
    data->owner = owner;
    // Visibility is held back until the end, so the creation handlers run on a hidden window.
    data->style = style & ~WS_VISIBLE;
    data->exStyle = cs.dwExStyle;
    data->id = parent ? static_cast<UINT>(reinterpret_cast<uintptr_t>(cs.hMenu)) : 0;
    // Negative sizes count as zero: x = 10 with cx = -5 gives left and right both 10.
    data->rect = CRect(cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy));
    data->text = cs.lpszName ? cs.lpszName : "";
    data->object = this;
    WindowData* w = data.get();
    HWND hwnd = WindowTable::Instance().Add(std::move(data));
    // Set before the first message, so handlers can already use the object as a window.
    m_hWnd = hwnd;
    ui::CreationWatch::NoteWindow(this);
    // The class's own procedure becomes the fallback behind AfxWndProc, so the object sees each
    // message first.
    if (cls->proc != &::DefWindowProc)
        m_pfnSuper = cls->proc;
    if (parent) {
        // New children go to the front, on top of their siblings.
        Data(parent)->children.insert(Data(parent)->children.begin(), hwnd);
    } else {
        w->queue->bindDisplay = true;
        // Created with an empty rectangle because the frame insets can be asked for only once
        // displayWindow is set; SyncDisplay then gives the real place.
        w->displayWindow = ui::Display()->CreateWindow(CRect(), HasCaption(*w), w->text);
        SyncDisplay(*w);
    }
    // WM_CREATE is sent only if WM_NCCREATE answered nonzero, and -1 from it cancels the creation.
    // Destroying the window may let PostNcDestroy delete this object, so no member is touched
    // after that.
    if (!ui::DeliverMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        ui::DeliverMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        ::DestroyWindow(hwnd);
        return FALSE;
    }
    w = Data(hwnd);
    if (!w)
        return FALSE;
    w->created = true;
    // Measured after the creation messages, whose handlers may have resized the window or changed
    // its styles.
    CRect client = ui::ClientRectOf(*w);
    ui::DeliverMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    if (!Data(hwnd))
        return FALSE;
    // Tests the requested style, since the record had WS_VISIBLE removed.
    if (style & WS_VISIBLE)
        ::ShowWindow(hwnd, SW_SHOW);
    // Showing the window runs handlers too, so success is judged by whether the handle is still
    // alive.
    return Data(hwnd) != nullptr;
}

namespace ui {

namespace {
// Innermost watch of this thread; the others follow through m_outer.
thread_local CreationWatch* t_watches = nullptr;
}  // namespace

CreationWatch::CreationWatch(const CWnd* object) : m_object(object), m_outer(t_watches) { t_watches = this; }

// Restores the outer watch, so watches must end in the reverse order of their creation, as local
// variables do.
CreationWatch::~CreationWatch() { t_watches = m_outer; }

void CreationWatch::NoteWindow(const CWnd* object)
{
    // Marks every nested watch on the object, not just the innermost. The mark is kept in the
    // watch, so it can be read even after the object has deleted itself.
    for (CreationWatch* w = t_watches; w; w = w->m_outer)
        if (w->m_object == object)
            w->m_made = true;
}

}  // namespace ui

// ---- destruction ----

namespace {

void DestroyTree(HWND hwnd)
{
    WindowData* w = Data(hwnd);
    if (!w || w->destroying)
        return;
    // Set before any message goes out: a handler that calls DestroyWindow on this window again is
    // turned away, and the record stays in the table.
    w->destroying = true;
    auto queue = w->queue;
    // Owned windows first.
    for (HWND top : WindowTable::Instance().TopLevels(nullptr))
        if (WindowData* o = Data(top); o && o->owner == hwnd)
            DestroyTree(top);
    w = Data(hwnd);
    if (w->style & WS_VISIBLE) {
        // Must come before the window leaves its parent's list, which this call searches.
        InvalidateParentArea(*w);
        w->style &= ~WS_VISIBLE;
        if (w->displayWindow)
            ui::Display()->Show(w->displayWindow, false);
    }
    // Covers capture held by any descendant, not only by the window itself.
    if (queue->capture && ui::IsDescendantOrSelf(hwnd, queue->capture))
        queue->capture = nullptr;
    if (queue->focus && ui::IsDescendantOrSelf(hwnd, queue->focus)) {
        queue->focus = nullptr;
        // Focus falls back to the parent, unless the parent is being destroyed as well; then it
        // stays empty.
        if (w->parent && !Data(w->parent)->destroying)
            queue->focus = w->parent;
    }
    if (queue->active == hwnd)
        queue->active = nullptr;
    ui::DeliverMessage(hwnd, WM_DESTROY, 0, 0);
    w = Data(hwnd);
    if (!w)
        return;
    // Walks a copy, because each destroyed child erases itself from the real list.
    for (HWND c : std::vector<HWND>(w->children))
        DestroyTree(c);
    // Done after WM_DESTROY and the children, so timers started by those handlers are removed too.
    queue->KillTimers(hwnd);
    ui::DeliverMessage(hwnd, WM_NCDESTROY, 0, 0);
    w = Data(hwnd);
    if (!w)
        return;
    if (w->parent)
        if (WindowData* p = Data(w->parent))
            std::erase(p->children, hwnd);
    if (w->displayWindow)
        ui::Display()->DestroyWindow(w->displayWindow);
    if (t_temp)
        t_temp->erase(hwnd);
    // Catches an object that did not let go in OnNcDestroy. One that did has cleared the record's
    // pointer, so an object that deleted itself is not touched.
    if (w->object && w->object->m_hWnd == hwnd)
        w->object->m_hWnd = nullptr;
    WindowTable::Instance().Remove(hwnd);
}

}  // namespace

BOOL DestroyWindow(HWND hWnd)
{
    WindowData* w = Data(hWnd);
    // Only the thread whose queue the window uses may destroy it; calls from other threads fail.
    if (!w || w->destroying || w->queue != ui::ThreadQueue::Current())
        return FALSE;
    DestroyTree(hWnd);
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

void CWnd::OnNcDestroy()
{
    // The object lets go of its window, then may delete itself: nothing after PostNcDestroy
    // touches it.
    HWND h = m_hWnd;
    if (WindowData* w = Data(h)) {
        // Clearing the record's link here is what keeps DestroyTree away from the object once
        // PostNcDestroy has run.
        if (w->object == this)
            w->object = nullptr;
        if (m_pfnSuper)
            w->proc = m_pfnSuper;
    }
    // The earlier procedure still gets its WM_NCDESTROY, with the saved handle, as the member is
    // already null.
    m_hWnd = nullptr;
    if (m_pfnSuper)
        ::CallWindowProc(m_pfnSuper, h, WM_NCDESTROY, 0, 0);
    PostNcDestroy();
}

// ---- family ----

CWnd* CWnd::GetParent() const
{
    WindowData* w = Data(m_hWnd);
    // Prefers the parent and falls back to the owner; GetOwner asks in the opposite order.
    return w ? CWnd::FromHandle(w->parent ? w->parent : w->owner) : nullptr;
}

CWnd* CWnd::GetOwner() const
{
    WindowData* w = Data(m_hWnd);
    return w ? CWnd::FromHandle(w->owner ? w->owner : w->parent) : nullptr;
}

void CWnd::SetOwner(CWnd* owner)
{
    if (WindowData* w = Data(m_hWnd))
        w->owner = owner ? owner->m_hWnd : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const { return CWnd::FromHandle(ui::TopLevelOf(m_hWnd)); }

CWnd* CWnd::GetParentFrame() const
{
    // The frame classes answer for themselves; a plain window's frame is its top-level window.
    return GetTopLevelParent();
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return nullptr;
    if (nCmd == GW_CHILD)
        return w->children.empty() ? nullptr : CWnd::FromHandle(w->children.front());
    if (nCmd == GW_OWNER)
        return CWnd::FromHandle(w->owner);
    // The remaining commands look among siblings, so a window without a parent gets null.
    WindowData* p = Data(w->parent);
    if (!p)
        return nullptr;
    const auto& list = p->children;
    auto it = std::find(list.begin(), list.end(), m_hWnd);
    switch (nCmd) {
    case GW_HWNDFIRST:
        return CWnd::FromHandle(list.front());
    case GW_HWNDLAST:
        return CWnd::FromHandle(list.back());
    case GW_HWNDNEXT:
        // Next means one step lower in the stacking order. With children A, B, C, asking from B
        // gives C here and A for GW_HWNDPREV; the ends give null.
        return it + 1 < list.end() ? CWnd::FromHandle(*(it + 1)) : nullptr;
    case GW_HWNDPREV:
        return it != list.begin() ? CWnd::FromHandle(*(it - 1)) : nullptr;
    default:
        return nullptr;
    }
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return nullptr;
    // Searches direct children only. If two share an id, the one nearer the top wins, which is the
    // later created unless the order was changed.
    for (HWND c : w->children)
        if (WindowData* cw = Data(c); cw && cw->id == static_cast<UINT>(nID))
            return CWnd::FromHandle(c);
    return nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    WindowData* w = Data(m_hWnd);
    return w ? static_cast<int>(w->id) : 0;
}

// Answers the previous id; 0 can also mean that the window is gone.
int CWnd::SetDlgCtrlID(int nID)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return 0;
    int old = static_cast<int>(w->id);
    w->id = static_cast<UINT>(nID);
    return old;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    // Counts descendants at any depth, but not the window itself.
    return pWnd && pWnd->m_hWnd != m_hWnd && ui::IsDescendantOrSelf(m_hWnd, pWnd->m_hWnd);
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    WindowData* w = Data(m_hWnd);
    WindowData* np = pWndNewParent ? Data(pWndNewParent->m_hWnd) : nullptr;
    // Only a window that already has a parent can move. A new parent inside the window's own
    // subtree is refused, as the parent links would form a ring and the upward walks would not
    // end.
    if (!w || !w->parent || !np || ui::IsDescendantOrSelf(m_hWnd, pWndNewParent->m_hWnd))
        return nullptr;
    HWND old = w->parent;
    // Run while the window is still in the old parent's list, so the siblings beneath it are
    // found.
    InvalidateParentArea(*w);
    if (WindowData* op = Data(old))
        std::erase(op->children, m_hWnd);
    w->parent = pWndNewParent->m_hWnd;
    // The window arrives on top of the new siblings; its rectangle keeps its numbers, now counted
    // from the new parent's client area.
    np->children.insert(np->children.begin(), m_hWnd);
    InvalidateAll(m_hWnd, true);
    return CWnd::FromHandle(old);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    CWnd* item = GetDlgItem(nID);
    return item ? item->SendMessage(message, wParam, lParam) : 0;
}

// ---- window classes ----

BOOL AfxRegisterClass(const WNDCLASS* wc)
{
    if (!wc || !wc->lpszClassName)
        return FALSE;
    FindClass(nullptr);  // the built-in classes first
    auto c = std::make_unique<ui::WindowClass>();
    c->name = wc->lpszClassName;
    c->proc = wc->lpfnWndProc ? wc->lpfnWndProc : &DefWindowProc;
    c->style = wc->style;
    c->background = wc->background;
    c->cursor = wc->hCursor;
    // Taken only after FindClass has returned, since that function locks the same mutex.
    std::lock_guard<std::mutex> lock(g_classesLock);
    // The lookup creates an empty slot for a new name. A filled slot is kept, so class pointers
    // held by existing windows stay valid.
    auto& slot = Classes()[wc->lpszClassName];
    if (slot)
        return TRUE;  // registered before: the first registration stays
    slot = std::move(c);
    return TRUE;
}

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, COLORREF background, HICON)
{
    CString name;
    // The name is built from the arguments, so equal arguments share one class. Style 8 with
    // background 0xFFFFFF gives a name that starts with Afx:8: and ends with :ffffff; the icon
    // plays no part.
    name.Format("Afx:%x:%p:%x", nClassStyle, static_cast<void*>(hCursor), background);
    WNDCLASS wc;
    wc.style = nClassStyle;
    wc.hCursor = hCursor;
    wc.background = background;
    wc.lpszClassName = name;
    AfxRegisterClass(&wc);
    std::lock_guard<std::mutex> lock(g_classesLock);
    // Answers the name held in the class record, because the local string ends with this call.
    return Classes()[static_cast<LPCSTR>(name)]->name;
}

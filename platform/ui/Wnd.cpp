#include "platform/ui/Wnd.h"

#include "platform/display/DisplayChoice.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

using ui::WindowData;
using ui::WindowTable;

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {

WindowData* Data(HWND hwnd) { return WindowTable::Instance().Find(hwnd); }

// The message each thread is handling, for Default().
struct CurrentMessage {
    MSG msg;
    CurrentMessage* previous = nullptr;
};
thread_local CurrentMessage* t_current = nullptr;

// Temporary objects of windows no object owns (kept until the next idle time).
thread_local std::map<HWND, std::unique_ptr<CWnd>>* t_temp = nullptr;

std::mutex g_classesLock;
std::map<std::string, std::unique_ptr<ui::WindowClass>>& Classes()
{
    static std::map<std::string, std::unique_ptr<ui::WindowClass>> classes;
    return classes;
}

const ui::WindowClass* FindClass(LPCSTR name)
{
    std::lock_guard<std::mutex> lock(g_classesLock);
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
    return it == Classes().end() ? nullptr : it->second.get();
}

std::mutex g_beepLock;
std::vector<UINT> g_beeps;

display::IDisplay* g_display = nullptr;
std::unique_ptr<display::IDisplay> g_ownDisplay;

bool HasCaption(const WindowData& w) { return (w.style & WS_CAPTION) == WS_CAPTION; }

// What the window manager should make of a top-level window: captionless pop-ups (menus,
// drop-down lists, tooltips) are placed by us; owned captioned windows are dialogs, modal when
// shown over a disabled owner (as a modal loop shows them).
display::WindowRole RoleOf(const WindowData& w)
{
    if (!HasCaption(w))
        return (w.style & WS_POPUP) ? display::WindowRole::Popup : display::WindowRole::Normal;
    if (w.exStyle & WS_EX_TOOLWINDOW)
        return display::WindowRole::Utility;
    if (!w.owner)
        return display::WindowRole::Normal;
    WindowData* o = Data(w.owner);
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

// Cursors are the standard shapes, numbered from 1.
HCURSOR CursorOf(display::PointerShape shape)
{
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(shape) + 1);
}

thread_local HCURSOR t_cursor = nullptr;

// Non-client widths inside the window rectangle.
CRect Insets(const WindowData& w)
{
    CRect in(0, 0, 0, 0);
    if (!w.parent && w.displayWindow) {
        display::FrameInsets f = ui::Display()->GetFrameInsets(HasCaption(w));
        in.SetRect(f.left, f.top, f.right, f.bottom);
    } else {
        int b = 0;
        if (w.exStyle & WS_EX_CLIENTEDGE)
            b += 2;
        if (w.style & WS_BORDER)
            b += 1;
        in.SetRect(b, b, b, b);
    }
    if (w.style & WS_VSCROLL)
        in.right += GetSystemMetrics(SM_CXVSCROLL);
    if (w.style & WS_HSCROLL)
        in.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return in;
}

void SyncDisplay(WindowData& w)
{
    if (w.parent || !w.displayWindow)
        return;
    CRect in = Insets(w);
    CRect client(w.rect.left + in.left, w.rect.top + in.top, w.rect.right - in.right, w.rect.bottom - in.bottom);
    if (client.right < client.left)
        client.right = client.left;
    if (client.bottom < client.top)
        client.bottom = client.top;
    ui::Display()->SetClientRect(w.displayWindow, client);
}

void InvalidateAll(HWND hwnd, bool children)
{
    WindowData* w = Data(hwnd);
    if (!w)
        return;
    CRect client = ui::ClientRectOf(*w);
    w->update = CRect(0, 0, client.Width(), client.Height());
    w->erase = true;
    if (w->update.IsRectEmpty())
        w->update.SetRect(0, 0, 0, 0);
    if (children)
        for (HWND c : std::vector<HWND>(w->children))
            InvalidateAll(c, true);
}

// Invalidates the part of the parent a child covered (parent client coordinates).
void InvalidateParentArea(const WindowData& w)
{
    if (!w.parent)
        return;
    WindowData* p = Data(w.parent);
    if (!p)
        return;
    CRect r = w.rect;
    CRect client = ui::ClientRectOf(*p);
    r.IntersectRect(r, CRect(0, 0, client.Width(), client.Height()));
    if (!r.IsRectEmpty()) {
        p->update.UnionRect(CRect(p->update), r);
        p->erase = true;
    }
}

}  // namespace

namespace ui {

void OpenProgramDisplay()
{
    if (!g_display) {
        g_ownDisplay = display::OpenDisplayOrExit();
        g_display = g_ownDisplay.get();
    }
}

void GrabPointer(HWND hwnd) { Display()->SetCapture(hwnd ? DisplayWindowOf(hwnd) : 0); }

display::IDisplay* Display()
{
    if (!g_display) {
        g_ownDisplay = std::make_unique<display::CHeadlessDisplay>();
        g_display = g_ownDisplay.get();
    }
    return g_display;
}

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

CPoint ClientOriginInTop(HWND hwnd)
{
    WindowData* w = Data(hwnd);
    if (!w || !w->parent)
        return CPoint(0, 0);
    CPoint parentOrigin = ClientOriginInTop(w->parent);
    CRect client = ClientRectOf(*w);
    return CPoint(parentOrigin.x + w->rect.left + client.left, parentOrigin.y + w->rect.top + client.top);
}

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
    struct Restore {
        CurrentMessage* previous;
        ~Restore() { t_current = previous; }
    } restore{current.previous};
    return proc(hwnd, message, wParam, lParam);
}

void PaintNow(HWND hwnd)
{
    WindowData* w = Data(hwnd);
    if (!w || w->update.IsRectEmpty() || !IsVisibleOnScreen(hwnd) || !w->redraw)
        return;
    CRect before = w->update;
    DeliverMessage(hwnd, WM_PAINT, 0, 0);
    // A paint handler that did not validate must not paint for ever.
    if (WindowData* after = Data(hwnd); after && after->update == before)
        after->update.SetRectEmpty();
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
    if (w->object)
        return w->object;
    if (!t_temp)
        t_temp = new std::map<HWND, std::unique_ptr<CWnd>>();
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
    t_temp = nullptr;
    delete temp;
}

BOOL CWnd::Attach(HWND hWnd)
{
    WindowData* w = Data(hWnd);
    if (!w || w->object || m_hWnd)
        return FALSE;
    w->object = this;
    m_hWnd = hWnd;
    return TRUE;
}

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
    if (w->proc != &AfxWndProc) {
        m_pfnSuper = w->proc;
        w->proc = &AfxWndProc;
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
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
    if (!PreCreateWindow(cs))
        return FALSE;
    const ui::WindowClass* cls = FindClass(cs.lpszClass);
    if (!cls)
        return FALSE;
    auto style = static_cast<DWORD>(cs.style);
    HWND parent = nullptr;
    HWND owner = nullptr;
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
    data->style = style & ~WS_VISIBLE;
    data->exStyle = cs.dwExStyle;
    data->id = parent ? static_cast<UINT>(reinterpret_cast<uintptr_t>(cs.hMenu)) : 0;
    data->rect = CRect(cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy));
    data->text = cs.lpszName ? cs.lpszName : "";
    data->object = this;
    WindowData* w = data.get();
    HWND hwnd = WindowTable::Instance().Add(std::move(data));
    m_hWnd = hwnd;
    if (cls->proc != &::DefWindowProc)
        m_pfnSuper = cls->proc;
    if (parent) {
        Data(parent)->children.insert(Data(parent)->children.begin(), hwnd);
    } else {
        w->queue->bindDisplay = true;
        w->displayWindow = ui::Display()->CreateWindow(CRect(), HasCaption(*w), w->text);
        SyncDisplay(*w);
    }
    if (!ui::DeliverMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        ui::DeliverMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        ::DestroyWindow(hwnd);
        return FALSE;
    }
    w = Data(hwnd);
    if (!w)
        return FALSE;
    w->created = true;
    CRect client = ui::ClientRectOf(*w);
    ui::DeliverMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    if (!Data(hwnd))
        return FALSE;
    if (style & WS_VISIBLE)
        ::ShowWindow(hwnd, SW_SHOW);
    return Data(hwnd) != nullptr;
}

// ---- destruction ----

namespace {

void DestroyTree(HWND hwnd)
{
    WindowData* w = Data(hwnd);
    if (!w || w->destroying)
        return;
    w->destroying = true;
    auto queue = w->queue;
    // Owned windows first.
    for (HWND top : WindowTable::Instance().TopLevels(nullptr))
        if (WindowData* o = Data(top); o && o->owner == hwnd)
            DestroyTree(top);
    w = Data(hwnd);
    if (w->style & WS_VISIBLE) {
        InvalidateParentArea(*w);
        w->style &= ~WS_VISIBLE;
        if (w->displayWindow)
            ui::Display()->Show(w->displayWindow, false);
    }
    if (queue->capture && ui::IsDescendantOrSelf(hwnd, queue->capture))
        queue->capture = nullptr;
    if (queue->focus && ui::IsDescendantOrSelf(hwnd, queue->focus)) {
        queue->focus = nullptr;
        if (w->parent && !Data(w->parent)->destroying)
            queue->focus = w->parent;
    }
    if (queue->active == hwnd)
        queue->active = nullptr;
    ui::DeliverMessage(hwnd, WM_DESTROY, 0, 0);
    w = Data(hwnd);
    if (!w)
        return;
    for (HWND c : std::vector<HWND>(w->children))
        DestroyTree(c);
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
    if (w->object && w->object->m_hWnd == hwnd)
        w->object->m_hWnd = nullptr;
    WindowTable::Instance().Remove(hwnd);
}

}  // namespace

BOOL DestroyWindow(HWND hWnd)
{
    WindowData* w = Data(hWnd);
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
        if (w->object == this)
            w->object = nullptr;
        if (m_pfnSuper)
            w->proc = m_pfnSuper;
    }
    m_hWnd = nullptr;
    if (m_pfnSuper)
        ::CallWindowProc(m_pfnSuper, h, WM_NCDESTROY, 0, 0);
    PostNcDestroy();
}

// ---- messages ----

LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (!wnd)
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    return wnd->WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), message, 0, 0);
    if (!e)
        return FALSE;
    AfxMsgCall call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    if (!e->pfn(this, call))
        return FALSE;
    *pResult = call.result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(static_cast<DWORD>(wParam));
    int nCode = HIWORD(static_cast<DWORD>(wParam));
    HWND control = reinterpret_cast<HWND>(lParam);
    if (!control) {
        // A menu item, accelerator or bar button: a disabled command does nothing.
        CCmdUI state;
        state.m_nID = nID;
        state.DoUpdate(this, TRUE);
        if (!state.m_bEnabled)
            return TRUE;
        nCode = CN_COMMAND;
    } else if (!::IsWindow(control)) {
        return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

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
        HWND parent = w->parent;
        if (CWnd* wnd = w->object)
            if (wnd->PreTranslateMessage(pMsg))
                return TRUE;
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
        wnd->BeginPaint(&ps);
        wnd->EndPaint(&ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        if (w->cls && w->cls->background != 0xFFFFFFFF) {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            if (!dc)
                return 0;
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
        int n = std::min(max - 1, w->text.GetLength());
        std::memcpy(buf, static_cast<LPCSTR>(w->text), static_cast<size_t>(n));
        buf[n] = 0;
        return n;
    }
    case WM_SETREDRAW:
        w->redraw = wParam != 0;
        return 0;
    case WM_NCHITTEST: {
        CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        CRect client = ui::ClientRectOf(*w);
        // Screen to this window's client coordinates.
        CWnd::FromHandle(hWnd)->ScreenToClient(&pt);
        if (CRect(0, 0, client.Width(), client.Height()).PtInRect(pt))
            return HTCLIENT;
        if ((w->style & WS_VSCROLL) && pt.x >= client.Width())
            return HTVSCROLL;
        if ((w->style & WS_HSCROLL) && pt.y >= client.Height())
            return HTHSCROLL;
        return w->parent ? HTBORDER : HTCAPTION;
    }
    case WM_MOUSEACTIVATE:
        if (w->parent) {
            LRESULT r = ::SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
        if (w->parent)
            return ::SendMessage(w->parent, message, wParam, lParam);
        return 0;
    case WM_SETCURSOR:
        // The parent may choose first; else the class cursor (an arrow when it has none).
        if (w->parent && ::SendMessage(w->parent, message, wParam, lParam))
            return TRUE;
        if (reinterpret_cast<HWND>(wParam) == hWnd && LOWORD(static_cast<DWORD>(lParam)) == HTCLIENT)
            ::SetCursor(w->cls && w->cls->cursor ? w->cls->cursor : LoadCursor(nullptr, IDC_ARROW));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(static_cast<DWORD>(wParam)) != WA_INACTIVE) {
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

// ---- family ----

CWnd* CWnd::GetParent() const
{
    WindowData* w = Data(m_hWnd);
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
    return pWnd && pWnd->m_hWnd != m_hWnd && ui::IsDescendantOrSelf(m_hWnd, pWnd->m_hWnd);
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    WindowData* w = Data(m_hWnd);
    WindowData* np = pWndNewParent ? Data(pWndNewParent->m_hWnd) : nullptr;
    if (!w || !w->parent || !np || ui::IsDescendantOrSelf(m_hWnd, pWndNewParent->m_hWnd))
        return nullptr;
    HWND old = w->parent;
    InvalidateParentArea(*w);
    if (WindowData* op = Data(old))
        std::erase(op->children, m_hWnd);
    w->parent = pWndNewParent->m_hWnd;
    np->children.insert(np->children.begin(), m_hWnd);
    InvalidateAll(m_hWnd, true);
    return CWnd::FromHandle(old);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    CWnd* item = GetDlgItem(nID);
    return item ? item->SendMessage(message, wParam, lParam) : 0;
}

// ---- geometry ----

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    WindowData* w = Data(m_hWnd);
    if (!w) {
        *lpRect = CRect();
        return;
    }
    if (!w->parent) {
        *lpRect = w->rect;
        return;
    }
    CRect r = w->rect;
    CPoint origin(0, 0);
    CWnd::FromHandle(w->parent)->ClientToScreen(&origin);
    r.OffsetRect(origin);
    *lpRect = r;
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    WindowData* w = Data(m_hWnd);
    CRect c = w ? ui::ClientRectOf(*w) : CRect();
    *lpRect = CRect(0, 0, c.Width(), c.Height());
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    HWND top = ui::TopLevelOf(m_hWnd);
    WindowData* t = Data(top);
    if (!t)
        return;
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
    CRect now(x, y, x + std::max(0, nWidth), y + std::max(0, nHeight));
    if (old == now)
        return TRUE;
    if (w->style & WS_VISIBLE)
        InvalidateParentArea(*w);
    w->rect = now;
    SyncDisplay(*w);
    if (bRepaint)
        InvalidateAll(hWnd, true);
    if (old.TopLeft() != now.TopLeft()) {
        ui::DeliverMessage(hWnd, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
        w = Data(hWnd);
    }
    if (w && old.Size() != now.Size()) {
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
    if (!(nFlags & SWP_NOZORDER) && !w->parent && !(nFlags & SWP_NOACTIVATE) && w->displayWindow)
        ui::Display()->Activate(w->displayWindow);
    CRect r = w->rect;
    if (!(nFlags & SWP_NOMOVE))
        r.OffsetRect(x - r.left, y - r.top);
    if (!(nFlags & SWP_NOSIZE))
        r = CRect(r.left, r.top, r.left + cx, r.top + cy);
    ::MoveWindow(m_hWnd, r.left, r.top, r.Width(), r.Height(), !(nFlags & SWP_NOREDRAW));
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
    if (show != wasVisible) {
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
            if (queue->focus && ui::IsDescendantOrSelf(hWnd, queue->focus))
                queue->focus = w->parent;
        }
        if (w->displayWindow) {
            if (show)
                ui::Display()->SetRole(w->displayWindow, RoleOf(*w), OwnerDisplayWindow(*w));
            ui::Display()->Show(w->displayWindow, show);
        }
    }
    bool activate = show && !w->parent && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                    nCmdShow != SW_SHOWMINNOACTIVE;
    if (activate)
        CWnd::FromHandle(hWnd)->SetActiveWindow();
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
    if (enable == wasDisabled) {
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            auto queue = w->queue;
            if (queue->capture && ui::IsDescendantOrSelf(hWnd, queue->capture))
                ::ReleaseCapture();
            if (queue->focus && ui::IsDescendantOrSelf(hWnd, queue->focus))
                ::SetFocus(nullptr);
        }
        ui::DeliverMessage(hWnd, WM_ENABLE, enable, 0);
        InvalidateAll(hWnd, false);
    }
    return wasDisabled;
}

BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL IsWindowEnabled(HWND hWnd)
{
    WindowData* w = Data(hWnd);
    return w && !(w->style & WS_DISABLED);
}
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return (GetStyle() & WS_MINIMIZE) != 0; }
BOOL CWnd::IsZoomed() const { return (GetStyle() & WS_MAXIMIZE) != 0; }

void CWnd::SetWindowText(LPCSTR lpszString) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString)); }

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const
{
    return static_cast<int>(SendMessage(WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpszStringBuf)));
}

void CWnd::GetWindowText(CString& rString) const
{
    int n = GetWindowTextLength();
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

DWORD CWnd::GetExStyle() const
{
    WindowData* w = Data(m_hWnd);
    return w ? w->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return FALSE;
    DWORD old = w->style;
    w->style = (w->style & ~dwRemove) | dwAdd;
    SyncDisplay(*w);
    return old != w->style;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return FALSE;
    DWORD old = w->exStyle;
    w->exStyle = (w->exStyle & ~dwRemove) | dwAdd;
    return old != w->exStyle;
}

// ---- focus, activation, capture ----

HWND SetFocus(HWND hWnd)
{
    auto queue = ui::ThreadQueue::Current();
    HWND old = queue->focus;
    if (hWnd) {
        WindowData* w = Data(hWnd);
        if (!w || w->queue != queue || !ui::IsEnabledWithParents(hWnd))
            return nullptr;
        HWND top = ui::TopLevelOf(hWnd);
        if (queue->active != top)
            CWnd::FromHandle(top)->SetActiveWindow();
        if (!Data(hWnd))
            return nullptr;
        old = queue->focus;
    }
    if (old == hWnd)
        return old;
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
    if (!top || old == top)
        return CWnd::FromHandle(old);
    if (WindowData* o = Data(old)) {
        if (queue->focus && ui::IsDescendantOrSelf(old, queue->focus))
            o->lastFocus = queue->focus;
        ui::DeliverMessage(old, WM_NCACTIVATE, FALSE, 0);
        ui::DeliverMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
        if (queue->focus && ui::IsDescendantOrSelf(old, queue->focus))
            ::SetFocus(nullptr);
    }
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
BOOL CWnd::SetForegroundWindow() { return SetActiveWindow() != nullptr || ::GetActiveWindow() == ui::TopLevelOf(m_hWnd); }
CWnd* CWnd::GetForegroundWindow() { return GetActiveWindow(); }
void CWnd::BringWindowToTop() { SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND SetCapture(HWND hWnd)
{
    auto queue = ui::ThreadQueue::Current();
    HWND old = queue->capture;
    if (!Data(hWnd))
        return nullptr;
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
    queue->capture = nullptr;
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
                                        {32649, PointerShape::Hand}};
    if (hInstance)
        return nullptr;  // resource cursors are not loaded yet
    auto id = reinterpret_cast<uintptr_t>(lpCursorName);
    for (const Standard& c : standard)
        if (c.id == id)
            return CursorOf(c.shape);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR old = t_cursor;
    t_cursor = hCursor;
    auto value = reinterpret_cast<uintptr_t>(hCursor);
    if (value < 1 || value > static_cast<uintptr_t>(display::PointerShape::No) + 1)
        return old;
    // The shape shows over the top-level window that has the mouse.
    auto queue = ui::ThreadQueue::Current();
    HWND under = queue->capture && Data(queue->capture) ? queue->capture : queue->lastMouseWindow;
    if (display::WindowId id = Data(under) ? DisplayWindowOf(under) : 0)
        ui::Display()->SetPointerShape(id, static_cast<display::PointerShape>(value - 1));
    return old;
}
CWnd* CWnd::GetCapture() { return CWnd::FromHandle(::GetCapture()); }

// ---- painting ----

namespace {

// Sets up a DC on the window's top-level back buffer: origin at the client origin, clipped to the
// visible client area less the visible children, and to clip (client coordinates) when given.
bool PrepareDC(HWND hwnd, CDC* dc, const CRect* clip)
{
    HWND top = ui::TopLevelOf(hwnd);
    WindowData* t = Data(top);
    WindowData* w = Data(hwnd);
    if (!t || !w || !t->displayWindow)
        return false;
    CBitmap* surface = ui::Display()->GetBackBuffer(t->displayWindow);
    if (!surface || !dc->AttachSurface(surface))
        return false;
    CPoint origin = ui::ClientOriginInTop(hwnd);
    CRect client = ui::ClientRectOf(*w);
    CRect visible(origin, CSize(client.Width(), client.Height()));
    for (HWND h = w->parent; h;) {
        WindowData* p = Data(h);
        CPoint po = ui::ClientOriginInTop(h);
        CRect pc = ui::ClientRectOf(*p);
        visible.IntersectRect(visible, CRect(po, CSize(pc.Width(), pc.Height())));
        h = p->parent;
    }
    if (clip) {
        CRect c = *clip;
        c.OffsetRect(origin);
        visible.IntersectRect(visible, c);
    }
    CRgn region;
    region.CreateRectRgnIndirect(&visible);
    for (HWND c : w->children) {
        WindowData* cw = Data(c);
        if (!cw || !(cw->style & WS_VISIBLE))
            continue;
        CRect r = cw->rect;
        r.OffsetRect(origin);
        CRgn hole;
        hole.CreateRectRgnIndirect(&r);
        region.CombineRgn(&region, &hole, RGN_DIFF);
    }
    dc->SelectClipRgn(&region);
    dc->SetViewportOrg(origin.x, origin.y);
    return true;
}

void ReportDamage(HWND hwnd, const CRect& rect)
{
    HWND top = ui::TopLevelOf(hwnd);
    WindowData* t = Data(top);
    if (!t || !t->displayWindow)
        return;
    CRect r = rect;
    r.OffsetRect(ui::ClientOriginInTop(hwnd));
    ui::Display()->Damage(t->displayWindow, r);
}

}  // namespace

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    WindowData* w = Data(hWnd);
    if (!w)
        return FALSE;
    CRect c = ui::ClientRectOf(*w);
    CRect all(0, 0, c.Width(), c.Height());
    CRect r = lpRect ? CRect(*lpRect) : all;
    r.IntersectRect(r, all);
    if (!r.IsRectEmpty())
        w->update.UnionRect(CRect(w->update), r);
    if (bErase)
        w->erase = true;
    return TRUE;
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }

void CWnd::ValidateRect(LPCRECT lpRect)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return;
    if (!lpRect) {
        w->update.SetRectEmpty();
        return;
    }
    // The invalid part is kept as one rectangle: it shrinks only when a side is fully covered.
    CRect u = w->update;
    CRect v = *lpRect;
    if (v.left <= u.left && v.right >= u.right) {
        if (v.top <= u.top && v.bottom > u.top)
            u.top = v.bottom;
        if (v.bottom >= u.bottom && v.top < u.bottom)
            u.bottom = v.top;
    }
    if (u.IsRectEmpty())
        u.SetRectEmpty();
    w->update = u;
}

BOOL UpdateWindow(HWND hWnd)
{
    if (!Data(hWnd))
        return FALSE;
    ui::PaintNow(hWnd);
    if (WindowData* w = Data(hWnd))
        for (HWND c : std::vector<HWND>(w->children))
            ::UpdateWindow(c);
    return TRUE;
}

void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL)
{
    WindowData* w = Data(m_hWnd);
    CRect u = w ? w->update : CRect();
    if (lpRect)
        *lpRect = u;
    return !u.IsRectEmpty();
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, void*, UINT flags)
{
    if (flags & RDW_INVALIDATE) {
        if (flags & RDW_ALLCHILDREN)
            InvalidateAll(m_hWnd, true);
        InvalidateRect(lpRectUpdate, (flags & RDW_ERASE) != 0);
    }
    if (flags & RDW_VALIDATE)
        ValidateRect(lpRectUpdate);
    if (flags & RDW_UPDATENOW)
        UpdateWindow();
    return TRUE;
}

void CWnd::SetRedraw(BOOL bRedraw) { SendMessage(WM_SETREDRAW, bRedraw, 0); }

void CWnd::ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect, LPCRECT lpClipRect)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return;
    CRect client;
    GetClientRect(&client);
    CRect area = lpRect ? CRect(*lpRect) : client;
    if (lpClipRect)
        area.IntersectRect(area, *lpClipRect);
    CDC dc;
    if (PrepareDC(m_hWnd, &dc, &area)) {
        CRect src = area;
        src.OffsetRect(-xAmount, -yAmount);
        src.IntersectRect(src, area);
        if (!src.IsRectEmpty())
            dc.BitBlt(src.left + xAmount, src.top + yAmount, src.Width(), src.Height(), &dc, src.left, src.top, SRCCOPY);
        ReportDamage(m_hWnd, area);
    }
    // The uncovered strips need painting; children move with the contents.
    if (xAmount > 0)
        InvalidateRect(CRect(area.left, area.top, area.left + xAmount, area.bottom), TRUE);
    else if (xAmount < 0)
        InvalidateRect(CRect(area.right + xAmount, area.top, area.right, area.bottom), TRUE);
    if (yAmount > 0)
        InvalidateRect(CRect(area.left, area.top, area.right, area.top + yAmount), TRUE);
    else if (yAmount < 0)
        InvalidateRect(CRect(area.left, area.bottom + yAmount, area.right, area.bottom), TRUE);
    if (!lpRect)
        for (HWND c : std::vector<HWND>(w->children))
            if (WindowData* cw = Data(c))
                ::MoveWindow(c, cw->rect.left + xAmount, cw->rect.top + yAmount, cw->rect.Width(), cw->rect.Height(), TRUE);
}

CDC* CWnd::BeginPaint(PAINTSTRUCT* lpPaint)
{
    WindowData* w = Data(m_hWnd);
    auto* dc = new CDC();
    lpPaint->hdc = dc;
    if (!w)
        return dc;
    CRect update = w->update;
    bool erase = w->erase;
    w->update.SetRectEmpty();
    w->erase = false;
    lpPaint->rcPaint = update;
    PrepareDC(m_hWnd, dc, &update);
    if (erase)
        lpPaint->fErase = !ui::DeliverMessage(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc->GetSafeHdc()), 0);
    return dc;
}

void CWnd::EndPaint(PAINTSTRUCT* lpPaint)
{
    ReportDamage(m_hWnd, lpPaint->rcPaint);
    delete lpPaint->hdc;
    lpPaint->hdc = nullptr;
}

CDC* CWnd::GetDC()
{
    auto* dc = new CDC();
    PrepareDC(m_hWnd, dc, nullptr);
    return dc;
}

int CWnd::ReleaseDC(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    ReportDamage(m_hWnd, client);
    delete pDC;
    return 1;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd)
{
    // Paint on this DC: the window's BeginPaint prepares a DC, whose setup is repeated here.
    WindowData* w = Data(m_hWnd);
    if (!w)
        return;
    m_ps.rcPaint = w->update;
    bool erase = w->erase;
    w->update.SetRectEmpty();
    w->erase = false;
    CRect update = m_ps.rcPaint;
    PrepareDC(m_hWnd, this, &update);
    m_ps.hdc = this;
    if (erase)
        m_ps.fErase = !ui::DeliverMessage(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(GetSafeHdc()), 0);
}

CPaintDC::~CPaintDC()
{
    if (Data(m_hWnd))
        ReportDamage(m_hWnd, m_ps.rcPaint);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { PrepareDC(m_hWnd, this, nullptr); }

CClientDC::~CClientDC()
{
    if (WindowData* w = Data(m_hWnd)) {
        CRect c = ui::ClientRectOf(*w);
        ReportDamage(m_hWnd, CRect(0, 0, c.Width(), c.Height()));
    }
}

// ---- timers ----

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    auto queue = ui::ThreadQueue::Current();
    if (hWnd) {
        WindowData* w = Data(hWnd);
        if (!w || w->queue != queue || w->destroying)
            return 0;
    }
    UINT_PTR id = queue->SetTimer(hWnd, nIDEvent, uElapse, lpTimerFunc);
    return hWnd ? (nIDEvent ? nIDEvent : 1) : id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) { return ui::ThreadQueue::Current()->KillTimer(hWnd, uIDEvent); }
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer); }
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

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
    std::lock_guard<std::mutex> lock(g_classesLock);
    auto& slot = Classes()[wc->lpszClassName];
    if (slot)
        return TRUE;  // registered before: the first registration stays
    slot = std::move(c);
    return TRUE;
}

ATOM RegisterClass(const WNDCLASS* wc) { return AfxRegisterClass(wc) ? 1 : 0; }

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, COLORREF background, HICON)
{
    CString name;
    name.Format("Afx:%x:%p:%x", nClassStyle, static_cast<void*>(hCursor), background);
    WNDCLASS wc;
    wc.style = nClassStyle;
    wc.hCursor = hCursor;
    wc.background = background;
    wc.lpszClassName = name;
    AfxRegisterClass(&wc);
    std::lock_guard<std::mutex> lock(g_classesLock);
    return Classes()[static_cast<LPCSTR>(name)]->name;
}

// ---- the Win32 functions ----

BOOL IsWindow(HWND hWnd) { return WindowTable::Instance().QueueOf(hWnd) != nullptr; }

HWND GetParent(HWND hWnd)
{
    WindowData* w = Data(hWnd);
    return w ? (w->parent ? w->parent : w->owner) : nullptr;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto target = WindowTable::Instance().QueueOf(hWnd);
    if (!target)
        return 0;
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
    if (processId)
        *processId = 1;
    auto q = WindowTable::Instance().QueueOf(hWnd);
    return q ? q->ThreadId() : 0;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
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

SHORT GetKeyState(int nVirtKey)
{
    BYTE s = ui::ThreadQueue::Current()->keyState[nVirtKey & 0xFF];
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

SHORT GetAsyncKeyState(int nVirtKey) { return GetKeyState(nVirtKey); }

BOOL MessageBeep(UINT uType)
{
    std::lock_guard<std::mutex> lock(g_beepLock);
    g_beeps.push_back(uType);
    return TRUE;
}

std::vector<UINT> AfxGetBeeps()
{
    std::lock_guard<std::mutex> lock(g_beepLock);
    return g_beeps;
}

void AfxClearBeeps()
{
    std::lock_guard<std::mutex> lock(g_beepLock);
    g_beeps.clear();
}

int GetSystemMetrics(int nIndex)
{
    CRect screen = ui::Display()->GetScreenRect();
    CRect work = ui::Display()->GetWorkArea();
    switch (nIndex) {
    case SM_CXSCREEN: return screen.Width();
    case SM_CYSCREEN: return screen.Height();
    case SM_CXFULLSCREEN: return work.Width();
    case SM_CYFULLSCREEN: return work.Height() - 19;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYCAPTION: case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    default: return 0;
    }
}

COLORREF GetSysColor(int nIndex)
{
    static const COLORREF colors[] = {
        RGB(212, 208, 200), RGB(0, 128, 128),   RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225)};
    if (nIndex < 0 || nIndex >= static_cast<int>(std::size(colors)))
        return 0;
    return colors[nIndex];
}

UINT GetDoubleClickTime() { return 500; }
DWORD GetMessageTime() { return ui::ThreadQueue::Current()->messageTime; }
DWORD GetTickCount() { return static_cast<DWORD>(ui::NowMs()); }

BOOL GetCursorPos(LPPOINT lpPoint)
{
    *lpPoint = ui::ThreadQueue::Current()->cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    ui::ThreadQueue::Current()->cursor = CPoint(x, y);
    ui::Display()->SetCursorPos(CPoint(x, y));
    return TRUE;
}

BOOL SystemParametersInfoWorkArea(LPRECT lpRect)
{
    *lpRect = ui::Display()->GetWorkArea();
    return TRUE;
}

void AfxSetDisplay(display::IDisplay* display)
{
    g_display = display;
    if (display != g_ownDisplay.get())
        g_ownDisplay.reset();
}

display::IDisplay* AfxGetDisplay() { return ui::Display(); }

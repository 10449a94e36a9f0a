// Painting: invalidation, paint and client DCs, scrolling the contents.
#include "platform/ui/Wnd.h"

#include "platform/ui/ScrollBarParts.h"
#include "platform/ui/WndInternal.h"

#include <vector>

using ui::Data;
using ui::WindowData;
using ui::WindowTable;

namespace ui {

void PaintNow(HWND hwnd)
{
    WindowData* w = Data(hwnd);
    if (!w || !IsVisibleOnScreen(hwnd) || !w->redraw)
        return;
    if (w->ncDirty) {
        PaintScrollBars(hwnd);
        w = Data(hwnd);
    }
    if (!w || w->update.IsRectEmpty())
        return;
    CRect before = w->update;
    DeliverMessage(hwnd, WM_PAINT, 0, 0);
    // A paint handler that did not validate must not paint for ever.
    if (WindowData* after = Data(hwnd); after && after->update == before)
        after->update.SetRectEmpty();
}

}  // namespace ui

// ---- painting ----

namespace {

// Takes the window's rectangle, at origin (its parent's client origin in the top-level surface),
// from region when the window is shown.
void ExcludeVisibleWindow(HWND hwnd, CPoint origin, CRgn& region)
{
    WindowData* w = Data(hwnd);
    if (!w || !(w->style & WS_VISIBLE))
        return;
    CRect r = w->rect;
    r.OffsetRect(origin);
    CRgn hole;
    hole.CreateRectRgnIndirect(&r);
    region.CombineRgn(&region, &hole, RGN_DIFF);
}

// Takes from region (top-level surface coordinates) every visible sibling above the window or
// above one of its ancestors, where that window clips its siblings: an MDI child lying under
// another never draws over it.
void ExcludeSiblingsAbove(HWND hwnd, CRgn& region)
{
    for (HWND h = hwnd; h;) {
        WindowData* w = Data(h);
        if (!w || !w->parent)
            break;
        WindowData* p = Data(w->parent);
        if (p && (w->style & WS_CLIPSIBLINGS)) {
            const CPoint po = ui::ClientOriginInTop(w->parent);
            for (HWND s : p->children) {
                if (s == h)
                    break;
                ExcludeVisibleWindow(s, po, region);
            }
        }
        h = w->parent;
    }
}

// Narrows visible (top-level surface coordinates) to the client areas of the window's ancestors.
void ClipToAncestors(const WindowData& w, CRect& visible)
{
    for (HWND h = w.parent; h;) {
        WindowData* p = Data(h);
        CPoint po = ui::ClientOriginInTop(h);
        CRect pc = ui::ClientRectOf(*p);
        visible.IntersectRect(visible, CRect(po, CSize(pc.Width(), pc.Height())));
        h = p->parent;
    }
}

// Whether a child window or one of its parents below the top level is hidden: such a window shows
// nothing, and its DCs must not draw over what lies at its place. A hidden top-level window keeps
// a back buffer of its own, which it may draw before it shows.
bool HiddenInItsTop(HWND hwnd)
{
    for (HWND h = hwnd; h;) {
        WindowData* w = Data(h);
        if (!w || !w->parent)
            return false;
        if (!(w->style & WS_VISIBLE))
            return true;
        h = w->parent;
    }
    return false;
}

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
    ClipToAncestors(*w, visible);
    if (clip) {
        CRect c = *clip;
        c.OffsetRect(origin);
        visible.IntersectRect(visible, c);
    }
    if (HiddenInItsTop(hwnd))
        visible.SetRectEmpty();
    CRgn region;
    region.CreateRectRgnIndirect(&visible);
    for (HWND c : w->children)
        ExcludeVisibleWindow(c, origin, region);
    ExcludeSiblingsAbove(hwnd, region);
    dc->SetWindowFrame(origin, &region);
    // The layer's controls (classes with their own procedure) measure and draw with the font
    // WM_SETFONT gave them.
    if (w->font && w->cls && w->cls->proc != &::DefWindowProc)
        dc->SelectObject(w->font);
    return true;
}

// The same over the whole window rectangle (its non-client part included); the origin is the
// window's top-left corner. A top-level window's frame belongs to the display: only what lies
// inside it (its own scroll bars) is drawn.
bool PrepareWindowDC(HWND hwnd, CDC* dc)
{
    HWND top = ui::TopLevelOf(hwnd);
    WindowData* t = Data(top);
    WindowData* w = Data(hwnd);
    if (!t || !w || !t->displayWindow)
        return false;
    CBitmap* surface = ui::Display()->GetBackBuffer(t->displayWindow);
    if (!surface || !dc->AttachSurface(surface))
        return false;
    CPoint clientOrigin = ui::ClientOriginInTop(hwnd);
    CRect client = ui::ClientRectOf(*w);
    CPoint origin(clientOrigin.x - client.left, clientOrigin.y - client.top);
    CRect visible(origin, CSize(w->rect.Width(), w->rect.Height()));
    ClipToAncestors(*w, visible);
    if (!w->parent) {
        CRect inside = ui::SurfaceRectOf(*w);
        inside.OffsetRect(origin);
        visible.IntersectRect(visible, inside);
    }
    if (HiddenInItsTop(hwnd))
        visible.SetRectEmpty();
    CRgn region;
    region.CreateRectRgnIndirect(&visible);
    ExcludeSiblingsAbove(hwnd, region);
    dc->SetWindowFrame(origin, &region);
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

namespace ui {

void PaintScrollBars(HWND hwnd)
{
    WindowData* w = Data(hwnd);
    if (!w)
        return;
    w->ncDirty = false;
    CRect bars[2] = {ScrollBarRectOf(*w, SB_HORZ), ScrollBarRectOf(*w, SB_VERT)};
    if (bars[SB_HORZ].IsRectEmpty() && bars[SB_VERT].IsRectEmpty())
        return;
    CDC dc;
    if (!PrepareWindowDC(hwnd, &dc))
        return;
    bool enabled = !(w->style & WS_DISABLED);
    for (int bar : {SB_HORZ, SB_VERT}) {
        if (bars[bar].IsRectEmpty())
            continue;
        ScrollBarState s = w->scroll[bar];
        if (w->trackBar == bar && w->trackThumb)
            s.pos = w->trackPos;  // the thumb follows the mouse
        DrawScrollBar(&dc, bars[bar], bar == SB_VERT, s, enabled && !w->scrollDisabled[bar]);
    }
    if (!bars[SB_HORZ].IsRectEmpty() && !bars[SB_VERT].IsRectEmpty()) {
        CRect corner(bars[SB_VERT].left, bars[SB_HORZ].top, bars[SB_VERT].right, bars[SB_HORZ].bottom);
        dc.FillSolidRect(&corner, GetSysColor(COLOR_BTNFACE));
    }
    CRect client = ClientRectOf(*w);
    CRect whole = w->parent ? CRect(0, 0, w->rect.Width(), w->rect.Height()) : SurfaceRectOf(*w);
    whole.OffsetRect(-client.left, -client.top);
    ReportDamage(hwnd, whole);
}

}  // namespace ui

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

HWND WindowFromDC(HDC hdc)
{
    CDC* dc = CDC::FromHandle(hdc);
    if (const auto* paint = dynamic_cast<const CPaintDC*>(dc)) return paint->GetWindowHandle();
    if (const auto* client = dynamic_cast<const CClientDC*>(dc)) return client->GetWindowHandle();
    return nullptr;
}

CClientDC::~CClientDC()
{
    if (WindowData* w = Data(m_hWnd)) {
        CRect c = ui::ClientRectOf(*w);
        ReportDamage(m_hWnd, CRect(0, 0, c.Width(), c.Height()));
    }
}

// A window's own scroll bars: their state, and showing or hiding them.
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollBarParts.h"
#include "platform/ui/WndInternal.h"

#include <algorithm>
#include <cstdint>

using ui::Data;
using ui::WindowData;
using ui::SyncDisplay;

namespace {

// The bar constant doubles as the index into scroll (SB_HORZ is 0, SB_VERT is 1), so SB_CTL and
// SB_BOTH have to be turned away here before the lookup.
ui::ScrollBarState* BarOf(HWND hwnd, int nBar)
{
    WindowData* w = Data(hwnd);
    if (!w || (nBar != SB_HORZ && nBar != SB_VERT))
        return nullptr;
    return &w->scroll[nBar];
}

}  // namespace

// A scroll bar control standing in for the bar takes the whole call. Otherwise only the fields
// named in fMask change, and the bar is then shown, hidden or disabled to suit.
BOOL CWnd::SetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, BOOL bRedraw)
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->SetScrollInfo(lpScrollInfo, bRedraw);
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (!s || !lpScrollInfo)
        return FALSE;
    if (lpScrollInfo->fMask & SIF_RANGE) {
        s->min = lpScrollInfo->nMin;
        // An inverted range collapses to one value: 10 to 5 is stored as 10 to 10, which counts
        // below as nothing to scroll.
        s->max = std::max(lpScrollInfo->nMin, lpScrollInfo->nMax);
    }
    if (lpScrollInfo->fMask & SIF_PAGE)
        s->page = lpScrollInfo->nPage;
    if (lpScrollInfo->fMask & SIF_POS)
        s->pos = lpScrollInfo->nPos;
    // Clamping waits until range, page and position are all stored, so a position sent along with
    // a new range is fitted to that range and not to the old one.
    ui::ClampScroll(*s);
    WindowData* w = Data(m_hWnd);
    if (bRedraw)
        w->ncDirty = true;
    // Only a new range or page can change whether the bar is needed; a call that just moves the
    // position never shows or hides it.
    if (lpScrollInfo->fMask & (SIF_RANGE | SIF_PAGE)) {
        // A bar with nothing to scroll goes away, or stays without a thumb when asked to.
        int64_t span = static_cast<int64_t>(s->max) - s->min + 1;
        // The span is 64-bit because max - min + 1 can exceed an int. For 0 to 99 it is 100: a
        // page of 10 needs the bar, a page of 100 already shows everything. A page of 0 means none
        // was given.
        bool needed = s->max > s->min && (s->page == 0 || s->page < span);
        bool keep = (lpScrollInfo->fMask & SIF_DISABLENOSCROLL) != 0;
        bool disabled = !needed && keep;
        // A change between enabled and disabled marks the frame for repainting even when bRedraw
        // is FALSE.
        if (w->scrollDisabled[nBar] != disabled) {
            w->scrollDisabled[nBar] = disabled;
            w->ncDirty = true;
        }
        // This comes last because it can deliver WM_SIZE, whose handler then finds the new scroll
        // state already stored.
        ShowScrollBar(static_cast<UINT>(nBar), needed || keep);
    }
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, UINT nMask)
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->GetScrollInfo(lpScrollInfo, nMask);
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (!s || !lpScrollInfo)
        return FALSE;
    // The request comes from nMask alone; whatever the caller left in fMask is overwritten.
    lpScrollInfo->fMask = nMask;
    if (nMask & SIF_RANGE) {
        lpScrollInfo->nMin = s->min;
        lpScrollInfo->nMax = s->max;
    }
    if (nMask & SIF_PAGE)
        lpScrollInfo->nPage = s->page;
    if (nMask & SIF_POS)
        lpScrollInfo->nPos = s->pos;
    if (nMask & SIF_TRACKPOS) {
        WindowData* w = Data(m_hWnd);
        // A separate track position exists only while this bar's thumb is held. Dragging does not
        // change pos by itself; the window does that when it answers the scroll messages.
        lpScrollInfo->nTrackPos = w->trackBar == nBar && w->trackThumb ? w->trackPos : s->pos;
    }
    return TRUE;
}

int CWnd::GetScrollPos(int nBar) const
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->GetScrollPos();
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    // Zero is also a valid position, so a caller cannot tell it from a missing window.
    return s ? s->pos : 0;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->SetScrollPos(nPos, bRedraw);
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (!s)
        return 0;
    int old = s->pos;
    s->pos = nPos;
    ui::ClampScroll(*s);
    // Compared after clamping, so a request that ends up at the old position causes no repaint.
    if (bRedraw && s->pos != old)
        Data(m_hWnd)->ncDirty = true;
    return old;
}

// Either pointer may be null here when the window's own bar is read; a missing window or bar
// reports 0 to 0.
void CWnd::GetScrollRange(int nBar, int* lpMinPos, int* lpMaxPos) const
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar)) {
        bar->GetScrollRange(lpMinPos, lpMaxPos);
        return;
    }
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (lpMinPos)
        *lpMinPos = s ? s->min : 0;
    if (lpMaxPos)
        *lpMaxPos = s ? s->max : 0;
}

// Keeps the page and position fields out of the mask. SIF_DISABLENOSCROLL is not passed either, so
// an empty range such as 0 to 0 hides the bar instead of leaving it disabled.
void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = nMinPos;
    si.nMax = nMaxPos;
    SetScrollInfo(nBar, &si, bRedraw);
}

int CWnd::GetScrollLimit(int nBar)
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->GetScrollLimit();
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (!s)
        return 0;
    return ui::ScrollLimit(*s);
}

// Works on the window's own style bits and, unlike the functions above, does not hand over to a
// scroll bar control.
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return;
    DWORD bits = nBar == SB_HORZ ? WS_HSCROLL : nBar == SB_VERT ? WS_VSCROLL : nBar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : 0;
    DWORD style = bShow ? (w->style | bits) : (w->style & ~bits);
    // Stopping on an unchanged style lets SetScrollInfo call this on every update without a
    // WM_SIZE each time.
    if (!bits || style == w->style)
        return;
    w->style = style;
    SyncDisplay(*w);
    ui::InvalidateAll(m_hWnd, false);
    // Measured after the new style is stored, because a bar takes its room from the client area.
    CRect client = ui::ClientRectOf(*w);
    ui::DeliverMessage(m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

// ---- drawing and the mouse ----

namespace ui {

// The result is in window coordinates, just outside the client area: a client right edge of 284
// puts a 16-pixel vertical bar at 284 to 300. A bar whose style bit is off gives an empty
// rectangle.
CRect ScrollBarRectOf(const WindowData& w, int bar)
{
    CRect c = ClientRectOf(w);
    CRect r;
    if (bar == SB_VERT && (w.style & WS_VSCROLL))
        r.SetRect(c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom);
    else if (bar == SB_HORZ && (w.style & WS_HSCROLL))
        r.SetRect(c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL));
    // Keeps the bar inside a window too small to hold all of it.
    r.IntersectRect(r, CRect(0, 0, w.rect.Width(), w.rect.Height()));
    return r;
}

namespace {

// The message carries the low 16 bits of pos, so 70000 arrives as 4464. While the thumb is held, a
// handler can read the full value with SIF_TRACKPOS.
void SendScroll(HWND hwnd, int bar, int code, int pos)
{
    ::SendMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos & 0xFFFF), 0);
}

// Where a screen point falls along a bar, and the bar's layout.
int AlongBar(HWND hwnd, const WindowData& w, int bar, LPARAM screen, ScrollLayout* layout)
{
    CPoint pt(GET_X_LPARAM(screen), GET_Y_LPARAM(screen));
    CWnd::FromHandle(hwnd)->ScreenToClient(&pt);
    CRect c = ClientRectOf(w);
    CRect r = ScrollBarRectOf(w, bar);
    // With the client area at x 2 and the bar at x 284 in the window, client x 290 becomes 290 + 2
    // - 284 = 8.
    pt.Offset(c.left - r.left, c.top - r.top);  // client to bar coordinates
    bool v = bar == SB_VERT;
    *layout = LayoutScroll(w.scroll[bar], v ? r.Height() : r.Width(),
                           GetSystemMetrics(v ? SM_CYVSCROLL : SM_CXHSCROLL));
    return v ? pt.y : pt.x;
}

// A held arrow or page area: the timer repeats its request while the mouse stays on that part (a
// page area ends under the mouse once the thumb reaches it).
constexpr UINT_PTR kOwnBarRepeatTimer = 0x7FFF5C01;

// Setting the timer again under the same id replaces the longer or shorter first delay with the
// steady repeat interval.
void OwnBarRepeat(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    WindowData* w = Data(hwnd);
    if (!w || w->trackBar < 0 || w->trackThumb) {
        ::KillTimer(hwnd, id);
        return;
    }
    ::SetTimer(hwnd, id, kScrollRepeatMs, OwnBarRepeat);
    CPoint cursor = ThreadQueue::Current()->cursor;
    ScrollLayout l;
    int at = AlongBar(hwnd, *w, w->trackBar, MAKELPARAM(cursor.x, cursor.y), &l);
    auto part = static_cast<ScrollPart>(w->trackPart);
    // The layout is fresh on each tick. When the part no longer matches, the request is skipped
    // but the timer runs on, so scrolling resumes if the mouse returns.
    if (ScrollPartAt(l, at) == part)
        SendScroll(hwnd, w->trackBar, ScrollCodeOf(part), 0);
}

}  // namespace

// True means the bar has used the message. A press sets trackBar, which stays at or above 0 until
// the button is released or the capture is lost.
bool ScrollBarMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowData* w = Data(hwnd);
    if (!w)
        return false;
    switch (message) {
    case WM_NCLBUTTONDOWN: {
        if (wParam != HTVSCROLL && wParam != HTHSCROLL)
            return false;
        int bar = wParam == HTVSCROLL ? SB_VERT : SB_HORZ;
        const ScrollBarState& s = w->scroll[bar];
        int64_t span = static_cast<int64_t>(s.max) - s.min + 1;
        if ((w->style & WS_DISABLED) || w->scrollDisabled[bar] || s.max <= s.min || (s.page && s.page >= span))
            return true;  // nothing to scroll
        ScrollLayout l;
        int at = AlongBar(hwnd, *w, bar, lParam, &l);
        ScrollPart part = ScrollPartAt(l, at);
        if (part == ScrollPart::None)
            return true;
        w->trackBar = bar;
        w->trackThumb = part == ScrollPart::Thumb;
        // Where in the thumb the press landed, so the thumb does not jump: pressed at 46 with the
        // thumb at 40 gives 6, and a move to 56 then puts its start at 50.
        w->trackGrab = at - l.thumbStart;
        w->trackPos = s.pos;
        w->trackPart = static_cast<int>(part);
        // Remembered so that the release leaves the capture alone if the window already held it.
        w->trackHadCapture = ThreadQueue::Current()->capture == hwnd;
        ::SetCapture(hwnd);
        if (!w->trackThumb) {
            ::SetTimer(hwnd, kOwnBarRepeatTimer, kScrollRepeatFirstMs, OwnBarRepeat);
            SendScroll(hwnd, bar, ScrollCodeOf(part), 0);
        }
        return true;
    }
    case WM_NCMOUSEMOVE: {
        // For a held arrow or page area, moves are swallowed here and the timer does the
        // scrolling.
        if (w->trackBar < 0 || !w->trackThumb)
            return w->trackBar >= 0;
        int bar = w->trackBar;
        ScrollLayout l;
        int at = AlongBar(hwnd, *w, bar, lParam, &l);
        int pos = ScrollPosAt(w->scroll[bar], l, at - w->trackGrab);
        if (pos != w->trackPos) {
            // Stored before the message goes out, so a handler asking for SIF_TRACKPOS gets the
            // new position.
            w->trackPos = pos;
            w->ncDirty = true;
            SendScroll(hwnd, bar, SB_THUMBTRACK, pos);
        }
        return true;
    }
    case WM_NCLBUTTONUP: {
        if (w->trackBar < 0)
            return false;
        // The drag state is copied and cleared first, so a WM_CAPTURECHANGED set off by releasing
        // the capture finds nothing left to cancel.
        int bar = w->trackBar;
        bool thumb = w->trackThumb;
        int pos = w->trackPos;
        w->trackBar = -1;
        w->trackThumb = false;
        w->ncDirty = true;
        ::KillTimer(hwnd, kOwnBarRepeatTimer);
        if (ThreadQueue::Current()->capture == hwnd && !w->trackHadCapture)
            ::ReleaseCapture();
        if (thumb && IsWindow(hwnd))
            SendScroll(hwnd, bar, SB_THUMBPOSITION, pos);
        // Checked again because the handler of the previous message may have destroyed the window.
        if (IsWindow(hwnd))
            SendScroll(hwnd, bar, SB_ENDSCROLL, 0);
        return true;
    }
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        // A cancelled drag sends neither SB_THUMBPOSITION nor SB_ENDSCROLL, and the false result
        // lets the message be handled further.
        if (w->trackBar >= 0) {
            w->trackBar = -1;
            w->trackThumb = false;
            w->ncDirty = true;
            ::KillTimer(hwnd, kOwnBarRepeatTimer);
        }
        return false;
    default:
        return false;
    }
}

}  // namespace ui

// A window's own scroll bars: their state, and showing or hiding them.
#include "platform/ui/Controls.h"
#include "platform/ui/WndInternal.h"

#include <algorithm>

using ui::Data;
using ui::WindowData;
using ui::SyncDisplay;

namespace {

ui::ScrollBarState* BarOf(HWND hwnd, int nBar)
{
    WindowData* w = Data(hwnd);
    if (!w || (nBar != SB_HORZ && nBar != SB_VERT))
        return nullptr;
    return &w->scroll[nBar];
}

// The position stays in min .. max - page + 1 (computed wide: the range may span every int).
void Clamp(ui::ScrollBarState& s)
{
    int64_t span = static_cast<int64_t>(s.max) - s.min + 1;
    int64_t top = s.page > 0 ? s.max - std::min<int64_t>(s.page, span) + 1 : s.max;
    s.pos = static_cast<int>(std::clamp<int64_t>(s.pos, s.min, std::max<int64_t>(s.min, top)));
}

}  // namespace

BOOL CWnd::SetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, BOOL)
{
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (!s || !lpScrollInfo)
        return FALSE;
    if (lpScrollInfo->fMask & SIF_RANGE) {
        s->min = lpScrollInfo->nMin;
        s->max = std::max(lpScrollInfo->nMin, lpScrollInfo->nMax);
    }
    if (lpScrollInfo->fMask & SIF_PAGE)
        s->page = lpScrollInfo->nPage;
    if (lpScrollInfo->fMask & SIF_POS)
        s->pos = lpScrollInfo->nPos;
    Clamp(*s);
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, UINT nMask)
{
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (!s || !lpScrollInfo)
        return FALSE;
    lpScrollInfo->fMask = nMask;
    if (nMask & SIF_RANGE) {
        lpScrollInfo->nMin = s->min;
        lpScrollInfo->nMax = s->max;
    }
    if (nMask & SIF_PAGE)
        lpScrollInfo->nPage = s->page;
    if (nMask & SIF_POS)
        lpScrollInfo->nPos = s->pos;
    if (nMask & SIF_TRACKPOS)
        lpScrollInfo->nTrackPos = s->pos;  // no thumb is dragged yet
    return TRUE;
}

int CWnd::GetScrollPos(int nBar) const
{
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    return s ? s->pos : 0;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL)
{
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (!s)
        return 0;
    int old = s->pos;
    s->pos = nPos;
    Clamp(*s);
    return old;
}

void CWnd::GetScrollRange(int nBar, int* lpMinPos, int* lpMaxPos) const
{
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (lpMinPos)
        *lpMinPos = s ? s->min : 0;
    if (lpMaxPos)
        *lpMaxPos = s ? s->max : 0;
}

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
    ui::ScrollBarState* s = BarOf(m_hWnd, nBar);
    if (!s)
        return 0;
    int64_t limit = static_cast<int64_t>(s->max) - std::max<UINT>(s->page, 1) + 1;
    return static_cast<int>(std::max<int64_t>(s->min, limit));
}

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    WindowData* w = Data(m_hWnd);
    if (!w)
        return;
    DWORD bits = nBar == SB_HORZ ? WS_HSCROLL : nBar == SB_VERT ? WS_VSCROLL : nBar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : 0;
    DWORD style = bShow ? (w->style | bits) : (w->style & ~bits);
    if (!bits || style == w->style)
        return;
    w->style = style;
    SyncDisplay(*w);
    ui::InvalidateAll(m_hWnd, false);
    CRect client = ui::ClientRectOf(*w);
    ui::DeliverMessage(m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

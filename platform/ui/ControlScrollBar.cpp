// The scroll-bar control: arrows, page areas and a thumb; the owner moves the position itself in
// answer to WM_HSCROLL / WM_VSCROLL, whose thumb position has 16 bits.
#include "platform/ui/ControlsInternal.h"

#include <algorithm>


namespace ui::controls {
namespace {

class ScrollBarControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case SBM_SETSCROLLINFO: {
            auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
            if (!si)
                return m_pos;
            if (si->fMask & SIF_RANGE) {
                m_min = si->nMin;
                m_max = std::max(si->nMin, si->nMax);
            }
            if (si->fMask & SIF_PAGE)
                m_page = si->nPage;
            if (si->fMask & SIF_POS)
                m_pos = si->nPos;
            Clamp();
            if (wp)
                Redraw(h);
            return m_pos;
        }
        case SBM_GETSCROLLINFO: {
            auto* si = reinterpret_cast<SCROLLINFO*>(lp);
            if (!si)
                return FALSE;
            if (si->fMask & SIF_RANGE) {
                si->nMin = m_min;
                si->nMax = m_max;
            }
            if (si->fMask & SIF_PAGE)
                si->nPage = m_page;
            if (si->fMask & SIF_POS)
                si->nPos = m_pos;
            if (si->fMask & SIF_TRACKPOS)
                si->nTrackPos = m_tracking ? m_trackPos : m_pos;
            return TRUE;
        }
        case SBM_SETPOS: {
            int old = m_pos;
            m_pos = static_cast<int>(static_cast<INT_PTR>(wp));
            Clamp();
            if (lp)
                Redraw(h);
            return old;
        }
        case SBM_GETPOS:
            return m_pos;
        case SBM_SETRANGE:
            m_min = static_cast<int>(static_cast<INT_PTR>(wp));
            m_max = std::max(m_min, static_cast<int>(lp));
            Clamp();
            Redraw(h);
            return m_pos;
        case SBM_GETRANGE:
            if (wp)
                *reinterpret_cast<int*>(wp) = m_min;
            if (lp)
                *reinterpret_cast<int*>(lp) = m_max;
            return 0;
        case WM_LBUTTONDOWN: {
            CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            int at = Vertical(h) ? pt.y : pt.x;
            auto [thumbStart, thumbEnd] = Thumb(h);
            int arrow = Arrow(h);
            int length = Length(h);
            if (at < arrow)
                Send(h, SB_LINEUP, 0);
            else if (at >= length - arrow)
                Send(h, SB_LINEDOWN, 0);
            else if (at < thumbStart)
                Send(h, SB_PAGEUP, 0);
            else if (at >= thumbEnd)
                Send(h, SB_PAGEDOWN, 0);
            else if (IsWindow(h)) {
                m_tracking = true;
                m_trackPos = m_pos;
                m_grab = at - thumbStart;
                ::SetCapture(h);
                return 0;
            }
            if (IsWindow(h))
                Send(h, SB_ENDSCROLL, 0);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_tracking) {
                CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
                m_trackPos = PosAt(h, (Vertical(h) ? pt.y : pt.x) - m_grab);
                Send(h, SB_THUMBTRACK, m_trackPos);
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_tracking) {
                ::ReleaseCapture();
                m_tracking = false;
                Send(h, SB_THUMBPOSITION, m_trackPos);
                if (IsWindow(h))
                    Send(h, SB_ENDSCROLL, 0);
            }
            return 0;
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            m_tracking = false;
            return ::DefWindowProc(h, m, wp, lp);
        case WM_KEYDOWN: {
            UINT code = 0xFFFF;
            switch (wp) {
            case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
            case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
            case VK_PRIOR: code = SB_PAGEUP; break;
            case VK_NEXT: code = SB_PAGEDOWN; break;
            case VK_HOME: code = SB_TOP; break;
            case VK_END: code = SB_BOTTOM; break;
            default: break;
            }
            if (code != 0xFFFF) {
                Send(h, code, 0);
                if (IsWindow(h))
                    Send(h, SB_ENDSCROLL, 0);
            }
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            PaintWith(h, [this, h](CDC* dc) { Paint(h, dc); });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    static bool Vertical(HWND h) { return (StyleOf(h) & SBS_VERT) != 0; }
    static int Length(HWND h)
    {
        CRect c = ClientOf(h);
        return Vertical(h) ? c.Height() : c.Width();
    }
    static int Arrow(HWND h)
    {
        int arrow = GetSystemMetrics(Vertical(h) ? SM_CYVSCROLL : SM_CXHSCROLL);
        return std::min(arrow, Length(h) / 2);
    }

    void Clamp()
    {
        int span = m_max - m_min + 1;
        int top = m_page > 0 ? m_max - static_cast<int>(std::min<UINT>(m_page, static_cast<UINT>(span))) + 1 : m_max;
        m_pos = std::clamp(m_pos, m_min, std::max(m_min, top));
    }

    // The thumb's extent along the bar.
    std::pair<int, int> Thumb(HWND h) const
    {
        int arrow = Arrow(h);
        int track = std::max(0, Length(h) - 2 * arrow);
        int64_t span = static_cast<int64_t>(m_max) - m_min + 1;
        int size = m_page > 0 ? static_cast<int>(track * std::min<int64_t>(m_page, span) / span) : arrow;
        size = std::clamp(size, std::min(8, track), track);
        int64_t range = span - std::max<int64_t>(m_page, 1);
        int offset = range > 0 ? static_cast<int>((track - size) * (static_cast<int64_t>(m_pos) - m_min) / range) : 0;
        return {arrow + offset, arrow + offset + size};
    }

    int PosAt(HWND h, int thumbStart) const
    {
        auto [start, end] = Thumb(h);
        int arrow = Arrow(h);
        int track = std::max(1, Length(h) - 2 * arrow - (end - start));
        int64_t span = static_cast<int64_t>(m_max) - m_min + 1;
        int64_t range = span - std::max<int64_t>(m_page, 1);
        int64_t pos = m_min + range * std::clamp(thumbStart - arrow, 0, track) / track;
        return static_cast<int>(pos);
    }

    void Send(HWND h, UINT code, int pos)
    {
        WindowData* w = Data(h);
        if (!w)
            return;
        HWND owner = w->parent ? w->parent : w->owner;
        if (owner)
            ::SendMessage(owner, Vertical(h) ? WM_VSCROLL : WM_HSCROLL,
                          MAKEWPARAM(static_cast<int>(code), pos & 0xFFFF), reinterpret_cast<LPARAM>(h));
    }

    void Paint(HWND h, CDC* dc)
    {
        CRect r = ClientOf(h);
        PaintBackground(h, dc, CTLCOLOR_SCROLLBAR, r);
        dc->FillSolidRect(&r, GetSysColor(COLOR_SCROLLBAR));
        int arrow = Arrow(h);
        bool v = Vertical(h);
        CRect first = v ? CRect(0, 0, r.right, arrow) : CRect(0, 0, arrow, r.bottom);
        CRect last = v ? CRect(0, r.bottom - arrow, r.right, r.bottom) : CRect(r.right - arrow, 0, r.right, r.bottom);
        AfxDrawButtonFrame(dc, first, false, false);
        AfxDrawButtonFrame(dc, last, false, false);
        if (m_max > m_min && IsWindowEnabled(h)) {
            auto [start, end] = Thumb(h);
            CRect thumb = v ? CRect(0, start, r.right, end) : CRect(start, 0, end, r.bottom);
            AfxDrawButtonFrame(dc, thumb, false, false);
        }
    }

    int m_min = 0;
    int m_max = 100;
    UINT m_page = 0;
    int m_pos = 0;
    int m_trackPos = 0;
    int m_grab = 0;
    bool m_tracking = false;
};

}  // namespace

std::shared_ptr<Control> MakeScrollBar(HWND) { return std::make_shared<ScrollBarControl>(); }

}  // namespace ui::controls

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxRegisterControlClasses();
    return CWnd::CreateEx(0, "ScrollBar", "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

int SetScrollInfo(HWND hWnd, const SCROLLINFO& info, BOOL bRedraw)
{
    return static_cast<int>(::SendMessage(hWnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(bRedraw),
                                          reinterpret_cast<LPARAM>(&info)));
}

BOOL GetScrollInfo(HWND hWnd, SCROLLINFO* info)
{
    return static_cast<BOOL>(::SendMessage(hWnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

int CScrollBar::GetScrollPos() const { return static_cast<int>(SendMessage(SBM_GETPOS)); }

int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw)
{
    return static_cast<int>(SendMessage(SBM_SETPOS, static_cast<WPARAM>(nPos), bRedraw));
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const
{
    SendMessage(SBM_GETRANGE, reinterpret_cast<WPARAM>(lpMinPos), reinterpret_cast<LPARAM>(lpMaxPos));
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = nMinPos;
    si.nMax = nMaxPos;
    ::SetScrollInfo(m_hWnd, si, bRedraw);
}

BOOL CScrollBar::SetScrollInfo(SCROLLINFO* lpScrollInfo, BOOL bRedraw)
{
    if (!lpScrollInfo)
        return FALSE;
    ::SetScrollInfo(m_hWnd, *lpScrollInfo, bRedraw);
    return TRUE;
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* lpScrollInfo, UINT nMask)
{
    if (!lpScrollInfo)
        return FALSE;
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, lpScrollInfo);
}

int CScrollBar::GetScrollLimit()
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    ::GetScrollInfo(m_hWnd, &si);
    return si.nMax - static_cast<int>(std::max<UINT>(si.nPage, 1)) + 1;
}

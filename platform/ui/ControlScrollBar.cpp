// The scroll-bar control: arrows, page areas and a thumb; the owner moves the position itself in
// answer to WM_HSCROLL / WM_VSCROLL, whose thumb position has 16 bits.
#include "platform/ui/ControlsInternal.h"
#include "platform/ui/ScrollBarParts.h"

#include <algorithm>


namespace ui::controls {
namespace {

// Keeps the range, page and position of one scroll bar and turns mouse and keyboard input into
// scroll codes for the parent, or for the owner if there is no parent. Input never changes the
// stored position: the thumb moves once the receiver answers with SBM_SETPOS or SBM_SETSCROLLINFO.
// The mouse is in one of two modes, dragging the thumb (m_tracking) or holding an arrow or page
// area (m_held), and both end on button up or loss of capture. Send runs the receiver's code
// synchronously, so the window may be gone when it returns. The CScrollBar methods and the global
// functions wrap the SBM_ messages.
class ScrollBarControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case SBM_SETSCROLLINFO: {
            auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
            if (!si)
                return m_bar.pos;
            if (si->fMask & SIF_RANGE) {
                m_bar.min = si->nMin;
                m_bar.max = std::max(si->nMin, si->nMax);
            }
            if (si->fMask & SIF_PAGE)
                m_bar.page = si->nPage;
            if (si->fMask & SIF_POS)
                m_bar.pos = si->nPos;
            // Clamping waits until range, page and position are all stored, so one call can set a
            // new range and a position that only fits that range.
            ui::ClampScroll(m_bar);
            if (wp)
                Redraw(h);
            // The result is the position after clamping, whereas SBM_SETPOS returns the one before
            // the change.
            return m_bar.pos;
        }
        case SBM_GETSCROLLINFO: {
            auto* si = reinterpret_cast<SCROLLINFO*>(lp);
            if (!si)
                return FALSE;
            if (si->fMask & SIF_RANGE) {
                si->nMin = m_bar.min;
                si->nMax = m_bar.max;
            }
            if (si->fMask & SIF_PAGE)
                si->nPage = m_bar.page;
            if (si->fMask & SIF_POS)
                si->nPos = m_bar.pos;
            // During a drag this is the full int position, which the 16 bits in the scroll message
            // may not hold. Outside a drag it equals the current position.
            if (si->fMask & SIF_TRACKPOS)
                si->nTrackPos = m_tracking ? m_trackPos : m_bar.pos;
            return TRUE;
        }
        case SBM_SETPOS: {
            int old = m_bar.pos;
            m_bar.pos = static_cast<int>(static_cast<INT_PTR>(wp));
            ui::ClampScroll(m_bar);
            if (lp)
                Redraw(h);
            return old;
        }
        case SBM_GETPOS:
            return m_bar.pos;
        case SBM_SETRANGE:
            m_bar.min = static_cast<int>(static_cast<INT_PTR>(wp));
            // A maximum below the minimum is raised to it, so the range is never reversed.
            m_bar.max = std::max(m_bar.min, static_cast<int>(lp));
            ui::ClampScroll(m_bar);
            Redraw(h);
            return m_bar.pos;
        case SBM_GETRANGE:
            if (wp)
                *reinterpret_cast<int*>(wp) = m_bar.min;
            if (lp)
                *reinterpret_cast<int*>(lp) = m_bar.max;
            return 0;
        case WM_LBUTTONDOWN: {
            CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            int at = Vertical(h) ? pt.y : pt.x;
            ui::ScrollLayout l = Layout(h);
            ui::ScrollPart part = ui::ScrollPartAt(l, at);
            if (part == ui::ScrollPart::None)
                return 0;
            if (part == ui::ScrollPart::Thumb) {
                m_tracking = true;
                m_trackPos = m_bar.pos;
                // The distance from the thumb's start to the mouse is kept so that the thumb does
                // not jump when grabbed. With the thumb at 40 and a press at 46 the grab is 6, and
                // moving to 60 asks for a thumb start of 54.
                m_grab = at - l.thumbStart;
                ::SetCapture(h);
                return 0;
            }
            // Held, the part repeats on a timer; letting go ends the scrolling.
            m_held = part;
            ::SetCapture(h);
            ::SetTimer(h, kRepeatTimer, ui::kScrollRepeatFirstMs, nullptr);
            // The first step goes out at once, and the timer supplies the later ones. It is sent
            // last because the receiver may destroy the window or take the capture, and the hold
            // must already be set up for WM_CAPTURECHANGED to end it.
            Send(h, static_cast<UINT>(ui::ScrollCodeOf(part)), 0);
            return 0;
        }
        case WM_TIMER: {
            if (wp != kRepeatTimer)
                return 0;
            // A timer message can still arrive after the hold has ended; it must not scroll.
            if (m_held == ui::ScrollPart::None) {
                ::KillTimer(h, kRepeatTimer);
                return 0;
            }
            ::SetTimer(h, kRepeatTimer, ui::kScrollRepeatMs, nullptr);
            CPoint pt;
            ::GetCursorPos(&pt);
            // WM_TIMER carries no mouse position, so the cursor is read from the screen. Off the
            // held part the timer keeps running without sending, and scrolling resumes when the
            // mouse returns. Paging also pauses once the thumb has come under the mouse.
            CWnd::FromHandle(h)->ScreenToClient(&pt);
            CRect c = ClientOf(h);
            // The part under the mouse, across the bar's whole width.
            if (c.PtInRect(pt) && ui::ScrollPartAt(Layout(h), Vertical(h) ? pt.y : pt.x) == m_held)
                Send(h, static_cast<UINT>(ui::ScrollCodeOf(m_held)), 0);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_tracking) {
                CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
                // Only m_trackPos changes here; m_bar.pos waits for the receiver.
                m_trackPos = ui::ScrollPosAt(m_bar, Layout(h), (Vertical(h) ? pt.y : pt.x) - m_grab);
                Send(h, SB_THUMBTRACK, m_trackPos);
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_held != ui::ScrollPart::None) {
                // The hold is cleared before the capture is released, because ReleaseCapture sends
                // WM_CAPTURECHANGED, whose own StopHolding then finds nothing to do.
                StopHolding(h);
                ::ReleaseCapture();
                if (IsWindow(h))
                    Send(h, SB_ENDSCROLL, 0);
            }
            if (m_tracking) {
                ::ReleaseCapture();
                m_tracking = false;
                // m_trackPos survives the WM_CAPTURECHANGED caused by the release, so the final
                // position is still the last one dragged to.
                Send(h, SB_THUMBPOSITION, m_trackPos);
                if (IsWindow(h))
                    Send(h, SB_ENDSCROLL, 0);
            }
            return 0;
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            m_tracking = false;
            StopHolding(h);
            return ::DefWindowProc(h, m, wp, lp);
        case WM_KEYDOWN: {
            // 0xFFFF marks a key that does not scroll. Both arrow pairs work in either direction
            // of bar, as the SDK gives the left and right codes the same values as up and down.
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
            // Without this a dialog would use the arrow keys to move the focus between controls.
            return DLGC_WANTARROWS;
        case WM_ERASEBKGND:
            // WM_PAINT covers the whole client area, so erasing first would only add flicker.
            return 1;
        case WM_PAINT:
            PaintWith(h, [this, h](CDC* dc) {
                CRect r = ClientOf(h);
                PaintBackground(h, dc, CTLCOLOR_SCROLLBAR, r);
                ui::DrawScrollBar(dc, r, Vertical(h), m_bar, IsWindowEnabled(h) != FALSE);
            });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    static constexpr UINT_PTR kRepeatTimer = 1;

    static bool Vertical(HWND h) { return (StyleOf(h) & SBS_VERT) != 0; }

    // Can be called at any time: it does nothing when no part is held.
    void StopHolding(HWND h)
    {
        if (m_held == ui::ScrollPart::None)
            return;
        m_held = ui::ScrollPart::None;
        ::KillTimer(h, kRepeatTimer);
    }

    // Computed afresh on each call, so hit testing follows the current window size, range and
    // position.
    ui::ScrollLayout Layout(HWND h) const
    {
        CRect c = ClientOf(h);
        bool v = Vertical(h);
        return ui::LayoutScroll(m_bar, v ? c.Height() : c.Width(), GetSystemMetrics(v ? SM_CYVSCROLL : SM_CXHSCROLL));
    }

    // The position goes in the high word, cut to 16 bits: 70000 arrives as 4464. The control's
    // handle in lParam lets the receiver tell it from a window's own scroll bars, which send null.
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

    ui::ScrollBarState m_bar;
    // Last position dragged to; meaningful only from the thumb press to its release.
    int m_trackPos = 0;
    int m_grab = 0;
    bool m_tracking = false;
    ui::ScrollPart m_held = ui::ScrollPart::None;  // the arrow or page area held with the mouse
};

}  // namespace

std::shared_ptr<Control> MakeScrollBar(HWND) { return std::make_shared<ScrollBarControl>(); }

}  // namespace ui::controls

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The class must be registered before CreateEx can find it by name.
    AfxRegisterControlClasses();
    return CWnd::CreateEx(0, "ScrollBar", "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// Returns the clamped position, which may differ from the one asked for.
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

// Sends only the range, so the page is kept and the position changes only if it must be clamped.
// Going through SetScrollInfo lets bRedraw be honoured, while SBM_SETRANGE always redraws.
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
    // The mask overwrites the caller's fMask, and members outside it are left as they were.
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, lpScrollInfo);
}

// The limit depends on the range and page, so a local state with just those is handed to
// ScrollLimit; 0 is returned if the query fails.
int CScrollBar::GetScrollLimit()
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    if (!::GetScrollInfo(m_hWnd, &si))
        return 0;
    ui::ScrollBarState s;
    s.min = si.nMin;
    s.max = si.nMax;
    s.page = si.nPage;
    return ui::ScrollLimit(s);
}

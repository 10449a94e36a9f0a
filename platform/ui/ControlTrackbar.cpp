// The trackbar: a thumb on a channel over min..max. It moves its own position (keys, clicks on the
// channel, dragging the thumb) and then tells its parent with WM_HSCROLL / WM_VSCROLL and the TB_
// code; a drag ends with TB_THUMBPOSITION and every action with TB_ENDTRACK. Vertical bars have min
// at the top.
#include "platform/ui/CommonControlsInternal.h"
#include "platform/ui/DataExchange.h"

#include <algorithm>

// Holds a position within a range and converts between positions and pixels along the channel.
// Offset turns a position into a pixel for painting and for the thumb, and PosAt turns a mouse
// pixel back into a position. Keys and channel clicks go through Step or Move, which update,
// redraw and then notify through Send, while dragging sets the position directly. Messages from
// the program change the state without notifying the parent. Send runs the parent's handler at
// once, and that may destroy the control, so code that continues after it checks IsWindow first.
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

namespace ui::controls {
namespace {

// Odd, so the thumb has a middle pixel: 5 on either side of the position.
constexpr int kThumbLength = 11;  // along the channel
// More than half a thumb, so at either end the thumb stays inside the control: centred on 8, it
// starts at 3.
constexpr int kMargin = 8;        // from the ends of the control to the channel's ends

class TrackbarControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case TBM_GETPOS:
            return m_pos;
        case TBM_GETRANGEMIN:
            return m_min;
        case TBM_GETRANGEMAX:
            return m_max;
        case TBM_SETPOS:
            m_pos = static_cast<int>(lp);
            Clamp();
            if (wp)
                Redraw(h);
            return 0;
        case TBM_SETRANGE:
            // The two ends are signed 16-bit halves; the SHORT cast brings back the sign, so
            // 0xFFF6 becomes -10. Wider ranges need the separate minimum and maximum messages.
            m_min = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp)));
            m_max = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lp)));
            return RangeChanged(h, wp);
        case TBM_SETRANGEMIN:
            m_min = static_cast<int>(lp);
            return RangeChanged(h, wp);
        case TBM_SETRANGEMAX:
            m_max = static_cast<int>(lp);
            return RangeChanged(h, wp);
        case TBM_SETTICFREQ:
            m_ticFreq = std::max(1, static_cast<int>(wp));
            Redraw(h);
            return 0;
        case TBM_SETPAGESIZE: {
            int old = m_page;
            // A negative size counts as 0, with which the page keys and channel clicks move
            // nothing.
            m_page = std::max(0, static_cast<int>(lp));
            return old;
        }
        case TBM_GETPAGESIZE:
            return m_page;
        case TBM_SETLINESIZE: {
            int old = m_line;
            m_line = std::max(0, static_cast<int>(lp));
            return old;
        }
        case TBM_GETLINESIZE:
            return m_line;
        case TBM_GETTHUMBRECT:
            if (lp)
                *reinterpret_cast<RECT*>(lp) = ThumbRect(h);
            return 0;
        case TBM_GETCHANNELRECT:
            if (lp)
                *reinterpret_cast<RECT*>(lp) = ChannelRect(h);
            return 0;
        case WM_KEYDOWN: {
            switch (wp) {
            // Left and up both lower the position, in either orientation, which fits a vertical
            // bar with its minimum at the top.
            case VK_LEFT: case VK_UP: Step(h, TB_LINEUP, -m_line); break;
            case VK_RIGHT: case VK_DOWN: Step(h, TB_LINEDOWN, m_line); break;
            case VK_PRIOR: Step(h, TB_PAGEUP, -m_page); break;
            case VK_NEXT: Step(h, TB_PAGEDOWN, m_page); break;
            case VK_HOME: Move(h, TB_TOP, m_min); break;
            case VK_END: Move(h, TB_BOTTOM, m_max); break;
            default: return 0;
            }
            // Set for the handled keys alone. A held key repeats WM_KEYDOWN and sends its code
            // each time, but TB_ENDTRACK follows once, on release.
            m_keyAction = true;
            return 0;
        }
        case WM_KEYUP:
            if (m_keyAction) {
                m_keyAction = false;
                Send(h, TB_ENDTRACK, 0);
            }
            return 0;
        case WM_LBUTTONDOWN: {
            CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            if (::GetFocus() != h)
                ::SetFocus(h);
            // Changing the focus runs other windows' handlers, which may have destroyed this one.
            if (!IsWindow(h))
                return 0;
            CRect thumb = ThumbRect(h);
            if (thumb.PtInRect(pt)) {
                m_dragging = true;
                // How far from the thumb's centre it was gripped, so it does not jump to the
                // pointer. Gripped at 53 with the centre at 50, it keeps 3, and a move to 63 puts
                // the centre at 60.
                m_grab = Along(h, pt) - Along(h, thumb.CenterPoint());
                ::SetCapture(h);
                return 0;
            }
            // A click on the channel pages towards the point.
            int at = PosAt(h, Along(h, pt));
            // One press moves one whole page and may pass the point: from 0 with a page of 20, a
            // click at 5 gives 20. A click that maps to the current position moves nothing but
            // still ends with TB_ENDTRACK.
            if (at < m_pos)
                Step(h, TB_PAGEUP, -m_page);
            else if (at > m_pos)
                Step(h, TB_PAGEDOWN, m_page);
            if (IsWindow(h))
                Send(h, TB_ENDTRACK, 0);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_dragging) {
                CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
                int at = PosAt(h, Along(h, pt) - m_grab);
                if (at != m_pos) {
                    m_pos = at;
                    Redraw(h);
                }
                // Sent for every mouse move of a drag, even when the position stays the same.
                Send(h, TB_THUMBTRACK, m_pos);
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_dragging) {
                m_dragging = false;
                ::ReleaseCapture();
                Send(h, TB_THUMBPOSITION, m_pos);
                if (IsWindow(h))
                    Send(h, TB_ENDTRACK, 0);
            }
            return 0;
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            // When the capture is taken away the drag just stops: the position stays where it was
            // dragged, and neither TB_THUMBPOSITION nor TB_ENDTRACK is sent.
            m_dragging = false;
            return ::DefWindowProc(h, m, wp, lp);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Redraw(h);
            return ::DefWindowProc(h, m, wp, lp);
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
    static bool Vertical(HWND h) { return (StyleOf(h) & TBS_VERT) != 0; }
    static int Along(HWND h, CPoint pt) { return Vertical(h) ? pt.y : pt.x; }

    LRESULT RangeChanged(HWND h, WPARAM redraw)
    {
        // A reversed range shrinks to the single point m_min. The rest of the class counts on
        // m_min not being above m_max, as std::clamp requires it.
        if (m_max < m_min)
            m_max = m_min;
        Clamp();
        if (redraw)
            Redraw(h);
        return 0;
    }
    void Clamp() { m_pos = std::clamp(m_pos, m_min, std::max(m_min, m_max)); }

    static CRect ChannelRect(HWND h)
    {
        CRect c = ClientOf(h);
        if (Vertical(h)) {
            int x = c.CenterPoint().x;
            // The far end is held at kMargin or beyond, so a very small control gets a channel of
            // length 0, not a negative one.
            return CRect(x - 2, kMargin, x + 2, std::max(kMargin, c.bottom - kMargin));
        }
        int y = c.CenterPoint().y;
        return CRect(kMargin, y - 2, std::max(kMargin, c.right - kMargin), y + 2);
    }
    // Where a position sits along the channel.
    int Offset(HWND h, int pos) const
    {
        // With a channel from 8 to 208 and a range of 0 to 100, position 25 lands on 8 + 200 * 25
        // / 100 = 58. The product is made in 64 bits because a wide range would overflow an int,
        // and an empty range returns the start to avoid dividing by zero.
        CRect ch = ChannelRect(h);
        int length = Vertical(h) ? ch.Height() : ch.Width();
        int64_t span = static_cast<int64_t>(m_max) - m_min;
        int start = Vertical(h) ? ch.top : ch.left;
        if (span <= 0)
            return start;
        return start + static_cast<int>(length * (static_cast<int64_t>(pos) - m_min) / span);
    }
    // The inverse of Offset. On a channel from 8 to 208 with a range of 0 to 100, pixel 59 is 51
    // along, and (51 * 100 + 100) / 200 gives 26. Pixels beyond the ends count as the ends, so
    // dragging past them gives the minimum or maximum.
    int PosAt(HWND h, int along) const
    {
        CRect ch = ChannelRect(h);
        int length = std::max(1, Vertical(h) ? ch.Height() : ch.Width());
        int start = Vertical(h) ? ch.top : ch.left;
        int64_t span = static_cast<int64_t>(m_max) - m_min;
        int64_t off = std::clamp(along - start, 0, length);
        // Rounded to the nearest position.
        return static_cast<int>(m_min + (off * span + length / 2) / length);
    }
    CRect ThumbRect(HWND h) const
    {
        CRect c = ClientOf(h);
        int at = Offset(h, m_pos);
        int half = kThumbLength / 2;
        if (Vertical(h))
            return CRect(c.CenterPoint().x - 10, at - half, c.CenterPoint().x + 10, at - half + kThumbLength);
        return CRect(at - half, c.CenterPoint().y - 10, at - half + kThumbLength, c.CenterPoint().y + 10);
    }

    // The sum is made in 64 bits, so a huge page or line size cannot overflow before the clamp.
    void Step(HWND h, UINT code, int delta) { Move(h, code, static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(m_pos) + delta, m_min, m_max))); }
    // The code is sent even when the position is unchanged, for instance at the end of the range.
    // Sending comes last, so the parent's handler already reads the new position.
    void Move(HWND h, UINT code, int pos)
    {
        if (pos != m_pos) {
            m_pos = pos;
            Redraw(h);
        }
        Send(h, code, m_pos);
    }
    // Just the low 16 bits of the position fit in the message: 70000 arrives as 4464, and
    // TBM_GETPOS gives the full value.
    static void Send(HWND h, UINT code, int pos)
    {
        WindowData* w = Data(h);
        if (!w || !w->parent)
            return;
        // The position goes with the thumb codes only; the others carry 0.
        int carried = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? pos : 0;
        ::SendMessage(w->parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), carried & 0xFFFF),
                      reinterpret_cast<LPARAM>(h));
    }

    void Paint(HWND h, CDC* dc)
    {
        CRect r = ClientOf(h);
        PaintBackground(h, dc, CTLCOLOR_STATIC, r);
        CRect ch = ChannelRect(h);
        dc->Draw3dRect(&ch, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        DWORD style = StyleOf(h);
        if (!(style & TBS_NOTICKS) && m_max > m_min) {
            CPen pen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
            CPen* old = dc->SelectObject(&pen);
            int64_t span = static_cast<int64_t>(m_max) - m_min;
            // Without TBS_AUTOTICKS the step is the whole range, which leaves a tick at each end.
            int freq = (style & TBS_AUTOTICKS) ? m_ticFreq : static_cast<int>(span);
            // No more ticks than pixels: a huge range with a tiny frequency stays cheap.
            int64_t count = span / std::max(1, freq);
            if (count <= r.Width() + r.Height()) {
                for (int64_t i = 0; i <= count; ++i) {
                    // Ticks count from the minimum, so the maximum may have none: a range of 0 to
                    // 10 with a frequency of 3 has them at 0, 3, 6 and 9.
                    int at = Offset(h, static_cast<int>(m_min + std::min<int64_t>(span, i * freq)));
                    if (Vertical(h)) {
                        dc->MoveTo(r.right - 4, at);
                        dc->LineTo(r.right - 1, at);
                    } else {
                        dc->MoveTo(at, r.bottom - 4);
                        dc->LineTo(at, r.bottom - 1);
                    }
                }
            }
            // The pen must be out of the DC before it is destroyed at the end of this block.
            dc->SelectObject(old);
        }
        if (!(style & TBS_NOTHUMB)) {
            CRect thumb = ThumbRect(h);
            AfxDrawButtonFrame(dc, thumb, m_dragging, false);
        }
        if (::GetFocus() == h)
            dc->DrawFocusRect(&r);
    }

    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_page = 20;
    int m_line = 1;
    int m_ticFreq = 1;
    // Meaningful only while m_dragging is set.
    int m_grab = 0;
    bool m_dragging = false;
    bool m_keyAction = false;
};

}  // namespace

std::shared_ptr<Control> MakeTrackbar(HWND) { return std::make_shared<TrackbarControl>(); }

}  // namespace ui::controls

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    InitCommonControls();
    return CWnd::CreateEx(0, TRACKBAR_CLASS, "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    // The minimum goes first and without redrawing. If it is above the old maximum, RangeChanged
    // lifts the maximum to it until the next message sets the real one.
    SendMessage(TBM_SETRANGEMIN, FALSE, nMin);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax);
}

// Saving reads the position into value; loading sets it, clamped to the control's range, so the
// range should be set beforehand. A missing control leaves value as it is.
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(h, TBM_GETPOS));
    else
        ::SendMessage(h, TBM_SETPOS, TRUE, value);
}

// The progress bar: a position within a range, drawn as a filled part (smooth) or as blocks.
// Setting the position clamps it to the range; stepping past the end starts again at the low end.
#include "platform/ui/CommonControlsInternal.h"

#include <algorithm>

// ProgressControl answers the PBM_ messages and holds the range, position and step, while
// CProgressCtrl only creates the window and sends messages to it. Position changes go through
// SetPos, which clamps to the current range and asks for a redraw only when the value really
// changes. Paint then works out the filled length from the stored values.
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

namespace ui::controls {
namespace {

class ProgressControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            LRESULT old = MAKELPARAM(m_low, m_high);
            if (m == PBM_SETRANGE) {
                m_low = static_cast<WORD>(LOWORD(static_cast<DWORD>(lp)));
                m_high = static_cast<WORD>(HIWORD(static_cast<DWORD>(lp)));
            } else {
                m_low = static_cast<int>(wp);
                m_high = static_cast<int>(lp);
            }
            // A reversed range is swapped, because std::clamp in SetPos needs low <= high. SetPos
            // then pulls the old position into the new range: position 80 becomes 50 when the
            // range shrinks to 0..50.
            if (m_high < m_low)
                std::swap(m_low, m_high);
            SetPos(h, m_pos);
            return old;
        }
        case PBM_GETRANGE: {
            if (lp) {
                auto* r = reinterpret_cast<PBRANGE*>(lp);
                r->iLow = m_low;
                r->iHigh = m_high;
            }
            // The return value carries one end only, the low one when wParam is non-zero; the
            // PBRANGE carries both.
            return wp ? m_low : m_high;
        }
        case PBM_SETPOS:
            return SetPos(h, static_cast<int>(wp));
        case PBM_DELTAPOS:
            // The sum is made in 64 bits and clamped before narrowing, so a large delta stops at
            // an end instead of overflowing.
            return SetPos(h, static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(m_pos) + static_cast<int>(wp), m_low, m_high)));
        case PBM_SETSTEP: {
            int old = m_step;
            m_step = static_cast<int>(wp);
            return old;
        }
        case PBM_STEPIT: {
            int64_t next = static_cast<int64_t>(m_pos) + m_step;
            // Landing exactly on the high end stays there; only going beyond it wraps, and the
            // excess is carried over. With 0..100 and step 10, 95 gives 105 and wraps to 5; with
            // step -10, 5 gives -5 and wraps to 95. The max with 1 avoids a division by zero when
            // both ends are equal.
            if (next > m_high)
                next = m_low + (next - m_high) % std::max<int64_t>(1, static_cast<int64_t>(m_high) - m_low);
            else if (next < m_low)
                next = m_high - (m_low - next) % std::max<int64_t>(1, static_cast<int64_t>(m_high) - m_low);
            return SetPos(h, static_cast<int>(next));
        }
        case PBM_GETPOS:
            return m_pos;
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
    LRESULT SetPos(HWND h, int pos)
    {
        int old = m_pos;
        m_pos = std::clamp(pos, m_low, m_high);
        if (m_pos != old)
            Redraw(h);
        return old;
    }

    void Paint(HWND h, CDC* dc)
    {
        CRect r = ClientOf(h);
        dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r.DeflateRect(1, 1);
        bool vertical = (StyleOf(h) & PBS_VERTICAL) != 0;
        int length = vertical ? r.Height() : r.Width();
        int64_t span = static_cast<int64_t>(m_high) - m_low;
        // The product is taken in 64 bits before dividing. A length of 198 at position 25 of
        // 0..100 gives 49 pixels; an empty range fills nothing.
        int filled = span > 0 ? static_cast<int>(length * (static_cast<int64_t>(m_pos) - m_low) / span) : 0;
        COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
        // Offsets run along the bar from its start, which is the bottom edge when vertical.
        auto fill = [&](int from, int to) {
            CRect part = vertical ? CRect(r.left, r.bottom - to, r.right, r.bottom - from)
                                  : CRect(r.left + from, r.top, r.left + to, r.bottom);
            dc->FillSolidRect(&part, bar);
        };
        if (StyleOf(h) & PBS_SMOOTH) {
            fill(0, filled);
            return;
        }
        // Blocks two thirds of the thickness wide with a gap of two pixels.
        int block = std::max(2, (vertical ? r.Width() : r.Height()) * 2 / 3);
        // A block that starts before the filled end is drawn whole, cut only at the bar's end.
        // With blocks of 12 and 49 pixels filled, blocks start at 0, 14, 28 and 42, and the last
        // reaches 54.
        for (int at = 0; at < filled; at += block + 2)
            fill(at, std::min(at + block, length));
    }

    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
    int m_step = 10;
};

}  // namespace

std::shared_ptr<Control> MakeProgress(HWND) { return std::make_shared<ProgressControl>(); }

}  // namespace ui::controls

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Called before the window is created, since PROGRESS_CLASS has to be registered by then.
    InitCommonControls();
    return CWnd::CreateEx(0, PROGRESS_CLASS, "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    PBRANGE r;
    SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
    nLower = r.iLow;
    nUpper = r.iHigh;
}

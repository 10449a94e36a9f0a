// The up-down control: two arrows that step a position towards the upper end of its range (up or
// right) or the lower end (down or left); the lower end may be above the upper. Before each step the
// parent gets UDN_DELTAPOS and may refuse it (non-zero answer) or change the delta; after it the
// parent gets WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION and the new position, and
// SB_ENDSCROLL when the arrow is let go. A held arrow repeats on a timer. The buddy window (set, or
// the previous sibling with UDS_AUTOBUDDY) shows the position with UDS_SETBUDDYINT and is read back
// before each step.
#include "platform/ui/CommonControlsInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace ui::controls {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 80;

class UpDownControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case WM_CREATE:
            if (StyleOf(h) & UDS_AUTOBUDDY)
                SetBuddy(h, PreviousSibling(h));
            return ::DefWindowProc(h, m, wp, lp);
        case UDM_SETRANGE:
            m_upper = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp)));
            m_lower = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lp)));
            m_pos = Clamp(m_pos);
            return 0;
        case UDM_GETRANGE:
            return MAKELPARAM(m_upper, m_lower);
        case UDM_SETRANGE32:
            m_lower = static_cast<int>(wp);
            m_upper = static_cast<int>(lp);
            m_pos = Clamp(m_pos);
            return 0;
        case UDM_GETRANGE32:
            if (wp)
                *reinterpret_cast<int*>(wp) = m_lower;
            if (lp)
                *reinterpret_cast<int*>(lp) = m_upper;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            int old = m_pos;
            int want = m == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp))) : static_cast<int>(lp);
            m_pos = Clamp(want);
            ShowInBuddy(h);
            return old;
        }
        case UDM_GETPOS: {
            bool error = !ReadBuddy(h);
            return MAKELPARAM(m_pos, error ? 1 : 0);
        }
        case UDM_GETPOS32: {
            bool error = !ReadBuddy(h);
            if (lp)
                *reinterpret_cast<BOOL*>(lp) = error ? TRUE : FALSE;
            return m_pos;
        }
        case UDM_SETBUDDY: {
            HWND old = m_buddy;
            SetBuddy(h, reinterpret_cast<HWND>(wp));
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(IsWindow(m_buddy) ? m_buddy : nullptr);
        case UDM_SETBASE: {
            if (wp != 10 && wp != 16)
                return 0;
            int old = m_base;
            m_base = static_cast<int>(wp);
            ShowInBuddy(h);
            return old;
        }
        case UDM_GETBASE:
            return m_base;
        case WM_LBUTTONDOWN: {
            CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            CRect c = ClientOf(h);
            bool horz = (StyleOf(h) & UDS_HORZ) != 0;
            // Up is the top half, or the right half of a horizontal one.
            m_pressed = horz ? (pt.x >= c.Width() / 2 ? 1 : -1) : (pt.y < c.Height() / 2 ? 1 : -1);
            ::SetCapture(h);
            Redraw(h);
            m_stepped = Action(h, m_pressed);
            if (!m_stepped || !IsWindow(h))
                return 0;
            ::SetTimer(h, kRepeatTimer, kFirstRepeatMs, nullptr);
            return 0;
        }
        case WM_TIMER:
            if (wp == kRepeatTimer && m_pressed != 0) {
                ::SetTimer(h, kRepeatTimer, kRepeatMs, nullptr);
                if (Action(h, m_pressed))
                    m_stepped = true;
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_pressed != 0) {
                Release(h);
                // A refused press moved nothing: nothing ends either.
                if (m_stepped)
                    Send(h, SB_ENDSCROLL);
            }
            return 0;
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            if (m_pressed != 0 && reinterpret_cast<HWND>(lp) != h) {
                m_pressed = 0;
                ::KillTimer(h, kRepeatTimer);
                Redraw(h);
            }
            return ::DefWindowProc(h, m, wp, lp);
        case WM_KEYDOWN:
            if (StyleOf(h) & UDS_ARROWKEYS) {
                if (wp == VK_UP || wp == VK_RIGHT)
                    Action(h, 1);
                else if (wp == VK_DOWN || wp == VK_LEFT)
                    Action(h, -1);
            }
            return 0;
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
    int Low() const { return std::min(m_lower, m_upper); }
    int High() const { return std::max(m_lower, m_upper); }
    int Clamp(int pos) const { return std::clamp(pos, Low(), High()); }

    static HWND PreviousSibling(HWND h)
    {
        WindowData* w = Data(h);
        WindowData* p = w && w->parent ? Data(w->parent) : nullptr;
        if (!p)
            return nullptr;
        // Children are kept top first, and a new child goes on top: the one after us came before us.
        auto it = std::find(p->children.begin(), p->children.end(), h);
        if (it == p->children.end() || ++it == p->children.end())
            return nullptr;
        return *it;
    }

    void SetBuddy(HWND h, HWND buddy)
    {
        m_buddy = buddy;
        if (!IsWindow(buddy))
            return;
        DWORD style = StyleOf(h);
        WindowData* b = Data(buddy);
        WindowData* self = Data(h);
        if (b && self && b->parent == self->parent && (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) {
            // Sit against the buddy's side, inside its old rectangle.
            CRect br = b->rect;
            int width = std::min(self->rect.Width(), br.Width() / 2);
            CRect mine;
            if (style & UDS_ALIGNRIGHT) {
                mine = CRect(br.right - width, br.top, br.right, br.bottom);
                br.right -= width;
            } else {
                mine = CRect(br.left, br.top, br.left + width, br.bottom);
                br.left += width;
            }
            ::MoveWindow(buddy, br.left, br.top, br.Width(), br.Height(), TRUE);
            if (IsWindow(h))
                ::MoveWindow(h, mine.left, mine.top, mine.Width(), mine.Height(), TRUE);
        }
        ShowInBuddy(h);
    }

    CString Format(DWORD style) const
    {
        char buf[32];
        if (m_base == 16) {
            std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(m_pos));
            return buf;
        }
        std::snprintf(buf, sizeof buf, "%d", m_pos);
        if (style & UDS_NOTHOUSANDS)
            return buf;
        // A comma before every group of three digits from the right; the sign stays in front.
        const char* digits = buf[0] == '-' ? buf + 1 : buf;
        const size_t count = std::strlen(digits);
        CString grouped(buf[0] == '-' ? "-" : "");
        for (size_t i = 0; i < count; ++i) {
            if (i > 0 && (count - i) % 3 == 0)
                grouped += ',';
            grouped += digits[i];
        }
        return grouped;
    }

    void ShowInBuddy(HWND h)
    {
        if ((StyleOf(h) & UDS_SETBUDDYINT) && IsWindow(m_buddy))
            ::SendMessage(m_buddy, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(Format(StyleOf(h)))));
    }

    // Takes the buddy's number as the position; false when the text is not a number in range.
    bool ReadBuddy(HWND h)
    {
        if (!(StyleOf(h) & UDS_SETBUDDYINT) || !IsWindow(m_buddy))
            return true;
        std::string text;
        for (char ch : std::string(static_cast<LPCSTR>(TextOf(m_buddy))))
            if (ch != ',' && ch != ' ')
                text += ch;
        if (text.empty())
            return false;
        char* end = nullptr;
        long v = std::strtol(text.c_str(), &end, m_base == 16 ? 16 : 10);
        if (!end || *end != '\0' || v < Low() || v > High())
            return false;
        m_pos = static_cast<int>(v);
        return true;
    }

    // One step towards the upper end (direction 1) or the lower end (-1); false when refused.
    bool Action(HWND h, int direction)
    {
        ReadBuddy(h);
        NMUPDOWN nm;
        nm.iPos = m_pos;
        nm.iDelta = (m_upper >= m_lower ? 1 : -1) * direction;
        if (NotifyParent(h, nm.hdr, UDN_DELTAPOS) != 0 || !IsWindow(h))
            return false;
        int64_t want = static_cast<int64_t>(m_pos) + nm.iDelta;
        if (want < Low() || want > High()) {
            if (StyleOf(h) & UDS_WRAP)
                want = want < Low() ? High() : Low();
            else
                want = std::clamp<int64_t>(want, Low(), High());
        }
        m_pos = static_cast<int>(want);
        ShowInBuddy(h);
        if (!IsWindow(h))
            return false;
        Send(h, SB_THUMBPOSITION);
        return IsWindow(h);
    }

    void Send(HWND h, UINT code)
    {
        WindowData* w = Data(h);
        if (!w || !w->parent)
            return;
        ::SendMessage(w->parent, (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                      MAKEWPARAM(static_cast<int>(code), m_pos & 0xFFFF), reinterpret_cast<LPARAM>(h));
    }

    void Release(HWND h)
    {
        m_pressed = 0;
        ::KillTimer(h, kRepeatTimer);
        if (::GetCapture() == h)
            ::ReleaseCapture();
        Redraw(h);
    }

    void Paint(HWND h, CDC* dc)
    {
        CRect r = ClientOf(h);
        bool horz = (StyleOf(h) & UDS_HORZ) != 0;
        CRect up = horz ? CRect(r.Width() / 2, 0, r.right, r.bottom) : CRect(0, 0, r.right, r.Height() / 2);
        CRect down = horz ? CRect(0, 0, r.Width() / 2, r.bottom) : CRect(0, r.Height() / 2, r.right, r.bottom);
        AfxDrawButtonFrame(dc, up, m_pressed == 1, false);
        AfxDrawButtonFrame(dc, down, m_pressed == -1, false);
        // Small triangles pointing the arrows' ways.
        CBrush ink(GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        auto arrow = [&](const CRect& box, bool towardsUpper) {
            CPoint c = box.CenterPoint();
            for (int i = 0; i < 3; ++i) {
                int reach = towardsUpper ? i : 2 - i;
                CRect line = horz ? CRect(c.x - 1 + i, c.y - reach, c.x + i, c.y + reach + 1)
                                  : CRect(c.x - reach, c.y - 1 + i, c.x + reach + 1, c.y + i);
                dc->FillRect(&line, &ink);
            }
        };
        arrow(up, !horz);
        arrow(down, horz);
    }

    int m_lower = 100;
    int m_upper = 0;
    int m_pos = 0;
    int m_base = 10;
    int m_pressed = 0;  // 1: the up arrow is held, -1: the down arrow
    bool m_stepped = false;
    HWND m_buddy = nullptr;
};

}  // namespace

std::shared_ptr<Control> MakeUpDown(HWND) { return std::make_shared<UpDownControl>(); }

}  // namespace ui::controls

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    InitCommonControls();
    return CWnd::CreateEx(0, UPDOWN_CLASS, "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}

int CSpinButtonCtrl::GetPos32(BOOL* lpbError) const
{
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError)));
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    return CWnd::FromHandle(reinterpret_cast<HWND>(
        SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy ? pWndBuddy->m_hWnd : nullptr))));
}

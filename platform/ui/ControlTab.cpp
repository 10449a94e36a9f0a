// The tab control: a row of tabs over a display area. A click on a tab, or Left and Right, asks the
// parent with TCN_SELCHANGING (a non-zero answer keeps the current tab) and then tells it with
// TCN_SELCHANGE; TCM_SETCURSEL selects without asking or telling.
#include "platform/ui/CommonControlsInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

// TabControl keeps the tabs in a vector and the current one as an index, and answers the TCM_
// messages that CTabCtrl sends. Mouse and keyboard choices go through Select, which consults the
// parent, while messages change the index directly. Inserting and deleting shift the index so that
// it stays on the same tab. Painting and hit testing share TabRect, so a tab is clicked where it
// is drawn. The control does not show or hide pages; the parent does that when told of a change.
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace ui::controls {
namespace {

constexpr int kTabHeight = 20;
// Tab widths are estimated from this and not measured, so they need no device context.
constexpr int kCharWidth = 6;    // the dialog font's average character width
constexpr int kTabPadding = 12;
constexpr int kBorder = 4;       // around the display area

class TabControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case TCM_GETITEMCOUNT:
            return static_cast<LRESULT>(m_items.size());
        case TCM_INSERTITEM: {
            auto* item = reinterpret_cast<const TCITEM*>(lp);
            if (!item)
                return -1;
            // An index past the end appends, and a negative one inserts at the front.
            int at = std::clamp(static_cast<int>(wp), 0, Count());
            Item it;
            Assign(it, *item);
            m_items.insert(m_items.begin() + at, it);
            // With nothing selected, index 0 becomes current, so the first tab added is selected
            // without a notification. Otherwise an insertion at or before the current tab moves
            // its index along: with tab 1 current, inserting at 0 makes it 2.
            if (m_cur < 0)
                m_cur = 0;
            else if (at <= m_cur && Count() > 1)
                ++m_cur;
            Redraw(h);
            return at;
        }
        case TCM_SETITEM: {
            auto* item = reinterpret_cast<const TCITEM*>(lp);
            if (!item || !Valid(static_cast<int>(wp)))
                return FALSE;
            Assign(m_items[wp], *item);
            Redraw(h);
            return TRUE;
        }
        case TCM_GETITEM: {
            auto* item = reinterpret_cast<TCITEM*>(lp);
            if (!item || !Valid(static_cast<int>(wp)))
                return FALSE;
            const Item& it = m_items[wp];
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                // cchTextMax counts the terminator, so one place is kept for it: a size of 5
                // returns "Sett" for "Settings".
                size_t n = std::min(static_cast<size_t>(it.text.GetLength()), static_cast<size_t>(item->cchTextMax - 1));
                std::memcpy(item->pszText, static_cast<LPCSTR>(it.text), n);
                item->pszText[n] = '\0';
            }
            if (item->mask & TCIF_IMAGE)
                item->iImage = it.image;
            if (item->mask & TCIF_PARAM)
                item->lParam = it.param;
            return TRUE;
        }
        case TCM_DELETEITEM: {
            int at = static_cast<int>(wp);
            if (!Valid(at))
                return FALSE;
            m_items.erase(m_items.begin() + at);
            // Deleting the current tab leaves none selected and does not pick a neighbour.
            // Deleting an earlier one shifts the index: with 2 current, deleting 0 makes it 1.
            if (at == m_cur)
                m_cur = -1;
            else if (at < m_cur)
                --m_cur;
            Redraw(h);
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            m_items.clear();
            m_cur = -1;
            Redraw(h);
            return TRUE;
        case TCM_GETITEMRECT:
            if (!lp || !Valid(static_cast<int>(wp)))
                return FALSE;
            *reinterpret_cast<RECT*>(lp) = TabRect(static_cast<int>(wp));
            return TRUE;
        case TCM_GETCURSEL:
        case TCM_GETCURFOCUS:
            return m_cur;
        case TCM_SETCURSEL:
        case TCM_SETCURFOCUS: {
            int old = m_cur;
            int want = static_cast<int>(wp);
            // An invalid index, -1 included, leaves the selection alone. The result -1 can also
            // mean that the change succeeded with nothing selected before.
            if (!Valid(want))
                return -1;
            m_cur = want;
            Redraw(h);
            return old;
        }
        case TCM_HITTEST: {
            auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
            return info ? HitTest(info->pt) : -1;
        }
        case TCM_ADJUSTRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r)
                return 0;
            // A non-zero wParam turns a display area into the window rectangle around it; zero
            // does the reverse. A 200 by 100 client area gives a display area of 4, 24, 196, 96.
            // The two branches must stay exact inverses.
            if (wp) {
                r->left -= kBorder;
                r->right += kBorder;
                r->top -= kTabHeight + kBorder;
                r->bottom += kBorder;
            } else {
                r->left += kBorder;
                r->right -= kBorder;
                r->top += kTabHeight + kBorder;
                r->bottom -= kBorder;
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // The hit is taken before SetFocus, whose focus messages can run other code; hence
            // also the IsWindow check before selecting.
            int hit = HitTest(CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
            if (!(StyleOf(h) & TCS_FOCUSNEVER) && ::GetFocus() != h)
                ::SetFocus(h);
            if (hit >= 0 && IsWindow(h))
                Select(h, hit);
            return 0;
        }
        case WM_KEYDOWN:
            // The keys stop at the first and last tab and do not wrap.
            if (wp == VK_LEFT && m_cur > 0)
                Select(h, m_cur - 1);
            else if (wp == VK_RIGHT && m_cur + 1 < Count())
                Select(h, m_cur + 1);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The focus rectangle on the current tab appears or disappears with the focus.
            Redraw(h);
            return ::DefWindowProc(h, m, wp, lp);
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
    struct Item {
        CString text;
        int image = -1;
        LPARAM param = 0;
    };

    int Count() const { return static_cast<int>(m_items.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }

    // Copies only what the mask names, so TCM_SETITEM can change one property and keep the others.
    // Text flagged with a null pointer leaves the old text.
    static void Assign(Item& it, const TCITEM& from)
    {
        if ((from.mask & TCIF_TEXT) && from.pszText)
            it.text = from.pszText;
        if (from.mask & TCIF_IMAGE)
            it.image = from.iImage;
        if (from.mask & TCIF_PARAM)
            it.param = from.lParam;
    }

    CRect TabRect(int i) const
    {
        // The row starts 2 pixels in, leaving room for the current tab, which is drawn 2 pixels
        // wider on each side. Tabs "General" and "Fonts" are 54 and 42 wide and span 2 to 56 and
        // 56 to 98.
        int x = 2;
        for (int k = 0; k < i; ++k)
            x += Width(k);
        return CRect(x, 0, x + Width(i), kTabHeight);
    }
    int Width(int i) const { return m_items[static_cast<size_t>(i)].text.GetLength() * kCharWidth + kTabPadding; }
    int HitTest(CPoint pt) const
    {
        for (int i = 0; i < Count(); ++i)
            if (TabRect(i).PtInRect(pt))
                return i;
        return -1;
    }

    // Does nothing for the tab already current, so clicking it again sends no notification.
    void Select(HWND h, int i)
    {
        if (i == m_cur)
            return;
        NMHDR nm;
        // The parent's handler may refuse, destroy the window or delete tabs, so both the window
        // and the index are checked again before the change.
        if (NotifyParent(h, nm, TCN_SELCHANGING) != 0 || !IsWindow(h) || !Valid(i))
            return;
        // Stored before TCN_SELCHANGE, so that a parent asking for the current tab in its handler
        // gets the new one. That notification comes last, as its handler may destroy the window.
        m_cur = i;
        Redraw(h);
        NMHDR done;
        NotifyParent(h, done, TCN_SELCHANGE);
    }

    void Paint(HWND h, CDC* dc)
    {
        CRect r = ClientOf(h);
        PaintBackground(h, dc, CTLCOLOR_DLG, r);
        CRect area(0, kTabHeight, r.right, r.bottom);
        dc->Draw3dRect(&area, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        dc->SetBkMode(TRANSPARENT);
        for (int i = 0; i < Count(); ++i) {
            CRect tab = TabRect(i);
            // Other tabs are lowered by 2 pixels so that the current one stands out. Its extra row
            // at the bottom covers the top edge of the display area, which is why the area is
            // drawn before the tabs.
            if (i != m_cur)
                tab.top += 2;
            else
                tab.InflateRect(2, 0, 2, 1);
            dc->FillSolidRect(&tab, GetSysColor(COLOR_BTNFACE));
            dc->Draw3dRect(&tab, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
            CRect text = tab;
            dc->DrawText(m_items[static_cast<size_t>(i)].text, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (i == m_cur && ::GetFocus() == h) {
                text.DeflateRect(3, 3);
                dc->DrawFocusRect(&text);
            }
        }
    }

    std::vector<Item> m_items;
    // Either -1 for none or a valid index into m_items; any code that changes the vector must keep
    // it so.
    int m_cur = -1;
};

}  // namespace

std::shared_ptr<Control> MakeTab(HWND) { return std::make_shared<TabControl>(); }

}  // namespace ui::controls

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Registers the common control classes, which must happen before the window is created.
    InitCommonControls();
    return CWnd::CreateEx(0, WC_TABCONTROL, "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem)
{
    TCITEM item;
    item.mask = TCIF_TEXT;
    // The cast is harmless because inserting only reads the text, copying it into the tab's own
    // CString. With only TCIF_TEXT set, the image stays -1 and the parameter 0.
    item.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(nItem, &item);
}

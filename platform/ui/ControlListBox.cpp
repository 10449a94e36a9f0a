// The list box: single, multiple and extended selection, its own scroll bar, owner-drawn rows.
#include "platform/ui/ControlItemList.h"

#include <algorithm>
#include <cstring>

namespace ui::controls {
namespace {

// Pixels a click on an arrow of the horizontal bar scrolls.
constexpr int kHorizontalLine = 8;

// Keeps the state of one list box window and answers its messages: item changes, selection,
// scrolling, keys, mouse and painting all pass through Proc. Items live in an ItemList, while the
// current item, caret, range anchor, top row and horizontal offset are kept beside it and must
// stay in step with it. User picks go through Choose, which updates the selection, scrolls the
// item into view and notifies the owner. Scroll limits the top row, and the private Redraw brings
// the scroll bars up to date before the window is repainted.
class ListBoxControl : public Control {
public:
    // The scroll bar and owner-draw styles are read once here, so changing them on the window
    // later does not alter these flags. The selection, sort and notify styles are read again
    // whenever a message needs them.
    explicit ListBoxControl(HWND h)
        : m_wantsBar((StyleOf(h) & WS_VSCROLL) != 0),
          m_wantsHorizontalBar((StyleOf(h) & WS_HSCROLL) != 0),
          m_ownerDraw((StyleOf(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0)
    {
        m_list.variable = (StyleOf(h) & LBS_OWNERDRAWVARIABLE) != 0;
        // Only an owner-drawn list can be without strings. With LBS_HASSTRINGS, or without an
        // owner-draw style, the parameter of an add or insert is taken as text.
        m_list.noStrings = m_ownerDraw && !(StyleOf(h) & LBS_HASSTRINGS);
    }

    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        DWORD style = StyleOf(h);
        bool multi = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        switch (m) {
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_CREATE:
            // A fixed owner-drawn list asks its owner for the height of its items once.
            if (m_ownerDraw && !m_list.variable)
                m_row = MeasureOwnerItem(h, ODT_LISTBOX, 0, 0, ClientOf(h).Width(), m_row);
            return 0;
        case LB_ADDSTRING:
            // FromParam reads the parameter, Add picks the place, Measured asks for the height,
            // and Changed repaints and returns the index. The item must be in the list before it
            // is measured, because Measured looks it up by index.
            return Changed(h, Measured(h, m_list.Add(m_list.FromParam(lp), (style & LBS_SORT) != 0)));
        case LB_INSERTSTRING: {
            // An index of -1 appends and one past Count() gives LB_ERR. That error passes through
            // Measured and Changed untouched, since neither treats it as an item.
            int at = m_list.Insert(static_cast<int>(static_cast<INT_PTR>(wp)), m_list.FromParam(lp));
            // Keeps the selection on the same item when one is put in at or before it: with item 3
            // current, an insert at 1 makes it item 4.
            if (at >= 0 && !multi && m_cur >= at)
                ++m_cur;
            return Changed(h, Measured(h, at));
        }
        case LB_DELETESTRING: {
            int i = static_cast<int>(wp);
            if (!m_list.Valid(i))
                return LB_ERR;
            m_list.items.erase(m_list.items.begin() + i);
            // Later items have moved down by one, so a current item behind the deleted one
            // follows: current 5 with 2 deleted becomes 4. Deleting the current item itself leaves
            // no selection.
            if (m_cur == i)
                m_cur = -1;
            else if (m_cur > i)
                --m_cur;
            // Keeps the caret on an existing item, or at 0 once the list is empty.
            m_caret = std::min(m_caret, std::max(0, m_list.Count() - 1));
            return Changed(h, m_list.Count());
        }
        case LB_RESETCONTENT:
            m_list.items.clear();
            m_cur = -1;
            m_caret = 0;
            m_top = 0;
            Redraw(h);
            return 0;
        case LB_GETCOUNT:
            return m_list.Count();
        case LB_GETCURSEL:
            // A list with multiple selection has no single current item, so it reports the caret
            // instead.
            return multi ? (m_list.Valid(m_caret) ? m_caret : LB_ERR) : m_cur;
        case LB_SETCURSEL: {
            if (multi)
                return LB_ERR;
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            // An index outside the list, -1 included, clears the selection and leaves the caret
            // alone. Unlike Choose, this path sends no LBN_SELCHANGE.
            m_cur = m_list.Valid(i) ? i : -1;
            if (m_cur >= 0)
                Show(h, m_caret = m_cur);
            Redraw(h);
            return m_cur < 0 && i != -1 ? LB_ERR : m_cur;
        }
        case LB_GETSEL: {
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            if (!m_list.Valid(i))
                return LB_ERR;
            return multi ? m_list.items[static_cast<size_t>(i)].selected : i == m_cur;
        }
        case LB_SETSEL: {
            if (!multi)
                return LB_ERR;
            int i = static_cast<int>(lp);
            // Index -1 applies the new state to all items at once.
            if (i == -1) {
                for (Item& e : m_list.items)
                    e.selected = wp != 0;
            } else if (m_list.Valid(i)) {
                m_list.items[static_cast<size_t>(i)].selected = wp != 0;
            } else {
                return LB_ERR;
            }
            Redraw(h);
            return 0;
        }
        case LB_GETSELCOUNT:
            if (!multi)
                return LB_ERR;
            return std::count_if(m_list.items.begin(), m_list.items.end(), [](const Item& e) { return e.selected; });
        // wp is the capacity of the caller's int array. Indexes are written in ascending order
        // until it is full, and the result is how many were written, which is 0 without an array.
        case LB_GETSELITEMS: {
            if (!multi)
                return LB_ERR;
            auto* out = reinterpret_cast<int*>(lp);
            int n = 0;
            for (int i = 0; i < m_list.Count() && n < static_cast<int>(wp); ++i)
                if (m_list.items[static_cast<size_t>(i)].selected && out)
                    out[n++] = i;
            return n;
        }
        case LB_GETTEXT:
            // CopyText is given no buffer size, so the caller's buffer must hold the text and its
            // terminating zero, or one DWORD_PTR for a list without strings.
            return m_list.CopyText(static_cast<int>(wp), lp);
        case LB_GETTEXTLEN:
            return m_list.Valid(static_cast<int>(wp)) ? m_list.items[wp].text.GetLength() : LB_ERR;
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            // The search begins after wp and wraps, testing wp itself last: in five items a start
            // of 2 tries 3, 4, 0, 1, 2. A start of -1 begins at item 0.
            return m_list.Find(static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCSTR>(lp), m == LB_FINDSTRINGEXACT);
        case LB_SELECTSTRING: {
            int i = m_list.Find(static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCSTR>(lp), false);
            if (i >= 0 && !multi)
                ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return i;
        }
        case LB_GETITEMDATA:
            return m_list.Valid(static_cast<int>(wp)) ? static_cast<LRESULT>(m_list.items[wp].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!m_list.Valid(static_cast<int>(wp)))
                return LB_ERR;
            m_list.items[wp].data = static_cast<DWORD_PTR>(lp);
            return 0;
        case LB_GETTOPINDEX:
            return m_top;
        case LB_SETTOPINDEX:
            if (!m_list.Valid(static_cast<int>(wp)))
                return LB_ERR;
            m_top = static_cast<int>(wp);
            Redraw(h);
            return 0;
        case LB_GETCARETINDEX:
            return m_caret;
        case LB_SETCARETINDEX:
            if (!m_list.Valid(static_cast<int>(wp)))
                return LB_ERR;
            Show(h, m_caret = static_cast<int>(wp));
            Redraw(h);
            return 0;
        case LB_GETITEMHEIGHT:
            if (m_list.variable && !m_list.Valid(static_cast<int>(wp)))
                return LB_ERR;
            return m_list.HeightOf(static_cast<int>(wp), m_row);
        case LB_SETITEMHEIGHT: {
            int i = static_cast<int>(wp);
            int height = static_cast<int>(LOWORD(static_cast<DWORD>(lp)));
            // Heights run from 1 to 255. The index matters only when each item has its own height;
            // otherwise the one row height changes for the whole list.
            if (height <= 0 || height > 255 || (m_list.variable && !m_list.Valid(i)))
                return LB_ERR;
            if (m_list.variable)
                m_list.items[static_cast<size_t>(i)].height = height;
            else
                m_row = height;
            // A new height changes how many items fit, so the top row is limited again and the
            // bar's page is refreshed.
            Scroll(h, m_top);
            return 0;
        }
        case LB_GETITEMRECT: {
            int i = static_cast<int>(wp);
            if (!m_list.Valid(i) || !lp)
                return LB_ERR;
            CRect c = ClientOf(h);
            // The rectangle is in client coordinates and may lie outside the visible area: with
            // rows of 16 pixels and item 3 on top, item 1 starts at -32.
            int y = m_list.TopOf(m_top, i, m_row);
            *reinterpret_cast<RECT*>(lp) = CRect(0, y, c.Width(), y + m_list.HeightOf(i, m_row));
            return 0;
        }
        case LB_SETTABSTOPS: {
            // Dialog units across, like the template's coordinates.
            m_tabs.clear();
            CSize base = DialogBaseUnits();
            const int* stops = reinterpret_cast<const int*>(lp);
            int count = static_cast<int>(wp);
            // A single value is a spacing repeated for 32 stops: 32 units with a base width of 8
            // give 64, 128, 192 pixels and so on. Several values are separate positions, of which
            // at most 256 are kept.
            if (count == 1 && stops) {
                for (int k = 1; k <= 32; ++k)
                    m_tabs.push_back(stops[0] * k * base.cx / 4);
            } else if (stops) {
                for (int k = 0; k < std::min(count, 256); ++k)
                    m_tabs.push_back(stops[k] * base.cx / 4);
            }
            Redraw(h);
            return TRUE;
        }
        case LB_GETHORIZONTALEXTENT:
            return m_extent;
        case LB_SETHORIZONTALEXTENT:
            // The width the rows scroll across; with WS_HSCROLL the list's own bar shows while it is
            // wider than the client area.
            m_extent = std::max(0, static_cast<int>(wp));
            Scroll(h, m_top);
            return 0;
        case WM_HSCROLL: {
            int left = m_left;
            const int page = std::max(1, ClientOf(h).Width());
            switch (LOWORD(static_cast<DWORD>(wp))) {
            case SB_LINELEFT: left -= kHorizontalLine; break;
            case SB_LINERIGHT: left += kHorizontalLine; break;
            case SB_PAGELEFT: left -= page; break;
            case SB_PAGERIGHT: left += page; break;
            case SB_LEFT: left = 0; break;
            case SB_RIGHT: left = m_extent; break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                SCROLLINFO si;
                CWnd::FromHandle(h)->GetScrollInfo(SB_HORZ, &si, SIF_TRACKPOS);
                left = si.nTrackPos;
                break;
            }
            default: return 0;
            }
            // Stored without limits because Scroll leads to UpdateBar, which clamps it. With an
            // extent of 500 and a client width of 200, SB_RIGHT sets 500 and ends at 300.
            m_left = left;
            Scroll(h, m_top);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            ::SetFocus(h);
            // Moving the focus runs other handlers, including the owner's answer to the focus
            // notification, and one of them may destroy this window.
            if (!IsWindow(h))
                return 0;
            int i = m_list.At(m_top, GET_Y_LPARAM(lp), m_row);
            // With rows of one height, At divides without looking at the item count, so a click
            // below the last item yields an index past the end.
            if (!m_list.Valid(i))
                return 0;
            // The first press of a double click has already chosen the item as WM_LBUTTONDOWN, so
            // only the notification remains.
            if (m == WM_LBUTTONDBLCLK) {
                if (style & LBS_NOTIFY)
                    Notify(h, LBN_DBLCLK);
                return 0;
            }
            Choose(h, i, (wp & MK_SHIFT) != 0, (wp & MK_CONTROL) != 0, true);
            return 0;
        }
        case WM_MOUSEWHEEL:
            // One full notch of 120 moves three items, and turning the wheel away from the user
            // gives a positive delta and so a smaller top index.
            Scroll(h, m_top - 3 * GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
            return 0;
        case WM_VSCROLL: {
            // From the list's own bar.
            int top = m_top;
            switch (LOWORD(static_cast<DWORD>(wp))) {
            case SB_LINEUP: --top; break;
            case SB_LINEDOWN: ++top; break;
            case SB_PAGEUP: top -= Visible(h); break;
            case SB_PAGEDOWN: top += Visible(h); break;
            case SB_TOP: top = 0; break;
            // One past the last item on purpose: Scroll brings it back to the last position that
            // still fills the view.
            case SB_BOTTOM: top = m_list.Count(); break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                // The full position, not the message's 16 bits.
                SCROLLINFO si;
                CWnd::FromHandle(h)->GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS);
                top = si.nTrackPos;
                break;
            }
            default: return 0;
            }
            Scroll(h, top);
            return 0;
        }
        case WM_SETFONT: {
            // Must come first, because RowHeightOf reads the font from the window's data rather
            // than from this message.
            LRESULT r = ::DefWindowProc(h, m, wp, lp);
            if (!m_ownerDraw)  // owner-drawn items keep the height their owner gave
                m_row = RowHeightOf(h);
            Scroll(h, m_top);
            return r;
        }
        case WM_SIZE:
            Scroll(h, m_top);
            return 0;
        case WM_KEYDOWN: {
            int page = Visible(h);
            int to = m_caret;
            switch (wp) {
            case VK_UP: to = m_caret - 1; break;
            case VK_DOWN: to = m_caret + 1; break;
            case VK_PRIOR: to = m_caret - page; break;
            case VK_NEXT: to = m_caret + page; break;
            case VK_HOME: to = 0; break;
            case VK_END: to = m_list.Count() - 1; break;
            case VK_SPACE:
                // A multiple list toggles the item at the caret; an extended one selects it as a
                // click there would (Ctrl toggles, Shift takes the range).
                if (m_list.Valid(m_caret) && (style & LBS_MULTIPLESEL))
                    Choose(h, m_caret, false, true, false);
                else if (m_list.Valid(m_caret) && (style & LBS_EXTENDEDSEL))
                    Choose(h, m_caret, KeyDown(VK_SHIFT), KeyDown(VK_CONTROL), false);
                return 0;
            default: return 0;
            }
            // In an empty list this gives 0, which the check below then rejects.
            to = std::clamp(to, 0, std::max(0, m_list.Count() - 1));
            if (!m_list.Valid(to))
                return 0;
            // A multiple list moves only its caret, and so does an extended one with Ctrl held.
            if ((style & LBS_MULTIPLESEL) || ((style & LBS_EXTENDEDSEL) && KeyDown(VK_CONTROL) && !KeyDown(VK_SHIFT))) {
                Show(h, m_caret = to);
                Redraw(h);
            } else {
                Choose(h, to, KeyDown(VK_SHIFT), false, false);
            }
            return 0;
        }
        case WM_CHAR: {
            // Without strings, Find would take the key's pointer for item data and compare it with
            // the items.
            if (m_list.noStrings)
                return 0;
            char key[2] = {static_cast<char>(wp), 0};
            // Searching from behind the caret makes repeated presses of one letter step through
            // the items that begin with it, and wrap around.
            int i = m_list.Find(m_caret, key, false);
            if (i >= 0 && !(style & LBS_MULTIPLESEL))
                Choose(h, i, false, false, false);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            m_focused = m == WM_SETFOCUS;
            Redraw(h);
            if (style & LBS_NOTIFY)
                Notify(h, m_focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as done, since WM_PAINT fills it itself; erasing here as well
            // would cause flicker.
            return 1;
        case WM_PAINT:
            PaintWith(h, [this, h, multi](CDC* dc) {
                CRect r = ClientOf(h);
                PaintBackground(h, dc, CTLCOLOR_LISTBOX, r);
                // Rows as wide as the horizontal extent, shifted by how far the list scrolled across.
                CRect rows(r.left - m_left, r.top, r.left - m_left + std::max(r.Width(), m_extent), r.bottom);
                if (m_ownerDraw)
                    PaintOwnerItems(h, ODT_LISTBOX, dc, m_list, m_top, rows, m_cur, multi, m_focused ? m_caret : -1, m_row);
                else
                    PaintItems(dc, m_list, m_top, rows, m_cur, multi, m_tabs, m_focused ? m_caret : -1, m_row);
            });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    // Counts from the current top item, so with variable heights the result depends on m_top.
    int Visible(HWND h) const { return m_list.Fitting(m_top, ClientOf(h).Height(), m_row); }

    // A new owner-drawn item of variable height asks its owner for its height.
    int Measured(HWND h, int at)
    {
        if (m_list.variable && m_list.Valid(at)) {
            int height = MeasureOwnerItem(h, ODT_LISTBOX, at, m_list.items[static_cast<size_t>(at)].data,
                                          ClientOf(h).Width(), m_row);
            // Checked again, and the item looked up afresh, because the owner's code runs during
            // the measuring and may have changed the list.
            if (m_list.Valid(at))
                m_list.items[static_cast<size_t>(at)].height = height;
        }
        return at;
    }

    // Every change of the items or the top one also sets the list's own bar.
    void Redraw(HWND h)
    {
        UpdateBar(h);
        // The qualification is needed: a plain Redraw here would name this method and call itself
        // without end.
        controls::Redraw(h);
    }

    void UpdateBar(HWND h)
    {
        const int width = ClientOf(h).Width();
        // Done before the guard below, so the offset is corrected even in a nested call.
        m_left = std::clamp(m_left, 0, std::max(0, m_extent - width));
        // Showing or hiding a bar resizes the client area, and the resulting WM_SIZE comes back
        // here through Scroll and Redraw while the bar is still being set.
        if (m_settingBar)
            return;
        m_settingBar = true;
        if (m_wantsBar) {
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            // The range counts items, and the bar itself holds back the page: 20 items with 6
            // visible give a maximum of 19 and a last position of 14, the same limit that Scroll
            // uses.
            si.nMax = std::max(0, m_list.Count() - 1);
            si.nPage = static_cast<UINT>(Visible(h));
            si.nPos = m_top;
            CWnd::FromHandle(h)->SetScrollInfo(SB_VERT, &si, TRUE);
        }
        if (m_wantsHorizontalBar) {
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            si.nMax = std::max(0, m_extent - 1);
            si.nPage = static_cast<UINT>(std::max(0, width));
            si.nPos = m_left;
            CWnd::FromHandle(h)->SetScrollInfo(SB_HORZ, &si, TRUE);
        }
        m_settingBar = false;
    }

    LRESULT Changed(HWND h, int result)
    {
        Redraw(h);
        return result;
    }

    void Scroll(HWND h, int top)
    {
        // When all items fit, the upper limit becomes 0 and the list stays at its start.
        m_top = std::clamp(top, 0, std::max(0, m_list.Count() - Visible(h)));
        Redraw(h);
    }

    // Moves the top row just far enough to show item i. With 5 rows visible from 0, item 7 makes
    // the top 3. It does not repaint, so callers follow it with Redraw.
    void Show(HWND h, int i)
    {
        int visible = Visible(h);
        if (i < m_top)
            m_top = i;
        else if (i >= m_top + visible)
            m_top = i - visible + 1;
    }

    // The user picks item i: by mouse (toggle with Ctrl, range with Shift in an extended list) or key.
    void Choose(HWND h, int i, bool shift, bool ctrl, bool mouse)
    {
        DWORD style = StyleOf(h);
        if (style & LBS_NOSEL)
            return;
        if (style & LBS_MULTIPLESEL) {
            if (mouse || ctrl)
                m_list.items[static_cast<size_t>(i)].selected = !m_list.items[static_cast<size_t>(i)].selected;
        } else if (style & LBS_EXTENDEDSEL) {
            // Deletions and resets do not adjust the anchor, so it is brought back into the list
            // before a range is built from it.
            m_anchor = std::clamp(m_anchor, 0, std::max(0, m_list.Count() - 1));
            if (shift) {
                // Ctrl with Shift adds the range to what is selected.
                if (!ctrl)
                    for (Item& e : m_list.items)
                        e.selected = false;
                // The range may run either way from the anchor, which stays put: from anchor 2,
                // Shift at 5 selects 2 to 5, and Shift at 0 next selects 0 to 2.
                for (int k = std::min(m_anchor, i); k <= std::max(m_anchor, i); ++k)
                    m_list.items[static_cast<size_t>(k)].selected = true;
            } else if (ctrl) {
                m_list.items[static_cast<size_t>(i)].selected = !m_list.items[static_cast<size_t>(i)].selected;
                m_anchor = i;
            } else {
                for (Item& e : m_list.items)
                    e.selected = false;
                m_list.items[static_cast<size_t>(i)].selected = true;
                m_anchor = i;
            }
        } else {
            m_cur = i;
        }
        Show(h, m_caret = i);
        Redraw(h);
        // Comes after the state is updated, so an owner that asks for the selection in its handler
        // gets the new one. It is sent even when the same item is picked again.
        if (style & LBS_NOTIFY)
            Notify(h, LBN_SELCHANGE);
    }

    ItemList m_list;
    // Tab stops in pixels from the left of the text, already converted from dialog units.
    std::vector<int> m_tabs;
    // The selected item of a single-selection list, or -1. Lists with multiple selection keep
    // their state in each Item instead.
    int m_cur = -1;
    int m_caret = 0;
    // The fixed end of a Shift range, moved by a plain or Ctrl pick in an extended list.
    int m_anchor = 0;
    int m_top = 0;
    // Height of each row unless items have their own; it is also the starting value offered when
    // the owner is asked to measure.
    int m_row = kItemHeight;
    int m_extent = 0;  // LB_SETHORIZONTALEXTENT
    int m_left = 0;    // pixels scrolled across
    bool m_focused = false;
    bool m_wantsBar;
    bool m_wantsHorizontalBar;
    bool m_ownerDraw;
    // True while UpdateBar is setting the bars, to stop it from re-entering itself.
    bool m_settingBar = false;
};

}  // namespace

std::shared_ptr<Control> MakeListBox(HWND h) { return std::make_shared<ListBoxControl>(h); }

}  // namespace ui::controls

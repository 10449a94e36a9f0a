// The list view in report style: a header row drawn over the item rows, columns with width and
// alignment (the divider dragged with the mouse resizes a column), selection by mouse and keys with
// LVN_ITEMCHANGING / LVN_ITEMCHANGED, scrolling by rows with the control's own bars, and a sort that
// stays in bounds whatever the caller's comparator answers.
#include "platform/ui/CommonControlsInternal.h"
#include "platform/ui/ListCtrl.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

// Keeps a table of rows and columns in memory and serves it to its window through messages;
// CListCtrl packs arguments into structures and sends them. ListViewControl::Proc receives the
// messages. Clicks, movement keys and typed letters mostly end in Pick, and every change of
// selection or focus passes through ChangeState, which asks the parent first and tells it
// afterwards. Changes of geometry, scroll position or row count go to Layout, which brings the
// offsets back into range before repainting. The parent's handlers run in the middle of these
// operations and may delete items or the window, so windows and indexes are checked again after
// notifying.
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace ui::controls {
namespace {

constexpr int kDefaultColumnWidth = 60;
constexpr int kTextMargin = 6;    // between a cell's edge and its text
constexpr int kDividerGrip = 4;   // pixels either side of a divider that start a resize
// Zero lets a column be collapsed completely. DividerAt can still find its divider, so it can be
// dragged open again.
constexpr int kMinColumnWidth = 0;

// A column finds its text through subItem, not through its own position. With columns on sub-items
// 0, 1 and 2, deleting the middle one leaves the last at position 1, still showing texts[2]; the
// rows are not touched.
struct Column {
    CString text;
    int fmt = LVCFMT_LEFT;
    int width = kDefaultColumnWidth;
    int subItem = 0;
};

// Selection and focus live in state beside the texts, so they travel with the row when an
// insertion or a sort moves it. texts may be shorter than the number of columns, since it grows
// only when a sub-item is set.
struct Row {
    std::vector<CString> texts;  // [0] the label, then the sub-items
    LPARAM param = 0;
    UINT state = 0;
    int image = 0;

    // An index outside texts, negative included, yields a shared empty string, so painting and
    // measuring need no check for cells that were not set. The reference holds only until the
    // row's texts change.
    const CString& Text(int sub) const
    {
        static const CString empty;
        return sub >= 0 && sub < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(sub)] : empty;
    }
    // Needs sub >= 0, because a negative value would turn into a huge size_t; the message handlers
    // test iSubItem before coming here. Setting sub-item 3 on a row with one text grows it to
    // four, the ones between being empty.
    void SetText(int sub, const CString& t)
    {
        if (texts.size() <= static_cast<size_t>(sub))
            texts.resize(static_cast<size_t>(sub) + 1);
        texts[static_cast<size_t>(sub)] = t;
    }
};

// max counts the terminating zero, the result does not: "abcdef" with max 4 writes "abc" and the
// zero and returns 3. A result of max - 1 can therefore mean that the text was cut, which
// CListCtrl::GetItemText relies on.
int CopyOut(const CString& t, LPSTR out, int max)
{
    if (!out || max <= 0)
        return 0;
    int n = std::min(t.GetLength(), max - 1);
    std::memcpy(out, static_cast<LPCSTR>(t), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

// Left gives the whole text when it is shorter than the prefix, so a short label just compares
// unequal. An empty prefix matches any text.
bool StartsWithNoCase(const CString& text, const CString& prefix)
{
    return text.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

// Bottom-up merge sort of the order of items: each merge reads only inside the two runs it joins and
// writes each index once, so the result is a permutation whatever the comparator answers (it may
// contradict itself). Equal items keep their order.
std::vector<size_t> SortOrder(const std::vector<LPARAM>& keys, PFNLVCOMPARE compare, LPARAM sortParam)
{
    size_t n = keys.size();
    std::vector<size_t> from(n);
    // from lists original indexes in their new order. For keys 3, 1, 2 and an ascending
    // comparator, width 1 gives 1, 0 and 2, then width 2 gives 1, 2, 0: the row that was at index
    // 1 comes first.
    std::iota(from.begin(), from.end(), size_t{0});
    std::vector<size_t> to(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // The last run may be short or have no partner, hence the clamps. With n = 5 and width
            // 2, lo = 4 gives mid = hi = 5 and the lone index is merely copied; without that copy
            // it would be lost, since the next pass reads from this one's output.
            size_t mid = std::min(lo + width, n);
            size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi)
                to[k++] = compare(keys[from[i]], keys[from[j]], sortParam) > 0 ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        // from now holds the pass just finished. With no or one key no pass runs, and the initial
        // numbering is the answer.
        std::swap(from, to);
    }
    return from;
}

// Holds the contents and the view state of a list; the window handle is not stored but passed
// along with each call that needs it. Item indexes are positions in m_rows and shift with
// insertions, deletions and sorts, so an index kept across a notification must go through Valid
// again.
class ListViewControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case LVM_GETITEMCOUNT:
            return Count();
        case LVM_SETITEMCOUNT:
            // Only a hint for memory: no rows are created and the count stays as it is. The cap
            // keeps a wild value from reserving an enormous block.
            m_rows.reserve(std::min<size_t>(static_cast<size_t>(wp), 100000));
            return TRUE;
        case LVM_INSERTCOLUMN:
            return InsertColumn(h, static_cast<int>(wp), reinterpret_cast<const LVCOLUMN*>(lp));
        case LVM_DELETECOLUMN: {
            int c = static_cast<int>(wp);
            if (!ValidColumn(c))
                return FALSE;
            m_columns.erase(m_columns.begin() + c);
            // A smaller total width can leave m_x past its new limit, so removing a column needs
            // the full Layout and not just a redraw.
            Layout(h);
            return TRUE;
        }
        case LVM_GETCOLUMN:
            return GetColumn(static_cast<int>(wp), reinterpret_cast<LVCOLUMN*>(lp));
        case LVM_SETCOLUMN: {
            auto* col = reinterpret_cast<const LVCOLUMN*>(lp);
            int c = static_cast<int>(wp);
            if (!col || !ValidColumn(c))
                return FALSE;
            Assign(m_columns[static_cast<size_t>(c)], *col);
            Layout(h);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            return ValidColumn(static_cast<int>(wp)) ? m_columns[wp].width : 0;
        case LVM_SETCOLUMNWIDTH: {
            int c = static_cast<int>(wp);
            if (!ValidColumn(c))
                return FALSE;
            // The two autosize codes are negative numbers, so they have to be replaced by a
            // measured width before the lower bound is applied; other negative widths become 0.
            int cx = static_cast<int>(lp);
            if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER)
                cx = FitWidth(h, c, cx == LVSCW_AUTOSIZE_USEHEADER);
            m_columns[static_cast<size_t>(c)].width = std::max(kMinColumnWidth, cx);
            Layout(h);
            return TRUE;
        }
        case LVM_INSERTITEM:
            return InsertItem(h, reinterpret_cast<const LVITEM*>(lp));
        case LVM_DELETEITEM:
            return DeleteItem(h, static_cast<int>(wp));
        case LVM_DELETEALLITEMS:
            return DeleteAll(h);
        case LVM_GETITEM:
            return GetItem(reinterpret_cast<LVITEM*>(lp));
        case LVM_SETITEM: {
            auto* item = reinterpret_cast<const LVITEM*>(lp);
            if (!item || !Valid(item->iItem) || item->iSubItem < 0)
                return FALSE;
            return SetItem(h, *item);
        }
        case LVM_GETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(lp);
            int i = static_cast<int>(wp);
            if (!item || !Valid(i))
                return 0;
            return CopyOut(m_rows[static_cast<size_t>(i)].Text(item->iSubItem), item->pszText, item->cchTextMax);
        }
        case LVM_SETITEMTEXT: {
            auto* item = reinterpret_cast<const LVITEM*>(lp);
            int i = static_cast<int>(wp);
            if (!item || !Valid(i) || item->iSubItem < 0)
                return FALSE;
            // A null text clears the cell here, whereas LVM_SETITEM leaves the old text in place
            // when pszText is null.
            m_rows[static_cast<size_t>(i)].SetText(item->iSubItem, item->pszText ? item->pszText : "");
            Redraw(h);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            return Valid(static_cast<int>(wp)) ? m_rows[wp].state & static_cast<UINT>(lp) : 0;
        case LVM_SETITEMSTATE: {
            auto* item = reinterpret_cast<const LVITEM*>(lp);
            if (!item)
                return FALSE;
            // Index -1 addresses all items. In a single-selection list, selecting that way moves
            // the selection from item to item, so if nothing is refused the last one ends up
            // selected.
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            if (i == -1) {
                for (int k = 0; k < Count(); ++k)
                    ChangeState(h, k, item->state, item->stateMask);
                return TRUE;
            }
            return Valid(i) && ChangeState(h, i, item->state, item->stateMask);
        }
        case LVM_GETNEXTITEM:
            return NextItem(static_cast<int>(static_cast<INT_PTR>(wp)), static_cast<int>(lp));
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
        case LVM_GETSELECTIONMARK:
            return Valid(m_mark) ? m_mark : -1;
        case LVM_SETSELECTIONMARK: {
            // The stored mark may be out of range, since the new value is taken unchecked; readers
            // therefore test it with Valid and report -1 for a stale one.
            int old = Valid(m_mark) ? m_mark : -1;
            m_mark = static_cast<int>(lp);
            return old;
        }
        case LVM_FINDITEM:
            return FindItem(static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<const LVFINDINFO*>(lp));
        case LVM_SORTITEMS:
            return Sort(h, reinterpret_cast<PFNLVCOMPARE>(lp), static_cast<LPARAM>(wp));
        case LVM_GETITEMRECT: {
            // The rectangle is input as well as output: left carries the LVIR_ code and is
            // overwritten by the result, so it has to be read first.
            auto* r = reinterpret_cast<RECT*>(lp);
            int i = static_cast<int>(wp);
            if (!r || !Valid(i))
                return FALSE;
            *r = ItemRect(h, i, static_cast<UINT>(r->left));
            return TRUE;
        }
        case LVM_GETSUBITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            int i = static_cast<int>(wp);
            // Here top carries the column and left the LVIR_ code. Column 0 honours the code
            // through ItemRect; the other columns give their whole cell.
            if (!r || !Valid(i) || !ValidColumn(r->top))
                return FALSE;
            *r = r->top == 0 ? ItemRect(h, i, static_cast<UINT>(r->left)) : CellRect(h, i, r->top);
            return TRUE;
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lp);
            if (!info)
                return -1;
            HitTest(h, CPoint(info->pt), *info);
            return info->iItem;
        }
        case LVM_ENSUREVISIBLE:
            if (!Valid(static_cast<int>(wp)))
                return FALSE;
            ShowItem(h, static_cast<int>(wp));
            return TRUE;
        case LVM_SCROLL: {
            // m_x may leave its range here; the SetTop below ends in Layout, which clamps it
            // before anything is drawn.
            m_x += static_cast<int>(wp);
            // With rows 20 pixels high, dy = 1 scrolls one row and dy = -21 scrolls two rows up,
            // so a non-zero request is at least one row.
            int dy = static_cast<int>(lp);
            // Whole rows, rounded away from zero.
            int rows = dy == 0 ? 0 : (dy > 0 ? (dy + m_row - 1) / m_row : -((-dy + m_row - 1) / m_row));
            SetTop(h, m_top + rows);
            return TRUE;
        }
        case LVM_GETTOPINDEX:
            return m_top;
        case LVM_GETCOUNTPERPAGE:
            return Visible(h);
        case LVM_REDRAWITEMS:
            Redraw(h);
            return TRUE;
        case LVM_GETSTRINGWIDTH:
            return TextWidth(h, reinterpret_cast<LPCSTR>(lp));
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            DWORD old = m_exStyle;
            // A zero mask means that all bits are replaced. Otherwise only the masked ones change:
            // 0x21 with mask 0x20 and value 0 becomes 0x01.
            DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
            m_exStyle = (m_exStyle & ~mask) | (static_cast<DWORD>(lp) & mask);
            Redraw(h);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return m_exStyle;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFONT: {
            // The default handler goes first, because RowHeight measures the font recorded for the
            // window. Row height decides how many rows fit, so Layout must follow.
            LRESULT r = ::DefWindowProc(h, m, wp, lp);
            m_row = RowHeight(h);
            Layout(h);
            return r;
        }
        case WM_SIZE:
            Layout(h);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            Press(h, m, wp, CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
            return 0;
        case WM_MOUSEMOVE:
            if (m_sizing >= 0 && ValidColumn(m_sizing)) {
                int x = GET_X_LPARAM(lp);
                // The width is worked out from the values at the press, not from the previous
                // move, so errors cannot add up. A drag begun at x = 100 on a width of 80 gives 50
                // at x = 70, and 0 at x = 10 instead of -10.
                m_columns[static_cast<size_t>(m_sizing)].width = std::max(kMinColumnWidth, m_sizeWidth + x - m_sizeFrom);
                Layout(h);
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_sizing >= 0) {
                // Reset before releasing, because ReleaseCapture sends WM_CAPTURECHANGED at once
                // and that handler should find the drag already over.
                m_sizing = -1;
                if (::GetCapture() == h)
                    ::ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            m_sizing = -1;
            return ::DefWindowProc(h, m, wp, lp);
        case WM_MOUSEWHEEL:
            // One wheel notch forward (120) moves three rows towards the top; SetTop stops at
            // either end.
            SetTop(h, m_top - 3 * GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
            return 0;
        case WM_VSCROLL:
            ScrollBy(h, SB_VERT, LOWORD(static_cast<DWORD>(wp)));
            return 0;
        case WM_HSCROLL:
            ScrollBy(h, SB_HORZ, LOWORD(static_cast<DWORD>(wp)));
            return 0;
        case WM_KEYDOWN:
            Key(h, static_cast<UINT>(wp));
            return 0;
        case WM_CHAR:
            TypeAhead(h, static_cast<char>(wp));
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            m_focused = m == WM_SETFOCUS;
            Redraw(h);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, since Paint fills the whole client area itself;
            // erasing first would only add flicker.
            return 1;
        case WM_PAINT:
            PaintWith(h, [this, h](CDC* dc) { Paint(h, dc); });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    bool ValidColumn(int c) const { return c >= 0 && c < static_cast<int>(m_columns.size()); }
    static bool Multi(HWND h) { return (StyleOf(h) & LVS_SINGLESEL) == 0; }
    int HeaderHeight(HWND h) const { return (StyleOf(h) & LVS_NOCOLUMNHEADER) ? 0 : m_row + 4; }
    // Counts rows that fit completely, but at least 1, so that paging and ShowItem still work in a
    // tiny window. A client height of 110 with a header of 24 and rows of 20 gives 86 / 20 = 4.
    int Visible(HWND h) const { return std::max(1, (ClientOf(h).Height() - HeaderHeight(h)) / m_row); }
    int TotalWidth() const
    {
        int w = 0;
        for (const Column& c : m_columns)
            w += c.width;
        return w;
    }
    // Client x of the column's left edge, negative once it is scrolled out. Widths 60 and 80 with
    // m_x = 30 put column 2 at 110. Painting and hit testing both use it and so agree.
    int ColumnLeft(int c) const
    {
        int x = -m_x;
        for (int k = 0; k < c; ++k)
            x += m_columns[static_cast<size_t>(k)].width;
        return x;
    }

    // Only fields named in the mask are taken, so defaults or earlier values survive in the rest.
    // A null text is ignored even with LVCF_TEXT, and fmt is cut down to its alignment bits.
    static void Assign(Column& col, const LVCOLUMN& from)
    {
        if ((from.mask & LVCF_TEXT) && from.pszText)
            col.text = from.pszText;
        if (from.mask & LVCF_FMT)
            col.fmt = from.fmt & LVCFMT_JUSTIFYMASK;
        if (from.mask & LVCF_WIDTH)
            col.width = std::max(kMinColumnWidth, from.cx);
        if (from.mask & LVCF_SUBITEM)
            col.subItem = from.iSubItem;
    }

    int InsertColumn(HWND h, int at, const LVCOLUMN* from)
    {
        if (!from || at < 0)
            return -1;
        // A position past the end appends, and the returned index tells where the column really
        // went.
        at = std::min(at, static_cast<int>(m_columns.size()));
        Column col;
        // Set before Assign, so that a sub-item given by the caller overrides this default.
        col.subItem = at;
        Assign(col, *from);
        // The first column is always left-aligned.
        if (at == 0)
            col.fmt = LVCFMT_LEFT;
        m_columns.insert(m_columns.begin() + at, col);
        Layout(h);
        return at;
    }

    BOOL GetColumn(int c, LVCOLUMN* out) const
    {
        if (!out || !ValidColumn(c))
            return FALSE;
        const Column& col = m_columns[static_cast<size_t>(c)];
        if (out->mask & LVCF_TEXT)
            CopyOut(col.text, out->pszText, out->cchTextMax);
        if (out->mask & LVCF_FMT)
            out->fmt = col.fmt;
        if (out->mask & LVCF_WIDTH)
            out->cx = col.width;
        if (out->mask & LVCF_SUBITEM)
            out->iSubItem = col.subItem;
        return TRUE;
    }

    // Measures every row's text for the column's sub-item, and the heading too if asked, then adds
    // the margin that DrawCell takes off on both sides: a widest text of 80 gives 92.
    int FitWidth(HWND h, int c, bool header) const
    {
        int sub = m_columns[static_cast<size_t>(c)].subItem;
        int w = header ? TextWidth(h, m_columns[static_cast<size_t>(c)].text) : 0;
        for (const Row& r : m_rows)
            w = std::max(w, TextWidth(h, r.Text(sub)));
        return w + 2 * kTextMargin;
    }

    // Returns the index where the row landed, which need not be iItem: a position past the end
    // appends, and a sorted list picks its own place. A null pointer, a negative index or a
    // sub-item gives -1.
    int InsertItem(HWND h, const LVITEM* from)
    {
        if (!from || from->iSubItem != 0 || from->iItem < 0)
            return -1;
        Row row;
        row.texts.resize(1);
        if ((from->mask & LVIF_TEXT) && from->pszText)
            row.texts[0] = from->pszText;
        if (from->mask & LVIF_PARAM)
            row.param = from->lParam;
        if (from->mask & LVIF_IMAGE)
            row.image = from->iImage;
        UINT wanted = (from->mask & LVIF_STATE) ? from->state & from->stateMask : 0;
        int at = std::min(from->iItem, Count());
        DWORD style = StyleOf(h);
        // With a sort style the requested index is ignored. The row goes before the first label
        // that sorts strictly after it, thus behind equal ones: "B" added to a, b, b, c in
        // ascending order lands at 3. This presumes that the rows are in label order already.
        if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
            bool down = (style & LVS_SORTDESCENDING) != 0;
            auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) {
                int c = r.Text(0).CompareNoCase(row.texts[0]);
                return down ? c < 0 : c > 0;
            });
            at = static_cast<int>(it - m_rows.begin());
        }
        m_rows.insert(m_rows.begin() + at, row);
        ++m_generation;
        // Keeps the mark on the same row when that row is pushed down. at is not negative, so a
        // mark of -1 stays as it is.
        if (m_mark >= at)
            ++m_mark;
        Layout(h);
        NMLISTVIEW nm;
        nm.iItem = at;
        nm.lParam = row.param;
        NotifyParent(h, nm.hdr, LVN_INSERTITEM);
        // Selection and focus given at insertion go through the usual change notifications.
        if (wanted && IsWindow(h) && Valid(at))
            ChangeState(h, at, wanted, wanted);
        return at;
    }

    BOOL DeleteItem(HWND h, int i)
    {
        if (!Valid(i))
            return FALSE;
        // The parent hears of the deletion while the row is still there and can query it by index.
        // Its handler may change the list or destroy the window, hence the second check before
        // erasing.
        NMLISTVIEW nm;
        nm.iItem = i;
        nm.lParam = m_rows[static_cast<size_t>(i)].param;
        NotifyParent(h, nm.hdr, LVN_DELETEITEM);
        if (!IsWindow(h) || !Valid(i))
            return FALSE;
        m_rows.erase(m_rows.begin() + i);
        ++m_generation;
        if (m_mark == i)
            m_mark = -1;
        else if (m_mark > i)
            --m_mark;
        Layout(h);
        return TRUE;
    }

    BOOL DeleteAll(HWND h)
    {
        NMLISTVIEW all;
        bool quiet = NotifyParent(h, all.hdr, LVN_DELETEALLITEMS) != 0;
        if (!IsWindow(h))
            return FALSE;
        // The owner hears of each item (it may free what lParam points to) unless it declined.
        std::vector<Row> gone;
        // The rows are set aside before the parent hears of single items. A handler that queries
        // the control finds it empty, and items it inserts cannot disturb the loop over gone.
        // iItem in those notices is the former position.
        gone.swap(m_rows);
        ++m_generation;
        m_mark = -1;
        m_top = 0;
        Layout(h);
        if (!quiet) {
            for (size_t i = 0; i < gone.size() && IsWindow(h); ++i) {
                NMLISTVIEW nm;
                nm.iItem = static_cast<int>(i);
                nm.lParam = gone[i].param;
                NotifyParent(h, nm.hdr, LVN_DELETEITEM);
            }
        }
        return TRUE;
    }

    // Fills just the fields named in the mask; state is further limited to the bits in stateMask.
    // The text is cut to cchTextMax by CopyOut without an error.
    BOOL GetItem(LVITEM* out) const
    {
        if (!out || !Valid(out->iItem))
            return FALSE;
        const Row& r = m_rows[static_cast<size_t>(out->iItem)];
        if (out->mask & LVIF_TEXT)
            CopyOut(r.Text(out->iSubItem), out->pszText, out->cchTextMax);
        if (out->mask & LVIF_PARAM)
            out->lParam = r.param;
        if (out->mask & LVIF_IMAGE)
            out->iImage = r.image;
        if (out->mask & LVIF_STATE)
            out->state = r.state & out->stateMask;
        return TRUE;
    }

    // Callers must have checked iItem and iSubItem. Data, image and state belong to the whole row
    // and are taken only with sub-item 0. The state change comes last because its notifications
    // may run code that reallocates m_rows, after which r must not be used. A refused state change
    // gives FALSE although the text is already stored.
    BOOL SetItem(HWND h, const LVITEM& from)
    {
        Row& r = m_rows[static_cast<size_t>(from.iItem)];
        if ((from.mask & LVIF_TEXT) && from.pszText)
            r.SetText(from.iSubItem, from.pszText);
        if (from.iSubItem == 0) {
            if (from.mask & LVIF_PARAM)
                r.param = from.lParam;
            if (from.mask & LVIF_IMAGE)
                r.image = from.iImage;
        }
        Redraw(h);
        if ((from.mask & LVIF_STATE) && from.iSubItem == 0)
            return ChangeState(h, from.iItem, from.state, from.stateMask);
        return TRUE;
    }

    // Finds the nearest item beyond start that has all the wanted state bits; start itself is not
    // examined. With no state flag any item fits. A negative start means before the first row, or
    // after the last when going up, so NextItem(-1, LVNI_FOCUSED) scans the whole list.
    int NextItem(int start, int flags) const
    {
        UINT want = 0;
        if (flags & LVNI_SELECTED)
            want |= LVIS_SELECTED;
        if (flags & LVNI_FOCUSED)
            want |= LVIS_FOCUSED;
        bool up = (flags & LVNI_ABOVE) != 0;
        int i = start < 0 ? (up ? Count() : -1) : start;
        if (start >= Count())
            return -1;
        for (i += up ? -1 : 1; i >= 0 && i < Count(); i += up ? -1 : 1)
            if ((m_rows[static_cast<size_t>(i)].state & want) == want)
                return i;
        return -1;
    }

    int FindItem(int start, const LVFINDINFO* info) const
    {
        if (!info || m_rows.empty())
            return -1;
        int n = Count();
        // The search begins after start. With wrapping all n rows are visited and start comes
        // last: n = 5 and start = 3 gives 4, 0, 1, 2, 3. Without wrapping, starting from the last
        // row leaves no steps at all.
        int from = start < 0 || start >= n ? 0 : start + 1;
        bool wrap = (info->flags & LVFI_WRAP) != 0;
        int steps = wrap ? n : n - from;
        CString key = info->psz ? info->psz : "";
        for (int k = 0; k < steps; ++k) {
            int i = (from + k) % n;
            const Row& r = m_rows[static_cast<size_t>(i)];
            if (info->flags & LVFI_PARAM) {
                if (r.param == info->lParam)
                    return i;
            } else if (info->flags & (LVFI_STRING | LVFI_PARTIAL)) {
                if (!info->psz)
                    return -1;
                bool hit = (info->flags & LVFI_PARTIAL) ? StartsWithNoCase(r.Text(0), key) : r.Text(0).CompareNoCase(key) == 0;
                if (hit)
                    return i;
            }
        }
        return -1;
    }

    BOOL Sort(HWND h, PFNLVCOMPARE compare, LPARAM sortParam)
    {
        if (!compare)
            return FALSE;
        // The comparator works on copies of the lParam values, so rows changed by it during the
        // sort cannot pull data away from under the merge.
        std::vector<LPARAM> keys;
        keys.reserve(m_rows.size());
        for (const Row& r : m_rows)
            keys.push_back(r.param);
        unsigned generation = m_generation;
        std::vector<size_t> order = SortOrder(keys, compare, sortParam);
        // A comparator that added or removed items meanwhile leaves the order as it now is.
        if (!IsWindow(h) || generation != m_generation || order.size() != m_rows.size())
            return FALSE;
        std::vector<Row> sorted;
        sorted.reserve(order.size());
        int mark = -1;
        for (size_t k = 0; k < order.size(); ++k) {
            // Moving the rows out is correct only because order names each index exactly once. The
            // mark is translated to its row's new place: order 1, 2, 0 with the mark on 0 gives a
            // mark of 2.
            sorted.push_back(std::move(m_rows[order[k]]));
            if (static_cast<int>(order[k]) == m_mark)
                mark = static_cast<int>(k);
        }
        m_rows.swap(sorted);
        m_mark = mark;
        Redraw(h);
        return TRUE;
    }

    // Changes item i's state under mask, asking first (LVN_ITEMCHANGING, a non-zero answer refuses)
    // and telling after (LVN_ITEMCHANGED). Selecting in a single-selection list and focusing take the
    // bit from the other items first. False when refused or when the control went meanwhile.
    bool ChangeState(HWND h, int i, UINT state, UINT mask)
    {
        // Other state bits are dropped here, so a request that concerns only those counts as no
        // change and succeeds without notifying.
        mask &= LVIS_FOCUSED | LVIS_SELECTED;
        if (!Valid(i))
            return false;
        UINT old = m_rows[static_cast<size_t>(i)].state;
        UINT now = (old & ~mask) | (state & mask);
        if (now == old)
            return true;
        // Only bits that item i is about to gain are taken from others. Losing focus or selection
        // does not touch the rest, and in a multiple-selection list only focus is exclusive.
        UINT taken = ((now & ~old) & LVIS_FOCUSED) | (!Multi(h) ? (now & ~old) & LVIS_SELECTED : 0);
        // The inner call only clears bits, so its own taken is 0 and the recursion stops after one
        // level. If another item's change is refused, item i is left as it was, which keeps focus
        // and single selection unique.
        for (int k = 0; taken && k < Count(); ++k)
            if (k != i && (m_rows[static_cast<size_t>(k)].state & taken))
                if (!ChangeState(h, k, 0, taken) || !IsWindow(h))
                    return false;
        if (!Valid(i))
            return false;
        // The notifications sent for the other items may have changed this one, so the old and new
        // states are worked out afresh.
        old = m_rows[static_cast<size_t>(i)].state;
        now = (old & ~mask) | (state & mask);
        if (now == old)
            return true;
        NMLISTVIEW ask = Note(i, now, old);
        // The row is touched only after the parent agreed and the index proved still valid.
        // Writing the state earlier would show the parent a change it could yet refuse.
        if (NotifyParent(h, ask.hdr, LVN_ITEMCHANGING) != 0 || !IsWindow(h) || !Valid(i))
            return false;
        m_rows[static_cast<size_t>(i)].state = now;
        Redraw(h);
        NMLISTVIEW told = Note(i, now, old);
        NotifyParent(h, told.hdr, LVN_ITEMCHANGED);
        return IsWindow(h) != FALSE;
    }

    NMLISTVIEW Note(int i, UINT now, UINT old) const
    {
        NMLISTVIEW nm;
        nm.iItem = i;
        nm.uNewState = now;
        nm.uOldState = old;
        nm.uChanged = LVIF_STATE;
        nm.lParam = m_rows[static_cast<size_t>(i)].param;
        return nm;
    }

    // Selects exactly the items from a to b (inclusive) and focuses `focus`.
    void SelectRange(HWND h, int a, int b, int focus)
    {
        int lo = std::min(a, b);
        int hi = std::max(a, b);
        // Rows already in the right state send nothing, so shrinking a selection from 2-5 to 2-3
        // notifies only for 4 and 5. Clearing first also means that the old selection is gone
        // before new items are added.
        for (int k = 0; k < Count() && IsWindow(h); ++k)
            if (k < lo || k > hi)
                ChangeState(h, k, 0, LVIS_SELECTED);
        for (int k = lo; k <= hi && Valid(k) && IsWindow(h); ++k)
            ChangeState(h, k, LVIS_SELECTED, LVIS_SELECTED);
        if (IsWindow(h) && Valid(focus)) {
            ChangeState(h, focus, LVIS_FOCUSED, LVIS_FOCUSED);
            ShowItem(h, focus);
        }
    }

    // The user picks item i (by mouse or key): alone, toggled (Ctrl) or as a range from the mark (Shift).
    void Pick(HWND h, int i, bool shift, bool ctrl)
    {
        if (!Valid(i))
            return;
        bool multi = Multi(h);
        // The mark is left where it is, so successive Shift picks pivot on it: with the mark at 2,
        // picking 5 selects 2 to 5, and picking 1 afterwards selects 1 to 2. Without a valid mark
        // this falls through to a plain pick.
        if (multi && shift && Valid(m_mark)) {
            SelectRange(h, m_mark, i, i);
            return;
        }
        if (multi && ctrl) {
            bool sel = (m_rows[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
            // Selection and focus change in one call, so the parent gets a single pair of
            // notifications for this item.
            ChangeState(h, i, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        } else {
            SelectRange(h, i, i, i);
        }
        m_mark = i;
        if (IsWindow(h) && Valid(i))
            ShowItem(h, i);
    }

    void Press(HWND h, UINT m, WPARAM wp, CPoint pt)
    {
        ::SetFocus(h);
        // SetFocus delivers the focus messages before it returns, and code run by them may have
        // destroyed the window.
        if (!IsWindow(h))
            return;
        LVHITTESTINFO hit;
        HitTest(h, pt, hit);
        if (hit.flags & LVHT_ABOVE) {
            if (m != WM_LBUTTONDOWN)
                return;
            // The divider is tried before the column, otherwise a press near a column's edge would
            // count as a heading click. Only a single left press gets this far; right and double
            // clicks on the header end above.
            int c = DividerAt(h, pt.x);
            if (c >= 0) {
                m_sizing = c;
                m_sizeFrom = pt.x;
                // Records the starting point for WM_MOUSEMOVE. The capture keeps those moves, and
                // the release that ends the drag, coming even when the pointer leaves the window.
                m_sizeWidth = m_columns[static_cast<size_t>(c)].width;
                ::SetCapture(h);
                return;
            }
            if (hit.iSubItem >= 0 && !(StyleOf(h) & LVS_NOSORTHEADER)) {
                NMLISTVIEW nm;
                nm.iItem = -1;
                nm.iSubItem = hit.iSubItem;
                nm.ptAction = pt;
                NotifyParent(h, nm.hdr, LVN_COLUMNCLICK);
            }
            return;
        }
        // The first click of the pair has already made the selection, so only the notification is
        // sent. iItem is -1 when the double click missed the rows.
        if (m == WM_LBUTTONDBLCLK) {
            NMLISTVIEW nm;
            nm.iItem = hit.iItem;
            nm.iSubItem = hit.iSubItem;
            nm.ptAction = pt;
            NotifyParent(h, nm.hdr, NM_DBLCLK);
            return;
        }
        if (hit.iItem < 0) {
            // A click below the items clears the selection.
            if (m == WM_LBUTTONDOWN && !(wp & (MK_SHIFT | MK_CONTROL)))
                for (int k = 0; k < Count() && IsWindow(h); ++k)
                    ChangeState(h, k, 0, LVIS_SELECTED);
        } else if (m == WM_LBUTTONDOWN) {
            Pick(h, hit.iItem, (wp & MK_SHIFT) != 0, (wp & MK_CONTROL) != 0);
        } else if (!(m_rows[static_cast<size_t>(hit.iItem)].state & LVIS_SELECTED)) {
            // Reached for a right press: an unselected row becomes the sole selection, while a row
            // already selected keeps the whole selection for the parent's NM_RCLICK handler.
            Pick(h, hit.iItem, false, false);
        }
        if (!IsWindow(h))
            return;
        NMLISTVIEW nm;
        nm.iItem = hit.iItem;
        nm.iSubItem = hit.iSubItem;
        nm.ptAction = pt;
        NotifyParent(h, nm.hdr, m == WM_RBUTTONDOWN ? NM_RCLICK : NM_CLICK);
    }

    // The column whose right divider is under x in the header, or -1.
    int DividerAt(HWND, int x) const
    {
        // Searched from the right so that a collapsed column wins over its left neighbour. Widths
        // 60 and 0 put both dividers at x = 60; the answer is column 1, which can then be widened.
        // The grip covers 56 to 64 inclusive.
        for (int c = static_cast<int>(m_columns.size()) - 1; c >= 0; --c) {
            int right = ColumnLeft(c) + m_columns[static_cast<size_t>(c)].width;
            if (x >= right - kDividerGrip && x <= right + kDividerGrip)
                return c;
        }
        return -1;
    }

    // Any point on a row is on its item (the sub-item is the column under the point); above the
    // rows is the header, where iSubItem is the column or -1.
    void HitTest(HWND h, CPoint pt, LVHITTESTINFO& info) const
    {
        info.iItem = -1;
        info.iSubItem = -1;
        info.flags = LVHT_NOWHERE;
        for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
            int left = ColumnLeft(c);
            // The right edge is exclusive, so neighbours do not overlap and a column of width 0 is
            // never hit. The result is the column's position, not its Column::subItem.
            if (pt.x >= left && pt.x < left + m_columns[static_cast<size_t>(c)].width)
                info.iSubItem = c;
        }
        CRect client = ClientOf(h);
        if (pt.y >= 0 && pt.y < HeaderHeight(h)) {
            info.flags = LVHT_ABOVE;
            return;
        }
        bool onColumn = info.iSubItem >= 0;
        info.iSubItem = std::max(0, info.iSubItem);
        if (!client.PtInRect(pt))
            return;
        // With a header of 24, rows of 20 and m_top = 10, y = 50 gives 10 + 26 / 20 = 11. Points
        // in the header or outside the client area have returned already, so the difference is not
        // negative.
        int i = m_top + (pt.y - HeaderHeight(h)) / m_row;
        if (!Valid(i)) {
            info.flags = LVHT_BELOW;
            return;
        }
        info.iItem = i;
        // To the right of the last column iItem is set although flags says LVHT_NOWHERE; code that
        // wants the row has to test iItem, as Press does.
        info.flags = onColumn ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
    }

    // c must be a valid column. Rows outside the view are allowed and give a rectangle above or
    // below the client area.
    CRect CellRect(HWND h, int i, int c) const
    {
        int top = HeaderHeight(h) + (i - m_top) * m_row;
        int left = ColumnLeft(c);
        return CRect(left, top, left + m_columns[static_cast<size_t>(c)].width, top + m_row);
    }

    // The icon part is empty, at zero width, and the label part is the first column; other codes
    // give the full width of all columns, which may reach beyond the client area.
    CRect ItemRect(HWND h, int i, UINT code) const
    {
        int top = HeaderHeight(h) + (i - m_top) * m_row;
        CRect r(-m_x, top, -m_x + TotalWidth(), top + m_row);
        if (code == LVIR_ICON)
            r.right = r.left;
        else if (code == LVIR_LABEL && !m_columns.empty())
            r.right = r.left + m_columns[0].width;
        return r;
    }

    // Scrolls no further than needed. With 5 visible rows and m_top = 0, showing item 7 sets the
    // top to 3, so it becomes the last complete row; an item already in view causes no scrolling.
    void ShowItem(HWND h, int i)
    {
        int visible = Visible(h);
        if (i < m_top)
            SetTop(h, i);
        else if (i >= m_top + visible)
            SetTop(h, i - visible + 1);
    }

    void SetTop(HWND h, int top)
    {
        // The last allowed top leaves a full page: 20 rows with 5 visible stop at 15. Callers may
        // therefore pass any value, even a negative one.
        m_top = std::clamp(top, 0, std::max(0, Count() - Visible(h)));
        Layout(h);
    }

    void ScrollBy(HWND h, int bar, UINT code)
    {
        bool vert = bar == SB_VERT;
        int line = vert ? 1 : 10;
        int page = vert ? Visible(h) : std::max(1, ClientOf(h).Width());
        int pos = vert ? m_top : m_x;
        // Vertical positions are rows, horizontal ones pixels. None of the cases checks its range,
        // and SB_BOTTOM overshoots on purpose, because SetTop and Layout clamp the result.
        switch (code) {
        case SB_LINEUP: pos -= line; break;
        case SB_LINEDOWN: pos += line; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = vert ? Count() : TotalWidth(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            // The position is fetched from the bar because the scroll message itself carries only
            // 16 bits, too few for long lists.
            CWnd::FromHandle(h)->GetScrollInfo(bar, &si, SIF_TRACKPOS);
            pos = si.nTrackPos;
            break;
        }
        default: return;
        }
        if (vert) {
            SetTop(h, pos);
        } else {
            m_x = pos;
            Layout(h);
        }
    }

    // Keeps the top row and the horizontal offset in range, sets the bars and redraws.
    void Layout(HWND h)
    {
        CRect client = ClientOf(h);
        m_top = std::clamp(m_top, 0, std::max(0, Count() - Visible(h)));
        m_x = std::clamp(m_x, 0, std::max(0, TotalWidth() - client.Width()));
        // Setting a bar can show or hide it, which resizes the client area and brings WM_SIZE back
        // into this method. The flag makes that inner call clamp and redraw only, instead of
        // setting the bars again without end.
        if (!(StyleOf(h) & LVS_NOSCROLL) && !m_settingBars) {
            m_settingBars = true;
            CWnd* self = CWnd::FromHandle(h);
            SCROLLINFO v;
            v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            // nMax is the last position, inclusive, hence the - 1. Once the page covers the whole
            // range, Windows hides the bar.
            v.nMax = std::max(0, Count() - 1);
            v.nPage = static_cast<UINT>(Visible(h));
            v.nPos = m_top;
            self->SetScrollInfo(SB_VERT, &v, TRUE);
            SCROLLINFO hz;
            hz.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            hz.nMax = std::max(0, TotalWidth() - 1);
            // The client width is read again because the vertical bar set just above may have
            // appeared or gone.
            hz.nPage = static_cast<UINT>(std::max(0, ClientOf(h).Width()));
            hz.nPos = m_x;
            self->SetScrollInfo(SB_HORZ, &hz, TRUE);
            m_settingBars = false;
        }
        Redraw(h);
    }

    void Key(HWND h, UINT vk)
    {
        NMLVKEYDOWN kd;
        kd.wVKey = static_cast<WORD>(vk);
        // The parent sees the key before the list acts on it, and may empty the list or close the
        // window in response.
        NotifyParent(h, kd.hdr, LVN_KEYDOWN);
        if (!IsWindow(h) || m_rows.empty())
            return;
        int focus = NextItem(-1, LVNI_FOCUSED);
        int base = focus >= 0 ? focus : 0;
        int to = base;
        switch (vk) {
        case VK_UP: to = focus < 0 ? 0 : base - 1; break;
        case VK_DOWN: to = focus < 0 ? 0 : base + 1; break;
        // Paging moves one row less than a page, so a row of the old view stays visible; the
        // minimum of 1 keeps the key working when a single row fits.
        case VK_PRIOR: to = base - std::max(1, Visible(h) - 1); break;
        case VK_NEXT: to = base + std::max(1, Visible(h) - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = Count() - 1; break;
        case VK_SPACE:
            // Ctrl+Space toggles the focused item. Plain Space only adds it to the selection,
            // leaving other items alone in a multiple-selection list. Without a focused item
            // neither does anything.
            if (KeyDown(VK_CONTROL) && Multi(h) && focus >= 0)
                Pick(h, focus, false, true);
            else if (focus >= 0)
                ChangeState(h, focus, LVIS_SELECTED, LVIS_SELECTED);
            return;
        case VK_LEFT:
        case VK_RIGHT:
            m_x += vk == VK_LEFT ? -10 : 10;
            Layout(h);
            return;
        default:
            return;
        }
        to = std::clamp(to, 0, Count() - 1);
        // Ctrl with a movement key moves only the focus, so that the user can walk to another item
        // and toggle it with Ctrl+Space without losing the selection.
        if (KeyDown(VK_CONTROL) && !KeyDown(VK_SHIFT) && Multi(h)) {
            ChangeState(h, to, LVIS_FOCUSED, LVIS_FOCUSED);
            if (IsWindow(h))
                ShowItem(h, to);
            return;
        }
        Pick(h, to, KeyDown(VK_SHIFT), false);
    }

    // A typed character picks the next item whose label begins with it.
    void TypeAhead(HWND h, char ch)
    {
        // Skips control characters such as Enter, Escape and Backspace. The cast keeps characters
        // above 127 from counting as negative and being dropped.
        if (static_cast<unsigned char>(ch) < 32 || m_rows.empty())
            return;
        char key[2] = {ch, 0};
        LVFINDINFO find;
        find.flags = LVFI_PARTIAL | LVFI_WRAP;
        find.psz = key;
        // Starting after the focused item and wrapping round makes a repeated letter step through
        // all matching labels. The focused item is tried last, so a single match stays selected.
        int i = FindItem(NextItem(-1, LVNI_FOCUSED), &find);
        if (i >= 0)
            Pick(h, i, false, false);
    }

    static CFont* FontOf(HWND h)
    {
        WindowData* w = Data(h);
        return w ? w->font : nullptr;
    }

    // Text can be measured only with a device context, so one is set up on a 1 by 1 bitmap with
    // the window's font; nothing is drawn. A null text counts as 0.
    int TextWidth(HWND h, LPCSTR text) const
    {
        if (!text)
            return 0;
        CDC dc;
        CBitmap scratch;
        scratch.CreateBitmap(1, 1);
        dc.AttachSurface(&scratch);
        if (CFont* f = FontOf(h))
            dc.SelectObject(f);
        return dc.GetTextExtent(CString(text)).cx;
    }

    // The result is the divisor for visible rows and hit testing and so must not be 0: an unusable
    // font height falls back to the default height, others gain 4 pixels and are capped at 255.
    static int RowHeight(HWND h)
    {
        CFont* font = FontOf(h);
        if (!font)
            return kItemHeight + 4;
        CDC dc;
        CBitmap scratch;
        scratch.CreateBitmap(1, 1);
        dc.AttachSurface(&scratch);
        dc.SelectObject(font);
        TEXTMETRIC tm;
        if (!dc.GetTextMetrics(&tm) || tm.tmHeight <= 0)
            return kItemHeight + 4;
        return std::min<int>(tm.tmHeight + 4, 255);
    }

    static UINT Align(int fmt)
    {
        switch (fmt & LVCFMT_JUSTIFYMASK) {
        case LVCFMT_RIGHT: return DT_RIGHT;
        case LVCFMT_CENTER: return DT_CENTER;
        default: return DT_LEFT;
        }
    }

    void DrawCell(CDC* dc, const CString& text, CRect cell, int fmt)
    {
        // The margin goes off both sides, so a cell of 12 pixels or less shows no text.
        cell.DeflateRect(kTextMargin, 0);
        if (cell.Width() <= 0)
            return;
        // The clip is narrowed for this cell alone. Without the restore, the next cell's clip
        // would be intersected with this one and nothing more would appear.
        dc->SaveDC();
        dc->IntersectClipRect(&cell);
        dc->DrawText(text, &cell, Align(fmt) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc->RestoreDC(-1);
    }

    void Paint(HWND h, CDC* dc)
    {
        CRect client = ClientOf(h);
        PaintBackground(h, dc, CTLCOLOR_LISTBOX, client);
        if (CFont* f = FontOf(h))
            dc->SelectObject(f);
        dc->SetBkMode(TRANSPARENT);
        bool enabled = IsWindowEnabled(h) != FALSE;
        COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        // Without the keyboard focus the selection is hidden unless the style asks for it, and
        // then shown in the grey button colours.
        bool showSel = m_focused || (StyleOf(h) & LVS_SHOWSELALWAYS);
        int header = HeaderHeight(h);
        for (int i = m_top; i < Count(); ++i) {
            int top = header + (i - m_top) * m_row;
            // Compares the row's top, not its bottom, so a row only partly in view at the lower
            // edge is painted too.
            if (top >= client.bottom)
                break;
            const Row& row = m_rows[static_cast<size_t>(i)];
            bool sel = (row.state & LVIS_SELECTED) && showSel;
            CRect whole(-m_x, top, -m_x + TotalWidth(), top + m_row);
            for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
                const Column& col = m_columns[static_cast<size_t>(c)];
                CRect cell = CellRect(h, i, c);
                // Unless full-row selection is on, only the first column is highlighted. The text
                // colour must be set in both branches, since the previous cell may have left the
                // other one.
                bool lit = sel && (c == 0 || (m_exStyle & LVS_EX_FULLROWSELECT));
                if (lit) {
                    COLORREF back = GetSysColor(m_focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
                    dc->FillSolidRect(&cell, back);
                    dc->SetTextColor(GetSysColor(m_focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
                } else {
                    dc->SetTextColor(text);
                }
                // LVM_SETCOLUMN can store another alignment for column 0, so its cells are forced
                // to the left here as well.
                DrawCell(dc, row.Text(col.subItem), cell, c == 0 ? LVCFMT_LEFT : col.fmt);
            }
            if (m_exStyle & LVS_EX_GRIDLINES)
                dc->FillSolidRect(whole.left, whole.bottom - 1, whole.Width(), 1, GetSysColor(COLOR_BTNFACE));
            if (m_focused && (row.state & LVIS_FOCUSED)) {
                CRect f = (m_exStyle & LVS_EX_FULLROWSELECT) || m_columns.empty() ? whole : CellRect(h, i, 0);
                dc->DrawFocusRect(&f);
            }
        }
        if (m_exStyle & LVS_EX_GRIDLINES) {
            for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
                int right = ColumnLeft(c) + m_columns[static_cast<size_t>(c)].width - 1;
                dc->FillSolidRect(right, header, 1, client.bottom - header, GetSysColor(COLOR_BTNFACE));
            }
        }
        if (header == 0)
            return;
        // The header: one raised button per column, then the rest of the row.
        CRect bar(0, 0, client.right, header);
        // Filled across the full client width first, so the strip to the right of the last column
        // is covered too.
        dc->FillSolidRect(&bar, GetSysColor(COLOR_BTNFACE));
        dc->SetTextColor(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
            const Column& col = m_columns[static_cast<size_t>(c)];
            int left = ColumnLeft(c);
            CRect button(left, 0, left + col.width, header);
            if (button.Width() <= 0)
                continue;
            dc->Draw3dRect(&button, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
            DrawCell(dc, col.text, button, col.fmt);
        }
    }

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    unsigned m_generation = 0;  // counts insertions and deletions (a sort checks it)
    DWORD m_exStyle = 0;
    // Index of the first row in view, kept by Layout between 0 and Count() - Visible().
    int m_top = 0;
    // Horizontal scroll offset in pixels; ColumnLeft subtracts it.
    int m_x = 0;
    // The fixed end of a Shift range, or -1; insertions, deletions and sorts adjust it so that it
    // follows its row.
    int m_mark = -1;
    // Row height in pixels. It is a divisor in several places and must stay positive.
    int m_row = kItemHeight + 4;
    int m_sizing = -1;  // the column whose divider is being dragged
    // Pointer x and column width at the start of the drag, meaningful only while m_sizing is not
    // -1.
    int m_sizeFrom = 0;
    int m_sizeWidth = 0;
    bool m_focused = false;
    bool m_settingBars = false;
};

LRESULT ListViewProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    // Dispatch gets a factory rather than an object, so the control's state is created by it and
    // shared ownership can keep it alive.
    return Dispatch(h, m, wp, lp, [](HWND) -> std::shared_ptr<Control> { return std::make_shared<ListViewControl>(); });
}

}  // namespace

void RegisterListView()
{
    WNDCLASS wc;
    wc.lpszClassName = WC_LISTVIEW;
    wc.lpfnWndProc = &ListViewProc;
    // Without this style Windows sends a second WM_LBUTTONDOWN instead of WM_LBUTTONDBLCLK, and
    // NM_DBLCLK would not be raised.
    wc.style = CS_DBLCLKS;
    AfxRegisterClass(&wc);
}

}  // namespace ui::controls

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The window class has to be registered before a window of that class can be created.
    InitCommonControls();
    return CWnd::CreateEx(0, WC_LISTVIEW, "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMN col;
    col.mask = LVCF_TEXT | LVCF_FMT;
    col.pszText = const_cast<LPSTR>(lpszColumnHeading);
    col.fmt = nFormat;
    // A negative width or sub-item leaves its mask bit out, so the control applies its own
    // defaults: 60 pixels, and the position at which the column is inserted.
    if (nWidth >= 0) {
        col.mask |= LVCF_WIDTH;
        col.cx = nWidth;
    }
    if (nSubItem >= 0) {
        col.mask |= LVCF_SUBITEM;
        col.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &col);
}

int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem)
{
    return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam)
{
    LVITEM item;
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.state = nState;
    item.stateMask = nStateMask;
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

// No mask is needed, because the LVM_SETITEMTEXT handler reads only iSubItem and pszText.
BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText)
{
    LVITEM item;
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszText);
    return Msg(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // Asks for the length first by growing the buffer until the text fits.
    for (int size = 256;; size *= 4) {
        std::vector<char> buffer(static_cast<size_t>(size));
        int n = GetItemText(nItem, nSubItem, buffer.data(), size);
        // A completely filled buffer may hold a cut text, so the next size is tried. A text of 300
        // characters returns 255 for 256 bytes, then 300 for 1024, and is accepted. Growth ends at
        // 16777216 bytes, where a still longer text is returned cut.
        if (n < size - 1 || size >= (1 << 24))
            return CString(buffer.data());
    }
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const
{
    LVITEM item;
    item.iSubItem = nSubItem;
    item.pszText = lpszText;
    item.cchTextMax = nLen;
    // Guarantees an empty string when the item does not exist, since the handler then returns 0
    // without touching the buffer.
    if (lpszText && nLen > 0)
        lpszText[0] = 0;
    return Msg(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = static_cast<LPARAM>(dwData);
    return SetItem(&item);
}

// An invalid index gives 0, which cannot be told apart from a stored value of 0.
DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

// nItem = -1 applies the change to all items. The result is FALSE when the parent refuses a change
// to a single item, and TRUE when the item already has the state.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEM item;
    item.state = nState;
    item.stateMask = nMask;
    return Msg(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
}

// The comparator receives the two items' lParam values, not their indexes, with dwData as its
// third argument. The result is FALSE for a null comparator, or if items were inserted or deleted
// during the sort.
BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
{
    return Msg(LVM_SORTITEMS, static_cast<WPARAM>(dwData), reinterpret_cast<LPARAM>(pfnCompare));
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    LVHITTESTINFO info;
    info.pt = pt;
    int i = HitTest(&info);
    if (pFlags)
        *pFlags = info.flags;
    return i;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    if (!lpRect)
        return FALSE;
    // The code travels to the handler in left, so after a failed call the rectangle still holds
    // nCode there.
    lpRect->left = static_cast<LONG>(nCode);
    return Msg(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect));
}

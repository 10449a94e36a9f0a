// The items of a list box or combo box (text, data, selection, owner-drawn heights) with their
// drawing, and the row height a control's font gives; shared by both controls.
#pragma once

#include "platform/ui/ControlsInternal.h"

#include <algorithm>
#include <cstring>

namespace ui::controls {

struct Item {
    CString text;
    DWORD_PTR data = 0;
    bool selected = false;
    int height = 0;  // owner-drawn items of variable height
};

// The strings of a list or combo box.
class ItemList {
public:
    std::vector<Item> items;
    bool variable = false;   // owner-drawn items each of their own height
    bool noStrings = false;  // owner-drawn items without strings: the added value is the item data

    int Count() const { return static_cast<int>(items.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }

    int HeightOf(int i, int row) const { return variable && Valid(i) ? items[static_cast<size_t>(i)].height : row; }
    // The item at y pixels below the top item's top, or -1.
    int At(int top, int y, int row) const
    {
        if (y < 0)
            return -1;
        if (!variable)
            return top + y / std::max(1, row);
        for (int i = std::max(0, top); i < Count(); ++i) {
            y -= HeightOf(i, row);
            if (y < 0)
                return i;
        }
        return -1;
    }
    // The top of item i, in pixels below the top item's top.
    int TopOf(int top, int i, int row) const
    {
        if (!variable)
            return (i - top) * row;
        int y = 0;
        for (int k = std::min(top, i); k < std::max(top, i); ++k)
            y += HeightOf(k, row);
        return i < top ? -y : y;
    }
    // How many items from top fit in height (at least 1).
    int Fitting(int top, int height, int row) const
    {
        if (!variable)
            return std::max(1, height / std::max(1, row));
        int n = 0;
        for (int i = std::max(0, top); i < Count() && height >= HeightOf(i, row); ++i, ++n)
            height -= HeightOf(i, row);
        return std::max(1, n);
    }
    // What an add or insert message carries: the string, or the item data of a list without strings.
    Item FromParam(LPARAM lp) const
    {
        Item item;
        if (noStrings)
            item.data = static_cast<DWORD_PTR>(lp);
        else if (auto* s = reinterpret_cast<LPCSTR>(lp))
            item.text = s;
        return item;
    }
    // A list without strings searches by item data.
    int FindData(int start, DWORD_PTR data) const
    {
        int n = Count();
        int from = start < 0 || start >= n ? 0 : start + 1;
        for (int k = 0; k < n; ++k)
            if (items[static_cast<size_t>((from + k) % n)].data == data)
                return (from + k) % n;
        return LB_ERR;
    }

    int Add(const CString& text, bool sorted) { return Add(Item{text}, sorted); }
    int Add(const Item& item, bool sorted)
    {
        const CString& text = item.text;
        int at = Count();
        // Without strings there is nothing to sort by: items are added at the end.
        if (sorted && !noStrings) {
            auto it = std::find_if(items.begin(), items.end(),
                                   [&](const Item& e) { return e.text.CompareNoCase(text) > 0; });
            at = static_cast<int>(it - items.begin());
        }
        items.insert(items.begin() + at, item);
        return at;
    }
    int Insert(int at, const CString& text) { return Insert(at, Item{text}); }
    int Insert(int at, const Item& item)
    {
        if (at < 0 || at > Count())
            at = at < 0 ? Count() : -1;
        if (at < 0)
            return LB_ERR;
        items.insert(items.begin() + at, item);
        return at;
    }
    // The first item after start (wrapping) that begins with text (prefix) or equals it (exact),
    // without regard to case.
    int Find(int start, LPCSTR text, bool exact) const
    {
        if (noStrings)
            return items.empty() ? LB_ERR : FindData(start, reinterpret_cast<DWORD_PTR>(text));
        if (!text || items.empty())
            return LB_ERR;
        CString key(text);
        int n = Count();
        int from = start < 0 || start >= n ? 0 : start + 1;
        for (int k = 0; k < n; ++k) {
            int i = (from + k) % n;
            const CString& t = items[static_cast<size_t>(i)].text;
            if (exact ? t.CompareNoCase(key) == 0 : t.Left(key.GetLength()).CompareNoCase(key) == 0)
                return i;
        }
        return LB_ERR;
    }
    int CopyText(int i, LPARAM buffer) const
    {
        if (!Valid(i))
            return LB_ERR;
        if (noStrings) {
            // The item data in place of the text.
            if (auto* out = reinterpret_cast<char*>(buffer))
                std::memcpy(out, &items[static_cast<size_t>(i)].data, sizeof(DWORD_PTR));
            return static_cast<int>(sizeof(DWORD_PTR));
        }
        const CString& t = items[static_cast<size_t>(i)].text;
        if (auto* out = reinterpret_cast<char*>(buffer)) {
            std::memcpy(out, static_cast<LPCSTR>(t), static_cast<size_t>(t.GetLength()));
            out[t.GetLength()] = 0;
        }
        return t.GetLength();
    }
};

// Paints items from top down in rect; tabs expand to the stops (pixels).
inline void PaintItems(CDC* dc, const ItemList& list, int top, const CRect& rect, int highlight, bool multi,
                const std::vector<int>& tabStops, int focusItem, int rowHeight)
{
    int y = rect.top;
    for (int i = top; i < list.Count() && y < rect.bottom; ++i, y += rowHeight) {
        const Item& item = list.items[static_cast<size_t>(i)];
        bool sel = multi ? item.selected : i == highlight;
        CRect row(rect.left, y, rect.right, y + rowHeight);
        COLORREF old = dc->GetTextColor();
        if (sel) {
            dc->FillSolidRect(&row, GetSysColor(COLOR_HIGHLIGHT));
            dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        dc->SetBkMode(TRANSPARENT);
        int x = row.left + 2;
        int tab = 0;
        int start = 0;
        const CString& t = item.text;
        for (int k = 0; k <= t.GetLength(); ++k) {
            if (k < t.GetLength() && t[k] != '\t')
                continue;
            CString piece = t.Mid(start, k - start);
            dc->TextOut(x, y, piece);
            if (k < t.GetLength()) {
                int next = x + dc->GetTextExtent(piece).cx;
                int stop = tab < static_cast<int>(tabStops.size()) ? tabStops[static_cast<size_t>(tab)]
                                                                   : (next - rect.left) / 48 * 48 + 48;
                x = std::max(next, rect.left + 2 + stop);
                ++tab;
            }
            start = k + 1;
        }
        dc->SetTextColor(old);
        if (i == focusItem)
            dc->DrawFocusRect(&row);
    }
}

// Asks the owner to draw the items from top down in rect (WM_DRAWITEM per item; hwndItem is owner).
inline void PaintOwnerItems(HWND owner, UINT ctlType, CDC* dc, const ItemList& list, int top, const CRect& rect,
                     int highlight, bool multi, int focusItem, int row)
{
    bool disabled = !IsWindowEnabled(owner);
    int y = rect.top;
    for (int i = top; i < list.Count() && y < rect.bottom; ++i) {
        const Item& item = list.items[static_cast<size_t>(i)];
        int height = list.HeightOf(i, row);
        bool sel = multi ? item.selected : i == highlight;
        UINT state = (sel ? ODS_SELECTED : 0) | (i == focusItem ? ODS_FOCUS : 0) | (disabled ? ODS_DISABLED : 0);
        DrawOwnerItem(owner, ctlType, dc, i, ODA_DRAWENTIRE, state, CRect(rect.left, y, rect.right, y + height), item.data);
        y += height;
    }
}

// The height of one row of items in the font the control was given (WM_SETFONT), else the default.
inline int RowHeightOf(HWND h)
{
    WindowData* w = Data(h);
    if (!w || !w->font)
        return kItemHeight;
    CDC dc;
    CBitmap scratch;
    scratch.CreateBitmap(1, 1);
    dc.AttachSurface(&scratch);
    dc.SelectObject(w->font);
    TEXTMETRIC tm;
    if (!dc.GetTextMetrics(&tm) || tm.tmHeight <= 0)
        return kItemHeight;
    return std::min<int>(tm.tmHeight, 255);
}

}  // namespace ui::controls

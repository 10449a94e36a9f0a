// CScrollListBox: an owner-drawn list box of tab-separated rows. Each row is drawn as cells at the
// tab stops; rows and columns can be disabled (greyed) and coloured; texts too wide for their cell
// can be shortened with "...". Every scroll, key, selection change and left click is passed on to
// the parent, so that controls the parent keeps beside the rows can follow the list.
//
// Each row carries its own style record as its item data: the list box attaches it when a string is
// added or inserted and frees it when the string is deleted, the content reset or the window
// destroyed. Callers must not set the item data themselves.
#pragma once

#include "platform/ui/Controls.h"

#include <functional>
#include <unordered_set>
#include <vector>

class CScrollListBox : public CListBox {
    DECLARE_DYNAMIC(CScrollListBox)
public:
    // Option bits.
    static constexpr WORD kRowColorsWin = 0x01;       // a row's colour beats its column's
    static constexpr WORD kGreyOnlyWhenBoth = 0x02;   // grey only when row and column are disabled
    static constexpr WORD kNoDisabledHighlight = 0x04;// a disabled row is not shown selected
    static constexpr WORD kKeepSelectedColor = 0x08;  // selected text keeps its own colour
    static constexpr WORD kEllipsis = 0x10;           // texts wider than their cell end in "..."
    // With SetOptions: store the options without repainting.
    static constexpr DWORD kNoRepaint = 0x10000;

    struct RowStyle {
        COLORREF color;
        BOOL enabled;
    };
    struct ColumnStyle {
        COLORREF color;
        BOOL enabled;
    };

    CScrollListBox();
    ~CScrollListBox() override;

    using CListBox::Create;
    // Adds owner-draw-variable and has-strings to the styles given.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void SetOptions(DWORD options);
    WORD GetOptions() const { return m_options; }
    // A system colour index (COLOR_*).
    void SetBackgroundColor(int colorIndex);
    // The previous gap; -1 (nothing changed) for a negative gap.
    int SetLeftGap(int pixels);
    // -1 for a column past the last; else 0.
    int SetColumnEnabled(int column, BOOL enabled);
    int SetColumnColor(int column, COLORREF color);
    // -1 when the row has no style record; else 0.
    int SetRowEnabled(int row, BOOL enabled);
    int SetRowColor(int row, COLORREF color);
    // The row's enabled flag, or -1.
    int IsRowEnabled(int row) const;
    // Replaces a row's text keeping its colour and the selection; the row, or -1 out of range.
    int ReplaceRowText(int row, LPCSTR text);

    // The tab stops in pixels (from the left edge of a row) and the column styles (stops + 1).
    const std::vector<int>& GetTabStopPixels() const { return m_tabStops; }
    const std::vector<ColumnStyle>& GetColumns() const { return m_columns; }
    // The visible row and the column (by the tab stops) under a point in the list's client
    // coordinates; false when no row is there.
    bool CellAtPoint(CPoint point, int& row, int& column);

    // Width of a text in pixels.
    using TextWidth = std::function<int(const CString&)>;
    // The text as drawn in a cell this wide: whole when it fits, else its longest beginning that
    // fits followed by "...".
    static CString FitText(const CString& text, int width, const TextWidth& measure);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnLButtonDown(UINT nFlags, CPoint point);
    BOOL OnSelChange();
    DECLARE_MESSAGE_MAP()

private:
    RowStyle* RowOf(int row) const;
    void FreeAllRows();
    void FreeRow(RowStyle* style);
    void SetTabStopsFromDialogUnits(int count, const int* stops);
    void RepaintRow(int row);
    bool CanScrollVertically();
    COLORREF CellTextColor(const RowStyle& row, const ColumnStyle& column, bool selected) const;
    void PostScrollToParent(UINT code, UINT pos);

    // Every row record the list owns.
    std::unordered_set<RowStyle*> m_rows;
    std::vector<int> m_tabStops;
    std::vector<ColumnStyle> m_columns;
    WORD m_options = 0;
    int m_backgroundIndex = COLOR_WINDOW;
    int m_leftGap = 0;
};

/*
 * Keeps a style record for each list row, paints the rows cell by cell and reports user input to
 * the parent. WindowProc watches the messages that add, delete or clear rows and keeps the item
 * data and m_rows in step; the row setters and DrawItem accept a record only when m_rows holds it.
 * Tab stops become pixel offsets that DrawItem and CellAtPoint share, so hit testing matches the
 * picture. The input handlers let the list box act first and then post a message to the parent.
 */
#include "ui/linedlg/ScrollListBox.h"

#include "platform/gdi/CDC.h"
#include "platform/ui/Dialog.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CScrollListBox, CListBox)

BEGIN_MESSAGE_MAP(CScrollListBox, CListBox)
    ON_WM_ERASEBKGND()
    ON_WM_VSCROLL()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_CONTROL_REFLECT_EX(LBN_SELCHANGE, OnSelChange)
END_MESSAGE_MAP()

CScrollListBox::CScrollListBox() : m_columns{{::GetSysColor(COLOR_WINDOWTEXT), TRUE}} {}

CScrollListBox::~CScrollListBox() { FreeAllRows(); }

BOOL CScrollListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CListBox::Create(dwStyle | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, rect, pParentWnd, nID);
}

// Item data counts as a record only if m_rows contains the pointer; a foreign or cleared value
// gives null and is never dereferenced.
CScrollListBox::RowStyle* CScrollListBox::RowOf(int row) const
{
    if (!m_hWnd || row < 0 || row >= GetCount()) return nullptr;
    const DWORD_PTR data = GetItemData(row);
    auto* style = reinterpret_cast<RowStyle*>(data);
    return m_rows.count(style) ? style : nullptr;
}

void CScrollListBox::FreeAllRows()
{
    // The records are freed from the list's own register: the window may have dropped its rows
    // already when it is being destroyed.
    const int count = m_hWnd ? GetCount() : 0;
    // Clearing the item data first keeps a later paint from meeting a pointer to a deleted record.
    for (int i = 0; i < count; ++i) SetItemData(i, 0);
    for (RowStyle* style : m_rows) delete style;
    m_rows.clear();
}

void CScrollListBox::FreeRow(RowStyle* style)
{
    if (style && m_rows.erase(style)) delete style;
}

LRESULT CScrollListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        // The row must exist before its record can be attached, and the list box decides the final
        // index, so the returned one is used. Error results are negative and get no record.
        const LRESULT at = CListBox::WindowProc(message, wParam, lParam);
        if (at >= 0) {
            auto* style = new RowStyle{::GetSysColor(COLOR_WINDOWTEXT), TRUE};
            m_rows.insert(style);
            SetItemData(static_cast<int>(at), reinterpret_cast<DWORD_PTR>(style));
        }
        return at;
    }
    case LB_DELETESTRING: {
        // The record is looked up before the deletion, because afterwards the same index names the
        // following row. It is freed only once the list box has dropped the row.
        RowStyle* style = RowOf(static_cast<int>(wParam));
        const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
        if (result != LB_ERR) FreeRow(style);
        return result;
    }
    case LB_RESETCONTENT:
    case WM_DESTROY:
        FreeAllRows();
        return CListBox::WindowProc(message, wParam, lParam);
    case LB_SETTABSTOPS: {
        const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
        SetTabStopsFromDialogUnits(static_cast<int>(wParam), reinterpret_cast<const int*>(lParam));
        return result;
    }
    default:
        return CListBox::WindowProc(message, wParam, lParam);
    }
}

// Turns stops in dialog units into pixels. A dialog parent maps them itself; otherwise 6/4 is
// used, so a stop at 15 becomes 22 pixels after integer division. There is one more column than
// stops, and columns that remain keep their styles.
void CScrollListBox::SetTabStopsFromDialogUnits(int count, const int* stops)
{
    CWnd* parent = GetParent();
    const CDialog* dialog = parent && parent->IsKindOf(RUNTIME_CLASS(CDialog)) ? static_cast<CDialog*>(parent) : nullptr;
    m_tabStops.clear();
    for (int k = 0; stops && k < count; ++k) {
        CRect r(stops[k], 0, stops[k], 0);
        if (dialog)
            dialog->MapDialogRect(&r);
        else
            r.left = stops[k] * 6 / 4;  // the layer's default dialog base unit across
        m_tabStops.push_back(r.left);
    }
    m_columns.resize(m_tabStops.size() + 1, ColumnStyle{::GetSysColor(COLOR_WINDOWTEXT), TRUE});
    Invalidate();
}

void CScrollListBox::SetOptions(DWORD options)
{
    // kNoRepaint lies above the low word, so the mask drops it: 0x10010 stores kEllipsis alone and
    // returns without painting.
    m_options = static_cast<WORD>(options & 0xFFFF);
    if (options & kNoRepaint) return;
    if (options & (kRowColorsWin | kGreyOnlyWhenBoth | kEllipsis))
        Invalidate();
    else
        RepaintRow(GetCurSel());
}

void CScrollListBox::SetBackgroundColor(int colorIndex)
{
    m_backgroundIndex = colorIndex;
    Invalidate(TRUE);
}

// Walks down from the top visible row and stops at the first one that starts below the point. The
// column is the number of stops at or left of the point: with stops 22 and 99, an x of 50 from the
// row's left edge gives column 1, and 99 gives column 2.
bool CScrollListBox::CellAtPoint(CPoint point, int& row, int& column)
{
    for (int r = GetTopIndex(); r < GetCount(); ++r) {
        CRect item;
        if (GetItemRect(r, &item) == LB_ERR || item.top > point.y) break;
        if (!item.PtInRect(point)) continue;
        row = r;
        column = 0;
        while (static_cast<size_t>(column) < m_tabStops.size() && point.x - item.left >= m_tabStops[static_cast<size_t>(column)])
            ++column;
        return true;
    }
    return false;
}

int CScrollListBox::SetLeftGap(int pixels)
{
    if (pixels < 0) return -1;
    const int previous = m_leftGap;
    m_leftGap = pixels;
    Invalidate();
    return previous;
}

// Column styles are created with the tab stops, so until these are set only column 0 can be
// changed.
int CScrollListBox::SetColumnEnabled(int column, BOOL enabled)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size())) return -1;
    m_columns[static_cast<size_t>(column)].enabled = enabled;
    Invalidate();
    return 0;
}

int CScrollListBox::SetColumnColor(int column, COLORREF color)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size())) return -1;
    m_columns[static_cast<size_t>(column)].color = color;
    Invalidate();
    return 0;
}

int CScrollListBox::SetRowEnabled(int row, BOOL enabled)
{
    RowStyle* style = RowOf(row);
    if (!style) return -1;
    style->enabled = enabled;
    RepaintRow(row);
    return 0;
}

int CScrollListBox::SetRowColor(int row, COLORREF color)
{
    RowStyle* style = RowOf(row);
    if (!style) return -1;
    style->color = color;
    RepaintRow(row);
    return 0;
}

int CScrollListBox::IsRowEnabled(int row) const
{
    const RowStyle* style = RowOf(row);
    return style ? style->enabled : -1;
}

bool CScrollListBox::CanScrollVertically()
{
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE;
    if (!(GetStyle() & WS_VSCROLL) || !GetScrollInfo(SB_VERT, &si, SIF_RANGE | SIF_PAGE)) return false;
    return si.nMax - si.nMin + 1 > static_cast<int>(si.nPage);
}

// Swaps the row for a new one, since a list box has no message to change a text. The colour is
// copied beforehand, as the old record dies with its row; the new record starts enabled.
int CScrollListBox::ReplaceRowText(int row, LPCSTR text)
{
    const RowStyle* style = RowOf(row);
    if (row < 0 || row >= GetCount()) return -1;
    const COLORREF color = style ? style->color : ::GetSysColor(COLOR_WINDOWTEXT);
    const int selection = GetCurSel();
    SetRedraw(FALSE);
    // A scrolling list keeps its top row when the new row goes in before the old one is taken out.
    if (CanScrollVertically()) {
        // Inserting at the row pushes the old one to row + 1, which is then deleted. Either order
        // leaves the other indexes as they were, so the saved selection can be set again by
        // number.
        InsertString(row, text);
        DeleteString(static_cast<UINT>(row + 1));
    } else {
        DeleteString(static_cast<UINT>(row));
        InsertString(row, text);
    }
    SetRowColor(row, color);
    if (selection >= 0) SetCurSel(selection);
    SetRedraw(TRUE);
    Invalidate();
    return row;
}

void CScrollListBox::RepaintRow(int row)
{
    if (!m_hWnd || row < 0) return;
    CRect r;
    if (SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
        InvalidateRect(&r, FALSE);
}

BOOL CScrollListBox::OnEraseBkgnd(CDC* pDC)
{
    if (!pDC) return FALSE;
    CRect client;
    GetClientRect(&client);
    // DrawItem fills only the rows; this also colours the area below the last one.
    pDC->FillSolidRect(&client, ::GetSysColor(m_backgroundIndex));
    return TRUE;
}

void CScrollListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct) return;
    CClientDC dc(this);
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    TEXTMETRIC tm{};
    if (dc.GetTextMetrics(&tm) && tm.tmHeight > 0) lpMeasureItemStruct->itemHeight = static_cast<UINT>(tm.tmHeight);
    if (old) dc.SelectObject(old);
}

CString CScrollListBox::FitText(const CString& text, int width, const TextWidth& measure)
{
    if (text.IsEmpty() || measure(text) <= width) return text;
    // Tries ever shorter beginnings. At 10 pixels a character, "Violin" in 55 pixels goes from
    // "Violi..." (80) down to "Vi..." (50), which fits. When not even one character fits, the bare
    // dots come back, although they may be too wide.
    for (int n = text.GetLength() - 1; n > 0; --n) {
        const CString shortened = text.Left(n) + "...";
        if (measure(shortened) <= width) return shortened;
    }
    return CString("...");
}

// The tests set a precedence: grey for a disabled window or cell, then under kRowColorsWin a row
// colour that differs from its column's, even on a selected row, then the highlight colour, then
// the plain colour.
COLORREF CScrollListBox::CellTextColor(const RowStyle& row, const ColumnStyle& column, bool selected) const
{
    const bool cellDisabled = (m_options & kGreyOnlyWhenBoth) ? (!row.enabled && !column.enabled)
                                                              : (!row.enabled || !column.enabled);
    if (!IsWindowEnabled() || cellDisabled) return ::GetSysColor(COLOR_GRAYTEXT);
    COLORREF color = (m_options & kRowColorsWin) ? row.color : column.color;
    if (selected && !(m_options & kKeepSelectedColor)) color = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    if ((m_options & kRowColorsWin) && row.color != column.color) color = row.color;
    return color;
}

void CScrollListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    const DRAWITEMSTRUCT* dis = lpDrawItemStruct;
    // The item number is -1 when an empty list draws its focus. The record check also skips a row
    // painted before WindowProc has attached its record.
    if (!dis || !dis->itemData || static_cast<int>(dis->itemID) < 0) return;
    if (!m_rows.count(reinterpret_cast<RowStyle*>(dis->itemData))) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc) return;
    const RowStyle& row = *reinterpret_cast<const RowStyle*>(dis->itemData);
    const CRect rect(dis->rcItem);

    if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const bool selected = IsWindowEnabled() && (dis->itemState & ODS_SELECTED) &&
                              (row.enabled || !(m_options & kNoDisabledHighlight));
        const COLORREF fill = ::GetSysColor(selected ? COLOR_HIGHLIGHT : m_backgroundIndex);
        CString text;
        GetText(static_cast<int>(dis->itemID), text);

        CFont* font = GetFont();
        CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
        const COLORREF oldText = dc->GetTextColor();
        const int oldMode = dc->SetBkMode(TRANSPARENT);

        if (m_tabStops.empty()) {
            dc->FillSolidRect(&rect, fill);
            dc->SetTextColor(CellTextColor(row, m_columns[0], selected));
            dc->TextOut(rect.left, rect.top, text);
        } else {
            const TextWidth measure = [dc](const CString& s) { return dc->GetTextExtent(s).cx; };
            const int cells = static_cast<int>(m_tabStops.size()) + 1;
            int start = 0;
            for (int k = 0; k < cells; ++k) {
                const int left = k == 0 ? rect.left : rect.left + m_tabStops[static_cast<size_t>(k - 1)];
                const int right = k == cells - 1 ? rect.right : rect.left + m_tabStops[static_cast<size_t>(k)];
                const CRect cell(left, rect.top, std::max(left, right), rect.bottom);
                // The cell's piece of the text: up to the next tab (the last cell takes the rest).
                CString piece;
                if (start <= text.GetLength()) {
                    const int tab = k == cells - 1 ? -1 : text.Find('\t', start);
                    piece = tab < 0 ? text.Mid(start) : text.Mid(start, tab - start);
                    // A start past the end marks the text as used up, so later cells stay empty.
                    // In "1.\tFlute" the first cell takes "1." and start becomes 3; the second
                    // takes "Flute" and start becomes 9, beyond the length of 8.
                    start = tab < 0 ? text.GetLength() + 1 : tab + 1;
                }
                dc->FillSolidRect(&cell, fill);
                dc->SetTextColor(CellTextColor(row, m_columns[static_cast<size_t>(k)], selected));
                if (m_options & kEllipsis) piece = FitText(piece, cell.Width() - m_leftGap, measure);
                if (!piece.IsEmpty()) dc->TextOut(cell.left, cell.top, piece);
                // Painted after the previous cell's text, this strip wipes what runs into the gap.
                // With stops 22 and 99 and a gap of 6, the cell is 77 wide, shortened text may use
                // 71, and pixels 93 to 98 stay blank.
                if (m_leftGap > 0) dc->FillSolidRect(cell.left - m_leftGap, cell.top, m_leftGap, cell.Height(), fill);
            }
        }

        dc->SetBkMode(oldMode);
        dc->SetTextColor(oldText);
        if (oldFont) dc->SelectObject(oldFont);
    }
    // DrawFocusRect inverts pixels, so a second call removes the frame. A focus action therefore
    // toggles it, while a full draw has just painted over it and needs it anew.
    if ((dis->itemAction & ODA_FOCUS) || ((dis->itemAction & ODA_DRAWENTIRE) && (dis->itemState & ODS_FOCUS)))
        dc->DrawFocusRect(&rect);
}

// Posted rather than sent, so the parent acts after the list has finished its own handling. The
// list's handle goes along as the sender.
void CScrollListBox::PostScrollToParent(UINT code, UINT pos)
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(m_hWnd));
}

void CScrollListBox::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    Default();
    PostScrollToParent(nSBCode, nPos);
}

void CScrollListBox::OnKeyDown(UINT nChar, UINT, UINT)
{
    Default();
    // Keys without a scroll code of their own are reported as SB_LINEUP too, so this code does not
    // prove that the list moved.
    UINT code = SB_LINEUP;
    switch (nChar) {
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_DOWN: code = SB_LINEDOWN; break;
    default: break;
    }
    PostScrollToParent(code, 0);
}

// Default runs the list's own click handling, whose notifications may destroy the window, hence
// the check on the saved handle. The point is converted because the parent reads it in its own
// client coordinates.
void CScrollListBox::OnLButtonDown(UINT nFlags, CPoint point)
{
    const HWND self = m_hWnd;
    Default();
    if (!::IsWindow(self)) return;
    CWnd* parent = GetParent();
    if (!parent) return;
    ClientToScreen(&point);
    parent->ScreenToClient(&point);
    parent->PostMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

BOOL CScrollListBox::OnSelChange()
{
    PostScrollToParent(SB_LINEUP, 0);
    return FALSE;  // the parent hears of the change too
}

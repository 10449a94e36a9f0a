/*
 * Divides a window into panes by rows and columns, with scroll bars the panes share. The row and
 * column records hold minimum, ideal and current sizes: RecalcLayout works out the current sizes
 * from the ideal ones, and painting, hit testing and bar placement read the result. SplitAxis and
 * DeleteAxis add or remove panes and then lay out again. A mouse drag stores what was grabbed and
 * where, and takes effect in EndTracking when the button is released. Panes are found by a control
 * id made from row and column, so ids must be kept in step with the shape.
 */
#include "platform/ui/Splitter.h"

#include "platform/ui/Frame.h"
#include "platform/ui/UiInternal.h"

#include <algorithm>
#include <memory>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_WM_CANCELMODE()
    ON_WM_SETCURSOR()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

namespace {

// False for a null handle or a pane without a window, so GetFocus() and GetCapture() results can
// be passed unchecked.
bool HoldsOrIs(CWnd* pane, HWND h) { return h && pane && pane->m_hWnd && ui::IsDescendantOrSelf(pane->m_hWnd, h); }

// The frame the splitter fills: its nearest frame ancestor (an MDI child's, not the main window).
CFrameWnd* OwnFrame(const CWnd* splitter)
{
    for (CWnd* p = splitter->GetParent(); p; p = p->GetParent())
        if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, p))
            return f;
    return nullptr;
}

}  // namespace

// The view's side of the shared bars: a pane of a splitter with bars uses the bar of its column
// (horizontal) or row (vertical).
CScrollBar* CView::GetScrollBarCtrl(int nBar) const
{
    auto* splitter = DYNAMIC_DOWNCAST(CSplitterWnd, GetParent());
    int row = 0;
    int col = 0;
    // The const_cast is there because IsChildPane takes a plain pointer; it does not change the
    // view.
    if (!splitter || !splitter->IsChildPane(const_cast<CView*>(this), &row, &col))
        return nullptr;
    return splitter->GetScrollBar(nBar, nBar == SB_HORZ ? col : row);
}

// Next Pane and Previous Pane: the view in a splitter's pane hands the focus to the pane after
// (before) it; without a splitter of two panes the commands are disabled.
BOOL CView::OnNextPaneCmd(UINT nID)
{
    auto* splitter = DYNAMIC_DOWNCAST(CSplitterWnd, GetParent());
    // FALSE means the command was not taken. In a splitter it counts as taken even when
    // ActivateNext finds a single pane and does nothing.
    if (!splitter || !splitter->IsChildPane(this))
        return FALSE;
    splitter->ActivateNext(nID == ID_PREV_PANE);
    return TRUE;
}

void CView::OnUpdateNextPaneMenu(CCmdUI* pCmdUI)
{
    auto* splitter = DYNAMIC_DOWNCAST(CSplitterWnd, GetParent());
    pCmdUI->Enable(splitter && splitter->IsChildPane(this) && splitter->CanActivateNext(pCmdUI->m_nID == ID_PREV_PANE));
}

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd()
{
    // The window goes while the members, the shared scroll bars among them, still exist.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSplitterWnd::Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin, CCreateContext* pContext,
                          DWORD dwStyle, UINT nID)
{
    // Accepts the shapes 1 x 1, 2 x 1 and 1 x 2, once per window. The records and counts are
    // filled in before CreateEx, because a WM_SIZE during creation already reaches RecalcLayout,
    // which indexes them.
    if (m_hWnd || !pParentWnd || nMaxRows < 1 || nMaxCols < 1 || nMaxRows > 2 || nMaxCols > 2 ||
        (nMaxRows == 2 && nMaxCols == 2))
        return FALSE;
    m_nMaxRows = nMaxRows;
    m_nMaxCols = nMaxCols;
    m_sizeMin = sizeMin;
    // Room for two of each whatever the shape, so that a derived splitter may change its shape.
    m_pRowInfo.assign(2, CRowColInfo{});
    m_pColInfo.assign(2, CRowColInfo{});
    for (CRowColInfo& r : m_pRowInfo)
        r.nMinSize = r.nIdealSize = sizeMin.cy;
    for (CRowColInfo& c : m_pColInfo)
        c.nMinSize = c.nIdealSize = sizeMin.cx;
    m_nRows = 1;
    m_nCols = 1;
    // A context with a view class is required: without one the window is made and then destroyed
    // again further down. The class is kept because SplitAxis makes the later panes from it.
    m_pDynamicViewClass = pContext ? pContext->m_pNewViewClass : nullptr;
    // The splitter draws the bars itself, as child controls the panes share.
    m_bHasHScroll = (dwStyle & WS_HSCROLL) != 0;
    m_bHasVScroll = (dwStyle & WS_VSCROLL) != 0;
    // The scroll styles are taken out so that the window gets no bars of its own beside the shared
    // ones. WS_CLIPCHILDREN keeps OnPaint, which fills the whole client area, from drawing over
    // the panes.
    DWORD style = (dwStyle & ~(WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT)) | WS_CHILD | WS_CLIPCHILDREN;
    CRect rect;
    pParentWnd->GetClientRect(&rect);
    if (!CWnd::CreateEx(0, nullptr, "", style, rect, pParentWnd, nID, nullptr))
        return FALSE;
    // Copied because the first view's creation runs the view's own code, which may destroy this
    // window; the failure path tests this handle before it calls DestroyWindow.
    HWND self = m_hWnd;
    if ((m_bHasHScroll && !CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST)) ||
        (m_bHasVScroll && !CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST))) {
        DestroyWindow();
        return FALSE;
    }
    if (!m_pDynamicViewClass || !CreateView(0, 0, m_pDynamicViewClass, CSize(0, 0), pContext)) {
        if (::IsWindow(self))
            DestroyWindow();
        return FALSE;
    }
    // The view and the bars were created with empty rectangles and get their places here.
    RecalcLayout();
    return TRUE;
}

BOOL CSplitterWnd::CreateScrollBarCtrl(DWORD dwStyle, UINT nID)
{
    // The subtraction is unsigned, so an id below the first one wraps to a huge number and fails
    // the test just as one too high does. The first id gives slot 0, the next slot 1.
    CScrollBar* bar = nID - AFX_IDW_HSCROLL_FIRST < 2   ? &m_hBar[nID - AFX_IDW_HSCROLL_FIRST]
                      : nID - AFX_IDW_VSCROLL_FIRST < 2 ? &m_vBar[nID - AFX_IDW_VSCROLL_FIRST]
                                                        : nullptr;
    if (!bar || bar->m_hWnd)
        return FALSE;
    return bar->Create(dwStyle | WS_VISIBLE, CRect(0, 0, 0, 0), this, nID);
}

CScrollBar* CSplitterWnd::GetScrollBar(int nBar, int index) const
{
    // Null also stands for a bar that has no window, which lets callers use the result as the test
    // for whether the bar exists.
    if (index < 0 || index > 1 || (nBar != SB_HORZ && nBar != SB_VERT))
        return nullptr;
    const CScrollBar& bar = nBar == SB_HORZ ? m_hBar[index] : m_vBar[index];
    return bar.m_hWnd ? const_cast<CScrollBar*>(&bar) : nullptr;
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    // The cell is checked against the largest shape, not the current counts, and must be empty.
    if (!m_hWnd || row < 0 || col < 0 || row >= m_nMaxRows || col >= m_nMaxCols || GetPane(row, col) || !pViewClass)
        return FALSE;
    // A size of 0 leaves the ideal size as it was; SplitAxis relies on this for the axis it does
    // not split.
    if (sizeInit.cx > 0)
        m_pColInfo[static_cast<size_t>(col)].nIdealSize = sizeInit.cx;
    if (sizeInit.cy > 0)
        m_pRowInfo[static_cast<size_t>(row)].nIdealSize = sizeInit.cy;
    // Without a context the new view shows the active pane's document.
    CCreateContext made;
    if (!pContext) {
        BuildContext(made, pViewClass);
        pContext = &made;
    }
    // Until release() the pointer owns the object, so one that is not a window is deleted on the
    // early return.
    std::unique_ptr<CObject> object = pViewClass->Create();
    auto* wnd = DYNAMIC_DOWNCAST(CWnd, object.get());
    if (!wnd)
        return FALSE;
    object.release();  // the view deletes itself with its window
    ui::CreationWatch watch(wnd);
    if (!wnd->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                       static_cast<UINT>(IdFromRowCol(row, col)), pContext)) {
        // Without a window nothing else would delete the view, so it is done here. Once a window
        // was made, its destruction has already deleted the view and a second delete would be a
        // double free.
        if (!watch.MadeWindow())
            delete wnd;
        return FALSE;
    }
    // A pane made after the frame's first update gets its own.
    if (pContext == &made)
        wnd->SendMessage(WM_INITIALUPDATE);
    return TRUE;
}

void CSplitterWnd::BuildContext(CCreateContext& context, CRuntimeClass* pViewClass)
{
    // Prefers the active pane and falls back to the one at 0, 0. If neither is a view, the
    // document and the template stay null.
    auto* last = DYNAMIC_DOWNCAST(CView, GetActivePane());
    if (!last)
        last = DYNAMIC_DOWNCAST(CView, GetPane(0, 0));
    context.m_pNewViewClass = pViewClass;
    context.m_pLastView = last;
    context.m_pCurrentDoc = last ? last->GetDocument() : nullptr;
    context.m_pNewDocTemplate = context.m_pCurrentDoc ? context.m_pCurrentDoc->GetDocTemplate() : nullptr;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    // Bounded by the largest shape, not the current counts, so a pane can be found before the
    // counts take it in. An empty cell gives null.
    if (!m_hWnd || row < 0 || col < 0 || row >= m_nMaxRows || col >= m_nMaxCols)
        return nullptr;
    return GetDlgItem(IdFromRowCol(row, col));
}

BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol) const
{
    // Being a direct child is not enough, since the scroll bars are children too: the id must
    // belong to a cell within the current counts. On FALSE the row and column are left untouched.
    if (!pWnd || !pWnd->m_hWnd || pWnd->GetParent() != this)
        return FALSE;
    int id = pWnd->GetDlgCtrlID();
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            if (id == IdFromRowCol(r, c)) {
                if (pRow)
                    *pRow = r;
                if (pCol)
                    *pCol = c;
                return TRUE;
            }
    return FALSE;
}

namespace {

// Rows and columns keep the same record: these serve both.
void GetInfoOf(const std::vector<CSplitterWnd::CRowColInfo>& info, int i, int count, int& cur, int& min)
{
    // An index out of range reports 0 for both sizes.
    cur = min = 0;
    if (i >= 0 && i < count) {
        cur = info[static_cast<size_t>(i)].nCurSize;
        min = info[static_cast<size_t>(i)].nMinSize;
    }
}

void SetInfoOf(std::vector<CSplitterWnd::CRowColInfo>& info, int i, int count, int ideal, int min)
{
    if (i < 0 || i >= count)
        return;
    // Negative sizes become 0. The current size stays as it is until the next RecalcLayout.
    info[static_cast<size_t>(i)].nIdealSize = std::max(0, ideal);
    info[static_cast<size_t>(i)].nMinSize = std::max(0, min);
}

}  // namespace

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const { GetInfoOf(m_pRowInfo, row, m_nMaxRows, cyCur, cyMin); }

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) { SetInfoOf(m_pRowInfo, row, m_nMaxRows, cyIdeal, cyMin); }

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const { GetInfoOf(m_pColInfo, col, m_nMaxCols, cxCur, cxMin); }

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) { SetInfoOf(m_pColInfo, col, m_nMaxCols, cxIdeal, cxMin); }

CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol)
{
    CWnd* pane = nullptr;
    // The frame's active view comes first. If it is not a pane of this splitter, the pane that
    // holds the focus, itself or through a child window, is taken instead.
    if (CFrameWnd* frame = OwnFrame(this))
        pane = frame->GetActiveView();
    if (!pane || !IsChildPane(pane)) {
        pane = nullptr;
        HWND focus = ::GetFocus();
        for (int r = 0; r < m_nRows && !pane; ++r)
            for (int c = 0; c < m_nCols && !pane; ++c)
                if (CWnd* p = GetPane(r, c); HoldsOrIs(p, focus))
                    pane = p;
    }
    // Called again for the row and column; with no active pane the caller's values stay as they
    // were.
    if (pane)
        IsChildPane(pane, pRow, pCol);
    return pane;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    // A given window wins over the row and column. A view is activated through its frame so that
    // the frame's record follows; other windows just get the focus.
    CWnd* pane = pWnd ? pWnd : GetPane(row, col);
    if (!pane)
        return;
    CFrameWnd* frame = OwnFrame(this);
    if (auto* view = DYNAMIC_DOWNCAST(CView, pane); view && frame)
        frame->SetActiveView(view);
    else
        pane->SetFocus();
}

BOOL CSplitterWnd::CanActivateNext(BOOL bPrev)
{
    (void)bPrev;
    // The direction does not matter because ActivateNext wraps round at both ends.
    return m_nRows * m_nCols > 1 && GetActivePane() != nullptr;
}

void CSplitterWnd::ActivateNext(BOOL bPrev)
{
    int row = 0;
    int col = 0;
    if (!GetActivePane(&row, &col))
        return;
    // The panes in reading order, row by row, wrapping at either end.
    const int count = m_nRows * m_nCols;
    if (count < 2)
        return;
    // Stepping back adds count - 1 rather than subtracting 1, which keeps the left side of % from
    // going negative. With 2 rows and 2 columns, next from row 0, column 1 gives (0 * 2 + 1 + 1) %
    // 4 = 2, which is row 1, column 0.
    const int at = (row * m_nCols + col + (bPrev ? count - 1 : 1)) % count;
    SetActivePane(at / m_nCols, at % m_nCols);
}

// ---- splitting and joining ----

void CSplitterWnd::GetInsideRect(CRect& rect) const
{
    GetClientRect(&rect);
    // The max keeps the rectangle from turning inside out when the window is narrower than the
    // bar.
    if (m_bHasVScroll)
        rect.right = std::max(rect.left, rect.right - GetSystemMetrics(SM_CXVSCROLL));
    if (m_bHasHScroll)
        rect.bottom = std::max(rect.top, rect.bottom - GetSystemMetrics(SM_CYHSCROLL));
}

BOOL CSplitterWnd::SplitRow(int cyBefore) { return SplitAxis(true, cyBefore); }

BOOL CSplitterWnd::SplitColumn(int cxBefore) { return SplitAxis(false, cxBefore); }

BOOL CSplitterWnd::SplitAxis(bool rows, int before)
{
    // References to the count and records of the chosen axis, so one body serves rows and columns.
    int& count = rows ? m_nRows : m_nCols;
    std::vector<CRowColInfo>& info = rows ? m_pRowInfo : m_pColInfo;
    if (!m_hWnd || count >= (rows ? m_nMaxRows : m_nMaxCols) || !m_pDynamicViewClass)
        return FALSE;
    CRect inside;
    GetInsideRect(inside);
    // What is left for the second part: with a height of 300, a gap of 7 and before = 100 it is
    // 193. If either part would fall below its minimum, nothing is changed.
    const int after = (rows ? inside.Height() - m_cySplitterGap : inside.Width() - m_cxSplitterGap) - before;
    if (before < info[0].nMinSize || after < info[1].nMinSize)
        return FALSE;
    info[0].nIdealSize = before;
    // Raised before the panes are made, so that IsChildPane recognises a new view while it is
    // still being created.
    count = 2;
    // The new panes: row 1 of every column, or column 1 of every row.
    auto pane = [rows](int k, int& r, int& c) {
        r = rows ? 1 : k;
        c = rows ? k : 1;
    };
    for (int k = 0; k < (rows ? m_nCols : m_nRows); ++k) {
        int r = 0, c = 0;
        pane(k, r, c);
        if (!CreateView(r, c, m_pDynamicViewClass, rows ? CSize(0, after) : CSize(after, 0), nullptr)) {
            // Undo: the panes made before the failing one are destroyed and the count goes back,
            // so a split happens completely or not at all.
            for (int j = 0; j < k; ++j) {
                pane(j, r, c);
                if (CWnd* p = GetPane(r, c))
                    p->DestroyWindow();
            }
            count = 1;
            RecalcLayout();
            return FALSE;
        }
    }
    // The new part gets its own bar if the splitter was created with bars on this side. It must
    // exist before RecalcLayout, which places it.
    if (rows ? m_bHasVScroll : m_bHasHScroll)
        CreateScrollBarCtrl(rows ? SBS_VERT : SBS_HORZ, (rows ? AFX_IDW_VSCROLL_FIRST : AFX_IDW_HSCROLL_FIRST) + 1);
    RecalcLayout();
    return TRUE;
}

void CSplitterWnd::HandOver(CWnd* dying, CWnd* remaining)
{
    // Has to run before the dying pane is destroyed, while the frame, the focus and the capture
    // can still be compared with it.
    if (!dying || !remaining || !remaining->m_hWnd)
        return;
    // If the remaining pane is not a view the downcast gives null, and the frame is left without
    // an active view instead of with a dying one.
    if (CFrameWnd* frame = OwnFrame(this); frame && frame->GetActiveView() == dying)
        frame->SetActiveView(DYNAMIC_DOWNCAST(CView, remaining), FALSE);
    if (HoldsOrIs(dying, ::GetFocus()))
        remaining->SetFocus();
    if (HoldsOrIs(dying, ::GetCapture()))
        remaining->SetCapture();
}

void CSplitterWnd::DeleteView(int row, int col)
{
    CWnd* pane = GetPane(row, col);
    if (!pane)
        return;
    // The first other pane in reading order inherits the focus, the capture and the active view.
    CWnd* remaining = nullptr;
    for (int r = 0; r < m_nRows && !remaining; ++r)
        for (int c = 0; c < m_nCols && !remaining; ++c)
            if (CWnd* p = GetPane(r, c); p && p != pane)
                remaining = p;
    HandOver(pane, remaining);
    pane->DestroyWindow();
}

void CSplitterWnd::DeleteRow(int rowDelete) { DeleteAxis(true, rowDelete); }

void CSplitterWnd::DeleteColumn(int colDelete) { DeleteAxis(false, colDelete); }

void CSplitterWnd::DeleteAxis(bool rows, int index)
{
    int& count = rows ? m_nRows : m_nCols;
    // The last row or column cannot be deleted.
    if (count < 2 || index < 0 || index >= count)
        return;
    // The count stays at 2 through this loop because DeleteView looks for a remaining pane within
    // the current counts. With a count of 1 it would miss the panes of part 1 while part 0 is
    // deleted.
    for (int k = 0; k < (rows ? m_nCols : m_nRows); ++k)
        DeleteView(rows ? index : k, rows ? k : index);
    // Destroying panes runs their own code, which may have taken the splitter's window down as
    // well.
    if (!m_hWnd)
        return;
    // The part left becomes part 0.
    if (index == 0)
        for (int k = 0; k < (rows ? m_nCols : m_nRows); ++k)
            if (CWnd* p = rows ? GetPane(1, k) : GetPane(k, 1))
                p->SetDlgCtrlID(rows ? IdFromRowCol(0, k) : IdFromRowCol(k, 0));
    // The second bar goes whichever part was deleted, since the part left is now part 0 and uses
    // the first.
    if (CScrollBar* bar = GetScrollBar(rows ? SB_VERT : SB_HORZ, 1))
        bar->DestroyWindow();
    count = 1;
    std::vector<CRowColInfo>& info = rows ? m_pRowInfo : m_pColInfo;
    info[0].nIdealSize = info[0].nCurSize;
    RecalcLayout();
}

// ---- layout and drawing ----

namespace {

// Sizes along one axis: every part but the last its ideal size (as far as there is room), the
// last the rest.
void LayoutAxis(std::vector<CSplitterWnd::CRowColInfo>& info, int count, int total, int gap)
{
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        auto& part = info[static_cast<size_t>(i)];
        // With a total of 300, a gap of 7 and an ideal size of 100, the parts get 100 and 193.
        // With a total of 50 the first is cut to 43 and the last gets 0. Minimum sizes are not
        // applied here; SplitAxis and EndTracking enforce them.
        int room = std::max(0, total - pos - (i + 1 < count ? gap : 0));
        part.nCurSize = i + 1 < count ? std::min(part.nIdealSize, room) : room;
        pos += part.nCurSize + gap;
    }
}

}  // namespace

void CSplitterWnd::RecalcLayout()
{
    if (!m_hWnd)
        return;
    // The records have room for two parts, so a count set outside 1 .. 2 would index past them.
    m_nRows = std::clamp(m_nRows, 1, 2);
    m_nCols = std::clamp(m_nCols, 1, 2);
    CRect inside;
    GetInsideRect(inside);
    LayoutAxis(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap);
    LayoutAxis(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
    int y = inside.top;
    for (int r = 0; r < m_nRows; ++r) {
        int h = m_pRowInfo[static_cast<size_t>(r)].nCurSize;
        int x = inside.left;
        for (int c = 0; c < m_nCols; ++c) {
            int w = m_pColInfo[static_cast<size_t>(c)].nCurSize;
            if (CWnd* pane = GetPane(r, c)) {
                CRect box(x, y, x + w, y + h);
                // The border takes at most half the size, so a pane 3 pixels wide loses 1 on
                // either side and keeps 1.
                box.DeflateRect(std::min(m_cxBorder, w / 2), std::min(m_cyBorder, h / 2));
                pane->MoveWindow(&box);
            }
            x += w + m_cxSplitterGap;
        }
        y += h + m_cySplitterGap;
    }
    // Comes after LayoutAxis because the bars take their lengths from the current row and column
    // sizes.
    LayoutScrollBars(inside);
    // The gaps, borders and split boxes are painted by the splitter itself and may have moved.
    Invalidate();
}

void CSplitterWnd::LayoutScrollBars(const CRect& inside)
{
    CRect client;
    GetClientRect(&client);
    if (CScrollBar* bar = nullptr; m_bHasVScroll) {
        int y = inside.top;
        for (int r = 0; r < m_nRows; ++r) {
            int h = m_pRowInfo[static_cast<size_t>(r)].nCurSize;
            CRect rect(inside.right, y, client.right, y + h);
            // While a further split is possible, the first bar gives up its top m_cySplitter
            // pixels to the box that RowBoxRect describes. The two must use the same size, or bar
            // and box would overlap. The min stops the rectangle from inverting when the row is
            // shorter than the box.
            if (r == 0 && m_nRows < m_nMaxRows)
                rect.top = std::min(rect.bottom, rect.top + m_cySplitter);  // the split box
            if ((bar = GetScrollBar(SB_VERT, r)) != nullptr)
                bar->MoveWindow(&rect);
            y += h + m_cySplitterGap;
        }
    }
    if (CScrollBar* bar = nullptr; m_bHasHScroll) {
        int x = inside.left;
        for (int c = 0; c < m_nCols; ++c) {
            int w = m_pColInfo[static_cast<size_t>(c)].nCurSize;
            CRect rect(x, inside.bottom, x + w, client.bottom);
            if (c == 0 && m_nCols < m_nMaxCols)
                rect.left = std::min(rect.right, rect.left + m_cxSplitter);
            if ((bar = GetScrollBar(SB_HORZ, c)) != nullptr)
                bar->MoveWindow(&rect);
            x += w + m_cxSplitterGap;
        }
    }
}

CRect CSplitterWnd::RowBoxRect() const
{
    // The box sits in the strip of the vertical bar, so without that bar there is none. The empty
    // rectangle contains no point and is skipped by OnPaint, so callers need no other test.
    if (!m_bHasVScroll || m_nRows >= m_nMaxRows)
        return CRect();
    CRect inside;
    GetInsideRect(inside);
    CRect client;
    GetClientRect(&client);
    return CRect(inside.right, inside.top, client.right, inside.top + m_cySplitter);
}

CRect CSplitterWnd::ColBoxRect() const
{
    if (!m_bHasHScroll || m_nCols >= m_nMaxCols)
        return CRect();
    CRect inside;
    GetInsideRect(inside);
    CRect client;
    GetClientRect(&client);
    return CRect(inside.left, inside.bottom, inside.left + m_cxSplitter, client.bottom);
}

CRect CSplitterWnd::RowBarRect() const
{
    if (m_nRows < 2)
        return CRect();
    CRect inside;
    GetInsideRect(inside);
    CRect client;
    GetClientRect(&client);
    int top = inside.top + m_pRowInfo[0].nCurSize;
    // Runs on to the client edge, through the gap between the two vertical bars, so the split can
    // be dragged there too.
    return CRect(inside.left, top, client.right, top + m_cySplitterGap);
}

CRect CSplitterWnd::ColBarRect() const
{
    if (m_nCols < 2)
        return CRect();
    CRect inside;
    GetInsideRect(inside);
    CRect client;
    GetClientRect(&client);
    int left = inside.left + m_pColInfo[0].nCurSize;
    return CRect(left, inside.top, left + m_cxSplitterGap, client.bottom);
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect)
{
    // Without a device context the call is a request to repaint that area later.
    if (!pDC) {
        InvalidateRect(&rect);
        return;
    }
    CRect r = rect;
    switch (nType) {
    case splitBorder:
        // Two nested one-pixel frames, dark at the top left and light at the bottom right outside,
        // make the pane look sunken.
        pDC->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r.DeflateRect(1, 1);
        pDC->Draw3dRect(&r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNFACE));
        break;
    case splitBox:
        pDC->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        pDC->Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        break;
    case splitBar:
    case splitIntersection:
        pDC->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        break;
    }
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRect inside;
    GetInsideRect(inside);
    // The corner between the bars and whatever no pane covers.
    OnDrawSplitter(&dc, splitIntersection, client);
    // Boxes, bars and borders go on top of the fill above, so they have to be drawn after it.
    if (CRect box = RowBoxRect(); !box.IsRectEmpty())
        OnDrawSplitter(&dc, splitBox, box);
    if (CRect box = ColBoxRect(); !box.IsRectEmpty())
        OnDrawSplitter(&dc, splitBox, box);
    if (CRect bar = RowBarRect(); !bar.IsRectEmpty())
        OnDrawSplitter(&dc, splitBar, bar);
    if (CRect bar = ColBarRect(); !bar.IsRectEmpty())
        OnDrawSplitter(&dc, splitBar, bar);
    int y = inside.top;
    for (int r = 0; r < m_nRows; ++r) {
        int h = m_pRowInfo[static_cast<size_t>(r)].nCurSize;
        int x = inside.left;
        for (int c = 0; c < m_nCols; ++c) {
            int w = m_pColInfo[static_cast<size_t>(c)].nCurSize;
            // A pane squeezed to nothing gets no border.
            if (w > 0 && h > 0)
                OnDrawSplitter(&dc, splitBorder, CRect(x, y, x + w, y + h));
            x += w + m_cxSplitterGap;
        }
        y += h + m_cySplitterGap;
    }
}

void CSplitterWnd::OnSize(UINT, int, int) { RecalcLayout(); }

// ---- the mouse ----

CSplitterWnd::Hit CSplitterWnd::HitTest(CPoint point) const
{
    // The order settles overlaps: where a row bar and a column bar cross, the row bar is taken.
    if (RowBoxRect().PtInRect(point))
        return Hit::rowBox;
    if (ColBoxRect().PtInRect(point))
        return Hit::colBox;
    if (RowBarRect().PtInRect(point))
        return Hit::rowBar;
    if (ColBarRect().PtInRect(point))
        return Hit::colBar;
    return Hit::none;
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Over a pane or a scroll bar pWnd is that child, and the cursor is left to the default
    // handling.
    if (pWnd == this) {
        CPoint at;
        ::GetCursorPos(&at);
        ScreenToClient(&at);
        // A drag in progress decides the cursor before the part under the mouse does.
        Hit hit = m_track != Hit::none ? m_track : HitTest(at);
        if (hit == Hit::rowBox || hit == Hit::rowBar) {
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
            return TRUE;
        }
        if (hit == Hit::colBox || hit == Hit::colBar) {
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point)
{
    Hit hit = HitTest(point);
    // A press during a drag is ignored, so the part grabbed first stays the tracked one.
    if (hit == Hit::none || m_track != Hit::none)
        return;
    CRect part = hit == Hit::rowBox ? RowBoxRect() : hit == Hit::colBox ? ColBoxRect() : hit == Hit::rowBar ? RowBarRect() : ColBarRect();
    m_track = hit;
    // Where inside the part it was grabbed, so that the drop places the part's edge and not the
    // pointer. A bar at 100 pressed at 103 gives 3; released at 153, its edge lands at 150.
    m_trackOffset = CPoint(point.x - part.left, point.y - part.top);
    // With the capture the button's release arrives here even when it happens over a pane or
    // outside the window.
    SetCapture();
}

// Nothing follows the mouse during a drag; the result shows on release.
void CSplitterWnd::OnMouseMove(UINT, CPoint) {}

void CSplitterWnd::OnLButtonUp(UINT, CPoint point)
{
    if (m_track != Hit::none)
        EndTracking(true, point);
}

void CSplitterWnd::OnCaptureChanged(CWnd*)
{
    // Losing the capture to another window cancels the drag; m_ending marks the release that
    // EndTracking makes itself.
    if (m_track != Hit::none && !m_ending)
        EndTracking(false, CPoint());
}

void CSplitterWnd::OnCancelMode()
{
    if (m_track != Hit::none)
        EndTracking(false, CPoint());
}

void CSplitterWnd::EndTracking(bool apply, CPoint point)
{
    // The drag is cleared before anything else happens, because ReleaseCapture sends
    // WM_CAPTURECHANGED at once and OnCaptureChanged must not end it a second time. What follows
    // works from the copy.
    Hit track = m_track;
    m_track = Hit::none;
    m_ending = true;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_ending = false;
    if (!apply)
        return;
    CRect inside;
    GetInsideRect(inside);
    // Where the bar's top (left) edge was dropped, from the start of the panes' area.
    int y = point.y - m_trackOffset.y - inside.top;
    int x = point.x - m_trackOffset.x - inside.left;
    switch (track) {
    case Hit::rowBox:
        // A box released where it was pressed gives y = 0, which SplitRow refuses when the first
        // row's minimum is above 0, so a plain click does not split.
        SplitRow(y);
        break;
    case Hit::colBox:
        SplitColumn(x);
        break;
    case Hit::rowBar:
        // Dropping the bar too close to an edge joins the panes by deleting the row that would be
        // too small. With a height of 300, a gap of 7 and minimums of 40, y = 20 deletes row 0, y
        // = 260 leaves 33 and deletes row 1, and y = 120 moves the bar.
        if (y < m_pRowInfo[0].nMinSize)
            DeleteRow(0);
        else if (inside.Height() - y - m_cySplitterGap < m_pRowInfo[1].nMinSize)
            DeleteRow(1);
        else {
            m_pRowInfo[0].nIdealSize = y;
            RecalcLayout();
        }
        break;
    case Hit::colBar:
        // The same rule across the width, with the column minimums.
        if (x < m_pColInfo[0].nMinSize)
            DeleteColumn(0);
        else if (inside.Width() - x - m_cxSplitterGap < m_pColInfo[1].nMinSize)
            DeleteColumn(1);
        else {
            m_pColInfo[0].nIdealSize = x;
            RecalcLayout();
        }
        break;
    case Hit::none:
        break;
    }
}

// ---- the shared bars ----

void CSplitterWnd::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // A column's bar scrolls every pane of the column.
    if (!pScrollBar)
        return;
    // The bar's id tells the column; for an id outside the range GetPane finds nothing and no pane
    // is scrolled.
    int col = pScrollBar->GetDlgCtrlID() - static_cast<int>(AFX_IDW_HSCROLL_FIRST);
    HWND bar = pScrollBar->m_hWnd;
    // The pane is looked up anew on each turn, so one destroyed by an earlier pane's handler is
    // passed over. The position is cut to 16 bits because it shares wParam with the scroll code.
    for (int r = 0; r < m_nRows; ++r)
        if (CWnd* pane = GetPane(r, col))
            pane->SendMessage(WM_HSCROLL, MAKEWPARAM(nSBCode, nPos & 0xFFFF), reinterpret_cast<LPARAM>(bar));
}

void CSplitterWnd::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // A null bar means that the message does not come from one of the shared controls.
    if (!pScrollBar)
        return;
    int row = pScrollBar->GetDlgCtrlID() - static_cast<int>(AFX_IDW_VSCROLL_FIRST);
    HWND bar = pScrollBar->m_hWnd;
    // A row's bar scrolls the panes side by side in that row, so here the columns are walked.
    for (int c = 0; c < m_nCols; ++c)
        if (CWnd* pane = GetPane(row, c))
            pane->SendMessage(WM_VSCROLL, MAKEWPARAM(nSBCode, nPos & 0xFFFF), reinterpret_cast<LPARAM>(bar));
}

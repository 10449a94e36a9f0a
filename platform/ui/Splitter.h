// CSplitterWnd: a frame's client window that shows one view or splits into two panes, stacked
// (2 rows, 1 column) or side by side (1 row, 2 columns). The user splits by dragging a split box
// (above the vertical scroll bar for rows, left of the horizontal one for columns) and moves or
// removes the split by dragging the bar between the panes; a pane dragged below its minimum size
// goes away. The panes share the splitter's scroll bars: one horizontal bar per column (ids 59904,
// 59905) and one vertical bar per row (59920, 59921); a view in a pane finds its bar through
// GetScrollBarCtrl, and the splitter passes the bars' scroll messages on to the panes they serve.
//
// Pane (row, col) has the child id IdFromRowCol(row, col) = AFX_IDW_PANE_FIRST + 16 * row + col.
// Row and column sizes are pixels of the area left of and above the scroll bars, each row's box
// including the pane's border; the bar between two rows is m_cySplitterGap pixels high.
// A pane that dies with the focus or the mouse capture hands them to the pane that remains.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FrameIds.h"

#include <vector>

constexpr DWORD SPLS_DYNAMIC_SPLIT = 0x0001;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
constexpr UINT AFX_IDW_HSCROLL_FIRST = 0xEA00;  // 59904
constexpr UINT AFX_IDW_VSCROLL_FIRST = 0xEA10;  // 59920

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;
    using CWnd::Create;

    // A dynamic splitter of at most 2 rows and 1 column or 1 row and 2 columns, showing one pane
    // of the context's view class. WS_HSCROLL and WS_VSCROLL in dwStyle ask for the shared bars.
    BOOL Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin, CCreateContext* pContext,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT,
                UINT nID = AFX_IDW_PANE_FIRST);

    // Makes the view of pane (row, col): a child with the pane's id, its document and template from
    // the context (without one: the active pane's). FALSE when the pane exists or creation fails.
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
    virtual void DeleteView(int row, int col);
    // Splits at cyBefore (cxBefore) pixels from the top (left): the first row's size. FALSE when
    // already split, or when either pane would be below its minimum.
    virtual BOOL SplitRow(int cyBefore);
    virtual BOOL SplitColumn(int cxBefore);
    // Removes a row (column) of a split, the other taking its place and ids.
    virtual void DeleteRow(int rowDelete);
    virtual void DeleteColumn(int colDelete);
    virtual void RecalcLayout();

    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col; }
    BOOL IsChildPane(CWnd* pWnd, int* pRow = nullptr, int* pCol = nullptr) const;
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetMaxRowCount() const { return m_nMaxRows; }
    int GetMaxColumnCount() const { return m_nMaxCols; }
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    // The frame's active view when it is one of the panes, else the pane holding the focus.
    virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);
    // Makes the pane after (before, with bPrev) the active one active, in row order, wrapping.
    virtual void ActivateNext(BOOL bPrev = FALSE);
    // Whether there is another pane to go to.
    virtual BOOL CanActivateNext(BOOL bPrev = FALSE);
    // The shared bar (SB_HORZ of a column, SB_VERT of a row), or null.
    CScrollBar* GetScrollBar(int nBar, int index) const;

    enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };
    // Draws one part; pDC null asks for the part to be redrawn.
    virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);

    struct CRowColInfo {
        int nMinSize = 0;
        int nIdealSize = 0;
        int nCurSize = 0;
    };

    // Pixels.
    int m_cxSplitter = 7;  // split box
    int m_cySplitter = 7;
    int m_cxSplitterGap = 7;  // the bar between panes
    int m_cySplitterGap = 7;
    int m_cxBorder = 2;  // around each pane
    int m_cyBorder = 2;

protected:
    // The area of the panes and bars: the client area less the scroll bars.
    void GetInsideRect(CRect& rect) const;
    virtual BOOL CreateScrollBarCtrl(DWORD dwStyle, UINT nID);
    // The context of a pane made without one: the active pane as last view, its document and the
    // document's template.
    void BuildContext(CCreateContext& context, CRuntimeClass* pViewClass);

    int m_nMaxRows = 1;
    int m_nMaxCols = 1;
    int m_nRows = 0;
    int m_nCols = 0;
    CSize m_sizeMin;
    BOOL m_bHasHScroll = FALSE;
    BOOL m_bHasVScroll = FALSE;
    CRuntimeClass* m_pDynamicViewClass = nullptr;
    std::vector<CRowColInfo> m_pRowInfo;
    std::vector<CRowColInfo> m_pColInfo;

    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd* pWnd);
    void OnCancelMode();
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    enum class Hit { none, rowBox, colBox, rowBar, colBar };
    Hit HitTest(CPoint point) const;
    CRect RowBoxRect() const;
    CRect ColBoxRect() const;
    CRect RowBarRect() const;
    CRect ColBarRect() const;
    void EndTracking(bool apply, CPoint point);
    void LayoutScrollBars(const CRect& inside);
    // The remaining pane takes what a dying one held.
    void HandOver(CWnd* dying, CWnd* remaining);
    // Splitting and deleting work alike along either axis: with rows a row, else a column.
    BOOL SplitAxis(bool rows, int before);
    void DeleteAxis(bool rows, int index);

    Hit m_track = Hit::none;
    CPoint m_trackOffset;  // the grab point inside the box or bar
    bool m_ending = false;
    CScrollBar m_hBar[2];
    CScrollBar m_vBar[2];
};

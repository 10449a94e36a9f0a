/*
 * Lays out one or two score views stacked or side by side and switches a live splitter between the
 * two. The CreateView and DeleteView overrides wrap the base class's pane handling: they exchange
 * window ids through SwapPanes, so that the score view keeps its role, and tell the views their
 * new numbers. Since PaneAt and GetPaneCount read the present orientation, Reorient collects the
 * panes first and changes the orientation last.
 */
#include "view/EMFSplitter.h"

#include "platform/ui/Frame.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CEMFSplitter, CSplitterWnd)

BEGIN_MESSAGE_MAP(CEMFSplitter, CSplitterWnd)
    ON_MESSAGE(WM_SCORE_SPLIT_REQUEST, OnSplitRequest)
END_MESSAGE_MAP()

BOOL CEMFSplitter::CreateForFrame(CWnd* pParent, CCreateContext* pContext)
{
    const bool side = IsSideBySide();
    return Create(pParent, side ? 1 : 2, side ? 2 : 1, CSize(kMinPane, kMinPane), pContext,
                  WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT, AFX_IDW_PANE_FIRST);
}

int CEMFSplitter::GetFirstPaneSize() const
{
    int cur = 0;
    int min = 0;
    if (IsSideBySide())
        GetColumnInfo(0, cur, min);
    else
        GetRowInfo(0, cur, min);
    return cur;
}

int CEMFSplitter::GetClientExtent() const
{
    if (!m_hWnd)
        return 0;
    CRect client;
    GetClientRect(&client);
    return IsSideBySide() ? client.Width() : client.Height();
}

BOOL CEMFSplitter::Split(int position) { return IsSideBySide() ? SplitColumn(position) : SplitRow(position); }

void CEMFSplitter::PostSplit(int position)
{
    // WPARAM is unsigned, so a negative position is raised to 0 before the cast.
    if (m_hWnd)
        PostMessage(WM_SCORE_SPLIT_REQUEST, static_cast<WPARAM>(std::max(0, position)), 0);
}

LRESULT CEMFSplitter::OnSplitRequest(WPARAM wParam, LPARAM)
{
    // Counted when the message arrives, because another split may have come between the posting
    // and now.
    if (GetPaneCount() == 1)
        Split(static_cast<int>(wParam));
    return 0;
}

void CEMFSplitter::RemoveScanPane()
{
    if (GetPaneCount() != 2)
        return;
    if (IsSideBySide())
        DeleteColumn(1);
    else
        DeleteRow(0);
}

int CEMFSplitter::SwapPanes()
{
    const int count = GetPaneCount();
    if (count != 2)
        return count;
    CWnd* first = PaneAt(0);
    CWnd* second = PaneAt(1);
    if (!first || !second)
        return count;
    const int firstId = first->GetDlgCtrlID();
    const int secondId = second->GetDlgCtrlID();
    // The first pane is parked on id 0 so that the two never share an id. With ids A and B the
    // steps give first 0, second A, first B.
    first->SetDlgCtrlID(0);
    second->SetDlgCtrlID(firstId);
    first->SetDlgCtrlID(secondId);
    RecalcLayout();
    return count;
}

// Side by side the index runs against the column: of two panes column 0 gets 1 and column 1 gets
// 0. A lone pane gets 0 either way, and a pane that isn't a CKantorel4View is passed over.
void CEMFSplitter::NumberPanes(int count)
{
    for (int i = 0; i < count; ++i)
        if (auto* view = DYNAMIC_DOWNCAST(CKantorel4View, PaneAt(i)))
            view->SetPane(IsSideBySide() ? count - i - 1 : i, count);
}

BOOL CEMFSplitter::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    // Without a context the new pane shows the active pane's document and gets its own first update
    // once it knows its place.
    CCreateContext made;
    const bool built = pContext == nullptr;
    if (built) {
        BuildContext(made, pViewClass);
        pContext = &made;
    }
    if (!CSplitterWnd::CreateView(row, col, pViewClass, sizeInit, pContext))
        return FALSE;
    // Fetched before the swap below, after which this row and column may hold the older view.
    CWnd* created = GetPane(row, col);
    // Stacked, the new view takes the top (scan) place and the view that was there moves below.
    const int count = IsSideBySide() ? m_nCols : SwapPanes();
    NumberPanes(count);
    if (built && created)
        created->SendMessage(WM_INITIALUPDATE);
    return TRUE;
}

void CEMFSplitter::DeleteView(int row, int col)
{
    CWnd* pane = GetPane(row, col);
    if (pane && GetPaneCount() == 2) {
        // The score view object lives on: when its pane is the one to go, the scan view goes instead.
        auto* view = DYNAMIC_DOWNCAST(CKantorel4View, pane);
        if (view && !view->IsScanPane())
            SwapPanes();
        // Looked up afresh, since a swap may just have put the other window at this row and
        // column.
        CWnd* remaining = PaneAt(0) == GetPane(row, col) ? PaneAt(1) : PaneAt(0);
        // The survivor learns that it is alone, index 0 of 1, before the base class deletes the
        // other view.
        if (auto* left = DYNAMIC_DOWNCAST(CKantorel4View, remaining))
            left->SetPane(0, 1);
    }
    CSplitterWnd::DeleteView(row, col);
}

void CEMFSplitter::DestroyBar(int nBar, int index)
{
    if (CScrollBar* bar = GetScrollBar(nBar, index))
        bar->DestroyWindow();
}

void CEMFSplitter::MakeStacked() { Reorient(kStacked); }

void CEMFSplitter::MakeSideBySide() { Reorient(kSideBySide); }

void CEMFSplitter::Reorient(int orientation)
{
    if (orientation == m_nOrientation || !m_hWnd)
        return;
    const bool toSide = orientation == kSideBySide;
    // Side by side the score pane comes first, stacked the scan pane.
    const int count = GetPaneCount();
    CWnd* first = PaneAt(0);
    CWnd* second = count == 2 ? PaneAt(1) : nullptr;
    if (second) {
        // With two panes the bars differ by orientation: stacked there are two vertical and one
        // horizontal, side by side the reverse. The old set goes here and the new one is made
        // below.
        DestroyBar(SB_HORZ, 0);
        if (toSide)
            DestroyBar(SB_VERT, 1);
        else
            DestroyBar(SB_HORZ, 1);
        DestroyBar(SB_VERT, 0);
    }
    CRect client;
    GetClientRect(&client);
    m_nMaxRows = toSide ? 1 : 2;
    m_nMaxCols = toSide ? 2 : 1;
    m_nRows = toSide ? 1 : count;
    m_nCols = toSide ? count : 1;
    const CRowColInfo fullHeight = {kMinPane, client.Height(), client.Height()};
    const CRowColInfo fullWidth = {kMinPane, client.Width(), client.Width()};
    m_pRowInfo[0] = fullHeight;
    m_pColInfo[0] = fullWidth;
    if (second) {
        // The scan pane moves between the top and the right, the score pane between the bottom
        // and the left; each keeps its pane count and index.
        if (first)
            first->SetDlgCtrlID(toSide ? IdFromRowCol(0, 1) : IdFromRowCol(1, 0));
        // The first pane has just left cell (0, 0) for one the old layout didn't use, so no id is
        // held twice and none needs parking.
        second->SetDlgCtrlID(IdFromRowCol(0, 0));
        std::vector<CRowColInfo>& halves = toSide ? m_pColInfo : m_pRowInfo;
        // A client 800 wide gives two columns of 400, whatever the split was before.
        const int half = (toSide ? client.Width() : client.Height()) / 2;
        halves[0] = halves[1] = {kMinPane, half, half};
        if (m_bHasHScroll) {
            CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST);
            if (toSide)
                CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST + 1);
        }
        if (m_bHasVScroll) {
            if (!toSide)
                CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST + 1);
            CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST);
        }
    }
    m_nOrientation = orientation;
    RecalcLayout();
    if (CWnd* frame = GetParent())
        frame->Invalidate(TRUE);
}

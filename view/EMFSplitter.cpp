#include "view/EMFSplitter.h"

#include "platform/ui/Frame.h"
#include "view/ScoreView.h"

#include <algorithm>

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
    if (m_hWnd)
        PostMessage(WM_SCORE_SPLIT_REQUEST, static_cast<WPARAM>(std::max(0, position)), 0);
}

LRESULT CEMFSplitter::OnSplitRequest(WPARAM wParam, LPARAM)
{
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
    first->SetDlgCtrlID(0);
    second->SetDlgCtrlID(firstId);
    first->SetDlgCtrlID(secondId);
    RecalcLayout();
    return count;
}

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
        auto* last = DYNAMIC_DOWNCAST(CView, GetActivePane());
        if (!last)
            last = DYNAMIC_DOWNCAST(CView, GetPane(0, 0));
        made.m_pNewViewClass = pViewClass;
        made.m_pLastView = last;
        made.m_pCurrentDoc = last ? last->GetDocument() : nullptr;
        made.m_pNewDocTemplate = made.m_pCurrentDoc ? made.m_pCurrentDoc->GetDocTemplate() : nullptr;
        pContext = &made;
    }
    if (!CSplitterWnd::CreateView(row, col, pViewClass, sizeInit, pContext))
        return FALSE;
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
        CWnd* remaining = PaneAt(0) == GetPane(row, col) ? PaneAt(1) : PaneAt(0);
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

void CEMFSplitter::MakeStacked()
{
    if (!IsSideBySide() || !m_hWnd)
        return;
    CWnd* score = GetPane(0, 0);
    CWnd* scan = m_nCols == 2 ? GetPane(0, 1) : nullptr;
    if (scan) {
        DestroyBar(SB_HORZ, 0);
        DestroyBar(SB_HORZ, 1);
        DestroyBar(SB_VERT, 0);
    }
    CRect client;
    GetClientRect(&client);
    m_nMaxRows = 2;
    m_nMaxCols = 1;
    m_nRows = m_nCols;
    m_nCols = 1;
    if (scan) {
        if (score)
            score->SetDlgCtrlID(IdFromRowCol(1, 0));
        scan->SetDlgCtrlID(IdFromRowCol(0, 0));
        for (int r = 0; r < 2; ++r)
            m_pRowInfo[static_cast<size_t>(r)] = {kMinPane, client.Height() / 2, client.Height() / 2};
        m_pColInfo[0] = {kMinPane, client.Width(), client.Width()};
        if (m_bHasHScroll)
            CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST);
        if (m_bHasVScroll) {
            CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST + 1);
            CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST);
        }
    } else {
        m_pRowInfo[0] = {kMinPane, client.Height(), client.Height()};
        m_pColInfo[0] = {kMinPane, client.Width(), client.Width()};
    }
    m_nOrientation = kStacked;
    RecalcLayout();
    if (CWnd* frame = GetParent())
        frame->Invalidate(TRUE);
}

void CEMFSplitter::MakeSideBySide()
{
    if (IsSideBySide() || !m_hWnd)
        return;
    CWnd* scan = GetPane(0, 0);
    CWnd* score = m_nRows == 2 ? GetPane(1, 0) : nullptr;
    if (score) {
        DestroyBar(SB_HORZ, 0);
        DestroyBar(SB_VERT, 1);
        DestroyBar(SB_VERT, 0);
    }
    CRect client;
    GetClientRect(&client);
    m_nMaxCols = 2;
    m_nMaxRows = 1;
    m_nCols = m_nRows;
    m_nRows = 1;
    if (score) {
        if (scan)
            scan->SetDlgCtrlID(IdFromRowCol(0, 1));
        score->SetDlgCtrlID(IdFromRowCol(0, 0));
        for (int c = 0; c < 2; ++c)
            m_pColInfo[static_cast<size_t>(c)] = {kMinPane, client.Width() / 2, client.Width() / 2};
        m_pRowInfo[0] = {kMinPane, client.Height(), client.Height()};
        if (m_bHasHScroll) {
            CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST);
            CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST + 1);
        }
        if (m_bHasVScroll)
            CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST);
    } else {
        m_pRowInfo[0] = {kMinPane, client.Height(), client.Height()};
        m_pColInfo[0] = {kMinPane, client.Width(), client.Width()};
    }
    m_nOrientation = kSideBySide;
    RecalcLayout();
    if (CWnd* frame = GetParent())
        frame->Invalidate(TRUE);
}

/*
 * Keeps two stacked views alike. Each sync method finds the other pane and copies values into it
 * from the pane that changed, with m_syncing raised, because the setters it calls there report
 * back to the splitter and would otherwise bounce between the panes. Creating the lower pane ends
 * in a full sync from the upper one, and resizing the window shares the new height between the
 * rows in their old proportion.
 */
#include "midi/views/MidiSplitter.h"

#include "midi/views/MidiViewBase.h"
#include "platform/ui/Frame.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMidiSplitter, CSplitterWnd)

BEGIN_MESSAGE_MAP(CMidiSplitter, CSplitterWnd)
    ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
// Sets a flag for a scope and puts the old value back.
struct FlagScope {
    bool& flag;
    bool old;
    // Restoring the old value instead of writing false lets scopes nest: an inner one leaves the
    // flag raised for the outer.
    explicit FlagScope(bool& f) : flag(f), old(f) { flag = true; }
    ~FlagScope() { flag = old; }
};
}  // namespace

CMidiSplitter* CMidiSplitter::Of(const CWnd* view) { return view ? dynamic_cast<CMidiSplitter*>(view->GetParent()) : nullptr; }

BOOL CMidiSplitter::CreateForFrame(CWnd* frame, CCreateContext* context, CRuntimeClass* lower)
{
    m_upperClass = context ? context->m_pNewViewClass : nullptr;
    m_lowerClass = lower;
    return Create(frame, 2, 1, CSize(kMinPane, kMinPane), context,
                  WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT, AFX_IDW_PANE_FIRST);
}

BOOL CMidiSplitter::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    const auto isView = [](CRuntimeClass* c) { return c && c->IsDerivedFrom(RUNTIME_CLASS(CView)); };
    if (!isView(m_upperClass))
        m_upperClass = pViewClass;
    if (!isView(m_lowerClass))
        m_lowerClass = pViewClass;
    CMidiViewBase* upper = nullptr;
    // Taken before the lower pane exists, so that the upper view can be put back if creating the
    // pane moves it.
    int upperScroll = 0;
    if (row > 0) {
        upper = dynamic_cast<CMidiViewBase*>(GetPane(0, 0));
        if (upper)
            upperScroll = upper->GetScrollPosition().x;
    }
    BOOL made = FALSE;
    {
        // A setter run by the new view while it is being built must not push its defaults onto the
        // upper pane.
        FlagScope scope(m_syncing);
        made = CSplitterWnd::CreateView(row, col, row == 0 ? m_upperClass : m_lowerClass, sizeInit, pContext);
    }
    if (made && row > 0 && upper) {
        SyncPane(upper);
        upper->ScrollToPosition(upperScroll, upper->GetScrollPosition().y);
    }
    return made;
}

BOOL CMidiSplitter::SplitRow(int cyBefore)
{
    if (m_nRows >= 2)
        return FALSE;
    return CSplitterWnd::SplitRow(cyBefore);
}

void CMidiSplitter::DeleteRow(int rowDelete)
{
    if (m_nRows != 2)
        return;
    CSplitterWnd::DeleteRow(rowDelete == 0 ? 1 : rowDelete);
}

void CMidiSplitter::OnSize(UINT nType, int cx, int cy)
{
    if (m_nRows == 2) {
        int upper = 0, upperMin = 0, lower = 0, lowerMin = 0;
        GetRowInfo(0, upper, upperMin);
        GetRowInfo(1, lower, lowerMin);
        CRect inside;
        GetInsideRect(inside);
        const int total = inside.Height() - m_cySplitterGap;
        if (lower > 0) {
            // With rows of 300 and 100 and a new total of 600 this gives 600 / (3 + 1) = 150 for
            // the lower row, which leaves 450 for the upper.
            int newLower = static_cast<int>(total / (static_cast<double>(upper) / lower + 1.0) + 0.5);
            // The lower minimum is imposed just when both minimums fit into the total.
            if (newLower < lowerMin && total > upperMin + lowerMin)
                newLower = lowerMin;
            const int newUpper = std::max(total - newLower, upperMin);
            SetRowInfo(0, newUpper, upperMin);
        }
    }
    CSplitterWnd::OnSize(nType, cx, cy);
}

CMidiViewBase* CMidiSplitter::GetOtherPane(CMidiViewBase* view) const
{
    CWnd* other = nullptr;
    if (view == GetPane(0, 0))
        other = m_nRows == 2 ? GetPane(1, 0) : nullptr;
    else
        other = GetPane(0, 0);
    return dynamic_cast<CMidiViewBase*>(other);
}

void CMidiSplitter::SyncHorizontal(CMidiViewBase* view)
{
    if (m_syncing)
        return;
    CMidiViewBase* other = GetOtherPane(view);
    if (!other)
        return;
    FlagScope scope(m_syncing);
    // Band and zoom go first: the scroll position is in pixels, so it means the same time in both
    // panes once their zooms agree.
    other->SetLeftBandWidth(view->GetLeftBand());
    other->SetZoomX(view->GetZoomX());
    other->ScrollToPosition(view->GetScrollPosition().x, other->GetScrollPosition().y);
    if (other->m_hWnd)
        other->Invalidate(TRUE);
}

void CMidiSplitter::SyncTimeMode(CMidiViewBase* view)
{
    if (m_syncing)
        return;
    CMidiViewBase* other = GetOtherPane(view);
    if (!other)
        return;
    FlagScope scope(m_syncing);
    static_cast<CMidiView*>(other)->SetTimeMode(view->GetTimeMode());
    other->Refresh(view, 0, nullptr);
}

void CMidiSplitter::SyncPane(CMidiViewBase* view)
{
    if (m_syncing)
        return;
    CMidiViewBase* other = GetOtherPane(view);
    if (!other)
        return;
    {
        FlagScope scope(m_syncing);
        other->SetPart(view->GetPart());
        auto* from = dynamic_cast<CMidiPerTrackView*>(view);
        auto* to = dynamic_cast<CMidiPerTrackView*>(other);
        if (from && to)
            to->SetTrack(from->GetTrack());
    }
    // These two stand outside the block above because they return at once while the flag is up.
    SyncTimeMode(view);
    SyncHorizontal(view);
}

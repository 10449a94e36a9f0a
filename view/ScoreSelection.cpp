/*
 * Holds the state of a rubber-band drag and the selection that results from it. CSelectionRect
 * remembers the anchor and the last two pointer positions, from which the old and new frames are
 * made. CScoreSelection gathers screen items and measures; ResolveElements turns the items into
 * score elements that suit the current tool, and Apply then selects those elements and the
 * measures. The lists hold plain pointers that are never deleted here, so the objects must outlive
 * the selection.
 */
#include "view/ScoreSelection.h"

#include "render/layout/ScreenItem.h"
#include "score/elements/Chunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/ScoreEditController.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// Rubber band

void CSelectionRect::Anchor(int x, int y, int xUnits, int yUnits)
{
    m_anchor = Point{x, y, xUnits, yUnits, 0};
    m_current = m_anchor;
    m_previous = m_anchor;
}

// Only one earlier position is kept, so GetFrames should follow each move; after two moves in a
// row the old frame would no longer be the one on screen.
void CSelectionRect::MoveTo(int x, int y, int xUnits, int yUnits)
{
    m_previous = m_current;
    m_current = Point{x, y, xUnits, yUnits, 0};
}

bool CSelectionRect::HasMovedBeyond() const
{
    // Widened before subtracting, so that far apart coordinates cannot overflow. Movement beyond
    // the threshold on either axis is enough.
    const long long dx = static_cast<long long>(m_anchor.x) - m_current.x;
    const long long dy = static_cast<long long>(m_anchor.y) - m_current.y;
    return std::llabs(dx) > kMoveThreshold || std::llabs(dy) > kMoveThreshold;
}

CSelectionRect::Frames CSelectionRect::GetFrames(const CRect& client, int scrollX, int scrollY)
{
    Frames frames;
    // Not normalised: dragging up or left gives a right edge smaller than the left one.
    frames.newFrame = CRect(m_anchor.x, m_anchor.y, m_current.x, m_current.y);
    frames.oldFrame = CRect(m_anchor.x, m_anchor.y, m_previous.x, m_previous.y);
    // Each call takes over the new scroll position, so it should be made once per redraw.
    // Scrolling from y 100 to 130 shifts offsetClient by -30, the way the content moved; a second
    // call with 130 would shift it by 0.
    m_previousScroll = m_scroll;
    m_scroll = CPoint(scrollX, scrollY);
    frames.offsetClient = client;
    frames.offsetClient.OffsetRect(m_previousScroll.x - m_scroll.x, m_previousScroll.y - m_scroll.y);
    frames.hasOld = m_firstDrawing == 0;
    m_firstDrawing = 0;
    return frames;
}

// Selection

void CScoreSelection::Assign(const CScoreSelection& other)
{
    if (&other == this) return;
    m_items = other.m_items;
    m_elements = other.m_elements;
    m_measures = other.m_measures;
    m_rect = other.m_rect;
    m_bounds = other.m_bounds;
}

// Keeps the pointer and also a copy of the corners as they are now. The copy does not follow later
// moves; it serves the drag getters once the rectangle has been detached with null.
void CScoreSelection::SetRect(const CSelectionRect* rect)
{
    m_rect = rect;
    if (!rect) return;
    m_bounds = CRect(rect->GetAnchor().x, rect->GetAnchor().y, rect->GetCurrent().x, rect->GetCurrent().y);
}

void CScoreSelection::AddItem(const CScreenItem* item)
{
    if (item) m_items.push_back(item);
}

void CScoreSelection::AddObject(CScoreObject* object)
{
    if (object) m_elements.push_back(object);
}

void CScoreSelection::AppendMeasure(CMeasure* measure)
{
    if (measure) m_measures.push_back(measure);
}

CPoint CScoreSelection::GetDragStart() const
{
    if (!m_rect) return CPoint(m_bounds.left, m_bounds.top);
    return CPoint(m_rect->GetAnchor().xUnits, m_rect->GetAnchor().y);
}

CPoint CScoreSelection::GetDragEnd() const
{
    if (!m_rect) return CPoint(m_bounds.right, m_bounds.bottom);
    return CPoint(m_rect->GetCurrent().xUnits, m_rect->GetCurrent().y);
}

void CScoreSelection::ResolveElements(const CPaletteManager& palette)
{
    ResolveElements(palette.GetToolMode(), palette.GetCurrentTool());
}

void CScoreSelection::DrawHighlight(CScoreEditController& controller, bool on) const
{
    for (const CScreenItem* item : m_items) controller.DrawItemHighlight(item, on, true);
    for (CMeasure* measure : m_measures) controller.DrawMeasureHighlight(measure, on);
}

// Rebuilds the element list from the items, so objects put in with AddObject are lost. An element
// with several matching items is entered once for each of them.
void CScoreSelection::ResolveElements(DWORD toolModeFlags, UINT currentTool)
{
    m_elements.clear();
    const DWORD flags = toolModeFlags & kToolModeMask;
    for (const CScreenItem* item : m_items) {
        // The item's own test: a note's accidental item answers for the accidental only.
        if (item->element && item->MatchesTool(flags, currentTool, 0)) m_elements.push_back(item->element);
    }
}

// Works on the resolved elements, not on the items, so ResolveElements or AddObject has to come
// first.
void CScoreSelection::Apply()
{
    for (CScoreObject* object : m_elements) object->Select();
    for (CMeasure* measure : m_measures) measure->SelectWhole();
}

// Replaces the measures with the full block between their outermost bars and staves. Bar 2 of
// staff 0 and bar 4 of staff 1 become bars 2 to 4 of both staves, six measures. The result runs
// staff by staff, so its front is the top staff's earliest measure, on which Transpose relies for
// the starting key. If no measure belongs to the grid, the list ends up empty.
void CScoreSelection::WidenToBlock(const CSystemManager& grid)
{
    int firstBar = -1, lastBar = -1, firstStaff = -1, lastStaff = -1;
    for (const CMeasure* measure : m_measures) {
        const int bar = grid.IndexOfSystem(measure->GetSystem());
        const int staff = grid.IndexOfStaff(measure->GetStaff());
        if (bar < 0 || staff < 0) continue;   // not of this grid
        // -1 means not set yet, so the minimum needs this test; the maximum does not, as any valid
        // index is larger.
        firstBar = firstBar < 0 ? bar : std::min(firstBar, bar);
        lastBar = std::max(lastBar, bar);
        firstStaff = firstStaff < 0 ? staff : std::min(firstStaff, staff);
        lastStaff = std::max(lastStaff, staff);
    }
    m_measures.clear();
    if (firstBar < 0 || firstStaff < 0) return;
    for (int s = firstStaff; s <= lastStaff; ++s) {
        const CStaff* staff = grid.GetStaff(s);
        for (int j = firstBar; j <= lastBar; ++j) {
            CMeasure* measure = staff ? staff->GetMeasure(j) : nullptr;
            if (!measure) continue;
            m_measures.push_back(measure);
            // Widening also highlights the measures, even when the selection is a copy.
            measure->HighlightWhole();
        }
    }
}

// Compares items and measures by pointer and keeps their order; elements and rectangle are not
// carried over.
CScoreSelection CScoreSelection::Difference(const CScoreSelection& other) const
{
    CScoreSelection result;
    for (const CScreenItem* item : m_items)
        if (!other.ContainsItem(item)) result.m_items.push_back(item);
    for (CMeasure* measure : m_measures)
        if (!other.ContainsMeasure(measure)) result.m_measures.push_back(measure);
    return result;
}

bool CScoreSelection::ContainsItem(const CScreenItem* item) const
{
    return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
}

bool CScoreSelection::ContainsMeasure(const CMeasure* measure) const
{
    return std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end();
}

// Staff counts before bar: staff 0, bar 7 beats staff 1, bar 2. Passing -1 admits every staff, and
// a measure without a staff then ranks ahead of staff 0. Returns null when nothing fits.
CMeasure* CScoreSelection::GetTopLeftMeasure(int staff) const
{
    CMeasure* best = nullptr;
    int bestStaff = INT_MAX, bestBar = INT_MAX;
    for (CMeasure* measure : m_measures) {
        const int s = measure->GetStaff() ? measure->GetStaff()->GetIndex() : -1;
        if (staff != -1 && s != staff) continue;
        const int bar = measure->GetIndex();
        if (!best || s < bestStaff || (s == bestStaff && bar < bestBar)) {
            best = measure;
            bestStaff = s;
            bestBar = bar;
        }
    }
    return best;
}

// With no measure attached to a bar this gives INT_MAX, and GetLastMeasureNumber gives -1, so
// callers should rule out an empty selection first, as Transpose does.
int CScoreSelection::GetFirstMeasureNumber() const
{
    int first = INT_MAX;
    for (const CMeasure* measure : m_measures)
        if (const CSystem* bar = measure->GetSystem()) first = std::min(first, bar->GetStartNumber());
    return first;
}

int CScoreSelection::GetLastMeasureNumber() const
{
    int last = -1;
    for (const CMeasure* measure : m_measures)
        if (const CSystem* bar = measure->GetSystem()) last = std::max(last, bar->GetStartNumber());
    return last;
}

/*
 * Paints the insertion cursor in exclusive-or mode, so painting the same point a second time takes
 * it off the screen. Move, Hide and Show attach the device context, run an erasing pass, a drawing
 * pass or both, and detach it. An erasing pass must get the same point, line x and staff as the
 * drawing it removes, or traces stay behind. Skip counters let single passes go by unpainted. Link
 * points are drawn separately, in normal mode.
 */
#include "render/layout/InsertCursor.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/model/Measure.h"

#include <algorithm>

namespace {

constexpr COLORREF kCursorGrey = 0x808080;
constexpr int kCursorReach = 11;  // positions beyond the outer lines of a staff (not tablature)
constexpr int kPositionMask = 0xFFFF;

} // namespace

void CInsertCursorDrawer::Reset()
{
    // Nothing is on the screen yet, so the first erasing pass must be skipped; in exclusive-or
    // mode it would paint a cursor. Passes while inactive return early and do not use up the skip.
    eraseSkips = 1;
    drawSkips = 0;
    active = false;
}

void CInsertCursorDrawer::Pass(const tagCursorPoint& point, int& skips, int lineX, const CLineStaff* lineStaff,
                               bool tablature, bool storePosition)
{
    if (!active || !m_drawer || !lineStaff) return;
    CScoreDrawer& d = *m_drawer;
    d.SetCurrentLineStaff(lineStaff);
    d.UseStaffOrigin();
    const int q = tablature ? d.YToOwnLinePosition(point.row) : d.YToCrossStaffPosition(point.row, false, STAFF_SELECT_CURRENT);
    // Stored before the range test, so it also follows the pointer outside the staff.
    if (storePosition) lastPosition = q;
    const int reach = tablature ? 0 : kCursorReach;
    const int low = (lineStaff->GetBottomLinePosition() | STAFF_SELECT_CURRENT) - reach;
    const int high = (lineStaff->GetTopLinePosition() | STAFF_SELECT_CURRENT) + reach;
    // A point out of range is neither drawn nor erased, which keeps the two in pairs.
    if (skips > 0 || q < low || q > high) {
        skips = std::max(0, skips - 1);
        return;
    }
    const int x = point.lineX - lineX;
    d.PushROP2(R2_XORPEN);
    d.PushBrush(kCursorGrey);
    d.PushPen(kCursorGrey, 0, PS_SOLID);
    if (!tablature) {
        // Ledger lines up to the cursor: long on the marker's side, short on the other.
        int bottom = STAFF_POSITION_BOTTOM_LINE, top = STAFF_POSITION_BOTTOM_LINE;
        int offset = 0;
        if (const CMeasure* measure = lineStaff->FindMeasureAt(x, &offset, true)) {
            bottom = measure->GetParam(CMeasure::PARAM_FIRST_LINE);
            // Lines are two positions apart: five lines put the top 8 above the bottom.
            top = bottom + 2 * measure->GetParam(CMeasure::PARAM_LINE_COUNT) - 2;
        }
        // Drops the staff selection bits, as the measure's line positions carry none.
        const int q16 = q & kPositionMask;
        d.DrawLedgerLines(x, q16, q16, bottom, bottom, 0, bottom, top);
    }
    // A black outline leaves an exclusive-or screen unchanged: only the grey fill shows.
    d.PushPen(0, 0, PS_SOLID);
    d.DrawInsertMarker(x, q);
    // The counts match the pushes above: grey and black pen, one brush, one mode.
    d.PopPens(2);
    d.PopBrushes(1);
    d.PopROP2(1);
}

void CInsertCursorDrawer::EraseShown(int lineX, const CLineStaff* lineStaff, bool tablature)
{
    Pass(shown, eraseSkips, lineX, lineStaff, tablature, false);
}

void CInsertCursorDrawer::DrawNew(int lineX, const CLineStaff* lineStaff, bool tablature)
{
    Pass(next, drawSkips, lineX, lineStaff, tablature, true);
}

void CInsertCursorDrawer::Attach(CDC* dc)
{
    if (m_drawer) m_drawer->Attach(dc, false, false);
}

void CInsertCursorDrawer::Move(CDC* dc, int lineX, const CLineStaff* lineStaff, bool tablature)
{
    Attach(dc);
    // Erasing comes first, while shown still describes what is on the screen.
    EraseShown(lineX, lineStaff, tablature);
    DrawNew(lineX, lineStaff, tablature);
    if (m_drawer) m_drawer->DetachDC();
}

void CInsertCursorDrawer::Hide(CDC* dc, int lineX, const CLineStaff* lineStaff, bool tablature)
{
    Attach(dc);
    EraseShown(lineX, lineStaff, tablature);
    if (m_drawer) m_drawer->DetachDC();
}

void CInsertCursorDrawer::Show(CDC* dc, int lineX, const CLineStaff* lineStaff, bool tablature)
{
    Attach(dc);
    DrawNew(lineX, lineStaff, tablature);
    if (m_drawer) m_drawer->DetachDC();
}

void DrawLinkPoint(CScoreDrawer& drawer, CLinkPoint& point)
{
    const CPoint at = drawer.DrawLinkPointBox(point.x, point.position);
    // The device position of the box is kept in the point itself.
    point.deviceX = at.x;
    point.deviceY = at.y;
    if (const CLinkPoint* partner = point.partner != -1 ? point.GetPartner() : nullptr)
        drawer.DrawLinkLine(point.x, point.position, partner->x, partner->position);
}

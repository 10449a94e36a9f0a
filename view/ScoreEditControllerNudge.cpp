// Nudge drags of the editing controller: in nudge mode a left drag that starts on one of the link
// points drawn on the current line staff ends, at button up, in the element's Drag with the point
// dropped there, recorded as one step.
#include "view/ScoreEditController.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ItemBuilder.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/Chunk.h"
#include "score/elements/DragDescriptor.h"
#include "undo/core/OperationTransaction.h"

#include <cstdlib>

namespace {

// How far from a link point's centre (pixels) a press still takes it: the drawn box and a pixel.
constexpr int kLinkPointReach = 3;

} // namespace

bool CScoreEditController::BeginNudge(const tagDocPoint& point)
{
    m_nudgePool = nullptr;
    m_nudgeIndex = -1;
    m_nudgeElement = nullptr;
    m_nudgeStaff = nullptr;
    if (!m_lineStaff || IsGraphEditing()) return false;
    if (!m_lineStaff->AreLinkPointsBuilt()) m_lineStaff->BuildLinkPoints();
    CLinkPointPool* pool = m_lineStaff->GetLinkPool();
    if (!pool) return false;
    m_drawer->SetCurrentLineStaff(m_lineStaff);
    const int left = LineStaffLeft(m_lineStaff);
    const CScreenItem* hot = GetHotItem();
    const CChunk* hotElement = hot ? hot->element : nullptr;
    const CLinkPoint* best = nullptr;
    long long bestDistance = 0;
    bool bestOfHot = false;
    for (const int index : m_lineStaff->GetLinkPoints()) {
        const CLinkPoint* link = pool->Get(index);
        if (!link || !link->element) continue;
        const int x = m_drawer->ToPixels(static_cast<double>(left) + link->x);
        const int y = m_drawer->FinePositionToY(link->position);
        const int dx = std::abs(point.pixels.x - x);
        const int dy = std::abs(point.pixels.y - y);
        if (dx > kLinkPointReach || dy > kLinkPointReach) continue;
        // The hot element's points come first; then the nearest.
        const bool ofHot = link->element == hotElement;
        const long long distance = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
        if (!best || (ofHot && !bestOfHot) || (ofHot == bestOfHot && distance < bestDistance)) {
            best = link;
            bestDistance = distance;
            bestOfHot = ofHot;
        }
    }
    if (!best) return false;
    m_nudgePool = pool;
    m_nudgeIndex = best->index;
    m_nudgeElement = best->element;
    m_nudgeStaff = m_lineStaff;
    m_nudgeStart = point;
    m_gesture = kGestureNudge;
    return true;
}

void CScoreEditController::FinishNudge(const tagDocPoint& point)
{
    CLinkPointPool* pool = m_nudgePool;
    const int index = m_nudgeIndex;
    const CChunk* element = m_nudgeElement;
    CLineStaff* staff = m_nudgeStaff;
    m_nudgePool = nullptr;
    m_nudgeIndex = -1;
    m_nudgeElement = nullptr;
    m_nudgeStaff = nullptr;
    // A press and release on the spot moves nothing.
    if (!pool || !staff || point.pixels == m_nudgeStart.pixels) return;
    // A layout since the press may have given the record to another element: it must still be the
    // element's point on the same line staff.
    Refresh();
    const CLinkPoint* link = pool->Get(index);
    if (!link || link->element != element || link->lineStaff != staff || !link->element) return;
    CDragDescriptor drag;
    drag.kind = link->kind;
    drag.measures = staff->GetMeasures();
    m_drawer->SetCurrentLineStaff(staff);
    const int x = point.units.x - LineStaffLeft(staff);
    const DWORD value =
        static_cast<DWORD>(PlacementOf(m_drawer->YToCrossStaffPosition(point.pixels.y, false, STAFF_SELECT_CURRENT)));
    CChunk* target = link->element;
    if (m_transaction) m_transaction->Begin(IDS_EDIT_SHAPE_AND_POSITION);
    target->Drag(drag, x, value, m_transaction);
    if (m_transaction) m_transaction->End();
    UpdateLayout();
}

/*
 * Keeps a pedal mark in step with its copies on the other staves of its group. Joining a measure,
 * moving and the end of a load all lead to UpdateVisitingPedals, which drops copies that no longer
 * fit, aligns the rest and creates the absent ones. The mark holds plain pointers to copies owned
 * by their measures, so a copy's destructor takes it off the list, and the mark's destructor
 * empties the list before it goes.
 */
#include "score/elements/PedalChunk.h"

#include "score/elements/TempoChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <algorithm>
#include <memory>

// ---------------------------------------------------------------------------------------------
// Both kinds

CPedalBaseChunk::CPedalBaseChunk(DWORD id, DWORD tag, int kind) : CSimpleMeasureChunk(tag, id, kPlacement)
{
    // The kind is stored in 16 bits, so it is clamped rather than wrapped: -1 becomes 0 and 70000
    // becomes 65535, not 4464.
    SetKind(static_cast<WORD>(std::clamp(kind, 0, 0xFFFF)));
    if (kind == KIND_DOWN) SetWidth(3);
}

// All control events of a mark share its one time, so moving any of them moves the whole mark and
// the index is ignored.
void CPedalBaseChunk::FollowEventMove(COperationTransaction* transaction, CMidiMeasure*, int, int time)
{
    // The score bar of the MIDI measure is the MIDI model's to tell; the move stays in the
    // mark's measure.
    ITempoChange::MoveChunkToTime(*this, transaction, nullptr, time);
}

bool CPedalBaseChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if ((extra & 1) || (flags & TOOL_FLAG_ALL)) return true;
    if ((flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0) return true;
    // Either pedal tool matches either kind of mark: a release mark is also found with kToolDown.
    return (flags & TOOL_FLAG_PALETTE) && (toolId == 0 || toolId == kToolDown || toolId == kToolRelease);
}

void CPedalBaseChunk::UpdateWidth()
{
    if (GetKind() == KIND_RELEASE) SetWidth(2);
    else if (GetKind() == KIND_DOWN) SetWidth(3);
}

// ---------------------------------------------------------------------------------------------
// The mark

CPedalChunk::~CPedalChunk()
{
    // Each pass shortens the list by one, either through the destructor of the owned copy or by
    // the pop below, so the loop ends. No iterator is held across the removal.
    while (!m_visiting.empty()) {
        CVisitingPedalChunk* copy = m_visiting.back();
        CMeasure* measure = copy->GetMeasure();
        // The copy leaves the list as it is destroyed; one held by nobody's list only forgets us.
        std::unique_ptr<CMeasureChunk> owned = measure ? measure->RemoveChunk(copy) : nullptr;
        if (!owned) {
            copy->ClearOwner();
            m_visiting.pop_back();
        }
    }
}

bool CPedalChunk::AttachToMeasure(CMeasure* measure)
{
    const bool attached = CPedalBaseChunk::AttachToMeasure(measure);
    if (!m_awaitingLoad) UpdateVisitingPedals();
    return attached;
}

void CPedalChunk::SetPosition(int position)
{
    // The position is set first because the copies take theirs from GetPosition.
    CPedalBaseChunk::SetPosition(position);
    UpdateVisitingPedals();
}

void CPedalChunk::ChangePosition(COperationTransaction* transaction, int position)
{
    // Only the mark's own move is given the transaction; the copies are moved, made and destroyed
    // outside it.
    CPedalBaseChunk::ChangePosition(transaction, position);
    UpdateVisitingPedals();
}

void CPedalChunk::Read(CQsnReadStream& stream)
{
    CPedalBaseChunk::Read(stream);
    m_awaitingLoad = true;
}

void CPedalChunk::AfterLoad()
{
    CPedalBaseChunk::AfterLoad();
    m_awaitingLoad = false;
    UpdateVisitingPedals();
}

void CPedalChunk::UpdateVisitingPedals()
{
    // Pruning must come first. FindVisitingPedal compares only staves, so a copy left behind in
    // the old bar would pass for the staff's copy and none would be made in the new bar.
    PruneVisitingPedals();
    SyncVisitingPedals();
    EnsureVisitingPedals();
}

void CPedalChunk::PruneVisitingPedals()
{
    const CMeasure* own = GetMeasure();
    const CStaff* staff = own ? own->GetStaff() : nullptr;
    if (!staff) return;
    // The walk uses a duplicate of the list, since each removal erases from m_visiting.
    const std::vector<CVisitingPedalChunk*> copies = m_visiting;
    for (CVisitingPedalChunk* copy : copies) {
        CMeasure* measure = copy->GetMeasure();
        if (!measure) continue;
        // The copy's staff tells whether it still lies in the mark's group.
        const CStaff* other = measure->GetStaff();
        if (other && other->IsGroupedWith(staff) && measure->GetSystem() == own->GetSystem()) continue;
        // Destroyed here; it leaves the list as it goes.
        measure->RemoveChunk(copy);
    }
}

void CPedalChunk::SyncVisitingPedals()
{
    for (CVisitingPedalChunk* copy : m_visiting) {
        copy->SetKind(GetKind());
        if (copy->GetPosition() != GetPosition()) {
            copy->SetPosition(GetPosition());
            if (CMeasure* measure = copy->GetMeasure()) measure->SortChunks();
        }
    }
}

void CPedalChunk::EnsureVisitingPedals()
{
    const CMeasure* own = GetMeasure();
    CStaff* staff = own ? own->GetStaff() : nullptr;
    if (!staff) return;
    // Both walks start at the mark's own staff, which is skipped here, and a staff that already
    // has a copy gets no second one.
    auto visit = [&](CStaff* s) {
        if (s != staff && !FindVisitingPedal(s)) CreateVisitingPedal(s);
    };
    // Staves are walked by index, so each walk ends at the grid's edge at the latest.
    for (CStaff* s = staff; s && (s->GetGroupingFlags() & CStaff::GROUP_GRAND); s = s->GetPrevStaff()) {
        visit(s);
        // The border staff is visited before the walk stops. With a group of staves 1 to 3 and the
        // mark on 2, this walk visits 2 and 1, the next one 2 and 3.
        if (s->GetGroupingFlags() & CStaff::GROUP_GRAND_START) break;
    }
    for (CStaff* s = staff; s && (s->GetGroupingFlags() & CStaff::GROUP_GRAND); s = s->GetNextStaff()) {
        visit(s);
        if (s->GetGroupingFlags() & CStaff::GROUP_GRAND_END) break;
    }
}

CVisitingPedalChunk* CPedalChunk::FindVisitingPedal(const CStaff* staff) const
{
    for (CVisitingPedalChunk* copy : m_visiting)
        if (copy->GetMeasure() && copy->GetMeasure()->GetStaff() == staff) return copy;
    return nullptr;
}

CVisitingPedalChunk* CPedalChunk::CreateVisitingPedal(CStaff* staff)
{
    const CMeasure* own = GetMeasure();
    const CSystem* bar = own ? own->GetSystem() : nullptr;
    if (!staff || !bar) return nullptr;
    // The bar's index picks the measure at the same place in the other staff.
    const int index = bar->GetIndex();
    // Without a target measure no copy is made: it would belong to no list and reach no staff.
    CMeasure* target = index >= 0 && index < staff->GetMeasureCount() ? staff->GetMeasure(index) : nullptr;
    if (!target) return nullptr;
    CSystemManager* grid = staff->GetGrid();
    auto copy = std::make_unique<CVisitingPedalChunk>(grid ? grid->NewObjectId() : 0, GetKind(), this);
    copy->SetPosition(GetPosition());
    // A full measure refuses the copy and frees it.
    auto* placed = static_cast<CVisitingPedalChunk*>(target->AddChunk(std::move(copy)));
    // A copy is listed only once placed, so no pointer to a refused one stays behind.
    if (placed) m_visiting.push_back(placed);
    return placed;
}

CVisitingPedalChunk* CPedalChunk::GetVisiting(int i) const
{
    return i >= 0 && i < GetVisitingCount() ? m_visiting[static_cast<size_t>(i)] : nullptr;
}

void CPedalChunk::ForgetVisiting(CVisitingPedalChunk* copy)
{
    m_visiting.erase(std::remove(m_visiting.begin(), m_visiting.end(), copy), m_visiting.end());
}

// ---------------------------------------------------------------------------------------------
// The copy

CVisitingPedalChunk::~CVisitingPedalChunk()
{
    // The owner is null once the mark has let go of the copy, which keeps this from reaching a
    // destroyed mark.
    if (m_owner) m_owner->ForgetVisiting(this);
}

void CVisitingPedalChunk::FollowEventMove(COperationTransaction* transaction, CMidiMeasure* measure, int i, int time)
{
    if (m_owner) m_owner->FollowEventMove(transaction, measure, i, time);
}

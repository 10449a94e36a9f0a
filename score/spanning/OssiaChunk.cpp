/*
 * Keeps the range of an ossia in order and turns it into one x stretch per segment.
 * AfterAnchorMoved corrects the anchor positions, UpdateSegments reads them to lay out the
 * segments, and BuildMeasureItems gives each segment a screen item around the middle line.
 * Deleting a segment deletes its whole record.
 */
#include "score/spanning/OssiaChunk.h"

#include "render/layout/ScreenItem.h"
#include "score/elements/LongChunkEnd.h"
#include "score/model/Measure.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/LongChunkOperations.h"

#include <algorithm>
#include <climits>

void COssiaChunkData::UpdateSegments()
{
    const CLongChunkEnd* start = GetStartAnchor();
    const CLongChunkEnd* end = GetEndAnchor();
    const int startX = start ? start->GetX() : 0;
    const int endX = end ? end->GetX() : 0;
    // A missing anchor counts as a bar edge too, so the placeholder x of 0 is not passed on.
    LayOutSegments(start && start->GetPosition() != 0 ? &startX : nullptr, end && end->GetPosition() != kBarEnd ? &endX : nullptr);
}

void COssiaChunkData::AfterAnchorMoved(COperationTransaction* transaction)
{
    // The limits themselves do not snap: 1637 goes to 0 and 1638 stays, 31130 stays and 31131 goes
    // to the bar end.
    for (CLongChunkEnd* anchor : {GetStartAnchor(), GetEndAnchor()}) {
        if (!anchor) continue;
        if (anchor->GetPosition() < kSnapStart) anchor->ChangePosition(transaction, 0);
        else if (anchor->GetPosition() > kSnapEnd) anchor->ChangePosition(transaction, kBarEnd);
    }
    CLongChunkEnd* start = GetStartAnchor();
    CLongChunkEnd* end = GetEndAnchor();
    // Without both anchors there is no order to keep.
    if (!start || !end || start->GetMeasure() != end->GetMeasure()) return;
    // Both positions are read before either changes, as each anchor is placed by the other's old
    // position. A start at 9000 and an end at 6000 become 5999 and 9001.
    const int startPosition = start->GetPosition();
    const int endPosition = end->GetPosition();
    if (startPosition < endPosition) return;
    start->ChangePosition(transaction, endPosition - 1);
    end->ChangePosition(transaction, startPosition + 1);
}

bool COssiaChunkData::Delete(COperationTransaction* transaction, int)
{
    if (!transaction || !transaction->HasHistory()) return CLongChunkData::Delete(transaction, 0);
    transaction->Begin(0);
    // Undo re-creates the record shown: a hidden one is shown first so that undo hides it again.
    if (GetStoredHidden()) ChangeHidden(transaction, false);
    // The anchors go before the record they belong to, so undo has the record back before it
    // re-creates them.
    if (CLongChunkEnd* start = GetStartAnchor()) transaction->Add(std::make_unique<COpLongChunkEndDel>(start));
    if (CLongChunkEnd* end = GetEndAnchor()) transaction->Add(std::make_unique<COpLongChunkEndDel>(end));
    const bool deleted = transaction->Add(std::make_unique<COpLongChunkDel>(this));   // gone now
    transaction->End();
    return deleted;
}

std::unique_ptr<CLongChunk> COssiaChunkData::CreateSegment(DWORD id) { return std::make_unique<COssiaChunk>(id, this); }

bool COssiaChunk::MatchesTool(DWORD flags, UINT, DWORD extra) const
{
    if (extra & 1) return false;
    return (flags & TOOL_FLAG_ALL) != 0;
}

bool COssiaChunk::Delete(COperationTransaction* transaction)
{
    CLongChunkData* record = GetData();
    return record ? record->Delete(transaction, 0) : false;
}

void COssiaChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int, std::vector<DWORD>& list, DWORD)
{
    if (!pool) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    // The sum is taken in 64 bits and clamped, so an extreme x stops at the int limits instead of
    // overflowing.
    const auto at = [x0](int x) { return static_cast<int>(std::clamp<long long>(static_cast<long long>(x0) + x, INT_MIN, INT_MAX)); };
    const int left = at(GetXBegin());
    item->Set(this, left, COssiaChunkData::kMiddleLine + 256, at(GetXEnd()), COssiaChunkData::kMiddleLine - 256, left);
    list.push_back(static_cast<DWORD>(index));
}

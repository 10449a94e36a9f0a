/*
 * Keeps, moves and saves a symbol whose height and staff share one placement word, and gives it a
 * link point. Edits of the word go through RecordVerticalPlacement, which adds an operation to the
 * history or stores the word at once; Drag does this before it moves the symbol sideways through
 * the base class. Link points take their x from an item already registered with the element, so
 * the items have to be built first.
 */
#include "score/elements/MeasureSimplePosChunk.h"

#include "render/layout/ItemBuilder.h"

#include "render/layout/ScreenItem.h"
#include "score/elements/DragDescriptor.h"
#include "score/model/Measure.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureChunkOperations.h"

#include <algorithm>
#include <limits>

CMeasureSimplePosChunk::CMeasureSimplePosChunk(DWORD tag, DWORD id, DWORD placement) : CMeasureChunk(tag, id), m_placement(placement) {}

DWORD CMeasureSimplePosChunk::WithDefaultStaff(DWORD placement)
{
    // 0x00000200, two steps up, becomes 0x08000200, while 0x01000200 already names a staff and
    // stays as it is.
    return (placement & kStaffMask) ? placement : placement | kOwnStaff;
}

void CMeasureSimplePosChunk::ChangeVerticalPlacement(COperationTransaction* transaction, DWORD placement)
{
    RecordVerticalPlacement(transaction, placement);
}

void CMeasureSimplePosChunk::RecordVerticalPlacement(COperationTransaction* transaction, DWORD placement)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpMeasureChunkSimplePosPitch>(this, placement));
        return;
    }
    m_placement = placement;
}

void CMeasureSimplePosChunk::Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction)
{
    if (drag.kind != CDragDescriptor::KIND_SYMBOL) return;
    RecordVerticalPlacement(transaction, value);
    int d = 0;
    // The height is already taken here, so in a measure without content width the symbol changes
    // its height but not its position.
    if (!PositionOfX(x, d)) return;
    CMeasure* measure = GetMeasure();
    const bool first = !drag.measures.empty() && drag.measures.front() == measure;
    const bool last = !drag.measures.empty() && drag.measures.back() == measure;
    if (d < 0 && !first) {
        if (CMeasure* previous = measure->GetPrevMeasure()) {
            ChangeMeasure(transaction, previous);
            // Wraps into the measure before: -100 becomes 32668, equally far from that measure's
            // end. However far the drag went, one call crosses one measure at most.
            d &= 0x7FFF;
        } else {
            d = 0;
        }
    } else if (d > kContentEnd && !last) {
        if (CMeasure* next = measure->GetNextMeasure()) {
            ChangeMeasure(transaction, next);
            // Subtracting and adding 1 keeps the result in 1..0x8000: 0x8001 becomes 1, and
            // 0x10000 becomes 0x8000 instead of 0.
            d = (d - 1) % kContentEnd + 1;
        } else {
            d = kContentEnd;
        }
    }
    ChangePosition(transaction, d);
}

bool CMeasureSimplePosChunk::Delete(COperationTransaction* transaction)
{
    if (transaction && transaction->HasHistory()) {
        // Changes nothing now; its inverse, run after the re-creation, gives the placement back.
        // The base shows the symbol before it records the deletion.
        RecordVerticalPlacement(transaction, m_placement);
    }
    return CMeasureChunk::Delete(transaction);
}

void CMeasureSimplePosChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureChunk::WriteBody(stream, markedOnly);
    stream.Write(m_placement, 4);
    stream.Write(IsHidden() ? 1 : 0, 1);
}

void CMeasureSimplePosChunk::Read(CQsnReadStream& stream)
{
    CMeasureChunk::Read(stream);
    m_placement = WithDefaultStaff(stream.ReadDword());
    // Older records have no byte for the flag; reading one there would take the first byte of
    // whatever follows.
    if (stream.GetVersion() >= kVersionHidden) SetHidden(stream.ReadByte() != 0);
}

int CMeasureSimplePosChunk::GetItemX(int xOffset) const { return SaturateToInt(static_cast<long long>(GetX()) + xOffset); }

int CMeasureSimplePosChunk::NewScreenItem(CScreenItemPool* pool, std::vector<DWORD>& list, long long x1, long long y1,
                                          long long x2, long long y2, int value)
{
    return NewClampedItem(*pool, list, this, x1, y1, x2, y2, value);
}

const CScreenItem* CMeasureSimplePosChunk::FindItemOn(const CLineStaff* lineStaff) const
{
    const CScreenItemPool* pool = GetScreenItemPool();
    if (!pool) return nullptr;
    for (DWORD index : GetScreenItems()) {
        const CScreenItem* item = pool->Get(static_cast<int>(index));
        if (item && (!lineStaff || item->lineStaff == lineStaff)) return item;
    }
    return nullptr;
}

CLinkPoint* CMeasureSimplePosChunk::BindSymbolPoint(CLinkPointPool* pool, std::vector<DWORD>& list, int x)
{
    if (!pool) return nullptr;
    const int index = pool->Alloc();
    CLinkPoint* point = pool->Get(index);
    point->Bind(x, static_cast<int>(m_placement), kLinkLayer, this, kSymbolLinkKind);
    list.push_back(static_cast<DWORD>(index));
    return point;
}

void CMeasureSimplePosChunk::BuildLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CLineStaff* lineStaff)
{
    // The item's value serves as the x, so a class that relies on this method must pass its x as
    // the value when it makes the item.
    if (const CScreenItem* item = FindItemOn(lineStaff)) BindSymbolPoint(pool, list, item->value);
}

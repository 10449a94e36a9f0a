/*
 * Moves the control points of arcs and sets a slur's lengthening through undo atoms. Each
 * constructor reads the record's present state and passes it to the base as the old value beside
 * the new one. When an atom or its inverse is applied, WriteValue gets the value to store and
 * casts the record again before touching it, so a record of the wrong type is left unchanged.
 */
#include "undo/ops/ArcOperations.h"

#include "score/spanning/ArcChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/SlurChunk.h"

namespace {

// A record that is no arc, or an index outside the point range, reads as (0, 0); SetArcPoint
// refuses the write on the same test.
std::pair<int, int> PresentPoint(const CLongChunkData* record, int index)
{
    const auto* arc = dynamic_cast<const CArcChunkData*>(record);
    if (!arc || index < 0 || index >= CArcChunkData::kPointCount) return {0, 0};
    const POINT p = arc->GetPoint(index);
    return {p.x, p.y};
}

// The record's bit is the opposite of the switch: bit 0 reads as on.
tagSlurExtension PresentExtension(const CLongChunkData* record)
{
    const auto* slur = dynamic_cast<const CSlurChunkData*>(record);
    if (!slur) return {};
    return {slur->GetExtendDuration(), slur->GetExtendDurationBit() == 0, slur->GetReservedFlag()};
}

} // namespace

COpArcChangePoint::COpArcChangePoint(CLongChunkData* record, int index, int x, int y)
    : CLongChunkValueOperation(record, PresentPoint(record, index), {x, y}), m_index(index)
{
    // Moving one point from (10, 5) to (12, 5) and then to (15, 6) leaves one atom from (10, 5) to
    // (15, 6).
    SetMergeKey(MERGE_KEY_POINT);
}

void COpArcChangePoint::WriteValue(const std::pair<int, int>& point) { SetArcPoint(Record(), m_index, point.first, point.second); }

// Passing the present reserved flag as the new one makes old and new agree in it.
COpSlurExtendDurationValue::COpSlurExtendDurationValue(CLongChunkData* record, int value, bool on)
    : COpSlurExtendDurationValue(record, value, on, PresentExtension(record).reserved)
{
}

COpSlurExtendDurationValue::COpSlurExtendDurationValue(CLongChunkData* record, int value, bool on, bool reserved)
    : CLongChunkValueOperation(record, PresentExtension(record), {value, on, reserved})
{
}

void COpSlurExtendDurationValue::WriteValue(const tagSlurExtension& extension)
{
    auto* slur = dynamic_cast<CSlurChunkData*>(Record());
    if (!slur) return;
    slur->SetExtendDuration(extension.value, extension.on);
    slur->SetReservedFlag(extension.reserved);
}

bool SetArcPoint(CLongChunkData* record, int index, int x, int y)
{
    auto* arc = dynamic_cast<CArcChunkData*>(record);
    if (!arc || index < 0 || index >= CArcChunkData::kPointCount) return false;
    arc->SetPoint(index, x, y);
    return true;
}

/*
 * Replaces the begin and end values of a tempo or dynamics record as one pair, begin first. The
 * constructors read the old pair from the record, and both the target check and the write cast the
 * record to the type they need, so one of another type is left unchanged.
 */
#include "undo/ops/DynamicsOperations.h"

#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"

namespace {

std::pair<int, int> TempoValuesOf(const CLongChunkData* record)
{
    // The cast gives null for a null record as well as for another type, and both yield the pair
    // 0, 0.
    const auto* tempo = dynamic_cast<const CTempoChunkData*>(record);
    return tempo ? std::pair{tempo->GetBeginValue(), tempo->GetEndValue()} : std::pair{0, 0};
}

std::pair<int, int> VelocitiesOf(const CLongChunkData* record)
{
    const auto* dynamics = dynamic_cast<const CDynamicsChunkData*>(record);
    return dynamics ? std::pair{dynamics->GetBeginValue(), dynamics->GetEndValue()} : std::pair{0, 0};
}

} // namespace

COpAccelBeginEndValues::COpAccelBeginEndValues(CLongChunkData* record, int begin, int end)
    : CLongChunkValueOperation(record, TempoValuesOf(record), {begin, end})
{
}

// This check tells a record of the wrong type from one whose values really are 0 and 0.
bool COpAccelBeginEndValues::HasTarget() const { return dynamic_cast<CTempoChunkData*>(Record()) != nullptr; }

void COpAccelBeginEndValues::WriteValue(const std::pair<int, int>& values)
{
    auto* tempo = dynamic_cast<CTempoChunkData*>(Record());
    if (!tempo) return;
    tempo->SetBeginValue(values.first);
    tempo->SetEndValue(values.second);
}

COpDynamicsBeginEndVelocity::COpDynamicsBeginEndVelocity(CLongChunkData* record, int begin, int end)
    : CLongChunkValueOperation(record, VelocitiesOf(record), {begin, end})
{
}

bool COpDynamicsBeginEndVelocity::HasTarget() const { return dynamic_cast<CDynamicsChunkData*>(Record()) != nullptr; }

void COpDynamicsBeginEndVelocity::WriteValue(const std::pair<int, int>& values)
{
    auto* dynamics = dynamic_cast<CDynamicsChunkData*>(Record());
    if (!dynamics) return;
    dynamics->SetBeginValue(values.first);
    dynamics->SetEndValue(values.second);
}

/*
 * Moves one end of a beam through an undo atom or directly, both by way of SetBeamPitch so that
 * the segments are updated either way.
 */
#include "undo/ops/BeamOperations.h"

#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/spanning/BeamChunk.h"

namespace {

int PitchOf(const CBeamChunkData* record, bool begin)
{
    if (!record) return 0;
    return begin ? record->GetBeginPitch() : record->GetEndPitch();
}

} // namespace

COpBeamPitchEx::COpBeamPitchEx(CBeamChunkData* record, bool begin, int position)
    : CLongChunkValueOperation(record, PitchOf(record, begin), position), m_begin(begin)
{
    // Moving the begin from 4 to 6 and then to 7 leaves one atom from 4 to 7.
    SetMergeKey(MERGE_KEY_POINT);
}

void COpBeamPitchEx::WriteValue(const int& position)
{
    if (auto* record = dynamic_cast<CBeamChunkData*>(Record())) SetBeamPitch(record, m_begin, position);
}

bool SetBeamPitch(CBeamChunkData* record, bool isBegin, int position)
{
    if (!record) return true;
    if (isBegin) record->SetBeginPitch(position);
    else record->SetEndPitch(position);
    // The stems follow the line at once; the layout recomputes the rest.
    record->UpdateSegments();
    return true;
}

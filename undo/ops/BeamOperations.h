// Undoable changes of a beam's two positions.
#pragma once

#include "undo/ops/LongChunkOperations.h"

class CBeamChunkData;

// One end's position (begin or end) of a beam record. Successive changes of the same end in one
// action merge; the other end, and atoms of other classes sharing the merge key, never do.
class COpBeamPitchEx : public CLongChunkValueOperation<COpBeamPitchEx, int> {
public:
    COpBeamPitchEx(CBeamChunkData* record, bool begin, int position);
    bool IsBegin() const { return m_begin; }
    DWORD GetMergeSubKey() const override { return m_begin ? 1 : 0; }

protected:
    void WriteValue(const int& position) override;

private:
    bool m_begin;
};

// The unrecorded path: the begin (isBegin) or end position of the record; true.
bool SetBeamPitch(CBeamChunkData* record, bool isBegin, int position);

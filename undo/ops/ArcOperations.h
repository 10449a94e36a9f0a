// Undoable changes of slurs and ties: one control point of an arc, and a slur's lengthening.
#pragma once

#include "undo/ops/LongChunkOperations.h"

#include <utility>

class CSlurChunkData;

// One control point (0 to 3) of a slur or tie: (x, y). Successive changes of one point merge when
// the earlier atom's new point is the later one's old point.
class COpArcChangePoint : public CLongChunkValueOperation<COpArcChangePoint, std::pair<int, int>> {
public:
    COpArcChangePoint(CLongChunkData* record, int index, int x, int y);
    DWORD GetMergeSubKey() const override { return static_cast<DWORD>(m_index); }
    int GetIndex() const { return m_index; }

protected:
    void WriteValue(const std::pair<int, int>& point) override;

private:
    int m_index;
};

// A slur's lengthening percentage with its switch (on: lengthening applies) and the slur's
// reserved flag, which the atom keeps so that an undone deletion brings it back.
struct tagSlurExtension {
    int value = 0;
    bool on = true;
    bool reserved = false;
    bool operator==(const tagSlurExtension&) const = default;
};

class COpSlurExtendDurationValue : public CLongChunkValueOperation<COpSlurExtendDurationValue, tagSlurExtension> {
public:
    // The reserved flag stays as it is.
    COpSlurExtendDurationValue(CLongChunkData* record, int value, bool on);
    COpSlurExtendDurationValue(CLongChunkData* record, int value, bool on, bool reserved);

protected:
    void WriteValue(const tagSlurExtension& extension) override;
};

// Writes the point into a "slu-" or "tie-" record; false for other records or an index out of 0..3.
bool SetArcPoint(CLongChunkData* record, int index, int x, int y);

// Undoable changes of the values of tempo-change lines (begin and end percentages) and of
// dynamics lines and hairpins (begin and end velocities): both values in one atom.
#pragma once

#include "undo/ops/LongChunkOperations.h"

#include <utility>

// An "acc-" record's begin and end tempo percentages.
class COpAccelBeginEndValues : public CLongChunkValueOperation<COpAccelBeginEndValues, std::pair<int, int>> {
public:
    COpAccelBeginEndValues(CLongChunkData* record, int begin, int end);

protected:
    bool HasTarget() const override;
    void WriteValue(const std::pair<int, int>& values) override;
};

// A "cre-" or "dyn-" record's begin and end velocities.
class COpDynamicsBeginEndVelocity : public CLongChunkValueOperation<COpDynamicsBeginEndVelocity, std::pair<int, int>> {
public:
    COpDynamicsBeginEndVelocity(CLongChunkData* record, int begin, int end);

protected:
    bool HasTarget() const override;
    void WriteValue(const std::pair<int, int>& values) override;
};

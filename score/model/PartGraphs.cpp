// The part's velocity and tempo graph edits: every measure of every staff narrows, resets or
// cleans up its values, each change recorded through the transaction the score opened.
#include "score/model/Part.h"

#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

namespace {

// True when the edit answered true for any measure of the grid; every measure is visited.
template <typename Edit> bool AnyMeasure(const CSystemManager* grid, Edit edit)
{
    bool any = false;
    for (int s = 0; grid && s < grid->GetStaffCount(); ++s) {
        const CStaff* staff = grid->GetStaff(s);
        for (int j = 0; staff && j < staff->GetMeasureCount(); ++j)
            if (CMeasure* measure = staff->GetMeasure(j)) any = edit(*measure) || any;
    }
    return any;
}

// The narrowing factors that change anything lie strictly between 0 and 1.
bool IsNarrowing(double factor) { return factor > 0.0 && factor < 1.0; }

} // namespace

bool CPart::CompressVelocities(COperationTransaction& transaction, double factor)
{
    if (!IsNarrowing(factor)) return false;
    return AnyMeasure(m_grid.get(), [&](CMeasure& m) { return m.SmoothVelocities(&transaction, factor); });
}

bool CPart::ResetVelocities(COperationTransaction& transaction)
{
    return AnyMeasure(m_grid.get(), [&](CMeasure& m) { return m.ResetVelocities(&transaction); });
}

bool CPart::CleanUpTempoMarks(COperationTransaction& transaction)
{
    return AnyMeasure(m_grid.get(), [&](CMeasure& m) { return m.DeleteUndisplayedTempoMarks(&transaction); });
}

bool CPart::CompressTempos(COperationTransaction& transaction, double factor)
{
    if (!IsNarrowing(factor)) return false;
    return AnyMeasure(m_grid.get(), [&](CMeasure& m) { return m.SmoothTempoMarks(&transaction, factor); });
}

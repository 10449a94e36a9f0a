// Undoable settings of a bar (CSystem), found again by the ids of its part and itself.
#pragma once

#include "undo/core/ValueSwapOperation.h"

class CSystem;

// One of the bar's layout parameters 0..4 or the time-signature lock (5).
class COpSystemFavSysParam : public CValueSwapOperation<COpSystemFavSysParam, int> {
public:
    COpSystemFavSysParam(CSystem* bar, int n, int value);
    DWORD GetMergeSubKey() const override { return static_cast<DWORD>(m_n); }

protected:
    void WriteValue(const int& value) override;

private:
    int m_n;
};

// The multi-rest count; the part's bars are renumbered.
class COpSystemSetMultiRest : public CValueSwapOperation<COpSystemSetMultiRest, int> {
public:
    COpSystemSetMultiRest(CSystem* bar, int count);

protected:
    void WriteValue(const int& count) override;
};

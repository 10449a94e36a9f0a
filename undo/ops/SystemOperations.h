// Undoable settings of a bar (CSystem), found again by the ids of its part and itself.
#pragma once

#include "undo/core/ScoreAtomOperation.h"
#include "undo/core/ValueSwapOperation.h"

#include <memory>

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

class CPart;

// A new bar with the held id at the index of the part's grid, with empty cells and a new barline
// with the held id: before the barline that ends the previous bar when the side flag is set (or
// at index 0), after it otherwise. Its path names the part only.
class COpSystemIns : public CScoreAtomOperation {
public:
    COpSystemIns(CPart* part, DWORD barId, DWORD barlineId, int index, bool side);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpSystemDel;
    COpSystemIns() = default;
    DWORD m_barId = 0;
    DWORD m_barlineId = 0;
    int m_index = 0;
    bool m_side = false;
};

// Takes the bar out of its part's grid. With the side flag its start barline goes and its end
// barline ends the previous bar; without it the end barline goes and the start barline starts the
// next bar (at the first bar the start barline always goes, so that re-insertion puts the barlines
// back in their order). What the bar's measures held is restored by the atoms recorded before.
class COpSystemDel : public CScoreAtomOperation {
public:
    COpSystemDel(CSystem* bar, bool side);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpSystemIns;
    COpSystemDel() = default;
    DWORD m_barlineId = 0;
    int m_index = 0;
    bool m_side = false;
};

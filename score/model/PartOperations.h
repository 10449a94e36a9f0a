// Undoable insertion and deletion of a part. Both go by the part's index in the score and
// re-create a part with the ids of its first staff, bar, measure and barlines; both always succeed.
#pragma once

#include "undo/core/ScoreAtomOperation.h"

struct CPartSkeletonIds {
    DWORD part = 0;
    DWORD staff = 0;
    DWORD system = 0;
    DWORD measure = 0;
    DWORD startBarline = 0;
    DWORD endBarline = 0;
};

class COpPartDel;

class COpPartIns : public CScoreAtomOperation {
public:
    COpPartIns(int index, const CPartSkeletonIds& ids);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Do() override;

protected:
    bool Apply() override;

private:
    friend class COpPartDel;
    int m_index;
    CPartSkeletonIds m_ids;
};

class COpPartDel : public CScoreAtomOperation {
public:
    COpPartDel(int index, const CPartSkeletonIds& ids);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Do() override;

protected:
    bool Apply() override;

private:
    friend class COpPartIns;
    int m_index;
    CPartSkeletonIds m_ids;
};

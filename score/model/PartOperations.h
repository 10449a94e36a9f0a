// Undoable changes of a part. Insertion and deletion go by the part's index in the score and
// re-create a part with the ids of its first staff, bar, measure and barlines; both always succeed.
// The other atoms find the part by its id.
#pragma once

#include "score/model/PageFormat.h"
#include "undo/core/ScoreAtomOperation.h"
#include "undo/core/ValueSwapOperation.h"

class CPart;
class CScore;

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

// The part's whole page format list becomes a copy of the new one; nothing is re-laid out.
class COpPartPageTemplates : public CValueSwapOperation<COpPartPageTemplates, CPageFormatList> {
public:
    COpPartPageTemplates(CPart* part, const CPageFormatList& formats);

protected:
    void WriteValue(const CPageFormatList& formats) override;
};

// The part's name.
class COpPartName : public CValueSwapOperation<COpPartName, CString> {
public:
    COpPartName(CPart* part, const CString& name);

protected:
    bool HasTarget() const override;
    void WriteValue(const CString& name) override;
};

// One part parameter: keys 0 and 1 are the header flags (0 or 1), 2 and 3 the header offsets;
// other keys change nothing.
class COpPartParam : public CValueSwapOperation<COpPartParam, int> {
public:
    COpPartParam(CPart* part, int key, int value);

protected:
    bool HasTarget() const override;
    void WriteValue(const int& value) override;

private:
    int m_key;
};

// The unrecorded paths of the part atoms; each answers true.
// A new part with these ids at the index (CScore::InsertPartAt).
bool InsertScorePart(CScore* score, int index, DWORD partId, DWORD staffId, DWORD systemId, DWORD measureId,
                     DWORD startBarlineId, DWORD endBarlineId);
bool SetPartName(CPart* part, const CString& name);
bool SetPartParam(CPart* part, int key, int value);

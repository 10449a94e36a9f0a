// Undoable changes of the score root's own settings. Each atom captures the old value from the
// live score and finds the score again through the document when it runs.
#pragma once

#include "library/data/TextStyles.h"
#include "undo/core/ScoreAtomOperation.h"

class CScore;

class COpScoreParam : public CScoreAtomOperation {
public:
    COpScoreParam(CScore* score, int key, int value);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    COpScoreParam(int key, int oldValue, int newValue, bool) : m_key(key), m_old(oldValue), m_new(newValue) {}
    int m_key;
    int m_old;
    int m_new;
};

class COpScoreDefaultTempo : public CScoreAtomOperation {
public:
    COpScoreDefaultTempo(CScore* score, int beatUnit, int dots, int bpm);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    struct Tempo {
        int beatUnit;
        int dots;
        int bpm;
    };
    COpScoreDefaultTempo(const Tempo& newTempo, const Tempo& oldTempo) : m_new(newTempo), m_old(oldTempo) {}
    Tempo m_new;
    Tempo m_old;
};

// The score's text style table becomes a copy of the new one.
class COpScoreTextStylesChange : public CScoreAtomOperation {
public:
    COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& newStyles);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    COpScoreTextStylesChange(const CETextStyleMgr& newStyles, const CETextStyleMgr& oldStyles)
        : m_new(newStyles), m_old(oldStyles)
    {
    }
    CETextStyleMgr m_new;
    CETextStyleMgr m_old;
};

// Part insertion and deletion go by the part's index in the score and re-create a part with the
// ids of its first staff, bar, measure and barlines. Both always succeed.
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

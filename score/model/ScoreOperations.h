// Undoable changes of the score root's own settings. Each atom captures the old value from the
// live score and finds the score again through the document when it runs.
#pragma once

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

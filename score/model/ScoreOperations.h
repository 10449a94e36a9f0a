// Undoable changes of the score root's own settings. Each atom captures the old value from the
// live score and finds the score again through the document when it runs.
#pragma once

#include "library/data/TextStyles.h"
#include "undo/core/ValueSwapOperation.h"

class CScore;

// One score parameter (key 0: the pristine flag).
class COpScoreParam : public CValueSwapOperation<COpScoreParam, int> {
public:
    COpScoreParam(CScore* score, int key, int value);

protected:
    void WriteValue(const int& value) override;

private:
    int m_key;
};

// The default tempo: beat unit, dots and beats per minute.
struct CScoreTempo {
    int beatUnit = 4;
    int dots = 0;
    int bpm = 120;
    bool operator==(const CScoreTempo&) const = default;
};

class COpScoreDefaultTempo : public CValueSwapOperation<COpScoreDefaultTempo, CScoreTempo> {
public:
    COpScoreDefaultTempo(CScore* score, int beatUnit, int dots, int bpm);

protected:
    void WriteValue(const CScoreTempo& tempo) override;
};

// The score's text style table becomes a copy of the new one.
class COpScoreTextStylesChange : public CValueSwapOperation<COpScoreTextStylesChange, CETextStyleMgr> {
public:
    COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& newStyles);

protected:
    void WriteValue(const CETextStyleMgr& styles) override;
};

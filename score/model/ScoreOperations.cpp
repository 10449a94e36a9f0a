#include "score/model/ScoreOperations.h"

#include "score/model/Score.h"

COpScoreParam::COpScoreParam(CScore* score, int key, int value)
    : CValueSwapOperation(score ? score->GetParam(key) : 0, value), m_key(key)
{
}

void COpScoreParam::WriteValue(const int& value) { GetScore()->SetParam(m_key, value); }

namespace {

CScoreTempo DefaultTempoOf(const CScore* score)
{
    CScoreTempo tempo;
    if (score) score->GetDefaultTempo(tempo.beatUnit, tempo.dots, tempo.bpm);
    return tempo;
}

CETextStyleMgr TextStylesOf(const CScore* score) { return score ? score->GetTextStyles() : CETextStyleMgr(); }

} // namespace

COpScoreDefaultTempo::COpScoreDefaultTempo(CScore* score, int beatUnit, int dots, int bpm)
    : CValueSwapOperation(DefaultTempoOf(score), CScoreTempo{beatUnit, dots, bpm})
{
}

void COpScoreDefaultTempo::WriteValue(const CScoreTempo& tempo)
{
    GetScore()->SetDefaultTempo(tempo.beatUnit, tempo.dots, tempo.bpm);
}

COpScoreTextStylesChange::COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& newStyles)
    : CValueSwapOperation(TextStylesOf(score), newStyles)
{
}

void COpScoreTextStylesChange::WriteValue(const CETextStyleMgr& styles) { GetScore()->SetTextStyles(styles); }

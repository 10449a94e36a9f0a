#include "score/model/ScoreOperations.h"

#include "score/model/Score.h"

COpScoreParam::COpScoreParam(CScore* score, int key, int value)
    : m_key(key), m_old(score ? score->GetParam(key) : 0), m_new(value)
{
}

std::unique_ptr<COperation> COpScoreParam::CreateInverse() const
{
    std::unique_ptr<COpScoreParam> inverse(new COpScoreParam(m_key, m_new, m_old, true));
    inverse->InitInverseOf(*this);
    return inverse;
}

bool COpScoreParam::Apply()
{
    GetScore()->SetParam(m_key, m_new);
    return true;
}

COpScoreDefaultTempo::COpScoreDefaultTempo(CScore* score, int beatUnit, int dots, int bpm) : m_new{beatUnit, dots, bpm}, m_old{4, 0, 120}
{
    if (score) score->GetDefaultTempo(m_old.beatUnit, m_old.dots, m_old.bpm);
}

std::unique_ptr<COperation> COpScoreDefaultTempo::CreateInverse() const
{
    std::unique_ptr<COpScoreDefaultTempo> inverse(new COpScoreDefaultTempo(m_old, m_new));
    inverse->InitInverseOf(*this);
    return inverse;
}

bool COpScoreDefaultTempo::Apply()
{
    GetScore()->SetDefaultTempo(m_new.beatUnit, m_new.dots, m_new.bpm);
    return true;
}

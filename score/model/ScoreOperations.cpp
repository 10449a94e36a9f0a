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

COpScoreTextStylesChange::COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& newStyles) : m_new(newStyles)
{
    if (score) m_old = score->GetTextStyles();
}

std::unique_ptr<COperation> COpScoreTextStylesChange::CreateInverse() const
{
    std::unique_ptr<COpScoreTextStylesChange> inverse(new COpScoreTextStylesChange(m_old, m_new));
    inverse->InitInverseOf(*this);
    return inverse;
}

bool COpScoreTextStylesChange::Apply()
{
    GetScore()->SetTextStyles(m_new);
    return true;
}

namespace {

void WriteSkeletonPath(CScorePath& path, const CPartSkeletonIds& ids)
{
    path.ids[SCORE_PATH_PART] = ids.part;
    path.ids[SCORE_PATH_SYSTEM] = ids.system;
    path.ids[SCORE_PATH_STAFF] = ids.staff;
    path.ids[SCORE_PATH_MEASURE] = ids.measure;
    path.ids[SCORE_PATH_ELEMENT] = ids.startBarline;
    path.ids[SCORE_PATH_CHILD] = ids.endBarline;
}

} // namespace

COpPartIns::COpPartIns(int index, const CPartSkeletonIds& ids) : m_index(index), m_ids(ids)
{
    WriteSkeletonPath(MutablePath(), ids);
}

std::unique_ptr<COperation> COpPartIns::CreateInverse() const
{
    auto inverse = std::make_unique<COpPartDel>(m_index, m_ids);
    inverse->InitInverseOf(*this);
    return inverse;
}

// The part does not exist before insertion, so there is no path to resolve.
bool COpPartIns::Do() { return Apply(); }

bool COpPartIns::Apply()
{
    if (CScore* score = GetScore())
        score->InsertPartAt(m_index, m_ids.part, m_ids.staff, m_ids.system, m_ids.measure, m_ids.startBarline, m_ids.endBarline);
    return true;
}

COpPartDel::COpPartDel(int index, const CPartSkeletonIds& ids) : m_index(index), m_ids(ids)
{
    WriteSkeletonPath(MutablePath(), ids);
}

std::unique_ptr<COperation> COpPartDel::CreateInverse() const
{
    auto inverse = std::make_unique<COpPartIns>(m_index, m_ids);
    inverse->InitInverseOf(*this);
    return inverse;
}

bool COpPartDel::Do() { return Apply(); }

bool COpPartDel::Apply()
{
    if (CScore* score = GetScore()) score->RemovePartAt(m_index);
    return true;
}

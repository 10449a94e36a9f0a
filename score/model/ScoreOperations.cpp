/*
 * Reads score-wide values for undo and writes them back. The swap-based atoms hand their base the
 * value found in the live score and the new one, and add the WriteValue that stores whichever is
 * wanted. The helper functions answer defaults for a null score, so building an atom does not
 * dereference it. The drum track atom stands apart: it keeps both settings and part ids itself and
 * looks the part up again when it runs.
 */
#include "score/model/ScoreOperations.h"

#include "score/model/Part.h"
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

namespace {

CScoreHeader HeaderOf(const CScore* score) { return score ? CScoreHeader{score->GetTitle(), score->GetComposer()} : CScoreHeader(); }

CInstrumentTemplateList TemplatesOf(CScore* score) { return score ? score->GetInstrumentTemplates() : CInstrumentTemplateList(); }

// -1 stands for no part and is tested before an id is looked up.
LONG PartIdOf(const CPart* part) { return part ? static_cast<LONG>(part->GetId()) : -1; }

} // namespace

COpScoreTitleComposer::COpScoreTitleComposer(CScore* score, const CString& title, const CString& composer)
    : CValueSwapOperation(HeaderOf(score), CScoreHeader{title, composer})
{
}

void COpScoreTitleComposer::WriteValue(const CScoreHeader& header)
{
    GetScore()->SetTitle(header.title);
    GetScore()->SetComposer(header.composer);
}

COpScoreVoicesChange::COpScoreVoicesChange(CScore* score, const CInstrumentTemplateList& templates)
    : CValueSwapOperation(TemplatesOf(score), templates)
{
}

void COpScoreVoicesChange::WriteValue(const CInstrumentTemplateList& templates) { GetScore()->SetInstrumentTemplates(templates); }

COpScoreDrumTrack::COpScoreDrumTrack(CScore* score, const CDrumTrackSettings& settings, CPart* part)
    : m_new(settings), m_oldPartId(score ? PartIdOf(score->GetDrumTrackPart()) : -1), m_newPartId(PartIdOf(part))
{
    if (score) m_old = score->GetDrumTrackSettings();
}

// Building the inverse reads the score as it stands, so its old settings and part are those in
// force now, while its new ones are this atom's old ones.
std::unique_ptr<COperation> COpScoreDrumTrack::CreateInverse() const
{
    CScore* score = GetScore();
    CPart* oldPart = score && m_oldPartId != -1 ? score->FindPart(static_cast<DWORD>(m_oldPartId)) : nullptr;
    // A null part passed here sets the inverse's new id to -1, which is why the id is put back
    // below.
    auto inverse = std::make_unique<COpScoreDrumTrack>(score, m_old, oldPart);
    inverse->InitInverseOf(*this);
    // A part that is gone now keeps its id, so that a later redo of what removed it can find it.
    if (!oldPart) inverse->m_newPartId = m_oldPartId;
    return inverse;
}

bool COpScoreDrumTrack::Apply()
{
    CScore* score = GetScore();
    // Without a score there is nothing to write, and the run still counts as done.
    if (!score) return true;
    CPart* part = m_newPartId != -1 ? score->FindPart(static_cast<DWORD>(m_newPartId)) : nullptr;
    score->SetDrumTrackSettings(&m_new, part);
    return true;
}

/*
 * Changes bar settings and inserts or removes whole bars as undoable atoms. The settings swap an
 * old and a new value on the bar found through the path; insertion and deletion are inverses that
 * exchange bar id, barline id, index and side flag, so a bar comes back in its place with the same
 * ids.
 */
#include "undo/ops/SystemOperations.h"

#include "score/model/Part.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

namespace {

CSystem* BarOf(const CScoreAtomOperation& atom) { return dynamic_cast<CSystem*>(atom.GetPathObject(SCORE_PATH_SYSTEM)); }

} // namespace

COpSystemFavSysParam::COpSystemFavSysParam(CSystem* bar, int n, int value)
    : CValueSwapOperation(bar ? bar->GetFavSysParam(n) : 0, value), m_n(n)
{
    CaptureSystem(bar, true);
}

void COpSystemFavSysParam::WriteValue(const int& value)
{
    if (CSystem* bar = BarOf(*this)) bar->SetFavSysParam(m_n, value);
}

COpSystemSetMultiRest::COpSystemSetMultiRest(CSystem* bar, int count)
    : CValueSwapOperation(bar ? bar->GetMultiRest() : 0, count)
{
    CaptureSystem(bar, true);
}

void COpSystemSetMultiRest::WriteValue(const int& count)
{
    if (CSystem* bar = BarOf(*this)) bar->SetMultiRest(count);
}

COpSystemIns::COpSystemIns(CPart* part, DWORD barId, DWORD barlineId, int index, bool side)
    : m_barId(barId), m_barlineId(barlineId), m_index(index), m_side(side)
{
    CapturePart(part);
}

std::unique_ptr<COperation> COpSystemIns::CreateInverse() const
{
    auto inverse = std::unique_ptr<COpSystemDel>(new COpSystemDel());
    inverse->InitInverseOf(*this);
    // The deletion looks its bar up through the path, so the id held in a member moves there.
    inverse->MutablePath().ids[SCORE_PATH_SYSTEM] = m_barId;
    inverse->m_barlineId = m_barlineId;
    inverse->m_index = m_index;
    // The new barline started the bar unless it came after the previous bar's end barline.
    inverse->m_side = m_side || m_index <= 0;
    return inverse;
}

bool COpSystemIns::Apply()
{
    auto* part = dynamic_cast<CPart*>(GetPathObject(SCORE_PATH_PART));
    CSystemManager* grid = part ? part->GetGrid() : nullptr;
    return grid && grid->InsertSystemAt(m_barId, m_barlineId, m_index, m_side) != nullptr;
}

COpSystemDel::COpSystemDel(CSystem* bar, bool side)
{
    CaptureSystem(bar, true);
    const CSystemManager* grid = bar ? bar->GetGrid() : nullptr;
    m_index = grid ? grid->IndexOfSystem(bar) : 0;
    // A bar missing from the grid is treated as index 0, which also makes the next line choose the
    // start barline.
    if (m_index == CSystemManager::kNotFound) m_index = 0;
    // The first bar has no previous bar to end, so side false at index 0 becomes true, matching
    // the rule in COpSystemIns::CreateInverse.
    m_side = side || m_index == 0;
    // Picks the barline that will go with the bar, so that re-insertion can give it the same id.
    const CBarlineChunk* barline = bar ? (m_side ? bar->GetStartBarline() : bar->GetEndBarline()) : nullptr;
    m_barlineId = barline ? barline->GetId() : 0;
}

std::unique_ptr<COperation> COpSystemDel::CreateInverse() const
{
    auto inverse = std::unique_ptr<COpSystemIns>(new COpSystemIns());
    inverse->InitInverseOf(*this);
    inverse->m_barId = GetPathId(SCORE_PATH_SYSTEM);
    inverse->MutablePath().ids[SCORE_PATH_SYSTEM] = 0;
    inverse->m_barlineId = m_barlineId;
    inverse->m_index = m_index;
    inverse->m_side = m_side;
    return inverse;
}

bool COpSystemDel::Apply()
{
    CSystem* bar = BarOf(*this);
    return bar && bar->RemoveFromGrid(m_side, nullptr);
}

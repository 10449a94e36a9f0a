#include "undo/ops/SystemOperations.h"

#include "score/model/Part.h"
#include "score/model/System.h"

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

#include "score/model/ScoreObjectFinder.h"

#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

namespace {

const CSystemManager* GridOf(CScoreObject* part)
{
    const auto* p = dynamic_cast<const CPart*>(part);
    return p ? p->GetGrid() : nullptr;
}

} // namespace

CScoreObject* CScoreModelFinder::FindPart(CScore* score, DWORD id) const { return score ? score->FindPart(id) : nullptr; }

CScoreObject* CScoreModelFinder::FindStaff(CScoreObject* part, DWORD id) const
{
    const CSystemManager* grid = GridOf(part);
    return grid ? grid->FindStaffById(id) : nullptr;
}

CScoreObject* CScoreModelFinder::FindSystem(CScoreObject* part, DWORD id) const
{
    const CSystemManager* grid = GridOf(part);
    return grid ? grid->FindSystemById(id) : nullptr;
}

CScoreObject* CScoreModelFinder::FindMeasureInSystem(CScoreObject*, DWORD) const { return nullptr; }
CScoreObject* CScoreModelFinder::FindMeasureInStaff(CScoreObject*, DWORD) const { return nullptr; }
CScoreObject* CScoreModelFinder::FindChunk(CScoreObject*, DWORD) const { return nullptr; }
CScoreObject* CScoreModelFinder::FindChild(CScoreObject*, DWORD) const { return nullptr; }

const IScoreObjectFinder* GetScoreModelFinder()
{
    static const CScoreModelFinder finder;
    return &finder;
}

/*
 * Turns a container and an object id into a live object, one level of the score at a time. A
 * caller starts with the score and feeds each result into the next lookup: part, then staff or
 * system, then measure, chunk and child. Since null is accepted as a container and gives null
 * again, such a chain can run to its end and be tested once.
 */
#include "score/model/ScoreObjectFinder.h"

#include "score/elements/Chunk.h"

#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

namespace {

// Null covers both a part argument of another class and a part that has no grid, so callers need
// one test.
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

CScoreObject* CScoreModelFinder::FindMeasureInSystem(CScoreObject* system, DWORD id) const
{
    const auto* bar = dynamic_cast<const CSystem*>(system);
    if (!bar) return nullptr;
    // A slot may hold no measure, so the pointer is tested before its id is read.
    for (int slot = 0; slot < bar->GetMeasureCount(); ++slot)
        if (CMeasure* m = bar->GetMeasure(slot); m && m->GetId() == id) return m;
    return nullptr;
}

CScoreObject* CScoreModelFinder::FindMeasureInStaff(CScoreObject* staff, DWORD id) const
{
    const auto* s = dynamic_cast<const CStaff*>(staff);
    return s ? s->FindMeasureById(id) : nullptr;
}

CScoreObject* CScoreModelFinder::FindChunk(CScoreObject* measure, DWORD id) const
{
    const auto* m = dynamic_cast<const CMeasure*>(measure);
    return m ? m->FindChunkById(id) : nullptr;
}

// Stems and rests are the children of a vertical event, notes those of a stem.
CScoreObject* CScoreModelFinder::FindChild(CScoreObject* parent, DWORD id) const
{
    auto* chunk = dynamic_cast<CChunk*>(parent);
    return chunk ? chunk->FindChild(id) : nullptr;
}

const IScoreObjectFinder* GetScoreModelFinder()
{
    // Built on the first call and kept until the program ends, so every caller gets the same
    // pointer and must not delete it.
    static const CScoreModelFinder finder;
    return &finder;
}

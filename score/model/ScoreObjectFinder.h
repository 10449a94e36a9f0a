// How undo atoms find the score model's objects again by object id: parts in the score, staves
// and bars in a part's grid, measures in a bar or a staff, elements (and the key signature) in a
// measure. Each lookup answers null for a container of another class or an id it does not hold.
#pragma once

#include "undo/core/UndoDocument.h"

class CScoreModelFinder : public IScoreObjectFinder {
public:
    CScoreObject* FindPart(CScore* score, DWORD id) const override;
    CScoreObject* FindStaff(CScoreObject* part, DWORD id) const override;
    CScoreObject* FindSystem(CScoreObject* part, DWORD id) const override;
    CScoreObject* FindMeasureInSystem(CScoreObject* system, DWORD id) const override;
    CScoreObject* FindMeasureInStaff(CScoreObject* staff, DWORD id) const override;
    CScoreObject* FindChunk(CScoreObject* measure, DWORD id) const override;
    CScoreObject* FindChild(CScoreObject* parent, DWORD id) const override;
};

// The one finder the documents of score models hand to their atoms.
const IScoreObjectFinder* GetScoreModelFinder();

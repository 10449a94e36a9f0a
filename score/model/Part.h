// The part as the score root sees it: an object of the score's part vector that knows its index
// and score, saves its records and recomputes its layout and times. The part's own record, its grid
// of bars and staves and its pagination are built on this base.
#pragma once

#include "score/model/ScoreObject.h"

#include <memory>

class CScore;
class CQsnWriteStream;
class COperationTransaction;

class CPart : public CScoreObject {
public:
    explicit CPart(DWORD id) : CScoreObject(TAG_PART, id) {}

    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    CScore* GetScore() const { return m_score; }
    void SetScore(CScore* score) { m_score = score; }

    // Called on every loaded part before it takes its slot in the score.
    virtual void PrepareForLoad(CScore* score) { m_score = score; }
    // Writes the part's record and then the records of everything it holds.
    virtual void Save(CQsnWriteStream& writer, bool markedOnly) = 0;
    // Lays the part out onto its pages in the score's page mode.
    virtual void Paginate(int pageMode) = 0;
    virtual void RecalcTimes() = 0;
    virtual void RelinkKeysAndClefs() = 0;

    // A new part's first content: one staff and one bar holding one measure between a start and an
    // end barline, with these ids.
    virtual void Init(CScore* score, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId,
                      DWORD endBarlineId) = 0;
    // A copy of the part and everything it holds, for another score.
    virtual std::unique_ptr<CPart> Clone(CScore* newScore) const = 0;
    // Empties the part through the transaction, records its removal and ends the action.
    virtual void Delete(COperationTransaction& transaction) = 0;
    // Scales the part's sizes by percent, recording through the transaction.
    virtual void Scale(COperationTransaction& transaction, int percent) = 0;

private:
    int m_index = -1;
    CScore* m_score = nullptr;
};

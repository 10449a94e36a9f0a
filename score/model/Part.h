// The part as the score root sees it: an object of the score's part vector that knows its index
// and score, saves its records and recomputes its layout and times. The part's own record, its grid
// of bars and staves and its pagination are built on this base.
#pragma once

#include "score/model/ScoreObject.h"

class CScore;
class CQsnWriteStream;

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

private:
    int m_index = -1;
    CScore* m_score = nullptr;
};

// CMeasureChunk: the base of the elements that stand in one measure at a horizontal position: the
// owning measure and the position, in 1/32768 of the measure's content width (0 = start of the
// content, 0x8000 = its end). The measure owns the element through its element list; the element
// only points back to it.
#pragma once

#include "score/elements/Chunk.h"

constexpr DWORD TAG_VERT = MakeTag("vert");
constexpr DWORD TAG_META = MakeTag("meta");

class CMeasure;
class CStaff;
class COperationTransaction;

class CMeasureChunk : public CChunk {
public:
    static constexpr int kContentEnd = 0x8000;

    CMeasureChunk(DWORD tag, DWORD id);
    // The measure is not touched: it owns the element and is the one that lets it go.
    ~CMeasureChunk() override;

    CMeasure* GetMeasure() const { return m_measure; }
    int GetPosition() const { return m_position; }
    void SetPosition(int position) { m_position = position; }

    // Makes the measure the element's measure; false when it already is. The measure's AddChunk
    // is what places the element in its list and calls this.
    virtual bool AttachToMeasure(CMeasure* measure);
    // Forgets the measure; false when it is not the element's. The measure's RemoveChunk calls it.
    virtual bool DetachFromMeasure(CMeasure* measure);

    // Moves the element inside its measure. With an undo history the move is an operation of the
    // undo subsystem; without one the position is stored and the measure re-sorted.
    virtual void ChangePosition(COperationTransaction* transaction, int position);

    // Content left + content width x position / 32768, truncated; 0 without a measure.
    int GetX() const;
    CStaff* GetStaff() const;
    // Bar index in the high half, position in the low half: elements compare bar first.
    long long GetTimeKey() const;
    // The measure id of the record (linked-id row 0); 0 before a record was read.
    DWORD GetPendingMeasureId() const;

    void InitLinks() override;
    // The measure's id (0 while detached) and the position.
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;
    // A measure candidate whose id is the record's becomes the element's measure (the measure
    // itself decides whether it takes the element).
    void ResolveLink(CLinkCandidate& candidate) override;

private:
    CMeasure* m_measure = nullptr;
    int m_position = 0;
};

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
class IPropertiesOwner;

class CMeasureChunk : public CChunk {
public:
    static constexpr int kContentEnd = 0x8000;

    CMeasureChunk(DWORD tag, DWORD id);
    // The measure is not touched: it owns the element and is the one that lets it go.
    ~CMeasureChunk() override;

    CMeasure* GetMeasure() const { return m_measure; }
    int GetPosition() const { return m_position; }

    virtual bool IsLongChunk() const { return false; }
    // Whether the element is a visiting chunk of a spanning element of the kinds that visit.
    virtual bool IsVisitingLongChunk() const;
    // Whether the element is written with its measure. Copies that an owner elsewhere makes
    // again after every load (visiting events, pedal copies, continuation pieces) are not.
    virtual bool IsStored() const { return true; }
    virtual void UnhighlightAll() { Unhighlight(); }
    virtual void SetText(const CString&) {}
    virtual CString GetText() const { return CString(); }
    // Makes the measure the element's measure; false when it already is. The measure's AddChunk
    // is what places the element in its list and calls this.
    virtual bool AttachToMeasure(CMeasure* measure);
    // Forgets the measure; false when it is not the element's. The measure's RemoveChunk calls it.
    virtual bool DetachFromMeasure(CMeasure* measure);
    // Creates the element's screen items for its measure on a line staff, at the measure's x
    // offset, and appends their indices to the list. Flags: 2 when the measure starts a line; a
    // clef in force at a measure start gets 1, plus 0x80 when it stands in an earlier measure.
    virtual void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list,
                                   DWORD flags);
    // Whether the layout gives the element items: shown, or hidden while the score's layout shows
    // hidden symbols.
    bool GetsScreenItems() const;
    // Moves the element to another measure (when it differs), then to the position.
    virtual void ChangeMeasureAndPosition(COperationTransaction* transaction, CMeasure* measure, int position);
    // Moves the element inside its measure: recorded with an undo history (successive moves of
    // one action merge); without one the position is stored, the measure re-sorted and its
    // pitches and times recomputed.
    virtual void ChangePosition(COperationTransaction* transaction, int position);
    // Whether the element may stand at the position; when not, proposal is the nearest allowed one.
    virtual bool CanPlaceAt(int position, int& proposal) const;
    // Moves the element into another measure's list (kept at its position), recorded with a
    // history. Without one the old measure hands the element to the new one; a detached element,
    // owned by nobody here, stays where it is.
    virtual void ChangeMeasure(COperationTransaction* transaction, CMeasure* measure);
    virtual DWORD GetVerticalPlacement() const { return 0; }
    virtual void ChangeVerticalPlacement(COperationTransaction*, DWORD) {}
    // Brings the element to the other's position, moving the other too when only a position that
    // both accept will do; false (nothing moved) when none is found.
    virtual bool MoveToPositionOf(COperationTransaction* transaction, CMeasureChunk* other);
    // Stores the position, nothing else.
    virtual void SetPosition(int position) { m_position = position; }
    virtual void RearrangeNotes() {}
    // Whether the element (a vertical event: its part of that tag, 0 = any) is selected.
    virtual bool HasSelectedPart(DWORD) const { return IsSelected() != 0; }
    // The document's properties through measure, bar, part and score; null without a document.
    virtual IPropertiesOwner* GetDocProperties() const;
    // Start time inside the measure (43008 per quarter note), interpolated between the vertical
    // events around the element. A vertical event answers its own start time (its class overrides
    // this); the base answers 0 for one rather than asking its neighbours, which would ask it back.
    virtual int GetTime() const;

    // Kind 1: horizontal move, clamped to the content (0..0x8000) and to what CanPlaceAt allows.
    // Kind 8: the first measure of the drag takes the value as its vertical position.
    void Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction) override;
    // Without a history the measure removes and destroys the element; with one, the element is
    // shown again and its deletion recorded (so undo re-creates it hidden as it was). Nothing may
    // use the element after a true answer.
    bool Delete(COperationTransaction* transaction) override;
    // Shows or hides the element: directly without a history, else in the recorded step "Change
    // chunk visibility".
    void ChangeHidden(COperationTransaction* transaction, bool hidden);
    bool IsMeasureChunk() const override { return true; }

    // Content left + content width x position / 32768, truncated and kept within the int range; 0
    // without a measure.
    int GetX() const;
    CStaff* GetStaff() const;
    // Bar index in the high half, position in the low half: elements compare bar first.
    long long GetTimeKey() const;
    // The measure id of the record (linked-id row 0); 0 before a record was read.
    DWORD GetPendingMeasureId() const;

    // (x - content left) / content width x 32768, truncated toward zero; false (nothing computed)
    // when the measure has no content width.
    bool PositionOfX(int x, int& position) const;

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

// CMeasureSimplePosChunk: a positioned symbol with a vertical placement word of its own (tempo
// marks, chord symbols, texts and the small symbols). The word holds the height in 1/256 of a staff
// step in its low 24 bits and, in the bits of kStaffMask, the staff it is measured from. Unlike
// other elements a symbol may stand before the content (negative position) or after it (beyond
// 0x8000).
#pragma once

#include "score/elements/MeasureChunk.h"

class CMeasureSimplePosChunk : public CMeasureChunk {
public:
    static constexpr DWORD kOwnStaff = 0x08000000;
    static constexpr DWORD kNextStaff = 0x01000000;
    static constexpr DWORD kPreviousStaff = 0x20000000;
    static constexpr DWORD kStaffMask = 0x2F000000;
    // Files from this version on carry the hidden flag.
    static constexpr WORD kVersionHidden = 582;

    CMeasureSimplePosChunk(DWORD tag, DWORD id, DWORD placement);

    // A word without staff bits is measured from the element's own staff.
    static DWORD WithDefaultStaff(DWORD placement);

    void SetVerticalPlacement(DWORD placement) { m_placement = placement; }
    DWORD GetVerticalPlacement() const override { return m_placement; }
    void ChangeVerticalPlacement(COperationTransaction* transaction, DWORD placement) override;
    // Stores the word directly without a history; with one the change is recorded (successive
    // changes of one action merge).
    void RecordVerticalPlacement(COperationTransaction* transaction, DWORD placement);

    // Kind 7: takes the dragged word and moves along the drag's measures: before the content of a
    // measure that is not the first of the drag to the previous measure of the staff, after the
    // content of one that is not the last to the next; in the first or last measure the position
    // may lie outside the content.
    void Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction) override;
    bool Delete(COperationTransaction* transaction) override;

    // The measure body, the placement word and the hidden flag.
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

private:
    DWORD m_placement;
};

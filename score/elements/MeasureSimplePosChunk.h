// CMeasureSimplePosChunk: a positioned symbol with a vertical placement word of its own (tempo
// marks, chord symbols, texts and the small symbols). The word holds the height in 1/256 of a staff
// step in its low 24 bits and, in the bits of kStaffMask, the staff it is measured from. Unlike
// other elements a symbol may stand before the content (negative position) or after it (beyond
// 0x8000).
#pragma once

#include "score/elements/MeasureChunk.h"

class CLinkPoint;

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

    // One symbol point (layer 3, kind 7) at the element's x on the line staff and its placement
    // word. The x is that of the element's item on the line staff (its first item when the line
    // staff is null); an element without such an item makes none.
    void BuildLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CLineStaff* lineStaff) override;

    static constexpr int kLinkLayer = 3;
    static constexpr int kSymbolLinkKind = 7;

protected:
    // The placement word as items measure it: with its staff bits, as the line staff's hit test
    // and drag rectangle give a pointer's position (a word without them is never hit).
    int GetPlacementHeight() const { return static_cast<int>(m_placement & kHeightMask); }
    // The element's x on a line whose measure starts at the x offset (GetX + offset, within int).
    int GetItemX(int xOffset) const;
    // A new item of the pool set to the rectangle (each value kept within int) and value, and
    // registered with the element; its index is appended to the list. Answers the index.
    int NewScreenItem(CScreenItemPool* pool, std::vector<DWORD>& list, long long x1, long long y1, long long x2,
                      long long y2, int value);
    // The element's first item on the line staff (with a null line staff its first item); null
    // when none.
    const CScreenItem* FindItemOn(const CLineStaff* lineStaff) const;
    // The symbol point at the x; answers the point or null without a pool.
    CLinkPoint* BindSymbolPoint(CLinkPointPool* pool, std::vector<DWORD>& list, int x);

private:
    static constexpr DWORD kHeightMask = 0x2FFFFFFF;

    DWORD m_placement;
};

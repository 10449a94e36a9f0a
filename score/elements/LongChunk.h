// CLongChunk: one run-time segment of a spanning element, the piece of the element in one bar.
// It stands in that bar's measure at position 0x7FFF (after the other elements), is rebuilt from
// the anchors whenever they or the layout change, and never reaches the file. Each kind derives
// its segment class, which draws the piece.
#pragma once

#include "score/elements/MeasureChunk.h"

class CLinkPoint;
class CLongChunkData;

class CLongChunk : public CMeasureChunk {
public:
    static constexpr int kSegmentPosition = 0x7FFF;

    // The record's list of segments is kept by the record (BuildSegments).
    CLongChunk(DWORD tag, DWORD id, CLongChunkData* data);
    // Leaves the record's segment list.
    ~CLongChunk() override;

    CLongChunkData* GetData() const { return m_data; }
    // First (last) of the record's segments.
    bool HoldsStart() const;
    bool HoldsEnd() const;
    virtual int GetLinkPointPitch() const;

    BOOL IsSelected() const override;
    void Select() override;
    void Deselect() override;
    bool IsHidden() const override;
    void SetHidden(bool hidden) override;
    DWORD GetDataId() const override;
    int GetVoice() const override { return -1; }
    // Segments never reach the file.
    void Write(CQsnWriteStream&, bool) override {}
    bool IsStored() const override { return false; }
    bool IsLongChunk() const override { return true; }
    // Points of kind 5 (start) at the item's left edge and 6 (end) at its right edge, layer 3,
    // flag 2, the record's extension in the spare word.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;

    // Dragging one of the segment's link points: the point's kind is read as drag bits (1 the
    // start, 2 the end, 4 the base pitch). With bit 4 the base pitch changes; the end anchor with
    // bit 2, else the start anchor with bit 1, moves to x less the point's extension.
    virtual void DragPoint(const CLinkPoint& point, int x, int pitch, COperationTransaction* transaction);

    int GetXBegin() const { return m_xBegin; }
    int GetXEnd() const { return m_xEnd; }
    void SetXRange(int begin, int end)
    {
        m_xBegin = begin;
        m_xEnd = end;
    }
    void SetLengths(int before, int after)
    {
        m_lengthBefore = before;
        m_lengthAfter = after;
    }
    int GetStartExtension(int lineSpacing) const;
    int GetEndExtension(int lineSpacing) const;
    // Measured from the element's drawn start (end), extension included.
    int GetLengthBefore(int lineSpacing) const;
    int GetLengthAfter(int lineSpacing) const;
    int GetRawLengthBefore() const { return m_lengthBefore; }
    int GetRawLengthAfter() const { return m_lengthAfter; }

protected:
    // The segment's one item of a word or text line: from x begin to x end plus the end extension,
    // 256 below to 512 above the pitch; stored values may be anything, so the sums saturate.
    void BuildLineItem(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, int pitch);
    // The segment's deletion: its record deletes itself.
    bool DeleteRecord(COperationTransaction* transaction);

private:
    friend class CLongChunkData;

    CLongChunkData* m_data;
    int m_xBegin = 0;
    int m_xEnd = 0;
    int m_lengthBefore = 0;
    int m_lengthAfter = 0;
};

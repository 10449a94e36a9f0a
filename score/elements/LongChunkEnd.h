// CLongChunkEnd: an anchor of a spanning element, the measure element where the element starts
// ("[" tag) or ends ("]" tag). It draws nothing; it only places the element in the music and
// links to the element's data record.
#pragma once

#include "score/elements/MeasureChunk.h"

class CLineStaff;
class CLongChunkData;

class CLongChunkEnd : public CMeasureChunk {
public:
    CLongChunkEnd(DWORD tag, DWORD id);
    // The data record forgets the anchor.
    ~CLongChunkEnd() override;

    // Whether the tag is one of the anchor tags "acc[" .. "tup]".
    static bool IsAnchorTag(DWORD tag);
    bool IsStart() const { return (GetTag() & 0xFF) == '['; }

    CLongChunkData* GetData() const { return m_data; }
    // The link alone (the record keeps its side through AttachAnchor and DetachAnchor).
    void SetData(CLongChunkData* data) { m_data = data; }

    // Sets its own flag and passes a differing value on to the record (which passes it back to
    // both anchors; the values then agree, which ends the recursion).
    void SetMarked(BOOL on) override;
    // Marks itself for a listed voice that is its voice.
    void SelectIfVoice(const int* voices, int count);

    // Deletes the whole element through its record; false without a record.
    bool Delete(COperationTransaction* transaction) override;

    // Moves the anchor to a position relative to its measure, carrying into the previous or next
    // measure of the staff (one measure at most, and not past the line staff's first or last
    // measure), showing a hidden measure it enters; the start anchor stays before the end anchor
    // in one measure. The record then reacts (AfterAnchorMoved).
    void ChangeLinePosition(CLineStaff* lineStaff, int position, COperationTransaction* transaction);
    // Moves the anchor to x (from the line staff's left edge) when its measure is on the line
    // staff, then rebuilds the record's segments.
    void ChangeX(int x, CLineStaff* lineStaff, COperationTransaction* transaction);

    void Read(CQsnReadStream& stream) override;
    // The candidate with the stored record id becomes the pending record; others go to the
    // measure-element rule.
    void ResolveLink(CLinkCandidate& candidate) override;
    void InitLinks() override;
    // The measure-element body, then the record id (0 without one).
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void BuildMeasureItems(CScreenItemPool*, int, int, std::vector<DWORD>&, DWORD) override {}
    // The record's voice; -1 without a record.
    int GetVoice() const override;
    UINT GetToolId() const override { return 0; }
    bool IsLongChunkEnd() const override { return true; }
    DWORD GetPendingDataId() const;
    // The old-format reader's setter of the pending record id (row 1), sizing the table first.
    void SetDataLinkId(DWORD id);

private:
    friend class CLongChunkData;

    CLongChunkData* m_data = nullptr;
    CLongChunkData* m_pendingData = nullptr;   // named by the file; never followed until confirmed
};

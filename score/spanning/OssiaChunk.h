// Ossia ranges: on an ossia staff, the stretches where that staff is shown. The record ("oss-")
// is bounded by two anchors ("oss[", "oss]"); its segments ("oss~") give the line staff the x
// ranges in which the ossia staff is drawn. It draws nothing itself, has no properties and keeps
// its height at the staff's middle line.
#pragma once

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

constexpr DWORD TAG_OSSIA = MakeTag("oss-");
constexpr DWORD TAG_OSSIA_START = MakeTag("oss[");
constexpr DWORD TAG_OSSIA_END = MakeTag("oss]");
constexpr DWORD TAG_OSSIA_RANGE = MakeTag("oss~");

class COssiaChunkData : public CLongChunkData {
public:
    static constexpr int kMiddleLine = 0x8800400;
    // Anchors closer to a bar edge than 5 % of the bar snap to the edge.
    static constexpr int kSnapStart = 1638;
    static constexpr int kSnapEnd = 31130;
    static constexpr int kBarEnd = 0x7FFF;

    explicit COssiaChunkData(DWORD id) : CLongChunkData(TAG_OSSIA, id) {}

    bool IsValid() const override { return true; }
    // A start at 0 runs from the bar's left edge, an end at 0x7FFF to its full width; other
    // anchors give their own x.
    void UpdateSegments() override;
    // Snaps both anchors to the bar edges, then keeps the start before the end in one bar.
    void AfterAnchorMoved(COperationTransaction* transaction) override;
    bool HasBasePitch() const override { return true; }
    int GetBasePitch() const override { return kMiddleLine; }
    // The height cannot change.
    void ChangeBasePitch(COperationTransaction*, int) override {}
    // Shown first when hidden, the anchors' deletions, then the record's; no label of its own.
    bool Delete(COperationTransaction* transaction, int flag) override;

protected:
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;
};

class COssiaChunk : public CLongChunk {
public:
    COssiaChunk(DWORD id, COssiaChunkData* record) : CLongChunk(TAG_OSSIA_RANGE, id, record) {}

    // Never matches with extra bit 0; otherwise only for every element (mode bit 8).
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override { return 0; }
    bool Delete(COperationTransaction* transaction) override;
    int GetLinkPointPitch() const override { return COssiaChunkData::kMiddleLine; }
    // One step above to one step below the middle line, from bar x + x begin to bar x + x end.
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
};

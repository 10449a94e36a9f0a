// Hairpins ("dyn-", anchors "dyn[" and "dyn]", segments "dyn~"): dynamics lines drawn as a wedge
// whose arms meet at the base position at the closed end and stand the opening above and below
// it at the open end. A crescendo (kind 1) opens to the right, a decrescendo to the left; a wedge
// over several bars is one wedge cut into bar slices.
#pragma once

#include "score/spanning/CrescendoChunk.h"

class CLinkPoint;

class CHairpinChunkData : public CDynamicsChunkData {
public:
    static constexpr int kDefaultOpening = 512;
    // A dragged opening never falls below half a staff step.
    static constexpr int kMinDraggedOpening = 128;

    CHairpinChunkData(DWORD id, int kind);
    ~CHairpinChunkData() override;

    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    bool IsValid() const override { return true; }
    void UpdateSegments() override;
    int GetMainProperty() const override { return m_opening; }
    void SetMainProperty(int opening) override { m_opening = opening; }
    int GetOpening() const { return m_opening; }
    // Sum of the segments' lengths, at least 1.
    int GetTotalLength() const { return m_totalLength; }
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;

protected:
    void RecordResetAtoms(COperationTransaction* transaction) override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    int m_opening = kDefaultOpening;
    int m_totalLength = 1;
};

class CHarpinChunk : public CLongChunk {
public:
    static constexpr UINT kToolCrescendo = 16504;
    static constexpr UINT kToolDecrescendo = 16505;
    // Drag bit of the shape handles (the arm tips).
    static constexpr int kDragShape = 8;

    CHarpinChunk(DWORD id, CHairpinChunkData* data);

    CHairpinChunkData* GetHairpin() const;
    int GetVoice() const override;
    UINT GetToolId() const override;
    bool MatchesTool(DWORD mask, UINT toolId, DWORD flags) const override;
    bool Delete(COperationTransaction* transaction) override;
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    // The closed end gets one point (kind 5 or 6), the open end one per arm tip (26 and 42 at the
    // right, 25 and 41 at the left).
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    // A point's kind read as drag bits: 8 the opening (measured from the base position before any
    // move), then 4 the base position, then 2 the end or 1 the start anchor.
    void DragHandle(const CLinkPoint& point, int x, int pitch, COperationTransaction* transaction);
};

// CArcChunkData and CArcChunk: what slurs and ties share. The record keeps the four control points
// of one cubic curve from the element's start to its end: point 0 the start (its y a fine position
// word; its x is not drawn but kept), points 1 and 2 the two handles (horizontal distance from
// their end, inwards, and a vertical offset added to the end's fine position), point 3 the end (its
// x the element's total length, its y a fine position word).
#pragma once

#include "platform/core/Types.h"
#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

#include <array>

class CArcChunkData : public CLongChunkData {
public:
    static constexpr int kPointCount = 4;
    // The common body and four points of 8 bytes.
    static constexpr size_t kArcBodySize = kCommonBodySize + 32;
    static constexpr int kDefaultHandleX = 1200;
    static constexpr int kDefaultHandleY = -256;

    CArcChunkData(DWORD tag, DWORD id);

    POINT GetPoint(int index) const;
    void SetPoint(int index, int x, int y);
    const std::array<POINT, kPointCount>& GetPoints() const { return m_points; }
    // Point 0's y for the start, point 3's for the end.
    int GetEndPosition(bool start) const;
    // Records the end point's new y (its x kept); what the transaction's Add answers, or true
    // when set directly without a history.
    bool ChangeEndPosition(COperationTransaction* transaction, bool start, int y);

    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;

protected:
    // The part of every arc's deletion: with a history the four present points as atoms (their
    // inverses put a re-created record's shape back); without one nothing changes.
    void RecordArcDeletion(COperationTransaction* transaction);

private:
    std::array<POINT, kPointCount> m_points{};
};

class CArcChunk : public CLongChunk {
public:
    CArcChunk(DWORD tag, DWORD id, CLongChunkData* data) : CLongChunk(tag, id, data) {}
    // The whole element's deletion.
    bool Delete(COperationTransaction* transaction) override;

protected:
    // The segment's item from left to right (x the item's anchor), over the heights of the arc's
    // ends and of its two handles (relative to their ends); null when the pool has no room.
    CScreenItem* AddArcItem(CScreenItemPool* pool, std::vector<DWORD>& list, const CArcChunkData& arc, long long left, long long right,
                            long long x);
};

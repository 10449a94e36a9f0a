/*
 * Keeps the four control points of slurs and ties, moves them between memory and the file, and
 * reserves the screen item of one arc segment. Read and WriteBody take the common record body
 * first and then the points in index order, so the two must change together. An edit of an end
 * goes through the transaction when it has a history and is stored directly otherwise. AddArcItem
 * turns the points into a bounding box for the layout.
 */
#include "score/spanning/ArcChunk.h"

#include "render/layout/ScreenItem.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/ArcOperations.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

CArcChunkData::CArcChunkData(DWORD tag, DWORD id) : CLongChunkData(tag, id)
{
    // Only the handles get a default; points 0 and 3 stay at zero until they are read or set.
    m_points[1] = {kDefaultHandleX, kDefaultHandleY};
    m_points[2] = {kDefaultHandleX, kDefaultHandleY};
}

POINT CArcChunkData::GetPoint(int index) const
{
    // An index outside 0 to 3 reads as the origin, and SetPoint ignores it.
    return index >= 0 && index < kPointCount ? m_points[static_cast<size_t>(index)] : POINT{0, 0};
}

void CArcChunkData::SetPoint(int index, int x, int y)
{
    if (index < 0 || index >= kPointCount) return;
    m_points[static_cast<size_t>(index)] = {x, y};
}

int CArcChunkData::GetEndPosition(bool start) const { return start ? m_points[0].y : m_points[3].y; }

bool CArcChunkData::ChangeEndPosition(COperationTransaction* transaction, bool start, int y)
{
    const int index = start ? 0 : 3;
    // The x goes along unchanged, because at point 3 it holds the element's total length.
    const int x = m_points[static_cast<size_t>(index)].x;
    if (!transaction || !transaction->HasHistory()) {
        SetPoint(index, x, y);
        return true;
    }
    return transaction->Add(std::make_unique<COpArcChangePoint>(this, index, x, y));
}

void CArcChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    for (POINT& p : m_points) {
        // The cast through 32 signed bits keeps negative offsets: 0xFFFFFF00 reads as -256.
        p.x = static_cast<int32_t>(stream.ReadDword());
        p.y = static_cast<int32_t>(stream.ReadDword());
    }
}

void CArcChunkData::WriteBody(CQsnWriteStream& stream)
{
    CLongChunkData::WriteBody(stream);
    for (const POINT& p : m_points) {
        stream.Write(static_cast<DWORD>(p.x), 4);
        stream.Write(static_cast<DWORD>(p.y), 4);
    }
}

void CArcChunkData::RecordArcDeletion(COperationTransaction* transaction)
{
    // Without a history SetArcPoint would only store the present values again: nothing to do.
    if (!transaction || !transaction->HasHistory()) return;
    for (int i = 0; i < kPointCount; ++i) {
        const POINT p = GetPoint(i);
        transaction->Add(std::make_unique<COpArcChangePoint>(this, i, p.x, p.y));
    }
}

bool CArcChunk::Delete(COperationTransaction* transaction) { return DeleteRecord(transaction); }

CScreenItem* CArcChunk::AddArcItem(CScreenItemPool* pool, std::vector<DWORD>& list, const CArcChunkData& arc, long long left,
                                   long long right, long long x)
{
    const auto clamped = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
    const POINT p0 = arc.GetPoint(0);
    const POINT p1 = arc.GetPoint(1);
    const POINT p2 = arc.GetPoint(2);
    const POINT p3 = arc.GetPoint(3);
    // Handle heights are relative, so each is added to its own end: an end at 1000 with a handle
    // of -256 gives 744. The sums are made in 64 bits, as two large 32-bit values could overflow.
    const long long ys[] = {p0.y, static_cast<long long>(p0.y) + p1.y, p3.y, static_cast<long long>(p3.y) + p2.y};
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return nullptr;
    item->Set(this, clamped(left), clamped(*std::min_element(std::begin(ys), std::end(ys))), clamped(right),
              clamped(*std::max_element(std::begin(ys), std::end(ys))), clamped(x));
    list.push_back(static_cast<DWORD>(index));
    return item;
}

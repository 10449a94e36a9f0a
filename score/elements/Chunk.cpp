/*
 * Keeps an element's lists of pool indices in step with the pooled layout records they name.
 * Adding stores the index and the pool; removing cuts the record's ties before the pool gets it
 * back. Each list has one pool pointer, replaced by every add, so all indices in a list must come
 * from the same pool.
 */
#include "score/elements/Chunk.h"

#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/MeasureChunk.h"
#include "score/stream/QsnStream.h"

#include <algorithm>

// Each removal erases the index before any early return, so both loops end even when the pool is
// null or a record now belongs to another element.
CChunk::~CChunk()
{
    // Non-virtual calls: the derived parts are gone already.
    while (!m_screenItems.empty()) CChunk::RemoveScreenItem(m_screenItems.back(), true);
    while (!m_linkPoints.empty()) CChunk::RemoveLinkPoint(m_linkPoints.back(), true);
}

void CChunk::AddLinkPoint(CLinkPointPool* pool, DWORD index)
{
    m_linkPointPool = pool;
    m_linkPoints.push_back(index);
}

void CChunk::RemoveLinkPoint(DWORD index, bool free)
{
    const auto it = std::find(m_linkPoints.begin(), m_linkPoints.end(), index);
    if (it == m_linkPoints.end()) return;
    m_linkPoints.erase(it);
    const int i = static_cast<int>(index);
    CLinkPoint* point = m_linkPointPool ? m_linkPointPool->Get(i) : nullptr;
    // A record handed out again to another element is not this element's any more.
    if (!point || !point->pool || point->element != this) return;
    point->element = nullptr;
    // Without free the record stays allocated and on its line staff, merely ownerless.
    if (!free) return;
    if (point->lineStaff) point->lineStaff->RemoveLinkPoint(i);
    point->lineStaff = nullptr;
    // The partner is cleared only if it still points back: when 5 names 9, point 9 loses its
    // partner only while that is 5.
    if (CLinkPoint* other = point->GetPartner(); other && other->partner == i) other->partner = -1;
    // A null pool marks the record as unused; the check above relies on it to skip stale indices.
    point->pool = nullptr;
    m_linkPointPool->PushFree(i);
}

void CChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!item || !m_screenItemPool) return;
    for (const DWORD index : m_screenItems) {
        const CScreenItem* own = m_screenItemPool->Get(static_cast<int>(index));
        if (!own || own->lineStaff != item->lineStaff) continue;
        if (own == item) BuildLinkPoints(pool, list, item->lineStaff);
        return;
    }
}

void CChunk::BuildLineStartLink(CLinkPointPool* pool, std::vector<DWORD>& list, const CScreenItem* lineItem)
{
    const CLineStaff* lineStaff = lineItem ? lineItem->lineStaff : nullptr;
    if (!pool || !lineStaff || !lineStaff->HasLyrics()) return;
    const int index = pool->Alloc();
    pool->Get(index)->Bind(0, lineStaff->GetLyricPosition(), 1, this, 8);
    list.push_back(static_cast<DWORD>(index));
}

void CChunk::Drag(const CDragDescriptor&, int, DWORD, COperationTransaction*) {}

void CChunk::RemoveScreenItem(DWORD index, bool free)
{
    const auto it = std::find(m_screenItems.begin(), m_screenItems.end(), index);
    if (it == m_screenItems.end()) return;
    m_screenItems.erase(it);
    const int i = static_cast<int>(index);
    CScreenItem* item = m_screenItemPool ? m_screenItemPool->Get(i) : nullptr;
    if (!item || !item->pool || item->element != this) return;
    item->element = nullptr;
    if (!free) return;
    if (item->lineStaff) item->lineStaff->RemoveScreenItem(i);
    item->lineStaff = nullptr;
    item->pool = nullptr;
    m_screenItemPool->PushFree(i);
}

void CChunk::AddScreenItem(CScreenItemPool* pool, DWORD index)
{
    m_screenItemPool = pool;
    m_screenItems.push_back(index);
}

void CChunk::Write(CQsnWriteStream& stream, bool markedOnly)
{
    stream.BeginRecord(GetTag(), GetId());
    WriteBody(stream, markedOnly);
    stream.EndRecord();
    // Runs after the record is closed, so the children's records follow this one instead of
    // nesting in it.
    WriteChildren(stream, markedOnly);
}

// Only ever grows the table, so repeated calls change nothing.
void CChunk::InitLinks()
{
    // A vertical event's own set-up goes on to give its rows six ids: its first block has room
    // for them (the block it would grow to).
    if (LinkedIds().size() < 3) LinkedIds().resize(3, GetTag() == TAG_VERT ? 6 : 0);
}

void CChunk::Read(CQsnReadStream&) { InitLinks(); }

#include "score/elements/Chunk.h"

#include "render/layout/ScreenItem.h"

#include "score/stream/QsnStream.h"

#include <algorithm>

CChunk::~CChunk() = default;

void CChunk::AddLinkPoint(CLinkPointPool* pool, DWORD index)
{
    m_linkPointPool = pool;
    m_linkPoints.push_back(index);
}

void CChunk::RemoveLinkPoint(DWORD index, bool)
{
    const auto it = std::find(m_linkPoints.begin(), m_linkPoints.end(), index);
    if (it != m_linkPoints.end()) m_linkPoints.erase(it);
}

void CChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, const CScreenItem& item)
{
    BuildLinkPoints(pool, list, item.lineStaff);
}

void CChunk::Drag(const CDragDescriptor&, int, DWORD, COperationTransaction*) {}

void CChunk::RemoveScreenItem(DWORD index, bool)
{
    const auto it = std::find(m_screenItems.begin(), m_screenItems.end(), index);
    if (it != m_screenItems.end()) m_screenItems.erase(it);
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
    WriteChildren(stream, markedOnly);
}

void CChunk::InitLinks()
{
    if (LinkedIds().size() < 3) LinkedIds().resize(3);
}

void CChunk::Read(CQsnReadStream&) { InitLinks(); }

#include "score/elements/SimpleMeasureChunk.h"

#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"

void CSimpleMeasureChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    if (!pool || !GetsScreenItems()) return;
    const long long x = GetItemX(xOffset);
    const long long placement = GetPlacementHeight();
    NewScreenItem(pool, list, x - unit / 2, placement - GetExtentBelow() * 256LL, x + static_cast<long long>(m_width) * unit,
                  placement + GetExtentAbove() * 256LL, static_cast<int>(x));
}

bool CSimpleMeasureChunk::Delete(COperationTransaction* transaction)
{
    // With a history: step 44040 with COpMeasureChunkSimplePosPitch and COpSimpleMeasureChunkDel
    // (undo operations).
    if (transaction && transaction->HasHistory()) return false;
    return CMeasureChunk::Delete(transaction);
}

void CSimpleMeasureChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureSimplePosChunk::WriteBody(stream, markedOnly);
    stream.Write(m_kind, 2);
}

void CSimpleMeasureChunk::Read(CQsnReadStream& stream)
{
    CMeasureSimplePosChunk::Read(stream);
    m_kind = stream.ReadWord();
}

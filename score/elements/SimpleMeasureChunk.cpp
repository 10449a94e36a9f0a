#include "score/elements/SimpleMeasureChunk.h"

#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"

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

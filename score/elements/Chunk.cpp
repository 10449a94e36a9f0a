#include "score/elements/Chunk.h"

#include "score/stream/QsnStream.h"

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

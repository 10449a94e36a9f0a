// Registration of the trill lines, tuplets and octave lines.
#include "score/spanning/All8Chunk.h"
#include "score/spanning/SpanningKinds.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TupletChunk.h"
#include "undo/ops/LongChunkOperations.h"

void RegisterOrnamentLineKinds(QsnCreatorMap& creators)
{
    // The file's factory makes empty records (an octave line of kind 0 takes its kind when read).
    creators[TAG_TRILL_DATA] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTrillChunkData>(id); };
    creators[TAG_TUPLET_DATA] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTupletChunkData>(id); };
    creators[TAG_OCTAVE_DATA] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CAll8ChunkData>(id, 0); };
    RegisterLongChunkDataMaker(TAG_TRILL_DATA, [](DWORD id, int) -> std::unique_ptr<CLongChunkData> { return std::make_unique<CTrillChunkData>(id); });
    RegisterLongChunkDataMaker(TAG_TUPLET_DATA, [](DWORD id, int) -> std::unique_ptr<CLongChunkData> { return std::make_unique<CTupletChunkData>(id); });
    RegisterLongChunkDataMaker(TAG_OCTAVE_DATA,
                               [](DWORD id, int kind) -> std::unique_ptr<CLongChunkData> { return std::make_unique<CAll8ChunkData>(id, kind); });
}

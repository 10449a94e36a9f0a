// Registration of the tempo-change lines ("acc-"), crescendo text lines ("cre-") and hairpins
// ("dyn-"): their factory creators (constructed as loading expects, kind 0) and their makers.
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/HairpinChunk.h"
#include "score/spanning/SpanningKinds.h"
#include "undo/ops/LongChunkOperations.h"

namespace {

template <class Record>
void RegisterKind(QsnCreatorMap& creators, DWORD tag)
{
    creators[tag] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<Record>(id, 0); };
    RegisterLongChunkDataMaker(tag, [](DWORD id, int kind) -> std::unique_ptr<CLongChunkData> { return std::make_unique<Record>(id, kind); });
}

} // namespace

void RegisterDynamicsKinds(QsnCreatorMap& creators)
{
    RegisterKind<CAccelerandoChunkData>(creators, MakeTag("acc-"));
    RegisterKind<CCrescendoChunkData>(creators, MakeTag("cre-"));
    RegisterKind<CHairpinChunkData>(creators, MakeTag("dyn-"));
}

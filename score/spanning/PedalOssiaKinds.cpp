// Registration of the long pedal lines, their steps and the ossia ranges.
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/OssiaChunk.h"
#include "score/spanning/SpanningKinds.h"
#include "undo/ops/LongChunkOperations.h"

// Fills two tables: creators, from which the file's objects are made by tag, and the makers of
// long records, which also receive a kind. A tag missing from one of them cannot be made that way.
void RegisterPedalOssiaKinds(QsnCreatorMap& creators)
{
    // The file factory makes an empty pedal of kind 0; its Read sets the stored kind.
    creators[TAG_LONG_PEDAL] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CLongPedalChunkData>(id, 0); };
    // A step gets no maker of long records: it joins an existing pedal through the member handlers
    // below.
    creators[TAG_PEDAL_STEP] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CLongPedalStepChunk>(id); };
    creators[TAG_OSSIA] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<COssiaChunkData>(id); };
    RegisterLongChunkDataMaker(TAG_LONG_PEDAL, [](DWORD id, int kind) -> std::unique_ptr<CLongChunkData> {
        return std::make_unique<CLongPedalChunkData>(id, kind);
    });
    // Ossia ranges have no kinds, so the argument is ignored.
    RegisterLongChunkDataMaker(TAG_OSSIA, [](DWORD id, int) -> std::unique_ptr<CLongChunkData> { return std::make_unique<COssiaChunkData>(id); });
    // A pedal's members are its steps.
    RegisterLongChunkMemberHandlers(
        TAG_LONG_PEDAL,
        [](CLongChunkData* record, CScoreObject* member) {
            // A wrong type or a null pointer makes the cast null, and the handler reports false
            // with nothing changed.
            auto* pedal = dynamic_cast<CLongPedalChunkData*>(record);
            auto* step = dynamic_cast<CLongPedalStepChunk*>(member);
            if (!pedal || !step) return false;
            pedal->AddStep(step);
            // The segments depend on the steps, so they are rebuilt after each change of members.
            pedal->BuildSegments();
            return true;
        },
        [](CLongChunkData* record, CScoreObject* member) {
            auto* pedal = dynamic_cast<CLongPedalChunkData*>(record);
            auto* step = dynamic_cast<CLongPedalStepChunk*>(member);
            // A step held by another pedal is refused, so neither pedal changes.
            if (!pedal || !step || step->GetRecord() != pedal) return false;
            pedal->RemoveStep(step);
            pedal->BuildSegments();
            return true;
        });
}

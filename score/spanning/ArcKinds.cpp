// The slur and tie kinds: record creators for loading, makers for the create atoms, and the tie's
// note members.
#include "score/elements/NoteChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/SpanningKinds.h"
#include "score/spanning/TieChunk.h"
#include "undo/ops/LongChunkOperations.h"

// Fills the loader's creator map and the makers by tag. Both makers ignore their second argument,
// since an arc's constructor takes the id alone. Ties also get a join and a leave handler for
// notes; slurs register none here.
void RegisterArcKinds(QsnCreatorMap& creators)
{
    creators[CSlurChunkData::kTag] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CSlurChunkData>(id); };
    creators[CTieChunkData::kTag] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTieChunkData>(id); };
    RegisterLongChunkDataMaker(CSlurChunkData::kTag, [](DWORD id, int) -> std::unique_ptr<CLongChunkData> {
        return std::make_unique<CSlurChunkData>(id);
    });
    RegisterLongChunkDataMaker(CTieChunkData::kTag, [](DWORD id, int) -> std::unique_ptr<CLongChunkData> {
        return std::make_unique<CTieChunkData>(id);
    });
    RegisterLongChunkMemberHandlers(
        CTieChunkData::kTag,
        [](CLongChunkData* record, CScoreObject* member) {
            auto* tie = dynamic_cast<CTieChunkData*>(record);
            auto* note = dynamic_cast<CNoteChunk*>(member);
            // A record that is no tie or a member that is no note is refused before anything
            // changes, and the false tells the caller that nothing joined.
            if (!tie || !note) return false;
            tie->AttachNote(note);
            // The segments are built after the note is attached, so that they follow the new
            // member; leaving keeps the same order.
            tie->BuildSegments();
            return true;
        },
        [](CLongChunkData* record, CScoreObject* member) {
            auto* tie = dynamic_cast<CTieChunkData*>(record);
            auto* note = dynamic_cast<CNoteChunk*>(member);
            if (!tie || !note) return false;
            tie->DetachNote(note);
            tie->BuildSegments();
            return true;
        });
}

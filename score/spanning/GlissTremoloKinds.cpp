// Registration of the glissando and the two-chord tremolo: record creators, makers of the empty
// records and the member handlers (notes join a glissando, stems a tremolo).
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/spanning/GlissChunk.h"
#include "score/spanning/LongTremoloChunk.h"
#include "score/spanning/SpanningKinds.h"
#include "undo/ops/LongChunkOperations.h"

// Makes glissandi and two-chord tremolos known by tag to the code that creates records and joins
// members to them. The creators put into the given map and the registered makers build the same
// empty records from an id; the makers ignore the kind, as neither record has one. The member
// handlers take general objects, check their types and pass them to the record's own attach and
// detach methods.
void RegisterGlissTremoloKinds(QsnCreatorMap& creators)
{
    creators[TAG_GLISS_DATA] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CGlissChunkData>(id); };
    creators[TAG_TREMOLO_DATA] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> {
        return std::make_unique<CLongTremoloChunkData>(id);
    };
    RegisterLongChunkDataMaker(TAG_GLISS_DATA, [](DWORD id, int) -> std::unique_ptr<CLongChunkData> { return std::make_unique<CGlissChunkData>(id); });
    RegisterLongChunkDataMaker(TAG_TREMOLO_DATA,
                               [](DWORD id, int) -> std::unique_ptr<CLongChunkData> { return std::make_unique<CLongTremoloChunkData>(id); });
    RegisterLongChunkMemberHandlers(
        TAG_GLISS_DATA,
        [](CLongChunkData* record, CScoreObject* member) {
            // A record or member of another type makes the cast null and the handler answers
            // false; otherwise AttachNote decides, including which end the note takes.
            auto* gliss = dynamic_cast<CGlissChunkData*>(record);
            auto* note = dynamic_cast<CNoteChunk*>(member);
            return gliss && note && gliss->AttachNote(note);
        },
        [](CLongChunkData* record, CScoreObject* member) {
            auto* gliss = dynamic_cast<CGlissChunkData*>(record);
            auto* note = dynamic_cast<CNoteChunk*>(member);
            // DetachNote returns nothing and silently ignores a foreign note, so membership is
            // tested first to give the caller a true answer.
            if (!gliss || !note || (note != gliss->GetStartNote() && note != gliss->GetEndNote())) return false;
            gliss->DetachNote(note);
            return true;
        });
    RegisterLongChunkMemberHandlers(
        TAG_TREMOLO_DATA,
        [](CLongChunkData* record, CScoreObject* member) {
            auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(record);
            auto* stem = dynamic_cast<CStemChunk*>(member);
            return tremolo && stem && tremolo->AttachStem(stem);
        },
        [](CLongChunkData* record, CScoreObject* member) {
            auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(record);
            auto* stem = dynamic_cast<CStemChunk*>(member);
            // Same rule for stems: true is returned only if the stem was one of the tremolo's two.
            if (!tremolo || !stem || (stem != tremolo->GetFirstStem() && stem != tremolo->GetSecondStem())) return false;
            tremolo->DetachStem(stem);
            return true;
        });
}

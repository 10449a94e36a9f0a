// CMeasure: finding and inserting vertical events, and the lyric lines their verses need.
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureChunkOperations.h"

#include <algorithm>
#include <cstdlib>

CVerticalEventChunk* CMeasure::FindNearestVert(int position, int direction) const
{
    CVerticalEventChunk* best = nullptr;
    long long bestDistance = 0;
    for (const auto& chunk : m_chunks) {
        if (chunk->GetTag() != TAG_VERT) continue;
        const long long at = chunk->GetPosition();
        if ((direction < 0 && at > position) || (direction > 0 && at < position)) continue;
        const long long distance = std::llabs(at - position);
        // The list is in position order: once the distance grows it only grows further.
        if (best && distance > bestDistance) break;
        if (!best || distance < bestDistance) {
            best = static_cast<CVerticalEventChunk*>(chunk.get());
            bestDistance = distance;
        }
    }
    return best;
}

CVerticalEventChunk* CMeasure::InsertVerticalEvent(COperationTransaction* transaction, int position)
{
    if (GetChunkCount() >= kMaxChunks) return nullptr;
    if (transaction && transaction->HasHistory()) {
        const DWORD id = transaction->NewObjectId();
        if (!transaction->Add(std::make_unique<COpMeasureChunkIns>(this, TAG_VERT, position, id, 0))) return nullptr;
        return dynamic_cast<CVerticalEventChunk*>(FindChunkById(id));
    }
    // Ids come from the document's counter; a measure outside a grid asks the transaction.
    CSystemManager* grid = GetSystemManager();
    const DWORD id = grid ? grid->NewObjectId() : transaction ? transaction->NewObjectId() : 0;
    auto event = std::make_unique<CVerticalEventChunk>(id);
    event->SetPosition(position);
    return static_cast<CVerticalEventChunk*>(AddChunk(std::move(event)));
}


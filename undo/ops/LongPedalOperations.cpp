/*
 * Builds a pedal step or an ossia range in one call, through transaction atoms when
 * Records(transaction) holds and through the direct create functions otherwise. Ids are drawn
 * first and the new object is then looked up by id, since neither route hands back a pointer. That
 * lookup decides whether the step is joined to its record, or the anchors are added to the range.
 */
#include "undo/ops/LongPedalOperations.h"

#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/elements/LongChunkData.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/OssiaChunk.h"
#include "score/stream/ScoreDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/LongChunkOperations.h"
#include "undo/ops/MeasureChunkOperations.h"

namespace {

// From the transaction, else from the staff's counter; 0 without either.
DWORD NewId(COperationTransaction* transaction, const CStaff* staff)
{
    if (transaction) return transaction->NewObjectId();
    DWORD* counter = staff ? staff->GetIdCounter() : nullptr;
    return counter ? NextObjectId(*counter) : 0;
}

} // namespace

CLongPedalStepChunk* CreatePedalStep(COperationTransaction* transaction, CMeasure* bar, int position, CLongPedalChunkData* record)
{
    if (!bar || !record) return nullptr;
    const DWORD id = NewId(transaction, bar->GetStaff());
    // Without an id the function stops before the bar is changed.
    if (id == 0) return nullptr;
    if (Records(transaction)) transaction->Add(std::make_unique<COpMeasureChunkIns>(bar, TAG_PEDAL_STEP, position, id, 0));
    else CreateMeasureChunk(TAG_PEDAL_STEP, id, bar, position, 0);
    // The results of Add and CreateMeasureChunk are not read; this lookup notices a refusal, for
    // example by a bar that is already full.
    auto* step = dynamic_cast<CLongPedalStepChunk*>(bar->FindChunkById(id));
    if (!step) return nullptr;
    record->AssociateMember(transaction, step);
    return step;
}

COssiaChunkData* CreateOssia(COperationTransaction* transaction, CMeasure* startBar, int startPosition, CMeasure* endBar,
                             int endPosition)
{
    CStaff* staff = startBar ? startBar->GetStaff() : nullptr;
    if (!staff || !endBar) return nullptr;
    const DWORD id = NewId(transaction, staff);
    const DWORD startId = NewId(transaction, staff);
    const DWORD endId = NewId(transaction, staff);
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, TAG_OSSIA, id, 0));
    else CreateLongChunkData(staff, TAG_OSSIA, id, 0);
    auto* record = dynamic_cast<COssiaChunkData*>(staff->FindLongChunkData(id));
    if (!record) return nullptr;
    // The anchors follow the record because their creation needs it. The recorded route finds it
    // by id from each bar's staff, then across the part, so the end bar may lie in another staff
    // of that part.
    if (Records(transaction)) {
        transaction->Add(std::make_unique<COpLongChunkEndCreate>(record, startBar, TAG_OSSIA_START, startId, startPosition));
        transaction->Add(std::make_unique<COpLongChunkEndCreate>(record, endBar, TAG_OSSIA_END, endId, endPosition));
    } else {
        CreateLongChunkEnd(record, startBar, TAG_OSSIA_START, startId, startPosition);
        CreateLongChunkEnd(record, endBar, TAG_OSSIA_END, endId, endPosition);
    }
    return record;
}

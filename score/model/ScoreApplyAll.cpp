// "Apply to all" of the range dialogs: one value given to every spanning element or measure
// symbol of a kind in the whole score, each through the element's own change operation, so that
// the whole change is one undo step.
#include "score/model/Score.h"

#include "res/strings/StringIds.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "undo/core/OperationTransaction.h"

namespace {

bool IsDynamicsKind(int kind) { return kind == CDynamicsChunkData::KIND_CRESCENDO || kind == CDynamicsChunkData::KIND_DECRESCENDO; }

bool IsTempoChangeKind(int kind)
{
    return kind == CAccelerandoChunkData::KIND_ACCELERANDO || kind == CAccelerandoChunkData::KIND_DECELERANDO ||
           kind == CAccelerandoChunkData::KIND_RITENUTO;
}

// Every measure of every part, bar by bar.
template <typename Visit> void ForEachMeasure(const CScore& score, Visit visit)
{
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* grid = part ? part->GetGrid() : nullptr;
        if (!grid) continue;
        for (int j = 0; j < grid->GetSystemCount(); ++j) {
            const CSystem* bar = grid->GetSystem(j);
            if (!bar) continue;
            for (int s = 0; s < bar->GetMeasureCount(); ++s)
                if (CMeasure* measure = bar->GetMeasure(s)) visit(*measure);
        }
    }
}

} // namespace

void CScore::SetAllHairpinVelocities(COperationTransaction& transaction, int kind, int begin, int end)
{
    if (IsDynamicsKind(kind)) ChangeHairpinVelocities(transaction, kind, begin, end);
}

void CScore::SetAllCrescendoVelocities(COperationTransaction& transaction, int kind, int begin, int end)
{
    if (IsDynamicsKind(kind)) ChangeCrescendoVelocities(transaction, kind, begin, end);
}

void CScore::SetAllAccelerandoValues(COperationTransaction& transaction, int kind, int begin, int end)
{
    if (IsTempoChangeKind(kind)) ChangeAccelerandoValues(transaction, kind, begin, end);
}

void CScore::SetAllSlurExtensions(COperationTransaction& transaction, int value, bool on)
{
    // The staves hand both values on to each slur's own change.
    ChangeSlurDurations(transaction, value, on ? 1 : 0);
}

void CScore::SetAllDynamicVolumes(COperationTransaction& transaction, int kind, int velocity)
{
    transaction.Begin(IDS_DYNAMIC_SYMBOL_PROPERTIES);
    ForEachMeasure(*this, [&](CMeasure& measure) { measure.SetDynamicsVolume(&transaction, velocity, kind); });
    transaction.End();
}

void CScore::SetAllTempoSymbolTempos(COperationTransaction& transaction, int kind, int bpm)
{
    transaction.Begin(IDS_TEMPO_PROPERTIES);
    ForEachMeasure(*this, [&](CMeasure& measure) { measure.SetTempoSymbolsTempo(&transaction, bpm, kind); });
    transaction.End();
}

// A staff's part in restructuring: measure slots, exchanges of cells and the ossia staves that
// exchanges between main staves need.
#include "score/elements/MeasureChunk.h"
#include "score/model/Measure.h"
#include "score/elements/ClefChunk.h"
#include "score/spanning/OssiaChunk.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureOperations.h"
#include "undo/ops/StaffOperations.h"

void CStaff::RemoveMeasureSlot(int bar)
{
    if (bar < 0 || bar >= GetMeasureCount()) return;
    m_measures.erase(m_measures.begin() + bar);
}

bool CStaff::SwapMeasures(COperationTransaction& transaction, CStaff* staffA, CSystem* barA, CStaff* staffB, CSystem* barB)
{
    if (!staffA || !staffB || !barA || !barB) return false;
    return transaction.Add(std::make_unique<COpSwapMeasures>(staffA, barA, staffB, barB));
}

namespace {

// A new ossia staff of the kind at the index, with measures in every bar; with a model whose
// first measure exists every new measure takes its sizes.
CStaff* InsertOssiaStaff(CStaff& main, COperationTransaction& transaction, int index, int kind, const CStaff* model)
{
    CSystemManager* grid = main.GetGrid();
    if (!grid || !grid->CanAddStaff()) return nullptr;
    const DWORD id = grid->NewObjectId();
    if (!transaction.Add(std::make_unique<COpStaffIns>(main.GetPart(), index, id, kind))) return nullptr;
    CStaff* staff = grid->CreateStaffMeasures(transaction, id, nullptr);
    const CMeasure* first = model ? model->GetMeasure(0) : nullptr;
    if (!staff || !first) return staff;
    staff->ChangeMeasureSizes(transaction, first->GetParam(CMeasure::PARAM_SPACE_ABOVE),
                              first->GetParam(CMeasure::PARAM_SPACE_BELOW), first->GetParam(CMeasure::PARAM_STAFF_SPACE));
    return staff;
}

} // namespace

CStaff* CStaff::GetOrCreateOssiaAbove(COperationTransaction& transaction, int i, const CStaff* model)
{
    const int count = CountOssiaAbove();
    if (m_kind != KIND_MAIN || i < 0 || i > count) return nullptr;
    if (i < count) return GetOssiaAbove(i);
    // Inserted at this staff's index: directly above it, the nearest of the ossia staves above.
    return InsertOssiaStaff(*this, transaction, m_index, KIND_OSSIA_ABOVE, model);
}

CStaff* CStaff::GetOrCreateOssiaBelow(COperationTransaction& transaction, int i, const CStaff* model)
{
    const int count = CountOssiaBelow();
    if (m_kind != KIND_MAIN || i < 0 || i > count) return nullptr;
    if (i < count) return GetOssiaBelow(i);
    return InsertOssiaStaff(*this, transaction, m_index + count + 1, KIND_OSSIA_BELOW, model);
}

bool CStaff::SyncOssiaVisibility(COperationTransaction& transaction)
{
    if (m_kind == KIND_MAIN) return true;
    bool reached = false;
    for (int j = 0; j < GetMeasureCount(); ++j) {
        CMeasure* m = GetMeasure(j);
        if (!m) continue;
        if (m->HasChunkWithTag(TAG_OSSIA_RANGE)) {
            reached = true;
            if (!m->IsVisible()) m->ChangeVisibility(transaction, true);
            continue;
        }
        if (!m->IsVisible()) continue;
        for (int c = m->GetChunkCount() - 1; c >= 0; --c) {
            if (c >= m->GetChunkCount()) continue;   // a deletion took more than one element
            CMeasureChunk* chunk = m->GetChunk(c);
            if (chunk->GetTag() != TAG_CLEF && !chunk->IsLongChunk()) chunk->Delete(&transaction);
        }
        m->ChangeVisibility(transaction, false);
    }
    return reached;
}

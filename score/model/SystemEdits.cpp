// A bar's deletion and removal from its grid, and the queries over its measures that the grid
// edits use.
#include "score/elements/BarlineChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/SystemOperations.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/BarlineOperations.h"
#include "undo/ops/SystemOperations.h"

#include <vector>

CMeasure* CSystem::GetMainMeasure(int n) const
{
    if (n < 0) return nullptr;
    for (int s = 0; s < GetMeasureCount(); ++s) {
        CMeasure* m = GetMeasure(s);
        if (!m || !m->GetStaff() || m->GetStaff()->GetKind() != CStaff::KIND_MAIN) continue;
        if (n-- == 0) return m;
    }
    return nullptr;
}

int CSystem::CountVisibleMainMeasures() const
{
    int count = 0;
    for (int s = 0; s < GetMeasureCount(); ++s) {
        const CMeasure* m = GetMeasure(s);
        if (m && m->IsVisible() && m->GetStaff() && m->GetStaff()->GetKind() == CStaff::KIND_MAIN) ++count;
    }
    return count;
}

bool CSystem::HasVisibleMeasureFrom(int slot) const
{
    for (int s = std::max(slot, 0); s < GetMeasureCount(); ++s)
        if (const CMeasure* m = GetMeasure(s); m && m->IsVisible()) return true;
    return false;
}

bool CSystem::AreAllMeasuresHidden() const { return !HasVisibleMeasureFrom(0); }

void CSystem::ClearWholeSelection()
{
    for (int s = 0; s < GetMeasureCount(); ++s)
        if (CMeasure* m = GetMeasure(s)) m->DeselectWhole();
}

bool CSystem::CanRecordDeletion() const
{
    for (int s = 0; s < GetMeasureCount(); ++s)
        if (const CMeasure* m = GetMeasure(s); m && !m->CanRecordDeletion()) return false;
    return true;
}

bool CSystem::Delete(COperationTransaction& transaction)
{
    if (!m_grid || m_grid->GetSystemCount() < 2 || m_grid->IndexOfSystem(this) >= m_grid->GetSystemCount()) return false;
    if (transaction.HasHistory()) {
        if (!CanRecordDeletion()) return false;
        transaction.Begin(0);
        for (int n = 0; n < kFavSysParamCount - 1; ++n)
            if (GetFavSysParam(n) != 0) ChangeFavSysParam(&transaction, n, 0);
        // The lock of a new bar is set; the undo of this step clears it again.
        if (!IsLockFlagSet()) ChangeFavSysParam(&transaction, 5, 1);
        if (GetMultiRest() != 0) transaction.Add(std::make_unique<COpSystemSetMultiRest>(this, 0));
        // The next bar takes over what begins here, as below, each step recorded.
        if (CSystem* next = GetNextSystem()) {
            HandOnTimeSignature(transaction, *next);
            for (int s = 0; s < GetMeasureCount() && s < next->GetMeasureCount(); ++s)
                if (CMeasure* m = GetMeasure(s); m && next->GetMeasure(s)) m->MoveKeyAndClefTo(&transaction, *next->GetMeasure(s));
        } else if (HasOwnTimeSignature()) {
            m_timeSignature->Delete(&transaction);
        }
        for (int s = GetMeasureCount() - 1; s >= 0; --s)
            if (CMeasure* m = GetMeasure(s)) m->Delete(&transaction);
        ClearForDeletion(transaction);
        const bool removed = transaction.Add(std::make_unique<COpSystemDel>(this, true));
        transaction.End();
        return removed;
    }
    // The next bar takes over what begins here: the time signature by staying in force there (a
    // signature that begins here passes to the bars after this one), the key signatures and the
    // clefs at the start of each measure.
    if (CSystem* next = GetNextSystem())
        for (int s = 0; s < GetMeasureCount() && s < next->GetMeasureCount(); ++s)
            if (CMeasure* m = GetMeasure(s); m && next->GetMeasure(s)) m->MoveKeyAndClefTo(nullptr, *next->GetMeasure(s));
    for (int s = GetMeasureCount() - 1; s >= 0; --s)
        if (CMeasure* m = GetMeasure(s)) m->Delete(nullptr);
    return RemoveFromGrid(true, nullptr);
}

void CSystem::HandOnTimeSignature(COperationTransaction& transaction, CSystem& next)
{
    if (!HasOwnTimeSignature()) return;
    CTimeSignatureChunk* signature = m_timeSignature;
    const int numerator = signature->GetNumerator();
    const int denominator = signature->GetDenominator();
    const bool courtesy = signature->IsCourtesy();
    const bool hidden = signature->IsHidden();
    const bool nextUsedIt = next.GetTimeSignature() == signature;
    signature->Delete(&transaction);
    if (!nextUsedIt || next.HasOwnTimeSignature()) return;
    const DWORD id = transaction.HasHistory() ? transaction.NewObjectId() : (m_grid ? m_grid->NewObjectId() : 0);
    if (CTimeSignatureChunk* moved = InsertTimeSignature(&transaction, &next, id); moved && next.HasOwnTimeSignature()) {
        moved->ChangeFraction(&transaction, numerator, denominator, courtesy);
        if (hidden) moved->ChangeHidden(&transaction, true);
    }
}

void CSystem::ClearForDeletion(COperationTransaction& transaction)
{
    const bool history = transaction.HasHistory();
    if (history) {
        // The current values, so that the undo of a re-creation brings them back.
        transaction.Add(std::make_unique<COpSystemResize>(this, GetWidth()));
        for (CBarlineChunk* barline : {m_startBarline, m_endBarline})
            if (barline)
                for (int n = 0; n <= CBarlineChunk::PARAM_REPEAT_COUNT; ++n) barline->ChangeParam(&transaction, n, barline->GetParam(n));
        // The start barline goes with the bar: its ending and its jump symbols come back on undo.
        if (CBarlineChunk* start = m_startBarline) {
            transaction.Add(std::make_unique<COpBarlineAltRepeatNum>(start, start->GetEndingMask()));
            transaction.Add(std::make_unique<COpBarlineAltRepeatEnd>(start, start->IsEndingEnd()));
            while (start->GetJumpCount() > 0)
                if (!start->GetJump(start->GetJumpCount() - 1)->Delete(&transaction)) break;
        }
    } else if (HasOwnTimeSignature() && m_grid) {
        // The signature in force before this bar carries on over it.
        m_grid->DestroyTimeSignature(m_timeSignature);
        m_grid->LinkTimeSignatures();
    }
    // Every measure loses its content and stays shown.
    for (int s = 0; s < GetMeasureCount(); ++s)
        if (CMeasure* m = GetMeasure(s)) m->DeleteContent(&transaction, false);
}

bool CSystem::RemoveFromGrid(bool dropStartBarline, CScoreObjectList* removed)
{
    return m_grid && m_grid->RemoveSystem(this, dropStartBarline, removed);
}

bool CSystem::DeleteTimeSignature(COperationTransaction* transaction)
{
    if (!m_grid || !HasOwnTimeSignature()) return false;
    // With a history the signature records its values and its deletion.
    if (transaction && transaction->HasHistory()) return m_timeSignature->Delete(transaction);
    m_grid->DestroyTimeSignature(m_timeSignature);
    m_grid->LinkTimeSignatures();
    // The bars that took the earlier signature have another length now.
    m_grid->RecalcTimes();
    return true;
}

void CSystem::DeleteSelection(COperationTransaction& transaction)
{
    for (int s = 0; s < GetMeasureCount(); ++s)
        if (CMeasure* m = GetMeasure(s)) m->DeleteSelection(&transaction);
}

void CSystem::UnifyKeySignatures(COperationTransaction& transaction)
{
    const CMeasure* model = nullptr;
    for (int s = 0; s < GetMeasureCount() && !model; ++s)
        if (const CMeasure* m = GetMeasure(s); m && m->IsVisible()) model = m;
    const CKeySignatureChunk* key = model ? model->GetKeySignature() : nullptr;
    if (!key) return;
    const int count = key->GetCount();
    const int kind = key->GetKind();
    for (int s = 0; s < GetMeasureCount(); ++s) {
        CMeasure* m = GetMeasure(s);
        if (!m || m == model) continue;
        const CKeySignatureChunk* own = m->GetKeySignature();
        if (own && own->GetCount() == count && own->GetKind() == kind) continue;
        m->ChangeKeySignature(&transaction, count, kind, true);
    }
}

int CSystem::CountSelectedVerticalEvents() const
{
    int count = 0;
    for (int s = 0; s < GetMeasureCount(); ++s) {
        const CMeasure* m = GetMeasure(s);
        if (!m) continue;
        for (int c = 0; c < m->GetChunkCount(); ++c)
            if (const CMeasureChunk* chunk = m->GetChunk(c); chunk->GetTag() == TAG_VERT && chunk->IsSelected()) ++count;
    }
    return count;
}

bool CSystem::RebeamWholeSelected(COperationTransaction& transaction)
{
    bool any = false;
    for (int s = 0; s < GetMeasureCount(); ++s) {
        CMeasure* m = GetMeasure(s);
        if (!m || !m->IsWholeSelected() || !m->GetStaff() || m->GetStaff()->GetKind() != CStaff::KIND_MAIN) continue;
        m->Rebeam(&transaction);
        any = true;
    }
    return any;
}

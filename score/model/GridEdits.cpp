// The structural edits of a part's grid: bars inserted and removed with their barlines, measures
// made for empty cells, staves inserted, and the whole grid cleared.
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/MidiGridPartner.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureOperations.h"
#include "undo/ops/StaffOperations.h"
#include "undo/ops/SystemOperations.h"

#include <algorithm>

namespace {

// Adds, fills and removes bars and staves while keeping the bar list, the barline list and the
// staves' measure slots in step. InsertSystemAt makes a bar with empty cells and rewires the
// barlines around it; InsertSystem reaches it directly or adds an operation to the transaction,
// then fills the cells through CreateMeasure. RemoveSystem takes the same links apart and closes
// the gap. NumberMeasures follows each change of the bar list made here.
bool HasBarlineId(const std::vector<std::unique_ptr<CBarlineChunk>>& barlines, DWORD id)
{
    return std::any_of(barlines.begin(), barlines.end(), [id](const auto& b) { return b && b->GetId() == id; });
}

} // namespace

// Returns null and changes nothing when an id is 0, the two ids are equal, or a bar or barline
// already has its id. The cells of the new bar stay empty; callers make the measures.
CSystem* CSystemManager::InsertSystemAt(DWORD barId, DWORD barlineId, int index, bool beforeBarline)
{
    // The first bar is made with the grid; an insertion needs a bar to attach its barlines to.
    if (m_bars.empty() || barId == 0 || barlineId == 0 || barId == barlineId) return nullptr;
    if (FindSystemById(barId) || HasBarlineId(m_barlines, barlineId)) return nullptr;
    const int count = GetSystemCount();
    // With 4 bars, index 9 appends at 4 and index -1 inserts at 0.
    const int at = index >= count ? count : std::max(index, 0);
    auto made = std::make_unique<CSystem>(barId, GetStaffCount(), this, at);
    CSystem* bar = made.get();
    m_bars.insert(m_bars.begin() + at, std::move(made));
    for (const auto& row : m_staves)
        if (row.staff) row.staff->InsertMeasure(at, nullptr);

    // Looked up after the insertion, so the bar formerly at this index is now at + 1. At least one
    // of the two exists, because the list was not empty.
    CSystem* prev = at > 0 ? GetSystem(at - 1) : nullptr;
    CSystem* next = GetSystem(at + 1);
    auto owned = std::make_unique<CBarlineChunk>(barlineId, m_part, BARLINE_SINGLE);
    CBarlineChunk* barline = owned.get();
    // As the grid is built here, barline i starts bar i and barline i + 1 ends it. Inserting at 1
    // between two bars with barlines 0, 1, 2 gives 0, 1, new, 2 when the new barline follows the
    // bar, and 0, new, 1, 2 when it comes before.
    size_t slot = static_cast<size_t>(at);
    if (prev && !beforeBarline) {
        // The barline that ended the previous bar stays right after it and starts the new bar.
        if (CBarlineChunk* old = prev->GetEndBarline()) old->AttachBar(bar, true);
        barline->AttachBar(bar, false);
        if (next) barline->AttachBar(next, true);
        slot = static_cast<size_t>(at) + 1;
    } else if (next) {
        // The new bar goes before the barline that starts the next bar, which now ends it.
        if (CBarlineChunk* old = next->GetStartBarline()) old->AttachBar(bar, false);
        barline->AttachBar(bar, true);
        if (prev) barline->AttachBar(prev, false);
    } else {
        // Appended before the final barline, which stays at the end of the part.
        if (CBarlineChunk* old = prev->GetEndBarline()) old->AttachBar(bar, false);
        // prev needs no test: without a next bar the new one is last, and the list already held a
        // bar.
        barline->AttachBar(bar, true);
        barline->AttachBar(prev, false);
    }
    m_barlines.insert(m_barlines.begin() + static_cast<std::ptrdiff_t>(std::min(slot, m_barlines.size())), std::move(owned));
    NumberMeasures();
    // The new bar joins the previous bar's time signature; one inserted at the start gets none
    // here.
    if (prev && prev->GetTimeSignature()) prev->GetTimeSignature()->AddSystem(bar, true);
    if (IMidiGridPartner* midi = IMidiGridPartner::Of(m_part)) midi->OnBarAdded(*bar);
    return bar;
}

// Takes no transaction, so nothing is recorded. It can also make the first bar of an empty grid,
// which InsertSystemAt refuses.
CSystem* CSystemManager::InsertSystemWithMeasures(int index, int width, int barlineKind)
{
    if (m_staves.empty()) return nullptr;
    const DWORD barId = NewObjectId();
    DWORD barlineId = NewObjectId();
    if (barlineId == barId) ++barlineId;
    CSystem* bar = nullptr;
    if (m_bars.empty()) {
        m_barlines.clear();
        auto made = std::make_unique<CSystem>(barId, GetStaffCount(), this, 0);
        bar = made.get();
        m_bars.push_back(std::move(made));
        for (const auto& row : m_staves)
            if (row.staff) row.staff->InsertMeasure(0, nullptr);
        m_barlines.push_back(std::make_unique<CBarlineChunk>(barlineId, m_part, barlineKind));
        DWORD endId = NewObjectId();
        if (endId <= barlineId) endId = barlineId + 1;
        m_barlines.push_back(std::make_unique<CBarlineChunk>(endId, m_part, barlineKind));
        m_barlines[0]->AttachBar(bar, true);
        m_barlines[1]->AttachBar(bar, false);
        NumberMeasures();
        if (IMidiGridPartner* midi = IMidiGridPartner::Of(m_part)) midi->OnBarAdded(*bar);
    } else {
        // At the start the new barline begins the part; elsewhere it follows the new bar.
        bar = InsertSystemAt(barId, barlineId, index, index <= 0);
        if (!bar) return nullptr;
        // InsertSystemAt made a single barline. At index 0 or below it is the bar's start,
        // otherwise its end, so the asked kind goes to the new barline and not to a neighbour's.
        if (CBarlineChunk* made = index <= 0 ? bar->GetStartBarline() : bar->GetEndBarline())
            made->SetParam(CBarlineChunk::PARAM_KIND, barlineKind);
    }
    bar->SetWidth(width);
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s))
            if (CMeasure* m = CMeasure::AttachToSystemAndStaff(std::make_unique<CMeasure>(NewObjectId()), bar, staff)) m->SetVisible(true);
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->RelinkClefs();
    return bar;
}

CSystem* CSystemManager::InsertSystem(COperationTransaction& transaction, int index, bool beforeBarline)
{
    const DWORD barId = NewObjectId();
    DWORD barlineId = NewObjectId();
    // Without a document counter both ids come from the grid's highest id, which the bar does not
    // raise before it exists.
    if (barlineId == barId) ++barlineId;
    if (transaction.HasHistory()) {
        if (!transaction.Add(std::make_unique<COpSystemIns>(m_part, barId, barlineId, index, beforeBarline))) return nullptr;
    } else if (!InsertSystemAt(barId, barlineId, index, beforeBarline)) {
        return nullptr;
    }
    // Found by id because the recorded operation hands back no pointer.
    CSystem* bar = FindSystemById(barId);
    if (!bar) return nullptr;
    for (int s = 0; s < GetStaffCount(); ++s) {
        CreateMeasure(bar->GetIndex(), s, transaction);
        if (CStaff* staff = GetStaff(s)) staff->RebuildSpanningSegments();
    }
    return bar;
}

// Removes one of the bar's barlines and hands the other to a neighbour. For B in bars A, B, C with
// barlines 0 to 3, handEndToPrevious drops barline 1 and lets 2 end A; otherwise 2 goes and 1
// starts C. What goes is added to removed when that list is given.
bool CSystemManager::RemoveSystem(CSystem* bar, bool handEndToPrevious, CScoreObjectList* removed)
{
    const int i = IndexOfSystem(bar);
    if (i < 0 || i >= GetSystemCount() || GetSystemCount() < 2) return false;
    CSystem* prev = GetSystem(i - 1);
    CSystem* next = GetSystem(i + 1);
    CBarlineChunk* start = bar->GetStartBarline();
    CBarlineChunk* end = bar->GetEndBarline();
    CBarlineChunk* gone = handEndToPrevious ? start : end;
    CBarlineChunk* kept = handEndToPrevious ? end : start;
    if (gone) {
        gone->DetachBar(handEndToPrevious ? prev : next);
        gone->DetachBar(bar);
    }
    if (kept) {
        kept->DetachBar(bar);
        // The first bar has no previous one to take its end barline, which then just goes on
        // starting the next bar.
        if (handEndToPrevious && prev) kept->AttachBar(prev, false);
        if (!handEndToPrevious && next) kept->AttachBar(next, true);
    }
    bar->ClearBarline(true);
    bar->ClearBarline(false);
    if (gone) {
        const auto it = std::find_if(m_barlines.begin(), m_barlines.end(), [gone](const auto& b) { return b.get() == gone; });
        if (it != m_barlines.end()) {
            if (removed) removed->push_back(gone);
            m_barlines.erase(it);
        }
    }
    if (removed) removed->push_back(bar);
    // Measures still in the bar go with it; their staves close the gap.
    for (int s = 0; s < bar->GetMeasureCount(); ++s)
        if (CMeasure* m = bar->GetMeasure(s)) m->DestroyInto(removed);
    for (const auto& row : m_staves)
        if (row.staff) row.staff->RemoveMeasureSlot(i);
    if (CTimeSignatureChunk* signature = bar->GetTimeSignature()) {
        // A signature can serve several bars. It is listed when this bar is its last, so the count
        // must be read before the bar leaves it.
        if (removed && signature->GetSystemCount() == 1) removed->push_back(signature);
        signature->RemoveSystem(bar, true);
    }
    // The partner is told while the bar still exists; the erase below destroys it.
    if (IMidiGridPartner* midi = IMidiGridPartner::Of(m_part)) midi->OnBarRemoving(*bar);
    m_bars.erase(m_bars.begin() + i);
    NumberMeasures();
    // The measures on both sides of the gap are now neighbours, so key signatures and clefs must
    // be linked across it.
    for (const auto& row : m_staves) {
        if (!row.staff) continue;
        row.staff->RelinkKeySignatures();
        row.staff->RelinkClefs();
    }
    return true;
}

// Returns null when the bar or staff does not exist or the cell is taken on either side, so an
// existing measure is not replaced.
CMeasure* CSystemManager::CreateMeasure(int barIndex, int staffIndex, COperationTransaction& transaction)
{
    CSystem* bar = GetSystem(barIndex);
    CStaff* staff = GetStaff(staffIndex);
    if (!bar || !staff || bar->GetMeasure(staffIndex) || staff->GetMeasure(barIndex)) return nullptr;
    const DWORD id = NewObjectId();
    if (transaction.HasHistory()) {
        if (!transaction.Add(std::make_unique<COpMeasureCreate>(staff, bar, id))) return nullptr;
    } else if (CMeasure::AttachToSystemAndStaff(std::make_unique<CMeasure>(id), bar, staff)) {
        staff->RelinkClefs();
    }
    return bar->GetMeasure(staffIndex);
}

void CSystemManager::CreateMissingMeasures(int staffIndex, COperationTransaction& transaction)
{
    if (!GetStaff(staffIndex)) return;
    for (int j = 0; j < GetSystemCount(); ++j)
        if (CSystem* bar = GetSystem(j); bar && !bar->GetMeasure(staffIndex)) CreateMeasure(j, staffIndex, transaction);
}

CStaff* CSystemManager::InsertStaffAt(COperationTransaction& transaction, int kind, int index)
{
    const int at = std::clamp(index, 0, GetStaffCount());
    const DWORD id = NewObjectId();
    if (!transaction.Add(std::make_unique<COpStaffIns>(m_part, at, id, kind))) return nullptr;
    CStaff* staff = FindStaffById(id);
    if (staff) CreateMissingMeasures(staff->GetIndex(), transaction);
    return staff;
}

// Fills the staff's empty cells, then copies the model's measure parameters bar by bar and its
// opening clef. With no model, the staff itself as model, or one from another grid, it stops after
// the measures.
CStaff* CSystemManager::CreateStaffMeasures(COperationTransaction& transaction, DWORD staffId, const CStaff* model)
{
    CStaff* staff = FindStaffById(staffId);
    if (!staff) return nullptr;
    CreateMissingMeasures(staff->GetIndex(), transaction);
    if (!model || model == staff || model->GetGrid() != this) return staff;
    for (int j = 0; j < GetSystemCount(); ++j) {
        const CMeasure* from = model->GetMeasure(j);
        CMeasure* to = staff->GetMeasure(j);
        if (from && to) from->CopyParamsTo(*to, &transaction, true, false);
    }
    // The model's opening clef.
    const CMeasure* first = model->GetMeasure(0);
    CMeasure* target = staff->GetMeasure(0);
    if (!first || !target || !first->GetStartClef()) return staff;
    // Without a history the clef is made straight from the model's. With one it is inserted first
    // and then changed to the model's kind, both through the transaction.
    if (!transaction.HasHistory()) {
        target->CreateStartClef(*first->GetStartClef(), NewObjectId());
    } else if (CClefChunk* clef = InsertClefChunk(&transaction, target, 0, transaction.NewObjectId())) {
        clef->ChangeClef(&transaction, first->GetStartClef()->GetKind());
        staff->RelinkClefs();
    }
    return staff;
}

// Spanning elements go first, then the bars' contents, then staves and bars from the end until one
// of each is left.
void CSystemManager::ClearAll(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->DeleteSpanningElements(&transaction);
    for (int j = 0; j < GetSystemCount(); ++j)
        if (CSystem* bar = GetSystem(j)) bar->ClearForDeletion(transaction);
    // A staff or bar whose deletion cannot be recorded stays; the walk stops there.
    while (GetStaffCount() > 1) {
        // An unchanged count after Delete means nothing was removed; without this comparison the
        // loop would not end.
        const int count = GetStaffCount();
        GetStaff(count - 1)->Delete(&transaction);
        if (GetStaffCount() == count) break;
    }
    while (GetSystemCount() > 1) {
        const int count = GetSystemCount();
        GetSystem(count - 1)->Delete(transaction);
        if (GetSystemCount() == count) break;
    }
    if (CSystem* bar = GetFirstSystem())
        for (int s = 0; s < bar->GetMeasureCount(); ++s)
            if (CMeasure* m = bar->GetMeasure(s)) m->DeselectWhole();
}

// Handles a selection that covers the whole grid: contents go, while clefs, bars and staves stay.
// Returns false without a change if one measure is not wholly selected. An empty cell does not
// count against it, but a bar without cells does.
bool CSystemManager::EmptyIfWhollySelected(COperationTransaction& transaction)
{
    std::vector<CSystem*> bars;
    for (const auto& bar : m_bars) bars.push_back(bar.get());
    const bool everything = !bars.empty() && std::all_of(bars.begin(), bars.end(), [](const CSystem* bar) {
        for (int s = 0; s < bar->GetMeasureCount(); ++s)
            if (const CMeasure* m = bar->GetMeasure(s); m && !m->IsWholeSelected()) return false;
        return bar->GetMeasureCount() > 0;
    });
    if (!everything) return false;
    for (CSystem* bar : bars) {
        for (int s = 0; s < bar->GetMeasureCount(); ++s)
            if (CMeasure* m = bar->GetMeasure(s)) m->DeleteChunksExcept(&transaction, {TAG_CLEF});
        bar->ClearWholeSelection();
    }
    return true;
}

void CSystemManager::DeleteSelection(COperationTransaction& transaction)
{
    // A copy of the pointers, since deleting a bar takes it out of m_bars during the walk.
    std::vector<CSystem*> bars;
    for (const auto& bar : m_bars) bars.push_back(bar.get());
    for (CSystem* bar : bars) {
        bar->DeleteSelection(transaction);
        if (!bar->AreAllMeasuresHidden()) continue;
        // If 3 bars all end up hidden, the first two are deleted and the third, now alone, goes
        // through ClearAll, which ends the work without the voice pass below.
        if (GetSystemCount() < 2) {
            ClearAll(transaction);
            return;
        }
        bar->Delete(transaction);
    }
    if (CSystem* first = GetFirstSystem())
        for (int s = 0; s < first->GetMeasureCount(); ++s)
            if (CMeasure* m = first->GetMeasure(s)) m->ReorderVoices(&transaction, false, false);
}

void CSystemManager::DeleteEmptyOssiaStaves(COperationTransaction& transaction)
{
    std::vector<CStaff*> staves;
    for (const auto& row : m_staves) staves.push_back(row.staff.get());
    // The kind is tested first, so main staves are neither synced nor deleted; for the others a
    // false result means the staff goes.
    for (CStaff* staff : staves)
        if (staff && staff->GetKind() != CStaff::KIND_MAIN && !staff->SyncOssiaVisibility(transaction)) staff->Delete(&transaction);
}

// Drops a clef at the start of the range that repeats the one before it, and keeps the music after
// the range in its old clef. Does nothing with a history or an invalid range.
void CSystemManager::FixClefsAfterPaste(int firstBar, int lastBar, COperationTransaction& transaction)
{
    if (transaction.HasHistory() || !GetSystem(firstBar) || !GetSystem(lastBar) || firstBar > lastBar) return;
    for (int s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        CMeasure* first = staff->GetMeasure(firstBar);
        CMeasure* last = staff->GetMeasure(lastBar);
        if (!first || !last) continue;
        const CMeasure* prev = first->GetPrevMeasure();
        CClefChunk* before = prev ? prev->GetEndClef() : nullptr;
        CClefChunk* opening = first->GetStartClef();
        // The clef must belong to this measure and not be the very chunk that ends the previous
        // one, or deleting it would take the earlier clef away.
        if (before && opening && opening != before && opening->GetMeasure() == first && opening->GetKind() == before->GetKind())
            opening->Delete(&transaction);   // relinks the staff's clefs
        CMeasure* next = last->GetNextMeasure();
        // Read after the deletion above, which relinks the clefs and may change the answer.
        CClefChunk* ending = last->GetEndClef();
        // If treble stood before the range and the next bar opens with the bass clef that ends it,
        // that bar gets its own clef modelled on the treble one.
        if (next && before && ending && next->GetStartClef() == ending && ending->GetKind() != before->GetKind()) {
            next->CreateStartClef(*before, NewObjectId());
            staff->RelinkClefs();
        }
    }
}

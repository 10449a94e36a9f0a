// Restructuring of bars: main staves reordered within a bar (with their ossia staves), and one
// bar's music merged onto free staves of another.
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteContext.h"
#include "undo/ops/MeasureOperations.h"
#include "undo/ops/StaffOperations.h"

#include <algorithm>
#include <vector>

// Pairs ossia staves by their position i, first those above and then those below. The larger of
// the two counts is used, so with two above A and none above B both rounds run and B's missing
// staves are asked for with A's as models. Both models are looked up before either side creates
// anything. The answer is true once any pair was exchanged; a null argument or the same staff
// twice changes nothing.
bool SwapOssiaMeasures(COperationTransaction& transaction, CStaff* staffA, CSystem* barA, CStaff* staffB, CSystem* barB)
{
    if (!staffA || !staffB || !barA || !barB || staffA == staffB) return false;
    bool swapped = false;
    const int above = std::max(staffA->CountOssiaAbove(), staffB->CountOssiaAbove());
    for (int i = 0; i < above; ++i) {
        // Each side takes the other's ossia staff as the model of one it has to create.
        CStaff* modelA = staffB->GetOssiaAbove(i);
        CStaff* modelB = staffA->GetOssiaAbove(i);
        CStaff* a = staffA->GetOrCreateOssiaAbove(transaction, i, modelA);
        CStaff* b = staffB->GetOrCreateOssiaAbove(transaction, i, modelB);
        if (a && b) swapped |= CStaff::SwapMeasures(transaction, a, barA, b, barB);
    }
    const int below = std::max(staffA->CountOssiaBelow(), staffB->CountOssiaBelow());
    for (int i = 0; i < below; ++i) {
        CStaff* modelA = staffB->GetOssiaBelow(i);
        CStaff* modelB = staffA->GetOssiaBelow(i);
        CStaff* a = staffA->GetOrCreateOssiaBelow(transaction, i, modelA);
        CStaff* b = staffB->GetOrCreateOssiaBelow(transaction, i, modelB);
        if (a && b) swapped |= CStaff::SwapMeasures(transaction, a, barA, b, barB);
    }
    return swapped;
}

namespace {

struct Move {
    int from;
    int to;
    // Folded moves are marked instead of erased, so indexes into the list stay valid during the
    // walk.
    bool consumed = false;
};

// With count entries, each in 0..count - 1 and none repeated, every index is hit once. {0, 0, 1}
// fails at its second entry.
bool IsPermutation(const int* permutation, int count)
{
    if (!permutation || count < 0) return false;
    std::vector<bool> seen(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        const int c = permutation[i];
        if (c < 0 || c >= count || seen[static_cast<size_t>(c)]) return false;
        seen[static_cast<size_t>(c)] = true;
    }
    return true;
}

} // namespace

// The k-th visible main measure goes to main staff permutation[k], its ossia measures with it. The
// bar stays as it is unless the list is a permutation and has one entry per visible main measure.
void CSystem::ReorderMainStaves(const int* permutation, int count, COperationTransaction& transaction, int mode)
{
    if (!m_grid || !IsPermutation(permutation, count) || CountVisibleMainMeasures() != count) return;
    // Moves (j, c): the measure of main staff j goes to main staff c.
    std::vector<Move> moves;
    // j counts hidden main measures too, while next advances only on visible ones: a hidden
    // measure uses up no entry of the permutation but still shifts the index of those below it.
    int j = 0;
    int next = 0;
    for (int s = 0; s < GetMeasureCount(); ++s) {
        const CMeasure* m = GetMeasure(s);
        if (!m || !m->GetStaff() || m->GetStaff()->GetKind() != CStaff::KIND_MAIN) continue;
        if (m->IsVisible()) {
            const int c = permutation[next++];
            if (c != j) moves.push_back({j, c});
        }
        ++j;
    }
    // Chains fold into exchanges: (x, y) followed by (y, z) becomes (x, z); a move of a staff onto
    // itself is dropped. For a permutation the folds end within count x count moves; the bound
    // keeps the walk finite whatever the list holds.
    const size_t bound = static_cast<size_t>(count) * static_cast<size_t>(count) + 1;
    // Traced for {1, 2, 0}: the moves (0,1), (1,2), (2,0) fold (1,2) into (0,2); then (2,0) turns
    // (0,1) into (2,1) and drops (0,2). What remains is (2,0), (2,1), and exchanging in that order
    // takes A B C to C B A and then to C A B.
    for (size_t k = 0; k < moves.size() && moves.size() <= bound; ++k) {
        if (moves[k].consumed) continue;
        const int x = moves[k].from;
        const int y = moves[k].to;
        const CMeasure* target = GetMainMeasure(y);
        // No move starts at a hidden measure, so a move onto one has nothing to fold and stays a
        // single exchange.
        if (!target || !target->IsVisible()) continue;
        // The end is fixed before moves are appended; the outer loop reaches the new ones later.
        // Moves are addressed by index because push_back may reallocate the list.
        const size_t end = moves.size();
        for (size_t n = 0; n < end; ++n) {
            if (moves[n].consumed || moves[n].from != y) continue;
            moves[n].consumed = true;
            if (moves[n].to != x) moves.push_back({x, moves[n].to});
        }
    }
    // The main staves by their main index; the exchanges keep the staves where they are.
    std::vector<CStaff*> mains;
    for (int s = 0; s < m_grid->GetStaffCount(); ++s)
        if (CStaff* staff = m_grid->GetStaff(s); staff && staff->GetKind() == CStaff::KIND_MAIN) mains.push_back(staff);
    // The exchanges can share a staff, so they must run in list order.
    for (const Move& move : moves) {
        if (move.consumed) continue;
        if (move.from >= static_cast<int>(mains.size()) || move.to >= static_cast<int>(mains.size())) continue;
        CStaff* a = mains[static_cast<size_t>(move.from)];
        CStaff* b = mains[static_cast<size_t>(move.to)];
        CStaff::SwapMeasures(transaction, a, this, b, this);
        SwapOssiaMeasures(transaction, a, this, b, this);
    }
    // Mode 8 goes on bar by bar and ends at the first bar whose number of visible main measures is
    // not count, since that call returns at once.
    if (mode == 8)
        if (CSystem* following = GetNextSystem()) following->ReorderMainStaves(permutation, count, transaction, mode);
}

// The k-th visible main measure goes to main staff mainIndexes[k], and the hidden ones fill the
// other staves in order. Scope 8 repeats this in the following bars up to the first with another
// number of visible main measures.
void CSystem::RelinkStaves(const int* mainIndexes, int count, COperationTransaction& transaction, int scope)
{
    if (!m_grid || !mainIndexes || count <= 0) return;
    std::vector<CStaff*> mains;
    for (int s = 0; s < m_grid->GetStaffCount(); ++s)
        if (CStaff* staff = m_grid->GetStaff(s); staff && staff->GetKind() == CStaff::KIND_MAIN) mains.push_back(staff);
    const int n = static_cast<int>(mains.size());
    // Strictly rising indexes rule out duplicates, keep the visible measures in their order from
    // top to bottom and limit count to n.
    for (int k = 0; k < count; ++k)
        if (mainIndexes[k] < 0 || mainIndexes[k] >= n || (k > 0 && mainIndexes[k] <= mainIndexes[k - 1])) return;
    for (CSystem* bar = this; bar && bar->CountVisibleMainMeasures() == count;) {
        // The main slot whose measure each main staff takes.
        std::vector<int> visible;
        for (int i = 0; i < n; ++i)
            if (const CMeasure* m = bar->GetMainMeasure(i); m && m->IsVisible()) visible.push_back(i);
        std::vector<int> desired(static_cast<size_t>(n), -1);
        std::vector<bool> used(static_cast<size_t>(n), false);
        for (int k = 0; k < count && k < static_cast<int>(visible.size()); ++k) {
            desired[static_cast<size_t>(mainIndexes[k])] = visible[static_cast<size_t>(k)];
            used[static_cast<size_t>(visible[static_cast<size_t>(k)])] = true;
        }
        // Staves without a visible measure take the lowest unused slots. With four main staves,
        // slots 0 and 1 visible and indexes {1, 3}, desired becomes {2, 0, 3, 1}.
        int free = 0;
        for (int i = 0; i < n; ++i) {
            if (desired[static_cast<size_t>(i)] >= 0) continue;
            while (free < n && used[static_cast<size_t>(free)]) ++free;
            desired[static_cast<size_t>(i)] = free;
            used[static_cast<size_t>(free)] = true;
        }
        // Exchanges realise the arrangement: where each original slot's measure is now.
        std::vector<int> holds(static_cast<size_t>(n));
        // The inverse of holds: at[s] is the staff that now has slot s's measure. Both must change
        // together after each exchange.
        std::vector<int> at(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) holds[static_cast<size_t>(i)] = at[static_cast<size_t>(i)] = i;
        for (int i = 0; i < n; ++i) {
            const int want = desired[static_cast<size_t>(i)];
            if (holds[static_cast<size_t>(i)] == want) continue;
            // Staves before i are already settled, so j lies after i and the exchange disturbs
            // none of them.
            const int j = at[static_cast<size_t>(want)];
            CStaff::SwapMeasures(transaction, mains[static_cast<size_t>(i)], bar, mains[static_cast<size_t>(j)], bar);
            SwapOssiaMeasures(transaction, mains[static_cast<size_t>(i)], bar, mains[static_cast<size_t>(j)], bar);
            const int other = holds[static_cast<size_t>(i)];
            std::swap(holds[static_cast<size_t>(i)], holds[static_cast<size_t>(j)]);
            at[static_cast<size_t>(want)] = i;
            at[static_cast<size_t>(other)] = j;
        }
        bar = scope == 8 ? bar->GetNextSystem() : nullptr;
    }
}

// Merges slot by slot, as far as both bars have slots. The larger multi-rest count, read before
// the merge, is applied only if the bar then has no vertical events.
void CSystem::AppendContentOf(CSystem& other, COperationTransaction& transaction, bool keepPositions)
{
    if (&other == this) return;
    const int count = std::max(m_multiRest, other.GetMultiRest());
    const int slots = std::min(GetMeasureCount(), other.GetMeasureCount());
    for (int s = 0; s < slots; ++s) {
        CMeasure* mine = GetMeasure(s);
        CMeasure* theirs = other.GetMeasure(s);
        if (mine && theirs) mine->AbsorbMeasure(*theirs, &transaction, keepPositions);
    }
    if (count != 0 && CountVerticalEvents() == 0) ChangeMultiRest(transaction, count);
}

// True only when a staff was created. A reused staff also answers false, so callers must test
// staff for null to detect failure.
bool CSystem::TakeFreeStaff(COperationTransaction& transaction, CStaff*& staff)
{
    staff = nullptr;
    // Finds the start of the run of hidden measures at the bottom; a hidden measure with a visible
    // one below it is not taken.
    int first = GetMeasureCount();
    while (first > 0 && GetMeasure(first - 1) && !GetMeasure(first - 1)->IsVisible()) --first;
    if (first < GetMeasureCount()) {
        staff = GetMeasure(first)->GetStaff();
        return false;
    }
    if (!m_grid || !m_grid->CanAddStaff()) return false;
    // The id is chosen first because it is how the inserted staff is found again to get its
    // measures.
    const DWORD id = m_grid->NewObjectId();
    if (!transaction.Add(std::make_unique<COpStaffIns>(GetPart(), m_grid->GetStaffCount(), id, CStaff::KIND_MAIN))) return false;
    staff = m_grid->CreateStaffMeasures(transaction, id, nullptr);
    return staff != nullptr;
}

// Exchanges this bar's measures with free cells of the target, down to the last visible one, then
// deletes this bar. Both must belong to the same grid. A false answer part way leaves the earlier
// exchanges in the transaction.
bool CSystem::MergeInto(CSystem& target, COperationTransaction& transaction)
{
    if (&target == this || !m_grid || target.GetGrid() != m_grid) return false;
    for (int i = 0; i < GetMeasureCount() && HasVisibleMeasureFrom(i); ++i) {
        CStaff* staff = nullptr;
        const bool created = target.TakeFreeStaff(transaction, staff);
        if (!staff) return false;
        CMeasure* source = GetMeasure(i);
        CStaff* sourceStaff = source ? source->GetStaff() : nullptr;
        if (!sourceStaff) continue;
        // Only a new staff takes the source's bracketing and instrument; a reused one keeps its
        // own, which apply to its other bars too.
        if (created) {
            staff->ChangeBracketing(&transaction, sourceStaff->GetGroupingFlags());
            staff->ChangeInstrumentTemplate(&transaction, sourceStaff->GetInstrumentTemplate());
        }
        if (!CStaff::SwapMeasures(transaction, staff, &target, sourceStaff, this)) return false;
    }
    return Delete(transaction);
}

// Matches staves by mapped instrument template: the n-th source staff with a key gets the n-th
// target staff with it, and a new staff at the bottom when there are too few.
CMeasure* CSystem::FindPasteTarget(CSystem& target, const CStaff& source, COperationTransaction& transaction,
                                   CPasteContext& context)
{
    const int key = context.MapTemplate(source.GetInstrumentTemplate());
    const int taken = context.GetTemplateCount(key);
    int passed = 0;
    for (int s = 0; s < target.GetMeasureCount(); ++s) {
        CMeasure* m = target.GetMeasure(s);
        if (!m || !m->GetStaff() || m->GetStaff()->GetInstrumentTemplate() != key) continue;
        // With one already taken, the first match only raises passed to 1 and the second is
        // returned.
        if (passed++ == taken) {
            context.CountTemplate(key);
            return m;
        }
    }
    CSystemManager* grid = target.GetGrid();
    if (!grid) return nullptr;
    // kNotFound lies beyond every staff index and is clamped, which appends the staff.
    CStaff* staff = grid->InsertStaffAt(transaction, CStaff::KIND_MAIN, CSystemManager::kNotFound);
    if (!staff) return nullptr;
    // The source's own template, not the mapped one.
    staff->ChangeInstrumentTemplate(&transaction, source.GetInstrumentTemplate());
    staff->ChangeNameAndAbbreviation(&transaction, source.GetName(), source.GetAbbreviation());
    staff->ChangeBracketing(&transaction, source.GetGroupingFlags());
    context.CountTemplate(key);
    return target.GetMeasure(staff->GetIndex());
}

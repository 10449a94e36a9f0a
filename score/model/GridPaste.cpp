// Pasting bars and staves into a part, and the grid passes that prepare a copied part for it:
// multi-rest expansion, empty-bar checks and the clefs an empty bar hands on before it goes.
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/core/PasteContext.h"

#include <algorithm>
#include <vector>

namespace {

// Filter bytes the bar and staff pastes read.
constexpr int kBeforeBarline = 0;
// Makes the bar paste insert a new bar for each source bar. When clear, the existing bar at the
// index is used, and one is inserted only where there is none.
constexpr int kInsertBars = 1;
// Lets a paste that is not of whole bars take invisible source measures too; otherwise they are
// skipped.
constexpr int kHiddenMeasures = 2;
// Counts only together with kInsertBars, and adds nothing when kWholeBars is set, which brings the
// signatures anyway.
constexpr int kSignatures = 3;
constexpr int kWholeBars = 4;
// Read by the staff paste, and there only together with kWholeBars.
constexpr int kBarLayout = 5;
constexpr int kClearTargets = 6;

// A null filter reads as all flags clear. The bar paste treats a null filter as whole bars, so it
// has to test for that case itself.
bool Flag(const CPasteContext* filter, int n) { return filter && filter->GetFlag(n); }

// The barline's kind, visibility, layout break, repeat count, ending and jumps onto the target,
// each through its recorded change.
void PasteBarline(const CBarlineChunk* source, CBarlineChunk* target, COperationTransaction& transaction)
{
    if (!source || !target || source == target) return;
    // Each property is compared first, so that one already equal adds no change to the
    // transaction.
    if (target->GetEndingMask() != source->GetEndingMask()) target->ChangeEndingMask(&transaction, source->GetEndingMask());
    if (target->IsEndingEnd() != source->IsEndingEnd()) target->ChangeEndingEnd(&transaction, source->IsEndingEnd());
    for (const int n : {CBarlineChunk::PARAM_KIND, CBarlineChunk::PARAM_HIDDEN, CBarlineChunk::PARAM_LAYOUT_BREAK,
                        CBarlineChunk::PARAM_REPEAT_COUNT})
        if (target->GetParam(n) != source->GetParam(n)) target->ChangeParam(&transaction, n, source->GetParam(n));
    for (int k = 0; k < source->GetJumpCount(); ++k) {
        CJumpChunk* jump = source->GetJump(k);
        // Jumps are only added. A kind the target already has is kept as it is, and a jump the
        // source lacks is not removed.
        if (jump && !target->HasJump(jump->GetKind())) jump->CopyToBarline(target, &transaction);
    }
}

// The signature's fraction and courtesy flag on a signature that begins at the target bar, through
// the transaction: with a history the insertion and the change are recorded. With a map, the
// target's signature stands for the source's.
bool PasteTimeSignature(const CTimeSignatureChunk* source, CSystem& target, COperationTransaction& transaction,
                        CPasteAssociationsMap* associations)
{
    CSystemManager* grid = target.GetGrid();
    if (!source || !grid) return false;
    // The same signature already in force there: a second one would only repeat it.
    if (const CTimeSignatureChunk* inForce = target.GetTimeSignature(); inForce && !target.HasOwnTimeSignature() &&
        inForce->GetNumerator() == source->GetNumerator() && inForce->GetDenominator() == source->GetDenominator() &&
        inForce->IsCourtesy() == source->IsCourtesy()) {
        // References to the source's signature are led to the inherited one, since no new
        // signature is made for them.
        if (associations) associations->Add(source->GetId(), const_cast<CTimeSignatureChunk*>(inForce));
        return true;
    }
    // A signature inherited from an earlier bar must not be changed here, as that would alter the
    // earlier bars too. The target therefore gets its own first, with an id from the transaction
    // when there is a history and from the grid otherwise.
    if (!target.HasOwnTimeSignature())
        InsertTimeSignature(&transaction, &target, transaction.HasHistory() ? transaction.NewObjectId() : grid->NewObjectId());
    CTimeSignatureChunk* signature = target.GetTimeSignature();
    // Read again after the insertion. If the target still has no signature of its own, the
    // insertion did not take effect, and going on would change the inherited one.
    if (!signature || !target.HasOwnTimeSignature()) return false;
    if (signature->GetNumerator() != source->GetNumerator() || signature->GetDenominator() != source->GetDenominator() ||
        signature->IsCourtesy() != source->IsCourtesy())
        signature->ChangeFraction(&transaction, source->GetNumerator(), source->GetDenominator(), source->IsCourtesy());
    if (associations) associations->Add(source->GetId(), signature);
    return true;
}

// Width and line indents (FavSys parameters 0, 3, 1 and 2) of the source bar.
void TakeBarLayout(const CSystem& source, CSystem& target, COperationTransaction& transaction)
{
    if (target.GetWidth() != source.GetWidth()) target.ChangeWidth(transaction, source.GetWidth());
    for (const int n : {0, 3, 1, 2})
        if (target.GetFavSysParam(n) != source.GetFavSysParam(n)) target.ChangeFavSysParam(&transaction, n, source.GetFavSysParam(n));
}

void ChangeMultiRestIfDifferent(CSystem& target, COperationTransaction& transaction, int count)
{
    if (target.GetMultiRest() != count) target.ChangeMultiRest(transaction, count);
}

// The program a voice plays, 255 while it follows the template.
int VoiceSetting(CStaff& staff, int voice)
{
    // Two staves that both follow their templates compare equal through 255, even when the
    // templates give different programs. The staff paste then leaves the target's voice on its
    // template.
    return staff.UsesTemplateProgram(voice) ? 255 : staff.GetVoiceProgram(voice);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Empty bars

bool CMeasure::IsEmpty() const
{
    for (int i = 0; i < GetChunkCount(); ++i) {
        const CMeasureChunk* chunk = GetChunk(i);
        if (!chunk) continue;
        const DWORD tag = chunk->GetTag();
        // Clefs, meta chunks and the ends of spanning elements do not count as content. A measure
        // that holds nothing but a clef is thus empty, which is why its clef has to be handed on
        // before the bar goes.
        if (tag == TAG_CLEF || tag == TAG_META || chunk->IsLongChunk() || chunk->IsLongChunkEnd()) continue;
        return false;
    }
    return true;
}

bool CSystem::IsEmpty() const
{
    // A bar with its own time signature is not empty even without notes, because the bars after it
    // take their signature from it.
    if (HasOwnTimeSignature()) return false;
    for (int s = 0; s < GetMeasureCount(); ++s)
        if (const CMeasure* m = GetMeasure(s); m && !m->IsEmpty()) return false;
    return true;
}

// Gives the next bar a start clef wherever this bar changes the clef. If a staff changes from
// treble to bass in this bar, the next measure gets a bass clef at its start, so the music after
// it still reads in bass once this bar is removed.
void CSystem::CarryClefChangesToNext()
{
    for (int s = 0; s < GetMeasureCount(); ++s) {
        CMeasure* m = GetMeasure(s);
        if (!m) continue;
        CClefChunk* end = m->GetEndClef();
        const CMeasure* prev = m->GetPrevMeasure();
        CMeasure* next = m->GetNextMeasure();
        // If the previous measure ends with the very same clef object, the clef was merely carried
        // through this bar. It stays in force without help, so no copy is made.
        if (!end || !next || (prev && prev->GetEndClef() == end)) continue;
        // A clef of the next measure's own at its start overrides the one handed on.
        const CClefChunk* opening = next->GetStartClef();
        // The start clef may live in an earlier measure and just be in force here, so its owner is
        // checked and not only that it exists.
        if (opening && opening->GetMeasure() == next) continue;
        CStaff* staff = next->GetStaff();
        const DWORD id = m_grid ? m_grid->NewObjectId() : 0;
        // Without a grid there is no id for the new clef, and the staff is passed over.
        if (id == 0 || !next->CreateStartClef(*end, id)) continue;
        // The staff's clef links are rebuilt so that they take in the clef just created.
        if (staff) staff->RelinkClefs();
    }
}

bool CSystem::RemoveIfEmpty(bool dropStartBarline, CScoreObjectList* removed)
{
    // The last remaining bar is kept even when empty, so this method never leaves a grid without
    // bars.
    if (!m_grid || m_grid->GetSystemCount() < 2 || !IsEmpty()) return false;
    // Must come before the removal, while the bar's measures and their neighbours can still be
    // reached.
    CarryClefChangesToNext();
    return RemoveFromGrid(dropStartBarline, removed);
}

// ---------------------------------------------------------------------------------------------
// Grid passes of the clipboard

CStaff* CSystemManager::GetFirstStaff(bool visibleOnly) const
{
    for (int s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        if (!staff) continue;
        if (!visibleOnly) return staff;
        // One visible measure is enough for a staff to count as visible. A staff without measures
        // does not qualify when visibleOnly is set.
        for (int j = 0; j < staff->GetMeasureCount(); ++j)
            if (const CMeasure* m = staff->GetMeasure(j); m && m->IsVisible()) return staff;
    }
    return nullptr;
}

void CSystemManager::ExpandMultiRests(COperationTransaction& transaction)
{
    // The inserted bars have count 0, so the walk passes over them.
    for (int j = 0; j < GetSystemCount(); ++j) {
        CSystem* bar = GetSystem(j);
        const int rests = bar ? bar->GetMultiRest() : 0;
        // Counts of 0 and 1 stand for a plain bar and need no expansion. Counts above the limit
        // stay as multi-rests, and the staff paste can hand them on to new bars.
        if (rests < 2 || rests > CPart::kMaxExpandedRests) continue;
        // The bar itself is the first of the rests, so one fewer is inserted: a count of 4 gives
        // three new bars at j + 1.
        for (int i = 1; i < rests; ++i)
            if (!InsertSystem(transaction, j + 1, true)) break;
        bar->ChangeMultiRest(transaction, 0);
    }
}

void CSystemManager::RemapTextStyles(COperationTransaction* transaction, const std::map<int, int>& styleMap)
{
    if (styleMap.empty()) return;
    for (int j = 0; j < GetSystemCount(); ++j) {
        CSystem* bar = GetSystem(j);
        for (int s = 0; bar && s < bar->GetMeasureCount(); ++s)
            if (CMeasure* m = bar->GetMeasure(s)) m->RemapTextStyles(transaction, styleMap);
    }
}

// ---------------------------------------------------------------------------------------------
// Paste

CSystem* CSystem::PasteInto(CSystemManager& targetGrid, int barIndex, COperationTransaction& transaction,
                            CPasteAssociationsMap* associations, CPasteContext* filter) const
{
    // Stands in when there is no filter, because FindPasteTarget takes its context by reference.
    CPasteContext unfiltered;
    CPasteContext& context = filter ? *filter : unfiltered;
    // One filter serves all the bars of a grid paste, so the template counts start afresh with
    // each source bar.
    if (filter) filter->ClearTemplateCounts();

    CSystem* target = nullptr;
    if (Flag(filter, kInsertBars)) {
        target = targetGrid.InsertSystem(transaction, barIndex, Flag(filter, kBeforeBarline));
        if (target) target->ChangeWidth(transaction, m_width);
    } else {
        target = targetGrid.GetSystem(barIndex);
        // An index without a bar, such as one past the end, gets a new bar even when the filter
        // did not ask for insertion. As with any inserted bar, it takes the source's width.
        if (!target) {
            target = targetGrid.InsertSystem(transaction, barIndex, true);
            if (target) target->ChangeWidth(transaction, m_width);
        }
    }
    if (!target) return nullptr;

    // No filter means a whole-bar paste.
    const bool wholeBars = !filter || Flag(filter, kWholeBars);
    for (int s = 0; s < GetMeasureCount(); ++s) {
        const CMeasure* source = GetMeasure(s);
        const CStaff* staff = source ? source->GetStaff() : nullptr;
        if (!staff) continue;
        if (filter && !Flag(filter, kWholeBars) && !Flag(filter, kHiddenMeasures) && !source->IsVisible()) continue;
        CMeasure* into = FindPasteTarget(*target, *staff, transaction, context);
        if (!into) continue;
        // Clearing comes before the paste, otherwise the old music would stay mixed with the new.
        if (Flag(filter, kClearTargets)) into->DeleteChunksInRange(&transaction, 0, 0, CMeasureChunk::kContentEnd, false, false);
        source->PasteInto(into, &transaction, associations, filter, 0);
    }

    // A paste into existing bars that is not of whole bars leaves the target's signature and
    // FavSys parameters as they are.
    if (wholeBars || (Flag(filter, kInsertBars) && Flag(filter, kSignatures))) {
        if (HasOwnTimeSignature()) {
            PasteTimeSignature(m_timeSignature, *target, transaction, associations);
        } else {
            bool inForce = false;
            // Walks back from the target to see whether a signature applies to it. None does when
            // the target lies ahead of the first signature: if that stands in bar 3 and the paste
            // goes to bar 0, bar 0 would be left without one.
            for (const CSystem* b = target; b && !inForce; b = b->GetPrevSystem()) inForce = b->GetTimeSignature() != nullptr;
            CSystem* later = target->GetNextSystem();
            while (!inForce && later && !later->GetTimeSignature()) later = later->GetNextSystem();
            // The first signature after the target moves to it: deleted there, its bars go back to
            // the one now in force before them, the target's.
            if (!inForce && later && PasteTimeSignature(later->GetTimeSignature(), *target, transaction, nullptr))
                later->GetTimeSignature()->Delete(&transaction);
        }
        for (const int n : {0, 3})
            if (target->GetFavSysParam(n) != GetFavSysParam(n)) target->ChangeFavSysParam(&transaction, n, GetFavSysParam(n));
        // Parameters 1 and 2 come from the source only for whole bars. A bar inserted for a
        // partial paste takes them from the bar after it, or from the one before it at the end of
        // the grid, and so fits its surroundings. If it is the grid's only bar, there is no model
        // and they stay unchanged.
        const CSystem* model = wholeBars ? this : target->GetNextSystem() ? target->GetNextSystem() : target->GetPrevSystem();
        if (model)
            for (const int n : {1, 2})
                if (target->GetFavSysParam(n) != model->GetFavSysParam(n))
                    target->ChangeFavSysParam(&transaction, n, model->GetFavSysParam(n));
    }

    if (filter && !Flag(filter, kWholeBars)) {
        // With this flag the start barline takes the source's and the end barline is left alone;
        // without it, the reverse holds.
        if (Flag(filter, kBeforeBarline)) {
            PasteBarline(m_startBarline, target->GetStartBarline(), transaction);
            ChangeMultiRestIfDifferent(*target, transaction, m_multiRest);
            return target;
        }
        PasteBarline(m_endBarline, target->GetEndBarline(), transaction);
    }
    ChangeMultiRestIfDifferent(*target, transaction, m_multiRest);
    return target;
}

// Pastes this staff onto the target from firstBar on. Bars and their music come first, then the
// spanning elements, then the voices' programs, and last the staff's own settings. With
// contentOnly the bars are taken as already pasted and the staff's settings are left out, which is
// how the grid paste calls it.
void CStaff::PasteInto(CStaff* target, COperationTransaction& transaction, CPasteAssociationsMap* associations,
                       CPasteContext* filter, CProgressWorker* progress, int firstBar, int extra, bool contentOnly) const
{
    CSystemManager* grid = target ? target->GetGrid() : nullptr;
    if (!grid || !m_grid || firstBar < 0) return;
    CPasteAssociationsMap scratch;
    // The spanning elements are pasted with the same map as the measures, so a local one is used
    // when the caller passes none.
    CPasteAssociationsMap& map = associations ? *associations : scratch;
    const CSystem* firstSource = m_grid->GetFirstSystem();

    bool insertedFirst = false;
    if (!target->GetMeasure(firstBar)) {
        // A grid without bars cannot take a recorded insertion; it is not a state edits leave.
        if (grid->GetSystemCount() == 0) {
            // The grid's first bar is made directly, and only without a history.
            if (transaction.HasHistory() || !grid->InsertSystemWithMeasures(0, 0, BARLINE_SINGLE)) return;
        }
        CSystem* bar = grid->GetSystem(firstBar);
        if (!bar) bar = grid->InsertSystem(transaction, firstBar, true);
        if (!bar) return;
        // The index is read back from the bar, so the rest of the paste follows the place where
        // the bar really is.
        firstBar = bar->GetIndex();
        insertedFirst = true;
        if (firstSource) TakeBarLayout(*firstSource, *bar, transaction);
    }

    if (!contentOnly) {
        if (firstSource)
            if (CSystem* bar = grid->GetSystem(firstBar))
                PasteBarline(firstSource->GetStartBarline(), bar->GetStartBarline(), transaction);
        const bool takeLayout = Flag(filter, kWholeBars) && Flag(filter, kBarLayout);
        // The measures as they are now: pasting into this staff itself adds bars.
        std::vector<const CMeasure*> measures;
        for (int i = 0; i < GetMeasureCount(); ++i) measures.push_back(GetMeasure(i));
        for (int i = 0; i < static_cast<int>(measures.size()); ++i) {
            const CMeasure* source = measures[static_cast<size_t>(i)];
            const CSystem* sourceBar = source ? source->GetSystem() : nullptr;
            if (!sourceBar) continue;
            // Each source measure keeps its distance from the start: with firstBar 5, the third
            // measure (i = 2) goes to bar 7. A source measure without a bar is skipped, but its
            // place is still counted.
            const int m = firstBar + i;
            CSystem* bar = grid->GetSystem(m);
            // A bar of width 0 is treated like a missing one, and a new bar is inserted at its
            // index.
            if (!bar || bar->GetWidth() == 0) {
                bar = grid->InsertSystem(transaction, m, true);
                if (!bar) break;
                TakeBarLayout(*sourceBar, *bar, transaction);
                // A new bar is this staff's alone: it keeps a multi-rest that was not expanded.
                ChangeMultiRestIfDifferent(*bar, transaction, sourceBar->GetMultiRest());
            } else {
                if (takeLayout) TakeBarLayout(*sourceBar, *bar, transaction);
                // The first bar may have been inserted before the loop. It then arrives here as an
                // existing bar, although it is as new as those inserted above and needs the
                // multi-rest count too.
                if (i == 0 && insertedFirst) ChangeMultiRestIfDifferent(*bar, transaction, sourceBar->GetMultiRest());
            }
            if (CMeasure* into = bar->GetMeasure(target->GetIndex())) {
                // Replacing: the bar's music goes first; its clefs stay.
                if (Flag(filter, kClearTargets)) into->DeleteChunksExcept(&transaction, {TAG_CLEF});
                source->PasteInto(into, &transaction, &map, filter, 0);
            }
            if (sourceBar->HasOwnTimeSignature()) PasteTimeSignature(sourceBar->GetTimeSignature(), *bar, transaction, &map);
            if (bar->GetFavSysParam(0) != sourceBar->GetFavSysParam(0))
                bar->ChangeFavSysParam(&transaction, 0, sourceBar->GetFavSysParam(0));
            PasteBarline(sourceBar->GetEndBarline(), bar->GetEndBarline(), transaction);
            if (progress) progress->Step();
        }
    }

    // The list may grow while it is pasted into this same staff.
    std::vector<CLongChunkData*> spanning;
    for (int i = 0; i < GetSpanningCount(); ++i) spanning.push_back(GetLongChunkData(i));
    // Runs after the measures, so the map already holds what their pastes have added to it.
    for (CLongChunkData* record : spanning)
        if (record) record->PasteInto(target, &transaction, map, firstBar, extra);

    auto* self = const_cast<CStaff*>(this);   // reading a voice may bind its instrument
    // Pasted onto itself, a staff already has these programs and settings, so both steps are left
    // out.
    if (target != this)
        for (int v = 0; v < kVoices; ++v) {
            const int program = VoiceSetting(*self, v);
            if (VoiceSetting(*target, v) != program) target->ChangeVoiceInstrument(&transaction, v, program);
        }

    if (!contentOnly && target != this) {
        if (target->GetGroupingFlags() != GetGroupingFlags()) target->ChangeBracketing(&transaction, GetGroupingFlags());
        if (target->GetInstrumentTemplate() != GetInstrumentTemplate())
            target->ChangeInstrumentTemplate(&transaction, GetInstrumentTemplate());
        if (target->GetName() != GetName() || target->GetAbbreviation() != GetAbbreviation())
            target->ChangeNameAndAbbreviation(&transaction, GetName(), GetAbbreviation());
    }
    // Records the target under this staff's id, the key by which the grid paste looks up staves.
    map.Add(GetId(), target, static_cast<DWORD>(target->GetTag()));
}

// Pastes all bars of this grid one after another, then goes over the staves for what spans bars.
// Returns the first pasted bar, or null when none could be pasted.
CSystem* CSystemManager::PasteInto(CSystemManager& target, COperationTransaction& transaction,
                                   CPasteAssociationsMap* associations, CPasteContext* filter, int firstBar)
{
    CPasteAssociationsMap scratch;
    CPasteAssociationsMap& map = associations ? *associations : scratch;
    CSystem* first = nullptr;
    CSystem* last = nullptr;
    // A negative start is taken as bar 0.
    int index = std::max(firstBar, 0);
    // The bars as they are now: pasting into this grid itself adds bars.
    std::vector<const CSystem*> bars;
    for (int j = 0; j < GetSystemCount(); ++j) bars.push_back(GetSystem(j));
    for (const CSystem* bar : bars) {
        CSystem* pasted = bar ? bar->PasteInto(target, index, transaction, &map, filter) : nullptr;
        if (!pasted) continue;
        if (!first) first = pasted;
        last = pasted;
        // Follows the place where the bar landed. After a bar that was not pasted the index stays
        // the same, so the next source bar takes its place and no gap is left.
        index = pasted->GetIndex() + 1;
    }
    if (!first) return nullptr;
    // Waits until all bars are in, because the range to be fixed runs from the first pasted bar to
    // the last.
    if (filter && filter->PastesClefs()) target.FixClefsAfterPaste(first->GetIndex(), last->GetIndex(), transaction);
    for (int s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        auto* into = staff ? dynamic_cast<CStaff*>(map.Find(staff->GetId())) : nullptr;
        // The bars are in place by now, so contentOnly is true and firstBar is the index of the
        // first pasted one. Staves that have no counterpart in the map, or one that lies in
        // another grid, are skipped.
        if (into && into->GetGrid() == &target) staff->PasteInto(into, transaction, &map, filter, nullptr, first->GetIndex(), 0, true);
    }
    if (CPart* part = target.GetPart()) part->RefreshBracketing(transaction);
    return first;
}

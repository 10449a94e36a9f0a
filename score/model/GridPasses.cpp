// The grid's passes of the editing commands: one staff edit applied to every staff in staff
// order, and the bar-wide settings and selection passes.
#include "score/model/SystemManager.h"

#include "score/elements/TempoChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"

#include <algorithm>
#include <vector>

// Carries one editing command across the grid. The staff passes hand the caller's transaction to
// one staff after another, the bar passes do the same with bars, and both step over null entries.
// Some passes decide before they edit: vertical alignment counts the selected events of the whole
// grid to choose between splitting and merging, and symbol alignment collects its symbols before
// it moves one. The voice table that one method fills has the layout another reads to delete
// voices. Tempo carrying and deselection take no transaction and change the model directly.
bool CSystemManager::FlipSelectedStems(COperationTransaction& transaction)
{
    bool any = false;
    // The staff call stands to the left of ||, so it runs even when any is already true. With the
    // operands swapped, the first staff that flips a stem would keep the later ones from being
    // flipped.
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) any = staff->FlipSelectedStems(transaction) || any;
    return any;
}

void CSystemManager::SplitVoices(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->SplitSelectedStems(transaction);
}

void CSystemManager::SetDefaultVoices(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->SetDefaultVoices(transaction);
}

void CSystemManager::ChangeHairpinVelocities(COperationTransaction& transaction, int begin, int end, int kind)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->ChangeHairpinVelocities(transaction, begin, end, kind);
}

void CSystemManager::ChangeCrescendoVelocities(COperationTransaction& transaction, int begin, int end, int kind)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->ChangeCrescendoVelocities(transaction, begin, end, kind);
}

void CSystemManager::ChangeSlurDurations(COperationTransaction& transaction, int value, int off)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->ChangeSlurDurations(transaction, value, off);
}

void CSystemManager::ChangeTrillValues(COperationTransaction& transaction, int value)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->ChangeTrillValues(transaction, value);
}

void CSystemManager::ChangeAccelerandoValues(COperationTransaction& transaction, int begin, int end, int kind)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->ChangeAccelerandoValues(transaction, begin, end, kind);
}

void CSystemManager::ChangeTuplets(COperationTransaction& transaction, int key1, int key2, const CString& text)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->ChangeTupletData(transaction, key1, key2, text);
}

void CSystemManager::UnifyKeySignatures(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->ResetKeySignature(transaction);
}

void CSystemManager::UnifyClefs(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->ResetClef(transaction);
}

// Goes bar by bar and leaves the work to the bar, where UnifyKeySignatures goes staff by staff and
// resets each one's signature.
void CSystemManager::UnifyBarKeySignatures(COperationTransaction& transaction)
{
    for (int j = 0; j < GetSystemCount(); ++j)
        if (CSystem* bar = GetSystem(j)) bar->UnifyKeySignatures(transaction);
}

void CSystemManager::SwapStems(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->SwapSelectedVoices(transaction);
}

void CSystemManager::FlipHalfBeams(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->FlipHalfBeams(transaction);
}

void CSystemManager::DeleteSelectedArticulations(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->DeleteSelectedArticulations(transaction);
}

void CSystemManager::MoveSelection(COperationTransaction& transaction, int steps, int staves)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (CStaff* staff = GetStaff(s)) staff->MoveSelection(transaction, steps, staves);
}

void CSystemManager::AlignVertically(COperationTransaction& transaction)
{
    // The count spans the whole grid, because a single measure cannot tell whether its selected
    // event is the only one.
    int selected = 0;
    for (int j = 0; j < GetSystemCount(); ++j)
        if (const CSystem* bar = GetSystem(j)) selected += bar->CountSelectedVerticalEvents();
    if (selected == 0) return;
    for (int s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        if (!staff) continue;
        for (int j = 0; j < staff->GetMeasureCount(); ++j) {
            CMeasure* m = staff->GetMeasure(j);
            if (!m) continue;
            // One selected event in the grid is split; two or more switch every measure to
            // merging, also when they lie in different bars or staves.
            if (selected == 1) m->SplitSelectedVerticalEvents(&transaction);
            else m->MergeSelectedVerticalEvents(&transaction);
        }
        // Runs once per staff, on its first measure, after the loop has split or merged events in
        // all the staff's measures.
        if (CMeasure* first = staff->GetMeasureCount() > 0 ? staff->GetMeasure(0) : nullptr)
            first->ReorderVoices(&transaction, false, false);
    }
}

// Sets the start tempo of each bar from the one before it. The order from left to right matters: a
// bar without a tempo change passes on the value it has just received. If bar 0 starts at 120 and
// holds a change to 90, bars 1 and 2 both start at 90.
void CSystemManager::CarryTempo()
{
    for (int j = 0; j + 1 < GetSystemCount(); ++j) {
        CSystem* bar = GetSystem(j);
        CSystem* next = GetSystem(j + 1);
        // A null bar breaks the chain: the bar after it keeps the start tempo it had.
        if (!bar || !next) continue;
        bool found = false;
        int latest = 0;
        // Stays the result when no staff of the bar holds a tempo change.
        int tempo = bar->GetStartTempo();
        for (int s = 0; s < bar->GetMeasureCount(); ++s) {
            const CMeasure* m = bar->GetMeasure(s);
            for (int i = 0; m && i < m->GetChunkCount(); ++i) {
                const CMeasureChunk* chunk = m->GetChunk(i);
                const ITempoChange* change = nullptr;
                if (chunk->GetTag() == TAG_TEMK) change = dynamic_cast<const CTempoMarkChunk*>(chunk);
                else if (chunk->GetTag() == TAG_TEMP) change = dynamic_cast<const CTempoSymbolChunk*>(chunk);
                if (!change) continue;
                const int time = change->GetTime();
                // The latest change in the bar wins, whichever staff it is on. On equal times the
                // one met first stays: with 80 on staff 0 and 60 on staff 1, both at time 480, the
                // next bar gets 80. The found flag lets a first change at time 0 through, which
                // the comparison with the initial latest of 0 would reject.
                if (found && time <= latest) continue;
                found = true;
                latest = time;
                // A word without a tempo of its own ("a tempo") plays the score's default tempo:
                // a start tempo of 0 would stop the bars after it.
                tempo = change->GetQuarterBpm();
            }
        }
        next->SetStartTempo(tempo);
    }
}

void CSystemManager::SetPianoPan(COperationTransaction& transaction, CStaff* lower, CStaff* upper)
{
    // The two values lie 50 either side of 64.
    static constexpr int kLowerPan = 14;
    static constexpr int kUpperPan = 114;
    // The index lookup keeps the edit within this grid: a staff that is not in it is left alone.
    // The two staves are checked separately, so one can be set without the other.
    if (lower && IndexOfStaff(lower) != kNotFound) lower->SetPanAllVoices(transaction, kLowerPan);
    if (upper && IndexOfStaff(upper) != kNotFound) upper->SetPanAllVoices(transaction, kUpperPan);
}

bool CSystemManager::RebeamWholeSelected(COperationTransaction& transaction)
{
    bool any = false;
    for (int j = 0; j < GetSystemCount(); ++j)
        if (CSystem* bar = GetSystem(j)) any = bar->RebeamWholeSelected(transaction) || any;
    return any;
}

// Brings all symbols with the given tag, or just the selected ones, to the smallest height among
// them. Returns true when a symbol matched, even if all were level already and nothing changed.
bool CSystemManager::AlignSymbols(COperationTransaction& transaction, DWORD tag, bool selectedOnly)
{
    std::vector<CMeasureChunk*> symbols;
    for (int s = 0; s < GetStaffCount(); ++s) {
        const CStaff* staff = GetStaff(s);
        for (int j = 0; staff && j < staff->GetMeasureCount(); ++j) {
            const CMeasure* measure = staff->GetMeasure(j);
            for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
                CMeasureChunk* chunk = measure->GetChunk(i);
                if (chunk && static_cast<DWORD>(chunk->GetTag()) == tag && (!selectedOnly || chunk->IsSelected()))
                    symbols.push_back(chunk);
            }
        }
    }
    if (symbols.empty()) return false;
    // The height is the low 24 bits of the placement; the staff bits above stay each element's own.
    constexpr DWORD kHeight = 0x00FFFFFF;
    // Starts at the largest value the mask allows, so the first symbol's height replaces it or
    // equals it.
    DWORD lowest = kHeight;
    for (const CMeasureChunk* symbol : symbols) lowest = std::min(lowest, symbol->GetVerticalPlacement() & kHeight);
    for (CMeasureChunk* symbol : symbols) {
        // Keeps the symbol's upper 8 bits and swaps in the common height. With placements
        // 0x02000030 and 0x01000012 the lowest height is 0x12, so the first becomes 0x02000012 and
        // the second stays and gets no change.
        const DWORD word = (symbol->GetVerticalPlacement() & ~kHeight) | lowest;
        if (word != symbol->GetVerticalPlacement()) symbol->ChangeVerticalPlacement(&transaction, word);
    }
    return true;
}

void CSystemManager::SetBarSpacing(COperationTransaction& transaction, int value)
{
    for (int j = 0; j < GetSystemCount(); ++j)
        if (CSystem* bar = GetSystem(j)) bar->ChangeFavSysParam(&transaction, 0, value);
}

// Clears the selection at each level that holds one: measure, chunk, voice entry and time
// signature. The result is the number of bars in the grid, not of the elements deselected.
int CSystemManager::DeselectAll()
{
    for (int j = 0; j < GetSystemCount(); ++j) {
        CSystem* bar = GetSystem(j);
        if (!bar) continue;
        for (int s = 0; s < bar->GetMeasureCount(); ++s) {
            CMeasure* m = bar->GetMeasure(s);
            if (!m) continue;
            m->DeselectWhole();
            m->Deselect();
            for (int c = 0; c < m->GetChunkCount(); ++c) {
                CMeasureChunk* chunk = m->GetChunk(c);
                chunk->Deselect();
                // The voice entries of a vertical event are deselected one by one, since the
                // event's own Deselect is not relied on to reach them.
                if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk))
                    for (int v = 0; v < CStaff::kVoices; ++v)
                        if (CDurationChunk* entry = event->GetVoiceEntry(v)) entry->Deselect();
            }
        }
        // The time signature belongs to the bar and not to a measure, so the loop over the chunks
        // does not deal with it.
        if (CTimeSignatureChunk* signature = bar->GetTimeSignature()) signature->Deselect();
    }
    return GetSystemCount();
}

// Writes 1 for a voice with content at index staff * kVoiceColumns + voice, so voice 1 of staff 2
// is at 2 * kVoiceColumns + 1. Rows of null or absent staves stay 0, and staves from kMaxStaves on
// are not reported.
void CSystemManager::GetVoiceUsage(VoiceTable& table) const
{
    table.fill(0);
    for (int s = 0; s < std::min(GetStaffCount(), kMaxStaves); ++s)
        if (const CStaff* staff = GetStaff(s))
            for (int v = 0; v < kVoiceColumns; ++v) table[static_cast<size_t>(s * kVoiceColumns + v)] = staff->HasVoiceContent(v) ? 1 : 0;
}

// A 0 in the table means delete, and any other value keeps the voice. A table straight from
// GetVoiceUsage therefore names just the voices without content; the caller clears further entries
// to delete more. Staves from kMaxStaves on have no row and are not touched.
void CSystemManager::DeleteVoices(COperationTransaction& transaction, const VoiceTable& table)
{
    for (int s = 0; s < std::min(GetStaffCount(), kMaxStaves); ++s)
        if (CStaff* staff = GetStaff(s))
            for (int v = 0; v < kVoiceColumns; ++v)
                if (table[static_cast<size_t>(s * kVoiceColumns + v)] == 0) staff->DeleteVoiceInRange(transaction, nullptr, nullptr, v);
}

void CSystemManager::BeamSelection(COperationTransaction& transaction)
{
    for (int s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        if (!staff || !staff->HasSelectedChord()) continue;
        // Works as a toggle for each staff: beams are added only when UnbeamSelection reports
        // false. The added beams go voice by voice, first with the grace flag off and then with it
        // on.
        if (!staff->UnbeamSelection(transaction)) {
            for (int grace = 0; grace < 2; ++grace)
                for (int v = 0; v < CStaff::kVoices; ++v) staff->BeamSelection(transaction, v, grace != 0);
        }
        // Follows both outcomes, since removing beams as well as adding them can leave neighbours
        // to tidy up.
        staff->DropLoneBeams(transaction);
        staff->ValidateSpanningElements(&transaction);
    }
}

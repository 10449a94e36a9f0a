/*
 * Copies a part by saving it to a memory stream and reading it back into a scratch score, then
 * reduces that copy and pastes it elsewhere. Both copy calls end in CopyPartRecords, which swaps
 * the new part in and then trims, keeps one staff, prunes and renumbers, in that order. KeepBars,
 * KeepSelectedOf and ExpandMultiRests rework an existing copy afterwards. They all reach it
 * through m_part, which points into m_score. Paste merges the text styles first, pastes the staff
 * next and drops the unused styles last.
 */
#include "undo/clipboard/ScoreClipboard.h"

#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/ScoreOperations.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteContext.h"

#include <algorithm>
#include <map>

namespace {
// Not owned: installing another clipboard frees nothing, so the installer has to set null before
// its clipboard is destroyed.
CScoreClipboard* g_applicationClipboard = nullptr;
} // namespace

void SetApplicationScoreClipboard(CScoreClipboard* clipboard) { g_applicationClipboard = clipboard; }

CScoreClipboard* GetApplicationScoreClipboard() { return g_applicationClipboard; }

CScoreClipboard::CScoreClipboard() = default;

CScoreClipboard::~CScoreClipboard() { Release(); }

void CScoreClipboard::Release()
{
    // m_part only points at a part that m_score owns, so it is cleared with it. The score goes
    // before the document because it holds a pointer to it.
    m_part = nullptr;
    m_score.reset();   // with the copied part
    m_document.reset();
}

DWORD CScoreClipboard::GetIdCounter() const
{
    return m_document ? *m_document->GetIdCounter() : 0;
}

void CScoreClipboard::CreateScratch()
{
    // The scratch score and document are made once and reused until Release, so the id counter
    // runs on from one copy to the next instead of restarting.
    if (m_score) return;
    m_document = std::make_unique<CScoreModelDocumentData>();
    m_score = std::make_unique<CScore>();
    m_score->SetDocument(m_document.get());
    m_document->SetScore(m_score.get(), GetScoreModelFinder());
}

bool CScoreClipboard::CopyPart(const CPart* part, bool trim, int staffIndex)
{
    if (!part) return false;
    CQsnWriteStream writer;
    const_cast<CPart*>(part)->Save(writer, false);   // writing reads the part only
    if (writer.HasFailed()) return false;
    CQsnReadStream reader(writer, nullptr);
    return CopyPartRecords(reader, part->GetScore(), trim, staffIndex);
}

bool CScoreClipboard::CopyPartRecords(CQsnReadStream& reader, const CScore* source, bool trim, int staffIndex)
{
    CreateScratch();
    std::unique_ptr<CPart> copy = CPart::ReadSavedPart(reader, m_score.get(), 0);
    if (!copy) return false;   // the previous copy stays
    // The scratch score holds the copied part alone.
    while (m_score->GetPartCount() > 0) m_score->RemovePartAt(0);
    // The raw pointer has to be taken before the move, which leaves copy empty. Until this line
    // m_part still holds the address of the previous part, which the loop above removed.
    m_part = copy.get();
    m_score->AddPart(std::move(copy));
    if (source) m_score->CopyStylesAndTemplates(*source);

    // The order matters. Trimming runs while all staves are still in the grid, KeepStaff then cuts
    // the part down, and Prune clears what that left empty. Renumber comes last so that ids go
    // only to objects that survive.
    if (trim) TrimEmptySystems();
    KeepStaff(staffIndex);
    Prune();
    Renumber();
    return true;
}

void CScoreClipboard::TrimEmptySystems()
{
    CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    if (!grid) return;
    // Leading bars hand their clefs on and keep the part's opening barline; trailing bars keep
    // the final one. A bar between bars with content stays.
    while (grid->GetSystemCount() > 1 && grid->GetFirstSystem()->RemoveIfEmpty(false, nullptr)) {
    }
    while (grid->GetSystemCount() > 1 && grid->GetLastSystem()->RemoveIfEmpty(true, nullptr)) {
    }
    // Bars have gone from both ends, so the clefs of each staff are linked again to match the bars
    // that remain.
    for (int s = 0; s < grid->GetStaffCount(); ++s)
        if (CStaff* staff = grid->GetStaff(s)) staff->RelinkClefs();
}

void CScoreClipboard::KeepStaff(int staffIndex)
{
    CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    if (!grid) return;
    // The pointers are collected first because RemoveFromGrid changes the grid's staff list, which
    // would upset a loop that runs over it by index.
    std::vector<CStaff*> staves;
    for (int s = 0; s < grid->GetStaffCount(); ++s) staves.push_back(grid->GetStaff(s));
    for (CStaff* staff : staves) {
        // GetIndex gives the current position, so staffIndex is lowered with each removal to keep
        // naming the same staff. To keep 2 of 0..3: the first two removals bring it to 0, the
        // wanted staff now has index 0 and stays, and the last staff has index 1 and goes. An
        // index outside the part matches none, so all staves go.
        if (!staff || staff->GetIndex() == staffIndex) continue;
        staff->RemoveFromGrid(nullptr);
        --staffIndex;   // the staves after it moved up
    }
}

void CScoreClipboard::Prune()
{
    if (!m_part) return;
    // A pruned object may take others with it, so the walk starts again after each one; every
    // round removes an object, which bounds the rounds.
    CScoreObjectList objects;
    m_part->CollectObjects(objects);
    for (size_t rounds = objects.size(); rounds > 0; --rounds) {
        bool pruned = false;
        for (CScoreObject* o : objects) {
            // The part itself is skipped even when it has become empty, because m_part must stay
            // valid for the callers that go on using the copy.
            if (o != m_part && o->PruneIfEmpty(nullptr)) {
                pruned = true;
                break;
            }
        }
        if (!pruned) break;
        // The old list may hold pointers to objects that went with the pruned one, so it is thrown
        // away and collected again before anything in it is read.
        objects.clear();
        m_part->CollectObjects(objects);
    }
}

void CScoreClipboard::Renumber()
{
    if (!m_part || !m_document) return;
    CScoreObjectList objects;
    m_part->CollectObjects(objects);
    QsnIdAssigner assigner;
    // The ids come from the scratch document's counter, the same one that KeepBars, KeepSelectedOf
    // and ExpandMultiRests give to their transactions, so new objects and renumbered ones draw on
    // one sequence.
    assigner.SetCounter(m_document->GetIdCounter());
    assigner.AssignIds(objects);
}

bool CScoreClipboard::KeepBars(int first, int last)
{
    CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    if (!grid || !m_document) return false;
    first = std::max(first, 0);
    // Clamping comes before the range test. In a copy of 8 bars, 5..20 becomes 5..7, while 9..12
    // becomes 9..7 and is refused before anything has changed.
    last = std::min(last, grid->GetSystemCount() - 1);
    if (first > last) return false;
    COperationTransaction direct(m_document.get(), nullptr, m_document->GetIdCounter());
    direct.Begin(0);
    // The bars after the range first, so that the indexes of the range stay as they are.
    while (grid->GetSystemCount() > last + 1)
        if (!grid->GetLastSystem()->Delete(direct)) break;
    for (int dropped = 0; dropped < first && grid->GetSystemCount() > 1; ++dropped) {
        CSystem* bar = grid->GetFirstSystem();
        // This must come before Delete, since the clef changes are lost once the bar that holds
        // them is gone.
        bar->CarryClefChangesToNext();
        if (!bar->Delete(direct)) break;
    }
    direct.End();
    for (int s = 0; s < grid->GetStaffCount(); ++s)
        if (CStaff* staff = grid->GetStaff(s)) staff->RelinkClefs();
    Prune();
    // A refused deletion ends its loop early, and this count shows it. For bars 2..4 of 8, three
    // go from the end and two from the front, which leaves 3 = 4 - 2 + 1.
    return grid->GetSystemCount() == last - first + 1;
}

bool CScoreClipboard::KeepSelectedOf(const std::vector<const CMeasure*>& sources)
{
    CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    if (!grid || !m_document || grid->GetSystemCount() != static_cast<int>(sources.size())) return false;
    // The copy lists the stored elements of each measure in the source's order.
    const auto stored = [](const CMeasure& m) {
        std::vector<CMeasureChunk*> list;
        for (int i = 0; i < m.GetChunkCount(); ++i)
            if (CMeasureChunk* c = m.GetChunk(i); c && c->IsStored()) list.push_back(c);
        return list;
    };
    // All pairs are matched and checked by tag before the first deletion, so a mismatch returns
    // false with the copy unchanged.
    std::vector<std::pair<CMeasureChunk*, const CMeasureChunk*>> pairs;
    for (int j = 0; j < grid->GetSystemCount(); ++j) {
        CMeasure* copy = grid->GetSystem(j)->GetMeasure(0);
        if (!copy || !sources[static_cast<size_t>(j)]) return false;
        const std::vector<CMeasureChunk*> mine = stored(*copy);
        const std::vector<CMeasureChunk*> theirs = stored(*sources[static_cast<size_t>(j)]);
        if (mine.size() != theirs.size()) return false;
        for (size_t i = 0; i < mine.size(); ++i) {
            if (mine[i]->GetTag() != theirs[i]->GetTag()) return false;
            pairs.emplace_back(mine[i], theirs[i]);
        }
    }
    COperationTransaction direct(m_document.get(), nullptr, m_document->GetIdCounter());
    direct.Begin(0);
    for (const auto& [copy, source] : pairs) {
        const DWORD tag = static_cast<DWORD>(copy->GetTag());
        if (tag == TAG_VERT) {
            auto* event = static_cast<CVerticalEventChunk*>(copy);
            const auto* from = static_cast<const CVerticalEventChunk*>(source);
            // The voices not selected in the source are marked here, and go.
            for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
                CDurationChunk* voice = event->GetVoiceEntry(v);
                const CDurationChunk* model = from->GetVoiceEntry(v);
                if (!voice) continue;
                // The marks are the reverse of the source's, because DeleteSelectedParts removes
                // what is marked. If voice 0 is selected in the source and voice 1 is not, the
                // copy's voice 0 is unmarked and stays, and voice 1 is marked and goes.
                if (model && model->IsSelected()) voice->Deselect();
                else voice->Select();
            }
            event->DeleteSelectedParts(&direct);
            continue;
        }
        // These stay whatever the selection says, and a spanning element is kept along with its
        // end.
        if (tag == TAG_CLEF || tag == TAG_META || copy->IsLongChunk() || copy->IsLongChunkEnd()) continue;
        if (!source->IsSelected()) copy->Delete(&direct);
    }
    direct.End();
    Prune();
    return true;
}

void CScoreClipboard::ExpandMultiRests()
{
    if (!m_part || !m_part->GetGrid() || !m_document) return;
    COperationTransaction direct(m_document.get(), nullptr, m_document->GetIdCounter());
    direct.Begin(0);
    m_part->GetGrid()->ExpandMultiRests(direct);
    direct.End();
}

void CScoreClipboard::Paste(CStaff* target, COperationTransaction& transaction, CPasteContext& context, int barIndex)
{
    CPart* targetPart = target ? target->GetPart() : nullptr;
    CScore* targetScore = targetPart ? targetPart->GetScore() : nullptr;
    if (!targetScore) return;
    context.styleMap.clear();
    context.usedStyles.clear();
    // The counts taken before and after the merge bracket the styles it appended, beforeCount to
    // afterCount - 1. Without a scratch score they are equal and CompactTextStyles changes
    // nothing.
    const int beforeCount = targetScore->GetTextStyles().GetSize();
    if (m_score) m_score->MergeTextStylesInto(*targetScore, transaction, context.styleMap);
    const int afterCount = targetScore->GetTextStyles().GetSize();

    // A copy may hold no staff at all (a staff index outside the part): then no content.
    CStaff* source = m_part && m_part->GetGrid() ? m_part->GetGrid()->GetFirstStaff(true) : nullptr;
    if (source) {
        // The map is a member and outlives the call, so the associations of an earlier paste must
        // be dropped before this one.
        m_associations.Clear();
        source->PasteInto(target, transaction, &m_associations, &context, nullptr, barIndex, 0, false);
    }
    CompactTextStyles(*target, transaction, context.usedStyles, beforeCount, afterCount);
}

void CScoreClipboard::CompactTextStyles(CStaff& target, COperationTransaction& transaction, const std::set<int>& used,
                                        int beforeCount, int afterCount)
{
    CPart* part = target.GetPart();
    CScore* score = part ? part->GetScore() : nullptr;
    if (!score) return;
    const CETextStyleMgr& current = score->GetTextStyles();
    afterCount = std::min(afterCount, current.GetSize());
    if (afterCount <= beforeCount) return;   // nothing was appended
    // A separate list is built because current refers to the score's own list, which the loop
    // still reads by the old indexes.
    CETextStyleMgr kept = current;
    kept.SetSize(beforeCount);
    std::map<int, int> renumbered;
    // With beforeCount 4, afterCount 7 and used {4, 6}, style 4 keeps its number, 5 is left out
    // and 6 moves to 5, so renumbered holds only 6 -> 5.
    for (int i = beforeCount; i < afterCount; ++i) {
        if (!used.count(i)) continue;
        const int index = kept.Add(current.GetAt(i));
        if (index != i) renumbered[i] = index;
    }
    // Only indexes from beforeCount on are in the map, so texts that use the older styles keep
    // their numbers. Without this step the moved styles' texts would point at the wrong entry of
    // the new list.
    if (CSystemManager* grid = part->GetGrid()) grid->RemapTextStyles(&transaction, renumbered);
    transaction.Add(std::make_unique<COpScoreTextStylesChange>(score, kept));
}

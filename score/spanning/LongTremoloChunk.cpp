/*
 * Ties a tremolo record to two stems and turns the pair into strokes, one segment per bar. Loading
 * ends in ConfirmLoadedMembers, which makes real links of pointers that ResolveLink only noted.
 * After that the two stem fields and the back link in each stem have to change together, which
 * AttachStem and DetachStem see to. BuildSegments takes the bars from the stems and then runs
 * UpdateSegments, which caches the length and the two tips that each segment's Draw reads. Edits
 * are recorded when the transaction keeps a history and applied directly otherwise.
 */
#include "score/spanning/LongTremoloChunk.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/LongChunkOperations.h"

#include <algorithm>
#include <climits>

namespace {

// A null stem and a stem outside a measure both give a null staff, so callers need not test each
// step of the chain.
CStaff* StaffOf(const CStemChunk* stem)
{
    const CMeasure* measure = stem ? stem->GetMeasure() : nullptr;
    return measure ? measure->GetStaff() : nullptr;
}

// The tip the strokes start from: the lower end of a stem pointing down, else the upper end.
int TipOf(const CStemChunk& stem) { return stem.IsStemDown() ? stem.GetBottomExtent(true) : stem.GetTopExtent(true); }

} // namespace

// Called from here, the virtual InitLinks is this class's version. The base constructor could not
// have reached it, and the two stem slots would not exist.
CLongTremoloChunkData::CLongTremoloChunkData(DWORD id) : CLongChunkData(TAG_TREMOLO_DATA, id) { InitLinks(); }

CLongTremoloChunkData::~CLongTremoloChunkData()
{
    // DetachStem also clears the stem's back link, so no stem goes on pointing to a destroyed
    // record.
    if (m_second) DetachStem(m_second);
    if (m_first) DetachStem(m_first);
}

bool CLongTremoloChunkData::AttachStem(CStemChunk* stem)
{
    // A stem already held here is refused too, so one stem cannot fill both places.
    if (!stem || stem == m_first || stem == m_second) return false;
    // A stem is in one tremolo at most.
    if (stem->GetTremolo()) return false;
    // The first place is filled first even when a second stem is already held.
    if (!m_first) {
        m_first = stem;
    } else {
        // The displaced stem loses its back link before the pointer to it is overwritten. With A
        // and B held, attaching C gives A and C, and B is free for another tremolo.
        if (m_second) m_second->SetLongTremolo(nullptr);
        m_second = stem;
    }
    stem->SetLongTremolo(this);
    // The MIDI note group takes the stem's last note when the MIDI model builds it.
    return true;
}

void CLongTremoloChunkData::DetachStem(CStemChunk* stem)
{
    // A stem this record does not hold changes nothing. When the first stem leaves, the second is
    // not moved up: the record stays half filled, and IsValid is false until another stem comes.
    if (!stem) return;
    if (stem == m_first) m_first = nullptr;
    else if (stem == m_second) m_second = nullptr;
    else return;
    // The back link is cleared only if it still names this record, so a link to another tremolo
    // survives.
    if (stem->GetTremolo() == this) stem->SetLongTremolo(nullptr);
}

bool CLongTremoloChunkData::IsFirstStemDown() const
{
    if (m_first) return m_first->IsStemDown();
    return m_second && m_second->IsStemDown();
}

std::vector<CNoteChunk*> CLongTremoloChunkData::GetPartnerNotes() const
{
    std::vector<CNoteChunk*> notes;
    // The list is empty unless both stems are there. A stem without a last note is skipped as
    // well, so callers cannot count on two entries.
    if (!m_first || !m_second) return notes;
    for (const CStemChunk* stem : {m_first, m_second})
        if (CNoteChunk* note = stem->GetLastNote()) notes.push_back(note);
    return notes;
}

BOOL CLongTremoloChunkData::IsMarked() const { return m_first && m_second && m_first->IsMarked() && m_second->IsMarked(); }

BOOL CLongTremoloChunkData::IsHidden() const
{
    return !m_first || !m_second || m_first->IsHidden() || m_second->IsHidden() || GetStoredHidden();
}

int CLongTremoloChunkData::GetVoice() const
{
    if (m_first) return m_first->GetVoice();
    return m_second ? m_second->GetVoice() : -1;
}

int CLongTremoloChunkData::GetProperty(int key) const
{
    return key == kPropStrokes ? m_strokes : CLongChunkData::GetProperty(key);
}

// The stroke count is cut to the one byte that WriteBody stores: 258 becomes 2 at once, not only
// after saving and loading.
void CLongTremoloChunkData::SetProperty(int key, int value)
{
    // The MIDI note group regenerates with the MIDI model.
    if (key == kPropStrokes) m_strokes = value & 0xFF;
    else CLongChunkData::SetProperty(key, value);
}

// ---------------------------------------------------------------------------------------------
// File

void CLongTremoloChunkData::InitLinks()
{
    // The base goes first because its link table is indexed on the next line. An id of 0 means no
    // stem.
    CLongChunkData::InitLinks();
    LinkedIds()[LINK_EXTRA].resize(2, 0);
}

void CLongTremoloChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    auto stems = LinkedIds()[LINK_EXTRA];
    stems[0] = stream.ReadDword();
    stems[1] = stream.ReadDword();
    m_strokes = stream.ReadByte();
}

void CLongTremoloChunkData::ResolveLink(CLinkCandidate& candidate)
{
    const auto& ids = LinkedIds();
    // With both id slots present, a stem candidate ends here whether it matches or not; the base
    // sees only the other candidates.
    if (candidate->GetTag() == TAG_STEM && ids.size() > LINK_EXTRA && ids[LINK_EXTRA].size() >= 2) {
        const DWORD id = candidate->GetId();
        if (id != 0 && id == ids[LINK_EXTRA][0] && !m_pendingFirst) m_pendingFirst = candidate.Get();
        else if (id != 0 && id == ids[LINK_EXTRA][1] && !m_pendingSecond) m_pendingSecond = candidate.Get();
        return;
    }
    CLongChunkData::ResolveLink(candidate);
}

void CLongTremoloChunkData::ConfirmLoadedMembers(const std::unordered_set<const CScoreObject*>& held)
{
    const auto confirm = [&](const CScoreObject* pending) -> CStemChunk* {
        // The set is searched by address alone, so a pointer to an object that has since gone is
        // dropped without being followed.
        if (!pending || !held.count(pending)) return nullptr;
        // Held by the grid: alive, so the cast may look at it.
        auto* stem = dynamic_cast<CStemChunk*>(const_cast<CScoreObject*>(pending));
        return stem && !stem->GetTremolo() ? stem : nullptr;
    };
    CStemChunk* first = confirm(m_pendingFirst);
    if (first) AttachStem(first);
    // The second is confirmed after the first is attached. If both pointers name one stem, it now
    // has a tremolo and is refused here.
    CStemChunk* second = confirm(m_pendingSecond);
    // The unconfirmed addresses are forgotten whatever the outcome, since they may not outlive
    // this step.
    m_pendingFirst = m_pendingSecond = nullptr;
    if (!second || second == first) return;
    if (m_first) {
        AttachStem(second);
    } else {
        // AttachStem would put a lone second stem in the first place. Setting the field directly
        // keeps its role, so the back link has to be set by hand too.
        m_second = second;
        second->SetLongTremolo(this);
    }
}

void CLongTremoloChunkData::WriteBody(CQsnWriteStream& stream)
{
    // The common body goes first, then 4 + 4 + 1 bytes, the 9 that kBodySize adds. Read takes them
    // in the same order and widths.
    CLongChunkData::WriteBody(stream);
    stream.Write(m_first ? m_first->GetId() : 0, 4);
    stream.Write(m_second ? m_second->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_strokes), 1);
}

// ---------------------------------------------------------------------------------------------
// Segments

std::unique_ptr<CLongChunk> CLongTremoloChunkData::CreateSegment(DWORD id) { return std::make_unique<CLongTremoloChunk>(id, this); }

void CLongTremoloChunkData::BuildSegments()
{
    if (!m_first || !m_second) {
        BuildSegmentsOver(nullptr, nullptr);
        return;
    }
    BuildSegmentsOver(m_first->GetMeasure(), m_second->GetMeasure());
    // This has to follow the building, as UpdateSegments returns at once while there are no
    // segments.
    UpdateSegments();
}

void CLongTremoloChunkData::UpdateSegments()
{
    if (GetSegmentCount() == 0 || !m_first || !m_second) return;
    const int startX = m_first->GetX(-1);
    const int endX = m_second->GetX(-1);
    const long long sum = LayOutSegments(&startX, &endX);
    // The length is at least 1, even when the segments add up to 0 or less, and a sum beyond int
    // stops at INT_MAX.
    m_totalLength = static_cast<int>(std::clamp<long long>(sum, 1, INT_MAX));
    // The tips are copies: a change to a stem shows in Draw only after another UpdateSegments.
    m_firstTip = TipOf(*m_first);
    m_secondTip = TipOf(*m_second);
}

// ---------------------------------------------------------------------------------------------
// Edits

bool CLongTremoloChunkData::Delete(COperationTransaction* transaction, int)
{
    // Nested in the caller's action (its label stands); alone it opens one without a label.
    if (transaction) transaction->Begin(0);
    // Without a history there is nothing to restore, so the count and flag simply go with the
    // record.
    if (Records(transaction)) {
        // Undo re-creates a record of 1 stroke, shown: the inverses bring count and flag back.
        ChangeProperty(transaction, kPropStrokes, kDefaultStrokes);
        if (GetStoredHidden()) transaction->Add(std::make_unique<COpHideLongChunk>(this, false));
    }
    // Undo runs backwards: the record returns, then the first stem, then the second. AttachStem
    // fills the first place first, so this order gives both stems their old roles.
    if (m_second) DeassociateMember(transaction, m_second);
    if (m_first) DeassociateMember(transaction, m_first);
    const bool deleted = RemoveRecord(transaction);   // the record is gone now
    if (transaction) transaction->End();
    return deleted;
}

void CLongTremoloChunkData::ReattachToStaff(COperationTransaction* transaction)
{
    if (!m_first || !m_second) return;
    // This may delete the record, so nothing of it is used afterwards.
    FollowMemberStaves(transaction, StaffOf(m_first), StaffOf(m_second));
}

void CLongTremoloChunkData::PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int,
                                      int)
{
    if (!staff) return;
    DWORD* counter = staff->GetIdCounter();
    const DWORD id = transaction ? transaction->NewObjectId() : counter ? NextObjectId(*counter) : 0;
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, TAG_TREMOLO_DATA, id, 0));
    else CreateLongChunkData(staff, TAG_TREMOLO_DATA, id, 0);
    // Both ways of creating are followed by a search for the id, so the rest works on the new
    // record with or without a history.
    CLongChunkData* pasted = staff->FindLongChunkData(id);
    if (!pasted) return;
    pasted->ChangeProperty(transaction, kPropStrokes, m_strokes);
    // A stem that was not pasted leaves the new tremolo without it.
    for (const CStemChunk* stem : {m_first, m_second}) {
        if (!stem) continue;
        if (auto* copy = dynamic_cast<CStemChunk*>(associations.Find(stem->GetId()))) pasted->AssociateMember(transaction, copy);
    }
}

// ---------------------------------------------------------------------------------------------
// Segment

void CLongTremoloChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int, std::vector<DWORD>& list, DWORD)
{
    if (!pool) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    item->Set(this, x0 + GetXBegin(), 0x800f00, x0 + GetXEnd(), 0x801000, x0 + GetXBegin());
    // The index is listed only once its item exists, so the list holds no index without an item.
    list.push_back(static_cast<DWORD>(index));
}

void CLongTremoloChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CLongTremoloChunkData* tremolo = GetTremolo();
    if (!drawer || !item || !tremolo || !tremolo->IsValid()) return;
    // The flags as passed: the record's selection is not added.
    CElementColorScope color(*drawer, flags, tremolo->GetVoice());
    const int s = item->GetLineSpacing();
    // The difference of two extreme tips can exceed int, so it is taken in 64 bits and clamped for
    // the drawer.
    const long long rise = static_cast<long long>(tremolo->GetSecondTip()) - tremolo->GetFirstTip();
    // Each segment passes the start of the whole tremolo, not its own: with an item at 1000 and
    // 300 before it, the strokes start at 700. The pieces therefore join across bars.
    drawer->DrawLongTremolo(tremolo->GetStrokes(), tremolo->GetTotalLength(), static_cast<int>(std::clamp<long long>(rise, INT_MIN, INT_MAX)),
                            item->left - GetLengthBefore(s), item->left, item->right, tremolo->GetFirstTip(), tremolo->IsFirstStemDown());
}

bool CLongTremoloChunk::Delete(COperationTransaction* transaction)
{
    // Deleting one segment deletes the whole tremolo and can take this segment along, so no member
    // is used after the call.
    CLongChunkData* data = GetData();
    if (data) data->Delete(transaction, 0);
    return true;
}

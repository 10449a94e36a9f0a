/*
 * Keeps a glissando tied to its two notes by links that run both ways, so attaching, detaching and
 * destroying the record update the note as well. Loading goes in steps: Read takes the two note
 * ids, ResolveLink remembers objects that carry them, and ConfirmLoadedMembers turns those into
 * real links once they are known to be alive. With both notes present, BuildSegments spans their
 * bars and UpdateSegments works out the length and the side offsets that the segments' Draw later
 * reads. Delete and PasteInto also work without a transaction.
 */
#include "score/spanning/GlissChunk.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/NoteChunk.h"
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

// Null for a null note or a note without a stem; StaffOf passes that null on, so callers need no
// checks of their own.
CMeasure* MeasureOf(const CNoteChunk* note)
{
    const CStemChunk* stem = note ? note->GetStem() : nullptr;
    return stem ? stem->GetMeasure() : nullptr;
}

CStaff* StaffOf(const CNoteChunk* note)
{
    const CMeasure* measure = MeasureOf(note);
    return measure ? measure->GetStaff() : nullptr;
}

// One staff step below the note: its position word as a fine position, less 256.
int FineBelow(const CNoteChunk* note)
{
    // A fine position has 256 units to one step of the position word, so word 5 gives 1280 - 256 =
    // 1024. The note must not be null.
    return static_cast<int>(static_cast<DWORD>(note->GetPositionWord()) * 256u - 256u);
}

} // namespace

CGlissChunkData::CGlissChunkData(DWORD id) : CLongChunkData(TAG_GLISS_DATA, id) { InitLinks(); }

CGlissChunkData::~CGlissChunkData()
{
    // The notes outlive this call and point back here, so their links have to be cleared before
    // the record's memory goes.
    if (m_endNote) DetachNote(m_endNote);
    if (m_startNote) DetachNote(m_startNote);
}

// The order of calls decides the role: with the start slot free, the note is taken as the start.
// One note cannot hold both ends, and a note that already has a glissando on the side in question
// is refused with nothing changed.
bool CGlissChunkData::AttachNote(CNoteChunk* note)
{
    if (!note || note == m_startNote || note == m_endNote) return false;
    if (!m_startNote) {
        if (note->GetGliss(false)) return false;
        m_startNote = note;
        note->SetGliss(this, false);
        return true;
    }
    if (m_endNote || note->GetGliss(true)) return false;
    m_endNote = note;
    note->SetGliss(this, true);
    return true;
}

void CGlissChunkData::DetachNote(CNoteChunk* note)
{
    if (!note) return;
    if (note == m_startNote) {
        m_startNote = nullptr;
        // The back link is cleared only if it still names this record, so a link to another
        // glissando survives.
        if (note->GetGliss(false) == this) note->SetGliss(nullptr, false);
    } else if (note == m_endNote) {
        m_endNote = nullptr;
        if (note->GetGliss(true) == this) note->SetGliss(nullptr, true);
    }
}

BOOL CGlissChunkData::IsMarked() const { return m_startNote && m_endNote && m_startNote->IsMarked() && m_endNote->IsMarked(); }

void CGlissChunkData::MarkSelected()
{
    // One selected note is enough to set the record's own mark, whereas IsMarked asks for both
    // notes to be marked. Marks on unselected notes are left as they are.
    m_marked = 0;
    for (CNoteChunk* note : {m_startNote, m_endNote}) {
        if (!note || !note->IsSelected()) continue;
        note->SetMarked(1);
        m_marked = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// File

void CGlissChunkData::InitLinks()
{
    CLongChunkData::InitLinks();
    // Makes room for the start id at 0 and the end id at 1; 0 stands for no note.
    LinkedIds()[LINK_EXTRA].resize(2, 0);
}

void CGlissChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    auto notes = LinkedIds()[LINK_EXTRA];
    // The order must match WriteBody: start id, then end id, 4 bytes each, which are the 8 bytes
    // kBodySize adds to the common body.
    notes[0] = stream.ReadDword();
    notes[1] = stream.ReadDword();
}

void CGlissChunkData::ResolveLink(CLinkCandidate& candidate)
{
    const auto& ids = LinkedIds();
    if (candidate->GetTag() == TAG_NOTE && ids.size() > LINK_EXTRA && ids[LINK_EXTRA].size() >= 2) {
        const DWORD id = candidate->GetId();
        // The first object with a matching id wins. It is only remembered here, because being
        // offered as a candidate does not prove that it stays alive.
        if (id != 0 && id == ids[LINK_EXTRA][0] && !m_pendingStart) m_pendingStart = candidate.Get();
        else if (id != 0 && id == ids[LINK_EXTRA][1] && !m_pendingEnd) m_pendingEnd = candidate.Get();
        // Note candidates end here even when neither id matches; the base sees the other tags.
        return;
    }
    CLongChunkData::ResolveLink(candidate);
}

void CGlissChunkData::ConfirmLoadedMembers(const std::unordered_set<const CScoreObject*>& held)
{
    const auto confirm = [&](const CScoreObject* pending, bool incoming) -> CNoteChunk* {
        // Only the address is compared at this point. A pending object that is not in the held set
        // may be gone, so it must not be dereferenced before this test.
        if (!pending || !held.count(pending)) return nullptr;
        // Held by the grid: alive, so the cast may look at it.
        auto* note = dynamic_cast<CNoteChunk*>(const_cast<CScoreObject*>(pending));
        if (!note || note->GetGliss(incoming)) return nullptr;
        const auto& row = note->LinkedIds();
        const size_t slot = incoming ? CNoteChunk::LINK_GLISS_IN : CNoteChunk::LINK_GLISS_OUT;
        // The note's stored link for that end has to name this record's id, so the two sides of
        // the file must agree before they are joined.
        if (row.size() < 2 || row[1].size() <= slot || row[1][slot] != GetId()) return nullptr;
        return note;
    };
    CNoteChunk* start = confirm(m_pendingStart, false);
    CNoteChunk* end = confirm(m_pendingEnd, true);
    // Cleared whatever the outcome, so no unconfirmed pointer remains after loading.
    m_pendingStart = m_pendingEnd = nullptr;
    if (start) AttachNote(start);
    // A glissando from a note to itself is no glissando.
    if (end && end != start) {
        if (m_startNote) AttachNote(end);
        else {
            // Without a start note AttachNote would put this one in the start slot, so the end is
            // linked directly and keeps its role.
            m_endNote = end;
            end->SetGliss(this, true);
        }
    }
}

void CGlissChunkData::WriteBody(CQsnWriteStream& stream)
{
    CLongChunkData::WriteBody(stream);
    // A missing note is written as id 0, which ResolveLink never matches.
    stream.Write(m_startNote ? m_startNote->GetId() : 0, 4);
    stream.Write(m_endNote ? m_endNote->GetId() : 0, 4);
}

// ---------------------------------------------------------------------------------------------
// Segments

std::unique_ptr<CLongChunk> CGlissChunkData::CreateSegment(DWORD id) { return std::make_unique<CGlissChunk>(id, this); }

void CGlissChunkData::BuildSegments()
{
    if (!m_startNote || !m_endNote) {
        // Null bars stand for an empty span: with a note missing there is nothing to run between.
        BuildSegmentsOver(nullptr, nullptr);
        return;
    }
    BuildSegmentsOver(MeasureOf(m_startNote), MeasureOf(m_endNote));
    UpdateSegments();
}

void CGlissChunkData::UpdateSegments()
{
    if (GetSegmentCount() == 0 || !m_startNote || !m_endNote) return;
    const CStemChunk* first = m_startNote->GetStem();
    const CStemChunk* last = m_endNote->GetStem();
    const int startX = first ? first->GetX(-1) : 0;
    const int endX = last ? last->GetX(-1) : 0;
    const long long sum = LayOutSegments(&startX, &endX);
    // Kept at 1 or more, so a line whose bars add up to 0 or less still has a positive length.
    m_totalLength = static_cast<int>(std::clamp<long long>(sum, 1, INT_MAX));
    // The same side value works in opposite ways at the two ends: nonzero gives 0.3 at the start
    // but 1.3 at the end, zero gives 1.3 and 0.3.
    m_startSide = m_startNote->GetSide() != 0 ? kNearSide : kFarSide;
    m_endSide = m_endNote->GetSide() != 0 ? kFarSide : kNearSide;
}

// ---------------------------------------------------------------------------------------------
// Edits

UINT CGlissChunkData::GetDeleteLabel() const { return IDS_DELETE_GLISSANDO; }

bool CGlissChunkData::Delete(COperationTransaction* transaction, int)
{
    if (transaction) transaction->Begin(IDS_DELETE_GLISSANDO);
    // Undo re-creates a shown record: the visibility comes back through this atom's inverse.
    if (Records(transaction) && GetStoredHidden()) transaction->Add(std::make_unique<COpHideLongChunk>(this, false));
    // The end leaves first because AttachNote fills the start slot first: replayed backwards, the
    // start is joined again before the end and both keep their roles.
    if (m_endNote) DeassociateMember(transaction, m_endNote);
    if (m_startNote) DeassociateMember(transaction, m_startNote);
    const bool deleted = RemoveRecord(transaction);   // the record is gone now
    if (transaction) transaction->End();
    // Only the local result is used here; no member may be touched after RemoveRecord.
    return deleted;
}

void CGlissChunkData::ReattachToStaff(COperationTransaction* transaction)
{
    if (!m_startNote || !m_endNote) return;
    FollowMemberStaves(transaction, StaffOf(m_startNote), StaffOf(m_endNote));
}

void CGlissChunkData::PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int, int)
{
    if (!staff) return;
    DWORD* counter = staff->GetIdCounter();
    // The id is fixed before creation, since the new record is looked up by it below. Without a
    // transaction it comes from the staff's counter, or is 0 if the staff has none.
    const DWORD id = transaction ? transaction->NewObjectId() : counter ? NextObjectId(*counter) : 0;
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, TAG_GLISS_DATA, id, 0));
    else CreateLongChunkData(staff, TAG_GLISS_DATA, id, 0);
    CLongChunkData* pasted = staff->FindLongChunkData(id);
    if (!pasted) return;
    // Start before end, so that when both copies exist the first one attached becomes the start
    // note again.
    for (const CNoteChunk* note : {m_startNote, m_endNote}) {
        if (!note) continue;
        if (auto* copy = dynamic_cast<CNoteChunk*>(associations.Find(note->GetId()))) pasted->AssociateMember(transaction, copy);
    }
}

// ---------------------------------------------------------------------------------------------
// Segment

void CGlissChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int, std::vector<DWORD>& list, DWORD)
{
    if (!pool) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    item->Set(this, x0 + GetXBegin(), 0x801000, x0 + GetXEnd(), 0x801100, x0 + GetXBegin());
    list.push_back(static_cast<DWORD>(index));
}

void CGlissChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD, DWORD)
{
    const CGlissChunkData* gliss = GetGliss();
    if (!drawer || !item || !gliss || !gliss->GetStartNote() || !gliss->GetEndNote()) return;
    const int s = item->GetLineSpacing();
    // The lengths before and after extend this bar's slice to the full line, so the slices share
    // one slope. With spacing 10, nothing before and left 100, the line starts at 103 for ratio
    // 0.3 and at 113 for 1.3; item left and right are passed as the clip range.
    const int startX = item->left - GetLengthBefore(s) + static_cast<int>(s * gliss->GetStartSideRatio());
    const int endX = item->right + GetLengthAfter(s) - static_cast<int>(s * gliss->GetEndSideRatio());
    drawer->DrawGlissando(startX, FineBelow(gliss->GetStartNote()), endX, FineBelow(gliss->GetEndNote()), item->left, item->right);
}

bool CGlissChunk::Delete(COperationTransaction* transaction) { return DeleteRecord(transaction); }

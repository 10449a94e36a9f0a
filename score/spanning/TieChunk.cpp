/*
 * Joins two notes with a tie: it keeps the start and end note, links them with each other and with
 * itself, lays segments over the bars between them and draws the arc. While loading, Read takes in
 * the note ids, ResolveLink picks the candidates and ConfirmLoadedMembers turns them into links,
 * so they must run in that order. BuildSegments sets the extent through UpdateSegments, which ends
 * in RecomputeShape for heights and handles. For drawing, BuildMeasureItems makes an item for a
 * segment, and ComputeCurve later fits one curve over the pieces that share a line staff. Edits
 * either add operations to a recording transaction or change the objects directly.
 */
#include "score/spanning/TieChunk.h"

#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/LongChunkOperations.h"

#include <algorithm>
#include <cmath>

namespace {

// Sums are made in 64 bits and pinned here to the int range instead of wrapping: 3000000000
// becomes 2147483647.
int Clamped(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

CMeasure* MeasureOf(const CNoteChunk* note)
{
    const CStemChunk* stem = note ? note->GetStem() : nullptr;
    return stem ? stem->GetMeasure() : nullptr;
}

int SpacingOf(const CMeasure* measure) { return measure ? measure->GetParam(CMeasure::PARAM_STAFF_SPACE) : 0; }

int StemXOf(const CNoteChunk* note)
{
    const CStemChunk* stem = note ? note->GetStem() : nullptr;
    return stem ? stem->GetX(-1) : 0;
}

// Null when the chunk has no pool or no items yet, so callers must check before using the result.
CScreenItem* FirstItemOf(const CChunk& chunk)
{
    CScreenItemPool* pool = chunk.GetScreenItemPool();
    const auto& items = chunk.GetScreenItems();
    if (!pool || items.empty()) return nullptr;
    return pool->Get(static_cast<int>(items.front()));
}

// The width of a line staff: its bars' justified widths.
long long LineWidthOf(const CLineStaff* line)
{
    long long width = 0;
    if (!line) return 0;
    for (const CMeasure* m : line->GetMeasures())
        if (m) width += m->GetSystemWidth();
    return width;
}

} // namespace

CTieChunkData::CTieChunkData(DWORD id) : CArcChunkData(kTag, id) { InitLinks(); }

// The notes hold pointers back to the tie, so both are released here; otherwise they would point
// to a destroyed object.
CTieChunkData::~CTieChunkData()
{
    if (m_endNote && m_endNote != m_startNote) DetachNote(m_endNote);
    if (m_startNote) DetachNote(m_startNote);
}

std::unique_ptr<CLongChunk> CTieChunkData::CreateSegment(DWORD id) { return std::make_unique<CTieChunk>(id, this); }

UINT CTieChunkData::GetDeleteLabel() const { return IDS_DELETE_TIE; }

// ---------------------------------------------------------------------------------------------
// Notes

void CTieChunkData::AttachNote(CNoteChunk* note)
{
    // The first note fills the start slot and the next one the end slot; a further note replaces
    // the end. A note already at either end is ignored, so a tie can't join a note to itself.
    if (!note || note == m_startNote || note == m_endNote) return;
    if (!m_startNote) {
        // The other tie must let go first: once SetTieLink has overwritten the note's link, that
        // tie could no longer be found through the note and would keep its pointer to it.
        if (note->GetTieOut() && note->GetTieOut() != this) note->GetTieOut()->DetachNote(note);
        m_startNote = note;
        note->SetTieLink(true, this);
        // This is the case where the start was detached while the end stayed: the new start is
        // chained to the remaining end.
        if (m_endNote) note->TieTo(m_endNote);
    } else {
        // The old end goes before the new one is linked, because DetachNote also unties the start
        // note from its next note and would otherwise cut the new link.
        if (m_endNote) DetachNote(m_endNote);
        if (note->GetTieIn() && note->GetTieIn() != this) note->GetTieIn()->DetachNote(note);
        m_endNote = note;
        note->SetTieLink(false, this);
        m_startNote->TieTo(note);
    }
}

void CTieChunkData::DetachNote(CNoteChunk* note)
{
    if (!note) return;
    // The link between the notes goes with the tie, unless another tie record holds it.
    if (note == m_startNote) {
        // The next note is looked up before UntieNext, since that lookup depends on the chain link
        // being cut. If the next note names a different tie as its incoming one, the chain link
        // stays.
        const CNoteChunk* next = note->GetNextTiedNote();
        if (next && (!next->GetTieIn() || next->GetTieIn() == this)) note->UntieNext();
        m_startNote = nullptr;
        if (note->GetTieOut() == this) note->SetTieLink(true, nullptr);
    } else if (note == m_endNote) {
        CNoteChunk* prev = note->GetPrevTiedNote();
        if (prev && (!prev->GetTieOut() || prev->GetTieOut() == this)) prev->UntieNext();
        m_endNote = nullptr;
        if (note->GetTieIn() == this) note->SetTieLink(false, nullptr);
    }
}

bool CTieChunkData::IsInTieChain(const CNoteChunk* note, int direction) const
{
    // A negative direction searches the ties before this one, a positive one the ties after it,
    // and 0 both. The notes of this tie match whatever the direction.
    if (!note) return false;
    if (note == m_startNote || note == m_endNote) return true;
    // Chains are acyclic after loading and editing; the walks are bounded all the same.
    if (direction <= 0) {
        const CTieChunkData* tie = m_startNote ? m_startNote->GetTieIn() : nullptr;
        for (int steps = 0; tie && steps < CNoteChunk::kMaxTieWalk; ++steps) {
            if (note == tie->m_startNote || note == tie->m_endNote) return true;
            tie = tie->m_startNote ? tie->m_startNote->GetTieIn() : nullptr;
        }
    }
    if (direction >= 0) {
        const CTieChunkData* tie = m_endNote ? m_endNote->GetTieOut() : nullptr;
        for (int steps = 0; tie && steps < CNoteChunk::kMaxTieWalk; ++steps) {
            if (note == tie->m_startNote || note == tie->m_endNote) return true;
            tie = tie->m_endNote ? tie->m_endNote->GetTieOut() : nullptr;
        }
    }
    return false;
}

bool CTieChunkData::IsSamePitch() const
{
    return m_startNote && m_endNote && m_startNote->GetPositionWord() == m_endNote->GetPositionWord();
}

BOOL CTieChunkData::IsMarked() const { return m_startNote && m_endNote && m_startNote->IsMarked() && m_endNote->IsMarked(); }

void CTieChunkData::MarkSelected()
{
    // The mark is cleared first, so a tie whose notes are no longer both selected ends up
    // unmarked. Otherwise the notes are marked too, which IsMarked relies on, as it asks the notes
    // and not m_marked.
    m_marked = 0;
    if (!m_startNote || !m_endNote || !m_startNote->IsSelected() || !m_endNote->IsSelected()) return;
    m_startNote->SetMarked(TRUE);
    m_endNote->SetMarked(TRUE);
    m_marked = 1;
}

BOOL CTieChunkData::IsHidden() const
{
    // A tie lacking a note has nothing to span and counts as hidden; otherwise one hidden note is
    // enough to hide it.
    if (!m_startNote || !m_endNote) return TRUE;
    return m_startNote->IsHidden() || m_endNote->IsHidden();
}

int CTieChunkData::GetProperty(int key) const { return key == PROPERTY_BELOW ? m_below : CArcChunkData::GetProperty(key); }

void CTieChunkData::SetProperty(int key, int value)
{
    if (key != PROPERTY_BELOW) {
        CArcChunkData::SetProperty(key, value);
        return;
    }
    // The stored ends and handles follow the side.
    m_below = value != 0 ? 1 : 0;
    // Without segments the length in point 3 has not been laid out yet; BuildSegments computes the
    // shape later with the side stored here.
    if (GetSegmentCount() > 0) RecomputeShape();
}

int CTieChunkData::GetVoice() const { return m_startNote ? m_startNote->GetVoice() : -1; }

// ---------------------------------------------------------------------------------------------
// File

void CTieChunkData::InitLinks()
{
    CArcChunkData::InitLinks();
    // Two slots, start note id then end note id, both 0 until read. Read and ResolveLink index
    // them, so they have to exist beforehand.
    LinkedIds()[LINK_EXTRA].resize(2, 0);
}

void CTieChunkData::Read(CQsnReadStream& stream)
{
    CArcChunkData::Read(stream);
    InitLinks();
    LinkedIds()[LINK_EXTRA][0] = stream.ReadDword();
    LinkedIds()[LINK_EXTRA][1] = stream.ReadDword();
    m_below = stream.ReadByte() != 0 ? 1 : 0;
}

void CTieChunkData::WriteBody(CQsnWriteStream& stream)
{
    // The order and widths must match Read: the arc body, two four-byte note ids, then one byte
    // for the side. A missing note is written as 0, which ResolveLink takes as no note.
    CArcChunkData::WriteBody(stream);
    stream.Write(m_startNote ? m_startNote->GetId() : 0, 4);
    stream.Write(m_endNote ? m_endNote->GetId() : 0, 4);
    stream.Write(m_below, 1);
}

void CTieChunkData::ResolveLink(CLinkCandidate& candidate)
{
    CArcChunkData::ResolveLink(candidate);
    if (candidate->GetTag() != TAG_NOTE) return;
    const auto& ids = LinkedIds();
    if (ids.size() <= LINK_EXTRA || ids[LINK_EXTRA].size() < 2) return;
    const DWORD id = candidate->GetId();
    if (id == 0) return;
    // Only the pointer is noted here; no link is made until ConfirmLoadedMembers has checked it.
    if (id == ids[LINK_EXTRA][0]) m_pendingStart = candidate.Get();
    else if (id == ids[LINK_EXTRA][1]) m_pendingEnd = candidate.Get();
}

void CTieChunkData::ConfirmLoadedMembers(const std::unordered_set<const CScoreObject*>& held)
{
    const CScoreObject* pendingStart = m_pendingStart;
    const CScoreObject* pendingEnd = m_pendingEnd;
    // The pending pointers are dropped whatever the outcome, so none outlives this call.
    m_pendingStart = m_pendingEnd = nullptr;
    // A note is followed only once the grid is known to hold it; it must name this tie back.
    const auto confirm = [&](const CScoreObject* pending, int slot) -> CNoteChunk* {
        // The set lookup compares addresses only and has to come before the cast, which reads the
        // object itself.
        if (!pending || GetId() == 0 || !held.count(pending)) return nullptr;
        auto* note = const_cast<CNoteChunk*>(dynamic_cast<const CNoteChunk*>(pending));
        if (!note) return nullptr;
        const auto& ids = note->LinkedIds();
        // The note's own record must carry this tie's id in the matching slot, outgoing for the
        // start and incoming for the end. A one-sided claim gives no link.
        if (ids.size() < 2 || ids[1].size() <= static_cast<size_t>(slot) || ids[1][static_cast<size_t>(slot)] != GetId()) return nullptr;
        return note;
    };
    CNoteChunk* start = confirm(pendingStart, CNoteChunk::LINK_TIE_OUT);
    CNoteChunk* end = confirm(pendingEnd, CNoteChunk::LINK_TIE_IN);
    if (start == end) end = nullptr;
    // A note starts (ends) one tie at most: the first record to claim it keeps it.
    if (start && start->GetTieOut()) start = nullptr;
    if (end && end->GetTieIn()) end = nullptr;
    if (start) {
        m_startNote = start;
        start->SetTieLink(true, this);
    }
    if (end) {
        m_endNote = end;
        end->SetTieLink(false, this);
    }
    // The notes' own chain check linked them by these ids; a pair it left apart stays apart.
}

bool CTieChunkData::PruneIfEmpty(CScoreObjectList* list)
{
    // A tie that failed to get both notes, for example because one was refused in
    // ConfirmLoadedMembers, is removed, and true tells the caller so.
    if (m_startNote && m_endNote) return false;
    DetachAndDelete(list);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Segments and shape

void CTieChunkData::BuildSegments()
{
    CMeasure* first = MeasureOf(m_startNote);
    CMeasure* last = MeasureOf(m_endNote);
    // If either note has no bar, both ends are cleared, so BuildSegmentsOver never gets a
    // half-open range.
    if (!first || !last) first = last = nullptr;
    BuildSegmentsOver(first, last);
    UpdateSegments();
}

void CTieChunkData::UpdateSegments()
{
    const int count = GetSegmentCount();
    if (count == 0) return;
    for (int i = 0; i < count; ++i) {
        CLongChunk* segment = GetSegment(i);
        const CMeasure* measure = segment->GetMeasure();
        // Each segment first gets the whole width of its bar; the outer two are then cut back to
        // the stems. With a single segment both cuts hit the same one, so each keeps the other
        // side's value.
        segment->SetXRange(0, measure ? measure->GetSystemWidth() : 0);
    }
    CLongChunk* first = GetSegment(0);
    CLongChunk* last = GetSegment(count - 1);
    first->SetXRange(StemXOf(m_startNote), first->GetXEnd());
    last->SetXRange(last->GetXBegin(), StemXOf(m_endNote));
    long long total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<long long>(GetSegment(i)->GetXEnd()) - GetSegment(i)->GetXBegin();
    long long before = 0;
    for (int i = 0; i < count; ++i) {
        CLongChunk* segment = GetSegment(i);
        const long long width = static_cast<long long>(segment->GetXEnd()) - segment->GetXBegin();
        // A segment stores the tie length before and after itself. With widths 100, 200 and 50 the
        // total is 350, and the middle segment gets 100 before and 50 after.
        segment->SetLengths(Clamped(before), Clamped(total - before - width));
        before += width;
    }
    // The length is kept at 1 or more, even when the stems coincide or lie in reverse order. It
    // must be stored before RecomputeShape, which reads it back from point 3.
    SetPoint(3, Clamped(std::max<long long>(1, total)), GetPoint(3).y);
    RecomputeShape();
}

int CTieChunkData::ArcHeight(int s, int length) const
{
    const long long L = length;
    const long long S = s;
    int h = 768;
    // Height grows in steps with the length measured in staff spacings. For a spacing of 100,
    // length 99 gives 48, 399 gives 128, 400 to 800 gives 256, 801 to 1600 gives 512 and anything
    // longer 768. Note that the first two limits are exclusive and the next two inclusive.
    if (L < S) h = 48;
    else if (L < 4 * S) h = 128;
    else if (L <= 8 * S) h = 256;
    else if (L <= 16 * S) h = 512;
    return IsBelow() ? -h : h;
}

void CTieChunkData::RecomputeShape()
{
    if (!m_startNote || !m_endNote) return;
    // The insets are factors of the line spacing that ComputeCurve uses to move the ends inwards.
    // The same side value has opposite effects: side 1 gives a small inset at the start and a
    // large one at the end.
    m_startInset = m_startNote->GetSide() == 1 ? 0.2 : 1.2;
    m_endInset = m_endNote->GetSide() == 1 ? 1.2 : 0.2;
    // The two notes may sit in bars with different staff spacing, so the mean is used: 90 and 110
    // give 100.
    const int s = static_cast<int>((static_cast<long long>(SpacingOf(MeasureOf(m_startNote))) + SpacingOf(MeasureOf(m_endNote))) / 2);
    const int length = GetPoint(3).x;
    const int h = ArcHeight(s, length);
    SetPoint(1, length / 3, h);
    SetPoint(2, length / 3, h);
    const int distance = IsBelow() ? -kEndDistance : kEndDistance;
    // Vertical values are in 1/256 of a position step, hence the factor 256; the distance then
    // shifts the end off the note, to the side the arc lies on.
    SetPoint(0, GetPoint(0).x, Clamped(static_cast<long long>(m_startNote->GetPositionWord()) * 256 + distance));
    SetPoint(3, length, Clamped(static_cast<long long>(m_endNote->GetPositionWord()) * 256 + distance));
}

// ---------------------------------------------------------------------------------------------
// Edits

bool CTieChunkData::Delete(COperationTransaction* transaction, int)
{
    if (transaction) transaction->Begin(IDS_DELETE_TIE);
    bool deleted = false;
    if (Records(transaction)) {
        if (!IsBelow()) ChangeProperty(transaction, PROPERTY_BELOW, 1);
        if (GetStoredHidden()) transaction->Add(std::make_unique<COpHideLongChunk>(this, false));
        RecordArcDeletion(transaction);
        if (m_endNote) transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, m_endNote));
        if (m_startNote) transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, m_startNote));
        // The result reflects only this last step. The notes are released before it, while the tie
        // still exists for those operations to refer to.
        deleted = transaction->Add(std::make_unique<COpLongChunkDel>(this));
    } else {
        if (m_endNote) DetachNote(m_endNote);
        if (m_startNote) DetachNote(m_startNote);
        deleted = DetachAndDelete(nullptr);
    }
    if (transaction) transaction->End();
    return deleted;
}

void CTieChunkData::ReattachToStaff(COperationTransaction* transaction)
{
    if (!m_startNote || !m_endNote) return;
    const CMeasure* a = MeasureOf(m_startNote);
    const CMeasure* b = MeasureOf(m_endNote);
    CStaff* staff = a ? a->GetStaff() : nullptr;
    // A tie can't span two staves, so it is deleted when its notes part. A note without a bar
    // counts as having no staff and so also differs from one that has.
    if (staff != (b ? b->GetStaff() : nullptr)) {
        Delete(transaction, 0);
        return;
    }
    if (!staff || staff == GetStaff()) return;
    if (Records(transaction)) {
        transaction->Add(std::make_unique<COpLongChunkChangeStaff>(this, staff));
    } else if (CStaff* old = GetStaff()) {
        // Ownership passes from the old staff to the new one; if the old staff gives nothing back,
        // nothing is adopted.
        std::unique_ptr<CLongChunkData> owned = old->RemoveLongChunkData(this);
        if (owned) staff->AdoptLongChunkData(std::move(owned));
    }
}

void CTieChunkData::PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int, int)
{
    if (!staff || staff->IsTablature()) return;
    DWORD* counter = staff->GetIdCounter();
    // The id comes from the transaction if there is one, recording or not, else from the staff's
    // counter. An id of 0 means none was available and the paste stops.
    const DWORD id = transaction ? transaction->NewObjectId() : counter ? NextObjectId(*counter) : 0;
    if (id == 0) return;
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, kTag, id, 0));
    else CreateLongChunkData(staff, kTag, id, 0);
    // The new tie is looked up by id because the recorded path hands back no pointer to it.
    auto* pasted = dynamic_cast<CTieChunkData*>(staff->FindLongChunkData(id));
    if (!pasted) return;
    // The start goes first because AttachNote gives the start slot to the first note it receives.
    // Notes without a pasted copy are skipped.
    for (const CNoteChunk* note : {static_cast<const CNoteChunk*>(m_startNote), static_cast<const CNoteChunk*>(m_endNote)}) {
        if (!note) continue;
        if (auto* copy = dynamic_cast<CNoteChunk*>(associations.Find(note->GetId()))) pasted->AssociateMember(transaction, copy);
    }
}

// ---------------------------------------------------------------------------------------------
// Segments

void CTieChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int, std::vector<DWORD>& list, DWORD)
{
    const CTieChunkData* tie = GetTie();
    if (!pool || !tie) return;
    const long long left = static_cast<long long>(GetXBegin()) + x0;
    CScreenItem* item = AddArcItem(pool, list, *tie, left, static_cast<long long>(GetXEnd()) + x0, left);
    if (!item) return;
    // -1 means not computed: the offsets depend on the other pieces of the line, so ComputeCurve
    // has them filled in when first needed.
    item->aux1 = -1;
    item->aux2 = -1;
}

void CTieChunk::FillLineOffsets() const
{
    const CTieChunkData* tie = GetTie();
    const CScreenItem* own = FirstItemOf(*this);
    if (!tie || !own) return;
    const CLineStaff* line = own->lineStaff;
    const int count = tie->GetSegmentCount();
    // The first pass gives each piece the width of the pieces before it on the same line staff,
    // the second the width of those after it. Pieces of 80, 120 and 60 get 0, 80, 200 in aux1 and
    // 180, 60, 0 in aux2. All pieces of the line are filled at once, so one call serves them all.
    long long sum = 0;
    for (int i = 0; i < count; ++i) {
        CScreenItem* item = FirstItemOf(*tie->GetSegment(i));
        if (!item || item->lineStaff != line) continue;
        item->aux1 = Clamped(sum);
        sum += static_cast<long long>(item->right) - item->left;
    }
    sum = 0;
    for (int i = count - 1; i >= 0; --i) {
        CScreenItem* item = FirstItemOf(*tie->GetSegment(i));
        if (!item || item->lineStaff != line) continue;
        item->aux2 = Clamped(sum);
        sum += static_cast<long long>(item->right) - item->left;
    }
}

std::array<POINT, 4> CTieChunk::ComputeCurve(CScreenItem& item) const
{
    std::array<POINT, 4> curve{};
    const CTieChunkData* tie = GetTie();
    CScreenItem* item0 = FirstItemOf(*this);
    if (!tie) return curve;
    if (!item0) item0 = &item;
    if (item0->aux1 == -1 || item0->aux2 == -1) FillLineOffsets();
    const int s = item.GetLineSpacing();
    // Offsets still at -1, as when the segment has no item of its own, count as 0.
    long long a = std::max(0, item0->aux1);
    const long long b = std::max(0, item0->aux2);
    bool startContinued = false;
    if (a == 0 && item.left == 0) {
        // The piece starts the line: the arc begins half a spacing before the bar's content.
        const CMeasure* measure = GetMeasure();
        // The offset usually becomes negative here, which moves the start to the right: with
        // spacing 40 and content at 120 it is 20 - 120 = -100, so the curve starts at x 100. The
        // length below shrinks by the same 100.
        a = static_cast<long long>(SpacingOf(measure)) / 2 - (measure ? measure->GetContentLeft() : 0);
        startContinued = true;
    }
    // No later piece on this line and a right edge at the line's full width mean the tie runs on
    // to the next line, so the end gets no inset for a note.
    const bool endContinued = b == 0 && item.right == LineWidthOf(item0->lineStaff);
    const long long length = static_cast<long long>(item0->right) - item0->left + a + b;
    const int L = Clamped(length);
    const int c = CTieChunkData::ArcInset(L);
    const int d = tie->ArcHeight(s, L);
    long long x0 = item.left - a;
    if (!startContinued) x0 += static_cast<long long>(std::trunc(s * tie->GetStartInset()));
    long long x3 = item.right + b;
    if (!endContinued) x3 -= static_cast<long long>(std::trunc(s * tie->GetEndInset()));
    const int y0 = tie->GetPoint(0).y;
    const int y3 = tie->GetPoint(3).y;
    curve[0] = {Clamped(x0), y0};
    curve[1] = {Clamped(x0 + c), Clamped(static_cast<long long>(y0) + d)};
    curve[2] = {Clamped(x3 - c), Clamped(static_cast<long long>(y3) + d)};
    curve[3] = {Clamped(x3), y3};
    // On a very short arc the inner points can pass each other, which would fold the curve; both
    // then move to their midpoint, so 130 and 110 become 120.
    if (curve[1].x > curve[2].x) curve[1].x = curve[2].x = Clamped((static_cast<long long>(curve[1].x) + curve[2].x) / 2);
    return curve;
}

void CTieChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CTieChunkData* tie = GetTie();
    if (!drawer || !item || !tie) return;
    const std::array<POINT, 4> curve = ComputeCurve(*item);
    CElementColorScope color(*drawer, flags, tie->GetVoice());
    // The curve can reach beyond this item to the line's other pieces, so the item's own left and
    // right edges go along with it.
    drawer->DrawSlur(curve, item->left, item->right);
}

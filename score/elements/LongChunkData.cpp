/*
 * Holds the record behind a spanning element and keeps its anchors, segments, staff and MIDI group
 * consistent. Measures own the anchors and segments and the staff owns the record, so the links
 * between them are raw pointers that must be cleared when either side goes. On loading, Read
 * stores ids, ResolveLink turns them into pending pointers and ConfirmLoadedLinks settles the
 * anchors; BuildSegments then makes one segment for each bar from the start anchor to the end
 * anchor. Edits such as ChangeVoice and Delete add operations when the transaction has a history
 * and otherwise act at once.
 */
#include "score/elements/LongChunkData.h"

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkEnd.h"
#include "score/model/Measure.h"
#include "score/model/MidiScoreBuilder.h"
#include "score/model/MidiUpdateQueue.h"
#include "score/model/PointerSet.h"
#include "score/model/Staff.h"
#include "res/strings/StringIds.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/LongChunkOperations.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Record kinds whose two ends are anchor objects. For a tag not in this table ResolveLink passes
// over the anchor ids and AttachAnchor refuses the anchor.
const DWORD kAnchoredTags[] = {MakeTag("acc-"), MakeTag("al8-"), MakeTag("cre-"), MakeTag("dyn-"),
                               MakeTag("oss-"), MakeTag("slu-"), MakeTag("tri-"), MakeTag("tup-")};

} // namespace

CLongChunkData::CLongChunkData(DWORD tag, DWORD id) : CScoreObject(tag, id) { InitLinks(); }

CLongChunkData::~CLongChunkData()
{
    ReleaseOwnedMidiGroup();
    // Each segment's destructor leaves m_segments, so the walk goes over a copy.
    const std::vector<CLongChunk*> segments(m_segments.begin(), m_segments.end());
    for (CLongChunk* segment : segments) {
        CMeasure* measure = segment->GetMeasure();
        // Taking the segment out of its measure hands over ownership, and the reset runs its
        // destructor, which calls ForgetSegment on this record. That is why m_segments must still
        // be alive and is cleared only after the loop.
        std::unique_ptr<CMeasureChunk> owned = measure ? measure->RemoveChunk(segment) : nullptr;
        if (owned) owned.reset();
        else segment->m_data = nullptr;   // not in a measure: no owner here; it only forgets us
    }
    m_segments.clear();
    // The anchors stay in their measures and outlive the record, so only their back pointers are
    // cleared.
    if (m_start) m_start->m_data = nullptr;
    if (m_end) m_end->m_data = nullptr;
    m_start = m_end = nullptr;
}

bool CLongChunkData::IsAnchoredTag(DWORD tag)
{
    return std::find(std::begin(kAnchoredTags), std::end(kAnchoredTags), tag) != std::end(kAnchoredTags);
}

CLongChunk* CLongChunkData::GetSegment(int i) const
{
    return i >= 0 && i < GetSegmentCount() ? m_segments[static_cast<size_t>(i)] : nullptr;
}

// The pointer is compared and not followed, so a segment can call this from its own destructor.
void CLongChunkData::ForgetSegment(const CLongChunk* segment) { std::erase(m_segments, segment); }

// ---------------------------------------------------------------------------------------------
// Marks

void CLongChunkData::SetMarked(BOOL on)
{
    CScoreObject::SetMarked(on);
    if (m_start) m_start->SetMarked(on);
    if (m_end) m_end->SetMarked(on);
}

// Widens a partial selection to the whole element: if the record is selected, or either anchor is
// marked or stands in a wholly selected measure, both anchors get marked. The record's own mark is
// set only if it has at least one anchor.
void CLongChunkData::MarkSelected()
{
    m_marked = 0;
    const auto anchorTest = [](const CLongChunkEnd* anchor) {
        if (!anchor) return false;
        const CMeasure* measure = anchor->GetMeasure();
        return (measure && measure->IsWholeSelected()) || anchor->IsMarked();
    };
    // Neither anchor is marked when this returns, so they agree with the cleared m_marked.
    if (!IsSelected() && !anchorTest(m_start) && !anchorTest(m_end)) return;
    for (CLongChunkEnd* anchor : {m_start, m_end}) {
        if (!anchor) continue;
        anchor->SetMarked(1);
        m_marked = 1;
    }
}

// A record of voice -1 matches whatever voice is listed, but an empty list still marks nothing.
void CLongChunkData::SelectIfVoice(const int* voices, int count)
{
    if (!voices) return;
    const int own = GetVoice();
    for (int i = 0; i < count; ++i)
        if (own == -1 || own == voices[i]) SetMarked(1);
}

// ---------------------------------------------------------------------------------------------
// File

void CLongChunkData::InitLinks()
{
    auto& ids = LinkedIds();
    // The table only grows here, and resize fills just the new slots with 0, so ids already in the
    // first slots and in the extra row survive a repeated call.
    if (ids.size() < 3) ids.resize(3);
    ids[LINK_STAFF].resize(1, 0);
    ids[LINK_ANCHORS].resize(2, 0);
}

namespace {

bool HasAllRows(const CLinkedIdTable& ids)
{
    // Must hold before the setters index the rows; the size test also covers the extra row, which
    // may itself be empty.
    return ids.size() > CLongChunkData::LINK_EXTRA && ids[CLongChunkData::LINK_STAFF].size() >= 1 &&
           ids[CLongChunkData::LINK_ANCHORS].size() >= 2;
}

} // namespace

void CLongChunkData::SetFirstLinkId(DWORD staffId)
{
    if (!HasAllRows(LinkedIds())) InitLinks();
    LinkedIds()[LINK_STAFF][0] = staffId;
}

void CLongChunkData::SetAnchorLinkIds(DWORD startId, DWORD endId)
{
    if (!HasAllRows(LinkedIds())) InitLinks();
    LinkedIds()[LINK_ANCHORS][0] = startId;
    LinkedIds()[LINK_ANCHORS][1] = endId;
}

void CLongChunkData::AddExtraLinkId(DWORD id)
{
    if (!HasAllRows(LinkedIds())) InitLinks();
    LinkedIds()[LINK_EXTRA].push_back(id);
}

int CLongChunkData::GetExtraLinkCount() const
{
    const auto& ids = LinkedIds();
    return ids.size() > LINK_EXTRA ? static_cast<int>(ids[LINK_EXTRA].size()) : 0;
}

void CLongChunkData::Read(CQsnReadStream& stream)
{
    InitLinks();
    auto& ids = LinkedIds();
    // 13 bytes are three ids of 4 bytes and one byte for hidden, in the order WriteBody writes
    // them. The two methods must change together.
    CQsnFields f(stream, 13);
    ids[LINK_STAFF][0] = f.Dword();
    ids[LINK_ANCHORS][0] = f.Dword();
    ids[LINK_ANCHORS][1] = f.Dword();
    m_hidden = f.Byte() != 0 ? 1 : 0;
}

// Called with one candidate object at a time. Anchors go only into the pending fields, because the
// anchor's own view of its record has not been compared yet; ConfirmLoadedLinks does that.
void CLongChunkData::ResolveLink(CLinkCandidate& candidate)
{
    const DWORD tag = candidate->GetTag();
    const DWORD id = candidate->GetId();
    const auto& ids = LinkedIds();
    if (IsAnchoredTag(GetTag()) && ids.size() > LINK_ANCHORS && ids[LINK_ANCHORS].size() >= 2) {
        if (tag == GetStartAnchorTag() && id == ids[LINK_ANCHORS][0]) {
            if (auto* anchor = dynamic_cast<CLongChunkEnd*>(candidate.Get())) m_pendingStart = anchor;
            // A match on tag and id settles the candidate even if the cast fails, so it is not
            // tried as the end anchor or the staff.
            return;
        }
        if (tag == GetEndAnchorTag() && id == ids[LINK_ANCHORS][1]) {
            if (auto* anchor = dynamic_cast<CLongChunkEnd*>(candidate.Get())) m_pendingEnd = anchor;
            return;
        }
    }
    // Provisional, as ConfirmLoadedLinks replaces it with the staff that lists the record.
    if (tag == TAG_STAF && !ids.empty() && !ids[LINK_STAFF].empty() && id == ids[LINK_STAFF][0])
        m_staff = ExactCast<CStaff>(candidate.Get());
}

bool CLongChunkData::ConfirmLoadedLinks(const std::vector<std::pair<CLongChunkData*, CStaff*>>& records,
                                        const std::vector<CLongChunkEnd*>& heldAnchors)
{
    // Only pointer values are compared until an anchor is known to be held (alive) here.
    const CPointerSet<CLongChunkEnd> held(heldAnchors);
    // Shared by all records and by all roles, so an anchor is taken once, whether as a start, an
    // end or an owned anchor.
    CPointerSet<CLongChunkEnd> claimed(heldAnchors.size());
    CPointerSet<CLongChunkEnd> owned;
    bool sound = true;
    const auto confirm = [&](CLongChunkData* record, CLongChunkEnd* pending, DWORD tag) -> CLongChunkEnd* {
        // The membership test must come before the pointer is followed on the next line, since a
        // pending pointer may refer to an anchor that no longer exists.
        if (!pending || !held.count(pending)) return nullptr;
        // Both sides must agree: the record names the anchor, and the anchor names this record and
        // has the tag of that end.
        if (pending->m_pendingData != record || pending->GetTag() != tag) return nullptr;
        if (!claimed.insert(pending)) return nullptr;
        return pending;
    };
    for (const auto& [record, staff] : records) {
        record->m_staff = staff;   // the listing staff, whatever id the record stored
        record->m_start = confirm(record, record->m_pendingStart, record->GetStartAnchorTag());
        record->m_end = confirm(record, record->m_pendingEnd, record->GetEndAnchorTag());
        record->m_pendingStart = record->m_pendingEnd = nullptr;
        // Owned anchors: one owner each; an anchor keeps the record only when the record lists it.
        std::vector<CLongChunkEnd*> kept;
        for (CLongChunkEnd* anchor : record->TakePendingOwnedAnchors()) {
            if (!anchor || !held.count(anchor)) continue;
            // An anchor listed twice as owned makes the whole result false, but the pass goes on
            // so that every record and anchor still ends in a settled state.
            if (!owned.insert(anchor)) sound = false;
            if (anchor->m_pendingData == record && claimed.insert(anchor)) kept.push_back(anchor);
        }
        record->AdoptConfirmedAnchors(kept);
    }
    for (CLongChunkEnd* anchor : heldAnchors) {
        // Runs after all records because confirm reads m_pendingData, which is cleared here. An
        // anchor nobody claimed ends without a record, so no anchor points to a record that does
        // not hold it.
        anchor->m_data = claimed.count(anchor) ? anchor->m_pendingData : nullptr;
        anchor->m_pendingData = nullptr;
    }
    // False only for anchors listed as owned more than once; a start or end that was turned down
    // just leaves its slot null.
    return sound;
}

void CLongChunkData::Write(CQsnWriteStream& stream)
{
    stream.BeginRecord(GetTag(), GetId());
    WriteBody(stream);
    stream.EndRecord();
}

void CLongChunkData::WriteBody(CQsnWriteStream& stream)
{
    // A missing staff or anchor is written as id 0, so the body keeps its fixed length.
    stream.Write(m_staff ? m_staff->GetId() : 0, 4);
    stream.Write(m_start ? m_start->GetId() : 0, 4);
    stream.Write(m_end ? m_end->GetId() : 0, 4);
    stream.Write(m_hidden ? 1 : 0, 1);
}

// ---------------------------------------------------------------------------------------------
// Anchors and segments

bool CLongChunkData::AttachAnchor(CLongChunkEnd* anchor)
{
    // The anchor's tag picks the slot, and a tag that fits neither end is refused with nothing
    // changed. Segments are not touched here or in DetachAnchor; they follow at the next
    // BuildSegments.
    if (!anchor || !IsAnchoredTag(GetTag())) return false;
    CLongChunkEnd** slot = nullptr;
    if (anchor->GetTag() == GetStartAnchorTag()) slot = &m_start;
    else if (anchor->GetTag() == GetEndAnchorTag()) slot = &m_end;
    if (!slot) return false;
    // The anchor being replaced would otherwise still point to a record that no longer lists it.
    if (*slot && *slot != anchor) (*slot)->m_data = nullptr;
    // Must come before the new back pointer is set: DetachAnchor empties the slot in the former
    // record and sets the anchor's m_data to null.
    if (anchor->m_data && anchor->m_data != this) anchor->m_data->DetachAnchor(anchor);
    *slot = anchor;
    anchor->m_data = this;
    return true;
}

void CLongChunkData::DetachAnchor(CLongChunkEnd* anchor)
{
    if (!anchor) return;
    if (m_start == anchor) m_start = nullptr;
    if (m_end == anchor) m_end = nullptr;
    if (anchor->m_data == this) anchor->m_data = nullptr;
}

void CLongChunkData::CollectSegments(std::vector<CLongChunk*>& list) const
{
    list.insert(list.end(), m_segments.begin(), m_segments.end());
}

void CLongChunkData::BuildSegments()
{
    // A missing anchor gives a null measure, and BuildSegmentsOver then removes all the segments.
    BuildSegmentsOver(m_start ? m_start->GetMeasure() : nullptr, m_end ? m_end->GetMeasure() : nullptr);
    UpdateSegments();
}

void CLongChunkData::BuildSegmentsOver(CMeasure* first, CMeasure* last)
{
    // Without a staff there is no counter for new ids, so existing segments are kept but bars that
    // have none get none.
    DWORD* counter = m_staff ? m_staff->GetIdCounter() : nullptr;
    SegmentList old;
    // The former segments move aside and are picked out of old bar by bar. If an element over bars
    // 3 to 5 shrinks to 4 and 5, those two segments are reused with their ids, and the one of bar
    // 3 stays in old and is removed below.
    old.swap(m_segments);
    if (first && last) {
        CStaff* staff = first->GetStaff();
        // The walk ends after last, or at the staff's final measure if last is not reached. The
        // list therefore comes out in bar order, on which GetFirstSegment and LayOutSegments rely.
        for (CMeasure* m = first; m; m = staff ? staff->NextMeasure(m) : nullptr) {
            const auto reused = std::find_if(old.begin(), old.end(), [m](const CLongChunk* s) { return s->GetMeasure() == m; });
            CLongChunk* segment = nullptr;
            if (reused != old.end()) {
                segment = *reused;
                old.erase(reused);
            } else if (counter) {
                std::unique_ptr<CLongChunk> made = CreateSegment(NextObjectId(*counter));
                if (made) {
                    made->SetPosition(CLongChunk::kSegmentPosition);
                    // The raw pointer is taken before the move, since made is empty afterwards.
                    segment = made.get();
                    if (!m->AddChunk(std::move(made))) segment = nullptr;   // a full measure refuses it
                }
            }
            if (segment) m_segments.push_back(segment);
            if (m == last) break;
        }
    }
    // Segments of bars the element left: out of their measures and gone.
    for (CLongChunk* segment : old) {
        segment->m_data = nullptr;   // already out of the list
        CMeasure* measure = segment->GetMeasure();
        // The segment is destroyed as owned leaves scope at the end of each turn.
        std::unique_ptr<CMeasureChunk> owned = measure ? measure->RemoveChunk(segment) : nullptr;
    }
}

void CLongChunkData::UpdateSegments()
{
    const int startX = m_start ? m_start->GetX() : 0;
    const int endX = m_end ? m_end->GetX() : 0;
    // Without an end anchor null is passed, so the last segment runs to its measure's full width;
    // a missing start anchor counts as x 0.
    LayOutSegments(&startX, m_end ? &endX : nullptr);
}

// Gives each segment its x range and the length of the element before and after it. For widths
// 400, 300 and 500 with start x 100 and end x 200, the ranges are 100-400, 0-300 and 0-200, the
// lengths before are 0, 300 and 600, the lengths after are 500, 200 and 0, and 800 is returned.
long long CLongChunkData::LayOutSegments(const int* startX, const int* endX)
{
    if (m_segments.empty()) return 0;
    for (CLongChunk* segment : m_segments) {
        const CMeasure* measure = segment->GetMeasure();
        segment->SetXRange(0, measure ? measure->GetSystemWidth() : 0);
    }
    // The ends are trimmed only after every segment has its full width. With a single segment both
    // trims fall on it, so its length is end x less start x.
    if (startX) m_segments.front()->m_xBegin = *startX;
    if (endX) m_segments.back()->m_xEnd = *endX;
    long long sum = 0;
    for (CLongChunk* segment : m_segments) {
        // The running sum stays in 64 bits and only the stored copy is clamped, so a clamped value
        // does not spoil the lengths that follow.
        segment->m_lengthBefore = static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
        sum += static_cast<long long>(segment->m_xEnd) - segment->m_xBegin;
    }
    sum = 0;
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        (*it)->m_lengthAfter = static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
        sum += static_cast<long long>((*it)->m_xEnd) - (*it)->m_xBegin;
    }
    return sum;
}

// ---------------------------------------------------------------------------------------------
// Recording edits

bool Records(const COperationTransaction* transaction) { return transaction && transaction->HasHistory(); }

void CLongChunkData::ChangeHidden(COperationTransaction* transaction, bool hidden)
{
    if (!Records(transaction)) {
        SetHidden(hidden);
        return;
    }
    // Forms a labelled step of its own, whereas ChangeVoice and the similar methods below only add
    // an operation to whatever step the caller has opened.
    transaction->Begin(IDS_CHANGE_CHUNK_VISIBILITY);
    transaction->Add(std::make_unique<COpHideLongChunk>(this, hidden));
    transaction->End();
}

void CLongChunkData::ChangeVoice(COperationTransaction* transaction, int voice)
{
    if (!Records(transaction)) {
        SetVoice(voice);
        // The members are rebuilt after the voice is set, so that they are built from the new
        // value.
        RebuildMembers();
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkVoice>(this, voice));
}

void CLongChunkData::ChangeBasePitch(COperationTransaction* transaction, int pitch)
{
    if (!Records(transaction)) {
        SetBasePitch(pitch);
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkBasePitchEx>(this, pitch));
}

bool CLongChunkData::ChangeProperty(COperationTransaction* transaction, int key, int value)
{
    if (!Records(transaction)) {
        SetProperty(key, value);
        // The direct path reports success whatever SetProperty did with the key; only the recorded
        // path can return false.
        return true;
    }
    return transaction->Add(std::make_unique<COpLongChunkProperty>(this, key, value));
}

void CLongChunkData::ChangeUncommonName(COperationTransaction* transaction, const CString& name)
{
    if (!Records(transaction)) {
        SetUncommonName(name);
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkUncommonName>(this, name));
}

bool CLongChunkData::AssociateMember(COperationTransaction* transaction, CScoreObject* member)
{
    if (!Records(transaction)) return AssociateLongChunkMember(this, member);
    return transaction->Add(std::make_unique<COpLongChunkAssociate>(this, member));
}

bool CLongChunkData::DeassociateMember(COperationTransaction* transaction, CScoreObject* member)
{
    if (!Records(transaction)) return DeassociateLongChunkMember(this, member);
    return transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, member));
}

bool CLongChunkData::ChangeAssociateMember(COperationTransaction* transaction, CScoreObject* member)
{
    // Unlike AssociateMember this has no direct path: without a transaction nothing happens and
    // the result is false, and with one the operation is added whether or not there is a history.
    return transaction && transaction->Add(std::make_unique<COpLongChunkAssociate>(this, member));
}

bool CLongChunkData::ChangeDeassociateMember(COperationTransaction* transaction, CScoreObject* member)
{
    return transaction && transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, member));
}

void CLongChunkData::RebuildMidiPartner()
{
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->SpanningChanged(*this);
}

void CLongChunkData::AdoptMidiGroup(std::unique_ptr<CMidiSyncObject> group)
{
    if (group.get() == m_midiGroup.get()) return;
    // The former group has to go through here and not just be overwritten, or the record could
    // stay linked to a destroyed group.
    ReleaseOwnedMidiGroup();
    m_midiGroup = std::move(group);
    if (m_midiGroup) m_midiGroup->SetScoreObject(this);
}

void CLongChunkData::ReleaseOwnedMidiGroup()
{
    if (!m_midiGroup) return;
    // The record may be linked to a MIDI object other than the group it owns, and that link is
    // left alone.
    if (GetMidiObject() == m_midiGroup.get()) Unlink();
    ReleaseMidiGroup(std::move(m_midiGroup));
}

bool CLongChunkData::IsListedByStaff() const
{
    return m_staff && m_staff->ListsLongChunkData(this);
}

void CLongChunkData::IdChanged() { CStaff::SpanningIdChanged(); }

void CLongChunkData::FlushMidiUpdates()
{
    if (IMidiUpdateQueue* track = IMidiUpdateQueue::Of(m_staff)) track->FlushUpdates(true);
}

// A true result means the record has been destroyed along with its segments in measures, as owned
// dies on return. The pointers put in removalList then serve only for comparison and must not be
// followed.
bool CLongChunkData::DetachAndDelete(CScoreObjectList* removalList)
{
    if (removalList) removalList->insert(removalList->end(), m_segments.begin(), m_segments.end());
    std::unique_ptr<CLongChunkData> owned = m_staff ? m_staff->RemoveLongChunkData(this) : nullptr;
    if (!owned) return false;   // a record no staff lists stays with whoever owns it
    if (removalList) removalList->push_back(this);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Deletion, staff moves, paste

bool CLongChunkData::RemoveRecord(COperationTransaction* transaction)
{
    // Removes the record alone. The anchors stay in their measures, unlike in Delete, which takes
    // them out too.
    if (Records(transaction)) return transaction->Add(std::make_unique<COpLongChunkDel>(this));
    return DetachAndDelete(nullptr);
}

// Deletes the whole element with both anchors. Without a history the object is gone before the
// method returns, so callers such as ReattachToStaff must not use a member afterwards.
bool CLongChunkData::Delete(COperationTransaction* transaction, int)
{
    if (transaction) transaction->Begin(GetDeleteLabel());
    bool deleted = false;
    if (Records(transaction)) {
        // These operations work on the live record, so they come before COpLongChunkDel. Voice
        // goes to -1, hidden to false and the name to empty, each only if it differs from that;
        // the base pitch is recorded with its present value.
        RecordResetAtoms(transaction);
        if (HasBasePitch()) transaction->Add(std::make_unique<COpLongChunkBasePitchEx>(this, GetBasePitch()));
        if (GetVoice() != -1) transaction->Add(std::make_unique<COpLongChunkVoice>(this, -1));
        if (GetStoredHidden()) transaction->Add(std::make_unique<COpHideLongChunk>(this, false));
        if (HasUncommonName()) transaction->Add(std::make_unique<COpLongChunkUncommonName>(this, CString()));
        if (m_start) transaction->Add(std::make_unique<COpLongChunkEndDel>(m_start));
        if (m_end) transaction->Add(std::make_unique<COpLongChunkEndDel>(m_end));
        deleted = transaction->Add(std::make_unique<COpLongChunkDel>(this));   // the record is gone now
    } else {
        // The braces copy both pointers first, so removing the start anchor cannot change which
        // anchor comes next.
        for (CLongChunkEnd* anchor : {m_start, m_end})
            if (CMeasure* measure = anchor ? anchor->GetMeasure() : nullptr) measure->RemoveChunk(anchor).reset();
        deleted = DetachAndDelete(nullptr);
    }
    // Only the parameter and a local are used from here on, because the record may already be
    // destroyed.
    if (transaction) transaction->End();
    return deleted;
}

namespace {

// A new id from the counter, else from the transaction; 0 without either.
DWORD NewId(DWORD* counter, COperationTransaction* transaction)
{
    if (counter) return NextObjectId(*counter);
    return transaction ? transaction->NewObjectId() : 0;
}

// The record created by the tag and id in the staff: recorded with a history, else made at once.
CLongChunkData* CreateRecord(COperationTransaction* transaction, CStaff* staff, DWORD tag, DWORD id, int kind)
{
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, tag, id, kind));
    else CreateLongChunkData(staff, tag, id, kind);
    // Looking the record up by id serves both paths alike and gives null if the staff did not get
    // it.
    return staff->FindLongChunkData(id);
}

void CreateAnchor(COperationTransaction* transaction, CLongChunkData* record, CMeasure* measure, DWORD tag, DWORD id, int position)
{
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkEndCreate>(record, measure, tag, id, position));
    else CreateLongChunkEnd(record, measure, tag, id, position);
}

} // namespace

// Called for when the anchors have come to stand in another staff than the record. The element is
// rebuilt there as a new record with new anchors and new ids, and the former one is deleted.
void CLongChunkData::ReattachToStaff(COperationTransaction* transaction)
{
    if (!m_start || !m_end) return;
    CStaff* staff = m_start->GetStaff();
    // An element cannot span two staves, so one whose anchors have parted is deleted.
    if (staff != m_end->GetStaff()) {
        Delete(transaction, 0);
        return;
    }
    if (!staff || staff == m_staff) return;
    // Groups the creation, the copying and the nested step that Delete opens.
    if (transaction) transaction->Begin(0);
    DWORD* counter = staff->GetIdCounter();
    if (CLongChunkData* moved = CreateRecord(transaction, staff, GetTag(), NewId(counter, transaction), GetCreateValue())) {
        // Measures, tags and positions are read from the existing anchors, so those must last
        // until both copies are made; Delete therefore comes at the end.
        CreateAnchor(transaction, moved, m_start->GetMeasure(), m_start->GetTag(), NewId(counter, transaction), m_start->GetPosition());
        CreateAnchor(transaction, moved, m_end->GetMeasure(), m_end->GetTag(), NewId(counter, transaction), m_end->GetPosition());
        moved->CopyPropertiesFrom(transaction, this);
    }
    Delete(transaction, 0);
    if (transaction) transaction->End();
}

void CLongChunkData::PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int,
                               int offset)
{
    if (!staff || !m_start || !m_end) return;
    // Both target measures first: an element whose anchors cannot be placed is not created.
    const auto target = [&](const CLongChunkEnd* anchor, int& position) -> CMeasure* {
        const CMeasure* source = anchor->GetMeasure();
        CMeasure* measure = source ? associations.FindMeasure(source->GetId(), anchor->GetPosition()) : nullptr;
        long long at = static_cast<long long>(anchor->GetPosition()) + offset;
        // Carries a position beyond the content end into later measures. A sum of 2.5 times
        // kContentEnd moves two measures on and lands at half of it, while a sum equal to
        // kContentEnd stays in its measure. Negative sums are not carried back, and running out of
        // measures gives null.
        while (measure && at > CLongChunkEnd::kContentEnd) {
            at -= CLongChunkEnd::kContentEnd;
            CStaff* owner = measure->GetStaff();
            measure = owner ? owner->NextMeasure(measure) : nullptr;
        }
        position = static_cast<int>(std::clamp<long long>(at, INT32_MIN, INT32_MAX));
        return measure;
    };
    int startPosition = 0;
    int endPosition = 0;
    CMeasure* startMeasure = target(m_start, startPosition);
    CMeasure* endMeasure = target(m_end, endPosition);
    if (!startMeasure || !endMeasure) return;
    // If both ends land in one measure with the end before the start, the end moves to the content
    // end, so that the element does not run backwards.
    if (startMeasure == endMeasure && endPosition < startPosition) endPosition = CLongChunkEnd::kContentEnd;

    // The record's id comes from the transaction when there is one, while the anchor ids below
    // prefer the staff's counter.
    const DWORD id = transaction ? transaction->NewObjectId() : NewId(staff->GetIdCounter(), nullptr);
    CLongChunkData* pasted = CreateRecord(transaction, staff, GetTag(), id, GetCreateValue());
    if (!pasted) return;
    DWORD* counter = staff->GetIdCounter();
    CreateAnchor(transaction, pasted, startMeasure, GetStartAnchorTag(), NewId(counter, transaction), startPosition);
    CreateAnchor(transaction, pasted, endMeasure, GetEndAnchorTag(), NewId(counter, transaction), endPosition);
    // Copied last, when the new record has its anchors. No step is opened in this method, so
    // grouping the operations is up to the caller.
    pasted->CopyPropertiesFrom(transaction, this);
}

// Keeps the record in the staff its two members share. Different staves, or only one member with a
// staff, delete the element; if neither has one, nothing happens.
void CLongChunkData::FollowMemberStaves(COperationTransaction* transaction, CStaff* first, CStaff* second)
{
    if (first != second) {
        Delete(transaction, 0);
        return;
    }
    CStaff* own = GetStaff();
    if (!first || first == own) return;
    if (transaction && transaction->HasHistory()) {
        transaction->Begin(0);
        // The same record object moves here, where ReattachToStaff makes a new one.
        transaction->Add(std::make_unique<COpLongChunkChangeStaff>(this, first));
        transaction->End();
    } else if (own) {
        // Ownership passes straight from one staff to the other. This needs a present staff to
        // give the record up, so without one nothing is moved.
        first->AdoptLongChunkData(own->RemoveLongChunkData(this));
    }
}

/*
 * Keeps a sustain pedal line and its steps in agreement across bars, screen, file, undo and MIDI.
 * The record holds plain pointers to its steps, sorted by bar and position; the first and last in
 * that order fix the ends of the line, the bars that get a segment and the messages a step sends.
 * BuildSegments cuts the line into bars, UpdateSegments measures the pieces, and DistributeSteps
 * then hands the steps to the segments, which draw and offer link points from them. On load, steps
 * named by the file wait in a pending list until adoption fills the real one. Measures own the
 * steps and their copies, so a removal must also clear the pointers held by the record, the
 * segments and the step.
 */
#include "score/spanning/LongPedalChunk.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/TempoChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/LongChunkOperations.h"
#include "undo/ops/LongPedalOperations.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <unordered_set>

namespace {

// A chunk that is in no bar yet counts as INT_MAX, so it sorts behind those that have a bar
// instead of needing a case of its own.
int BarIndexOf(const CMeasureChunk* chunk)
{
    const CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    return bar ? bar->GetIndex() : INT_MAX;
}

// The x of a position in its bar: the content's left inset plus the share of its width.
int XInBar(const CMeasure* measure, int position)
{
    // Positions run over 32768 parts of the content width: with a left inset of 100 and a width of
    // 800, position 16384 gives 100 + 400 = 500. The clamp comes before the cast because
    // converting a double outside the int range is undefined.
    if (!measure) return 0;
    const double x = measure->GetContentLeft() + static_cast<double>(measure->GetContentWidth()) * position / 32768.0;
    return static_cast<int>(std::trunc(std::clamp(x, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
}

// Callers add in long long and narrow here, so a sum past the int range stops at its limit instead
// of overflowing.
int Clamped(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

} // namespace

// ---------------------------------------------------------------------------------------------
// The record

CLongPedalChunkData::CLongPedalChunkData(DWORD id, int kind) : CLongChunkData(TAG_LONG_PEDAL, id), m_kind(kind) {}

CLongPedalChunkData::~CLongPedalChunkData()
{
    // The steps live in their measures; each one's destructor drops it from m_steps.
    const std::vector<CLongPedalStepChunk*> steps = m_steps;
    // The loop runs over a copy because destroying a step erases it from m_steps, which would
    // invalidate the iteration. The removed step dies with the local owner at the end of its pass.
    for (CLongPedalStepChunk* step : steps) {
        CMeasure* measure = step->GetMeasure();
        std::unique_ptr<CMeasureChunk> owned = measure ? measure->RemoveChunk(step) : nullptr;
        // No measure gave the step up, so it lives on after this record: its link is cut, or it
        // would point at a destroyed record.
        if (!owned) {
            step->SetData(nullptr);
            std::erase(m_steps, step);
        }
    }
    m_steps.clear();
    // The base destructor takes the segments out of their measures.
}

CLongPedalStepChunk* CLongPedalChunkData::GetStep(int i) const
{
    // An index out of range, negative ones included, gives null, so callers must check the result.
    return i >= 0 && i < GetStepCount() ? m_steps[static_cast<size_t>(i)] : nullptr;
}

void CLongPedalChunkData::AddStep(CLongPedalStepChunk* step)
{
    if (!step) return;
    // A step is listed by one record at a time. The old record lets go first, because its
    // RemoveStep clears the step's link, which would wipe the new one if it ran after SetRecord.
    if (CLongPedalChunkData* previous = step->GetRecord(); previous && previous != this) previous->RemoveStep(step);
    // Adding a step that is already listed makes no second entry but still sorts again, which
    // suits a step that has changed its place.
    if (std::find(m_steps.begin(), m_steps.end(), step) == m_steps.end()) m_steps.push_back(step);
    SortSteps();
    step->SetRecord(this);
}

void CLongPedalChunkData::RemoveStep(CLongPedalStepChunk* step)
{
    if (!step) return;
    if (step->GetRecord() == this) step->SetRecord(nullptr);
    std::erase(m_steps, step);
    // Segments keep pointers of their own to the steps of their bar, so these are dropped too. The
    // segments are not laid out again here; that waits for the next UpdateSegments.
    for (int i = 0; i < GetSegmentCount(); ++i)
        if (auto* segment = dynamic_cast<CLongPedalChunk*>(GetSegment(i))) segment->ForgetStep(step);
}

void CLongPedalChunkData::SortSteps()
{
    // Two steps at the same bar and position keep the order they had, so repeated sorting does not
    // swap which of them counts as first or last.
    std::stable_sort(m_steps.begin(), m_steps.end(), [](const CLongPedalStepChunk* a, const CLongPedalStepChunk* b) {
        const int barA = BarIndexOf(a);
        const int barB = BarIndexOf(b);
        if (barA != barB) return barA < barB;
        return a->GetPosition() < b->GetPosition();
    });
}

void CLongPedalChunkData::DistributeSteps()
{
    // The walk below moves two cursors forward and never back, so it relies on steps sorted by bar
    // and on segments standing in bar order.
    SortSteps();
    for (int i = 0; i < GetSegmentCount(); ++i)
        if (auto* segment = dynamic_cast<CLongPedalChunk*>(GetSegment(i))) segment->ClearSteps();
    int s = 0;
    size_t k = 0;
    // With segments in bars 3, 4, 5 and steps in bars 3, 5, 5, the first step goes to the first
    // segment, the segment cursor then passes bar 4, and both remaining steps go to bar 5.
    while (s < GetSegmentCount() && k < m_steps.size()) {
        auto* segment = dynamic_cast<CLongPedalChunk*>(GetSegment(s));
        // The null tests are needed besides the index comparison: a step and a segment that both
        // lack a measure would compare equal at INT_MAX and be paired.
        if (!segment || segment->GetMeasure() == nullptr || m_steps[k]->GetMeasure() == nullptr ||
            BarIndexOf(m_steps[k]) != BarIndexOf(segment)) {
            // A step before the segment's bar has no segment: it is passed over.
            if (segment && BarIndexOf(m_steps[k]) < BarIndexOf(segment)) ++k;
            else ++s;
            continue;
        }
        segment->AppendStep(m_steps[k]);
        ++k;
    }
}

void CLongPedalChunkData::MarkSelected()
{
    m_marked = 0;
    // An unselected record clears just its own mark; the marks of its steps stay as they are.
    if (!IsSelected()) return;
    for (CLongPedalStepChunk* step : m_steps) step->SetMarked(1);
    m_marked = 1;
}

void CLongPedalChunkData::Read(CQsnReadStream& stream)
{
    // The fields must be read in the order and widths WriteBody uses: common body, 2 bytes of
    // kind, 4 of base, 4 of hook, then the id list with its 2-byte count. Those 2 + 4 + 4 + 2
    // bytes are the 12 in kFixedBodySize.
    CLongChunkData::Read(stream);
    m_kind = static_cast<int>(stream.ReadUnsigned(2));
    m_base = static_cast<int>(stream.ReadDword());
    m_hook = static_cast<int>(stream.ReadDword());
    auto steps = LinkedIds()[LINK_EXTRA];
    stream.ReadIdList(steps);
    // A step belongs to one record once: a list naming it twice is a damaged file.
    std::unordered_set<DWORD> seen;
    for (DWORD id : steps)
        if (!seen.insert(id).second) stream.SetOverrun();
}

void CLongPedalChunkData::ResolveLink(CLinkCandidate& candidate)
{
    // Both the tag and the listed id must match. A match ends here even if the cast fails, so the
    // common rule does not see a step the record has claimed.
    if (candidate->GetTag() == TAG_PEDAL_STEP && HasLinkedId(LINK_EXTRA, candidate->GetId())) {
        if (auto* step = dynamic_cast<CLongChunkEnd*>(candidate.Get())) m_pendingSteps.push_back(step);
        return;
    }
    CLongChunkData::ResolveLink(candidate);
}

std::vector<CLongChunkEnd*> CLongPedalChunkData::TakePendingOwnedAnchors()
{
    std::vector<CLongChunkEnd*> pending;
    // The swap empties the member as it hands the list over, so a second call returns nothing and
    // no pointer is kept to a step that may be turned down.
    pending.swap(m_pendingSteps);
    return pending;
}

void CLongPedalChunkData::AdoptConfirmedAnchors(const std::vector<CLongChunkEnd*>& anchors)
{
    // The confirmed list replaces the old one as a whole, and an anchor of another type is left
    // out.
    m_steps.clear();
    for (CLongChunkEnd* anchor : anchors)
        if (auto* step = dynamic_cast<CLongPedalStepChunk*>(anchor)) m_steps.push_back(step);
    // Sorted by the first UpdateSegments, once the bars know their indices.
}

void CLongPedalChunkData::WriteBody(CQsnWriteStream& stream)
{
    CLongChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_kind) & 0xFFFF, 2);
    stream.Write(static_cast<DWORD>(m_base), 4);
    stream.Write(static_cast<DWORD>(m_hook), 4);
    // A count is stored in 16 bits; a measure holds fewer elements than that anyway.
    const size_t count = std::min<size_t>(m_steps.size(), 0xFFFF);
    // The count and the loop share one limit, so the number stored agrees with the ids that follow
    // it even when the list is cut.
    stream.Write(static_cast<DWORD>(count), 2);
    for (size_t i = 0; i < count; ++i) stream.Write(m_steps[i]->GetId(), 4);
}

void CLongPedalChunkData::BuildSegments()
{
    if (m_steps.empty()) {
        BuildSegmentsOver(nullptr, nullptr);   // old segments go
        return;
    }
    // Sorting comes first because the front and back steps are taken as the earliest and latest
    // bar; in an unsorted list the range could miss bars between them.
    SortSteps();
    BuildSegmentsOver(m_steps.front()->GetMeasure(), m_steps.back()->GetMeasure());
    UpdateSegments();
}

void CLongPedalChunkData::UpdateSegments()
{
    // Without segments nothing is measured, and the total length keeps its last value.
    if (GetSegmentCount() == 0) return;
    if (m_steps.empty()) {
        // Every step went since the last build: the line has no ends left to draw between.
        BuildSegmentsOver(nullptr, nullptr);
        m_totalLength = 1;
        return;
    }
    SortSteps();
    const int startX = m_steps.front()->GetX();
    const int endX = m_steps.back()->GetX();
    const long long total = LayOutSegments(&startX, &endX);
    // The sum is narrowed and raised to at least 1, so a line whose two ends share one x still has
    // a length of 1.
    m_totalLength = std::max(1, Clamped(total));
    DistributeSteps();
}

void CLongPedalChunkData::DetachAnchor(CLongChunkEnd* anchor)
{
    // Called from the anchor's destructor, when the step part is gone already: compared by address.
    const auto isAnchor = [anchor](const CLongPedalStepChunk* step) { return static_cast<const CLongChunkEnd*>(step) == anchor; };
    // Both the record and its segments compare by address and do not look into the leaving object.
    // Missing the segments would leave them a dangling pointer for the next drawing or link point
    // pass.
    std::erase_if(m_steps, isAnchor);
    for (int i = 0; i < GetSegmentCount(); ++i)
        if (auto* segment = dynamic_cast<CLongPedalChunk*>(GetSegment(i))) segment->ForgetSteps(isAnchor);
    CLongChunkData::DetachAnchor(anchor);
}

UINT CLongPedalChunkData::GetDeleteLabel() const { return IDS_DELETE_PEDAL; }

std::unique_ptr<CLongChunk> CLongPedalChunkData::CreateSegment(DWORD id) { return std::make_unique<CLongPedalChunk>(id, this); }

bool CLongPedalChunkData::Delete(COperationTransaction* transaction, int)
{
    if (transaction) transaction->Begin(GetDeleteLabel());
    if (Records(transaction)) {
        // Undo re-creates the record shown: a hidden one is shown first so that undo hides it again.
        if (GetStoredHidden()) ChangeHidden(transaction, false);
        // Giving base and hook the values they already have changes nothing now but puts them into
        // the transaction, since creating a record takes only its kind.
        ChangeBasePitch(transaction, m_base);
        ChangeMainProperty(transaction, m_hook);
    }
    // Deleting a step normally takes it off this list through DeassociateMember, so the loop asks
    // for the front anew on each pass instead of iterating.
    while (!m_steps.empty()) {
        CLongPedalStepChunk* first = m_steps.front();
        first->Delete(transaction);
        // A step that could not go still leaves the record, so the walk ends.
        if (!m_steps.empty() && m_steps.front() == first) RemoveStep(first);
    }
    // The result goes into a local, and from here on just that and the transaction are used,
    // because members can no longer be reached.
    const bool deleted = RemoveRecord(transaction);   // gone now
    if (transaction) transaction->End();
    return deleted;
}

void CLongPedalChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source)
{
    if (!source) return;
    // The kind is not copied here; PasteInto passes it when it creates the record.
    ChangeBasePitch(transaction, source->GetBasePitch());
    ChangeMainProperty(transaction, source->GetMainProperty());
}

void CLongPedalChunkData::PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int,
                                    int offset)
{
    if (!staff) return;
    DWORD* counter = staff->GetIdCounter();
    // The id comes from the transaction if there is one, otherwise from the staff's counter, and
    // is 0 if the staff has none. It is also the key by which the new record is found again below,
    // whichever way it was created.
    const DWORD id = transaction ? transaction->NewObjectId() : (counter ? NextObjectId(*counter) : 0);
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, TAG_LONG_PEDAL, id, m_kind));
    else CreateLongChunkData(staff, TAG_LONG_PEDAL, id, m_kind);
    auto* pasted = dynamic_cast<CLongPedalChunkData*>(staff->FindLongChunkData(id));
    if (!pasted) return;
    pasted->CopyPropertiesFrom(transaction, this);
    const std::vector<CLongPedalStepChunk*> steps = m_steps;
    for (const CLongPedalStepChunk* step : steps) {
        const CMeasure* source = step->GetMeasure();
        CMeasure* target = source ? associations.FindMeasure(source->GetId(), step->GetPosition()) : nullptr;
        long long at = static_cast<long long>(step->GetPosition()) + offset;
        // An offset past the end of a bar carries into the following ones: a sum of one and a half
        // times kContentEnd lands halfway through the next measure. A sum of exactly kContentEnd
        // stays in its bar, and running out of measures ends the loop with a null target.
        while (target && at > CLongChunkEnd::kContentEnd) {
            at -= CLongChunkEnd::kContentEnd;
            CStaff* owner = target->GetStaff();
            target = owner ? owner->NextMeasure(target) : nullptr;
        }
        // A step without a target bar cannot be made: the others are still pasted.
        if (!target) continue;
        CreatePedalStep(transaction, target, Clamped(at), pasted);
    }
}

// ---------------------------------------------------------------------------------------------
// The segment

CLongPedalChunk::CLongPedalChunk(DWORD id, CLongPedalChunkData* record) : CLongChunk(TAG_LONG_PEDAL_SEGMENT, id, record) {}

// The unchecked cast holds because the constructor accepts no other type of record.
CLongPedalChunkData* CLongPedalChunk::GetRecord() const { return static_cast<CLongPedalChunkData*>(GetData()); }

void CLongPedalChunk::ForgetStep(const CLongPedalStepChunk* step) { std::erase(m_steps, step); }

void CLongPedalChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!item) return;
    // The item's value holds bar x plus the segment's begin, so the bar's x is found by
    // subtraction: with a value of 340 and a begin of 40 the bar starts at 300.
    const int barX = item->value - GetXBegin();
    for (CLongPedalStepChunk* step : m_steps) step->BuildStepLinkPoints(pool, list, barX);
}

std::vector<int> CLongPedalChunk::MiddleStepOffsets(const CScreenItem& item) const
{
    std::vector<int> offsets;
    const int barX = item.value - GetXBegin();
    for (const CLongPedalStepChunk* step : m_steps) {
        if (step->IsFirstStep() || step->IsLastStep()) continue;
        // Offsets count from the item's left edge, not the bar's: bar x 300, a step at 500 within
        // the bar and an item starting at 340 give 300 + 500 - 340 = 460.
        offsets.push_back(Clamped(static_cast<long long>(barX) + XInBar(step->GetMeasure(), step->GetPosition()) - item.left));
    }
    return offsets;
}

void CLongPedalChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CLongPedalChunkData* record = GetRecord();
    // The checks stand before the color is pushed, so an early return cannot leave a push without
    // its pop.
    if (!drawer || !item || !record) return;
    drawer->PushElementColor(static_cast<int>(flags | (record->IsSelected() ? 1u : 0u)), -1, 0);
    const int spacing = item->GetLineSpacing();
    const int startX = Clamped(static_cast<long long>(item->left) - GetLengthBefore(spacing));
    const int endX = Clamped(static_cast<long long>(item->right) + GetLengthAfter(spacing));
    const int base = record->GetBasePitch();
    // The hook length is relative to the base: the defaults 0x87ff000 and 2304 (0x900) put its end
    // at 0x87ff900.
    const int hookEnd = Clamped(static_cast<long long>(base) + record->GetMainProperty());
    if (record->GetKind() == CLongPedalChunkData::KIND_BRACKET)
        drawer->DrawPedalLine(startX, item->left, item->right, endX, base, hookEnd);
    else
        drawer->DrawPedalLineWithChanges(startX, item->left, item->right, endX, base, hookEnd, MiddleStepOffsets(*item));
    drawer->PopElementColor(1);
}

bool CLongPedalChunk::Delete(COperationTransaction* transaction)
{
    CLongPedalChunkData* record = GetRecord();
    // Deleting one bar's piece deletes the whole pedal. This segment can go with the record, so
    // nothing of it is used after the call.
    return record ? record->Delete(transaction, 0) : false;
}

bool CLongPedalChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    const CLongPedalChunkData* record = GetRecord();
    if (extra & 1) return true;
    // The palette test accepts both pedal tools and tool 0 without looking at the kind of this
    // pedal.
    if ((flags & TOOL_FLAG_PALETTE) &&
        (toolId == 0 || toolId == CLongPedalChunkData::kToolChanges || toolId == CLongPedalChunkData::kToolBracket))
        return true;
    // This branch decides at once: a bracket pedal answers false to the changes tool even when
    // TOOL_FLAG_ALL is set as well.
    if ((flags & TOOL_FLAG_TOOL) && toolId == CLongPedalChunkData::kToolChanges)
        return record && record->GetKind() == CLongPedalChunkData::KIND_CHANGES;
    if (flags & TOOL_FLAG_ALL) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

UINT CLongPedalChunk::GetToolId() const
{
    const CLongPedalChunkData* record = GetRecord();
    // A missing record or a kind other than bracket counts as the changes tool, the same split
    // Draw makes.
    return record && record->GetKind() == CLongPedalChunkData::KIND_BRACKET ? CLongPedalChunkData::kToolBracket
                                                                             : CLongPedalChunkData::kToolChanges;
}

void CLongPedalChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int, std::vector<DWORD>& list, DWORD)
{
    const CLongPedalChunkData* record = GetRecord();
    if (!pool || !record) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    const int left = Clamped(static_cast<long long>(x0) + GetXBegin());
    const int right = Clamped(static_cast<long long>(x0) + GetXEnd());
    const int base = record->GetBasePitch();
    // The last argument repeats the left edge as the item's value, from which link points and
    // middle step offsets later work back to the bar's x.
    item->Set(this, left, base, right, Clamped(static_cast<long long>(base) + record->GetMainProperty()), left);
    list.push_back(static_cast<DWORD>(index));
}

// ---------------------------------------------------------------------------------------------
// The step

CLongPedalStepChunk::CLongPedalStepChunk(DWORD id) : CLongChunkEnd(TAG_PEDAL_STEP, id) {}

CLongPedalStepChunk::~CLongPedalStepChunk()
{
    // Each pass shortens the list by one, through ForgetCopy or the pop below, so the loop ends
    // whether or not a measure held the copy.
    while (!m_copies.empty()) {
        CLongPedalStepVisitingChunk* copy = m_copies.back();
        CMeasure* measure = copy->GetMeasure();
        // The copy leaves the list as it is destroyed; one that no measure holds only forgets us.
        std::unique_ptr<CMeasureChunk> owned = measure ? measure->RemoveChunk(copy) : nullptr;
        if (!owned) {
            copy->ClearOwner();
            m_copies.pop_back();
        }
    }
    // The MIDI events leave with the IControlChange part; the record drops the step in the
    // anchor's destructor.
}

CLongPedalChunkData* CLongPedalStepChunk::GetRecord() const { return dynamic_cast<CLongPedalChunkData*>(GetData()); }

void CLongPedalStepChunk::SetRecord(CLongPedalChunkData* record)
{
    // The MIDI track regenerates the step's controller events (and those of its copies) in the
    // MIDI measure of its bar once the MIDI model builds them; the messages themselves are
    // answered through IControlChange.
    SetData(record);
}

bool CLongPedalStepChunk::IsFirstStep() const
{
    const CLongPedalChunkData* record = GetRecord();
    // First and last depend on the record's list being sorted. A lone step is both, and the
    // message methods ask for the first one before the last, so it acts as a pedal going down.
    return record && record->GetStepCount() > 0 && record->GetStep(0) == this;
}

bool CLongPedalStepChunk::IsLastStep() const
{
    const CLongPedalChunkData* record = GetRecord();
    return record && record->GetStepCount() > 0 && record->GetStep(record->GetStepCount() - 1) == this;
}

int CLongPedalStepChunk::GetControlCount() const
{
    // Four voices get their own messages: two each at the first step makes 8, one at the last
    // makes 4, and three at a change makes 12.
    if (!GetRecord()) return 0;
    if (IsFirstStep()) return 8;
    if (IsLastStep()) return 4;
    return 12;
}

int CLongPedalStepChunk::GetControlVoice(int i) const
{
    if (i < 0) return 0;
    // Messages are grouped by voice. At the first step index 5 gives 5 / 2 = 2, and at a change
    // index 7 gives 7 / 3 = 2, so both belong to voice 2.
    if (IsFirstStep()) return (i / 2) % 4;
    if (IsLastStep()) return i % 4;
    return (i / 3) % 4;
}

int CLongPedalStepChunk::GetControlValue(int i) const
{
    if (i < 0) return 0;
    // This follows the grouping in GetControlVoice: for voice 2 a first step sends 0 at index 4
    // and 127 at index 5, while a change sends 0 at 6 and 7 and 127 at 8. A change thus lifts the
    // pedal before pressing it again.
    if (IsFirstStep()) return i % 2 == 1 ? 127 : 0;
    if (IsLastStep()) return 0;
    return i % 3 == 2 ? 127 : 0;
}

void CLongPedalStepChunk::FollowEventMove(COperationTransaction* transaction, CMidiMeasure*, int, int time)
{
    // The message index is ignored because the messages of a step share its one time, so moving
    // one moves the step.
    if (!GetMeasure()) return;
    // Which score bar a MIDI measure stands for is the MIDI model's to tell; the move stays in
    // the step's bar.
    ITempoChange::MoveChunkToTime(*this, transaction, nullptr, time);
}

bool CLongPedalStepChunk::AttachToMeasure(CMeasure* measure)
{
    const bool attached = CLongChunkEnd::AttachToMeasure(measure);
    // During a load the grid is complete only afterwards: AfterLoad makes the copies.
    if (!m_awaitingLoad) RefreshCopies();
    return attached;
}

void CLongPedalStepChunk::SetPosition(int position)
{
    // This does not recurse: RefreshCopies sets positions on the copies, not on the step itself.
    CLongChunkEnd::SetPosition(position);
    if (!m_awaitingLoad) RefreshCopies();
}

void CLongPedalStepChunk::ChangePosition(COperationTransaction* transaction, int position)
{
    CLongChunkEnd::ChangePosition(transaction, position);
    RefreshCopies();
}

void CLongPedalStepChunk::Read(CQsnReadStream& stream)
{
    // The flag is set before the base reads, so a position or measure set during the load makes no
    // copies yet.
    m_awaitingLoad = true;
    CLongChunkEnd::Read(stream);
}

void CLongPedalStepChunk::AfterLoad()
{
    // The base finishes while the flag is still set; the copies are then made once, from the final
    // place.
    CLongChunkEnd::AfterLoad();
    m_awaitingLoad = false;
    RefreshCopies();
}

bool CLongPedalStepChunk::Delete(COperationTransaction* transaction)
{
    // The record is left first, while the link to it still stands.
    if (CLongPedalChunkData* record = GetRecord()) record->DeassociateMember(transaction, this);
    return CMeasureChunk::Delete(transaction);
}

void CLongPedalStepChunk::BuildStepLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, int barX)
{
    const CLongPedalChunkData* record = GetRecord();
    if (!pool || !record) return;
    constexpr DWORD kPointFlag = 2;
    const int x = Clamped(static_cast<long long>(barX) + XInBar(GetMeasure(), GetPosition()));
    const int base = record->GetBasePitch();
    const int hook = record->GetMainProperty();
    const auto bind = [&](int position, int layer, int kind) {
        const int index = pool->Alloc();
        CLinkPoint* point = pool->Get(index);
        if (!point) return;
        point->Bind(x, position, layer, this, kind);
        point->flags |= kPointFlag;
        list.push_back(static_cast<DWORD>(index));
    };
    // The last argument of bind is the set of drag bits DragStepPoint reads: 3 is height and
    // place, 5 is hook and place, 1 is place alone. With a hook of 2304 the point of a middle step
    // sits 1152 from the base.
    if (IsFirstStep() || IsLastStep()) {
        bind(base, 3, 3);
        bind(Clamped(static_cast<long long>(base) + hook), 3, 5);
    } else {
        bind(Clamped(static_cast<long long>(base) + hook / 2), 2, 1);
    }
}

void CLongPedalStepChunk::DragStepPoint(const CLinkPoint& point, int x, int y, COperationTransaction* transaction)
{
    CLongPedalChunkData* record = GetRecord();
    if (!record) return;
    // Changing the base leaves the hook length alone, so the whole line shifts: base 1000 and hook
    // 2304 dragged to 1200 put the hook's end at 3504.
    if (point.kind & 2) {
        if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkBasePitchEx>(record, y));
        else record->SetBasePitch(y);
    }
    // The hook is measured from the base as it stands after the step above: with base 1000, a drag
    // to 3000 makes it 2000.
    if (point.kind & 4) record->ChangeMainProperty(transaction, Clamped(static_cast<long long>(y) - record->GetBasePitch()));
    if (point.kind & 1) ChangeX(Clamped(static_cast<long long>(x) - point.extension), point.lineStaff, transaction);
}

void CLongPedalStepChunk::RefreshCopies()
{
    // Stale copies must go first, because FindCopy matches by staff alone: after a move to another
    // bar, the copy left in the old bar would pass for the one needed and no new one would be
    // made.
    RemoveStaleCopies();
    SyncCopyPositions();
    EnsureCopies();
}

void CLongPedalStepChunk::RemoveStaleCopies()
{
    const CMeasure* own = GetMeasure();
    const CStaff* staff = own ? own->GetStaff() : nullptr;
    // A step outside a staff has nothing to compare with, so its copies stay until it is attached
    // again or destroyed.
    if (!staff) return;
    const std::vector<CLongPedalStepVisitingChunk*> copies = m_copies;
    for (CLongPedalStepVisitingChunk* copy : copies) {
        CMeasure* measure = copy->GetMeasure();
        const CStaff* other = measure ? measure->GetStaff() : nullptr;
        // A copy stays if its staff is still grouped with the step's and it stands in the same
        // bar. One without a measure fails this test and is dropped.
        if (other && other->IsGroupedWith(staff) && measure->GetSystem() == own->GetSystem()) continue;
        // Destroyed here; it leaves the list as it goes.
        std::unique_ptr<CMeasureChunk> owned = measure ? measure->RemoveChunk(copy) : nullptr;
        if (!owned) {
            copy->ClearOwner();
            ForgetCopy(copy);
        }
    }
}

void CLongPedalStepChunk::SyncCopyPositions()
{
    for (CLongPedalStepVisitingChunk* copy : m_copies) {
        if (copy->GetPosition() == GetPosition()) continue;
        copy->SetPosition(GetPosition());
        // The new position can change the copy's order among its measure's chunks, so that measure
        // is sorted again.
        if (CMeasure* measure = copy->GetMeasure()) measure->SortChunks();
    }
}

void CLongPedalStepChunk::EnsureCopies()
{
    const CMeasure* own = GetMeasure();
    CStaff* staff = own ? own->GetStaff() : nullptr;
    if (!staff) return;
    const auto visit = [&](CStaff* s) {
        if (s != staff && !FindCopy(s)) CreateCopy(s);
    };
    // Staves are walked by index, so each walk ends at the grid's edge at the latest.
    for (CStaff* s = staff; s && (s->GetGroupingFlags() & CStaff::GROUP_GRAND); s = s->GetPrevStaff()) {
        visit(s);
        if (s->GetGroupingFlags() & CStaff::GROUP_GRAND_START) break;
    }
    for (CStaff* s = staff; s && (s->GetGroupingFlags() & CStaff::GROUP_GRAND); s = s->GetNextStaff()) {
        visit(s);
        if (s->GetGroupingFlags() & CStaff::GROUP_GRAND_END) break;
    }
}

CLongPedalStepVisitingChunk* CLongPedalStepChunk::FindCopy(const CStaff* staff) const
{
    for (CLongPedalStepVisitingChunk* copy : m_copies)
        if (copy->GetMeasure() && copy->GetMeasure()->GetStaff() == staff) return copy;
    return nullptr;
}

CLongPedalStepVisitingChunk* CLongPedalStepChunk::CreateCopy(CStaff* staff)
{
    const CMeasure* own = GetMeasure();
    const CSystem* bar = own ? own->GetSystem() : nullptr;
    if (!staff || !bar) return nullptr;
    const int index = bar->GetIndex();
    // Without a measure at that bar no copy is made: it would reach no staff's MIDI track.
    CMeasure* target = index >= 0 && index < staff->GetMeasureCount() ? staff->GetMeasure(index) : nullptr;
    if (!target) return nullptr;
    CSystemManager* grid = staff->GetGrid();
    auto copy = std::make_unique<CLongPedalStepVisitingChunk>(grid ? grid->NewObjectId() : 0, this);
    // The position is set before the measure takes the copy over; from then on the measure owns it
    // and the list keeps a plain pointer.
    copy->SetPosition(GetPosition());
    // A full measure refuses the copy and frees it.
    auto* placed = static_cast<CLongPedalStepVisitingChunk*>(target->AddChunk(std::move(copy)));
    // A refused copy is not listed. Its destructor still calls ForgetCopy, which finds nothing to
    // erase.
    if (placed) m_copies.push_back(placed);
    return placed;
}

CLongPedalStepVisitingChunk* CLongPedalStepChunk::GetCopy(int i) const
{
    return i >= 0 && i < GetCopyCount() ? m_copies[static_cast<size_t>(i)] : nullptr;
}

void CLongPedalStepChunk::ForgetCopy(const CLongPedalStepVisitingChunk* copy) { std::erase(m_copies, copy); }

CLongPedalStepVisitingChunk::~CLongPedalStepVisitingChunk()
{
    // A copy whose owner was cleared skips this call, so it can outlive the step without reaching
    // back into it.
    if (m_owner) m_owner->ForgetCopy(this);
}

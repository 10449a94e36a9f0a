/*
 * Chooses which voice slot each entry of a vertical event takes, so that voices carry on sensibly
 * from a neighbouring event, and applies the choice. CVoicesStruct lays out one event's entries
 * under a given order; CVoiceOrderFinder builds such a layout for each permutation, drops repeated
 * and invalid ones, and keeps the cheapest against a reference layout. Normal events are compared
 * with what precedes them and grace events with what follows, so the measure pass runs forwards
 * over the former and backwards over the latter: each event then finds its neighbour already
 * settled.
 */
#include "score/model/VoiceOrder.h"

#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/spanning/BeamChunk.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/DurationOperations.h"
#include "undo/ops/ElementValueOperations.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kVoices = CVerticalEventChunk::kVoices;
// Far above what matched slots can add up to, so the number of slots filled on both sides decides
// before rank, direction or distance.
constexpr long long kUnmatchedSlotCost = 10000000;

// Gives null for a null chunk or another tag, so search results can be passed in unchecked.
CVerticalEventChunk* AsEvent(CMeasureChunk* chunk)
{
    return chunk && chunk->GetTag() == TAG_VERT ? static_cast<CVerticalEventChunk*>(chunk) : nullptr;
}

// Answers 1 for stem up, -1 for stem down, and 0 where direction should not count: grace events,
// entries that are not stems, and kinds below 3. The tag is tested before the cast.
int DirectionOf(const CDurationChunk& chunk)
{
    const CVerticalEventChunk* event = chunk.GetVerticalEvent();
    if ((event && event->IsGrace()) || chunk.GetTag() != TAG_STEM || chunk.GetKind() < 3) return 0;
    return static_cast<const CStemChunk&>(chunk).IsStemDown() ? -1 : 1;
}

// The vertical event after this one along the staff, grace events included. The walk over the
// following measures is bounded by the staff's length.
const CVerticalEventChunk* NextEventAlongStaff(const CVerticalEventChunk* event)
{
    const CMeasure* measure = event->GetMeasure();
    if (!measure) return nullptr;
    if (CMeasureChunk* next = measure->FindNextChunk(event, TAG_VERT)) return AsEvent(next);
    const int limit = measure->GetStaff() ? measure->GetStaff()->GetMeasureCount() : 0;
    const CMeasure* m = measure->GetNextMeasure();
    for (int steps = 0; m && steps < limit; ++steps, m = m->GetNextMeasure())
        if (CMeasureChunk* first = m->FindFirstChunk(TAG_VERT)) return AsEvent(first);
    return nullptr;
}

// The normal (non-grace) event before this one in its measure.
const CVerticalEventChunk* PrevNormalEvent(const CVerticalEventChunk* event)
{
    const CMeasure* measure = event->GetMeasure();
    if (!measure) return nullptr;
    const CMeasureChunk* from = event;
    // Goes on from each grace event it meets. The search ends at the start of the measure, so a
    // measure's first normal event has no predecessor here.
    while (CMeasureChunk* chunk = measure->FindPrevChunk(from, TAG_VERT)) {
        const auto* prev = static_cast<const CVerticalEventChunk*>(chunk);
        if (!prev->IsGrace()) return prev;
        from = chunk;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tied stems

CStemChunk* GetTiedStem(const CStemChunk& stem, int direction)
{
    // Direction 0 looks back and any other value looks forward. Untied notes are passed over, but
    // a partner without a stem, or partners on two different stems, give null: there is then no
    // single stem to follow.
    CStemChunk* found = nullptr;
    for (int n = 0; n < stem.GetNoteCount(); ++n) {
        const CNoteChunk* note = stem.GetNote(n);
        const CNoteChunk* partner = direction == 0 ? note->GetPrevTiedNote() : note->GetNextTiedNote();
        if (!partner) continue;
        CStemChunk* other = partner->GetStem();
        if (!other || (found && other != found)) return nullptr;
        found = other;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// CVoicesStruct

CVoicesStruct::~CVoicesStruct() = default;

void CVoicesStruct::Clear()
{
    for (auto& e : m_entries) e.reset();
    m_order = kIdentityVoiceOrder;
    m_count = 0;
    m_lastStart = 0;
    m_event = nullptr;
}

void CVoicesStruct::SetEntry(int slot, const CDurationChunk* chunk)
{
    auto entry = std::make_unique<tagVoiceEntry>();
    const CVerticalEventChunk* event = chunk->GetVerticalEvent();
    entry->top = chunk->GetTopPosition();
    entry->bottom = chunk->GetBottomPosition();
    entry->start = event ? event->GetStartTime() : 0;
    // Added as unsigned because signed overflow would be undefined behaviour for extreme times.
    entry->end = static_cast<int>(static_cast<unsigned>(entry->start) + static_cast<unsigned>(chunk->GetDuration(true)));
    entry->direction = DirectionOf(*chunk);
    entry->chunk = const_cast<CDurationChunk*>(chunk);
    m_lastStart = entry->start;
    m_entries[static_cast<size_t>(slot)] = std::move(entry);
    // Counts calls, not slots, so callers fill empty slots only: Init clears first and InitContext
    // skips the filled ones.
    ++m_count;
}

void CVoicesStruct::Init(const CVerticalEventChunk* event, const VoiceOrder* order)
{
    // Clear puts the identity order back, so it must come before the given order is copied in.
    Clear();
    m_event = event;
    if (order) m_order = *order;
    if (!event) return;
    // Slot i shows the entry the order names for it: under 1, 0, 2, 3, slot 0 holds the event's
    // voice 1 entry. The event itself is not changed.
    for (int i = 0; i < kVoices; ++i)
        if (const CDurationChunk* chunk = event->GetVoiceEntry(m_order[static_cast<size_t>(i)])) SetEntry(i, chunk);
}

void CVoicesStruct::InitFromNext(const CVerticalEventChunk* event)
{
    const CVerticalEventChunk* next = event ? NextEventAlongStaff(event) : nullptr;
    // With no following event this passes null, which leaves the layout empty.
    Init(next, nullptr);
}

void CVoicesStruct::InitContext(const CVerticalEventChunk* event)
{
    const CVerticalEventChunk* prev = event ? PrevNormalEvent(event) : nullptr;
    Init(prev, nullptr);
    if (!prev) return;
    // Slots still empty take the voice of an earlier event that is still sounding when the
    // previous event starts.
    for (const CVerticalEventChunk* earlier = PrevNormalEvent(prev); earlier; earlier = PrevNormalEvent(earlier)) {
        for (int i = 0; i < kVoices; ++i) {
            // The walk goes backwards in time, so the entry nearest to the previous event wins a
            // slot and older ones cannot replace it.
            if (m_entries[static_cast<size_t>(i)]) continue;
            const CDurationChunk* chunk = earlier->GetVoiceEntry(i);
            if (!chunk) continue;
            const long long soundsUntil = static_cast<long long>(earlier->GetStartTime()) + chunk->GetDuration(false);
            // The comparison is strict: an entry from 0 lasting 96 counts when the previous event
            // starts at 48, but not when it starts at 96.
            if (soundsUntil > prev->GetStartTime()) SetEntry(i, chunk);
        }
    }
    const int occupied = event->CountVoices(false);
    // The more voices the event being ordered has, the more reference slots get rank 0 and can be
    // continued without a penalty.
    Rank(occupied - 1);
}

void CVoicesStruct::Rank(int reduction)
{
    std::array<int, kVoices> ends{};
    for (int i = 0; i < kVoices; ++i) {
        const auto& e = m_entries[static_cast<size_t>(i)];
        // An empty slot sorts as -1, ahead of entries with real end times, and so raises the index
        // of each of them.
        ends[static_cast<size_t>(i)] = e ? e->end : -1;
    }
    std::array<int, kVoices> sorted = ends;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kVoices; ++i) {
        auto& e = m_entries[static_cast<size_t>(i)];
        if (!e) continue;
        const auto first = std::find(sorted.begin(), sorted.end(), e->end) - sorted.begin();
        // The rank is the position of the entry's end time among the sorted ends, less the
        // reduction. Ends of 48, 96 and 192 plus an empty slot sort to -1, 48, 96, 192: the ranks
        // are 1, 2, 3 for an event with one voice (reduction 0) and 0, 1, 2 for two voices. Equal
        // ends share the lower position. Voices that end sooner are therefore cheaper to continue.
        e->rank = std::max(static_cast<int>(first) - reduction, 0);
    }
}

// Compares the chunks by identity, slot by slot, and ignores the orders. Two permutations that
// differ only in where they put empty voices are equal.
bool CVoicesStruct::Equals(const CVoicesStruct& other) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const tagVoiceEntry* a = m_entries[i].get();
        const tagVoiceEntry* b = other.m_entries[i].get();
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a && a->chunk != b->chunk) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// CVoiceOrderFinder

long long CVoiceOrderFinder::Cost(const CVoicesStruct& reference, const CVoicesStruct& candidate, const VoiceOrder& simple)
{
    long long cost = 0;
    for (int i = 0; i < kVoices; ++i) {
        const tagVoiceEntry* r = reference.GetEntry(i);
        const tagVoiceEntry* c = candidate.GetEntry(i);
        if (r && c) {
            long long gap = 0;
            if (c->top < r->bottom) gap = static_cast<long long>(r->bottom) - c->top;        // wholly below
            else if (c->bottom > r->top) gap = static_cast<long long>(c->bottom) - r->top;   // wholly above
            // Each gap is capped before multiplying so that the product fits. The square counts up
            // to 999 only, so gaps of 32 or more cost the same.
            const long long square = std::min<long long>(gap, 1000000) * std::min<long long>(gap, 1000000);
            const long long d = std::llabs(static_cast<long long>(r->direction) - c->direction);
            // Within one slot, rank outweighs direction and direction outweighs distance. Opposite
            // stems (d = 2), rank 1 and a gap of 5 give ((2 + 10) * 1000 + 25) * 10 = 120250.
            cost += ((d + 10LL * r->rank) * 1000 + std::min<long long>(square, 999)) * 10;
        } else {
            // Also charged when both sides are empty. If the reference fills slots 0 and 1, a
            // single entry pays for three slots when placed in slot 0, and for four in slot 2.
            cost += kUnmatchedSlotCost;
        }
        // The other costs are multiples of 10, so these single points only separate orders that
        // are otherwise equal, in favour of the one nearer to the simple order.
        if (c && candidate.GetOrder()[static_cast<size_t>(i)] != simple[static_cast<size_t>(i)]) cost += 1;
    }
    return cost;
}

void CVoiceOrderFinder::SimpleOrder(const CVerticalEventChunk* event, VoiceOrder& order)
{
    order = kIdentityVoiceOrder;
    if (!event) return;
    // Slots open to sorting, empty ones included. An entry with a permanent voice stays out of the
    // list and so keeps its slot.
    std::vector<int> free;
    for (int slot = 0; slot < kVoices; ++slot) {
        const CDurationChunk* chunk = event->GetVoiceEntry(slot);
        if (chunk && chunk->GetPermanentVoice() != -1) continue;
        free.push_back(slot);
    }
    // Reads through the current order, so each comparison sees the swaps already made.
    auto entryAt = [&](size_t k) { return event->GetVoiceEntry(order[static_cast<size_t>(free[k])]); };
    // Exchange sort, each pass from the end of the list.
    for (size_t pass = 1; pass < free.size(); ++pass) {
        // The index is unsigned but cannot wrap: pass starts at 1, and the outer loop does not run
        // for an empty list.
        for (size_t j = free.size() - 1; j >= pass; --j) {
            const CDurationChunk* entry = entryAt(j);
            const CDurationChunk* neighbour = entryAt(j - 1);
            // Entries come before empty slots, then higher tops before lower ones, and at equal
            // tops an upward stem goes first; other ties stay put. Tops of 5, empty, 9, empty give
            // the order 2, 0, 1, 3.
            bool before = false;
            if (entry && !neighbour) {
                before = true;
            } else if (entry && neighbour) {
                before = entry->GetTopPosition() > neighbour->GetTopPosition() ||
                         (entry->GetTopPosition() == neighbour->GetTopPosition() && DirectionOf(*entry) == 1 &&
                          DirectionOf(*neighbour) != 1);
            }
            if (before) std::swap(order[static_cast<size_t>(free[j])], order[static_cast<size_t>(free[j - 1])]);
        }
    }
}

bool CVoiceOrderFinder::IsValid(const CVoicesStruct& candidate)
{
    for (int s = 0; s < kVoices; ++s) {
        const tagVoiceEntry* e = candidate.GetEntry(s);
        if (!e) continue;
        const CDurationChunk* c = e->chunk;
        if (c->GetPermanentVoice() != -1 && c->GetPermanentVoice() != s) return false;
        // A beam member after the first keeps the beam's voice; two-stem tremolo members keep
        // their tremolo's once tremolos exist.
        if (c->GetTag() != TAG_STEM) continue;
        const auto& stem = static_cast<const CStemChunk&>(*c);
        // The beam's first stem is free to move, because CVerticalEventChunk::ReorderVoices then
        // brings the other members to its voice.
        if (const CBeamChunkData* beam = stem.GetBeam(); beam && !stem.IsBeamStart() && beam->GetVoice() != s) return false;
        const CStemChunk* earlier = GetTiedStem(stem, 0);
        // A stem tied to an earlier one stays in that stem's voice, but only when the earlier
        // stem's ties also lead on to a single stem.
        if (earlier && GetTiedStem(*earlier, 1) && earlier->GetVoice() != s) return false;
    }
    return true;
}

void CVoiceOrderFinder::AddCandidate(const CVerticalEventChunk* event, const VoiceOrder& order)
{
    auto candidate = std::make_unique<CVoicesStruct>();
    candidate->Init(event, &order);
    // Two entries in four slots have 24 permutations but only 12 distinct layouts, so the repeats
    // need no costing.
    const bool repeated = std::any_of(m_valid.begin(), m_valid.end(), [&](const auto& v) { return v->Equals(*candidate); });
    if (!repeated && IsValid(*candidate)) m_valid.push_back(std::move(candidate));
    else m_rejected.push_back(std::move(candidate));
}

void CVoiceOrderFinder::AddAllCandidates(const CVerticalEventChunk* event)
{
    // next_permutation visits all orders only when it starts from the ascending one.
    VoiceOrder order = kIdentityVoiceOrder;
    do {
        AddCandidate(event, order);
    } while (std::next_permutation(order.begin(), order.end()));
}

bool CVoiceOrderFinder::FindOrder(const CVerticalEventChunk* event, VoiceOrder& order)
{
    m_valid.clear();
    m_rejected.clear();
    VoiceOrder simple;
    SimpleOrder(event, simple);
    // This is already the answer for each early return below: no event, no neighbour to compare
    // with, or no valid candidate.
    order = simple;
    if (!event) return true;
    CVoicesStruct reference;
    if (event->IsGrace()) {
        if (!NextEventAlongStaff(event)) return true;
        reference.InitFromNext(event);
    } else {
        if (!PrevNormalEvent(event)) return true;
        reference.InitContext(event);
    }
    AddAllCandidates(event);
    if (m_valid.empty()) {
        m_rejected.clear();
        return true;
    }
    long long best = 0;
    const CVoicesStruct* winner = nullptr;
    for (const auto& candidate : m_valid) {
        const long long cost = Cost(reference, *candidate, simple);
        // Being strict, the comparison keeps the earliest permutation among equal costs, which
        // makes the result repeatable.
        if (!winner || cost < best) {
            best = cost;
            winner = candidate.get();
        }
    }
    order = winner->GetOrder();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The vertical event's and the measure's passes

bool CVerticalEventChunk::ReorderVoices(COperationTransaction* transaction, bool fixSpans)
{
    CVoiceOrderFinder finder;
    VoiceOrder order;
    finder.FindOrder(this, order);
    // Nothing moves under the identity order, so the beam pass is skipped too.
    if (order == kIdentityVoiceOrder) return false;
    if (transaction && transaction->HasHistory()) {
        if (!transaction->Add(std::make_unique<COpVeReorderVoices>(this, order))) return false;
    } else {
        ApplyVoiceOrder(order);
    }
    // Spans whose first member changed voice (tuplets, slurs, trills; with fixSpans) follow with
    // those kinds' voice links.
    (void)fixSpans;
    // A beam whose voice is no longer its member's: every member takes this stem's voice.
    for (int s = 0; s < kVoices; ++s) {
        const CDurationChunk* entry = GetVoiceEntry(s);
        const CBeamChunkData* beam = entry && entry->GetTag() == TAG_STEM ? static_cast<const CStemChunk*>(entry)->GetBeam() : nullptr;
        if (!beam || beam->GetVoice() == s) continue;
        // The members are copied out before any of them changes voice, so the loop below does not
        // depend on the beam's list meanwhile.
        std::vector<CStemChunk*> members;
        for (int m = 0; m < beam->GetMemberCount(); ++m) members.push_back(beam->GetMember(m));
        for (CStemChunk* member : members) {
            CVerticalEventChunk* event = member->GetVerticalEvent();
            // A member moves only into a free slot; where its event already has an entry in slot
            // s, it stays in its own voice.
            if (!event || member->GetVoice() == s || event->GetVoiceEntry(s)) continue;
            if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpDurationChunkVoice>(member, s));
            else event->MoveVoice(member->GetVoice(), s);
        }
    }
    return true;
}

namespace {

// Orders the measure's events: the normal ones first to last (unless graceOnly), then the grace
// ones last to first.
void ReorderEvents(CMeasure& measure, COperationTransaction* transaction, bool graceOnly)
{
    // Gathered up front, so the chunk list is not being walked while voices are reordered.
    std::vector<CVerticalEventChunk*> events;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        if (CVerticalEventChunk* e = AsEvent(measure.GetChunk(i))) events.push_back(e);
    if (!graceOnly)
        for (CVerticalEventChunk* e : events)
            if (!e->IsGrace()) e->ReorderVoices(transaction);
    // Runs after the normal events because a grace event may take its reference from the normal
    // event it precedes.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if ((*it)->IsGrace()) (*it)->ReorderVoices(transaction);
}

void FinishReorder(CMeasure& measure)
{
    if (CSystem* bar = measure.GetSystem()) bar->RecalcTimes();
    // The MIDI partner regenerates what is queued once the MIDI model is joined to the score.
}

} // namespace

void CMeasure::ReorderVoices(COperationTransaction* transaction, bool graceOnly, bool noNeighbours)
{
    if (m_staff && m_staff->IsTablature()) return;
    // Either flag confines the work to this measure and its own bar.
    if (graceOnly || noNeighbours) {
        ReorderEvents(*this, transaction, graceOnly);
        FinishReorder(*this);
        return;
    }
    // The ordering runs on to the end of the staff; on the way back each measure orders the
    // grace events of the measure before it, then recomputes its bar. (A loop, not a recursion
    // per bar, so that long staves cannot exhaust the stack.)
    std::vector<CMeasure*> run;
    const int limit = m_staff ? m_staff->GetMeasureCount() : 1;
    for (CMeasure* m = this; m && static_cast<int>(run.size()) <= limit; m = m->GetNextMeasure()) run.push_back(m);
    for (CMeasure* m : run) ReorderEvents(*m, transaction, false);
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
        // The last grace events of the previous measure look to this measure's first event, which
        // was not yet ordered when the forward pass went by, so they are ordered again now. For
        // the run's first measure this reaches one measure back beyond the starting point.
        if (CMeasure* prev = (*it)->GetPrevMeasure()) {
            ReorderEvents(*prev, transaction, true);
            FinishReorder(*prev);
        }
        FinishReorder(**it);
    }
}

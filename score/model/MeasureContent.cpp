// CMeasure: operations over the measure's content: deleting and moving groups of elements,
// stretching positions, joining two measures, velocities and tempi, beaming, whole-bar rests,
// clefs over a range and pasting a measure into another.
#include "score/model/Measure.h"
#include "score/model/KeySpeller.h"

#include "score/elements/ArpeggioChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/LongPedalChunk.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/core/PasteContext.h"
#include "undo/ops/MeasureOperations.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

// AutoBeam takes entries with this tag beside those of TAG_STEM; CopyBeamingFrom and
// FlipSecondaryVoiceStems take TAG_STEM alone.
constexpr DWORD kTagTabStem = MakeTag("tstm");
constexpr int kEnd = CMeasureChunk::kContentEnd;
// The largest int, so that any real placement wins the minimum in GetMinVerticalPlacement; getting
// it back means that no element matched.
constexpr int kNoPlacement = 0x7FFFFFFF;
constexpr int kResetVelocity = 85;

// A transaction without a history counts as not recorded: the callers then set the value directly
// instead of adding an operation.
bool IsRecorded(const COperationTransaction* transaction) { return transaction && transaction->HasHistory(); }

// A new object id: the transaction's counter, else the grid's.
DWORD NewId(COperationTransaction* transaction, const CMeasure& measure)
{
    // With neither a transaction nor a grid there is no counter to ask, and the id is 0.
    if (transaction) return transaction->NewObjectId();
    CSystemManager* grid = measure.GetSystemManager();
    return grid ? grid->NewObjectId() : 0;
}

// Deleting or moving an element changes m_chunks under the walk, so the loops below run over this
// copy. Its raw pointers own nothing and may outlive their elements, which is why loops that
// delete ask HoldsChunk before they touch an entry.
std::vector<CMeasureChunk*> CopyOfList(const CMeasure& measure)
{
    std::vector<CMeasureChunk*> chunks;
    chunks.reserve(static_cast<size_t>(measure.GetChunkCount()));
    for (int i = 0; i < measure.GetChunkCount(); ++i) chunks.push_back(measure.GetChunk(i));
    return chunks;
}

// Like CopyOfList a snapshot in list order, narrowed to vertical events by their class and not by
// their tag. The same rule holds: after a deletion an entry must be looked up with HoldsChunk
// before use.
std::vector<CVerticalEventChunk*> VerticalEvents(const CMeasure& measure)
{
    std::vector<CVerticalEventChunk*> events;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i))) events.push_back(event);
    return events;
}

// No clef at all counts as kind 1, so a place without a clef and a place under a clef of kind 1
// compare as equal.
int KindOfClef(const CClefChunk* clef) { return clef ? clef->GetKind() : 1; }

// A clef of the kind at the position (recorded with a history).
CClefChunk* InsertClef(CMeasure& measure, COperationTransaction* transaction, int position, int kind)
{
    // A full measure takes no further element. Callers get nullptr and must be ready to go on
    // without the clef, as PasteInto does when it keeps the clef it wanted to move.
    if (measure.GetChunkCount() >= CMeasure::kMaxChunks) return nullptr;
    CClefChunk* placed = InsertClefChunk(transaction, &measure, position, NewId(transaction, measure));
    if (!placed) return nullptr;
    placed->ChangeClef(transaction, kind);
    // Done after the kind is set, so that the staff relinks with the clef in its final state.
    if (measure.GetStaff()) measure.GetStaff()->RelinkClefs();
    return placed;
}

// Smoothing of values toward the middle of their range (velocities, tempi): false when the factor
// is outside 0 < factor < 1 or the values are all equal.
// The range is that of the values themselves (a single value, also one outside min..max, gives
// no range); the results are held in min..max.
template <class Get, class Set>
bool Smooth(size_t count, double factor, int min, int max, Get get, Set set)
{
    // Written as a negated "inside" test so that a NaN factor is turned away as well.
    if (!(factor > 0.0 && factor < 1.0)) return false;
    int lo = INT_MAX;
    int hi = INT_MIN;
    for (size_t i = 0; i < count; ++i) {
        lo = std::min(lo, get(i));
        hi = std::max(hi, get(i));
    }
    // Also catches an empty set, where lo is still INT_MAX and hi still INT_MIN.
    if (lo >= hi) return false;
    // The sum is formed in long long, since two large ints could overflow before the halving.
    const int mid = static_cast<int>((static_cast<long long>(lo) + hi) / 2);
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        const int v = get(i);
        // The half is added before the cut toward zero, so steps up and steps down round
        // differently. Values 40 and 100 with factor 0.5 have the middle 70: 40 gives trunc(15.5)
        // = 15 and becomes 55, 100 gives trunc(-14.5) = -14 and becomes 86.
        const double step = std::trunc(factor * (static_cast<double>(mid) - v) + 0.5);
        const int w = static_cast<int>(std::clamp(v + step, static_cast<double>(min), static_cast<double>(max)));
        // A step that rounds to nothing is not set, so no needless change is made. With 70 and 71
        // at factor 0.5 neither value moves and the result is false although the range is not
        // empty.
        if (w == v) continue;
        set(i, w);
        changed = true;
    }
    return changed;
}

} // namespace

// Compares addresses only and never looks into the element, so it can be asked about a pointer
// whose element is already gone. Null is never held.
bool CMeasure::HoldsChunk(const CMeasureChunk* chunk) const
{
    return chunk && std::any_of(m_chunks.begin(), m_chunks.end(), [chunk](const auto& c) { return c.get() == chunk; });
}

// ---------------------------------------------------------------------------------------------
// Deleting

void CMeasure::DeleteContent(COperationTransaction* transaction, bool hide)
{
    // The first element goes each time; one that refuses its deletion is passed over, so the walk
    // ends.
    size_t kept = 0;
    while (kept < m_chunks.size()) {
        CMeasureChunk* chunk = m_chunks[kept].get();
        chunk->Delete(transaction);
        // If the element went, its successor now stands at the same index and is next; only an
        // element still standing moves the index on. The size is tested again because one deletion
        // can take several elements along.
        if (kept < m_chunks.size() && m_chunks[kept].get() == chunk) ++kept;
    }
    // The flag is dropped after the elements have gone, and MakeRepeatLast records it when there
    // is a history, so an undo brings both back.
    if (m_repeatLast) MakeRepeatLast(transaction, false);
    if (hide) {
        if (transaction) ChangeVisibility(*transaction, false);
        else SetVisible(false);
    }
}

// Both ends of the range belong to it, after it has been cut to 0..kEnd. Tag 0 stands for every
// tag. Without evenAnchors the ends of long elements and visiting ones are left alone, and
// atZeroOnly narrows the choice to position 0 whatever the range allows.
void CMeasure::DeleteChunksInRange(COperationTransaction* transaction, DWORD tag, int from, int to, bool evenAnchors, bool atZeroOnly)
{
    const int lo = std::max(from, 0);
    const int hi = std::min(to, kEnd);
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        // An earlier deletion may have taken the element along.
        if (!HoldsChunk(chunk)) continue;
        if (tag != 0 && static_cast<DWORD>(chunk->GetTag()) != tag) continue;
        const int position = chunk->GetPosition();
        if (atZeroOnly && position != 0) continue;
        if (position < lo || position > hi) continue;
        if (!evenAnchors && (chunk->IsLongChunkEnd() || chunk->IsVisitingLongChunk())) continue;
        chunk->Delete(transaction);
    }
}

// Elements placed outside 0..kEnd are not reached, and a tag of 0 would take the elements of all
// tags, as in DeleteChunksInRange.
void CMeasure::DeleteChunksOfTag(COperationTransaction* transaction, DWORD tag, bool evenAnchors)
{
    DeleteChunksInRange(transaction, tag, 0, kEnd, evenAnchors, false);
}

// Goes by tag alone, without regard to position or to whether an element is the end of a long one.
// An empty keepTags therefore tries to delete everything, but unlike DeleteContent it leaves the
// visibility as it is.
void CMeasure::DeleteChunksExcept(COperationTransaction* transaction, const std::vector<DWORD>& keepTags)
{
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        if (!HoldsChunk(chunk)) continue;
        if (std::find(keepTags.begin(), keepTags.end(), static_cast<DWORD>(chunk->GetTag())) != keepTags.end()) continue;
        chunk->Delete(transaction);
    }
    if (m_repeatLast) MakeRepeatLast(transaction, false);
}

void CMeasure::DeleteVerticalEvents(COperationTransaction* transaction)
{
    for (CMeasureChunk* chunk : CopyOfList(*this))
        if (HoldsChunk(chunk) && chunk->GetTag() == TAG_VERT) chunk->Delete(transaction);
}

void CMeasure::DeleteEmptyVerticalEvents(COperationTransaction* transaction)
{
    // Events that refused their deletion and still stand. Without this memory the restarted scan
    // would meet the same empty event again and never end.
    std::vector<const CMeasureChunk*> refused;
    // One deletion may take other events along, so the scan starts over with a fresh list after
    // each attempt. It ends with the first pass that finds no empty event outside the refused
    // ones.
    for (bool again = true; again;) {
        again = false;
        for (CVerticalEventChunk* event : VerticalEvents(*this)) {
            if (event->CountVoices(false) != 0 || std::find(refused.begin(), refused.end(), event) != refused.end()) continue;
            if (!event->Delete(transaction) && HoldsChunk(event)) refused.push_back(event);
            again = true;
            break;
        }
    }
}

void CMeasure::DeleteVoice(COperationTransaction* transaction, int voice)
{
    if (voice < 0 || voice >= CVerticalEventChunk::kVoices) return;
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        if (!HoldsChunk(chunk) || chunk->GetTag() != TAG_VERT) continue;
        auto* event = static_cast<CVerticalEventChunk*>(chunk);
        if (CDurationChunk* entry = event->GetVoiceEntry(voice)) entry->Delete(transaction);
        // Deleting the last entry may already have removed the event, so it is looked up again
        // before its voices are counted. An event that held no voice to begin with goes here too.
        if (HoldsChunk(event) && event->CountVoices(false) == 0) event->Delete(transaction);
    }
}

bool CMeasure::DeleteUndisplayedTempoMarks(COperationTransaction* transaction)
{
    bool any = false;
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        if (!HoldsChunk(chunk) || chunk->GetTag() != TAG_TEMK) continue;
        if (static_cast<CTempoMarkChunk*>(chunk)->IsDisplayed()) continue;
        // The deletion stands to the left of the "or" so that it runs for each mark; the other way
        // round the walk would stop deleting after the first success.
        any = chunk->Delete(transaction) || any;
    }
    return any;
}

void CMeasure::DeleteSelection(COperationTransaction* transaction)
{
    // A measure selected as a whole is emptied and hidden, not taken out of the staff. This way
    // leaves before the bar's time signature is looked at.
    if (m_wholeSelected) {
        DeleteContent(transaction, true);
        return;
    }
    // A signature in force from an earlier bar is that bar's to delete.
    if (m_bar && m_bar->HasOwnTimeSignature())
        if (const CTimeSignatureChunk* signature = m_bar->GetTimeSignature(); signature && signature->IsSelected())
            m_bar->DeleteTimeSignature(transaction);
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        if (!HoldsChunk(chunk)) continue;
        if (chunk->GetTag() == TAG_VERT) {
            // An event without a selected voice keeps what it holds.
            auto* event = static_cast<CVerticalEventChunk*>(chunk);
            if (event->HasSelectedPart(0)) event->DeleteSelectedParts(transaction);
            continue;
        }
        if (chunk->IsLongChunk()) continue;   // segments go with their records
        if (chunk->IsSelected()) chunk->Delete(transaction);
    }
}

// ---------------------------------------------------------------------------------------------
// Moving content

void CMeasure::MoveChunksTo(COperationTransaction* transaction, CMeasure& target)
{
    // Texts stay behind here; MoveTextsAndTempiTo carries those. Moving a measure into itself
    // would only pull its elements out and in again.
    if (&target == this) return;
    // Copies that their owners make again (visiting events, segments) stay with their owners.
    for (CMeasureChunk* chunk : CopyOfList(*this))
        if (HoldsChunk(chunk) && chunk->IsStored() && chunk->GetTag() != TAG_TEXT) chunk->ChangeMeasure(transaction, &target);
    // Both lists have changed, so both are put back into order once, after the last move.
    SortChunks();
    target.SortChunks();
}

// Picks by tag only. Tempo marks that are stored already travel with MoveChunksTo, so after that
// call it is mainly the texts that are left for this one.
void CMeasure::MoveTextsAndTempiTo(COperationTransaction* transaction, CMeasure& target)
{
    if (&target == this) return;
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        const DWORD tag = static_cast<DWORD>(chunk->GetTag());
        if (HoldsChunk(chunk) && (tag == TAG_TEXT || tag == TAG_TEMK || tag == TAG_TEMP)) chunk->ChangeMeasure(transaction, &target);
    }
}

// Maps the scale 0..32768 linearly onto from..to, cutting fractions toward zero. With from 16384
// and to 32768 the position 8192 becomes 16384 + 8192 * 16384 / 32768 = 20480.
void CMeasure::StretchPositions(int from, int to, COperationTransaction* transaction)
{
    const double span = static_cast<double>(to) - static_cast<double>(from);
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        if (!HoldsChunk(chunk) || !chunk->IsStored()) continue;
        // Ends of long elements keep their positions, except pedal steps, which are stretched like
        // ordinary elements.
        if (chunk->IsLongChunkEnd() && chunk->GetTag() != TAG_PEDAL_STEP) continue;
        const double mapped = from + std::trunc(chunk->GetPosition() * span / 32768.0);
        // The clamp works on doubles before the cast, because casting a double that does not fit
        // an int is undefined.
        chunk->ChangePosition(transaction, static_cast<int>(std::clamp(mapped, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
    }
}

// Takes over the stored elements of the other measure. Unless keepPositions is set, both contents
// are first squeezed side by side. That has to come before the move: afterwards the two sets stand
// in one list and could no longer be stretched differently.
void CMeasure::AbsorbMeasure(CMeasure& other, COperationTransaction* transaction, bool keepPositions)
{
    if (&other == this) return;
    if (!keepPositions) {
        // A missing bar or a negative width counts as 0. Widths 300 and 100 give the split 0.75 *
        // 32768 = 24576: this measure's content shrinks to 0..24576 and the other's goes to
        // 24576..kEnd.
        const long long w1 = m_bar ? std::max(m_bar->GetWidth(), 0) : 0;
        const long long w2 = other.m_bar ? std::max(other.m_bar->GetWidth(), 0) : 0;
        // Bars without width share the content evenly.
        const int split = w1 + w2 > 0 ? static_cast<int>(static_cast<double>(w1) / static_cast<double>(w1 + w2) * 32768.0) : kEnd / 2;
        StretchPositions(0, split, transaction);
        other.StretchPositions(split, kEnd, transaction);
    }
    // The joined measure repeats the last one only if both did; otherwise one half would have
    // content of its own.
    MakeRepeatLast(transaction, m_repeatLast && other.m_repeatLast);
    for (CMeasureChunk* chunk : CopyOfList(other))
        if (other.HoldsChunk(chunk) && chunk->IsStored()) chunk->ChangeMeasure(transaction, this);
    const tagRecogRect& a = m_recogRect;
    const tagRecogRect& b = other.m_recogRect;
    // Stays in its default state unless both rectangles lie on the same valid page, since a box
    // spanning two pages would have no meaning. The default then replaces this measure's former
    // rectangle.
    tagRecogRect joined;
    if (a.page >= 0 && a.page == b.page) {
        joined.page = a.page;
        joined.left = std::min(a.left, b.left);
        joined.top = std::min(a.top, b.top);
        joined.right = std::max(a.right, b.right);
        joined.bottom = std::max(a.bottom, b.bottom);
    }
    ChangeRecogRect(transaction, joined);
}

// An unchanged flag returns at once, so no operation without effect lands in the history.
void CMeasure::MakeRepeatLast(COperationTransaction* transaction, bool flag)
{
    if (m_repeatLast == flag) return;
    if (IsRecorded(transaction)) transaction->Add(std::make_unique<COpMeasureMakeRepeatLast>(this, flag));
    else SetRepeatLast(flag);
}

void CMeasure::ChangeRecogRect(COperationTransaction* transaction, const tagRecogRect& rect)
{
    if (m_recogRect == rect) return;
    if (IsRecorded(transaction)) transaction->Add(std::make_unique<COpMeasureRecogRect>(this, rect));
    else m_recogRect = rect;
}

// The tag must match exactly; 0 is no wildcard here. With selectedOnly the unselected elements do
// not count, and kNoPlacement comes back when none is left.
int CMeasure::GetMinVerticalPlacement(DWORD tag, bool selectedOnly) const
{
    long long least = kNoPlacement;
    for (const auto& chunk : m_chunks) {
        if (static_cast<DWORD>(chunk->GetTag()) != tag || (selectedOnly && !chunk->IsSelected())) continue;
        least = std::min<long long>(least, static_cast<long long>(chunk->GetVerticalPlacement()));
    }
    return static_cast<int>(least);
}

// ---------------------------------------------------------------------------------------------
// Velocities and tempi

bool CMeasure::SmoothVelocities(COperationTransaction* transaction, double factor)
{
    // Events without notes have no velocity to smooth and would drag the range down to 0.
    std::vector<CVerticalEventChunk*> events;
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        if (event->CountNotes() > 0) events.push_back(event);
    // The averages are read before the first change, so the range and each step rest on the old
    // values and not on events already smoothed.
    std::vector<int> values;
    for (const CVerticalEventChunk* event : events) values.push_back(event->GetAverageVelocity());
    return Smooth(
        events.size(), factor, 0, 127, [&](size_t i) { return values[i]; },
        [&](size_t i, int w) { events[i]->ChangeVelocity(transaction, w); });
}

bool CMeasure::ResetVelocities(COperationTransaction* transaction)
{
    bool any = false;
    for (CVerticalEventChunk* event : VerticalEvents(*this)) {
        // Judged by the average: an event whose notes average the reset velocity is passed over,
        // and events without notes are never touched.
        if (event->CountNotes() == 0 || event->GetAverageVelocity() == kResetVelocity) continue;
        event->ChangeVelocity(transaction, kResetVelocity);
        any = true;
    }
    return any;
}

bool CMeasure::SmoothTempoMarks(COperationTransaction* transaction, double factor)
{
    std::vector<CTempoMarkChunk*> marks;
    for (const auto& chunk : m_chunks)
        if (chunk->GetTag() == TAG_TEMK) marks.push_back(static_cast<CTempoMarkChunk*>(chunk.get()));
    // Read up front as for the velocities; the results are held in 30..200. Marks of 60 and 120
    // with factor 0.25 have the middle 90 and become 68 and 113.
    std::vector<int> values;
    for (const CTempoMarkChunk* mark : marks) values.push_back(mark->GetQuarterBpm());
    return Smooth(
        marks.size(), factor, 30, 200, [&](size_t i) { return values[i]; },
        [&](size_t i, int w) { marks[i]->ChangeQuarterBpm(transaction, w); });
}

// ---------------------------------------------------------------------------------------------
// Beaming

void CMeasure::BeamChunks(COperationTransaction* transaction, const std::vector<CDurationChunk*>& entries)
{
    // A beam needs two members. BeamGroups relies on this test and hands over empty and single
    // runs without asking.
    if (entries.size() < 2 || !m_staff) return;
    CBeamChunkData* beam = CreateBeamData(transaction, m_staff);
    if (!beam) return;
    {
        // The inner block closes the gathering once the last member is in, before ResetPitches
        // works on the complete beam.
        const CBeamChunkData::GatheringScope gathering(*beam);
        for (CDurationChunk* entry : entries) beam->AssociateMember(transaction, entry);
    }
    beam->ResetPitches(transaction);
}

// Cuts the entries into runs and beams each run of two or more. An entry of a kind below 5 ends
// the run and joins none: the kinds 5, 5, 4, 6, 6 give two beams of two.
void CMeasure::BeamGroups(COperationTransaction* transaction, const std::vector<CDurationChunk*>& entries)
{
    std::vector<CDurationChunk*> run;
    for (CDurationChunk* entry : entries) {
        if (!entry) continue;
        if (entry->GetKind() < 5) {
            BeamChunks(transaction, run);
            run.clear();
            continue;
        }
        const auto* stem = dynamic_cast<const CStemChunk*>(entry);
        // An entry that already has a beam is passed over without ending the run, so the entries
        // before and after it can still come under one beam.
        if (stem && stem->HasBeam()) continue;
        run.push_back(entry);
    }
    // The last run has no closing entry behind it and is beamed here.
    BeamChunks(transaction, run);
}

// The leading colons reach the free function of the same name; without them the method would call
// itself without end.
int CMeasure::GetBeatGroupUnits(int numerator, int denominator) { return ::GetBeatGroupUnits(numerator, denominator); }

// Cuts the entries at the beat limits and leaves the finer grouping to BeamGroups. The entries
// must come in order of time, because a group is closed as soon as the beat number changes.
void CMeasure::BeamByBeat(COperationTransaction* transaction, const std::vector<CDurationChunk*>& entries)
{
    if (entries.size() < 2) return;
    // The length used without a time signature. It agrees with the formula below for 4/4, as
    // 172032 / 4 = 43008.
    long long beat = GetBeatGroupUnits(4, 4) * 43008LL;
    if (const CTimeSignatureChunk* signature = m_bar ? m_bar->GetTimeSignature() : nullptr) {
        const int n = signature->GetNumerator();
        // A denominator of 0 is replaced by the numerator; if that is not positive either, the 4/4
        // length above stays in force and nothing is divided by 0.
        const int d = signature->GetDenominator() != 0 ? signature->GetDenominator() : n;
        if (d > 0) beat = GetBeatGroupUnits(n, d) * 172032LL / d;
    }
    // Keeps the division below from meeting 0 or a negative length.
    if (beat <= 0) beat = 43008;
    std::vector<CDurationChunk*> gathered;
    unsigned long long index = 0;
    for (CDurationChunk* entry : entries) {
        const CVerticalEventChunk* event = entry ? entry->GetVerticalEvent() : nullptr;
        if (!event) continue;
        // With a beat of 43008 the start times 0, 21504, 43008 and 64512 give the numbers 0, 0, 1,
        // 1 and so two groups. A first entry in a later beat merely closes an empty group, which
        // has no effect.
        const unsigned long long at = static_cast<unsigned int>(event->GetStartTime()) / static_cast<unsigned long long>(beat);
        if (at != index) {
            BeamGroups(transaction, gathered);
            gathered.clear();
            index = at;
        }
        gathered.push_back(entry);
    }
    BeamGroups(transaction, gathered);
}

void CMeasure::AutoBeam(COperationTransaction* transaction)
{
    // One list for each voice, so a beam never joins entries of different voices. Grace events are
    // left out, which also keeps them from breaking up the groups of the others.
    std::array<std::vector<CDurationChunk*>, CVerticalEventChunk::kVoices> voices;
    for (CVerticalEventChunk* event : VerticalEvents(*this)) {
        if (event->IsGrace()) continue;
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            CDurationChunk* entry = event->GetVoiceEntry(v);
            if (entry && (entry->GetTag() == TAG_STEM || static_cast<DWORD>(entry->GetTag()) == kTagTabStem))
                voices[static_cast<size_t>(v)].push_back(entry);
        }
    }
    for (const auto& list : voices) BeamByBeat(transaction, list);
}

void CMeasure::DeleteOwnBeams(COperationTransaction* transaction)
{
    // The beams of the measure's chords that lie inside it: their first and last members stand
    // here (the beam has one segment). The members are asked rather than the segments, which a
    // grid without an id counter does not build.
    std::vector<CBeamChunkData*> beams;
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(v));
            CBeamChunkData* beam = stem ? stem->GetBeam() : nullptr;
            // Each member of a beam leads to the same beam, which may be listed and deleted only
            // once.
            if (!beam || std::find(beams.begin(), beams.end(), beam) != beams.end()) continue;
            const CStemChunk* first = beam->GetStartMember();
            const CStemChunk* last = beam->GetMemberCount() > 0 ? beam->GetMember(beam->GetMemberCount() - 1) : nullptr;
            const CVerticalEventChunk* start = first ? first->GetVerticalEvent() : nullptr;
            const CVerticalEventChunk* end = last ? last->GetVerticalEvent() : nullptr;
            // A beam that starts or ends in another measure stays whole, as does one that begins
            // on a grace event.
            if (!start || start->GetMeasure() != this || !end || end->GetMeasure() != this || start->IsGrace()) continue;
            beams.push_back(beam);
        }
    // Deleted only after the search is over, so that the stems are not asked for their beams while
    // these are disappearing.
    for (CBeamChunkData* beam : beams) beam->Delete(transaction, 0);
}

// The order matters: BeamGroups passes over stems that have a beam, so with the old beams in place
// hardly anything would be grouped anew. Stems in beams that DeleteOwnBeams spares keep them.
void CMeasure::Rebeam(COperationTransaction* transaction)
{
    DeleteOwnBeams(transaction);
    AutoBeam(transaction);
}

void CMeasure::CopyBeamingFrom(COperationTransaction* transaction, const CMeasure& source)
{
    // The source's beams by the voice of their first member, each once.
    std::array<std::vector<const CBeamChunkData*>, CVerticalEventChunk::kVoices> beams;
    for (CVerticalEventChunk* event : VerticalEvents(source))
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            const CDurationChunk* entry = event->GetVoiceEntry(v);
            if (!entry || entry->GetTag() != TAG_STEM) continue;
            const auto* stem = static_cast<const CStemChunk*>(entry);
            const CBeamChunkData* beam = stem->GetBeam();
            // Only the first member reports its beam, which lists it once. A beam whose first
            // member stands in another measure is therefore not copied from here.
            if (beam && beam->GetStartMember() == stem) beams[static_cast<size_t>(v)].push_back(beam);
        }
    const auto startOf = [](const CStemChunk* stem) {
        const CVerticalEventChunk* event = stem ? stem->GetVerticalEvent() : nullptr;
        return static_cast<unsigned int>(event ? event->GetStartTime() : 0);
    };
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
        for (const CBeamChunkData* beam : beams[static_cast<size_t>(v)]) {
            if (beam->GetMemberCount() == 0) continue;
            const unsigned int from = startOf(beam->GetStartMember());
            const unsigned int to = startOf(beam->GetMember(beam->GetMemberCount() - 1));
            std::vector<CDurationChunk*> entries;
            // The match goes by voice and start time, not by count: each stem from the first to
            // the last member's time, both included, is taken. The copy may thus have more or
            // fewer members than its model, and BeamGroups can still split it.
            for (CVerticalEventChunk* event : VerticalEvents(*this)) {
                CDurationChunk* entry = event->GetVoiceEntry(v);
                if (!entry || entry->GetTag() != TAG_STEM) continue;
                const auto t = static_cast<unsigned int>(event->GetStartTime());
                if (from <= t && t <= to) entries.push_back(entry);
            }
            BeamGroups(transaction, entries);
        }
}

// ---------------------------------------------------------------------------------------------
// Rests and clefs

CRestChunk* CMeasure::AddWholeMeasureRest(COperationTransaction* transaction) { return InsertRestAt(transaction, 0.5, 512, 0); }

// Puts the kind in force from "from" up to but not including "to"; -1 or anything from kEnd on
// means the end of the measure. Returns the clef placed at "from", or nullptr when none was
// needed, the range is empty or the measure is full.
CClefChunk* CMeasure::SetClefInRange(COperationTransaction* transaction, int kind, int from, int to)
{
    from = std::max(from, 0);
    CMeasure* next = GetNextMeasure();
    const bool toEnd = to == -1 || to >= kEnd;
    // The kind that must hold again behind the range. It is read before the deletions below, which
    // could remove the very clef it comes from.
    int restore = 1;
    if (toEnd) {
        to = kEnd;
        restore = next ? KindOfClef(next->GetClefAt(0)) : KindOfClef(GetClefAt(kEnd));
    } else {
        restore = KindOfClef(GetClefAt(to));
    }
    if (from >= to) return nullptr;
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        if (!HoldsChunk(chunk) || chunk->GetTag() != TAG_CLEF) continue;
        if (chunk->GetPosition() >= from && chunk->GetPosition() < to) chunk->Delete(transaction);
    }
    CClefChunk* inserted = nullptr;
    const CClefChunk* atFrom = GetClefAt(from);
    // A clef is placed only where the kind in force differs. For kind 2 over 8192..16384 in a
    // measure of kind 1, a 2 goes in at 8192; at 16384 the lookup then answers 2 instead of 1, so
    // a 1 is put there.
    if (!atFrom || atFrom->GetKind() != kind) inserted = InsertClef(*this, transaction, from, kind);
    if (toEnd) {
        // When the range runs to the end, the old kind is restored at the start of the next
        // measure, and only if that measure has been changed by the new clef. Without a next
        // measure there is nothing to restore.
        if (next && KindOfClef(next->GetClefAt(0)) != restore) InsertClef(*next, transaction, 0, restore);
    } else if (KindOfClef(GetClefAt(to)) != restore) {
        InsertClef(*this, transaction, to, restore);
    }
    return inserted;
}

// ---------------------------------------------------------------------------------------------
// Paste

void CMeasure::PasteInto(CMeasure* target, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                         CPasteContext* context, int offset) const
{
    // A large offset first walks on measure by measure, so that the rest lies within the measure
    // where the paste begins.
    while (target && offset > 0x7FFF) {
        target = target->GetNextMeasure();
        offset -= kEnd;
    }
    // Nothing is pasted when the staff ends before the offset is used up, or when the offset is
    // negative.
    if (!target || offset < 0) return;
    // The first pairing of the source staff stays; later measures of the same paste do not replace
    // it.
    if (associations && m_staff && target->GetStaff() && !associations->Find(m_staff->GetId()))
        associations->Add(m_staff->GetId(), target->GetStaff(), static_cast<DWORD>(target->GetStaff()->GetTag()));
    if (transaction) target->ChangeVisibility(*transaction, m_visible);
    else target->SetVisible(m_visible);
    // With an offset the target receives only part of the source, so the repeat flag would not
    // describe it.
    if (offset == 0) target->MakeRepeatLast(transaction, m_repeatLast);

    // The elements that have a paste of their own; vertical events carry on past the content's
    // end themselves, the others are placed in the measure their position falls in.
    for (const auto& owned : m_chunks) {
        const CMeasureChunk* chunk = owned.get();
        if (!chunk->IsStored()) continue;
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) {
            event->PasteInto(target, transaction, associations, 0, offset);
            continue;
        }
        CMeasure* into = target;
        long long at = static_cast<long long>(chunk->GetPosition()) + offset;
        // A position of exactly kEnd still belongs to the measure it ends, hence "greater than".
        while (into && at > kEnd) {
            into = into->GetNextMeasure();
            at -= kEnd;
        }
        // The staff has no measure left for this element, so it is dropped while the others go on.
        if (!into) continue;
        // The shift is counted from the element's own position. It turns negative once the element
        // has moved into a later measure.
        const int shift = static_cast<int>(at - chunk->GetPosition());
        if (const auto* text = dynamic_cast<const CTextChunk*>(chunk)) text->PasteInto(into, transaction, associations, context, shift);
        else if (const auto* chord = dynamic_cast<const CGuitarChordChunk*>(chunk)) chord->PasteInto(into, transaction, associations, shift);
        else if (const auto* symbol = dynamic_cast<const CSimpleMeasureChunk*>(chunk)) symbol->PasteInto(into, transaction, associations, shift);
    }

    // Without a context the key, clef and parameters are taken along, the same as with one that
    // pastes clefs.
    if (!context || context->PastesClefs()) {
        CStaff* staff = target->GetStaff();
        CSystemManager* grid = target->GetSystemManager();
        // Key: the source's own signature, else, when no key is in force at the target, the
        // first signature on the staff from the target on.
        if (staff && grid) {
            const CKeySignatureChunk* key = OwnsKeySignature() ? m_key : nullptr;
            if (!key && !target->GetKeySignature())
                for (CMeasure* m = target; m && !key; m = m->GetNextMeasure())
                    if (m->OwnsKeySignature()) key = m->GetKeySignature();
            if (key) target->ChangeKeySignature(transaction, key->GetCount(), key->GetKind(), true);
        }
        // Clef: a first measure without a clef of its own takes the first clef found after it.
        if (staff && !target->GetPrevMeasure() && !target->HasChunkWithTag(TAG_CLEF)) {
            CClefChunk* found = nullptr;
            for (CMeasure* m = target->GetNextMeasure(); m && !found; m = m->GetNextMeasure())
                found = static_cast<CClefChunk*>(m->FindFirstChunk(TAG_CLEF));
            if (found) {
                const int kind = found->GetKind();
                // The later clef is moved rather than copied: it is deleted only once its
                // replacement stands, so a full target leaves it where it was.
                if (InsertClef(*target, transaction, 0, kind)) found->Delete(transaction);
            }
        }
        // Counts through the parameter numbers, both ends included, and so depends on these
        // constants staying in one unbroken row.
        for (int n = PARAM_SPACE_ABOVE; n <= PARAM_VERTICAL_POSITION; ++n) target->ChangeParam(transaction, n, GetParam(n));
    }
    target->ReorderVoices(transaction, false, false);
    if (associations) {
        associations->AddMeasure(GetId(), 0, target);
        if (offset > 0)
            if (CMeasure* next = target->GetNextMeasure()) associations->AddMeasure(GetId(), kEnd - offset, next);
    }
}

void CStaff::DeleteVoiceInRange(COperationTransaction* transaction, CMeasure* from, CMeasure* to, int voice)
{
    // A null "from" means the first measure and a null "to" the last. Both ends are included, and
    // a range given backwards deletes nothing.
    if (voice < 0 || voice >= CVerticalEventChunk::kVoices || GetMeasureCount() == 0) return;
    const int first = from ? IndexOfMeasure(from) : 0;
    const int last = to ? IndexOfMeasure(to) : GetMeasureCount() - 1;
    if (first < 0 || last < 0 || first >= GetMeasureCount() || last >= GetMeasureCount()) return;
    for (int bar = first; bar <= last; ++bar)
        if (CMeasure* measure = GetMeasure(bar)) measure->DeleteVoice(transaction, voice);
}

// ---------------------------------------------------------------------------------------------
// One element operation over every element of a kind

void CMeasure::SetDynamicsVolume(COperationTransaction* transaction, int velocity, int kind)
{
    for (CMeasureChunk* chunk : CopyOfList(*this))
        if (auto* mark = dynamic_cast<CDynaSymbolChunk*>(chunk); mark && mark->GetKind() == kind) mark->ChangeVolume(transaction, velocity);
}

void CMeasure::SetTempoSymbolsTempo(COperationTransaction* transaction, int bpm, int kind)
{
    for (CMeasureChunk* chunk : CopyOfList(*this))
        if (auto* word = dynamic_cast<CTempoSymbolChunk*>(chunk); word && word->GetKind() == kind) word->ChangeTempo(transaction, bpm);
}

void CMeasure::SetArpeggioPlayLength(COperationTransaction* transaction, int length)
{
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        if (CArpeggioChunk* arpeggio = event->GetArpeggio()) arpeggio->ChangePlayLength(transaction, length);
}

void CMeasure::SetVoiceParam(COperationTransaction* transaction, int index, int value, bool stems, bool rests)
{
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            CDurationChunk* entry = event->GetVoiceEntry(v);
            if (!entry) continue;
            const bool isRest = entry->GetTag() == TAG_REST;
            // Everything that is not a rest counts as a stem here, whatever its tag.
            if ((isRest && rests) || (!isRest && stems)) entry->ChangeParam(transaction, index, value);
        }
}

void CMeasure::SwapSelectedVoicePlacements(COperationTransaction* transaction)
{
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        if (event->HasSelectedPart(0)) event->SwapSelectedVoicePlacement(transaction);
}

void CMeasure::ClearSelectedArticulations(COperationTransaction* transaction)
{
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        if (event->HasSelectedPart(0)) event->ClearSelectedArticulations(transaction);
}

void CMeasure::MoveSelectedVoices(COperationTransaction* transaction, int steps, int staves)
{
    // A move may take other events out of the measure, so each is looked up before its turn.
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        if (HoldsChunk(event)) event->MoveSelectedVoices(transaction, steps, staves);
}

void CMeasure::ToggleSelectedStemParams(COperationTransaction* transaction)
{
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        if (event->HasSelectedPart(0)) event->ToggleSelectedStemParam(transaction);
}

void CMeasure::ChangeVerticalPlacements(COperationTransaction* transaction, DWORD tag, bool selectedOnly, DWORD word)
{
    // Here the tag has to match exactly, unlike in DeleteChunksInRange where 0 takes all.
    for (CMeasureChunk* chunk : CopyOfList(*this))
        if (static_cast<DWORD>(chunk->GetTag()) == tag && (!selectedOnly || chunk->IsSelected())) chunk->ChangeVerticalPlacement(transaction, word);
}

void CMeasure::FlipSecondaryVoiceStems(COperationTransaction* transaction)
{
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        for (int v : {1, 3})
            if (CDurationChunk* entry = event->GetVoiceEntry(v); entry && entry->GetTag() == TAG_STEM) entry->FlipStem(transaction, false);
}

void CMeasure::CollectNotes(std::vector<std::pair<CNoteChunk*, int>>& notes) const
{
    // Notes are appended to what the list already holds, and entries that are not stems add none.
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
            if (const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(v))) stem->CollectNotes(notes);
}

void CMeasure::DropTextStyle(COperationTransaction* transaction, int style)
{
    for (CMeasureChunk* chunk : CopyOfList(*this))
        if (chunk->GetTag() == TAG_TEXT) static_cast<CTextChunk*>(chunk)->DropStyle(transaction, style);
}

void CMeasure::ChangeSelectedTextStyle(COperationTransaction* transaction, int style)
{
    for (CMeasureChunk* chunk : CopyOfList(*this))
        if (chunk->GetTag() == TAG_TEXT && chunk->IsSelected()) static_cast<CTextChunk*>(chunk)->ChangeStyle(transaction, style);
}

void CMeasure::RemapTextStyles(COperationTransaction* transaction, const std::map<int, int>& styleMap)
{
    for (CMeasureChunk* chunk : CopyOfList(*this)) {
        if (chunk->GetTag() != TAG_TEXT) continue;
        auto* text = static_cast<CTextChunk*>(chunk);
        tagTextLines block = text->GetTextBlock();
        // Each text is looked up once by its present style, so mappings do not chain: with 1 to 2
        // and 2 to 3, a text of style 1 ends with 2. Styles missing from the map leave the text
        // untouched.
        const auto mapped = styleMap.find(block.style);
        if (mapped == styleMap.end()) continue;
        // Given again even when the style stays: the text is set anew.
        block.style = mapped->second;
        text->ChangeText(transaction, block);
    }
}

void CMeasure::RefreshKeys()
{
    for (CVerticalEventChunk* event : VerticalEvents(*this)) event->RefreshKeys();
}

void CMeasure::ConvertForTablature(COperationTransaction* transaction, bool tablature, const CChordKeyMap* keys)
{
    for (CVerticalEventChunk* event : VerticalEvents(*this))
        if (HoldsChunk(event)) event->ConvertForTablature(transaction, tablature, keys);
}

void CMeasure::CollectChordKeys(CChordKeyMap& keys) const
{
    for (const CVerticalEventChunk* event : VerticalEvents(*this)) event->CollectChordKeys(keys);
}

void CMeasure::MergeSelectedVerticalEvents(COperationTransaction* transaction)
{
    std::vector<CVerticalEventChunk*> events = VerticalEvents(*this);
    for (size_t i = 0; i < events.size(); ++i) {
        CVerticalEventChunk* p = events[i];
        if (!HoldsChunk(p) || !p->IsSelected()) continue;
        // p takes the next event's selected voices while it has room and that event is selected;
        // an emptied event goes, and p is tested again against its new neighbour.
        while (i + 1 < events.size() && p->CountVoices(false) < CVerticalEventChunk::kVoices) {
            CVerticalEventChunk* q = events[i + 1];
            if (!HoldsChunk(q) || !q->IsSelected()) break;
            // Kept to tell a partial move from none. After a partial move the loop tests p's room
            // again; with no move at all it would otherwise repeat for ever.
            const int before = q->CountVoices(false);
            q->MoveSelectedVoicesTo(transaction, *p);
            if (q->CountVoices(false) != 0) {
                if (q->CountVoices(false) == before) break;   // nothing moved: the walk goes on
                continue;
            }
            q->Delete(transaction);
            // The local list drops q whatever the deletion answered, so the next event moves up to
            // i + 1 and the loop always gets further.
            events.erase(events.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
}

void CMeasure::SplitSelectedVerticalEvents(COperationTransaction* transaction)
{
    for (CVerticalEventChunk* event : VerticalEvents(*this)) {
        // An event with a single voice has nothing to split off.
        if (!HoldsChunk(event) || !event->IsSelected() || event->CountVoices(false) < 2) continue;
        event->SplitSelectedVoices(transaction);
        if (HoldsChunk(event) && event->CountVoices(false) == 0) event->Delete(transaction);
    }
}

void CMeasure::AlignToMeasure(COperationTransaction* transaction, const CMeasure& other)
{
    const std::vector<CVerticalEventChunk*> events = VerticalEvents(*this);
    std::vector<int> positions;
    // All positions are worked out before the first event moves, so that no conversion sees a
    // half-aligned measure. The two lists run in step by index.
    for (const CVerticalEventChunk* event : events) positions.push_back(other.TimeToPositionSmooth(event->GetStartTime()));
    for (size_t i = 0; i < events.size(); ++i)
        if (HoldsChunk(events[i])) events[i]->ChangePosition(transaction, positions[i]);
}

void CMeasure::CollectChunksAndSelf(std::vector<CScoreObject*>& list)
{
    for (const auto& chunk : m_chunks) list.push_back(chunk.get());
    // The measure comes after its elements. The pointers are appended without any transfer of
    // ownership.
    list.push_back(this);
}

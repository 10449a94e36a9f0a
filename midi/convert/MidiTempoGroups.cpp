/*
 * Turns gradual tempo changes and fermatas of the score into tempo events in the first measure of
 * a system, and takes them back when their cause goes. ApplyToMeasure is the working step of both
 * groups: it reads the score element, finds the tempo in force without the group's own events, and
 * then moves, makes or deletes events to fit. The gradual change keeps its events in a list, the
 * fermata in a start and an end slot. While a group deletes its own events a busy flag mutes
 * OnEventDeleted, so the list or slots must already be cleared by then. UpdateMidiFermata ties a
 * fermata group's life to the flag of its score element.
 */
#include "midi/convert/MidiTempoGroups.h"

#include "midi/convert/MidiEventBuilders.h"
#include "midi/convert/MidiOrnamentGroups.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/spanning/AccelerandoChunk.h"

#include <algorithm>
#include <tuple>

namespace {

CMidiMeasure* CellMidiMeasure(const CMeasure* cell) { return cell ? dynamic_cast<CMidiMeasure*>(cell->GetMidiObject()) : nullptr; }

std::tuple<int, int> EventPlaceOf(const CMidiTrackEvent* event)
{
    const CMidiMeasure* measure = event->GetMeasure();
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    const int index = measure ? measure->IndexOfEvent(event) : -1;
    // An event without measure or system yields -1 and so sorts ahead of the placed ones.
    return {system ? system->GetIndex() : -1, index};
}

void DeleteEvent(CMidiTrackEvent* event)
{
    // Detaching takes the event out of its measure, and dropping the result is what deletes it.
    // Null and events that lie in no measure are passed over.
    if (event && event->GetMeasure()) (void)event->DetachFromMeasure();
}

int TempoMicroseconds(const CMidiTempo* tempo) { return tempo ? tempo->GetMicroseconds() : CMidiTempo::kDefaultMicroseconds; }

bool IsFermataEvent(const CMidiTrackEvent* event)
{
    return event->GetNoteGroup() && event->GetNoteGroup()->GetKind() == CMidiNoteGroup::KIND_FERMATA;
}

// The MIDI notes of a duration element's notes (a stem's or a tablature stem's).
std::vector<CMidiNote*> EntryNotes(const CDurationChunk& entry)
{
    // Notes without a MIDI partner are left out, and an element that is neither kind of stem gives
    // an empty list.
    std::vector<CMidiNote*> notes;
    if (const auto* stem = dynamic_cast<const CStemChunk*>(&entry)) {
        for (int n = 0; n < stem->GetNoteCount(); ++n)
            if (auto* note = dynamic_cast<CMidiNote*>(stem->GetNote(n)->GetMidiObject())) notes.push_back(note);
    } else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(&entry)) {
        for (int n = 0; n < tab->GetNoteCount(); ++n)
            if (auto* note = dynamic_cast<CMidiNote*>(tab->GetNote(n)->GetMidiObject())) notes.push_back(note);
    }
    return notes;
}

CMidiTempo* SongDefaultTempo(const CMidiTrack& track)
{
    const CMidi* song = track.GetMidi();
    return song ? song->GetDefaultTempo() : nullptr;
}

LONG NewTrackEventId(const CMidiTrack& track)
{
    CMidi* song = track.GetMidi();
    return song ? song->NewObjectId() : 0;
}

}  // namespace

// Added events ------------------------------------------------------------------------------------

void tagAddedEventList::DeleteAll()
{
    busy = true;
    // The list is copied and emptied before the first deletion, so no pointer to a deleted event
    // stays in it while callbacks run.
    const std::vector<CMidiTrackEvent*> all = events;
    events.clear();
    for (CMidiTrackEvent* event : all) DeleteEvent(event);
    busy = false;
}

CMidiNormalEventAddingGroup::~CMidiNormalEventAddingGroup() { m_added.DeleteAll(); }

CMidiTrackEvent* CMidiNormalEventAddingGroup::GetAddedEvent(int index) const
{
    return index >= 0 && index < GetAddedEventCount() ? m_added.events[static_cast<size_t>(index)] : nullptr;
}

void CMidiNormalEventAddingGroup::OnEventDeleted(CMidiTrackEvent* event)
{
    if (m_added.busy) return;
    auto& events = m_added.events;
    events.erase(std::remove(events.begin(), events.end(), event), events.end());
}

void CMidiNormalEventAddingGroup::SortAddedEvents()
{
    std::stable_sort(m_added.events.begin(), m_added.events.end(),
                     [](const CMidiTrackEvent* a, const CMidiTrackEvent* b) { return EventPlaceOf(a) < EventPlaceOf(b); });
}

void CMidiNormalEventAddingGroup::DeleteAddedEvent(CMidiTrackEvent* event)
{
    auto& events = m_added.events;
    const auto it = std::find(events.begin(), events.end(), event);
    // An event the group did not add is left alone, so this cannot delete a tempo that belongs to
    // someone else.
    if (it == events.end()) return;
    events.erase(it);
    m_added.busy = true;
    DeleteEvent(event);
    m_added.busy = false;
}

void CMidiNormalEventAddingGroup::PruneAddedEvents()
{
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    // Works on a copy because DeleteAddedEvent erases from the list being walked.
    const std::vector<CMidiTrackEvent*> all = m_added.events;
    for (CMidiTrackEvent* event : all)
        if (std::find(measures.begin(), measures.end(), event->GetMeasure()) == measures.end()) DeleteAddedEvent(event);
}

// Accelerando -------------------------------------------------------------------------------------

CTempoChunkData* CMidiAccelerando::GetData() const { return dynamic_cast<CTempoChunkData*>(GetScoreObject()); }

void CMidiAccelerando::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    std::vector<CMidiMeasure*> own;
    CMidiNoteGroup::CollectMeasures(own);
    measures.clear();
    for (CMidiMeasure* measure : own) {
        measures.push_back(measure);
        CMidiMeasure* first = measure->GetSystem() ? measure->GetSystem()->GetFirstMeasure() : nullptr;
        // The first-track measure is needed because the tempo events are written there, even when
        // the members lie in other tracks.
        if (first && first != measure && std::find(measures.begin(), measures.end(), first) == measures.end()) measures.push_back(first);
    }
}

bool CMidiAccelerando::AddNote(CMidiNote* note)
{
    const bool added = CMidiNormalEventAddingGroup::AddNote(note);
    // The base call alone knows the note's own measure; registering again brings in what
    // CollectMeasures adds to it.
    if (added) Register();
    return added;
}

bool CMidiAccelerando::RemoveNote(CMidiNote* note)
{
    const bool removed = CMidiNormalEventAddingGroup::RemoveNote(note);
    if (removed) UnregisterStale();
    return removed;
}

void CMidiAccelerando::RefillMembers()
{
    RemoveAllNotes();
    std::vector<CStemChunk*> stems;
    if (CTempoChunkData* data = GetData()) OrnamentAndTempoMemberStems(*data, stems);
    for (const CStemChunk* stem : stems)
        for (CMidiNote* note : EntryNotes(*stem))
            if (note->GetMeasure()) AddNote(note);
    // Registers once more at the end, so the registrations are refreshed even if no note was
    // added.
    Register();
}

bool CMidiAccelerando::GetSpan(tagSpan& span) const
{
    const CTempoChunkData* data = GetData();
    if (!data) return false;
    span = tagSpan{0, 0, data->GetBeginValue(), data->GetEndValue()};
    const CVerticalEventChunk* first = data->GetFirstVerticalEvent();
    const CVerticalEventChunk* last = data->GetLastVerticalEvent();
    const CMidiMeasure* firstMeasure = first ? CellMidiMeasure(first->GetMeasure()) : nullptr;
    const CMidiMeasure* lastMeasure = last ? CellMidiMeasure(last->GetMeasure()) : nullptr;
    // Missing places still count as success, with start and end left at 0. ApplyToMeasure then
    // sees an empty span, writes no ramp and deletes the events it had in that system.
    if (!firstMeasure || !lastMeasure || !firstMeasure->GetSystem() || !lastMeasure->GetSystem()) return true;
    span.start = firstMeasure->GetSystem()->GetStartTick() + firstMeasure->ScoreUnitsToTicks(first->GetStartTime());
    // The span ends where the last vertical event stops sounding, not where it starts: an event at
    // tick 1440 lasting 480 gives 1920.
    span.end = lastMeasure->GetSystem()->GetStartTick() + lastMeasure->ScoreUnitsToTicks(last->GetStartTime()) +
               lastMeasure->ScoreUnitsToTicks(last->GetDuration(false));
    return true;
}

void CMidiAccelerando::ApplyToMeasure(CMidiMeasure& measure)
{
    // The measure passed in merely selects the system; reading and writing happen in that system's
    // first measure. A span over three systems therefore needs one call for each of them.
    CMidiSystem* system = measure.GetSystem();
    CMidiMeasure* first = system ? system->GetFirstMeasure() : nullptr;
    CMidiTrack* track = first ? first->GetTrack() : nullptr;
    tagSpan span;
    if (!track || !GetSpan(span)) {
        m_added.DeleteAll();
        return;
    }
    // Events the group already has in this measure are reused in order, so applying again moves
    // them instead of deleting and making them anew.
    std::vector<CMidiTrackEvent*> run;
    for (CMidiTrackEvent* event : m_added.events)
        if (event->GetMeasure() == first) run.push_back(event);
    size_t used = 0;
    const int a = span.start;
    const int b = span.end;
    if (a < b) {
        // The tempo in force at the start; the group's own events do not count.
        const CMidiTempo* base = nullptr;
        // The last tempo at or before the start wins. The search ends at the group's first own
        // event, since a value of the ramp taken as its base would make the change grow with each
        // run.
        bool ownReached = false;
        for (int m = 0; m < track->GetMeasureCount() && !ownReached; ++m) {
            const CMidiMeasure* cell = track->GetMeasureByIndex(m);
            if (cell->GetSystem() && cell->GetSystem()->GetStartTick() > a) break;
            for (int i = 0; i < cell->GetEventCount(); ++i) {
                const auto* tempo = dynamic_cast<const CMidiTempo*>(cell->GetEvent(i));
                if (!tempo) continue;
                if (tempo->GetNoteGroup() == this) {
                    ownReached = true;
                    break;
                }
                if (tempo->GetAbsoluteTime() > a) break;
                base = tempo;
            }
        }
        if (!base) base = SongDefaultTempo(*track);
        const int microseconds = TempoMicroseconds(base);
        // The percentages apply to beats per minute. With 500000 microseconds the tempo is 120,
        // and percentages 100 and 50 give a begin of 120, an end of 60 and a difference of -60.
        const long long d = ConvertBpmMicroseconds(microseconds);
        const long long beginBpm = d * span.begin / 100;
        const long long endBpm = d * span.finish / 100;
        const long long diff = endBpm - beginBpm;
        // A span of 1920 ticks gives a step of 192. Below 10 ticks the step is 0, and the test
        // that follows keeps the loop from running without end.
        const long long g = (static_cast<long long>(b) - a) / 10;
        if (g > 0 && diff != 0) {
            const long long start = system->GetStartTick();
            const long long end = start + system->GetLength();
            // For a span begun in an earlier system this is the first grid point after the system
            // start: with step 192, span start 0 and system start 960 it is 1152. The point at 960
            // itself was written by the system before, whose loop includes its end tick.
            long long o = a < start ? a + g * ((start - a) / g) + g : a + g;
            CMidiTempo* last = nullptr;
            for (; o <= b && o <= end; o += g) {
                CMidiTempo* tempo = nullptr;
                if (used < run.size()) {
                    tempo = dynamic_cast<CMidiTempo*>(run[used]);
                    ++used;
                }
                if (!tempo) {
                    auto made = std::make_unique<CMidiTempo>(NewTrackEventId(*track));
                    made->SetPositions(static_cast<int>(o - start), static_cast<int>(o - start));
                    made->SetNoteGroup(this);
                    tempo = static_cast<CMidiTempo*>(first->AddEvent(std::move(made)));
                    m_added.events.push_back(tempo);
                    run.push_back(tempo);
                    // A new event joins the run and counts as used, otherwise the clean-up after
                    // the loop would delete it again.
                    used = run.size();
                }
                tempo->SetNoteGroup(this);
                // The divisor is one step short of the span, so the end tempo is reached one step
                // early and the last point is free for the return. For 120 to 60 over 1920 ticks,
                // tick 192 gets 120 - 6 = 114 and tick 1728 gets 60.
                const long long bpm = beginBpm + ((o - a) * diff) / (static_cast<long long>(b) - a - g);
                // The lower bound of 1 keeps a steep ramp from producing a zero or negative tempo.
                tempo->SetBpm(static_cast<int>(std::clamp<long long>(bpm, 1, 60000000)));
                // The inclusive move keeps a point that falls on the system's end tick in this
                // system rather than in the next.
                track->MoveEvent(tempo, static_cast<int>(o), true);
                last = tempo;
            }
            // Back to the tempo in force at the last grid point.
            if (last && end >= b) last->SetMicroseconds(microseconds);
        }
    }
    // Events beyond the points needed now are left over from a longer ramp, or from one that no
    // longer exists, and go.
    for (size_t i = used; i < run.size(); ++i) DeleteAddedEvent(run[i]);
    // New events were appended at the end of the list and others moved, so the order has to be
    // restored.
    SortAddedEvents();
    PruneAddedEvents();
}

std::unique_ptr<CMidiAccelerando> CreateTempoGroupFor(CLongChunkData& data)
{
    if (!dynamic_cast<CTempoChunkData*>(&data)) return nullptr;
    auto group = std::make_unique<CMidiAccelerando>();
    // The score object is set first because RefillMembers finds the member stems through it.
    group->SetScoreObject(&data);
    group->RefillMembers();
    return group;
}

// Fermata -----------------------------------------------------------------------------------------

CMidiFermata::~CMidiFermata()
{
    // Dropping the element deletes both tempo events and leaves its measures while the group is
    // still whole; the notes and remaining registrations follow.
    SetChunk(nullptr);
    RemoveAllNotes();
    UnregisterAll();
}

CMidiMeasure* CMidiFermata::ChunkMeasure() const { return m_chunk ? CellMidiMeasure(m_chunk->GetMeasure()) : nullptr; }

void CMidiFermata::JoinMeasures(CDurationChunk* chunk, bool join)
{
    CMidiMeasure* measure = chunk ? CellMidiMeasure(chunk->GetMeasure()) : nullptr;
    if (!measure) return;
    CMidiMeasure* first = measure->GetSystem() ? measure->GetSystem()->GetFirstMeasure() : nullptr;
    // Registration with the first-track measure is also what lets FindOverlappingFermata find this
    // group, as it searches the groups of that measure.
    for (CMidiMeasure* cell : {measure, first}) {
        if (!cell) continue;
        if (join) RegisterMeasure(cell);
        else UnregisterMeasure(cell);
    }
}

void CMidiFermata::SetChunk(CDurationChunk* chunk)
{
    if (chunk != m_chunk) {
        // The old element's events and registrations must go while m_chunk still points to it;
        // after the assignment its measures could no longer be found from here.
        DeleteTempoEvents();
        JoinMeasures(m_chunk, false);
        m_chunk = chunk;
        JoinMeasures(m_chunk, true);
    }
    // Runs for the same element too, so setting it again picks up notes that were added to or
    // taken from it.
    RefillMembers();
}

void CMidiFermata::RefillMembers()
{
    RemoveAllNotes();
    if (!m_chunk) return;
    for (CMidiNote* note : EntryNotes(*m_chunk))
        if (note->GetMeasure()) AddNote(note);
}

void CMidiFermata::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    CMidiMeasure* measure = ChunkMeasure();
    if (!measure) return;
    measures.push_back(measure);
    CMidiMeasure* first = measure->GetSystem() ? measure->GetSystem()->GetFirstMeasure() : nullptr;
    if (first && first != measure) measures.push_back(first);
}

void CMidiFermata::Register()
{
    CMidiNoteGroup::Register();
    RefillMembers();
}

void CMidiFermata::OnEventDeleted(CMidiTrackEvent* event)
{
    if (m_busy) return;
    // Clearing the slot keeps the next ApplyToMeasure from moving an event that no longer exists;
    // it makes a new one instead.
    if (event == m_start) m_start = nullptr;
    if (event == m_end) m_end = nullptr;
}

void CMidiFermata::DeleteTempoEvents()
{
    m_busy = true;
    CMidiTempo* start = m_start;
    CMidiTempo* end = m_end;
    // Both slots are empty before the first deletion, so nothing reached from it can see a dying
    // event.
    m_start = m_end = nullptr;
    DeleteEvent(start);
    DeleteEvent(end);
    m_busy = false;
}

void CMidiFermata::RegenerateMembers()
{
    if (CMidiMeasure* measure = ChunkMeasure()) measure->Invalidate(false);
}

bool CMidiFermata::FindPlace(tagPlace& place) const
{
    // The fermata acts with its flag set, a percentage above 0, a MIDI measure in a system, a
    // first track and a length above 0. On false the place may be partly filled and must not be
    // used.
    if (!m_chunk || m_chunk->GetFermata() == 0) return false;
    place.percent = m_chunk->GetFermataPercent();
    place.measure = ChunkMeasure();
    if (place.percent <= 0 || !place.measure || !place.measure->GetSystem()) return false;
    CMidiMeasure* first = place.measure->GetSystem()->GetFirstMeasure();
    place.tempoTrack = first ? first->GetTrack() : nullptr;
    if (!place.tempoTrack) return false;
    place.systemStart = place.measure->GetSystem()->GetStartTick();
    place.length = GetDurationChunkTicks(*m_chunk, *place.measure, place.start);
    return place.length > 0;
}

int CMidiFermata::GetFirstNoteTime() const
{
    const CMidiMeasure* measure = ChunkMeasure();
    if (!measure || !measure->GetSystem()) return 0;
    int start = 0;
    (void)GetDurationChunkTicks(*m_chunk, *measure, start);
    return measure->GetSystem()->GetStartTick() + start;
}

int CMidiFermata::GetEndTime() const
{
    const CMidiMeasure* measure = ChunkMeasure();
    if (!measure || !measure->GetSystem()) return 0;
    int start = 0;
    const int length = GetDurationChunkTicks(*m_chunk, *measure, start);
    return measure->GetSystem()->GetStartTick() + start + length;
}

namespace {

// Rounds to the nearest whole tempo and never goes below 1: 50 percent of 121 is 60.5 and gives
// 61. The lower limit matters because ApplyToMeasure divides by such a value.
int SlowBpm(int percent, int bpm) { return std::max(static_cast<int>(percent * bpm / 100.0 + 0.5), 1); }

}  // namespace

int CMidiFermata::GetSlowTempo() const
{
    tagPlace place;
    if (!FindPlace(place)) return -1;
    // Works from the tempo in force without asking for overlapping fermatas, so two that overlap
    // can query each other without endless recursion.
    const CMidiTempo* tempo = FindTempoIgnoringFermatas(*place.tempoTrack, m_start, place.systemStart + place.start);
    if (!tempo) tempo = SongDefaultTempo(*place.tempoTrack);
    return SlowBpm(place.percent, ConvertBpmMicroseconds(TempoMicroseconds(tempo)));
}

void CMidiFermata::ApplyToMeasure(CMidiMeasure&)
{
    tagPlace place;
    if (!FindPlace(place)) {
        DeleteTempoEvents();
        return;
    }
    CMidiTrack& track = *place.tempoTrack;
    // Positions come from the element and not from the measure argument, so a call for either
    // registered measure has the same result.
    const int startTick = place.systemStart + place.start;
    const CMidiTempo* startTempo = FindTempoIgnoringFermatas(track, m_start, startTick);
    if (!startTempo) startTempo = SongDefaultTempo(track);
    const int e = ConvertBpmMicroseconds(TempoMicroseconds(startTempo));
    const int endTick = startTick + place.length;
    const CMidiTempo* endTempo = FindTempoIgnoringFermatas(track, m_start, endTick);
    // Without a tempo of its own at the end tick, the music returns to the tempo it had before the
    // fermata.
    if (!endTempo) endTempo = startTempo;
    int f = TempoMicroseconds(endTempo);
    const int slow = SlowBpm(place.percent, e);
    // If another fermata still runs when this one ends, the return goes to its slow tempo when
    // that is slower. With a return of 120 and another fermata at 60, f becomes 60000000 / 60 =
    // 1000000 microseconds.
    if (const CMidiFermata* other = FindOverlappingFermata(track, this, endTick)) {
        const int otherSlow = other->GetSlowTempo();
        if (otherSlow > 0 && otherSlow < ConvertBpmMicroseconds(f)) f = 60000000 / otherSlow;
    }
    // The start is placed exclusively and the end inclusively: on a bar line the start belongs to
    // the system that begins there, the end to the one that finishes there.
    if (CMidiTempo* start = PlaceGroupTempoEvent(*this, track, startTick, m_start, false)) start->SetBpm(slow);
    if (CMidiTempo* end = PlaceGroupTempoEvent(*this, track, endTick, m_end, true)) end->SetMicroseconds(f);
}

std::unique_ptr<CMidiFermata> CreateFermataGroupFor(CDurationChunk& chunk)
{
    if (chunk.GetFermata() == 0 || !CellMidiMeasure(chunk.GetMeasure())) return nullptr;
    auto group = std::make_unique<CMidiFermata>();
    group->SetChunk(&chunk);
    return group;
}

void UpdateMidiFermata(CDurationChunk& entry, bool regenerate)
{
    auto* group = dynamic_cast<CMidiFermata*>(entry.GetMidiFermata());
    CMidiMeasure* measure = CellMidiMeasure(entry.GetMeasure());
    if (entry.GetFermata() == 0 || !measure) {
        if (!group) return;
        // The measure is regenerated without the group's tempo events.
        group->RegenerateMembers();
        entry.SetMidiFermata(nullptr);
    } else if (!group) {
        // The result cannot be null here, because the flag and the MIDI measure were both checked
        // by the first branch.
        std::unique_ptr<CMidiFermata> made = CreateFermataGroupFor(entry);
        made->RegenerateMembers();
        entry.SetMidiFermata(std::move(made));
    } else if (!group->IsRegisteredWith(measure)) {
        // A song built again (or a measure made anew): the group joins the element's measures.
        group->Register();
        group->RegenerateMembers();
    } else if (regenerate) {
        group->RefillMembers();
        group->RegenerateMembers();
    }
    // Without regenerate the changes stay queued, so a caller with many elements can flush them
    // together later.
    if (regenerate && measure && measure->GetTrack()) measure->GetTrack()->FlushUpdates(true);
}

// Free functions ----------------------------------------------------------------------------------

namespace {

// Walks the track's tempo events backward from (and including) the event at `index` of the measure
// `m`, fermatas' events passed over.
CMidiTempo* WalkBack(CMidiTrack& track, int m, int index)
{
    for (; m >= 0; --m) {
        const CMidiMeasure* cell = track.GetMeasureByIndex(m);
        // An index of -1 or beyond the last event means start from the measure's end. An empty
        // measure gives -1 again, and the walk goes on to the one before.
        if (index < 0 || index >= cell->GetEventCount()) index = cell->GetEventCount() - 1;
        for (; index >= 0; --index) {
            auto* tempo = dynamic_cast<CMidiTempo*>(cell->GetEvent(index));
            if (tempo && !IsFermataEvent(tempo)) return tempo;
        }
        index = -1;
    }
    return nullptr;
}

}  // namespace

CMidiTempo* FindTempoIgnoringFermatas(CMidiTrack& track, const CMidiTempo* own, int tick)
{
    // When the own event stands at the tick the walk starts just before it, so neither it nor
    // events after it at the same tick count. As the first event of its measure, it sends the walk
    // to the previous measure.
    if (own && own->GetMeasure() && own->GetMeasure()->GetTrack() == &track && own->GetAbsoluteTime() == tick) {
        const CMidiMeasure* cell = own->GetMeasure();
        const int index = cell->IndexOfEvent(own);
        if (index > 0) return WalkBack(track, cell->GetPositionInTrack(), index - 1);
        return WalkBack(track, cell->GetPositionInTrack() - 1, -1);
    }
    // The last measure that starts by the tick, then its last tempo at or before the tick.
    const CMidiMeasure* at = track.GetMeasureAt(tick, false);
    // Measures without a system, or starting after the tick, are stepped over backward; running
    // out of them means no tempo is in force.
    int m = at ? at->GetPositionInTrack() : -1;
    while (m >= 0) {
        const CMidiMeasure* cell = track.GetMeasureByIndex(m);
        if (cell->GetSystem() && cell->GetSystem()->GetStartTick() <= tick) break;
        --m;
    }
    if (m < 0) return nullptr;
    const CMidiMeasure* cell = track.GetMeasureByIndex(m);
    int index = cell->GetEventCount() - 1;
    while (index >= 0 && cell->GetEvent(index)->GetAbsoluteTime() > tick) --index;
    // No event in this measure is early enough, so the tempo still comes from an earlier measure.
    if (index < 0) return WalkBack(track, m - 1, -1);
    return WalkBack(track, m, index);
}

CMidiFermata* FindOverlappingFermata(CMidiTrack& track, const CMidiFermata* fermata, int tick)
{
    const CMidiMeasure* cell = track.GetMeasureAt(tick, true);
    const CMidiMeasure* first = cell && cell->GetSystem() ? cell->GetSystem()->GetFirstMeasure() : nullptr;
    if (!first) return nullptr;
    CMidiFermata* found = nullptr;
    int foundEnd = 0;
    for (CMidiNoteGroup* group : first->GetNoteGroups()) {
        auto* other = dynamic_cast<CMidiFermata*>(group);
        if (!other || other == fermata) continue;
        const int end = other->GetEndTime();
        // Both comparisons are strict, so a fermata that merely touches the tick does not overlap.
        // At tick 960 one running from 480 to 1200 counts, while one from 960 to 1440 does not.
        if (other->GetFirstNoteTime() < tick && end > tick && (!found || end > foundEnd)) {
            found = other;
            foundEnd = end;
        }
    }
    return found;
}

CMidiTempo* PlaceGroupTempoEvent(CMidiNoteGroup& group, CMidiTrack& track, int tick, CMidiTempo*& slot, bool inclusive)
{
    CMidiMeasure* cell = track.GetMeasureAt(tick, inclusive);
    CMidiSystem* system = cell ? cell->GetSystem() : nullptr;
    if (!system || tick < system->GetStartTick()) return nullptr;
    const int position = tick - system->GetStartTick();
    // A tick at or past the system's end has no place in it unless the search is inclusive. A
    // system of length 0 is let through, since its length cannot rule anything out.
    if (!inclusive && position >= system->GetLength() && system->GetLength() > 0) return nullptr;
    // The last tempo at or before the tick, then back over the ones standing at the tick.
    CMidiTempo* begin = nullptr;
    for (int i = cell->GetEventCount() - 1; i >= 0 && !begin; --i) {
        auto* tempo = dynamic_cast<CMidiTempo*>(cell->GetEvent(i));
        if (tempo && tempo->GetPlayedPosition() <= position) begin = tempo;
    }
    CMidiTempo* result = begin;
    CMidiTempo* passed = nullptr;
    if (begin) {
        int i = cell->IndexOfEvent(begin);
        CMidiTempo* current = begin;
        // Walks back over tempos standing at the position until it meets the own event or an
        // earlier position. What remains in passed is the first of them in event order, unless the
        // own event was met.
        while (current && current != slot && current->GetPlayedPosition() == position) {
            passed = current;
            current = nullptr;
            for (--i; i >= 0 && !current; --i) current = dynamic_cast<CMidiTempo*>(cell->GetEvent(i));
            // The search loop steps once more after its hit, so the index is set back onto the
            // event found.
            if (current) ++i;
        }
        if (current && current == slot) result = slot;
        else if (passed) result = passed;
    }
    if (result && result == slot) {
        // The own event is already in the right measure and position, so it is returned without a
        // move.
        if (slot->GetMeasure() == cell && slot->GetPlayedPosition() == position) return slot;
    } else if (result && result->GetPlayedPosition() == position && result->GetNoteGroup() && result->GetNoteGroup() != &group) {
        // Another group's event at the tick is shared: the own one goes.
        CMidiTempo* own = slot;
        // The slot is a reference to the caller's member, so emptying it first means
        // OnEventDeleted finds nothing to clear. A tempo without a group is not shared; the own
        // event is then placed besides it.
        slot = nullptr;
        DeleteEvent(own);
        return result;
    }
    if (!slot) {
        auto made = std::make_unique<CMidiTempo>(NewTrackEventId(track));
        made->SetPositions(position, position);
        // The group is set before the event enters the measure, so searches that pass over a
        // group's events recognize it from the start.
        made->SetNoteGroup(&group);
        slot = static_cast<CMidiTempo*>(cell->AddEvent(std::move(made)));
    }
    slot->SetNoteGroup(&group);
    // Moves a kept event as well, even out of another measure, so a shifted element takes its
    // tempo event along.
    track.MoveEvent(slot, tick, inclusive);
    return slot;
}

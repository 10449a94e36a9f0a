/*
 * Walks the events of MIDI tracks in time order, forward or backward, through the written bars or
 * through a play order that can repeat and skip bars. CMidiTrackIterator follows one track: Next
 * moves it within a bar, or through StepForward and StepBack into another. CMidiFlatIterator
 * merges several of them by keeping them sorted by time and copying the position of the current
 * one, the front going forward and the back going backward. After a seek, Next must run before
 * there is an event to read. A jump in the play order is reported as a position without an event.
 */
#include "midi/model/MidiIterator.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "score/model/PlayOrder.h"

#include <algorithm>
#include <climits>

namespace {

// Sums are formed in 64 bits and limited here, so one beyond the int range stays at its end
// instead of wrapping round to the wrong side of the sort order.
int ClampTick(LONGLONG tick)
{
    return static_cast<int>(std::clamp<LONGLONG>(tick, INT_MIN, INT_MAX));
}

// Time base 1 selects the notated position, every other value the played one. Both count from the
// start of the bar.
int EventTime(const CMidiTrackEvent* event, int timeBase)
{
    return timeBase == 1 ? event->GetNotatedPosition() : event->GetPlayedPosition();
}

}  // namespace

// tagMidiPosition --------------------------------------------------------------------------------

void tagMidiPosition::Set(CMidiTrackEvent* newEvent, CMidiMeasure* measure, int newIndex)
{
    event = newEvent;
    // playMeasure is set only if the event alone cannot tell the bar: for a marker, or for an
    // event borrowed from an earlier bar that this one repeats.
    playMeasure = !newEvent || newEvent->GetMeasure() != measure ? measure : nullptr;
    index = newIndex;
}

CMidiMeasure* tagMidiPosition::GetMeasure() const
{
    if (playMeasure) return playMeasure;
    return event ? event->GetMeasure() : nullptr;
}

CMidiPart* tagMidiPosition::GetPart() const
{
    CMidiMeasure* measure = GetMeasure();
    return measure ? measure->GetPart() : nullptr;
}

int tagMidiPosition::GetScoreTick() const
{
    // A borrowed event's own absolute time would be that of the bar it was written in. With a
    // position of 480 and a repeating bar that starts at 3840, the result is 3840 + 480 = 4320.
    if (playMeasure) {
        const int start = playMeasure->GetSystem() ? playMeasure->GetSystem()->GetStartTick() : 0;
        return event ? start + event->GetPlayedPosition() : start;
    }
    return event ? event->GetAbsoluteTime() : 0;
}

// CMidiTrackIterator ------------------------------------------------------------------------------

CMidiTrackIterator::CMidiTrackIterator(bool forward, CMidiTrack* track, CPlayOrder* playOrder, bool ownsPlayOrder)
    : m_track(track), m_playOrder(playOrder), m_ownsPlayOrder(ownsPlayOrder), m_forward(forward)
{
}

CMidiTrackIterator::~CMidiTrackIterator()
{
    if (m_ownsPlayOrder) delete m_playOrder;
}

int CMidiTrackIterator::EventCount() const { return m_measure ? m_measure->GetEventCount() : 0; }

CMidiTrackEvent* CMidiTrackIterator::EventAt(int index) const
{
    return m_measure && index >= 0 && index < m_measure->GetEventCount() ? m_measure->GetEvent(index) : nullptr;
}

CMidiMeasure* CMidiTrackIterator::GetPlayedMeasure(const CMidiSystem* system) const
{
    if (!system || !m_track) return nullptr;
    CMidiMeasure* own = system->GetTrackMeasure(m_track);
    if (!own || !own->IsRepeatingPrevious()) return own;
    // Several repeat bars in a row resolve to the same source: if bar 1 has notes and bars 2 and 3
    // repeat, bar 3 plays bar 1. If no earlier bar has its own content, the repeating bar itself
    // is returned.
    for (CMidiMeasure* earlier = own->GetPrev(); earlier; earlier = earlier->GetPrev())
        if (!earlier->IsRepeatingPrevious()) return earlier;
    return own;
}

CMidiSystem* CMidiTrackIterator::GetAdjacentSystem() const
{
    if (!m_system) return nullptr;
    if (m_playOrder) return m_playOrder->GetMidiSystem(m_forward ? m_entry - 1 : m_entry + 1);
    return m_forward ? m_system->GetPrev() : m_system->GetNext();
}

// A null system occurs both before the start and at the end; m_beforeStart tells them apart.
bool CMidiTrackIterator::IsAtEnd() const { return !m_beforeStart && !m_system; }

int CMidiTrackIterator::GetTime(int timeBase) const
{
    // The limits serve the sorting in CMidiFlatIterator: an iterator not yet started sorts to the
    // current end of the list and is stepped first, a finished one sorts to the far end.
    if (m_beforeStart) return m_forward ? INT_MIN : INT_MAX;
    if (!m_system) return m_forward ? INT_MAX : INT_MIN;
    if (m_position.event) return ClampTick(LONGLONG {m_systemStart} + EventTime(m_position.event, timeBase));
    // Going backward a bar is entered from its end, so its marker lies at the start plus the
    // length.
    if (m_position.IsMarker() && !m_forward) return ClampTick(LONGLONG {m_systemStart} + m_system->GetLength());
    return m_systemStart;
}

void CMidiTrackIterator::SetAtEnd()
{
    m_position.Clear();
    m_system = nullptr;
    m_measure = nullptr;
    m_systemStart = 0;
    m_entry = -1;
    m_jump = false;
}

CMidiMeasure* CMidiTrackIterator::TrackMeasure() const
{
    if (!m_system) return nullptr;
    // The played measure is the system's own one unless it repeats an earlier one.
    if (m_measure && m_measure->GetSystem() == m_system && m_measure->GetTrack() == m_track) return m_measure;
    return m_system->GetTrackMeasure(m_track);
}

void CMidiTrackIterator::SetOnEvent(int index)
{
    m_eventIndex = index;
    m_position.Set(EventAt(index), TrackMeasure(), m_forward ? 1 : -1);
}

// Moves to the next bar that has events, skipping empty ones; a jump stops the search even at an
// empty bar because the marker has to be reported. A bar without a measure for the track ends the
// walk.
bool CMidiTrackIterator::StepForward()
{
    for (;;) {
        CMidiSystem* next = nullptr;
        const CMidiSystem* old = m_system;
        if (m_playOrder) {
            if (!old) {
                m_entry = 0;
                m_systemStart = ClampTick(m_playOrder->GetEntryStartTime(0));
            } else {
                // The start time is carried along by adding lengths, because a bar played twice
                // has two performance times but one start tick.
                m_systemStart = ClampTick(LONGLONG {m_systemStart} + old->GetLength());
                ++m_entry;
            }
            next = m_playOrder->GetMidiSystem(m_entry);
            // With a play order of bars 1, 2, 1 the step to the third entry counts as a jump,
            // since bar 1 is not the bar after bar 2.
            if (old && next && next != old->GetNext()) m_jump = true;
        } else {
            CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
            if (!old) {
                next = part ? part->GetFirstSystem() : nullptr;
                m_systemStart = next ? next->GetStartTick() : 0;
            } else {
                m_systemStart = ClampTick(LONGLONG {m_systemStart} + old->GetLength());
                next = old->GetNext();
            }
        }
        m_system = next;
        m_measure = GetPlayedMeasure(next);
        if (!m_system || !m_measure) {
            SetAtEnd();
            return false;
        }
        if (m_jump || m_measure->GetEventCount() > 0) break;
    }
    // After a marker the index already points at the first event, which is not yet reported;
    // m_jump stays set to make Next deliver that event without advancing.
    m_eventIndex = 0;
    if (m_jump)
        m_position.Set(nullptr, TrackMeasure(), 1);
    else
        SetOnEvent(0);
    return true;
}

bool CMidiTrackIterator::StepBack()
{
    for (;;) {
        CMidiSystem* next = nullptr;
        const CMidiSystem* old = m_system;
        if (m_playOrder) {
            if (!old) {
                m_entry = m_playOrder->GetCount() - 1;
                m_systemStart = ClampTick(m_playOrder->GetEntryStartTime(m_entry));
                next = m_playOrder->GetMidiSystem(m_entry);
            } else {
                --m_entry;
                next = m_playOrder->GetMidiSystem(m_entry);
                if (next) {
                    // The earlier bar ends where the old one starts, so its own length is
                    // subtracted, whereas StepForward adds the length of the bar it leaves.
                    m_systemStart = ClampTick(LONGLONG {m_systemStart} - next->GetLength());
                    if (next != old->GetPrev()) m_jump = true;
                }
            }
        } else {
            CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
            if (!old) {
                next = part ? part->GetLastSystem() : nullptr;
                m_systemStart = next ? next->GetStartTick() : 0;
            } else {
                next = old->GetPrev();
                if (next) m_systemStart = ClampTick(LONGLONG {m_systemStart} - next->GetLength());
            }
        }
        m_system = next;
        m_measure = GetPlayedMeasure(next);
        if (!m_system || !m_measure) {
            SetAtEnd();
            return false;
        }
        if (m_jump || m_measure->GetEventCount() > 0) break;
    }
    m_eventIndex = m_measure->GetEventCount() - 1;
    if (m_jump)
        m_position.Set(nullptr, TrackMeasure(), -1);
    else
        SetOnEvent(m_eventIndex);
    return true;
}

bool CMidiTrackIterator::Next()
{
    if (!m_system) {
        // Stepping without a system starts at the first or last bar, so a finished iterator must
        // stop here or it would begin again.
        if (!m_beforeStart) return false;
        m_beforeStart = false;
        return m_forward ? StepForward() : StepBack();
    }
    m_beforeStart = false;
    const int count = EventCount();
    // The list may have changed under the position: find its event again. An event no longer in
    // the list (removed) leaves the list iterator on its follower, which going forward comes next.
    bool advance = !m_jump;
    if (m_position.event && EventAt(m_eventIndex) != m_position.event) {
        const int index = m_measure ? m_measure->IndexOfEvent(m_position.event) : -1;
        if (index >= 0)
            m_eventIndex = index;
        else if (m_forward)
            advance = false;
    }
    if (m_forward) {
        if (m_eventIndex < count) {
            if (advance) ++m_eventIndex;
            m_jump = false;
            if (m_eventIndex < count) {
                SetOnEvent(m_eventIndex);
                return true;
            }
        }
        m_jump = false;
        return StepForward();
    }
    if (m_eventIndex >= 0) {
        if (!m_jump) --m_eventIndex;
        // The list may have shrunk since the last call; the limit keeps the index on an existing
        // event. A removed event needs no special case going backward, since the step down reaches
        // its predecessor either way.
        m_eventIndex = std::min(m_eventIndex, count - 1);
        m_jump = false;
        if (m_eventIndex >= 0 && m_eventIndex < count) {
            SetOnEvent(m_eventIndex);
            return true;
        }
    }
    m_jump = false;
    return StepBack();
}

// Stands on the last event that Next should pass over, so that Next delivers the first one wanted.
// With events at 0, 480 and 960 and tick 480, forward settles on 0 and Next gives 480; backward
// settles on 480 and Next gives 0. An event exactly on the tick thus belongs to the forward side.
// The loops rely on the events being ordered by time.
void CMidiTrackIterator::PlaceInSystem(CMidiSystem* system, int entry, int systemStart, int relativeTick, int timeBase)
{
    m_position.Clear();
    m_system = system;
    m_measure = GetPlayedMeasure(system);
    m_entry = entry;
    m_systemStart = systemStart;
    if (!m_system) {
        SetAtEnd();
        m_beforeStart = false;
        return;
    }
    const int count = EventCount();
    int found = -1;
    if (m_forward) {
        for (int i = 0; i < count && EventTime(EventAt(i), timeBase) < relativeTick; ++i) found = i;
    } else {
        for (int i = 0; i < count; ++i)
            if (EventTime(EventAt(i), timeBase) >= relativeTick) {
                found = i;
                break;
            }
    }
    if (found >= 0) {
        SetOnEvent(found);
        return;
    }
    m_eventIndex = m_forward ? count : -1;
    if (count == 0) return;
    // Nothing on this side of the tick in the system: stand at the far end of the performance bar
    // before it, so that Next enters the sought system at its first (last) event.
    CMidiSystem* adjacent = nullptr;
    if (m_playOrder) {
        const int adjacentEntry = m_forward ? entry - 1 : entry + 1;
        adjacent = m_playOrder->GetMidiSystem(adjacentEntry);
        if (adjacent) {
            m_entry = adjacentEntry;
            // Chosen so that the length StepForward adds, or StepBack subtracts, brings the time
            // back to systemStart.
            m_systemStart = ClampTick(m_forward ? LONGLONG {systemStart} - adjacent->GetLength() : LONGLONG {systemStart} + system->GetLength());
        }
    } else {
        adjacent = m_forward ? system->GetPrev() : system->GetNext();
        if (adjacent) m_systemStart = adjacent->GetStartTick();
    }
    m_system = adjacent;
    m_measure = GetPlayedMeasure(adjacent);
    // No bar lies on that side, so the sought bar is the first in this direction. m_beforeStart is
    // still set from the seek, and Next therefore starts there.
    if (!m_system) {
        m_measure = nullptr;
        m_entry = -1;
        m_systemStart = 0;
        return;
    }
    m_eventIndex = m_forward ? EventCount() : -1;
}

void CMidiTrackIterator::Seek(int timeBase, int tick)
{
    m_beforeStart = true;
    m_jump = false;
    CMidiSystem* system = nullptr;
    int entry = -1;
    int start = 0;
    if (m_playOrder) {
        // Backward wants events before the tick, so a tick exactly on a bar line must find the bar
        // that ends there; hence one less, in 64 bits so that INT_MIN does not overflow.
        entry = m_playOrder->FindEntryAtTime(m_forward ? LONGLONG {tick} : LONGLONG {tick} - 1);
        system = m_playOrder->GetMidiSystem(entry);
        start = ClampTick(m_playOrder->GetEntryStartTime(entry));
    } else if (CMidiPart* part = m_track ? m_track->GetPart() : nullptr) {
        system = part->GetSystemAt(tick, m_forward);
        start = system ? system->GetStartTick() : 0;
    }
    PlaceInSystem(system, system ? entry : -1, start, ClampTick(LONGLONG {tick} - start), timeBase);
}

void CMidiTrackIterator::SeekInDirection(bool forward, int timeBase, int tick)
{
    SetDirection(forward);
    Seek(timeBase, tick);
}

// The tick is a written one: it picks the bar in the part, and the play order then supplies a
// performance of that bar. The offset within the bar is taken before the start changes. Tick 4000
// in a bar starting at 3840 gives 160, and if the performance starts at 11520 the place sought is
// 11680.
void CMidiTrackIterator::SeekToSystem(int timeBase, int tick)
{
    m_beforeStart = true;
    m_jump = false;
    CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
    CMidiSystem* bar = part ? part->GetSystemAt(tick, m_forward) : nullptr;
    const int relative = bar ? ClampTick(LONGLONG {tick} - bar->GetStartTick()) : 0;
    CMidiSystem* system = bar;
    int entry = -1;
    int start = bar ? bar->GetStartTick() : 0;
    if (bar && m_playOrder) {
        entry = m_playOrder->FindNearestSystem(bar->GetScoreSystem(), true, true);
        system = m_playOrder->GetMidiSystem(entry);
        start = ClampTick(m_playOrder->GetEntryStartTime(entry));
    }
    PlaceInSystem(system, system ? entry : -1, start, relative, timeBase);
}

void CMidiTrackIterator::SeekToSystemInDirection(bool forward, int timeBase, int tick)
{
    SetDirection(forward);
    SeekToSystem(timeBase, tick);
}

// Turning round swaps the two outer states: before the start becomes the end, and the reverse. An
// iterator that was sought but not yet stepped loses its place. In the middle the position stays,
// so the following Next moves to the neighbour on the other side.
void CMidiTrackIterator::SetDirection(bool forward)
{
    if (forward == m_forward) return;
    m_forward = forward;
    if (m_beforeStart) {
        SetAtEnd();
        m_beforeStart = false;
    } else if (!m_system) {
        SetAtEnd();
        m_beforeStart = true;
    }
}

// CMidiFlatIterator -------------------------------------------------------------------------------

CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidi* song, bool usePlayOrders)
    : m_ownsPlayOrders(true), m_forward(forward)
{
    if (!song) return;
    for (int p = 0; p < song->GetPartCount(); ++p) {
        CMidiPart* part = song->GetPart(p);
        if (!part) continue;
        CPlayOrder* order = nullptr;
        if (usePlayOrders) {
            // One play order serves the tracks of a part. m_ownedPlayOrders keeps it alive,
            // m_playOrders finds it by part index, and the track iterators receive it without
            // ownership.
            std::unique_ptr<CPlayOrder> made = part->CreatePlayOrder();
            order = made.get();
            if (made) m_ownedPlayOrders.push_back(std::move(made));
        }
        if (static_cast<int>(m_playOrders.size()) <= part->GetIndex()) m_playOrders.resize(static_cast<size_t>(part->GetIndex()) + 1);
        if (part->GetIndex() >= 0) m_playOrders[static_cast<size_t>(part->GetIndex())] = order;
        AddPartTracks(part, order);
    }
}

CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidiPart* part, CPlayOrder* playOrder, bool ownsPlayOrder)
    : m_ownsPlayOrders(ownsPlayOrder), m_forward(forward)
{
    if (ownsPlayOrder && playOrder) m_ownedPlayOrders.emplace_back(playOrder);
    if (!part) return;
    m_playOrders.resize(static_cast<size_t>(std::max(part->GetIndex(), 0)) + 1);
    m_playOrders[static_cast<size_t>(std::max(part->GetIndex(), 0))] = playOrder;
    AddPartTracks(part, playOrder);
}

CMidiFlatIterator::~CMidiFlatIterator() = default;

void CMidiFlatIterator::AddPartTracks(CMidiPart* part, CPlayOrder* order)
{
    for (int t = 0; t < part->GetTrackCount(); ++t)
        if (CMidiTrack* track = part->GetTrack(t)) m_iterators.push_back(std::make_unique<CMidiTrackIterator>(m_forward, track, order, false));
}

// Relies on m_iterators being sorted by ascending time in both directions, so whatever changes an
// iterator's time must restore the order before the result is used.
CMidiTrackIterator* CMidiFlatIterator::GetCurrent() const
{
    if (m_iterators.empty()) return nullptr;
    return m_forward ? m_iterators.front().get() : m_iterators.back().get();
}

bool CMidiFlatIterator::UsesPlayOrders() const { return !m_playOrders.empty() && m_playOrders.front() != nullptr; }

CMidiSystem* CMidiFlatIterator::GetSystem() const
{
    CMidiTrackIterator* current = GetCurrent();
    return current ? current->GetSystem() : nullptr;
}

int CMidiFlatIterator::GetTime(int timeBase) const
{
    CMidiTrackIterator* current = GetCurrent();
    if (!current) return m_forward ? INT_MAX : INT_MIN;
    return current->GetTime(timeBase);
}

bool CMidiFlatIterator::IsBeforeStart() const
{
    CMidiTrackIterator* current = GetCurrent();
    return current && current->IsBeforeStart();
}

bool CMidiFlatIterator::IsAtEnd() const
{
    CMidiTrackIterator* current = GetCurrent();
    return !current || current->IsAtEnd();
}

// Orders by time first. Ties within one part go to the earlier play order entry or bar, so an
// event at the very end of a bar comes before one at the start of the next, and then to a marker
// before an event. What is left goes by track number, which makes the order repeatable.
bool CMidiFlatIterator::Precedes(const CMidiTrackIterator& a, const CMidiTrackIterator& b, int timeBase)
{
    const int ta = a.GetTime(timeBase);
    const int tb = b.GetTime(timeBase);
    if (ta != tb) return ta < tb;
    CMidiTrack* trackA = a.GetTrack();
    CMidiTrack* trackB = b.GetTrack();
    CMidiPart* partA = trackA ? trackA->GetPart() : nullptr;
    CMidiPart* partB = trackB ? trackB->GetPart() : nullptr;
    if (partA && partA == partB && a.IsValid() && b.IsValid()) {
        int orderA = 0;
        int orderB = 0;
        if (a.GetPlayOrder()) {
            orderA = a.GetEntryIndex();
            orderB = b.GetPlayOrder() ? b.GetEntryIndex() : -1;
        } else {
            orderA = a.GetSystem() ? a.GetSystem()->GetIndex() : 0;
            orderB = b.GetSystem() ? b.GetSystem()->GetIndex() : 0;
        }
        if (orderA != orderB) return orderA < orderB;
        const bool markerA = a.GetPosition().IsMarker();
        const bool markerB = b.GetPosition().IsMarker();
        if (markerA != markerB) return markerA;
    }
    const int numberA = trackA ? trackA->GetNumber() : 0;
    const int numberB = trackB ? trackB->GetNumber() : 0;
    return numberA < numberB;
}

void CMidiFlatIterator::SortAll()
{
    const int timeBase = m_timeBase;
    std::stable_sort(m_iterators.begin(), m_iterators.end(),
                     [timeBase](const auto& a, const auto& b) { return Precedes(*a, *b, timeBase); });
}

// Restores the order after one iterator has moved, on the condition that the others are still
// sorted. Swaps with neighbours suffice, and an iterator that moved down cannot also have to move
// up.
size_t CMidiFlatIterator::MoveToPlace(size_t index)
{
    // The moved iterator's time once; the full comparison only on equal times.
    const int time = m_iterators[index]->GetTime(m_timeBase);
    auto before = [&](const CMidiTrackIterator& a, int timeA, const CMidiTrackIterator& b, int timeB) {
        return timeA != timeB ? timeA < timeB : Precedes(a, b, m_timeBase);
    };
    size_t i = index;
    while (i > 0 && before(*m_iterators[i], time, *m_iterators[i - 1], m_iterators[i - 1]->GetTime(m_timeBase))) {
        std::swap(m_iterators[i], m_iterators[i - 1]);
        --i;
    }
    if (i != index) return i;
    while (i + 1 < m_iterators.size() && before(*m_iterators[i + 1], m_iterators[i + 1]->GetTime(m_timeBase), *m_iterators[i], time)) {
        std::swap(m_iterators[i], m_iterators[i + 1]);
        ++i;
    }
    return i;
}

void CMidiFlatIterator::CopyPosition()
{
    CMidiTrackIterator* current = GetCurrent();
    if (current)
        m_position = current->GetPosition();
    else
        m_position.Clear();
}

bool CMidiFlatIterator::Next()
{
    if (m_iterators.empty()) return false;
    // After a seek, iterators still before their start sort to the current end. The loop steps
    // them one by one, so with three such tracks the first call steps three times before the
    // earliest event is known.
    do {
        const size_t at = m_forward ? 0 : m_iterators.size() - 1;
        m_iterators[at]->Next();
        MoveToPlace(at);
    } while (GetCurrent()->IsBeforeStart());
    CopyPosition();
    if (m_position.IsMarker()) {
        CMidiTrackIterator* current = GetCurrent();
        CMidiPart* part = current->GetTrack() ? current->GetTrack()->GetPart() : nullptr;
        // A jump concerns the whole part, and its other tracks stop at a marker of their own.
        // Stepping them past it reports the jump once. The sort then leaves out the current
        // iterator, which has to stay current while its marker is being read.
        for (auto& other : m_iterators)
            if (other.get() != current && other->GetTrack() && other->GetTrack()->GetPart() == part) other->Next();
        const int timeBase = m_timeBase;
        auto less = [timeBase](const auto& a, const auto& b) { return Precedes(*a, *b, timeBase); };
        if (m_forward)
            std::stable_sort(m_iterators.begin() + 1, m_iterators.end(), less);
        else
            std::stable_sort(m_iterators.begin(), m_iterators.end() - 1, less);
    }
    return !GetCurrent()->IsAtEnd();
}

void CMidiFlatIterator::Seek(int timeBase, int tick)
{
    SeekEach(timeBase, [&](CMidiTrackIterator& iterator) { iterator.Seek(timeBase, tick); });
}

void CMidiFlatIterator::SeekInDirection(bool forward, int timeBase, int tick)
{
    m_forward = forward;
    SeekEach(timeBase, [&](CMidiTrackIterator& iterator) { iterator.SeekInDirection(forward, timeBase, tick); });
}

void CMidiFlatIterator::SeekToSystem(int timeBase, int tick)
{
    SeekEach(timeBase, [&](CMidiTrackIterator& iterator) { iterator.SeekToSystem(timeBase, tick); });
}

void CMidiFlatIterator::SeekToSystemInDirection(bool forward, int timeBase, int tick)
{
    m_forward = forward;
    SeekEach(timeBase, [&](CMidiTrackIterator& iterator) { iterator.SeekToSystemInDirection(forward, timeBase, tick); });
}

void CMidiFlatIterator::SetDirection(bool forward)
{
    if (forward == m_forward) return;
    // Fetched before the flag flips, since GetCurrent would then look at the other end.
    CMidiTrackIterator* current = GetCurrent();
    m_forward = forward;
    for (auto& iterator : m_iterators) {
        iterator->SetDirection(forward);
        // The others wait on events still to come, so turning back they step to their last one
        // already passed. If the current track is at 480 and another waits at 960 with 240 before
        // it, that one moves to 240.
        if (iterator.get() != current) iterator->Next();
    }
    // Reversing first puts the current iterator last among equal times, or first when turning
    // forward, and a stable sort by time alone keeps it there; Precedes could put another track in
    // its place.
    std::reverse(m_iterators.begin(), m_iterators.end());
    std::stable_sort(m_iterators.begin(), m_iterators.end(),
                     [](const auto& a, const auto& b) { return a->GetPlayedTime() < b->GetPlayedTime(); });
    CopyPosition();
}

CPlayOrder* CMidiFlatIterator::PlayOrderOf(CMidiPart* part)
{
    const int index = part->GetIndex();
    if (index < 0) return nullptr;
    if (static_cast<int>(m_playOrders.size()) <= index) m_playOrders.resize(static_cast<size_t>(index) + 1);
    // A reference into the vector, so an order created below is stored for later calls; the resize
    // has to come before it.
    CPlayOrder*& order = m_playOrders[static_cast<size_t>(index)];
    if (!order && m_ownsPlayOrders && UsesPlayOrders()) {
        std::unique_ptr<CPlayOrder> made = part->CreatePlayOrder();
        order = made.get();
        if (made) m_ownedPlayOrders.push_back(std::move(made));
    }
    return order;
}

void CMidiFlatIterator::AdvanceIfInvalid()
{
    // The position already reported stays as it is (with the caller's message index) while its
    // track iterator remains the current one.
    const tagMidiPosition reported = m_position;
    CMidiTrackIterator* current = GetCurrent();
    if (current && !current->IsValid())
        Next();
    else
        CopyPosition();
    current = GetCurrent();
    if (current && current->IsValid() && current->GetPosition().event == reported.event &&
        current->GetPosition().playMeasure == reported.playMeasure)
        m_position = reported;
}

void CMidiFlatIterator::AddTrack(CMidiTrack* track)
{
    if (!track || !track->GetPart()) return;
    for (const auto& iterator : m_iterators)
        if (iterator->GetTrack() == track) return;
    CPlayOrder* order = PlayOrderOf(track->GetPart());
    // Read before the new iterator is added, because going backward the last element is the
    // current one.
    const int now = GetPlayedTime();
    auto added = std::make_unique<CMidiTrackIterator>(m_forward, track, order, false);
    // Forward, the track's first event at or after the current time comes next; backward, its last
    // one before that time.
    added->Seek(0, now);
    m_iterators.push_back(std::move(added));
    SortAll();
    AdvanceIfInvalid();
}

void CMidiFlatIterator::RemoveTrack(CMidiTrack* track)
{
    auto found = std::find_if(m_iterators.begin(), m_iterators.end(), [track](const auto& it) { return it->GetTrack() == track; });
    if (found == m_iterators.end()) return;
    m_iterators.erase(found);
    if (m_iterators.empty()) {
        m_position.Clear();
        return;
    }
    AdvanceIfInvalid();
}

void CMidiFlatIterator::OnEventRemoved(CMidiTrackEvent* event)
{
    if (!event) return;
    // Next works whether the event is still in the list or already gone, as it looks the event up
    // again.
    for (auto& iterator : m_iterators)
        if (iterator->GetPosition().event == event) iterator->Next();
    // Cleared so that AdvanceIfInvalid cannot put the removed event back as the reported position.
    if (m_position.event == event) m_position.Clear();
    if (m_iterators.empty()) return;
    SortAll();
    AdvanceIfInvalid();
}

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiOperations.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/EventOrdering.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

namespace {
using EventPtr = std::unique_ptr<CMidiTrackEvent>;
const CMidiTrackEvent* Key(const EventPtr& e) { return e.get(); }
}  // namespace

CMidiMeasure::CMidiMeasure(LONG id) : CMidiRangeSelectionObject(id) {}

CMidiMeasure::~CMidiMeasure()
{
    RemoveAllNoteGroups();
    RemoveAllEvents();
}

CMidiPart* CMidiMeasure::GetPart() const { return m_track ? m_track->GetPart() : nullptr; }

CMidi* CMidiMeasure::GetMidi() const { return m_track ? m_track->GetMidi() : nullptr; }

CMidiMeasure* CMidiMeasure::GetNext() const
{
    return m_track && m_position >= 0 ? m_track->GetMeasureByIndex(m_position + 1) : nullptr;
}

CMidiMeasure* CMidiMeasure::GetPrev() const
{
    return m_track && m_position > 0 ? m_track->GetMeasureByIndex(m_position - 1) : nullptr;
}

int CMidiMeasure::GetLength() const { return m_system ? m_system->GetLength() : 0; }

int CMidiMeasure::GetBeatTicks() const { return m_system ? m_system->GetBeatTicks() : 0; }

int CMidiMeasure::ScoreUnitsToTicks(LONGLONG units) const { return m_system ? m_system->ScoreUnitsToTicks(units) : 0; }

void CMidiMeasure::GetTimeSignature(int& numerator, int& denominator, int& clocks, int& thirtySeconds) const
{
    numerator = m_system ? m_system->GetNumerator() : 4;
    denominator = m_system ? m_system->GetDenominator() : 4;
    clocks = m_system ? m_system->GetClocksPerClick() : 120;
    thirtySeconds = m_system ? m_system->GetThirtySecondsPerQuarter() : 8;
}

CMidiTrackEvent* CMidiMeasure::GetEvent(int index) const
{
    return index >= 0 && index < GetEventCount() ? m_events[static_cast<size_t>(index)].get() : nullptr;
}

int CMidiMeasure::IndexOfEvent(const CMidiTrackEvent* event) const
{
    // From the back: the events looked up while a list grows are its newest ones.
    for (size_t i = m_events.size(); i > 0; --i)
        if (m_events[i - 1].get() == event) return static_cast<int>(i - 1);
    return -1;
}

void CMidiMeasure::CountUse(CMidiTrackEvent* event, bool add)
{
    // An end event plays on its note's instrument; the note counts that use.
    if (!m_track || event->IsDurationEnd()) return;
    CMidiInstrument* instrument = event->GetInstrument();
    if (!instrument) return;
    const bool note = event->CountsAsNote();
    if (add && note) m_track->AddNoteUse(instrument);
    else if (add) m_track->AddEventUse(instrument);
    else if (note) m_track->RemoveNoteUse(instrument);
    else m_track->RemoveEventUse(instrument);
}

CMidiTrackEvent* CMidiMeasure::AddEvent(std::unique_ptr<CMidiTrackEvent> event)
{
    if (!event) return nullptr;
    CMidiTrackEvent* raw = event.get();
    if (raw->m_measure) {
        // Already in a measure's list, which owns it: a repeated add changes nothing.
        (void)event.release();
        return raw;
    }
    raw->m_measure = this;
    m_events.push_back(std::move(event));
    // The list was in order: the new event only has to sink back past the events it goes before.
    SinkBackElement(m_events, m_events.size() - 1, Key, EventPrecedesByPlayedTime);
    CountUse(raw, true);
    raw->OnAttached();
    return raw;
}

std::unique_ptr<CMidiTrackEvent> CMidiMeasure::RemoveEvent(CMidiTrackEvent* event)
{
    if (!event || event->m_measure != this) return nullptr;
    const int index = IndexOfEvent(event);
    if (index < 0) return nullptr;
    // The player's feeder is told to forget the event once playback exists.
    std::unique_ptr<CMidiTrackEvent> taken = std::move(m_events[static_cast<size_t>(index)]);
    m_events.erase(m_events.begin() + index);
    CountUse(event, false);
    event->m_measure = nullptr;
    event->OnDetached();
    return taken;
}

bool CMidiMeasure::InsertEvent(CMidiTrackEvent* event, CMidiTrackEvent* after)
{
    const int index = IndexOfEvent(event);
    if (index < 0) return false;
    // The place is found in the list without the event (`at` maps its indices onto the list),
    // then the event is rotated there.
    const size_t from = static_cast<size_t>(index);
    const size_t rest = m_events.size() - 1;
    const auto at = [&](size_t i) -> const CMidiTrackEvent* { return m_events[i < from ? i : i + 1].get(); };
    size_t place = rest;
    int afterIndex = -1;
    if (after && after != event) {
        // From the back: `after` is mostly among the newest events (a note whose end event is
        // placed).
        for (size_t i = m_events.size(); i > 0; --i)
            if (m_events[i - 1].get() == after) {
                afterIndex = static_cast<int>(i - 1 > from ? i - 2 : i - 1);
                break;
            }
    }
    if (!after || afterIndex >= 0) {
        place = after ? static_cast<size_t>(afterIndex) + 1 : 0;
        while (place < rest && EventPrecedesByPlayedTime(at(place), event)) ++place;
    }
    const auto first = m_events.begin();
    if (place < from)
        std::rotate(first + static_cast<std::ptrdiff_t>(place), first + index, first + index + 1);
    else if (place > from)
        std::rotate(first + index, first + index + 1, first + static_cast<std::ptrdiff_t>(place) + 1);
    // A duration event's end event follows it.
    if (event->HasDuration()) {
        CMidiDurationEndEvent* end = static_cast<CMidiDurationEvent*>(event)->GetEndEvent();
        if (end && end->GetMeasure() == this) InsertEvent(end, event);
    }
    return true;
}

void CMidiMeasure::SortByPlayedTime() { StableInsertionSort(m_events, Key, EventPrecedesByPlayedTime); }

void CMidiMeasure::SortByNotatedTime() { StableInsertionSort(m_events, Key, EventPrecedesByNotatedTime); }

void CMidiMeasure::RemoveAllEvents()
{
    while (!m_events.empty()) {
        EventPtr event = RemoveEvent(m_events.front().get());
        if (!event) m_events.erase(m_events.begin());
    }
}

void CMidiMeasure::DeleteEventsWithTrack()
{
    std::vector<EventPtr> events = std::move(m_events);
    m_events.clear();
    // Last to first, each out of the measure before it goes: an end event (behind its note) goes
    // before the note, and a note finds no list to search for one that is still there.
    while (!events.empty()) {
        events.back()->m_measure = nullptr;
        events.pop_back();
    }
}

std::vector<std::unique_ptr<CMidiTrackEvent>> CMidiMeasure::TakeAllEvents()
{
    std::vector<EventPtr> taken;
    while (!m_events.empty()) {
        EventPtr event = RemoveEvent(m_events.front().get());
        // End events follow their owners, which make new ones when they are added again.
        if (dynamic_cast<CMidiDurationEndEvent*>(event.get()) && static_cast<CMidiDurationEndEvent*>(event.get())->GetOwner()) continue;
        if (event) taken.push_back(std::move(event));
    }
    return taken;
}

void CMidiMeasure::RegisterInstrumentUses()
{
    for (const EventPtr& event : m_events) CountUse(event.get(), true);
}

void CMidiMeasure::UnregisterInstrumentUses()
{
    for (const EventPtr& event : m_events) CountUse(event.get(), false);
}

CMidiTrackEvent* CMidiMeasure::FindEventById(LONG id) const
{
    for (const EventPtr& event : m_events)
        if (event->GetId() == id) return event.get();
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::GetNextEvent(const CMidiTrackEvent* event) const
{
    if (!event) return GetEvent(0);
    const int index = IndexOfEvent(event);
    return index < 0 ? nullptr : GetEvent(index + 1);
}

CMidiTrackEvent* CMidiMeasure::GetPrevEvent(const CMidiTrackEvent* event) const
{
    if (!event) return GetEvent(GetEventCount() - 1);
    const int index = IndexOfEvent(event);
    return index < 0 ? nullptr : GetEvent(index - 1);
}

CMidiTrackEvent* CMidiMeasure::FindNextEventOfKind(const CMidiTrackEvent* after, int status, int kind) const
{
    int i = 0;
    if (after) {
        i = IndexOfEvent(after);
        if (i < 0) return nullptr;
        ++i;
    }
    for (; i < GetEventCount(); ++i) {
        CMidiTrackEvent* event = GetEvent(i);
        if (event->GetStatus() == status && event->GetKind() == kind) return event;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindPrevEventOfKind(const CMidiTrackEvent* before, int status, int kind) const
{
    int i = GetEventCount() - 1;
    if (before) {
        i = IndexOfEvent(before);
        if (i < 0) return nullptr;
        --i;
    }
    for (; i >= 0; --i) {
        CMidiTrackEvent* event = GetEvent(i);
        if (event->GetStatus() == status && event->GetKind() == kind) return event;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindFirstEventAt(int tick, bool notated) const
{
    for (const EventPtr& event : m_events)
        if ((notated ? event->GetNotatedPosition() : event->GetPlayedPosition()) >= tick) return event.get();
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastEventBefore(int tick, bool notated) const
{
    CMidiTrackEvent* last = nullptr;
    for (const EventPtr& event : m_events) {
        if ((notated ? event->GetNotatedPosition() : event->GetPlayedPosition()) >= tick) return last;
        last = event.get();
    }
    return last;
}

CMidiTrackEvent* CMidiMeasure::FindFirstEventOfKindAt(int tick, int status, int kind) const
{
    for (const EventPtr& event : m_events)
        if (event->GetStatus() == status && event->GetKind() == kind && event->GetPlayedPosition() >= tick) return event.get();
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastEventOfKindBefore(int tick, int status, int kind) const
{
    CMidiTrackEvent* last = nullptr;
    for (const EventPtr& event : m_events) {
        if (event->GetPlayedPosition() >= tick) break;
        if (event->GetStatus() == status && event->GetKind() == kind) last = event.get();
    }
    return last;
}

void CMidiMeasure::FlushUpdates(bool withGroups)
{
    if (m_track) m_track->FlushUpdates(withGroups);
}

void CMidiMeasure::SelectAll(bool self)
{
    if (self) Select();
    for (const EventPtr& event : m_events) event->Select();
}

void CMidiMeasure::DeselectAll(bool self)
{
    for (const EventPtr& event : m_events) event->Deselect();
    if (self) Deselect();
}

void CMidiMeasure::MarkRange(int start, int end, int channelMask)
{
    if (start >= GetLength()) SetRange(-1, -1);
    else SetRange(start, end);
    Mark();
    const int from = GetRangeStart();
    const int to = GetRangeEnd();
    for (const EventPtr& event : m_events) {
        const int position = event->GetPlayedPosition();
        if (from >= 0 && position < from) continue;
        if (to >= 0 && position > to) break;
        if (!event->IsChannelEvent() || ((channelMask >> (event->GetChannel() & 31)) & 1)) event->Mark();
    }
}

void CMidiMeasure::MarkAll(bool self)
{
    SetRange(-1, -1);
    if (self) Mark();
    for (const EventPtr& event : m_events) event->Mark();
}

void CMidiMeasure::UnmarkAll(bool self)
{
    SetRange(-1, -1);
    for (const EventPtr& event : m_events) event->Unmark();
    if (self) Unmark();
}

void CMidiMeasure::SetCommittedAll(bool value, bool self)
{
    for (const EventPtr& event : m_events) event->SetCommitted(value);
    if (self) SetCommitted(value);
}

void CMidiMeasure::CommitAll(bool self)
{
    for (const EventPtr& event : m_events) event->CommitMark();
    if (self) CommitMark();
}

bool CMidiMeasure::IsAnyMarked() const
{
    if (IsMarked()) return true;
    return std::any_of(m_events.begin(), m_events.end(), [](const EventPtr& e) { return e->IsMarked(); });
}

bool CMidiMeasure::IsAnyCommitted() const
{
    return std::any_of(m_events.begin(), m_events.end(), [](const EventPtr& e) { return e->IsCommitted(); });
}

void CMidiMeasure::DeleteAllEvents(COperationTransaction& transaction)
{
    // Note groups unregister here, and events they generated go unrecorded, once the conversion
    // brings them. In a score staff's track the automatic program changes and the end of track
    // stay. The events present now are visited once: a deletion may place a new end of track.
    const bool scoreTrack = m_track && m_track->GetScoreStaff();
    std::vector<CMidiTrackEvent*> present;
    for (const auto& e : m_events) {
        const bool keep = scoreTrack && ((e->GetStatus() == MIDI_META && e->GetKind() == MIDI_META_END_OF_TRACK) ||
                                         (e->GetStatus() == MIDI_PROGRAM_CHANGE && static_cast<const CMidiProgramChange*>(e.get())->IsAutomatic()));
        if (!keep) present.push_back(e.get());
    }
    for (CMidiTrackEvent* event : present)
        if (IndexOfEvent(event) >= 0) event->Delete(transaction);
}

void CMidiMeasure::DeleteWithUndo(COperationTransaction& transaction)
{
    CMidiTrack* track = m_track;
    transaction.Begin(IDS_UNDO_REMOVE_MIDI_MEASURE);
    DeleteAllEvents(transaction);
    transaction.Add(std::make_unique<COpMidiMeasureDel>(this));
    if (track) track->UpdateEndOfTrack(transaction, false);
    transaction.End();
}

CMidiMeasure* InsertMidiMeasure(COperationTransaction& transaction, CMidiTrack* track, CMidiSystem* system)
{
    if (!track || !system) return nullptr;
    transaction.Begin(IDS_UNDO_ADD_MIDI_MEASURE);
    transaction.Add(std::make_unique<COpMidiMeasureIns>(track, system, static_cast<LONG>(transaction.NewObjectId())));
    transaction.End();
    return system->GetTrackMeasure(track);
}

/*
 * Keeps the measures of one track in step with the systems of its part, and moves events, notes
 * and the end of track between those measures. An absolute tick is split into a system and a
 * position from that system's start; the measure in the track's slot of that system then holds the
 * event. Use counts per instrument follow the events: they decide when an automatic program change
 * is added or taken away, and tell the views when an instrument gains its first note or loses its
 * last. Inserting or removing a measure stops the song first and renumbers the later measures
 * afterwards.
 */
#include "midi/model/MidiTrack.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiOperations.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStyles.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <utility>

// The index starts at -1, and while it is negative InsertMeasure and RemoveMeasure write no system
// slot.
CMidiTrack::CMidiTrack(LONG id, CMidiPart* part, bool master)
    : CMidiRangeSelectionObject(id), m_part(part), m_styles(std::make_unique<CMidiStylesGroup>()), m_master(master)
{
}

CMidiTrack::~CMidiTrack()
{
    // Events leaving with their measures never touch the automatic program changes.
    m_autoProgramHold = 1;
    // Set before the first measure is touched, so that IsGoingAway already answers true to code
    // called during the teardown.
    m_goingAway = true;
    // Measures go last to first; each clears its system slot first. The events go without the
    // track's use counts, and the views hear once that the instruments used changed.
    const bool usedNotes = !m_noteUses.empty();
    while (!m_measures.empty()) {
        CMidiMeasure* measure = m_measures.back().get();
        // The slot is cleared if it still holds this measure; a slot that has meanwhile been given
        // to another measure is left alone.
        if (CMidiSystem* system = measure->GetSystem())
            if (system->GetTrackMeasureAt(m_index) == measure) system->SetTrackMeasure(m_index, nullptr);
        // The part's update queue must drop its pointer before pop_back destroys the measure.
        if (m_part) m_part->GetUpdateQueue().Remove(measure);
        measure->DeleteEventsWithTrack();
        m_measures.pop_back();
    }
    // The cached iterators point into these maps, so the matching users are set to null below to
    // keep a cleared entry from being used again.
    m_eventUses.clear();
    m_noteUses.clear();
    m_lastEventUser = m_lastNoteUser = nullptr;
    if (usedNotes)
        if (const CMidi* song = GetMidi()) song->UpdateMidiViews(MIDI_UPDATE_INSTRUMENTS_USED, nullptr);
}

CMidi* CMidiTrack::GetMidi() const { return m_part ? m_part->GetSong() : nullptr; }

// With a first track number of 5 and index 2 the answer is 7; without a part it is the bare index.
int CMidiTrack::GetNumber() const { return m_part ? m_part->GetFirstTrackNumber() + m_index : m_index; }

bool CMidiTrack::IsAutoDrumTrack() const { return m_part && m_part->GetDrumTrack() == this; }

// A score partner of another type gives null here, although GetScoreStaff still answers it. The
// name methods therefore fall back to the own name for such a track.
CStaff* CMidiTrack::GetStaff() const { return dynamic_cast<CStaff*>(GetScoreObject()); }

CString CMidiTrack::GetName() const
{
    if (const CStaff* staff = GetStaff()) return staff->GetName();
    return m_name;
}

void CMidiTrack::SetName(const CString& name)
{
    m_name = name;
    if (CStaff* staff = GetStaff(); staff && staff->GetName() != name) staff->SetName(name);
}

void CMidiTrack::RefreshName()
{
    // Measures are walked in order and events in list order, so the earliest track-name event wins
    // when there are several.
    for (const auto& measure : m_measures) {
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            if (const auto* name = dynamic_cast<const CMidiTrackNameText*>(measure->GetEvent(i))) {
                m_name = name->GetOwnText();
                return;
            }
        }
    }
    m_name.Empty();
}

void CMidiTrack::ChangeName(COperationTransaction& transaction, const CString& name)
{
    // With a staff the name lives there and no track-name event is searched or inserted; the same
    // text serves as name and abbreviation.
    if (CStaff* staff = GetStaff()) {
        staff->ChangeNameAndAbbreviation(&transaction, name, name);
        return;
    }
    CMidiTrackNameText* event = nullptr;
    for (const auto& measure : m_measures) {
        // The loop condition tests the result too, so that a later event does not overwrite the
        // name event just found.
        for (int i = 0; i < measure->GetEventCount() && !event; ++i) event = dynamic_cast<CMidiTrackNameText*>(measure->GetEvent(i));
        if (event) break;
    }
    CMidiMeasure* first = GetFirstMeasure();
    // Left before Begin, so a track with neither a name event nor a measure to put one in opens no
    // transaction step.
    if (!event && !first) return;
    transaction.Begin(0);
    if (!event) {
        // The id is reserved up front because the operation creates the event itself; the id is
        // the way to find it again after Add has carried the insertion out.
        const LONG id = static_cast<LONG>(transaction.NewObjectId());
        transaction.Add(std::make_unique<COpMidiEventIns>(first, id, 0, MIDI_META, MIDI_META_TRACK_NAME));
        event = dynamic_cast<CMidiTrackNameText*>(first->FindEventById(id));
    }
    // The insertion and the text change lie between the same Begin and End and so belong to one
    // step.
    if (event) transaction.Add(std::make_unique<COpMidiTextChg>(event, name));
    transaction.End();
}

CString CMidiTrack::GetDisplayName(bool shortForm) const
{
    const CString name = GetName();
    CString text;
    const unsigned index = static_cast<unsigned>(m_index);
    const CMidi* song = GetMidi();
    // The part number is left out when the song has fewer than two parts, or when there is no
    // song, even if the long form was asked for.
    if (shortForm || !song || song->GetPartCount() < 2) {
        if (name.IsEmpty()) text.Format(LoadStringText(IDS_MIDI_TRACK_SHORT).GetString(), index);
        else text.Format(LoadStringText(IDS_MIDI_TRACK_SHORT_NAMED).GetString(), index, name.GetString());
    } else {
        // The part index counts from 0 and is shown from 1, while the track index is shown as it
        // is: part index 0 and track index 2 give 1 and 2.
        const unsigned part = static_cast<unsigned>(m_part ? m_part->GetIndex() + 1 : 1);
        if (name.IsEmpty()) text.Format(LoadStringText(IDS_MIDI_TRACK_LONG).GetString(), part, index);
        else text.Format(LoadStringText(IDS_MIDI_TRACK_LONG_NAMED).GetString(), part, index, name.GetString());
    }
    return text;
}

CMidiMeasure* CMidiTrack::GetMeasureByIndex(int index) const
{
    // The lower bound matters for an empty track: GetLastMeasure then asks for index -1 and gets
    // null.
    return index >= 0 && index < GetMeasureCount() ? m_measures[static_cast<size_t>(index)].get() : nullptr;
}

CMidiMeasure* CMidiTrack::FindMeasureById(LONG id) const
{
    for (const auto& measure : m_measures)
        if (measure->GetId() == id) return measure.get();
    return nullptr;
}

CMidiMeasure* CMidiTrack::GetMeasureAt(int tick, bool strict) const
{
    CMidiSystem* system = m_part ? m_part->GetSystemAt(tick, strict) : nullptr;
    return system ? system->GetTrackMeasure(this) : nullptr;
}

void CMidiTrack::Renumber(int from)
{
    // m_position mirrors the place in m_measures, and RemoveMeasure relies on it to find the
    // entry. Measures before the changed place keep their numbers, so the loop can start there.
    for (int i = from < 0 ? 0 : from; i < GetMeasureCount(); ++i) m_measures[static_cast<size_t>(i)]->m_position = i;
}

bool CMidiTrack::AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system)
{
    return measure && InsertMeasure(GetMeasureCount(), std::move(measure), system);
}

bool CMidiTrack::InsertMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system)
{
    // An index equal to the count is allowed and appends. On a refusal the measure is destroyed
    // with the parameter.
    if (!measure || index < 0 || index > GetMeasureCount()) return false;
    if (m_part) m_part->StopSongForEdit();
    if (!system && m_part) {
        // The index of the measure is also the index of its system: a measure inserted at 4 into a
        // part with systems 0 to 3 makes the part append one.
        system = m_part->GetSystemByIndex(index);
        if (!system) system = m_part->AppendSystem(false);
    }
    CMidiMeasure* raw = measure.get();
    // The links to track and system are set before the uses are registered below, so the measure
    // already belongs here when it counts its events.
    raw->m_track = this;
    raw->m_system = system;
    if (system && m_index >= 0) system->SetTrackMeasure(m_index, raw);
    m_measures.insert(m_measures.begin() + index, std::move(measure));
    Renumber(index);
    // While the hold lasts, the first use of an instrument adds no program change, so the
    // measure's event list does not grow while it is being walked. The release adds what is
    // needed.
    HoldAutoProgramChanges(true);
    raw->RegisterInstrumentUses();
    HoldAutoProgramChanges(false);
    // A score-linked part places its end-of-track event at the end of the last system; the
    // drum track is refilled from here (both come with event placement and drum patterns).
    return true;
}

std::unique_ptr<CMidiMeasure> CMidiTrack::RemoveMeasure(CMidiMeasure* measure, bool shift, bool destroy)
{
    if (!measure || measure->m_track != this) return nullptr;
    if (m_part) m_part->StopSongForEdit();
    // Read now, because the position is reset to -1 further down.
    const int index = measure->m_position;
    // The events are deleted while the measure still belongs to the track. A measure that is
    // handed back keeps its events, and just their uses are withdrawn.
    if (destroy) measure->RemoveAllEvents();
    else {
        HoldAutoProgramChanges(true);
        measure->UnregisterInstrumentUses();
        HoldAutoProgramChanges(false);
    }
    // Ownership moves to a local pointer, so the raw measure pointer stays valid for the rest of
    // the method after the vector entry is erased.
    std::unique_ptr<CMidiMeasure> taken = std::move(m_measures[static_cast<size_t>(index)]);
    m_measures.erase(m_measures.begin() + index);
    Renumber(index);
    if (m_part) m_part->GetUpdateQueue().Remove(measure);
    CMidiSystem* vacated = measure->m_system;
    if (shift && m_index >= 0) {
        // Every later measure moves one system slot earlier; the last one's old slot is vacated.
        for (int i = index; i < GetMeasureCount(); ++i) {
            // With measures in systems A, B and C and the first one removed, B's measure goes to A
            // and C's to B, which leaves C as the vacated system.
            CMidiMeasure* later = m_measures[static_cast<size_t>(i)].get();
            CMidiSystem* old = later->m_system;
            CMidiSystem* earlier = old ? old->GetPrev() : nullptr;
            if (!earlier) continue;
            earlier->SetTrackMeasure(m_index, later);
            later->m_system = earlier;
            vacated = old;
        }
    }
    if (vacated && m_index >= 0) {
        // The slot is emptied if it still shows the removed measure, or a measure that has moved
        // to an earlier system. A slot that holds a measure belonging there is kept.
        const CMidiMeasure* slot = vacated->GetTrackMeasureAt(m_index);
        if (slot == measure || (slot && slot->m_system != vacated)) vacated->SetTrackMeasure(m_index, nullptr);
    }
    // A measure handed back must not point to its old track or system, since InsertMeasure will
    // set these links anew.
    measure->m_track = nullptr;
    measure->m_system = nullptr;
    measure->m_position = -1;
    // The local pointer destroys the measure on this return, so the caller's pointer is invalid
    // from here on.
    if (destroy) return nullptr;
    return taken;
}

CMidiTrackEvent* CMidiTrack::GetNextEvent(const CMidiTrackEvent* event) const
{
    // A null event starts at the first event of the track, which lets callers loop from the
    // beginning; an event of another track ends the search at once.
    const CMidiMeasure* measure = event ? event->GetMeasure() : nullptr;
    if (event && (!measure || measure->GetTrack() != this)) return nullptr;
    if (event) {
        if (CMidiTrackEvent* next = measure->GetNextEvent(event)) return next;
        measure = measure->GetNext();
    } else {
        measure = GetFirstMeasure();
    }
    // Measures without events are skipped, so the neighbour may lie several measures away.
    for (; measure; measure = measure->GetNext())
        if (measure->GetEventCount() > 0) return measure->GetEvent(0);
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::GetPrevEvent(const CMidiTrackEvent* event) const
{
    // The mirror of GetNextEvent: a null event starts at the last event of the track.
    const CMidiMeasure* measure = event ? event->GetMeasure() : nullptr;
    if (event && (!measure || measure->GetTrack() != this)) return nullptr;
    if (event) {
        if (CMidiTrackEvent* prev = measure->GetPrevEvent(event)) return prev;
        measure = measure->GetPrev();
    } else {
        measure = GetLastMeasure();
    }
    for (; measure; measure = measure->GetPrev())
        if (measure->GetEventCount() > 0) return measure->GetEvent(measure->GetEventCount() - 1);
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindNextEvent(const CMidiTrackEvent* event, int status, int data1) const
{
    // The given event itself is not tested. The last argument is compared with the event's kind,
    // for example the type of a meta event.
    for (CMidiTrackEvent* e = GetNextEvent(event); e; e = GetNextEvent(e))
        if (e->GetStatus() == status && e->GetKind() == data1) return e;
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindPrevEvent(const CMidiTrackEvent* event, int status, int data1) const
{
    // Runs backwards from the event before the given one, or through the whole track when that is
    // null.
    for (CMidiTrackEvent* e = GetPrevEvent(event); e; e = GetPrevEvent(e))
        if (e->GetStatus() == status && e->GetKind() == data1) return e;
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindEventBefore(int tick, int status, int data1) const
{
    if (!m_part) return nullptr;
    CMidiSystem* system = m_part->GetSystemAt(tick, false);
    CMidiMeasure* measure = system ? system->GetTrackMeasure(this) : nullptr;
    // The strict lookup is a second try for a tick where the first one gives no system, or a
    // system without a measure of this track.
    if (!measure) {
        system = m_part->GetSystemAt(tick, true);
        measure = system ? system->GetTrackMeasure(this) : nullptr;
    }
    for (; measure; measure = measure->GetPrev()) {
        const int start = measure->GetSystem() ? measure->GetSystem()->GetStartTick() : 0;
        for (int i = measure->GetEventCount() - 1; i >= 0; --i) {
            CMidiTrackEvent* e = measure->GetEvent(i);
            // The measure of the tick may also hold later events, hence the time test. For tick
            // 960 in a system that starts at 480, position 479 matches and position 480 does not.
            if (start + e->GetPlayedPosition() < tick && e->GetStatus() == status && e->GetKind() == data1) return e;
        }
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindEventAt(int tick, int status, int data1) const
{
    const CMidiMeasure* measure = GetMeasureAt(tick, false);
    for (; measure; measure = measure->GetNext()) {
        const int start = measure->GetSystem() ? measure->GetSystem()->GetStartTick() : 0;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            CMidiTrackEvent* e = measure->GetEvent(i);
            if (e->GetStatus() != status || e->GetKind() != data1 || start + e->GetPlayedPosition() < tick) continue;
            // The first matching event at or after the tick decides: if it lies later, the search
            // ends with null. This relies on the events standing in time order.
            return start + e->GetPlayedPosition() == tick ? e : nullptr;
        }
    }
    return nullptr;
}

int CMidiTrack::GetLastEventTime() const
{
    for (const CMidiMeasure* measure = GetLastMeasure(); measure; measure = measure->GetPrev()) {
        if (measure->GetEventCount() == 0) continue;
        const CMidiTrackEvent* last = measure->GetEvent(measure->GetEventCount() - 1);
        // The played and the notated time of an event can differ, and the later one counts. Just
        // the last event in list order is looked at; a track without events gives 0.
        return std::max(last->GetAbsoluteTime(), last->GetAbsoluteNotatedTime());
    }
    return 0;
}

CMidiTrackEvent* CMidiTrack::GetEndOfTrack() const
{
    // Walks back from the last measure, since the end of track normally stands there and the
    // search then ends quickly.
    for (const CMidiMeasure* measure = GetLastMeasure(); measure; measure = measure->GetPrev())
        if (CMidiTrackEvent* e = measure->FindPrevEventOfKind(nullptr, MIDI_META, MIDI_META_END_OF_TRACK)) return e;
    return nullptr;
}

int CMidiTrack::GetEventUses(CMidiInstrument* instrument) const
{
    // find is used rather than the index operator, which would add an entry with count 0 that
    // HoldAutoProgramChanges would then take for a used instrument.
    const auto it = m_eventUses.find(instrument);
    return it == m_eventUses.end() ? 0 : it->second;
}

int CMidiTrack::GetNoteUses(CMidiInstrument* instrument) const
{
    const auto it = m_noteUses.find(instrument);
    return it == m_noteUses.end() ? 0 : it->second;
}

void CMidiTrack::AddEventUse(CMidiInstrument* instrument)
{
    if (!instrument) return;
    // Runs of events with the same instrument skip the map lookup. The stored iterator holds
    // because adding other entries to a std::map does not move this one.
    if (instrument != m_lastEventUser) {
        m_lastEventUse = m_eventUses.try_emplace(instrument, 0).first;
        m_lastEventUser = instrument;
    }
    // The count is raised before the call. The program change added there is a use itself and
    // brings the count to 2, so it does not ask for another one.
    if (++m_lastEventUse->second == 1) EnsureAutoProgramChange(instrument);
}

void CMidiTrack::RemoveEventUse(CMidiInstrument* instrument)
{
    const auto it = instrument && instrument == m_lastEventUser ? m_lastEventUse : m_eventUses.find(instrument);
    if (it == m_eventUses.end()) return;
    // The count is copied because the iterator is no longer valid after the erase below.
    const int count = --it->second;
    if (count <= 0) {
        // The cached entry is forgotten before it is erased; otherwise the next use of this
        // instrument would go through a dead iterator.
        if (it->first == m_lastEventUser) m_lastEventUser = nullptr;
        m_eventUses.erase(it);
    }
    // The automatic program change is a use itself: it goes with the last event that needed it.
    if (count < 2) RemoveAutoProgramChange(instrument);
}

namespace {

CMidiProgramChange* FindAutoProgramChange(const CMidiTrack& track, const CMidiInstrument* instrument)
{
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasureByIndex(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* change = dynamic_cast<CMidiProgramChange*>(measure->GetEvent(i));
            // Instruments are compared by pointer, and a program change that is not marked
            // automatic does not count, even when it names the same instrument.
            if (change && change->IsAutomatic() && change->GetInstrument() == instrument) return change;
        }
    }
    return nullptr;
}

}  // namespace

void CMidiTrack::EnsureAutoProgramChange(CMidiInstrument* instrument)
{
    // Does nothing during a hold, nor on a track that has no score partner and is not the drum
    // track.
    if (!instrument || m_autoProgramHold > 0 || !(GetScoreStaff() || IsAutoDrumTrack())) return;
    CMidiMeasure* first = GetFirstMeasure();
    // One automatic change per instrument is enough. Without a measure there is no place for it.
    if (!first || FindAutoProgramChange(*this, instrument)) return;
    const LONG id = m_part ? m_part->NewObjectId() : 0;
    auto* change = static_cast<CMidiProgramChange*>(first->AddEvent(std::make_unique<CMidiProgramChange>(id, instrument->GetProgram())));
    change->SetAutomatic(true);
    change->SetInstrument(instrument);
}

void CMidiTrack::RemoveAutoProgramChange(CMidiInstrument* instrument)
{
    if (!instrument || m_autoProgramHold > 0 || !(GetScoreStaff() || IsAutoDrumTrack())) return;
    CMidiProgramChange* change = FindAutoProgramChange(*this, instrument);
    // The measure gives up the event as an owning pointer, which is dropped here, so the program
    // change is deleted.
    if (change && change->GetMeasure()) change->GetMeasure()->RemoveEvent(change);
}

void CMidiTrack::HoldAutoProgramChanges(bool hold)
{
    if (hold) {
        ++m_autoProgramHold;
        return;
    }
    // Holds can be nested: the last release brings the changes in line, and a release without a
    // hold is ignored.
    if (m_autoProgramHold == 0 || --m_autoProgramHold > 0) return;
    if (!(GetScoreStaff() || IsAutoDrumTrack())) return;
    // Bring the automatic program changes in line with the uses counted while held.
    std::vector<CMidiInstrument*> used;
    // The instruments are copied first, because adding or removing a program change alters
    // m_eventUses and would disturb a loop over it.
    for (const auto& [instrument, count] : m_eventUses) used.push_back(instrument);
    for (CMidiInstrument* instrument : used) {
        if (!FindAutoProgramChange(*this, instrument)) EnsureAutoProgramChange(instrument);
        else if (GetEventUses(instrument) < 2) RemoveAutoProgramChange(instrument);
    }
}

void CMidiTrack::AddNoteUse(CMidiInstrument* instrument)
{
    if (!instrument) return;
    // A note counts as an event use as well. RemoveNoteUse takes back both, so the calls must come
    // in pairs.
    AddEventUse(instrument);
    if (instrument != m_lastNoteUser) {
        m_lastNoteUse = m_noteUses.try_emplace(instrument, 0).first;
        m_lastNoteUser = instrument;
    }
    // The views hear about the first note of an instrument, not about each further one.
    if (++m_lastNoteUse->second == 1) {
        if (const CMidi* song = GetMidi()) song->UpdateMidiViews(MIDI_UPDATE_INSTRUMENTS_USED, nullptr);
    }
}

void CMidiTrack::RemoveNoteUse(CMidiInstrument* instrument)
{
    RemoveEventUse(instrument);
    const auto it = instrument && instrument == m_lastNoteUser ? m_lastNoteUse : m_noteUses.find(instrument);
    if (it == m_noteUses.end()) return;
    // The entry goes with the last note, so that m_noteUses being non-empty means that notes are
    // in use; the destructor depends on this.
    if (--it->second <= 0) {
        if (it->first == m_lastNoteUser) m_lastNoteUser = nullptr;
        m_noteUses.erase(it);
        if (const CMidi* song = GetMidi()) song->UpdateMidiViews(MIDI_UPDATE_INSTRUMENTS_USED, nullptr);
    }
}

bool CMidiTrack::PlaceEvent(std::unique_ptr<CMidiTrackEvent> event, int tick)
{
    // The event is owned by the parameter, so a refusal here or below destroys it.
    if (!event || !m_part || tick < 0) return false;
    CMidiSystem* system = m_part->GetOrAppendSystemAt(tick, false);
    CMidiMeasure* measure = system ? system->GetTrackMeasure(this) : nullptr;
    if (!measure) return false;
    // For tick 2000 in a system that starts at 1920 the position is 80, played and notated alike.
    const int position = tick - system->GetStartTick();
    event->SetPositions(position, position);
    measure->AddEvent(std::move(event));
    return true;
}

void CMidiTrack::RebaseDivision(int oldDivision)
{
    if (!m_part) return;
    // The measures of these tracks are marked for an update instead of having their events moved
    // one by one.
    if (GetScoreStaff() || (m_part->IsScoreLinked() && (m_master || IsAutoDrumTrack()))) {
        for (const auto& measure : m_measures) measure->Invalidate(false);
        return;
    }
    // Every event except note-offs and continuation notes, with its old absolute tick (system
    // lengths at the old division) and, for notes, the full played length.
    struct Placed {
        CMidiTrackEvent* event;
        int tick;
        int length;
    };
    // All old times are collected before the first move, since moving events changes the measure
    // lists walked here.
    std::vector<Placed> events;
    LONGLONG offset = 0;
    for (const auto& measure : m_measures) {
        const CMidiSystem* system = measure->GetSystem();
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            CMidiTrackEvent* event = measure->GetEvent(i);
            // End events and continuation pieces are left out because MoveNote places the end
            // event and splits the note anew.
            if (dynamic_cast<CMidiDurationEndEvent*>(event)) continue;
            auto* note = dynamic_cast<CMidiNote*>(event);
            if (note && note->GetPreviousPiece()) continue;
            // With a first system of 1920 ticks at the old division, an event at position 100 in
            // the second system is recorded at tick 2020.
            events.push_back({event, static_cast<int>(offset + event->GetPlayedPosition()), note ? note->GetFullLength(0) : 0});
        }
        offset += system ? system->GetLengthAtDivision(oldDivision) : 0;
    }
    for (const Placed& placed : events) {
        CMidiTrackEvent* event = placed.event;
        // One tick off, so that the move does not take the event for already placed.
        event->CMidiTrackEvent::SetPlayedPosition(event->GetPlayedPosition() + 1);
        if (auto* note = dynamic_cast<CMidiNote*>(event)) {
            MoveNote(note, placed.tick, placed.length);
        } else {
            // The end of track may sit exactly on the end of a measure; any other event at that
            // tick goes to the following measure.
            const bool eot = event->GetStatus() == MIDI_META && event->GetKind() == MIDI_META_END_OF_TRACK;
            MoveEvent(event, placed.tick, eot);
        }
    }
}

bool CMidiTrack::MoveEvent(CMidiTrackEvent* event, int tick, bool allowAtEnd)
{
    if (!event || !m_part || tick < 0) return false;
    // The length -1 tells MoveNote to keep the full played length.
    if (auto* note = dynamic_cast<CMidiNote*>(event)) return MoveNote(note, tick, -1);
    CMidiMeasure* measure = event->GetMeasure();
    if (measure && measure->GetTrack() == this && event->GetAbsoluteTime() == tick) return true;
    if (measure && measure->GetSystem()) {
        const int s = measure->GetSystem()->GetStartTick();
        const int length = measure->GetLength();
        // With a start of 1920 and a length of 1920 the measure takes ticks 1920 to 3839, and 3840
        // as well when the end is allowed.
        if (s <= tick && (tick < s + length || (allowAtEnd && tick == s + length)) && measure->GetTrack() == this) {
            if (event->GetPlayedPosition() == tick - s && event->GetNotatedPosition() == tick - s) return false;
            event->SetPositions(tick - s, tick - s);
            // The event stays in the same measure and is placed again in its list to suit the new
            // position.
            measure->InsertEvent(event, nullptr);
            return true;
        }
    }
    CMidiSystem* system = m_part->GetOrAppendSystemAt(tick, allowAtEnd);
    CMidiMeasure* target = system ? system->GetTrackMeasure(this) : nullptr;
    // The target is looked up before the event is detached, so that an event without a place to go
    // stays where it was.
    if (!target) return false;
    std::unique_ptr<CMidiTrackEvent> held = measure ? event->DetachFromMeasure() : nullptr;
    if (!held) return false;  // a detached event belongs to its caller
    const int position = tick - system->GetStartTick();
    held->SetPositions(position, position);
    target->AddEvent(std::move(held));
    return true;
}

bool CMidiTrack::MoveNote(CMidiNote* note, int tick, int length)
{
    if (!note || !m_part || tick < 0) return false;
    // Must be read before the note is moved or split. It covers the whole chain of tied pieces,
    // not just the first one.
    if (length < 0) length = note->GetFullLength(0);
    CMidiMeasure* measure = note->GetMeasure();
    if (measure && measure->GetTrack() == this && note->GetAbsoluteTime() == tick && note->GetFullLength(0) == length) return true;
    if (measure && measure->GetTrack() == this && measure->GetSystem()) {
        const int s = measure->GetSystem()->GetStartTick();
        // The end of the measure is excluded: a note that starts there belongs to the next
        // measure.
        if (s <= tick && tick < s + measure->GetLength()) {
            if (note->GetPlayedPosition() != tick - s || note->GetNotatedPosition() != tick - s) {
                note->SetPositions(tick - s, tick - s);
                measure->InsertEvent(note, nullptr);
            }
            // The length comes after the position, because SetNoteLength works out the room from
            // where the note now starts.
            return SetNoteLength(note, length);
        }
    }
    CMidiSystem* system = m_part->GetOrAppendSystemAt(tick, false);
    CMidiMeasure* target = system ? system->GetTrackMeasure(this) : nullptr;
    if (!target || !measure) return false;
    // Just the first piece is moved here; SetNoteLength then brings the continuation pieces behind
    // it.
    std::unique_ptr<CMidiTrackEvent> held = note->DetachFromMeasure();
    const int position = tick - system->GetStartTick();
    held->SetPositions(position, position);
    target->AddEvent(std::move(held));
    return SetNoteLength(note, length);
}

bool CMidiTrack::SetNoteLength(CMidiNote* note, int length)
{
    CMidiMeasure* measure = note ? note->GetMeasure() : nullptr;
    if (!measure || !m_part) return false;
    const int start = note->GetAbsoluteTime();
    // The ticks from the start of the note to the end of its measure.
    int room = measure->GetLength() - note->GetPlayedPosition();
    // A note that stays whole within its measure, its end event there too, only has its end
    // moved behind it: taking the end event out and adding it again ends the same way.
    if (CMidiDurationEndEvent* end = note->GetEndEvent();
        length >= 0 && length <= room && !note->GetContinuation() && end && end->GetMeasure() == measure) {
        note->SetLengthsAndPlaceEnd(length, length);
        return true;
    }
    // Systems are appended only when the note ends past the part's end: the search is skipped
    // when the note ends in its own system or the part reaches its end.
    const int end = start + std::max(length, 0);
    if (length > room && (m_part->GetSystemCount() == 0 || end > m_part->GetEndTick())) m_part->GetOrAppendSystemAt(end, true);

    // The end event is taken from the old last piece before the chain changes, so that it can be
    // put behind the new last piece.
    std::unique_ptr<CMidiDurationEndEvent> noteOff = note->GetLastPiece()->TakeEndEvent();
    bool ok = true;
    CMidiNote* current = note;
    {
        // The guard is limited to this block and has ended when the end event is put back below.
        CMidiEndEventGuard quiet;
        // A note at position 1440 of a 1920-tick measure with length 3000 becomes pieces of 480,
        // 1920 and 600. A note that ends exactly on the bar line fits, so it gets no empty piece.
        while (room < length) {
            CMidiMeasure* next = current->GetMeasure() ? current->GetMeasure()->GetNext() : nullptr;
            // A measure of no length never gives room: stop rather than split for ever.
            if (!next || next->GetLength() <= 0) {
                ok = false;
                break;
            }
            current->SetLengthsQuietly(room, room);
            // Pieces of the old chain are used again where they exist, and a new one is made when
            // the chain runs out.
            CMidiNote* piece = current->GetContinuation();
            if (!piece) {
                auto made = std::make_unique<CMidiNote>(m_part->NewObjectId(), *current);
                piece = made.get();
                piece->SetPositions(0, 0);
                piece->SetPieceInstrument(current->GetInstrument());
                next->AddEvent(std::move(made));
                current->LinkContinuationQuietly(piece);
            } else {
                piece->SetPositions(0, 0);
                piece->SetPieceInstrument(current->GetInstrument());
                // A piece already in the right measure is just placed again in its list; one from
                // elsewhere changes its owner.
                if (piece->GetMeasure() == next) {
                    next->InsertEvent(piece, nullptr);
                } else if (std::unique_ptr<CMidiTrackEvent> held = piece->DetachFromMeasure()) {
                    next->AddEvent(std::move(held));
                }
            }
            length -= room;
            room = next->GetLength();
            current = piece;
        }
        // The last piece takes what is left. If the loop stopped for lack of a measure, that is
        // more than its room, and the method answers false.
        current->SetLengthsQuietly(length, length);
        // After a shortening, the old chain may be longer than needed. It is cut off here and its
        // pieces are deleted below.
        CMidiNote* rest = current->GetContinuation();
        current->LinkContinuationQuietly(nullptr);
        while (rest) {
            // The next piece is read first, because the current one is destroyed at the end of
            // this loop pass.
            CMidiNote* after = rest->GetContinuation();
            rest->LinkContinuationQuietly(nullptr);
            std::unique_ptr<CMidiTrackEvent> gone = rest->DetachFromMeasure();
            rest = after;
        }
    }
    CMidiNote* last = note->GetLastPiece();
    if (noteOff) {
        // The last piece may have an end event of its own, which has to go before the saved one is
        // set.
        last->DeleteEndEvent();
        last->SetEndEvent(std::move(noteOff));
        // The qualified call runs the base class version directly and passes by an override. It
        // applies to a note of more than one piece.
        if (last != note && last->GetEndEvent()) last->GetEndEvent()->CMidiTrackEvent::SetNotatedPosition(0);
    }
    // Pieces of a chain without a note-off before keep none.
    return ok;
}

CMidiTrackEvent* CMidiTrack::SetEndOfTrack(int tick)
{
    if (!m_part) return nullptr;
    CMidiTrackEvent* eot = GetEndOfTrack();
    if (eot) {
        // The result of the move is not passed on: the caller gets the existing event even if it
        // could not be moved.
        MoveEvent(eot, tick, true);
        return eot;
    }
    return AddEndOfTrack(tick);
}

CMidiTrackEvent* CMidiTrack::AddEndOfTrack(int tick)
{
    if (!m_part) return nullptr;
    CMidiSystem* system = m_part->GetOrAppendSystemAt(tick, true);
    CMidiMeasure* measure = system ? system->GetTrackMeasure(this) : nullptr;
    if (!measure) return nullptr;
    // Starts from a new object with its own id, so calling this on a track that has an end of
    // track would give it a second one.
    auto made = std::make_unique<CMidiMetaEOT>(m_part->NewObjectId());
    made->SetPositions(tick - system->GetStartTick(), tick - system->GetStartTick());
    return measure->AddEvent(std::move(made));
}

CMidiTrackEvent* CMidiTrack::UpdateEndOfTrack(COperationTransaction& transaction, bool atMeasureEnd)
{
    if (!m_part || m_part->IsScoreLinked()) {
        // A new end of track is recorded, so that undoing the edit that made it takes it away.
        if (m_part && !GetEndOfTrack() && transaction.HasHistory()) {
            CMidiMeasure* last = GetLastMeasure();
            // The position is relative to the system, so its length stands for its end.
            if (last && last->GetSystem()) return InsertEndOfTrack(transaction, last, last->GetSystem()->GetLength());
        }
        PlaceEndOfTrackAtEnd();
        return GetEndOfTrack();
    }
    // The end of track belongs behind the last event, in that event's measure: an event at the
    // start of a bar shares its tick with the end of the bar before, which must not keep it.
    CMidiMeasure* measure = GetLastMeasure();
    while (measure && measure->GetEventCount() == 0) measure = measure->GetPrev();
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!system) return GetEndOfTrack();
    int tick = GetLastEventTime();
    if (atMeasureEnd) tick = system->GetEndTick();
    CMidiTrackEvent* eot = GetEndOfTrack();
    if (!eot) return InsertEndOfTrack(transaction, measure, tick - system->GetStartTick());
    if (eot->GetMeasure() == measure) {
        // ChangeTime gets the transaction and the absolute tick, unlike the insertions here, which
        // take a position within the measure.
        eot->ChangeTime(transaction, tick);
        return eot;
    }
    // In another measure: it leaves that one and a new end of track goes into the right one.
    if (transaction.HasHistory()) {
        // The deletion and the insertion form one step, so that undo does not stop between them
        // with no end of track.
        transaction.Begin(0);
        transaction.Add(std::make_unique<COpMidiEventDel>(eot));
        CMidiTrackEvent* moved = InsertEndOfTrack(transaction, measure, tick - system->GetStartTick());
        transaction.End();
        return moved;
    }
    // Without a history the same event object is carried over, so its id stays the same.
    std::unique_ptr<CMidiTrackEvent> detached = eot->GetMeasure()->RemoveEvent(eot);
    if (!detached) return GetEndOfTrack();
    detached->SetPositions(tick - system->GetStartTick(), tick - system->GetStartTick());
    return measure->AddEvent(std::move(detached));
}

void CMidiTrack::PlaceEndOfTrackAtEnd()
{
    // In a MIDI-only part the end of track follows the last event instead; UpdateEndOfTrack sees
    // to that.
    if (m_part && !m_part->IsScoreLinked()) return;
    const CMidiMeasure* last = GetLastMeasure();
    if (last && last->GetSystem()) SetEndOfTrack(last->GetSystem()->GetEndTick());
}

void CMidiTrack::FlushUpdates(bool withGroups)
{
    if (m_part) m_part->FlushUpdates(withGroups);
}

CMidiRangeSelectionObject* CMidiTrack::GetChild(int index) const { return GetMeasureByIndex(index); }

void CMidiTrack::MarkRange(int start, int end, int channelMask)
{
    const int partEnd = m_part ? m_part->GetEndTick() : 0;
    // A range that starts at or behind the end of the part is replaced by -1 and -1, which the
    // loop below takes as open at both ends.
    if (start >= partEnd) SetRange(-1, -1);
    else SetRange(start, end);
    Mark();
    const int from = GetRangeStart();
    const int to = GetRangeEnd();
    for (const auto& measure : m_measures) {
        const CMidiSystem* system = measure->GetSystem();
        const int s = system ? system->GetStartTick() : 0;
        const int e = system ? system->GetEndTick() : 0;
        // The end of a range is exclusive, as is the end of a system: a range from 1920 skips a
        // system that ends at 1920.
        if (from >= 0 && from >= e) continue;
        // Measures stand in system order, so none of the later ones can lie in the range either.
        if (to >= 0 && s >= to) break;
        // The range is passed on relative to the measure and is not clipped: 2000 to 5000 becomes
        // 80 to 3080 for a system that starts at 1920.
        measure->MarkRange(from < 0 ? -1 : from - s, to < 0 ? -1 : to - s, channelMask);
    }
}

bool CMidiTrack::HasMarked() const
{
    if (IsMarked()) return true;
    return std::any_of(m_measures.begin(), m_measures.end(), [](const auto& m) { return m->IsAnyMarked(); });
}

void CMidiTrack::DeleteWithUndo(COperationTransaction& transaction)
{
    // A staff track goes with its staff.
    if (GetScoreStaff()) {
        // The part does the removal, and nothing else of this method runs for such a track.
        if (m_part) m_part->DeleteScoreStaff(transaction, *this);
        return;
    }
    transaction.Begin(IDS_UNDO_REMOVE_MIDI_TRACK);
    // Going from last to first keeps the remaining indexes valid while measures disappear.
    for (int i = GetMeasureCount() - 1; i >= 0; --i)
        if (CMidiMeasure* measure = GetMeasureByIndex(i)) measure->DeleteWithUndo(transaction);
    // The track is deleted last, when its measures have been recorded. Undo runs the other way and
    // needs the track before its measures.
    transaction.Add(std::make_unique<COpMidiTrackDel>(this));
    transaction.End();
}

CMidiTrack* InsertMidiTrack(COperationTransaction& transaction, CMidiPart* part, int index, const CString& name)
{
    if (!part) return nullptr;
    // A score-linked part adds a staff whose partner is the new track.
    if (part->IsScoreLinked()) return part->InsertScoreStaff(transaction, index, name);
    transaction.Begin(IDS_UNDO_ADD_MIDI_TRACK);
    // Reserved beforehand so that the track made by the operation can be found by its id
    // afterwards.
    const LONG id = static_cast<LONG>(transaction.NewObjectId());
    transaction.Add(std::make_unique<COpMidiTrackIns>(part, id, index, name));
    CMidiTrack* track = part->FindTrackById(id);
    if (track) {
        // Gives the new track one measure per system, in system order, which lookups by tick and
        // by index count on.
        for (int s = 0; s < part->GetSystemCount(); ++s) InsertMidiMeasure(transaction, track, part->GetSystemByIndex(s));
    }
    transaction.End();
    return track;
}

// Playback styles --------------------------------------------------------------------------------

bool CMidiTrack::TakesStyles() const
{
    // Without a part there is no first track or drum track to compare with, so styles are
    // accepted.
    if (!m_part) return true;
    return m_part->GetFirstTrack() != this && m_part->GetDrumTrack() != this;
}

void CMidiTrack::AddStyle(CMidiStyle* style)
{
    if (!style || !TakesStyles()) return;
    m_styles->AddStyle(style);
    RefreshStyles();
}

void CMidiTrack::RemoveStyle(int kind)
{
    // When no style of this kind is in the list, the measures are not regenerated for nothing.
    if (!TakesStyles() || !m_styles->FindStyle(kind)) return;
    m_styles->RemoveStyle(kind);
    RefreshStyles();
}

void CMidiTrack::RefreshStyles()
{
    if (!TakesStyles() || !m_part) return;
    // All measures are marked first and then updated in one flush, rather than one flush per
    // measure.
    for (const auto& measure : m_measures) measure->Invalidate(false);
    m_part->FlushUpdates(true);
}

void CMidiTrack::CopyStyles(const CMidiStylesGroup& styles)
{
    // Copies the list without regenerating measures; a caller that needs them updated has to call
    // RefreshStyles.
    if (TakesStyles()) m_styles->CopyFrom(styles);
}

// Whole-measure operations of a MIDI measure: note-group registration, regeneration with its
// clean-up (note overlaps, duplicate tempi), the automatic drum track fill and the distribution of
// a file's events over the tracks of their channels. None of them is recorded for undo.
#include "midi/model/MidiMeasure.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStyles.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/model/Score.h"
#include "tools/drum/DrumData.h"
#include "tools/drum/DrumTrackSettings.h"

#include <algorithm>

namespace {

constexpr int kPanController = 10;
constexpr int kVolumeController = 7;

// Matches in list order, so when a controller occurs several times the first event in the measure
// wins; null when none is found. The cast relies on control-change status being carried by
// CMidiControlEvent objects alone.
CMidiControlEvent* FirstController(const CMidiMeasure& measure, int controller)
{
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure.GetEvent(i);
        if (event->GetStatus() == MIDI_CONTROL_CHANGE && event->GetKind() == controller) return static_cast<CMidiControlEvent*>(event);
    }
    return nullptr;
}

}  // namespace

// Note groups ------------------------------------------------------------------------------------

bool CMidiMeasure::AddNoteGroup(CMidiNoteGroup* group)
{
    if (!group || std::find(m_noteGroups.begin(), m_noteGroups.end(), group) != m_noteGroups.end()) return false;
    m_noteGroups.push_back(group);
    // Groups of equal kind and equal first note time keep the order they were added in, because
    // the sort is stable.
    std::stable_sort(m_noteGroups.begin(), m_noteGroups.end(), NoteGroupPrecedes);
    // The group adds the measure to its own list (its call back here finds the group listed).
    group->RegisterMeasure(this);
    return true;
}

// Erases the entry before telling the group, so that the group's call back into RemoveNoteGroup
// finds nothing and returns false. The mutual removal therefore ends after one round whichever
// side starts it. The group itself is not destroyed.
bool CMidiMeasure::RemoveNoteGroup(CMidiNoteGroup* group)
{
    const auto it = std::find(m_noteGroups.begin(), m_noteGroups.end(), group);
    if (it == m_noteGroups.end()) return false;
    m_noteGroups.erase(it);
    group->UnregisterMeasure(this);
    return true;
}

CMidiNoteGroup* CMidiMeasure::GetNoteGroup(int index) const
{
    return index >= 0 && index < GetNoteGroupCount() ? m_noteGroups[static_cast<size_t>(index)] : nullptr;
}

// Each call erases at least the front entry, so the loop ends, and it holds no iterator that the
// erasure could invalidate.
void CMidiMeasure::RemoveAllNoteGroups()
{
    while (!m_noteGroups.empty()) RemoveNoteGroup(m_noteGroups.front());
}

// Queues the measure; its events are rebuilt later, when the queue is flushed. With now set, the
// styles and groups are told as well. The base group answers by calling Invalidate(false) on the
// measure, which stops before the groups and so cannot recurse. A measure without a part has no
// queue, and nothing happens.
void CMidiMeasure::Invalidate(bool now)
{
    CMidiPart* part = GetPart();
    if (!part) return;
    part->GetUpdateQueue().Enqueue(this);
    if (!now) return;
    // The track's styles bring along the measures they tied to this one.
    if (m_track) m_track->GetStyles().RegenerateMeasure(*this);
    // A group may unregister while it rebuilds: walk a copy.
    const std::vector<CMidiNoteGroup*> groups = m_noteGroups;
    // The copied pointer is first only compared with the current list, and is used only while the
    // group is still registered.
    for (CMidiNoteGroup* group : groups)
        if (std::find(m_noteGroups.begin(), m_noteGroups.end(), group) != m_noteGroups.end()) group->RegenerateMeasure(*this);
}

// Regeneration -----------------------------------------------------------------------------------

void CMidiMeasure::Regenerate(bool applyGroups)
{
    // Only a measure linked to a score measure has something to rebuild from. Without that link
    // the events stay, and just the groups or the sort at the end run.
    if (GetScoreMeasure()) {
        CMidi* song = GetMidi();
        // A conversion set on the song takes over the rebuilding entirely. A measure without a
        // song goes the same way as a song without a conversion.
        if (IMidiConversion* conversion = song ? song->GetConversion() : nullptr) {
            conversion->RegenerateMeasure(*this);
        } else {
            // The MIDI elements rebuild their own events; refreshing re-sorts the list, so walk a
            // copy of it.
            std::vector<CMidiTrackEvent*> events;
            events.reserve(Events().size());
            // Events that carry a note group and note-offs are not refreshed from the score. The
            // collected pointers are plain ones, so no refresh may destroy another event collected
            // here.
            for (const auto& event : Events())
                if (!event->GetNoteGroup() && event->GetStatus() != MIDI_NOTE_OFF) events.push_back(event.get());
            for (CMidiTrackEvent* event : events) RefreshMidiEventFromScore(*event);
        }
    }
    if (applyGroups) ApplyNoteGroups();
    else SortByPlayedTime();
}

void CMidiMeasure::ApplyNoteGroups()
{
    // Without a track there are no styles to ask, and the groups, the clean-up and the final sort
    // are skipped as well.
    if (!m_track) return;
    // The track's styles act on the freshly rebuilt notes before the measure's groups.
    CMidiStylesGroup& styles = m_track->GetStyles();
    styles.ApplyStyles(*this);
    // Sorted again because the order depends on the played time of each group's first note, which
    // can have changed since the group was added. Kind counts first: a crescendo (3) acts before a
    // staccato (8), and that before a trill (13).
    std::stable_sort(m_noteGroups.begin(), m_noteGroups.end(), NoteGroupPrecedes);
    const std::vector<CMidiNoteGroup*> groups = m_noteGroups;
    for (CMidiNoteGroup* group : groups)
        if (std::find(m_noteGroups.begin(), m_noteGroups.end(), group) != m_noteGroups.end()) group->ApplyToMeasure(*this);
    if (m_track) m_track->GetStyles().FinishStyles(*this);
    // Both clean-ups change only events connected with a note group, so a measure with no group
    // registered skips them. They run before the final sort because resolving an overlap can move
    // a note.
    if (!m_noteGroups.empty()) {
        ResolveNoteOverlaps();
        RemoveDuplicateTempos();
    }
    SortByPlayedTime();
}

// Compares each note with the latest one of the same voice and key and shortens, delays or removes
// one of the two when they overlap. Notes of the groups give way first, then notes that groups act
// on; two overlapping notes without any group stay as they are.
void CMidiMeasure::ResolveNoteOverlaps()
{
    std::vector<CMidiNote*> notes;
    for (const auto& event : Events()) {
        if (event->GetStatus() != MIDI_NOTE_ON) continue;
        auto* note = dynamic_cast<CMidiNote*>(event.get());
        if (!note) continue;
        // A piece continuing a piece of this measure is part of that note.
        if (const CMidiNote* prev = note->GetPreviousPiece(); prev && prev->GetMeasure() == this) continue;
        notes.push_back(note);
    }
    // One remembered note per voice (0 to 3) and key (0 to 127), all null at first. The same key
    // in two voices is therefore not compared.
    CMidiNote* last[4][128] = {};
    for (CMidiNote* n : notes) {
        const CMidiInstrument* instrument = n->GetInstrument();
        // A note whose instrument has no bound staff, or a voice outside 0 to 3, is neither
        // changed nor remembered as a predecessor.
        if (!instrument || !instrument->GetBoundStaff()) continue;
        const int voice = instrument->GetBoundVoice();
        if (voice < 0 || voice > 3) continue;
        CMidiNote*& entry = last[voice][n->GetKey() & 0x7F];
        CMidiNote* p = entry;
        // Touching notes do not overlap: with p at 0 and 480 long, n at 480 passes, while n at 479
        // goes on to the cases below.
        if (!p || p->GetPlayedPosition() + p->GetPlayedLength() <= n->GetPlayedPosition()) {
            entry = n;
            continue;
        }
        const int pend = p->GetPlayedPosition() + p->GetPlayedLength();
        const int nend = n->GetPlayedPosition() + n->GetPlayedLength();
        // The note to change and its new length. If fix stays null, both notes are left alone; if
        // it is a group's own note and length is not above 0, it is removed.
        CMidiNote* fix = nullptr;
        int length = 0;
        if (n->GetNoteGroup()) {
            // An ornament note inside a held note starts when the held note ends.
            fix = n;
            // With p ending at 480, n from 240 to 720 becomes 480 to 720 with length 240. If n
            // ended at 400, length would be -80 and n would be removed. A piece that continues an
            // earlier one keeps length 0 and is removed too.
            if (!n->GetPreviousPiece()) {
                n->SetPlayedPosition(pend);
                length = nend - pend;
            }
        } else if (p->GetNoteGroup()) {
            fix = p;
            // The earlier note is cut where the later one starts: p at 100 and n at 160 leave p 60
            // ticks. When both start together, or p has a continuation, length is 0 and p is
            // removed.
            length = p->GetContinuation() ? 0 : n->GetPlayedPosition() - p->GetPlayedPosition();
        } else if (p->HasGroups() && !p->GetContinuation()) {
            // From here on neither note carries a note group itself, so this case and the next can
            // shorten or shift a note but never remove it.
            length = n->GetPlayedPosition() - p->GetPlayedPosition();
            if (length > 0) fix = p;
        } else if (n->HasGroups() && !n->GetPreviousPiece()) {
            length = nend - pend;
            // n moves only if some of it remains: with p ending at 480, n from 400 to 600 becomes
            // 480 to 600, but n ending at 480 or earlier stays put.
            if (length > 0) {
                n->SetPlayedPosition(pend);
                fix = n;
            }
        }
        bool deleted = false;
        if (fix && length > 0) {
            fix->SetPlayedLength(length);
        } else if (fix && fix->GetNoteGroup()) {
            // Nothing of the note remains: it goes, and its tie neighbours are joined.
            CMidiNote* prevTied = fix->GetPreviousTied();
            CMidiNote* nextTied = fix->GetTiedNote();
            deleted = fix == n;
            // RemoveEvent hands over ownership and the reset destroys the note at once, which is
            // why its tie neighbours and the comparison with n were taken before.
            RemoveEvent(fix).reset();
            if (prevTied && nextTied) prevTied->SetTiedNote(nextTied);
        }
        // A removed n must not stay in the table, or the next note on this key would read a
        // destroyed object.
        entry = deleted ? nullptr : n;
    }
}

// In a row of tempo events at one position, those carrying a note group are removed unless they
// come last; those without one stay. With three at tick 240 carrying a group, none and a group,
// only the first goes.
void CMidiMeasure::RemoveDuplicateTempos()
{
    std::vector<CMidiTrackEvent*> tempi;
    for (const auto& event : Events())
        if (event->GetStatus() == MIDI_META && event->GetKind() == MIDI_META_TEMPO) tempi.push_back(event.get());
    // Writing i + 1 < size() keeps an empty list from wrapping around, as size() - 1 would. Only
    // entry i is destroyed, and later rounds no longer read it.
    for (size_t i = 0; i + 1 < tempi.size(); ++i) {
        // Every event followed by one at the same position is not the last of its run.
        if (tempi[i]->GetPlayedPosition() == tempi[i + 1]->GetPlayedPosition() && tempi[i]->GetNoteGroup())
            RemoveEvent(tempi[i]).reset();
    }
}

// Automatic drum track ---------------------------------------------------------------------------

void CMidiMeasure::FillFromDrumPattern(CDrumData* pattern)
{
    CMidi* song = GetMidi();
    CMidiInstrumentList* list = song ? song->GetInstrumentList() : nullptr;
    CMidiInstrument* percussion = list ? list->GetPercussionInstrument() : nullptr;
    // The first measure of the track keeps its pan and volume, or gets them from the instrument.
    std::unique_ptr<CMidiTrackEvent> kept[2];
    const bool first = GetPrev() == nullptr;
    if (first) {
        const int controllers[2] = {kPanController, kVolumeController};
        for (int i = 0; i < 2; ++i) {
            if (CMidiControlEvent* found = FirstController(*this, controllers[i])) {
                // Ownership moves into kept, so the RemoveAllEvents below cannot destroy the
                // controller.
                kept[i] = RemoveEvent(found);
                continue;
            }
            auto made = std::make_unique<CMidiControlEvent>(song ? song->NewObjectId() : 0, controllers[i]);
            made->SetInstrument(percussion);
            // Index 0 is pan and index 1 volume, as in the controllers array. Without a percussion
            // instrument the event keeps the value its constructor gave it.
            if (percussion) made->SetMsb(i == 0 ? percussion->GetPan() : percussion->GetVolume());
            kept[i] = std::move(made);
        }
    }
    RemoveAllNoteGroups();
    RemoveAllEvents();
    // Without a pattern the measure is just emptied.
    if (!pattern) return;
    for (auto& event : kept)
        if (event) AddEvent(std::move(event));
    if (!m_system) return;
    const int m = m_system->GetMeasureTicks();
    const int n = m_system->GetNumerator();
    const CMidiPart* part = GetPart();
    int k = part ? part->GetFirstMeasureNumber(m_system) : 0;
    int offset = 0;
    // The MIDI measure spans a whole system, so the pattern is read once for each score measure in
    // it. k is the measure number given to the pattern, offset the tick where that measure begins:
    // with 1920 ticks per measure, 0, 1920, 3840 and so on.
    for (int measure = 0; measure < m_system->GetMeasureCount(); ++measure, ++k, offset += m) {
        pattern->SeekMeasure(k);
        while (const CDrumEvent* drum = pattern->NextEvent()) {
            const int start = drum->GetTime(m, n);
            // Leaving the loop instead of skipping the event relies on the pattern delivering its
            // events in ascending time.
            if (start >= m) break;
            int length = drum->GetLength(m, n);
            // A note is cut at the end of its score measure: with 1920 ticks, a start of 1800 and
            // a length of 240 leave 120.
            if (start + length > m) length = m - start;
            if (length <= 0) continue;
            auto note = std::make_unique<CMidiNote>(song ? song->NewObjectId() : 0, drum->key, drum->velocity, offset + start, length);
            note->SetNoteInstrument(percussion);
            AddEvent(std::move(note));
        }
    }
}

// Distribution by channel ------------------------------------------------------------------------

void CMidiMeasure::DistributeEventsByChannel(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* defaultTrack)
{
    if (!m_system) return;
    const auto byInstrument = [&](const CMidiInstrument* instrument) {
        // A missing instrument or a channel outside the table gives the default track. A null
        // table entry is returned as it is, and the event then stays where it is.
        if (!instrument) return defaultTrack;
        const int channel = instrument->GetChannel();
        return channel >= 0 && channel < static_cast<int>(tracksByChannel.size()) ? tracksByChannel[static_cast<size_t>(channel)] : defaultTrack;
    };
    // Collected first, because moving an event out changes the list that is being walked.
    std::vector<CMidiTrackEvent*> events;
    for (const auto& event : Events())
        if (event->GetStatus() != MIDI_NOTE_OFF) events.push_back(event.get());
    CMidiPart* part = GetPart();
    CMidiTrack* firstTrack = part ? part->GetFirstTrack() : nullptr;
    for (CMidiTrackEvent* event : events) {
        CMidiTrack* target = defaultTrack;
        bool keySignature = false;
        if (event->IsChannelEvent()) {
            target = byInstrument(event->GetInstrument());
        } else if (event->GetStatus() == MIDI_META) {
            switch (event->GetKind()) {
            case MIDI_META_END_OF_TRACK:
                // This continues the event loop, not the switch: the end-of-track event stays in
                // its track.
                continue;
            case MIDI_META_TEMPO:
            case MIDI_META_TIME_SIGNATURE:
                target = firstTrack;
                break;
            case MIDI_META_KEY_SIGNATURE:
                target = firstTrack;
                keySignature = true;
                break;
            case MIDI_META_INSTRUMENT_NAME:
                // An instrument name follows the channel of its linked instrument, so it lands on
                // the track that gets that instrument's events.
                if (const auto* text = dynamic_cast<const CMidiInstrumentNameText*>(event)) target = byInstrument(text->GetLinkedInstrument());
                break;
            default:
                break;
            }
        }
        // The event stays when its target is null, is this measure's own track or has no measure
        // in this system.
        CMidiMeasure* destination = target && target != m_track ? m_system->GetTrackMeasure(target) : nullptr;
        // The event object itself changes lists; the key signature step below still reads it
        // through the same pointer.
        if (destination && destination != this) destination->AddEvent(RemoveEvent(event));
        if (!keySignature) continue;
        // Every other track of the system takes the same key.
        const auto* key = static_cast<const CMidiMetaKeySignature*>(event);
        for (int index = 0; index < m_system->GetSlotCount(); ++index)
            if (m_system->GetTrackMeasureAt(index) != this) m_system->SetKeySignature(index, key->GetKey(), key->GetMode() != 0);
    }
}

void CMidiTrack::DistributeEvents(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* defaultTrack)
{
    // Distribution only moves events out of this track: the measure list stays as it is.
    for (const auto& measure : m_measures) measure->DistributeEventsByChannel(tracksByChannel, defaultTrack);
}

// Refills the measures from the given system to the end of the track. Measures share the index of
// their system, and both the measures and the settings entries are walked forward only.
void CMidiTrack::RefreshDrumTrack(const CMidiSystem* system)
{
    if (!system || !IsAutoDrumTrack()) return;
    CMidi* song = GetMidi();
    CScore* score = song ? song->GetScore() : nullptr;
    if (!score) return;
    CDrumTrackSettings& settings = score->GetDrumTrackSettings();
    settings.FindMeasure(system->GetIndex());
    CDrumData* piece = nullptr;
    // A null piece means that no entry is left; FillFromDrumPattern then empties the remaining
    // measures.
    if (!settings.NextEntry(piece)) piece = nullptr;
    for (int index = system->GetIndex(); index >= 0 && index < GetMeasureCount(); ++index) {
        // GetLast is inclusive: an entry ending at 3 still serves index 3 and is replaced at index
        // 4. The loop can pass several entries for one measure.
        while (piece && index > piece->GetLast())
            if (!settings.NextEntry(piece)) piece = nullptr;
        m_measures[static_cast<size_t>(index)]->FillFromDrumPattern(piece);
    }
}

// -1 stands for no key, both for the track and for a measure without notes to report. Measures
// giving 60 to 72, nothing and 48 to 64 lead to 48 to 72.
void CMidiTrack::UpdateKeyRange()
{
    m_lowestKey = -1;
    m_highestKey = -1;
    for (const auto& measure : m_measures) {
        int lowest = -1;
        int highest = -1;
        measure->UpdateKeyRange(lowest, highest);
        if (lowest < 0) continue;
        if (m_lowestKey < 0 || lowest < m_lowestKey) m_lowestKey = lowest;
        if (highest > m_highestKey) m_highestKey = highest;
    }
}

void CMidiPart::DistributeMasterTrack(bool byChannel)
{
    CMidiTrack* master = GetFirstTrack();
    if (!master || GetSystemCount() == 0) return;
    // New tracks end with the master track's end-of-track event or, if it has none, with the last
    // system.
    int end = GetLastSystem()->GetEndTick();
    if (const CMidiTrackEvent* eot = master->GetEndOfTrack()) end = eot->GetAbsoluteTime();
    const auto makeTrack = [&](int index) {
        auto made = std::make_unique<CMidiTrack>(NewObjectId(), this, false);
        CMidiTrack* track = InsertTrack(index, std::move(made));
        // A new track needs a measure in every system before events are distributed, since each
        // event moves to the target track's measure in its own system.
        for (int s = 0; s < GetSystemCount(); ++s) track->AppendMeasure(std::make_unique<CMidiMeasure>(NewObjectId()), GetSystemByIndex(s));
        track->SetEndOfTrack(end);
        return track;
    };
    std::vector<CMidiTrack*> slots(16, nullptr);
    CMidiTrack* defaultTrack = master;
    if (byChannel) {
        // One track per channel met, kept in channel order behind the master track.
        for (int m = 0; m < master->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = master->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                const CMidiInstrument* instrument = measure->GetEvent(i)->GetInstrument();
                const int channel = instrument ? instrument->GetChannel() : -1;
                if (channel < 0 || channel > 15 || slots[static_cast<size_t>(channel)]) continue;
                // Index 1 lies right behind the master, and each lower channel that already has a
                // track adds one. With tracks for channels 0 and 9 in place, channel 3 goes to
                // index 2 and pushes channel 9 to 3.
                const auto below = std::count_if(slots.begin(), slots.begin() + channel, [](const CMidiTrack* t) { return t != nullptr; });
                slots[static_cast<size_t>(channel)] = makeTrack(1 + static_cast<int>(below));
            }
        }
        // Events without a usable channel go to the track at index 1, or stay in the master when
        // it is the only track.
        if (GetTrackCount() >= 2) defaultTrack = GetTrack(1);
    } else {
        CMidiTrack* track = makeTrack(GetTrackCount());
        // Every channel leads to the one new track. Tempo, time and key signatures still stay in
        // the master, which is the part's first track.
        std::fill(slots.begin(), slots.end(), track);
        defaultTrack = track;
    }
    master->DistributeEvents(slots, defaultTrack);
}

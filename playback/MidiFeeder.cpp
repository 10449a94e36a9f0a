/*
 * Turns the flat iterator's events into timed engine records and follows them up once the engine
 * has taken them. Prepare seeks the iterator, sizes the sounding lists and does the first fill;
 * Refill then continues from wherever the last fill stopped. The stopping place is kept in the
 * iterator position's own index: non-zero means messages of that event still wait, zero means it
 * is finished. Each record that needs follow-up has an entry in m_pending, which OnTakenEvent
 * works off in order. Removal notices must purge those entries, the highlights and the sounding
 * lists, because they hold raw event pointers.
 */
#include "playback/MidiFeeder.h"

#include "engine/EngineApi.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPortManager.h"
#include "score/model/PlayOrder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr int kConsoleTempoHint = 14;

CMidiNote* AsNoteOn(CMidiTrackEvent* event)
{
    // The mask drops the channel nibble, so 0x93 counts as a note-on just as 0x90 does.
    if (!event || (event->GetStatus() & 0xF0) != MIDI_NOTE_ON) return nullptr;
    return dynamic_cast<CMidiNote*>(event);
}

// The note a note-off ends; null for anything else.
CMidiNote* NoteOfEnd(CMidiTrackEvent* event)
{
    if (!event || !event->IsDurationEnd()) return nullptr;
    auto* end = static_cast<CMidiDurationEndEvent*>(event);
    return dynamic_cast<CMidiNote*>(end->GetOwner());
}

CMidiNote* FirstPieceOf(CMidiTrackEvent* event)
{
    // Gives the on and the off event of a tied or split note the same identity, so that either can
    // be matched to the other.
    if (CMidiNote* note = AsNoteOn(event)) return note->GetFirstPiece();
    if (CMidiNote* note = NoteOfEnd(event)) return note->GetFirstPiece();
    return nullptr;
}

CMidiNote* EarlierPiece(const CMidiNote* note)
{
    // A split piece takes precedence over a tie; null means the note starts afresh.
    return note->GetPreviousPiece() ? note->GetPreviousPiece() : note->GetPreviousTied();
}

CMidiTrack* TrackOf(const tagMidiPosition& position)
{
    CMidiMeasure* measure = position.GetMeasure();
    return measure ? measure->GetTrack() : nullptr;
}

}  // namespace

CMidiFeeder::CMidiFeeder(IMidiFeederOwner* player) : m_player(player) { Reset(); }

CMidiFeeder::~CMidiFeeder()
{
    if (m_buffer) EngineFreeCircularBuffer(m_buffer);
}

void CMidiFeeder::Reset()
{
    if (m_buffer)
        EngineClearCircularBuffer(m_buffer);
    else
        m_buffer = EngineAllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
    // m_nextHandle keeps counting here, so a late notice for a dropped record does not match an
    // entry made after the reset.
    m_pending.clear();
    m_sounding.clear();
    ClearHighlights();
    m_iterator.reset();
    if (m_overlap) std::fill_n(m_overlap.get(), kOverlapTableSize, 0);
}

void CMidiFeeder::ClearHighlights()
{
    // The list is emptied before the player is called, so a callback that changes m_highlighted
    // cannot disturb this loop.
    std::vector<tagMidiPosition> highlighted;
    highlighted.swap(m_highlighted);
    if (m_player)
        for (const tagMidiPosition& position : highlighted) m_player->SendHighlight(position, false);
}

bool CMidiFeeder::CreateIterator(bool toBar, int tick)
{
    ClearHighlights();
    CMidi* song = m_player ? m_player->GetSong() : nullptr;
    if (!song) {
        m_iterator.reset();
        return false;
    }
    const bool usePlayOrders = !m_player->IsRecordingMode() && !m_player->IsShuttleMode();
    // An existing iterator is only sought again, but one built for the other play order mode has
    // to be replaced.
    if (m_iterator && m_iterator->UsesPlayOrders() != usePlayOrders) m_iterator.reset();
    if (!m_iterator) m_iterator = std::make_unique<CMidiFlatIterator>(true, song, usePlayOrders);
    if (toBar)
        m_iterator->SeekToSystemInDirection(true, 0, tick);
    else
        m_iterator->SeekInDirection(true, 0, tick);
    // The iterator already stands on its first event after this call. Fill therefore looks at the
    // current position before it calls Next, or that event would be lost.
    return m_iterator->Next();
}

void CMidiFeeder::MakeSoundingLists()
{
    CMidi* song = m_player ? m_player->GetSong() : nullptr;
    // One empty list per part, indexed by part index; with no song there are no lists, and
    // AddSoundingNote and FlushPartNotes check the bounds.
    m_sounding.assign(song ? static_cast<size_t>(std::max(song->GetPartCount(), 0)) : 0, {});
}

void CMidiFeeder::Prepare()
{
    // Until this first runs there is no overlap table, and IsLastNoteOff lets every note-off
    // through.
    if (!m_overlap) m_overlap = std::make_unique<int[]>(kOverlapTableSize);
    std::fill_n(m_overlap.get(), kOverlapTableSize, 0);
    const bool shuttle = m_player && m_player->IsShuttleMode();
    const int tick = m_player ? m_player->GetPerformanceTick() : 0;
    CreateIterator(shuttle, tick);
    MakeSoundingLists();
    if (shuttle) {
        m_shuttlePosition = tick;
        // The window stays fully open until the first ShuttleTo narrows it.
        m_shuttleLow = INT_MIN;
        m_shuttleHigh = INT_MAX;
    } else {
        // Must be set before Fill, which only ever raises it within one pass.
        m_lastPlayed = tick;
        // The start marker carries no messages and handle 0, so no pending entry belongs to it.
        Put(tick - (m_player ? m_player->GetOffset() : 0), 0, 0, 0, 0);
        if (!Fill() && m_player) m_player->OnRefill();
    }
    EngineSetPending_WM_TAKENEVENT(m_buffer, 0);
}

bool CMidiFeeder::Refill()
{
    if (m_player && m_player->IsShuttleMode()) return FillShuttle();
    // After the last event is put Fill answers false, but playback still counts as running while
    // records wait to be taken.
    return Fill() || !m_pending.empty();
}

// Without the library this answers true, which makes Fill and FillShuttle return before they put
// anything.
bool CMidiFeeder::IsFull() const { return EngineIsBufFull(m_buffer) != 0; }

// The callers here ignore the result and test IsFull beforehand instead.
bool CMidiFeeder::Put(int time, DWORD forward, DWORD backward, uint32_t user1, uint32_t user2)
{
    tagEngineRecord record;
    record.time = time;
    record.forward = forward;
    record.backward = backward;
    record.user1 = user1;
    record.user2 = user2;
    return EnginePutEvent(m_buffer, &record) != 0;
}

uint32_t CMidiFeeder::AddPending(const tagMidiPosition& position)
{
    // The binary search in OnTakenEvent needs the table sorted by handle, which appending at the
    // back keeps as long as the counter rises.
    const uint32_t handle = m_nextHandle++;
    if (m_nextHandle == 0) m_nextHandle = 1;  // 0 is "no notice"
    m_pending.push_back({handle, position});
    return handle;
}

int CMidiFeeder::OverlapIndex(const CMidiNote* note) const
{
    const CMidiInstrument* instrument = note ? note->GetInstrument() : nullptr;
    if (!instrument) return -1;
    // One slot per channel and key: channel 9, key 36 gives 9 * 128 + 36 = 1188, and 16 channels
    // of 128 keys fill the 2048 slots. A note without an instrument has no slot and gives -1.
    const int index = instrument->GetChannel() * 128 + note->GetKey();
    return index >= 0 && index < kOverlapTableSize ? index : -1;
}

int CMidiFeeder::GetSongPerformanceEnd() const
{
    CMidi* song = m_player ? m_player->GetSong() : nullptr;
    if (!song) return 0;
    // Without an iterator this applies the same rule as CreateIterator, so both measure the song
    // in the same mode.
    const bool playOrders = m_iterator ? m_iterator->UsesPlayOrders() : !m_player->IsRecordingMode() && !m_player->IsShuttleMode();
    LONGLONG end = 0;
    for (int p = 0; p < song->GetPartCount(); ++p) {
        CMidiPart* part = song->GetPart(p);
        if (!part) continue;
        std::unique_ptr<CPlayOrder> order = playOrders ? part->CreatePlayOrder() : nullptr;
        end = std::max<LONGLONG>(end, order ? order->GetTotalLength() : part->GetEndTick());
    }
    // The sum is kept in 64 bits and capped, since repeats can make the played length much longer
    // than the score.
    return static_cast<int>(std::min<LONGLONG>(end, INT_MAX));
}

bool CMidiFeeder::IsSkipped(const tagMidiPosition& position, int playedTime, int rangeEnd) const
{
    CMidiTrackEvent* event = position.event;
    CMidiNote* noteOn = AsNoteOn(event);
    // Only note-ons are cut at the range end itself. With an end of 1920 a note-off at 1920 is
    // still put, while a note starting there is not.
    if (noteOn && rangeEnd >= 0 && playedTime >= rangeEnd) return true;
    if (event->GetStatus() == MIDI_META && event->GetKind() == MIDI_META_TEMPO) {
        CMidi* song = m_player->GetSong();
        // Tempo events count only when they lie in the song's first track.
        if (event->GetTrack() != (song ? song->GetFirstTrack() : nullptr)) return true;
    }
    if (event->GetMessageCount() <= 0) return true;
    if (noteOn) {
        // A tied continuation sounds on from its earlier piece, unless a jump came between them.
        if (const CMidiNote* earlier = EarlierPiece(noteOn)) {
            // No jump can fall inside a bar, so within one measure the earlier piece is still
            // sounding.
            if (earlier->GetMeasure() == noteOn->GetMeasure()) return true;
            CMidiTrackIterator* current = m_iterator->GetCurrent();
            CMidiSystem* before = current ? current->GetAdjacentSystem() : nullptr;
            // Across a bar line the earlier piece must lie in the system the iterator names as
            // adjacent. For a tie from bar 4 into bar 5, arriving from bar 4 skips the second
            // piece, while a jump into bar 5 from elsewhere strikes it again.
            if (before && earlier->GetMeasure() && earlier->GetMeasure()->GetSystem() == before) return true;
        }
    }
    return false;
}

void CMidiFeeder::AddSoundingNote(const tagMidiPosition& position)
{
    CMidiNote* note = AsNoteOn(position.event);
    CMidiPart* part = position.GetPart();
    if (!note || !part) return;
    const int part_index = part->GetIndex();
    // The first piece stands for the whole tied chain, so that IsLastNoteOff finds it from
    // whichever piece ends.
    if (part_index >= 0 && part_index < static_cast<int>(m_sounding.size()))
        m_sounding[static_cast<size_t>(part_index)].push_back(note->GetFirstPiece());
    const int index = OverlapIndex(note);
    CMidiDurationEndEvent* end = note->GetLastEndEvent();
    // Keeps the latest end among the notes started on this channel and key, taken from the end of
    // the whole chain.
    if (m_overlap && index >= 0 && end) m_overlap[index] = std::max(m_overlap[index], end->GetAbsoluteTime());
}

// Does more than test: it also takes the note off its sounding list, even when the note-off is
// then left out. Suppose one note lasts from 0 to 480 and another of the same key from 240 to 960.
// The slot holds 960, so the off at 480 is dropped and the one at 960 is put. Ends that belong to
// no note are let through.
bool CMidiFeeder::IsLastNoteOff(const tagMidiPosition& position)
{
    CMidiNote* note = NoteOfEnd(position.event);
    if (note) {
        CMidiNote* first = note->GetFirstPiece();
        for (auto& list : m_sounding) {
            auto found = std::find(list.begin(), list.end(), first);
            if (found != list.end()) {
                list.erase(found);
                break;
            }
        }
    }
    const int index = OverlapIndex(note);
    if (!m_overlap || !note || index < 0) return true;
    return position.event->GetAbsoluteTime() >= m_overlap[index];
}

bool CMidiFeeder::FlushPartNotes(int engineTick, const tagMidiPosition& marker)
{
    // Answers true when no note of the part is left to end, and false when the buffer filled up
    // first; the remaining notes stay listed for the next call.
    CMidiPart* part = marker.GetPart();
    if (!part || part->GetIndex() < 0 || part->GetIndex() >= static_cast<int>(m_sounding.size())) return true;
    std::vector<CMidiNote*>& list = m_sounding[static_cast<size_t>(part->GetIndex())];
    size_t handled = 0;
    for (; handled < list.size() && !IsFull(); ++handled) {
        CMidiDurationEndEvent* end = list[handled]->GetLastEndEvent();
        // A note without an end event is counted as handled and leaves the list without a record.
        if (!end) continue;
        tagMidiPosition position;
        // Index 1 makes TakeEvent treat this record like an ordinary note end, so the highlight
        // goes out as well.
        position.Set(end, marker.GetMeasure(), 1);
        const uint32_t handle = AddPending(position);
        Put(engineTick, end->GetShortMessage(1), end->GetShortMessage(-1), handle, handle);
    }
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(handled));
    return list.empty();
}

bool CMidiFeeder::LoopJump(int tick)
{
    if (!m_player || !m_player->IsLoopOn()) return false;
    const int offset = m_player->GetOffset();
    const int start = m_player->MoveToRangeStart();
    // The record sits at the old time and carries the new one. With offset 480, a jump from tick
    // 3840 to a start of 960 is put at 3360 with 480 as its target.
    const DWORD word = PackCommand24(ENGINE_CMD_JUMP, static_cast<uint32_t>(start - offset));
    Put(tick - offset, word, word, 0, 0);
    // Time starts again from the range start, so the old high-water mark, the sounding lists and
    // the overlap ends no longer apply.
    m_lastPlayed = start;
    MakeSoundingLists();
    CreateIterator(false, start);
    if (m_overlap) std::fill_n(m_overlap.get(), kOverlapTableSize, 0);
    return true;
}

bool CMidiFeeder::Fill()
{
    CMidi* song = m_player ? m_player->GetSong() : nullptr;
    if (!song || !m_iterator) return false;
    if (m_iterator->IsAtEnd()) {
        // Nothing left: the loop starts over at the song's performance end (a song with nothing to
        // play does not loop).
        // Never before a record already put: the buffer stays in time order even where events lie
        // past the part's bars (bars of no length).
        if (!LoopJump(std::max(GetSongPerformanceEnd(), m_lastPlayed)) || m_iterator->IsAtEnd()) return false;
    }
    if (IsFull()) return true;
    const int offset = m_player->GetOffset();
    const int rangeEnd = m_player->GetRangeEndPerformance();
    // True when the last fill broke off inside an event, or when CreateIterator has just placed
    // the iterator on one.
    bool resume = m_iterator->IsValid() && m_iterator->GetPosition().index >= 1;
    for (;;) {
        // Tested before Next, so the iterator does not advance to an event for which there is no
        // room.
        if (IsFull()) return true;
        // Running out of events still counts as a successful fill; the next call finds the
        // iterator at its end and decides about the loop.
        if (!resume && !m_iterator->Next()) return true;
        resume = false;
        tagMidiPosition& position = m_iterator->GetPosition();
        const int played = m_iterator->GetPlayedTime();
        const int engineTick = played - offset;
        // Strictly later than the range end, so events exactly on it still pass through. Without a
        // loop this answers false and the fill stops here.
        if (rangeEnd >= 0 && rangeEnd < played) return LoopJump(rangeEnd);
        m_lastPlayed = std::max(m_lastPlayed, played);
        if (position.IsMarker()) {
            if (m_overlap) std::fill_n(m_overlap.get(), kOverlapTableSize, 0);
            // The note-offs go in ahead of the marker's own record. If the buffer fills first, the
            // marker stays the current position and its index is left alone.
            if (position.GetPart() && !FlushPartNotes(engineTick, position)) return true;
            tagMidiPosition copy = position;
            Put(engineTick, 0, 0, AddPending(copy), 0);
            position.index = 0;
            continue;
        }
        CMidiTrackEvent* event = position.event;
        if (!event || position.index < 1 || IsSkipped(position, played, rangeEnd)) {
            position.index = 0;
            continue;
        }
        // Done with the first message only, so an event resumed at a later message is not entered
        // in the lists twice.
        if (position.index == 1) {
            if (AsNoteOn(event)) {
                AddSoundingNote(position);
            } else if (event->IsDurationEnd() && !IsLastNoteOff(position)) {
                position.index = 0;
                continue;
            }
        }
        const int count = event->GetMessageCount();
        for (int i = position.index; i <= count; ++i) {
            if (IsFull()) {
                // For an event of three messages with room for two, index becomes 3 and the next
                // call goes on with the third.
                position.index = i;
                return true;
            }
            tagMidiPosition copy = position;
            copy.index = i;
            Put(engineTick, event->GetShortMessage(i), 0, AddPending(copy), 0);
        }
        position.index = 0;
    }
}

bool CMidiFeeder::FillShuttle()
{
    CMidi* song = m_player ? m_player->GetSong() : nullptr;
    if (!song || !m_iterator || m_iterator->IsAtEnd()) return false;
    if (IsFull()) return true;
    int put = 0;
    // Any non-zero index means unfinished, because a backward walk stores it negated.
    bool resume = m_iterator->IsValid() && m_iterator->GetPosition().index != 0;
    for (;;) {
        if (!resume && !m_iterator->Next()) break;
        resume = false;
        tagMidiPosition& position = m_iterator->GetPosition();
        CMidiTrackEvent* event = position.event;
        if (!event) continue;
        const int time = m_iterator->GetPlayedTime();
        const bool forward = m_iterator->IsForward();
        if (time < m_shuttleLow || time > m_shuttleHigh) {
            // Past the far edge in the walking direction the event is left current for the next
            // move; events short of the near edge are passed over for good.
            if (forward ? time > m_shuttleHigh : time < m_shuttleLow) break;  // waits for the next move
            position.index = 0;
            continue;
        }
        CMidiNote* noteOn = AsNoteOn(event);
        if (event->GetStatus() == MIDI_META || event->GetMessageCount() <= 0 || (noteOn && EarlierPiece(noteOn))) {
            position.index = 0;
            continue;
        }
        const int count = event->GetMessageCount();
        for (int k = std::max(std::abs(position.index), 1); k <= count; ++k) {
            if (IsFull()) {
                // The sign records the direction: stopping before message 2 leaves 2 going forward
                // and -2 going backward, and the loop start above takes the absolute value.
                position.index = forward ? k : -k;
                return true;
            }
            // Each record carries the message for both directions. Handle 0 means that shuttling
            // leaves no pending entries, and so no highlights or position updates from TakeEvent.
            Put(time, event->GetShortMessage(k), event->GetShortMessage(-k), 0, 0);
            ++put;
        }
        position.index = 0;
    }
    return put > 0;
}

void CMidiFeeder::ShuttleTo(int tick)
{
    tick = std::max(tick, 0);
    CMidi* song = m_player ? m_player->GetSong() : nullptr;
    if (!song || !m_iterator) {
        m_shuttlePosition = tick;
        return;
    }
    const int old = m_shuttlePosition;
    // A turn happens only on a real move against the iterator's direction. Going from 960 to 480
    // while walking forward empties the buffer of records meant for the old direction, sets the
    // engine to 960, then reverses both buffer and iterator.
    if (tick != old && (tick >= old) != m_iterator->IsForward()) {
        EngineClearCircularBuffer(m_buffer);
        m_player->GoToTime(old);
        EngineCBufSetDir(m_buffer, tick < old ? -1 : 1);
        m_iterator->SetDirection(tick >= old);
    }
    // The window spans the old and new positions whichever way the move went, here 480 to 960.
    m_shuttleLow = std::min(tick, old);
    m_shuttleHigh = std::max(tick, old);
    m_shuttlePosition = tick;
    FillShuttle();
}

bool CMidiFeeder::IsForward() const { return m_iterator ? m_iterator->IsForward() : true; }

void CMidiFeeder::OnTakenEvent(uint32_t handle)
{
    auto found = std::lower_bound(m_pending.begin(), m_pending.end(), handle,
                                  [](const Pending& entry, uint32_t h) { return entry.handle < h; });
    if (handle != 0 && found != m_pending.end() && found->handle == handle) {
        // One notice settles all earlier entries too: with 5, 6, 7 and 8 pending, a notice for 7
        // handles 5, 6 and 7 and leaves 8.
        const size_t count = static_cast<size_t>(found - m_pending.begin()) + 1;
        for (size_t i = 0; i < count && !m_pending.empty(); ++i) {
            // Copied before the pop, which destroys the entry.
            const tagMidiPosition position = m_pending.front().position;
            m_pending.pop_front();
            if (position.event) TakeEvent(position);
        }
    }
    // Also reached when the handle is 0 or unknown.
    EngineSetPending_WM_TAKENEVENT(m_buffer, 0);
}

void CMidiFeeder::TakeEvent(const tagMidiPosition& position)
{
    CMidiTrackEvent* event = position.event;
    if (!m_player || !event) return;
    if (CMidiPart* part = position.GetPart()) {
        const int tick = position.GetScoreTick();
        m_player->SetPartPosition(part->GetIndex(), tick);
        // The player's own score position follows part 0; other parts move it only while part 0
        // has no position yet.
        if (part->GetIndex() == 0 || m_player->GetPartPosition(0) < 0) m_player->SetScorePosition(tick);
    }
    // An event with several messages has one record for each, but its side effects belong to the
    // first alone.
    if (position.index != 1) return;
    if (AsNoteOn(event)) {
        m_player->SendHighlight(position, true);
        m_highlighted.push_back(position);
        return;
    }
    if (event->IsDurationEnd()) {
        m_player->SendHighlight(position, false);
        CMidiNote* first = FirstPieceOf(event);
        auto found = std::find_if(m_highlighted.begin(), m_highlighted.end(),
                                  [first](const tagMidiPosition& on) { return FirstPieceOf(on.event) == first; });
        // Ends that belong to no note have a null first piece, which must not be taken as a match.
        if (first && found != m_highlighted.end()) m_highlighted.erase(found);
        return;
    }
    const int status = event->GetStatus() & 0xF0;
    CMidiInstrument* instrument = event->GetInstrument();
    if (status == MIDI_PROGRAM_CHANGE) {
        if (auto* program = dynamic_cast<CMidiProgramChange*>(event); program && instrument)
            GetMidiPortManager().SetProgram(program->GetProgram(), instrument);
    } else if (event->GetStatus() == MIDI_META && event->GetKind() == MIDI_META_TEMPO) {
        // While the user's tempo is in force, the song's tempo events leave the player's copy
        // alone.
        if (auto* tempo = dynamic_cast<CMidiTempo*>(event); tempo && !m_player->IsTempoOverridden()) {
            m_player->SetTempoCopy(tempo->GetMicroseconds());
            if (CMidi* song = m_player->GetSong()) song->UpdateMidiViews(kConsoleTempoHint, nullptr);
        }
    } else if (status == MIDI_CONTROL_CHANGE && instrument) {
        if (auto* control = dynamic_cast<CMidiControlEvent*>(event)) {
            // Takes the upper seven bits of a 14-bit value: 8192 gives 64 and 12800 gives 100.
            const int value = control->GetValue() >> 7 & 0x7F;
            // Controller 10 is pan and 7 is volume; a setting the user made by hand is not
            // overwritten by the song.
            if (control->GetController() == 10 && !instrument->IsPanByUser()) GetMidiPortManager().SetPan(value, instrument);
            if (control->GetController() == 7 && !instrument->IsVolumeByUser()) GetMidiPortManager().SetVolume(value, instrument);
        }
    }
}

void CMidiFeeder::AddTrack(CMidiTrack* track)
{
    if (m_iterator) m_iterator->AddTrack(track);
}

void CMidiFeeder::OnTrackRemoved(CMidiTrack* track)
{
    // Must run while the track's measures and notes still exist, since the tests read through
    // them. Highlights are dropped without an off notice to the views.
    std::erase_if(m_highlighted, [track](const tagMidiPosition& p) { return TrackOf(p) == track; });
    std::erase_if(m_pending, [track](const Pending& p) { return TrackOf(p.position) == track; });
    for (auto& list : m_sounding) std::erase_if(list, [track](const CMidiNote* note) { return note->GetTrack() == track; });
    if (m_iterator) m_iterator->RemoveTrack(track);
}

void CMidiFeeder::OnEventRemoved(CMidiTrackEvent* event)
{
    auto found = std::find_if(m_highlighted.begin(), m_highlighted.end(), [event](const tagMidiPosition& p) { return p.event == event; });
    if (found != m_highlighted.end()) m_highlighted.erase(found);
    // The remaining entries keep their order, so the search by handle still works; a notice for an
    // erased handle is ignored, and older entries wait for the next one.
    std::erase_if(m_pending, [event](const Pending& p) { return p.position.event == event; });
    for (auto& list : m_sounding) std::erase(list, event);
    if (m_iterator) m_iterator->OnEventRemoved(event);
}

void CMidiFeeder::OnSongRemoved(CMidi* song)
{
    // Only the song being played matters; the removal of another leaves the feeder as it is.
    if (!m_player || song != m_player->GetSong()) return;
    m_iterator.reset();
    m_pending.clear();
    m_sounding.clear();
    ClearHighlights();
}

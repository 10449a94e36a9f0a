/*
 * Turns the bytes of a standard MIDI file, bare or inside a RIFF container, into the parts,
 * tracks, bars and events of a song. The track chunks are located first and then merged by time,
 * because the tracks share the channel state: a note begun in one track can be ended from another,
 * and a program change sets the instrument for later events of its channel. ReadEvent hands each
 * event to the reader for its kind, and bars are appended as times reach them. An event that can't
 * be placed drops its own track, while malformed data fails the read and empties the song.
 */
#include "midi/convert/MidiFileReader.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "platform/core/ByteReader.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <functional>

namespace {

// A track waiting in the reading order: time (below 2^32: a track reads on only up to 2^31 - 1
// and a delta adds less than 2^31) and sequence (kept within 32 bits) in one key.
struct tagWaitingTrack {
    ULONGLONG key;
    // Place of the track in m_states, so an entry stays small enough to move around the heap by
    // value.
    size_t index;
};

// Subtracting INT_MIN shifts the signed sequence to 0 .. 2^32 - 1, so that negative sequences sort
// below positive ones in an unsigned compare. At time 480 the sequence -1 gives the low half
// 0x7FFFFFFF and 0 gives 0x80000000, and a difference in time outweighs both.
ULONGLONG WaitingKey(LONGLONG time, LONGLONG sequence)
{
    return (static_cast<ULONGLONG>(time) << 32) | static_cast<ULONGLONG>(sequence - static_cast<LONGLONG>(INT_MIN));
}

// The tags are compared with values read by ReadBE32, also inside the RIFF container, whose chunk
// sizes are little-endian.
constexpr DWORD kTagRiff = MidiChunkTag("RIFF");
constexpr DWORD kTagRmid = MidiChunkTag("RMID");
constexpr DWORD kTagData = MidiChunkTag("data");
constexpr DWORD kTagHeader = MidiChunkTag("MThd");
constexpr DWORD kTagTrack = MidiChunkTag("MTrk");

// Four printable letters: the id of a chunk of some other type, which readers skip.
bool IsChunkId(DWORD tag)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const DWORD c = (tag >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Makes an empty event of the class that fits the meta type; ReadMeta fills it from the data bytes
// after placing it. A type without a class of its own keeps its number and raw data in a
// CMidiMetaData, so the result is never null.
std::unique_ptr<CMidiTrackEvent> CreateMetaEvent(LONG id, int type)
{
    switch (type) {
    case MIDI_META_SEQUENCE_NUMBER: return std::make_unique<CMidiMetaNumber>(id, 2, type);
    case MIDI_META_TEXT:
    case MIDI_META_MARKER:
    case MIDI_META_CUE_POINT:
    case MIDI_META_PROGRAM_NAME:
    case MIDI_META_DEVICE_NAME: return std::make_unique<CMidiMetaText>(id, type);
    case MIDI_META_COPYRIGHT: return std::make_unique<CMidiCopyrightText>(id);
    case MIDI_META_TRACK_NAME: return std::make_unique<CMidiTrackNameText>(id);
    case MIDI_META_INSTRUMENT_NAME: return std::make_unique<CMidiInstrumentNameText>(id);
    case MIDI_META_LYRIC: return std::make_unique<CMidiLyricText>(id);
    case MIDI_META_CHANNEL_PREFIX:
    case MIDI_META_PORT_PREFIX: return std::make_unique<CMidiMetaNumber>(id, 1, type);
    case MIDI_META_TEMPO: return std::make_unique<CMidiTempo>(id);
    case MIDI_META_SMPTE_OFFSET: return std::make_unique<CMidiMetaSMPTE>(id);
    case MIDI_META_TIME_SIGNATURE: return std::make_unique<CMidiTimeSignature>(id);
    case MIDI_META_KEY_SIGNATURE: return std::make_unique<CMidiMetaKeySignature>(id);
    default: return std::make_unique<CMidiMetaData>(id, type);
    }
}

// Expects a status from 0x80 to 0xEF, which ReadEvent ensures; with the other six kinds listed,
// the default can only be a pitch bend.
std::unique_ptr<CMidiTrackEvent> CreateChannelEvent(LONG id, int status)
{
    switch (status & 0xF0) {
    case MIDI_NOTE_OFF: return std::make_unique<CMidiNote>(id, MIDI_NOTE_OFF);
    case MIDI_NOTE_ON: return std::make_unique<CMidiNote>(id, MIDI_NOTE_ON);
    case MIDI_KEY_PRESSURE: return std::make_unique<CMidiKeyPressure>(id);
    case MIDI_CONTROL_CHANGE: return std::make_unique<CMidiControlEvent>(id);
    case MIDI_PROGRAM_CHANGE: return std::make_unique<CMidiProgramChange>(id);
    case MIDI_CHANNEL_PRESSURE: return std::make_unique<CMidiChannelPressure>(id);
    default: return std::make_unique<CMidiPitchBend>(id);
    }
}

// Restores the heap order below i when the entry there may have become too large. The entry is
// held aside while smaller children move up, and is written once at its final place. The index
// must be valid, so callers check for an empty heap first.
void SiftDownWaiting(std::vector<tagWaitingTrack>& heap, size_t i)
{
    const tagWaitingTrack item = heap[i];
    const size_t count = heap.size();
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= count) break;
        // Takes the right child only if there is one and it has the smaller key; the last parent
        // may have a left child alone.
        child += child + 1 < count && heap[child + 1].key < heap[child].key ? 1 : 0;
        if (heap[child].key >= item.key) break;
        heap[i] = heap[child];
        i = child;
    }
    heap[i] = item;
}

// Gives the waiting tracks the sequences -n .. -1 in their order and answers -n, from where the
// sequence goes on down (for reads of more than 2^31 events).
LONGLONG RenumberWaiting(std::vector<tagWaitingTrack>& heap)
{
    std::vector<tagWaitingTrack*> order;
    for (tagWaitingTrack& entry : heap) order.push_back(&entry);
    // The low halves carry the shifted sequences, which sort in the same order as the sequences
    // themselves.
    const auto sequenceOf = [](const tagWaitingTrack* e) { return static_cast<LONGLONG>(e->key & 0xFFFFFFFFu); };
    std::sort(order.begin(), order.end(), [&](const tagWaitingTrack* a, const tagWaitingTrack* b) { return sequenceOf(a) < sequenceOf(b); });
    const LONGLONG count = static_cast<LONGLONG>(order.size());
    for (LONGLONG rank = 0; rank < count; ++rank) {
        tagWaitingTrack& entry = *order[static_cast<size_t>(rank)];
        // Three waiting tracks get -3, -2 and -1, and the next sequence handed out is -4. Times
        // and relative order stay as they were, so the entries keep their places and the heap
        // needs no rebuilding.
        entry.key = WaitingKey(static_cast<LONGLONG>(entry.key >> 32), rank - count);
    }
    return -count;
}

}  // namespace

// Only the path is taken here; ReadFile loads the contents, so a missing file shows up there and
// not at construction.
CMidiFileReader::CMidiFileReader(const CString& path) : m_buffer(path.GetString()) {}

CMidiFileReader::CMidiFileReader(std::vector<BYTE> bytes) : m_buffer(std::move(bytes)) {}

CMidiFileReader::~CMidiFileReader() = default;

// Moves to the end of the data before setting the error, so the position left behind is where the
// bytes ran out and not where the broken item began.
bool CMidiFileReader::FailUnexpectedEnd()
{
    m_buffer.SetPosition(m_buffer.GetSize());
    return m_buffer.SetError(IDS_MIDI_UNEXPECTED_END);
}

// Picks the message for the reason the load failed. The size limit is given in units of 2^20
// bytes, hence the shift by 20.
bool CMidiFileReader::FailLoading()
{
    switch (m_buffer.GetLoadFailure()) {
    case FileReadFailure::NotRegularFile:
        return m_buffer.SetError(IDS_MIDI_FILE_NOT_REGULAR);
    case FileReadFailure::TooLarge: {
        CString text;
        text.Format(LoadStringText(IDS_MIDI_FILE_TOO_LARGE).GetString(), static_cast<unsigned>(CMidiByteBuffer::kMaxFileSize >> 20));
        return m_buffer.SetErrorText(text);
    }
    case FileReadFailure::Unreadable: {
        CString text;
        text.Format(LoadStringText(IDS_CANNOT_READ_FILE).GetString(), m_buffer.GetFileName().GetString());
        return m_buffer.SetErrorText(text);
    }
    default:
        return m_buffer.SetError(IDS_MIDI_FILE_NOT_EXIST);
    }
}

// Reads the whole song, replacing the parts it had. Each failing path removes all parts, so the
// caller gets either a read song or an empty one, not half of each. True can still come with an
// error set, when a track was dropped because its time grew too large.
bool CMidiFileReader::ReadFile(CMidi& song)
{
    m_song = &song;
    m_buffer.ClearError();
    // Without a file name the buffer already holds the bytes given to the constructor, and nothing
    // is loaded.
    if (!m_buffer.GetFileName().IsEmpty() && !m_buffer.LoadFile()) {
        song.RemoveAllParts();
        return FailLoading();
    }
    if (m_buffer.GetSize() <= 7) {
        // Too short for any header: the file was cut (an empty file too).
        song.RemoveAllParts();
        return FailUnexpectedEnd();
    }
    m_buffer.SetPosition(0);
    DWORD tag = 0;
    m_buffer.ReadBE32(tag);
    if (tag != kTagRiff) {
        m_buffer.SetPosition(0);
    } else {
        (void)m_buffer.ReadLE32();
        // The container's own length has been read only to step over it; what follows must be the
        // form type.
        DWORD form = 0;
        if (!m_buffer.ReadBE32(form) || form != kTagRmid) {
            song.RemoveAllParts();
            return false;
        }
        DWORD id = 0;
        DWORD size = 0;
        bool found = false;
        // Looks for the data chunk, passing over others. Each turn needs the eight bytes of an id
        // and a size, and a size larger than the rest is cut to it, so the scan moves forward and
        // ends. When the chunk is found the position is on its contents, where the MIDI header is
        // expected.
        while (m_buffer.GetRemaining() > 7) {
            m_buffer.ReadBE32(id);
            size = m_buffer.ReadLE32();
            if (id == kTagData) {
                found = true;
                break;
            }
            const size_t skip = std::min<size_t>(size, m_buffer.GetRemaining());
            m_buffer.SetPosition(m_buffer.GetPosition() + skip);
            // An odd-sized chunk is followed by a zero pad byte; writers that leave it out are
            // read as well.
            if ((size & 1) && m_buffer.GetRemaining() > 0 && m_buffer.GetData()[m_buffer.GetPosition()] == 0)
                m_buffer.SetPosition(m_buffer.GetPosition() + 1);
        }
        if (!found) {
            song.RemoveAllParts();
            return false;
        }
    }
    // The states and tracks hold pointers into the parts, so they are cleared together with them.
    if (!ReadMidiChunks()) {
        song.RemoveAllParts();
        m_states.clear();
        m_tracks.clear();
        return false;
    }
    return true;
}

// Sets the song's ticks per quarter from the header's division word. With the top bit clear the
// word is that number. With it set, 0xE728 means 25 frames of 40 ticks, 1000 ticks a second, and
// so 500 a quarter.
bool CMidiFileReader::ReadDivision(WORD division)
{
    int ticks = division;
    if (division & 0x8000) {
        // Frames per second (a negative byte; 29.97 is counted as 30) x ticks per frame: ticks a
        // second, half of them a quarter at the default 120 beats a minute.
        int fps = -static_cast<int>(static_cast<signed char>(division >> 8));
        if (fps == 29) fps = 30;
        ticks = fps * (division & 0xFF) / 2;
    }
    // A division that comes to 0 leaves the song's own value in place.
    if (ticks >= 1) m_song->SetDivision(ticks);
    return true;
}

// Reads from the MIDI header at the current position to the last track. The steps depend on each
// other: the tracks must exist before their chunk headers are tied to them, and all the headers
// must be read before the merge can start.
bool CMidiFileReader::ReadMidiChunks()
{
    m_song->RemoveAllParts();
    m_tracks.clear();
    m_states.clear();
    for (tagMidiChannelState& channel : m_channels) channel = tagMidiChannelState();
    const size_t headerStart = m_buffer.GetPosition();
    DWORD length = 0;
    if (!m_buffer.ReadChunkHeader(kTagHeader, length) || length < 6) {
        m_buffer.SetPosition(headerStart);
        return m_buffer.SetError(IDS_NOT_MIDI_FILE);
    }
    // A header may be longer than the six bytes used here; the rest is skipped by its declared
    // length.
    const size_t headerEnd = m_buffer.GetPosition() + length;
    WORD format = 0, count = 0, division = 0;
    if (!m_buffer.ReadBE16(format) || !m_buffer.ReadBE16(count) || !m_buffer.ReadBE16(division)) return FailUnexpectedEnd();
    ReadDivision(division);
    // A header that announces no tracks gives an empty song, not an error.
    if (count < 1) return true;
    if (headerEnd > m_buffer.GetSize()) return FailUnexpectedEnd();
    m_buffer.SetPosition(headerEnd);
    // Every track needs at least its eight-byte chunk header.
    if (static_cast<size_t>(count) * 8 > m_buffer.GetRemaining()) return m_buffer.SetError(IDS_MIDI_WRONG_TRACK_HEADER);
    // The count was checked against the file size just above, before anything is made for it: 1000
    // announced tracks need at least 8000 more bytes.
    if (!CreateTracks(format, count)) return false;
    if (!ReadTrackHeaders(count)) return false;
    return ReadTracks();
}

// Makes the tracks up front, so that m_tracks[i] is the one for the i-th track chunk. Formats 0
// and 1 put them all in one part, sharing its bars; from format 2 on each track gets a part, and
// with it bars of its own.
bool CMidiFileReader::CreateTracks(int format, int count)
{
    CMidiPart* part = m_song->CreatePart(0);
    if (!part || !part->GetFirstTrack()) return false;
    // A new part brings its first track along, so the loop starts at 1.
    m_tracks.push_back(part->GetFirstTrack());
    for (int i = 1; i < count; ++i) {
        CMidiTrack* track = nullptr;
        if (format >= 2) {
            CMidiPart* own = m_song->CreatePart(m_song->GetPartCount());
            track = own ? own->GetFirstTrack() : nullptr;
        } else {
            track = part->AppendTrack(std::make_unique<CMidiTrack>(m_song->NewObjectId(), part, false));
        }
        if (!track) return false;
        m_tracks.push_back(track);
    }
    if (format == 0) m_song->SetArranged(false);
    return true;
}

// Finds each track chunk and records where its events lie, without reading them. Only the first
// delta is read, since the merge needs a time for each track before it can choose the first one.
bool CMidiFileReader::ReadTrackHeaders(int count)
{
    // Sized once for the whole read: pending notes store an index worked out from a state's
    // address, and references to states are held while events are read.
    m_states.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        DWORD size = 0;
        for (;;) {
            const size_t start = m_buffer.GetPosition();
            if (m_buffer.ReadChunkHeader(kTagTrack, size)) break;
            DWORD id = 0;
            // Anything that is neither a track nor a plausible chunk id means the position is off,
            // and the read fails there. A skipped chunk takes at least its eight header bytes, so
            // the search ends.
            if (m_buffer.GetRemaining() <= 7 || !m_buffer.ReadBE32(id) || !IsChunkId(id)) {
                m_buffer.SetPosition(start);
                return m_buffer.SetError(IDS_MIDI_WRONG_TRACK_HEADER);
            }
            // A chunk of another type: skipped by its length.
            DWORD skip = 0;
            m_buffer.ReadBE32(skip);
            m_buffer.SetPosition(m_buffer.GetPosition() + std::min<size_t>(skip, m_buffer.GetRemaining()));
        }
        tagMidiTrackState& state = m_states[static_cast<size_t>(i)];
        state.track = m_tracks[static_cast<size_t>(i)];
        state.length = size;
        const size_t start = m_buffer.GetPosition();
        // A length running past the end of the file is cut to it, so a truncated last track is
        // still read as far as it goes.
        state.end = std::min<size_t>(start + size, m_buffer.GetSize());
        // A position equal to the end marks a track with nothing to read; ReadTracks leaves it out
        // of the heap.
        state.position = state.end;
        if (start < state.end) {
            LONG delta = 0;
            if (!m_buffer.ReadVarLen(delta)) return FailUnexpectedEnd();
            state.time = delta;
            state.position = m_buffer.GetPosition();
        }
        m_buffer.SetPosition(state.end);
    }
    return true;
}

// Merges the tracks by repeatedly reading from the one with the smallest key. The inner loop stays
// with one track as long as it comes first, which saves a heap step for each event.
bool CMidiFileReader::ReadTracks()
{
    // Ordered by time; at equal times by a sequence that puts a track that goes on reading before
    // the tracks waiting at that time, and the waiting ones in file order. A binary heap whose top
    // is the track being read: it is replaced in place when the track goes on at a later time.
    std::vector<tagWaitingTrack> heap;
    heap.reserve(m_states.size());
    LONGLONG sequence = 0;
    // The first sequences are the file positions 0, 1, 2 and so on; those given out later are
    // negative and falling, so they come before these at equal times.
    for (size_t i = 0; i < m_states.size(); ++i)
        if (m_states[i].position < m_states[i].end) heap.push_back({WaitingKey(m_states[i].time, static_cast<LONGLONG>(i)), i});
    // Orders the heap from the last parent up to the root; entries without children need no step.
    for (size_t i = heap.size() / 2; i > 0; --i) SiftDownWaiting(heap, i - 1);
    while (!heap.empty()) {
        const size_t index = heap.front().index;
        tagMidiTrackState& state = m_states[index];
        bool goesOn = false;
        for (;;) {
            EventResult result = EventResult::DropTrack;
            // Later times don't fit the int ticks of the song, so such an event is not read and
            // the track is dropped.
            if (state.time <= INT_MAX) result = ReadEvent(state);
            if (result == EventResult::Failed) return false;
            if (result == EventResult::DropTrack) {
                // The track's time passed what a song can hold: the track is dropped, the rest read.
                m_buffer.SetError(IDS_MIDI_DELTA_TOO_BIG);
                ClosePendingNotes(state, state.lastTime);
                break;
            }
            if (state.position < state.end && !state.endSeen) {
                // With its new sequence the lowest it stays on top unless another track waits at
                // an earlier time (only the top's children can be next).
                if (sequence <= static_cast<LONGLONG>(INT_MIN) + 1) sequence = RenumberWaiting(heap);
                ULONGLONG next = ULLONG_MAX;
                if (heap.size() > 1) next = heap[1].key;
                if (heap.size() > 2) next = std::min(next, heap[2].key);
                // Say tracks 0 and 1 both start at time 0. If track 0 has another event at 0, its
                // sequence -1 beats track 1's 1 and it goes on. If that event is at 480, track 1
                // is read first; when track 1 reaches 480 too, its -2 beats the -1 and it is the
                // one to go on.
                const ULONGLONG key = WaitingKey(state.time, --sequence);
                // Going on leaves an outdated key in the top entry. That is allowed because only
                // its children are compared meanwhile, and the key is replaced before the heap is
                // reordered.
                if (key < next) continue;
                heap.front() = {key, index};
                goesOn = true;
            } else if (!state.endSeen) {
                // The chunk ran out without an end of track: pending notes end at the last event.
                ClosePendingNotes(state, state.lastTime);
            }
            break;
        }
        if (!goesOn) {
            // A finished or dropped track is replaced by the last entry, which then sinks to its
            // place below.
            heap.front() = heap.back();
            heap.pop_back();
        }
        if (!heap.empty()) SiftDownWaiting(heap, 0);
    }
    return true;
}

CMidiFileReader::EventResult CMidiFileReader::ReadEvent(tagMidiTrackState& state)
{
    m_buffer.SetPosition(state.position);
    state.lastTime = state.time;
    BYTE status = 0;
    m_buffer.ReadByte(status);
    // A byte below 0x80 is already data: the status is left out and the track's last channel
    // status holds again. The position goes back so the event reader sees that byte. Without an
    // earlier status there is nothing to repeat.
    if (status < 0x80) {
        m_buffer.SetPosition(state.position);
        if (!state.runningStatus) {
            m_buffer.SetError(IDS_MIDI_WRONG_STATUS_BYTE);
            return EventResult::Failed;
        }
        status = state.runningStatus;
    } else if (status < 0xF0) {
        state.runningStatus = status;
    }
    EventResult result = EventResult::Ok;
    if (status < 0xF0) {
        result = ReadChannelEvent(state, status);
        // Kept for an instrument name that follows, which carries no channel of its own.
        state.channel = static_cast<BYTE>(status & 0x0F);
    } else if (status == MIDI_SYSEX || status == MIDI_SYSEX_ESCAPE) {
        result = ReadSysEx(state, status);
    } else if (status == MIDI_META) {
        BYTE type = 0;
        if (!m_buffer.ReadByte(type)) {
            FailUnexpectedEnd();
            return EventResult::Failed;
        }
        result = ReadMeta(state, type);
    } else {
        // Of the statuses from 0xF0 up only the two SysEx ones and the meta one are accepted; for
        // others the position goes back onto the offending byte.
        m_buffer.SetPosition(m_buffer.GetPosition() - 1);
        m_buffer.SetError(IDS_MIDI_WRONG_STATUS_BYTE);
        return EventResult::Failed;
    }
    // A meta event may have changed bars (a time signature): the bars the tracks hold go stale.
    if (status >= 0xF0) ++m_generation;
    if (result != EventResult::Ok) return result;
    // No delta follows the last event of a chunk or an end of track, so none is read there.
    if (m_buffer.GetPosition() < state.end && !state.endSeen) {
        LONG delta = 0;
        if (!m_buffer.ReadVarLen(delta)) {
            FailUnexpectedEnd();
            return EventResult::Failed;
        }
        state.time += delta;
    }
    state.position = m_buffer.GetPosition();
    return EventResult::Ok;
}

// Reads a channel event's data and places it, apart from two cases that add no event: a note-off,
// which ends a pending note, and a fine controller value, which joins its coarse one. A note-on is
// remembered until its end is found.
CMidiFileReader::EventResult CMidiFileReader::ReadChannelEvent(tagMidiTrackState& state, int status)
{
    const int kind = status & 0xF0;
    const size_t needed = kind == MIDI_PROGRAM_CHANGE || kind == MIDI_CHANNEL_PRESSURE ? 1 : 2;
    if (m_buffer.GetRemaining() < needed) {
        FailUnexpectedEnd();
        return EventResult::Failed;
    }
    const LONGLONG t = state.time;
    const int channel = status & 0x0F;
    if (kind == MIDI_NOTE_OFF || kind == MIDI_NOTE_ON) {
        const BYTE* bytes = m_buffer.GetData() + m_buffer.GetPosition();
        const BYTE key = bytes[0];
        const BYTE velocity = bytes[1];
        // A note-on of velocity 0 counts as a note-off, as MIDI defines it. Data bytes above 127
        // are held to 127, which keeps the key within the key range.
        if (kind == MIDI_NOTE_OFF || velocity == 0) return ReadNoteOff(channel, std::min<int>(key, 127), std::min<int>(velocity, 127), t);
    }
    std::unique_ptr<CMidiTrackEvent> owned = CreateChannelEvent(m_song->NewObjectId(), status);
    auto* event = static_cast<CMidiEvent*>(owned.get());
    CMidiInstrument* instrument = GetChannelInstrument(channel);
    event->SetInstrument(instrument);
    if (!event->ReadBytes(m_buffer)) return EventResult::Failed;

    if (kind == MIDI_PROGRAM_CHANGE) {
        auto* change = static_cast<CMidiProgramChange*>(event);
        const int program = change->GetProgram();
        // A different program clears the channel's slot and asks the song for an instrument again,
        // so the program is not changed on the instrument that earlier events were given.
        // Repeating the same program keeps the instrument.
        if (instrument && program != instrument->GetProgram()) {
            m_channels[channel].instrument = nullptr;
            instrument = GetChannelInstrument(channel);
            event->SetInstrument(instrument);
        }
        if (instrument) {
            instrument->SetProgram(static_cast<BYTE>(program));
            change->SetLinkedToInstrument(true);
        }
    } else if (kind == MIDI_CONTROL_CHANGE) {
        auto* control = static_cast<CMidiControlEvent*>(event);
        const int controller = control->GetController();
        // Controllers 32 to 63 carry the low seven bits of controllers 0 to 31. Controller 7
        // followed by 39 at the same time becomes one event: 39 - 32 = 7 finds the coarse one,
        // which takes the value. The slot is then emptied, so a second 39 becomes an event of its
        // own, as does one at another time.
        if (controller >= 32 && controller < 64) {
            tagMidiChannelState& slots = m_channels[channel];
            CMidiControlEvent* coarse = slots.pendingControllers[controller - 32];
            if (coarse && slots.pendingTimes[controller - 32] == t) {
                coarse->SetLsb(control->GetValue());
                slots.pendingControllers[controller - 32] = nullptr;
                return EventResult::Ok;
            }
        }
    }
    // Ownership passes here whatever the outcome, so after a null result the event must not be
    // used again.
    CMidiTrackEvent* placed = AddEventAtTime(t, state, owned.release());
    if (!placed) return EventResult::DropTrack;
    if (kind == MIDI_CONTROL_CHANGE) {
        auto* control = static_cast<CMidiControlEvent*>(placed);
        if (control->GetController() < 32) {
            m_channels[channel].pendingControllers[control->GetController()] = control;
            m_channels[channel].pendingTimes[control->GetController()] = t;
        }
    } else if (placed->GetStatus() == MIDI_NOTE_ON) {
        auto* note = static_cast<CMidiNote*>(placed);
        // The state's index goes along because the note-off may come from another track, while the
        // note's bars must be looked up in its own.
        m_channels[channel].noteStacks[note->GetKey()].push_back({note, static_cast<size_t>(&state - m_states.data())});
        ++state.pendingNotes;
    }
    return EventResult::Ok;
}

// Ends the latest note still sounding on this channel and key, whichever track began it. With two
// notes stacked on one key, the first note-off ends the second note. A note-off that finds no
// pending note changes no note.
CMidiFileReader::EventResult CMidiFileReader::ReadNoteOff(int channel, int key, int velocity, LONGLONG t)
{
    // A note-off only ends a pending note: it is read without an event object of its own. The
    // id and the instrument (and the instrument's changed mark, which its short-lived use would
    // set) go as they would for one.
    (void)m_song->NewObjectId();
    if (CMidiInstrument* instrument = GetChannelInstrument(channel); instrument && (instrument->GetUseCount() == 0 || instrument->GetNoteUseCount() == 0))
        instrument->SetChanged(true);
    m_buffer.SetPosition(m_buffer.GetPosition() + 2);
    // A note-off of velocity 0 is taken as velocity 64.
    const int off = velocity == 0 ? 64 : velocity;
    std::vector<tagMidiChannelState::tagPendingNote>& stack = m_channels[channel].noteStacks[key];
    if (!stack.empty()) {
        const tagMidiChannelState::tagPendingNote pending = stack.back();
        stack.pop_back();
        // The count and the bar lookup belong to the track that began the note, not to the one now
        // being read.
        tagMidiTrackState& owner = m_states[pending.state];
        if (owner.pendingNotes > 0) --owner.pendingNotes;
        pending.note->SetOffVelocities(off, off, true);
        CloseNote(pending.note, t - pending.note->GetAbsoluteTime(), owner);
    }
    return EventResult::Ok;
}

// Reads a SysEx message or an escape, parsing its data before it is placed; after a parse failure
// the unplaced event is simply deleted with its owner.
CMidiFileReader::EventResult CMidiFileReader::ReadSysEx(tagMidiTrackState& state, int status)
{
    LONG length = 0;
    // The length is checked against the bytes left before the event is made.
    if (!m_buffer.ReadVarLen(length) || static_cast<size_t>(length) > m_buffer.GetRemaining()) {
        FailUnexpectedEnd();
        return EventResult::Failed;
    }
    // Reading goes on from the declared end, however many bytes the event itself took.
    const size_t dataEnd = m_buffer.GetPosition() + static_cast<size_t>(length);
    std::unique_ptr<CMidiSysExEvent> owned;
    if (status == MIDI_SYSEX)
        owned = std::make_unique<CMidiSysExEvent>(m_song->NewObjectId());
    else
        owned = std::make_unique<CMidiSysCommon>(m_song->NewObjectId(), 0);
    CMidiSysExEvent* event = owned.get();
    if (!event->ParseData(length, m_buffer)) return EventResult::Failed;
    if (!AddEventAtTime(state.time, state, owned.release())) return EventResult::DropTrack;
    m_buffer.SetPosition(dataEnd);
    return EventResult::Ok;
}

// Reads a meta event. Unlike a SysEx event it is placed first and parsed afterwards, so its data
// is parsed while it sits in its measure, and a time signature is placed by the bars as they were
// before it.
CMidiFileReader::EventResult CMidiFileReader::ReadMeta(tagMidiTrackState& state, int type)
{
    LONG length = 0;
    if (!m_buffer.ReadVarLen(length) || static_cast<size_t>(length) > m_buffer.GetRemaining()) {
        FailUnexpectedEnd();
        return EventResult::Failed;
    }
    const size_t dataStart = m_buffer.GetPosition();
    const size_t dataEnd = dataStart + static_cast<size_t>(length);
    const LONGLONG t = state.time;
    if (type == MIDI_META_END_OF_TRACK) {
        ClosePendingNotes(state, t);
        // Makes the bars up to the last tick before the end. With bars of 1920 ticks an end at
        // 1920 looks up tick 1919, so no empty second bar is made; an end at 0 is held to tick 0.
        if (!FindMeasure(std::max<LONGLONG>(t - 1, 0), state)) return EventResult::DropTrack;
        // The reader made the track and adds its only end of track here: nothing to look for.
        state.track->AddEndOfTrack(static_cast<int>(t));
        state.endSeen = true;
        m_buffer.SetPosition(dataEnd);
        return EventResult::Ok;
    }
    std::unique_ptr<CMidiTrackEvent> owned = CreateMetaEvent(m_song->NewObjectId(), type);
    auto* meta = static_cast<CMidiMetaEvent*>(owned.get());
    if (type == MIDI_META_INSTRUMENT_NAME && state.channel < 16)
        static_cast<CMidiInstrumentNameText*>(meta)->SetInstrument(GetChannelInstrument(state.channel));
    if (!AddEventAtTime(t, state, owned.release())) return EventResult::DropTrack;
    if (length > 0) {
        // The event reads from its own declared bytes only.
        std::vector<BYTE> data(m_buffer.GetData() + dataStart, m_buffer.GetData() + dataEnd);
        CMidiByteBuffer reader(std::move(data));
        if (!meta->ParseData(length, reader)) {
            // Taken out of its measure before it goes.
            std::unique_ptr<CMidiTrackEvent> dropped = meta->DetachFromMeasure();
            dropped.reset();
            m_buffer.SetPosition(dataStart);
            return EventResult::Failed;
        }
        // A channel prefix names the channel for a later instrument name. The value may be above
        // 15, which is why the channel is checked where it is used.
        if (type == MIDI_META_CHANNEL_PREFIX) state.channel = static_cast<BYTE>(static_cast<CMidiMetaNumber*>(meta)->GetValue());
    }
    m_buffer.SetPosition(dataEnd);
    return EventResult::Ok;
}

// Makes a channel's instrument on first use and hands out the same one until a program change
// clears the slot. Null for a channel outside 0 to 15.
CMidiInstrument* CMidiFileReader::GetChannelInstrument(int channel)
{
    if (channel < 0 || channel > 15) return nullptr;
    tagMidiChannelState& state = m_channels[channel];
    if (!state.instrument) state.instrument = m_song->CreateInstrumentForChannel(channel);
    return state.instrument;
}

// Finds the state's track measure holding the time, appending bars to its part as needed. With
// bars of 1920 ticks, time 5000 falls in the third bar, which starts at 3840. Null when the time
// is out of range or the part can't grow that far.
CMidiMeasure* CMidiFileReader::FindMeasure(LONGLONG time, tagMidiTrackState& state)
{
    // Most lookups end here while times stay inside the last bar. The end of that bar may lie
    // beyond INT_MAX, so the time is tested for that as well.
    if (state.generation == m_generation && time >= state.barStart && time < state.barEnd && time <= INT_MAX) return state.measure;
    CMidiPart* part = state.track->GetPart();
    if (!part || time < 0 || time > INT_MAX) return nullptr;
    CMidiSystem* bar = state.bar;
    // Walking starts from the bar found last, unless it has left the part or begins after the
    // time; then it starts over from the first bar.
    if (!bar || bar->GetPart() != part || part->GetSystemIndex(bar) < 0 || time < bar->GetStartTick()) bar = part->GetFirstSystem();
    if (!bar) bar = part->AppendSystem(true);
    if (!bar) return nullptr;
    while (time >= static_cast<LONGLONG>(bar->GetStartTick()) + bar->GetLength()) {
        CMidiSystem* next = bar->GetNext();
        if (!next) {
            // A bar without length never reaches the time; a part stops growing at the bar limit.
            if (bar->GetLength() <= 0 || part->GetSystemCount() >= kMaxBars ||
                static_cast<long long>(part->GetSystemCount() + 1) * part->GetTrackCount() > kMaxMeasures)
                return nullptr;
            next = part->AppendSystem(true);
            if (!next) return nullptr;
            // Appended bars carry on the time signature of the bar before them.
            next->SetTimeSignature(bar->GetNumerator(), bar->GetDenominator(), bar->GetClocksPerClick(), bar->GetThirtySecondsPerQuarter());
        }
        bar = next;
    }
    state.bar = bar;
    state.measure = bar->GetTrackMeasure(state.track);
    state.barStart = bar->GetStartTick();
    state.barEnd = static_cast<LONGLONG>(bar->GetStartTick()) + bar->GetLength();
    // Ties the remembered range to the current bar layout; a later change of m_generation makes
    // the next lookup walk again.
    state.generation = m_generation;
    return state.measure;
}

// Places an event in the measure for its time and answers it as placed. The event is owned from
// the first line, so it is deleted when no measure is found and null comes back.
CMidiTrackEvent* CMidiFileReader::AddEventAtTime(LONGLONG time, tagMidiTrackState& state, CMidiTrackEvent* raw)
{
    std::unique_ptr<CMidiTrackEvent> event(raw);
    CMidiMeasure* measure = FindMeasure(time, state);
    if (!measure) return nullptr;
    if (event->GetStatus() == MIDI_META && event->GetKind() == MIDI_META_TIME_SIGNATURE) {
        // A time signature goes to a bar start: the next bar's from the second half of its bar.
        const CMidiSystem* bar = measure->GetSystem();
        const LONGLONG start = bar->GetStartTick();
        // In a bar of 1920 ticks an offset of 960 goes back to the bar's start and 961 moves on to
        // the next. That next bar may not exist yet, so the measure is looked up again.
        time = time - start > bar->GetLength() / 2 ? start + bar->GetLength() : start;
        measure = FindMeasure(time, state);
        if (!measure) return nullptr;
    }
    // Events store their place relative to their bar, not the time in the song.
    const int position = static_cast<int>(time - measure->GetSystem()->GetStartTick());
    event->SetPositions(position, position);
    return measure->AddEvent(std::move(event));
}

// Gives a note its final length. The owner must be the state of the note's own track, since the
// bars are sought through it. A negative length, or an end no bar can be made for, leaves the note
// with the length it had.
void CMidiFileReader::CloseNote(CMidiNote* note, LONGLONG length, tagMidiTrackState& owner)
{
    CMidiTrack* track = note->GetTrack();
    if (!track || length < 0) return;
    const LONGLONG start = note->GetAbsoluteTime();
    // The bars the note reaches are made in its own track's part first. A note that ends on a bar
    // line ends in the bar before it: its last tick is what it reaches, and the next bar is not
    // made for it.
    const CMidiMeasure* endMeasure = FindMeasure(length > 0 ? start + length - 1 : start, owner);
    if (!endMeasure) return;
    // A note that ends within its own bar only has its end event moved behind it, as the track
    // would do after measuring the room left in the bar.
    if (CMidiDurationEndEvent* end = note->GetEndEvent();
        endMeasure == note->GetMeasure() && !note->GetContinuation() && end && end->GetMeasure() == endMeasure) {
        note->SetLengthsAndPlaceEnd(static_cast<int>(length), static_cast<int>(length));
        return;
    }
    // A note that crosses a bar line, or already has a continuation, takes the full way through
    // the track, which needs the bars made above.
    track->SetNoteLength(note, static_cast<int>(length));
}

// Ends the notes the track left sounding, at its end of track or at its last event. Notes that
// other tracks have pending on the same channels stay on their stacks.
void CMidiFileReader::ClosePendingNotes(tagMidiTrackState& state, LONGLONG time)
{
    // The count saves a walk over the stacks of all channels when the track has nothing open.
    if (state.pendingNotes == 0) return;
    state.pendingNotes = 0;
    for (tagMidiChannelState& channel : m_channels) {
        for (std::vector<tagMidiChannelState::tagPendingNote>& stack : channel.noteStacks) {
            for (size_t i = 0; i < stack.size();) {
                CMidiNote* note = stack[i].note;
                if (note->GetTrack() != state.track) {
                    ++i;
                    continue;
                }
                // Erasing moves the next note to index i, so i advances only past notes that are
                // kept.
                stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i));
                // These notes had no note-off to take a velocity from, so their own velocity is
                // used.
                note->SetOffVelocities(note->GetVelocity(), note->GetVelocity(), true);
                CloseNote(note, time - note->GetAbsoluteTime(), state);
            }
        }
    }
}

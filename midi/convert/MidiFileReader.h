// CMidiFileReader: turns a standard MIDI file (optionally inside a RIFF "RMID" wrapper) into a
// song: parts, tracks, bars grown to fit the music, events placed in the bar measures of their
// tracks, notes with their lengths, and one instrument per channel and program. The whole file is
// loaded into the reader's byte buffer first and parsed in memory; every read is bounded by the
// data, and a damaged file is refused with a message and the byte position reached.
#pragma once

#include "midi/model/events/MidiByteBuffer.h"
#include "platform/core/CString.h"

#include <map>
#include <vector>

class CMidi;
class CMidiControlEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

struct tagMidiChannelState {
    CMidiInstrument* instrument = nullptr;
    // Pending note-ons per key, waiting for their note-off (last pushed is matched first), each
    // with the index of its track's state.
    struct tagPendingNote {
        CMidiNote* note;
        size_t state;
    };
    std::vector<tagPendingNote> noteStacks[128];
    // Per coarse controller (0-31): the last event that may still take its fine byte, and its time.
    CMidiControlEvent* pendingControllers[32] = {};
    LONGLONG pendingTimes[32] = {};
};

struct tagMidiTrackState {
    CMidiTrack* track = nullptr;
    CMidiSystem* bar = nullptr;   // where the search for an event's bar starts
    BYTE runningStatus = 0;
    BYTE channel = 0;             // last channel event's channel or channel-prefix value
    size_t position = 0;          // next byte to read
    size_t end = 0;               // first byte after the chunk (held at the file's end)
    bool endSeen = false;
    LONGLONG time = 0;            // absolute tick of the next event
    LONGLONG lastTime = 0;        // tick of the last event read
    DWORD length = 0;
    size_t pendingNotes = 0;      // notes of this track waiting in the channel stacks
    // The measure of `bar` and the bar's tick range, while no meta or system-exclusive event
    // (a time signature changes bars) came in since: `generation` is the reader's count then.
    CMidiMeasure* measure = nullptr;
    LONGLONG barStart = 0;
    LONGLONG barEnd = 0;
    unsigned generation = 0;
};

class CMidiFileReader {
public:
    // Songs are grown to at most this many bars a part, and to at most this many measures (bars
    // times tracks) a part, so that a file of many tracks cannot exhaust memory either.
    static constexpr int kMaxBars = 100000;
    static constexpr long long kMaxMeasures = 2000000;

    explicit CMidiFileReader(const CString& path);
    // A reader over bytes already in memory (the file name stays empty).
    explicit CMidiFileReader(std::vector<BYTE> bytes);
    ~CMidiFileReader();

    // Fills the song. On false the song has no parts, GetErrorText gives the message (possibly
    // empty) and GetPosition the byte offset reached. A track dropped for its time (316) leaves
    // the message recorded and the result true.
    bool ReadFile(CMidi& song);
    CString GetErrorText() const { return m_buffer.GetErrorText(); }
    size_t GetPosition() const { return m_buffer.GetPosition(); }

private:
    enum class EventResult { Ok, Failed, DropTrack };

    bool ReadMidiChunks();
    bool CreateTracks(int format, int count);
    bool ReadTrackHeaders(int count);
    bool ReadTracks();
    EventResult ReadEvent(tagMidiTrackState& state);
    EventResult ReadChannelEvent(tagMidiTrackState& state, int status);
    EventResult ReadNoteOff(int channel, int key, int velocity, LONGLONG time);
    EventResult ReadSysEx(tagMidiTrackState& state, int status);
    EventResult ReadMeta(tagMidiTrackState& state, int type);
    CMidiInstrument* GetChannelInstrument(int channel);
    CMidiMeasure* FindMeasure(LONGLONG time, tagMidiTrackState& state);
    // Places the event (owned by the measure afterwards); null (event deleted) when no bar can
    // hold the time.
    CMidiTrackEvent* AddEventAtTime(LONGLONG time, tagMidiTrackState& state, CMidiTrackEvent* event);
    void CloseNote(CMidiNote* note, LONGLONG length, tagMidiTrackState& owner);
    // Closes every pending note of the state's track at the time (release velocity = its own).
    void ClosePendingNotes(tagMidiTrackState& state, LONGLONG time);
    // 312 with the cursor at the end of the data.
    bool FailUnexpectedEnd();
    // The message of why the file could not be loaded: missing, not a regular file, too large,
    // not readable.
    bool FailLoading();
    bool ReadDivision(WORD division);

    CMidiByteBuffer m_buffer;
    CMidi* m_song = nullptr;
    tagMidiChannelState m_channels[16];
    std::vector<tagMidiTrackState> m_states;
    std::vector<CMidiTrack*> m_tracks;
    unsigned m_generation = 1;  // advanced by every meta and system-exclusive event
};

// The two hints through which playback reaches the views: a note starts or stops sounding (code 1,
// sent to every view of the document, so that the score view highlights the note), and the play
// position of each part with the performance tick (code 2, to the MIDI views and the console while
// playing, to every view once more at a stop).
#pragma once

#include "midi/model/MidiIterator.h"
#include "midi/model/MidiObject.h"

#include <vector>

class CMidi;
class CNoteBaseChunk;

constexpr int MIDI_HINT_PLAY_HIGHLIGHT = 1;
constexpr int MIDI_HINT_PLAY_TIME = 2;
// Refresh after rewind, prepare or stop (mini console, console, views); the console's tempo display.
constexpr int MIDI_HINT_PLAY_REFRESH = 13;
constexpr int MIDI_HINT_PLAY_TEMPO = 14;

class CPlayHighlight : public CMidiHint {
public:
    CPlayHighlight(const tagMidiPosition& position, bool on);

    const tagMidiPosition& GetPosition() const { return m_position; }
    // The sounding note: the position's event, or the note that a note-off ends.
    CMidiTrackEvent* GetEvent() const { return m_event; }
    // The score note of the note's first piece; null for a note made without one.
    CNoteBaseChunk* GetScoreNote() const { return m_scoreNote; }
    bool IsOn() const { return m_on; }

private:
    tagMidiPosition m_position;
    CMidiTrackEvent* m_event = nullptr;
    CNoteBaseChunk* m_scoreNote = nullptr;
    bool m_on;
};

class CPlayTimeHint : public CMidiHint {
public:
    // Part times: score ticks by part index, -1 not yet known, -2 played to its end.
    CPlayTimeHint(CMidi* song, const std::vector<int>& partTimes, int performanceTick, bool playing, bool shuttle = false,
                  bool forward = true);

    CMidi* GetSong() const { return m_song; }
    const std::vector<int>& GetPartTimes() const { return m_partTimes; }
    // The part's entry; -1 for no part or an index outside the song.
    int GetPartTime(int part) const;
    int GetPerformanceTick() const { return m_performanceTick; }
    bool IsPlaying() const { return m_playing; }
    bool IsShuttle() const { return m_shuttle; }
    bool IsForward() const { return m_forward; }

private:
    CMidi* m_song;
    std::vector<int> m_partTimes;
    int m_performanceTick;
    bool m_playing;
    bool m_shuttle;
    bool m_forward;
};

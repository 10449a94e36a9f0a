// The play controller of one song: it keeps the play range, the performance position (ticks along
// the performance order, repeats unfolded) and each part's score position, converts between the
// two time lines through the parts' play orders, sends the engine's set-up words, loops, seeks,
// rewinds and broadcasts the play-time hint. The song owns it; the player owns the feeder. The
// engine's messages reach it through the playback window it is attached to.
#pragma once

#include "midi/model/Midi.h"
#include "playback/MidiFeeder.h"
#include "playback/MidiRecorder.h"
#include "platform/core/Types.h"

#include <memory>
#include <vector>

class CMidiSystem;
class CMidiPlayback;

class CMidiPlayer : public IMidiPlayer, public IMidiFeederOwner {
public:
    static constexpr int kDefaultTempo = 500000;

    explicit CMidiPlayer(CMidi* song);
    ~CMidiPlayer() override;
    CMidiPlayer(const CMidiPlayer&) = delete;
    CMidiPlayer& operator=(const CMidiPlayer&) = delete;

    // The player of the song, made when missing; null without a song or a factory.
    static CMidiPlayer* Of(CMidi& song);
    // Makes songs create their players with this class, and their instruments send through the
    // playback window.
    static void InstallFactory();

    // IMidiPlayer
    bool StartPlayback() override;
    bool StartShuttlePlayback() override;
    void StopPlayback() override;
    bool IsPlaying() const override;
    bool IsRecording() const override;
    bool IsAtStart() const override { return m_atStart; }
    bool IsShuttleMode() const override { return m_shuttle; }
    bool IsTakingInput() const override { return m_recorder && m_recorder->IsProcessing(); }
    void OnSongDeleted() override;
    void OnTrackInserted(CMidiTrack* track) override;
    void OnTrackRemoved(CMidiTrack* track) override;
    void OnEventRemoved(CMidiTrackEvent* event) override;

    CMidiFeeder* GetFeeder() const { return m_feeder.get(); }
    // The recorder, made on first demand; null until then.
    CMidiRecorder* CreateRecorder();
    CMidiRecorder* GetRecorder() const { return m_recorder.get(); }
    // Recording in mode 0 (MIDI), 1 (drum kit) or 2 (step): from the play cursor, else from the
    // lead-in before the start; the recorder starts. False without a song or a recorder.
    bool StartRecording(int mode);
    // Step recording runs without an end.
    void ClearRangeEnd() { m_rangeEnd = m_rangeEndPerformance = -1; }
    void SetShuttleMode(bool on) { m_shuttle = on; }
    // Stops the clock where it is (paused: the position stays).
    void Pause();
    int GetScorePosition() const { return m_scorePosition; }
    const std::vector<int>& GetPartPositions() const { return m_partPositions; }
    const std::vector<int>& GetPartEnds() const { return m_partEnds; }
    int GetRangeStart() const { return m_rangeStart; }
    int GetRangeEnd() const { return m_rangeEnd; }
    // The bar the position stands in and how many bars past the song's end; an edit that removed
    // the remembered bar makes both be found again from the position.
    CMidiSystem* GetCurrentBar() const;
    int GetBarsPastEnd() const;
    int GetTempoMicroseconds() const { return m_tempo; }

    // Time lines (each call builds the part's play order and frees it).
    int PerformanceToScore(int part, int performanceTick) const;
    int ScoreToPerformance(int part, int scoreTick) const;
    int PartPerformanceLength(int part) const;
    void SetPositions(int performanceTick, bool resetEnds);
    void SetPositionFromScore(int scoreTick, bool resetEnds);

    // Engine messages.
    void OnPeriod(int engineTick);
    void OnTakenEvent(int engineTick, DWORD handle);
    void OnRefill() override;
    void OnInputEvent();

    void UpdatePosition(int scoreTick);
    void Rewind();
    // The smallest start tick of a bar with a measure selected as a whole; -1 when none or for a
    // song without a score.
    int FirstSelectedBarTick() const;
    void Prepare();
    // Called by the playback window once the clock stopped.
    void OnStopped();

    // Seeking.
    void SeekPerformance(int performanceTick);
    void SeekTo(int scoreTick);
    // Moves count bars forward (positive) or back, along part 0's play order when it has one;
    // false when no step could be made.
    bool MoveByBars(int count);
    void ShuttleMove(int tick);

    // Tempo and set-up.
    void SendSetup();
    void SendTempo();
    // The console's tempo: the user's tempo overrides the song's from now on.
    void SetTempoBpm(int bpm);
    void LoadTempoFromSong();

    // IMidiFeederOwner
    CMidi* GetSong() const override { return m_song; }
    int GetOffset() const override { return m_offset; }
    bool IsRecordingMode() const override { return m_recordingMode; }
    int GetPerformanceTick() const override { return m_performanceTick; }
    int GetRangeEndPerformance() const override { return m_rangeEndPerformance; }
    bool IsLoopOn() const override { return m_loop; }
    int MoveToRangeStart() override;
    int GetPartPosition(int part) const override;
    void SetPartPosition(int part, int scoreTick) override;
    void SetScorePosition(int scoreTick) override { m_scorePosition = scoreTick; }
    bool IsTempoOverridden() const override { return m_tempoOverride; }
    void SetTempoCopy(int microseconds) override;
    void SendHighlight(const tagMidiPosition& position, bool on) override;
    void GoToTime(int tick) override;

private:
    // The playback window when this player is attached to it.
    CMidiPlayback* AttachedWindow() const;
    // Attaches to the playback window (made when missing) unless attached already.
    CMidiPlayback* AttachToWindow();
    bool IsPlainTimeLine() const { return m_recordingMode || m_shuttle; }
    void Refresh(int code, bool allViews);
    void SendTimeHint(bool playing, bool allViews);

    CMidi* m_song;
    std::unique_ptr<CMidiFeeder> m_feeder;
    std::unique_ptr<CMidiRecorder> m_recorder;
    int m_rangeStart = -1;
    int m_rangeEnd = -1;
    int m_rangeEndPerformance = -1;
    int m_scorePosition = -1;
    std::vector<int> m_partPositions;
    std::vector<int> m_partEnds;
    int m_performanceTick = -1;
    int m_offset = 0;
    bool m_atStart = true;
    bool m_loop = false;
    bool m_shuttle = false;
    bool m_recordingMode = false;
    int m_tempo = kDefaultTempo;
    bool m_tempoOverride = false;
    void LocateBar(int scoreTick) const;
    bool IsCurrentBarInSong() const;

    mutable CMidiSystem* m_currentBar = nullptr;
    mutable int m_barsPastEnd = 0;
};

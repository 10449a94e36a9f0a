// CMidi: the song, root of the MIDI model. It owns its parts in order and the default tempo
// event, keeps the division, snap grid, play range, port volumes and transposition, and reaches
// the document, the score conversion and (later) the player through interfaces.
#pragma once

#include "midi/model/MidiObject.h"
#include "platform/core/CString.h"
#include "score/model/ScoreSong.h"

#include <memory>
#include <vector>

class CMidi;
class CMidiInstrument;
class CMidiInstrumentList;
class CMidiMeasure;
class CMidiPart;
class CMidiStyle;
class CMidiStylesGroup;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;
class CMeasureChunk;
class CPart;
class CScore;

// The song's player as the MIDI model reaches it: the playback library implements it and installs
// the factory that makes one (SetMidiPlayerFactory); the song owns the player it was given.
class IMidiPlayer {
public:
    virtual ~IMidiPlayer() = default;
    // Attaches the player to the playback window (stopping another player there) and starts it,
    // plain or in shuttle mode; false when the clock did not start.
    virtual bool StartPlayback() = 0;
    virtual bool StartShuttlePlayback() = 0;
    // Stops the song and moves the player back to its start.
    virtual void StopPlayback() = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsRecording() const = 0;
    virtual bool IsAtStart() const = 0;
    virtual bool IsShuttleMode() const = 0;
    // The recorder is putting input into the song: its own structure edits do not stop it.
    virtual bool IsTakingInput() const { return false; }
    // The song is going: the player stops if it plays and lets go of the song before it is deleted.
    virtual void OnSongDeleted() = 0;
    // Model notices: a track that has taken its place, a track about to leave its part, an event
    // about to leave its measure while the song plays.
    virtual void OnTrackInserted(CMidiTrack*) {}
    virtual void OnTrackRemoved(CMidiTrack*) {}
    virtual void OnEventRemoved(CMidiTrackEvent*) {}
};

using MidiPlayerFactory = std::unique_ptr<IMidiPlayer> (*)(CMidi& song);
// The factory songs make their player with; without one a song has no player and never plays.
void SetMidiPlayerFactory(MidiPlayerFactory factory);

// The score-to-MIDI conversion as the song uses it; the conversion library implements it.
class IMidiConversion {
public:
    virtual ~IMidiConversion() = default;
    // Builds the MIDI form of the whole score into the song; false on failure.
    virtual bool BuildMidiFromScore(CMidi& song, CScore& score) = 0;
    // Refreshes a score-linked measure's score-made events from their score elements (events made
    // by a note group and note-off ends are left alone).
    virtual void RegenerateMeasure(CMidiMeasure& measure) = 0;
    // The build step of one score measure element into its MIDI measure, for the kinds the MIDI
    // model does not build itself; false when the kind makes no events.
    virtual bool BuildChunkEvents(CMeasureChunk&, CMidiMeasure&) { return false; }
    // Builds the MIDI part of a part newly inserted into the score; false when it builds none.
    virtual bool BuildScorePart(CMidi&, CPart&) { return false; }
};

class CMidi : public CMidiRangeSelectionObject, public IScoreSong {
public:
    static constexpr int kPorts = 32;
    static constexpr int kDefaultDivision = 120;
    static constexpr int kDefaultSnapCommand = 22404;

    CMidi();
    ~CMidi() override;

    // Document and score.
    void SetDocument(IMidiDocument* document);
    IMidiDocument* GetDocument() const { return m_document; }
    void SetConversion(IMidiConversion* conversion) { m_conversion = conversion; }
    IMidiConversion* GetConversion() const { return m_conversion; }
    CScore* GetScore() const;
    COperationTransaction* GetTransaction() const;
    DWORD* GetIdCounter() const;
    LONG NewObjectId();
    void UpdateMidiViews(int code, const CMidiHint* hint) const;

    // Parts.
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    CMidiPart* GetPart(int index) const;
    int GetPartIndex(const CMidiPart* part) const;
    CMidiPart* FindPartById(LONG id) const;
    CMidiPart* GetNextPart(const CMidiPart* part) const;
    CMidiPart* GetPrevPart(const CMidiPart* part) const;
    CMidiPart* CreatePart(int index);
    bool InsertPart(int index, std::unique_ptr<CMidiPart> part);
    // Takes the part out; handed back unless destroy deletes it; null when not in the song.
    std::unique_ptr<CMidiPart> RemovePart(CMidiPart* part, bool destroy);
    void RemoveAllParts();
    CMidiTrack* GetFirstTrack() const;
    CMidiTrack* GetNextTrack(const CMidiTrack* track) const;
    CMidiTrack* GetPrevTrack(const CMidiTrack* track) const;
    void FlushMeasureUpdates(bool withGroups);
    // Once, while the song is not arranged (a single-track file was read): every part's master
    // track hands its events to tracks of their own; then the song counts as arranged.
    void DistributeMasterTracks(bool byChannel);

    // Time.
    int GetDivision() const { return m_division; }
    // Stores a division of 1 or more and rebases every part; a division below 1 is refused.
    bool SetDivision(int division);
    // Under undo (label 44201): MIDI-only parts keep room for their old tick extent.
    bool ChangeDivision(COperationTransaction& transaction, int division);
    int GetEndTick() const;
    int GetMeasureCount() const;
    void TicksToPosition(int tick, int& measure, int& beat, int& remainder) const;
    int PositionToTicks(int measure, int beat, int tick) const;
    CString FormatTime(int tick) const;
    int ParseTime(const CString& text) const;
    int NoteValueToTicks(int code) const;
    LONGLONG TicksToMilliseconds(LONGLONG ticks) const;
    CMidiTrackEvent* FindTempoEventAt(int tick) const;
    CMidiTempo* GetDefaultTempo() const { return m_defaultTempo; }
    void UpdateDefaultTempo();
    void ForgetDefaultTempo(const CMidiTempo* tempo);

    // View state.
    void SetSnapCommand(int command);
    int GetSnapCommand() const { return m_snapCommand; }
    int GetSnapGrid() const { return m_snapGrid; }
    void SetPlayCursor(int tick) { m_playCursor = tick; }
    int GetPlayCursor() const { return m_playCursor; }
    void SetTransposition(int halftones);
    int GetTransposition() const { return m_transposition; }
    void SetPlayRange(int first, int last, bool wholeSong, bool loop);
    int GetPlayRangeStart() const;
    int GetPlayRangeEnd() const;
    // The stored range in measures from 0 and whether the whole song plays instead.
    int GetPlayRangeFirstMeasure() const { return m_playFirst; }
    int GetPlayRangeLastMeasure() const { return m_playLast; }
    bool IsPlayingWholeSong() const { return m_wholeSong; }
    bool IsLooping() const { return m_loop; }
    bool GetInstrumentsLocked() const { return m_instrumentsLocked; }
    // Stores the flag and gives it to every instrument that a note of the song uses.
    void SetAllInstrumentsLocked(bool locked);
    // Whether each part's tracks are already divided by channel; the file reader clears it for a
    // single-track (format 0) file, so that conversion to a score divides that track first.
    bool IsArranged() const { return m_arranged; }
    void SetArranged(bool arranged) { m_arranged = arranged; }

    // Instruments: the document's list (the song does not own it).
    void SetInstrumentList(CMidiInstrumentList* list);
    CMidiInstrumentList* GetInstrumentList() const { return m_instruments; }
    // A locked instrument for the channel on the first selected output port, percussion where that
    // port's device has a drum channel (without a port manager: port 0, percussion on channel index
    // 9); inserted without undo. Null without a list.
    CMidiInstrument* CreateInstrumentForChannel(int channel);
    // Lets the list apply pending instrument changes (nothing without a list).
    void ApplyInstrumentChanges();

    // Playback. The player is made on first use (null without a factory) and owned by the song.
    IMidiPlayer* GetPlayer();
    IMidiPlayer* FindPlayer() const { return m_player.get(); }
    // Tells the player that the song goes and deletes it.
    void ReleasePlayer();
    // A structural edit stops a running playback, so that no walk of the song outlives its objects;
    // a recording goes on (the player hears of tracks that come and go).
    void StopForEdit();
    bool StartPlayback();
    bool StartShuttlePlayback();
    void StopPlayback();
    bool IsPlaying() const { return m_player && m_player->IsPlaying(); }
    bool IsRecording() const { return m_player && m_player->IsRecording(); }
    // A MIDI view of the song's document is armed as the recording target.
    bool HasRecordingView() const { return m_document && m_document->HasRecordingView(); }
    // Stopped away from the start.
    bool IsPaused() const { return m_player && !m_player->IsPlaying() && !m_player->IsAtStart(); }
    bool IsShuttlePlaying() const { return m_player && m_player->IsPlaying() && m_player->IsShuttleMode(); }

    // Playback styles, passed down the tree: the song changes its own list and every part's.
    CMidiStylesGroup& GetStyles() const { return *m_styles; }
    void AddStyle(CMidiStyle* style);
    void RemoveStyle(int kind);
    // Every track regenerates with the styles as they now are (new randomizer ranges).
    void RefreshStyles();

    void MarkRange(int start, int end, int channelMask) override;

    // IScoreSong
    WORD GetPortVolumeLeft(int port) const override;
    WORD GetPortVolumeRight(int port) const override;
    void SetPortVolumeLeft(WORD volume, int port) override;
    void SetPortVolumeRight(WORD volume, int port) override;
    bool SetDefaultTempoBpm(int quarterBpm) override;
    void AttachScore(CScore* score) override;
    bool GetDrumTrackPan(CPart* part, int& pan) const override;
    bool GetDrumTrackVolume(CPart* part, int& volume) const override;
    int SetDrumTrackPart(CMidiSyncObject* midiPart) override;
    void InsertPart(int index, CMidiSyncObject* midiPart) override;
    void RemovePart(CMidiSyncObject* midiPart) override;
    void BuildPart(CPart* part) override;

protected:
    int GetChildCount() const override { return GetPartCount(); }
    CMidiRangeSelectionObject* GetChild(int index) const override;

private:
    void RenumberParts(int from);

    IMidiDocument* m_document = nullptr;
    IMidiConversion* m_conversion = nullptr;
    bool m_instrumentsLocked = false;
    bool m_arranged = true;
    CMidiInstrumentList* m_instruments = nullptr;
    int m_division = kDefaultDivision;
    std::unique_ptr<CMidiStylesGroup> m_styles;
    std::vector<std::unique_ptr<CMidiPart>> m_parts;
    // The default tempo event: owned here while it sits in no measure, by the measure otherwise.
    std::unique_ptr<CMidiTempo> m_ownDefaultTempo;
    CMidiTempo* m_defaultTempo = nullptr;
    WORD m_left[kPorts];
    WORD m_right[kPorts];
    int m_transposition = 0;
    int m_snapGrid = 1;
    int m_snapCommand = kDefaultSnapCommand;
    int m_playCursor = -1;
    int m_playFirst = 0;
    int m_playLast = 0;
    bool m_wholeSong = true;
    bool m_loop = false;
    std::unique_ptr<IMidiPlayer> m_player;
};

// Ticks to milliseconds at a tempo, in 64 bits: ticks x microseconds / division / 1000.
LONGLONG TicksToMillisecondsAtTempo(int division, LONGLONG ticks, int microsecondsPerQuarter);

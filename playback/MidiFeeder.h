// The feeder keeps the engine's play buffer filled with a song's events in performance order, taken
// from a flat iterator: each event's short messages as separate records, note-offs that would cut a
// longer overlapping note of the same key left out, the note-offs of sounding notes at jumps, the
// loop jump at the end of the range or song. When the engine reports records as taken it moves the
// player's positions, highlights sounding notes and mirrors program, pan, volume and tempo changes.
// In shuttle mode it fills the records between the old and the new shuttle position.
//
// User word 1 of a record is a 32-bit handle into the pending table, never reused while the table
// lives; a notice naming a handle the table does not hold is ignored.
#pragma once

#include "midi/model/MidiIterator.h"
#include "platform/core/Types.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CMidi;
class CMidiNote;
class CMidiTrack;
class CMidiTrackEvent;

// What the feeder needs of its player. The player implements it and owns the feeder.
class IMidiFeederOwner {
public:
    virtual ~IMidiFeederOwner() = default;
    virtual CMidi* GetSong() const = 0;
    // Engine tick = performance tick - offset.
    virtual int GetOffset() const = 0;
    virtual bool IsRecordingMode() const = 0;
    virtual bool IsShuttleMode() const = 0;
    // The player's performance tick.
    virtual int GetPerformanceTick() const = 0;
    // The range end in performance ticks; negative when there is none.
    virtual int GetRangeEndPerformance() const = 0;
    virtual bool IsLoopOn() const = 0;
    // Moves the player to its range start (the song start without a range) without a reset;
    // answers the new performance tick.
    virtual int MoveToRangeStart() = 0;
    // Nothing more to play: the player ends playback of an empty song.
    virtual void OnRefill() = 0;
    // Score positions: per part, and the player's own.
    virtual int GetPartPosition(int part) const = 0;
    virtual void SetPartPosition(int part, int scoreTick) = 0;
    virtual void SetScorePosition(int scoreTick) = 0;
    // The player's tempo copy and whether the user's tempo overrides the song's.
    virtual bool IsTempoOverridden() const = 0;
    virtual void SetTempoCopy(int microseconds) = 0;
    // A play highlight (on: the note starts sounding) to all views of the song's document.
    virtual void SendHighlight(const tagMidiPosition& position, bool on) = 0;
    // The playback window's GoToTime with the play buffer (before the shuttle turns).
    virtual void GoToTime(int tick) = 0;
};

class CMidiFeeder {
public:
    static constexpr int kOverlapTableSize = 2048;

    explicit CMidiFeeder(IMidiFeederOwner* player);
    ~CMidiFeeder();
    CMidiFeeder(const CMidiFeeder&) = delete;
    CMidiFeeder& operator=(const CMidiFeeder&) = delete;

    // Clears the play buffer (made when missing), the pending table, the sounding notes, the
    // highlights, the iterator and the overlap table.
    void Reset();
    void ClearHighlights();
    // A forward iterator over the song (play orders unless recording or shuttling), sought to the
    // tick (the bar's first performance with toBar); answers its first Next.
    bool CreateIterator(bool toBar, int tick);
    // Before playback starts at the player's performance tick: the start marker and the first fill
    // (or, shuttling, the shuttle position).
    void Prepare();
    // The engine wants more: true while something was put or waits to be taken.
    bool Refill();
    // The engine took the record whose user word 1 is the handle: every pending entry up to it
    // is handled in order.
    void OnTakenEvent(uint32_t handle);
    void ShuttleTo(int tick);
    bool IsForward() const;

    // Model notices.
    void AddTrack(CMidiTrack* track);
    void OnTrackRemoved(CMidiTrack* track);
    void OnEventRemoved(CMidiTrackEvent* event);
    void OnSongRemoved(CMidi* song);

    DWORD GetPlayBuffer() const { return m_buffer; }
    CMidiFlatIterator* GetIterator() const { return m_iterator.get(); }
    int GetPendingCount() const { return static_cast<int>(m_pending.size()); }
    const std::vector<tagMidiPosition>& GetHighlightedNotes() const { return m_highlighted; }
    int GetShuttlePosition() const { return m_shuttlePosition; }
    // The song's performance end: the longest part in performance ticks (play orders as the
    // iterator walks).
    int GetSongPerformanceEnd() const;

private:
    struct Pending {
        uint32_t handle;
        tagMidiPosition position;
    };

    bool Fill();
    bool FillShuttle();
    bool IsFull() const;
    uint32_t AddPending(const tagMidiPosition& position);
    bool Put(int time, DWORD forward, DWORD backward, uint32_t user1, uint32_t user2);
    void MakeSoundingLists();
    bool IsSkipped(const tagMidiPosition& position, int playedTime, int rangeEnd) const;
    void AddSoundingNote(const tagMidiPosition& position);
    bool IsLastNoteOff(const tagMidiPosition& position);
    bool FlushPartNotes(int engineTick, const tagMidiPosition& marker);
    bool LoopJump(int tick);
    void TakeEvent(const tagMidiPosition& position);
    int OverlapIndex(const CMidiNote* note) const;

    IMidiFeederOwner* m_player;
    DWORD m_buffer = 0;
    std::deque<Pending> m_pending;
    uint32_t m_nextHandle = 1;
    std::vector<tagMidiPosition> m_highlighted;
    std::unique_ptr<CMidiFlatIterator> m_iterator;
    std::vector<std::vector<CMidiNote*>> m_sounding;
    int m_shuttlePosition = 0;
    int m_shuttleLow = 0;
    int m_shuttleHigh = 0;
    // The latest performance tick put since the start or the last loop jump.
    int m_lastPlayed = 0;
    std::unique_ptr<int[]> m_overlap;
};

// CMidiMeasure: the cell of one track in one system. It owns the events of the cell in playing
// order and is the entry for adding, re-placing, searching and marking them.
#pragma once

#include "midi/model/MidiObject.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "score/model/MidiUpdateQueue.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CMidi;
class CMidiMetaKeySignature;
class CDrumData;
class CMidiNote;
class CMidiNoteGroup;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
struct tagKaraokeLyric;

class CMidiMeasure : public CMidiRangeSelectionObject, public IMidiUpdateQueue {
public:
    explicit CMidiMeasure(LONG id);
    ~CMidiMeasure() override;

    // Measures come from the events' pool (plain heap under sanitizers).
    static void* operator new(std::size_t size) { return AllocateMidiBlock(size); }
    static void operator delete(void* p, std::size_t size) noexcept { FreeMidiBlock(p, size); }

    CMidiTrack* GetTrack() const { return m_track; }
    CMidiSystem* GetSystem() const { return m_system; }
    CMidiPart* GetPart() const;
    CMidi* GetMidi() const;
    // Neighbours in the track, null at the ends.
    CMidiMeasure* GetNext() const;
    CMidiMeasure* GetPrev() const;
    int GetPositionInTrack() const { return m_position; }
    // The score measure partner; null for a MIDI-only measure.
    CScoreSyncObject* GetScoreMeasure() const { return GetScoreObject(); }
    // The measure plays as a repeat of the nearest earlier measure of its track that does not
    // repeat; it mirrors the score measure's one-bar repeat. Clearing it goes through the score
    // measure under the transaction (nothing for a MIDI-only measure).
    bool IsRepeatingPrevious() const { return m_repeatsPrevious; }
    void SetRepeatingPrevious(bool repeats) { m_repeatsPrevious = repeats; }
    void ClearRepeatPrevious(COperationTransaction& transaction);

    // From the system: ticks of the whole system, ticks per beat, the score-unit conversion and
    // the four time-signature values.
    int GetLength() const;
    int GetBeatTicks() const;
    int ScoreUnitsToTicks(LONGLONG units) const;
    void GetTimeSignature(int& numerator, int& denominator, int& clocks, int& thirtySeconds) const;

    // Events, in playing order.
    int GetEventCount() const { return static_cast<int>(Events().size()); }
    CMidiTrackEvent* GetEvent(int index) const;
    int IndexOfEvent(const CMidiTrackEvent* event) const;
    // Takes the event, appends it behind every event it does not go before and counts its
    // instrument in the track. An event that already names a measure is in that measure's list:
    // the call is ignored (the list keeps owning it). Answers the event.
    CMidiTrackEvent* AddEvent(std::unique_ptr<CMidiTrackEvent> event);
    // AddEvent followed by InsertEvent(event, after): the event ends in front of the first element
    // behind `after` that does not go before it. An end event behind the last event (a note just
    // read getting its end event) is appended at once.
    CMidiTrackEvent* AddEventBehind(std::unique_ptr<CMidiTrackEvent> event, CMidiTrackEvent* after);
    // Takes an event of this measure out of the list and uncounts its instrument; null (nothing
    // done) for an event of another measure.
    std::unique_ptr<CMidiTrackEvent> RemoveEvent(CMidiTrackEvent* event);
    // Re-places an event of this measure without a full sort: in front of the first element,
    // from behind `after` (or the list start), that does not go before it. An `after` that is not
    // in the list puts the event at the end. False for an event of another measure.
    bool InsertEvent(CMidiTrackEvent* event, CMidiTrackEvent* after);
    void SortByPlayedTime();
    void SortByNotatedTime();
    // Deletes every event.
    void RemoveAllEvents();
    // Hands every event over, in list order, uncounted and detached.
    std::vector<std::unique_ptr<CMidiTrackEvent>> TakeAllEvents();
    void RegisterInstrumentUses();
    void UnregisterInstrumentUses();

    // Searches; positions are relative to the system start.
    CMidiTrackEvent* FindEventById(LONG id) const;
    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* GetPrevEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* FindNextEventOfKind(const CMidiTrackEvent* after, int status, int kind) const;
    CMidiTrackEvent* FindPrevEventOfKind(const CMidiTrackEvent* before, int status, int kind) const;
    CMidiTrackEvent* FindFirstEventAt(int tick, bool notated) const;
    CMidiTrackEvent* FindLastEventBefore(int tick, bool notated) const;
    CMidiTrackEvent* FindFirstEventOfKindAt(int tick, int status, int kind) const;
    CMidiTrackEvent* FindLastEventOfKindBefore(int tick, int status, int kind) const;

    // Queues the measure in its part's update queue (nothing outside a track of a part). With now,
    // every registered note group is asked at once to rebuild its part of the measure.
    void Invalidate(bool now);
    void FlushUpdates(bool withGroups) override;

    // Note groups registered with the measure, in note-group order. Registration is mutual with
    // the group's measure list; either side may start. Adding answers false when the group was
    // already registered.
    bool AddNoteGroup(CMidiNoteGroup* group);
    bool RemoveNoteGroup(CMidiNoteGroup* group);
    void RemoveAllNoteGroups();
    const std::vector<CMidiNoteGroup*>& GetNoteGroups() const { return m_noteGroups; }
    int GetNoteGroupCount() const { return static_cast<int>(m_noteGroups.size()); }
    CMidiNoteGroup* GetNoteGroup(int index) const;

    // Regeneration (not recorded for undo). Refreshes the score-made events of a score-linked
    // measure (through the song's conversion when it has one), then with applyGroups applies the
    // note groups, else re-sorts by played time.
    void Regenerate(bool applyGroups = false);
    // The track's styles and the note groups in order, then (when a group is registered) note
    // overlaps and duplicate tempi are resolved; ends sorted by played time. Nothing without track.
    void ApplyNoteGroups();
    // Notes of one key and one staff voice that still sound when the next begins: group-made notes
    // give way first, then notes with groups are cut. Notes without a staff are left alone.
    void ResolveNoteOverlaps();
    // Of group-made tempo events at one played position only the last of each run stays.
    void RemoveDuplicateTempos();
    // Replaces the content by the automatic drum track's pattern (empty without a pattern); the
    // first measure of a track keeps (or gets) its pan and volume controllers.
    void FillFromDrumPattern(CDrumData* pattern);
    // Moves the events to the measures of their channels' tracks in this system: tracksByChannel
    // is indexed by channel, and every event it does not place goes to defaultTrack.
    void DistributeEventsByChannel(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* defaultTrack);

    // The measure's syllables for the karaoke view, one group per sung position: from the score
    // measure's vertical events (every verse, the shortest voice as length, cut at the measure
    // end), or without a score measure from the lyric events.
    std::vector<std::vector<tagKaraokeLyric>> CollectLyrics() const;

    // Analyses of the notes (status 0x90) in list order.
    // Clears the four voices-used flags, then sets the flag of every note's voice (0-3; a note
    // without voice sets none).
    void CollectVoices(bool voicesUsed[4]) const;
    // Adds every note's key to the sum, sets its entry of the 256-entry table to 1 and counts it;
    // the caller initialises the three.
    void CollectNoteStatistics(LONGLONG& sum, int& count, BYTE table[256]) const;
    // The lowest and highest key of the notes; -1 and -1 without notes. Notes of no played length
    // neither set nor end the range.
    void UpdateKeyRange(int& lowest, int& highest) const;
    // The first note at the played position with the key, or null.
    CMidiNote* FindNote(int tick, int key) const;

    // Selection.
    void SelectAll(bool self) override;
    void DeselectAll(bool self) override;
    void MarkRange(int start, int end, int channelMask) override;
    void MarkAll(bool self) override;
    void UnmarkAll(bool self) override;
    void SetCommittedAll(bool value, bool self) override;
    void CommitAll(bool self) override;
    bool IsAnyMarked() const;
    bool IsAnyCommitted() const;

    // Deletes the events under undo, each through its own Delete; in a score staff's track the
    // automatic program changes and the end of track stay.
    void DeleteAllEvents(COperationTransaction& transaction);
    // Sets the key (sharps positive, flats negative) and tonality of this track from this
    // measure on, under undo. A score-linked measure changes the score measure's key signature and
    // then the tonality of its key event; a MIDI-only measure changes its own key event or inserts
    // one at its start (then null). Answers the measure's key event. Defined with the key events.
    CMidiMetaKeySignature* ChangeKeySignature(COperationTransaction& transaction, int fifths, int minor);
    // Removes the measure under undo (label 44177): the event deletions are recorded by the
    // events' own atoms, then the measure's removal.
    void DeleteWithUndo(COperationTransaction& transaction);

    // Which of the four notation voices hold a note of the measure (set by voice assignment).
    bool IsVoiceUsed(int voice) const { return voice >= 0 && voice < 4 && m_voiceUsed[voice]; }
    void SetVoiceUsed(int voice, bool used)
    {
        if (voice >= 0 && voice < 4) m_voiceUsed[voice] = used;
    }
    // Follows the hidden state of the score measure partner.
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden) { m_hidden = hidden; }

private:
    friend class CMidiTrack;
    friend class CMidiPart;
    friend class CMidiTrackEvent;
    void CountUse(CMidiTrackEvent* event, bool add);
    // For the track going away with its measures: deletes every event at once, without taking
    // each out of the list and without the track's use counts, which go with the track.
    void DeleteEventsWithTrack();
    // The tick index: a max tree of the events' played ticks over list places, so that
    // InsertEvent skips whole runs of earlier events at once. Built by InsertEvent for a long list,
    // then kept by every change of the list and of an event's tick; the events know their places.
    void BuildTickIndex();
    void RefreshTickIndex(size_t from, size_t to);
    size_t FindTickAtLeast(size_t from, int tick) const;
    void OnEventTickChanged(CMidiTrackEvent* event);
    // InsertEvent's search for the place, holes closed or indexed.
    bool SearchAndInsertEvent(CMidiTrackEvent* event, CMidiTrackEvent* after);
    // Re-places the end event of a duration event behind it.
    void PlaceEndBehind(CMidiTrackEvent* event);
    // Empties the list front to back, each event as RemoveEvent takes it; with `taken` the events
    // are handed over (end events that have an owner excepted), else deleted.
    void ClearEvents(std::vector<std::unique_ptr<CMidiTrackEvent>>* taken);
    int IndexWhileClearing(const CMidiTrackEvent* event) const;
    int IndexOfLiveEvent(const CMidiTrackEvent* event) const;
    int RawIndexOf(const CMidiTrackEvent* event) const;
    // The list as readers see it: the holes that removals from an indexed list leave are closed
    // first (only the list's own edits pass over holes).
    // The event list, its blocks from the events' pool.
    using EventList = std::vector<std::unique_ptr<CMidiTrackEvent>, CMidiPoolAllocator<std::unique_ptr<CMidiTrackEvent>>>;
    const EventList& Events() const
    {
        if (m_holes) const_cast<CMidiMeasure*>(this)->CompactHoles();
        return m_events;
    }
    void CompactHoles();
    // Moves the event at `from` in front of the event at `target` (the list end for the size).
    void MoveBefore(size_t from, size_t target);
    // A free slot right in front of the place, made by shifting a few events or by spreading.
    size_t OpenSlotBefore(size_t place);
    size_t SpreadAround(size_t place, bool whole);

    // Wide members first, the narrow ones behind them: a song holds thousands of measures.
    CMidiTrack* m_track = nullptr;
    CMidiSystem* m_system = nullptr;
    EventList m_events;
    // Empty slots of an indexed list, left by RemoveEvent (their tick index leaves hold INT_MIN).
    size_t m_holes = 0;
    std::vector<CMidiNoteGroup*> m_noteGroups;
    // While the list is emptied: the slot being removed (slots before it are empty) and an index
    // of the remaining events, built when an event that leaves along is not near the cursor (made
    // only then: most lists never need it).
    size_t m_clearAt = 0;
    mutable std::unique_ptr<std::unordered_map<const CMidiTrackEvent*, size_t>> m_clearIndex;
    size_t m_tickLeaves = 0;
    std::vector<int> m_tickTree;
    int m_position = -1;  // place in the track's measure list
    bool m_repeatsPrevious = false;
    bool m_clearing = false;
    bool m_tickIndexed = false;
    bool m_hidden = false;
    bool m_voiceUsed[4] = {};
};

// Adds a measure of the track in the system under undo (label 44176) and answers it.
CMidiMeasure* InsertMidiMeasure(COperationTransaction& transaction, CMidiTrack* track, CMidiSystem* system);

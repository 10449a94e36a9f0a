// Iterators over the events of a song in the order they sound: through the bars of each part in
// performance order (repeats and jumps unfolded by the part's play order) or, without a play order,
// straight through the bars; forward or backward; from any tick. A track iterator walks one track; a
// flat iterator merges the track iterators of a song (or one part) into one time-ordered stream.
// Where the next performance bar is not the part's next bar, a jump marker (a position without an
// event) comes first. Time base arguments: 1 selects the notated positions, any other value the
// played ones.
#pragma once

#include <memory>
#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CPlayOrder;

// A place in the performance: the play measure (null unless the position is a jump marker or the
// event comes from another measure than the one that plays it), the event (null for a marker) and a
// message index (1 going forward, -1 going backward; the feeder keeps the next message to send in it).
struct tagMidiPosition {
    CMidiMeasure* playMeasure = nullptr;
    CMidiTrackEvent* event = nullptr;
    int index = 0;

    // The measure is kept as play measure only without an event or for an event of another measure.
    void Set(CMidiTrackEvent* event, CMidiMeasure* measure, int index);
    void Clear() { *this = tagMidiPosition{}; }
    bool IsEmpty() const { return !event && !playMeasure; }
    bool IsMarker() const { return !event && playMeasure; }
    // The play measure, else the event's own measure.
    CMidiMeasure* GetMeasure() const;
    CMidiPart* GetPart() const;
    // With a play measure its system's start plus the event's played position (the start for a
    // marker); without, the event's absolute tick. 0 for an empty position.
    int GetScoreTick() const;
    bool operator==(const tagMidiPosition&) const = default;
};

class IMidiIterator {
public:
    virtual ~IMidiIterator() = default;
    // Just before the first event at or after the tick going forward, just after the last event
    // before it going backward: the next Next yields that event.
    virtual void Seek(int timeBase, int tick) = 0;
    virtual void SeekInDirection(bool forward, int timeBase, int tick) = 0;
    // To the next event or jump marker in the iterator's direction; false at the end.
    virtual bool Next() = 0;
    virtual CMidiSystem* GetSystem() const = 0;
    // The current position as a performance tick: INT_MIN before start going forward (INT_MAX
    // backward), INT_MAX at the end going forward (INT_MIN backward).
    virtual int GetTime(int timeBase) const = 0;
    int GetPlayedTime() const { return GetTime(0); }
    virtual bool IsBeforeStart() const = 0;
    virtual bool IsAtEnd() const = 0;
    bool IsValid() const { return !IsBeforeStart() && !IsAtEnd(); }
    virtual bool IsForward() const = 0;
};

class CMidiTrackIterator : public IMidiIterator {
public:
    // The play order may be null (straight through the bars); with ownsPlayOrder it is deleted with
    // the iterator.
    CMidiTrackIterator(bool forward, CMidiTrack* track, CPlayOrder* playOrder, bool ownsPlayOrder);
    ~CMidiTrackIterator() override;
    CMidiTrackIterator(const CMidiTrackIterator&) = delete;
    CMidiTrackIterator& operator=(const CMidiTrackIterator&) = delete;

    void Seek(int timeBase, int tick) override;
    void SeekInDirection(bool forward, int timeBase, int tick) override;
    bool Next() override;
    CMidiSystem* GetSystem() const override { return m_system; }
    int GetTime(int timeBase) const override;
    bool IsBeforeStart() const override { return m_beforeStart; }
    bool IsAtEnd() const override;
    bool IsForward() const override { return m_forward; }

    // The first performance of the bar that holds the tick (score ticks), rather than the pass
    // that holds it.
    void SeekToSystem(int timeBase, int tick);
    void SeekToSystemInDirection(bool forward, int timeBase, int tick);
    // A before-start iterator becomes one at the end and the other way round; any other keeps its
    // position.
    void SetDirection(bool forward);

    const tagMidiPosition& GetPosition() const { return m_position; }
    CMidiTrack* GetTrack() const { return m_track; }
    CPlayOrder* GetPlayOrder() const { return m_playOrder; }
    int GetEntryIndex() const { return m_entry; }
    CMidiMeasure* GetMeasure() const { return m_measure; }
    // Performance tick at which the current system starts.
    int GetSystemStart() const { return m_systemStart; }
    // The performance bar before the current one in the direction of play; null when none.
    CMidiSystem* GetAdjacentSystem() const;
    // The measure whose events play in the system for this track: the track's measure, or for a
    // measure that repeats the previous one the nearest earlier measure that does not.
    CMidiMeasure* GetPlayedMeasure(const CMidiSystem* system) const;

private:
    int EventCount() const;
    CMidiTrackEvent* EventAt(int index) const;
    // The system's own measure of the track (the play measure of positions).
    CMidiMeasure* TrackMeasure() const;
    bool StepForward();
    bool StepBack();
    void SetAtEnd();
    void SetOnEvent(int index);
    // Places the iterator in the system (entry of the play order, -1 without) at the tick relative
    // to the system's start.
    void PlaceInSystem(CMidiSystem* system, int entry, int systemStart, int relativeTick, int timeBase);

    tagMidiPosition m_position;
    CMidiTrack* m_track;
    CPlayOrder* m_playOrder;
    bool m_ownsPlayOrder;
    int m_entry = -1;
    CMidiSystem* m_system = nullptr;
    CMidiMeasure* m_measure = nullptr;
    int m_eventIndex = 0;
    bool m_beforeStart = true;
    bool m_forward;
    bool m_jump = false;
    int m_systemStart = 0;
};

class CMidiFlatIterator : public IMidiIterator {
public:
    // Every track of every part in order; with usePlayOrders each part's own play order (owned).
    CMidiFlatIterator(bool forward, CMidi* song, bool usePlayOrders);
    // The tracks of one part with the given play order (may be null), owned when told so.
    CMidiFlatIterator(bool forward, CMidiPart* part, CPlayOrder* playOrder, bool ownsPlayOrder);
    ~CMidiFlatIterator() override;
    CMidiFlatIterator(const CMidiFlatIterator&) = delete;
    CMidiFlatIterator& operator=(const CMidiFlatIterator&) = delete;

    void Seek(int timeBase, int tick) override;
    void SeekInDirection(bool forward, int timeBase, int tick) override;
    bool Next() override;
    CMidiSystem* GetSystem() const override;
    int GetTime(int timeBase) const override;
    bool IsBeforeStart() const override;
    bool IsAtEnd() const override;
    bool IsForward() const override { return m_forward; }

    void SeekToSystem(int timeBase, int tick);
    void SeekToSystemInDirection(bool forward, int timeBase, int tick);
    // Turns round (the shuttle): every track iterator but the current one takes a step the new way.
    void SetDirection(bool forward);
    void AddTrack(CMidiTrack* track);
    void RemoveTrack(CMidiTrack* track);
    // Every track iterator on the event steps off it.
    void OnEventRemoved(CMidiTrackEvent* event);

    // The current position; its message index may be changed by the caller (resume point).
    tagMidiPosition& GetPosition() { return m_position; }
    const tagMidiPosition& GetPosition() const { return m_position; }
    // The first track iterator going forward, the last going backward; null without any.
    CMidiTrackIterator* GetCurrent() const;
    int GetTrackIteratorCount() const { return static_cast<int>(m_iterators.size()); }
    CMidiTrackIterator* GetTrackIterator(int index) const { return m_iterators[static_cast<size_t>(index)].get(); }
    // Whether part 0 walks by a play order.
    bool UsesPlayOrders() const;

    // The merge order: true when a goes before b (time base of the order, then play-order entry or
    // bar number within a part, a jump marker first, then the song-wide track number).
    static bool Precedes(const CMidiTrackIterator& a, const CMidiTrackIterator& b, int timeBase);

private:
    void AddPartTracks(CMidiPart* part, CPlayOrder* order);
    CPlayOrder* PlayOrderOf(CMidiPart* part);
    void SortAll();
    // Stores the time base, seeks every track iterator by seek, re-sorts and copies the position.
    template <typename SeekFn>
    void SeekEach(int timeBase, SeekFn&& seek)
    {
        m_timeBase = timeBase;
        for (auto& iterator : m_iterators) seek(*iterator);
        SortAll();
        CopyPosition();
    }
    // Moves the iterator at the index to its place by linear steps; answers the new index.
    size_t MoveToPlace(size_t index);
    void AdvanceIfInvalid();
    void CopyPosition();

    tagMidiPosition m_position;
    std::vector<std::unique_ptr<CMidiTrackIterator>> m_iterators;
    int m_timeBase = 0;
    std::vector<CPlayOrder*> m_playOrders;
    std::vector<std::unique_ptr<CPlayOrder>> m_ownedPlayOrders;
    bool m_ownsPlayOrders;
    bool m_forward;
};

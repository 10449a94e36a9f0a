// The note groups that change the tempo rather than the notes: the gradual tempo change of an
// accelerando or ritardando span and the fermata of a duration element. They write tempo events
// into the first track of their MIDI part, which carries the part's tempo map, and own them.
#pragma once

#include "midi/convert/MidiNoteGroups.h"

#include <memory>
#include <vector>

class CDurationChunk;
class CLongChunkData;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;
class CTempoChunkData;

// The events a group added, in system order and within a system in event order; busy while the
// group deletes its own events.
struct tagAddedEventList {
    std::vector<CMidiTrackEvent*> events;
    bool busy = false;
    // Detaches and deletes every event, then clears the list.
    void DeleteAll();
};

class CMidiNormalEventAddingGroup : public CMidiNoteGroup, public CMidiEventAddingGroup {
public:
    explicit CMidiNormalEventAddingGroup(int kind, LONG id = -1) : CMidiNoteGroup(kind, id) {}
    // Deletes every added event first.
    ~CMidiNormalEventAddingGroup() override;

    int GetAddedEventCount() const { return static_cast<int>(m_added.events.size()); }
    CMidiTrackEvent* GetAddedEvent(int index) const;
    // An added event deleted elsewhere is forgotten (not while the group deletes its own).
    void OnEventDeleted(CMidiTrackEvent* event) override;
    // Deletes the added events that lie in measures CollectMeasures no longer returns.
    void PruneAddedEvents();

protected:
    // Keeps the list in system order, then event order.
    void SortAddedEvents();
    void DeleteAddedEvent(CMidiTrackEvent* event);
    tagAddedEventList m_added;
};

// Accelerando and ritardando (kind 1): tempo events on a grid of a tenth of the span, ramping from
// the begin to the end percentage of the tempo in force and back to it at the span's end.
class CMidiAccelerando : public CMidiNormalEventAddingGroup {
public:
    // The span: absolute start and end ticks and the two percentages.
    struct tagSpan {
        int start = 0;
        int end = 0;
        int begin = 100;
        int finish = 100;
    };

    explicit CMidiAccelerando(LONG id = -1) : CMidiNormalEventAddingGroup(KIND_ACCELERANDO, id) {}
    CTempoChunkData* GetData() const;
    // The members' measures, each followed by the first-track measure of its system.
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void ApplyToMeasure(CMidiMeasure& measure) override;
    // A member brings the first-track measure of its system along; a member leaving takes the
    // measures no member needs any more.
    bool AddNote(CMidiNote* note) override;
    bool RemoveNote(CMidiNote* note) override;
    // The MIDI notes of the span's vertical events, then the registrations.
    void RefillMembers();

protected:
    // The span of the element; false without the element. Without vertical events start and end
    // are 0.
    virtual bool GetSpan(tagSpan& span) const;
};

// Fermata (kind 2): the tempo slows to the fermata's percentage for the length of its element
// and returns to the tempo in force at its end.
class CMidiFermata : public CMidiNoteGroup {
public:
    explicit CMidiFermata(LONG id = -1) : CMidiNoteGroup(KIND_FERMATA, id) {}
    ~CMidiFermata() override;

    CDurationChunk* GetChunk() const { return m_chunk; }
    // Another element: the tempo events go, the group leaves the old element's measures and
    // registers with the new one's (its MIDI measure and the first-track measure of its system).
    void SetChunk(CDurationChunk* chunk);
    CMidiTempo* GetStartEvent() const { return m_start; }
    CMidiTempo* GetEndEvent() const { return m_end; }

    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void Register() override;
    void OnEventDeleted(CMidiTrackEvent* event) override;
    void ApplyToMeasure(CMidiMeasure& measure) override;
    // Queues the element's MIDI measure.
    void RegenerateMembers() override;
    void RegenerateMeasure(CMidiMeasure&) override { RegenerateMembers(); }
    // The element's absolute start tick; 0 without element or MIDI measure.
    int GetFirstNoteTime() const override;

    // The slow tempo in bpm; -1 when the fermata does not act.
    int GetSlowTempo() const;
    // The element's absolute end tick; 0 without element or MIDI measure.
    int GetEndTime() const;
    void DeleteTempoEvents();
    // The MIDI notes of the element's notes as members.
    void RefillMembers();

protected:
    // The registrations follow the element, not the members.
    void LeaveMeasureOf(const CMidiNote*) override {}

private:
    struct tagPlace {
        CMidiMeasure* measure = nullptr;  // the element's MIDI measure
        CMidiTrack* tempoTrack = nullptr;
        int systemStart = 0;
        int start = 0;   // in the system
        int length = 0;
        int percent = 0;
    };
    // Where the fermata acts; false when it does not.
    bool FindPlace(tagPlace& place) const;
    CMidiMeasure* ChunkMeasure() const;
    void JoinMeasures(CDurationChunk* chunk, bool join);

    CDurationChunk* m_chunk = nullptr;
    CMidiTempo* m_start = nullptr;
    CMidiTempo* m_end = nullptr;
    bool m_busy = false;
};

// The tempo in force at the tick in the track, fermatas' tempo events passed over; when the own
// event stands at the tick, the one before it. Null when there is none.
CMidiTempo* FindTempoIgnoringFermatas(CMidiTrack& track, const CMidiTempo* own, int tick);
// Of the other fermatas registered in the tick's system (end-inclusive) that start before the tick
// and end after it, the one that ends last; null when none.
CMidiFermata* FindOverlappingFermata(CMidiTrack& track, const CMidiFermata* fermata, int tick);
// The tempo event the group sets at the tick: its own event in the slot (made or moved there), or
// another group's event that already stands at the tick, which it then shares (its own is
// deleted). Null when the track has no measure there.
CMidiTempo* PlaceGroupTempoEvent(CMidiNoteGroup& group, CMidiTrack& track, int tick, CMidiTempo*& slot, bool inclusive);

// The accelerando of a tempo-change record, linked to it as its MIDI partner and filled; null for
// other records.
std::unique_ptr<CMidiAccelerando> CreateTempoGroupFor(CLongChunkData& data);
// Brings the element's fermata group in line with its fermata flag: made (and owned by the element)
// when the flag is set and the element lies in a MIDI measure, deleted when the flag is clear.
// With regenerate, a change (and a changed percentage) regenerates the element's measure at once.
void UpdateMidiFermata(CDurationChunk& entry, bool regenerate);
// The fermata of a duration element whose fermata flag is set and which lies in a MIDI measure;
// null otherwise.
std::unique_ptr<CMidiFermata> CreateFermataGroupFor(CDurationChunk& chunk);

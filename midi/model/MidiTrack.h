// CMidiTrack: one track of a MIDI part. It owns its measures, one per system in system order,
// counts the instruments that its events use and searches events across measure boundaries.
#pragma once

#include "midi/model/MidiObject.h"
#include "platform/core/CString.h"
#include "score/model/MidiUpdateQueue.h"

#include <map>
#include <memory>
#include <vector>

class CMidi;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiStyle;
class CMidiStylesGroup;
class CMidiSystem;
class CMidiTrackEvent;
class COperationTransaction;
class CStaff;

class CMidiTrack : public CMidiRangeSelectionObject, public IMidiUpdateQueue {
public:
    CMidiTrack(LONG id, CMidiPart* part, bool master);
    ~CMidiTrack() override;

    CMidiPart* GetPart() const { return m_part; }
    CMidi* GetMidi() const;
    bool IsMaster() const { return m_master; }
    // True while the track deletes its measures and events on its way out.
    bool IsGoingAway() const { return m_goingAway; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    // Song-wide number: the part's first track number plus the index.
    int GetNumber() const;
    // The staff partner; null for a MIDI-only track.
    CScoreSyncObject* GetScoreStaff() const { return GetScoreObject(); }
    bool IsAutoDrumTrack() const;

    CStaff* GetStaff() const;
    // The staff's name for a staff track, else the own name.
    CString GetName() const;
    const CString& GetOwnName() const { return m_name; }
    // Stores the own name; a staff track's staff takes it too when its name differs (no undo).
    void SetName(const CString& name);
    CString GetDisplayName(bool shortForm) const;
    // The staff's name and abbreviation for a staff track (recorded through the transaction),
    // else the text of the first track-name event, inserted at the start when there is none.
    void ChangeName(COperationTransaction& transaction, const CString& name);
    // The own name from the first track-name event (empty when there is none).
    void RefreshName();

    // Measures.
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMidiMeasure* GetFirstMeasure() const { return GetMeasureByIndex(0); }
    CMidiMeasure* GetLastMeasure() const { return GetMeasureByIndex(GetMeasureCount() - 1); }
    CMidiMeasure* GetMeasureByIndex(int index) const;
    CMidiMeasure* FindMeasureById(LONG id) const;
    CMidiMeasure* GetMeasureAt(int tick, bool strict) const;
    // Appends the measure in the system (null: the part's system at the measure's index, appended
    // when missing).
    bool AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system);
    // Inserts at 0..count (false outside, the measure is then dropped); the system defaults to the
    // part's system at that index.
    bool InsertMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system);
    // Takes a measure of this track out; with shift the later measures move one system earlier;
    // with destroy it and its events are deleted, else it is handed back. Null (and nothing done)
    // for a measure of another track.
    std::unique_ptr<CMidiMeasure> RemoveMeasure(CMidiMeasure* measure, bool shift, bool destroy);

    // The automatic program change of an instrument on a staff track or the drum track: added at
    // the start of the first measure with the instrument's first use, removed when only it is left.
    void EnsureAutoProgramChange(CMidiInstrument* instrument);
    void RemoveAutoProgramChange(CMidiInstrument* instrument);
    // While held (measures registering or dropping all their events at once) the automatic program
    // changes wait; the release brings them in line with the uses.
    void HoldAutoProgramChanges(bool hold);

    // Event search across measures, in list order.
    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* GetPrevEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* FindNextEvent(const CMidiTrackEvent* event, int status, int data1) const;
    CMidiTrackEvent* FindPrevEvent(const CMidiTrackEvent* event, int status, int data1) const;
    CMidiTrackEvent* FindEventBefore(int tick, int status, int data1) const;
    CMidiTrackEvent* FindEventAt(int tick, int status, int data1) const;
    int GetLastEventTime() const;
    CMidiTrackEvent* GetEndOfTrack() const;

    // Instrument uses.
    int GetEventUses(CMidiInstrument* instrument) const;
    int GetNoteUses(CMidiInstrument* instrument) const;
    void AddEventUse(CMidiInstrument* instrument);
    void RemoveEventUse(CMidiInstrument* instrument);
    void AddNoteUse(CMidiInstrument* instrument);
    void RemoveNoteUse(CMidiInstrument* instrument);

    // Puts an event at an absolute tick of this track, appending systems as needed; false when no
    // measure can take it. The end of a measure is excluded; notes get no special handling.
    bool PlaceEvent(std::unique_ptr<CMidiTrackEvent> event, int tick);
    // Puts an event of this part at an absolute tick of this track (notes through MoveNote with
    // their length). False when no measure can take it (the event then stays where it was) or
    // when it already had that position in its measure.
    bool MoveEvent(CMidiTrackEvent* event, int tick, bool allowAtEnd);
    // Puts a note at an absolute tick with a length (negative: its full played length), split
    // into tied pieces at measure ends.
    bool MoveNote(CMidiNote* note, int tick, int length);
    // Gives a placed note a new length, splitting it at measure ends; false when a measure
    // without length would have to take a piece.
    bool SetNoteLength(CMidiNote* note, int length);
    // The end-of-track event (created when missing) at the tick, the end of a measure allowed.
    CMidiTrackEvent* SetEndOfTrack(int tick);
    // A new end-of-track event at the tick without looking for one: for a track known to have
    // none (a track being read from a file), where the search would walk every event.
    CMidiTrackEvent* AddEndOfTrack(int tick);
    // Score-linked parts (or no part): the end of track at the end of the last measure's system.
    void PlaceEndOfTrackAtEnd();
    // MIDI-only parts: the end of track moved (or inserted) under undo to the last event's time,
    // or to the end of that event's system with atMeasureEnd. Answers the end-of-track event.
    CMidiTrackEvent* UpdateEndOfTrack(COperationTransaction& transaction, bool atMeasureEnd);
    // After the song's division changed: events keep their absolute ticks while bar lines move.
    void RebaseDivision(int oldDivision);
    void FlushUpdates(bool withGroups) override;
    // Playback styles: a track that is its part's first track or automatic drum track takes
    // none; any other changes its list and regenerates every measure it holds.
    CMidiStylesGroup& GetStyles() const { return *m_styles; }
    bool TakesStyles() const;
    void AddStyle(CMidiStyle* style);
    void RemoveStyle(int kind);
    void RefreshStyles();
    // The part's styles, for a track inserted later.
    void CopyStyles(const CMidiStylesGroup& styles);
    // Each measure hands its events to the tracks of their channels (indexed by channel), the
    // rest to defaultTrack.
    void DistributeEvents(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* defaultTrack);
    // The automatic drum track only (in a song with a score): from this track's measure in the
    // system on, every measure is filled from the score's drum pattern that covers it.
    void RefreshDrumTrack(const CMidiSystem* system);
    // The key range of the notes over the measures that have notes; -1 and -1 when none has.
    void UpdateKeyRange();
    int GetLowestKey() const { return m_lowestKey; }
    int GetHighestKey() const { return m_highestKey; }

    void MarkRange(int start, int end, int channelMask) override;
    bool HasMarked() const;

    // Removes a MIDI-only track under undo (label 44171): its measures last to first, then the
    // track. A staff track is removed by deleting its staff.
    void DeleteWithUndo(COperationTransaction& transaction);

protected:
    int GetChildCount() const override { return GetMeasureCount(); }
    CMidiRangeSelectionObject* GetChild(int index) const override;

private:
    friend class CMidiPart;
    void Renumber(int from);

    CMidiPart* m_part;
    std::unique_ptr<CMidiStylesGroup> m_styles;
    std::vector<std::unique_ptr<CMidiMeasure>> m_measures;
    std::map<CMidiInstrument*, int> m_eventUses;
    std::map<CMidiInstrument*, int> m_noteUses;
    // The entries of the instrument counted last (events of a track mostly share one); null
    // when none is held. Map entries stay in place until they are erased.
    std::map<CMidiInstrument*, int>::iterator m_lastEventUse;
    std::map<CMidiInstrument*, int>::iterator m_lastNoteUse;
    CMidiInstrument* m_lastEventUser = nullptr;
    CMidiInstrument* m_lastNoteUser = nullptr;
    CString m_name;
    int m_autoProgramHold = 0;
    bool m_goingAway = false;
    bool m_master;
    int m_index = -1;
    int m_lowestKey = -1;
    int m_highestKey = -1;
};

// Adds a track under undo and answers it: a MIDI-only part records it (label 44170) and gives it a
// measure in every system. A score-linked part adds a staff instead.
CMidiTrack* InsertMidiTrack(COperationTransaction& transaction, CMidiPart* part, int index, const CString& name);

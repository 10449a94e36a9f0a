// CMidiPart: one part of the song, a grid of systems (time slices laid end to end from tick 0) by
// tracks (track 0 the master track). It owns both, and the queue of measures waiting to be rebuilt.
#pragma once

#include "midi/model/MidiMeasureUpdateQueue.h"
#include "midi/model/MidiObject.h"
#include "platform/core/CString.h"
#include "score/model/MidiGridPartner.h"

#include <memory>
#include <vector>

class CMidi;
class CMidiSystem;
class CMidiStyle;
class CMidiStylesGroup;
class CMidiTrack;
class CPart;
class CPlayOrder;
class CStaff;
class CSystem;

class CMidiPart : public CMidiRangeSelectionObject, public IMidiGridPartner {
public:
    CMidiPart(LONG id, CMidi* song);
    ~CMidiPart() override;

    CMidi* GetSong() const { return m_song; }
    void SetSong(CMidi* song) { m_song = song; }
    CPart* GetScorePart() const;
    bool IsScoreLinked() const { return GetScoreObject() != nullptr; }
    CString GetName() const;
    void SetName(const CString& name) { m_name = name; }
    CString GetDisplayName(bool shortForm) const;
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    int GetFirstTrackNumber() const { return m_firstTrackNumber; }
    void SetFirstTrackNumber(int number) { m_firstTrackNumber = number; }
    void StopSongForEdit();
    LONG NewObjectId();
    CMidiMeasureUpdateQueue& GetUpdateQueue() { return m_queue; }

    // Systems.
    int GetSystemCount() const { return static_cast<int>(m_systems.size()); }
    CMidiSystem* GetFirstSystem() const { return GetSystemByIndex(0); }
    CMidiSystem* GetLastSystem() const { return GetSystemByIndex(GetSystemCount() - 1); }
    CMidiSystem* GetSystemByIndex(int index) const;
    int GetSystemIndex(const CMidiSystem* system) const;
    CMidiSystem* FindSystemById(LONG id) const;
    // The last system starting at or before the tick (strict: before); the first when none is.
    CMidiSystem* GetSystemAt(int tick, bool strict) const;
    // The same answer, walked from a hint system (null or another part's: GetSystemAt).
    CMidiSystem* FindSystemFrom(CMidiSystem* hint, int tick, bool strict) const;
    int GetEndTick() const;
    // A new play order for the caller: null without a score part; the first run of bars holding
    // a measure selected as a whole, each once, when there is one; else the full order.
    std::unique_ptr<CPlayOrder> CreatePlayOrder() const;
    int GetFirstMeasureNumber(const CMidiSystem* system) const;
    int GetBarCount() const;
    CMidiSystem* InsertSystem(LONG id, int index, bool allTracks);
    CMidiSystem* AppendSystem(bool allTracks);
    // Takes the system out (its measures as the flag says); the caller gets the system.
    std::unique_ptr<CMidiSystem> RemoveSystem(CMidiSystem* system, bool allTracks);
    // Appends systems (no undo) until the system at the tick ends after it (at or after it when
    // strict); null when an appended system would add no ticks.
    CMidiSystem* GetOrAppendSystemAt(int tick, bool strict);
    CMidiSystem* EnsureSystemAt(COperationTransaction& transaction, int tick, bool strict);
    CMidiSystem* SplitMultiRests(COperationTransaction& transaction, int tick, int length);

    // Tracks.
    int GetTrackCount(bool excludeMaster = false) const;
    CMidiTrack* GetTrack(int index) const;
    CMidiTrack* GetFirstTrack() const { return GetTrackCount() > 0 ? GetTrack(0) : nullptr; }
    int GetTrackIndex(const CMidiTrack* track) const;
    CMidiTrack* FindTrackById(LONG id) const;
    CMidiTrack* InsertTrack(int index, std::unique_ptr<CMidiTrack> track);
    CMidiTrack* AppendTrack(std::unique_ptr<CMidiTrack> track);
    // Takes the track out; null when it is not in this part or when destroy deleted it.
    std::unique_ptr<CMidiTrack> RemoveTrack(CMidiTrack* track, bool destroy);
    bool CanRemoveTrack(const CMidiTrack* track) const;
    void ResetTracks();
    // After a file was read: the master track's events go to tracks of their own, one per channel
    // in channel order behind the master track (byChannel), else to one new track.
    void DistributeMasterTrack(bool byChannel);
    CMidiTrack* GetDrumTrack() const { return m_drumTrack; }
    CMidiTrack* GetAutoDrumTrack();
    void RemoveAutoDrumTrack();
    // Renumbers this part's and every later part's first track number.
    void RenumberTrackNumbers();
    // Re-links every channel event of the part to the instrument of the latest program change
    // before it on the same port and channel (its own track's first, else any track's), under
    // undo as one step "Change midi channel"; events with no such change keep theirs.
    void ReassignInstruments(COperationTransaction& transaction);

    // Time, in measure:beat:tick (0-based) and as text by application setting 1282.
    void TicksToPosition(int tick, int& measure, int& beat, int& remainder) const;
    int PositionToTicks(int measure, int beat, int tick) const;
    CString FormatTime(int tick) const;
    CString FormatPosition(int measure, int beat, int tick) const;
    int ParseTime(const CString& text) const;
    void ParsePosition(const CString& text, int& measure, int& beat, int& tick) const;
    void RebaseDivision(int oldDivision, int newDivision);

    // The grid's partner: tracks, systems and measures follow the score part's staves, bars and
    // measures. The track of a staff and the system of a bar, when they are this part's.
    CMidiTrack* GetStaffTrack(const CStaff& staff) const;
    CMidiSystem* GetBarSystem(const CSystem& bar) const;
    void OnStaffAdded(CStaff& staff) override;
    void OnStaffRemoving(CStaff& staff) override;
    void OnBarAdded(CSystem& bar) override;
    void OnBarRemoving(CSystem& bar) override;
    void OnBarMeasureCountChanged(CSystem& bar) override;
    void OnMeasureAdded(CMeasure& measure) override;
    void OnMeasureRemoving(CMeasure& measure) override;
    void OnMeasureRepeatChanged(CMeasure& measure) override;
    void OnMeasuresSwapped(CMeasure& first, CMeasure& second) override;
    // Structure edits of a score-linked part, recorded by the score: a bar inserted at the index
    // (at the end when negative or past it; label "Insert barline"), a main staff for the track
    // index named as given (label "Create staff"), a staff track's staff deleted. Answer the new
    // partner, null when the score made none.
    CMidiSystem* InsertScoreBar(COperationTransaction& transaction, int index);
    CMidiTrack* InsertScoreStaff(COperationTransaction& transaction, int trackIndex, const CString& name);
    void DeleteScoreStaff(COperationTransaction& transaction, CMidiTrack& track);

    void FlushUpdates(bool withGroups) { m_queue.Flush(withGroups); }
    // Playback styles, passed down the tree: the part changes its own list and every track's.
    CMidiStylesGroup& GetStyles() const { return *m_styles; }
    void AddStyle(CMidiStyle* style);
    void RemoveStyle(int kind);
    // Every track regenerates with the styles as they now are (new randomizer ranges).
    void RefreshStyles();
    void MarkRange(int start, int end, int channelMask) override;
    bool HasMarked() const;

protected:
    int GetChildCount() const override { return GetTrackCount(); }
    CMidiRangeSelectionObject* GetChild(int index) const override;

private:
    CMidiSystem* InsertSystemFor(LONG id, int index, bool allTracks, const CMidiTrack* skip);
    void RenumberSystems(int from);
    void RenumberTracks(int from);
    void SendHint(const CMidiHint& hint) const;

    CMidi* m_song;
    CString m_name;
    std::unique_ptr<CMidiStylesGroup> m_styles;
    std::vector<std::unique_ptr<CMidiSystem>> m_systems;
    std::vector<std::unique_ptr<CMidiTrack>> m_tracks;
    CMidiTrack* m_drumTrack = nullptr;
    int m_index = 0;
    int m_firstTrackNumber = 0;
    CMidiMeasureUpdateQueue m_queue;
};

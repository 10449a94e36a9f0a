// CMidiEventClipboard: the MIDI views' clipboard of events. It keeps copies of the committed events
// of a part or a track in a private song of one part (bars and tracks mirroring the copied range)
// with a private instrument list, so a clip outlives any edit or the closing of its source. Cut,
// delete and paste change a song as one undoable action of the song's transaction; in a
// score-linked part the note changes run on a recorder without history, and the caller re-notates
// the touched measures into the score inside its own action.
#pragma once

#include "platform/core/Types.h"

#include <map>
#include <memory>
#include <vector>

class CMidi;
class CMidiInstrument;
class CMidiInstrumentList;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class COperationTransaction;

class CMidiEventClipboard {
public:
    enum EPasteMode : int {
        PASTE_ADD = 0,        // add to the events in place
        PASTE_REPLACE = 1,    // clear the mapped tracks' range first
        PASTE_MAKE_ROOM = 2,  // move the part's events from the position on later by the total
    };
    // Undo labels of the two actions.
    static constexpr UINT kLabelPaste = 44093;
    static constexpr UINT kLabelCut = 44183;
    // Repetitions beyond this fail like those below 1: each repetition places every clip event.
    static constexpr int kMaxRepetitions = 100000;

    CMidiEventClipboard();
    ~CMidiEventClipboard();
    CMidiEventClipboard(const CMidiEventClipboard&) = delete;
    CMidiEventClipboard& operator=(const CMidiEventClipboard&) = delete;

    // No clip, or a clip without a bar.
    bool IsEmpty() const;
    // Copy the committed events; false (the previous clip kept) when none is committed.
    bool CopyPart(CMidiPart* part);
    bool CopyTrack(CMidiTrack* track);
    // Copy, then delete; the answer is the delete's.
    bool CutPart(CMidiPart* part);
    bool CutTrack(CMidiTrack* track);
    // Delete the committed events as one action labelled "Cut".
    bool DeletePart(CMidiPart* part);
    bool DeleteTrack(CMidiTrack* track);
    // Places the clip `repetitions` times from the position tick, clip track i (after the first)
    // into target track firstTrack + i - 1 (or all into firstTrack, or into new tracks at the end
    // of the part), as one action labelled "Paste".
    bool Paste(CMidiPart* part, int repetitions, int position, int firstTrack, int mode, bool allToOneTrack, bool newTracks);

    // The measures the last delete or paste changed, in bar order and, within a bar, from the
    // highest song-wide track number down.
    const std::vector<CMidiMeasure*>& GetTouchedMeasures() const { return m_touched; }
    int GetSourceTrackIndex() const { return m_sourceTrackIndex; }
    // The clip as it is held: its song (null before the first copy), start and length in ticks.
    const CMidi* GetClipSong() const { return m_clip.get(); }
    int GetClipStart() const { return m_clipStart; }
    int GetClipLength() const { return m_clipLength; }

private:
    // Copying.
    void CopyInstruments(const CMidiInstrumentList* source);
    std::unique_ptr<CMidi> NewClipSong(const CMidiPart& source);
    bool CopyPartTracks(CMidiPart& source, CMidi& clip);
    bool CopyTrackRange(CMidiTrack& source, CMidi& clip);
    void CopyBars(CMidiPart& clipPart, CMidiSystem* first, CMidiSystem* last);
    bool CopyTrackEvents(CMidiTrack& source, CMidiTrack& clip, int firstBar, int lastBar);
    bool CloneEventInto(const CMidiTrackEvent& event, CMidiMeasure& clipMeasure);
    bool FinishCopy(std::unique_ptr<CMidi> clip, std::unique_ptr<CMidiInstrumentList> oldList, bool ok);
    void ComputeRange();

    // Recorders of one operation.
    bool OpenRecorders(CMidi* song, UINT label, bool scoreLinked);
    bool CloseRecorders(bool ok);

    // Deleting.
    bool DeleteCommittedInMeasure(CMidiMeasure& measure);
    bool DeleteCommittedEvent(CMidiTrackEvent* event);
    void DeleteNote(CMidiNote* note);
    void SortTouched();

    // Pasting.
    bool MapTracks(CMidiPart& part, int firstTrack, bool allToOneTrack, bool newTracks);
    bool PrepareRange(CMidiPart& part, int position, LONGLONG total, int mode);
    bool MapInstruments(CMidiPart& part);
    bool PlaceRepetition(int offset);
    bool PlaceEvent(const CMidiTrackEvent& event, CMidiTrack& target, int tick);
    void ClearRangeInTrack(int start, LONGLONG length, CMidiTrack& track);
    void ClearEventInRange(CMidiTrackEvent* event, int start, LONGLONG end);
    void ShiftTrackFrom(int point, int shift, CMidiTrack& track, int fromSystem);
    void AddTouched(CMidiMeasure* measure);
    void AddNoteMeasures(const CMidiNote* note);

    std::unique_ptr<CMidi> m_clip;
    std::unique_ptr<CMidiInstrumentList> m_clipInstruments;
    std::map<CMidiInstrument*, CMidiInstrument*> m_instrumentMap;
    std::map<CMidiTrack*, CMidiTrack*> m_trackMap;
    int m_sourceTrackIndex = 0;
    int m_clipStart = 0;
    int m_clipLength = 0;
    COperationTransaction* m_songRecorder = nullptr;
    COperationTransaction* m_noteRecorder = nullptr;
    std::unique_ptr<COperationTransaction> m_localRecorder;
    std::unique_ptr<COperationTransaction> m_ownSongRecorder;
    std::vector<CMidiMeasure*> m_touched;
};

// The process-wide clipboard: made by the first Get (the application does so at start-up) and
// deleted at exit; Find answers null when there is none.
CMidiEventClipboard& GetMidiEventClipboard();
CMidiEventClipboard* FindMidiEventClipboard();
void DeleteMidiEventClipboard();

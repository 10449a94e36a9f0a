// The mix-ins every MIDI view carries (the song, the hint entry, the time mode and the snap rule)
// and the scrolling view base that joins them to CScrView with the commands all MIDI views share.
#pragma once

#include "view/ScrollZoomView.h"

class CMidi;
class CMidiHint;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class COperationTransaction;
class CWnd;
class IMidiViewDocument;
enum EMidiEventDialogResult : int;

// Command ids shared by the MIDI views.
constexpr UINT ID_MIDI_SHOW_ACTUAL_PLAYBACK = 33216;
constexpr UINT ID_MIDI_SYNCHRONIZE = 22400;
constexpr UINT ID_MIDI_SNAP_FIRST = 22401;
constexpr UINT ID_MIDI_SNAP_LAST = 22410;
constexpr UINT ID_MIDI_SNAP_DEFAULT = 22404;
constexpr UINT ID_MIDI_SELECT = 22458;
constexpr UINT ID_MIDI_FILE_SETTINGS = 22418;
constexpr UINT ID_MIDI_ZOOM_MODE = 375;
constexpr UINT ID_MIDI_SHUTTLE_MODE = 32924;
constexpr UINT ID_MIDI_EDIT_UNDO = 57643;
constexpr UINT ID_MIDI_EDIT_REDO = 57644;
constexpr UINT ID_MIDI_UNDO_LIST = 34110;
constexpr UINT ID_MIDI_REDO_LIST = 34111;
// Program Change (the piano roll's; greyed in the other MIDI views).
constexpr UINT ID_MIDI_PROGRAM_CHANGE_SHARED = 22464;
// The application's hidden bool: scrolling one MIDI view scrolls the others of the same part.
constexpr int PROP_MIDI_SYNCHRONIZE = 1444;  // PROP_MIDI_VIEWS_SYNCHRONIZED

// Time modes: 0 played positions, 1 notated positions.
constexpr int MIDI_TIME_PLAYED = 0;
constexpr int MIDI_TIME_NOTATED = 1;

class CMidiView {
public:
    virtual ~CMidiView() = default;
    virtual CMidi* GetMidi() const = 0;
    // The document delivers its hints here; the object is the hint record or null.
    virtual void Refresh(CView* sender, LPARAM hint, const CMidiHint* object) = 0;
    virtual void SetTimeMode(int mode) { m_timeMode = mode; }
    int GetTimeMode() const { return m_timeMode; }

    // The song's snap grid in ticks; 1 without a song.
    int GetSnapGrid() const;
    // A time snapped to the grid, or the anchor when that is nearer (the grid wins a tie).
    int SnapTime(int t, int anchor) const;
    // Whether the event shows in the view's time mode.
    bool ShowsEvent(const CMidiTrackEvent* event) const;
    // Shows the event in the event dialog in this view's time mode ("Delete" offered only when
    // asked and the event is a program change not linked to its instrument). OK ends the given
    // transaction and updates every view of the document; Cancel cancels it; Delete deletes the
    // event as one action "Delete midi event" (an event that only the given transaction made goes
    // with its cancelling). Without a dialog the answer is Cancel.
    EMidiEventDialogResult EditEventInDialog(CMidiTrackEvent& event, CWnd* parent, COperationTransaction* transaction,
                                             bool allowDelete);

protected:
    int m_timeMode = MIDI_TIME_NOTATED;
};

class CMidiPerPartView {
public:
    virtual ~CMidiPerPartView() = default;
    virtual CMidiPart* GetPart() const = 0;
    virtual void SetPart(CMidiPart* part) = 0;
};

class CMidiPerTrackView {
public:
    virtual ~CMidiPerTrackView() = default;
    virtual CMidiTrack* GetTrack() const = 0;
    virtual void SetTrack(CMidiTrack* track) = 0;
    virtual int GetRecordVoice() const { return 0; }
};

class CMidiScrView : public CScrView, public CMidiView {
    DECLARE_DYNAMIC(CMidiScrView)
public:
    CMidi* GetMidi() const override;
    void Refresh(CView* sender, LPARAM hint, const CMidiHint* object) override;
    // The document's MIDI services; null when the view has no such document.
    IMidiViewDocument* GetMidiDocument() const;
    // The hint entry with its record; OnUpdate arrives here with none.
    virtual void OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object);
    void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;

    void OnShowActualPlayback();
    void OnUpdateShowActualPlayback(CCmdUI* pCmdUI);
    BOOL OnSnapCommand(UINT id);
    void OnUpdateSnapCommand(CCmdUI* pCmdUI);
    void OnSynchronize();
    void OnUpdateSynchronize(CCmdUI* pCmdUI);
    // Select (22458): the selection dialog for the song and this view does its own work.
    void OnSelect();
    void OnUpdateSelect(CCmdUI* pCmdUI);
    // The file settings dialog for the part; OK changes the first bar's metre, key and tempo and
    // the song's time base as one action (44201). The track's own key when a track is given.
    void EditFileSettings(CMidiPart* part, CMidiTrack* track);
    void OnUpdateTrackViewCommand(CCmdUI* pCmdUI);

protected:
    DECLARE_MESSAGE_MAP()
};

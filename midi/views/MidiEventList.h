// The event list view of one MIDI track: a form (template 20779) around the event list box, with
// the kind filters, "Scroll when playing", the previous/next track buttons and the column headers.
// It answers the MIDI edit commands for its track and keeps its rows in step with the other MIDI
// views through the document's hints.
#pragma once

#include "midi/views/MidiEventListBox.h"
#include "midi/views/MidiViewMixins.h"
#include "platform/ui/FormView.h"

#include <memory>

// Template and control ids of the view.
constexpr UINT IDD_MIDI_EVENT_LIST = 20779;
constexpr UINT IDC_MIDI_EVENT_LIST_BOX = 20891;
constexpr UINT IDC_MIDI_EVENT_NEW = 20901;
constexpr UINT IDC_MIDI_EVENT_DELETE = 20905;
constexpr UINT IDC_MIDI_EVENT_APPLY = 20900;
constexpr UINT IDC_MIDI_EVENT_CANCEL = 20904;
constexpr UINT IDC_MIDI_FILTER_NOTES_ON = 20920;
constexpr UINT IDC_MIDI_FILTER_NOTES_OFF = 20921;
constexpr UINT IDC_MIDI_FILTER_CONTROL = 20922;
constexpr UINT IDC_MIDI_FILTER_META = 20923;
constexpr UINT IDC_MIDI_FILTER_SYSEX = 20924;
constexpr UINT IDC_MIDI_SCROLL_WHEN_PLAYING = 1109;
constexpr UINT ID_MIDI_PREVIOUS_TRACK = 32807;
constexpr UINT ID_MIDI_NEXT_TRACK = 32808;
// The header labels "Type" .. "Other...".
constexpr UINT IDC_MIDI_HEADER_LABEL_FIRST = 20913;
constexpr UINT IDC_MIDI_HEADER_LABEL_LAST = 20918;
// Undo label of the list's Delete: the piano roll's "Cut".
constexpr UINT MIDI_LABEL_CUT_EVENTS = 44183;

// A form view that is a MIDI view of its document.
class CMidiFormView : public CFormView, public CMidiView {
    DECLARE_DYNAMIC(CMidiFormView)
public:
    explicit CMidiFormView(UINT nIDTemplate) : CFormView(nIDTemplate) {}
    CMidi* GetMidi() const override;
    IMidiViewDocument* GetMidiDocument() const;
    void Refresh(CView* sender, LPARAM hint, const CMidiHint* object) override { OnMidiUpdate(sender, hint, object); }
    virtual void OnMidiUpdate(CView*, LPARAM, const CMidiHint*) {}
    void OnUpdate(CView* sender, LPARAM hint, CObject*) override { OnMidiUpdate(sender, hint, nullptr); }
};

class CMidiEventList : public CMidiFormView, public CMidiPerPartView, public CMidiPerTrackView, public IMidiEventListHost {
    DECLARE_DYNCREATE(CMidiEventList)
public:
    CMidiEventList();
    ~CMidiEventList() override;

    CMidiTrack* GetTrack() const override { return m_track; }
    // Ends the row edit unapplied, shows the track's rows and titles the frame.
    void SetTrack(CMidiTrack* track) override;
    int GetRecordVoice() const override { return 0; }
    // The track's part. A part that does not hold the track brings its default track: track 1 of
    // an arranged song (none with fewer than two), else track 0.
    CMidiPart* GetPart() const override;
    void SetPart(CMidiPart* part) override;
    // The marked events to the MIDI clipboard and the selected rows as tab-separated text to the
    // platform clipboard; false when nothing was copied.
    bool CopyMarked();
    // The rows' text as copied: the header line, then one line per selected row.
    CString BuildCopyText() const;
    void UpdateTitle();

    CMidiEventListBox& GetList() { return m_list; }
    bool IsScrollWhenPlaying() const { return m_scrollWhenPlaying; }

    // IMidiEventListHost
    void SendSynchronizeHint(int time) override;
    void OnEventsEdited() override;

    void OnInitialUpdate() override;
    void OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Commands.
    void OnEditCopy();
    void OnEditCut();
    void OnEditDelete();
    void OnEditPaste();
    void OnPasteSpecial();
    void OnSelectAll();
    void OnVelocityDuration();
    BOOL OnSnap(UINT id);
    void OnFileSettings();
    void OnDeleteTrack();
    void OnEditUndo();
    void OnEditRedo();
    void OnPreviousTrack();
    void OnNextTrack();
    BOOL OnFilter(UINT id);
    void OnScrollWhenPlaying();
    void OnCancelEdit();
    void OnShowActualPlayback();
    void OnSynchronize();
    void OnUpdateCopy(CCmdUI* pCmdUI);
    void OnUpdateMarkedCommand(CCmdUI* pCmdUI);
    void OnUpdatePaste(CCmdUI* pCmdUI);
    void OnUpdateSnap(CCmdUI* pCmdUI);
    void OnUpdateDeleteTrack(CCmdUI* pCmdUI);
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnUpdateEditRedo(CCmdUI* pCmdUI);
    void OnUpdatePreviousTrack(CCmdUI* pCmdUI);
    void OnUpdateNextTrack(CCmdUI* pCmdUI);
    void OnUpdateShowActualPlayback(CCmdUI* pCmdUI);
    void OnUpdateSynchronize(CCmdUI* pCmdUI);
    void OnUpdateFileSettings(CCmdUI* pCmdUI);
    void OnNothing() {}
    void OnSelect();
    void OnUpdateSelect(CCmdUI* pCmdUI);
    // Commands of the other MIDI views that the list greys: program change, shuttle mode, track 0.
    void OnUpdateGreyed(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* pDC);
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void LayoutControls();
    DECLARE_MESSAGE_MAP()

private:
    bool Notated() const { return m_timeMode == MIDI_TIME_NOTATED; }
    bool HasSelection() const;
    void RedrawOff() { m_list.SetRedraw(false); }
    void RedrawOn() { m_list.SetRedraw(true); }
    void Refill();

    CMidiEventListBox m_list;
    CBrush m_background;
    bool m_initialised = false;
    bool m_scrollWhenPlaying = false;
    CMidiTrack* m_track = nullptr;
    CMidiPart* m_part = nullptr;
    // Set while the view lives: a command that may close the frame checks it afterwards.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

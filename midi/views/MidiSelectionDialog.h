// CMidiSelectionDialog: marks a range of the song for the MIDI edit commands: which tracks, which
// time span and which voices (a score-linked song) or channels (a MIDI-only song). OK clears every
// earlier mark, marks the chosen tracks and tells the views of the song's document (hint 10).
#pragma once

#include "midi/views/MidiPickers.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidi;
class CMidiTrack;
class CView;

constexpr UINT IDD_MIDI_SELECTION = 20611;
constexpr UINT IDC_MIDI_SELECT_TRACKS = 21010;
constexpr UINT IDC_MIDI_SELECT_ALL_TRACKS = 21012;
constexpr UINT IDC_MIDI_SELECT_FROM = 21006;
constexpr UINT IDC_MIDI_SELECT_FROM_SPIN = 21008;
constexpr UINT IDC_MIDI_SELECT_TO = 21007;
constexpr UINT IDC_MIDI_SELECT_TO_SPIN = 21009;
constexpr UINT IDC_MIDI_SELECT_FULL = 21011;
constexpr UINT IDC_MIDI_SELECT_VOICES = 21014;
constexpr UINT IDC_MIDI_SELECT_ALL_VOICES = 21013;
constexpr UINT IDC_MIDI_SELECT_EVERYTHING = 20483;

// The update hint the views take as "the marks changed".
constexpr int MIDI_HINT_MARKS = 10;

class CMidiSelectionDialog : public CDialog {
public:
    CMidiSelectionDialog(CMidi* song, CWnd* parent);

    CMidiTrack* m_pCurrentTrack = nullptr;
    // Ticks; -1 while unset.
    int m_nFrom = -1;
    int m_nTo = -1;
    CString m_strFrom;
    CString m_strTo;
    int m_bAllTracks = 0;
    int m_bFull = 0;
    int m_bAllVoices = 0;

    int GetSongStart() const { return m_nStart; }
    int GetSongEnd() const { return m_nEnd; }
    // The voices (channels) chosen: -1 for all, else bit i for entry i.
    DWORD GetVoiceMask() const;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    void ShowFrom();
    void ShowTo();
    void RefreshRangeState();

protected:
    void OnFull();
    void OnAllTracks();
    void OnTracksChange();
    void OnAllVoices();
    void OnVoicesChange();
    void OnEverything();
    void OnFromFocus();
    void OnToFocus();
    void OnFromChange();
    void OnToChange();
    void OnFromKillFocus();
    void OnToKillFocus();
    void OnFromSpin(NMHDR* header, LRESULT* result);
    void OnToSpin(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void TextChanged(CEdit& edit, int& value);
    void LeaveEdit(CEdit& edit, bool from);
    void Step(bool from, int delta);
    int Clamp(int time) const;
    void ShowTime(CEdit& edit, int value);

    CMidi* m_pSong;
    // The window that opened the dialog: a MIDI view lends its snap grid and its document.
    CWnd* m_pCaller;
    int m_nStart = 0;
    int m_nEnd = 0;
    CListBox m_tracks;
    CColorListBox m_voices;
    CEdit m_fromEdit;
    CEdit m_toEdit;
    CSpinButtonCtrl m_fromSpin;
    CSpinButtonCtrl m_toSpin;
    CButton m_allTracks;
    CButton m_full;
    CButton m_allVoices;
    bool m_bSetting = false;
};

// The selection dialog as the MIDI views' Select command opens it.
void RunMidiSelectionDialog(CMidi& song, CView* view);

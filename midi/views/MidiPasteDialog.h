// CMidiPasteDialog: how the MIDI clipboard's events go into a part (a new track, added to,
// replacing or moving aside what is there), from which track or all into one, how many times and
// from which time. The start time's spin steps by the parent view's snap grid and snaps to it.
#pragma once

#include "midi/views/MidiEditCommands.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidiPart;
class CMidiTrack;

constexpr UINT IDD_MIDI_PASTE_SPECIAL = 20610;
constexpr UINT IDC_MIDI_PASTE_NEW_TRACK = 21007;
constexpr UINT IDC_MIDI_PASTE_ADD = 20997;
constexpr UINT IDC_MIDI_PASTE_REPLACE = 20998;
constexpr UINT IDC_MIDI_PASTE_MAKE_ROOM = 20999;
constexpr UINT IDC_MIDI_PASTE_TRACK_GROUP = 21003;
constexpr UINT IDC_MIDI_PASTE_FROM_TRACK = 20994;
constexpr UINT IDC_MIDI_PASTE_ALL_TO_TRACK = 20995;
constexpr UINT IDC_MIDI_PASTE_TRACK = 20996;
constexpr UINT IDC_MIDI_PASTE_REPETITIONS = 21001;
constexpr UINT IDC_MIDI_PASTE_REPETITIONS_SPIN = 21002;
constexpr UINT IDC_MIDI_PASTE_TIME = 20993;
constexpr UINT IDC_MIDI_PASTE_TIME_SPIN = 21000;

constexpr UINT MIDI_PASTE_MAX_REPETITIONS = 100;

class CMidiPasteDialog : public CDialog {
public:
    // Paste modes, in the order of the radio buttons.
    enum EMode : int { MODE_NEW_TRACK = 0, MODE_ADD = 1, MODE_REPLACE = 2, MODE_MAKE_ROOM = 3 };

    CMidiPasteDialog(CMidiPart* part, CWnd* parent);

    int m_nMode = MODE_ADD;
    // 0 "Start from track", 1 "All to track".
    int m_nTrackOption = 0;
    CMidiTrack* m_pTrack = nullptr;
    bool m_bTrackChoice = true;
    UINT m_nRepetitions = 1;
    int m_nInitialTime = 0;
    int m_nStartTime = 0;
    CString m_strTime;

    // The opener's choice for the paste mode.
    int GetEditChoice() const;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

protected:
    void OnRepetitionsSpin(NMHDR* header, LRESULT* result);
    void OnTimeSpin(NMHDR* header, LRESULT* result);
    void OnRepetitionsFocus();
    void OnRepetitionsChange();
    void OnTimeFocus();
    void OnTimeChange();
    void OnTimeKillFocus();
    DECLARE_MESSAGE_MAP()

private:
    int SnapStep() const;
    int Snap(int time) const;
    void ShowTime(int time);
    void Refuse(CEdit& edit);

    CMidiPart* m_pPart;
    // The window that opened the dialog: a MIDI view lends its snap grid.
    CWnd* m_pCaller;
    CEdit m_repetitionsEdit;
    CEdit m_timeEdit;
    CSpinButtonCtrl m_repetitionsSpin;
    CSpinButtonCtrl m_timeSpin;
    CComboBox m_tracks;
    CButton m_fromTrack;
    bool m_bSetting = false;
};

// The paste special dialog as the edit commands open it.
bool RunMidiPasteDialog(CMidiPart& part, IMidiEditDialogs::PasteSettings& settings, CWnd* owner);

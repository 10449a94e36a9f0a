// The metronome of recording: whether it clicks, on which port and channel, the key and loudness of
// the primary and the secondary beat's clicks, the lead-in measures and synchro start. OK stores
// every value in the application settings, which the sequencer reads when recording starts.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidiMetronomeDialog : public CDialog {
public:
    enum { IDD = 20618 };
    // The spins' range, and the range a typed volume or lead-in is stored in.
    static constexpr int kHighest = 127;

    explicit CMidiMetronomeDialog(CWnd* parent = nullptr);

    int m_metronomeOn = 0;
    int m_primaryOn = 0;
    int m_secondaryOn = 0;
    int m_primaryKey = 0;
    int m_secondaryKey = 0;
    int m_primaryVolume = 0;
    int m_secondaryVolume = 0;
    int m_port = 0;
    int m_channel = 0;
    int m_synchroStart = 0;
    int m_leadIn = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The spins' arrows: up adds 1 (stopping at 127), down takes 1 away (stopping at 0).
    void OnLeadInSpin(NMHDR* header, LRESULT* result);
    void OnPrimaryVolumeSpin(NMHDR* header, LRESULT* result);
    void OnSecondaryVolumeSpin(NMHDR* header, LRESULT* result);
    void OnPortChange();
    void OnChannelChange();
    void OnPrimaryKeyChange();
    void OnSecondaryKeyChange();
    void OnMetronomeOn();
    void OnSynchroOn();
    void OnLeadInChange() { CheckNumber(m_leadInEdit); }
    void OnPrimaryVolumeChange() { CheckNumber(m_primaryVolumeEdit); }
    void OnSecondaryVolumeChange() { CheckNumber(m_secondaryVolumeEdit); }
    void OnLeadInFocus() { m_leadInEdit.SetSel(0, -1); }
    void OnPrimaryVolumeFocus() { m_primaryVolumeEdit.SetSel(0, -1); }
    void OnSecondaryVolumeFocus() { m_secondaryVolumeEdit.SetSel(0, -1); }
    void OnLeadInKillFocus() { TakeNumber(m_leadInEdit, m_leadIn); }
    void OnPrimaryVolumeKillFocus() { TakeNumber(m_primaryVolumeEdit, m_primaryVolume); }
    void OnSecondaryVolumeKillFocus() { TakeNumber(m_secondaryVolumeEdit, m_secondaryVolume); }
    DECLARE_MESSAGE_MAP()

private:
    // Refuses a change that leaves the text empty or not all digits: undone, the error beep, the
    // whole text selected.
    void CheckNumber(CEdit& edit);
    // A non-empty text becomes the value, limited to the spins' range.
    void TakeNumber(CEdit& edit, int& value);
    void FillKeyCombos();
    void ShowNumber(CEdit& edit, int value);
    void Step(CEdit& edit, int& value, const NMHDR* header, LRESULT* result);
    static int SelectedData(const CComboBox& box, int fallback);

    CComboBox m_portBox;
    CComboBox m_channelBox;
    CComboBox m_primaryKeyBox;
    CComboBox m_secondaryKeyBox;
    CEdit m_leadInEdit;
    CEdit m_primaryVolumeEdit;
    CEdit m_secondaryVolumeEdit;
    CSpinButtonCtrl m_leadInSpin;
    CSpinButtonCtrl m_primaryVolumeSpin;
    CSpinButtonCtrl m_secondaryVolumeSpin;
    bool m_checking = false;
};

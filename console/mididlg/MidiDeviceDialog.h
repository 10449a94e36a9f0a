// The MIDI devices of the program: the inputs recorded from and the outputs played to, chosen in
// two multi-selection lists, with the option that sends note velocities as modulation-wheel values
// too. OK remembers the chosen devices by name in the profile, so that the next start selects them
// again however the system numbers them then.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "playback/MidiPortManager.h"

#include <vector>

class CMidiDeviceDialog : public CDialog {
public:
    enum { IDD = 20602 };
    // At most this many devices per direction are listed: only they have mask bits.
    static constexpr int kMaxListed = 32;

    explicit CMidiDeviceDialog(CWnd* parent = nullptr);

    // Fresh lists from the device enumeration, the masks from the port manager.
    void RefreshDevices();
    // The first 32 records of each list into the list boxes, the devices of the masks selected.
    void FillDeviceLists();

    std::vector<tagMidiInputDevice> m_inputs;
    std::vector<tagMidiPort> m_outputs;
    DWORD m_inputMask = 0;
    DWORD m_outputMask = 0;
    int m_velocityAsModulation = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnRefresh();
    void OnOutputSelChange();
    DECLARE_MESSAGE_MAP()

private:
    CListBox m_inputList;
    CListBox m_outputList;
};

// Runs the dialog on the choice (lists, masks and option); true for OK, the choice then holds the
// dialog's results.
bool RunMidiDeviceDialog(SMidiDeviceChoice& choice, CWnd* parent);

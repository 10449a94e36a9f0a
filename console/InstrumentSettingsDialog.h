// The instrument settings of the MIDI ports: per port and bank, which name set shows programs, which
// shows drum keys and which channels play drums. The dialog edits a copy of the port manager's port
// list (one port or all, one bank or all banks); the port manager takes the copy's banks on OK. It
// also loads and saves the custom names file and opens the editor of the two custom name tables.
#pragma once

#include "library/data/InstrumentNames.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "playback/MidiPortManager.h"

#include <array>
#include <vector>

namespace instrument_settings_ids {
constexpr UINT kTemplate = 20614;
constexpr UINT kPort = 21026, kBank = 21027, kBankBar = 21028, kAllBanks = 21029, kBankLabel = 21030;
constexpr UINT kInstrumentSet = 21022, kDrumSet = 21023;
// Channel k + 1: 21058 + 2k instrument names, 21059 + 2k drum names.
constexpr UINT kFirstChannelRadio = 21058;
constexpr UINT kSave = 1024, kLoad = 1025, kEdit = 1026;
constexpr int kMaxBank = 16383;

constexpr UINT kCustomTemplate = 255;
constexpr UINT kCustomTabs = 1148, kCustomList = 1120, kCustomEditor = 1152;
constexpr UINT kCustomEdit = 1024, kCustomClear = 1025, kCustomClearAll = 1026, kCustomTake = 1027, kCustomSet = 1136;
}  // namespace instrument_settings_ids

// The bank a typed text names: its digits as a number limited to 0..16383; -1 when the text is
// empty or holds anything but digits.
int ParseBankText(const CString& text);

class CInstrumentSettingsDialog : public CDialog {
public:
    // The ports are a copy of the port manager's list; the manager names the selected ones.
    CInstrumentSettingsDialog(const CMidiPortManager& manager, std::vector<tagMidiPort> ports, CWnd* parent = nullptr);

    const std::vector<tagMidiPort>& GetPorts() const { return m_ports; }
    int GetChosenPort() const { return m_nPort; }
    int GetChosenBank() const { return m_nBank; }
    int GetFirstValidPort() const { return m_nFirstPort; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnPortChange();
    void OnAllBanks();
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnBankSetFocus();
    void OnBankChange();
    void OnBankKillFocus();
    void OnSave();
    void OnLoad();
    void OnEdit();
    DECLARE_MESSAGE_MAP()

private:
    tagMidiPort* FindPort(int number);
    // Takes the chosen port's entry for the chosen bank (entry 0 with all banks) into the values,
    // when there is one, and shows the values.
    void ShowEntry();
    void EnableControls();
    // The bank edit keeps digits only: anything else is undone with a beep. True when it holds a bank.
    bool CheckBankText();
    void TakeBankText();
    void TakeSetLists();
    void ApplyTo(int number);
    // The file dialog of Save and Load; the path chosen, or empty.
    CString ChooseCustomNamesFile(bool open);

    const CMidiPortManager& m_manager;
    std::vector<tagMidiPort> m_ports;
    int m_nPort = -1;
    int m_nBank = -1;
    int m_nInstrumentSet = NAMESET_GENERAL_MIDI;
    int m_nDrumSet = NAMESET_NO_DRUMS;
    WORD m_wDrumMask = 0x0200;
    BOOL m_bAllBanks = TRUE;
    int m_nFirstPort = -1;
    // Set while the dialog writes the bank edit itself.
    bool m_bSettingBank = false;
    // The bank edit's last text of digits only, which a wrong change goes back to.
    CString m_lastBankText;

    CComboBox m_portBox;
    CComboBox m_instrumentBox;
    CComboBox m_drumBox;
    CEdit m_bankEdit;
    CScrollBar m_bankBar;
};

class CInstrumentSettingsDialogCustom : public CDialog {
public:
    explicit CInstrumentSettingsDialogCustom(CWnd* parent = nullptr);

    const CString& GetWorkingName(int tab, int index) const { return m_names[tab][index]; }
    int GetTab() const { return m_nTab; }
    bool IsEditing() const { return m_bEditing; }
    CListBox& GetList() { return m_list; }
    CEdit& GetEditor() { return m_editor; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    void OnCancel() override;

    void OnTabChange(NMHDR* header, LRESULT* result);
    void OnEditButton();
    void OnClear();
    void OnClearAll();
    void OnTakeNames();
    void OnListDoubleClick();
    void OnListSelChange();
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Fill();
    void UpdateButtons();
    void BeginEdit();
    // Stores the editor's text as the selected name and rewrites its row.
    void CommitEdit();
    void EndEdit();
    void RewriteRow(int row);
    CString RowText(int row) const;

    std::array<std::array<CString, CUSTOM_NAME_COUNT>, 2> m_names;
    int m_nTab = 0;
    bool m_bEditing = false;
    int m_nSource = -1;
    std::array<CString, NAMESET_COUNT> m_titles;

    CTabCtrl m_tabs;
    CListBox m_list;
    CEdit m_editor;
    CComboBox m_setBox;
};

// Lets the port manager run the dialog (the program and tests call it once).
void InstallInstrumentSettingsDialog();

/*
 * Runs two modal dialogs: one gives the banks of MIDI ports an instrument set, a drum set and a
 * mask of drum channels, the other edits the custom instrument and drum names. In the first,
 * m_nPort and m_nBank choose the entry, with -1 for all ports or all banks; ShowEntry brings the
 * entry's values into the controls and EnableControls matches the bank controls to the choice. It
 * works on its own copy of the ports, changed in OnOK and handed back to the caller only on IDOK.
 * The second dialog likewise edits a copy of the names and stores it in its own OnOK.
 */
#include "console/InstrumentSettingsDialog.h"

#include "library/data/LibraryFolders.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "playback/PortComboBox.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <utility>

namespace ids = instrument_settings_ids;

namespace {

// Rows of each set box. The names dialog also uses it as the offset of the drum titles in
// m_titles.
constexpr int kSetsPerList = 6;

// Each channel owns two consecutive control ids, instrument then drums: channel 0 has the base and
// base + 1, channel 3 has base + 6 and base + 7. The dialog template must keep this numbering.
UINT InstrumentRadio(int channel) { return ids::kFirstChannelRadio + 2 * static_cast<UINT>(channel); }
UINT DrumRadio(int channel) { return InstrumentRadio(channel) + 1; }

CString WindowText(const CWnd& w)
{
    CString text;
    w.GetWindowText(text);
    return text;
}

// Empty text fails, and so do signs and spaces.
bool AllDigits(const CString& text)
{
    if (text.IsEmpty()) return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

// Gives -1 for text that is not a plain number and limits larger numbers to kMaxBank; "007" gives
// 7.
int ParseBankText(const CString& text)
{
    if (!AllDigits(text)) return -1;
    long long bank = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        bank = bank * 10 + (text[i] - '0');
        // Leaving the loop at the limit keeps a very long digit string from overflowing the sum.
        if (bank > ids::kMaxBank) return ids::kMaxBank;
    }
    return static_cast<int>(bank);
}

// ---- instrument settings ----

BEGIN_MESSAGE_MAP(CInstrumentSettingsDialog, CDialog)
    ON_CONTROL(CBN_SELCHANGE, ids::kPort, OnPortChange)
    ON_BN_CLICKED(ids::kAllBanks, OnAllBanks)
    ON_WM_VSCROLL()
    ON_CONTROL(EN_SETFOCUS, ids::kBank, OnBankSetFocus)
    ON_CONTROL(EN_CHANGE, ids::kBank, OnBankChange)
    ON_CONTROL(EN_KILLFOCUS, ids::kBank, OnBankKillFocus)
    ON_BN_CLICKED(ids::kSave, OnSave)
    ON_BN_CLICKED(ids::kLoad, OnLoad)
    ON_BN_CLICKED(ids::kEdit, OnEdit)
END_MESSAGE_MAP()

CInstrumentSettingsDialog::CInstrumentSettingsDialog(const CMidiPortManager& manager, std::vector<tagMidiPort> ports, CWnd* parent)
    : CDialog(ids::kTemplate, parent), m_manager(manager), m_ports(std::move(ports))
{
}

void CInstrumentSettingsDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kPort, m_portBox);
    DDX_Control(pDX, ids::kInstrumentSet, m_instrumentBox);
    DDX_Control(pDX, ids::kDrumSet, m_drumBox);
    DDX_Control(pDX, ids::kBank, m_bankEdit);
    DDX_Control(pDX, ids::kBankBar, m_bankBar);
}

// The pointer leads into m_ports, so it holds only as long as that vector is not resized. A number
// without an entry, such as the -1 of the all-ports row, gives null.
tagMidiPort* CInstrumentSettingsDialog::FindPort(int number)
{
    for (tagMidiPort& port : m_ports)
        if (port.GetNumber() == number) return &port;
    return nullptr;
}

// The base call comes first because it runs DoDataExchange, which attaches the control members
// used below. ShowEntry comes last, since it can select rows only once the set boxes are filled.
BOOL CInstrumentSettingsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillPortComboBox(m_manager, m_manager.GetOutputMask(), m_portBox, kPortLabelLetter, true);
    // Finds the first listed port that has an entry in m_ports. It supplies the values shown when
    // all ports are chosen.
    for (int i = 0; i < m_portBox.GetCount(); ++i) {
        const int data = static_cast<int>(m_portBox.GetItemData(i));
        if (data != -1 && FindPort(data)) {
            m_nFirstPort = data;
            break;
        }
    }
    int item = -1;
    for (int i = 0; i < m_portBox.GetCount() && item < 0; ++i)
        if (static_cast<int>(m_portBox.GetItemData(i)) == m_nPort) item = i;
    // A port that is no longer listed is replaced by the first row. With an empty box item stays
    // -1, which selects nothing.
    if (item < 0 && m_portBox.GetCount() > 0) {
        item = 0;
        m_nPort = static_cast<int>(m_portBox.GetItemData(0));
    }
    m_portBox.SetCurSel(item);
    m_bankBar.SetScrollRange(0, ids::kMaxBank, FALSE);
    EnableControls();
    // The row index is later read back as the set number, so the rows must stay in set order,
    // without sorting.
    for (int set = 0; set < kSetsPerList; ++set) {
        m_instrumentBox.AddString(GetNameSetTitle(set));
        m_drumBox.AddString(GetNameSetTitle(set + NAMESET_FIRST_DRUM_SET));
    }
    ShowEntry();
    return TRUE;
}

// Shows the first port for all ports and bank 0 for all banks. If the port is unknown or its list
// is shorter than the bank number, the members keep their values: going to bank 5 of a port with
// two banks shows the settings seen before, as a start for the new entry.
void CInstrumentSettingsDialog::ShowEntry()
{
    const int number = m_nPort == -1 ? m_nFirstPort : m_nPort;
    const int bank = m_nBank == -1 ? 0 : m_nBank;
    if (const tagMidiPort* port = FindPort(number); port && bank < static_cast<int>(port->banks.size())) {
        const tagMidiPortBank& entry = port->banks[static_cast<size_t>(bank)];
        m_nInstrumentSet = entry.instrumentSet;
        m_nDrumSet = entry.drumSet;
        m_wDrumMask = entry.drumChannels;
    }
    m_instrumentBox.SetCurSel(m_nInstrumentSet);
    m_drumBox.SetCurSel(m_nDrumSet - NAMESET_FIRST_DRUM_SET);
    for (int k = 0; k < 16; ++k) {
        // Bit k stands for channel k counted from 0: a mask of 0x0200 checks the drum radio for k
        // = 9 and the instrument radio for the other channels.
        const bool drums = (m_wDrumMask >> k) & 1;
        CheckRadioButton(static_cast<int>(InstrumentRadio(k)), static_cast<int>(DrumRadio(k)),
                         static_cast<int>(drums ? DrumRadio(k) : InstrumentRadio(k)));
    }
}

// Derives the state of the bank controls from m_nPort and m_nBank. A single bank can be chosen
// only for a single port, so all ports forces all banks.
void CInstrumentSettingsDialog::EnableControls()
{
    const bool onePort = m_nPort != -1;
    if (!onePort) m_nBank = -1;
    GetDlgItem(ids::kAllBanks)->EnableWindow(onePort);
    GetDlgItem(ids::kBankLabel)->EnableWindow(onePort);
    m_bAllBanks = m_nBank == -1;
    CheckDlgButton(ids::kAllBanks, m_bAllBanks ? BST_CHECKED : BST_UNCHECKED);
    m_bankEdit.EnableWindow(!m_bAllBanks);
    m_bankBar.EnableWindow(!m_bAllBanks);
    CString text;
    if (!m_bAllBanks) text.Format("%u", static_cast<unsigned>(m_nBank));
    // Setting the text raises EN_CHANGE. Without the flag OnBankChange would check it as typed
    // input, and the empty text of all banks would be refused with a beep.
    m_bSettingBank = true;
    m_bankEdit.SetWindowText(text);
    m_bSettingBank = false;
    // Keeps the fallback of CheckBankText in step with the bank now shown.
    m_lastBankText = text;
    if (!m_bAllBanks) m_bankBar.SetScrollPos(m_nBank);
}

// Another port starts with all banks, as the old bank number may not exist there. ShowEntry then
// replaces the set and drum values with those of the new port.
void CInstrumentSettingsDialog::OnPortChange()
{
    const int item = m_portBox.GetCurSel();
    m_nPort = item < 0 ? -1 : static_cast<int>(m_portBox.GetItemData(item));
    m_nBank = -1;
    ShowEntry();
    EnableControls();
}

void CInstrumentSettingsDialog::OnAllBanks()
{
    // Unticking the box starts at bank 0.
    m_nBank = IsDlgButtonChecked(ids::kAllBanks) ? -1 : 0;
    ShowEntry();
    EnableControls();
}

void CInstrumentSettingsDialog::OnVScroll(UINT code, UINT /*pos*/, CScrollBar* bar)
{
    // Scroll messages from other bars are ignored, and so are all of them while all banks is
    // chosen, when there is no number to step.
    if (!bar || bar->GetSafeHwnd() != m_bankBar.GetSafeHwnd() || m_nBank < 0) return;
    // The bar works as a spin button: the up arrow raises the bank and the down arrow lowers it,
    // within 0 to kMaxBank. Other scroll codes, such as dragging, change nothing.
    if (code == SB_LINEUP && m_nBank < ids::kMaxBank)
        ++m_nBank;
    else if (code == SB_LINEDOWN && m_nBank > 0)
        --m_nBank;
    else
        return;
    // ShowEntry loads the new bank's values, then EnableControls writes its number and moves the
    // bar.
    ShowEntry();
    EnableControls();
}

void CInstrumentSettingsDialog::OnBankSetFocus() { m_bankEdit.SetSel(0, -1); }

// Accepts digits and remembers them; anything else is replaced by the last good text. Typing "12a"
// over "12" brings back "12" and still returns true, since the field holds a number again.
// Deleting the last digit counts as bad input too. The result is false only if the remembered text
// is itself no number.
bool CInstrumentSettingsDialog::CheckBankText()
{
    const CString text = WindowText(m_bankEdit);
    if (AllDigits(text)) {
        m_lastBankText = text;
        return true;
    }
    // The edit's own undo would take back the whole typing run: the last good text comes back.
    m_bSettingBank = true;
    m_bankEdit.SetWindowText(m_lastBankText);
    m_bSettingBank = false;
    MessageBeep(0xFFFFFFFF);
    m_bankEdit.SetSel(0, -1);
    return AllDigits(m_lastBankText);
}

void CInstrumentSettingsDialog::OnBankChange()
{
    // Only typing is checked, not text the dialog sets itself.
    if (!m_bSettingBank) CheckBankText();
}

void CInstrumentSettingsDialog::TakeBankText()
{
    // A typed bank beyond the scroll bar's end is limited as the bar is: the port's bank list
    // grows up to the bank on OK.
    const int bank = ParseBankText(WindowText(m_bankEdit));
    if (bank >= 0) m_nBank = bank;
}

void CInstrumentSettingsDialog::OnBankKillFocus()
{
    // With all banks the field is empty on purpose, so it is neither checked nor read.
    if (m_bAllBanks || !CheckBankText()) return;
    TakeBankText();
    ShowEntry();
    // Writes the number back as taken, so a limited or zero-padded entry shows its real value.
    EnableControls();
}

// A box without a selection reports -1, and the earlier set is then kept.
void CInstrumentSettingsDialog::TakeSetLists()
{
    if (const int i = m_instrumentBox.GetCurSel(); i >= 0) m_nInstrumentSet = i;
    if (const int d = m_drumBox.GetCurSel(); d >= 0) m_nDrumSet = d + NAMESET_FIRST_DRUM_SET;
}

// Writes the current values into one port of the dialog's copy. All banks overwrites the entries
// the port already has and adds none. A single bank past the end grows the list first: bank 5 on a
// list of two makes six entries, with 2 to 4 at their defaults. A port without an entry is
// skipped.
void CInstrumentSettingsDialog::ApplyTo(int number)
{
    tagMidiPort* port = FindPort(number);
    if (!port) return;
    const tagMidiPortBank values {m_nInstrumentSet, m_nDrumSet, m_wDrumMask};
    if (m_nBank == -1) {
        for (tagMidiPortBank& entry : port->banks) entry = values;
        return;
    }
    if (static_cast<int>(port->banks.size()) <= m_nBank) port->banks.resize(static_cast<size_t>(m_nBank) + 1);
    port->banks[static_cast<size_t>(m_nBank)] = values;
}

void CInstrumentSettingsDialog::OnOK()
{
    // Enter can confirm the dialog while the bank field still has the focus, before
    // OnBankKillFocus has taken the typed number.
    if (!m_bAllBanks && m_nBank >= 0) TakeBankText();
    // The radios have no click handlers here, so the mask is rebuilt from them; a channel whose
    // instrument radio is off counts as drums.
    m_wDrumMask = 0;
    for (int k = 0; k < 16; ++k)
        if (!IsDlgButtonChecked(static_cast<int>(InstrumentRadio(k)))) m_wDrumMask |= static_cast<WORD>(1u << k);
    TakeSetLists();
    if (m_nPort != -1) {
        ApplyTo(m_nPort);
    } else {
        // The all-ports row stands for m_nFirstPort, which may be written again by its own row
        // with the same values. EnableControls has set m_nBank to -1 for this case, so the
        // existing banks of each listed port change.
        for (int i = 0; i < m_portBox.GetCount(); ++i) {
            const int data = static_cast<int>(m_portBox.GetItemData(i));
            ApplyTo(data == -1 ? m_nFirstPort : data);
        }
    }
    CDialog::OnOK();
}

// Returns an empty string when the user cancels, which the callers take as nothing to do.
CString CInstrumentSettingsDialog::ChooseCustomNamesFile(bool open)
{
    // The filter is made of pairs of label and pattern separated by bars, with a double bar at the
    // end.
    const CString filter = LoadStringText(IDS_CUSTOM_NAMES_FILTER) + "|*.CIF|" + LoadStringText(IDS_CUSTOM_NAMES_FILTER_ALL) + "|*.*||";
    const CString offered = GetCustomNamesPath();
    // The program folder is not writable once installed: the files live in the user's data folder.
    const CString folder = GetLibraryUserDataFolder();
    CFileDialog dialog(open ? TRUE : FALSE, "CIF", offered.IsEmpty() ? nullptr : offered.GetString(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    // The dialog keeps only a pointer to this text, so folder must live until DoModal returns.
    if (!folder.IsEmpty()) dialog.m_ofn.lpstrInitialDir = folder.GetString();
    if (dialog.DoModal() != IDOK) return CString();
    return dialog.GetPathName();
}

void CInstrumentSettingsDialog::OnSave()
{
    TakeSetLists();
    const CString path = ChooseCustomNamesFile(false);
    if (path.IsEmpty()) return;
    // The two custom sets are saved, whichever sets the boxes have selected.
    if (!SaveCustomNamesFile(NAMESET_CUSTOM, NAMESET_DRUM_CUSTOM, path)) {
        CString text = LoadStringText(IDS_CUSTOM_NAMES_SAVE_FAILED);
        text.Replace("%1", path);
        AfxMessageBox(text, MB_OK);
    }
}

void CInstrumentSettingsDialog::OnLoad()
{
    const CString path = ChooseCustomNamesFile(true);
    if (path.IsEmpty()) return;
    if (!LoadCustomNamesFile(path)) {
        CString text = LoadStringText(IDS_CUSTOM_NAMES_LOAD_FAILED);
        text.Replace("%1", path);
        AfxMessageBox(text, MB_OK);
    }
    // Only the boxes change here; m_nInstrumentSet and m_nDrumSet follow when TakeSetLists next
    // runs.
    m_instrumentBox.SetCurSel(NAMESET_CUSTOM);
    m_drumBox.SetCurSel(NAMESET_DRUM_CUSTOM - NAMESET_FIRST_DRUM_SET);
}

// The names dialog stores its names on its own OK, so cancelling this dialog later does not take
// them back.
void CInstrumentSettingsDialog::OnEdit()
{
    CInstrumentSettingsDialogCustom dialog(this);
    dialog.DoModal();
}

// ---- custom names ----

BEGIN_MESSAGE_MAP(CInstrumentSettingsDialogCustom, CDialog)
    ON_NOTIFY(TCN_SELCHANGE, ids::kCustomTabs, OnTabChange)
    ON_BN_CLICKED(ids::kCustomEdit, OnEditButton)
    ON_BN_CLICKED(ids::kCustomClear, OnClear)
    ON_BN_CLICKED(ids::kCustomClearAll, OnClearAll)
    ON_BN_CLICKED(ids::kCustomTake, OnTakeNames)
    ON_CONTROL(LBN_DBLCLK, ids::kCustomList, OnListDoubleClick)
    ON_CONTROL(LBN_SELCHANGE, ids::kCustomList, OnListSelChange)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CInstrumentSettingsDialogCustom::CInstrumentSettingsDialogCustom(CWnd* parent) : CDialog(ids::kCustomTemplate, parent) {}

void CInstrumentSettingsDialogCustom::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kCustomTabs, m_tabs);
    DDX_Control(pDX, ids::kCustomList, m_list);
    DDX_Control(pDX, ids::kCustomEditor, m_editor);
    DDX_Control(pDX, ids::kCustomSet, m_setBox);
}

BOOL CInstrumentSettingsDialogCustom::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Index 0 of m_names holds instruments and 1 drums, the same numbers as the tabs, so m_nTab
    // selects the array directly.
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) {
        m_names[0][static_cast<size_t>(i)] = GetInstrumentName(i, NAMESET_CUSTOM);
        m_names[1][static_cast<size_t>(i)] = GetDrumName(i, NAMESET_DRUM_CUSTOM);
    }
    int tabs[] = {19, 200};
    m_list.SetTabStops(2, tabs);
    for (int set = 0; set < NAMESET_COUNT; ++set) m_titles[static_cast<size_t>(set)] = GetNameSetTitle(set);
    m_editor.ShowWindow(SW_HIDE);
    // Must be set before Fill, which reads names and titles through it.
    m_nTab = 0;
    Fill();
    m_tabs.InsertItem(0, LoadStringText(IDS_CUSTOM_NAMES_TAB_INSTRUMENTS));
    m_tabs.InsertItem(1, LoadStringText(IDS_CUSTOM_NAMES_TAB_DRUMS));
    m_tabs.SetCurSel(0);
    return TRUE;
}

// Rows count from 0 but are shown from 1: row 0 gives "1", a tab and the name.
CString CInstrumentSettingsDialogCustom::RowText(int row) const
{
    CString text;
    text.Format("%d\t%s", row + 1, m_names[static_cast<size_t>(m_nTab)][static_cast<size_t>(row)].GetString());
    return text;
}

// Rebuilds both lists for the current tab. Selection and scroll position are read first because
// ResetContent drops them.
void CInstrumentSettingsDialogCustom::Fill()
{
    const int selected = m_list.GetCurSel();
    const int top = m_list.GetTopIndex();
    m_list.ResetContent();
    for (int row = 0; row < CUSTOM_NAME_COUNT; ++row) m_list.AddString(RowText(row));
    if (selected >= 0) m_list.SetCurSel(selected);
    m_list.SetTopIndex(std::max(top, 0));

    const int set = m_setBox.GetCurSel();
    m_setBox.ResetContent();
    // The box keeps its row when the tab changes, while the title differs: row 2 shows title 2 on
    // the first tab and title 8 on the second.
    for (int i = 0; i < kSetsPerList; ++i) m_setBox.AddString(m_titles[static_cast<size_t>(m_nTab * kSetsPerList + i)]);
    m_setBox.SetCurSel(set >= 0 && set < kSetsPerList ? set : 0);
    UpdateButtons();
}

// Everything that could change the row, the tab or the names is locked during an edit, because
// CommitEdit finds its target through the selected row and m_nTab.
void CInstrumentSettingsDialogCustom::UpdateButtons()
{
    const bool row = m_list.GetCurSel() >= 0;
    GetDlgItem(ids::kCustomEdit)->EnableWindow(row && !m_bEditing);
    GetDlgItem(ids::kCustomClear)->EnableWindow(row && !m_bEditing);
    GetDlgItem(ids::kCustomClearAll)->EnableWindow(!m_bEditing);
    GetDlgItem(ids::kCustomTake)->EnableWindow(!m_bEditing);
    m_setBox.EnableWindow(!m_bEditing);
    m_tabs.EnableWindow(!m_bEditing);
}

void CInstrumentSettingsDialogCustom::OnTabChange(NMHDR* /*header*/, LRESULT* result)
{
    const int tab = m_tabs.GetCurSel();
    if (tab == 0 || tab == 1) m_nTab = tab;
    Fill();
    *result = 0;
}

// Places the hidden edit control over the selected row and fills it with that row's name. Without
// a selection nothing happens.
void CInstrumentSettingsDialogCustom::BeginEdit()
{
    const int row = m_list.GetCurSel();
    if (row < 0) return;
    CRect rowRect;
    m_list.GetItemRect(row, &rowRect);
    // The row's rectangle is relative to the list, but the editor is placed relative to the
    // dialog, so it is converted by way of screen coordinates.
    m_list.ClientToScreen(&rowRect);
    ScreenToClient(&rowRect);
    CRect editRect;
    m_editor.GetWindowRect(&editRect);
    ScreenToClient(&editRect);
    const int height = editRect.Height();
    // Centres the editor on the row at its own height: a row of 16 and an editor of 20 put the top
    // 2 above the row.
    editRect.top = rowRect.top + (rowRect.Height() - height) / 2;
    editRect.bottom = editRect.top + height;
    m_editor.MoveWindow(&editRect);
    m_editor.SetWindowText(m_names[static_cast<size_t>(m_nTab)][static_cast<size_t>(row)]);
    // Clicks on a disabled list go to the dialog instead, where OnLButtonDown handles them. The
    // selection stays and marks the edited row.
    m_list.EnableWindow(FALSE);
    m_editor.SetSel(0, -1);
    m_editor.ShowWindow(SW_SHOW);
    m_editor.SetFocus();
    m_bEditing = true;
    UpdateButtons();
}

// A list box cannot change a row's text in place, so the row is deleted and inserted again.
// Deleting it drops the selection, which is then restored.
void CInstrumentSettingsDialogCustom::RewriteRow(int row)
{
    m_list.DeleteString(static_cast<UINT>(row));
    m_list.InsertString(row, RowText(row));
    m_list.SetCurSel(row);
}

// Stores the typed name in the dialog's copy. It must run before the selection moves, or the text
// would land in another row.
void CInstrumentSettingsDialogCustom::CommitEdit()
{
    const int row = m_list.GetCurSel();
    if (row < 0) return;
    m_names[static_cast<size_t>(m_nTab)][static_cast<size_t>(row)] = WindowText(m_editor);
    RewriteRow(row);
}

// Closes the editor without storing its text; callers that want to keep it call CommitEdit first.
void CInstrumentSettingsDialogCustom::EndEdit()
{
    m_editor.ShowWindow(SW_HIDE);
    m_bEditing = false;
    // The list must be enabled before it can take the focus.
    m_list.EnableWindow(TRUE);
    m_list.SetFocus();
    UpdateButtons();
}

// Catches keys before the standard dialog handling sees them. Up and Down in the editor store the
// name and go on to the neighbouring row.
BOOL CInstrumentSettingsDialogCustom::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN) {
        if (m_bEditing && msg->hwnd == m_editor.GetSafeHwnd() && (msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
            const int row = m_list.GetCurSel();
            const int next = msg->wParam == VK_UP ? row - 1 : row + 1;
            if (next >= 0 && next < CUSTOM_NAME_COUNT) {
                CommitEdit();
                EndEdit();
                m_list.SetCurSel(next);
                BeginEdit();
            }
            // At the first or last row the key is swallowed and the edit stays open.
            return TRUE;
        }
        // Enter on the list starts an edit; otherwise it would press the default button.
        if (!m_bEditing && msg->hwnd == m_list.GetSafeHwnd() && msg->wParam == VK_RETURN) {
            BeginEdit();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CInstrumentSettingsDialogCustom::OnEditButton() { BeginEdit(); }

void CInstrumentSettingsDialogCustom::OnListDoubleClick() { BeginEdit(); }

void CInstrumentSettingsDialogCustom::OnListSelChange() { UpdateButtons(); }

void CInstrumentSettingsDialogCustom::OnLButtonDown(UINT /*flags*/, CPoint point)
{
    // The list is disabled while a name is edited: a click on another row commits and edits that row.
    if (!m_bEditing) return;
    // Starts at the first visible row, as the rows above it are scrolled out of view.
    for (int row = m_list.GetTopIndex(); row >= 0 && row < CUSTOM_NAME_COUNT; ++row) {
        CRect rowRect;
        if (m_list.GetItemRect(row, &rowRect) == LB_ERR) break;
        m_list.ClientToScreen(&rowRect);
        ScreenToClient(&rowRect);
        // Rows run downwards, so once one begins below the click no later row can contain it, and
        // the edit stays open.
        if (rowRect.top > point.y) break;
        if (!rowRect.PtInRect(point)) continue;
        CommitEdit();
        EndEdit();
        m_list.SetCurSel(row);
        BeginEdit();
        return;
    }
}

void CInstrumentSettingsDialogCustom::OnClear()
{
    const int row = m_list.GetCurSel();
    if (row < 0) return;
    // Only the dialog's copy is emptied; Cancel leaves the stored name as it was.
    m_names[static_cast<size_t>(m_nTab)][static_cast<size_t>(row)].Empty();
    RewriteRow(row);
}

void CInstrumentSettingsDialogCustom::OnClearAll()
{
    // Clears the current tab only; the other tab's names stay.
    for (CString& name : m_names[static_cast<size_t>(m_nTab)]) name.Empty();
    Fill();
}

// Replaces all names of the current tab with those of the set chosen in the box, drum rows being
// offset to the drum sets. The names come from the stored sets, so choosing the custom set itself
// brings back its names from before the unsaved changes.
void CInstrumentSettingsDialogCustom::OnTakeNames()
{
    m_nSource = m_setBox.GetCurSel();
    if (m_nSource < 0) return;
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i)
        m_names[static_cast<size_t>(m_nTab)][static_cast<size_t>(i)] =
            m_nTab == 0 ? GetInstrumentName(i, m_nSource) : GetDrumName(i, m_nSource + NAMESET_FIRST_DRUM_SET);
    Fill();
}

void CInstrumentSettingsDialogCustom::OnOK()
{
    // OK or Enter during an edit only finishes that edit; the dialog closes on the next one.
    if (m_bEditing) {
        CommitEdit();
        EndEdit();
        return;
    }
    // Both tabs are stored, whichever is showing.
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) {
        SetCustomInstrumentName(i, m_names[0][static_cast<size_t>(i)]);
        SetCustomDrumName(i, m_names[1][static_cast<size_t>(i)]);
    }
    CDialog::OnOK();
}

void CInstrumentSettingsDialogCustom::OnCancel()
{
    // Escape during an edit drops the typed text and keeps the dialog open.
    if (m_bEditing) {
        EndEdit();
        return;
    }
    CDialog::OnCancel();
}

// ---- the port manager's entry ----

namespace {

// The dialog receives a copy of ports, so the caller's list stays untouched unless the user
// confirms.
bool RunInstrumentSettings(const CMidiPortManager& manager, std::vector<tagMidiPort>& ports, CWnd* parent)
{
    CInstrumentSettingsDialog dialog(manager, ports, parent);
    if (dialog.DoModal() != IDOK) return false;
    ports = dialog.GetPorts();
    return true;
}

}  // namespace

// Registers the function above as the runner; it must be called before the settings are opened
// through that hook.
void InstallInstrumentSettingsDialog() { SetInstrumentSettingsRunner(&RunInstrumentSettings); }

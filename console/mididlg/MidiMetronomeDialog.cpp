/*
 * Edits the metronome settings on a private copy and writes them back on OK. The constructor reads
 * the settings into members, the data exchange and the change handlers keep members and controls
 * in step, and OnOK passes the members to the playback setters. Port and channel together decide
 * whether the key boxes show drum names or pitch names, so a change of either rebuilds both lists.
 * Synchro start and a lead-in set by the arrows exclude each other. Number fields accept digits
 * only, and the dialog itself does the counting for the spin buttons.
 */
#include "console/mididlg/MidiMetronomeDialog.h"

#include "console/mididlg/KeyNameCombo.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DataExchange.h"
#include "playback/MidiPortManager.h"
#include "playback/PlaybackSettings.h"
#include "playback/PortComboBox.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

constexpr int kMetDrumNameSet = 7;
constexpr int kMetMetronomeOn = 21032;
constexpr int kMetPort = 21034;
constexpr int kMetChannel = 20905;
constexpr int kMetSynchroOn = 21035;
constexpr int kMetLeadIn = 21036;
constexpr int kMetLeadInSpin = 21037;
constexpr int kMetPrimaryOn = 21038;
constexpr int kMetPrimaryKey = 21039;
constexpr int kMetPrimaryVolume = 21040;
constexpr int kMetPrimaryVolumeSpin = 21041;
constexpr int kMetSecondaryOn = 21042;
constexpr int kMetSecondaryKey = 21043;
constexpr int kMetSecondaryVolume = 21044;
constexpr int kMetSecondaryVolumeSpin = 21045;

// Empty text fails too, as do "-5" and "1.5". The cast to unsigned char is needed because isdigit
// is undefined for negative char values.
bool AllDigits(const CString& text)
{
    const std::string s = text.GetString();
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

BEGIN_MESSAGE_MAP(CMidiMetronomeDialog, CDialog)
    ON_NOTIFY(UDN_DELTAPOS, kMetLeadInSpin, OnLeadInSpin)
    ON_NOTIFY(UDN_DELTAPOS, kMetPrimaryVolumeSpin, OnPrimaryVolumeSpin)
    ON_NOTIFY(UDN_DELTAPOS, kMetSecondaryVolumeSpin, OnSecondaryVolumeSpin)
    ON_CONTROL(CBN_SELCHANGE, kMetPort, OnPortChange)
    ON_CONTROL(CBN_SELCHANGE, kMetChannel, OnChannelChange)
    ON_CONTROL(CBN_SELCHANGE, kMetPrimaryKey, OnPrimaryKeyChange)
    ON_CONTROL(CBN_SELCHANGE, kMetSecondaryKey, OnSecondaryKeyChange)
    ON_BN_CLICKED(kMetMetronomeOn, OnMetronomeOn)
    ON_BN_CLICKED(kMetSynchroOn, OnSynchroOn)
    ON_CONTROL(EN_CHANGE, kMetLeadIn, OnLeadInChange)
    ON_CONTROL(EN_CHANGE, kMetPrimaryVolume, OnPrimaryVolumeChange)
    ON_CONTROL(EN_CHANGE, kMetSecondaryVolume, OnSecondaryVolumeChange)
    ON_CONTROL(EN_SETFOCUS, kMetLeadIn, OnLeadInFocus)
    ON_CONTROL(EN_SETFOCUS, kMetPrimaryVolume, OnPrimaryVolumeFocus)
    ON_CONTROL(EN_SETFOCUS, kMetSecondaryVolume, OnSecondaryVolumeFocus)
    ON_CONTROL(EN_KILLFOCUS, kMetLeadIn, OnLeadInKillFocus)
    ON_CONTROL(EN_KILLFOCUS, kMetPrimaryVolume, OnPrimaryVolumeKillFocus)
    ON_CONTROL(EN_KILLFOCUS, kMetSecondaryVolume, OnSecondaryVolumeKillFocus)
END_MESSAGE_MAP()

CMidiMetronomeDialog::CMidiMetronomeDialog(CWnd* parent) : CDialog(IDD, parent)
{
    m_metronomeOn = GetMetronomeOn() ? 1 : 0;
    m_primaryOn = GetPrimaryBeatOn() ? 1 : 0;
    m_secondaryOn = GetSecondaryBeatOn() ? 1 : 0;
    m_primaryKey = GetPrimaryBeatKey();
    m_secondaryKey = GetSecondaryBeatKey();
    m_primaryVolume = GetPrimaryBeatVelocity();
    m_secondaryVolume = GetSecondaryBeatVelocity();
    m_port = GetMetronomePort();
    m_channel = GetMetronomeChannel();
    m_synchroStart = GetSynchroStart() ? 1 : 0;
    // Zero while synchro start is on.
    m_leadIn = GetLeadInMeasures(0);
}

void CMidiMetronomeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kMetPort, m_portBox);
    DDX_Control(pDX, kMetChannel, m_channelBox);
    DDX_Control(pDX, kMetPrimaryKey, m_primaryKeyBox);
    DDX_Control(pDX, kMetSecondaryKey, m_secondaryKeyBox);
    DDX_Control(pDX, kMetLeadIn, m_leadInEdit);
    DDX_Control(pDX, kMetPrimaryVolume, m_primaryVolumeEdit);
    DDX_Control(pDX, kMetSecondaryVolume, m_secondaryVolumeEdit);
    DDX_Control(pDX, kMetLeadInSpin, m_leadInSpin);
    DDX_Control(pDX, kMetPrimaryVolumeSpin, m_primaryVolumeSpin);
    DDX_Control(pDX, kMetSecondaryVolumeSpin, m_secondaryVolumeSpin);
    DDX_Check(pDX, kMetMetronomeOn, m_metronomeOn);
    DDX_Check(pDX, kMetPrimaryOn, m_primaryOn);
    DDX_Check(pDX, kMetSecondaryOn, m_secondaryOn);
    DDX_Check(pDX, kMetSynchroOn, m_synchroStart);
    DDX_Text(pDX, kMetLeadIn, m_leadIn);
    DDX_Text(pDX, kMetPrimaryVolume, m_primaryVolume);
    DDX_Text(pDX, kMetSecondaryVolume, m_secondaryVolume);
    // The channel is exchanged as a zero-based index: 0 selects the item "1". Port and keys are
    // not exchanged here, as their boxes are filled later and their values are read from item
    // data.
    DDX_CBIndex(pDX, kMetChannel, m_channel);
}

BOOL CMidiMetronomeDialog::OnInitDialog()
{
    // The channel list is there before the exchange selects the stored channel in it.
    SendDlgItemMessage(kMetChannel, CB_RESETCONTENT);
    // Messages go by control id because m_channelBox is attached only by the exchange inside
    // CDialog::OnInitDialog. The temporary string lives until the send returns, and the box keeps
    // its own copy.
    for (int channel = 1; channel <= 16; ++channel)
        SendDlgItemMessage(kMetChannel, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(channel).c_str()));
    CDialog::OnInitDialog();
    // Up is the upper end; the position rests in the middle so that both arrows always step.
    for (CSpinButtonCtrl* spin : {&m_leadInSpin, &m_primaryVolumeSpin, &m_secondaryVolumeSpin}) {
        spin->SetRange(0, kHighest);
        spin->SetPos(kHighest / 2);
    }
    const CMidiPortManager& ports = GetMidiPortManager();
    FillPortComboBox(ports, ports.GetOutputMask(), m_portBox, kPortLabelLetter, false);
    // The stored port is looked up by item data, since a port's place in the list need not equal
    // its number.
    for (int i = 0; i < m_portBox.GetCount(); ++i)
        if (static_cast<int>(m_portBox.GetItemData(i)) == m_port) {
            m_portBox.SetCurSel(i);
            break;
        }
    // Brings m_port in line with what the box shows; with nothing selected the stored number
    // stays. It must come before FillKeyCombos, which asks about this port.
    m_port = SelectedData(m_portBox, m_port);
    FillKeyCombos();
    return TRUE;
}

// The item data of the selected row, or the fallback when nothing is selected, so that an empty
// box does not wipe out the stored value.
int CMidiMetronomeDialog::SelectedData(const CComboBox& box, int fallback)
{
    const int sel = box.GetCurSel();
    return sel >= 0 ? static_cast<int>(box.GetItemData(sel)) : fallback;
}

void CMidiMetronomeDialog::FillKeyCombos()
{
    const bool drums = GetMidiPortManager().IsDrumChannel(m_port, m_channel);
    for (CComboBox* box : {&m_primaryKeyBox, &m_secondaryKeyBox}) {
        // FillKeyNameCombo appends, so the old names have to go first. It also leaves item 0
        // selected, which is why the keys are selected again afterwards.
        box->ResetContent();
        FillKeyNameCombo(*box, drums, kMetDrumNameSet);
    }
    // The items run from key 127 down to 0, so key k sits at index 127 - k: key 60 is item 67. The
    // clamp keeps a stored key outside 0 to 127 from giving an invalid index.
    m_primaryKeyBox.SetCurSel(127 - std::clamp(m_primaryKey, 0, 127));
    m_secondaryKeyBox.SetCurSel(127 - std::clamp(m_secondaryKey, 0, 127));
}

void CMidiMetronomeDialog::OnPortChange()
{
    m_port = SelectedData(m_portBox, m_port);
    FillKeyCombos();
}

void CMidiMetronomeDialog::OnChannelChange()
{
    // With no selection GetCurSel gives -1, which becomes channel index 0.
    m_channel = std::max(0, m_channelBox.GetCurSel());
    FillKeyCombos();
}

void CMidiMetronomeDialog::OnPrimaryKeyChange() { m_primaryKey = SelectedData(m_primaryKeyBox, m_primaryKey); }

void CMidiMetronomeDialog::OnSecondaryKeyChange() { m_secondaryKey = SelectedData(m_secondaryKeyBox, m_secondaryKey); }

void CMidiMetronomeDialog::OnMetronomeOn()
{
    // The handler flips the member and then sets the check mark from it, so the two agree whatever
    // the button showed before.
    m_metronomeOn = m_metronomeOn ? 0 : 1;
    CheckDlgButton(kMetMetronomeOn, m_metronomeOn);
}

void CMidiMetronomeDialog::OnSynchroOn()
{
    m_synchroStart = m_synchroStart ? 0 : 1;
    CheckDlgButton(kMetSynchroOn, m_synchroStart);
    // Synchro start rules out a lead-in, so turning it on resets the number to 0 at once; turning
    // it off leaves the number alone.
    if (m_synchroStart) {
        m_leadIn = 0;
        ShowNumber(m_leadInEdit, m_leadIn);
    }
}

void CMidiMetronomeDialog::ShowNumber(CEdit& edit, int value)
{
    CString text;
    text.Format("%u", static_cast<unsigned>(value));
    edit.SetWindowText(text);
}

// Moves the number by one in the direction of the arrow. Only the sign of iDelta counts, so a
// faster step of 5 still adds 1, and the value stops at 0 and at kHighest. The non-zero result is
// set before the early return, so that the spin's own change is refused in every case.
void CMidiMetronomeDialog::Step(CEdit& edit, int& value, const NMHDR* header, LRESULT* result)
{
    // The dialog keeps the number: the spin's own position never moves.
    *result = 1;
    const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
    if (step->iDelta > 0) value = std::min(value + 1, kHighest);
    else if (step->iDelta < 0) value = std::max(value - 1, 0);
    else return;
    ShowNumber(edit, value);
}

void CMidiMetronomeDialog::OnLeadInSpin(NMHDR* header, LRESULT* result)
{
    Step(m_leadInEdit, m_leadIn, header, result);
    // The counterpart of OnSynchroOn: a lead-in above 0 switches synchro start off. Stepping down
    // to 0 does not switch it on again.
    if (m_leadIn != 0) {
        m_synchroStart = 0;
        CheckDlgButton(kMetSynchroOn, 0);
    }
}

void CMidiMetronomeDialog::OnPrimaryVolumeSpin(NMHDR* header, LRESULT* result)
{
    Step(m_primaryVolumeEdit, m_primaryVolume, header, result);
}

void CMidiMetronomeDialog::OnSecondaryVolumeSpin(NMHDR* header, LRESULT* result)
{
    Step(m_secondaryVolumeEdit, m_secondaryVolume, header, result);
}

// Undoes an edit that leaves something other than digits, then beeps and selects the whole text.
// Empty text counts as wrong, so deleting the only digit of "5" brings the 5 back. Undo changes
// the text and can notify the dialog again; m_checking stops that nested call.
void CMidiMetronomeDialog::CheckNumber(CEdit& edit)
{
    if (m_checking || !edit.GetSafeHwnd()) return;
    m_checking = true;
    CString text;
    edit.GetWindowText(text);
    if (!AllDigits(text)) {
        if (edit.CanUndo()) edit.Undo();
        MessageBeep(MB_ICONERROR);
        edit.SetSel(0, -1);
    }
    // Emptying the undo buffer makes the text just checked the one that a later undo returns to.
    edit.EmptyUndoBuffer();
    m_checking = false;
}

void CMidiMetronomeDialog::TakeNumber(CEdit& edit, int& value)
{
    CString text;
    edit.GetWindowText(text);
    // Nine digits at most reach stoul, as 999999999 still fits a 32-bit unsigned long and a longer
    // number could throw. The result is capped, so "300" gives 127; empty or non-numeric text
    // leaves the value as it was.
    if (!text.IsEmpty() && AllDigits(text)) value = static_cast<int>(std::min(std::stoul(std::string(text.GetString()).substr(0, 9)), 127ul));
    edit.EmptyUndoBuffer();
}

void CMidiMetronomeDialog::OnOK()
{
    // If the exchange fails, the dialog stays open and no setting is written. It overwrites the
    // number members from the controls, so the clamping has to follow it.
    if (!UpdateData(TRUE)) return;
    m_port = SelectedData(m_portBox, m_port);
    m_primaryKey = SelectedData(m_primaryKeyBox, m_primaryKey);
    m_secondaryKey = SelectedData(m_secondaryKeyBox, m_secondaryKey);
    // A velocity above 127 cannot be sent: typed numbers are kept in the spins' range.
    m_leadIn = std::clamp(m_leadIn, 0, kHighest);
    m_primaryVolume = std::clamp(m_primaryVolume, 0, kHighest);
    m_secondaryVolume = std::clamp(m_secondaryVolume, 0, kHighest);
    // From here on the playback settings change, after all the members have their final values.
    SetMetronomeOn(m_metronomeOn != 0);
    SetPrimaryBeatOn(m_primaryOn != 0);
    SetSecondaryBeatOn(m_secondaryOn != 0);
    SetSynchroStart(m_synchroStart != 0);
    SetLeadInMeasures(m_leadIn);
    SetPrimaryBeatVelocity(m_primaryVolume);
    SetSecondaryBeatVelocity(m_secondaryVolume);
    SetPrimaryBeatKey(m_primaryKey);
    SetSecondaryBeatKey(m_secondaryKey);
    SetMetronomeChannel(m_channel);
    SetMetronomePort(m_port);
    // The exchange has already run above, so the dialog is ended directly instead of through the
    // base class.
    EndDialog(IDOK);
}

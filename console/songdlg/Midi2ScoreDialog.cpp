/*
 * Turns the user's choices in a dialog into the options for converting a song to a score.
 * OnInitDialog fills the lists, sets starting values and then runs the same handlers a click would
 * run, so that the enabled states follow from the controls. The two grid handlers call each other
 * until the pair of selections agrees. They change the controls and not the grid members, which
 * catch up when DoDataExchange reads the lists, so GetOptions reflects the lists only after that
 * exchange.
 */
#include "console/songdlg/Midi2ScoreDialog.h"

#include "midi/convert/MidiQuantizer.h"
#include "midi/model/Midi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WaitCursor.h"
#include "res/strings/StringIds.h"

#include <algorithm>

namespace {

struct Grid {
    const char* text;
    int code;  // note value code
    bool triplet;
};
// The grid handlers compare and step these indexes, so the order matters: from index 1 on the
// entries run from coarse to fine, and each triplet directly follows its plain value.
// IsTripletGrid and kSixteenth name positions in this table and must change with it. Index 0
// doubles as the selection for no quantization.
constexpr Grid kGrids[CMidi2ScoreDialog::kGridCount] = {
    {"1/128", 9, false}, {"1/1", 2, false},        {"1/2", 3, false},  {"1/4", 4, false},          {"1/8", 5, false},
    {"1/8 Triplet", 5, true}, {"1/16", 6, false}, {"1/16 Triplet", 6, true}, {"1/32", 7, false}, {"1/32 Triplet", 7, true},
};
// The options carry the chosen index, not the text: here index 0 stands for 1 voice, while in
// kMeasuresItems index 3 is the text 3 and index 0 is Auto.
constexpr const char* kMaxVoicesItems[] = {"1", "2", "3", "4"};
constexpr const char* kMeasuresItems[] = {"Auto", "1", "2", "3", "4", "5", "6"};
constexpr const char* kSystemsItems[] = {"Auto"};

// The coupled handlers call each other at most this deep (the rules settle in a few steps).
constexpr int kMaxDepth = 8;

// Reaches the list by its id, because the CComboBox members are attached only by the exchange
// inside CDialog::OnInitDialog, which runs after the filling.
template <size_t N>
void Fill(CWnd* dlg, int id, const char* const (&items)[N])
{
    dlg->SendDlgItemMessage(id, CB_RESETCONTENT);
    for (const char* item : items)
        dlg->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

}  // namespace

IMPLEMENT_DYNAMIC(CMidi2ScoreDialog, CDialog)

BEGIN_MESSAGE_MAP(CMidi2ScoreDialog, CDialog)
    ON_BN_CLICKED(CMidi2ScoreDialog::kNone, OnNone)
    ON_BN_CLICKED(CMidi2ScoreDialog::kNoteOff, OnEndMode)
    ON_BN_CLICKED(CMidi2ScoreDialog::kNoteDuration, OnEndMode)
    ON_BN_CLICKED(CMidi2ScoreDialog::kShorten, OnRounding)
    ON_BN_CLICKED(CMidi2ScoreDialog::kLengthen, OnRounding)
    ON_BN_CLICKED(CMidi2ScoreDialog::kJustify, OnRounding)
    ON_CONTROL(CBN_SELCHANGE, CMidi2ScoreDialog::kNoteOnGrid, OnNoteOnGridChange)
    ON_CONTROL(CBN_SELCHANGE, CMidi2ScoreDialog::kDurationGrid, OnDurationGridChange)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMidi2ScoreDialog::CMidi2ScoreDialog(CMidi& song, CWnd* pParentWnd) : CDialog(IDD, pParentWnd), m_song(song) {}

int CMidi2ScoreDialog::GridTicks(const CMidi& song, int index)
{
    // A list without a selection gives index -1, which must not reach kGrids.
    if (index < 0 || index >= kGridCount)
        return ComputeNoteValueTicks(song, 1, 1, kGrids[0].code, 0);
    const Grid& grid = kGrids[index];
    // A triplet keeps the code of its plain value (1/8 and 1/8 Triplet both have 5) and differs by
    // the ratio 2, 3: three notes in the time of two.
    return grid.triplet ? ComputeNoteValueTicks(song, 2, 3, grid.code, 0) : ComputeNoteValueTicks(song, 1, 1, grid.code, 0);
}

CMidiToScoreOptions CMidi2ScoreDialog::GetOptions() const
{
    CMidiToScoreOptions options;
    // m_noQuantization is not passed on: OnNone puts both lists on index 0, so that choice arrives
    // here as two 1/128 grids.
    options.startGrid = GetNoteOnGridTicks();
    options.endGrid = GetNoteDurationGridTicks();
    options.method = m_endMode;
    options.rounding = m_rounding;
    options.interpretTuplets = m_interpretTuplets != 0;
    options.byChannel = m_byChannel != 0;
    options.maxVoices = m_maxVoices;
    options.measuresPerSystem = m_measuresPerSystem;
    return options;
}

void CMidi2ScoreDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kNone, m_noneBox);
    DDX_Control(pDX, kTuplets, m_tupletsBox);
    DDX_Control(pDX, kByChannel, m_byChannelBox);
    DDX_Control(pDX, kNoteOnGrid, m_noteOnList);
    DDX_Control(pDX, kDurationGrid, m_durationList);
    DDX_Control(pDX, kMaxVoices, m_maxVoicesList);
    DDX_Control(pDX, kMeasuresPerSystem, m_measuresList);
    DDX_Control(pDX, kSystemsPerPage, m_systemsList);
    DDX_Check(pDX, kNone, m_noQuantization);
    DDX_CBIndex(pDX, kNoteOnGrid, m_noteOnGrid);
    DDX_CBIndex(pDX, kDurationGrid, m_durationGrid);
    // DDX_Radio takes the first button of a group and exchanges the position within it, so the
    // numbers set in OnEndMode and OnRounding must follow the button order.
    DDX_Radio(pDX, kNoteOff, m_endMode);
    DDX_Radio(pDX, kShorten, m_rounding);
    // The box is disabled for the user but still read: it holds what the grid handlers last put
    // there.
    DDX_Check(pDX, kTuplets, m_interpretTuplets);
    DDX_CBIndex(pDX, kMaxVoices, m_maxVoices);
    DDX_Check(pDX, kByChannel, m_byChannel);
    DDX_Check(pDX, kSmoothVoices, m_smoothVoices);
    DDX_Check(pDX, kDivideByBeats, m_divideByBeats);
    DDX_CBIndex(pDX, kMeasuresPerSystem, m_measuresPerSystem);
    DDX_CBIndex(pDX, kSystemsPerPage, m_systemsPerPage);
}

BOOL CMidi2ScoreDialog::OnInitDialog()
{
    // The lists are filled before the values are shown in them.
    for (int id : {kNoteOnGrid, kDurationGrid}) {
        SendDlgItemMessage(id, CB_RESETCONTENT);
        for (const Grid& grid : kGrids)
            SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(grid.text));
    }
    Fill(this, kMaxVoices, kMaxVoicesItems);
    Fill(this, kMeasuresPerSystem, kMeasuresItems);
    Fill(this, kSystemsPerPage, kSystemsItems);
    CDialog::OnInitDialog();

    m_noteOnGrid = m_durationGrid = kSixteenth;
    m_noteOnList.SetCurSel(m_noteOnGrid);
    m_durationList.SetCurSel(m_durationGrid);
    m_interpretTuplets = 0;
    m_tupletsBox.SetCheck(BST_UNCHECKED);
    m_tupletsBox.EnableWindow(FALSE);
    m_endMode = 0;
    CheckRadioButton(kNoteOff, kNoteDuration, kNoteOff);
    // Reads the radio buttons, so it has to come after CheckRadioButton.
    OnEndMode();
    m_rounding = 2;
    CheckRadioButton(kShorten, kJustify, kJustify);
    CheckDlgButton(kSmoothVoices, m_smoothVoices ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kDivideByBeats, m_divideByBeats ? BST_CHECKED : BST_UNCHECKED);
    // A song whose tracks are not separate yet (a format-0 file) can be split by channel.
    const bool separate = m_song.IsArranged();
    m_byChannel = separate ? 0 : 1;
    m_byChannelBox.SetCheck(separate ? BST_UNCHECKED : BST_CHECKED);
    m_byChannelBox.EnableWindow(!separate);
    m_maxVoices = 0;
    m_maxVoicesList.SetCurSel(m_maxVoices);
    // The box already shows m_noQuantization. With its default of 1 this moves both lists from
    // 1/16 to 1/128 and disables the quantization controls.
    OnNone();
    m_measuresPerSystem = 3;
    m_measuresList.SetCurSel(m_measuresPerSystem);
    m_systemsPerPage = 0;
    m_systemsList.SetCurSel(m_systemsPerPage);
    m_tupletsBox.SetCheck(IsTripletGrid(m_noteOnList.GetCurSel()) ? BST_CHECKED : BST_UNCHECKED);
    m_tupletsBox.EnableWindow(FALSE);
    return TRUE;
}

// Switches the rounding buttons too, whatever the end mode is, so after enabling, OnEndMode must
// run to disable them again for note-off mode.
void CMidi2ScoreDialog::EnableQuantization(bool on)
{
    for (int id : {kNoteOff, kNoteDuration, kShorten, kLengthen, kJustify, kNoteOnGrid, kDurationGrid, kDurationLabel, kNoteOnLabel})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
}

void CMidi2ScoreDialog::OnNone()
{
    m_noQuantization = m_noneBox.GetCheck() == BST_CHECKED ? 1 : 0;
    EnableQuantization(!m_noQuantization);
    m_tupletsBox.SetCheck(m_interpretTuplets ? BST_CHECKED : BST_UNCHECKED);
    // Clearing the box does not bring back earlier grids: both lists restart at 1/16.
    const int grid = m_noQuantization ? 0 : kSixteenth;
    m_noteOnList.SetCurSel(grid);
    m_durationList.SetCurSel(grid);
    if (!m_noQuantization)
        OnEndMode();
}

void CMidi2ScoreDialog::OnEndMode()
{
    m_endMode = IsDlgButtonChecked(kNoteOff) ? 0 : 1;
    for (int id : {kShorten, kLengthen, kJustify})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(m_endMode == 1);
    // The two label texts need consecutive string ids, in the order of the modes.
    SetDlgItemText(kDurationLabel, LoadStringText(IDS_MIDI_TO_SCORE_NOTE_OFF + static_cast<UINT>(m_endMode)));
}

void CMidi2ScoreDialog::OnRounding()
{
    m_rounding = IsDlgButtonChecked(kShorten) ? 0 : IsDlgButtonChecked(kLengthen) ? 1 : 2;
}

// Brings the duration grid in line with a new note-on grid: both triplet or both plain, and the
// duration index not above the note-on index. From 1/16 in both lists, choosing 1/8 (4) pulls the
// duration from 6 to 4, while choosing 1/32 (8) leaves it at 6.
void CMidi2ScoreDialog::NoteOnGridChanged(int depth)
{
    if (depth > kMaxDepth)
        return;
    const int noteOn = m_noteOnList.GetCurSel();
    int duration = m_durationList.GetCurSel();
    if (noteOn == 0) {
        m_noneBox.SetCheck(BST_CHECKED);
        // This resets both lists, but duration still holds the earlier index; the rules below then
        // give 0 for it as well.
        OnNone();
    }
    m_tupletsBox.SetCheck(IsTripletGrid(noteOn) ? BST_CHECKED : BST_UNCHECKED);
    const bool onTriplet = IsTripletGrid(noteOn);
    const bool durationTriplet = IsTripletGrid(duration);
    // One step up turns a plain value into its triplet: note-on 7 with duration 6 gives min(7, 7)
    // = 7, 1/16 Triplet in both.
    if (onTriplet && !durationTriplet)
        duration = std::min(noteOn, duration + 1);
    else if (!onTriplet && durationTriplet)
        duration = std::min(noteOn, duration - 1);
    else if (noteOn < duration)
        duration = noteOn;
    else
        return;
    // SetCurSel sends no CBN_SELCHANGE, so the other handler is called directly.
    m_durationList.SetCurSel(duration);
    DurationGridChanged(depth + 1);
}

// The mirror of NoteOnGridChanged: here the duration stands and the note-on grid moves to an index
// at least as high. Duration 5 with note-on 6 gives max(7, 5) = 7, both triplets; the call back
// then finds nothing to change and the chain ends.
void CMidi2ScoreDialog::DurationGridChanged(int depth)
{
    if (depth > kMaxDepth)
        return;
    const int duration = m_durationList.GetCurSel();
    int noteOn = m_noteOnList.GetCurSel();
    m_tupletsBox.SetCheck(IsTripletGrid(duration) ? BST_CHECKED : BST_UNCHECKED);
    const bool onTriplet = IsTripletGrid(noteOn);
    const bool durationTriplet = IsTripletGrid(duration);
    if (onTriplet && !durationTriplet)
        noteOn = std::max(noteOn - 1, duration);
    else if (!onTriplet && durationTriplet)
        noteOn = std::max(noteOn + 1, duration);
    else if (duration > noteOn)
        noteOn = duration;
    else
        return;
    m_noteOnList.SetCurSel(noteOn);
    NoteOnGridChanged(depth + 1);
}

void CMidi2ScoreDialog::OnDestroy()
{
    CDialog::OnDestroy();
    // A wait cursor that showed before the dialog shows again.
    AfxRestoreWaitCursor();
}

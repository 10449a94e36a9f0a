/*
 * Runs the paste special dialog: RunMidiPasteDialog copies the caller's settings into the dialog,
 * shows it, and on OK writes the choices back. Both edit boxes are checked on each change, and a
 * refused text is undone at once, so the time member follows the last text that could be parsed.
 * Text the dialog writes itself is bracketed by m_bSetting, which keeps the change handlers from
 * checking it. The spins only report clicks; the handlers compute the new value. Step and snapping
 * come from the window that opened the dialog when it is a MIDI view.
 */
#include "midi/views/MidiPasteDialog.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewMixins.h"
#include "platform/ui/DataExchange.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// A repetitions text that is empty, holds a non-digit or only zeros.
bool RepetitionsTextRefused(const CString& text)
{
    // "007" passes, while "00", "-1" and an empty text are refused. The upper limit is not checked
    // here; RunMidiPasteDialog clamps the number.
    if (text.IsEmpty())
        return true;
    bool zerosOnly = true;
    for (const char* s = text.GetString(); *s; ++s) {
        // The cast matters: isdigit is undefined for negative values, which a plain char above 127
        // can have.
        if (!std::isdigit(static_cast<unsigned char>(*s)))
            return true;
        if (*s != '0')
            zerosOnly = false;
    }
    return zerosOnly;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMidiPasteDialog, CDialog)
    ON_NOTIFY(UDN_DELTAPOS, IDC_MIDI_PASTE_REPETITIONS_SPIN, OnRepetitionsSpin)
    ON_NOTIFY(UDN_DELTAPOS, IDC_MIDI_PASTE_TIME_SPIN, OnTimeSpin)
    ON_CONTROL(EN_SETFOCUS, IDC_MIDI_PASTE_REPETITIONS, OnRepetitionsFocus)
    ON_CONTROL(EN_CHANGE, IDC_MIDI_PASTE_REPETITIONS, OnRepetitionsChange)
    ON_CONTROL(EN_SETFOCUS, IDC_MIDI_PASTE_TIME, OnTimeFocus)
    ON_CONTROL(EN_CHANGE, IDC_MIDI_PASTE_TIME, OnTimeChange)
    ON_CONTROL(EN_KILLFOCUS, IDC_MIDI_PASTE_TIME, OnTimeKillFocus)
END_MESSAGE_MAP()

CMidiPasteDialog::CMidiPasteDialog(CMidiPart* part, CWnd* parent) : CDialog(IDD_MIDI_PASTE_SPECIAL, parent), m_pPart(part), m_pCaller(parent) {}

int CMidiPasteDialog::GetEditChoice() const
{
    switch (m_nMode) {
    case MODE_NEW_TRACK: return IMidiEditDialogs::NEW_TRACK;
    case MODE_REPLACE: return IMidiEditDialogs::REPLACE;
    case MODE_MAKE_ROOM: return IMidiEditDialogs::MOVE_TO_MAKE_ROOM;
    default: return IMidiEditDialogs::ADD;
    }
}

void CMidiPasteDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MIDI_PASTE_REPETITIONS, m_repetitionsEdit);
    DDX_Control(pDX, IDC_MIDI_PASTE_TIME, m_timeEdit);
    DDX_Control(pDX, IDC_MIDI_PASTE_REPETITIONS_SPIN, m_repetitionsSpin);
    DDX_Control(pDX, IDC_MIDI_PASTE_TIME_SPIN, m_timeSpin);
    DDX_Control(pDX, IDC_MIDI_PASTE_TRACK, m_tracks);
    DDX_Control(pDX, IDC_MIDI_PASTE_FROM_TRACK, m_fromTrack);
    // Filling the boxes raises EN_CHANGE just as typing does, so the flag stays set around both
    // text exchanges.
    m_bSetting = true;
    DDX_Text(pDX, IDC_MIDI_PASTE_REPETITIONS, m_nRepetitions);
    DDX_Text(pDX, IDC_MIDI_PASTE_TIME, m_strTime);
    m_bSetting = false;
    DDX_Radio(pDX, IDC_MIDI_PASTE_NEW_TRACK, m_nMode);
    DDX_Radio(pDX, IDC_MIDI_PASTE_FROM_TRACK, m_nTrackOption);
}

BOOL CMidiPasteDialog::OnInitDialog()
{
    // The time text must be ready before the base call, which copies the members into the
    // controls.
    m_nStartTime = m_nInitialTime;
    if (m_pPart)
        m_strTime = m_pPart->FormatTime(m_nStartTime);
    CDialog::OnInitDialog();
    m_tracks.ResetContent();
    int selected = -1;
    for (int t = 0; m_pPart && t < m_pPart->GetTrackCount(); ++t) {
        CMidiTrack* track = m_pPart->GetTrack(t);
        if (!track)
            continue;
        const int index = m_tracks.AddString(track->GetDisplayName(false));
        // The track's pointer travels with its entry as item data, since the position in a sorted
        // list says nothing about the track's index in the part.
        m_tracks.SetItemData(index, reinterpret_cast<DWORD_PTR>(track));
    }
    // The list sorts its entries: the given track is found after all are in.
    for (int i = 0; i < m_tracks.GetCount(); ++i)
        if (reinterpret_cast<CMidiTrack*>(m_tracks.GetItemData(i)) == m_pTrack)
            selected = i;
    m_tracks.SetCurSel(selected);
    m_repetitionsEdit.EmptyUndoBuffer();
    m_timeEdit.EmptyUndoBuffer();
    m_repetitionsSpin.SetRange32(0, 1);
    m_timeSpin.SetRange32(0, 1);
    m_tracks.EnableWindow(m_bTrackChoice);
    m_fromTrack.EnableWindow(m_bTrackChoice);
    return TRUE;
}

int CMidiPasteDialog::SnapStep() const
{
    // At least one tick, so that a click on the spin moves the time even when the grid is 0.
    // Without a MIDI view the step is the song's division.
    if (const auto* view = dynamic_cast<const CMidiView*>(m_pCaller))
        return std::max(1, view->GetSnapGrid());
    const CMidi* song = m_pPart ? m_pPart->GetSong() : nullptr;
    return song ? std::max(1, song->GetDivision()) : CMidi::kDefaultDivision;
}

int CMidiPasteDialog::Snap(int time) const
{
    if (const auto* view = dynamic_cast<const CMidiView*>(m_pCaller))
        return view->SnapTime(time, m_nInitialTime);
    return time;
}

void CMidiPasteDialog::ShowTime(int time)
{
    // Keeps number, text and box in step. The undo buffer is emptied so that a later Refuse cannot
    // go back past this time.
    m_nStartTime = time;
    m_strTime = m_pPart ? m_pPart->FormatTime(time) : CString();
    m_bSetting = true;
    m_timeEdit.SetWindowText(m_strTime);
    m_bSetting = false;
    m_timeEdit.EmptyUndoBuffer();
}

void CMidiPasteDialog::Refuse(CEdit& edit)
{
    // Undo takes back just the last change, because the change handlers empty the undo buffer
    // after each one. The flag stops the undo itself from being checked again.
    m_bSetting = true;
    if (edit.CanUndo())
        edit.Undo();
    m_bSetting = false;
    MessageBeep(MB_ICONERROR);
    edit.SetSel(0, -1);
}

void CMidiPasteDialog::OnRepetitionsSpin(NMHDR* header, LRESULT* result)
{
    *result = 1;  // the dialog steps the value itself
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(header);
    CString text;
    m_repetitionsEdit.GetWindowText(text);
    UINT value = static_cast<UINT>(std::strtoul(text.GetString(), nullptr, 10));
    // The value stays from 1 to the maximum when stepped up: 100 stays 100, and a typed 250 drops
    // to 100. Stepping down stops at 1.
    if (nm->iDelta > 0)
        value = std::min(value + 1, MIDI_PASTE_MAX_REPETITIONS);
    else if (nm->iDelta < 0)
        value = value >= 2 ? value - 1 : 1;
    else
        return;
    text.Format("%u", value);
    m_bSetting = true;
    m_repetitionsEdit.SetWindowText(text);
    m_bSetting = false;
    m_repetitionsEdit.EmptyUndoBuffer();
}

void CMidiPasteDialog::OnTimeSpin(NMHDR* header, LRESULT* result)
{
    *result = 1;
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(header);
    // Steps from the last valid time, not from the box's text, and going down stops at 0 before
    // snapping.
    int time = m_nStartTime;
    if (nm->iDelta > 0)
        time += SnapStep();
    else if (nm->iDelta < 0)
        time = std::max(0, time - SnapStep());
    else
        return;
    ShowTime(Snap(time));
}

// With the whole text selected, typing replaces it; clearing the box first would be refused as
// empty.
void CMidiPasteDialog::OnRepetitionsFocus() { m_repetitionsEdit.SetSel(0, -1); }

void CMidiPasteDialog::OnRepetitionsChange()
{
    if (m_bSetting || !m_repetitionsEdit.GetSafeHwnd())
        return;
    CString text;
    m_repetitionsEdit.GetWindowText(text);
    if (RepetitionsTextRefused(text))
        Refuse(m_repetitionsEdit);
    m_repetitionsEdit.EmptyUndoBuffer();
}

void CMidiPasteDialog::OnTimeFocus() { m_timeEdit.SetSel(0, -1); }

void CMidiPasteDialog::OnTimeChange()
{
    if (m_bSetting || !m_timeEdit.GetSafeHwnd() || !m_pPart)
        return;
    CString text;
    m_timeEdit.GetWindowText(text);
    // A negative result means the text is no time. A valid time is kept unsnapped here, as
    // rewriting the box during typing would disturb the input.
    const int time = m_pPart->ParseTime(text);
    if (time < 0)
        Refuse(m_timeEdit);
    else
        m_nStartTime = time;
    m_timeEdit.EmptyUndoBuffer();
}

void CMidiPasteDialog::OnTimeKillFocus()
{
    if (!m_timeEdit.GetSafeHwnd() || !m_pPart)
        return;
    CString text;
    m_timeEdit.GetWindowText(text);
    const int time = m_pPart->ParseTime(text);
    // Snapping waits until the box loses the focus; a text that cannot be parsed is left alone.
    if (time >= 0)
        ShowTime(Snap(time));
}

void CMidiPasteDialog::OnOK()
{
    const int selected = m_tracks.GetCurSel();
    if (selected < 0) {
        // No track to paste into: the list takes the focus for a choice.
        MessageBeep(MB_ICONERROR);
        m_tracks.SetFocus();
        return;
    }
    m_pTrack = reinterpret_cast<CMidiTrack*>(m_tracks.GetItemData(selected));
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    // The text exchanged back is the one shown; its value was kept as it changed.
    if (m_pPart) {
        const int time = m_pPart->ParseTime(m_strTime);
        if (time >= 0)
            m_nStartTime = time;
    }
    EndDialog(IDOK);
}

bool RunMidiPasteDialog(CMidiPart& part, IMidiEditDialogs::PasteSettings& settings, CWnd* owner)
{
    CMidiPasteDialog dlg(&part, owner);
    dlg.m_nInitialTime = std::max(0, settings.start);
    // The caller names the track by index, the dialog by pointer; -1 leaves the list without a
    // selection, and OnOK then insists on a choice.
    dlg.m_pTrack = settings.track >= 0 ? part.GetTrack(settings.track) : nullptr;
    dlg.m_nTrackOption = settings.allToOneTrack ? 1 : 0;
    dlg.m_bTrackChoice = settings.trackChoice;
    if (dlg.DoModal() != IDOK)
        return false;
    // A typed number may exceed the maximum, so it is limited here: 250 becomes 100.
    settings.repetitions = static_cast<int>(std::clamp<UINT>(dlg.m_nRepetitions, 1, MIDI_PASTE_MAX_REPETITIONS));
    settings.start = dlg.m_nStartTime;
    settings.choice = dlg.GetEditChoice();
    settings.allToOneTrack = dlg.m_nTrackOption == 1;
    // The pointer is turned back into an index by searching the part. The result is false if the
    // track is not found, and settings stay untouched only when the dialog is cancelled.
    settings.track = -1;
    for (int t = 0; t < part.GetTrackCount(); ++t)
        if (part.GetTrack(t) == dlg.m_pTrack)
            settings.track = t;
    return settings.track >= 0;
}

/*
 * Turns a choice of tracks, time span and voices into marks in the song. The span is held as ticks
 * in m_nFrom and m_nTo: typed text is parsed into them at once, while leaving an edit or pressing
 * a spin arrow also snaps and limits the time. Span and track list are coupled both ways:
 * selecting tracks widens an empty span to the whole song, and emptying the span deselects the
 * tracks. ShowFrom and ShowTo write the times back and refresh that coupling. m_bSetting keeps
 * text set by the dialog from being taken as typing.
 */
#include "midi/views/MidiSelectionDialog.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewDocument.h"
#include "midi/views/MidiViewMixins.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DocView.h"

#include <algorithm>
#include <vector>

BEGIN_MESSAGE_MAP(CMidiSelectionDialog, CDialog)
    ON_BN_CLICKED(IDC_MIDI_SELECT_FULL, OnFull)
    ON_BN_CLICKED(IDC_MIDI_SELECT_ALL_TRACKS, OnAllTracks)
    ON_CONTROL(LBN_SELCHANGE, IDC_MIDI_SELECT_TRACKS, OnTracksChange)
    ON_BN_CLICKED(IDC_MIDI_SELECT_ALL_VOICES, OnAllVoices)
    ON_CONTROL(LBN_SELCHANGE, IDC_MIDI_SELECT_VOICES, OnVoicesChange)
    ON_BN_CLICKED(IDC_MIDI_SELECT_EVERYTHING, OnEverything)
    ON_CONTROL(EN_SETFOCUS, IDC_MIDI_SELECT_FROM, OnFromFocus)
    ON_CONTROL(EN_SETFOCUS, IDC_MIDI_SELECT_TO, OnToFocus)
    ON_CONTROL(EN_CHANGE, IDC_MIDI_SELECT_FROM, OnFromChange)
    ON_CONTROL(EN_CHANGE, IDC_MIDI_SELECT_TO, OnToChange)
    ON_CONTROL(EN_KILLFOCUS, IDC_MIDI_SELECT_FROM, OnFromKillFocus)
    ON_CONTROL(EN_KILLFOCUS, IDC_MIDI_SELECT_TO, OnToKillFocus)
    ON_NOTIFY(UDN_DELTAPOS, IDC_MIDI_SELECT_FROM_SPIN, OnFromSpin)
    ON_NOTIFY(UDN_DELTAPOS, IDC_MIDI_SELECT_TO_SPIN, OnToSpin)
END_MESSAGE_MAP()

CMidiSelectionDialog::CMidiSelectionDialog(CMidi* song, CWnd* parent) : CDialog(IDD_MIDI_SELECTION, parent), m_pSong(song), m_pCaller(parent) {}

void CMidiSelectionDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MIDI_SELECT_TRACKS, m_tracks);
    DDX_Control(pDX, IDC_MIDI_SELECT_VOICES, m_voices);
    DDX_Control(pDX, IDC_MIDI_SELECT_FROM, m_fromEdit);
    DDX_Control(pDX, IDC_MIDI_SELECT_TO, m_toEdit);
    DDX_Control(pDX, IDC_MIDI_SELECT_FROM_SPIN, m_fromSpin);
    DDX_Control(pDX, IDC_MIDI_SELECT_TO_SPIN, m_toSpin);
    DDX_Control(pDX, IDC_MIDI_SELECT_ALL_TRACKS, m_allTracks);
    DDX_Control(pDX, IDC_MIDI_SELECT_FULL, m_full);
    DDX_Control(pDX, IDC_MIDI_SELECT_ALL_VOICES, m_allVoices);
    // Filling the edits sends EN_CHANGE; the flag makes TextChanged ignore it, so the exchange
    // does not overwrite m_nFrom and m_nTo.
    m_bSetting = true;
    DDX_Text(pDX, IDC_MIDI_SELECT_FROM, m_strFrom);
    DDX_Text(pDX, IDC_MIDI_SELECT_TO, m_strTo);
    m_bSetting = false;
    DDX_Check(pDX, IDC_MIDI_SELECT_ALL_TRACKS, m_bAllTracks);
    DDX_Check(pDX, IDC_MIDI_SELECT_FULL, m_bFull);
    DDX_Check(pDX, IDC_MIDI_SELECT_ALL_VOICES, m_bAllVoices);
}

BOOL CMidiSelectionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The range holds no time. An upper limit above the lower one makes the up arrow report a
    // positive delta, and Step uses only the sign.
    m_fromSpin.SetRange32(0, 1);
    m_toSpin.SetRange32(0, 1);
    if (!m_pSong)
        return TRUE;
    m_nStart = 0;
    m_nEnd = m_pSong->GetEndTick();
    for (CMidiTrack* track = m_pSong->GetNextTrack(nullptr); track; track = m_pSong->GetNextTrack(track)) {
        const int index = m_tracks.AddString(track->GetDisplayName(false));
        // The row carries its track pointer, so OnOK finds the right track even if the list box
        // sorts its rows. Selecting a row from code sends no LBN_SELCHANGE, so preselecting the
        // marked tracks leaves the span as it is.
        m_tracks.SetItemData(index, reinterpret_cast<DWORD_PTR>(track));
        m_tracks.SetSel(index, track->IsMarked() ? TRUE : FALSE);
        if (track == m_pCurrentTrack)
            m_tracks.SetCaretIndex(index);
    }
    // Voices of a score-linked song, else the sixteen MIDI channels.
    const bool voices = m_pSong->GetScore() != nullptr;
    for (unsigned i = 0; i < (voices ? 4u : 16u); ++i) {
        CString text;
        text.Format(" %2u", i + 1);
        // The colour settings have consecutive ids: the third entry, i = 2, reads the first id
        // plus 2.
        const int setting = (voices ? PROP_COLOR_VOICE_FIRST : PROP_MIDI_CHANNEL_COLOR_FIRST) + static_cast<int>(i);
        m_voices.AddColorItem(static_cast<COLORREF>(AppGetDword(setting)), text);
    }
    // SetCheck sends no click, so OnAllVoices is called directly to clear and hide the voice list.
    m_allVoices.SetCheck(BST_CHECKED);
    OnAllVoices();
    return TRUE;
}

// Builds the mask from the list rows: entries 0 and 2 selected give 1 | 4 = 5. An empty selection
// counts as all, so the result is never 0.
DWORD CMidiSelectionDialog::GetVoiceMask() const
{
    if (m_allVoices.GetCheck() == BST_CHECKED)
        return 0xFFFFFFFFu;
    DWORD mask = 0;
    for (int i = 0; i < m_voices.GetCount() && i < 32; ++i)
        if (m_voices.GetSel(i) > 0)
            mask |= 1u << i;
    return mask == 0 ? 0xFFFFFFFFu : mask;
}

// A negative time, or no song, empties the edit. The undo buffer is cleared so that a later
// refusal in TextChanged cannot undo past the text shown here.
void CMidiSelectionDialog::ShowTime(CEdit& edit, int value)
{
    m_bSetting = true;
    edit.SetWindowText(m_pSong && value >= 0 ? m_pSong->FormatTime(value) : CString());
    m_bSetting = false;
    edit.EmptyUndoBuffer();
}

void CMidiSelectionDialog::ShowFrom()
{
    ShowTime(m_fromEdit, m_nFrom);
    RefreshRangeState();
}

void CMidiSelectionDialog::ShowTo()
{
    ShowTime(m_toEdit, m_nTo);
    RefreshRangeState();
}

// Brings the full-range box and the track selection into line with the span. Selecting rows from
// code sends no LBN_SELCHANGE, so this does not call back into OnTracksChange.
void CMidiSelectionDialog::RefreshRangeState()
{
    m_full.SetCheck(m_nFrom == m_nStart && m_nTo == m_nEnd ? BST_CHECKED : BST_UNCHECKED);
    m_tracks.SetRedraw(FALSE);
    const int selected = m_tracks.GetSelCount();
    // A span such as 480 to 960 needs a track to apply to: the current one is selected, or every
    // track when none is current. An empty or reversed span drops the selection instead.
    if (m_nFrom < m_nTo && selected == 0) {
        for (int i = 0; i < m_tracks.GetCount(); ++i)
            if (!m_pCurrentTrack || reinterpret_cast<CMidiTrack*>(m_tracks.GetItemData(i)) == m_pCurrentTrack)
                m_tracks.SetSel(i, TRUE);
    } else if (m_nFrom >= m_nTo && selected > 0) {
        m_tracks.SetSel(-1, FALSE);
    }
    m_tracks.SetRedraw(TRUE);
    m_tracks.Invalidate();
}

void CMidiSelectionDialog::OnFull()
{
    // Both ends are set, and the box is read, before ShowFrom runs, because its refresh compares
    // both ends and rewrites the box. Clearing the box leaves an empty span at the song start.
    m_nFrom = m_nStart;
    m_nTo = m_full.GetCheck() == BST_CHECKED ? m_nEnd : m_nStart;
    ShowFrom();
    ShowTo();
}

// The new selection goes through OnTracksChange, so ticking the box also opens an empty span and
// clearing it collapses the span.
void CMidiSelectionDialog::OnAllTracks()
{
    m_tracks.SetSel(-1, m_allTracks.GetCheck() == BST_CHECKED ? TRUE : FALSE);
    OnTracksChange();
}

void CMidiSelectionDialog::OnTracksChange()
{
    const int selected = m_tracks.GetSelCount();
    // With the span unset (-1, -1) and a song end of 1920, the first selected track gives 0 to
    // 1920. Deselecting the last track turns 480 to 960 into 480 to 480.
    if (selected > 0 && m_nFrom >= m_nTo) {
        m_nFrom = m_nStart;
        m_nTo = m_nEnd;
        ShowFrom();
        ShowTo();
    } else if (selected == 0 && m_nFrom < m_nTo) {
        m_nTo = m_nFrom;
        ShowFrom();
        ShowTo();
    }
    // The selection is counted again because ShowFrom and ShowTo may have changed it. An empty
    // list does not count as all tracks.
    const int count = m_tracks.GetCount();
    m_allTracks.SetCheck(count > 0 && m_tracks.GetSelCount() == count ? BST_CHECKED : BST_UNCHECKED);
}

void CMidiSelectionDialog::OnAllVoices()
{
    if (m_allVoices.GetCheck() == BST_CHECKED) {
        m_voices.SetSel(-1, FALSE);
        m_voices.ShowWindow(SW_HIDE);
    } else {
        m_voices.SetSel(-1, FALSE);
        // The first entry is selected when the list appears, since an empty selection would mean
        // all voices again.
        if (m_voices.GetCount() > 0)
            m_voices.SetSel(0, TRUE);
        m_voices.ShowWindow(SW_SHOW);
    }
}

// Deselecting the last entry ticks the all-voices box again and hides the list, so the display
// agrees with what GetVoiceMask returns.
void CMidiSelectionDialog::OnVoicesChange()
{
    if (m_voices.GetSelCount() > 0)
        return;
    m_allVoices.SetCheck(BST_CHECKED);
    OnAllVoices();
}

// OnOK reads these two boxes rather than the list selection or the edits, so ticking them is
// enough to mark the whole song.
void CMidiSelectionDialog::OnEverything()
{
    m_full.SetCheck(BST_CHECKED);
    m_allTracks.SetCheck(BST_CHECKED);
    OnOK();
}

void CMidiSelectionDialog::OnFromFocus() { m_fromEdit.SetSel(0, -1); }
void CMidiSelectionDialog::OnToFocus() { m_toEdit.SetSel(0, -1); }
void CMidiSelectionDialog::OnFromChange() { TextChanged(m_fromEdit, m_nFrom); }
void CMidiSelectionDialog::OnToChange() { TextChanged(m_toEdit, m_nTo); }
void CMidiSelectionDialog::OnFromKillFocus() { LeaveEdit(m_fromEdit, true); }
void CMidiSelectionDialog::OnToKillFocus() { LeaveEdit(m_toEdit, false); }

// Runs on each change of the text. A readable time is stored as typed, without snapping or limits,
// which LeaveEdit applies later. Clearing the undo buffer each time means Undo takes back only the
// latest change.
void CMidiSelectionDialog::TextChanged(CEdit& edit, int& value)
{
    if (m_bSetting || !edit.GetSafeHwnd() || !m_pSong)
        return;
    CString text;
    edit.GetWindowText(text);
    const int time = m_pSong->ParseTime(text);
    if (time < 0) {
        // Undo changes the text and so sends EN_CHANGE itself; without the flag this method would
        // be entered again.
        m_bSetting = true;
        if (edit.CanUndo())
            edit.Undo();
        m_bSetting = false;
        MessageBeep(MB_ICONERROR);
        edit.SetSel(0, -1);
    } else {
        value = time;
    }
    edit.EmptyUndoBuffer();
}

// Limits a time to the song: with limits 0 and 1920, 2000 becomes 1920. A negative limit is not
// applied.
int CMidiSelectionDialog::Clamp(int time) const
{
    if (m_nStart >= 0)
        time = std::max(time, m_nStart);
    if (m_nEnd >= 0)
        time = std::min(time, m_nEnd);
    return time;
}

void CMidiSelectionDialog::LeaveEdit(CEdit& edit, bool from)
{
    if (!edit.GetSafeHwnd() || !m_pSong)
        return;
    CString text;
    edit.GetWindowText(text);
    int time = m_pSong->ParseTime(text);
    if (time < 0)
        return;
    if (const auto* view = dynamic_cast<const CMidiView*>(m_pCaller))
        time = view->SnapTime(time, 0);
    // Limiting comes after snapping, because a snapped time may lie outside the song.
    time = Clamp(time);
    if (from) {
        m_nFrom = time;
        ShowFrom();
        // The end just edited wins and pushes the other along: from 960 with to 480 gives 960 for
        // both.
        if (m_nFrom > m_nTo) {
            m_nTo = m_nFrom;
            ShowTo();
        }
    } else {
        m_nTo = time;
        ShowTo();
        if (m_nFrom > m_nTo) {
            m_nFrom = m_nTo;
            ShowFrom();
        }
    }
}

// Moves one end by a grid step of the calling view, or by a quarter note without such a view. The
// step is at least 1, so an arrow press is not lost to a zero grid.
void CMidiSelectionDialog::Step(bool from, int delta)
{
    if (!m_pSong || delta == 0)
        return;
    const auto* view = dynamic_cast<const CMidiView*>(m_pCaller);
    const int step = std::max(1, view ? view->GetSnapGrid() : m_pSong->GetDivision());
    int& value = from ? m_nFrom : m_nTo;
    const int old = value;
    int time = delta > 0 ? value + step : std::max(0, value - step);
    if (view)
        time = view->SnapTime(time, old);
    value = Clamp(time);
    int& other = from ? m_nTo : m_nFrom;
    const int otherBefore = other;
    // The other end is pushed before anything is shown, so the refresh sees an ordered span.
    // Stepping from up by 480 when both ends are 960 makes both 1440; the pushed end is redrawn
    // only if it changed.
    if (m_nTo < m_nFrom)
        other = value;
    if (from)
        ShowFrom();
    else
        ShowTo();
    if (other != otherBefore) {
        if (from)
            ShowTo();
        else
            ShowFrom();
    }
}

void CMidiSelectionDialog::OnFromSpin(NMHDR* header, LRESULT* result)
{
    *result = 1;  // the dialog steps the time itself
    Step(true, reinterpret_cast<const NMUPDOWN*>(header)->iDelta);
}

void CMidiSelectionDialog::OnToSpin(NMHDR* header, LRESULT* result)
{
    *result = 1;
    Step(false, reinterpret_cast<const NMUPDOWN*>(header)->iDelta);
}

// Reads the controls while the window still exists, and closes the dialog only after the marks are
// set and the views are told.
void CMidiSelectionDialog::OnOK()
{
    if (!m_pSong) {
        CDialog::OnOK();
        return;
    }
    const bool allTracks = m_allTracks.GetCheck() == BST_CHECKED;
    const bool full = m_full.GetCheck() == BST_CHECKED;
    m_pSong->UnmarkAll(true);
    if (full) {
        m_nFrom = m_nStart;
        m_nTo = m_nEnd;
    }
    const auto mask = static_cast<int>(GetVoiceMask());
    for (int i = 0; i < m_tracks.GetCount(); ++i) {
        if (!allTracks && m_tracks.GetSel(i) <= 0)
            continue;
        auto* track = reinterpret_cast<CMidiTrack*>(m_tracks.GetItemData(i));
        // A full range marks whole tracks and does not use the voice mask; only a partial range is
        // limited to the chosen voices.
        if (full)
            track->MarkAll(true);
        else
            track->MarkRange(m_nFrom, m_nTo, mask);
    }
    // The cast gives null when the caller is missing or is another kind of window; the song then
    // tells its MIDI views itself.
    auto* view = dynamic_cast<CMidiScrView*>(m_pCaller);
    if (IMidiViewDocument* doc = view ? view->GetMidiDocument() : nullptr)
        doc->DeliverHintToAllViews(nullptr, MIDI_HINT_MARKS, nullptr);
    else
        m_pSong->UpdateMidiViews(MIDI_HINT_MARKS, nullptr);
    CDialog::OnOK();
}

// The result of DoModal is not needed, since OnOK has already set the marks. m_pCurrentTrack stays
// null here, so a new span with no track selected selects them all.
void RunMidiSelectionDialog(CMidi& song, CView* view)
{
    CMidiSelectionDialog dlg(&song, view);
    dlg.DoModal();
}

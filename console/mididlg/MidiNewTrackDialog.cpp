/*
 * Lets the user pick the track or tracks a recording goes to, and add a new one on the spot. Both
 * list boxes show the same tracks and keep the track pointer as each row's item data, so a
 * selection turns straight into m_track or m_rightTrack and a track's row can be found again after
 * a refill. The caller presets the public members, runs the dialog and reads the results from the
 * same members. Unless two hands are offered, the controls of the split are hidden and one list
 * fills the space.
 */
#include "console/mididlg/MidiNewTrackDialog.h"

#include "console/mididlg/KeyNameCombo.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"
#include "score/model/Part.h"
#include "score/model/Score.h"

#include <algorithm>

namespace {

constexpr int kNewTrackTrackLabel = 2086;
constexpr int kNewTrackLeftLabel = 2087;
constexpr int kNewTrackRightLabel = 2088;
constexpr int kNewTrackList = 2089;
constexpr int kNewTrackRightList = 20891;
constexpr int kNewTrackTwoHands = 1158;
constexpr int kNewTrackSplitLabel = 2090;
constexpr int kNewTrackSplitKey = 2036;
constexpr int kNewTrackName = 1185;
constexpr int kNewTrackAdd = 3;
constexpr int kNewTrackNameSet = 7;

// Without a selection the result is null. The row is tested first because item data asked for row
// -1 would come back as an error code and be taken for a pointer.
CMidiTrack* TrackOf(const CListBox& list)
{
    const int sel = list.GetCurSel();
    return sel >= 0 ? reinterpret_cast<CMidiTrack*>(list.GetItemData(sel)) : nullptr;
}

// Compares pointers, not names, so tracks that share a name stay distinct. The -1 for a track not
// listed clears the selection when it is passed to SetCurSel.
int RowOf(const CListBox& list, const CMidiTrack* track)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (reinterpret_cast<CMidiTrack*>(list.GetItemData(i)) == track) return i;
    return -1;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMidiNewTrackDialog, CDialog)
    ON_CONTROL(LBN_SELCHANGE, kNewTrackList, OnTrackSelChange)
    ON_CONTROL(LBN_SELCHANGE, kNewTrackRightList, OnRightTrackSelChange)
    ON_CONTROL(CBN_SELENDOK, kNewTrackSplitKey, OnSplitKeyChosen)
    ON_BN_CLICKED(kNewTrackTwoHands, OnTwoHands)
    ON_BN_CLICKED(kNewTrackAdd, OnAddTrack)
END_MESSAGE_MAP()

CMidiNewTrackDialog::CMidiNewTrackDialog(CMidi* song, CWnd* parent)
    : CDialog(IDD, parent), m_newTrackName(LoadStringText(IDS_NEW_TRACK_NAME)), m_song(song)
{
}

void CMidiNewTrackDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kNewTrackList, m_trackList);
    DDX_Control(pDX, kNewTrackRightList, m_rightTrackList);
    DDX_Control(pDX, kNewTrackSplitKey, m_splitKeyBox);
    DDX_Text(pDX, kNewTrackName, m_newTrackName);
}

BOOL CMidiNewTrackDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto hide = [this](int id) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    };
    if (m_offerTwoHands) {
        hide(kNewTrackTrackLabel);
        m_splitKeyBox.ResetContent();
        FillKeyNameCombo(m_splitKeyBox, false, kNewTrackNameSet);
        // The combo is indexed from the highest key down, so key 60 is row 67 and key 127 is row
        // 0. The clamp keeps a preset key outside 0 to 127 from selecting no row.
        m_splitKeyBox.SetCurSel(127 - std::clamp(m_splitKey, 0, 127));
    } else {
        for (int id : {kNewTrackLeftLabel, kNewTrackRightLabel, kNewTrackSplitLabel, kNewTrackSplitKey, kNewTrackTwoHands, kNewTrackRightList})
            hide(id);
        // The one list takes the room of both.
        CRect left, right;
        m_trackList.GetWindowRect(&left);
        m_rightTrackList.GetWindowRect(&right);
        CRect both;
        both.UnionRect(left, right);
        // GetWindowRect gives screen coordinates, but MoveWindow on a child expects those of the
        // dialog's client area.
        ScreenToClient(&both);
        m_trackList.MoveWindow(&both);
    }
    FillTrackLists();
    // OnTwoHands flips the flag itself, so flipping it beforehand leaves the caller's value in
    // place while the check box and the enabled states are brought in line with it. With one hand
    // this also sets the right track to the left one.
    m_twoHands = !m_twoHands;
    OnTwoHands();
    return TRUE;
}

// In an arranged song master tracks are passed over, and the result is null when there is no other
// track. In other songs the first track is taken as it is.
CMidiTrack* CMidiNewTrackDialog::DefaultTrack() const
{
    if (!m_song) return nullptr;
    CMidiTrack* first = m_song->GetFirstTrack();
    if (!m_song->IsArranged()) return first;
    for (CMidiTrack* track = first; track; track = m_song->GetNextTrack(track))
        if (!track->IsMaster()) return track;
    return nullptr;
}

void CMidiNewTrackDialog::FillTrackLists()
{
    // Only empty choices are filled in, so tracks preset by the caller or chosen earlier survive a
    // refill.
    if (!m_track) m_track = DefaultTrack();
    if (!m_rightTrack) m_rightTrack = m_track;
    m_trackList.SetRedraw(FALSE);
    m_rightTrackList.SetRedraw(FALSE);
    m_trackList.ResetContent();
    m_rightTrackList.ResetContent();
    for (CMidiTrack* track = m_song ? m_song->GetFirstTrack() : nullptr; track; track = m_song->GetNextTrack(track)) {
        const CString name = track->GetName();
        for (CListBox* list : {&m_trackList, &m_rightTrackList}) {
            const int row = list->AddString(name);
            // The data goes to the row AddString reports, which need not be the last one if the
            // list sorts. A failed insertion gives a negative row and is skipped.
            if (row >= 0) list->SetItemData(row, reinterpret_cast<DWORD_PTR>(track));
        }
    }
    m_trackList.SetCurSel(RowOf(m_trackList, m_track));
    m_rightTrackList.SetCurSel(RowOf(m_rightTrackList, m_rightTrack));
    m_trackList.SetRedraw(TRUE);
    m_rightTrackList.SetRedraw(TRUE);
    m_splitKeyBox.EnableWindow(m_twoHands);
    m_rightTrackList.EnableWindow(m_twoHands);
}

void CMidiNewTrackDialog::OnTrackSelChange()
{
    m_track = TrackOf(m_trackList);
    // With one hand the right-hand choice follows the left.
    if (!m_twoHands) {
        m_rightTrack = m_track;
        m_rightTrackList.SetCurSel(m_trackList.GetCurSel());
    }
}

void CMidiNewTrackDialog::OnRightTrackSelChange() { m_rightTrack = TrackOf(m_rightTrackList); }

void CMidiNewTrackDialog::OnSplitKeyChosen()
{
    const int sel = m_splitKeyBox.GetCurSel();
    m_splitKey = sel >= 0 ? static_cast<int>(m_splitKeyBox.GetItemData(sel)) : 0;
}

void CMidiNewTrackDialog::OnTwoHands()
{
    m_twoHands = !m_twoHands;
    CheckDlgButton(kNewTrackTwoHands, m_twoHands ? 1 : 0);
    m_splitKeyBox.EnableWindow(m_twoHands);
    m_rightTrackList.EnableWindow(m_twoHands);
    if (!m_twoHands) {
        m_rightTrack = m_track;
        m_rightTrackList.SetCurSel(m_trackList.GetCurSel());
    }
}

void CMidiNewTrackDialog::OnAddTrack()
{
    // Brings the typed name into m_newTrackName before the track is created with it.
    UpdateData(TRUE);
    if (!m_song) return;
    CMidiTrack* anchor = m_track ? m_track : m_song->GetPrevTrack(nullptr);
    CMidiPart* part = anchor ? anchor->GetPart() : nullptr;
    COperationTransaction* transaction = m_song->GetTransaction();
    if (!part || !transaction) return;
    // The new track goes directly behind the anchor: an anchor at index 2 gives index 3.
    CMidiTrack* track = InsertMidiTrack(*transaction, part, part->GetTrackIndex(anchor) + 1, m_newTrackName);
    if (!track) return;
    // Set before the refill, which selects the row of m_track.
    m_track = track;
    FillTrackLists();
    if (CPart* scorePart = part->GetScorePart())
        if (CScore* score = m_song->GetScore()) scorePart->Paginate(score->GetPageMode());
    if (IMidiDocument* doc = m_song->GetDocument()) doc->UpdateAllViewsWithHint(0, nullptr);
}

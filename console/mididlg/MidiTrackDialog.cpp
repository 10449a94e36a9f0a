/*
 * Shows one track's name and applies a changed name as a single undoable operation. The buttons
 * for a new track and for the two views all finish through OnOK, so a typed name is read before
 * the dialog closes. The song, its transaction and its document are reached from the track through
 * its part, and each step tolerates a missing link.
 */
#include "console/mididlg/MidiTrackDialog.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewDocument.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DocView.h"
#include "undo/core/OperationTransaction.h"

namespace {

constexpr int kTrackName = 20928;
constexpr int kTrackTransposeLabel = 20934;
constexpr int kTrackTranspose = 20935;
constexpr int kTrackTransposeSpin = 20942;
constexpr int kTrackNew = 20484;
constexpr int kTrackDelete = 20485;
constexpr int kTrackPianoRoll = 20486;
constexpr int kTrackEventList = 20487;
constexpr int kTrackDuplicate = 20488;
constexpr UINT kTrackRenameLabel = 44133;

// Null when the track, its part or the song is missing, so callers test just the result.
CMidi* SongOf(const CMidiTrack* track)
{
    const CMidiPart* part = track ? track->GetPart() : nullptr;
    return part ? part->GetSong() : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMidiTrackDialog, CDialog)
    ON_BN_CLICKED(kTrackNew, OnNewTrack)
    ON_BN_CLICKED(kTrackPianoRoll, OnPianoRoll)
    ON_BN_CLICKED(kTrackEventList, OnEventList)
    ON_CONTROL(EN_SETFOCUS, kTrackName, OnNameFocus)
    ON_CONTROL(EN_SETFOCUS, kTrackTranspose, OnTranspositionFocus)
END_MESSAGE_MAP()

CMidiTrackDialog::CMidiTrackDialog(CWnd* parent) : CDialog(IDD, parent) {}

void CMidiTrackDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kTrackName, m_name);
    DDX_Text(pDX, kTrackTranspose, m_transposition);
}

BOOL CMidiTrackDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_track) return TRUE;
    CMidi* song = SongOf(m_track);
    // A transaction set by the opener takes precedence over the song's own.
    if (!m_transaction && song) m_transaction = song->GetTransaction();
    auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
    };
    // These controls are disabled for every track; the other buttons depend on the track and its
    // song.
    for (int id : {kTrackTransposeLabel, kTrackTranspose, kTrackTransposeSpin, kTrackDelete, kTrackDuplicate}) enable(id, false);
    enable(kTrackNew, song && song->IsArranged());
    enable(kTrackPianoRoll, !m_track->IsMaster());
    enable(kTrackEventList, true);
    m_name = m_track->GetName();
    // The base class has already filled the edit from the old m_name, so the track's name has to
    // be sent to it again.
    UpdateData(FALSE);
    return TRUE;
}

void CMidiTrackDialog::OnNameFocus()
{
    SendDlgItemMessage(kTrackName, EM_SETSEL, 0, -1);
}

void CMidiTrackDialog::OnTranspositionFocus()
{
    SendDlgItemMessage(kTrackTranspose, EM_SETSEL, 0, -1);
}

void CMidiTrackDialog::UpdateViews()
{
    CMidi* song = SongOf(m_track);
    if (IMidiDocument* doc = song ? song->GetDocument() : nullptr) doc->UpdateAllViewsWithHint(0, nullptr);
}

void CMidiTrackDialog::OnOK()
{
    if (!UpdateData(TRUE)) return;
    if (m_track) {
        // An unchanged name opens no operation, which keeps an empty step out of the undo list.
        // The views are updated either way.
        if (m_transaction && m_name != m_track->GetName()) {
            m_transaction->Begin(kTrackRenameLabel);
            m_track->ChangeName(*m_transaction, m_name);
            m_transaction->End();
        }
        UpdateViews();
    }
    EndDialog(IDOK);
}

// Without a document no view opens and the button acts like OK.
void CMidiTrackDialog::OpenView(int kind)
{
    if (m_track && m_document) m_document->OpenMidiView(kind, m_track->GetPart(), m_track);
    OnOK();
}

void CMidiTrackDialog::OnNewTrack()
{
    if (!UpdateData(TRUE)) return;
    CMidi* song = SongOf(m_track);
    if (m_track && song && song->IsArranged() && m_transaction) {
        CMidiPart* part = m_track->GetPart();
        // The track count is the index behind the last track: with three tracks at 0 to 2 the new
        // one gets 3. m_track then refers to the new track, so the old one keeps its name. When
        // the song is not arranged this block is skipped and OnOK applies the typed name to the
        // current track.
        m_track = InsertMidiTrack(*m_transaction, part, part->GetTrackCount(), m_name);
        if (!m_track) {
            EndDialog(IDOK);
            return;
        }
    }
    // The new track has the typed name already: OK renames nothing.
    OnOK();
}

void RunMidiTrackDialog(CMidiTrack& track, CWnd* owner)
{
    CMidiTrackDialog dialog(owner);
    dialog.m_track = &track;
    // An owner that is not a view, or whose document cannot open MIDI views, leaves m_document
    // null.
    if (auto* view = dynamic_cast<CView*>(owner)) dialog.m_document = dynamic_cast<IMidiViewDocument*>(view->GetDocument());
    dialog.DoModal();
}

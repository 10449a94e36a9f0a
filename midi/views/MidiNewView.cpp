/*
 * Runs the chooser of a new view and prepares the view made from it. Each kind change goes through
 * OnKindChange, which stores the kind, picks a track to preselect and refills the list with tracks
 * or, for the overview, with parts. Every row carries a track pointer as its item data, so
 * SelectRow and OnOK read the choice from the row and not from its position. The pointers are
 * borrowed from the song, whose tracks must outlive the dialog's use of them.
 */
#include "midi/views/MidiNewView.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewDocument.h"
#include "midi/views/MidiViewMixins.h"
#include "platform/ui/DocView.h"

namespace {

// The texts stand in the order of the MIDI_VIEW_ constants, because the index chosen in the kind
// list is stored as the kind itself.
const char* const kKindTexts[] = {"Piano roll", "Event list", "Over view", "Karaoke view"};

}  // namespace

BEGIN_MESSAGE_MAP(CMidiNewView, CDialog)
    ON_CONTROL(CBN_SELCHANGE, IDC_MIDI_NEW_VIEW_KIND, OnKindChange)
END_MESSAGE_MAP()

CMidiNewView::CMidiNewView(IMidiViewDocument* document, CWnd* parent)
    : CDialog(IDD_MIDI_NEW_VIEW_DIALOG, parent), m_pDocument(document)
{
}

CMidi* CMidiNewView::Song() const { return m_pDocument ? m_pDocument->GetMidiSong() : nullptr; }

BOOL CMidiNewView::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_kinds.SubclassDlgItem(IDC_MIDI_NEW_VIEW_KIND, this);
    m_list.SubclassDlgItem(IDC_MIDI_NEW_VIEW_LIST, this);
    for (const char* text : kKindTexts)
        m_kinds.AddString(text);
    // A kind outside 0 to 3 opens as the piano roll. SetCurSel sends no CBN_SELCHANGE, so
    // OnKindChange has to be called by hand to fill the track list the first time.
    m_kinds.SetCurSel(m_nViewKind >= 0 && m_nViewKind < 4 ? m_nViewKind : 0);
    OnKindChange();
    return TRUE;
}

int CMidiNewView::ReadKind()
{
    const int kind = m_kinds.GetCurSel();
    // With nothing selected GetCurSel gives -1, which counts as the piano roll, so m_nViewKind
    // ends up as a valid kind.
    m_nViewKind = kind < 0 ? MIDI_VIEW_PIANO_ROLL : kind;
    return m_nViewKind;
}

void CMidiNewView::OnKindChange()
{
    const int kind = ReadKind();
    CMidi* song = Song();
    CMidiTrack* preselected = nullptr;
    if (song) {
        preselected = song->GetNextTrack(nullptr);
        // The piano roll starts on the first track that is not a part's first-slot track.
        if (kind == MIDI_VIEW_PIANO_ROLL)
            while (preselected && preselected->IsMaster())
                preselected = song->GetNextTrack(preselected);
    }
    if (kind == MIDI_VIEW_OVERVIEW)
        FillParts(preselected);
    else
        FillTracks(preselected);
}

void CMidiNewView::FillTracks(CMidiTrack* preselected)
{
    m_list.SetRedraw(FALSE);
    m_list.ResetContent();
    // Without a song the list stays empty, and SelectRow then leaves row -1 and a null track.
    if (CMidi* song = Song()) {
        CMidiPart* first = song->GetPart(0);
        for (int p = 0; p < song->GetPartCount(); ++p) {
            CMidiPart* part = song->GetPart(p);
            for (int t = 0; t < part->GetTrackCount(false); ++t) {
                CMidiTrack* track = part->GetTrack(t);
                if (!track)
                    continue;
                // A first-slot track is offered only in the first part, and to the piano roll only
                // when the song does not keep its first tracks apart (a single-track file).
                if (track->IsMaster() && (part != first || (m_nViewKind == MIDI_VIEW_PIANO_ROLL && song->IsArranged())))
                    continue;
                // Skipped tracks make row numbers differ from track numbers, hence the pointer
                // kept with the row.
                const int row = m_list.AddString(track->GetDisplayName(false));
                m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(track));
            }
        }
    }
    m_list.SetRedraw(TRUE);
    SelectRow(preselected);
    m_list.EnableWindow(m_nViewKind != MIDI_VIEW_KARAOKE);
}

void CMidiNewView::FillParts(CMidiTrack* preselected)
{
    m_list.SetRedraw(FALSE);
    m_list.ResetContent();
    if (CMidi* song = Song())
        for (int p = 0; p < song->GetPartCount(); ++p) {
            CMidiPart* part = song->GetPart(p);
            // A part without tracks has no track 0 to stand for it in the row data, so it is left
            // out.
            if (part->GetTrackCount() == 0)
                continue;
            const int row = m_list.AddString(part->GetDisplayName(false));
            m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(part->GetTrack(0)));
        }
    m_list.SetRedraw(TRUE);
    SelectRow(preselected);
    m_list.EnableWindow(TRUE);
}

void CMidiNewView::SelectRow(CMidiTrack* preselected)
{
    // If the wanted track has no row, the first row is taken; only an empty list leaves -1.
    int row = -1;
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (reinterpret_cast<CMidiTrack*>(m_list.GetItemData(i)) == preselected) {
            row = i;
            break;
        }
    if (row < 0 && m_list.GetCount() > 0)
        row = 0;
    m_list.SetCurSel(row);
    m_nSelectedRow = row;
    // Brings the kind list back in step when ReadKind has replaced a missing selection by the
    // piano roll.
    m_kinds.SetCurSel(m_nViewKind);
    m_pSelected = row >= 0 ? reinterpret_cast<CMidiTrack*>(m_list.GetItemData(row)) : nullptr;
}

void CMidiNewView::OnOK()
{
    ReadKind();
    const int row = m_list.GetCurSel();
    // With no row selected, the choice stored by the last SelectRow stays in force.
    if (row >= 0) {
        m_nSelectedRow = row;
        m_pSelected = reinterpret_cast<CMidiTrack*>(m_list.GetItemData(row));
    }
    CDialog::OnOK();
}

void SetupMidiView(CView* view, CMidiPart* part, CMidiTrack* track)
{
    auto* midiView = dynamic_cast<CMidiView*>(view);
    if (!midiView)
        return;
    // The part is set before the track, and the refresh comes once, after both. A given part wins
    // over the track's own part.
    if (auto* perPart = dynamic_cast<CMidiPerPartView*>(view)) {
        CMidiPart* shown = part;
        if (!shown && track)
            shown = track->GetPart();
        if (!shown)
            if (CMidi* song = midiView->GetMidi())
                shown = song->GetPart(0);
        perPart->SetPart(shown);
    }
    if (auto* perTrack = dynamic_cast<CMidiPerTrackView*>(view); perTrack && track)
        perTrack->SetTrack(track);
    midiView->Refresh(nullptr, 0, nullptr);
}

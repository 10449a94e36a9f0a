/*
 * Keeps a grid view on one track of the song. SetTrack is the meeting point: the default track
 * chosen with a part, the paging commands and a removal that leaves a neighbour all end there, and
 * it moves the part, the title and the splitter's other pane along. Hints reach OnMidiUpdate,
 * which answers them here or passes them to the base.
 */
#include "midi/views/MidiViews.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiSplitter.h"
#include "platform/ui/Frame.h"
#include "midi/views/MidiViewDocument.h"

IMPLEMENT_DYNAMIC(CMidiTrackGridView, CMidiViewBase)
IMPLEMENT_DYNCREATE(CMidiEventList, CMidiTrackGridView)

BEGIN_MESSAGE_MAP(CMidiTrackGridView, CMidiViewBase)
    ON_COMMAND(ID_MIDI_NEXT_PAGE, OnNextPage)
    ON_UPDATE_COMMAND_UI(ID_MIDI_NEXT_PAGE, OnUpdateNextPage)
    ON_COMMAND(ID_MIDI_PREVIOUS_PAGE, OnPreviousPage)
    ON_UPDATE_COMMAND_UI(ID_MIDI_PREVIOUS_PAGE, OnUpdatePreviousPage)
END_MESSAGE_MAP()

void CMidiTrackGridView::SetTrack(CMidiTrack* track)
{
    // No track is set while the base changes part, so the old track is not paired with the new
    // part meanwhile.
    m_track = nullptr;
    // The base's SetPart is named outright: the override would pick a default track and call
    // SetTrack again. A null track leaves the part as it is.
    if (track && track->GetPart() != m_part)
        CMidiViewBase::SetPart(track->GetPart());
    m_track = track;
    UpdateTitle();
    if (CMidiSplitter* splitter = CMidiSplitter::Of(this))
        splitter->SyncPane(this);
}

void CMidiTrackGridView::SetPart(CMidiPart* part)
{
    m_track = nullptr;
    CMidiViewBase::SetPart(part);
    CMidiTrack* track = nullptr;
    const CMidi* song = GetMidi();
    if (part && part->GetTrackCount() > 0) {
        if (song && song->IsArranged())
            track = part->GetTrackCount() >= 2 ? part->GetTrack(1) : nullptr;
        else
            track = part->GetTrack(0);
    }
    SetTrack(track);
}

void CMidiTrackGridView::UpdateTitle()
{
    if (IMidiViewDocument* doc = GetMidiDocument())
        doc->SetMidiFrameTitle(this, m_track ? m_track->GetDisplayName(false) : CString());
}

bool CMidiTrackGridView::FollowTrackRemoval(const CMidiHint* object, bool& closed)
{
    closed = false;
    const auto* removal = dynamic_cast<const CMidiTrackRemoveHint*>(object);
    if (!removal || removal->GetTrack() != m_track)
        return false;
    CMidi* song = GetMidi();
    CMidiTrack* other = song ? song->GetNextTrack(m_track) : nullptr;
    if (!other && song)
        other = song->GetPrevTrack(m_track);
    if (other) {
        SetTrack(other);
    } else {
        // Set before the window goes; after DestroyWindow neither this method nor OnMidiUpdate
        // touches a member.
        closed = true;
        if (CFrameWnd* frame = GetParentFrame())
            frame->DestroyWindow();
    }
    return true;
}

void CMidiTrackGridView::OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object)
{
    if (!m_track)
        return;
    if (hint == 4) {
        bool closed = false;
        // The removal of some other track stops here too, without reaching the base.
        if (FollowTrackRemoval(object, closed) && !closed)
            CMidiViewBase::OnMidiUpdate(sender, hint, object);
        return;
    }
    if (hint == 5 || hint == 6) {
        UpdateTitle();
        return;
    }
    CMidiViewBase::OnMidiUpdate(sender, hint, object);
}

void CMidiTrackGridView::OnNextPage()
{
    if (CMidi* song = GetMidi(); song && m_track)
        if (CMidiTrack* next = song->GetNextTrack(m_track))
            SetTrack(next);
}

// Uses the same lookup as OnNextPage, so the command is disabled exactly where it would do
// nothing.
void CMidiTrackGridView::OnUpdateNextPage(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    pCmdUI->Enable(song && m_track && song->GetNextTrack(m_track));
}

void CMidiTrackGridView::OnPreviousPage()
{
    if (CMidi* song = GetMidi(); song && m_track)
        if (CMidiTrack* prev = song->GetPrevTrack(m_track))
            SetTrack(prev);
}

void CMidiTrackGridView::OnUpdatePreviousPage(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    pCmdUI->Enable(song && m_track && song->GetPrevTrack(m_track));
}

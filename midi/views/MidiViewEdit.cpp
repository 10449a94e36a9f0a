// The edit commands the grid views share. A per-track view edits the marked events of its track,
// any other grid view those of its part; the work itself is in MidiEditCommands.
#include "midi/model/Midi.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiViewBase.h"
#include "midi/views/MidiViewDocument.h"

#include <algorithm>

namespace {
// The view's track when it is a per-track view; `perTrack` says whether it is one.
CMidiTrack* EditTrackOf(const CMidiViewBase* view, bool& perTrack)
{
    // The track mix-in is looked for at run time on the whole view object. A per-track view may
    // have no track yet: the result is then null with perTrack true, and callers must go by the
    // flag, or the command would fall through to the whole part.
    const auto* trackView = dynamic_cast<const CMidiPerTrackView*>(view);
    perTrack = trackView != nullptr;
    return trackView ? trackView->GetTrack() : nullptr;
}
}  // namespace

int CMidiViewBase::CursorTick() const
{
    const CMidi* song = GetMidi();
    // A negative cursor counts as none, so -1 gives 0 and pastes land at the start of the song.
    return song ? std::max(song->GetPlayCursor(), 0) : 0;
}

void CMidiViewBase::SendToAllViews(int hint)
{
    // The null sender means no view is skipped, this one included; without a document the same
    // hint goes straight to this view's own handler.
    if (IMidiViewDocument* doc = GetMidiDocument())
        doc->DeliverHintToAllViews(nullptr, hint, nullptr);
    else
        OnMidiUpdate(nullptr, hint, nullptr);
}

void CMidiViewBase::OnEditCopy()
{
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    if (perTrack)
        CopyMarkedTrack(track);
    else
        CopyMarkedPart(m_part);
}

void CMidiViewBase::OnEditCut()
{
    // Repeats the mode test of OnUpdateMarkedCommand, so a command that arrives without a menu
    // update first is refused as well.
    if (m_timeMode != MIDI_TIME_NOTATED)
        return;
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    if (perTrack)
        CutMarkedTrack(GetMidiDocument(), track);
    else
        CutMarkedPart(GetMidiDocument(), m_part);
}

void CMidiViewBase::OnEditDelete()
{
    if (m_timeMode != MIDI_TIME_NOTATED)
        return;
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    if (perTrack)
        DeleteMarkedTrack(GetMidiDocument(), track);
    else
        DeleteMarkedPart(GetMidiDocument(), m_part);
}

void CMidiViewBase::OnEditPaste()
{
    if (m_timeMode != MIDI_TIME_NOTATED)
        return;
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    if (perTrack)
        PasteIntoTrack(GetMidiDocument(), track, CursorTick());
    else
        PasteIntoPart(GetMidiDocument(), m_part, CursorTick());
}

void CMidiViewBase::OnPasteSpecial()
{
    if (m_timeMode != MIDI_TIME_NOTATED)
        return;
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    if (perTrack) {
        // The view already fixes the target track, so no starting row is needed here, unlike for a
        // part below.
        PasteSpecialIntoTrack(GetMidiDocument(), track, CursorTick(), this);
        return;
    }
    // The dialog starts on the track the events were copied from, else the first shown row.
    int row = GetMidiEventClipboard().GetSourceTrackIndex();
    if (row < 0)
        row = GetFirstRow();
    PasteSpecialIntoPart(GetMidiDocument(), m_part, CursorTick(), row, this);
}

void CMidiViewBase::OnUpdateCopy(CCmdUI* pCmdUI)
{
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    // No time mode test here: copying changes nothing in the song, so it stays available while
    // played times are shown.
    pCmdUI->Enable(perTrack ? HasMarkedEvents(track) : HasMarkedEvents(m_part));
}

void CMidiViewBase::OnUpdateMarkedCommand(CCmdUI* pCmdUI)
{
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    pCmdUI->Enable(m_timeMode == MIDI_TIME_NOTATED && (perTrack ? HasMarkedEvents(track) : HasMarkedEvents(m_part)));
}

void CMidiViewBase::OnUpdatePaste(CCmdUI* pCmdUI)
{
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    const CMidiEventClipboard* clipboard = FindMidiEventClipboard();
    const bool target = perTrack ? track != nullptr : m_part != nullptr;
    // The clipboard pointer can be null, so it is tested before IsEmpty is asked.
    pCmdUI->Enable(target && m_timeMode == MIDI_TIME_NOTATED && clipboard && !clipboard->IsEmpty());
}

void CMidiViewBase::OnSelectAll()
{
    CMidi* song = GetMidi();
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    // Tested before any mark is touched, so a view without a target leaves the present selection
    // as it was.
    if (!song || (perTrack ? !track : !m_part))
        return;
    // The whole song is unmarked first, which drops marks outside this view's target; done after
    // MarkAll it would wipe out the new ones.
    song->UnmarkAll(true);
    if (perTrack)
        track->MarkAll(true);
    else
        m_part->MarkAll(true);
    SendToAllViews(10);
}

void CMidiViewBase::OnVelocityDuration()
{
    if (m_timeMode != MIDI_TIME_NOTATED)
        return;
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    if (perTrack)
        ChangeVelocityDurationTrack(GetMidiDocument(), track, this);
    else
        ChangeVelocityDurationPart(GetMidiDocument(), m_part, this);
}

BOOL CMidiViewBase::OnSnapNotes(UINT id)
{
    // This handler takes the place of the base view's entry for the same command range in views
    // that list the edit commands, so it has to store the choice itself. That happens in both time
    // modes; only the moving of marked events below is limited to notated time. SnapTrack and
    // SnapPart are passed no grid, so the choice is stored before they run.
    OnSnapCommand(id);
    if (m_timeMode != MIDI_TIME_NOTATED)
        return TRUE;
    bool perTrack = false;
    CMidiTrack* track = EditTrackOf(this, perTrack);
    if (perTrack)
        SnapTrack(GetMidiDocument(), track);
    else
        SnapPart(GetMidiDocument(), m_part);
    // TRUE marks the command as handled; FALSE would let the framework pass it on to further
    // handlers.
    return TRUE;
}

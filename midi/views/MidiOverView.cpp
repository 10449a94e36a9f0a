/*
 * Lays out one part with a row per track and handles the commands and label clicks on it.
 * RebuildLayout refreshes each shown track's key range and sizes m_rowPitch, which FillMeasureRect
 * then fills and uses to turn note keys into bar heights. The page commands and the track 0 switch
 * change what is shown and then run OnMidiUpdate with code 0. Marking and deleting act on the song
 * and are announced to the other views through SendToAllViews.
 */
#include "midi/views/MidiOverView.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiViewDocument.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMidiOverView, CMidiViewBase)

BEGIN_MESSAGE_MAP(CMidiOverView, CMidiViewBase)
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONUP()
    ON_COMMAND(ID_MIDI_SHOW_TRACK_ZERO, OnShowTrackZero)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SHOW_TRACK_ZERO, OnUpdateShowTrackZero)
    ON_COMMAND(ID_MIDI_NEXT_PAGE, OnNextPage)
    ON_UPDATE_COMMAND_UI(ID_MIDI_NEXT_PAGE, OnUpdateNextPage)
    ON_COMMAND(ID_MIDI_PREVIOUS_PAGE, OnPreviousPage)
    ON_UPDATE_COMMAND_UI(ID_MIDI_PREVIOUS_PAGE, OnUpdatePreviousPage)
    ON_COMMAND(ID_MIDI_DELETE_TRACK, OnDeleteTrack)
    ON_UPDATE_COMMAND_UI(ID_MIDI_DELETE_TRACK, OnUpdateDeleteTrack)
    MIDI_EDIT_COMMAND_ENTRIES()
END_MESSAGE_MAP()

CMidiOverView::CMidiOverView()
{
    m_zoomX = 0.25;
    m_zoomY = 0.25;
    m_gridBackground = 0xFFFFFF;
    m_rowLabelFontLimit = 100;
}

// One past the last row. Row numbers are track indices in the part, so hiding the first track
// moves the start to 1 and renumbers nothing.
int CMidiOverView::GetRowEnd() const { return m_part ? m_part->GetTrackCount(false) : 0; }

CMidiObject* CMidiOverView::GetRowMeasure(CMidiSystem* system, int row) const
{
    if (!m_part || !system || row < 0 || row >= m_part->GetTrackCount())
        return nullptr;
    return system->GetTrackMeasure(m_part->GetTrack(row));
}

CString CMidiOverView::GetItemTipText(CMidiRect* item) const
{
    return item && item->GetEvent() ? item->GetEvent()->GetDescription() : CString();
}

void CMidiOverView::RebuildLayout()
{
    if (!m_part) {
        CMidiViewBase::RebuildLayout();
        return;
    }
    // The key ranges and the pitch table must be ready before the base class lays out the cells:
    // FillMeasureRect reads the ranges and leaves a cell empty if its row has no entry in the
    // table.
    for (int row = GetFirstRow(); row < GetRowEnd(); ++row)
        m_part->GetTrack(row)->UpdateKeyRange();
    m_rowPitch.assign(static_cast<size_t>(std::max(GetRowEnd(), 0)), RowPitch{});
    CMidiViewBase::RebuildLayout();
}

void CMidiOverView::FillMeasureRect(CMidiMeasureRect& block, CMidiObject* object, int row)
{
    // The old items go first, so a cell without a usable measure or row ends up empty and not with
    // stale notes.
    block.ClearItems();
    auto* measure = dynamic_cast<CMidiMeasure*>(object);
    if (!measure || !m_part || row < 0 || row >= static_cast<int>(m_rowPitch.size()))
        return;
    const CMidiTrack* track = m_part->GetTrack(row);
    RowPitch& pitch = m_rowPitch[static_cast<size_t>(row)];
    // The range is widened to whole octaves plus a margin. Keys 60 to 71 give low 58 and high 60 +
    // 14 = 74, a span of 16 and so 256 / 16 = 16 units per semitone.
    pitch.low = track->GetLowestKey() / 12 * 12 - 2;
    pitch.high = track->GetHighestKey() / 12 * 12 + 14;
    int span = pitch.high - pitch.low;
    // The span is 16 when both keys lie in one octave, so it falls below 1 only if the highest key
    // is at least two octaves under the lowest. The fallback of 12 keeps the scale positive and
    // the division valid.
    if (span < 1)
        span = 12;
    pitch.scale = static_cast<double>(kRowUnits) / span;

    // The pitch span's rows, at least the smallest height, kept inside the cell.
    PlaceNoteItems(
        block, measure,
        [&pitch](const CMidiNote& note) {
            // Y grows downwards, so higher keys get smaller values. A bar reaches one semitone to
            // either side of its key: with low 58 and scale 16, key 60 runs from 256 - 48 = 208 to
            // 256 - 16 = 240.
            int top = static_cast<int>(kRowUnits - (note.GetKey() - pitch.low + 1) * pitch.scale);
            int bottom = static_cast<int>(kRowUnits - (note.GetKey() - pitch.low - 1) * pitch.scale);
            // Wide ranges make thin bars, so one under 6 units grows by 3 on each side. If that
            // crosses an edge of the cell, the bar is shifted back and keeps its height. With keys
            // 0 to 127 the scale is 256 / 136, and key 0 goes from 250..254 to 247..257 and then
            // to 246..256.
            if (bottom - top < 2 * kMinHalfHeight) {
                top -= kMinHalfHeight;
                if (top < 0) {
                    bottom -= top;
                    top = 0;
                }
                bottom += kMinHalfHeight;
                if (bottom > kRowUnits) {
                    top -= bottom - kRowUnits;
                    bottom = kRowUnits;
                }
            }
            return std::make_pair(top, bottom);
        },
        true);
}

void CMidiOverView::DrawRowLabel(CDC* dc, int y1, int y2, int row)
{
    if (!m_part || row < 0 || row >= m_part->GetTrackCount())
        return;
    dc->MoveTo(0, y2);
    dc->LineTo(m_nLeftBand - 1, y2);
    CRect cell(3, y1 + 3, m_nLeftBand - 3, y2 - 3);
    dc->DrawText(m_part->GetTrack(row)->GetDisplayName(true), &cell, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
}

void CMidiOverView::EndBand(const CRect& band)
{
    // The marks of the whole song are cleared before the base class handles the band, so marks
    // from an earlier selection do not mix with it.
    if (CMidi* song = GetMidi())
        song->UnmarkAll(true);
    CMidiViewBase::EndBand(band);
}

void CMidiOverView::OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object)
{
    // A song with no parts gives this view nothing to show, so the update ends here while no part
    // is set.
    if (!m_part && GetMidi() && GetMidi()->GetPartCount() == 0)
        return;
    CMidiViewBase::OnMidiUpdate(sender, hint, object);
}

void CMidiOverView::SetPart(CMidiPart* part)
{
    CMidiViewBase::SetPart(part);
    const CMidi* song = GetMidi();
    // A song that is not arranged has its first track shown, and OnUpdateShowTrackZero disables
    // the switch for it. The extra update is needed because the first row has changed from 1 to 0.
    if (song && !song->IsArranged() && !m_showFirstTrack) {
        m_showFirstTrack = true;
        OnMidiUpdate(nullptr, 0, nullptr);
    }
}

CMidiTrack* CMidiOverView::FindSingleMarkedTrack() const
{
    if (!m_part)
        return nullptr;
    CMidiTrack* found = nullptr;
    // Only shown rows are searched, so marks on a hidden first track neither count nor block the
    // result. A second marked track ends the search with null.
    for (int row = GetFirstRow(); row < GetRowEnd(); ++row) {
        CMidiTrack* track = m_part->GetTrack(row);
        if (!track->HasMarked())
            continue;
        if (found)
            return nullptr;
        found = track;
    }
    return found;
}

// ---- commands ----

void CMidiOverView::OnShowTrackZero()
{
    m_showFirstTrack = !m_showFirstTrack;
    OnMidiUpdate(nullptr, 0, nullptr);
}

void CMidiOverView::OnUpdateShowTrackZero(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    pCmdUI->Enable(song && song->IsArranged());
    pCmdUI->SetCheck(m_showFirstTrack ? 1 : 0);
}

void CMidiOverView::OnNextPage()
{
    CMidi* song = GetMidi();
    // At the last part there is no next one, and the view stays as it is.
    if (CMidiPart* next = song && m_part ? song->GetNextPart(m_part) : nullptr) {
        SetPart(next);
        OnMidiUpdate(nullptr, 0, nullptr);
    }
}

void CMidiOverView::OnUpdateNextPage(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    pCmdUI->Enable(song && m_part && song->GetNextPart(m_part));
}

void CMidiOverView::OnPreviousPage()
{
    CMidi* song = GetMidi();
    if (CMidiPart* prev = song && m_part ? song->GetPrevPart(m_part) : nullptr) {
        SetPart(prev);
        OnMidiUpdate(nullptr, 0, nullptr);
    }
}

void CMidiOverView::OnUpdatePreviousPage(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    pCmdUI->Enable(song && m_part && song->GetPrevPart(m_part));
}

void CMidiOverView::OnDeleteTrack()
{
    CMidi* song = GetMidi();
    CMidiTrack* track = FindSingleMarkedTrack();
    // The same conditions as in OnUpdateDeleteTrack are tested again before anything changes. A
    // track that has a score staff cannot be deleted here. m_part may be used without its own
    // test, since FindSingleMarkedTrack returns a track only when a part is set.
    if (!song || !track || !m_part->CanRemoveTrack(track) || track->GetScoreStaff())
        return;
    COperationTransaction* transaction = song->GetTransaction();
    if (!transaction)
        return;
    // Begin and End enclose the deletion, which records itself in the transaction, and the views
    // are told only after End.
    transaction->Begin(0);
    track->DeleteWithUndo(*transaction);
    transaction->End();
    SendToAllViews(0);
}

void CMidiOverView::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    const CMidiTrack* track = FindSingleMarkedTrack();
    pCmdUI->Enable(track && m_part->CanRemoveTrack(track) && !track->GetScoreStaff());
}

// ---- row labels ----

CMidiTrack* CMidiOverView::LabelTrackAt(CPoint point) const
{
    // While IsZoomMode or IsBusy holds, no label is hit, so the mouse handlers pass the event to
    // the base class even over the label band.
    if (!m_part || point.x >= m_nLeftBand || point.y < m_nTopBand || IsZoomMode() || IsBusy())
        return nullptr;
    const int row = RowAtY(point.y);
    return row >= 0 && row < m_part->GetTrackCount() ? m_part->GetTrack(row) : nullptr;
}

void CMidiOverView::MarkOnlyTrack(CMidiTrack* track)
{
    if (CMidi* song = GetMidi())
        song->UnmarkAll(true);
    track->MarkAll(true);
    SendToAllViews(10);
}

void CMidiOverView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (CMidiTrack* track = LabelTrackAt(point)) {
        // A release on a label ends here and does not reach the base class.
        MarkOnlyTrack(track);
        return;
    }
    CMidiViewBase::OnLButtonUp(nFlags, point);
}

void CMidiOverView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (CMidiTrack* track = LabelTrackAt(point)) {
        // The first release of the double click has already marked this track through OnLButtonUp,
        // so the marks are removed before the piano roll, kind 0, is opened.
        track->UnmarkAll(true);
        SendToAllViews(10);
        if (IMidiViewDocument* doc = GetMidiDocument())
            doc->OpenMidiView(0, m_part, track);
        return;
    }
    CMidiViewBase::OnLButtonDblClk(nFlags, point);
}

void CMidiOverView::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (CMidiTrack* track = LabelTrackAt(point)) {
        if (IMidiEditDialogs* dialogs = GetMidiEditDialogs())
            dialogs->RunTrackDialog(*track, this);
        return;
    }
    CMidiViewBase::OnRButtonUp(nFlags, point);
}

/*
 * Shows the events of one MIDI track as rows of a list box on a form and runs the edit commands on
 * them. The view holds the track, the time mode and the scroll switch; the list control holds the
 * rows and the filter. Changes go to the model through the shared edit commands or an undo
 * transaction and come back as numbered hints to OnMidiUpdate, which refills, scrolls, retitles or
 * changes track. Cut, delete, paste, snapping and the velocity change need Notated() to hold, and
 * they end an in-place edit before they touch the events.
 */
#include "midi/views/MidiEventList.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiOverView.h"
#include "midi/views/MidiViewDialogs.h"
#include "midi/views/MidiViewDocument.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "platform/ui/Frame.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/Dialog.h"
#include "playback/PlayHints.h"
#include "score/model/Score.h"
#include "undo/core/OperationHistory.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMidiFormView, CFormView)
IMPLEMENT_DYNCREATE(CMidiEventList, CMidiFormView)

namespace {

// The header frames of the ten columns, in column order.
constexpr UINT kColumnFrames[MIDI_EVENT_LIST_COLUMNS] = {20907, 20908, 20909, 20910, 20911, 20912, 20927, 20929, 20931, 20933};
// The frame of column index 5, which LayoutControls stretches to the right edge of the form.
constexpr UINT kLastWideFrame = 20912;

// Ties a check box to the filter bits it sets and clears together.
struct FilterBox {
    UINT id;
    WORD bits;
};
constexpr FilterBox kFilterBoxes[] = {
    {IDC_MIDI_FILTER_NOTES_ON, MIDI_FILTER_NOTE_ON}, {IDC_MIDI_FILTER_NOTES_OFF, MIDI_FILTER_NOTE_OFF},
    {IDC_MIDI_FILTER_CONTROL, MIDI_FILTER_CONTROL_GROUP}, {IDC_MIDI_FILTER_META, MIDI_FILTER_META},
    {IDC_MIDI_FILTER_SYSEX, MIDI_FILTER_SYSEX},
};

constexpr COLORREF kBackground = RGB(255, 235, 245);

}  // namespace

// ---- the MIDI form view ----

IMidiViewDocument* CMidiFormView::GetMidiDocument() const { return dynamic_cast<IMidiViewDocument*>(GetDocument()); }

// Null when the view has no document or its document does not implement IMidiViewDocument, so
// callers test the result before use.
CMidi* CMidiFormView::GetMidi() const
{
    IMidiViewDocument* doc = GetMidiDocument();
    return doc ? doc->GetMidiSong() : nullptr;
}

// ---- the event list ----

BEGIN_MESSAGE_MAP(CMidiEventList, CMidiFormView)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_LBUTTONDOWN()
    ON_COMMAND_EX_RANGE(IDC_MIDI_FILTER_NOTES_ON, IDC_MIDI_FILTER_SYSEX, OnFilter)
    ON_COMMAND(IDC_MIDI_SCROLL_WHEN_PLAYING, OnScrollWhenPlaying)
    ON_COMMAND(ID_MIDI_PREVIOUS_TRACK, OnPreviousTrack)
    ON_UPDATE_COMMAND_UI(ID_MIDI_PREVIOUS_TRACK, OnUpdatePreviousTrack)
    ON_COMMAND(ID_MIDI_NEXT_TRACK, OnNextTrack)
    ON_UPDATE_COMMAND_UI(ID_MIDI_NEXT_TRACK, OnUpdateNextTrack)
    ON_COMMAND(ID_MIDI_EDIT_COPY, OnEditCopy)
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_COPY, OnUpdateCopy)
    ON_COMMAND(ID_MIDI_EDIT_CUT, OnEditCut)
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_CUT, OnUpdateMarkedCommand)
    ON_COMMAND(ID_MIDI_EDIT_DELETE, OnEditDelete)
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_DELETE, OnUpdateMarkedCommand)
    ON_COMMAND(ID_MIDI_EDIT_PASTE, OnEditPaste)
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_PASTE, OnUpdatePaste)
    ON_COMMAND(ID_MIDI_PASTE_SPECIAL, OnPasteSpecial)
    ON_UPDATE_COMMAND_UI(ID_MIDI_PASTE_SPECIAL, OnUpdatePaste)
    ON_COMMAND(ID_MIDI_SELECT_ALL, OnSelectAll)
    ON_COMMAND(ID_MIDI_VELOCITY_DURATION, OnVelocityDuration)
    ON_UPDATE_COMMAND_UI(ID_MIDI_VELOCITY_DURATION, OnUpdateMarkedCommand)
    ON_COMMAND_EX_RANGE(ID_MIDI_SNAP_FIRST, ID_MIDI_SNAP_LAST, OnSnap)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MIDI_SNAP_FIRST, ID_MIDI_SNAP_LAST, OnUpdateSnap)
    ON_COMMAND(ID_MIDI_FILE_SETTINGS, OnFileSettings)
    ON_UPDATE_COMMAND_UI(ID_MIDI_FILE_SETTINGS, OnUpdateFileSettings)
    ON_COMMAND(ID_MIDI_DELETE_TRACK, OnDeleteTrack)
    ON_UPDATE_COMMAND_UI(ID_MIDI_DELETE_TRACK, OnUpdateDeleteTrack)
    ON_COMMAND(ID_MIDI_EDIT_UNDO, OnEditUndo)
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_UNDO, OnUpdateEditUndo)
    ON_COMMAND(ID_MIDI_EDIT_REDO, OnEditRedo)
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_REDO, OnUpdateEditRedo)
    ON_COMMAND(ID_MIDI_UNDO_LIST, OnNothing)
    ON_COMMAND(ID_MIDI_REDO_LIST, OnNothing)
    ON_COMMAND(IDC_MIDI_EVENT_NEW, OnNothing)
    ON_COMMAND(IDC_MIDI_EVENT_DELETE, OnNothing)
    ON_COMMAND(IDC_MIDI_EVENT_APPLY, OnNothing)
    ON_COMMAND(IDC_MIDI_EVENT_CANCEL, OnCancelEdit)
    ON_COMMAND(ID_MIDI_SHOW_ACTUAL_PLAYBACK, OnShowActualPlayback)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SHOW_ACTUAL_PLAYBACK, OnUpdateShowActualPlayback)
    ON_COMMAND(ID_MIDI_SYNCHRONIZE, OnSynchronize)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SYNCHRONIZE, OnUpdateSynchronize)
    ON_COMMAND(ID_MIDI_SELECT, OnSelect)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SELECT, OnUpdateSelect)
    ON_UPDATE_COMMAND_UI(ID_MIDI_PROGRAM_CHANGE_SHARED, OnUpdateGreyed)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SHUTTLE_MODE, OnUpdateGreyed)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SHOW_TRACK_ZERO, OnUpdateGreyed)
END_MESSAGE_MAP()

CMidiEventList::CMidiEventList() : CMidiFormView(IDD_MIDI_EVENT_LIST) { m_list.SetHost(this); }

// Members are destroyed after this body, so the list is detached from its host first and cannot
// call back into a half-destroyed view. Releasing m_alive is what lets OnDeleteTrack notice that
// the view is gone.
CMidiEventList::~CMidiEventList()
{
    *m_alive = false;
    m_list.SetHost(nullptr);
}

// The window test comes first because the selection count is asked from the list box itself. A
// list box error is negative and therefore counts as no selection.
bool CMidiEventList::HasSelection() const { return m_list.m_hWnd && m_list.GetSelCount() > 0; }

// The time mode is handed over first, so the rows are rebuilt with the times the view currently
// shows.
void CMidiEventList::Refill()
{
    m_list.SetTimeMode(m_timeMode);
    m_list.Refill();
}

// An open in-place edit belongs to a row of the old track, so it ends before the list receives the
// new one. Null is accepted and leaves the list without a track. The closing call takes the same
// path as hint 0 and refills the rows.
void CMidiEventList::SetTrack(CMidiTrack* track)
{
    m_track = track;
    m_list.EndEdit(false);
    m_list.SetTrack(track);
    UpdateTitle();
    OnMidiUpdate(nullptr, 0, nullptr);
}

// The track's own part wins; the remembered m_part counts only while no track is set.
CMidiPart* CMidiEventList::GetPart() const { return m_track ? m_track->GetPart() : m_part; }

// Keeps the current track if it already belongs to the part, and a null part leaves the track as
// it is. Otherwise it starts with track 0, or with track 1 in an arranged song. An arranged part
// with a single track therefore gives SetTrack(nullptr) and an empty list.
void CMidiEventList::SetPart(CMidiPart* part)
{
    m_part = part;
    if (!part || (m_track && m_track->GetPart() == part))
        return;
    CMidiTrack* track = nullptr;
    const CMidi* song = GetMidi();
    if (part->GetTrackCount() > 0) {
        if (song && song->IsArranged())
            track = part->GetTrackCount() >= 2 ? part->GetTrack(1) : nullptr;
        else
            track = part->GetTrack(0);
    }
    SetTrack(track);
}

void CMidiEventList::UpdateTitle()
{
    if (IMidiViewDocument* doc = GetMidiDocument())
        doc->SetMidiFrameTitle(this, m_track ? m_track->GetDisplayName(false) : CString());
}

// The hint object lives on the stack, so a receiver must not keep its address after the delivery.
// The matching receiver is case 11 of OnMidiUpdate, which compares the part before it scrolls.
void CMidiEventList::SendSynchronizeHint(int time)
{
    if (!m_track || !AppGetHiddenBool(PROP_MIDI_SYNCHRONIZE))
        return;
    if (IMidiViewDocument* doc = GetMidiDocument()) {
        CSynchronizeHint hint(m_track->GetPart(), time);
        doc->DeliverHintToAllViews(this, MIDI_HINT_SYNCHRONIZE, &hint);
    }
}

// The direct call at the end refills this list whether or not the delivery also reaches its
// sender.
void CMidiEventList::OnEventsEdited()
{
    if (IMidiViewDocument* doc = GetMidiDocument())
        doc->DeliverHintToAllViews(this, 0, nullptr);
    OnMidiUpdate(nullptr, 0, nullptr);
}

// ---- set-up and layout ----

void CMidiEventList::OnInitialUpdate()
{
    if (CMidi* song = GetMidi()) {
        OnSnap(static_cast<UINT>(song->GetSnapCommand()));
        IMidiViewDocument* doc = GetMidiDocument();
        // The switch to played times is enabled only with a score, so a song without one starts in
        // the notated mode; otherwise the user could not leave the played times.
        if (!doc || !doc->HasScore() || !song->GetScore())
            m_timeMode = MIDI_TIME_NOTATED;
    }
    CMidiFormView::OnInitialUpdate();
    if (!m_hWnd)
        return;
    m_list.SetTimeMode(m_timeMode);
    m_list.SetTrack(GetTrack());
    // Attaches the list to the dialog control once; a repeated initial update finds the window
    // handle set and skips this. If the control is missing, m_initialised is not set here and the
    // rest of the set-up is left out.
    if (!m_list.m_hWnd && !m_list.SubclassDlgItem(IDC_MIDI_EVENT_LIST_BOX, this))
        return;
    // A brush object can own only one handle, so the old one is released in case the initial
    // update runs again.
    m_background.DeleteObject();
    m_background.CreateSolidBrush(kBackground);
    // Has to be set before the call below, because LayoutControls returns at once without it. Size
    // messages that arrive during creation are ignored for the same reason.
    m_initialised = true;
    LayoutControls();
    m_list.InitDrawing();
    for (int i = 0; i < MIDI_EVENT_LIST_COLUMNS; ++i) {
        CWnd* frame = GetDlgItem(kColumnFrames[i]);
        if (!frame)
            continue;
        // The header frames are children of the form while the rows are drawn in the list, so the
        // rectangle goes through screen coordinates into the list's own. This must follow
        // LayoutControls, which moves the list that the coordinates refer to. A missing frame
        // leaves its column as it was.
        CRect r;
        frame->GetWindowRect(&r);
        m_list.ScreenToClient(&r);
        m_list.SetColumnRect(i, r);
    }
    // The frame of column index 5 now reaches the edge of the form and would cover the columns
    // after it, so its right side is cut back to where column 6 begins. With a frame from 200 to
    // 900 and column 6 starting at 420, the column becomes 200 to 420.
    CRect fifth = m_list.GetColumnRect(5);
    fifth.right = m_list.GetColumnRect(6).left;
    m_list.SetColumnRect(5, fifth);
    // A box is ticked as soon as one of its bits is set, even if it stands for several.
    const WORD filter = m_list.GetFilter();
    for (const FilterBox& box : kFilterBoxes)
        CheckDlgButton(box.id, (filter & box.bits) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_MIDI_SCROLL_WHEN_PLAYING, m_scrollWhenPlaying ? BST_CHECKED : BST_UNCHECKED);
    m_list.Refill();
    // The commands of these three buttons end in OnNothing, so they are taken off the form. The
    // cancel button keeps its place and works through OnCancelEdit.
    for (UINT id : {IDC_MIDI_EVENT_NEW, IDC_MIDI_EVENT_DELETE, IDC_MIDI_EVENT_APPLY})
        if (CWnd* button = GetDlgItem(id)) {
            button->EnableWindow(FALSE);
            button->ShowWindow(SW_HIDE);
        }
}

// Stretches the list to the right and bottom edges of the form; its top left corner stays where
// the dialog template put it. It runs for every size message and so must cope with being called
// before the controls are attached.
void CMidiEventList::LayoutControls()
{
    if (!m_initialised || !m_list.m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    CRect r;
    m_list.GetWindowRect(&r);
    ScreenToClient(&r);
    // The clamp keeps a form smaller than the list's origin from giving negative sizes: with a
    // client width of 80 and a left edge at 100 the width is 0, not -20.
    m_list.MoveWindow(r.left, r.top, std::max(0, client.right - r.left), std::max(0, client.bottom - r.top));
    if (CWnd* frame = GetDlgItem(kLastWideFrame)) {
        CRect f;
        frame->GetWindowRect(&f);
        ScreenToClient(&f);
        frame->MoveWindow(f.left, f.top, std::max(0, client.right - f.left), f.Height());
    }
    // In a list box with uniform rows the index has to be 0 and the height applies to every row.
    m_list.SetItemHeight(0, static_cast<UINT>(m_list.GetRowHeight()));
}

void CMidiEventList::OnSize(UINT, int, int) { LayoutControls(); }

BOOL CMidiEventList::OnEraseBkgnd(CDC* pDC)
{
    CRect clip;
    pDC->GetClipBox(&clip);
    // The brush exists only after the initial update, so earlier erasing paints with the plain
    // colour.
    if (m_background.GetSafeHandle())
        pDC->FillRect(&clip, &m_background);
    else
        pDC->FillSolidRect(&clip, kBackground);
    return FALSE;
}

HBRUSH CMidiEventList::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // The list is recognised by its window handle, because pWnd may be another wrapper object for
    // the same window. It gets its own row brush instead of the form's background.
    if (pWnd && pWnd->m_hWnd == m_list.m_hWnd)
        return m_list.GetRowBrush();
    if (nCtlColor == CTLCOLOR_STATIC && m_background.GetSafeHandle()) {
        // Transparent mode lets the form's colour show behind the letters of the labels.
        pDC->SetBkMode(TRANSPARENT);
        return &m_background;
    }
    return CMidiFormView::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CMidiEventList::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A click on the bare form clears the marks in the whole song, not just in this track.
    if (CMidi* song = GetMidi())
        song->UnmarkAll(true);
    // Passes on the message being handled with its original parameters, which is why the arguments
    // are not used.
    Default();
    (void)nFlags;
    (void)point;
}

// ---- hints ----

void CMidiEventList::OnMidiUpdate(CView*, LPARAM hint, const CMidiHint* object)
{
    // Hints that need an object check its type with dynamic_cast, so a null or foreign object is
    // ignored instead of being misread.
    switch (hint) {
    case 0:
        Refill();
        break;
    case 2: {
        const auto* time = dynamic_cast<const CPlayTimeHint*>(object);
        // Play time is asked for by the index of the track's part, and the list follows it only
        // while the scroll box is ticked.
        if (time && m_scrollWhenPlaying && m_track && m_track->GetPart())
            m_list.ScrollToTime(time->GetPartTime(m_track->GetPart()->GetIndex()));
        break;
    }
    case 4: {
        const auto* removal = dynamic_cast<const CMidiTrackRemoveHint*>(object);
        // The removal of a different track does not concern this view. If its own track goes, the
        // next track takes its place, or the previous one when there is no next.
        if (!removal || !m_track || removal->GetTrack() != m_track)
            break;
        CMidi* song = GetMidi();
        CMidiTrack* other = song ? song->GetNextTrack(m_track) : nullptr;
        if (!other && song)
            other = song->GetPrevTrack(m_track);
        // No track is left to show, so the track is dropped from view and list before the frame
        // closes.
        if (!other) {
            m_track = nullptr;
            m_list.EndEdit(false);
            m_list.SetTrack(nullptr);
            if (CFrameWnd* frame = GetParentFrame())
                frame->DestroyWindow();
            // Destroying the frame normally deletes this view too, so no member may be touched
            // after it.
            return;
        }
        SetTrack(other);
        break;
    }
    case 5:
    case 6:
        UpdateTitle();
        break;
    // The selection hint, which this view itself sends from OnCommand and OnSelectAll: the marks
    // in the model are taken over as selected rows.
    case 10:
        m_list.SyncSelectionFromModel();
        Refill();
        break;
    case 11: {
        const auto* sync = dynamic_cast<const CSynchronizeHint*>(object);
        // Follows another view only within the same part; a negative position carries no time and
        // is skipped.
        if (sync && sync->GetPosition() >= 0 && m_track && sync->GetObject() == m_track->GetPart())
            m_list.ScrollToTime(static_cast<int>(sync->GetPosition()));
        break;
    }
    default:
        break;
    }
}

// ---- routing ----

BOOL CMidiEventList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    // The base class gets the message first, so the views told by hint 10 below already see
    // whatever its handlers changed.
    const BOOL handled = CMidiFormView::OnCommand(wParam, lParam);
    // A notification from a control carries the control's window handle in lParam; for a menu or
    // accelerator command it is zero.
    if (id == IDC_MIDI_EVENT_LIST_BOX && code == LBN_SELCHANGE && lParam) {
        // Every other MIDI view and the console read the selection again.
        if (IMidiViewDocument* doc = GetMidiDocument())
            doc->DeliverMidiHint(this, 10, nullptr);
        return TRUE;
    }
    return handled;
}

BOOL CMidiEventList::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // An in-place editor with the focus copies and pastes its own text.
    if (nID == ID_MIDI_EDIT_COPY || nID == ID_MIDI_EDIT_CUT || nID == ID_MIDI_EDIT_PASTE) {
        // The list itself is excluded, by object and by handle, so that with the focus on it the
        // commands act on events. An editor inside the list still passes IsChild, which also
        // accepts deeper descendants. Enabling requests take this same route, so the menu state
        // follows the editor. What the editor does not handle falls through to this view.
        CWnd* focus = CWnd::GetFocus();
        if (focus && focus != this && focus != &m_list && focus->m_hWnd != m_list.m_hWnd && IsChild(focus))
            if (focus->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
                return TRUE;
    }
    return CMidiFormView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- clipboard and edits ----

CString CMidiEventList::BuildCopyText() const
{
    // Builds a tab-separated table: one line of header labels, then one line for each selected
    // row, with each line ended by CR LF. A missing label control leaves an empty cell, so the
    // later labels keep their columns.
    CString text;
    for (UINT id = IDC_MIDI_HEADER_LABEL_FIRST; id <= IDC_MIDI_HEADER_LABEL_LAST; ++id) {
        CString label;
        if (CWnd* w = GetDlgItem(id))
            w->GetWindowText(label);
        if (id != IDC_MIDI_HEADER_LABEL_FIRST)
            text += "\t";
        text += label;
    }
    text += "\r\n";
    if (!m_list.m_hWnd)
        return text;
    const int count = m_list.GetCount();
    for (int row = 0; row < count; ++row) {
        // An error from the list box is negative and is skipped like an unselected row.
        if (m_list.GetSel(row) <= 0)
            continue;
        CMidiTrackEvent* event = m_list.GetRowEvent(row);
        // Each row gets the full number of cells whatever its event offers. With ten columns, an
        // event that has three gives three texts followed by seven empty cells, and a row without
        // an event gives nine tabs alone.
        const int columns = event ? event->GetColumnCount() : 0;
        for (int i = 0; i < MIDI_EVENT_LIST_COLUMNS; ++i) {
            if (i > 0)
                text += "\t";
            if (i < columns)
                text += event->GetColumnText(i, 1);
        }
        text += "\r\n";
    }
    return text;
}

// Fills two clipboards: the MIDI event clipboard, which the paste commands read, and then the
// system clipboard with the rows as text. If the first copy fails, the system clipboard keeps its
// content. Notated() is not asked, because copying changes nothing in the track.
bool CMidiEventList::CopyMarked()
{
    if (!CopyMarkedTrack(m_track))
        return false;
    if (!HasSelection())
        return false;
    AfxSetClipboardText(BuildCopyText());
    return true;
}

void CMidiEventList::OnEditCopy() { CopyMarked(); }

void CMidiEventList::OnEditCut()
{
    // The same test as in OnUpdateMarkedCommand, repeated for commands that arrive without the
    // menu's enabling. Unlike CopyMarked, this handler puts no text on the system clipboard.
    if (!Notated() || !HasSelection())
        return;
    RedrawOff();
    // An open editor refers to an event that the next call may remove, so it has to be closed
    // first.
    m_list.EndEdit(false);
    CutMarkedTrack(GetMidiDocument(), m_track);
    RedrawOn();
}

void CMidiEventList::OnEditDelete()
{
    if (!Notated() || !HasSelection())
        return;
    RedrawOff();
    m_list.EndEdit(false);
    DeleteMarkedTrack(GetMidiDocument(), m_track);
    RedrawOn();
}

void CMidiEventList::OnEditPaste()
{
    if (!Notated() || !m_track)
        return;
    // The insertion point is the notated time of the current row, not the play cursor, and tick 0
    // when there is no current event. It is read before the edit ends, so it refers to the row the
    // user was on when choosing the command.
    const CMidiTrackEvent* current = m_list.GetCurrentEvent();
    const int start = current ? current->GetAbsoluteNotatedTime() : 0;
    RedrawOff();
    m_list.EndEdit(false);
    PasteIntoTrack(GetMidiDocument(), m_track, start);
    RedrawOn();
}

void CMidiEventList::OnPasteSpecial()
{
    if (!Notated() || !m_track)
        return;
    // Uses the same insertion point as OnEditPaste; here it is only the start value that the paste
    // special command receives.
    const CMidiTrackEvent* current = m_list.GetCurrentEvent();
    const int start = current ? current->GetAbsoluteNotatedTime() : 0;
    RedrawOff();
    m_list.EndEdit(false);
    PasteSpecialIntoTrack(GetMidiDocument(), m_track, start, this);
    RedrawOn();
}

void CMidiEventList::OnSelectAll()
{
    m_list.SelectAll();
    // UpdateAllViews leaves out the sender, so this list, whose rows are already selected, does
    // not read its selection back.
    if (CDocument* doc = GetDocument())
        doc->UpdateAllViews(this, 10, nullptr);
}

void CMidiEventList::OnVelocityDuration()
{
    if (!Notated() || !HasSelection())
        return;
    RedrawOff();
    m_list.EndEdit(false);
    ChangeVelocityDurationTrack(GetMidiDocument(), m_track, this);
    RedrawOn();
}

// Choosing a snap value stores it in the song and at once quantises the marked notes of the track.
// It is stored first because SnapTrack takes the grid from the song. TRUE comes back even when
// nothing was snapped, so the command is not routed further.
BOOL CMidiEventList::OnSnap(UINT id)
{
    CMidi* song = GetMidi();
    if (!song)
        return TRUE;
    song->SetSnapCommand(static_cast<int>(id));
    // Asks the marks in the model and not the selected rows, so the test does not depend on the
    // list window.
    if (!m_track || !Notated() || !HasMarkedEvents(m_track))
        return TRUE;
    RedrawOff();
    m_list.EndEdit(false);
    SnapTrack(GetMidiDocument(), m_track);
    RedrawOn();
    return TRUE;
}

void CMidiEventList::OnUpdateSnap(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    // Without a song the default entry carries the radio mark.
    const UINT current = song ? static_cast<UINT>(song->GetSnapCommand()) : ID_MIDI_SNAP_DEFAULT;
    pCmdUI->SetRadio(pCmdUI->m_nID == current);
}

void CMidiEventList::OnUpdateCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(HasSelection()); }

void CMidiEventList::OnUpdateMarkedCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(Notated() && HasSelection()); }

void CMidiEventList::OnUpdatePaste(CCmdUI* pCmdUI)
{
    // Only the MIDI event clipboard counts; text on the system clipboard does not enable pasting.
    const CMidiEventClipboard* clipboard = FindMidiEventClipboard();
    pCmdUI->Enable(m_track && Notated() && clipboard && !clipboard->IsEmpty());
}

// ---- tracks ----

void CMidiEventList::OnDeleteTrack()
{
    CMidi* song = GetMidi();
    CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
    if (!song || !part || !part->CanRemoveTrack(m_track))
        return;
    COperationTransaction* transaction = song->GetTransaction();
    if (!transaction)
        return;
    // The removal's hint may move this view to another track or close its frame (and this view
    // with it): the frame is destroyed here only while the view still lives.
    const std::weak_ptr<bool> alive = m_alive;
    // Kept in a local because the removal hint may set m_track to a neighbour, or to null, while
    // the deletion is still running.
    CMidiTrack* track = m_track;
    m_list.EndEdit(false);
    transaction->Begin(0);
    track->DeleteWithUndo(*transaction);
    transaction->End();
    // The weak pointer expires with the view's destructor. After that even reading a member is
    // invalid, so the method just leaves.
    if (alive.expired())
        return;
    if (CDocument* doc = GetDocument())
        doc->UpdateAllViews(nullptr, 0, nullptr);
    // Asked again because the update above reaches all views, and a handler may close this frame.
    if (alive.expired())
        return;
    if (CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

void CMidiEventList::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_track && m_track->GetPart() && m_track->GetPart()->CanRemoveTrack(m_track));
}

void CMidiEventList::OnPreviousTrack()
{
    CMidi* song = GetMidi();
    if (!song || !m_track)
        return;
    // Tries the neighbour first and, if there is none, asks once more with null. The update
    // handler enables the command only when a neighbour exists, so the second question matters
    // when the command comes by another route.
    CMidiTrack* track = song->GetPrevTrack(m_track);
    if (!track)
        track = song->GetPrevTrack(nullptr);
    if (track)
        SetTrack(track);
}

void CMidiEventList::OnNextTrack()
{
    CMidi* song = GetMidi();
    if (!song || !m_track)
        return;
    // Works like OnPreviousTrack in the other direction.
    CMidiTrack* track = song->GetNextTrack(m_track);
    if (!track)
        track = song->GetNextTrack(nullptr);
    if (track)
        SetTrack(track);
}

void CMidiEventList::OnUpdatePreviousTrack(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    pCmdUI->Enable(song && m_track && song->GetPrevTrack(m_track));
}

void CMidiEventList::OnUpdateNextTrack(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    pCmdUI->Enable(song && m_track && song->GetNextTrack(m_track));
}

void CMidiEventList::OnFileSettings()
{
    CMidi* song = GetMidi();
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* transaction = doc ? doc->GetMidiTransaction() : nullptr;
    CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
    if (!part || !song || !transaction || !GetMidiFileDialogFactory())
        return;
    // Only the division is filled in here; the dialog receives the part and the values by
    // reference. Cancelling returns before the transaction begins, so it leaves no empty undo
    // step.
    SMidiBarSettings values;
    values.division = song->GetDivision();
    if (!GetMidiFileDialogFactory()(*part, this, values))
        return;
    // The first bar's metre, key (the track's own) and tempo and the time base as one action.
    transaction->Begin(44201);
    // Without a first bar the metre, key and tempo are skipped, but the division below is still
    // changed in the same action.
    if (CMidiSystem* bar = part->GetFirstSystem()) {
        bar->ChangeTimeSignature(*transaction, values.Numerator(), values.Denominator());
        if (CMidiMeasure* measure = bar->GetTrackMeasure(m_track))
            measure->ChangeKeySignature(*transaction, values.Fifths(), values.minor);
        // The dialog works in beats per minute while MIDI tempo is counted in microseconds per
        // quarter note: 120 becomes 500000.
        bar->ChangeTempo(*transaction, ConvertBpmMicroseconds(values.bpm));
    }
    song->ChangeDivision(*transaction, values.division);
    part->ReassignInstruments(*transaction);
    transaction->End();
    // Recalculated after the action is complete and before the views update, so they draw from the
    // finished score.
    if (CScore* score = song->GetScore())
        score->Recalc(nullptr);
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiEventList::OnUpdateFileSettings(CCmdUI* pCmdUI) { pCmdUI->Enable(m_track != nullptr); }

// ---- undo ----

void CMidiEventList::OnEditUndo()
{
    IMidiViewDocument* doc = GetMidiDocument();
    COperationHistory* history = doc ? doc->GetMidiHistory() : nullptr;
    if (!history)
        return;
    // Undoing may remove the event whose row is being edited, so the editor closes first.
    m_list.EndEdit(false);
    history->Undo();
    if (doc->HasScore())
        if (CMidi* song = GetMidi(); song && song->GetScore())
            song->GetScore()->Recalc(nullptr);
    // The null sender includes this view, which refills through hint 0 like the others.
    GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

// Keeps the same order as OnEditUndo: close the editor, replay, recalculate a linked score, then
// update the views.
void CMidiEventList::OnEditRedo()
{
    IMidiViewDocument* doc = GetMidiDocument();
    COperationHistory* history = doc ? doc->GetMidiHistory() : nullptr;
    if (!history)
        return;
    m_list.EndEdit(false);
    history->Redo();
    if (doc->HasScore())
        if (CMidi* song = GetMidi(); song && song->GetScore())
            song->GetScore()->Recalc(nullptr);
    GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiEventList::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    IMidiViewDocument* doc = GetMidiDocument();
    pCmdUI->Enable(doc && doc->GetMidiHistory() && doc->GetMidiHistory()->CanUndo());
}

void CMidiEventList::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    IMidiViewDocument* doc = GetMidiDocument();
    pCmdUI->Enable(doc && doc->GetMidiHistory() && doc->GetMidiHistory()->CanRedo());
}

// ---- the form's own controls ----

BOOL CMidiEventList::OnFilter(UINT id)
{
    // By the time the command arrives the check box already shows its new state, so the bits
    // follow it. Clearing bits 0100 from filter 0101 leaves 0001, and bits of other boxes stay
    // untouched. The casts bring the result back from int, to which the bit operators promote.
    for (const FilterBox& box : kFilterBoxes) {
        if (box.id != id)
            continue;
        WORD filter = m_list.GetFilter();
        if (IsDlgButtonChecked(id) == BST_CHECKED)
            filter = static_cast<WORD>(filter | box.bits);
        else
            filter = static_cast<WORD>(filter & ~box.bits);
        m_list.SetFilter(filter);
        Refill();
    }
    return TRUE;
}

void CMidiEventList::OnScrollWhenPlaying() { m_scrollWhenPlaying = IsDlgButtonChecked(IDC_MIDI_SCROLL_WHEN_PLAYING) == BST_CHECKED; }

void CMidiEventList::OnCancelEdit() { m_list.CancelEdit(); }

void CMidiEventList::OnShowActualPlayback()
{
    // Flips between the two time modes, which works only while their constants are 0 and 1.
    SetTimeMode(1 - m_timeMode);
    OnMidiUpdate(nullptr, 0, nullptr);
}

void CMidiEventList::OnUpdateShowActualPlayback(CCmdUI* pCmdUI)
{
    IMidiViewDocument* doc = GetMidiDocument();
    pCmdUI->Enable(doc && doc->GetMidiSong() && doc->HasScore());
    pCmdUI->SetCheck(m_timeMode == MIDI_TIME_PLAYED ? 1 : 0);
}

void CMidiEventList::OnSynchronize()
{
    // The switch is an application property and not a member, so it holds for each view that reads
    // it.
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetHiddenBool(PROP_MIDI_SYNCHRONIZE, !app->GetHiddenBool(PROP_MIDI_SYNCHRONIZE));
}

void CMidiEventList::OnUpdateSynchronize(CCmdUI* pCmdUI) { pCmdUI->SetCheck(AppGetHiddenBool(PROP_MIDI_SYNCHRONIZE) ? 1 : 0); }

void CMidiEventList::OnSelect()
{
    if (CMidi* song = GetMidi(); song && GetMidiSelectionDialogFactory())
        GetMidiSelectionDialogFactory()(*song, this);
}

// Greyed until a selection dialog is installed, matching the test in OnSelect.
void CMidiEventList::OnUpdateSelect(CCmdUI* pCmdUI) { pCmdUI->Enable(GetMidi() && GetMidiSelectionDialogFactory()); }

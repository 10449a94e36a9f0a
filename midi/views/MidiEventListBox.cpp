/*
 * Fills an owner-drawn list box with the events of one MIDI track, paints them as rows of cells
 * and edits one row in place. The rows store plain event pointers, so Refill has to run after the
 * track, filter, time mode or events change. A click reaches OnSelChange, which pairs note rows,
 * writes the selection to the model's marks and moves the row edit. BeginEdit opens parameters and
 * editors; EndEdit or OnParamCommit hands their values to the song's transaction, then tells the
 * host, or the document when there is no host.
 */
#include "midi/views/MidiEventListBox.h"

#include "midi/convert/MidiRenotation.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiParam.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "app/settings/PropertiesOwner.h"
#include "midi/views/MidiViewMixins.h"
#include "midi/views/MidiParamEditors.h"
#include "platform/gdi/CDC.h"
#include "score/model/Score.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CMidiEventListBox, CListBox)

namespace {

constexpr UINT kMoveNoteLabel = 44154;
constexpr UINT kExternalLeading = 0x200;  // DT_EXTERNALLEADING: our DrawText lays out by the cell anyway

// Resolves either row of a note to the note itself: a note-on is the note, a note-off leads to it
// through its owner. Null comes back for other kinds and for a null event, because dynamic_cast
// passes null through.
CMidiNote* NoteOf(CMidiTrackEvent* event)
{
    if (auto* note = dynamic_cast<CMidiNote*>(event))
        return note;
    if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(event))
        return dynamic_cast<CMidiNote*>(end->GetOwner());
    return nullptr;
}

// The row partner of a note (its last note-off) or of a note-off (its note's first piece).
CMidiTrackEvent* PartnerOf(CMidiTrackEvent* event)
{
    if (auto* note = dynamic_cast<CMidiNote*>(event))
        return note->GetLastEndEvent();
    if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(event))
        if (auto* note = dynamic_cast<CMidiNote*>(end->GetOwner()))
            return note->GetFirstPiece();
    return nullptr;
}

}  // namespace

// The switch masks off the channel in the low four bits, so 0x93 is looked up as 0x90, a note-on.
// System messages share the high half 0xF0, match no case there and are told apart afterwards by
// their full status byte.
WORD MidiEventFilterBit(int status)
{
    switch (status & 0xF0) {
    case MIDI_NOTE_ON: return MIDI_FILTER_NOTE_ON;
    case MIDI_NOTE_OFF: return MIDI_FILTER_NOTE_OFF;
    case MIDI_CONTROL_CHANGE: return MIDI_FILTER_CONTROL_CHANGE;
    case MIDI_PROGRAM_CHANGE: return MIDI_FILTER_PROGRAM_CHANGE;
    case MIDI_KEY_PRESSURE: return MIDI_FILTER_KEY_PRESSURE;
    case MIDI_CHANNEL_PRESSURE: return MIDI_FILTER_CHANNEL_PRESSURE;
    case MIDI_PITCH_BEND: return MIDI_FILTER_PITCH_BEND;
    default: break;
    }
    if (status == MIDI_META)
        return MIDI_FILTER_META;
    if (status == MIDI_SYSEX || status == MIDI_SYSEX_ESCAPE)
        return MIDI_FILTER_SYSEX;
    return MIDI_FILTER_OTHER;
}

// Runs in three steps: gather the measures the note touches, apply the columns, then re-notate the
// old and new measures together if the time or duration changed. The song and its transaction are
// looked up first, so a detached event returns false before anything is touched.
bool ApplyMidiEventParams(CMidiTrackEvent* event, CMidiParam* const params[MIDI_EVENT_LIST_COLUMNS],
                          CWnd* const editors[MIDI_EVENT_LIST_COLUMNS])
{
    CMidi* song = event ? event->GetMidi() : nullptr;
    COperationTransaction* document = song ? song->GetTransaction() : nullptr;
    if (!document)
        return false;
    CMidiNote* note = NoteOf(event);
    // Both rows of a note count here, since NoteOf also finds the note behind a note-off. Without
    // a score, timing columns go through the document's transaction like the others.
    const bool scored = song->GetScore() != nullptr && note != nullptr;
    // A note of a scored song moves (time, duration) without history; the score is then
    // re-notated from it, and that is the action the document keeps. Its other columns go to the
    // score note through the document's transaction as they are.
    COperationTransaction direct(document->GetDocument(), nullptr, document->GetIdCounter());
    std::vector<CMidiMeasure*> measures;
    if (scored) {
        direct.Begin(0);
        // Taken before the parameters are applied: once the note has moved, its pieces no longer
        // lead to the measures it left, and those need re-notation too.
        CollectNoteMeasures(*note->GetFirstPiece(), measures);
    }
    bool changed = false;
    bool moved = false;
    const int columns = std::min(event->GetColumnCount(), MIDI_EVENT_LIST_COLUMNS);
    for (int i = 0; i < columns; ++i) {
        // A column without a parameter is not editable and is passed over. When there is no
        // editor, the parameter is applied with the value it already holds.
        CMidiParam* param = params[i];
        if (!param)
            continue;
        if (editors && editors[i])
            param->ReadEditor(editors[i]);
        const bool timing = param->GetColumn() == MIDI_COLUMN_TIME || param->GetColumn() == MIDI_COLUMN_DURATION;
        if (scored && timing) {
            const bool applied = param->Apply(direct);
            moved |= applied;
            changed |= applied;
        } else {
            changed |= param->Apply(*document);
        }
    }
    if (scored)
        direct.End();
    if (moved) {
        // The note may have moved into other measures.
        std::vector<CMidiMeasure*> after;
        // The measures after the move are joined to those from before, without duplicates. A note
        // moved from measure 3 to measure 4 starts with {3}, finds {4} here and re-notates {3, 4}.
        CollectNoteMeasures(*note->GetFirstPiece(), after);
        for (CMidiMeasure* m : after)
            if (std::find(measures.begin(), measures.end(), m) == measures.end())
                measures.push_back(m);
        document->Begin(kMoveNoteLabel);
        if (!measures.empty())
            UpdateScoreFromMidiMeasures(measures, *document);
        if (CScore* score = song->GetScore()) {
            score->Recalc(nullptr);
            score->Recalc(nullptr);
        }
        document->End();
    }
    // Runs whether or not a column changed, after the transactions above have ended.
    song->ApplyInstrumentChanges();
    return changed;
}

CMidiEventListBox::CMidiEventListBox() { RegisterMidiParamEditors(); }

CMidiEventListBox::~CMidiEventListBox() { DropEdit(); }

BOOL CMidiEventListBox::PreCreateWindow(CREATESTRUCT& cs)
{
    // Without LBS_HASSTRINGS the list box stores the pointer given to AddString as the item's data
    // instead of copying text. Refill and GetRowEvent depend on this; with strings on, the event
    // pointer would be read as characters.
    cs.style = (cs.style | LBS_OWNERDRAWFIXED) & ~(LBS_HASSTRINGS | LBS_OWNERDRAWVARIABLE);
    return CListBox::PreCreateWindow(cs);
}

// Only the left and right edges are used later: DrawItem and BeginEdit take top and bottom from
// the row. A column outside 0 to 9 is ignored.
void CMidiEventListBox::SetColumnRect(int column, const CRect& rect)
{
    if (column >= 0 && column < MIDI_EVENT_LIST_COLUMNS)
        m_columns[static_cast<size_t>(column)] = rect;
}

// Returns the event behind a row, or null when there is no window or the row is out of range, so
// callers may pass a caret index of -1. The list does not own the event.
CMidiTrackEvent* CMidiEventListBox::GetRowEvent(int row) const
{
    if (!m_hWnd || row < 0 || row >= GetCount())
        return nullptr;
    return reinterpret_cast<CMidiTrackEvent*>(GetItemData(row));
}

// ---- drawing ----

void CMidiEventListBox::InitDrawing()
{
    // The old objects are deleted first so that the method can run again. The white brush does not
    // change and is created once.
    m_font.DeleteObject();
    m_columnPen.DeleteObject();
    m_rowPen.DeleteObject();
    m_rowBrush.DeleteObject();
    m_selectedBrush.DeleteObject();
    // Arial 12, light; character output and clip precision (2, 1), proof quality (2).
    m_font.CreateFont(12, 0, 0, 0, 300, 0, 0, 0, DEFAULT_CHARSET, 2, 1, 2, 0, "Arial");
    m_columnPen.CreatePen(PS_SOLID, 1, RGB(16, 32, 16));
    m_rowPen.CreatePen(PS_SOLID, 1, RGB(16, 16, 32));
    m_rowBrush.CreateSolidBrush(MIDI_EVENT_ROW_COLOUR);
    m_selectedBrush.CreateSolidBrush(MIDI_EVENT_SELECTED_ROW_COLOUR);
    if (!m_whiteBrush.GetSafeHandle())
        m_whiteBrush.CreateSolidBrush(RGB(255, 255, 255));
    if (m_hWnd) {
        SetFont(&m_font);
        if (CDC* dc = GetDC()) {
            // The font must be selected before measuring, because the metrics describe whichever
            // font the device context holds at that moment.
            CFont* old = dc->SelectObject(&m_font);
            TEXTMETRIC tm{};
            dc->GetTextMetrics(&tm);
            dc->SelectObject(old);
            ReleaseDC(dc);
            // For example, a text height of 12 with internal leading 2 and no external leading
            // gives rows of 12 + 2 + 0 + 2 = 16 pixels.
            m_rowHeight = tm.tmHeight + tm.tmInternalLeading + tm.tmExternalLeading + 2;
            m_indent = m_margin = tm.tmAveCharWidth;
        }
        SetItemHeight(0, static_cast<UINT>(m_rowHeight));
    }
    // DrawItem paints nothing until this is set, since the font, pens and brushes do not exist
    // before.
    m_drawingReady = true;
}

// Windows asks for a fixed item height when the list box is created, which may be before
// InitDrawing has measured the font. The default of 16 is then used until InitDrawing calls
// SetItemHeight.
void CMidiEventListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    lpMeasureItemStruct->itemWidth = 100;
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(m_rowHeight);
}

void CMidiEventListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // m_busy is set while EndEdit applies values and destroys the editors; painting then would
    // read events and editors that are in the middle of changing.
    if (!m_drawingReady || m_busy)
        return;
    auto* event = reinterpret_cast<CMidiTrackEvent*>(dis->itemData);
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!event || !dc)
        return;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const bool caretSelected = selected && static_cast<int>(dis->itemID) == GetCaretIndex();
    const CRect item(dis->rcItem);
    CPen* oldPen = static_cast<CPen*>(dc->SelectStockObject(NULL_PEN));
    CFont* oldFont = dc->SelectObject(&m_font);
    CBrush* brush = selected ? &m_selectedBrush : &m_rowBrush;
    CBrush* oldBrush = dc->SelectObject(brush);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const bool edited = event == m_edited;
    const int n = event->GetColumnCount();
    for (int i = 0; i < n && i < MIDI_EVENT_LIST_COLUMNS; ++i) {
        CRect cell(m_columns[static_cast<size_t>(i)].left, item.top, m_columns[static_cast<size_t>(i)].right, item.bottom);
        // The last cell of a row runs to the row's right edge, whatever its header width. An event
        // with 6 columns therefore stretches cell 5.
        if (i >= 9 || i == n - 1)
            cell.right = item.right;
        // m_cells is shared by the rows: it holds the layout of the row that was drawn or opened
        // for editing last.
        m_cells[static_cast<size_t>(i)] = cell;
        CWnd* editor = edited ? m_editors[static_cast<size_t>(i)].get() : nullptr;
        if (editor && editor->m_hWnd) {
            CRect now;
            // The editors are child windows with their own position. Painting the edited row is
            // what moves them along after a scroll or a column resize, which is why WindowProc
            // invalidates that row when the list scrolls.
            editor->GetWindowRect(&now);
            ScreenToClient(&now);
            if (now.left != cell.left || now.top != cell.top || now.right != cell.right)
                editor->SetWindowPos(nullptr, cell.left, cell.top, cell.Width(),
                                     dynamic_cast<CComboBox*>(editor) ? 12 * cell.Height() : cell.Height(), SWP_NOZORDER);
        }
        // A cell covered by an editor is left unpainted while its row is the selected caret row.
        // NULL_PEN is selected again for each cell because the grid lines of the previous cell
        // left their own pen in the context.
        if (!(caretSelected && editor)) {
            dc->SelectStockObject(NULL_PEN);
            dc->Rectangle(&cell);
            CRect text(cell.left + m_indent, cell.top, cell.right - m_margin, cell.bottom);
            const CString s = event->GetColumnText(i, m_timeMode);
            UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | kExternalLeading;
            // Inner columns are right-aligned only when the text fits. Text that is too wide is
            // drawn from the left, so that its beginning stays in view. The first and last columns
            // are left-aligned in either case.
            bool right = i != 0 && i != n - 1 && dc->GetTextExtent(s).cx < text.Width();
            if (event->GetStatus() == MIDI_META && event->GetKind() == 5 && i >= 5)
                right = false;
            format |= right ? DT_RIGHT : DT_LEFT;
            dc->DrawText(s, &text, format);
        }
        // The grid: column edges and row edges.
        if (i > 0) {
            dc->SelectObject(&m_columnPen);
            dc->MoveTo(cell.left, cell.top);
            dc->LineTo(cell.left, cell.bottom);
        }
        dc->SelectObject(&m_rowPen);
        dc->MoveTo(cell.left, cell.top);
        dc->LineTo(cell.right, cell.top);
        dc->MoveTo(cell.left, cell.bottom);
        dc->LineTo(cell.right, cell.bottom);
    }
    // The previous objects go back into the context before it is returned, so that the list's own
    // pens, font and brush are not left selected and can be deleted later.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldFont);
    dc->SelectObject(oldBrush);
    dc->SetBkMode(oldMode);
}

// ---- rows ----

bool CMidiEventListBox::Lists(const CMidiTrackEvent* event) const
{
    if (!event->IsShownInTimeMode(m_timeMode))
        return false;
    if (const auto* note = dynamic_cast<const CMidiNote*>(event); note && note->GetPreviousPiece())
        return false;
    return (MidiEventFilterBit(event->GetStatus()) & m_filter) != 0;
}

// Returns the earlier flag so that nested callers can put it back instead of turning drawing on
// too soon.
bool CMidiEventListBox::SetRedraw(bool on)
{
    const bool previous = m_redraw;
    m_redraw = on;
    if (m_hWnd)
        SendMessage(WM_SETREDRAW, on ? TRUE : FALSE);
    return previous;
}

void CMidiEventListBox::Refill()
{
    if (!m_hWnd)
        return;
    // ResetContent loses the scroll position, the selection and the rows. The position is kept
    // here and restored at the end if that row still exists; the selection is rebuilt from the
    // marks in the model.
    const int top = GetTopIndex();
    SetRedraw(false);
    ResetContent();
    if (m_track) {
        for (int m = 0; m < m_track->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = m_track->GetMeasureByIndex(m);
            if (!measure)
                continue;
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                CMidiTrackEvent* event = measure->GetEvent(e);
                if (event && Lists(event))
                    AddString(reinterpret_cast<LPCSTR>(event));
            }
        }
    }
    // An open row edit survives a refill if its event is still listed. If the time mode has
    // changed, the open values are in the old mode, so the edit is closed unapplied and opened
    // again on the new row.
    if (m_edited) {
        const int row = FindRow(m_edited);
        if (row >= 0) {
            bool otherMode = false;
            for (const auto& param : m_params)
                if (param && param->GetTimeMode() != m_timeMode)
                    otherMode = true;
            if (otherMode) {
                EndEdit(false);
                BeginEdit(row);
            }
        } else {
            DropEdit();
        }
    }
    SyncSelectionFromModel();
    if (top >= 0 && top < GetCount())
        SetTopIndex(top);
    SetRedraw(true);
    Invalidate(FALSE);
}

// Searches row by row and returns -1 for an event that is not listed. Null also gives -1, so the
// result of PartnerOf can be passed in unchecked.
int CMidiEventListBox::FindRow(const CMidiTrackEvent* event) const
{
    if (!event || !m_hWnd)
        return -1;
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (reinterpret_cast<const CMidiTrackEvent*>(GetItemData(i)) == event)
            return i;
    return -1;
}

CMidiTrackEvent* CMidiEventListBox::GetCurrentEvent() const
{
    if (m_edited)
        return m_edited;
    return m_hWnd ? GetRowEvent(GetCaretIndex()) : nullptr;
}

// Copies the marks into the row selection and touches only rows that differ. SetSel does not raise
// LBN_SELCHANGE, so this does not come back through OnSelChange.
void CMidiEventListBox::SyncSelectionFromModel()
{
    if (!m_track || !m_hWnd)
        return;
    const bool was = SetRedraw(false);
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CMidiTrackEvent* event = GetRowEvent(i);
        const bool marked = event && event->IsMarked();
        if ((GetSel(i) > 0) != marked)
            SetSel(i, marked);
    }
    SetRedraw(was);
}

void CMidiEventListBox::CommitSelectionToModel()
{
    // An empty selection returns here and leaves the marks as they are.
    if (!m_track || !m_hWnd || GetSelCount() <= 0)
        return;
    // The whole song is unmarked, not just this track, because the marks are shared by the MIDI
    // views and the new selection replaces the old one.
    if (CMidiPart* part = m_track->GetPart())
        if (CMidi* song = part->GetSong())
            song->UnmarkAll(true);
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (GetSel(i) <= 0)
            continue;
        CMidiTrackEvent* event = GetRowEvent(i);
        if (!event)
            continue;
        event->Mark();
        if (auto* note = dynamic_cast<CMidiNote*>(event)) {
            // A listed note stands for its whole chain. The walk starts at the original event and
            // takes the continuation if there is one, else the tied note, marking each piece until
            // neither is left.
            auto* head = dynamic_cast<CMidiNote*>(note->GetOriginalEvent());
            for (CMidiNote* n = head ? head : note; n; n = n->GetContinuation() ? n->GetContinuation() : n->GetTiedNote())
                n->Mark();
        }
    }
}

void CMidiEventListBox::SelectAll()
{
    if (!m_track || !m_track->GetPart() || !m_track->GetPart()->GetSong() || !m_hWnd)
        return;
    // Comes before the selection because applying an edit notifies the host, which may refill the
    // list and rebuild the selection from the marks.
    EndEdit(true);
    if (GetCount() > 0)
        SetSel(-1, TRUE);
    CommitSelectionToModel();
}

void CMidiEventListBox::ScrollToTime(int time)
{
    if (!m_hWnd)
        return;
    const int count = GetCount();
    if (count <= 0)
        return;
    // The last row is the fallback, used for times below -1 and when every row lies before the
    // time.
    int row = count - 1;
    if (time >= -1) {
        // Rows are in time order: the first at the time or later by halving.
        int lo = 0;
        int hi = count;
        // Rows below lo are earlier than the time, and rows from hi on are not. With times 0, 480,
        // 480, 960 and a search for 480, hi goes 4, 2, 1, then lo becomes 1: the first of the
        // equal rows.
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const CMidiTrackEvent* event = GetRowEvent(mid);
            if (event && event->GetTimeInMode(m_timeMode) < time)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < count)
            row = lo;
    }
    SetTopIndex(row);
}

// ---- selection ----

void CMidiEventListBox::OnSelChange()
{
    if (!m_hWnd)
        return;
    const int k = GetSelCount();
    const int c = GetCaretIndex();
    const bool caretSelected = c >= 0 && c < GetCount() && GetSel(c) > 0;
    CMidiTrackEvent* candidate = GetRowEvent(c);
    // Pairs can be completed only when both kinds are listed. The default filter leaves note-offs
    // out, so this block is then skipped.
    if (k > 0 && (m_filter & MIDI_FILTER_NOTE_ON) && (m_filter & MIDI_FILTER_NOTE_OFF)) {
        const bool was = SetRedraw(false);
        const int count = GetCount();
        // The selected rows are collected before the loop, because SetSel inside it would
        // otherwise feed newly selected partners back into the iteration.
        std::vector<int> selected;
        for (int i = 0; i < count; ++i)
            if (GetSel(i) > 0)
                selected.push_back(i);
        CMidiTrackEvent* caretEvent = candidate;
        for (int i : selected) {
            CMidiTrackEvent* event = GetRowEvent(i);
            CMidiTrackEvent* partner = PartnerOf(event);
            const int other = FindRow(partner);
            if (other >= 0)
                SetSel(other, TRUE);
            // The caret row is the one the user just changed, so its state decides for the pair.
            // If a note-on is deselected while its note-off is still selected, the note-off would
            // select it again; here both rows take the caret's state and end up deselected.
            if (caretEvent && (event == caretEvent || partner == caretEvent)) {
                SetSel(i, caretSelected);
                if (other >= 0)
                    SetSel(other, caretSelected);
            }
        }
        // The caret's partner when the caret row was deselected.
        if (!caretSelected && caretEvent)
            if (const int other = FindRow(PartnerOf(caretEvent)); other >= 0)
                SetSel(other, FALSE);
        int last = -1;
        for (int i = 0; i < count; ++i)
            if (GetSel(i) > 0)
                last = i;
        if (last >= 0)
            SetCaretIndex(last);
        SetRedraw(was);
        Invalidate(FALSE);
    }
    CommitSelectionToModel();
    const int selectedNow = GetSelCount();
    if (m_edited) {
        // If the edited row is still the only selection, the open edit stays as it is, with the
        // values typed so far.
        if (c >= 0 && GetRowEvent(c) == m_edited && GetSel(c) > 0 && selectedNow == 1) {
            InvalidateRow(c, 0);
            return;
        }
        // Applying may refill the list, so the row index is checked again and the event fetched
        // anew before either is used.
        EndEdit(true);
        if (c < 0 || c >= GetCount())
            return;
        candidate = GetRowEvent(c);
    }
    if (!m_edited && candidate && c >= 0 && c < GetCount() && GetSel(c) > 0 && GetSelCount() == 1)
        BeginEdit(c);
}

// ---- row edit ----

bool CMidiEventListBox::BeginEdit(int row)
{
    if (!m_hWnd || row < 0 || row >= GetCount())
        return false;
    CMidiTrackEvent* event = GetRowEvent(row);
    if (!event)
        return false;
    DropEdit();
    m_edited = event;
    CRect item;
    SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    const int n = std::min(event->GetColumnCount(), MIDI_EVENT_LIST_COLUMNS);
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<CMidiParam> param = event->CreateParam(i);
        if (!param)
            continue;
        // The time mode has to be set before Reload, so that the value is loaded in the mode the
        // list shows. Refill later compares this mode with the list's.
        param->SetTimeMode(m_timeMode);
        param->Reload();
        CRect cell(m_columns[static_cast<size_t>(i)].left, item.top, m_columns[static_cast<size_t>(i)].right, item.bottom);
        if (i >= 9 || i == n - 1)
            cell.right = item.right;
        m_cells[static_cast<size_t>(i)] = cell;
        m_editors[static_cast<size_t>(i)] = param->CreateEditor(cell, this, MIDI_EVENT_EDITOR_ID_FIRST + static_cast<UINT>(i));
        m_params[static_cast<size_t>(i)] = std::move(param);
    }
    InvalidateRow(row, 0);
    return true;
}

// Closes the editors without applying anything. SetClosing comes before DestroyWindow because
// destroying a window can still send it focus messages. Each editor goes before the parameter it
// edits.
void CMidiEventListBox::DropEdit()
{
    for (size_t i = 0; i < m_editors.size(); ++i) {
        if (auto* link = dynamic_cast<CMidiParamEditorLink*>(m_editors[i].get()))
            link->SetClosing();
        if (m_editors[i] && m_editors[i]->m_hWnd)
            m_editors[i]->DestroyWindow();
        m_editors[i].reset();
        m_params[i].reset();
    }
    m_edited = nullptr;
}

// Passes borrowed pointers to ApplyMidiEventParams; the arrays keep ownership, and null entries
// stand for columns without an editor.
bool CMidiEventListBox::ApplyEdit()
{
    if (!m_edited)
        return false;
    CMidiParam* params[MIDI_EVENT_LIST_COLUMNS];
    CWnd* editors[MIDI_EVENT_LIST_COLUMNS];
    for (size_t i = 0; i < m_params.size(); ++i) {
        params[i] = m_params[i].get();
        editors[i] = m_editors[i].get();
    }
    return ApplyMidiEventParams(m_edited, params, editors);
}

void CMidiEventListBox::EndEdit(bool apply)
{
    if (!m_edited)
        return;
    // Fetched first, because DropEdit clears m_edited and the song is still needed for the
    // notification.
    CMidi* song = m_edited->GetMidi();
    if (!song) {
        // A detached event: nothing is applied, the editors go.
        DropEdit();
        return;
    }
    m_busy = true;
    // Values are applied only in time mode 1; in another mode the edit is closed and its values
    // are discarded.
    const bool changed = apply && m_timeMode == 1 && ApplyEdit();
    DropEdit();
    m_busy = false;
    // The notification comes last, with the editors gone and m_busy cleared: the host may refill
    // and repaint the list, and DrawItem would skip its rows while m_busy is set.
    if (changed)
        TellEdited(song);
}

void CMidiEventListBox::TellEdited(CMidi* song)
{
    if (m_host)
        m_host->OnEventsEdited();
    else if (IMidiDocument* document = song ? song->GetDocument() : nullptr)
        document->UpdateAllViewsWithHint(0, nullptr);
}

// Closes the edit with drawing held back and then repaints its row. It does nothing while EndEdit
// is already running. The row is looked up first because EndEdit clears m_edited.
void CMidiEventListBox::FinishEdit(bool apply)
{
    if (!m_edited || m_busy)
        return;
    const int row = FindRow(m_edited);
    const bool was = SetRedraw(false);
    EndEdit(apply);
    SetRedraw(was);
    if (row >= 0)
        InvalidateRow(row, 0);
}

LRESULT CMidiEventListBox::OnParamCommit(CMidiParam* param)
{
    if (!param || !m_edited)
        return 0;
    // The message carries a bare pointer, so it is compared with the parameters of the open edit
    // before it is used. One that belongs to no open column is ignored, and 0 is returned.
    const auto owned = std::find_if(m_params.begin(), m_params.end(), [param](const auto& p) { return p.get() == param; });
    if (owned == m_params.end())
        return 0;
    // Read before EndEdit, which destroys the parameter; param must not be used after that call.
    const int column = param->GetColumn();
    if (column == MIDI_COLUMN_TIME || column == MIDI_COLUMN_DURATION) {
        // The row moves: the list is re-sorted and the edit opens again on the caret row.
        const int c = GetCaretIndex();
        EndEdit(true);
        if (c >= 0 && c < GetCount())
            BeginEdit(c);
        return 1;
    }
    CMidi* song = m_edited->GetMidi();
    COperationTransaction* transaction = song ? song->GetTransaction() : nullptr;
    if (!transaction)
        return 1;
    // Other columns do not affect the row order, so just this value is applied here and the method
    // itself leaves the row edit open.
    param->Apply(*transaction);
    TellEdited(song);
    return 1;
}

// Marks a row for repainting without erasing it. grow widens the area above and below: the lower
// grid line is drawn at the cell's bottom edge, one pixel outside the row, so scrolling passes 1.
void CMidiEventListBox::InvalidateRow(int row, int grow)
{
    if (!m_hWnd || row < 0 || row >= GetCount())
        return;
    CRect r;
    SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    r.InflateRect(0, grow);
    InvalidateRect(&r, FALSE);
}

// ---- messages ----

BOOL CMidiEventListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND && HIWORD(static_cast<DWORD>(wParam)) == LBN_SELCHANGE)
        OnSelChange();  // the view hears it as well
    return CListBox::OnChildNotify(message, wParam, lParam, pResult);
}

// The cell editors are children of the list, so their notifications arrive here. A combo's
// selection change is matched to its editor by window handle and passed on directly; codes from 2
// up are posted back to the control itself.
BOOL CMidiEventListBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    auto* control = reinterpret_cast<HWND>(lParam);
    if (control) {
        if (code == CBN_SELCHANGE)
            for (auto& editor : m_editors)
                if (editor && editor->m_hWnd == control) {
                    if (auto* combo = dynamic_cast<CMidiParamCombo*>(editor.get()))
                        combo->OnSelChange();
                    else if (auto* colours = dynamic_cast<CMidiColorParamCombo*>(editor.get()))
                        colours->OnSelChange();
                    return TRUE;
                }
        if (code >= 2) {
            // The control handles its notification after the current message.
            ::PostMessage(control, WM_COMMAND, wParam, lParam);
            return TRUE;
        }
    }
    return CListBox::OnCommand(wParam, lParam);
}

LRESULT CMidiEventListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MIDI_PARAM_COMMIT:
        return OnParamCommit(reinterpret_cast<CMidiParam*>(lParam));
    case WM_VSCROLL: {
        // Invalidated before the base class scrolls, so that the edited row is painted again and
        // DrawItem moves its editors to the new place.
        InvalidateRow(m_edited ? FindRow(m_edited) : GetTopIndex(), 1);
        const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
        // The top row is read after the base class has scrolled, so the hint carries the new
        // position. It is sent only with a host, the synchronize setting on and at least one row.
        if (m_host && AppGetHiddenBool(PROP_MIDI_SYNCHRONIZE) && GetCount() > 0)
            if (CMidiTrackEvent* top = GetRowEvent(GetTopIndex()))
                m_host->SendSynchronizeHint(top->GetTimeInMode(m_timeMode));
        return result;
    }
    case WM_MOUSEWHEEL:
        // The wheel scrolls without going through the case above, so the edited row is invalidated
        // here as well to bring its editors along.
        if (m_edited)
            InvalidateRow(FindRow(m_edited), 1);
        break;
    case WM_CTLCOLOREDIT: {
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            dc->SetBkColor(RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(&m_whiteBrush);
    }
    default:
        break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}

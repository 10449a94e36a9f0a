// The owner-drawn list of a track's events: one row per listed event in time order, drawn as up to
// ten cells under the view's header columns. Rows are filtered by event kind; the row selection is
// the events' marks in the model (shared by every MIDI view); a row edit puts one in-place editor
// on each editable cell of one row and applies the edited values as undoable actions.
#pragma once

#include "midi/model/events/MidiParam.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"

#include <array>
#include <memory>

class CMidi;
class CMidiTrack;
class CMidiTrackEvent;

constexpr int MIDI_EVENT_LIST_COLUMNS = 10;
// The control id of the editor in cell i is this plus i.
constexpr UINT MIDI_EVENT_EDITOR_ID_FIRST = 1000;

// Filter bits of the listed kinds.
enum EMidiEventFilter : WORD {
    MIDI_FILTER_NOTE_ON = 0x001,
    MIDI_FILTER_NOTE_OFF = 0x002,
    MIDI_FILTER_CONTROL_CHANGE = 0x004,
    MIDI_FILTER_META = 0x008,
    MIDI_FILTER_SYSEX = 0x010,
    MIDI_FILTER_PROGRAM_CHANGE = 0x020,
    MIDI_FILTER_KEY_PRESSURE = 0x040,
    MIDI_FILTER_CHANNEL_PRESSURE = 0x080,
    MIDI_FILTER_PITCH_BEND = 0x100,
    MIDI_FILTER_OTHER = 0x200,
    // The view's "Control" box: every channel message but the notes.
    MIDI_FILTER_CONTROL_GROUP = 0x1E4,
    MIDI_FILTER_DEFAULT = 0x7FFD,
};

// Colours of the rows and the grid.
constexpr COLORREF MIDI_EVENT_ROW_COLOUR = RGB(220, 255, 255);
constexpr COLORREF MIDI_EVENT_SELECTED_ROW_COLOUR = RGB(120, 155, 155);

// What the list asks of the view it sits in.
class IMidiEventListHost {
public:
    virtual ~IMidiEventListHost() = default;
    // The list scrolled to a new top row whose event lies at the time.
    virtual void SendSynchronizeHint(int time) = 0;
    // An edit changed the song: every view of the document shows it (hint 0).
    virtual void OnEventsEdited() = 0;
};

// The filter bit of an event's status byte.
WORD MidiEventFilterBit(int status);

// Applies the edited values of up to ten parameters (each read from its editor first, when there
// is one) to the event, each changed column one action of the document's transaction; the time
// and duration of a note of a song with a score are changed without history and the score is
// re-notated from them as one action "Move note pitch/time" (44154). False when nothing changed
// or the event's song has no document.
bool ApplyMidiEventParams(CMidiTrackEvent* event, CMidiParam* const params[MIDI_EVENT_LIST_COLUMNS],
                          CWnd* const editors[MIDI_EVENT_LIST_COLUMNS]);

class CMidiEventListBox : public CListBox {
    DECLARE_DYNAMIC(CMidiEventListBox)
public:
    CMidiEventListBox();
    ~CMidiEventListBox() override;

    void SetHost(IMidiEventListHost* host) { m_host = host; }
    CMidiTrack* GetTrack() const { return m_track; }
    void SetTrack(CMidiTrack* track) { m_track = track; }
    int GetTimeMode() const { return m_timeMode; }
    void SetTimeMode(int mode) { m_timeMode = mode; }
    WORD GetFilter() const { return m_filter; }
    void SetFilter(WORD filter) { m_filter = filter; }
    void SetColumnRect(int column, const CRect& rect);
    const CRect& GetColumnRect(int column) const { return m_columns[static_cast<size_t>(column)]; }
    const CRect& GetCellRect(int column) const { return m_cells[static_cast<size_t>(column)]; }
    int GetRowHeight() const { return m_rowHeight; }
    bool IsDrawingReady() const { return m_drawingReady; }
    CMidiTrackEvent* GetEditedEvent() const { return m_edited; }
    CWnd* GetEditor(int column) const { return m_editors[static_cast<size_t>(column)].get(); }
    CMidiParam* GetParam(int column) const { return m_params[static_cast<size_t>(column)].get(); }
    CMidiTrackEvent* GetRowEvent(int row) const;
    CBrush* GetRowBrush() { return &m_rowBrush; }

    // Font, pens and brushes; the row height, indent and margin measured on the window.
    void InitDrawing();
    void Refill();
    void SyncSelectionFromModel();
    void CommitSelectionToModel();
    void SelectAll();
    // The first row at the time or later becomes the top row (the last row when there is none).
    void ScrollToTime(int time);
    int FindRow(const CMidiTrackEvent* event) const;
    // The edited event, else the caret row's event, else null.
    CMidiTrackEvent* GetCurrentEvent() const;
    // Sends WM_SETREDRAW; answers the previous flag.
    bool SetRedraw(bool on);
    bool GetRedraw() const { return m_redraw; }
    void EndEdit(bool apply);
    bool ApplyEdit();
    void FinishEdit(bool apply);
    void CancelEdit() { FinishEdit(false); }
    // Opens a row edit: an editor in cell i (id 1000 + i) for each column with a parameter.
    bool BeginEdit(int row);
    // The selection changed (by the user): partners follow, the marks follow, the row edit moves.
    void OnSelChange();

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // One field committed by its editor.
    LRESULT OnParamCommit(CMidiParam* param);
    void DropEdit();
    void InvalidateRow(int row, int grow);
    bool Lists(const CMidiTrackEvent* event) const;
    void TellEdited(CMidi* song);

    CMidiTrack* m_track = nullptr;
    IMidiEventListHost* m_host = nullptr;
    CFont m_font;
    CPen m_columnPen;
    CPen m_rowPen;
    CBrush m_rowBrush;
    CBrush m_selectedBrush;
    CBrush m_whiteBrush;
    int m_timeMode = 1;
    int m_rowHeight = 16;
    int m_indent = 0;
    int m_margin = 0;
    bool m_drawingReady = false;
    bool m_redraw = true;
    std::array<CRect, MIDI_EVENT_LIST_COLUMNS> m_columns{};
    std::array<CRect, MIDI_EVENT_LIST_COLUMNS> m_cells{};
    std::array<std::unique_ptr<CWnd>, MIDI_EVENT_LIST_COLUMNS> m_editors{};
    std::array<std::unique_ptr<CMidiParam>, MIDI_EVENT_LIST_COLUMNS> m_params{};
    CMidiTrackEvent* m_edited = nullptr;
    bool m_busy = false;
    WORD m_filter = MIDI_FILTER_DEFAULT;
};

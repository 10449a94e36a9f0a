// CMidiViewBase: the grid view of one song part, ticks across and rows down. It owns the
// coordinates, the two zooms, the ruler and row-label bands, the rows of measure blocks with their
// drawn items, the double-buffered painting of the layers, the play-position line that follows
// playback and the reaction to the document's hints. Subclasses supply the rows and their items.
#pragma once

#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiGridItems.h"
#include "midi/views/MidiViewMixins.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/CommonControls.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CMidiMeasure;
class CMidiNote;
class CMidiSystem;
class CMidiObject;

// Pen and fill colours of the grid.
constexpr COLORREF MIDI_GRID_BACKGROUND = 0xD0E0E0;
constexpr COLORREF MIDI_PLAY_POSITION_COLOUR = 0x80A000;
constexpr COLORREF MIDI_BEAT_COLOUR = 0xE08080;
constexpr COLORREF MIDI_MEASURE_COLOUR = 0x0000A0;
constexpr COLORREF MIDI_PLAY_CURSOR_COLOUR = 0x0000FF;
constexpr COLORREF MIDI_MARKED_RANGE_COLOUR = 0xB4B4B4;

// The message-map entries of the shared edit commands.
#define MIDI_EDIT_COMMAND_ENTRIES()                                            \
    ON_COMMAND(ID_MIDI_EDIT_COPY, OnEditCopy)                                  \
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_COPY, OnUpdateCopy)                      \
    ON_COMMAND(ID_MIDI_EDIT_CUT, OnEditCut)                                    \
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_CUT, OnUpdateMarkedCommand)              \
    ON_COMMAND(ID_MIDI_EDIT_DELETE, OnEditDelete)                              \
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_DELETE, OnUpdateMarkedCommand)           \
    ON_COMMAND(ID_MIDI_EDIT_PASTE, OnEditPaste)                                \
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_PASTE, OnUpdatePaste)                    \
    ON_COMMAND(ID_MIDI_PASTE_SPECIAL, OnPasteSpecial)                          \
    ON_UPDATE_COMMAND_UI(ID_MIDI_PASTE_SPECIAL, OnUpdatePaste)                 \
    ON_COMMAND(ID_MIDI_SELECT_ALL, OnSelectAll)                                \
    ON_COMMAND(ID_MIDI_VELOCITY_DURATION, OnVelocityDuration)                  \
    ON_UPDATE_COMMAND_UI(ID_MIDI_VELOCITY_DURATION, OnUpdateMarkedCommand)     \
    ON_COMMAND_EX_RANGE(ID_MIDI_SNAP_FIRST, ID_MIDI_SNAP_LAST, OnSnapNotes)

class CMidiViewBase : public CMidiScrView, public CMidiPerPartView {
    DECLARE_DYNCREATE(CMidiViewBase)
public:
    using Row = std::vector<std::unique_ptr<CMidiMeasureRect>>;

    CMidiViewBase();
    ~CMidiViewBase() override;

    // Framework and scroll view.
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object) override;
    void OnDraw(CDC* pDC) override;
    void ZoomIn() override;
    void ZoomOut() override;

    // Mix-ins.
    void SetTimeMode(int mode) override;
    CMidiPart* GetPart() const override { return m_part; }
    void SetPart(CMidiPart* part) override;

    // What subclasses supply.
    virtual int GetFirstRow() const { return 0; }
    virtual int GetRowEnd() const { return 0; }
    virtual int GetRowLabelUnits() const { return 0; }
    virtual int GetRowHeight(int /*row*/) const { return 0; }
    virtual void SetRowHeight(int row, int units);
    virtual CMidiObject* GetRowMeasure(CMidiSystem* /*system*/, int /*row*/) const { return nullptr; }
    virtual CString GetItemTipText(CMidiRect* /*item*/) const { return CString(); }
    virtual void FillMeasureRect(CMidiMeasureRect& /*block*/, CMidiObject* /*object*/, int /*row*/) {}
    virtual void RebuildLayout();
    virtual void DrawRulerCell(CDC* dc, CMidiSystem* system, int x1, int x2, int number);
    virtual void DrawRowLabel(CDC* /*dc*/, int /*y1*/, int /*y2*/, int /*row*/) {}
    virtual void DrawRuler(CDC* dc);
    virtual void DrawRowLabels(CDC* dc);
    virtual void DrawGrid(CDC* dc);
    virtual void DrawMarkedRanges(CDC* dc);
    virtual void Paint(CDC* dc);
    virtual void DrawItems(CDC* dc);
    virtual void UpdateTitle();
    virtual void SetZoomX(double z);
    virtual bool SetZoomY(double z);
    virtual void ZoomAt(double zx, double zy, int x, int y);
    virtual void SetZoom(double zx, double zy);
    virtual void SetTopBandHeight(int px);
    virtual void SetLeftBandWidth(int px);
    virtual void UpdateScrollSizes();

    // Coordinates: units are (tick, row units), points are client pixels.
    CPoint UnitsToPoint(int tick, int units) const;
    CPoint PointToUnits(int x, int y) const;
    CRect UnitsRectToClient(const CRect& units) const;
    CRect ClientRectToUnits(const CRect& client) const;

    // The play-position line (XOR: drawing it twice erases it).
    void DrawPlayLine(int tick, CDC* dc = nullptr);
    void MovePlayLine(int tick, bool forward, int mode);
    void ScrollToPlayTime(int tick, bool forward, int mode, int margin);
    void UpdateFonts(CDC* dc);

    // Grid lookups.
    int RowAtY(int y) const;
    CMidiSystem* GetSystemAtX(int x) const;

    // Item registration of events for this view.
    CMidiRect* GetViewItem(const CMidiTrackEvent* event) const;
    // Steps taken along notes' chains of pieces while linking items in the last layout.
    long long GetChainWalkSteps() const { return m_chainSteps; }
    void SetViewItem(const CMidiTrackEvent* event, CMidiRect* item);
    void RemoveViewItem(const CMidiTrackEvent* event, const CMidiRect* item);

    double GetZoomX() const { return m_zoomX; }
    double GetZoomY() const { return m_zoomY; }
    int GetSongLength() const { return m_songLength; }
    int GetPlayPosition() const { return m_playPosition; }
    const std::vector<Row>& GetRows() const { return m_rows; }
    CMidiRect* GetHoverItem() const { return m_hover; }
    void SetHoverItem(CMidiRect* item) { m_hover = item; }
    COLORREF GetGridBackground() const { return m_gridBackground; }
    // The font heights last made (pixels; 0 while the stock font is in use).
    int GetRowLabelFontHeight() const { return m_rowLabelLogFont.lfHeight; }
    int GetRulerFontHeight() const { return m_rulerLogFont.lfHeight; }

    BOOL OnEraseBkgnd(CDC* pDC);
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

    // Mouse: hover and resize zones, bands, the play-cursor click, zoom and shuttle modes.
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    // The hover item, resize indexes and cursor for a client point; answers the cursor's id.
    virtual UINT UpdateHover(CPoint client);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    // The corner opens the file settings, a bar of the ruler its own settings.
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    // File settings (22418) for the part, with the view's own track when it has one.
    void OnFileSettings();
    void OnUpdateFileSettings(CCmdUI* pCmdUI);
    // The bar settings dialog; OK changes the bar's metre, key and tempo as one action (44069).
    void EditSystemSettings(CMidiSystem& bar);
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent);
    virtual void EndBand(const CRect& band);
    virtual bool IsBusy() const { return m_resizing || m_banding || m_shuttling; }
    CSize GetAutoScrollStep(int x, int y);
    void SetTipText(const CString& text, bool force);
    const CString& GetTipText() const { return m_tipText; }
    CToolTipCtrl& GetToolTip() { return m_toolTip; }
    // The tooltip sees every message before the view.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    int OnCreate(LPCREATESTRUCT lpcs);
    void SetPlayCursorFromTime(int tick);
    void ZoomToRect(const CRect& band);
    static UINT GetZoneCursor(int zone);
    int GetRowResizeIndex() const { return m_rowResize; }
    int GetColumnResizeIndex() const { return m_columnResize; }
    bool IsBanding() const { return m_banding; }
    bool IsShuttling() const { return m_shuttling; }

    // The edit that ends an item drag (kind 44152 start, 44153 duration, 44154 move) as one
    // undoable action; a score-linked track is re-notated. True when something changed.
    bool ApplyNoteEdit(CMidiTrackEvent* event, int kind, int value);

    // The shared edit commands (a view lists them with MIDI_EDIT_COMMAND_ENTRIES in its message
    // map) on the marked events of the view's track for a per-track view, else of its part. Cut,
    // delete, paste, paste special, velocity/duration and snap act in notated time mode only.
    void OnEditCopy();
    void OnEditCut();
    void OnEditDelete();
    void OnEditPaste();
    void OnPasteSpecial();
    void OnUpdateCopy(CCmdUI* pCmdUI);
    void OnUpdateMarkedCommand(CCmdUI* pCmdUI);
    void OnUpdatePaste(CCmdUI* pCmdUI);
    void OnSelectAll();
    void OnVelocityDuration();
    BOOL OnSnapNotes(UINT id);
    // The play cursor, 0 when there is none: where pastes and new events go.
    int CursorTick() const;
    // A hint to every view of the document; to this view alone without a document.
    void SendToAllViews(int hint);

    // Commands of the grid views.
    void OnZoomMode();
    void OnUpdateZoomMode(CCmdUI* pCmdUI);
    void OnShuttleMode();
    void OnUpdateShuttleMode(CCmdUI* pCmdUI);
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnEditRedo();
    void OnUpdateEditRedo(CCmdUI* pCmdUI);
    void OnUndoList() {}

    // Zoom mode is the palette manager's tool-mode bit 0x800; shuttle mode a process-wide switch.
    static bool IsZoomMode();
    static bool& ShuttleMode();

protected:
    // One item for each shown note of the measure that starts in the block's column (ticks across
    // from the column's start, top and bottom from rowsOf), linked with the items drawing the same
    // sounding note in earlier columns (and, with linkForward, in later ones already filled). A note
    // past the column's end or of no length ends the walk.
    void PlaceNoteItems(CMidiMeasureRect& block, CMidiMeasure* measure,
                        const std::function<std::pair<int, int>(const CMidiNote&)>& rowsOf, bool linkForward = false);

    // The walk of visible content: [scroll x, scroll x + client width] and the same vertically.
    int VisibleLeft() const;
    int VisibleRight() const;
    int VisibleTop() const;
    int VisibleBottom() const;
    const Row* FirstShownRow() const;
    int ContentHeightUnits() const;
    void InvalidateItem(CMidiRect* item);
    // A two-pane frame's synchronisation (none until the frame exists).
    void SyncHorizontal();

    double m_zoomX = 0.175;
    double m_zoomY = 0.25;
    double m_minZoomX = 0.01;
    double m_maxZoomX = 400.0;
    double m_minZoomY = 0.1;
    double m_maxZoomY = 100.0;
    int m_songLength = 0;
    CString m_tipText;
    CToolTipCtrl m_toolTip;
    CMidiPart* m_part = nullptr;
    std::vector<Row> m_rows;
    CMidiRect* m_hover = nullptr;
    CMidiRect* m_prevHover = nullptr;
    int m_hoverZone = 0;
    int m_rowResize = -1;
    int m_columnResize = -1;
    bool m_resizing = false;
    bool m_nothingDrawn = false;
    bool m_banding = false;
    CPoint m_bandStart;
    CPoint m_bandCurrent;
    COLORREF m_gridBackground = MIDI_GRID_BACKGROUND;
    bool m_shuttling = false;
    bool m_leftBandChanged = true;
    bool m_topBandChanged = true;
    bool m_zoomXChanged = true;
    bool m_zoomYChanged = true;
    int m_rowLabelFontLimit = 20;
    int m_rulerFontLimit = 20;
    LOGFONT m_rowLabelLogFont{};
    LOGFONT m_rulerLogFont{};
    CFont m_rowLabelFont;
    CFont m_rulerFont;
    bool m_rowLabelFontMade = false;
    bool m_rulerFontMade = false;
    CPen m_playPositionPen;
    CPen m_beatPen;
    CPen m_measurePen;
    CPen m_framePen;
    CPen m_playCursorPen;
    int m_playPosition = -1;

    std::unordered_map<const CMidiTrackEvent*, CMidiRect*> m_viewItems;

private:
    // A note's place on its chain ahead (continuation, else in notated time the tied note): the
    // chain's last note and the steps to it; no last note when the chain ahead turns in a circle.
    struct ChainPlace {
        const CMidiNote* last = nullptr;
        int depth = 0;
    };
    ChainPlace PlaceOnChain(const CMidiNote* note);
    void ResetChainPlaces();

    // For one layout: the places found so far, and per chain's last note the least depth of a note
    // holding an item. A walk ahead from a note can only find an item when a note of its chain
    // nearer the last one holds one.
    std::unordered_map<const CMidiNote*, ChainPlace> m_chainPlaces;
    std::unordered_map<const CMidiNote*, int> m_chainNearestItem;
    long long m_chainSteps = 0;
    void DrawBandFeedback(CSize step);
    void ShowTimeInStatusBar(int x, int y);

    DECLARE_MESSAGE_MAP()
};

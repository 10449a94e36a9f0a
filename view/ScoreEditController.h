// CScoreEditController: the editing side of one score view. It keeps the cursor on the laid-out
// score (part, page, page line and line staff, cached with their indices), owns the drawing context
// through which the view's pages are laid out, drawn and hit-tested and the insertion guide drawn
// over them, tracks the element under the mouse (the hot item) and draws it highlighted.
//
// Cached layout pointers are only trusted while the score's change counter equals the snapshot
// taken at the last validation; every entry point validates first when they differ, and zeroing
// the snapshot forces that.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/core/Types.h"
#include "render/layout/IDrawController.h"
#include "score/model/Part.h"

#include <memory>
#include <vector>

class CChunk;
class CDC;
class CInsertCursorDrawer;
class CKantorel4View;
class CLineStaff;
class CMeasure;
class COperationTransaction;
class CPaletteManager;
class CPageLine;
class CPart;
class CScore;
class CScoreDrawer;
class CScoreRuler;
class CSystem;
class CScoreSelection;
class CScorePage;
class CScreenItem;
class CScreenItemPool;

// A position handed over by the view: canvas pixels and the same point in score units.
struct tagDocPoint {
    CPoint pixels;
    CPoint units;
};

// Controller timers that arrive through the view.
constexpr UINT_PTR TIMER_CONTROLLER_AUTOSCROLL = 2;
constexpr UINT_PTR TIMER_CONTROLLER_REFRESH = 4;

class CScoreEditController : public IDrawController {
public:
    // score and transaction belong to the document; view is the owning view (may be null: the
    // controller then draws and navigates without a window).
    CScoreEditController(CScore* score, COperationTransaction* transaction, CKantorel4View* view);
    ~CScoreEditController() override;
    CScoreEditController(const CScoreEditController&) = delete;
    CScoreEditController& operator=(const CScoreEditController&) = delete;

    // Units = pixels x 100 / zoom, truncated toward zero (zoom not above 0 counts as 100).
    static tagDocPoint MakeDocPoint(CPoint pixels, double zoom);
    tagDocPoint DocPointOf(CPoint pixels) const;

    // Zoom in pixels per 100 score units; the layout is redone at the next entry.
    void SetZoom(double zoom);
    double GetZoom() const;
    void RebuildImageCache();
    CScore* GetScore() const { return m_score; }
    COperationTransaction* GetTransaction() const { return m_transaction; }
    CKantorel4View* GetView() const { return m_view; }
    // The palette manager the tool questions go to (the application's by default).
    void SetPaletteManager(CPaletteManager* manager) { m_palette = manager; }
    CPaletteManager& GetPalette() const { return *m_palette; }

    // Validation.
    bool ValidateCursor();
    void UpdateLayout();
    bool EnsureValid();
    // Forces a validation at the next entry.
    void ZeroSnapshot() { m_snapshot = 0; }
    DWORD GetSnapshot() const { return m_snapshot; }

    // Accessors (each validates first).
    CPart* GetPart();
    CScorePage* GetPage();
    CPageLine* GetPageLine();
    CLineStaff* GetLineStaff();
    int GetPartIndex();
    int GetPartCount() const;
    bool HasSeveralParts() const { return GetPartCount() > 1; }
    int GetPageCount() const;
    bool IsLastPage();
    int GetPageNumberInPart();
    // The scanned image linked to the current page: its file and page (from 0); false when none.
    bool GetPageImageSource(std::string& path, int& page);
    int GetPartPageCount();
    CSize GetPageSize();
    CString GetPageName();
    CSize GetCanvasExtent();
    CPoint GetPageOrigin(bool inPixels);
    CPoint GetCursorPageOrigin() const;
    int GetPageIndex() const { return m_pageIndex; }
    int GetLineIndex() const { return m_lineIndex; }
    int GetLineStaffIndex() const { return m_lineStaffIndex; }
    int GetCurrentVoice() const { return m_currentVoice; }
    // The hot item, looked up in its pool (null when none, or when its record was released).
    CScreenItem* GetHotItem() const;
    // Clears the hot item; its element, while its item is still in the layout, loses its
    // highlight mark (the next paint draws it plain).
    void DropHotItem();
    CScoreDrawer& GetDrawer() { return *m_drawer; }
    CInsertCursorDrawer& GetInsertCursor() { return *m_guide; }
    bool IsInsertCursorVisible() const { return m_guideVisible; }

    // Voices in use, 100 staves by 4 voice slots (1 where used): over the current part by the
    // staff's place in the part, or on the current page line by line staff.
    void GetPartVoiceUsage(int table[100][4]);
    void GetLineVoiceUsage(int table[100][4]);

    // Mode queries of the drawing, without validating.
    bool IsFullPageDisplay() const;
    bool IsNudgeMode() const override;
    bool IsHiddenSymbolsMode() const override;
    bool IsPropertiesMode() const override;
    bool IsGraphEditing() const { return m_velocityGraphShown || m_tempoGraphShown; }

    // Navigation.
    void NextPage();
    void PreviousPage();
    void GoToPreviousPart();
    void GoToPreviousPage();
    void GoToPreviousLine();
    void GoToNextLine();
    void GoToNextPage();
    void GoToNextPart();
    bool HasPreviousPart();
    bool HasPreviousPage();
    bool HasPreviousLine();
    bool HasNextLine();
    bool HasNextPage();
    bool HasNextPart();
    // kind 0: a part number (from 1); 1: a page number in the score (from 1); 2: a measure number
    // of the current part. Numbers outside the score and measures no bar carries move nothing
    // (false).
    bool GoTo(int kind, int number);
    // The cursor follows a played item (of the current part only with samePartOnly) and its line
    // scrolls into the visible rectangle (pixels; null: to the line's corner).
    void FollowItem(CScreenItem* item, bool samePartOnly, const CRect* visible);
    void ScrollToLine(int offset, const CRect* visible);

    // Hit testing and tracking.
    bool HitTestPage(const tagDocPoint& point);
    bool TrackHover(const tagDocPoint& point, bool ctrl);
    void UpdateStemDirection(const tagDocPoint& point);
    CPoint MapPointToImage(const tagDocPoint& point, int* imageIndex);
    void MoveInsertCursor(const tagDocPoint& point);
    bool IsLineStaffActive(const CLineStaff* lineStaff) const override;

    // Painting.
    void Draw(CDC& dc, const CRect& visible);
    void DrawPageImages(CDC& dc, const CRect& visible);
    void RedrawHotItem();
    void DrawItemHighlight(const CScreenItem* item, bool on, bool activeStaff);
    void DrawMeasureHighlight(CMeasure* measure, bool on);
    // The selection the commands act on; empty at construction.
    CScoreSelection& GetSelection() { return *m_selection; }
    void InvalidateView();
    void NotifyViews();
    // The guide is not on the screen any more (a repaint removed it).
    void ResetInsertCursor();

    // Graphical controllers over the staves.
    int GetGraphDisplayMode() const { return m_graphDisplay & 0x0F; }
    bool IsGraphHidden() const { return GetGraphDisplayMode() == 0; }
    bool IsGraphLineView() const { return GetGraphDisplayMode() == 3; }
    void SetGraphDisplayMode(int mode);
    bool ShowsVelocity() const { return (m_graphDisplay & 0xF0) == 0x10; }
    bool ShowsTempo() const { return (m_graphDisplay & 0xF0) == 0x20; }
    bool IsVelocityNotShown() const { return !ShowsVelocity(); }
    bool IsTempoNotShown() const { return !ShowsTempo(); }
    void SelectVelocity() { m_graphDisplay = static_cast<BYTE>((m_graphDisplay & 0x0F) | 0x10); }
    void SelectTempo() { m_graphDisplay = static_cast<BYTE>((m_graphDisplay & 0x0F) | 0x20); }
    void SetGraphsShown(bool velocity, bool tempo)
    {
        m_velocityGraphShown = velocity;
        m_tempoGraphShown = tempo;
    }

    // Dialog flags the view sets.
    void SetPerLineDialog(bool on) { m_perLineDialog = on; }
    void SetSpacingDialog(bool on) { m_spacingDialog = on; }

    // Timers 2 (autoscroll while a rectangle is dragged) and 4 (deferred refresh).
    void OnTimer(UINT_PTR id);
    void SetLastMouse(const tagDocPoint& point) { m_lastMouse = point; }
    const tagDocPoint& GetLastMouse() const { return m_lastMouse; }
    int GetGestureState() const { return m_gesture; }
    void SetGestureState(int state) { m_gesture = state; }

    // ---- mouse gestures and selection commands (ScoreEditControllerGestures.cpp) ----
    // Document points come from the view; flags are the mouse key flags (MK_*).
    bool OnLeftButtonDown(const tagDocPoint& point, UINT flags);
    void OnRightButtonDown(const tagDocPoint& point, UINT flags);
    // Answers whether the page or the current line staff changed.
    bool OnMouseMove(const tagDocPoint& point, UINT flags);
    void OnLeftButtonUp(const tagDocPoint& point);
    void OnRightButtonUp(const tagDocPoint& point);
    bool OnMouseLeave();
    void CancelGesture(bool all);
    void ResetRubberBandTrail();
    void CommitSelection(bool collectElements, bool collectMeasures);
    void RebuildSelection();
    // Systems first..last (-1: from the first / to the last) on the staff with the index (-1: all).
    void SelectRange(int first, int last, int staff);
    void SelectAllIn(int first, int last, int staff);
    void SelectAllOnPage();
    void SelectEntirePart();
    // The rubber band's corner follows the point, moved into the client rectangle (client points:
    // document pixels less the scroll position) when outside; then its frame is drawn and the last
    // one erased on the view's window.
    void DrawRubberBandClamped(CPoint client, const tagDocPoint& point, const CRect& clientRect);
    // After a repaint: the band drawn anew over the window (nothing to erase).
    void DrawRubberBand();
    // The measures under the selection's rectangle, widened to the full block of bars by staves.
    void CollectMeasures(CScoreSelection& selection);
    // The screen items under the selection's rectangle whose elements take the tool.
    void CollectElements(CScoreSelection& selection, DWORD toolModeFlags, UINT tool, bool ctrl);
    // The main selection after SelectRange; a copy of the main selection (null when it is empty).
    CScoreSelection* GetSelectionForTranspose(int first, int last, int staff);
    std::unique_ptr<CScoreSelection> CopySelection();
    // The selection being dragged (null when none) and the running rubber band (null when none).
    const CScoreSelection* GetPendingSelection() const { return m_pending.get(); }
    const class CSelectionRect* GetRubberBand() const { return m_band.get(); }
    // The window's scrollable area in client points: (0, 0) to its width and height.
    CRect GetGestureClientRect() const;
    // Gesture state of a nudge drag from a link point.
    static constexpr int kGestureNudge = 8;
    // (gestures: end of section)

    // ---- element edits (ScoreEditControllerEdits.cpp) ----
    // Each answers whether the click was consumed / changed something.
    bool OpenElementDialog(const tagDocPoint& point);
    void ToggleHidden(const tagDocPoint& point);
    void ChangeVoice(const tagDocPoint& point);
    // The range dialogs (ScoreEditControllerEditsRange.cpp), on the hot element; true when changed.
    bool EditHairpin();
    bool EditCrescendo();
    bool EditAccelerando();
    bool EditSlur();
    bool EditDynamicSymbol();
    bool EditTempoSymbol();
    // (range dialogs: end)

    // The other element dialogs (ScoreEditControllerEdits.cpp), on the hot element.
    bool EditTrill();
    bool EditTempoMark();
    bool EditArpeggio();
    bool EditNoteOrRest();
    bool EditKeySignature();
    bool EditTimeSignature();
    bool EditTuplet();
    bool EditBarline();
    // The Expression dialog on the hot expression element; false when there is none or nothing
    // changed (ScoreEditControllerExpression.cpp).
    bool EditExpression();
    // The Expression dialog for a new expression at the insertion guide under the point; true when
    // the click was used (also after Cancel).
    bool InsertExpressionAt(const tagDocPoint& point);
    bool EditGuitarChord();
    // The guitar chord dialog for a new chord symbol at the time under the point (the hot note's
    // or rest's time, else the time column under x); true when the click was used (also after
    // Cancel, which inserts nothing).
    bool InsertGuitarChordAt(const tagDocPoint& point);
    bool EditMultiRest(CSystem* system);
    // Makes the item the hot item, as tracking the mouse over it does (for callers that found the
    // item themselves); null clears it.
    void PickItem(const CScreenItem* item) { SetHotItem(item); }
    // (element edits: end of section)

    // ---- note entry (ScoreEditControllerEntry.cpp) ----
    // A left click in insert mode (without hidden-symbols mode) or delete mode applies the current
    // palette tool or deletes the hot element; true when the click was used.
    bool ApplyEntryClick(const tagDocPoint& point);
    // (note entry: end of section)

    // ---- structure and selection commands, undo and clipboard (ScoreEditControllerStructure.cpp) ----
    bool AddSystem();
    bool InsertSystem();
    bool RemoveLineSystems();
    bool RemoveStaff();
    bool InsertStaffAbove();
    bool InsertStaffBelow();
    bool InsertOssiaAt(const tagDocPoint& point, bool above);
    bool DeleteOssiaAt(const tagDocPoint& point);
    bool RemovePart();
    bool BeamSelection();
    bool FlipSelectedStems();
    bool SplitSelectedVoices();
    bool JoinSelectedStems();
    bool SwapSelectedStems();
    bool FlipHalfBeams();
    bool DeleteSelectedArticulations();
    bool SetDefaultVoices();
    bool DeleteSelection();
    bool NudgeSelection(int steps, int accidentalShift);
    bool AlignChordSymbols();
    bool ApplyAutoBeaming();
    bool ApplyAutoSpacing();
    bool ResetVelocityGraph();
    bool ResetTempoGraph();
    bool NormalizeVelocityGraph(double factor);
    bool NormalizeTempoGraph(double factor);
    bool CanRemoveStaff();
    bool CanInsertStaff();
    bool IsOssiaStaffCurrent();
    // Undo and redo in the document's history; copy, cut and paste through the score clipboard.
    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo();
    bool Redo();
    bool CopyToClipboard();
    bool CutToClipboard();
    bool PasteFromClipboard();
    // (structure: end of section)

    // ---- ruler markers (ScoreEditControllerRulers.cpp) ----
    void FillRulers(CScoreRuler& vertical, CScoreRuler& horizontal);
    bool ApplyRulerMarker(int id, int position);
    // What shows the progress of the indent drags (null: the progress worker's default).
    void SetRulerProgressSink(class IProgressSink* sink) { m_rulerSink = sink; }
    // (rulers: end of section)

    // ---- a new part (ScoreEditControllerNewPart.cpp) ----
    // Asks for the new part's settings (the new-part dialog) and inserts the part at the index of
    // the score's parts in one step "Insert part"; the cursor goes to its first page and line.
    // Cancel changes nothing. True when a part was inserted.
    bool InsertPartAt(int index);
    // At the cursor's part index (above) or after it (below).
    bool InsertPartAbove();
    bool InsertPartBelow();
    // (a new part: end of section)

    // ---- score and layout dialogs (ScoreEditControllerDialogs.cpp) ----
    void RunGoToDialog();
    bool EditHeader();
    bool AddEmptyPages();
    bool EditBracketing();
    bool UnifySignatures();
    // The automatic drum track dialog; OK records its patterns and part as one step.
    bool SelectDrumTrack();
    bool FormatScore();
    // The Transpose sheet and, after OK, the transposition of the chosen measures as one step with
    // the busy flag raised (ScoreEditControllerTranspose.cpp). The selection is cleared and the part
    // laid out again either way; true when the transposition ran.
    bool Transpose();
    // False when the dialog ended with Apply.
    bool EditPageSetup(bool modeless);
    bool EditStaffPropertiesAt(const tagDocPoint& point);
    // The staff dialog for one staff label entry of a page line (staff, its line staff there or
    // none, the page line); true when its changes were applied.
    bool EditStaffProperties(const class CStaffHandle& entry);
    // The flag raised while long work runs under progress (default: the view document's busy
    // flag), and what shows the progress (null: the worker's default display).
    void SetBusyFlag(bool* busy) { m_busyFlag = busy; }
    void SetProgressSink(class IProgressSink* sink) { m_progressSink = sink; }
    // The long work of the dialogs, run by the progress worker with the dialog's work record.
    static int32_t UnifyScoreWork(CScoreEditController& self, CProgressWorker* worker,
                                  const struct tagDialogWork& work);
    static int32_t FormatScoreWork(CScoreEditController& self, CProgressWorker* worker,
                                   const struct tagDialogWork& work);
    static int32_t PageSetupWork(CScoreEditController& self, CProgressWorker* worker, const struct tagDialogWork& work);
    static int32_t StaffPropertiesWork(CScoreEditController& self, CProgressWorker* worker,
                                       const struct tagDialogWork& work);
    // (dialogs: end of section)

    // IDrawController.
    bool IsPrintPreview() const override { return IsFullPageDisplay(); }
    const CScorePage* GetCurrentPage() const override { return m_page; }
    const CPageLine* GetCurrentPageLine() const override { return m_line; }
    const CLineStaff* GetCurrentLineStaff() const override { return m_lineStaff; }
    bool IsStaffDialogOpen() const override { return m_perLineDialog; }
    bool IsSpacingDialogOpen() const override { return m_spacingDialog; }
    bool ShowsVelocityCurve() const override { return m_velocityGraphShown; }
    bool ShowsTempoCurve() const override { return m_tempoGraphShown; }

private:
    // Validates when the score's counter moved since the snapshot.
    void Refresh();
    // Zeroes the snapshot and validates at once when the score's counter is not 0.
    void Revalidate();
    // Ends a navigation: revalidate, then scroll the line to the view's corner.
    void FinishNavigation();
    bool IsScanPane() const;
    bool StaffLocked();
    // The line staff's left and right x on the canvas (score units), from its last drawing.
    static int LineStaffLeft(const CLineStaff* lineStaff);
    static int LineStaffRight(const CLineStaff* lineStaff);
    // The guide on the view's window: erase the shown one / draw it again, both on the line staff
    // it was drawn on; EraseInsertCursor also leaves the guide noted as not on the screen.
    void HideInsertCursor(CDC* dc);
    void ShowInsertCursor(CDC* dc);
    void EraseInsertCursor(CDC* dc);
    // Forgets the guide's line staff when the score was laid out again since it was drawn.
    void CheckGuideStaff();
    CDC* GetViewDC();
    void ReleaseViewDC(CDC* dc);
    void DrawItem(const CScreenItem& item, DWORD flags, bool fullStrength);
    int IndexOfPageInPart(const CScorePage* page) const;
    void SetHotItem(const CScreenItem* item);
    int PartFirstPageIndex(const CPart* part) const;

    CScore* m_score;
    COperationTransaction* m_transaction;
    CKantorel4View* m_view;
    CPaletteManager* m_palette;
    CPart* m_part = nullptr;
    CScorePage* m_page = nullptr;
    CPageLine* m_line = nullptr;
    CLineStaff* m_lineStaff = nullptr;
    // The hot item by pool and index: a growing pool moves its records, so no pointer is kept.
    CScreenItemPool* m_hotPool = nullptr;
    int m_hotIndex = -1;
    const CChunk* m_hotElement = nullptr;
    std::vector<CPageBitmapCache> m_imageCache;
    std::unique_ptr<CScoreDrawer> m_drawer;
    std::unique_ptr<CScoreSelection> m_selection;
    int m_partIndex = 0;
    int m_pageIndex = 0;
    int m_lineIndex = 0;
    int m_lineStaffIndex = 0;
    int m_currentVoice = 1;
    DWORD m_snapshot = 0;
    bool m_perLineDialog = false;
    bool m_spacingDialog = false;
    BYTE m_graphDisplay = 0;
    int m_gesture = 0;
    bool m_velocityGraphShown = false;
    bool m_tempoGraphShown = false;
    tagDocPoint m_lastMouse;
    std::unique_ptr<CInsertCursorDrawer> m_guide;
    bool m_guideVisible = false;
    // The line staff (with its left x and kind) the shown guide was drawn on.
    const CLineStaff* m_guideStaff = nullptr;
    int m_guideLeft = 0;
    bool m_guideTablature = false;
    // The score's change counter when the guide was drawn: after a re-layout its line staff may
    // be gone, and the guide is taken as not on the screen (the re-layout repaints).
    DWORD m_guideCounter = 0;

    // Gestures: private helpers and state.
    bool IsCtrlEdit(UINT flags) const;
    // The status bar's position pane shows where the pointer is on the page.
    void ShowPointerStatus(const tagDocPoint& point);
    // "Delete" the main selection: it is emptied (the object stays for the callers that hold it).
    void DropMainSelection();
    void DeselectPart();
    void AnchorBand(const tagDocPoint& point);
    void DeleteBand();
    // Ends a band gesture: refreshes, deletes the band and lets the guide erase once.
    void EndBandGesture();
    // Moves the client point's document point into the client rectangle.
    tagDocPoint ClampToClient(CPoint client, const tagDocPoint& point, const CRect& clientRect) const;
    void MoveBandCorner(const tagDocPoint& clamped);
    void DrawBandFrames();
    void RestartAutoscroll(CPoint client);
    void StartViewTimer(UINT_PTR id, UINT period);
    void StopViewTimer(UINT_PTR id);
    void CloseOpenLevels();
    // The main selection := a new one filled by the part: marked elements (and wholly selected
    // measures) of bars first..last on the staff, or, with measures, every measure there.
    void RefillSelection(int first, int last, int staff, bool everyMeasure);
    void CollectMarked(CScoreSelection& selection, int first, int last, int staff) const;
    // Nudge drags: the link point under the point on the current line staff, one of the hot
    // element's when it has one there.
    bool BeginNudge(const tagDocPoint& point);
    void FinishNudge(const tagDocPoint& point);
    // The pending selection's picked items belong to the layout of this snapshot; after a new
    // layout they are gone and only the selection's measures stay.
    void ForgetStalePendingItems();
    std::unique_ptr<CScoreSelection> m_pending;
    DWORD m_pendingSnapshot = 0;
    std::unique_ptr<class CSelectionRect> m_band;
    // A right-drag with Ctrl adds its block to the marks already set.
    bool m_addToMarks = false;
    class CLinkPointPool* m_nudgePool = nullptr;
    int m_nudgeIndex = -1;
    const CChunk* m_nudgeElement = nullptr;
    CLineStaff* m_nudgeStaff = nullptr;
    tagDocPoint m_nudgeStart;
    // (gestures private: end)

    // Element edits: private helpers and state.
    // The hot item when its element accepts the current tool with the mode flags masked (null
    // otherwise).
    CScreenItem* AcceptingHotItem(DWORD mask) const;
    // After an edit that moved times: the part's bars recompute their times, the layout follows.
    void RecalcTimesAndLayout();
    // Step 4 of the dispatch: a click on a bar whose system carries a multi-measure rest.
    bool EditMultiRestAt(const tagDocPoint& point);
    // A click on the staff label at the start of the current page line.
    bool IsOnStaffLabel(const tagDocPoint& point);
    // (element edits private: end)

    // Note entry: private helpers and state.
    struct NoteEntryDeleter {
        void operator()(class CNoteEntry* entry) const;
    };
    // The note entry on the document's transaction, made on first use; null without a transaction.
    class CNoteEntry* GetNoteEntry();
    // The measure of the current line staff under the point's x and the time column there; for an
    // entry of the length (0: none) the time is on that length's grid. Null off the line staff.
    CMeasure* EntryMeasureAt(const tagDocPoint& point, int length, int* time);
    // After an entry: lay out again, validate and update the views.
    void FinishEntryEdit();
    std::unique_ptr<class CNoteEntry, NoteEntryDeleter> m_noteEntry;
    // (note entry private: end)

    // Structure, undo and clipboard: private helpers and state.
    // Runs a structure command on the cursor (validated first when stale) and acts on what the
    // command answers: cursor moved, re-validated, scrolled, views updated. Answers whether the
    // model changed.
    template <typename Command> bool RunStructure(Command command);
    // The cursor goes to line 0, staff 0 of the first page of the part with the index.
    void MoveCursorToPart(int partIndex);
    // After an edit that laid the score out again: the hot item is forgotten (its pool may be
    // gone) and the cursor validated at once.
    void ValidateAfterLayout();
    // After undo and redo: every part laid out again, the cursor validated, every view updated.
    void AfterHistoryStep();
    // The current part's measures selected (marked whole in the model, or listed in the
    // selection): the top staff holding one, its first and last bar; false when none is.
    bool GetSelectedBlock(int& topStaff, int& firstBar, int& lastBar);
    // The selected block's bars on its top staff into the application's clipboard.
    bool CopySelectedBars();
    // The top staff holding selected elements and the bars they lie in on it; false when none.
    bool GetSelectedElementBlock(int& staff, int& firstBar, int& lastBar);
    // (structure private: end)

    // Ruler markers: private helpers and state.
    // The marker editor on the cursor's part, page and line, with the view's state, validation, the
    // document's busy flag and the progress sink.
    void PrepareRulerEditor(class CRulerMarkerEditor& editor);
    class IProgressSink* m_rulerSink = nullptr;
    // (rulers private: end)

    // Score and layout dialogs: private helpers and state.
    // Runs the dialog's work under progress with the busy flag raised, then lowered again.
    int32_t RunDialogWork(int32_t (*work)(CScoreEditController&, CProgressWorker*, const struct tagDialogWork&),
                          struct tagDialogWork& data);
    bool* FindBusyFlag() const;
    class CWnd* DialogParent() const;
    // The cursor validated; true when there is a score, a part and a transaction to edit them in.
    bool RefreshForEditing();
    // The part laid out again and the cursor validated.
    void RepaginateAndValidate();
    bool* m_busyFlag = nullptr;
    class IProgressSink* m_progressSink = nullptr;
    // (dialogs private: end)
};

// CKantorel4View: the view of a score document. It shows the laid-out pages on grey between its two
// rulers, scrolled and zoomed (CScrollZoomView), follows document updates, shows the status texts,
// prints and enters its own print preview (full pages at 50%). In a split score frame one instance
// is the scan pane (pane index 0 of two), every other one a score pane.
#pragma once

#include "view/ScoreRuler.h"
#include "view/ScoreViewCommands.h"
#include "view/ScrollZoomView.h"

#include <array>
#include <memory>

class CEMFSplitter;
class CScore;
class CChunk;
class CPaletteState;
class CScoreDrawer;
class CScoreEditController;
class IScoreViewDocument;

// Commands and update hints of the score view.
constexpr UINT ID_SCORE_PRINT_PREVIEW = 34109;
constexpr UINT ID_SCORE_RETURN_TO_MAIN_VIEW = 33199;
constexpr LPARAM HINT_SCORE_GENERAL = 0;
constexpr LPARAM HINT_SCORE_LAYOUT_RESET = 3;
// Window timers of the score view.
constexpr UINT_PTR TIMER_SCORE_BUSY = 6;
// The grey around the pages.
constexpr COLORREF SCORE_VIEW_BACKGROUND = RGB(0xCC, 0xCC, 0xCC);
// Status-bar panes the view writes.
constexpr int STATUS_PANE_PART = 1;
constexpr int STATUS_PANE_PAGE = 2;
constexpr int STATUS_PANE_POSITION = 3;
constexpr int STATUS_PANE_ELEMENT = 4;
constexpr int STATUS_PANE_ZOOM = 10;

// How the application's main frame learns that a view kind became active (1 score view) or
// inactive (0); the application installs it, the view only calls it.
using ViewActivationHook = void (*)(int viewKind, bool flag);
void SetViewActivationHook(ViewActivationHook hook);
// How the view switches the main frame's bars to an arrangement (4 print preview, 1 normal), forced
// or not; the application installs it.
using FrameLayoutHook = void (*)(int layout, bool force);
void SetFrameLayoutHook(FrameLayoutHook hook);

class CKantorel4View : public CScrollZoomView {
    DECLARE_DYNCREATE(CKantorel4View)
public:
    // What the view notes on entering its print preview, to restore when leaving it.
    struct PreviewState {
        int firstPaneSize = 0;
        double zoom = 0;
        int pageMode = 0;
        DWORD toolMode = 0;
        int scrollX = 0;
        int scrollY = 0;
        bool showScanWindowAfterwards = false;
    };

    CKantorel4View();
    ~CKantorel4View() override;

    // CScrollZoomView.
    void GetPageSize(CSize& size) override;
    void GetPageOrigin(CPoint& point, int inPixels) override;
    void SetZoom(double factor, int = 0, int = 0) override;
    void ZoomTo(double factor, int x, int y, int mode, bool mirror) override;
    void ScrollToCentre(int x, int y, int mode, bool mirror) override;

    // CView.
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    // The main frame arranges its bars for a score view (kind 1) while one is active.
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    // The off-screen part of painting: the grey background over the visible rectangle (canvas
    // pixels), then the pages or the busy notice. canvas maps canvas pixels.
    void PaintCanvas(CDC& canvas, const CRect& visible);
    // The client rectangle offset by the scroll position.
    CRect GetVisibleRect() const;
    // A device context of the window prepared with OnPrepareDC and clipped to the area right of the
    // left band and below the top band; the caller releases it (ReleaseDC). Null without a window.
    CDC* GetClippedDC();
    // The score measures its texts with a clipped device context of the view.
    void MeasureTexts();

    bool IsScanPane() const { return m_nPaneCount == 2 && m_nPaneIndex == 0; }
    void SetPane(int index, int count)
    {
        m_nPaneIndex = index;
        m_nPaneCount = count;
    }
    CKantorel4View* GetSiblingPane();
    bool IsInPrintPreview() const { return m_pPreview != nullptr; }
    const PreviewState* GetPreviewState() const { return m_pPreview.get(); }
    void EnterPrintPreview();
    void LeavePrintPreview();
    // Status texts (the main window's status bar).
    void ShowPartStatus(int current, int count);
    void ShowPageStatus(int current, int count);
    void ShowPositionStatus(CPoint units);
    void ShowElementStatus(const CString& text);
    void ShowZoomStatus(int percent);
    // The texts of the status panes, as written (also without a status bar).
    static CString PartStatusText(int current, int count);
    static CString PageStatusText(int current, int count);
    // pageUnits: 0 inches, 1 cm, anything else empty.
    static CString PositionStatusText(CPoint unitsFromPageOrigin, int pageUnits);
    static CString ZoomStatusText(int percent);

    // ---- the score frame's split and the scan view window (ScoreViewScan.cpp) ----
    // The splitter of the score frame whose pane this view is, or null.
    CEMFSplitter* GetSplitter() const;
    // The scan view window's requests: whether the view paints its background, and the painting.
    LRESULT OnScanErase(WPARAM wParam, LPARAM lParam);
    LRESULT OnScanPaint(WPARAM wParam, LPARAM lParam) { return PaintScanWindow(reinterpret_cast<CDC*>(wParam), static_cast<int>(lParam)); }
    int PaintScanWindow(CDC* pDC, int paintMode);
    // The scanned page (from 0) the scan view window shows; -1 none.
    int GetImagePage() const { return m_nImagePage; }
    void SetImagePage(int page) { m_nImagePage = page; }
    // The second half of following the mouse: with the scan point the controller mapped the mouse
    // to and the scanned page under it (-1 none), the visible, following window shows that point.
    void ShowScanPoint(int imagePage, CPoint imagePoint);
    void OnScanWindowCommand(UINT nID);
    void OnUpdateScanWindowCommand(CCmdUI* pCmdUI);

    CScoreRuler& GetHorizontalRuler() { return m_horizontalRuler; }
    CScoreRuler& GetVerticalRuler() { return m_verticalRuler; }
    // The editing controller; null until an update found a score.
    CScoreEditController* GetController() const { return m_pController.get(); }
    // The next paint skips the overlays (the controller's autoscroll repaints at once).
    void SkipOverlaysOnce() { m_bSkipOverlaysOnce = true; }
    // A played element starts (on) or stops sounding: the cursor follows it and its tie chain is
    // drawn highlighted or normal. Ignored in the scan pane and without an element.
    void OnPlayHighlight(CChunk* element, bool on);
    // The document's song is playing.
    bool IsSongPlaying() const;
    // The print drawing context of a running print job.
    CScoreDrawer* GetPrintDrawer() const { return m_pPrintDrawer.get(); }
    void SetPrintingToPdf(bool on) { m_bPrintingToPdf = on; }

    // ---- print and PDF commands, start-up timer (ScoreViewCommands.cpp) ----
    // 57607 on the score pane; with "Center music on page" the document's print bracket surrounds it.
    void OnPrintCommand();
    // 34106: the PDF printer configured (its dialog while none is usable), the file asked for
    // (proposed: the document's path ending in ".pdf"), then the print command; Cancel prints none.
    void OnPdfCommand();
    // Timer 5; answers whether default processing follows.
    bool OnStartupTimer();
    int OnCreate(LPCREATESTRUCT lpcs);
    // The application's printer defaults take the orientation of the score's first page.
    void ApplyPrinterOrientationDefault();
    // A print to PDF: the configured PDF printer's DC, printing to the chosen file without the
    // print dialog; false (after message 61490) when there is none.
    bool PreparePdfPrinting(CPrintInfo* pInfo);

    // ---- mouse, wheel and keys (ScoreViewInput.cpp) ----
    // Client points come in client pixels; the controller takes page pixels (the two 20-pixel ruler
    // bands subtracted, the scroll position added).
    CPoint ToPagePixels(CPoint client) const;
    void OnLButtonDown(UINT nFlags, CPoint point);
    // A double click runs the press again.
    void OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }
    void OnLButtonUp(UINT nFlags, CPoint point);
    // Properties mode, or insert or delete mode without a current tool, opens the context menu;
    // otherwise the press goes to the controller.
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point) { OnRButtonDown(nFlags, point); }
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    // The owner-drawn items of the voice menus: 64 pixels wide, a menu bar high; item data 1 to 4
    // is a voice, 5 all voices. A title menu's own item is the title menu's.
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    // The palette manager's cursor for the controller's graph editing state and the flag.
    void RefreshCursor(int flag = 0);
    // The scan view window follows the mouse at the page-pixel point.
    void TrackScanPoint(CPoint pagePixels);
    // After an action that was the first edit of a pristine score (the flag noted at the press):
    // the scan view window shows, or the preview notes that it shows on leaving.
    void ShowScanWindowAfterFirstEdit(bool replaceSplit);
    // The keyboard tables: a key's index in the letters (the keypad's 1 to 9 as the digits), -1 for
    // none; the command of the plain, Ctrl or Shift table for the index, 0 for none.
    static int KeyIndex(UINT vk);
    static UINT KeyCommand(int index, bool shift, bool ctrl);
    // Item data of the voice menus' "All" item.
    static constexpr DWORD_PTR kVoiceMenuAll = 5;
    // (input: end of section)

    // ---- the command table and its update states (ScoreViewMenu.cpp) ----
    // Palette commands 16400-16574: the tool becomes the current one, in insert mode, with the
    // keyboard focus on the view; the update marks and enables the tool's item by its flags.
    void OnPaletteCommand(UINT nID);
    void OnUpdatePaletteCommand(CCmdUI* pCmdUI);
    // Every other command of the view's table, by id, and its update state (ScoreViewMenu.cpp).
    void OnViewCommand(UINT nID);
    void OnUpdateViewCommand(CCmdUI* pCmdUI);
    // How the main frame learns that the voice colouring changed (the pictures of its voice
    // button); the application installs it, the view only calls it.
    using VoicePicturesHook = void (*)(bool coloured);
    static void SetVoicePicturesHook(VoicePicturesHook hook);
    // How the status bar's mode panes learn the page mode a page-mode command chose; the
    // application installs it.
    using PageModeStatusHook = void (*)(int pageMode);
    static void SetPageModeStatusHook(PageModeStatusHook hook);
    // How the status bar's five mode panes learn that a score view became active (enabled; the
    // first and the last only outside print preview) or inactive (all disabled); the application
    // installs it.
    using ModePanesHook = void (*)(const std::array<bool, 5>& enabled);
    static void SetModePanesHook(ModePanesHook hook);
    // On activation: the score's page mode and the enabled panes; on deactivation: none enabled.
    void ShowModePanes(bool active);
    // The per-line dialogs (system manager 32819, spacing 35025, re-link parts 32939) live above
    // the view; the application installs what runs each. Their commands stay disabled while none
    // is installed. The view raises the controller's dialog flags around a run, then lays the
    // score out again and updates every view of the document.
    struct tagLineDialogRunners {
        void (*systemManager)(CKantorel4View& view) = nullptr;
        void (*spacing)(CKantorel4View& view) = nullptr;
        void (*relink)(CKantorel4View& view) = nullptr;
    };
    static void SetLineDialogRunners(const tagLineDialogRunners& runners);
    void OnSystemManager();
    void OnSpacing();
    void OnPartLinking();
    // (commands: end of section)

    // ---- the rulers' markers ----
    // The editing controller fills the rulers' markers (not in the scan pane).
    void UpdateRulers();
    // A finished marker drag: the controller applies it as one undo step.
    void OnRulerMarkerMoved(int id, int position) override;
    // The document's busy flag, for work the controller runs under progress; null without one.
    bool* GetDocumentBusyFlag() const;
    // (rulers: end of section)

    // ---- the print preview's page setup (ScoreViewPreview.cpp) ----
    static constexpr UINT kModifyPagesCommand = 32818;
    // 32818: the page setup dialog over the print preview (modal).
    void OnModifyPagesCommand() { EditPagesInPreview(false); }
    // On the score pane: enters the print preview and runs the controller's page setup (modeless:
    // "Center on Page" accepted without showing the dialog); the preview is left unless the dialog
    // ended with Apply. False without a controller.
    bool EditPagesInPreview(bool modeless);
    // (preview: end of section)

private:
    CString m_strPdfOutput;  // the file the PDF command prints to, while it runs

    // Input state.
    // The context menu opened by a right click (its title item is drawn by the menu itself).
    bool OpensContextMenu() const;
    void ShowContextMenu(CPoint client);
    // Whether the press or move goes to the controller: the score pane, or the hand or zoom tool.
    bool ForwardsMouse() const;
    bool m_bLeaveTracked = false;
    // (input private: end)

    // Command state.
    // The document's update of all views (hint 0), or this view's own without a document.
    void UpdateAllScoreViews();
    // Every part of the score paginated again.
    void RepaginateScore();
    void InvalidateScore(bool erase);
    void MarkDocumentModified();
    // The last click point in page pixels (client pixels with the scroll, less the ruler bands).
    CPoint LastClickPagePixels() const;
    // Groups of the command table (ScoreViewMenu*.cpp); each answers whether it knew the id.
    bool RunToolCommand(UINT nID);
    bool RunStructureCommand(UINT nID);
    bool RunSettingCommand(UINT nID);
    bool UpdateToolCommand(CCmdUI* pCmdUI);
    bool UpdateSettingCommand(CCmdUI* pCmdUI);
    bool UpdateStructureCommand(CCmdUI* pCmdUI);
    // The letter commands D and V: the tool (dot, multiple tie) in insert mode, or insert and delete
    // mode swapped when it is already current.
    void OnLetterToolCommand(UINT tool);
    // 32988 velocity, 32989 tempo.
    void OnGraphChoice(UINT nID);
    void OnPageModeCommand(UINT nID);
    void OnUndoRedo(bool redo);
    // The scanned page images: the association dialog over every part's pages, applied on OK; the
    // image information of the current page.
    void OnAssociateImageFiles();
    void OnImageInformation();
    void OnClipboardCommand(UINT nID);
    // (commands private: end)

    // Ruler state.
    // (rulers private: end)

    // Preview state.
    // (preview private: end)

protected:
    IScoreViewDocument* GetViewDocument() const;
    CScore* GetScore() const;
    bool IsDocumentBusy() const;
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR nIDEvent);
    void OnPrintPreviewCommand() { EnterPrintPreview(); }
    void OnUpdatePrintPreview(CCmdUI* pCmdUI) { pCmdUI->Enable(!IsInPrintPreview()); }
    void OnReturnToMainView() { LeavePrintPreview(); }
    // Leaves the scan view window's owners (ScoreViewScan.cpp).
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void SetStatusPane(int pane, const CString& text);

    // The mouse input, the scan view window and the scan pane's page images (fields the input and
    // the score frame use) come with those parts.
    int m_nPaneIndex = 0;
    int m_nPaneCount = 0;
    bool m_bMirroring = false;
    int m_nLastClickX = 0;
    int m_nLastClickY = 0;
    CScoreRuler m_horizontalRuler;
    CScoreRuler m_verticalRuler;
    int m_nImagePage = -1;
    bool m_bScanWindowByPageMode = false;
    bool m_bPrintingToPdf = false;
    bool m_bPristineAtPress = false;
    std::unique_ptr<CScoreDrawer> m_pPrintDrawer;
    std::unique_ptr<CScoreEditController> m_pController;
    bool m_bSkipOverlaysOnce = false;
    std::unique_ptr<PreviewState> m_pPreview;
    // The document palette state this view attached the palette manager to.
    CPaletteState* m_pAttachedPalette = nullptr;
    DWORD m_nSavedToolMode = 0;
};

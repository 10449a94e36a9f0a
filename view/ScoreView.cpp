/*
 * Runs the window of a score view: activation, zoom, document updates, painting, status texts,
 * printing and the print preview. The editing controller does the layout and drawing work, but it
 * exists only after an update has found a score, so the handlers here test for it first. Zoom and
 * preview changes reach the screen through the document's UpdateAllViews, which comes back to
 * OnUpdate for the status panes, rulers and scroll sizes. Painting goes from OnDraw to PaintCanvas
 * on an off-screen bitmap, then to the window, then to the rulers and the controller's overlays.
 * In a split frame the two panes repeat each other's zoom and centring, while printing and the
 * preview each note a state on entry that their closing half puts back.
 */
#include "view/ScoreView.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/ControlBar.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/WinThread.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScorePrinting.h"
#include "res/strings/StringIds.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "view/ScoreViewDocument.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/NoteChunk.h"
#include "score/model/ScoreModelDocument.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/EMFSplitter.h"
#include "view/ScoreEditController.h"
#include "view/ZoomWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

IMPLEMENT_DYNCREATE(CKantorel4View, CScrollZoomView)

namespace {
// Both hooks are one per process, shared by every view, and stay null until the application
// installs them, so each call tests first.
ViewActivationHook g_activationHook = nullptr;
FrameLayoutHook g_frameLayoutHook = nullptr;
constexpr int FRAME_LAYOUT_NORMAL = 1;
constexpr int FRAME_LAYOUT_PRINT_PREVIEW = 4;
}  // namespace

void SetViewActivationHook(ViewActivationHook hook) { g_activationHook = hook; }
void SetFrameLayoutHook(FrameLayoutHook hook) { g_frameLayoutHook = hook; }

// The palette manager is shared by all views and works on one target state at a time. Deactivation
// stores its tools into that target, and activation points it at the state of this view's
// document. The preview methods call this with the view as both arguments to run the activation
// steps again.
void CKantorel4View::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CPaletteManager& palette = GetPaletteManager();
    if (bActivate) {
        if (g_activationHook) g_activationHook(1, false);
        if (CScore* score = GetScore()) {
            // The palettes follow the document's own tools.
            IScoreModelDocument* doc = score->GetDocument();
            // The pointer is kept so the destructor can tell the manager to forget this very
            // state. It is null for a score without a document, and a view without a score leaves
            // the manager's target as it was.
            m_pAttachedPalette = doc ? doc->GetPaletteState() : nullptr;
            palette.SetTargetView(m_pAttachedPalette);
        }
        ShowModePanes(true);
    } else {
        // The tools are stored before the hook runs and before another view's activation can point
        // the manager at a different state.
        if (CPaletteState* target = palette.GetTarget()) palette.StoreState(*target);
        if (g_activationHook) g_activationHook(0, false);
        ShowModePanes(false);
    }
    CScrollZoomView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// KANTOREL_VIEW_COMMANDS enters a command range and its update range together, so a new command
// needs one line here plus its cases in OnViewCommand and OnUpdateViewCommand. The ids 57603 and
// 57604 have an update entry alone: the view sets their state, but this map does not run them.
BEGIN_MESSAGE_MAP(CKantorel4View, CScrollZoomView)
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_COMMAND(ID_SCORE_PRINT_PREVIEW, OnPrintPreviewCommand)
    ON_UPDATE_COMMAND_UI(ID_SCORE_PRINT_PREVIEW, OnUpdatePrintPreview)
    ON_COMMAND(ID_SCORE_RETURN_TO_MAIN_VIEW, OnReturnToMainView)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_SCAN_ERASE, OnScanErase)
    ON_MESSAGE(WM_SCAN_PAINT, OnScanPaint)
    ON_COMMAND_RANGE(ID_SCAN_ZOOM_NORMAL, ID_SCAN_WINDOW_TOGGLE, OnScanWindowCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_SCAN_ZOOM_NORMAL, ID_SCAN_WINDOW_TOGGLE, OnUpdateScanWindowCommand)
    ON_WM_CREATE()
    ON_COMMAND(ID_SCORE_PRINT, OnPrintCommand)
    ON_COMMAND(ID_SCORE_EXPORT_PDF, OnPdfCommand)

    // Mouse, wheel and keys.
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONDBLCLK()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEWHEEL()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
    // (input map: end)

    // The command table and its update states.
#define KANTOREL_VIEW_COMMANDS(first, last)                        \
    ON_COMMAND_RANGE(first, last, OnViewCommand)                   \
    ON_UPDATE_COMMAND_UI_RANGE(first, last, OnUpdateViewCommand)
    ON_COMMAND_RANGE(ID_TOOL_FIRST, ID_TOOL_FIRST + 174, OnPaletteCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_TOOL_FIRST, ID_TOOL_FIRST + 174, OnUpdatePaletteCommand)
    KANTOREL_VIEW_COMMANDS(2, 2)
    KANTOREL_VIEW_COMMANDS(115, 117)
    KANTOREL_VIEW_COMMANDS(149, 149)
    KANTOREL_VIEW_COMMANDS(300, 304)
    KANTOREL_VIEW_COMMANDS(375, 375)
    KANTOREL_VIEW_COMMANDS(902, 906)
    KANTOREL_VIEW_COMMANDS(32770, 32770)
    KANTOREL_VIEW_COMMANDS(32776, 32776)
    KANTOREL_VIEW_COMMANDS(32807, 32808)
    KANTOREL_VIEW_COMMANDS(32814, 32815)
    KANTOREL_VIEW_COMMANDS(32819, 32819)
    KANTOREL_VIEW_COMMANDS(32827, 32831)
    KANTOREL_VIEW_COMMANDS(32833, 32834)
    KANTOREL_VIEW_COMMANDS(32836, 32837)
    KANTOREL_VIEW_COMMANDS(32839, 32839)
    KANTOREL_VIEW_COMMANDS(32845, 32845)
    KANTOREL_VIEW_COMMANDS(32848, 32851)
    KANTOREL_VIEW_COMMANDS(32853, 32853)
    KANTOREL_VIEW_COMMANDS(32855, 32855)
    KANTOREL_VIEW_COMMANDS(32876, 32876)
    KANTOREL_VIEW_COMMANDS(32878, 32879)
    KANTOREL_VIEW_COMMANDS(32888, 32888)
    KANTOREL_VIEW_COMMANDS(32892, 32892)
    KANTOREL_VIEW_COMMANDS(32900, 32901)
    KANTOREL_VIEW_COMMANDS(32917, 32919)
    KANTOREL_VIEW_COMMANDS(32921, 32921)
    KANTOREL_VIEW_COMMANDS(32936, 32936)
    KANTOREL_VIEW_COMMANDS(32939, 32939)
    KANTOREL_VIEW_COMMANDS(32945, 32945)
    KANTOREL_VIEW_COMMANDS(32947, 32947)
    KANTOREL_VIEW_COMMANDS(32957, 32957)
    KANTOREL_VIEW_COMMANDS(32960, 32960)
    KANTOREL_VIEW_COMMANDS(32970, 32970)
    KANTOREL_VIEW_COMMANDS(32980, 32983)
    KANTOREL_VIEW_COMMANDS(32988, 32989)
    KANTOREL_VIEW_COMMANDS(32991, 32992)
    KANTOREL_VIEW_COMMANDS(33140, 33147)
    KANTOREL_VIEW_COMMANDS(33159, 33159)
    KANTOREL_VIEW_COMMANDS(33174, 33174)
    KANTOREL_VIEW_COMMANDS(33186, 33186)
    KANTOREL_VIEW_COMMANDS(33189, 33189)
    KANTOREL_VIEW_COMMANDS(33207, 33207)
    KANTOREL_VIEW_COMMANDS(33212, 33215)
    KANTOREL_VIEW_COMMANDS(34110, 34112)
    KANTOREL_VIEW_COMMANDS(35024, 35025)
    KANTOREL_VIEW_COMMANDS(35027, 35027)
    ON_UPDATE_COMMAND_UI_RANGE(57603, 57604, OnUpdateViewCommand)
    KANTOREL_VIEW_COMMANDS(57608, 57609)
    KANTOREL_VIEW_COMMANDS(57632, 57632)
    KANTOREL_VIEW_COMMANDS(57634, 57635)
    KANTOREL_VIEW_COMMANDS(57637, 57637)
    KANTOREL_VIEW_COMMANDS(57639, 57639)
    KANTOREL_VIEW_COMMANDS(57642, 57644)
    KANTOREL_VIEW_COMMANDS(63502, 63502)
    KANTOREL_VIEW_COMMANDS(63505, 63506)
    KANTOREL_VIEW_COMMANDS(63543, 63547)
    KANTOREL_VIEW_COMMANDS(63580, 63585)
    KANTOREL_VIEW_COMMANDS(63591, 63595)
#undef KANTOREL_VIEW_COMMANDS
    // (commands map: end)

    // Rulers.
    // (rulers map: end)

    // The print preview's page setup.
    ON_COMMAND(kModifyPagesCommand, OnModifyPagesCommand)
    // (preview map: end)
END_MESSAGE_MAP()

namespace {

constexpr int kStatusBarId = 59393;

}  // namespace

CKantorel4View::CKantorel4View()
{
    // The bands keep the top and left edges free for the rulers. GetClippedDC leaves out the same
    // two strips, so drawing through it cannot cover them.
    m_nTopBand = CScoreRuler::kBand;
    m_nLeftBand = CScoreRuler::kBand;
    m_horizontalRuler.Init(false);
    m_horizontalRuler.SetOwner(this);
    m_verticalRuler.Init(true);
    m_verticalRuler.SetOwner(this);
}

CKantorel4View::~CKantorel4View()
{
    // The document's palette state may go with it: the manager no longer stores into it.
    GetPaletteManager().ForgetTarget(m_pAttachedPalette);
}

// Null without a document and also when the document does not implement the interface, so callers
// need one test for both.
IScoreViewDocument* CKantorel4View::GetViewDocument() const { return dynamic_cast<IScoreViewDocument*>(m_pDocument); }

// Null until the document holds a score. Callers ask again each time instead of keeping the
// pointer.
CScore* CKantorel4View::GetScore() const
{
    IScoreViewDocument* doc = GetViewDocument();
    return doc && doc->HasScore() ? doc->GetScorePtr() : nullptr;
}

bool CKantorel4View::IsSongPlaying() const
{
    IScoreViewDocument* doc = GetViewDocument();
    return doc && doc->IsSongPlaying();
}

bool CKantorel4View::IsDocumentBusy() const
{
    IScoreViewDocument* doc = GetViewDocument();
    return doc && doc->IsBusy();
}

// ---- pages and zoom ----

void CKantorel4View::GetPageSize(CSize& size) { size = m_pController ? m_pController->GetPageSize() : CSize(0, 0); }

// With inPixels 0 the origin comes in score units, which is what ShowPositionStatus subtracts; any
// other value gives pixels.
void CKantorel4View::GetPageOrigin(CPoint& point, int inPixels)
{
    point = m_pController ? m_pController->GetPageOrigin(inPixels != 0) : CPoint(0, 0);
}

void CKantorel4View::SetZoom(double factor, int, int)
{
    // The base class sets m_dZoom, and the controller below is given that member rather than the
    // factor, so both work with the same value.
    CScrollZoomView::SetZoom(factor);
    // The drawing context takes the zoom before the views compute their scroll sizes from it.
    if (m_pController)
        m_pController->SetZoom(m_dZoom);
    // A null sender makes the document update this view too, so OnUpdate is called directly only
    // when there is no document to do it.
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, HINT_SCORE_GENERAL);
    else
        OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
    if (m_hWnd)
        Invalidate(TRUE);
}

// Mirroring is stopped in two ways: the sibling is called with mirror false, and its m_bMirroring
// flag is up during the call, so a nested zoom or centring it starts with mirror true does not
// come back here.
void CKantorel4View::ZoomTo(double factor, int x, int y, int mode, bool mirror)
{
    CScrollZoomView::ZoomTo(factor, x, y, mode, mirror);
    if (mirror && m_nPaneCount == 2 && !m_bMirroring)
        if (CKantorel4View* other = GetSiblingPane(); other && other != this) {
            other->m_bMirroring = true;
            other->ZoomTo(factor, x, y, mode, false);
            other->m_bMirroring = false;
        }
}

void CKantorel4View::ScrollToCentre(int x, int y, int mode, bool mirror)
{
    // Works as in ZoomTo: this pane moves first, then the sibling repeats the move once under its
    // flag.
    CScrollZoomView::ScrollToCentre(x, y, mode, mirror);
    if (mirror && m_nPaneCount == 2 && !m_bMirroring)
        if (CKantorel4View* other = GetSiblingPane(); other && other != this) {
            other->m_bMirroring = true;
            other->ScrollToCentre(x, y, mode, false);
            other->m_bMirroring = false;
        }
}

// Answers this view itself when there is no sibling, which is why callers compare the result with
// this. The first pane finds its partner in column 1 of a two-column split or row 1 of a two-row
// split; any other pane takes pane (0, 0).
CKantorel4View* CKantorel4View::GetSiblingPane()
{
    CSplitterWnd* splitter = m_hWnd ? DYNAMIC_DOWNCAST(CSplitterWnd, GetParent()) : nullptr;
    if (!splitter)
        return this;
    CWnd* first = splitter->GetPane(0, 0);
    CWnd* other = nullptr;
    if (first != this)
        other = first;
    else if (splitter->GetColumnCount() == 2)
        other = splitter->GetPane(0, 1);
    else if (splitter->GetRowCount() == 2)
        other = splitter->GetPane(1, 0);
    CKantorel4View* view = DYNAMIC_DOWNCAST(CKantorel4View, other);
    return view ? view : this;
}

// ---- updates ----

void CKantorel4View::OnInitialUpdate()
{
    CScrollZoomView::OnInitialUpdate();
    // A pane of a split frame starts at its sibling's zoom, so both show the same scale from the
    // beginning. A factor of 0 or less means none is set yet, and the 100% command chooses it.
    double zoom = m_dZoom;
    if (m_nPaneCount == 2)
        if (CKantorel4View* other = GetSiblingPane(); other && other != this)
            zoom = other->GetZoom();
    if (zoom > 0)
        SetZoom(zoom);
    else
        OnZoomCommand(ID_ZOOM_100);
    OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
    // A lone pane of a score with scanned pages splits its frame at once.
    if (m_nPaneCount == 1)
        if (CScore* score = GetScore(); score && score->HasPageImages())
            if (CEMFSplitter* splitter = GetSplitter(); splitter && splitter->Split(GetViewClientRect().Height() / 2)) {
                // Every view is told to rebuild its page images, because the split has just added
                // a pane.
                if (m_pDocument)
                    m_pDocument->UpdateAllViews(nullptr, HINT_SCORE_LAYOUT_RESET);
            }
    // The shared scan window keeps a list of owner windows; this view joins it once its window
    // exists and leaves it in OnDestroy.
    if (CZoomWnd* scanWindow = CZoomWnd::GetShared(); scanWindow && m_hWnd)
        scanWindow->AddOwner(m_hWnd);
}

void CKantorel4View::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // The controller is made at the first update that finds a score; until then updates end here
    // and a later one tries again. It takes the current zoom at once, since SetZoom may have run
    // before it existed.
    if (!m_pController) {
        CScore* score = GetScore();
        if (!score)
            return;
        IScoreViewDocument* doc = GetViewDocument();
        m_pController = std::make_unique<CScoreEditController>(score, doc ? doc->GetTransaction() : nullptr, this);
        m_pController->SetZoom(m_dZoom);
    }
    // The page counts and extents below come from the layout, so nothing is shown or resized while
    // the controller cannot make it valid.
    if (!m_pController->EnsureValid())
        return;
    if (lHint == HINT_SCORE_GENERAL) {
        const CSize extent = m_pController->GetCanvasExtent();
        if (!IsScanPane()) {
            // Part and page indexes count from 0 and are shown from 1. The scan pane skips these
            // texts so that it does not overwrite those of the score pane.
            ShowPartStatus(m_pController->GetPartIndex() + 1, m_pController->GetPartCount());
            ShowPageStatus(m_pController->GetPageNumberInPart() + 1, m_pController->GetPartPageCount());
            ShowElementStatus(m_pController->GetPageName());
            ShowZoomStatus(ZoomPercentShown());
        }
        UpdateRulers();
        if (m_hWnd)
            Invalidate(FALSE);
        // One scroll line is 36 pixels at factor 1 and grows with the zoom: a factor of 1.5 gives
        // 54.
        const int line = static_cast<int>(m_dZoom * 36);
        const CRect client = GetViewClientRect();
        // A quarter of the client size is added as spare room past the pages: a client 800 wide
        // and a canvas of 2000 give a scroll width of 2200.
        SetScrollSizes(client.Width() / 4 + extent.cx, client.Height() / 4 + extent.cy, line, line);
        if (CZoomWnd* scanWindow = CZoomWnd::GetShared(); scanWindow && scanWindow->IsLive() && scanWindow->IsWindowVisible())
            scanWindow->Refresh(nullptr, 0, TRUE);
    } else if (lHint == HINT_SCORE_LAYOUT_RESET) {
        m_pController->RebuildImageCache();
        if (m_hWnd)
            Invalidate(TRUE);
    }
}

void CKantorel4View::OnPlayHighlight(CChunk* element, bool on)
{
    CScore* score = GetScore();
    if (IsScanPane() || !element || !score || !m_pController)
        return;
    // An element without screen items has not been laid out, so the score's items are rebuilt
    // before one is looked up. This invalidates every item pointer held elsewhere, hence the calls
    // on both sides of the rebuild.
    if (element->GetScreenItems().empty()) {
        // The hot item goes before its record is released.
        m_pController->DropHotItem();
        score->RebuildScreenItems();
        // The rebuild released every screen item, the hot item among them: the controller lays out
        // and drops it at its next entry.
        m_pController->ZeroSnapshot();
    }
    // Elements hold pool indexes, not pointers. The lookup is repeated at each use and gives null
    // for an element without a pool or items, which is then skipped.
    auto firstItem = [](CChunk* chunk) -> CScreenItem* {
        CScreenItemPool* pool = chunk->GetScreenItemPool();
        const auto& items = chunk->GetScreenItems();
        return pool && !items.empty() ? pool->Get(static_cast<int>(items.front())) : nullptr;
    };
    // The view follows an element when it starts, not when it stops, and does so before the
    // highlight is drawn, so the drawing meets the final scroll position.
    if (on)
        if (CScreenItem* item = firstItem(element)) {
            const CRect visible = GetVisibleRect();
            m_pController->FollowItem(item, true, &visible);
        }
    // A tied note sounds as one: its whole chain, from the first note, shows the highlight.
    CChunk* first = element;
    auto* note = dynamic_cast<CNoteChunk*>(element);
    for (int guard = 0; note && note->GetPrevTiedNote() && guard < 100000; ++guard)
        note = note->GetPrevTiedNote();
    if (note)
        first = note;
    // Tie chains never close a circle; the walk is bounded all the same.
    int steps = 0;
    // An element that is not a note has no tie to follow and gets a single pass. For a note the
    // walk ends at the last of the chain or on coming back to the first, and the step limit covers
    // any other circle.
    for (CChunk* chunk = first; chunk && steps < 100000; ++steps) {
        if (CScreenItem* item = firstItem(chunk))
            m_pController->DrawItemHighlight(item, on, true);
        auto* tied = dynamic_cast<CNoteChunk*>(chunk);
        CNoteChunk* next = tied ? tied->GetNextTiedNote() : nullptr;
        chunk = next != first ? next : nullptr;
    }
}

// ---- painting ----

CRect CKantorel4View::GetVisibleRect() const
{
    CRect visible = GetViewClientRect();
    visible.OffsetRect(GetScrollPosition());
    return visible;
}

CDC* CKantorel4View::GetClippedDC()
{
    if (!m_hWnd)
        return nullptr;
    CDC* dc = GetDC();
    if (!dc)
        return nullptr;
    OnPrepareDC(dc);
    const CRect client = GetViewClientRect();
    CRgn region;
    region.CreateRectRgn(client.left + m_nLeftBand, client.top + m_nTopBand, client.right, client.bottom);
    // The region is in device units, so the scrolled viewport set by OnPrepareDC does not move it.
    // GDI keeps its own copy, so the local region may be destroyed on return.
    dc->SelectClipRgn(&region);
    return dc;
}

void CKantorel4View::MeasureTexts()
{
    CScore* score = GetScore();
    if (!score)
        return;
    if (CDC* dc = GetClippedDC()) {
        score->MeasureTexts(*dc);
        // Pairs with the GetDC inside GetClippedDC; without it the window's context would stay
        // taken.
        ReleaseDC(dc);
    }
}

void CKantorel4View::PaintCanvas(CDC& canvas, const CRect& visible)
{
    CBrush grey(SCORE_VIEW_BACKGROUND);
    CPen greyPen(PS_SOLID, 1, SCORE_VIEW_BACKGROUND);
    CBrush* oldBrush = canvas.SelectObject(&grey);
    CPen* oldPen = canvas.SelectObject(&greyPen);
    // Pen and brush share one colour, so the rectangle has no visible outline.
    canvas.Rectangle(&visible);
    // The old objects go back before the local brush and pen are destroyed, because GDI objects
    // must not be deleted while selected.
    canvas.SelectObject(oldBrush);
    canvas.SelectObject(oldPen);
    // A busy document gets the notice alone; the controller is not asked to draw until the work is
    // over.
    if (IsDocumentBusy()) {
        canvas.TextOut(visible.left, visible.top, LoadStringText(IDS_PLEASE_WAIT));
        return;
    }
    if (!m_pController)
        return;
    if (IsScanPane())
        m_pController->DrawPageImages(canvas, visible);
    else
        m_pController->Draw(canvas, visible);
}

void CKantorel4View::OnDraw(CDC* pDC)
{
    if (!m_pController || !pDC)
        return;
    // Only the part of the visible rectangle that needs painting (a scroll uncovers a strip).
    CRect visible = GetVisibleRect();
    CRect clip;
    // GetClipBox answers an error or NULLREGION with values that fail this test, and the whole
    // visible rectangle is then painted.
    if (pDC->GetClipBox(&clip) > NULLREGION)
        visible.IntersectRect(visible, clip);
    if (visible.IsRectEmpty())
        return;
    CImageDC canvas(visible.Width(), visible.Height());
    // The bitmap is as small as the area to paint, so its origin is shifted: with visible.left at
    // 300, canvas pixel 300 lands in bitmap column 0.
    canvas.SetViewportOrg(-visible.left, -visible.top);
    PaintCanvas(canvas, visible);
    const bool busy = IsDocumentBusy();
    // Polls every half second for the end of the work. OnTimer stops the timer and repaints, which
    // also brings the rulers and overlays that this busy paint leaves out.
    if (busy && m_hWnd)
        SetTimer(TIMER_SCORE_BUSY, 500);
    // With the window's prepared viewport the copy lands right of and below the bands.
    canvas.SetViewportOrg(0, 0);
    pDC->BitBlt(visible.left, visible.top, visible.Width(), visible.Height(), &canvas, 0, 0, SRCCOPY);
    if (busy)
        return;
    // The rulers are drawn at fixed client positions, so the scrolled origin is taken off for them
    // and put back before the overlays.
    const CPoint oldOrigin = pDC->SetViewportOrg(0, 0);
    m_horizontalRuler.Draw(pDC);
    m_verticalRuler.Draw(pDC);
    pDC->SetViewportOrg(oldOrigin);
    // The flag serves one completed paint; a busy paint returns earlier and leaves it set.
    if (m_bSkipOverlaysOnce) {
        m_bSkipOverlaysOnce = false;
        return;
    }
    if (IsScanPane())
        return;
    // The repaint removed the guide, the highlight and the rubber band: the highlight and the band
    // are drawn again (the band with no earlier frame to erase), the guide at the next mouse move.
    m_pController->ResetInsertCursor();
    m_pController->RedrawHotItem();
    m_pController->EnsureValid();
    m_pController->ResetRubberBandTrail();
    m_pController->DrawRubberBand();
}

void CKantorel4View::OnTimer(UINT_PTR nIDEvent)
{
    // A false answer from the start-up timer ends the handling here, before the controller and
    // default processing.
    if (nIDEvent == TIMER_SCORE_STARTUP && !OnStartupTimer())
        return;
    if (nIDEvent == TIMER_SCORE_BUSY) {
        if (!IsDocumentBusy()) {
            KillTimer(TIMER_SCORE_BUSY);
            Invalidate(TRUE);
            // The sibling shows the same document and may still display the busy notice, so it is
            // repainted as well.
            if (CKantorel4View* other = GetSiblingPane(); other && other != this && other->m_hWnd)
                other->Invalidate(TRUE);
        }
    } else if (m_pController) {
        m_pController->OnTimer(nIDEvent);
    }
    Default();
}

// ---- status texts ----

CString CKantorel4View::PartStatusText(int current, int count)
{
    CString text;
    text.Format(LoadStringText(IDS_PART_STATUS), current, count);
    return text;
}

CString CKantorel4View::PageStatusText(int current, int count)
{
    CString text;
    text.Format(LoadStringText(IDS_PAGE_STATUS), current, count);
    return text;
}

CString CKantorel4View::PositionStatusText(CPoint units, int pageUnits)
{
    CString text;
    // There are 3600 units to the centimetre and 9144 (3600 times 2.54) to the inch: 7200 units
    // read 2.0 cm and 4572 read 0.50 inches. Signs are dropped, so a point left of or above the
    // page origin shows its plain distance.
    if (pageUnits == 1)
        text.Format(" %.1lf,%.1lf cm", std::abs(units.x) / 3600.0, std::abs(units.y) / 3600.0);
    else if (pageUnits == 0)
        text.Format(" %.2lf,%.2lf inches", std::abs(units.x) / 9144.0, std::abs(units.y) / 9144.0);
    return text;
}

CString CKantorel4View::ZoomStatusText(int percent)
{
    CString text;
    // The number is padded to three places, so 75 becomes " 75%" and the text keeps its width up
    // to 999.
    text.Format("%3d%%", percent);
    return text;
}

void CKantorel4View::SetStatusPane(int pane, const CString& text)
{
    CWnd* main = AfxGetMainWnd();
    // Without a main window or a status bar the text is dropped silently, so updates may run
    // before the frame is complete.
    if (!main || !main->m_hWnd)
        return;
    if (CStatusBar* bar = dynamic_cast<CStatusBar*>(main->GetDlgItem(kStatusBarId)))
        bar->SetPaneText(pane, text);
}

void CKantorel4View::ShowPartStatus(int current, int count) { SetStatusPane(STATUS_PANE_PART, PartStatusText(current, count)); }

void CKantorel4View::ShowPageStatus(int current, int count) { SetStatusPane(STATUS_PANE_PAGE, PageStatusText(current, count)); }

void CKantorel4View::ShowPositionStatus(CPoint units)
{
    // The point arrives in canvas units; taking off the page origin makes the text count from the
    // page's corner.
    CPoint origin;
    GetPageOrigin(origin, 0);
    SetStatusPane(STATUS_PANE_POSITION, PositionStatusText(CPoint(units.x - origin.x, units.y - origin.y), AppGetInt(PROP_PAGE_UNITS)));
}

void CKantorel4View::ShowElementStatus(const CString& text)
{
    CString pane;
    pane.Format(" %s", static_cast<LPCSTR>(text));
    SetStatusPane(STATUS_PANE_ELEMENT, pane);
}

void CKantorel4View::ShowZoomStatus(int percent) { SetStatusPane(STATUS_PANE_ZOOM, ZoomStatusText(percent)); }

// ---- printing ----

BOOL CKantorel4View::OnPreparePrinting(CPrintInfo* pInfo)
{
    CScore* score = GetScore();
    pInfo->SetMinPage(1);
    // This range is provisional, as OnBeginPrinting lays the score out again and corrects it.
    // Without a score the maximum is 0.
    pInfo->SetMaxPage(score ? static_cast<UINT>(score->GetPageCount()) : 0);
    // The orientation is set before either path below takes up the printer settings. For a PDF
    // job, a failed preparation cancels the printing.
    ApplyPrinterOrientationDefault();
    if (m_bPrintingToPdf && !PreparePdfPrinting(pInfo))
        return FALSE;
    return DoPreparePrinting(pInfo);
}

void CKantorel4View::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    CScore* score = GetScore();
    if (!score || !pDC)
        return;
    score->Recalc(nullptr);
    // Re-pagination may change the page count: the range follows it.
    if (pInfo)
        pInfo->SetMaxPage(static_cast<UINT>(score->GetPageCount()));
    // Printing draws no editing marks: the hand tool alone until the job ends.
    CPaletteManager& palette = GetPaletteManager();
    // The mode is noted before it is replaced; OnEndPrinting puts it back.
    m_nSavedToolMode = palette.GetToolMode();
    palette.SetToolMode(~DWORD{0}, TOOLMODE_HAND);
    IScoreViewDocument* doc = GetViewDocument();
    m_pPrintDrawer = LayoutScoreForPrinter(*score, *pDC, doc ? doc->GetDocProperties() : nullptr);
}

void CKantorel4View::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    CScore* score = GetScore();
    if (!score || !m_pPrintDrawer || !pDC || !pInfo)
        return;
    // A page outside the score's page list prints nothing.
    const long long index = static_cast<long long>(pInfo->m_nCurPage) - 1;
    // The index is computed in a signed type, so page 0 gives -1 and is refused here instead of
    // wrapping to a huge number.
    if (index < 0 || index >= score->GetPageCount())
        return;
    IScoreViewDocument* doc = GetViewDocument();
    PrintScorePage(*score, *m_pPrintDrawer, *pDC, static_cast<int>(index), doc ? doc->GetDocProperties() : nullptr);
}

void CKantorel4View::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    // The drawer is created after the tool mode was changed, so its presence tells that there is a
    // mode to restore. A job that ended early in OnBeginPrinting has none, and m_nSavedToolMode
    // would then be out of date. The test must come before the reset.
    const bool printed = m_pPrintDrawer != nullptr;
    m_pPrintDrawer.reset();
    if (printed)
        GetPaletteManager().SetToolMode(~DWORD{0}, m_nSavedToolMode);
    // The score was last laid out for the printer, so it is calculated again for the screen, and
    // the controller's snapshot is cleared to make it lay out anew.
    if (CScore* score = GetScore())
        score->Recalc(nullptr);
    if (m_pController)
        m_pController->ZeroSnapshot();
    CScrollZoomView::OnEndPrinting(pDC, pInfo);
}

// ---- print preview ----

void CKantorel4View::EnterPrintPreview()
{
    // The preview removes the scan pane, so a request arriving there is handed to the score pane,
    // which stays.
    if (m_nPaneCount == 2 && IsScanPane()) {
        if (CKantorel4View* other = GetSiblingPane(); other && other != this) {
            other->EnterPrintPreview();
            return;
        }
    }
    // Entering again from inside the preview notes nothing: the record keeps the editing state.
    if (!m_pPreview) {
        m_pPreview = std::make_unique<PreviewState>();
        m_pPreview->zoom = m_dZoom;
        CScore* score = GetScore();
        m_pPreview->pageMode = score ? score->GetPageMode() : 0;
        m_pPreview->toolMode = GetPaletteManager().GetToolMode();
        const CPoint scroll = GetScrollPosition();
        m_pPreview->scrollX = scroll.x;
        m_pPreview->scrollY = scroll.y;
        // The preview shows one pane; leaving it splits again at the noted size.
        if (m_nPaneCount == 2)
            if (CEMFSplitter* splitter = GetSplitter()) {
                // The size is read before the pane goes. A size above 0 is also what tells
                // LeavePrintPreview that the frame was split.
                m_pPreview->firstPaneSize = splitter->GetFirstPaneSize();
                splitter->RemoveScanPane();
            }
    }
    // The preview's bars, and the page over the whole client area.
    if (g_frameLayoutHook)
        g_frameLayoutHook(FRAME_LAYOUT_PRINT_PREVIEW, false);
    if (auto* child = dynamic_cast<CMDIChildWnd*>(GetParentFrame()); child && !child->IsMaximized())
        child->SetMaximized(true);
    // Zoom, page mode and tool mode change only after the record above has noted them. Entering
    // again applies the preview settings once more but keeps the first record.
    OnZoomCommand(ID_ZOOM_50);
    if (CScore* score = GetScore())
        score->SetPageMode(0);
    GetPaletteManager().SetToolMode(~DWORD{0}, TOOLMODE_HAND);
    GetPaletteManager().RefreshCursor();
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, HINT_SCORE_GENERAL);
    else
        OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
    // Comes last, with the record already present, so ShowModePanes sees a view in preview and
    // sets the panes to match.
    OnActivateView(TRUE, this, this);
}

void CKantorel4View::LeavePrintPreview()
{
    if (g_frameLayoutHook)
        g_frameLayoutHook(FRAME_LAYOUT_NORMAL, true);
    if (m_pPreview) {
        // Works on a copy, since the record itself stays in place until the end and
        // IsInPrintPreview still answers true during these steps.
        const PreviewState state = *m_pPreview;
        if (CScore* score = GetScore())
            score->SetPageMode(state.pageMode);
        // The page mode goes back first because SetZoom updates all views, and their scroll sizes
        // are computed from the layout.
        SetZoom(state.zoom);
        if (m_pDocument)
            m_pDocument->UpdateAllViews(nullptr, HINT_SCORE_GENERAL);
        GetPaletteManager().SetToolMode(~DWORD{0}, state.toolMode);
        GetPaletteManager().RefreshCursor();
        // The scroll position follows the zoom and the update, as the noted offsets belong to the
        // restored canvas size and its scroll ranges.
        ScrollToX(SB_THUMBTRACK, state.scrollX);
        ScrollToY(SB_THUMBTRACK, state.scrollY);
        if (state.firstPaneSize > 0)
            if (CEMFSplitter* splitter = GetSplitter())
                splitter->PostSplit(state.firstPaneSize);
        // The command is a toggle, so it runs only while the window is hidden; otherwise it would
        // close it.
        if (state.showScanWindowAfterwards)
            if (CZoomWnd* scanWindow = CZoomWnd::GetShared(); scanWindow && scanWindow->IsLive() && !scanWindow->IsWindowVisible())
                OnScanWindowCommand(ID_SCAN_WINDOW_TOGGLE);
    }
    m_pPreview.reset();
    // The rulers were filled while the record still said full pages.
    UpdateRulers();
    // Runs after the record is gone, so the mode panes are set for normal editing again.
    OnActivateView(TRUE, this, this);
}

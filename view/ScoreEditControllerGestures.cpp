// Mouse gestures of the editing controller: tracking, rubber-band selections, zoom gestures,
// clicks that edit the element under the mouse, and the selection commands.
#include "view/ScoreEditController.h"

#include "platform/gdi/CDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/InsertCursor.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreSelection.h"
#include "view/ScoreView.h"

namespace {

// Tool mode of the voice edit (outside the named modes of the palette).
constexpr DWORD kToolModeVoice = 0x400;
// Period of the deferred refresh after a measure selection changed.
constexpr UINT kRefreshPeriod = 50;
// Zoom factor of a right click in zoom mode: 1 / sqrt(2).
constexpr double kZoomOutFactor = 0.7071067811865475;
// Width and height of the rubber band's frame in pixels.
constexpr int kBandFrame = 2;

} // namespace

// ---- helpers ----

void CScoreEditController::ShowPointerStatus(const tagDocPoint& point)
{
    // The point a mouse leave passes is off the page: the pane keeps the last position.
    if (m_view && point.pixels.x >= 0 && point.pixels.y >= 0) m_view->ShowPositionStatus(point.units);
}

// Ctrl means nothing in full page display: there the press is handled like a plain click.
bool CScoreEditController::IsCtrlEdit(UINT flags) const { return (flags & MK_CONTROL) != 0 && !IsFullPageDisplay(); }

// The object is overwritten in place and not replaced, so a pointer handed out by
// GetSelectionForTranspose still points at the selection. Marks set on the score are a separate
// matter: callers that want those gone too run DeselectPart first.
void CScoreEditController::DropMainSelection() { *m_selection = CScoreSelection(); }

void CScoreEditController::DeselectPart()
{
    if (m_part) m_part->DeselectAll();
}

// An existing band is anchored again instead of being built anew, so a selection that already
// points at it keeps a valid pointer.
void CScoreEditController::AnchorBand(const tagDocPoint& point)
{
    if (!m_band) m_band = std::make_unique<CSelectionRect>();
    m_band->Anchor(point.pixels.x, point.pixels.y, point.units.x, point.units.y);
}

void CScoreEditController::DeleteBand()
{
    // The selections only point at the band: they keep its bounds.
    if (m_selection->GetRect() == m_band.get()) {
        // The bounds are read before the rectangle is taken away and written back after it, so the
        // selection still knows the area it covered once the band is gone.
        const CRect bounds = m_selection->GetBounds();
        m_selection->SetRect(nullptr);
        m_selection->SetBounds(bounds);
    }
    if (m_pending && m_pending->GetRect() == m_band.get()) m_pending->SetRect(nullptr);
    // The band goes last: both selections must have let go of their raw pointers before the object
    // is freed.
    m_band.reset();
}

// Whatever still needs the band, such as CommitSelection or ZoomToRect, has to run before this.
// The value 1 left in eraseSkips is replaced by 3 in the button-up handlers that call it.
void CScoreEditController::EndBandGesture()
{
    Refresh();
    DeleteBand();
    m_gesture = 0;
    m_guide->eraseSkips = 1;
}

CRect CScoreEditController::GetGestureClientRect() const
{
    // An empty rectangle stands for no window: ClampToClient then returns its point unchanged.
    if (!m_view) return CRect(0, 0, 0, 0);
    // Client points count from the corner right of and below the ruler bands.
    const CRect area = m_view->GetScrollableRect();
    return CRect(0, 0, area.Width(), area.Height());
}

void CScoreEditController::StartViewTimer(UINT_PTR id, UINT period)
{
    if (m_view && m_view->m_hWnd) m_view->SetTimer(id, period);
}

void CScoreEditController::StopViewTimer(UINT_PTR id)
{
    if (m_view && m_view->m_hWnd) m_view->KillTimer(id);
}

void CScoreEditController::RestartAutoscroll(CPoint client)
{
    // The timer is stopped on each call and started again only while the pointer is at or beyond
    // the edge. In an area 600 wide and 400 high, y = 0 or y = 399 starts it, while x must be
    // below 0 or above 600.
    StopViewTimer(TIMER_CONTROLLER_AUTOSCROLL);
    const CRect r = GetGestureClientRect();
    if (client.x < r.left || client.x > r.right || client.y < r.top + 1 || client.y > r.bottom - 2)
        StartViewTimer(TIMER_CONTROLLER_AUTOSCROLL, 0);
}

void CScoreEditController::CloseOpenLevels()
{
    // No edit begun during a gesture stays open.
    while (m_transaction && m_transaction->GetDepth() > 0 && m_transaction->IsActionOpen()) {
        const LONG depth = m_transaction->GetDepth();
        // One call ends one level. The depth is compared afterwards, so that an End which does not
        // lower it leaves the loop instead of repeating forever.
        m_transaction->End();
        if (m_transaction->GetDepth() >= depth) break;
    }
}

void CScoreEditController::ForgetStalePendingItems()
{
    // Items gathered under an earlier snapshot are dropped before they are used again. The current
    // snapshot is recorded even when there is no pending selection, so one created right after
    // this call counts as current.
    if (m_pending && m_pendingSnapshot != m_snapshot) m_pending->ClearItems();
    m_pendingSnapshot = m_snapshot;
}

// ---- rubber band ----

tagDocPoint CScoreEditController::ClampToClient(CPoint client, const tagDocPoint& point, const CRect& clientRect) const
{
    if (clientRect.IsRectEmpty()) return point;
    CPoint pixels = point.pixels;
    // The document pixel is shifted by as much as the client point lies outside, since the two
    // differ just by the scroll position. With a client width of 600, client x = 610 gives 600 -
    // 610 - 2 = -12 and ends at 598; client x = -5 gives +6 and ends at 1.
    if (client.x < clientRect.left + 1)
        pixels.x += clientRect.left - client.x + 1;
    else if (client.x > clientRect.right - 2)
        pixels.x += clientRect.right - client.x - 2;
    if (client.y < clientRect.top + 1)
        pixels.y += clientRect.top - client.y + 1;
    else if (client.y > clientRect.bottom - 2)
        pixels.y += clientRect.bottom - client.y - 2;
    // A point already inside keeps its own units; a shifted one has them worked out again from the
    // pixels at the current zoom.
    if (pixels == point.pixels) return point;
    return MakeDocPoint(pixels, GetZoom());
}

void CScoreEditController::MoveBandCorner(const tagDocPoint& clamped)
{
    if (m_band) m_band->MoveTo(clamped.pixels.x, clamped.pixels.y, clamped.units.x, clamped.units.y);
}

void CScoreEditController::DrawBandFrames()
{
    if (!m_band) return;
    const CPoint scroll = m_view ? m_view->GetScrollPosition() : CPoint(0, 0);
    // The clip in window coordinates: the scrollable area right of and below the rulers.
    const CRect clip = m_view ? m_view->GetScrollableRect() : CRect(0, 0, 0, 0);
    const CSelectionRect::Frames frames = m_band->GetFrames(clip, scroll.x, scroll.y);
    CDC* dc = GetViewDC();
    if (!dc) return;
    // The insertion guide is taken off the window before the frame is drawn and put back
    // afterwards, so that neither is drawn over the other. Both calls need the same device
    // context, hence the release at the very end.
    HideInsertCursor(dc);
    m_drawer->Attach(dc, false, false);
    m_drawer->DrawDragRect(frames.newFrame, kBandFrame, kBandFrame, frames.hasOld ? &frames.oldFrame : nullptr,
                           kBandFrame, kBandFrame, clip, frames.offsetClient);
    m_drawer->DetachDC();
    ShowInsertCursor(dc);
    ReleaseViewDC(dc);
}

void CScoreEditController::DrawRubberBandClamped(CPoint client, const tagDocPoint& point, const CRect& clientRect)
{
    MoveBandCorner(ClampToClient(client, point, clientRect));
    DrawBandFrames();
}

void CScoreEditController::DrawRubberBand()
{
    if (!m_band) return;
    m_band->ResetTrail();
    DrawBandFrames();
}

void CScoreEditController::ResetRubberBandTrail()
{
    if (m_band) m_band->ResetTrail();
}

// ---- collecting ----

void CScoreEditController::CollectMeasures(CScoreSelection& selection)
{
    // The layout is refreshed before the pages are asked what lies in the rectangle. The selection
    // must have been given its band with SetRect beforehand. The measures found page by page are
    // then widened to a block on the part's grid.
    Refresh();
    if (!m_part || !selection.IsDragging()) return;
    for (int i = 0; i < m_part->GetPageCount(); ++i)
        if (const CScorePage* page = m_part->GetPage(i)) page->SelectMeasuresInDragRect(&selection, *m_drawer);
    if (const CSystemManager* grid = m_part->GetGrid()) selection.WidenToBlock(*grid);
}

void CScoreEditController::CollectElements(CScoreSelection& selection, DWORD toolModeFlags, UINT tool, bool ctrl)
{
    Refresh();
    if (!m_part || !selection.IsDragging()) return;
    const DWORD flags = toolModeFlags & CScoreSelection::kToolModeMask;
    for (int i = 0; i < m_part->GetPageCount(); ++i)
        if (const CScorePage* page = m_part->GetPage(i))
            page->SelectItemsInDragRect(&selection, *m_drawer, flags, tool, ctrl ? 1 : 0);
}

// Gathers what is already marked in the score and sets no marks itself. A negative first means bar
// 0, a negative or too large last means the last bar, and a negative staff means all staves: with
// 12 bars, -1 and 20 become 0 to 11. With no bars the end is -1 and the loop does not run.
void CScoreEditController::CollectMarked(CScoreSelection& selection, int first, int last, int staff) const
{
    const CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    if (!grid) return;
    const int bars = grid->GetSystemCount();
    const int from = first < 0 ? 0 : first;
    const int to = last < 0 || last >= bars ? bars - 1 : last;
    CScoreObjectList objects;
    for (int j = from; j <= to; ++j) {
        CSystem* bar = grid->GetSystem(j);
        if (!bar) continue;
        // Time signatures and end barlines belong to the bar and not to one staff, so they are
        // considered only when no single staff was asked for.
        if (staff < 0) {
            if (bar->HasOwnTimeSignature() && bar->GetTimeSignature()) objects.push_back(bar->GetTimeSignature());
            if (CBarlineChunk* end = bar->GetEndBarline()) objects.push_back(end);
        }
        for (int s = 0; s < bar->GetMeasureCount(); ++s) {
            if (staff >= 0 && s != staff) continue;
            CMeasure* measure = bar->GetMeasure(s);
            if (!measure) continue;
            // The measure's symbols and the voice entries of its events: what the marks are set on.
            for (int c = 0; c < measure->GetChunkCount(); ++c) {
                CMeasureChunk* chunk = measure->GetChunk(c);
                if (!chunk) continue;
                objects.push_back(chunk);
                if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk))
                    for (int v = 0; v < CStaff::kVoices; ++v)
                        if (CDurationChunk* entry = event->GetVoiceEntry(v)) objects.push_back(entry);
            }
            // A wholly selected measure is added as a measure, besides those of its symbols that
            // carry a mark of their own.
            if (measure->IsWholeSelected()) selection.AppendMeasure(measure);
        }
    }
    // The list holds candidates, marked or not; the filter on the mark comes here, for bar
    // symbols, measure symbols and voice entries alike.
    for (CScoreObject* object : objects)
        if (object && object->IsSelected()) selection.AddObject(object);
}

// With everyMeasure the measures in the range are taken whether marked or not, and then marked by
// Apply; without it the selection is rebuilt from the marks already there. The range follows the
// same rules as in CollectMarked.
void CScoreEditController::RefillSelection(int first, int last, int staff, bool everyMeasure)
{
    Refresh();
    // Rectangle and bounds are saved here because assigning the fresh selection overwrites them.
    const CSelectionRect* rect = m_selection->GetRect();
    const CRect bounds = m_selection->GetBounds();
    m_selection->ClearItems();
    // A fresh selection: a gesture's pending selection is left to the gesture.
    CScoreSelection fresh;
    if (everyMeasure) {
        const CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
        const int bars = grid ? grid->GetSystemCount() : 0;
        const int from = first < 0 ? 0 : first;
        // Without a grid the bar count is 0, so this gives -1 and the loop below never touches the
        // null grid.
        const int to = last < 0 || last >= bars ? bars - 1 : last;
        for (int j = from; j <= to; ++j) {
            const CSystem* bar = grid->GetSystem(j);
            for (int s = 0; bar && s < bar->GetMeasureCount(); ++s)
                if (staff < 0 || s == staff) fresh.AppendMeasure(bar->GetMeasure(s));
        }
    } else {
        CollectMarked(fresh, first, last, staff);
    }
    *m_selection = fresh;
    if (everyMeasure) m_selection->Apply();
    // The old rectangle is given back only if it is still the live band; the bounds come after it
    // so that they have the last word.
    if (rect && rect == m_band.get()) m_selection->SetRect(rect);
    m_selection->SetBounds(bounds);
}

// ---- commit and selection commands ----

void CScoreEditController::CommitSelection(bool collectElements, bool collectMeasures)
{
    Refresh();
    if (!m_selection->IsEmpty()) {
        // A Ctrl right-drag adds to the marks already set.
        if (!m_addToMarks) DeselectPart();
        m_selection->ClearItems();
    }
    // A drag has already filled m_pending in OnMouseMove, and that result is taken over as it
    // stands. The two collect flags matter only when nothing is pending, for example when the
    // button is released without a move.
    ForgetStalePendingItems();
    if (!m_pending) {
        m_pending = std::make_unique<CScoreSelection>();
        m_pending->SetRect(m_band.get());
        if (collectElements) CollectElements(*m_pending, m_palette->GetToolMode(), m_palette->GetCurrentTool(), false);
        if (collectMeasures) CollectMeasures(*m_pending);
        // An empty result is dropped at once, so the main selection ends up empty and the function
        // returns before resolving or marking.
        if (m_pending->IsEmpty()) m_pending.reset();
    }
    DropMainSelection();
    if (m_pending) {
        *m_selection = *m_pending;
        m_pending.reset();
    }
    if (m_selection->IsEmpty()) return;
    if (m_band && m_selection->GetRect() == m_band.get()) m_band->UpdateDirection();
    // Elements are resolved against the palette before Apply, so the marks are set from the
    // resolved selection.
    m_selection->ResolveElements(*m_palette);
    m_selection->Apply();
}

// Gathers the selection again from the marks in the whole part, over all bars and staves, instead
// of relying on the items it held.
void CScoreEditController::RebuildSelection()
{
    Refresh();
    const CRect bounds = m_selection->GetBounds();
    RefillSelection(-1, -1, -1, false);
    m_selection->SetBounds(bounds);
}

void CScoreEditController::SelectRange(int first, int last, int staff)
{
    RefillSelection(first, last, staff, false);
    // The range keeps no rectangle.
    m_selection->SetRect(nullptr);
    m_selection->SetBounds(CRect(0, 0, 0, 0));
}

// Unlike SelectRange, this marks the measures of the range itself and keeps the selection's
// bounds.
void CScoreEditController::SelectAllIn(int first, int last, int staff) { RefillSelection(first, last, staff, true); }

// The main selection is replaced by the marked elements of the range. The controller keeps
// ownership of the result, and a later gesture changes its contents, so a caller that needs them
// longer should take CopySelection.
CScoreSelection* CScoreEditController::GetSelectionForTranspose(int first, int last, int staff)
{
    SelectRange(first, last, staff);
    return m_selection.get();
}

// The caller owns the copy; an empty selection gives null, which has to be checked.
std::unique_ptr<CScoreSelection> CScoreEditController::CopySelection()
{
    if (m_selection->IsEmpty()) return nullptr;
    return std::make_unique<CScoreSelection>(*m_selection);
}

void CScoreEditController::SelectAllOnPage()
{
    Refresh();
    if (!m_page) return;
    const int frame = m_drawer->PageFrameOf(m_page);
    const auto& frames = m_drawer->GetPageFrames();
    if (frame < 0 || frame >= static_cast<int>(frames.size())) return;
    const tagPageFrame& f = frames[static_cast<size_t>(frame)];
    // This command sets the bounds to the page's frame in pixels and leaves the items alone. The
    // band is detached first, so the bounds no longer go with a rubber band.
    if (m_selection->GetRect() == m_band.get()) m_selection->SetRect(nullptr);
    m_selection->SetBounds(CRect(m_drawer->ToPixels(f.left), m_drawer->ToPixels(f.top), m_drawer->ToPixels(f.right),
                                 m_drawer->ToPixels(f.bottom)));
}

void CScoreEditController::SelectEntirePart()
{
    Refresh();
    if (!m_selection->IsEmpty()) {
        DeselectPart();
        DropMainSelection();
    }
    DeselectPart();
    if (m_score) m_score->UnhighlightAll();
    if (m_part) m_part->UnhighlightAll();
    const CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    // What gets selected is the current line staff through all bars, not the other staves. The old
    // marks are cleared by this point, so without a current staff the command leaves nothing
    // selected.
    const int staff = grid && m_lineStaff ? grid->IndexOfStaff(m_lineStaff->GetStaff()) : -1;
    // Without a current staff there is no staff to select through.
    if (staff < 0) return;
    SelectAllIn(-1, -1, staff);
}

// ---- buttons ----

bool CScoreEditController::OnLeftButtonDown(const tagDocPoint& point, UINT flags)
{
    const bool ctrl = IsCtrlEdit(flags);
    Refresh();
    ShowPointerStatus(point);
    HitTestPage(point);
    TrackHover(point, ctrl);
    if (!m_lineStaff) return true;
    // Values of m_gesture used here: 0 none, 2 left drag selecting elements, 3 right drag
    // selecting measures, 6 left drag zooming to the band, 7 right click zooming out;
    // kGestureNudge is the nudge. The button-up handlers choose their work by it.
    m_gesture = 0;
    m_guide->eraseSkips = 1;
    // A Ctrl press has done its hover tracking above and starts no gesture or edit.
    if (ctrl) return true;
    // The mode bits are tested one by one, not as alternatives, so one press can run several of
    // the steps below.
    const DWORD mode = m_palette->GetToolMode();
    if (mode & kToolModeVoice) ChangeVoice(point);
    if ((mode & TOOLMODE_SELECT) && !IsFullPageDisplay()) {
        m_gesture = 2;
        m_addToMarks = false;
        if (!m_selection->IsEmpty()) {
            DeselectPart();
            DropMainSelection();
        }
        Refresh();
        DeselectPart();
        CommitSelection(true, false);
        AnchorBand(point);
    }
    if (mode & TOOLMODE_ZOOM) {
        m_gesture = 6;
        AnchorBand(point);
    } else {
        Refresh();
        if (m_part) m_part->UnhighlightAll();
    }
    if (mode & TOOLMODE_NUDGE) BeginNudge(point);
    const bool hiddenSymbols = (mode & TOOLMODE_HIDDEN_SYMBOLS) != 0;
    // An opened dialog uses up the press, so the same click does not also toggle the symbol's
    // hidden state below.
    if ((mode & TOOLMODE_PROPERTIES) && hiddenSymbols && OpenElementDialog(point)) return true;
    if ((mode & TOOLMODE_INSERT) && hiddenSymbols) ToggleHidden(point);
    if ((mode & TOOLMODE_PROPERTIES) && !hiddenSymbols) OpenElementDialog(point);
    // With hidden symbols on, an insert click toggles visibility instead of entering, while delete
    // mode still goes to ApplyEntryClick.
    if ((((mode & TOOLMODE_INSERT) && !hiddenSymbols) || (mode & TOOLMODE_DELETE)) && !IsGraphEditing())
        ApplyEntryClick(point);
    return true;
}

void CScoreEditController::OnRightButtonDown(const tagDocPoint& point, UINT flags)
{
    Refresh();
    HitTestPage(point);
    TrackHover(point, false);
    if (!m_lineStaff || IsGraphEditing()) return;
    m_gesture = 0;
    m_guide->eraseSkips = 1;
    const DWORD mode = m_palette->GetToolMode();
    // Nothing zooms yet; OnRightButtonUp does it at the release point.
    if (mode & TOOLMODE_ZOOM) m_gesture = 7;
    if (!(mode & TOOLMODE_SELECT) || IsFullPageDisplay()) return;
    m_gesture = 3;
    // With Ctrl the block is added to the marks already set: nothing is cleared.
    m_addToMarks = (flags & MK_CONTROL) != 0;
    if (!m_selection->IsEmpty() && !m_addToMarks) {
        DeselectPart();
        DropMainSelection();
    }
    EnsureValid();
    if (!m_addToMarks) DeselectPart();
    // The band has to be anchored before the commit, which collects the measures under it.
    AnchorBand(point);
    CommitSelection(false, true);
    if (!m_selection->IsEmpty()) {
        m_selection->SetRect(m_band.get());
        CollectMeasures(*m_selection);
    }
    NotifyViews();
    StartViewTimer(TIMER_CONTROLLER_REFRESH, kRefreshPeriod);
}

void CScoreEditController::OnLeftButtonUp(const tagDocPoint& point)
{
    Refresh();
    if (m_gesture == 2) {
        // The commit needs the band and the pending selection, so it comes before EndBandGesture
        // deletes the band.
        CommitSelection(true, false);
        m_selection->Apply();
        EndBandGesture();
        if (m_part) m_part->UnhighlightAll();
    } else if (m_gesture == 6) {
        if (m_band && m_view) {
            const CSelectionRect::Point& a = m_band->GetAnchor();
            const CSelectionRect::Point& c = m_band->GetCurrent();
            // The corners are passed in drag order, anchor first: after a drag to the left, the
            // left value is larger than the right one.
            m_view->ZoomToRect(CRect(a.x, a.y, c.x, c.y), CRect(a.xUnits, a.yUnits, c.xUnits, c.yUnits), 0);
        }
        EndBandGesture();
    } else if (m_gesture == kGestureNudge) {
        FinishNudge(point);
    }
    StopViewTimer(TIMER_CONTROLLER_AUTOSCROLL);
    m_gesture = 0;
    m_addToMarks = false;
    m_guide->eraseSkips = 3;
    // Done last, after FinishNudge and the commit have had their chance to end their own actions.
    CloseOpenLevels();
}

void CScoreEditController::OnRightButtonUp(const tagDocPoint& point)
{
    Refresh();
    // The factor is 1 / sqrt(2), so two right clicks halve the zoom: 100 % becomes about 71 %,
    // then 50 %.
    if (m_gesture == 7 && m_view) m_view->ZoomAbout(point.units.x, point.units.y, kZoomOutFactor);
    // A right release during a left drag (gesture 2) also lands here and commits measures instead
    // of elements.
    if (m_gesture == 2 || m_gesture == 3) {
        m_selection->ClearItems();
        m_selection->SetRect(m_band.get());
        CommitSelection(false, true);
        m_selection->Apply();
        EndBandGesture();
        if (m_part) m_part->UnhighlightAll();
    }
    StopViewTimer(TIMER_CONTROLLER_AUTOSCROLL);
    StopViewTimer(TIMER_CONTROLLER_REFRESH);
    NotifyViews();
    m_gesture = 0;
    m_addToMarks = false;
    m_guide->eraseSkips = 3;
    CloseOpenLevels();
}

// ---- moves ----

bool CScoreEditController::OnMouseMove(const tagDocPoint& point, UINT flags)
{
    Refresh();
    ShowPointerStatus(point);
    // The guide moves (its shown mark erased first) or goes.
    MoveInsertCursor(point);
    // With no gesture running the move just tracks the hover; the result tells the caller whether
    // the page or the staff under the pointer changed.
    if (m_gesture == 0) {
        m_lastMouse = point;
        const bool pageChanged = HitTestPage(point);
        const bool staffChanged = TrackHover(point, IsCtrlEdit(flags));
        UpdateStemDirection(point);
        return pageChanged || staffChanged;
    }
    // The right-click zoom and the nudge do their work on release, so a move only records the
    // position.
    if (m_gesture != 2 && m_gesture != 3 && m_gesture != 6) {
        m_lastMouse = point;
        return false;
    }
    m_lastMouse = point;
    const CPoint scroll = m_view ? m_view->GetScrollPosition() : CPoint(0, 0);
    // Document pixels minus the scroll position give client pixels, the same origin as the
    // rectangle from GetGestureClientRect.
    const CPoint client(point.pixels.x - scroll.x, point.pixels.y - scroll.y);
    const CRect clientRect = GetGestureClientRect();
    RestartAutoscroll(client);
    // The corner moves first, so that what is collected is what the band shows.
    MoveBandCorner(ClampToClient(client, point, clientRect));
    if (m_gesture != 6) {
        // Must precede Difference, which would otherwise compare against items of an older
        // snapshot.
        ForgetStalePendingItems();
        if (!m_pending) m_pending = std::make_unique<CScoreSelection>();
        CScoreSelection dragged;
        dragged.SetRect(m_band.get());
        if (m_gesture == 2) {
            CollectElements(dragged, m_palette->GetToolMode(), m_palette->GetCurrentTool(), IsCtrlEdit(flags));
        } else {
            CollectMeasures(dragged);
            StartViewTimer(TIMER_CONTROLLER_REFRESH, kRefreshPeriod);
        }
        // The content is collected afresh on each move. What was pending but is no longer inside
        // loses its highlight: if A and B were pending and the band now holds B and C, A is
        // cleared, and B and C are drawn highlighted.
        const CScoreSelection left = m_pending->Difference(dragged);
        left.DrawHighlight(*this, false);
        dragged.DrawHighlight(*this, true);
        *m_pending = dragged;
    }
    DrawBandFrames();
    return false;
}

bool CScoreEditController::OnMouseLeave()
{
    Refresh();
    // The highlight is removed while the hot item is still known; the move below tracks the hover
    // again at a point off the page.
    if (CScreenItem* hot = GetHotItem()) DrawItemHighlight(hot, false, true);
    tagDocPoint outside;
    outside.pixels = CPoint(-1, -1);
    outside.units = CPoint(-1, -1);
    return OnMouseMove(outside, 0);
}

// Without all, just the band and the gesture state go; with it, the pending highlight, the main
// selection and its marks go too.
void CScoreEditController::CancelGesture(bool all)
{
    Refresh();
    if (all) {
        ForgetStalePendingItems();
        if (m_pending) {
            m_pending->DrawHighlight(*this, false);
            m_pending.reset();
        }
        if (!m_selection->IsEmpty()) {
            DeselectPart();
            DropMainSelection();
            if (m_part) m_part->UnhighlightAll();
        }
    }
    // The band's frame goes from the window with it.
    if (m_band && !m_band->IsFirstDrawing()) {
        // Moving the corner back onto the anchor shrinks the band to nothing, so drawing it once
        // more replaces the old frame with an empty one. A band not drawn yet has left nothing on
        // the window and skips this. It has to happen before DeleteBand.
        m_band->MoveTo(m_band->GetAnchor().x, m_band->GetAnchor().y, m_band->GetAnchor().xUnits,
                       m_band->GetAnchor().yUnits);
        DrawBandFrames();
    }
    DeleteBand();
    m_gesture = 0;
    m_addToMarks = false;
    m_guide->eraseSkips = 1;
}

// The editing controller: construction, cursor validation, accessors and navigation.
#include "view/ScoreEditController.h"

#include "platform/gdi/CDC.h"
#include "platform/ui/DocView.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/InsertCursor.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/SystemManager.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/ScoreSelection.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <climits>

// The score may be null: the drawer then gets no text styles and no document. The guide is made in
// the body because it needs the finished drawer.
CScoreEditController::CScoreEditController(CScore* score, COperationTransaction* transaction, CKantorel4View* view)
    : m_score(score), m_transaction(transaction), m_view(view), m_palette(&GetPaletteManager()),
      m_drawer(std::make_unique<CScoreDrawer>(score ? &score->GetTextStyles() : nullptr)),
      m_selection(std::make_unique<CScoreSelection>())
{
    if (m_score) m_drawer->SetDocument(m_score->GetDocProperties());
    m_guide = std::make_unique<CInsertCursorDrawer>(m_drawer.get());
    m_guide->Reset();
}

CScoreEditController::~CScoreEditController()
{
    // The guide was given the drawer's raw pointer, so it is destroyed first, whatever the order
    // of the members.
    m_guide.reset();
    m_imageCache.clear();
    m_drawer.reset();
}

tagDocPoint CScoreEditController::MakeDocPoint(CPoint pixels, double zoom)
{
    // Written as a negated comparison so that NaN falls back to 100 too, along with zero and
    // negative zooms; the divisions below need a positive value.
    if (!(zoom > 0)) zoom = 100.0;
    tagDocPoint point;
    point.pixels = pixels;
    // At 200 percent, pixel 300 is unit 150. The cast drops the fraction towards zero.
    point.units = CPoint(static_cast<int>(pixels.x * 100.0 / zoom), static_cast<int>(pixels.y * 100.0 / zoom));
    return point;
}

tagDocPoint CScoreEditController::DocPointOf(CPoint pixels) const { return MakeDocPoint(pixels, GetZoom()); }

double CScoreEditController::GetZoom() const { return m_drawer->GetZoomPercent(); }

void CScoreEditController::SetZoom(double zoom)
{
    m_drawer->SetZoomPercent(zoom);
    // Zero differs from a change counter that has moved, so the next Refresh lays the score out at
    // the new zoom.
    m_snapshot = 0;
    RebuildImageCache();
}

void CScoreEditController::RebuildImageCache()
{
    // Clearing comes before the pane test, so a pane that is not the scan pane ends up with an
    // empty cache.
    m_imageCache.clear();
    // The scan pane draws the scanned pages through the cache, which fills as pages are drawn.
    if (IsScanPane() && m_score) m_score->PreparePageImageCache(m_imageCache);
}

bool CScoreEditController::IsScanPane() const { return m_view && m_view->IsScanPane(); }

bool CScoreEditController::IsFullPageDisplay() const { return m_view && m_view->IsInPrintPreview(); }
bool CScoreEditController::IsNudgeMode() const { return m_palette->IsMode(TOOLMODE_NUDGE); }
bool CScoreEditController::IsHiddenSymbolsMode() const { return m_palette->IsMode(TOOLMODE_HIDDEN_SYMBOLS); }
bool CScoreEditController::IsPropertiesMode() const { return m_palette->IsMode(TOOLMODE_PROPERTIES); }

// ---- validation ----

bool CScoreEditController::ValidateCursor()
{
    // Brings the cursor's indices back into range, fetches the part, page, line and line staff
    // from them, lays out the score and records its change counter. The indices carry the cursor
    // across a change; the pointers are fetched anew each time. Without a score, page or line it
    // returns false and leaves the snapshot alone, so the cursor still counts as stale.
    if (!m_score) return false;
    const int n = m_score->GetPageCount();
    // NextPage may leave the index one past the end: with 5 pages, 5 becomes 4. With no pages it
    // becomes -1 and the call fails below.
    if (m_pageIndex >= n) m_pageIndex = n - 1;
    // A score that had no page when the cursor was last placed starts on its first page.
    if (m_pageIndex < 0 && n > 0) m_pageIndex = 0;
    if (m_pageIndex < 0) return false;
    m_page = m_score->GetPage(m_pageIndex);
    if (!m_page) return false;
    m_part = m_page->GetPart();
    m_partIndex = m_score->IndexOfPart(m_part);
    const int lines = m_page->GetLineCount();
    if (lines <= 0) return false;
    // With 6 lines, an index of 9 becomes 5, so a cursor on a page that lost lines moves to its
    // last one.
    if (m_lineIndex >= lines) m_lineIndex = lines - 1;
    if (m_lineIndex < 0) m_lineIndex = 0;
    m_line = m_page->GetLine(m_lineIndex);
    const int staves = m_line ? m_line->GetLineStaffCount() : 0;
    // There is no lower clamp here: an index of -1 stays and gives a null line staff, so a valid
    // cursor may have none. A line without staves sets the index to -1 as well.
    if (m_lineStaffIndex >= staves) m_lineStaffIndex = staves - 1;
    m_lineStaff = m_lineStaffIndex >= 0 && m_line ? m_line->GetLineStaff(m_lineStaffIndex) : nullptr;
    m_drawer->Reset(m_score->GetPageMode());
    m_score->LayoutAll(*m_drawer);
    // Read after the layout, so that a change of the counter during it would not be taken for a
    // later edit.
    m_snapshot = m_score->GetChangeCounter();
    DropHotItem();
    // Picked items of the earlier layout are released with it.
    m_selection->ClearItems();
    return true;
}

// Costs one comparison when the score has not changed. If validation fails, the snapshot still
// differs and the next call tries again.
void CScoreEditController::Refresh()
{
    if (m_score && m_score->GetChangeCounter() != m_snapshot) ValidateCursor();
}

// Refresh with an answer: true when the layout already matches the change counter or validation
// succeeds. A counter of 0 matches a zero snapshot without any validation, so callers test the
// page pointer as well.
bool CScoreEditController::EnsureValid()
{
    if (m_score && m_snapshot == m_score->GetChangeCounter()) return true;
    return ValidateCursor();
}

void CScoreEditController::UpdateLayout()
{
    if (!m_score) return;
    // The layout releases the hot item's record, after which its element could no longer be found
    // to lose the highlight: the hot item is dropped while it still names its element.
    DropHotItem();
    m_score->Recalc(m_part);
    Refresh();
}

// Forces a validation after the cursor's own indices have moved, which the change counter does not
// show. A score whose counter is still 0 is skipped.
void CScoreEditController::Revalidate()
{
    m_snapshot = 0;
    if (m_score && m_score->GetChangeCounter() != 0) ValidateCursor();
}

// ---- accessors ----

void CScoreEditController::SetHotItem(const CScreenItem* item)
{
    // The hot item is remembered by pool, index and element instead of by its address, because a
    // layout may release the record. A null item clears all three.
    m_hotPool = item ? item->pool : nullptr;
    m_hotIndex = item ? item->index : -1;
    m_hotElement = item ? item->element : nullptr;
}

void CScoreEditController::DropHotItem()
{
    // The highlight is taken off first; once the three values are cleared, the item can no longer
    // be found.
    if (CScreenItem* hot = GetHotItem()) hot->Unhighlight();
    SetHotItem(nullptr);
}

CScreenItem* CScoreEditController::GetHotItem() const
{
    CScreenItem* item = m_hotPool ? m_hotPool->Get(m_hotIndex) : nullptr;
    // The index may by now name a released or reused record. It counts as the hot item just when
    // its pool and element still match the remembered ones; otherwise the answer is null.
    return item && item->pool == m_hotPool && item->element && item->element == m_hotElement ? item : nullptr;
}

// Refreshes before answering, as GetPage, GetPageLine and GetLineStaff do, so the pointer belongs
// to the current layout. Fetch it again after an edit instead of keeping it.
CPart* CScoreEditController::GetPart()
{
    Refresh();
    return m_part;
}

CScorePage* CScoreEditController::GetPage()
{
    Refresh();
    return m_page;
}

CPageLine* CScoreEditController::GetPageLine()
{
    Refresh();
    return m_line;
}

CLineStaff* CScoreEditController::GetLineStaff()
{
    Refresh();
    return m_lineStaff;
}

int CScoreEditController::GetPartIndex()
{
    Refresh();
    return m_partIndex;
}

int CScoreEditController::GetPartCount() const { return m_score ? m_score->GetPartCount() : 0; }

int CScoreEditController::GetPageCount() const { return m_score ? m_score->GetPageCount() : 0; }

bool CScoreEditController::IsLastPage()
{
    Refresh();
    // The cursor's page index runs through the whole score, not the part: with 5 pages, index 4 is
    // the last.
    return GetPageCount() == m_pageIndex + 1;
}

// The index within the part, from 0, as opposed to the page's GetIndex, which counts through the
// score. A null page gives 0, the same as a part's first page.
int CScoreEditController::IndexOfPageInPart(const CScorePage* page) const { return page ? page->GetPageIndex() : 0; }

int CScoreEditController::PartFirstPageIndex(const CPart* part) const
{
    const CScorePage* first = part ? part->GetPage(0) : nullptr;
    return first ? first->GetIndex() : -1;
}

int CScoreEditController::GetPageNumberInPart()
{
    Refresh();
    return IndexOfPageInPart(m_page);
}

bool CScoreEditController::GetPageImageSource(std::string& path, int& page)
{
    Refresh();
    // Without a part or page the test stops early and both output arguments keep their values.
    return m_part && m_page && m_part->GetPageImageSource(IndexOfPageInPart(m_page), path, page);
}

int CScoreEditController::GetPartPageCount()
{
    Refresh();
    return m_part ? m_part->GetPageCount() : 0;
}

CSize CScoreEditController::GetPageSize()
{
    if (!EnsureValid() || !m_page) return CSize(0, 0);
    return m_page->GetSize();
}

CString CScoreEditController::GetPageName()
{
    if (!EnsureValid() || !m_page) return CString("?");
    return CString(m_page->GetFormat().GetName().c_str());
}

CSize CScoreEditController::GetCanvasExtent()
{
    Refresh();
    return CSize(m_drawer->ToPixels(m_drawer->GetCanvasWidth()), m_drawer->ToPixels(m_drawer->GetCanvasHeight()));
}

CPoint CScoreEditController::GetPageOrigin(bool inPixels)
{
    if (!EnsureValid() || !m_page) return CPoint(0, 0);
    // The frame is looked up from the page itself, and an answer outside the frame list gives the
    // origin 0, 0.
    const int frame = m_drawer->PageFrameOf(m_page);
    const auto& frames = m_drawer->GetPageFrames();
    if (frame < 0 || frame >= static_cast<int>(frames.size())) return CPoint(0, 0);
    const tagPageFrame& f = frames[static_cast<size_t>(frame)];
    if (inPixels) return CPoint(m_drawer->ToPixels(f.left), m_drawer->ToPixels(f.top));
    return CPoint(f.left, f.top);
}

CPoint CScoreEditController::GetCursorPageOrigin() const
{
    // Being const, this does not refresh: it answers from the last layout and takes the cursor's
    // page index directly as the frame index.
    const auto& frames = m_drawer->GetPageFrames();
    if (m_pageIndex < 0 || m_pageIndex >= static_cast<int>(frames.size())) return CPoint(0, 0);
    const tagPageFrame& f = frames[static_cast<size_t>(m_pageIndex)];
    return CPoint(m_drawer->ToPixels(f.left), m_drawer->ToPixels(f.top));
}

void CScoreEditController::GetPartVoiceUsage(int table[100][4])
{
    // Zeroed before anything can return, so a missing part or grid gives an empty table and rows
    // past the part's staves read as unused.
    for (int s = 0; s < 100; ++s)
        for (int v = 0; v < 4; ++v) table[s][v] = 0;
    Refresh();
    const CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    if (!grid) return;
    CSystemManager::VoiceTable usage{};
    grid->GetVoiceUsage(usage);
    // The grid's table is flat, with staff s starting at s * kVoiceColumns. Staves beyond 100 are
    // dropped to fit the caller's table.
    const int staves = std::min<int>(100, static_cast<int>(usage.size()) / CSystemManager::kVoiceColumns);
    for (int s = 0; s < staves; ++s)
        for (int v = 0; v < 4; ++v) table[s][v] = usage[static_cast<size_t>(s * CSystemManager::kVoiceColumns + v)];
}

void CScoreEditController::GetLineVoiceUsage(int table[100][4])
{
    for (int s = 0; s < 100; ++s)
        for (int v = 0; v < 4; ++v) table[s][v] = 0;
    Refresh();
    if (m_line) m_line->CollectVoiceUsage(table);
}

// ---- navigation ----

void CScoreEditController::FinishNavigation()
{
    // Moving the cursor does not change the score, so Refresh alone would see nothing to do. The
    // scroll follows because it needs the new line.
    Revalidate();
    ScrollToLine(0, nullptr);
}

void CScoreEditController::NextPage()
{
    // Moves the index without a range test and leaves the rest to the next Refresh, where
    // ValidateCursor limits it. Unlike GoToNextPage it keeps the line index and does not scroll.
    Refresh();
    ++m_pageIndex;
    m_snapshot = 0;
}

void CScoreEditController::PreviousPage()
{
    Refresh();
    if (m_pageIndex > 0) {
        --m_pageIndex;
        m_snapshot = 0;
    }
}

bool CScoreEditController::HasPreviousPart()
{
    Refresh();
    return m_partIndex > 0;
}

bool CScoreEditController::HasPreviousPage()
{
    Refresh();
    // In a part after the first the answer is yes at once; in the first part the page's place
    // within it decides.
    return m_partIndex >= 1 || IndexOfPageInPart(m_page) > 0;
}

bool CScoreEditController::HasPreviousLine()
{
    Refresh();
    return m_partIndex > 0 || IndexOfPageInPart(m_page) > 0 || (m_page && !m_page->IsFirstLine(m_line));
}

bool CScoreEditController::HasNextPage()
{
    Refresh();
    const int pages = m_part ? m_part->GetPageCount() : 0;
    return m_partIndex < GetPartCount() - 1 || IndexOfPageInPart(m_page) < pages - 1;
}

bool CScoreEditController::HasNextLine()
{
    Refresh();
    return HasNextPage() || (m_page && !m_page->IsLastLine(m_line));
}

bool CScoreEditController::HasNextPart()
{
    Refresh();
    return m_partIndex < GetPartCount() - 1;
}

void CScoreEditController::GoToPreviousPart()
{
    if (!HasPreviousPart()) return;
    // The target is the page just before this part's first one, so the cursor lands on the last
    // page that precedes the part, on its first line.
    const int first = PartFirstPageIndex(m_part);
    if (first <= 0) return;
    m_pageIndex = first - 1;
    m_lineIndex = 0;
    FinishNavigation();
}

void CScoreEditController::GoToPreviousPage()
{
    // HasPreviousPage also says yes on the score's first page when the parts before it have no
    // pages; the index test keeps the cursor from going below 0.
    if (!HasPreviousPage() || m_pageIndex <= 0) return;
    --m_pageIndex;
    m_lineIndex = 0;
    FinishNavigation();
}

void CScoreEditController::GoToPreviousLine()
{
    Refresh();
    const bool firstLine = !m_page || m_page->IsFirstLine(m_line);
    if (m_partIndex == 0 && IndexOfPageInPart(m_page) == 0 && firstLine) return;
    if (firstLine) {
        if (m_pageIndex <= 0) return;
        --m_pageIndex;
        // The earlier page's line count is not looked up here: ValidateCursor cuts INT_MAX down to
        // its last line.
        m_lineIndex = INT_MAX;
    } else {
        --m_lineIndex;
    }
    FinishNavigation();
}

void CScoreEditController::GoToNextLine()
{
    Refresh();
    // A missing page counts as the last line, so the cursor can then leave just towards a next
    // page.
    const bool lastLine = !m_page || m_page->IsLastLine(m_line);
    if (!HasNextPage() && lastLine) return;
    if (lastLine) {
        ++m_pageIndex;
        m_lineIndex = 0;
    } else {
        ++m_lineIndex;
    }
    FinishNavigation();
}

void CScoreEditController::GoToNextPage()
{
    if (!HasNextPage()) return;
    ++m_pageIndex;
    m_lineIndex = 0;
    FinishNavigation();
}

void CScoreEditController::GoToNextPart()
{
    if (!HasNextPart() || !m_part) return;
    // Page indices run on from part to part, so the one after this part's last page is where the
    // next part begins.
    const CScorePage* last = m_part->GetPage(m_part->GetPageCount() - 1);
    if (!last) return;
    m_pageIndex = last->GetIndex() + 1;
    m_lineIndex = 0;
    FinishNavigation();
}

// The kind says what the number means: 0 a part, 1 a page of the score, 2 a measure number within
// the current part. Parts and pages count from 1. The target is worked out in locals first, so a
// failed search does not move the cursor; another kind leaves the page at -1 and fails.
bool CScoreEditController::GoTo(int kind, int number)
{
    Refresh();
    if (!m_score) return false;
    int page = -1;
    int line = 0;
    if (kind == 0) {
        if (number < 1 || number > m_score->GetPartCount()) return false;
        page = PartFirstPageIndex(m_score->GetPart(number - 1));
    } else if (kind == 1) {
        if (number < 1 || number > m_score->GetPageCount()) return false;
        page = number - 1;
    } else if (kind == 2) {
        if (!m_part) return false;
        // The test of page in the condition ends the search at the first page with a matching
        // line.
        for (int i = 0; i < m_part->GetPageCount() && page < 0; ++i) {
            const CScorePage* candidate = m_part->GetPage(i);
            if (const CPageLine* found = candidate ? candidate->FindLineByMeasureNumber(number) : nullptr) {
                page = candidate->GetIndex();
                line = candidate->IndexOfLine(found);
            }
        }
    }
    // A part without pages, or a measure that no line carries: the cursor stays.
    if (page < 0 || line < 0) return false;
    m_pageIndex = page;
    m_lineIndex = line;
    FinishNavigation();
    return true;
}

void CScoreEditController::FollowItem(CScreenItem* item, bool samePartOnly, const CRect* visible)
{
    Refresh();
    if (!item || !item->lineStaff || !m_score) return;
    CPageLine* line = item->lineStaff->GetPageLine();
    CScorePage* page = line ? line->GetPage() : nullptr;
    if (!page) return;
    if (samePartOnly && page->GetPart() != m_part) return;
    const int pageIndex = m_score->IndexOfPage(page);
    if (pageIndex < 0) return;
    m_pageIndex = pageIndex;
    m_lineIndex = page->IndexOfLine(line);
    m_lineStaffIndex = line->IndexOfLineStaff(item->lineStaff);
    // Read before Revalidate, whose layout may release the item's record; the item must not be
    // used after that.
    const int left = item->left;
    Revalidate();
    ScrollToLine(left, visible);
}

// The offset is in score units and scaled by the zoom, while the visible rectangle is in pixels.
// Without a rectangle the view goes straight to the line's corner; with one it stays put where the
// line is already in view.
void CScoreEditController::ScrollToLine(int offset, const CRect* visible)
{
    Refresh();
    if (!m_line || !m_view) return;
    CLineStaff* first = m_line->GetFirstLineStaff();
    CLineStaff* last = m_line->GetLastLineStaff();
    if (!first || !last) return;
    const CPoint f = m_drawer->GetLineStaffCorner(first);
    const CPoint l = m_drawer->GetLineStaffCorner(last);
    // Twice the height of the last staff leaves one staff height of room beneath the line.
    const int bottom = l.y + 2 * m_drawer->GetLineStaffHeight(last);
    const double zoom = GetZoom();
    int x = f.x + static_cast<int>(offset * zoom / 100);
    int y = f.y;
    if (!visible) {
        m_view->ScrollToPosition(x, y);
        return;
    }
    // The line staff's left x on its page.
    int staffLeft = 0;
    if (m_lineStaff) {
        // Taking off the frame's left edge turns the value into a distance from the page, and the
        // bounds test guards the lookup against a page without a frame.
        staffLeft = LineStaffLeft(m_lineStaff);
        const int frame = m_drawer->PageFrameOf(m_page);
        if (frame >= 0 && frame < static_cast<int>(m_drawer->GetPageFrames().size()))
            staffLeft -= m_drawer->GetPageFrames()[static_cast<size_t>(frame)].left;
    }
    // A tenth of the visible width stays free on the left: 80 pixels of 800.
    x = f.x + static_cast<int>(offset * zoom / 100) + static_cast<int>(staffLeft * zoom / 100) - visible->Width() / 10;
    // A target already in view keeps the present horizontal position, so following items does not
    // shift the page sideways.
    if (x > visible->left && x < visible->right) x = m_view->GetScrollPosition().x;
    y = visible->top;
    if (f.y < visible->top || bottom > visible->bottom) {
        const int height = visible->Height();
        // When the line fits, a sixth of the spare height goes above it: height 900 and a line of
        // 600 give (900 - 600) / 6 = 50. A line that does not fit starts at the window's top.
        y = height > bottom - f.y ? f.y - (height - (bottom - f.y)) / 6 : f.y;
    }
    if (x == visible->left && y == visible->top) return;
    m_view->ScrollToPosition(x, y);
}

// ---- graphical controllers ----

void CScoreEditController::SetGraphDisplayMode(int mode)
{
    // The mode takes the low four bits and the high four are kept: 0x52 with mode 3 becomes 0x53.
    m_graphDisplay = static_cast<BYTE>((m_graphDisplay & 0xF0) | (mode & 0x0F));
    const int shown = mode & 0x0F;
    // The tools must be saved before the group is set to 0, or the cleared state would be what
    // RestoreTools brings back. Modes above 3 leave the tools alone.
    if (shown == 2 || shown == 3) {
        m_palette->SaveTools();
        m_palette->SetToolMode(TOOLMODE_GROUP, 0);
        m_palette->ResetButtonFlags(true);
    } else if (shown == 0 || shown == 1) {
        m_palette->RestoreTools();
    }
    m_palette->RefreshCursor(IsGraphEditing());
}

// ---- timers ----

void CScoreEditController::OnTimer(UINT_PTR id)
{
    // Works as a one-shot: the first tick updates the views and then stops the timer.
    if (id == TIMER_CONTROLLER_REFRESH) {
        NotifyViews();
        if (m_view && m_view->m_hWnd) m_view->KillTimer(TIMER_CONTROLLER_REFRESH);
        return;
    }
    if (id != TIMER_CONTROLLER_AUTOSCROLL || !m_view) return;
    Refresh();
    const CPoint scroll = m_view->GetScrollPosition();
    // Client points and the area they fall in both leave the ruler bands out.
    const CRect client = GetGestureClientRect();
    // The remembered mouse point includes the scroll offset; taking it off gives the point within
    // the window.
    const CPoint c(m_lastMouse.pixels.x - scroll.x, m_lastMouse.pixels.y - scroll.y);
    int dx = 0, dy = 0;
    // The step is half the distance past the edge, so the view moves faster the farther out the
    // mouse is: 30 pixels give 15 a tick, and 1 pixel gives 0. At either end of the range no step
    // is taken.
    if (c.x < client.left && scroll.x != 0)
        dx = (c.x - client.left) / 2;
    else if (c.x > client.right && scroll.x < m_view->GetScrollLimitPixels(SB_HORZ))
        dx = (c.x - client.right) / 2;
    if (c.y < client.top && scroll.y != 0)
        dy = (c.y - client.top) / 2;
    else if (c.y > client.bottom && scroll.y < m_view->GetScrollLimitPixels(SB_VERT))
        dy = (c.y - client.bottom) / 2;
    if (!dx && !dy) return;
    // Thumb-track requests: the scroll view moves on them (a thumb position would be ignored).
    if (dx) m_view->ScrollToX(SB_THUMBTRACK, scroll.x + dx);
    if (dy) m_view->ScrollToY(SB_THUMBTRACK, scroll.y + dy);
    // The view may move less than asked near its limits, so the real movement is measured. Adding
    // it to the mouse point keeps that point at the same place in the window while the score moves
    // under it.
    const CSize moved = m_view->GetScrollPosition() - scroll;
    m_lastMouse = MakeDocPoint(m_lastMouse.pixels + moved, GetZoom());
    if (moved.cx || moved.cy) {
        // This has to come before UpdateWindow, which paints at once instead of waiting for the
        // message queue. The band is drawn after that, over the fresh picture.
        m_view->SkipOverlaysOnce();
        if (m_view->m_hWnd) m_view->UpdateWindow();
        // The band follows the scrolled point, its corner kept inside the window.
        if (m_band) {
            const CPoint now = m_view->GetScrollPosition();
            DrawRubberBandClamped(CPoint(m_lastMouse.pixels.x - now.x, m_lastMouse.pixels.y - now.y), m_lastMouse, client);
        }
    }
}

void CScoreEditController::NotifyViews()
{
    // A null sender leaves no view out of the update, so this controller's own view is told too.
    if (m_view && m_view->GetDocument()) m_view->GetDocument()->UpdateAllViews(nullptr, 0);
}

// The editing controller: painting, the hot item under the mouse and its highlight, the insertion
// guide, and the mapping of points onto the scanned pages.
#include "view/ScoreEditController.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/CDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/InsertCursor.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/Chunk.h"
#include "score/model/Measure.h"
#include "score/model/Score.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/ScoreView.h"

namespace {

// The tool-mode bits the elements' tool test receives.
constexpr DWORD kToolTestMask = 0x31BF58;
// The middle line of a five-line staff: positions above it get stems down.
constexpr int kMiddleLineWord = 0x88004;
// Drawing a removed highlight this often in the page colour takes its edges off.
constexpr int kEraseRepeats = 10;

} // namespace

// Gives zero without a line staff. That is also a possible coordinate, so a caller that must tell
// the two apart has to test the pointer first.
int CScoreEditController::LineStaffLeft(const CLineStaff* lineStaff)
{
    return lineStaff ? lineStaff->GetDrawnGeometry().left : 0;
}

int CScoreEditController::LineStaffRight(const CLineStaff* lineStaff)
{
    return lineStaff ? lineStaff->GetDrawnGeometry().right : 0;
}

// Asks the palette, and is used while tracking the mouse. IsLineStaffActive makes its own key test
// instead, as painting must leave the tool mode alone.
bool CScoreEditController::StaffLocked() { return m_palette->IsModeHeld(); }

// May return null, and each context obtained here has to be given back through ReleaseViewDC.
CDC* CScoreEditController::GetViewDC() { return m_view ? m_view->GetClippedDC() : nullptr; }

// A null context is accepted, so callers can release without testing whether they got one.
void CScoreEditController::ReleaseViewDC(CDC* dc)
{
    if (m_view && dc) m_view->ReleaseDC(dc);
}

// ---- painting ----

void CScoreEditController::Draw(CDC& dc, const CRect& visible)
{
    if (!m_score) return;
    if (!EnsureValid()) {
        // A page without lines still shows: the pages are laid out without moving the cursor.
        if (m_score->GetPageCount() == 0) return;
        m_drawer->Reset(m_score->GetPageMode());
        m_score->LayoutAll(*m_drawer);
    }
    // The full page display is drawn like print, and it also follows the colour setting:
    // monochrome needs both a print-like target and colour printing switched off. Ordinary editing
    // is always drawn in colour.
    const bool printLike = dc.IsPrinting() || IsFullPageDisplay();
    const bool monochrome = !AppGetBool(PROP_PRINT_COLORS) && printLike;
    m_drawer->Attach(&dc, monochrome, printLike);
    const IPropertiesOwner* doc = m_score->GetDocProperties();
    m_drawer->SetOverlapNotes(doc && doc->GetInt(PROP_REHEARSAL_MARK_TYPE) == 1);
    // Only the two lowest bits count: 1, 2 and 3 switch the colouring on, while 4 alone does not.
    m_drawer->SetVoiceColouring((AppGetHiddenDword(PROP_VOICE_COLORING) & 3) != 0);
    m_score->DrawPages(*m_drawer, this, &visible);
    // Attach and DetachDC form a pair, so the drawer keeps no context that belongs to the caller.
    m_drawer->DetachDC();
}

void CScoreEditController::DrawPageImages(CDC& dc, const CRect& visible)
{
    if (!m_score) return;
    Refresh();
    // The cache is prepared again when its size differs from the number of parts, for instance 2
    // entries for 3 parts. This also covers the first call for a score with parts, when the cache
    // is still empty.
    if (m_imageCache.size() != static_cast<size_t>(m_score->GetPartCount())) m_score->PreparePageImageCache(m_imageCache);
    m_drawer->Attach(&dc, false, false);
    m_score->DrawPageImages(*m_drawer, &visible, m_imageCache);
    m_drawer->DetachDC();
}

void CScoreEditController::InvalidateView()
{
    // The window handle is tested because a view object can exist before its window is created or
    // after it is destroyed.
    if (m_view && m_view->m_hWnd) m_view->Invalidate(TRUE);
}

// Forgets the guide without drawing anything. EraseInsertCursor is the counterpart that also takes
// a visible guide off the window.
void CScoreEditController::ResetInsertCursor()
{
    m_guide->Reset();
    m_guideStaff = nullptr;
}

// ---- hot item ----

void CScoreEditController::DrawItem(const CScreenItem& item, DWORD flags, bool fullStrength)
{
    // The line staff supplies the origin for drawing, so an item without one is passed over.
    if (!item.lineStaff) return;
    CScreenItem& drawn = const_cast<CScreenItem&>(item);
    // The drawer is shared, so its origin and current line staff are saved here and put back at
    // the end. The staff must be set before UseStaffOrigin, which takes the origin from it.
    const CLineStaff* remembered = m_drawer->GetCurrentLineStaff();
    m_drawer->PushOrigin();
    m_drawer->SetCurrentLineStaff(item.lineStaff);
    m_drawer->UseStaffOrigin();
    // Extra 1 asks the element for all of itself (a stem with its note heads, a barline over its
    // staves), so that a highlight taken off leaves no highlighted piece behind.
    drawn.Draw(m_drawer.get(), flags | (fullStrength ? DWORD{DRAW_FULL_STRENGTH} : 0), nullptr, 1);
    m_drawer->PopOrigin();
    m_drawer->SetCurrentLineStaff(remembered);
}

// Switches an item's highlight and repaints it directly, without waiting for a paint message. If
// no context is available, only the state changes and the next paint shows it.
void CScoreEditController::DrawItemHighlight(const CScreenItem* item, bool on, bool activeStaff)
{
    if (!item) return;
    CScreenItem& target = const_cast<CScreenItem&>(*item);
    CDC* dc = GetViewDC();
    if (!dc) {
        if (on)
            target.Highlight();
        else
            target.Unhighlight();
        return;
    }
    // The guide is taken off before the item is painted and put back afterwards, so that the two
    // drawings do not mix.
    HideInsertCursor(dc);
    m_drawer->Attach(dc, false, false);
    // An item is drawn weaker only if all of this holds: the caller asks for it, the active staff
    // setting is on, the item lies on another line staff and the display is not full page.
    const bool fullStrength =
        !(activeStaff && AppGetBool(PROP_SHOW_ACTIVE_STAFF)) || item->lineStaff == m_lineStaff || IsFullPageDisplay();
    if (on) {
        target.Highlight();
    } else {
        target.Unhighlight();
        // The state is cleared first, then the item is painted over in the page colour, and the
        // draw after this branch restores its normal look.
        for (int i = 0; i < kEraseRepeats; ++i) DrawItem(target, DRAW_PAGE_BACKGROUND, fullStrength);
    }
    DrawItem(target, 0, fullStrength);
    // The drawer lets go of the context before the guide uses it and before it is released.
    m_drawer->DetachDC();
    ShowInsertCursor(dc);
    ReleaseViewDC(dc);
}

void CScoreEditController::DrawMeasureHighlight(CMeasure* measure, bool on)
{
    if (!measure) return;
    if (CDC* dc = GetViewDC()) {
        // Only the guide is touched on the window here; the measure itself is not drawn. The
        // context is therefore released before the state changes.
        HideInsertCursor(dc);
        m_guide->eraseSkips = 1;
        ReleaseViewDC(dc);
    }
    // The measure shows its mark at the next paint.
    if (on)
        measure->HighlightWhole();
    else
        measure->UnhighlightWhole();
}

void CScoreEditController::RedrawHotItem()
{
    Refresh();
    // The hot item is fetched after Refresh, so that an item dropped by it is not drawn.
    if (CScreenItem* hot = GetHotItem()) DrawItemHighlight(hot, true, true);
}

// ---- hit testing and tracking ----

bool CScoreEditController::HitTestPage(const tagDocPoint& point)
{
    Refresh();
    const int index = m_drawer->HitTestPage(point.units);
    // Points off the pages and points on the current page both end here, without revalidating.
    if (index < 0 || index == m_pageIndex) return false;
    CScorePage* before = m_page;
    // The index is set first because Revalidate brings the page pointer in line with it. The
    // result compares the pointers and so reports a page that really changed.
    m_pageIndex = index;
    Revalidate();
    return m_page != before;
}

// Follows the mouse in three steps: it moves the cursor to the line staff under the point, looks
// for an item on that staff, then moves the highlight. The result tells only whether the line
// staff changed; a new hot item alone returns false.
bool CScoreEditController::TrackHover(const tagDocPoint& point, bool ctrl)
{
    if (IsScanPane()) return false;
    Refresh();
    const bool pick = !IsGraphEditing();
    CLineStaff* before = m_lineStaff;
    if (!StaffLocked() && m_page) {
        CPageLine* line = nullptr;
        // Horizontal positions are taken in score units and vertical ones in pixels, here and in
        // the item test below. The staff is changed only if both the staff and its line are found,
        // so between staves the last one stays current.
        if (CLineStaff* hit = m_page->HitLineStaff(CPoint(point.units.x, point.pixels.y), *m_drawer, &line); hit && line) {
            m_line = line;
            m_lineStaff = hit;
            // The indices are updated together with the pointers, so that both keep naming the
            // same place.
            m_lineIndex = m_page->IndexOfLine(line);
            m_lineStaffIndex = line->IndexOfLineStaff(hit);
        }
    }
    // A hot item on the staff just left is dropped before the new search, even when the cluster
    // tool is armed.
    if (m_lineStaff != before && GetHotItem()) {
        DrawItemHighlight(GetHotItem(), false, true);
        SetHotItem(nullptr);
    }
    CScreenItem* hit = nullptr;
    if (m_lineStaff) {
        // The drawer converts rows relative to its current line staff, so that has to be set
        // before the position is asked for.
        m_drawer->SetCurrentLineStaff(m_lineStaff);
        const int word = m_drawer->YToCrossStaffPosition(point.pixels.y, false, STAFF_SELECT_CURRENT);
        int index = -1;
        // While graph editing, no item is looked for, so the hit stays null and an existing
        // highlight is removed below.
        if (pick && m_lineStaff->HitItem(point.units.x, word, m_palette->GetToolMode() & kToolTestMask,
                                         m_palette->GetCurrentTool(), ctrl ? 1 : 0, &index))
            hit = m_lineStaff->GetItemPool() ? m_lineStaff->GetItemPool()->Get(index) : nullptr;
    }
    CScreenItem* hot = GetHotItem();
    if (hit) {
        // An unchanged hit is not redrawn, which avoids flicker as the mouse moves. On a change,
        // the old highlight goes before the new one is drawn.
        if (hit != hot) {
            if (hot) DrawItemHighlight(hot, false, true);
            DrawItemHighlight(hit, true, true);
            SetHotItem(hit);
        }
    } else if (hot) {
        // With the cluster tool armed in insert mode, the hot item survives the mouse leaving it,
        // because MoveInsertCursor needs that item to place the guide.
        const bool clusterHeld = m_palette->IsMode(TOOLMODE_INSERT) && m_palette->IsToolArmed(ID_TOOL_CLUSTER);
        if (!clusterHeld) {
            DrawItemHighlight(hot, false, true);
            SetHotItem(nullptr);
        }
    }
    return m_lineStaff != before;
}

void CScoreEditController::UpdateStemDirection(const tagDocPoint& point)
{
    if (m_palette->IsMode(TOOLMODE_HAND | TOOLMODE_ZOOM)) return;
    Refresh();
    if (!m_lineStaff) return;
    m_drawer->SetCurrentLineStaff(m_lineStaff);
    const int word = m_drawer->YToCrossStaffPosition(point.pixels.y, false, STAFF_SELECT_CURRENT);
    bool above = word > kMiddleLineWord;
    if (m_palette->IsMode(TOOLMODE_STEM_INVERT)) above = !above;
    const DWORD old = m_palette->GetToolMode();
    m_palette->SetToolMode(TOOLMODE_STEM_UP, above ? TOOLMODE_STEM_UP : 0);
    // The mode is compared before and after, so the cursor is refreshed only when the bit really
    // flips and not on each mouse move.
    if (m_palette->GetToolMode() != old) m_palette->RefreshCursor(IsGraphEditing());
}

// Converts a point on the drawn staff to the matching point on the scanned page, by proportion
// within the measure's recognised rectangle. Without a staff or measure under it, the pixel point
// comes back unchanged and the image index is -1.
CPoint CScoreEditController::MapPointToImage(const tagDocPoint& point, int* imageIndex)
{
    CPoint result = point.pixels;
    if (imageIndex) *imageIndex = -1;
    Refresh();
    if (!m_lineStaff) return result;
    CMeasure* measure = nullptr;
    int offset = 0;
    if (!m_lineStaff->HitMeasure(point.units.x, &measure, &offset, false) || !measure) return result;
    const tagRecogRect& r = measure->GetRecogRect();
    const int width = measure->GetSystemWidth();
    m_drawer->SetCurrentLineStaff(m_lineStaff);
    // These two positions are the bottom and top lines of a five-line staff; their rows are
    // matched to the rectangle's bottom and top edges.
    const int bottomRow = m_drawer->StaffPositionToY(0x88000);
    const int topRow = m_drawer->StaffPositionToY(0x88008);
    // With left 100, right 300, width 200 and offset 50, x becomes 100 + 200 * 50 / 200 = 150. The
    // product is formed in 64 bits so that it cannot overflow, and a zero width keeps the pixel
    // value.
    if (width != 0)
        result.x = static_cast<int>(r.left + static_cast<long long>(r.right - r.left) * offset / width);
    // Rows are measured upwards from the bottom line. With rows 80 and 40, a point at 60 and a
    // rectangle from 360 to 400, y becomes 400 - 40 * 20 / 40 = 380.
    if (bottomRow != topRow)
        result.y = static_cast<int>(r.bottom - static_cast<long long>(r.bottom - r.top) * (bottomRow - point.pixels.y) /
                                                   (bottomRow - topRow));
    if (imageIndex) *imageIndex = r.page;
    return result;
}

// ---- the insertion guide ----

void CScoreEditController::CheckGuideStaff()
{
    // A changed counter means the remembered staff may no longer exist. The pointer is then
    // dropped without being used, and nothing is drawn, so this check has to come before each use
    // of the guide staff.
    if (m_guideStaff && m_score && m_score->GetChangeCounter() != m_guideCounter) {
        m_guideStaff = nullptr;
        m_guide->Reset();
    }
}

void CScoreEditController::HideInsertCursor(CDC* dc)
{
    CheckGuideStaff();
    // The left edge and tablature flag are those stored when the guide was placed, so hiding uses
    // the same values as drawing did.
    if (m_guideStaff) m_guide->Hide(dc, m_guideLeft, m_guideStaff, m_guideTablature);
}

void CScoreEditController::ShowInsertCursor(CDC* dc)
{
    CheckGuideStaff();
    if (m_guideStaff) m_guide->Show(dc, m_guideLeft, m_guideStaff, m_guideTablature);
}

void CScoreEditController::EraseInsertCursor(CDC* dc)
{
    // The guide staff is still needed for hiding, so it is cleared last.
    if (m_guide->active) HideInsertCursor(dc);
    m_guide->eraseSkips = 1;
    m_guide->active = false;
    m_guideStaff = nullptr;
}

void CScoreEditController::MoveInsertCursor(const tagDocPoint& point)
{
    Refresh();
    m_guideVisible = false;
    bool visible = m_palette->IsMode(TOOLMODE_INSERT) && !IsGraphEditing();
    const UINT tool = m_palette->GetCurrentTool();
    const bool cluster = m_palette->IsToolArmed(ID_TOOL_CLUSTER);
    // Only tools in the note range, or an armed cluster tool, have a guide.
    if (visible && !(tool >= ID_TOOL_NOTE_BREVE && tool <= ID_TOOL_NOTE_LAST) && !cluster) visible = false;
    int x = point.units.x;
    if (visible) {
        visible = point.pixels.x >= 0 && point.pixels.y >= 0 && m_lineStaff;
        // With a hot item the guide snaps to 4 units before the item's right edge, which counts
        // from the staff's left: a staff at 100 and an edge at 60 give 156. A cluster without a
        // hot item has nothing to attach to and shows no guide.
        if (const CScreenItem* hot = GetHotItem(); m_lineStaff && hot)
            x = LineStaffLeft(m_lineStaff) + hot->right - 4;
        else if (cluster)
            visible = false;
        if (m_lineStaff && (x < LineStaffLeft(m_lineStaff) || x > LineStaffRight(m_lineStaff))) visible = false;
    }
    // The stale check comes before the staff comparison below, so that an outdated pointer cannot
    // pass for the current staff.
    CheckGuideStaff();
    CDC* dc = GetViewDC();
    // A guide shown elsewhere (or on another line staff) goes first; a hidden one leaves nothing.
    if (!visible || m_guideStaff != m_lineStaff) EraseInsertCursor(dc);
    if (visible && dc) {
        m_guide->active = true;
        // The zoom is a percentage: x = 200 at 150 becomes 300.
        m_guide->next.controllerA = static_cast<int>(x * GetZoom() / 100);
        m_guide->next.row = point.pixels.y;
        m_guide->next.lineX = x;
        m_guide->next.controllerB = point.units.y;
        m_guideStaff = m_lineStaff;
        // The counter, left edge and tablature flag are stored with the staff, for CheckGuideStaff
        // and for hiding the guide later.
        m_guideCounter = m_score ? m_score->GetChangeCounter() : 0;
        m_guideLeft = LineStaffLeft(m_lineStaff);
        m_guideTablature = m_lineStaff->IsTablature();
        m_guide->Move(dc, m_guideLeft, m_guideStaff, m_guideTablature);
        // The new position is recorded as shown only once Move has been called with it.
        m_guide->shown = m_guide->next;
        m_guideVisible = true;
    }
    // Without a window nothing was drawn.
    if (!dc) m_guideVisible = false;
    ReleaseViewDC(dc);
}

// Decides whether a line staff counts as active, with the earlier tests overriding the later ones.
// Full page display makes every staff active, and graph editing otherwise makes none active.
bool CScoreEditController::IsLineStaffActive(const CLineStaff* lineStaff) const
{
    if (IsFullPageDisplay()) return true;
    if (IsGraphEditing()) return false;
    // The staff lock is read without ending a held mode: drawing changes no tool.
    const bool locked = (m_palette->IsMode(TOOLMODE_HELD) && GetKeyState(VK_SHIFT) < 0) || (GetKeyState(VK_CAPITAL) & 1);
    // Under a lock, only the current staff is active, even if the active staff setting is off. The
    // lock is a held mode with Shift down, or Caps Lock switched on.
    if (locked && lineStaff != m_lineStaff) return false;
    if (!AppGetBool(PROP_SHOW_ACTIVE_STAFF)) return true;
    // For the per-line dialog, the whole current line is active and not just one staff.
    if (m_perLineDialog) return lineStaff && lineStaff->GetPageLine() == m_line;
    const bool playing = m_view && m_view->IsSongPlaying();
    // With the hand or zoom tool, or during playback, no staff is singled out and all remain
    // active.
    if (!m_palette->IsMode(TOOLMODE_HAND | TOOLMODE_ZOOM) && !playing && lineStaff != m_lineStaff) return false;
    return true;
}

// The drawing of a page: its frame, margins, page number, title and composer, the shading of the
// staff dialogs, then every line; and the part's pages in a clip.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/Saturate.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/IDrawController.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Part.h"
#include "score/model/Score.h"

namespace {

// Page number settings without a document: no numbers, centred, at the bottom, from 1.
constexpr int kDefaultNumberShow = 2;
constexpr int kDefaultNumberAlign = 2;
constexpr int kDefaultNumberPlace = 1;
constexpr int kDefaultFirstNumber = 1;

// -1 left, 0 centre, +1 right for the "Horizontal position:" setting; inside and outside depend on
// whether the page is a left-hand page.
int NumberAlignment(int setting, bool leftHandPage)
{
    // Setting 3 is the side toward the binding: right on a left-hand page, left on the others.
    // Setting 4 mirrors it, and 2 or an unknown value centres the number.
    switch (setting) {
    case 0: return -1;
    case 1: return 1;
    case 3: return leftHandPage ? 1 : -1;
    case 4: return leftHandPage ? -1 : 1;
    default: return 0;
    }
}

} // namespace

// Works from the back to the front: frame and margins, page number, title and composer, dialog
// shading, then the lines. Nothing is drawn when the drawer cannot make this page current.
void CScorePage::Draw(CScoreDrawer& drawer, IDrawController* controller, const CRect* clip)
{
    // The page's own frame is current first, so that the number, title and composer stand on this
    // page's margins also when printing, where no page frame is drawn.
    if (!drawer.SetCurrentPage(this)) return;
    // A score implies a part, which is why the title and composer branches test only the score
    // before they use m_part.
    const CScore* score = m_part ? m_part->GetScore() : nullptr;
    const bool preview = controller && controller->IsPrintPreview();
    if (controller) {
        drawer.DrawPageFrame(this, false);
        // The preview shows margins only for the layout centred on the page and ignores the user's
        // setting, which counts only in the normal view.
        const bool margins = preview ? m_part && m_part->GetPageFormats().GetLayoutMode() == PAGE_LAYOUT_CENTER_ON_PAGE
                                     : AppGetBool(PROP_SHOW_MARGINS);
        if (margins)
            drawer.DrawMargins(this, m_format.GetTopMargin(), m_format.GetBottomMargin(), m_format.GetLeftMargin(),
                               m_format.GetRightMargin());
    }

    const int show = ScoreDocInt(score, PROP_PAGE_NUMBER_SHOW, kDefaultNumberShow);
    // 0 numbers every page, 1 every page but the first, and other values, the default 2 among
    // them, none.
    if (show == 0 || (show == 1 && m_pageIndex != 0)) {
        const bool atTop = ScoreDocInt(score, PROP_PAGE_NUMBER_VPOS, kDefaultNumberPlace) == 0;
        const int align = NumberAlignment(ScoreDocInt(score, PROP_PAGE_NUMBER_HPOS, kDefaultNumberAlign),
                                          m_format.GetSlot() == PAGE_SLOT_LEFT);
        // The page index counts from 0, so a first number of 5 gives the third page 5 + 2 = 7.
        const int number = SaturateToInt(static_cast<long long>(ScoreDocInt(score, PROP_FIRST_PAGE_NUMBER, kDefaultFirstNumber)) +
                                         m_pageIndex);
        drawer.DrawPageNumber(this, atTop, atTop ? m_format.GetTopMargin() : m_format.GetBottomMargin(),
                              m_format.GetLeftMargin(), m_format.GetRightMargin(), align, number);
    }
    if (m_titleReserve != 0 && score) {
        CString text = score->GetTitle();
        // The part's name is added only when the score has several parts and this one is named, as
        // in "Title - Part".
        if (score->GetPartCount() > 1 && !m_part->GetName().IsEmpty()) text += " - " + m_part->GetName();
        drawer.DrawTitle(SaturateToInt(static_cast<long long>(m_part->GetParam(2)) + m_titleReserve), text);
    }
    // The composer's position counts from below the title's reserve: a parameter of 10 with
    // reserves of 100 and 40 gives 150. A title reserve of 0 simply drops out.
    if (m_composerReserve != 0 && score)
        drawer.DrawComposer(
            SaturateToInt(static_cast<long long>(m_part->GetParam(3)) + m_titleReserve + m_composerReserve),
            score->GetComposer());

    const int frame = drawer.PageFrameOf(this);
    // Moves the origin to the left margin of this page's frame before the shading and the lines
    // are drawn.
    drawer.m_xOrigin = SaturateToInt(static_cast<long long>(drawer.GetPageFrames()[static_cast<size_t>(frame)].left) +
                                     m_format.GetLeftMargin());

    // Only the page holding the cursor is shaded, and before its lines, so that the staves are
    // painted over the shading.
    if (controller && controller->GetCurrentPage() == this && controller->IsStaffDialogOpen()) {
        if (const CPageLine* line = controller->GetCurrentPageLine()) {
            drawer.ShadeLineStaves(line->GetFirstLineStaff(), line->GetLastLineStaff());
            if (controller->IsSpacingDialogOpen())
                drawer.DrawStaffSeparators(line->GetFirstLineStaff(), line->GetLastLineStaff());
        }
    }
    for (const auto& line : m_lines) line->Draw(drawer, controller, clip);
}

// The image goes over the frame; without one the page stays an empty frame.
void CScorePage::DrawFrame(CScoreDrawer& drawer, CBitmap* image, const CRect& clip)
{
    drawer.DrawPageFrame(this, true);
    if (image) drawer.DrawPageImage(this, image, clip);
}

// Pages whose frame does not meet the clip are skipped; a null clip draws them all. The frames
// must have been registered with the drawer beforehand.
void CPart::DrawPages(CScoreDrawer& drawer, IDrawController* controller, const CRect* clip)
{
    for (const auto& page : m_pages) {
        if (clip) {
            CRect meets;
            if (!meets.IntersectRect(drawer.GetSystemRect(drawer.PageFrameOf(page.get())), *clip)) continue;
        }
        page->Draw(drawer, controller, clip);
    }
}

// Bitmaps are fetched only for pages that meet the clip, and are kept in the cache under the
// page's index.
void CPart::DrawPageImages(CScoreDrawer& drawer, const CRect* clip, CPageBitmapCache& cache)
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CScorePage* page = m_pages[i].get();
        if (clip) {
            CRect meets;
            if (!meets.IntersectRect(drawer.GetSystemRect(drawer.PageFrameOf(page)), *clip)) continue;
        }
        CBitmap* bitmap = nullptr;
        // The caller sets the cache's size; a page beyond it is drawn as a frame without an image.
        if (i < cache.size()) {
            // A filled entry is reused without comparing it with the current zoom or page size. An
            // entry that is still null is requested again at the next drawing.
            if (!cache[i]) {
                const CPageFormat& format = page->GetFormat();
                cache[i] = m_pageImages.GetDisplayBitmap(static_cast<int>(i), drawer.GetZoomPercent(), format.GetWidth(),
                                                         format.GetHeight());
            }
            bitmap = cache[i].get();
        }
        page->DrawFrame(drawer, bitmap, clip ? *clip : drawer.GetSystemRect(drawer.PageFrameOf(page)));
    }
}

/*
 * Keeps the score's pages laid out on a canvas and paints the visible part of it. Layout is lazy:
 * a new zoom only zeroes the snapshot, and the next size, origin, page or draw request goes
 * through EnsureValid, which compares that snapshot with the score's change counter. The page size
 * stays in score units, while canvas measures become pixels through the drawer.
 */
#include "view/ScoreViewPainter.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/CDC.h"
#include "render/layout/ScorePage.h"
#include "score/model/Score.h"

CScoreViewPainter::CScoreViewPainter(CScore& score, IPropertiesOwner* documentSettings)
    : m_score(score), m_settings(documentSettings),
      m_drawer(std::make_unique<CScoreDrawer>(&score.GetTextStyles()))
{
    m_drawer->SetDocument(documentSettings);
}

void CScoreViewPainter::SetZoom(double zoom)
{
    m_drawer->SetZoomPercent(zoom);
    m_snapshot = 0;
}

int CScoreViewPainter::GetPageCount() const { return m_score.GetPageCount(); }

bool CScoreViewPainter::EnsureValid()
{
    const DWORD counter = m_score.GetChangeCounter();
    if (m_snapshot != 0 && m_snapshot == counter && m_page)
        return true;
    const int n = m_score.GetPageCount();
    // Pages may have gone since the last layout: with index 5 and 3 pages left the last one, 2,
    // becomes current; with none, n - 1 is -1 and the branch below resets to 0.
    if (m_pageIndex >= n)
        m_pageIndex = n - 1;
    if (m_pageIndex < 0) {
        m_pageIndex = 0;
        m_page = nullptr;
        return false;
    }
    m_page = m_score.GetPage(m_pageIndex);
    m_drawer->Reset(m_score.GetPageMode());
    m_score.LayoutAll(*m_drawer);
    // Holds the counter read before the layout, so a change counted while laying out makes the
    // next call lay out again.
    m_snapshot = counter;
    return m_page != nullptr;
}

bool CScoreViewPainter::SetPageIndex(int index)
{
    if (index < 0 || index >= m_score.GetPageCount())
        return false;
    if (index != m_pageIndex) {
        m_pageIndex = index;
        m_snapshot = 0;
    }
    return EnsureValid();
}

CScorePage* CScoreViewPainter::GetPage()
{
    EnsureValid();
    return m_page;
}

CSize CScoreViewPainter::GetCanvasExtent()
{
    EnsureValid();
    return CSize(m_drawer->ToPixels(m_drawer->GetCanvasWidth()), m_drawer->ToPixels(m_drawer->GetCanvasHeight()));
}

CSize CScoreViewPainter::GetPageSize()
{
    if (!EnsureValid())
        return CSize(0, 0);
    return m_page->GetSize();
}

CPoint CScoreViewPainter::GetPageOrigin(bool inPixels)
{
    if (!EnsureValid())
        return CPoint(0, 0);
    const int frame = m_drawer->PageFrameOf(m_page);
    const auto& frames = m_drawer->GetPageFrames();
    if (frame < 0 || frame >= static_cast<int>(frames.size()))
        return CPoint(0, 0);
    const tagPageFrame& f = frames[static_cast<size_t>(frame)];
    if (inPixels)
        return CPoint(m_drawer->ToPixels(f.left), m_drawer->ToPixels(f.top));
    return CPoint(f.left, f.top);
}

void CScoreViewPainter::Draw(CDC& dc, const CRect& visible)
{
    if (!EnsureValid())
        return;
    const bool printLike = dc.IsPrinting() || m_fullPage;
    // Colours are dropped only for print-like output with colour printing off; the normal display
    // keeps them.
    const bool monochrome = !AppGetBool(PROP_PRINT_COLORS) && printLike;
    m_drawer->Attach(&dc, monochrome, printLike);
    m_score.DrawPages(*m_drawer, this, &visible);
    m_drawer->DetachDC();
}

// The drawing side of the score view's editing controller: the drawing context with the score's
// pages laid out on its canvas at the view's zoom, the current page, and painting the visible part
// of the canvas. The editing controller takes this over with its cursor; until then the view
// paints through it.
#pragma once

#include "platform/core/Geometry.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/IDrawController.h"

#include <memory>

class CScore;
class CScorePage;
class IPropertiesOwner;

class CScoreViewPainter : public IDrawController {
public:
    CScoreViewPainter(CScore& score, IPropertiesOwner* documentSettings);

    // Zoom in pixels per 100 score units; the layout is redone at the next use.
    void SetZoom(double zoom);
    // Lays the pages out again when the score changed since the last layout; false when the score
    // has no page.
    bool EnsureValid();
    // Forces the layout at the next use.
    void Invalidate() { m_snapshot = 0; }

    // Canvas width and height in pixels.
    CSize GetCanvasExtent();
    // The current page's size in score units; (0, 0) without a page.
    CSize GetPageSize();
    // The current page's top-left corner on the canvas, in pixels or score units.
    CPoint GetPageOrigin(bool inPixels);
    int GetPageIndex() const { return m_pageIndex; }
    int GetPageCount() const;
    // Makes a page current; an index outside the score's pages changes nothing (false).
    bool SetPageIndex(int index);
    CScorePage* GetPage();

    // Paints the pages meeting the visible rectangle (canvas pixels) onto the device context, whose
    // viewport maps canvas pixels. fullPage: the print-like display of the print preview.
    void Draw(CDC& dc, const CRect& visible);
    void SetFullPageDisplay(bool on) { m_fullPage = on; }

    CScoreDrawer& GetDrawer() { return *m_drawer; }

    // IDrawController.
    bool IsPrintPreview() const override { return m_fullPage; }
    bool IsLineStaffActive(const CLineStaff*) const override { return true; }
    bool IsNudgeMode() const override { return false; }
    bool IsHiddenSymbolsMode() const override { return false; }
    bool IsPropertiesMode() const override { return false; }
    const CScorePage* GetCurrentPage() const override { return m_page; }
    const CPageLine* GetCurrentPageLine() const override { return nullptr; }
    const CLineStaff* GetCurrentLineStaff() const override { return nullptr; }
    bool IsStaffDialogOpen() const override { return false; }
    bool IsSpacingDialogOpen() const override { return false; }
    bool ShowsVelocityCurve() const override { return false; }
    bool ShowsTempoCurve() const override { return false; }

private:
    CScore& m_score;
    IPropertiesOwner* m_settings;
    std::unique_ptr<CScoreDrawer> m_drawer;
    CScorePage* m_page = nullptr;
    int m_pageIndex = 0;
    DWORD m_snapshot = 0;
    bool m_fullPage = false;
};

// The scrolling and zooming view bases. CScrView scrolls a document area given in device pixels,
// with optional fixed bands along the top and left edges (the score view's rulers) and a divisor
// for positions larger than a 16-bit scroll bar holds. CScrollZoomView adds a clamped zoom factor
// (pixels per 100 logical units), the zoom steps of the menus and the page-unit conversions.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/DocView.h"

#include <optional>

// The zoom commands: 14 steps, fit page width and height, and the largest zoom.
constexpr UINT ID_ZOOM_FIRST = 40270;  // "8%"
constexpr UINT ID_ZOOM_100 = 40279;
constexpr UINT ID_ZOOM_50 = 40278;
constexpr UINT ID_ZOOM_LAST_STEP = 40283;  // "1600%"
constexpr UINT ID_ZOOM_FIT_WIDTH = 40284;
constexpr UINT ID_ZOOM_FIT_HEIGHT = 40285;
constexpr UINT ID_ZOOM_LARGEST = 40286;

// Request bytes of OnScroll: the low byte is the horizontal request, the high byte the vertical.
constexpr UINT SCROLL_REQUEST_NONE = 0xFF;

class CScrView : public CView {
    DECLARE_DYNAMIC(CScrView)
public:
    // A scroll range above this many pixels is split by a divisor.
    static constexpr int kMaxBarRange = 32760;

    CScrView();

    virtual void ZoomIn() {}
    virtual void ZoomOut() {}
    // Notes the point as the last mouse position and passes the message on.
    virtual void OnMouseMove(UINT nFlags, CPoint point);

    void SetScrollSizes(int width, int height, int lineX, int lineY);
    void UpdateBars();
    CPoint GetScrollPosition() const;
    // bar: 0 horizontal, 1 vertical.
    int GetScrollPixel(int bar) const;
    void GetScrollRangePixels(int bar, int* minimum, int* maximum) const;
    int GetScrollLimitPixels(int bar);
    void ScrollToX(UINT code, int x);
    void ScrollToY(UINT code, int y);
    void ScrollToPosition(int x, int y);

    virtual BOOL OnScroll(UINT requestPair, int position, BOOL doScroll = TRUE);
    virtual BOOL OnScrollBy(CSize delta, BOOL doScroll = TRUE);
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;

    // The client rectangle the scrolling works with. A size injected here (tests, a view measured
    // before its window has its final size) stands for the window's client size.
    void InjectClientSize(std::optional<CSize> size) { m_injectedClient = size; }
    CRect GetViewClientRect() const;
    // The client area right of the left band and below the top band.
    CRect GetScrollableRect() const;

    int GetTopBand() const { return m_nTopBand; }
    int GetLeftBand() const { return m_nLeftBand; }
    int GetDivisor(int bar) const { return bar == SB_VERT ? m_nVertDivisor : m_nHorzDivisor; }
    int GetBarMaximum(int bar) const { return bar == SB_VERT ? m_nVertBarMax : m_nHorzBarMax; }
    int GetRange(int bar) const { return bar == SB_VERT ? m_nVertRange : m_nHorzRange; }
    int GetPageStep(int bar) const { return bar == SB_VERT ? m_nVertPage : m_nHorzPage; }
    int GetLineStep(int bar) const { return bar == SB_VERT ? m_nVertLine : m_nHorzLine; }
    CSize GetDocumentSize() const { return CSize(m_nDocWidth, m_nDocHeight); }
    CPoint GetLastMouse() const { return CPoint(m_nLastMouseX, m_nLastMouseY); }

protected:
    // Whether the bar can scroll: a bar control that is enabled, or the window's own bar shown.
    bool HasUsableBar(int bar) const;

    int m_nHorzRange = 0;
    int m_nVertRange = 0;
    int m_nDocWidth = 0;
    int m_nDocHeight = 0;
    int m_nHorzPage = 0;
    int m_nVertPage = 0;
    int m_nHorzLine = 0;
    int m_nVertLine = 0;
    int m_nHorzBarMax = 0;
    int m_nVertBarMax = 0;
    int m_nLastMouseX = 0;
    int m_nLastMouseY = 0;
    int m_nTopBand = 0;
    int m_nLeftBand = 0;
    int m_nHorzDivisor = 1;
    int m_nVertDivisor = 1;

    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    DECLARE_MESSAGE_MAP()

private:
    std::optional<CSize> m_injectedClient;
    // Showing or hiding a bar resizes the client area, which sends a size message while the bars
    // are being set: the sizes are computed again once the outer call is done.
    bool m_inSetScrollSizes = false;
    bool m_sizeChangedMeanwhile = false;
};

// The default calibration factor: a measured calibration line of 4.3 in inches.
constexpr double kDefaultCalibrationFactor = 4.3 * 0.291 * 72;
// The zoom factor's range, pixels per 100 logical units.
constexpr double kMinZoom = 6223.0 / 28800.0;
constexpr double kMaxZoom = 127.0 / 9.0;
// Four zoom-in steps double the zoom.
constexpr double kZoomStep = 1.189207115002721;

// Measured calibration length x 0.291 x (72 per inch or 28.35 per cm); 0 for other page units.
double CalibrationFactorOf(double measured, int pageUnits);
// The application's calibration factor (properties 49 and 48). A factor that is not above 0 (page
// units other than inches and cm, a calibration typed as 0 or less) counts as the default, so the
// zoom steps never divide by it.
double GetCalibrationFactor();

class CScrollZoomView : public CScrView {
    DECLARE_DYNAMIC(CScrollZoomView)
public:
    CScrollZoomView() = default;

    void OnDraw(CDC*) override {}
    void ZoomIn() override;
    void ZoomOut() override;

    virtual void GetPageSize(CSize& size);
    virtual void GetPageOrigin(CPoint& point, int inPixels);
    virtual void SetZoom(double factor, int = 0, int = 0);
    virtual void ZoomTo(double factor, int x, int y, int mode, bool mirror);
    virtual void ScrollToCentre(int x, int y, int mode, bool mirror);
    // rect: start and end points in pixels (left/top, right/bottom) and logical units (logical).
    virtual void ZoomToRect(const CRect& pixels, const CRect& logical, int mode);
    virtual void ZoomAbout(int x, int y, double factor);

    double GetZoom() const { return m_dZoom; }
    double GetZoomPercent() const;
    // The percentage shown to the user: the ceiling of GetZoomPercent, which a step reached by
    // division may overshoot by a rounding error.
    int ZoomPercentShown() const;
    double GetPixelsPerUnit() const;
    // The logical point at the middle of the scrollable area (bands subtracted) or of the whole
    // client area.
    CPoint GetCentreLogical(bool withoutBands) const;

    // A ruler marker was dragged to a position (score units from the page origin); the score view
    // hands it to its editing controller.
    virtual void OnRulerMarkerMoved(int, int) {}

    BOOL OnZoomCommand(UINT id);
    void OnUpdateZoomCommand(CCmdUI* pCmdUI);

    static constexpr int kZoomSteps[14] = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400, 800, 1600};

protected:
    double m_dZoom = 0.0;
    DECLARE_MESSAGE_MAP()
};

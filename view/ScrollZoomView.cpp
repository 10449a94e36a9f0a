/*
 * Scrolls a view in pixels although scroll bar positions may be coarser, and zooms it while
 * keeping a chosen point in place. Bar messages, the wheel and the ScrollTo methods all meet in
 * OnScroll, which turns a request into a pixel delta for OnScrollBy; that clamps it, shifts the
 * window and stores the new bar position. The bars themselves hold the scroll position, in units
 * of a per-axis divisor set by SetScrollSizes. Zoom commands work out a factor and a logical
 * centre and end in ZoomTo, which calls OnUpdate before it reads the scroll limits and scrolls.
 */
#include "view/ScrollZoomView.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"

#include <algorithm>
#include <climits>
#include <cmath>

IMPLEMENT_DYNAMIC(CScrView, CView)
IMPLEMENT_DYNAMIC(CScrollZoomView, CScrView)

BEGIN_MESSAGE_MAP(CScrView, CView)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_SIZE()
    ON_WM_MOUSEWHEEL()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CScrollZoomView, CScrView)
    ON_COMMAND_EX_RANGE(ID_ZOOM_FIRST, ID_ZOOM_LARGEST, OnZoomCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_ZOOM_FIRST, ID_ZOOM_LARGEST, OnUpdateZoomCommand)
END_MESSAGE_MAP()

namespace {

// Smallest step this formula gives that keeps range / divisor within the bar's limit. If the limit
// were 1000, a range of 2500 would give 2500 / 1000 + 1 = 3 and a bar maximum of 833.
int DivisorFor(int range) { return range > CScrView::kMaxBarRange ? range / CScrView::kMaxBarRange + 1 : 1; }

int ClampInt(long long v, int lo, int hi)
{
    // std::clamp is undefined when the upper bound lies below the lower one, so an inverted range
    // collapses to lo.
    if (hi < lo)
        hi = lo;
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

// A request byte applied to a current position.
int ApplyRequest(UINT request, int current, int position, int line, int page, int divisor)
{
    const long long d = divisor;
    long long v = current;
    // The cases are the Windows SB_ codes. Line and page steps are multiplied by the divisor, so
    // the result stays a whole number of bar units; only a thumb request (5) uses position, which
    // is in bar units. Case 7 overshoots on purpose and relies on OnScrollBy to clamp it to the
    // limit. Other values, such as the 0xFF filler, leave the axis where it is.
    switch (request) {
    case 0: v = current - line * d; break;
    case 1: v = current + line * d; break;
    case 2: v = current - page * d; break;
    case 3: v = current + page * d; break;
    case 5: v = static_cast<long long>(position) * d; break;
    case 6: v = 0; break;
    case 7: v = INT_MAX; break;
    default: break;
    }
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

// ---- CScrView ----

CScrView::CScrView() = default;

CRect CScrView::GetViewClientRect() const
{
    // An injected size takes precedence over the real window, which lets the geometry work without
    // one; with neither, the rectangle is empty.
    if (m_injectedClient)
        return CRect(0, 0, m_injectedClient->cx, m_injectedClient->cy);
    CRect r;
    if (m_hWnd)
        GetClientRect(&r);
    return r;
}

CRect CScrView::GetScrollableRect() const
{
    CRect r = GetViewClientRect();
    // A band wider than the client area gives an empty rectangle here, not an inverted one.
    r.left = std::min(r.right, r.left + m_nLeftBand);
    r.top = std::min(r.bottom, r.top + m_nTopBand);
    return r;
}

void CScrView::SetScrollSizes(int width, int height, int lineX, int lineY)
{
    // UpdateBars can resize the client area and so re-enter through OnSize. The nested call only
    // raises the flag, and the loop below measures again; OnSize passes the stored sizes, which
    // were already assigned by then.
    if (m_inSetScrollSizes) {
        m_sizeChangedMeanwhile = true;
        return;
    }
    m_inSetScrollSizes = true;
    // A bar shown or hidden changes the client area: settle within a few rounds.
    for (int round = 0; round < 3; ++round) {
        m_sizeChangedMeanwhile = false;
        CRect client = GetViewClientRect();
        client.right -= m_nLeftBand;
        client.bottom -= m_nTopBand;
        const int scrollW = std::max(0, client.Width());
        const int scrollH = std::max(0, client.Height());
        // Read in pixels before the divisors change, because the same bar position means another
        // pixel once its divisor differs.
        const int oldX = GetScrollPixel(0);
        const int oldY = GetScrollPixel(1);
        m_nDocWidth = width;
        m_nDocHeight = height;
        m_nHorzLine = lineX;
        m_nVertLine = lineY;
        m_nHorzRange = std::max(0, width - scrollW);
        m_nVertRange = std::max(0, height - scrollH);
        m_nHorzPage = scrollW;
        m_nVertPage = scrollH;
        m_nHorzDivisor = DivisorFor(m_nHorzRange);
        m_nVertDivisor = DivisorFor(m_nVertRange);
        m_nHorzBarMax = m_nHorzRange / m_nHorzDivisor;
        m_nVertBarMax = m_nVertRange / m_nVertDivisor;
        if (m_hWnd)
            UpdateBars();
        // Puts the old position back as a thumb request on one axis at a time, in the new bar
        // units. OnScrollBy clamps it, so a document that shrank pulls the view back inside its
        // range.
        OnScroll(0xFF05, oldX / m_nHorzDivisor, TRUE);
        OnScroll(0x05FF, oldY / m_nVertDivisor, TRUE);
        if (!m_sizeChangedMeanwhile)
            break;
    }
    m_inSetScrollSizes = false;
}

void CScrView::UpdateBars()
{
    for (int bar : {SB_HORZ, SB_VERT}) {
        const int maximum = GetBarMaximum(bar);
        const int divisor = GetDivisor(bar);
        CScrollBar* control = GetScrollBarCtrl(bar);
        if (maximum > 0) {
            if (control)
                control->EnableWindow(TRUE);
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE;
            si.nMin = 0;
            // The maximum covers the whole document, not just the scrollable range, so that
            // together with nPage the thumb shows the visible share. The furthest reachable
            // position is therefore smaller than nMax; see GetScrollLimitPixels.
            si.nMax = (bar == SB_VERT ? m_nDocHeight : m_nDocWidth) / divisor;
            si.nPage = static_cast<UINT>(GetPageStep(bar) / divisor);
            if (!SetScrollInfo(bar, &si, TRUE))
                SetScrollRange(bar, 0, maximum, TRUE);
        } else {
            // Nothing to scroll on this axis: the position goes back to 0 before the bar is
            // disabled or hidden, since GetScrollPixel still reads it and HasUsableBar then
            // refuses any movement.
            SetScrollPos(bar, 0, FALSE);
            if (control)
                control->EnableWindow(FALSE);
            else
                ShowScrollBar(static_cast<UINT>(bar), FALSE);
        }
    }
}

int CScrView::GetScrollPixel(int bar) const
{
    const int sb = bar == 1 ? SB_VERT : SB_HORZ;
    const int pos = m_hWnd ? GetScrollPos(sb) : 0;
    // Pixel positions are multiples of the divisor: with a divisor of 3, bar position 10 is pixel
    // 30.
    return pos * GetDivisor(sb);
}

CPoint CScrView::GetScrollPosition() const { return CPoint(GetScrollPixel(0), GetScrollPixel(1)); }

void CScrView::GetScrollRangePixels(int bar, int* minimum, int* maximum) const
{
    const int sb = bar == 1 ? SB_VERT : SB_HORZ;
    int lo = 0, hi = 0;
    if (m_hWnd)
        GetScrollRange(sb, &lo, &hi);
    if (minimum)
        *minimum = lo * GetDivisor(sb);
    if (maximum)
        *maximum = hi * GetDivisor(sb);
}

int CScrView::GetScrollLimitPixels(int bar)
{
    const int sb = bar == 1 ? SB_VERT : SB_HORZ;
    if (!m_hWnd)
        return 0;
    SCROLLINFO si;
    if (!GetScrollInfo(sb, &si, SIF_RANGE | SIF_PAGE))
        return 0;
    int limit = si.nMax;
    // Windows stops the thumb one page short of the end: with nMax 999 and nPage 300 the last
    // position is 999 - 300 + 1 = 700. A page larger than the range gives nMin.
    if (si.nPage > 0)
        limit = std::max(si.nMin, si.nMax - static_cast<int>(si.nPage) + 1);
    return limit * GetDivisor(sb);
}

void CScrView::ScrollToX(UINT code, int x)
{
    // The 0xFF in the vertical byte means no request, so only the horizontal axis moves; ScrollToY
    // fills the other byte instead. The pixel is rounded down to a whole bar unit.
    OnScroll(0xFF00 | (code & 0xFF), x / m_nHorzDivisor, TRUE);
}

void CScrView::ScrollToY(UINT code, int y)
{
    OnScroll(((code & 0xFF) << 8) | 0xFF, y / m_nVertDivisor, TRUE);
}

void CScrView::ScrollToPosition(int x, int y)
{
    ScrollToX(SB_THUMBTRACK, x);
    ScrollToY(SB_THUMBTRACK, y);
}

// The low byte of requestPair is the horizontal request and the next byte the vertical one. Both
// share the single position argument, which is why callers with two targets send two requests.
BOOL CScrView::OnScroll(UINT requestPair, int position, BOOL doScroll)
{
    const int curX = GetScrollPixel(0);
    const int curY = GetScrollPixel(1);
    const int x = ApplyRequest(requestPair & 0xFF, curX, position, m_nHorzLine, m_nHorzPage, m_nHorzDivisor);
    int y = curY;
    // A vertical byte of 8 or more, SB_ENDSCROLL or the 0xFF filler, leaves y alone: 0x05FF passes
    // this test, 0xFF05 does not.
    if ((requestPair & 0xFFFF) < 0x800)
        y = ApplyRequest((requestPair >> 8) & 0xFF, curY, position, m_nVertLine, m_nVertPage, m_nVertDivisor);
    return OnScrollBy(CSize(static_cast<int>(std::clamp<long long>(static_cast<long long>(x) - curX, INT_MIN, INT_MAX)),
                            static_cast<int>(std::clamp<long long>(static_cast<long long>(y) - curY, INT_MIN, INT_MAX))),
                      doScroll);
}

bool CScrView::HasUsableBar(int bar) const
{
    if (!m_hWnd)
        return false;
    if (CScrollBar* control = GetScrollBarCtrl(bar))
        return control->IsWindowEnabled() != FALSE;
    return (GetStyle() & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

// Returns whether the view moves, or would move when doScroll is false. An axis whose bar is
// missing or disabled stays put, and the target is clamped between 0 and the bar's limit in
// pixels.
BOOL CScrView::OnScrollBy(CSize delta, BOOL doScroll)
{
    long long dx = delta.cx, dy = delta.cy;
    if (!HasUsableBar(SB_VERT))
        dy = 0;
    if (!HasUsableBar(SB_HORZ))
        dx = 0;
    const int oldX = GetScrollPixel(0);
    const int oldY = GetScrollPixel(1);
    const int newX = ClampInt(oldX + dx, 0, static_cast<int>(std::min<long long>(
                                                  INT_MAX, static_cast<long long>(GetScrollLimit(SB_HORZ)) * m_nHorzDivisor)));
    const int newY = ClampInt(oldY + dy, 0, static_cast<int>(std::min<long long>(
                                                  INT_MAX, static_cast<long long>(GetScrollLimit(SB_VERT)) * m_nVertDivisor)));
    if (newX == oldX && newY == oldY)
        return FALSE;
    if (!doScroll)
        return TRUE;
    const CRect client = GetViewClientRect();
    CRect area(client.left + m_nLeftBand, client.top + m_nTopBand, client.right, client.bottom);
    // Moves only the area beyond the bands. The top band below follows horizontal movement alone
    // and the left band vertical movement alone, so each stays in line with the content while
    // remaining at its edge.
    ScrollWindow(oldX - newX, oldY - newY, &area, &area);
    if (newX != oldX) {
        // Deltas from OnScroll keep positions at multiples of the divisor, so this division loses
        // nothing and the bar agrees with the pixels just shifted.
        SetScrollPos(SB_HORZ, newX / m_nHorzDivisor, TRUE);
        if (m_nTopBand > 0) {
            CRect strip(client.left + m_nLeftBand, client.top, client.right, client.top + m_nTopBand);
            ScrollWindow(oldX - newX, 0, &strip, &strip);
        }
    }
    if (newY != oldY) {
        SetScrollPos(SB_VERT, newY / m_nVertDivisor, TRUE);
        if (m_nLeftBand > 0) {
            CRect strip(client.left, client.top + m_nTopBand, client.left + m_nLeftBand, client.bottom);
            ScrollWindow(0, oldY - newY, &strip, &strip);
        }
    }
    return TRUE;
}

void CScrView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    if (pDC) {
        if (!pDC->IsPrinting()) {
            const CPoint pos = GetScrollPosition();
            // Puts the document's origin past the bands and back by the scroll position: a left
            // band of 20 scrolled by 300 gives -280. Printing ignores the scroll position.
            pDC->SetViewportOrg(m_nLeftBand - pos.x, m_nTopBand - pos.y);
        } else {
            pDC->SetViewportOrg(m_nLeftBand, m_nTopBand);
        }
    }
    CView::OnPrepareDC(pDC, pInfo);
}

void CScrView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    OnScroll(0xFF00 | (nSBCode & 0xFF), static_cast<int>(nPos), TRUE);
}

void CScrView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    OnScroll(((nSBCode & 0xFF) << 8) | 0xFF, static_cast<int>(nPos), TRUE);
}

void CScrView::OnSize(UINT, int, int)
{
    Default();
    // The document size is unchanged, but ranges, pages and divisors depend on the client area and
    // must be worked out again.
    SetScrollSizes(m_nDocWidth, m_nDocHeight, m_nHorzLine, m_nVertLine);
}

BOOL CScrView::OnMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    if (nFlags & MK_CONTROL) {
        if (zDelta <= 0)
            ZoomOut();
        else
            ZoomIn();
    } else {
        // One line per message, whatever the delta.
        OnScroll(zDelta <= 0 ? 0x01FF : 0x00FF, 0, TRUE);
    }
    // The content may have moved under a mouse that did not, so a move to the last known point is
    // posted for the handlers that depend on what lies there.
    PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(m_nLastMouseX, m_nLastMouseY));
    return static_cast<BOOL>(Default());
}

void CScrView::OnMouseMove(UINT, CPoint point)
{
    m_nLastMouseX = point.x;
    m_nLastMouseY = point.y;
    Default();
}

// ---- zoom ----

double CalibrationFactorOf(double measured, int pageUnits)
{
    // Other page units leave u at 0, and the zero result makes GetCalibrationFactor fall back to
    // its default.
    double u = 0;
    if (pageUnits == 0)
        u = 72.0;
    else if (pageUnits == 1)
        u = 28.346456692913385;
    return measured * 0.291 * u;
}

double GetCalibrationFactor()
{
    const double f = CalibrationFactorOf(AppGetDouble(PROP_ZOOM_CALIBRATION), AppGetInt(PROP_PAGE_UNITS));
    // Callers divide by this factor, so zero, negative, infinite and NaN results are replaced.
    return f > 0 && std::isfinite(f) ? f : kDefaultCalibrationFactor;
}

void CScrollZoomView::GetPageSize(CSize& size) { size = CSize(0, 0); }

void CScrollZoomView::GetPageOrigin(CPoint& point, int) { point = CPoint(0, 0); }

void CScrollZoomView::SetZoom(double factor, int, int)
{
    // NaN is the one value unequal to itself. std::clamp would let it through, and it would then
    // spoil each position computed from the zoom.
    if (!(factor == factor))  // NaN
        factor = kMinZoom;
    m_dZoom = std::clamp(factor, kMinZoom, kMaxZoom);
}

double CScrollZoomView::GetZoomPercent() const { return GetCalibrationFactor() * m_dZoom; }

int CScrollZoomView::ZoomPercentShown() const
{
    // Rounds up, but the small allowance keeps floating-point noise from turning 100.0000000001
    // into 101, which would also miss the equality test against the zoom steps in
    // OnUpdateZoomCommand.
    return static_cast<int>(std::ceil(GetZoomPercent() - 1e-9));
}

double CScrollZoomView::GetPixelsPerUnit() const
{
    const int units = AppGetInt(PROP_PAGE_UNITS);
    if (units == 1)
        return m_dZoom * 3600 / 100;
    if (units == 0)
        return m_dZoom * 9144 / 100;
    return 1;
}

// The zoom is pixels per 100 logical units, so a pixel becomes pixel * 100 / zoom. At zoom 50,
// scrolled to 100 with a width of 400, the edges are 200 and 1000 and the centre is 600.
CPoint CScrollZoomView::GetCentreLogical(bool withoutBands) const
{
    if (m_dZoom <= 0)
        return CPoint(0, 0);
    const CRect client = GetViewClientRect();
    const int w = withoutBands ? std::max(0, client.Width() - m_nLeftBand) : client.Width();
    const int h = withoutBands ? std::max(0, client.Height() - m_nTopBand) : client.Height();
    const CPoint pos = GetScrollPosition();
    auto logical = [this](long long pixel) { return static_cast<long long>(static_cast<double>(pixel) * 100 / m_dZoom); };
    const long long x1 = logical(pos.x), x2 = logical(static_cast<long long>(pos.x) + w);
    const long long y1 = logical(pos.y), y2 = logical(static_cast<long long>(pos.y) + h);
    return CPoint(static_cast<int>((x1 + x2) / 2), static_cast<int>((y1 + y2) / 2));
}

void CScrollZoomView::ZoomIn()
{
    const CPoint c = GetCentreLogical(false);
    ZoomTo(m_dZoom * kZoomStep, c.x, c.y, 0, true);
}

void CScrollZoomView::ZoomOut()
{
    const CPoint c = GetCentreLogical(false);
    ZoomTo(m_dZoom / kZoomStep, c.x, c.y, 0, true);
}

void CScrollZoomView::ZoomTo(double factor, int x, int y, int mode, bool)
{
    SetZoom(factor, 0, 0);
    // Uses m_dZoom rather than factor, because SetZoom may have clamped it.
    const int px = static_cast<int>(m_dZoom * x / 100);
    const int py = static_cast<int>(y * m_dZoom / 100);
    CSize page;
    GetPageSize(page);
    const int pageHeight = static_cast<int>(page.cy * m_dZoom / 100);
    // The update comes before the client area and limits are read, so that any scroll sizes it
    // sets for the new zoom are the ones used for the clamping below.
    OnUpdate(nullptr, 0, nullptr);
    const CRect client = GetViewClientRect();
    // In mode 1 y is the middle of the page, so going up half the page's height brings the page's
    // top to the top of the view; other modes centre y in the client area.
    const int h = mode == 1 ? pageHeight : client.Height();
    const int sx = ClampInt(static_cast<long long>(px) - client.Width() / 2, 0, GetScrollLimitPixels(0));
    const int sy = ClampInt(static_cast<long long>(py) - h / 2, 0, GetScrollLimitPixels(1));
    ScrollToX(SB_THUMBTRACK, sx);
    ScrollToY(SB_THUMBTRACK, sy);
}

void CScrollZoomView::ScrollToCentre(int x, int y, int mode, bool)
{
    long long sx = x, sy = y;
    // Mode 2 takes the point as the top-left corner instead of the centre. The coordinates are
    // pixels in either case, unlike the logical ones of ZoomTo.
    if (mode != 2) {
        const CRect client = GetViewClientRect();
        sx -= client.Width() / 2;
        sy -= client.Height() / 2;
    }
    ScrollToX(SB_THUMBTRACK, ClampInt(sx, 0, GetScrollLimitPixels(0)));
    ScrollToY(SB_THUMBTRACK, ClampInt(sy, 0, GetScrollLimitPixels(1)));
}

void CScrollZoomView::ZoomToRect(const CRect& pixels, const CRect& logical, int mode)
{
    const bool dragged = std::abs(pixels.right - pixels.left) > 40 || std::abs(pixels.bottom - pixels.top) > 40;
    CRect r = logical;
    r.NormalizeRect();
    // A rectangle of 40 pixels or less in both directions counts as a click and zooms in by the
    // square root of 2 about its middle, so two clicks double the zoom.
    if (!dragged) {
        ZoomAbout((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1.4142135623730951);
        return;
    }
    const double w = r.Width(), h = r.Height();
    const CRect area = GetScrollableRect();
    const double W = area.Width(), H = area.Height();
    double zoom;
    // A flat rectangle asks for a fit in one direction only, and testing it first avoids dividing
    // by its zero side. A width of 2000 in an 800-pixel area gives 800 / 2000 * 100 = 40.
    // Otherwise the smaller ratio wins, so that both sides fit.
    if (h == 0)
        zoom = W / w * 100;
    else if (w == 0)
        zoom = H / h * 100;
    else
        zoom = std::min(H / h, W / w) * 100;
    if (mode == 1)
        ZoomTo(zoom, (r.left + r.right) / 2, logical.top, 1, true);
    else
        ZoomTo(zoom, (r.left + r.right) / 2, (r.top + r.bottom) / 2, mode, true);
}

void CScrollZoomView::ZoomAbout(int x, int y, double factor)
{
    if (factor == 0)
        return;
    const CPoint c = GetCentreLogical(false);
    // Chooses the new centre so that (x, y) stays at the same place on screen. With factor 2, x =
    // 100 and the centre at 300, k is 0.5 and the new centre 200: the distance halves from 200 to
    // 100 units while each unit doubles in pixels.
    const double k = 1 / factor;
    ZoomTo(m_dZoom * factor, static_cast<int>((1 - k) * x + k * c.x), static_cast<int>((1 - k) * y + k * c.y), 0,
           true);
}

BOOL CScrollZoomView::OnZoomCommand(UINT id)
{
    if (id >= ID_ZOOM_FIRST && id <= ID_ZOOM_LAST_STEP) {
        const CPoint c = GetCentreLogical(true);
        // The steps are percentages as shown to the user; dividing by the calibration factor
        // undoes GetZoomPercent. The command ids must run in the same order as kZoomSteps.
        ZoomTo(kZoomSteps[id - ID_ZOOM_FIRST] / GetCalibrationFactor(), c.x, c.y, 0, true);
    } else if (id == ID_ZOOM_FIT_WIDTH || id == ID_ZOOM_FIT_HEIGHT) {
        CPoint origin;
        CSize size;
        GetPageOrigin(origin, 0);
        GetPageSize(size);
        CRect logical;
        if (id == ID_ZOOM_FIT_WIDTH) {
            // Fitting the width passes a line of no height at the page's middle, so ZoomToRect
            // looks at the width alone, and mode 1 then scrolls to the page's top. Fitting the
            // height uses an upright line in the same way.
            const int y = origin.y + size.cy / 2;
            logical.SetRect(origin.x, y, origin.x + size.cx, y);
        } else {
            const int x = origin.x + size.cx / 2;
            logical.SetRect(x, origin.y, x, origin.y + size.cy);
        }
        auto px = [this](int v) { return static_cast<int>(v * m_dZoom / 100); };
        const CRect pixels(px(logical.left), px(logical.top), px(logical.right), px(logical.bottom));
        ZoomToRect(pixels, logical, id == ID_ZOOM_FIT_WIDTH ? 1 : 0);
    } else if (id == ID_ZOOM_LARGEST) {
        const CPoint c = GetCentreLogical(true);
        ZoomTo(100, c.x, c.y, 0, true);
    }
    return TRUE;
}

void CScrollZoomView::OnUpdateZoomCommand(CCmdUI* pCmdUI)
{
    const UINT id = pCmdUI->m_nID;
    // Commands past the last step have no entry in kZoomSteps, so they must leave before the table
    // is indexed.
    if (id > ID_ZOOM_LAST_STEP) {
        pCmdUI->Enable(TRUE);
        return;
    }
    const int p = ZoomPercentShown();
    const int index = static_cast<int>(id - ID_ZOOM_FIRST);
    pCmdUI->SetRadio(kZoomSteps[index] == p);
    const double calibration = GetCalibrationFactor();
    const double minimum = calibration * kMinZoom;
    const double maximum = calibration * kMaxZoom;
    UINT first = ID_ZOOM_FIRST;
    // Each listed step below the smallest reachable percentage moves the first enabled command up
    // by one: a minimum of 11 rules out 8 and 10. The loop over the large steps lowers the last
    // command likewise, so both lists must match the ends of kZoomSteps.
    for (int step : {8, 10, 12, 14, 16, 20, 25, 33, 50})
        if (step < minimum)
            ++first;
    UINT last = ID_ZOOM_LAST_STEP;
    for (int step : {1600, 800, 400, 200})
        if (step > maximum)
            --last;
    pCmdUI->Enable(id >= first && id <= last);
}

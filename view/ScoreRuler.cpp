/*
 * Paints a ruler band for the score view and lets its markers be dragged with the mouse. Positions
 * are kept in score units; GetGeometry fetches the owner's zoom, scroll and page origin afresh for
 * each conversion, so drawing and hit testing agree. Draw builds the band off screen through
 * DrawBand, which calls DrawScale and the marker painters. A drag runs OnPress, OnDrag, OnRelease,
 * tied together by m_draggedId, where 0 means that nothing is held. The owner hears of a new
 * position only on release.
 */
#include "view/ScoreRuler.h"

#include "platform/gdi/CDC.h"
#include "platform/ui/Wnd.h"
#include "view/ScrollZoomView.h"

#include <cmath>
#include <cstdlib>

namespace {

// The name tells on which side of the band the pointer's base lies; its tip points at the middle.
constexpr int kShapeBottom = 0;
constexpr int kShapeTop = 1;
constexpr int kShapeLeft = 2;
constexpr int kShapeRight = 3;

}  // namespace

// Also drops the owner, so SetOwner has to follow Init; until then Draw paints nothing and a press
// picks nothing.
void CScoreRuler::Init(bool vertical)
{
    m_markers.clear();
    m_vertical = vertical;
    m_owner = nullptr;
    m_draggedId = 0;
}

void CScoreRuler::AddMarker(int position, int id, bool nearSide, bool barStyle, COLORREF fill, COLORREF shadow,
                            COLORREF highlight)
{
    Marker m;
    m.nearSide = nearSide;
    m.barStyle = barStyle;
    m.highlight = highlight;
    m.shadow = shadow;
    m.fill = fill;
    m.id = id;
    m.position = position < 0 ? 0 : position;
    m_markers.push_back(m);
}

void CScoreRuler::AddStandardMarker(int position, int id, bool nearSide, bool barStyle)
{
    AddMarker(position, id, nearSide, barStyle, RGB(0, 0xC4, 0), RGB(0, 0x80, 0), RGB(0, 0xFF, 0));
}

// Without an owner the defaults come back with zoom 0, which OnPress and OnDrag take as the signal
// to do nothing.
CScoreRuler::Geometry CScoreRuler::GetGeometry() const
{
    Geometry g;
    if (!m_owner)
        return g;
    g.zoom = m_owner->GetZoom();
    const CPoint scroll = m_owner->GetScrollPosition();
    CPoint origin;
    m_owner->GetPageOrigin(origin, 1);
    CSize page;
    m_owner->GetPageSize(page);
    g.scroll = m_vertical ? scroll.y : scroll.x;
    g.origin = m_vertical ? origin.y : origin.x;
    g.pageLength = m_vertical ? page.cy : page.cx;
    g.unit = m_owner->GetPixelsPerUnit();
    return g;
}

// Zoom is a percentage and origin and scroll are already pixels, so only the position is scaled.
// Position 200 at zoom 150 with origin 30 and scroll 10 gives 300 + 20 = 320. Pixel 0 is the first
// one after the corner square, not the window's edge.
int CScoreRuler::MarkerPixel(const Marker& marker) const
{
    const Geometry g = GetGeometry();
    return static_cast<int>(marker.position * g.zoom / 100 + (g.origin - g.scroll));
}

void CScoreRuler::Draw(CDC* windowDC)
{
    if (!windowDC || !m_owner)
        return;
    const CRect client = m_owner->GetViewClientRect();
    const int width = m_vertical ? kBand : client.Width();
    const int height = m_vertical ? client.Height() : kBand;
    if (width <= 0 || height <= 0)
        return;
    // The band is composed in memory and copied in one step, so the window never shows it half
    // drawn.
    CImageDC band(width, height);
    DrawBand(band, m_vertical ? client.Height() : client.Width());
    windowDC->BitBlt(0, 0, width, height, &band, 0, 0, SRCCOPY);
}

void CScoreRuler::DrawBand(CDC& dc, int extent)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF light = GetSysColor(COLOR_3DLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const int width = m_vertical ? kBand : extent;
    const int height = m_vertical ? extent : kBand;
    CPen facePen(PS_SOLID, 1, face), lightPen(PS_SOLID, 1, light), shadowPen(PS_SOLID, 1, shadow);
    CPen blackPen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush faceBrush(face), whiteBrush(RGB(255, 255, 255));
    CPen* oldPen = dc.SelectObject(&facePen);
    CBrush* oldBrush = dc.SelectObject(&faceBrush);
    dc.Rectangle(0, 0, width, height);
    // Edge lines: light on the outer edge, shadow on the inner one.
    dc.SelectObject(&lightPen);
    if (m_vertical) {
        dc.MoveTo(0, 0);
        dc.LineTo(0, height);
        dc.SelectObject(&shadowPen);
        // 19 is the last pixel across the band, kBand - 1.
        dc.MoveTo(19, 0);
        dc.LineTo(19, height);
    } else {
        dc.MoveTo(0, 0);
        dc.LineTo(width, 0);
        dc.SelectObject(&shadowPen);
        dc.MoveTo(0, 19);
        dc.LineTo(width, 19);
    }
    const CPoint oldOrigin = dc.GetViewportOrg();
    // Moves pixel 0 past the corner square, the same shift that OnPress and OnDrag undo by
    // subtracting kBand. The extent is still the full client length, so the last 20 pixels of the
    // scale fall outside the band.
    dc.SetViewportOrg(oldOrigin.x + (m_vertical ? 0 : kBand), oldOrigin.y + (m_vertical ? kBand : 0));
    // The page strip.
    const Geometry g = GetGeometry();
    const int start = g.origin - g.scroll;
    // With origin 30, scroll 10, zoom 50 and a page of 800 units the strip runs from 20 to 420.
    const int end = start + static_cast<int>(g.pageLength * g.zoom / 100);
    dc.SelectObject(&blackPen);
    dc.SelectObject(&whiteBrush);
    if (m_vertical)
        dc.Rectangle(3, start, 17, end);
    else
        dc.Rectangle(start, 3, end, 17);
    DrawScale(dc, extent);
    for (const Marker& marker : m_markers) {
        const int a = MarkerPixel(marker);
        // The horizontal ruler is tested first, so barStyle has an effect on the vertical one
        // only.
        if (!m_vertical)
            DrawPointer(dc, marker, a, marker.nearSide ? kShapeTop : kShapeBottom);
        else if (marker.barStyle)
            DrawBarMarker(dc, marker, a, face);
        else
            DrawPointer(dc, marker, a, marker.nearSide ? kShapeLeft : kShapeRight);
    }
    // The corner is painted last and from the unshifted origin, so it covers any strip, label or
    // marker that scrolling has pushed into the first 20 pixels.
    dc.SetViewportOrg(oldOrigin);
    // The corner square.
    dc.SelectObject(&lightPen);
    dc.SelectObject(&faceBrush);
    dc.Rectangle(0, 0, kBand, kBand);
    dc.SelectObject(&shadowPen);
    dc.MoveTo(18, 0);
    dc.LineTo(18, 18);
    dc.LineTo(0, 18);
    // The old pen and brush go back before the local ones are destroyed, since GDI objects must
    // not be deleted while selected.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CScoreRuler::DrawScale(CDC& dc, int extent)
{
    const Geometry g = GetGeometry();
    const double u = g.unit;
    // Written as a negation so that NaN is refused too. A unit of zero or less would keep the
    // search for k below from ending.
    if (!(u > 0) || !std::isfinite(u))
        return;
    CFont font;
    // In tenths of a degree: the vertical ruler's labels are turned by 90 degrees and read
    // upwards.
    const int turn = m_vertical ? 900 : 0;
    font.CreateFont(-10, 0, turn, turn, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0 /* default precision */, 0 /* default clipping */,
                    0 /* default quality */, 0x20 /* Swiss family */, "Arial");
    CFont* oldFont = dc.SelectObject(&font);
    const UINT oldAlign = dc.SetTextAlign(TA_BASELINE | TA_CENTER);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const double o = g.origin, s = g.scroll;
    // Reduces the page origin to its remainder within one unit, then takes off the scroll. Origin
    // 250, unit 96 and scroll 0 give 250 - 192 = 58. With scroll 500 the start is -442, and the
    // loop passes through the labels before the band.
    const double t0 = static_cast<int>(o - u * static_cast<int>(o / u) - s);
    // Labels stand at least 30 pixels apart: a unit of 12 pixels gives k = 3 and a step of 36, a
    // unit of 96 keeps k = 1.
    int k = 1;
    while (k * u < 30)
        ++k;
    const double step = k * u;
    // At least 1, because the label is divided by it.
    const int n = u < 1 ? 1 : static_cast<int>(u);
    const double E = extent;
    for (int i = 0;; ++i) {
        const double t = t0 + i * step;
        // Goes half a step past the end, so that a centred label lying partly beyond it is still
        // drawn.
        if (!(t < E + step / 2))
            break;
        CString text;
        // Counts units from the page origin without a sign. With origin 250 and unit 96, the
        // labels at 58, 154 and 250 read 2, 1 and 0.
        text.Format("%i", std::abs((static_cast<int>(t) + g.scroll - g.origin) / n));
        if (m_vertical)
            dc.TextOut(13, static_cast<int>(t), text);
        else
            dc.TextOut(static_cast<int>(t), 13, text);
    }
    // Subdivisions are drawn only when each unit has its own label. For a start of 58 and a unit
    // of 96, the longer half ticks fall at 10, 106 and so on, the short quarter ticks at 34, 82,
    // 130 and 178.
    if (k == 1) {
        auto tick = [&](double t, int from, int to) {
            const int p = static_cast<int>(t);
            if (m_vertical) {
                dc.MoveTo(from, p);
                dc.LineTo(to, p);
            } else {
                dc.MoveTo(p, from);
                dc.LineTo(p, to);
            }
        };
        for (int j = 0; t0 - u / 2 + j * u < E; ++j)
            tick(t0 - u / 2 + j * u, 8, 12);
        for (int j = 0; t0 - u / 4 + j * u < E; ++j) {
            tick(t0 - u / 4 + j * u, 9, 11);
            tick(t0 + u / 4 + j * u, 9, 11);
        }
    }
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SelectObject(oldFont);
}

// Fills a five-cornered pointer, then draws highlight and shadow lines just inside its outline.
// Near shapes cover 2 to 9 across the band and far shapes 10 to 17, matching the split at 10 that
// OnPress uses. The counts must equal the points set in each case, as the rest of the arrays stays
// uninitialised.
void CScoreRuler::DrawPointer(CDC& dc, const Marker& marker, int a, int shape) const
{
    // Points given as (along, across) for the horizontal shapes and (across, along) for the vertical.
    POINT outline[5];
    POINT lit[3];
    POINT dark[5];
    int litCount = 0, darkCount = 0;
    auto P = [](int x, int y) { return POINT{x, y}; };
    switch (shape) {
    case kShapeBottom:
        outline[0] = P(a, 10), outline[1] = P(a - 5, 15), outline[2] = P(a - 5, 17), outline[3] = P(a + 5, 17),
        outline[4] = P(a + 5, 15);
        lit[0] = P(a, 11), lit[1] = P(a - 4, 15), litCount = 2;
        dark[0] = P(a - 4, 15), dark[1] = P(a - 4, 16), dark[2] = P(a + 4, 16), dark[3] = P(a + 4, 15),
        dark[4] = P(a, 11), darkCount = 5;
        break;
    case kShapeTop:
        outline[0] = P(a, 9), outline[1] = P(a - 5, 4), outline[2] = P(a - 5, 2), outline[3] = P(a + 5, 2),
        outline[4] = P(a + 5, 4);
        lit[0] = P(a - 4, 4), lit[1] = P(a - 4, 3), lit[2] = P(a + 4, 3), litCount = 3;
        dark[0] = P(a + 4, 3), dark[1] = P(a + 4, 4), dark[2] = P(a, 8), dark[3] = P(a - 4, 4), darkCount = 4;
        break;
    case kShapeLeft:
        outline[0] = P(9, a), outline[1] = P(4, a - 5), outline[2] = P(2, a - 5), outline[3] = P(2, a + 5),
        outline[4] = P(4, a + 5);
        lit[0] = P(4, a - 4), lit[1] = P(3, a - 4), lit[2] = P(3, a + 4), litCount = 3;
        dark[0] = P(3, a + 4), dark[1] = P(4, a + 4), dark[2] = P(8, a), dark[3] = P(4, a - 4), darkCount = 4;
        break;
    default:
        outline[0] = P(10, a), outline[1] = P(15, a - 5), outline[2] = P(17, a - 5), outline[3] = P(17, a + 5),
        outline[4] = P(15, a + 5);
        lit[0] = P(11, a), lit[1] = P(15, a - 4), litCount = 2;
        dark[0] = P(15, a - 4), dark[1] = P(16, a - 4), dark[2] = P(16, a + 4), dark[3] = P(15, a + 4),
        dark[4] = P(11, a), darkCount = 5;
        break;
    }
    CPen black(PS_SOLID, 1, RGB(0, 0, 0)), litPen(PS_SOLID, 1, marker.highlight),
        darkPen(PS_SOLID, 1, marker.shadow);
    CBrush fill(marker.fill);
    CPen* oldPen = dc.SelectObject(&black);
    CBrush* oldBrush = dc.SelectObject(&fill);
    dc.Polygon(outline, 5);
    dc.SelectObject(&litPen);
    dc.Polyline(lit, litCount);
    dc.SelectObject(&darkPen);
    dc.Polyline(dark, darkCount);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

// Draws a short bar along the ruler with a stem towards the middle, in black and the face colour;
// the marker's own colours are not used.
void CScoreRuler::DrawBarMarker(CDC& dc, const Marker& marker, int m, COLORREF face) const
{
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush faceBrush(face);
    CPen* oldPen = dc.SelectObject(&black);
    CBrush* oldBrush = dc.SelectObject(&faceBrush);
    if (marker.nearSide) {
        dc.Rectangle(2, m - 5, 4, m + 5);
        dc.Rectangle(2, m - 1, 7, m + 1);
    } else {
        dc.Rectangle(CRect(18, m - 5, 16, m + 5));
        dc.Rectangle(CRect(18, m - 1, 13, m + 1));
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CScoreRuler::OnPress(int x, int y)
{
    m_draggedId = 0;
    const Geometry g = GetGeometry();
    if (g.zoom <= 0)
        return;
    const int d = (m_vertical ? y : x) - kBand;
    const long long rel = static_cast<long long>(g.scroll) + d - g.origin;
    const int m = static_cast<int>(rel * 100 / g.zoom);
    // Five pixels expressed in score units, so the catch area looks alike at different zooms. For
    // rel 70 at zoom 50, m is 140 and the tolerance 150 - 140 = 10.
    const int tolerance = static_cast<int>((rel + 5) * 100 / g.zoom) - m;
    const bool nearHalf = m_vertical ? x < 10 : y < 10;
    // The search does not stop at a hit: of overlapping markers the last one added wins, which is
    // also the one drawn on top.
    for (const Marker& marker : m_markers)
        if (marker.nearSide == nearHalf && std::llabs(static_cast<long long>(marker.position) - m) < tolerance)
            m_draggedId = marker.id;
}

// The marker jumps to the pointer, without keeping the offset at which it was grabbed. Positions
// stop at 0 but have no upper limit here. Repainting is left to the caller.
void CScoreRuler::OnDrag(int coordinate)
{
    if (m_draggedId == 0)
        return;
    const Geometry g = GetGeometry();
    if (g.zoom <= 0)
        return;
    const long long rel = static_cast<long long>(g.scroll) + (coordinate - kBand) - g.origin;
    int position = static_cast<int>(rel * 100 / g.zoom);
    if (position < 0)
        position = 0;
    for (Marker& marker : m_markers)
        if (marker.id == m_draggedId)
            marker.position = position;
}

void CScoreRuler::OnRelease()
{
    const int id = m_draggedId;
    // Cleared before the owner is called, so that the owner already finds the drag finished. A
    // press and release without movement is reported as well, with the old position.
    m_draggedId = 0;
    if (id == 0)
        return;
    for (const Marker& marker : m_markers)
        if (marker.id == id) {
            if (m_owner)
                m_owner->OnRulerMarkerMoved(id, marker.position);
            // Leaves at once, because the loop must not go on if the owner has refilled the
            // markers during the call.
            return;
        }
}

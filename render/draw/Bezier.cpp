// DrawBezier: a cubic curve walked by forward differencing, its width swelling from the ends to the
// middle; each drawn step joins the previous pair of edge points to the new pair. A filled curve is
// one polygon through all the edge points (first edges out, second edges back), filled and outlined
// in the current brush and pen; only a device that fills no polygons gets the area in lines.
#include "render/draw/GlyphDrawer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Vec {
    double x = 0.0;
    double y = 0.0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }

// Nearest pixel, ties upward.
int Nearest(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Moves one edge of the pair by a pixel in one axis so the pixel distance follows the real one.
void CorrectAxis(int& e1, int& e2, double real1, double real2, int centre, bool widen)
{
    const int pixel = std::abs(e1 - e2);
    const int real = Nearest(std::fabs(real1 - real2));
    const int d1 = std::abs(e1 - centre);
    const int d2 = std::abs(e2 - centre);
    if (widen && pixel < real) {
        // The edge nearer the centre (the second on a tie) moves away from the other.
        int& e = d1 < d2 ? e1 : e2;
        const int other = d1 < d2 ? e2 : e1;
        e += e >= other ? 1 : -1;
    } else if (!widen && pixel > real) {
        // The edge farther from the centre (the first on a tie) moves toward the other.
        int& e = d1 >= d2 ? e1 : e2;
        const int other = d1 >= d2 ? e2 : e1;
        e += e > other ? -1 : 1;
    }
}

// Fills the quadrilateral a-b-c-d with one-pixel lines across it, row by row and column by column.
// Only the rows and columns of the visible box (a pixel more each side) are walked: what lies
// outside is clipped away anyway, and a curve of huge extent would otherwise take millions of lines.
void FillQuad(CDC* dc, const POINT (&q)[4], const RECT& visible)
{
    auto span = [&](bool rows) {
        int lo = rows ? q[0].y : q[0].x, hi = lo;
        for (const POINT& p : q) {
            lo = std::min<int>(lo, rows ? p.y : p.x);
            hi = std::max<int>(hi, rows ? p.y : p.x);
        }
        // A quadrilateral wholly outside the box draws nothing.
        if (hi < (rows ? visible.top : visible.left) - 1 || lo > (rows ? visible.bottom : visible.right) + 1) return;
        lo = std::max<int>(lo, (rows ? visible.top : visible.left) - 1);
        hi = std::min<int>(hi, (rows ? visible.bottom : visible.right) + 1);
        for (int v = lo; v <= hi; ++v) {
            double from = 1e300, to = -1e300;
            for (int k = 0; k < 4; ++k) {
                const POINT& a = q[k];
                const POINT& b = q[(k + 1) % 4];
                const double av = rows ? a.y : a.x, bv = rows ? b.y : b.x;
                const double au = rows ? a.x : a.y, bu = rows ? b.x : b.y;
                if ((v < std::min(av, bv)) || (v > std::max(av, bv))) continue;
                double u;
                if (av == bv) {
                    from = std::min({from, au, bu});
                    to = std::max({to, au, bu});
                    continue;
                }
                u = au + (bu - au) * (v - av) / (bv - av);
                from = std::min(from, u);
                to = std::max(to, u);
            }
            if (from > to) continue;
            const int f = Nearest(from), t = Nearest(to);
            if (rows) {
                dc->MoveTo(f, v);
                dc->LineTo(t + 1, v);
            } else {
                dc->MoveTo(v, f);
                dc->LineTo(v, t + 1);
            }
        }
    };
    span(true);
    span(false);
}

}  // namespace

int BezierStepCount(int width)
{
    const int n = 20 * std::clamp(width, 0, 1000);
    return n <= 100 ? 100 : n;
}

void DrawBezier(CDC* dc, const POINT points[4], int width, bool filled)
{
    if (!dc || !points) return;
    if (points[0].x == points[3].x && points[0].y == points[3].y) return;
    if (width < 2) {
        dc->PolyBezier(points, 4);
        return;
    }
    const Vec p0{static_cast<double>(points[0].x), static_cast<double>(points[0].y)};
    const Vec p1{static_cast<double>(points[1].x), static_cast<double>(points[1].y)};
    const Vec p2{static_cast<double>(points[2].x), static_cast<double>(points[2].y)};
    const Vec p3{static_cast<double>(points[3].x), static_cast<double>(points[3].y)};
    const int n = BezierStepCount(width);
    const double h = 1.0 / n;
    const Vec c = 3.0 * (p1 - p0);
    const Vec b = 3.0 * (p0 - 2.0 * p1 + p2);
    const Vec a = p3 - 3.0 * p2 + 3.0 * p1 - p0;
    Vec d1 = h * (h * (h * a + b) + c);
    Vec d2 = (h * h) * (6.0 * h * a + 2.0 * b);
    const Vec d3 = (6.0 * h * h * h) * a;

    RECT visible{};
    if (filled && dc->GetClipBox(&visible) == RGN_ERROR) return;
    // The outline of a filled curve: the first edges from P0 on, then the second edges back.
    const bool asPolygon = filled && (dc->GetDeviceCaps(POLYGONALCAPS) & PC_WINDPOLYGON) != 0;
    std::vector<POINT> firstEdges, secondEdges;

    Vec cur = p0;
    const POINT start{Nearest(p0.x), Nearest(p0.y)};
    dc->MoveTo(start.x, start.y);
    double carry = 0.0;
    Vec remembered;
    bool haveDirection = false;
    double rememberedWidth = -1.0;
    Vec normal;
    POINT prevE1 = start, prevE2 = start, prevCentre = start;
    if (asPolygon) {
        firstEdges.push_back(start);
        secondEdges.push_back(start);
    }

    const double half = n / 2.0;
    for (int i = 0; i <= n; ++i) {
        const double e = half - std::fabs(half - i);
        const double q = std::max(e, n / 8.0) / half;
        const double f = q > 0.8 ? 0.8 : q;
        const double w = width * f / 0.8;

        const Vec point = cur;
        const double len = std::hypot(d1.x, d1.y);
        if (len < 0.0001) continue;
        const Vec tangent{d1.x / len, d1.y / len};
        const Vec real1 = point + normal;
        const Vec real2 = point - normal;
        normal = {d1.y / len * w * 0.5, d1.x / len * w * -0.5};
        cur = cur + d1;
        d1 = d1 + d2;
        d2 = d2 + d3;
        if (!haveDirection) {
            remembered = tangent;
            haveDirection = true;
        }

        const bool last = i >= n - 1;
        const bool turns = std::fabs(remembered.x * tangent.y - tangent.x * remembered.y) >= 0.03;
        if (!(turns || last || std::fabs(w - rememberedWidth) >= 1.0)) continue;
        const POINT rounded{Nearest(point.x), Nearest(point.y)};
        if (std::abs(rounded.x - prevCentre.x) <= 1 && std::abs(rounded.y - prevCentre.y) <= 1 && i < n - 1) continue;
        remembered = tangent;
        rememberedWidth = w;

        const POINT centre{Nearest(point.x), RoundWithCarry(point.y, &carry)};
        POINT e1 = centre, e2 = centre;
        if (w > 0.3) {
            Vec r1 = real1, r2 = real2;
            if (i == n) r1 = r2 = p3;
            e1 = {Nearest(r1.x), Nearest(r1.y)};
            e2 = {Nearest(r2.x), Nearest(r2.y)};
            CorrectAxis(e1.x, e2.x, r1.x, r2.x, centre.x, true);
            CorrectAxis(e1.y, e2.y, r1.y, r2.y, centre.y, true);
            CorrectAxis(e1.x, e2.x, r1.x, r2.x, centre.x, false);
            CorrectAxis(e1.y, e2.y, r1.y, r2.y, centre.y, false);
        }

        if (!filled) {
            dc->MoveTo(prevE1.x, prevE1.y);
            dc->LineTo(e1.x, e1.y);
            dc->MoveTo(prevE2.x, prevE2.y);
            dc->LineTo(e2.x, e2.y);
            if (i == n) dc->LineTo(e1.x, e1.y);
        } else if (asPolygon) {
            firstEdges.push_back(e1);
            secondEdges.push_back(e2);
        } else {
            const POINT quad[4] = {prevE1, prevE2, e2, e1};
            FillQuad(dc, quad, visible);
            dc->MoveTo((prevE1.x + prevE2.x) / 2, (prevE1.y + prevE2.y) / 2);
            dc->LineTo((e1.x + e2.x) / 2, (e1.y + e2.y) / 2);
            dc->MoveTo(prevCentre.x, prevCentre.y);
            dc->LineTo(centre.x, centre.y);
        }
        prevE1 = e1;
        prevE2 = e2;
        prevCentre = centre;
    }
    if (asPolygon && firstEdges.size() > 1) {
        // The area is covered with the current pen's colour, as the line fill covers it.
        const GdiPen pen = dc->GetState().pen;
        if (pen.style == PS_NULL) return;
        firstEdges.insert(firstEdges.end(), secondEdges.rbegin(), secondEdges.rend());
        CBrush ink(pen.color);
        CBrush* brush = dc->SelectObject(&ink);
        // Where the curve folds over itself both layers stay filled.
        const int mode = dc->SetPolyFillMode(WINDING);
        dc->Polygon(firstEdges.data(), static_cast<int>(firstEdges.size()));
        dc->SetPolyFillMode(mode);
        if (brush) dc->SelectObject(brush);
        else dc->SelectStockObject(WHITE_BRUSH);
    }
}

// CDC: lines, shapes, rectangle fills, pixels and the composite frames and gradients. Each call is
// turned into device outlines and an interior here; the back end puts them on its target.
#include "platform/gdi/CDC.h"

#include "platform/gdi/DCImpl.h"

#include <cmath>
#include <utility>

using namespace gdi;

namespace {

// A point list's call log arguments, x and y after each other; built only where calls are logged.
void LogPoints(Impl& m, const char* op, const POINT* points, int count)
{
    if (!LogsCalls(m)) return;
    std::vector<LONG> args;
    args.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        args.push_back(points[i].x);
        args.push_back(points[i].y);
    }
    Log(m, op, std::move(args));
}

// Dash patterns of cosmetic pens, in pixels: on, off, on, off, ...
const std::vector<int>& DashPattern(int style)
{
    // Static, because Paint stores the address of the answer in the Shape.
    static const std::vector<int> none;
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    static const std::vector<int> dashDot{9, 6, 3, 6};
    static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    // An empty pattern stands for an unbroken line; PS_SOLID ends up here too.
    default: return none;
    }
}

bool SamePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// Flattens a path built in GDI coordinates into outline points.
std::vector<CPoint> Flatten(const std::function<void(cairo_t*)>& build)
{
    // Cairo needs a surface to make a context, but only the path is used and nothing is painted on
    // it. One per thread, so threads do not share it.
    static thread_local cairo_surface_t* scratchSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratchSurface);
    // Must be set before the path is flattened: it is the largest distance, in pixels, that the
    // straight pieces may stray from the curve before their points are rounded.
    cairo_set_tolerance(cr, 0.05);
    build(cr);
    cairo_path_t* path = cairo_copy_path_flat(cr);
    std::vector<CPoint> out;
    // Each element is a header followed by its points, and header.length counts both. The step
    // therefore lands on the next header, and the point of a move or line is at i + 1.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        // Close-path elements carry no point and are skipped; whether the outline is closed is
        // told by Outline's own flag.
        if (d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) {
            const CPoint p(static_cast<LONG>(std::lround(path->data[i + 1].point.x)),
                           static_cast<LONG>(std::lround(path->data[i + 1].point.y)));
            // Rounding puts many neighbouring points on the same pixel. Only consecutive repeats
            // are dropped, so a path that crosses itself keeps its shape, while a tiny curve may
            // shrink to a single point.
            if (out.empty() || !SamePoint(out.back(), p)) out.push_back(p);
        }
    }
    cairo_path_destroy(path);
    cairo_destroy(cr);
    return out;
}

// Hands a shape to the back end with the pen and brush of the state: its interior (a path in device
// pixel coordinates, pixel centres on integers) for the brush, its outlines for the pen. A pen of
// width 0 or 1 is cosmetic and draws its dash pattern; wider pens draw solid.
void Paint(Impl& m, const PathFn* fill, const CRect& fillBounds, std::vector<Outline> outlines,
           std::optional<CRect> rectangle = std::nullopt, bool interiorIsOutline = false)
{
    CDCBackEnd& target = m.Target();
    // A back end that does not draw needs no Shape; the callers have already logged the call by
    // now.
    if (!target.Draws()) return;
    Shape shape;
    shape.pen = m.s.pen;
    // A null pen or an empty outline list means no pen, and a missing path or null brush means no
    // fill. With neither there is nothing to hand over.
    shape.hasPen = shape.pen.style != PS_NULL && !outlines.empty();
    shape.hasFill = fill && m.s.brush.style != BS_NULL;
    if (!shape.hasPen && !shape.hasFill) return;
    // Borrowed, not copied: the path function is a local of the calling method, so it is valid
    // only until DrawShape returns.
    shape.fill = fill;
    shape.fillBounds = fillBounds;
    shape.outlines = std::move(outlines);
    shape.brushColor = m.s.brush.color;
    // Width 0 is the cosmetic one-pixel pen, so the width handed on is at least 1.
    shape.penWidth = std::max(1, shape.pen.width);
    shape.thin = shape.pen.width <= 1;
    shape.dashes = shape.thin ? &DashPattern(shape.pen.style) : &DashPattern(PS_SOLID);
    // Gaps between dashes take the background colour only for a thin, dashed pen in OPAQUE mode.
    // PS_DOT at width 1 sets this; at width 3 the line is solid and has no gaps.
    shape.gaps = shape.thin && !shape.dashes->empty() && m.s.bkMode == OPAQUE;
    shape.bkColor = m.s.bkColor;
    shape.rop2 = m.s.rop2;
    shape.polyFillMode = m.s.polyFillMode;
    shape.rectangle = rectangle;
    shape.interiorIsOutline = interiorIsOutline;
    target.DrawShape(shape, Visible(m));
}

}  // namespace

namespace gdi {

void FillDevice(Impl& m, const CRect& dev, COLORREF color)
{
    CRect d = dev;
    d.NormalizeRect();
    // Normalizing comes first because a rectangle with swapped corners counts as empty but should
    // still be filled. The attached test guards Target(), which may be used only while attached.
    if (d.IsRectEmpty() || !m.attached) return;
    m.Target().FillRect(d, color, Visible(m));
}

}  // namespace gdi

// ---- lines

CPoint CDC::MoveTo(int x, int y)
{
    if (!IsAttached()) return CPoint();
    Log(*m, "MoveTo", {x, y});
    return std::exchange(m->s.position, CPoint(x, y));
}

BOOL CDC::LineTo(int x, int y)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "LineTo", {x, y});
    const CPoint from = m->s.position;
    // The position is kept in logical coordinates, so a later change of origin also moves where
    // the next line starts. It advances even if nothing is drawn, for instance with a null pen.
    m->s.position = CPoint(x, y);
    Paint(*m, nullptr, CRect(), {Outline{{Dev(*m, from.x, from.y), Dev(*m, x, y)}, false}});
    return TRUE;
}

CPoint CDC::GetCurrentPosition() const { return m->s.position; }

BOOL CDC::Polyline(const POINT* points, int count)
{
    // One point makes no line. The current position is neither read nor moved by this call.
    if (!IsAttached() || !points || count < 2) return FALSE;
    Outline o;
    for (int i = 0; i < count; ++i) {
        o.points.push_back(Dev(*m, points[i].x, points[i].y));
    }
    LogPoints(*m, "Polyline", points, count);
    Paint(*m, nullptr, CRect(), {o});
    return TRUE;
}

BOOL CDC::PolyBezier(const POINT* points, int count)
{
    // A start point plus three points per curve: 4, 7 and 10 are accepted, 5 and 6 are refused.
    if (!IsAttached() || !points || count < 4 || (count - 1) % 3 != 0) return FALSE;
    std::vector<CPoint> d;
    for (int i = 0; i < count; ++i) {
        d.push_back(Dev(*m, points[i].x, points[i].y));
    }
    LogPoints(*m, "PolyBezier", points, count);
    Outline o;
    o.points = Flatten([&](cairo_t* cr) {
        cairo_move_to(cr, d[0].x, d[0].y);
        // Each curve takes two control points and an end point, and starts where the last one
        // ended. With 7 points the loop runs for i = 1 and i = 4.
        for (size_t i = 1; i + 2 < d.size(); i += 3) cairo_curve_to(cr, d[i].x, d[i].y, d[i + 1].x, d[i + 1].y, d[i + 2].x, d[i + 2].y);
    });
    // A curve that collapsed to one pixel gets its point twice, so the outline still holds a
    // segment from start to end.
    if (o.points.size() == 1) o.points.push_back(o.points[0]);
    Paint(*m, nullptr, CRect(), {o});
    return TRUE;
}

// ---- shapes

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "Rectangle", {left, top, right, bottom});
    CRect d = DevRect(*m, CRect(left, top, right, bottom));
    d.NormalizeRect();
    // An empty rectangle counts as success, not failure, and draws nothing.
    if (d.IsRectEmpty()) return TRUE;
    const bool nullPen = m->s.pen.style == PS_NULL;
    // Without a pen the interior ends one pixel short at the right and bottom, as in GDI.
    const CRect f = nullPen ? CRect(d.left, d.top, d.right - 1, d.bottom - 1) : d;
    // Captures the rectangle by value. The function is a local whose address goes to Paint, so it
    // must stay alive until Paint returns.
    const PathFn fill = [f](cairo_t* cr) { cairo_rectangle(cr, f.left, f.top, f.Width(), f.Height()); };
    std::vector<Outline> outline;
    // Right and bottom are exclusive, so the outline runs through the last pixels inside: for (0,
    // 0, 10, 10) its corners are at 0 and 9.
    if (!nullPen)
        outline.push_back(Outline{{CPoint(d.left, d.top), CPoint(d.right - 1, d.top), CPoint(d.right - 1, d.bottom - 1),
                                   CPoint(d.left, d.bottom - 1)},
                                  true});
    // Without a pen, a rectangle one pixel wide or high has no interior left, and passing null
    // keeps Paint from filling it. The last argument gives the back end the full rectangle along
    // with the outline.
    Paint(*m, f.IsRectEmpty() ? nullptr : &fill, f, std::move(outline), d);
    return TRUE;
}

BOOL CDC::Rectangle(LPCRECT rect) { return rect ? Rectangle(rect->left, rect->top, rect->right, rect->bottom) : FALSE; }

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "Ellipse", {left, top, right, bottom});
    CRect d = DevRect(*m, CRect(left, top, right, bottom));
    d.NormalizeRect();
    // At a width or height of 1 the outline's radius would be 0, and cairo does not accept a scale
    // of 0.
    if (d.Width() < 2 || d.Height() < 2) return TRUE;
    const bool nullPen = m->s.pen.style == PS_NULL;
    const CRect f = nullPen ? CRect(d.left, d.top, d.right - 1, d.bottom - 1) : d;
    // The interior spans the rectangle; the outline runs through the centres of its edge pixels.
    const PathFn fill = [f](cairo_t* cr) {
        if (f.Width() < 1 || f.Height() < 1) return;
        // The path keeps the points as they were placed under the scale, while the restore gives
        // the back end its own transformation back for whatever it does next.
        cairo_save(cr);
        // Pixel centres lie on integers, so pixels 0 to 9 cover -0.5 to 9.5. For left 0 and right
        // 10 the centre is 10 / 2 - 0.5 = 4.5, and the radius of 5 reaches both edges.
        cairo_translate(cr, (f.left + f.right) / 2.0 - 0.5, (f.top + f.bottom) / 2.0 - 0.5);
        cairo_scale(cr, f.Width() / 2.0, f.Height() / 2.0);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
    };
    std::vector<Outline> outline;
    if (!nullPen) {
        // For left 0 and right 10 both the centre and the radius are 4.5, so the outline touches
        // the centres of pixels 0 and 9.
        const double cx = (d.left + d.right - 1) / 2.0, cy = (d.top + d.bottom - 1) / 2.0;
        const double rx = (d.Width() - 1) / 2.0, ry = (d.Height() - 1) / 2.0;
        Outline o;
        o.closed = true;
        o.points = Flatten([&](cairo_t* cr) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            // Needed before Flatten reads the path: cairo answers points in the current
            // coordinates, and under the scale they would come back on a unit circle and round to
            // almost nothing.
            cairo_restore(cr);
        });
        // A full turn ends on its starting pixel. The closed flag already joins the ends, so the
        // repeated point is removed.
        if (o.points.size() > 1 && SamePoint(o.points.front(), o.points.back())) o.points.pop_back();
        outline.push_back(std::move(o));
    }
    Paint(*m, &fill, f, std::move(outline));
    return TRUE;
}

BOOL CDC::Ellipse(LPCRECT rect) { return rect ? Ellipse(rect->left, rect->top, rect->right, rect->bottom) : FALSE; }

BOOL CDC::Polygon(const POINT* points, int count)
{
    if (!IsAttached() || !points || count < 2) return FALSE;
    Outline o;
    o.closed = true;
    // Starts inside out, so the first point sets all four sides. Right and bottom are exclusive,
    // hence the + 1 below: a lone point (3, 4) gives (3, 4, 4, 5).
    CRect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int i = 0; i < count; ++i) {
        const CPoint d = Dev(*m, points[i].x, points[i].y);
        o.points.push_back(d);
        bounds.left = std::min(bounds.left, d.x);
        bounds.top = std::min(bounds.top, d.y);
        bounds.right = std::max(bounds.right, d.x + 1);
        bounds.bottom = std::max(bounds.bottom, d.y + 1);
    }
    LogPoints(*m, "Polygon", points, count);
    // The fill function gets its own copy of the device points, separate from the outline's.
    const std::vector<CPoint> pts = o.points;
    const PathFn fill = [pts](cairo_t* cr) {
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
        cairo_close_path(cr);
    };
    // The final flag tells the back end that the interior is bounded by the very points of the
    // outline. Rectangle and Ellipse leave it false.
    Paint(*m, &fill, bounds, {o}, std::nullopt, true);
    return TRUE;
}

// ---- rectangle fills and pixels

void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    if (!IsAttached() || !rect || !brush || !brush->GetSafeHandle()) return;
    // Logged before the null brush test, so a call that paints nothing is still on record.
    Log(*m, "FillRect", {rect->left, rect->top, rect->right, rect->bottom, static_cast<LONG>(brush->Data().color)});
    if (brush->Data().style == BS_NULL) return;
    FillDevice(*m, DevRect(*m, *rect), brush->Data().color);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color)
{
    if (!IsAttached() || !rect) return;
    // Like the framework's version, this leaves the background colour set to the fill colour.
    m->s.bkColor = color & 0xFFFFFF;
    Log(*m, "FillSolidRect", {rect->left, rect->top, rect->right, rect->bottom, static_cast<LONG>(color & 0xFFFFFF)});
    FillDevice(*m, DevRect(*m, *rect), color & 0xFFFFFF);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    // Adds in 64 bits and stops at the int range: from 2147483000 with size 1000 ends at
    // 2147483647 instead of wrapping to a negative edge.
    auto end = [](int from, int size) {
        return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(from) + size, INT32_MIN, INT32_MAX));
    };
    const CRect r(x, y, end(x, cx), end(y, cy));
    FillSolidRect(&r, color);
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush)
{
    if (!IsAttached() || !rect || !brush || !brush->GetSafeHandle()) return;
    Log(*m, "FrameRect", {rect->left, rect->top, rect->right, rect->bottom, static_cast<LONG>(brush->Data().color)});
    // A null brush leaves the surface as it is.
    if (brush->Data().style == BS_NULL) return;
    CRect d = DevRect(*m, *rect);
    d.NormalizeRect();
    if (d.IsRectEmpty()) return;
    const COLORREF c = brush->Data().color;
    // The top and bottom strips take the full width and the sides leave out those rows. In a frame
    // 10 wide and 6 high, the sides cover rows 1 to 4.
    FillDevice(*m, CRect(d.left, d.top, d.right, d.top + 1), c);
    FillDevice(*m, CRect(d.left, d.bottom - 1, d.right, d.bottom), c);
    FillDevice(*m, CRect(d.left, d.top + 1, d.left + 1, d.bottom - 1), c);
    FillDevice(*m, CRect(d.right - 1, d.top + 1, d.right, d.bottom - 1), c);
}

void CDC::InvertRect(LPCRECT rect)
{
    if (!IsAttached() || !rect) return;
    Log(*m, "InvertRect", {rect->left, rect->top, rect->right, rect->bottom});
    CRect d = DevRect(*m, *rect);
    d.NormalizeRect();
    // The flag is false to invert the whole rectangle; DrawFocusRect makes the same call with
    // true.
    m->Target().InvertRect(d, false, Visible(*m));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    if (!IsAttached()) return CLR_INVALID;
    Log(*m, "SetPixel", {x, y, static_cast<LONG>(color & 0xFFFFFF)});
    const CPoint d = Dev(*m, x, y);
    FillDevice(*m, CRect(d.x, d.y, d.x + 1, d.y + 1), color & 0xFFFFFF);
    // Answers the requested colour without its high byte, even when the pixel lies outside the
    // visible area and was not drawn.
    return color & 0xFFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    // A back end without readable pixels answers null, and then there is no colour to report.
    const BitmapData* pixels = IsAttached() ? m->Target().Pixels() : nullptr;
    if (!pixels) return CLR_INVALID;
    const CPoint d = Dev(*m, x, y);
    // Must come before the read below: passing it proves that the point lies within the surface
    // bounds, so the row and column are valid indexes. A clipped point is refused as well.
    if (!PtVisible(x, y)) return CLR_INVALID;
    // Stride counts bytes, so the row address is worked out on the byte pointer and only then read
    // as 32-bit pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(pixels->Bits() + static_cast<size_t>(d.y) * pixels->Stride());
    return PixelToColor(row[d.x]);
}

// ---- composite drawing

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (!IsAttached() || !rect) return;
    Log(*m, "Draw3dRect", {rect->left, rect->top, rect->right, rect->bottom, static_cast<LONG>(topLeft & 0xFFFFFF),
                           static_cast<LONG>(bottomRight & 0xFFFFFF)});
    // Drawn with FillSolidRect, so the background colour is left at bottomRight as the framework does.
    ++m->quiet;
    const CRect r(*rect);
    // The top and left strips stop one pixel short, and the other two run the full length. For (0,
    // 0, 10, 5) topLeft covers x 0 to 8 and y 0 to 3, so the corners (9, 0) and (0, 4) take
    // bottomRight.
    FillSolidRect(r.left, r.top, r.Width() - 1, 1, topLeft);
    FillSolidRect(r.left, r.top, 1, r.Height() - 1, topLeft);
    FillSolidRect(r.right - 1, r.top, 1, r.Height(), bottomRight);
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, bottomRight);
    // Pairs with the increment above; a return between the two would leave later calls out of the
    // log.
    --m->quiet;
}

void CDC::DrawFocusRect(LPCRECT rect)
{
    if (!IsAttached() || !rect) return;
    Log(*m, "DrawFocusRect", {rect->left, rect->top, rect->right, rect->bottom});
    CRect d = DevRect(*m, *rect);
    d.NormalizeRect();
    if (d.IsRectEmpty()) return;
    // Inversion undoes itself, so drawing the same focus rectangle a second time removes it.
    m->Target().InvertRect(d, true, Visible(*m));
}

BOOL CDC::GradientFill(const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode)
{
    if (!IsAttached() || !vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    // All vertex indexes are checked before anything is logged or drawn, so one bad entry refuses
    // the whole call instead of leaving half a gradient.
    for (ULONG i = 0; i < meshCount; ++i)
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) return FALSE;
    Log(*m, "GradientFill", {static_cast<LONG>(vertexCount), static_cast<LONG>(meshCount), static_cast<LONG>(mode)});
    CDCBackEnd& target = m->Target();
    if (!target.Draws()) return TRUE;
    const VisibleArea visible = Visible(*m);
    // The visible area is worked out once for all strips, and its extent limits the loops below.
    const CRect extent = visible.Extent();
    for (ULONG i = 0; i < meshCount; ++i) {
        const TRIVERTEX& a = vertices[rects[i].UpperLeft];
        const TRIVERTEX& b = vertices[rects[i].LowerRight];
        CRect d = DevRect(*m, CRect(a.x, a.y, b.x, b.y));
        d.NormalizeRect();
        if (d.IsRectEmpty()) continue;
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        const long long span = horizontal ? d.Width() : d.Height();
        auto colorAt = [&](long long k) {
            auto ch = [&](COLOR16 c0, COLOR16 c1) {
                // Dividing by span - 1 gives the last strip exactly the second colour; the max
                // avoids a division by 0 when the span is 1. Channels have 16 bits, and the shift
                // keeps the upper 8: from 0 to 65280 over a span of 5, k = 2 gives 32640 and then
                // 127.
                const long long v = c0 + (static_cast<long long>(c1) - c0) * k / std::max<long long>(1, span - 1);
                return static_cast<BYTE>(std::clamp<long long>(v >> 8, 0, 255));
            };
            // The vertex that sits at the left or top edge gives the starting colour.
            const bool aFirst = horizontal ? a.x <= b.x : a.y <= b.y;
            // Normalizing d lost track of which vertex came first, so the order is taken from the
            // vertices themselves. The mapping only shifts coordinates, so logical order is also
            // device order.
            const TRIVERTEX& s0 = aFirst ? a : b;
            const TRIVERTEX& s1 = aFirst ? b : a;
            return RGB(ch(s0.Red, s1.Red), ch(s0.Green, s1.Green), ch(s0.Blue, s1.Blue));
        };
        // One strip of one colour per column or row, only where the surface is visible.
        const long long from = std::max<long long>(0, horizontal ? extent.left - d.left : extent.top - d.top);
        const long long to = std::min<long long>(span, horizontal ? extent.right - d.left : extent.bottom - d.top);
        for (long long k = from; k < to; ++k) {
            const LONG at = static_cast<LONG>(k);
            const CRect strip = horizontal ? CRect(d.left + at, d.top, d.left + at + 1, d.bottom)
                                           : CRect(d.left, d.top + at, d.right, d.top + at + 1);
            // The extent may span holes in the clip, so each strip is still cut to the visible
            // rectangles.
            target.FillRect(strip, colorAt(k), visible);
        }
    }
    return TRUE;
}

BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode)
{
    // A handle that belongs to no CDC answers FALSE.
    CDC* dc = CDC::FromHandle(hdc);
    return dc ? dc->GradientFill(vertices, vertexCount, mesh, meshCount, mode) : FALSE;
}

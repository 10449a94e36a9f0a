#include "platform/gdi/RasterBackEnd.h"

#include "platform/gdi/Mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace gdi {

namespace {

uint32_t* Row(const BitmapData& b, unsigned char* bits, int y)
{
    return reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * b.Stride());
}

// Calls f(pixel, x, y) for every visible pixel of a device rectangle.
template <typename F>
void ForEachVisiblePixel(BitmapData& b, const VisibleArea& visible, const CRect& dev, F&& f)
{
    unsigned char* bits = b.Bits();
    for (const CRect& v : visible.Rects()) {
        CRect r;
        if (!r.IntersectRect(v, dev)) continue;
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = Row(b, bits, y);
            for (int x = r.left; x < r.right; ++x) f(row[x], x, y);
        }
    }
    cairo_surface_mark_dirty(b.surface);
}

// Puts a coverage mask on the surface: rop 0 blends by coverage (text), any other drawing mode
// combines the colour with the surface where the mask is set and the exclusion mask is not.
void ApplyMask(BitmapData& b, const VisibleArea& visible, Mask& mask, COLORREF color, int rop, Mask* exclude = nullptr)
{
    mask.Finish();
    if (exclude) exclude->Finish();
    const uint32_t c = ColorToPixel(color);
    ForEachVisiblePixel(b, visible, mask.Box(), [&](uint32_t& d, int x, int y) {
        const unsigned a = mask.At(x, y);
        if (!a) return;
        if (exclude && exclude->At(x, y)) return;
        if (rop == 0) {
            if (a >= 255) { d = c; return; }
            uint32_t out = 0;
            for (int sh = 0; sh <= 16; sh += 8) {
                const unsigned dc = (d >> sh) & 0xFF, cc = (c >> sh) & 0xFF;
                out |= ((dc * (255 - a) + cc * a + 127) / 255) << sh;
            }
            d = out;
        } else if (rop == R2_COPYPEN) {
            d = c;
        } else {
            d = (d & 0xFF000000u) | Rop2(rop, c, d);
        }
    });
}

bool PatternOn(const std::vector<int>& pattern, int counter)
{
    if (pattern.empty()) return true;
    int total = 0;
    for (int v : pattern) total += v;
    int pos = counter % total;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pos < pattern[i]) return (i % 2) == 0;
        pos -= pattern[i];
    }
    return true;
}

// Calls plot(x, y) for the pixels of a line from (x0, y0) to (x1, y1); the end pixel only when asked.
template <typename F>
void LinePixels(int x0, int y0, int x1, int y1, bool includeLast, F&& plot)
{
    const long long dx = std::llabs(static_cast<long long>(x1) - x0);
    const long long dy = -std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    long long err = dx + dy;
    int x = x0, y = y0;
    for (;;) {
        if (x == x1 && y == y1) {
            if (includeLast) plot(x, y);
            break;
        }
        plot(x, y);
        const long long e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

CRect OutlineBounds(const std::vector<Outline>& outlines, int grow)
{
    CRect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (const auto& o : outlines)
        for (const auto& p : o.points) {
            r.left = std::min(r.left, p.x);
            r.top = std::min(r.top, p.y);
            r.right = std::max(r.right, p.x + 1);
            r.bottom = std::max(r.bottom, p.y + 1);
        }
    if (r.left > r.right) return CRect();
    r.InflateRect(grow, grow);
    return r;
}

// Clips a long segment to a box so that a line across a huge range does not walk it pixel by pixel.
bool ClipSegment(CPoint& a, CPoint& b, const CRect& box)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) { if (t > t1) return false; t0 = std::max(t0, t); }
        else { if (t < t0) return false; t1 = std::min(t1, t); }
        return true;
    };
    if (!edge(-dx, a.x - box.left) || !edge(dx, box.right - a.x) || !edge(-dy, a.y - box.top) || !edge(dy, box.bottom - a.y))
        return false;
    const CPoint na(static_cast<LONG>(std::lround(a.x + t0 * dx)), static_cast<LONG>(std::lround(a.y + t0 * dy)));
    const CPoint nb(static_cast<LONG>(std::lround(a.x + t1 * dx)), static_cast<LONG>(std::lround(a.y + t1 * dy)));
    a = na;
    b = nb;
    return true;
}

// Calls plot(x, y) for the pixels of thin outlines: an open outline leaves out its last pixel, a
// closed one comes back to its start. Segments far longer than the box are cut to it first.
template <typename F>
void WalkOutlines(const std::vector<Outline>& outlines, const CRect& guard, F&& plot)
{
    for (const auto& o : outlines) {
        const size_t n = o.points.size();
        if (n == 0) continue;
        if (n == 1) { plot(o.points[0].x, o.points[0].y); continue; }
        const size_t segments = o.closed && n > 2 ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            CPoint a = o.points[i], b = o.points[(i + 1) % n];
            const bool includeLast = i + 1 == segments && o.closed && n == 2;
            if (std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) > 4096 && !ClipSegment(a, b, guard)) continue;
            LinePixels(a.x, a.y, b.x, b.y, includeLast, plot);
        }
    }
}

// A thin solid rectangle: frame and interior as rectangles of pixels, each pixel combined once.
void DrawRectangle(BitmapData& b, const VisibleArea& visible, const Shape& shape)
{
    const CRect& d = *shape.rectangle;
    const int rop = shape.rop2;
    auto put = [&](const CRect& r, COLORREF color) {
        if (r.IsRectEmpty()) return;
        const uint32_t c = ColorToPixel(color);
        ForEachVisiblePixel(b, visible, r, [&](uint32_t& px, int, int) {
            px = rop == R2_COPYPEN ? c : (px & 0xFF000000u) | Rop2(rop, c, px);
        });
    };
    if (!shape.hasPen) {
        if (shape.hasFill) put(shape.fillBounds, shape.brushColor);
        return;
    }
    const COLORREF pen = shape.pen.color;
    if (shape.hasFill) put(CRect(d.left + 1, d.top + 1, d.right - 1, d.bottom - 1), shape.brushColor);
    put(CRect(d.left, d.top, d.right, d.top + 1), pen);
    if (d.bottom - 1 > d.top) put(CRect(d.left, d.bottom - 1, d.right, d.bottom), pen);
    put(CRect(d.left, d.top + 1, d.left + 1, d.bottom - 1), pen);
    if (d.right - 1 > d.left) put(CRect(d.right - 1, d.top + 1, d.right, d.bottom - 1), pen);
}

// Puts a source block stretched over a device rectangle. Shrinking combines the source pixels of a
// destination pixel by the stretch mode (AND, OR, average) or keeps one of them (COLORONCOLOR);
// combine(d, s) writes the source pixel s onto the surface pixel d.
template <typename F>
void StretchBlock(BitmapData& bm, const VisibleArea& visible, const CRect& dev, const SourceBlock& b, int mode, F&& combine)
{
    const long long wd = dev.Width(), hd = dev.Height();
    const bool shrinkX = b.width > wd, shrinkY = b.height > hd;
    const bool merge = (shrinkX || shrinkY) && mode != COLORONCOLOR;
    ForEachVisiblePixel(bm, visible, dev, [&](uint32_t& px, int dx, int dy) {
        const long long i0 = (dx - dev.left) * b.width / wd, j0 = (dy - dev.top) * b.height / hd;
        uint32_t v = 0;
        if (!merge) {
            if (b.Get(i0, j0, v)) combine(px, v);
            return;
        }
        const long long i1 = std::max(i0 + 1, (dx - dev.left + 1) * b.width / wd);
        const long long j1 = std::max(j0 + 1, (dy - dev.top + 1) * b.height / hd);
        uint32_t acc = mode == WHITEONBLACK ? 0u : 0xFFFFFFu;
        unsigned sum[3] = {0, 0, 0}, count = 0;
        // Only the stored part of the cell can hold pixels.
        for (long long j = std::max<long long>(j0, b.oy); j < std::min<long long>(j1, b.oy + b.ih); ++j)
            for (long long i = std::max<long long>(i0, b.ox); i < std::min<long long>(i1, b.ox + b.iw); ++i) {
                if (!b.Get(i, j, v)) continue;
                ++count;
                if (mode == WHITEONBLACK) acc |= v;
                else acc &= v;
                sum[0] += v & 0xFF;
                sum[1] += (v >> 8) & 0xFF;
                sum[2] += (v >> 16) & 0xFF;
            }
        if (!count) return;
        if (mode == HALFTONE) acc = (sum[0] / count) | ((sum[1] / count) << 8) | ((sum[2] / count) << 16);
        combine(px, acc);
    });
}

}  // namespace

void RasterBackEnd::DrawShape(const Shape& shape, const VisibleArea& visible)
{
    if (shape.rop2 == R2_NOP) return;
    BitmapData& bm = Surface();
    const bool solid = shape.pen.style == PS_SOLID || shape.pen.style == PS_INSIDEFRAME;
    if (shape.rectangle && shape.thin && (!shape.hasPen || solid)) {
        DrawRectangle(bm, visible, shape);
        return;
    }
    const std::vector<int>& pattern = *shape.dashes;
    CRect box;
    if (shape.hasFill) box = shape.fillBounds;
    if (shape.hasPen) box.UnionRect(box, OutlineBounds(shape.outlines, shape.penWidth / 2 + 2));
    if (!box.IntersectRect(box, visible.Extent())) return;

    // A thin outline without an interior goes straight onto the surface; otherwise pen and brush
    // are rasterised into masks first so that they can be kept apart.
    CRect guard = box;
    guard.InflateRect(2, 2);
    if (shape.hasPen && shape.thin && !shape.hasFill) {
        unsigned char* bits = bm.Bits();
        const int rop = shape.rop2;
        const uint32_t penPx = ColorToPixel(shape.pen.color), bkPx = ColorToPixel(shape.bkColor);
        const std::vector<CRect>& rects = visible.Rects();
        auto put = [&](int x, int y, uint32_t c) {
            bool in = false;
            for (const CRect& v : rects)
                if (v.PtInRect(CPoint(x, y))) { in = true; break; }
            if (!in) return;
            uint32_t& d = Row(bm, bits, y)[x];
            d = rop == R2_COPYPEN ? c : (d & 0xFF000000u) | Rop2(rop, c, d);
        };
        int counter = 0;
        WalkOutlines(shape.outlines, guard, [&](int x, int y) {
            if (PatternOn(pattern, counter++)) put(x, y, penPx);
            else if (shape.gaps) put(x, y, bkPx);
        });
        cairo_surface_mark_dirty(bm.surface);
        return;
    }
    std::unique_ptr<Mask> penMask, gapMask, fillMask;
    if (shape.hasPen) {
        penMask = std::make_unique<Mask>(box);
        if (shape.thin) {
            if (shape.gaps) gapMask = std::make_unique<Mask>(box);
            int counter = 0;
            WalkOutlines(shape.outlines, guard, [&](int x, int y) {
                if (PatternOn(pattern, counter++)) penMask->Plot(x, y);
                else if (gapMask) gapMask->Plot(x, y);
            });
        } else {
            cairo_t* cr = penMask->Cairo();
            cairo_save(cr);
            cairo_translate(cr, 0.5, 0.5);
            AddOutlinePath(cr, shape.outlines);
            cairo_restore(cr);
            cairo_set_line_width(cr, shape.penWidth);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_stroke(cr);
        }
    }
    if (shape.hasFill) {
        fillMask = std::make_unique<Mask>(box);
        cairo_t* cr = fillMask->Cairo();
        cairo_save(cr);
        // Pixel centres sit on integers; the small shift makes edges on a pixel centre belong to
        // the top and left side only.
        cairo_translate(cr, 0.5 - 1.0 / 256, 0.5 - 1.0 / 256);
        (*shape.fill)(cr);
        cairo_restore(cr);
        cairo_set_fill_rule(cr, shape.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
    }
    if (fillMask) ApplyMask(bm, visible, *fillMask, shape.brushColor, shape.rop2, penMask.get());
    if (penMask) ApplyMask(bm, visible, *penMask, shape.pen.color, shape.rop2);
    if (gapMask) ApplyMask(bm, visible, *gapMask, shape.bkColor, shape.rop2);
}

void RasterBackEnd::FillRect(const CRect& rect, COLORREF color, const VisibleArea& visible)
{
    // Row by row: the first row of each visible piece is filled, the others are copies of it.
    const uint32_t c = ColorToPixel(color);
    BitmapData& b = Surface();
    unsigned char* bits = b.Bits();
    for (const CRect& v : visible.Rects()) {
        CRect r;
        if (!r.IntersectRect(v, rect)) continue;
        uint32_t* first = Row(b, bits, r.top) + r.left;
        const auto width = static_cast<size_t>(r.Width());
        std::fill(first, first + width, c);
        for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(Row(b, bits, y) + r.left, first, width * sizeof(uint32_t));
    }
    cairo_surface_mark_dirty(b.surface);
}

void RasterBackEnd::PatBlt(const CRect& rect, DWORD rop, COLORREF brushColor, const VisibleArea& visible)
{
    const uint32_t p = ColorToPixel(brushColor);
    ForEachVisiblePixel(Surface(), visible, rect, [&](uint32_t& px, int, int) { px = (px & 0xFF000000u) | Rop3(rop, p, 0, px); });
}

void RasterBackEnd::InvertRect(const CRect& rect, bool focusFrame, const VisibleArea& visible)
{
    if (!focusFrame) {
        ForEachVisiblePixel(Surface(), visible, rect, [](uint32_t& px, int, int) { px ^= 0xFFFFFFu; });
        return;
    }
    // Every other pixel of the frame inverted: drawing it twice removes it.
    const CRect& d = rect;
    ForEachVisiblePixel(Surface(), visible, d, [&](uint32_t& px, int x, int y) {
        const bool edge = x == d.left || x == d.right - 1 || y == d.top || y == d.bottom - 1;
        if (edge && ((x + y) & 1) == 0) px ^= 0xFFFFFFu;
    });
}

namespace {

// A block landing at its own size (a plain blit, a scroll): pixel (i, j) of the block goes to
// (left + i, top + j), row by row, without the stretch's per-pixel scaling.
template <typename F>
void PutUnscaledBlock(BitmapData& bm, const VisibleArea& visible, const CRect& dev, const SourceBlock& b, F&& combine)
{
    const CRect stored(dev.left + b.ox, dev.top + b.oy, dev.left + b.ox + b.iw, dev.top + b.oy + b.ih);
    unsigned char* bits = bm.Bits();
    for (const CRect& v : visible.Rects()) {
        CRect r;
        if (!r.IntersectRect(v, dev) || !r.IntersectRect(r, stored)) continue;
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = Row(bm, bits, y);
            const size_t base = static_cast<size_t>(y - stored.top) * b.iw + (r.left - stored.left);
            const uint32_t* px = b.px.data() + base;
            const char* present = b.present.data() + base;
            const int n = r.right - r.left;
            uint32_t* out = row + r.left;
            for (int i = 0; i < n; ++i)
                if (present[i]) combine(out[i], px[i]);
        }
    }
    cairo_surface_mark_dirty(bm.surface);
}

}  // namespace

void RasterBackEnd::PutBlock(const CRect& rect, const SourceBlock& block, const BlockMode& mode, const VisibleArea& visible)
{
    if (block.width == rect.Width() && block.height == rect.Height()) {
        if (mode.copy) {
            PutUnscaledBlock(Surface(), visible, rect, block, [](uint32_t& px, uint32_t v) { px = v; });
            return;
        }
        const uint32_t p = ColorToPixel(mode.brushColor);
        const DWORD rop = mode.rop;
        if (((rop >> 16) & 0xFFu) == ((SRCCOPY >> 16) & 0xFFu))
            PutUnscaledBlock(Surface(), visible, rect, block, [](uint32_t& px, uint32_t v) { px = (px & 0xFF000000u) | v; });
        else
            PutUnscaledBlock(Surface(), visible, rect, block,
                             [&](uint32_t& px, uint32_t v) { px = (px & 0xFF000000u) | Rop3(rop, p, v, px); });
        return;
    }
    if (mode.copy) {
        StretchBlock(Surface(), visible, rect, block, mode.stretchMode, [](uint32_t& px, uint32_t v) { px = v; });
        return;
    }
    const uint32_t p = ColorToPixel(mode.brushColor);
    const DWORD rop = mode.rop;
    StretchBlock(Surface(), visible, rect, block, mode.stretchMode,
                 [&](uint32_t& px, uint32_t v) { px = (px & 0xFF000000u) | Rop3(rop, p, v, px); });
}

bool RasterBackEnd::CopyPixels(const CRect& rect, const BitmapData& source, CPoint sourceOrigin, const VisibleArea& visible)
{
    BitmapData& target = Surface();
    const bool same = source.surface == target.surface;
    const std::vector<CRect>& rects = visible.Rects();
    // Within one surface, a part written could be read again for another visible rectangle.
    if (same && rects.size() > 1) return false;
    // The pixels the source has, placed on the target.
    const int dx = rect.left - sourceOrigin.x, dy = rect.top - sourceOrigin.y;
    const CRect has(dx, dy, dx + source.width, dy + source.height);
    const unsigned char* from = source.Bits();
    const int fromStride = source.Stride();
    unsigned char* bits = target.Bits();
    for (const CRect& v : rects) {
        CRect r;
        if (!r.IntersectRect(v, rect) || !r.IntersectRect(r, has)) continue;
        const int n = r.Width();
        // Rows in the order that reads every source row before it is written over.
        const bool upwards = same && dy > 0;
        for (int k = 0; k < r.Height(); ++k) {
            const int y = upwards ? r.bottom - 1 - k : r.top + k;
            uint32_t* out = Row(target, bits, y) + r.left;
            const uint32_t* in =
                reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(y - dy) * fromStride) + (r.left - dx);
            // The colour comes from the source, the target keeps its alpha byte (as a SRCCOPY block).
            if (same && out > in && out < in + n) {
                for (int i = n - 1; i >= 0; --i) out[i] = (out[i] & 0xFF000000u) | (in[i] & 0xFFFFFFu);
            } else {
                for (int i = 0; i < n; ++i) out[i] = (out[i] & 0xFF000000u) | (in[i] & 0xFFFFFFu);
            }
        }
    }
    cairo_surface_mark_dirty(target.surface);
    return true;
}

void RasterBackEnd::DrawGlyphs(const GlyphRun& run, const VisibleArea& visible)
{
    CRect box = run.box;
    if (!box.IntersectRect(run.box, visible.Extent())) return;
    const int n = static_cast<int>(run.glyphs.size());
    Mask mask(box);
    cairo_t* cr = mask.Cairo();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    run.font->Apply(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    run.font->ShowGlyphs(cr, run.glyphs.data(), n);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (const auto& [top, height] : run.bars) cairo_rectangle(cr, run.origin.x, top, run.extent, height);
    cairo_fill(cr);
    ApplyMask(Surface(), visible, mask, run.color, 0);
}

}  // namespace gdi


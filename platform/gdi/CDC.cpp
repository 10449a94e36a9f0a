#include "platform/gdi/CDC.h"

#include "platform/core/CodePage.h"
#include "platform/gdi/DCImpl.h"
#include "platform/gdi/RecordingDC.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

using namespace gdi;

namespace {

constexpr int kCoordLimit = 4000000;  // keeps cairo's fixed-point coordinates in range

int ClampCoord(long long v) { return static_cast<int>(std::clamp<long long>(v, -kCoordLimit, kCoordLimit)); }

// Dash patterns of cosmetic pens, in pixels: on, off, on, off, ...
const std::vector<int>& DashPattern(int style)
{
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
    default: return none;
    }
}

// Plain member comparisons: the point and rectangle classes compare against their base structures,
// which C++20 finds ambiguous between the two argument orders.
bool SamePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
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

struct Outline {
    std::vector<CPoint> points;  // device pixels
    bool closed = false;
};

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

// Flattens a path built in GDI coordinates into outline points.
std::vector<CPoint> Flatten(const std::function<void(cairo_t*)>& build)
{
    static thread_local cairo_surface_t* scratchSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratchSurface);
    cairo_set_tolerance(cr, 0.05);
    build(cr);
    cairo_path_t* path = cairo_copy_path_flat(cr);
    std::vector<CPoint> out;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        if (d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) {
            const CPoint p(static_cast<LONG>(std::lround(path->data[i + 1].point.x)),
                           static_cast<LONG>(std::lround(path->data[i + 1].point.y)));
            if (out.empty() || !SamePoint(out.back(), p)) out.push_back(p);
        }
    }
    cairo_path_destroy(path);
    cairo_destroy(cr);
    return out;
}

std::string FaceOf(const LOGFONT& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)); }

}  // namespace

// ---- Mask

namespace gdi {

Mask::Mask(const CRect& box) : m_box(box)
{
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max<LONG>(1, box.Width()), std::max<LONG>(1, box.Height()));
    m_cr = cairo_create(m_surface);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(m_cr, -box.left, -box.top);
    cairo_surface_flush(m_surface);
    m_data = cairo_image_surface_get_data(m_surface);
    m_stride = cairo_image_surface_get_stride(m_surface);
}

Mask::~Mask()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void Mask::Finish() { cairo_surface_flush(m_surface); }

}  // namespace gdi

// ---- Impl

CDC::Impl::~Impl() { ClosePdf(); }

void CDC::Impl::ResetState()
{
    s = DCState();
    s.penObj = static_cast<CPen*>(GetStockGdiObject(BLACK_PEN));
    s.pen = s.penObj->Data();
    s.brushObj = static_cast<CBrush*>(GetStockGdiObject(WHITE_BRUSH));
    s.brush = s.brushObj->Data();
    s.fontObj = static_cast<CFont*>(GetStockGdiObject(SYSTEM_FONT));
    s.font = s.fontObj->Data();
    saved.clear();
    styleCounter = 0;
}

void CDC::Impl::ClosePdf()
{
    if (pdfCr) {
        cairo_destroy(pdfCr);
        pdfCr = nullptr;
    }
    if (pdf) {
        cairo_surface_finish(pdf);
        cairo_surface_destroy(pdf);
        pdf = nullptr;
    }
}

// ---- state records

bool GdiFontState::operator==(const GdiFontState& o) const
{
    return face == o.face && height == o.height && width == o.width && weight == o.weight && italic == o.italic &&
           underline == o.underline && charSet == o.charSet;
}

bool GdiState::operator==(const GdiState& o) const
{
    return pen == o.pen && brush == o.brush && font == o.font && textColor == o.textColor && bkColor == o.bkColor &&
           bkMode == o.bkMode && textAlign == o.textAlign && rop2 == o.rop2 && SamePoint(viewportOrg, o.viewportOrg) &&
           SamePoint(windowOrg, o.windowOrg) && clipped == o.clipped && clip.size() == o.clip.size() &&
           std::equal(clip.begin(), clip.end(), o.clip.begin(), SameRect);
}

std::string GdiState::ToString() const
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "pen=%d/%d/%06X brush=%s%06X font=%s/%d/%d/%d%s%s/%d text=%06X bk=%06X/%s align=%u rop=%d vp=%d,%d win=%d,%d",
                  pen.style, pen.width, pen.color, brush.style == BS_NULL ? "null/" : "", brush.style == BS_NULL ? 0 : brush.color,
                  font.face.GetString(), font.height, font.width, font.weight, font.italic ? "/i" : "", font.underline ? "/u" : "",
                  font.charSet, textColor, bkColor, bkMode == TRANSPARENT ? "transparent" : "opaque", textAlign, rop2,
                  viewportOrg.x, viewportOrg.y, windowOrg.x, windowOrg.y);
    std::string out = buf;
    if (clipped) {
        out += " clip=";
        if (clip.empty()) out += "empty";
        for (size_t i = 0; i < clip.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s[%d,%d,%d,%d]", i ? "+" : "", clip[i].left, clip[i].top, clip[i].right, clip[i].bottom);
            out += buf;
        }
    }
    return out;
}

std::string GdiCall::ToString(bool withState) const
{
    std::string out = op + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ",";
        out += std::to_string(args[i]);
    }
    if (!text.IsEmpty() || op.find("Text") != std::string::npos) {
        if (!args.empty()) out += ",";
        out += "\"" + Cp1252ToUtf8(text.str()) + "\"";
    }
    out += ")";
    if (withState) out += " " + state.ToString();
    return out;
}

// ---- helpers on the inside of a DC

namespace {

using Impl = CDC::Impl;
using Target = CDC::Impl::Target;

CPoint Dev(const Impl& m, long long x, long long y)
{
    return CPoint(ClampCoord(x - m.s.windowOrg.x + m.s.viewportOrg.x), ClampCoord(y - m.s.windowOrg.y + m.s.viewportOrg.y));
}

CRect DevRect(const Impl& m, const RECT& r)
{
    const CPoint a = Dev(m, r.left, r.top), b = Dev(m, r.right, r.bottom);
    return CRect(a, b);
}

CRect SurfaceBounds(const Impl& m) { return CRect(0, 0, m.width, m.height); }

// The parts of the surface that drawing may touch: the surface, cut to the clip region.
std::vector<CRect> VisibleRects(const Impl& m)
{
    const CRect bounds = SurfaceBounds(m);
    if (!m.s.clip) return {bounds};
    std::vector<CRect> out;
    for (const CRect& r : RegionRects(m.s.clip->region)) {
        CRect v;
        if (v.IntersectRect(r, bounds)) out.push_back(v);
    }
    return out;
}

CRect VisibleExtent(const Impl& m)
{
    CRect e;
    for (const CRect& r : VisibleRects(m)) e.UnionRect(e, r);
    return e;
}

GdiState StateOf(const Impl& m)
{
    GdiState st;
    st.pen = m.s.pen;
    st.brush = m.s.brush;
    if (m.s.font) {
        const LOGFONT& lf = m.s.font->lf;
        st.font.face = CString(FaceOf(lf));
        st.font.height = lf.lfHeight;
        st.font.width = lf.lfWidth;
        st.font.weight = lf.lfWeight;
        st.font.italic = lf.lfItalic ? 1 : 0;
        st.font.underline = lf.lfUnderline ? 1 : 0;
        st.font.charSet = lf.lfCharSet;
    }
    st.textColor = m.s.textColor;
    st.bkColor = m.s.bkColor;
    st.bkMode = m.s.bkMode;
    st.textAlign = m.s.textAlign;
    st.rop2 = m.s.rop2;
    st.viewportOrg = m.s.viewportOrg;
    st.windowOrg = m.s.windowOrg;
    st.clipped = m.s.clip != nullptr;
    if (m.s.clip) st.clip = RegionRects(m.s.clip->region);
    return st;
}

void Log(Impl& m, const char* op, std::vector<LONG> args, const CString& text = CString())
{
    if (m.target != Target::Record || m.quiet > 0) return;
    m.calls.push_back(GdiCall{op, std::move(args), text, StateOf(m)});
}

uint32_t* Row(const BitmapData& b, unsigned char* bits, int y)
{
    return reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * b.Stride());
}

// Calls f(pixel) for every visible pixel of a device rectangle of the raster surface.
template <typename F>
void ForEachVisiblePixel(Impl& m, const CRect& dev, F&& f)
{
    if (m.target != Target::Raster || !m.bitmap) return;
    BitmapData& b = *m.bitmap;
    unsigned char* bits = b.Bits();
    for (const CRect& v : VisibleRects(m)) {
        CRect r;
        if (!r.IntersectRect(v, dev)) continue;
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = Row(b, bits, y);
            for (int x = r.left; x < r.right; ++x) f(row[x], x, y);
        }
    }
    cairo_surface_mark_dirty(b.surface);
}

// Puts a coverage mask on the raster surface: rop 0 blends by coverage (text), any other drawing
// mode combines the colour with the surface where the mask is set and the exclusion mask is not.
void ApplyMask(Impl& m, Mask& mask, COLORREF color, int rop, Mask* exclude = nullptr)
{
    mask.Finish();
    if (exclude) exclude->Finish();
    const uint32_t c = ColorToPixel(color);
    const CRect& box = mask.Box();
    ForEachVisiblePixel(m, box, [&](uint32_t& d, int x, int y) {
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

void SetSourceColor(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// A PDF page takes pens and brushes as drawn in copy mode; modes that only make sense on a screen
// (exclusive-or marks) are drawn as copies too.
bool PdfColorFor(int rop, COLORREF in, COLORREF& out)
{
    switch (rop) {
    case R2_NOP: return false;
    case R2_BLACK: out = 0; return true;
    case R2_WHITE: out = 0xFFFFFF; return true;
    case R2_NOTCOPYPEN: out = ~in & 0xFFFFFF; return true;
    default: out = in; return true;
    }
}

void PdfClip(Impl& m, cairo_t* cr)
{
    for (const CRect& r : VisibleRects(m)) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr);
}

void AddOutlinePath(cairo_t* cr, const std::vector<Outline>& outlines)
{
    for (const auto& o : outlines) {
        if (o.points.empty()) continue;
        cairo_move_to(cr, o.points[0].x, o.points[0].y);
        for (size_t i = 1; i < o.points.size(); ++i) cairo_line_to(cr, o.points[i].x, o.points[i].y);
        if (o.closed) cairo_close_path(cr);
    }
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

using PathFn = std::function<void(cairo_t*)>;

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

// Draws a shape: its interior (a path in device pixel coordinates, pixel centres on integers) with
// the brush, and its outlines with the pen. Pen and brush pixels never overlap, so a drawing mode
// such as exclusive-or combines each pixel once.
void DrawShape(Impl& m, const PathFn* fill, const CRect& fillBounds, const std::vector<Outline>& outlines)
{
    const GdiPen& pen = m.s.pen;
    const bool hasPen = pen.style != PS_NULL && !outlines.empty();
    const bool hasFill = fill && m.s.brush.style != BS_NULL;
    if (!hasPen && !hasFill) return;
    const int width = std::max(1, pen.width);
    const bool thin = pen.width <= 1;
    const std::vector<int>& pattern = thin ? DashPattern(pen.style) : DashPattern(PS_SOLID);

    if (m.target == Target::Pdf) {
        cairo_t* cr = m.pdfCr;
        cairo_save(cr);
        PdfClip(m, cr);
        cairo_translate(cr, 0.5, 0.5);
        COLORREF c;
        if (hasFill && PdfColorFor(m.s.rop2, m.s.brush.color, c)) {
            cairo_new_path(cr);
            cairo_translate(cr, -1.0 / 256, -1.0 / 256);
            (*fill)(cr);
            cairo_translate(cr, 1.0 / 256, 1.0 / 256);
            cairo_set_fill_rule(cr, m.s.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            SetSourceColor(cr, c);
            cairo_fill(cr);
        }
        if (hasPen && PdfColorFor(m.s.rop2, pen.color, c)) {
            cairo_new_path(cr);
            AddOutlinePath(cr, outlines);
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, thin ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, thin ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
            if (!pattern.empty()) {
                std::vector<double> dashes(pattern.begin(), pattern.end());
                cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
            }
            SetSourceColor(cr, c);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
        m.pageDirty = true;
        return;
    }
    if (m.target != Target::Raster || m.s.rop2 == R2_NOP) return;

    CRect box;
    if (hasFill) box = fillBounds;
    if (hasPen) box.UnionRect(box, OutlineBounds(outlines, width / 2 + 2));
    if (!box.IntersectRect(box, VisibleExtent(m))) return;

    // A thin outline without an interior goes straight onto the surface; otherwise pen and brush
    // are rasterised into masks first so that they can be kept apart.
    const bool gaps = thin && !pattern.empty() && m.s.bkMode == OPAQUE;
    CRect guard = box;
    guard.InflateRect(2, 2);
    if (hasPen && thin && !hasFill) {
        const std::vector<CRect> visible = VisibleRects(m);
        BitmapData& bm = *m.bitmap;
        unsigned char* bits = bm.Bits();
        const int rop = m.s.rop2;
        const uint32_t penPx = ColorToPixel(pen.color), bkPx = ColorToPixel(m.s.bkColor);
        auto put = [&](int x, int y, uint32_t c) {
            bool in = false;
            for (const CRect& v : visible)
                if (v.PtInRect(CPoint(x, y))) { in = true; break; }
            if (!in) return;
            uint32_t& d = Row(bm, bits, y)[x];
            d = rop == R2_COPYPEN ? c : (d & 0xFF000000u) | Rop2(rop, c, d);
        };
        int counter = 0;
        WalkOutlines(outlines, guard, [&](int x, int y) {
            if (PatternOn(pattern, counter++)) put(x, y, penPx);
            else if (gaps) put(x, y, bkPx);
        });
        cairo_surface_mark_dirty(bm.surface);
        return;
    }
    std::unique_ptr<Mask> penMask, gapMask, fillMask;
    if (hasPen) {
        penMask = std::make_unique<Mask>(box);
        if (thin) {
            if (gaps) gapMask = std::make_unique<Mask>(box);
            int counter = 0;
            WalkOutlines(outlines, guard, [&](int x, int y) {
                if (PatternOn(pattern, counter++)) penMask->Plot(x, y);
                else if (gapMask) gapMask->Plot(x, y);
            });
        } else {
            cairo_t* cr = penMask->Cairo();
            cairo_save(cr);
            cairo_translate(cr, 0.5, 0.5);
            AddOutlinePath(cr, outlines);
            cairo_restore(cr);
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_stroke(cr);
        }
    }
    if (hasFill) {
        fillMask = std::make_unique<Mask>(box);
        cairo_t* cr = fillMask->Cairo();
        cairo_save(cr);
        // Pixel centres sit on integers; the small shift makes edges on a pixel centre belong to
        // the top and left side only.
        cairo_translate(cr, 0.5 - 1.0 / 256, 0.5 - 1.0 / 256);
        (*fill)(cr);
        cairo_restore(cr);
        cairo_set_fill_rule(cr, m.s.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
    }
    if (fillMask) ApplyMask(m, *fillMask, m.s.brush.color, m.s.rop2, penMask.get());
    if (penMask) ApplyMask(m, *penMask, pen.color, m.s.rop2);
    if (gapMask) ApplyMask(m, *gapMask, m.s.bkColor, m.s.rop2);
}

gdi::RealizedFont* CurrentFont(const Impl& m) { return m.s.font ? &m.s.font->Get() : nullptr; }

struct TextLayout {
    std::vector<int> x;       // pen position of each character, from 0
    std::vector<unsigned> index;
    int extent = 0;
};

TextLayout Layout(gdi::RealizedFont& f, const char* text, int count, const int* dx)
{
    TextLayout l;
    l.x.reserve(count);
    long long pen = 0;  // kept in range: a huge string must not overflow the pen position
    for (int i = 0; i < count; ++i) {
        const GlyphInfo& g = f.Glyph(static_cast<unsigned char>(text[i]));
        l.x.push_back(static_cast<int>(pen));
        l.index.push_back(g.index);
        pen = std::clamp<long long>(pen + (dx ? dx[i] : g.advance), -kCoordLimit, kCoordLimit);
    }
    l.extent = static_cast<int>(pen);
    return l;
}

}  // namespace

// ---- CDC: life cycle

CDC::CDC() : m(std::make_unique<Impl>())
{
    m->owner = this;
    m->ResetState();
}

CDC* CDC::FromHandle(HDC hdc) { return hdc ? reinterpret_cast<Impl*>(hdc)->owner : nullptr; }

CDC::~CDC() = default;

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    DeleteDC();
    m->defaultBitmap.CreateBitmap(1, 1, 0);
    m->bitmap = m->defaultBitmap.Data();
    m->bitmapObj = &m->defaultBitmap;
    m->width = m->height = 1;
    m->dpi = pDC && pDC->m->target != Target::None ? pDC->m->dpi : 96;
    m->memoryDC = true;
    m->target = Target::Raster;
    return TRUE;
}

BOOL CDC::AttachSurface(CBitmap* surface, int dpi)
{
    if (!surface || !surface->Data()) return FALSE;
    DeleteDC();
    m->bitmap = surface->Data();
    m->bitmapObj = nullptr;
    m->width = m->bitmap->width;
    m->height = m->bitmap->height;
    m->dpi = dpi > 0 ? dpi : 96;
    m->target = Target::Raster;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    const bool had = m->target != Target::None;
    m->ClosePdf();
    m->target = Target::None;
    m->bitmap.reset();
    m->bitmapObj = nullptr;
    m->memoryDC = false;
    m->printing = false;
    m->calls.clear();
    m->width = m->height = 0;
    m->ResetState();
    return had;
}

HDC CDC::Detach()
{
    HDC h = GetSafeHdc();
    m->target = Target::None;
    return h;
}

HDC CDC::GetSafeHdc() const { return IsAttached() ? reinterpret_cast<HDC>(m.get()) : nullptr; }

bool CDC::IsAttached() const { return m->target != Target::None; }

BOOL CDC::IsPrinting() const { return IsAttached() && m->printing; }

int CDC::GetDeviceCaps(int index) const
{
    if (!IsAttached()) return 0;
    switch (index) {
    case TECHNOLOGY: return m->printing ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE: return static_cast<int>(m->width * 254LL / (m->dpi * 10LL));
    case VERTSIZE: return static_cast<int>(m->height * 254LL / (m->dpi * 10LL));
    case HORZRES: case PHYSICALWIDTH: return m->width;
    case VERTRES: case PHYSICALHEIGHT: return m->height;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX: case LOGPIXELSY: return m->dpi;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
    default: return 0;
    }
}

// ---- objects

CPen* CDC::SelectObject(CPen* pen)
{
    if (!IsAttached() || !pen || !pen->GetSafeHandle()) return nullptr;
    CPen* old = m->s.penObj;
    m->s.penObj = pen;
    m->s.pen = pen->Data();
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    if (!IsAttached() || !brush || !brush->GetSafeHandle()) return nullptr;
    CBrush* old = m->s.brushObj;
    m->s.brushObj = brush;
    m->s.brush = brush->Data();
    return old;
}

CFont* CDC::SelectObject(CFont* font)
{
    if (!IsAttached() || !font || !font->Data()) return nullptr;
    CFont* old = m->s.fontObj;
    m->s.fontObj = font;
    m->s.font = font->Data();
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    if (!IsAttached() || !m->memoryDC || !bitmap || !bitmap->Data()) return nullptr;
    CBitmap* old = m->bitmapObj;
    m->bitmapObj = bitmap;
    m->bitmap = bitmap->Data();
    m->width = m->bitmap->width;
    m->height = m->bitmap->height;
    return old;
}

int CDC::SelectObject(CRgn* region) { return SelectClipRgn(region); }

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    if (!object) return nullptr;
    switch (object->GetKind()) {
    case CGdiObject::Kind::Pen: return SelectObject(static_cast<CPen*>(object));
    case CGdiObject::Kind::Brush: return SelectObject(static_cast<CBrush*>(object));
    case CGdiObject::Kind::Font: return SelectObject(static_cast<CFont*>(object));
    case CGdiObject::Kind::Bitmap: return SelectObject(static_cast<CBitmap*>(object));
    case CGdiObject::Kind::Region: SelectClipRgn(static_cast<CRgn*>(object)); return nullptr;
    }
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int index) { return SelectObject(GetStockGdiObject(index)); }

CPen* CDC::GetCurrentPen() const { return IsAttached() ? m->s.penObj : nullptr; }
CBrush* CDC::GetCurrentBrush() const { return IsAttached() ? m->s.brushObj : nullptr; }
CFont* CDC::GetCurrentFont() const { return IsAttached() ? m->s.fontObj : nullptr; }
CBitmap* CDC::GetCurrentBitmap() const { return IsAttached() && m->memoryDC ? m->bitmapObj : nullptr; }

// ---- attributes

COLORREF CDC::SetTextColor(COLORREF color)
{
    if (!IsAttached()) return CLR_INVALID;
    return std::exchange(m->s.textColor, color & 0xFFFFFF);
}
COLORREF CDC::GetTextColor() const { return m->s.textColor; }

COLORREF CDC::SetBkColor(COLORREF color)
{
    if (!IsAttached()) return CLR_INVALID;
    return std::exchange(m->s.bkColor, color & 0xFFFFFF);
}
COLORREF CDC::GetBkColor() const { return m->s.bkColor; }

int CDC::SetBkMode(int mode)
{
    if (!IsAttached() || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(m->s.bkMode, mode);
}
int CDC::GetBkMode() const { return m->s.bkMode; }

UINT CDC::SetTextAlign(UINT flags)
{
    if (!IsAttached()) return GDI_ERROR;
    return std::exchange(m->s.textAlign, flags);
}
UINT CDC::GetTextAlign() const { return m->s.textAlign; }

int CDC::SetROP2(int mode)
{
    if (!IsAttached() || mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(m->s.rop2, mode);
}
int CDC::GetROP2() const { return m->s.rop2; }

int CDC::SetPolyFillMode(int mode)
{
    if (!IsAttached() || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(m->s.polyFillMode, mode);
}
int CDC::GetPolyFillMode() const { return m->s.polyFillMode; }

// ---- coordinates

CPoint CDC::SetViewportOrg(int x, int y)
{
    if (!IsAttached()) return CPoint();
    return std::exchange(m->s.viewportOrg, CPoint(x, y));
}

CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    if (!IsAttached()) return CPoint();
    const CPoint old = m->s.viewportOrg;
    m->s.viewportOrg.Offset(dx, dy);
    return old;
}

CPoint CDC::GetViewportOrg() const { return m->s.viewportOrg; }

CPoint CDC::SetWindowOrg(int x, int y)
{
    if (!IsAttached()) return CPoint();
    return std::exchange(m->s.windowOrg, CPoint(x, y));
}

CPoint CDC::GetWindowOrg() const { return m->s.windowOrg; }

void CDC::LPtoDP(LPPOINT points, int count) const
{
    for (int i = 0; points && i < count; ++i) {
        points[i].x += m->s.viewportOrg.x - m->s.windowOrg.x;
        points[i].y += m->s.viewportOrg.y - m->s.windowOrg.y;
    }
}

void CDC::LPtoDP(LPRECT rect) const
{
    if (!rect) return;
    LPtoDP(reinterpret_cast<LPPOINT>(&rect->left), 1);
    LPtoDP(reinterpret_cast<LPPOINT>(&rect->right), 1);
}

void CDC::DPtoLP(LPPOINT points, int count) const
{
    for (int i = 0; points && i < count; ++i) {
        points[i].x -= m->s.viewportOrg.x - m->s.windowOrg.x;
        points[i].y -= m->s.viewportOrg.y - m->s.windowOrg.y;
    }
}

void CDC::DPtoLP(LPRECT rect) const
{
    if (!rect) return;
    DPtoLP(reinterpret_cast<LPPOINT>(&rect->left), 1);
    DPtoLP(reinterpret_cast<LPPOINT>(&rect->right), 1);
}

int CDC::SaveDC()
{
    if (!IsAttached()) return 0;
    m->saved.push_back(m->s);
    return static_cast<int>(m->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    if (!IsAttached() || m->saved.empty()) return FALSE;
    const int n = static_cast<int>(m->saved.size());
    const int index = saved < 0 ? n + saved : saved - 1;  // -1: the last save
    if (index < 0 || index >= n) return FALSE;
    m->s = m->saved[index];
    m->saved.resize(index);
    return TRUE;
}

// ---- clipping

namespace {

int SetClip(Impl& m, cairo_region_t* region)  // takes ownership; null removes the clip
{
    if (!region) {
        m.s.clip.reset();
        return SIMPLEREGION;
    }
    auto d = std::make_shared<RgnData>();
    cairo_region_destroy(d->region);
    d->region = region;
    m.s.clip = d;
    return RegionKind(region);
}

cairo_region_t* CurrentClipOrBounds(const Impl& m)
{
    if (m.s.clip) return cairo_region_copy(m.s.clip->region);
    const CRect b = SurfaceBounds(m);
    const cairo_rectangle_int_t r{b.left, b.top, b.Width(), b.Height()};
    return cairo_region_create_rectangle(&r);
}

}  // namespace

int CDC::SelectClipRgn(CRgn* region)
{
    if (!IsAttached()) return RGN_ERROR;
    if (!region) return SetClip(*m, nullptr);
    if (!region->Data()) return RGN_ERROR;
    return SetClip(*m, cairo_region_copy(region->Data()->region));
}

int CDC::SelectClipRgn(CRgn* region, int mode)
{
    if (!IsAttached()) return RGN_ERROR;
    if (mode == RGN_COPY) return SelectClipRgn(region);
    if (!region || !region->Data()) return RGN_ERROR;
    cairo_region_t* cur = CurrentClipOrBounds(*m);
    const cairo_region_t* other = region->Data()->region;
    switch (mode) {
    case RGN_AND: cairo_region_intersect(cur, other); break;
    case RGN_OR: cairo_region_union(cur, other); break;
    case RGN_XOR: cairo_region_xor(cur, other); break;
    case RGN_DIFF: cairo_region_subtract(cur, other); break;
    default: cairo_region_destroy(cur); return RGN_ERROR;
    }
    return SetClip(*m, cur);
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    if (!IsAttached()) return RGN_ERROR;
    CRect d = DevRect(*m, CRect(left, top, right, bottom));
    d.NormalizeRect();
    cairo_region_t* cur = CurrentClipOrBounds(*m);
    const cairo_rectangle_int_t r{d.left, d.top, d.Width(), d.Height()};
    cairo_region_intersect_rectangle(cur, &r);
    return SetClip(*m, cur);
}

int CDC::IntersectClipRect(LPCRECT rect) { return rect ? IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR; }

int CDC::ExcludeClipRect(int left, int top, int right, int bottom)
{
    if (!IsAttached()) return RGN_ERROR;
    CRect d = DevRect(*m, CRect(left, top, right, bottom));
    d.NormalizeRect();
    cairo_region_t* cur = CurrentClipOrBounds(*m);
    const cairo_rectangle_int_t r{d.left, d.top, d.Width(), d.Height()};
    cairo_region_subtract_rectangle(cur, &r);
    return SetClip(*m, cur);
}

int CDC::ExcludeClipRect(LPCRECT rect) { return rect ? ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR; }

int CDC::GetClipBox(LPRECT rect) const
{
    if (!IsAttached() || !rect) return RGN_ERROR;
    const std::vector<CRect> v = VisibleRects(*m);
    CRect box;
    for (const CRect& r : v) box.UnionRect(box, r);
    DPtoLP(&box);
    *rect = box;
    return v.empty() ? NULLREGION : v.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL CDC::PtVisible(int x, int y) const
{
    if (!IsAttached()) return FALSE;
    const CPoint d = Dev(*m, x, y);
    for (const CRect& r : VisibleRects(*m))
        if (r.PtInRect(d)) return TRUE;
    return FALSE;
}

// ---- lines and shapes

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
    m->s.position = CPoint(x, y);
    DrawShape(*m, nullptr, CRect(), {Outline{{Dev(*m, from.x, from.y), Dev(*m, x, y)}, false}});
    return TRUE;
}

CPoint CDC::GetCurrentPosition() const { return m->s.position; }

BOOL CDC::Polyline(const POINT* points, int count)
{
    if (!IsAttached() || !points || count < 2) return FALSE;
    std::vector<LONG> args;
    Outline o;
    for (int i = 0; i < count; ++i) {
        args.push_back(points[i].x);
        args.push_back(points[i].y);
        o.points.push_back(Dev(*m, points[i].x, points[i].y));
    }
    Log(*m, "Polyline", std::move(args));
    DrawShape(*m, nullptr, CRect(), {o});
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "Rectangle", {left, top, right, bottom});
    CRect d = DevRect(*m, CRect(left, top, right, bottom));
    d.NormalizeRect();
    if (d.IsRectEmpty()) return TRUE;
    const bool nullPen = m->s.pen.style == PS_NULL;
    // Without a pen the interior ends one pixel short at the right and bottom, as in GDI.
    const CRect f = nullPen ? CRect(d.left, d.top, d.right - 1, d.bottom - 1) : d;
    const PathFn fill = [f](cairo_t* cr) { cairo_rectangle(cr, f.left, f.top, f.Width(), f.Height()); };
    const GdiPen& pen = m->s.pen;
    if (m->target == Target::Raster && pen.width <= 1 && (nullPen || pen.style == PS_SOLID || pen.style == PS_INSIDEFRAME)) {
        // Thin solid frame and interior as rectangles of pixels: each pixel combined once.
        const int rop = m->s.rop2;
        if (rop == R2_NOP) return TRUE;
        auto put = [&](const CRect& r, COLORREF color) {
            if (r.IsRectEmpty()) return;
            const uint32_t c = ColorToPixel(color);
            ForEachVisiblePixel(*m, r, [&](uint32_t& px, int, int) {
                px = rop == R2_COPYPEN ? c : (px & 0xFF000000u) | Rop2(rop, c, px);
            });
        };
        const bool brush = m->s.brush.style != BS_NULL;
        if (nullPen) {
            if (brush) put(f, m->s.brush.color);
            return TRUE;
        }
        if (brush) put(CRect(d.left + 1, d.top + 1, d.right - 1, d.bottom - 1), m->s.brush.color);
        put(CRect(d.left, d.top, d.right, d.top + 1), pen.color);
        if (d.bottom - 1 > d.top) put(CRect(d.left, d.bottom - 1, d.right, d.bottom), pen.color);
        put(CRect(d.left, d.top + 1, d.left + 1, d.bottom - 1), pen.color);
        if (d.right - 1 > d.left) put(CRect(d.right - 1, d.top + 1, d.right, d.bottom - 1), pen.color);
        return TRUE;
    }
    std::vector<Outline> outline;
    if (!nullPen)
        outline.push_back(Outline{{CPoint(d.left, d.top), CPoint(d.right - 1, d.top), CPoint(d.right - 1, d.bottom - 1),
                                   CPoint(d.left, d.bottom - 1)},
                                  true});
    DrawShape(*m, f.IsRectEmpty() ? nullptr : &fill, f, outline);
    return TRUE;
}

BOOL CDC::Rectangle(LPCRECT rect) { return rect ? Rectangle(rect->left, rect->top, rect->right, rect->bottom) : FALSE; }

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "Ellipse", {left, top, right, bottom});
    CRect d = DevRect(*m, CRect(left, top, right, bottom));
    d.NormalizeRect();
    if (d.Width() < 2 || d.Height() < 2) return TRUE;
    const bool nullPen = m->s.pen.style == PS_NULL;
    const CRect f = nullPen ? CRect(d.left, d.top, d.right - 1, d.bottom - 1) : d;
    // The interior spans the rectangle; the outline runs through the centres of its edge pixels.
    const PathFn fill = [f](cairo_t* cr) {
        if (f.Width() < 1 || f.Height() < 1) return;
        cairo_save(cr);
        cairo_translate(cr, (f.left + f.right) / 2.0 - 0.5, (f.top + f.bottom) / 2.0 - 0.5);
        cairo_scale(cr, f.Width() / 2.0, f.Height() / 2.0);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
    };
    std::vector<Outline> outline;
    if (!nullPen) {
        const double cx = (d.left + d.right - 1) / 2.0, cy = (d.top + d.bottom - 1) / 2.0;
        const double rx = (d.Width() - 1) / 2.0, ry = (d.Height() - 1) / 2.0;
        Outline o;
        o.closed = true;
        o.points = Flatten([&](cairo_t* cr) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
        });
        if (o.points.size() > 1 && SamePoint(o.points.front(), o.points.back())) o.points.pop_back();
        outline.push_back(std::move(o));
    }
    DrawShape(*m, &fill, f, outline);
    return TRUE;
}

BOOL CDC::Ellipse(LPCRECT rect) { return rect ? Ellipse(rect->left, rect->top, rect->right, rect->bottom) : FALSE; }

BOOL CDC::Polygon(const POINT* points, int count)
{
    if (!IsAttached() || !points || count < 2) return FALSE;
    std::vector<LONG> args;
    Outline o;
    o.closed = true;
    CRect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int i = 0; i < count; ++i) {
        args.push_back(points[i].x);
        args.push_back(points[i].y);
        const CPoint d = Dev(*m, points[i].x, points[i].y);
        o.points.push_back(d);
        bounds.left = std::min(bounds.left, d.x);
        bounds.top = std::min(bounds.top, d.y);
        bounds.right = std::max(bounds.right, d.x + 1);
        bounds.bottom = std::max(bounds.bottom, d.y + 1);
    }
    Log(*m, "Polygon", std::move(args));
    const std::vector<CPoint> pts = o.points;
    const PathFn fill = [pts](cairo_t* cr) {
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
        cairo_close_path(cr);
    };
    DrawShape(*m, &fill, bounds, {o});
    return TRUE;
}

BOOL CDC::PolyBezier(const POINT* points, int count)
{
    if (!IsAttached() || !points || count < 4 || (count - 1) % 3 != 0) return FALSE;
    std::vector<LONG> args;
    std::vector<CPoint> d;
    for (int i = 0; i < count; ++i) {
        args.push_back(points[i].x);
        args.push_back(points[i].y);
        d.push_back(Dev(*m, points[i].x, points[i].y));
    }
    Log(*m, "PolyBezier", std::move(args));
    Outline o;
    o.points = Flatten([&](cairo_t* cr) {
        cairo_move_to(cr, d[0].x, d[0].y);
        for (size_t i = 1; i + 2 < d.size(); i += 3) cairo_curve_to(cr, d[i].x, d[i].y, d[i + 1].x, d[i + 1].y, d[i + 2].x, d[i + 2].y);
    });
    if (o.points.size() == 1) o.points.push_back(o.points[0]);
    DrawShape(*m, nullptr, CRect(), {o});
    return TRUE;
}

namespace {

// Fills a device rectangle in copy mode, whatever the drawing mode (fills and blits ignore it).
void FillDevice(Impl& m, const CRect& dev, COLORREF color)
{
    CRect d = dev;
    d.NormalizeRect();
    if (d.IsRectEmpty()) return;
    if (m.target == Target::Pdf) {
        cairo_t* cr = m.pdfCr;
        cairo_save(cr);
        PdfClip(m, cr);
        cairo_rectangle(cr, d.left, d.top, d.Width(), d.Height());
        SetSourceColor(cr, color);
        cairo_fill(cr);
        cairo_restore(cr);
        m.pageDirty = true;
        return;
    }
    const uint32_t c = ColorToPixel(color);
    ForEachVisiblePixel(m, d, [c](uint32_t& px, int, int) { px = c; });
}

}  // namespace

void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    if (!IsAttached() || !rect || !brush || !brush->GetSafeHandle()) return;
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
    if (brush->Data().style == BS_NULL) return;
    CRect d = DevRect(*m, *rect);
    d.NormalizeRect();
    if (d.IsRectEmpty()) return;
    const COLORREF c = brush->Data().color;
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
    ForEachVisiblePixel(*m, d, [](uint32_t& px, int, int) { px ^= 0xFFFFFFu; });
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    if (!IsAttached()) return CLR_INVALID;
    Log(*m, "SetPixel", {x, y, static_cast<LONG>(color & 0xFFFFFF)});
    const CPoint d = Dev(*m, x, y);
    FillDevice(*m, CRect(d.x, d.y, d.x + 1, d.y + 1), color & 0xFFFFFF);
    return color & 0xFFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    if (m->target != Target::Raster || !m->bitmap) return CLR_INVALID;
    const CPoint d = Dev(*m, x, y);
    if (!PtVisible(x, y)) return CLR_INVALID;
    return PixelToColor(Row(*m->bitmap, m->bitmap->Bits(), d.y)[d.x]);
}

// ---- blits

namespace {

bool RopUsesSource(DWORD rop)
{
    const unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 2) ^ t) & 0x33;
}

bool RopUsesPattern(DWORD rop)
{
    const unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 4) ^ t) & 0x0F;
}

// The raster surface of a source DC and the device position of a logical source point.
const BitmapData* SourceOf(const CDC* src, const Impl* impl)
{
    if (!src || !impl || impl->target != Target::Raster || !impl->bitmap) return nullptr;
    return impl->bitmap.get();
}

}  // namespace

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "PatBlt", {x, y, width, height, static_cast<LONG>(rop)});
    const CPoint a = Dev(*m, x, y), b = Dev(*m, static_cast<long long>(x) + width, static_cast<long long>(y) + height);
    CRect d(a, b);
    d.NormalizeRect();
    if (RopUsesPattern(rop) && m->s.brush.style == BS_NULL) return TRUE;
    const uint32_t p = ColorToPixel(m->s.brush.color);
    if (m->target == Target::Pdf) {
        if (rop == PATCOPY) FillDevice(*m, d, m->s.brush.color);
        else if (rop == BLACKNESS) FillDevice(*m, d, 0);
        else if (rop == WHITENESS) FillDevice(*m, d, 0xFFFFFF);
        return TRUE;
    }
    ForEachVisiblePixel(*m, d, [&](uint32_t& px, int, int) { px = (px & 0xFF000000u) | Rop3(rop, p, 0, px); });
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop)
{
    if (!IsAttached()) return FALSE;
    if (!RopUsesSource(rop)) return PatBlt(x, y, width, height, rop);
    return Blit("BitBlt", x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     DWORD rop)
{
    if (!IsAttached()) return FALSE;
    if (!RopUsesSource(rop)) return PatBlt(x, y, width, height, rop);
    return Blit("StretchBlt", x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop);
}

namespace {

// Source pixels of a blit: the part of a source rectangle of width x height (top-down) that lies
// on the source, kept as 24-bit pixels; pixels outside it or of the transparent colour are absent.
struct SourceBlock {
    int width = 0, height = 0;     // the source rectangle the caller named
    int ox = 0, oy = 0, iw = 0, ih = 0;  // the stored part of it
    std::vector<uint32_t> px;
    std::vector<char> present;
    bool Get(long long i, long long j, uint32_t& out) const
    {
        i -= ox;
        j -= oy;
        if (i < 0 || j < 0 || i >= iw || j >= ih) return false;
        const size_t k = static_cast<size_t>(j * iw + i);
        if (!present[k]) return false;
        out = px[k];
        return true;
    }
};

// Fills a block from a fetch function over rows and columns of the source rectangle: fetch(i, j, out)
// answers false for a pixel it does not have. [x0, x1) x [y0, y1) is the part worth fetching.
template <typename F>
SourceBlock MakeBlock(int width, int height, int x0, int y0, int x1, int y1, F&& fetch)
{
    SourceBlock b;
    b.width = width;
    b.height = height;
    b.ox = std::max(0, x0);
    b.oy = std::max(0, y0);
    b.iw = std::max(0, std::min(width, x1) - b.ox);
    b.ih = std::max(0, std::min(height, y1) - b.oy);
    b.px.assign(static_cast<size_t>(b.iw) * b.ih, 0);
    b.present.assign(b.px.size(), 0);
    for (int j = 0; j < b.ih; ++j)
        for (int i = 0; i < b.iw; ++i) {
            uint32_t v = 0;
            if (fetch(b.ox + i, b.oy + j, v)) {
                const size_t k = static_cast<size_t>(j) * b.iw + i;
                b.px[k] = v & 0xFFFFFFu;
                b.present[k] = 1;
            }
        }
    return b;
}

SourceBlock BlockFromSurface(const BitmapData& sb, CPoint s0, int width, int height, const uint32_t* transparent)
{
    unsigned char* bits = sb.Bits();
    return MakeBlock(width, height, -s0.x, -s0.y, sb.width - s0.x, sb.height - s0.y,
                     [&](int i, int j, uint32_t& v) {
                         v = Row(sb, bits, s0.y + j)[s0.x + i] & 0xFFFFFFu;
                         return !(transparent && v == *transparent);
                     });
}

// Puts a source block stretched over a device rectangle. Shrinking combines the source pixels of a
// destination pixel by the stretch mode (AND, OR, average) or keeps one of them (COLORONCOLOR);
// combine(d, s) writes the source pixel s onto the surface pixel d.
template <typename F>
void StretchBlock(Impl& m, const CRect& dev, const SourceBlock& b, int mode, F&& combine)
{
    const long long wd = dev.Width(), hd = dev.Height();
    const bool shrinkX = b.width > wd, shrinkY = b.height > hd;
    const bool merge = (shrinkX || shrinkY) && mode != COLORONCOLOR;
    ForEachVisiblePixel(m, dev, [&](uint32_t& px, int dx, int dy) {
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

// A PDF page takes a block as an image, absent pixels transparent.
void PdfPaintBlock(Impl& m, const CRect& dev, const SourceBlock& b)
{
    if (b.iw <= 0 || b.ih <= 0) return;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.iw, b.ih);
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int j = 0; j < b.ih; ++j)
        for (int i = 0; i < b.iw; ++i) {
            const size_t k = static_cast<size_t>(j) * b.iw + i;
            reinterpret_cast<uint32_t*>(data + static_cast<size_t>(j) * stride)[i] = b.present[k] ? (0xFF000000u | b.px[k]) : 0;
        }
    cairo_surface_mark_dirty(img);
    cairo_t* cr = m.pdfCr;
    cairo_save(cr);
    PdfClip(m, cr);
    cairo_rectangle(cr, dev.left, dev.top, dev.Width(), dev.Height());
    cairo_clip(cr);
    cairo_translate(cr, dev.left, dev.top);
    cairo_scale(cr, static_cast<double>(dev.Width()) / b.width, static_cast<double>(dev.Height()) / b.height);
    cairo_set_source_surface(cr, img, b.ox, b.oy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    m.pageDirty = true;
}

}  // namespace

BOOL CDC::Blit(const char* op, int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
               int srcHeight, DWORD rop)
{
    if (op[0] == 'B')
        Log(*m, op, {x, y, width, height, xSrc, ySrc, static_cast<LONG>(rop)});
    else
        Log(*m, op, {x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, static_cast<LONG>(rop)});
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
    const Impl* si = src ? src->m.get() : nullptr;
    const BitmapData* sb = SourceOf(src, si);
    if (!sb) return m->target == Target::Record;
    const CPoint d0 = Dev(*m, x, y);
    const CRect dev(d0.x, d0.y, ClampCoord(static_cast<long long>(d0.x) + width), ClampCoord(static_cast<long long>(d0.y) + height));
    // Copied first: source and destination may be the same surface.
    const SourceBlock block = BlockFromSurface(*sb, Dev(*si, xSrc, ySrc), srcWidth, srcHeight, nullptr);
    if (m->target == Target::Pdf) {
        PdfPaintBlock(*m, dev, block);
        return TRUE;
    }
    const uint32_t p = ColorToPixel(m->s.brush.color);
    StretchBlock(*m, dev, block, m->s.stretchMode,
                 [&](uint32_t& px, uint32_t v) { px = (px & 0xFF000000u) | Rop3(rop, p, v, px); });
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                         int srcHeight, UINT transparentColor)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "TransparentBlt", {x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, static_cast<LONG>(transparentColor)});
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
    const Impl* si = src ? src->m.get() : nullptr;
    const BitmapData* sb = SourceOf(src, si);
    if (!sb) return m->target == Target::Record;
    const CPoint d0 = Dev(*m, x, y);
    const CRect dev(d0.x, d0.y, ClampCoord(static_cast<long long>(d0.x) + width), ClampCoord(static_cast<long long>(d0.y) + height));
    const uint32_t key = ColorToPixel(transparentColor);
    const SourceBlock block = BlockFromSurface(*sb, Dev(*si, xSrc, ySrc), srcWidth, srcHeight, &key);
    if (m->target == Target::Pdf) {
        PdfPaintBlock(*m, dev, block);
        return TRUE;
    }
    StretchBlock(*m, dev, block, COLORONCOLOR, [](uint32_t& px, uint32_t v) { px = v; });
    return TRUE;
}

int CDC::SetStretchBltMode(int mode)
{
    if (!IsAttached() || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(m->s.stretchMode, mode);
}

int CDC::GetStretchBltMode() const { return m->s.stretchMode; }

namespace {

// The pixel (i, j) of a device-independent bitmap, rows counted from the top of the image.
// Only uncompressed 1, 4, 8, 24 and 32-bit images are read.
struct DibReader {
    const BITMAPINFOHEADER* h = nullptr;
    const BYTE* bits = nullptr;
    const RGBQUAD* palette = nullptr;
    int paletteSize = 0;
    int width = 0, height = 0, stride = 0, bpp = 0;
    bool bottomUp = true;
    int firstRow = 0, rowCount = 0;  // the stored rows, counted from the bottom (bottom-up images)

    bool Init(const BITMAPINFO* info, const void* data, UINT usage)
    {
        if (!info || !data || usage != DIB_RGB_COLORS) return false;
        h = &info->bmiHeader;
        if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight == 0 || h->biPlanes != 1 ||
            h->biCompression != BI_RGB)
            return false;
        bpp = h->biBitCount;
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
        width = h->biWidth;
        bottomUp = h->biHeight > 0;
        height = bottomUp ? h->biHeight : -h->biHeight;
        if (height <= 0) return false;
        stride = static_cast<int>(((static_cast<long long>(width) * bpp + 31) / 32) * 4);
        if (bpp <= 8) {
            const int max = 1 << bpp;
            paletteSize = h->biClrUsed > 0 && h->biClrUsed <= static_cast<DWORD>(max) ? static_cast<int>(h->biClrUsed) : max;
            palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h->biSize);
        }
        bits = static_cast<const BYTE*>(data);
        firstRow = 0;
        rowCount = height;
        return true;
    }

    bool Get(int i, int j, uint32_t& out) const
    {
        if (i < 0 || j < 0 || i >= width || j >= height) return false;
        const BYTE* row = nullptr;
        if (bottomUp) {
            const int stored = height - 1 - j - firstRow;
            if (stored < 0 || stored >= rowCount) return false;
            row = bits + static_cast<size_t>(stored) * stride;
        } else {
            row = bits + static_cast<size_t>(j) * stride;
        }
        switch (bpp) {
        case 24: out = (static_cast<uint32_t>(row[i * 3 + 2]) << 16) | (row[i * 3 + 1] << 8) | row[i * 3]; return true;
        case 32: out = (static_cast<uint32_t>(row[i * 4 + 2]) << 16) | (row[i * 4 + 1] << 8) | row[i * 4]; return true;
        default: break;
        }
        int index = 0;
        if (bpp == 8) index = row[i];
        else if (bpp == 4) index = (row[i / 2] >> ((i % 2) ? 0 : 4)) & 0xF;
        else index = (row[i / 8] >> (7 - i % 8)) & 1;
        if (index >= paletteSize) index = paletteSize - 1;
        const RGBQUAD& q = palette[index];
        out = (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        return true;
    }
};

}  // namespace

int CDC::StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                       const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (!IsAttached()) return 0;
    Log(*m, "StretchDIBits", {x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, static_cast<LONG>(rop)});
    DibReader dib;
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0 || !dib.Init(info, bits, usage)) return 0;
    if (m->target == Target::Record) return height;
    // (xSrc, ySrc) is the lower-left corner of the source rectangle in a bottom-up image.
    const int top = dib.bottomUp ? dib.height - ySrc - srcHeight : ySrc;
    const SourceBlock block = MakeBlock(srcWidth, srcHeight, -xSrc, -top, dib.width - xSrc, dib.height - top,
                                        [&](int i, int j, uint32_t& v) { return dib.Get(xSrc + i, top + j, v); });
    const CPoint d0 = Dev(*m, x, y);
    const CRect dev(d0.x, d0.y, ClampCoord(static_cast<long long>(d0.x) + width), ClampCoord(static_cast<long long>(d0.y) + height));
    if (m->target == Target::Pdf) {
        PdfPaintBlock(*m, dev, block);
        return height;
    }
    const uint32_t p = ColorToPixel(m->s.brush.color);
    StretchBlock(*m, dev, block, m->s.stretchMode,
                 [&](uint32_t& px, uint32_t v) { px = (px & 0xFF000000u) | Rop3(rop, p, v, px); });
    return height;
}

int CDC::SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan, UINT scanLines,
                           const void* bits, const BITMAPINFO* info, UINT usage)
{
    if (!IsAttached()) return 0;
    Log(*m, "SetDIBitsToDevice", {x, y, static_cast<LONG>(width), static_cast<LONG>(height), xSrc, ySrc,
                                  static_cast<LONG>(startScan), static_cast<LONG>(scanLines)});
    DibReader dib;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !dib.Init(info, bits, usage)) return 0;
    // The bits hold scanLines rows from row startScan (counted from the bottom of a bottom-up image).
    if (dib.bottomUp) {
        if (startScan >= static_cast<UINT>(dib.height)) return 0;
        dib.firstRow = static_cast<int>(startScan);
        dib.rowCount = static_cast<int>(std::min<UINT>(scanLines, static_cast<UINT>(dib.height) - startScan));
    }
    if (m->target == Target::Record) return dib.rowCount;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int top = dib.bottomUp ? dib.height - ySrc - h : ySrc;
    const SourceBlock block = MakeBlock(w, h, -xSrc, -top, dib.width - xSrc, dib.height - top,
                                        [&](int i, int j, uint32_t& v) { return dib.Get(xSrc + i, top + j, v); });
    const CPoint d0 = Dev(*m, x, y);
    const CRect dev(d0.x, d0.y, ClampCoord(static_cast<long long>(d0.x) + w), ClampCoord(static_cast<long long>(d0.y) + h));
    if (m->target == Target::Pdf) {
        PdfPaintBlock(*m, dev, block);
        return dib.rowCount;
    }
    StretchBlock(*m, dev, block, COLORONCOLOR, [](uint32_t& px, uint32_t v) { px = v; });
    return dib.rowCount;
}

// ---- text

BOOL CDC::TextOut(int x, int y, LPCSTR text, int count)
{
    if (!IsAttached()) return FALSE;
    if (!text || count < 0) return FALSE;
    return ExtTextOut(x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const int* dx)
{
    return ExtTextOut(x, y, options, rect, text.GetString(), static_cast<UINT>(text.GetLength()), dx);
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT count, const int* dx)
{
    if (!IsAttached()) return FALSE;
    if (!text && count > 0) return FALSE;
    const int n = static_cast<int>(std::min<UINT>(count, 0x7FFFFFF));
    const CString str(text ? text : "", n);
    if (options == 0 && !rect && !dx)
        Log(*m, "TextOut", {x, y}, str);
    else if (rect)
        Log(*m, "ExtTextOut", {x, y, static_cast<LONG>(options), rect->left, rect->top, rect->right, rect->bottom}, str);
    else
        Log(*m, "ExtTextOut", {x, y, static_cast<LONG>(options)}, str);

    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return FALSE;
    const TextLayout l = Layout(*font, str.GetString(), n, dx);
    const UINT align = m->s.textAlign;
    const bool updateCp = (align & TA_UPDATECP) != 0;
    const CPoint origin = updateCp ? m->s.position : CPoint(x, y);
    // In 64 bits: a point near the end of the int range must not overflow when moved by the
    // extent, ascent or descent.
    long long start = origin.x;
    const UINT h = align & TA_CENTER;
    if (h == TA_CENTER) start = origin.x - static_cast<long long>(l.extent / 2);
    else if (h == TA_RIGHT) start = origin.x - static_cast<long long>(l.extent);
    const UINT v = align & TA_BASELINE;
    long long baseline = static_cast<long long>(origin.y) + font->ascent;
    if (v == TA_BASELINE) baseline = origin.y;
    else if (v == TA_BOTTOM) baseline = static_cast<long long>(origin.y) - font->descent;
    if (updateCp) {
        auto toInt = [](long long value) { return static_cast<LONG>(std::clamp<long long>(value, INT32_MIN, INT32_MAX)); };
        if (h == TA_LEFT) m->s.position.x = toInt(start + l.extent);
        else if (h == TA_RIGHT) m->s.position.x = toInt(start);
    }
    if (m->target != Target::Raster && m->target != Target::Pdf) return TRUE;

    const CPoint d = Dev(*m, start, baseline);
    std::unique_ptr<CRect> clipRect;
    if (rect) {
        CRect r = DevRect(*m, *rect);
        r.NormalizeRect();
        if (options & ETO_OPAQUE) FillDevice(*m, r, m->s.bkColor);
        if (options & ETO_CLIPPED) clipRect = std::make_unique<CRect>(r);
    }
    if (n == 0) return TRUE;
    const CRect cell(d.x, d.y - font->ascent, d.x + l.extent, d.y + font->descent);
    // ETO_CLIPPED narrows the clip for this call only.
    std::shared_ptr<RgnData> savedClip = m->s.clip;
    if (clipRect) {
        cairo_region_t* cur = CurrentClipOrBounds(*m);
        const cairo_rectangle_int_t r{clipRect->left, clipRect->top, clipRect->Width(), clipRect->Height()};
        cairo_region_intersect_rectangle(cur, &r);
        SetClip(*m, cur);
    }
    if (m->s.bkMode == OPAQUE && !(options & ETO_OPAQUE)) FillDevice(*m, cell, m->s.bkColor);

    std::vector<cairo_glyph_t> glyphs(static_cast<size_t>(n));
    CRect box = cell;
    for (int i = 0; i < n; ++i) {
        glyphs[i].index = l.index[i];
        glyphs[i].x = d.x + l.x[i];
        glyphs[i].y = d.y;
        const GlyphInfo& g = font->Glyph(static_cast<unsigned char>(str[i]));
        if (!g.empty) box.UnionRect(box, CRect(d.x + l.x[i] + g.left, d.y - g.top, d.x + l.x[i] + g.right, d.y - g.bottom));
    }
    // Underline and strike-out bars across the advance, as rectangles (top row, height).
    std::vector<std::pair<int, int>> bars;
    if (font->underline) bars.emplace_back(d.y + font->underlinePos - font->underlineThickness / 2, font->underlineThickness);
    if (font->strikeOut) bars.emplace_back(d.y - font->strikeoutPos, font->strikeoutThickness);
    for (const auto& [top, height] : bars) box.UnionRect(box, CRect(d.x, top, d.x + l.extent, top + height));
    box.InflateRect(2, 2);

    if (m->target == Target::Pdf && font->CairoFace()) {
        cairo_t* cr = m->pdfCr;
        cairo_save(cr);
        PdfClip(*m, cr);
        font->Apply(cr);
        SetSourceColor(cr, m->s.textColor);
        if (font->synthBold) {
            cairo_glyph_path(cr, glyphs.data(), n);
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, font->emY / 32.0);
            cairo_stroke(cr);
        } else {
            cairo_show_glyphs(cr, glyphs.data(), n);
        }
        for (const auto& [top, height] : bars) cairo_rectangle(cr, d.x, top, l.extent, height);
        cairo_fill(cr);
        cairo_restore(cr);
        m->pageDirty = true;
    } else if (m->target == Target::Raster && font->CairoFace()) {
        CRect visible = box;
        if (visible.IntersectRect(box, VisibleExtent(*m))) {
            Mask mask(visible);
            cairo_t* cr = mask.Cairo();
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
            font->Apply(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            if (font->synthBold) {
                cairo_glyph_path(cr, glyphs.data(), n);
                cairo_fill_preserve(cr);
                cairo_set_line_width(cr, font->emY / 32.0);
                cairo_stroke(cr);
            } else {
                cairo_show_glyphs(cr, glyphs.data(), n);
            }
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            for (const auto& [top, height] : bars) cairo_rectangle(cr, d.x, top, l.extent, height);
            cairo_fill(cr);
            ApplyMask(*m, mask, m->s.textColor, 0);
        }
    }
    m->s.clip = savedClip;
    return TRUE;
}

CSize CDC::GetTextExtent(LPCSTR text, int count) const
{
    SIZE s;
    GetTextExtentPoint32(text, count, &s);
    return CSize(s);
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }

BOOL CDC::GetTextExtentPoint32(LPCSTR text, int count, LPSIZE size) const
{
    if (!size) return FALSE;
    *size = SIZE();
    if (!IsAttached() || (!text && count > 0) || count < 0) return FALSE;
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return FALSE;
    size->cx = Layout(*font, text, count, nullptr).extent;
    size->cy = font->ascent + font->descent;
    return TRUE;
}

BOOL CDC::GetCharABCWidths(UINT first, UINT last, LPABC abc) const
{
    if (!IsAttached() || !abc || first > last || last > 255) return FALSE;
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return FALSE;
    for (UINT c = first; c <= last; ++c) {
        const GlyphInfo& g = font->Glyph(static_cast<unsigned char>(c));
        ABC& out = abc[c - first];
        if (g.empty) {
            out.abcA = 0;
            out.abcB = 0;
            out.abcC = g.advance;
        } else {
            out.abcA = g.left;
            out.abcB = static_cast<UINT>(g.right - g.left);
            out.abcC = g.advance - g.right;
        }
    }
    return TRUE;
}

BOOL CDC::GetCharWidth(UINT first, UINT last, int* widths) const
{
    if (!IsAttached() || !widths || first > last || last > 255) return FALSE;
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return FALSE;
    for (UINT c = first; c <= last; ++c) widths[c - first] = font->Glyph(static_cast<unsigned char>(c)).advance;
    return TRUE;
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC tm) const
{
    if (!IsAttached() || !tm) return FALSE;
    gdi::RealizedFont* f = CurrentFont(*m);
    if (!f) return FALSE;
    *tm = TEXTMETRIC();
    tm->tmAscent = f->ascent;
    tm->tmDescent = f->descent;
    tm->tmHeight = f->ascent + f->descent;
    tm->tmInternalLeading = f->internalLeading;
    tm->tmAveCharWidth = f->avgCharWidth;
    tm->tmMaxCharWidth = f->maxCharWidth;
    tm->tmWeight = f->weight;
    tm->tmItalic = f->italic;
    tm->tmUnderlined = f->underline;
    tm->tmStruckOut = f->strikeOut;
    tm->tmFirstChar = f->symbol ? 0 : 0x20;
    tm->tmLastChar = static_cast<char>(0xFF);
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmCharSet = f->symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = m->dpi;
    return TRUE;
}

DWORD CDC::GetGlyphOutline(UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD, LPVOID, const MAT2* matrix) const
{
    if (!IsAttached() || !gm || !matrix || format != GGO_METRICS || ch > 255) return GDI_ERROR;
    const MAT2 id = IdentityMat2();
    if (std::memcmp(matrix, &id, sizeof(MAT2)) != 0 && !(matrix->eM11.value == 1 && matrix->eM11.fract == 0 &&
                                                        matrix->eM22.value == 1 && matrix->eM22.fract == 0 &&
                                                        matrix->eM12.value == 0 && matrix->eM12.fract == 0 &&
                                                        matrix->eM21.value == 0 && matrix->eM21.fract == 0))
        return GDI_ERROR;
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return GDI_ERROR;
    const GlyphInfo& g = font->Glyph(static_cast<unsigned char>(ch));
    if (g.empty) {
        gm->gmBlackBoxX = 1;
        gm->gmBlackBoxY = 1;
        gm->gmptGlyphOrigin.x = 0;
        gm->gmptGlyphOrigin.y = 0;
    } else {
        gm->gmBlackBoxX = static_cast<UINT>(g.right - g.left);
        gm->gmBlackBoxY = static_cast<UINT>(g.top - g.bottom);
        gm->gmptGlyphOrigin.x = g.left;
        gm->gmptGlyphOrigin.y = g.top;
    }
    gm->gmCellIncX = static_cast<SHORT>(std::clamp(g.advance, -32768, 32767));
    gm->gmCellIncY = 0;
    return 0;
}

CString CDC::GetTextFace() const
{
    if (!IsAttached() || !m->s.font) return CString();
    return CString(FaceOf(m->s.font->lf));
}

// ---- print jobs

int CDC::StartDoc(const DOCINFO*) { return m->target == Target::Pdf ? 1 : 0; }
int CDC::StartDoc(LPCSTR) { return StartDoc(static_cast<const DOCINFO*>(nullptr)); }
int CDC::StartPage() { return m->target == Target::Pdf ? 1 : 0; }

int CDC::EndPage()
{
    if (m->target != Target::Pdf) return 0;
    cairo_show_page(m->pdfCr);
    m->pageDirty = false;
    return 1;
}

int CDC::EndDoc()
{
    if (m->target != Target::Pdf) return 0;
    if (m->pageDirty) cairo_show_page(m->pdfCr);
    m->pageDirty = false;
    m->ClosePdf();
    m->target = Target::None;
    return 1;
}

int CDC::AbortDoc() { return EndDoc(); }

GdiState CDC::GetState() const { return StateOf(*m); }

// ---- CImageDC

BOOL CImageDC::Create(int width, int height, COLORREF fill)
{
    if (!m_bitmap.CreateBitmap(width, height, fill)) return FALSE;
    CreateCompatibleDC(nullptr);
    SelectObject(&m_bitmap);
    return TRUE;
}

int CImageDC::Width() const { return m_bitmap.GetSize().cx; }
int CImageDC::Height() const { return m_bitmap.GetSize().cy; }
BOOL CImageDC::SaveAsPng(const std::string& path) const { return m_bitmap.SaveAsPng(path); }
std::vector<BYTE> CImageDC::CopyBits() const { return m_bitmap.CopyBits(); }
int CImageDC::GetStride() const { return m_bitmap.GetStride(); }

// ---- CPdfDC

CPdfDC::~CPdfDC()
{
    if (IsAttached()) EndDoc();
}

BOOL CPdfDC::Create(const std::string& path, int widthPixels, int heightPixels, int dpi)
{
    DeleteDC();
    if (widthPixels <= 0 || heightPixels <= 0 || dpi <= 0) return FALSE;
    const double scale = 72.0 / dpi;
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), widthPixels * scale, heightPixels * scale);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return FALSE;
    }
    m->pdf = s;
    m->pdfCr = cairo_create(s);
    cairo_scale(m->pdfCr, scale, scale);
    m->width = widthPixels;
    m->height = heightPixels;
    m->dpi = dpi;
    m->printing = true;
    m->target = Target::Pdf;
    return TRUE;
}

// ---- CRecordingDC

CRecordingDC::CRecordingDC(int width, int height, int dpi)
{
    m->target = Impl::Target::Record;
    m->width = std::max(1, width);
    m->height = std::max(1, height);
    m->dpi = dpi > 0 ? dpi : 96;
}

const std::vector<GdiCall>& CRecordingDC::GetCalls() const { return m->calls; }

std::vector<std::string> CRecordingDC::GetCallStrings() const
{
    std::vector<std::string> out;
    for (const GdiCall& c : m->calls) out.push_back(c.ToString());
    return out;
}

void CRecordingDC::ClearCalls() { m->calls.clear(); }

// ---- composite drawing

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (!IsAttached() || !rect) return;
    Log(*m, "Draw3dRect", {rect->left, rect->top, rect->right, rect->bottom, static_cast<LONG>(topLeft & 0xFFFFFF),
                           static_cast<LONG>(bottomRight & 0xFFFFFF)});
    // Drawn with FillSolidRect, so the background colour is left at bottomRight as the framework does.
    ++m->quiet;
    const CRect r(*rect);
    FillSolidRect(r.left, r.top, r.Width() - 1, 1, topLeft);
    FillSolidRect(r.left, r.top, 1, r.Height() - 1, topLeft);
    FillSolidRect(r.right - 1, r.top, 1, r.Height(), bottomRight);
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, bottomRight);
    --m->quiet;
}

void CDC::DrawFocusRect(LPCRECT rect)
{
    if (!IsAttached() || !rect) return;
    Log(*m, "DrawFocusRect", {rect->left, rect->top, rect->right, rect->bottom});
    CRect d = DevRect(*m, *rect);
    d.NormalizeRect();
    if (d.IsRectEmpty()) return;
    // Every other pixel of the frame inverted: drawing it twice removes it.
    ForEachVisiblePixel(*m, d, [&](uint32_t& px, int x, int y) {
        const bool edge = x == d.left || x == d.right - 1 || y == d.top || y == d.bottom - 1;
        if (edge && ((x + y) & 1) == 0) px ^= 0xFFFFFFu;
    });
}

namespace {

struct TextLine {
    std::string text;
    int prefix = -1;  // index of the character to underline
};

// Takes out '&' prefixes ("&&" is one '&'), noting the underlined character.
TextLine StripPrefix(const std::string& in, bool noPrefix)
{
    TextLine out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (!noPrefix && in[i] == '&' && i + 1 < in.size()) {
            ++i;
            if (in[i] != '&') out.prefix = static_cast<int>(out.text.size());
        }
        out.text += in[i];
    }
    return out;
}

}  // namespace

int CDC::DrawText(const CString& text, LPRECT rect, UINT format)
{
    if (!IsAttached() || !rect) return 0;
    Log(*m, "DrawText", {rect->left, rect->top, rect->right, rect->bottom, static_cast<LONG>(format)}, text);
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return 0;
    const int lineHeight = font->ascent + font->descent;
    auto width = [&](const std::string& s) { return Layout(*font, s.data(), static_cast<int>(s.size()), nullptr).extent; };

    // Paragraphs, with tabs expanded to stops every eight characters.
    std::string src = text.str();
    if (format & DT_EXPANDTABS) {
        std::string t;
        for (char c : src) {
            if (c == '\t') {
                size_t col = t.size() - (t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
                t.append(8 - col % 8, ' ');
            } else {
                t += c;
            }
        }
        src = t;
    }
    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char c : src) one += (c == '\r' || c == '\n') ? ' ' : c;
        paragraphs.push_back(one);
    } else {
        std::string cur;
        for (size_t i = 0; i < src.size(); ++i) {
            if (src[i] == '\r') continue;
            if (src[i] == '\n') { paragraphs.push_back(cur); cur.clear(); continue; }
            cur += src[i];
        }
        paragraphs.push_back(cur);
    }
    const int boxWidth = rect->right - rect->left;
    std::vector<TextLine> lines;
    for (const std::string& p : paragraphs) {
        TextLine whole = StripPrefix(p, (format & DT_NOPREFIX) != 0);
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || width(whole.text) <= boxWidth) {
            lines.push_back(whole);
            continue;
        }
        // Greedy breaks at blanks; a word longer than the box stands on a line of its own.
        size_t start = 0;
        while (start < whole.text.size()) {
            size_t end = start, lastFit = std::string::npos;
            while (end < whole.text.size()) {
                size_t next = whole.text.find(' ', end);
                if (next == std::string::npos) next = whole.text.size();
                if (width(whole.text.substr(start, next - start)) > boxWidth && lastFit != std::string::npos) break;
                lastFit = next;
                end = next + 1;
            }
            if (lastFit == std::string::npos) lastFit = whole.text.size();
            TextLine line;
            line.text = whole.text.substr(start, lastFit - start);
            if (whole.prefix >= static_cast<int>(start) && whole.prefix < static_cast<int>(lastFit))
                line.prefix = whole.prefix - static_cast<int>(start);
            lines.push_back(line);
            start = lastFit;
            while (start < whole.text.size() && whole.text[start] == ' ') ++start;
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (TextLine& l : lines) {
            if (width(l.text) <= boxWidth) continue;
            std::string t = l.text;
            while (!t.empty() && width(t + "...") > boxWidth) t.pop_back();
            l.text = t + "...";
            if (l.prefix >= static_cast<int>(t.size())) l.prefix = -1;
        }
    }
    int maxWidth = 0;
    for (const TextLine& l : lines) maxWidth = std::max(maxWidth, width(l.text));
    const int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) rect->right = rect->left + maxWidth;
        rect->bottom = rect->top + total;
        return total;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
    }
    ++m->quiet;
    const int saved = SaveDC();
    if (!(format & DT_NOCLIP)) IntersectClipRect(rect);
    SetTextAlign(TA_TOP | TA_LEFT);
    for (const TextLine& l : lines) {
        const int w = width(l.text);
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (boxWidth - w) / 2;
        else if (format & DT_RIGHT) x = rect->right - w;
        TextOut(x, y, CString(l.text));
        if (l.prefix >= 0) {
            const int before = width(l.text.substr(0, static_cast<size_t>(l.prefix)));
            const int after = width(l.text.substr(0, static_cast<size_t>(l.prefix) + 1));
            const int row = y + font->ascent + 1;
            FillDevice(*m, DevRect(*m, CRect(x + before, row, x + after, row + 1)), m->s.textColor);
        }
        y += lineHeight;
    }
    RestoreDC(saved);
    --m->quiet;
    return total;
}

BOOL CDC::GradientFill(const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode)
{
    if (!IsAttached() || !vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG i = 0; i < meshCount; ++i)
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) return FALSE;
    Log(*m, "GradientFill", {static_cast<LONG>(vertexCount), static_cast<LONG>(meshCount), static_cast<LONG>(mode)});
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
                const long long v = c0 + (static_cast<long long>(c1) - c0) * k / std::max<long long>(1, span - 1);
                return static_cast<BYTE>(std::clamp<long long>(v >> 8, 0, 255));
            };
            // The vertex that sits at the left or top edge gives the starting colour.
            const bool aFirst = horizontal ? a.x <= b.x : a.y <= b.y;
            const TRIVERTEX& s0 = aFirst ? a : b;
            const TRIVERTEX& s1 = aFirst ? b : a;
            return RGB(ch(s0.Red, s1.Red), ch(s0.Green, s1.Green), ch(s0.Blue, s1.Blue));
        };
        if (m->target == Target::Pdf) {
            for (long long k = 0; k < span; ++k) {
                const CRect strip = horizontal ? CRect(d.left + static_cast<LONG>(k), d.top, d.left + static_cast<LONG>(k) + 1, d.bottom)
                                               : CRect(d.left, d.top + static_cast<LONG>(k), d.right, d.top + static_cast<LONG>(k) + 1);
                FillDevice(*m, strip, colorAt(k));
            }
            continue;
        }
        ForEachVisiblePixel(*m, d, [&](uint32_t& px, int x, int y) {
            px = ColorToPixel(colorAt(horizontal ? x - d.left : y - d.top));
        });
    }
    return TRUE;
}

BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode)
{
    CDC* dc = CDC::FromHandle(hdc);
    return dc ? dc->GradientFill(vertices, vertexCount, mesh, meshCount, mode) : FALSE;
}

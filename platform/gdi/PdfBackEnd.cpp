#include "platform/gdi/PdfBackEnd.h"

#include "platform/gdi/CDC.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace gdi {

namespace {

void SetSourceColor(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// A page takes pens and brushes as drawn in copy mode; modes that only make sense on a screen
// (exclusive-or marks) are drawn as copies too.
bool ColorFor(int rop, COLORREF in, COLORREF& out)
{
    switch (rop) {
    case R2_NOP: return false;
    case R2_BLACK: out = 0; return true;
    case R2_WHITE: out = 0xFFFFFF; return true;
    case R2_NOTCOPYPEN: out = ~in & 0xFFFFFF; return true;
    default: out = in; return true;
    }
}

bool HoldsPage(const std::vector<CRect>& rects, CSize size)
{
    return rects.size() == 1 && rects.front().left <= 0 && rects.front().top <= 0 && rects.front().right >= size.cx &&
           rects.front().bottom >= size.cy;
}

bool SamePath(const cairo_path_t* a, const cairo_path_t* b)
{
    if (!a || !b) return a == b;
    if (a->num_data != b->num_data) return false;
    for (int i = 0; i < a->num_data; i += a->data[i].header.length) {
        const int length = a->data[i].header.length;
        if (b->data[i].header.type != a->data[i].header.type || b->data[i].header.length != length) return false;
        for (int k = 1; k < length; ++k)
            if (a->data[i + k].point.x != b->data[i + k].point.x || a->data[i + k].point.y != b->data[i + k].point.y) return false;
    }
    return true;
}

bool SameOutlines(const std::vector<Outline>& a, const std::vector<Outline>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].closed != b[i].closed || a[i].points != b[i].points) return false;
    return true;
}

// Whether a path (in device pixels) is the closed outline's own polygon, point for point.
bool IsOutlinePolygon(const cairo_path_t* path, const Outline& outline)
{
    if (!path || !outline.closed || outline.points.empty()) return false;
    size_t next = 0;
    bool closed = false;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        if (closed) return d.header.type == CAIRO_PATH_MOVE_TO && i + d.header.length == path->num_data;
        if (d.header.type == CAIRO_PATH_CLOSE_PATH) {
            closed = true;
            continue;
        }
        const bool first = next == 0;
        if (d.header.type != (first ? CAIRO_PATH_MOVE_TO : CAIRO_PATH_LINE_TO) || next >= outline.points.size()) return false;
        const CPoint& p = outline.points[next++];
        if (path->data[i + 1].point.x != p.x || path->data[i + 1].point.y != p.y) return false;
    }
    return closed && next == outline.points.size();
}

// At most this many shapes are held at once (a beam's strokes, each held separately).
constexpr size_t kMaxHeld = 16;

// The longest mitre, in pen widths, that a covered area is worked out for. The file keeps cairo's
// limit of 10 for its strokes, beyond which a join is bevelled; a join near that limit is left to
// the stroke.
constexpr double kMaxMitre = 9.0;

}  // namespace

std::vector<AreaPoint> CoveredArea(const Outline& outline)
{
    if (!outline.closed) return {};
    // The corners: repeated points and points on a straight run dropped.
    std::vector<CPoint> p;
    for (const CPoint& q : outline.points)
        if (p.empty() || q != p.back()) p.push_back(q);
    while (p.size() > 1 && p.front() == p.back()) p.pop_back();
    auto cross = [](const CPoint& a, const CPoint& b, const CPoint& c) {
        return static_cast<long long>(b.x - a.x) * (c.y - b.y) - static_cast<long long>(b.y - a.y) * (c.x - b.x);
    };
    auto dot = [](const CPoint& a, const CPoint& b, const CPoint& c) {
        return static_cast<long long>(b.x - a.x) * (c.x - b.x) + static_cast<long long>(b.y - a.y) * (c.y - b.y);
    };
    for (size_t i = 0; p.size() >= 3 && i < p.size();) {
        const CPoint& a = p[(i + p.size() - 1) % p.size()];
        const CPoint& c = p[(i + 1) % p.size()];
        if (cross(a, p[i], c) != 0) {
            ++i;
            continue;
        }
        // An outline that turns back on itself strokes a spike beyond its interior.
        if (dot(a, p[i], c) < 0) return {};
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;
    }
    const size_t n = p.size();
    if (n < 3) return {};
    // Convex: every corner turns the same way, and the turns add up to one full turn.
    const bool left = cross(p[n - 1], p[0], p[1]) > 0;
    double turning = 0;
    for (size_t i = 0; i < n; ++i) {
        const CPoint& a = p[(i + n - 1) % n];
        const CPoint& c = p[(i + 1) % n];
        const long long turn = cross(a, p[i], c);
        if ((turn > 0) != left) return {};
        turning += std::atan2(static_cast<double>(turn), static_cast<double>(dot(a, p[i], c)));
    }
    if (std::abs(std::abs(turning) - 2 * std::numbers::pi) > 0.01) return {};
    // Each edge's outward unit normal: the interior lies on the side the outline turns to.
    std::vector<AreaPoint> normal(n);
    for (size_t i = 0; i < n; ++i) {
        const double dx = p[(i + 1) % n].x - p[i].x, dy = p[(i + 1) % n].y - p[i].y;
        const double length = std::hypot(dx, dy);
        normal[i] = left ? AreaPoint{dy / length, -dx / length} : AreaPoint{-dy / length, dx / length};
    }
    // Corner i, where edges i-1 and i meet, moves out along the sum of their normals to where the
    // two edges pushed out by half a pixel cross: the tip of the mitre.
    std::vector<AreaPoint> area(n);
    for (size_t i = 0; i < n; ++i) {
        const AreaPoint& a = normal[(i + n - 1) % n];
        const AreaPoint& b = normal[i];
        const double c = 1 + a.x * b.x + a.y * b.y;
        if (c * kMaxMitre * kMaxMitre < 2) return {};
        const double k = 0.5 / c;
        area[i] = {p[i].x + 0.5 + k * (a.x + b.x), p[i].y + 0.5 + k * (a.y + b.y)};
    }
    return area;
}

std::vector<AreaPoint> ClipArea(const std::vector<AreaPoint>& area, const CRect& clip)
{
    // Cut by each edge of the rectangle in turn (a convex area stays one convex area).
    std::vector<AreaPoint> in = area, out;
    auto cut = [&](auto inside, auto cross) {
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const AreaPoint& a = in[i];
            const AreaPoint& b = in[(i + 1) % in.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) out.push_back(cross(a, b));
        }
        in.swap(out);
    };
    auto atX = [](double x) {
        return [x](const AreaPoint& a, const AreaPoint& b) { return AreaPoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto atY = [](double y) {
        return [y](const AreaPoint& a, const AreaPoint& b) { return AreaPoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    const double left = clip.left, top = clip.top, right = clip.right, bottom = clip.bottom;
    cut([left](const AreaPoint& a) { return a.x >= left; }, atX(left));
    cut([right](const AreaPoint& a) { return a.x <= right; }, atX(right));
    cut([top](const AreaPoint& a) { return a.y >= top; }, atY(top));
    cut([bottom](const AreaPoint& a) { return a.y <= bottom; }, atY(bottom));
    // A corner on an edge of the rectangle comes out twice.
    out.clear();
    for (const AreaPoint& a : in)
        if (out.empty() || a.x != out.back().x || a.y != out.back().y) out.push_back(a);
    while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y) out.pop_back();
    if (out.size() < 3) out.clear();
    return out;
}

std::unique_ptr<PdfBackEnd> PdfBackEnd::Create(const std::string& path, int widthPixels, int heightPixels, int dpi)
{
    if (widthPixels <= 0 || heightPixels <= 0 || dpi <= 0) return nullptr;
    const double scale = 72.0 / dpi;
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), widthPixels * scale, heightPixels * scale);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    auto backEnd = std::unique_ptr<PdfBackEnd>(new PdfBackEnd(s, CSize(widthPixels, heightPixels), dpi, scale, scale));
    backEnd->Open(true);
    return backEnd;
}

std::unique_ptr<PdfBackEnd> PdfBackEnd::CreateOnBitmap(std::shared_ptr<BitmapData> bitmap, int widthPixels, int heightPixels, int dpi)
{
    if (!bitmap || !bitmap->surface || widthPixels <= 0 || heightPixels <= 0 || dpi <= 0) return nullptr;
    auto backEnd = std::unique_ptr<PdfBackEnd>(new PdfBackEnd(cairo_surface_reference(bitmap->surface), CSize(widthPixels, heightPixels), dpi,
                                                              static_cast<double>(bitmap->width) / widthPixels,
                                                              static_cast<double>(bitmap->height) / heightPixels));
    backEnd->m_bitmap = std::move(bitmap);
    backEnd->Open(false);
    return backEnd;
}

PdfBackEnd::PdfBackEnd(cairo_surface_t* surface, CSize size, int dpi, double scaleX, double scaleY)
    : m_surface(surface), m_size(size), m_dpi(dpi), m_penScale(scaleX == scaleY ? scaleX : 0), m_scaleX(scaleX), m_scaleY(scaleY)
{
}

void PdfBackEnd::Open(bool recordPages)
{
    if (!recordPages) {
        m_cr = cairo_create(m_surface);
        cairo_scale(m_cr, m_scaleX, m_scaleY);
        return;
    }
    m_writer = std::thread([this] { WritePages(); });
    StartRecording();
}

void PdfBackEnd::StartRecording()
{
    const cairo_rectangle_t extents{0, 0, m_size.cx * m_scaleX, m_size.cy * m_scaleY};
    m_page = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    m_cr = cairo_create(m_page);
    cairo_scale(m_cr, m_scaleX, m_scaleY);
}

bool PdfBackEnd::HandOverPage(bool write)
{
    const bool ok = cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(m_cr);
    m_cr = nullptr;
    cairo_surface_t* page = std::exchange(m_page, nullptr);
    if (!write || !ok) {
        cairo_surface_destroy(page);
        return ok;
    }
    {
        std::unique_lock lock(m_queueMutex);
        // At most two pages wait: the drawing stays at most that far ahead of the file.
        m_queueChanged.wait(lock, [this] { return m_queue.size() < 2; });
        m_queue.push_back(page);
    }
    m_queueChanged.notify_all();
    return true;
}

// The file's writer: puts each recorded page on a page of the file, in order, while the next
// pages are drawn. cairo's PDF writer (which replays a page twice, prints every number and
// compresses the page) takes longer than the drawing, which now runs beside it.
void PdfBackEnd::WritePages()
{
    cairo_t* cr = cairo_create(m_surface);
    for (;;) {
        cairo_surface_t* page = nullptr;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty()) break;
            page = m_queue.front();
            m_queue.pop_front();
        }
        m_queueChanged.notify_all();
        cairo_set_source_surface(cr, page, 0, 0);
        cairo_paint(cr);
        cairo_show_page(cr);
        cairo_surface_destroy(page);
    }
    m_writerOk = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
}

PdfBackEnd::~PdfBackEnd() { Close(); }

bool PdfBackEnd::Close()
{
    bool ok = true;
    if (m_cr) {
        DrawHeld();
        if (m_page) {
            ok = HandOverPage(false);
        } else {
            ok = cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
            cairo_destroy(m_cr);
            m_cr = nullptr;
        }
    }
    if (m_writer.joinable()) {
        {
            std::lock_guard lock(m_queueMutex);
            m_closing = true;
        }
        m_queueChanged.notify_all();
        m_writer.join();
        ok = ok && m_writerOk;
    }
    if (m_surface) {
        // A bitmap lives on with its owner; a PDF file is finished here.
        if (m_bitmap) cairo_surface_flush(m_surface);
        else cairo_surface_finish(m_surface);
        ok = ok && cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    return ok;
}

cairo_t* PdfBackEnd::Begin(const VisibleArea& visible) { return Begin(visible.Rects()); }

void PdfBackEnd::StartPaper()
{
    if (!m_pageDirty && !m_bitmap) {
        // The page starts white, as the paper is. cairo notes the extent of every drawing on a
        // PDF page in a region; one rectangle the size of the page keeps that region a single
        // rectangle, where thousands of small marks would make each addition cost as much as the
        // marks before it.
        cairo_save(m_cr);
        cairo_rectangle(m_cr, 0, 0, m_size.cx, m_size.cy);
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
    }
}

cairo_t* PdfBackEnd::Begin(const std::vector<CRect>& rects)
{
    StartPaper();
    cairo_save(m_cr);
    // A visible area that holds the whole page clips nothing: cairo is spared the work of a clip
    // on every mark.
    if (!HoldsPage(rects, m_size)) {
        for (const CRect& r : rects) cairo_rectangle(m_cr, r.left, r.top, r.Width(), r.Height());
        cairo_clip(m_cr);
    }
    return m_cr;
}

void PdfBackEnd::End()
{
    cairo_restore(m_cr);
    m_pageDirty = true;
}

void PdfBackEnd::DrawShape(const Shape& shape, const VisibleArea& visible)
{
    if (!m_cr) return;
    DrawHeldGlyphs();
    ShapeStyle style;
    style.fill = shape.hasFill && ColorFor(shape.rop2, shape.brushColor, style.fillColor);
    style.pen = shape.hasPen && ColorFor(shape.rop2, shape.pen.color, style.penColor);
    if (!style.fill && !style.pen) {
        // Nothing shows, yet the page is started as a drawing would start it.
        DrawHeld();
        Begin(visible);
        End();
        return;
    }
    style.polyFillMode = shape.polyFillMode;
    if (style.pen) {
        style.penWidth = shape.penWidth;
        style.thin = shape.thin;
        style.dashes = *shape.dashes;
    }
    // A rectangle with a solid pen (the staff lines, stems and bar lines a score is mostly made
    // of) fills the path its pen strokes: cairo then writes one fill-and-stroke of one rectangle
    // where it would write a fill and a stroke of two, half the work of the file's writer. The
    // pen covers the rectangle's pixels in full, so only the interior's overhang of half a pixel
    // at the right and bottom, which no pixel of the rectangle holds, is left out.
    const PathFn onOutline = [&shape](cairo_t* cr) { AddOutlinePath(cr, shape.outlines); };
    const PathFn* fill = shape.fill;
    if (shape.rectangle && style.fill && style.pen && style.dashes.empty() && shape.outlines.size() == 1 && shape.outlines.front().closed) {
        style.fillOnOutline = true;
        fill = &onOutline;
    }
    // In a file, a solid pen over a brush of its colour on a rectangle or convex polygon (staff
    // lines, stems, bar lines, beams) is written as one fill of the area the two cover: no stroke,
    // no stroke colour and line style, and no clip where the clip only cuts the area.
    std::vector<AreaPoint> area;
    if (!m_bitmap && m_penScale > 0 && style.fill && style.pen && style.fillColor == style.penColor && style.thin &&
        style.dashes.empty() && shape.outlines.size() == 1 && (shape.rectangle || shape.interiorIsOutline)) {
        const CRect* r = shape.rectangle ? &*shape.rectangle : nullptr;
        // A rectangle's area is the rectangle itself (what CoveredArea gives for its edge pixels,
        // worked out here without the general case's cost); one a pixel thin has no area.
        if (r && r->Width() >= 2 && r->Height() >= 2)
            area = {{static_cast<double>(r->left), static_cast<double>(r->top)},
                    {static_cast<double>(r->right), static_cast<double>(r->top)},
                    {static_cast<double>(r->right), static_cast<double>(r->bottom)},
                    {static_cast<double>(r->left), static_cast<double>(r->bottom)}};
        else if (!r)
            area = CoveredArea(shape.outlines.front());
        style.solid = !area.empty();
    }
    const std::vector<CRect>& rects = visible.Rects();
    // Only in a file: a bitmap page shows the pieces as drawn.
    if (!m_bitmap && rects.size() == 1 && !HoldsPage(rects, m_size)) {
        Hold(style, fill, shape.outlines, rects.front(), std::move(area));
        return;
    }
    DrawHeld();
    if (style.solid && HoldsPage(rects, m_size)) {
        FillArea(style.fillColor, area, nullptr);
        return;
    }
    Begin(rects);
    Paint(style, fill, shape.outlines);
    End();
}

void PdfBackEnd::Paint(const ShapeStyle& style, const PathFn* addFill, const std::vector<Outline>& outlines)
{
    cairo_t* cr = m_cr;
    cairo_translate(cr, 0.5, 0.5);
    if (style.fill) {
        cairo_new_path(cr);
        if (style.fillOnOutline) {
            (*addFill)(cr);
        } else {
            cairo_translate(cr, -1.0 / 256, -1.0 / 256);
            (*addFill)(cr);
            cairo_translate(cr, 1.0 / 256, 1.0 / 256);
        }
        cairo_set_fill_rule(cr, style.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        SetSourceColor(cr, style.fillColor);
        cairo_fill(cr);
    }
    if (style.pen) {
        cairo_new_path(cr);
        AddOutlinePath(cr, outlines);
        // In a file the pen is set in points on the page's own matrix (the path, once added,
        // stays where it is): the same stroke, written without a matrix of its own around it.
        const double penScale = m_bitmap ? 1.0 : m_penScale;
        if (penScale > 0 && penScale != 1.0) cairo_identity_matrix(cr);
        const double unit = penScale > 0 ? penScale : 1.0;
        cairo_set_line_width(cr, style.penWidth * unit);
        cairo_set_line_cap(cr, style.thin ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, style.thin ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
        if (!style.dashes.empty()) {
            std::vector<double> dashes;
            for (int d : style.dashes) dashes.push_back(d * unit);
            cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
        }
        SetSourceColor(cr, style.penColor);
        cairo_stroke(cr);
    }
}

void PdfBackEnd::Hold(const ShapeStyle& shapeStyle, const PathFn* addFill, const std::vector<Outline>& outlines, const CRect& clip,
                      std::vector<AreaPoint> area)
{
    ShapeStyle style = shapeStyle;
    cairo_path_t* fill = nullptr;
    // A solid shape's interior is its outline: comparing the outlines compares the shapes.
    if (style.fill && !style.solid) {
        // The interior's path as the shape builds it, in device pixels.
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        cairo_new_path(m_cr);
        (*addFill)(m_cr);
        fill = cairo_copy_path(m_cr);
        cairo_new_path(m_cr);
        cairo_restore(m_cr);
        // A polygon (a beam) filled and stroked along one solid outline is a rectangle's case.
        if (style.pen && style.dashes.empty() && outlines.size() == 1 && IsOutlinePolygon(fill, outlines.front()))
            style.fillOnOutline = true;
    }
    if (!m_held.empty() && !(style == m_heldStyle)) DrawHeld();
    for (HeldShape& h : m_held) {
        if (h.clip.top != clip.top || h.clip.bottom != clip.bottom || (h.clip.right != clip.left && h.clip.left != clip.right))
            continue;
        if (!SamePath(h.fill, fill) || !SameOutlines(h.outlines, outlines)) continue;
        h.clip.left = std::min(h.clip.left, clip.left);
        h.clip.right = std::max(h.clip.right, clip.right);
        cairo_path_destroy(fill);
        return;
    }
    if (m_held.size() >= kMaxHeld) DrawHeld();
    m_heldStyle = style;
    m_held.push_back({fill, outlines, clip, std::move(area)});
}

void PdfBackEnd::DrawHeld()
{
    DrawHeldGlyphs();
    DrawHeldShapes();
}

void PdfBackEnd::DrawHeldGlyphs()
{
    if (!m_heldFont) return;
    cairo_t* cr = Begin(m_heldGlyphRects);
    cairo_set_scaled_font(cr, m_heldFont);
    SetSourceColor(cr, m_heldGlyphColor);
    cairo_show_glyphs(cr, m_heldGlyphs.data(), static_cast<int>(m_heldGlyphs.size()));
    End();
    cairo_scaled_font_destroy(std::exchange(m_heldFont, nullptr));
    m_heldGlyphs.clear();
}

void PdfBackEnd::DrawHeldShapes()
{
    if (m_held.empty()) return;
    std::vector<HeldShape> held;
    held.swap(m_held);
    for (HeldShape& h : held) {
        if (m_heldStyle.solid) {
            FillArea(m_heldStyle.fillColor, h.area, &h.clip);
            continue;
        }
        Begin(std::vector<CRect>{h.clip});
        const cairo_path_t* path = h.fill;
        const PathFn addFill = [path](cairo_t* cr) { cairo_append_path(cr, path); };
        Paint(m_heldStyle, &addFill, h.outlines);
        End();
        cairo_path_destroy(h.fill);
    }
}

void PdfBackEnd::FillArea(COLORREF color, const std::vector<AreaPoint>& area, const CRect* clip)
{
    StartPaper();
    m_pageDirty = true;
    const std::vector<AreaPoint> shown = clip ? ClipArea(area, *clip) : area;
    if (shown.empty()) return;
    cairo_t* cr = m_cr;
    cairo_new_path(cr);
    cairo_move_to(cr, shown.front().x, shown.front().y);
    for (size_t i = 1; i < shown.size(); ++i) cairo_line_to(cr, shown[i].x, shown[i].y);
    // A fill closes its path itself. Closed, a rectangle is written as one rectangle; any other
    // polygon is written shorter open (cairo writes a move to the start after a close).
    const bool rectangle = shown.size() == 4 && ((shown[0].x == shown[1].x && shown[1].y == shown[2].y && shown[2].x == shown[3].x &&
                                                   shown[3].y == shown[0].y) ||
                                                  (shown[0].y == shown[1].y && shown[1].x == shown[2].x && shown[2].y == shown[3].y &&
                                                   shown[3].x == shown[0].x));
    if (rectangle) cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    SetSourceColor(cr, color);
    cairo_fill(cr);
}

void PdfBackEnd::FillRect(const CRect& rect, COLORREF color, const VisibleArea& visible)
{
    if (!m_cr) return;
    DrawHeld();
    cairo_t* cr = Begin(visible);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    SetSourceColor(cr, color);
    cairo_fill(cr);
    End();
}

void PdfBackEnd::PatBlt(const CRect& rect, DWORD rop, COLORREF brushColor, const VisibleArea& visible)
{
    // Only the operations that paint one colour; the others combine with what a screen shows.
    if (rect.IsRectEmpty()) return;
    if (rop == PATCOPY) FillRect(rect, brushColor, visible);
    else if (rop == BLACKNESS) FillRect(rect, 0, visible);
    else if (rop == WHITENESS) FillRect(rect, 0xFFFFFF, visible);
}

void PdfBackEnd::InvertRect(const CRect&, bool, const VisibleArea&)
{
    // Inverting marks a screen; a printed page has nothing to invert.
}

void PdfBackEnd::PutBlock(const CRect& rect, const SourceBlock& b, const BlockMode&, const VisibleArea& visible)
{
    // The block as an image, absent pixels transparent; raster operations are drawn as copies.
    if (!m_cr || b.iw <= 0 || b.ih <= 0) return;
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
    DrawHeld();
    cairo_t* cr = Begin(visible);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr);
    cairo_translate(cr, rect.left, rect.top);
    cairo_scale(cr, static_cast<double>(rect.Width()) / b.width, static_cast<double>(rect.Height()) / b.height);
    cairo_set_source_surface(cr, img, b.ox, b.oy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    End();
    cairo_surface_destroy(img);
}

void PdfBackEnd::DrawGlyphs(const GlyphRun& run, const VisibleArea& visible)
{
    if (!m_cr) return;
    const int n = static_cast<int>(run.glyphs.size());
    // In a file, plain glyphs (no synthetic bold, no bars) join the held run of their font, colour
    // and visible area.
    if (!m_bitmap && !run.font->synthBold && run.bars.empty() && n > 0 && run.font->file) {
        DrawHeldShapes();
        cairo_scaled_font_t* font = run.font->Apply(m_cr);
        const std::vector<CRect>& rects = visible.Rects();
        if (m_heldFont && (font != m_heldFont || run.color != m_heldGlyphColor || rects != m_heldGlyphRects)) DrawHeldGlyphs();
        if (!m_heldFont) {
            m_heldFont = cairo_scaled_font_reference(font);
            m_heldGlyphColor = run.color;
            m_heldGlyphRects = rects;
        }
        m_heldGlyphs.insert(m_heldGlyphs.end(), run.glyphs.begin(), run.glyphs.end());
        return;
    }
    DrawHeld();
    cairo_t* cr = Begin(visible);
    run.font->Apply(cr);
    SetSourceColor(cr, run.color);
    run.font->ShowGlyphs(cr, run.glyphs.data(), n);
    for (const auto& [top, height] : run.bars) cairo_rectangle(cr, run.origin.x, top, run.extent, height);
    cairo_fill(cr);
    End();
}

int PdfBackEnd::EndPage()
{
    if (!m_cr) return 0;
    DrawHeld();
    if (m_bitmap) {
        cairo_surface_flush(m_surface);
        return 1;
    }
    const bool ok = HandOverPage(true);
    StartRecording();
    m_pageDirty = false;
    return ok ? 1 : 0;
}

int PdfBackEnd::EndDoc()
{
    if (!m_cr) return 0;
    DrawHeld();
    bool ok = true;
    if (m_page) ok = HandOverPage(m_pageDirty);
    m_pageDirty = false;
    return Close() && ok ? 1 : 0;
}

}  // namespace gdi

// ---- CPdfDC

CPdfDC::~CPdfDC()
{
    if (IsAttached()) EndDoc();
}

BOOL CPageImageDC::Create(CBitmap* target, int widthPixels, int heightPixels, int dpi)
{
    DeleteDC();
    if (!target || !target->Data()) return FALSE;
    std::unique_ptr<gdi::PdfBackEnd> page = gdi::PdfBackEnd::CreateOnBitmap(target->Data(), widthPixels, heightPixels, dpi);
    if (!page) return FALSE;
    AttachBackEnd(std::move(page));
    return TRUE;
}

BOOL CPdfDC::Create(const std::string& path, int widthPixels, int heightPixels, int dpi)
{
    DeleteDC();
    std::unique_ptr<gdi::PdfBackEnd> pdf = gdi::PdfBackEnd::Create(path, widthPixels, heightPixels, dpi);
    if (!pdf) return FALSE;
    AttachBackEnd(std::move(pdf));
    return TRUE;
}

// The seam between CDC's GDI rules and what a device context draws on (not for system code).
//
// CDC turns every call into device pixels once: mapping, pens and brushes, the dash pattern of a
// cosmetic pen, the clip, text alignment and layout. A back end only puts the result on its
// target: an image (ImageBackEnd over the shared pixel rules of RasterBackEnd), a PDF page
// (PdfBackEnd) or nothing but a call log (RecordingBackEnd). A new target is one new back end.
#pragma once

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/RecordingDC.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace gdi {

// Builds a path in device pixels, pixel centres on integers.
using PathFn = std::function<void(cairo_t*)>;

// A pen's line through the centres of device pixels.
struct Outline {
    std::vector<CPoint> points;
    bool closed = false;
};

// Adds outlines to a cairo path.
inline void AddOutlinePath(cairo_t* cr, const std::vector<Outline>& outlines)
{
    for (const auto& o : outlines) {
        if (o.points.empty()) continue;
        cairo_move_to(cr, o.points[0].x, o.points[0].y);
        for (size_t i = 1; i < o.points.size(); ++i) cairo_line_to(cr, o.points[i].x, o.points[i].y);
        if (o.closed) cairo_close_path(cr);
    }
}

// The part of the surface a call may touch: the surface bounds cut to the clip region.
class VisibleArea {
public:
    VisibleArea(const CRect& bounds, std::shared_ptr<RgnData> clip);
    const std::vector<CRect>& Rects() const;  // worked out on first use
    CRect Extent() const;                     // their bounding box
    bool Contains(int x, int y) const;

private:
    CRect m_bounds;
    std::shared_ptr<RgnData> m_clip;
    mutable std::optional<std::vector<CRect>> m_rects;
};

// A line or shape call: an interior filled with the brush and outlines drawn with the pen.
struct Shape {
    const PathFn* fill = nullptr;  // null: no interior
    CRect fillBounds;              // device pixels the interior may cover
    std::vector<Outline> outlines;
    bool hasPen = false;           // draw the outlines
    bool hasFill = false;          // draw the interior
    GdiPen pen;
    COLORREF brushColor = 0;
    int penWidth = 1;              // in pixels, at least 1
    bool thin = true;              // a cosmetic pen: one pixel wide, drawn with its dash pattern
    const std::vector<int>* dashes = nullptr;  // on, off, ... pixels; empty: solid
    bool gaps = false;             // an opaque background fills the gaps of the dashes
    COLORREF bkColor = 0xFFFFFF;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    // Set by Rectangle: the rectangle whose edge pixels are the outline (fillBounds is its interior).
    std::optional<CRect> rectangle;
    // Set by Polygon: the interior is the polygon of the outline's own points.
    bool interiorIsOutline = false;
};

// A run of glyphs of one font in one colour, with the underline and strike-out bars.
struct GlyphRun {
    RealizedFont* font = nullptr;
    std::vector<cairo_glyph_t> glyphs;          // device positions on the baseline
    CPoint origin;                              // pen position of the first glyph on the baseline
    int extent = 0;                             // advance of the whole run
    std::vector<std::pair<int, int>> bars;      // top row and height of each bar
    CRect box;                                  // device pixels the run may cover
    COLORREF color = 0;
};

// Source pixels of a blit: the part of a source rectangle of width x height (top-down) that lies
// on the source, kept as 24-bit pixels; pixels outside it or of the transparent colour are absent.
struct SourceBlock {
    int width = 0, height = 0;           // the source rectangle the caller named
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

// How a block lands on the surface: copied as it is, or combined by a ternary raster operation
// with the brush colour under the stretch mode.
struct BlockMode {
    bool copy = true;
    DWORD rop = SRCCOPY;
    COLORREF brushColor = 0;
    int stretchMode = COLORONCOLOR;
};

class CDCBackEnd {
public:
    virtual ~CDCBackEnd() = default;

    // Capabilities.
    virtual CSize Size() const = 0;  // device pixels
    virtual int Dpi() const = 0;
    virtual bool IsPrinting() const { return false; }
    // False for a target that only takes the call log: CDC then skips the drawing work, and a
    // blit without a source surface is no failure.
    virtual bool Draws() const { return true; }
    // False for a target that cannot fill a polygon's interior itself (GetDeviceCaps answers
    // PC_NONE for POLYGONALCAPS): callers then cover areas with lines.
    virtual bool FillsPolygons() const { return true; }
    // The pixels of a target that keeps them (read by GetPixel and by blits from this DC).
    virtual const BitmapData* Pixels() const { return nullptr; }

    // The call log: each drawing call as the caller made it, with the state it ran under.
    virtual bool LogsCalls() const { return false; }
    virtual void LogCall(GdiCall) {}

    // Drawing, in device pixels, limited to the visible area.
    virtual void DrawShape(const Shape& shape, const VisibleArea& visible) = 0;
    // Fills a rectangle with a colour in copy mode (fills and blits ignore the drawing mode).
    virtual void FillRect(const CRect& rect, COLORREF color, const VisibleArea& visible) = 0;
    // The ternary raster operation of a brush colour and the surface (no source).
    virtual void PatBlt(const CRect& rect, DWORD rop, COLORREF brushColor, const VisibleArea& visible) = 0;
    // Inverts the pixels of a rectangle, or every other pixel of its frame (a focus frame).
    virtual void InvertRect(const CRect& rect, bool focusFrame, const VisibleArea& visible) = 0;
    // Puts a source block stretched over a rectangle.
    virtual void PutBlock(const CRect& rect, const SourceBlock& block, const BlockMode& mode, const VisibleArea& visible) = 0;
    // A SRCCOPY blit at its own size straight from a surface (which may be this target's own): the
    // pixel at sourceOrigin lands at rect's top left. False when the target has no such path; the
    // caller then puts a block.
    virtual bool CopyPixels(const CRect& rect, const BitmapData& source, CPoint sourceOrigin, const VisibleArea& visible)
    {
        (void)rect, (void)source, (void)sourceOrigin, (void)visible;
        return false;
    }
    virtual void DrawGlyphs(const GlyphRun& run, const VisibleArea& visible) = 0;

    // Print jobs: a positive answer on a printing target, 0 or less elsewhere and on failure. After
    // EndDoc or AbortDoc the target is done. info may be null.
    virtual int StartDoc(const DOCINFO* info)
    {
        (void)info;
        return 0;
    }
    virtual int StartPage() { return 0; }
    virtual int EndPage() { return 0; }
    virtual int EndDoc() { return 0; }
    // Drops the job; a target that writes a file leaves what it wrote unless it says otherwise.
    virtual int AbortDoc() { return EndDoc(); }
};

}  // namespace gdi

// The PDF target (not for system code): device pixels at a resolution, one PDF page per
// StartPage/EndPage. Pens, brushes and text are drawn as vectors; drawing modes that only make
// sense on a screen are drawn as copies.
#pragma once

#include "platform/gdi/DCBackEnd.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gdi {

// A corner of a filled area in device pixels, pixel edges on integers.
struct AreaPoint {
    double x = 0, y = 0;
};

// The area that a solid one-pixel pen with mitre joins and a brush of its colour cover together on
// a closed outline (through pixel centres) whose interior is its own polygon: the outline pushed
// out by half a pixel on every side, each corner where its two pushed edges meet. Empty when the
// outline is not a convex polygon, or turns so sharply that a reader of the file would bevel the
// join instead.
std::vector<AreaPoint> CoveredArea(const Outline& outline);
// The part of a convex area within a rectangle of pixels.
std::vector<AreaPoint> ClipArea(const std::vector<AreaPoint>& area, const CRect& clip);

class PdfBackEnd : public CDCBackEnd {
public:
    // Null when the file cannot be made.
    static std::unique_ptr<PdfBackEnd> Create(const std::string& path, int widthPixels, int heightPixels, int dpi);
    // The same drawing scaled onto a bitmap (a print preview page): the page keeps its size in
    // device pixels and its resolution, the bitmap shows it whole. Null for an empty size.
    static std::unique_ptr<PdfBackEnd> CreateOnBitmap(std::shared_ptr<BitmapData> bitmap, int widthPixels, int heightPixels, int dpi);
    ~PdfBackEnd() override;
    PdfBackEnd(const PdfBackEnd&) = delete;
    PdfBackEnd& operator=(const PdfBackEnd&) = delete;

    CSize Size() const override { return m_size; }
    int Dpi() const override { return m_dpi; }
    bool IsPrinting() const override { return true; }

    void DrawShape(const Shape& shape, const VisibleArea& visible) override;
    void FillRect(const CRect& rect, COLORREF color, const VisibleArea& visible) override;
    void PatBlt(const CRect& rect, DWORD rop, COLORREF brushColor, const VisibleArea& visible) override;
    void InvertRect(const CRect& rect, bool focusFrame, const VisibleArea& visible) override;
    void PutBlock(const CRect& rect, const SourceBlock& block, const BlockMode& mode, const VisibleArea& visible) override;
    void DrawGlyphs(const GlyphRun& run, const VisibleArea& visible) override;

    int StartDoc(const DOCINFO*) override { return 1; }
    int StartPage() override { return 1; }
    int EndPage() override;
    int EndDoc() override;

private:
    // How a shape is painted, its colours worked out for the page.
    struct ShapeStyle {
        bool fill = false, pen = false;
        COLORREF fillColor = 0, penColor = 0;
        int polyFillMode = 0;
        int penWidth = 1;
        bool thin = true;
        std::vector<int> dashes;
        // The interior is the outline's own path: cairo writes the two as one fill-and-stroke.
        bool fillOnOutline = false;
        // Pen and brush of one colour over the interior of a convex outline: drawn as one fill of
        // the area the two cover together (see CoveredArea).
        bool solid = false;
        bool operator==(const ShapeStyle&) const = default;
    };

    // A shape drawn within one clip rectangle, held back: the same shape drawn again within the
    // rectangle beside it (a beam drawn in pieces between its stems) widens the rectangle instead of
    // being drawn again. Held shapes share one style, so they may be drawn in any order.
    struct HeldShape {
        cairo_path_t* fill = nullptr;  // the interior in device pixels; null without one
        std::vector<Outline> outlines;
        CRect clip;
        std::vector<AreaPoint> area;  // a solid shape's covered area, before the clip
    };
    PdfBackEnd(cairo_surface_t* surface, CSize size, int dpi, double scaleX, double scaleY);
    // Starts drawing: straight on the surface, or (a file) each page on a recording that the
    // writer thread puts on the file's page while the next page is drawn.
    void Open(bool recordPages);
    void StartRecording();
    // Ends the recording of the current page and queues it for the writer (or drops it); false
    // when cairo failed on the page.
    bool HandOverPage(bool write);
    void WritePages();
    // Finishes the file; false when cairo could not write all of it.
    bool Close();
    // Starts a drawing on the page: saves the cairo state and clips to the visible area.
    cairo_t* Begin(const VisibleArea& visible);
    cairo_t* Begin(const std::vector<CRect>& rects);
    void End();
    // Paints a shape on the page; addFill adds its interior's path (when the style fills).
    void Paint(const ShapeStyle& style, const PathFn* addFill, const std::vector<Outline>& outlines);
    // Holds a shape clipped to one rectangle, or widens a held one's rectangle.
    void Hold(const ShapeStyle& style, const PathFn* addFill, const std::vector<Outline>& outlines, const CRect& clip,
              std::vector<AreaPoint> area);
    // Fills a solid shape's area, cut to the clip rectangle when there is one: no clip, no stroke.
    void FillArea(COLORREF color, const std::vector<AreaPoint>& area, const CRect* clip);
    // Paints the page white before its first mark.
    void StartPaper();
    // Draws the held shapes and glyphs (before anything else is drawn, and at the end of a page).
    void DrawHeld();
    void DrawHeldShapes();
    void DrawHeldGlyphs();

    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    CSize m_size;
    int m_dpi = 72;
    double m_penScale = 0;  // points a device pixel, when the same both ways
    double m_scaleX = 1, m_scaleY = 1;
    bool m_pageDirty = false;
    std::shared_ptr<BitmapData> m_bitmap;  // the bitmap drawn on, or null for a PDF file
    ShapeStyle m_heldStyle;
    std::vector<HeldShape> m_held;
    // Glyph runs of one font, colour and visible area drawn one after another, held to be drawn
    // as one run: cairo's writer then handles one drawing where it handled one a run (a note head,
    // an accidental). Shapes and glyphs are never held at once.
    std::vector<cairo_glyph_t> m_heldGlyphs;
    cairo_scaled_font_t* m_heldFont = nullptr;  // a reference while glyphs are held
    COLORREF m_heldGlyphColor = 0;
    std::vector<CRect> m_heldGlyphRects;
    // A file's pages: the one being drawn, and those recorded but not yet written.
    cairo_surface_t* m_page = nullptr;
    std::thread m_writer;
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<cairo_surface_t*> m_queue;
    bool m_closing = false;
    bool m_writerOk = true;
};

}  // namespace gdi

// A grey-scale raster on which the tests draw characters of the music font by GDI's placement rules
// (cell height from a positive lfHeight, ascent and descent from the font's Windows metrics, advances
// rounded to whole pixels, text alignment flags) and measure where the ink landed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class HAlign { Left, Centre, Right };
enum class VAlign { Baseline, Top, Bottom };

// Where the ink of a drawing is, in continuous pixel coordinates: a pixel row r covers [r, r + 1).
// Edges are estimated from the coverage of the outermost pixels, so a flat edge is found to a tenth
// of a pixel. empty is true when nothing was drawn.
struct InkBox {
    bool empty = true;
    double left = 0, top = 0, right = 0, bottom = 0;
    double CentreX() const { return (left + right) / 2; }
    double CentreY() const { return (top + bottom) / 2; }
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

// Glyph metrics as GDI's GetGlyphOutline(GGO_METRICS) gives them, in whole pixels.
struct GlyphBoxMetrics {
    int blackBoxX = 0, blackBoxY = 0;   // size of the ink's bounding box
    int originX = 0, originY = 0;       // its top-left corner relative to the pen (y up)
    int cellIncX = 0;                   // advance
};

class VelkanRaster {
public:
    VelkanRaster(int width, int height);
    ~VelkanRaster();
    VelkanRaster(const VelkanRaster&) = delete;
    VelkanRaster& operator=(const VelkanRaster&) = delete;

    // Opens the font file; false with a reason in Error() when it cannot be read.
    bool LoadFont(const std::string& path);
    const std::string& Error() const { return m_error; }

    // A positive lfHeight: the cell height in pixels.
    void SetCellHeight(int lfHeight);
    int Ascent() const;    // pixels above the baseline (rounded like GDI's tmAscent)
    int Descent() const;   // pixels below it
    int Advance(uint8_t code) const;
    int Extent(const std::string& bytes) const;
    bool HasGlyph(uint8_t code) const;
    bool Metrics(uint8_t code, GlyphBoxMetrics* out) const;

    // Draws bytes of the symbol font as TextOut would with the given alignment.
    void Draw(const std::string& bytes, int x, int y, HAlign h = HAlign::Left, VAlign v = VAlign::Baseline);
    void Draw(uint8_t code, int x, int y, HAlign h = HAlign::Left, VAlign v = VAlign::Baseline);
    // A filled rectangle [x0, x1) x [y0, y1), as the staff and stem primitives draw them; shade 1 is
    // full coverage.
    void FillRect(int x0, int y0, int x1, int y1, double shade = 1.0);
    // A label in a plain sans-serif face, its baseline at y (for the glyph sheet).
    void DrawLabel(const std::string& text, int x, int y, double size);
    void Clear();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Coverage 0..255 of a pixel; 0 outside the raster.
    int At(int x, int y) const;
    InkBox Ink() const;
    InkBox InkIn(int x0, int y0, int x1, int y1) const;

    // Writes the coverage as a PNG, black on white.
    bool WritePng(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    int m_width;
    int m_height;
    std::string m_error;
};

// The 144 character codes of the drawing code's glyph table, by glyph index.
extern const uint8_t kGlyphTable[144];
// Codes that only the metronome marks draw (a quarter note and a half note with stems).
extern const uint8_t kMetronomeCodes[2];

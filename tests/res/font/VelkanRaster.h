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

// A surface that draws characters of the music font and tells where the ink landed.
class GlyphCanvas {
public:
    GlyphCanvas(int width, int height) : m_width(width), m_height(height) {}
    virtual ~GlyphCanvas() = default;
    GlyphCanvas(const GlyphCanvas&) = delete;
    GlyphCanvas& operator=(const GlyphCanvas&) = delete;

    // A positive lfHeight: the cell height in pixels.
    virtual void SetCellHeight(int lfHeight) = 0;
    virtual int Ascent() const = 0;    // pixels above the baseline (GDI's tmAscent)
    virtual int Descent() const = 0;   // pixels below it
    virtual int Advance(uint8_t code) const = 0;
    virtual bool Metrics(uint8_t code, GlyphBoxMetrics* out) const = 0;
    // Draws bytes of the symbol font as TextOut does with the given alignment.
    virtual void Draw(const std::string& bytes, int x, int y, HAlign h = HAlign::Left, VAlign v = VAlign::Baseline) = 0;
    void Draw(uint8_t code, int x, int y, HAlign h = HAlign::Left, VAlign v = VAlign::Baseline) {
        Draw(std::string(1, static_cast<char>(code)), x, y, h, v);
    }
    virtual void Clear() = 0;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Coverage 0..255 of a pixel; 0 outside the surface.
    int At(int x, int y) const;
    InkBox Ink() const { return InkIn(0, 0, m_width, m_height); }
    InkBox InkIn(int x0, int y0, int x1, int y1) const;

protected:
    // The coverage of every pixel, one byte each, rows stride bytes apart.
    virtual const uint8_t* Coverage(int* stride) const = 0;

    int m_width;
    int m_height;
};

// The font file drawn straight through FreeType and cairo, without the drawing layer.
class VelkanRaster : public GlyphCanvas {
public:
    VelkanRaster(int width, int height);
    ~VelkanRaster() override;

    // Opens the font file; false with a reason in Error() when it cannot be read.
    bool LoadFont(const std::string& path);
    const std::string& Error() const { return m_error; }

    void SetCellHeight(int lfHeight) override;
    int Ascent() const override;
    int Descent() const override;
    int Advance(uint8_t code) const override;
    bool Metrics(uint8_t code, GlyphBoxMetrics* out) const override;
    using GlyphCanvas::Draw;
    void Draw(const std::string& bytes, int x, int y, HAlign h = HAlign::Left, VAlign v = VAlign::Baseline) override;
    void Clear() override;

    int Extent(const std::string& bytes) const;
    bool HasGlyph(uint8_t code) const;
    // A filled rectangle [x0, x1) x [y0, y1); shade 1 is full coverage.
    void FillRect(int x0, int y0, int x1, int y1, double shade = 1.0);
    // A label in a plain sans-serif face, its baseline at y (for the glyph sheets).
    void DrawLabel(const std::string& text, int x, int y, double size);
    // Writes the coverage as a PNG, black on white.
    bool WritePng(const std::string& path) const;

protected:
    const uint8_t* Coverage(int* stride) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    std::string m_error;
};

// The 144 character codes of the drawing code's glyph table, by glyph index.
extern const uint8_t kGlyphTable[144];
// Codes that only the metronome marks draw (a quarter note and a half note with stems).
extern const uint8_t kMetronomeCodes[2];

// Internals of the drawing layer shared by its source files (not for system code): the data behind
// fonts, bitmaps and regions, the realised font, and the raster helpers.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <cairo.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gdi {

// One glyph of a realised font, in whole pixels. The box is relative to the pen position on the
// baseline with y upward (GDI's glyph-origin convention); an empty glyph has no box.
struct GlyphInfo {
    unsigned index = 0;  // glyph index in the face, 0 when the font lacks the character
    int advance = 0;
    bool empty = true;
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct FontFile;

// A face at one size and style.
class RealizedFont {
public:
    std::shared_ptr<FontFile> file;
    std::string family;
    std::string path;
    double emX = 0, emY = 0;   // pixel sizes of the em, horizontally and vertically
    double skew = 0;           // synthetic italic: x shift per pixel upward
    bool synthBold = false;
    bool symbol = false;
    bool exactFace = false;
    int ascent = 0, descent = 0, internalLeading = 0;
    int avgCharWidth = 0, maxCharWidth = 0;
    int underlinePos = 0, underlineThickness = 1;  // centre in pixels below the baseline, thickness
    int strikeoutPos = 0, strikeoutThickness = 1;  // top in pixels above the baseline, thickness
    LONG weight = 400;
    BYTE italic = 0, underline = 0, strikeOut = 0, charSet = 0;

    const GlyphInfo& Glyph(unsigned char code);
    cairo_font_face_t* CairoFace() const;
    // Sets face, matrix and options on a cairo context, and answers the context's scaled font
    // (null without a face). The font lives as long as the process: it may be used from any thread.
    cairo_scaled_font_t* Apply(cairo_t* cr) const;
    // Draws glyphs with the context's source, emboldened by a stroke when the bold is synthetic.
    void ShowGlyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count) const;

private:
    std::array<std::optional<GlyphInfo>, 256> m_glyphs;
    std::mutex m_mutex;
    // The scaled font Apply answered last, already kept by the font file: the usual case of one
    // size on one kind of target skips the file's lock.
    mutable std::atomic<cairo_scaled_font_t*> m_keptFont{nullptr};
};

std::shared_ptr<RealizedFont> RealizeFont(const LOGFONT& lf);

struct FontData {
    LOGFONT lf;
    std::shared_ptr<RealizedFont> realized;  // made on first use
    std::mutex mutex;
    RealizedFont& Get();
};

struct BitmapData {
    cairo_surface_t* surface = nullptr;  // CAIRO_FORMAT_RGB24
    int width = 0, height = 0;
    ~BitmapData();
    unsigned char* Bits() const;
    int Stride() const;
};

std::shared_ptr<BitmapData> MakeBitmap(int width, int height, COLORREF fill);

struct RgnData {
    cairo_region_t* region = nullptr;
    RgnData();
    explicit RgnData(const cairo_region_t* copyFrom);
    ~RgnData();
    RgnData(const RgnData&) = delete;
    RgnData& operator=(const RgnData&) = delete;
};

int RegionKind(const cairo_region_t* region);
std::vector<CRect> RegionRects(const cairo_region_t* region);

// COLORREF (0x00BBGGRR) <-> the pixel of an RGB24 surface (0x00RRGGBB).
inline uint32_t ColorToPixel(COLORREF c)
{
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF PixelToColor(uint32_t p)
{
    return RGB(static_cast<BYTE>((p >> 16) & 0xFF), static_cast<BYTE>((p >> 8) & 0xFF), static_cast<BYTE>(p & 0xFF));
}

// Binary raster operation of a pen colour p on a surface pixel d (24 bits used).
inline uint32_t Rop2(int mode, uint32_t p, uint32_t d)
{
    const unsigned c = static_cast<unsigned>(mode - 1) & 15u;
    uint32_t r = 0;
    if (c & 1) r |= ~p & ~d;
    if (c & 2) r |= ~p & d;
    if (c & 4) r |= p & ~d;
    if (c & 8) r |= p & d;
    return r & 0xFFFFFFu;
}

// Ternary raster operation (the index byte of a ROP3 code) of pattern p, source s, surface d.
inline uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d)
{
    const unsigned t = (rop >> 16) & 0xFFu;
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(t & (1u << i))) continue;
        const uint32_t pi = (i & 4) ? p : ~p;
        const uint32_t si = (i & 2) ? s : ~s;
        const uint32_t di = (i & 1) ? d : ~d;
        r |= pi & si & di;
    }
    return r & 0xFFFFFFu;
}

}  // namespace gdi

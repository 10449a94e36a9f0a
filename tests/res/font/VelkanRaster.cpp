/*
 * Renders the music font with FreeType and cairo into an 8-bit coverage plane and measures the ink
 * on it to a fraction of a pixel. LoadFont comes first, then SetCellHeight, since the scale from
 * font units to pixels needs both; music glyphs and metrics rest on that scale. Drawing adds ink
 * until Clear, and flushes so that the pixels can be read directly. The GlyphCanvas measurements
 * reach pixels only through Coverage, so they also work for a canvas that draws another way.
 */
#include "VelkanRaster.h"

#include <algorithm>
#include <cairo-ft.h>
#include <cairo.h>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

// The position in the table is the glyph index by which other code names an entry, as
// kUnreachedIndices does, so reordering the bytes would change what those indices mean.
const uint8_t kGlyphTable[144] = {
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x45, 0x44, 0x4F, 0x4D, 0x46, 0x47,
    0x48, 0x49, 0x4A, 0x54, 0x55, 0x56, 0x57, 0x58, 0x6F, 0x70, 0x71, 0x6C, 0x6D, 0x6E, 0x43, 0x72,
    0xA0, 0x73, 0xA1, 0x74, 0xA2, 0x75, 0xA3, 0x76, 0xA4, 0x6A, 0x6B, 0x62, 0x61, 0x63, 0x64, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x42, 0x50, 0x51, 0x52, 0x53, 0x77, 0x78, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9A, 0x7E, 0x7C, 0x7A, 0x9B, 0x9C, 0x9D, 0x9E, 0x8F, 0x90, 0x91, 0x92, 0x26, 0x27,
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x5B, 0x3A, 0x3B, 0x7B, 0x24, 0x25, 0x5E, 0xA5,
    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8A, 0x4B, 0x59, 0x7D, 0x8B, 0xB3, 0x79, 0xB1, 0xB2, 0x21, 0xB4, 0xB5, 0xB6, 0xB7,
    0x60, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
};

const uint8_t kMetronomeCodes[2] = {0x3E, 0x40};

namespace {

// One FreeType library for every raster; it lives as long as the process.
FT_Library SharedLibrary() {
    // A failed start is kept as null and not tried again; LoadFont and DrawLabel test for it.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

cairo_user_data_key_t g_faceKey;

void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

}  // namespace

struct VelkanRaster::Impl {
    // Measuring uses a face of its own, so that setting its size never disturbs cairo's.
    FT_Face face = nullptr;
    cairo_font_face_t* fontFace = nullptr;
    cairo_font_face_t* labelFace = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int cellHeight = 0;
    // Starts at 1 so that Scale does not divide by zero before a font is loaded.
    int cellUnits = 1;   // usWinAscent + usWinDescent
    int winAscent = 0;
    int winDescent = 0;

    // The face given to cairo is not closed here: DoneFace does it when the last reference to its
    // font face goes.
    ~Impl() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        if (fontFace) cairo_font_face_destroy(fontFace);
        if (labelFace) cairo_font_face_destroy(labelFace);
        if (face) FT_Done_Face(face);
    }

    // Index 0 means no glyph, and is also the answer while no font is loaded. Code 0x72 is looked
    // up as 0xF072.
    FT_UInt GlyphIndex(uint8_t code) const {
        return face ? FT_Get_Char_Index(face, 0xF000u + code) : 0;
    }
    // Pixels of font units at the current cell height.
    double Scale() const { return static_cast<double>(cellHeight) / cellUnits; }
};

VelkanRaster::VelkanRaster(int width, int height) : GlyphCanvas(width, height), m(std::make_unique<Impl>()) {
    // A8 holds nothing but alpha, one byte a pixel, which is the coverage that InkIn reads: 0 for
    // no ink, 255 for full.
    m->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    m->cr = cairo_create(m->surface);
    Clear();
}

VelkanRaster::~VelkanRaster() = default;

bool VelkanRaster::LoadFont(const std::string& path) {
    FT_Library library = SharedLibrary();
    FT_Face drawFace = nullptr;
    if (!library) {
        m_error = "FreeType did not start";
        return false;
    }
    if (FT_New_Face(library, path.c_str(), 0, &m->face) != 0 ||
        FT_New_Face(library, path.c_str(), 0, &drawFace) != 0) {
        m_error = "cannot open " + path;
        return false;
    }
    if (FT_Select_Charmap(m->face, FT_ENCODING_UNICODE) != 0) {
        m_error = "no Unicode cmap in " + path;
        return false;
    }
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m->face, FT_SFNT_OS2));
    if (!os2 || os2->usWinAscent + os2->usWinDescent == 0) {
        m_error = "no Windows metrics in " + path;
        return false;
    }
    m->winAscent = os2->usWinAscent;
    m->winDescent = os2->usWinDescent;
    m->cellUnits = m->winAscent + m->winDescent;
    m->fontFace = cairo_ft_font_face_create_for_ft_face(drawFace, FT_LOAD_NO_HINTING);
    // cairo may keep the face in its caches; the face is closed when cairo lets it go.
    cairo_font_face_set_user_data(m->fontFace, &g_faceKey, drawFace, DoneFace);
    cairo_set_font_face(m->cr, m->fontFace);
    // Grey antialiasing without hinting keeps outlines at their true size and position; hinting
    // would snap edges to the pixel grid and hide the fractions that InkIn measures.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(m->cr, options);
    cairo_font_options_destroy(options);
    return true;
}

// Must follow LoadFont: without a face the size is taken as lfHeight itself and is not corrected
// when a font is loaded later.
void VelkanRaster::SetCellHeight(int lfHeight) {
    m->cellHeight = lfHeight;
    // The em is the cell scaled by units per em over the Windows ascent plus descent.
    cairo_set_font_size(m->cr, m->face ? m->Scale() * m->face->units_per_EM : lfHeight);
}

int VelkanRaster::Ascent() const { return static_cast<int>(std::lround(m->winAscent * m->Scale())); }
int VelkanRaster::Descent() const { return static_cast<int>(std::lround(m->winDescent * m->Scale())); }

// Rounds glyph by glyph, so that Extent and the pen in Draw add up the same whole pixels.
int VelkanRaster::Advance(uint8_t code) const {
    FT_UInt index = m->GlyphIndex(code);
    FT_Fixed advance = 0;
    if (!m->face || FT_Get_Advance(m->face, index, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    return static_cast<int>(std::lround(advance * m->Scale()));
}

int VelkanRaster::Extent(const std::string& bytes) const {
    int sum = 0;
    for (unsigned char c : bytes) sum += Advance(c);
    return sum;
}

bool VelkanRaster::HasGlyph(uint8_t code) const { return m->GlyphIndex(code) != 0; }

bool VelkanRaster::Metrics(uint8_t code, GlyphBoxMetrics* out) const {
    FT_UInt index = m->GlyphIndex(code);
    // Sizes the em, not the cell, at cellHeight; this agrees with the drawn size because the
    // font's cell is one em high. On failure out is left untouched.
    if (index == 0 || FT_Set_Pixel_Sizes(m->face, 0, m->cellHeight) != 0 ||
        FT_Load_Glyph(m->face, index, FT_LOAD_NO_HINTING) != 0)
        return false;
    FT_BBox box;
    FT_Outline_Get_CBox(&m->face->glyph->outline, &box);
    // Outline coordinates are 1/64 pixel, with y upwards. Rounding outward takes in partly touched
    // pixels: xMin -10 and xMax 330 give -1 and 6, a box 7 wide. A blank glyph still reports a box
    // of 1 by 1.
    int x0 = static_cast<int>(std::floor(box.xMin / 64.0));
    int x1 = static_cast<int>(std::ceil(box.xMax / 64.0));
    int y0 = static_cast<int>(std::floor(box.yMin / 64.0));
    int y1 = static_cast<int>(std::ceil(box.yMax / 64.0));
    out->blackBoxX = std::max(1, x1 - x0);
    out->blackBoxY = std::max(1, y1 - y0);
    out->originX = x0;
    out->originY = y1;
    out->cellIncX = Advance(code);
    return true;
}

void VelkanRaster::Draw(const std::string& bytes, int x, int y, HAlign h, VAlign v) {
    int extent = Extent(bytes);
    int penX = x;
    if (h == HAlign::Centre) penX = x - extent / 2;
    if (h == HAlign::Right) penX = x - extent;
    int baseline = y;
    if (v == VAlign::Top) baseline = y + Ascent();
    if (v == VAlign::Bottom) baseline = y - Descent();
    std::vector<cairo_glyph_t> glyphs;
    for (unsigned char c : bytes) {
        glyphs.push_back({m->GlyphIndex(c), static_cast<double>(penX), static_cast<double>(baseline)});
        penX += Advance(c);
    }
    cairo_set_source_rgba(m->cr, 0, 0, 0, 1);
    cairo_show_glyphs(m->cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_surface_flush(m->surface);
}

void VelkanRaster::FillRect(int x0, int y0, int x1, int y1, double shade) {
    // The shade becomes alpha, so 0.3 on an empty canvas leaves a coverage of about 77 of 255. It
    // lies in the same plane as the glyphs and can affect a measurement.
    cairo_set_source_rgba(m->cr, 0, 0, 0, shade);
    cairo_rectangle(m->cr, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
    cairo_fill(m->cr);
    cairo_surface_flush(m->surface);
}

void VelkanRaster::DrawLabel(const std::string& text, int x, int y, double size) {
    if (!m->labelFace) {
        // Opened by path through FreeType, as the music font is; fonts-liberation is a build package.
        FT_Face face = nullptr;
        // If the label font cannot be opened the label is left out without an error, and the next
        // call tries again.
        if (!SharedLibrary() ||
            FT_New_Face(SharedLibrary(), "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0, &face) != 0)
            return;
        m->labelFace = cairo_ft_font_face_create_for_ft_face(face, 0);
        cairo_font_face_set_user_data(m->labelFace, &g_faceKey, face, DoneFace);
    }
    // Restoring brings back the music font and its size for the next Draw.
    cairo_save(m->cr);
    cairo_set_font_face(m->cr, m->labelFace);
    cairo_set_font_size(m->cr, size);
    cairo_set_source_rgba(m->cr, 0, 0, 0, 1);
    cairo_move_to(m->cr, x, y);
    cairo_show_text(m->cr, text.c_str());
    cairo_restore(m->cr);
    cairo_surface_flush(m->surface);
}

void VelkanRaster::Clear() {
    // The operator must be restored, or later drawing would erase instead of add.
    cairo_save(m->cr);
    cairo_set_operator(m->cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(m->cr);
    cairo_restore(m->cr);
    cairo_surface_flush(m->surface);
}

// cairo pads rows, so a row may be longer than the width and has to be stepped by stride. The
// surface owns the memory.
const uint8_t* VelkanRaster::Coverage(int* stride) const {
    *stride = cairo_image_surface_get_stride(m->surface);
    return cairo_image_surface_get_data(m->surface);
}

int GlyphCanvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    int stride = 0;
    const uint8_t* data = Coverage(&stride);
    return data[y * stride + x];
}

InkBox GlyphCanvas::InkIn(int x0, int y0, int x1, int y1) const {
    InkBox box;
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(m_width, x1);
    y1 = std::min(m_height, y1);
    int stride = 0;
    const uint8_t* data = Coverage(&stride);
    // Each edge is the outermost estimate over the pixels that start a run of ink from that side:
    // a pixel of coverage a at the top of its column puts the edge a/255 above its bottom.
    double top = 1e9, bottom = -1e9, left = 1e9, right = -1e9;
    // -1 marks a column without ink. The max covers a rectangle that is empty after clipping,
    // whose width could be negative.
    std::vector<int> firstInColumn(std::max(0, x1 - x0), -1);
    std::vector<int> lastInColumn(std::max(0, x1 - x0), -1);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = data + y * stride;
        int first = -1, last = -1;
        for (int x = x0; x < x1; ++x) {
            if (!row[x]) continue;
            if (first < 0) first = x;
            last = x;
            if (firstInColumn[x - x0] < 0) firstInColumn[x - x0] = y;
            lastInColumn[x - x0] = y;
        }
        if (first < 0) continue;
        // A first inked column 5 with coverage 64 puts the left edge at 5 + 1 - 0.25 = 5.75; a
        // last column 9 with the same coverage puts the right edge at 9.25.
        left = std::min(left, first + 1 - row[first] / 255.0);
        right = std::max(right, last + row[last] / 255.0);
    }
    for (int x = x0; x < x1; ++x) {
        int firstRow = firstInColumn[x - x0];
        if (firstRow < 0) continue;
        int lastRow = lastInColumn[x - x0];
        top = std::min(top, firstRow + 1 - data[firstRow * stride + x] / 255.0);
        bottom = std::max(bottom, lastRow + data[lastRow * stride + x] / 255.0);
    }
    if (top > bottom) return box;
    box.empty = false;
    box.left = left;
    box.right = right;
    box.top = top;
    box.bottom = bottom;
    return box;
}

bool VelkanRaster::WritePng(const std::string& path) const {
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_width, m_height);
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Black is painted through the coverage onto white, so a pixel of coverage a comes out as 255
    // - a.
    cairo_mask_surface(cr, m->surface, 0, 0);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(rgb, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(rgb);
    return ok;
}

/*
 * Draws glyphs through a device context and hands the picture back as one coverage byte per pixel.
 * The constructor fills in the face name, and SetCellHeight must run before drawing or measuring,
 * since it creates that font and selects it. Drawing and clearing only mark the coverage stale;
 * the next read converts the pixels once and keeps the result.
 */
#include "GdiCanvas.h"

#include "platform/gdi/Fonts.h"
#include "res/font/VelkanFont.h"

#include <cstring>

GdiCanvas::GdiCanvas(int width, int height) : GlyphCanvas(width, height), m_dc(width, height) {
    // The build tree's fonts folder, as the program adds its own at start.
    AddFontFolder(KANTOREL_FONT_DIR);
    std::strncpy(m_logFont.lfFaceName, "Velkan11", sizeof m_logFont.lfFaceName - 1);
    m_logFont.lfCharSet = DEFAULT_CHARSET;   // as the glyph drawer asks for it
    // Text leaves its background unpainted, so overlapping glyphs do not erase each other's ink.
    m_dc.SetBkMode(TRANSPARENT);
    m_dc.SetTextColor(RGB(0, 0, 0));
}

void GdiCanvas::SetCellHeight(int lfHeight) {
    // The stock font takes over first, so that m_font is not deleted while still selected.
    m_dc.SelectStockObject(SYSTEM_FONT);
    m_font.DeleteObject();
    // A positive height asks for the cell height, a negative one would mean the character height.
    m_logFont.lfHeight = lfHeight;
    m_font.CreateFontIndirect(&m_logFont);
    m_dc.SelectObject(&m_font);
}

int GdiCanvas::Ascent() const {
    TEXTMETRIC tm;
    return m_dc.GetTextMetrics(&tm) ? tm.tmAscent : 0;
}

int GdiCanvas::Descent() const {
    TEXTMETRIC tm;
    return m_dc.GetTextMetrics(&tm) ? tm.tmDescent : 0;
}

int GdiCanvas::Advance(uint8_t code) const {
    char c = static_cast<char>(code);
    return m_dc.GetTextExtent(&c, 1).cx;
}

bool GdiCanvas::Metrics(uint8_t code, GlyphBoxMetrics* out) const {
    GLYPHMETRICS gm;
    const MAT2 identity = IdentityMat2();
    // GGO_METRICS needs no buffer; on failure out stays untouched.
    if (m_dc.GetGlyphOutline(code, GGO_METRICS, &gm, 0, nullptr, &identity) == GDI_ERROR) return false;
    out->blackBoxX = static_cast<int>(gm.gmBlackBoxX);
    out->blackBoxY = static_cast<int>(gm.gmBlackBoxY);
    out->originX = gm.gmptGlyphOrigin.x;
    out->originY = gm.gmptGlyphOrigin.y;
    out->cellIncX = gm.gmCellIncX;
    return true;
}

void GdiCanvas::Draw(const std::string& bytes, int x, int y, HAlign h, VAlign v) {
    UINT align = h == HAlign::Centre ? TA_CENTER : h == HAlign::Right ? TA_RIGHT : TA_LEFT;
    align |= v == VAlign::Top ? TA_TOP : v == VAlign::Bottom ? TA_BOTTOM : TA_BASELINE;
    m_dc.SetTextAlign(align);
    m_dc.TextOut(x, y, bytes.data(), static_cast<int>(bytes.size()));
    m_stale = true;
}

void GdiCanvas::Clear() {
    m_dc.FillSolidRect(0, 0, m_width, m_height, RGB(255, 255, 255));
    m_stale = true;
}

std::string GdiCanvas::ResolvedFamily() const {
    ResolvedFontInfo info = ResolveFont(m_logFont);
    // A substituted face yields an empty name, so a comparison with the wanted family fails.
    return info.exactFace ? info.family : std::string();
}

const uint8_t* GdiCanvas::Coverage(int* stride) const {
    if (m_stale) {
        // 32-bit pixels, blue, green, red, unused: black ink on white, so coverage is 255 - green.
        m_dc.CopyBits(m_bits);
        const int srcStride = m_dc.GetStride();
        m_coverage.assign(static_cast<size_t>(m_width) * m_height, 0);
        for (int y = 0; y < m_height; ++y) {
            // The extra byte skips blue: for x = 2 the loop reads byte 9 of the row, that pixel's
            // green.
            const BYTE* from = m_bits.data() + static_cast<size_t>(y) * srcStride + 1;
            uint8_t* to = m_coverage.data() + static_cast<size_t>(y) * m_width;
            for (int x = 0; x < m_width; ++x) to[x] = static_cast<uint8_t>(255 - from[x * 4]);
        }
        m_stale = false;
    }
    *stride = m_width;
    return m_coverage.data();
}

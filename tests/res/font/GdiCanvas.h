// The music font drawn the way the program draws it: selected by face name into a raster device
// context of the drawing layer (CImageDC), black text on white, read back as coverage.
#pragma once

#include "VelkanRaster.h"

#include "platform/gdi/CDC.h"

#include <vector>

class GdiCanvas : public GlyphCanvas {
public:
    GdiCanvas(int width, int height);

    void SetCellHeight(int lfHeight) override;
    int Ascent() const override;
    int Descent() const override;
    int Advance(uint8_t code) const override;
    bool Metrics(uint8_t code, GlyphBoxMetrics* out) const override;
    using GlyphCanvas::Draw;
    void Draw(const std::string& bytes, int x, int y, HAlign h = HAlign::Left, VAlign v = VAlign::Baseline) override;
    void Clear() override;

    // The face the drawing layer found for "Velkan11" (empty when it fell back to another face).
    std::string ResolvedFamily() const;

protected:
    const uint8_t* Coverage(int* stride) const override;

private:
    CImageDC m_dc;
    CFont m_font;
    LOGFONT m_logFont;
    mutable std::vector<uint8_t> m_coverage;
    mutable std::vector<BYTE> m_bits;  // the surface's rows, kept between reads
    mutable bool m_stale = true;
};

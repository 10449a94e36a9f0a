// The pixel rules of every target whose drawing lands on 32-bit pixels (not for system code): an
// image or a window's surface. Pens and brushes combine with the surface by the drawing mode; pen
// and brush pixels of one shape never overlap, so an exclusive-or shape drawn twice restores the
// surface; cosmetic lines leave out their last pixel and draw their dash pattern pixel by pixel;
// text is blended by coverage and ignores the drawing mode.
#pragma once

#include "platform/gdi/DCBackEnd.h"

namespace gdi {

class RasterBackEnd : public CDCBackEnd {
public:
    const BitmapData* Pixels() const override { return &Surface(); }

    void DrawShape(const Shape& shape, const VisibleArea& visible) override;
    void FillRect(const CRect& rect, COLORREF color, const VisibleArea& visible) override;
    void PatBlt(const CRect& rect, DWORD rop, COLORREF brushColor, const VisibleArea& visible) override;
    void InvertRect(const CRect& rect, bool focusFrame, const VisibleArea& visible) override;
    void PutBlock(const CRect& rect, const SourceBlock& block, const BlockMode& mode, const VisibleArea& visible) override;
    bool CopyPixels(const CRect& rect, const BitmapData& source, CPoint sourceOrigin, const VisibleArea& visible) override;
    void DrawGlyphs(const GlyphRun& run, const VisibleArea& visible) override;

protected:
    // The pixels drawn on (CAIRO_FORMAT_RGB24).
    virtual BitmapData& Surface() const = 0;
};

}  // namespace gdi

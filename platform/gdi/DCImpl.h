// The inside of CDC, shared by the device-context source files (not for system code).
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/RecordingDC.h"

#include <memory>
#include <vector>

namespace gdi {

struct DCState {
    GdiPen pen;
    CPen* penObj = nullptr;
    GdiBrush brush;
    CBrush* brushObj = nullptr;
    std::shared_ptr<FontData> font;
    CFont* fontObj = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_TOP | TA_LEFT;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    CPoint viewportOrg;
    CPoint windowOrg;
    std::shared_ptr<RgnData> clip;  // device coordinates; null: no clip. Never changed in place.
    CPoint position;                // current position, logical
};

// A coverage mask over a box of device pixels (A8). Cairo draws into it with the GDI pixel-centre
// convention already applied, or pixels are plotted directly.
class Mask {
public:
    explicit Mask(const CRect& box);
    ~Mask();
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    const CRect& Box() const { return m_box; }
    cairo_t* Cairo() { return m_cr; }
    void Plot(int x, int y)
    {
        if (x >= m_box.left && x < m_box.right && y >= m_box.top && y < m_box.bottom)
            m_data[static_cast<size_t>(y - m_box.top) * m_stride + (x - m_box.left)] = 255;
    }
    void Finish();  // call before reading
    unsigned char At(int x, int y) const { return m_data[static_cast<size_t>(y - m_box.top) * m_stride + (x - m_box.left)]; }

private:
    CRect m_box;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    unsigned char* m_data = nullptr;
    int m_stride = 0;
};

}  // namespace gdi

struct CDC::Impl {
    enum class Target { None, Raster, Pdf, Record };
    Target target = Target::None;
    CDC* owner = nullptr;
    gdi::DCState s;
    std::vector<gdi::DCState> saved;
    int width = 0, height = 0, dpi = 96;
    bool printing = false;

    // raster
    std::shared_ptr<gdi::BitmapData> bitmap;
    CBitmap* bitmapObj = nullptr;
    CBitmap defaultBitmap;  // the 1 x 1 bitmap of a fresh memory DC
    bool memoryDC = false;

    // pdf
    cairo_surface_t* pdf = nullptr;
    cairo_t* pdfCr = nullptr;
    bool pageDirty = false;

    // recording
    std::vector<GdiCall> calls;
    int quiet = 0;  // > 0 while a logged call makes inner calls that are not logged themselves

    int styleCounter = 0;  // position in the dash pattern of a cosmetic styled pen

    ~Impl();
    void ResetState();
    void ClosePdf();
};

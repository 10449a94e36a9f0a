// A coverage mask over a box of device pixels (A8), for the raster targets (not for system code).
// Cairo draws into it with the GDI pixel-centre convention already applied, or pixels are plotted
// directly.
#pragma once

#include "platform/core/Geometry.h"

#include <cairo.h>

#include <cstddef>

namespace gdi {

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

/*
 * Sets up and releases the A8 cairo surface behind a mask, whose bytes cairo drawing and direct
 * plotting share.
 */
#include "platform/gdi/Mask.h"

#include <algorithm>

namespace gdi {

Mask::Mask(const CRect& box) : m_box(box)
{
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max<LONG>(1, box.Width()), std::max<LONG>(1, box.Height()));
    m_cr = cairo_create(m_surface);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    // Callers draw in device coordinates: with box.left at 100, x 103 lands in column 3.
    cairo_translate(m_cr, -box.left, -box.top);
    cairo_surface_flush(m_surface);
    m_data = cairo_image_surface_get_data(m_surface);
    m_stride = cairo_image_surface_get_stride(m_surface);
}

Mask::~Mask()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void Mask::Finish() { cairo_surface_flush(m_surface); }

}  // namespace gdi

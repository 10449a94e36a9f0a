// CDC: clipping. Clip regions are in device coordinates; drawing touches only the visible area,
// the surface cut to the clip region.
#include "platform/gdi/CDC.h"

#include "platform/gdi/DCImpl.h"

using namespace gdi;

namespace gdi {

// Stores the inputs without cutting anything: the rectangle list waits until Rects() asks for it,
// and the shared pointer keeps the region alive for as long as this object needs it.
VisibleArea::VisibleArea(const CRect& bounds, std::shared_ptr<RgnData> clip) : m_bounds(bounds), m_clip(std::move(clip)) {}

// Builds the list on the first call and answers the same vector afterwards, so a drawing call can
// ask repeatedly at no further cost. The reference points into this object and must not outlive
// it.
const std::vector<CRect>& VisibleArea::Rects() const
{
    if (m_rects) return *m_rects;
    m_rects.emplace();
    if (!m_clip) {
        m_rects->push_back(m_bounds);
        return *m_rects;
    }
    for (const CRect& r : RegionRects(m_clip->region)) {
        CRect v;
        // A clip may reach past the surface. With bounds of 100 x 100, a clip rectangle (90, 10,
        // 120, 20) is kept as (90, 10, 100, 20); one wholly outside is dropped.
        if (v.IntersectRect(r, m_bounds)) m_rects->push_back(v);
    }
    return *m_rects;
}

CRect VisibleArea::Extent() const
{
    // UnionRect ignores empty rectangles, so the first visible one is taken as it is, and an empty
    // list answers an empty extent.
    CRect e;
    for (const CRect& r : Rects()) e.UnionRect(e, r);
    return e;
}

bool VisibleArea::Contains(int x, int y) const
{
    // Asked of the region itself: a point query (GetPixel, PtVisible) builds no rectangle list.
    if (!m_bounds.PtInRect(CPoint(x, y))) return false;
    return !m_clip || cairo_region_contains_point(m_clip->region, x, y);
}

VisibleArea Visible(const Impl& m) { return VisibleArea(SurfaceBounds(m), m.s.clip); }

// The caller must not use or destroy the region afterwards. It is cut to systemClip in place, so
// no selected clip can open up more than the window's own area; null goes back to that area.
int SetClip(Impl& m, cairo_region_t* region)
{
    if (!region) {
        m.s.clip = m.systemClip;
        return SIMPLEREGION;
    }
    if (m.systemClip) cairo_region_intersect(region, m.systemClip->region);
    // A new RgnData replaces the old one because other holders, such as a VisibleArea, may still
    // share the old region.
    auto d = std::make_shared<RgnData>();
    // Releases the region the new RgnData starts with, which the assignment would otherwise leak.
    cairo_region_destroy(d->region);
    d->region = region;
    m.s.clip = d;
    return RegionKind(region);
}

cairo_region_t* CurrentClipOrBounds(const Impl& m)
{
    if (m.s.clip) return cairo_region_copy(m.s.clip->region);
    const CRect b = SurfaceBounds(m);
    const cairo_rectangle_int_t r{b.left, b.top, b.Width(), b.Height()};
    return cairo_region_create_rectangle(&r);
}

}  // namespace gdi

namespace {

// A caller's region (device coordinates) on the surface.
cairo_region_t* OnSurface(const Impl& m, const CRgn& region)
{
    // The shift is applied to a copy, so the caller's region stays in its own coordinates.
    cairo_region_t* copy = cairo_region_copy(region.Data()->region);
    cairo_region_translate(copy, m.deviceOrigin.x, m.deviceOrigin.y);
    return copy;
}

}  // namespace

int CDC::SelectClipRgn(CRgn* region)
{
    if (!IsAttached()) return RGN_ERROR;
    if (!region) return SetClip(*m, nullptr);
    if (!region->Data()) return RGN_ERROR;
    return SetClip(*m, OnSurface(*m, *region));
}

void CDC::SetWindowFrame(CPoint origin, CRgn* visible)
{
    if (!IsAttached()) return;
    m->deviceOrigin = origin;
    m->systemClip.reset();
    if (visible && visible->Data()) m->systemClip = std::make_shared<RgnData>(visible->Data()->region);
    // A new frame also drops whatever clip the caller had selected; it is set after systemClip
    // because it shares that region.
    m->s.clip = m->systemClip;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    if (!IsAttached()) return RGN_ERROR;
    CRect d = DevRect(*m, CRect(left, top, right, bottom));
    // Swapped corners would give cairo a negative width or height.
    d.NormalizeRect();
    cairo_region_t* cur = CurrentClipOrBounds(*m);
    const cairo_rectangle_int_t r{d.left, d.top, d.Width(), d.Height()};
    cairo_region_intersect_rectangle(cur, &r);
    return SetClip(*m, cur);
}

int CDC::IntersectClipRect(LPCRECT rect) { return rect ? IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR; }

int CDC::ExcludeClipRect(int left, int top, int right, int bottom)
{
    if (!IsAttached()) return RGN_ERROR;
    CRect d = DevRect(*m, CRect(left, top, right, bottom));
    d.NormalizeRect();
    cairo_region_t* cur = CurrentClipOrBounds(*m);
    const cairo_rectangle_int_t r{d.left, d.top, d.Width(), d.Height()};
    cairo_region_subtract_rectangle(cur, &r);
    return SetClip(*m, cur);
}

int CDC::GetClipBox(LPRECT rect) const
{
    if (!IsAttached() || !rect) return RGN_ERROR;
    const VisibleArea visible = Visible(*m);
    CRect box = visible.Extent();
    // Undoes the mapping in two steps, since DPtoLP knows nothing of deviceOrigin. With
    // deviceOrigin.x 50 and viewportOrg.x 10, a surface x of 60 becomes 10 and then logical 0.
    box.OffsetRect(-m->deviceOrigin.x, -m->deviceOrigin.y);
    DPtoLP(&box);
    *rect = box;
    const size_t n = visible.Rects().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL CDC::PtVisible(int x, int y) const
{
    if (!IsAttached()) return FALSE;
    const CPoint d = Dev(*m, x, y);
    return Visible(*m).Contains(d.x, d.y) ? TRUE : FALSE;
}

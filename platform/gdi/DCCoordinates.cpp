// CDC: logical and device coordinates (device = logical - window origin + viewport origin). A
// window's device coordinates start at the window's origin on its top-level surface.
#include "platform/gdi/CDC.h"

#include "platform/gdi/DCImpl.h"

#include <utility>

using namespace gdi;

namespace gdi {

// The sum is made in 64 bits and clamped last, so extreme coordinates cannot wrap round. With
// windowOrg.x 2, viewportOrg.x 10 and deviceOrigin.x 100, x = 5 becomes 113.
CPoint Dev(const Impl& m, long long x, long long y)
{
    return CPoint(ClampCoord(x - m.s.windowOrg.x + m.s.viewportOrg.x + m.deviceOrigin.x),
                  ClampCoord(y - m.s.windowOrg.y + m.s.viewportOrg.y + m.deviceOrigin.y));
}

CRect DevRect(const Impl& m, const RECT& r)
{
    // The corners are mapped separately and keep their order, so callers that need left <= right
    // normalize the result.
    const CPoint a = Dev(m, r.left, r.top), b = Dev(m, r.right, r.bottom);
    return CRect(a, b);
}

CRect SurfaceBounds(const Impl& m)
{
    // Without a back end the bounds are empty, and so is the visible area made from them.
    if (!m.backEnd) return CRect();
    const CSize size = m.backEnd->Size();
    return CRect(0, 0, size.cx, size.cy);
}

}  // namespace gdi

CPoint CDC::SetViewportOrg(int x, int y)
{
    if (!IsAttached()) return CPoint();
    return std::exchange(m->s.viewportOrg, CPoint(x, y));
}

CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    if (!IsAttached()) return CPoint();
    const CPoint old = m->s.viewportOrg;
    m->s.viewportOrg.Offset(dx, dy);
    return old;
}

CPoint CDC::GetViewportOrg() const { return m->s.viewportOrg; }

CPoint CDC::SetWindowOrg(int x, int y)
{
    if (!IsAttached()) return CPoint();
    return std::exchange(m->s.windowOrg, CPoint(x, y));
}

CPoint CDC::GetWindowOrg() const { return m->s.windowOrg; }

// Leaves out deviceOrigin, unlike Dev(): these device coordinates count from the window's origin,
// not the surface's. A null list or a count of 0 or less changes nothing.
void CDC::LPtoDP(LPPOINT points, int count) const
{
    for (int i = 0; points && i < count; ++i) {
        points[i].x += m->s.viewportOrg.x - m->s.windowOrg.x;
        points[i].y += m->s.viewportOrg.y - m->s.windowOrg.y;
    }
}

void CDC::LPtoDP(LPRECT rect) const
{
    if (!rect) return;
    // A RECT is four LONGs in the order left, top, right, bottom, so each corner can be handled as
    // a POINT.
    LPtoDP(reinterpret_cast<LPPOINT>(&rect->left), 1);
    LPtoDP(reinterpret_cast<LPPOINT>(&rect->right), 1);
}

// The exact inverse of LPtoDP, again without deviceOrigin; surface coordinates must have that
// taken off first, as GetClipBox does.
void CDC::DPtoLP(LPPOINT points, int count) const
{
    for (int i = 0; points && i < count; ++i) {
        points[i].x -= m->s.viewportOrg.x - m->s.windowOrg.x;
        points[i].y -= m->s.viewportOrg.y - m->s.windowOrg.y;
    }
}

void CDC::DPtoLP(LPRECT rect) const
{
    if (!rect) return;
    DPtoLP(reinterpret_cast<LPPOINT>(&rect->left), 1);
    DPtoLP(reinterpret_cast<LPPOINT>(&rect->right), 1);
}

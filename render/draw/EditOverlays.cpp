// The marks of the editing view drawn over the score: the insertion marker, the drag rectangle,
// link point boxes and partner lines, staff handles and the bars and steps of the velocity and
// tempo curves.
#include "render/draw/ScoreDrawer.h"

#include <cstdlib>

namespace {

constexpr COLORREF kDragFill = 0x808080;
constexpr COLORREF kLinkBoxPen = 0x555555;

// The frame of r: r less r shrunk by w and h (the shrunk rectangle kept within r), cut to clip.
void FrameRegion(CRgn& out, const CRect& r, int w, int h, const CRect& clip)
{
    CRect inner = r;
    inner.DeflateRect(w, h);
    // Too large a w or h turns inner inside out, and the intersection then makes it empty. A 10 by
    // 10 rectangle shrunk by 6 gives left 6 and right 4, so there is no hole and the frame is all
    // of r.
    inner.IntersectRect(inner, r);
    CRgn outer, hole, clipRegion;
    outer.CreateRectRgnIndirect(&r);
    hole.CreateRectRgnIndirect(&inner);
    clipRegion.CreateRectRgnIndirect(&clip);
    CRgn frame;
    // CombineRgn needs a destination region that already exists, hence the empty one here and for
    // out.
    frame.CreateRectRgn(0, 0, 0, 0);
    // The hole lies within outer, so XOR leaves outer less the hole.
    frame.CombineRgn(&outer, &hole, RGN_XOR);
    out.CreateRectRgn(0, 0, 0, 0);
    out.CombineRgn(&frame, &clipRegion, RGN_AND);
}

// Normalised and converted to device coordinates.
CRect ToDevice(const CDC& dc, CRect r)
{
    r.NormalizeRect();
    dc.LPtoDP(&r);
    // The mapping may flip an axis and swap the edges again.
    r.NormalizeRect();
    return r;
}

} // namespace

void CScoreDrawer::DrawInsertMarker(int x, int positionWord)
{
    if (!m_attachedDC) return;
    const int above = StaffPositionToY(positionWord + 1);
    const int below = StaffPositionToY(positionWord - 1);
    const int cx = XToPixels(x) - GetStaffSpace() / 2;
    const int cy = (above + below) / 2;
    const int b = std::abs(above - below);
    const int f = static_cast<int>(b / 2.5);
    // Ellipse leaves out its right and bottom edges, so the far side gets the extra pixels. With b
    // 10, f is 4 and the box 9 wide; with b 11, f is still 4 and the box 10 wide.
    const int far = b % 2 == 0 ? f + 1 : f + 2;
    m_attachedDC->Ellipse(cx - f, cy - f, cx + far, cy + far);
}

// Draws by inversion, so inverting the same pixels twice restores them. With a last rectangle,
// just the pixels that lie in one of the two frames are inverted: the old frame vanishes, the new
// one appears, and their overlap stays as it is.
void CScoreDrawer::DrawDragRect(const CRect& rect, int width, int height, const CRect* last, int lastWidth,
                                int lastHeight, const CRect& clip, const CRect& lastClip)
{
    if (!m_attachedDC) return;
    CRgn update;
    FrameRegion(update, ToDevice(*m_attachedDC, rect), width, height, clip);
    if (last) {
        CRgn previous, both;
        FrameRegion(previous, ToDevice(*m_attachedDC, *last), lastWidth, lastHeight, lastClip);
        both.CreateRectRgn(0, 0, 0, 0);
        both.CombineRgn(&previous, &update, RGN_XOR);
        update.CopyRgn(&both);
    }
    // Clip regions are in device coordinates, which is why the rectangles went through ToDevice;
    // GetClipBox below answers in the logical coordinates PatBlt takes.
    m_attachedDC->SelectClipRgn(&update);
    CBrush brush(kDragFill);
    CBrush* previousBrush = m_attachedDC->SelectObject(&brush);
    CRect box;
    m_attachedDC->GetClipBox(&box);
    m_attachedDC->PatBlt(box.left, box.top, box.Width(), box.Height(), PATINVERT);
    // The local brush must leave the device before it is destroyed.
    m_attachedDC->SelectObject(previousBrush);
    m_attachedDC->SelectClipRgn(nullptr);
}

CPoint CScoreDrawer::DrawLinkPointBox(int x, int fine)
{
    if (!m_attachedDC) return CPoint(0, 0);
    const CPoint at(XToPixels(x), FinePositionToY(fine));
    PushPen(kLinkBoxPen, 0, PS_SOLID);
    PushBrush(ElementColor(-1, DRAW_HIGHLIGHTED, 0));
    // The right and bottom edges are excluded, so the box is 5 by 5 pixels with the point in its
    // middle.
    m_attachedDC->Rectangle(at.x - 2, at.y - 2, at.x + 3, at.y + 3);
    PopBrushes(1);
    PopPens(1);
    return at;
}

void CScoreDrawer::DrawLinkLine(int x1, int fine1, int x2, int fine2)
{
    if (!m_attachedDC) return;
    // Width 0 gives a one-pixel pen; GDI draws dotted styles solid on wider pens.
    PushPen(ElementColor(-1, DRAW_HIGHLIGHTED, 0), 0, PS_DOT);
    m_attachedDC->MoveTo(XToPixels(x1), FinePositionToY(fine1));
    m_attachedDC->LineTo(XToPixels(x2), FinePositionToY(fine2));
    PopPens(1);
}

// A triangle pointing right, its tip 3 pixels left of x. The result is its bounding box in the
// same coordinates, empty without a device.
CRect CScoreDrawer::DrawStaffHandle(int x, int offset)
{
    if (!m_attachedDC) return CRect(0, 0, 0, 0);
    const int px = XToPixels(x);
    const int g = StaffPositionToY(CurrentStaffFrame().topLinePosition) + ToPixels(offset);
    const POINT corners[3] = {{px - 10, g - 7}, {px - 3, g}, {px - 10, g + 7}};
    PushBrush(ElementColor(-1, DRAW_HIGHLIGHTED, 0));
    PushPen(ElementColor(-1, DRAW_FULL_STRENGTH, 0), 0, PS_SOLID);
    m_attachedDC->Polygon(corners, 3);
    PopPens(1);
    PopBrushes(1);
    return CRect(px - 10, g - 7, px - 3, g + 7);
}


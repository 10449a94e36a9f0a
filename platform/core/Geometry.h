// CPoint, CSize and CRect: the value classes over POINT, SIZE and RECT, with the operations system
// code uses. Rectangles are half-open as on Windows: right and bottom lie outside. Each class
// compares with its own type as well as with its base structure, so that C++20's reversed operator
// candidates leave no ambiguity in CPoint == CPoint (and likewise for CSize and CRect).
#pragma once

#include "platform/core/Types.h"

#include <algorithm>

// Adds no data to SIZE, so copying between the two loses nothing. The constructor from SIZE is
// implicit and the binary operators take a SIZE, so both kinds mix freely in one expression.
class CSize : public SIZE {
public:
    CSize() = default;
    CSize(LONG x, LONG y) { cx = x; cy = y; }
    CSize(const SIZE& s) : SIZE(s) {}
    bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const CSize& o) const { return !(*this == o); }
    bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const SIZE& o) const { return !(*this == o); }
    CSize operator+(const SIZE& o) const { return CSize(cx + o.cx, cy + o.cy); }
    CSize operator-(const SIZE& o) const { return CSize(cx - o.cx, cy - o.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    CSize& operator+=(const SIZE& o) { cx += o.cx; cy += o.cy; return *this; }
    CSize& operator-=(const SIZE& o) { cx -= o.cx; cy -= o.cy; return *this; }
};

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(LONG px, LONG py) { x = px; y = py; }
    CPoint(const POINT& p) : POINT(p) {}
    // Explicit, so a size turns into a point only where the code spells the conversion out.
    explicit CPoint(const SIZE& s) { x = s.cx; y = s.cy; }
    void Offset(LONG dx, LONG dy) { x += dx; y += dy; }
    void Offset(const POINT& p) { Offset(p.x, p.y); }
    void Offset(const SIZE& s) { Offset(s.cx, s.cy); }
    void SetPoint(LONG px, LONG py) { x = px; y = py; }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
    bool operator!=(const POINT& o) const { return !(*this == o); }
    CPoint operator+(const SIZE& s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(const SIZE& s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(const POINT& p) const { return CPoint(x + p.x, y + p.y); }
    // The distance between two points is a size, not a point: (5, 7) minus (2, 3) gives cx 3 and
    // cy 4. Subtracting a SIZE instead moves the point and yields a CPoint.
    CSize operator-(const POINT& p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
    CPoint& operator+=(const SIZE& s) { Offset(s); return *this; }
    CPoint& operator-=(const SIZE& s) { x -= s.cx; y -= s.cy; return *this; }
    CPoint& operator+=(const POINT& p) { Offset(p); return *this; }
    CPoint& operator-=(const POINT& p) { x -= p.x; y -= p.y; return *this; }
};

// Stores four edges, and width and height are derived from them. The constructors and SetRect take
// the edges as given, so an inverted rectangle stays inverted, with a negative width or height,
// until NormalizeRect swaps its edges.
class CRect : public RECT {
public:
    CRect() = default;
    CRect(LONG l, LONG t, LONG r, LONG b) { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& r) : RECT(r) {}
    // The far edges are the corner plus the size: corner (10, 20) with size (30, 40) gives right
    // 40 and bottom 60, both just outside the area.
    CRect(const POINT& topLeft, const SIZE& size) : CRect(topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy) {}
    CRect(const POINT& topLeft, const POINT& bottomRight) : CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y) {}

    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // The division drops the fraction towards zero, so edges 0 and 5 have their centre at 2, and
    // edges -5 and 0 at -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Inverted edges count as empty too. This is wider than IsRectNull: 5, 5, 5, 5 is empty but
    // not null.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // With left 0 and right 10, x = 0 is inside and x = 10 is not, so of two rectangles that share
    // an edge only one claims a point on it. An empty rectangle contains no point.
    bool PtInRect(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    void SetRect(LONG l, LONG t, LONG r, LONG b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(const RECT* r) { *this = *r; }
    void OffsetRect(LONG dx, LONG dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    void OffsetRect(const SIZE& s) { OffsetRect(s.cx, s.cy); }
    // Each edge moves outwards, so the width grows by twice dx: edges 10 and 20 with dx 3 become 7
    // and 23, and the width goes from 10 to 16.
    void InflateRect(LONG dx, LONG dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    void InflateRect(LONG l, LONG t, LONG r, LONG b) { left -= l; top -= t; right += r; bottom += b; }
    // Nothing stops the edges from crossing: 0 and 10 deflated by 6 become 6 and 4, which
    // IsRectEmpty reports as empty.
    void DeflateRect(LONG dx, LONG dy) { InflateRect(-dx, -dy); }
    void DeflateRect(LONG l, LONG t, LONG r, LONG b) { InflateRect(-l, -t, -r, -b); }
    void NormalizeRect()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // Windows semantics: an empty result is set to all zeros and answers false.
    bool IntersectRect(const RECT& a, const RECT& b)
    {
        // The overlap runs from the larger of the near edges to the smaller of the far ones: 0 to
        // 10 and 5 to 20 give 5 to 10. Rectangles that merely touch, 0 to 10 and 10 to 20, give 10
        // to 10, which is empty. The result is built in a local, so a or b may be this very
        // rectangle.
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
        if (r.IsRectEmpty()) { SetRectEmpty(); return false; }
        *this = r;
        return true;
    }
    bool UnionRect(const RECT& a, const RECT& b)
    {
        // An empty input is left out, so its stray coordinates cannot stretch the result.
        // Otherwise the result is the bounding box, gaps included: 0 to 10 and 20 to 30 give 0 to
        // 30.
        const CRect ca(a), cb(b);
        if (ca.IsRectEmpty()) { *this = cb; }
        else if (cb.IsRectEmpty()) { *this = ca; }
        else { SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)); }
        // Reached with an empty result only when both inputs were empty; the copied edges are then
        // cleared to zeros.
        if (IsRectEmpty()) { SetRectEmpty(); return false; }
        return true;
    }
    // The cast selects the RECT overload; without it this operator would call itself without end.
    bool operator==(const CRect& o) const { return *this == static_cast<const RECT&>(o); }
    bool operator!=(const CRect& o) const { return !(*this == o); }
    bool operator==(const RECT& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
    bool operator!=(const RECT& o) const { return !(*this == o); }
    CRect operator+(const POINT& p) const { CRect r(*this); r.OffsetRect(p); return r; }
    CRect operator-(const POINT& p) const { CRect r(*this); r.OffsetRect(-p.x, -p.y); return r; }
    CRect& operator+=(const POINT& p) { OffsetRect(p); return *this; }
    CRect& operator-=(const POINT& p) { OffsetRect(-p.x, -p.y); return *this; }
    // Without an overlap the result is the all-zero rectangle, since IntersectRect clears it.
    CRect operator&(const RECT& o) const { CRect r; r.IntersectRect(*this, o); return r; }
    CRect operator|(const RECT& o) const { CRect r; r.UnionRect(*this, o); return r; }
    // Lets a CRect be passed where a RECT pointer is expected, without taking its address. The
    // pointer refers to this object, so writes through it change the rectangle.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
};

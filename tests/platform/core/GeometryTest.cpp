// Comparisons of the point, size and rectangle classes: with their own type and with the base
// structures, in both orders. Under clang an ambiguous reversed comparison is an error in this file.
#if defined(__clang__)
#pragma clang diagnostic error "-Wambiguous-reversed-operator"
#endif

#include "platform/core/Geometry.h"

#include <gtest/gtest.h>

// The exact-type overloads exist, so C++20 has no reversed candidate of equal rank to weigh.
template <typename T>
concept ComparesWithItsOwnType = requires {
    static_cast<bool (T::*)(const T&) const>(&T::operator==);
    static_cast<bool (T::*)(const T&) const>(&T::operator!=);
};
static_assert(ComparesWithItsOwnType<CPoint>);
static_assert(ComparesWithItsOwnType<CSize>);
static_assert(ComparesWithItsOwnType<CRect>);

TEST(Geometry, PointsCompareWithPointsAndWithTheBaseStructureInEitherOrder)
{
    const CPoint a(3, -4), same(3, -4), otherX(2, -4), otherY(3, 4);
    POINT base;
    base.x = 3;
    base.y = -4;
    EXPECT_TRUE(a == same);
    EXPECT_FALSE(a != same);
    EXPECT_FALSE(a == otherX);
    EXPECT_TRUE(a != otherY);
    EXPECT_TRUE(a == base);
    EXPECT_TRUE(base == a);
    EXPECT_FALSE(otherX == base);
    EXPECT_TRUE(base != otherY);
}

TEST(Geometry, SizesCompareWithSizesAndWithTheBaseStructureInEitherOrder)
{
    const CSize a(10, 20), same(10, 20), other(10, 21);
    SIZE base;
    base.cx = 10;
    base.cy = 20;
    EXPECT_TRUE(a == same);
    EXPECT_FALSE(a != same);
    EXPECT_TRUE(a != other);
    EXPECT_TRUE(a == base);
    EXPECT_TRUE(base == a);
    EXPECT_TRUE(base != other);
}

TEST(Geometry, RectanglesCompareEveryEdge)
{
    const CRect a(1, 2, 3, 4);
    const CRect differ[] = {CRect(0, 2, 3, 4), CRect(1, 0, 3, 4), CRect(1, 2, 0, 4), CRect(1, 2, 3, 0)};
    for (const CRect& d : differ) {
        EXPECT_FALSE(a == d) << d.left << "," << d.top << "," << d.right << "," << d.bottom;
        EXPECT_TRUE(a != d);
        const RECT& base = d;
        EXPECT_TRUE(base != a);
    }
    RECT base;
    base.left = 1;
    base.top = 2;
    base.right = 3;
    base.bottom = 4;
    EXPECT_TRUE(a == CRect(1, 2, 3, 4));
    EXPECT_TRUE(a == base);
    EXPECT_TRUE(base == a);
    EXPECT_FALSE(a != base);
}

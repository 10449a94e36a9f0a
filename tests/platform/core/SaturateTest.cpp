// Sums of stored lengths held in the int range, at its edges.
#include "platform/core/Saturate.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Saturate, SumsStopAtTheEdgesOfTheIntRange)
{
    struct Row {
        long long a;
        long long b;
        int sum;
    };
    // b spans the full 64-bit range and only the sum is clamped. INT_MIN + (2 * INT_MAX + 1) is
    // -2147483648 + 4294967295 = 2147483647, an exact INT_MAX; narrowing b to INT_MAX first would
    // give -1.
    const Row rows[] = {
        {0, 0, 0},
        {1000, 234, 1234},
        {-5, 3, -2},
        {INT_MAX, 0, INT_MAX},
        {INT_MAX, 1, INT_MAX},
        {INT_MAX - 1, 1, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
        {INT_MAX, -1, INT_MAX - 1},
        {INT_MAX, INT_MIN, -1},
        {INT_MIN, 0, INT_MIN},
        {INT_MIN, -1, INT_MIN},
        {INT_MIN, INT_MIN, INT_MIN},
        {INT_MIN, INT_MAX, -1},
        {INT_MIN + 1, -1, INT_MIN},
        {0, 4LL * INT_MAX, INT_MAX},        // a staff height of a huge staff space
        {INT_MIN, 2LL * INT_MAX + 1, INT_MAX},
        {INT_MAX, LLONG_MIN, INT_MIN},
        {INT_MIN, LLONG_MAX, INT_MAX},
        {-1, LLONG_MAX, INT_MAX},
        {0, LLONG_MIN, INT_MIN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a << " + " << r.b);
        // Each row keeps a within int, so this cast loses nothing.
        EXPECT_EQ(r.sum, SaturatingAdd(static_cast<int>(r.a), r.b));
    }
    EXPECT_EQ(INT_MAX, SaturateToInt(LLONG_MAX));
    EXPECT_EQ(INT_MIN, SaturateToInt(LLONG_MIN));
    // The cast comes first so that INT_MAX + 1 is computed in 64 bits and does not overflow int.
    EXPECT_EQ(INT_MAX, SaturateToInt(static_cast<long long>(INT_MAX) + 1));
    EXPECT_EQ(INT_MIN, SaturateToInt(static_cast<long long>(INT_MIN) - 1));
    EXPECT_EQ(-7, SaturateToInt(-7));
}

}  // namespace

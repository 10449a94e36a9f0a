// A 64-bit sum or product held in the int range: values from files or long layouts may leave it.
#pragma once

#include <algorithm>
#include <climits>

inline int SaturateToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// a + b held in the int range: a cursor or an edge moved by a length read from a file.
inline int SaturatingAdd(int a, long long b)
{
    // b is first cut to the widest step between two ints, so the 64-bit sum cannot overflow.
    return SaturateToInt(static_cast<long long>(a) +
                         std::clamp<long long>(b, static_cast<long long>(INT_MIN) - INT_MAX, static_cast<long long>(INT_MAX) - INT_MIN));
}

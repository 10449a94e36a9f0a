// A 64-bit sum or product held in the int range: values from files or long layouts may leave it.
#pragma once

#include <algorithm>
#include <climits>

inline int SaturateToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

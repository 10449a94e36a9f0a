// The range of the drawing context's device coordinates.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace device_limit {

// Device coordinates stay within 27 bits, as a GDI device's do: whatever a primitive then adds to
// a row or a column (strokes, staff spaces, glyph offsets) stays in the int range, however far a
// damaged score's lengths push the page.
constexpr int64_t kMaxCoordinate = (int64_t{1} << 27) - 1;

inline int Clamp(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kMaxCoordinate, kMaxCoordinate)); }

inline int Clamp(double v)
{
    if (!std::isfinite(v)) return 0;
    const double limit = static_cast<double>(kMaxCoordinate);
    return static_cast<int>(std::clamp(std::trunc(v), -limit, limit));
}

}  // namespace device_limit

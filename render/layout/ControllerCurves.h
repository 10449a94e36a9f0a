// The fixed mappings of the velocity and tempo curves from a value to a fine position word of the
// current staff: velocity 0..127 and tempo 30..200 quarter notes per minute both start seven
// staff steps below the bottom line (0x7FF900) and rise 44 and 33 fine steps per unit.
#pragma once

#include <algorithm>

namespace curves {

constexpr int kFloor = 0x7FF900;
constexpr int kVelocityStep = 44;
constexpr int kTempoStep = 33;
constexpr int kMinTempo = 30;
constexpr int kMaxTempo = 200;
constexpr int kDefaultTempo = 120;

constexpr int VelocityPosition(int velocity) { return velocity * kVelocityStep + kFloor; }
constexpr int TempoPosition(int tempo) { return (std::clamp(tempo, kMinTempo, kMaxTempo) - kMinTempo) * kTempoStep + kFloor; }
// The inverse of TempoPosition (truncating toward zero).
constexpr int TempoOfPosition(int position) { return (position - kFloor) / kTempoStep + kMinTempo; }

}  // namespace curves

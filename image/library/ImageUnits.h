// Conversion of image measures between pixels, inches and metres.
#pragma once

constexpr int IMAGE_UNIT_PIXELS = 0;
constexpr int IMAGE_UNIT_INCHES = 1;
constexpr int IMAGE_UNIT_METRES = 2;

// A value in unit `from` given in unit `to`. Pixels to inches or metres divide by `resolution`
// (pixels per inch or per metre), inches to pixels multiply by it; inches and metres convert by
// 0.0254. The same unit gives the value back; any other pair gives 0.
double ConvertImageUnits(double value, int from, int to, double resolution);

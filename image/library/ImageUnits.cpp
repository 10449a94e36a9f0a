/*
 * Converts a measure by testing unit pairs in turn, keeping no state between calls.
 */
#include "image/library/ImageUnits.h"

double ConvertImageUnits(double value, int from, int to, double resolution)
{
    if (from == to)
        return value;
    // With 300 pixels per inch, 600 pixels become 2 inches; the resolution must not be zero.
    if (from == IMAGE_UNIT_PIXELS && (to == IMAGE_UNIT_INCHES || to == IMAGE_UNIT_METRES))
        return value / resolution;
    if (from == IMAGE_UNIT_INCHES && to == IMAGE_UNIT_PIXELS)
        return value * resolution;
    if (from == IMAGE_UNIT_INCHES && to == IMAGE_UNIT_METRES)
        return value * 0.0254;
    if (from == IMAGE_UNIT_METRES && to == IMAGE_UNIT_INCHES)
        return value / 0.0254;
    return 0;
}

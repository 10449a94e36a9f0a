// Conversion of image measures between pixels, inches and metres.
#include "image/library/ImageUnits.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageUnits, ConvertsBetweenPixelsInchesAndMetres)
{
    const struct {
        // The resolution counts pixels per the other unit in the pair: 600 / 300 gives 2 inches,
        // 600 / 11811 gives metres. Between inches and metres only the factor 0.0254 matters, so
        // those rows pass a resolution of 0. An unknown unit such as 7 gives 0.
        double value;
        int from, to;
        double resolution, result;
    } rows[] = {
        {600, IMAGE_UNIT_PIXELS, IMAGE_UNIT_PIXELS, 300, 600},
        {600, IMAGE_UNIT_PIXELS, IMAGE_UNIT_INCHES, 300, 2},
        {600, IMAGE_UNIT_PIXELS, IMAGE_UNIT_METRES, 11811, 600 / 11811.0},
        {2, IMAGE_UNIT_INCHES, IMAGE_UNIT_PIXELS, 300, 600},
        {11811, IMAGE_UNIT_INCHES, IMAGE_UNIT_METRES, 0, 11811 * 0.0254},
        {0.0254, IMAGE_UNIT_METRES, IMAGE_UNIT_INCHES, 0, 1},
        {5, IMAGE_UNIT_METRES, IMAGE_UNIT_PIXELS, 300, 0},  // not a pair the conversion knows
        {5, 7, IMAGE_UNIT_INCHES, 300, 0},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(r.result, ConvertImageUnits(r.value, r.from, r.to, r.resolution)) << r.from << " -> " << r.to;
}

}  // namespace

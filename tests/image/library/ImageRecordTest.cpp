/*
 * Checks image records from creation through cropping, conversion to black and white, polarity and
 * reduction, and then the automatic choice of a threshold. Pages are built in memory from single
 * bits, seeded noise or a list of grey counts, so no test needs an image file or shares state with
 * another. Where the expected values are too many to list, they are computed a second time by a
 * slow, direct form of the rule: GeneralRule for reductions and ReferenceThreshold for thresholds.
 * A deliberate change to either rule in the library therefore has to be made here as well.
 */
#include "image/library/ImageLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, shifted down by 5.
bool Bit(const ImageRecord& r, int x, int y) { return (r.Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
// This can only set a bit, so the tests count on ImageCreate handing out cleared pixels.
void SetBit(ImageRecord& r, int x, int y) { r.Row(y)[x >> 3] |= BYTE(0x80 >> (x & 7)); }

ImageRecord Noise(int width, int height, unsigned seed, int percent)
{
    ImageRecord r;
    // An EXPECT and not an ASSERT, because a failing ASSERT returns without a value and doesn't
    // compile in a function that returns a record.
    EXPECT_EQ(ImageCreate(&r, height, width, IMAGE_BILEVEL), 0);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (static_cast<int>(random() % 100) < percent) SetBit(r, x, y);
    return r;
}

TEST(ImageRecords, CreateSetsHeaderPaletteAndStride)
{
    // Each case is a page 10 pixels wide and 3 high. Strides round up to four bytes: 24 bits need
    // 30 bytes and get 32, 4 bits need 5 and get 8. A fresh IMAGE_PALETTE8 page reports
    // IMAGE_GREY, because the type is read back from the palette.
    struct Case {
        int type, bits, stride, entries, getType;
    } cases[] = {
        {IMAGE_BILEVEL, 1, 4, 2, IMAGE_BILEVEL}, {IMAGE_GREY, 8, 12, 256, IMAGE_GREY},
        {IMAGE_RGB, 24, 32, 0, IMAGE_RGB},       {IMAGE_PALETTE8, 8, 12, 256, IMAGE_GREY},
        {IMAGE_GREY4, 4, 8, 16, IMAGE_GREY4},    {IMAGE_RGBA, 32, 40, 0, IMAGE_RGBA},
        {IMAGE_GREY16, 16, 20, 256, IMAGE_GREY16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ImageRecord r;
        // The height comes before the width here, while ImageExtract, ImageCrop and
        // ImageScaleToGrey take the width first.
        ASSERT_EQ(ImageCreate(&r, 3, 10, c.type), 0);
        EXPECT_EQ(ImageGetBitCount(&r), c.bits);
        EXPECT_EQ(r.stride, c.stride);
        EXPECT_EQ(static_cast<int>(r.Header()->biClrUsed), c.entries);
        EXPECT_EQ(r.Header()->biSizeImage, static_cast<DWORD>(3 * c.stride));
        EXPECT_EQ(r.Header()->biXPelsPerMeter, 7800);
        EXPECT_EQ(ImageGetType(&r), c.getType);
        // Row(0) is the top row but is stored last: with three rows it lies two strides into the
        // bits.
        EXPECT_EQ(r.Row(0), r.Bits() + 2 * c.stride);
    }
    ImageRecord r;
    EXPECT_EQ(ImageCreate(&r, 3, 10, 5), IMAGE_BAD_ARGUMENT);
    EXPECT_EQ(ImageCreate(&r, 3, 10, 8), IMAGE_BAD_ARGUMENT);
    EXPECT_EQ(ImageCreate(&r, 0, 10, 0), IMAGE_BAD_ARGUMENT);
    // An oversized page has its own result, distinct from the one for an unknown type or a zero
    // height.
    EXPECT_EQ(ImageCreate(&r, 70000, 70000, 0), IMAGE_FAILED);
    ASSERT_EQ(ImageCreate(&r, 1, 1, IMAGE_BILEVEL), 0);
    r.Palette()[0] = 0;  // a 1-bit palette is not looked at
    EXPECT_EQ(ImageGetType(&r), IMAGE_BILEVEL);
    ASSERT_EQ(ImageCreate(&r, 1, 1, IMAGE_GREY), 0);
    // Entries are four bytes, so this changes one byte of entry 7. That is enough for the page to
    // stop counting as grey.
    r.Palette()[4 * 7] = 9;
    EXPECT_EQ(ImageGetType(&r), IMAGE_PALETTE8);
}

TEST(ImageRecords, CropAndExtract)
{
    ImageRecord page;
    ASSERT_EQ(ImageCreate(&page, 50, 100, IMAGE_BILEVEL), 0);
    SetBit(page, 90, 40);
    SetBit(page, 99, 49);
    ImageSetResolution(&page, 300, 300);
    page.tag = 5;
    // Only 10 x 10 of the requested 20 x 20 lies inside the 100 x 50 page, and ImageCrop clips to
    // that. The pixels at (90, 40) and (99, 49) land in opposite corners of the copy.
    auto copy = ImageCrop(&page, 90, 40, 20, 20);
    ASSERT_TRUE(copy);
    int w = 0, h = 0;
    ImageGetSize(copy.get(), w, h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 10);
    EXPECT_TRUE(Bit(*copy, 0, 0));
    EXPECT_TRUE(Bit(*copy, 9, 9));
    EXPECT_FALSE(Bit(*copy, 1, 0));
    EXPECT_EQ(copy->tag, 5);
    EXPECT_EQ(copy->xOffset, -90);
    EXPECT_EQ(copy->yOffset, -40);
    // The resolution of 300 is held as 300 * 39 = 11700 per metre, not the exact 11811.
    EXPECT_EQ(copy->Header()->biXPelsPerMeter, 11700);

    struct Case {
        // ImageExtract, unlike ImageCrop, refuses a rectangle that isn't wholly inside. The last
        // one starts on the page but ends at 99 + 2 = 101, one column too far.
        int x, y, w, h;
    } outside[] = {{-1, 0, 5, 5}, {0, -1, 5, 5}, {100, 0, 1, 1}, {0, 50, 1, 1}, {0, 0, 0, 5}, {0, 0, 101, 5}, {99, 0, 2, 1}};
    for (const Case& c : outside) {
        ImageRecord out;
        EXPECT_EQ(ImageExtract(&out, &page, c.x, c.y, c.w, c.h), IMAGE_BAD_ARGUMENT);
    }
    EXPECT_FALSE(ImageCrop(&page, 100, 0, 5, 5));

    for (int type : {IMAGE_GREY, IMAGE_RGB, IMAGE_RGBA, IMAGE_GREY16}) {
        ImageRecord deep;
        ASSERT_EQ(ImageCreate(&deep, 4, 4, type), 0);
        const int bytes = ImageGetBitCount(&deep) / 8;
        // Marks the first byte of pixel (1, 2), which must become the first byte of the extract. A
        // wrong pixel size in the offset would miss it.
        deep.Row(2)[1 * bytes] = 77;
        ImageRecord out;
        ASSERT_EQ(ImageExtract(&out, &deep, 1, 2, 2, 2), 0);
        EXPECT_EQ(ImageGetType(&out), type);
        EXPECT_EQ(out.Row(0)[0], 77);
    }
    ImageRecord four, out;
    ASSERT_EQ(ImageCreate(&four, 4, 4, IMAGE_GREY4), 0);
    EXPECT_EQ(ImageExtract(&out, &four, 0, 0, 1, 1), IMAGE_BAD_ARGUMENT);
}

TEST(ImageRecords, ThresholdAndConversions)
{
    ImageRecord grey;
    ASSERT_EQ(ImageCreate(&grey, 1, 9, IMAGE_GREY), 0);
    // Values below the threshold become set bits, and 128 itself stays clear. The ninth value
    // checks that a lone pixel goes to the top of the last byte.
    const BYTE values[9] = {0, 127, 128, 255, 10, 200, 0, 0, 5};
    for (int x = 0; x < 9; ++x) grey.Row(0)[x] = values[x];
    ImageRecord bilevel;
    ASSERT_EQ(ImageThreshold(&bilevel, &grey, 128), 0);
    EXPECT_EQ(bilevel.Row(0)[0], 0xCB);  // 1100 1011
    EXPECT_EQ(bilevel.Row(0)[1], 0x80);  // the partial last byte

    struct Case {
        // The pixels lie close to the threshold: 90, 90, 119 average 99.67 and count as black.
        // Alpha must not take part, as 99, 99, 99, 255 would average 138. For 16 bits the first
        // byte decides: taking the second as the high byte would swap both results.
        int type;
        std::vector<BYTE> pixel;  // one pixel
        bool black;               // at threshold 100
    } cases[] = {
        {IMAGE_RGB, {90, 90, 119}, true},   {IMAGE_RGB, {90, 110, 110}, false},
        {IMAGE_RGBA, {99, 99, 99, 255}, true}, {IMAGE_GREY16, {99, 255}, true},
        {IMAGE_GREY16, {100, 0}, false},    {IMAGE_GREY, {99}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ImageRecord r;
        ASSERT_EQ(ImageCreate(&r, 1, 1, c.type), 0);
        std::copy(c.pixel.begin(), c.pixel.end(), r.Row(0));
        ASSERT_EQ(ImageConvertToBilevel(&r, 100), 0);
        EXPECT_EQ(ImageGetBitCount(&r), 1);
        EXPECT_EQ(Bit(r, 0, 0), c.black);
    }
    ImageRecord four;
    ASSERT_EQ(ImageCreate(&four, 1, 1, IMAGE_GREY4), 0);
    EXPECT_EQ(ImageConvertToBilevel(&four, 100), IMAGE_FAILED);
    // Invert and ImageInvert differ on a 4-bit page: the first refuses it, the second reports
    // success.
    EXPECT_EQ(Invert(&four), IMAGE_BAD_ARGUMENT);
    EXPECT_EQ(ImageInvert(&four), 0);
}

TEST(ImageRecords, PolarityKeepsSetBitsTheMinority)
{
    for (int percent : {20, 80}) {
        SCOPED_TRACE(percent);
        ImageRecord r = Noise(64, 32, 3, percent);
        r.Palette()[0] = 0;  // a palette the normalising replaces
        ImageNormalizePolarity(&r);
        // At 20 percent the bits can stay as they are; at 80 percent they have to be inverted to
        // get below half.
        EXPECT_LT(ImageSetFraction(&r), 0.5);
        EXPECT_EQ(r.Palette()[0], 255);
        // Byte 4 begins entry 1, so clear bits show white and set bits black.
        EXPECT_EQ(r.Palette()[4], 0);
    }
    // A mostly dark grey page ends with its light part set after ImageToBilevel.
    ImageRecord grey;
    ASSERT_EQ(ImageCreate(&grey, 10, 10, IMAGE_GREY), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) grey.Row(y)[x] = y < 8 ? 10 : 240;
    // Thresholding alone would set the eight dark rows, 80 percent of the page. The polarity step
    // then inverts it, leaving the two light rows set.
    ASSERT_EQ(ImageToBilevel(&grey, 128), 0);
    EXPECT_FALSE(Bit(grey, 0, 0));
    EXPECT_TRUE(Bit(grey, 0, 9));
    // With a second record its first two palette entries are taken.
    ImageRecord a = Noise(8, 8, 1, 50), b = Noise(8, 8, 2, 50);
    b.Palette()[0] = 12;
    // The record is changed in place, so the header returned is its own.
    EXPECT_EQ(ImageNormalizePolarity(&a, &b), a.Header());
    EXPECT_EQ(a.Palette()[0], 12);
}

TEST(ImageRecords, SetFractionCountsWholeBytes)
{
    ImageRecord r;
    ASSERT_EQ(ImageCreate(&r, 2, 12, IMAGE_BILEVEL), 0);
    SetBit(r, 0, 0);
    SetBit(r, 11, 0);  // in the partial byte: not counted
    // Twelve pixels hold one whole byte a row, so two rows give 16 counted pixels, one of them
    // set.
    EXPECT_DOUBLE_EQ(ImageSetFraction(&r), 1.0 / 16);
    ImageRecord narrow;
    ASSERT_EQ(ImageCreate(&narrow, 1, 3, IMAGE_BILEVEL), 0);
    SetBit(narrow, 0, 0);
    // With no whole byte in the row, its only byte is counted after all, padding included: one bit
    // in 8, not in 3.
    EXPECT_DOUBLE_EQ(ImageSetFraction(&narrow), 1.0 / 8);
}

// The general reduction written out from its rule.
std::vector<int> GeneralRule(const ImageRecord& r, int width, int height)
{
    const int ow = r.Width(), oh = r.Height();
    std::vector<int> out;
    for (int j = 0; j < height; ++j) {
        // Each target pixel covers a box of source pixels, its end exclusive. From 1000 to 333
        // columns, pixel 1 covers columns 3 to 5. When enlarging to 1200, pixel 0 would run from 0
        // to 0; forcing at least one column and row keeps the area from being zero.
        const int y0 = j * oh / height;
        const int y1 = std::max(std::min((j + 1) * oh / height, oh), y0 + 1);
        for (int i = 0; i < width; ++i) {
            const int x0 = i * ow / width;
            const int x1 = std::min(std::max((i + 1) * ow / width, x0 + 1), ow);
            int set = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) set += Bit(r, x, y);
            // The set share is rounded down before the subtraction, so one set pixel in four gives
            // 255 - 63 = 192, where the halving table has 191.
            out.push_back(255 - set * 255 / ((x1 - x0) * (y1 - y0)));
        }
    }
    return out;
}

TEST(ImageRecords, ReduceByHalfMatchesTheGeneralRule)
{
    const ImageRecord page = Noise(1000, 800, 7, 30);
    ImageRecord grey;
    ASSERT_EQ(ImageScaleToGrey(&grey, &page, 500, 400), 0);
    // The table gives 255 x clear / 4: only the values of one or three set bits differ by one.
    const std::vector<int> rule = GeneralRule(page, 500, 400);
    for (int j = 0; j < 400; ++j)
        for (int i = 0; i < 500; ++i) {
            const int set = Bit(page, 2 * i, 2 * j) + Bit(page, 2 * i + 1, 2 * j) + Bit(page, 2 * i, 2 * j + 1) +
                            Bit(page, 2 * i + 1, 2 * j + 1);
            ASSERT_EQ(grey.Row(j)[i], 255 * (4 - set) / 4) << i << "," << j;
            ASSERT_LE(std::abs(grey.Row(j)[i] - rule[static_cast<size_t>(j * 500 + i)]), 1);
        }
    // Thresholded between those values, both give the same page.
    for (int threshold : {32, 100, 160, 224}) {
        // The two rules give 63 or 64, 127 or 128, and 191 or 192. A threshold of 64 would part
        // the first pair and make the pages differ.
        auto reduced = ImageReduce(&page, 500, 400, threshold);
        ASSERT_TRUE(reduced);
        for (int j = 0; j < 400; ++j)
            for (int i = 0; i < 500; ++i)
                ASSERT_EQ(Bit(*reduced, i, j), rule[static_cast<size_t>(j * 500 + i)] < threshold);
    }

    for (auto [w, h] : {std::pair{499, 400}, std::pair{333, 123}, std::pair{1200, 900}}) {
        SCOPED_TRACE(w);
        // Away from an exact half the values must agree without tolerance. The sizes miss the half
        // by one column, shrink unevenly, and enlarge.
        ASSERT_EQ(ImageScaleToGrey(&grey, &page, w, h), 0);
        const std::vector<int> general = GeneralRule(page, w, h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) ASSERT_EQ(grey.Row(j)[i], general[static_cast<size_t>(j * w + i)]) << i << "," << j;
    }
    EXPECT_EQ(ImageScaleToGrey(&grey, &page, 0, 10), IMAGE_BAD_ARGUMENT);
    EXPECT_FALSE(ImageReduce(&grey, 10, 10, 128));  // grey is not 1-bit
}

// ---- automatic threshold ----

// A grey page whose histogram is the given counts.
ImageRecord FromCounts(const std::vector<std::pair<int, int>>& counts)
{
    int total = 0;
    for (auto [level, n] : counts) total += n;
    // All pixels go into a single row as wide as the sum of the counts, which is why
    // ReferenceThreshold reads row 0 only.
    ImageRecord r;
    EXPECT_EQ(ImageCreate(&r, 1, total, IMAGE_GREY), 0);
    int x = 0;
    for (auto [level, n] : counts)
        for (int i = 0; i < n; ++i) r.Row(0)[x++] = BYTE(level);
    return r;
}

// The threshold written out from its formula, over raw pixel values.
int ReferenceThreshold(const ImageRecord& r)
{
    const int n = r.Width();
    double best = 0;
    int bestLevel = 0;
    // For each level t the page is redrawn with two greys, the mean of the pixels up to t and the
    // mean of those above. The level whose redrawn page correlates best with the original wins.
    for (int t = 0; t < 256; ++t) {
        double lowSum = 0, lowN = 0, highSum = 0, highN = 0;
        for (int x = 0; x < n; ++x) {
            const int g = r.Row(0)[x];
            if (g <= t) {
                lowSum += g;
                ++lowN;
            } else {
                highSum += g;
                ++highN;
            }
        }
        // An empty lower class counts as 0 and an empty upper one as 255, the same values
        // ImageClassMeans is expected to give.
        const double lo = lowN ? lowSum / lowN : 0, hi = (t == 255 || !highN) ? 255 : highSum / highN;
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (int x = 0; x < n; ++x) {
            const double g = r.Row(0)[x], two = g <= t ? lo : hi;
            sx += g;
            sy += two;
            sxx += g * g;
            syy += two * two;
            sxy += g * two;
        }
        const double v = sxx / n - (sx / n) * (sx / n), b = syy / n - (sy / n) * (sy / n);
        // On a uniform page, or when all pixels fall into one class, a variance is zero. The
        // correlation is then taken as 0 rather than divided by zero.
        const double rho = b * v <= 0 ? 0 : (sxy / n - sx / n * sy / n) / std::sqrt(b * v);
        // The margin keeps the lowest of equally good levels. With only 0 and 255 on the page,
        // levels 0 to 254 all split it alike, and level 0 must win.
        if (rho > best + 1e-12) {
            best = rho;
            bestLevel = t;
        }
    }
    // Level 0 gives 20, and level 240 would give 260 but is capped at 254.
    return std::min(bestLevel + 20, 254);
}

TEST(AutoThreshold, MatchesTheFormula)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> counts;
        int expected;  // -1: whatever the reference gives
    } cases[] = {
        {"uniform", {{90, 50}}, 20},
        {"black and white", {{0, 30}, {255, 70}}, 20},
        {"best level 240", {{240, 10}, {250, 10}}, 254},
        {"bimodal", {{40, 30}, {50, 20}, {180, 25}, {200, 25}}, -1},
        {"skewed", {{10, 5}, {30, 10}, {100, 60}, {110, 40}, {230, 5}}, -1},
        {"three peaks", {{20, 10}, {120, 30}, {220, 60}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageRecord page = FromCounts(c.counts);
        const int level = ImageAutoThreshold(&page);
        EXPECT_GE(level, 20);
        EXPECT_LE(level, 254);
        EXPECT_EQ(level, ReferenceThreshold(page));
        if (c.expected >= 0) {
            EXPECT_EQ(level, c.expected);
        }
    }
}

TEST(AutoThreshold, HistogramAndClassMeans)
{
    const ImageRecord page = FromCounts({{10, 1}, {20, 3}});
    double h[256], low[256], high[256];
    // The histogram holds shares, not counts: one pixel in four is 0.25.
    ImageHistogram(&page, h);
    EXPECT_DOUBLE_EQ(h[10], 0.25);
    EXPECT_DOUBLE_EQ(h[20], 0.75);
    ImageClassMeans(h, low, high);
    EXPECT_EQ(low[5], 0.0);
    // At level 5 all four pixels are above, so their mean is (10 + 3 * 20) / 4 = 17.5.
    EXPECT_EQ(high[5], 17.5);
    EXPECT_EQ(low[15], 10.0);
    EXPECT_EQ(high[15], 20.0);
    EXPECT_EQ(high[20], 255.0);
    EXPECT_EQ(high[255], 255.0);
    // Level 15 separates the two greys, so every pixel equals its class mean and the correlation
    // is 1 up to rounding.
    EXPECT_GT(ThresholdCorrelation(h, low, high, 15), 0.99);
}

} // namespace

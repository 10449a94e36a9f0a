/*
 * Checks drawing a bitmap with one colour treated as transparent. A small bitmap with two marked
 * pixels is drawn onto a plain background, and single pixels of the result are probed to show
 * which source pixel landed where. Invalid input must return false, while a valid call whose
 * source lies wholly outside the bitmap returns true and draws nothing.
 */
#include "platform/gdi/TransparentBitmap.h"

#include <gtest/gtest.h>

namespace shell_transparent_bitmap_test {

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kBack = RGB(0, 128, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A 4 x 4 bitmap of the key colour with red at (1, 1) and blue at (3, 3).
void MakeBall(CBitmap& bmp)
{
    ASSERT_TRUE(bmp.CreateBitmap(4, 4, kKey));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&bmp);
    mem.SetPixel(1, 1, kRed);
    mem.SetPixel(3, 3, kBlue);
    // A bitmap can be selected into one DC at a time, so it is released here before the drawing
    // code needs it.
    mem.SelectObject(old);
}

TEST(ShellTransparentBitmap, KeyColourLeavesTheDestinationAndTheBitmapStays)
{
    CBitmap ball;
    MakeBall(ball);
    struct Case {
        int x, y, w, h, xSrc, ySrc;
        CPoint probe;
        COLORREF expected;
    };
    // The source pixel is probe - (x, y) + (xSrc, ySrc). With offset (2, 2), probe (6, 6) reads
    // (3, 3), which is blue; with offset (-1, -1), probe (7, 7) reads (1, 1), which is red.
    const Case cases[] = {
        {5, 5, 4, 4, 0, 0, {6, 6}, kRed},     // opaque pixel drawn
        {5, 5, 4, 4, 0, 0, {5, 5}, kBack},    // key colour: destination unchanged
        {5, 5, 4, 4, 0, 0, {8, 8}, kBlue},
        {5, 5, 2, 2, 2, 2, {6, 6}, kBlue},    // source offset
        {5, 5, 4, 4, 1, 1, {5, 5}, kRed},
        {5, 5, 4, 4, 2, 2, {8, 8}, kBack},    // beyond the bitmap: unchanged
        {5, 5, 4, 4, -1, -1, {7, 7}, kRed},   // source starting left of the bitmap
        {5, 5, 4, 4, -1, -1, {5, 5}, kBack},
    };
    for (const Case& c : cases) {
        // A fresh background for each case, so a pixel drawn by an earlier one can't satisfy a
        // later probe.
        CImageDC dc(20, 20, kBack);
        EXPECT_TRUE(DrawTransparentBitmap(&dc, &ball, c.x, c.y, c.w, c.h, kKey, c.xSrc, c.ySrc));
        EXPECT_EQ(c.expected, dc.GetPixel(c.probe.x, c.probe.y)) << c.xSrc << "," << c.ySrc << " at " << c.probe.x;
    }
    EXPECT_EQ(kKey, ball.GetPixel(0, 0));
    EXPECT_EQ(kRed, ball.GetPixel(1, 1));
}

TEST(ShellTransparentBitmap, MissingPiecesDrawNothing)
{
    CBitmap ball;
    MakeBall(ball);
    CBitmap empty;
    CImageDC dc(10, 10, kBack);
    EXPECT_FALSE(DrawTransparentBitmap(nullptr, &ball, 0, 0, 4, 4, kKey, 0, 0));
    EXPECT_FALSE(DrawTransparentBitmap(&dc, nullptr, 0, 0, 4, 4, kKey, 0, 0));
    EXPECT_FALSE(DrawTransparentBitmap(&dc, &empty, 0, 0, 4, 4, kKey, 0, 0));
    EXPECT_FALSE(DrawTransparentBitmap(&dc, &ball, 0, 0, 0, 4, kKey, 0, 0));
    EXPECT_TRUE(DrawTransparentBitmap(&dc, &ball, 0, 0, 4, 4, kKey, 10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(kBack, dc.GetPixel(x, y));
}

}  // namespace

}  // namespace shell_transparent_bitmap_test

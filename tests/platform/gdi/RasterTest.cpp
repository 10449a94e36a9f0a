/*
 * Draws on in-memory surfaces and checks the pixels, boxes and return values that come back, so
 * that the drawing classes keep GDI's rules on edges, clipping, raster operations, blits and
 * device-independent bitmaps. A test makes its own surface, calls the drawing methods and reads
 * the result pixel by pixel with GetPixel, as a bounding box with InkBox, or as raw bytes with
 * CopyBits when nothing may have changed. Rectangles are half-open throughout: CRect(2, 3, 8, 9)
 * means columns 2 to 7 and rows 3 to 8. The tests share no state in memory, and those that write
 * PNG files use file names of their own.
 */
#include "platform/gdi/CDC.h"

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace raster_test {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A surface with a pattern of many colours, so that every raster operation shows.
void PaintPattern(CImageDC& dc)
{
    // The casts keep the low eight bits of each sum. Because 5 and 7 are odd, green alone tells
    // the row and red then tells the column, so no two pixels of a surface up to 256 by 256 share
    // a colour. The blit test depends on this: a pixel fetched from the wrong place cannot look
    // right by chance.
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x)
            dc.SetPixel(x, y, RGB(static_cast<BYTE>(x * 7 + y), static_cast<BYTE>(y * 5), static_cast<BYTE>((x ^ y) * 3)));
}

// The checksum that PNG chunks carry, worked out bit by bit, so that a test can alter a header and
// still give it a matching checksum.
uint32_t Crc32(const char* data, size_t n)
{
    // The register starts as all ones and is inverted at the end, as the PNG format requires.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= static_cast<unsigned char>(data[i]);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in just when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

}  // namespace

TEST(GdiRaster, LinesLeaveOutTheirLastPixelAndThinPensAreOnePixelWide)
{
    CImageDC dc(40, 40);
    dc.MoveTo(5, 10);
    dc.LineTo(15, 10);
    for (int x = 5; x < 15; ++x) EXPECT_EQ(dc.GetPixel(x, 10), kBlack) << x;
    EXPECT_EQ(dc.GetPixel(15, 10), kWhite);
    EXPECT_EQ(dc.GetPixel(10, 9), kWhite);
    EXPECT_EQ(dc.GetPixel(10, 11), kWhite);
    // The position moves to the end point although that pixel stays blank. A following LineTo
    // starts there and draws it, so joined segments paint each joint once, which matters for
    // exclusive-or drawing.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(15, 10));

    // A diagonal: one pixel per column, end left out.
    dc.MoveTo(20, 20);
    // Paints (20, 20) to (29, 29).
    dc.LineTo(30, 30);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(dc.GetPixel(20 + i, 20 + i), kBlack);
    EXPECT_EQ(dc.GetPixel(30, 30), kWhite);
    EXPECT_EQ(dc.GetPixel(21, 20), kWhite);
}

TEST(GdiRaster, RectangleFillsInsideThePenAndLeavesOutRightAndBottom)
{
    CImageDC dc(20, 20);
    CBrush red(RGB(255, 0, 0));
    dc.SelectObject(&red);
    dc.Rectangle(2, 3, 8, 9);
    // The right and bottom coordinates lie outside the shape, so the outline's last corner is at
    // (7, 8), not (8, 9).
    EXPECT_EQ(InkBox(dc, 20, 20), CRect(2, 3, 8, 9));
    EXPECT_EQ(dc.GetPixel(2, 3), kBlack);   // outline
    EXPECT_EQ(dc.GetPixel(7, 8), kBlack);
    EXPECT_EQ(dc.GetPixel(4, 5), RGB(255, 0, 0));  // inside

    // Without a pen the filled area ends one pixel short, as in GDI.
    CImageDC bare(20, 20);
    bare.SelectObject(&red);
    bare.SelectStockObject(NULL_PEN);
    bare.Rectangle(2, 3, 8, 9);
    // Leaving out the pen costs one more column and row: the fill covers columns 2 to 6 and rows 3
    // to 7.
    EXPECT_EQ(InkBox(bare, 20, 20), CRect(2, 3, 7, 8));

    // FillRect covers exactly the half-open rectangle, whatever the drawing mode.
    CImageDC fill(20, 20);
    // If FillRect obeyed this mode, red over white would come out as RGB(0, 255, 255), and the
    // check for plain red below would fail.
    fill.SetROP2(R2_XORPEN);
    const CRect r(4, 4, 9, 6);
    fill.FillRect(&r, &red);
    EXPECT_EQ(InkBox(fill, 20, 20), r);
    EXPECT_EQ(fill.GetPixel(4, 4), RGB(255, 0, 0));
}

TEST(GdiRaster, DotPenDrawsGapsAndWidePenDrawsSolid)
{
    CImageDC dc(60, 20);
    CPen dot(PS_DOT, 0, kBlack);
    dc.SelectObject(&dot);
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(0, 5);
    // The end point is one past the last column, and lines leave out their end, so the line spans
    // columns 0 to 59 exactly.
    dc.LineTo(60, 5);
    int on = 0;
    for (int x = 0; x < 60; ++x) on += dc.GetPixel(x, 5) == kBlack;
    // The bounds accept 21 to 39 dark pixels of 60. They leave the exact dot pattern open but fail
    // for a solid line and for an almost empty one.
    EXPECT_GT(on, 20);
    EXPECT_LT(on, 40);

    CPen wide(PS_DASH, 3, kBlack);  // wider than one pixel: styles draw solid
    dc.SelectObject(&wide);
    dc.MoveTo(5, 12);
    dc.LineTo(50, 12);
    for (int x = 5; x < 50; ++x) EXPECT_EQ(dc.GetPixel(x, 12), kBlack) << x;
    // A pen three pixels wide on row 12 covers rows 11 to 13. Column 20 is far from both ends, so
    // the shape of the line's ends has no influence here.
    EXPECT_EQ(dc.GetPixel(20, 11), kBlack);
    EXPECT_EQ(dc.GetPixel(20, 13), kBlack);
    EXPECT_EQ(dc.GetPixel(20, 9), kWhite);
}

TEST(GdiRaster, ViewportOriginMovesDrawingAndConvertsPoints)
{
    CImageDC dc(30, 30);
    dc.SetViewportOrg(10, 5);
    CPoint p(2, 3);
    dc.LPtoDP(&p);
    EXPECT_EQ(p, CPoint(12, 8));
    CRect r(0, 0, 4, 4);
    dc.LPtoDP(&r);
    EXPECT_EQ(r, CRect(10, 5, 14, 9));
    dc.DPtoLP(&r);
    EXPECT_EQ(r, CRect(0, 0, 4, 4));
    dc.SetPixel(1, 1, kBlack);
    EXPECT_EQ(dc.GetPixel(1, 1), kBlack);
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    // The surface is 0 to 30 in device pixels. Taking away the viewport origin (10, 5) gives -10
    // to 20 across and -5 to 25 down.
    EXPECT_EQ(CRect(box), CRect(-10, -5, 20, 25));  // the surface in logical coordinates
    // With the origin back at zero, logical and device coordinates are equal, so InkBox reports
    // where the pixel really lies: (1, 1) + (10, 5) = (11, 6).
    dc.SetViewportOrg(0, 0);
    EXPECT_EQ(InkBox(dc, 30, 30, kWhite), CRect(11, 6, 12, 7));
}

// Device = logical - window origin + viewport origin, for drawing and for the conversions.
TEST(GdiRaster, WindowAndViewportOriginsCombine)
{
    CImageDC dc(30, 30);
    dc.SetWindowOrg(5, 2);
    dc.SetViewportOrg(10, 0);
    // OffsetViewportOrg returns the origin as it was before the move; the new one is (11, 3).
    EXPECT_EQ(dc.OffsetViewportOrg(1, 3), CPoint(10, 0));
    CPoint p(5, 2);
    dc.LPtoDP(&p);
    EXPECT_EQ(p, CPoint(11, 3));
    dc.DPtoLP(&p);
    EXPECT_EQ(p, CPoint(5, 2));
    // Lands on device pixel (6 - 5 + 11, 4 - 2 + 3) = (12, 5).
    dc.SetPixel(6, 4, kBlack);
    dc.SetViewportOrg(0, 0);
    dc.SetWindowOrg(0, 0);
    EXPECT_EQ(InkBox(dc, 30, 30), CRect(12, 5, 13, 6));
}

TEST(GdiRaster, UnionClipOfTwoStripsLeavesEverythingElseUntouched)
{
    CImageDC dc(50, 30);
    PaintPattern(dc);
    const std::vector<BYTE> before = dc.CopyBits();
    dc.SetViewportOrg(3, 0);  // clip regions are device coordinates; the viewport must not move them

    CRgn clip, a, b;
    // The region has to exist before CombineRgn can store a result in it. Here it also serves as
    // the empty clip of the first check.
    clip.CreateRectRgn(0, 0, 0, 0);
    dc.SelectClipRgn(&clip);  // an empty clip draws nothing
    CBrush black(kBlack);
    // Large enough to cover the whole surface even after the viewport shift: in device pixels it
    // runs from -7 to 103 across.
    const CRect all(-10, -10, 100, 100);
    dc.FillRect(&all, &black);
    EXPECT_EQ(dc.CopyBits(), before);

    a.CreateRectRgn(5, 0, 10, 30);
    b.CreateRectRgn(20, 0, 26, 30);
    EXPECT_EQ(clip.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(dc.SelectClipRgn(&clip), COMPLEXREGION);
    dc.FillRect(&all, &black);
    dc.SelectObject(&black);
    dc.Ellipse(-3, 0, 47, 30);
    dc.MoveTo(-3, 15);
    dc.LineTo(47, 15);

    const std::vector<BYTE> after = dc.CopyBits();
    const int stride = dc.GetStride();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            // x is a device column here, as the strips are. GetPixel takes logical coordinates,
            // hence the x - 3 below.
            const bool inside = (x >= 5 && x < 10) || (x >= 20 && x < 26);
            const size_t at = static_cast<size_t>(y) * stride + x * 4;
            if (inside) {
                EXPECT_EQ(dc.GetPixel(x - 3, y), kBlack) << x << "," << y;
            } else {
                // Compares the four raw bytes of the pixel, so a change in the byte that a
                // COLORREF does not show is caught as well.
                ASSERT_EQ(0, std::memcmp(&after[at], &before[at], 4)) << x << "," << y;
            }
        }
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), COMPLEXREGION);
    // The strips together span device columns 5 to 26, and 3 less gives 2 to 23. The box includes
    // the gap between the strips, which is why PtVisible can still say no inside it: logical 12 is
    // device 15, in neither strip.
    EXPECT_EQ(CRect(box), CRect(2, 0, 23, 30));  // logical
    EXPECT_FALSE(dc.PtVisible(12, 5));
    EXPECT_TRUE(dc.PtVisible(2, 5));

    dc.SelectClipRgn(nullptr);
    dc.FillRect(&all, &black);
    // Logical column 0 is device column 3, outside both strips, so it can turn black only once the
    // clip is gone.
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
}

TEST(GdiRaster, ClipRectanglesCombineWithTheClipRegion)
{
    CImageDC dc(100, 100);
    dc.SetViewportOrg(10, 0);
    // These two calls take logical coordinates, unlike SelectClipRgn, whose region is in device
    // pixels and is not moved by the viewport.
    dc.IntersectClipRect(0, 0, 50, 50);   // device 10..60
    dc.ExcludeClipRect(20, 20, 30, 30);   // device 30..40 cut out
    struct Case { int x, y; bool visible; };
    // The points sit on either side of the edges: (49, 49) is the last visible pixel and 50 is
    // already outside, while (19, 25) lies just left of the hole.
    const Case cases[] = {
        {0, 0, true}, {-1, 0, false}, {49, 49, true}, {50, 10, false}, {25, 25, false}, {19, 25, true},
    };
    for (const Case& c : cases) EXPECT_EQ(dc.PtVisible(c.x, c.y) != 0, c.visible) << c.x << "," << c.y;
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), COMPLEXREGION);
    // A hole inside the rectangle does not shrink the clip box; it only makes the region complex.
    EXPECT_EQ(CRect(box), CRect(0, 0, 50, 50));
    EXPECT_EQ(dc.SelectClipRgn(nullptr), SIMPLEREGION);
    EXPECT_TRUE(dc.PtVisible(-10, 0));
    // A clip region larger than the surface: what lies past the surface is still not visible.
    CRgn wide;
    wide.CreateRectRgn(0, 0, 200, 200);
    dc.SelectClipRgn(&wide);
    EXPECT_TRUE(dc.PtVisible(89, 10));   // device 99
    EXPECT_FALSE(dc.PtVisible(90, 10));  // device 100
}

TEST(GdiRaster, PatBltTakesNegativeSizesAndANullBrushDrawsNothing)
{
    CImageDC dc(20, 20);
    CBrush red(RGB(255, 0, 0));
    dc.SelectObject(&red);
    // Negative sizes extend left and up from the start point, which is itself left out: columns 6
    // to 9 and rows 7 to 9.
    dc.PatBlt(10, 10, -4, -3, PATCOPY);
    EXPECT_EQ(InkBox(dc, 20, 20), CRect(6, 7, 10, 10));
    dc.SelectStockObject(NULL_BRUSH);
    const std::vector<BYTE> before = dc.CopyBits();
    dc.PatBlt(0, 0, 20, 20, PATCOPY);
    EXPECT_EQ(dc.CopyBits(), before);
    dc.PatBlt(0, 0, 20, 20, DSTINVERT);  // needs no brush
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
}

TEST(GdiRaster, RegionCombinations)
{
    CRgn a, b, out;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 5, 15, 15);
    out.CreateRectRgn(0, 0, 0, 0);
    struct Case { int mode; int kind; CRect box; bool in7_7; bool in2_2; bool in12_12; };
    // The probes tell the modes apart: (7, 7) lies in both squares, (2, 2) only in the first and
    // (12, 12) only in the second. RGN_DIFF keeps an L-shaped rest of the first square, so its box
    // is still the full 0 to 10 although (7, 7) is gone.
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, CRect(5, 5, 10, 10), true, false, false},
        {RGN_OR, COMPLEXREGION, CRect(0, 0, 15, 15), true, true, true},
        {RGN_XOR, COMPLEXREGION, CRect(0, 0, 15, 15), false, true, true},
        {RGN_DIFF, COMPLEXREGION, CRect(0, 0, 10, 10), false, true, false},
        {RGN_COPY, SIMPLEREGION, CRect(0, 0, 10, 10), true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(out.CombineRgn(&a, &b, c.mode), c.kind) << c.mode;
        RECT box;
        out.GetRgnBox(&box);
        EXPECT_EQ(CRect(box), c.box) << c.mode;
        CImageDC dc(20, 20);
        // PtVisible answers for a device context, so the result is tested by using it as the clip
        // of a fresh surface that is larger than both squares.
        dc.SelectClipRgn(&out);
        EXPECT_EQ(dc.PtVisible(7, 7) != 0, c.in7_7) << c.mode;
        EXPECT_EQ(dc.PtVisible(2, 2) != 0, c.in2_2) << c.mode;
        EXPECT_EQ(dc.PtVisible(12, 12) != 0, c.in12_12) << c.mode;
    }
    CRgn far;
    far.CreateRectRgn(50, 50, 60, 60);
    EXPECT_EQ(out.CombineRgn(&a, &far, RGN_AND), NULLREGION);
    // Combining with RGN_OR needs a second region, so a null one is an error, as is an unknown
    // mode.
    EXPECT_EQ(out.CombineRgn(&a, nullptr, RGN_OR), RGN_ERROR);
    EXPECT_EQ(out.CombineRgn(&a, &b, 99), RGN_ERROR);
}

TEST(GdiRaster, XorDrawingTwiceRestoresTheSurfaceByteForByte)
{
    CImageDC dc(80, 60);
    PaintPattern(dc);
    const std::vector<BYTE> before = dc.CopyBits();

    CPen grey(PS_SOLID, 0, RGB(0x80, 0x80, 0x80));
    CPen wide(PS_SOLID, 3, RGB(0x12, 0x34, 0x56));
    CPen dashed(PS_DASH, 0, RGB(0xFF, 0x00, 0xFF));
    CBrush greyBrush(RGB(0x80, 0x80, 0x80));
    CRgn strip;
    strip.CreateRectRgn(0, 0, 70, 60);
    // Exclusive-or with the same value twice gives back the old value, also where shapes overlap,
    // provided both passes touch the same pixels. The lambda therefore ends with the clip removed:
    // were the strip still selected, the second pass would miss columns 70 and up, where the
    // dashed line and the curve also draw, and leave traces there.
    auto draw = [&] {
        dc.SetROP2(R2_XORPEN);
        dc.SelectObject(&greyBrush);
        dc.SelectObject(&grey);
        dc.Ellipse(10, 10, 19, 19);  // the insertion marker: 9 x 9
        dc.Rectangle(30, 5, 60, 25);
        const POINT tri[3] = {{5, 40}, {40, 55}, {12, 58}};
        dc.Polygon(tri, 3);
        dc.SelectObject(&dashed);
        dc.MoveTo(0, 30);
        dc.LineTo(79, 31);
        dc.SelectObject(&wide);
        const POINT bez[4] = {{40, 40}, {50, 20}, {70, 60}, {78, 35}};
        dc.PolyBezier(bez, 4);
        // From here the drawing mode is plain copying, so PATINVERT and InvertRect have to do the
        // exclusive-or or inversion by themselves.
        dc.SetROP2(R2_COPYPEN);
        // The drag rectangle: PATINVERT of a grey brush over a clip region.
        dc.SelectClipRgn(&strip);
        dc.PatBlt(20, 20, 55, 30, PATINVERT);
        dc.SelectClipRgn(nullptr);
        dc.InvertRect(CRect(1, 1, 6, 6));
    };
    draw();
    const std::vector<BYTE> once = dc.CopyBits();
    // Guards the final comparison, which would also hold if nothing had been drawn at all.
    EXPECT_NE(once, before);
    draw();
    EXPECT_EQ(dc.CopyBits(), before);

    // A black outline in exclusive-or leaves the surface as it was.
    CImageDC plain(20, 20);
    plain.SetROP2(R2_XORPEN);
    // Black is zero in every channel, so the outline changes nothing in exclusive-or. The brush
    // has to be out of the way, since a fill in any other colour would change the inside.
    plain.SelectStockObject(NULL_BRUSH);
    const std::vector<BYTE> white = plain.CopyBits();
    plain.Rectangle(2, 2, 15, 15);
    EXPECT_EQ(plain.CopyBits(), white);
}

TEST(GdiRaster, InsertMarkerEllipseIsNineByNine)
{
    CImageDC dc(30, 30);
    CBrush grey(RGB(0x80, 0x80, 0x80));
    dc.SelectObject(&grey);
    dc.Ellipse(10, 10, 19, 19);
    EXPECT_EQ(InkBox(dc, 30, 30), CRect(10, 10, 19, 19));
    EXPECT_EQ(dc.GetPixel(14, 14), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(dc.GetPixel(10, 14), kBlack);
    EXPECT_EQ(dc.GetPixel(10, 10), kWhite);  // round, not square
}

TEST(GdiRaster, BlitsCopyStretchAndSkipTheTransparentColour)
{
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(4, 4, kWhite));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    // SelectObject hands back the bitmap that was selected before. It is kept so that it can be
    // put back at the end, before bmp is destroyed.
    CBitmap* old = mem.SelectObject(&bmp);
    ASSERT_NE(old, nullptr);
    mem.SetPixel(1, 1, RGB(255, 0, 0));
    mem.SetPixel(2, 2, RGB(0, 0, 255));

    CImageDC dc(20, 20, RGB(0, 255, 0));
    EXPECT_TRUE(dc.BitBlt(5, 5, 4, 4, &mem, 0, 0, SRCCOPY));
    EXPECT_EQ(dc.GetPixel(6, 6), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 5), kWhite);
    // The copy covers pixels 5 to 8 each way, so (9, 9) still has the green background.
    EXPECT_EQ(dc.GetPixel(9, 9), RGB(0, 255, 0));

    CImageDC t(20, 20, RGB(0, 255, 0));
    EXPECT_TRUE(t.TransparentBlt(0, 0, 4, 4, &mem, 0, 0, 4, 4, kWhite));
    // White is the colour to skip, so the green beneath shows through wherever the source is
    // white.
    EXPECT_EQ(t.GetPixel(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(t.GetPixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(t.GetPixel(2, 2), RGB(0, 0, 255));

    CImageDC s(20, 20);
    EXPECT_TRUE(s.StretchBlt(0, 0, 8, 8, &mem, 0, 0, 4, 4, SRCCOPY));
    // At twice the size, source pixel (1, 1) fills 2 to 3 each way and (2, 2) fills 4 to 5.
    EXPECT_EQ(s.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(s.GetPixel(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(s.GetPixel(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(s.GetPixel(1, 1), kWhite);

    // SRCINVERT twice restores; a blit from nothing fails.
    const std::vector<BYTE> before = dc.CopyBits();
    dc.BitBlt(3, 3, 4, 4, &mem, 0, 0, SRCINVERT);
    dc.BitBlt(3, 3, 4, 4, &mem, 0, 0, SRCINVERT);
    EXPECT_EQ(dc.CopyBits(), before);
    EXPECT_FALSE(dc.BitBlt(0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
    mem.SelectObject(old);
}

TEST(GdiRaster, BlitsWithinOneSurfaceMoveThePixelsInEveryDirection)
{
    // A scroll copies a surface onto itself: every pixel comes from the source as it was before
    // the copy; pixels the source does not have, and pixels outside the clip, stay as they were.
    constexpr int kW = 40, kH = 30;
    struct Case {
        const char* name;
        int dx, dy;
        CRect source;
        bool twoClipStrips;
    };
    // The directions matter because source and destination overlap. Moving down by 5 with a plain
    // top-to-bottom copy would read rows already overwritten, and rows 0 to 4 would repeat down
    // the surface.
    const Case cases[] = {
        {"down", 0, 5, CRect(0, 0, kW, kH), false},
        {"up", 0, -5, CRect(0, 0, kW, kH), false},
        {"right", 7, 0, CRect(0, 0, kW, kH), false},
        {"left", -7, 0, CRect(0, 0, kW, kH), false},
        {"down and right", 3, 4, CRect(2, 1, 30, 25), false},
        {"up and left", -3, -4, CRect(5, 6, 38, 29), false},
        {"source partly off the surface", 4, 3, CRect(-6, -2, 30, 20), false},
        {"a clip of two strips", 0, 5, CRect(0, 0, kW, kH), true},
        {"a clip of two strips, sideways", -6, 0, CRect(0, 0, kW, kH), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second surface gets the same pattern and is never drawn on again, so it keeps the
        // source as it was before the copy.
        CImageDC dc(kW, kH), before(kW, kH);
        PaintPattern(dc);
        PaintPattern(before);
        CRgn clip, a, b;
        if (c.twoClipStrips) {
            clip.CreateRectRgn(0, 0, 0, 0);
            a.CreateRectRgn(5, 0, 12, kH);
            b.CreateRectRgn(20, 3, 31, 27);
            clip.CombineRgn(&a, &b, RGN_OR);
            dc.SelectClipRgn(&clip);
        }
        const CRect dest(c.source.left + c.dx, c.source.top + c.dy, c.source.right + c.dx, c.source.bottom + c.dy);
        EXPECT_TRUE(dc.BitBlt(dest.left, dest.top, dest.Width(), dest.Height(), &dc, c.source.left, c.source.top, SRCCOPY));
        dc.SelectClipRgn(nullptr);  // GetPixel reads inside the clip only
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool clipped = c.twoClipStrips && !((x >= 5 && x < 12) || (x >= 20 && x < 31 && y >= 3 && y < 27));
                const int sx = x - c.dx, sy = y - c.dy;
                // A pixel is expected to change only if it is in the destination, inside the clip,
                // and has a source pixel on the surface. For the source partly off the surface,
                // columns 0 to 3 would come from columns -4 to -1, so they keep their old colour.
                const bool moved = dest.PtInRect(CPoint(x, y)) && !clipped && sx >= 0 && sx < kW && sy >= 0 && sy < kH;
                const COLORREF expected = moved ? before.GetPixel(sx, sy) : before.GetPixel(x, y);
                // The counter goes up for each wrong pixel, but only the first three are reported
                // one by one, so a failed blit does not flood the log.
                if (dc.GetPixel(x, y) != expected && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GdiRaster, PngRoundTrip)
{
    CImageDC dc(16, 8);
    PaintPattern(dc);
    const std::string path = TestOutputDir() + "/gdi_roundtrip.png";
    ASSERT_TRUE(dc.SaveAsPng(path));
    CBitmap back;
    ASSERT_TRUE(back.LoadPng(path));
    EXPECT_EQ(back.GetSize(), CSize(16, 8));
    // The pattern gives each pixel its own colour, so swapped channels, rows or columns would
    // show.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(back.GetPixel(x, y), dc.GetPixel(x, y));
    EXPECT_FALSE(back.LoadPng(TestOutputDir() + "/no-such-file.png"));
}

TEST(GdiRaster, CorruptPngFilesAreRefused)
{
    const std::string good = TestOutputDir() + "/gdi_corrupt_source.png";
    CImageDC dc(8, 8);
    ASSERT_TRUE(dc.SaveAsPng(good));
    std::string bytes;
    {
        FILE* f = std::fopen(good.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    std::string badCrc = bytes;
    // After the 8-byte signature, the header chunk has its length at 8, its type at 12, its data
    // at 16 to 28 and its checksum at 29 to 32. Byte 30 is thus part of the stored checksum.
    badCrc[30] ^= 0x5A;  // inside the header chunk
    std::string hugeHeader = bytes;
    // Width and height are big-endian at 16 and 20, each 00 00 00 08 at first. Setting the third
    // byte makes 0x7F08, which is 32520, or over a thousand million pixels in all.
    hugeHeader[18] = '\x7F';  // width 0x7F08 and height 0x7F08, a valid header ...
    hugeHeader[22] = '\x7F';  // ... of too many pixels to decode
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12. Without a
    // new one, the file would be refused for its checksum and the size limit would go untested.
    const uint32_t crc = Crc32(hugeHeader.data() + 12, 17);
    for (int i = 0; i < 4; ++i) hugeHeader[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    const struct { const char* name; std::string data; } cases[] = {
        {"empty", ""},
        {"signature only", bytes.substr(0, 8)},
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"bad header crc", badCrc},
        {"huge width", hugeHeader},
        {"not a png", std::string(200, 'x')},
    };
    for (const auto& c : cases) {
        const std::string path = TestOutputDir() + "/gdi_corrupt.png";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.data.data(), 1, c.data.size(), f);
        std::fclose(f);
        // A fresh bitmap for each file, so the null handle below shows that a refused load leaves
        // no bitmap behind.
        CBitmap bmp;
        EXPECT_FALSE(bmp.LoadPng(path)) << c.name;
        EXPECT_EQ(bmp.GetSafeHandle(), nullptr) << c.name;
    }
}

namespace {

// A bottom-up 1-bit image of 16 x 4 with a black (palette 0) column at x = 5 and a black top row.
struct OneBitImage {
    // The palette has to follow the header directly, because Info() passes this struct off as a
    // BITMAPINFO, which has that layout.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD palette[2];
    } info;
    BYTE bits[4 * 4] = {};  // rows of 16 bits padded to 32
    OneBitImage()
    {
        info.header.biWidth = 16;
        info.header.biHeight = 4;
        info.header.biBitCount = 1;
        info.palette[0] = RGBQUAD{0, 0, 0, 0};
        info.palette[1] = RGBQUAD{255, 255, 255, 0};
        for (int row = 0; row < 4; ++row) {  // row 0 is the bottom row
            BYTE* r = bits + row * 4;
            // Sets the 16 pixels to palette entry 1, white. The two padding bytes stay zero.
            r[0] = r[1] = 0xFF;
            if (row == 3) r[0] = r[1] = 0x00;  // the top row is black
            // The highest bit is the leftmost pixel, so x = 5 is 0x80 >> 5 = 0x04, and clearing it
            // turns 0xFF into 0xFB.
            r[0] &= static_cast<BYTE>(~(0x80 >> 5));
        }
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&info); }
};

}  // namespace

TEST(GdiRaster, DibRowsRunBottomUpAndSourceRectanglesCountFromTheBottom)
{
    const OneBitImage img;
    CImageDC dc(30, 20, RGB(0, 0, 255));
    // Returns the number of rows copied. The image covers columns 2 to 17 and rows 3 to 6, so the
    // blue pixels checked at (1, 3) and (2, 7) are just outside it.
    EXPECT_EQ(dc.SetDIBitsToDevice(2, 3, 16, 4, 0, 0, 0, 4, img.bits, img.Info(), DIB_RGB_COLORS), 4);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(dc.GetPixel(2 + x, 3), kBlack) << x;  // top row
    EXPECT_EQ(dc.GetPixel(2 + 5, 5), kBlack);
    EXPECT_EQ(dc.GetPixel(2 + 4, 5), kWhite);
    EXPECT_EQ(dc.GetPixel(2 + 4, 6), kWhite);
    EXPECT_EQ(dc.GetPixel(1, 3), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 7), RGB(0, 0, 255));

    // The lower two rows only: the source's lower-left corner is (0, 0), height 2.
    CImageDC part(30, 20, RGB(0, 0, 255));
    part.SetDIBitsToDevice(0, 0, 16, 2, 0, 0, 0, 4, img.bits, img.Info(), DIB_RGB_COLORS);
    // Would be black if the source rectangle were counted from the top, since the image's top row
    // is black.
    EXPECT_EQ(part.GetPixel(0, 0), kWhite);
    EXPECT_EQ(part.GetPixel(5, 1), kBlack);
    EXPECT_EQ(part.GetPixel(0, 2), RGB(0, 0, 255));
    // The upper two rows: lower-left corner at row 2 from the bottom.
    CImageDC upper(30, 20, RGB(0, 0, 255));
    upper.SetDIBitsToDevice(0, 0, 16, 2, 0, 2, 0, 4, img.bits, img.Info(), DIB_RGB_COLORS);
    EXPECT_EQ(upper.GetPixel(0, 0), kBlack);
    EXPECT_EQ(upper.GetPixel(0, 1), kWhite);

    // A 24-bit top-down image.
    struct {
        BITMAPINFOHEADER header;
    } info24;
    info24.header.biWidth = 2;
    // A negative height means that the first row in memory is the top one.
    info24.header.biHeight = -2;
    info24.header.biBitCount = 24;
    // Pixels are stored blue, green, red, and each row of 6 bytes is padded to 8. The last pixel,
    // 1, 2, 3, therefore reads back as RGB(3, 2, 1).
    const BYTE px[2 * 8] = {0, 0, 255, 0, 255, 0, 0, 0, /* row 2 */ 255, 0, 0, 1, 2, 3, 0, 0};
    CImageDC c(4, 4);
    EXPECT_EQ(c.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, px, reinterpret_cast<const BITMAPINFO*>(&info24),
                              DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.GetPixel(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(c.GetPixel(0, 1), RGB(0, 0, 255));
    EXPECT_EQ(c.GetPixel(1, 1), RGB(3, 2, 1));
}

TEST(GdiRaster, RefusedDibHeaders)
{
    OneBitImage img;
    CImageDC dc(20, 20);
    struct Case { const char* name; void (*spoil)(BITMAPINFOHEADER&); };
    const Case cases[] = {
        {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }},
        {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
        {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"no height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
        {"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
    };
    for (const Case& c : cases) {
        // Starts from a good image each time, so that a refusal can come only from the one field
        // spoiled.
        OneBitImage bad;
        c.spoil(bad.info.header);
        EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 16, 4, 0, 0, 0, 4, bad.bits, bad.Info(), DIB_RGB_COLORS), 0) << c.name;
        EXPECT_EQ(dc.StretchDIBits(0, 0, 8, 2, 0, 0, 16, 4, bad.bits, bad.Info(), DIB_RGB_COLORS, SRCCOPY), 0) << c.name;
    }
    EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 16, 4, 0, 0, 0, 4, nullptr, img.Info(), DIB_RGB_COLORS), 0);
    // The surface is shared by the whole test, so one look at the end shows that no refused call
    // drew anything.
    EXPECT_EQ(InkBox(dc, 20, 20), CRect());
}

TEST(GdiRaster, ShrinkingKeepsThinBlackLinesInTheDefaultStretchMode)
{
    const OneBitImage img;  // black column at x = 5 (odd: nearest-pixel shrinking by 2 drops it)
    CImageDC dc(20, 20);
    dc.StretchDIBits(0, 0, 8, 2, 0, 0, 16, 4, img.bits, img.Info(), DIB_RGB_COLORS, SRCCOPY);
    // Target column 2 stands for source columns 4 and 5. The default mode combines them so that
    // black wins, and the line survives.
    EXPECT_EQ(dc.GetPixel(2, 1), kBlack);
    EXPECT_EQ(dc.GetPixel(1, 1), kWhite);
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);

    CImageDC plain(20, 20);
    EXPECT_EQ(plain.SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);
    plain.StretchDIBits(0, 0, 8, 2, 0, 0, 16, 4, img.bits, img.Info(), DIB_RGB_COLORS, SRCCOPY);
    // COLORONCOLOR drops pixels instead of combining them. Column 4, which is white, is kept and
    // the black column 5 is lost.
    EXPECT_EQ(plain.GetPixel(2, 1), kWhite);

    // StretchBlt from a memory DC follows the same mode.
    CImageDC src(16, 4);
    src.SetDIBitsToDevice(0, 0, 16, 4, 0, 0, 0, 4, img.bits, img.Info(), DIB_RGB_COLORS);
    CImageDC shrunk(20, 20);
    shrunk.StretchBlt(0, 0, 8, 2, &src, 0, 0, 16, 4, SRCCOPY);
    EXPECT_EQ(shrunk.GetPixel(2, 1), kBlack);
    shrunk.SetStretchBltMode(HALFTONE);
    shrunk.StretchBlt(10, 0, 8, 2, &src, 0, 0, 16, 4, SRCCOPY);
    // Target pixel (2, 1), drawn 10 to the right, averages source columns 4 and 5 over the lower
    // two rows: 2 x 255 / 4 = 127.5, cut to 127.
    EXPECT_EQ(shrunk.GetPixel(12, 1), RGB(127, 127, 127));  // two black pixels of four
}

TEST(GdiRaster, FocusRectTwiceRestoresAnd3dRectFramesInTwoColours)
{
    CImageDC dc(30, 30);
    PaintPattern(dc);
    const std::vector<BYTE> before = dc.CopyBits();
    const CRect r(3, 4, 20, 25);
    dc.DrawFocusRect(&r);
    EXPECT_NE(dc.CopyBits(), before);
    dc.DrawFocusRect(&r);
    EXPECT_EQ(dc.CopyBits(), before);

    CImageDC f(30, 30);
    f.Draw3dRect(&r, RGB(255, 255, 255), RGB(0, 0, 0));
    f.Draw3dRect(CRect(5, 5, 10, 10), RGB(10, 10, 10), RGB(20, 20, 20));
    EXPECT_EQ(f.GetPixel(5, 5), RGB(10, 10, 10));
    // The second colour takes the right column and bottom row in full, including the corners at
    // the top right and bottom left.
    EXPECT_EQ(f.GetPixel(9, 5), RGB(20, 20, 20));
    EXPECT_EQ(f.GetPixel(5, 9), RGB(20, 20, 20));
    EXPECT_EQ(f.GetPixel(6, 6), kWhite);
    // The first frame's white top and left edges do not count as ink. Its black right column
    // starts at row 4 and its black bottom row at column 3, so the box still has the full size.
    EXPECT_EQ(InkBox(f, 30, 30, kWhite), CRect(3, 4, 20, 25));
}

TEST(GdiRaster, SurfaceDCDrawsOnItsBitmapAndKeepsIt)
{
    // Declared before the device context, so it is destroyed after the context that draws on it.
    CBitmap window;
    ASSERT_TRUE(window.CreateBitmap(10, 10, kWhite));
    CDC dc;
    ASSERT_TRUE(dc.AttachSurface(&window));
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 10);
    dc.SetPixel(3, 4, kBlack);
    EXPECT_EQ(window.GetPixel(3, 4), kBlack);
    CBitmap other;
    other.CreateBitmap(5, 5);
    EXPECT_EQ(dc.SelectObject(&other), nullptr);  // not a memory DC
    EXPECT_FALSE(dc.AttachSurface(nullptr));
}

TEST(GdiRaster, MulDivRoundsHalfAwayFromZero)
{
    struct Case { LONG n, num, den, want; };
    // Each sign combination of 7 / 2 = 3.5 rounds to 4 or -4. A zero divisor gives -1, and
    // 2000000000 x 2 shows that the product may exceed 32 bits as long as the result fits.
    const Case cases[] = {{10, 10, 9, 11}, {7, 1, 2, 4}, {-7, 1, 2, -4}, {7, -1, 2, -4}, {-7, -1, -2, -4},
                          {100, 3, 7, 43}, {5, 3, 0, -1}, {2000000000, 2, 4, 1000000000}};
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << "*" << c.num << "/" << c.den;
}

TEST(GdiRaster, HorizontalGradientRunsFromTheLeftColourToTheRightColour)
{
    CImageDC dc(20, 10);
    TRIVERTEX v[2];
    // Vertex colours have 16 bits a channel with the visible value in the high byte, hence the
    // shift by 8.
    v[0].x = 2; v[0].y = 1; v[0].Red = 0;          v[0].Green = 0; v[0].Blue = 255 << 8;
    v[1].x = 12; v[1].y = 5; v[1].Red = 255 << 8;  v[1].Green = 0; v[1].Blue = 0;
    GRADIENT_RECT r{0, 1};
    ASSERT_TRUE(GradientFill(dc.GetSafeHdc(), v, 2, &r, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(11, 4), RGB(255, 0, 0));
    EXPECT_EQ(InkBox(dc, 20, 10), CRect(2, 1, 12, 5));
    // Halfway across, both colours should be near half strength. The loose bounds allow for
    // different ways of rounding the steps.
    const COLORREF mid = dc.GetPixel(7, 2);
    EXPECT_GT(GetRValue(mid), 100);
    EXPECT_GT(GetBValue(mid), 80);
    // Index 2 is past the end of the two vertices, so the call must fail instead of reading beyond
    // the array.
    GRADIENT_RECT bad{0, 2};
    EXPECT_FALSE(dc.GradientFill(v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
    EXPECT_FALSE(dc.GradientFill(v, 2, &r, 1, GRADIENT_FILL_TRIANGLE));
    EXPECT_EQ(CDC::FromHandle(dc.GetSafeHdc()), &dc);
    EXPECT_EQ(CDC::FromHandle(nullptr), nullptr);
}

// Points at the ends of the int range (a corrupt score can make them) draw nothing on the surface
// and never overflow: text moved by its extent, ascent or descent, and rectangles given by a size.
TEST(GdiRaster, CoordinatesAtTheEndsOfTheIntRangeDrawNothing)
{
    CImageDC dc(40, 40);
    PaintPattern(dc);
    const std::vector<BYTE> before = dc.CopyBits();
    CFont font;
    const LOGFONT lf = MakeLogFont("Arial", 20);
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    CBrush black(kBlack);
    dc.SelectObject(&black);
    // The lowest int is written as a difference because 2147483648 does not fit an int as a
    // literal.
    constexpr int kMax = 0x7FFFFFFF, kMin = -kMax - 1;
    // The alignments shift the text in different directions: left-aligned text runs past kMax,
    // while right-aligned text at kMin would start below the range.
    for (UINT align : {TA_TOP | TA_LEFT, TA_BASELINE | TA_CENTER, TA_BOTTOM | TA_RIGHT}) {
        dc.SetTextAlign(align);
        for (int at : {kMax, kMin}) EXPECT_TRUE(dc.TextOut(at, at, CString("Wq")));
    }
    dc.PatBlt(kMax - 2, kMax - 2, 10, 10, PATCOPY);
    dc.PatBlt(kMin + 2, kMin + 2, -10, -10, PATCOPY);
    dc.FillSolidRect(kMax - 2, 0, 10, 10, kBlack);
    // One comparison covers the texts, the patterns and the fill above, since none of them may
    // touch a pixel.
    EXPECT_EQ(dc.CopyBits(), before);

    // The current position after text at the end of the range stays at that end.
    dc.SetTextAlign(TA_TOP | TA_LEFT | TA_UPDATECP);
    dc.MoveTo(kMax - 1, 0);
    // With TA_UPDATECP the text starts at the current position, not at the (0, 0) passed here, and
    // moves that position on by its width. From kMax - 1 this would overflow, so it stops at kMax.
    dc.TextOut(0, 0, CString("Wq"));
    EXPECT_EQ(dc.GetCurrentPosition().x, kMax);
    dc.SetTextAlign(TA_TOP | TA_RIGHT | TA_UPDATECP);
    dc.MoveTo(kMin + 1, 0);
    // Right-aligned text moves the position left, so this is the same check at the lower end.
    dc.TextOut(0, 0, CString("Wq"));
    EXPECT_EQ(dc.GetCurrentPosition().x, kMin);
}

}  // namespace raster_test

// A filled curve is one polygon on a device that fills polygons, and covers the same pixels, within
// a pixel, as the lines a device without polygon fills gets.
#include "render/draw/GlyphDrawer.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/ImageBackEnd.h"
#include "platform/gdi/RecordingDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDpi = 300;

// A raster device that fills no polygons itself, as a plotter-like target would answer.
class LinesOnlyBackEnd : public gdi::ImageBackEnd {
public:
    using ImageBackEnd::ImageBackEnd;
    bool FillsPolygons() const override { return false; }
};

class LinesOnlyDC : public CDC {
public:
    LinesOnlyDC(int width, int height) { AttachBackEnd(std::make_unique<LinesOnlyBackEnd>(gdi::MakeBitmap(width, height, 0xFFFFFF), kDpi)); }
};

// The inked pixels of a DC, row by row.
std::vector<bool> Ink(const CDC& dc, int width, int height)
{
    std::vector<bool> ink(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ink[static_cast<size_t>(y) * width + x] = dc.GetPixel(x, y) != 0xFFFFFFu;
    return ink;
}

// Inked pixels of a with no inked pixel of b within one pixel (in x and in y).
int FartherThanAPixel(const std::vector<bool>& a, const std::vector<bool>& b, int width, int height)
{
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!a[static_cast<size_t>(y) * width + x]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < width && v < height && b[static_cast<size_t>(v) * width + u];
                }
            count += near ? 0 : 1;
        }
    return count;
}

TEST(BezierFill, APolygonCoversWhatTheLineFillCoversWithinAPixel)
{
    // Staff space 25 pixels at 300 dpi (about 2.1 mm): ties and slurs 25 / 6 = 4 pixels wide, a
    // tuplet arc 25 / 5 = 5.
    struct Case {
        const char* name;
        POINT points[4];
        int width;
    };
    const Case cases[] = {
        {"tie over two notes", {{40, 120}, {80, 95}, {180, 95}, {220, 120}}, 4},
        {"slur under a run, rising", {{30, 60}, {120, 190}, {500, 150}, {620, 40}}, 4},
        {"tuplet arc", {{50, 100}, {150, 75}, {450, 75}, {550, 100}}, 5},
        {"steep short slur", {{300, 220}, {290, 40}, {340, 20}, {360, 200}}, 4},
    };
    constexpr int W = 660, H = 240;
    CPen pen(PS_SOLID, 0, RGB(0, 0, 0));
    CBrush brush(RGB(0, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageDC path(W, H);
        LinesOnlyDC lines(W, H);
        for (CDC* dc : {static_cast<CDC*>(&path), static_cast<CDC*>(&lines)}) {
            dc->SelectObject(&pen);
            dc->SelectObject(&brush);
            DrawBezier(dc, c.points, c.width, true);
        }
        EXPECT_EQ(path.GetDeviceCaps(POLYGONALCAPS) & PC_WINDPOLYGON, PC_WINDPOLYGON);
        EXPECT_EQ(lines.GetDeviceCaps(POLYGONALCAPS), PC_NONE);
        const std::vector<bool> a = Ink(path, W, H), b = Ink(lines, W, H);
        const long inkA = std::count(a.begin(), a.end(), true), inkB = std::count(b.begin(), b.end(), true);
        ASSERT_GT(inkB, 200);
        EXPECT_EQ(FartherThanAPixel(a, b, W, H), 0);
        EXPECT_EQ(FartherThanAPixel(b, a, W, H), 0);
        // Neither way leaves out or adds a band along the curve: the ink agrees within a tenth.
        EXPECT_LT(std::abs(inkA - inkB) * 10, inkB) << inkA << " against " << inkB;
    }
}

TEST(BezierFill, AFilledCurveIsOnePolygonAndThinOrEmptyCurvesStayAsTheyWere)
{
    CRecordingDC dc;
    const POINT curve[4] = {{10, 60}, {40, 10}, {100, 10}, {130, 60}};
    DrawBezier(&dc, curve, 6, true);
    int polygons = 0, lines = 0;
    std::string polygon;
    for (const auto& call : dc.GetCalls()) {
        const std::string text = call.ToString();
        if (text.rfind("Polygon(", 0) == 0) {
            ++polygons;
            polygon = text;
        }
        if (text.rfind("LineTo(", 0) == 0) ++lines;
    }
    EXPECT_EQ(polygons, 1);
    EXPECT_EQ(lines, 0);
    // It starts at P0 and turns at P3.
    EXPECT_EQ(polygon.rfind("Polygon(10,60,", 0), 0u) << polygon;
    EXPECT_NE(polygon.find(",130,60,"), std::string::npos) << polygon;

    dc.ClearCalls();
    const POINT closed[4] = {{10, 10}, {40, 0}, {60, 0}, {10, 10}};
    DrawBezier(&dc, closed, 6, true);
    EXPECT_TRUE(dc.GetCalls().empty());
    DrawBezier(&dc, curve, 1, true);
    ASSERT_EQ(dc.GetCalls().size(), 1u);
    EXPECT_EQ(dc.GetCalls()[0].ToString(), "PolyBezier(10,60,40,10,100,10,130,60)");
}

}  // namespace

#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/PdfBackEnd.h"

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

TEST(GdiPdf, PrintedPagesMakeAValidPdf)
{
    const std::string path = TestOutputDir() + "/gdi_print.pdf";
    std::filesystem::remove(path);
    {
        CPdfDC dc;
        // A4 at 600 pixels per inch.
        ASSERT_TRUE(dc.Create(path, 4961, 7016, 600));
        EXPECT_TRUE(dc.IsPrinting());
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 4961);
        EXPECT_EQ(dc.GetDeviceCaps(HORZSIZE), 210);  // millimetres
        EXPECT_EQ(dc.GetDeviceCaps(VERTSIZE), 297);
        EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        ASSERT_GT(dc.StartDoc("score"), 0);
        for (int page = 1; page <= 2; ++page) {
            ASSERT_GT(dc.StartPage(), 0);
            CFont font;
            const LOGFONT lf = MakeLogFont("Times New Roman", -120);
            font.CreateFontIndirect(&lf);
            dc.SelectObject(&font);
            dc.SetTextAlign(TA_BASELINE | TA_CENTER);
            dc.TextOut(2480, 600, CString(page == 1 ? "Pr\xE9lude" : "Fugue"));
            CBrush grey(RGB(128, 128, 128));
            dc.SelectObject(&grey);
            dc.Rectangle(500, 1000, 4400, 1500);
            CRgn clip;
            clip.CreateRectRgn(0, 2000, 2000, 3000);
            dc.SelectClipRgn(&clip);
            dc.Ellipse(300, 1900, 2500, 3200);
            dc.SelectClipRgn(nullptr);
            for (int i = 0; i < 5; ++i) {
                dc.MoveTo(500, 4000 + i * 60);
                dc.LineTo(4400, 4000 + i * 60);
            }
            ASSERT_GT(dc.EndPage(), 0);
        }
        ASSERT_GT(dc.EndDoc(), 0);
        EXPECT_FALSE(dc.IsAttached());
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string info = RunCommand("pdfinfo '" + path + "' 2>&1");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("595.32 x 841.92 pts"), std::string::npos) << info;  // A4 in points
    const std::string fonts = RunCommand("pdffonts '" + path + "' 2>&1");
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
}

TEST(GdiPdf, CreateFailsForAnUnwritablePath)
{
    CPdfDC dc;
    EXPECT_FALSE(dc.Create("/no/such/folder/x.pdf", 100, 100, 72));
    EXPECT_FALSE(dc.IsAttached());
    EXPECT_FALSE(dc.Create(TestOutputDir() + "/gdi_zero.pdf", 0, 100, 72));
}

// Printed music symbols come out in the music font itself, embedded in the file.
TEST(GdiPdf, MusicSymbolsArePrintedInTheMusicFont)
{
    const LOGFONT lf = MakeLogFont("Velkan11", 20 * 480 / 75);
    if (!ResolveFont(lf).exactFace) GTEST_SKIP() << "Velkan11 is not built in this tree";
    const std::string path = TestOutputDir() + "/gdi_print_music.pdf";
    std::filesystem::remove(path);
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.Create(path, 1000, 400, 300));
        ASSERT_GT(dc.StartPage(), 0);
        CFont font;
        font.CreateFontIndirect(&lf);
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_BASELINE | TA_LEFT);
        dc.TextOut(100, 200, CString("\x6F\x4D\x4D\x8B"));  // treble clef, two heads, repeat sign
        ASSERT_GT(dc.EndPage(), 0);
        ASSERT_GT(dc.EndDoc(), 0);
    }
    const std::string fonts = RunCommand("pdffonts '" + path + "' 2>&1");
    EXPECT_NE(fonts.find("Velkan11"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("yes"), std::string::npos) << fonts;  // embedded
}

namespace {

// One page of a PDF rendered grey at 10 dots an inch (or dpi) by pdftoppm: the bytes of its PGM
// picture, one a pixel, row by row; empty when it could not be rendered.
std::vector<unsigned char> RenderedPage(const std::string& pdf, int page, int& width, int& height, int dpi = 10)
{
    // A picture of its own beside the PDF: tests that run side by side render at the same time.
    const std::string stem = pdf.substr(0, pdf.rfind('.')) + "_page" + std::to_string(page);
    const std::string pgm = stem + ".pgm";
    std::filesystem::remove(pgm);
    RunCommand("pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' '" +
               stem + "' 2>&1");
    std::FILE* file = std::fopen(pgm.c_str(), "rb");
    if (!file) return {};
    int depth = 0;
    std::vector<unsigned char> pixels;
    if (std::fscanf(file, "P5 %d %d %d", &width, &height, &depth) == 3 && width > 0 && height > 0 && depth == 255) {
        std::fgetc(file);
        pixels.resize(static_cast<size_t>(width) * height);
        if (std::fread(pixels.data(), 1, pixels.size(), file) != pixels.size()) pixels.clear();
    }
    std::fclose(file);
    return pixels;
}

}  // namespace

// What is drawn shows on the white page, and a clip smaller than the page still holds (a clip
// as large as the page is left out of the file).
TEST(GdiPdf, MarksShowOnTheWhitePageWithinTheirClip)
{
    const std::string path = TestOutputDir() + "/gdi_clip.pdf";
    std::filesystem::remove(path);
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.Create(path, 600, 600, 100));  // six inches square
        ASSERT_GT(dc.StartDoc("clip"), 0);
        ASSERT_GT(dc.StartPage(), 0);
        CRgn left;
        left.CreateRectRgn(0, 0, 300, 600);
        dc.SelectClipRgn(&left);
        dc.FillSolidRect(0, 0, 600, 600, RGB(0, 0, 0));
        dc.SelectClipRgn(nullptr);
        ASSERT_GT(dc.EndPage(), 0);
        ASSERT_GT(dc.StartPage(), 0);
        dc.FillSolidRect(0, 0, 150, 150, RGB(0, 0, 0));
        CRgn whole;
        whole.CreateRectRgn(0, 0, 600, 600);
        dc.SelectClipRgn(&whole);
        dc.FillSolidRect(450, 450, 150, 150, RGB(0, 0, 0));
        dc.SelectClipRgn(nullptr);
        ASSERT_GT(dc.EndPage(), 0);
        ASSERT_GT(dc.EndDoc(), 0);
    }
    int width = 0, height = 0;
    const std::vector<unsigned char> first = RenderedPage(path, 1, width, height);
    ASSERT_EQ(first.size(), 60u * 60u) << width << " x " << height;
    EXPECT_LT(first[30 * 60 + 10], 64);   // left half: inside the clip
    EXPECT_GT(first[30 * 60 + 50], 192);  // right half: clipped away
    const std::vector<unsigned char> second = RenderedPage(path, 2, width, height);
    ASSERT_EQ(second.size(), 60u * 60u) << width << " x " << height;
    EXPECT_LT(second[5 * 60 + 5], 64);     // both marks, each drawn after the page began
    EXPECT_LT(second[55 * 60 + 55], 64);
    EXPECT_GT(second[30 * 60 + 30], 192);  // the page between them is white
}

// A shape drawn in pieces, each within its own clip rectangle (as a beam is drawn between its
// stems), shows within those rectangles only, in its own colour, on its own page, under or over
// what is drawn between the pieces as the calls came.
TEST(GdiPdf, AShapeDrawnInClippedPiecesShowsAsEachPieceWasDrawn)
{
    // A band across the page, rows 200..400 (rows 20..40 of the rendered page).
    const POINT band[4] = {{0, 200}, {600, 200}, {600, 400}, {0, 400}};
    const auto piece = [&](CDC& dc, int left, int right, COLORREF color) {
        CBrush brush(color);
        CPen pen(PS_SOLID, 1, color);
        CBrush* oldBrush = dc.SelectObject(&brush);
        CPen* oldPen = dc.SelectObject(&pen);
        CRgn clip;
        clip.CreateRectRgn(left, 0, right, 600);
        dc.SelectClipRgn(&clip);
        dc.Polygon(band, 4);
        dc.SelectClipRgn(nullptr);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    };
    const COLORREF black = RGB(0, 0, 0), grey = RGB(128, 128, 128);
    struct Spot {
        int column;
        int low, high;  // the rendered grey level lies in [low, high]
    };
    struct Case {
        const char* name;
        std::function<void(CDC&)> draw;
        std::vector<Spot> spots;  // on row 30
    };
    const std::vector<Case> cases = {
        {"pieces side by side, and one past a gap",
         [&](CDC& dc) {
             piece(dc, 0, 200, black);
             piece(dc, 200, 400, black);
             piece(dc, 450, 600, black);
         },
         {{10, 0, 63}, {30, 0, 63}, {42, 193, 255}, {52, 0, 63}}},
        {"a mark drawn between two pieces covers the first and lies under the second",
         [&](CDC& dc) {
             piece(dc, 0, 300, black);
             dc.FillSolidRect(100, 100, 300, 400, RGB(255, 255, 255));
             piece(dc, 300, 600, black);
         },
         {{5, 0, 63}, {15, 193, 255}, {35, 0, 63}, {45, 0, 63}}},
        {"a piece in another colour keeps its colour",
         [&](CDC& dc) {
             piece(dc, 0, 300, black);
             piece(dc, 300, 600, grey);
         },
         {{15, 0, 63}, {45, 96, 160}}},
    };
    const std::string path = TestOutputDir() + "/gdi_pieces.pdf";
    std::filesystem::remove(path);
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.Create(path, 600, 600, 100));
        ASSERT_GT(dc.StartDoc("pieces"), 0);
        for (const Case& c : cases) {
            ASSERT_GT(dc.StartPage(), 0);
            c.draw(dc);
            ASSERT_GT(dc.EndPage(), 0);
        }
        // The last piece of a page is on that page: this one is left blank.
        ASSERT_GT(dc.StartPage(), 0);
        ASSERT_GT(dc.EndPage(), 0);
        ASSERT_GT(dc.EndDoc(), 0);
    }
    for (size_t i = 0; i <= cases.size(); ++i) {
        const char* name = i < cases.size() ? cases[i].name : "the blank page";
        int width = 0, height = 0;
        const std::vector<unsigned char> page = RenderedPage(path, static_cast<int>(i) + 1, width, height);
        ASSERT_EQ(page.size(), 60u * 60u) << name;
        const std::vector<Spot> spots = i < cases.size() ? cases[i].spots : std::vector<Spot>{{15, 193, 255}, {45, 193, 255}};
        for (const Spot& s : spots) {
            const int level = page[30 * 60 + s.column];
            EXPECT_GE(level, s.low) << name << ", column " << s.column;
            EXPECT_LE(level, s.high) << name << ", column " << s.column;
        }
    }
}

// A rectangle shows its brush inside and its pen on its edge, each in its own colour, and nothing
// beyond its last column and row; a dashed pen leaves its gaps to the brush. The pen is drawn
// wide enough (30 device pixels, 3 rendered ones) to show on the rendered page.
TEST(GdiPdf, ARectangleShowsItsBrushInsideAndItsPenOnTheEdge)
{
    const COLORREF black = RGB(0, 0, 0), grey = RGB(128, 128, 128), white = RGB(255, 255, 255);
    struct Spot {
        int column;
        int low, high;  // the rendered grey level on row 30 lies in [low, high]
    };
    struct Case {
        const char* name;
        int penStyle, penWidth;
        COLORREF penColor;
        bool brush;
        COLORREF brushColor;
        std::vector<Spot> spots;  // the rectangle spans columns 10..50 of the rendered page
    };
    const std::vector<Case> cases = {
        {"a grey brush inside a thin black pen", PS_SOLID, 1, black, true, grey, {{5, 193, 255}, {30, 96, 160}, {55, 193, 255}}},
        {"pen and brush of one colour", PS_SOLID, 1, black, true, black, {{5, 193, 255}, {11, 0, 63}, {30, 0, 63}, {49, 0, 63}, {55, 193, 255}}},
        {"a wide grey pen around a black brush", PS_SOLID, 30, grey, true, black, {{10, 96, 160}, {30, 0, 63}, {50, 96, 160}, {55, 193, 255}}},
        {"a wide black pen around no brush", PS_SOLID, 30, black, false, white, {{10, 0, 63}, {30, 193, 255}, {50, 0, 63}}},
        {"a white brush inside a dashed black pen", PS_DOT, 1, black, true, white, {{5, 193, 255}, {30, 193, 255}, {55, 193, 255}}},
    };
    const std::string path = TestOutputDir() + "/gdi_rectangles.pdf";
    std::filesystem::remove(path);
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.Create(path, 600, 600, 100));
        ASSERT_GT(dc.StartDoc("rectangles"), 0);
        for (const Case& c : cases) {
            ASSERT_GT(dc.StartPage(), 0);
            CPen pen(c.penStyle, c.penWidth, c.penColor);
            CBrush brush(c.brushColor);
            CPen* oldPen = dc.SelectObject(&pen);
            CBrush* oldBrush = c.brush ? dc.SelectObject(&brush) : static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
            dc.Rectangle(100, 100, 500, 500);
            dc.SelectObject(oldBrush);
            dc.SelectObject(oldPen);
            ASSERT_GT(dc.EndPage(), 0);
        }
        ASSERT_GT(dc.EndDoc(), 0);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        int width = 0, height = 0;
        const std::vector<unsigned char> page = RenderedPage(path, static_cast<int>(i) + 1, width, height);
        ASSERT_EQ(page.size(), 60u * 60u) << cases[i].name;
        for (const Spot& s : cases[i].spots) {
            const int level = page[30 * 60 + s.column];
            EXPECT_GE(level, s.low) << cases[i].name << ", column " << s.column;
            EXPECT_LE(level, s.high) << cases[i].name << ", column " << s.column;
        }
    }
}

namespace {

// The corners of an area from the first in reading order (top, then left), in the order given.
std::vector<gdi::AreaPoint> FromTopLeft(std::vector<gdi::AreaPoint> area)
{
    if (area.empty()) return area;
    auto first = std::min_element(area.begin(), area.end(), [](const gdi::AreaPoint& a, const gdi::AreaPoint& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::rotate(area.begin(), first, area.end());
    return area;
}

void ExpectArea(const std::vector<gdi::AreaPoint>& got, const std::vector<gdi::AreaPoint>& want, const char* name)
{
    const std::vector<gdi::AreaPoint> a = FromTopLeft(got), b = FromTopLeft(want);
    ASSERT_EQ(a.size(), b.size()) << name;
    // Traced either way round: compare with the wanted corners forwards or backwards.
    auto matches = [&](bool backwards) {
        for (size_t i = 0; i < a.size(); ++i) {
            const gdi::AreaPoint& w = b[backwards ? (b.size() - i) % b.size() : i];
            if (std::abs(a[i].x - w.x) > 1e-3 || std::abs(a[i].y - w.y) > 1e-3) return false;
        }
        return true;
    };
    EXPECT_TRUE(matches(false) || matches(true)) << name;
}

}  // namespace

// A solid one-pixel pen over a brush of its colour covers the outline's polygon grown by half a
// pixel on every side, whichever way the outline runs; shapes whose stroke would not be that
// polygon give no area.
TEST(GdiPdf, TheAreaASolidPenAndBrushCoverIsTheOutlineGrownByHalfAPixel)
{
    const double slant = 0.5 * std::sqrt(1 + 0.1 * 0.1);  // half a pixel across an edge rising 1 in 10
    struct Case {
        const char* name;
        gdi::Outline outline;
        std::vector<gdi::AreaPoint> area;
    };
    const std::vector<Case> cases = {
        {"a rectangle's edge pixels: the rectangle itself", {{{10, 20}, {29, 20}, {29, 24}, {10, 24}}, true}, {{10, 20}, {30, 20}, {30, 25}, {10, 25}}},
        {"the same traced the other way", {{{10, 20}, {10, 24}, {29, 24}, {29, 20}}, true}, {{10, 20}, {30, 20}, {30, 25}, {10, 25}}},
        {"repeated points and points along an edge", {{{10, 20}, {10, 20}, {20, 20}, {29, 20}, {29, 24}, {10, 24}, {10, 22}, {10, 20}}, true},
         {{10, 20}, {30, 20}, {30, 25}, {10, 25}}},
        {"a beam rising 1 in 10 between vertical ends", {{{0, 10}, {100, 0}, {100, 5}, {0, 15}}, true},
         {{0, 10.5 + 0.05 - slant}, {101, 0.5 - 0.05 - slant}, {101, 5.5 - 0.05 + slant}, {0, 15.5 + 0.05 + slant}}},
        {"a triangle", {{{0, 0}, {10, 0}, {0, 10}}, true},
         {{0, 0}, {11 + std::sqrt(0.5), 0}, {0, 11 + std::sqrt(0.5)}}},
        {"an open outline", {{{10, 20}, {29, 20}, {29, 24}, {10, 24}}, false}, {}},
        {"a concave outline", {{{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}, true}, {}},
        {"an outline that turns back on itself", {{{0, 0}, {10, 0}, {5, 0}, {5, 10}}, true}, {}},
        {"a star wound twice", {{{0, 0}, {6, 18}, {12, 0}, {-3, 11}, {15, 11}}, true}, {}},
        {"a corner too sharp for a mitre", {{{0, 0}, {100, 5}, {0, 10}}, true}, {}},
        {"a line", {{{0, 0}, {10, 0}, {20, 0}}, true}, {}},
        {"a single pixel", {{{3, 3}, {3, 3}, {3, 3}, {3, 3}}, true}, {}},
    };
    for (const Case& c : cases) ExpectArea(gdi::CoveredArea(c.outline), c.area, c.name);
}

// An area cut to a clip rectangle of pixels keeps what lies within it, one corner at each place.
TEST(GdiPdf, AnAreaCutToAClipKeepsWhatLiesWithin)
{
    const std::vector<gdi::AreaPoint> beam = {{0, 10}, {100, 0}, {100, 5}, {0, 15}};
    struct Case {
        const char* name;
        CRect clip;
        std::vector<gdi::AreaPoint> area;
    };
    const std::vector<Case> cases = {
        {"a clip around it", CRect(-5, -5, 105, 20), beam},
        {"a clip from stem to stem", CRect(20, -5, 60, 20), {{20, 8}, {60, 4}, {60, 9}, {20, 13}}},
        {"a clip through its corners", CRect(0, 0, 100, 15), beam},
        {"a clip across its top", CRect(-5, 2, 105, 20), {{0, 10}, {80, 2}, {100, 2}, {100, 5}, {0, 15}}},
        {"a clip beside it", CRect(101, -5, 120, 20), {}},
        {"a clip that only touches it", CRect(100, -5, 120, 20), {}},
    };
    for (const Case& c : cases) ExpectArea(gdi::ClipArea(beam, c.clip), c.area, c.name);
}

// A beam (a slanted polygon with a pen of its brush's colour) drawn in two pieces from stem to
// stem, and a stem beside it, print where their pixels are: the page rendered at four pixels a
// device pixel is dark just inside each edge and white just outside.
TEST(GdiPdf, SolidShapesPrintOverTheirOwnPixels)
{
    const std::string path = TestOutputDir() + "/gdi_solid.pdf";
    std::filesystem::remove(path);
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.Create(path, 300, 300, 100));
        ASSERT_GT(dc.StartPage(), 0);
        CBrush brush(RGB(0, 0, 0));
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CBrush* oldBrush = dc.SelectObject(&brush);
        CPen* oldPen = dc.SelectObject(&pen);
        // Rising 1 in 4 from (50, 100) to (250, 50), 20 pixels thick.
        const POINT beam[4] = {{50, 100}, {250, 50}, {250, 70}, {50, 120}};
        for (const auto& [left, right] : {std::pair{60, 150}, std::pair{150, 240}}) {
            CRgn clip;
            clip.CreateRectRgn(left, 0, right, 300);
            dc.SelectClipRgn(&clip);
            dc.Polygon(beam, 4);
        }
        dc.SelectClipRgn(nullptr);
        dc.Rectangle(100, 150, 104, 250);  // pixels 100..103 by 150..249
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        ASSERT_GT(dc.EndPage(), 0);
        ASSERT_GT(dc.EndDoc(), 0);
    }
    int width = 0, height = 0;
    const std::vector<unsigned char> page = RenderedPage(path, 1, width, height, 400);
    ASSERT_EQ(page.size(), 1200u * 1200u) << width << " x " << height;
    // Spots in device pixels; each is 0.3 device pixels (more than a rendered pixel) from an edge.
    const double beamTop = 0.5 * std::sqrt(1 + 0.25 * 0.25);  // half a pixel across the slanted edge
    auto top = [&](double x) { return 100.5 - 0.25 * (x - 50.5) - beamTop; };
    auto bottom = [&](double x) { return 120.5 - 0.25 * (x - 50.5) + beamTop; };
    struct Spot {
        double x, y;
        bool dark;
    };
    const std::vector<Spot> spots = {
        {100, top(100) - 0.3, false}, {100, top(100) + 0.3, true}, {100, bottom(100) - 0.3, true}, {100, bottom(100) + 0.3, false},
        {200, top(200) - 0.3, false}, {200, top(200) + 0.3, true}, {200, bottom(200) - 0.3, true}, {200, bottom(200) + 0.3, false},
        {59.7, 100, false}, {60.3, 100, true},     // the first piece's clip
        {149.7, 80, true}, {150.3, 80, true},      // where the pieces meet
        {239.7, 60, true}, {240.3, 60, false},     // the second piece's clip
        {99.7, 200, false}, {100.3, 200, true}, {103.7, 200, true}, {104.3, 200, false},
        {102, 149.7, false}, {102, 150.3, true}, {102, 249.7, true}, {102, 250.3, false},
    };
    for (const Spot& s : spots) {
        const int level = page[static_cast<size_t>(s.y * 4) * 1200 + static_cast<size_t>(s.x * 4)];
        if (s.dark) EXPECT_LT(level, 64) << s.x << ", " << s.y;
        else EXPECT_GT(level, 192) << s.x << ", " << s.y;
    }
}

// Text drawn piece by piece prints as drawn: under what is drawn after it, in each piece's colour,
// within each piece's own clip.
TEST(GdiPdf, TextPrintsInTheOrderColourAndClipItWasDrawnWith)
{
    const COLORREF black = RGB(0, 0, 0), grey = RGB(128, 128, 128);
    // A capital I whose stem is centred on x; its stem covers (x, 300).
    const auto letter = [](CDC& dc, int x, COLORREF color) {
        dc.SetTextColor(color);
        dc.TextOut(x, 400, CString("I"));
    };
    const auto clipTo = [](CDC& dc, int left, int right) {
        CRgn clip;
        clip.CreateRectRgn(left, 0, right, 600);
        dc.SelectClipRgn(&clip);
    };
    struct Spot {
        int x;
        int low, high;  // the rendered grey level at (x, 300) lies in [low, high]
    };
    struct Case {
        const char* name;
        std::function<void(CDC&)> draw;
        std::vector<Spot> spots;
    };
    const std::vector<Case> cases = {
        {"a fill over the first of two letters covers it",
         [&](CDC& dc) {
             letter(dc, 100, black);
             letter(dc, 300, black);
             dc.FillSolidRect(50, 50, 100, 400, RGB(255, 255, 255));
         },
         {{100, 193, 255}, {300, 0, 63}}},
        {"letters in two colours keep their colours",
         [&](CDC& dc) {
             letter(dc, 100, black);
             letter(dc, 300, grey);
             letter(dc, 500, black);
         },
         {{100, 0, 63}, {300, 96, 160}, {500, 0, 63}}},
        {"letters under two clips show within their own clip only",
         [&](CDC& dc) {
             clipTo(dc, 0, 300);
             letter(dc, 100, black);
             letter(dc, 400, black);
             clipTo(dc, 300, 600);
             letter(dc, 200, black);
             letter(dc, 500, black);
             dc.SelectClipRgn(nullptr);
         },
         {{100, 0, 63}, {200, 193, 255}, {400, 193, 255}, {500, 0, 63}}},
    };
    const std::string path = TestOutputDir() + "/gdi_text_order.pdf";
    std::filesystem::remove(path);
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.Create(path, 600, 600, 100));
        ASSERT_GT(dc.StartDoc("text"), 0);
        CFont font;
        const LOGFONT lf = MakeLogFont("Arial", -400);
        font.CreateFontIndirect(&lf);
        CFont* oldFont = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_BASELINE | TA_CENTER);
        for (const Case& c : cases) {
            ASSERT_GT(dc.StartPage(), 0);
            c.draw(dc);
            ASSERT_GT(dc.EndPage(), 0);
        }
        dc.SelectObject(oldFont);
        ASSERT_GT(dc.EndDoc(), 0);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        int width = 0, height = 0;
        const std::vector<unsigned char> page = RenderedPage(path, static_cast<int>(i) + 1, width, height, 100);
        ASSERT_EQ(page.size(), 600u * 600u) << cases[i].name;
        for (const Spot& s : cases[i].spots) {
            const int level = page[300 * 600 + s.x];
            EXPECT_GE(level, s.low) << cases[i].name << ", x " << s.x;
            EXPECT_LE(level, s.high) << cases[i].name << ", x " << s.x;
        }
    }
}

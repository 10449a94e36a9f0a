#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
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

// One page of a PDF rendered grey at 10 dots an inch by pdftoppm: the bytes of its PGM picture,
// one a pixel, row by row; empty when it could not be rendered.
std::vector<unsigned char> RenderedPage(const std::string& pdf, int page, int& width, int& height)
{
    // A picture of its own beside the PDF: tests that run side by side render at the same time.
    const std::string stem = pdf.substr(0, pdf.rfind('.')) + "_page" + std::to_string(page);
    const std::string pgm = stem + ".pgm";
    std::filesystem::remove(pgm);
    RunCommand("pdftoppm -r 10 -gray -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' '" +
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

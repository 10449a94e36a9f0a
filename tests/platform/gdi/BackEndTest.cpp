// One drawing routine over every target: the recording logs it, the image shows it pixel by pixel,
// the PDF prints it, and a back end made only in this file receives it in device pixels, which
// shows that a new target needs nothing from CDC beyond the back-end interface.
#include "platform/gdi/CDC.h"
#include "platform/gdi/DCBackEnd.h"
#include "platform/gdi/RecordingDC.h"

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr int kWidth = 200, kHeight = 100;

// The routine every target draws. Its viewport origin is (10, 5): device = logical + (10, 5).
void DrawScene(CDC& dc, CDC& source)
{
    dc.SetViewportOrg(10, 5);
    CPen red(PS_SOLID, 1, kRed);
    dc.SelectObject(&red);
    dc.MoveTo(0, 0);
    dc.LineTo(30, 0);
    CBrush blue(kBlue);
    dc.SelectObject(&blue);
    dc.Rectangle(0, 10, 20, 30);
    dc.FillSolidRect(40, 10, 20, 20, kGreen);
    // Exclusive-or of a white interior without a pen over the green square.
    dc.SetROP2(R2_XORPEN);
    dc.SelectStockObject(NULL_PEN);
    dc.SelectStockObject(WHITE_BRUSH);
    dc.Rectangle(40, 10, 50, 20);
    dc.SetROP2(R2_COPYPEN);
    // A dotted cosmetic pen.
    CPen dots(PS_DOT, 0, RGB(0, 0, 0));
    dc.SelectObject(&dots);
    dc.MoveTo(0, 40);
    dc.LineTo(12, 40);
    // A clip in device pixels cuts the next fill to x 80..100.
    CRgn clip;
    clip.CreateRectRgn(80, 0, 100, kHeight);
    dc.SelectClipRgn(&clip);
    dc.FillSolidRect(60, 10, 40, 20, kYellow);
    dc.SelectClipRgn(nullptr);
    dc.BitBlt(150, 10, 4, 4, &source, 0, 0, SRCCOPY);
    CFont font;
    const LOGFONT lf = MakeLogFont("Arial", -20);
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_BASELINE | TA_LEFT);
    dc.TextOut(120, 60, CString("Ab"));
}

// The call log the routine leaves.
const std::vector<std::string> kExpectedCalls = {
    "MoveTo(0,0)",
    "LineTo(30,0)",
    "Rectangle(0,10,20,30)",
    "FillSolidRect(40,10,60,30,32768)",
    "Rectangle(40,10,50,20)",
    "MoveTo(0,40)",
    "LineTo(12,40)",
    "FillSolidRect(60,10,100,30,65535)",
    "BitBlt(150,10,4,4,0,0,13369376)",
    "TextOut(120,60,\"Ab\")",
};

// A 4 x 4 magenta source.
struct Source {
    CImageDC dc{4, 4, kMagenta};
};

// What a back end defined here receives, in device pixels.
struct Received {
    std::vector<gdi::Shape> shapes;
    std::vector<std::pair<CRect, COLORREF>> fills;
    std::vector<std::vector<CRect>> fillVisible;
    std::vector<CRect> blocks;
    std::vector<CPoint> textOrigins;
    std::vector<GdiCall> calls;
};

class CapturingBackEnd : public gdi::CDCBackEnd {
public:
    explicit CapturingBackEnd(Received& out) : m_out(out) {}
    CSize Size() const override { return CSize(kWidth, kHeight); }
    int Dpi() const override { return 96; }
    bool LogsCalls() const override { return true; }
    void LogCall(GdiCall call) override { m_out.calls.push_back(std::move(call)); }
    void DrawShape(const gdi::Shape& shape, const gdi::VisibleArea&) override { m_out.shapes.push_back(shape); }
    void FillRect(const CRect& rect, COLORREF color, const gdi::VisibleArea& visible) override
    {
        m_out.fills.emplace_back(rect, color);
        m_out.fillVisible.push_back(visible.Rects());
    }
    void PatBlt(const CRect&, DWORD, COLORREF, const gdi::VisibleArea&) override {}
    void InvertRect(const CRect&, bool, const gdi::VisibleArea&) override {}
    void PutBlock(const CRect& rect, const gdi::SourceBlock&, const gdi::BlockMode&, const gdi::VisibleArea&) override
    {
        m_out.blocks.push_back(rect);
    }
    void DrawGlyphs(const gdi::GlyphRun& run, const gdi::VisibleArea&) override { m_out.textOrigins.push_back(run.origin); }

private:
    Received& m_out;
};

class CapturingDC : public CDC {
public:
    explicit CapturingDC(Received& out) { AttachBackEnd(std::make_unique<CapturingBackEnd>(out)); }
};

// A binary PPM (P6) as rows of COLORREF.
struct Ppm {
    int width = 0, height = 0;
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

bool ReadPpm(const std::string& path, Ppm& out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out.width >> out.height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || out.width <= 0 || out.height <= 0) return false;
    in.get();
    std::vector<unsigned char> bytes(static_cast<size_t>(out.width) * out.height * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
    for (size_t i = 0; i < bytes.size(); i += 3) out.px.push_back(RGB(bytes[i], bytes[i + 1], bytes[i + 2]));
    return true;
}

struct PixelCase {
    int x, y;  // device pixels
    COLORREF color;
    const char* why;
};

}  // namespace

TEST(GdiBackEnds, RecordingLogsTheRoutineWithItsState)
{
    Source src;
    CRecordingDC dc(kWidth, kHeight);
    DrawScene(dc, src.dc);
    EXPECT_EQ(dc.GetCallStrings(), kExpectedCalls);
    const std::vector<GdiCall>& calls = dc.GetCalls();
    ASSERT_EQ(calls.size(), kExpectedCalls.size());
    EXPECT_EQ(calls[1].state.pen.color, kRed);
    EXPECT_EQ(calls[1].state.viewportOrg, CPoint(10, 5));
    EXPECT_EQ(calls[2].state.brush.color, kBlue);
    EXPECT_EQ(calls[4].state.rop2, R2_XORPEN);
    EXPECT_EQ(calls[4].state.pen.style, PS_NULL);
    EXPECT_EQ(calls[6].state.pen.style, PS_DOT);
    ASSERT_TRUE(calls[7].state.clipped);
    ASSERT_EQ(calls[7].state.clip.size(), 1u);
    EXPECT_EQ(CRect(calls[7].state.clip[0]), CRect(80, 0, 100, kHeight));
    EXPECT_FALSE(calls[8].state.clipped);
    EXPECT_EQ(calls[9].state.font.face, CString("Arial"));
    EXPECT_EQ(calls[9].state.textAlign, static_cast<UINT>(TA_BASELINE | TA_LEFT));
    EXPECT_EQ(calls[9].state.bkMode, TRANSPARENT);
}

TEST(GdiBackEnds, ImageShowsTheRoutinePixelByPixel)
{
    Source src;
    CImageDC dc(kWidth, kHeight);
    DrawScene(dc, src.dc);
    dc.SetViewportOrg(0, 0);
    const PixelCase cases[] = {
        {10, 5, kRed, "line start"},
        {39, 5, kRed, "line's last drawn pixel"},
        {40, 5, kWhite, "line end pixel left out"},
        {10, 15, kRed, "rectangle frame"},
        {20, 25, kBlue, "rectangle interior"},
        {29, 34, kRed, "rectangle's bottom-right frame pixel"},
        {30, 25, kWhite, "rectangle leaves out its right edge"},
        {52, 17, RGB(255, 127, 255), "white xor green"},
        {59, 20, kGreen, "no pen: interior one pixel short at the right"},
        {55, 24, kGreen, "no pen: interior one pixel short at the bottom"},
        {69, 34, kGreen, "fill's last pixel"},
        {10, 45, RGB(0, 0, 0), "dot on"},
        {12, 45, RGB(0, 0, 0), "dot on, third pixel"},
        {13, 45, kGreen, "gap in the background colour FillSolidRect left"},
        {16, 45, RGB(0, 0, 0), "second dot"},
        {75, 20, kWhite, "fill outside the clip"},
        {80, 20, kYellow, "fill inside the clip"},
        {99, 34, kYellow, "fill's last pixel inside the clip"},
        {100, 20, kWhite, "clip's right edge"},
        {160, 15, kMagenta, "blit"},
        {163, 18, kMagenta, "blit's last pixel"},
        {164, 18, kWhite, "past the blit"},
    };
    for (const PixelCase& c : cases) EXPECT_EQ(dc.GetPixel(c.x, c.y), c.color) << c.why << " at " << c.x << "," << c.y;

    // The text stands on its baseline at device (130, 65), starting at its origin.
    CRect ink;
    for (int y = 40; y < 80; ++y)
        for (int x = 110; x < kWidth; ++x)
            if (dc.GetPixel(x, y) != kWhite) ink.UnionRect(ink, CRect(x, y, x + 1, y + 1));
    EXPECT_GE(ink.left, 130);
    EXPECT_LE(ink.left, 132);
    EXPECT_GE(ink.bottom, 65);  // "Ab" has no descender: only the baseline's edge shading below it
    EXPECT_LE(ink.bottom, 66);
    EXPECT_GT(ink.Height(), 10);
}

TEST(GdiBackEnds, PdfPrintsTheRoutineOnAValidPage)
{
    const std::string path = TestOutputDir() + "/gdi_backends.pdf";
    const std::string image = TestOutputDir() + "/gdi_backends";
    std::filesystem::remove(path);
    std::filesystem::remove(image + ".ppm");
    {
        Source src;
        CPdfDC dc;
        ASSERT_TRUE(dc.Create(path, kWidth, kHeight, 72));  // one device pixel is one point
        ASSERT_GT(dc.StartDoc("scene"), 0);
        ASSERT_GT(dc.StartPage(), 0);
        DrawScene(dc, src.dc);
        ASSERT_GT(dc.EndPage(), 0);
        ASSERT_GT(dc.EndDoc(), 0);
    }
    const std::string info = RunCommand("pdfinfo '" + path + "' 2>&1");
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("200 x 100 pts"), std::string::npos) << info;
    RunCommand("pdftoppm -r 72 -singlefile '" + path + "' '" + image + "' 2>&1");
    Ppm page;
    ASSERT_TRUE(ReadPpm(image + ".ppm", page));
    ASSERT_EQ(page.width, kWidth);
    ASSERT_EQ(page.height, kHeight);
    // Away from edges, where a vector page and the pixels agree.
    const PixelCase cases[] = {
        {20, 25, kBlue, "rectangle interior"},
        {65, 30, kGreen, "fill"},
        {75, 20, kWhite, "fill outside the clip"},
        {90, 20, kYellow, "fill inside the clip"},
        {105, 20, kWhite, "right of the clip"},
        {161, 16, kMagenta, "blit"},
        {180, 50, kWhite, "background"},
    };
    for (const PixelCase& c : cases) EXPECT_EQ(page.At(c.x, c.y), c.color) << c.why << " at " << c.x << "," << c.y;
    const std::string fonts = RunCommand("pdffonts '" + path + "' 2>&1");
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
}

// A back end made here, through the back-end interface alone, is a complete target: CDC hands it
// the call log and every call already mapped, clipped, dashed and aligned by the GDI rules.
TEST(GdiBackEnds, ANewTargetNeedsOnlyTheBackEndInterface)
{
    Source src;
    CRecordingDC recording(kWidth, kHeight);
    DrawScene(recording, src.dc);
    Received got;
    CapturingDC dc(got);
    EXPECT_TRUE(dc.IsAttached());
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), kWidth);
    DrawScene(dc, src.dc);

    ASSERT_EQ(got.calls.size(), recording.GetCalls().size());
    for (size_t i = 0; i < got.calls.size(); ++i) EXPECT_EQ(got.calls[i], recording.GetCalls()[i]) << i;

    ASSERT_EQ(got.shapes.size(), 4u);  // line, rectangle, exclusive-or rectangle, dotted line
    const gdi::Shape& line = got.shapes[0];
    ASSERT_EQ(line.outlines.size(), 1u);
    EXPECT_EQ(line.outlines[0].points, (std::vector<CPoint>{CPoint(10, 5), CPoint(40, 5)}));
    EXPECT_FALSE(line.outlines[0].closed);
    EXPECT_TRUE(line.hasPen);
    EXPECT_FALSE(line.hasFill);
    EXPECT_EQ(line.pen.color, kRed);
    EXPECT_TRUE(line.dashes->empty());

    const gdi::Shape& rect = got.shapes[1];
    ASSERT_TRUE(rect.rectangle.has_value());
    EXPECT_EQ(*rect.rectangle, CRect(10, 15, 30, 35));
    EXPECT_EQ(rect.fillBounds, CRect(10, 15, 30, 35));
    EXPECT_TRUE(rect.hasFill);
    EXPECT_EQ(rect.brushColor, kBlue);

    const gdi::Shape& xorRect = got.shapes[2];
    EXPECT_FALSE(xorRect.hasPen);
    EXPECT_EQ(xorRect.rop2, R2_XORPEN);
    EXPECT_EQ(xorRect.fillBounds, CRect(50, 15, 59, 24));  // no pen: one pixel short

    const gdi::Shape& dotted = got.shapes[3];
    EXPECT_TRUE(dotted.thin);
    EXPECT_EQ(*dotted.dashes, (std::vector<int>{3, 3}));
    EXPECT_TRUE(dotted.gaps);  // opaque background at that point
    EXPECT_EQ(dotted.bkColor, kGreen);

    ASSERT_EQ(got.fills.size(), 2u);
    EXPECT_EQ(got.fills[0], std::make_pair(CRect(50, 15, 70, 35), kGreen));
    EXPECT_EQ(got.fillVisible[0], (std::vector<CRect>{CRect(0, 0, kWidth, kHeight)}));
    EXPECT_EQ(got.fills[1], std::make_pair(CRect(70, 15, 110, 35), kYellow));
    EXPECT_EQ(got.fillVisible[1], (std::vector<CRect>{CRect(80, 0, 100, kHeight)}));

    EXPECT_EQ(got.blocks, (std::vector<CRect>{CRect(160, 15, 164, 19)}));
    EXPECT_EQ(got.textOrigins, (std::vector<CPoint>{CPoint(130, 65)}));
}

// A blit reads its source through the source's back end: a target without pixels is no source.
TEST(GdiBackEnds, BlitFromATargetWithoutPixelsFails)
{
    CImageDC image(8, 8);
    CRecordingDC recording;
    EXPECT_FALSE(image.BitBlt(0, 0, 4, 4, &recording, 0, 0, SRCCOPY));
    EXPECT_EQ(image.GetPixel(0, 0), kWhite);
    Received got;
    CapturingDC captured(got);
    EXPECT_FALSE(image.BitBlt(0, 0, 4, 4, &captured, 0, 0, SRCCOPY));
    EXPECT_EQ(captured.GetPixel(0, 0), CLR_INVALID);
    // A recording takes any blit: it only logs.
    EXPECT_TRUE(recording.BitBlt(0, 0, 4, 4, &captured, 0, 0, SRCCOPY));
}

/*
 * Tests CGear, which holds a 1-bit page, a reduced copy of it for zooms below 100 percent, a
 * display rectangle and a zoom. Pages are built in memory or written as TIFF files, handed over
 * with SetImage or LoadPage, and sized by SetZoom, SetViewRect or FitToWindow before Draw. Drawing
 * is checked in three ways: by the GDI calls a recording dc collects, by the pixels of a memory
 * bitmap, and by the pixels of a window on a headless display. The window tests share one window
 * object, so a window must be destroyed before the next is created.
 */
#include "image/gear/Gear.h"

#include "image/library/ImageLibrary.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/ui/WinThread.h"
#include "tests/image/library/ImageFixtures.h"
#include "tests/platform/display/HeadlessScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace image_fixtures;

namespace {

// A 1-bit record from rows of '#' (ink) and '.' (paper), set bits the paper as the renderer keeps it,
// palette entry 0 black and 1 white.
ImageRecord PageFromRows(const std::vector<std::string>& rows)
{
    ImageRecord r;
    // The width comes from the first row, so there must be at least one row and the others must be
    // at least as long.
    const int height = static_cast<int>(rows.size()), width = static_cast<int>(rows[0].size());
    EXPECT_EQ(ImageCreate(&r, height, width, IMAGE_BILEVEL), 0);
    // The leftmost pixel is the highest bit of its byte: x = 10 goes to byte 1 with mask 0x80 >> 2
    // = 0x20. Ink is not written, so it relies on ImageCreate leaving the bits clear.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '.') r.Row(y)[x >> 3] |= BYTE(0x80 >> (x & 7));
    BYTE* palette = r.Palette();
    // Palette entries are four bytes each, so offset 4 + i addresses the three colour bytes of
    // entry 1. The fourth byte of either entry is left as it is.
    for (int i = 0; i < 3; ++i) palette[i] = 0, palette[4 + i] = 255;
    return r;
}

// A blank page of the size (all paper).
ImageRecord BlankPage(int width, int height)
{
    ImageRecord r;
    EXPECT_EQ(ImageCreate(&r, height, width, IMAGE_BILEVEL), 0);
    // The whole stride is filled, so the padding bits after the last pixel are paper too. Unlike
    // PageFromRows this sets no palette, so tests that compare colours build their page there.
    for (int y = 0; y < height; ++y) std::fill(r.Row(y), r.Row(y) + r.stride, BYTE(0xFF));
    return r;
}

bool IsPaper(const ImageRecord* r, int x, int y) { return (r->Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }

// A window whose client area is width x height.
class GearWindow : public ::testing::Test {
protected:
    void SetUp() override { AfxSetDisplay(&display); }
    void TearDown() override
    {
        // The window goes first and its pending messages are pumped while the display is still
        // set; only then is the display taken away. A test that has already destroyed its window
        // skips the first step.
        if (wnd.GetSafeHwnd()) wnd.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    HWND Window(int width, int height)
    {
        EXPECT_TRUE(wnd.CreateEx(0, nullptr, "Scan", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0));
        AfxPumpPending();
        return wnd.GetSafeHwnd();
    }
    // Declared before the window so that it is destroyed after it.
    display::CHeadlessDisplay display;
    CWnd wnd;
};

TEST_F(GearWindow, FitToWindowCentresThePageAndRoundsTheZoom)
{
    // The rectangle and the zoom are rounded separately. For the third case m = 457 / 1000, so the
    // page shows at 457 x 457 with top (500 - 457) / 2 = 21, while the zoom is reported as 46. In
    // the first case 2480 * 400 / 3508 = 282.7 gives the width 282, from 58 to 340.
    struct Case {
        int pageWidth, pageHeight, clientWidth, clientHeight;
        CRect rect;
        int zoom;
    } cases[] = {
        {2480, 3508, 400, 400, CRect(58, 0, 340, 400), 11},  // m = 0.1140..., third decimal 4
        {400, 100, 400, 400, CRect(0, 150, 400, 250), 100},  // wide: centred vertically
        {1000, 1000, 457, 500, CRect(0, 21, 457, 478), 46},  // m = 0.457: 45 rounded up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageWidth);
        CGear gear;
        ImageRecord page = BlankPage(c.pageWidth, c.pageHeight);
        ASSERT_EQ(gear.SetImage(&page), 0);
        HWND window = Window(c.clientWidth, c.clientHeight);
        RECT rect{};
        int zoom = 0;
        EXPECT_EQ(gear.FitToWindow(window, &rect, &zoom), 0);
        EXPECT_EQ(CRect(rect), c.rect);
        EXPECT_EQ(zoom, c.zoom);
        EXPECT_EQ(gear.GetZoom(), c.zoom);
        // A reduced copy at the display size below 100 percent, none at 100.
        if (c.zoom < 100) {
            ASSERT_NE(gear.GetReduced(), nullptr);
            // The copy follows the fitted rectangle and not the rounded zoom: 457 pixels wide in
            // the third case, where 46 percent of 1000 would be 460.
            EXPECT_EQ(gear.GetReduced()->Width(), c.rect.Width());
            EXPECT_EQ(gear.GetReduced()->Height(), c.rect.Height());
        } else {
            EXPECT_EQ(gear.GetReduced(), nullptr);
        }
        // The fixture's window object is reused, so this window has to go before the next case
        // creates one with another client size.
        wnd.DestroyWindow();
    }
    CGear empty;
    EXPECT_EQ(empty.FitToWindow(Window(10, 10)), -1);
}

// In a window the clip is the window's client area, which may reach past the page: the blits read
// nothing outside the page or the reduced copy, and what lies beyond the page keeps its colour.
TEST_F(GearWindow, WindowDrawingReachesPastThePageAndStaysOnIt)
{
    std::vector<std::string> rows(20, std::string(40, '.'));
    for (int y = 0; y < 4; ++y) rows[static_cast<size_t>(y)].replace(0, 4, "####");  // ink at the top-left
    for (int y = 16; y < 20; ++y) rows[static_cast<size_t>(y)].replace(36, 4, "####");  // and bottom-right
    const ImageRecord page = PageFromRows(rows);
    constexpr COLORREF kGrey = RGB(128, 128, 128);
    // The points follow from the 40 x 20 page. At 200 percent the bottom-right ink covers x 72 to
    // 79 and y 32 to 39, so (78, 38) is ink and (81, 41) is past the 80 x 40 display. The last
    // case moves the same points by the origin: 78 - 30 = 48 and 38 - 10 = 28.
    struct Case {
        int zoom;
        CPoint origin;  // the dc's viewport origin
        bool clamp;
        CPoint ink;     // a pixel of the bottom-right ink, in the window
        CPoint paper;
        CPoint beyond;  // past the page's right and bottom
    } cases[] = {
        {200, CPoint(0, 0), false, CPoint(78, 38), CPoint(40, 20), CPoint(81, 41)},
        {100, CPoint(0, 0), false, CPoint(39, 19), CPoint(20, 10), CPoint(41, 21)},
        {50, CPoint(0, 0), false, CPoint(19, 9), CPoint(10, 5), CPoint(21, 11)},
        {200, CPoint(-30, -10), false, CPoint(48, 28), CPoint(20, 10), CPoint(51, 31)},
    };
    HWND window = Window(120, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + (c.clamp ? " clamped" : ""));
        {
            CClientDC dc(&wnd);
            // Grey is neither ink nor paper, so a pixel that Draw leaves alone can be told from
            // one it paints. It is filled again for each case because the window keeps the last
            // drawing.
            dc.FillSolidRect(0, 0, 120, 80, kGrey);
        }
        CGear gear;
        ASSERT_EQ(gear.SetImage(&page), 0);
        ASSERT_EQ(gear.SetWindow(window), 0);
        ASSERT_EQ(gear.SetZoom(c.zoom), 0);
        {
            CClientDC dc(&wnd);
            dc.SetViewportOrg(c.origin.x, c.origin.y);
            // Zoom -1 draws at the zoom set just before; the ink positions in the table hold only
            // then.
            EXPECT_EQ(gear.Draw(&dc, -1, c.clamp), 0);
        }
        AfxPumpPending();
        EXPECT_EQ(ScreenPixel(display, wnd, c.ink.x, c.ink.y), RGB(0, 0, 0));
        EXPECT_EQ(ScreenPixel(display, wnd, c.paper.x, c.paper.y), RGB(255, 255, 255));
        EXPECT_EQ(ScreenPixel(display, wnd, c.beyond.x, c.beyond.y), kGrey);
        // The far corner of the client area, well away from the page at each of these zooms, must
        // be untouched as well.
        EXPECT_EQ(ScreenPixel(display, wnd, 119, 79), kGrey);
    }
}

TEST(Gear, SetZoomKeepsAnUnchangedReducedCopy)
{
    CGear gear;
    // Without a page there is nothing to scale, so the call fails.
    EXPECT_EQ(gear.SetZoom(50), -1);
    ImageRecord page = BlankPage(200, 100);
    ASSERT_EQ(gear.SetImage(&page), 0);
    EXPECT_EQ(gear.SetZoom(50), 0);
    const ImageRecord* reduced = gear.GetReduced();
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->Width(), 100);
    EXPECT_EQ(gear.SetZoom(50), 0);
    // The same pointer shows that asking for the zoom already set does not build the copy again.
    // This is compared before SetZoom(25), after which the old pointer must not be used.
    EXPECT_EQ(gear.GetReduced(), reduced);
    EXPECT_EQ(gear.SetZoom(25), 0);
    ASSERT_NE(gear.GetReduced(), nullptr);
    EXPECT_EQ(gear.GetReduced()->Width(), 50);
    RECT rect{};
    EXPECT_EQ(gear.GetDisplayRect(&rect), 0);
    EXPECT_EQ(CRect(rect), CRect(0, 0, 50, 25));
    EXPECT_EQ(gear.SetZoom(100), 0);
    // At full size the page itself is drawn, so the copy is dropped.
    EXPECT_EQ(gear.GetReduced(), nullptr);
}

TEST(Gear, ViewRectMovesTheDisplayAndSetsTheZoom)
{
    CGear gear;
    const CRect view(10, 20, 110, 70);
    EXPECT_EQ(gear.SetViewRect(&view, 0, 0), -1);
    ImageRecord page = BlankPage(400, 200);
    ASSERT_EQ(gear.SetImage(&page), 0);
    // Left equals right, so the width is zero although the height is 45. Such a rectangle gives no
    // zoom and is refused, like a null pointer.
    const CRect empty(5, 5, 5, 50);
    EXPECT_EQ(gear.SetViewRect(&empty, 0, 0), -1);
    EXPECT_EQ(gear.SetViewRect(nullptr, 0, 0), -1);
    EXPECT_EQ(gear.SetViewRect(&view, -3, 4), 0);
    RECT rect{};
    ASSERT_EQ(gear.GetDisplayRect(&rect), 0);
    // The offset is added to both corners: 10 - 3 = 7 and 20 + 4 = 24, with the size kept at 100 x
    // 50. The zoom below comes from the width, 100 of the page's 400 pixels, or 25 percent.
    EXPECT_EQ(CRect(rect), CRect(7, 24, 107, 74));
    EXPECT_EQ(gear.GetZoom(), 25);
    EXPECT_EQ(gear.GetDisplayRect(nullptr), -1);
}

TEST(Gear, ColoursAreKeptAndReleaseDropsBothCopies)
{
    CGear gear;
    EXPECT_EQ(gear.SetColors(1, RGB(1, 2, 3), RGB(4, 5, 6)), -1);
    ImageRecord page = BlankPage(64, 64);
    ASSERT_EQ(gear.SetImage(&page), 0);
    // In mode 2 kNoColor gives black for the first colour and white for the second.
    EXPECT_EQ(gear.SetColors(2, CGear::kNoColor, CGear::kNoColor), 0);
    EXPECT_EQ(gear.GetColor1(), 0u);
    EXPECT_EQ(gear.GetColor2(), 0xFFFFFFu);
    EXPECT_EQ(gear.SetColors(3, RGB(1, 2, 3), RGB(4, 5, 6)), 0);
    // Mode 3 keeps the two colours swapped, so GetColor1 returns the second argument.
    EXPECT_EQ(gear.GetColor1(), RGB(4, 5, 6));
    EXPECT_EQ(gear.GetColor2(), RGB(1, 2, 3));
    EXPECT_EQ(gear.GetMode(), 3);
    ASSERT_EQ(gear.SetZoom(50), 0);
    CGear copy;
    EXPECT_EQ(copy.CopyFrom(gear), 0);
    EXPECT_EQ(copy.GetZoom(), 50);
    EXPECT_EQ(copy.GetImageRect(), CRect(0, 0, 64, 64));
    // CopyFrom gives the copy a page record of its own, with the zoom and image size of the
    // source.
    EXPECT_NE(copy.GetPage(), gear.GetPage());
    EXPECT_EQ(gear.ReleaseImages(), 0);
    EXPECT_EQ(gear.GetPage(), nullptr);
    EXPECT_EQ(gear.GetReduced(), nullptr);
    EXPECT_EQ(gear.GetImageHeader(), nullptr);
    EXPECT_EQ(gear.GetImageBits(), nullptr);
    EXPECT_EQ(gear.SetImage(nullptr), -1);
}

class GearFiles : public ::testing::Test {
protected:
    void SetUp() override { m_dir = FreshFolder("gear"); }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST_F(GearFiles, LoadPageAnswersForEveryFile)
{
    ASSERT_TRUE(WriteTiff(Path("two.tif"), {CheckerPage(30, 20), CheckerPage(40, 10)}));
    // It starts like a TIFF, but the directory offset that follows points far beyond the file's 11
    // bytes.
    WriteBytes(Path("junk.tif"), {'I', 'I', 42, 0, 9, 9, 9, 9, 1, 2, 3});
    WriteBytes(Path("empty.bmp"), {});
    fs::create_directory(Path("folder.tif"));
    // Pages count from 1, so 0 is refused just as 3 is in a file of two pages. A file that cannot
    // be read gives kNotLoaded, and an empty path gives -1.
    struct Case {
        std::string path;
        int page;
        int status;
    } cases[] = {
        {Path("two.tif"), 2, 0},
        {Path("two.tif"), 1, 0},
        {Path("two.tif"), 3, CGear::kNoSuchPage},
        {Path("two.tif"), 0, CGear::kNoSuchPage},
        {Path("none.tif"), 1, CGear::kNotLoaded},
        {Path("junk.tif"), 1, CGear::kNotLoaded},
        {Path("empty.bmp"), 1, CGear::kNotLoaded},
        {Path("folder.tif"), 1, CGear::kNotLoaded},
        {"", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.page));
        CGear gear;
        EXPECT_EQ(gear.LoadPage(c.path, c.page, false), c.status);
        EXPECT_EQ(gear.GetStatus(), c.status);
        EXPECT_EQ(gear.HasPixels(), c.status == 0);
    }
    // The loaded page: its size, the paper set and the ink clear, entry 0 black and entry 1 white.
    CGear gear;
    ASSERT_EQ(gear.LoadPage(Path("two.tif"), 2, false), 0);
    EXPECT_EQ(gear.GetImageRect(), CRect(0, 0, 40, 10));
    // This catches a page with its bits the wrong way round. The checker pattern has 198 ink
    // pixels of 400 at 40 x 10, so paper makes 202 / 400 = 0.505; with ink set instead it would be
    // 0.495.
    EXPECT_GT(ImageSetFraction(gear.GetPage()), 0.5);
    const RGBQUAD* palette = gear.GetImageHeader()->bmiColors;
    EXPECT_EQ(palette[0].rgbRed + palette[0].rgbGreen + palette[0].rgbBlue, 0);
    EXPECT_EQ(palette[1].rgbRed + palette[1].rgbGreen + palette[1].rgbBlue, 3 * 255);
    // A failed load leaves no page behind.
    EXPECT_EQ(gear.LoadPage(Path("two.tif"), 5, false), CGear::kNoSuchPage);
    EXPECT_FALSE(gear.HasPixels());
}

TEST(Gear, ReducedCopyKeepsThinInk)
{
    ImageRecord page = BlankPage(400, 400);
    for (int y = 0; y < 400; ++y) page.Row(y)[200 >> 3] &= BYTE(~(0x80 >> (200 & 7)));  // a 1-pixel column
    // 50 bytes are the 400 pixels of the row, so the ink runs from edge to edge.
    std::fill(page.Row(301), page.Row(301) + 50, BYTE(0));                              // a 1-pixel row
    page.Row(100)[10] &= 0x7F;  // one ink pixel alone: too little for its 4 x 4 cell
    CGear gear;
    ASSERT_EQ(gear.SetImage(&page), 0);
    ASSERT_EQ(gear.SetZoom(25), 0);
    const ImageRecord* reduced = gear.GetReduced();
    ASSERT_NE(reduced, nullptr);
    ASSERT_EQ(reduced->Width(), 100);
    // At 25 percent a pixel of the copy stands for a 4 x 4 cell. Column 200 falls in cell 50 and
    // fills 4 of its 16 pixels, which is enough to keep it as ink.
    for (int y = 0; y < 100; ++y) EXPECT_FALSE(IsPaper(reduced, 50, y)) << y;
    // Row 301 falls in cell row 75. The comparison is false for each x in the loop, so ink is
    // expected across the whole width.
    for (int x = 0; x < 100; ++x) EXPECT_EQ(IsPaper(reduced, x, 75), x >= 100) << x;
    // Byte 10 with its top bit cleared is x = 80, and y = 100, so the lone pixel lies in cell (20,
    // 25), which stays paper.
    EXPECT_TRUE(IsPaper(reduced, 20, 25));
    EXPECT_TRUE(IsPaper(reduced, 49, 10));
    EXPECT_TRUE(IsPaper(reduced, 51, 10));
}

// ---- Draw: the calls ----

// The calls Draw makes, without their state.
std::vector<std::string> Calls(CRecordingDC& dc)
{
    std::vector<std::string> calls;
    // GetClipBox only asks for the clip and draws nothing, so it is left out of the comparison.
    for (const GdiCall& call : dc.GetCalls())
        if (call.op != "GetClipBox") calls.push_back(call.ToString());
    return calls;
}

TEST(GearDraw, BelowFullSizeDrawsTheReducedCopyWithBandsBeyondTheEdges)
{
    ImageRecord page = BlankPage(400, 200);
    // The clip gives the part of the copy to show and the view's corner moves it to the window:
    // clip left 20 with view left -20 lands at 0 and reads from column 20. Source rows count from
    // the bottom, so 40 rows from the top of a 50-row copy start at 50 - 0 - 40 = 10. With zoom 50
    // the clip is not cut at the copy's 100 columns; clamping then pulls the source back to 100 -
    // 60 = 40, or to 0 when the clip is larger than the copy.
    struct Case {
        const char* name;
        CRect clip;   // the dc's clip box
        CRect view;   // display rectangle (the reduced copy is made at 25 percent)
        int zoom;     // Draw's zoom argument
        bool clamp;
        std::vector<std::string> calls;
    } cases[] = {
        {"at the origin", CRect(0, 0, 60, 40), CRect(0, 0, 100, 50), -1, false,
         {"SetDIBitsToDevice(0,0,60,40,0,10,0,50)", "FillSolidRect(-1000,-1000,0,40,0)",
          "FillSolidRect(0,-1000,60,0,0)"}},
        {"scrolled", CRect(20, 30, 80, 50), CRect(-20, -30, 80, 20), -1, false,
         {"SetDIBitsToDevice(0,0,60,20,20,0,0,50)", "FillSolidRect(-1000,-1000,0,20,0)",
          "FillSolidRect(0,-1000,60,0,0)"}},
        {"moved into the window: no bands", CRect(0, 0, 60, 40), CRect(30, 5, 130, 55), -1, false,
         {"SetDIBitsToDevice(30,5,60,40,0,10,0,50)"}},
        {"clip cut at the page", CRect(70, 0, 130, 40), CRect(0, 0, 100, 50), -1, false,
         {"SetDIBitsToDevice(70,0,30,40,70,10,0,50)", "FillSolidRect(-930,-1000,70,40,0)",
          "FillSolidRect(70,-1000,100,0,0)"}},
        {"past the copy", CRect(70, 0, 130, 40), CRect(0, 0, 100, 50), 50, false,
         {"SetDIBitsToDevice(70,0,60,40,70,10,0,50)", "FillSolidRect(-930,-1000,70,40,0)",
          "FillSolidRect(70,-1000,130,0,0)"}},
        {"past the copy, clamped", CRect(70, 0, 130, 40), CRect(0, 0, 100, 50), 50, true,
         {"SetDIBitsToDevice(70,0,60,40,40,10,0,50)", "FillSolidRect(-930,-1000,70,40,0)",
          "FillSolidRect(70,-1000,130,0,0)"}},
        {"larger than the copy, clamped to 0", CRect(0, 0, 200, 100), CRect(0, 0, 100, 50), 50, true,
         {"SetDIBitsToDevice(0,0,200,100,0,0,0,50)", "FillSolidRect(-1000,-1000,0,100,0)",
          "FillSolidRect(0,-1000,200,0,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGear gear;
        ASSERT_EQ(gear.SetImage(&page), 0);
        ASSERT_EQ(gear.SetZoom(25), 0);
        // Each view is 100 wide on a page of 400, so the zoom stays at 25 and the reduced copy
        // still fits.
        ASSERT_EQ(gear.SetViewRect(&c.view, 0, 0), 0);
        CRecordingDC dc(c.clip.right, c.clip.bottom);
        dc.IntersectClipRect(&c.clip);
        // Setting the clip may be recorded too, so the list is emptied to leave just what Draw
        // does.
        dc.ClearCalls();
        EXPECT_EQ(gear.Draw(&dc, c.zoom, c.clamp), 0);
        EXPECT_EQ(Calls(dc), c.calls);
    }
}

TEST(GearDraw, FullSizeAndAboveStretchThePage)
{
    ImageRecord page = BlankPage(400, 200);
    CGear gear;
    CRecordingDC none;
    EXPECT_EQ(gear.Draw(&none), -1);
    ASSERT_EQ(gear.SetImage(&page), 0);
    // The destination is the clip and the source is the clip divided by the zoom, with rows
    // counted from the bottom. At 200 percent 100 x 50 needs 50 x 25 page pixels from (5, 10), and
    // the source row is 200 - 10 - 25 = 165. The last number, 13369376, is SRCCOPY.
    struct Case {
        int zoom;        // Draw's zoom argument
        CRect clip;
        std::vector<std::string> calls;
    } cases[] = {
        {100, CRect(10, 20, 110, 70), {"StretchDIBits(10,20,100,50,10,130,100,50,13369376)"}},
        {200, CRect(10, 20, 110, 70), {"StretchDIBits(10,20,100,50,5,165,50,25,13369376)"}},
        {400, CRect(0, 0, 80, 80), {"StretchDIBits(0,0,80,80,0,180,20,20,13369376)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        CRecordingDC dc(c.clip.right, c.clip.bottom);
        dc.IntersectClipRect(&c.clip);
        dc.ClearCalls();
        EXPECT_EQ(gear.Draw(&dc, c.zoom), 0);
        EXPECT_EQ(Calls(dc), c.calls);
    }
    // Another raster operation stretches the page below 100 percent too.
    ASSERT_EQ(gear.SetZoom(50), 0);
    gear.SetRasterOp(SRCAND);
    CRecordingDC dc(40, 40);
    dc.ClearCalls();
    EXPECT_EQ(gear.Draw(&dc), 0);
    // 40 window pixels at 50 percent are 80 page pixels, and 200 - 80 = 120 is the source row. The
    // last number, 8913094, is SRCAND.
    EXPECT_EQ(Calls(dc), std::vector<std::string>{"StretchDIBits(0,0,40,40,0,120,80,80,8913094)"});
}

// ---- Draw: the pixels ----

const std::vector<std::string> kSmallPage = {
    ".........#..............",
    ".........#..............",
    "..#......#..............",
    ".........#.......##.....",
    ".........#..............",
    ".........#..............",
    ".........#..............",
    ".........#..............",
    ".........#..............",
    ".........#..............",
    ".........#..............",
    ".........#..............",
    ".........#..............",
    ".........#..############",
    ".........#..............",
    ".........#..............",
};

// At 200 percent a page pixel becomes a 2 x 2 block, so each character and each row is written
// twice.
std::vector<std::string> Doubled(const std::vector<std::string>& rows)
{
    std::vector<std::string> out;
    for (const std::string& row : rows) {
        std::string wide;
        for (char c : row) wide += std::string(2, c);
        out.push_back(wide);
        out.push_back(wide);
    }
    return out;
}

TEST(GearDraw, PixelsAtEveryZoomMatchTheExpectedImages)
{
    const ImageRecord page = PageFromRows(kSmallPage);
    // The lone pixel at (2, 2) is 1 of 4 in its cell at 50 percent and shows at (1, 1), but at 25
    // percent it is 1 of 16 and is lost. The pair at x 17 and 18 is 2 of 16 and survives in cell
    // (4, 0).
    struct Case {
        int zoom;
        std::vector<std::string> expected;
    } cases[] = {
        {25, {"..#.#.",  //
              "..#...",
              "..#...",
              "..####"}},
        {50, {"....#.......",  //
              ".#..#...##..",
              "....#.......",
              "....#.......",
              "....#.......",
              "....#.......",
              "....#.######",
              "....#......."}},
        {100, kSmallPage},
        {200, Doubled(kSmallPage)},
    };
    constexpr COLORREF kBackground = RGB(128, 128, 128);
    // The offset leaves background on all sides, even for the largest image: 4 + 48 = 52 of 56
    // columns and 2 + 32 = 34 of 40 rows. Drawing outside the view would therefore show up.
    const CPoint at(4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        CGear gear;
        ASSERT_EQ(gear.SetImage(&page), 0);
        ASSERT_EQ(gear.SetZoom(c.zoom), 0);
        const int width = static_cast<int>(c.expected[0].size()), height = static_cast<int>(c.expected.size());
        const CRect view(at.x, at.y, at.x + width, at.y + height);
        // The view is as wide as the expected image, so it keeps the zoom just set: 6 of 24 pixels
        // is 25 percent.
        ASSERT_EQ(gear.SetViewRect(&view, 0, 0), 0);
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateBitmap(56, 40, kBackground));
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap* old = dc.SelectObject(&bitmap);
        EXPECT_EQ(gear.Draw(&dc), 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 56; ++x) {
                const int px = x - at.x, py = y - at.y;
                COLORREF want = kBackground;
                if (px >= 0 && py >= 0 && px < width && py < height)
                    want = c.expected[static_cast<size_t>(py)][static_cast<size_t>(px)] == '#' ? RGB(0, 0, 0)
                                                                                                : RGB(255, 255, 255);
                ASSERT_EQ(dc.GetPixel(x, y), want) << x << "," << y;
            }
        // The bitmap is taken out of the dc before either is destroyed, as GDI requires of a
        // selected object.
        dc.SelectObject(old);
    }
}

} // namespace

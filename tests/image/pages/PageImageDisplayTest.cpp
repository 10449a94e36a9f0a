// Linked pages read through the image library: resolution, black and white, the bitmap at a zoom,
// and the placeholder of a page that did not load.
#include "image/pages/PageImage.h"

#include "image/library/ImageLibrary.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/GdiObjects.h"
#include "res/strings/StringIds.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Letter paper in score units.
constexpr int kPaperWidth = 77724;
constexpr int kPaperHeight = 100584;

class PageImageDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("kantorel-page-display-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // One page of width x height at a resolution (inch), 8-bit grey or 1-bit, from a pixel rule.
    std::string Tiff(const std::string& name, uint32_t width, uint32_t height, float dpi, int bits,
                     const std::function<BYTE(uint32_t, uint32_t)>& pixel) const
    {
        TIFF* tiff = TIFFOpen(Path(name).c_str(), "w");
        EXPECT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<BYTE> row(bits == 1 ? (width + 7) / 8 : width, 0);
            for (uint32_t x = 0; x < width; ++x) {
                if (bits == 8)
                    row[x] = pixel(x, y);
                else if (pixel(x, y))
                    row[x / 8] |= BYTE(0x80 >> (x % 8));
            }
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        TIFFClose(tiff);
        return Path(name);
    }
    // A 1-bit BMP of 8 x 2 pixels at a number of pixels per metre, its first pixel black.
    std::string Bmp(const std::string& name, uint32_t pixelsPerMetre) const
    {
        std::vector<BYTE> f = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0,
                               0, 0, 0, 0, 8, 0, 0, 0};
        for (int twice = 0; twice < 2; ++twice)
            for (int i = 0; i < 4; ++i) f.push_back(BYTE(pixelsPerMetre >> (8 * i)));
        for (BYTE b : {2, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0}) f.push_back(b);
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
        return Path(name);
    }
    fs::path m_dir;
};

TEST_F(PageImageDisplay, ResolutionComesFromTheRecord)
{
    CPageImage tiff(Tiff("a.tif", 16, 8, 300, 1, [](uint32_t x, uint32_t) { return x == 0; }), 0);
    ASSERT_TRUE(tiff.Load(""));
    EXPECT_NEAR(tiff.GetResolution(), 297.18, 1e-9);
    EXPECT_EQ(tiff.GetPageCount(), 1);
    EXPECT_EQ(tiff.GetWidth(), 16u);
    EXPECT_EQ(tiff.GetHeight(), 8u);
    ASSERT_TRUE(tiff.GetBitmap());
    EXPECT_EQ(tiff.GetBitmap()->GetPixel(0, 0), kBlack);
    EXPECT_EQ(tiff.GetBitmap()->GetPixel(1, 0), kWhite);

    CPageImage bmp(Bmp("b.bmp", 11811), 0);
    ASSERT_TRUE(bmp.Load(""));
    EXPECT_NEAR(bmp.GetResolution(), 299.9994, 1e-9);
    EXPECT_EQ(bmp.GetBitmap()->GetPixel(0, 1), kBlack);  // the bottom row is stored first
    EXPECT_EQ(bmp.GetBitmap()->GetPixel(0, 0), kBlack);
    EXPECT_EQ(bmp.GetBitmap()->GetPixel(1, 0), kWhite);
}

TEST_F(PageImageDisplay, MostlyDarkGreyPageIsInverted)
{
    // Three quarters dark: after thresholding the light quarter is what stays black.
    CPageImage image(Tiff("g.tif", 16, 8, 300, 8, [](uint32_t x, uint32_t) { return BYTE(x < 12 ? 20 : 230); }), 0);
    ASSERT_TRUE(image.Load(""));
    EXPECT_EQ(image.GetBitmap()->GetPixel(0, 0), kWhite);
    EXPECT_EQ(image.GetBitmap()->GetPixel(15, 7), kBlack);
    CPageImage light(Tiff("l.tif", 16, 8, 300, 8, [](uint32_t x, uint32_t) { return BYTE(x < 4 ? 20 : 230); }), 0);
    ASSERT_TRUE(light.Load(""));
    EXPECT_EQ(light.GetBitmap()->GetPixel(0, 0), kBlack);
    EXPECT_EQ(light.GetBitmap()->GetPixel(15, 7), kWhite);
}

TEST_F(PageImageDisplay, DisplaySizeByResolution)
{
    struct Case {
        const char* name;
        std::string path;
        double zoom;
        double scale;  // score units a pixel
    } cases[] = {
        // 300 dpi (stored as 297.18): at its resolution whatever the paper.
        {"300 dpi", Tiff("a.tif", 100, 200, 300, 1, [](uint32_t, uint32_t) { return 0; }), 1.05, 9144 / 297.18},
        // 150 dpi (stored as 148.59): fitted by the smaller of the two ratios, here the height.
        {"150 dpi", Tiff("b.tif", 100, 200, 150, 1, [](uint32_t, uint32_t) { return 0; }), 1.05,
         9144 / 148.59 * std::min((kPaperWidth / 9144.0) / (100 / 148.59), (kPaperHeight / 9144.0) / (200 / 148.59))},
        // No resolution at all: fitted to the paper, not divided by zero.
        {"0 pixels per metre", Bmp("c.bmp", 0), 1.05, std::min(kPaperWidth / 8.0, kPaperHeight / 2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPageImage image(c.path, 0);
        ASSERT_TRUE(image.Load(""));
        auto bitmap = image.BuildDisplayBitmap(c.zoom, kPaperWidth, kPaperHeight);
        ASSERT_TRUE(bitmap);
        const double w = image.GetWidth(), h = image.GetHeight();
        EXPECT_EQ(bitmap->GetSize().cx, static_cast<int>(w * c.zoom * c.scale / 100));
        EXPECT_EQ(bitmap->GetSize().cy, static_cast<int>(h * c.zoom * c.scale / 100));
    }
    CPageImage fitted(Path("b.tif"), 0);
    ASSERT_TRUE(fitted.Load(""));
    EXPECT_EQ(fitted.BuildDisplayBitmap(1.0, kPaperWidth, kPaperHeight)->GetSize().cy, kPaperHeight / 100);
}

TEST_F(PageImageDisplay, ScanIsStretchedIntoTheDisplayBitmap)
{
    // Left half black: at half size the left half of the result is black too.
    CPageImage image(Tiff("h.tif", 64, 32, 300, 1, [](uint32_t x, uint32_t) { return x < 32; }), 0);
    ASSERT_TRUE(image.Load(""));
    const double zoom = 100 * 297.18 / 9144 / 2;  // half a pixel of the display a pixel of the scan
    auto bitmap = image.BuildDisplayBitmap(zoom, kPaperWidth, kPaperHeight);
    ASSERT_TRUE(bitmap);
    const CSize size = bitmap->GetSize();
    EXPECT_NEAR(size.cx, 32, 1);
    EXPECT_EQ(bitmap->GetPixel(2, 2), kBlack);
    EXPECT_EQ(bitmap->GetPixel(size.cx - 2, 2), kWhite);
}

TEST_F(PageImageDisplay, MissingPageDrawsThePlaceholder)
{
    CPageImage image(Path("gone.tif"), 4);
    EXPECT_FALSE(image.Load(""));
    auto bitmap = image.BuildDisplayBitmap(1.0, kPaperWidth, kPaperHeight);
    ASSERT_TRUE(bitmap);
    const CSize size = bitmap->GetSize();
    EXPECT_EQ(size.cx, kPaperWidth / 100);
    EXPECT_EQ(size.cy, kPaperHeight / 100);
    EXPECT_EQ(bitmap->GetPixel(0, 0), kBlack);
    EXPECT_EQ(bitmap->GetPixel(size.cx - 1, size.cy - 1), kBlack);
    EXPECT_EQ(bitmap->GetPixel(size.cx / 2, size.cy - 10), kWhite);
    int dark = 0;
    for (int y = 2; y < 80; ++y)
        for (int x = 2; x < size.cx - 2; ++x) dark += bitmap->GetPixel(x, y) != kWhite;
    EXPECT_GT(dark, 50);  // the text
    CString text;
    text.Format(LoadStringText(IDS_PAGE_IMAGE_NOT_FOUND), "gone.tif", 5);
    EXPECT_STREQ(text, "\n Image not found.\n\n File: gone.tif\n page: 5");
}

TEST_F(PageImageDisplay, ListHandsOutBitmapsForItsSlots)
{
    CPageImageList list;
    list.SetAt(1, Tiff("a.tif", 16, 8, 300, 1, [](uint32_t, uint32_t) { return 1; }), 0, "");
    list.SetAt(3, Path("missing.tif"), 0, "");
    EXPECT_FALSE(list.GetDisplayBitmap(0, 1.0, kPaperWidth, kPaperHeight));
    EXPECT_FALSE(list.GetDisplayBitmap(4, 1.0, kPaperWidth, kPaperHeight));
    EXPECT_FALSE(list.GetDisplayBitmap(-1, 1.0, kPaperWidth, kPaperHeight));
    EXPECT_TRUE(list.GetDisplayBitmap(1, 100.0, kPaperWidth, kPaperHeight));
    EXPECT_TRUE(list.GetDisplayBitmap(3, 1.0, kPaperWidth, kPaperHeight));

    CPageBitmapCache cache;
    cache.push_back(std::make_unique<CBitmap>());  // slot 0: no image, its entry stays
    cache.push_back(std::make_unique<CBitmap>());
    list.PrepareDisplayCache(cache);
    ASSERT_EQ(cache.size(), 4u);
    EXPECT_TRUE(cache[0]);
    EXPECT_FALSE(cache[1]);
    EXPECT_FALSE(cache[3]);
}

} // namespace

/*
 * Tests how the image library reads BMP and TIFF files, mostly from small files written into a
 * fresh folder for each test. ImageLoadPages and ImageLoadPagesBilevel turn a file into a shell of
 * page records, whose type, resolution and pixels are compared, and ImageCountPages is checked
 * beside them. Library messages are caught in g_messages by a handler that the fixture installs
 * and later replaces with the old one, so loops that look for a message clear the list for each
 * case. Tests that run the libtiff command line tools are skipped when those are missing.
 */
#include "image/library/ImageLibrary.h"

#include "tests/image/library/ImageFixtures.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace image_fixtures;

namespace {

// Global because the message handler is a plain function and has no object to write to. SetUp
// empties it for each test.
std::vector<std::string> g_messages;

// Stores a message as level, routine and text, for example "2 LoadTiff: Orientation non geree: 3",
// and the tests search for that form. Text beyond 511 characters is cut, and a null routine
// becomes an empty name.
void Capture(const char* routine, int level, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    g_messages.push_back(std::to_string(level) + " " + (routine ? routine : "") + ": " + text);
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = FreshFolder("files");
        g_messages.clear();
        m_oldHandler = SetImageMessageHandler(Capture);
        // The orientation message has level 2 and is looked for by TiffOrientation, so the
        // verbosity must let that level through.
        m_oldLevel = SetImageVerbosity(2);
    }
    void TearDown() override
    {
        // Handler and verbosity belong to the library and not to the fixture, so the old values
        // are put back for tests that run later in the same process.
        SetImageMessageHandler(m_oldHandler);
        SetImageVerbosity(m_oldLevel);
        fs::remove_all(m_dir);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    std::string Bmp(const std::string& name, const std::vector<BYTE>& bytes) const
    {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }
    fs::path m_dir;
    ImageMessageHandler m_oldHandler = nullptr;
    int m_oldLevel = 1;
};

// The pixel at (x, y) from the top of a 1-bit record: true when set.
bool PixelSet(const ImageRecord* r, int x, int y) { return (r->Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }

// ---- BMP ----

TEST_F(ImageFiles, BmpDepthsAndPalettes)
{
    // 0xA0 is 1010 0000 in binary. The three zeros pad the row to the four bytes a BMP row is
    // aligned to.
    const std::vector<BYTE> oneRow1 = {0xA0, 0, 0, 0};  // pixels 0 and 2 set
    // Records come out with one polarity whatever the palette order. A black-white palette inverts
    // the row, 0xA0 to 0x5F, so that set bits are black, and a light-to-dark ramp turns 0x10 into
    // 255 - 16 = 0xEF. The deeper formats keep their first byte as stored.
    struct Case {
        const char* name;
        std::vector<BYTE> file;
        int type;
        BYTE firstByte;  // the first pixel byte of the bottom row as loaded
    } cases[] = {
        {"white-black", BmpFile(4, 1, 1, {{255, 255, 255}, {0, 0, 0}}, oneRow1), IMAGE_BILEVEL, 0xA0},
        {"black-white", BmpFile(4, 1, 1, {{0, 0, 0}, {255, 255, 255}}, oneRow1), IMAGE_BILEVEL, 0x5F},
        {"4 bits", BmpFile(2, 1, 4, Grey4Palette(), {0x1E, 0, 0, 0}), IMAGE_GREY4, 0x1E},
        {"8 bits light to dark", BmpFile(1, 1, 8, RampPalette(true), {0x10, 0, 0, 0}), IMAGE_GREY, 0xEF},
        {"8 bits dark to light", BmpFile(1, 1, 8, RampPalette(false), {0x10, 0, 0, 0}), IMAGE_GREY, 0x10},
        {"16 bits", BmpFile(1, 1, 16, {}, {0x12, 0x34, 0, 0}), IMAGE_GREY16, 0x12},
        {"24 bits", BmpFile(1, 1, 24, {}, {1, 2, 3, 0}), IMAGE_RGB, 1},
        {"32 bits", BmpFile(1, 1, 32, {}, {1, 2, 3, 4}), IMAGE_RGBA, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        auto shell = ImageLoadPages(Bmp("a.bmp", c.file), &status);
        ASSERT_TRUE(shell);
        EXPECT_EQ(status, IMAGE_STATUS_BMP);
        ASSERT_EQ(ImageShellCount(shell.get()), 1);
        const ImageRecord* page = ImageShellGet(shell.get(), 0);
        EXPECT_EQ(ImageGetType(page), c.type);
        EXPECT_EQ(ImageGetBits(page)[0], c.firstByte);
        // 11811 pixels per metre is 300 dots per inch, and the loader keeps it unchanged.
        EXPECT_EQ(page->Header()->biXPelsPerMeter, 11811);
    }
}

TEST_F(ImageFiles, BmpRunLengthIsRefusedAndCountedAsCompressed)
{
    std::vector<BYTE> file = BmpFile(4, 1, 8, RampPalette(false), {0, 0, 0, 0});
    // Offset 30 is the compression field: 14 bytes of file header and 16 into the info header.
    file[30] = 1;  // BI_RLE8
    const std::string path = Bmp("rle.bmp", file);
    int status = 0;
    EXPECT_FALSE(ImageLoadPages(path, &status));
    EXPECT_EQ(status, IMAGE_STATUS_BMP_COMPRESSED);
    // Starts at a value that is not the answer, so the check below shows that the count is set to
    // 0 on this path too.
    int count = 7;
    EXPECT_EQ(ImageCountPages(path, count), IMAGE_COMPRESSED_BMP);
    EXPECT_EQ(count, 0);
}

TEST_F(ImageFiles, BmpBilevelLoaderThresholdsGreyAndRefusesColour)
{
    int status = 0;
    // The palette runs from dark to light, so the pixels 0 and 255 are black and white. In a
    // bilevel record black is a set bit, hence the first pixel is set and the second clear.
    auto grey = ImageLoadPagesBilevel(Bmp("g.bmp", BmpFile(2, 1, 8, RampPalette(false), {0, 255, 0, 0})), false, &status);
    ASSERT_TRUE(grey);
    const ImageRecord* page = ImageShellGet(grey.get(), 0);
    EXPECT_EQ(ImageGetType(page), IMAGE_BILEVEL);
    // Dark-to-light palette: the stored 0 is black after the reader's inversion.
    EXPECT_TRUE(PixelSet(page, 0, 0));
    EXPECT_FALSE(PixelSet(page, 1, 0));
    // Colour is refused here for a BMP, while the same loader converts the RGB pages of a TIFF, as
    // TiffBilevelLoaderConvertsEveryPage shows.
    EXPECT_FALSE(ImageLoadPagesBilevel(Bmp("c.bmp", BmpFile(1, 1, 24, {}, {1, 2, 3, 0})), false, &status));
    int count = 0;
    EXPECT_EQ(ImageCountPages(Path("g.bmp"), count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ImageCountPages(Path("missing.bmp"), count), IMAGE_FAILED);
}

// Each malformed file is refused without reading past its bytes (the sanitizers check that).
TEST_F(ImageFiles, BmpCorruptInputIsRefused)
{
    // 16 pixels at 1 bit are 2 bytes, padded to 4, so four rows take the 16 bytes given.
    const std::vector<BYTE> good = BmpFile(16, 4, 1, {{255, 255, 255}, {0, 0, 0}}, std::vector<BYTE>(16, 0xFF));
    // Returns a copy of the good file with some bytes replaced. It does not extend the file, so
    // the offset and the bytes must lie within it.
    auto with = [&](size_t at, std::vector<BYTE> bytes) {
        std::vector<BYTE> f = good;
        for (size_t i = 0; i < bytes.size(); ++i) f[at + i] = bytes[i];
        return f;
    };
    // The patched offsets are BMP header fields: 2 the file size, 10 the offset of the pixels, 14
    // the info header size, 18 the width, 22 the height and 28 the bit count. They are
    // little-endian, so 0xFC, 0xFF, 0xFF, 0xFF as height is -4, which marks a top-down image.
    struct Case {
        const char* name;
        std::vector<BYTE> file;
    } cases[] = {
        {"empty", {}},
        {"seven bytes", {'B', 'M', 0, 0, 0, 0, 0}},
        {"not BM", with(0, {'X', 'M'})},
        {"size beyond file", with(2, {0xFF, 0xFF, 0, 0})},
        {"pixels cut short", std::vector<BYTE>(good.begin(), good.end() - 4)},
        {"offset at end", with(10, {BYTE(good.size()), 0, 0, 0})},
        {"header cut", std::vector<BYTE>(good.begin(), good.begin() + 30)},
        {"bit count 7", with(28, {7, 0})},
        {"width 0", with(18, {0, 0, 0, 0})},
        {"negative width", with(18, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"top-down", with(22, {0xFC, 0xFF, 0xFF, 0xFF})},
        {"height 0", with(22, {0, 0, 0, 0})},
        {"huge rows (overflowing 32 bits)", with(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"huge height", with(22, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"info header too small", with(14, {12, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageRecord record;
        int status = 0;
        // The reader is called directly on the bytes first, which shows its own result, and then
        // through a file, where the loader must refuse the same input.
        EXPECT_EQ(BmpReader(c.file.data(), c.file.size(), &record, &status), IMAGE_FAILED);
        // A refused file must leave the record without a block.
        EXPECT_FALSE(record.block);
        EXPECT_FALSE(ImageLoadPages(Bmp("bad.bmp", c.file), &status));
    }
}

// ---- TIFF ----

TEST_F(ImageFiles, TiffCompressionsReadTheSamePixels)
{
    if (!HaveTiffTools()) GTEST_SKIP() << "libtiff-tools missing";
    // 37 is no multiple of 8, so the last byte of a row holds only 5 pixels and the row end is
    // tested as well.
    const TiffPage page = CheckerPage(37, 21);
    WriteTiff(Path("plain.tif"), {page});
    for (const char* scheme : {"none", "lzw", "packbits", "g3", "g4"}) {
        SCOPED_TRACE(scheme);
        const std::string out = Path(std::string(scheme) + ".tif");
        ASSERT_TRUE(RunTool("tiffcp -c " + std::string(scheme) + " " + Path("plain.tif") + " " + out));
        int status = 0;
        auto shell = ImageLoadPages(out, &status);
        ASSERT_TRUE(shell);
        const ImageRecord* r = ImageShellGet(shell.get(), 0);
        EXPECT_EQ(ImageGetType(r), IMAGE_BILEVEL);
        // The pattern is blocks of 3 x 2 pixels, set where the sum of the block numbers is odd:
        // (3, 0) gives 1 + 0 and is set, (3, 2) gives 1 + 1 and is clear.
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(PixelSet(r, x, y), ((x / 3 + y / 2) & 1) != 0) << x << "," << y;
    }
    int status = 0;
    ImageLoadPages(Path("g4.tif"), &status);
    // For a TIFF the status is the compression scheme of the file. This reads the g4 file left by
    // the loop above.
    EXPECT_EQ(status, COMPRESSION_CCITTFAX4);
}

TEST_F(ImageFiles, TiffPagesTable)
{
    if (!HaveTiffTools()) GTEST_SKIP() << "libtiff-tools missing";
    // Resolutions are turned into pixels per metre with 39 inches to the metre: without tags 200
    // per inch gives 7800, and 118 per centimetre is 299 per inch after truncation, so 299 * 39.
    // Without a unit 50 by 25 comes out as 200 by 100, which keeps the ratio of 2 to 1. One page
    // of an unsupported kind refuses the whole file, even between two good ones.
    struct Case {
        const char* name;
        std::vector<TiffPage> pages;
        std::string tags;  // tiffset arguments applied afterwards
        int pageCount;     // 0: no shell
        int type;
        int xPpm, yPpm;
    } cases[] = {
        {"no resolution tags", {CheckerPage(16, 4)}, "", 1, IMAGE_BILEVEL, 7800, 7800},
        {"per centimetre", {CheckerPage(16, 4, 118, 118, RESUNIT_CENTIMETER)}, "", 1, IMAGE_BILEVEL, 299 * 39, 299 * 39},
        {"inch", {CheckerPage(16, 4, 300, 150, RESUNIT_INCH)}, "", 1, IMAGE_BILEVEL, 11700, 5850},
        {"no unit", {CheckerPage(400, 4, 50, 25, RESUNIT_NONE)}, "", 1, IMAGE_BILEVEL, 200 * 39, 100 * 39},
        {"grey", {GreyPage(8, 2, 1)}, "", 1, IMAGE_GREY, 7800, 7800},
        {"grey and alpha", {GreyPage(8, 2, 2)}, "", 1, IMAGE_GREY16, 7800, 7800},
        {"rgb", {GreyPage(8, 2, 3)}, "", 1, IMAGE_RGB, 7800, 7800},
        {"rgba", {GreyPage(8, 2, 4)}, "", 1, IMAGE_RGBA, 7800, 7800},
        {"three pages", {CheckerPage(8, 2), GreyPage(8, 2, 1), CheckerPage(8, 2)}, "", 3, IMAGE_BILEVEL, 7800, 7800},
        {"4-bit second page", {CheckerPage(8, 2), FourBitPage(8, 2), CheckerPage(8, 2)}, "", 0, 0, 0, 0},
        {"five samples", {GreyPage(8, 2, 5)}, "", 0, 0, 0, 0},
        {"1 bit of three samples", {BilevelSamplesPage(16, 2, 3)}, "", 0, 0, 0, 0},
        {"separate planes", {SeparatePlanesPage(8, 2)}, "", 0, 0, 0, 0},
        {"16 bits a sample", {SixteenBitPage(8, 2)}, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("t.tif");
        WriteTiff(path, c.pages);
        int status = 0;
        auto shell = ImageLoadPages(path, &status);
        if (c.pageCount == 0) {
            EXPECT_FALSE(shell);
            continue;
        }
        ASSERT_TRUE(shell);
        ASSERT_EQ(ImageShellCount(shell.get()), c.pageCount);
        // Only the first page is compared, so the type given for three pages is that of the first.
        const ImageRecord* r = ImageShellGet(shell.get(), 0);
        EXPECT_EQ(ImageGetType(r), c.type);
        EXPECT_EQ(r->Header()->biXPelsPerMeter, c.xPpm);
        EXPECT_EQ(r->Header()->biYPelsPerMeter, c.yPpm);
    }
}

TEST_F(ImageFiles, TiffNoUnitWithoutVerticalResolutionTakesTheNewVertical)
{
    TiffPage page = CheckerPage(400, 4, 50, 0, RESUNIT_NONE);
    WriteTiff(Path("n.tif"), {page});
    int status = 0;
    auto shell = ImageLoadPages(Path("n.tif"), &status);
    ASSERT_TRUE(shell);
    // With 0 as the vertical value there is no ratio to keep, and the horizontal resolution comes
    // out at 100 per inch, half of what the table above expects for 50 by 25 at the same width.
    EXPECT_EQ(ImageShellGet(shell.get(), 0)->Header()->biXPelsPerMeter, 100 * 39);
}

TEST_F(ImageFiles, TiffTiledIsRefused)
{
    if (!HaveTiffTools()) GTEST_SKIP() << "libtiff-tools missing";
    WriteTiff(Path("p.tif"), {CheckerPage(64, 64)});
    ASSERT_TRUE(RunTool("tiffcp -t -w 16 -l 16 " + Path("p.tif") + " " + Path("tiled.tif")));
    // Makes sure that the file really is tiled; otherwise the refusal below could have another
    // cause.
    ASSERT_TRUE(RunTool("tiffinfo " + Path("tiled.tif") + " | grep -q 'Tile Width'"));
    int status = 0;
    EXPECT_FALSE(ImageLoadPages(Path("tiled.tif"), &status));
}

TEST_F(ImageFiles, TiffOrientation)
{
    if (!HaveTiffTools()) GTEST_SKIP() << "libtiff-tools missing";
    TiffPage page = CheckerPage(8, 3);
    // The two marks lie in opposite corners, so a vertical flip shows in the pixels: it moves the
    // last pixel of the bottom row to (7, 0).
    page.rows = {{0x80}, {0x00}, {0x01}};  // top row: first pixel, bottom row: last pixel
    for (int orientation : {1, 3, 4}) {
        SCOPED_TRACE(orientation);
        // A message left by an earlier orientation would otherwise be found again in this one.
        g_messages.clear();
        const std::string path = Path("o.tif");
        WriteTiff(path, {page});
        // 274 is the TIFF orientation tag. Value 4 stores the bottom row first and is flipped on
        // loading, while 3 is read as it stands and only reported.
        ASSERT_TRUE(RunTool("tiffset -s 274 " + std::to_string(orientation) + " " + path));
        int status = 0;
        auto shell = ImageLoadPages(path, &status);
        ASSERT_TRUE(shell);
        const ImageRecord* r = ImageShellGet(shell.get(), 0);
        const bool reversed = orientation == 4;
        EXPECT_EQ(PixelSet(r, 0, 0), !reversed);
        EXPECT_EQ(PixelSet(r, 7, 0), reversed);
        EXPECT_EQ(PixelSet(r, 7, 2), !reversed);
        const bool reported = std::find(g_messages.begin(), g_messages.end(), "2 LoadTiff: Orientation non geree: 3") !=
                              g_messages.end();
        EXPECT_EQ(reported, orientation == 3);
    }
}

TEST_F(ImageFiles, TiffBlackIsZeroBilevelIsInverted)
{
    TiffPage page = CheckerPage(8, 1);
    page.rows = {{0x0F}};
    page.photometric = PHOTOMETRIC_MINISBLACK;
    WriteTiff(Path("b.tif"), {page});
    int status = 0;
    auto shell = ImageLoadPages(Path("b.tif"), &status);
    ASSERT_TRUE(shell);
    // Set bits mean black in the record, but white in a file where 0 is black, so 0x0F is turned
    // into 0xF0.
    EXPECT_EQ(ImageShellGet(shell.get(), 0)->Row(0)[0], 0xF0);
}

TEST_F(ImageFiles, TiffBilevelLoaderConvertsEveryPage)
{
    // One bilevel page and pages of 1 to 4 samples, so each kind the loader accepts is converted
    // in a single file.
    WriteTiff(Path("m.tif"), {CheckerPage(8, 2), GreyPage(8, 2, 1), GreyPage(8, 2, 2), GreyPage(8, 2, 3), GreyPage(8, 2, 4)});
    int status = 0;
    auto shell = ImageLoadPagesBilevel(Path("m.tif"), false, &status);
    ASSERT_TRUE(shell);
    ASSERT_EQ(ImageShellCount(shell.get()), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ImageGetBitCount(ImageShellGet(shell.get(), i)), 1);
    int count = 0;
    EXPECT_EQ(ImageCountPages(Path("m.tif"), count), 0);
    EXPECT_EQ(count, 5);
}

struct FixedPrompt : IThresholdPrompt {
    // Stays -1 if the dialog is never asked for, which the check for at least 20 would then catch.
    int asked = -1;
    int ShowThresholdDialog(int proposed) override
    {
        asked = proposed;
        // 256 is above the highest 8-bit grey level, so even 255 falls below the threshold.
        return 256;  // every grey level becomes black
    }
};

TEST_F(ImageFiles, InteractiveBilevelLoaderAsksThePrompt)
{
    WriteTiff(Path("g.tif"), {GreyPage(8, 2, 1)});
    FixedPrompt prompt;
    SetThresholdPrompt(&prompt);
    int status = 0;
    auto shell = ImageLoadPagesBilevel(Path("g.tif"), true, &status);
    // The prompt is a local object, so it is withdrawn before the ASSERT, which may leave the test
    // early.
    SetThresholdPrompt(nullptr);
    ASSERT_TRUE(shell);
    EXPECT_GE(prompt.asked, 20);
    EXPECT_EQ(ImageSetFraction(ImageShellGet(shell.get(), 0)), 1.0);
}

// Cut and damaged files are refused or read, never read past their bytes.
TEST_F(ImageFiles, TiffCorruptInputIsRefused)
{
    if (!HaveTiffTools()) GTEST_SKIP() << "libtiff-tools missing";
    WriteTiff(Path("p.tif"), {CheckerPage(64, 40), CheckerPage(16, 8)});
    ASSERT_TRUE(RunTool("tiffcp -c g4 " + Path("p.tif") + " " + Path("g4.tif")));
    const std::vector<BYTE> good = ReadBytes(Path("g4.tif"));
    // The cuts and patches below address the first bytes directly and need a file at least that
    // long.
    ASSERT_GT(good.size(), 64u);
    // Bytes 2 and 3 of a TIFF hold its magic number, and bytes 4 to 7 the offset of the first
    // directory. The whole file is the control case: it shows that the others fail because of
    // their damage.
    struct Case {
        const char* name;
        std::vector<BYTE> file;
        bool loads;
    } cases[] = {
        {"empty", {}, false},
        {"header only", std::vector<BYTE>(good.begin(), good.begin() + 8), false},
        {"cut in half", std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), false},
        {"bad magic", [&] { auto f = good; f[2] = 0x99; return f; }(), false},
        {"directory offset beyond end", [&] { auto f = good; f[4] = 0xFF; f[5] = 0xFF; f[6] = 0xFF; f[7] = 0x7F; return f; }(), false},
        {"whole", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("bad.tif"), c.file);
        int status = 0;
        auto shell = ImageLoadPages(Path("bad.tif"), &status);
        EXPECT_EQ(static_cast<bool>(shell), c.loads);
        int count = 0;
        // Counting must agree with loading: where no shell is made, the count fails too.
        EXPECT_EQ(ImageCountPages(Path("bad.tif"), count), c.loads ? 0 : IMAGE_FAILED);
    }
}

TEST_F(ImageFiles, TiffHugePageIsRefusedBeforeAllocating)
{
    // 70000 x 70000 at 1 bit is 584 MiB of rows.
    TIFF* tiff = TIFFOpen(Path("huge.tif").c_str(), "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 70000u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 70000u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 70000u);
    std::vector<BYTE> row(70000 / 8 + 1, 0);
    // A single row is enough, since the refusal has to come from the declared size. The file stays
    // small and the test quick.
    TIFFWriteScanline(tiff, row.data(), 0, 0);
    TIFFClose(tiff);
    int status = 0;
    EXPECT_FALSE(ImageLoadPages(Path("huge.tif"), &status));
}

// A header that declares more rows than its strips can decode to is refused with a message before
// any page is made: a 200-byte file must not make the loader clear hundreds of megabytes.
TEST_F(ImageFiles, TiffHeaderLargerThanItsDataIsRefusedBeforeAllocating)
{
    // The cases cover both plain and compressed data, because the number of rows that a strip can
    // hold depends on the scheme. Uncompressed grey of 4000 x 30000 would need 120 MB, while the
    // file holds one row of 4000 bytes.
    struct Case {
        const char* name;
        uint32_t width, height;
        uint16_t bits, samples, compression;
    } cases[] = {
        {"uncompressed rgb, 12 x 100664066 (more than a page may hold)", 12, 100664066u, 8, 3, COMPRESSION_NONE},
        {"uncompressed bilevel, 12 x 100664066", 12, 100664066u, 1, 1, COMPRESSION_NONE},
        {"uncompressed grey, 4000 x 30000", 4000, 30000, 8, 1, COMPRESSION_NONE},
        {"fax g4, 3000 x 1000000", 3000, 1000000, 1, 1, COMPRESSION_CCITTFAX4},
        {"deflate grey, 16000 x 16000", 16000, 16000, 8, 1, COMPRESSION_ADOBE_DEFLATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        // One row written: the declared page has no data for the others.
        TIFF* tiff = TIFFOpen(Path("lie.tif").c_str(), "w");
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, c.width);
        // Written as a page of one row first, so that the library records strip sizes that match
        // the data really there.
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, c.samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
        // With a single strip the strip table keeps its one entry when the height is patched, so
        // the height is the only thing that no longer agrees.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 0xFFFFFFFFu);  // one strip, whatever the height
        // The extra byte rounds up rows that do not end on a byte: 12 pixels at 1 bit give 12 / 8
        // = 1, and one more makes the 2 that are needed.
        std::vector<BYTE> row(static_cast<size_t>(c.width) * c.samples * c.bits / 8 + 1, 0);
        TIFFWriteScanline(tiff, row.data(), 0, 0);
        TIFFClose(tiff);
        // The declared height patched into the written directory.
        TIFF* patch = TIFFOpen(Path("lie.tif").c_str(), "r+");
        ASSERT_TRUE(patch);
        TIFFSetField(patch, TIFFTAG_IMAGELENGTH, c.height);
        // Stores the changed height in the file without touching the strip data or its recorded
        // size.
        TIFFRewriteDirectory(patch);
        TIFFClose(patch);
        int status = 0;
        EXPECT_FALSE(ImageLoadPages(Path("lie.tif"), &status));
        bool said = false;
        // A refusal alone could have another cause, so the message that names the pixels is
        // required as well.
        for (const std::string& m : g_messages) said = said || m.find(" pixels ") != std::string::npos;
        EXPECT_TRUE(said) << ::testing::PrintToString(g_messages);
    }
    // The damaged file among the shared test data: no strip sizes, 196 bytes for 400 MB of rows.
    const fs::path source(KANTOREL_SOURCE_DIR);
    // The file is looked for in two places relative to the source folder. Where it is missing that
    // place is skipped, so the test also passes without the shared data.
    for (const fs::path& file : {source.parent_path() / "shared/fixtures/damaged/tiff_12x100664066_rgb_196B.tif",
                                 source.parent_path().parent_path() / "shared/fixtures/damaged/tiff_12x100664066_rgb_196B.tif"}) {
        std::error_code ec;
        // The overload with an error code reports a missing path without throwing.
        if (!fs::is_regular_file(file, ec)) continue;
        g_messages.clear();
        int status = 0;
        EXPECT_FALSE(ImageLoadPages(file.string(), &status));
        bool said = false;
        for (const std::string& m : g_messages) said = said || m.find("do not fit") != std::string::npos;
        EXPECT_TRUE(said);
    }
}

// A FIFO or a folder where a page image should be is no image: nothing waits for a writer.
TEST_F(ImageFiles, FifoAndFolderAreNoImages)
{
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a loader
    // that simply opened the file would hang here. Both names carry an image extension, so the
    // name alone does not rule them out.
    ASSERT_EQ(0, ::mkfifo(Path("fifo.tif").c_str(), 0600));
    fs::create_directory(Path("folder.bmp"));
    for (const char* name : {"fifo.tif", "folder.bmp"}) {
        SCOPED_TRACE(name);
        int status = 0;
        EXPECT_FALSE(ImageLoadPages(Path(name), &status));
        EXPECT_FALSE(ImageFileOpensForReading(Path(name)));
        int count = 0;
        EXPECT_EQ(IMAGE_FAILED, ImageCountPages(Path(name), count));
    }
}

TEST_F(ImageFiles, DefaultErrorHandlerReturns)
{
    // Takes out Capture and puts back the handler that was there before SetUp, since that one is
    // under test.
    SetImageMessageHandler(m_oldHandler);
    ReportError("PutInShell", "Out of memory");  // writes to the log; the process goes on
    // Reaching this line is the check: a handler that ended the process would never return here.
    SUCCEED();
}

} // namespace

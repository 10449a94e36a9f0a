// The shipped sample page images: made again as the generator makes them, they equal the files in
// res/ byte for byte, and each loads through the image library and as a linked page.
#include "image/library/ImageLibrary.h"
#include "image/pages/PageImage.h"
#include "platform/core/ByteReader.h"
#include "platform/gdi/Fonts.h"
#include "tests/programs/samplepages/SamplePages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Reads in binary mode so that no byte is translated. A file that can't be opened gives an empty
// vector, not an error.
std::vector<BYTE> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SamplePages, RegeneratedPagesEqualTheShippedFilesAndLoad)
{
    // Fonts have to be in place before DrawSample runs, as text in another typeface would change
    // the pixels and so the bytes compared below.
    AddFontFolder(std::string(KANTOREL_TEST_OUTPUT_DIR) + "/../fonts");
    const std::filesystem::path out = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "samplepages";
    std::filesystem::create_directories(out);
    for (const sample_pages::Sample& sample : sample_pages::kSamples) {
        SCOPED_TRACE(sample.fileName);
        const auto pages = sample_pages::DrawSample(sample);
        ASSERT_EQ(static_cast<int>(pages.size()), sample.pages);
        const std::string made = (out / sample.fileName).string();
        ASSERT_TRUE(sample_pages::WriteSample(made, pages, sample.form));
        const std::string shipped = std::string(KANTOREL_SOURCE_DIR) + "/res/" + sample.fileName;
        // Compared inside EXPECT_TRUE so that a failure prints the hint and not the contents of
        // two image files.
        EXPECT_TRUE(Bytes(made) == Bytes(shipped)) << "run kantorel_make_sample_pages res";

        int status = 0;
        auto shell = ImageLoadPages(shipped, &status);
        ASSERT_TRUE(shell);
        ASSERT_EQ(ImageShellCount(shell.get()), sample.pages);
        const ImageRecord* first = ImageShellGet(shell.get(), 0);
        // The shipped file was loaded, so its size is held against the page just drawn.
        EXPECT_EQ(first->Width(), pages[0].width);
        EXPECT_EQ(first->Height(), pages[0].height);
        // The header keeps whole pixels per metre, counted with 39 inches to the metre: 300 * 39 =
        // 11700, not the nearer 11811.
        EXPECT_EQ(first->Header()->biXPelsPerMeter, 300 * 39);
        const bool bilevel = sample.form == sample_pages::Form::Bilevel;
        EXPECT_EQ(ImageGetType(first), bilevel ? IMAGE_BILEVEL : IMAGE_GREY);
        // After a load that worked, status holds the TIFF compression tag of the file.
        EXPECT_EQ(status, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);

        // Page indexes start at 0, so this links the last page.
        CPageImage linked(shipped, sample.pages - 1);
        ASSERT_TRUE(linked.Load(""));
        EXPECT_EQ(linked.GetPageCount(), sample.pages);
        // 11700 pixels per metre times 0.0254 is 297.18 dpi, so the 39 above is why this isn't
        // 300.
        EXPECT_NEAR(linked.GetResolution(), 297.18, 1e-9);
        // Black ink (the staves) and a white page; never more black than white.
        auto bilevelShell = ImageLoadPagesBilevel(shipped, false, &status);
        ASSERT_TRUE(bilevelShell);
        const double ink = ImageSetFraction(ImageShellGet(bilevelShell.get(), 0));
        // A page with black and white swapped would come out above one half.
        EXPECT_GT(ink, 0.005);
        EXPECT_LT(ink, 0.5);
    }
}

} // namespace

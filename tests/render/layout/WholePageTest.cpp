// Whole pages: a score of many symbol kinds is built, saved, loaded and paginated, and every page is
// drawn into PNG files and into one PDF of the build tree's test output.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScorePage.h"
#include "tests/render/layout/WholeScore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 40;
constexpr int kScreenDpi = 100;
constexpr int kPrintDpi = 300;

std::string OutputDir()
{
    const char* env = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    return env && *env ? env : KANTOREL_TEST_OUTPUT_DIR;
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

bool MusicFontBuilt()
{
    AddFontFolder(OutputDir() + "/../fonts");
    LOGFONT lf;
    lf.lfHeight = 64;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, "Velkan11", LF_FACESIZE - 1);
    return ResolveFont(lf).exactFace;
}

class WholePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDocumentPropertySchema(properties, {});
        properties.SetInt(PROP_PAGE_NUMBER_SHOW, 1);
        document.SetDocProperties(&properties);
        score.SetDocument(&document);
        ASSERT_TRUE(whole_score::LoadAndLayOut(score, document, whole_score::MakeFile(kBars)));
        part = score.GetPart(0);
    }
    // Registers every page at the origin at the zoom of a resolution.
    void Register(CScoreDrawer& drawer, double zoom)
    {
        drawer.SetZoomPercent(zoom);
        drawer.SetDocument(&properties);
        drawer.Reset(4);
        score.LayoutAll(drawer);
    }
    CSize PixelSize(const CScoreDrawer& drawer, const CScorePage& page) const
    {
        return CSize(drawer.ToPixels(page.GetSize().cx), drawer.ToPixels(page.GetSize().cy));
    }
    // The page drawn print-like on a white image of its size.
    std::unique_ptr<CImageDC> DrawImage(CScoreDrawer& drawer, CScorePage& page)
    {
        const CSize size = PixelSize(drawer, page);
        auto dc = std::make_unique<CImageDC>(size.cx, size.cy);
        drawer.Attach(dc.get(), false, false);
        page.Draw(drawer, nullptr, nullptr);
        drawer.DetachDC();
        return dc;
    }

    IPropertiesOwner properties;
    CScoreModelDocumentData document;
    CScore score;
    CPart* part = nullptr;
};

TEST_F(WholePageTest, EveryPageGoesToAPngAndTheSamePageDrawsTheSamePixels)
{
    ASSERT_GE(part->GetPageCount(), 3);
    MusicFontBuilt();
    CScoreDrawer drawer(&score.GetTextStyles());
    Register(drawer, kScreenDpi * 0.97 * 100 / 9144);
    for (int p = 0; p < part->GetPageCount(); ++p) {
        SCOPED_TRACE(p);
        auto image = DrawImage(drawer, *part->GetPage(p));
        const std::string path = OutputDir() + "/whole_page_" + std::to_string(p + 1) + ".png";
        ASSERT_TRUE(image->SaveAsPng(path)) << path;
        // Ink inside the page: at least the staves.
        const std::vector<BYTE> bits = image->CopyBits();
        size_t ink = 0;
        for (size_t i = 0; i + 3 < bits.size(); i += 4)
            if ((bits[i] & bits[i + 1] & bits[i + 2]) != 0xFF) ++ink;
        EXPECT_GT(ink, static_cast<size_t>(image->Width()));
    }
    // A page drawn twice (its items are built by the first drawing) gives the same pixels.
    const auto again = DrawImage(drawer, *part->GetPage(1));
    const auto third = DrawImage(drawer, *part->GetPage(1));
    EXPECT_TRUE(again->CopyBits() == third->CopyBits());
    const auto first = DrawImage(drawer, *part->GetPage(0));
    EXPECT_FALSE(first->CopyBits() == again->CopyBits());
}

TEST_F(WholePageTest, ThePagesPrintIntoOnePdfWithTheirFontsEmbedded)
{
    ASSERT_GE(part->GetPageCount(), 3);
    const bool musicFont = MusicFontBuilt();
    const std::string path = OutputDir() + "/whole_score.pdf";
    std::filesystem::remove(path);
    {
        CScoreDrawer drawer(&score.GetTextStyles());
        Register(drawer, kPrintDpi * 100.0 / 9144);
        const CSize size = PixelSize(drawer, *part->GetPage(0));
        CPdfDC pdf;
        ASSERT_TRUE(pdf.Create(path, size.cx, size.cy, kPrintDpi));
        ASSERT_GT(pdf.StartDoc("Quartet in D"), 0);
        for (int p = 0; p < part->GetPageCount(); ++p) {
            ASSERT_GT(pdf.StartPage(), 0);
            drawer.Attach(&pdf, true, true);
            part->GetPage(p)->Draw(drawer, nullptr, nullptr);
            drawer.DetachDC();
            ASSERT_GT(pdf.EndPage(), 0);
        }
        ASSERT_GT(pdf.EndDoc(), 0);
    }
    const std::string info = Shell("pdfinfo '" + path + "' 2>&1");
    char pages[64];
    std::snprintf(pages, sizeof pages, "Pages:           %d\n", part->GetPageCount());
    EXPECT_NE(info.find(pages), std::string::npos) << info;
    const std::string fonts = Shell("pdffonts '" + path + "' 2>&1");
    // Every listed face is embedded (the fifth column from the end); the text faces of the title
    // and names and the music font are among them.
    std::istringstream lines(fonts);
    std::string line;
    int faces = 0;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue;   // the header and its rule
        std::istringstream words(line);
        std::vector<std::string> columns;
        for (std::string w; words >> w;) columns.push_back(w);
        ASSERT_GE(columns.size(), 6u) << line;
        EXPECT_EQ(columns[columns.size() - 5], "yes") << line;
        ++faces;
    }
    EXPECT_GE(faces, 1) << fonts;
    if (musicFont) {
        EXPECT_NE(fonts.find("Velkan11"), std::string::npos) << fonts;
    }
}

} // namespace

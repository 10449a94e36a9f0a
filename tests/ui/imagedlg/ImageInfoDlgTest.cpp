// The image information dialog: bit depth, size and resolution in each unit for 1-, 8- and 24-bit
// pages, a page without a resolution, the unit kept in property 193, and the file name split.
#include "ui/imagedlg/ImageInfoDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "tests/image/library/ImageFixtures.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using image_fixtures::BmpFile;
using image_fixtures::Rgb;

// Checks what the information dialog shows for a page and which unit it remembers. Test pages are
// BMP files built in memory with a chosen depth and resolution and written to a temporary folder;
// LoadPage reads one before DoModal, and a script queued with WhenUp switches units and compares
// the fields. The unit travels between dialogs through the fixture's property store, which is
// registered with the application for the length of each test. Splitting a path and refusing
// unusable files are tested without a script, as no dialog should come up there.
class CInfoProps : public IPropertiesOwner {
public:
    CInfoProps()
    {
        CreateHiddenTree(false);
        AddInt(CImageInfoDlg::kUnitProperty, false, 0);
    }
};

// A 600 x 300 BMP of the given depth at `ppm` pixels per metre, a little ink in its middle.
std::string WriteBmp(const std::string& path, int bits, uint32_t ppm)
{
    const int w = 600, h = 300;
    // Rows are padded to whole 32-bit words: 600 pixels take 76 bytes at 1 bit, 600 at 8 bits and
    // 1800 at 24 bits.
    const size_t stride = ((static_cast<size_t>(w) * static_cast<size_t>(bits) + 31) / 32) * 4;
    // The background is white: index 0 in the 1-bit palette, full red, green and blue at 24 bits.
    std::vector<BYTE> pixels(stride * h, bits == 1 ? 0 : 255);
    std::vector<Rgb> palette;
    if (bits == 1) palette = {{255, 255, 255}, {0, 0, 0}};
    if (bits == 8) palette = image_fixtures::RampPalette(false);
    // Rows 140 to 159 of 300 mirror onto themselves (299 - 140 = 159), so the ink is in the same
    // place whether rows are stored top-down or bottom-up.
    for (int y = 140; y < 160; ++y)
        for (int x = 280; x < 320; ++x) {
            BYTE* row = pixels.data() + stride * static_cast<size_t>(y);
            // The leftmost pixel is the high bit: x = 280 sets 0x80 in byte 35.
            if (bits == 1) row[x / 8] |= BYTE(0x80 >> (x % 8));
            if (bits == 8) row[x] = 0;
            if (bits == 24) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
        }
    std::vector<BYTE> file = BmpFile(w, h, bits, palette, pixels);
    // Offsets 38 and 42 are the horizontal and vertical pixels per metre in a BMP header, low byte
    // first: 11811 is 0x2E23, stored as 23 2E 00 00.
    for (int i = 0; i < 4; ++i) file[38 + i] = file[42 + i] = BYTE(ppm >> (8 * i));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
}

class ImageInfoDlgTest : public dialogtest::DialogFixture {
protected:
    ImageInfoDlgTest() : DialogFixture({"ImageInfoDlgTest", CRect(0, 0, 800, 600), false, "ui-imagedlg"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Has to come before a dialog opens, because the dialog takes its starting unit from these
        // properties.
        SetApplicationProperties(&props);
        dir = fs::temp_directory_path() / ("kimginfo-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The application must let go of props before the fixture that owns it is destroyed.
        SetApplicationProperties(nullptr);
        fs::remove_all(dir);
        DialogFixture::TearDown();
    }
    static CString Text(CDialog& dlg, int id)
    {
        CString text;
        dlg.GetDlgItem(id)->GetWindowText(text);
        return text;
    }
    // Width, height, x and y resolution and the two unit labels as shown.
    static std::vector<std::string> Fields(CDialog& dlg)
    {
        std::vector<std::string> out;
        // The expected rows list their strings in exactly this order, so a change here has to be
        // made in every row too.
        for (int id : {CImageInfoDlg::kWidth, CImageInfoDlg::kHeight, CImageInfoDlg::kXResolution, CImageInfoDlg::kYResolution,
                       CImageInfoDlg::kWidthUnit, CImageInfoDlg::kHeightUnit, CImageInfoDlg::kXResolutionUnit,
                       CImageInfoDlg::kYResolutionUnit})
            out.push_back(Text(dlg, id).str());
        return out;
    }
    void ChooseUnit(CDialog& dlg, int unit)
    {
        // The three radio buttons must have consecutive ids: 0 is pixels, 1 inches, 2 millimetres.
        Click(dlg.GetDlgItem(CImageInfoDlg::kUnitPixels + unit));
    }

    CInfoProps props;
    fs::path dir;
};

using Shown = std::vector<std::string>;

TEST_F(ImageInfoDlgTest, DepthSizeAndResolutionInEachUnit)
{
    // Traced for 11811 ppm: times 0.0254 is 299.9994, shown as 300 dpi; 600 / 300 is 2.0 inches;
    // 50.8 mm shows as 51 and 11.811 dpmm as 12. For 3937 ppm the same steps give 100 dpi, 6.0
    // inches, 152 mm and 4 dpmm.
    const struct {
        int bits;
        uint32_t ppm;
        Shown pixels, inches, mm;
    } rows[] = {
        {1, 11811, {"600", "300", "300", "300", "pixels", "pixels", "dpi", "dpi"},
         {"2.0", "1.0", "300", "300", "inches", "inches", "dpi", "dpi"},
         {"51", "25", "12", "12", "mm", "mm", "dpmm", "dpmm"}},
        {8, 11811, {"600", "300", "300", "300", "pixels", "pixels", "dpi", "dpi"},
         {"2.0", "1.0", "300", "300", "inches", "inches", "dpi", "dpi"},
         {"51", "25", "12", "12", "mm", "mm", "dpmm", "dpmm"}},
        {24, 3937, {"600", "300", "100", "100", "pixels", "pixels", "dpi", "dpi"},
         {"6.0", "3.0", "100", "100", "inches", "inches", "dpi", "dpi"},
         {"152", "76", "4", "4", "mm", "mm", "dpmm", "dpmm"}},
        // No resolution: no size in inches or millimetres, and no division by zero.
        {24, 0, {"600", "300", "0", "0", "pixels", "pixels", "dpi", "dpi"},
         {"", "", "0", "0", "inches", "inches", "dpi", "dpi"},
         {"", "", "0", "0", "mm", "mm", "dpmm", "dpmm"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.bits << " bits, " << r.ppm << " ppm");
        // The two 24-bit rows share one file name; the second replaces the first one's file, which
        // is no longer needed by then.
        const std::string path = WriteBmp((dir / ("page" + std::to_string(r.bits) + ".bmp")).string(), r.bits, r.ppm);
        // The dialog opens in the stored unit, and the first comparison expects pixels.
        props.SetHiddenInt(CImageInfoDlg::kUnitProperty, 0);
        CImageInfoDlg dlg;
        ASSERT_TRUE(dlg.LoadPage(path, 0));
        WhenUp([&] {
            EXPECT_STREQ(std::to_string(r.bits).c_str(), Text(dlg, CImageInfoDlg::kBits));
            EXPECT_EQ(r.pixels, Fields(dlg));
            ChooseUnit(dlg, 1);
            EXPECT_EQ(r.inches, Fields(dlg));
            ChooseUnit(dlg, 2);
            EXPECT_EQ(r.mm, Fields(dlg));
            // Taken for a single row, while millimetres are showing.
            if (r.bits == 8 && r.ppm) Screenshot("image_information");
            // Going back must give exactly 600 and 300 again, so the pixel size may not be worked
            // out from the rounded millimetres.
            ChooseUnit(dlg, 0);
            EXPECT_EQ(r.pixels, Fields(dlg));
            Click(dlg.GetDlgItem(IDOK));
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
    }
}

TEST_F(ImageInfoDlgTest, UnitIsKeptOnOkAndPreselected)
{
    const std::string path = WriteBmp((dir / "scan.bmp").string(), 1, 11811);
    // OK keeps the checked unit; Cancel (the close box) keeps nothing.
    const struct {
        // The third row chooses pixels but cancels, so the stored 1 survives; the last one starts
        // from -1, which is no valid unit.
        int stored, choose, end, after;
    } rows[] = {{0, 2, IDOK, 2}, {2, 1, IDOK, 1}, {1, 0, IDCANCEL, 1}, {-1, 1, IDOK, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.stored << " -> " << r.choose);
        props.SetHiddenInt(CImageInfoDlg::kUnitProperty, r.stored);
        CImageInfoDlg dlg;
        ASSERT_TRUE(dlg.LoadPage(path, 0));
        WhenUp([&] {
            // A negative stored value falls back to pixels.
            const int preselected = r.stored < 0 ? 0 : r.stored;
            for (int unit = 0; unit < 3; ++unit)
                EXPECT_EQ(unit == preselected, dlg.IsDlgButtonChecked(CImageInfoDlg::kUnitPixels + unit) != 0) << unit;
            EXPECT_STREQ(preselected == 1 ? "inches" : preselected == 2 ? "mm" : "pixels", Text(dlg, CImageInfoDlg::kWidthUnit));
            ChooseUnit(dlg, r.choose);
            // The command goes straight to the dialog, so the same line serves both OK and Cancel.
            dlg.SendMessage(WM_COMMAND, static_cast<WPARAM>(r.end), 0);
        });
        EXPECT_EQ(r.end, dlg.DoModal());
        EXPECT_EQ(r.after, props.GetHiddenInt(CImageInfoDlg::kUnitProperty));
    }
}

TEST_F(ImageInfoDlgTest, FileInfoSplitsFolderNameAndExtension)
{
    // The extension starts at the last dot and is put in upper case, so "Page.one.tif" gives
    // "Page.one" and "TIF". A dot that begins the name, as in ".hidden", starts no extension.
    const struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } rows[] = {
        {"/home/me/scans/Page.one.tif", "/home/me/scans", "Page.one", "TIF"},
        {"C:\\Scans\\sonata.Bmp", "C:\\Scans", "sonata", "BMP"},
        {"sonata.tiff", "", "sonata", "TIFF"},
        {"/sonata.tif", "", "/sonata", "TIF"},  // no separator after the first character
        {"scans/README", "scans", "README", ""},
        {"scans/.hidden", "scans", ".hidden", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        CImageInfoDlg dlg;
        // The page given here is stored as it is, counted from 1, whereas LoadPage takes an index
        // from 0.
        dlg.SetFileInfo(r.path, 3);
        EXPECT_STREQ(r.folder, dlg.m_strFolder);
        EXPECT_STREQ(r.name, dlg.m_strName);
        EXPECT_STREQ(r.extension, dlg.m_strExtension);
        EXPECT_EQ(3, dlg.m_nPage);
    }
}

TEST_F(ImageInfoDlgTest, ShowsPageOfATiffAndNothingForWhatDoesNotLoad)
{
    const std::string sample = std::string(KANTOREL_SOURCE_DIR) + "/res/Sonatina.tif";
    CImageInfoDlg dlg;
    // Index 2 is the third page, hence the 3 expected in m_nPage and in the page field.
    ASSERT_TRUE(dlg.LoadPage(sample, 2));
    EXPECT_EQ(3, dlg.m_nPage);
    EXPECT_STREQ("Sonatina", dlg.m_strName);
    EXPECT_STREQ("TIF", dlg.m_strExtension);
    EXPECT_STREQ((std::string(KANTOREL_SOURCE_DIR) + "/res").c_str(), dlg.m_strFolder);
    WhenUp([&] {
        EXPECT_STREQ("1", Text(dlg, CImageInfoDlg::kBits));
        // The width is in pixels because the fixture's unit property starts at 0.
        EXPECT_STREQ("2550", Text(dlg, CImageInfoDlg::kWidth));
        EXPECT_STREQ("3", Text(dlg, CImageInfoDlg::kPage));
        EXPECT_NE(nullptr, static_cast<CPreviewWnd*>(dlg.GetDlgItem(CImageInfoDlg::kPreview)));
        dialogtest::ExpectNothingClipped(dlg);
        Click(dlg.GetDlgItem(IDOK));
    });
    EXPECT_EQ(IDOK, dlg.DoModal());

    // Nothing comes up for a page past the end, a missing file, a damaged file or no path.
    const std::string damaged = (dir / "damaged.bmp").string();
    // The file starts with the BMP signature, but what follows is no valid header.
    std::ofstream(damaged, std::ios::binary) << "BM not an image";
    // Index 3 would be a fourth page of the three-page TIFF. No script is queued, so each call has
    // to return false without opening a dialog that nobody would close.
    for (const std::string& path : {sample, (dir / "missing.tif").string(), damaged, std::string()})
        EXPECT_FALSE(ShowImageInfo(path, path == sample ? 3 : 0)) << path;
}

}  // namespace

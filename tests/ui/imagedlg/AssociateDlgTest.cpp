// The image association dialog, scripted: entries per page of the files added, associating and
// clearing, the preview switch kept in property 96, the row labels and the connector arrow.
#include "ui/imagedlg/AssociateDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/ui/DocView.h"
#include "tests/image/library/ImageFixtures.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the association dialog modally and drives it through its own controls. Each dialog test
// fills the records, queues a script with WhenUp and calls DoModal; the script clicks, compares
// the two lists and ends with OK or Cancel, after which the records and the preview property are
// checked. The fixture lends its property store to the application and prepares a three-page TIFF
// and a one-page BMP in a temporary folder. Row labels and the connector arrow are tested without
// opening a dialog, the arrow through the calls that a recording DC collects.
class CPreviewProps : public IPropertiesOwner {
public:
    CPreviewProps()
    {
        CreateHiddenTree(false);
        // The last argument is the starting value: the first test finds the check box ticked
        // without having set it.
        AddBool(CAssociateDlg::kPreviewProperty, false, true);
    }
};

class AssociateDlgTest : public dialogtest::DialogFixture {
protected:
    AssociateDlgTest() : DialogFixture({"AssociateDlgTest", CRect(0, 0, 900, 700), false, "ui-imagedlg"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        SetApplicationProperties(&props);
        // The service is one shared instance, so answers and prompts left by another test would
        // upset the prompt count checked below.
        CCommonDialogService::Instance().Clear();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("kassoc-" + std::to_string(getpid()));
        fs::create_directories(dir);
        tiff = (dir / "Sonatina.tif").string();
        // Without overwrite_existing, copy_file fails if a file of that name is already there.
        fs::copy_file(std::string(KANTOREL_SOURCE_DIR) + "/res/Sonatina.tif", tiff, fs::copy_options::overwrite_existing);
        bmp = (dir / "single.bmp").string();
        // Eight 1-bit pixels need one byte, padded to a four-byte row, times 8 rows; index 0 is
        // white in the palette below, so the page is blank.
        std::vector<BYTE> pixels(4 * 8, 0);
        const std::vector<BYTE> file = image_fixtures::BmpFile(8, 8, 1, {{255, 255, 255}, {0, 0, 0}}, pixels);
        // The unnamed stream closes at the end of this statement, so the file is complete before a
        // dialog reads it.
        std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    void TearDown() override
    {
        CCommonDialogService::Instance().Clear();
        // The application holds a pointer to the member props, so it is taken back before the
        // fixture is destroyed.
        SetApplicationProperties(nullptr);
        fs::remove_all(dir);
        DialogFixture::TearDown();
    }
    static CListCtrl& Pages(CDialog& dlg) { return *static_cast<CListCtrl*>(dlg.GetDlgItem(CAssociateDlg::kScorePages)); }
    static CListBox& Images(CDialog& dlg) { return *static_cast<CListBox*>(dlg.GetDlgItem(CAssociateDlg::kImagePages)); }
    static std::vector<std::string> Entries(CDialog& dlg)
    {
        std::vector<std::string> out;
        for (int i = 0; i < Images(dlg).GetCount(); ++i) {
            CString text;
            Images(dlg).GetText(i, text);
            out.push_back(text.str());
        }
        return out;
    }
    static std::vector<std::string> Column(CDialog& dlg, int column)
    {
        std::vector<std::string> out;
        for (int i = 0; i < Pages(dlg).GetItemCount(); ++i) out.push_back(Pages(dlg).GetItemText(i, column).str());
        return out;
    }
    // Starting at -1 includes row 0 in the search; the result is -1 when no row is selected.
    static int SelectedRow(CDialog& dlg) { return Pages(dlg).GetNextItem(-1, LVNI_SELECTED); }
    static void SelectRow(CDialog& dlg, int row) { Pages(dlg).SetItemState(row, LVIS_SELECTED, LVIS_SELECTED); }
    static void SelectEntry(CDialog& dlg, int entry)
    {
        // SetCurSel sends no LBN_SELCHANGE, so the notification a user's click would cause is sent
        // by hand on the next line.
        Images(dlg).SetCurSel(entry);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CAssociateDlg::kImagePages, LBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(Images(dlg).GetSafeHwnd()));
    }
    // Records of `parts` parts with `pages` pages each, the first one linked to page 2 of the TIFF.
    void Fill(CAssociateDlg& dlg, int parts, int pages)
    {
        // Records lie part by part, so the index is part * pages + page: with 2 parts of 2 pages,
        // part 1, page 0 is record 2. Unlinked records get an empty path and zeros.
        for (int part = 0; part < parts; ++part)
            for (int page = 0; page < pages; ++page)
                AddPageImageInfo(dlg.m_records, part == 0 && page == 0 ? tiff : std::string(), part == 0 && page == 0 ? 2 : 0,
                                 part == 0 && page == 0 ? 3 : 0, part, page);
        dlg.m_nParts = parts;
    }

    CPreviewProps props;
    fs::path dir;
    std::string tiff, bmp;
};

TEST_F(AssociateDlgTest, AddAssociateClearAndOk)
{
    CAssociateDlg dlg;
    Fill(dlg, 2, 2);
    // The script is queued first because DoModal returns only once the dialog has been closed,
    // which the script does itself with its last click.
    WhenUp([&] {
        EXPECT_EQ((std::vector<std::string>{"part 1, page 1", "part 1, page 2", "part 2, page 1", "part 2, page 2"}), Column(dlg, 0));
        EXPECT_EQ((std::vector<std::string>{"Sonatina.tif, p. 2", "", "", ""}), Column(dlg, 1));
        EXPECT_EQ(0, SelectedRow(dlg));
        EXPECT_TRUE(dlg.IsDlgButtonChecked(CAssociateDlg::kShowPreview));

        // Add Files: the open dialog's answer names both files; a three-page TIFF gives three
        // entries, a one-page BMP its bare name; the first new entry is selected and previewed.
        CCommonDialogService::Instance().PushFileAnswer(CString(tiff + "\n" + bmp));
        // The answer has to be queued before this click, since the click is what asks for the
        // files.
        Click(dlg.GetDlgItem(CAssociateDlg::kAddFiles));
        ASSERT_EQ(1u, CCommonDialogService::Instance().Prompts().size());
        EXPECT_STREQ("Add files to associate", CCommonDialogService::Instance().Prompts()[0].title);
        EXPECT_EQ((std::vector<std::string>{"Sonatina.tif, p. 1", "Sonatina.tif, p. 2", "Sonatina.tif, p. 3", "single.bmp"}),
                  Entries(dlg));
        EXPECT_EQ(0, Images(dlg).GetCurSel());
        EXPECT_NE(nullptr, dlg.GetPreview().GetPreview());
        Screenshot("associate_images");

        // Associate: entry "p. 3" to row 1; the entry goes, the list keeps its position and the
        // next row is selected.
        SelectEntry(dlg, 2);
        SelectRow(dlg, 1);
        Click(dlg.GetDlgItem(CAssociateDlg::kAssociate));
        EXPECT_EQ((std::vector<std::string>{"Sonatina.tif, p. 2", "Sonatina.tif, p. 3", "", ""}), Column(dlg, 1));
        EXPECT_EQ((std::vector<std::string>{"Sonatina.tif, p. 1", "Sonatina.tif, p. 2", "single.bmp"}), Entries(dlg));
        // Entry 2 of four was removed, so position 2 now holds single.bmp, which had been entry 3.
        EXPECT_EQ(2, Images(dlg).GetCurSel());
        EXPECT_EQ(2, SelectedRow(dlg));
        // The BMP to row 2, then the last entry removed keeps the last position selected.
        Click(dlg.GetDlgItem(CAssociateDlg::kAssociate));
        EXPECT_EQ((std::vector<std::string>{"Sonatina.tif, p. 2", "Sonatina.tif, p. 3", "single.bmp", ""}), Column(dlg, 1));
        // Entry 2 was the last of three; two remain, so the position drops to 1.
        EXPECT_EQ(1, Images(dlg).GetCurSel());
        EXPECT_EQ(3, SelectedRow(dlg));

        // The preview follows the check box.
        Click(dlg.GetDlgItem(CAssociateDlg::kShowPreview));
        EXPECT_FALSE(dlg.IsDlgButtonChecked(CAssociateDlg::kShowPreview));
        EXPECT_EQ(nullptr, dlg.GetPreview().GetPreview());
        Click(dlg.GetDlgItem(CAssociateDlg::kShowPreview));
        EXPECT_NE(nullptr, dlg.GetPreview().GetPreview());
        // This third click leaves the switch off, so the value stored on OK differs from the
        // initial true and the check after DoModal can tell that it was saved.
        Click(dlg.GetDlgItem(CAssociateDlg::kShowPreview));
        dialogtest::ExpectNothingClipped(dlg);
        Click(dlg.GetDlgItem(IDOK));
    });
    ASSERT_EQ(IDOK, dlg.DoModal());
    // The preview switch is kept; the records hold the links.
    EXPECT_FALSE(props.GetHiddenBool(CAssociateDlg::kPreviewProperty));
    ASSERT_EQ(4u, dlg.m_records.size());
    // Page numbers count from 1; page 0 with count 0 marks a record without an image.
    const struct {
        std::string path;
        int page, count;
    } want[] = {{tiff, 2, 3}, {tiff, 3, 3}, {bmp, 1, 1}, {"", 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(want[i].path, dlg.m_records[i].path) << i;
        EXPECT_EQ(want[i].page, dlg.m_records[i].page) << i;
        EXPECT_EQ(want[i].count, dlg.m_records[i].pageCount) << i;
        // Fill's order is unchanged by the dialog: record 3 is part 3 / 2 = 1, slot 3 % 2 = 1.
        EXPECT_EQ(static_cast<int>(i / 2), dlg.m_records[i].partIndex) << i;
        EXPECT_EQ(static_cast<int>(i % 2), dlg.m_records[i].slot) << i;
    }
    // Two TIFF pages were still unassociated when OK was clicked, yet no entries outlive the
    // dialog.
    EXPECT_TRUE(dlg.GetEntries().empty());
}

TEST_F(AssociateDlgTest, ClearAllAndCancelAndOnePartLabels)
{
    props.SetHiddenBool(CAssociateDlg::kPreviewProperty, false);
    CAssociateDlg dlg;
    Fill(dlg, 1, 3);
    WhenUp([&] {
        EXPECT_EQ((std::vector<std::string>{"page 1", "page 2", "page 3"}), Column(dlg, 0));
        EXPECT_FALSE(dlg.IsDlgButtonChecked(CAssociateDlg::kShowPreview));
        // The missing file adds no entry and does not stop the BMP from being added.
        dlg.AddFiles({bmp, (dir / "missing.tif").string()});
        EXPECT_EQ((std::vector<std::string>{"single.bmp"}), Entries(dlg));
        EXPECT_EQ(nullptr, dlg.GetPreview().GetPreview());  // the preview is off
        // Nothing happens without a selected row.
        Pages(dlg).SetItemState(0, 0, LVIS_SELECTED);
        Click(dlg.GetDlgItem(CAssociateDlg::kAssociate));
        EXPECT_EQ(1u, Entries(dlg).size());
        Click(dlg.GetDlgItem(CAssociateDlg::kClearAll));
        EXPECT_EQ((std::vector<std::string>{"", "", ""}), Column(dlg, 1));
        Click(dlg.GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(dlg.GetEntries().empty());
    EXPECT_FALSE(props.GetHiddenBool(CAssociateDlg::kPreviewProperty));
    // Cancel does not bring back what Clear All removed: Fill had linked this record to page 2 of
    // 3, and it stays empty.
    EXPECT_TRUE(dlg.m_records[0].path.empty());
    EXPECT_EQ(0, dlg.m_records[0].page);
    EXPECT_EQ(0, dlg.m_records[0].pageCount);
}

TEST_F(AssociateDlgTest, ImageLabelsAndConnector)
{
    // Both slash and backslash end the folder. A count of 1 gives the bare name, while 3 and also
    // -1 add the page number.
    const struct {
        CPageImageInfo record;
        const char* label;
    } rows[] = {
        {{"/scans/Sonatina.tif", 3, 3, 0, 0}, "Sonatina.tif, p. 3"},
        {{"C:\\scans\\one.bmp", 1, 1, 0, 0}, "one.bmp"},
        {{"/scans/lost.tif", 2, -1, 0, 0}, "lost.tif, p. 2"},  // a page that did not load keeps its name
        {{"", 0, 0, 0, 0}, ""},
    };
    for (const auto& r : rows) EXPECT_STREQ(r.label, CAssociateDlg::ImageLabel(r.record)) << r.label;

    CRecordingDC dc(400, 400);
    // The line starts 6 right of the rectangle at mid-height (166, 210), rises to 20 above its top
    // (180) and runs left to its middle, x = 130.
    CAssociateDlg::DrawConnector(dc, CRect(100, 200, 160, 220));
    const std::vector<std::string> calls = dc.GetCallStrings();
    // Three calls draw the line; ten strokes of one MoveTo and one LineTo each make the other 20.
    ASSERT_EQ(3u + 20u, calls.size());
    EXPECT_EQ("MoveTo(166,210)", calls[0]);
    EXPECT_EQ("LineTo(166,180)", calls[1]);
    EXPECT_EQ("LineTo(130,180)", calls[2]);
    // The head: ten strokes from the tip at (130, 180) down, each as wide as or wider than the last.
    EXPECT_EQ("MoveTo(130,180)", calls[3]);
    EXPECT_EQ("LineTo(131,180)", calls[4]);
    // The tenth stroke starts at index 3 + 2 * 9 = 21 and lies at y = 180 + 9. LineTo leaves out
    // its end point, so it covers x = 126 to 134, nine pixels centred on 130.
    EXPECT_EQ("MoveTo(126,189)", calls[21]);
    EXPECT_EQ("LineTo(135,189)", calls[22]);
}

}  // namespace

// Printing the score view to the built-in PDF printer, the print zoom, the page range after
// re-pagination, and the view's own print preview.
#include "tests/view/ScoreViewFixture.h"
#include "tests/platform/gdi/GdiTestUtil.h"

#include "platform/gdi/RecordingDC.h"
#include "platform/ui/Printing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Prints the score to a PDF and examines it with command-line tools, then drives printing and
// preview directly. OnBeginPrinting() makes the print drawer available, OnPrint() draws the page
// named in m_nCurPage, and OnEndPrinting() takes the drawer away. EnterPrintPreview() and
// LeavePrintPreview() form a similar pair around the editing state: the first entry notes zoom,
// scroll, page mode and tool mode, and leaving puts them back.
class ScoreViewPrintTest : public ScoreViewTest {
protected:
    std::string PrintToPdf(const std::string& leaf)
    {
        const std::string path = TestOutputDir() + "/" + leaf;
        // Without this a file from an earlier run would satisfy the existence check even if
        // nothing was printed.
        std::filesystem::remove(path);
        CPrintAnswer answer;
        answer.paper = DMPAPER_LETTER;
        answer.orientation = DMORIENT_PORTRAIT;
        answer.output = path.c_str();
        // The answer must be queued before PrintJob() runs, as it stands in for the user in the
        // print dialog.
        CCommonDialogAnswers::Instance().PushPrint(answer);
        EXPECT_TRUE(view->PrintJob(FALSE));
        return path;
    }
};

TEST_F(ScoreViewPrintTest, AThreePageScorePrintsToThePdfPrinterInBlackWithItsFont)
{
    ASSERT_EQ(3, doc.score.GetPageCount());
    app.SetBool(PROP_PRINT_COLORS, false);
    const std::string path = PrintToPdf("score_view_print.pdf");
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string info = RunCommand("pdfinfo '" + path + "'");
    EXPECT_NE(std::string::npos, info.find("Pages:           3")) << info;
    // Letter paper is 8.5 x 11 inches, at 72 points to the inch 612 x 792, so this confirms that
    // the answer's paper and orientation reached the printer.
    EXPECT_NE(std::string::npos, info.find("612 x 792 pts")) << info;
    if (MusicFontAvailable()) {
        const std::string fonts = RunCommand("pdffonts '" + path + "'");
        EXPECT_NE(std::string::npos, fonts.find("Velkan11")) << fonts;
    }
    const std::string page1 = RunCommand("pdftotext -f 1 -l 1 '" + path + "' -");
    EXPECT_NE(std::string::npos, page1.find("Quartet")) << page1;
    // The screen shows coloured staves and voices; the print has no coloured pixel.
    const std::string prefix = TestOutputDir() + "/score_view_print_page";
    // Writes one PPM per page, with the page number added to the prefix. At 40 dpi a Letter page
    // is only 340 x 440 pixels, which keeps the scan below quick.
    RunCommand("pdftoppm -r 40 '" + path + "' '" + prefix + "'");
    int coloured = 0, pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TestOutputDir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("score_view_print_page", 0) != 0 || entry.path().extension() != ".ppm")
            continue;
        ++pages;
        FILE* f = std::fopen(entry.path().c_str(), "rb");
        ASSERT_NE(nullptr, f);
        int w = 0, h = 0, maxValue = 0;
        ASSERT_EQ(3, std::fscanf(f, "P6 %d %d %d", &w, &h, &maxValue));
        // Exactly one whitespace byte separates the header from the pixels. A trailing space in
        // the scan format would also swallow leading pixel bytes that happen to look like
        // whitespace.
        std::fgetc(f);
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
        ASSERT_EQ(rgb.size(), std::fread(rgb.data(), 1, rgb.size(), f));
        std::fclose(f);
        // Equal red, green and blue is a grey, so smoothed edges of black ink pass and only a real
        // tint counts.
        for (size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] != rgb[i + 1] || rgb[i + 1] != rgb[i + 2])
                ++coloured;
        // Pages left behind would be counted again by a later run.
        std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(3, pages);
    EXPECT_EQ(0, coloured);
    // The print leaves nothing of its drawing context behind.
    EXPECT_EQ(nullptr, view->GetPrintDrawer());
}

TEST_F(ScoreViewPrintTest, PrintZoomFollowsThePrinterResolutionAndTheRangeThePagination)
{
    // 2550 x 3300 dots at 300 dpi is a Letter page of 8.5 x 11 inches.
    CRecordingDC printer(2550, 3300, 300);
    CPrintInfo info;
    info.SetMaxPage(1);  // a range set before re-pagination
    view->OnBeginPrinting(&printer, &info);
    ASSERT_NE(nullptr, view->GetPrintDrawer());
    EXPECT_NEAR(3.1824, view->GetPrintDrawer()->GetZoomPercent(), 1e-4);
    EXPECT_EQ(3u, info.GetMaxPage());
    // A page outside the page list prints nothing.
    for (UINT page : {0u, 4u, 70000u}) {
        info.m_nCurPage = page;
        // Cleared for each page, so an empty list speaks for this page number alone.
        printer.ClearCalls();
        view->OnPrint(&printer, &info);
        EXPECT_TRUE(printer.GetCalls().empty()) << page;
    }
    // The last valid page must draw, which shows that the empty results above come from the page
    // check and not from a drawer that never draws.
    info.m_nCurPage = 3;
    view->OnPrint(&printer, &info);
    EXPECT_FALSE(printer.GetCalls().empty());
    view->OnEndPrinting(&printer, &info);
    EXPECT_EQ(nullptr, view->GetPrintDrawer());
}

TEST_F(ScoreViewPrintTest, PrintPreviewShowsFullPagesAndLeavingRestoresTheEditingState)
{
    view->OnZoomCommand(ID_ZOOM_100 + 1);  // 200%
    view->ScrollToPosition(120, 340);
    const double zoom = view->GetZoom();
    const CPoint scroll = view->GetScrollPosition();
    const int pageMode = doc.score.GetPageMode();
    ASSERT_EQ(CPoint(120, 340), scroll);

    view->EnterPrintPreview();
    ASSERT_TRUE(view->IsInPrintPreview());
    EXPECT_EQ(50, view->ZoomPercentShown());
    EXPECT_EQ(0, doc.score.GetPageMode());
    EXPECT_TRUE(view->GetController()->IsPrintPreview());
    // Entering again from inside the preview (its page setup, a centred print) notes nothing new.
    view->ScrollToPosition(0, 0);
    // The view now stands at (0, 0) and 50%. If this entry noted its state again, the checks below
    // would find those values instead of (120, 340) and the editing zoom.
    view->EnterPrintPreview();
    ASSERT_NE(nullptr, view->GetPreviewState());
    EXPECT_DOUBLE_EQ(zoom, view->GetPreviewState()->zoom);
    EXPECT_EQ(120, view->GetPreviewState()->scrollX);
    EXPECT_EQ(340, view->GetPreviewState()->scrollY);
    EXPECT_EQ(pageMode, view->GetPreviewState()->pageMode);
    // The preview command is disabled inside the preview.
    struct Probe : CCmdUI {
        bool enabled = true;
        void Enable(BOOL on) override { enabled = on != FALSE; }
    } probe;
    probe.m_nID = ID_SCORE_PRINT_PREVIEW;
    // FALSE tells DoUpdate not to disable commands that lack a handler, so the probe, which starts
    // enabled, can only be switched off by a handler's decision.
    probe.DoUpdate(view, FALSE);
    EXPECT_FALSE(probe.enabled);

    view->LeavePrintPreview();
    EXPECT_FALSE(view->IsInPrintPreview());
    EXPECT_DOUBLE_EQ(zoom, view->GetZoom());
    EXPECT_EQ(pageMode, doc.score.GetPageMode());
    EXPECT_EQ(scroll, view->GetScrollPosition());
    EXPECT_FALSE(view->GetController()->IsPrintPreview());
}

}  // namespace

namespace {

TEST_F(ScoreViewPrintTest, PrintingAndThePreviewDrawWithTheHandToolAndGiveTheToolModeBack)
{
    CPaletteManager& palette = GetPaletteManager();
    // Limits the comparisons to the tool group and the auto-beaming flag; other mode bits are left
    // out of account.
    constexpr DWORD kKept = TOOLMODE_GROUP | TOOLMODE_AUTO_BEAMING;
    palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    palette.SetToolMode(TOOLMODE_AUTO_BEAMING, TOOLMODE_AUTO_BEAMING);
    const DWORD editing = palette.GetToolMode() & kKept;

    CRecordingDC printer(2550, 3300, 300);
    CPrintInfo info;
    view->OnBeginPrinting(&printer, &info);
    // Compared without the mask: while printing, the whole mode is the hand tool, so auto-beaming
    // is off too and has to be restored afterwards.
    EXPECT_EQ(TOOLMODE_HAND, palette.GetToolMode());
    view->OnEndPrinting(&printer, &info);
    EXPECT_EQ(editing, palette.GetToolMode() & kKept);

    view->EnterPrintPreview();
    EXPECT_EQ(TOOLMODE_HAND, palette.GetToolMode() & kKept);
    // Entering again from inside keeps the editing mode noted.
    view->EnterPrintPreview();
    // A second note taken inside the preview would have stored the hand tool, and leaving would
    // then never return to the select tool.
    EXPECT_EQ(editing, view->GetPreviewState()->toolMode & kKept);
    view->LeavePrintPreview();
    EXPECT_EQ(editing, palette.GetToolMode() & kKept);
}

}  // namespace

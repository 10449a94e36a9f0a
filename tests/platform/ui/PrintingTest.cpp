/*
 * Tests printing from end to end: a view's print job to the PDF printer, the printer device calls,
 * the default paper, the print command line and the print preview. A small test view prints its
 * page number on each page and records what the framework asks of it, while canned answers queued
 * beforehand stand in for the user in the print and file dialogs. The resulting PDF is then
 * examined with the pdfinfo and pdftotext tools, which must be installed. Each printing test gets
 * an emptied folder of its own, so counting its entries shows whether a job left anything behind.
 * The preview fixture builds on the printing one and adds a frame window holding the same view,
 * driven by commands and clicks.
 */
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/Frame.h"
#include "platform/ui/PrintPreview.h"
#include "platform/ui/Printing.h"
#include "platform/ui/SystemPaper.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"
#include "res/ui/ResourceIds.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A view of two pages (or an unknown number), each page saying which it is in large type.
class CPagesView : public CView {
    // The preview fixture names this class to the frame by its runtime class, so the view has to
    // be creatable without arguments.
    DECLARE_DYNCREATE(CPagesView)
public:
    UINT pages = 2;               // 0: the view does not know its page count
    CString output;               // the file the view names for the PDF printer, if any
    ABORTPROC abortProc = nullptr;
    // One entry for each OnPrint call, so copies of a page repeat here, and pages drawn for the
    // preview are added too.
    std::vector<UINT> printed;    // OnPrint's pages
    std::function<void(CPrintInfo*)> onPrint;  // run after each page is drawn
    int begun = 0, ended = 0;
    int dpiX = 0, dpiY = 0;
    CSize pageSize;

    // Sets the page count and the output file before DoPreparePrinting, which acts on them: with a
    // file already named the PDF printer does not ask for one. With `pages` at 0 no maximum is
    // set, and the job comes out as one page.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        if (pages)
            pInfo->SetMaxPage(pages);
        if (!output.IsEmpty())
            pInfo->m_pPD->m_strOutput = output;
        return DoPreparePrinting(pInfo);
    }
    // The first call that has the printer DC. It notes the DC's resolution and page size and
    // installs the abort procedure ahead of page 1, so that a job can be stopped before any page
    // is printed.
    void OnBeginPrinting(CDC* pDC, CPrintInfo*) override
    {
        ++begun;
        dpiX = pDC->GetDeviceCaps(LOGPIXELSX);
        dpiY = pDC->GetDeviceCaps(LOGPIXELSY);
        pageSize = CSize(pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
        if (abortProc)
            SetAbortProc(pDC->GetSafeHdc(), abortProc);
    }
    // Records the page, then draws its number as text that pdftotext can find again. OnPrint is
    // overridden without calling the base, so OnDraw can stay empty.
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
    {
        printed.push_back(pInfo->m_nCurPage);
        CFont font;
        // A negative height asks for the character height: 300 units at 600 dots an inch is half
        // an inch. The text starts at (600, 600), one inch from the left and the top.
        font.CreateFont(-300, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "Liberation Sans");
        CFont* old = pDC->SelectObject(&font);
        CString text;
        text.Format("Folio number %u", pInfo->m_nCurPage);
        pDC->TextOut(600, 600, text);
        // The font is a local object, so the DC must let go of it before it is destroyed.
        pDC->SelectObject(old);
        if (onPrint)
            onPrint(pInfo);
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { ++ended; }
    void OnDraw(CDC*) override {}

protected:
    DECLARE_MESSAGE_MAP()
};
// The view defines none of these handlers; the entries connect the print commands to those of
// CView, so a command sent to the frame can start a job here.
IMPLEMENT_DYNCREATE(CPagesView, CView)
BEGIN_MESSAGE_MAP(CPagesView, CView)
    ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

std::string Run(const std::string& command)
{
    // Collects the command's whole standard output in blocks of up to 512 bytes. If the command
    // cannot be started the result is empty, and the searches for expected text then fail.
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (size_t n = fread(buffer.data(), 1, buffer.size(), p))
            out.append(buffer.data(), n);
        pclose(p);
    }
    return out;
}

// The quotes let the path contain spaces, and 2>&1 brings the tool's error message into the text
// that a failing check prints.
std::string PdfInfo(const std::string& path) { return Run("pdfinfo '" + path + "' 2>&1"); }

// Pages count from 1. The first and last page are both set to `page`, so text from a neighbouring
// page cannot satisfy a check.
std::string PageText(const std::string& path, int page)
{
    const std::string n = std::to_string(page);
    return Run("pdftotext -f " + n + " -l " + n + " '" + path + "' - 2>&1");
}

// Files in a folder (the temporary files of a job included).
size_t FileCount(const std::string& folder)
{
    // Counts direct entries of any kind: a subfolder counts as one and its contents are not
    // visited.
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

// An ABORTPROC is a plain function without a user argument, so the limit and the counter have to
// be globals. Each test row that uses them sets both.
BOOL g_abortAfter = 1;  // pages the abort procedure lets through
int g_abortAsked = 0;
// Counts its own calls and returns TRUE until the limit is passed. With a limit of 1 the first
// call continues and the second stops the job; with 0 the first call stops it.
BOOL AbortAfterPages(HDC, int)
{
    return ++g_abortAsked <= static_cast<int>(g_abortAfter) ? TRUE : FALSE;
}

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        // Named after the running test and emptied first, so files of an earlier run do not upset
        // the exact counts.
        folder = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/printing/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The dialog answers and message records are shared by the whole process. They are cleared
        // here and again in TearDown, so an answer one test leaves unused is not taken by the
        // next.
        CCommonDialogAnswers::Instance().Clear();
        CCommonDialogService::Instance().Clear();
        CMessageBoxService::Instance().ClearShown();
        // The machine's own paper setting does not reach these tests: their default paper is A4.
        printing::SetPaperSources(&noSystemPaper);
    }
    void TearDown() override
    {
        // The paper sources were set by the address of a fixture member, so they are reset before
        // the fixture is destroyed.
        printing::SetPaperSources(nullptr);
        CCommonDialogAnswers::Instance().Clear();
        CCommonDialogService::Instance().Clear();
        AfxSetDisplay(nullptr);
    }
    // Builds the user's reply in the print dialog. Copies, collation and page range keep their
    // defaults, and the tests that need them set them on the returned value.
    static CPrintAnswer Answer(short paper, short orientation, const std::string& output)
    {
        CPrintAnswer a;
        a.paper = paper;
        a.orientation = orientation;
        a.output = output.c_str();
        return a;
    }
    display::CHeadlessDisplay display;
    std::string folder;
    // Neither a papersize file nor a locale function, which leaves A4 as the default paper.
    printing::PaperSources noSystemPaper{std::string(), {}};
};

// Letter at 600 dots an inch is 8.5 x 600 = 5100 by 11 x 600 = 6600 pixels. A4 is rounded to whole
// pixels, 4961 by 7016, and the PDF page follows them: 4961 x 72 / 600 = 595.32 points.
TEST_F(PrintingTest, ATwoPageViewPrintsToThePdfPrinterOnThePaperChosen)
{
    struct Row {
        short paper;
        short orientation;
        const char* pageSize;  // pdfinfo's
        CSize pixels;          // the DC's page at 600 dots an inch
    };
    const Row rows[] = {
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, "612 x 792 pts", CSize(5100, 6600)},
        {DMPAPER_LETTER, DMORIENT_LANDSCAPE, "792 x 612 pts", CSize(6600, 5100)},
        {DMPAPER_A4, DMORIENT_PORTRAIT, "595.32 x 841.92 pts", CSize(4961, 7016)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pageSize);
        const std::string path = folder + "/out " + std::to_string(row.paper) + "-" + std::to_string(row.orientation) + ".pdf";
        // The answer must be queued before PrintJob(FALSE), which asks for it during the call.
        // PrintJob(TRUE) is the direct form, without the print dialog.
        CCommonDialogAnswers::Instance().PushPrint(Answer(row.paper, row.orientation, path));
        CPagesView view;
        ASSERT_TRUE(view.PrintJob(FALSE));
        EXPECT_EQ((std::vector<UINT>{1, 2}), view.printed);
        EXPECT_EQ(1, view.begun);
        EXPECT_EQ(1, view.ended);
        EXPECT_EQ(600, view.dpiX);
        EXPECT_EQ(600, view.dpiY);
        EXPECT_EQ(row.pixels, view.pageSize);
        const std::string info = PdfInfo(path);
        // The run of spaces is pdfinfo's own column layout, so the search text has to match it
        // exactly.
        EXPECT_NE(std::string::npos, info.find("Pages:           2")) << info;
        EXPECT_NE(std::string::npos, info.find(row.pageSize)) << info;
        EXPECT_NE(std::string::npos, PageText(path, 1).find("Folio number 1"));
        EXPECT_NE(std::string::npos, PageText(path, 2).find("Folio number 2"));
        EXPECT_EQ(std::string::npos, PageText(path, 1).find("Folio number 2"));
    }
    // Nothing but the finished files is left in the folder.
    EXPECT_EQ(std::size(rows), FileCount(folder));
}

// Pages 2 to 2 of a three-page view give a file of a single page. A view that sets no page count
// prints page 1 and stops.
TEST_F(PrintingTest, APageRangePrintsOnlyItsPagesAndAnUnknownCountPrintsOne)
{
    CPrintAnswer range = Answer(DMPAPER_A4, DMORIENT_PORTRAIT, folder + "/range.pdf");
    range.pages = std::make_pair(WORD{2}, WORD{2});
    CCommonDialogAnswers::Instance().PushPrint(range);
    CPagesView view;
    view.pages = 3;
    ASSERT_TRUE(view.PrintJob(FALSE));
    EXPECT_EQ(std::vector<UINT>{2}, view.printed);
    EXPECT_NE(std::string::npos, PdfInfo(folder + "/range.pdf").find("Pages:           1"));

    CCommonDialogAnswers::Instance().PushPrint(Answer(DMPAPER_A4, DMORIENT_PORTRAIT, folder + "/unknown.pdf"));
    CPagesView unknown;
    unknown.pages = 0;
    ASSERT_TRUE(unknown.PrintJob(FALSE));
    EXPECT_EQ(std::vector<UINT>{1}, unknown.printed);
}

// Collated copies repeat the whole range and uncollated ones repeat each page: pages 2 to 3 twice
// give 2, 3, 2, 3 or 2, 2, 3, 3. The view is asked to draw every copy, within a single begin and
// end.
TEST_F(PrintingTest, CopiesToThePdfPrinterComeCollatedOrPageByPage)
{
    struct Row {
        const char* name;
        UINT pages;  // the view's; 0: unknown (one page)
        WORD copies;
        bool collate;
        std::optional<std::pair<WORD, WORD>> range;
        std::vector<UINT> order;  // the pages of the file, in order
    };
    const Row rows[] = {
        {"one copy", 2, 1, true, std::nullopt, {1, 2}},
        {"collated", 2, 3, true, std::nullopt, {1, 2, 1, 2, 1, 2}},
        {"not collated", 2, 3, false, std::nullopt, {1, 1, 1, 2, 2, 2}},
        {"range, not collated", 3, 2, false, std::make_pair(WORD{2}, WORD{3}), {2, 2, 3, 3}},
        {"range, collated", 3, 2, true, std::make_pair(WORD{2}, WORD{3}), {2, 3, 2, 3}},
        {"unknown count, collated", 0, 2, true, std::nullopt, {1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder + "/copies.pdf";
        CPrintAnswer answer = Answer(DMPAPER_A4, DMORIENT_PORTRAIT, path);
        answer.copies = row.copies;
        answer.collate = row.collate;
        answer.pages = row.range;
        CCommonDialogAnswers::Instance().PushPrint(answer);
        CPagesView view;
        view.pages = row.pages;
        ASSERT_TRUE(view.PrintJob(FALSE));
        EXPECT_EQ(row.order, view.printed);
        const std::string info = PdfInfo(path);
        EXPECT_NE(std::string::npos, info.find("Pages:           " + std::to_string(row.order.size()))) << info;
        // Checks each page of the file against the expected order; index 0 is page 1 to pdftotext.
        for (size_t i = 0; i < row.order.size(); ++i)
            EXPECT_NE(std::string::npos, PageText(path, static_cast<int>(i + 1)).find("Folio number " + std::to_string(row.order[i]))) << i;
        EXPECT_EQ(1, view.begun);
        EXPECT_EQ(1, view.ended);
        // All rows write to the same path, so the file is removed to keep a later row from passing
        // on an earlier row's output.
        fs::remove(path);
    }
}

// Goes through three cases in one folder: a direct job with its file named, a cancelled print
// dialog and a cancelled file prompt. Both cancels end before any page is drawn, leave no file and
// show no message box.
TEST_F(PrintingTest, DirectPrintingShowsNoDialogAndCancelPrintsNothing)
{
    CPagesView direct;
    direct.output = (folder + "/direct.pdf").c_str();
    ASSERT_TRUE(direct.PrintJob(TRUE));
    EXPECT_TRUE(CCommonDialogAnswers::Instance().Asked().empty());
    EXPECT_TRUE(CCommonDialogService::Instance().Prompts().empty());
    EXPECT_NE(std::string::npos, PdfInfo(folder + "/direct.pdf").find("Pages:           2"));

    // Cancel in the print dialog.
    CCommonDialogAnswers::Instance().PushPrint(std::nullopt);
    CPagesView cancelled;
    cancelled.output = (folder + "/cancelled.pdf").c_str();
    EXPECT_FALSE(cancelled.PrintJob(FALSE));
    // The cancel falls in the preparing step, so OnBeginPrinting is not reached.
    EXPECT_EQ(0, cancelled.begun);
    EXPECT_TRUE(cancelled.printed.empty());

    // Cancel when asked for the PDF file.
    CPagesView unnamed;
    CCommonDialogService::Instance().PushFileAnswer(std::nullopt);
    EXPECT_FALSE(unnamed.PrintJob(TRUE));
    // The direct job above had its file named and asked nothing, so this one prompt belongs to the
    // unnamed job.
    EXPECT_EQ(1u, CCommonDialogService::Instance().Prompts().size());
    EXPECT_TRUE(unnamed.printed.empty());
    EXPECT_EQ(1u, FileCount(folder));  // direct.pdf alone
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

// Looks at the status window from inside the job, because it exists only while pages are being
// printed. Cancelling during the last page still counts: all three pages are drawn, yet PrintJob
// returns FALSE and no file appears.
TEST_F(PrintingTest, ThePrintingWindowShowsEachPageAndItsCancelStopsTheJob)
{
    struct Row {
        const char* name;
        UINT cancelOn;  // the page during which Cancel is clicked; 0: never
        std::vector<UINT> printed;
    };
    const Row rows[] = {
        {"not cancelled", 0, {1, 2, 3}},
        {"cancelled on page 1", 1, {1}},
        {"cancelled on the last page", 3, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder + "/status.pdf";
        CPagesView view;
        view.pages = 3;
        view.output = path.c_str();
        std::vector<CString> shown;  // the status window's caption and page line during each page
        // Runs at the end of OnPrint, when the status window is the active one. A failed ASSERT in
        // here leaves the lambda and not the test, so the check on `shown` below is needed as
        // well.
        view.onPrint = [&](CPrintInfo* pInfo) {
            CWnd* status = CWnd::GetActiveWindow();
            ASSERT_NE(nullptr, status);
            CString caption, page;
            status->GetWindowText(caption);
            status->GetDlgItemText(IDC_PRINTING_PAGE, page);
            shown.push_back(caption + ": " + page);
            // The click is injected while the page is still being drawn, so that page stays in
            // `printed` and the job stops after it.
            if (pInfo->m_nCurPage == row.cancelOn) {
                CRect cancel;
                status->GetDlgItem(IDCANCEL)->GetWindowRect(&cancel);
                display.InjectClick(cancel.CenterPoint());
            }
        };
        EXPECT_EQ(row.cancelOn == 0, view.PrintJob(TRUE) != FALSE);
        EXPECT_EQ(row.printed, view.printed);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(CString("Printing: Page 1"), shown.front());
        EXPECT_EQ(CString("Printing: Page ") + CString(std::to_string(row.printed.back()).c_str()), shown.back());
        EXPECT_EQ(row.cancelOn == 0, fs::exists(path));
        EXPECT_EQ(row.cancelOn == 0 ? 1u : 0u, FileCount(folder));  // no partial job left
        EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());  // a cancel is no failure to report
        CWnd* active = CWnd::GetActiveWindow();
        CString caption;
        // There may be no active window once the job is over; the caption then stays empty, which
        // passes the check below.
        if (active)
            active->GetWindowText(caption);
        EXPECT_NE(CString("Printing"), caption);  // the window went with the job
        fs::remove(path);
    }
}

// The direct form skips the print dialog but still needs a file name, so it prompts once. The
// prompt is a save dialog, hence `open` is false.
TEST_F(PrintingTest, TheFileAskedForWhenNoneIsNamedGetsTheJob)
{
    CPagesView view;
    CCommonDialogService::Instance().PushFileAnswer(CString((folder + "/asked.pdf").c_str()));
    ASSERT_TRUE(view.PrintJob(TRUE));
    ASSERT_EQ(1u, CCommonDialogService::Instance().Prompts().size());
    EXPECT_FALSE(CCommonDialogService::Instance().Prompts()[0].open);
    EXPECT_NE(std::string::npos, PdfInfo(folder + "/asked.pdf").find("Pages:           2"));
}

// A failing job must leave its target as it was, whether that is an old file, a folder or nothing.
// Real failures are reported in one message box, while a stop by the abort procedure is silent.
TEST_F(PrintingTest, AJobThatFailsOrIsCancelledLeavesNoFileAndKeepsTheOldOne)
{
    const std::string existing = folder + "/existing.pdf";
    std::ofstream(existing) << "old contents";
    // A folder that carries the name of a PDF file, used as a target that cannot be replaced by a
    // file.
    fs::create_directories(folder + "/a folder.pdf");
    struct Row {
        const char* name;
        std::string output;
        BOOL abortAfter;  // pages the abort procedure lets through; -1: none installed
        bool reported;    // a failure message is shown
    };
    const Row rows[] = {
        {"missing folder", folder + "/missing/out.pdf", -1, true},
        {"cancelled after page 1", existing, 1, false},
        {"cancelled before page 1", folder + "/new.pdf", 0, false},
        {"target is a folder", folder + "/a folder.pdf", -1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMessageBoxService::Instance().ClearShown();
        g_abortAfter = row.abortAfter;
        g_abortAsked = 0;
        CPagesView view;
        view.output = row.output.c_str();
        // -1 means that no procedure is installed, so the value stored in g_abortAfter is not used
        // for that row.
        view.abortProc = row.abortAfter >= 0 ? AbortAfterPages : nullptr;
        EXPECT_FALSE(view.PrintJob(TRUE));
        // OnEndPrinting is called even when the job fails, so a view can release in it what it set
        // up in OnBeginPrinting.
        EXPECT_EQ(1, view.ended);
        EXPECT_EQ(row.reported ? 1u : 0u, CMessageBoxService::Instance().Shown().size());
        // Only what was there before: the old file, untouched, and the folder.
        EXPECT_EQ(2u, FileCount(folder));
        std::ifstream in(existing);
        std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ("old contents", contents);
        EXPECT_TRUE(fs::is_directory(folder + "/a folder.pdf"));
        EXPECT_TRUE(fs::is_empty(folder + "/a folder.pdf"));
    }
}

// Walks the document and page calls out of order. Each misplaced call returns SP_ERROR and leaves
// the DC usable, so the valid StartDoc and StartPage that follow still work.
TEST_F(PrintingTest, ThePrinterDcEndsItsJobCleanlyWhateverTheCallOrder)
{
    const std::string path = folder + "/calls.pdf";
    // The third argument names the output file, so the job has its target without any dialog.
    HDC hdc = CreateDC(nullptr, nullptr, path.c_str(), nullptr);
    ASSERT_NE(nullptr, hdc);
    CDC* dc = CDC::FromHandle(hdc);
    EXPECT_TRUE(dc->IsPrinting());
    EXPECT_EQ(SP_ERROR, dc->StartPage());  // no document yet
    EXPECT_EQ(SP_ERROR, dc->EndDoc());
    ASSERT_GT(dc->StartDoc("calls"), 0);
    EXPECT_EQ(SP_ERROR, dc->StartDoc("again"));
    EXPECT_EQ(SP_ERROR, dc->EndPage());  // no page open
    ASSERT_GT(dc->StartPage(), 0);
    EXPECT_FALSE(fs::exists(path));  // written only when complete
    // Deleting the DC with a page still open drops the job and its temporary files. The second
    // DeleteDC on the same handle returns FALSE.
    EXPECT_TRUE(DeleteDC(hdc));      // the job dropped with its DC
    EXPECT_EQ(0u, FileCount(folder));
    EXPECT_FALSE(DeleteDC(hdc));
    EXPECT_EQ(nullptr, CreateDC(nullptr, "No Such Printer", nullptr, nullptr));
}

// EnumPrinters packs an array of PRINTER_INFO_4 and the names it points to into one caller buffer.
// It is called first without a buffer to learn the size and then again with one.
TEST_F(PrintingTest, PrintersAreListedInTheCallersBufferAndCupsWithoutAServerHasNone)
{
    EXPECT_TRUE(printing::ListCupsQueues("/nonexistent/kantorel-cups.sock", nullptr).empty());
    // Starts non-empty so that the check shows the call cleared it; a missing server is an empty
    // list and not an error.
    CString none = "x";
    printing::ListCupsQueues("/nonexistent/kantorel-cups.sock", &none);
    EXPECT_TRUE(none.IsEmpty());

    // `returned` starts at 7 to show that the refused call sets it to 0.
    DWORD needed = 0, returned = 7;
    EXPECT_FALSE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
    // More than the bare structure is needed, because the printer names are stored in the same
    // buffer.
    ASSERT_GT(needed, sizeof(PRINTER_INFO_4));
    EXPECT_EQ(0u, returned);
    // Eight spare bytes and a known fill value make a write past the stated size visible, as well
    // as a write by a refused call.
    std::vector<BYTE> buffer(needed + 8, 0xCD);
    // One byte short: refused, the buffer untouched.
    EXPECT_FALSE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed - 1, &needed, &returned));
    EXPECT_EQ(0xCD, buffer[0]);
    EXPECT_FALSE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 5, buffer.data(), needed, &needed, &returned));
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &returned));
    // The PDF printer is expected first. The machine may have more printers, so the count is only
    // a minimum.
    ASSERT_GE(returned, 1u);
    auto* info = reinterpret_cast<PRINTER_INFO_4*>(buffer.data());
    EXPECT_STREQ(AfxGetPdfPrinterName().GetString(), info[0].pPrinterName);
    EXPECT_EQ(0xCD, buffer[needed]);  // nothing past the size it gave
    // Each name must start behind the whole array and before the end of the stated size, so it
    // neither overlaps a structure nor points outside the buffer.
    for (DWORD i = 0; i < returned; ++i) {
        EXPECT_GE(reinterpret_cast<BYTE*>(info[i].pPrinterName), buffer.data() + returned * sizeof(PRINTER_INFO_4));
        EXPECT_LT(reinterpret_cast<BYTE*>(info[i].pPrinterName), buffer.data() + needed);
    }
}

// The application's DEVMODE block is shared: GetPrinterDeviceDefaults hands out the same handle,
// not a copy. A change written through the lock therefore shows in the next job, here as Letter
// turned to landscape, 792 by 612 points.
TEST_F(PrintingTest, TheSharedDefaultsAreLockedChangedAndPrintedWith)
{
    CWinApp app;
    PRINTDLG pd;
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&pd));
    ASSERT_EQ(app.m_hDevMode, pd.hDevMode);
    auto* dm = static_cast<DEVMODE*>(GlobalLock(app.m_hDevMode));
    ASSERT_NE(nullptr, dm);
    EXPECT_EQ(AfxGetPdfPrinterName(), CString(dm->dmDeviceName));
    EXPECT_EQ(DMPAPER_A4, dm->dmPaperSize);
    dm->dmPaperSize = DMPAPER_LETTER;
    dm->dmOrientation = DMORIENT_LANDSCAPE;
    // GlobalFree returns the handle when it fails and null when it succeeds; here the open lock
    // makes it fail.
    EXPECT_EQ(app.m_hDevMode, GlobalFree(app.m_hDevMode));  // a locked block stays
    GlobalUnlock(app.m_hDevMode);

    CPagesView view;
    view.output = (folder + "/defaults.pdf").c_str();
    ASSERT_TRUE(view.PrintJob(TRUE));
    EXPECT_NE(std::string::npos, PdfInfo(folder + "/defaults.pdf").find("792 x 612 pts"));

    // Print setup's OK becomes the default; its Cancel changes nothing.
    CPrintAnswer setup;
    setup.paper = DMPAPER_A5;
    setup.orientation = DMORIENT_PORTRAIT;
    CCommonDialogAnswers::Instance().PushPrint(setup);
    app.OnFilePrintSetup();
    CCommonDialogAnswers::Instance().PushPrint(std::nullopt);
    app.OnFilePrintSetup();
    // Locked afresh, because the earlier pointer ended with its unlock and print setup may have
    // changed the block. A5 must still be there after the second, cancelled setup.
    dm = static_cast<DEVMODE*>(GlobalLock(app.m_hDevMode));
    EXPECT_EQ(DMPAPER_A5, dm->dmPaperSize);
    EXPECT_EQ(DMORIENT_PORTRAIT, dm->dmOrientation);
    GlobalUnlock(app.m_hDevMode);
}

// The printers' default paper is the system's: libpaper's papersize file when it names a paper we
// know, else the locale's LC_PAPER when it is one we know, else A4.
TEST_F(PrintingTest, TheDefaultPaperFollowsThePapersizeFileThenTheLocaleThenA4)
{
    // Writes the bytes unchanged, so \r\n and zero bytes reach the parser, and returns the path.
    // The temporary stream has closed the file by then.
    auto file = [&](const std::string& leaf, const std::string& bytes) {
        const std::string path = folder + "/" + leaf;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    using Locale = std::function<bool(int*, int*)>;
    // Makes a locale source that reports a fixed paper size in millimetres: 216 by 279 is Letter
    // and 210 by 297 is A4.
    auto localeOf = [](int width, int height) -> Locale {
        return [width, height](int* w, int* h) {
            *w = width;
            *h = height;
            return true;
        };
    };
    const Locale letterLocale = localeOf(216, 279), a4Locale = localeOf(210, 297), oddLocale = localeOf(100, 150);
    const Locale noLocale = [](int*, int*) { return false; };
    const std::string missing = folder + "/no papersize";
    // The explicit length of 12 is needed because the text contains a zero byte, at which a plain
    // C string would end.
    const std::string garbage = file("garbage", std::string("\x01\xfe\xff\x00 #letter", 12));
    struct Row {
        const char* what;
        std::string papersize;
        Locale locale;
        short paper;
    };
    // Each row picks a locale that would give a different paper from the file wherever it can, so
    // the result shows which source won. The oversized file starts with "letter" but has 6 + 8192
    // bytes; it is passed over, and without a locale A4 remains.
    const Row rows[] = {
        {"letter", file("letter", "letter\n"), a4Locale, DMPAPER_LETTER},
        {"a4 before a Letter locale", file("a4", "a4\n"), letterLocale, DMPAPER_A4},
        {"comments, blank lines, capitals, spaces", file("commented", "# the paper\n\n  Letter  \r\n"), noLocale, DMPAPER_LETTER},
        {"no newline at the end", file("legal", "legal"), noLocale, DMPAPER_LEGAL},
        {"a5", file("a5", "a5\n"), noLocale, DMPAPER_A5},
        {"a paper we have not", file("b5", "b5\n"), letterLocale, DMPAPER_LETTER},
        {"garbage: the locale", garbage, letterLocale, DMPAPER_LETTER},
        {"garbage, no locale", garbage, noLocale, DMPAPER_A4},
        {"empty file: the locale", file("empty", ""), letterLocale, DMPAPER_LETTER},
        {"only a comment: the locale", file("comment", "# a4\n"), letterLocale, DMPAPER_LETTER},
        {"over the size limit", file("oversized", "letter" + std::string(8192, ' ')), noLocale, DMPAPER_A4},
        {"a folder", folder, letterLocale, DMPAPER_LETTER},
        {"missing file, Letter locale", missing, letterLocale, DMPAPER_LETTER},
        {"missing file, A4 locale", missing, a4Locale, DMPAPER_A4},
        {"missing file, a locale paper we have not", missing, oddLocale, DMPAPER_A4},
        {"missing file, no locale", missing, noLocale, DMPAPER_A4},
        {"nothing", std::string(), Locale(), DMPAPER_A4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.paper, printing::PaperFrom({row.papersize, row.locale}));
    }

    // The locale's paper as glibc gives it.
    int width = 0, height = 0;
    // The C locale comes with glibc and reports A4, so it can be required. The North American
    // locales may not be installed and are skipped when they are not.
    ASSERT_TRUE(printing::LocalePaperSize("C", &width, &height));
    EXPECT_EQ(DMPAPER_A4, printing::PaperOfSize(width, height)) << width << " x " << height;
    EXPECT_FALSE(printing::LocalePaperSize("xx_NOWHERE.UTF-8", &width, &height));
    for (const char* letter : {"en_US.UTF-8", "en_US.utf8", "en_CA.UTF-8"}) {
        if (!printing::LocalePaperSize(letter, &width, &height))
            continue;  // not installed here
        EXPECT_EQ(DMPAPER_LETTER, printing::PaperOfSize(width, height)) << letter;
    }
}

// On a Letter system the application's defaults, the print dialogs and a DC made without settings
// take Letter, and a job printed with the defaults comes out on Letter.
TEST_F(PrintingTest, OnALetterSystemThePrintersDefaultToLetter)
{
    std::ofstream(folder + "/papersize") << "letter\n";
    // Replaces the fixture's empty sources before the application, dialog and DC below ask for the
    // default paper. TearDown resets them.
    const printing::PaperSources letter{folder + "/papersize", {}};
    printing::SetPaperSources(&letter);

    CWinApp app;
    PRINTDLG pd;
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&pd));
    auto* dm = static_cast<DEVMODE*>(GlobalLock(app.m_hDevMode));
    ASSERT_NE(nullptr, dm);
    EXPECT_EQ(DMPAPER_LETTER, dm->dmPaperSize);
    GlobalUnlock(app.m_hDevMode);
    CPrintDialog dialog(FALSE);
    EXPECT_EQ(DMPAPER_LETTER, dialog.GetDevMode()->dmPaperSize);
    // No DEVMODE is passed, so the DC has to take the system default: 5100 by 6600 pixels is
    // Letter at 600 dots an inch.
    HDC dc = CreateDC(nullptr, AfxGetPdfPrinterName(), nullptr, nullptr);
    ASSERT_NE(nullptr, dc);
    EXPECT_EQ(5100, CDC::FromHandle(dc)->GetDeviceCaps(HORZRES));
    EXPECT_EQ(6600, CDC::FromHandle(dc)->GetDeviceCaps(VERTRES));
    DeleteDC(dc);

    CPagesView view;
    view.output = (folder + "/letter.pdf").c_str();
    ASSERT_TRUE(view.PrintJob(TRUE));
    EXPECT_EQ(CSize(5100, 6600), view.pageSize);
    EXPECT_NE(std::string::npos, PdfInfo(folder + "/letter.pdf").find("612 x 792 pts"));
}

// GHND asks for zeroed memory, which the last byte shows. Two locks need two unlocks: the first
// returns TRUE because one lock is left, and the second returns FALSE because the count has
// reached zero.
TEST(GlobalMemoryTest, HandlesLockCountAndOutliveNoFree)
{
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(16u, GlobalSize(h));
    auto* bytes = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(0, bytes[15]);
    EXPECT_EQ(bytes, GlobalLock(h));
    EXPECT_TRUE(GlobalUnlock(h));   // one lock left
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));  // not locked
    EXPECT_EQ(nullptr, GlobalFree(h));
    EXPECT_EQ(nullptr, GlobalLock(h));  // freed
    EXPECT_EQ(0u, GlobalSize(h));
    // A second free of the same handle fails and so returns the handle; the successful free above
    // returned null.
    EXPECT_EQ(h, GlobalFree(h));
    // This allocator refuses a size of zero.
    EXPECT_EQ(nullptr, GlobalAlloc(GHND, 0));
}

// The print switches work with / or - and in either case. After /pt come the file and the printer,
// and the driver and port that may follow are dropped. An absolute path also begins with a slash
// and must still be taken as a file or a printer.
TEST(CommandLineTest, PrintFormsNameTheFileAndThePrinter)
{
    struct Row {
        std::vector<const char*> args;
        int command;
        const char* file;
        const char* printer;
    };
    const Row rows[] = {
        {{}, CCommandLineInfo::FileNew, "", ""},
        {{"score.qsn"}, CCommandLineInfo::FileOpen, "score.qsn", ""},
        {{"/p", "score.qsn"}, CCommandLineInfo::FilePrint, "score.qsn", ""},
        {{"-P", "score.qsn"}, CCommandLineInfo::FilePrint, "score.qsn", ""},
        {{"/pt", "score.qsn", "Office Laser", "driver", "port"}, CCommandLineInfo::FilePrintTo, "score.qsn", "Office Laser"},
        {{"/PT", "a b.qsn", "PDF Printer"}, CCommandLineInfo::FilePrintTo, "a b.qsn", "PDF Printer"},
        {{"/unknown", "x.qsn"}, CCommandLineInfo::FileOpen, "x.qsn", ""},
        {{"/p", "/home/a/score.qsn"}, CCommandLineInfo::FilePrint, "/home/a/score.qsn", ""},
        {{"/pt", "/tmp/s.qsn", "/dev/printer"}, CCommandLineInfo::FilePrintTo, "/tmp/s.qsn", "/dev/printer"},
        {{"/score.qsn"}, CCommandLineInfo::FileOpen, "/score.qsn", ""},
        // Odd command lines: a print form without its file, empty and one-character arguments.
        {{"/pt"}, CCommandLineInfo::FilePrintTo, "", ""},
        {{"/p", ""}, CCommandLineInfo::FilePrint, "", ""},
        {{""}, CCommandLineInfo::FileNew, "", ""},
        {{"-"}, CCommandLineInfo::FileOpen, "-", ""},
        {{"/"}, CCommandLineInfo::FileOpen, "/", ""},
        // A later print form replaces the earlier one with its printer.
        {{"/pt", "s.qsn", "Office Laser", "-P"}, CCommandLineInfo::FilePrint, "s.qsn", ""},
    };
    for (const Row& row : rows) {
        // Fresh arguments and a fresh info object for each row, because parsing fills the object
        // in and an earlier result would carry over.
        std::vector<CString> args(row.args.begin(), row.args.end());
        CCommandLineInfo info;
        AfxParseCommandLine(info, args);
        EXPECT_EQ(row.command, info.m_nShellCommand) << row.args.size();
        EXPECT_EQ(CString(row.file), info.m_strFileName);
        EXPECT_EQ(CString(row.printer), info.m_strPrinterName);
    }
}

// ---- the preview, in a frame

class PreviewTest : public PrintingTest {
protected:
    // The base fixture runs first because the frame needs its display. The frame then creates the
    // view from the runtime class in the context and connects it to `doc`.
    void SetUp() override
    {
        PrintingTest::SetUp();
        // Created with new and not deleted by the fixture: a CFrameWnd deletes itself when its
        // window is destroyed.
        frame = new CFrameWnd;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CPagesView);
        context.m_pCurrentDoc = &doc;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 600), nullptr, 0, &context));
        // Kept apart from the pointer so that TearDown can ask whether the window still exists
        // without touching a frame that may have deleted itself.
        frameHwnd = frame->m_hWnd;
        frame->InitialUpdateFrame(&doc, TRUE);
        AfxPumpPending();
        view = DYNAMIC_DOWNCAST(CPagesView, frame->GetActiveView());
        ASSERT_NE(nullptr, view);
    }
    // The frame and its view go before the base fixture removes the display, and before the
    // document member they use is destroyed.
    void TearDown() override
    {
        if (::IsWindow(frameHwnd))
            frame->DestroyWindow();
        AfxPumpPending();
        PrintingTest::TearDown();
    }
    // Null when the active view is not a preview, which is the case before it opens and after it
    // closes.
    CPreviewView* Preview() const { return DYNAMIC_DOWNCAST(CPreviewView, frame->GetActiveView()); }
    // Sends the command through the frame, as a menu would, and pumps so that the pages are
    // redrawn before the test looks.
    void Command(UINT id)
    {
        frame->SendMessage(WM_COMMAND, id);
        AfxPumpPending();
    }
    // Pixels of a page image that are not white.
    static int Inked(const CBitmap& page)
    {
        // Tests every pixel; a result above zero shows that something was drawn on the page image.
        int n = 0;
        const CSize size = page.GetSize();
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                n += page.GetPixel(x, y) != RGB(255, 255, 255);
        return n;
    }
    CDocument doc;
    CFrameWnd* frame = nullptr;
    HWND frameHwnd = nullptr;
    CPagesView* view = nullptr;
};

// The preview draws its pages through the view's own OnPrint, so `printed` shows which ones were
// drawn. The view sees a DC of 600 dots an inch although the result is a smaller image.
TEST_F(PreviewTest, PagesAreDrawnThroughOnPrintAndNextShowsPageTwo)
{
    view->OnFilePrintPreview();
    AfxPumpPending();
    CPreviewView* preview = Preview();
    ASSERT_NE(nullptr, preview);
    // The preview takes the view's place in the frame, so the view is hidden until the preview
    // closes.
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_EQ(1u, preview->GetCurrentPage());
    EXPECT_EQ(1, view->begun);
    EXPECT_EQ(600, view->dpiX);
    ASSERT_NE(nullptr, preview->GetPageImage(0));
    // Size of the page at the first zoom step, which zooming out again must restore exactly.
    const CSize small = preview->GetPageImage(0)->GetSize();
    EXPECT_GT(Inked(*preview->GetPageImage(0)), 0);
    preview->GetPageImage(0)->SaveAsPng(folder + "/preview-page1.png");
    EXPECT_EQ(1u, view->printed.back());

    Command(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(2u, preview->GetCurrentPage());
    EXPECT_EQ(2u, view->printed.back());
    Command(AFX_ID_PREVIEW_NEXT);  // no page 3
    EXPECT_EQ(2u, preview->GetCurrentPage());
    Command(AFX_ID_PREVIEW_PREV);
    EXPECT_EQ(1u, preview->GetCurrentPage());

    Command(AFX_ID_PREVIEW_NUMPAGE);
    EXPECT_EQ(2u, preview->GetPagesShown());
    // Only the last two entries are compared, because earlier commands have already added draws of
    // their own.
    EXPECT_EQ((std::vector<UINT>{1, 2}), std::vector<UINT>(view->printed.end() - 2, view->printed.end()));
    Command(AFX_ID_PREVIEW_NUMPAGE);
    EXPECT_EQ(1u, preview->GetPagesShown());

    Command(AFX_ID_PREVIEW_ZOOMIN);
    EXPECT_EQ(1, preview->GetZoomState());
    // The first zoom step doubles the page; one pixel either way is allowed for rounding.
    EXPECT_NEAR(small.cx * 2, preview->GetPageImage(0)->GetSize().cx, 1);
    Command(AFX_ID_PREVIEW_ZOOMOUT);
    EXPECT_EQ(small, preview->GetPageImage(0)->GetSize());

    Command(AFX_ID_PREVIEW_CLOSE);
    EXPECT_EQ(view, frame->GetActiveView());
    EXPECT_TRUE(view->IsWindowVisible());
    // The preview must give back the pane id, by which the frame finds and sizes its main view.
    EXPECT_EQ(AFX_IDW_PANE_FIRST, static_cast<UINT>(view->GetDlgCtrlID()));
    // The print cycle begun when the preview opened ends once, on closing, and not for each page
    // change.
    EXPECT_EQ(1, view->ended);
    EXPECT_TRUE(CCommonDialogAnswers::Instance().Asked().empty());  // the preview asks nothing
}

TEST_F(PreviewTest, TheButtonBarSendsTheCommandsAndFollowsTheirState)
{
    view->OnFilePrintPreview();
    AfxPumpPending();
    CPreviewView* preview = Preview();
    ASSERT_NE(nullptr, preview);
    CWnd* bar = preview->GetButtonBar();
    ASSERT_NE(nullptr, bar);
    auto button = [&](UINT id) { return bar->GetDlgItem(static_cast<int>(id)); };
    // Clicks the centre of the button on the display, so the button must really be visible and
    // enabled at that place for the command to be sent.
    auto click = [&](UINT id) {
        CRect r;
        button(id)->GetWindowRect(&r);
        display.InjectClick(r.CenterPoint());
        AfxPumpPending();
    };
    auto text = [&](UINT id) {
        CString t;
        button(id)->GetWindowText(t);
        return t;
    };
    // The expected state after the click. The rows run in order on one preview, so each starts
    // from the state the row before it left.
    struct Row {
        UINT click;  // 0: the state on opening
        UINT page;
        UINT shown;
        int zoom;
        bool next, prev, zoomIn, zoomOut;
        const char* numPage;
    };
    // With both pages shown there is nothing to move to, so Next and Previous are both disabled.
    // The page-count button names the mode it would switch to. Zoom runs from 0 to 2, and the
    // matching button is disabled at each end.
    const Row rows[] = {
        {0, 1, 1, 0, true, false, true, false, "Two Pages"},
        {AFX_ID_PREVIEW_NEXT, 2, 1, 0, false, true, true, false, "Two Pages"},
        {AFX_ID_PREVIEW_PREV, 1, 1, 0, true, false, true, false, "Two Pages"},
        {AFX_ID_PREVIEW_NUMPAGE, 1, 2, 0, false, false, true, false, "One Page"},
        {AFX_ID_PREVIEW_NUMPAGE, 1, 1, 0, true, false, true, false, "Two Pages"},
        {AFX_ID_PREVIEW_ZOOMIN, 1, 1, 1, true, false, true, true, "Two Pages"},
        {AFX_ID_PREVIEW_ZOOMIN, 1, 1, 2, true, false, false, true, "Two Pages"},
        {AFX_ID_PREVIEW_ZOOMOUT, 1, 1, 1, true, false, true, true, "Two Pages"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.click);
        if (row.click)
            click(row.click);
        // A command must update the open preview, not replace it with another, or the pointer held
        // here would go stale.
        ASSERT_EQ(preview, Preview());
        EXPECT_EQ(row.page, preview->GetCurrentPage());
        EXPECT_EQ(row.shown, preview->GetPagesShown());
        EXPECT_EQ(row.zoom, preview->GetZoomState());
        EXPECT_EQ(row.next, button(AFX_ID_PREVIEW_NEXT)->IsWindowEnabled() != FALSE);
        EXPECT_EQ(row.prev, button(AFX_ID_PREVIEW_PREV)->IsWindowEnabled() != FALSE);
        EXPECT_EQ(row.zoomIn, button(AFX_ID_PREVIEW_ZOOMIN)->IsWindowEnabled() != FALSE);
        EXPECT_EQ(row.zoomOut, button(AFX_ID_PREVIEW_ZOOMOUT)->IsWindowEnabled() != FALSE);
        EXPECT_EQ(CString(row.numPage), text(AFX_ID_PREVIEW_NUMPAGE));
        EXPECT_TRUE(button(AFX_ID_PREVIEW_PRINT)->IsWindowEnabled());
    }
    // The pages are drawn below the bar.
    CRect barRect;
    bar->GetWindowRect(&barRect);
    // The page origin is in the preview's client area, so it has to lie further down than the bar
    // is high.
    EXPECT_GT(preview->GetPageOrigin(0).y, barRect.Height());
    EXPECT_TRUE(display.SaveScreenshot(folder + "/preview-bar.png"));
    click(AFX_ID_PREVIEW_CLOSE);
    EXPECT_EQ(view, frame->GetActiveView());
    EXPECT_EQ(1, view->ended);
}

// At full zoom the page exceeds the window in both directions. The rows scroll it there and back,
// and zooming out must drop the scroll offset as well as the bars.
TEST_F(PreviewTest, AZoomedPageScrollsAndZoomingOutTakesTheScrollBarsAway)
{
    view->OnFilePrintPreview();
    AfxPumpPending();
    CPreviewView* preview = Preview();
    ASSERT_NE(nullptr, preview);
    // A bar has something to scroll when its range, nMax - nMin + 1, is larger than the visible
    // page.
    auto scrollable = [&](int nBar) {
        SCROLLINFO info;
        preview->GetScrollInfo(nBar, &info);
        return info.nMax - info.nMin + 1 > static_cast<int>(info.nPage);
    };
    EXPECT_FALSE(scrollable(SB_VERT));  // the whole page fits
    const CPoint fitted = preview->GetPageOrigin(0);
    Command(AFX_ID_PREVIEW_ZOOMIN);
    Command(AFX_ID_PREVIEW_ZOOMIN);
    ASSERT_TRUE(scrollable(SB_VERT));
    ASSERT_TRUE(scrollable(SB_HORZ));
    const CPoint top = preview->GetPageOrigin(0);
    struct Row {
        UINT message;
        UINT code;
        int wheel;  // for WM_MOUSEWHEEL
        int dy;     // how far the page moves up: > 0, 0 or < 0
        int dx;
    };
    // The rows depend on their order: the PAGEDOWN after BOTTOM and the LINEUP after TOP must not
    // move the page. SB_TOP has the same value as SB_LEFT, so it also takes the horizontal bar
    // back to its start.
    const Row rows[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, 1, 0},  {WM_VSCROLL, SB_PAGEDOWN, 0, 1, 0}, {WM_VSCROLL, SB_LINEUP, 0, -1, 0},
        {WM_VSCROLL, SB_BOTTOM, 0, 1, 0},    {WM_VSCROLL, SB_PAGEDOWN, 0, 0, 0},  // at the end already
        {WM_MOUSEWHEEL, 0, WHEEL_DELTA, -1, 0}, {WM_VSCROLL, SB_TOP, 0, -1, 0},   {WM_VSCROLL, SB_LINEUP, 0, 0, 0},
        {WM_HSCROLL, SB_PAGEDOWN, 0, 0, 1},  {WM_HSCROLL, SB_TOP, 0, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.message << " " << row.code);
        const CPoint before = preview->GetPageOrigin(0);
        // The wheel distance travels in the high word of wParam. A positive WHEEL_DELTA scrolls
        // up, which moves the page down and gives dy = -1.
        if (row.message == WM_MOUSEWHEEL)
            preview->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(row.wheel)), 0);
        else
            preview->SendMessage(row.message, MAKEWPARAM(row.code, 0), 0);
        AfxPumpPending();
        const CPoint after = preview->GetPageOrigin(0);
        // Taken as before minus after, so scrolling down, which moves the page's origin up, comes
        // out positive. Only the sign is compared, since the step sizes depend on the window.
        const int dy = before.y - after.y, dx = before.x - after.x;
        EXPECT_EQ(row.dy, (dy > 0) - (dy < 0)) << dy;
        EXPECT_EQ(row.dx, (dx > 0) - (dx < 0)) << dx;
    }
    // Both directions have been scrolled back to their start, so the page must be where it was
    // after zooming in.
    EXPECT_EQ(top, preview->GetPageOrigin(0));
    // Scrolled down, the page is drawn from the scroll position.
    preview->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    // The scroll position is the exact distance in pixels by which the page has moved up.
    EXPECT_EQ(top.y - preview->GetScrollPos(SB_VERT), preview->GetPageOrigin(0).y);
    Command(AFX_ID_PREVIEW_ZOOMOUT);
    Command(AFX_ID_PREVIEW_ZOOMOUT);
    EXPECT_FALSE(scrollable(SB_VERT));
    EXPECT_FALSE(scrollable(SB_HORZ));
    EXPECT_EQ(fitted, preview->GetPageOrigin(0));
}

TEST_F(PreviewTest, PrintFromThePreviewClosesItAndRunsThePrintCommand)
{
    view->OnFilePrintPreview();
    AfxPumpPending();
    ASSERT_NE(nullptr, Preview());
    // Queued before the command, because the print dialog asks for its answer while the command is
    // running.
    CCommonDialogAnswers::Instance().PushPrint(Answer(DMPAPER_LETTER, DMORIENT_PORTRAIT, folder + "/from-preview.pdf"));
    // Removes the pages drawn for the preview, so that the list below holds the real job alone.
    view->printed.clear();
    Command(AFX_ID_PREVIEW_PRINT);
    // The preview has to give the frame back to the page view, since that view handles the print
    // command.
    EXPECT_EQ(view, frame->GetActiveView());
    EXPECT_EQ((std::vector<UINT>{1, 2}), view->printed);
    EXPECT_NE(std::string::npos, PdfInfo(folder + "/from-preview.pdf").find("612 x 792 pts"));
}

}  // namespace

// The score view's print command (with and without the print bracket of centred music), its PDF
// command (the configured PDF printer, the file chosen in a save dialog, Cancel, no printer) and
// its start-up timer (task window, ready flag, crash-recovery offer).
#include "tests/view/ScoreViewFixture.h"
#include "tests/platform/gdi/GdiTestUtil.h"

#include "app/settings/PropertyItem.h"
#include "app/settings/PropertyTree.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Splitter.h"
#include "platform/sys/Clock.h"
#include "render/layout/ScorePage.h"
#include "score/model/PageFormat.h"
#include "view/ScoreViewCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Counts calls of the task window closer, which is a free function and so needs a counter outside
// the fixture. The timer test resets it for each row.
int g_taskWindowCloses = 0;
void CountTaskWindowClose() { ++g_taskWindowCloses; }

// Runs the view's commands against scripted dialogs: a test pushes the answer first, sends the
// command, then reads what was asked and which file appeared.
class ScoreViewCommandsTest : public ScoreViewTest {
protected:
    void SetUp() override
    {
        ScoreViewTest::SetUp();
        app.SetBool(PROP_PRINT_COLORS, false);
        app.SetBool(PROP_CENTER_MUSIC_ON_PAGE, false);
        // The dialog and message box services are shared by the whole process, so an answer or
        // record left by another test would otherwise be used or counted here.
        CCommonDialogAnswers::Instance().Clear();
        CCommonDialogService::Instance().Clear();
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
    }
    void TearDown() override
    {
        CCommonDialogAnswers::Instance().Clear();
        CCommonDialogService::Instance().Clear();
        ScoreViewTest::TearDown();
    }
    // Deletes any file from an earlier run, so that finding the file later proves the command
    // wrote it.
    std::string Output(const std::string& leaf)
    {
        const std::string path = TestOutputDir() + "/" + leaf;
        std::filesystem::remove(path);
        return path;
    }
    // The PDF printer is the one named by "other" (8337 changes through its edit copy).
    void ChoosePdfPrinter(const CString& name)
    {
        app.SetInt(PROP_PDF_DRIVER, 4);
        auto* other = static_cast<CPropertyItem_string*>(app.GetSchemaTree()->FindItem(PROP_PDF_OTHER_PRINTER, 's'));
        ASSERT_NE(nullptr, other);
        other->m_value = name;
    }
    // The application's printer defaults on letter paper.
    void UseLetterPaper(CWinApp& winApp)
    {
        PRINTDLG pd;
        // This call has to come first: it makes sure the application holds the device settings
        // that are locked and edited next.
        ASSERT_TRUE(winApp.GetPrinterDeviceDefaults(&pd));
        auto* settings = static_cast<DEVMODE*>(GlobalLock(winApp.m_hDevMode));
        ASSERT_NE(nullptr, settings);
        settings->dmPaperSize = DMPAPER_LETTER;
        GlobalUnlock(winApp.m_hDevMode);
    }
};

TEST_F(ScoreViewCommandsTest, ThePrintCommandPrintsAloneOrInsideTheBracketOfCentredMusic)
{
    struct Row {
        bool centred;
        std::vector<std::string> bracket;
    };
    const Row rows[] = {
        {false, {}},
        {true, {"begin", "printed", "end"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.centred);
        // The rows share one document, so the calls recorded by the previous row must go.
        doc.bracket.clear();
        app.SetBool(PROP_CENTER_MUSIC_ON_PAGE, row.centred);
        const std::string path = Output("score_view_print_command.pdf");
        CPrintAnswer answer;
        answer.paper = DMPAPER_LETTER;
        answer.output = path.c_str();
        CCommonDialogAnswers::Instance().PushPrint(answer);
        // SendMessage returns only after the command has been handled, so the file can be checked
        // right away.
        view->SendMessage(WM_COMMAND, ID_SCORE_PRINT, 0);
        // The bracket's end comes after the job wrote its file.
        std::vector<std::string> seen = doc.bracket;
        // Without a bracket the list is empty and end() - 1 would be invalid; with one, the entry
        // goes between "begin" and "end".
        if (!seen.empty() && std::filesystem::exists(path))
            seen.insert(seen.end() - 1, "printed");
        EXPECT_EQ(row.bracket, seen);
        ASSERT_TRUE(std::filesystem::exists(path));
        // The search text has to match the column spacing of pdfinfo's output exactly.
        EXPECT_NE(std::string::npos, RunCommand("pdfinfo '" + path + "'").find("Pages:           3"));
    }
}

TEST_F(ScoreViewCommandsTest, TheScanPaneHandsThePrintCommandToTheScorePane)
{
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CKantorel4View);
    context.m_pCurrentDoc = &doc;
    auto splitter = std::make_unique<CSplitterWnd>();
    ASSERT_TRUE(splitter->Create(&top, 2, 1, CSize(10, 10), &context, WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT, AFX_IDW_PANE_FIRST + 100));
    splitter->MoveWindow(0, 0, 600, 500);
    // A dynamic splitter starts with a single pane; this split creates the second row that
    // GetPane(1, 0) returns.
    ASSERT_TRUE(splitter->SplitRow(200));
    auto* scan = DYNAMIC_DOWNCAST(CKantorel4View, splitter->GetPane(0, 0));
    auto* score = DYNAMIC_DOWNCAST(CKantorel4View, splitter->GetPane(1, 0));
    ASSERT_NE(nullptr, scan);
    ASSERT_NE(nullptr, score);
    // SetPane takes the pane's index and the number of panes: index 0 of 2 is the scan pane, index
    // 1 of 2 the score pane.
    scan->SetPane(0, 2);
    score->SetPane(1, 2);
    ASSERT_EQ(score, scan->GetSiblingPane());

    app.SetBool(PROP_CENTER_MUSIC_ON_PAGE, true);
    const std::string path = Output("score_view_scan_pane_print.pdf");
    CPrintAnswer answer;
    answer.output = path.c_str();
    CCommonDialogAnswers::Instance().PushPrint(answer);
    scan->SendMessage(WM_COMMAND, ID_SCORE_PRINT, 0);
    // The command was sent to the scan pane, but the bracket must name the score pane as the
    // printing view.
    EXPECT_EQ(score, doc.bracketView);
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), doc.bracket);
    EXPECT_TRUE(std::filesystem::exists(path));
    // Handing the command over must not ask twice: one dialog for both panes.
    EXPECT_EQ(1u, CCommonDialogAnswers::Instance().Asked().size());
    // The window goes while the splitter object and its context still exist, and the pump then
    // handles the messages still pending.
    splitter->DestroyWindow();
    AfxPumpPending();
}

TEST_F(ScoreViewCommandsTest, ThePdfCommandWritesTheFileChosenInItsSaveDialogAndCancelWritesNone)
{
    CWinApp winApp;
    UseLetterPaper(winApp);
    // Naming the installed PDF printer makes the configured name match one that exists; the next
    // test covers a name that does not.
    ChoosePdfPrinter(AfxGetPdfPrinterName());
    const std::string folder = TestOutputDir() + "/pdf_command";
    std::filesystem::create_directories(folder);
    // The name has two dots on purpose: the proposed file must replace only the last extension,
    // giving Quartet.v2.pdf and not Quartet.pdf. FALSE keeps the path out of the recent file list.
    doc.SetPathName((folder + "/Quartet.v2.qsn").c_str(), FALSE);

    // Cancel in the save dialog: no print, no file.
    const std::string path = Output("pdf_command/chosen.pdf");
    CCommonDialogService::Instance().PushFileAnswer(std::nullopt);
    view->SendMessage(WM_COMMAND, ID_SCORE_EXPORT_PDF, 0);
    ASSERT_EQ(1u, CCommonDialogService::Instance().Prompts().size());
    const auto& prompt = CCommonDialogService::Instance().Prompts()[0];
    EXPECT_FALSE(prompt.open);
    EXPECT_EQ(CString((folder + "/Quartet.v2.pdf").c_str()), prompt.fileName);
    EXPECT_TRUE(CCommonDialogAnswers::Instance().Asked().empty());
    EXPECT_FALSE(std::filesystem::exists(path));

    // A chosen file: the whole score on letter pages, with the music font, and no print dialog.
    CCommonDialogService::Instance().PushFileAnswer(CString(path.c_str()));
    view->SendMessage(WM_COMMAND, ID_SCORE_EXPORT_PDF, 0);
    // Prompts accumulate over the test: one from the cancelled command and one from this.
    EXPECT_EQ(2u, CCommonDialogService::Instance().Prompts().size());
    EXPECT_TRUE(CCommonDialogAnswers::Instance().Asked().empty());
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string info = RunCommand("pdfinfo '" + path + "'");
    EXPECT_NE(std::string::npos, info.find("Pages:           3")) << info;
    // Letter paper is 8.5 by 11 inches, at 72 points per inch 612 by 792.
    EXPECT_NE(std::string::npos, info.find("612 x 792 pts")) << info;
    // The font name can only appear in the PDF where the music font is installed, so the check
    // depends on it.
    if (MusicFontAvailable()) {
        const std::string fonts = RunCommand("pdffonts '" + path + "'");
        EXPECT_NE(std::string::npos, fonts.find("Velkan11")) << fonts;
    }
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    // The next print is an ordinary one again.
    CCommonDialogAnswers::Instance().PushPrint(std::nullopt);
    view->SendMessage(WM_COMMAND, ID_SCORE_PRINT, 0);
    ASSERT_EQ(1u, CCommonDialogAnswers::Instance().Asked().size());
    EXPECT_EQ("print", CCommonDialogAnswers::Instance().Asked()[0]);
}

// The configured name matches no printer, yet the command still writes all three pages, without a
// message box and without a print dialog.
TEST_F(ScoreViewCommandsTest, APdfPrinterThatIsNotThereGivesWayToTheBuiltInOne)
{
    ChoosePdfPrinter("Nowhere");
    doc.SetPathName((TestOutputDir() + "/Quartet.qsn").c_str(), FALSE);
    const std::string path = Output("score_view_no_pdf_printer.pdf");
    std::filesystem::remove(path);
    CCommonDialogService::Instance().PushFileAnswer(CString(path.c_str()));
    view->SendMessage(WM_COMMAND, ID_SCORE_EXPORT_PDF, 0);
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string info = RunCommand("pdfinfo '" + path + "'");
    EXPECT_NE(std::string::npos, info.find("Pages:           3")) << info;
    EXPECT_TRUE(CCommonDialogAnswers::Instance().Asked().empty());
}

TEST_F(ScoreViewCommandsTest, PrintingDefaultsToTheOrientationOfTheFirstPage)
{
    CWinApp winApp;
    UseLetterPaper(winApp);
    // Landscape runs first so that portrait has to overwrite the landscape setting left in the
    // same device settings.
    for (int orientation : {ORIENTATION_LANDSCAPE, ORIENTATION_PORTRAIT}) {
        SCOPED_TRACE(orientation);
        doc.score.GetPage(0)->GetFormat().SetOrientation(orientation);
        CPrintInfo info;
        CCommonDialogAnswers::Instance().PushPrint(std::nullopt);  // Cancel in the print dialog
        // Cancel makes the preparation fail, but the page count and the orientation are set before
        // the dialog opens and can still be checked.
        EXPECT_FALSE(view->OnPreparePrinting(&info));
        EXPECT_EQ(3u, info.GetMaxPage());
        const auto* settings = static_cast<const DEVMODE*>(GlobalLock(winApp.m_hDevMode));
        ASSERT_NE(nullptr, settings);
        EXPECT_EQ(orientation == ORIENTATION_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT, settings->dmOrientation);
        // Only the orientation may change; the paper chosen by UseLetterPaper has to survive.
        EXPECT_EQ(DMPAPER_LETTER, settings->dmPaperSize);
        GlobalUnlock(winApp.m_hDevMode);
    }
}

// A tick closes the task window in any case. While the document is not ready the timer keeps
// running; once it is ready the timer stops, and a score pane offers recovery if the document came
// from it.
TEST_F(ScoreViewCommandsTest, TheStartupTimerWaitsForTheDocumentThenOffersRecoveryOnce)
{
    SetTaskWindowCloser(&CountTaskWindowClose);
    struct Row {
        const char* name;
        bool ready;
        bool fromRecovery;
        bool scanPane;
        bool running;   // the timer still runs afterwards
        int offers;
        // The recovery flag is cleared by the offer itself. The scan pane makes no offer and
        // leaves the flag set, so that the score pane can still act on it.
        bool flagAfter;
    };
    const Row rows[] = {
        {"not ready", false, true, false, true, 0, true},
        {"ready", true, false, false, false, 0, false},
        {"ready from recovery", true, true, false, false, 1, false},
        {"scan pane from recovery", true, true, true, false, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_taskWindowCloses = 0;
        doc.ready = row.ready;
        doc.fromRecovery = row.fromRecovery;
        doc.recoveryOffers = 0;
        view->SetPane(row.scanPane ? 0 : 1, row.scanPane ? 2 : 1);
        // Started again for each row, because the ready rows stop it.
        view->SetTimer(TIMER_SCORE_STARTUP, kScoreStartupPeriod);
        // The tick is sent directly, so the test does not wait for the period to pass.
        view->SendMessage(WM_TIMER, TIMER_SCORE_STARTUP, 0);
        // A second tick after the first killed the timer changes nothing more.
        if (!row.running)
            view->SendMessage(WM_TIMER, TIMER_SCORE_STARTUP, 0);
        // The second tick closes the task window again, hence 2 for the rows that send two; the
        // offer count must not grow with it.
        EXPECT_EQ(row.running ? 1 : 2, g_taskWindowCloses);
        EXPECT_EQ(row.offers, doc.recoveryOffers);
        EXPECT_EQ(row.flagAfter, doc.fromRecovery);
        // KillTimer succeeds only for a timer that exists, so it reports whether the timer was
        // running and also clears it for the next row.
        EXPECT_EQ(row.running, view->KillTimer(TIMER_SCORE_STARTUP) != FALSE);
    }
    // Later tests must not go on counting through this closer.
    SetTaskWindowCloser(nullptr);
}

// On the virtual clock, so that a slow set-up cannot let the start-up timer fire before the check.
class ScoreViewStartupTimerTest : public ScoreViewCommandsTest {
protected:
    // The clock has to be in place before the base set-up creates the view, since the timer starts
    // with the window.
    void SetUp() override
    {
        SetUiClock(&clock);
        ScoreViewCommandsTest::SetUp();
    }
    // The reverse order of the set-up: the view is torn down while the virtual clock is still
    // installed, and the clock is taken out before this member is destroyed.
    void TearDown() override
    {
        ScoreViewCommandsTest::TearDown();
        SetUiClock(nullptr);
    }
    CVirtualClock clock;
};

TEST_F(ScoreViewStartupTimerTest, TheStartupTimerRunsFromWindowCreation)
{
    // No tick has been sent and no timer set here, so a successful kill shows that creating the
    // window started it.
    EXPECT_TRUE(view->KillTimer(TIMER_SCORE_STARTUP));
}

}  // namespace

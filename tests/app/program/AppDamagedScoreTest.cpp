// A damaged score file from outside, opened by the program: it loads, lays out, draws and prints
// with every sum in range (the sanitizer build stops at the first overflow), and what it prints
// stays on the page instead of wrapping round to negative coordinates.
#include "AppTestSupport.h"

#include "app/program/Kantorel4Doc.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/ui/CommonDialogs.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScorePage.h"
#include "score/model/Score.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <string>

namespace {

using apptest::AppFixture;

// The damaged file in place among the shared test data, else the fuzz corpus's copy of it.
std::string DamagedScore(const std::string& leaf)
{
    const fs::path source(KANTOREL_SOURCE_DIR);
    for (const fs::path& file : {source.parent_path() / "shared/fixtures/damaged" / leaf,
                                 source.parent_path().parent_path() / "shared/fixtures/damaged" / leaf,
                                 source / "fuzz/corpus/fuzz_score_load" / ("crash_" + leaf)}) {
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) return file.string();
    }
    return {};
}

class AppDamagedScore : public AppFixture {};

TEST_F(AppDamagedScore, VerticalCursorOverflowOpensDrawsAndPrints)
{
    const std::string path = DamagedScore("vertical_cursor_overflow.qsn");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(Start());
    auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr) << "the file did not open";
    CScore* score = doc->GetScorePtr();
    ASSERT_NE(score, nullptr);
    CKantorel4View* view = nullptr;
    for (CView* v : doc->GetViews())
        if ((view = dynamic_cast<CKantorel4View*>(v))) break;
    ASSERT_NE(view, nullptr);
    view->UpdateWindow();
    AfxPumpPending();

    // Laid out again through a drawing context: every staff's frame lies on or below its page's
    // top, and the frames of a page run downward.
    CScoreDrawer drawer(&score->GetTextStyles());
    drawer.Reset(1);
    score->LayoutAll(drawer);
    ASSERT_FALSE(drawer.GetPageFrames().empty());
    for (const tagPageFrame& page : drawer.GetPageFrames()) {
        int previous = page.top;
        for (const tagStaffFrame& frame : page.staffFrames) {
            EXPECT_GE(frame.top, previous);
            previous = frame.top;
        }
    }
    CRecordingDC dc;
    drawer.Attach(&dc, false, false);
    for (int i = 0; i < score->GetPageCount(); ++i)
        if (CScorePage* page = score->GetPage(i)) page->Draw(drawer, nullptr, nullptr);
    drawer.DetachDC();

    // Printed to the PDF printer.
    const std::string pdf = Path("tmp/damaged.pdf");
    CPrintAnswer answer;
    answer.paper = DMPAPER_A4;
    answer.orientation = DMORIENT_PORTRAIT;
    answer.output = pdf.c_str();
    CCommonDialogAnswers::Instance().PushPrint(answer);
    EXPECT_TRUE(view->PrintJob(FALSE));
    EXPECT_TRUE(fs::is_regular_file(pdf));
}

// A score whose linked page image is a FIFO opens, and View > Scan > Image Information comes back
// instead of waiting for a writer (the test's time limit catches a wait).
TEST_F(AppDamagedScore, ImageInformationOnAFifoLinkDoesNotWait)
{
    const std::string source = DamagedScore("image_info_fifo_link.qsn");
    ASSERT_FALSE(source.empty());
    const std::string score = Path("data/fifo/image_info_fifo_link.qsn");
    fs::create_directories(fs::path(score).parent_path());
    fs::copy_file(source, score);
    fs::permissions(score, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(0, ::mkfifo(Path("data/fifo/fifo.tif").c_str(), 0600));
    // Started from the score's folder, as a user who opens it from there: the link's bare name
    // names the FIFO in either folder.
    const fs::path before = fs::current_path();
    fs::current_path(fs::path(score).parent_path());
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{before};
    ASSERT_TRUE(Start({CString(score.c_str())}));
    ASSERT_FALSE(App().m_pScoreTemplate->GetDocuments().empty());
    CDocument* doc = App().m_pScoreTemplate->GetDocuments().front();
    auto* view = dynamic_cast<CKantorel4View*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    view->UpdateWindow();
    // A click on the first page makes it the view's page.
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    AfxPumpPending();
    constexpr UINT kImageInformation = 32815;
    view->SendMessage(WM_COMMAND, MAKEWPARAM(kImageInformation, 0), 0);
    AfxPumpPending();
    // Whatever it showed was dismissed by the headless display's default answer; the program runs on.
    EXPECT_NE(App().m_pMainWnd, nullptr);
}

}  // namespace

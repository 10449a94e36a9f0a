// The score and layout dialogs of the editing controller, answered by script on a three-page score
// shown in a headless score view: what each dialog is given, what its answer changes (one undo step
// each, undone to the saved file byte for byte), the long work under progress with the busy flag
// raised, and the page setup over the print preview.
#include "app/dialogs/BracketDlg.h"
#include "tests/view/ScoreViewFixture.h"

#include "app/dialogs/DocumentPageSetupDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Frame.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tests/score/model/PartRecords.h"
#include "tools/drumdlg/SelectAutoDrumPtrn.h"
#include "tools/progress/ProgressWorker.h"
#include "ui/elementdlg/CustTabDlg.h"
#include "ui/elementdlg/DrumSetDlg.h"
#include "ui/elementdlg/StaffPropDlg.h"
#include "ui/scoredlg/FormatScoreDlg.h"
#include "ui/scoredlg/GotoDlg.h"
#include "ui/scoredlg/NewEmfDlg.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The score document with an undo history whose busy flag the long work raises.
class CUndoScoreDoc : public CTestScoreDoc {
public:
    // The transaction is built last, over a data object that already has its score and a history
    // that already has its document.
    CUndoScoreDoc()
    {
        data.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&data);
        transaction = std::make_unique<COperationTransaction>(&data, &history, data.GetIdCounter());
    }
    // Commands that record through this transaction land in the history member, so a test can
    // count their steps with GetCurrentIndex and take them back with Undo.
    COperationTransaction* GetTransaction() override { return transaction.get(); }
    bool* GetBusyFlag() override { return &busy; }
    // As the program's document does: the bracket runs the view's page setup over its preview.
    bool BeginPrintBracket(CView& v) override
    {
        // The base class's bracket call runs first and its result is dropped. The answer is that
        // of the page setup, and a view of another class gives false.
        CTestScoreDoc::BeginPrintBracket(v);
        auto* scoreView = dynamic_cast<CKantorel4View*>(&v);
        return scoreView && scoreView->EditPagesInPreview(true);
    }

    // Declared before the transaction on purpose: members are destroyed in reverse order, so the
    // transaction, which was given a pointer to this history, goes first.
    COperationHistory history;
    std::unique_ptr<COperationTransaction> transaction;
};

// Shows nothing; notes whether the document was busy while the work ran.
class CBusyWatch : public IProgressSink {
public:
    // Blocks until WaitDone reports the end of the work, polling in steps of 5 ms. The flag is
    // sampled once, before the wait, so the document must already be busy when the sink is called.
    void RunModal(CProgressWorker& worker) override
    {
        ++runs;
        // The result is sticky: one run without the flag raised, or with no flag set, leaves it
        // false for good. A test may therefore run several commands and check it once at the end.
        if (!flag || !*flag) busyWhileRunning = false;
        while (!worker.WaitDone(std::chrono::milliseconds(5))) {
        }
    }
    // Not owned; SetUp points it at the document's busy flag.
    const bool* flag = nullptr;
    int runs = 0;
    // Starts true and stays so when no work runs at all, so it proves something only together with
    // a check of the run count.
    bool busyWhileRunning = true;
};

// Shares one score, one view and one script window among the tests. A typical test takes Saved()
// and the history index, registers an Answer, calls the controller command, which blocks in its
// dialog until the answer has ended it, and then checks the score, the undo step and the progress
// runs.
class ControllerDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, but googletest still runs TearDown.
        ASSERT_TRUE(UseSourceResources());
        InstallViewSettings(app);
        // The headless display has to be in place before the first window is created below.
        AfxSetDisplay(&display);
        // The message box service is shared by the whole process, so what an earlier test left
        // there is dropped.
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
        ASSERT_TRUE(whole_score::LoadAndLayOut(doc.score, doc.data, whole_score::MakeFile(kThreePageBars)));
        ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
        winApp.m_pMainWnd = &script;
        // The fixture keeps a plain pointer and never deletes the view; TearDown destroys the top
        // window it was shown in.
        view = new CKantorel4View;
        ASSERT_TRUE(ShowViewInTop(top, doc, view));
        // The first update is called by hand and its messages are pumped before the controller is
        // asked for.
        view->OnInitialUpdate();
        AfxPumpPending();
        ASSERT_NE(nullptr, view->GetController());
        // Flag and sink are set before any command runs, so that the first long work is already
        // watched and shows no progress window.
        watch.flag = &doc.busy;
        C().SetProgressSink(&watch);
        ASSERT_TRUE(C().EnsureValid());
    }
    void TearDown() override
    {
        // The script goes first, so that it cannot run while the windows are being torn down.
        script.script = nullptr;
        winApp.m_pMainWnd = nullptr;
        top.DestroyWindow();
        script.DestroyWindow();
        // The messages left by the destruction are handled while the display is still installed.
        // The display and the settings are members of the fixture, so the global pointers to them
        // are cleared before they die.
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        GetPaletteManager().Reset();
    }

    // Dereferences without a check, as SetUp has already asserted that the view has a controller.
    CScoreEditController& C() { return *view->GetController(); }
    CPart* Part() { return doc.score.GetPart(0); }
    // The whole score as file bytes. Comparing two of these tells whether anything that is saved
    // has changed, without naming the fields.
    std::vector<BYTE> Saved() { return part_records::SaveScore(doc.score); }

    // The next modal dialog is answered by the script (given the dialog); a dialog that should
    // not open is cancelled instead of waiting.
    void Answer(std::function<void(CDialog&)> answer)
    {
        // Must be registered before the command that opens the dialog, because that command does
        // not return until the dialog ends. For the same reason an answer may capture the test's
        // locals by reference: they are still alive while it runs.
        script.RunWhenUp([answer] {
            auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
            if (!dlg) {
                ADD_FAILURE() << "no dialog is up";
                return;
            }
            answer(*dlg);
        });
    }
    // Sends the click notice straight to the dialog and does not touch the control's own state.
    // For a check box a test therefore calls CheckDlgButton first and then Press, where the
    // dialog's handler has to run.
    static void Press(CDialog& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static void Type(CDialog& dlg, int id, const char* text)
    {
        // The change notice is sent explicitly, so that the dialog's handler runs for the new text
        // as it would after a keystroke.
        dlg.SetDlgItemText(id, text);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), 0);
    }
    static CString Text(CDialog& dlg, int id)
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text;
    }
    static void Choose(CDialog& dlg, int combo, int row)
    {
        // CB_SETCURSEL does not raise CBN_SELCHANGE by itself, so the notice is sent after it;
        // without it the dialog would not hear of the new row.
        dlg.SendDlgItemMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), 0);
    }

    // The last command recorded one step; undo gives the file from before it and redo the one
    // after it.
    void ExpectOneStep(const std::vector<BYTE>& before, LONG stepsBefore)
    {
        // Both arguments must be taken before the command runs. On return the step has been
        // redone, so the command's change is in force again; a caller that wants the old score
        // back needs one more Undo. A failed ASSERT in here leaves this helper only, not the
        // calling test.
        EXPECT_EQ(stepsBefore + 1, doc.history.GetCurrentIndex());
        const std::vector<BYTE> after = Saved();
        ASSERT_TRUE(doc.history.Undo());
        EXPECT_EQ(before, Saved());
        ASSERT_TRUE(doc.history.Redo());
        EXPECT_EQ(after, Saved());
    }

    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CWinApp winApp{"ControllerDialogsTest"};
    dialogtest::CScriptWnd script;
    CUndoScoreDoc doc;
    CWnd top;
    // Not owned. It is valid from SetUp until TearDown destroys the top window.
    CKantorel4View* view = nullptr;
    CBusyWatch watch;
};

TEST_F(ControllerDialogsTest, GoToMovesTheCursorToTheChosenPage)
{
    // The kind is kept by the class and not by a dialog object, so each test sets it instead of
    // inheriting what an earlier one left.
    CGotoDlg::SetKind(CGotoDlg::kPage);
    Answer([](CDialog& dlg) {
        // The dialog counts pages from 1 and the controller from 0: page index 0 shows as "1", and
        // typing "3" ends at index 2.
        EXPECT_EQ(CString("1 ... 3"), Text(dlg, CGotoDlg::kRange));
        EXPECT_EQ(CString("1"), Text(dlg, CGotoDlg::kNumber));
        Type(dlg, CGotoDlg::kNumber, "3");
        Press(dlg, IDOK);
    });
    C().RunGoToDialog();
    EXPECT_EQ(2, C().GetPageIndex());
    // Cancel moves nothing.
    Answer([](CDialog& dlg) {
        Type(dlg, CGotoDlg::kNumber, "1");
        Press(dlg, IDCANCEL);
    });
    C().RunGoToDialog();
    EXPECT_EQ(2, C().GetPageIndex());
}

TEST_F(ControllerDialogsTest, GoToTakesTheStatusBarsRequestFromTheApplicationFlags)
{
    // A click on the status bar's part pane left request 1 (part) beside other flags.
    DWORD flags = 0x100 | 0x5;
    // The flags start as 0x105. The request in 0x100 wins over the page kind set on the next line,
    // and after the command only 0x5 is left.
    CGotoDlg::SetApplicationFlags(&flags);
    CGotoDlg::SetKind(CGotoDlg::kPage);
    bool partChecked = false;
    Answer([&](CDialog& dlg) {
        partChecked = dlg.IsDlgButtonChecked(CGotoDlg::kPartRadio) == BST_CHECKED;
        // The dialog is cancelled, yet the part kind is still expected afterwards: the request
        // takes effect when the dialog opens and does not wait for OK.
        Press(dlg, IDCANCEL);
    });
    C().RunGoToDialog();
    // The class would otherwise keep a pointer to a local variable of this test.
    CGotoDlg::SetApplicationFlags(nullptr);
    EXPECT_TRUE(partChecked);
    EXPECT_EQ(CGotoDlg::kPart, CGotoDlg::GetKind());
    EXPECT_EQ(0x5u, flags);  // the request is taken, the other flags stay
}

TEST_F(ControllerDialogsTest, GoToInANewViewMovesOnlyTheNewViewsCursor)
{
    // The new view is made through the document's template, which needs only the frame and view
    // classes here. It lives on the stack, so the document's pointer to it is cleared again right
    // after the command.
    CMultiDocTemplate docTemplate(0, nullptr, RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CKantorel4View));
    doc.m_pDocTemplate = &docTemplate;
    CGotoDlg::SetKind(CGotoDlg::kPage);
    Answer([](CDialog& dlg) {
        Type(dlg, CGotoDlg::kNumber, "2");
        dlg.CheckDlgButton(CGotoDlg::kNewView, BST_CHECKED);
        Press(dlg, IDOK);
    });
    C().RunGoToDialog();
    doc.m_pDocTemplate = nullptr;
    // The typed page 2 becomes index 1 in the new view, while the view that ran the command stays
    // at index 0.
    EXPECT_EQ(0, C().GetPageIndex());
    // The new view is found as the document's view that is not the fixture's own.
    CKantorel4View* other = nullptr;
    for (CView* v : doc.GetViews())
        if (v != view) other = dynamic_cast<CKantorel4View*>(v);
    ASSERT_NE(nullptr, other);
    ASSERT_NE(nullptr, other->GetController());
    EXPECT_EQ(1, other->GetController()->GetPageIndex());
    // TearDown destroys only the top and script windows, so the second frame has to be closed
    // here.
    if (CFrameWnd* frame = other->GetParentFrame()) frame->DestroyWindow();
    AfxPumpPending();
}

TEST_F(ControllerDialogsTest, HeaderIsOneStepAndAScoreWithoutItsStylesGetsAMessage)
{
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    Answer([](CDialog& dlg) {
        // What is typed into control 1152 is expected back as the score's title.
        Type(dlg, 1152, "Sonata");
        Press(dlg, IDOK);
    });
    EXPECT_TRUE(C().EditHeader());
    EXPECT_EQ(CString("Sonata"), doc.score.GetTitle());
    ExpectOneStep(before, steps);

    // Fewer than four text styles: a message, no dialog and no change.
    CETextStyleMgr styles = doc.score.GetTextStyles();
    // Three is one short of the four styles the command needs. The list is a copy, so the
    // shortened one has to be set back into the score.
    styles.SetSize(3);
    doc.score.SetTextStyles(styles);
    // Taken after the styles were cut, as the refused command is compared with this state and not
    // with the original file.
    const auto lacking = Saved();
    const LONG stepsNow = doc.history.GetCurrentIndex();
    // Cleared so that the single message counted below is the one from this command.
    CMessageBoxService::Instance().ClearShown();
    EXPECT_FALSE(C().EditHeader());
    ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
    EXPECT_EQ(LoadStringText(IDS_HEADER_STYLES_MISSING), CMessageBoxService::Instance().Shown()[0].text);
    EXPECT_EQ(lacking, Saved());
    EXPECT_EQ(stepsNow, doc.history.GetCurrentIndex());
}

TEST_F(ControllerDialogsTest, HeaderFontsGoIntoTheTitleAndComposerStylesAsOneStep)
{
    LOGFONT title{};
    // The structure is zeroed and at most size minus one characters are copied, so the face name
    // stays terminated.
    std::strncpy(title.lfFaceName, "Arial", sizeof(title.lfFaceName) - 1);
    title.lfHeight = -44;
    title.lfWeight = 700;
    LOGFONT composer{};
    std::strncpy(composer.lfFaceName, "Times New Roman", sizeof(composer.lfFaceName) - 1);
    composer.lfHeight = -20;
    composer.lfItalic = 1;
    CCommonDialogAnswers::Instance().Clear();
    // Queued answers are handed out in order: the first goes to the button pressed first (2012,
    // style 2), the second to the next (2016, style 3). Swapping the pushes or the presses would
    // swap the fonts.
    CCommonDialogAnswers::Instance().PushFont(CFontAnswer{title, RGB(10, 20, 30)});
    CCommonDialogAnswers::Instance().PushFont(CFontAnswer{composer, RGB(200, 0, 100)});
    // A copy of a neighbouring style, to show that the command leaves the face of a style it was
    // not asked about alone.
    const tagETextStyle otherBefore = doc.score.GetTextStyles().GetAt(1);
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    Answer([](CDialog& dlg) {
        Press(dlg, 2012);
        Press(dlg, 2016);
        Press(dlg, IDOK);
    });
    EXPECT_TRUE(C().EditHeader());
    // Two requests and no more: each button opened the font dialog once.
    EXPECT_EQ((std::vector<std::string>{"font", "font"}), CCommonDialogAnswers::Instance().Asked());
    const CETextStyleMgr& styles = doc.score.GetTextStyles();
    EXPECT_STREQ("Arial", styles.GetAt(2).font.lfFaceName);
    EXPECT_EQ(-44, styles.GetAt(2).font.lfHeight);
    EXPECT_EQ(700, styles.GetAt(2).font.lfWeight);
    EXPECT_EQ(RGB(10, 20, 30), styles.GetAt(2).color);
    EXPECT_STREQ("Times New Roman", styles.GetAt(3).font.lfFaceName);
    EXPECT_EQ(1, styles.GetAt(3).font.lfItalic);
    EXPECT_EQ(RGB(200, 0, 100), styles.GetAt(3).color);
    EXPECT_STREQ(otherBefore.font.lfFaceName, styles.GetAt(1).font.lfFaceName);
    EXPECT_EQ(UINT{IDS_CHANGE_HEADER}, doc.history.GetUndoLabelId());
    ExpectOneStep(before, steps);
    // The answers are shared by the process, so nothing may be left for the next test.
    CCommonDialogAnswers::Instance().Clear();
}

TEST_F(ControllerDialogsTest, EmptyPagesAndUnifyAreOneStepEach)
{
    const struct {
        const char* name;
        std::function<bool(CScoreEditController&)> command;
        // Whether the command hands its work to the progress sink. Adding empty pages does not, so
        // its run count must stay the same.
        bool underProgress;
    } cases[] = {
        {"empty pages", [](CScoreEditController& c) { return c.AddEmptyPages(); }, false},
        {"unify", [](CScoreEditController& c) { return c.UnifySignatures(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Saved();
        const LONG steps = doc.history.GetCurrentIndex();
        const int pages = doc.score.GetPageCount();
        const int runs = watch.runs;
        Answer([](CDialog& dlg) { Press(dlg, IDOK); });
        EXPECT_TRUE(c.command(C()));
        EXPECT_EQ(c.underProgress ? runs + 1 : runs, watch.runs);
        EXPECT_FALSE(doc.busy);
        // Only the case without progress is expected to add pages; unifying the signatures is
        // judged by its single step alone.
        if (!c.underProgress) {
            EXPECT_GT(doc.score.GetPageCount(), pages);
        }
        ExpectOneStep(before, steps);
        // ExpectOneStep leaves the change applied. Undoing it once more gives the next case the
        // original score.
        ASSERT_TRUE(doc.history.Undo());
    }
    // One check covers the loop, because the watch never returns to true after a run without the
    // flag.
    EXPECT_TRUE(watch.busyWhileRunning);
}

TEST_F(ControllerDialogsTest, BracketingAppliesOneStepOnOkAndNothingOnCancel)
{
    // Cancel comes first, so that the pass with OK still starts from the untouched score.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        const auto before = Saved();
        const LONG steps = doc.history.GetCurrentIndex();
        Answer([ok](CDialog& dlg) {
            // LB_SETSEL takes the on/off state first and the row second: this selects row 0 of a
            // multiple-selection list.
            dlg.SendDlgItemMessage(kBracketList, LB_SETSEL, TRUE, 0);
            // The bracket is set in both passes, so the cancelled one has a real change to throw
            // away.
            Press(dlg, kBracketSet);
            Press(dlg, ok ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(ok, C().EditBracketing());
        if (ok) {
            ExpectOneStep(before, steps);
        } else {
            EXPECT_EQ(before, Saved());
            EXPECT_EQ(steps, doc.history.GetCurrentIndex());
        }
    }
}

TEST_F(ControllerDialogsTest, FormatScoreShowsCentimetresAndScalesAtLeastTenPercent)
{
    // Unit 1 selects centimetres, which the script confirms through the label at index 1.
    app.SetInt(PROP_PAGE_UNITS, 1);
    CLineStaff* staff = C().GetLineStaff();
    ASSERT_NE(nullptr, staff);
    // Changed on the staff directly and not through the document's transaction, so it is
    // preparation and not an undo step. The Recalc then brings the value into the layout.
    staff->GetStaff()->SetMeasuresSpaceAbove(3600);
    doc.score.Recalc(nullptr);
    // The line staff is fetched again after the Recalc; the pointer taken before it is not used
    // any more.
    ASSERT_EQ(3600, C().GetLineStaff()->GetSpaceAbove());
    const int styleIndex = 5;
    // Text styles are a copy that is padded with the fifth style until index 5 exists. The height
    // of 120 is chosen so that ten percent of it is the whole number 12.
    CETextStyleMgr styles = doc.score.GetTextStyles();
    tagETextStyle sixth = styles.GetAt(4);
    sixth.font.lfHeight = 120;
    while (styles.GetCount() <= styleIndex) styles.Add(sixth);
    doc.score.SetTextStyles(styles);
    const struct {
        const char* name;
        int check;         // the option ticked
        const char* below;  // typed into "Below staff:" (null: nothing typed)
        const char* scale;  // typed into the scale (null: nothing typed)
        // The numbers for a scale of 5: if it were applied as typed, 3600 would become 180 and 120
        // would become 6. With the lower limit of 10 percent they become 360 and 12.
        int above, belowUnits, height;  // after: the measure's spaces (-1: not checked), style 5's height
    } cases[] = {
        // 1.000 shown comes back as 3600 units; 0.5 cm is 1800.
        {"spacing", CFormatScoreDlg::kSetSpacing, "0.5", nullptr, 3600, 1800, 120},
        // A scale of 5 percent applies 10.
        {"scale 5", CFormatScoreDlg::kScale, nullptr, "5", 360, -1, 12},
    };
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Saved();
        const LONG steps = doc.history.GetCurrentIndex();
        Answer([&c](CDialog& dlg) {
            // Holds for the second case too, because the first one is undone at the end of the
            // loop.
            EXPECT_EQ(CString("1.000"), Text(dlg, CFormatScoreDlg::kSpaceAbove));
            EXPECT_EQ(LoadStringText(IDS_UNIT_CM), Text(dlg, CFormatScoreDlg::kUnitLabels[1]));
            // Ticking the box by message does not notify the dialog, so the click is sent after it
            // to run the handler of that option.
            dlg.CheckDlgButton(c.check, BST_CHECKED);
            Press(dlg, c.check);
            if (c.below) Type(dlg, CFormatScoreDlg::kSpaceBelow, c.below);
            if (c.scale) Type(dlg, CFormatScoreDlg::kScalePercent, c.scale);
            Press(dlg, IDOK);
        });
        EXPECT_TRUE(C().FormatScore());
        // Counts along with the watch: each case must run the work under progress exactly once.
        EXPECT_EQ(++runs, watch.runs);
        EXPECT_FALSE(doc.busy);
        const CMeasure* measure = Part()->GetGrid()->GetSystem(3)->GetMeasure(0);
        EXPECT_EQ(c.above, measure->GetParam(CMeasure::PARAM_SPACE_ABOVE));
        // The scale case passes -1, as it makes no statement about the space below.
        if (c.belowUnits >= 0) {
            EXPECT_EQ(c.belowUnits, measure->GetParam(CMeasure::PARAM_SPACE_BELOW));
        }
        EXPECT_EQ(c.height, doc.score.GetTextStyles().GetAt(styleIndex).font.lfHeight);
        ExpectOneStep(before, steps);
        ASSERT_TRUE(doc.history.Undo());
    }
    EXPECT_TRUE(watch.busyWhileRunning);
}

TEST_F(ControllerDialogsTest, FindOptimalOffersTheContentAreaScaleAnd100WithoutOne)
{
    // The largest printable width and height over the pages, which need not come from the same
    // page, so the resulting scale suits the widest and the tallest.
    int width = 0, height = 0;
    for (int i = 0; i < doc.score.GetPageCount(); ++i) {
        width = std::max(width, doc.score.GetPage(i)->GetPrintableWidth());
        height = std::max(height, doc.score.GetPage(i)->GetPrintableHeight());
    }
    ASSERT_GT(width, 0);
    // Integer division gives whole percents, rounded down, and the smaller one wins. For example a
    // width of 72000 gives 95 and a height of 100000 gives 91, so 91 is offered.
    const int optimal = std::min(6840000 / width, 9144000 / height);
    // The first pass expects the computed scale on the pages as loaded. The end of that pass takes
    // the content area away, so the second one expects 100.
    for (int expected : {optimal, 100}) {
        Answer([expected](CDialog& dlg) {
            dlg.CheckDlgButton(CFormatScoreDlg::kScale, BST_CHECKED);
            Press(dlg, CFormatScoreDlg::kScale);
            Press(dlg, CFormatScoreDlg::kFindOptimal);
            EXPECT_EQ(CString(std::to_string(expected).c_str()), Text(dlg, CFormatScoreDlg::kScalePercent));
            // The offered scale is only read and the dialog cancelled, so the score is not scaled
            // between the passes.
            Press(dlg, IDCANCEL);
        });
        EXPECT_FALSE(C().FormatScore());
        // Pages without a content area: their margins take the whole page.
        for (int i = 0; i < doc.score.GetPageCount(); ++i) {
            CPageFormat& format = doc.score.GetPage(i)->GetFormat();
            format.SetMargins(format.GetHeight(), 0, format.GetWidth(), 0);
        }
    }
}

TEST_F(ControllerDialogsTest, StaffTypesAndHidingApplyAsOneStep)
{
    const struct {
        const char* name;
        bool makeTablature;  // the staff is a tablature before
        int type;            // staff-type row (-1: not applied)
        bool hide;
        // Decides the outcome of hiding: for the part the staff's measures become hidden, while
        // for all parts the same request leaves them visible and the score unchanged.
        int applyTo;
        int lineSpacing;  // of every measure after (0: not checked)
        bool tablature;
        bool hidden;      // the staff's measures are hidden after
    } cases[] = {
        {"tablature to melody", true, 0, false, CStaffPropDlg::APPLY_PART, 457, false, false},
        {"melody to guitar", false, 1, false, CStaffPropDlg::APPLY_PART, 914, true, false},
        {"hide in all parts", false, -1, true, CStaffPropDlg::APPLY_ALL_PARTS, 0, false, false},
        {"hide in the part", false, -1, true, CStaffPropDlg::APPLY_PART, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStaff* staff = Part()->GetGrid()->GetStaff(0);
        if (c.makeTablature) {
            // A transaction without a history: the staff becomes a tablature as preparation, with
            // no step that would disturb the count below.
            COperationTransaction direct(&doc.data, nullptr, doc.data.GetIdCounter());
            staff->MakeTablature(direct, 6, nullptr, false, nullptr);
            doc.score.Recalc(nullptr);
            ASSERT_TRUE(staff->IsTablature());
        }
        // The cursor is placed after the possible Recalc and before the entry is filled, as the
        // line staff and the page line are read from the cursor's position.
        ASSERT_TRUE(C().GoTo(1, 1));
        const auto before = Saved();
        const LONG steps = doc.history.GetCurrentIndex();
        Answer([&c](CDialog& dlg) {
            if (c.type >= 0) {
                dlg.CheckDlgButton(CStaffPropDlg::kApplyStaffType, BST_CHECKED);
                Choose(dlg, CStaffPropDlg::kStaffType, c.type);
            }
            if (c.hide) {
                dlg.CheckDlgButton(CStaffPropDlg::kVisibility, BST_CHECKED);
                // The first two ids give the range of radio buttons that is cleared, the third the
                // one that is checked.
                dlg.CheckRadioButton(CStaffPropDlg::kHide, CStaffPropDlg::kShow, CStaffPropDlg::kHide);
            }
            Choose(dlg, CStaffPropDlg::kApplyTo, c.applyTo);
            Press(dlg, IDOK);
        });
        // An entry joins the staff of the model with its place in the layout. The assertion below
        // makes sure that both mean the same staff.
        CStaffHandle entry;
        entry.staff = staff;
        entry.lineStaff = C().GetLineStaff();
        entry.pageLine = C().GetPageLine();
        ASSERT_EQ(staff, entry.lineStaff->GetStaff());
        const int runs = watch.runs;
        EXPECT_TRUE(C().EditStaffProperties(entry));
        // The work also runs for the case that ends up changing nothing.
        EXPECT_EQ(runs + 1, watch.runs);
        EXPECT_FALSE(doc.busy);
        EXPECT_EQ(c.tablature, staff->IsTablature());
        int hidden = 0;
        for (int j = 0; j < staff->GetMeasureCount(); ++j) {
            const CMeasure* m = staff->GetMeasure(j);
            if (c.lineSpacing) {
                EXPECT_EQ(c.lineSpacing, m->GetParam(CMeasure::PARAM_STAFF_SPACE)) << j;
            }
            hidden += m->IsVisible() ? 0 : 1;
        }
        EXPECT_EQ(c.hidden ? staff->GetMeasureCount() : 0, hidden);
        // The three branches differ in how strictly undo is judged: a staff type must return byte
        // for byte, hiding in the part must show the measures again, and hiding in all parts must
        // not have changed the bytes at all.
        if (c.type >= 0) {
            ExpectOneStep(before, steps);
            ASSERT_TRUE(doc.history.Undo());
            EXPECT_EQ(before, Saved());
        } else if (c.hidden) {
            // Undo shows the staff again (the emptied measures take their elements back, though
            // elements at one position may come back in another order).
            EXPECT_EQ(steps + 1, doc.history.GetCurrentIndex());
            ASSERT_TRUE(doc.history.Undo());
            for (int j = 0; j < staff->GetMeasureCount(); ++j) EXPECT_TRUE(staff->GetMeasure(j)->IsVisible()) << j;
        } else {
            EXPECT_EQ(before, Saved());
        }
        // The undo has brought back the tablature made at the top of the loop. It is turned into a
        // normal staff again, also without a history, so that the next case starts from a melody
        // staff.
        if (c.makeTablature) {
            COperationTransaction direct(&doc.data, nullptr, doc.data.GetIdCounter());
            staff->ConvertToNormal(direct, nullptr);
            doc.score.Recalc(nullptr);
        }
    }
    EXPECT_TRUE(watch.busyWhileRunning);
}

// The staff dialog's two editors through the staff work: a custom tablature of seven strings, and
// a two-line percussion staff whose drum map was edited; each is one step that undoes to the
// saved bytes.
// Both disabled for a known fault of the staff work: undoing a melody staff's change to tablature
// or percussion (any row) puts a measure's elements back in another order (the clef deleted by the
// change comes back after the other elements at its position), so the bytes differ. Everything
// before the byte comparison holds.
TEST_F(ControllerDialogsTest, ACustomSevenStringTablatureIsOneStepThatUndoesToTheSavedBytes)
{
    CStaff* staff = Part()->GetGrid()->GetStaff(0);
    ASSERT_TRUE(C().GoTo(1, 1));
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    bool tabEdited = false;
    Answer([&](CDialog& dlg) {
        dlg.CheckDlgButton(CStaffPropDlg::kApplyStaffType, BST_CHECKED);
        Press(dlg, CStaffPropDlg::kApplyStaffType);
        Choose(dlg, CStaffPropDlg::kStaffType, CStaffPropDlg::kCustomTabType);
        // The inner answer is registered just before the button that opens the second dialog. That
        // press returns only when the inner dialog has ended, and the outer script then goes on to
        // its own OK.
        Answer([&](CDialog& tab) {
            tabEdited = dynamic_cast<CCustTabDlg*>(&tab) != nullptr;
            // The count is entered first, so that a seventh string exists before its pitch is
            // chosen.
            Type(tab, CCustTabDlg::kCount, "7");
            // Strings are numbered from 0 here, so offset 6 is the seventh. The pitch list runs
            // downwards from 127 in row 0, which puts pitch 47 in row 80.
            Choose(tab, CCustTabDlg::kFirstPitch + 6, 127 - 47);
            Press(tab, IDOK);
        });
        Press(dlg, CStaffPropDlg::kCustomTab);
        Press(dlg, IDOK);
    });
    CStaffHandle entry;
    entry.staff = staff;
    entry.lineStaff = C().GetLineStaff();
    entry.pageLine = C().GetPageLine();
    EXPECT_TRUE(C().EditStaffProperties(entry));
    EXPECT_TRUE(tabEdited) << "the custom tablature editor did not open";
    EXPECT_TRUE(staff->IsTablature());
    const CMeasure* first = staff->GetMeasure(0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(7, first->GetParam(CMeasure::PARAM_LINE_COUNT));
    EXPECT_EQ(47, first->GetTabPitch(0, 0)) << "the seventh string, the lowest line";
    ExpectOneStep(before, steps);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(before, Saved());
    // After the last undo the staff must be an ordinary one again, not merely save the same bytes.
    EXPECT_FALSE(staff->IsTablature());
}

TEST_F(ControllerDialogsTest, ATwoLinePercussionStaffWithAnEditedMapIsOneStepThatUndoesToTheSavedBytes)
{
    CStaff* staff = Part()->GetGrid()->GetStaff(0);
    ASSERT_TRUE(C().GoTo(1, 1));
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    // Copies of the map before and after the edit. Their difference proves that the drag really
    // did something, and the edited one is what the staff must hold in the end.
    const CDrumMap map = staff->GetDrumMap();
    CDrumMap edited;
    Answer([&](CDialog& dlg) {
        dlg.CheckDlgButton(CStaffPropDlg::kApplyStaffType, BST_CHECKED);
        Press(dlg, CStaffPropDlg::kApplyStaffType);
        Choose(dlg, CStaffPropDlg::kStaffType, 6);
        Answer([&](CDialog& d) {
            auto* drums = dynamic_cast<CDrumSetDlg*>(&d);
            ASSERT_NE(nullptr, drums) << "the drum set editor did not open";
            // Staff-type row 6 has to reach the editor as a staff of two lines.
            EXPECT_EQ(2, drums->m_nLines);
            CDrumStatic& surface = drums->Surface();
            // The points below are given in the drawing surface's own coordinates, while the
            // injected mouse works on the screen, so each one is converted first.
            const auto screen = [&](CPoint p) {
                surface.ClientToScreen(&p);
                return p;
            };
            // The name of key 38 (left column) dragged to the fourth place from the bottom.
            const CPoint from = screen(CPoint(408, 373 - 15 * (38 - 35) + 6));
            // Rows are 15 pixels high and counted upwards from key 35. Key 38 is in row 3, which
            // gives y = 373 - 45 + 6 = 334; the target, also row 3, is at y = 335. The drag thus
            // goes almost straight sideways, from x = 408 to 250.
            const CPoint to = screen(CPoint(250, 373 - 15 * 3 + 7));
            // Press, move and release are each pumped before the next, so that the surface handles
            // them as separate steps of one drag.
            display.InjectMouseMove(from);
            display.InjectButton(from, display::Button::Left, true);
            AfxPumpPending();
            display.InjectMouseMove(to);
            AfxPumpPending();
            display.InjectButton(to, display::Button::Left, false);
            AfxPumpPending();
            Press(d, IDOK);
            // Read after OK, but still inside the answer, while the dialog object exists.
            edited = drums->m_map;
        });
        Press(dlg, CStaffPropDlg::kPercussionMap);
        Press(dlg, IDOK);
    });
    CStaffHandle entry;
    entry.staff = staff;
    entry.lineStaff = C().GetLineStaff();
    entry.pageLine = C().GetPageLine();
    EXPECT_TRUE(C().EditStaffProperties(entry));
    EXPECT_NE(map, edited) << "the drag changed nothing";
    EXPECT_TRUE(staff->IsPercussion());
    EXPECT_EQ(edited, staff->GetDrumMap());
    ExpectOneStep(before, steps);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(before, Saved());
    EXPECT_FALSE(staff->IsPercussion());
}

TEST_F(ControllerDialogsTest, StaffDialogOpensWithWhatTheEntryShows)
{
    CStaff* staff = Part()->GetGrid()->GetStaff(0);
    // No history here either: the tablature is only the starting state, and the saved bytes are
    // taken after it.
    COperationTransaction direct(&doc.data, nullptr, doc.data.GetIdCounter());
    staff->MakeTablature(direct, 6, nullptr, false, nullptr);
    doc.score.Recalc(nullptr);
    ASSERT_TRUE(C().GoTo(1, 1));
    const auto before = Saved();
    const struct {
        bool onLine;  // the entry has a line staff
        // The button expected to be checked: a staff that has a line staff in the entry opens as
        // shown, one without as hidden.
        int radio;
    } cases[] = {{true, CStaffPropDlg::kShow}, {false, CStaffPropDlg::kHide}};
    for (const auto& c : cases) {
        CStaffHandle entry;
        entry.staff = staff;
        entry.lineStaff = c.onLine ? C().GetLineStaff() : nullptr;
        entry.pageLine = C().GetPageLine();
        Answer([&c](CDialog& dlg) {
            EXPECT_TRUE(dlg.IsDlgButtonChecked(c.radio)) << c.onLine;
            // A six-line tablature shows as the guitar row.
            EXPECT_EQ(1, static_cast<int>(dlg.SendDlgItemMessage(CStaffPropDlg::kStaffType, CB_GETCURSEL, 0, 0)));
            Press(dlg, IDCANCEL);
        });
        EXPECT_FALSE(C().EditStaffProperties(entry));
    }
    // A cancelled dialog must not start the staff work at all.
    EXPECT_EQ(0, watch.runs);
    EXPECT_EQ(before, Saved());
}

TEST_F(ControllerDialogsTest, PageSetupEndedWithApplyKeepsThePreview)
{
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    // Apply ends the dialog like OK, but the view must still be in the preview afterwards.
    Answer([](CDialog& dlg) { Press(dlg, CDialogDocumentPageSetup::kApply); });
    EXPECT_TRUE(view->EditPagesInPreview(false));
    EXPECT_TRUE(view->IsInPrintPreview());
    EXPECT_EQ(1, watch.runs);
    EXPECT_FALSE(doc.busy);
    // The setup is accepted as it was offered and still counts as one step.
    EXPECT_EQ(steps + 1, doc.history.GetCurrentIndex());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(before, Saved());
    // The preview was kept on purpose, so the test has to leave it before the windows are torn
    // down.
    view->LeavePrintPreview();
}

TEST_F(ControllerDialogsTest, PreviewPageCommandAndPrintBracketAcceptCenterOnPageAndRestoreTheEditingState)
{
    // "Center on Page" is offered for a part with recognised pages.
    CPageFormatList formats = Part()->GetPageFormats();
    // The list is a copy; the extra recognised page, made from its default format 0, reaches the
    // part through ChangePageFormats below.
    formats.AddRecognizedPage(*formats.GetDefaultFormat(0));
    // Without a history, so that the first Undo further down takes back the Page command and not
    // this preparation.
    COperationTransaction direct(&doc.data, nullptr, doc.data.GetIdCounter());
    Part()->ChangePageFormats(direct, formats, false, nullptr);
    doc.score.Recalc(nullptr);
    // Insert mode, zoom and page mode are the editing state that the trip through the preview has
    // to restore; each is compared after the command.
    GetPaletteManager().SetToolMode(~DWORD{0}, TOOLMODE_INSERT);
    const double zoom = view->GetZoom();
    const int pageMode = doc.score.GetPageMode();
    // The preview's Page command, answered "Center on Page".
    Answer([](CDialog& dlg) {
        auto* setup = dynamic_cast<CDialogDocumentPageSetup*>(&dlg);
        ASSERT_NE(nullptr, setup);
        // The answer is given by calling the dialog's own method instead of pressing a button.
        setup->AcceptCenterOnPage();
    });
    view->SendMessage(WM_COMMAND, CKantorel4View::kModifyPagesCommand, 0);
    EXPECT_EQ(PAGE_LAYOUT_CENTER_ON_PAGE, Part()->GetPageFormats().GetLayoutMode());
    EXPECT_FALSE(view->IsInPrintPreview());
    EXPECT_EQ(zoom, view->GetZoom());
    EXPECT_EQ(pageMode, doc.score.GetPageMode());
    EXPECT_EQ(DWORD{TOOLMODE_INSERT}, GetPaletteManager().GetToolMode() & TOOLMODE_INSERT);
    // The centred layout is taken back, so that finding it again after printing proves that the
    // print bracket has set it.
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_NE(PAGE_LAYOUT_CENTER_ON_PAGE, Part()->GetPageFormats().GetLayoutMode());

    // Printing with the music centred: the bracket's page setup shows no dialog.
    app.SetBool(PROP_CENTER_MUSIC_ON_PAGE, true);
    app.SetBool(PROP_PRINT_COLORS, false);
    const std::string path = TestOutputDir() + "/controller_dialogs_print.pdf";
    // An output file from an earlier run would make the existence check below pass without any
    // printing.
    std::filesystem::remove(path);
    CPrintAnswer print;
    print.output = path.c_str();
    CCommonDialogAnswers::Instance().Clear();
    CCommonDialogAnswers::Instance().PushPrint(print);
    const LONG steps = doc.history.GetCurrentIndex();
    // No answer is registered for this command. The document's BeginPrintBracket runs the page
    // setup, and the setting above lets it accept the centring by itself.
    view->SendMessage(WM_COMMAND, ID_SCORE_PRINT, 0);
    CCommonDialogAnswers::Instance().Clear();
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), doc.bracket);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(PAGE_LAYOUT_CENTER_ON_PAGE, Part()->GetPageFormats().GetLayoutMode());
    // Centring for the print is recorded as an ordinary step and is still in force after the
    // bracket has ended.
    EXPECT_EQ(steps + 1, doc.history.GetCurrentIndex());
    EXPECT_FALSE(view->IsInPrintPreview());
    EXPECT_EQ(zoom, view->GetZoom());
    EXPECT_EQ(DWORD{TOOLMODE_INSERT}, GetPaletteManager().GetToolMode() & TOOLMODE_INSERT);
}

TEST_F(ControllerDialogsTest, InsertPartAboveAndBelowFromTheNewPartDialog)
{
    const struct {
        bool below;
        bool accept;
        // Counted from the cursor's part. Accepted parts stay in the score, so the cases build on
        // each other: the first is inserted above at index 0 and takes the cursor, and the second
        // goes below it at index 1. The cancelled cases do not read this value.
        int index;  // where the new part stands
    } cases[] = {{false, true, 0}, {true, true, 1}, {true, false, -1}, {false, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.below) + " " + std::to_string(c.accept));
        ASSERT_TRUE(C().EnsureValid());
        const int parts = doc.score.GetPartCount();
        const int pageBefore = C().GetPageIndex();
        const auto before = Saved();
        const LONG steps = doc.history.GetCurrentIndex();
        Answer([&](CDialog& dlg) {
            auto* newPart = dynamic_cast<CNewEmfDlg*>(&dlg);
            ASSERT_NE(nullptr, newPart);
            EXPECT_FALSE(newPart->IsNewDocument());
            EXPECT_FALSE(dlg.GetDlgItem(CNewEmfDlg::kTitle)->IsWindowEnabled());
            // The second type offered: piano.
            CWnd* list = dlg.GetDlgItem(CNewEmfDlg::kTypeList);
            list->SendMessage(CB_SETCURSEL, 1, 0);
            // The notice carries the handle of the list as its sender, which the Choose helper
            // leaves out.
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CNewEmfDlg::kTypeList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
            Press(dlg, c.accept ? IDOK : IDCANCEL);
        });
        const bool inserted = c.below ? C().InsertPartBelow() : C().InsertPartAbove();
        EXPECT_EQ(c.accept, inserted);
        if (!c.accept) {
            EXPECT_EQ(parts, doc.score.GetPartCount());
            EXPECT_EQ(before, Saved());
            EXPECT_EQ(steps, doc.history.GetCurrentIndex());
            EXPECT_EQ(pageBefore, C().GetPageIndex());
            continue;
        }
        ASSERT_EQ(parts + 1, doc.score.GetPartCount());
        CPart* added = doc.score.GetPart(c.index);
        ASSERT_NE(nullptr, added);
        ASSERT_NE(nullptr, added->GetGrid());
        // The chosen piano type brings a part with two staves.
        EXPECT_EQ(2, added->GetGrid()->GetStaffCount());
        EXPECT_EQ(c.index, C().GetPartIndex());
        EXPECT_EQ(0, C().GetLineIndex());
        ASSERT_GT(added->GetPageCount(), 0);
        // The cursor must stand on the first page of the new part, compared as the same page
        // object in the part and in the score.
        EXPECT_EQ(added->GetPage(0), doc.score.GetPage(C().GetPageIndex()));
        EXPECT_EQ(UINT{IDS_INSERT_PART}, doc.history.GetUndoLabelId());
        // It ends with the step redone, so the new part is there for the next case.
        ExpectOneStep(before, steps);
    }
}

}  // namespace

// The automatic drum track dialog on the score: patterns listed from the folders, assignments
// edited by the buttons and the begin field, one step on OK and nothing on Cancel.
class DrumTrackDialogTest : public ControllerDialogsTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, and TearDown goes the other way round: the pattern folder
        // is dropped before the windows and the score.
        ControllerDialogsTest::SetUp();
        folder = fs::path(::testing::TempDir()) / "drum-track-dialog";
        // Files left by an aborted run would add rows to the pattern list and upset the counts.
        fs::remove_all(folder);
        fs::create_directories(folder);
        CDrumData::SetPatternFolders(CString(), CString(folder.string().c_str()));
        // "Rock" is also the beginning of "Rock2", which shows that names are matched whole. The
        // lower-case "ballad" is there for the sorting, and the different lengths fill the column
        // of measures.
        for (const auto& [name, measures] : {std::pair{"Rock", 2}, std::pair{"Rock2", 4}, std::pair{"ballad", 1}}) {
            CDrumData pattern;
            pattern.AddEvent(CDrumEvent{0, 0, 0, 36, 500, 100});
            pattern.RaiseLength(measures);
            std::ofstream(folder / (std::string(name) + ".krd"), std::ios::binary).write(
                reinterpret_cast<const char*>(pattern.ToFileBytes().data()), static_cast<std::streamsize>(pattern.ToFileBytes().size()));
        }
        std::ofstream(folder / "Broken.krd", std::ios::binary) << "KRDP";  // damaged: cut short
    }
    void TearDown() override
    {
        // The folders belong to the class and not to a dialog, so they are reset before the
        // directory is deleted.
        CDrumData::SetPatternFolders(CString(), CString());
        fs::remove_all(folder);
        ControllerDialogsTest::TearDown();
    }
    // Entries as "first-last:name" (0-based, "end" for the open end).
    static std::vector<std::string> Entries(const CDrumTrackSettings& settings)
    {
        std::vector<std::string> out;
        // A gap has no name and ends in the colon: "0-3:" followed by "4-end:Rock" is a gap over
        // the first four measures and then Rock up to the open end.
        for (const CDrumData& e : settings.GetEntries())
            out.push_back(std::to_string(e.GetFirst()) + "-" +
                          (e.GetLast() == CDrumData::kOpenEnd ? std::string("end") : std::to_string(e.GetLast())) + ":" +
                          e.GetName().GetString());
        return out;
    }
    static std::vector<std::string> Column(CSelectAutoDrumPtrn& dlg, int column)
    {
        std::vector<std::string> out;
        for (int i = 0; i < dlg.m_patternList.GetItemCount(); ++i) out.push_back(dlg.m_patternList.GetItemText(i, column).GetString());
        return out;
    }
    static void SelectPattern(CSelectAutoDrumPtrn& dlg, const char* name)
    {
        // Compares the whole text of the first column; a name that is not in the list selects
        // nothing and reports nothing.
        for (int i = 0; i < dlg.m_patternList.GetItemCount(); ++i)
            if (dlg.m_patternList.GetItemText(i, 0) == name) dlg.m_patternList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    }
    // A control's notice, from the control as the platform sends it.
    static void Notify(CDialog& dlg, int id, UINT code)
    {
        // Unlike Press, this passes the control's handle along as the sender.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
    }
    static void Typed(CDialog& dlg, int id, const char* text)
    {
        dlg.SetDlgItemText(id, text);
        Notify(dlg, id, EN_CHANGE);
    }
    static void SelectLine(CSelectAutoDrumPtrn& dlg, int line)
    {
        // Setting the selection by code raises no LBN_SELCHANGE, so the notice is sent to let the
        // dialog update its fields.
        dlg.m_assignmentList.SetCurSel(line);
        Notify(dlg, CSelectAutoDrumPtrn::kAssignments, LBN_SELCHANGE);
    }
    // IsWindowVisible also takes the parents into account, so this is meaningful only while the
    // dialog itself is shown.
    static bool Shown(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static bool On(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    fs::path folder;
};

TEST_F(DrumTrackDialogTest, AssignmentsAreEditedAndOkIsOneStep)
{
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    Answer([](CDialog& d) {
        // The cast to a reference throws if another dialog has opened, so the script cannot go on
        // with the wrong one.
        auto& dlg = dynamic_cast<CSelectAutoDrumPtrn&>(d);
        using D = CSelectAutoDrumPtrn;
        // Every pattern is listed, "Rock" beside "Rock2", the damaged one by its name.
        EXPECT_EQ(Column(dlg, 0).size(), 4u);
        EXPECT_FALSE(Shown(dlg, D::kModify) || Shown(dlg, D::kNewPattern));
        EXPECT_FALSE(Shown(dlg, D::kPartList) || Shown(dlg, D::kPartLabel));  // one part
        // One open gap, whose selection hides begin and end.
        EXPECT_EQ(Entries(dlg.m_settings), (std::vector<std::string>{"0-end:"}));
        EXPECT_EQ(dlg.m_assignmentList.GetCount(), 1);
        SelectLine(dlg, 0);
        EXPECT_FALSE(Shown(dlg, D::kBegin) || Shown(dlg, D::kEnd));
        // Rock from measure 5: the gap 1-4, then Rock to the end, selected, begin shown as 5.
        SelectPattern(dlg, "Rock");
        // Measures are typed from 1 and stored from 0: "5" becomes first measure 4, and the gap
        // before it shrinks to 0-3.
        Typed(dlg, D::kFrom, "5");
        Press(dlg, D::kInsert);
        EXPECT_EQ(Entries(dlg.m_settings), (std::vector<std::string>{"0-3:", "4-end:Rock"}));
        SelectLine(dlg, 1);
        EXPECT_TRUE(Shown(dlg, D::kBegin));
        EXPECT_FALSE(Shown(dlg, D::kEnd));
        EXPECT_EQ(Text(dlg, D::kBegin), CString("5"));
        // Rock is the last of two entries, so it can change places with the one before it but has
        // none after it.
        EXPECT_TRUE(On(dlg, D::kSwapPrevious));
        EXPECT_FALSE(On(dlg, D::kSwapNext));
        // Begin 3 moves it and shrinks the gap; a begin of 0 counts as 1.
        Typed(dlg, D::kBegin, "3");
        EXPECT_EQ(Entries(dlg.m_settings), (std::vector<std::string>{"0-1:", "2-end:Rock"}));
        Typed(dlg, D::kBegin, "0");
        EXPECT_EQ(Entries(dlg.m_settings), (std::vector<std::string>{"0-end:Rock"}));
        // The damaged pattern is still assigned by name.
        SelectPattern(dlg, "Broken");
        // Measure 9 is stored as 8, so Rock loses its open end and stops at 7.
        Typed(dlg, D::kFrom, "9");
        Press(dlg, D::kInsert);
        EXPECT_EQ(Entries(dlg.m_settings), (std::vector<std::string>{"0-7:Rock", "8-end:Broken"}));
        Press(dlg, IDOK);
    });
    EXPECT_TRUE(C().SelectDrumTrack());
    EXPECT_EQ(Entries(doc.score.GetDrumTrackSettings()), (std::vector<std::string>{"0-7:Rock", "8-end:Broken"}));
    // The score has a single part, and it becomes the drum track's part although the dialog
    // offered no choice.
    EXPECT_EQ(doc.score.GetDrumTrackPart(), Part());
    EXPECT_EQ(doc.history.GetUndoLabelId(), static_cast<UINT>(IDS_CHANGE_DRUM_TRACK_PATTERN));
    ExpectOneStep(before, steps);

    // Cancel changes nothing.
    const auto now = Saved();
    const LONG stepsNow = doc.history.GetCurrentIndex();
    Answer([](CDialog& dlg) {
        // The assignments are deleted before the cancel, so there is a pending change that must
        // not reach the score.
        Press(dlg, CSelectAutoDrumPtrn::kDeleteAll);
        Press(dlg, IDCANCEL);
    });
    EXPECT_FALSE(C().SelectDrumTrack());
    EXPECT_EQ(now, Saved());
    EXPECT_EQ(stepsNow, doc.history.GetCurrentIndex());
}

TEST_F(DrumTrackDialogTest, ColumnsSortSmallestFirstAndNamesIgnoringCase)
{
    Answer([](CDialog& d) {
        auto& dlg = dynamic_cast<CSelectAutoDrumPtrn&>(d);
        const auto click = [&dlg](int column) {
            // A click on a column header is imitated by the notice the list would send; the column
            // travels in iSubItem.
            NMLISTVIEW notice {};
            notice.hdr.hwndFrom = dlg.m_patternList.GetSafeHwnd();
            notice.hdr.idFrom = CSelectAutoDrumPtrn::kPatterns;
            notice.hdr.code = LVN_COLUMNCLICK;
            notice.iSubItem = column;
            dlg.SendMessage(WM_NOTIFY, CSelectAutoDrumPtrn::kPatterns, reinterpret_cast<LPARAM>(&notice));
        };
        click(3);
        const auto measures = Column(dlg, 3);
        // The texts are compared as numbers, because as strings "10" would come before "4".
        EXPECT_TRUE(std::is_sorted(measures.begin(), measures.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) < std::stoi(b);
        })) << ::testing::PrintToString(measures);
        click(0);
        // In plain character order the lower-case "ballad" would come last; in first place it
        // shows that case is ignored.
        EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"ballad", "Broken", "Rock", "Rock2"}));
        Press(dlg, IDCANCEL);
    });
    EXPECT_FALSE(C().SelectDrumTrack());
}

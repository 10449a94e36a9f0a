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
#include "tools/progress/ProgressWorker.h"
#include "ui/elementdlg/StaffPropDlg.h"
#include "ui/scoredlg/FormatScoreDlg.h"
#include "ui/scoredlg/GotoDlg.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// The score document with an undo history whose busy flag the long work raises.
class CUndoScoreDoc : public CTestScoreDoc {
public:
    CUndoScoreDoc()
    {
        data.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&data);
        transaction = std::make_unique<COperationTransaction>(&data, &history, data.GetIdCounter());
    }
    COperationTransaction* GetTransaction() override { return transaction.get(); }
    bool* GetBusyFlag() override { return &busy; }
    // As the program's document does: the bracket runs the view's page setup over its preview.
    bool BeginPrintBracket(CView& v) override
    {
        CTestScoreDoc::BeginPrintBracket(v);
        auto* scoreView = dynamic_cast<CKantorel4View*>(&v);
        return scoreView && scoreView->EditPagesInPreview(true);
    }

    COperationHistory history;
    std::unique_ptr<COperationTransaction> transaction;
};

// Shows nothing; notes whether the document was busy while the work ran.
class CBusyWatch : public IProgressSink {
public:
    void RunModal(CProgressWorker& worker) override
    {
        ++runs;
        if (!flag || !*flag) busyWhileRunning = false;
        while (!worker.WaitDone(std::chrono::milliseconds(5))) {
        }
    }
    const bool* flag = nullptr;
    int runs = 0;
    bool busyWhileRunning = true;
};

class ControllerDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CResourceSet::LoadInstanceFrom(std::string(KANTOREL_SOURCE_DIR) + "/res/ui"));
        InstallViewSettings(app);
        AfxSetDisplay(&display);
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
        ASSERT_TRUE(whole_score::LoadAndLayOut(doc.score, doc.data, whole_score::MakeFile(kThreePageBars)));
        ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
        winApp.m_pMainWnd = &script;
        view = new CKantorel4View;
        ASSERT_TRUE(ShowViewInTop(top, doc, view));
        view->OnInitialUpdate();
        AfxPumpPending();
        ASSERT_NE(nullptr, view->GetController());
        watch.flag = &doc.busy;
        C().SetProgressSink(&watch);
        ASSERT_TRUE(C().EnsureValid());
    }
    void TearDown() override
    {
        script.script = nullptr;
        winApp.m_pMainWnd = nullptr;
        top.DestroyWindow();
        script.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        GetPaletteManager().Reset();
    }

    CScoreEditController& C() { return *view->GetController(); }
    CPart* Part() { return doc.score.GetPart(0); }
    std::vector<BYTE> Saved() { return part_records::SaveScore(doc.score); }

    // The next modal dialog is answered by the script (given the dialog); a dialog that should
    // not open is cancelled instead of waiting.
    void Answer(std::function<void(CDialog&)> answer)
    {
        script.RunWhenUp([answer] {
            auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
            if (!dlg) {
                ADD_FAILURE() << "no dialog is up";
                return;
            }
            answer(*dlg);
        });
    }
    static void Press(CDialog& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static void Type(CDialog& dlg, int id, const char* text)
    {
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
        dlg.SendDlgItemMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), 0);
    }

    // The last command recorded one step; undo gives the file from before it and redo the one
    // after it.
    void ExpectOneStep(const std::vector<BYTE>& before, LONG stepsBefore)
    {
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
    CKantorel4View* view = nullptr;
    CBusyWatch watch;
};

TEST_F(ControllerDialogsTest, GoToMovesTheCursorToTheChosenPage)
{
    CGotoDlg::SetKind(CGotoDlg::kPage);
    Answer([](CDialog& dlg) {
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
    CGotoDlg::SetApplicationFlags(&flags);
    CGotoDlg::SetKind(CGotoDlg::kPage);
    bool partChecked = false;
    Answer([&](CDialog& dlg) {
        partChecked = dlg.IsDlgButtonChecked(CGotoDlg::kPartRadio) == BST_CHECKED;
        Press(dlg, IDCANCEL);
    });
    C().RunGoToDialog();
    CGotoDlg::SetApplicationFlags(nullptr);
    EXPECT_TRUE(partChecked);
    EXPECT_EQ(CGotoDlg::kPart, CGotoDlg::GetKind());
    EXPECT_EQ(0x5u, flags);  // the request is taken, the other flags stay
}

TEST_F(ControllerDialogsTest, GoToInANewViewMovesOnlyTheNewViewsCursor)
{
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
    EXPECT_EQ(0, C().GetPageIndex());
    CKantorel4View* other = nullptr;
    for (CView* v : doc.GetViews())
        if (v != view) other = dynamic_cast<CKantorel4View*>(v);
    ASSERT_NE(nullptr, other);
    ASSERT_NE(nullptr, other->GetController());
    EXPECT_EQ(1, other->GetController()->GetPageIndex());
    if (CFrameWnd* frame = other->GetParentFrame()) frame->DestroyWindow();
    AfxPumpPending();
}

TEST_F(ControllerDialogsTest, HeaderIsOneStepAndAScoreWithoutItsStylesGetsAMessage)
{
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    Answer([](CDialog& dlg) {
        Type(dlg, 1152, "Sonata");
        Press(dlg, IDOK);
    });
    EXPECT_TRUE(C().EditHeader());
    EXPECT_EQ(CString("Sonata"), doc.score.GetTitle());
    ExpectOneStep(before, steps);

    // Fewer than four text styles: a message, no dialog and no change.
    CETextStyleMgr styles = doc.score.GetTextStyles();
    styles.SetSize(3);
    doc.score.SetTextStyles(styles);
    const auto lacking = Saved();
    const LONG stepsNow = doc.history.GetCurrentIndex();
    CMessageBoxService::Instance().ClearShown();
    EXPECT_FALSE(C().EditHeader());
    ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
    EXPECT_EQ(LoadStringText(IDS_HEADER_STYLES_MISSING), CMessageBoxService::Instance().Shown()[0].text);
    EXPECT_EQ(lacking, Saved());
    EXPECT_EQ(stepsNow, doc.history.GetCurrentIndex());
}

TEST_F(ControllerDialogsTest, EmptyPagesAndUnifyAreOneStepEach)
{
    const struct {
        const char* name;
        std::function<bool(CScoreEditController&)> command;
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
        if (!c.underProgress) {
            EXPECT_GT(doc.score.GetPageCount(), pages);
        }
        ExpectOneStep(before, steps);
        ASSERT_TRUE(doc.history.Undo());
    }
    EXPECT_TRUE(watch.busyWhileRunning);
}

TEST_F(ControllerDialogsTest, BracketingAppliesOneStepOnOkAndNothingOnCancel)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        const auto before = Saved();
        const LONG steps = doc.history.GetCurrentIndex();
        Answer([ok](CDialog& dlg) {
            dlg.SendDlgItemMessage(kBracketList, LB_SETSEL, TRUE, 0);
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
    app.SetInt(PROP_PAGE_UNITS, 1);
    CLineStaff* staff = C().GetLineStaff();
    ASSERT_NE(nullptr, staff);
    staff->GetStaff()->SetMeasuresSpaceAbove(3600);
    doc.score.Recalc(nullptr);
    ASSERT_EQ(3600, C().GetLineStaff()->GetSpaceAbove());
    const int styleIndex = 5;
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
            EXPECT_EQ(CString("1.000"), Text(dlg, CFormatScoreDlg::kSpaceAbove));
            EXPECT_EQ(LoadStringText(IDS_UNIT_CM), Text(dlg, CFormatScoreDlg::kUnitLabels[1]));
            dlg.CheckDlgButton(c.check, BST_CHECKED);
            Press(dlg, c.check);
            if (c.below) Type(dlg, CFormatScoreDlg::kSpaceBelow, c.below);
            if (c.scale) Type(dlg, CFormatScoreDlg::kScalePercent, c.scale);
            Press(dlg, IDOK);
        });
        EXPECT_TRUE(C().FormatScore());
        EXPECT_EQ(++runs, watch.runs);
        EXPECT_FALSE(doc.busy);
        const CMeasure* measure = Part()->GetGrid()->GetSystem(3)->GetMeasure(0);
        EXPECT_EQ(c.above, measure->GetParam(CMeasure::PARAM_SPACE_ABOVE));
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
    int width = 0, height = 0;
    for (int i = 0; i < doc.score.GetPageCount(); ++i) {
        width = std::max(width, doc.score.GetPage(i)->GetPrintableWidth());
        height = std::max(height, doc.score.GetPage(i)->GetPrintableHeight());
    }
    ASSERT_GT(width, 0);
    const int optimal = std::min(6840000 / width, 9144000 / height);
    for (int expected : {optimal, 100}) {
        Answer([expected](CDialog& dlg) {
            dlg.CheckDlgButton(CFormatScoreDlg::kScale, BST_CHECKED);
            Press(dlg, CFormatScoreDlg::kScale);
            Press(dlg, CFormatScoreDlg::kFindOptimal);
            EXPECT_EQ(CString(std::to_string(expected).c_str()), Text(dlg, CFormatScoreDlg::kScalePercent));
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
            COperationTransaction direct(&doc.data, nullptr, doc.data.GetIdCounter());
            staff->MakeTablature(direct, 6, nullptr, false, nullptr);
            doc.score.Recalc(nullptr);
            ASSERT_TRUE(staff->IsTablature());
        }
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
                dlg.CheckRadioButton(CStaffPropDlg::kHide, CStaffPropDlg::kShow, CStaffPropDlg::kHide);
            }
            Choose(dlg, CStaffPropDlg::kApplyTo, c.applyTo);
            Press(dlg, IDOK);
        });
        CStaffHandle entry;
        entry.staff = staff;
        entry.lineStaff = C().GetLineStaff();
        entry.pageLine = C().GetPageLine();
        ASSERT_EQ(staff, entry.lineStaff->GetStaff());
        const int runs = watch.runs;
        EXPECT_TRUE(C().EditStaffProperties(entry));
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
        if (c.makeTablature) {
            COperationTransaction direct(&doc.data, nullptr, doc.data.GetIdCounter());
            staff->ConvertToNormal(direct, nullptr);
            doc.score.Recalc(nullptr);
        }
    }
    EXPECT_TRUE(watch.busyWhileRunning);
}

TEST_F(ControllerDialogsTest, StaffDialogOpensWithWhatTheEntryShows)
{
    CStaff* staff = Part()->GetGrid()->GetStaff(0);
    COperationTransaction direct(&doc.data, nullptr, doc.data.GetIdCounter());
    staff->MakeTablature(direct, 6, nullptr, false, nullptr);
    doc.score.Recalc(nullptr);
    ASSERT_TRUE(C().GoTo(1, 1));
    const auto before = Saved();
    const struct {
        bool onLine;  // the entry has a line staff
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
    EXPECT_EQ(0, watch.runs);
    EXPECT_EQ(before, Saved());
}

TEST_F(ControllerDialogsTest, PageSetupEndedWithApplyKeepsThePreview)
{
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    Answer([](CDialog& dlg) { Press(dlg, CDialogDocumentPageSetup::kApply); });
    EXPECT_TRUE(view->EditPagesInPreview(false));
    EXPECT_TRUE(view->IsInPrintPreview());
    EXPECT_EQ(1, watch.runs);
    EXPECT_FALSE(doc.busy);
    EXPECT_EQ(steps + 1, doc.history.GetCurrentIndex());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(before, Saved());
    view->LeavePrintPreview();
}

TEST_F(ControllerDialogsTest, PreviewPageCommandAndPrintBracketAcceptCenterOnPageAndRestoreTheEditingState)
{
    // "Center on Page" is offered for a part with recognised pages.
    CPageFormatList formats = Part()->GetPageFormats();
    formats.AddRecognizedPage(*formats.GetDefaultFormat(0));
    COperationTransaction direct(&doc.data, nullptr, doc.data.GetIdCounter());
    Part()->ChangePageFormats(direct, formats, false, nullptr);
    doc.score.Recalc(nullptr);
    GetPaletteManager().SetToolMode(~DWORD{0}, TOOLMODE_INSERT);
    const double zoom = view->GetZoom();
    const int pageMode = doc.score.GetPageMode();
    // The preview's Page command, answered "Center on Page".
    Answer([](CDialog& dlg) {
        auto* setup = dynamic_cast<CDialogDocumentPageSetup*>(&dlg);
        ASSERT_NE(nullptr, setup);
        setup->AcceptCenterOnPage();
    });
    view->SendMessage(WM_COMMAND, CKantorel4View::kModifyPagesCommand, 0);
    EXPECT_EQ(PAGE_LAYOUT_CENTER_ON_PAGE, Part()->GetPageFormats().GetLayoutMode());
    EXPECT_FALSE(view->IsInPrintPreview());
    EXPECT_EQ(zoom, view->GetZoom());
    EXPECT_EQ(pageMode, doc.score.GetPageMode());
    EXPECT_EQ(DWORD{TOOLMODE_INSERT}, GetPaletteManager().GetToolMode() & TOOLMODE_INSERT);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_NE(PAGE_LAYOUT_CENTER_ON_PAGE, Part()->GetPageFormats().GetLayoutMode());

    // Printing with the music centred: the bracket's page setup shows no dialog.
    app.SetBool(PROP_CENTER_MUSIC_ON_PAGE, true);
    app.SetBool(PROP_PRINT_COLORS, false);
    const std::string path = TestOutputDir() + "/controller_dialogs_print.pdf";
    std::filesystem::remove(path);
    CPrintAnswer print;
    print.output = path.c_str();
    CCommonDialogAnswers::Instance().Clear();
    CCommonDialogAnswers::Instance().PushPrint(print);
    const LONG steps = doc.history.GetCurrentIndex();
    view->SendMessage(WM_COMMAND, ID_SCORE_PRINT, 0);
    CCommonDialogAnswers::Instance().Clear();
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), doc.bracket);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(PAGE_LAYOUT_CENTER_ON_PAGE, Part()->GetPageFormats().GetLayoutMode());
    EXPECT_EQ(steps + 1, doc.history.GetCurrentIndex());
    EXPECT_FALSE(view->IsInPrintPreview());
    EXPECT_EQ(zoom, view->GetZoom());
    EXPECT_EQ(DWORD{TOOLMODE_INSERT}, GetPaletteManager().GetToolMode() & TOOLMODE_INSERT);
}

}  // namespace

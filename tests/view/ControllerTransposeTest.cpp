// The Transpose command on a three-page score in a headless score view, its sheet answered by
// script: one undo step "Transpose" undone to the saved file byte for byte, the busy flag raised
// while the pass runs (views paint "Please Wait..."), Cancel changing nothing but the selection, the
// settings kept and mended, the failure message, and the unify dialog's remembered box.
#include "tests/view/ScoreViewFixture.h"

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/Dialog.h"
#include "res/strings/StringIds.h"
#include "score/elements/NoteChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tests/score/model/PartRecords.h"
#include "tools/progress/ProgressWorker.h"
#include "tools/transpose/TransposeKeyContext.h"
#include "tools/transposedlg/TransposeSettings.h"
#include "tools/transposedlg/TransposeSheet.h"
#include "tools/unify/UnifyScoreDlg.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreSelection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

class CTransposeScoreDoc : public CTestScoreDoc {
public:
    CTransposeScoreDoc()
    {
        // The history needs the document data, and the transaction needs both together with the id
        // counter, so they are connected in this order. The transaction is declared after the
        // history and is therefore destroyed before it.
        data.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&data);
        transaction = std::make_unique<COperationTransaction>(&data, &history, data.GetIdCounter());
    }
    COperationTransaction* GetTransaction() override { return transaction.get(); }
    // Handing out the address lets the controller raise the flag and the busy watch read the same
    // one while the work runs.
    bool* GetBusyFlag() override { return &busy; }

    COperationHistory history;
    std::unique_ptr<COperationTransaction> transaction;
};

// Shows nothing; notes whether the document was busy and the view painted its notice while the
// work ran.
class CTransposeBusyWatch : public IProgressSink {
public:
    void RunModal(CProgressWorker& worker) override
    {
        // The flag is read and the view painted on the calling thread before waiting for the
        // worker. Both results start as true and can only turn false, so they mean something only
        // when runs shows that a pass took place. A missing flag counts as not busy.
        ++runs;
        if (!flag || !*flag) busyWhileRunning = false;
        if (view) {
            // The recording canvas keeps the text of each drawing call, so the notice is found by
            // its string rather than by pixels.
            CRecordingDC canvas;
            view->PaintCanvas(canvas, view->GetVisibleRect());
            bool notice = false;
            for (const GdiCall& call : canvas.GetCalls())
                notice = notice || call.text == LoadStringText(IDS_PLEASE_WAIT);
            if (!notice) paintedNotice = false;
        }
        // The worker is polled every 5 ms, and control goes back to the command only once it
        // reports that it is done.
        while (!worker.WaitDone(std::chrono::milliseconds(5))) {
        }
    }
    const bool* flag = nullptr;
    CKantorel4View* view = nullptr;
    int runs = 0;
    bool busyWhileRunning = true;
    bool paintedNotice = true;
};

class ControllerTransposeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dialogs are built from resources, so these must be in place before any test opens a
        // sheet.
        ASSERT_TRUE(UseSourceResources());
        InstallViewSettings(app);
        // The program's hidden transposition settings and the unify dialog's flag.
        if (app.GetHiddenTree())
            app.GetBuilder().SetTarget(app.GetHiddenTree());
        else
            app.CreateHiddenTree(false);
        // Each pair is a property number and its default. The tests below read 785 as the mode and
        // 787 as the semitones.
        const int defaults[][2] = {{784, 6}, {785, 1}, {786, 2}, {787, 0}, {788, 0}, {789, 1}};
        for (const auto& d : defaults) app.AddInt(d[0], false, d[1]);
        // The builder adds to whichever tree is its target, so it is switched back before the
        // unify flag is added.
        app.GetBuilder().SetTarget(app.GetSchemaTree());
        app.AddBool(CUnifyScoreDlg::kRememberProperty, false, false);
        // The headless display has to be set before the first window is created, and it is taken
        // away only after the last one is gone.
        AfxSetDisplay(&display);
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
        ASSERT_TRUE(whole_score::LoadAndLayOut(doc.score, doc.data, whole_score::MakeFile(kThreePageBars)));
        ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
        winApp.m_pMainWnd = &script;
        // The fixture keeps a plain pointer and never deletes the view; its life ends with the top
        // window that shows it.
        view = new CKantorel4View;
        ASSERT_TRUE(ShowViewInTop(top, doc, view));
        view->OnInitialUpdate();
        AfxPumpPending();
        ASSERT_NE(nullptr, view->GetController());
        watch.flag = &doc.busy;
        watch.view = view;
        // The sink must be set before the first Transpose, as it stands in for the progress window
        // and holds the checks on the busy state.
        C().SetProgressSink(&watch);
        ASSERT_TRUE(C().EnsureValid());
    }
    void TearDown() override
    {
        // The script is cleared first so that no answer runs during the shutdown. The pump then
        // delivers what the destroyed windows left in the queue while the display still exists.
        // The application properties are reset because they refer to a member of this fixture.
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
    std::vector<BYTE> Saved() { return part_records::SaveScore(doc.score); }

    // The next sheet is answered by the script.
    void Answer(std::function<void(CTransposeSheet&)> answer)
    {
        // Transpose blocks while its sheet is open, so the answer has to be queued beforehand. If
        // something else is active, the test fails and a dialog is cancelled, since otherwise its
        // modal loop would never end. The answer is captured by value because the queued call runs
        // after this function has returned.
        script.RunWhenUp([answer] {
            auto* sheet = dynamic_cast<CTransposeSheet*>(CWnd::GetActiveWindow());
            if (!sheet) {
                ADD_FAILURE() << "no sheet is up";
                if (auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow())) dlg->EndDialog(IDCANCEL);
                return;
            }
            answer(*sheet);
        });
    }
    static void Press(CDialog& dlg, int id)
    {
        // This sends only the click notification and does not change a check box's state; a test
        // that needs the state changed sets it first.
        CWnd* control = dlg.GetDlgItem(id);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control ? control->GetSafeHwnd() : nullptr));
    }
    static void Type(CDialog& dlg, int id, const char* text)
    {
        // The change notification is sent explicitly so that the page reads the new text as if it
        // had been typed.
        dlg.SetDlgItemText(id, text);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), 0);
    }
    static void ScrollTo(CTransposeSheet& sheet, int pos)
    {
        // The position travels in 16 bits, so -4 goes out as 65532 and the page has to read it
        // back as signed. Positions are the negated number of sharps: -4 chooses four sharps.
        CWnd* bar = sheet.m_type.GetDlgItem(CTransposeTypePage::kChooser);
        sheet.m_type.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(pos)),
                                 reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
    }

    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CWinApp winApp{"ControllerTransposeTest"};
    dialogtest::CScriptWnd script;
    CTransposeScoreDoc doc;
    CWnd top;
    CKantorel4View* view = nullptr;
    CTransposeBusyWatch watch;
};

TEST_F(ControllerTransposeTest, KeyModeIsOneUndoStepUnderTheBusyFlag)
{
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    // No key has the number 99, so the later comparison with 2 also fails when the sheet was never
    // answered.
    int startKey = 99;
    Answer([&](CTransposeSheet& sheet) {
        // First use: key mode, closest, link accidentals to the key, stems and symbols on; the
        // starting key is the cursor's measure's (two sharps).
        EXPECT_TRUE(sheet.m_type.IsDlgButtonChecked(CTransposeTypePage::kKeyMode));
        EXPECT_EQ(2, sheet.m_type.GetMoveMode());
        EXPECT_TRUE(sheet.m_type.IsDlgButtonChecked(CTransposeTypePage::kAdjustStems));
        EXPECT_TRUE(sheet.m_type.IsDlgButtonChecked(CTransposeTypePage::kTransposeSymbols));
        startKey = sheet.m_type.GetStartKey();
        ScrollTo(sheet, -4);  // E major
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_TRUE(C().Transpose());
    EXPECT_EQ(2, startKey);
    // A single run shows that the three pages are handled in one pass, and it gives the busy
    // results below their meaning.
    EXPECT_EQ(1, watch.runs);
    EXPECT_TRUE(watch.busyWhileRunning);
    EXPECT_TRUE(watch.paintedNotice);
    EXPECT_FALSE(doc.busy);
    EXPECT_NE(before, Saved());
    EXPECT_EQ(UINT{IDS_TRANSPOSE}, doc.history.GetUndoLabelId());
    // The history index moves by exactly one, however many notes were changed.
    EXPECT_EQ(steps + 1, doc.history.GetCurrentIndex());
    const CMeasure* first = doc.score.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
    // The piece starts with two sharps and must now show the four of E major.
    EXPECT_EQ(4, CTransposeTypePage::KeyOfMeasure(first));
    const auto after = Saved();
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(before, Saved());
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(after, Saved());
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

TEST_F(ControllerTransposeTest, CancelTransposesNothingButClearsTheSelection)
{
    C().SelectAllIn(1, 2, 0);
    ASSERT_FALSE(C().GetSelection().IsEmpty());
    const auto before = Saved();
    const LONG steps = doc.history.GetCurrentIndex();
    Answer([](CTransposeSheet& sheet) {
        sheet.SetActivePage(1);
        // The Limits page starts at the selection's bars.
        EXPECT_TRUE(sheet.m_limits.IsDlgButtonChecked(CTransposeRangePage::kSelectedArea));
        EXPECT_TRUE(sheet.m_limits.GetDlgItem(CTransposeRangePage::kSelectedArea)->IsWindowEnabled());
        // The key is changed before Cancel is pressed, so there is a pending choice that must be
        // dropped.
        ScrollTo(sheet, 0);
        sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_FALSE(C().Transpose());
    EXPECT_EQ(before, Saved());
    EXPECT_EQ(steps, doc.history.GetCurrentIndex());
    // The selection goes even though nothing was transposed, so code after a cancelled command
    // cannot count on it.
    EXPECT_TRUE(C().GetSelection().IsEmpty());
    EXPECT_EQ(0, watch.runs);
    // Cancel saves nothing either.
    EXPECT_EQ(1, app.GetHiddenInt(785));
}

TEST_F(ControllerTransposeTest, SettingsAreClampedSavedAndMendedOnTheWayIn)
{
    // A damaged mode reads as the key mode; semitones typed as 20 are kept as 12.
    app.SetHiddenInt(785, 7);
    // The stored mode 7 is outside the known modes, and the sheet must open in key mode. The typed
    // 20 is then limited to an octave, 12, which is also the value saved.
    Answer([](CTransposeSheet& sheet) {
        EXPECT_TRUE(sheet.m_type.IsDlgButtonChecked(CTransposeTypePage::kKeyMode));
        Press(sheet.m_type, CTransposeTypePage::kPitchMode);
        Type(sheet.m_type, CTransposeTypePage::kSemitones, "20");
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_TRUE(C().Transpose());
    EXPECT_EQ(TRANSPOSE_MODE_PITCH, app.GetHiddenInt(785));
    EXPECT_EQ(12, app.GetHiddenInt(787));
    // Loading into a fresh object shows that the limited value was stored, not merely held by the
    // sheet.
    TransposeSettings loaded;
    loaded.Load(&app);
    EXPECT_EQ(12, loaded.semitones);
    // An octave up on every note: the key signatures stay.
    const CMeasure* first = doc.score.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
    EXPECT_EQ(2, CTransposeTypePage::KeyOfMeasure(first));
}

TEST_F(ControllerTransposeTest, ANoteLeavingTheStepTableShowsTheFailureOnce)
{
    // A note far above the staff: its step lies beyond the alteration table.
    CMeasure* measure = doc.score.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
    CNoteChunk* note = measure->InsertNoteAt(nullptr, 100, 0.0, whole_score::kQuarter, 1);
    ASSERT_NE(nullptr, note);
    // The sum is 0x88066. With the bottom line at 0x88000, that is 102 steps above it.
    note->SetPosition(0x80000 + 0x7F80 + 230, true);
    doc.score.Recalc(nullptr);
    // The note was put in behind the controller's back, so its snapshot is zeroed to make the next
    // command validate the cursor.
    C().ZeroSnapshot();
    Answer([](CTransposeSheet& sheet) {
        Press(sheet.m_type, CTransposeTypePage::kPitchMode);
        Type(sheet.m_type, CTransposeTypePage::kSemitones, "2");
        sheet.PressButton(PSBTN_OK);
    });
    // The command still returns true here; the failure is reported by the message alone, and just
    // once.
    EXPECT_TRUE(C().Transpose());
    ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
    EXPECT_EQ(LoadStringText(IDS_TRANSPOSE_FAILED), CMessageBoxService::Instance().Shown()[0].text);
}

TEST_F(ControllerTransposeTest, UnifyShowsTheInverseOfItsPropertyAndStoresItBackAfterCancel)
{
    // The box shows the opposite of the property, and the property is stored as the opposite of
    // the box. In the first case, false shows a ticked box, the click clears it, and true is
    // stored. In the second, true shows a clear box and stays true. In the third, the click ticks
    // it and false is stored.
    const struct {
        bool property;
        bool click;
        int answer;
        bool stored;
    } cases[] = {
        {false, true, IDCANCEL, true},
        {true, false, IDCANCEL, true},
        {true, true, IDOK, false},
    };
    for (const auto& c : cases) {
        app.SetBool(CUnifyScoreDlg::kRememberProperty, c.property);
        bool shown = false;
        script.RunWhenUp([&] {
            auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
            ASSERT_NE(nullptr, dlg);
            shown = dlg->IsDlgButtonChecked(CUnifyScoreDlg::kRemember) != 0;
            if (c.click) {
                // The state is switched before the click is announced, because Press sends only
                // the notification.
                dlg->CheckDlgButton(CUnifyScoreDlg::kRemember, shown ? BST_UNCHECKED : BST_CHECKED);
                Press(*dlg, CUnifyScoreDlg::kRemember);
            }
            Press(*dlg, c.answer);
        });
        // Only OK makes the command return true, while the remembered box is stored after either
        // answer.
        EXPECT_EQ(c.answer == IDOK, C().UnifySignatures());
        EXPECT_EQ(!c.property, shown) << c.property;
        EXPECT_EQ(c.stored, app.GetBool(CUnifyScoreDlg::kRememberProperty)) << c.property << c.click;
    }
}

}  // namespace

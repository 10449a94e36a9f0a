// The Score Structure command in the program: two open scores, their score parts joined in the
// dialog and accepted, give a third score document built on the progress worker while every
// document is busy (its views show "Please Wait...").
#include "AppTestSupport.h"
#include "app/dialogs/ProgressDlg.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/MainFrame.h"
#include "app/shell/ScoreStructureCommand.h"
#include "platform/gdi/RecordingDC.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/midi/convert/SongScore.h"
#include "tests/platform/ui/DialogFixture.h"
#include "tools/scrstrucbuild/ScoreStructureTools.h"
#include "tools/scrstrucdlg/ScrStrucDlg.h"
#include "view/ScoreView.h"

#include <thread>

namespace {

using apptest::AppFixture;

// A score of one part of one staff with a note in its first bar.
void WriteScore(const std::string& path, int bars)
{
    // Declared before the score, so it is destroyed after the score that is given its address.
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    std::unique_ptr<CPart> made = song_score::LoadParts(1, {CStaff::KIND_MAIN}, bars);
    ASSERT_NE(made, nullptr);
    // The raw pointer is taken before the move, because `made` is null once the score has the
    // part.
    CPart* part = made.get();
    score.AddPart(std::move(made));
    CMeasure* cell = part->GetGrid()->GetSystem(0)->GetMeasure(0);
    measure_builder::CMeasureFiller fill(*cell);
    fill.Stem(fill.Event(0x1000), 0, 4, {{0x88000, 0}});
    cell->RecalcTimes();
    CQsnWriteStream writer(CString(path.c_str()));
    score.Save(writer, false);
    // A fatal assertion in a helper leaves only the helper; the test that called it goes on.
    ASSERT_TRUE(writer.WriteFile()) << path;
}

// What the progress showed: how often it ran, whether every document was busy meanwhile, and
// whether the work ran on a thread of its own.
struct Seen {
    int runs = 0;
    // One entry for each open score, in the order GetOpenScores lists them.
    std::vector<bool> busy;
    bool structureFlag = false;
    // What each score view paints meanwhile: its texts.
    std::vector<std::vector<CString>> painted;
};
// Global because the factory creates the dialog and the test never holds it; what it noted has to
// outlive it.
Seen g_seen;

class CWatchingDlg : public CProgressDlg {
public:
    // The snapshot comes before the base call, which gets the worker, so it shows the state the
    // command set up for the build and not the one left after it.
    void RunModal(CProgressWorker& worker) override
    {
        ++g_seen.runs;
        g_seen.structureFlag = GetKantorelApp()->m_bStructureChangeRunning;
        for (CDocument* d : GetKantorelApp()->GetOpenScores()) {
            g_seen.busy.push_back(static_cast<CKantorel4Doc*>(d)->IsBusy());
            for (CView* v : d->GetViews())
                if (auto* view = dynamic_cast<CKantorel4View*>(v)) {
                    // A fresh recorder for each view keeps the texts of different views apart.
                    CRecordingDC dc;
                    view->PaintCanvas(dc, CRect(0, 0, 400, 300));
                    std::vector<CString> texts;
                    for (const GdiCall& call : dc.GetCalls())
                        if (call.op == "TextOut") texts.push_back(call.text);
                    // Added even when empty, so a view that painted no text fails the later
                    // comparison instead of going unnoticed.
                    g_seen.painted.push_back(texts);
                }
        }
        CProgressDlg::RunModal(worker);
    }
};

class AppScoreStructure : public AppFixture {
protected:
    // Runs after a failed assertion too, so the watching factory never reaches the next test.
    void TearDown() override
    {
        SetProgressSinkFactory(nullptr);
        AppFixture::TearDown();
    }
};

TEST_F(AppScoreStructure, JoiningTwoOpenScoresMakesAThirdWithTheBarsOfBoth)
{
    // Different lengths let the result show which bars came from which source, and in what order.
    const std::string a = (m_dir / "data" / "ten.qsn").string(), b = (m_dir / "data" / "eight.qsn").string();
    WriteScore(a, 10);
    WriteScore(b, 8);
    ASSERT_TRUE(Start());
    ASSERT_NE(App().OpenDocumentFile(a.c_str()), nullptr);
    ASSERT_NE(App().OpenDocumentFile(b.c_str()), nullptr);
    ASSERT_EQ(App().GetOpenScores().size(), 2u);
    g_seen = {};
    SetProgressSinkFactory([]() -> std::unique_ptr<IProgressSink> { return std::make_unique<CWatchingDlg>(); });

    auto* tools = dynamic_cast<CScoreStructureTools*>(GetScoreStructureTools());
    ASSERT_NE(tools, nullptr) << "the program registers its own tools";
    int shown = 0;
    // The callback holds a reference to the local `shown`, so it is taken out again once the
    // command has returned.
    tools->SetRunDialog([&](CScrStrucDlg& dlg) {
        ++shown;
        dialogtest::CScriptWnd answer;
        answer.CreateEx(0, nullptr, "Structure answer", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
        // DoModal blocks until the dialog ends, so the answer is queued first, on a window of its
        // own.
        answer.RunWhenUp([&dlg] {
            CScrStrucModel& m = dlg.Working();
            ASSERT_EQ(m.Count(1), 2);
            // Level 1 holds the score parts, level 0 the documents. Selecting in the model
            // bypasses the mouse, so EnableButtons follows before a button's command is sent.
            m.Level(1)[0].SetSelected(true);
            m.Level(1)[1].SetSelected(true);
            dlg.EnableButtons();
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CScrStrucDlg::kJoin, BN_CLICKED), 0);
            // The second document lost its score part to the join: it goes.
            m.DeselectOthers(-1);
            // Sets every document's selection, true only for the one to remove, whatever its
            // position after the join.
            for (auto& item : m.Level(0)) item.SetSelected(item.m_names.front() == "eight.qsn");
            dlg.EnableButtons();
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CScrStrucDlg::kRemove, BN_CLICKED), 0);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        const INT_PTR result = dlg.DoModal();
        answer.DestroyWindow();
        return result;
    });
    CWnd* frame = App().m_pMainWnd;
    // SendMessage returns only when the command has been handled, so the dialog has already closed
    // and the results can be checked directly.
    frame->SendMessage(WM_COMMAND, ID_SCORE_STRUCTURE, 0);
    tools->SetRunDialog({});
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty()) << "the model was refused";

    const std::vector<CDocument*> scores = App().GetOpenScores();
    ASSERT_EQ(scores.size(), 3u);
    auto* made = static_cast<CKantorel4Doc*>(scores[2]);
    EXPECT_EQ(made->GetTitle(), CString("ten.qsn"));
    ASSERT_EQ(made->GetScore()->GetPartCount(), 1);
    const CSystemManager* grid = made->GetScore()->GetPart(0)->GetGrid();
    // Each bar is a system of its own here: 10 + 8 = 18.
    EXPECT_EQ(grid->GetSystemCount(), 18);
    ASSERT_EQ(grid->GetStaffCount(), 1);
    // Gives 0 for a missing measure as well as for an empty one; the system count above rules out
    // the missing ones.
    const auto events = [](const CMeasure* m) { return m && m->FindFirstChunk(TAG_VERT) ? 1 : 0; };
    EXPECT_EQ(events(grid->GetStaff(0)->GetMeasure(0)), 1);
    // Counting from 0, bars 0 to 9 come from the first score and 10 to 17 from the second, whose
    // opening note therefore lands at 10. Bar 5 was empty in its source.
    EXPECT_EQ(events(grid->GetStaff(0)->GetMeasure(10)), 1);
    EXPECT_EQ(events(grid->GetStaff(0)->GetMeasure(5)), 0);
    // The sources keep their bars.
    EXPECT_EQ(static_cast<CKantorel4Doc*>(scores[0])->GetScore()->GetPart(0)->GetGrid()->GetSystemCount(), 10);
    EXPECT_EQ(static_cast<CKantorel4Doc*>(scores[1])->GetScore()->GetPart(0)->GetGrid()->GetSystemCount(), 8);

    EXPECT_EQ(g_seen.runs, 1);
    EXPECT_TRUE(g_seen.structureFlag);
    // The sources and the document being built.
    EXPECT_EQ(g_seen.busy, (std::vector<bool>{true, true, true})) << "the open documents are busy while it builds";
    // A lower bound, since the document being built may add a view; the loop holds every recorded
    // view to the same single text.
    ASSERT_GE(g_seen.painted.size(), 2u) << "the sources' views";
    for (const std::vector<CString>& texts : g_seen.painted)
        EXPECT_EQ(texts, std::vector<CString>{CString("Please Wait...")});
    EXPECT_FALSE(App().m_bStructureChangeRunning);
    EXPECT_FALSE(static_cast<CKantorel4Doc*>(scores[0])->IsBusy());
    // Masks the one bit, so other application flags do not affect the check.
    EXPECT_EQ(App().m_dwFlags & APPFLAG_FROM_SCORE_STRUCTURE, 0u);
}

}  // namespace

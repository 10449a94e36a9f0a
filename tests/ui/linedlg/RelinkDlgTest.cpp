// The re-link parts dialog on the four-staff score grown to twelve main staves: the ten boxes
// beside the scrolled rows, the count check with its two messages, moving the line's music onto
// the ticked staves for the line and on while bars keep their count, merging lines, and the
// question when unapplied ticks are left.
#include "tests/platform/ui/DialogFixture.h"
#include "tests/ui/linedlg/LineScoreDocument.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"
#include "render/layout/LineStaff.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "ui/linedlg/RelinkDlg.h"

#include <gtest/gtest.h>

namespace {

using linedlgtest::LineScoreDocument;
using linedlgtest::SameBytes;

// Drives the dialog through window messages while DoModal runs, then judges it by what is left
// behind: the score's saved bytes, the undo history and the message boxes shown. A script handed
// to Run, or straight to WhenUp, ticks boxes and presses buttons, and the modal call returns once
// the dialog closes. SetUp has to widen the score and refresh the controller before a dialog
// opens, because the dialog works through that controller. Tests that need an untouched score for
// each case build their own document beside the shared one.
class RelinkDlgTest : public dialogtest::DialogFixture {
protected:
    RelinkDlgTest() : DialogFixture({"RelinkDlgTest", CRect(0, 0, 800, 600), false, "ui-linedlg"}) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        app.CreateSchemaTree(false);
        // The remembered answer starts at 0 for every test; the last test needs the question to be
        // put to the user.
        app.AddInt(CEMFPrevNextDialog::kChangesAnswerProperty, false, 0);
        SetApplicationProperties(&app);
        ASSERT_TRUE(doc.ok);
        // Eight more main staves, hidden everywhere: twelve rows, four of them on each line.
        COperationTransaction direct(&doc.data, nullptr, nullptr);
        // This transaction has no history behind it, so the setup leaves doc.history empty and the
        // later counts of 0 and 1 refer to the dialog alone.
        direct.Begin(0);
        // Inserting from index 4 up keeps the original staves at 0 to 3, the indices the tests use
        // for them.
        for (int k = 0; k < 8; ++k) ASSERT_NE(nullptr, doc.Part()->InsertStaff(direct, 4 + k, CStaff::KIND_MAIN, nullptr));
        direct.End();
        doc.score.Recalc(doc.Part());
        // The score was changed behind the controller's back, so its snapshot is dropped before
        // EnsureValid brings it up to date.
        doc.controller->ZeroSnapshot();
        ASSERT_TRUE(doc.controller->EnsureValid());
        ASSERT_EQ(4, doc.Line()->CountNonOssiaStaves());
    }
    void TearDown() override
    {
        // The members are destroyed only after TearDown, so the global pointer is cleared while
        // app still exists.
        SetApplicationProperties(nullptr);
        DialogFixture::TearDown();
    }
    // The script has to be registered before DoModal, which blocks until the dialog closes. The
    // closing button is pressed only if the script left the dialog open, and with the default
    // Cancel nothing is applied on the way out.
    int Run(std::function<void(CRelinkDlg&)> script, int button = IDCANCEL)
    {
        CRelinkDlg dlg(&frame);
        dlg.m_pController = doc.controller.get();
        WhenUp([&] {
            script(dlg);
            if (dlg.m_hWnd) dlg.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
        return static_cast<int>(dlg.DoModal());
    }
    // Setting a check from code sends no notification, so the click message follows by hand with
    // the box's handle. The box number counts from the top of the visible rows: with the list
    // scrolled to row 2, box 9 stands for row 11.
    static void Tick(CRelinkDlg& dlg, int box, bool on)
    {
        dlg.SetCheckById(CRelinkDlg::kFirstBox + box, on);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CRelinkDlg::kFirstBox + box, BN_CLICKED),
                        reinterpret_cast<LPARAM>(dlg.GetDlgItem(CRelinkDlg::kFirstBox + box)->m_hWnd));
    }
    static void Press(CRelinkDlg& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Reads the ten boxes from top to bottom: -1 for a hidden box, 1 for a ticked one, 0 for a
    // clear one.
    static std::vector<int> Boxes(CRelinkDlg& dlg)
    {
        std::vector<int> out;
        for (int k = 0; k < CRelinkDlg::kBoxCount; ++k) {
            CWnd* b = dlg.GetDlgItem(CRelinkDlg::kFirstBox + k);
            out.push_back(!b->IsWindowVisible() ? -1 : dlg.IsCheckedById(CRelinkDlg::kFirstBox + k) ? 1 : 0);
        }
        return out;
    }

    IPropertiesOwner app;
    LineScoreDocument doc;
};

TEST_F(RelinkDlgTest, TwelveStavesShowTenBoxesThatFollowTheScrolledRows)
{
    Run([&](CRelinkDlg& dlg) {
        EXPECT_EQ(12, dlg.m_list.GetCount());
        // Rows 0 to 3 are the staves the line shows, so their boxes start ticked; rows 10 and 11
        // have no box yet.
        EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}), Boxes(dlg));
        Screenshot("relink-dialog");
        dlg.m_list.SetTopIndex(2);
        // SetTopIndex alone does not tell the dialog, so the scroll message is sent with the
        // list's handle as its sender. Boxes 0 and 1 now stand for rows 2 and 3, the last two
        // ticked rows.
        dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), reinterpret_cast<LPARAM>(dlg.m_list.m_hWnd));
        EXPECT_EQ((std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}), Boxes(dlg));
        Tick(dlg, 9, true);  // row 11
        dlg.m_list.SetTopIndex(0);
        dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(dlg.m_list.m_hWnd));
        EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}), Boxes(dlg));
        // Row 11 has no box after scrolling back, yet its tick is kept in m_ticked and counted:
        // the four original ticks and this one make 5.
        EXPECT_EQ(1, dlg.m_ticked[11]);
        EXPECT_EQ(5, dlg.m_tickedCount);
    });
}

TEST_F(RelinkDlgTest, ADifferentCountOfTicksIsRefusedWithItsMessage)
{
    const std::vector<BYTE> before = doc.Save();
    // The service is shared by the whole program, so earlier boxes are cleared before counting.
    CMessageBoxService::Instance().ClearShown();
    Run([&](CRelinkDlg& dlg) {
        // Five ticks against four shown staves is one too many, hence the "uncheck 1" message.
        Tick(dlg, 5, true);
        Press(dlg, IDOK);
        ASSERT_TRUE(dlg.m_hWnd != nullptr);  // the dialog stays
        Tick(dlg, 5, false);
        // With box 5 cleared again and box 0 off, three ticks remain, one too few. Apply runs the
        // same check as OK.
        Tick(dlg, 0, false);
        Press(dlg, CEMFPrevNextDialog::kApply);
    });
    const auto& shown = CMessageBoxService::Instance().Shown();
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ(CString("You cannot change number of parts in system.\nPlease uncheck 1 part(s)."), shown[0].text);
    EXPECT_EQ(CString("You cannot change number of parts in system.\nPlease check 1 part(s)."), shown[1].text);
    EXPECT_TRUE(SameBytes(before, doc.Save()));
    EXPECT_EQ(0u, doc.history.GetCount());
}

TEST_F(RelinkDlgTest, TheLinesMusicMovesToTheTickedStaves)
{
    // Scope 0 changes the current line alone; scope 1 goes on through later bars until one shows
    // another number of staves.
    struct Case {
        int scope;
        bool toStop;  // on until the bar whose count differs
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.scope);
        LineScoreDocument fresh;
        ASSERT_TRUE(fresh.ok);
        // Rebuild the twelve-staff part on a fresh document for each scope.
        COperationTransaction direct(&fresh.data, nullptr, nullptr);
        direct.Begin(0);
        for (int k = 0; k < 8; ++k) fresh.Part()->InsertStaff(direct, 4 + k, CStaff::KIND_MAIN, nullptr);
        direct.End();
        // A later bar shows one staff less: "System +" stops there.
        const int stopBar = 12;
        // Hiding main staff 3 leaves bar 12 with three visible staves against the line's four,
        // which is where scope 1 has to stop.
        fresh.Grid()->GetSystem(stopBar)->GetMainMeasure(3)->SetVisible(false);
        fresh.score.Recalc(fresh.Part());
        fresh.controller->ZeroSnapshot();
        ASSERT_TRUE(fresh.controller->EnsureValid());
        const int lineBars = fresh.Line()->GetSystemCount();
        // The stop bar must lie past the line, or there would be no bars between them to tell the
        // two scopes apart.
        ASSERT_LT(lineBars, stopBar);
        const std::vector<BYTE> before = fresh.Save();
        // The k-th visible staff's music goes to the k-th ticked one: the oboe's to main staff 2,
        // the last staff's to main staff 6.
        const CMeasure* oboe = fresh.Grid()->GetSystem(0)->GetMainMeasure(1);
        const CMeasure* last = fresh.Grid()->GetSystem(0)->GetMainMeasure(3);
        CRelinkDlg dlg(&frame);
        dlg.m_pController = fresh.controller.get();
        WhenUp([&] {
            dlg.SetComboSelById(CRelinkDlg::kScope, c.scope);
            // Ticks 0, 2, 3 and 6 remain. Paired in order with the shown staves 0, 1, 2 and 3,
            // staff 1 goes to 2, staff 2 to 3 and staff 3 to 6.
            Tick(dlg, 1, false);
            Tick(dlg, 6, true);
            Press(dlg, IDOK);
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        EXPECT_EQ(oboe, fresh.Grid()->GetSystem(0)->GetMainMeasure(2));
        EXPECT_EQ(last, fresh.Grid()->GetSystem(0)->GetMainMeasure(6));
        // Lists the main staves visible in a bar; a staff may have no measure there, hence the
        // null check.
        const auto visible = [&](int bar) {
            std::vector<int> out;
            for (int i = 0; i < 12; ++i)
                if (const CMeasure* m = fresh.Grid()->GetSystem(bar)->GetMainMeasure(i); m && m->IsVisible()) out.push_back(i);
            return out;
        };
        for (int bar = 0; bar < lineBars; ++bar) EXPECT_EQ((std::vector<int>{0, 2, 3, 6}), visible(bar)) << bar;
        // The first bar after the line tells the scopes apart: moved under scope 1, still on
        // staves 0 to 3 under scope 0.
        const std::vector<int> after = c.toStop ? std::vector<int>{0, 2, 3, 6} : std::vector<int>{0, 1, 2, 3};
        EXPECT_EQ(after, visible(lineBars));
        EXPECT_EQ((std::vector<int>{0, 1, 2}), visible(stopBar));
        // However many bars were changed, they form a single undo step.
        ASSERT_EQ(1u, fresh.history.GetCount());
        EXPECT_EQ(CRelinkDlg::kRelinkLabel, fresh.history.GetUndoLabelId());
        ASSERT_TRUE(fresh.history.Undo());
        EXPECT_TRUE(SameBytes(before, fresh.Save()));
    }
}

TEST_F(RelinkDlgTest, MergingLinesOfUnequalBarCountsChangesNothing)
{
    // The first line that has a next line with another number of bars.
    CPageLine* line = doc.Line();
    // Lines with equal bar counts would merge, so the walk goes on to the first unequal pair. The
    // line is fetched again after every step.
    while (line && line->GetNextLine() && line->GetNextLine()->GetSystemCount() == line->GetSystemCount()) {
        ASSERT_TRUE(doc.controller->HasNextLine());
        doc.controller->GoToNextLine();
        line = doc.Line();
    }
    ASSERT_NE(nullptr, line->GetNextLine()) << "the score has no two neighbouring lines of unequal bars";
    const std::vector<BYTE> before = doc.Save();
    CMessageBoxService::Instance().ClearShown();
    Run([&](CRelinkDlg& dlg) {
        // With this box ticked, the next-line button merges the two lines instead of stepping to
        // the next one.
        dlg.SetCheckById(CRelinkDlg::kMergeWith, true);
        Press(dlg, CEMFPrevNextDialog::kNextLine);
    });
    const auto& shown = CMessageBoxService::Instance().Shown();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(CString(LoadStringText(61471)), shown[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), shown[0].icon());
    EXPECT_TRUE(SameBytes(before, doc.Save()));
    EXPECT_EQ(0u, doc.history.GetCount());
}

TEST_F(RelinkDlgTest, MergingLinesThatHoldKeyChangesUndoesToTheSameFile)
{
    // Keys begin at bar 0 and change at bar 8 on every staff: the merged bars carry measures that
    // begin key signatures onto other staves or bars, and undo must bring them back.
    struct Case {
        const char* name;
        int lineIndex;  // counted from the first line
        bool previous;
    };
    const Case cases[] = {
        {"the first line with the next", 0, false},
        {"the second line with the first", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineScoreDocument fresh;
        ASSERT_TRUE(fresh.ok);
        // The controller of a fresh document starts on the first line, so the index is the number
        // of steps to take.
        for (int k = 0; k < c.lineIndex; ++k) fresh.controller->GoToNextLine();
        CPageLine* line = fresh.Line();
        const CPageLine* other = c.previous ? line->GetPrevLine() : line->GetNextLine();
        ASSERT_NE(nullptr, other);
        // Unequal counts would be refused with a message, as the test above shows, and nothing
        // would be merged.
        ASSERT_EQ(line->GetSystemCount(), other->GetSystemCount());
        // The upper line of the pair must start at bar 0, where the keys begin, or the case would
        // not touch those measures.
        ASSERT_EQ(0, (c.previous ? other : line)->GetFirstSystem()->GetIndex());
        const int bars = fresh.Grid()->GetSystemCount();
        const int lineBars = line->GetSystemCount();
        const std::vector<BYTE> before = fresh.Save();
        CRelinkDlg dlg(&frame);
        dlg.m_pController = fresh.controller.get();
        WhenUp([&] {
            dlg.SetCheckById(CRelinkDlg::kMergeWith, true);
            Press(dlg, c.previous ? CEMFPrevNextDialog::kPrevLine : CEMFPrevNextDialog::kNextLine);
            // Cancel only closes the dialog here; the merge has already been recorded and stays in
            // the history.
            Press(dlg, IDCANCEL);
        });
        dlg.DoModal();
        ASSERT_EQ(1u, fresh.history.GetCount());
        // One line's bars are folded into the other's, so the score gets shorter by exactly one
        // line.
        EXPECT_EQ(bars - lineBars, fresh.Grid()->GetSystemCount());
        ASSERT_TRUE(fresh.history.Undo());
        EXPECT_TRUE(SameBytes(before, fresh.Save()));
        // The second undo runs on the state redo produced, which shows that redo leaves the
        // operation fully reversible.
        ASSERT_TRUE(fresh.history.Redo());
        EXPECT_EQ(bars - lineBars, fresh.Grid()->GetSystemCount());
        ASSERT_TRUE(fresh.history.Undo());
        EXPECT_TRUE(SameBytes(before, fresh.Save()));
    }
}

TEST_F(RelinkDlgTest, AMergeThatFailsHalfWayIsCancelledInEitherDirection)
{
    // A hundred staves, so that none can be added. Two neighbouring lines of equal bars each show
    // the last staff in their second bar: that bar has no free staff to take the other line's
    // music, while the first bars merge. The first line holds the measures that begin the keys
    // (bar 0); the other pair lies past the score's last key change (bar 8).
    COperationTransaction direct(&doc.data, nullptr, nullptr);
    direct.Begin(0);
    while (doc.Grid()->CanAddStaff())
        ASSERT_NE(nullptr, doc.Part()->InsertStaff(direct, doc.Grid()->GetStaffCount(), CStaff::KIND_MAIN, nullptr));
    direct.End();
    const int last = doc.Grid()->GetStaffCount() - 1;
    doc.score.Recalc(doc.Part());
    for (const bool firstLine : {true, false}) {
        SCOPED_TRACE(firstLine ? "the first line" : "lines past the last key change");
        doc.controller->ZeroSnapshot();
        CPageLine* line = doc.Line();
        // For the first pair the limit is -1, which bar 0 already passes; for the other, the line
        // must start after bar 8. It also needs a second bar, the one made to fail, and a next
        // line of equal length.
        while (line->GetFirstSystem()->GetIndex() <= (firstLine ? -1 : 8) || line->GetSystemCount() < 2 || !line->GetNextLine() ||
               line->GetNextLine()->GetSystemCount() != line->GetSystemCount()) {
            ASSERT_FALSE(firstLine) << "the first line and the next differ in bars";
            ASSERT_TRUE(doc.controller->HasNextLine()) << "the score has no two neighbouring lines of equal bars";
            doc.controller->GoToNextLine();
            line = doc.Line();
        }
        // Both lines now show the last staff in bar 1, so neither direction finds a free staff
        // there.
        for (CPageLine* shown : {line, line->GetNextLine()}) shown->GetSystemAt(1)->GetMeasure(last)->SetVisible(true);
        doc.score.Recalc(doc.Part());
        doc.controller->ZeroSnapshot();
        // Recalc lays the score out again, so the line is fetched anew and the pair's equal length
        // is checked once more.
        line = doc.Line();
        ASSERT_EQ(line->GetSystemCount(), line->GetNextLine()->GetSystemCount());
        const int bars = doc.Grid()->GetSystemCount();
        const std::vector<BYTE> before = doc.Save();
        for (bool previous : {false, true}) {
            SCOPED_TRACE(previous);
            line = doc.Line();
            if (previous) {
                // Merging backwards starts from the lower line, so both directions work on the
                // same pair.
                doc.controller->GoToNextLine();
                line = doc.Line();
            }
            // Half a merge is done before it fails.
            doc.transaction->Begin(CRelinkDlg::kMergeLabel);
            // The merge is first called directly to prove the failure comes midway: one bar is
            // already gone when it returns false.
            EXPECT_FALSE(previous ? line->MergeWithPrevious(*doc.transaction) : line->MergeWithNext(*doc.transaction));
            EXPECT_EQ(bars - 1, doc.Grid()->GetSystemCount());
            doc.transaction->Cancel();
            doc.score.Recalc(doc.Part());
            ASSERT_TRUE(SameBytes(before, doc.Save()));

            CMessageBoxService::Instance().ClearShown();
            Run([&](CRelinkDlg& dlg) {
                dlg.SetCheckById(CRelinkDlg::kMergeWith, true);
                Press(dlg, previous ? CEMFPrevNextDialog::kPrevLine : CEMFPrevNextDialog::kNextLine);
            });
            // The failure is silent: no message box, every bar back and no entry in the history.
            EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
            EXPECT_EQ(bars, doc.Grid()->GetSystemCount());
            EXPECT_TRUE(SameBytes(before, doc.Save()));
            EXPECT_EQ(0u, doc.history.GetCount());
        }
    }
}

TEST_F(RelinkDlgTest, UnappliedTicksAskTheQuestionOnAStep)
{
    const std::vector<BYTE> before = doc.Save();
    // The answer is queued beforehand because the box opens while the script is still inside
    // Press.
    CMessageBoxService::Instance().PushAnswer(IDCANCEL);  // the question's Cancel: stay
    Run([&](CRelinkDlg& dlg) {
        Tick(dlg, 0, false);
        // One tick off and one on keeps the count at four, so the count check has nothing to
        // object to.
        Tick(dlg, 7, true);
        EXPECT_EQ(1, dlg.m_bModified);
        Press(dlg, CEMFPrevNextDialog::kNextLine);
        EXPECT_EQ(0, doc.controller->GetLineIndex());
        EXPECT_EQ(1, dlg.m_ticked[7]);
    });
    const auto& shown = CMessageBoxService::Instance().Shown();
    // The closing Cancel in Run raises no second question, even though the ticks are still
    // unapplied.
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(CString(LoadStringText(CEMFPrevNextDialog::kQuestionText)), shown[0].text);
    EXPECT_TRUE(SameBytes(before, doc.Save()));
}

}  // namespace

// The spacing dialog on the laid-out four-staff score: display units, typing that changes the
// drawn page at once inside one open action, Cancel, stepping, spins within their ranges, and
// Apply to the end of the part and to the whole part.
#include "tests/ui/linedlg/LineDialogFixture.h"
#include "tests/ui/linedlg/LineScoreDocument.h"

#include "app/settings/PropertyIds.h"
#include "platform/ui/CommonControls.h"
#include "render/layout/LineStaff.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "ui/linedlg/SpacingDlg.h"

#include <gtest/gtest.h>

namespace {

using linedlgtest::LineDialogTest;
using linedlgtest::LineScoreDocument;
using linedlgtest::SameBytes;

// Drives a real modal spacing dialog over a laid-out score held in doc. Run hands a script to
// WhenUp and then blocks in DoModal, so the script works on a live window, types through Type, and
// reads the effect straight from the score. Tests that change the score compare doc.Save() from
// before with the bytes after Cancel or Undo, so a leftover change anywhere in the saved score is
// noticed.
class SpacingDlgTest : public LineDialogTest {
protected:
    void SetUp() override
    {
        LineDialogTest::SetUp();
        app.CreateSchemaTree(false);
        app.AddInt(CEMFPrevNextDialog::kChangesAnswerProperty, false, 0);
        app.AddInt(PROP_PAGE_UNITS, false, 0);
        // The properties must exist before app is published here, because the unit conversions
        // read PROP_PAGE_UNITS through this pointer.
        SetApplicationProperties(&app);
        // doc was already built with the fixture object; a fatal failure here makes gtest skip the
        // test body, so the tests need not check it again.
        ASSERT_TRUE(doc.ok);
    }
    void TearDown() override
    {
        // The published pointer refers to a member of this fixture, so it is withdrawn before app
        // is destroyed.
        SetApplicationProperties(nullptr);
        LineDialogTest::TearDown();
    }
    // Runs the dialog; the script runs while it is up and ends it with the button given.
    int Run(std::function<void(CQSNSpacingDlg&)> script, int button = IDOK)
    {
        CQSNSpacingDlg dlg(&frame);
        dlg.m_pController = doc.controller.get();
        // Queued before DoModal, which does not return until the dialog ends. Capturing locals by
        // reference works because they outlive that call.
        WhenUp([&] {
            script(dlg);
            // The script may already have closed the dialog, in which case there is no window left
            // to take the button.
            if (dlg.m_hWnd) dlg.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
        return static_cast<int>(dlg.DoModal());
    }
    static void Type(CDialog& dlg, int id, const char* text)
    {
        dlg.SetDlgItemText(id, text);
        // Lets messages posted by the text change be handled, so the caller can check the score on
        // the next line.
        AfxPumpPending();
    }
    static CString Text(CDialog& dlg, int id)
    {
        CString s;
        dlg.GetDlgItemText(id, s);
        return s;
    }
    // Gives the top of the line below the current one, which moves when the current line's spacing
    // changes and so shows that the page was laid out again. Gives -1 when no line follows.
    int NextLineTop()
    {
        CPageLine* next = doc.Line()->GetNextLine();
        return next ? next->GetTop() : -1;
    }

    IPropertiesOwner app;
    LineScoreDocument doc;
};

TEST_F(SpacingDlgTest, LengthsShowInTheUnitsOfProperty48)
{
    struct Case {
        int units;
        int metric;
        int decimals;
        double shown;
    };
    // With property 1 a shown unit is 360 internal units, with 0 it is 914.4. So 2743 / 360 =
    // 7.619 shows as 7.6, 609 / 360 = 1.692 as 1.69 with two decimals, and -915 / 914.4 rounds to
    // -1 with none.
    const Case cases[] = {{2743, 1, 1, 7.6}, {609, 1, 2, 1.69}, {9144, 0, 1, 10.0}, {457, 0, 1, 0.5}, {-915, 0, 0, -1.0}};
    for (const Case& c : cases) {
        app.SetInt(PROP_PAGE_UNITS, c.metric);
        EXPECT_DOUBLE_EQ(c.shown, CQSNSpacingDlg::ToDisplay(c.units, c.decimals)) << c.units;
    }
    app.SetInt(PROP_PAGE_UNITS, 1);
    // The way back starts from the rounded text: 7.6 * 360 = 2736, not the 2743 that was shown as
    // 7.6.
    EXPECT_EQ(2736, CQSNSpacingDlg::ToUnits(7.6));
    app.SetInt(PROP_PAGE_UNITS, 0);
    EXPECT_EQ(9144, CQSNSpacingDlg::ToUnits(10.0));
}

TEST_F(SpacingDlgTest, TypingALineSpacingRedrawsAtOnceAndCancelTakesItBack)
{
    const std::vector<BYTE> before = doc.Save();
    const int top = NextLineTop();
    ASSERT_GT(top, 0);
    int typedTop = 0;
    EXPECT_EQ(IDCANCEL, Run(
                            [&](CQSNSpacingDlg& dlg) {
                                EXPECT_EQ(doc.Line()->GetLineStaffCount(), dlg.m_list.GetCount());
                                Screenshot("spacing-dialog");
                                // Read once before typing, so both typed values count from the
                                // original spacing and the second is 10.0 above it, not 15.0.
                                const double spacing = dlg.m_lineSpacing;
                                CString text;
                                text.Format("%.1lf", spacing + 5.0);
                                Type(dlg, CQSNSpacingDlg::kLineSpacingEdit, text);
                                typedTop = NextLineTop();
                                // Typing again replaces the preview: one open action only.
                                text.Format("%.1lf", spacing + 10.0);
                                Type(dlg, CQSNSpacingDlg::kLineSpacingEdit, text);
                                EXPECT_GT(NextLineTop(), typedTop);
                            },
                            IDCANCEL));
    // The first typed value already moved the next line while the dialog was up; the layout, and
    // not just the stored number, must be back after Cancel.
    EXPECT_GT(typedTop, top);
    EXPECT_EQ(top, NextLineTop());
    EXPECT_TRUE(SameBytes(before, doc.Save()));
    // A cancelled preview leaves no undo step behind.
    EXPECT_EQ(0u, doc.history.GetCount());
}

TEST_F(SpacingDlgTest, SteppingKeepsOneStepWithTheFinalValues)
{
    const std::vector<BYTE> before = doc.Save();
    const int oldSpacing = doc.Line()->GetFirstSystem()->GetFavSysParam(0);
    EXPECT_EQ(IDCANCEL, Run(
                            [&](CQSNSpacingDlg& dlg) {
                                Type(dlg, CQSNSpacingDlg::kLineSpacingEdit, "20.0");
                                Type(dlg, CQSNSpacingDlg::kLineSpacingEdit, "30.0");
                                // Stepping to the next line closes the open action and keeps it as
                                // one step, so the Cancel that ends Run cannot take it back.
                                dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEMFPrevNextDialog::kNextLine, BN_CLICKED), 0);
                                AfxPumpPending();
                                // Lines this far apart leave one a page: the next line is on the next page.
                                EXPECT_EQ(1, doc.controller->GetPageIndex() + doc.controller->GetLineIndex());
                                // Cancel now takes back only what was done on this line.
                            },
                            IDCANCEL));
    ASSERT_EQ(1u, doc.history.GetCount());
    EXPECT_EQ(CQSNSpacingDlg::kActionLabel, doc.history.GetUndoLabelId());
    // Looked up by index because the controller has moved on and doc.Line() is no longer the line
    // that was edited.
    const CSystem* first = doc.Grid()->GetSystem(0);
    // The last typed value counts: 30.0 * 914.4 = 27432 units, with no separate step for 20.0.
    EXPECT_EQ(CQSNSpacingDlg::ToUnits(30.0), first->GetFavSysParam(0));
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(oldSpacing, doc.Grid()->GetSystem(0)->GetFavSysParam(0));
    EXPECT_TRUE(SameBytes(before, doc.Save()));
}

TEST_F(SpacingDlgTest, EditingARowChangesThatStaffOnlyAndSpinsStayInRange)
{
    const std::vector<BYTE> before = doc.Save();
    const int secondAbove = doc.Line()->GetLineStaff(1)->GetSpaceAbove();
    EXPECT_EQ(IDOK, Run([&](CQSNSpacingDlg& dlg) {
        // A failed ASSERT in here leaves just the lambda; Run still presses its button, so the
        // modal loop ends.
        ASSERT_TRUE(dlg.BeginRowEdit(0, 3));
        EXPECT_TRUE(dlg.GetDlgItem(CQSNSpacingDlg::kAboveEdit)->IsWindowVisible());
        EXPECT_TRUE(dlg.GetDlgItem(CQSNSpacingDlg::kAboveSpin)->IsWindowVisible());
        Screenshot("spacing-dialog-row-edit");
        Type(dlg, CQSNSpacingDlg::kAboveEdit, "25.0");
        // The row edit reaches the score at once, as 25.0 * 914.4 = 22860 units, while the second
        // staff keeps its value.
        EXPECT_EQ(CQSNSpacingDlg::ToUnits(25.0), doc.Line()->GetLineStaff(0)->GetSpaceAbove());
        EXPECT_EQ(secondAbove, doc.Line()->GetLineStaff(1)->GetSpaceAbove());
        // A spin arrow past either end writes the end of the range.
        struct Delta {
            int spin;
            int pos;
            int delta;
            int edit;
            const char* text;
        };
        // Positions are the shown number without its decimal point. 1000 + 5 stops at 1000, shown
        // as 100.0; 1 - 3 stops at 1, shown as 0.1; 99 + 4 stops at 100, shown as 10.0, though
        // other tests type 25.0 and 30.0 into that edit. The last row is a plain step inside the
        // range: 150 + 1 gives 1.51.
        const Delta deltas[] = {
            {CQSNSpacingDlg::kAboveSpin, 1000, 5, CQSNSpacingDlg::kAboveEdit, "100.0"},
            {CQSNSpacingDlg::kAboveSpin, 1, -3, CQSNSpacingDlg::kAboveEdit, "0.1"},
            {CQSNSpacingDlg::kOffsetSpin, -3200, -10, CQSNSpacingDlg::kOffsetEdit, "-3200"},
            {CQSNSpacingDlg::kLineSpacingSpin, 99, 4, CQSNSpacingDlg::kLineSpacingEdit, "10.0"},
            {CQSNSpacingDlg::kDistanceSpin, 150, 1, CQSNSpacingDlg::kDistanceEdit, "1.51"},
        };
        for (const Delta& d : deltas) {
            // The notification is built by hand: iPos is the position before the step and iDelta
            // the proposed change, so the starting point does not depend on where the real spin
            // stands.
            NMUPDOWN change;
            change.hdr.hwndFrom = dlg.GetDlgItem(d.spin)->m_hWnd;
            change.hdr.idFrom = static_cast<UINT_PTR>(d.spin);
            change.hdr.code = UDN_DELTAPOS;
            change.iPos = d.pos;
            change.iDelta = d.delta;
            dlg.SendMessage(WM_NOTIFY, static_cast<WPARAM>(d.spin), reinterpret_cast<LPARAM>(&change));
            EXPECT_EQ(CString(d.text), Text(dlg, d.edit)) << d.spin;
        }
        // OK with the editor open only closes it.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_FALSE(dlg.GetDlgItem(CQSNSpacingDlg::kAboveEdit)->IsWindowVisible());
        EXPECT_TRUE(dlg.m_hWnd != nullptr);
    }));
    // The typed value and the spin steps together make one undo step.
    ASSERT_EQ(1u, doc.history.GetCount());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_TRUE(SameBytes(before, doc.Save()));
}

TEST_F(SpacingDlgTest, ApplyReachesTheEndOfThePartOrTheWholePart)
{
    for (int scope : {0, 1}) {
        SCOPED_TRACE(scope);
        // A new score for each scope, so the old spacing and the history count do not carry over
        // from the previous pass.
        LineScoreDocument fresh;
        ASSERT_TRUE(fresh.ok);
        ASSERT_TRUE(fresh.controller->GoTo(1, 2));  // a line after the part's first bar
        const int firstBar = fresh.Line()->GetFirstSystem()->GetIndex();
        // The line must start after system 0, or there would be no earlier system to tell the two
        // scopes apart.
        ASSERT_GT(firstBar, 0);
        const int oldSpacing = fresh.Grid()->GetSystem(0)->GetFavSysParam(0);
        // Run is tied to doc, so the dialog is set up here on the fresh score instead.
        CQSNSpacingDlg dlg(&frame);
        dlg.m_pController = fresh.controller.get();
        WhenUp([&] {
            dlg.m_list.SetCurSel(0);
            Type(dlg, CQSNSpacingDlg::kLineSpacingEdit, "25.0");
            dlg.SetComboSelById(CQSNSpacingDlg::kScope, scope);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEMFPrevNextDialog::kApply, BN_CLICKED), 0);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        CSystemManager* grid = fresh.Grid();
        const int wanted = CQSNSpacingDlg::ToUnits(25.0);
        // Scope 0 works from the current line onward and leaves system 0 as it was; scope 1
        // reaches back to it.
        EXPECT_EQ(scope == 1 ? wanted : oldSpacing, grid->GetSystem(0)->GetFavSysParam(0));
        EXPECT_EQ(wanted, grid->GetSystem(firstBar)->GetFavSysParam(0));
        EXPECT_EQ(wanted, grid->GetLastSystem()->GetFavSysParam(0));
        // Apply has already closed the action, so the OK after it adds no second step.
        EXPECT_EQ(1u, fresh.history.GetCount());
    }
}

}  // namespace

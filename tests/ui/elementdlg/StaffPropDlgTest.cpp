// The staff dialog: its staff-type table, the enabling rules, the measures range, the question
// before a staff loses its visibility and the percussion map editor's hook.
#include "ElementDlgFixture.h"

#include "ui/elementdlg/DrumSetDlg.h"
#include "ui/elementdlg/StaffPropDlg.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/MessageBoxDialog.h"

namespace staff_prop_dlg_test {

namespace {

using elementdlgtest::ElementDlgTest;
using Dlg = CStaffPropDlg;

// Finds a row by line count, spacing, extra value and kind together, so each value has to take
// part in the match. The rows 5/32768/0 differ only in kind and give 0, 9 and 2 for kinds 0, 1 and
// 2; the rows 3/32770 with kind 1 differ only in the extra value and give 6 for 2 and 7 for 0.
// Seven lines with kind 2 give 0, the index that the plain five-line row has too, so a result of 0
// alone does not prove that the four values were those of type 0.
TEST_F(ElementDlgTest, StaffTypeIsFoundByItsFourValues)
{
    const struct {
        int lines, spacing, extra, kind, index;
    } rows[] = {
        {5, 32768, 0, 0, 0}, {6, 32767, 0, 2, 1}, {-1, 32769, 0, 2, 4}, {3, 32770, 2, 1, 6},
        {3, 32770, 0, 1, 7}, {5, 32768, 0, 1, 9},  {5, 32768, 0, 2, 2},  {7, 32768, 0, 2, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.index, Dlg::FindStaffType(row.lines, row.spacing, row.extra, row.kind))
            << row.lines << " " << row.spacing << " " << row.extra << " " << row.kind;
}

// Runs one script over five staffs and compares which controls are enabled at the end. The two
// custom TAB rows differ only in the last untick: Hide Staff stays enabled after it, because the
// type has been edited, while the fingering conversion and the custom TAB setup go back to
// disabled, because they also need the check.
TEST_F(ElementDlgTest, StaffDialogEnablesByTypeAndChecks)
{
    struct Row {
        const char* name;
        int initialType;
        int applyType;  // check 2009
        int chosenType;
        bool uncheckAfter;  // "Apply staff type" cleared again after choosing
        // Expected enabled state of the four controls once the script has made its choices. Show
        // Staff has no column because it has to be enabled in every row.
        bool hide, convert, percussion, customTab;
    };
    const Row rows[] = {
        // A tablature staff opens with its type edited: Hide Staff is offered.
        {"tab-staff", 1, 0, 1, false, true, false, false, false},
        {"melody-staff", 0, 0, 0, false, false, false, false, false},
        // Custom TAB without "Apply staff type" leaves its setup disabled.
        {"custom-tab-unapplied", 0, 1, 4, true, true, false, false, false},
        {"custom-tab-applied", 0, 1, 4, false, true, true, false, true},
        {"percussion", 0, 1, 6, false, true, false, true, false},
    };
    for (const Row& row : rows) {
        Dlg dlg;
        dlg.m_strPartName = "Violin I";
        dlg.m_nStaffType = row.initialType;
        dlg.m_bVisibility = 1;
        // Opens with 0, the value for hiding, so that a ticked Show button for type 0 proves the
        // dialog overrode the value instead of just displaying it.
        dlg.m_nHideOrShow = 0;
        Run<Dlg>(dlg, [&](Dlg& d) {
            EXPECT_STREQ("Violin I", Text(d, Dlg::kPartName));
            EXPECT_STREQ("Entire part", SelectedText(d, Dlg::kApplyTo));
            if (row.initialType == 0) {
                EXPECT_TRUE(Checked(d, Dlg::kShow)) << row.name;  // forced while the type is not edited
            }
            if (row.applyType)
                Toggle(d, Dlg::kApplyStaffType);
            // The type list follows the check alone, so this has to be read before the check may
            // be cleared again further down.
            EXPECT_EQ(row.applyType != 0, Enabled(d, Dlg::kStaffType)) << row.name;
            // Rows that keep their type skip the list. They are the same rows that leave "Apply
            // staff type" clear, so the script does not choose from a disabled list.
            if (row.chosenType != row.initialType)
                Choose(d, Dlg::kStaffType, row.chosenType);
            if (row.uncheckAfter)
                Toggle(d, Dlg::kApplyStaffType);
            EXPECT_EQ(row.hide, Enabled(d, Dlg::kHide)) << row.name;
            EXPECT_TRUE(Enabled(d, Dlg::kShow)) << row.name;
            EXPECT_EQ(row.convert, Enabled(d, Dlg::kConvertFingerings)) << row.name;
            EXPECT_EQ(row.percussion, Enabled(d, Dlg::kPercussionMap)) << row.name;
            EXPECT_EQ(row.customTab, Enabled(d, Dlg::kCustomTab)) << row.name;
            EXPECT_FALSE(Enabled(d, Dlg::kMeasures)) << row.name;
            // The measures field depends only on its own check, whatever the staff type, so it
            // goes from disabled to enabled in every row.
            Toggle(d, Dlg::kSetMeasures);
            EXPECT_TRUE(Enabled(d, Dlg::kMeasures)) << row.name;
            Screenshot(d, (std::string("staff-") + row.name).c_str());
            Press(d, IDCANCEL);
        });
    }
}

// The order of the two choices decides the result. In the test above, choosing a type makes Hide
// Staff available; here "apply to" changes first, and the same kind of choice leaves m_bTypeEdited
// false and Show ticked. The chosen type is still returned as 2, so the flag governs the
// visibility buttons and not whether the type is taken.
TEST_F(ElementDlgTest, ApplyToChangedFirstKeepsHideStaffOff)
{
    Dlg dlg;
    dlg.m_bVisibility = 1;
    Run<Dlg>(dlg, [&](Dlg& d) {
        // Has to stay ahead of the type choice: with the two swapped, the type would already count
        // as edited.
        Choose(d, Dlg::kApplyTo, Dlg::APPLY_ALL_PARTS);
        Toggle(d, Dlg::kApplyStaffType);
        Choose(d, Dlg::kStaffType, 2);
        EXPECT_FALSE(Enabled(d, Dlg::kHide));
        EXPECT_TRUE(Checked(d, Dlg::kShow));
        Press(d, IDOK);
    });
    EXPECT_TRUE(dlg.m_bApplyToChanged);
    EXPECT_FALSE(dlg.m_bTypeEdited);
    EXPECT_EQ(Dlg::APPLY_ALL_PARTS, dlg.m_nApplyTo);
    EXPECT_EQ(2, dlg.m_nStaffType);
    EXPECT_EQ(1, dlg.m_nHideOrShow);
}

TEST_F(ElementDlgTest, MeasuresPerLineOutsideOneToTwentyKeepsTheDialogOpen)
{
    AfxRemoveMessageBoxDialog();  // the range message is answered at once and recorded
    Dlg dlg;
    Run<Dlg>(dlg, [&](Dlg& d) {
        Toggle(d, Dlg::kSetMeasures);
        // One above the upper limit. The refused OK has to leave the dialog up with its field
        // editable, because the script then corrects the value in the same run.
        Type(d, Dlg::kMeasures, "21");
        Press(d, IDOK);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_FALSE(CMessageBoxService::Instance().Shown().empty());
        // The limit itself is accepted, so the second OK closes the dialog and 20 reaches
        // m_nMeasuresPerLine.
        Type(d, Dlg::kMeasures, "20");
        Press(d, IDOK);
    });
    EXPECT_EQ(20, dlg.m_nMeasuresPerLine);
    EXPECT_EQ(1, dlg.m_bSetMeasures);
}

TEST_F(ElementDlgTest, HidingAVisibleStaffAsksFirst)
{
    // Each row is an answer to the question, the dialog's result and the setting expected
    // afterwards. The row with the tick has to stay last: it leaves the setting off, and the quiet
    // dialog after the loop relies on that.
    const struct {
        bool yes, tick;
        INT_PTR result;
        bool askAfter;
    } rows[] = {{false, false, IDCANCEL, true}, {true, false, IDOK, true}, {true, true, IDOK, false}};
    for (const auto& row : rows) {
        // The setting outlives a dialog, so it is turned on again for each row.
        settings.SetBool(Dlg::kAskBeforeHiding, true);
        Dlg dlg;
        dlg.m_nStaffType = 1;  // a tablature: its type counts as edited, so Hide Staff may be chosen
        dlg.m_bVisibility = 1;
        // Set by the script of the question. Without it the test could pass although no question
        // came up, since the checks inside that script would simply not run.
        bool asked = false;
        const INT_PTR result = Run<Dlg>(dlg, [&](Dlg& d) {
            Toggle(d, Dlg::kHide);
            ASSERT_TRUE(Checked(d, Dlg::kHide));
            // Queued before OK is sent, because the send does not return until the question has
            // been answered.
            WhenUp([&] {
                auto* box = dynamic_cast<CCheckedMessageBox*>(CWnd::GetActiveWindow());
                // Guards the uses of box below. A failed ASSERT in a lambda returns from that
                // lambda only, so the code after the send still runs.
                ASSERT_NE(nullptr, box);
                asked = true;
                EXPECT_STREQ("Do not display this information in the future", Text(*box, CCheckedMessageBox::kCheck));
                if (row.tick)
                    Toggle(*box, CCheckedMessageBox::kCheck);
                Press(*box, row.yes ? IDOK : IDCANCEL);
            });
            // Sent, not clicked: the question's script must wait for the question's own loop.
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // After No the staff dialog is still running and has to be cancelled here, which is
            // where the IDCANCEL of the first row comes from. After Yes it has already ended with
            // IDOK, so nothing more is pressed.
            if (!row.yes) {
                EXPECT_TRUE(d.IsWindowVisible());  // No keeps the dialog open
                Press(d, IDCANCEL);
            }
        });
        EXPECT_TRUE(asked);
        EXPECT_EQ(row.result, result);
        EXPECT_EQ(row.askAfter, settings.GetBool(Dlg::kAskBeforeHiding));
    }

    // With the question turned off the dialog closes at once.
    Dlg quiet;
    // Type 1 counts as edited, so the 0 in m_nHideOrShow is not forced back to Show and OK really
    // does hide the staff.
    quiet.m_nStaffType = 1;
    quiet.m_bVisibility = 1;
    quiet.m_nHideOrShow = 0;
    EXPECT_EQ(IDOK, Run<Dlg>(quiet, [&](Dlg& d) { Press(d, IDOK); }));
    EXPECT_EQ(0, quiet.m_nHideOrShow);
}

// A staff dialog whose percussion map editor changes one cell.
class CMapEditingStaffDlg : public CStaffPropDlg {
public:
    // Stays -1 if the hook is not called, a value that no row expects.
    int lines = -1;

protected:
    // Stands in for the editor window. Returning true reports a change, which makes the dialog set
    // m_bDrumMapChanged and take over the cleared map on OK.
    bool EditPercussionMap(CDrumMap& map, int lineCount) override
    {
        lines = lineCount;
        map.Clear();
        return true;
    }
};

// Counts the cells that are not 0. An emptied map gives 0, and an unchanged one gives the same
// count as before, which is how the test below tells the two apart.
int FilledCells(const CDrumMap& map)
{
    int filled = 0;
    for (int row = 0; row < CDrumMap::kRows; ++row)
        for (int column = 0; column < CDrumMap::kPositions; ++column)
            filled += map.Get(row, column) != 0 ? 1 : 0;
    return filled;
}

TEST_F(ElementDlgTest, PercussionMapIsEditedOnACopyForTheTypesLineCount)
{
    // The hook's line count is not always the first value of the type's entry: type 6 is found
    // above by 3 lines with an extra value of 2 and hands over 2, while type 7, with 3 lines and
    // an extra value of 0, hands over 3.
    const struct {
        int type, lines;
    } rows[] = {{6, 2}, {7, 3}, {5, 1}};
    for (const auto& row : rows) {
        CMapEditingStaffDlg dlg;
        dlg.m_nStaffType = row.type;
        Run<CMapEditingStaffDlg>(dlg, [&](CMapEditingStaffDlg& d) {
            Press(d, Dlg::kPercussionMap);
            Press(d, IDOK);
        });
        EXPECT_EQ(row.lines, dlg.lines) << row.type;
        EXPECT_EQ(1, dlg.m_bDrumMapChanged);
        EXPECT_EQ(0, FilledCells(dlg.m_drumMap));
    }
    // The base dialog opens the drum set editor at the type's line count; Cancel there keeps the map.
    Dlg plain;
    plain.m_nStaffType = 6;
    const int before = FilledCells(plain.m_drumMap);
    // A new dialog has to start with a filled map; otherwise the cleared count of 0 above and the
    // unchanged count below would prove nothing.
    EXPECT_GT(before, 0);
    Run<Dlg>(plain, [&](Dlg& d) {
        WhenUp([] {
            auto* drums = dynamic_cast<CDrumSetDlg*>(CWnd::GetActiveWindow());
            ASSERT_NE(nullptr, drums);
            EXPECT_EQ(2, drums->Surface().Lines());
            drums->EndDialog(IDCANCEL);
        });
        // The send returns only after the drum set editor has closed, so the OK that follows goes
        // to the staff dialog. Its script is queued first for that reason.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kPercussionMap, BN_CLICKED),
                      reinterpret_cast<LPARAM>(d.GetDlgItem(Dlg::kPercussionMap)->GetSafeHwnd()));
        Press(d, IDOK);
    });
    // OK on the staff dialog does not turn a cancelled map edit into a change.
    EXPECT_EQ(0, plain.m_bDrumMapChanged);
    EXPECT_EQ(before, FilledCells(plain.m_drumMap));
}

}  // namespace

}  // namespace staff_prop_dlg_test

// The custom tablature editor: string rows follow the count, the matching template is named after a
// pause in the pitch lists, templates load and save through their dialogs, and OK or Cancel decide
// what the caller gets.
#include "ElementDlgFixture.h"

#include "library/data/LibraryFolders.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/WinThread.h"
#include "ui/elementdlg/CustTabDlg.h"
#include "ui/elementdlg/StaffPropDlg.h"
#include "ui/elementdlg/TemplateDlgs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using elementdlgtest::ElementDlgTest;
using elementdlgtest::UserFolderDlgTest;

// A user data folder of its own for each test.
class CustTabDlgTest : public UserFolderDlgTest {
protected:
    CustTabDlgTest() : UserFolderDlgTest("custtab_") {}
    std::string UserFile() const { return UserFileBytes(kTabTemplatesFile); }
    // The list runs downwards from pitch 127 at index 0, so index 51 is pitch 76. Strings count
    // from 1, while the control ids and the pitches array count from 0.
    static int Pitch(const CDialog& d, int string) { return 127 - Selected(d, CCustTabDlg::kFirstPitch + string - 1); }

    // Runs the script on the dialog of type T that the button opens: the button's command is sent
    // at once, so the script waits in the queue until the new dialog's loop takes it.
    template <class T> void OpenWith(CDialog& owner, int button, std::function<void(T&)> script)
    {
        // The lambda keeps its own copy of the script, since it runs later from the queue.
        WhenUp([script] {
            auto* dlg = dynamic_cast<T*>(CWnd::GetActiveWindow());
            ASSERT_NE(nullptr, dlg) << "the dialog did not come up";
            script(*dlg);
        });
        // SendMessage returns only once the opened dialog has closed, so the lines after OpenWith
        // already see its result.
        owner.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                          reinterpret_cast<LPARAM>(owner.GetDlgItem(button)->GetSafeHwnd()));
    }

};

TEST_F(CustTabDlgTest, CountShowsItsRowsAndKeepsTheHiddenPitches)
{
    CCustTabDlg dlg;
    // A sixth string of 40 fits no template, so the name starts empty. The seventh pitch lies
    // beyond the default count of six and its row starts hidden.
    dlg.m_tuning.pitches[5] = 40;
    dlg.m_tuning.pitches[6] = 47;
    Run<CCustTabDlg>(dlg, [&](CCustTabDlg& d) {
        EXPECT_STREQ("", Text(d, CCustTabDlg::kTemplateName));
        EXPECT_EQ(127 - 76, Selected(d, CCustTabDlg::kFirstPitch));
        EXPECT_TRUE(Shown(d, CCustTabDlg::kFirstPitch + 5));
        EXPECT_FALSE(Shown(d, CCustTabDlg::kFirstPitch + 6));
        Screenshot(d, "custom-tab");
        // Counts outside 1 to 20 are clamped and the box shows the corrected number: 25 becomes 20
        // and 0 becomes 1. The last step returns to six rows for the checks below.
        const struct {
            const char* typed;
            int count;
        } steps[] = {{"3", 3}, {"7", 7}, {"25", 20}, {"0", 1}, {"6", 6}};
        for (const auto& step : steps) {
            Type(d, CCustTabDlg::kCount, step.typed);
            for (int i = 0; i < 20; ++i) {
                EXPECT_EQ(i < step.count, Shown(d, CCustTabDlg::kFirstPitch + i)) << step.typed << " row " << i;
                EXPECT_EQ(i < step.count, Shown(d, CCustTabDlg::kFirstNumber + i)) << step.typed << " row " << i;
            }
            EXPECT_EQ(step.count, Number(d, CCustTabDlg::kCount)) << step.typed;
        }
        // Both rows were hidden at count 3, and string 7 is hidden again now, yet their pitches
        // are unchanged.
        EXPECT_EQ(40, Pitch(d, 6));
        EXPECT_EQ(47, Pitch(d, 7));
        Choose(d, CCustTabDlg::kFirstPitch + 5, 127 - 52);
        // A picked pitch is looked up only after the delay, so the test clock has to move and the
        // pending messages be pumped before the name changes.
        clock.Advance(CCustTabDlg::kLookupDelay);
        AfxPumpPending();
        EXPECT_STREQ("Guitar standard", Text(d, CCustTabDlg::kTemplateName));
        // A typed count needs no clock step here. The hidden 47 becomes the seventh string and
        // completes the match.
        Type(d, CCustTabDlg::kCount, "7");
        EXPECT_STREQ("7-string guitar", Text(d, CCustTabDlg::kTemplateName));
        Press(d, IDOK);
    });
    EXPECT_EQ(7, dlg.m_tuning.count);
    EXPECT_EQ(52, dlg.m_tuning.pitches[5]);
}

TEST_F(CustTabDlgTest, QuickPicksAreLookedUpOnceAfterThePause)
{
    CCustTabDlg dlg;
    dlg.m_tuning.count = 4;
    Run<CCustTabDlg>(dlg, [&](CCustTabDlg& d) {
        // Opening the dialog may already have caused lookups, so only the difference is checked.
        const int before = d.LookupCount();
        const int bass[] = {55, 50, 45, 40};
        for (int i = 0; i < 4; ++i) {
            Choose(d, CCustTabDlg::kFirstPitch + i, 127 - bass[i]);
            // Each pick restarts the wait. Stopping one tick short four times adds up to far more
            // than one delay, and still no lookup runs.
            clock.Advance(CCustTabDlg::kLookupDelay - 1);
            AfxPumpPending();
        }
        EXPECT_EQ(before, d.LookupCount());
        clock.Advance(1);
        AfxPumpPending();
        // More time without a pick must not bring a second lookup.
        clock.Advance(1000);
        AfxPumpPending();
        EXPECT_EQ(before + 1, d.LookupCount());
        EXPECT_STREQ("4-string bass", Text(d, CCustTabDlg::kTemplateName));
        Press(d, IDCANCEL);
    });
    // String 1 was set to 55 in the cancelled dialog, and the standard tuning must still begin
    // with 76.
    EXPECT_EQ(tagTabTuning::StandardGuitar().pitches[0], 76);
}

TEST_F(CustTabDlgTest, SavedTemplateHidesTheBuiltInOneAndLoadsBack)
{
    CCustTabDlg dlg;
    Run<CCustTabDlg>(dlg, [&](CCustTabDlg& d) {
        EXPECT_STREQ("Guitar standard", Text(d, CCustTabDlg::kTemplateName));
        // Cutting the count to four leaves 76 71 67 62, which is what gets saved below.
        Type(d, CCustTabDlg::kCount, "4");
        // An empty name keeps the save dialog open; the typed name is trimmed.
        OpenWith<CSaveTemplateDlg>(d, CCustTabDlg::kSave, [&](CSaveTemplateDlg& dlgSave) {
            CSaveTemplateDlg* save = &dlgSave;
            Type(*save, CSaveTemplateDlg::kName, "   ");
            Press(*save, IDOK);
            EXPECT_TRUE(save->IsWindowVisible());
            Screenshot(*save, "save-template");
            Type(*save, CSaveTemplateDlg::kName, " Guitar standard ");
            Press(*save, IDOK);
        });
        EXPECT_STREQ("Guitar standard", Text(d, CCustTabDlg::kTemplateName));
        // The saved four-string tuning has taken over the name, so the six-string pitches no
        // longer match a template.
        Type(d, CCustTabDlg::kCount, "6");
        EXPECT_STREQ("", Text(d, CCustTabDlg::kTemplateName));
        OpenWith<CLoadTemplateDlg>(d, CCustTabDlg::kLoad, [&](CLoadTemplateDlg& dlgLoad) {
            CLoadTemplateDlg* load = &dlgLoad;
            EXPECT_STREQ("4-string bass", SelectedText(*load, CLoadTemplateDlg::kList));
            Screenshot(*load, "load-template");
            auto* list = dynamic_cast<CComboBox*>(load->GetDlgItem(CLoadTemplateDlg::kList));
            // Choose takes an index, so the entry is found by its exact text; -1 searches from the
            // top of the list.
            Choose(*load, CLoadTemplateDlg::kList, list->FindStringExact(-1, "Ukulele"));
            Press(*load, IDOK);
        });
        EXPECT_EQ(4, Number(d, CCustTabDlg::kCount));
        EXPECT_EQ(81, Pitch(d, 1));
        EXPECT_EQ(79, Pitch(d, 4));
        EXPECT_FALSE(Shown(d, CCustTabDlg::kFirstPitch + 4));
        EXPECT_STREQ("Ukulele", Text(d, CCustTabDlg::kTemplateName));
        Press(d, IDOK);
    });
    // A line holds the name with underscores for spaces, the count, then that many pitches.
    // Built-in templates are not written.
    EXPECT_EQ("Guitar_standard 4 76 71 67 62\n", UserFile());
    EXPECT_EQ(4, dlg.m_tuning.count);
    EXPECT_EQ(81, dlg.m_tuning.pitches[0]);
    // A fresh store has to read the file, which shows that the underscore turns back into a space
    // and that the user's entry wins over the built-in one.
    CTabTemplateStore store;
    store.LoadTabTemplates();
    ASSERT_NE(nullptr, store.Find("Guitar standard"));
    EXPECT_FALSE(store.Find("Guitar standard")->builtIn);
}

TEST_F(CustTabDlgTest, StaffDialogTakesTheTuningOnlyOnOk)
{
    // The staff dialog itself closes with OK both times, so only the answer in the tablature
    // dialog decides whether the tuning changes.
    for (const int answer : {IDOK, IDCANCEL}) {
        CStaffPropDlg dlg;
        dlg.m_nStaffType = CStaffPropDlg::kCustomTabType;
        dlg.m_bApplyStaffType = 1;
        Run<CStaffPropDlg>(dlg, [&](CStaffPropDlg& d) {
            EXPECT_TRUE(Enabled(d, CStaffPropDlg::kCustomTab));
            OpenWith<CCustTabDlg>(d, CStaffPropDlg::kCustomTab, [&](CCustTabDlg& dlgTab) {
                CCustTabDlg* tab = &dlgTab;
                Type(*tab, CCustTabDlg::kCount, "7");
                // The count is typed first because row 7 is hidden at six strings. Index 80 is
                // pitch 47.
                Choose(*tab, CCustTabDlg::kFirstPitch + 6, 127 - 47);
                Press(*tab, answer);
            });
            Press(d, IDOK);
        });
        EXPECT_EQ(answer == IDOK ? 7 : 6, dlg.m_tabTuning.count) << answer;
        // After Cancel both the count of 6 and the default seventh pitch of 64 remain, so no part
        // of the edit got through.
        EXPECT_EQ(answer == IDOK ? 47 : 64, dlg.m_tabTuning.pitches[6]) << answer;
    }
}

}  // namespace

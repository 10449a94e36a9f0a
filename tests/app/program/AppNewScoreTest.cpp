// File New through the new-score dialog: Cancel makes no document, every predefined type builds
// the score its template gives, the custom type the layout typed in, and the typed title and
// composer reach the score.
#include "AppTestSupport.h"

#include "app/program/Kantorel4Doc.h"
#include "app/settings/NewScoreSettings.h"
#include "app/settings/SystemTemplates.h"
#include "score/model/Part.h"
#include "score/model/SystemManager.h"

#include <fstream>
#include <iterator>

namespace appnewscore {

using apptest::AppFixture;
using apptest::NewScoreDialogScript;

// Each test stores a callback through NewScoreDialogScript() and then calls FileNew(), which runs
// the program's own command and hands back the document it added. The callback receives the dialog
// and acts as the user, through control texts and WM_COMMAND messages, so it has to be in place
// before FileNew(). What came out is judged by the bytes Saved() writes and reads back, or by the
// score model itself. SetUp starts the program with no file to open.
class AppNewScore : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
    }
    // File New; the new document, or null when none was made.
    CKantorel4Doc* FileNew()
    {
        // The count tells a new document from one already open: after a cancel, the last entry of
        // the list could be an older document, and on an empty list back() would be undefined.
        const int before = App().CountDocuments(1);
        App().OnFileNew();
        AfxPumpPending();
        const std::vector<CDocument*> docs = App().m_pScoreTemplate->GetDocuments();
        return App().CountDocuments(1) > before ? dynamic_cast<CKantorel4Doc*>(docs.back()) : nullptr;
    }
    static void Choose(CNewEmfDlg& dlg, int position)
    {
        static_cast<CComboBox*>(dlg.GetDlgItem(CNewEmfDlg::kTypeList))->SetCurSel(position);
        // SetCurSel does not notify the parent of a combo box, so the selection change a user's
        // pick would cause is sent by hand, with the list's id and code packed in WPARAM.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CNewEmfDlg::kTypeList, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(dlg.GetDlgItem(CNewEmfDlg::kTypeList)->GetSafeHwnd()));
    }
    static void Type(CNewEmfDlg& dlg, int id, const char* text) { dlg.SetDlgItemText(id, text); }
    std::string Saved(CKantorel4Doc& doc, const std::string& leaf)
    {
        const std::string path = Path("data/" + leaf);
        EXPECT_TRUE(doc.SaveCopy(path.c_str())) << leaf;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(AppNewScore, CancelMakesNoDocument)
{
    bool asked = false;
    NewScoreDialogScript() = [&](CNewEmfDlg& dlg) {
        // Shows that the dialog did run; a null from FileNew() alone would also fit a command that
        // did nothing.
        asked = dlg.IsNewDocument();
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_EQ(nullptr, FileNew());
    EXPECT_TRUE(asked);
    EXPECT_EQ(0, App().CountDocuments(1));
}

TEST_F(AppNewScore, EveryPredefinedTypeBuildsTheScoreOfItsTemplate)
{
    for (int type = 0; type < CNewScoreSettings::kCustomSystem; ++type) {
        SCOPED_TRACE(type);
        CNewScoreSettings chosen;
        NewScoreDialogScript() = [&](CNewEmfDlg& dlg) {
            Choose(dlg, type);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            // SendMessage returns only once the OK has been handled, so this copies the settings
            // as the dialog left them.
            chosen = dlg.m_settings;
        };
        CKantorel4Doc* doc = FileNew();
        ASSERT_NE(nullptr, doc);
        EXPECT_EQ(type, chosen.m_systemType);
        const std::string viaDialog = Saved(*doc, "dialog.qsn");
        doc->OnCloseDocument();

        // The reference: the dialog ends at once handing on the settings alone, with the staff
        // layout of the type's template (on Letter paper) and no page formats.
        NewScoreDialogScript() = [&](CNewEmfDlg& dlg) {
            dlg.m_settings = chosen;
            dlg.m_layout = CSystemTypeLayout();
            dlg.m_layout.LoadTemplate(CSystemTemplates(), chosen.m_systemType, 4);
            dlg.m_pageFormats = CPageFormatList();
            dlg.m_pageFormat = CPageFormat();
            dlg.EndDialog(IDOK);
        };
        CKantorel4Doc* reference = FileNew();
        ASSERT_NE(nullptr, reference);
        const std::string fromTemplate = Saved(*reference, "template.qsn");
        reference->OnCloseDocument();
        // Two failed saves would both read back empty and compare equal.
        EXPECT_FALSE(viaDialog.empty());
        // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
        EXPECT_TRUE(viaDialog == fromTemplate) << "the saved scores differ";
    }
}

TEST_F(AppNewScore, TheCustomTypeBuildsTheLayoutTypedAndTheTextsReachTheScore)
{
    NewScoreDialogScript() = [&](CNewEmfDlg& dlg) {
        Type(dlg, CNewEmfDlg::kTitle, "Night Song");
        Type(dlg, CNewEmfDlg::kComposer, "A. Writer");
        Choose(dlg, CNewScoreSettings::kCustomSystem);
        Type(dlg, CNewEmfDlg::kStaves, "3");
        Type(dlg, CNewEmfDlg::kLines, "2");
        Type(dlg, CNewEmfDlg::kBars, "5");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    };
    CKantorel4Doc* doc = FileNew();
    ASSERT_NE(nullptr, doc);
    CScore* score = doc->GetScorePtr();
    ASSERT_NE(nullptr, score);
    EXPECT_EQ(CString("Night Song"), score->GetTitle());
    EXPECT_EQ(CString("A. Writer"), score->GetComposer());
    ASSERT_EQ(1, score->GetPartCount());
    CSystemManager* grid = score->GetPart(0)->GetGrid();
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(3, grid->GetStaffCount());
    // The grid counts one system per bar, not per line: 2 lines of 5 bars give 10.
    EXPECT_EQ(2 * 5, grid->GetSystemCount());
}

}  // namespace appnewscore

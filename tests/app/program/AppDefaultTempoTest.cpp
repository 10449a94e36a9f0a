// "Set Default Tempo" in the program as started: the command reaches the score's document, the
// program's own seam runs the tempo dialog, and OK is one undo step that undoes to the saved
// bytes; Cancel leaves no step.
#include "AppTestSupport.h"

#include "app/program/Kantorel4Doc.h"
#include "ui/elementdlg/TempoDlg.h"

#include <iterator>

namespace {

using apptest::HeadlessAppFixture;

constexpr UINT kSetDefaultTempo = 32889;

class AppDefaultTempo : public HeadlessAppFixture {
protected:
    static CKantorel4Doc* ScoreDocument()
    {
        for (const auto& t : AfxGetDocManager()->GetTemplates())
            for (CDocument* doc : t->GetDocuments())
                if (auto* score = dynamic_cast<CKantorel4Doc*>(doc)) return score;
        return nullptr;
    }
    std::string Saved(CKantorel4Doc& doc, const std::string& leaf)
    {
        const std::string path = Path(leaf);
        EXPECT_TRUE(doc.SaveCopy(path.c_str())) << leaf;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sends the command as the menu does, the script answering the dialog once it is up; answers
    // whether the dialog came up.
    bool Run(const std::function<void(CTempoDlg&)>& script)
    {
        bool shown = false;
        dialogtest::CScriptWnd answer;
        answer.CreateEx(0, nullptr, "Tempo answer", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
        answer.RunWhenUp([&] {
            auto* dlg = dynamic_cast<CTempoDlg*>(CWnd::GetActiveWindow());
            if (!dlg) return;
            shown = true;
            script(*dlg);
        });
        App().m_pMainWnd->SendMessage(WM_COMMAND, MAKEWPARAM(kSetDefaultTempo, 0), 0);
        AfxPumpPending();
        answer.DestroyWindow();
        return shown;
    }
};

TEST_F(AppDefaultTempo, OkIsOneStepThatUndoesToTheSavedBytesAndCancelLeavesNone)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CKantorel4Doc* doc = ScoreDocument();
    ASSERT_NE(nullptr, doc);
    int unit = 0, dots = 0, bpm = 0;
    doc->GetScore()->GetDefaultTempo(unit, dots, bpm);
    ASSERT_NE(90, bpm);
    const std::string before = Saved(*doc, "before.qsn");
    const size_t steps = doc->GetHistory().GetCount();

    EXPECT_TRUE(Run([](CTempoDlg& dlg) {
        dlg.SetDlgItemText(CTempoDlg::kTempo, "90");
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    }));
    EXPECT_EQ(steps, doc->GetHistory().GetCount());
    EXPECT_EQ(before, Saved(*doc, "cancelled.qsn"));

    EXPECT_TRUE(Run([](CTempoDlg& dlg) {
        dlg.SetDlgItemText(CTempoDlg::kTempo, "90");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    }));
    int newUnit = 0, newBpm = 0;
    doc->GetScore()->GetDefaultTempo(newUnit, dots, newBpm);
    EXPECT_EQ(90, newBpm);
    EXPECT_EQ(unit, newUnit);
    ASSERT_EQ(steps + 1, doc->GetHistory().GetCount());
    const std::string after = Saved(*doc, "after.qsn");
    EXPECT_NE(before, after);
    ASSERT_TRUE(doc->GetHistory().Undo());
    EXPECT_EQ(before, Saved(*doc, "undone.qsn"));
    ASSERT_TRUE(doc->GetHistory().Redo());
    EXPECT_EQ(after, Saved(*doc, "redone.qsn"));
}

}  // namespace

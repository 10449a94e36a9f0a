// The system manager in the program: its template button runs the instrument templates dialog on
// a copy of the score's list; OK there is one undoable action on the score's list, Cancel changes
// nothing, and the system manager stays open over both.
#include "AppTestSupport.h"

#include "app/program/Kantorel4Doc.h"
#include "platform/ui/DocView.h"
#include "res/strings/StringIds.h"
#include "score/model/Score.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "ui/insttempldlg/InstrumentTemplatesDialog.h"
#include "ui/linedlg/SystemDlg.h"
#include "view/ScoreView.h"

#include <functional>
#include <sstream>
#include <string>

namespace sysmanagerapptest {

using apptest::AppFixture;

constexpr UINT kSystemManager = 32819;

std::string TextOf(const CInstrumentTemplateList& list)
{
    std::ostringstream out;
    list.WriteText(out);
    return out.str();
}

class AppSystemManager : public AppFixture {};

TEST_F(AppSystemManager, TheTemplateButtonEditsTheScoresTemplatesAsOneAction)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CDocument* document = App().m_pScoreTemplate->GetDocuments().front();
    auto* doc = dynamic_cast<CKantorel4Doc*>(document);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CKantorel4View*>(document->GetViews().front());
    ASSERT_NE(view, nullptr);
    CScore* score = doc->GetScore();
    const std::string before = TextOf(score->GetInstrumentTemplates());
    ASSERT_GT(score->GetInstrumentTemplates().GetCount(), 0);
    const size_t actions = doc->GetHistory().GetCount();

    // The answer to each dialog as it comes up: the system manager presses the button twice, the
    // templates dialog is cancelled the first time and renames its first template the second.
    dialogtest::CScriptWnd answer;
    ASSERT_TRUE(answer.CreateEx(0, nullptr, "Answer", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    std::vector<std::string> seen;
    std::function<void(bool)> templates = [&](bool ok) {
        auto* dlg = dynamic_cast<CInstrumentTemplatesDialog*>(CWnd::GetActiveWindow());
        if (!dlg) return;
        seen.push_back(ok ? "templates, OK" : "templates, Cancel");
        EXPECT_EQ(score->GetInstrumentTemplates().GetCount(), dlg->GetList().GetCount());
        dlg->m_templates.SetName(0, "Renamed");
        dlg->SendMessage(WM_COMMAND, ok ? IDOK : IDCANCEL);
    };
    answer.RunWhenUp([&] {
        auto* manager = dynamic_cast<CEMFSystemDlg*>(CWnd::GetActiveWindow());
        if (!manager) return;
        seen.push_back("system manager");
        CWnd* button = manager->GetDlgItem(CEMFSystemDlg::kTemplates);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsWindowEnabled());
        for (bool ok : {false, true}) {
            answer.RunWhenUp([&, ok] { templates(ok); });
            manager->SendMessage(WM_COMMAND, MAKEWPARAM(CEMFSystemDlg::kTemplates, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(button->m_hWnd));
            EXPECT_EQ(manager, CWnd::GetActiveWindow()) << "the system manager closed";
            if (!ok) {
                EXPECT_EQ(actions, doc->GetHistory().GetCount());
                EXPECT_EQ(before, TextOf(score->GetInstrumentTemplates()));
            }
        }
        manager->SendMessage(WM_COMMAND, IDCANCEL);
    });
    view->SendMessage(WM_COMMAND, MAKEWPARAM(kSystemManager, 0), 0);
    AfxPumpPending();
    answer.DestroyWindow();

    EXPECT_EQ(seen, (std::vector<std::string> {"system manager", "templates, Cancel", "templates, OK"}));
    ASSERT_EQ(actions + 1, doc->GetHistory().GetCount());
    EXPECT_EQ(static_cast<UINT>(IDS_CHANGE_SCORE_VOICES), doc->GetHistory().GetUndoLabelId());
    EXPECT_EQ(CString("Renamed"), CString(score->GetInstrumentTemplates().GetAt(0)->name));
    ASSERT_TRUE(doc->GetHistory().Undo());
    EXPECT_EQ(before, TextOf(score->GetInstrumentTemplates()));
}

}  // namespace sysmanagerapptest

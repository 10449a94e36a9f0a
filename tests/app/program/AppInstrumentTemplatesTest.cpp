// The voices command as the program runs it: the instrument templates dialog on a copy of the
// score's list, one undoable action on OK, nothing on Cancel.
#include "DocumentTestSupport.h"

#include "platform/ui/CommonDialogs.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "ui/insttempldlg/InstrumentTemplatesDialog.h"

#include <functional>
#include <sstream>
#include <string>

namespace {

using namespace doctest_support;

// Turns the whole list into text, so that two states compare by value in everything WriteText
// writes, not just by count or colour.
std::string TextOf(const CInstrumentTemplateList& list)
{
    std::ostringstream out;
    list.WriteText(out);
    return out.str();
}

class AppInstrumentTemplates : public AppDocument {
protected:
    void SetUp() override
    {
        AppDocument::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
        CCommonDialogAnswers::Instance().Clear();
    }
    void TearDown() override
    {
        // The queued answers live in a shared instance; one left over would be taken by a later
        // test.
        CCommonDialogAnswers::Instance().Clear();
        script.DestroyWindow();
        AppDocument::TearDown();
    }
    // The script is queued before the command is sent, because the command runs the dialog's modal
    // loop and returns only once body has closed it with IDOK or IDCANCEL.
    void RunVoices(CKantorel4Doc& doc, std::function<void(CInstrumentTemplatesDialog&)> body)
    {
        bool ran = false;
        script.RunWhenUp([&] {
            auto* dlg = dynamic_cast<CInstrumentTemplatesDialog*>(CWnd::GetActiveWindow());
            // This returns from the lambda alone; ran then stays false and the check at the end
            // fails too.
            ASSERT_NE(dlg, nullptr) << "no dialog came up";
            ran = true;
            body(*dlg);
        });
        doc.OnCmdMsg(ID_DOC_MODIFY_VOICES, CN_COMMAND, nullptr, nullptr);
        // Handles what is still posted while ran and body, which the script holds by reference,
        // exist.
        AfxPumpPending();
        EXPECT_TRUE(ran);
    }

    dialogtest::CScriptWnd script;
};

TEST_F(AppInstrumentTemplates, OkIsOneUndoableActionAndCancelChangesNothing)
{
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    CScore* score = doc->GetScore();
    const std::string before = TextOf(score->GetInstrumentTemplates());
    ASSERT_GT(score->GetInstrumentTemplates().GetCount(), 0);
    const size_t actions = doc->GetHistory().GetCount();

    CCommonDialogAnswers::Instance().PushColor(RGB(9, 8, 7));
    RunVoices(*doc, [&](CInstrumentTemplatesDialog& dlg) {
        EXPECT_EQ(score->GetInstrumentTemplates().GetCount(), dlg.GetList().GetCount());
        dlg.OnSwatchDoubleClick(CPoint(5, 2));
        // A second edit, made directly on the dialog's list; Cancel has to drop it along with the
        // colour.
        dlg.m_templates.SetName(0, "Renamed");
        dlg.SendMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(actions, doc->GetHistory().GetCount());
    EXPECT_EQ(before, TextOf(score->GetInstrumentTemplates()));

    CCommonDialogAnswers::Instance().PushColor(RGB(9, 8, 7));
    RunVoices(*doc, [&](CInstrumentTemplatesDialog& dlg) {
        dlg.OnSwatchDoubleClick(CPoint(5, 2));
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(actions + 1, doc->GetHistory().GetCount());
    EXPECT_EQ(doc->GetHistory().GetUndoLabelId(), static_cast<UINT>(IDS_CHANGE_SCORE_VOICES));
    // The point (5, 2) lies on the first template's swatch, so entry 0 takes the queued colour.
    EXPECT_EQ(RGB(9, 8, 7), score->GetInstrumentTemplates().GetAt(0)->color);
    ASSERT_TRUE(doc->GetHistory().Undo());
    EXPECT_EQ(before, TextOf(score->GetInstrumentTemplates()));
    ASSERT_TRUE(doc->GetHistory().Redo());
    EXPECT_EQ(RGB(9, 8, 7), score->GetInstrumentTemplates().GetAt(0)->color);
}

}  // namespace

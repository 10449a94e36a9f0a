// The update of a window's child controls through the command-update route.
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs one command-update pass over a window's child controls and checks what each control looks
// like afterwards. For each table row a fresh target and one button are made on a shared owner
// window, and UpdateDialogControls offers the button's id first to the owner's message map, then
// to the target's. A handler found on the way changes the button through its CCmdUI; with none
// found, the flag passed in decides whether a push button goes off. The display has to be set
// before the first window is created and cleared after the last is gone.
constexpr UINT ID_DISABLE = 2001;
constexpr UINT ID_CHECK = 2002;
constexpr UINT ID_TEXT = 2003;
constexpr UINT ID_NO_HANDLER_PUSH = 2004;
constexpr UINT ID_NO_HANDLER_CHECK = 2005;
constexpr UINT ID_OWN = 2006;
constexpr UINT ID_COMMAND_ONLY = 2007;

// The command target: update handlers for some ids and a command handler without an update one.
class CTarget : public CCmdTarget {
public:
    // Ids whose update handlers ran in this target; OnCommandOnly adds nothing, so that id leaves
    // the list empty.
    std::vector<UINT> asked;

protected:
    void OnUpdateDisable(CCmdUI* ui) { asked.push_back(ui->m_nID); ui->Enable(FALSE); }
    void OnUpdateCheck(CCmdUI* ui) { asked.push_back(ui->m_nID); ui->SetCheck(1); }
    void OnUpdateText(CCmdUI* ui) { asked.push_back(ui->m_nID); ui->SetText("Changed"); }
    // Does the opposite of the owner's handler for the same id, so a wrong routing order shows
    // both as a disabled button and as an entry in asked.
    void OnUpdateOwn(CCmdUI* ui) { asked.push_back(ui->m_nID); ui->Enable(FALSE); }
    void OnCommandOnly() {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTarget, CCmdTarget)
    ON_UPDATE_COMMAND_UI(ID_DISABLE, OnUpdateDisable)
    ON_UPDATE_COMMAND_UI(ID_CHECK, OnUpdateCheck)
    ON_UPDATE_COMMAND_UI(ID_TEXT, OnUpdateText)
    ON_UPDATE_COMMAND_UI(ID_OWN, OnUpdateOwn)
    ON_COMMAND(ID_COMMAND_ONLY, OnCommandOnly)
END_MESSAGE_MAP()

// The window whose controls are updated; it answers one id itself.
class COwnerWnd : public CWnd {
protected:
    void OnUpdateOwn(CCmdUI* ui) { ui->Enable(TRUE); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
    ON_UPDATE_COMMAND_UI(ID_OWN, OnUpdateOwn)
END_MESSAGE_MAP()

TEST(DialogControlsUpdate, HandlersActOnTheControlsAndOnlyPushButtonsLoseTheirState)
{
    display::CHeadlessDisplay display;
    AfxSetDisplay(&display);
    {
        // The inner scope ends the owner's life while the display is still set.
        COwnerWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        struct Row {
            const char* what;
            UINT id;
            DWORD style;
            bool disableIfNoHandler;
            bool enabled;
            int check;
            const char* text;
        };
        // The two ID_NO_HANDLER_PUSH rows differ only in the flag: true expects the button off,
        // false expects it on.
        const Row rows[] = {
            {"a handler disables", ID_DISABLE, BS_PUSHBUTTON, true, false, 0, "B"},
            {"a handler checks a check box", ID_CHECK, BS_AUTOCHECKBOX, true, true, 1, "B"},
            {"a handler sets the text", ID_TEXT, BS_PUSHBUTTON, false, true, 0, "Changed"},
            {"a push button without a handler goes off", ID_NO_HANDLER_PUSH, BS_PUSHBUTTON, true, false, 0, "B"},
            {"...only when asked", ID_NO_HANDLER_PUSH, BS_PUSHBUTTON, false, true, 0, "B"},
            {"a check box without a handler stays", ID_NO_HANDLER_CHECK, BS_AUTOCHECKBOX, true, true, 0, "B"},
            {"the window's own handler comes first", ID_OWN, BS_PUSHBUTTON, true, true, 0, "B"},
            {"a command handler keeps a push button on", ID_COMMAND_ONLY, BS_PUSHBUTTON, true, true, 0, "B"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            CTarget target;
            CButton button;
            ASSERT_TRUE(button.Create("B", WS_VISIBLE | row.style, CRect(10, 10, 90, 40), &owner, row.id));
            owner.UpdateDialogControls(&target, row.disableIfNoHandler);
            EXPECT_EQ(button.IsWindowEnabled() != FALSE, row.enabled);
            EXPECT_EQ(button.GetCheck(), row.check);
            CString text;
            button.GetWindowText(text);
            EXPECT_EQ(std::string(text), row.text);
            EXPECT_EQ(target.asked.empty(), row.id == ID_NO_HANDLER_PUSH || row.id == ID_NO_HANDLER_CHECK ||
                                                row.id == ID_OWN || row.id == ID_COMMAND_ONLY);
            // Gone before the next row, so that the next pass meets only its own button.
            button.DestroyWindow();
        }
        // Group boxes and statics (id 0xFFFF) are never asked.
        CTarget target;
        CButton group;
        ASSERT_TRUE(group.Create("G", WS_VISIBLE | BS_GROUPBOX, CRect(10, 10, 90, 40), &owner, 0xFFFF));
        // With TRUE an unhandled push button would go off; the group box must stay enabled.
        owner.UpdateDialogControls(&target, TRUE);
        EXPECT_TRUE(group.IsWindowEnabled());
        EXPECT_TRUE(target.asked.empty());
        group.DestroyWindow();
        owner.DestroyWindow();
    }
    AfxPumpPending();
    // The display is a local, so the global pointer is cleared before it dies.
    AfxSetDisplay(nullptr);
}

}  // namespace

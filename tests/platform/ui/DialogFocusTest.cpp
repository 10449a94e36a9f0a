// The keyboard and a modal dialog on the headless display: the dialog takes the focus when it shows
// (its first tab stop, or the control its initialisation chose) and the display's keyboard with it,
// the owner's control gets the focus back when it closes, and keys typed meanwhile reach neither the
// disabled owner nor its accelerators. Edit controls select all on Ctrl+A and type every printable
// character of the US layout.
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/ui/DialogFixture.h"
#include "tests/platform/ui/TwoFieldsDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dialog_focus_test {

namespace {

using namespace dialogtest;

constexpr UINT IDR_SAMPLE_MENU = 9100;  // res/ui/samples.ui: File menu, Ctrl+N and Shift+Del accelerators
constexpr UINT kIdEditCut = 57635;   // the sample accelerator Shift+Del

// The owner: a frame with the sample accelerators and an edit of its own that has the focus.
class COwnerFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    std::vector<UINT> keys;  // key and character messages that reached the frame itself

protected:
    void OnNew() { commands.push_back(ID_FILE_NEW); }
    void OnCut() { commands.push_back(kIdEditCut); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_KEYFIRST && message <= WM_KEYLAST)
            keys.push_back(message);
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwnerFrame, CFrameWnd)
    ON_COMMAND(ID_FILE_NEW, OnNew)
    ON_COMMAND(kIdEditCut, OnCut)
END_MESSAGE_MAP()

class DialogFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dialogtest::InstallDialogGround(display, clock));
        frame = new COwnerFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_SAMPLE_MENU));
        app.m_pMainWnd = frame;
        frame->MoveWindow(20, 20, 600, 400);
        frame->ShowWindow(SW_SHOW);
        ASSERT_TRUE(ownEdit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(10, 40, 200, 60), frame, 100));
        ownEdit.SetFocus();
        AfxPumpPending();
        ASSERT_EQ(ownEdit.m_hWnd, ::GetFocus());
    }
    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        dialogtest::RemoveDialogGround();
    }

    void Key(UINT vk) { dialogtest::PressKey(display, vk); }
    void WithKey(UINT modifier, UINT vk) { dialogtest::PressKeyWith(display, modifier, vk); }
    // Each character by the key the US layout types it with, Shift held where it needs it.
    void Type(const std::string& text)
    {
        for (char c : text) {
            const SHORT scan = VkKeyScan(c);
            ASSERT_GE(scan, 0) << "no key types '" << c << "'";
            if (scan & 0x100)
                WithKey(VK_SHIFT, static_cast<UINT>(scan & 0xFF));
            else
                Key(static_cast<UINT>(scan & 0xFF));
        }
    }
    static display::WindowId DisplayWindowOf(HWND h)
    {
        ui::WindowData* w = ui::WindowTable::Instance().Find(h);
        return w ? w->displayWindow : 0;
    }
    static int FocusId()
    {
        HWND f = ::GetFocus();
        return f ? CWnd::FromHandle(f)->GetDlgCtrlID() : -100;
    }

    CWinApp app{"DialogFocusTest"};
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    COwnerFrame* frame = nullptr;
    CEdit ownEdit;
};

TEST_F(DialogFocusTest, TheDialogTakesTheFocusAndTheKeyboardWhenItShows)
{
    struct Row {
        const char* what;
        int focusInInit;  // 0: the initialisation leaves the choice to the dialog
        int focused;
        bool firstGetsText;
    };
    const Row rows[] = {
        {"the first tab stop (the label has none)", 0, IDC_FIRST, true},
        {"the control the initialisation focused", IDC_SECOND, IDC_SECOND, false},
    };
    for (const Row& row : rows) {
        CTwoFieldsDlg dlg;
        dlg.focusInInit = row.focusInInit;
        int focused = -1;
        display::WindowId keyboard = 0;
        dlg.script = [&](CTwoFieldsDlg& d) {
            focused = FocusId();
            keyboard = display.GetActiveWindow();
            // Typed at once, with no click: the keys go to the focused control.
            Type("song");
            Key(VK_RETURN);
            EXPECT_EQ(keyboard, DisplayWindowOf(d.m_hWnd)) << row.what;
        };
        ASSERT_EQ(IDOK, dlg.DoModalIndirect(TwoFieldsTemplate())) << row.what;
        EXPECT_EQ(row.focused, focused) << row.what;
        EXPECT_NE(0u, keyboard) << row.what;
        EXPECT_EQ(row.firstGetsText ? "song" : "", std::string(dlg.first.GetString())) << row.what;
        EXPECT_EQ(row.firstGetsText ? "" : "song", std::string(dlg.second.GetString())) << row.what;
    }
}

TEST_F(DialogFocusTest, TheOwnersControlGetsTheFocusBackWhenTheDialogCloses)
{
    struct Row {
        const char* what;
        UINT key;
        INT_PTR result;
    };
    const Row rows[] = {{"Escape", VK_ESCAPE, IDCANCEL}, {"Enter", VK_RETURN, IDOK}};
    for (const Row& row : rows) {
        CTwoFieldsDlg dlg;
        bool ownerDisabled = false;
        dlg.script = [&](CTwoFieldsDlg&) {
            ownerDisabled = !frame->IsWindowEnabled();
            Key(row.key);
        };
        ASSERT_EQ(row.result, dlg.DoModalIndirect(TwoFieldsTemplate())) << row.what;
        AfxPumpPending();
        EXPECT_TRUE(ownerDisabled) << row.what;
        EXPECT_EQ(frame->m_hWnd, ::GetActiveWindow()) << row.what;
        EXPECT_EQ(ownEdit.m_hWnd, ::GetFocus()) << row.what;
        EXPECT_EQ(DisplayWindowOf(frame->m_hWnd), display.GetActiveWindow()) << row.what;
        // The keyboard is the owner's again.
        Type("x");
        CString text;
        ownEdit.GetWindowText(text);
        EXPECT_EQ("x", std::string(text.GetString())) << row.what;
        ownEdit.SetWindowText("");
    }
}

TEST_F(DialogFocusTest, KeysInTheDialogNeverReachTheDisabledOwnerOrItsAccelerators)
{
    CTwoFieldsDlg dlg;
    frame->keys.clear();
    dlg.script = [&](CTwoFieldsDlg&) {
        Type("abc");
        // The owner's accelerators: Ctrl+N (New) and Shift+Del (Cut). In the dialog's edit Shift+Del
        // cuts its selection instead.
        WithKey(VK_CONTROL, 'N');
        WithKey(VK_CONTROL, 'A');
        WithKey(VK_SHIFT, VK_DELETE);
        Type("d");
        Key(VK_RETURN);
    };
    ASSERT_EQ(IDOK, dlg.DoModalIndirect(TwoFieldsTemplate()));
    EXPECT_EQ("d", std::string(dlg.first.GetString()));
    EXPECT_TRUE(frame->commands.empty()) << "the owner ran command " << frame->commands.front();
    EXPECT_TRUE(frame->keys.empty()) << "a key message reached the owner";
    CString own;
    ownEdit.GetWindowText(own);
    EXPECT_EQ("", std::string(own.GetString()));
}

// Ctrl+A (its character, 1) selects the whole text of single-line and multi-line edits, as the
// system's edit control does from Windows 10 1809 on (single-line ones long before); what is typed
// next replaces it.
TEST_F(DialogFocusTest, CtrlASelectsAllInEditControls)
{
    struct Row {
        const char* what;
        int id;
        const char* text;
    };
    const Row rows[] = {
        {"single-line", IDC_FIRST, "old name.qsn"},
        {"multi-line", IDC_NOTES, "first line\r\nsecond line"},
    };
    for (const Row& row : rows) {
        CTwoFieldsDlg dlg;
        dlg.focusInInit = row.id;
        int start = -1, end = -1;
        CString after;
        dlg.script = [&](CTwoFieldsDlg& d) {
            CWnd* edit = d.GetDlgItem(row.id);
            edit->SetWindowText(row.text);
            edit->SendMessage(EM_SETSEL, 2, 2);
            WithKey(VK_CONTROL, 'A');
            DWORD from = 0, to = 0;
            edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
            start = static_cast<int>(from);
            end = static_cast<int>(to);
            Type("new");
            edit->GetWindowText(after);
            Key(VK_ESCAPE);
        };
        dlg.DoModalIndirect(TwoFieldsTemplate());
        EXPECT_EQ(0, start) << row.what;
        EXPECT_EQ(static_cast<int>(std::string(row.text).size()), end) << row.what;
        EXPECT_EQ("new", std::string(after.GetString())) << row.what;
    }
}

TEST_F(DialogFocusTest, EditsTypeEveryPrintableCharacterOfTheUsLayout)
{
    const std::string rows[] = {
        "abcdefghijklmnopqrstuvwxyz",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "0123456789 ",
        "`-=[]\\;',./",             // unshifted symbols
        "~!@#$%^&*()_+{}|:\"<>?",  // shifted symbols
    };
    for (const std::string& row : rows) {
        CTwoFieldsDlg dlg;
        dlg.script = [&](CTwoFieldsDlg&) {
            Type(row);
            Key(VK_RETURN);
        };
        ASSERT_EQ(IDOK, dlg.DoModalIndirect(TwoFieldsTemplate())) << row;
        EXPECT_EQ(row, std::string(dlg.first.GetString()));
    }
}

}  // namespace

}  // namespace dialog_focus_test

// The fixture of the song dialogs' tests: the program's resources on a headless display, a main
// window that runs a script once the next modal dialog is up, screenshots into the build tree,
// and notifications sent as the controls send them (the control's window in lParam).
#pragma once

#include "tests/platform/ui/DialogFixture.h"

#include <functional>
#include <string>

namespace songdlgtest {

class SongDialogTest : public dialogtest::DialogFixture {
protected:
    SongDialogTest() : DialogFixture({"SongDialogTest", CRect(0, 0, 640, 480), false, "song-dialogs"}) {}

public:
    INT_PTR Run(CDialog& dlg, std::function<void()> script)
    {
        frame.RunWhenUp(std::move(script));
        return dlg.DoModal();
    }
    static void Command(CDialog& dlg, int id, UINT code = BN_CLICKED)
    {
        CWnd* control = dlg.GetDlgItem(id);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control ? control->GetSafeHwnd() : nullptr));
    }
    using DialogFixture::Click;
    void Click(CDialog& dlg, int id) { Click(dlg.GetDlgItem(id)); }
    // A list's choice as the user makes it: selected, then the change notified.
    static void Choose(CDialog& dlg, int id, int index)
    {
        dlg.SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(index));
        Command(dlg, id, CBN_SELCHANGE);
    }
    static int Selected(CDialog& dlg, int id) { return static_cast<int>(dlg.SendDlgItemMessage(id, CB_GETCURSEL)); }
    // Characters typed into the focused control, key by key.
    void Keys(const std::string& keys)
    {
        for (char c : keys) {
            const UINT vk = (c >= 'a' && c <= 'z') ? static_cast<UINT>(c - 'a' + 'A') : static_cast<UINT>(c);
            dialogtest::PressKey(display, vk);
        }
    }
    static CString Text(CDialog& dlg, int id)
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text;
    }
    static bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static bool Checked(CDialog& dlg, int id) { return dlg.IsDlgButtonChecked(id) != 0; }
    static bool Focused(CDialog& dlg, int id) { return ::GetFocus() == dlg.GetDlgItem(id)->GetSafeHwnd(); }
};

}  // namespace songdlgtest

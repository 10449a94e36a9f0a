// The fixture of the score view's dialog tests: the program's resources on a headless display, a
// main window that runs a script once the next modal dialog is up, screenshots into the build
// tree and a check that no control leaves the dialog or cuts its text.
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"
#include "platform/ui/Wnd.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace scoredlgtest {

using dialogtest::CScriptWnd;

class ScoreDialogTest : public dialogtest::DialogFixture {
protected:
    ScoreDialogTest() : DialogFixture({"ScoreDialogTest", CRect(0, 0, 640, 480), false, "score-dialogs"}) {}

public:
    // Runs the dialog with the script inside its modal loop; answers its result.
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
    // A click on the control, as the user gives it.
    void Click(CDialog& dlg, int id) { Click(dlg.GetDlgItem(id)); }
    // Replaces an edit's text as typing does (the change is notified).
    static void Type(CDialog& dlg, int id, const char* text)
    {
        dlg.SetDlgItemText(id, text);
        Command(dlg, id, EN_CHANGE);
    }
    static CString Text(CDialog& dlg, int id)
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text;
    }
    static bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static bool Visible(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static bool Checked(CDialog& dlg, int id) { return dlg.IsDlgButtonChecked(id) != 0; }
    static void SpinRange(CDialog& dlg, int id, int& lower, int& upper)
    {
        dlg.SendDlgItemMessage(id, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    }

    // Every control lies inside the client area and its one-line text fits its width.
    static void ExpectNothingClipped(CDialog& dlg) { dialogtest::ExpectNothingClipped(dlg); }
};

}  // namespace scoredlgtest

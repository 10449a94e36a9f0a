// The fixture of the element dialog tests: the program's resources, a headless display with a
// virtual clock, a main window that runs a script once the next modal dialog is up, application
// settings holding the element defaults, screenshots and a check that no control clips its text.
#pragma once

#include "app/settings/PropertiesOwner.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace elementdlgtest {

using dialogtest::CScriptWnd;

class ElementDlgTest : public dialogtest::DialogFixture {
protected:
    ElementDlgTest() : DialogFixture({"ElementDlgTest", CRect(0, 0, 800, 600), true, "ui-elementdlg"}) {}
    void SetUp() override;
    void TearDown() override;

public:
    // Runs the dialog with the script inside it; answers its end code.
    template <class D> INT_PTR Run(D& dlg, std::function<void(D&)> script)
    {
        WhenUp([&dlg, script] { script(dlg); });
        return dlg.DoModal();
    }
    void Press(CDialog& dlg, int id) { Click(dlg.GetDlgItem(id)); }
    // The list selection changed as the user does it.
    static void Choose(CDialog& dlg, int id, int index);
    // A check box or radio clicked (its state toggles and the dialog hears it).
    void Toggle(CDialog& dlg, int id) { Press(dlg, id); }
    // The slider moved to a position as a drag ends.
    static void Slide(CDialog& dlg, int id, int position);
    static void Type(CDialog& dlg, int id, const char* text);
    static CString Text(const CDialog& dlg, int id);
    static int Number(const CDialog& dlg, int id);
    static bool Checked(const CDialog& dlg, int id);
    static bool Enabled(const CDialog& dlg, int id);
    static bool Shown(const CDialog& dlg, int id);
    static int Selected(const CDialog& dlg, int id);
    static CString SelectedText(const CDialog& dlg, int id);
    static int SliderPos(const CDialog& dlg, int id);
    // Every shown control lies inside the client area and shows its text, and a list's items, whole.
    static void ExpectNothingClipped(CDialog& dlg, const char* name);
    // The dialog checked for clipping, then its screenshot taken.
    void Screenshot(CDialog& dlg, const char* name);

    IPropertiesOwner settings;
};

}  // namespace elementdlgtest

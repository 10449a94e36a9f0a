// The fixture of the application dialog tests: the program's resources, a headless display with a
// virtual clock, a main window that runs a script once the next modal dialog is up, and the
// message boxes shown as dialogs.
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/MessageBoxDialog.h"
#include "platform/ui/WinThread.h"
#include "platform/ui/Wnd.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace shelltest {

using dialogtest::CScriptWnd;

class DialogsTest : public dialogtest::DialogFixture {
protected:
    DialogsTest() : DialogFixture({"DialogsTest", CRect(0, 0, 640, 480), true, "app-dialogs"}) {}

public:
    void Key(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    static CRect ClientRectOf(CWnd* parent, int id)
    {
        CRect r;
        parent->GetDlgItem(id)->GetWindowRect(&r);
        parent->ScreenToClient(&r);
        return r;
    }
};

}  // namespace shelltest

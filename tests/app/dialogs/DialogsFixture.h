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
#include "tests/platform/ui/ScriptWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace shelltest {

using dialogtest::CScriptWnd;

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CResourceSet::LoadInstanceFrom(std::string(KANTOREL_SOURCE_DIR) + "/res/ui"));
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
        AfxInstallMessageBoxDialog();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        AfxRemoveMessageBoxDialog();
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

public:
    // Runs the script inside the next modal loop.
    void WhenUp(std::function<void()> script)
    {
        frame.RunWhenUp(std::move(script));
    }
    void Key(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    void Click(CWnd* w)
    {
        CRect r;
        w->GetWindowRect(&r);
        display.InjectClick(r.CenterPoint());
        AfxPumpPending();
    }
    static CRect ClientRectOf(CWnd* parent, int id)
    {
        CRect r;
        parent->GetDlgItem(id)->GetWindowRect(&r);
        parent->ScreenToClient(&r);
        return r;
    }
    void Screenshot(const char* name)
    {
        AfxPumpPending();
        const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/app-dialogs";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + name + ".png")) << name;
    }

    CWinApp app{"DialogsTest"};
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CScriptWnd frame;
};

}  // namespace shelltest

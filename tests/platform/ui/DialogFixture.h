// The common ground of the dialog test fixtures: the program's resources on a headless display
// with a virtual clock, a main window that runs a script once the next modal dialog is up (the
// message boxes shown as dialogs where asked), clicks as the user gives them and screenshots into
// the build tree.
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

namespace dialogtest {

// Presses a window (a dialog's button) with a click at its centre, as the user does.
inline void ClickCentre(display::CHeadlessDisplay& display, CWnd* w)
{
    ASSERT_NE(nullptr, w);
    CRect r;
    w->GetWindowRect(&r);
    display.InjectClick(r.CenterPoint());
    AfxPumpPending();
}

// The program's resources on the display with the virtual clock, no message box shown or answered.
inline ::testing::AssertionResult InstallDialogGround(display::CHeadlessDisplay& display, CVirtualClock& clock)
{
    if (!CResourceSet::LoadInstanceFrom(std::string(KANTOREL_SOURCE_DIR) + "/res/ui"))
        return ::testing::AssertionFailure() << "the program's resources did not load";
    AfxSetDisplay(&display);
    SetUiClock(&clock);
    CMessageBoxService::Instance().ClearShown();
    CMessageBoxService::Instance().ClearAnswers();
    return ::testing::AssertionSuccess();
}

// Takes what is pending, then puts the real clock and no display back.
inline void RemoveDialogGround()
{
    AfxPumpPending();
    SetUiClock(nullptr);
    AfxSetDisplay(nullptr);
}

class DialogFixture : public ::testing::Test {
protected:
    struct Options {
        const char* appName;
        CRect frameRect;
        // Message boxes come up as dialogs the script can drive.
        bool boxDialogs;
        // The folder below the test output that takes the screenshots.
        const char* screenshotDir;
    };
    explicit DialogFixture(const Options& options) : app(options.appName), m_options(options) {}

    void SetUp() override
    {
        ASSERT_TRUE(InstallDialogGround(display, clock));
        if (m_options.boxDialogs) AfxInstallMessageBoxDialog();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, m_options.frameRect, nullptr, 0));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        if (m_options.boxDialogs) AfxRemoveMessageBoxDialog();
        frame.script = nullptr;
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        RemoveDialogGround();
    }

public:
    // Runs the script inside the next modal loop.
    void WhenUp(std::function<void()> script) { frame.RunWhenUp(std::move(script)); }
    void Click(CWnd* w) { ClickCentre(display, w); }
    void Screenshot(const char* name)
    {
        AfxPumpPending();
        const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/" + m_options.screenshotDir;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + name + ".png")) << name;
    }

    CWinApp app;
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CScriptWnd frame;

private:
    Options m_options;
};

}  // namespace dialogtest

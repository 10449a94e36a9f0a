// A main window for dialog tests: a script handed to RunWhenUp runs once the next modal loop
// takes messages, so a test posts it and then starts the dialog whose controls the script drives.
#pragma once

#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace dialogtest {

constexpr UINT WM_RUN_SCRIPT = WM_USER + 70;

class CScriptWnd : public CWnd {
public:
    std::function<void()> script;

    void RunWhenUp(std::function<void()> s)
    {
        script = std::move(s);
        PostMessage(WM_RUN_SCRIPT);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_RUN_SCRIPT)
            return CWnd::WindowProc(message, wParam, lParam);
        auto s = std::move(script);
        if (s)
            s();
        // A failed ASSERT returned from the script with its dialog still up, and nothing else
        // would end the modal loop: a quit message ends every loop, so the test fails instead of
        // waiting for ctest's time limit.
        if (::testing::Test::HasFatalFailure())
            ::PostQuitMessage(1);
        return 0;
    }
};

}  // namespace dialogtest

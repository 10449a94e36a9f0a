// A main window for dialog tests: a script handed to RunWhenUp runs once the next modal loop
// takes messages, so a test posts it and then starts the dialog whose controls the script drives.
#pragma once

#include "platform/ui/Wnd.h"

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
        return 0;
    }
};

}  // namespace dialogtest

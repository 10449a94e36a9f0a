// The ground of the per-line dialog tests: the program's resources on a headless display with the
// message boxes shown as dialogs, and a parent window that records the scroll and click messages a
// list box passes on to it.
#pragma once

#include "platform/ui/Controls.h"
#include "tests/platform/ui/DialogFixture.h"

#include <vector>

namespace linedlgtest {

class LineDialogTest : public dialogtest::DialogFixture {
protected:
    LineDialogTest() : DialogFixture({"LineDialogTest", CRect(0, 0, 800, 600), true, "ui-linedlg"}) {}
};

// A child window that keeps the WM_VSCROLL and WM_LBUTTONDOWN messages it receives.
class CRecordingParent : public CWnd {
public:
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Received> received;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_VSCROLL || message == WM_LBUTTONDOWN) received.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

}  // namespace linedlgtest

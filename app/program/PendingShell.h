// Smallest forms of helpers that the shell share of this work provides in full: the splash window,
// the desktop work area and the stored main-window rectangle. To be replaced by those when both
// land (the names and arguments are theirs).
#pragma once

#include "platform/ui/Frame.h"

// The start-up picture: a borderless pop-up at (0, 0) that closes itself after 3000 ms (timer 16)
// unless Close comes first.
class CSplash : public CWnd {
public:
    static constexpr UINT_PTR kTimerId = 16;
    static constexpr UINT kTimeoutMs = 3000;

    explicit CSplash(CWnd* pParent = nullptr);
    using CWnd::Create;
    // Shows the splash (template 288 in the full form).
    BOOL Create(UINT nIDTemplate = 288);
    void Close();
    bool IsOpen() const { return m_hWnd && ::IsWindow(m_hWnd); }

protected:
    void OnTimer(UINT_PTR nIDEvent);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CWnd* m_pParent;
};

// The desktop work area.
bool GetWorkArea(CRect& rect);
// The window moved to the rectangle stored under the profile entry, cut to the work area; false
// when none is stored (or nothing of it is in the work area).
bool RestoreWindowRect(UINT stringId, CWnd* pWnd);
// The window rectangle stored under the profile entry; false (nothing written) when the window
// is maximised or minimised.
bool SaveWindowRect(UINT stringId, CFrameWnd* pWnd);

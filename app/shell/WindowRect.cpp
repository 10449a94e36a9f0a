/*
 * Keeps window rectangles and control-bar layouts between runs, with string resources naming the
 * profile entries. Saving and restoring a rectangle must use the same id. Restoring checks the
 * window, the work area and the stored entry before it moves anything, so each failure leaves the
 * window as it was.
 */
#include "app/shell/WindowRect.h"

#include "app/settings/ProfileEntries.h"
#include "platform/ui/ShellHelpers.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Wnd.h"

bool RestoreWindowRect(UINT stringId, CWnd* window)
{
    if (!window || !window->GetSafeHwnd())
        return false;
    CRect work;
    if (!GetWorkArea(work))
        return false;
    RECT stored{};
    if (!GetProfileRectById(stringId, stored))
        return false;
    // The cut is made in screen coordinates, where both rectangles are, and only then is the result
    // placed in the parent's client coordinates.
    CRect placed;
    if (!ClipWindowRectToWorkArea(CRect(stored), work, placed))
        return false;
    // Only a child window is positioned in its parent's client coordinates; for a pop-up,
    // GetParent may return the owner, and its position stays in screen coordinates.
    CWnd* parent = (window->GetStyle() & WS_CHILD) ? window->GetParent() : nullptr;
    if (parent)
        parent->ScreenToClient(&placed);
    window->MoveWindow(&placed, FALSE);
    return true;
}

bool SaveWindowRect(UINT stringId, CWnd* window)
{
    if (!window || !window->GetSafeHwnd() || window->IsZoomed() || window->IsIconic())
        return false;
    CRect rect;
    window->GetWindowRect(&rect);
    return WriteProfileRectById(stringId, rect);
}

void LoadBarStateById(UINT stringId, CFrameWnd* frame)
{
    CString name;
    if (frame && AfxLoadString(stringId, name) && !name.IsEmpty())
        frame->LoadBarState(name);
}

void SaveBarStateById(UINT stringId, CFrameWnd* frame)
{
    CString name;
    // A missing or empty string gives no name to save under, so nothing is written.
    if (frame && AfxLoadString(stringId, name) && !name.IsEmpty())
        frame->SaveBarState(name);
}

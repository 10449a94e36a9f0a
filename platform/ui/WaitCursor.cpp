/*
 * Keeps a thread-local count of wait-cursor shows: two begins and one end leave it at 1 with the
 * wait cursor showing, and a surplus end does nothing.
 */
#include "platform/ui/WaitCursor.h"

#include "platform/ui/Wnd.h"

namespace {

thread_local int t_count = 0;
thread_local HCURSOR t_restore = nullptr;

}  // namespace

void AfxBeginWaitCursor()
{
    const HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (t_count++ == 0)
        t_restore = previous;
}

void AfxEndWaitCursor()
{
    if (t_count > 0 && --t_count == 0)
        ::SetCursor(t_restore);
}

void AfxRestoreWaitCursor()
{
    if (t_count > 0)
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
}

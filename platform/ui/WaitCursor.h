// The application's wait cursor, as CCmdTarget's BeginWaitCursor, EndWaitCursor and
// RestoreWaitCursor keep it: shows are counted on the GUI thread, the last end puts back the cursor
// that the first show replaced, and a restore shows the wait cursor again after something else (a
// dialog) set another one while a show is counted.
#pragma once

#include "platform/ui/UiTypes.h"

void AfxBeginWaitCursor();
void AfxEndWaitCursor();
void AfxRestoreWaitCursor();

// The cursor SetCursor set last on this thread (null before any).
HCURSOR GetCursor();

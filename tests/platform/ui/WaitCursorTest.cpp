// The application's wait cursor: counted shows, the cursor put back at the last end, and shown
// again after another cursor took its place while a show is counted.
#include "platform/ui/WaitCursor.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

namespace {

TEST(WaitCursor, CountedShowsRestoreAfterAnotherCursorAndPutTheOldOneBack)
{
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    const HCURSOR wait = ::LoadCursor(nullptr, IDC_WAIT);
    const HCURSOR beam = ::LoadCursor(nullptr, IDC_IBEAM);
    ::SetCursor(arrow);

    // Without a show counted, the restore leaves the cursor alone.
    AfxRestoreWaitCursor();
    EXPECT_EQ(::GetCursor(), arrow);

    AfxBeginWaitCursor();
    EXPECT_EQ(::GetCursor(), wait);
    AfxBeginWaitCursor();
    ::SetCursor(beam);  // a dialog shows its own cursor meanwhile
    AfxRestoreWaitCursor();
    EXPECT_EQ(::GetCursor(), wait);
    AfxEndWaitCursor();
    EXPECT_EQ(::GetCursor(), wait) << "one show is still counted";
    AfxEndWaitCursor();
    EXPECT_EQ(::GetCursor(), arrow) << "the cursor from before the first show";
    // An end too many changes nothing, and leaves no debt: the next show ends with one end.
    AfxEndWaitCursor();
    EXPECT_EQ(::GetCursor(), arrow);
    AfxBeginWaitCursor();
    AfxEndWaitCursor();
    EXPECT_EQ(::GetCursor(), arrow);
}

}  // namespace

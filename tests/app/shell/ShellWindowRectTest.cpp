/*
 * Checks saving a window's rectangle to a profile entry and restoring it, using windows on a
 * headless display. The fixture's string table ties one id to the entry, and the tests reach that
 * entry both directly, through the profile functions, and through the save and restore calls. A
 * test first creates its window, then stores or saves a rectangle, and finally compares the screen
 * position with the expected one. The profile must be ready and the display installed before a
 * window is made.
 */
#include "app/settings/ProfileEntries.h"
#include "app/settings/TestConfig.h"
#include "app/shell/WindowRect.h"
#include "platform/core/StringTable.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Profile.h"
#include "platform/ui/WinThread.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

namespace {

// The same number has to stand in the string table line that SetUp parses, since the profile
// functions are given only this id.
constexpr UINT kRectEntry = 990101;

class ShellWindowRectTest : public ConfigFolderTest {
protected:
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        CStringTable::Instance().Parse("990101 \"Settings\\nWindowRect\\n0\"\n", "test");
        AfxSetDisplay(&display);
    }
    void TearDown() override
    {
        // The child goes before its parent, and a window that the test did not create is passed
        // over.
        for (CWnd* w : {&child, &top})
            if (w->GetSafeHwnd())
                w->DestroyWindow();
        // Messages still queued are handled while the display is installed. It is detached
        // afterwards because it is a member of this fixture and ends with it.
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        ConfigFolderTest::TearDown();
    }
    // A fatal assertion leaves only the function it stands in and needs a void return type, so
    // this helper cannot hand back the window.
    void MakeTop(const CRect& r)
    {
        ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, r, nullptr, 0));
    }
    static CRect WindowRect(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        return r;
    }

    // Members are destroyed in reverse order, so the windows end before the display and the
    // application object they use.
    CWinApp app{"ShellWindowRectTest"};
    display::CHeadlessDisplay display;
    CWnd top;
    CWnd child;
};

TEST_F(ShellWindowRectTest, StoredRectangleIsCutToTheWorkAreaBeforeTheMove)
{
    const CRect work = display.GetWorkArea();
    struct Case {
        CRect stored;
        CRect expected;
    };
    // The rectangle is cut, not shifted: with left at -200 the right edge stays at 600, so the
    // width falls from 800 to 600. The last case runs over the right and bottom edges, and its top
    // left corner stays at 900,700.
    const Case cases[] = {
        {CRect(100, 80, 700, 500), CRect(100, 80, 700, 500)},
        {CRect(-200, 50, 600, 400), CRect(0, 50, 600, 400)},
        {CRect(900, 700, work.right + 300, work.bottom + 100), CRect(900, 700, work.right, work.bottom)},
    };
    // Differs from the expected rectangles, so a restore that moved nothing would fail on the
    // first case.
    MakeTop(CRect(10, 10, 200, 200));
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteProfileRectById(kRectEntry, c.stored));
        EXPECT_TRUE(RestoreWindowRect(kRectEntry, &top));
        EXPECT_EQ(c.expected, WindowRect(top)) << c.stored.left << "," << c.stored.top;
    }
}

TEST_F(ShellWindowRectTest, NothingStoredOrNothingOnTheScreenKeepsThePlacement)
{
    MakeTop(CRect(10, 20, 300, 200));
    EXPECT_FALSE(RestoreWindowRect(kRectEntry, &top));
    EXPECT_EQ(CRect(10, 20, 300, 200), WindowRect(top));
    // Lies wholly beyond the screen, so cutting it to the work area leaves nothing to show, and
    // the restore must report false.
    ASSERT_TRUE(WriteProfileRectById(kRectEntry, CRect(5000, 5000, 5600, 5400)));
    EXPECT_FALSE(RestoreWindowRect(kRectEntry, &top));
    EXPECT_EQ(CRect(10, 20, 300, 200), WindowRect(top));
    EXPECT_FALSE(RestoreWindowRect(kRectEntry, nullptr));
}

TEST_F(ShellWindowRectTest, SaveThenRestoreRoundTripsAndAMaximisedWindowSavesNothing)
{
    MakeTop(CRect(30, 40, 530, 440));
    ASSERT_TRUE(SaveWindowRect(kRectEntry, &top));
    RECT stored{};
    ASSERT_TRUE(GetProfileRectById(kRectEntry, stored));
    EXPECT_EQ(CRect(30, 40, 530, 440), CRect(stored));

    top.ShowWindow(SW_MAXIMIZE);
    ASSERT_TRUE(top.IsZoomed());
    // Gives the maximised window a size unlike the saved 500 by 400, so a save that went through
    // would show up in the stored value.
    top.MoveWindow(0, 0, 900, 900, FALSE);
    EXPECT_FALSE(SaveWindowRect(kRectEntry, &top));
    ASSERT_TRUE(GetProfileRectById(kRectEntry, stored));
    EXPECT_EQ(CRect(30, 40, 530, 440), CRect(stored));  // the restored size stays stored
    top.ShowWindow(SW_MINIMIZE);
    EXPECT_FALSE(SaveWindowRect(kRectEntry, &top));
}

TEST_F(ShellWindowRectTest, AChildIsPlacedInItsParentsClientCoordinates)
{
    MakeTop(CRect(100, 100, 900, 700));
    ASSERT_TRUE(child.CreateEx(0, nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &top, 1));
    // Stored in screen coordinates while a child is moved in its parent's. With the parent at
    // 100,100, passing 150 on unconverted would put the child's left edge near 250.
    ASSERT_TRUE(WriteProfileRectById(kRectEntry, CRect(150, 160, 450, 360)));
    ASSERT_TRUE(RestoreWindowRect(kRectEntry, &child));
    EXPECT_EQ(CRect(150, 160, 450, 360), WindowRect(child));
    // Saved in screen coordinates again, so a second restore lands in the same place.
    ASSERT_TRUE(SaveWindowRect(kRectEntry, &child));
    RECT stored{};
    ASSERT_TRUE(GetProfileRectById(kRectEntry, stored));
    EXPECT_EQ(CRect(150, 160, 450, 360), CRect(stored));
}

}  // namespace

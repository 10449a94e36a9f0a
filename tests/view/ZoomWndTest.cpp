// The scan view window: its owner list, zoom entries, image loading (TIFF and BMP scans made here),
// refresh rules, painting through the owner view, placement and what it stores when it goes.
#include "app/settings/ProfileEntries.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"
#include "tests/app/settings/TestConfig.h"
#include "tests/image/library/ImageFixtures.h"
#include "tests/platform/display/HeadlessScreen.h"
#include "view/ZoomWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A 1-bit TIFF scan of the size, white with a black 10-pixel square at its top-left corner.
void WriteScan(const fs::path& path, int width, int height)
{
    image_fixtures::TiffPage page;
    page.width = static_cast<uint32_t>(width);
    page.height = static_cast<uint32_t>(height);
    for (int y = 0; y < height; ++y) {
        // The byte count rounds up, so a width of 60 gives (60 + 7) / 8 = 8 bytes a row. A clear
        // bit is white here, so a row left at zero needs no more work.
        std::vector<BYTE> row(static_cast<size_t>(width + 7) / 8, 0);
        // The highest bit is the leftmost pixel: x = 0 to 7 fill byte 0 with 0xFF, and x = 8 and 9
        // set 0xC0 in byte 1. The width must therefore be at least 9, or byte 1 would lie outside
        // the row. Rows from the eleventh on stay white.
        for (int x = 0; x < 10 && y < 10; ++x) row[static_cast<size_t>(x / 8)] |= BYTE(0x80 >> (x % 8));
        page.rows.push_back(row);
    }
    ASSERT_TRUE(image_fixtures::WriteTiff(path.string(), {page}));
}

// The same as a 1-bit BMP (white and black palette, rows bottom-up).
void WriteBmpScan(const fs::path& path, int width, int height)
{
    // BMP rows are padded to whole 4-byte units: 24 pixels need 3 bytes but take (24 + 31) / 32 *
    // 4 = 4.
    const int stride = (width + 31) / 32 * 4;
    std::vector<BYTE> rows(static_cast<size_t>(stride) * height, 0);
    // Here y counts from the top of the picture while the file starts with the bottom row. With 16
    // rows of 4 bytes, y = 0 is written at offset 15 * 4 = 60.
    for (int y = 0; y < 10 && y < height; ++y)
        for (int x = 0; x < 10; ++x) rows[static_cast<size_t>((height - 1 - y) * stride + x / 8)] |= BYTE(0x80 >> (x % 8));
    // Palette entry 0 is white, so the zeroed bits read as white, as in the TIFF scan.
    image_fixtures::WriteBytes(path.string(), image_fixtures::BmpFile(width, height, 1, {{255, 255, 255}, {0, 0, 0}}, rows));
}

// An owner view: records the window's requests and paints the loaded page at the origin when asked.
class COwnerWnd : public CWnd {
public:
    LRESULT OnScanErase(WPARAM, LPARAM) { ++erases; return eraseAnswer; }
    LRESULT OnScanPaint(WPARAM wParam, LPARAM lParam)
    {
        ++paints;
        paintModes.push_back(static_cast<int>(lParam));
        // The page is taken from the shared window, so a CZoomWnd made locally would not be drawn
        // here. Without a loaded page the request is still counted but nothing is drawn.
        if (CGear* gear = CZoomWnd::Shared().GetLoadedGear(); gear && wParam)
            gear->Draw(reinterpret_cast<CDC*>(wParam));
        return 1;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    int erases = 0;
    int paints = 0;
    LRESULT eraseAnswer = 0;
    std::vector<int> paintModes;
    std::vector<UINT> commands;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
    ON_MESSAGE(WM_SCAN_ERASE, OnScanErase)
    ON_MESSAGE(WM_SCAN_PAINT, OnScanPaint)
END_MESSAGE_MAP()

class ZoomWndTest : public ConfigFolderTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the scan folder is placed under its m_configDir.
        ConfigFolderTest::SetUp();
        AfxSetDisplay(&display);
        m_scans = m_configDir / "scans";
        fs::create_directories(m_scans);
    }
    void TearDown() override
    {
        // A test may have destroyed an owner itself, so the handle is checked before it is
        // destroyed here.
        for (auto& owner : owners)
            if (owner->m_hWnd)
                owner->DestroyWindow();
        // The shared window goes and the pending messages are run while the display is still
        // installed. The display is a member of this fixture, so it must be uninstalled before the
        // fixture is destroyed.
        CZoomWnd::ReleaseShared();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        ConfigFolderTest::TearDown();
    }
    COwnerWnd* MakeOwner()
    {
        // The owners are held by pointer, so the addresses handed out stay valid when the vector
        // grows.
        owners.push_back(std::make_unique<COwnerWnd>());
        COwnerWnd* owner = owners.back().get();
        EXPECT_TRUE(owner->CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
        return owner;
    }
    // A handle that named a window once.
    HWND DeadHandle()
    {
        CWnd gone;
        EXPECT_TRUE(gone.CreateEx(0, nullptr, "Gone", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0));
        HWND h = gone.m_hWnd;
        gone.DestroyWindow();
        return h;
    }
    COLORREF ScreenPixel(CWnd& wnd, int x, int y)
    {
        // Pending paint messages must run first, or the pixel could be read before the window has
        // drawn.
        AfxPumpPending();
        // The leading :: is needed: this member hides the free function of the same name, and
        // without it the call would not reach the helper.
        return ::ScreenPixel(display, wnd, x, y);
    }

    display::CHeadlessDisplay display;
    fs::path m_scans;
    std::vector<std::unique_ptr<COwnerWnd>> owners;
};

// The steps build on one another, so the order of the list after one block is the starting point
// of the next. Views are named below by their index.
TEST_F(ZoomWndTest, OwnerListKeepsTheMostRecentFirst)
{
    CZoomWnd zoom;
    std::vector<HWND> views;
    for (int i = 0; i < 9; ++i)
        views.push_back(MakeOwner()->m_hWnd);

    EXPECT_EQ(1, zoom.AddOwner(views[0]));
    EXPECT_EQ(1, zoom.AddOwner(views[0]));  // already first: not twice
    EXPECT_EQ(2, zoom.AddOwner(views[1]));
    EXPECT_EQ(views[1], zoom.GetOwnerAt(0));
    // Nine owners: the first one added drops out of the eight.
    for (int i = 2; i < 9; ++i)
        zoom.AddOwner(views[static_cast<size_t>(i)]);
    EXPECT_EQ(views[8], zoom.GetOwnerAt(0));
    EXPECT_EQ(views[1], zoom.GetOwnerAt(7));
    // View 0 was pushed out by the ninth owner, and kOwners, one past the last position, is the
    // answer for a view that is not in the list.
    EXPECT_EQ(CZoomWnd::kOwners, zoom.MoveOwnerToFront(views[0]));

    struct Case {
        const char* what;
        int move;            // index into views to move to the front, -1 none
        int expectPosition;  // MoveOwnerToFront's answer
        HWND first;
        HWND atPosition;     // what now lies where the view was
    };
    // The list starts as 8 7 6 5 4 3 2 1. Moving to the front exchanges two entries and does not
    // shift those between: view 5 swaps with view 8 and gives 5 7 6 8 4 3 2 1. The last case then
    // swaps views 1 and 5 and gives 1 7 6 8 4 3 2 5.
    const Case cases[] = {
        {"from position 3", 5, 3, views[5], views[8]},
        {"already first", 5, 0, views[5], views[5]},
        {"from the last place", 1, 7, views[1], views[5]},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expectPosition, zoom.MoveOwnerToFront(views[static_cast<size_t>(c.move)])) << c.what;
        EXPECT_EQ(c.first, zoom.GetOwnerAt(0)) << c.what;
        EXPECT_EQ(c.atPosition, zoom.GetOwnerAt(c.expectPosition)) << c.what;
    }

    // Removing closes the gap.
    EXPECT_EQ(7, zoom.RemoveOwner(views[5]));
    EXPECT_EQ(nullptr, zoom.GetOwnerAt(7));
    EXPECT_EQ(views[8], zoom.GetOwnerAt(3));
    EXPECT_EQ(views[4], zoom.GetOwnerAt(4));
    EXPECT_EQ(6, zoom.RemoveOwner(views[7]));
    EXPECT_EQ(views[6], zoom.GetOwnerAt(1));
    // A view not in a full list drops the eighth entry.
    zoom.AddOwner(views[0]);
    zoom.AddOwner(views[5]);
    EXPECT_EQ(views[2], zoom.GetOwnerAt(7));
    EXPECT_EQ(7, zoom.RemoveOwner(views[7]));
    EXPECT_EQ(views[3], zoom.GetOwnerAt(6));
    EXPECT_EQ(nullptr, zoom.GetOwnerAt(7));
    // A dead window ends the count of live owners but not the walk to a live one.
    CZoomWnd other;
    other.AddOwner(views[2]);
    other.AddOwner(DeadHandle());
    // Both dead handles now lie before view 2. The count stops at the first entry and answers 0,
    // while FindLiveOwner steps over the two and still reaches view 2.
    EXPECT_EQ(0, other.AddOwner(DeadHandle()));
    EXPECT_EQ(views[2], other.FindLiveOwner());
    CZoomWnd empty;
    EXPECT_EQ(nullptr, empty.FindLiveOwner());
}

TEST_F(ZoomWndTest, ZoomEntriesAndCommands)
{
    CZoomWnd zoom;
    EXPECT_EQ(CZoomWnd::kInitialFlags, zoom.GetFlags());
    EXPECT_EQ(50, zoom.GetZoomPercent());
    struct Case {
        int entry;
        int answer;
        int zoomByte;
        int percent;
    };
    // One window goes through all the rows, so the last three rows expect what entry 1 left
    // behind: zoom byte 2 and 50%. The percentage is 100 divided by the zoom byte, so byte 4 gives
    // 25.
    const Case cases[] = {
        {0, 0, 1, 100}, {2, 2, 4, 25}, {1, 1, 2, 50},
        {3, 3, 2, 50},   // the separator changes nothing
        {4, -1, 2, 50},  {-1, -1, 2, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer, zoom.SetZoomEntry(c.entry)) << c.entry;
        EXPECT_EQ(c.zoomByte, zoom.GetFlags() & CZoomWnd::kZoomMask) << c.entry;
        EXPECT_EQ(c.percent, zoom.GetZoomPercent()) << c.entry;
        // Changing the zoom must leave the show and follow bits alone, also when the entry is
        // refused.
        EXPECT_TRUE(zoom.IsShowingImage());
        EXPECT_TRUE(zoom.IsFollowingMouse());
    }
    // The zoom byte is still 2 from the table. Entry 1 owns that bit, so the answer is the bit
    // itself and not 1; entry 0, the separator and an index past the end answer 0.
    EXPECT_EQ(2, zoom.HasZoomBits(1));
    EXPECT_EQ(0, zoom.HasZoomBits(0));
    EXPECT_EQ(0, zoom.HasZoomBits(3));
    EXPECT_EQ(0, zoom.HasZoomBits(9));
    EXPECT_EQ(0, CZoomWnd::FindEntryForCommand(ID_SCAN_ZOOM_NORMAL));
    EXPECT_EQ(2, CZoomWnd::FindEntryForCommand(ID_SCAN_ZOOM_25));
    EXPECT_EQ(-1, CZoomWnd::FindEntryForCommand(ID_SCAN_WINDOW_TOGGLE));
    EXPECT_EQ(-1, CZoomWnd::FindEntryForCommand(0));
    // The skip bit is not the show bit.
    zoom.SetFlags(CZoomWnd::kSkipRefresh | 2);
    EXPECT_FALSE(zoom.IsShowingImage());
}

TEST_F(ZoomWndTest, SetImageLoadsScannedPagesAndComparesPathsExactly)
{
    // The two names differ in case alone, so the test needs a file system that tells them apart.
    // The different widths show which file was loaded.
    WriteScan(m_scans / "Page.tif", 40, 30);
    WriteScan(m_scans / "page.tif", 60, 50);
    WriteBmpScan(m_scans / "scan.bmp", 24, 16);
    std::ofstream(m_scans / "notes.txt") << "not an image";
    const std::string fifo = (m_scans / "pipe.tif").string();
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A loader
    // that opened it like a plain file would hang the test.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    fs::create_directories(m_scans / "folder.tif");
    // A TIFF cut short inside its first page's directory.
    {
        std::vector<BYTE> bytes = image_fixtures::ReadBytes((m_scans / "Page.tif").string());
        // A TIFF header takes 8 bytes, so 12 bytes keep it whole and the file still looks like a
        // TIFF until its directory is read.
        bytes.resize(12);
        image_fixtures::WriteBytes((m_scans / "cut.tif").string(), bytes);
    }
    const std::string upper = (m_scans / "Page.tif").string();
    const std::string lower = (m_scans / "page.tif").string();
    CZoomWnd zoom;
    struct Case {
        const char* what;
        std::string path;
        int page;
        bool none;  // no path at all
        int answer;
        bool loaded;
        int width;
    };
    // The rows run in order on one window, since SetImage compares with the path and page it was
    // given last. The answer is 1 when a new page was loaded; 0 means either no change, with the
    // page kept, or a failed load, with no page left.
    const std::vector<Case> cases = {
        {"a TIFF page", upper, 1, false, 1, true, 40},
        {"the same again", upper, 1, false, 0, true, 40},
        {"the name in other case is another file", lower, 1, false, 1, true, 60},
        {"back to the first", upper, 1, false, 1, true, 40},
        {"a BMP page", (m_scans / "scan.bmp").string(), 1, false, 1, true, 24},
        {"a page the file lacks", upper, 2, false, 0, false, 0},
        {"a missing file", (m_scans / "gone.tif").string(), 1, false, 0, false, 0},
        {"not an image", (m_scans / "notes.txt").string(), 1, false, 0, false, 0},
        {"a pipe (must not block)", fifo, 1, false, 0, false, 0},
        {"a folder", (m_scans / "folder.tif").string(), 1, false, 0, false, 0},
        {"a damaged file", (m_scans / "cut.tif").string(), 1, false, 0, false, 0},
        {"an empty path", "", 1, false, 0, false, 0},
        {"a page again", lower, 1, false, 1, true, 60},
        {"no path clears", "", 0, true, 0, false, 0},
    };
    for (const Case& c : cases) {
        // A null pointer and an empty string are separate cases: the first clears the page number
        // too, the second keeps the page that was asked for.
        EXPECT_EQ(c.answer, zoom.SetImage(c.none ? nullptr : c.path.c_str(), c.page)) << c.what;
        EXPECT_EQ(c.loaded, zoom.GetLoadedGear() != nullptr) << c.what;
        EXPECT_EQ(c.width, c.loaded ? zoom.GetRenderer().GetImageRect().Width() : 0) << c.what;
        // The path and page are remembered even when the load fails, so they tell what was asked
        // for and not what is loaded.
        EXPECT_EQ(c.none ? std::string() : c.path, zoom.GetImagePath()) << c.what;
        EXPECT_EQ(c.none ? 0 : c.page, zoom.GetImagePage()) << c.what;
    }
}

TEST_F(ZoomWndTest, RendererReducesOnceAndDrawsAtTheDisplayRectangle)
{
    WriteScan(m_scans / "scan.tif", 40, 20);
    CGear gear;
    // A file that can't be loaded and a page that isn't in the file give different codes, and
    // neither leaves pixels behind.
    EXPECT_EQ(CGear::kNotLoaded, gear.LoadPage((m_scans / "none.tif").string(), 1, false));
    EXPECT_EQ(CGear::kNoSuchPage, gear.LoadPage((m_scans / "scan.tif").string(), 2, false));
    EXPECT_FALSE(gear.HasPixels());
    ASSERT_EQ(0, gear.LoadPage((m_scans / "scan.tif").string(), 1, false));
    EXPECT_EQ(1, gear.GetImageHeader()->bmiHeader.biBitCount);
    EXPECT_EQ(CRect(0, 0, 40, 20), gear.GetImageRect());
    gear.SetZoom(50);
    const ImageRecord* reduced = gear.GetReduced();
    ASSERT_NE(nullptr, reduced);
    // Setting the same zoom again must keep the reduced image. The same pointer shows that it was
    // not built a second time.
    gear.SetZoom(50);
    EXPECT_EQ(reduced, gear.GetReduced());
    // The rectangle is 20 x 10, just the size of the 40 x 20 scan at 50%.
    const CRect view(5, 5, 25, 15);
    ASSERT_EQ(0, gear.SetViewRect(&view, 0, 0));
    // The green ground belongs to neither the scan nor its palette, so it shows which pixels Draw
    // left alone.
    CImageDC dc(60, 40, RGB(0, 255, 0));
    ASSERT_EQ(0, gear.Draw(&dc));
    // 20 x 10 pixels from (5, 5): the black corner is 5 x 5 now.
    EXPECT_EQ(RGB(0, 0, 0), dc.GetPixel(6, 6));
    EXPECT_EQ(RGB(0, 0, 0), dc.GetPixel(9, 9));
    EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(10, 10));
    // The right and bottom edges are exclusive: (24, 14) is the last pixel of the scan, while x =
    // 25 or y = 15 is already outside.
    EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(24, 14));
    EXPECT_EQ(RGB(0, 255, 0), dc.GetPixel(25, 14));
    EXPECT_EQ(RGB(0, 255, 0), dc.GetPixel(24, 15));
    EXPECT_EQ(RGB(0, 255, 0), dc.GetPixel(4, 4));
    gear.SetZoom(100);
    // At full size the page is drawn from the original, so no reduced copy is kept.
    EXPECT_EQ(nullptr, gear.GetReduced());
    gear.ReleaseImages();
    EXPECT_FALSE(gear.HasPixels());
}

TEST_F(ZoomWndTest, StoredRectangleIsMovedInsideTheWorkArea)
{
    const CRect work = display.GetWorkArea();
    struct Case {
        const char* what;
        bool stored;
        CRect rect;
        CRect expected;
    };
    // A rectangle that sticks out is moved and keeps its size. In the second row a 200 x 100
    // window reaches 100 too far right and 50 too far down, so it moves left and up by those
    // amounts.
    const Case cases[] = {
        {"default", false, CRect(),
         CRect(work.right - 256, work.top + 140, work.right, work.top + 396)},
        {"past the right and bottom", true, CRect(work.right - 100, work.bottom - 50, work.right + 100, work.bottom + 50),
         CRect(work.right - 200, work.bottom - 100, work.right, work.bottom)},
        {"past the left and top", true, CRect(work.left - 30, work.top - 20, work.left + 170, work.top + 180),
         CRect(work.left, work.top, work.left + 200, work.top + 200)},
        {"inside", true, CRect(work.left + 10, work.top + 10, work.left + 110, work.top + 90),
         CRect(work.left + 10, work.top + 10, work.left + 110, work.top + 90)},
    };
    for (const Case& c : cases) {
        // The order matters: the window stores its rectangle and flags when it goes, so it must be
        // released before the folder is removed, or it would write the old values back. The reload
        // then drops what the profile holds in memory.
        CZoomWnd::ReleaseShared();
        fs::remove_all(m_configDir);
        RegReloadAll();
        if (c.stored) {
            // This must come before Create, which reads the stored rectangle to place the window.
            ASSERT_TRUE(WriteProfileRectById(IDS_PROFILE_ZOOM_WND_RECT, c.rect));
        }
        CZoomWnd& zoom = CZoomWnd::Shared();
        ASSERT_TRUE(zoom.Create()) << c.what;
        CRect rect;
        zoom.GetWindowRect(&rect);
        EXPECT_EQ(c.expected, rect) << c.what;
        // The profile's default flags: 25%, show, follow.
        EXPECT_EQ(65796, zoom.GetFlags()) << c.what;
        EXPECT_FALSE(zoom.IsWindowVisible());
    }
    // Going away stores the rectangle and the flags.
    CZoomWnd& zoom = CZoomWnd::Shared();
    zoom.MoveWindow(CRect(work.left + 20, work.top + 30, work.left + 220, work.top + 230));
    zoom.SetZoomEntry(0);
    CZoomWnd::ReleaseShared();
    RECT stored;
    ASSERT_TRUE(GetProfileRectById(IDS_PROFILE_ZOOM_WND_RECT, stored));
    EXPECT_EQ(CRect(work.left + 20, work.top + 30, work.left + 220, work.top + 230), CRect(stored));
    // Entry 0 changed the zoom byte from 4 to 1 and nothing else: 65796 - 3 = 65793.
    EXPECT_EQ(65793, GetProfileIntById(IDS_PROFILE_ZOOM_WND_FLAGS));
    // A new shared window must read the stored flags back and not start from the defaults.
    ASSERT_TRUE(CZoomWnd::Shared().Create());
    EXPECT_EQ(65793, CZoomWnd::Shared().GetFlags());
}

TEST_F(ZoomWndTest, RefreshRules)
{
    CZoomWnd& zoom = CZoomWnd::Shared();
    ASSERT_TRUE(zoom.Create());
    COwnerWnd* owner = MakeOwner();
    zoom.AddOwner(owner->m_hWnd);
    const CPoint at(30, 40);
    // Hidden: nothing.
    EXPECT_EQ(0, zoom.Refresh(&at, 1, FALSE));
    EXPECT_EQ(CPoint(0, 0), zoom.GetPointToShow());
    zoom.ShowWindow(SW_SHOWNOACTIVATE);
    // Showing the window causes paints of its own. They are run now so that the count taken next
    // covers the refresh alone.
    AfxPumpPending();
    const int before = owner->paints;
    EXPECT_EQ(1, zoom.Refresh(&at, 1, FALSE));
    EXPECT_EQ(at, zoom.GetPointToShow());
    EXPECT_EQ(1, zoom.GetPaintMode());
    // Painted at once, with the paint mode.
    EXPECT_EQ(before + 1, owner->paints);
    EXPECT_EQ(1, owner->paintModes.back());
    // The skip bit swallows one refresh and goes.
    zoom.SkipNextRefresh();
    const CPoint later(5, 6);
    EXPECT_EQ(0, zoom.Refresh(&later, 0, TRUE));
    // The swallowed refresh drops its point as well: (5, 6) is not kept for later.
    EXPECT_EQ(at, zoom.GetPointToShow());
    EXPECT_EQ(0, zoom.GetFlags() & CZoomWnd::kSkipRefresh);
    // With no point given, the last one stays, but the new paint mode still reaches the owner.
    EXPECT_EQ(1, zoom.Refresh(nullptr, 0, TRUE));
    EXPECT_EQ(at, zoom.GetPointToShow());
    EXPECT_EQ(0, owner->paintModes.back());
}

TEST_F(ZoomWndTest, PaintingGoesToTheFirstLiveOwnerAndAMissingFileLeavesGrey)
{
    // The scan is larger than the default 256 x 256 window, so at full size it covers all of the
    // client area.
    WriteScan(m_scans / "scan.tif", 300, 300);
    CZoomWnd& zoom = CZoomWnd::Shared();
    ASSERT_TRUE(zoom.Create());
    zoom.ShowWindow(SW_SHOWNOACTIVATE);
    COwnerWnd* old = MakeOwner();
    COwnerWnd* recent = MakeOwner();
    // Each added owner goes to the front, so the list reads dead, recent, dead, old. Painting must
    // step over the first dead handle and stop at the recent view.
    zoom.AddOwner(old->m_hWnd);
    zoom.AddOwner(DeadHandle());
    zoom.AddOwner(recent->m_hWnd);
    zoom.AddOwner(DeadHandle());

    // No image: the owner declines the background, which stays grey.
    EXPECT_EQ(1, zoom.Refresh(nullptr, 0, TRUE));
    EXPECT_EQ(0, old->paints);
    EXPECT_GT(recent->paints, 0);
    EXPECT_GT(recent->erases, 0);
    EXPECT_EQ(RGB(128, 128, 128), ScreenPixel(zoom, 5, 5));

    // The failed load leaves no page, so the owner is asked to paint but has nothing to draw.
    EXPECT_EQ(0, zoom.SetImage((m_scans / "missing.tif").string().c_str(), 1));
    zoom.Refresh(nullptr, 0, TRUE);
    EXPECT_EQ(RGB(128, 128, 128), ScreenPixel(zoom, 5, 5));

    // A scan: the owner draws it over the window.
    EXPECT_EQ(1, zoom.SetImage((m_scans / "scan.tif").string().c_str(), 1));
    // At 100% the black square covers 0 to 9, so (5, 5) is black and (40, 40) is white. At 50% the
    // square would end at 4 and the first check would fail.
    zoom.GetRenderer().SetZoom(100);
    // The owner now claims the erase, so the window leaves the background to it.
    recent->eraseAnswer = 1;
    zoom.Refresh(nullptr, 0, TRUE);
    EXPECT_EQ(RGB(0, 0, 0), ScreenPixel(zoom, 5, 5));
    EXPECT_EQ(RGB(255, 255, 255), ScreenPixel(zoom, 40, 40));
    EXPECT_EQ(0, old->paints);

    // The recent view gone: the older one paints.
    recent->DestroyWindow();
    zoom.Refresh(nullptr, 0, TRUE);
    EXPECT_GT(old->paints, 0);
}

TEST_F(ZoomWndTest, SystemMenuZoomAndClose)
{
    CZoomWnd& zoom = CZoomWnd::Shared();
    ASSERT_TRUE(zoom.Create());
    CMenu* menu = zoom.GetSystemMenu(FALSE);
    ASSERT_NE(nullptr, menu);
    // The window can't be minimized, maximized or restored, so these commands must be gone from
    // the menu and not just greyed.
    for (UINT gone : {SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
        EXPECT_EQ(kMenuNotFound, menu->GetMenuState(gone, MF_BYCOMMAND)) << gone;
    EXPECT_EQ(0x300u, menu->GetMenuItemID(0));
    EXPECT_EQ(0x500u, menu->GetMenuItemID(2));
    CString text;
    // Position 1 lies between commands 0x300 and 0x500 and holds the 50% entry, whose command is
    // 0x400.
    menu->GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_EQ(CString("Zoom &50%"), text);

    zoom.ShowWindow(SW_SHOWNOACTIVATE);
    COwnerWnd* owner = MakeOwner();
    zoom.AddOwner(owner->m_hWnd);
    const int paints = owner->paints;
    // The default flags already stand for 25%, so it is the higher paint count that shows the
    // command was carried out and the owner painted again.
    zoom.SendMessage(WM_SYSCOMMAND, 0x500, 0);
    EXPECT_EQ(25, zoom.GetZoomPercent());
    EXPECT_GT(owner->paints, paints);
    // The check mark is set when the menu is about to open, so this message has to come before the
    // states are read.
    zoom.SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(menu->m_hMenu), 0);
    EXPECT_TRUE(menu->GetMenuState(0x500, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(menu->GetMenuState(0x400, MF_BYCOMMAND) & MF_CHECKED);

    // Closing with an owner asks it to hide the window (command 288); without one it hides.
    zoom.SendMessage(WM_CLOSE);
    // The owner's command may still be waiting in the queue, so it is run before the list is
    // compared.
    AfxPumpPending();
    EXPECT_EQ(std::vector<UINT>{ID_SCAN_WINDOW_TOGGLE}, owner->commands);
    // The window does not hide itself here: the owner recorded the command without acting on it,
    // so the window must still be visible.
    EXPECT_TRUE(zoom.IsWindowVisible());
    zoom.RemoveOwner(owner->m_hWnd);
    zoom.SendMessage(WM_CLOSE);
    EXPECT_FALSE(zoom.IsWindowVisible());
}

}  // namespace

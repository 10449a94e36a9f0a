// The score view paints the scan view window: the scanned page of the current part under the
// mouse, centred on the point to show, reconfiguring the renderer only for a new page or a full
// repaint, and keeping the last picture while it drags.
#include "ScoreViewFixture.h"

#include "platform/sys/Registry.h"
#include "score/model/Part.h"
#include "view/ZoomWnd.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class ScoreViewScanTest : public ScoreViewTest {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(TestOutputDir()) / "score_view_scan" / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        setenv("KANTOREL_CONFIG_DIR", (dir / "config").c_str(), 1);
        RegReloadAll();
        ScoreViewTest::SetUp();
        // Two scanned pages: a red and a blue mark at (100, 100), 10 pixels square.
        for (const auto& [name, colour] : {std::pair{"one.png", RGB(200, 0, 0)}, std::pair{"two.png", RGB(0, 0, 200)}}) {
            CImageDC scan(400, 400, RGB(255, 255, 255));
            scan.FillSolidRect(100, 100, 10, 10, colour);
            ASSERT_TRUE(scan.SaveAsPng((dir / name).string()));
        }
        CPart* part = doc.score.GetPart(0);
        ASSERT_NE(part, nullptr);
        part->SetPageImage(0, (dir / "one.png").string(), 1, "");
        part->SetPageImage(1, (dir / "two.png").string(), 1, "");
        zoom = &CZoomWnd::Shared();
        ASSERT_TRUE(zoom->Create());
        zoom->SetZoomEntry(0);
        zoom->MoveWindow(CRect(0, 0, 200, 200));
        zoom->ShowWindow(SW_SHOWNOACTIVATE);
        zoom->AddOwner(view->m_hWnd);
        AfxPumpPending();
        zoom->GetClientRect(&client);
    }
    void TearDown() override
    {
        CZoomWnd::ReleaseShared();
        ScoreViewTest::TearDown();
        unsetenv("KANTOREL_CONFIG_DIR");
        RegReloadAll();
    }
    COLORREF WindowPixel(CPoint at)
    {
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        zoom->ClientToScreen(&at);
        return screen.GetPixel(at.x, at.y);
    }
    int ScaleCount() { return dynamic_cast<CPngPageRenderer&>(zoom->GetRenderer()).GetScaleCount(); }
    // Where the mark lands for a point to show: the view shifts the scan by the point less half
    // the window, never below 0.
    CPoint MarkAt(CPoint show)
    {
        return CPoint(105 - std::max(0, show.x - client.Width() / 2), 105 - std::max(0, show.y - client.Height() / 2));
    }

    fs::path dir;
    CZoomWnd* zoom = nullptr;
    CRect client;
};

TEST_F(ScoreViewScanTest, PaintsThePageUnderTheMouseAroundThePoint)
{
    view->SetImagePage(0);
    const CPoint first(150, 130);
    ASSERT_EQ(1, zoom->Refresh(&first, 0, TRUE));
    EXPECT_EQ((dir / "one.png").string(), zoom->GetImagePath());
    EXPECT_EQ(1, zoom->GetImagePage());
    EXPECT_EQ(RGB(200, 0, 0), WindowPixel(MarkAt(first)));
    const int configured = ScaleCount();

    // Within the page, following the mouse: drawn again, not reconfigured.
    const CPoint second(170, 160);
    ASSERT_EQ(1, zoom->Refresh(&second, 1, FALSE));
    EXPECT_EQ(RGB(200, 0, 0), WindowPixel(MarkAt(second)));
    EXPECT_EQ(configured, ScaleCount());

    // Another page: reconfigured at the window's zoom.
    view->SetImagePage(1);
    ASSERT_EQ(1, zoom->Refresh(&second, 1, TRUE));
    EXPECT_EQ(RGB(0, 0, 200), WindowPixel(MarkAt(second)));
    EXPECT_EQ(configured + 1, ScaleCount());

    // At 50% the point scales too.
    zoom->SetZoomEntry(1);
    ASSERT_EQ(1, zoom->Refresh(&second, 0, TRUE));
    // (170, 160) is (85, 80) at 50%, and the mark lies at 50 to 55.
    const CPoint halfMark(52 - std::max(0, 85 - client.Width() / 2), 52 - std::max(0, 80 - client.Height() / 2));
    EXPECT_EQ(RGB(0, 0, 200), WindowPixel(halfMark));
}

TEST_F(ScoreViewScanTest, FollowingTheMouse)
{
    const CPoint first(150, 130);
    const CPoint second(170, 160);
    // Without the follow bit nothing changes.
    const int flags = zoom->GetFlags();
    zoom->SetFlags(flags & ~CZoomWnd::kFollowMouse);
    view->ShowScanPoint(0, first);
    EXPECT_EQ(-1, view->GetImagePage());
    EXPECT_EQ(CPoint(0, 0), zoom->GetPointToShow());
    EXPECT_EQ(nullptr, zoom->GetLoadedGear());
    zoom->SetFlags(flags);

    // Another window used the scan window last: the view comes to the front.
    zoom->AddOwner(top.m_hWnd);
    view->ShowScanPoint(0, first);
    EXPECT_EQ(view->m_hWnd, zoom->GetOwnerAt(0));
    EXPECT_EQ(0, view->GetImagePage());
    EXPECT_EQ(RGB(200, 0, 0), WindowPixel(MarkAt(first)));
    const int configured = ScaleCount();

    view->ShowScanPoint(0, second);
    EXPECT_EQ(1, zoom->GetPaintMode());
    EXPECT_EQ(configured, ScaleCount());
    EXPECT_EQ(RGB(200, 0, 0), WindowPixel(MarkAt(second)));

    view->ShowScanPoint(1, second);
    EXPECT_EQ(0, zoom->GetPaintMode());
    EXPECT_EQ(configured + 1, ScaleCount());
    EXPECT_EQ(RGB(0, 0, 200), WindowPixel(MarkAt(second)));

    // Off the pages: the image goes.
    view->ShowScanPoint(-1, second);
    EXPECT_EQ(-1, view->GetImagePage());
    EXPECT_EQ(nullptr, zoom->GetLoadedGear());
}

TEST_F(ScoreViewScanTest, DraggingKeepsTheLastPictureAndNoPageLeavesGrey)
{
    view->SetImagePage(0);
    const CPoint at(150, 130);
    ASSERT_EQ(1, zoom->Refresh(&at, 0, TRUE));
    ASSERT_EQ(RGB(200, 0, 0), WindowPixel(MarkAt(at)));
    // The view paints the background itself while it has a page to show.
    CDC* dc = view->GetDC();
    EXPECT_EQ(1, view->SendMessage(WM_SCAN_ERASE, reinterpret_cast<WPARAM>(dc), 0));
    EXPECT_EQ(0, view->SendMessage(WM_SCAN_ERASE, 0, 0));
    view->ReleaseDC(dc);

    view->SetCapture();
    const CPoint moved(300, 300);
    zoom->Refresh(&moved, 0, TRUE);
    EXPECT_EQ(RGB(200, 0, 0), WindowPixel(MarkAt(at)));
    ::ReleaseCapture();

    // A page without a scan: the grey background.
    view->SetImagePage(5);
    zoom->Refresh(&at, 0, TRUE);
    EXPECT_EQ(nullptr, zoom->GetLoadedGear());
    EXPECT_EQ(RGB(128, 128, 128), WindowPixel(MarkAt(at)));

    // The last owner gone: the image is cleared.
    view->SetImagePage(0);
    zoom->Refresh(&at, 0, TRUE);
    ASSERT_NE(nullptr, zoom->GetLoadedGear());
    view->DestroyWindow();
    view = nullptr;
    EXPECT_EQ(nullptr, zoom->GetLoadedGear());
    EXPECT_EQ(nullptr, zoom->FindLiveOwner());
}

// A score may name anything as a page image: a pipe, a missing file or a folder gives no image
// and the window's grey, at once (a pipe without a writer would block a plain open for ever), and a
// real page shows again afterwards.
TEST_F(ScoreViewScanTest, PageImagesThatAreNoFileShowGreyWithoutBlocking)
{
    const std::string fifo = (dir / "pipe.png").string();
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    fs::create_directories(dir / "folder.png");
    const std::string missing = (dir / "missing.png").string();
    CPart* part = doc.score.GetPart(0);
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"a pipe", fifo},
        {"a missing file", missing},
        {"a folder", (dir / "folder.png").string()},
    };
    const CPoint at(150, 130);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        part->SetPageImage(2, c.path, 1, "");
        view->SetImagePage(0);
        ASSERT_EQ(1, zoom->Refresh(&at, 0, TRUE));
        ASSERT_EQ(RGB(200, 0, 0), WindowPixel(MarkAt(at)));
        view->SetImagePage(2);
        zoom->Refresh(&at, 0, TRUE);
        EXPECT_EQ(c.path, zoom->GetImagePath());
        EXPECT_EQ(nullptr, zoom->GetLoadedGear());
        EXPECT_EQ(RGB(128, 128, 128), WindowPixel(MarkAt(at)));
    }
}

}  // namespace

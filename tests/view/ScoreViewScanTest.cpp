// The score view paints the scan view window: the scanned page of the current part under the
// mouse, centred on the point to show, reconfiguring the renderer only for a new page or a full
// repaint, and keeping the last picture while it drags.
#include "ScoreViewFixture.h"

#include "platform/sys/Registry.h"
#include "score/model/Part.h"
#include "tests/image/library/ImageFixtures.h"
#include "view/ZoomWnd.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr int kScanSide = 400;
// The marks: 10 pixels square from (100, 100) on the first page and from (130, 100) on the second.
constexpr int kFirstMarkLeft = 100;
constexpr int kSecondMarkLeft = 130;
constexpr int kMarkTop = 100;
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kPaper = RGB(255, 255, 192);

// Whether the scan's pixel (x, y) is in the mark from (left, kMarkTop).
bool InMark(int x, int y, int left) { return x >= left && x < left + 10 && y >= kMarkTop && y < kMarkTop + 10; }

// The first page: a 1-bit TIFF (min-is-white: a set bit is ink).
void WriteTiffScan(const fs::path& path)
{
    image_fixtures::TiffPage page;
    page.width = page.height = kScanSide;
    for (int y = 0; y < kScanSide; ++y) {
        std::vector<BYTE> row(kScanSide / 8, 0);
        for (int x = 0; x < kScanSide; ++x)
            if (InMark(x, y, kFirstMarkLeft)) row[static_cast<size_t>(x / 8)] |= BYTE(0x80 >> (x % 8));
        page.rows.push_back(row);
    }
    ASSERT_TRUE(image_fixtures::WriteTiff(path.string(), {page}));
}

// The second page: a 1-bit BMP, black on white, rows bottom-up.
void WriteBmpScan(const fs::path& path)
{
    const int stride = (kScanSide + 31) / 32 * 4;
    std::vector<BYTE> rows(static_cast<size_t>(stride) * kScanSide, 0);
    for (int y = 0; y < kScanSide; ++y)
        for (int x = 0; x < kScanSide; ++x)
            if (InMark(x, y, kSecondMarkLeft)) rows[static_cast<size_t>((kScanSide - 1 - y) * stride + x / 8)] |= BYTE(0x80 >> (x % 8));
    image_fixtures::WriteBytes(path.string(),
                               image_fixtures::BmpFile(kScanSide, kScanSide, 1, {{255, 255, 255}, {0, 0, 0}}, rows));
}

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
        // Two scanned pages, a TIFF and a BMP, with their marks at different places.
        WriteTiffScan(dir / "one.tif");
        WriteBmpScan(dir / "two.bmp");
        CPart* part = doc.score.GetPart(0);
        ASSERT_NE(part, nullptr);
        part->SetPageImage(0, (dir / "one.tif").string(), 1, "");
        part->SetPageImage(1, (dir / "two.bmp").string(), 1, "");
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
    // The renderer is configured when the paper has the view's light yellow; Unconfigure paints the
    // paper green, which only a new configuration undoes.
    bool Configured()
    {
        const RGBQUAD& paper = zoom->GetRenderer().GetImageHeader()->bmiColors[1];
        return paper.rgbRed == 255 && paper.rgbGreen == 255 && paper.rgbBlue == 192;
    }
    void Unconfigure() { zoom->GetRenderer().GetImageHeader()->bmiColors[1] = RGBQUAD{0, 255, 0, 0}; }
    // Where a scan point lands for a point to show: the view shifts the scan by the point less half
    // the window, never below 0.
    CPoint At(CPoint scan, CPoint show)
    {
        return CPoint(scan.x - std::max(0, show.x - client.Width() / 2), scan.y - std::max(0, show.y - client.Height() / 2));
    }
    // The middle of the first and the second page's mark.
    CPoint MarkAt(CPoint show) { return At(CPoint(kFirstMarkLeft + 5, kMarkTop + 5), show); }
    CPoint SecondMarkAt(CPoint show) { return At(CPoint(kSecondMarkLeft + 5, kMarkTop + 5), show); }

    fs::path dir;
    CZoomWnd* zoom = nullptr;
    CRect client;
};

TEST_F(ScoreViewScanTest, PaintsThePageUnderTheMouseAroundThePoint)
{
    view->SetImagePage(0);
    const CPoint first(150, 130);
    ASSERT_EQ(1, zoom->Refresh(&first, 0, TRUE));
    EXPECT_EQ((dir / "one.tif").string(), zoom->GetImagePath());
    EXPECT_EQ(1, zoom->GetImagePage());
    EXPECT_EQ(kInk, WindowPixel(MarkAt(first)));
    EXPECT_EQ(kPaper, WindowPixel(SecondMarkAt(first)));
    EXPECT_TRUE(Configured());
    Unconfigure();

    // Within the page, following the mouse: drawn again, not reconfigured.
    const CPoint second(170, 160);
    ASSERT_EQ(1, zoom->Refresh(&second, 1, FALSE));
    EXPECT_EQ(kInk, WindowPixel(MarkAt(second)));
    EXPECT_EQ(RGB(0, 255, 0), WindowPixel(SecondMarkAt(second)));
    EXPECT_FALSE(Configured());

    // Another page: reconfigured at the window's zoom.
    view->SetImagePage(1);
    ASSERT_EQ(1, zoom->Refresh(&second, 1, TRUE));
    EXPECT_EQ((dir / "two.bmp").string(), zoom->GetImagePath());
    EXPECT_EQ(kInk, WindowPixel(SecondMarkAt(second)));
    EXPECT_EQ(kPaper, WindowPixel(MarkAt(second)));
    EXPECT_TRUE(Configured());

    // At 50% the point scales too, and the page comes from the reduced copy.
    zoom->SetZoomEntry(1);
    ASSERT_EQ(1, zoom->Refresh(&second, 0, TRUE));
    EXPECT_NE(nullptr, zoom->GetRenderer().GetReduced());
    // (170, 160) is (85, 80) at 50%, and the mark lies at (65, 50) to (70, 55).
    EXPECT_EQ(kInk, WindowPixel(At(CPoint(67, 52), CPoint(85, 80))));
    EXPECT_EQ(kPaper, WindowPixel(At(CPoint(52, 52), CPoint(85, 80))));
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
    EXPECT_EQ(kInk, WindowPixel(MarkAt(first)));
    EXPECT_TRUE(Configured());
    Unconfigure();

    view->ShowScanPoint(0, second);
    EXPECT_EQ(1, zoom->GetPaintMode());
    EXPECT_FALSE(Configured());
    EXPECT_EQ(kInk, WindowPixel(MarkAt(second)));

    view->ShowScanPoint(1, second);
    EXPECT_EQ(0, zoom->GetPaintMode());
    EXPECT_TRUE(Configured());
    EXPECT_EQ(kInk, WindowPixel(SecondMarkAt(second)));
    EXPECT_EQ(kPaper, WindowPixel(MarkAt(second)));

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
    ASSERT_EQ(kInk, WindowPixel(MarkAt(at)));
    // The view paints the background itself while it has a page to show.
    CDC* dc = view->GetDC();
    EXPECT_EQ(1, view->SendMessage(WM_SCAN_ERASE, reinterpret_cast<WPARAM>(dc), 0));
    EXPECT_EQ(0, view->SendMessage(WM_SCAN_ERASE, 0, 0));
    view->ReleaseDC(dc);

    view->SetCapture();
    const CPoint moved(300, 300);
    zoom->Refresh(&moved, 0, TRUE);
    EXPECT_EQ(kInk, WindowPixel(MarkAt(at)));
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
    const std::string fifo = (dir / "pipe.tif").string();
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    fs::create_directories(dir / "folder.tif");
    const std::string missing = (dir / "missing.tif").string();
    CPart* part = doc.score.GetPart(0);
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"a pipe", fifo},
        {"a missing file", missing},
        {"a folder", (dir / "folder.tif").string()},
    };
    const CPoint at(150, 130);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        part->SetPageImage(2, c.path, 1, "");
        view->SetImagePage(0);
        ASSERT_EQ(1, zoom->Refresh(&at, 0, TRUE));
        ASSERT_EQ(kInk, WindowPixel(MarkAt(at)));
        view->SetImagePage(2);
        zoom->Refresh(&at, 0, TRUE);
        EXPECT_EQ(c.path, zoom->GetImagePath());
        EXPECT_EQ(nullptr, zoom->GetLoadedGear());
        EXPECT_EQ(RGB(128, 128, 128), WindowPixel(MarkAt(at)));
    }
}

// A sample score scan (1 bit, 300 dpi, G4) in the window at each zoom: the page's ink shows in black
// on light yellow paper, and a screenshot of each is kept in the build's test output.
TEST_F(ScoreViewScanTest, ShowsASampleScanAtEveryZoom)
{
    const std::string chorale = std::string(KANTOREL_SOURCE_DIR) + "/res/Chorale.tif";
    doc.score.GetPart(0)->SetPageImage(0, chorale, 1, "");
    zoom->MoveWindow(CRect(0, 0, 420, 320));
    AfxPumpPending();
    zoom->GetClientRect(&client);
    view->SetImagePage(0);
    const std::string shots = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/scan-window";
    fs::create_directories(shots);
    for (int entry : {0, 1, 2}) {
        SCOPED_TRACE(entry);
        zoom->SetZoomEntry(entry);
        // Around the first system of the page.
        const CPoint at(1275, 700);
        ASSERT_EQ(1, zoom->Refresh(&at, 0, TRUE));
        ASSERT_NE(nullptr, zoom->GetLoadedGear());
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        int ink = 0, paper = 0;
        for (int y = 0; y < client.Height(); y += 2)
            for (int x = 0; x < client.Width(); x += 2) {
                CPoint p(x, y);
                zoom->ClientToScreen(&p);
                const COLORREF c = screen.GetPixel(p.x, p.y);
                ink += c == kInk;
                paper += c == kPaper;
            }
        EXPECT_GT(ink, 0);
        EXPECT_GT(paper, ink);
        const int percent = zoom->GetZoomPercent();
        EXPECT_TRUE(display.SaveScreenshot(shots + "/chorale-" + std::to_string(percent) + ".png"));
    }
}

}  // namespace

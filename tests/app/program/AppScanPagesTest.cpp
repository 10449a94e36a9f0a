// A score linked to the sample page images: the scan pane shows the scans at 100% and at 50% as the
// expected images hold them, and still does after the score was saved and opened again.
#include "AppTestSupport.h"

#include "app/program/Frames.h"
#include "app/program/Kantorel4Doc.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "view/EMFSplitter.h"
#include "view/ScoreView.h"
#include "tests/render/layout/WholeScore.h"

#include <fstream>

namespace {

using apptest::AppFixture;

class AppScanPages : public AppFixture {
protected:
    // Opens the score in a frame whose splitter has a client of 600 x 400.
    CKantorel4View* Open(const std::string& path)
    {
        if (!Start({CString(path.c_str())})) return nullptr;
        CDocument* doc = App().m_pScoreTemplate->GetDocuments().front();
        auto* view = dynamic_cast<CKantorel4View*>(doc->GetViews().front());
        if (!view) return nullptr;
        auto* frame = dynamic_cast<CEMFFrame*>(view->GetParentFrame());
        if (!frame) return nullptr;
        splitter = &frame->GetSplitter();
        CRect outer, client;
        frame->GetWindowRect(&outer);
        splitter->GetClientRect(&client);
        frame->MoveWindow(CRect(0, 0, outer.Width() - client.Width() + 600, outer.Height() - client.Height() + 400));
        AfxPumpPending();
        return view;
    }
    CKantorel4Doc* Document(CKantorel4View* view) { return dynamic_cast<CKantorel4Doc*>(view->GetDocument()); }

    // The scan pane's visible area at a zoom, painted as the pane paints it.
    std::vector<BYTE> Paint(CKantorel4View* scan, double zoom, CSize& size, size_t& stride, const std::string& name)
    {
        scan->SetZoom(zoom);
        AfxPumpPending();
        const CRect visible = scan->GetVisibleRect();
        CImageDC canvas(visible.Width(), visible.Height());
        canvas.SetViewportOrg(-visible.left, -visible.top);
        scan->PaintCanvas(canvas, visible);
        size = visible.Size();
        stride = static_cast<size_t>(canvas.GetStride());
        EXPECT_TRUE(canvas.SaveAsPng(std::string(KANTOREL_TEST_OUTPUT_DIR) + "/" + name));
        return canvas.CopyBits();
    }
    // The expected image of tests/data/app; a missing one is written to the test output and fails.
    // The colours of the area both share are compared (a pane that opens a few rows shorter shows
    // the same top).
    void ExpectLooksAsExpected(CKantorel4View* scan, double zoom, const std::string& name)
    {
        CSize size;
        size_t stride = 0;
        const std::vector<BYTE> pixels = Paint(scan, zoom, size, stride, name);
        CBitmap expected;
        ASSERT_TRUE(expected.LoadPng(std::string(KANTOREL_TEST_DATA_DIR) + "/app/" + name))
            << "no expected image: see " << KANTOREL_TEST_OUTPUT_DIR << "/" << name;
        const CSize want = expected.GetSize();
        ASSERT_EQ(want.cx, size.cx) << name;
        const int rows = std::min(want.cy, size.cy);
        ASSERT_GE(rows, 150) << name;
        const std::vector<BYTE> bits = expected.CopyBits();
        const size_t wantStride = static_cast<size_t>(expected.GetStride());
        int differing = 0;
        for (size_t y = 0; y < static_cast<size_t>(rows); ++y)
            for (size_t x = 0; x < static_cast<size_t>(size.cx); ++x)
                for (size_t c = 0; c < 3; ++c)
                    differing += bits[y * wantStride + 4 * x + c] != pixels[y * stride + 4 * x + c];
        EXPECT_EQ(differing, 0) << name << ": compare with " << KANTOREL_TEST_OUTPUT_DIR << "/" << name;
    }

    CEMFSplitter* splitter = nullptr;
};

TEST_F(AppScanPages, LinkedSamplePagesShowInTheScanPaneAndAfterSaveAndOpen)
{
    const std::string scan = Path("data/Sonatina.tif");
    fs::copy_file(std::string(KANTOREL_SOURCE_DIR) + "/res/Sonatina.tif", scan);
    // A score of one part of six bars.
    const std::vector<BYTE> bytes = whole_score::MakeFile(6);
    ASSERT_FALSE(bytes.empty());
    std::ofstream(m_score, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    CKantorel4View* view = Open(m_score);
    ASSERT_NE(view, nullptr);
    CPart* part = Document(view)->GetScore()->GetPart(0);
    ASSERT_NE(part, nullptr);
    ASSERT_GE(part->GetPageCount(), 1);
    part->SetPageImage(0, scan, 2, CString());  // the file's second page
    ASSERT_TRUE(part->AreAllPageImagesLoaded());

    ASSERT_TRUE(splitter->Split(200));
    AfxPumpPending();
    auto* pane = DYNAMIC_DOWNCAST(CKantorel4View, splitter->GetPane(0, 0));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->IsScanPane());
    ExpectLooksAsExpected(pane, 1.0, "scan_pane_100.png");
    ExpectLooksAsExpected(pane, 0.5, "scan_pane_50.png");

    const std::string saved = Path("data/linked.qsn");
    ASSERT_TRUE(Document(view)->OnSaveDocument(saved.c_str()));
    Finish();

    view = Open(saved);
    ASSERT_NE(view, nullptr);
    part = Document(view)->GetScore()->GetPart(0);
    std::vector<CPageImageInfo> images;
    part->ListPageImages(images);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images[0].path, scan);
    EXPECT_EQ(images[0].page, 2);
    EXPECT_EQ(images[0].pageCount, 3);
    ASSERT_TRUE(part->AreAllPageImagesLoaded());
    // A score with scans opens with its scan pane; else it is split as before.
    if (splitter->GetPaneCount() < 2) {
        ASSERT_TRUE(splitter->Split(200));
        AfxPumpPending();
    }
    pane = DYNAMIC_DOWNCAST(CKantorel4View, splitter->GetPane(0, 0));
    ASSERT_NE(pane, nullptr);
    ExpectLooksAsExpected(pane, 1.0, "scan_pane_100.png");
    ExpectLooksAsExpected(pane, 0.5, "scan_pane_50.png");
}

} // namespace

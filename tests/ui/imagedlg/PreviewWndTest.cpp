// The page preview: the reduction factor, the density greys, an empty control, pages from files and
// records, and the preview centred on the button face.
#include "ui/imagedlg/PreviewWnd.h"

#include "image/gear/Gear.h"
#include "image/library/ImageLibrary.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PreviewWndTest : public dialogtest::DialogFixture {
protected:
    PreviewWndTest() : DialogFixture({"PreviewWndTest", CRect(0, 0, 800, 600), false, "ui-imagedlg"}) {}

    // A preview control of the given client size in the frame.
    void Make(CPreviewWnd& preview, int cx, int cy)
    {
        ASSERT_TRUE(preview.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + cx, 10 + cy), &frame, 1119));
        CRect client;
        preview.GetClientRect(&client);
        ASSERT_EQ(CSize(cx, cy), client.Size());
    }
    // 1-bit bottom-up rows of w x h, all set, with the clear (ink) pixels given top-down.
    static std::vector<BYTE> Page(int w, int h, const std::vector<CPoint>& ink)
    {
        const size_t stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
        std::vector<BYTE> bits(stride * static_cast<size_t>(h), 0xFF);
        for (const CPoint& p : ink)
            bits[stride * static_cast<size_t>(h - 1 - p.y) + static_cast<size_t>(p.x / 8)] &= BYTE(~(0x80 >> (p.x % 8)));
        return bits;
    }
    static int Grey(const CBitmap* bitmap, int x, int y) { return GetRValue(bitmap->GetPixel(x, y)); }
};

TEST_F(PreviewWndTest, ReductionFactorFitsThePageIntoTheControl)
{
    const struct {
        int w, h, cx, cy;
        int factor;
        CSize size;
    } rows[] = {
        {2480, 3508, 200, 300, 13, CSize(190, 269)},  // k = 12 is too wide (206), 13 fits
        {2480, 3508, 400, 400, 9, CSize(275, 389)},
        {100, 50, 200, 300, 1, CSize(100, 50)},       // never enlarged
        {2480, 3508, 0, 0, 0, CSize()},               // a collapsed control: empty, no division
        {2480, 3508, 200, 0, 0, CSize()},
        {0, 3508, 200, 300, 0, CSize()},
    };
    CPreviewWnd preview;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " in " << r.cx << "x" << r.cy);
        EXPECT_EQ(r.factor != 0, preview.ComputePreviewSize(r.w, r.h, r.cx, r.cy));
        EXPECT_EQ(r.factor, preview.GetFactor());
        EXPECT_EQ(r.size, preview.GetPreviewSize());
    }
}

TEST_F(PreviewWndTest, DensityGreysFollowTheInkOfEachCell)
{
    CPreviewWnd preview;
    Make(preview, 2, 2);
    // 4 x 4 pixels in 2 x 2 cells: 4, 2, 1 and 0 ink pixels (top-left, top-right, bottom-left,
    // bottom-right); v = 255, 127, 63, 0 and grey = 255 - trunc((1 - x^2) * 255), x = 1 - v / 255.
    const std::vector<BYTE> bits = Page(4, 4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {3, 1}, {0, 3}});
    ASSERT_TRUE(preview.MakeDensityPreview(bits.data(), 4, 4));
    EXPECT_EQ(2, preview.GetFactor());
    const CBitmap* image = preview.GetPreview();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(CSize(2, 2), image->GetSize());
    EXPECT_EQ(0, Grey(image, 0, 0));
    EXPECT_EQ(65, Grey(image, 1, 0));
    EXPECT_EQ(145, Grey(image, 0, 1));
    EXPECT_EQ(255, Grey(image, 1, 1));

    // A page without ink is white; a collapsed control gets no preview at all.
    const std::vector<BYTE> blank = Page(4, 4, {});
    ASSERT_TRUE(preview.MakeDensityPreview(blank.data(), 4, 4));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(255, Grey(preview.GetPreview(), x, y));
    CPreviewWnd collapsed;
    Make(collapsed, 0, 0);
    EXPECT_FALSE(collapsed.MakeDensityPreview(bits.data(), 4, 4));
    EXPECT_EQ(nullptr, collapsed.GetPreview());
    EXPECT_EQ(0, collapsed.GetFactor());
}

TEST_F(PreviewWndTest, PreviewIsCentredOnTheButtonFace)
{
    CPreviewWnd preview;
    Make(preview, 200, 300);
    std::vector<BYTE> bits = Page(2480, 3508, {{5, 5}});
    ASSERT_TRUE(preview.MakeDensityPreview(bits.data(), 2480, 3508));
    ASSERT_EQ(CSize(190, 269), preview.GetPreviewSize());
    CRecordingDC dc(200, 300);
    preview.Draw(dc, CRect(0, 0, 200, 300));
    const std::vector<std::string> calls = dc.GetCallStrings();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("FillSolidRect(0,0,200,300," + std::to_string(::GetSysColor(COLOR_BTNFACE) & 0xFFFFFF) + ")", calls[0]);
    // x = (200 - 190) / 2, y = (300 - 269) / 2.
    EXPECT_EQ(0u, calls[1].rfind("BitBlt(5,15,190,269,", 0)) << calls[1];

    // Without a preview only the face is painted.
    preview.Clear();
    dc.ClearCalls();
    preview.Draw(dc, CRect(0, 0, 200, 300));
    EXPECT_EQ(1u, dc.GetCallStrings().size());
}

TEST_F(PreviewWndTest, FilesAndRecordsMakePreviews)
{
    CPreviewWnd preview;
    Make(preview, 120, 160);
    const std::string sample = std::string(KANTOREL_SOURCE_DIR) + "/res/Sonatina.tif";
    const struct {
        std::string path;
        int page;
        bool made;
    } files[] = {{sample, 1, true}, {sample, 3, true}, {sample, 4, false}, {"/nonexistent/page.tif", 1, false}, {"", 1, false}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.path + " p. " + std::to_string(f.page));
        EXPECT_EQ(f.made, preview.ShowFile(f.path, f.page));
        EXPECT_EQ(f.made, preview.GetPreview() != nullptr);
    }
    ASSERT_TRUE(preview.ShowFile(sample, 1));
    // 2550 x 3300 in 120 x 160: k = 21 is too wide (121), 22 fits.
    EXPECT_EQ(22, preview.GetFactor());
    EXPECT_EQ(CSize(115, 150), preview.GetPreviewSize());
    // Ink turns grey, paper stays white.
    const CBitmap* image = preview.GetPreview();
    int dark = 0, white = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 115; ++x) {
            const int g = Grey(image, x, y);
            dark += g < 128;
            white += g == 255;
        }
    EXPECT_GT(dark, 20);
    EXPECT_GT(white, 115 * 150 / 2);

    // A renderer's page, fitted into the control's own renderer.
    CGear gear;
    ASSERT_EQ(0, gear.LoadPage(sample, 2, false));
    preview.ShowGear(&gear, true);
    EXPECT_TRUE(preview.IsFitted());
    ASSERT_NE(nullptr, preview.GetGear());
    EXPECT_NE(nullptr, preview.GetPreview());
    preview.ShowGear(nullptr, false);
    EXPECT_EQ(nullptr, preview.GetPreview());

    // A grey record is stretched to the preview size; a 1-bit record is left as it was.
    ImageRecord grey;
    ASSERT_EQ(IMAGE_OK, ImageCreate(&grey, 320, 240, IMAGE_GREY));
    EXPECT_TRUE(preview.SetImage(&grey));
    EXPECT_EQ(CSize(120, 160), preview.GetPreview()->GetSize());
    ImageRecord bilevel;
    ASSERT_EQ(IMAGE_OK, ImageCreate(&bilevel, 16, 16, IMAGE_BILEVEL));
    bilevel.Row(0)[0] = 0x80;
    EXPECT_TRUE(preview.SetImage(&bilevel));
    EXPECT_EQ(0x80, bilevel.Row(0)[0]);
    EXPECT_EQ(0, Grey(preview.GetPreview(), 0, 0));
    EXPECT_FALSE(preview.SetImage(nullptr));
    EXPECT_EQ(nullptr, preview.GetPreview());
}

}  // namespace

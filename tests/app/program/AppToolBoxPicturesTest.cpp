// The main frame's tool boxes show their pictures: screenshots of each arrangement of the tool
// boxes on the headless display, kept in test-output/tool-boxes for a look by eye, and a check that
// every visible tool box shows picture pixels and no transparent magenta.
#include "AppTestSupport.h"

#include "app/program/MainFrame.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/WinThread.h"

#include <filesystem>

namespace {

using apptest::HeadlessAppFixture;

class AppToolBoxPictures : public HeadlessAppFixture {};

}  // namespace

TEST_F(AppToolBoxPictures, EachArrangementShowsPicturesOnTheButtons)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    auto* frame = dynamic_cast<CMainFrame*>(App().m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/tool-boxes";
    std::filesystem::create_directories(dir);
    struct Row {
        int kind;
        const char* name;
    };
    for (const Row row : {Row{2, "score-and-midi"}, Row{4, "print-preview"}, Row{0, "no-document"}}) {
        SCOPED_TRACE(row.name);
        frame->SetLayout(row.kind, true);
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        // The top rows of the frame's client area, where the tool boxes are docked.
        CRect bars(0, 0, 0, 0);
        for (CWnd* bar : {static_cast<CWnd*>(&frame->MainToolBox()), static_cast<CWnd*>(&frame->MidiToolBox()),
                          static_cast<CWnd*>(&frame->MiniConsole()), static_cast<CWnd*>(&frame->PrintPreviewToolBox())}) {
            if (!bar->IsWindowVisible()) continue;
            CRect r;
            bar->GetWindowRect(&r);
            int picture = 0, magenta = 0;
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) {
                    const COLORREF c = screen.GetPixel(x, y);
                    magenta += c == RGB(255, 0, 255);
                    // Picture pixels: coloured or dark, unlike the grey face and frames of the bar.
                    const int lo = std::min({GetRValue(c), GetGValue(c), GetBValue(c)});
                    const int hi = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
                    picture += hi - lo > 40 || hi < 60;
                }
            }
            EXPECT_EQ(magenta, 0) << "the transparent colour shows";
            EXPECT_GE(picture, 150) << "a tool box without pictures";
            bars = bars.IsRectEmpty() ? r : CRect(std::min(bars.left, r.left), std::min(bars.top, r.top),
                                                   std::max(bars.right, r.right), std::max(bars.bottom, r.bottom));
        }
        ASSERT_FALSE(bars.IsRectEmpty());
        CBitmap shot;
        ASSERT_TRUE(shot.CreateBitmap(bars.Width(), bars.Height()));
        CDC to, from;
        ASSERT_TRUE(to.AttachSurface(&shot));
        ASSERT_TRUE(from.AttachSurface(&screen));
        to.BitBlt(0, 0, bars.Width(), bars.Height(), &from, bars.left, bars.top, SRCCOPY);
        EXPECT_TRUE(shot.SaveAsPng(dir + "/" + row.name + ".png"));
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + row.name + "-screen.png"));
    }
}

// The sample program: a main frame with its menu bar, a docked tool bar, a status bar and two MDI
// children, and a modeless dialog over them, run through the entry function; it writes its screenshot
// into the build tree.
#include "platform/display/HeadlessDisplay.h"
#include "programs/sample/SampleApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using sample::CSampleMain;

// What the screenshot shows, in screen coordinates.
struct Shot {
    bool taken = false;
    bool saved = false;
    CBitmap screen;
    CRect menuBar;
    CRect toolBar;
    CRect statusBar;
    CRect children[2];
    CRect dialog;
};

class CShotApp : public sample::CSampleApp {
public:
    explicit CShotApp(std::string path) : m_path(std::move(path)) {}
    Shot shot;
    display::CHeadlessDisplay* display = nullptr;

    BOOL OnIdle(LONG lCount) override
    {
        BOOL more = CWinApp::OnIdle(lCount);
        if (lCount >= 1 && !shot.taken) {
            TakeShot();
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return more || !shot.taken;
    }

private:
    void TakeShot()
    {
        auto* main = static_cast<CSampleMain*>(m_pMainWnd);
        main->UpdateWindow();
        main->SendMessageToDescendants(WM_PAINT, 0, 0, TRUE);
        shot.taken = true;
        main->GetMenuBar()->GetWindowRect(&shot.menuBar);
        main->tools.GetWindowRect(&shot.toolBar);
        main->status.GetWindowRect(&shot.statusBar);
        std::vector<CMDIChildWnd*> children = main->GetChildFrames();
        for (size_t i = 0; i < 2 && i < children.size(); ++i)
            children[i]->GetWindowRect(&shot.children[i]);
        if (::IsWindow(main->dialog.m_hWnd)) {
            main->dialog.UpdateWindow();
            main->dialog.SendMessageToDescendants(WM_PAINT, 0, 0, TRUE);
            main->dialog.GetWindowRect(&shot.dialog);
        }
        display->ComposeScreen(&shot.screen);
        shot.saved = display->SaveScreenshot(m_path);
    }
    std::string m_path;
};

// Pixels of the rectangle that differ from the colour.
int CountOther(const CBitmap& bmp, const CRect& r, COLORREF color)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += bmp.GetPixel(x, y) != color;
    return n;
}

int Count(const CBitmap& bmp, const CRect& r, COLORREF color) { return r.Width() * r.Height() - CountOther(bmp, r, color); }

TEST(SampleProgram, ShowsMenuBarToolBarStatusBarTwoChildrenAndADialogInItsScreenshot)
{
    setenv("KANTOREL_CONFIG_DIR", (std::string(KANTOREL_TEST_OUTPUT_DIR) + "/config").c_str(), 0);
    display::CHeadlessDisplay display;
    AfxSetDisplay(&display);
    std::filesystem::create_directories(KANTOREL_TEST_OUTPUT_DIR);
    std::string path = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/sample-program.png";
    std::filesystem::remove(path);
    CShotApp app(path);
    app.display = &display;
    char name[] = "sample";
    char* argv[] = {name, nullptr};
    int code = AfxWinMain(1, argv);
    AfxSetDisplay(nullptr);
    const Shot& shot = app.shot;
    EXPECT_EQ(0, code);
    ASSERT_TRUE(shot.taken);
    EXPECT_TRUE(shot.saved);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);

    const CBitmap& s = shot.screen;
    // Menu bar: its colour, with the item texts on it.
    EXPECT_GT(Count(s, shot.menuBar, GetSysColor(COLOR_MENU)), shot.menuBar.Width() * shot.menuBar.Height() / 2);
    EXPECT_GT(CountOther(s, shot.menuBar, GetSysColor(COLOR_MENU)), 20);
    // Tool bar below it, with its button glyphs.
    EXPECT_EQ(shot.menuBar.bottom, shot.toolBar.top);
    EXPECT_GT(Count(s, shot.toolBar, GetSysColor(COLOR_BTNTEXT)), 3 * 50);
    // Status bar at the bottom, "Ready" in pane 0.
    EXPECT_GT(Count(s, shot.statusBar, GetSysColor(COLOR_BTNFACE)), shot.statusBar.Width() * shot.statusBar.Height() / 2);
    CRect pane0(shot.statusBar.left + 4, shot.statusBar.top + 3, shot.statusBar.left + 80, shot.statusBar.bottom - 2);
    EXPECT_GT(Count(s, pane0, GetSysColor(COLOR_BTNTEXT)), 10);
    // Two children side by side: one active caption, one inactive.
    EXPECT_FALSE(shot.children[0].IsRectEmpty());
    EXPECT_FALSE(shot.children[1].IsRectEmpty());
    EXPECT_LE(shot.children[0].right, shot.children[1].left + 1);
    auto captionPixel = [&](const CRect& r) { return s.GetPixel(r.left + r.Width() / 2, r.top + 3); };
    COLORREF c0 = captionPixel(shot.children[0]);
    COLORREF c1 = captionPixel(shot.children[1]);
    EXPECT_TRUE((c0 == GetSysColor(COLOR_ACTIVECAPTION) && c1 == GetSysColor(COLOR_INACTIVECAPTION)) ||
                (c1 == GetSysColor(COLOR_ACTIVECAPTION) && c0 == GetSysColor(COLOR_INACTIVECAPTION)));
    // The dialog over the children: its face colour inside, its controls' texts and frames on it,
    // and the children's white views no longer showing there.
    ASSERT_FALSE(shot.dialog.IsRectEmpty());
    CRect face(shot.dialog.left + 8, shot.dialog.top + 30, shot.dialog.right - 8, shot.dialog.bottom - 8);
    EXPECT_GT(Count(s, face, GetSysColor(COLOR_BTNFACE)), face.Width() * face.Height() / 2);
    EXPECT_GT(Count(s, face, GetSysColor(COLOR_BTNTEXT)), 100);
    EXPECT_LT(Count(s, face, RGB(255, 255, 255)), face.Width() * face.Height() / 4);
    CRect dialogCaption(shot.dialog.left + 4, shot.dialog.top + 4, shot.dialog.right - 4, shot.dialog.top + 8);
    EXPECT_GT(CountOther(s, dialogCaption, GetSysColor(COLOR_BTNFACE)), dialogCaption.Width());
}

}  // namespace

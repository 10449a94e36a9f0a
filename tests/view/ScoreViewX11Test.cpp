// The score view as a real X window on a private Xvfb server: the server shows the pixels the view
// drew, which are those of a fresh headless drawing of the score; the mouse wheel scrolls one line
// and Ctrl with the wheel zooms by one step. Skipped when Xvfb cannot start.
#include "tests/view/ScoreViewFixture.h"

#include "platform/display/PrivateXvfb.h"
#include "platform/display/X11Display.h"
#include "platform/ui/UiInternal.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

class ScoreViewX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    void SetUp() override
    {
        if (s_name.empty())
            GTEST_SKIP() << "no private Xvfb could start (install xvfb): X11 score view tests skipped";
        MusicFontAvailable();
        BuildApplicationPreferencesSchema(app, {});
        app.RestoreAllDefaults();
        SetApplicationProperties(&app);
        std::string error;
        m_display = display::CX11Display::Open(s_name.c_str(), &error);
        ASSERT_TRUE(m_display) << error;
        AfxSetDisplay(m_display.get());
        m_peer = XOpenDisplay(s_name.c_str());
        ASSERT_TRUE(m_peer);
        ASSERT_TRUE(whole_score::LoadAndLayOut(doc.score, doc.data, whole_score::MakeFile(kThreePageBars)));
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Score", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 900, 700), nullptr, 0));
        view = new CKantorel4View;
        doc.AddView(view);
        ASSERT_TRUE(view->Create(nullptr, "Score", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &top, 1));
        view->OnInitialUpdate();
        top.UpdateWindow();
        ui::WindowData* w = ui::WindowTable::Instance().Find(top.m_hWnd);
        ASSERT_TRUE(w);
        m_topWindow = w->displayWindow;
        m_xid = m_display->GetXWindow(m_topWindow);
        ASSERT_NE(0u, m_xid);
        ASSERT_TRUE(PumpUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(m_peer, m_xid, &a) && a.map_state == IsViewable;
        }));
    }
    void TearDown() override
    {
        if (top.m_hWnd)
            top.DestroyWindow();
        AfxPumpPending();
        if (m_display)
            AfxSetDisplay(nullptr);
        m_display.reset();
        if (m_peer)
            XCloseDisplay(m_peer);
        SetApplicationProperties(nullptr);
    }

    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            AfxPumpPending();
            if (pred())
                return true;
            m_display->Wait(20ms);
        }
        AfxPumpPending();
        return pred();
    }
    bool Xdotool(const std::string& args)
    {
        const std::string cmd = "DISPLAY=" + s_name + " xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    // Pixels of the view's area that the server shows differently from the window's own buffer.
    int DifferingPixels()
    {
        CRect r;
        view->GetWindowRect(&r);
        top.ScreenToClient(&r);
        CBitmap* buffer = m_display->GetBackBuffer(m_topWindow);
        if (!buffer)
            return -1;
        XImage* image = XGetImage(m_peer, m_xid, r.left, r.top, static_cast<unsigned>(r.Width()),
                                  static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int differ = 0;
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                if (RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != buffer->GetPixel(r.left + x, r.top + y))
                    ++differ;
            }
        XDestroyImage(image);
        return differ;
    }
    // Pixels of the view's client area that the server shows differently from a fresh headless
    // drawing: the pages at the view's zoom and scroll right of and below the bands, on grey, and
    // both rulers.
    int DifferingFromFreshDrawing()
    {
        CRect client;
        view->GetClientRect(&client);
        CImageDC want(client.Width(), client.Height(), SCORE_VIEW_BACKGROUND);
        DrawViewAfresh(want, *view, doc.score);
        CPoint origin(0, 0);
        view->ClientToScreen(&origin);
        top.ScreenToClient(&origin);
        XImage* image = XGetImage(m_peer, m_xid, origin.x, origin.y, static_cast<unsigned>(client.Width()),
                                  static_cast<unsigned>(client.Height()), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int differ = 0;
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                if (RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != want.GetPixel(x, y))
                    ++differ;
            }
        XDestroyImage(image);
        return differ;
    }
    // Counts of the background grey and of other colours in the view's part of the window buffer.
    void CountColours(int& grey, int& other)
    {
        grey = other = 0;
        CRect r;
        view->GetWindowRect(&r);
        top.ScreenToClient(&r);
        CBitmap* buffer = m_display->GetBackBuffer(m_topWindow);
        ASSERT_NE(nullptr, buffer);
        for (int y = r.top; y < r.bottom; y += 3)
            for (int x = r.left; x < r.right; x += 3)
                ++(buffer->GetPixel(x, y) == SCORE_VIEW_BACKGROUND ? grey : other);
    }
    CPoint ViewCentreOnScreen()
    {
        CPoint p(400, 300);
        view->ClientToScreen(&p);
        return p;
    }

    static inline pid_t s_server = 0;
    static inline std::string s_name;
    IPropertiesOwner app;
    std::unique_ptr<display::CX11Display> m_display;
    Display* m_peer = nullptr;
    CTestScoreDoc doc;
    CWnd top;
    CKantorel4View* view = nullptr;
    display::WindowId m_topWindow {};
    unsigned long m_xid = 0;
};

TEST_F(ScoreViewX11Test, TheServerShowsThePixelsTheViewDrew)
{
    int grey = 0, other = 0;
    CountColours(grey, other);
    EXPECT_GT(grey, 0);
    EXPECT_GT(other, 1000);  // pages, music and rulers, not a blank window
    EXPECT_TRUE(PumpUntil([&] { return DifferingPixels() == 0; })) << DifferingPixels();
    EXPECT_EQ(0, DifferingFromFreshDrawing());
}

TEST_F(ScoreViewX11Test, TheWheelScrollsOneLineAndCtrlWheelZooms)
{
    // The wheel goes to the window with the focus.
    view->SetFocus();
    const CPoint centre = ViewCentreOnScreen();
    ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(centre.x) + " " + std::to_string(centre.y)));
    const int line = view->GetLineStep(SB_VERT);
    ASSERT_GT(line, 0);
    const int before = view->GetScrollPosition().y;
    ASSERT_TRUE(Xdotool("click 5"));
    EXPECT_TRUE(PumpUntil([&] { return view->GetScrollPosition().y != before; }));
    EXPECT_EQ(before + line, view->GetScrollPosition().y);

    const double zoom = view->GetZoom();
    ASSERT_TRUE(Xdotool("keydown ctrl click 4 keyup ctrl"));
    EXPECT_TRUE(PumpUntil([&] { return view->GetZoom() != zoom; }));
    EXPECT_NEAR(zoom * kZoomStep, view->GetZoom(), 1e-12);
    // The window shows the new picture.
    EXPECT_TRUE(PumpUntil([&] { return DifferingPixels() == 0; })) << DifferingPixels();
    EXPECT_EQ(0, DifferingFromFreshDrawing());
}

}  // namespace

// The score view's screen: pages on grey right of and below the rulers, pixel for pixel after
// scrolls and zooms; the drawing calls of one paint; the busy notice; status texts.
#include "tests/view/ScoreViewFixture.h"

#include "platform/gdi/RecordingDC.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the score view from outside by comparing the composed screen with a freshly drawn
// picture, by recording drawing calls, and by driving scrolls, the busy timer, the wheel and page
// changes. Expected() draws the reference from the view's current zoom and scroll, and
// Mismatches() lets pending paints finish, composes the screen and counts differing pixels. Since
// the reference reads the view's own state, a count of zero proves that the window agrees with
// that state, not that the state is the one asked for. The tests therefore check zoom and scroll
// values separately.
class ScoreViewPaintTest : public ScoreViewTest {
protected:
    // The client area as a fresh drawing shows it: the pages of the score drawn at the view's zoom
    // and scroll right of and below the bands, on grey, and both rulers.
    CImageDC* Expected()
    {
        CRect client;
        view->GetClientRect(&client);
        expected = std::make_unique<CImageDC>(client.Width(), client.Height(), SCORE_VIEW_BACKGROUND);
        const CPoint scroll = view->GetScrollPosition();
        // Canvas point (0, 0) lands just inside the bands, moved back by the scroll: at scroll
        // (30, 50) the origin is (kBand - 30, kBand - 50).
        expected->SetViewportOrg(CScoreRuler::kBand - scroll.x, CScoreRuler::kBand - scroll.y);
        // A separate controller draws the reference, so a stale canvas or controller state in the
        // view cannot slip into both pictures.
        CScoreEditController pages(&doc.score, nullptr, nullptr);
        pages.SetZoom(view->GetZoom());
        // The client rectangle moved into canvas coordinates. It reaches one band further right
        // and down than the window can show, which costs a little drawing but leaves no gap.
        CRect visible = client;
        visible.OffsetRect(scroll);
        pages.Draw(*expected, visible);
        // The rulers go last and at the window's own origin, because scrolled pages are also drawn
        // into the band area and must be covered there.
        expected->SetViewportOrg(0, 0);
        view->GetHorizontalRuler().Draw(expected.get());
        view->GetVerticalRuler().Draw(expected.get());
        return expected.get();
    }
    // Pixels of the window that differ from the expected image.
    int Mismatches(const std::string& name)
    {
        // Pumping comes first: the scroll and zoom actions may leave paints pending, and the
        // screen would otherwise show the previous state.
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        CImageDC* want = Expected();
        CPoint origin(0, 0);
        // The composed bitmap uses screen coordinates, so client pixel (x, y) is read at the
        // client origin plus (x, y).
        view->ClientToScreen(&origin);
        int bad = 0;
        for (int y = 0; y < want->Height(); ++y)
            for (int x = 0; x < want->Width(); ++x)
                if (screen.GetPixel(origin.x + x, origin.y + y) != want->GetPixel(x, y))
                    ++bad;
        display.SaveScreenshot(TestOutputDir() + "/score_view_" + name + "_screen.png");
        // The screenshot is written on every call, the reference only on a mismatch, for comparing
        // the two by eye.
        if (bad)
            want->SaveAsPng(TestOutputDir() + "/score_view_" + name + "_expected.png");
        return bad;
    }
    // Owns the image that Expected() returns; the next call replaces it and ends the earlier
    // pointer's life.
    std::unique_ptr<CImageDC> expected;
};

TEST_F(ScoreViewPaintTest, TheWindowShowsThePagesAfterScrollsAndZooms)
{
    ASSERT_EQ(3, doc.score.GetPageCount());
    ASSERT_EQ(100, view->ZoomPercentShown());
    struct Row {
        const char* name;
        std::function<void()> action;
    };
    // The rows share one view and run in order, so each action starts from the scroll and zoom the
    // previous one left. Reordering them changes what is compared.
    const Row rows[] = {
        {"100_at_origin", [] {}},
        {"line_down", [this] { view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0); }},
        {"page_down", [this] { view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0); }},
        {"line_right", [this] { view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0); }},
        {"thumb_track",
         [this] {
             view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 333), 0);
             view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 611), 0);
         }},
        {"zoom_50", [this] { view->OnZoomCommand(ID_ZOOM_50); }},
        {"zoom_200", [this] { view->OnZoomCommand(ID_ZOOM_100 + 1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.action();
        EXPECT_EQ(0, Mismatches(row.name));
    }
    // Guards against empty success: had the messages been ignored, the picture could still match
    // at the origin and 100%.
    EXPECT_EQ(200, view->ZoomPercentShown());
    EXPECT_GT(view->GetScrollPosition().x + view->GetScrollPosition().y, 0);
}

TEST_F(ScoreViewPaintTest, OnePaintFillsOneGreyRectangleDrawsThePagesAndCopiesOnce)
{
    const CRect visible = view->GetVisibleRect();
    CRecordingDC canvas;
    view->PaintCanvas(canvas, visible);
    const auto& calls = canvas.GetCalls();
    ASSERT_GT(calls.size(), 10u);
    EXPECT_EQ("Rectangle", calls[0].op);
    EXPECT_EQ((std::vector<LONG>{visible.left, visible.top, visible.right, visible.bottom}), calls[0].args);
    EXPECT_EQ(SCORE_VIEW_BACKGROUND, calls[0].state.brush.color);
    // The pen matters as well as the brush, since Rectangle outlines with the pen and another
    // colour would leave a frame around the background.
    EXPECT_EQ(SCORE_VIEW_BACKGROUND, calls[0].state.pen.color);
    int grey = 0;
    for (const GdiCall& c : calls)
        if (c.op == "Rectangle" && c.state.brush.color == SCORE_VIEW_BACKGROUND)
            ++grey;
    EXPECT_EQ(1, grey);

    // On the window: the canvas copied once at the visible rectangle, then the two rulers at the
    // window's own origin.
    CRecordingDC window;
    // OnDraw is called by hand here, so OnPrepareDC has to run before it, as it does in a normal
    // MFC paint.
    view->OnPrepareDC(&window);
    view->OnDraw(&window);
    std::vector<std::string> ops;
    for (const GdiCall& c : window.GetCalls())
        ops.push_back(c.op);
    EXPECT_EQ((std::vector<std::string>{"BitBlt", "BitBlt", "BitBlt"}), ops);
    // The comparison above does not stop the test on failure, so the size is asserted before the
    // calls are indexed.
    ASSERT_EQ(3u, window.GetCalls().size());
    EXPECT_EQ(visible.left, window.GetCalls()[0].args[0]);
    EXPECT_EQ(visible.top, window.GetCalls()[0].args[1]);
    EXPECT_EQ(CPoint(CScoreRuler::kBand, CScoreRuler::kBand), window.GetCalls()[0].state.viewportOrg);
    EXPECT_EQ(CPoint(0, 0), window.GetCalls()[1].state.viewportOrg);
}

TEST_F(ScoreViewPaintTest, ABusyDocumentShowsPleaseWaitUntilTheTimerFindsItFree)
{
    doc.busy = true;
    CRecordingDC canvas;
    view->PaintCanvas(canvas, view->GetVisibleRect());
    ASSERT_EQ(2u, canvas.GetCalls().size());
    EXPECT_EQ("TextOut", canvas.GetCalls()[1].op);
    EXPECT_EQ(CString("Please Wait..."), canvas.GetCalls()[1].text);
    // The timer keeps waiting while the document is busy and repaints once it is free.
    view->Invalidate(TRUE);
    // Pumping empties the update region first. Otherwise the Invalidate above would still be
    // pending, and the check after the first timer message could not tell who asked for the
    // repaint.
    AfxPumpPending();
    view->SendMessage(WM_TIMER, TIMER_SCORE_BUSY, 0);
    CRect update;
    EXPECT_FALSE(view->GetUpdateRect(&update));
    doc.busy = false;
    view->SendMessage(WM_TIMER, TIMER_SCORE_BUSY, 0);
    EXPECT_TRUE(view->GetUpdateRect(&update));
    AfxPumpPending();
    EXPECT_EQ(0, Mismatches("after_busy"));
}

TEST_F(ScoreViewPaintTest, ADocumentWithoutScoreGetsNoControllerAndPaintsNothing)
{
    CTestScoreDoc midi;
    midi.hasScore = false;
    auto* other = new CKantorel4View;
    midi.AddView(other);
    ASSERT_TRUE(other->Create(nullptr, "Midi", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &top, 2));
    other->OnInitialUpdate();
    EXPECT_EQ(nullptr, other->GetController());
    CRecordingDC window;
    other->OnDraw(&window);
    EXPECT_TRUE(window.GetCalls().empty());
    // No delete follows: an MFC view deletes itself once its window is destroyed. This must happen
    // while the local document still exists.
    other->DestroyWindow();
    AfxPumpPending();
}

TEST_F(ScoreViewPaintTest, StatusTexts)
{
    EXPECT_EQ(CString(" Part 1 / 2"), CKantorel4View::PartStatusText(1, 2));
    EXPECT_EQ(CString(" Page 2 / 3"), CKantorel4View::PageStatusText(2, 3));
    EXPECT_EQ(CString("100%"), CKantorel4View::ZoomStatusText(100));
    EXPECT_EQ(CString(" 50%"), CKantorel4View::ZoomStatusText(50));
    // Lengths are 3600 units to the centimetre and 9144 to the inch: 7200 / 3600 gives 2.0 and
    // -1800 gives 0.5, so the sign is dropped. Page unit 1 selects centimetres, 0 inches, and the
    // unlisted 2 gives an empty text.
    const struct {
        CPoint units;
        int pageUnits;
        const char* text;
    } rows[] = {
        {CPoint(7200, -1800), 1, " 2.0,0.5 cm"},
        {CPoint(9144, 4572), 0, " 1.00,0.50 inches"},
        {CPoint(9144, 4572), 2, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CString(row.text), CKantorel4View::PositionStatusText(row.units, row.pageUnits)) << row.text;
}

}  // namespace

namespace {

TEST_F(ScoreViewPaintTest, TheWheelScrollsOneLineAndCtrlWheelZooms)
{
    view->SetFocus();
    CPoint inside(300, 300);
    view->ClientToScreen(&inside);
    // The step follows the zoom and is cut to whole pixels; at zoom 1.5 it would be 54.
    const int line = static_cast<int>(view->GetZoom() * 36);
    ASSERT_EQ(line, view->GetLineStep(SB_VERT));
    // One notch is 120, so -960 is eight notches in one message. Both must move a single line: the
    // direction counts, not the size.
    for (int delta : {-120, -960}) {
        const int before = view->GetScrollPosition().y;
        display.InjectWheel(inside, delta);
        AfxPumpPending();
        EXPECT_EQ(before + line, view->GetScrollPosition().y) << delta;
    }
    const double zoom = view->GetZoom();
    // Ctrl stays down until the pump has delivered the wheel message, and is released afterwards
    // so that later input is not taken as zooming.
    display.InjectKey(VK_CONTROL, true);
    display.InjectWheel(inside, 120);
    AfxPumpPending();
    display.InjectKey(VK_CONTROL, false);
    AfxPumpPending();
    EXPECT_NEAR(zoom * kZoomStep, view->GetZoom(), 1e-12);
    EXPECT_EQ(0, Mismatches("after_ctrl_wheel"));
}

}  // namespace

namespace {

TEST_F(ScoreViewPaintTest, PagesOutsideTheScoreMoveNothing)
{
    CScoreEditController* controller = view->GetController();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(3, controller->GetPageCount());
    ASSERT_TRUE(controller->GoTo(1, 2));
    const CPoint second = controller->GetPageOrigin(false);
    // Page numbers start at 1 while the index starts at 0, so 0 and 4 lie just outside the three
    // pages. The last value is the smallest int, where subtracting 1 before the range check would
    // overflow.
    for (int number : {0, 4, 101, -2147483647 - 1}) {
        EXPECT_FALSE(controller->GoTo(1, number)) << number;
        EXPECT_EQ(1, controller->GetPageIndex()) << number;
        EXPECT_EQ(second, controller->GetPageOrigin(false)) << number;
    }
    ASSERT_TRUE(controller->GoTo(1, 3));
    // Shows that the origin does differ between pages, which gives the unchanged origin in the
    // loop its meaning.
    EXPECT_NE(second, controller->GetPageOrigin(false));
    // The rulers follow the current page: its strip starts at the page's origin.
    CPoint origin;
    view->GetPageOrigin(origin, 1);
    EXPECT_EQ(controller->GetPageOrigin(true), origin);
}

}  // namespace

namespace {

TEST_F(ScoreViewPaintTest, TheClippedDCDrawsOnlyRightOfAndBelowTheBands)
{
    // Different amounts on the two axes make a swapped x and y visible in the box below.
    view->ScrollToPosition(30, 50);
    CDC* dc = view->GetClippedDC();
    ASSERT_NE(nullptr, dc);
    CRect box;
    // GetClipBox returns 0 for an error and NULLREGION for an empty clip, so a greater value means
    // there is an area to draw in.
    EXPECT_GT(dc->GetClipBox(&box), NULLREGION);
    CRect client;
    view->GetClientRect(&client);
    // Logical coordinates are canvas pixels: the box is the visible part of the canvas.
    EXPECT_EQ(CRect(30, 50, 30 + client.Width() - CScoreRuler::kBand, 50 + client.Height() - CScoreRuler::kBand), box);
    view->ReleaseDC(dc);
}

}  // namespace

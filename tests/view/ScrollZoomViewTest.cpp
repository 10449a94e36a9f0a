// The scrolling and zooming view bases on a headless window with an injected client size.
#include "tests/view/PageViewFixture.h"

#include "app/settings/Catalogue.h"
#include "app/settings/PropertyIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the view's scroll and zoom logic directly and checks the numbers it settles on, with a
// client area of 400 by 300 pixels. Sizes given to SetScrollSizes yield a pixel range per axis,
// and from the range come the divisor and the bar maximum; scroll requests then move a pixel
// position held inside that range. Zoom changes pass through a clamp, and page units map one view
// pixel to 100 / zoom units. The zoom commands add a calibration factor taken from the application
// properties, so those tests install a property owner before they issue a command.
TEST_F(ScrollZoomViewTest, ScrollSizesSetRangesDivisorsAndBars)
{
    struct Row {
        const char* what;
        int width, height;
        int horzRange, horzDivisor, horzMax;
        bool horzBar;
    };
    // The range is the document width less the 400 pixels shown, never below 0. The divisor is the
    // smallest whole number that brings the bar maximum down to 32760 or less: 100000 / 3 is
    // 33333, still too large, so 4 is used and the maximum is 25000. The remainder is dropped, as
    // in 32761 / 2 = 16380.
    const Row rows[] = {
        {"narrower than the client", 300, 1000, 0, 1, 0, false},
        {"exactly the client", 400, 1000, 0, 1, 0, false},
        {"wider", 1400, 1000, 1000, 1, 1000, true},
        {"bar limit", 400 + 32760, 1000, 32760, 1, 32760, true},
        {"one past the limit", 400 + 32761, 1000, 32761, 2, 16380, true},
        {"far past", 400 + 100000, 1000, 100000, 4, 25000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        view->SetScrollSizes(row.width, row.height, 36, 36);
        EXPECT_EQ(row.horzRange, view->GetRange(SB_HORZ));
        EXPECT_EQ(row.horzDivisor, view->GetDivisor(SB_HORZ));
        EXPECT_EQ(row.horzMax, view->GetBarMaximum(SB_HORZ));
        EXPECT_EQ(400, view->GetPageStep(SB_HORZ));
        EXPECT_EQ(row.horzBar, (view->GetStyle() & WS_HSCROLL) != 0);
        // Without a bar the position has to be 0, or part of a document that fits would stay out
        // of sight.
        if (!row.horzBar) {
            EXPECT_EQ(0, view->GetScrollPixel(0));
        }
    }
}

TEST_F(ScrollZoomViewTest, ScrollRequestsMoveByDivisorUnits)
{
    // One pixel past the bar limit gives divisor 2, so bar units and pixels differ and a mix-up of
    // the two shows in the results below.
    view->SetScrollSizes(400 + 32761, 300, 36, 36);
    ASSERT_EQ(2, view->GetDivisor(SB_HORZ));
    // The direct call takes its position in pixels, unlike the scroll message, which counts in bar
    // units.
    view->ScrollToX(SB_THUMBTRACK, 200);
    EXPECT_EQ(200, view->GetScrollPosition().x);
    // A thumb-track message carries the bar position: 100 is pixel 200.
    view->ScrollToX(SB_TOP, 0);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), 0);
    EXPECT_EQ(200, view->GetScrollPosition().x);
    // A line step of 36 moves 72 pixels; a page step the page times the divisor.
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
    EXPECT_EQ(272, view->GetScrollPosition().x);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), 0);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), 0);
    // The line left undoes the line right, 272 - 72 = 200, and the page adds 400 * 2 = 800.
    EXPECT_EQ(200 + 800, view->GetScrollPosition().x);
    // Thumb position and end scroll keep the position; the ends clamp.
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    EXPECT_EQ(1000, view->GetScrollPosition().x);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(view->GetScrollLimitPixels(0), view->GetScrollPosition().x);
    // The end is compared with a lower bound because 16380 bar units of 2 pixels reach 32760, one
    // short of the range of 32761.
    EXPECT_GE(view->GetScrollPosition().x, 32760);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(0, view->GetScrollPosition().x);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), 0);
    EXPECT_EQ(0, view->GetScrollPosition().x);
    // A horizontal request leaves the vertical position alone.
    EXPECT_EQ(0, view->GetScrollPosition().y);
}

TEST_F(ScrollZoomViewTest, NewSizesKeepThePixelPositionAsFarAsTheyAllow)
{
    view->SetScrollSizes(400 + 32761, 2000, 36, 36);
    // Both values lie inside the ranges of 32761 and 1700, and 1000 is a multiple of the divisor
    // 2, so neither clamping nor rounding alters them.
    view->ScrollToPosition(1000, 1500);
    EXPECT_EQ(CPoint(1000, 1500), view->GetScrollPosition());
    // The divisor changes from 2 to 1: the same pixel stays.
    view->SetScrollSizes(5000, 2000, 36, 36);
    EXPECT_EQ(1, view->GetDivisor(SB_HORZ));
    EXPECT_EQ(CPoint(1000, 1500), view->GetScrollPosition());
    // A shorter document pulls the position back to its end; a narrower one to 0.
    view->SetScrollSizes(300, 1000, 36, 36);
    EXPECT_EQ(0, view->GetScrollPosition().x);
    // The vertical range is now 1000 - 300 = 700, so 1500 is pulled back; one pixel of slack is
    // allowed.
    EXPECT_LE(view->GetScrollPosition().y, 701);
    EXPECT_GE(view->GetScrollPosition().y, 700);
}

TEST_F(ScrollZoomViewTest, BandsShrinkTheScrollableAreaAndMoveTheViewport)
{
    // Each band takes 20 pixels from the client, which leaves 380 by 280 to scroll in. The range
    // grows to match: 1000 - 380 = 620.
    view->SetBands(20, 20);
    view->SetScrollSizes(1000, 1000, 10, 10);
    EXPECT_EQ(380, view->GetPageStep(SB_HORZ));
    EXPECT_EQ(280, view->GetPageStep(SB_VERT));
    EXPECT_EQ(620, view->GetRange(SB_HORZ));
    view->ScrollToPosition(50, 70);
    CImageDC dc(10, 10);
    view->OnPrepareDC(&dc);
    // The origin is the band size minus the scroll position, here (-30, -50), so that at scroll 0
    // the document starts beside the bands and not under them.
    EXPECT_EQ(CPoint(20 - 50, 20 - 70), dc.GetViewportOrg());
}

TEST_F(ScrollZoomViewTest, WheelMovesOneLinePerMessageAndCtrlWheelZooms)
{
    view->SetZoom(1.0);
    view->SetScrollSizes(1000, 5000, 36, 36);
    // The size of the delta does not count, only its direction: -960 moves one line of 36 just as
    // -120 does, taking the position from 0 to 36 and then to 72.
    for (short delta : {short(-120), short(-960)}) {
        const int before = view->GetScrollPosition().y;
        Wheel(delta);
        EXPECT_EQ(before + 36, view->GetScrollPosition().y) << delta;
    }
    Wheel(960);
    EXPECT_EQ(36, view->GetScrollPosition().y);
    // A delta of 0 is handled as a downward turn, so the position goes from 36 back to 72.
    Wheel(0);
    EXPECT_EQ(72, view->GetScrollPosition().y);
    Wheel(120, MK_CONTROL);
    // One step is the fourth root of 2, about 1.189, so four steps double the zoom. The two steps
    // down that follow end one step below 1, at about 0.841.
    EXPECT_DOUBLE_EQ(1.0 * std::pow(2.0, 0.25), view->GetZoom());
    Wheel(-120, MK_CONTROL);
    Wheel(-120, MK_CONTROL);
    EXPECT_NEAR(1.0 / std::pow(2.0, 0.25), view->GetZoom(), 1e-12);
}

TEST_F(ScrollZoomViewTest, ZoomIsClampedAndTheLargestCommandTakesTheMaximum)
{
    // The value 14.2 lies just above the maximum of 127 / 9, about 14.11. Zero is approached and
    // passed from below as well: 0.0001 and -3 both end at the minimum.
    const struct {
        double asked, stored;
    } rows[] = {{100, kMaxZoom}, {14.2, kMaxZoom}, {0.0001, kMinZoom}, {-3, kMinZoom}, {1.5, 1.5}};
    for (const auto& row : rows) {
        view->SetZoom(row.asked);
        EXPECT_DOUBLE_EQ(row.stored, view->GetZoom()) << row.asked;
    }
    view->OnZoomCommand(ID_ZOOM_LARGEST);
    EXPECT_DOUBLE_EQ(127.0 / 9, view->GetZoom());
}

TEST_F(ScrollZoomViewTest, CalibrationFactorAndTheEnabledSteps)
{
    // The second argument is the page unit. Units 0 and 1 have a factor, and another unit gives 0,
    // which callers must not divide by.
    EXPECT_NEAR(90.0936, CalibrationFactorOf(4.3, 0), 1e-9);
    EXPECT_NEAR(4.3 * 0.291 * 28.346456692913385, CalibrationFactorOf(4.3, 1), 1e-9);
    EXPECT_EQ(0, CalibrationFactorOf(4.3, 2));
    IPropertiesOwner app;
    BuildApplicationPreferencesSchema(app, {});
    app.SetInt(PROP_PAGE_UNITS, 0);
    SetApplicationProperties(&app);
    ASSERT_EQ(0, AppGetInt(PROP_PAGE_UNITS));
    EXPECT_NEAR(90.0936, GetCalibrationFactor(), 1e-9);
    view->OnZoomCommand(ID_ZOOM_100);
    // A percentage becomes a zoom by division by the factor: 100 / 90.0936 is about 1.11.
    // ZoomPercentShown goes the other way and must return to exactly 100, or the menu would mark
    // no step.
    EXPECT_NEAR(100 / 90.0936, view->GetZoom(), 1e-12);
    EXPECT_EQ(100, view->ZoomPercentShown());
    // "8%" to "16%" and "1600%" lie outside the zoom range; "20%" to "800%" and the fit commands
    // are enabled; the radio mark is on "100%" only.
    for (UINT id = ID_ZOOM_FIRST; id <= ID_ZOOM_LARGEST; ++id) {
        const auto [enabled, radio] = Update(id);
        // A step is enabled when its zoom is in range. With this factor 1600% would need 17.76,
        // above the maximum of 14.11, while 800% needs 8.88 and stays enabled.
        EXPECT_EQ(id >= 40275 && id != 40283, enabled) << id;
        EXPECT_EQ(id == ID_ZOOM_100, radio) << id;
    }
    // A zoom between steps marks none.
    view->SetZoom(1.0);
    for (UINT id = ID_ZOOM_FIRST; id <= ID_ZOOM_LAST_STEP; ++id)
        EXPECT_FALSE(Update(id).second) << id;
}

TEST_F(ScrollZoomViewTest, UnusablePageUnitsOrCalibrationCountAsTheDefault)
{
    IPropertiesOwner app;
    BuildApplicationPreferencesSchema(app, {});
    SetApplicationProperties(&app);
    // These units have no factor of their own. If the 0 were used, 8 / 0 would be infinite and the
    // clamp would turn it into the maximum zoom.
    for (int units : {2, -1, 7}) {
        app.SetInt(PROP_PAGE_UNITS, units);
        EXPECT_NEAR(kDefaultCalibrationFactor, GetCalibrationFactor(), 1e-9) << units;
        // "8%" zooms to 8% of the default, not to the largest zoom.
        view->OnZoomCommand(ID_ZOOM_FIRST);
        // The expected value allows for the clamp, since 8% can fall below the minimum zoom.
        EXPECT_NEAR(std::max(kMinZoom, 8 / kDefaultCalibrationFactor), view->GetZoom(), 1e-12);
        view->OnZoomCommand(ID_ZOOM_FIRST + 9);
        EXPECT_NEAR(100 / kDefaultCalibrationFactor, view->GetZoom(), 1e-12);
        EXPECT_EQ(1, view->GetPixelsPerUnit());
    }
    app.SetInt(PROP_PAGE_UNITS, 1);
    view->SetZoom(2);
    EXPECT_DOUBLE_EQ(72, view->GetPixelsPerUnit());
    app.SetInt(PROP_PAGE_UNITS, 0);
}

TEST_F(ScrollZoomViewTest, FitPageWidthOnASmallPageZoomsAboutItsCentre)
{
    view->page = CSize(4000, 5000);  // 40 pixels wide at zoom 1
    view->SetZoom(1.0);
    view->OnUpdate(nullptr, 0, nullptr);
    view->OnZoomCommand(ID_ZOOM_FIT_WIDTH);
    // Filling the 400 pixels would take a zoom of 10. A page this small gets one enlargement by
    // the square root of 2 instead.
    EXPECT_NEAR(std::sqrt(2.0), view->GetZoom(), 1e-12);
    // A wide enough page fits: the scrollable width over the page width.
    view->page = CSize(9144 * 8, 9144 * 11);
    view->SetBands(20, 20);
    view->OnZoomCommand(ID_ZOOM_FIT_WIDTH);
    // The bands count here: 380 / 73152 * 100 is about 0.519, and for the height 280 / 100584 *
    // 100 is about 0.278.
    EXPECT_NEAR(380.0 / (9144 * 8) * 100, view->GetZoom(), 1e-12);
    view->OnZoomCommand(ID_ZOOM_FIT_HEIGHT);
    EXPECT_NEAR(280.0 / (9144 * 11) * 100, view->GetZoom(), 1e-12);
}

TEST_F(ScrollZoomViewTest, ZoomAboutKeepsItsPointOnScreen)
{
    view->SetZoom(1.0);
    view->OnUpdate(nullptr, 0, nullptr);
    view->ScrollToPosition(150, 400);
    struct Row {
        int x, y;
        double factor;
    };
    // The rows build on each other, so the zoom runs through 1.414, 2.828 and 1.414, and each row
    // measures from where the one before left the view.
    const Row rows[] = {{30000, 50000, 1.4142135623730951}, {25000, 45000, 2.0}, {20000, 50000, 0.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.factor);
        const CPoint before = view->GetScrollPosition();
        const double z0 = view->GetZoom();
        // A document point appears at its coordinate * zoom / 100 minus the scroll position. In
        // the first row x is 300 - 150 = 150 and y is 500 - 400 = 100.
        const double sx0 = row.x * z0 / 100 - before.x, sy0 = row.y * z0 / 100 - before.y;
        view->ZoomAbout(row.x, row.y, row.factor);
        const CPoint after = view->GetScrollPosition();
        const double z1 = view->GetZoom();
        EXPECT_DOUBLE_EQ(z0 * row.factor, z1);
        // The scroll position is whole pixels, hence the tolerance of one. In the first row x
        // scales to 424.26, so the scroll must become about 274 to leave the point at 150.
        EXPECT_NEAR(sx0, row.x * z1 / 100 - after.x, 1.0);
        EXPECT_NEAR(sy0, row.y * z1 / 100 - after.y, 1.0);
    }
}

}  // namespace

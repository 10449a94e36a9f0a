// The rulers of the score view: scale, page strip, markers, and dragging them.
#include "tests/view/PageViewFixture.h"

#include "platform/gdi/RecordingDC.h"
#include "view/ScoreRuler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class ScoreRulerTest : public ScrollZoomViewTest {
protected:
    void SetUp() override
    {
        ScrollZoomViewTest::SetUp();
        horizontal.Init(false);
        horizontal.SetOwner(view);
        vertical.Init(true);
        vertical.SetOwner(view);
    }
    // Zoom for a number of pixels per inch (the page units are inches without an application).
    void SetPixelsPerInch(double ppi)
    {
        view->SetZoom(ppi * 100 / 9144);
        view->OnUpdate(nullptr, 0, nullptr);
    }
    static std::vector<std::string> Texts(const CRecordingDC& dc)
    {
        std::vector<std::string> out;
        for (const GdiCall& c : dc.GetCalls())
            if (c.op == "TextOut")
                out.push_back(std::string(static_cast<const char*>(c.text)) + "@" + std::to_string(c.args[0]));
        return out;
    }
    static int Count(const CRecordingDC& dc, const std::string& op)
    {
        const auto& calls = dc.GetCalls();
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const GdiCall& c) { return c.op == op; }));
    }
    static std::vector<LONG> FirstArgs(const CRecordingDC& dc, const std::string& op)
    {
        for (const GdiCall& c : dc.GetCalls())
            if (c.op == op)
                return c.args;
        return {};
    }
    CScoreRuler horizontal, vertical;
};

TEST_F(ScoreRulerTest, ScaleLabelsAndTicksFollowTheUnitLength)
{
    struct Row {
        const char* what;
        double ppi;
        int scroll;
        std::vector<std::string> labels;
        int lines;
    };
    const Row rows[] = {
        // 25 pixels per inch: a label every second inch, no ticks.
        {"25 ppi", 25, 0, {"0@0", "2@50", "4@100", "6@150", "8@200", "10@250", "12@300", "14@350", "16@400"}, 0},
        // 120 pixels per inch: every inch, with half ticks (4) and quarter ticks (2 x 4).
        {"120 ppi", 120, 0, {"0@0", "1@120", "2@240", "3@360"}, 12},
        {"120 ppi scrolled", 120, 130, {"0@-130", "1@-10", "2@110", "3@230", "4@350"}, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetPixelsPerInch(row.ppi);
        view->ScrollToX(SB_THUMBTRACK, row.scroll);
        ASSERT_EQ(row.scroll, view->GetScrollPosition().x);
        CRecordingDC dc;
        horizontal.DrawScale(dc, 400);
        EXPECT_EQ(row.labels, Texts(dc));
        EXPECT_EQ(row.lines, Count(dc, "LineTo"));
    }
    // The vertical ruler turns its font and writes across at 13.
    SetPixelsPerInch(120);
    CRecordingDC dc;
    vertical.DrawScale(dc, 300);
    ASSERT_FALSE(dc.GetCalls().empty());
    const std::vector<LONG> first = FirstArgs(dc, "TextOut");
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(13, first[0]);
    EXPECT_EQ(0, first[1]);
}

TEST_F(ScoreRulerTest, PointerOutlinesAndPageStrip)
{
    SetPixelsPerInch(100);
    view->origin = CPoint(9144, 0);  // one inch right: 100 pixels
    struct Row {
        bool vertical, nearSide, barStyle;
        std::string op;
        std::vector<LONG> args;
    };
    // Marker at half an inch from the page origin: band pixel 150.
    const Row rows[] = {
        {false, true, false, "Polygon", {150, 9, 145, 4, 145, 2, 155, 2, 155, 4}},
        {false, false, false, "Polygon", {150, 10, 145, 15, 145, 17, 155, 17, 155, 15}},
        {true, true, false, "Polygon", {9, 50, 4, 45, 2, 45, 2, 55, 4, 55}},
        {true, false, false, "Polygon", {10, 50, 15, 45, 17, 45, 17, 55, 15, 55}},
    };
    for (const Row& row : rows) {
        CScoreRuler& ruler = row.vertical ? vertical : horizontal;
        ruler.ClearMarkers();
        ruler.AddStandardMarker(9144 / 2, 7, row.nearSide, row.barStyle);
        CRecordingDC dc;
        ruler.DrawBand(dc, 400);
        EXPECT_EQ(row.args, FirstArgs(dc, row.op)) << row.vertical << row.nearSide;
        // The marker is filled green and outlined in black.
        for (const GdiCall& c : dc.GetCalls())
            if (c.op == "Polygon") {
                EXPECT_EQ(RGB(0, 0xC4, 0), c.state.brush.color);
                EXPECT_EQ(RGB(0, 0, 0), c.state.pen.color);
            }
    }
    // The page strip: white, from the page origin for the page's width, shifted past the other band.
    CRecordingDC dc;
    horizontal.DrawBand(dc, 400);
    bool strip = false;
    for (const GdiCall& c : dc.GetCalls())
        if (c.op == "Rectangle" && c.state.brush.color == RGB(255, 255, 255)) {
            EXPECT_EQ((std::vector<LONG>{100, 3, 100 + 800, 17}), c.args);
            EXPECT_EQ(CPoint(20, 0), c.state.viewportOrg);
            strip = true;
        }
    EXPECT_TRUE(strip);
    // A bar-style marker on the vertical ruler: two face-coloured rectangles.
    vertical.ClearMarkers();
    vertical.AddStandardMarker(0, 3, true, true);
    CRecordingDC bars;
    vertical.DrawBand(bars, 300);
    EXPECT_EQ(0, Count(bars, "Polygon"));
}

TEST_F(ScoreRulerTest, PressPicksTheLastMarkerWithinFivePixelsOnItsHalf)
{
    SetPixelsPerInch(100);  // 91.44 units per pixel
    horizontal.AddStandardMarker(9144, 1, true, false);   // band pixel 100: client x 120
    horizontal.AddStandardMarker(9144, 2, true, false);   // same place, added last
    horizontal.AddStandardMarker(9144, 3, false, false);  // other half
    horizontal.AddMarker(-50, 4, false, false, 0, 0, 0);
    EXPECT_EQ(0, horizontal.GetMarkers().back().position);
    struct Row {
        const char* what;
        int x, y;
        int dragged;
    };
    const Row rows[] = {
        {"on it, near half", 120, 5, 2},
        {"4 px right", 124, 5, 2},
        {"5 px right", 125, 5, 0},
        {"far half", 121, 15, 3},
        {"far half at the origin", 20, 12, 4},
        {"nothing near", 170, 5, 0},
    };
    for (const Row& row : rows) {
        horizontal.OnPress(row.x, row.y);
        EXPECT_EQ(row.dragged, horizontal.GetDraggedId()) << row.what;
    }
    // No drag: moves change nothing and the release reports nothing.
    horizontal.OnPress(170, 5);
    horizontal.OnDrag(300);
    horizontal.OnRelease();
    EXPECT_EQ(0, view->movedId);
    EXPECT_EQ(9144, horizontal.GetMarkers()[1].position);
}

TEST_F(ScoreRulerTest, DragMovesTheMarkerAndLeftOfTheOriginStoresZero)
{
    SetPixelsPerInch(100);
    view->origin = CPoint(9144, 9144);
    view->OnUpdate(nullptr, 0, nullptr);
    vertical.AddStandardMarker(9144, 5, true, false);  // band pixel 200: client y 220
    vertical.OnPress(5, 220);
    ASSERT_EQ(5, vertical.GetDraggedId());
    vertical.OnDrag(270);
    EXPECT_EQ(static_cast<int>(150 * 9144 / 100.0), vertical.GetMarkers()[0].position);
    vertical.OnDrag(60);  // above the page origin
    EXPECT_EQ(0, vertical.GetMarkers()[0].position);
    vertical.OnRelease();
    EXPECT_EQ(5, view->movedId);
    EXPECT_EQ(0, view->movedPosition);
    EXPECT_EQ(0, vertical.GetDraggedId());
}

TEST_F(ScoreRulerTest, DrawCopiesOneBandOntoTheWindow)
{
    SetPixelsPerInch(100);
    CRecordingDC window;
    horizontal.Draw(&window);
    vertical.Draw(&window);
    ASSERT_EQ(2u, window.GetCalls().size());
    EXPECT_EQ("BitBlt", window.GetCalls()[0].op);
    EXPECT_EQ((std::vector<LONG>{0, 0, 400, 20}), std::vector<LONG>(window.GetCalls()[0].args.begin(),
                                                                      window.GetCalls()[0].args.begin() + 4));
    EXPECT_EQ((std::vector<LONG>{0, 0, 20, 300}), std::vector<LONG>(window.GetCalls()[1].args.begin(),
                                                                      window.GetCalls()[1].args.begin() + 4));
}

}  // namespace

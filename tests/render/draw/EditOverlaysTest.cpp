// The editing overlays on the recording DC (shapes, pens, brushes) and the drag rectangle on an
// image DC (exclusive-or: drawn twice, the surface is back).
#include "PrimitiveFixture.h"

#include <climits>

namespace {

class EditOverlayTest : public PrimitiveTest {};

struct MarkerCase {
    int staffSpaceUnits;  // at zoom 5: S = units / 20
    const char* ellipse;
};

TEST_F(EditOverlayTest, InsertMarkerIsCentredHalfASpaceLeftWithRadiusFromTheRowDistance)
{
    // x 2000 is column 100; the middle line row is 100 + 4 x S/2.
    const MarkerCase cases[] = {
        {200, "Ellipse(91,116,100,125)"},  // S 10: B 10, radius 4, 9 x 9
        {160, "Ellipse(93,113,100,120)"},  // S 8: B 8, radius 3, 7 x 7
        {300, "Ellipse(87,123,101,137)"},  // S 15: rows 122 and 137, B 15 odd, radius 6, 14 x 14
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.staffSpaceUnits);
        Build(5.0, c.staffSpaceUnits);
        d.DrawInsertMarker(2000, kMiddle);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.ellipse});
    }
}

TEST_F(EditOverlayTest, InsertMarkerWithAnOddRowDistanceReachesOneFurther)
{
    // Zoom 9, staff space 100 units: S 9, rows of the positions around the middle line 9 apart.
    Build(9.0, 100);
    const int above = d.StaffPositionToY(kMiddle + 1), below = d.StaffPositionToY(kMiddle - 1);
    ASSERT_EQ(below - above, 9);
    d.DrawInsertMarker(0, kMiddle);
    ASSERT_EQ(dc.GetCalls().size(), 1u);
    const GdiCall& e = dc.GetCalls()[0];
    // Radius trunc(9 / 2.5) = 3: from centre - 3 to centre + 3 + 2.
    EXPECT_EQ(e.args[2] - e.args[0], 8);
    EXPECT_EQ(e.args[3] - e.args[1], 8);
    EXPECT_EQ(e.args[1] + 3, (above + below) / 2);
}

TEST_F(EditOverlayTest, LinkBoxAnswersWhereItWasDrawnAndLineJoinsPartners)
{
    const CPoint at = d.DrawLinkPointBox(2000, kFineMiddle);
    EXPECT_EQ(at, CPoint(100, 116));
    d.DrawLinkLine(2000, kFineMiddle, 4000, 0x8800800);  // the top line
    ASSERT_EQ(Calls(), (std::vector<std::string>{"Rectangle(98,114,103,119)", "MoveTo(100,116)", "LineTo(200,100)"}));
    const GdiCall& box = dc.GetCalls()[0];
    EXPECT_EQ(box.state.pen.color, 0x555555u);
    EXPECT_EQ(box.state.brush.color, d.ElementColor(-1, DRAW_HIGHLIGHTED, 0));
    const GdiCall& line = dc.GetCalls()[2];
    EXPECT_EQ(line.state.pen.style, PS_DOT);
    EXPECT_EQ(line.state.pen.color, d.ElementColor(-1, DRAW_HIGHLIGHTED, 0));
    EXPECT_EQ(d.PenDepth(), 0u);
    EXPECT_EQ(d.BrushDepth(), 0u);
}

TEST_F(EditOverlayTest, StaffHandleTriangleAndItsHitRectangle)
{
    // Offset 320 units = 16 pixels below the top line (row 100).
    const CRect r = d.DrawStaffHandle(2000, 320);
    EXPECT_EQ(r, CRect(90, 109, 97, 123));
    ASSERT_EQ(dc.GetCalls().size(), 1u);
    const GdiCall& p = dc.GetCalls()[0];
    EXPECT_EQ(p.op, "Polygon");
    EXPECT_EQ(p.state.brush.color, d.ElementColor(-1, DRAW_HIGHLIGHTED, 0));
    EXPECT_EQ(p.state.pen.color, d.ElementColor(-1, DRAW_FULL_STRENGTH, 0));
    EXPECT_EQ(d.PenDepth(), 0u);
    EXPECT_EQ(d.BrushDepth(), 0u);
}

TEST_F(EditOverlayTest, CurveBarsAndSteps)
{
    d.DrawVelocityBar(2000, kFineMiddle);
    d.DrawTempoLevel(2000, 3000, kFineMiddle);
    d.DrawTempoStep(3000, kFineMiddle, 0x8800800);
    // The velocity bar runs down to seven positions below the bottom line: row 100 + 15 x 4.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MoveTo(100,116)", "LineTo(100,160)", "MoveTo(100,116)",
                                                 "LineTo(150,116)", "MoveTo(150,116)", "LineTo(150,100)"}));
    const auto& calls = dc.GetCalls();
    EXPECT_EQ(calls[1].state.pen, (GdiPen{PS_SOLID, 3, 0x00AA00}));
    EXPECT_EQ(calls[3].state.pen, (GdiPen{PS_SOLID, 3, 0x0080FF}));
    EXPECT_EQ(calls[5].state.pen, (GdiPen{PS_SOLID, 3, 0x0080FF}));
    EXPECT_EQ(d.PenDepth(), 0u);
}

TEST_F(EditOverlayTest, NothingWithoutADeviceContext)
{
    d.DetachDC();
    EXPECT_EQ(d.DrawStaffHandle(2000, 0), CRect(0, 0, 0, 0));
    EXPECT_EQ(d.DrawLinkPointBox(2000, kFineMiddle), CPoint(0, 0));
    d.DrawInsertMarker(2000, kMiddle);
    d.DrawLinkLine(0, kFineMiddle, 10, kFineMiddle);
    d.DrawVelocityBar(0, kFineMiddle);
    d.DrawTempoLevel(0, 10, kFineMiddle);
    d.DrawTempoStep(0, kFineMiddle, kFineMiddle);
    d.DrawDragRect(CRect(0, 0, 10, 10), 2, 2, nullptr, 0, 0, CRect(0, 0, 100, 100), CRect(0, 0, 100, 100));
    EXPECT_TRUE(dc.GetCalls().empty());
}

// ---- drag rectangle on pixels

class DragRectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.CreateSchemaTree(false);
        SetApplicationProperties(&app);
        d.Attach(&dc, false, false);
    }
    void TearDown() override
    {
        d.DetachDC();
        SetApplicationProperties(nullptr);
    }
    // The pixels that are not white.
    std::vector<std::pair<int, int>> Marked() const
    {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < dc.Height(); ++y)
            for (int x = 0; x < dc.Width(); ++x)
                if (dc.GetPixel(x, y) != 0xFFFFFFu) out.emplace_back(x, y);
        return out;
    }
    std::vector<BYTE> Fresh() const { return CImageDC(60, 40).CopyBits(); }

    IPropertiesOwner app;
    CImageDC dc{60, 40};
    CScoreDrawer d;
    const CRect all{0, 0, 60, 40};
};

TEST_F(DragRectTest, FrameIsInvertedAndDrawingItTwiceRestoresTheSurface)
{
    // Given with its corners swapped: normalised first.
    const CRect r(30, 25, 10, 5);
    d.DrawDragRect(r, 2, 2, nullptr, 0, 0, all, all);
    const auto marked = Marked();
    // A 20 x 20 frame two pixels wide: 400 - 16 x 16.
    EXPECT_EQ(marked.size(), 144u);
    EXPECT_EQ(dc.GetPixel(10, 5), 0x7F7F7Fu);
    EXPECT_EQ(dc.GetPixel(11, 24), 0x7F7F7Fu);
    EXPECT_EQ(dc.GetPixel(12, 7), 0xFFFFFFu);  // inside the frame
    EXPECT_EQ(dc.GetPixel(30, 5), 0xFFFFFFu);  // right edge excluded
    d.DrawDragRect(r, 2, 2, nullptr, 0, 0, all, all);
    EXPECT_EQ(dc.CopyBits(), Fresh());
}

TEST_F(DragRectTest, OneCallMovesTheFrameAndZeroWidthErasesIt)
{
    const CRect first(10, 5, 30, 25), second(20, 10, 50, 35);
    d.DrawDragRect(first, 2, 2, nullptr, 0, 0, all, all);
    d.DrawDragRect(second, 2, 2, &first, 2, 2, all, all);
    const auto moved = Marked();
    CImageDC alone(60, 40);
    CScoreDrawer other;
    other.Attach(&alone, false, false);
    other.DrawDragRect(second, 2, 2, nullptr, 0, 0, all, all);
    other.DetachDC();
    EXPECT_EQ(dc.CopyBits(), alone.CopyBits());
    EXPECT_FALSE(moved.empty());
    // A zero frame in place of the one on the screen erases it.
    d.DrawDragRect(second, 0, 0, &second, 2, 2, all, all);
    EXPECT_EQ(dc.CopyBits(), Fresh());
}

TEST_F(DragRectTest, ClipKeepsTheFrameInside)
{
    const CRect clip(0, 0, 20, 40);
    d.DrawDragRect(CRect(10, 5, 30, 25), 2, 2, nullptr, 0, 0, clip, clip);
    for (const auto& [x, y] : Marked()) EXPECT_LT(x, 20);
    EXPECT_EQ(dc.GetPixel(10, 5), 0x7F7F7Fu);
    d.DrawDragRect(CRect(10, 5, 30, 25), 2, 2, nullptr, 0, 0, clip, clip);
    EXPECT_EQ(dc.CopyBits(), Fresh());
}

} // namespace

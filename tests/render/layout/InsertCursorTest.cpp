// The insertion cursor: its range around the staff, the ledger lines it brings, the skip counts
// that keep erase and draw passes in step, and the exclusive-or that lets a pass undo the last one.
#include "render/layout/InsertCursor.h"

#include "app/settings/PropertiesOwner.h"
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/model/Measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const CScorePage* kPage = reinterpret_cast<const CScorePage*>(uintptr_t{0x100});

// One five-line staff at zoom 5 with a staff space of 200 units (10 pixels): the top line at row
// 100, position p at row 100 + (0x8008 - p) x 5, x 2000 at column 100.
class InsertCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.CreateSchemaTree(false);
        SetApplicationProperties(&app);
        staff.AddMeasure(&measure);
        d.SetZoomPercent(5.0);
        d.Reset(4);
        d.AddPageFrame(kPage, 40000, 40000, 0, 0, 0, 0, 0, 0, false);
        d.AddStaffFrame(1, &staff, 0, 2000, 200, 2000, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        cursor.Reset();
        cursor.active = true;
    }
    void TearDown() override { SetApplicationProperties(nullptr); }

    void MoveTo(int row, bool tablature = false)
    {
        cursor.next = {0, row, 2000, 0};
        cursor.Move(&dc, 0, &staff, tablature);
        cursor.shown = cursor.next;
    }
    std::vector<std::string> Ops(const char* op) const
    {
        std::vector<std::string> out;
        for (const GdiCall& c : dc.GetCalls())
            if (c.op == op) out.push_back(c.ToString());
        return out;
    }

    IPropertiesOwner app;
    CMeasure measure{1};
    CLineStaff staff{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    CScoreDrawer d;
    CRecordingDC dc;
    CInsertCursorDrawer cursor{&d};
};

struct RangeCase {
    int row;
    int position;  // the position word stored as the last position
    bool drawn;
    size_t ledgerLines;
};

TEST_F(InsertCursorTest, DrawnUpToElevenPositionsBeyondTheOuterLinesWithItsLedgerLines)
{
    const RangeCase cases[] = {
        {45, 0x88013, true, 5},    // 11 above the top line
        {40, 0x88014, false, 0},   // 12 above
        {195, 0x87FF5, true, 5},   // 11 below the bottom line
        {200, 0x87FF4, false, 0},  // 12 below
        {120, 0x88004, true, 0},   // on the middle line
        {105, 0x88007, true, 0},   // in the space under the top line
        {90, 0x8800A, true, 1},    // the first ledger line above
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.row);
        dc.ClearCalls();
        cursor.Reset();
        cursor.active = true;
        MoveTo(c.row);
        EXPECT_EQ(cursor.lastPosition, c.position);
        const auto ellipses = Ops("Ellipse");
        EXPECT_EQ(ellipses.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(Ops("LineTo").size() + Ops("Rectangle").size(), c.ledgerLines);
    }
}

TEST_F(InsertCursorTest, MarkerAndLedgerLinesAreGreyInExclusiveOr)
{
    MoveTo(90);
    // The ledger line of 0x800A at row 90 (a 4-pixel stroke at this zoom), long (6/4 of a space)
    // left of the column, short (half a space) right.
    const std::vector<std::string> expected = {"Rectangle(85,88,105,92)", "Ellipse(91,86,100,95)"};
    ASSERT_EQ(dc.GetCallStrings(), expected);
    const GdiCall& line = dc.GetCalls()[0];
    EXPECT_EQ(line.state.rop2, R2_XORPEN);
    EXPECT_EQ(line.state.pen.color, 0x808080u);
    EXPECT_EQ(line.state.brush.color, 0x808080u);
    const GdiCall& marker = dc.GetCalls()[1];
    EXPECT_EQ(marker.state.rop2, R2_XORPEN);
    EXPECT_EQ(marker.state.brush.color, 0x808080u);
    EXPECT_EQ(marker.state.pen.color, 0u);
}

TEST_F(InsertCursorTest, FirstMoveAfterResetSkipsTheEraseThenEachMoveErasesTheShownCursor)
{
    MoveTo(120);
    EXPECT_EQ(Ops("Ellipse"), std::vector<std::string>{"Ellipse(91,116,100,125)"});
    dc.ClearCalls();
    MoveTo(110);
    EXPECT_EQ(Ops("Ellipse"), (std::vector<std::string>{"Ellipse(91,116,100,125)", "Ellipse(91,106,100,115)"}));
    // A repaint left no cursor: the controller sets the erase skip again.
    dc.ClearCalls();
    cursor.Reset();
    cursor.active = true;
    MoveTo(100);
    EXPECT_EQ(Ops("Ellipse"), std::vector<std::string>{"Ellipse(91,96,100,105)"});
    EXPECT_EQ(cursor.eraseSkips, 0);
}

TEST_F(InsertCursorTest, OutOfRangeOrSkippedPassesUseUpOneSkipAndInactiveDrawsNothing)
{
    cursor.drawSkips = 2;
    cursor.eraseSkips = 0;
    cursor.Show(&dc, 0, &staff, false);
    EXPECT_EQ(cursor.drawSkips, 1);
    cursor.next = {0, 40, 2000, 0};  // out of range: no skip left to use, stays 0 below
    cursor.drawSkips = 0;
    cursor.Show(&dc, 0, &staff, false);
    EXPECT_EQ(cursor.drawSkips, 0);
    EXPECT_TRUE(dc.GetCalls().empty());
    cursor.active = false;
    cursor.next = {0, 120, 2000, 0};
    cursor.Show(&dc, 0, &staff, false);
    EXPECT_TRUE(dc.GetCalls().empty());
    EXPECT_EQ(d.GetAttachedDC(), nullptr);
}

TEST_F(InsertCursorTest, OnTablatureItSnapsToLinesWithoutLedgerLinesAndStaysOnTheStaff)
{
    MoveTo(102, true);
    EXPECT_EQ(cursor.lastPosition, 0x88008);
    EXPECT_EQ(dc.GetCallStrings(), std::vector<std::string>{"Ellipse(91,96,100,105)"});
    dc.ClearCalls();
    MoveTo(90, true);  // above the top string: erased, not drawn again
    EXPECT_EQ(Ops("Ellipse"), std::vector<std::string>{"Ellipse(91,96,100,105)"});
}

TEST_F(InsertCursorTest, ShowThenHideRestoresTheScreen)
{
    CImageDC image(200, 260);
    const std::vector<BYTE> fresh = image.CopyBits();
    cursor.next = {0, 45, 2000, 0};
    cursor.Move(&image, 0, &staff, false);
    cursor.shown = cursor.next;
    EXPECT_NE(image.CopyBits(), fresh);
    cursor.Hide(&image, 0, &staff, false);
    EXPECT_EQ(image.CopyBits(), fresh);
}

TEST(LinkPointDrawing, BoxStoresItsPositionAndOnlyAPartnerGetsALine)
{
    IPropertiesOwner app;
    app.CreateSchemaTree(false);
    SetApplicationProperties(&app);
    CLineStaff staff(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    CScoreDrawer d;
    d.SetZoomPercent(5.0);
    d.Reset(4);
    d.AddPageFrame(kPage, 40000, 40000, 0, 0, 0, 0, 0, 0, false);
    d.AddStaffFrame(1, &staff, 0, 2000, 160, 2000, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
    CRecordingDC dc;
    d.Attach(&dc, false, false);
    d.SetCurrentLineStaff(&staff);
    d.UseStaffOrigin();
    CLinkPointPool pool;
    CLinkPoint* a = pool.Get(pool.Alloc());
    CLinkPoint* b = pool.Get(pool.Alloc());
    a->x = 2000;
    a->position = 0x8800400;
    b->x = 4000;
    b->position = 0x8800800;
    DrawLinkPoint(d, *a);
    EXPECT_EQ(dc.GetCallStrings(), std::vector<std::string>{"Rectangle(98,114,103,119)"});
    EXPECT_EQ(a->deviceX, 100);
    EXPECT_EQ(a->deviceY, 116);
    a->LinkPartner(b->index);
    dc.ClearCalls();
    DrawLinkPoint(d, *a);
    EXPECT_EQ(dc.GetCallStrings(),
              (std::vector<std::string>{"Rectangle(98,114,103,119)", "MoveTo(100,116)", "LineTo(200,100)"}));
    d.DetachDC();
    SetApplicationProperties(nullptr);
}

} // namespace

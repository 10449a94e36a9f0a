// Ossia ranges: anchors snapping to the bar edges, the order of the two anchors in one bar, the
// ranges the segments give, and the fixed height.
#include "PedalOssiaFixture.h"

#include "render/layout/ScreenItem.h"
#include "undo/ops/LongPedalOperations.h"

#include <gtest/gtest.h>

namespace ossia_range_test {

namespace {

using namespace pedal_fixture;

// The record is 700 in the file, with anchors 701 and 702. Loading gives new ids, so the tests
// reach the ossia through the fixture's Ossia() and not by number.
Layout OneOssia(int startBar, int startPosition, int endBar, int endPosition)
{
    Layout layout;
    layout.bars = 3;
    layout.ossias = {{700, startBar, startPosition, endBar, endPosition}};
    return layout;
}

TEST(OssiaRange, AnchorsSnapToTheBarEdgesAndKeepTheirOrder)
{
    // A bar runs from 0 to 0x8000 (32768), and 5 % of that is 1638 in whole numbers. So 1637 snaps
    // to 0 and 1638 stays; at the other end 31131 snaps to 0x7FFF and 31130 (32768 - 1638) stays.
    // Anchors reversed in one bar trade places with one unit added outwards: 20000 and 10000
    // become 10000 - 1 and 20000 + 1. In different bars the bar order already decides, so the
    // positions stay.
    const struct {
        const char* name;
        int startBar, start, endBar, end;
        int wantStart, wantEnd;
    } cases[] = {
        {"within 5 % of the edges", 0, 1637, 0, 31131, 0, 0x7FFF},
        {"just outside", 0, 1638, 0, 31130, 1638, 31130},
        {"reversed in one bar", 0, 20000, 0, 10000, 9999, 20001},
        {"reversed across bars stays", 0, 20000, 1, 10000, 20000, 10000},
        {"a whole bar", 0, 0, 0, 0x8000, 0, 0x7FFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(OneOssia(c.startBar, c.start, c.endBar, c.end));
        ASSERT_TRUE(d.loaded);
        COssiaChunkData* ossia = d.Ossia();
        ASSERT_NE(ossia->GetEndAnchor(), nullptr);
        // Both anchors may move in one call, so a single Begin/End pair has to hold both changes
        // for one Undo to bring them back. Rows where nothing moves may leave nothing to undo,
        // hence the CanUndo condition below.
        d.t.Begin(0);
        ossia->AfterAnchorMoved(&d.t);
        d.t.End();
        EXPECT_EQ(ossia->GetStartAnchor()->GetPosition(), c.wantStart);
        EXPECT_EQ(ossia->GetEndAnchor()->GetPosition(), c.wantEnd);
        // Undone as one action.
        if (d.history.CanUndo()) {
            d.history.Undo();
            EXPECT_EQ(ossia->GetStartAnchor()->GetPosition(), c.start);
            EXPECT_EQ(ossia->GetEndAnchor()->GetPosition(), c.end);
        }
    }
}

TEST(OssiaRange, AMissingAnchorSkipsTheOrderRule)
{
    Document d(OneOssia(0, 20000, 0, 10000));
    ASSERT_TRUE(d.loaded);
    COssiaChunkData* ossia = d.Ossia();
    // The removed end anchor is destroyed at once. With both anchors in place the start would go
    // from 20000 to 9999, as in the reversed row above; alone, it must stay.
    d.Measure(0)->RemoveChunk(ossia->GetEndAnchor()).reset();
    ASSERT_EQ(ossia->GetEndAnchor(), nullptr);
    ossia->AfterAnchorMoved(nullptr);
    EXPECT_EQ(ossia->GetStartAnchor()->GetPosition(), 20000);
}

// Compares the segment before and after the snap. The insets leave 6300 - 300 - 200 = 5800 of
// content, so an end at 0x8000 gives 300 + 5800 = 6100, while 0x7FFF gives the full 6300. A start
// at 0 gives x 0 in both cases, so it takes in the left inset.
TEST(OssiaRange, OneBarOssiaCoversTheWholeBarOnceItsEndSnapped)
{
    Document d(OneOssia(1, 0, 1, 0x8000));
    ASSERT_TRUE(d.loaded);
    // A right inset, so that the anchor at 0x8000 stops short of the bar's full width.
    d.Grid()->GetSystem(1)->SetInsets(300, 200);
    COssiaChunkData* ossia = d.Ossia();
    ossia->BuildSegments();
    ASSERT_EQ(ossia->GetSegmentCount(), 1);
    EXPECT_EQ(ossia->GetSegment(0)->GetXBegin(), 0);
    EXPECT_EQ(ossia->GetSegment(0)->GetXEnd(), 300 + 5800);
    ossia->AfterAnchorMoved(nullptr);
    ossia->BuildSegments();
    EXPECT_EQ(ossia->GetSegment(0)->GetXBegin(), 0);
    EXPECT_EQ(ossia->GetSegment(0)->GetXEnd(), 6300);

    // The screen item the line staff takes as the visible range: one step around the middle line.
    CScreenItemPool& pool = d.score.GetScreenItemPool();
    std::vector<DWORD> items;
    // With the measure placed at x 1000, the edges 0 and 6300 become 1000 and 7300.
    ossia->GetSegment(0)->BuildMeasureItems(&pool, 1000, 0, items, 0);
    ASSERT_EQ(items.size(), 1u);
    const CScreenItem* item = pool.Get(static_cast<int>(items[0]));
    EXPECT_EQ(item->left, 1000);
    EXPECT_EQ(item->right, 7300);
    EXPECT_EQ(item->value, 1000);
    EXPECT_EQ(item->element->GetTag(), TAG_OSSIA_RANGE);
    EXPECT_EQ(item->top, 0x8800400 - 256);
    EXPECT_EQ(item->bottom, 0x8800400 + 256);
}

// Tries both ways of setting the pitch, recorded and direct. Neither may take effect, and the
// recorded one must leave no history entry although a transaction was opened and closed around it.
TEST(OssiaRange, ItsHeightNeverChanges)
{
    Document d(OneOssia(0, 0x1000, 1, 0x2000));
    ASSERT_TRUE(d.loaded);
    COssiaChunkData* ossia = d.Ossia();
    d.t.Begin(0);
    ossia->ChangeBasePitch(&d.t, 0x8800000);
    d.t.End();
    ossia->SetBasePitch(0x8800000);
    EXPECT_EQ(ossia->GetBasePitch(), 0x8800400);
    EXPECT_FALSE(d.history.CanUndo());
    EXPECT_EQ(ossia->GetSegment(0)->GetLinkPointPitch(), 0x8800400);
}

// Of the flag sets tried, the segment answers TOOL_FLAG_ALL alone, and then only while the last
// argument is 0.
TEST(OssiaRange, ToolMatching)
{
    Document d(OneOssia(0, 0x1000, 1, 0x2000));
    ASSERT_TRUE(d.loaded);
    const CLongChunk* segment = d.Ossia()->GetSegment(0);
    EXPECT_TRUE(segment->MatchesTool(TOOL_FLAG_ALL, 0, 0));
    EXPECT_FALSE(segment->MatchesTool(TOOL_FLAG_ALL, 0, 1));
    EXPECT_FALSE(segment->MatchesTool(TOOL_FLAG_PALETTE | TOOL_FLAG_TOOL, 0, 0));
    EXPECT_EQ(segment->GetToolId(), 0u);
}

// Comparing whole saved files shows that Undo leaves no trace of the record or its anchors and
// that Redo restores them exactly. The end is still at 0x8000 here: creating an ossia does not
// snap it, AfterAnchorMoved does.
TEST(OssiaRange, CreateOssiaMakesRecordAndAnchorsUndoably)
{
    Document d(OneOssia(0, 0x1000, 0, 0x2000));
    ASSERT_TRUE(d.loaded);
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(0);
    COssiaChunkData* made = CreateOssia(&d.t, d.Measure(1), 0, d.Measure(2), 0x8000);
    d.t.End();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->GetStartAnchor(), nullptr);
    EXPECT_EQ(made->GetStartAnchor()->GetMeasure(), d.Measure(1));
    EXPECT_EQ(made->GetEndAnchor()->GetMeasure(), d.Measure(2));
    EXPECT_EQ(made->GetEndAnchor()->GetPosition(), 0x8000);
    const std::vector<BYTE> after = d.Save();
    d.history.Undo();
    EXPECT_EQ(d.Save(), before);
    d.history.Redo();
    EXPECT_EQ(d.Save(), after);
}

} // namespace

}  // namespace ossia_range_test

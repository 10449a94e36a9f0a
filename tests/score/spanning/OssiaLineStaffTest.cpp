// An ossia staff on a laid-out line shows only inside the ranges of its ossia segments: elements
// of its bars outside every range get no screen items.
#include "score/elements/PedalChunk.h"
#include "score/spanning/OssiaChunk.h"
#include "undo/ops/LongPedalOperations.h"

#include "PedalOssiaFixture.h"
#include "tests/render/layout/LineParts.h"

#include <gtest/gtest.h>

namespace {

using line_parts::FormatOf;
using line_parts::LineOf;

// Puts one mark in bar 1, which an ossia covers whole, and one in bar 0, which no range covers,
// both on staff 1. Building the line staff's items must then give screen items to the first mark
// only.
TEST(OssiaRange, TheOssiaStaffShowsOnlyInsideItsRanges)
{
    pedal_fixture::Layout layout;
    layout.staves = 2;
    layout.bars = 3;
    layout.kinds = {0, 1};
    pedal_fixture::Document d(layout);
    ASSERT_TRUE(d.loaded);
    CPart* part = d.score.GetPart(0);
    CStaff* ossiaStaff = d.Staff(1);
    ASSERT_EQ(ossiaStaff->GetKind(), 1);
    CMeasure* inRange = d.Measure(1, 1);
    CMeasure* outside = d.Measure(0, 1);
    // The null transaction makes the ossia directly, with nothing to undo. Its end at 0x8000
    // becomes 0x7FFF in AfterAnchorMoved, the position that stands for the bar's full width.
    COssiaChunkData* ossia = CreateOssia(nullptr, inRange, 0, inRange, 0x8000);
    ASSERT_NE(ossia, nullptr);
    ossia->AfterAnchorMoved(nullptr);
    auto mark = [](CMeasure* m, DWORD id) {
        auto made = std::make_unique<CPedalChunk>(id, 1);
        made->SetPosition(0x4000);
        return m->AddChunk(std::move(made));
    };
    const CMeasureChunk* shown = mark(inRange, 8001);
    const CMeasureChunk* dropped = mark(outside, 8002);

    auto page = std::make_unique<CScorePage>(FormatOf(40000, 200000), 0, part);
    auto line = LineOf(*part, 0, 2);
    ASSERT_TRUE(page->AddLine(line));
    std::vector<std::unique_ptr<CScorePage>> pages;
    pages.push_back(std::move(page));
    part->SetPages(std::move(pages));
    // The fixture built its segments before this ossia existed, so the ossia needs a build of its
    // own, done here once the page and its line are in place.
    ossia->BuildSegments();
    ASSERT_EQ(ossia->GetSegmentCount(), 1);

    CLineStaff* ls = part->GetPage(0)->GetLine(0)->FindLineStaffOfStaff(ossiaStaff);
    ASSERT_NE(ls, nullptr);
    ASSERT_TRUE(ls->IsOssia());
    ls->BuildScreenItems(false);
    const CLongChunk* segment = ossia->GetSegment(0);
    ASSERT_EQ(segment->GetScreenItems().size(), 1u);
    EXPECT_FALSE(shown->GetScreenItems().empty());
    EXPECT_TRUE(dropped->GetScreenItems().empty());
    // The segment keeps numbers into the score's pool, not the items themselves, so the range's
    // edges are read through the pool.
    const CScreenItem* range = d.score.GetScreenItemPool().Get(static_cast<int>(segment->GetScreenItems()[0]));
    // One unit inside the left edge answers the ossia's id, one unit before it answers 0.
    EXPECT_EQ(ls->GetOssiaIdAt(range->left + 1), ossia->GetId());
    EXPECT_EQ(ls->GetOssiaIdAt(range->left - 1), 0u);
    // The whole bar, once the end snapped to 0x7FFF.
    EXPECT_EQ(range->right - range->left, inRange->GetSystemWidth());
}

} // namespace

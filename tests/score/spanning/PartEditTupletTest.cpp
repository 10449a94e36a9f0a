// Hiding the tuplets that follow a tuplet on its staff, and changing the tuplets with given keys.
#include "OrnamentFixture.h"

#include <gtest/gtest.h>

namespace part_edit_tuplet_test {

namespace {

using namespace ornament_fixture;

// Both anchors lie in the same bar. TupletBody takes inTimeOf before count, the reverse of the
// order here, so Tuplet(0, 3, 2) is a 3:2. The label is "3" for each tuplet, whatever its count.
Span Tuplet(int bar, int count, int inTimeOf)
{
    return {TAG_TUPLET_DATA, {bar, 0x1000}, {bar, 0x6000}, TupletBody(-1, inTimeOf, count, "3", 0x8801000, 0x8801000)};
}

// Flags come in the staff's record order, which the rows below expect to match the order of their
// spans.
std::vector<bool> HiddenFlags(const Document& d)
{
    std::vector<bool> flags;
    for (int i = 0; i < d.Staff()->GetSpanningCount(); ++i) flags.push_back(d.Record(i)->GetStoredHidden());
    return flags;
}

} // namespace

// Record 0 is the reference and keeps its own flag. In the chain row, bar 1 is hidden and becomes
// the reference, then bar 2; bar 4 is two measures on, so the walk ends. In the last row bar 1
// holds only a 5:4, so the 3:2 in bar 2 is too far from bar 0.
TEST(PartEditTuplets, HidingFollowsMatchingTupletsWhileEachLiesInTheNextMeasure)
{
    struct Row {
        const char* name;
        std::vector<Span> spans;
        std::vector<bool> expected;
    };
    const Row rows[] = {
        // 3:2 at bars 0, 1, 2 and 4; a 5:4 at bar 1 is passed over without moving the reference.
        {"chain", {Tuplet(0, 3, 2), Tuplet(1, 3, 2), Tuplet(1, 5, 4), Tuplet(2, 3, 2), Tuplet(4, 3, 2)},
         {false, true, false, true, false}},
        {"next start two measures on", {Tuplet(0, 3, 2), Tuplet(2, 3, 2)}, {false, false}},
        {"only other keys next", {Tuplet(0, 3, 2), Tuplet(1, 5, 4), Tuplet(2, 3, 2)}, {false, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d(5, row.spans);
        ASSERT_TRUE(d.loaded);
        ASSERT_EQ(d.Staff()->GetSpanningCount(), static_cast<int>(row.spans.size()));
        d.Staff()->ChangeTupletHidden(d.t, 3, 2, d.Record(0), true);
        EXPECT_EQ(HiddenFlags(d), row.expected);
    }
}

// Unlike hiding, a data change reaches each 3:2 of the part without needing neighbours: bars 0 and
// 2 get the new label, and the 5:4 between them keeps "3".
TEST(PartEditTuplets, DataChangesAreUndoneToTheSameFile)
{
    Document d(3, {Tuplet(0, 3, 2), Tuplet(1, 5, 4), Tuplet(2, 3, 2)});
    ASSERT_TRUE(d.loaded);
    const auto before = d.Save();
    d.t.Begin(0);
    d.score.GetPart(0)->ChangeTupletData(d.t, 3, 2, CString("tri"));
    d.t.End();
    EXPECT_EQ(d.As<CTupletChunkData>(0)->GetLabel(), CString("tri"));
    EXPECT_EQ(d.As<CTupletChunkData>(1)->GetLabel(), CString("3"));
    EXPECT_EQ(d.As<CTupletChunkData>(2)->GetLabel(), CString("tri"));
    const auto after = d.Save();
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Save(), after);
}

}  // namespace part_edit_tuplet_test

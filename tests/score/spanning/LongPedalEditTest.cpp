// Editing long pedals and ossia ranges: deletion with undo and redo byte for byte (hidden ones
// too), steps made and removed, segments without steps, and paste.
#include "PedalOssiaFixture.h"

#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/LongPedalOperations.h"

#include <gtest/gtest.h>

namespace long_pedal_edit_test {

namespace {

using namespace pedal_fixture;

// The pedal takes bars 0 and 1 and the ossia bars 1 and 2, so bar 2 has no pedal step and can take
// new or pasted ones. The tests reach the pedal as record 0 and the ossia as record 1, and the
// hidden flag goes to both.
Layout PedalAndOssia(BYTE hidden)
{
    Layout layout;
    layout.bars = 3;
    layout.pedals = {{500, {601, 602, 603}, 7, 0x87fe000, 1800, hidden}};
    layout.steps = {{601, 0, 0x1000, 500}, {602, 0, 0x6000, 500}, {603, 1, 0x2000, 500}};
    layout.ossias = {{700, 1, 0x3000, 2, 0x7FFF, hidden}};
    return layout;
}

TEST(LongPedalEdit, DeletionUndoesAndRedoesByteForByte)
{
    struct Case {
        const char* name;
        BYTE hidden;
        int record;   // 0 the pedal, 1 the ossia
    };
    const Case cases[] = {{"pedal", 0, 0}, {"hidden pedal", 1, 0}, {"ossia", 0, 1}, {"hidden ossia", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(PedalAndOssia(c.hidden));
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> before = d.Save();
        // Counted before the deletion, as the check below compares against it. Bar 0 holds only
        // steps 601 and 602 and the first segment, hence a drop of three; step 603 and the second
        // segment belong to bar 1.
        const int chunks = d.Measure(0)->GetChunkCount();
        ASSERT_TRUE(d.Record(c.record)->Delete(&d.t, 0));
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 1);
        if (c.record == 0) {
            EXPECT_EQ(d.Measure(0)->GetChunkCount(), chunks - 3);   // two steps and a segment
        }
        // The state after deletion is kept so that redo can be compared with it, just as undo is
        // compared with the state before.
        const std::vector<BYTE> after = d.Save();
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        // The restored record is hidden again.
        EXPECT_EQ(d.Record(c.record)->IsHidden() != 0, c.hidden != 0);
        // Looks the pedal up again instead of keeping a pointer across the deletion, and checks
        // that the live record lists its steps again, not just that the bytes match.
        if (c.record == 0) {
            EXPECT_EQ(d.Pedal()->GetStepCount(), 3);
        }
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), after);
        // A second undo shows that a redone deletion can still be reverted to the same bytes.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
    }
}

TEST(LongPedalEdit, DeletionWithoutHistoryTakesTheSteps)
{
    Document d(PedalAndOssia(0));
    ASSERT_TRUE(d.loaded);
    // With a null transaction nothing is recorded, so the steps must leave their bars as part of
    // this one call. Only bars 0 and 1 held any, which is why the loop below stops there.
    ASSERT_TRUE(d.Pedal()->Delete(nullptr, 0));
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 1);
    for (int bar = 0; bar < 2; ++bar)
        for (int c = 0; c < d.Measure(bar)->GetChunkCount(); ++c) EXPECT_NE(d.Measure(bar)->GetChunk(c)->GetTag(), TAG_PEDAL_STEP);
}

TEST(LongPedalEdit, NewStepsJoinUndoablyAndTheSegmentsFollow)
{
    Document d(PedalAndOssia(0));
    ASSERT_TRUE(d.loaded);
    CLongPedalChunkData* pedal = d.Pedal();
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(0);
    // The new step lies in bar 2, behind step 603 in bar 1, so it becomes the last one (index 3)
    // and stretches the pedal from two segments to three.
    CLongPedalStepChunk* step = CreatePedalStep(&d.t, d.Measure(2), 0x4000, pedal);
    d.t.End();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetRecord(), pedal);
    ASSERT_EQ(pedal->GetStepCount(), 4);
    EXPECT_EQ(pedal->GetStep(3), step);
    EXPECT_EQ(pedal->GetSegmentCount(), 3);
    // A middle step sends three messages for each of four voices, 3 * 4 = 12; as the last step it
    // sent one for each, 4 in all.
    EXPECT_EQ(pedal->GetStep(2)->GetControlCount(), 12);   // the old last step is a middle one now
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    EXPECT_EQ(pedal->GetStepCount(), 3);
    EXPECT_EQ(pedal->GetSegmentCount(), 2);
}

TEST(LongPedalEdit, SegmentsLeftWithoutStepsAreDropped)
{
    Document d(PedalAndOssia(0));
    ASSERT_TRUE(d.loaded);
    CLongPedalChunkData* pedal = d.Pedal();
    ASSERT_EQ(pedal->GetSegmentCount(), 2);
    while (pedal->GetStepCount() > 0) pedal->RemoveStep(pedal->GetStep(0));
    // Segments follow from the listed steps, so with none left this call has to drop both of them
    // and take their chunks out of the bars.
    pedal->UpdateSegments();
    EXPECT_EQ(pedal->GetSegmentCount(), 0);
    EXPECT_FALSE(pedal->IsValid());
    for (int c = 0; c < d.Measure(0)->GetChunkCount(); ++c) EXPECT_NE(d.Measure(0)->GetChunk(c)->GetTag(), TAG_LONG_PEDAL_SEGMENT);
}

TEST(LongPedalEdit, PasteCarriesStepsOverBarEndsAndSkipsStepsWithoutABar)
{
    struct Case {
        const char* name;
        int offset;
        std::vector<std::pair<int, int>> steps;   // bar and position of each pasted step
    };
    // Source steps: bar 0 at 0x1000 and 0x6000, bar 1 at 0x2000; pasted into bars 1 and 2.
    const Case cases[] = {
        {"in place", 0, {{1, 0x1000}, {1, 0x6000}, {2, 0x2000}}},
        {"over the bar end", 0x3000, {{1, 0x4000}, {2, 0x1000}, {2, 0x5000}}},
        {"the last step runs past the staff", 0x7000, {{1, 0x8000}, {2, 0x5000}}},
    };
    // The offset is added to each position, and a sum above 0x8000 moves on to the next bar. With
    // 0x3000, 0x6000 becomes 0x9000, which is 0x1000 in bar 2. With 0x7000, 0x1000 becomes exactly
    // 0x8000 and stays in bar 1, while 0x2000 in bar 2 becomes 0x9000 and would need a fourth bar,
    // so that step is left out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(PedalAndOssia(0));
        ASSERT_TRUE(d.loaded);
        CLongPedalChunkData* source = d.Pedal();
        CPasteAssociationsMap map;
        // The map leads from the id of a source bar to its target bar, here one bar further on for
        // both bars that hold steps.
        map.AddMeasure(d.Measure(0)->GetId(), 0, d.Measure(1));
        map.AddMeasure(d.Measure(1)->GetId(), 0, d.Measure(2));
        const std::vector<BYTE> before = d.Save();
        d.t.Begin(0);
        source->PasteInto(d.Staff(), &d.t, map, 0, c.offset);
        d.t.End();
        // The staff already has the pedal at 0 and the ossia at 1, so a pasted record appears at
        // index 2.
        auto* pasted = dynamic_cast<CLongPedalChunkData*>(d.Record(2));
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->GetKind(), 7);
        EXPECT_EQ(pasted->GetBasePitch(), 0x87fe000);
        EXPECT_EQ(pasted->GetMainProperty(), 1800);
        ASSERT_EQ(pasted->GetStepCount(), static_cast<int>(c.steps.size()));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(pasted->GetStep(static_cast<int>(i))->GetMeasure(), d.Measure(c.steps[i].first)) << i;
            EXPECT_EQ(pasted->GetStep(static_cast<int>(i))->GetPosition(), c.steps[i].second) << i;
        }
        // One undo must take back the record together with its steps, since the paste ran between
        // a single Begin and End.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
    }
}

} // namespace

}  // namespace long_pedal_edit_test

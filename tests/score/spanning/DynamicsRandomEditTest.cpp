// A seeded random run of edits on tempo-change lines, crescendo lines and hairpins (values,
// voice, position, opening, text, anchors, paste, deletion) that undoes to the very bytes of the
// file it started from and redoes to the bytes it ended with.
#include "DynamicsFixture.h"

#include "undo/core/PasteAssociationsMap.h"

#include <gtest/gtest.h>

#include <random>

namespace dynamics_random_edit_test {

namespace {

using namespace dyn_fixture;

TEST(DynamicsRandomEdit, SeededRandomEditsUndoToTheOriginalFile)
{
    // The fixed seed gives the same number sequence on each execution. The generator is shared by
    // the four runs, so each goes on where the last one stopped and makes other edits on the same
    // starting score.
    std::mt19937 random(20261216);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        Document d(3, {{kAcc, AccelerandoFields(0x8801000, 9, 100, 50, "rit."), 0, 0x1000, 2, 0x2000},
                       {kCre, CrescendoFields(1, 2, 0x8800200, 105, 50), 1, 0x800, 1, 0x7000},
                       {kDyn, HairpinFields(-1, 1, 0x8801300, 50, 105, 512), 0, 0x4000, 2, 0x100}});
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> original = d.Save();
        int actions = 0;
        for (int step = 0; step < 16; ++step) {
            const int count = d.Staff()->GetSpanningCount();
            // Deletions can empty the staff, and pick(0) would divide by zero.
            if (count == 0) break;
            CLongChunkData* record = d.Record(pick(count));
            auto* tempo = dynamic_cast<CAccelerandoChunkData*>(record);
            auto* dynamics = dynamic_cast<CDynamicsChunkData*>(record);
            d.t.Begin(0);
            switch (pick(9)) {
            case 0:
                // The ranges deliberately pass the stored limits, 69999 against 65535 and -20 or
                // 199 against 0..127, so clamped values go through undo and redo as well.
                if (tempo) tempo->ChangeBeginEndValues(&d.t, pick(300), pick(70000));
                else if (dynamics) dynamics->ChangeBeginEndVelocity(&d.t, pick(200) - 20, pick(200));
                break;
            case 1: record->ChangeVoice(&d.t, pick(5) - 1); break;
            case 2: record->ChangeBasePitch(&d.t, 0x8800000 + pick(0x2000)); break;
            case 3: record->ChangeMainProperty(&d.t, pick(2000)); break;
            case 4: record->ChangeUncommonName(&d.t, pick(2) ? CString("poco a poco") : CString()); break;
            case 5:
                if (CLongChunkEnd* anchor = record->GetStartAnchor()) anchor->ChangePosition(&d.t, pick(0x4000));
                break;
            case 6: record->ChangeHidden(&d.t, !record->GetStoredHidden()); break;
            case 7: {
                CPasteAssociationsMap map;
                // Each bar id is mapped to that same bar, so the paste resolves its bars within
                // the score it came from.
                for (int j = 0; j < 3; ++j) map.AddMeasure(d.Measure(j)->GetId(), 0, d.Measure(j));
                record->PasteInto(d.Staff(), &d.t, map, 0, pick(0x8000));
                break;
            }
            // Of the nine choices only 8 arrives here, so deletion is as likely as any other edit.
            default: record->Delete(&d.t, 0); break;
            }
            if (d.t.End()) ++actions;
            // Edits can move anchors or change the set of lines, so the segments are built anew
            // before the next step picks a record.
            d.Rebuild();
        }
        const std::vector<BYTE> final = d.Save();
        while (d.history.CanUndo()) ASSERT_TRUE(d.history.Undo());
        d.Rebuild();
        EXPECT_EQ(d.Save(), original);
        while (d.history.CanRedo()) ASSERT_TRUE(d.history.Redo());
        d.Rebuild();
        EXPECT_EQ(d.Save(), final);
        // Without a single recorded action, both comparisons above would hold trivially.
        EXPECT_GT(actions, 0);
    }
}

}  // namespace

}  // namespace dynamics_random_edit_test

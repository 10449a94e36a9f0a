// A seeded random run of edits on long pedals, their steps and ossia ranges that undoes to the
// very bytes it started from and redoes to the bytes it ended with.
#include "PedalOssiaFixture.h"

#include "undo/ops/LongPedalOperations.h"

#include <gtest/gtest.h>

#include <random>

namespace long_pedal_random_edit_test {

namespace {

using namespace pedal_fixture;

TEST(LongPedalRandomEdits, UndoToTheOriginalFileAndRedoToTheLast)
{
    Layout layout;
    layout.staves = 2;
    layout.bars = 3;
    // These flags brace the two staves, so edits to steps also have to keep their unsaved copies
    // in the other staff in order.
    layout.grouping = {7 | 0x100 | 0x200, 7 | 0x100 | 0x400};
    layout.pedals = {{500, {601, 602, 603}, 8}, {510, {611, 612}, 7, 0x87fe000, 1500, 1, 1}};
    layout.steps = {{601, 0, 0x1000, 500}, {602, 1, 0x6000, 500}, {603, 2, 0x2000, 500},
                    {611, 0, 0x2000, 510, 1}, {612, 1, 0x3000, 510, 1}};
    layout.ossias = {{700, 0, 0x3000, 1, 0x7FFF, 0}, {710, 2, 0x100, 2, 0x7000, 1, 1}};
    // The fixed seed makes a failing run repeatable. The generator lives outside the loop, so each
    // run goes on with new numbers while starting from the same layout.
    std::mt19937 random(20261215);
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        Document d(layout);
        ASSERT_TRUE(d.loaded);
        span_fixture::ExpectEditsUndoAndRedo(
            d, 16,
            [&] {
                const int staff = static_cast<int>(random() % 2);
                const int count = d.Staff(staff)->GetSpanningCount();
                const int bar = static_cast<int>(random() % 3);
                const int position = static_cast<int>(random() % 0x8000);
                // Earlier deletions can leave a staff without records; the test for zero then
                // avoids a modulo by zero and gives null, which makes both casts below null too.
                CLongChunkData* record = count > 0 ? d.Record(static_cast<int>(random() % static_cast<unsigned>(count)), staff) : nullptr;
                auto* pedal = dynamic_cast<CLongPedalChunkData*>(record);
                auto* ossia = dynamic_cast<COssiaChunkData*>(record);
                // The remainder runs from 0 to 7, so only 7 reaches the default branch and about
                // one edit in eight is a deletion.
                switch (random() % 8) {
                case 0:
                    if (record) record->ChangeHidden(&d.t, !record->GetStoredHidden());
                    break;
                case 1:
                    // Gives values from 0x87f0000 to 0x87fffff.
                    if (record) record->ChangeBasePitch(&d.t, 0x87f0000 + static_cast<int>(random() % 0x10000));
                    break;
                case 2:
                    if (pedal) pedal->ChangeMainProperty(&d.t, 256 + static_cast<int>(random() % 4000));
                    break;
                case 3:
                    if (pedal) CreatePedalStep(&d.t, d.Measure(bar, staff), position, pedal);
                    break;
                case 4:
                    // The count check comes first because it is also the divisor of the modulo.
                    if (pedal && pedal->GetStepCount() > 0)
                        pedal->GetStep(static_cast<int>(random() % static_cast<unsigned>(pedal->GetStepCount())))->Delete(&d.t);
                    break;
                case 5:
                    if (pedal && pedal->GetStepCount() > 0)
                        pedal->GetStep(static_cast<int>(random() % static_cast<unsigned>(pedal->GetStepCount())))->ChangePosition(&d.t, position);
                    if (ossia && ossia->GetStartAnchor()) {
                        ossia->GetStartAnchor()->ChangePosition(&d.t, position);
                        // Called after the position has changed, so that the record works from the
                        // new start. The random start may land behind the end when both are in the
                        // same bar.
                        ossia->AfterAnchorMoved(&d.t);
                    }
                    break;
                case 6:
                    // Needs no existing record, so it also works on an emptied staff. The end at
                    // 0x8000 of the last bar is never before the start, whose position is at most
                    // 0x7FFF.
                    CreateOssia(&d.t, d.Measure(bar, staff), position, d.Measure(2, staff), 0x8000);
                    break;
                default:
                    if (record) record->Delete(&d.t, 0);
                    break;
                }
                // Returned even when the chosen case found no fitting record and changed nothing.
                return true;
            });
    }
}

} // namespace

}  // namespace long_pedal_random_edit_test

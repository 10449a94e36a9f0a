// A seeded random run of beam edits (end drags, flips, default positions, members joining and
// leaving, stems and beams deleted, staff moves) that undoes to the very bytes it started from and
// redoes to the bytes it ended with.
#include "BeamFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace beam_random_edit_test {

namespace {

using namespace beam_fixture;

} // namespace

TEST(BeamRandomEdit, SeededEditsUndoToTheOriginalFile)
{
    std::mt19937 random(20261216);
    const std::vector<StemDef> stems = {
        {0, 0, 5, {kC}},        {0, 4000, 6, {0x88003}}, {0, 9000, 5, {0x88001, 0x88005}, -1792},
        {1, 0, 7, {0x88002}},   {1, 6000, 5, {0x88006}}, {2, 1000, 5, {kC}},
        {0, 2000, 5, {kC}, 1792, 1}, {0, 8000, 6, {0x88004}, -1792, 1},
    };
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        Document d(2, 3, stems, {{{0, 1, 2}, 0x8801400, 0x8801200}, {{3, 4, 5}, 0x8800000, 0x87FFE00}, {{6, 7}, 0x8801000, 0x8801000, 1}});
        ASSERT_TRUE(d.loaded);
        span_fixture::ExpectEditsUndoAndRedo(
            d, 14,
            [&] {
                const int staff = static_cast<int>(random() % 2);
                const int count = d.Staff(staff)->GetSpanningCount();
                if (count == 0) return true;
                auto* beam = dynamic_cast<CBeamChunkData*>(d.Staff(staff)->GetLongChunkData(static_cast<int>(random() % static_cast<unsigned>(count))));
                EXPECT_NE(beam, nullptr);
                if (!beam) return false;
                CStemChunk* stem = d.Stem(static_cast<int>(random() % stems.size()));
                switch (random() % 9) {
                case 0: beam->ChangeBeginPitch(&d.t, 0x8800000 + static_cast<int>(random() % 0x1400)); break;
                case 1: beam->ChangeEndPitch(&d.t, 0x8800000 + static_cast<int>(random() % 0x1400)); break;
                case 2: beam->FlipSide(&d.t); break;
                case 3: beam->ResetPitches(&d.t); break;
                case 4:
                    // A member of this or another beam is refused; a free stem joins.
                    if (stem) beam->AssociateMember(&d.t, stem);
                    break;
                case 5:
                    if (CStemChunk* member = beam->GetStartMember()) beam->DeassociateMember(&d.t, member);
                    break;
                case 6:
                    if (stem) stem->ToggleHalfBeamDirection(&d.t);
                    break;
                case 7: beam->ReattachToStaff(&d.t); break;
                default: beam->Delete(&d.t, 0); break;
                }
                return true;
            });
    }
}

}  // namespace beam_random_edit_test

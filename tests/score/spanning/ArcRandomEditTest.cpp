// Seeded random slur and tie edits: undoing every action gives back the original file and redoing
// them the edited one, byte for byte.
#include "render/layout/ScreenItem.h"
#include "score/model/Staff.h"
#include "score/elements/LongChunkEnd.h"

#include "ArcFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace arc_random_edit_test {

namespace {

using namespace arc_fixture;

// Each run builds a three-bar score with two slurs and two ties, makes its random edits in the
// first callback and checks the tie links in the second.
TEST(ArcRandomEdit, SeededEditsUndoToTheOriginalFile)
{
    // The generator is made once, outside the loop, so the four runs draw different edits; a
    // failing run comes back only when the runs before it are played too.
    std::mt19937 random(20261215);
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        // The shape, extension and flag differ from a new slur's defaults, so an undo that fell
        // back to defaults would show in the bytes. The extension 0x80 | 10 is duration 10 with
        // the extend bit set.
        Slur shaped{0, 0x1000, 2, 0x2000};
        shaped.points[1] = {800, 900};
        shaped.extension = 0x80 | 10;
        shaped.reserved = 1;
        Tie above{1, 1, 2, 0};
        above.below = 0;
        Document d(3, {shaped, Slur{1, 0x800, 1, 0x7000}}, {Tie{0, 0, 0, 1}, above});
        ASSERT_TRUE(d.loaded);
        span_fixture::ExpectEditsUndoAndRedo(
            d, 16,
            [&] {
                const int count = d.Staff()->GetSpanningCount();
                const unsigned pick = random();
                // The modulo is taken unsigned because a large draw cast to int could turn
                // negative and give a negative index. With no records left the pointer is null,
                // and so are both casts below.
                CLongChunkData* record = count > 0 ? d.Record(static_cast<int>(pick % static_cast<unsigned>(count))) : nullptr;
                auto* slur = dynamic_cast<CSlurChunkData*>(record);
                auto* tie = dynamic_cast<CTieChunkData*>(record);
                const int bar = static_cast<int>(random() % 3);
                const int event = static_cast<int>(random() % 2);
                switch (random() % 8) {
                case 0:
                    if (record) record->ChangeHidden(&d.t, !record->GetStoredHidden());
                    break;
                case 1:
                    // The draw gives -1 to 3, where -1 is the voice a new slur starts with.
                    if (slur) slur->ChangeVoice(&d.t, static_cast<int>(random() % 5) - 1);
                    if (tie) tie->ChangeProperty(&d.t, CTieChunkData::PROPERTY_BELOW, tie->IsBelow() ? 0 : 1);
                    break;
                case 2:
                    if (slur) {
                        // A handle drag of a few moves.
                        auto* segment = dynamic_cast<CSlurChunk*>(random() % 2 ? slur->GetFirstSegment() : slur->GetLastSegment());
                        CLinkPoint point;
                        // The handle kind has to fit the segment: 1 where it holds the slur's
                        // start, 2 otherwise. A null segment makes no move, since the loop tests
                        // it.
                        point.kind = segment && segment->HoldsStart() ? 1 : 2;
                        point.x = 2000;
                        for (int move = 0; segment && move < 3; ++move)
                            segment->DragPoint(point, 1000 + static_cast<int>(random() % 3000), 0x8800000 + static_cast<int>(random() % 0x1000), &d.t);
                    }
                    break;
                case 3:
                    if (slur) slur->ChangeExtendDurationValue(&d.t, static_cast<int>(random() % 100), random() % 2 == 0);
                    break;
                case 4:
                    if (slur && slur->GetStartAnchor()) slur->GetStartAnchor()->ChangePosition(&d.t, static_cast<int>(random() % 0x800));
                    break;
                case 5:
                    if (record) record->Delete(&d.t, 0);
                    break;
                case 6:
                    if (CNoteChunk* from = d.Note(bar, event)) from->CreateTieTo(&d.t, from->FindTieTarget(), random() % 2 == 0);
                    break;
                default:
                    if (tie) tie->ReattachToStaff(&d.t);
                    break;
                }
                return true;
            },
            [&] {
                for (int i = 0; i < d.Staff()->GetSpanningCount(); ++i) {
                    const auto* t = dynamic_cast<const CTieChunkData*>(d.Record(i));
                    if (!t) continue;
                    // A tie may lack a note, but a note it does name must name it back. ASSERT
                    // inside a lambda leaves only the lambda, so the test itself goes on.
                    ASSERT_TRUE(!t->GetStartNote() || t->GetStartNote()->GetTieOut() == t);
                    ASSERT_TRUE(!t->GetEndNote() || t->GetEndNote()->GetTieIn() == t);
                }
            });
    }
}

} // namespace

}  // namespace arc_random_edit_test

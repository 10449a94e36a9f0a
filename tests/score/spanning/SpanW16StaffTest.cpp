// The staff drops the spanning elements an edit left without a member: a tie whose note went, a
// beam whose last stem went; undo gives the file back byte for byte.
#include "ArcFixture.h"
#include "BeamFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace span_w16_staff_test {

namespace {

// The file as saved after the pitch pass that follows every edit, undo and redo (a re-created
// note takes its step from its position there).
template <class Doc>
std::vector<BYTE> Saved(Doc& d)
{
    CSystemManager* grid = d.Grid();
    for (int k = 0; k < grid->GetStaffCount(); ++k)
        for (int j = 0; j < grid->GetStaff(k)->GetMeasureCount(); ++j) grid->GetStaff(k)->GetMeasure(j)->RecalcPitches();
    return part_records::SaveScore(d.score);
}

// Deleting either note of a tie, or the chord holding it, removes the tie; undo and redo give
// back the bytes of before and after.
TEST(SpanW16Staff, DeletingATiedNoteRemovesTheTieAndUndoRestoresTheFile)
{
    using arc_fixture::Document;
    using arc_fixture::Tie;
    struct Case {
        const char* name;
        std::function<bool(Document&, COperationTransaction*)> erase;
        int bar;   // the bar of the note that stays
        int event;
    };
    const std::vector<Case> cases = {
        {"end note", [](Document& d, COperationTransaction* t) { return d.Note(1, 0)->DeleteItem(t, 0); }, 0, 1},
        {"start note", [](Document& d, COperationTransaction* t) { return d.Note(0, 1)->DeleteItem(t, 0); }, 1, 0},
        {"end chord", [](Document& d, COperationTransaction* t) { return d.Stem(1, 0)->DeleteItem(t, 0); }, 0, 1},
        {"start chord", [](Document& d, COperationTransaction* t) { return d.Stem(0, 1)->DeleteItem(t, 0); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tie tie{0, 1, 1, 0};
        tie.below = 0;
        tie.hidden = 1;
        Document d(2, {}, {tie});
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> before = Saved(d);
        ASSERT_TRUE(c.erase(d, &d.t));
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
        CNoteChunk* kept = d.Note(c.bar, c.event);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->GetTieIn(), nullptr);
        EXPECT_EQ(kept->GetTieOut(), nullptr);
        const std::vector<BYTE> after = Saved(d);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(Saved(d), before);
            ASSERT_NE(d.Tie(0), nullptr);
            EXPECT_EQ(d.Note(0, 1)->GetNextTiedNote(), d.Note(1, 0));
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(Saved(d), after);
        }
        // Without a history the tie goes at once too.
        ASSERT_TRUE(d.history.Undo());
        ASSERT_TRUE(c.erase(d, nullptr));
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
        EXPECT_EQ(d.Note(c.bar, c.event)->GetTieIn(), nullptr);
        EXPECT_EQ(d.Note(c.bar, c.event)->GetTieOut(), nullptr);
    }
}

// A beam whose only stem is deleted goes with it; undo brings both back.
TEST(SpanW16Staff, DeletingTheLastStemOfABeamRemovesTheBeam)
{
    using namespace beam_fixture;
    Document d(1, 1, {StemDef{0, 0x1000}, StemDef{0, 0x3000}}, {BeamDef{{0}}});
    ASSERT_TRUE(d.loaded);
    ASSERT_NE(d.Beam(), nullptr);
    const std::vector<BYTE> before = Saved(d);
    ASSERT_TRUE(d.Stem(0)->DeleteItem(&d.t, 0));
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    const std::vector<BYTE> after = Saved(d);
    EXPECT_EQ(CountRecords(after, MakeTag("bea-")), 0);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(Saved(d), before);
    ASSERT_NE(d.Beam(), nullptr);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(Saved(d), after);
}

} // namespace

}  // namespace span_w16_staff_test

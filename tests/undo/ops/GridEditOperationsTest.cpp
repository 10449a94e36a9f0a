// Structural edits of a part's grid: bars inserted and removed with their barlines, bars deleted
// and merged, main staves reordered with their ossia staves, the grid cleared; each recorded edit
// undone and redone to the same file.
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/spanning/OssiaChunk.h"
#include "tests/score/model/MeasureBuilder.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/undo/ops/GridDocument.h"
#include "undo/core/PasteContext.h"
#include "undo/ops/StaffOperations.h"
#include "undo/ops/SystemOperations.h"

#include <gtest/gtest.h>

#include <vector>

namespace grid_edit_operations_test {

namespace {

using namespace part_records;
using namespace grid_document;

// Reads the barline ids in grid order from left to right, so a test can compare them with a
// literal list such as {200, 201, 901, 202, 203} and see both which barlines are left and where a
// new one went.
std::vector<DWORD> BarlineIds(const CSystemManager& grid)
{
    std::vector<DWORD> ids;
    for (int i = 0; i < grid.GetBarlineCount(); ++i) ids.push_back(grid.GetBarline(i)->GetId());
    return ids;
}

// Bar j starts at barline j and ends at barline j + 1, both ways; every staff has a slot per bar
// holding the bar's measure.
void ExpectGridConsistent(const CSystemManager& grid)
{
    // This has to be fatal, because the loop below reads barline j + 1 for the last bar. It
    // returns from this helper only, so the calling test goes on. An empty grid without barlines
    // also fails here: 0 is not 0 + 1.
    ASSERT_EQ(grid.GetBarlineCount(), grid.GetSystemCount() + 1);
    for (int j = 0; j < grid.GetSystemCount(); ++j) {
        const CSystem* bar = grid.GetSystem(j);
        EXPECT_EQ(bar->GetIndex(), j);
        EXPECT_EQ(bar->GetStartBarline(), grid.GetBarline(j)) << "bar " << j;
        EXPECT_EQ(bar->GetEndBarline(), grid.GetBarline(j + 1)) << "bar " << j;
        EXPECT_EQ(grid.GetBarline(j)->GetBarAfter(), bar);
        EXPECT_EQ(grid.GetBarline(j + 1)->GetBarBefore(), bar);
        // Compares pointers, so an empty slot passes as long as the staff and the bar both have
        // null there. That lets the check run on a freshly inserted bar whose cells are not filled
        // yet.
        for (int s = 0; s < grid.GetStaffCount(); ++s) EXPECT_EQ(grid.GetStaff(s)->GetMeasure(j), bar->GetMeasure(s));
    }
    for (int s = 0; s < grid.GetStaffCount(); ++s) EXPECT_EQ(grid.GetStaff(s)->GetMeasureCount(), grid.GetSystemCount());
}

// Lists the bar's measure ids from the top staff down. An empty slot gives 0, which LoadGrid does
// not use as a measure id, since its measures start at 1000.
std::vector<DWORD> CellIds(const CSystem& bar)
{
    std::vector<DWORD> ids;
    for (int s = 0; s < bar.GetMeasureCount(); ++s) ids.push_back(bar.GetMeasure(s) ? bar.GetMeasure(s)->GetId() : 0);
    return ids;
}

} // namespace

// Calls the low-level insertion with fixed ids, without a transaction. Each row loads a fresh grid
// of bars 100..102, so no row sees the insertion of another.
TEST(GridEditInsert, BarlinesGoWhereTheFlagSays)
{
    // Three bars between barlines 200..203; the new bar is 900 with barline 901.
    struct Row {
        const char* name;
        int index;
        bool before;
        int at;
        std::vector<DWORD> barlines;
    };
    // In the first row 901 goes in after 201, so the new bar runs from 201 to 901 and old bar 1
    // now starts at 901. In the second 901 goes in before 201, so bar 0 ends at 901 and the new
    // bar runs from 901 to 201. Index 7 is past the end and gives position 3.
    const Row rows[] = {
        {"after the barline that ended bar 0", 1, false, 1, {200, 201, 901, 202, 203}},
        {"before that barline, which now ends the new bar", 1, true, 1, {200, 901, 201, 202, 203}},
        {"appended with the flag: the final barline stays last", 3, true, 3, {200, 201, 202, 901, 203}},
        {"appended without the flag", 7, false, 3, {200, 201, 202, 203, 901}},
        {"at the start", 0, false, 0, {901, 200, 201, 202, 203}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Document d(2, 3);
        ASSERT_NE(d.part, nullptr);
        // Marks the final barline with a kind of its own, so the check on kinds below can tell
        // whether barline 203 is still the last one.
        d.Grid().GetBarline(3)->SetParam(CBarlineChunk::PARAM_KIND, 3);
        CSystem* bar = d.Grid().InsertSystemAt(900, 901, r.index, r.before);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(d.Grid().IndexOfSystem(bar), r.at);
        EXPECT_EQ(BarlineIds(d.Grid()), r.barlines);
        // Barline 4 is the last of the five. It has kind 3 where 203 stayed last; in the row that
        // appends without the flag it is the new 901, which has kind 1.
        EXPECT_EQ(d.Grid().GetBarline(4)->GetKind(), r.barlines.back() == 203 ? 3 : 1);
        EXPECT_EQ(bar->GetMeasure(0), nullptr);   // cells are filled by the caller
        ExpectGridConsistent(d.Grid());
    }
}

// A refused insertion answers null and must leave no half-made bar or barline behind, which
// comparing the saved file before and after shows. Both ids are checked: 100 is the first loaded
// bar and 202 a loaded barline.
TEST(GridEditInsert, BrokenPreconditionsChangeNothing)
{
    Document d(2, 3);
    ASSERT_NE(d.part, nullptr);
    const auto before = SaveScore(d.score);
    EXPECT_EQ(d.Grid().InsertSystemAt(100, 901, 1, false), nullptr);   // bar id in use
    EXPECT_EQ(d.Grid().InsertSystemAt(900, 202, 1, false), nullptr);   // barline id in use
    // Zero is refused as a bar id even though no loaded bar uses it.
    EXPECT_EQ(d.Grid().InsertSystemAt(0, 901, 1, false), nullptr);
    EXPECT_EQ(SaveScore(d.score), before);
    CSystemManager empty;
    EXPECT_EQ(empty.InsertSystemAt(900, 901, 0, false), nullptr);   // no first bar
    EXPECT_EQ(empty.GetSystemCount(), 0);
}

// Creates a main staff at an index that may lie outside the grid. With three staves, 99 ends up at
// position 3 and -5 at position 0, while 1 is taken as it is.
TEST(GridEditInsert, ANewStaffTakesNewIdsAndIsAppendedPastTheEnd)
{
    struct Row {
        const char* name;
        int index;
        int at;   // where the staff stands afterwards
    };
    for (const Row& r : {Row{"past the end", 99, 3}, Row{"in the middle", 1, 1}, Row{"before the first", -5, 0}}) {
        SCOPED_TRACE(r.name);
        Document d(3, 2);
        ASSERT_NE(d.part, nullptr);
        // A copy of the value, not the pointer, since the counter is shared with the document and
        // the new ids are compared with where it stood before the call.
        const DWORD counter = *d.doc.GetIdCounter();
        std::vector<DWORD> ids;
        CStaff* staff = d.Grid().CreateStaff(r.index, 0, CStaff::KIND_MAIN, ids);
        ASSERT_NE(staff, nullptr);
        ASSERT_EQ(d.Grid().GetStaffCount(), 4);
        EXPECT_EQ(d.Grid().GetStaff(r.at), staff);
        // Ids from the document's counter, written back for the measures.
        EXPECT_GT(staff->GetId(), counter);
        // One id comes back per bar, in bar order, so ids[j] belongs to the new staff's measure in
        // bar j. The size check must be fatal because the loop indexes the vector.
        ASSERT_EQ(ids.size(), 2u);
        for (int j = 0; j < 2; ++j) {
            EXPECT_GT(ids[static_cast<size_t>(j)], counter);
            EXPECT_NE(ids[static_cast<size_t>(j)], staff->GetId());
            ASSERT_NE(d.Cell(j, r.at), nullptr);
            EXPECT_EQ(d.Cell(j, r.at)->GetId(), ids[static_cast<size_t>(j)]);
            EXPECT_EQ(d.Cell(j, r.at)->GetStaff(), staff);
        }
        EXPECT_NE(ids[0], ids[1]);
    }
}

// RemoveSystem drops one barline together with the bar, and the flag picks which: true keeps the
// end barline, false keeps the start barline.
TEST(GridEditRemove, TheBarlineOfTheFlaggedSideGoes)
{
    struct Row {
        const char* name;
        int bar;
        bool handEnd;
        std::vector<DWORD> barlines;
    };
    // Bar 1 lies between 201 and 202. With the flag 201 goes and 202 ends bar 0; without it 202
    // goes and 201 starts the old bar 2. For the last bar, between 202 and 203, the flag decides
    // whether the final barline 203 survives.
    const Row rows[] = {
        {"middle, with the flag: its end barline ends bar 0", 1, true, {200, 202, 203}},
        {"middle, without: its start barline starts the next", 1, false, {200, 201, 203}},
        {"first, with the flag", 0, true, {201, 202, 203}},
        {"last, without the flag", 2, false, {200, 201, 202}},
        {"last, with the flag: the final barline stays", 2, true, {200, 201, 203}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Document d(2, 3);
        ASSERT_NE(d.part, nullptr);
        CScoreObjectList removed;
        // Taken before the removal, because afterwards the same index names the following bar, or
        // none if the last bar went.
        const DWORD barId = d.Bar(r.bar)->GetId();
        ASSERT_TRUE(d.Grid().RemoveSystem(d.Bar(r.bar), r.handEnd, &removed));
        EXPECT_EQ(BarlineIds(d.Grid()), r.barlines);
        EXPECT_EQ(d.Grid().FindSystemById(barId), nullptr);
        EXPECT_EQ(removed.size(), 4u);   // the barline, the bar, its two measures
        ExpectGridConsistent(d.Grid());
    }
    Document one(2, 1);
    ASSERT_NE(one.part, nullptr);
    // A grid must keep at least one bar, so removing the only one is refused and the count stays
    // at 1.
    EXPECT_FALSE(one.Grid().RemoveSystem(one.Bar(0), true, nullptr));
    EXPECT_EQ(one.Grid().GetSystemCount(), 1);
}

// Each case runs on its own 3 by 3 document. The edits work through d.t, so what they do is
// recorded in the action that Act opens, and undo and redo are then compared with the saved files
// twice over.
TEST(GridEditRecorded, EachEditUndoesAndRedoesToTheSameFile)
{
    // A case is a name, the recorded edit and optionally a setup. The setup runs before the first
    // save and is not recorded, so what it changes belongs to the state that undo must bring back.
    const Case cases[] = {
        {"bar inserted after a barline", [](Document& d) { EXPECT_NE(d.Grid().InsertSystem(*d.t, 1, false), nullptr); }},
        {"bar inserted before a barline", [](Document& d) { EXPECT_NE(d.Grid().InsertSystem(*d.t, 1, true), nullptr); }},
        {"bar inserted first", [](Document& d) { EXPECT_NE(d.Grid().InsertSystem(*d.t, 0, false), nullptr); }},
        {"bar appended", [](Document& d) { EXPECT_NE(d.Grid().InsertSystem(*d.t, 99, true), nullptr); }},
        {"middle bar deleted", [](Document& d) { EXPECT_TRUE(d.Bar(1)->Delete(*d.t)); }},
        {"first bar deleted", [](Document& d) { EXPECT_TRUE(d.Bar(0)->Delete(*d.t)); }},
        {"last bar deleted", [](Document& d) { EXPECT_TRUE(d.Bar(2)->Delete(*d.t)); }},
        {"bar with settings deleted", [](Document& d) { EXPECT_TRUE(d.Bar(1)->Delete(*d.t)); }, [](Document& d) {
             // Gives bar 1 and its start barline settings that the plain grid does not have.
             // Deleting the bar and undoing must bring them back, or the file saved after undo
             // differs from the first one.
             d.Bar(1)->SetWidth(5000);
             d.Bar(1)->SetFavSysParam(3, 77);
             d.Bar(1)->SetFavSysParam(5, 0);
             d.Bar(1)->GetStartBarline()->SetParam(CBarlineChunk::PARAM_KIND, 4);
             d.Bar(1)->GetStartBarline()->SetParam(CBarlineChunk::PARAM_LAYOUT_BREAK, 1);
             d.Bar(1)->GetStartBarline()->StoreEndingMask(5);
             d.Bar(1)->GetStartBarline()->StoreEndingEnd(true);
             // The id 7100 lies well above the ids of the loaded grid, which end at 1022 for three
             // staves and three bars, so the jump collides with none of them.
             auto jump = std::make_unique<CJumpChunk>(7100, 2);
             jump->SetXOffset(-40);
             jump->SetHidden(true);
             d.Bar(1)->GetStartBarline()->AddJump(std::move(jump));
             d.Bar(1)->SetMultiRest(3);
             d.Cell(1, 0)->SetVisible(false);
         }},
        {"staff inserted", [](Document& d) { EXPECT_NE(d.Grid().InsertStaffAt(*d.t, CStaff::KIND_MAIN, 1), nullptr); }},
        {"main staves swapped", [](Document& d) {
             // Entry j names the staff that measure j goes to, so {1, 0, 2} exchanges the first
             // two main staves and leaves the third alone.
             const int swap[] = {1, 0, 2};
             d.Bar(1)->ReorderMainStaves(swap, 3, *d.t, 0);
         }},
        {"main staves cycled in every bar", [](Document& d) {
             // Measure 0 goes to staff 1, measure 1 to staff 2 and measure 2 to staff 0. Unlike
             // the swap above, this passes 8 as the last argument instead of 0.
             const int cycle[] = {1, 2, 0};
             d.Bar(0)->ReorderMainStaves(cycle, 3, *d.t, 8);
         }},
        {"ossia staff created", [](Document& d) { EXPECT_NE(d.Staff(1)->GetOrCreateOssiaBelow(*d.t, 0, d.Staff(1)), nullptr); }},
        {"bar merged into another", [](Document& d) { EXPECT_TRUE(d.Bar(2)->MergeInto(*d.Bar(0), *d.t)); }, [](Document& d) {
             // With two hidden measures in bar 0 and three visible ones in bar 2, two find a place
             // and the third needs a new staff. The recorded action therefore has to undo an added
             // staff as well as the merge.
             d.Cell(0, 1)->SetVisible(false);
             d.Cell(0, 2)->SetVisible(false);
         }},
        {"grid cleared", [](Document& d) { d.Grid().ClearAll(*d.t); }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

// Deleting a bar that begins a metre must not lose the metre for the bars after it. The checks sit
// inside the edit because the round trip undoes the deletion before it returns.
TEST(GridEditRecorded, ABarWithItsOwnTimeSignatureHandsItOnAndComesBack)
{
    ExpectUndoRedoRoundTrip({"bar with a time signature", [](Document& d) {
                                 EXPECT_TRUE(d.Bar(1)->Delete(*d.t));
                                 // The bar after it keeps the metre, now beginning there.
                                 ASSERT_EQ(d.Grid().GetSystemCount(), 2);
                                 // Index 1 now names the bar that was bar 2 before the deletion.
                                 EXPECT_TRUE(d.Bar(1)->HasOwnTimeSignature());
                                 EXPECT_EQ(d.Bar(1)->GetTimeSignature()->GetNumerator(), 3);
                             },
                             [](Document& d) { ASSERT_NE(d.Bar(1)->ChangeTimeSignature(3, 4), nullptr); }});
    // The only bar of a part stays.
    Document one(1, 1);
    ASSERT_NE(one.part, nullptr);
    // The refusal is checked directly and not through the round trip, which expects the edit to
    // change the file.
    one.Act([](Document& x) { EXPECT_FALSE(x.Bar(0)->Delete(*x.t)); });
    EXPECT_EQ(one.Grid().GetSystemCount(), 1);
}

// The same handing on of the metre as in the recorded test, but through a transaction without a
// history, so both ways of deleting a bar are held to one result.
TEST(GridEditDelete, DirectDeletionHandsTheTimeSignatureOn)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    // A null history means that edits through this transaction are applied without being recorded.
    // It draws ids from the document's own counter, so ids made here and by d.t come from one
    // sequence.
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    ASSERT_NE(d.Bar(1)->ChangeTimeSignature(3, 4), nullptr);
    ASSERT_TRUE(d.Bar(1)->Delete(direct));
    ASSERT_EQ(d.Grid().GetSystemCount(), 2);
    // Must be fatal, since the next line reads the numerator through this pointer.
    ASSERT_NE(d.Bar(1)->GetTimeSignature(), nullptr);
    EXPECT_EQ(d.Bar(1)->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_TRUE(d.Bar(1)->HasOwnTimeSignature());
    ExpectGridConsistent(d.Grid());
}

// Clearing a grid of 3 staves and 4 bars does not leave it empty: one staff, one bar and their
// measure remain. Both the recorded and the direct way must end there.
TEST(GridEditClear, ClearAllLeavesOneEmptyStaffAndBar)
{
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "recorded" : "direct");
        Document d(3, 4);
        ASSERT_NE(d.part, nullptr);
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        if (history) d.Act([](Document& x) { x.Grid().ClearAll(*x.t); });
        else d.Grid().ClearAll(direct);
        EXPECT_EQ(d.Grid().GetStaffCount(), 1);
        EXPECT_EQ(d.Grid().GetSystemCount(), 1);
        ASSERT_NE(d.Cell(0, 0), nullptr);
        EXPECT_EQ(d.Cell(0, 0)->GetChunkCount(), 0);
        ExpectGridConsistent(d.Grid());
    }
}

// Reorders the main staves of bar 1 by a permutation and reads the bar's cells afterwards. A list
// that is not a permutation of the visible main measures must change nothing, not even the part of
// it that is valid.
TEST(GridEditReorder, PermutationsMoveTheMeasures)
{
    struct Row {
        const char* name;
        std::vector<int> permutation;
        std::vector<DWORD> cells;   // of bar 1 afterwards
    };
    const DWORD m0 = MeasureId(1, 0), m1 = MeasureId(1, 1), m2 = MeasureId(1, 2);
    // For {1, 2, 0}, m0 goes to staff 1, m1 to staff 2 and m2 to staff 0, which reads {m2, m0, m1}
    // from the top. Reading the entries the other way round, as where each staff takes its measure
    // from, would give the result of the other cycle.
    const Row rows[] = {
        {"two staves swapped", {1, 0, 2}, {m1, m0, m2}},
        {"three-cycle: measure j goes to staff p[j]", {1, 2, 0}, {m2, m0, m1}},
        {"the other cycle", {2, 0, 1}, {m1, m2, m0}},
        {"identity", {0, 1, 2}, {m0, m1, m2}},
        {"an entry twice", {0, 0, 2}, {m0, m1, m2}},
        {"an entry out of range", {0, 1, 3}, {m0, m1, m2}},
        {"a negative entry", {-1, 1, 2}, {m0, m1, m2}},
        {"count differs from the visible main measures", {1, 0}, {m0, m1, m2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Document d;
        ASSERT_NE(d.part, nullptr);
        d.Act([&r](Document& x) { x.Bar(1)->ReorderMainStaves(r.permutation.data(), static_cast<int>(r.permutation.size()), *x.t, 0); });
        EXPECT_EQ(CellIds(*d.Bar(1)), r.cells);
        // With 0 as the last argument only the bar the call is made on is reordered, so bar 0
        // keeps its order.
        EXPECT_EQ(CellIds(*d.Bar(0)), (std::vector<DWORD>{MeasureId(0, 0), MeasureId(0, 1), MeasureId(0, 2)}));
        ExpectGridConsistent(d.Grid());
    }
}

// A cycle of n measures can be done with n - 1 exchanges. Here m0 goes to staff 1, m1 to 2, m2 to
// 3 and m3 to 0, and the recorded action must hold exactly three operations for it.
TEST(GridEditReorder, AFourCycleFoldsIntoThreeExchanges)
{
    Document d(4, 1);
    ASSERT_NE(d.part, nullptr);
    const int cycle[] = {1, 2, 3, 0};
    d.Act([&cycle](Document& x) { x.Bar(0)->ReorderMainStaves(cycle, 4, *x.t, 0); });
    EXPECT_EQ(CellIds(*d.Bar(0)), (std::vector<DWORD>{MeasureId(0, 3), MeasureId(0, 0), MeasureId(0, 1), MeasureId(0, 2)}));
    ASSERT_NE(d.history.GetCurrentAction(), nullptr);
    EXPECT_EQ(d.history.GetCurrentAction()->GetCount(), 3u);
}

// The permutation counts main staves and leaves ossia staves out: two entries suffice although the
// grid has three staves. The ossia measure moves along with the main measure it stands above.
TEST(GridEditReorder, OssiaMeasuresFollowTheirMainStaff)
{
    Document d(2, 2);
    ASSERT_NE(d.part, nullptr);
    d.Act([](Document& x) { EXPECT_NE(x.Staff(0)->GetOrCreateOssiaAbove(*x.t, 0, nullptr), nullptr); });
    // staves: ossia above, main 0, main 1
    ASSERT_EQ(d.Grid().GetStaffCount(), 3);
    // Staff 0 is the ossia staff by now, so this is its measure in bar 1. The id is read before
    // the swap because the measure then moves to another staff.
    const DWORD ossia = d.Cell(1, 0)->GetId();
    const int swap[] = {1, 0};
    d.Act([&swap](Document& x) { x.Bar(1)->ReorderMainStaves(swap, 2, *x.t, 0); });
    // main staff 1 got an ossia staff above it, which now holds the ossia measure of bar 1
    ASSERT_EQ(d.Grid().GetStaffCount(), 4);
    // The staves are now the ossia and main 0 at 0 and 1, then the new ossia and main 1 at 2 and
    // 3. The main measures of bar 1 have changed places between staves 1 and 3.
    EXPECT_EQ(d.Staff(2)->GetKind(), CStaff::KIND_OSSIA_ABOVE);
    EXPECT_EQ(d.Cell(1, 2)->GetId(), ossia);
    EXPECT_EQ(d.Cell(1, 1)->GetId(), MeasureId(1, 1));
    EXPECT_EQ(d.Cell(1, 3)->GetId(), MeasureId(1, 0));
    ExpectGridConsistent(d.Grid());
}

// The get-or-create calls have three outcomes: the staff that is there, a new one if the number
// asked for is the next free one, or null.
TEST(GridEditOssia, GetOrCreateAnswersExistingNewOrNone)
{
    Document d(2, 2);
    ASSERT_NE(d.part, nullptr);
    d.Cell(0, 1)->SetSizes(nullptr, 123, 456, 700);
    // Opens the action by hand instead of through Act, because the staff pointers from one call
    // are used in the calls and checks that follow.
    d.t->Begin(44164);
    CStaff* main = d.Staff(1);
    CStaff* below = main->GetOrCreateOssiaBelow(*d.t, 0, d.Staff(1));
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->GetIndex(), 2);
    EXPECT_EQ(below->GetKind(), CStaff::KIND_OSSIA_BELOW);
    // Staff 1 was loaded with a staff space of 700 in bar 1, and the new ossia staff's measure in
    // that bar has the same.
    EXPECT_EQ(below->GetMeasure(1)->GetParam(CMeasure::PARAM_STAFF_SPACE), 700);
    EXPECT_EQ(main->GetOrCreateOssiaBelow(*d.t, 0, nullptr), below);   // existing
    // Only ossia staff 0 exists below, so 1 would be the next. Creating number 2 would leave a gap
    // in the numbering, and the call answers null.
    EXPECT_EQ(main->GetOrCreateOssiaBelow(*d.t, 2, nullptr), nullptr);  // one past the next
    EXPECT_EQ(below->GetOrCreateOssiaAbove(*d.t, 0, nullptr), nullptr); // an ossia staff has none
    CStaff* second = main->GetOrCreateOssiaBelow(*d.t, 1, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetIndex(), 3);
    EXPECT_EQ(main->GetOssiaBelow(1), second);
    CStaff* above = main->GetOrCreateOssiaAbove(*d.t, 0, nullptr);
    ASSERT_NE(above, nullptr);
    // The staff above goes in directly before its main staff and pushes it from index 1 to 2. The
    // pointer main still names the same staff, but indices read earlier no longer hold.
    EXPECT_EQ(above->GetIndex(), 1);
    EXPECT_EQ(main->GetIndex(), 2);
    d.t->End();
    ExpectGridConsistent(d.Grid());
}

// Bar 2 has three visible measures, and bar 0 offers two hidden ones at its end. The first two
// take staves 1 and 2 in place of the hidden measures, the third gets a new staff 3, and the
// emptied bar goes.
TEST(GridEditMerge, VisibleMeasuresTakeTheHiddenTrailingStavesThenANewOne)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    // Staff 2 is the staff whose measure will need the new staff. These settings differ from the
    // loaded ones, so the checks below can see that the new staff took them over from there.
    d.Staff(2)->SetGroupingFlags(0x17);
    d.Staff(2)->SetInstrumentTemplate(5);
    d.Cell(0, 1)->SetVisible(false);
    d.Cell(0, 2)->SetVisible(false);
    const DWORD source = d.Bar(2)->GetId();
    d.Act([](Document& x) { EXPECT_TRUE(x.Bar(2)->MergeInto(*x.Bar(0), *x.t)); });
    ASSERT_EQ(d.Grid().GetSystemCount(), 2);
    EXPECT_EQ(d.Grid().FindSystemById(source), nullptr);
    ASSERT_EQ(d.Grid().GetStaffCount(), 4);
    EXPECT_EQ(CellIds(*d.Bar(0)), (std::vector<DWORD>{MeasureId(0, 0), MeasureId(2, 0), MeasureId(2, 1), MeasureId(2, 2)}));
    EXPECT_EQ(d.Staff(3)->GetKind(), CStaff::KIND_MAIN);
    EXPECT_EQ(d.Staff(3)->GetGroupingFlags(), 0x17u);
    EXPECT_EQ(d.Staff(3)->GetInstrumentTemplate(), 5);
    ExpectGridConsistent(d.Grid());
    Document self;
    ASSERT_NE(self.part, nullptr);
    // Merging a bar into itself is refused; otherwise the bar would be removed as the source while
    // also being the target.
    self.Act([](Document& x) { EXPECT_FALSE(x.Bar(0)->MergeInto(*x.Bar(0), *x.t)); });
    EXPECT_EQ(self.Grid().GetSystemCount(), 3);
}

// Each call answers the next staff with the wanted template, counting how many were already handed
// out in the context. When none is left, a staff is appended.
TEST(GridEditPaste, FindPasteTargetCountsMeasuresPerTemplate)
{
    // Staves 0 and 2 have template 0, staff 1 template 3.
    struct Row {
        const char* name;
        int sourceTemplate;
        int mapTo;   // -1: identity
        std::vector<int> staves;   // the staff index of each call's answer
        int newTemplate;           // the appended staff's template
    };
    // For template 0 the first call finds staff 0, the second staff 2 and the third appends staff
    // 3. In the mapped row 7 looks for 3 and finds staff 1, then appends a staff that carries the
    // source's own template 7, not the mapped 3.
    const Row rows[] = {
        {"template 0 twice, then a new staff", 0, -1, {0, 2, 3}, 0},
        {"mapped onto template 3", 7, 3, {1, 3}, 7},
        {"an index below the tables maps to itself", -1, -1, {3, 4}, -1},
        {"an index above the tables maps to itself", 300, -1, {3, 4}, 300},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Document d(3, 2);
        ASSERT_NE(d.part, nullptr);
        // A staff outside any grid: the calls get the template to look for and the grouping flags
        // for an appended staff from it.
        CStaff source(500);
        source.SetInstrumentTemplate(r.sourceTemplate);
        source.SetGroupingFlags(0x31);
        CPasteContext context;
        if (r.mapTo >= 0) context.SetTemplateTarget(r.sourceTemplate, r.mapTo);
        d.t->Begin(44164);
        for (size_t k = 0; k < r.staves.size(); ++k) {
            CMeasure* m = CSystem::FindPasteTarget(*d.Bar(1), source, *d.t, context);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->GetStaff()->GetIndex(), r.staves[k]) << "call " << k;
            EXPECT_EQ(m->GetSystem(), d.Bar(1));
        }
        d.t->End();
        // The calls are counted under the mapped template, so in the second row both are found
        // under 3 and not under 7.
        const int key = context.MapTemplate(r.sourceTemplate);
        EXPECT_EQ(context.GetTemplateCount(key), static_cast<int>(r.staves.size()));
        const bool inTables = key >= 0 && key < CPasteContext::kTemplateCount;
        // Templates outside 0 to kTemplateCount - 1 have no table entry and are counted in
        // otherTemplateCount instead. It must stay 0 for keys inside the tables, and be used for
        // -1 and 300.
        EXPECT_EQ(context.otherTemplateCount == 0, inTables);
        CStaff* appended = d.Staff(d.Grid().GetStaffCount() - 1);
        EXPECT_EQ(appended->GetInstrumentTemplate(), r.newTemplate);
        EXPECT_EQ(appended->GetGroupingFlags(), 0x31u);
        ExpectGridConsistent(d.Grid());
        context.ClearTemplateCounts();
        EXPECT_EQ(context.GetTemplateCount(key), 0);
    }
}

// A bar goes only if its measures are selected in every staff. In a bar selected in part, the
// selected measures are hidden and the bar stays.
TEST(GridEditSelection, WholeSelectedBarsGoAndAOneBarGridIsCleared)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    for (int s = 0; s < 3; ++s) d.Cell(1, s)->SelectWhole();
    d.Cell(2, 0)->SelectWhole();   // one measure of bar 2: hidden, the bar stays
    // Saved after the selection is made, so the comparison after undo measures the deletion alone.
    const auto before = SaveScore(d.score);
    d.Act([](Document& x) { x.Grid().DeleteSelection(*x.t); });
    ASSERT_EQ(d.Grid().GetSystemCount(), 2);
    // Bar 102 has moved up from index 2 to 1, so the cells checked below are those of the partly
    // selected bar.
    EXPECT_EQ(d.Bar(1)->GetId(), 102u);
    EXPECT_FALSE(d.Cell(1, 0)->IsVisible());
    EXPECT_TRUE(d.Cell(1, 1)->IsVisible());
    ExpectGridConsistent(d.Grid());
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(SaveScore(d.score), before);

    Document one(2, 1);
    ASSERT_NE(one.part, nullptr);
    COperationTransaction direct(&one.doc, nullptr, one.doc.GetIdCounter());
    one.Cell(0, 0)->SelectWhole();
    one.Cell(0, 1)->SelectWhole();
    // The only bar cannot be removed, so the grid is cleared to one staff and one bar, and the
    // measure left there is no longer selected.
    one.Grid().DeleteSelection(direct);
    EXPECT_EQ(one.Grid().GetStaffCount(), 1);
    EXPECT_EQ(one.Grid().GetSystemCount(), 1);
    EXPECT_FALSE(one.Cell(0, 0)->IsWholeSelected());
    ExpectGridConsistent(one.Grid());
}

// Emptying a wholly selected grid keeps every bar and staff; one measure left unselected leaves the
// grid as it was.
TEST(GridEditSelection, AWhollySelectedGridIsEmptiedAndKeepsItsBars)
{
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "all" : "one left");
        Document d(2, 3);
        ASSERT_NE(d.part, nullptr);
        for (int j = 0; j < 3; ++j)
            for (int s = 0; s < 2; ++s)
                if (all || j != 2 || s != 1) d.Cell(j, s)->SelectWhole();
        // Act returns nothing, so the answer is carried out of the edit through this variable.
        bool emptied = false;
        d.Act([&](Document& x) { emptied = x.Grid().EmptyIfWhollySelected(*x.t); });
        EXPECT_EQ(emptied, all);
        EXPECT_EQ(d.Grid().GetSystemCount(), 3);
        EXPECT_EQ(d.Grid().GetStaffCount(), 2);
        // Emptying also drops the selection. When the grid was refused because measure (2, 1) is
        // not selected, the first cell is still selected as before.
        EXPECT_EQ(d.Cell(0, 0)->IsWholeSelected(), !all);
        EXPECT_TRUE(d.Cell(0, 0)->IsVisible());
        ExpectGridConsistent(d.Grid());
    }
}

// Whether an ossia staff stays depends on the ranges in it and not on which of its measures are
// visible. Visibility is then set to match the ranges.
TEST(GridEditOssia, StavesNoRangeReachesAreDeleted)
{
    Document d(2, 3);
    ASSERT_NE(d.part, nullptr);
    d.Act([](Document& x) {
        // This staff goes in at index 1 and pushes main staff 1 to index 2, which is why the next
        // line asks staff 2 for its ossia staff.
        EXPECT_NE(x.Staff(0)->GetOrCreateOssiaBelow(*x.t, 0, nullptr), nullptr);   // staff 1
        EXPECT_NE(x.Staff(2)->GetOrCreateOssiaBelow(*x.t, 0, nullptr), nullptr);   // staff 3
    });
    ASSERT_EQ(d.Grid().GetStaffCount(), 4);
    // Makes a measure visible in each ossia staff where no range reaches. The one in staff 1 must
    // not save that staff, and the one in bar 1 of staff 3 must be hidden again.
    d.Cell(0, 1)->SetVisible(true);
    d.Cell(1, 3)->SetVisible(true);
    d.Cell(2, 3)->AddChunk(std::make_unique<COssiaChunk>(7000, nullptr));   // a range reaches bar 2
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    d.Grid().DeleteEmptyOssiaStaves(direct);
    ASSERT_EQ(d.Grid().GetStaffCount(), 3);
    // The ossia staff at index 1 is gone, so main staff 1 moves up to 1 and the kept ossia staff
    // from 3 to 2. In that staff bar 1 is hidden and bar 2, which holds the range, is visible.
    EXPECT_EQ(d.Staff(1)->GetId(), StaffId(1));
    EXPECT_EQ(d.Staff(2)->GetKind(), CStaff::KIND_OSSIA_BELOW);
    EXPECT_FALSE(d.Cell(1, 2)->IsVisible());
    EXPECT_TRUE(d.Cell(2, 2)->IsVisible());
    ExpectGridConsistent(d.Grid());
}

// Bars 1 and 2 play the pasted range, between bar 0, which sets clef kind 1, and bar 3, which
// should read as it did before. The repair drops a clef that repeats the one in force and restores
// the old clef after the range.
TEST(GridEditPaste, ClefsAroundAPastedRangeAreRepaired)
{
    struct Row {
        const char* name;
        int pastedStart;   // opening clef kind of bar 1 (0: none)
        int pastedChange;  // clef kind bar 2 starts with (0: none)
        bool history;
        int bar1Clefs;
        int bar3Clefs;
        int bar3Kind;
    };
    // In the first row bar 1 repeats kind 1 and loses its clef, and bar 2 changes to 2, so bar 3
    // needs a clef of kind 1 of its own. In the last row nothing is repaired: bar 1 keeps its clef
    // and bar 3 has none and stands under kind 2.
    const Row rows[] = {
        {"a repeated opening clef goes; the clef before comes back after", 1, 2, false, 0, 1, 1},
        {"an opening clef of another kind stays", 3, 0, false, 1, 1, 1},
        {"a range ending in the clef before needs nothing after it", 1, 0, false, 0, 0, 1},
        {"with a history nothing changes", 1, 2, true, 1, 0, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Document d(1, 4);
        ASSERT_NE(d.part, nullptr);
        // The model only supplies the kind; the id is passed separately and differs per bar. An
        // ASSERT in here leaves the lambda, not the test.
        const auto place = [&d](int bar, int kind) {
            CClefChunk model(0);
            model.SetKind(kind);
            ASSERT_NE(d.Cell(bar, 0)->CreateStartClef(model, 8000 + static_cast<DWORD>(bar)), nullptr);
        };
        place(0, 1);
        if (r.pastedStart) place(1, r.pastedStart);
        if (r.pastedChange) place(2, r.pastedChange);
        // The clefs must be linked before the repair, which has to know which clef is in force at
        // the start of each bar.
        d.Staff(0)->RelinkClefs();
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        if (r.history) d.Act([](Document& x) { x.Grid().FixClefsAfterPaste(1, 2, *x.t); });
        else d.Grid().FixClefsAfterPaste(1, 2, direct);
        // Counts the clefs stored in the bar itself. GetStartClef below answers the clef in force
        // instead, which may stand in an earlier bar.
        const auto clefs = [&d](int bar) {
            int n = 0;
            for (int c = 0; c < d.Cell(bar, 0)->GetChunkCount(); ++c) n += d.Cell(bar, 0)->GetChunk(c)->GetTag() == TAG_CLEF;
            return n;
        };
        EXPECT_EQ(clefs(1), r.bar1Clefs);
        EXPECT_EQ(clefs(3), r.bar3Clefs);
        ASSERT_NE(d.Cell(3, 0)->GetStartClef(), nullptr);
        EXPECT_EQ(d.Cell(3, 0)->GetStartClef()->GetKind(), r.bar3Kind);
    }
}

// Inserts a bar that comes with its measures and one new barline of the kind given as the last
// argument. The loaded barlines have kind 1, so the new one can be found by its kind 2.
TEST(GridEditInsert, BarsWithMeasuresTakeTheBarlineKind)
{
    struct Row {
        const char* name;
        int index;
        int at;
        int madeBarline;   // index in the grid's barlines of the new barline
    };
    // A new first bar gets the new barline as its start, at index 0. Elsewhere the new barline
    // ends the bar: a bar at 1 ends at barline 2, and index 9 gives position 2, ending at barline
    // 3.
    const Row rows[] = {
        {"at the start", 0, 0, 0},
        {"in the middle", 1, 1, 2},
        {"past the end", 9, 2, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Document d(2, 2);
        ASSERT_NE(d.part, nullptr);
        CSystem* bar = d.Grid().InsertSystemWithMeasures(r.index, 0, 2);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetIndex(), r.at);
        EXPECT_EQ(bar->GetWidth(), 1);
        for (int s = 0; s < 2; ++s) {
            ASSERT_NE(bar->GetMeasure(s), nullptr);
            EXPECT_TRUE(bar->GetMeasure(s)->IsVisible());
        }
        for (int i = 0; i < d.Grid().GetBarlineCount(); ++i)
            EXPECT_EQ(d.Grid().GetBarline(i)->GetKind(), i == r.madeBarline ? 2 : 1) << "barline " << i;
        ExpectGridConsistent(d.Grid());
    }
    // A grid without bars gets its first one between two new barlines.
    CSystemManager grid;
    // Builds a grid of two staves and no bars by hand. Each staff is told its grid and index
    // before it is placed, since placing it gives away the pointer.
    grid.Prepare(nullptr, 2, 0);
    for (int s = 0; s < 2; ++s) {
        auto staff = std::make_unique<CStaff>(10 + static_cast<DWORD>(s));
        staff->Init(&grid, s, 0);
        grid.PlaceStaff(s, std::move(staff));
    }
    // With no barline there to share, both ends of the bar are made new. They take the same kind
    // but must be two barlines with different ids.
    CSystem* first = grid.InsertSystemWithMeasures(0, 5000, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(grid.GetSystemCount(), 1);
    EXPECT_EQ(grid.GetBarline(0)->GetKind(), 3);
    EXPECT_EQ(grid.GetBarline(1)->GetKind(), 3);
    EXPECT_NE(grid.GetBarline(0)->GetId(), grid.GetBarline(1)->GetId());
    ExpectGridConsistent(grid);
}

namespace {

// A MIDI meta element of the given type, as the MIDI model makes one.
class CMetaElement : public CMeasureChunk {
public:
    CMetaElement(DWORD id, int type) : CMeasureChunk(TAG_META, id), m_type(type) {}
    // Returns the meta type, which is what tells the elements apart in the swap test: 3 stays with
    // its cell and 5 moves with the measure.
    int GetKindValue() const override { return m_type; }
    UINT GetToolId() const override { return 0; }

private:
    int m_type;
};

} // namespace

// A swap exchanges measures with their contents, except that meta elements of type 3 belong to the
// place in the grid and are left where they were.
TEST(GridEditSwap, TheTrackNameStaysWithItsCell)
{
    Document d(2, 2);
    ASSERT_NE(d.part, nullptr);
    d.Cell(0, 0)->AddChunk(std::make_unique<CMetaElement>(7200, 3));
    d.Cell(0, 0)->AddChunk(std::make_unique<CMetaElement>(7201, 5));   // another meta type moves
    d.Cell(1, 1)->AddChunk(std::make_unique<CMetaElement>(7202, 3));
    // SwapMeasures takes staff before bar, whereas Cell takes bar before staff. Afterwards cell
    // (0, 0) holds measure 1011 with element 7200, and cell (1, 1) holds measure 1000 with 7201
    // and 7202.
    ASSERT_TRUE(d.Grid().SwapMeasures(d.Staff(0), 0, d.Staff(1), 1));
    EXPECT_EQ(d.Cell(0, 0)->GetId(), MeasureId(1, 1));
    ASSERT_NE(d.Cell(0, 0)->FindChunkById(7200), nullptr);
    EXPECT_EQ(d.Cell(0, 0)->FindChunkById(7201), nullptr);
    ASSERT_NE(d.Cell(1, 1)->FindChunkById(7202), nullptr);
    EXPECT_NE(d.Cell(1, 1)->FindChunkById(7201), nullptr);
    // One element is left here, which shows that 7202 did not come along with measure 1011.
    EXPECT_EQ(d.Cell(0, 0)->GetChunkCount(), 1);
}

// A signature moves with the measure that begins it, and the keys in force in both staves follow
// from that. Swapping a measure that merely stands under a key must carry no signature along.
TEST(GridEditSwap, AKeySignatureGoesWithTheMeasureThatBeginsItAndComesBack)
{
    // Staff 0 has two sharps from bar 0 and three flats from bar 2; staff 1 has no key.
    struct Row {
        const char* name;
        int staff1, bar1, staff2, bar2;
        std::vector<int> counts0, counts1;   // key in force per bar after the swap; -1 for none
        int keys0, keys1;                    // signatures each staff owns after the swap
    };
    // In the first row the two sharps leave staff 0, so its bars 0 and 1 have no key until the
    // flats at bar 2, while staff 1 has two sharps from bar 1 on. In the third the flats leave, so
    // the sharps run through to the end of staff 0.
    const Row rows[] = {
        {"to another staff and a later bar", 0, 0, 1, 1, {-1, -1, 3, 3}, {-1, 2, 2, 2}, 1, 1},
        {"to another staff in the same bar", 0, 0, 1, 0, {-1, -1, 3, 3}, {2, 2, 2, 2}, 1, 1},
        {"the key change to another staff", 0, 2, 1, 3, {2, 2, 2, 2}, {-1, -1, -1, 3}, 1, 1},
        {"a measure under a key to another staff", 0, 1, 1, 1, {2, 2, 3, 3}, {-1, -1, -1, -1}, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d(2, 4);
        ASSERT_NE(d.part, nullptr);
        d.Cell(0, 0)->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
        d.Cell(2, 0)->ChangeKeySignature(nullptr, 3, CKeySignatureChunk::kFlats, false);
        const auto before = SaveScore(d.score);
        ASSERT_TRUE(d.Grid().SwapMeasures(d.Staff(row.staff1), row.bar1, d.Staff(row.staff2), row.bar2));
        const auto counts = [&](int s) {
            std::vector<int> out;
            for (int j = 0; j < 4; ++j) {
                const CKeySignatureChunk* key = d.Cell(j, s)->GetKeySignature();
                out.push_back(key ? key->GetCount() : -1);
                // Every signature in force is one its own staff owns.
                bool owned = !key;
                // A signature still pointed at by a measure but owned by the other staff would
                // show the right count above, so ownership is checked as well.
                for (int k = 0; key && k < d.Staff(s)->GetKeySignatureCount(); ++k) owned |= d.Staff(s)->GetKeySignatureAt(k) == key;
                EXPECT_TRUE(owned) << "staff " << s << " bar " << j;
            }
            return out;
        };
        EXPECT_EQ(row.counts0, counts(0));
        EXPECT_EQ(row.counts1, counts(1));
        EXPECT_EQ(row.keys0, d.Staff(0)->GetKeySignatureCount());
        EXPECT_EQ(row.keys1, d.Staff(1)->GetKeySignatureCount());
        // The same swap a second time is its own inverse, so it must restore the saved file
        // exactly, including where the signatures begin.
        ASSERT_TRUE(d.Grid().SwapMeasures(d.Staff(row.staff1), row.bar1, d.Staff(row.staff2), row.bar2));
        EXPECT_EQ(SaveScore(d.score), before);
    }
}

// Deletes a staff, a bar and a single measure that hold elements, so undo has to make the elements
// again inside what it restores and not just the empty measures.
TEST(GridEditRecorded, StavesAndBarsHoldingElementsAreDeletedAndComeBack)
{
    // Bar 1 of staff 1 holds an event with a stem and a note and a rest, and a text.
    const auto fill = [](Document& d) {
        CMeasure* m = d.Cell(1, 1);
        // The filler is given 7300 as its starting id, the text has 7350 and the clef further down
        // 7400, clear of the ids of the loaded grid.
        measure_builder::CMeasureFiller filler(*m, 7300);
        CVerticalEventChunk* event = filler.Event(0x2000);
        filler.Stem(event, 0, 4);
        filler.Rest(event, 1, 4);
        auto text = std::make_unique<CTextChunk>(7350);
        text->SetPosition(0x5000);
        text->SetTextBlock(tagTextLines{{CString("dolce")}, 0});
        m->AddChunk(std::move(text));
        // Run once the event, rest and text are in the measure, so the times are computed from its
        // full contents.
        m->RecalcTimes();
        event->RefreshPitches();   // as a loaded note has them; re-created notes compute theirs
    };
    const Case cases[] = {
        {"a staff with elements", [](Document& d) { d.Staff(1)->Delete(d.t.get()); }, fill},
        {"a bar with elements", [](Document& d) { EXPECT_TRUE(d.Bar(1)->Delete(*d.t)); }, fill},
        {"a measure with elements", [](Document& d) { d.Cell(1, 1)->Delete(d.t.get()); }, fill},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
    // A bar whose measure begins with a clef: the clef moves on to the next bar, undo brings it back.
    ExpectUndoRedoRoundTrip({"a bar with a clef", [](Document& d) {
                                 EXPECT_TRUE(d.Bar(1)->Delete(*d.t));
                                 // Bar 1 is now the former bar 2, and the clef must be stored in
                                 // its measure, not merely be in force there. The search by tag is
                                 // also what makes the cast to CClefChunk below valid.
                                 const CMeasureChunk* moved = d.Cell(1, 0)->FindFirstChunk(TAG_CLEF);
                                 ASSERT_NE(moved, nullptr);
                                 EXPECT_EQ(static_cast<const CClefChunk*>(moved)->GetKind(), 2);
                             },
                             [](Document& d) {
                                 CClefChunk model(0);
                                 model.SetKind(2);
                                 ASSERT_NE(d.Cell(1, 0)->CreateStartClef(model, 7400), nullptr);
                             }});
}

}  // namespace grid_edit_operations_test

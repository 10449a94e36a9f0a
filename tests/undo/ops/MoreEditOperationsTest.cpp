// Part and line edits built on the grid's bar insertion, bar merging and staff reordering: empty
// lines appended, multi-rests expanded, two bars' contents joined, page lines merged and their
// staves reordered; each recorded edit undone and redone to the same file.
#include "render/layout/PageLine.h"
#include "score/elements/MeasureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace more_edit_operations_test {

namespace {

using namespace grid_document;

constexpr int kWideBar = 200000;   // wider than a page line: such a bar is laid out alone

int CountTag(const CMeasure& m, DWORD tag)
{
    int n = 0;
    for (int c = 0; c < m.GetChunkCount(); ++c)
        if (m.GetChunk(c)->GetTag() == tag) ++n;
    return n;
}

// Every bar on a line of its own.
void OneBarPerLine(Document& d)
{
    // Set directly, without the transaction, so these widths belong to the starting state and are
    // not undone. They show in the lines after the next Repaginate.
    for (int j = 0; j < d.Grid().GetSystemCount(); ++j) d.Bar(j)->SetWidth(kWideBar);
}

// Repaginates first, because a width set since the last layout would otherwise leave the old lines
// in place. The cast is needed because the lookup returns a const line, while merging and
// reordering change it.
CPageLine* LineOf(Document& d, int bar)
{
    d.part->Repaginate();
    return const_cast<CPageLine*>(d.part->FindPageLineOfSystem(d.Bar(bar)));
}

} // namespace

TEST(MoreEditLines, TwoLinesOfFourBarsOfEqualWidth)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    // The last line is full, so that the new bars begin a line.
    OneBarPerLine(d);
    // The last bar serves as the pattern for the new ones. Both values are set so that the copy of
    // parameter 3 and the omission of parameter 4 can be told apart from defaults.
    d.Bar(2)->SetFavSysParam(3, 321);
    d.Bar(2)->SetFavSysParam(4, 55);
    d.Act([](Document& doc) { doc.part->AddEmptyLines(*doc.t, 2, 4); });
    // Three bars to begin with plus two lines of four.
    ASSERT_EQ(d.Grid().GetSystemCount(), 11);
    d.part->Repaginate();
    for (int line = 0; line < 2; ++line) {
        // The new lines begin at bars 3 and 7.
        const int first = 3 + 4 * line;
        SCOPED_TRACE(line);
        const CPageLine* shown = d.part->FindPageLineOfSystem(d.Bar(first));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetFirstSystem(), d.Bar(first));
        EXPECT_EQ(shown->GetSystemCount(), 4);
        const int width = d.Bar(first)->GetWidth();
        EXPECT_GT(width, 0);
        // The product is formed in 64 bits, so a wrongly huge width fails the check and does not
        // wrap round to a small number.
        EXPECT_LE(4LL * width, shown->GetContentWidth());
        for (int j = first; j < first + 4; ++j) {
            EXPECT_EQ(d.Bar(j)->GetWidth(), width) << "bar " << j;
            // The former last bar's parameters, its space above left out.
            EXPECT_EQ(d.Bar(j)->GetFavSysParam(3), 321);
            EXPECT_EQ(d.Bar(j)->GetFavSysParam(4), 0);
        }
    }
    // Bar 6 ends the first new line and bar 7 begins the second.
    EXPECT_NE(d.part->FindPageLineOfSystem(d.Bar(6)), d.part->FindPageLineOfSystem(d.Bar(7)));
}

TEST(MoreEditLines, ABarTooWideForAnyLineIsLaidOutAlone)
{
    // One staff and one bar; three lines of one bar each then make four.
    Document d(1, 1);
    ASSERT_NE(d.part, nullptr);
    d.Act([](Document& doc) { doc.part->AddEmptyLines(*doc.t, 3, 1); });
    ASSERT_EQ(d.Grid().GetSystemCount(), 4);
    // Widths near the largest sum the pagination adds up.
    for (int j = 0; j < 4; ++j) d.Bar(j)->SetWidth(0x19999999);
    // 0x19999999 is 429496729, a fifth of INT_MAX rounded down, so even the four widths together
    // (1717986916) stay within an int. The bars must still come out one to a line, since a line
    // takes at least one bar however wide it is.
    d.part->Repaginate();
    for (int j = 0; j < 4; ++j) {
        const CPageLine* line = d.part->FindPageLineOfSystem(d.Bar(j));
        ASSERT_NE(line, nullptr) << j;
        EXPECT_EQ(line->GetSystemCount(), 1);
    }
}

TEST(MoreEditRests, CountsFrom2To999ExpandIntoBarsOfWholeRests)
{
    struct Row {
        int count;
        int bars;   // bars of the part afterwards (three before)
    };
    // A count n from 2 to 999 replaces its one bar by n bars, so the part ends with 3 - 1 + n: 5
    // for 3 and 1001 for 999. The other counts, the extremes of int among them, leave the three
    // bars alone.
    const Row rows[] = {{0, 3}, {1, 3}, {3, 5}, {999, 1001}, {1000, 3}, {INT_MAX, 3}, {INT_MIN, 3}, {-4, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        Document d;
        ASSERT_NE(d.part, nullptr);
        d.Bar(1)->SetMultiRest(row.count);
        // One hidden measure in the bar to be expanded; the loop below expects the resulting bars
        // to be visible in every staff.
        d.Cell(1, 2)->SetVisible(false);
        d.Act([](Document& doc) { doc.part->ExpandMultiRests(*doc.t); });
        ASSERT_EQ(d.Grid().GetSystemCount(), row.bars);
        // A refused count stays as it was, and no rest is written into the bar.
        if (row.bars == 3) {
            EXPECT_EQ(d.Bar(1)->GetMultiRest(), row.count);
            EXPECT_EQ(CountTag(*d.Cell(1, 0), TAG_VERT), 0);
            continue;
        }
        // The expanded bars start at the place of the old one, so they run from 1 to count.
        for (int j = 1; j < 1 + row.count; ++j) {
            EXPECT_EQ(d.Bar(j)->GetMultiRest(), 0);
            for (int s = 0; s < 3; ++s) {
                EXPECT_EQ(CountTag(*d.Cell(j, s), TAG_VERT), 1) << j << "," << s;
                EXPECT_TRUE(d.Cell(j, s)->IsVisible());
            }
            // Stops at the first bad bar; the row of 999 would otherwise report thousands of
            // failures.
            if (HasFailure()) break;
        }
        // The bar that followed the multi-rest is still the last, pushed back by the new bars.
        EXPECT_EQ(d.Bar(row.bars - 1)->GetId(), 102u);
    }
}

TEST(MoreEditJoin, ContentMovesAndTheLargerMultiRestStaysOnlyWithoutEvents)
{
    struct Row {
        const char* name;
        bool restInOther;
        int ownCount;
        int otherCount;
        int countAfter;
    };
    // With no events in the joined bar the larger count wins: 2 and 5 give 5, 6 and 5 give 6. Once
    // a rest is moved in, the other bar's 4 is not taken over and the count remains 0.
    const Row rows[] = {
        {"empty bars keep the larger count", false, 2, 5, 5},
        {"the own larger count stays", false, 6, 5, 6},
        {"no count, none set", false, 0, 0, 0},
        {"an event moved in keeps the count", true, 0, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d;
        ASSERT_NE(d.part, nullptr);
        d.Bar(0)->SetMultiRest(row.ownCount);
        d.Bar(1)->SetMultiRest(row.otherCount);
        if (row.restInOther) {
            // A null transaction makes this a plain change to the model, part of the setup.
            ASSERT_NE(d.Cell(1, 1)->AddWholeMeasureRest(nullptr), nullptr);
        }
        // Without document and history the changes are applied but not recorded; the id counter is
        // still supplied for objects that need a new id.
        COperationTransaction direct(nullptr, nullptr, d.doc.GetIdCounter());
        d.Bar(0)->AppendContentOf(*d.Bar(1), direct, false);
        EXPECT_EQ(d.Bar(0)->GetMultiRest(), row.countAfter);
        EXPECT_EQ(CountTag(*d.Cell(0, 1), TAG_VERT), row.restInOther ? 1 : 0);
        // The content is moved, not copied, so the source measure must be left empty.
        EXPECT_EQ(d.Cell(1, 1)->GetChunkCount(), 0);
    }
}

TEST(MoreEditMerge, ALinesBarsMoveOntoThePreviousLinesBarsAndGo)
{
    Document d(2, 3);
    ASSERT_NE(d.part, nullptr);
    OneBarPerLine(d);
    // Both bars show staff 0 alone. The visible measure of bar 1 therefore needs a free place in
    // bar 0, and the hidden staff 1 offers it.
    d.Cell(0, 1)->SetVisible(false);
    d.Cell(1, 1)->SetVisible(false);
    CPageLine* line = LineOf(d, 1);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->GetPrevLine(), nullptr);
    d.t->Begin(44101);
    EXPECT_TRUE(line->MergeWithPrevious(*d.t));
    d.t->End();
    ASSERT_EQ(d.Grid().GetSystemCount(), 2);
    // Bar 1's visible measure took bar 0's hidden staff.
    EXPECT_EQ(d.Cell(0, 0)->GetId(), MeasureId(0, 0));
    // Looked up by id, which shows that the measure itself moved and was not rebuilt. Bar 1 is
    // gone, so the former bar 2 now stands at index 1.
    EXPECT_EQ(d.Cell(0, 1)->GetId(), MeasureId(1, 0));
    EXPECT_EQ(d.Bar(1)->GetId(), 102u);
}

TEST(MoreEditMerge, LinesOfOtherSizesOrNoNeighbourChangeNothing)
{
    Document d(2, 3);
    ASSERT_NE(d.part, nullptr);
    d.Bar(0)->SetWidth(kWideBar);   // bar 0 alone, bars 1 and 2 on the next line
    CPageLine* first = LineOf(d, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetSystemCount(), 1);
    ASSERT_EQ(first->GetNextLine()->GetSystemCount(), 2);
    const auto before = SaveScore(d.score);
    d.t->Begin(44101);
    // Refused because one bar cannot be paired with two; the next call fails for want of a line
    // before the first, and the third meets the same mismatch from the other side.
    EXPECT_FALSE(first->MergeWithNext(*d.t));
    EXPECT_FALSE(first->MergeWithPrevious(*d.t));
    EXPECT_FALSE(first->GetNextLine()->MergeWithPrevious(*d.t));
    d.t->End();
    // A transaction that recorded nothing must not leave an empty undo step.
    EXPECT_FALSE(d.history.CanUndo());
    EXPECT_EQ(SaveScore(d.score), before);
}

TEST(MoreEditReorder, ALinesBarsAreReorderedOnceEach)
{
    struct Row {
        const char* name;
        int lineBar;   // the bar whose line is reordered
        int mode;
        std::vector<int> changedBars;
    };
    // Mode 0 stays within the line of the given bar, while mode 8 goes on through the last bar of
    // the part.
    const Row rows[] = {
        {"the line's bar only", 1, 0, {1}},
        {"from the line on to the end", 1, 8, {1, 2}},
        {"the first line to the end", 0, 8, {0, 1, 2}},
    };
    // Position i takes the staff at swap[i]. Swapping twice gives back the old order, so a bar
    // handled twice would look unchanged and fail the id checks below.
    const int swap[] = {1, 0, 2};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d;
        ASSERT_NE(d.part, nullptr);
        OneBarPerLine(d);
        CPageLine* line = LineOf(d, row.lineBar);
        ASSERT_NE(line, nullptr);
        d.Act([&](Document& doc) { line->ReorderStaves(*doc.t, swap, 3, row.mode); });
        for (int j = 0; j < 3; ++j) {
            const bool changed = std::find(row.changedBars.begin(), row.changedBars.end(), j) != row.changedBars.end();
            EXPECT_EQ(d.Cell(j, 0)->GetId(), MeasureId(j, changed ? 1 : 0)) << j;
            EXPECT_EQ(d.Cell(j, 1)->GetId(), MeasureId(j, changed ? 0 : 1)) << j;
            EXPECT_EQ(d.Cell(j, 2)->GetId(), MeasureId(j, 2)) << j;
        }
    }
}

TEST(MoreEditRecorded, EachEditUndoesAndRedoesToTheSameFile)
{
    // The third member, where given, prepares the document for the edit, for example by setting
    // the multi-rest that is to be expanded.
    const Case cases[] = {
        {"empty lines", [](Document& d) { d.part->AddEmptyLines(*d.t, 2, 3); }},
        {"multi-rest expanded", [](Document& d) { d.part->ExpandMultiRests(*d.t); },
         [](Document& d) { d.Bar(1)->SetMultiRest(3); }},
        {"bar contents joined", [](Document& d) { d.Bar(0)->AppendContentOf(*d.Bar(1), *d.t, false); },
         [](Document& d) {
             d.Bar(1)->SetMultiRest(4);
             d.Bar(1)->SetWidth(5000);
             ASSERT_NE(d.Cell(1, 2)->AddWholeMeasureRest(nullptr), nullptr);
         }},
        {"multi-rest joined", [](Document& d) { d.Bar(0)->AppendContentOf(*d.Bar(2), *d.t, true); },
         [](Document& d) { d.Bar(2)->SetMultiRest(4); }},
        {"line merged with the next", [](Document& d) {
             // The line is looked up inside the edit because it depends on the widths that the
             // preparation sets.
             CPageLine* line = LineOf(d, 0);
             ASSERT_NE(line, nullptr);
             EXPECT_TRUE(line->MergeWithNext(*d.t));
         }, OneBarPerLine},
        {"line staves reordered", [](Document& d) {
             // A cycle of three is not its own inverse: applied twice it gives {2, 0, 1}. An undo
             // that merely repeated the reordering would pass with a swap but fails here.
             const int cycle[] = {1, 2, 0};
             CPageLine* line = LineOf(d, 1);
             ASSERT_NE(line, nullptr);
             line->ReorderStaves(*d.t, cycle, 3, 8);
         }, OneBarPerLine},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

}  // namespace more_edit_operations_test

// Structure edits that go through one another: the part's deletions through the grid's, the
// grid's clearing through the measures' content deletion, sizes unified per staff.
#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

#include <memory>

namespace int_edit_operations_test {

using namespace grid_document;

namespace {

// Bar 1 of staff 1 and bar 0 of staff 0 hold an event with a stem and a rest, and a text.
void Fill(Document& d)
{
    DWORD id = 7300;
    for (CMeasure* m : {d.Cell(1, 1), d.Cell(0, 0)}) {
        measure_builder::CMeasureFiller filler(*m, id);
        CVerticalEventChunk* event = filler.Event(0x2000);
        filler.Stem(event, 0, 4);
        filler.Rest(event, 1, 4);
        auto text = std::make_unique<CTextChunk>(id + 50);
        text->SetPosition(0x5000);
        text->SetTextBlock(tagTextLines{{CString("dolce")}, 0});
        m->AddChunk(std::move(text));
        m->RecalcTimes();
        event->RefreshPitches();   // as a loaded note has them; re-created notes compute theirs
        id += 100;
    }
}

void SelectBarOne(Document& d)
{
    for (int s = 0; s < 3; ++s) d.Cell(1, s)->SelectWhole();
}

} // namespace

TEST(IntEditRecorded, EditsUndoAndRedoToTheSameFile)
{
    const Case cases[] = {
        {"grid with elements cleared", [](Document& d) { d.Grid().ClearAll(*d.t); }, Fill},
        {"part's selected bar deleted", [](Document& d) { d.part->DeleteSelection(*d.t); },
         [](Document& d) {
             Fill(d);
             SelectBarOne(d);
         }},
        {"staff sizes unified from the first visible measure", [](Document& d) { d.Staff(1)->UnifySizes(*d.t); },
         [](Document& d) { d.Cell(0, 1)->SetVisible(false); }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

TEST(IntEditClear, ClearingEmptiesTheRemainingMeasure)
{
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "recorded" : "direct");
        Document d;
        ASSERT_NE(d.part, nullptr);
        Fill(d);
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        if (history) d.Act([](Document& x) { x.Grid().ClearAll(*x.t); });
        else d.Grid().ClearAll(direct);
        ASSERT_EQ(d.Grid().GetStaffCount(), 1);
        ASSERT_EQ(d.Grid().GetSystemCount(), 1);
        EXPECT_EQ(d.Cell(0, 0)->GetChunkCount(), 0);
        EXPECT_TRUE(d.Cell(0, 0)->IsVisible());
    }
}

TEST(IntEditPart, DeleteSelectionDeletesTheSelectedBarsAndDeselects)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    Fill(d);
    SelectBarOne(d);
    d.Cell(2, 0)->SelectWhole();   // one measure of bar 2: emptied and hidden, the bar stays
    d.Act([](Document& x) { x.part->DeleteSelection(*x.t); });
    ASSERT_EQ(d.Grid().GetSystemCount(), 2);
    EXPECT_FALSE(d.Cell(1, 0)->IsVisible());
    EXPECT_TRUE(d.Cell(1, 1)->IsVisible());
    EXPECT_EQ(d.Cell(0, 0)->GetChunkCount(), 2);   // not selected: kept
    for (int j = 0; j < 2; ++j)
        for (int s = 0; s < 3; ++s) EXPECT_FALSE(d.Cell(j, s)->IsWholeSelected()) << j << "," << s;
}

TEST(IntEditPart, DeletedPartComesBackWithItsStavesBarsAndContent)
{
    // The part's name and header flags change directly until their own atoms exist, so the check
    // is on the grid rather than on the file.
    Document d;
    ASSERT_NE(d.part, nullptr);
    Fill(d);
    const DWORD partId = d.part->GetId();
    d.t->Begin(44164);
    d.part->Delete(*d.t);   // ends the action itself
    ASSERT_TRUE(d.history.CanUndo());
    EXPECT_EQ(d.score.GetPartCount(), 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(d.history.Undo());
        ASSERT_EQ(d.score.GetPartCount(), 1);
        d.part = d.score.GetPart(0);
        ASSERT_EQ(d.part->GetId(), partId);
        ASSERT_EQ(d.Grid().GetStaffCount(), 3);
        ASSERT_EQ(d.Grid().GetSystemCount(), 3);
        EXPECT_EQ(d.Cell(1, 1)->GetChunkCount(), 2);
        EXPECT_EQ(d.Cell(0, 0)->GetChunkCount(), 2);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.score.GetPartCount(), 0);
    }
}

TEST(IntEditStaff, UnifySizesCopiesTheFirstVisibleMeasure)
{
    struct Row {
        const char* name;
        int hidden;          // bar whose measure of staff 1 is hidden first, -1: none
        int expectedSpace;   // staff space of every measure of staff 1 afterwards
    };
    const Row rows[] = {
        {"the first measure is the model", -1, -1},
        {"a hidden first measure is passed over", 0, 700},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Document d;
        ASSERT_NE(d.part, nullptr);
        if (r.hidden >= 0) d.Cell(r.hidden, 1)->SetVisible(false);
        const int expected = r.expectedSpace >= 0 ? r.expectedSpace : d.Cell(0, 1)->GetParam(CMeasure::PARAM_STAFF_SPACE);
        ASSERT_NE(d.Cell(1, 1)->GetParam(CMeasure::PARAM_STAFF_SPACE), d.Cell(0, 1)->GetParam(CMeasure::PARAM_STAFF_SPACE));
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        d.Staff(1)->UnifySizes(direct);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(d.Cell(j, 1)->GetParam(CMeasure::PARAM_STAFF_SPACE), expected) << "bar " << j;
    }
    // No visible measure: nothing changes.
    Document d;
    ASSERT_NE(d.part, nullptr);
    for (int j = 0; j < 3; ++j) d.Cell(j, 1)->SetVisible(false);
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    d.Staff(1)->UnifySizes(direct);
    EXPECT_EQ(d.Cell(1, 1)->GetParam(CMeasure::PARAM_STAFF_SPACE), 700);
}

}  // namespace int_edit_operations_test

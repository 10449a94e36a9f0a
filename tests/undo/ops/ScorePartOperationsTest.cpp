// The recorded changes of the score's own settings and of its parts on a loaded grid: each edit
// done, undone and redone with the saved files compared, and the cases where the value an inverse
// restores depends on when it is built.
#include "score/model/Part.h"
#include "score/model/PartOperations.h"
#include "score/model/Score.h"
#include "score/model/ScoreOperations.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

namespace score_part_operations_test {

namespace {

using namespace grid_document;

// Two more bare parts after the grid's, so the grid's part is the second of three.
void AddParts(Document& d)
{
    // Goes in front of the grid's part, which moves to index 1; index 2 is then the end of the
    // list. The final order is 500, the grid's part, 600.
    ASSERT_TRUE(d.score.InsertPartAt(0, 500, 510, 520, 530, 540, 541));
    ASSERT_TRUE(d.score.InsertPartAt(2, 600, 610, 620, 630, 640, 641));
    // Distinctive values for name, parameters and page formats, so that a part restored with
    // defaults would differ from the one that was deleted.
    d.part->SetName(CString("Strings"));
    d.part->SetParam(0, 1);
    d.part->SetParam(1, 1);
    d.part->SetParam(2, 123);
    d.part->SetParam(3, -45);
    d.part->GetPageFormats().Scale(80);
    *d.doc.GetIdCounter() = 9000;
}

// Cleared settings are enough for the drum track tests, which look at the part the settings are
// tied to.
CDrumTrackSettings Pattern()
{
    CDrumTrackSettings settings;
    settings.Clear();
    return settings;
}

struct Row {
    const char* name;
    // Returns whether the operation was accepted and, in some rows, whether its effect shows at
    // once.
    std::function<bool(Document&)> edit;
};

// Turns the returned bool into an expectation and puts AddParts in as the preparation. Capturing
// the row by reference holds because the vector outlives the call.
void RunDoUndoRedo(const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        ExpectUndoRedoRoundTrip({row.name, [&row](Document& d) { EXPECT_TRUE(row.edit(d)); }, AddParts});
}

} // namespace

TEST(ScorePartOperations, DoUndoRedo)
{
    RunDoUndoRedo({
        {"title and composer", [](Document& d) { return d.Add(std::make_unique<COpScoreTitleComposer>(&d.score, CString("T"), CString("C"))); }},
        {"instrument templates",
         [](Document& d) {
             // Works on a copy and raises its set number by one, so the new value is sure to
             // differ from the score's own, whatever that is.
             CInstrumentTemplateList templates = d.score.GetInstrumentTemplates();
             templates.SetInstrumentSet(templates.GetInstrumentSet() + 1);
             return d.Add(std::make_unique<COpScoreVoicesChange>(&d.score, templates));
         }},
        {"drum track to a part", [](Document& d) { return d.Add(std::make_unique<COpScoreDrumTrack>(&d.score, Pattern(), d.part)); }},
        {"score flag", [](Document& d) { return d.Add(std::make_unique<COpScoreParam>(&d.score, 0, !d.score.GetParam(0))); }},
        {"default tempo", [](Document& d) { return d.Add(std::make_unique<COpScoreDefaultTempo>(&d.score, 8, 1, 72)); }},
        {"part name", [](Document& d) { return d.Add(std::make_unique<COpPartName>(d.part, CString("Winds"))); }},
        {"part flag", [](Document& d) { return d.Add(std::make_unique<COpPartParam>(d.part, 1, 0)) && d.part->GetParam(1) == 0; }},
        {"part offset", [](Document& d) { return d.Add(std::make_unique<COpPartParam>(d.part, 3, 77)) && d.part->GetParam(3) == 77; }},
        {"insert a part",
         [](Document& d) {
             // Three parts exist after the preparation, so index 3 appends. The && matters: the
             // new part is looked up only once Add has succeeded.
             return d.Add(std::make_unique<COpPartIns>(3, CPartSkeletonIds{700, 710, 720, 730, 740, 741})) &&
                    d.score.GetPart(3)->GetId() == 700;
         }},
        {"delete the part with content", [](Document& d) {
             // Takes the transaction itself and is not wrapped in a single operation. Three parts
             // less one leave two.
             d.score.DeletePart(d.part, *d.t);
             return d.score.GetPartCount() == 2;
         }},
    });
}

TEST(ScorePartOperations, DeletedMiddlePartComesBackAtItsIndexWithEverything)
{
    Document d;
    AddParts(d);
    // Ids are noted before the deletion, because pointers to the part and its grid cannot be
    // relied on afterwards.
    const DWORD partId = d.part->GetId();
    const DWORD staffId = d.Staff(0)->GetId();
    const DWORD barId = d.Bar(0)->GetId();
    const DWORD measureId = d.Cell(0, 0)->GetId();
    // A copy by value, since the list inside the part goes away with it.
    const CPageFormatList formats = d.part->GetPageFormats();
    const auto before = SaveScore(d.score);

    // Called without Begin and End around it, yet the one Undo below must bring back the whole
    // part.
    d.score.DeletePart(d.part, *d.t);
    ASSERT_EQ(d.score.GetPartCount(), 2);
    EXPECT_EQ(d.score.FindPart(partId), nullptr);

    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(SaveScore(d.score), before);
    ASSERT_EQ(d.score.GetPartCount(), 3);
    // Fetched afresh from the score, at index 1: a part put back at the end would be found at 2,
    // and the id check would fail.
    CPart* back = d.score.GetPart(1);
    ASSERT_EQ(back->GetId(), partId);
    EXPECT_EQ(back->GetName(), CString("Strings"));
    EXPECT_EQ(back->GetParam(0), 1);
    EXPECT_EQ(back->GetParam(1), 1);
    EXPECT_EQ(back->GetParam(2), 123);
    EXPECT_EQ(back->GetParam(3), -45);
    EXPECT_TRUE(*back->GetPageFormats().GetDefaultFormat(PAGE_SLOT_NORMAL) == *formats.GetDefaultFormat(PAGE_SLOT_NORMAL));
    // The grid must return with its size and its ids, since later undo steps and other references
    // find staves, bars and measures by id.
    const CSystemManager* grid = back->GetGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetStaffCount(), 3);
    EXPECT_EQ(grid->GetSystemCount(), 3);
    EXPECT_EQ(grid->GetStaff(0)->GetId(), staffId);
    EXPECT_EQ(grid->GetSystem(0)->GetId(), barId);
    EXPECT_EQ(grid->GetSystem(0)->GetMeasure(0)->GetId(), measureId);
}

TEST(ScorePartOperations, TwoDefaultTempoChangesUndoToTheFirstTempo)
{
    Document d;
    // The tempo before both changes, read from the score so that the test does not depend on the
    // default.
    int unit = 0, dots = 0, bpm = 0;
    d.score.GetDefaultTempo(unit, dots, bpm);
    d.Act([](Document& doc) { doc.Add(std::make_unique<COpScoreDefaultTempo>(&doc.score, 2, 0, 50)); });
    d.Act([](Document& doc) { doc.Add(std::make_unique<COpScoreDefaultTempo>(&doc.score, 8, 1, 140)); });
    // Takes back the second change alone, so the tempo must be the 50 set by the first. An inverse
    // that kept the value from before both changes would already give the original tempo here.
    ASSERT_TRUE(d.history.Undo());
    int u = 0, t = 0, b = 0;
    d.score.GetDefaultTempo(u, t, b);
    EXPECT_EQ(u, 2);
    EXPECT_EQ(b, 50);
    ASSERT_TRUE(d.history.Undo());
    d.score.GetDefaultTempo(u, t, b);
    EXPECT_EQ(u, unit);
    EXPECT_EQ(t, dots);
    EXPECT_EQ(b, bpm);
}

TEST(ScorePartOperations, ScoreParameterOtherThanTheFlagChangesNothing)
{
    Document d;
    const auto before = SaveScore(d.score);
    d.t->Begin(44166);
    // Indexes other than 0, negative ones included, are accepted as operations that do nothing:
    // Add returns true and the saved file stays the same.
    EXPECT_TRUE(d.Add(std::make_unique<COpScoreParam>(&d.score, 1, 1)));
    EXPECT_TRUE(d.Add(std::make_unique<COpScoreParam>(&d.score, -3, 1)));
    d.t->End();
    EXPECT_EQ(SaveScore(d.score), before);
    EXPECT_FALSE(d.score.GetParam(1));
}

TEST(ScorePartOperations, DrumTrackChangeUndoesToThePreviousPartOrNone)
{
    struct Case {
        const char* name;
        bool fromPart;
    };
    for (const Case c : {Case{"from none", false}, Case{"from another part", true}}) {
        SCOPED_TRACE(c.name);
        Document d;
        AddParts(d);
        CPart* first = d.score.GetPart(0);
        // Set directly on the score, outside the transaction, so it belongs to the state that the
        // undo must return to.
        if (c.fromPart) d.score.SetDrumTrackSettings(nullptr, first);
        // Either no part or the first one, depending on the row; the undo is compared with this
        // pointer.
        CPart* previous = d.score.GetDrumTrackPart();
        const auto before = SaveScore(d.score);
        d.Act([](Document& doc) { ASSERT_TRUE(doc.Add(std::make_unique<COpScoreDrumTrack>(&doc.score, Pattern(), doc.part))); });
        EXPECT_EQ(d.score.GetDrumTrackPart(), d.part);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.score.GetDrumTrackPart(), previous);
        // The file is compared as well, because the settings could differ even when the part is
        // right again.
        EXPECT_EQ(SaveScore(d.score), before);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.score.GetDrumTrackPart(), d.part);
    }
}

TEST(ScorePartOperations, DrumTrackPartThatIsGoneLeavesTheSettingsWithoutAPart)
{
    Document d;
    AddParts(d);
    // The operation is built while the part still exists and runs after it has been removed, so it
    // cannot count on the pointer it was given.
    auto atom = std::make_unique<COpScoreDrumTrack>(&d.score, Pattern(), d.score.GetPart(2));
    d.score.RemovePartAt(2);
    d.t->Begin(44156);
    // A missing part is no failure here: the settings belong to the score, so they are applied and
    // tied to no part.
    EXPECT_TRUE(d.Add(std::move(atom)));
    d.t->End();
    EXPECT_EQ(d.score.GetDrumTrackPart(), nullptr);
}

TEST(ScorePartOperations, PartAtomsFailWhenThePartIsGone)
{
    struct Case {
        const char* name;
        // A factory and not a finished operation, because each one needs the part of a document
        // that is created inside the loop.
        std::function<std::unique_ptr<CAtomOperation>(CPart*)> make;
    };
    const Case cases[] = {
        {"name", [](CPart* p) { return std::make_unique<COpPartName>(p, CString("X")); }},
        {"parameter", [](CPart* p) { return std::make_unique<COpPartParam>(p, 2, 9); }},
        {"page formats", [](CPart* p) { return std::make_unique<COpPartPageTemplates>(p, CPageFormatList()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        AddParts(d);
        std::unique_ptr<CAtomOperation> atom = c.make(d.score.GetPart(2));
        d.score.RemovePartAt(2);
        // Saved after the removal, so the comparison at the end covers the refused operation and
        // nothing else.
        const auto before = SaveScore(d.score);
        d.t->Begin(44103);
        // Comes after the removal and before Add, so that a part found earlier is not used again
        // and the operation has to look for it.
        atom->ResetResolved();
        // In contrast to the drum track, these operations have nothing to change without their
        // part, so Add must report failure and leave the score as it was.
        EXPECT_FALSE(d.Add(std::move(atom)));
        d.t->End();
        EXPECT_EQ(SaveScore(d.score), before);
    }
}

}  // namespace score_part_operations_test

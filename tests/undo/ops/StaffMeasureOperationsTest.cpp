// Recorded edits of staves, measures and bars on a small loaded score: each edit done, undone and
// redone, with the saved file after undo equal to the file before the edit and after redo equal
// to the file after it; deletions and re-creations keep ids, so atoms of earlier actions find
// their targets again.
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/score/model/PartRecords.h"
#include "tests/undo/ops/GridDocument.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureOperations.h"
#include "undo/ops/StaffOperations.h"
#include "undo/ops/SystemOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace staff_measure_operations_test {

namespace {

using namespace part_records;
using namespace grid_document;

// Returns a copy that differs from the given map in the one entry (2, 12), so the argument can be
// a map the staff still holds. The cast keeps the sum within a byte: 250 would become 257 and be
// stored as 1, which still differs from the old value.
CDrumMap ChangedDrumMap(const CDrumMap& map)
{
    CDrumMap changed = map;
    changed.Set(2, 12, static_cast<BYTE>(map.Get(2, 12) + 7));
    return changed;
}

} // namespace

// Each row gives a name and one edit for the round trip helper. Edits made through a staff's
// method take the transaction as a pointer, while the insertion is handed over as an atom, so its
// acceptance is checked inside the edit itself.
TEST(StaffOperations, EachEditUndoesAndRedoesToTheSameFile)
{
    const Case cases[] = {
        {"bracketing", [](Document& d) { d.Staff(0)->ChangeBracketing(d.t.get(), 0x307); }},
        {"name of a staff without one", [](Document& d) { d.Staff(0)->ChangeNameAndAbbreviation(d.t.get(), CString("Oboe"), CString("Ob")); }},
        {"name cleared", [](Document& d) { d.Staff(1)->ChangeNameAndAbbreviation(d.t.get(), CString(), CString()); }},
        {"template", [](Document& d) { d.Staff(1)->ChangeInstrumentTemplate(d.t.get(), 5); }},
        {"voice program", [](Document& d) { d.Staff(2)->ChangeVoiceInstrument(d.t.get(), 1, 40); }},
        {"drum map", [](Document& d) { d.Staff(0)->ChangeDrumMap(d.t.get(), ChangedDrumMap(d.Staff(0)->GetDrumMap())); }},
        {"middle staff deleted", [](Document& d) { d.Staff(1)->Delete(d.t.get()); }},
        {"first staff deleted", [](Document& d) { d.Staff(0)->Delete(d.t.get()); }},
        {"staff inserted", [](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpStaffIns>(d.part, 1, 77, CStaff::KIND_OSSIA_ABOVE))); }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

// Cell takes the bar first and the staff second, so Cell(0, 2) is the first bar of the third
// staff. COpSwapMeasures names its cells the other way round, as staff and then bar, for each of
// the two cells.
TEST(MeasureOperations, EachEditUndoesAndRedoesToTheSameFile)
{
    const Case cases[] = {
        {"parameter", [](Document& d) { d.Cell(1, 1)->ChangeParam(d.t.get(), CMeasure::PARAM_STAFF_SPACE, 800); }},
        {"sizes", [](Document& d) { d.Cell(0, 2)->SetSizes(d.t.get(), 100, 200, 300); }},
        {"hidden", [](Document& d) { d.Cell(2, 0)->ChangeVisibility(*d.t, false); }},
        {"repeat-last copied", [](Document& d) {
             // SetRepeatLast gets no transaction, so undo cannot take it back. The flag is put on
             // the source just long enough to be copied and is cleared before the edit ends; left
             // set, it would make the file after undo differ from the one before.
             d.Cell(0, 0)->SetRepeatLast(true);
             d.Cell(0, 0)->CopyParamsTo(*d.Cell(1, 0), d.t.get(), true, false);
             d.Cell(0, 0)->SetRepeatLast(false);   // only the copy is part of the edit
         }},
        {"recognition rectangle", [](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpMeasureRecogRect>(d.Cell(1, 2), tagRecogRect{10, 20, 300, 400, 2}))); }},
        {"deleted", [](Document& d) { d.Cell(1, 1)->Delete(d.t.get()); }},
        {"cells of one bar swapped", [](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpSwapMeasures>(d.Staff(0), d.Bar(1), d.Staff(1), d.Bar(1)))); }},
        {"cells of two bars swapped", [](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpSwapMeasures>(d.Staff(1), d.Bar(0), d.Staff(2), d.Bar(2)))); }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

// These atoms are built on a bar, not on a staff or a cell, and are added directly. EXPECT_TRUE in
// the edit reports an atom that was refused, which the file comparison alone would not name as the
// cause.
TEST(SystemOperations, EachEditUndoesAndRedoesToTheSameFile)
{
    const Case cases[] = {
        {"layout parameter", [](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpSystemFavSysParam>(d.Bar(1), 3, 1234))); }},
        {"lock", [](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpSystemFavSysParam>(d.Bar(0), 5, 0))); }},
        {"multi-rest", [](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpSystemSetMultiRest>(d.Bar(1), 4))); }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

TEST(StructureOperations, AtomsOfEarlierActionsFindTheirTargetsAfterLaterActionsWereUndoneAndRedone)
{
    // The actions of a chain run in order on one document, each as an undo step of its own. Staves
    // and cells are looked up by index when an action runs, so an index means the grid as the
    // earlier actions left it.
    struct Chain {
        const char* name;
        std::vector<Edit> actions;
    };
    // The chains make a later step remove or replace what an earlier atom points to. In the third,
    // undoing everything takes away the inserted staff with its cells, and redo has to make it
    // again before the change of Cell(1, 2) can find its measure.
    const Chain chains[] = {
        {"a staff's measure changed, the staff deleted, another cell hidden",
         {[](Document& d) { d.Cell(1, 1)->ChangeParam(d.t.get(), CMeasure::PARAM_SPACE_ABOVE, 99); },
          [](Document& d) { d.Staff(1)->Delete(d.t.get()); },
          [](Document& d) { d.Cell(0, 1)->ChangeVisibility(*d.t, false); }}},
        {"a measure changed, then deleted",
         {[](Document& d) { d.Cell(2, 0)->ChangeParam(d.t.get(), CMeasure::PARAM_LINE_COUNT, 1); },
          [](Document& d) { d.Cell(2, 0)->Delete(d.t.get()); }}},
        {"a staff inserted, its measure changed, a staff above it deleted",
         {[](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpStaffIns>(d.part, 2, 77, CStaff::KIND_MAIN))); },
          [](Document& d) { d.Cell(1, 2)->ChangeParam(d.t.get(), CMeasure::PARAM_STAFF_SPACE, 450); },
          [](Document& d) { d.Staff(0)->Delete(d.t.get()); }}},
        {"cells swapped, one of them changed, the staff of the other deleted",
         {[](Document& d) { EXPECT_TRUE(d.Add(std::make_unique<COpSwapMeasures>(d.Staff(0), d.Bar(0), d.Staff(2), d.Bar(1)))); },
          [](Document& d) { d.Cell(0, 0)->ChangeParam(d.t.get(), CMeasure::PARAM_SPACE_BELOW, 5); },
          [](Document& d) { d.Staff(2)->Delete(d.t.get()); }}},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.name);
        Document d;
        ASSERT_NE(d.part, nullptr);
        // files[k] is the saved score after k actions, with files[0] the untouched one. A chain of
        // three actions therefore ends with four entries, and the loops below compare against them
        // by the number of actions still in force.
        std::vector<std::vector<BYTE>> files{SaveScore(d.score)};
        for (const Edit& edit : c.actions) {
            d.Act(edit);
            files.push_back(SaveScore(d.score));
            // Each action must change the file. An edit without effect would pass all the undo and
            // redo comparisons below and prove nothing.
            EXPECT_NE(files.back(), files[files.size() - 2]);
        }
        const size_t n = c.actions.size();
        // The second round works on staves and measures that the first round has already removed
        // and made again, so an atom that found its target once by an old pointer would fail here.
        for (int round = 0; round < 2; ++round) {
            // k is the number of actions in force before the undo, so the file afterwards is
            // files[k - 1]. With n = 3 the comparisons go to files[2], files[1] and files[0].
            // Testing k > 0 ends the loop before the unsigned counter could wrap.
            for (size_t k = n; k > 0; --k) {
                ASSERT_TRUE(d.history.Undo());
                EXPECT_EQ(SaveScore(d.score), files[k - 1]) << "undo to " << k - 1;
            }
            // Redo climbs back from the untouched score: after the k-th redo the file must equal
            // files[k], ending at files[n], from where the next round starts.
            for (size_t k = 1; k <= n; ++k) {
                ASSERT_TRUE(d.history.Redo());
                EXPECT_EQ(SaveScore(d.score), files[k]) << "redo to " << k;
            }
        }
    }
}

// The atom names places in the grid, not measures, so the same atom applied again moves both
// measures back home. One undo then leaves a single swap in force, whose effect on ids and links
// can be checked directly.
TEST(StructureOperations, SwappingTwoCellsTwiceIsTheIdentity)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    const auto before = SaveScore(d.score);
    // Each pass through the loop is an action of its own. If both swaps were in one action, the
    // single undo below would take back both and the ids would be found in their original places.
    for (int i = 0; i < 2; ++i)
        d.Act([](Document& x) { EXPECT_TRUE(x.Add(std::make_unique<COpSwapMeasures>(x.Staff(0), x.Bar(0), x.Staff(1), x.Bar(2)))); });
    EXPECT_EQ(SaveScore(d.score), before);
    ASSERT_TRUE(d.history.Undo());
    // With one swap left, the measures sit in each other's cells and keep their ids: the one made
    // for bar 2 of staff 1 is now in bar 0 of staff 0, and the other way round.
    EXPECT_EQ(d.Cell(0, 0)->GetId(), MeasureId(2, 1));
    EXPECT_EQ(d.Cell(2, 1)->GetId(), MeasureId(0, 0));
    // A swap has to update more than the grid. The staff's own list of measures must agree with
    // it, and the moved measure must name the staff and bar of its new place, not those it came
    // from.
    EXPECT_EQ(d.Staff(0)->GetMeasure(0), d.Cell(0, 0));
    EXPECT_EQ(d.Cell(0, 0)->GetStaff(), d.Staff(0));
    EXPECT_EQ(d.Cell(0, 0)->GetSystem(), d.Bar(0));
}

TEST(StructureOperations, StaffAndMeasureDeletionsKeepIdsAndIndices)
{
    // Four staves and two bars, so that deleting staff 2 leaves a staff behind it that has to move
    // up.
    Document d(4, 2);
    ASSERT_NE(d.part, nullptr);
    d.Act([](Document& x) { x.Staff(2)->Delete(x.t.get()); });
    ASSERT_EQ(d.Grid().GetStaffCount(), 3);
    // An id stays with its staff while the index follows the position: after the deletion the
    // staff with id StaffId(3) stands at index 2.
    EXPECT_EQ(d.Staff(2)->GetId(), StaffId(3));
    EXPECT_EQ(d.Staff(2)->GetIndex(), 2);
    ASSERT_TRUE(d.history.Undo());
    ASSERT_EQ(d.Grid().GetStaffCount(), 4);
    // Undo must put the staff back in the middle, not at the end. Every staff is checked for its
    // id and index, and each cell for its id and for being the same object in the grid and in the
    // staff's list.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(d.Staff(s)->GetId(), StaffId(s));
        EXPECT_EQ(d.Staff(s)->GetIndex(), s);
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(d.Cell(j, s)->GetId(), MeasureId(j, s));
            EXPECT_EQ(d.Staff(s)->GetMeasure(j), d.Cell(j, s));
        }
    }
}

TEST(StructureOperations, ValuesComeBackAsTheStaffOrMeasureHadThem)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    // a voice that follows the template follows it again after undo
    ASSERT_TRUE(d.Staff(0)->UsesTemplateProgram(3));
    // Giving voice 3 a program of its own ends its link to the template. Undo has to restore that
    // link as well; writing back the number that was in force would leave the voice with its own
    // program and fail the last check.
    d.Act([](Document& x) { x.Staff(0)->ChangeVoiceInstrument(x.t.get(), 3, 12); });
    EXPECT_FALSE(d.Staff(0)->UsesTemplateProgram(3));
    ASSERT_TRUE(d.history.Undo());
    EXPECT_TRUE(d.Staff(0)->UsesTemplateProgram(3));
    // changes of two voices in one action stay apart: undo gives both their programs back
    d.Act([](Document& x) {
        // Voice 2 is set to the program it already has, just before voice 3 is changed in the same
        // action. Were the two joined as one change, the old state of voice 3 would be lost, and
        // undo could not make it follow the template again.
        x.Staff(0)->ChangeVoiceInstrument(x.t.get(), 2, x.Staff(0)->GetVoiceProgram(2));
        x.Staff(0)->ChangeVoiceInstrument(x.t.get(), 3, 12);
    });
    EXPECT_EQ(12, d.Staff(0)->GetVoiceProgram(3));
    ASSERT_TRUE(d.history.Undo());
    EXPECT_TRUE(d.Staff(0)->UsesTemplateProgram(3));
    // a name of its own removed comes back; a staff without one has none again
    d.Act([](Document& x) { x.Staff(0)->ChangeNameAndAbbreviation(x.t.get(), CString("Horn"), CString("Hn")); });
    ASSERT_TRUE(d.history.Undo());
    EXPECT_TRUE(d.Staff(0)->GetOwnName().IsEmpty());
    EXPECT_TRUE(d.Staff(0)->GetOwnAbbreviation().IsEmpty());
    // a changed drum map goes back to the one before, not to the default
    CDrumMap custom = ChangedDrumMap(CDrumMap());
    // Set without a transaction, so the custom map is the starting state and not a step in the
    // history. The recorded change then goes to a default map, and undo must bring back the custom
    // one.
    d.Staff(1)->SetDrumMap(custom);
    d.Act([](Document& x) { x.Staff(1)->ChangeDrumMap(x.t.get(), CDrumMap()); });
    ASSERT_TRUE(d.history.Undo());
    EXPECT_TRUE(d.Staff(1)->GetDrumMap() == custom);
    // hiding a hidden measure records an atom whose flags are equal
    d.Cell(0, 0)->SetVisible(false);
    d.Cell(0, 0)->ChangeVisibility(*d.t, false);   // opens its own action
    ASSERT_NE(d.history.GetCurrentAction(), nullptr);
    // The measure was hidden already, yet the action holds one atom. Old and new value being equal
    // shows that the atom took the real earlier state instead of assuming the measure had been
    // visible, so its undo leaves the measure hidden.
    ASSERT_EQ(d.history.GetCurrentAction()->GetCount(), 1u);
    const auto* hide = dynamic_cast<const COpHideMeasure*>(d.history.GetCurrentAction()->GetAt(0));
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->GetOldValue(), hide->GetNewValue());
    EXPECT_EQ(d.history.GetCurrentAction()->GetLabelId(), 44000u);
}

TEST(StructureOperations, AtomsWhoseTargetsAreMissingChangeNothing)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    const auto before = SaveScore(d.score);
    CStaff* gone = d.Staff(2);
    // Both atoms are built while staff 2 still exists, because their constructors take the staff
    // itself. They are added after its deletion, when the staff can no longer be found.
    auto late = std::make_unique<COpStaffBracketing>(gone, 0x207);
    auto swap = std::make_unique<COpSwapMeasures>(d.Staff(0), d.Bar(0), gone, d.Bar(1));
    d.Act([](Document& x) { x.Staff(2)->Delete(x.t.get()); });
    const auto deleted = SaveScore(d.score);
    d.t->Begin(44164);
    // ResetResolved makes the atoms look for their targets anew. Without it they could still use
    // the staff pointer they were built with, although that staff has been deleted.
    late->ResetResolved();
    swap->ResetResolved();
    EXPECT_FALSE(d.t->Add(std::move(late)));
    EXPECT_FALSE(d.t->Add(std::move(swap)));
    // a cell that is taken is not made again; a staff id that exists is not inserted again
    EXPECT_FALSE(d.t->Add(std::make_unique<COpMeasureCreate>(d.Staff(0), d.Bar(0), 4444)));
    // The id, not the position, decides here: StaffId(0) belongs to a staff in the score, so the
    // insertion is refused. In the line above, the id 4444 is new but the cell is occupied.
    EXPECT_FALSE(d.t->Add(std::make_unique<COpStaffIns>(d.part, 0, StaffId(0), CStaff::KIND_MAIN)));
    d.t->End();
    EXPECT_EQ(SaveScore(d.score), deleted);
    // All four atoms were refused, so the action begun above leaves nothing to undo. This one undo
    // must therefore reach the deletion of staff 2 and bring back the file from the start.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(SaveScore(d.score), before);
}

TEST(StructureOperations, AStaffHoldingAKeySignatureIsDeletedAndComesBack)
{
    // The second function prepares the document before the edit. It changes the key with a null
    // transaction, so the key signature belongs to the starting state and must return together
    // with the staff when the deletion is undone.
    ExpectUndoRedoRoundTrip({"staff with a key signature", [](Document& d) {
                                 d.Staff(2)->Delete(d.t.get());
                                 EXPECT_EQ(d.Grid().GetStaffCount(), 2);
                             },
                             [](Document& d) { ASSERT_NE(d.Cell(1, 2)->ChangeKeySignature(nullptr, 3, 1, false), nullptr); }});
}

// These edits go through methods of the staff or part, which receive the transaction by reference
// and record what they need themselves. The round trip thus covers whole edits rather than single
// atoms.
TEST(PartEditOperations, StaffAndPartEditsUndoAndRedoToTheSameFile)
{
    const Case cases[] = {
        {"tablature", [](Document& d) { d.Staff(1)->MakeTablature(*d.t, 6, nullptr, false, nullptr); }},
        {"staff sizes", [](Document& d) { d.Staff(0)->ChangeMeasureSizes(*d.t, 10, 20, 500); }},
        {"lines in range", [](Document& d) { d.Staff(2)->ChangeLinesInRange(*d.t, 1, 9, 1, 0x8002, 0); }},
        {"staff hidden", [](Document& d) { d.Staff(1)->HideAllMeasures(*d.t); }},
        {"part spacing", [](Document& d) { d.part->SetSpacing(*d.t, 40, 11, 22); }},
        {"line indents", [](Document& d) { d.part->ResetLineIndents(*d.t, 6705); }},
        {"bar spacing copied", [](Document& d) { d.part->CopyBarSpacing(*d.t, d.Bar(1)); }},
        {"scaled", [](Document& d) { d.part->Scale(*d.t, 50); }},
        {"staff inserted into the model's group", [](Document& d) { EXPECT_NE(d.part->InsertStaff(*d.t, 2, CStaff::KIND_MAIN, d.Staff(1)), nullptr); }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

namespace {

// Bar 0 of staff 0: a quarter chord of two notes (voice 0, permanent voice 2) and a half note (voice 1) in one
// event, both selected; a bass clef at the middle of bar 1 of staff 0 and a key of two flats at
// bar 0 of staff 1. Made without a history, as a loaded score has them.
void FillStaves(Document& d)
{
    measure_builder::CMeasureFiller fill(*d.Cell(0, 0), 8000);
    CVerticalEventChunk* event = fill.Event(0x1000);
    // The two stems share one event but have different voices, and the negative height points the
    // second one the other way. That gives the flip, split and swap passes two selected voices to
    // work on.
    CStemChunk* up = fill.Stem(event, 0, 4, {{0x88000, 0}, {0x88004, 0}});
    CStemChunk* down = fill.Stem(event, 1, 3, {{0x88002, 0}}, -CStemChunk::kDefaultStemHeight);
    // A permanent voice unlike the stem's voice 0 gives the pass that removes permanent voices
    // something to change.
    up->SetPermanentVoice(2);
    up->Select();
    down->Select();
    d.Cell(0, 0)->RecalcPitches();
    // The transaction has a null history, so the clef and key changes are carried out without
    // being recorded. New ids still come from the document's counter.
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    CClefChunk* clef = InsertClefChunk(&direct, d.Cell(1, 0), 0x4000, 8100);
    ASSERT_NE(clef, nullptr);
    clef->ChangeClef(&direct, CLEF_BASS);
    ASSERT_NE(d.Cell(0, 1)->ChangeKeySignature(&direct, 2, CKeySignatureChunk::kFlats, false), nullptr);
    // Hidden so that showing all measures of staff 2 has an effect to undo.
    d.Cell(1, 2)->SetVisible(false);
}

} // namespace

// Every row starts from FillStaves, since a pass over an empty grid would find no selected stems,
// clef, key signature or hidden measure to change.
TEST(PartEditOperations, StaffPassesUndoAndRedoToTheSameFile)
{
    const Case cases[] = {
        {"selected stems flipped", [](Document& d) { EXPECT_TRUE(d.part->FlipSelectedStems(*d.t)); }, FillStaves},
        {"selected voices split", [](Document& d) { d.part->SplitVoices(*d.t); }, FillStaves},
        {"selected voices lose their permanent voice", [](Document& d) { d.part->SetDefaultVoices(*d.t); }, FillStaves},
        {"selected voices swapped", [](Document& d) { d.Staff(0)->SwapSelectedVoices(*d.t); }, FillStaves},
        {"clefs deleted", [](Document& d) { d.Staff(0)->DeleteClefs(*d.t); }, FillStaves},
        {"key signatures deleted", [](Document& d) { d.Staff(1)->DeleteKeySignatures(*d.t); }, FillStaves},
        {"key signatures unified", [](Document& d) { d.part->UnifyKeySignatures(*d.t); }, FillStaves},
        {"clefs unified", [](Document& d) { d.part->UnifyClefs(*d.t); }, FillStaves},
        {"all measures shown", [](Document& d) { d.Staff(2)->ShowAllMeasures(*d.t); }, FillStaves},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

TEST(PartEditOperations, DeletedPartComesBackWithItsPageFormats)
{
    Document d(1, 1);
    ASSERT_NE(d.part, nullptr);
    // A copy is needed because the part is about to be deleted. It is scaled and then assigned
    // back through the reference, so the part holds formats unlike the default ones and the copy
    // remains to compare with.
    CPageFormatList formats = d.part->GetPageFormats();
    formats.Scale(50);
    d.part->GetPageFormats() = formats;
    d.t->Begin(44164);
    d.part->Delete(*d.t);
    EXPECT_EQ(d.score.GetPartCount(), 0);
    ASSERT_TRUE(d.history.Undo());
    ASSERT_EQ(d.score.GetPartCount(), 1);
    CQsnWriteStream restored;
    CQsnWriteStream expected;
    // The part is fetched from the score again, as d.part points to the one that was deleted. The
    // formats are compared as the bytes they write, which covers every value that reaches the
    // file.
    d.score.GetPart(0)->GetPageFormats().WriteTo(restored);
    formats.WriteTo(expected);
    EXPECT_EQ(restored.GetBytes(), expected.GetBytes());
    // Redo has to delete the part that undo made, not the one the atom was first recorded for.
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.score.GetPartCount(), 0);
}

}  // namespace staff_measure_operations_test

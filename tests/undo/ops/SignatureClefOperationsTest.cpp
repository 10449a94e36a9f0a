// Time signatures, key signatures and clefs changed, inserted and deleted under an undo history:
// each done, undone and redone, with the saved file after the undo byte-identical to the file
// before the edit.
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/undo/ops/GridDocument.h"
#include "undo/ops/ClefOperations.h"
#include "undo/ops/SignatureOperations.h"

#include <gtest/gtest.h>

#include <vector>

namespace signature_clef_operations_test {

namespace {

using namespace part_records;
using namespace grid_document;

// A fixed id, because an undo makes a new clef object with the old id and the tests find it again
// by that.
constexpr DWORD kClefId = 7400;

// Looks only in measure (1, 0) and gives null when the clef is not there, which the deletion tests
// use. Call it again after each edit or undo instead of keeping the pointer.
CClefChunk* Clef(Document& d) { return dynamic_cast<CClefChunk*>(d.Cell(1, 0)->FindChunkById(kClefId)); }
// The signature in force at the bar, which may have begun in an earlier one, or null when none has
// begun yet.
CTimeSignatureChunk* Signature(Document& d, int bar) { return d.Bar(bar)->GetTimeSignature(); }
// Likewise for staff 0 only: the key in force at that bar, which may have begun before it.
CKeySignatureChunk* Key(Document& d, int bar) { return d.Cell(bar, 0)->GetKeySignature(); }

// Bar 1 begins a 3/4 signature.
void ThreeFourAtBar1(Document& d) { ASSERT_NE(d.Bar(1)->ChangeTimeSignature(3, 4), nullptr); }

// Measure (0, 0) begins a key of two sharps.
void TwoSharpsAtStart(Document& d) { ASSERT_NE(d.Cell(0, 0)->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false), nullptr); }

// A bass clef change inside measure (1, 0).
void BassClefInBar1(Document& d)
{
    // The clef is made with default values and then given its kind. A failed ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_TRUE(CreateClefChunk(d.Cell(1, 0), 0x2000, kClefId));
    ASSERT_TRUE(SetClefKind(Clef(d), CLEF_BASS));
}

void BassClefAndTwoSharps(Document& d)
{
    // Together these give staff 0 a key over its whole length and a clef change in the middle, so
    // a conversion of the staff has both to replace and to bring back.
    BassClefInBar1(d);
    TwoSharpsAtStart(d);
}

} // namespace

TEST(SignatureClefAtoms, EachAtomUndoesToTheSameFile)
{
    // A case is a name, the edit and, if needed, a setup made before the history starts. The edits
    // add single operations to the transaction and look up their signature, key or clef when they
    // run, since the objects belong to the document they are given. The deletions start from
    // objects just inserted with default values, the other changes from objects with values of
    // their own.
    const Case cases[] = {
        {"time signature hidden", [](Document& d) { d.Add(std::make_unique<COpHideTimeSignature>(Signature(d, 1), true)); }, ThreeFourAtBar1},
        {"time signature changed to cut time",
         [](Document& d) { d.Add(std::make_unique<COpTimeSignatureChg>(Signature(d, 1), 2, 0, false)); }, ThreeFourAtBar1},
        {"time signature inserted", [](Document& d) { d.Add(std::make_unique<COpTimeSignatureIns>(d.Bar(2), d.t->NewObjectId())); },
         ThreeFourAtBar1},
        // A deletion alone re-creates the default object: the value atoms recorded before it
        // bring back other values (the edit tests below).
        {"time signature deleted", [](Document& d) { d.Add(std::make_unique<COpTimeSignatureDel>(Signature(d, 1))); },
         [](Document& d) { ASSERT_TRUE(InsertTimeSignatureChunk(d.Bar(1), 7500)); }},
        {"key signature hidden", [](Document& d) { d.Add(std::make_unique<COpHideKeySignature>(Key(d, 0), true)); }, TwoSharpsAtStart},
        {"key signature changed",
         [](Document& d) { d.Add(std::make_unique<COpKeySignatureChg>(Key(d, 0), 3, CKeySignatureChunk::kFlats, true)); },
         TwoSharpsAtStart},
        {"key signature inserted", [](Document& d) { d.Add(std::make_unique<COpKeySignatureIns>(d.Cell(1, 0), d.t->NewObjectId())); },
         TwoSharpsAtStart},
        {"key signature deleted", [](Document& d) { d.Add(std::make_unique<COpKeySignatureDel>(Key(d, 1))); },
         [](Document& d) { ASSERT_TRUE(InsertKeySignatureChunk(d.Cell(1, 0), 7500)); }},
        {"clef kind changed", [](Document& d) { d.Add(std::make_unique<COpClefChg>(Clef(d), CLEF_ALTO)); }, BassClefInBar1},
        {"clef string pitch set", [](Document& d) { d.Add(std::make_unique<COpClefTabStringPitch>(Clef(d), 2, 61)); }, BassClefInBar1},
        {"clef deleted", [](Document& d) { d.Add(std::make_unique<COpClefDel>(Clef(d))); },
         [](Document& d) { ASSERT_TRUE(CreateClefChunk(d.Cell(1, 0), 0x2000, kClefId)); }},
        {"clef inserted", [](Document& d) { d.Add(std::make_unique<COpClefIns>(d.Cell(2, 1), 0x3000, d.t->NewObjectId())); }},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

TEST(SignatureClefEdits, RecordedEditsUndoToTheSameFile)
{
    // These go through the methods of the bar, measure, staff or chunk, which record as many
    // operations as they need into d.t; one undo must take back all of them. In SetClefInRange an
    // end of -1 means up to the end of the measure.
    const Case cases[] = {
        {"time signature changed from a bar", [](Document& d) { d.Bar(2)->ChangeTimeSignature(d.t.get(), 6, 8); }, ThreeFourAtBar1},
        {"time signature deleted", [](Document& d) { EXPECT_TRUE(Signature(d, 1)->Delete(d.t.get())); }, ThreeFourAtBar1},
        {"key changed for one measure",
         [](Document& d) { d.Cell(1, 0)->ChangeKeySignature(d.t.get(), 4, CKeySignatureChunk::kFlats, true); }, TwoSharpsAtStart},
        {"key signature deleted", [](Document& d) { EXPECT_TRUE(Key(d, 0)->Delete(d.t.get())); }, TwoSharpsAtStart},
        {"clef deleted", [](Document& d) { EXPECT_TRUE(Clef(d)->Delete(d.t.get())); }, BassClefInBar1},
        {"clef set over a range", [](Document& d) { EXPECT_NE(d.Cell(1, 0)->SetClefInRange(d.t.get(), CLEF_ALTO, 0x1000, 0x3000), nullptr); },
         BassClefInBar1},
        {"clef set to the end of a measure", [](Document& d) { EXPECT_NE(d.Cell(0, 1)->SetClefInRange(d.t.get(), CLEF_TENOR, 0x4000, -1), nullptr); }},
        {"bar holding a time signature, a key and a clef deleted", [](Document& d) { EXPECT_TRUE(d.Bar(1)->Delete(*d.t)); },
         [](Document& d) {
             // Bar 1 gets all three kinds at once, so the undo has to rebuild the bar first and
             // then put the signature, the clef and the key back into it.
             ThreeFourAtBar1(d);
             BassClefInBar1(d);
             ASSERT_NE(d.Cell(1, 0)->ChangeKeySignature(nullptr, 1, CKeySignatureChunk::kFlats, false), nullptr);
         }},
        {"measure holding a key and a clef deleted", [](Document& d) { d.Cell(1, 0)->Delete(d.t.get()); },
         [](Document& d) {
             BassClefInBar1(d);
             ASSERT_NE(d.Cell(1, 0)->ChangeKeySignature(nullptr, 1, CKeySignatureChunk::kFlats, false), nullptr);
         }},
        {"staff holding keys and a clef deleted", [](Document& d) { d.Staff(0)->Delete(d.t.get()); },
         [](Document& d) {
             // With the next line staff 0 carries two keys, two sharps for bars 0 and 1 and five
             // flats from bar 2, besides the clef in bar 1.
             BassClefAndTwoSharps(d);
             ASSERT_NE(d.Cell(2, 0)->ChangeKeySignature(nullptr, 5, CKeySignatureChunk::kFlats, false), nullptr);
         }},
        {"staff made tablature", [](Document& d) {
             // MIDI note numbers of a guitar in standard tuning, from the high E (64) down to the
             // low E (40).
             const int tunings[6] = {64, 59, 55, 50, 45, 40};
             d.Staff(0)->MakeTablature(*d.t, 6, tunings, false, nullptr);
         }, BassClefAndTwoSharps},
        {"staff made percussion", [](Document& d) { d.Staff(0)->MakePercussion(*d.t, nullptr); }, BassClefAndTwoSharps},
        {"key and clef reset", [](Document& d) {
             // Both resets fall into one action, so a single undo must restore the key and the
             // clef together.
             d.Staff(0)->ResetKeySignature(*d.t);
             d.Staff(0)->ResetClef(*d.t);
         }, BassClefAndTwoSharps},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

TEST(SignatureClefEdits, ATablatureStaffConvertsBackToNormalAndUndoes)
{
    ExpectUndoRedoRoundTrip({"tablature made normal", [](Document& d) { d.Staff(0)->ConvertToNormal(*d.t, nullptr); },
                             [](Document& d) {
                                 // The staff is made tablature outside the history, so the undo
                                 // must stop at the tablature staff and not go on to the normal
                                 // one it was before.
                                 COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
                                 // The four strings of a bass guitar, from G (43) down to E (28),
                                 // in the same order from high to low as the guitar above.
                                 const int tunings[4] = {43, 38, 33, 28};
                                 d.Staff(0)->MakeTablature(direct, 4, tunings, false, nullptr);
                             }});
}

TEST(TimeSignatureAtoms, InsertedAtTheThirdOfSixBarsAndUndone)
{
    // One staff and six bars, enough to have bars on both sides of the insertion.
    Document d(1, 6);
    ASSERT_NE(d.part, nullptr);
    CTimeSignatureChunk* shared = d.Bar(0)->ChangeTimeSignature(2, 4);
    ASSERT_NE(shared, nullptr);
    // One object serves all six bars; the count is the basis for the split checked below.
    ASSERT_EQ(shared->GetSystemCount(), 6);
    // The id is drawn before the action so that the test can check that the inserted signature
    // carries it.
    const DWORD id = d.t->NewObjectId();
    d.Act([&](Document& x) { ASSERT_TRUE(x.Add(std::make_unique<COpTimeSignatureIns>(x.Bar(2), id))); });
    const CTimeSignatureChunk* inserted = d.Bar(2)->GetTimeSignature();
    ASSERT_NE(inserted, shared);
    EXPECT_EQ(inserted->GetId(), id);
    // The insertion splits the run: bars 0 and 1 keep the shared signature, bars 2 to 5 move to
    // the new one.
    for (int j = 0; j < 6; ++j) EXPECT_EQ(d.Bar(j)->GetTimeSignature(), j < 2 ? shared : inserted) << j;
    EXPECT_EQ(d.Grid().GetTimeSignatureCount(), 2);

    ASSERT_TRUE(d.history.Undo());
    // The old object was never deleted, only shortened, so its pointer is still good and must
    // serve all six bars again.
    for (int j = 0; j < 6; ++j) EXPECT_EQ(d.Bar(j)->GetTimeSignature(), shared) << j;
    EXPECT_EQ(shared->GetSystemCount(), 6);
    EXPECT_EQ(d.Grid().GetTimeSignatureCount(), 1);
}

TEST(TimeSignatureAtoms, InsertingWhereASignatureBeginsChangesNothing)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    ThreeFourAtBar1(d);
    CTimeSignatureChunk* own = Signature(d, 1);
    const auto before = SaveScore(d.score);
    EXPECT_FALSE(InsertTimeSignatureChunk(d.Bar(1), 7777));
    EXPECT_EQ(Signature(d, 1), own);
    // In a document of three bars the signature that begins at bar 1 covers bars 1 and 2. The
    // refused insertion must neither shorten that run nor add a second signature.
    EXPECT_EQ(own->GetSystemCount(), 2);
    EXPECT_EQ(d.Grid().GetTimeSignatureCount(), 1);
    EXPECT_EQ(SaveScore(d.score), before);
    // The recorded insert fails the same way and leaves nothing to undo.
    d.Act([](Document& x) { EXPECT_FALSE(x.Add(std::make_unique<COpTimeSignatureIns>(x.Bar(1), 7778))); });
    EXPECT_EQ(SaveScore(d.score), before);
}

TEST(KeySignatureAtoms, InsertingWhereAKeyBeginsOrAnIdIsTakenChangesNothing)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    TwoSharpsAtStart(d);
    BassClefInBar1(d);
    const CKeySignatureChunk* own = Key(d, 0);
    const auto before = SaveScore(d.score);
    EXPECT_FALSE(InsertKeySignatureChunk(d.Cell(0, 0), 7777));
    EXPECT_EQ(Key(d, 0), own);
    // The key begins in the first measure and covers all three of staff 0.
    EXPECT_EQ(own->GetMeasureCount(), 3);
    // The position 0x100 is free, but the id already belongs to the clef at 0x2000 in this
    // measure, and that alone makes the call fail.
    EXPECT_FALSE(CreateClefChunk(d.Cell(1, 0), 0x100, kClefId));
    EXPECT_EQ(SaveScore(d.score), before);
}

TEST(TimeSignatureAtoms, AtomsOnABarThatUsesNoSignature)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    ThreeFourAtBar1(d);
    // The three operations are made from the live signature but run only after it is gone, so what
    // they do then cannot rest on the object they were made from.
    auto hide = std::make_unique<COpHideTimeSignature>(Signature(d, 1), true);
    auto change = std::make_unique<COpTimeSignatureChg>(Signature(d, 1), 6, 8, true);
    auto del = std::make_unique<COpTimeSignatureDel>(Signature(d, 1));
    // Bar 0 has no signature: once bar 1's goes, bars 1 and 2 use none.
    ASSERT_TRUE(DeleteTimeSignatureChunk(Signature(d, 1)));
    ASSERT_EQ(Signature(d, 1), nullptr);
    ASSERT_EQ(d.Grid().GetTimeSignatureCount(), 0);
    const auto before = SaveScore(d.score);
    // The operations are captured by reference and moved out, so this action can run only once.
    d.Act([&](Document& x) {
        EXPECT_FALSE(x.Add(std::move(hide)));
        EXPECT_FALSE(x.Add(std::move(change)));
        // Deleting where no signature is in force counts as done, while hiding and changing report
        // failure. None of the three may alter the file.
        EXPECT_TRUE(x.Add(std::move(del)));
    });
    EXPECT_EQ(SaveScore(d.score), before);
}

TEST(TimeSignatureEdits, CommonTimeDeletedComesBackAsTheSymbol)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    ASSERT_NE(d.Bar(1)->ChangeTimeSignature(4, 0), nullptr);
    // The id is kept instead of the pointer, because the deletion ends the object and the undo
    // makes another.
    const DWORD id = Signature(d, 1)->GetId();
    d.Act([](Document& x) { EXPECT_TRUE(Signature(x, 1)->Delete(x.t.get())); });
    EXPECT_FALSE(d.Bar(1)->HasOwnTimeSignature());
    ASSERT_TRUE(d.history.Undo());
    const CTimeSignatureChunk* back = Signature(d, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(d.Bar(1)->HasOwnTimeSignature());
    EXPECT_EQ(back->GetId(), id);
    EXPECT_EQ(back->GetNumerator(), 4);
    // A deletion's undo alone would bring back a default signature, so the 4 and the 0 have to
    // come from the value changes recorded before it. The 0 keeps the symbol from turning into 4
    // over 4.
    EXPECT_EQ(back->GetDenominator(), 0);
}

TEST(ClefEdits, ASixStringTablatureClefComesBackWhole)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    // Here the strings run from low to high, the other way round from the tunings passed to
    // MakeTablature. Six different pitches also show whether the undo restores their order.
    const int pitches[6] = {40, 45, 50, 55, 59, 64};
    ASSERT_TRUE(CreateClefChunk(d.Cell(1, 0), 0x2000, kClefId));
    CClefChunk* clef = Clef(d);
    // The values are set straight on the clef, outside the history, so they belong to the state
    // saved as before.
    clef->SetKind(CLEF_TABLATURE);
    clef->SetHidden(true);
    for (int i = 0; i < 6; ++i) clef->SetTabStringPitch(i, pitches[i]);
    const auto before = SaveScore(d.score);
    d.Act([](Document& x) { EXPECT_TRUE(Clef(x)->Delete(x.t.get())); });
    EXPECT_EQ(Clef(d), nullptr);
    ASSERT_TRUE(d.history.Undo());
    // The old pointer is dead after the deletion, so the clef is looked up again by its id.
    clef = Clef(d);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetKind(), CLEF_TABLATURE);
    EXPECT_TRUE(clef->IsHidden());
    EXPECT_EQ(clef->GetPosition(), 0x2000);
    // An ASSERT, since the loop below reads six strings and must not run on a shorter list.
    ASSERT_EQ(clef->GetTabStringCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(clef->GetTabStringPitch(i), pitches[i]) << i;
    EXPECT_EQ(SaveScore(d.score), before);
}

TEST(ClefAtoms, AStringPastTheListGrowsItAndUndoShrinksIt)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    ASSERT_TRUE(CreateClefChunk(d.Cell(1, 0), 0, kClefId));
    // Six strings with indices 0 to 5 and pitches 40 to 45. The edit then sets index 7, which
    // skips one.
    for (int i = 0; i < 6; ++i) Clef(d)->SetTabStringPitch(i, 40 + i);
    const auto before = SaveScore(d.score);
    d.Act([](Document& x) { EXPECT_TRUE(x.Add(std::make_unique<COpClefTabStringPitch>(Clef(x), 7, 70))); });
    // Setting index 7 needs a list of 8; the skipped index 6 is filled with 0.
    ASSERT_EQ(Clef(d)->GetTabStringCount(), 8);
    EXPECT_EQ(Clef(d)->GetTabStringPitch(6), 0);
    EXPECT_EQ(Clef(d)->GetTabStringPitch(7), 70);
    ASSERT_TRUE(d.history.Undo());
    // The undo must restore the length as well. Only putting back the old value at index 7 would
    // leave 8 strings and a different file.
    EXPECT_EQ(Clef(d)->GetTabStringCount(), 6);
    EXPECT_EQ(SaveScore(d.score), before);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(Clef(d)->GetTabStringCount(), 8);
}

TEST(KeySignatureEdits, DeletingAMeasureHandsItsKeyToTheNext)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    // The key begins in measure (1, 0) and also covers measure 2, so it is still needed once the
    // measure it begins in has gone.
    ASSERT_NE(d.Cell(1, 0)->ChangeKeySignature(nullptr, 3, CKeySignatureChunk::kFlats, false), nullptr);
    d.Act([](Document& x) { x.Cell(1, 0)->Delete(x.t.get()); });
    // The index is still 2, as the deletion of one measure does not renumber the measures after
    // it.
    const CMeasure* next = d.Staff(0)->GetMeasure(2);
    ASSERT_NE(next, nullptr);
    // Owning the key means that it now begins here. With the deleted measure gone, the next one
    // that used the key has to take it over with its count and kind.
    ASSERT_TRUE(next->OwnsKeySignature());
    EXPECT_EQ(next->GetKeySignature()->GetCount(), 3);
    EXPECT_EQ(next->GetKeySignature()->GetKind(), CKeySignatureChunk::kFlats);
}

}  // namespace signature_clef_operations_test

// Staff-wide and part-wide edits without a history: conversions into tablature, percussion and
// back, clef and key clean-ups and resets, layout parameters, spanning elements of one kind and
// the part's layout edits.
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/spanning/BeamChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TupletChunk.h"
#include "undo/core/OperationTransaction.h"

#include "PartRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace part_edit_test {

namespace {

using namespace part_records;

// Builds small parts by writing records to a memory stream and loading them, then runs one edit at
// a time through a transaction made with a null history. Results are read back from staves,
// measures, bars and page lines, or by comparing the saved bytes of the part before and after.
// Layout edits are also checked against a second, identical part that reaches the same state by a
// slower route. Each test loads its own parts, so no state passes from one test to the next, but
// ids written by different helpers have to agree, because records refer to one another by number.
constexpr int kSharps = CKeySignatureChunk::kSharps;
constexpr int kFlats = CKeySignatureChunk::kFlats;

// Chunk records name their measure by this id, so the `extra` callbacks must use the same function
// as the loader.
DWORD MeasureId(int j) { return 1000 + static_cast<DWORD>(j); }

// A part of one staff (10) and `bars` bars (100 + j, barlines 200 + j, measures 1000 + j);
// `edit` changes measure records, `extra` writes further records.
struct StaffSpecOfTest {
    // Bar ids start at 100 and barline ids at 200, so up to 100 bars fit; the 101st bar would get
    // id 200, which is already the first barline.
    int bars = 3;
    // Called once per bar with the record already filled with its id, bar and staff; an empty
    // function leaves the defaults as they are.
    std::function<void(MeasureSpec&, int j)> edit = nullptr;
    std::function<void(CQsnWriteStream&)> extra = nullptr;
};

// Writes the part, its staff, then each bar with its measure and closing barline, and loads the
// stream. Neighbouring bars share a barline: with three bars, barline 200 has sides 0 and 100, 201
// has 100 and 101, 202 has 101 and 102, and 203 has 102 and 0. The 0 stands for no bar at the
// outer ends.
std::unique_ptr<CPart> LoadStaff(const StaffSpecOfTest& spec)
{
    RegisterGridCreators();
    CQsnWriteStream w;
    std::vector<DWORD> barIds;
    StaffSpec staff{10, 0};
    // The part and staff records are written first and list the ids of bars and measures whose own
    // records come later, so the ids are gathered in a loop of their own.
    for (int j = 0; j < spec.bars; ++j) {
        barIds.push_back(100 + static_cast<DWORD>(j));
        staff.measures.push_back(MeasureId(j));
    }
    WritePartRecord(w, 1, "P", {10}, barIds);
    WriteStaffRecord(w, 1, staff);
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < spec.bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        WriteBarRecord(w, 1, {bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j), 0, 0, {MeasureId(j)}});
        MeasureSpec m{MeasureId(j), bar, 10};
        // Runs before the measure is written; a change made to the record after that would not
        // reach the stream.
        if (spec.edit) spec.edit(m, j);
        WriteMeasureRecord(w, m);
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < spec.bars ? bar + 1 : 0});
    }
    if (spec.extra) spec.extra(w);
    return LoadPart(w);
}

// Gives the part's saved form as bytes, so that two states can be compared as a whole. It shows a
// difference only in what Save writes, which is why page lines are compared separately where they
// matter.
std::vector<BYTE> Saved(CPart& part)
{
    CQsnWriteStream w;
    part.Save(w, false);
    return w.GetBytes();
}

// Holds a loaded part together with the transaction that edits it. The accessors go through `part`
// without a check, so a test must assert that `part` is not null before it uses any of them.
struct Fixture {
    explicit Fixture(const StaffSpecOfTest& spec) : part(LoadStaff(spec)), t(nullptr, nullptr, &counter) {}
    CStaff& Staff() const { return *part->GetGrid()->GetStaff(0); }
    CMeasure& Cell(int j) const { return *Staff().GetMeasure(j); }
    int Param(int j, int n) const { return Cell(j).GetParam(n); }
    // Gives -1 when no clef is in force at the first measure, so that a missing clef fails a
    // comparison instead of being dereferenced.
    int FirstClefKind() const { return Cell(0).GetStartClef() ? Cell(0).GetStartClef()->GetKind() : -1; }

    // Declared before `t`, which receives its address: members are built in this order and
    // destroyed in reverse, so both the counter and the part outlive the transaction. The start
    // value 5000 lies above the ids that the staff loader and its callbacks write.
    DWORD counter = 5000;
    std::unique_ptr<CPart> part;
    COperationTransaction t;
};

// Counts the clef chunks that measures hold themselves, not the measures where a clef is in force.
// One treble clef at measure 0 that governs three measures counts as 1.
int CountClefs(const CStaff& staff)
{
    int n = 0;
    for (int j = 0; j < staff.GetMeasureCount(); ++j)
        for (int c = 0; c < staff.GetMeasure(j)->GetChunkCount(); ++c)
            if (staff.GetMeasure(j)->GetChunk(c)->GetTag() == TAG_CLEF) ++n;
    return n;
}

// A treble clef at the first measure and a key of two flats there.
StaffSpecOfTest TrebleStaff(int bars = 3, int lineCount = 5)
{
    StaffSpecOfTest spec{bars};
    // The line count is captured by value because the function object runs later, in LoadStaff,
    // when this function and its parameters are gone.
    spec.edit = [lineCount](MeasureSpec& m, int j) {
        m.lineCount = lineCount;
        if (j == 0) {
            // The link is written from both sides: the measure lists chunk 500 here, and the clef
            // record with that id names measure 0 as its owner.
            m.chunks = {500};
            m.key = 600;
        }
    };
    spec.extra = [](CQsnWriteStream& w) {
        WriteClefRecord(w, 500, MeasureId(0), 0, CLEF_TREBLE);
        WriteKeyRecord(w, 600, kFlats, 2);
    };
    return spec;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Conversions

TEST(PartEditStaff, MakeTablatureKeepsTheStaffHeightAndSetsTheTemplateByStringCount)
{
    struct Row {
        int strings;
        int space;
        int firstLine;
        int instrumentTemplate;
    };
    // The old staff is 4 spaces of 609 high, 2436 in all, and that height is divided by strings -
    // 1. Six strings give 2436 / 5 = 487, and 32 give 2436 / 31 = 78, both cut to whole units. The
    // first line is 0x8000 + 5 - strings, so 6 gives 32767 and 32 gives 32741. Six strings get
    // template 9, the other counts here 13.
    const Row rows[] = {
        {6, 609 * 4 / 5, 32767, 9},
        {4, 609 * 4 / 3, 32769, 13},
        {2, 609 * 4 / 1, 32771, 13},
        {32, 609 * 4 / 31, 32741, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.strings);
        Fixture f(TrebleStaff());
        ASSERT_NE(f.part, nullptr);
        f.Staff().MakeTablature(f.t, row.strings, nullptr, false, nullptr);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(f.Param(j, CMeasure::PARAM_STAFF_SPACE), row.space);
            EXPECT_EQ(f.Param(j, CMeasure::PARAM_LINE_COUNT), row.strings);
            EXPECT_EQ(f.Param(j, CMeasure::PARAM_FIRST_LINE), row.firstLine);
        }
        EXPECT_EQ(f.Staff().GetInstrumentTemplate(), row.instrumentTemplate);
        EXPECT_TRUE(f.Staff().IsTablature());
        // The treble clef must be replaced and not joined by a second one, and the key of two
        // flats must be gone.
        EXPECT_EQ(CountClefs(f.Staff()), 1);
        EXPECT_EQ(f.Staff().GetKeySignatureCount(), 0);
    }
}

// Together with the rows of the test before, this fixes the limits: 2 and 32 are accepted, 1 and
// 33 are refused. A count of 1 would also make the divisor strings - 1 zero. The saved bytes are
// compared so that a refusal that had already changed something would show.
TEST(PartEditStaff, MakeTablatureRefusesStringCountsOutsideTheRange)
{
    for (int strings : {-1, 0, 1, 33, 0x7FFFFFFF}) {
        SCOPED_TRACE(strings);
        Fixture f(TrebleStaff());
        ASSERT_NE(f.part, nullptr);
        const auto before = Saved(*f.part);
        f.Staff().MakeTablature(f.t, strings, nullptr, false, nullptr);
        EXPECT_EQ(Saved(*f.part), before);
    }
}

// A staff with one line has a height of 0 spaces, so dividing that height among the strings would
// give a staff space of 0. The old space of 609 stays instead, while the line count still becomes
// 6.
TEST(PartEditStaff, MakeTablatureOnAOneLineStaffKeepsItsStaffSpace)
{
    Fixture f(TrebleStaff(2, 1));
    ASSERT_NE(f.part, nullptr);
    f.Staff().MakeTablature(f.t, 6, nullptr, false, nullptr);
    EXPECT_EQ(f.Param(0, CMeasure::PARAM_STAFF_SPACE), 609);
    EXPECT_EQ(f.Param(1, CMeasure::PARAM_LINE_COUNT), 6);
}

TEST(PartEditStaff, MakeTablatureTunesTheStringsHighestFirst)
{
    Fixture f(TrebleStaff());
    ASSERT_NE(f.part, nullptr);
    // The array runs from the highest string down, but GetTabStringPitch counts from the lowest
    // string up. With four strings, entry 0 (64) is therefore read back as string 3, and entry 3
    // (50) as string 0.
    const int tunings[] = {64, 59, 55, 50};
    f.Staff().MakeTablature(f.t, 4, tunings, false, nullptr);
    const CClefChunk* clef = f.Cell(0).GetStartClef();
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetKind(), CLEF_TABLATURE);
    EXPECT_EQ(clef->GetTabStringPitch(3), 64);
    EXPECT_EQ(clef->GetTabStringPitch(0), 50);
}

TEST(PartEditStaff, ConvertToNormalRestoresFiveLinesWithTheClefByStringCount)
{
    struct Row {
        int strings;
        int clef;
    };
    for (const Row row : {Row{4, CLEF_BASS}, Row{6, CLEF_TREBLE}}) {
        SCOPED_TRACE(row.strings);
        Fixture f(TrebleStaff());
        ASSERT_NE(f.part, nullptr);
        f.Staff().MakeTablature(f.t, row.strings, nullptr, false, nullptr);
        // Read before the conversion back, which overwrites it.
        const int tabSpace = f.Param(0, CMeasure::PARAM_STAFF_SPACE);
        f.Staff().ConvertToNormal(f.t, nullptr);
        EXPECT_EQ(f.Param(2, CMeasure::PARAM_LINE_COUNT), 5);
        EXPECT_EQ(f.Param(2, CMeasure::PARAM_FIRST_LINE), 0x8000);
        // The height of the tablature is spread over the four spaces of a five-line staff. Four
        // strings give 3 * 812 / 4 = 609, the original space. Six strings give 5 * 487 / 4 = 608,
        // one less than the original, because both divisions cut the remainder.
        EXPECT_EQ(f.Param(0, CMeasure::PARAM_STAFF_SPACE), (row.strings - 1) * tabSpace / 4);
        EXPECT_EQ(f.FirstClefKind(), row.clef);
        EXPECT_FALSE(f.Staff().IsTablature());
        EXPECT_EQ(CountClefs(f.Staff()), 1);
    }
}

TEST(PartEditStaff, MakePercussionReplacesClefsAndKeysAndLeavesAPercussionStaffAlone)
{
    Fixture f(TrebleStaff());
    ASSERT_NE(f.part, nullptr);
    f.Staff().MakePercussion(f.t, nullptr);
    EXPECT_TRUE(f.Staff().IsPercussion());
    EXPECT_EQ(CountClefs(f.Staff()), 1);
    EXPECT_EQ(f.Staff().GetKeySignatureCount(), 0);
    // Taken after the first conversion, so that the second call has to leave a staff that is
    // already percussion byte for byte the same.
    const auto before = Saved(*f.part);
    f.Staff().MakePercussion(f.t, nullptr);
    EXPECT_EQ(Saved(*f.part), before);
}

// ---------------------------------------------------------------------------------------------
// Clefs and keys

TEST(PartEditStaff, ResetKeySignatureTakesTheFirstVisibleMeasuresKey)
{
    // Measure 0 is hidden; the key of three sharps begins at measure 1, another at measure 2.
    StaffSpecOfTest spec{3};
    spec.edit = [](MeasureSpec& m, int j) {
        if (j == 0) m.visible = false;
        if (j == 1) m.key = 600;
        if (j == 2) m.key = 601;
    };
    spec.extra = [](CQsnWriteStream& w) {
        WriteKeyRecord(w, 600, kSharps, 3);
        WriteKeyRecord(w, 601, kFlats, 1);
    };
    Fixture f(spec);
    ASSERT_NE(f.part, nullptr);
    f.Staff().ResetKeySignature(f.t);
    ASSERT_EQ(f.Staff().GetKeySignatureCount(), 1);
    // GetKeySignature answers with the key in force, so each of the three measures must show three
    // sharps although the staff now holds a single key. The flat key at measure 2 is gone, and the
    // ownership check below shows that the key now begins at the hidden measure 0.
    for (int j = 0; j < 3; ++j) {
        const CKeySignatureChunk* key = f.Cell(j).GetKeySignature();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetCount(), 3);
        EXPECT_EQ(key->GetKind(), kSharps);
    }
    EXPECT_TRUE(f.Cell(0).OwnsKeySignature());
}

TEST(PartEditStaff, ResetKeySignatureWithoutAKeyInsertsCMajorAndResetClefATrebleClef)
{
    // This staff has neither a clef nor a key, so both resets must fall back to a default. C major
    // is a key with a count of 0 and the kind of the sharps.
    Fixture f(StaffSpecOfTest{2});
    ASSERT_NE(f.part, nullptr);
    f.Staff().ResetKeySignature(f.t);
    const CKeySignatureChunk* key = f.Cell(0).GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetCount(), 0);
    EXPECT_EQ(key->GetKind(), kSharps);
    f.Staff().ResetClef(f.t);
    EXPECT_EQ(f.FirstClefKind(), CLEF_TREBLE);
    EXPECT_EQ(CountClefs(f.Staff()), 1);
}

TEST(PartEditStaff, RemoveRedundantKeySignaturesDeletesOnlyRepeats)
{
    // Keys at measures 0..3: 2 flats, 2 flats (repeat), 2 sharps (other kind), 3 sharps (other count).
    StaffSpecOfTest spec{4};
    spec.edit = [](MeasureSpec& m, int j) { m.key = 600 + static_cast<DWORD>(j); };
    spec.extra = [](CQsnWriteStream& w) {
        WriteKeyRecord(w, 600, kFlats, 2);
        WriteKeyRecord(w, 601, kFlats, 2);
        WriteKeyRecord(w, 602, kSharps, 2);
        WriteKeyRecord(w, 603, kSharps, 3);
    };
    Fixture f(spec);
    ASSERT_NE(f.part, nullptr);
    ASSERT_EQ(f.Staff().GetKeySignatureCount(), 4);
    f.part->RemoveRedundantKeySignatures(f.t, nullptr);
    EXPECT_EQ(f.Staff().GetKeySignatureCount(), 3);
    // Compares the pointers, not the contents: once its own key is deleted, measure 1 must refer
    // to the very key object of measure 0.
    EXPECT_EQ(f.Cell(1).GetKeySignature(), f.Cell(0).GetKeySignature());
    EXPECT_EQ(f.Cell(2).GetKeySignature()->GetKind(), kSharps);
    EXPECT_EQ(f.Cell(3).GetKeySignature()->GetCount(), 3);
}

TEST(PartEditStaff, NormaliseStavesRemovesClefsThatRepeatTheClefInForce)
{
    // Treble at 0, treble again at 1 (redundant), bass at 2 (kept).
    StaffSpecOfTest spec{3};
    spec.edit = [](MeasureSpec& m, int j) { m.chunks = {500 + static_cast<DWORD>(j)}; };
    spec.extra = [](CQsnWriteStream& w) {
        WriteClefRecord(w, 500, MeasureId(0), 0, CLEF_TREBLE);
        WriteClefRecord(w, 501, MeasureId(1), 0, CLEF_TREBLE);
        WriteClefRecord(w, 502, MeasureId(2), 0, CLEF_BASS);
    };
    Fixture f(spec);
    ASSERT_NE(f.part, nullptr);
    f.part->NormaliseStaves(f.t, nullptr);
    EXPECT_EQ(CountClefs(f.Staff()), 2);
    EXPECT_FALSE(f.Cell(1).HasChunkWithTag(TAG_CLEF));
    // With its own clef removed, measure 1 must still find the treble clef of measure 0 as the
    // clef in force.
    EXPECT_EQ(f.Cell(1).GetStartClef()->GetKind(), CLEF_TREBLE);
    EXPECT_EQ(f.Cell(2).GetStartClef()->GetKind(), CLEF_BASS);
    // The clean-up must leave the relinking of clefs switched on for later edits.
    EXPECT_TRUE(f.Staff().IsClefRelinking());
}

// ---------------------------------------------------------------------------------------------
// Layout parameters

TEST(PartEditStaff, RangesAreClampedAndSkipOtherBars)
{
    Fixture f(StaffSpecOfTest{4});
    ASSERT_NE(f.part, nullptr);
    // The range is given after the value and includes both ends. Here 2 to 0x7FFFFFFF is cut to
    // bars 2 and 3, and in the next call -5 to 1 is cut to bars 0 and 1. Bar 1 keeps its space of
    // 609 and bar 2 its five lines, so neither edit spills into its neighbour.
    f.Staff().ChangeLineSpacingInRange(f.t, 700, 2, 0x7FFFFFFF);
    f.Staff().ChangeLinesInRange(f.t, -5, 1, 1, 0x8002, 0);
    EXPECT_EQ(f.Param(1, CMeasure::PARAM_STAFF_SPACE), 609);
    EXPECT_EQ(f.Param(2, CMeasure::PARAM_STAFF_SPACE), 700);
    EXPECT_EQ(f.Param(3, CMeasure::PARAM_STAFF_SPACE), 700);
    EXPECT_EQ(f.Param(0, CMeasure::PARAM_LINE_COUNT), 1);
    EXPECT_EQ(f.Param(1, CMeasure::PARAM_FIRST_LINE), 0x8002);
    EXPECT_EQ(f.Param(2, CMeasure::PARAM_LINE_COUNT), 5);
}

TEST(PartEditStaff, LeadingHiddenMeasuresTakeTheFirstVisibleMeasuresSizes)
{
    StaffSpecOfTest spec{4};
    spec.edit = [](MeasureSpec& m, int j) {
        // Bars 0 and 1 are hidden, and bar 2, the first visible one, has the space 800. Bar 3
        // keeps the default 609, which shows that only the leading hidden bars take the size.
        m.visible = j >= 2;
        if (j == 2) m.staffSpace = 800;
    };
    Fixture f(spec);
    ASSERT_NE(f.part, nullptr);
    f.Staff().CopySizesToLeadingHidden(f.t);
    EXPECT_EQ(f.Param(0, CMeasure::PARAM_STAFF_SPACE), 800);
    EXPECT_EQ(f.Param(1, CMeasure::PARAM_STAFF_SPACE), 800);
    EXPECT_EQ(f.Param(3, CMeasure::PARAM_STAFF_SPACE), 609);
    f.Staff().ShowMeasuresInRange(f.t, 0, 0);
    EXPECT_TRUE(f.Cell(0).IsVisible());
    EXPECT_FALSE(f.Cell(1).IsVisible());
}

// ---------------------------------------------------------------------------------------------
// Spanning elements of one kind

TEST(PartEditStaff, TrillValuesReachEveryTrillOfThePart)
{
    Fixture f(StaffSpecOfTest{2});
    ASSERT_NE(f.part, nullptr);
    // The staff takes ownership of the data and hands back a plain pointer, which stays usable
    // here while the staff holds the object. No measure refers to the two trills, so the edit has
    // to find them through the staff.
    auto* a = static_cast<CTrillChunkData*>(f.Staff().AdoptLongChunkData(std::make_unique<CTrillChunkData>(700)));
    auto* b = static_cast<CTrillChunkData*>(f.Staff().AdoptLongChunkData(std::make_unique<CTrillChunkData>(701)));
    f.part->ChangeTrillValues(f.t, 7);
    EXPECT_EQ(a->GetValue(), 7);
    EXPECT_EQ(b->GetValue(), 7);
}

TEST(PartEditStaff, TupletDataChangesOnlyTupletsWithBothKeys)
{
    Fixture f(StaffSpecOfTest{2});
    ASSERT_NE(f.part, nullptr);
    auto* match = static_cast<CTupletChunkData*>(f.Staff().AdoptLongChunkData(std::make_unique<CTupletChunkData>(700)));
    auto* other = static_cast<CTupletChunkData*>(f.Staff().AdoptLongChunkData(std::make_unique<CTupletChunkData>(701)));
    // Both tuplets share the first number, 3, and differ in the second. An edit for 3 and 2 that
    // compared just the first number would also rename the other one.
    match->SetData(3, 2, CString("3"));
    other->SetData(3, 4, CString("3"));
    f.part->ChangeTupletData(f.t, 3, 2, CString("tri"));
    EXPECT_EQ(match->GetLabel(), CString("tri"));
    EXPECT_EQ(other->GetLabel(), CString("3"));
}

// ---------------------------------------------------------------------------------------------
// Part layout edits

TEST(PartEditPart, SpacingIndentsAndScaling)
{
    Fixture f(StaffSpecOfTest{3});
    ASSERT_NE(f.part, nullptr);
    CSystemManager& grid = *f.part->GetGrid();
    f.part->SetSpacing(f.t, 40, 11, 22);
    f.part->ResetLineIndents(f.t, 6705);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(grid.GetSystem(j)->GetFavSysParam(0), 40);
        // The indent belongs to the first bar alone; the other bars are set to 0.
        EXPECT_EQ(grid.GetSystem(j)->GetFavSysParam(1), j == 0 ? 6705 : 0);
        EXPECT_EQ(grid.GetSystem(j)->GetFavSysParam(2), 0);
        EXPECT_EQ(f.Param(j, CMeasure::PARAM_SPACE_ABOVE), 11);
        EXPECT_EQ(f.Param(j, CMeasure::PARAM_SPACE_BELOW), 22);
        EXPECT_EQ(f.Param(j, CMeasure::PARAM_STAFF_SPACE), 609);
    }
    // Sets the staff space of the measures and must leave the space above, set to 11 earlier,
    // untouched.
    f.part->SetMeasureParam2(f.t, 500);
    EXPECT_EQ(f.Param(2, CMeasure::PARAM_STAFF_SPACE), 500);
    EXPECT_EQ(f.Param(2, CMeasure::PARAM_SPACE_ABOVE), 11);
    // The width is 429496729, and times 50 that makes 21474836450, about ten times what a 32-bit
    // int holds. After division by 100 the result, 214748364, fits again.
    grid.GetSystem(1)->SetWidth(0x19999999);
    f.part->Scale(f.t, 50);
    EXPECT_EQ(grid.GetSystem(0)->GetFavSysParam(0), 20);
    EXPECT_EQ(grid.GetSystem(0)->GetFavSysParam(1), 6705 / 2);
    EXPECT_EQ(f.Param(1, CMeasure::PARAM_STAFF_SPACE), 250);
    // The product of a huge width and the percent is formed in 64 bits.
    EXPECT_EQ(grid.GetSystem(1)->GetWidth(), 0x19999999 / 2);
}

TEST(PartEditPart, CopyBarSpacingTakesTheModelsVisibleMeasures)
{
    StaffSpecOfTest spec{3};
    spec.edit = [](MeasureSpec& m, int j) { if (j == 0) m.staffSpace = 900; };
    Fixture f(spec);
    ASSERT_NE(f.part, nullptr);
    CSystemManager& grid = *f.part->GetGrid();
    grid.GetSystem(0)->SetFavSysParam(0, 77);
    // The model is bar 0. Its own parameter 77 goes to the other bars, and the staff space 900 of
    // its measure goes to theirs.
    f.part->CopyBarSpacing(f.t, grid.GetSystem(0));
    EXPECT_EQ(grid.GetSystem(2)->GetFavSysParam(0), 77);
    EXPECT_EQ(f.Param(2, CMeasure::PARAM_STAFF_SPACE), 900);
    // A bar of another part is no model.
    CSystem stranger(999, 1);
    f.part->CopyBarSpacing(f.t, &stranger);
    EXPECT_EQ(grid.GetSystem(2)->GetFavSysParam(0), 77);
}

// ---------------------------------------------------------------------------------------------
// Voices

namespace {

// Measure 0 holds one event with rests in voices 0 and 1, measure 1 one with a rest in voice 1.
StaffSpecOfTest TwoVoiceStaff()
{
    StaffSpecOfTest spec{2};
    spec.edit = [](MeasureSpec& m, int j) { m.chunks = {600 + 10 * static_cast<DWORD>(j)}; };
    spec.extra = [](CQsnWriteStream& w) {
        WriteVertRecord(w, {600, MeasureId(0), 0x400, {601, 602}});
        WriteRestRecord(w, 601, {600, 0});
        WriteRestRecord(w, 602, {600, 1});
        // The entry list is ordered by voice and 0 marks an empty place, so this event has nothing
        // in voice 0 and rest 611 in voice 1.
        WriteVertRecord(w, {610, MeasureId(1), 0x400, {0, 611}});
        WriteRestRecord(w, 611, {610, 1});
    };
    return spec;
}

} // namespace

TEST(PartEditVoices, UsageAndDeletionByTable)
{
    Fixture f(TwoVoiceStaff());
    ASSERT_NE(f.part, nullptr);
    CSystemManager::VoiceTable table;
    // Filled with a value that is neither 0 nor 1, so that a slot which GetVoiceUsage fails to
    // write would show. Each staff has four slots, which makes slot 4 the first voice of a second
    // staff.
    table.fill(7);
    f.part->GetGrid()->GetVoiceUsage(table);
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[1], 1);
    EXPECT_EQ(table[2], 0);
    EXPECT_EQ(table[4], 0);   // no second staff
    // For the deletion, 1 keeps a voice and 0 removes it, so only voice 1 of the first staff is to
    // go.
    table.fill(1);
    table[1] = 0;
    f.part->DeleteVoices(f.t, table);
    f.part->GetGrid()->GetVoiceUsage(table);
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[1], 0);
    EXPECT_FALSE(f.Staff().HasVoiceContent(1));
}

TEST(PartEditVoices, DeletionOutsideTheVoicesOrTheStaffChangesNothing)
{
    Fixture f(TwoVoiceStaff());
    // Loaded from the same records, so its measures have the same ids as those of `f`. A measure
    // of this part must be turned away because it is a different object, not because its id is
    // unknown.
    Fixture other(TwoVoiceStaff());
    ASSERT_NE(f.part, nullptr);
    ASSERT_NE(other.part, nullptr);
    const auto before = Saved(*f.part);
    // The voices run from 0 to 3, so -1 and 4 are the nearest values outside.
    for (int voice : {-1, 4, 0x7FFFFFFF}) f.Staff().DeleteVoiceInRange(f.t, nullptr, nullptr, voice);
    f.Staff().DeleteVoiceInRange(f.t, &other.Cell(0), nullptr, 1);
    EXPECT_EQ(Saved(*f.part), before);
    EXPECT_FALSE(f.Staff().HasVoiceContent(-1));
    EXPECT_FALSE(f.Staff().HasVoiceContent(4));
    // Only the range: measure 1 keeps its voice 1.
    f.Staff().DeleteVoiceInRange(f.t, &f.Cell(0), &f.Cell(0), 1);
    // The deletion covered measure 0 alone, so rest 611 in measure 1 still counts as content of
    // voice 1, and rest 601 as content of voice 0.
    EXPECT_TRUE(f.Staff().HasVoiceContent(1));
    EXPECT_TRUE(f.Staff().HasVoiceContent(0));
}

TEST(PartEditPart, SystemsPerLineZeroCountsAsOneBarPerLine)
{
    Fixture f(StaffSpecOfTest{3});
    ASSERT_NE(f.part, nullptr);
    f.part->Repaginate();
    CSystemManager& grid = *f.part->GetGrid();
    // The three bars must share a line at the start; if they were already apart, the check for one
    // bar per line would prove nothing.
    ASSERT_EQ(f.part->FindPageLineOfSystem(grid.GetSystem(0)), f.part->FindPageLineOfSystem(grid.GetSystem(2)));
    f.part->SetSystemsPerLine(f.t, -3, 0x7FFFFFFF, 0);
    for (int j = 0; j < 3; ++j) {
        const CPageLine* line = f.part->FindPageLineOfSystem(grid.GetSystem(j));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetPlacedSystems().size(), 1u);
    }
}

// Sizing each line's bars and then laying the whole part out again before the next line, the
// plain way, gives the same bars, widths and lines as the edit.
TEST(PartEditPart, SystemsPerLineMatchesALayoutAfterEveryLine)
{
    for (const int n : {2, 3}) {
        SCOPED_TRACE(n);
        Fixture edited(StaffSpecOfTest{8});
        Fixture plain(StaffSpecOfTest{8});
        ASSERT_NE(edited.part, nullptr);
        ASSERT_NE(plain.part, nullptr);
        edited.part->Repaginate();
        plain.part->Repaginate();
        edited.part->SetSystemsPerLine(edited.t, 0, 0x7FFFFFFF, n);
        CSystemManager& grid = *plain.part->GetGrid();
        // Each round looks its line up again, because the layout at the end of the round before
        // may have moved bars and changed the content width.
        for (int k = 0; k < grid.GetSystemCount(); k += n) {
            const CPageLine* line = plain.part->FindPageLineOfSystem(grid.GetSystem(k));
            ASSERT_NE(line, nullptr);
            const int width = line->GetContentWidth() / n;
            CSystem* bar = line->GetFirstSystem();
            // The last group can be short: 8 bars at 3 a line leave bars 6 and 7, which still get
            // a third of the line each. The test for null ends the walk after the last bar.
            for (int i = 0; i < n && bar; ++i, bar = bar->GetNextSystem()) bar->ChangeWidth(plain.t, width);
            plain.part->Repaginate();
        }
        EXPECT_EQ(Saved(*edited.part), Saved(*plain.part));
        CSystemManager& editedGrid = *edited.part->GetGrid();
        for (int j = 0; j < grid.GetSystemCount(); ++j) {
            const CPageLine* a = edited.part->FindPageLineOfSystem(editedGrid.GetSystem(j));
            const CPageLine* b = plain.part->FindPageLineOfSystem(grid.GetSystem(j));
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(a->GetPlacedSystems().size(), b->GetPlacedSystems().size()) << j;
            EXPECT_EQ(a->GetContentWidth(), b->GetContentWidth()) << j;
            EXPECT_EQ(a->GetFirstSystem()->GetIndex(), b->GetFirstSystem()->GetIndex()) << j;
        }
    }
}

// The same with uneven bars over several pages, and bars that begin a line or stay with the bar
// before: the edit lays out only the lines a sizing can reach, and still ends where the plain way
// ends.
TEST(PartEditPart, SystemsPerLineOverPagesMatchesALayoutAfterEveryLine)
{
    struct Case {
        const char* name;
        int n;
        int lineBreakBar;   // start barline with layout break 1 (-1: none)
        int keptBar;        // start barline with layout break 2 (-1: none)
    };
    const Case cases[] = {
        {"plain bars, 3 a line", 3, -1, -1},
        {"plain bars, 5 a line", 5, -1, -1},
        {"a bar opens a line", 4, 23, -1},
        {"a bar stays with the one before", 4, -1, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tall staves, so that the lines fill several pages.
        const StaffSpecOfTest spec{60, [](MeasureSpec& m, int) { m.staffSpace = 4000; }};
        Fixture edited(spec);
        Fixture plain(spec);
        ASSERT_NE(edited.part, nullptr);
        ASSERT_NE(plain.part, nullptr);
        for (Fixture* f : {&edited, &plain}) {
            CSystemManager& grid = *f->part->GetGrid();
            // Gives both parts the same uneven widths between 6000 and 14999 without random
            // numbers: bar 0 gets 6000, bar 1 gets 13919, and bar 2 gets 6000 + 15838 % 9000 =
            // 12838.
            for (int j = 0; j < grid.GetSystemCount(); ++j) grid.GetSystem(j)->SetWidth(6000 + (j * 7919) % 9000);
            if (c.lineBreakBar >= 0) grid.GetSystem(c.lineBreakBar)->GetStartBarline()->SetParam(CBarlineChunk::PARAM_LAYOUT_BREAK, 1);
            if (c.keptBar >= 0) grid.GetSystem(c.keptBar)->GetStartBarline()->SetParam(CBarlineChunk::PARAM_LAYOUT_BREAK, 2);
            f->part->Repaginate();
        }
        // Guards the setup: with fewer pages the comparison would hardly test lines that move from
        // one page to another.
        ASSERT_GE(plain.part->GetPageCount(), 3);
        edited.part->SetSystemsPerLine(edited.t, 0, 0x7FFFFFFF, c.n);
        CSystemManager& grid = *plain.part->GetGrid();
        for (int k = 0; k < grid.GetSystemCount(); k += c.n) {
            const CPageLine* line = plain.part->FindPageLineOfSystem(grid.GetSystem(k));
            ASSERT_NE(line, nullptr);
            const int width = line->GetContentWidth() / c.n;
            // Starts at the first bar of the line, which need not be bar k. When bar 23 is made to
            // open a line, bar 24, where a round begins, can stand second in its line.
            CSystem* bar = line->GetFirstSystem();
            for (int i = 0; i < c.n && bar; ++i, bar = bar->GetNextSystem()) bar->ChangeWidth(plain.t, width);
            plain.part->Repaginate();
        }
        EXPECT_EQ(Saved(*edited.part), Saved(*plain.part));
        ASSERT_EQ(edited.part->GetPageCount(), plain.part->GetPageCount());
        CSystemManager& editedGrid = *edited.part->GetGrid();
        for (int j = 0; j < grid.GetSystemCount(); ++j) {
            const CPageLine* a = edited.part->FindPageLineOfSystem(editedGrid.GetSystem(j));
            const CPageLine* b = plain.part->FindPageLineOfSystem(grid.GetSystem(j));
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(a->GetPlacedSystems().size(), b->GetPlacedSystems().size()) << j;
            EXPECT_EQ(a->GetContentWidth(), b->GetContentWidth()) << j;
            EXPECT_EQ(a->GetFirstSystem()->GetIndex(), b->GetFirstSystem()->GetIndex()) << j;
            EXPECT_EQ(a->GetPage()->GetPageIndex(), b->GetPage()->GetPageIndex()) << j;
            EXPECT_EQ(a->GetPage()->IndexOfLine(a), b->GetPage()->IndexOfLine(b)) << j;
            EXPECT_EQ(a->GetPage()->GetUsedHeight(), b->GetPage()->GetUsedHeight()) << j;
        }
    }
}

// A lines-only pagination that keeps what the widths changed since cannot reach, or stops early
// and goes on later, makes the pages a whole pagination makes.
TEST(PartEditPart, PartialPaginationMatchesAWholeOne)
{
    using Pages = std::vector<std::unique_ptr<CScorePage>>;
    // Each line's bars: first and last bar index, then the used height of its page.
    using Shape = std::vector<std::array<int, 4>>;
    // Flattens the pages into one entry per line: page index, first bar, last bar and the used
    // height of the page, which repeats for each line of that page. Two paginations can then be
    // compared with a single equality.
    const auto shape = [](const Pages& pages) {
        Shape out;
        for (const auto& page : pages)
            for (int i = 0; i < page->GetLineCount(); ++i)
                out.push_back({page->GetPageIndex(), page->GetLine(i)->GetFirstSystem()->GetIndex(),
                               page->GetLine(i)->GetLastSystem()->GetIndex(), page->GetUsedHeight()});
        return out;
    };
    struct Case {
        const char* name;
        int lastBar;   // the first pass stops once this bar is placed (-1: it goes to the end)
        int changed;   // the first bar whose width changes (-1: none)
        int width;
    };
    const Case cases[] = {
        // The lines begin at bars 0, 5, 11, 17 (page 0), 22, 27, 33, 38 (page 1), 44, 50 and 55.
        {"a narrow bar joins the line before", -1, 27, 1},
        {"the first bar of a page joins the last line of the page before", -1, 22, 1},
        {"a wide bar pushes the lines after it", -1, 30, 60000},
        {"the first bar of a later page shrinks", -1, 44, 2000},
        {"a stopped walk goes on", 20, -1, 0},
        {"a stopped walk goes on after a change", 30, 11, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StaffSpecOfTest spec{60, [](MeasureSpec& m, int) { m.staffSpace = 4000; }};
        Fixture f(spec);
        ASSERT_NE(f.part, nullptr);
        CSystemManager& grid = *f.part->GetGrid();
        for (int j = 0; j < grid.GetSystemCount(); ++j) grid.GetSystem(j)->SetWidth(6000 + (j * 7919) % 9000);
        CPageFormatList formats = f.part->GetPageFormats();
        Pages pages;
        // The last argument holds the first changed bar and the bar after whose placement the pass
        // may stop. Nothing is laid out yet, so the first is -1; a -1 in the second place runs to
        // the end.
        grid.Paginate(pages, formats, false, false, false, false, {-1, c.lastBar});
        if (c.lastBar >= 0) {
            ASSERT_FALSE(pages.empty());
            EXPECT_GE(pages.back()->GetLine(pages.back()->GetLineCount() - 1)->GetLastSystem()->GetIndex(), c.lastBar);
            // The first pass must really stop before the last bar, or the second pass would have
            // nothing left to go on with.
            EXPECT_LT(pages.back()->GetLine(pages.back()->GetLineCount() - 1)->GetLastSystem()->GetIndex(), grid.GetSystemCount() - 1);
        }
        if (c.changed >= 0) grid.GetSystem(c.changed)->SetWidth(c.width);
        // Works on the pages left by the first pass. Without a changed bar it passes the bar
        // count, 60, an index past the last bar, so that no existing line counts as reached by a
        // change.
        grid.Paginate(pages, formats, false, false, false, false, {c.changed >= 0 ? c.changed : grid.GetSystemCount(), -1});
        CPageFormatList wholeFormats = f.part->GetPageFormats();
        Pages whole;
        // The reference starts from an empty page list with its own copy of the formats, so
        // nothing of the two partial passes can reach it.
        grid.Paginate(whole, wholeFormats, false, false, false, false);
        ASSERT_GE(whole.size(), 3u);
        EXPECT_EQ(shape(pages), shape(whole));
    }
}

// ---------------------------------------------------------------------------------------------
// Beams

TEST(PartEditBeams, BeamingASelectionMakesOneBeamAndBeamingItAgainRemovesIt)
{
    // Three eighth chords of voice 0 and one quarter chord in one measure.
    StaffSpecOfTest spec{1};
    spec.edit = [](MeasureSpec& m, int) { m.chunks = {600, 610, 620, 630}; };
    spec.extra = [](CQsnWriteStream& w) {
        for (int i = 0; i < 4; ++i) {
            const DWORD event = 600 + 10 * static_cast<DWORD>(i);
            WriteVertRecord(w, {event, MeasureId(0), 0x400 + 0x1000 * i, {event + 1}});
            StemSpec stem{{event, 0}};
            // Kind 5 makes the first three chords eighths and kind 4 makes the last a quarter. The
            // quarter is selected too, but must stay out of the beam.
            stem.duration.kind = i < 3 ? 5 : 4;
            WriteStemRecord(w, event + 1, stem);
        }
    };
    Fixture f(spec);
    ASSERT_NE(f.part, nullptr);
    std::vector<CStemChunk*> stems;
    for (int i = 0; i < 4; ++i) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(f.Cell(0).GetChunk(i));
        ASSERT_NE(event, nullptr);
        stems.push_back(dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0)));
        ASSERT_NE(stems.back(), nullptr);
    }
    auto selectAll = [&] { for (CStemChunk* s : stems) s->Select(); };
    selectAll();
    f.part->BeamSelection(f.t);
    ASSERT_NE(stems[0]->GetBeam(), nullptr);
    EXPECT_EQ(stems[0]->GetBeam()->GetMemberCount(), 3);
    EXPECT_EQ(stems[2]->GetBeam(), stems[0]->GetBeam());
    EXPECT_EQ(stems[3]->GetBeam(), nullptr);
    // Beaming clears the selection, so each later step has to select its chords again and can
    // choose fewer of them.
    EXPECT_FALSE(stems[0]->IsSelected());
    EXPECT_EQ(f.Staff().GetSpanningCount(), 1);
    // The three chords of the beam, selected again, lose it.
    for (int i = 0; i < 3; ++i) stems[static_cast<size_t>(i)]->Select();
    f.part->BeamSelection(f.t);
    for (CStemChunk* s : stems) EXPECT_EQ(s->GetBeam(), nullptr);
    EXPECT_EQ(f.Staff().GetSpanningCount(), 0);
    // A lone member left in a beam goes even when it is not selected.
    selectAll();
    f.part->BeamSelection(f.t);
    stems[1]->Select();
    stems[2]->Select();
    // Takes out just the selected chords 1 and 2, so the beam stays behind with chord 0 as its
    // only member, which is the state DropLoneBeams has to clear.
    f.Staff().UnbeamSelection(f.t);
    ASSERT_NE(stems[0]->GetBeam(), nullptr);
    f.Staff().DropLoneBeams(f.t);
    EXPECT_EQ(stems[0]->GetBeam(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Staves and bracketing

namespace {

// Writes one staff for each entry of `grouping`, with two bars, and loads the part.
std::unique_ptr<CPart> LoadGroupedStaves(const std::vector<DWORD>& grouping)
{
    RegisterGridCreators();
    CQsnWriteStream w;
    WriteGridPart(w, grouping, {{}, {}}, [](CQsnWriteStream&) {});
    return LoadPart(w);
}

std::vector<DWORD> Grouping(const CPart& part)
{
    std::vector<DWORD> flags;
    for (int s = 0; s < part.GetGrid()->GetStaffCount(); ++s) flags.push_back(part.GetGrid()->GetStaff(s)->GetGroupingFlags());
    return flags;
}

} // namespace

TEST(PartEditStaves, InsertedStaffHasHiddenMeasuresAndJoinsTheModelsGroup)
{
    struct Row {
        const char* name;
        int index;
        int model;   // -1: none
        std::vector<DWORD> expected;
    };
    // In these flags 0x10 marks a member of a group, 0x20 its beginning and 0x40 its end. A staff
    // put below the model 0x50 becomes the new end, and the model drops to 0x10. Put above the
    // model 0x30 it becomes the new beginning. Without a model it gets 7 and the group is
    // unchanged.
    const Row rows[] = {
        {"below the model", 2, 1, {0x30, 0x10, 0x50}},
        {"above the model", 0, 0, {0x30, 0x10, 0x50}},
        {"without a model", 2, -1, {0x30, 0x50, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto part = LoadGroupedStaves({0x30, 0x50});
        ASSERT_NE(part, nullptr);
        DWORD counter = 5000;
        COperationTransaction t(nullptr, nullptr, &counter);
        const CStaff* model = row.model < 0 ? nullptr : part->GetGrid()->GetStaff(row.model);
        CStaff* staff = part->InsertStaff(t, row.index, CStaff::KIND_MAIN, model);
        ASSERT_NE(staff, nullptr);
        EXPECT_EQ(staff->GetIndex(), row.index);
        ASSERT_EQ(staff->GetMeasureCount(), 2);
        for (int j = 0; j < 2; ++j) {
            ASSERT_NE(staff->GetMeasure(j), nullptr);
            EXPECT_FALSE(staff->GetMeasure(j)->IsVisible());
            // A measure is reachable both through its staff and through its bar, and the two ways
            // must lead to the same object; otherwise the bar would still show the old order of
            // staves.
            EXPECT_EQ(part->GetGrid()->GetSystem(j)->GetMeasure(row.index), staff->GetMeasure(j));
        }
        EXPECT_EQ(Grouping(*part), row.expected);
    }
}

TEST(PartEditStaves, RefreshBracketingAddsTheMissingBeginAndEndMarks)
{
    auto part = LoadGroupedStaves({0x10, 0x10, 0});
    ASSERT_NE(part, nullptr);
    DWORD counter = 5000;
    COperationTransaction t(nullptr, nullptr, &counter);
    part->RefreshBracketing(t);
    // The first two staves are members without a beginning or an end, so the first gains 0x20 and
    // the second 0x40. The third belongs to no group and stays 0.
    EXPECT_EQ(Grouping(*part), (std::vector<DWORD>{0x30, 0x50, 0}));
}

}  // namespace part_edit_test

// Staves and measures in the grid: their records, the ownership checks after linking, the repairs
// after loading, key and clef relinking, names, grouping, ossia staves and measure parameters.
#include "platform/core/MessageBox.h"
#include "tests/platform/core/BoxText.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/VoiceInstrument.h"

#include "PartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace staff_measure_test {

namespace {

using namespace part_records;

constexpr int kSharps = CKeySignatureChunk::kSharps;
constexpr int kFlats = CKeySignatureChunk::kFlats;

// Measure 1 of bar 2 gets 1000 + 20 + 1 = 1021. The ids stay distinct only up to ten staves: staff
// 10 of bar 0 would get 1010, the id of staff 0 in bar 1.
DWORD MeasureId(int j, int s) { return 1000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(s); }
DWORD StaffId(int s) { return 10 + static_cast<DWORD>(s); }

// A part (id 1) of `staves` staves (ids 10 + s) and `bars` bars (ids 100 + j, barlines 200 + j)
// with every measure (1000 + 10 j + s) in the order a save writes them; `edit` may change the
// staff and measure records, `extra` adds records at the end.
struct GridSpec {
    // The tests fill this struct by position, as in {1, 2, nullptr, ...}, so the order of the
    // members is part of its use; a new one belongs at the end.
    int staves = 1;
    int bars = 1;
    std::function<void(StaffSpec&)> editStaff = nullptr;
    // Called when the record's ids are already filled in and just before it is written, so an edit
    // can overwrite the bar or staff a measure names and so break a link on purpose.
    std::function<void(MeasureSpec&, int j, int s)> editMeasure = nullptr;
    // Runs after the whole grid is written. Besides adding clefs and keys it can write a record
    // again under an id already used, which is how several cases below damage a bar.
    std::function<void(CQsnWriteStream&)> extra = nullptr;
};

// For one staff and two bars the ids come out as part 1, staff 10, barline 200, bar 100, measure
// 1000, barline 201, bar 101, measure 1010, barline 202.
void WriteGrid(CQsnWriteStream& w, const GridSpec& g)
{
    std::vector<DWORD> staffIds;
    std::vector<DWORD> barIds;
    for (int s = 0; s < g.staves; ++s) staffIds.push_back(StaffId(s));
    for (int j = 0; j < g.bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    WritePartRecord(w, 1, "P", staffIds, barIds);
    for (int s = 0; s < g.staves; ++s) {
        StaffSpec staff{StaffId(s), s};
        for (int j = 0; j < g.bars; ++j) staff.measures.push_back(MeasureId(j, s));
        if (g.editStaff) g.editStaff(staff);
        WriteStaffRecord(w, 1, staff);
    }
    // The opening barline has no bar on its left, hence the 0, and so n bars need n + 1 barlines.
    // It is written before the loop because the loop writes only the barline that closes each bar.
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < g.bars; ++j) {
        const DWORD id = 100 + static_cast<DWORD>(j);
        BarSpec bar{id, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        for (int s = 0; s < g.staves; ++s) bar.measures.push_back(MeasureId(j, s));
        WriteBarRecord(w, 1, bar);
        for (int s = 0; s < g.staves; ++s) {
            MeasureSpec m{MeasureId(j, s), id, StaffId(s)};
            if (g.editMeasure) g.editMeasure(m, j, s);
            WriteMeasureRecord(w, m);
        }
        // Neighbouring bars share this barline: with two bars, 201 stands between 100 and 101, and
        // 202 has 101 on its left and 0 on its right since nothing follows.
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), id, j + 1 < g.bars ? id + 1 : 0});
    }
    if (g.extra) g.extra(w);
}

// Gives null when the load is refused, which is what the damage cases look for; the other tests
// check for it before they use the part.
std::unique_ptr<CPart> LoadGrid(const GridSpec& g, WORD version = QSN_CURRENT_VERSION)
{
    CQsnWriteStream w;
    WriteGrid(w, g);
    return LoadPart(w, version);
}

// Two parts are compared through these bytes, both to show that a round trip loses nothing and
// that a call which should do nothing left the part as it was.
std::vector<BYTE> SavedPart(CPart& part)
{
    CQsnWriteStream w;
    part.Save(w, false);
    return w.GetBytes();
}

// The bar comes first and the staff second, as in MeasureId. The cell is looked up in the bar, so
// the answer is null after the bar has lost its measure.
CMeasure* MeasureAt(const CPart& part, int j, int s) { return part.GetGrid()->GetSystem(j)->GetMeasure(s); }

// Every cell is held by its bar and its staff and points back to both.
void ExpectWholeCells(const CPart& part)
{
    // The ASSERT macros leave only this helper when they fail, not the test that called it; the
    // test goes on with its own checks.
    const CSystemManager* grid = part.GetGrid();
    for (int s = 0; s < grid->GetStaffCount(); ++s) {
        const CStaff* staff = grid->GetStaff(s);
        ASSERT_NE(staff, nullptr);
        EXPECT_EQ(staff->GetIndex(), s);
        // A staff with a slot too many or too few is caught here, before the slots are compared.
        // The number of measures a bar holds is not compared, so surplus ones at a bar's end have
        // to be checked by the caller.
        ASSERT_EQ(staff->GetMeasureCount(), grid->GetSystemCount());
        for (int j = 0; j < grid->GetSystemCount(); ++j) {
            const CMeasure* m = grid->GetSystem(j)->GetMeasure(s);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(staff->GetMeasure(j), m);
            EXPECT_EQ(m->GetStaff(), staff);
            EXPECT_EQ(m->GetSystem(), grid->GetSystem(j));
        }
    }
}

class StaffMeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The creators have to be registered before any test loads its records.
        RegisterGridCreators();
        // The message box service is one object shared by the whole test program, so a box left
        // over from another test would upset the count of shown boxes.
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override { CMessageBoxService::Instance().ClearShown(); }
};

// ---------------------------------------------------------------------------------------------
// Ownership checks after linking

TEST_F(StaffMeasureTest, DamagedOwnershipFailsTheLoad)
{
    struct Case {
        const char* name;
        GridSpec grid;
    };
    // Each case takes a grid that would load and breaks one relation. In the first, bar 101 is
    // written a second time with measure 1000, which bar 100 lists already, so one measure would
    // have two owners.
    const Case cases[] = {
        {"measure listed by two bars",
         {1, 2, nullptr, nullptr, [](CQsnWriteStream& w) { WriteBarRecord(w, 1, {101, 201, 202, 0, 0, {MeasureId(0, 0)}}); }}},
        {"measure id listed twice by a bar",
         {2, 1, nullptr, nullptr, [](CQsnWriteStream& w) { WriteBarRecord(w, 1, {100, 200, 201, 0, 0, {1000, 1000}}); }}},
        {"measure id listed twice by a staff",
         {1, 2, [](StaffSpec& s) { s.measures = {1000, 1000}; }}},
        {"element id listed twice by a measure",
         {1, 1, nullptr, [](MeasureSpec& m, int, int) { m.chunks = {500, 500}; },
          [](CQsnWriteStream& w) { WriteClefRecord(w, 500, 1000, 0, CLEF_TREBLE); }}},
        {"barline at both ends of one bar",
         {1, 1, nullptr, nullptr, [](CQsnWriteStream& w) { WriteBarRecord(w, 1, {100, 200, 200, 0, 0, {1000}}); }}},
        {"measure naming another bar",
         {1, 2, nullptr, [](MeasureSpec& m, int j, int) { if (j == 0) m.bar = 101; }}},
        {"measure naming another staff",
         {2, 1, nullptr, [](MeasureSpec& m, int, int s) { m.staff = StaffId(1 - s); }}},
        {"staff slot naming another bar's measure",
         {1, 2, [](StaffSpec& s) { s.measures = {MeasureId(1, 0), MeasureId(0, 0)}; }}},
        {"key signature begun by two measures",
         {1, 2, nullptr, [](MeasureSpec& m, int, int) { m.key = 600; },
          [](CQsnWriteStream& w) { WriteKeyRecord(w, 600, kSharps, 2); }}},
        {"more measures in a bar than staves",
         {1, 1, nullptr, nullptr, [](CQsnWriteStream& w) {
              // The grid has one staff, but the bar now lists two measures. The second has a
              // proper record that names bar 100 and staff 10, so only the surplus can be the
              // reason for refusing it.
              WriteBarRecord(w, 1, {100, 200, 201, 0, 0, {1000, 1001}});
              WriteMeasureRecord(w, {1001, 100, StaffId(0)});
          }}},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadGrid(c.grid), nullptr) << c.name;
}

TEST_F(StaffMeasureTest, DamagedOwnershipGivesFileCorruptedThroughTheScoreLoad)
{
    // The bytes of a score that lists part 1, up to the part's records.
    CScoreModelDocumentData source;
    // The head of the file comes from a real save, so only the part's own records are made up by
    // hand.
    CScore original;
    original.SetDocument(&source);
    ASSERT_TRUE(original.InsertPartAt(0, 1, 7, 100, 1100, 200, 201));
    std::vector<BYTE> bytes = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(partHead), std::end(partHead));
    // A record starts with its tag, and its id stands in bytes 6 to 9, highest byte first. A hit
    // on the letters with another id is skipped, so that the cut falls at the record of part 1.
    while (at != bytes.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, bytes.end(), std::begin(partHead), std::end(partHead));
    ASSERT_NE(at, bytes.end());
    // The score's own records before this point stay, among them the list that asks for part 1.
    // The hand-written records then take the place of what was cut off.
    bytes.erase(at, bytes.end());

    CQsnWriteStream w;
    // The same damage as in the first case above: bar 101 claims measure 1000, which belongs to
    // bar 100.
    WriteGrid(w, {1, 2, nullptr, nullptr, [](CQsnWriteStream& x) { WriteBarRecord(x, 1, {101, 201, 202, 0, 0, {1000}}); }});
    const std::vector<BYTE> records = w.GetBytes();
    bytes.insert(bytes.end(), records.begin(), records.end());
    CScoreModelDocumentData doc;
    CScore score;
    EXPECT_FALSE(LoadScore(score, doc, bytes));
    ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
    EXPECT_EQ(BoxFirstLine(CMessageBoxService::Instance().Shown()[0].text), CString("File corrupted"));
    // A refused load must leave no half-read part behind in the score.
    EXPECT_EQ(score.GetPartCount(), 0);
}

TEST_F(StaffMeasureTest, AnElementOfAnotherMeasureIsNotTaken)
{
    // Both measures list clef 500, whose record names the second.
    auto part = LoadGrid({1, 2, nullptr, [](MeasureSpec& m, int, int) { m.chunks = {500}; },
                          [](CQsnWriteStream& w) { WriteClefRecord(w, 500, MeasureId(1, 0), 0, CLEF_BASS); }});
    // Unlike a measure with two owners, this does not fail the load: the clef's own record
    // decides, the first measure drops the id, and the second keeps it.
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(MeasureAt(*part, 0, 0)->GetChunkCount(), 0);
    ASSERT_EQ(MeasureAt(*part, 1, 0)->GetChunkCount(), 1);
    EXPECT_EQ(MeasureAt(*part, 1, 0)->GetChunk(0)->GetMeasure(), MeasureAt(*part, 1, 0));
}

// ---------------------------------------------------------------------------------------------
// Repairs after loading

TEST_F(StaffMeasureTest, MissingMeasuresAndStavesAreFilled)
{
    // Staff 11 has no record; bar 101 lists no measure of staff 10 and the staff lists one slot.
    CQsnWriteStream w;
    WritePartRecord(w, 1, "P", {10, 11}, {100, 101});
    // The only staff record written, although the part lists staff 11 as well; its measure list is
    // one slot short for two bars.
    WriteStaffRecord(w, 1, {10, 0, {1000}});
    WriteBarlineRecord(w, 1, {200, 0, 100});
    WriteBarRecord(w, 1, {100, 200, 201, 0, 0, {1000}});
    WriteMeasureRecord(w, {1000, 100, 10});
    WriteBarlineRecord(w, 1, {201, 100, 101});
    // Id 7777 has no record anywhere, so the bar's only entry leads to nothing and has to be
    // treated as an empty cell.
    WriteBarRecord(w, 1, {101, 201, 202, 0, 0, {7777}});
    WriteBarlineRecord(w, 1, {202, 101, 0});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    ExpectWholeCells(*part);
    EXPECT_TRUE(MeasureAt(*part, 0, 0)->IsVisible());
    // Only the cell of bar 0 and staff 0 had a record. The three made up to complete the
    // two-by-two grid stay hidden, so that they can be told from stored ones.
    for (auto [j, s] : {std::pair{1, 0}, {0, 1}, {1, 1}}) EXPECT_FALSE(MeasureAt(*part, j, s)->IsVisible()) << j << s;
    // The filled grid saves and loads as it is.
    const auto saved = SavedPart(*part);
    CQsnWriteStream again;
    again.WriteBytes(saved.data(), saved.size());
    auto reloaded = LoadPart(again);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(SavedPart(*reloaded), saved);
}

TEST_F(StaffMeasureTest, FillMissingMeasuresTakesTheBarsMeasureOrMakesAHiddenOne)
{
    // The key of three flats begins in bar 0 and so is in force in bar 2, where a measure will be
    // missing.
    auto part = LoadGrid({1, 3, nullptr, [](MeasureSpec& m, int j, int) { if (j == 0) m.key = 600; },
                          [](CQsnWriteStream& w) { WriteKeyRecord(w, 600, kFlats, 3); }});
    ASSERT_NE(part, nullptr);
    CStaff* staff = part->GetGrid()->GetStaff(0);
    CSystem* bar2 = part->GetGrid()->GetSystem(2);
    CMeasure* kept = staff->GetMeasure(1);
    // Only the staff's slot is emptied; bar 1 still holds the measure, so `kept` stays valid and
    // can be compared after the repair.
    staff->TakeMeasure(1, true);
    std::unique_ptr<CMeasure> gone = bar2->TakeMeasure(0);
    // The staff's slot has to be cleared before the measure is freed on the next line, or it would
    // be left pointing to freed memory.
    staff->TakeMeasure(2, true);
    gone.reset();
    // Slot 1 is filled with the measure that bar 1 still holds. For slot 2 the bar has none
    // either, so a new one is made and entered in both the bar and the staff.
    staff->FillMissingMeasures();
    EXPECT_EQ(staff->GetMeasure(1), kept);
    CMeasure* made = staff->GetMeasure(2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(bar2->GetMeasure(0), made);
    EXPECT_FALSE(made->IsVisible());
    // The new measure carries the key in force.
    ASSERT_NE(made->GetKeySignature(), nullptr);
    EXPECT_EQ(made->GetKeySignature()->GetCount(), 3);
    ExpectWholeCells(*part);
}

// ---------------------------------------------------------------------------------------------
// Save and load of staves, measures, clefs and keys

GridSpec RichGrid()
{
    // The shared sample for the round trip and the marked save: staff 0 changes its key in bar 2
    // and has several clefs there, while staff 1 is a tablature staff with a name and grouping of
    // its own.
    GridSpec g{2, 3};
    g.editStaff = [](StaffSpec& s) {
        if (s.index == 1) {
            s.name = "Lute";
            s.abbreviation = "Lt.";
            s.grouping = 0x111;
            s.instrumentTemplate = 3;
        }
    };
    g.editMeasure = [](MeasureSpec& m, int j, int s) {
        if (s == 0 && j == 0) {
            m.key = 600;
            m.chunks = {500};
        }
        if (s == 0 && j == 2) {
            m.key = 601;
            // This order differs both from the ids and from the positions, so the order after
            // loading shows which of the three was used.
            m.chunks = {502, 501, 503};
        }
        if (s == 1 && j == 0) {
            m.chunks = {510};
            m.lineCount = 6;
        }
    };
    g.extra = [](CQsnWriteStream& w) {
        WriteClefRecord(w, 500, MeasureId(0, 0), 0, CLEF_TREBLE);
        // Three clefs, two at the same position: the id list's order stays.
        WriteClefRecord(w, 502, MeasureId(2, 0), 0x4000, CLEF_ALTO);
        WriteClefRecord(w, 501, MeasureId(2, 0), 0x4000, CLEF_BASS);
        WriteClefRecord(w, 503, MeasureId(2, 0), 0x2000, CLEF_TENOR);
        WriteClefRecord(w, 510, MeasureId(0, 1), 0, CLEF_TABLATURE, {40, 45, 50});
        WriteKeyRecord(w, 600, kSharps, 2);
        // The last argument turns off the courtesy flag. The round trip checks it on the reloaded
        // part, since a value that differs from the usual true would show if it were lost.
        WriteKeyRecord(w, 601, kFlats, 3, false);
    };
    return g;
}

TEST_F(StaffMeasureTest, StavesMeasuresClefsAndKeysSaveAndLoadTheSameStructure)
{
    auto part = LoadGrid(RichGrid());
    ASSERT_NE(part, nullptr);
    ExpectWholeCells(*part);
    const CStaff* lute = part->GetGrid()->GetStaff(1);
    EXPECT_EQ(lute->GetOwnName(), CString("Lute"));
    EXPECT_EQ(lute->GetGroupingFlags(), 0x111u);
    EXPECT_TRUE(lute->IsTablature());
    // Keys: 2 sharps in bars 0 and 1, 3 flats from bar 2, chained.
    const CMeasure* m0 = MeasureAt(*part, 0, 0);
    const CMeasure* m1 = MeasureAt(*part, 1, 0);
    const CMeasure* m2 = MeasureAt(*part, 2, 0);
    ASSERT_NE(m0->GetKeySignature(), nullptr);
    // Bar 1 stores no key of its own and shares the very object of bar 0; OwnsKeySignature tells
    // the measure where the key begins from those it merely reaches.
    EXPECT_EQ(m1->GetKeySignature(), m0->GetKeySignature());
    EXPECT_TRUE(m0->OwnsKeySignature());
    EXPECT_FALSE(m1->OwnsKeySignature());
    ASSERT_NE(m2->GetKeySignature(), nullptr);
    EXPECT_EQ(m0->GetKeySignature()->GetNextKey(), m2->GetKeySignature());
    EXPECT_EQ(m2->GetKeySignature()->GetPrevKey(), m0->GetKeySignature());
    // Going from two sharps to three flats, the two sharps of the old key have to be cancelled,
    // which takes two naturals.
    EXPECT_EQ(m2->GetKeySignature()->GetNaturalCount(), 2);
    // Three measures have a key in force, but only the two places where one begins are counted.
    EXPECT_EQ(part->GetGrid()->GetStaff(0)->GetKeySignatureCount(), 2);
    // Clefs: sorted by position, equal positions in the list's order.
    std::vector<DWORD> order;
    for (int i = 0; i < m2->GetChunkCount(); ++i) order.push_back(m2->GetChunk(i)->GetId());
    // Clef 503 stands at 0x2000 and comes first. 502 and 501 share 0x4000, and 502 stays ahead
    // because the measure listed it first.
    EXPECT_EQ(order, (std::vector<DWORD>{503, 502, 501}));
    // Bar 1 has no clef of its own, so the treble clef of bar 0 passes through it into bar 2.
    // There 501 is the last in order and becomes the end clef.
    EXPECT_EQ(m1->GetStartClef(), m0->GetStartClef());
    EXPECT_EQ(m2->GetStartClef(), m0->GetEndClef());
    EXPECT_EQ(m2->GetEndClef()->GetId(), 501u);
    EXPECT_EQ(static_cast<const CClefChunk*>(MeasureAt(*part, 0, 1)->GetChunk(0))->GetTabStringPitch(2), 50);

    const auto saved = SavedPart(*part);
    CQsnWriteStream again;
    again.WriteBytes(saved.data(), saved.size());
    auto reloaded = LoadPart(again);
    ASSERT_NE(reloaded, nullptr);
    ExpectWholeCells(*reloaded);
    EXPECT_EQ(SavedPart(*reloaded), saved);
    const CMeasure* r2 = MeasureAt(*reloaded, 2, 0);
    order.clear();
    for (int i = 0; i < r2->GetChunkCount(); ++i) order.push_back(r2->GetChunk(i)->GetId());
    EXPECT_EQ(order, (std::vector<DWORD>{503, 502, 501}));
    EXPECT_FALSE(r2->GetKeySignature()->IsCourtesy());
}

TEST_F(StaffMeasureTest, ScoresWithStavesMeasuresClefsAndKeysSaveLoadAndSaveTheSameBytes)
{
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    // The last five numbers differ between the two parts, because the ids of both end up in one
    // file and must not clash.
    ASSERT_TRUE(score.InsertPartAt(0, 1, 7, 100, 1100, 200, 201));
    ASSERT_TRUE(score.InsertPartAt(1, 2, 8, 101, 1101, 202, 203));
    CMeasure* m = score.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
    // The model only describes the clef wanted. The clef standing in the measure gets the id 900
    // given in the call, while the model has id 0.
    CClefChunk model(0);
    model.SetKind(CLEF_BASS);
    ASSERT_NE(m->CreateStartClef(model, 900), nullptr);
    ASSERT_NE(m->ChangeKeySignature(nullptr, 4, kSharps, false), nullptr);
    const auto first = SaveScore(score);
    CScoreModelDocumentData doc2;
    CScore second;
    ASSERT_TRUE(LoadScore(second, doc2, first));
    ASSERT_EQ(second.GetPartCount(), 2);
    const CMeasure* loaded = second.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(loaded->GetStartClef(), nullptr);
    EXPECT_EQ(loaded->GetStartClef()->GetKind(), CLEF_BASS);
    ASSERT_NE(loaded->GetKeySignature(), nullptr);
    EXPECT_EQ(loaded->GetKeySignature()->GetCount(), 4);
    const auto again = SaveScore(second);
    CScoreModelDocumentData doc3;
    CScore third;
    ASSERT_TRUE(LoadScore(third, doc3, again));
    // Equality is asked from the second save on: the bytes written from a loaded score must come
    // back unchanged after one more load.
    EXPECT_EQ(SaveScore(third), again);
}

TEST_F(StaffMeasureTest, MarkedSaveAlwaysWritesTheStartClefStandingInTheMeasure)
{
    auto part = LoadGrid(RichGrid());
    ASSERT_NE(part, nullptr);
    CSystemManager* grid = part->GetGrid();
    // Only the sequence of record tags is compared, which shows what a marked save includes
    // without depending on the contents of the records.
    auto tagsOf = [&]() {
        CQsnWriteStream out;
        grid->SaveSystems(out, true);
        return RecordTags(out);
    };
    const DWORD B = TAG_BRLN, S = TAG_SYST, M = TAG_MEAS, C = TAG_CLEF;
    grid->SetMarked(FALSE);
    // With no mark set, the two measures of bar 0 still bring their clefs, which stand at position
    // 0. The three clefs of staff 0 in bar 2 stand further inside and are left out.
    EXPECT_EQ(tagsOf(), (std::vector<DWORD>{B, S, M, C, M, C, B, S, M, M, B, S, M, M, B}));
    // A marked clef inside a measure is written after it; nothing selected marks no bar.
    MeasureAt(*part, 2, 0)->GetChunk(2)->SetMarked(TRUE);
    EXPECT_EQ(tagsOf(), (std::vector<DWORD>{B, S, M, C, M, C, B, S, M, M, B, S, M, C, M, B}));
    grid->MarkSelected();
    EXPECT_FALSE(grid->GetSystem(0)->IsMarked());
    EXPECT_FALSE(MeasureAt(*part, 0, 0)->IsMarked());
    // Selecting one clef is enough to mark its measure and its bar, while a neighbouring bar
    // without a selection stays unmarked.
    MeasureAt(*part, 2, 0)->GetChunk(0)->Select();
    grid->MarkSelected();
    EXPECT_TRUE(MeasureAt(*part, 2, 0)->IsMarked());
    EXPECT_TRUE(grid->GetSystem(2)->IsMarked());
    EXPECT_FALSE(grid->GetSystem(1)->IsMarked());
}

TEST_F(StaffMeasureTest, MeasureRecordGates)
{
    struct Case {
        WORD version;
        int verticalPosition;
        int firstLine;
        int lineCount;
        int hiddenLines;
    };
    // The versions stand in pairs on both sides of each change: 517 and 518, 575 and 576, 579 and
    // 580. Where a field is not in the record, the row holds the measure's default, such as five
    // lines with none hidden.
    const Case cases[] = {
        {517, 0x87FF900, 0x8000, 5, 0},
        {518, 0x1234, 0x8000, 5, 0},
        {575, 0x1234, 0x8000, 5, 0},
        {576, 0x1234, 32770, 3, 0},
        {579, 0x1234, 32770, 3, 0},
        {580, 0x1234, 32770, 3, 2},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        // The fields are written one by one because their number depends on the version. Up to the
        // staff space, and from the two bytes of 0xFFFF on, the layout is the same in the tested
        // versions.
        w.BeginRecord(TAG_MEAS, 1000);
        w.Write(100, 4);
        w.Write(10, 4);
        w.Write(0, 4);
        w.Write(11, 4);
        w.Write(22, 4);
        w.Write(0xFFF0, 2);   // staff space: 16 bits, unsigned
        if (c.version >= 518) w.Write(0x1234, 4);
        if (c.version >= 576) {
            w.Write(32770, 4);
            w.Write(3, 4);
        }
        if (c.version >= 580) w.Write(2, 4);
        w.Write(0xFFFF, 2);
        w.Write(7, 1);   // any non-zero byte is true
        w.Write(1, 1);
        w.WriteIdList({5, 6});
        w.EndRecord();
        CQsnReadStream r(w, nullptr);
        // The version has to be set before Read, which uses it to decide which fields to expect.
        // The ten bytes skipped below are the record's head.
        r.SetVersion(c.version);
        CMeasure m(0);
        r.Skip(10);
        m.Read(r);
        EXPECT_FALSE(r.IsOverrun()) << c.version;
        EXPECT_EQ(m.GetParam(CMeasure::PARAM_VERTICAL_POSITION), c.verticalPosition) << c.version;
        EXPECT_EQ(m.GetParam(CMeasure::PARAM_FIRST_LINE), c.firstLine) << c.version;
        EXPECT_EQ(m.GetParam(CMeasure::PARAM_LINE_COUNT), c.lineCount) << c.version;
        EXPECT_EQ(m.GetParam(CMeasure::PARAM_HIDDEN_LINES), c.hiddenLines) << c.version;
        // 0xFFF0 must come back as 65520; read as a signed number it would be -16.
        EXPECT_EQ(m.GetParam(CMeasure::PARAM_STAFF_SPACE), 0xFFF0) << c.version;
        EXPECT_TRUE(m.IsVisible());
        EXPECT_TRUE(m.IsRepeatLast());
        // Without the linking step the measure holds its elements as ids only, so no clef records
        // are needed here.
        EXPECT_EQ(m.LinkedIds()[CMeasure::LINK_CHUNKS], (std::vector<DWORD>{5, 6})) << c.version;
        // Ending exactly at the end of the record shows that no field was read too many or left
        // unread. A wrong gate would shift everything after it.
        EXPECT_EQ(r.GetPosition(), w.GetLength()) << c.version;
    }
}

// A staff record of an older version: voice blocks as that version lays them out.
void WriteOldStaffRecord(CQsnWriteStream& w, WORD version)
{
    // One voice block takes 11 bytes in versions 521 to 526. From 527 it takes 15, but the layout
    // changes at 530: a flag comes before the 90, and the 64 after it is gone.
    w.BeginRecord(TAG_STAF, 10);
    w.Write(1, 4);
    w.Write(0, 4);
    // Strings carry no code byte before version 583.
    for (const char* text : {"Viola", "Vla."}) {
        if (version >= 583) w.Write(1, 1);
        w.Write(static_cast<DWORD>(std::strlen(text)), 2);
        w.WriteBytes(text, std::strlen(text));
    }
    w.Write(0x11, 4);
    w.Write(2, 4);
    w.Write(2, 1);
    if (version >= 521) {
        for (int v = 0; v < 4; ++v) {
            w.Write(1, 4);
            w.Write(static_cast<DWORD>(v), 1);
            w.Write(1, 1);
            // Stored as a four-byte two's complement number, so -2 appears as FF FF FF FE, the
            // bytes that the expected blocks below contain.
            w.Write(static_cast<DWORD>(-2), 4);
            w.Write(41, 1);
            if (version >= 530) w.Write(1, 1);   // volume only
            if (version >= 527) {
                w.Write(90, 1);
                if (version < 530) w.Write(64, 1);
                w.Write(1, 1);
                w.Write(0, 1);
            }
        }
    }
    if (version >= 576) {
        // 77 differs from the 33 that the tests put into the stream's default map, so the value
        // read tells which of the two maps was used.
        CDrumMap map;
        map.Set(0, 0, 77);
        map.Write(w);
    }
    w.WriteIdList({1000, 1010});
    w.WriteIdList({});
    w.EndRecord();
}

TEST_F(StaffMeasureTest, StaffRecordGates)
{
    struct Case {
        WORD version;
        std::vector<BYTE> voice1;   // voice 1's block in the current layout
        BYTE drumKey;               // row 0, column 0
    };
    // The part of voice 1's block that is the same from version 521 on: 1 in four bytes, channel
    // 1, locked, -2 halftones and program 41.
    const std::vector<BYTE> head{0, 0, 0, 1, 1, 1, 0xFF, 0xFF, 0xFF, 0xFE, 41};
    auto with = [&](std::vector<BYTE> tail) {
        std::vector<BYTE> b = head;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    CQsnReadStream defaults(CString(), nullptr);
    defaults.GetDefaultDrumMap().Set(0, 0, 33);
    // The byte after the head tells which values follow: 0 for none, 1 for the 90 alone, 3 for 90
    // and 64. Version 520 has no voice blocks, so its row shows the defaults of an untouched
    // voice.
    const Case cases[] = {
        {520, {0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 255, 0, 0, 0}, 33},
        {526, with({0, 0, 0}), 33},
        {528, with({3, 90, 64, 1, 0}), 33},
        {530, with({1, 90, 1, 0}), 33},
        {575, with({1, 90, 1, 0}), 33},
        {576, with({1, 90, 1, 0}), 77},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        WriteOldStaffRecord(w, c.version);
        CQsnReadStream r(w, nullptr);
        r.SetVersion(c.version);
        // Staves from before version 576 carry no drum map and take the stream's default. It has
        // to be set before Read, or the older rows would not find 33.
        r.GetDefaultDrumMap().Set(0, 0, 33);
        r.Skip(10);
        CStaff staff(0);
        staff.Read(r);
        EXPECT_FALSE(r.IsOverrun()) << c.version;
        EXPECT_EQ(r.GetPosition(), w.GetLength()) << c.version;
        EXPECT_EQ(staff.GetOwnName(), CString("Viola")) << c.version;
        EXPECT_EQ(staff.GetKind(), 2) << c.version;
        CQsnWriteStream block;
        // The voice is written out in today's layout, so one comparison of bytes covers its fields
        // at once, whatever layout it was read from.
        WriteVoiceBlock(block, *staff.GetVoiceInstrument(1));
        EXPECT_EQ(block.GetBytes(), c.voice1) << c.version;
        EXPECT_EQ(staff.GetDrumMap().Get(0, 0), c.drumKey) << c.version;
        // The two slots exist as soon as the id list is read; the measures themselves are filled
        // in by a later linking step, which does not run here.
        EXPECT_EQ(staff.GetMeasureCount(), 2) << c.version;
        EXPECT_EQ(staff.LinkedIds()[CStaff::LINK_MEASURES], (std::vector<DWORD>{1000, 1010})) << c.version;
    }
}

// A staff record of each layout read, saved and read again keeps every voice's instrument.
TEST_F(StaffMeasureTest, VoiceInstrumentsRoundTripFromEachRecordLayout)
{
    auto blocks = [](CStaff& staff) {
        std::vector<std::vector<BYTE>> all;
        for (int v = 0; v < CStaff::kVoices; ++v) {
            CQsnWriteStream w;
            WriteVoiceBlock(w, *staff.GetVoiceInstrument(v));
            all.push_back(w.GetBytes());
        }
        return all;
    };
    // One version without voice blocks, one with the 90 and the 64, and one that has the volume
    // flag, the drum map and the code byte before each string.
    for (const WORD version : {WORD{520}, WORD{528}, WORD{585}}) {
        SCOPED_TRACE(version);
        CQsnWriteStream w;
        WriteOldStaffRecord(w, version);
        CQsnReadStream r(w, nullptr);
        r.SetVersion(version);
        r.Skip(10);
        CStaff first(0);
        first.Read(r);
        ASSERT_FALSE(r.IsOverrun());
        // Voice 2 of the layouts with voice blocks: channel 2, locked, -2 halftones, program 41.
        const IVoiceInstrument* voice2 = first.GetVoiceInstrument(2);
        EXPECT_EQ(voice2->GetChannel(), version >= 521 ? 2 : 0);
        EXPECT_EQ(voice2->GetOwnProgram(), version >= 521 ? 41 : VOICE_TEMPLATE_PROGRAM);
        EXPECT_EQ(voice2->IsMuted(), version >= 527);

        CQsnWriteStream saved;
        first.Save(saved, false);
        // No version is set on this stream, because Save writes the current layout and a fresh
        // stream has to read just that.
        CQsnReadStream again(saved, nullptr);
        again.Skip(10);
        CStaff second(0);
        second.Read(again);
        ASSERT_FALSE(again.IsOverrun());
        EXPECT_EQ(again.GetPosition(), saved.GetLength());
        // All the voices are compared, not only voice 2 checked above, and each voice block has
        // its own channel number, so swapped voices would show.
        EXPECT_EQ(blocks(second), blocks(first));
    }
}

// ---------------------------------------------------------------------------------------------
// Names, grouping and ossia staves

TEST_F(StaffMeasureTest, NamesFallBackToTheTemplateAndOssiaStavesAreNamedByKind)
{
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    ASSERT_TRUE(score.InsertPartAt(0, 1, 7, 100, 1100, 200, 201));
    CInstrumentTemplateList& templates = score.GetInstrumentTemplates();
    // Uses the first template if the new score already has one and adds one otherwise; its name
    // and abbreviation are overwritten in both cases.
    const int t = templates.GetCount() > 0 ? 0 : templates.Add();
    templates.SetName(t, CString("Cello"));
    templates.SetAbbreviation(t, CString("Vc."));
    CStaff* staff = score.GetPart(0)->GetGrid()->GetStaff(0);
    staff->SetInstrumentTemplate(t);
    struct Case {
        int kind;
        const char* own;
        const char* ownAbbreviation;
        const char* name;
        const char* abbreviation;
    };
    // On a normal staff its own text wins and an empty one falls back to the template. An ossia
    // staff takes a fixed name from its kind and has no abbreviation, even where texts of its own
    // are stored.
    const Case cases[] = {
        {0, "", "", "Cello", "Vc."},
        {0, "Solo", "S.", "Solo", "S."},
        {1, "Solo", "S.", "Ossia (top)", ""},
        {2, "", "", "Ossia (bottom)", ""},
    };
    for (const Case& c : cases) {
        staff->SetKind(c.kind);
        staff->SetName(CString(c.own));
        staff->SetAbbreviation(CString(c.ownAbbreviation));
        EXPECT_EQ(staff->GetName(), CString(c.name)) << c.kind << c.own;
        EXPECT_EQ(staff->GetAbbreviation(), CString(c.abbreviation)) << c.kind << c.own;
    }
    staff->SetKind(0);
    // "Cello" equals the template's name, so no own name is stored and the staff goes on following
    // the template. "Vlc" differs from "Vc." and is kept as the staff's own.
    staff->ChangeNameAndAbbreviation(nullptr, CString("Cello"), CString("Vlc"));
    EXPECT_TRUE(staff->GetOwnName().IsEmpty());
    EXPECT_EQ(staff->GetOwnAbbreviation(), CString("Vlc"));
    EXPECT_EQ(staff->GetName(), CString("Cello"));
}

TEST_F(StaffMeasureTest, GroupingTruthTable)
{
    struct Case {
        std::vector<DWORD> flags;   // of staves 0..n-1
        int asker;
        int other;
        bool grouped;
    };
    const DWORD G = CStaff::GROUP_GRAND, S = CStaff::GROUP_GRAND_START, E = CStaff::GROUP_GRAND_END;
    // The question depends on the side it is asked from. Going down from staff 0, the asker and
    // the staves in between must not end the group; going up, the asker and the staves in between
    // must not start one.
    const Case cases[] = {
        {{G}, 0, 0, true},
        {{7}, 0, 0, false},
        {{S | G, E | G}, 0, 1, true},
        {{S | G, E | G}, 1, 0, true},
        {{E | G, G}, 0, 1, false},              // the upper ends a group
        {{7, E}, 1, 0, true},                   // the lower's own bits decide
        {{7, S | G}, 1, 0, false},              // the lower starts a group
        {{S | G, G, E | G}, 0, 2, true},
        {{S | G, 7, E | G}, 0, 2, false},       // a staff between is no member
        {{S | G, G | E, G | E}, 0, 2, false},   // a staff between ends a group
        {{G | S, G | S, G | E}, 2, 0, false},   // walking up meets a start
        {{7, 7}, 0, 1, false},
    };
    for (const Case& c : cases) {
        CSystemManager grid;
        // No part and no bars are needed, because the answer comes from the flags of the staves
        // and their places in the grid.
        grid.Prepare(nullptr, 0, 0);
        for (size_t i = 0; i < c.flags.size(); ++i) {
            auto staff = std::make_unique<CStaff>(10 + static_cast<DWORD>(i));
            staff->SetGroupingFlags(c.flags[i]);
            grid.PlaceStaff(static_cast<int>(i), std::move(staff));
        }
        EXPECT_EQ(grid.GetStaff(c.asker)->IsGroupedWith(grid.GetStaff(c.other)), c.grouped)
            << c.asker << "->" << c.other << " of " << c.flags.size();
    }
}

TEST_F(StaffMeasureTest, OssiaStavesAreCountedAroundTheirMainStaff)
{
    CSystemManager grid;
    grid.Prepare(nullptr, 0, 0);
    // Kind 1 lies above its main staff and kind 2 below it. Staves 0, 1 and 3 therefore belong to
    // staff 2, and staff 4 is a second main staff without any.
    const int kinds[] = {1, 1, 0, 2, 0};
    for (int i = 0; i < 5; ++i) {
        auto staff = std::make_unique<CStaff>(10 + static_cast<DWORD>(i));
        staff->SetKind(kinds[i]);
        grid.PlaceStaff(i, std::move(staff));
    }
    const CStaff* main = grid.GetStaff(2);
    EXPECT_EQ(main->CountOssiaAbove(), 2);
    EXPECT_EQ(main->CountOssiaBelow(), 1);
    EXPECT_EQ(main->GetOssiaAbove(0), grid.GetStaff(0));
    // Ossia staves are numbered from the top, so index 1 is the one next to the main staff. An
    // index outside the count gives null.
    EXPECT_EQ(main->GetOssiaAbove(1), grid.GetStaff(1));
    EXPECT_EQ(main->GetOssiaAbove(2), nullptr);
    EXPECT_EQ(main->GetOssiaBelow(0), grid.GetStaff(3));
    EXPECT_EQ(main->GetOssiaBelow(-1), nullptr);
    // -1 says that the staff asked is an ossia itself, which sets it apart from a main staff that
    // has none and answers 0.
    EXPECT_EQ(grid.GetStaff(0)->CountOssiaAbove(), -1);
    EXPECT_EQ(grid.GetStaff(3)->GetOssiaBelow(0), nullptr);
    // The staff directly above is an ossia, but it hangs below staff 2 and so does not count for
    // this one.
    EXPECT_EQ(grid.GetStaff(4)->CountOssiaAbove(), 0);
    // Main staves are numbered among themselves: staff 2 is number 0 and staff 4 number 1, with
    // the ossia staves left out.
    EXPECT_EQ(grid.GetStaff(4)->GetMainIndex(), 1);
    EXPECT_EQ(grid.GetStaff(3)->GetMainIndex(), -1);
}

// ---------------------------------------------------------------------------------------------
// Measure parameters, keys and walks

TEST_F(StaffMeasureTest, CopyParamsScalesBetweenOssiaAndNormalStaves)
{
    auto part = LoadGrid({2, 1, [](StaffSpec& s) { if (s.index == 1) s.kind = 2; }});
    ASSERT_NE(part, nullptr);
    CMeasure* normal = MeasureAt(*part, 0, 0);
    CMeasure* ossia = MeasureAt(*part, 0, 1);
    normal->SetSizes(nullptr, 2000, 1002, 609);
    normal->SetLineCount(1);
    normal->SetVisible(false);
    normal->SetParam(CMeasure::PARAM_HIDDEN_LINES, 4);
    // Towards an ossia the spaces shrink to a quarter, 2000 to 500 and 1002 to 250, and the staff
    // space to three quarters, 609 to 456. Fractions are cut off.
    normal->CopyParamsTo(*ossia, nullptr, false, false);
    EXPECT_EQ(ossia->GetParam(CMeasure::PARAM_SPACE_ABOVE), 500);
    EXPECT_EQ(ossia->GetParam(CMeasure::PARAM_SPACE_BELOW), 250);
    EXPECT_EQ(ossia->GetParam(CMeasure::PARAM_STAFF_SPACE), 456);
    EXPECT_EQ(ossia->GetParam(CMeasure::PARAM_LINE_COUNT), 1);
    EXPECT_EQ(ossia->GetParam(CMeasure::PARAM_FIRST_LINE), 32772);
    EXPECT_EQ(ossia->GetParam(CMeasure::PARAM_HIDDEN_LINES), 0);   // never copied
    EXPECT_TRUE(ossia->IsVisible());                               // not without withVisibility
    // The last argument restricts the copy to sizes and wins over withVisibility, which is also on
    // here: the ossia is visible, yet the normal measure stays hidden.
    ossia->CopyParamsTo(*normal, nullptr, true, true);
    // The way back multiplies 456 by 4/3 and gives 608, not the original 609, because the fraction
    // lost on the way there does not return.
    EXPECT_EQ(normal->GetParam(CMeasure::PARAM_STAFF_SPACE), 608);
    EXPECT_EQ(normal->GetParam(CMeasure::PARAM_SPACE_ABOVE), 2000);
    EXPECT_EQ(normal->GetParam(CMeasure::PARAM_LINE_COUNT), 1);
    EXPECT_FALSE(normal->IsVisible());   // sizes only: no visibility either
    ossia->SetRepeatLast(true);
    ossia->CopyParamsTo(*normal, nullptr, true, false);
    EXPECT_TRUE(normal->IsVisible());
    EXPECT_TRUE(normal->IsRepeatLast());
    // Between two normal staves nothing is scaled.
    CMeasure plain(1);
    normal->SetParam(CMeasure::PARAM_STAFF_SPACE, 609);
    // `plain` belongs to no staff and is treated like a measure of a normal one. 609 would have
    // become 456 if it had been scaled.
    normal->CopyParamsTo(plain, nullptr, false, true);
    EXPECT_EQ(plain.GetParam(CMeasure::PARAM_STAFF_SPACE), 609);
}

TEST_F(StaffMeasureTest, LineCountsAndParameters)
{
    struct Case {
        int n;
        int lines;
        int hidden;
        int visible;
        int firstLine;
    };
    // Two lines are stored as three with the middle one hidden: the mask 2 has only bit 1 set. The
    // first line moves with the count, so that a single line lies 4 above 32768 and six lines
    // start 1 below it.
    const Case cases[] = {{2, 3, 2, 2, 32770}, {1, 1, 0, 1, 32772}, {5, 5, 0, 5, 32768}, {6, 6, 0, 6, 32767}};
    for (const Case& c : cases) {
        CMeasure m(1);
        m.SetLineCount(c.n);
        EXPECT_EQ(m.GetParam(CMeasure::PARAM_LINE_COUNT), c.lines) << c.n;
        EXPECT_EQ(m.GetParam(CMeasure::PARAM_HIDDEN_LINES), c.hidden) << c.n;
        EXPECT_EQ(m.GetVisibleLineCount(), c.visible) << c.n;
        EXPECT_EQ(m.GetParam(CMeasure::PARAM_FIRST_LINE), c.firstLine) << c.n;
    }
    CMeasure m(1);
    // Bits above the line count do not hide anything.
    m.SetParam(CMeasure::PARAM_HIDDEN_LINES, 0x21);
    // 0x21 has bits 0 and 5 set. A new measure has five lines, numbered 0 to 4, so only bit 0
    // hides one and four remain visible.
    EXPECT_EQ(m.GetVisibleLineCount(), 4);
    // Number 7 lies past the last parameter and reads as 0 instead of reaching beyond the stored
    // values.
    EXPECT_EQ(m.GetParam(7), 0);
    m.SetParam(-1, 5);
    // The staff space is saved in 16 bits: it is clamped when set.
    m.SetParam(CMeasure::PARAM_STAFF_SPACE, 70000);
    EXPECT_EQ(m.GetParam(CMeasure::PARAM_STAFF_SPACE), 0xFFFF);
    m.SetParam(CMeasure::PARAM_STAFF_SPACE, -5);
    EXPECT_EQ(m.GetParam(CMeasure::PARAM_STAFF_SPACE), 0);
    m.ScaleSizes(nullptr, 50);
    // The space above was never set on this measure, so 1143 is 50 percent of its default.
    EXPECT_EQ(m.GetParam(CMeasure::PARAM_SPACE_ABOVE), 1143);
}

TEST_F(StaffMeasureTest, MinimumPositionGapNeedsContent)
{
    auto part = LoadGrid({1, 1});
    ASSERT_NE(part, nullptr);
    CSystem* bar = part->GetGrid()->GetSystem(0);
    const CMeasure* m = MeasureAt(*part, 0, 0);
    // The content is what the insets leave of the width: 9000 - 1000 - 0 = 8000. The gap is
    // measured on a scale of 32768 positions across it and rounded down.
    bar->SetWidth(9000);
    bar->SetInsets(1000, 0);
    // (609 x 9 / 8 = 685) / 8000 x 32768 = 2805.76
    EXPECT_EQ(m->GetMinPositionGap(), 2805);
    // The first pair leaves a content width of exactly 0, the second one of -1000. Both must be
    // caught before the division by that width.
    for (auto [left, right] : {std::pair{9000, 0}, {5000, 5000}}) {
        bar->SetInsets(left, right);
        EXPECT_EQ(m->GetMinPositionGap(), CMeasure::kNoContentGap) << left << ' ' << right;
    }
}

TEST_F(StaffMeasureTest, KeySignatureChangesAndRelinking)
{
    auto part = LoadGrid({1, 4});
    ASSERT_NE(part, nullptr);
    CStaff* staff = part->GetGrid()->GetStaff(0);
    CMeasure* m1 = MeasureAt(*part, 1, 0);
    CKeySignatureChunk* key = m1->ChangeKeySignature(nullptr, 2, kSharps, false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(MeasureAt(*part, 0, 0)->GetKeySignature(), nullptr);
    for (int j = 1; j < 4; ++j) EXPECT_EQ(MeasureAt(*part, j, 0)->GetKeySignature(), key) << j;
    EXPECT_TRUE(key->IsCourtesy());
    // Changing to the key in force changes nothing.
    const auto before = SavedPart(*part);
    // Asking for the key already in force returns the existing object. No second signature is made
    // in bar 2, although keepNext is set.
    EXPECT_EQ(MeasureAt(*part, 2, 0)->ChangeKeySignature(nullptr, 2, kSharps, true), key);
    EXPECT_EQ(SavedPart(*part), before);
    EXPECT_EQ(staff->GetKeySignatureCount(), 1);
    // With keepNext the change covers this measure only.
    CKeySignatureChunk* flats = MeasureAt(*part, 2, 0)->ChangeKeySignature(nullptr, 1, kFlats, true);
    ASSERT_NE(flats, nullptr);
    EXPECT_EQ(MeasureAt(*part, 2, 0)->GetKeySignature(), flats);
    ASSERT_NE(MeasureAt(*part, 3, 0)->GetKeySignature(), nullptr);
    // To confine the change to bar 2, the old key has to begin again in bar 3 as a new signature
    // of two sharps. The staff then has three: the sharps, the flat and the sharps once more.
    EXPECT_EQ(MeasureAt(*part, 3, 0)->GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(key->GetNextKey(), flats);
    EXPECT_EQ(flats->GetNextKey(), MeasureAt(*part, 3, 0)->GetKeySignature());
    EXPECT_EQ(staff->GetKeySignatureCount(), 3);
    // With keepNext on the last measure only that measure changes.
    MeasureAt(*part, 3, 0)->ChangeKeySignature(nullptr, 5, kSharps, true);
    // There is no measure after the last one in which the old key could be taken up again, so
    // keepNext adds nothing here.
    EXPECT_EQ(MeasureAt(*part, 3, 0)->GetKeySignature()->GetCount(), 5);
    // Counts beyond the tables are clamped.
    MeasureAt(*part, 0, 0)->ChangeKeySignature(nullptr, 12, kFlats, false);
    EXPECT_EQ(MeasureAt(*part, 0, 0)->GetKeySignature()->GetCount(), 7);
    // Relinking a measure whose key was dropped hands the one in force back.
    CMeasure* m3 = MeasureAt(*part, 3, 0);
    CKeySignatureChunk* own3 = m3->GetKeySignature();
    staff->DestroyKeySignature(own3);
    // Destroying the signature clears the measure's pointer but does not look for a replacement;
    // that is left to the relinking below.
    EXPECT_EQ(m3->GetKeySignature(), nullptr);
    staff->RelinkKeySignatures();
    // The key before bar 3 is the one flat of bar 2. It now reaches the end of the staff, so it
    // has no next key either.
    EXPECT_EQ(m3->GetKeySignature(), flats);
    EXPECT_EQ(flats->GetNextKey(), nullptr);
}

TEST_F(StaffMeasureTest, WalksCrossMeasures)
{
    // Bar 1 has no elements at all, so the walk from clef 500 to 501 has to step over an empty
    // measure.
    auto part = LoadGrid({1, 3, nullptr,
                          [](MeasureSpec& m, int j, int) {
                              if (j == 0) m.chunks = {500};
                              if (j == 2) m.chunks = {501, 502};
                          },
                          [](CQsnWriteStream& w) {
                              WriteClefRecord(w, 500, MeasureId(0, 0), 0, CLEF_TREBLE);
                              WriteClefRecord(w, 501, MeasureId(2, 0), 100, CLEF_BASS);
                              WriteClefRecord(w, 502, MeasureId(2, 0), 200, CLEF_ALTO);
                          }});
    ASSERT_NE(part, nullptr);
    const CStaff* staff = part->GetGrid()->GetStaff(0);
    // Starting from null means starting before the first element of the staff; NextMeasure below
    // follows the same rule.
    const CMeasureChunk* first = staff->FindNextChunk(nullptr, TAG_CLEF);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 500u);
    const CMeasureChunk* second = staff->FindNextChunk(first, TAG_CLEF);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetId(), 501u);
    // Tag 0 stands for any kind of element, while another tag restricts the walk to elements of
    // that kind.
    EXPECT_EQ(staff->FindNextChunk(second, 0)->GetId(), 502u);
    EXPECT_EQ(staff->FindNextChunk(staff->FindNextChunk(second, 0), 0), nullptr);
    EXPECT_EQ(staff->FindPrevChunk(second, TAG_CLEF), first);
    EXPECT_EQ(staff->FindNextChunk(nullptr, TAG_VERT), nullptr);
    EXPECT_EQ(staff->NextMeasure(nullptr), MeasureAt(*part, 0, 0));
    EXPECT_EQ(staff->NextMeasure(MeasureAt(*part, 2, 0)), nullptr);
    EXPECT_EQ(MeasureAt(*part, 1, 0)->GetNextMeasure(), MeasureAt(*part, 2, 0));
    EXPECT_EQ(MeasureAt(*part, 0, 0)->GetPrevMeasure(), nullptr);
    EXPECT_GT(second->GetTimeKey(), first->GetTimeKey());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Deletion without an undo history

namespace {

// The measure takes over the clef and the plain pointer is returned for later checks. Position and
// kind are set first, and the staff is relinked last so that its measures see the new clef. The
// measure must already stand in a staff.
CClefChunk* AddClef(CMeasure& m, DWORD id, int position, int kind)
{
    auto clef = std::make_unique<CClefChunk>(id);
    clef->SetPosition(position);
    clef->SetKind(kind);
    auto* added = static_cast<CClefChunk*>(m.AddChunk(std::move(clef)));
    m.GetStaff()->RelinkClefs();
    return added;
}

// A missing measure and a measure without a key both give -1, so neither can be mistaken for a
// signature with a count of 0.
int KeyCount(const CMeasure* m) { return m && m->GetKeySignature() ? m->GetKeySignature()->GetCount() : -1; }

} // namespace

TEST_F(StaffMeasureTest, DeletingAMeasureDropsTheKeySignatureThatBeginsThere)
{
    // With an undo history the signature is handed to the next measure when it owns none; the
    // undo operations of a later issue record that. Without one it is not handed on.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> keys;   // (bar, sharps) in order of setting
        int deleted;
        int nextBar;
        int nextCount;   // -1: no key in force
        int keysLeft;
    };
    // In the second row bar 0 begins one sharp and bar 1 two. Deleting bar 1 takes its signature
    // away, so bar 2 falls back to one sharp and one signature is left on the staff.
    const Case cases[] = {
        {"the only key goes", {{0, 2}}, 0, 1, -1, 0},
        {"the next measure falls under the key before", {{0, 1}, {1, 2}}, 1, 2, 1, 1},
        {"a next measure with its own key keeps it", {{1, 2}, {2, 3}}, 1, 2, 3, 1},
        {"a measure under a key that begins earlier takes nothing", {{0, 2}}, 1, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto part = LoadGrid({.staves = 1, .bars = 3});
        ASSERT_NE(part, nullptr);
        for (const auto& [bar, count] : c.keys) MeasureAt(*part, bar, 0)->ChangeKeySignature(nullptr, count, kSharps, false);
        CStaff* staff = part->GetGrid()->GetStaff(0);
        MeasureAt(*part, c.deleted, 0)->Delete(nullptr);
        // The cell becomes empty but nothing moves up, so the bar numbers in the table still hold
        // after the deletion.
        EXPECT_EQ(MeasureAt(*part, c.deleted, 0), nullptr);
        EXPECT_EQ(staff->GetMeasure(c.deleted), nullptr);
        EXPECT_EQ(KeyCount(MeasureAt(*part, c.nextBar, 0)), c.nextCount);
        EXPECT_EQ(staff->GetKeySignatureCount(), c.keysLeft);
    }
}

TEST_F(StaffMeasureTest, DeletingAMeasureCarriesItsClefChangeToTheNextMeasure)
{
    auto part = LoadGrid({.staves = 1, .bars = 3});
    ASSERT_NE(part, nullptr);
    AddClef(*MeasureAt(*part, 0, 0), 500, 0, CLEF_TREBLE);
    // The bass clef stands in the middle of bar 1 and is in force from there on. If it simply
    // vanished with the measure, bar 2 would fall back to the treble clef.
    AddClef(*MeasureAt(*part, 1, 0), 501, 0x4000, CLEF_BASS);
    MeasureAt(*part, 1, 0)->Delete(nullptr);
    const CMeasure* next = MeasureAt(*part, 2, 0);
    ASSERT_NE(next->GetStartClef(), nullptr);
    EXPECT_EQ(next->GetStartClef()->GetKind(), CLEF_BASS);
    EXPECT_EQ(next->GetStartClef()->GetMeasure(), next);
    // The clef stood at 0x4000 in its old measure; in the next one it has to apply from the start.
    EXPECT_EQ(next->GetStartClef()->GetPosition(), 0);
}

TEST_F(StaffMeasureTest, ADeletedClefLeavesNoMeasurePointingToIt)
{
    auto part = LoadGrid({.staves = 1, .bars = 3});
    ASSERT_NE(part, nullptr);
    CClefChunk* treble = AddClef(*MeasureAt(*part, 0, 0), 500, 0, CLEF_TREBLE);
    CClefChunk* bass = AddClef(*MeasureAt(*part, 1, 0), 501, 0, CLEF_BASS);
    // Bar 2 only borrows the bass clef from bar 1, so it would be left with a dangling pointer if
    // the deletion cleared nothing but the clef's own measure.
    ASSERT_EQ(MeasureAt(*part, 2, 0)->GetStartClef(), bass);
    EXPECT_TRUE(bass->Delete(nullptr));
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const CMeasure* m = MeasureAt(*part, j, 0);
        EXPECT_EQ(m->GetStartClef(), treble);
        EXPECT_EQ(m->GetEndClef(), treble);
    }
    // The clef knows the measures that refer to it: the one it stands in and the two it now
    // reaches again.
    EXPECT_EQ(treble->GetMeasureRefs(false).size(), 3u);
    EXPECT_EQ(MeasureAt(*part, 1, 0)->GetChunkCount(), 0);
    // The last clef goes too: nothing is left pointing to it.
    EXPECT_TRUE(treble->Delete(nullptr));
    for (int j = 0; j < 3; ++j) EXPECT_EQ(MeasureAt(*part, j, 0)->GetStartClef(), nullptr);
}

TEST_F(StaffMeasureTest, KeyAndClefMoveToAMeasureWithoutTheirOwn)
{
    auto part = LoadGrid({.staves = 2, .bars = 2});
    ASSERT_NE(part, nullptr);
    CMeasure* from = MeasureAt(*part, 0, 0);
    CMeasure* to = MeasureAt(*part, 0, 1);
    from->ChangeKeySignature(nullptr, 3, kFlats, false);
    // Hidden is not the usual state of a clef, so finding it on the other staff shows that more
    // than the kind was carried over.
    AddClef(*from, 500, 0, CLEF_ALTO)->SetHidden(true);
    from->MoveKeyAndClefTo(nullptr, *to);
    EXPECT_EQ(from->GetKeySignature(), nullptr);
    EXPECT_EQ(from->GetChunkCount(), 0);
    ASSERT_NE(to->GetKeySignature(), nullptr);
    EXPECT_TRUE(to->OwnsKeySignature());
    EXPECT_EQ(to->GetKeySignature()->GetCount(), 3);
    EXPECT_EQ(to->GetKeySignature()->GetKind(), kFlats);
    // The key also has to reach the following bar of the receiving staff, not only the measure it
    // was moved to.
    EXPECT_EQ(KeyCount(MeasureAt(*part, 1, 1)), 3);
    ASSERT_NE(to->GetStartClef(), nullptr);
    EXPECT_EQ(to->GetStartClef()->GetKind(), CLEF_ALTO);
    EXPECT_TRUE(to->GetStartClef()->IsHidden());
    EXPECT_EQ(to->GetStartClef()->GetMeasure(), to);
}

TEST_F(StaffMeasureTest, DeletingAMainStaffTakesItsOssiaStavesAndRenumbersTheRest)
{
    auto part = LoadGrid({.staves = 4, .bars = 2});
    ASSERT_NE(part, nullptr);
    CSystemManager* grid = part->GetGrid();
    // Staff 0 becomes an ossia above staff 1 and staff 2 one below it, while staff 3 stays a main
    // staff. Deleting staff 1 must therefore take three of the four.
    grid->GetStaff(0)->SetKind(CStaff::KIND_OSSIA_ABOVE);
    grid->GetStaff(2)->SetKind(CStaff::KIND_OSSIA_BELOW);
    CStaff* last = grid->GetStaff(3);
    // The staff to be deleted gets a key and a clef, so that the deletion also has to deal with
    // what its measures carry.
    MeasureAt(*part, 0, 1)->ChangeKeySignature(nullptr, 2, kSharps, false);
    AddClef(*MeasureAt(*part, 0, 1), 500, 0, CLEF_BASS);
    grid->GetStaff(1)->Delete(nullptr);
    ASSERT_EQ(grid->GetStaffCount(), 1);
    EXPECT_EQ(grid->GetStaff(0), last);
    ExpectWholeCells(*part);
    // ExpectWholeCells looks only at the cells of staves that still exist; leftover measures of
    // the deleted ones would show in this count.
    for (int j = 0; j < 2; ++j) EXPECT_EQ(grid->GetSystem(j)->GetMeasureCount(), 1);
}

TEST_F(StaffMeasureTest, RemovingAStaffFromTheGridListsWhatWent)
{
    auto part = LoadGrid({.staves = 2, .bars = 2});
    ASSERT_NE(part, nullptr);
    CSystemManager* grid = part->GetGrid();
    CStaff* first = grid->GetStaff(0);
    CStaff* second = grid->GetStaff(1);
    MeasureAt(*part, 0, 0)->ChangeKeySignature(nullptr, 1, kSharps, false);
    CClefChunk* clef = AddClef(*MeasureAt(*part, 0, 0), 500, 0, CLEF_TREBLE);
    // These pointers are collected before the removal, because afterwards the grid no longer leads
    // to these objects.
    CScoreObject* m0 = MeasureAt(*part, 0, 0);
    CScoreObject* m1 = MeasureAt(*part, 1, 0);
    CScoreObject* key = MeasureAt(*part, 0, 0)->GetKeySignature();
    CScoreObjectList removed;
    first->RemoveFromGrid(&removed);
    // The order runs bar by bar: the elements of a measure, the measure, then the key that began
    // there, and the staff itself last. The comparison is of pointers, so a different order fails
    // too.
    const CScoreObjectList expected{clef, m0, key, m1, first};
    EXPECT_EQ(removed, expected);
    ASSERT_EQ(grid->GetStaffCount(), 1);
    EXPECT_EQ(grid->GetStaff(0), second);
    ExpectWholeCells(*part);
}

}  // namespace staff_measure_test

// The part with its grid: the part record and its version gates, placing staves and bars by the
// part's id lists, bar records, barline sharing and repair after a load, bar numbering, and
// save-then-load of whole scores.
#include "app/settings/PropertiesOwner.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"

#include "PartRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace part_grid_test {

namespace {

using namespace part_records;

// A sound part of `count` bars: part id 1, staves 7 and 9, bars 100 + j, barlines 200 + j, the
// measure of staff s in bar j 1000 + 10 j + s; records in the order a save writes them.
void WriteSoundPart(CQsnWriteStream& w, int count, const std::vector<int>& multiRests = {})
{
    std::vector<DWORD> bars;
    for (int j = 0; j < count; ++j) bars.push_back(100 + static_cast<DWORD>(j));
    // Bar 2 on staff row 1 gets 1000 + 20 + 1 = 1021. Bar ids run up from 100 and barline ids from
    // 200, so the id ranges stay apart only up to 100 bars; the longest part built here has 40.
    auto measureId = [](int j, int s) { return 1000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(s); };
    WritePartRecord(w, 1, "Flute", {7, 9}, bars);
    for (int s = 0; s < 2; ++s) {
        std::vector<DWORD> measures;
        for (int j = 0; j < count; ++j) measures.push_back(measureId(j, s));
        // The second value is the staff's row, its position in the part's staff list {7, 9}, so it
        // has to agree with the list written in the part record.
        WriteStaffRecord(w, 1, {s == 0 ? 7u : 9u, s, measures});
    }
    // The opening barline is written ahead of the loop because each bar below writes only the
    // barline that closes it. Its 0 says that no bar stands before it.
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < count; ++j) {
        const DWORD id = 100 + static_cast<DWORD>(j);
        // A rest list shorter than the part is allowed: bars past its end get 0, which counts as
        // one plain bar.
        const int rest = j < static_cast<int>(multiRests.size()) ? multiRests[static_cast<size_t>(j)] : 0;
        // Neighbouring bars name the same barline at their common boundary: bar 100 ends at 201
        // and bar 101 starts at 201. That sharing is what the grid has to restore after a load.
        WriteBarRecord(w, 1, {id, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j), rest, 0, {measureId(j, 0), measureId(j, 1)}});
        WriteMeasureRecord(w, {measureId(j, 0), id, 7});
        WriteMeasureRecord(w, {measureId(j, 1), id, 9});
        // The last barline has 0 as the bar after it, mirroring the 0 before the opening one.
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), id, j + 1 < count ? id + 1 : 0});
    }
}

// A page format as files of versions 518 to 577 hold it.
void WriteOldPageFormat(CQsnWriteStream& w, const CPageFormat& f)
{
    // The body carries no field tags, so order and field sizes alone give it meaning. One changed
    // size shifts everything behind it, which the overrun and end checks of the header test would
    // then show.
    w.Write(static_cast<DWORD>(f.GetWidth()), 4);
    w.Write(static_cast<DWORD>(f.GetHeight()), 4);
    for (int m : {f.GetTopMargin(), f.GetBottomMargin(), f.GetLeftMargin(), f.GetRightMargin()})
        w.Write(static_cast<DWORD>(m), 4);
    w.Write(static_cast<DWORD>(f.GetPaperType()), 1);
    w.Write(static_cast<DWORD>(f.GetOrientation()), 1);
    // The name goes out as its length in two bytes and then the bare characters, the same form as
    // the part name in the header test.
    w.Write(static_cast<DWORD>(f.GetName().size()), 2);
    w.WriteBytes(f.GetName().data(), f.GetName().size());
    w.Write(static_cast<DWORD>(f.GetSlot()), 1);
    w.Write(static_cast<DWORD>(f.GetTopOffset()), 4);
    w.Write(static_cast<DWORD>(f.GetBottomOffset()), 4);
}

class PartGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The framework runs this before each test of the fixture, so the registration is repeated
        // within one process and has to stand that.
        RegisterGridCreators();
    }
};

// Checks the grid's invariant: n bars, n + 1 barlines, bar j between barlines j and j + 1.
void ExpectConsistentGrid(const CPart& part)
{
    const CSystemManager* grid = part.GetGrid();
    // A failed ASSERT leaves only this helper, not the test that called it; the caller carries on
    // with its next line. The early exits keep the pointer and index accesses below from running
    // on a null or wrongly sized grid.
    ASSERT_NE(grid, nullptr);
    const int n = grid->GetSystemCount();
    ASSERT_EQ(grid->GetBarlineCount(), n + 1);
    for (int j = 0; j < n; ++j) {
        const CSystem* bar = grid->GetSystem(j);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetIndex(), j);
        EXPECT_EQ(bar->GetStartBarline(), grid->GetBarline(j));
        EXPECT_EQ(bar->GetEndBarline(), grid->GetBarline(j + 1));
        // Links are checked from both sides, since a bar can point at the right barline while that
        // barline still points at another bar.
        EXPECT_EQ(grid->GetBarline(j)->GetBarAfter(), bar);
        EXPECT_EQ(grid->GetBarline(j + 1)->GetBarBefore(), bar);
        // For the last bar GetSystem(n) is null and for the first GetSystem(-1) is null, so the
        // two ends of the chain need no special case.
        EXPECT_EQ(bar->GetNextSystem(), grid->GetSystem(j + 1));
        EXPECT_EQ(bar->GetPrevSystem(), grid->GetSystem(j - 1));
    }
    EXPECT_EQ(grid->GetBarline(0)->GetBarBefore(), nullptr);
    EXPECT_EQ(grid->GetBarline(n)->GetBarAfter(), nullptr);
}

} // namespace

TEST_F(PartGridTest, HeaderOffsetsAreReadFromVersion523On)
{
    struct Case {
        WORD version;
        int titleOffset;
        int composerOffset;
    };
    // The two versions sit on either side of the gate. The bodies differ only by the eight bytes
    // of the two offsets, which a 522 reader has to leave at 0 without looking for them.
    for (const Case c : {Case{522, 0, 0}, Case{523, -120, 77}}) {
        // The body in the form of those versions: strings without a code byte, page formats
        // with top and bottom offsets only.
        CQsnWriteStream w;
        w.Write(4, 2);
        w.WriteBytes("Oboe", 4);
        w.Write(1, 1);
        w.Write(2, 1);   // any non-zero byte is true
        // The writer here has to keep the same gate as CPart::Read. If the two disagreed, the page
        // formats and id lists would be read eight bytes off.
        if (c.version >= 523) {
            w.Write(static_cast<DWORD>(-120), 4);
            w.Write(77, 4);
        }
        const CPageFormatList formats;
        w.Write(static_cast<DWORD>(formats.GetLayoutMode()), 2);
        w.Write(static_cast<DWORD>(formats.GetPaperType()), 2);
        w.Write(static_cast<DWORD>(formats.GetOrientation()), 2);
        // Four default formats are written, one for each slot from 0 to 3, in slot order.
        for (int slot = 0; slot < 4; ++slot) WriteOldPageFormat(w, *formats.GetDefaultFormat(slot));
        w.Write(0, 4);
        w.WriteIdList({7});
        w.WriteIdList({100, 101});
        w.Write(0, 2);   // no page images
        CQsnReadStream r(w, nullptr);
        // The version has to be set before Read, which decides by it which fields the body holds.
        r.SetVersion(c.version);
        CPart part(1);
        part.Read(r);
        // The two checks work as a pair: the overrun check catches a reader that takes too many
        // bytes, the end check one that takes too few.
        EXPECT_FALSE(r.IsOverrun()) << c.version;
        EXPECT_TRUE(r.AtEnd()) << c.version;
        EXPECT_EQ(part.GetName(), CString("Oboe"));
        EXPECT_EQ(part.GetParam(0), 1);
        EXPECT_EQ(part.GetParam(1), 1);
        EXPECT_EQ(part.GetParam(2), c.titleOffset) << c.version;
        EXPECT_EQ(part.GetParam(3), c.composerOffset) << c.version;
        // The ids stay in two groups, staves first and then bars, in the order they were written.
        // Nothing is resolved to objects here, as only the part's own body is read.
        EXPECT_EQ(part.LinkedIds(), (std::vector<std::vector<DWORD>>{{7}, {100, 101}}));
    }
}

TEST_F(PartGridTest, ParamsOutsideTheTableAreZeroAndIgnored)
{
    CPart part(1);
    // Parameter 0 is a flag, so 5 is stored as 1. Index 4 is the first one past the table: setting
    // it has no effect and reading it gives 0.
    part.SetParam(0, 5);
    part.SetParam(4, 9);
    EXPECT_EQ(part.GetParam(0), 1);
    EXPECT_EQ(part.GetParam(4), 0);
}

TEST_F(PartGridTest, BarsArePlacedByTheIdListNotByRecordOrder)
{
    // Bars arrive 102, 100, 101; the part's list says 100, 101, 102.
    CQsnWriteStream w;
    // The staff list is deliberately not in ascending order: 9 comes first and so owns row 0,
    // which a sort by id would get wrong.
    WritePartRecord(w, 1, "P", {9, 7}, {100, 101, 102});
    WriteStaffRecord(w, 1, {7, 1});
    WriteStaffRecord(w, 1, {9, 0});
    WriteBarRecord(w, 1, {102, 202, 203});
    // The closing barline 203 is read before all other barlines and still has to end up at index
    // 3, because barline places follow from the order of the bars.
    WriteBarlineRecord(w, 1, {203, 102, 0});
    WriteBarRecord(w, 1, {100, 200, 201});
    WriteBarlineRecord(w, 1, {200, 0, 100});
    WriteBarlineRecord(w, 1, {201, 100, 101});
    WriteBarRecord(w, 1, {101, 201, 202});
    WriteBarlineRecord(w, 1, {202, 101, 102});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    const CSystemManager* grid = part->GetGrid();
    ASSERT_EQ(grid->GetSystemCount(), 3);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(grid->GetSystem(j)->GetId(), 100u + static_cast<DWORD>(j));
    // Staff rows keep the list's order.
    EXPECT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(grid->GetStaffId(0), 9u);
    EXPECT_EQ(grid->GetStaffId(1), 7u);
    ExpectConsistentGrid(*part);
    for (int j = 0; j <= 3; ++j) EXPECT_EQ(grid->GetBarline(j)->GetId(), 200u + static_cast<DWORD>(j));
}

TEST_F(PartGridTest, ThreeBarsWriteFourBarlineRecordsAndReloadShared)
{
    CQsnWriteStream w;
    WriteSoundPart(w, 3);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    ExpectConsistentGrid(*part);

    CQsnWriteStream saved;
    part->Save(saved, false);
    const DWORD B = TAG_BRLN, S = TAG_SYST, M = TAG_MEAS, F = TAG_STAF;
    // A shared barline is written once, by the bar it closes. Three bars give 1 part, 2 staves, 1
    // opening barline and 3 groups of bar, two measures and barline: 16 records with 4 barlines,
    // where unshared ones would make 6.
    EXPECT_EQ(RecordTags(saved), (std::vector<DWORD>{TAG_PART, F, F, B, S, M, M, B, S, M, M, B, S, M, M, B}));
    // What was read is what is written.
    EXPECT_EQ(saved.GetBytes(), w.GetBytes());

    // The second round starts from the saved bytes rather than from the hand-written records, so
    // it proves that a save can be loaded again without drifting.
    auto again = LoadPart(saved);
    ASSERT_NE(again, nullptr);
    ExpectConsistentGrid(*again);
    CQsnWriteStream second;
    again->Save(second, false);
    EXPECT_EQ(second.GetBytes(), saved.GetBytes());
}

TEST_F(PartGridTest, BarFieldsRoundTrip)
{
    CQsnWriteStream w;
    WriteSoundPart(w, 1);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    const CSystem* bar = part->GetGrid()->GetSystem(0);
    // The width comes from the record helper, as WriteSoundPart sets none. It differs from the
    // 10668 of a new bar, so a reader that skipped the field would be noticed.
    EXPECT_EQ(bar->GetWidth(), 9000);
    EXPECT_EQ(bar->GetJustifiedWidth(), 9000);
    EXPECT_EQ(bar->GetMeasureCount(), 2);
    EXPECT_EQ(bar->GetMeasureId(0), 1000u);
    EXPECT_EQ(bar->GetMeasureId(1), 1001u);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(bar->GetFavSysParam(n), (std::vector<int>{12, 1, 2, 3, 4, 1}[static_cast<size_t>(n)])) << n;
    EXPECT_EQ(bar->GetPart(), part.get());
}

TEST_F(PartGridTest, NewBarDefaultsAndClamps)
{
    // This bar belongs to no grid, so asking for its barline or its neighbours has to give null
    // rather than fail.
    CSystem bar(5);
    EXPECT_EQ(bar.GetWidth(), 10668);
    EXPECT_EQ(bar.GetStartTempo(), 120);
    EXPECT_EQ(bar.GetFavSysParam(5), 1);
    EXPECT_EQ(bar.GetStartBarline(), nullptr);
    EXPECT_EQ(bar.GetNextSystem(), nullptr);
    EXPECT_EQ(bar.GetPrevSystem(), nullptr);
    struct Case {
        int n;
        int value;
        int stored;
    };
    // Each parameter has its own rule. Parameter 0 is held to the signed 16-bit range, parameter 1
    // takes 40000 unchanged, parameter 5 is a flag that turns 2 into 1, and index 7 lies outside
    // the table and reads 0.
    for (const Case c : {Case{0, 40000, 32767}, Case{0, -40000, -32768}, Case{0, -5, -5}, Case{1, 40000, 40000},
                         Case{5, 2, 1}, Case{5, 0, 0}, Case{7, 3, 0}}) {
        bar.SetFavSysParam(c.n, c.value);
        EXPECT_EQ(bar.GetFavSysParam(c.n), c.stored) << c.n << " " << c.value;
    }
    // A bar is never narrower than 1, so zero and negative widths are raised to 1 instead of being
    // refused.
    for (const int w : {0, -5}) {
        bar.SetWidth(w);
        EXPECT_EQ(bar.GetWidth(), 1);
    }
}

TEST_F(PartGridTest, ClampedFavSysParameterReloadsAsSet)
{
    CPart part(1);
    part.Init(nullptr, 7, 100, 1100, 200, 201);
    // 40000 is cut to 32767 when it is set, not when it is saved. The value in memory and the one
    // read back can therefore be compared directly.
    part.GetGrid()->GetSystem(0)->SetFavSysParam(0, 40000);
    CQsnWriteStream w;
    part.Save(w, false);
    auto loaded = LoadPart(w);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetGrid()->GetSystem(0)->GetFavSysParam(0), part.GetGrid()->GetSystem(0)->GetFavSysParam(0));
}

TEST_F(PartGridTest, NewPartHasOneStaffOneBarAndTwoBarlines)
{
    CPart part(1);
    // The ids are, in order, staff 7, bar 100, its measure 1100, the opening barline 200 and the
    // closing barline 201.
    part.Init(nullptr, 7, 100, 1100, 200, 201);
    const CSystemManager* grid = part.GetGrid();
    EXPECT_EQ(grid->GetStaffCount(), 1);
    EXPECT_EQ(grid->GetStaffId(0), 7u);
    ExpectConsistentGrid(part);
    EXPECT_EQ(part.FindBarlineById(201), grid->GetBarline(1));
    EXPECT_EQ(part.FindBarlineById(999), nullptr);
    EXPECT_EQ(part.FindSystemById(100), grid->GetSystem(0));
    CScoreObjectList objects;
    part.CollectObjects(objects);
    std::vector<DWORD> ids;
    for (const CScoreObject* o : objects) ids.push_back(o->GetId());
    // The order is part of the contract: measure, bar and its end barline, then staff, opening
    // barline and last the part itself. The clone test counts on this same order when it expects
    // consecutive ids.
    EXPECT_EQ(ids, (std::vector<DWORD>{1100, 100, 201, 7, 200, 1}));
}

TEST_F(PartGridTest, LookupsOfAbsentThingsAreNullOrNotFound)
{
    CPart part(1);
    part.Init(nullptr, 7, 100, 1100, 200, 201);
    const CSystemManager* grid = part.GetGrid();
    EXPECT_EQ(grid->GetSystem(-1), nullptr);
    EXPECT_EQ(grid->GetSystem(1), nullptr);
    EXPECT_EQ(grid->GetStaff(-1), nullptr);
    EXPECT_EQ(grid->GetStaff(1), nullptr);
    CSystem foreign(5);
    // The index lookups report a miss with the largest int, not with -1. A caller testing for a
    // negative result would take a miss for a valid index; a null argument gives the same value.
    EXPECT_EQ(grid->IndexOfSystem(&foreign), 0x7FFFFFFF);
    EXPECT_EQ(grid->IndexOfSystem(nullptr), 0x7FFFFFFF);
    CStaff foreignStaff(6);
    EXPECT_EQ(grid->IndexOfStaff(&foreignStaff), 0x7FFFFFFF);
    EXPECT_EQ(grid->FindSystemById(5), nullptr);
    EXPECT_EQ(grid->GetBarline(2), nullptr);
    // A grid without bars has to answer every one of these questions without touching a first bar.
    // It may gain a staff but has none to give up.
    CSystemManager empty;
    EXPECT_EQ(empty.GetFirstSystem(), nullptr);
    EXPECT_EQ(empty.GetLastSystem(), nullptr);
    EXPECT_EQ(empty.FindBarByNumber(1), nullptr);
    EXPECT_FALSE(empty.CanDeleteStaff());
    EXPECT_TRUE(empty.CanAddStaff());
}

TEST_F(PartGridTest, BarNumbersCountMultiRests)
{
    struct Case {
        std::vector<int> rests;
        std::vector<int> startNumbers;
        int lastEnd;
    };
    // A rest of 0 or 1 counts as one bar, a larger one as that many. For {0, 4, 1} the bars start
    // at 0, 0 + 1 = 1 and 1 + 4 = 5, and the closing barline carries 5 + 1 = 6.
    const Case cases[] = {
        {{0, 4, 1}, {0, 1, 5}, 6},
        {{0, 0, 0}, {0, 1, 2}, 3},
        {{1, 2, 0}, {0, 1, 3}, 4},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        WriteSoundPart(w, 3, c.rests);
        auto part = LoadPart(w);
        ASSERT_NE(part, nullptr);
        const CSystemManager* grid = part->GetGrid();
        for (int j = 0; j < 3; ++j) EXPECT_EQ(grid->GetSystem(j)->GetStartNumber(), c.startNumbers[static_cast<size_t>(j)]);
        // The closing barline holds the number that a further bar would start with, so a
        // multi-rest in the last bar counts here too.
        EXPECT_EQ(grid->GetBarline(3)->GetBarNumber(), c.lastEnd);
        EXPECT_EQ(grid->GetFirstMeasureNumber(), c.startNumbers[0]);
        // The last measure number is where the last bar starts, not the last number a multi-rest
        // in it covers.
        EXPECT_EQ(grid->GetLastMeasureNumber(), c.startNumbers[2]);
    }
}

TEST_F(PartGridTest, FindBarByNumber)
{
    // Bars numbered 0, 1, 5 (the middle one a 4-bar rest), then a last bar of a 3-bar rest.
    CQsnWriteStream w;
    WriteSoundPart(w, 3, {0, 4, 3});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    const CSystemManager* grid = part->GetGrid();
    struct Case {
        int number;
        int bar;   // -1: none
    };
    // A bar answers to every number it covers: the 4-bar rest to 1 through 4, the 3-bar rest to 5
    // through 7. The first number past the end, 8, and anything below the first bar find nothing.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 1}, Case{4, 1}, Case{5, 2}, Case{7, 2}, Case{8, -1},
                         Case{-1, -1}}) {
        const CSystem* found = grid->FindBarByNumber(c.number);
        EXPECT_EQ(found, c.bar < 0 ? nullptr : grid->GetSystem(c.bar)) << c.number;
    }
}

TEST_F(PartGridTest, JumpsLoadWithTheirBarlineAndWriteAfterIt)
{
    CQsnWriteStream w;
    WritePartRecord(w, 1, "P", {7}, {100});
    WriteStaffRecord(w, 1, {7, 0, {1100}});
    WriteBarlineRecord(w, 1, {200, 0, 100});
    WriteBarRecord(w, 1, {100, 200, 201});
    WriteMeasureRecord(w, {1100, 100, 7});
    // The barline record lists the ids of its jumps, and each jump record names barline 201 in
    // return. Both directions are given here, and the jumps follow their barline as a save would
    // place them.
    WriteBarlineRecord(w, 1, {201, 100, 0, 5, {300, 301}});
    WriteJumpRecord(w, 300, JUMP_DA_CAPO, 201);
    WriteJumpRecord(w, 301, JUMP_FINE, 201);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    const CBarlineChunk* end = part->GetGrid()->GetBarline(1);
    EXPECT_EQ(end->GetKind(), BARLINE_RIGHT_REPEAT);
    EXPECT_EQ(end->GetRepeatCount(), 3);
    ASSERT_EQ(end->GetJumpCount(), 2);
    EXPECT_EQ(end->GetJump(0)->GetKind(), JUMP_DA_CAPO);
    // The jump has to point at the very barline object that the grid holds, not merely at one with
    // the same id.
    EXPECT_EQ(end->GetJump(0)->GetBarline(), end);
    EXPECT_EQ(end->GetJump(0)->GetXOffset(), -30);
    EXPECT_TRUE(end->GetJump(0)->IsHidden());
    EXPECT_TRUE(end->HasJump(JUMP_FINE));
    CQsnWriteStream saved;
    part->Save(saved, false);
    // The jump records come directly after their own barline. For a barline inside the part they
    // would thus stand ahead of the next bar.
    EXPECT_EQ(RecordTags(saved), (std::vector<DWORD>{TAG_PART, TAG_STAF, TAG_BRLN, TAG_SYST, TAG_MEAS, TAG_BRLN, TAG_REPE, TAG_REPE}));
    EXPECT_EQ(saved.GetBytes(), w.GetBytes());
}

// Damaged grids: repaired from grid order, or refused.
TEST_F(PartGridTest, DamagedGridsAreRepairedOrRefused)
{
    struct Case {
        const char* name;
        std::vector<DWORD> barIds;
        std::vector<BarSpec> bars;
        std::vector<BarlineSpec> barlines;
        bool loads;
    };
    // A boundary can be mended as long as one of its two bars names a barline: with end 0 in bar
    // 100 and start 201 in bar 101, barline 201 closes the first. If both sides hold 0 there is
    // nothing to share. An unfilled bar slot, a repeated bar id or a named but absent barline also
    // refuses the part.
    const Case cases[] = {
        {"barline links point elsewhere", {100, 101},
         {{100, 200, 201}, {101, 201, 202}},
         {{200, 101, 100}, {201, 101, 101}, {202, 0, 0}}, true},
        {"bar 2 starts at another barline than bar 1 ends", {100, 101},
         {{100, 200, 201}, {101, 205, 202}},
         {{200, 0, 100}, {201, 100, 101}, {205, 0, 101}, {202, 101, 0}}, true},
        {"bar 1 has no end barline: bar 2's start closes it", {100, 101},
         {{100, 200, 0}, {101, 201, 202}},
         {{200, 0, 100}, {201, 100, 101}, {202, 101, 0}}, true},
        {"a boundary without any barline", {100, 101},
         {{100, 200, 0}, {101, 0, 202}},
         {{200, 0, 100}, {202, 101, 0}}, false},
        {"missing bar record leaves an empty slot", {100, 101, 102},
         {{100, 200, 201}, {102, 202, 203}},
         {{200, 0, 100}, {201, 100, 101}, {202, 101, 102}, {203, 102, 0}}, false},
        {"bar id listed twice", {100, 100},
         {{100, 200, 201}},
         {{200, 0, 100}, {201, 100, 0}}, false},
        {"one barline at both ends of a bar", {100},
         {{100, 200, 200}},
         {{200, 0, 100}}, false},
        {"no bar at all", {}, {}, {}, false},
        {"barline id missing from the file", {100},
         {{100, 200, 201}},
         {{200, 0, 100}}, false},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        // Staff 7 is listed but no staff or measure record follows. The repairable cases load all
        // the same, so it is the bars and barlines that decide the outcome here.
        WritePartRecord(w, 1, "P", {7}, c.barIds);
        // All barlines are written ahead of the bars, unlike in a save, so the links can't depend
        // on a bar having been read before its barlines.
        for (const BarlineSpec& b : c.barlines) WriteBarlineRecord(w, 1, b);
        for (const BarSpec& b : c.bars) WriteBarRecord(w, 1, b);
        auto part = LoadPart(w);
        EXPECT_EQ(part != nullptr, c.loads) << c.name;
        // A part that loads has to satisfy the full grid rule, whatever its records said. Which of
        // two rival barlines survives a repair is left open.
        if (part) ExpectConsistentGrid(*part);
    }
}

TEST_F(PartGridTest, ScoresSaveLoadAndSaveTheSameBytes)
{
    // Two parts built from records, with jumps and a multi-rest, in a score.
    CScore score;
    // The base is added to every id, so the second part runs from 1001 upward and no id occurs
    // twice in the score.
    for (DWORD base : {0u, 1000u}) {
        CQsnWriteStream w;
        WritePartRecord(w, 1 + base, "P", {7 + base}, {100 + base, 101 + base});
        WriteBarlineRecord(w, 1 + base, {200 + base, 0, 100 + base, 4});
        WriteBarRecord(w, 1 + base, {100 + base, 200 + base, 201 + base, 3});
        WriteBarlineRecord(w, 1 + base, {201 + base, 100 + base, 101 + base, 6, {300 + base}});
        WriteJumpRecord(w, 300 + base, JUMP_SEGNO, 201 + base);
        WriteBarRecord(w, 1 + base, {101 + base, 201 + base, 202 + base});
        WriteBarlineRecord(w, 1 + base, {202 + base, 101 + base, 0, 5});
        auto part = LoadPart(w);
        ASSERT_NE(part, nullptr);
        score.AddPart(std::move(part));
    }
    const auto save = SaveScore;
    const auto load = LoadScore;
    const auto first = save(score);
    // The documents are declared before the scores loaded with them, so they are destroyed after
    // them. Keep that order when adding locals.
    CScoreModelDocumentData doc1, doc2;
    CScore loaded, reloaded;
    ASSERT_TRUE(load(loaded, doc1, first));
    ASSERT_EQ(loaded.GetPartCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const CPart* a = score.GetPart(p);
        const CPart* b = loaded.GetPart(p);
        ExpectConsistentGrid(*b);
        ASSERT_EQ(b->GetGrid()->GetSystemCount(), 2);
        EXPECT_EQ(b->GetParam(2), a->GetParam(2));
        // Two bars have three barlines, so the loop runs to 2 inclusive to take in the closing
        // one.
        for (int j = 0; j <= 2; ++j) {
            const CBarlineChunk* x = a->GetGrid()->GetBarline(j);
            const CBarlineChunk* y = b->GetGrid()->GetBarline(j);
            EXPECT_EQ(y->GetKind(), x->GetKind());
            EXPECT_EQ(y->GetJumpCount(), x->GetJumpCount());
            EXPECT_EQ(y->GetBarNumber(), x->GetBarNumber());
        }
        EXPECT_EQ(b->GetGrid()->GetSystem(0)->GetMultiRest(), 3);
    }
    const auto second = save(loaded);
    ASSERT_TRUE(load(reloaded, doc2, second));
    // Saving has to reach a fixed point: the bytes written from a loaded score come back unchanged
    // after one more load and save.
    EXPECT_EQ(save(reloaded), second);
}

TEST_F(PartGridTest, CloneCopiesTheGridWithFreshIds)
{
    CQsnWriteStream w;
    WriteSoundPart(w, 2);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    CScoreModelDocumentData doc;
    *doc.GetIdCounter() = 50;
    CScore target;
    target.SetDocument(&doc);
    // The target score is passed for its document's id counter. The copy isn't added to it, which
    // is why its score is still null below.
    auto copy = part->Clone(&target);
    ASSERT_NE(copy, nullptr);
    ExpectConsistentGrid(*copy);
    EXPECT_EQ(copy->GetGrid()->GetSystemCount(), 2);
    EXPECT_EQ(copy->GetScore(), nullptr);
    // Both grids have the same shape, but the bars have to be separate objects, so that editing
    // the copy leaves the source alone.
    EXPECT_NE(copy->GetGrid()->GetSystem(0), part->GetGrid()->GetSystem(0));
    CScoreObjectList objects;
    copy->CollectObjects(objects);
    // The counter stood at 50 and is raised before use, so the first object gets 51. Ids are
    // handed out in the order in which CollectObjects lists the objects.
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i]->GetId(), 51u + static_cast<DWORD>(i));
}

TEST_F(PartGridTest, DraggingABarlineKeepsBothBarsAtLeastOneWide)
{
    struct Case {
        int mode;
        int dx;
        int applied;
        int before;
        int after;
    };
    // The bars start 100 and 50 wide. Mode 4 moves width between them, so +80 is cut to 49 (149
    // and 1) and -150 to -99 (1 and 149). Mode 3 takes the 20 from the second bar only, and mode 2
    // changes neither width but still reports 20.
    for (const Case c : {Case{4, 80, 49, 149, 1}, Case{4, -150, -99, 1, 149}, Case{4, 20, 20, 120, 30},
                         Case{3, 20, 20, 100, 30}, Case{2, 20, 20, 100, 50}}) {
        CQsnWriteStream w;
        // Each case builds its own part, because the drag changes the widths it works on.
        WriteSoundPart(w, 2);
        auto part = LoadPart(w);
        ASSERT_NE(part, nullptr);
        CSystemManager* grid = part->GetGrid();
        grid->GetSystem(0)->SetWidth(100);
        grid->GetSystem(1)->SetWidth(50);
        EXPECT_EQ(grid->GetBarline(1)->ResizeBarsByDrag(c.mode, c.dx), c.applied) << c.mode << " " << c.dx;
        EXPECT_EQ(grid->GetSystem(0)->GetWidth(), c.before) << c.mode << " " << c.dx;
        EXPECT_EQ(grid->GetSystem(1)->GetWidth(), c.after) << c.mode << " " << c.dx;
    }
}

TEST_F(PartGridTest, JoinedWidthFollowsLayoutBreak2)
{
    CQsnWriteStream w;
    WriteSoundPart(w, 4);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    CSystemManager* grid = part->GetGrid();
    for (int j = 0; j < 4; ++j) grid->GetSystem(j)->SetWidth(100 * (j + 1));
    // Break 2 at a bar's start barline ties it to the bar before. Barlines 2 and 3 thus chain bars
    // 1, 2 and 3 together, while break 1 at barline 1 cuts bar 0 off from them.
    grid->GetBarline(2)->SetParam(CBarlineChunk::PARAM_LAYOUT_BREAK, 2);
    grid->GetBarline(3)->SetParam(CBarlineChunk::PARAM_LAYOUT_BREAK, 2);
    grid->GetBarline(1)->SetParam(CBarlineChunk::PARAM_LAYOUT_BREAK, 1);
    // The joined width runs from the bar through all those tied on behind it. Bar 0 has no such
    // follower and so keeps just its own 100.
    EXPECT_EQ(grid->GetSystem(1)->GetJoinedWidth(), 200 + 300 + 400);
    EXPECT_EQ(grid->GetSystem(0)->GetJoinedWidth(), 100);
    EXPECT_TRUE(grid->GetSystem(1)->HasLineBreakBefore());
    EXPECT_TRUE(grid->GetSystem(2)->IsKeptWithPrevious());
    EXPECT_FALSE(grid->GetSystem(0)->HasLineBreakBefore());
    EXPECT_EQ(grid->GetTotalWidth(), 1000 + 1 + 2);   // and the first bar's indents
}

namespace {

// Bars of the given widths, no indents, and the given layout breaks at their start barlines.
std::unique_ptr<CPart> PartOfBars(const std::vector<int>& widths, const std::vector<int>& breaks)
{
    CQsnWriteStream w;
    WriteSoundPart(w, static_cast<int>(widths.size()));
    auto part = LoadPart(w);
    // An ASSERT can't be used in a function that returns a value, so a failed load is passed on as
    // null for the caller to check.
    if (!part) return nullptr;
    CSystemManager* grid = part->GetGrid();
    for (int j = 0; j < grid->GetSystemCount(); ++j) {
        CSystem* bar = grid->GetSystem(j);
        bar->SetWidth(widths[static_cast<size_t>(j)]);
        // The record helper gives each bar indents of 1 and 2. With them cleared, line widths are
        // plain sums of the bar widths and the limits in the tests are exact.
        bar->SetFavSysParam(1, 0);
        bar->SetFavSysParam(2, 0);
        // The break list may be shorter than the part; barlines past its end keep the value they
        // were loaded with.
        if (j < static_cast<int>(breaks.size())) bar->GetStartBarline()->SetParam(CBarlineChunk::PARAM_LAYOUT_BREAK, breaks[static_cast<size_t>(j)]);
    }
    return part;
}

// Formats whose usable widths are the given ones, page by page (the last one repeats).
CPageFormatList FormatsOfWidths(const std::vector<int>& usable, int height = 90000)
{
    CPageFormatList list;
    list.SetLayoutMode(PAGE_LAYOUT_FROM_RECOGNITION);
    for (int u : usable) {
        CPageFormat f;
        // The 2000 makes up for the left and right margins of 1000 each. A usable width of 30000
        // therefore needs a page 32000 wide.
        f.SetSize(u + 2000, height);
        f.SetMargins(1000, 1000, 1000, 1000);
        list.AddRecognizedPage(f);
    }
    return list;
}

using Pages = std::vector<std::unique_ptr<CScorePage>>;

// Bar indices per line, and the page of each line.
std::vector<std::vector<int>> Lines(const Pages& pages)
{
    std::vector<std::vector<int>> lines;
    for (const auto& page : pages)
        for (int i = 0; i < page->GetLineCount(); ++i) {
            std::vector<int> bars;
            for (const tagPlacedSystem& placed : page->GetLine(i)->GetPlacedSystems()) bars.push_back(placed.system->GetIndex());
            lines.push_back(bars);
        }
    return lines;
}

// The result runs parallel to that of Lines: entry i is the page index of line i, so both helpers
// have to walk pages and lines in the same order.
std::vector<int> PagesOfLines(const Pages& pages)
{
    std::vector<int> result;
    for (const auto& page : pages)
        for (int i = 0; i < page->GetLineCount(); ++i) result.push_back(page->GetPageIndex());
    return result;
}

} // namespace

TEST_F(PartGridTest, PaginationGroupsBarsIntoLinesAndPages)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        std::vector<int> breaks;
        std::vector<int> usable;
        std::vector<std::vector<int>> lines;
        std::vector<int> pages;
    };
    // Two bars of 10668 make 21336 and fit into 30000, but a third would make 32004 and starts a
    // new line. With 20000 even two don't fit, yet break 2 keeps bars 1 and 2 together at 21336. A
    // bar of 40000 fits nowhere and is placed alone rather than dropped.
    const Case cases[] = {
        {"by width", {10668, 10668, 10668}, {}, {30000}, {{0, 1}, {2}}, {0, 0}},
        {"break 1 starts a line and a page", {10668, 10668, 10668}, {0, 1}, {30000}, {{0}, {1, 2}}, {0, 1}},
        {"break 2 joins bars and may overflow", {10668, 10668, 10668}, {0, 0, 2}, {20000}, {{0}, {1, 2}}, {0, 0}},
        {"a bar wider than the page has its own line", {5000, 40000, 5000}, {}, {30000}, {{0}, {1}, {2}}, {0, 0, 0}},
        {"one bar", {10668}, {}, {30000}, {{0}}, {0}},
    };
    for (const Case& c : cases) {
        auto part = PartOfBars(c.widths, c.breaks);
        ASSERT_NE(part, nullptr);
        CPageFormatList formats = FormatsOfWidths(c.usable);
        Pages pages;
        part->GetGrid()->Paginate(pages, formats, false, false, false);
        EXPECT_EQ(Lines(pages), c.lines) << c.name;
        EXPECT_EQ(PagesOfLines(pages), c.pages) << c.name;
    }
}

TEST_F(PartGridTest, ALineMovedToTheNextPageIsJudgedByThatPagesWidth)
{
    // Page 1 takes one bar per line; from page 2 on three bars fit.
    auto part = PartOfBars({10000, 10000, 10000, 10000, 10000, 10000}, {});
    ASSERT_NE(part, nullptr);
    // Every line of this part is equally high: the first page is made to hold two lines below the
    // title and composer exactly (equal heights fit).
    Pages probe;
    // A trial run on pages of ample height yields the line height, so that the test doesn't depend
    // on a fixed number for it.
    CPageFormatList tall = FormatsOfWidths({15000});
    part->GetGrid()->Paginate(probe, tall, false, false, false);
    const int lineHeight = probe.front()->GetLine(0)->GetHeight();
    ASSERT_GT(lineHeight, 0);
    probe.clear();
    // The height is two lines plus the title reserve 4572, the composer reserve 3048 and 2000 for
    // the top and bottom margins. One unit less and the second line would no longer fit on page 1.
    CPageFormatList formats = FormatsOfWidths({15000, 35000}, 2 * lineHeight + 4572 + 3048 + 2000);
    Pages pages;
    part->GetGrid()->Paginate(pages, formats, false, true, true);
    // By page 1's width bar 2 would form a line alone. That line no longer fits below the first
    // two, so it moves to page 2 and is filled anew against 35000: three bars make 30000, a fourth
    // would make 40000.
    EXPECT_EQ(Lines(pages), (std::vector<std::vector<int>>{{0}, {1}, {2, 3, 4}, {5}}));
    EXPECT_EQ(PagesOfLines(pages), (std::vector<int>{0, 0, 1, 1}));
    ASSERT_EQ(pages.size(), 2u);
    // Only the first page sets space aside for title and composer; later pages give all their
    // height to lines.
    EXPECT_EQ(pages[0]->GetTitleReserve(), 4572);
    EXPECT_EQ(pages[0]->GetComposerReserve(), 3048);
    EXPECT_EQ(pages[1]->GetTitleReserve(), 0);
    EXPECT_EQ(pages[1]->GetComposerReserve(), 0);
}

TEST_F(PartGridTest, OneLineModePutsEveryBarOnOnePage)
{
    std::vector<int> widths(40, 10668);
    // The breaks 1 and 2 are there to be overridden: in one-line mode no break may start a second
    // line or page.
    auto part = PartOfBars(widths, {0, 1, 2, 1});
    ASSERT_NE(part, nullptr);
    // PartOfBars cleared the indents, so they are set again here to show that the first bar's
    // indents count toward the line.
    part->GetGrid()->GetSystem(0)->SetFavSysParam(1, 500);
    part->GetGrid()->GetSystem(0)->SetFavSysParam(2, 300);
    // A page this wide would hold only two of the bars, so the single line shows that the mode
    // sizes the page to the music and not the reverse.
    part->GetPageFormats() = FormatsOfWidths({30000});
    part->Paginate(CPart::kPageModeOneLine);
    ASSERT_EQ(part->GetPageCount(), 1);
    const CScorePage* page = part->GetPage(0);
    ASSERT_EQ(page->GetLineCount(), 1);
    CPageLine* line = page->GetLine(0);
    EXPECT_EQ(line->GetSystemCount(), 40);
    // The bars take 40 * 10668 = 426720, the indents 800 and the side margins 2000, which makes a
    // page 429520 wide. The line itself leaves out the margins and is 427520.
    EXPECT_EQ(page->GetFormat().GetWidth(), 40 * 10668 + 500 + 300 + 2000);
    EXPECT_EQ(line->GetWidth(), 40 * 10668 + 500 + 300);
    // As high as the title reserve (the part shows its title), both margins and the line.
    EXPECT_EQ(page->GetTitleReserve(), 4572);
    EXPECT_EQ(page->GetFormat().GetHeight(), 4572 + 2000 + line->GetHeight()) << line->GetLineStaffCount() << " " << line->GetSpaceAbove() << " " << line->GetSystemSpacing();
}

TEST_F(PartGridTest, AGridWithoutBarsGivesOnePageWithoutLines)
{
    CSystemManager empty;
    CPageFormatList formats;
    Pages pages;
    empty.Paginate(pages, formats, false, false, false);
    // Even without bars there is one page, so code that takes the first page of a paginated grid
    // finds one.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->GetLineCount(), 0);
}

TEST_F(PartGridTest, TheScoreInsertsARealPartWithTheGivenIds)
{
    CScore score;
    // The first argument is the position in the score. The ids follow in the order that
    // CPart::Init takes them, with the part's own id in front.
    ASSERT_TRUE(score.InsertPartAt(0, 1, 7, 100, 1100, 200, 201));
    const CPart* part = score.GetPart(0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetScore(), &score);
    ExpectConsistentGrid(*part);
    const CSystemManager* grid = part->GetGrid();
    EXPECT_EQ(grid->GetStaffId(0), 7u);
    EXPECT_EQ(grid->GetSystem(0)->GetId(), 100u);
    EXPECT_EQ(grid->GetSystem(0)->GetMeasureId(0), 1100u);
    EXPECT_EQ(grid->GetBarline(0)->GetId(), 200u);
    EXPECT_EQ(grid->GetBarline(1)->GetId(), 201u);
    EXPECT_EQ(grid->GetBarline(1)->GetPart(), part);
    // The score's layout pass paginated it.
    ASSERT_EQ(part->GetPageCount(), 1);
    EXPECT_EQ(part->GetPage(0)->GetLineCount(), 1);
    // The score hands out the part's own page object, not a copy of it.
    EXPECT_EQ(score.GetPage(0), part->GetPage(0));
}

TEST_F(PartGridTest, BarNumbersStartAtTheDocumentsStartingNumber)
{
    IPropertiesOwner properties;
    properties.CreateSchemaTree(false);
    // The property has the value 1, so the bars below count from 1, where a part without a
    // document counts from 0. The properties are declared before the document that is given their
    // address, and so outlive it.
    properties.AddInt(8242, false, 1);
    CScoreModelDocumentData doc;
    doc.SetDocProperties(&properties);
    CScore score;
    score.SetDocument(&doc);
    CQsnWriteStream w;
    WriteSoundPart(w, 3, {0, 4, 1});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    // The plain pointer is taken before the move, which leaves the unique pointer empty. The score
    // owns the part from then on, so the pointer is good only while the part stays there.
    CPart* added = part.get();
    score.AddPart(std::move(part));
    // The part was loaded outside any score and could not know the document's starting number.
    // Numbering it again after it has joined the score brings that number in.
    added->NumberMeasures();
    const CSystemManager* grid = added->GetGrid();
    EXPECT_EQ(grid->GetSystem(0)->GetStartNumber(), 1);
    EXPECT_EQ(grid->GetSystem(1)->GetStartNumber(), 2);
    // The 4-bar rest starts at 2 and covers 2 through 5, so the next bar starts at 6 and the
    // closing barline carries 7.
    EXPECT_EQ(grid->GetSystem(2)->GetStartNumber(), 6);
    EXPECT_EQ(grid->GetBarline(3)->GetBarNumber(), 7);
    EXPECT_EQ(grid->FindBarByNumber(4), grid->GetSystem(1));
    EXPECT_EQ(grid->FindBarByNumber(6), grid->GetSystem(2));
    // With a start of 1 no bar covers 0, although the same bars without a document would find
    // their first bar there.
    EXPECT_EQ(grid->FindBarByNumber(0), nullptr);
}

}  // namespace part_grid_test

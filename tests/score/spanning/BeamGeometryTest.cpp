// What a beam does to its stems and its own two positions: stem ends on the beam line, the
// selector bits kept equal, default positions clear of the notes, flipping, and the staff the
// record belongs to.
#include "BeamFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace beam_geometry_test {

namespace {

using namespace beam_fixture;

constexpr int kBegin = 0x8801000;

// Where the stem's beamed length puts its tip (from the end note it grows from).
int BeamedTip(const CStemChunk& stem)
{
    const int from = stem.GetBeamHeight() > 0 ? stem.GetHighestNotePosition() : stem.GetLowestNotePosition();
    return static_cast<int>(static_cast<unsigned>(from) << 8) + stem.GetBeamHeight();
}

} // namespace

TEST(BeamGeometry, StemsEndOnTheLineTruncatedTowardZero)
{
    struct Case {
        const char* name;
        int middle;   // the middle stem's position (x from the first stem)
        int rise;
        int expected;
    };
    const Case cases[] = {
        {"8192 up over 3000, stem at 1500", 1500, 8192, 4096},
        {"100 down over 3000, stem at 1000", 1000, -100, -33},
        {"100 up over 3000, stem at 1000", 1000, 100, 33},
    };
    for (const Case& c : cases) {
        Document d(1, 1, {{0, 0}, {0, c.middle}, {0, 3000}}, {{{0, 1, 2}, kBegin, kBegin + c.rise}});
        ASSERT_TRUE(d.loaded) << c.name;
        const CBeamChunkData* beam = d.Beam();
        EXPECT_EQ(beam->GetTotalLength(), 3000) << c.name;
        EXPECT_EQ(BeamedTip(*d.Stem(0)), kBegin) << c.name;
        EXPECT_EQ(BeamedTip(*d.Stem(1)), kBegin + c.expected) << c.name;
        EXPECT_EQ(BeamedTip(*d.Stem(2)), kBegin + c.rise) << c.name;
        EXPECT_EQ(d.Stem(1)->GetEffectiveStemHeight(), d.Stem(1)->GetBeamHeight()) << c.name;
    }
}

TEST(BeamGeometry, LineRunsOnAcrossBars)
{
    // First stem at x 300 + 2000 of bar 0, last at x 300 + 1000 of bar 1 (the stems' head offsets
    // cancel out): 33068 - 2300 + 1300.
    Document d(1, 2, {{0, 2000}, {1, 1000}}, {{{0, 1}, kBegin, kBegin + 31768}});
    ASSERT_TRUE(d.loaded);
    const CBeamChunkData* beam = d.Beam();
    ASSERT_EQ(beam->GetSegmentCount(), 2);
    EXPECT_EQ(beam->GetTotalLength(), 32068);
    EXPECT_EQ(beam->GetBeamSegment(0)->GetRawLengthBefore(), 0);
    EXPECT_EQ(beam->GetBeamSegment(1)->GetRawLengthBefore(), 32768 + kInset - d.Stem(0)->GetStemX());
    EXPECT_EQ(BeamedTip(*d.Stem(1)), kBegin + 31768);
}

TEST(BeamGeometry, StemAgainstTheFirstStemReachesAcrossTheBeams)
{
    struct Case {
        const char* name;
        int kind;
        bool grace;
        int reach;
    };
    const Case cases[] = {{"eighth", 5, false, 187}, {"sixteenth", 6, false, 562}, {"grace eighth", 5, true, 93}};
    for (const Case& c : cases) {
        // The line lies between the notes: the first stem points up to it, the last one down.
        const int line = 0x8800600;
        Document d(1, 1, {{0, 0, c.kind, {kC}, 1792, 0, 1, c.grace}, {0, 3000, c.kind, {0x8800C}, -1792, 0, 1, c.grace}},
                   {{{0, 1}, line, line}});
        ASSERT_TRUE(d.loaded) << c.name;
        EXPECT_FALSE(d.Beam()->GetFirstStemSide()) << c.name;
        const CStemChunk* last = d.Stem(1);
        EXPECT_TRUE(last->IsStemDown()) << c.name;
        EXPECT_EQ(last->GetBeamHeight(), line - (0x8800C << 8) - c.reach) << c.name;
    }
}

TEST(BeamGeometry, SelectorBitsAreCopiedToTheOtherEnd)
{
    struct Case {
        const char* name;
        bool begin;
        int position;
        int begin2;
        int end2;
    };
    const Case cases[] = {
        {"begin on the next staff", true, 0x1800400, 0x1800400, 0x1801000},
        {"end on the previous staff", false, 0x20800700, 0x20801000, 0x20800700},
        {"same selector leaves the other end", true, 0x8800300, 0x8800300, 0x8801000},
    };
    for (const Case& c : cases) {
        CBeamChunkData beam(1);
        if (c.begin) beam.SetBeginPitch(c.position);
        else beam.SetEndPitch(c.position);
        EXPECT_EQ(beam.GetBeginPitch(), c.begin2) << c.name;
        EXPECT_EQ(beam.GetEndPitch(), c.end2) << c.name;
    }
}

TEST(BeamGeometry, ResetPitchesKeepsFiveStepsFromSameStaffNotes)
{
    // Up stems; the middle chord reaches highest; the fourth member sits on the staff above and is
    // left out of the comparison (its words would win every signed comparison).
    const std::vector<StemDef> stems = {{0, 0, 5, {kC}}, {0, 1000, 5, {0x88001, 0x88006}}, {0, 2000, 5, {0x88002}},
                                        {0, 3000, 5, {0x208004}}};
    Document d(1, 1, stems, {{{0, 1, 2, 3}, 0x8800000, 0x8800000}});
    ASSERT_TRUE(d.loaded);
    CBeamChunkData* beam = d.Beam();
    beam->ResetPitches(nullptr);
    const int clear = (0x88006 + 5) << 8;
    EXPECT_EQ(beam->GetBeginPitch(), clear);
    EXPECT_EQ(beam->GetEndPitch() & CBeamChunkData::kSelectorMask, 0x8000000);
    EXPECT_GE(beam->GetEndPitch(), clear);
    for (int i = 0; i < 3; ++i) EXPECT_GE(BeamedTip(*d.Stem(i)), (d.Stem(i)->GetHighestNotePosition() + 5) << 8) << i;
}

TEST(BeamGeometry, ResetPitchesFlipsALastStemThatPointsTheOtherWay)
{
    Document d(1, 1, {{0, 0, 5, {kC}, 1792}, {0, 3000, 5, {0x88002}, -1792}}, {{{0, 1}}});
    ASSERT_TRUE(d.loaded);
    d.Beam()->ResetPitches(nullptr);
    EXPECT_EQ(d.Stem(1)->GetStemHeight(), 1792);
    EXPECT_EQ(d.Beam()->GetBeginPitch(), (0x88000 << 8) + 1792);
    EXPECT_EQ(d.Beam()->GetEndPitch(), (0x88002 << 8) + 1792);
}

TEST(BeamGeometry, FlipSideTwiceRestoresBothEnds)
{
    const std::vector<StemDef> stems = {{0, 0, 5, {kC, 0x88003}}, {0, 3000, 6, {0x88005}}};
    Document d(1, 1, stems, {{{0, 1}, 0x8800B00, 0x8800C80}});
    ASSERT_TRUE(d.loaded);
    CBeamChunkData* beam = d.Beam();
    beam->FlipSide(nullptr);
    EXPECT_EQ(beam->GetBeginPitch(), (0x88000 + 0x88003) * 256 - 0x8800B00);
    EXPECT_EQ(beam->GetEndPitch(), (0x88005 + 0x88005) * 256 - 0x8800C80);
    // Both stems pointed up: they point down now.
    EXPECT_EQ(d.Stem(0)->GetStemHeight(), -1792);
    EXPECT_EQ(d.Stem(1)->GetStemHeight(), -1792);
    beam->FlipSide(nullptr);
    EXPECT_EQ(beam->GetBeginPitch(), 0x8800B00);
    EXPECT_EQ(beam->GetEndPitch(), 0x8800C80);
}

TEST(BeamGeometry, ReattachToStaffFollowsTheMembers)
{
    // Members on two staves: the beam goes, and undo brings it back.
    {
        Document d(2, 1, {{0, 0, 5, {kC}, 1792, 0}, {0, 3000, 5, {kC}, 1792, 1}}, {{{0, 1}}});
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> before = d.Save();
        d.t.Begin(0);
        d.Beam()->ReattachToStaff(&d.t);
        d.t.End();
        EXPECT_EQ(d.Staff(0)->GetSpanningCount(), 0);
        EXPECT_EQ(d.Stem(0)->GetBeam(), nullptr);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
    }
    // All members on the second staff: the record moves there.
    {
        Document d(2, 1, {{0, 0, 5, {kC}, 1792, 1}, {0, 3000, 5, {kC}, 1792, 1}}, {{{0, 1}}});
        ASSERT_TRUE(d.loaded);
        d.Beam()->ReattachToStaff(nullptr);
        EXPECT_EQ(d.Staff(0)->GetSpanningCount(), 0);
        ASSERT_EQ(d.Staff(1)->GetSpanningCount(), 1);
        EXPECT_EQ(d.Beam(0, 1)->GetMemberCount(), 2);
    }
}

// A beam that gathers its stems builds its segments once, at the end: it ends as one built stem by
// stem, in each bar its stems stand in, with the same stems, line and stem ends, whatever the
// order the stems joined in.
TEST(BeamGeometry, AGatheredBeamEndsAsOneBuiltStemByStem)
{
    struct Case {
        const char* name;
        std::vector<StemDef> stems;
        std::vector<int> order;  // the order the stems join in
    };
    const std::vector<Case> cases = {
        {"three stems in one bar", {{0, 0}, {0, 1500, 6}, {0, 3000}}, {0, 1, 2}},
        {"across a barline", {{0, 20000}, {0, 30000}, {1, 1000}, {1, 2000}}, {0, 1, 2, 3}},
        {"joined last to first, across a barline", {{0, 30000}, {1, 1000, 6, {kC + 4}}, {1, 2000}}, {2, 1, 0}},
    };
    struct Result {
        int segments = 0;
        std::vector<std::vector<int>> stems;  // of each segment, by their place in the file
        std::vector<int> bars;                // of each segment
        int total = 0, rise = 0;
        std::vector<int> heights;
    };
    for (const Case& c : cases) {
        const auto build = [&](bool gathering, Result& out) {
            Document d(1, 2, c.stems, {});
            ASSERT_TRUE(d.loaded) << c.name;
            CBeamChunkData* beam = CreateBeamData(nullptr, d.Staff(0));
            ASSERT_NE(beam, nullptr) << c.name;
            {
                std::optional<CBeamChunkData::GatheringScope> scope;
                if (gathering) scope.emplace(*beam);
                for (int i : c.order) beam->AddMember(d.Stem(i));
                if (gathering) {
                    EXPECT_EQ(beam->GetSegmentCount(), 0) << c.name << ": built before the last stem joined";
                }
            }
            beam->ResetPitches(nullptr);
            out.segments = beam->GetSegmentCount();
            for (int i = 0; i < out.segments; ++i) {
                CBeamChunk* segment = beam->GetBeamSegment(i);
                std::vector<int> stems;
                for (int k = 0; k < segment->GetStemCount(); ++k)
                    for (size_t j = 0; j < c.stems.size(); ++j)
                        if (d.Stem(static_cast<int>(j)) == segment->GetStem(k)) stems.push_back(static_cast<int>(j));
                out.stems.push_back(stems);
                out.bars.push_back(segment->GetMeasure() == d.Measure(0) ? 0 : segment->GetMeasure() == d.Measure(1) ? 1 : -1);
            }
            out.total = beam->GetTotalLength();
            out.rise = beam->GetTipRise();
            for (size_t i = 0; i < c.stems.size(); ++i) out.heights.push_back(d.Stem(static_cast<int>(i))->GetBeamHeight());
        };
        Result gathered, stepwise;
        build(true, gathered);
        build(false, stepwise);
        EXPECT_GT(gathered.segments, 0) << c.name;
        EXPECT_EQ(gathered.segments, stepwise.segments) << c.name;
        EXPECT_EQ(gathered.bars, stepwise.bars) << c.name;
        EXPECT_EQ(gathered.stems, stepwise.stems) << c.name;
        EXPECT_EQ(gathered.total, stepwise.total) << c.name;
        EXPECT_EQ(gathered.rise, stepwise.rise) << c.name;
        EXPECT_EQ(gathered.heights, stepwise.heights) << c.name;
    }
}

}  // namespace beam_geometry_test

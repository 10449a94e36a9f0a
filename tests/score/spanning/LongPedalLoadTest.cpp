// Long pedals, their steps and ossia ranges in the score file: fields, ownership of the steps,
// round trips, and damaged records.
#include "PedalOssiaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace long_pedal_load_test {

namespace {

using namespace pedal_fixture;

// Pedal 500 in staff 0 with steps A (bar 0 at 0x1000), B (bar 0 at 0x6000), C (bar 1 at 0x2000);
// ossia 700 from bar 0 at 0x3000 to bar 1 at 0x7FFF.
Layout Sample()
{
    Layout layout;
    layout.bars = 3;
    layout.pedals = {{500, {601, 602, 603}, 7, 0x87fe000, 1800, 1}};
    layout.steps = {{601, 0, 0x1000, 500}, {602, 0, 0x6000, 500}, {603, 1, 0x2000, 500}};
    layout.ossias = {{700, 0, 0x3000, 1, 0x7FFF, 1}};
    return layout;
}

// The first record with the tag in saved bytes: its whole length (header included), 0 when absent.
size_t RecordLength(const std::vector<BYTE>& bytes, DWORD tag)
{
    for (size_t i = 0; i + 10 <= bytes.size(); ++i) {
        const DWORD t = (DWORD(bytes[i]) << 24) | (DWORD(bytes[i + 1]) << 16) | (DWORD(bytes[i + 2]) << 8) | bytes[i + 3];
        if (t == tag) return (size_t(bytes[i + 4]) << 8) | bytes[i + 5];
    }
    return 0;
}

TEST(LongPedalLoad, FieldsStepsAndOssiaSurviveTheRoundTrip)
{
    Document d(Sample());
    ASSERT_TRUE(d.loaded);
    CLongPedalChunkData* pedal = d.Pedal();
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->GetKind(), 7);
    EXPECT_EQ(pedal->GetBasePitch(), 0x87fe000);
    EXPECT_EQ(pedal->GetMainProperty(), 1800);
    EXPECT_TRUE(pedal->IsHidden());
    EXPECT_EQ(pedal->GetStartAnchor(), nullptr);
    ASSERT_EQ(pedal->GetStepCount(), 3);
    const int positions[] = {0x1000, 0x6000, 0x2000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pedal->GetStep(i)->GetPosition(), positions[i]);
        EXPECT_EQ(pedal->GetStep(i)->GetMeasure(), d.Measure(i / 2));
        EXPECT_EQ(pedal->GetStep(i)->GetRecord(), pedal);
    }
    // Segments over bars 0 and 1, from step A's x to step C's x.
    ASSERT_EQ(pedal->GetSegmentCount(), 2);
    EXPECT_EQ(pedal->GetSegment(0)->GetXBegin(), 300 + 6000 * 0x1000 / 32768);
    EXPECT_EQ(pedal->GetSegment(1)->GetXEnd(), 300 + 6000 * 0x2000 / 32768);
    EXPECT_TRUE(pedal->IsValid());

    COssiaChunkData* ossia = d.Ossia(1);
    ASSERT_NE(ossia, nullptr);
    ASSERT_NE(ossia->GetStartAnchor(), nullptr);
    ASSERT_NE(ossia->GetEndAnchor(), nullptr);
    EXPECT_TRUE(ossia->IsHidden());
    EXPECT_EQ(ossia->GetSegmentCount(), 2);

    const std::vector<BYTE> first = d.Save();
    EXPECT_EQ(RecordLength(first, TAG_LONG_PEDAL), 10u + 25u + 3u * 4u);
    EXPECT_EQ(RecordLength(first, TAG_OSSIA), 10u + 13u);
    EXPECT_EQ(RecordLength(first, TAG_PEDAL_STEP), 10u + 12u);

    CScoreModelDocumentData doc2;
    CScore again;
    ASSERT_TRUE(LoadScore(again, doc2, first));
    EXPECT_EQ(SaveScore(again), first);
}

TEST(LongPedalLoad, NewRecordsTakeTheirDefaults)
{
    const CLongPedalChunkData pedal(1, 8);
    EXPECT_EQ(pedal.GetBasePitch(), 0x87ff000);
    EXPECT_EQ(pedal.GetMainProperty(), 2304);
    EXPECT_EQ(pedal.GetCreateValue(), 8);
    EXPECT_FALSE(pedal.IsValid());
    const COssiaChunkData ossia(2);
    EXPECT_EQ(ossia.GetBasePitch(), 0x8800400);
    EXPECT_TRUE(ossia.IsValid());
}

TEST(LongPedalLoad, CopiesOfBracedStepsAreMadeAfterLoadAndNeverSaved)
{
    Layout layout = Sample();
    layout.staves = 2;
    layout.grouping = {7 | 0x100 | 0x200, 7 | 0x100 | 0x400};
    Document d(layout);
    ASSERT_TRUE(d.loaded);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.Pedal()->GetStep(i)->GetCopyCount(), 1);
    const std::vector<BYTE> first = d.Save();
    CScoreModelDocumentData doc2;
    CScore again;
    ASSERT_TRUE(LoadScore(again, doc2, first));
    EXPECT_EQ(SaveScore(again), first);
}

// Damaged ownership and damaged bodies: the load fails, or the step loses its link.
TEST(LongPedalLoad, DamagedFiles)
{
    struct Case {
        const char* name;
        Layout layout;
        bool loads;
        int steps;          // steps the first pedal keeps
        int linkedSteps;    // steps of the file that keep a record link
    };
    const auto withPedals = [](std::vector<Pedal> pedals, std::vector<Step> steps) {
        Layout layout;
        layout.pedals = std::move(pedals);
        layout.steps = std::move(steps);
        return layout;
    };
    const std::vector<Step> two = {{601, 0, 0x1000, 500}, {602, 1, 0x1000, 500}};
    const Case cases[] = {
        {"sound", withPedals({{500, {601, 602}}}, two), true, 2, 2},
        {"a step listed by two pedals", withPedals({{500, {601, 602}}, {501, {602}}}, two), false, 0, 0},
        {"a step listed twice by one pedal", withPedals({{500, {601, 602, 601}}}, two), false, 0, 0},
        {"a step naming a record that does not list it", withPedals({{500, {601}}}, two), true, 1, 1},
        {"a listed step naming another record",
         withPedals({{500, {601, 602}}, {501, {}}}, {{601, 0, 0x1000, 500}, {602, 1, 0x1000, 501}}), true, 1, 1},
        {"a step naming no record", withPedals({{500, {601, 602}}}, {{601, 0, 0x1000, 500}, {602, 1, 0x1000, 0}}), true, 1, 1},
        {"a listed id that is no step", withPedals({{500, {601, 100}}}, two), true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(c.layout);
        ASSERT_EQ(d.loaded, c.loads);
        if (!c.loads) continue;
        ASSERT_NE(d.Pedal(), nullptr);
        EXPECT_EQ(d.Pedal()->GetStepCount(), c.steps);
        int linked = 0;
        for (const Step& s : c.layout.steps) {
            auto* step = d.StepAt(s.bar, s.position);
            ASSERT_NE(step, nullptr);
            if (step->GetRecord()) {
                ++linked;
                // A kept link is always mutual.
                const CLongPedalChunkData* record = step->GetRecord();
                bool listed = false;
                for (int i = 0; i < record->GetStepCount(); ++i) listed |= record->GetStep(i) == step;
                EXPECT_TRUE(listed);
            }
        }
        EXPECT_EQ(linked, c.linkedSteps);
        // Whatever was repaired saves and loads again the same.
        const std::vector<BYTE> first = d.Save();
        CScoreModelDocumentData doc2;
        CScore again;
        ASSERT_TRUE(LoadScore(again, doc2, first));
        EXPECT_EQ(SaveScore(again), first);
    }
}

// A file cut inside a pedal's body, or a step count past the data, fails the load.
TEST(LongPedalLoad, TruncatedBodiesFail)
{
    Layout layout;
    layout.pedals = {{500, {601}}};
    layout.steps = {{601, 0, 0x1000, 500}};
    const std::vector<BYTE> bytes = PartFile(layout);
    const BYTE tag[] = {'p', 'e', 'd', '-'};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(at, bytes.end());
    const size_t start = static_cast<size_t>(at - bytes.begin());
    const size_t countAt = start + 10 + 13 + 10;
    struct Case {
        const char* name;
        size_t keep;   // bytes of the file kept from the record's start; 0 keeps all
        int count;     // the stored step count; -1 leaves it
    };
    const Case cases[] = {
        {"cut in the hook length", 10 + 13 + 2 + 4 + 2, -1},
        {"cut in the step ids", 10 + 25 + 2, -1},
        {"step count past the data", 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> damaged = bytes;
        if (c.count >= 0) {
            damaged[countAt] = static_cast<BYTE>(c.count >> 8);
            damaged[countAt + 1] = static_cast<BYTE>(c.count);
        }
        if (c.keep > 0) damaged.resize(start + c.keep);
        CScoreModelDocumentData doc;
        CScore score;
        InitQsnFactory();
        EXPECT_FALSE(LoadScore(score, doc, damaged));
    }
}

} // namespace

}  // namespace long_pedal_load_test

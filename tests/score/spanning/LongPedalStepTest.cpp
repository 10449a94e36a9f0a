// Pedal steps: the sustain messages they hand to the MIDI side, their order, and their copies in
// the other staves of a brace.
#include "PedalOssiaFixture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace long_pedal_step_test {

namespace {

using namespace pedal_fixture;

using Message = std::tuple<int, int, int>;   // voice, controller, value

// Reads through the interface that steps and their copies share, so both can be compared by the
// same list.
std::vector<Message> Messages(const IControlChange& source)
{
    std::vector<Message> list;
    for (int i = 0; i < source.GetControlCount(); ++i)
        list.emplace_back(source.GetControlVoice(i), source.GetControlNumber(i), source.GetControlValue(i));
    return list;
}

// Voice is the outer loop, so one voice gets all its values before the next begins: {0, 127} gives
// (0, 64, 0), (0, 64, 127), (1, 64, 0) and so on, eight messages. Controller 64 is the MIDI
// sustain pedal.
std::vector<Message> PerVoice(std::initializer_list<int> values)
{
    std::vector<Message> list;
    for (int voice = 0; voice < 4; ++voice)
        for (int value : values) list.emplace_back(voice, 64, value);
    return list;
}

// Gives a first, a middle and a last step. With two staves the grouping flags brace them, so each
// step gets a copy in the other staff.
Layout ThreeSteps(int staves = 1)
{
    Layout layout;
    layout.staves = staves;
    layout.pedals = {{500, {601, 602, 603}}};
    layout.steps = {{601, 0, 0x1000, 500}, {602, 0, 0x6000, 500}, {603, 1, 0x2000, 500}};
    if (staves == 2) layout.grouping = {7 | 0x100 | 0x200, 7 | 0x100 | 0x400};
    return layout;
}

TEST(LongPedalSteps, DownChangeAndUpSendTheirMessagesPerVoice)
{
    Document d(ThreeSteps());
    ASSERT_TRUE(d.loaded);
    CLongPedalChunkData* pedal = d.Pedal();
    ASSERT_EQ(pedal->GetStepCount(), 3);
    const struct {
        const char* name;
        std::vector<Message> expected;
    } cases[] = {
        {"down", PerVoice({0, 127})},
        {"change", PerVoice({0, 0, 127})},
        {"up", PerVoice({0})},
    };
    // What a step sends depends on its place in the record's order: index 0 presses the pedal,
    // index 1 releases and presses it again, index 2 releases it.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const CLongPedalStepChunk* step = pedal->GetStep(i);
        EXPECT_EQ(Messages(*step), cases[i].expected);
        // Messages of one step share its time, so only their order tells a release from the press
        // that follows it.
        for (int m = 0; m < step->GetControlCount(); ++m) EXPECT_EQ(step->GetControlTime(m), step->GetTime());
    }
    // A lone step is a first step; a step without a record sends nothing.
    CLongPedalStepChunk* last = pedal->GetStep(2);
    // Both pointers are taken before the removals, because afterwards these indexes no longer lead
    // to the same steps.
    CLongPedalStepChunk* middle = pedal->GetStep(1);
    pedal->RemoveStep(last);
    pedal->RemoveStep(middle);
    EXPECT_EQ(Messages(*pedal->GetStep(0)), PerVoice({0, 127}));
    EXPECT_EQ(Messages(*last).size(), 0u);
}

TEST(LongPedalSteps, StepsSortByBarThenPositionAndKeepTheOrderOfTies)
{
    Layout layout;
    // The pedal lists no steps and the steps name record 0, so nothing is linked on load and the
    // test decides the order in which they are added.
    layout.pedals = {{500, {}}};
    layout.steps = {{601, 1, 0x1000, 0}, {602, 0, 0x5000, 0}, {603, 0, 0x5000, 0}, {604, 0, 0x0100, 0}};
    Document d(layout);
    ASSERT_TRUE(d.loaded);
    CLongPedalChunkData* pedal = d.Pedal();
    CLongPedalStepChunk* late = d.StepAt(1, 0x1000);
    const std::vector<CLongPedalStepChunk*> tied = d.StepsAt(0, 0x5000);
    CLongPedalStepChunk* early = d.StepAt(0, 0x0100);
    ASSERT_EQ(tied.size(), 2u);
    // The tied steps are added in the reverse of the order StepsAt gives them. The expected list
    // keeps tied[1] before tied[0], so ties follow the order of adding and not that of the bar.
    for (CLongPedalStepChunk* step : {late, tied[1], tied[0], early}) pedal->AddStep(step);
    const std::vector<CLongPedalStepChunk*> want = {early, tied[1], tied[0], late};
    std::vector<CLongPedalStepChunk*> order;
    for (int i = 0; i < pedal->GetStepCount(); ++i) order.push_back(pedal->GetStep(i));
    EXPECT_EQ(order, want);
}

TEST(LongPedalSteps, BracedStepKeepsOneCopyThatFollowsAndGoesWithTheBrace)
{
    Document d(ThreeSteps(2));
    ASSERT_TRUE(d.loaded);
    CLongPedalStepChunk* step = d.Pedal()->GetStep(1);
    ASSERT_EQ(step->GetCopyCount(), 1);
    CLongPedalStepVisitingChunk* copy = step->GetCopy(0);
    // The copy sits in the same bar of the other staff.
    EXPECT_EQ(copy->GetMeasure(), d.Measure(0, 1));
    EXPECT_EQ(copy->GetPosition(), step->GetPosition());
    EXPECT_FALSE(copy->IsStored());
    // The copy answers the step's messages.
    EXPECT_EQ(Messages(*copy), Messages(*step));
    EXPECT_EQ(copy->GetControlTime(0), step->GetControlTime(0));

    // Refreshing again makes no second copy; a move carries the copy along.
    step->RefreshCopies();
    EXPECT_EQ(step->GetCopyCount(), 1);
    d.t.Begin(0);
    step->ChangePosition(&d.t, 0x3000);
    d.t.End();
    ASSERT_EQ(step->GetCopyCount(), 1);
    // The copy is fetched again, so the check does not depend on the move keeping the same object.
    EXPECT_EQ(step->GetCopy(0)->GetPosition(), 0x3000);

    // The brace broken: the copy goes at the next refresh.
    d.Staff(0)->SetGroupingFlags(7);
    // The value 7 lacks the 0x100, 0x200 and 0x400 bits that made the brace; the copies are then
    // dropped when the pedals are relinked below.
    d.Staff(1)->SetGroupingFlags(7);
    d.Staff(1)->RelinkPedals();
    d.Staff(0)->RelinkPedals();
    EXPECT_EQ(step->GetCopyCount(), 0);
    // Searches the bar itself, since a copy forgotten by its step could still be left among the
    // chunks.
    for (int c = 0; c < d.Measure(0, 1)->GetChunkCount(); ++c) EXPECT_NE(d.Measure(0, 1)->GetChunk(c)->GetTag(), TAG_PEDAL_STEP_COPY);
}

TEST(LongPedalSteps, NoCopiesOutsideABraceOrWithoutATargetMeasure)
{
    Document d(ThreeSteps(2));   // braced
    ASSERT_TRUE(d.loaded);
    CLongPedalStepChunk* step = d.Pedal()->GetStep(0);
    // This staff stands outside the document and has no bar to hold a copy, so the call must
    // return null and leave the existing copy alone.
    CStaff lone(77);
    EXPECT_EQ(step->CreateCopy(&lone), nullptr);
    EXPECT_EQ(step->GetCopyCount(), 1);

    Document plain(ThreeSteps(1));
    ASSERT_TRUE(plain.loaded);
    EXPECT_EQ(plain.Pedal()->GetStep(0)->GetCopyCount(), 0);
}

TEST(LongPedalSteps, DeletingAStepTakesItsCopyAndTheRecordForgetsIt)
{
    Document d(ThreeSteps(2));
    ASSERT_TRUE(d.loaded);
    CLongPedalChunkData* pedal = d.Pedal();
    CLongPedalStepChunk* step = pedal->GetStep(1);
    // Counts the bar in staff 1, which holds copies and not the steps themselves, so the drop by
    // one below is the copy of the deleted step; the copy of step 601 in the same bar stays.
    const int chunksBefore = d.Measure(0, 1)->GetChunkCount();
    EXPECT_TRUE(step->Delete(nullptr));
    EXPECT_EQ(pedal->GetStepCount(), 2);
    EXPECT_EQ(d.Measure(0, 1)->GetChunkCount(), chunksBefore - 1);
}

} // namespace

}  // namespace long_pedal_step_test

// The generation switch is off when the program starts; these tests work as if a song had been
// attached, which turns it on.
#include "midi/convert/MidiEventBuilders.h"

#include <gtest/gtest.h>

namespace {

bool g_offAtStart = false;

class GenerationOn : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_offAtStart = !IsMidiGenerationEnabled();
        EnableMidiGeneration();
    }
};

const ::testing::Environment* const g_generationOn = ::testing::AddGlobalTestEnvironment(new GenerationOn);

TEST(GenerationSwitchTest, IsOffAtProgramStart) { EXPECT_TRUE(g_offAtStart); }

}  // namespace

// The generation switch is off when the program starts and turned on when a song is attached to a
// score; these tests work with score-linked songs as if one had been attached.
#include "midi/model/chunks/MidiChunk.h"

#include <gtest/gtest.h>

namespace {

class GenerationOn : public ::testing::Environment {
public:
    void SetUp() override { EnableMidiRegeneration(true); }
};

const ::testing::Environment* const g_generationOn = ::testing::AddGlobalTestEnvironment(new GenerationOn);

}  // namespace

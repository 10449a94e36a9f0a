#include "score/model/MidiScoreBuilder.h"

#include <atomic>

namespace {
std::atomic<IMidiScoreBuilder*> g_builder{nullptr};
}  // namespace

void SetMidiScoreBuilder(IMidiScoreBuilder* builder) { g_builder = builder; }

IMidiScoreBuilder* GetMidiScoreBuilder() { return g_builder; }

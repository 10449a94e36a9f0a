/*
 * Holds the registered builder in an atomic pointer and passes released note groups on to it;
 * without a builder the group is deleted here.
 */
#include "score/model/MidiScoreBuilder.h"

#include "score/model/SyncObject.h"

#include <atomic>

namespace {
std::atomic<IMidiScoreBuilder*> g_builder{nullptr};
}  // namespace

void SetMidiScoreBuilder(IMidiScoreBuilder* builder) { g_builder = builder; }

IMidiScoreBuilder* GetMidiScoreBuilder() { return g_builder; }

void ReleaseMidiGroup(std::unique_ptr<CMidiSyncObject> group)
{
    if (!group) return;
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->ReleaseGroup(std::move(group));
    else group.reset();
}

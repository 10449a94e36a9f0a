#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/ObjectPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Events of every size take their memory from the events' pool (plain heap under sanitizers)
// and give it back when deleted, also through a base pointer.
TEST(MidiEventPoolTest, EventsUseTheEventPool)
{
    CObjectPool& pool = CMidiTrackEvent::Pool();
    const std::size_t before = pool.GetLiveCount();
    {
        std::vector<std::unique_ptr<CMidiTrackEvent>> events;
        events.push_back(std::make_unique<CMidiNote>(1, 60, 100, 0, 120));
        events.push_back(std::make_unique<CMidiDurationEndEvent>(2));
        events.push_back(std::make_unique<CMidiPitchBend>(3));
        const std::size_t expected = CObjectPool::IsEnabled() ? before + events.size() : before;
        EXPECT_EQ(pool.GetLiveCount(), expected);
    }
    EXPECT_EQ(pool.GetLiveCount(), before);
}

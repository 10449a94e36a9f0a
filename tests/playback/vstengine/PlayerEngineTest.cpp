// The render engine on the virtual clock with the test plug-ins: block timing, where messages land in
// a block, the queue's limits and its reserve for messages that end notes, the chain's gain and its
// silences, dropped blocks, stopping while a plug-in blocks, and the time information.
#include "playback/vst/PlayerEngine.h"
#include "playback/vst/VstHost.h"
#include "tests/playback/vst/VstTestSupport.h"
#include "tests/playback/vstengine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using enginetest::Settle;
using enginetest::VirtualTime;
using vsttest::ControlModule;
using vsttest::PluginPath;
using vsttest::TestHost;

constexpr uint32_t kNoteOn = 0x00643C90;  // channel 1, key 60, velocity 100
constexpr uint32_t kNoteOff = 0x00003C80;
constexpr uint32_t kProgram = 0x000005C0;

class PlayerEngineTest : public testing::Test {
protected:
    VirtualTime time;
};

std::vector<TestPluginEvent> Events(ControlModule& module) {
    const int count = std::min(module->eventCount.load(), TestPluginControl::kMaxEvents);
    return std::vector<TestPluginEvent>(module->events, module->events + count);
}

float Peak(const float* samples, int frames) {
    float peak = 0;
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

TEST_F(PlayerEngineTest, TheTimerHandsOverOneBlockEveryTwentyMilliseconds) {
    TestHost host({PluginPath("sine")});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    EXPECT_FALSE(engine.IsRunning());
    ASSERT_TRUE(engine.StartTimer());
    EXPECT_TRUE(engine.StartTimer());  // running: true at once
    EXPECT_TRUE(engine.IsRunning());
    EXPECT_EQ(engine.GetTimer().GetPeriod(), 20u);
    EXPECT_EQ(engine.GetTimer().GetInterval(), 2u);
    const DWORD start = VirtualTime::Now();
    std::vector<DWORD> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(time.StepToNextBlock(engine));
    // The first block once more than a period has passed, at the second tick after it.
    EXPECT_EQ(blocks[0] - start, 22u);
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i] - blocks[i - 1], 20u) << i;
    const uint64_t rendered = engine.GetWorker().CountRendered();
    EXPECT_TRUE(engine.StopTimer());
    EXPECT_FALSE(engine.IsRunning());
    time.Step(engine, 100);
    EXPECT_EQ(engine.GetWorker().CountRendered(), rendered);
}

// A block renders the window that ends at its time: a message lands at (stamp - window start) x 44.1,
// a late one on the first frame and one from after the block's end on its last.
TEST_F(PlayerEngineTest, MessagesLandWhereTheyArrivedInTheBlocksWindow) {
    TestHost host({PluginPath("sine")});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.QueueShortMsg(kNoteOn));
    const DWORD stamp = VirtualTime::Now();
    const struct {
        const char* label;
        int frames;
        int blockAfterStamp;  // block time - stamp, ms
        int32_t delta;
    } cases[] = {
        {"3 ms into the window", 882, 17, 132},
        {"at the window's start", 882, 20, 0},
        {"before the window (late)", 882, 25, 0},
        {"long before", 882, 5000, 0},
        {"1 ms before the end", 882, 1, 837},
        {"at the block's time", 882, 0, 881},
        {"after the block (future)", 882, -5, 881},
        {"far in the future", 882, -100000, 881},
        {"3 ms into a 10 ms window", 441, 7, 132},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VstEvents* events = engine.BuildEvents(c.frames, stamp + static_cast<DWORD>(c.blockAfterStamp), 2);
        ASSERT_NE(events, nullptr);
        ASSERT_EQ(events->numEvents, 1);
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(events->events[0]);
        EXPECT_EQ(midi->deltaFrames, c.delta);
        EXPECT_EQ(midi->type, kVstMidiType);
        EXPECT_EQ(midi->byteSize, 32);
        EXPECT_EQ(midi->flags, kVstMidiEventIsRealtime);
        EXPECT_EQ(static_cast<unsigned char>(midi->midiData[0]), 0x90);
        EXPECT_EQ(midi->midiData[1], 60);
        EXPECT_EQ(midi->midiData[2], 100);
        EXPECT_EQ(midi->midiData[3], 0);
        CPlayerEngine::FreeEvents(events);
    }
    EXPECT_EQ(engine.BuildEvents(882, stamp, 0), nullptr);
}

TEST_F(PlayerEngineTest, AMessageThreeMillisecondsIntoABlockReachesThePluginAtFrame132) {
    ControlModule sine("sine");
    TestHost host({sine.Path()});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.StartTimer());
    const DWORD first = time.StepToNextBlock(engine);
    time.Step(engine, 3);
    ASSERT_TRUE(engine.QueueShortMsg(kNoteOn));
    time.Step(engine, 16);
    ASSERT_TRUE(engine.QueueShortMsg(kNoteOff));  // 19 ms in: frame 837
    sine->eventCount = 0;
    EXPECT_EQ(time.StepToNextBlock(engine), first + 20);
    const std::vector<TestPluginEvent> events = Events(sine);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].deltaFrames, 132);
    EXPECT_EQ(events[1].deltaFrames, 837);
    EXPECT_EQ(engine.CountQueued(), 0);
    time.Finish(engine);
}

TEST_F(PlayerEngineTest, NineHundredNinetyNineMessagesOfOneBlockAllArriveInTheNext) {
    ControlModule sine("sine");
    TestHost host({sine.Path()});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.StartTimer());
    time.StepToNextBlock(engine);
    time.Step(engine, 5);
    for (uint32_t i = 0; i < 999; ++i) ASSERT_TRUE(engine.QueueShortMsg(0x000007B0 | (i % 128) << 16)) << i;
    sine->eventCount = 0;
    time.StepToNextBlock(engine);
    const std::vector<TestPluginEvent> events = Events(sine);
    ASSERT_EQ(events.size(), 999u);
    for (size_t i = 0; i < events.size(); ++i) {
        ASSERT_EQ(events[i].midi[2], i % 128) << i;  // in queue order
        ASSERT_EQ(events[i].deltaFrames, 220) << i;  // 5 ms into the window
    }
    EXPECT_EQ(engine.CountQueued(), 0);
    time.Finish(engine);
}

// 1000 messages fill the queue for everything but what ends notes: note-offs (also a note-on of
// velocity 0) and controllers 120-123 have a reserve of 1000 more.
TEST_F(PlayerEngineTest, AFullQueueStillTakesWhatEndsNotes) {
    TestHost host({PluginPath("sine")});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(engine.QueueShortMsg(kProgram)) << i;
    const struct {
        const char* label;
        uint32_t msg;
        bool taken;
    } cases[] = {
        {"program change", kProgram, false},
        {"note-on", kNoteOn, false},
        {"controller 119", 0x000077B0, false},
        {"controller 124", 0x00007CB0, false},
        {"note-off", kNoteOff, true},
        {"note-off channel 16", 0x00403C8F, true},
        {"note-on velocity 0", 0x00003C93, true},
        {"all sound off", 0x000078B0, true},
        {"reset controllers", 0x000079B1, true},
        {"local control", 0x00007AB2, true},
        {"all notes off", 0x00007BB3, true},
    };
    int queued = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(engine.QueueShortMsg(c.msg), c.taken);
        queued += c.taken ? 1 : 0;
        EXPECT_EQ(engine.CountQueued(), queued);
    }
    while (engine.QueueShortMsg(kNoteOff)) ++queued;
    EXPECT_EQ(queued, 2000);
    EXPECT_FALSE(engine.QueueShortMsg(0x00007BB0));
}

// The chain's gain is the square root of 1/N: exactly 1 for one plug-in, sqrt(0.5) for two.
TEST_F(PlayerEngineTest, TheChainsOutputIsTheLastPluginsTimesTheGain) {
    const struct {
        int plugins;
        float gain;
    } cases[] = {{1, 1.0f}, {2, std::sqrt(0.5f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugins);
        TestHost host(std::vector<std::string>(static_cast<size_t>(c.plugins), PluginPath("sine")));
        ASSERT_TRUE(host.Start());
        CPlayerEngine& engine = host.GetEngine();
        ASSERT_TRUE(engine.StartTimer());
        ASSERT_TRUE(engine.QueueShortMsg(kNoteOn));
        time.StepToNextBlock(engine);
        time.StepToNextBlock(engine);
        CVstChannelBuffers& last = host.GetPlugin(static_cast<size_t>(c.plugins - 1))->GetEffect().GetBuffers();
        ASSERT_GT(Peak(last.GetOutput(0), 882), 0.1f);
        for (int i = 0; i < 882; ++i) {
            ASSERT_EQ(engine.GetOutput(0)[i], last.GetOutput(0)[i] * c.gain) << i;
            ASSERT_EQ(engine.GetOutput(1)[i], last.GetOutput(1)[i] * c.gain) << i;
        }
        time.Finish(engine);
    }
}

// Silence where the chain gives nothing to take: every plug-in bypassed (not the previous block's
// sound), a last plug-in without outputs, and a plug-in after one without outputs (its inputs).
TEST_F(PlayerEngineTest, NothingToTakeGivesSilence) {
    const float own = 100.0f / 127.0f * 0.5f / std::sqrt(3.0f);  // the one-input plug-in's own note
    const struct {
        const char* label;
        std::vector<const char*> chain;
        bool bypassAll;
        float lowest, highest;  // the output's peak
    } cases[] = {
        {"all bypassed", {"sine"}, true, 0.0f, 0.0f},
        {"last without outputs", {"sine", "nooutputs"}, false, 0.0f, 0.0f},
        {"after one without outputs", {"sine", "nooutputs", "oneinput"}, false, own * 0.99f, own * 1.01f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> paths;
        for (const char* kind : c.chain) paths.push_back(PluginPath(kind));
        TestHost host(paths);
        ASSERT_TRUE(host.Start());
        CPlayerEngine& engine = host.GetEngine();
        ASSERT_TRUE(engine.StartTimer());
        ASSERT_TRUE(engine.QueueShortMsg(kNoteOn));
        time.StepToNextBlock(engine);
        time.StepToNextBlock(engine);
        if (c.bypassAll) {
            ASSERT_GT(Peak(engine.GetOutput(0), 882), 0.1f);
            for (const auto& plugin : host.GetPlugins()) plugin->GetEffect().SetBypassed(true);
            time.StepToNextBlock(engine);
        }
        const float peak = std::max(Peak(engine.GetOutput(0), 882), Peak(engine.GetOutput(1), 882));
        EXPECT_GE(peak, c.lowest);
        EXPECT_LE(peak, c.highest);
        time.Finish(engine);
    }
}

// A block due while the previous one still renders is dropped; the next comes at its normal time.
TEST_F(PlayerEngineTest, ABlockDueWhileRenderingIsDropped) {
    ControlModule blocking("blocking");
    TestHost host({blocking.Path()});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.StartTimer());
    while (!engine.GetWorker().IsBusy()) time.AdvanceOnly(1);
    const DWORD first = VirtualTime::Now();
    while (!blocking->blocked.load()) std::this_thread::yield();
    time.AdvanceOnly(25);  // the second block falls due at first + 20 and finds the worker busy
    EXPECT_EQ(engine.GetWorker().CountRendered(), 0u);
    blocking->release = 1;
    Settle(engine);
    EXPECT_EQ(engine.GetWorker().CountRendered(), 1u);
    EXPECT_EQ(time.StepToNextBlock(engine), first + 40);
    EXPECT_EQ(engine.GetWorker().CountRendered(), 2u);
    time.Finish(engine);
}

// Stopping never kills the render thread: it waits until the plug-in returns.
TEST_F(PlayerEngineTest, StoppingWhileAPluginBlocksWaitsForIt) {
    ControlModule blocking("blocking");
    TestHost host({blocking.Path()});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.StartTimer());
    while (!engine.GetWorker().IsBusy()) time.AdvanceOnly(1);
    while (!blocking->blocked.load()) std::this_thread::yield();
    std::atomic<bool> stopped{false};
    std::atomic<bool> result{false};
    std::thread stopper([&] {
        result = host.Stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(stopped.load());
    EXPECT_EQ(blocking->liveInstances.load(), 1);
    blocking->release = 1;
    stopper.join();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(blocking->blocked.load(), 0);
    EXPECT_EQ(blocking->liveInstances.load(), 0);
    EXPECT_FALSE(engine.GetWorker().IsRunning());
}

// ppqPos and smpteOffset of a block come from the frames rendered before it.
TEST_F(PlayerEngineTest, TimeInformationFollowsTheRenderedFrames) {
    TestHost host({PluginPath("sine")});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    VstTimeInfo info{};
    engine.GetTimeInfo(info);
    EXPECT_EQ(info.samplePos, 0.0);
    EXPECT_EQ(info.sampleRate, 44100.0);
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(info.timeSigNumerator, 4);
    EXPECT_EQ(info.timeSigDenominator, 4);
    EXPECT_EQ(info.smpteFrameRate, kVstSmpte25fps);
    EXPECT_EQ(info.flags, 0);
    ASSERT_TRUE(engine.StartTimer());
    std::vector<VstTimeInfo> after;  // after each block
    for (int block = 1; block <= 51; ++block) {
        const DWORD at = time.StepToNextBlock(engine);
        engine.GetTimeInfo(info);
        EXPECT_EQ(info.nanoSeconds, static_cast<double>(at) * 1e6) << block;
        after.push_back(info);
    }
    EXPECT_EQ(after[25].smpteOffset, 1000);  // the 26th block starts at half a second
    EXPECT_EQ(after[50].ppqPos, 2.0);        // the 51st at 44100 frames
    EXPECT_EQ(after[50].samplePos, 51.0 * 882);
    EXPECT_EQ(after[50].smpteOffset, 0);
    time.Finish(engine);
}

// Messages queued on other threads while blocks render each arrive once, in order; the time
// information read meanwhile is always a whole block's.
TEST_F(PlayerEngineTest, QueueingAndReadingTimeWhileRendering) {
    ControlModule sine("sine");
    TestHost host({sine.Path()});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.StartTimer());
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::atomic<int> torn{0};
    std::thread sender([&] {
        for (uint32_t i = 0; i < 600; ++i) {
            if (engine.QueueShortMsg(0x000007B0 | (i % 128) << 16)) ++taken;
            if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread reader([&] {
        while (!done.load()) {
            VstTimeInfo info{};
            engine.GetTimeInfo(info);
            if (std::fmod(info.samplePos, 882.0) != 0.0 || info.ppqPos > info.samplePos / 44100.0 * 2.0) ++torn;
        }
    });
    while (taken.load() < 600 && time.StepToNextBlock(engine) != 0) {
    }
    sender.join();
    time.StepToNextBlock(engine);
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    ASSERT_EQ(taken.load(), 600);
    const std::vector<TestPluginEvent> events = Events(sine);
    ASSERT_EQ(events.size(), 600u);
    for (size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i].midi[2], i % 128) << i;
    time.Finish(engine);
}

TEST_F(PlayerEngineTest, InitFailsCleanlyAndShutdownEmptiesTheEngine) {
    TestHost refused({PluginPath("sine")}, 44100, 0);
    EXPECT_FALSE(refused.Start());
    EXPECT_FALSE(refused.GetEngine().GetWorker().IsRunning());
    EXPECT_EQ(refused.GetEngine().GetWaveOut().GetHandle(), nullptr);

    TestHost host({PluginPath("sine")});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    EXPECT_TRUE(engine.GetWorker().IsRunning());
    EXPECT_EQ(engine.GetWaveOut().CountBuffers(), 10);
    EXPECT_TRUE(engine.QueueShortMsg(kNoteOn));
    EXPECT_TRUE(engine.Shutdown());
    EXPECT_TRUE(engine.GetChain().empty());
    EXPECT_FALSE(engine.GetWorker().IsRunning());
    EXPECT_EQ(engine.GetWaveOut().GetHandle(), nullptr);
    EXPECT_FALSE(engine.QueueShortMsg(kNoteOn));
    EXPECT_EQ(engine.CountQueued(), 0);
}

// Across the wrap of the millisecond clock blocks keep coming, and a message stamped before the wrap
// lands by its distance from the window, not by the raw numbers.
class PlayerEngineClockWrapTest : public testing::Test {
protected:
    VirtualTime time;
};

TEST_F(PlayerEngineClockWrapTest, BlocksAndPlacementCrossTheWrap) {
    time.AdvanceOnly(0x100000000ull - 1000 - 200);  // the clock starts at 1000 ms
    ControlModule sine("sine");
    TestHost host({sine.Path()});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.StartTimer());
    while (VirtualTime::Now() < 0xFFFFFFFFu - 30) ASSERT_NE(time.StepToNextBlock(engine), 0u);
    time.Step(engine, 8);  // 10 ms before the wrap
    const DWORD stamp = VirtualTime::Now();
    ASSERT_GT(stamp, 0xFFFFFFF0u);
    ASSERT_TRUE(engine.QueueShortMsg(kNoteOn));
    sine->eventCount = 0;
    const DWORD next = time.StepToNextBlock(engine);
    ASSERT_NE(next, 0u);
    const std::vector<TestPluginEvent> events = Events(sine);
    ASSERT_EQ(events.size(), 1u);
    const int64_t expected = (static_cast<int64_t>(static_cast<int32_t>(stamp - next)) * 44100 + 882000) / 1000;
    EXPECT_EQ(events[0].deltaFrames, std::clamp<int64_t>(expected, 0, 881));
    // Blocks go on after the wrap.
    for (int i = 0; i < 5; ++i) ASSERT_NE(time.StepToNextBlock(engine), 0u) << i;
    EXPECT_LT(VirtualTime::Now(), 1000u);
    time.Finish(engine);
}

}  // namespace

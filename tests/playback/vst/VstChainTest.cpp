/*
 * Runs a plug-in host over chains of small test modules and checks what each module was sent,
 * which buffers it was given and what is left behind afterwards. A TestHost takes the module paths
 * and, in some tests, a sample rate; Start brings up the chain, and Stop or the host's destructor
 * takes it down. Where a test needs to see inside a module, a ControlModule shares a record with
 * it: the module logs its calls there, and the test sets fields that steer its behaviour. Reset
 * empties the log, so a test calls it between phases, and fields that steer the module are filled
 * in after it.
 */
#include "platform/vst/VstModule.h"
#include "playback/vst/VstHost.h"
#include "tests/playback/vst/VstTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using vsttest::ControlModule;
using vsttest::IsMapped;
using vsttest::PluginPath;
using vsttest::TestHost;

TEST(VstChainTest, StartSendsTheOpeningSequenceAndStopTakesItDown) {
    ControlModule sine("sine");
    {
        TestHost host({sine.Path()});
        ASSERT_TRUE(host.Start());
        ASSERT_EQ(host.GetPlugins().size(), 1u);
        // The block size changes only while the mains are off: the opening ends with mains on at
        // 11025, so the later move to 4410 is wrapped in mains off and mains on. A plug-in may
        // size its memory when the mains go on, which makes this order part of the contract.
        const std::vector<std::pair<int32_t, double>> opening = {
            {effOpen, 0},          {effSetSampleRate, 44100.0}, {effSetBlockSize, 11025}, {effMainsChanged, 1},
            {effMainsChanged, 0},  {effSetBlockSize, 4410},     {effMainsChanged, 1},
        };
        EXPECT_EQ(sine.DispatcherCalls(), opening);
        EXPECT_EQ(host.GetEngine().GetChain().size(), 1u);
        // The engine's chain holds the address of the effect inside the loaded plug-in, not a
        // copy. It therefore has to be emptied when the plug-ins go, as checked after Stop.
        EXPECT_EQ(host.GetEngine().GetChain()[0], &host.GetPlugin(0)->GetEffect());
        EXPECT_EQ(sine->liveInstances.load(), 1);

        // Drops the seven opening calls from the log, so that the comparison below sees the
        // closing ones alone.
        sine.Reset();
        EXPECT_TRUE(host.Stop());
        const std::vector<std::pair<int32_t, double>> closing = {{effMainsChanged, 0}, {effClose, 0}};
        EXPECT_EQ(sine.DispatcherCalls(), closing);
        EXPECT_TRUE(host.GetPlugins().empty());
        EXPECT_TRUE(host.GetEngine().GetChain().empty());
        EXPECT_EQ(CountVstEffects(), 0u);
        EXPECT_EQ(sine->liveInstances.load(), 0);

        // A stopped host starts again.
        ASSERT_TRUE(host.Start());
        EXPECT_EQ(sine->liveInstances.load(), 1);
    }
    // Deleting the host stops it.
    EXPECT_EQ(sine->liveInstances.load(), 0);
    EXPECT_EQ(CVstHost::GetHost(), nullptr);
}

TEST(VstChainTest, ModuleExportingOnlyMainIsAccepted) {
    TestHost host({PluginPath("mainonly")});
    ASSERT_TRUE(host.Start());
    EXPECT_EQ(host.GetPlugin(0)->GetEffect().GetAEffect()->magic, kEffectMagic);
    EXPECT_TRUE(host.Stop());
    EXPECT_FALSE(IsMapped(PluginPath("mainonly")));
}

// A chain that fails anywhere while starting leaves no plug-in loaded, nothing registered and none of
// its modules mapped.
TEST(VstChainTest, FailedStartLeavesNothingLoaded) {
    struct Case {
        const char* label;
        std::vector<std::string> chain;
        intptr_t rate;
    };
    const std::string sine = PluginPath("sine");
    // Most chains put a good module first, so that there is something loaded to undo when the
    // second one fails. The rate of 0 lets both modules load and makes the start fail later, at
    // the engine; the last case fails with nothing loaded before it.
    const Case cases[] = {
        {"missing module", {sine, PluginPath("absent")}, 44100},
        {"relative path", {sine, "vst_test_sine.so"}, 44100},
        {"empty path", {sine, ""}, 44100},
        {"no entry", {sine, PluginPath("noentry")}, 44100},
        {"null entry", {sine, PluginPath("nullentry")}, 44100},
        {"wrong magic", {sine, PluginPath("badmagic")}, 44100},
        {"engine after the opening", {sine, PluginPath("mono")}, 0},
        {"first of the chain", {PluginPath("badmagic"), sine}, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestHost host(c.chain, c.rate);
        EXPECT_FALSE(host.Start());
        EXPECT_TRUE(host.GetPlugins().empty());
        EXPECT_EQ(CountVstEffects(), 0u);
        for (const std::string& path : c.chain) {
            // An empty path names no module, so there is no mapping to look for.
            if (!path.empty()) {
                EXPECT_FALSE(IsMapped(path)) << path;
            }
        }
    }
}

TEST(VstChainTest, RefusedPathsNeverReachTheLoader) {
    for (const char* path : {"", "vst_test_sine.so", "relative/vst_test_sine.so"}) {
        SCOPED_TRACE(path);
        // The loader's call count is compared as well as the result: a path that was tried and
        // failed to load would also return false, and only the count tells the two apart.
        const uint64_t before = VstModuleLoaderCalls();
        CVstPlugin plugin;
        EXPECT_FALSE(plugin.Load(path));
        EXPECT_FALSE(plugin.IsLoaded());
        EXPECT_FALSE(plugin.CreateInstance());
        EXPECT_EQ(VstModuleLoaderCalls(), before);
    }
}

// After a failed start every instance that was created gets effClose exactly once (the failed start
// and the stop each run the close step), opened or not.
TEST(VstChainTest, FailedStartClosesEachCreatedInstanceOnce) {
    ControlModule sine("sine");
    struct Case {
        const char* label;
        std::vector<std::string> chain;
        intptr_t rate;
        int created;
    };
    // The same module twice gives two separate instances, hence 2 created in both cases. In the
    // second, badmagic is refused before any instance is opened, so the two sines must be closed
    // without ever having received effOpen.
    const Case cases[] = {
        {"engine fails after all opened", {sine.Path(), sine.Path()}, 0, 2},
        {"third refused before opening", {sine.Path(), sine.Path(), PluginPath("badmagic")}, 44100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sine.Reset();
        {
            // The inner scope destroys the host before the log is read, so a second effClose sent
            // by the teardown would be counted too.
            TestHost host(c.chain, c.rate);
            EXPECT_FALSE(host.Start());
        }
        std::vector<void*> instances;
        // Collects the distinct instances found in the call log. An instance that was created but
        // never sent anything would be missing here, and the count below would fail.
        for (int i = 0; i < sine->callCount.load(); ++i) {
            void* instance = sine->calls[i].instance;
            if (std::find(instances.begin(), instances.end(), instance) == instances.end()) instances.push_back(instance);
        }
        ASSERT_EQ(static_cast<int>(instances.size()), c.created);
        for (void* instance : instances) EXPECT_EQ(sine.CountOpcode(effClose, instance), 1);
        EXPECT_EQ(sine->liveInstances.load(), 0);
    }
}

TEST(VstChainTest, InstancesWithCountsOutsideTheRangeAreRefused) {
    ControlModule sine("sine");
    // 65 is one past the largest count accepted; the run after the loop shows that 64 in and 64
    // out still start.
    const int32_t counts[][2] = {{-1, 2}, {2, -1}, {100000, 2}, {2, 100000}, {65, 0}};
    for (const auto& c : counts) {
        SCOPED_TRACE(testing::Message() << c[0] << " in, " << c[1] << " out");
        sine.Reset();
        sine->useOverrides = 1;
        sine->numInputs = c[0];
        sine->numOutputs = c[1];
        // The overrides cover the magic too, so it is given its valid value: a refusal can then
        // come only from the channel counts.
        sine->magic = kEffectMagic;
        TestHost host({sine.Path()});
        EXPECT_FALSE(host.Start());
        EXPECT_EQ(sine.DispatcherCalls().size(), 0u) << "nothing is sent to a refused instance";
        EXPECT_EQ(CountVstEffects(), 0u);
    }
    sine.Reset();
    sine->useOverrides = 1;
    sine->numInputs = 64;
    sine->numOutputs = 64;
    sine->magic = kEffectMagic;
    TestHost host({sine.Path()});
    ASSERT_TRUE(host.Start());
    EXPECT_EQ(host.GetPlugin(0)->GetEffect().GetBuffers().GetOutputChannelCount(), 64);
}

// The plug-in calls the host from inside its entry, before it is registered: it gets the host's answers.
TEST(VstChainTest, CallsInsideTheEntryGetAnswersWithoutACaller) {
    ControlModule plugin("hostinentry");
    TestHost host({plugin.Path()});
    ASSERT_TRUE(host.Start());
    EXPECT_EQ(plugin->entryAnswers[0], 2400);  // audioMasterVersion
    EXPECT_EQ(plugin->entryAnswers[1], 1);  // canDo "sendVstTimeInfo"
}

TEST(VstChainTest, ChannelLayoutsOfRealModules) {
    struct Case {
        const char* kind;
        int inputs, outputChannels, owned;
        bool sameBuffer;
    };
    // The mono module has one output but shows two channels, both reading the single owned buffer.
    // With no outputs there are no channels, and the output table is null.
    const Case cases[] = {
        {"sine", 0, 2, 2, false}, {"mono", 0, 2, 1, true}, {"nooutputs", 0, 0, 0, false}, {"oneinput", 1, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TestHost host({PluginPath(c.kind)});
        ASSERT_TRUE(host.Start());
        CVstChannelBuffers& buffers = host.GetPlugin(0)->GetEffect().GetBuffers();
        EXPECT_EQ(buffers.GetInputCount(), c.inputs);
        EXPECT_EQ(buffers.GetOutputChannelCount(), c.outputChannels);
        EXPECT_EQ(buffers.GetOwnedOutputCount(), c.owned);
        EXPECT_EQ(buffers.GetOutputTable() == nullptr, c.outputChannels == 0);
        if (c.outputChannels == 2) {
            EXPECT_EQ(buffers.GetOutput(0) == buffers.GetOutput(1), c.sameBuffer);
        }
        float left[8] = {}, right[8] = {};
        // SetInput answers whether the plug-in has that input: oneinput takes channel 0 and
        // refuses channel 1, while sine refuses both. The arrays hold just 8 frames, which is
        // enough because nothing is rendered after this.
        EXPECT_EQ(buffers.SetInput(0, left), c.inputs >= 1);
        EXPECT_EQ(buffers.SetInput(1, right), c.inputs >= 2);
        EXPECT_TRUE(host.Stop());
    }
}

// The sine instrument sounds for a note-on, through events and processReplacing; a mono plug-in's one
// buffer is what both channels read.
TEST(VstChainTest, NoteOnMakesTheSineSound) {
    for (const char* kind : {"sine", "mono"}) {
        SCOPED_TRACE(kind);
        ControlModule control(kind);
        TestHost host({control.Path()});
        ASSERT_TRUE(host.Start());
        CVstEffect& effect = host.GetPlugin(0)->GetEffect();
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof(VstMidiEvent);
        note.deltaFrames = 5;
        note.flags = kVstMidiEventIsRealtime;
        note.midiData[0] = static_cast<char>(0x90);
        note.midiData[1] = 69;
        note.midiData[2] = 127;
        VstEvents events{};
        events.numEvents = 1;
        // The event list holds pointers to the generic event type, so the MIDI event is passed by
        // cast, and its type and byteSize tell the receiver what it really is. The note must stay
        // alive until ProcessEvents returns.
        events.events[0] = reinterpret_cast<VstEvent*>(&note);
        ASSERT_TRUE(effect.ProcessEvents(&events));
        ASSERT_EQ(control->eventCount.load(), 1);
        EXPECT_EQ(control->events[0].deltaFrames, 5);
        EXPECT_EQ(control->events[0].midi[0], 0x90);
        EXPECT_EQ(control->events[0].midi[1], 69);
        CVstChannelBuffers& buffers = effect.GetBuffers();
        ASSERT_TRUE(effect.ProcessReplacing(buffers.GetInputTable(), buffers.GetOutputTable(), 882));
        double energy = 0;
        // Sums the squares on channel 1, which for mono is the same buffer as channel 0. The mean
        // square of a full sine is half its amplitude squared, so 0.01 asks for an amplitude of
        // roughly 0.14.
        for (int i = 0; i < 882; ++i) energy += buffers.GetOutput(1)[i] * buffers.GetOutput(1)[i];
        EXPECT_GT(energy / 882, 0.01);
    }
}

// process adds into the outputs, processReplacing overwrites them (a silent plug-in here).
TEST(VstChainTest, ProcessAddsAndProcessReplacingOverwrites) {
    ControlModule control("sine");
    TestHost host({control.Path()});
    ASSERT_TRUE(host.Start());
    CVstEffect& effect = host.GetPlugin(0)->GetEffect();
    CVstChannelBuffers& buffers = effect.GetBuffers();
    // No note has been sent, so the module adds zeros: 0.75 must survive Process unchanged and
    // become 0 after ProcessReplacing. 0.75 is exact in binary, which allows the comparison for
    // equality.
    for (int ch = 0; ch < 2; ++ch) std::fill_n(buffers.GetOutput(ch), 64, 0.75f);
    ASSERT_TRUE(effect.Process(buffers.GetInputTable(), buffers.GetOutputTable(), 64));
    EXPECT_EQ(buffers.GetOutput(1)[63], 0.75f);
    ASSERT_TRUE(effect.ProcessReplacing(buffers.GetInputTable(), buffers.GetOutputTable(), 64));
    EXPECT_EQ(buffers.GetOutput(1)[63], 0.0f);
    // A render call never runs past the buffers.
    ASSERT_TRUE(effect.ProcessReplacing(buffers.GetInputTable(), buffers.GetOutputTable(), 1 << 20));
    // The request was for 1048576 frames; the last logged call shows the frame count that actually
    // reached the plug-in, cut to the buffer size.
    const TestPluginCall& last = control->calls[control->callCount.load() - 1];
    EXPECT_EQ(last.kind, kCallProcessReplacing);
    EXPECT_EQ(last.value, CVstChannelBuffers::kBufferFrames);
}

// A plug-in blocked in processReplacing on another thread does not keep the host from answering its
// calls; once released, the chain stops cleanly.
TEST(VstChainTest, CallbacksAnswerWhileAPluginBlocksInProcessing) {
    ControlModule control("blocking");
    TestHost host({control.Path()});
    ASSERT_TRUE(host.Start());
    CVstEffect& effect = host.GetPlugin(0)->GetEffect();
    std::thread render([&] {
        effect.ProcessReplacing(effect.GetBuffers().GetInputTable(), effect.GetBuffers().GetOutputTable(), 882);
    });
    while (!control->blocked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The render thread is now held inside the plug-in, so a lock shared between rendering and
    // callbacks would hang here. These checks are EXPECT rather than ASSERT because returning
    // before the join would destroy a running thread and end the program.
    EXPECT_EQ(VstAudioMasterCallback(effect.GetAEffect(), audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 44100);
    EXPECT_EQ(VstAudioMasterCallback(effect.GetAEffect(), audioMasterGetBlockSize, 0, 0, nullptr, 0.0f), 4410);
    control->release = 1;
    render.join();
    EXPECT_EQ(control->blocked.load(), 0);
    EXPECT_TRUE(host.Stop());
}

// Parameter and vendor texts of a plug-in that writes 300 bytes end at the 256 the host handed it.
TEST(VstChainTest, LongTextsAreCutAtTheBuffer) {
    TestHost host({PluginPath("longstrings")});
    ASSERT_TRUE(host.Start());
    CVstEffect& effect = host.GetPlugin(0)->GetEffect();
    std::string expected;
    // All 256 bytes are expected to be text, with no place lost to a terminator: the last one,
    // index 255, is 'v' (255 % 26 = 21). The host must therefore end the string itself.
    for (int i = 0; i < 256; ++i) expected += static_cast<char>('a' + i % 26);
    using Read = bool (*)(CVstEffect&, CString&);
    // The getters differ in their parameters, so each is wrapped in a lambda without captures,
    // which converts to the one function pointer type.
    const std::pair<const char*, Read> reads[] = {
        {"name", [](CVstEffect& e, CString& t) { return e.GetParamName(0, t); }},
        {"label", [](CVstEffect& e, CString& t) { return e.GetParamLabel(0, t); }},
        {"display", [](CVstEffect& e, CString& t) { return e.GetParamDisplay(0, t); }},
        {"vendor", [](CVstEffect& e, CString& t) { return e.GetVendorString(t); }},
        {"product", [](CVstEffect& e, CString& t) { return e.GetProductString(t); }},
    };
    for (const auto& [label, read] : reads) {
        SCOPED_TRACE(label);
        CString text;
        ASSERT_TRUE(read(effect, text));
        EXPECT_EQ(std::string(text.GetString()), expected);
    }
}

TEST(VstChainTest, BypassParameterOfARealModule) {
    for (int canDo : {1, 0}) {
        SCOPED_TRACE(canDo);
        ControlModule control("bypass");
        control->canDoBypass = canDo;
        TestHost host({control.Path()});
        ASSERT_TRUE(host.Start());
        CVstEffect& effect = host.GetPlugin(0)->GetEffect();
        // Clears what the start logged, so that effSetBypass is counted from the automation alone;
        // the canDo answer is then set again for the calls that follow.
        control.Reset();
        control->canDoBypass = canDo;
        EXPECT_EQ(VstAudioMasterCallback(effect.GetAEffect(), audioMasterAutomate, 1, 0, nullptr, 1.0f), 1);
        EXPECT_EQ(effect.GetBypassParameter(), 1);
        // A plug-in that can bypass itself gets one effSetBypass and the host does not mark it
        // bypassed. One that cannot gets none, and the host keeps the bypassed state on its own
        // side.
        EXPECT_EQ(control.CountOpcode(effSetBypass), canDo);
        EXPECT_EQ(effect.IsBypassed(), canDo == 0);
    }
}

}  // namespace

// What the VST host costs the render step per block: 1,000,000 calls of plug-ins into the host
// callback (the calls a plug-in makes while processing: time, sample rate, canDo, automation), and
// 10,000 blocks of 882 frames of a Debian instrument through CVstEffect (events, then
// processReplacing), as the render engine drives it every 20 ms.
#include "playback/vst/VstHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <sys/stat.h>

namespace {

// The host both benchmarks share. BM_KarsBlocks gives it a path and starts it to run a real
// plug-in. BM_HostCallbacks gives none and doesn't start it, so there it only has to exist to
// answer the callbacks.
class BenchHost : public CVstHost {
public:
    explicit BenchHost(const char* path = nullptr) : m_path(path) {}
    bool LoadPlugins() override {
        auto* plugin = new CVstPlugin;
        // Load is tried only once AddPlugin has accepted the plug-in; either failure makes the
        // result false.
        return AddPlugin(plugin) && plugin->Load(m_path);
    }
    intptr_t OnVersion(CVstEffect*) override { return kVstVersion; }
    // The answer is a pointer into this object, so it is valid only while the host lives. The
    // structure stays zeroed and no time is computed per call.
    intptr_t OnGetTime(CVstEffect*, intptr_t) override { return reinterpret_cast<intptr_t>(&m_time); }
    intptr_t OnGetSampleRate(CVstEffect*) override { return 44100; }
    // Larger than the 882 frames BM_KarsBlocks asks for, so its blocks stay within the announced
    // size.
    intptr_t OnGetBlockSize(CVstEffect*) override { return 4410; }

private:
    const char* m_path;
    VstTimeInfo m_time{};
};

// Stands in for a plug-in's dispatcher, answering 0 to every opcode. The 7 bytes copied are the
// six letters and the terminating zero, so ptr must have room for them.
intptr_t Quiet(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == effGetParamName) std::memcpy(ptr, "Volume", 7);
    return 0;
}

void BM_HostCallbacks(benchmark::State& state) {
    // Declared before the effect, and so destroyed after it.
    BenchHost host;
    AEffect plugin{};
    plugin.magic = kEffectMagic;
    plugin.dispatcher = &Quiet;
    plugin.numOutputs = 2;
    plugin.numParams = 1;
    CVstEffect effect;
    if (!effect.Attach(&plugin)) {
        state.SkipWithError("attach failed");
        return;
    }
    char canDo[] = "sendVstTimeInfo";
    unsigned n = 0;
    for (auto _ : state) {
        intptr_t answer = 0;
        // The low two bits of n rotate through the four calls, so 1,000,000 iterations make
        // 250,000 of each and the reported time is their average.
        switch (n++ & 3) {
        case 0: answer = VstAudioMasterCallback(&plugin, audioMasterGetTime, 0, 0, nullptr, 0.0f); break;
        case 1: answer = VstAudioMasterCallback(&plugin, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f); break;
        case 2: answer = VstAudioMasterCallback(&plugin, audioMasterCanDo, 0, 0, canDo, 0.0f); break;
        // Index 0 is the only valid parameter, as numParams is 1.
        default: answer = VstAudioMasterCallback(&plugin, audioMasterAutomate, 0, 0, nullptr, 0.5f); break;
        }
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostCallbacks)->Iterations(1000000)->Unit(benchmark::kNanosecond);

constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr int kFrames = 882;

void BM_KarsBlocks(benchmark::State& state) {
    struct stat info {};
    // Checked first so that a missing plug-in is reported apart from one that fails to start.
    if (stat(kKars, &info) != 0) {
        state.SkipWithError("plug-in not installed: /usr/lib/vst/Kars-vst.so (dpf-plugins-vst)");
        return;
    }
    BenchHost host(kKars);
    if (!host.Start()) {
        state.SkipWithError("the host did not start Kars");
        return;
    }
    CVstEffect& effect = host.GetPlugin(0)->GetEffect();
    CVstChannelBuffers& buffers = effect.GetBuffers();
    VstMidiEvent notes[2]{};
    for (VstMidiEvent& note : notes) {
        note.type = kVstMidiType;
        note.byteSize = sizeof(VstMidiEvent);
        note.flags = kVstMidiEventIsRealtime;
    }
    VstEvents events{};
    VstEvents empty{};
    int block = 0;
    for (auto _ : state) {
        // A chord change every 10 blocks (200 ms): a note-off and a note-on inside the block.
        VstEvents* blockEvents = &empty;
        // Block 0 qualifies too. The key climbs a semitone each time and wraps after 24: block 10
        // gives 49, block 230 gives 71, block 240 gives 48 again.
        if (block % 10 == 0) {
            const char key = static_cast<char>(48 + (block / 10) % 24);
            notes[0].deltaFrames = 0;
            notes[0].midiData[0] = static_cast<char>(0x80);
            notes[0].midiData[1] = static_cast<char>(key - 1);
            // Half of 882 frames, so the note-on falls 10 ms into the block.
            notes[1].deltaFrames = 441;
            notes[1].midiData[0] = static_cast<char>(0x90);
            notes[1].midiData[1] = key;
            notes[1].midiData[2] = 100;
            events.numEvents = 2;
            events.events[0] = reinterpret_cast<VstEvent*>(&notes[0]);
            events.events[1] = reinterpret_cast<VstEvent*>(&notes[1]);
            blockEvents = &events;
        }
        // The lock is held from the events until the output sample has been read.
        buffers.Lock();
        effect.ProcessEvents(blockEvents);
        effect.ProcessReplacing(buffers.GetInputTable(), buffers.GetOutputTable(), kFrames);
        benchmark::DoNotOptimize(buffers.GetOutput(0)[kFrames - 1]);
        buffers.Unlock();
        ++block;
    }
    state.SetItemsProcessed(state.iterations());
    // Dividing this rate by 44100 gives the speed against real time: 4,410,000 frames/s would be
    // 100 times.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                    benchmark::Counter::kIsRate);
    host.Stop();
}
BENCHMARK(BM_KarsBlocks)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

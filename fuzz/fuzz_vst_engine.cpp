// Short messages of any value with stamps in any order and of any value (the clock's wrap included)
// through the render engine's queue, its event building and filtering, and offline renders of a
// chain of in-process plug-ins that check every event they get: each must be a 32-byte MIDI event
// on a frame inside its block, and every queued message must arrive. The queue must never hold more than its 1000
// messages plus 1000 that end notes, and a render must empty it.
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "playback/vst/PlayerEngine.h"
#include "playback/vst/VstHost.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The table of event pointers runs past its two declared entries.
VstEvent* const* Table(const VstEvents* events) { return events->events; }

int g_blockFrames = 0;  // frames of the block being rendered
int g_received = 0;     // events of the block the plug-ins got (the first plug-in's count)

intptr_t Dispatcher(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode != effProcessEvents) return 0;
    const auto* events = static_cast<const VstEvents*>(ptr);
    if (events == nullptr || events->numEvents < 0 || events->numEvents > 2000) std::abort();
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const auto* event = reinterpret_cast<const VstMidiEvent*>(Table(events)[i]);
        if (event == nullptr || event->type != kVstMidiType || event->byteSize != 32) std::abort();
        if (event->deltaFrames < 0 || event->deltaFrames >= g_blockFrames) std::abort();
        if (event->flags != kVstMidiEventIsRealtime) std::abort();
    }
    g_received = events->numEvents;
    return 1;
}

void Replacing(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        const float in = effect->numInputs > 0 ? inputs[0][i] : 0.0f;
        for (int32_t c = 0; c < effect->numOutputs; ++c) outputs[c][i] = in * 0.5f + 0.25f;
    }
}

AEffect g_plugins[2];
int g_created = 0;

AEffect* Entry(audioMasterCallback) {
    AEffect& e = g_plugins[g_created++ % 2];
    e = AEffect{};
    e.magic = kEffectMagic;
    e.dispatcher = &Dispatcher;
    e.processReplacing = &Replacing;
    e.numInputs = g_created == 1 ? 0 : 2;
    e.numOutputs = g_created == 1 ? 2 : 1;
    e.flags = effFlagsCanReplacing;
    return &e;
}

class FuzzHost : public CVstHost {
public:
    bool LoadPlugins() override {
        for (int i = 0; i < 2; ++i) {
            auto* plugin = new CVstPlugin;
            if (!AddPlugin(plugin) || !plugin->Bind(&Entry)) return false;
        }
        return true;
    }
    intptr_t OnVersion(CVstEffect*) override { return kVstVersion; }
    intptr_t OnGetSampleRate(CVstEffect*) override { return 44100; }
    intptr_t OnGetBlockSize(CVstEffect*) override { return 4410; }
};

// One engine for the process, started once on a clock that stands still (stamps then follow the
// time base alone), rendering offline.
CPlayerEngine* TheEngine() {
    static FuzzHost* host = [] {
        static CVirtualClock clock;
        SetUiClock(&clock);
        audio::SetAudioOutputForTests("null");
        auto* h = new FuzzHost;
        if (!h->Start()) std::abort();
        h->GetEngine().SetOffline(true);
        return h;
    }();
    return &host->GetEngine();
}

bool EndsSound(uint32_t msg) {
    const uint32_t status = msg & 0xF0;
    const uint32_t data1 = (msg >> 8) & 0xFF;
    return status == 0x80 || (status == 0x90 && ((msg >> 16) & 0xFF) == 0) ||
           (status == 0xB0 && data1 >= 120 && data1 <= 123);
}

void RenderBlock(CPlayerEngine& engine, int frames, DWORD blockTime) {
    const int queued = engine.CountQueued();
    g_blockFrames = std::min(frames, 4410);
    g_received = 0;
    engine.Render(engine.GetSilentInputs(), frames, 2, blockTime);
    if (frames > 0 && (g_received != queued || engine.CountQueued() != 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPlayerEngine& engine = *TheEngine();
    Input in(data, size);
    while (in.More()) {
        switch (in.Byte() % 4) {
        case 0:
            engine.GetTimer().SetTimeBase(in.Word());
            break;
        case 1: {
            const uint32_t msg = in.Word();
            const int before = engine.CountQueued();
            const bool taken = engine.QueueShortMsg(msg);
            const int limit = EndsSound(msg) ? 2000 : 1000;
            if (taken != (before < limit)) std::abort();
            if (engine.CountQueued() != before + (taken ? 1 : 0)) std::abort();
            // Bursts fill the queue quickly.
            const int repeat = in.Byte() == 0xFF ? in.Byte() * 8 : 0;
            for (int i = 0; i < repeat; ++i) engine.QueueShortMsg(msg);
            break;
        }
        case 2: {
            const int frames = static_cast<int>(in.Byte() | in.Byte() << 8) % 5000;
            RenderBlock(engine, frames, in.Word());
            break;
        }
        default: {
            const int frames = 1 + static_cast<int>(in.Byte() | in.Byte() << 8) % 4410;
            const DWORD blockTime = in.Word();
            const int n = 2 * engine.CountQueued();
            VstEvents* events = engine.BuildEvents(frames, blockTime, n);
            if ((events == nullptr) != (n == 0)) std::abort();
            if (events != nullptr) {
                for (int32_t i = 0; i < events->numEvents; ++i) {
                    const int32_t delta = Table(events)[i]->deltaFrames;
                    if (delta < 0 || delta >= frames) std::abort();
                }
                const auto mask = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);
                VstEvents* filtered = CPlayerEngine::FilterEvents(events, mask);
                int passing = 0;
                for (int32_t i = 0; i < events->numEvents; ++i) {
                    const auto status = static_cast<unsigned char>(
                        reinterpret_cast<const VstMidiEvent*>(Table(events)[i])->midiData[0]);
                    passing += (mask >> (status & 0x0F)) & 1;
                }
                if ((filtered == nullptr ? 0 : filtered->numEvents) != passing) std::abort();
                CPlayerEngine::FreeEvents(filtered);
            }
            CPlayerEngine::FreeEvents(events);
            break;
        }
        }
    }
    RenderBlock(engine, 882, in.Word());
    return 0;
}

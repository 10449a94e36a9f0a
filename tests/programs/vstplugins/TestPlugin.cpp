// Small plug-ins for the host's tests, one module per TEST_PLUGIN_VARIANT, built from our interface
// header. Every one logs the calls it receives in its control block. Plain C-style code: nothing here
// may become a unique symbol, so that closing the module unmaps it.
#include "platform/vst/VstInterface.h"
#include "tests/programs/vstplugins/TestPluginControl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

// Builds a VST effect whose sound and answers are simple enough for a test to predict, with
// TEST_PLUGIN_VARIANT choosing at compile time what differs. The exported entry calls
// CreateInstance, which takes a slot from the pool and fills its AEffect with the callbacks below.
// Those callbacks find their slot again through effect->object. Note events sent to Dispatcher set
// the slot's frequency and amplitude, and Render turns them into samples. Tests share g_control
// with the module: they set its switches, some of which must be in place before the entry runs,
// and read back what was recorded.
#define TEST_PLUGIN_SINE 1
#define TEST_PLUGIN_MAIN_ONLY 2
#define TEST_PLUGIN_MONO 3
#define TEST_PLUGIN_NO_OUTPUTS 4
#define TEST_PLUGIN_ONE_INPUT 5
#define TEST_PLUGIN_BYPASS 6
#define TEST_PLUGIN_HOST_IN_ENTRY 7
#define TEST_PLUGIN_LONG_STRINGS 8
#define TEST_PLUGIN_BAD_MAGIC 9
#define TEST_PLUGIN_NULL_ENTRY 10
#define TEST_PLUGIN_BLOCKING 11
#define TEST_PLUGIN_NO_ENTRY 12
#define TEST_PLUGIN_CRASH_IN_ENTRY 13

// C linkage keeps the name unmangled so it can be looked up by its plain text, and default
// visibility keeps it exported even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One block per loaded module, shared by all its instances. As a static object it starts zeroed,
// so every switch is off until a test sets it.
TestPluginControl g_control;

// The host sees only the embedded effect; its object pointer leads back to this slot.
struct Instance {
    AEffect effect;
    audioMasterCallback host;
    double phase;
    double frequency;  // 0: silent
    float amplitude;
    float parameters[2];
    ERect rect;
    bool editorOpen;
    bool inUse;
};

// Instances come from a fixed pool: one the host refuses (wrong magic, bad counts) is never closed,
// and must not count as a leak.
constexpr int kPoolSize = 8;
Instance g_pool[kPoolSize];

// Clears the slot before handing it out, so a reused one starts silent with both parameters at 0.
// With all eight in use it returns null, and the entry then answers null too.
Instance* NewInstance() {
    for (Instance& slot : g_pool) {
        if (!slot.inUse) {
            slot = Instance{};
            slot.inUse = true;
            return &slot;
        }
    }
    return nullptr;
}

// The counter goes on rising after the table is full, so callCount can exceed kMaxCalls; a reader
// must cap it before indexing calls.
void Log(int32_t kind, AEffect* effect, int32_t opcode, int32_t index, intptr_t value, float opt) {
    int slot = g_control.callCount.fetch_add(1);
    if (slot >= TestPluginControl::kMaxCalls) return;
    g_control.calls[slot] = TestPluginCall{kind, opcode, index, value, opt, effect};
}

// No buffer size is passed in, so the caller's buffer must hold textLength characters, plus one
// when textTerminate is set. A length of 28 writes a to z and then "ab". With length 0 the
// plug-in's own text is copied with its zero.
void WriteText(void* ptr, const char* own) {
    char* out = static_cast<char*>(ptr);
    if (g_control.textLength > 0) {
        for (int i = 0; i < g_control.textLength; ++i) out[i] = static_cast<char>('a' + i % 26);
        if (g_control.textTerminate) out[g_control.textLength] = 0;
        return;
    }
    std::strcpy(out, own);
}

const char* ParameterName(int32_t index) {
#if TEST_PLUGIN_VARIANT == TEST_PLUGIN_BYPASS
    return index == 1 ? "ByPass" : "Gain";
#else
    return index == 1 ? "Tune" : "Volume";
#endif
}

intptr_t Dispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Log(kCallDispatcher, effect, opcode, index, value, opt);
    Instance* self = static_cast<Instance*>(effect->object);
    switch (opcode) {
    case effClose:
        g_control.liveInstances.fetch_sub(1);
        // Frees the slot for the next NewInstance; the memory itself is static and stays.
        self->inUse = false;
        return 1;
    case effGetParamName:
        WriteText(ptr, ParameterName(index));
        return 0;
    case effGetParamLabel:
        WriteText(ptr, "dB");
        return 0;
    case effGetParamDisplay:
        WriteText(ptr, "0.50");
        return 0;
    case effGetVendorString:
        WriteText(ptr, "Test Vendor");
        return 1;
    case effGetProductString:
        WriteText(ptr, "Test Sine");
        return 1;
    case effCanDo:
        if (ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "bypass") == 0) return g_control.canDoBypass;
        return 0;
    case effEditGetRect:
        // Mimics plug-ins that know their editor's size only once it is open: the host gets a null
        // rectangle and 0 until effEditOpen has come.
        if (g_control.rectOnlyWhenOpen && !self->editorOpen) {
            *static_cast<ERect**>(ptr) = nullptr;
            return 0;
        }
        *static_cast<ERect**>(ptr) = &self->rect;
        return 1;
    case effEditOpen:
        self->editorOpen = true;
        return 1;
    case effGetParameterProperties:
        if (ptr == nullptr) return 0;
        std::memset(ptr, 0, sizeof(VstParameterProperties));
        std::strcpy(static_cast<VstParameterProperties*>(ptr)->label, ParameterName(index));
        return 1;
    case effProcessEvents: {
        const VstEvents* events = static_cast<const VstEvents*>(ptr);
        if (events == nullptr) return 0;
        // The list runs on past its declared two entries (numEvents of them follow the header).
        VstEvent* const* list = events->events;
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = list[i];
            int slot = g_control.eventCount.fetch_add(1);
            if (slot < TestPluginControl::kMaxEvents) {
                TestPluginEvent& record = g_control.events[slot];
                record.type = event->type;
                record.deltaFrames = event->deltaFrames;
                // Copies the MIDI bytes, 24 bytes into a MIDI event, before the type check, so
                // events of other types are recorded as well.
                std::memcpy(record.midi, reinterpret_cast<const char*>(event) + 24, 4);
            }
            if (event->type != kVstMidiType) continue;
            const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(event);
            const int status = static_cast<unsigned char>(midi->midiData[0]) & 0xF0;
            const int key = midi->midiData[1] & 0x7F;
            const int velocity = midi->midiData[2] & 0x7F;
            // A note-on with velocity 0 counts as a note-off and falls through to the next branch.
            // Key 69 gives 440 Hz and key 81 gives 880; velocity 127 gives amplitude 0.5.
            if (status == 0x90 && velocity > 0) {
                self->frequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
                self->amplitude = static_cast<float>(velocity) / 127.0f * 0.5f;
            } else if (status == 0x80 || status == 0x90) {
                // One voice only: a note-off for whichever key silences the instance. The phase is
                // kept, so the next note carries on from it.
                self->frequency = 0;
            }
        }
        return 1;
    }
    default:
        return 0;
    }
}

void SetParameter(AEffect* effect, int32_t index, float value) {
    Log(kCallSetParameter, effect, 0, index, 0, value);
    // The call is logged before the range check, so an index outside 0 and 1 still shows in the
    // log but changes nothing.
    if (index >= 0 && index < 2) static_cast<Instance*>(effect->object)->parameters[index] = value;
}

float GetParameter(AEffect* effect, int32_t index) {
    Log(kCallGetParameter, effect, 0, index, 0, 0.0f);
    return index >= 0 && index < 2 ? static_cast<Instance*>(effect->object)->parameters[index] : 0.0f;
}

// Writes the same mono signal to every output: the sine plus the first input, if there is one.
// With add set it mixes into what the buffers hold, otherwise it replaces it.
void Render(AEffect* effect, float** inputs, float** outputs, int32_t frames, bool add) {
    Instance* self = static_cast<Instance*>(effect->object);
#if TEST_PLUGIN_VARIANT == TEST_PLUGIN_BLOCKING
    // Raised before the wait, so a test can tell that the rendering thread is inside. Nothing here
    // clears release: while it stays set, later calls pass straight through.
    g_control.blocked.store(1);
    while (!g_control.release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_control.blocked.store(0);
#endif
    // Phase advance per frame at a fixed 44100 Hz: 440 Hz gives about 0.063 radians, roughly 100
    // frames a cycle.
    const double step = 2.0 * M_PI * self->frequency / 44100.0;
    for (int32_t i = 0; i < frames; ++i) {
        float sample = self->frequency > 0 ? self->amplitude * static_cast<float>(std::sin(self->phase)) : 0.0f;
        self->phase += step;
        if (effect->numInputs > 0 && inputs != nullptr && inputs[0] != nullptr) sample += inputs[0][i];
        for (int32_t c = 0; c < effect->numOutputs; ++c) {
            if (add)
                outputs[c][i] += sample;
            else
                outputs[c][i] = sample;
        }
    }
}

void ProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    Log(kCallProcessReplacing, effect, 0, 0, frames, 0.0f);
    Render(effect, inputs, outputs, frames, false);
}

void Process(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    Log(kCallProcess, effect, 0, 0, frames, 0.0f);
    Render(effect, inputs, outputs, frames, true);
}

AEffect* CreateInstance(audioMasterCallback host) {
    if (TEST_PLUGIN_VARIANT == TEST_PLUGIN_NULL_ENTRY) return nullptr;
    // Takes the host down, as a broken plug-in does.
    if (TEST_PLUGIN_VARIANT == TEST_PLUGIN_CRASH_IN_ENTRY) std::abort();
#if TEST_PLUGIN_VARIANT == TEST_PLUGIN_HOST_IN_ENTRY
    char canDo[] = "sendVstTimeInfo";
    // Asked before an instance exists, hence the null effect; this tests that the host can answer
    // while the entry is still running.
    g_control.entryAnswers[0] = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    g_control.entryAnswers[1] = host(nullptr, audioMasterCanDo, 0, 0, canDo, 0.0f);
#endif
    Instance* self = NewInstance();
    if (self == nullptr) return nullptr;
    self->host = host;
    self->rect = ERect{0, 0, 200, 300};
    self->editorOpen = false;
    AEffect& e = self->effect;
    e.magic = kEffectMagic;
    e.dispatcher = Dispatcher;
    e.process = Process;
    e.setParameter = SetParameter;
    e.getParameter = GetParameter;
    e.processReplacing = ProcessReplacing;
    e.numPrograms = 1;
    e.numParams = 2;
    e.numInputs = 0;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsHasEditor;
    e.uniqueID = 0x54737431;  // 'Tst1'
    e.version = 1;
    e.object = self;
#if TEST_PLUGIN_VARIANT == TEST_PLUGIN_MONO
    e.numOutputs = 1;
#elif TEST_PLUGIN_VARIANT == TEST_PLUGIN_NO_OUTPUTS
    e.numOutputs = 0;
#elif TEST_PLUGIN_VARIANT == TEST_PLUGIN_ONE_INPUT
    e.numInputs = 1;
    e.flags = effFlagsCanReplacing;
#elif TEST_PLUGIN_VARIANT == TEST_PLUGIN_BYPASS
    e.numInputs = 2;
    e.flags = effFlagsCanReplacing;
#elif TEST_PLUGIN_VARIANT == TEST_PLUGIN_BAD_MAGIC
    e.magic = 0x50747356;  // the four characters in the wrong order
#elif TEST_PLUGIN_VARIANT == TEST_PLUGIN_LONG_STRINGS
    // Applies only if the test chose no length itself. 299 characters and the zero need a 300-byte
    // buffer.
    if (g_control.textLength == 0) {
        g_control.textLength = 299;
        g_control.textTerminate = 1;
    }
#endif
    // Comes after the variant's settings and so wins over them. All three fields are taken
    // together, so a test that wants only other counts must still set magic.
    if (g_control.useOverrides) {
        e.numInputs = g_control.numInputs;
        e.numOutputs = g_control.numOutputs;
        e.magic = g_control.magic;
    }
    g_control.liveInstances.fetch_add(1);
    // Points into the static pool, so it remains valid after the entry returns.
    return &e;
}

}  // namespace

EXPORT TestPluginControl* TestPluginControlBlock() {
    return &g_control;
}

#if TEST_PLUGIN_VARIANT == TEST_PLUGIN_NO_ENTRY
// Exports no entry; the instance code is still referenced so that it compiles the same.
EXPORT void* TestPluginNoEntry() {
    return reinterpret_cast<void*>(&CreateInstance);
}
#else
#if TEST_PLUGIN_VARIANT != TEST_PLUGIN_MAIN_ONLY
EXPORT AEffect* VSTPluginMain(audioMasterCallback host) {
    return CreateInstance(host);
}
#endif
// The older entry name; "main" cannot be declared as a C++ function of this type, so the symbol gets
// its name from the assembler.
EXPORT AEffect* TestPluginOldEntry(audioMasterCallback host) __asm__("main");
AEffect* TestPluginOldEntry(audioMasterCallback host) {
    return CreateInstance(host);
}
#endif

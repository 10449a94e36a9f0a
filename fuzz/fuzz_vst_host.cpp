// A chain of one to three plug-ins whose every answer comes from the input: the magic number, counts
// and flags of each instance, what its entry returns, the texts it writes (without terminator), the
// rectangles, parameter values (NaN and infinities too), canDo answers and the calls it makes back
// into the host from inside any call. The host attaches and starts the chain, reads every
// parameter, automates parameters (bypass detection), sizes an open editor, idles and stops.
// Checked: no crash or leak, texts never longer than the host's buffer, and nothing left registered.
#include "playback/vst/VstHost.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int32_t Int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    float Float() {
        const int32_t bits = Int32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A small count, or now and then a raw one (negative, huge).
    int32_t Count() {
        const uint8_t b = Byte();
        return b >= 0xF0 ? Int32() : b % 8;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

Input* g_input = nullptr;

struct FuzzPlugin {
    AEffect effect;
    ERect rect;
};
FuzzPlugin g_plugins[3];
int g_created = 0;
int g_depth = 0;  // callbacks made from inside callbacks stay shallow

// Now and then the plug-in calls the host back, with arguments from the input.
void MaybeCallHost(AEffect* effect) {
    Input& in = *g_input;
    if (g_depth > 1 || (in.Byte() & 3) != 0) return;
    ++g_depth;
    const int32_t opcode = static_cast<int32_t>(in.Byte()) - 4;  // -4 .. 251
    const int32_t index = in.Int32();
    const intptr_t value = in.Int32();
    const float opt = in.Float();
    // Every pointer argument is a zeroed buffer large enough for what any opcode writes into it,
    // carrying a string from the input (a canDo question).
    char buffer[512] = {};
    const int length = in.Byte() % 40;
    for (int i = 0; i < length; ++i) buffer[i] = static_cast<char>(in.Byte());
    VstAudioMasterCallback(in.Byte() & 1 ? effect : nullptr, opcode, index, value, buffer, opt);
    --g_depth;
}

intptr_t Dispatcher(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    Input& in = *g_input;
    MaybeCallHost(effect);
    switch (opcode) {
    case effGetParamName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetVendorString:
    case effGetProductString: {
        // Up to the whole buffer the host hands out, with no terminator of its own.
        const size_t length = static_cast<size_t>(in.Byte()) + (in.Byte() & 1);
        std::memset(ptr, 'A' + (in.Byte() % 26), length);
        return in.Byte() & 1;
    }
    case effEditGetRect: {
        FuzzPlugin* self = static_cast<FuzzPlugin*>(effect->object);
        self->rect = ERect{static_cast<int16_t>(in.Int32()), static_cast<int16_t>(in.Int32()),
                           static_cast<int16_t>(in.Int32()), static_cast<int16_t>(in.Int32())};
        *static_cast<ERect**>(ptr) = in.Byte() & 1 ? &self->rect : nullptr;
        return 1;
    }
    case effGetParameterProperties:
        if (ptr != nullptr && (in.Byte() & 1)) std::memset(ptr, in.Byte(), sizeof(VstParameterProperties));
        return in.Int32();
    default:
        return in.Int32();
    }
}

float GetParameter(AEffect* effect, int32_t) {
    MaybeCallHost(effect);
    return g_input->Float();
}

void SetParameter(AEffect* effect, int32_t, float) {
    MaybeCallHost(effect);
}

AEffect* Entry(audioMasterCallback) {
    Input& in = *g_input;
    if (g_created >= 3) return nullptr;
    MaybeCallHost(nullptr);
    if ((in.Byte() & 0x1F) == 0) return nullptr;
    FuzzPlugin& plugin = g_plugins[g_created++];
    plugin = FuzzPlugin{};
    AEffect& e = plugin.effect;
    e.magic = (in.Byte() & 0x1F) == 0 ? in.Int32() : kEffectMagic;
    e.dispatcher = &Dispatcher;
    e.getParameter = &GetParameter;
    e.setParameter = &SetParameter;
    e.numInputs = in.Count();
    e.numOutputs = in.Count();
    e.numParams = in.Count();
    e.flags = in.Int32();
    e.object = &plugin;
    return &e;
}

class FuzzHost : public CVstHost {
public:
    explicit FuzzHost(Input& in) : m_in(in) {}
    bool LoadPlugins() override {
        const int count = 1 + m_in.Byte() % 3;
        for (int i = 0; i < count; ++i) {
            auto* plugin = new CVstPlugin;
            if (!AddPlugin(plugin) || !plugin->Bind(&Entry)) return false;
        }
        return true;
    }
    intptr_t OnVersion(CVstEffect*) override { return kVstVersion; }
    intptr_t OnGetSampleRate(CVstEffect*) override { return m_in.Byte() == 0xFF ? 0 : 44100; }
    intptr_t OnGetBlockSize(CVstEffect*) override { return 4410; }

private:
    Input& m_in;
};

class FuzzWindow : public IVstEditorWindow {
public:
    explicit FuzzWindow(Input& in) : m_in(in) {}
    void* GetNativeHandle() const override { return const_cast<FuzzWindow*>(this); }
    CRect GetWindowRect() const override { return m_rect; }
    CSize GetClientSize() const override {
        return CSize(m_rect.Width() - m_in.Byte() % 16, m_rect.Height() - m_in.Byte() % 40);
    }
    bool MoveWindow(int x, int y, int width, int height) override {
        m_rect = CRect(x, y, x + width, y + height);
        return true;
    }

private:
    Input& m_in;
    CRect m_rect{0, 0, 100, 100};
};

void CheckText(bool read, const CString& text) {
    if (read && static_cast<size_t>(text.GetLength()) > CVstEffect::kTextBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    g_input = &in;
    g_created = 0;
    g_depth = 0;
    {
        FuzzHost host(in);
        FuzzWindow window(in);
        if (host.Start()) {
            for (const auto& plugin : host.GetPlugins()) {
                CVstEffect& effect = plugin->GetEffect();
                AEffect* instance = effect.GetAEffect();
                const int32_t params = instance->numParams < 0 ? 0 : (instance->numParams > 8 ? 8 : instance->numParams);
                for (int32_t i = 0; i < params; ++i) {
                    CString text;
                    CheckText(effect.GetParamName(i, text), text);
                    CheckText(effect.GetParamLabel(i, text), text);
                    CheckText(effect.GetParamDisplay(i, text), text);
                    float value = 0;
                    effect.GetParameter(i, value);
                    VstParameterProperties properties;
                    effect.GetParameterProperties(i, &properties);
                }
                CString text;
                CheckText(effect.GetVendorString(text), text);
                CheckText(effect.GetProductString(text), text);
                if (CVstEffectEditor* editor = effect.GetEditor()) {
                    CRect rect;
                    editor->GetRect(rect);
                    if (in.Byte() & 1) editor->Open(&window);
                }
                const int automations = in.Byte() % 6;
                for (int n = 0; n < automations; ++n) {
                    VstAudioMasterCallback(instance, audioMasterAutomate, in.Int32() % 10, 0, nullptr, in.Float());
                }
                VstAudioMasterCallback(instance, audioMasterSizeWindow, in.Int32(), in.Int32(), nullptr, 0.0f);
            }
            host.Idle();
            host.Stop();
            if (!host.GetPlugins().empty()) std::abort();
        }
        if (CountVstEffects() != 0) std::abort();
    }
    g_input = nullptr;
    return 0;
}

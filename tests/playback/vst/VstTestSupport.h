// Shared pieces of the VST host's tests: paths of the test plug-in modules, a host that loads a given
// chain, an in-process plug-in whose answers a test sets, and a fake editor window.
#pragma once

#include "platform/vst/VstInterface.h"
#include "playback/vst/VstHost.h"
#include "tests/programs/vstplugins/TestPluginControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace vsttest {

inline std::string PluginPath(const char* kind) {
    return std::string(::kantorel_test_paths::VstPluginDir()) + "/vst_test_" + kind + ".so";
}

// Whether the module at path is mapped in this process.
inline bool IsMapped(const std::string& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) return false;
    dlclose(module);
    return true;
}

// Holds a test module open for the test and gives its control block, cleared.
class ControlModule {
public:
    explicit ControlModule(const char* kind) : m_path(PluginPath(kind)) {
        m_module = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_module, nullptr) << m_path;
        if (m_module == nullptr) return;
        auto proc = reinterpret_cast<TestPluginControlProc>(dlsym(m_module, "TestPluginControlBlock"));
        m_control = proc != nullptr ? proc() : nullptr;
        Reset();
    }
    ~ControlModule() {
        if (m_module != nullptr) dlclose(m_module);
    }
    ControlModule(const ControlModule&) = delete;
    ControlModule& operator=(const ControlModule&) = delete;

    TestPluginControl* operator->() { return m_control; }
    const std::string& Path() const { return m_path; }
    void Reset() {
        m_control->callCount = 0;
        m_control->eventCount = 0;
        m_control->useOverrides = 0;
        m_control->canDoBypass = 0;
        m_control->textLength = 0;
        m_control->textTerminate = 0;
        m_control->entryAnswers[0] = m_control->entryAnswers[1] = -1;
        m_control->blocked = 0;
        m_control->release = 0;
        m_control->rectOnlyWhenOpen = 0;
    }
    // The dispatcher opcodes received, in order (with their value, or the rate for effSetSampleRate).
    std::vector<std::pair<int32_t, double>> DispatcherCalls() const {
        std::vector<std::pair<int32_t, double>> out;
        const int count = std::min(m_control->callCount.load(), TestPluginControl::kMaxCalls);
        for (int i = 0; i < count; ++i) {
            const TestPluginCall& call = m_control->calls[i];
            if (call.kind != kCallDispatcher) continue;
            out.emplace_back(call.opcode, call.opcode == effSetSampleRate ? static_cast<double>(call.opt)
                                                                            : static_cast<double>(call.value));
        }
        return out;
    }
    int CountOpcode(int32_t opcode, void* instance = nullptr) const {
        int n = 0;
        const int count = std::min(m_control->callCount.load(), TestPluginControl::kMaxCalls);
        for (int i = 0; i < count; ++i) {
            const TestPluginCall& call = m_control->calls[i];
            if (call.kind == kCallDispatcher && call.opcode == opcode && (instance == nullptr || call.instance == instance))
                ++n;
        }
        return n;
    }

private:
    std::string m_path;
    void* m_module = nullptr;
    TestPluginControl* m_control = nullptr;
};

// A host that loads the given module paths in chain order and answers a version (plug-ins refuse a
// host of version 0), a sample rate and a block size, as the program's player does.
class TestHost : public CVstHost {
public:
    explicit TestHost(std::vector<std::string> paths = {}, intptr_t rate = 44100, intptr_t block = 4410)
        : m_paths(std::move(paths)), m_rate(rate), m_block(block) {}
    ~TestHost() override = default;

    bool LoadPlugins() override {
        for (const std::string& path : m_paths) {
            auto* plugin = new CVstPlugin;
            if (!AddPlugin(plugin) || !plugin->Load(path.c_str())) return false;
        }
        return true;
    }
    intptr_t OnVersion(CVstEffect*) override { return kVstVersion; }
    intptr_t OnGetSampleRate(CVstEffect*) override { return m_rate; }
    intptr_t OnGetBlockSize(CVstEffect*) override { return m_block; }

    using CVstHost::ClosePlugins;

private:
    std::vector<std::string> m_paths;
    intptr_t m_rate;
    intptr_t m_block;
};

// A host with nothing to load: the base class's answers.
class BareHost : public CVstHost {
public:
    bool LoadPlugins() override { return false; }
};

// A plug-in inside the test: a dispatcher that logs and answers what the test set.
struct FakePlugin {
    struct Call {
        int32_t opcode;
        int32_t index;
        intptr_t value;
    };
    AEffect effect{};
    std::vector<std::string> names;  // parameter names
    intptr_t canDoBypass = 0;
    std::vector<Call> calls;
    ERect rect{0, 0, 100, 200};
    bool giveRect = true;

    explicit FakePlugin(int32_t inputs = 0, int32_t outputs = 2, int32_t flags = effFlagsCanReplacing,
                        std::vector<std::string> parameterNames = {"Volume", "Tune"})
        : names(std::move(parameterNames)) {
        effect.magic = kEffectMagic;
        effect.dispatcher = &FakePlugin::Dispatcher;
        effect.numInputs = inputs;
        effect.numOutputs = outputs;
        effect.numParams = static_cast<int32_t>(names.size());
        effect.flags = flags;
        effect.object = this;
    }
    int Count(int32_t opcode) const {
        int n = 0;
        for (const Call& call : calls) n += call.opcode == opcode ? 1 : 0;
        return n;
    }

    static intptr_t Dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
        auto* self = static_cast<FakePlugin*>(e->object);
        self->calls.push_back({opcode, index, value});
        switch (opcode) {
        case effGetParamName:
            if (index >= 0 && static_cast<size_t>(index) < self->names.size())
                std::memcpy(ptr, self->names[static_cast<size_t>(index)].data(), self->names[static_cast<size_t>(index)].size());
            return 0;
        case effCanDo:
            return std::strcmp(static_cast<const char*>(ptr), "bypass") == 0 ? self->canDoBypass : 0;
        case effEditGetRect:
            *static_cast<ERect**>(ptr) = self->giveRect ? &self->rect : nullptr;
            return 1;
        default:
            return 0;
        }
    }
};

// An editor window with a frame of a fixed size around its client area; logs its moves.
class FakeWindow : public IVstEditorWindow {
public:
    FakeWindow(CRect outer, CSize frame) : m_outer(outer), m_frame(frame) {}
    void* GetNativeHandle() const override { return const_cast<FakeWindow*>(this); }
    CRect GetWindowRect() const override { return m_outer; }
    CSize GetClientSize() const override { return CSize(m_outer.Width() - m_frame.cx, m_outer.Height() - m_frame.cy); }
    bool MoveWindow(int x, int y, int width, int height) override {
        m_outer = CRect(x, y, x + width, y + height);
        ++moves;
        return true;
    }
    CRect Outer() const { return m_outer; }
    int moves = 0;

private:
    CRect m_outer;
    CSize m_frame;
};

}  // namespace vsttest

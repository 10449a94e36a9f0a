// Plug-ins built elsewhere (Debian's packages), loaded through the host: they prove our interface
// layout against real modules. A test whose module is not installed is skipped, naming it.
#include "platform/core/SanitizerBuild.h"
#include "playback/vst/VstHost.h"
#include "tests/playback/vst/VstTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#if defined(KANTOREL_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using vsttest::TestHost;

bool Installed(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

#define SKIP_UNLESS_INSTALLED(path) \
    if (!Installed(path)) GTEST_SKIP() << "plug-in not installed: " << (path)

// What these plug-ins allocate and never free (ZynAddSubFX's entry, the libraries the LSP modules load
// and unload again) is theirs, and the leak check cannot name an unloaded module: it does not look at
// allocations made while one of these tests runs. Our own code is checked with our own plug-ins.
class OutsideLeaksIgnored {
public:
#if defined(KANTOREL_ADDRESS_SANITIZER)
    OutsideLeaksIgnored() { __lsan_disable(); }
    ~OutsideLeaksIgnored() { __lsan_enable(); }
#endif
};

struct DebianPlugin {
    const char* path;
    const char* product;  // a part of the product string
    int32_t inputs, outputs, params;
    int32_t flags;     // as the packaged version reports them
    int32_t uniqueID;  // four characters
};

// Counts, flags and ids as Debian 12's packages report them: read through our layout they must come
// out as these, and the parameter names must read for exactly numParams parameters.
const DebianPlugin kPlugins[] = {
    {"/usr/lib/vst/Kars-vst.so", "Kars", 0, 1, 3, effFlagsIsSynth | effFlagsCanReplacing, 0x444b7273},  // DKrs
    {"/usr/lib/vst/Nekobi-vst.so", "Nekobi", 0, 1, 8, effFlagsIsSynth | effFlagsCanReplacing | effFlagsHasEditor,
     0x444e656b},  // DNek
    {"/usr/lib/vst/ZynAddSubFX.so", "ZynAddSubFX", 0, 2, 16,
     effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks, 0x5a415346},  // ZASF
    {"/usr/lib/vst/MVerb-vst.so", "MVerb", 2, 2, 9, effFlagsCanReplacing | effFlagsHasEditor, 0x4d567262},  // MVrb
    {"/usr/lib/vst/MaFreeverb-vst.so", "Freeverb", 1, 1, 4, effFlagsCanReplacing, 0x444d6676},  // DMfv
    {"/usr/lib/vst/lsp-plugins/limiter-stereo.so", "imiter", 2, 2, 27,
     effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks, 0x72667563},
};

class VstDebianPluginTest : public testing::TestWithParam<DebianPlugin> {};

// Loads by absolute path, passes the magic, starts and stops; its names read; the fields at our
// offsets hold what the plug-in reports elsewhere (parameter count against its parameter names,
// flags, a four-character unique id).
TEST_P(VstDebianPluginTest, LoadsStartsStopsAndReads) {
    const DebianPlugin& p = GetParam();
    SKIP_UNLESS_INSTALLED(p.path);
    OutsideLeaksIgnored outside;
    TestHost host({p.path});
    ASSERT_TRUE(host.Start());
    CVstEffect& effect = host.GetPlugin(0)->GetEffect();
    const AEffect* instance = effect.GetAEffect();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->magic, kEffectMagic);
    EXPECT_NE(instance->dispatcher, nullptr);
    EXPECT_NE(instance->processReplacing, nullptr);
    EXPECT_NE(instance->getParameter, nullptr);
    EXPECT_TRUE(effect.CanReplacing());
    EXPECT_EQ(instance->numInputs, p.inputs);
    EXPECT_EQ(instance->numOutputs, p.outputs);
    EXPECT_EQ(instance->numParams, p.params);
    EXPECT_EQ(instance->flags, p.flags);
    EXPECT_EQ(instance->uniqueID, p.uniqueID);
    EXPECT_EQ(effect.HasEditor(), effect.GetEditor() != nullptr);

    CString product, vendor;
    ASSERT_TRUE(effect.GetProductString(product));
    ASSERT_TRUE(effect.GetVendorString(vendor));
    EXPECT_NE(std::string(product.GetString()).find(p.product), std::string::npos) << product.GetString();
    EXPECT_FALSE(vendor.IsEmpty());
    int named = 0;
    for (int i = 0; i < instance->numParams; ++i) {
        CString name;
        ASSERT_TRUE(effect.GetParamName(i, name));
        named += name.IsEmpty() ? 0 : 1;
        float value = -1;
        ASSERT_TRUE(effect.GetParameter(i, value));
        EXPECT_TRUE(std::isfinite(value)) << i;
    }
    EXPECT_EQ(named, instance->numParams);
    EXPECT_TRUE(host.Stop());
    EXPECT_TRUE(host.GetPlugins().empty());
}

std::string PluginTestName(const testing::TestParamInfo<DebianPlugin>& param) {
    std::string name = param.param.product;
    return name == "imiter" ? std::string("LspLimiter") : name;
}

INSTANTIATE_TEST_SUITE_P(Debian, VstDebianPluginTest, testing::ValuesIn(kPlugins), PluginTestName);

// Renders blocks of 882 frames with the given events before the first one; answers the energy of
// the last channel-0 block.
double RenderEnergy(CVstEffect& effect, VstEvents* events, const float* input, int blocks) {
    CVstChannelBuffers& buffers = effect.GetBuffers();
    static float silence[882];
    float* inputs[2] = {const_cast<float*>(input ? input : silence), const_cast<float*>(input ? input : silence)};
    buffers.SetInput(0, inputs[0]);
    buffers.SetInput(1, inputs[1]);
    VstEvents empty{};
    double energy = 0;
    for (int b = 0; b < blocks; ++b) {
        effect.ProcessEvents(b == 0 && events ? events : &empty);
        effect.ProcessReplacing(buffers.GetInputTable(), buffers.GetOutputTable(), 882);
        energy = 0;
        for (int i = 0; i < 882; ++i) energy += double(buffers.GetOutput(0)[i]) * buffers.GetOutput(0)[i];
    }
    return energy / 882;
}

class VstDebianSynthTest : public testing::TestWithParam<const char*> {};

// A note-on through effProcessEvents and processReplacing makes the instrument sound; without a note
// it stays silent.
TEST_P(VstDebianSynthTest, NoteOnSounds) {
    const char* path = GetParam();
    SKIP_UNLESS_INSTALLED(path);
    OutsideLeaksIgnored outside;
    TestHost host({path});
    ASSERT_TRUE(host.Start());
    CVstEffect& effect = host.GetPlugin(0)->GetEffect();
    EXPECT_LT(RenderEnergy(effect, nullptr, nullptr, 3), 1e-8);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.deltaFrames = 0;
    note.flags = kVstMidiEventIsRealtime;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 110;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_GT(RenderEnergy(effect, &events, nullptr, 10), 1e-6);
    EXPECT_TRUE(host.Stop());
}

std::string SynthTestName(const testing::TestParamInfo<const char*>& param) {
    std::string name = param.param;
    name = name.substr(name.rfind('/') + 1);
    return name.substr(0, name.find_first_of("-."));
}

INSTANTIATE_TEST_SUITE_P(Debian, VstDebianSynthTest,
                         testing::Values("/usr/lib/vst/Kars-vst.so", "/usr/lib/vst/Nekobi-vst.so",
                                         "/usr/lib/vst/ZynAddSubFX.so"),
                         SynthTestName);

// The reverb changes a signal: its output differs from its input, and is not silence.
TEST(VstDebianEffectTest, ReverbChangesASignal) {
    const char* path = "/usr/lib/vst/MVerb-vst.so";
    SKIP_UNLESS_INSTALLED(path);
    OutsideLeaksIgnored outside;
    TestHost host({path});
    ASSERT_TRUE(host.Start());
    CVstEffect& effect = host.GetPlugin(0)->GetEffect();
    static float input[882];
    for (int i = 0; i < 882; ++i) input[i] = 0.5f * static_cast<float>(std::sin(i * 2 * M_PI * 440 / 44100));
    const double energy = RenderEnergy(effect, nullptr, input, 20);
    EXPECT_GT(energy, 1e-6);
    double difference = 0;
    const float* out = effect.GetBuffers().GetOutput(0);
    for (int i = 0; i < 882; ++i) difference += std::fabs(out[i] - input[i]);
    EXPECT_GT(difference / 882, 1e-3);
    EXPECT_TRUE(host.Stop());
}

}  // namespace

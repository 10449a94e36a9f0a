#include "platform/vst/VstModule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {

std::string PluginPath(const char* kind) {
    return std::string(::kantorel_test_paths::VstPluginDir()) + "/vst_test_" + kind + ".so";
}

struct RefusedPath {
    const char* label;
    std::string path;
};

// Paths the loader must refuse before it reaches dlopen: the empty name would answer the program
// itself (whose "main" would then pass for an entry), a bare or relative name searches the library path.
TEST(VstModuleTest, OnlyAnAbsolutePathToARegularFileReachesTheLoader) {
    const RefusedPath cases[] = {
        {"empty", ""},
        {"bare name", "vst_test_sine.so"},
        {"relative", "tests/vstplugins/vst_test_sine.so"},
        {"dot relative", "./vst_test_sine.so"},
        {"folder", ::kantorel_test_paths::VstPluginDir()},
        {"missing file", PluginPath("absent")},
        {"folder with a slash", "/tmp/"},
    };
    for (const RefusedPath& c : cases) {
        SCOPED_TRACE(c.label);
        const uint64_t before = VstModuleLoaderCalls();
        EXPECT_EQ(OpenVstModule(c.path.c_str()), nullptr);
        EXPECT_EQ(VstModuleLoaderCalls(), before);
    }
    const uint64_t before = VstModuleLoaderCalls();
    EXPECT_EQ(OpenVstModule(nullptr), nullptr);
    EXPECT_EQ(VstModuleLoaderCalls(), before);
}

TEST(VstModuleTest, EntryIsVstPluginMainElseMain) {
    struct Case {
        const char* kind;
        const char* exported;  // the symbol the entry must be, null for none
    };
    const Case cases[] = {{"sine", "VSTPluginMain"}, {"mainonly", "main"}, {"noentry", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        void* module = OpenVstModule(PluginPath(c.kind).c_str());
        ASSERT_NE(module, nullptr);
        VstPluginEntryProc entry = FindVstEntry(module);
        if (c.exported == nullptr) {
            EXPECT_EQ(entry, nullptr);
        } else {
            EXPECT_EQ(reinterpret_cast<void*>(entry), dlsym(module, c.exported));
        }
        EXPECT_TRUE(CloseVstModule(module));
    }
    EXPECT_EQ(FindVstEntry(nullptr), nullptr);
    EXPECT_FALSE(CloseVstModule(nullptr));
}

// Our test modules have no unique symbols: closing the last handle unmaps them.
TEST(VstModuleTest, ClosingTheModuleUnmapsIt) {
    const std::string path = PluginPath("sine");
    void* module = OpenVstModule(path.c_str());
    ASSERT_NE(module, nullptr);
    void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(again, module);
    dlclose(again);
    EXPECT_TRUE(CloseVstModule(module));
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace

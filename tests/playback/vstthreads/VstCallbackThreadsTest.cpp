// Callbacks from two plug-in instances on two threads at once: each handler call sees its own caller.
#include "playback/vst/VstHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Two threads call VstAudioMasterCallback 20000 times each, both using their own AEffect, while a
// single host object is alive. The host's handlers turn the caller they receive into the return
// value, so a thread can compare the answer with its own CVstEffect address and uniqueID.
// Mismatches from both threads add up in one atomic counter, which is checked after the joins.
class CallerHost : public CVstHost {
public:
    bool LoadPlugins() override { return false; }
    // Answers who called, and asks the caller's instance for a value, as a handler would.
    intptr_t OnGetVendorVersion(CVstEffect* caller) override { return reinterpret_cast<intptr_t>(caller); }
    intptr_t OnGetCurrentProcessLevel(CVstEffect* caller) override {
        return caller != nullptr && caller->GetAEffect() != nullptr ? caller->GetAEffect()->uniqueID : -1;
    }
};

intptr_t Silent(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

TEST(VstCallbackThreadsTest, ConcurrentCallbacksSeeTheirOwnInstance) {
    CallerHost host;
    AEffect plugins[2] = {};
    CVstEffect effects[2];
    for (int i = 0; i < 2; ++i) {
        plugins[i].magic = kEffectMagic;
        plugins[i].dispatcher = &Silent;
        plugins[i].numOutputs = 2;
        // The IDs 100 and 101 differ from each other and from the handler's -1, so an answer for
        // the wrong instance or for none counts as wrong.
        plugins[i].uniqueID = 100 + i;
        ASSERT_TRUE(effects[i].Attach(&plugins[i]));
    }
    std::atomic<int> wrong{0};
    // Both threads spin on this flag until both exist; otherwise the first could finish its loop
    // before the second starts.
    std::atomic<bool> go{false};
    auto run = [&](int i) {
        while (!go.load()) std::this_thread::yield();
        for (int n = 0; n < 20000; ++n) {
            if (VstAudioMasterCallback(&plugins[i], audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f) !=
                reinterpret_cast<intptr_t>(&effects[i]))
                ++wrong;
            if (VstAudioMasterCallback(&plugins[i], audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f) != 100 + i)
                ++wrong;
            VstAudioMasterCallback(&plugins[i], audioMasterAutomate, 0, 0, nullptr, 0.5f);
        }
    };
    std::thread first(run, 0), second(run, 1);
    go = true;
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

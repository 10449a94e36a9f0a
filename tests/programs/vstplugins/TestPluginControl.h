// What the test plug-ins record and what a test can set in them: every plug-in module exports
// TestPluginControlBlock(), which answers its one control block.
#pragma once

#include <atomic>
#include <cstdint>

struct TestPluginCall {
    int32_t kind;  // TestPluginCallKind
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
    void* instance;  // the AEffect called
};

enum TestPluginCallKind : int32_t {
    kCallDispatcher = 0,
    kCallSetParameter = 1,
    kCallGetParameter = 2,
    kCallProcessReplacing = 3,
    kCallProcess = 4,
};

struct TestPluginEvent {
    int32_t type;
    int32_t deltaFrames;
    unsigned char midi[4];
};

struct TestPluginControl {
    static constexpr int kMaxCalls = 4096;
    static constexpr int kMaxEvents = 1024;

    std::atomic<int> callCount;
    TestPluginCall calls[kMaxCalls];
    std::atomic<int> eventCount;
    TestPluginEvent events[kMaxEvents];

    // Set before the entry is called: counts and magic of the next instance (when useOverrides).
    int useOverrides;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t magic;

    int canDoBypass;    // the answer to effCanDo "bypass"
    int textLength;     // characters every text call writes (0: the plug-in's own short texts)
    int textTerminate;  // whether a zero follows them

    intptr_t entryAnswers[2];  // what the host answered inside the entry (version, canDo)
    std::atomic<int> blocked;  // the blocking plug-in waits in processReplacing ...
    std::atomic<int> release;  // ... until this is set
    std::atomic<int> liveInstances;
    int rectOnlyWhenOpen;  // effEditGetRect gives no rectangle until the editor is open
};

using TestPluginControlProc = TestPluginControl* (*)();

// How late the engine sends what it plays, on the real clock: 30 s of sixteenths on 16 channels
// (a note-on and a note-off per channel and sixteenth) through kr5Timer.so, loaded as the program
// loads it, into a test output. The capture records each message's scheduled and actual send time;
// the lateness is their difference. The play buffer is the program's 4096 records, topped up every
// 20 ms from this thread as the player's feeder does.
//
// With --bare, a bare real-time clock thread of the platform wakes at the same times instead and
// measures its own wake lateness: the floor that the machine's scheduler sets for the engine.
//
//   bench_send_lateness [--bare] [SECONDS]   prints the count, p50, p99 and max lateness in us
#include "engine/EngineApi.h"
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ClockThread.h"

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Api {
#define KANTOREL_ENGINE_FIELD(name, result, params) EngineProc_##name name = nullptr;
    KANTOREL_ENGINE_ENTRIES(KANTOREL_ENGINE_FIELD)
#undef KANTOREL_ENGINE_FIELD
};

bool Load(Api& api)
{
    void* module = dlopen(KANTOREL_ENGINE_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", KANTOREL_ENGINE_MODULE, dlerror());
        return false;
    }
#define KANTOREL_ENGINE_RESOLVE(name, result, params) api.name = reinterpret_cast<EngineProc_##name>(dlsym(module, #name));
    KANTOREL_ENGINE_ENTRIES(KANTOREL_ENGINE_RESOLVE)
#undef KANTOREL_ENGINE_RESOLVE
    return api.InitializeDll != nullptr;
}

int FindPort(const Api& api, const char* name)
{
    uint32_t n = api.MidiOutGetNumDevs();
    for (uint32_t i = 0; i < n; ++i) {
        tagEngineMidiOutCaps caps{};
        if (api.MidiOutGetDevCapsA(static_cast<int32_t>(i), &caps, sizeof caps) == 0 && std::strcmp(caps.szPname, name) == 0)
            return static_cast<int>(i) + 1;
    }
    return -1;
}

// The scheduling policy of a thread of this process, found by its name.
const char* ThreadPolicy(const std::string& thread)
{
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return "?";
    const char* policy = "not found";
    while (dirent* entry = readdir(dir)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != thread)
            continue;
        int p = sched_getscheduler(std::atoi(entry->d_name));
        policy = p == SCHED_FIFO ? "SCHED_FIFO" : p == SCHED_OTHER ? "SCHED_OTHER (1 us timer slack)" : "other";
    }
    closedir(dir);
    return policy;
}

void Report(const char* what, std::vector<long long> lateness, size_t expected, const char* policy)
{
    std::sort(lateness.begin(), lateness.end());
    auto at = [&](double q) {
        return lateness[std::min(lateness.size() - 1, static_cast<size_t>(q * static_cast<double>(lateness.size())))];
    };
    std::printf("%s=%zu of %zu p50_us=%lld p99_us=%lld max_us=%lld clock_thread=%s\n", what, lateness.size(), expected,
                at(0.5), at(0.99), lateness.back(), policy);
}

// A bare real-time clock thread waking at the times of the sixteenths' note-ons and note-offs.
int Bare(int seconds)
{
    std::mutex lock;
    std::vector<long long> lateness;
    const char* policy = "?";
    {
        sys::CClockThread thread("bare clock", true);
        const uint64_t start = sys::ClockNowUs() + 100000;
        const int steps = seconds * 8;
        for (int step = 0; step < steps; ++step) {
            for (uint64_t offset : {uint64_t{0}, uint64_t{83334}}) {
                uint64_t deadline = start + static_cast<uint64_t>(step) * 125000 + offset;
                thread.Schedule(deadline, 0, [&lock, &lateness, deadline] {
                    long long late = static_cast<long long>(sys::ClockNowUs()) - static_cast<long long>(deadline);
                    std::lock_guard<std::mutex> hold(lock);
                    lateness.push_back(late);
                });
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(seconds) * 1000000 + 200000));
        policy = ThreadPolicy("bare clock");
    }
    Report("wakes", lateness, static_cast<size_t>(seconds) * 16, policy);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    if (bare) {
        --argc;
        ++argv;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    if (bare)
        return Bare(seconds);
    audio::SetAudioOutputForTests("null");
    audio::AddTestMidiOut("Lateness Out");
    Api api;
    if (!Load(api) || api.InitializeDll(nullptr) != 1)
        return 1;
    const int port = FindPort(api, "Lateness Out");
    if (port < 1 || port > 30)
        return 1;

    // 120 per quarter at 500000 us: a sixteenth is 30 ticks, 125 ms; each note lasts 20 ticks.
    std::vector<tagEngineRecord> records;
    const int steps = seconds * 8;
    for (int step = 0; step < steps; ++step) {
        for (int pass = 0; pass < 2; ++pass) {  // note-ons, then note-offs
            const bool on = pass == 0;
            for (uint32_t channel = 0; channel < 16; ++channel) {
                tagEngineRecord r;
                r.time = step * 30 + (on ? 0 : 20);
                uint32_t key = 48 + static_cast<uint32_t>(step % 24);
                r.forward = PackShortMessage(static_cast<uint32_t>(port), (on ? 0x90 : 0x80) | channel, key, on ? 100 : 0);
                records.push_back(r);
            }
        }
    }
    const uint32_t buffer = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
    size_t next = 0;
    auto topUp = [&] {
        while (next < records.size() && !api.IsBufFull(buffer))
            api.PutEvent(buffer, &records[next++]);
    };
    topUp();
    audio::StartMidiCapture();
    api.StartTimer(1, 2000, 500, -1, 0, nullptr, buffer, 0, 1u << port);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(seconds * 1000 + 200);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        topUp();
    }
    const char* policy = ThreadPolicy("kr5Timer clock");
    api.StopTimer();
    api.BeforeFreeDll();

    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "out port=%d ", port - 1);
    std::vector<long long> lateness;
    for (const std::string& line : audio::TakeMidiCapture()) {
        unsigned long long scheduled = 0, sent = 0;
        unsigned msg = 0;
        if (line.rfind(wanted, 0) != 0 ||
            std::sscanf(line.c_str() + std::strlen(wanted), "scheduled=%llu sent=%llu msg=%X", &scheduled, &sent, &msg) != 3)
            continue;
        if ((msg & 0xF0) != 0x80 && (msg & 0xF0) != 0x90)
            continue;  // the stop's resets
        lateness.push_back(static_cast<long long>(sent) - static_cast<long long>(scheduled));
    }
    audio::StopMidiCapture();
    if (lateness.empty()) {
        std::fprintf(stderr, "nothing was captured\n");
        return 1;
    }
    const size_t count = lateness.size();
    Report("messages", std::move(lateness), records.size(), policy);
    return count == records.size() ? 0 : 2;
}

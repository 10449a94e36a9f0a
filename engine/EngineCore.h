// The engine's shared state and the functions its parts call on one another. One engine per
// process, behind one recursive lock that every entry point and the clock thread's wake take.
//
// Clock: tick = anchor tick + (now - anchor time) x division x first / (tempo x second), where tempo
// is microseconds per quarter (0x89), division ticks per quarter (0x88) and first/second the speed of
// 0x9D. Every change re-anchors the clock at the current tick.
//
// Ports and devices: bit n of a device mask is port n; port 0 is the mapper (the built-in
// synthesizer), port n device n - 1. Engine devices are the platform's MIDI-out devices followed
// by the custom devices registered through the eight procedures.
#pragma once

#include "engine/EngineApi.h"

#include "platform/audio/MMSystem.h"
#include "platform/sys/ClockThread.h"
#include "platform/ui/Wnd.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <tuple>
#include <vector>

namespace kr5 {

constexpr uint64_t kPeriodUs = 10000;  // 0x506 and the refill notice of an empty buffer
constexpr int kPorts = 32;

// ---- circular buffers behind 32-bit handles ----

struct Buffer {
    std::deque<tagEngineRecord> records;
    size_t capacity = 0;
    int direction = 1;
    bool armPeriod = true;
    bool armTaken = true;
    bool armInput = true;
    bool halfNoticed = false;
    bool takenWaiting = false;  // a record with a user word was taken while the notice was not armed
    tagEngineRecord latestTaken;
};

// handle = generation << 16 | slot + 1; a freed slot gets a new generation, so its old handle is refused.
class BufferTable {
public:
    uint32_t Alloc(int32_t capacity)
    {
        if (capacity <= 0 || capacity > (1 << 20))
            return 0;
        size_t slot = 0;
        while (slot < m_slots.size() && m_slots[slot])
            ++slot;
        if (slot == m_slots.size()) {
            if (slot >= 0xFFFF)
                return 0;
            m_slots.emplace_back();
            m_generations.push_back(1);
        }
        m_slots[slot] = std::make_unique<Buffer>();
        m_slots[slot]->capacity = static_cast<size_t>(capacity);
        return static_cast<uint32_t>(m_generations[slot]) << 16 | static_cast<uint32_t>(slot + 1);
    }
    Buffer* Get(uint32_t handle) const
    {
        size_t slot = (handle & 0xFFFF);
        if (slot == 0 || slot > m_slots.size() || !m_slots[slot - 1] || m_generations[slot - 1] != (handle >> 16))
            return nullptr;
        return m_slots[slot - 1].get();
    }
    bool Free(uint32_t handle)
    {
        if (!Get(handle))
            return false;
        size_t slot = (handle & 0xFFFF) - 1;
        m_slots[slot].reset();
        m_generations[slot] = static_cast<uint16_t>(m_generations[slot] == 0xFFFF ? 1 : m_generations[slot] + 1);
        return true;
    }
    void Clear()
    {
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i]) {
                m_slots[i].reset();
                ++m_generations[i];
            }
    }

private:
    std::vector<std::unique_ptr<Buffer>> m_slots;
    std::vector<uint16_t> m_generations;
};

// ---- the engine ----

struct CustomProcs {
    EngineCustomGetNumDevsProc getNumDevs = nullptr;
    EngineCustomGetDevCapsProc getDevCaps = nullptr;
    EngineCustomOpenProc open = nullptr;
    EngineCustomCloseProc close = nullptr;
    EngineCustomResetProc reset = nullptr;
    EngineCustomShortMsgProc shortMsg = nullptr;
    EngineCustomVolumeProc getVolume = nullptr;
    EngineCustomVolumeProc setVolume = nullptr;
};

struct OutPort {
    HMIDIOUT platform = nullptr;  // an open platform device
    void* custom = nullptr;       // an open custom device
    bool customOpen = false;
    uint16_t left = 0xFFFF, right = 0xFFFF;
};

// The engine's lock: recursive, and with priority inheritance, so that a thread of normal priority
// holding it (a feeder putting records) runs at the clock thread's real-time priority while the
// clock thread waits for it, instead of keeping it waiting behind every busy thread of the machine.
class CEngineLock {
public:
    CEngineLock()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        if (pthread_mutex_init(&m_mutex, &attributes) != 0) {
            // A system without priority inheritance: a plain recursive lock.
            pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
            pthread_mutex_init(&m_mutex, &attributes);
        }
        pthread_mutexattr_destroy(&attributes);
    }
    ~CEngineLock() { pthread_mutex_destroy(&m_mutex); }
    CEngineLock(const CEngineLock&) = delete;
    CEngineLock& operator=(const CEngineLock&) = delete;
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

struct Engine {
    CEngineLock lock;
    BufferTable buffers;
    CustomProcs procs;
    HWND__* window = nullptr;
    std::unique_ptr<sys::CClockThread> thread;
    // The clock thread's wakes: only the latest one scheduled acts (older ones find another
    // generation); while it is pending, a wake wanted at or after its time is not scheduled again.
    uint64_t wakeGeneration = 0;
    bool wakePending = false;
    uint64_t pendingWakeUs = 0;

    // Clock.
    bool running = false;
    bool waitingSynchro = false;  // a synchro-start recording holds the clock until the first input
    int64_t anchorTick = 0;
    uint64_t anchorUs = 0;
    uint64_t nextPeriodUs = 0;
    uint32_t tempo = 500000;
    uint32_t division = 120;
    uint32_t speedFirst = 100, speedSecond = 100;
    uint32_t flags = 0;  // timer-flag layout: external clock, primary and secondary clicks
    uint32_t flagMask = 0;  // the flags the next 0x92 sets (from 0x91)
    uint32_t playBuffer = 0;
    int64_t stoppedTick = 0;

    // Output.
    uint32_t enabledMask = 0;
    std::array<OutPort, kPorts> ports;
    std::array<std::array<bool, 16>, kPorts> muted{};
    std::array<std::array<int, 16>, kPorts> transpose{};
    int songTranspose = 0;
    std::map<uint32_t, uint32_t> reroute;  // port x 16 + channel -> port x 16 + channel
    // Sounding notes: (port, channel, written key) -> (port, channel, key) sent.
    std::map<std::tuple<int, int, int>, std::tuple<int, int, int>> sounding;

    // Clicks.
    uint32_t clickPort = 0, clickChannel = 9, clickPrimaryVelocity = 100, clickSecondaryVelocity = 80;
    uint32_t clickPrimaryKey = 76, clickSecondaryKey = 77;
    uint32_t beatsPerBar = 4, beatUnitLog2 = 2;
    int64_t barOriginTick = 0;
    int64_t nextClickTick = 0;  // always a beat of the bar grid while clicks are on

    // External clock: division / 24 ticks per timing clock, the remainder carried to the next one.
    uint32_t externalRemainder = 0;

    // Input.
    std::map<UINT, HMIDIIN> inputs;  // open input devices
    uint32_t echoIn = 0, echoOut = 0;  // echo masks (input bit n = device n + 1, output = ports)
    bool echoing = false;
    bool recording = false;
    uint32_t recordMask = 0;  // bit n = input device n
    uint32_t recordBuffer = 0;
    uint32_t drumPort = 0, drumChannel = 9;
};

Engine& E();

using Lock = std::lock_guard<CEngineLock>;

inline bool IsNoteOn(uint32_t msg) { return (msg & 0xF0) == 0x90 && ((msg >> 16) & 0x7F) != 0; }
inline bool IsNoteOff(uint32_t msg) { return (msg & 0xF0) == 0x80 || ((msg & 0xF0) == 0x90 && ((msg >> 16) & 0x7F) == 0); }

// Posts a message to the engine's window, when it has one.
void Post(Engine& e, UINT message, WPARAM wParam, LPARAM lParam);

// ---- devices and sound (EngineDevices.cpp) ----
UINT PlatformCount();
UINT CustomCount(const Engine& e);
void OpenPort(Engine& e, int port);
void ClosePort(Engine& e, int port, bool platformToo);
void SendToPort(Engine& e, int port, uint32_t msg, uint64_t atUs);
void SendSongMessage(Engine& e, uint32_t word, uint64_t atUs);
void EndSoundingNotes(Engine& e, uint64_t atUs);
void SetPortVolume(Engine& e, int port);

// ---- clock thread and timing (EngineClock.cpp) ----
uint64_t NowUs();
int64_t TickAt(const Engine& e, uint64_t now);
uint64_t DeadlineOf(const Engine& e, int64_t tick);
void Reanchor(Engine& e, int64_t tick, uint64_t now);
void Take(Engine& e, Buffer& b, const tagEngineRecord& r, uint64_t atUs);
void NoticeTaken(Engine& e, Buffer& b);
void OnWake(uint64_t generation);
void ScheduleWake(Engine& e);
// Wakes the clock thread at a time (now, for a clock that moved), unless a wake comes before.
void ScheduleWakeAt(Engine& e, uint64_t atUs);
// Drops every wake scheduled so far.
void CancelWakes(Engine& e);
void EnsureThread(Engine& e);
// Runs the clock from startTick: records timed before it are taken now (notes dropped).
void StartClock(Engine& e, int64_t startTick, uint64_t now);

// ---- command words (EngineCommands.cpp) ----
void ApplyCommand(Engine& e, uint32_t word, int32_t param, uint64_t now, bool inRecord, int64_t recordTick);
void Click(Engine& e, int64_t tick, uint64_t atUs);
// Ticks of one beat of the time signature, and the first beat of the bar grid at or after a tick.
int64_t BeatTicks(const Engine& e);
int64_t FirstBeatFrom(const Engine& e, int64_t tick);

// ---- input, recording and echo (EngineInput.cpp) ----
void OpenInputs(Engine& e, uint32_t deviceMask);
void CloseUnusedInputs(Engine& e);

}  // namespace kr5

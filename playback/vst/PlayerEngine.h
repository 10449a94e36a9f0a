// The render engine of the VST player: it queues the MIDI short messages the player receives with
// their arrival times, and on every block the timer finds due it renders one block of stereo frames
// through the chain of plug-ins (each one's outputs feeding the next one's inputs) into the wave
// output. The block timer runs on the multimedia timers; a render thread does the rendering.
#pragma once

#include "platform/sys/MMTimer.h"
#include "platform/sys/Sync.h"
#include "platform/vst/VstInterface.h"
#include "playback/vst/VstOutWaveDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class CVstHost;
class CVstEffect;
class CPlayerEngine;

// Decides when a block is due: ticks every P / 10 ms and asks for a block whenever more than P ms
// passed since the last one, carrying the excess over.
class CPlayerEngineTimer {
public:
    CPlayerEngineTimer() = default;
    virtual ~CPlayerEngineTimer();
    CPlayerEngineTimer(const CPlayerEngineTimer&) = delete;
    CPlayerEngineTimer& operator=(const CPlayerEngineTimer&) = delete;

    bool Init(CPlayerEngine* owner);
    bool Start(UINT period);
    bool Stop();
    virtual void OnTick();
    // Milliseconds of the multimedia clock, less the time base.
    DWORD Now() const { return timeGetTime() - m_base; }

    // Where stamps count from (0: plain timeGetTime values); offline rendering and tests move it.
    void SetTimeBase(DWORD base) { m_base = base; }
    UINT GetPeriod() const { return m_period; }
    UINT GetInterval() const { return m_interval; }
    bool IsRunning() const { return m_id != 0; }

private:
    static void TimerProc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

    CPlayerEngine* m_pOwner = nullptr;
    UINT m_id = 0;
    TIMECAPS m_caps{};
    UINT m_period = 0;
    DWORD m_carried = 0;
    std::atomic<DWORD> m_base{0};
    DWORD m_last = 0;
    UINT m_interval = 0;
};

// The render thread: waits for a block, renders it, and drops a block handed over while it is busy.
class CPlayerEngineWorker : public CEvent {
public:
    CPlayerEngineWorker() : CEvent(FALSE, FALSE) {}
    ~CPlayerEngineWorker() override;

    bool Start(CPlayerEngine* engine);
    // Wakes the thread with the stop flag set and waits until it acknowledges, looking every 50 ms; a
    // thread inside a plug-in is waited for, never killed.
    bool Stop();
    // False when the worker is not running, still busy with the previous block, or its mutex timed out.
    bool Render(float** inputs, int frames, int channels, DWORD blockTime);

    bool IsRunning() const { return m_bLockReady.load(); }
    // True from a block's hand-over until it is rendered.
    bool IsBusy();
    // Waits until the block handed over is rendered (offline rendering and tests); false on time-out.
    bool WaitIdle(DWORD timeoutMs);
    // True when the render thread got real-time scheduling.
    bool IsRealtime() const { return m_bRealtime.load(); }
    // Blocks rendered since the worker started.
    uint64_t CountRendered() const { return m_rendered.load(); }

private:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<CPlayerEngine*> m_pEngine{nullptr};
    float** m_args_inputs = nullptr;
    int m_args_frames = 0;
    DWORD m_args_blockTime = 0;
    int m_args_channels = 0;
    std::atomic<bool> m_bLockReady{false};
    CMutex m_mutex;
    bool m_bBusy = false;  // m_mutex
    std::atomic<bool> m_bRealtime{false};
    std::atomic<uint64_t> m_rendered{0};
    CEvent m_idle{FALSE, FALSE};          // set whenever a block was rendered
    CEvent m_acknowledged{FALSE, FALSE};  // set when the thread leaves its loop
};

class CPlayerEngine {
public:
    static constexpr int kMaxMessages = 1000;      // queue capacity for every message
    static constexpr int kReserveMessages = 1000;  // more, for note-offs and controllers 120-123 only
    static constexpr int kInputFrames = 44100;
    static constexpr int kOutputFrames = 32000;

    explicit CPlayerEngine(CVstHost* host) : m_pHost(host) {}
    ~CPlayerEngine();
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // Copies the host's chain, sets the time information, allocates the queue and buffers, opens the
    // wave output and starts the render thread; any failure cleans up and gives false. Fails for a
    // host that answers no sample rate or block size.
    bool Init(CVstHost* host);
    // Stops the render thread, waits up to a second for queued sound, closes the wave output, frees
    // everything and stops the timer; true when each step succeeded.
    bool Shutdown();
    // Starts the block timer (period 200 ms / pool buffers: 20 ms).
    bool StartTimer();
    bool StopTimer();
    // Queues a short message stamped with the multimedia clock; false when the queue is full (1000
    // messages, or 2000 for note-offs and controllers 120-123, so that notes always end).
    bool QueueShortMsg(uint32_t msg);
    // A copy of the time information, taken under its lock.
    void GetTimeInfo(VstTimeInfo& out) const;
    bool IsRunning() const { return m_bRunning.load(); }

    CVstHost* GetHost() const { return m_pHost; }
    const std::vector<CVstEffect*>& GetChain() const { return m_chain; }

    // Hands one block of duration ms, due at blockTime, to the render thread.
    bool RenderAsync(UINT durationMs, DWORD blockTime);
    // Renders one block (the render thread's step; offline rendering calls it directly).
    void Render(float** inputs, int frames, int channels, DWORD blockTime);

    // The events block of the first n queue slots for a block of frames ending at blockTime: each
    // message is placed at (stamp - window start) x rate / 1000, clamped into the block. Null for n 0.
    // Freed with FreeEvents.
    VstEvents* BuildEvents(int frames, DWORD blockTime, int n) const;
    // The events whose channel bit is set in mask (system-exclusive events always); null for none.
    static VstEvents* FilterEvents(const VstEvents* events, uint16_t mask);
    static void FreeEvents(VstEvents* events);
    bool ProcessEffect(CVstEffect* effect, float** inputs, int frames, int channels, VstEvents* events);

    // Tests and offline rendering.
    CVstOutWaveDevice& GetWaveOut() { return m_wave; }
    CPlayerEngineWorker& GetWorker() { return m_worker; }
    CPlayerEngineTimer& GetTimer() { return m_timer; }
    // Queued messages.
    int CountQueued() const;
    const float* GetOutput(int channel) const { return channel == 0 ? m_pOutL.get() : m_pOutR.get(); }
    float** GetSilentInputs() { return m_inputTable; }
    // Offline rendering: blocks are rendered without the running flag.
    void SetOffline(bool offline) { m_bOffline = offline; }

private:
    void FreeBuffers();

    CVstHost* m_pHost;
    std::vector<CVstEffect*> m_chain;  // not owned
    std::atomic<bool> m_bRunning{false};
    CPlayerEngineWorker m_worker;
    mutable CCriticalSection m_queueLock;
    CPlayerEngineTimer m_timer;
    mutable CCriticalSection m_timeLock;
    VstTimeInfo m_timeInfo{};  // m_timeLock
    std::unique_ptr<uint32_t[]> m_pQueue;  // message, stamp pairs; m_queueLock
    int m_queueCount = 0;                  // used slots; m_queueLock
    std::unique_ptr<float[]> m_pInL, m_pInR, m_pOutL, m_pOutR;
    float* m_inputTable[2] = {nullptr, nullptr};
    CVstOutWaveDevice m_wave;
    double m_sampleRate = 44100;
    int m_maxFrames = 4410;
    bool m_bOffline = false;
};

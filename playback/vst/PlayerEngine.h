// The render engine's place in the host: for now it keeps the host and a copy of the chain between
// Init and Shutdown and renders nothing.
#pragma once

#include "platform/vst/VstInterface.h"

#include <cstdint>
#include <mutex>
#include <vector>

class CVstHost;
class CVstEffect;

class CPlayerEngine {
public:
    explicit CPlayerEngine(CVstHost* host) : m_pHost(host) {}

    // Copies the host's chain; fails for a null plug-in entry, or when the host answers no sample
    // rate or block size to render at.
    bool Init(CVstHost* host);
    bool Shutdown();
    bool StartTimer();
    bool StopTimer();

    // Queues a short message for the next block; false when the queue holds its 1000 messages.
    bool QueueShortMsg(uint32_t message);
    // A copy of the time record, taken under its lock.
    void GetTimeInfo(VstTimeInfo& info) const;

    CVstHost* GetHost() const { return m_pHost; }
    const std::vector<CVstEffect*>& GetChain() const { return m_chain; }
    bool IsRunning() const { return m_bRunning; }

private:
    CVstHost* m_pHost;
    std::vector<CVstEffect*> m_chain;  // not owned
    bool m_bRunning = false;
    mutable std::mutex m_lock;
    std::vector<uint32_t> m_queue;
    VstTimeInfo m_timeInfo{};
};

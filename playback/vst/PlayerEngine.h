// The render engine's place in the host: for now it keeps the host and a copy of the chain between
// Init and Shutdown and renders nothing.
#pragma once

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

    CVstHost* GetHost() const { return m_pHost; }
    const std::vector<CVstEffect*>& GetChain() const { return m_chain; }
    bool IsRunning() const { return m_bRunning; }

private:
    CVstHost* m_pHost;
    std::vector<CVstEffect*> m_chain;  // not owned
    bool m_bRunning = false;
};

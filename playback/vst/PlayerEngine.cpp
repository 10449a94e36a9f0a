/*
 * Copies the host's chain as raw effect pointers, checks that the host can answer a sample rate
 * and block size, and keeps the running flag and the message queue. Init clears the old chain
 * first, and a later failure goes through Shutdown, which also stops the timer.
 */
#include "playback/vst/PlayerEngine.h"

#include "platform/vst/VstInterface.h"
#include "playback/vst/VstHost.h"

bool CPlayerEngine::Init(CVstHost* host) {
    m_pHost = host;
    m_chain.clear();
    if (host == nullptr) return false;
    for (const auto& plugin : host->GetPlugins()) {
        if (plugin == nullptr) {
            Shutdown();
            return false;
        }
        m_chain.push_back(&plugin->GetEffect());
    }
    // A rate of 44100 with a block size of 0 still fails and empties the chain filled just above.
    if (host->Dispatch(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f) <= 0 ||
        host->Dispatch(nullptr, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f) <= 0) {
        Shutdown();
        return false;
    }
    return true;
}

bool CPlayerEngine::Shutdown() {
    StopTimer();
    m_chain.clear();
    return true;
}

bool CPlayerEngine::StartTimer() {
    m_bRunning = true;
    return true;
}

bool CPlayerEngine::StopTimer() {
    m_bRunning = false;
    return true;
}

bool CPlayerEngine::QueueShortMsg(uint32_t message) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue.size() >= 1000) return false;
    m_queue.push_back(message);
    return true;
}

void CPlayerEngine::GetTimeInfo(VstTimeInfo& info) const {
    std::lock_guard<std::mutex> lock(m_lock);
    info = m_timeInfo;
}

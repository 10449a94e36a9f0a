#include "playback/vst/PlayerEngine.h"

#include "playback/vst/VstHost.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr DWORD kMutexWaitMs = 1000;
constexpr int kStopPollMs = 50;
constexpr int kDrainPolls = 20;  // of 50 ms: at most a second for queued sound

// Messages that end sound: note-offs (also a note-on of velocity 0) and controllers 120-123
// (all sound off, reset controllers, local control, all notes off).
bool EndsSound(uint32_t msg) {
    const uint32_t status = msg & 0xF0;
    const uint32_t data1 = (msg >> 8) & 0xFF;
    const uint32_t data2 = (msg >> 16) & 0xFF;
    if (status == 0x80) return true;
    if (status == 0x90) return data2 == 0;
    if (status == 0xB0) return data1 >= 120 && data1 <= 123;
    return false;
}

size_t EventsHeaderBytes(size_t count) {
    return offsetof(VstEvents, events) + sizeof(VstEvent*) * std::max<size_t>(count, 2);
}

// The table of event pointers runs past the two entries the record declares: it is reached through
// a plain pointer.
VstEvent** Table(VstEvents* events) { return events->events; }
VstEvent* const* Table(const VstEvents* events) { return events->events; }

VstEvents* AllocateEvents(size_t bytes) {
    void* memory = ::operator new(bytes, std::nothrow);
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, bytes);
    return static_cast<VstEvents*>(memory);
}

}  // namespace

// ---- CPlayerEngineTimer ----------------------------------------------------------------------------

CPlayerEngineTimer::~CPlayerEngineTimer() { Stop(); }

bool CPlayerEngineTimer::Init(CPlayerEngine* owner) {
    if (owner == nullptr) return false;
    if (timeGetDevCaps(&m_caps, sizeof(TIMECAPS)) != TIMERR_NOERROR) return false;
    m_pOwner = owner;
    m_period = 0;
    m_carried = 0;
    m_base = 0;
    m_last = 0;
    m_interval = 0;
    return true;
}

void CPlayerEngineTimer::TimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    reinterpret_cast<CPlayerEngineTimer*>(user)->OnTick();
}

bool CPlayerEngineTimer::Start(UINT period) {
    if (m_pOwner == nullptr || period < m_caps.wPeriodMin) return false;
    UINT interval = period / 10;
    if (interval < m_caps.wPeriodMin) interval = m_caps.wPeriodMin;
    if (timeBeginPeriod(period) != TIMERR_NOERROR) return false;
    m_period = period;
    m_interval = interval;
    m_last = Now();
    m_carried = 0;
    const UINT resolution = interval <= 1 ? 1 : interval / 2;
    m_id = timeSetEvent(interval, resolution, &CPlayerEngineTimer::TimerProc, reinterpret_cast<DWORD_PTR>(this),
                        TIME_PERIODIC);
    if (m_id == 0) {
        Stop();
        return false;
    }
    return true;
}

bool CPlayerEngineTimer::Stop() {
    bool ok = true;
    if (m_id != 0) {
        ok = timeKillEvent(m_id) == TIMERR_NOERROR;
        m_id = 0;
    }
    if (m_period != 0) {
        ok = timeEndPeriod(m_period) == TIMERR_NOERROR && ok;
        m_period = 0;
    }
    return ok;
}

void CPlayerEngineTimer::OnTick() {
    const DWORD now = timeGetTime();
    DWORD elapsed = now - m_last;
    if (m_last > now) {  // the clock wrapped
        m_last = 0;
        elapsed = now;
    }
    const DWORD total = elapsed + m_carried;
    if (total <= m_period) return;
    m_last = now;
    m_carried = total - m_period;
    m_pOwner->RenderAsync(m_period, now - m_base);
}

// ---- CPlayerEngineWorker ---------------------------------------------------------------------------

CPlayerEngineWorker::~CPlayerEngineWorker() { Stop(); }

bool CPlayerEngineWorker::Start(CPlayerEngine* engine) {
    if (engine == nullptr || m_thread.joinable()) return false;
    m_pEngine = engine;
    m_bStop = false;
    m_args_inputs = nullptr;
    m_args_frames = 0;
    m_args_blockTime = 0;
    m_args_channels = 0;
    m_bBusy = false;
    m_bLockReady = true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        Stop();
        return false;
    }
    return true;
}

bool CPlayerEngineWorker::Stop() {
    bool ok = true;
    if (m_thread.joinable()) {
        m_bStop = true;
        ok = SetEvent() != FALSE;
        // The thread clears the flag when it leaves its loop (and says so at once); one inside a
        // plug-in is waited for, looking again every 50 ms.
        while (m_bStop.load()) m_acknowledged.Lock(kStopPollMs);
        m_thread.join();
    }
    m_bLockReady = false;
    m_pEngine = nullptr;
    return ok;
}

bool CPlayerEngineWorker::IsBusy() {
    if (!m_mutex.Lock(kMutexWaitMs)) return true;
    const bool busy = m_bBusy;
    m_mutex.Unlock();
    return busy;
}

bool CPlayerEngineWorker::WaitIdle(DWORD timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (IsBusy()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        m_idle.Lock(1);
    }
    return true;
}

bool CPlayerEngineWorker::Render(float** inputs, int frames, int channels, DWORD blockTime) {
    if (!m_bLockReady.load()) return false;
    if (!m_mutex.Lock(kMutexWaitMs)) return false;
    const bool busy = m_bBusy;
    m_mutex.Unlock();
    if (busy) return false;  // the previous block is still rendering: this one is dropped
    if (!m_mutex.Lock(kMutexWaitMs)) return false;
    m_bBusy = true;
    m_mutex.Unlock();
    m_args_inputs = inputs;
    m_args_frames = frames;
    m_args_channels = channels;
    m_args_blockTime = blockTime;
    return SetEvent() != FALSE;
}

void CPlayerEngineWorker::Run() {
    // Real-time like the timer's clock thread where the system allows it; else it runs as it is.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) m_bRealtime = true;
    while (!m_bStop.load()) {
        if (!Lock(INFINITE)) break;
        if (m_bStop.load()) break;
        CPlayerEngine* engine = m_pEngine.load();
        if (engine == nullptr) break;
        engine->Render(m_args_inputs, m_args_frames, m_args_channels, m_args_blockTime);
        ++m_rendered;
        if (m_mutex.Lock(kMutexWaitMs)) {
            m_bBusy = false;
            m_mutex.Unlock();
        }
        m_idle.SetEvent();
    }
    m_bStop = false;  // the acknowledgement Stop waits for
    m_acknowledged.SetEvent();
}

// ---- CPlayerEngine ---------------------------------------------------------------------------------

CPlayerEngine::~CPlayerEngine() {
    StopTimer();
    Shutdown();
}

bool CPlayerEngine::Init(CVstHost* host) {
    if (m_pQueue) Shutdown();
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
    const intptr_t rate = host->Dispatch(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
    const intptr_t block = host->Dispatch(nullptr, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
    if (rate <= 0 || rate > 192000 || block <= 0) {
        Shutdown();
        return false;
    }
    m_sampleRate = static_cast<double>(rate);
    m_maxFrames = static_cast<int>(std::min<intptr_t>(block, kOutputFrames));

    {
        CSingleLock hold(&m_timeLock, TRUE);
        m_timeInfo = VstTimeInfo{};
        m_timeInfo.sampleRate = m_sampleRate;
        m_timeInfo.tempo = 120.0;
        m_timeInfo.timeSigNumerator = 4;
        m_timeInfo.timeSigDenominator = 4;
        m_timeInfo.smpteFrameRate = kVstSmpte25fps;
    }
    if (!m_timer.Init(this)) {
        Shutdown();
        return false;
    }
    try {
        const size_t slots = 2 * static_cast<size_t>(kMaxMessages + kReserveMessages);
        m_pQueue.reset(new uint32_t[slots]());
        m_pInL.reset(new float[kInputFrames]());
        m_pInR.reset(new float[kInputFrames]());
        m_pOutL.reset(new float[kOutputFrames]());
        m_pOutR.reset(new float[kOutputFrames]());
    } catch (const std::bad_alloc&) {
        Shutdown();
        return false;
    }
    {
        CSingleLock hold(&m_queueLock, TRUE);
        m_queueCount = 0;
    }
    m_inputTable[0] = m_pInL.get();
    m_inputTable[1] = m_pInR.get();

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.nAvgBytesPerSec = 4 * static_cast<DWORD>(rate);
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    if (m_wave.GetNumDevs() < 1 || !m_wave.Open(&format, WAVE_MAPPER, 0, 0, CALLBACK_FUNCTION) ||
        !m_worker.Start(this)) {
        Shutdown();
        return false;
    }
    return true;
}

bool CPlayerEngine::Shutdown() {
    bool ok = m_worker.Stop();
    for (int i = 0; i < kDrainPolls && m_wave.CountBusyBuffers() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    ok = m_wave.Close() && ok;
    FreeBuffers();
    ok = m_timer.Stop() && ok;
    m_chain.clear();
    return ok;
}

void CPlayerEngine::FreeBuffers() {
    {
        CSingleLock hold(&m_queueLock, TRUE);
        m_pQueue.reset();
        m_queueCount = 0;
    }
    m_inputTable[0] = m_inputTable[1] = nullptr;
    m_pInL.reset();
    m_pInR.reset();
    m_pOutL.reset();
    m_pOutR.reset();
}

bool CPlayerEngine::StartTimer() {
    if (m_bRunning.load()) return true;
    const int buffers = m_wave.CountBuffers();
    const UINT period = buffers > 0 ? static_cast<UINT>(200 / buffers) : 10;
    const bool ok = m_timer.Start(period);
    if (ok) m_bRunning = true;
    return ok;
}

bool CPlayerEngine::StopTimer() {
    m_bRunning = false;
    return m_timer.Stop();
}

bool CPlayerEngine::QueueShortMsg(uint32_t msg) {
    const int limit = 2 * (EndsSound(msg) ? kMaxMessages + kReserveMessages : kMaxMessages);
    const DWORD stamp = m_timer.Now();
    CSingleLock hold(&m_queueLock, TRUE);
    if (!m_pQueue || m_queueCount + 1 >= limit) return false;
    m_pQueue[static_cast<size_t>(m_queueCount)] = msg;
    m_pQueue[static_cast<size_t>(m_queueCount) + 1] = stamp;
    m_queueCount += 2;
    return true;
}

int CPlayerEngine::CountQueued() const {
    CSingleLock hold(&m_queueLock, TRUE);
    return m_queueCount / 2;
}

void CPlayerEngine::GetTimeInfo(VstTimeInfo& out) const {
    CSingleLock hold(&m_timeLock, TRUE);
    out = m_timeInfo;
}

bool CPlayerEngine::RenderAsync(UINT durationMs, DWORD blockTime) {
    const int frames = static_cast<int>(static_cast<double>(durationMs) / 1000.0 * m_sampleRate);
    return m_worker.Render(m_inputTable, frames, 2, blockTime);
}

VstEvents* CPlayerEngine::BuildEvents(int frames, DWORD blockTime, int n) const {
    if (n <= 0 || frames <= 0 || !m_pQueue) return nullptr;
    const size_t count = static_cast<size_t>(n) / 2;
    if (count == 0) return nullptr;
    const size_t header = EventsHeaderBytes(count);
    VstEvents* events = AllocateEvents(header + count * sizeof(VstMidiEvent));
    if (events == nullptr) return nullptr;
    auto* records = reinterpret_cast<VstMidiEvent*>(reinterpret_cast<unsigned char*>(events) + header);
    events->numEvents = static_cast<int32_t>(count);
    const auto rate = static_cast<int64_t>(m_sampleRate);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t msg = m_pQueue[2 * i];
        const DWORD stamp = m_pQueue[2 * i + 1];
        // The block renders the window that ends at its time: offsets count from the window's start.
        const auto sinceEnd = static_cast<int64_t>(static_cast<int32_t>(stamp - blockTime));
        const int64_t scaled = sinceEnd * rate + static_cast<int64_t>(frames) * 1000;
        int64_t delta = scaled < 0 ? -1 : scaled / 1000;
        if (delta < 0) delta = 0;
        if (delta >= frames) delta = frames - 1;
        VstMidiEvent& record = records[i];
        record.type = kVstMidiType;
        record.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
        record.deltaFrames = static_cast<int32_t>(delta);
        record.flags = kVstMidiEventIsRealtime;
        record.midiData[0] = static_cast<char>(msg & 0xFF);
        record.midiData[1] = static_cast<char>((msg >> 8) & 0xFF);
        record.midiData[2] = static_cast<char>((msg >> 16) & 0xFF);
        record.midiData[3] = static_cast<char>((msg >> 24) & 0xFF);
        Table(events)[i] = reinterpret_cast<VstEvent*>(&record);
    }
    return events;
}

VstEvents* CPlayerEngine::FilterEvents(const VstEvents* events, uint16_t mask) {
    if (events == nullptr || events->numEvents <= 0) return nullptr;
    auto passes = [mask](const VstEvent* event) {
        if (event == nullptr) return false;
        if (event->type == kVstSysExType) return true;
        if (event->type != kVstMidiType) return false;
        const auto status = static_cast<unsigned char>(reinterpret_cast<const VstMidiEvent*>(event)->midiData[0]);
        return (mask & (1u << (status & 0x0F))) != 0;
    };
    size_t count = 0;
    for (int32_t i = 0; i < events->numEvents; ++i) count += passes(Table(events)[i]) ? 1 : 0;
    if (count == 0) return nullptr;
    VstEvents* copy = AllocateEvents(EventsHeaderBytes(count));
    if (copy == nullptr) return nullptr;
    size_t out = 0;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        if (passes(Table(events)[i])) Table(copy)[out++] = Table(events)[i];
    }
    copy->numEvents = static_cast<int32_t>(count);
    return copy;
}

void CPlayerEngine::FreeEvents(VstEvents* events) { ::operator delete(events); }

bool CPlayerEngine::ProcessEffect(CVstEffect* effect, float** inputs, int frames, int channels, VstEvents* events) {
    if (effect == nullptr || effect->GetAEffect() == nullptr) return false;
    VstEvents* copy = FilterEvents(events, 0xFFFF);
    CVstChannelBuffers& buffers = effect->GetBuffers();
    {
        CSingleLock hold(&buffers, TRUE);
        VstEvents none{};
        effect->ProcessEvents(copy != nullptr ? copy : &none);
        for (int c = 0; c < channels; ++c) buffers.SetInput(c, inputs[c]);
        for (int c = 0; c < buffers.GetOutputChannelCount(); ++c)
            std::memcpy(buffers.GetOutput(c), m_pInL.get(), sizeof(float) * static_cast<size_t>(frames));
        if (effect->CanReplacing())
            effect->ProcessReplacing(buffers.GetInputTable(), buffers.GetOutputTable(), frames);
        else
            effect->Process(buffers.GetInputTable(), buffers.GetOutputTable(), frames);
    }
    FreeEvents(copy);
    return true;
}

void CPlayerEngine::Render(float** inputs, int frames, int channels, DWORD blockTime) {
    if ((!m_bRunning.load() && !m_bOffline) || m_pHost == nullptr || !m_pQueue) return;
    frames = std::min({frames, m_maxFrames, static_cast<int>(kOutputFrames), CVstChannelBuffers::kBufferFrames});
    if (frames <= 0) return;
    channels = std::clamp(channels, 0, 2);

    {
        CSingleLock hold(&m_timeLock, TRUE);
        m_timeInfo.nanoSeconds = static_cast<double>(timeGetTime()) * 1000000.0;
        const double seconds = m_timeInfo.samplePos / m_timeInfo.sampleRate;
        m_timeInfo.ppqPos = seconds * m_timeInfo.tempo / 60.0;
        m_timeInfo.smpteOffset = static_cast<int32_t>((seconds - std::floor(seconds)) * 25.0 * 80.0);
    }

    int n = 0;
    {
        CSingleLock hold(&m_queueLock, TRUE);
        n = m_queueCount;
    }
    VstEvents* events = BuildEvents(frames, blockTime, n);

    float** current = inputs != nullptr ? inputs : m_inputTable;
    CVstEffect* last = nullptr;
    for (CVstEffect* effect : m_chain) {
        if (effect == nullptr || effect->IsBypassed()) continue;
        if (!ProcessEffect(effect, current, frames, channels, events)) continue;
        last = effect;
        float** outputs = effect->GetBuffers().GetOutputTable();
        // A plug-in without outputs hands the next one silence.
        current = outputs != nullptr ? outputs : m_inputTable;
    }
    FreeEvents(events);

    {
        CSingleLock hold(&m_queueLock, TRUE);
        std::memmove(m_pQueue.get(), m_pQueue.get() + n, sizeof(uint32_t) * static_cast<size_t>(m_queueCount - n));
        m_queueCount -= n;
    }

    const auto count = static_cast<size_t>(frames);
    const float* left = nullptr;
    const float* right = nullptr;
    std::unique_ptr<CSingleLock> hold;
    if (last != nullptr) {
        hold = std::make_unique<CSingleLock>(&last->GetBuffers(), TRUE);
        left = last->GetBuffers().GetOutput(0);
        right = last->GetBuffers().GetOutput(1);
    }
    if (left != nullptr && right != nullptr) {
        const float gain = std::sqrt(1.0f / static_cast<float>(m_chain.size()));
        for (size_t i = 0; i < count; ++i) {
            m_pOutL[i] = left[i] * gain;
            m_pOutR[i] = right[i] * gain;
        }
    } else {
        // Nothing processed, or the last plug-in has no outputs: silence.
        std::memset(m_pOutL.get(), 0, sizeof(float) * count);
        std::memset(m_pOutR.get(), 0, sizeof(float) * count);
    }
    hold.reset();

    m_wave.Write(m_pOutL.get(), m_pOutR.get(), frames);

    CSingleLock time(&m_timeLock, TRUE);
    m_timeInfo.flags &= ~kVstTransportChanged;
    m_timeInfo.samplePos += static_cast<double>(frames);
}

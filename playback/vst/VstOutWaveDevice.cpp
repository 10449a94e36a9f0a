/*
 * Plays float stereo audio through the waveOut interface, using a pool of equal buffers. Write
 * cuts the audio into chunks, converts each into a free buffer, marks it busy and queues it; when
 * the driver has played it, the callback reaches OnDone, which frees it again. The pool is built
 * in Open and found by header address, the atomic inUse flags pass buffers between the two sides,
 * and a mutex covers preparing, queueing and unpreparing. Close has to call the buffers back
 * before the pool is destroyed.
 */
#include "playback/vst/VstOutWaveDevice.h"

#include <cmath>
#include <cstring>
#include <new>

// ---- CWaveDevice -----------------------------------------------------------------------------------

bool CWaveDevice::Open(const WAVEFORMATEX* format, UINT, DWORD_PTR, DWORD_PTR, DWORD) {
    if (format == nullptr) return false;
    // Keeps its own copy, so the caller's structure need not outlive the call; the buffer sizes
    // are later worked out from it.
    m_pFormat = std::make_unique<WAVEFORMATEX>(*format);
    return true;
}

bool CWaveDevice::Close() {
    m_pFormat.reset();
    return true;
}

// ---- COutWaveDevice --------------------------------------------------------------------------------

COutWaveDevice::~COutWaveDevice() { COutWaveDevice::Close(); }

UINT COutWaveDevice::GetNumDevs() { return waveOutGetNumDevs(); }

void COutWaveDevice::WaveOutProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
    // The instance value must be a COutWaveDevice address. Open fills in its own object when the
    // caller passes 0.
    auto* device = reinterpret_cast<COutWaveDevice*>(instance);
    if (device != nullptr) device->OnCallback(message, param1, param2);
}

bool COutWaveDevice::Open(const WAVEFORMATEX* format, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                          DWORD flags) {
    if (!CWaveDevice::Open(format, deviceId, callback, instance, flags)) return false;
    // Finished buffers are reported through a callback function, so the other notification kinds
    // are refused.
    if ((flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION) {
        Close();
        return false;
    }
    if (callback == 0) callback = reinterpret_cast<DWORD_PTR>(&COutWaveDevice::WaveOutProc);
    if (instance == 0) instance = reinterpret_cast<DWORD_PTR>(this);
    if (waveOutOpen(&m_hWaveOut, deviceId, m_pFormat.get(), callback, instance, flags) != MMSYSERR_NOERROR) {
        // Cleared first, so that Close does not pass a handle that was never opened to
        // waveOutClose.
        m_hWaveOut = nullptr;
        Close();
        return false;
    }
    return true;
}

bool COutWaveDevice::Close() {
    bool ok = true;
    // waveOutClose fails while buffers are still queued, and the handle is forgotten either way,
    // so a Reset has to come first.
    if (m_hWaveOut != nullptr) ok = waveOutClose(m_hWaveOut) == MMSYSERR_NOERROR;
    m_hWaveOut = nullptr;
    m_pCaps.reset();
    CWaveDevice::Close();
    return ok;
}

bool COutWaveDevice::Reset() { return m_hWaveOut != nullptr && waveOutReset(m_hWaveOut) == MMSYSERR_NOERROR; }

// The platform has one wave device, 0.
int COutWaveDevice::GetId() { return m_hWaveOut != nullptr ? 0 : -2; }

// The capabilities are fetched once and kept until Close; a failed query is tried again on the
// next call. The name GetProductName returns points into this copy and ends with it.
const WAVEOUTCAPSA* COutWaveDevice::GetCaps() {
    if (m_pCaps) return m_pCaps.get();
    if (m_hWaveOut == nullptr) return nullptr;
    auto caps = std::make_unique<WAVEOUTCAPSA>();
    if (waveOutGetDevCapsA(static_cast<UINT_PTR>(GetId()), caps.get(), sizeof(WAVEOUTCAPSA)) != MMSYSERR_NOERROR)
        return nullptr;
    m_pCaps = std::move(caps);
    return m_pCaps.get();
}

WORD COutWaveDevice::GetManufacturerId() { return GetCaps() ? GetCaps()->wMid : 0; }
WORD COutWaveDevice::GetProductId() { return GetCaps() ? GetCaps()->wPid : 0; }
MMVERSION COutWaveDevice::GetDriverVersion() { return GetCaps() ? GetCaps()->vDriverVersion : 0; }
const char* COutWaveDevice::GetProductName() { return GetCaps() ? GetCaps()->szPname : nullptr; }
DWORD COutWaveDevice::GetFormats() { return GetCaps() ? GetCaps()->dwFormats : 0; }
WORD COutWaveDevice::GetChannels() { return GetCaps() ? GetCaps()->wChannels : 0; }

// The platform's driver takes no private messages.
MMRESULT COutWaveDevice::Message(UINT, DWORD_PTR, DWORD_PTR) {
    return m_hWaveOut != nullptr ? MMSYSERR_NOTSUPPORTED : MMSYSERR_INVALHANDLE;
}

bool COutWaveDevice::GetPosition(MMTIME* time) {
    // The caller sets wType to the unit it wants; waveOutGetPosition may change it to one it
    // supports, so it must be checked afterwards.
    return time != nullptr && waveOutGetPosition(m_hWaveOut, time, sizeof(MMTIME)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::PrepareHeader(WAVEHDR* header) {
    return waveOutPrepareHeader(m_hWaveOut, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::UnprepareHeader(WAVEHDR* header) {
    return waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::Write(WAVEHDR* header) {
    return waveOutWrite(m_hWaveOut, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::GetErrorText(MMRESULT error, CString& text) {
    static const std::pair<MMRESULT, const char*> kTexts[] = {
        {MMSYSERR_NOERROR, "The command was carried out."},
        {MMSYSERR_ERROR, "Undefined external error."},
        {MMSYSERR_BADDEVICEID, "A device ID has been used that is out of range for your system."},
        {MMSYSERR_INVALHANDLE, "The specified device handle is invalid."},
        {MMSYSERR_NOMEM, "The system is out of memory."},
        {MMSYSERR_NOTSUPPORTED, "The function is not supported."},
        {MMSYSERR_INVALFLAG, "An invalid flag was passed to a system function."},
        {MMSYSERR_INVALPARAM, "An invalid parameter was passed to a system function."},
        {WAVERR_BADFORMAT, "The specified format is not supported."},
        {WAVERR_STILLPLAYING, "Buffers are still queued on the device."},
        {WAVERR_UNPREPARED, "The wave header was not prepared."},
    };
    // An unlisted code leaves text unchanged.
    for (const auto& [code, message] : kTexts) {
        if (code == error) {
            text = message;
            return true;
        }
    }
    return false;
}

void COutWaveDevice::OnCallback(UINT message, DWORD_PTR param1, DWORD_PTR) {
    switch (message) {
    case WOM_OPEN: OnOpen(); break;
    case WOM_CLOSE: OnClose(); break;
    case WOM_DONE: OnDone(reinterpret_cast<WAVEHDR*>(param1)); break;
    default: break;
    }
}

// ---- CVstOutWaveDevice -----------------------------------------------------------------------------

CVstOutWaveDevice::~CVstOutWaveDevice() { CVstOutWaveDevice::Close(); }

bool CVstOutWaveDevice::Open(const WAVEFORMATEX* format, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                             DWORD flags) {
    if (!COutWaveDevice::Open(format, deviceId, callback, instance, flags)) return false;
    if (!AllocateBuffers()) {
        COutWaveDevice::Close();
        return false;
    }
    return true;
}

bool CVstOutWaveDevice::Close() {
    // Every queued buffer comes back before the pool goes; the device must not keep any of them.
    if (m_hWaveOut != nullptr) Reset();
    const bool closed = COutWaveDevice::Close();
    // Comes last, because buffers returned during the reset are still looked up in the pool by
    // OnDone.
    FreeBuffers();
    return closed;
}

DWORD CVstOutWaveDevice::GetBufferBytes() const {
    if (!m_pFormat) return 0;
    // A tenth of a second in frames, rounded up; a fifth of that makes 20 ms. At 44100 Hz with
    // 4-byte frames, 4410 * 4 / 5 gives 3528 bytes, or 882 frames.
    const DWORD tenth = (m_pFormat->nSamplesPerSec + 9) / 10;
    return static_cast<DWORD>(m_pFormat->nBlockAlign) * tenth / 5;
}

int CVstOutWaveDevice::GetChunkFrames() const {
    const int buffers = CountBuffers();
    if (buffers == 0) return 0;
    // Rounds 44100 / buffers up, then takes a fifth: 10 buffers give 4410 and so 882 frames. With
    // no buffers the answer is 0, which Write refuses.
    return ((buffers + 44099) / buffers) / 5;
}

bool CVstOutWaveDevice::AllocateBuffers() {
    FreeBuffers();
    const DWORD bytes = GetBufferBytes();
    if (bytes == 0) return false;
    try {
        for (int i = 0; i < kPoolBuffers; ++i) {
            auto buffer = std::make_unique<Buffer>();
            buffer->samples.reset(new char[bytes]());
            buffer->header.lpData = buffer->samples.get();
            buffer->header.dwBufferLength = bytes;
            // Read before the buffer is moved into the map. The header lives on the heap with its
            // buffer, so its address stays valid as the key.
            WAVEHDR* key = &buffer->header;
            m_pool.emplace(key, std::move(buffer));
        }
    } catch (const std::bad_alloc&) {
        // A partly built pool is dropped, so the pool is either complete or empty.
        FreeBuffers();
        return false;
    }
    return true;
}

void CVstOutWaveDevice::FreeBuffers() { m_pool.clear(); }

int CVstOutWaveDevice::CountBusyBuffers() const {
    int busy = 0;
    for (const auto& entry : m_pool) busy += entry.second->inUse.load(std::memory_order_acquire) ? 1 : 0;
    return busy;
}

CVstOutWaveDevice::Buffer* CVstOutWaveDevice::FindFree() {
    for (auto& entry : m_pool) {
        if (!entry.second->inUse.load(std::memory_order_acquire)) return entry.second.get();
    }
    return nullptr;
}

int CVstOutWaveDevice::ConvertSample(float x) {
    // Clips without a branch: 0.25 gives (1.25 - 0.75) / 2 = 0.25, and 3 gives (4 - 2) / 2 = 1.
    const float y = (std::fabs(x + 1.0f) - std::fabs(x - 1.0f)) / 2.0f;
    if (std::isnan(y)) return 0;  // NaN and infinities clip to nothing sensible: silence
    // Scale and offset reach both ends of 16 bits after truncation: 1 becomes 32767, -1 becomes
    // -32768 and 0 becomes 0.
    const float s = y * 32767.505859375f - 0.5f;
    return static_cast<int>(s);  // toward zero; y is within -1..1, so s fits
}

bool CVstOutWaveDevice::PutSample(WAVEHDR* header, int frame, int channel, int value) const {
    if (header == nullptr || !m_pFormat || frame < 0 || channel < 0) return false;
    if (channel >= m_pFormat->nChannels) return false;
    const uint64_t align = m_pFormat->nBlockAlign;
    if (static_cast<uint64_t>(frame) * align > header->dwBufferLength) return false;
    // In 16-bit stereo, frame 2 of channel 1 lies at 2 * 4 + 1 * 2 = 10. The 64-bit arithmetic
    // keeps a large frame number from wrapping.
    const uint64_t position = static_cast<uint64_t>(frame) * align +
                              static_cast<uint64_t>(channel) * (m_pFormat->wBitsPerSample / 8);
    auto* bytes = reinterpret_cast<unsigned char*>(header->lpData);
    if (m_pFormat->wBitsPerSample == 16) {
        // Low byte first, as PCM wave data requires. A sample that would pass the end is left out,
        // yet the answer is still true.
        if (position + 1 < header->dwBufferLength) {
            const auto word = static_cast<uint16_t>(static_cast<int16_t>(value));
            bytes[position] = static_cast<unsigned char>(word & 0xFF);
            bytes[position + 1] = static_cast<unsigned char>(word >> 8);
        }
        return true;
    }
    if (m_pFormat->wBitsPerSample == 8) {
        // 8-bit wave data is unsigned around 128: 32767 becomes 255, 0 becomes 128 and -32768
        // becomes 0.
        if (position < header->dwBufferLength) bytes[position] = static_cast<unsigned char>(value / 256 + 128);
        return true;
    }
    return false;
}

bool CVstOutWaveDevice::Write(const float* left, const float* right, int frames) {
    const int chunk = GetChunkFrames();
    if (frames <= 0) return true;
    if (chunk <= 0 || left == nullptr || right == nullptr) return false;
    const int align = GetBlockAlign();
    // With chunks of 882, 2000 frames go out as 882, 882 and 236. If a later chunk fails, the
    // earlier ones are already queued and will play.
    for (int start = 0; start < frames; start += chunk) {
        const int count = frames - start < chunk ? frames - start : chunk;
        // Finding a buffer and marking it busy are separate steps, so this needs one writing
        // thread at a time.
        Buffer* buffer = FindFree();
        if (buffer == nullptr) return false;
        WAVEHDR* header = &buffer->header;
        // The header's length is the last chunk's: the whole buffer is written within its own bytes.
        header->dwBufferLength = GetBufferBytes();
        for (int i = 0; i < count; ++i) {
            PutSample(header, i, 0, ConvertSample(left[start + i]));
            // On a mono format PutSample refuses channel 1, so the left signal alone is played.
            PutSample(header, i, 1, ConvertSample(right[start + i]));
        }
        // Must be set before queueing: a quick OnDone could otherwise clear the flag first, and
        // the buffer would then stay busy for good.
        buffer->inUse.store(true, std::memory_order_release);
        header->dwBufferLength = static_cast<DWORD>(count * align);
        header->dwBytesRecorded = header->dwBufferLength;
        if (!m_poolMutex.Lock(m_queueWaitMs)) {
            // Not queued: the chunk is lost, its buffer stays in the pool.
            buffer->inUse.store(false, std::memory_order_release);
            continue;
        }
        const bool queued = PrepareHeader(header) && COutWaveDevice::Write(header);
        if (!queued) buffer->inUse.store(false, std::memory_order_release);
        m_poolMutex.Unlock();
        if (!queued) return false;
    }
    return true;
}

void CVstOutWaveDevice::OnDone(WAVEHDR* header) {
    if (header == nullptr) return;
    auto found = m_pool.find(header);
    // The header is looked up by address alone and not read until it is known to belong to the
    // pool.
    if (found == m_pool.end()) return;  // not ours: nothing changes
    // Waits only briefly, as Write may be holding the mutex. Without it the header stays prepared,
    // and preparing it again has no effect.
    if (m_poolMutex.Lock(1)) {
        UnprepareHeader(header);
        m_poolMutex.Unlock();
    }
    header->dwFlags |= WHDR_DONE;
    // Comes last: once the flag is clear, Write may refill the buffer and change its header on
    // another thread.
    found->second->inUse.store(false, std::memory_order_release);
}

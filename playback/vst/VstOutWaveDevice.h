// Wave output of the VST player: CWaveDevice keeps the format, COutWaveDevice wraps one waveOut
// handle and its calls, CVstOutWaveDevice adds a pool of ten 16-bit PCM buffers that float blocks are
// converted into, and takes played buffers back into the pool.
#pragma once

#include "platform/audio/MMSystem.h"
#include "platform/core/CString.h"
#include "platform/sys/Sync.h"

#include <atomic>
#include <map>
#include <memory>

class CWaveDevice {
public:
    CWaveDevice() = default;
    virtual ~CWaveDevice() = default;
    CWaveDevice(const CWaveDevice&) = delete;
    CWaveDevice& operator=(const CWaveDevice&) = delete;

    virtual UINT GetNumDevs() = 0;
    virtual bool Open(const WAVEFORMATEX* format, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                      DWORD flags);
    virtual bool Close();
    virtual bool Reset() = 0;
    virtual int GetId() = 0;
    virtual WORD GetManufacturerId() = 0;
    virtual WORD GetProductId() = 0;
    virtual MMVERSION GetDriverVersion() = 0;
    virtual const char* GetProductName() = 0;
    virtual DWORD GetFormats() = 0;
    virtual WORD GetChannels() = 0;
    virtual MMRESULT Message(UINT message, DWORD_PTR param1, DWORD_PTR param2) = 0;
    virtual bool GetPosition(MMTIME* time) = 0;
    virtual bool PrepareHeader(WAVEHDR* header) = 0;
    virtual bool UnprepareHeader(WAVEHDR* header) = 0;
    virtual bool GetErrorText(MMRESULT error, CString& text) = 0;
    virtual void OnCallback(UINT message, DWORD_PTR param1, DWORD_PTR param2) = 0;

    // The format given to the last open; null while closed.
    const WAVEFORMATEX* GetFormat() const { return m_pFormat.get(); }
    // The format's block alignment (0 without a format).
    int GetBlockAlign() const { return m_pFormat ? m_pFormat->nBlockAlign : 0; }

protected:
    std::unique_ptr<WAVEFORMATEX> m_pFormat;
};

class COutWaveDevice : public CWaveDevice {
public:
    COutWaveDevice() = default;
    ~COutWaveDevice() override;

    UINT GetNumDevs() override;
    // Needs a callback function in the open flags; a null callback is the class's own procedure and a
    // null instance this object. Any failure leaves the device closed.
    bool Open(const WAVEFORMATEX* format, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
              DWORD flags) override;
    bool Close() override;
    bool Reset() override;
    int GetId() override;
    WORD GetManufacturerId() override;
    WORD GetProductId() override;
    MMVERSION GetDriverVersion() override;
    const char* GetProductName() override;
    DWORD GetFormats() override;
    WORD GetChannels() override;
    MMRESULT Message(UINT message, DWORD_PTR param1, DWORD_PTR param2) override;
    bool GetPosition(MMTIME* time) override;
    bool PrepareHeader(WAVEHDR* header) override;
    bool UnprepareHeader(WAVEHDR* header) override;
    bool GetErrorText(MMRESULT error, CString& text) override;
    void OnCallback(UINT message, DWORD_PTR param1, DWORD_PTR param2) override;
    virtual void OnOpen() {}
    virtual void OnClose() {}
    virtual void OnDone(WAVEHDR*) {}

    bool Write(WAVEHDR* header);
    HWAVEOUT GetHandle() const { return m_hWaveOut; }

    // The procedure a null callback stands for: forwards to the instance's OnCallback.
    static void WaveOutProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

protected:
    const WAVEOUTCAPSA* GetCaps();

    HWAVEOUT m_hWaveOut = nullptr;
    std::unique_ptr<WAVEOUTCAPSA> m_pCaps;
};

class CVstOutWaveDevice : public COutWaveDevice {
public:
    static constexpr int kPoolBuffers = 10;

    CVstOutWaveDevice() = default;
    ~CVstOutWaveDevice() override;

    // Opens, then fills the pool; a pool that cannot be had closes the device again.
    bool Open(const WAVEFORMATEX* format, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
              DWORD flags) override;
    // Resets the device (every queued buffer comes back), closes it and frees the pool.
    bool Close() override;
    void OnDone(WAVEHDR* header) override;

    // Converts the block to 16-bit samples in chunks of one pool buffer each and queues them; false
    // when no buffer is free (the rest of the block is dropped) or the device refuses one.
    bool Write(const float* left, const float* right, int frames);
    // Pool buffers marked in use.
    int CountBusyBuffers() const;
    int CountBuffers() const { return static_cast<int>(m_pool.size()); }
    // Bytes of one pool buffer: 3528 for 16-bit stereo at 44100 Hz (20 ms).
    DWORD GetBufferBytes() const;
    // Frames one chunk of a write takes.
    int GetChunkFrames() const;
    bool PutSample(WAVEHDR* header, int frame, int channel, int value) const;
    // What a float sample becomes: clipped to -1..1, 1.0 to 32767, -1.0 to -32768; NaN to 0.
    static int ConvertSample(float x);

    // Tests: the pool mutex, so that a test can hold it while a write times out.
    CMutex& GetPoolMutex() { return m_poolMutex; }
    // Tests: how long a write waits for the pool mutex (1000 ms normally).
    void SetQueueWaitMs(DWORD ms) { m_queueWaitMs = ms; }

private:
    struct Buffer {
        WAVEHDR header{};
        std::unique_ptr<char[]> samples;
        std::atomic<bool> inUse{false};
    };

    bool AllocateBuffers();
    void FreeBuffers();
    Buffer* FindFree();

    // Ordered by header address: the order in which a free buffer is looked for.
    std::map<WAVEHDR*, std::unique_ptr<Buffer>> m_pool;
    CMutex m_poolMutex;
    DWORD m_queueWaitMs = 1000;
};

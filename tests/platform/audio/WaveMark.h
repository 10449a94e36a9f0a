// A short mark in the mixer's WAV output at a known clock time. The WAV output keeps the sound
// from its first on (and no more than a second of quiet between sounds), so a test that times
// what it hears puts a mark shortly before it and counts from there: the mark is the file's start.
#pragma once

#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"

#include <cstdint>
#include <vector>

namespace sound_test {

class WaveMark {
public:
    static constexpr double kSeconds = 0.01;  // the mark's length
    static constexpr int16_t kLevel = 4000;

    WaveMark() = default;
    WaveMark(const WaveMark&) = delete;
    WaveMark& operator=(const WaveMark&) = delete;
    ~WaveMark() { Close(); }

    // Brings the mixer up to the clock and starts the mark there, on a wave stream of its own.
    // False when the stream did not open.
    bool Start()
    {
        audio::MixerSync();
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = 1;
        f.nSamplesPerSec = 44100;
        f.wBitsPerSample = 16;
        f.nBlockAlign = 2;
        f.nAvgBytesPerSec = 88200;
        if (waveOutOpen(&m_out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            m_out = nullptr;
            return false;
        }
        m_samples.assign(static_cast<size_t>(44100 * kSeconds), kLevel);
        m_header = WAVEHDR{};
        m_header.lpData = reinterpret_cast<LPSTR>(m_samples.data());
        m_header.dwBufferLength = static_cast<DWORD>(m_samples.size() * 2);
        return waveOutPrepareHeader(m_out, &m_header, sizeof m_header) == MMSYSERR_NOERROR &&
               waveOutWrite(m_out, &m_header, sizeof m_header) == MMSYSERR_NOERROR;
    }

    // Closes the mark's stream (once the clock went past the mark, it has sounded whole).
    void Close()
    {
        if (!m_out) return;
        waveOutReset(m_out);
        waveOutUnprepareHeader(m_out, &m_header, sizeof m_header);
        waveOutClose(m_out);
        m_out = nullptr;
    }

private:
    HWAVEOUT m_out = nullptr;
    WAVEHDR m_header{};
    std::vector<int16_t> m_samples;
};

}  // namespace sound_test

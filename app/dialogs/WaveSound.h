// Short sounds of the program's own (the about box's chime): a WAV resource ("<resources>/wave/
// <id>.wav") read into memory and played asynchronously through one wave-out stream, stopped on
// request or when its owner goes.
#pragma once

#include "platform/audio/MMSystem.h"

#include <cstddef>
#include <optional>
#include <vector>

// The PCM format and samples of a RIFF/WAVE file. Only 8- or 16-bit PCM, one or two channels.
struct WaveClip {
    WAVEFORMATEX format{};
    std::vector<BYTE> samples;  // whole frames only
};

// Reads a WAV file image; nothing when it is not one this class plays (bounded: every chunk is
// checked against the bytes left).
std::optional<WaveClip> ParseWaveFile(const BYTE* data, size_t size);

class CWaveSound {
public:
    CWaveSound() = default;
    CWaveSound(const CWaveSound&) = delete;
    CWaveSound& operator=(const CWaveSound&) = delete;
    ~CWaveSound();

    // Stops what plays, then plays the wave resource from its start without waiting. False when
    // the resource is missing or unreadable or no stream opened.
    bool PlayResource(UINT id);
    // Plays a clip already read (PlayResource's second half).
    bool Play(WaveClip clip);
    // Stops the sound and closes its stream; nothing when none is open.
    void Stop();
    bool IsOpen() const { return m_out != nullptr; }

private:
    HWAVEOUT m_out = nullptr;
    WAVEHDR m_header{};
    WaveClip m_clip;
};

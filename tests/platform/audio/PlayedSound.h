// Reading what the audio layer's test hooks recorded of a play: the lines of the MIDI capture
// and the mixer's WAV sink, with the onsets of the notes in its sound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sound_test {

// A short message of the MIDI capture: "out port=P scheduled=US sent=US msg=HEX".
struct CapturedMessage {
    unsigned port = 0;
    unsigned long long scheduled = 0;  // microseconds
    unsigned long long sent = 0;       // microseconds
    unsigned msg = 0;
    bool IsNoteOn() const { return (msg & 0xF0) == 0x90 && (msg >> 16 & 0x7F) != 0; }
};

// The line as a sent short message; false for any other line.
inline bool ParseCaptureLine(const std::string& line, CapturedMessage& out)
{
    return std::sscanf(line.c_str(), "out port=%u scheduled=%llu sent=%llu msg=%X", &out.port, &out.scheduled, &out.sent, &out.msg) == 4;
}

// The mixer's WAV output: 16-bit stereo at the header's rate. The samples are the rest of the file
// (the header's sizes may lag behind by up to a second while the sink still writes).
struct Wav {
    int rate = 0;
    std::vector<int> peaks;  // per frame, the larger absolute sample of the two channels
    double Seconds() const { return rate ? static_cast<double>(peaks.size()) / rate : 0; }
    // Largest peak in [fromS, toS) seconds.
    int Peak(double fromS, double toS) const
    {
        const size_t begin = static_cast<size_t>(std::max(fromS, 0.0) * rate);
        const size_t end = std::min(peaks.size(), static_cast<size_t>(std::max(toS, 0.0) * rate));
        int peak = 0;
        for (size_t f = begin; f < end; ++f) peak = std::max(peak, peaks[f]);
        return peak;
    }
};

// The file's sound; no rate when it is not such a WAV file.
inline Wav ReadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    Wav w;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || b[22] != 2 || b[34] != 16) return w;
    w.rate = static_cast<int>(b[24] | b[25] << 8 | b[26] << 16 | static_cast<unsigned>(b[27]) << 24);
    for (size_t at = 44; at + 4 <= b.size(); at += 4) {
        const int left = std::abs(static_cast<int>(static_cast<int16_t>(b[at] | b[at + 1] << 8)));
        const int right = std::abs(static_cast<int>(static_cast<int16_t>(b[at + 2] | b[at + 3] << 8)));
        w.peaks.push_back(std::max(left, right));
    }
    return w;
}

// The first 0.25 ms window from fromS on (within 20 ms) whose peak rises by more than rise above
// the level just before fromS (the tail of the notes before); -1 when none does.
inline double OnsetAfter(const Wav& wav, double fromS, int rise = 40)
{
    constexpr double kWindow = 0.00025;
    const int before = wav.Peak(fromS - 0.003, fromS);
    for (double t = fromS; t < fromS + 0.02; t += kWindow)
        if (wav.Peak(t, t + kWindow) > before + rise) return t;
    return -1;
}

// The first sound in the WAV from fromS on: the first 0.25 ms window louder than near silence; -1
// when none.
inline double FirstSound(const Wav& wav, double fromS = 0)
{
    constexpr double kWindow = 0.00025;
    for (double t = fromS; t < wav.Seconds(); t += kWindow)
        if (wav.Peak(t, t + kWindow) > 100) return t;
    return -1;
}

}  // namespace sound_test

// The WAV output continued after its file was replaced by any bytes between two opens of the
// output in one session: the second sound is written either after what the file held, when that
// is the output's own form, or into a file started anew; in both cases the file is a WAV whose
// header tells its true size and whose last frames are the second sound.
#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"
#include "platform/sys/Clock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFrames = 441;  // 10 ms at the mixer's rate
constexpr int16_t kLevel = 5000;

void Play(CVirtualClock& clock, int16_t level)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 88200;
    HWAVEOUT out = nullptr;
    if (waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        std::abort();
    std::vector<int16_t> samples(kFrames, level);
    WAVEHDR hdr{};
    hdr.lpData = reinterpret_cast<LPSTR>(samples.data());
    hdr.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    waveOutPrepareHeader(out, &hdr, sizeof hdr);
    waveOutWrite(out, &hdr, sizeof hdr);
    clock.Advance(10);
    audio::MixerSync();
    waveOutUnprepareHeader(out, &hdr, sizeof hdr);
    if (waveOutClose(out) != MMSYSERR_NOERROR)
        std::abort();
}

uint32_t Get32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVirtualClock clock;
    static const std::string path = "/tmp/kfuzz-wav-" + std::to_string(getpid()) + ".wav";
    static bool ready = [] {
        SetUiClock(&clock);
        return true;
    }();
    (void)ready;
    std::remove(path.c_str());
    audio::SetAudioOutputForTests("wav:" + path);
    Play(clock, -kLevel);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    clock.Advance(5);
    Play(clock, kLevel);
    audio::SetAudioOutputForTests("null");

    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    if (b.size() < 44 + kFrames * 4 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0)
        std::abort();
    if (Get32(b, 40) != b.size() - 44 || Get32(b, 4) != b.size() - 8)
        std::abort();
    for (size_t i = b.size() - kFrames * 4; i < b.size(); i += 2)
        if (static_cast<int16_t>(b[i] | b[i + 1] << 8) != kLevel)
            std::abort();
    return 0;
}

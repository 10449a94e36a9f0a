// Fuzz target: a WAV file read for playing (the about box's chime). Bad input is refused without a
// crash; a clip that is taken holds whole frames of a format wave output accepts, taken from
// inside the input.
#include "app/dialogs/WaveSound.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<WaveClip> clip = ParseWaveFile(data, size);
    if (!clip)
        return 0;
    const WAVEFORMATEX& f = clip->format;
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nBlockAlign == 0 || clip->samples.empty() ||
        clip->samples.size() % f.nBlockAlign != 0 || clip->samples.size() > size)
        std::abort();
    if (waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR)
        std::abort();
    return 0;
}

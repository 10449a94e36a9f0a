/*
 * Turns a WAV file image into a checked clip and plays it through one wave-out stream.
 * PlayResource reads the file, ParseWaveFile yields format and samples or nothing, and Play moves
 * the clip into the object and queues it as a single buffer. The device reads that memory while
 * the sound runs, so Stop must end the stream before the clip or header changes; both play paths
 * and the destructor call it first.
 */
#include "app/dialogs/WaveSound.h"

#include "platform/core/ByteReader.h"
#include "platform/core/Resources.h"

#include <cstring>
#include <string>

namespace {

// A chime is small; a larger file is not taken.
constexpr size_t kMaxWaveFile = 4 << 20;

// The top byte is widened to DWORD before the shift, since 0x80 or more would not fit a signed
// int. Bytes 44 AC 00 00 (hex) give 44100.
DWORD Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

std::optional<WaveClip> ParseWaveFile(const BYTE* data, size_t size)
{
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveClip clip;
    bool haveFormat = false;
    const BYTE* samples = nullptr;
    size_t sampleBytes = 0;
    size_t at = 12;
    // Here at never exceeds size, so the unsigned subtraction cannot wrap; fewer than 8 bytes left
    // cannot hold a chunk header.
    while (size - at >= 8) {
        const BYTE* chunk = data + at;
        const size_t length = Le32(chunk + 4);
        at += 8;
        if (length > size - at)
            return std::nullopt;  // a chunk runs past the end
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16)
                return std::nullopt;
            WAVEFORMATEX& f = clip.format;
            f.wFormatTag = Le16(chunk + 8);
            f.nChannels = Le16(chunk + 10);
            f.nSamplesPerSec = Le32(chunk + 12);
            f.wBitsPerSample = Le16(chunk + 22);
            f.cbSize = 0;
            // Checked before the sizes are derived from them: any other values would overflow.
            if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 2 ||
                (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nSamplesPerSec < 4000 ||
                f.nSamplesPerSec > 192000)
                return std::nullopt;
            f.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
            f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
            if (Le16(chunk + 20) != f.nBlockAlign)
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !samples) {
            samples = data + at;
            sampleBytes = length;
        }
        at += length + (length & 1);  // chunks are padded to even sizes
        // An odd last chunk may lack its pad byte, which puts at one past size.
        if (at > size)
            break;
    }
    if (!haveFormat || !samples)
        return std::nullopt;
    // Drops a trailing partial frame: with 4-byte frames, 1003 bytes become 1000.
    sampleBytes -= sampleBytes % clip.format.nBlockAlign;
    if (sampleBytes == 0)
        return std::nullopt;
    clip.samples.assign(samples, samples + sampleBytes);
    return clip;
}

CWaveSound::~CWaveSound() { Stop(); }

bool CWaveSound::PlayResource(UINT id)
{
    Stop();
    const std::string path = GetResourceDir() + "/wave/" + std::to_string(id) + ".wav";
    std::optional<std::vector<BYTE>> bytes = ReadFileBytes(path, kMaxWaveFile);
    if (!bytes)
        return false;
    std::optional<WaveClip> clip = ParseWaveFile(bytes->data(), bytes->size());
    return clip && Play(std::move(*clip));
}

bool CWaveSound::Play(WaveClip clip)
{
    Stop();
    m_clip = std::move(clip);
    // With no callback nothing reports the end, so the stream stays open after the sound finishes
    // until Stop.
    if (waveOutOpen(&m_out, WAVE_MAPPER, &m_clip.format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        m_out = nullptr;
        return false;
    }
    m_header = WAVEHDR{};
    m_header.lpData = reinterpret_cast<LPSTR>(m_clip.samples.data());
    m_header.dwBufferLength = static_cast<DWORD>(m_clip.samples.size());
    if (waveOutPrepareHeader(m_out, &m_header, sizeof(m_header)) != MMSYSERR_NOERROR ||
        waveOutWrite(m_out, &m_header, sizeof(m_header)) != MMSYSERR_NOERROR) {
        Stop();
        return false;
    }
    return true;
}

void CWaveSound::Stop()
{
    if (!m_out)
        return;
    // The reset takes the buffer back from the device; a header still queued cannot be unprepared.
    waveOutReset(m_out);
    waveOutUnprepareHeader(m_out, &m_header, sizeof(m_header));
    waveOutClose(m_out);
    m_out = nullptr;
}

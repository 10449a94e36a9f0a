// The process mixer and its sink (ALSA PCM, a WAV file or nothing), and waveOut*: each open
// wave handle is one stream of the mixer. WAV and null sinks consume at the platform clock's
// pace; ALSA consumes at the sound card's.
#include "platform/audio/AudioInternal.h"
#include "platform/audio/AudioTest.h"
#include "platform/core/Path.h"
#include "platform/sys/ClockThread.h"
#include "platform/sys/Profile.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio {

namespace {

constexpr size_t kBlockFrames = 1024;       // largest piece rendered at once
// A clock-paced sink takes what is due every 20 ms; on a virtual clock, where nothing waits for
// the sound, every 100 ms (MixerSync and closing take it up to the clock's very time).
constexpr uint64_t kPacedPeriodUs = 20000;
constexpr uint64_t kVirtualPacedPeriodUs = 100000;
constexpr size_t kAlsaPeriodFrames = 441;   // 10 ms
constexpr unsigned kAlsaLatencyUs = 30000;  // the card's buffer; the synth's latency covers it

class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Paced() const = 0;  // true: consumes at the platform clock's pace
    virtual void Write(const float* frames, size_t count) = 0;
};

class NullSink : public Sink {
public:
    bool Paced() const override { return true; }
    void Write(const float*, size_t) override {}
};

// 16-bit stereo PCM of what sounded in the session, from its first sound to its last: a quiet
// stretch (every sample within one step of zero) is kept up to a second, the rest of it dropped, and
// quiet at the end is left out. The first sink of a process on a path starts the file anew; a later
// one on the same path appends, counting the time the output was closed as quiet. The header's
// sizes are brought up to date and the file flushed at least once a second of output while
// something new was written, so a program that is killed leaves a file players read whole.
class WavSink : public Sink {
public:
    explicit WavSink(const std::string& path) : m_path(path)
    {
        std::lock_guard<std::mutex> hold(SessionsLock());
        auto it = Sessions().find(path);
        if (it != Sessions().end() && Append(it->second))
            return;
        m_file = std::fopen(path.c_str(), "wb");
        if (m_file)
            WriteHeader();
    }
    ~WavSink() override
    {
        if (!m_file)
            return;
        UpdateHeader();
        std::fclose(m_file);
        std::lock_guard<std::mutex> hold(SessionsLock());
        Session& session = Sessions()[m_path];
        session.closedUs = ClockNowUs();
        session.pending = std::move(m_pending);
    }
    bool Paced() const override { return true; }
    void Write(const float* frames, size_t count) override
    {
        if (!m_file)
            return;
        m_pcm.clear();
        for (size_t f = 0; f < count; ++f) {
            int16_t left = ToPcm(frames[2 * f]), right = ToPcm(frames[2 * f + 1]);
            if (std::abs(left) <= 1 && std::abs(right) <= 1) {
                // Quiet: held back until something sounds again, a second at most.
                if (m_sounded && m_pending.size() < 2 * kMaxQuietFrames) {
                    m_pending.push_back(left);
                    m_pending.push_back(right);
                }
                continue;
            }
            m_pcm.insert(m_pcm.end(), m_pending.begin(), m_pending.end());
            m_pending.clear();
            m_pcm.push_back(left);
            m_pcm.push_back(right);
            m_sounded = true;
        }
        if (!m_pcm.empty())
            Put(m_pcm);
        m_sinceHeader += count;
        if (m_dirty && m_sinceHeader >= kMixerRate)
            UpdateHeader();
    }

private:
    static constexpr size_t kMaxQuietFrames = kMixerRate;
    // What the data chunk may hold: the RIFF size counts 36 more bytes in 32 bits.
    static constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - 36u - 3u;

    // What a closed sink of this process left for the next one on its path.
    struct Session {
        uint64_t closedUs = 0;
        std::vector<int16_t> pending;
    };
    static std::mutex& SessionsLock()
    {
        static std::mutex* lock = new std::mutex;
        return *lock;
    }
    static std::map<std::string, Session>& Sessions()
    {
        static auto* sessions = new std::map<std::string, Session>;
        return *sessions;
    }

    static int16_t ToPcm(float sample)
    {
        float v = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
        return static_cast<int16_t>(v < 0 ? v - 0.5f : v + 0.5f);
    }

    // Continues the file an earlier sink of this process wrote; false when it is not such a file
    // any more (it starts anew then).
    bool Append(const Session& session)
    {
        FILE* file = std::fopen(m_path.c_str(), "r+b");
        if (!file)
            return false;
        uint8_t h[44];
        bool ours = std::fread(h, 1, sizeof h, file) == sizeof h && std::memcmp(h, "RIFF", 4) == 0 &&
                    std::memcmp(h + 8, "WAVEfmt ", 8) == 0 && std::memcmp(h + 36, "data", 4) == 0 && h[22] == 2 &&
                    h[34] == 16 && Get32(h + 24) == kMixerRate;
        long end = ours && std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
        if (!ours || end < 44) {
            std::fclose(file);
            return false;
        }
        m_dataBytes = static_cast<uint32_t>(std::min<uint64_t>({Get32(h + 40), static_cast<uint64_t>(end - 44), kMaxDataBytes}) & ~3ull);
        if (std::fseek(file, 44 + static_cast<long>(m_dataBytes), SEEK_SET) != 0) {
            std::fclose(file);
            return false;
        }
        m_file = file;
        m_sounded = m_dataBytes > 0;
        if (m_sounded) {
            // The time the output was closed counts as quiet, up to the second kept.
            m_pending = session.pending;
            uint64_t closed = ClockNowUs() > session.closedUs ? ClockNowUs() - session.closedUs : 0;
            size_t frames = std::min<uint64_t>(closed * kMixerRate / 1000000, kMaxQuietFrames);
            if (m_pending.size() < 2 * kMaxQuietFrames)
                m_pending.resize(std::min(m_pending.size() + 2 * frames, 2 * kMaxQuietFrames), 0);
        }
        return true;
    }

    static uint32_t Get32(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    }

    void Put(const std::vector<int16_t>& samples)
    {
        size_t bytes = std::min<size_t>(samples.size() * 2, kMaxDataBytes - m_dataBytes) & ~size_t{3};
        if (bytes == 0)
            return;
        m_bytes.resize(bytes);
        for (size_t i = 0; i < bytes / 2; ++i) {
            m_bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
            m_bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
        }
        std::fwrite(m_bytes.data(), 1, bytes, m_file);
        m_dataBytes += static_cast<uint32_t>(bytes);
        m_dirty = true;
    }

    // Writes the sizes into the header and flushes, leaving the file at its end.
    void UpdateHeader()
    {
        m_sinceHeader = 0;
        m_dirty = false;
        if (std::fseek(m_file, 0, SEEK_SET) == 0)
            WriteHeader();
        std::fseek(m_file, 0, SEEK_END);
        std::fflush(m_file);
    }

    void WriteHeader()
    {
        uint8_t h[44];
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        auto put16 = [&](int at, uint32_t v) {
            h[at] = static_cast<uint8_t>(v);
            h[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        std::memcpy(h, "RIFF", 4);
        put32(4, 36 + m_dataBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, WAVE_FORMAT_PCM);
        put16(22, 2);
        put32(24, kMixerRate);
        put32(28, kMixerRate * 4);
        put16(32, 4);
        put16(34, 16);
        std::memcpy(h + 36, "data", 4);
        put32(40, m_dataBytes);
        std::fwrite(h, 1, sizeof h, m_file);
    }

    std::string m_path;
    FILE* m_file = nullptr;
    uint32_t m_dataBytes = 0;
    bool m_sounded = false;           // something sounded in the file
    bool m_dirty = false;             // data written since the header was
    size_t m_sinceHeader = 0;         // output frames since the header was written
    std::vector<int16_t> m_pending;   // the quiet held back, interleaved
    std::vector<int16_t> m_pcm;
    std::vector<uint8_t> m_bytes;
};

void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaSink : public Sink {
public:
    static std::unique_ptr<AlsaSink> Open()
    {
        snd_lib_error_set_handler(QuietAlsaErrors);
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
            return nullptr;
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kMixerRate, 1,
                               kAlsaLatencyUs) < 0) {
            snd_pcm_close(pcm);
            return nullptr;
        }
        return std::unique_ptr<AlsaSink>(new AlsaSink(pcm));
    }
    ~AlsaSink() override
    {
        snd_pcm_drain(m_pcm);
        snd_pcm_close(m_pcm);
    }
    bool Paced() const override { return false; }
    void Write(const float* frames, size_t count) override
    {
        while (count > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, frames, count);
            if (n < 0) {
                if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0)
                    return;
                continue;
            }
            frames += 2 * n;
            count -= static_cast<size_t>(n);
        }
    }

private:
    explicit AlsaSink(snd_pcm_t* pcm) : m_pcm(pcm) {}
    snd_pcm_t* m_pcm;
};

// "alsa", "null" or "wav:PATH"; empty when the text is none of them.
std::string ParseChoice(const std::string& text)
{
    if (text == "alsa" || text == "null")
        return text;
    if (text.rfind("wav:", 0) == 0 && text.size() > 4)
        return text;
    return "";
}

std::mutex g_choiceLock;
std::string g_testChoice;

std::unique_ptr<Sink> OpenSink(const std::string& choice)
{
    if (choice == "alsa") {
        if (auto alsa = AlsaSink::Open())
            return alsa;
        return std::make_unique<NullSink>();
    }
    if (choice.rfind("wav:", 0) == 0)
        return std::make_unique<WavSink>(ToNativePath(choice.substr(4)));
    return std::make_unique<NullSink>();
}

class Mixer {
public:
    void Add(MixerSource* source)
    {
        std::lock_guard<std::mutex> order(m_startStop);
        std::unique_lock<std::mutex> hold(m_lock);
        m_sources.push_back(source);
        if (m_sources.size() == 1 && !m_closed)
            Start();
    }

    // At exit: the rendering threads stop and are joined before the process ends, so none runs a
    // source (a plug-in's code among them) while the runtime tears the process down. Sources
    // still open render no more.
    void Close()
    {
        std::lock_guard<std::mutex> order(m_startStop);
        std::unique_lock<std::mutex> hold(m_lock);
        m_closed = true;
        if (m_running)
            StopLocked(hold);
    }

    void Remove(MixerSource* source)
    {
        std::lock_guard<std::mutex> order(m_startStop);
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_running && m_sink->Paced())
            RenderTo(FrameAt(ClockNowUs()));  // what the source played up to now is heard
        std::erase(m_sources, source);
        if (m_sources.empty() && m_running)
            StopLocked(hold);
    }

    uint64_t FrameAt(uint64_t us) const
    {
        uint64_t t0 = m_t0.load();
        if (!m_running || us <= t0)
            return 0;
        // The first frame at or after the time: never early.
        return ((us - t0) * kMixerRate + 999999) / 1000000;
    }

    uint64_t Rendered() const { return m_rendered.load(); }

    void Sync()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_running && m_sink->Paced())
            RenderTo(FrameAt(ClockNowUs()));
    }

    std::mutex& Lock() { return m_lock; }

private:
    // Ends rendering; the lock is held on entry and on return.
    void StopLocked(std::unique_lock<std::mutex>& hold)
    {
        m_stop = true;
        hold.unlock();
        // Outside the lock: a pacing step under way takes it.
        m_pacing.reset();
        if (m_thread.joinable())
            m_thread.join();
        hold.lock();
        m_sink.reset();
        m_running = false;
    }

    // Lock held.
    void Start()
    {
        m_sink = OpenSink(ChosenAudioOutput());
        m_t0 = ClockNowUs();
        m_rendered = 0;
        m_stop = false;
        m_running = true;
        if (m_sink->Paced()) {
            // Steps on the process clock: on a virtual clock, advancing it renders up to each step.
            m_pacing = std::make_unique<sys::CClockThread>("audio mixer");
            uint64_t period = ClockIsVirtual() ? kVirtualPacedPeriodUs : kPacedPeriodUs;
            m_pacing->Schedule(m_t0 + period, period, [this] {
                std::lock_guard<std::mutex> hold(m_lock);
                if (!m_stop)
                    RenderTo(FrameAt(ClockNowUs()));
            });
        } else {
            m_thread = std::thread([this] { Loop(); });
        }
    }

    // Renders frames [rendered, target) into the sink. Lock held.
    void RenderTo(uint64_t target)
    {
        while (m_rendered < target) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, target - m_rendered));
            RenderBlock(n);
            m_sink->Write(m_buffer.data(), n);
        }
    }

    void RenderBlock(size_t n)
    {
        m_buffer.assign(2 * n, 0.0f);
        for (MixerSource* s : m_sources)
            s->Render(m_buffer.data(), n, m_rendered);
        m_rendered += n;
    }

    // The sound card's pace: render a period, then wait until the card takes it.
    void Loop()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        while (!m_stop) {
            RenderBlock(kAlsaPeriodFrames);
            std::vector<float> block = m_buffer;
            hold.unlock();
            m_sink->Write(block.data(), kAlsaPeriodFrames);
            hold.lock();
        }
    }

    std::mutex m_startStop;
    std::mutex m_lock;
    std::vector<MixerSource*> m_sources;
    std::unique_ptr<Sink> m_sink;
    std::atomic<uint64_t> m_t0{0};
    std::atomic<uint64_t> m_rendered{0};
    std::atomic<bool> m_running{false};
    bool m_stop = false;
    bool m_closed = false;  // the process is ending
    std::unique_ptr<sys::CClockThread> m_pacing;  // the steps of a clock-paced sink
    std::thread m_thread;   // the sound card's writer
    std::vector<float> m_buffer;
};

Mixer& TheMixer()
{
    // Never deleted: sources may close during exit. Made on first use, so its exit step runs
    // before those of the runtime's own set up earlier (the leak check among them).
    static Mixer* mixer = [] {
        auto* made = new Mixer;
        std::atexit([] { TheMixer().Close(); });
        return made;
    }();
    return *mixer;
}

}  // namespace

void MixerAddSource(MixerSource* source) { TheMixer().Add(source); }
void MixerRemoveSource(MixerSource* source) { TheMixer().Remove(source); }
uint64_t MixerFrameAt(uint64_t clockUs) { return TheMixer().FrameAt(clockUs); }
uint64_t MixerRenderedFrames() { return TheMixer().Rendered(); }

void SetAudioOutputForTests(const std::string& choice)
{
    std::lock_guard<std::mutex> hold(g_choiceLock);
    g_testChoice = ParseChoice(choice);
}

std::string ChosenAudioOutput()
{
    {
        std::lock_guard<std::mutex> hold(g_choiceLock);
        if (!g_testChoice.empty())
            return g_testChoice;
    }
    const char* env = std::getenv("KANTOREL_AUDIO_OUTPUT");
    std::string choice = ParseChoice(env ? env : "");
    if (choice.empty())
        choice = ParseChoice(static_cast<const char*>(GetProfileString("Audio", "Output", "")));
    if (!choice.empty())
        return choice;
    // ALSA where a device opens, else nothing.
    if (AlsaSink::Open())
        return "alsa";
    return "null";
}

void MixerSync()
{
    TheMixer().Sync();
    DrainCallbacks();
}

// ---- wave streams ----

namespace {

class WaveStream : public MixerSource {
public:
    HWAVEOUT handle = nullptr;
    WAVEFORMATEX format{};
    WAVEOUTPROC callback = nullptr;
    DWORD_PTR instance = 0;
    std::deque<WAVEHDR*> queue;  // mixer lock
    double position = 0;         // frames into the front buffer
    bool paused = false;
    uint64_t played = 0;         // stream frames played since open or reset
    float leftGain = 1, rightGain = 1;
    DWORD volume = 0xFFFFFFFF;

    void Post(UINT msg, DWORD_PTR param, bool wait)
    {
        if (!callback)
            return;
        WAVEOUTPROC cb = callback;
        HWAVEOUT h = handle;
        DWORD_PTR inst = instance;
        RunOnCallbackThread([=] { cb(h, msg, inst, param, 0); }, wait);
    }

    // One channel's sample at a frame of a buffer, as float.
    float Sample(const WAVEHDR* hdr, size_t frame, int channel) const
    {
        const BYTE* p = reinterpret_cast<const BYTE*>(hdr->lpData) + frame * format.nBlockAlign;
        int ch = format.nChannels == 1 ? 0 : channel;
        if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
            float v;
            std::memcpy(&v, p + 4 * ch, 4);
            return v;
        }
        if (format.wBitsPerSample == 8)
            return (static_cast<int>(p[ch]) - 128) / 128.0f;
        auto v = static_cast<int16_t>(p[2 * ch] | (p[2 * ch + 1] << 8));
        return v / 32768.0f;
    }

    size_t Frames(const WAVEHDR* hdr) const { return hdr->dwBufferLength / format.nBlockAlign; }

    void Render(float* out, size_t count, uint64_t) override
    {
        if (paused)
            return;
        double step = static_cast<double>(format.nSamplesPerSec) / kMixerRate;
        for (size_t i = 0; i < count; ++i) {
            // Drop finished (or empty) buffers.
            while (!queue.empty() && position >= static_cast<double>(Frames(queue.front()))) {
                WAVEHDR* done = queue.front();
                position -= static_cast<double>(Frames(done));
                queue.pop_front();
                done->dwFlags = (done->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
                Post(WOM_DONE, reinterpret_cast<DWORD_PTR>(done), false);
            }
            if (queue.empty()) {
                position = 0;
                return;  // ran dry: silence until the next write
            }
            const WAVEHDR* hdr = queue.front();
            size_t frames = Frames(hdr);
            auto at = static_cast<size_t>(position);
            double frac = position - static_cast<double>(at);
            for (int ch = 0; ch < 2; ++ch) {
                float a = Sample(hdr, at, ch);
                float b = at + 1 < frames ? Sample(hdr, at + 1, ch) : a;
                out[2 * i + ch] += (a + static_cast<float>(frac) * (b - a)) * (ch == 0 ? leftGain : rightGain);
            }
            double before = position;
            position += step;
            played += static_cast<uint64_t>(position) - static_cast<uint64_t>(before);
        }
        // A buffer that ends exactly at the block's end is done now.
        while (!queue.empty() && position >= static_cast<double>(Frames(queue.front()))) {
            WAVEHDR* done = queue.front();
            position -= static_cast<double>(Frames(done));
            queue.pop_front();
            done->dwFlags = (done->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            Post(WOM_DONE, reinterpret_cast<DWORD_PTR>(done), false);
        }
    }
};

std::mutex g_wavesLock;  // the handle table; taken before the mixer lock
std::map<uintptr_t, std::shared_ptr<WaveStream>> g_waves;
uintptr_t g_nextWave = 1;

std::shared_ptr<WaveStream> FindWave(HWAVEOUT out)
{
    std::lock_guard<std::mutex> hold(g_wavesLock);
    auto it = g_waves.find(reinterpret_cast<uintptr_t>(out));
    return it == g_waves.end() ? nullptr : it->second;
}

bool FormatSupported(const WAVEFORMATEX& f)
{
    if (f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec < 4000 || f.nSamplesPerSec > 192000)
        return false;
    if (f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16))
        return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample == 32)
        return f.nBlockAlign == f.nChannels * 4;
    return false;
}

}  // namespace

}  // namespace audio

using namespace audio;

UINT waveOutGetNumDevs() { return 1; }

MMRESULT waveOutGetDevCapsA(UINT_PTR device, LPWAVEOUTCAPSA caps, UINT size)
{
    if (device != 0 && device != WAVE_MAPPER && device != static_cast<UINT_PTR>(-1))
        return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(WAVEOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    *caps = WAVEOUTCAPSA{};
    caps->wMid = 0xFF;
    caps->wPid = 0xFF;
    caps->vDriverVersion = 0x0100;
    CopyDeviceName(caps->szPname, DeviceName("Kantorel Wave Output"));
    caps->dwFormats = 0x000FFFFF;  // every WAVE_FORMAT_* PCM rate and width up to 96 kHz
    caps->wChannels = 2;
    caps->dwSupport = 0x0004 | 0x0008;  // WAVECAPS_VOLUME | WAVECAPS_LRVOLUME
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(LPHWAVEOUT out, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags)
{
    if (device != 0 && device != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!format)
        return MMSYSERR_INVALPARAM;
    DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    if (!FormatSupported(*format))
        return WAVERR_BADFORMAT;
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!out)
        return MMSYSERR_INVALPARAM;
    auto stream = std::make_shared<WaveStream>();
    stream->format = *format;
    stream->format.cbSize = 0;
    if (kind == CALLBACK_FUNCTION)
        stream->callback = reinterpret_cast<WAVEOUTPROC>(callback);
    stream->instance = instance;
    {
        std::lock_guard<std::mutex> hold(g_wavesLock);
        uintptr_t id = g_nextWave++;
        stream->handle = reinterpret_cast<HWAVEOUT>(id);
        g_waves[id] = stream;
    }
    *out = stream->handle;
    stream->Post(WOM_OPEN, 0, true);
    MixerAddSource(stream.get());
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT out)
{
    auto stream = FindWave(out);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> mix(TheMixer().Lock());
        if (!stream->queue.empty())
            return WAVERR_STILLPLAYING;
    }
    {
        std::lock_guard<std::mutex> hold(g_wavesLock);
        if (!g_waves.erase(reinterpret_cast<uintptr_t>(out)))
            return MMSYSERR_INVALHANDLE;  // closed meanwhile on another thread
    }
    MixerRemoveSource(stream.get());
    stream->Post(WOM_CLOSE, 0, true);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT out, LPWAVEHDR hdr, UINT size)
{
    if (!hdr || size < sizeof(WAVEHDR) || (!hdr->lpData && hdr->dwBufferLength))
        return MMSYSERR_INVALPARAM;
    if (!FindWave(out))
        return MMSYSERR_INVALHANDLE;
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT out, LPWAVEHDR hdr, UINT size)
{
    if (!hdr || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (!FindWave(out))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> mix(TheMixer().Lock());
    if (hdr->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    hdr->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT out, LPWAVEHDR hdr, UINT size)
{
    if (!hdr || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    auto stream = FindWave(out);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> mix(TheMixer().Lock());
    if (!(hdr->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (hdr->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    hdr->lpNext = nullptr;
    stream->queue.push_back(hdr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT out)
{
    auto stream = FindWave(out);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> mix(TheMixer().Lock());
    stream->paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT out)
{
    auto stream = FindWave(out);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> mix(TheMixer().Lock());
    stream->paused = false;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT out)
{
    auto stream = FindWave(out);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::deque<WAVEHDR*> returned;
    {
        std::lock_guard<std::mutex> mix(TheMixer().Lock());
        returned.swap(stream->queue);
        for (WAVEHDR* hdr : returned)
            hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        stream->position = 0;
        stream->played = 0;
        stream->paused = false;
    }
    for (WAVEHDR* hdr : returned)
        stream->Post(WOM_DONE, reinterpret_cast<DWORD_PTR>(hdr), false);
    DrainCallbacks();  // every buffer is back when this returns
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT out, LPMMTIME time, UINT size)
{
    if (!time || size < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    auto stream = FindWave(out);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> mix(TheMixer().Lock());
    uint64_t frames = stream->played;
    switch (time->wType) {
    case TIME_SAMPLES: time->u.sample = static_cast<DWORD>(frames); break;
    case TIME_MS: time->u.ms = static_cast<DWORD>(frames * 1000 / stream->format.nSamplesPerSec); break;
    default:
        time->wType = TIME_BYTES;
        time->u.cb = static_cast<DWORD>(frames * stream->format.nBlockAlign);
        break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT out, LPDWORD volume)
{
    if (!volume)
        return MMSYSERR_INVALPARAM;
    auto stream = FindWave(out);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> mix(TheMixer().Lock());
    *volume = stream->volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT out, DWORD volume)
{
    auto stream = FindWave(out);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> mix(TheMixer().Lock());
    stream->volume = volume;
    stream->leftGain = static_cast<float>((volume & 0xFFFF) / 65535.0);
    stream->rightGain = static_cast<float>((volume >> 16) / 65535.0);
    return MMSYSERR_NOERROR;
}

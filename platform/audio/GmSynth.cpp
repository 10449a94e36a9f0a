// "Kantorel GM Synth": FluidSynth with a General MIDI sound font, a source of the mixer. Each
// message takes effect at its scheduled time plus a fixed latency, placed by mixer frame;
// FluidSynth starts what it receives at its next 64-frame block, so a message is never early
// and at most 63 frames late.
#include "platform/core/SanitizerBuild.h"
#include "platform/audio/AudioInternal.h"
#include "platform/audio/AudioTest.h"
#include "platform/core/Path.h"
#include "platform/core/RuntimeLibrary.h"
#include "platform/sys/Profile.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace audio {

namespace {

constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
// The gain at full volume. FluidSynth's own default (0.2) leaves a forte piano near -21 dBFS,
// far below the other sounds of a desktop; this puts it near -6 dBFS.
constexpr double kBaseGain = 1.1;

// FluidSynth and the many libraries it pulls in (audio back ends, codecs) are opened only when the
// synthesizer first opens, so that programs that never sound start without them.
#define KANTOREL_FLUID_FUNCTIONS(X)                                                                      \
    X(fluid_set_log_function) X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum)   \
    X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload) X(fluid_synth_set_gain)              \
    X(fluid_synth_system_reset) X(fluid_synth_write_float) X(fluid_synth_sysex) X(fluid_synth_noteoff)  \
    X(fluid_synth_noteon) X(fluid_synth_key_pressure) X(fluid_synth_cc) X(fluid_synth_program_change)   \
    X(fluid_synth_channel_pressure) X(fluid_synth_pitch_bend)

struct FluidApi {
    void* library = nullptr;
#define KANTOREL_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    KANTOREL_FLUID_FUNCTIONS(KANTOREL_FLUID_POINTER)
#undef KANTOREL_FLUID_POINTER
};

// The library's entry points, or null when it or one of them is missing. Opened once, kept open.
const FluidApi* FluidLibrary()
{
    static const FluidApi* const api = []() -> const FluidApi* {
        auto* loaded = new FluidApi;
#define KANTOREL_FLUID_ENTRY(name) RuntimeEntry{#name, &loaded->name},
        void* library = OpenRuntimeLibrary("libfluidsynth.so.3", {KANTOREL_FLUID_FUNCTIONS(KANTOREL_FLUID_ENTRY)});
#undef KANTOREL_FLUID_ENTRY
        if (!library) {
            delete loaded;
            return nullptr;
        }
        loaded->library = library;
        return loaded;
    }();
    return api;
}

// Only called once the synthesizer loaded, which needs the library.
const FluidApi& Fluid() { return *FluidLibrary(); }

// The sound font of the setting "Audio\SoundFont" when it names a file, else Debian's GM font.
std::string SoundFontPath()
{
    std::string path = ToNativePath(GetProfileString("Audio", "SoundFont", ""));
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return path;
    return kDefaultSoundFont;
}

class GmSynth : public MidiOutDevice, public MixerSource {
public:
    GmSynth() : m_name(DeviceName("Kantorel GM Synth")) {}
    ~GmSynth() override { Unload(); }

    const std::string& Name() const override { return m_name; }
    WORD Technology() const override { return MOD_SWSYNTH; }
    DWORD Support() const override { return MIDICAPS_VOLUME | MIDICAPS_LRVOLUME; }
    std::string Key() const override { return "synth"; }

    MMRESULT Open() override
    {
        std::lock_guard<std::mutex> hold(m_openLock);
        if (m_opens == 0) {
            if (!Load())
                return MMSYSERR_NODRIVER;
            {
                std::lock_guard<std::mutex> queue(m_queueLock);
                m_events.clear();
            }
            MixerAddSource(this);
        }
        ++m_opens;
        return MMSYSERR_NOERROR;
    }

    void Close() override
    {
        std::lock_guard<std::mutex> hold(m_openLock);
        if (m_opens == 0)
            return;
        if (--m_opens == 0) {
            MixerRemoveSource(this);  // no Render runs after this returns
            Fluid().fluid_synth_system_reset(m_synth);
        }
    }

    void ShortMsg(DWORD msg, uint64_t scheduledUs) override
    {
        Queue(scheduledUs, Event{msg, {}});
    }

    void LongMsg(const BYTE* data, size_t size) override
    {
        Queue(ClockNowUs() > kSynthLatencyUs ? ClockNowUs() - kSynthLatencyUs : 0,
              Event{0, std::vector<BYTE>(data, data + size)});
    }

    MMRESULT SetVolume(DWORD volume) override
    {
        m_volume = volume;
        DWORD larger = std::max<DWORD>(volume & 0xFFFF, volume >> 16);
        std::lock_guard<std::mutex> hold(m_openLock);
        if (m_synth)
            Fluid().fluid_synth_set_gain(m_synth, static_cast<float>(kBaseGain * larger / 65535.0));
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetVolume(DWORD& volume) const override
    {
        volume = m_volume;
        return MMSYSERR_NOERROR;
    }

    void Render(float* out, size_t count, uint64_t first) override
    {
        if (m_left.size() < count) {
            m_left.resize(count);
            m_right.resize(count);
        }
        size_t done = 0;
        while (done < count) {
            uint64_t at = first + done;
            uint64_t next = UINT64_MAX;
            {
                std::lock_guard<std::mutex> hold(m_queueLock);
                while (!m_events.empty() && m_events.begin()->first <= at) {
                    Apply(m_events.begin()->second);
                    m_events.erase(m_events.begin());
                }
                if (!m_events.empty())
                    next = m_events.begin()->first;
            }
            size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, next - at));
            Fluid().fluid_synth_write_float(m_synth, static_cast<int>(n), m_left.data(), 0, 1, m_right.data(), 0, 1);
            for (size_t i = 0; i < n; ++i) {
                out[2 * (done + i)] += m_left[i];
                out[2 * (done + i) + 1] += m_right[i];
            }
            done += n;
        }
    }

private:
    struct Event {
        DWORD msg;
        std::vector<BYTE> bytes;
    };

    void Queue(uint64_t scheduledUs, Event event)
    {
        uint64_t frame = std::max(MixerFrameAt(scheduledUs + kSynthLatencyUs), MixerRenderedFrames());
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_events.emplace(frame, std::move(event));  // after equal frames: sending order kept
    }

    // Called on the mixer thread.
    void Apply(const Event& e)
    {
        if (!e.bytes.empty()) {
            // System exclusive: FluidSynth takes the bytes between F0 and F7.
            if (e.bytes.size() >= 2 && e.bytes.front() == 0xF0 && e.bytes.back() == 0xF7)
                Fluid().fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(e.bytes.data() + 1),
                                  static_cast<int>(e.bytes.size() - 2), nullptr, nullptr, nullptr, 0);
            return;
        }
        int status = static_cast<int>(e.msg & 0xFF);
        int ch = status & 0x0F;
        int d1 = static_cast<int>((e.msg >> 8) & 0x7F);
        int d2 = static_cast<int>((e.msg >> 16) & 0x7F);
        switch (status & 0xF0) {
        case 0x80: Fluid().fluid_synth_noteoff(m_synth, ch, d1); break;
        case 0x90:
            if (d2 == 0)
                Fluid().fluid_synth_noteoff(m_synth, ch, d1);
            else
                Fluid().fluid_synth_noteon(m_synth, ch, d1, d2);
            break;
        case 0xA0: Fluid().fluid_synth_key_pressure(m_synth, ch, d1, d2); break;
        case 0xB0: Fluid().fluid_synth_cc(m_synth, ch, d1, d2); break;
        case 0xC0: Fluid().fluid_synth_program_change(m_synth, ch, d1); break;
        case 0xD0: Fluid().fluid_synth_channel_pressure(m_synth, ch, d1); break;
        case 0xE0: Fluid().fluid_synth_pitch_bend(m_synth, ch, d1 | (d2 << 7)); break;
        default: break;  // system messages: nothing to sound
        }
    }

    // Creates the synthesizer with the chosen sound font (again when the choice changed); a font
    // that does not load gives way to the default one. Open lock held.
    bool Load()
    {
        std::string path = SoundFontPath();
        if (m_synth && path == m_fontPath)
            return true;
        Unload();
        if (!FluidLibrary())
            return false;
        Fluid().fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        Fluid().fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        Fluid().fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        m_settings = Fluid().new_fluid_settings();
        if (!m_settings)
            return false;
        Fluid().fluid_settings_setnum(m_settings, "synth.sample-rate", kMixerRate);
#if defined(KANTOREL_THREAD_SANITIZER)
        // FluidSynth loads samples on OpenMP threads; libgomp is not instrumented, so the thread
        // checker would report its own synchronisation. Load on this thread alone.
        if (auto setThreads = reinterpret_cast<void (*)(int)>(dlsym(Fluid().library, "omp_set_num_threads")))
            setThreads(1);
#endif
        m_synth = Fluid().new_fluid_synth(m_settings);
        bool loaded = m_synth && Fluid().fluid_synth_sfload(m_synth, path.c_str(), 1) != FLUID_FAILED;
        if (m_synth && !loaded && path != kDefaultSoundFont)
            loaded = Fluid().fluid_synth_sfload(m_synth, kDefaultSoundFont, 1) != FLUID_FAILED;
        if (!loaded) {
            Unload();
            return false;
        }
        m_fontPath = path;
        DWORD larger = std::max<DWORD>(m_volume & 0xFFFF, m_volume >> 16);
        Fluid().fluid_synth_set_gain(m_synth, static_cast<float>(kBaseGain * larger / 65535.0));
        return true;
    }

    void Unload()
    {
        if (m_synth)
            Fluid().delete_fluid_synth(m_synth);
        if (m_settings)
            Fluid().delete_fluid_settings(m_settings);
        m_synth = nullptr;
        m_settings = nullptr;
        m_fontPath.clear();
    }

    std::string m_name;
    std::mutex m_openLock;
    int m_opens = 0;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    std::string m_fontPath;
    std::atomic<DWORD> m_volume{0xFFFFFFFF};
    std::mutex m_queueLock;
    std::multimap<uint64_t, Event> m_events;  // by mixer frame
    std::vector<float> m_left, m_right;       // mixer thread only
};

}  // namespace

std::shared_ptr<MidiOutDevice> SynthDevice()
{
    // Never destroyed: the engine may still close it while the process exits.
    static auto* synth = new std::shared_ptr<GmSynth>(std::make_shared<GmSynth>());
    return *synth;
}

}  // namespace audio

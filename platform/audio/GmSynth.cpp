// "Kantorel GM Synth": FluidSynth with a General MIDI sound font, a source of the mixer. Each
// message takes effect at its scheduled time plus a fixed latency, placed by mixer frame;
// FluidSynth starts what it receives at its next 64-frame block, so a message is never early
// and at most 63 frames late.
#include "platform/audio/AudioInternal.h"
#include "platform/audio/AudioTest.h"
#include "platform/sys/Profile.h"

#include <fluidsynth.h>

#include <algorithm>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace audio {

namespace {

constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr double kBaseGain = 0.2;  // FluidSynth's own default

std::string SoundFontPath()
{
    CString chosen = GetProfileString("Audio", "SoundFont", "");
    std::string path = static_cast<const char*>(chosen);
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
            fluid_synth_system_reset(m_synth);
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
            fluid_synth_set_gain(m_synth, static_cast<float>(kBaseGain * larger / 65535.0));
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
            fluid_synth_write_float(m_synth, static_cast<int>(n), m_left.data(), 0, 1, m_right.data(), 0, 1);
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
                fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(e.bytes.data() + 1),
                                  static_cast<int>(e.bytes.size() - 2), nullptr, nullptr, nullptr, 0);
            return;
        }
        int status = static_cast<int>(e.msg & 0xFF);
        int ch = status & 0x0F;
        int d1 = static_cast<int>((e.msg >> 8) & 0x7F);
        int d2 = static_cast<int>((e.msg >> 16) & 0x7F);
        switch (status & 0xF0) {
        case 0x80: fluid_synth_noteoff(m_synth, ch, d1); break;
        case 0x90:
            if (d2 == 0)
                fluid_synth_noteoff(m_synth, ch, d1);
            else
                fluid_synth_noteon(m_synth, ch, d1, d2);
            break;
        case 0xA0: fluid_synth_key_pressure(m_synth, ch, d1, d2); break;
        case 0xB0: fluid_synth_cc(m_synth, ch, d1, d2); break;
        case 0xC0: fluid_synth_program_change(m_synth, ch, d1); break;
        case 0xD0: fluid_synth_channel_pressure(m_synth, ch, d1); break;
        case 0xE0: fluid_synth_pitch_bend(m_synth, ch, d1 | (d2 << 7)); break;
        default: break;  // system messages: nothing to sound
        }
    }

    // Creates the synthesizer and loads the sound font once. Open lock held.
    bool Load()
    {
        if (m_synth)
            return true;
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        m_settings = new_fluid_settings();
        if (!m_settings)
            return false;
        fluid_settings_setnum(m_settings, "synth.sample-rate", kMixerRate);
        fluid_settings_setint(m_settings, "synth.threadsafe-api", 1);
#if defined(__SANITIZE_THREAD__)
        // FluidSynth loads samples on OpenMP threads; libgomp is not instrumented, so the thread
        // checker would report its own synchronisation. Load on this thread alone.
        if (auto setThreads = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
            setThreads(1);
#endif
        m_synth = new_fluid_synth(m_settings);
        if (!m_synth || fluid_synth_sfload(m_synth, SoundFontPath().c_str(), 1) == FLUID_FAILED) {
            Unload();
            return false;
        }
        DWORD larger = std::max<DWORD>(m_volume & 0xFFFF, m_volume >> 16);
        fluid_synth_set_gain(m_synth, static_cast<float>(kBaseGain * larger / 65535.0));
        return true;
    }

    void Unload()
    {
        if (m_synth)
            delete_fluid_synth(m_synth);
        if (m_settings)
            delete_fluid_settings(m_settings);
        m_synth = nullptr;
        m_settings = nullptr;
    }

    std::string m_name;
    std::mutex m_openLock;
    int m_opens = 0;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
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

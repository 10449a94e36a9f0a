// The whole path with a real instrument: a C major scale queued with its times on the virtual clock,
// rendered by Debian's Kars plug-in into the mixer's WAV sink. Skipped, naming the module, when the
// plug-in is not installed.
#include "platform/core/SanitizerBuild.h"
#include "playback/vst/PlayerEngine.h"
#include "playback/vst/VstHost.h"
#include "tests/platform/audio/PlayedSound.h"
#include "tests/platform/audio/WaveMark.h"
#include "tests/playback/vst/VstTestSupport.h"
#include "tests/playback/vstengine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#if defined(KANTOREL_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using enginetest::VirtualTime;
using vsttest::TestHost;

constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kFreeverb = "/usr/lib/vst/MaFreeverb-vst.so";

bool Installed(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// What outside plug-ins allocate and keep is theirs (see the host's tests of these plug-ins).
class OutsideLeaksIgnored {
public:
    OutsideLeaksIgnored() {
#if defined(KANTOREL_ADDRESS_SANITIZER)
        __lsan_disable();
#endif
    }
    ~OutsideLeaksIgnored() {
#if defined(KANTOREL_ADDRESS_SANITIZER)
        __lsan_enable();
#endif
    }
};

constexpr int kKeys[] = {60, 62, 64, 65, 67, 69, 71, 72};
constexpr int kFirstMs = 100;  // after the timer starts
constexpr int kSpacingMs = 250;
constexpr int kLengthMs = 200;
constexpr int kAfterMs = 1500;  // rendered after the last note-off

struct Played {
    sound_test::Wav wav;
    std::vector<double> noteOns;  // seconds from the WAV's start
    double lastOff = 0;
};

// Plays the scale through the chain into a WAV file and reads it back.
Played PlayScale(const std::vector<std::string>& chain, const std::string& name) {
    Played played;
    const std::string path = std::string(::kantorel_test_paths::OutputDir()) + "/" + name + ".wav";
    std::remove(path.c_str());
    {
        VirtualTime time("wav:" + path);
        TestHost host(chain);
        if (!host.Start()) {
            ADD_FAILURE() << "the chain did not start";
            return played;
        }
        CPlayerEngine& engine = host.GetEngine();
        // The WAV starts with the mark.
        sound_test::WaveMark mark;
        const DWORD opened = VirtualTime::Now();
        EXPECT_TRUE(mark.Start());
        time.Step(engine, 1);  // blocks off the mixer's 100 ms steps
        EXPECT_TRUE(engine.StartTimer());
        time.Step(engine, kFirstMs);
        for (int key : kKeys) {
            const auto k = static_cast<uint32_t>(key);
            EXPECT_TRUE(engine.QueueShortMsg(0x00640090u | k << 8));
            played.noteOns.push_back((VirtualTime::Now() - opened) / 1000.0);
            time.Step(engine, kLengthMs);
            EXPECT_TRUE(engine.QueueShortMsg(0x00000080u | k << 8));
            played.lastOff = (VirtualTime::Now() - opened) / 1000.0;
            time.Step(engine, kSpacingMs - kLengthMs);
        }
        time.Step(engine, kAfterMs);
        mark.Close();
        time.Finish(engine);
        EXPECT_TRUE(host.Stop());
    }
    played.wav = sound_test::ReadWav(path);
    return played;
}

TEST(KarsWholePathTest, AScaleSoundsOnTimeAndStops) {
    if (!Installed(kKars)) GTEST_SKIP() << "plug-in not installed: " << kKars;
    OutsideLeaksIgnored outside;
    const Played played = PlayScale({kKars}, "kars_scale");
    ASSERT_EQ(played.wav.rate, 44100);
    ASSERT_GT(played.wav.Seconds(), played.lastOff);
    const double first = sound_test::FirstSound(played.wav, sound_test::WaveMark::kSeconds);
    ASSERT_GE(first, played.noteOns[0]);
    const double latency = first - played.noteOns[0];
    EXPECT_LT(latency, 0.05);
    std::vector<double> lateness;
    for (double noteOn : played.noteOns) {
        const double onset = sound_test::OnsetAfter(played.wav, noteOn + latency - 0.002);
        ASSERT_GE(onset, 0) << noteOn;
        lateness.push_back(onset - noteOn);
    }
    const auto [lowest, highest] = std::minmax_element(lateness.begin(), lateness.end());
    EXPECT_LE(*highest - *lowest, 0.001) << "onsets off their times by " << *lowest << " to " << *highest;
    // Silence after the release.
    EXPECT_LT(played.wav.Peak(played.lastOff + 1.0, played.wav.Seconds()), 50);
}

// Freeverb after Kars: the tail after the last note-off carries the reverb.
TEST(KarsWholePathTest, AReverbAfterTheInstrumentChangesTheTail) {
    if (!Installed(kKars)) GTEST_SKIP() << "plug-in not installed: " << kKars;
    if (!Installed(kFreeverb)) GTEST_SKIP() << "plug-in not installed: " << kFreeverb;
    OutsideLeaksIgnored outside;
    const Played dry = PlayScale({kKars}, "kars_dry");
    const Played wet = PlayScale({kKars, kFreeverb}, "kars_freeverb");
    ASSERT_EQ(wet.wav.rate, 44100);
    const double from = dry.lastOff + 0.3;
    const double to = dry.lastOff + 0.8;
    const int dryTail = dry.wav.Peak(from, to);
    const int wetTail = wet.wav.Peak(from, to);
    EXPECT_GT(wetTail, 2 * dryTail + 50) << "dry " << dryTail << ", with reverb " << wetTail;
}

}  // namespace

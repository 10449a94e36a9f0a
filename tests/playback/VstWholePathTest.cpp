// A song routed to the "VST plugins" port, played by the player through the real engine module on
// the virtual clock: the plug-in chain named by the settings renders into the mixer's WAV sink.
// Skipped, naming the module, when Debian's plug-ins are not installed.
#include "platform/core/SanitizerBuild.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/platform/audio/PlayedSound.h"
#include "tests/platform/audio/WaveMark.h"
#include "tests/playback/PlaybackTestSupport.h"
#include "tests/playback/vst/VstPlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#if defined(KANTOREL_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#ifdef KANTOREL_ENGINE_MODULE

namespace {

constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kFreeverb = "/usr/lib/vst/MaFreeverb-vst.so";

bool Installed(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// What outside plug-ins allocate and keep is theirs.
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

struct Played {
    sound_test::Wav wav;
    std::vector<double> noteOns;  // seconds from the WAV's start
    double lastOff = 0;
};

class VstWholePathTest : public vsttest::PlayerGround {
protected:
    // Steps the clock a millisecond at a time: the engine's notices handled, the block the timer
    // handed over rendered, the mixer brought up to the clock.
    void Run(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock.Advance(1);
            AfxPumpPending();
            CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer();
            if (player != nullptr)
                while (!player->GetEngine().GetWorker().WaitIdle(1000)) {
                }
            audio::MixerSync();
        }
    }

    // A C major scale in quarters at 120 quarters a minute on the "VST plugins" port, after a bar's
    // rest (the device opens as playback starts, and the sound card's stream settles), the chain set
    // to the paths, into a WAV file read back once the engine is unloaded. The WAV starts with a
    // mark half a second before the first note.
    Played PlayScale(const std::vector<std::string>& chain, const std::string& name) {
        Played played;
        std::string paths;
        for (const std::string& path : chain) paths += path + "\n";
        SetPaths(paths);
        const std::string wavPath = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/" + name + ".wav";
        std::remove(wavPath.c_str());
        audio::SetAudioOutputForTests("wav:" + wavPath);
        if (!playback_test::LoadEngineForPlayback()) {
            ADD_FAILURE() << "the engine did not load";
            audio::SetAudioOutputForTests("");
            return played;
        }
        {
            midi_test::TestMidiDocument doc;
            const int port = playback_test::EnginePortNamed("VST plugins");
            EXPECT_GT(port, 0);
            if (port > 0) GetMidiPortManager().SetOutputMask(EngineDeviceBit(port - 1));
            CMidi& song = doc.song;
            CMidiPart* part = doc.AddPart(1, 3);
            CMidiTrack* track = part->GetTrack(1);
            CMidiInstrument* piano = song.CreateInstrumentForChannel(0);
            const int quarter = song.GetDivision();
            const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
            for (int k = 0; k < 8; ++k) {
                auto note = std::make_unique<CMidiNote>(song.NewObjectId(), keys[k], 100, (k % 4) * quarter, quarter * 3 / 4);
                note->SetNoteInstrument(piano);
                track->GetMeasureByIndex(1 + k / 4)->AddEvent(std::move(note));
            }
            Run(100);
            const uint64_t start = clock.NowUs();
            EXPECT_TRUE(song.StartPlayback());
            Run(1500);
            sound_test::WaveMark mark;
            const uint64_t marked = clock.NowUs();
            EXPECT_TRUE(mark.Start());
            Run(4500 + 1500);
            mark.Close();
            EXPECT_FALSE(song.IsPlaying());
            const double t0 = (static_cast<double>(start) - static_cast<double>(marked)) / 1e6;
            for (int k = 0; k < 8; ++k) played.noteOns.push_back(t0 + 2.0 + k * 0.5);
            played.lastOff = t0 + 2.0 + 7 * 0.5 + 0.375;
        }
        playback_test::UnloadEngineForPlayback();
        audio::SetAudioOutputForTests("");
        EXPECT_EQ(CNativeSoundsPlayer::GetPlayer(), nullptr);
        played.wav = sound_test::ReadWav(wavPath);
        return played;
    }
};

TEST_F(VstWholePathTest, AScaleSoundsOnTimeAndStops) {
    if (!Installed(kKars)) GTEST_SKIP() << "plug-in not installed: " << kKars;
    OutsideLeaksIgnored outside;
    const Played played = PlayScale({kKars}, "vst_whole_path_scale");
    ASSERT_EQ(played.wav.rate, 44100);
    ASSERT_GT(played.wav.Seconds(), played.lastOff);
    const double first = sound_test::FirstSound(played.wav, sound_test::WaveMark::kSeconds);
    ASSERT_GE(first, played.noteOns[0]);
    const double latency = first - played.noteOns[0];
    EXPECT_LT(latency, 0.1);
    std::vector<double> lateness;
    for (double noteOn : played.noteOns) {
        const double onset = sound_test::OnsetAfter(played.wav, noteOn + latency - 0.002);
        ASSERT_GE(onset, 0) << noteOn;
        lateness.push_back(onset - noteOn);
    }
    const auto [lowest, highest] = std::minmax_element(lateness.begin(), lateness.end());
    EXPECT_LE(*highest - *lowest, 0.001) << "onsets off their times by " << *lowest << " to " << *highest;
    EXPECT_LT(played.wav.Peak(played.lastOff + 1.0, played.wav.Seconds()), 50);
}

// Freeverb after Kars, by the settings' second line: the tail after the last release carries it.
TEST_F(VstWholePathTest, AReverbAfterTheInstrumentChangesTheTail) {
    if (!Installed(kKars)) GTEST_SKIP() << "plug-in not installed: " << kKars;
    if (!Installed(kFreeverb)) GTEST_SKIP() << "plug-in not installed: " << kFreeverb;
    OutsideLeaksIgnored outside;
    const Played dry = PlayScale({kKars}, "vst_whole_path_dry");
    const Played wet = PlayScale({kKars, kFreeverb}, "vst_whole_path_freeverb");
    ASSERT_EQ(wet.wav.rate, 44100);
    const double from = dry.lastOff + 0.3;
    const double to = dry.lastOff + 0.8;
    const int dryTail = dry.wav.Peak(from, to);
    const int wetTail = wet.wav.Peak(from, to);
    EXPECT_GT(wetTail, 2 * dryTail + 50) << "dry " << dryTail << ", with reverb " << wetTail;
}

}  // namespace

#endif

// A MIDI file read and played through the player, its feeder and the real engine module into the
// built-in synthesizer and the mixer's null sink, on the virtual clock: the clock advances in 40 ms
// steps, the engine's notices are handled after each and the mixer renders up to the clock.
// Reported: wall time of a read, a whole play to the song's end and 3 s of the notes dying away,
// and the speed against real time (x_realtime: those seconds of sound over the wall seconds);
// song_s is the played stream's length, note_ons the note-ons that reached the synthesizer. The
// engine and the sound font load before the measurement.
//
//   bench_midi_file_play [benchmark flags] FILE.mid
#include "bench/BenchMidiDocument.h"
#include "midi/convert/MidiFileReader.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "platform/audio/AudioTest.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/audio/PlayedSound.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> g_file;

// The clock's step: the built-in synthesizer sounds a message 50 ms (kSynthLatencyUs) after its
// time and the mixer renders only up to the clock, so the messages the engine sends during a step
// shorter than that still sound on time.
constexpr int kStepMs = 40;
// The notes' tails rendered after the song ends, as part of the stream.
constexpr int kTailMs = 3000;
// A song that has not ended after this long (virtual time) is reported as an error.
constexpr uint64_t kLimitMs = 3600 * 1000;

// The engine's number of the output whose name holds the text, or -1.
int EngineOutput(const std::string& text)
{
    for (int device = 0; device < static_cast<int>(EngineMidiOutGetNumDevs()); ++device) {
        tagEngineMidiOutCaps caps {};
        if (EngineMidiOutGetDevCapsA(device, &caps, sizeof caps) == 0 && std::string(caps.szPname).find(text) != std::string::npos)
            return device;
    }
    return -1;
}

void BM_MidiFilePlayIntoSynth(benchmark::State& state)
{
    display::CHeadlessDisplay display;
    AfxSetDisplay(&display);
    CVirtualClock clock;
    SetUiClock(&clock);
    audio::SetAudioOutputForTests("null");
    CMidiPlayer::InstallFactory();
    CMidiPlayback* window = GetMidiPlayback(true);
    const auto done = [&] {
        DeleteMidiPlayback();
        DeleteMidiPortManager();
        UnloadEngineLibrary();
        SetMidiPlayerFactory(nullptr);
        AfxPumpPending();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    };
    if (!window || !LoadEngineLibraryFrom(KANTOREL_ENGINE_MODULE, window->GetSafeHwnd())) {
        state.SkipWithError("the engine did not load");
        done();
        return;
    }
    const int synth = EngineOutput("GM Synth");
    if (synth < 0) {
        state.SkipWithError("the engine lists no built-in synthesizer");
        done();
        return;
    }
    GetMidiPortManager().SetOutputMask(EngineDeviceBit(synth));

    // One play of the file; answers the virtual milliseconds it took, 0 when it failed.
    const auto play = [&]() -> uint64_t {
        CBenchMidiDocument doc;
        CMidiFileReader reader(g_file);
        if (!reader.ReadFile(doc.song)) return 0;
        const uint64_t start = clock.NowMs();
        if (!doc.song.StartPlayback()) return 0;
        while (doc.song.IsPlaying() && clock.NowMs() - start < kLimitMs) {
            clock.Advance(kStepMs);
            AfxPumpPending();
            audio::MixerSync();
        }
        if (doc.song.IsPlaying()) return 0;
        for (int t = 0; t < kTailMs; t += kStepMs) {
            clock.Advance(kStepMs);
            AfxPumpPending();
            audio::MixerSync();
        }
        return clock.NowMs() - start;
    };
    // The first play opens the synthesizer and loads its sound font: not measured. It also
    // counts the note-ons that reach the synthesizer.
    audio::StartMidiCapture();
    const uint64_t warm = play();
    long noteOns = 0;
    for (const std::string& line : audio::TakeMidiCapture()) {
        sound_test::CapturedMessage m;
        if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn()) ++noteOns;
    }
    audio::StopMidiCapture();
    if (warm == 0) {
        state.SkipWithError("the file did not read or did not play to its end");
        done();
        return;
    }
    uint64_t playedMs = 0;
    for (auto _ : state) {
        const uint64_t played = play();
        if (played == 0) {
            state.SkipWithError("the file did not play to its end");
            break;
        }
        playedMs += played;
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(playedMs) / 1000.0, benchmark::Counter::kIsRate);
    state.counters["song_s"] = static_cast<double>(warm) / 1000.0;
    state.counters["note_ons"] = static_cast<double>(noteOns);
    done();
}
BENCHMARK(BM_MidiFilePlayIntoSynth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [benchmark flags] FILE.mid\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    g_file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (g_file.empty()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Draining the record buffer on the GUI thread: 4096 input records of a dense controller stream
// (modulation, volume with its fine part, expression, pitch bends) with a note every eighth record
// go into a MIDI-only song under undo, as one input notice hands them to the recorder. The goal is
// well under 20 ms for the whole buffer.
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"

#include "tests/midi/model/MidiTestDocument.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

std::vector<tagEngineRecord> g_input;
size_t g_next = 0;

tagEngineDllApi DrainApi()
{
    static int marker = 0;
    tagEngineDllApi api;
    api.module = &marker;
    api.MidiMessage = [](uint32_t, int32_t) -> int32_t { return 1; };
    api.SetTimerData = [](int32_t, int32_t, int32_t, int32_t, int32_t, HWND__*, uint32_t, uint32_t, uint32_t) -> int32_t { return 1; };
    api.StartRecord = [](int32_t, HWND__*, uint32_t, uint32_t, int32_t, int32_t, int32_t, uint32_t) -> int32_t { return 1; };
    api.AllocCircularBuffer = [](int32_t) -> uint32_t { return 1; };
    api.IsBufFull = [](uint32_t) -> int32_t { return 1; };
    api.GetEvent = [](uint32_t, tagEngineRecord* record) -> int32_t {
        if (g_next >= g_input.size()) return 0;
        *record = g_input[g_next++];
        return 1;
    };
    return api;
}

// Two records per tick: a controller on every tick, and on alternate ticks a note-on, a note-off, a
// fine volume part or a pitch bend.
std::vector<tagEngineRecord> DenseInput(int count)
{
    std::vector<tagEngineRecord> input;
    const DWORD coarse[] = {1, 7, 11, 1};
    for (int i = 0; input.size() < static_cast<size_t>(count); ++i) {
        const int tick = i;
        tagEngineRecord record;
        record.time = tick;
        record.forward = 0xB0 | coarse[i % 4] << 8 | static_cast<DWORD>(i % 128) << 16;
        input.push_back(record);
        switch (i % 8) {
        case 0: record.forward = 0x90 | static_cast<DWORD>(48 + i % 24) << 8 | 90u << 16; break;
        case 4: record.forward = 0x80 | static_cast<DWORD>(48 + (i - 4) % 24) << 8; break;
        case 1: record.forward = 0xB0 | 39u << 8 | static_cast<DWORD>(i % 128) << 16; break;
        default: record.forward = 0xE0 | static_cast<DWORD>(i % 128) << 8 | 64u << 16; break;
        }
        input.push_back(record);
    }
    input.resize(static_cast<size_t>(count));
    return input;
}

void BM_DrainDenseInput(benchmark::State& state)
{
    static display::CHeadlessDisplay display;
    AfxSetDisplay(&display);
    InstallEngineStandIn(DrainApi());
    CMidiPlayer::InstallFactory();
    GetMidiPortManager().SetInputMask(0x2);
    const std::vector<tagEngineRecord> input = DenseInput(static_cast<int>(state.range(0)));
    size_t events = 0;
    // The songs stay until the end: freeing each one would hand its memory back to the system, and
    // the next take would time the heap growing again rather than the recording.
    std::vector<std::unique_ptr<midi_test::TestMidiDocument>> done;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<midi_test::TestMidiDocument>();
        doc->AddPart(1, 8);
        CMidiPlayer* player = CMidiPlayer::Of(doc->song);
        player->CreateRecorder()->SetSingleTarget(doc->song.GetPart(0)->GetTrack(1));
        CMidiPlayback* window = GetMidiPlayback(true);
        window->Attach(player);
        window->StartRecording(MIDI_RECORD_MIDI);
        g_input = input;
        g_next = 0;
        state.ResumeTiming();
        window->HandleEngineMessage(ENGINE_WM_INPUTEVENT, 0, 0);
        state.PauseTiming();
        const CMidiTrack* track = doc->song.GetPart(0)->GetTrack(1);
        events = 0;
        for (int m = 0; m < track->GetMeasureCount(); ++m) events += static_cast<size_t>(track->GetMeasureByIndex(m)->GetEventCount());
        window->Stop();
        window->Attach(nullptr);
        done.push_back(std::move(doc));
        state.ResumeTiming();
    }
    done.clear();
    state.counters["events"] = static_cast<double>(events);
    DeleteMidiPlayback();
    DeleteMidiPortManager();
    SetMidiPlayerFactory(nullptr);
    RemoveEngineStandIn();
    AfxSetDisplay(nullptr);
}
BENCHMARK(BM_DrainDenseInput)->Arg(4096)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

// One measure holding many events: a file of one long bar (64/4) with a note every second tick
// and a pitch bend between every two notes is read untimed. The steps
// then timed one by one show how each grows with the events of the measure (2,500, 5,000 and
// 10,000 notes and bends): quantisation on a 1/16 grid with tuplets (every note re-placed in
// the list), voice assignment (the quantised notes form big chords), the song's teardown (the
// measure's list emptied) and deleting every note of the measure one by one. Twice the events
// should take about twice the time.
#include "BenchMidiDocument.h"
#include "midi/convert/MidiFileReader.h"
#include "midi/convert/MidiQuantizer.h"
#include "midi/convert/VoiceAssignment.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiByteBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kDivision = 480;

// A format-0 file: 64/4, then `events` channel events in the first bar: a note every second tick
// (30 to 120 ticks long, so up to 60 sound at once; the shorter ones quantise to nothing and are
// deleted) and a pitch bend on every other tick.
std::vector<BYTE> DenseMeasureFile(int events)
{
    struct Timed {
        int tick;
        int order;
        std::vector<BYTE> bytes;
    };
    std::vector<Timed> timed;
    for (int i = 0; i < events / 2; ++i) {
        const BYTE key = static_cast<BYTE>(48 + (i * 7) % 36);
        const int length = 30 + (i % 4) * 30;
        timed.push_back({2 * i, 1, {0x90, key, 0x50}});
        timed.push_back({2 * i + length, 0, {0x80, key, 0x00}});
        timed.push_back({2 * i + 1, 1, {0xE0, static_cast<BYTE>(i & 0x7F), static_cast<BYTE>(0x40 + (i % 16))}});
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    CMidiByteBuffer body;
    const BYTE start[] = {0x00, 0xFF, 0x58, 0x04, 64, 2, 24, 8, 0x00, 0xC0, 0x00};
    body.Write(start, sizeof start);
    int last = 0;
    for (const Timed& t : timed) {
        body.WriteVarLen(static_cast<DWORD>(t.tick - last));
        body.Write(t.bytes.data(), t.bytes.size());
        last = t.tick;
    }
    const BYTE end[] = {0x00, 0xFF, 0x2F, 0x00};
    body.Write(end, sizeof end);
    CMidiByteBuffer file;
    const BYTE header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kDivision >> 8, kDivision & 0xFF, 'M', 'T', 'r', 'k'};
    file.Write(header, sizeof header);
    file.WriteBE32(static_cast<DWORD>(body.GetSize()));
    file.Write(body.GetData(), body.GetSize());
    return file.GetBytes();
}

std::unique_ptr<CBenchMidiDocument> ReadDense(benchmark::State& state)
{
    auto doc = std::make_unique<CBenchMidiDocument>();
    CMidiFileReader reader{DenseMeasureFile(static_cast<int>(state.range(0)))};
    if (!reader.ReadFile(doc->song)) state.SkipWithError("read failed");
    return doc;
}

void Quantize(CMidi& song)
{
    CMidiQuantizer quantizer;
    const int grid = ComputeNoteValueTicks(song, 1, 1, 6, 0);
    quantizer.m_tolerance = std::max(1, grid / 3);
    quantizer.m_interpretTuplets = true;
    quantizer.QuantizeSong(&song, grid, grid);
}

void AssignVoices(CMidi& song)
{
    SetVoiceLimit(3);
    for (int p = 0; p < song.GetPartCount(); ++p)
        for (int t = 0; t < song.GetPart(p)->GetTrackCount(false); ++t) AssignVoicesInTrack(song.GetPart(p)->GetTrack(t));
}

void BM_QuantizeDenseMeasure(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ReadDense(state);
        state.ResumeTiming();
        Quantize(doc->song);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_AssignVoicesDenseMeasure(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ReadDense(state);
        Quantize(doc->song);
        state.ResumeTiming();
        AssignVoices(doc->song);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_FreeDenseMeasure(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ReadDense(state);
        Quantize(doc->song);
        state.ResumeTiming();
        doc.reset();
    }
}

void BM_DeleteNotesDenseMeasure(benchmark::State& state)
{
    // Every note of the measure is deleted in list order (each takes its note-off along).
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ReadDense(state);
        std::vector<CMidiTrackEvent*> notes;
        for (int p = 0; p < doc->song.GetPartCount(); ++p)
            for (int t = 0; t < doc->song.GetPart(p)->GetTrackCount(false); ++t)
                for (CMidiMeasure* measure = doc->song.GetPart(p)->GetTrack(t)->GetFirstMeasure(); measure; measure = measure->GetNext())
                    for (int i = 0; i < measure->GetEventCount(); ++i)
                        if (measure->GetEvent(i)->GetStatus() == MIDI_NOTE_ON) notes.push_back(measure->GetEvent(i));
        state.ResumeTiming();
        for (CMidiTrackEvent* note : notes) note->DetachFromMeasure().reset();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_QuantizeDenseMeasure)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssignVoicesDenseMeasure)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FreeDenseMeasure)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteNotesDenseMeasure)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

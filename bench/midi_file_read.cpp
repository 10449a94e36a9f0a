// Reading a standard MIDI file: the parse of the bytes into events alone (the byte buffer's chunk,
// variable-length and data reads, events collected in a list), the whole read into a new song
// (CMidiFileReader::ReadFile), and freeing a song read. The file is $KANTOREL_BENCH_MIDI;
// bench/midi_file_compare.py makes big.mid and compares the times with other readers. The whole
// read also reports the song's memory in the events' pool: pool_MB (the live blocks) and
// pool_chunks (the 2 MB chunks mapped, each a fresh huge page to fault in a new process).
#include "BenchMidiDocument.h"
#include "midi/convert/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/ByteReader.h"
#include "platform/core/ObjectPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ParsedEvent {
    LONG tick;
    BYTE status;
    BYTE type;
    size_t data;
    LONG length;
};

const std::vector<BYTE>& FileBytes()
{
    static const std::vector<BYTE> bytes = [] {
        const char* path = std::getenv("KANTOREL_BENCH_MIDI");
        std::optional<std::vector<BYTE>> read = path ? ReadFileBytes(path, CMidiByteBuffer::kMaxFileSize) : std::nullopt;
        return read ? *read : std::vector<BYTE>();
    }();
    return bytes;
}

// Every track's events in file order, with absolute ticks and where their data lie.
bool ParseEvents(CMidiByteBuffer& buffer, std::vector<ParsedEvent>& events)
{
    DWORD size = 0;
    WORD format = 0, tracks = 0, division = 0;
    if (!buffer.ReadChunkHeader(MidiChunkTag("MThd"), size) || !buffer.ReadBE16(format) || !buffer.ReadBE16(tracks) || !buffer.ReadBE16(division))
        return false;
    for (int t = 0; t < tracks; ++t) {
        if (!buffer.ReadChunkHeader(MidiChunkTag("MTrk"), size)) return false;
        const size_t end = std::min(buffer.GetPosition() + size, buffer.GetSize());
        LONG tick = 0;
        BYTE running = 0;
        while (buffer.GetPosition() < end) {
            LONG delta = 0;
            BYTE status = 0;
            if (!buffer.ReadVarLen(delta) || !buffer.ReadByte(status)) return false;
            tick += delta;
            ParsedEvent event{tick, status, 0, 0, 0};
            if (status < 0x80) {
                status = running;
                event.status = status;
                buffer.SetPosition(buffer.GetPosition() - 1);
            } else if (status < 0xF0) {
                running = status;
            }
            if (status == 0xFF && !buffer.ReadByte(event.type)) return false;
            if (status >= 0xF0) {
                if (!buffer.ReadVarLen(event.length) || static_cast<size_t>(event.length) > buffer.GetRemaining()) return false;
            } else {
                event.length = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            }
            event.data = buffer.GetPosition();
            buffer.SetPosition(buffer.GetPosition() + static_cast<size_t>(event.length));
            events.push_back(event);
        }
    }
    return true;
}

void BM_ParseEvents(benchmark::State& state)
{
    const std::vector<BYTE>& bytes = FileBytes();
    if (bytes.empty()) {
        state.SkipWithError("set KANTOREL_BENCH_MIDI to a MIDI file");
        return;
    }
    for (auto _ : state) {
        CMidiByteBuffer buffer(bytes.data(), static_cast<int>(bytes.size()));
        std::vector<ParsedEvent> events;
        events.reserve(bytes.size() / 3);
        if (!ParseEvents(buffer, events)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(events.data());
    }
}
BENCHMARK(BM_ParseEvents)->Unit(benchmark::kMillisecond);

void BM_ReadFile(benchmark::State& state)
{
    const std::vector<BYTE>& bytes = FileBytes();
    if (bytes.empty()) {
        state.SkipWithError("set KANTOREL_BENCH_MIDI to a MIDI file");
        return;
    }
    for (auto _ : state) {
        // The song is made and freed outside the timing: the time is the read into it.
        state.PauseTiming();
        auto doc = std::make_unique<CBenchMidiDocument>();
        state.ResumeTiming();
        CMidiFileReader reader(CString(std::getenv("KANTOREL_BENCH_MIDI")));
        if (!reader.ReadFile(doc->song)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(doc->song.GetPartCount());
        state.PauseTiming();
        const CObjectPool& pool = CMidiTrackEvent::Pool();
        state.counters["pool_MB"] = static_cast<double>(pool.GetLiveBytes()) / 1e6;
        state.counters["pool_chunks"] = static_cast<double>(pool.GetChunkCount());
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

void BM_FreeSong(benchmark::State& state)
{
    const std::vector<BYTE>& bytes = FileBytes();
    if (bytes.empty()) {
        state.SkipWithError("set KANTOREL_BENCH_MIDI to a MIDI file");
        return;
    }
    for (auto _ : state) {
        // The song is read outside the timing: the time is freeing it with its document.
        state.PauseTiming();
        auto doc = std::make_unique<CBenchMidiDocument>();
        CMidiFileReader reader(bytes);
        if (!reader.ReadFile(doc->song)) state.SkipWithError("read failed");
        state.ResumeTiming();
        doc.reset();
    }
}
BENCHMARK(BM_FreeSong)->Unit(benchmark::kMillisecond);

}  // namespace

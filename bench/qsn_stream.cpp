// Throughput of the score-file streams: writing and reading records of typical bodies.
#include "score/stream/QsnStream.h"
#include "score/model/ScoreTags.h"

#include <benchmark/benchmark.h>

namespace {

// The field order and widths here are matched read for read in BM_ReadRecords, so a change to the
// body needs the same change there.
void WriteRecords(CQsnWriteStream& w, int records)
{
    for (int i = 0; i < records; ++i) {
        w.BeginRecord(MakeTag("note"), static_cast<DWORD>(i + 1));
        w.Write(0x8000 + i % 40, 4);
        w.Write(i % 7, 2);
        w.WriteIdList({static_cast<DWORD>(i), static_cast<DWORD>(i + 1)});
        w.WriteCString("Allegro ma non troppo", QSN_CODE_1252);
        w.EndRecord();
    }
}

void BM_WriteRecords(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        // A new stream for each pass keeps the output at one set of records; its construction and
        // destruction are timed too.
        CQsnWriteStream w;
        WriteRecords(w, static_cast<int>(state.range(0)));
        // Summed over the passes, since SetBytesProcessed takes the total of the whole run.
        bytes += w.GetLength();
        benchmark::DoNotOptimize(w.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteRecords)->Arg(100000);

void BM_ReadRecords(benchmark::State& state)
{
    // Filled once before the loop, so only reading is timed.
    CQsnWriteStream w;
    WriteRecords(w, static_cast<int>(state.range(0)));
    size_t bytes = 0;
    std::vector<DWORD> ids;
    for (auto _ : state) {
        CQsnReadStream r(w, nullptr);
        while (!r.AtEnd()) {
            // The first three reads take the record's header, the next two the 4-byte and 2-byte
            // values.
            r.ReadDword();
            r.ReadWord();
            r.ReadDword();
            r.ReadDword();
            r.ReadWord();
            r.ReadIdList(ids);
            benchmark::DoNotOptimize(r.ReadCString(QSN_CODE_1252));
        }
        bytes += r.GetSize();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadRecords)->Arg(100000);

} // namespace

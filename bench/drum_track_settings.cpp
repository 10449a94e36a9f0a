// Reading the drum track settings of a score adds and normalises one entry at a time. A record
// can hold up to about 5900 entries (a record is at most 65535 bytes); even that must read in well
// under a second, in measure order or in reverse.
#include "score/stream/QsnStream.h"
#include "tools/drum/DrumTrackSettings.h"

#include <benchmark/benchmark.h>

namespace {

CQsnWriteStream* LargestRecord(bool reversed)
{
    auto* w = new CQsnWriteStream;
    const int n = 5900;
    w->Write(static_cast<DWORD>(n), 2);
    for (int i = 0; i < n; ++i) {
        const int first = reversed ? n - i : i;
        w->Write(static_cast<DWORD>(first), 4);
        w->Write(static_cast<DWORD>(reversed ? CDrumData::kOpenEnd : first), 4);
        w->WriteCString(i % 2 ? "Rock" : "Pop", QSN_CODE_1252);
    }
    return w;
}

void BM_ReadLargestRecord(benchmark::State& state)
{
    CDrumData::SetPatternFolders(CString(), CString());  // names only, no pattern files
    static CQsnWriteStream* const records[2] = {LargestRecord(false), LargestRecord(true)};
    const CQsnWriteStream& record = *records[state.range(0)];
    for (auto _ : state) {
        CQsnReadStream r(record, nullptr);
        CDrumTrackSettings s;
        s.Read(r);
        benchmark::DoNotOptimize(s.GetCount());
    }
}
BENCHMARK(BM_ReadLargestRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

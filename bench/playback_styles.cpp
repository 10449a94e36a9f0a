// Playback styles switched on and off over the song of the orchestra score (every score-linked
// track regenerates each time), and the play order of a 1,000-bar part with repeats, endings and
// jumps.
#include "bench/BenchGrid.h"
#include "midi/convert/MidiPlaybackStyles.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/Midi.h"
#include "platform/core/MessageBox.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Part.h"
#include "score/model/PlayOrder.h"
#include "score/model/SystemManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Each iteration switches the style on and then off again.
void RunStyleSwitch(benchmark::State& state, bool swing)
{
    CScoreModelDocumentData doc;
    CScore score;
    if (!bench_grid::LoadOnce(state, score, doc, bench_grid::OrchestraFile())) return;
    CMidi song;
    song.SetConversion(&CScoreMidiConversion::Instance());
    song.AttachScore(&score);
    for (auto _ : state) {
        ApplyPlaybackStyleSettings(song, swing, !swing, 5, 15);
        ApplyPlaybackStyleSettings(song, false, false, 5, 15);
        benchmark::DoNotOptimize(song.GetPartCount());
    }
    song.AttachScore(nullptr);
    CMessageBoxService::Instance().ClearShown();
}

void BM_SwingOnOff(benchmark::State& state) { RunStyleSwitch(state, true); }
BENCHMARK(BM_SwingOnOff)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RandomizerOnOff(benchmark::State& state) { RunStyleSwitch(state, false); }
BENCHMARK(BM_RandomizerOnOff)->Unit(benchmark::kMillisecond)->Iterations(3);

// One staff of `bars` bars: sections of ten bars with a repeat and two endings each, a Segno, a
// To Coda and a Dal Segno al Coda with its Coda near the end.
std::unique_ptr<CPart> LongPart(int bars)
{
    using namespace part_records;
    RegisterGridCreators();
    CQsnWriteStream w;
    std::vector<DWORD> barIds;
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    WritePartRecord(w, 1, "P", {10}, barIds);
    StaffSpec staff {10, 0};
    for (int j = 0; j < bars; ++j) staff.measures.push_back(100000 + static_cast<DWORD>(j));
    WriteStaffRecord(w, 1, staff);
    WriteBarlineRecord(w, 1, {50000, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD id = 100 + static_cast<DWORD>(j);
        BarSpec bar {id, 50000 + static_cast<DWORD>(j), 50001 + static_cast<DWORD>(j)};
        bar.measures.push_back(100000 + static_cast<DWORD>(j));
        WriteBarRecord(w, 1, bar);
        WriteMeasureRecord(w, {100000 + static_cast<DWORD>(j), id, 10});
        WriteBarlineRecord(w, 1, {50001 + static_cast<DWORD>(j), id, j + 1 < bars ? id + 1 : 0});
    }
    auto part = LoadPart(w);
    if (!part) return nullptr;
    CSystemManager* grid = part->GetGrid();
    DWORD jumpId = 900000;
    for (int k = 0; k + 10 <= bars; k += 10) {
        grid->GetBarline(k)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
        grid->GetBarline(k + 6)->StoreEndingMask(1);
        grid->GetBarline(k + 7)->StoreEndingMask(2);
        grid->GetBarline(k + 7)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_RIGHT_REPEAT);
        grid->GetBarline(k + 8)->StoreEndingEnd(true);
    }
    auto jump = [&](int barline, int kind) { grid->GetBarline(barline)->AddJump(std::make_unique<CJumpChunk>(jumpId++, kind)); };
    jump(bars / 2 + 2, JUMP_SEGNO);
    jump(bars - 41, JUMP_TO_CODA);
    jump(bars - 19, JUMP_DS_AL_CODA);
    jump(bars - 19, JUMP_CODA);
    return part;
}

void BM_PlayOrder1000Bars(benchmark::State& state)
{
    auto part = LongPart(1000);
    if (!part) {
        state.SkipWithError("no part");
        return;
    }
    CPlayOrder order;
    for (auto _ : state) {
        part->BuildPlayOrder(order);
        benchmark::DoNotOptimize(order.GetCount());
    }
    state.counters["entries"] = order.GetCount();
}
BENCHMARK(BM_PlayOrder1000Bars)->Unit(benchmark::kMicrosecond);

}  // namespace

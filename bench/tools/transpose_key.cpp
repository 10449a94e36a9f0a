// Transposing the orchestra score (20 staves by 300 bars, about 30,000 notes) in the key mode, up
// two fifths to the closest octave, as one recorded action on a score whose song follows it. The
// score is loaded and its song built before each pass; only the pass is timed, run inline as the
// quiet-load flag runs it.
#include "bench/BenchGrid.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiObjectFinder.h"
#include "score/model/ScoreObjectFinder.h"
#include "tools/transpose/ScoreTransposer.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreSelection.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A loaded score with an undo history and the song built from it.
struct Document : CScoreModelDocumentData, IMidiDocument {
    explicit Document(const std::vector<BYTE>& bytes)
    {
        history.SetDocument(this);
        song.SetDocument(this);
        song.SetInstrumentList(&instruments);
        loaded = part_records::LoadScore(score, *this, bytes);
        SetScore(&score, GetScoreModelFinder());
        SetSong(&song, &finder);
        song.SetConversion(&CScoreMidiConversion::Instance());
        song.AttachScore(&score);
    }
    ~Document() override { song.AttachScore(nullptr); }
    void UpdateMidiViews(int, const CMidiHint*) override {}
    COperationTransaction* GetTransaction() override { return &transaction; }
    DWORD* GetIdCounter() override { return CScoreModelDocumentData::GetIdCounter(); }

    CMidiObjectFinder finder;
    COperationHistory history;
    COperationTransaction transaction{this, &history, CScoreModelDocumentData::GetIdCounter()};
    CMidiInstrumentList instruments{this};
    CMidi song;
    CScore score;
    bool loaded = false;
};

void BM_TransposeOrchestraKeyMode(benchmark::State& state)
{
    const std::vector<BYTE>& bytes = bench_grid::OrchestraFile();
    CQuietLoadScope quiet;
    size_t notes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<Document>(bytes);
        if (!doc->loaded) {
            state.SkipWithError("load failed");
            break;
        }
        CSystemManager* grid = doc->score.GetPart(0)->GetGrid();
        CScoreSelection selection;
        for (int s = 0; s < grid->GetStaffCount(); ++s)
            for (int j = 0; j < grid->GetSystemCount(); ++j) selection.AppendMeasure(grid->GetSystem(j)->GetMeasure(s));
        CScoreTransposer transposer(nullptr, &selection, 0, 1, grid->GetSystemCount(), 0, 2, -1, -1, true, true,
                                    TRANSPOSE_MODE_KEY, TRANSPOSE_LINK_ACCIDENTALS_TO_KEY, 1, true);
        transposer.SetAction(&doc->transaction, 2, 2, false);
        state.ResumeTiming();

        doc->transaction.Begin(44184);
        benchmark::DoNotOptimize(RunTransposition(&transposer));
        doc->transaction.End();

        state.PauseTiming();
        if (notes == 0)
            for (int s = 0; s < grid->GetStaffCount(); ++s)
                for (int j = 0; j < grid->GetSystemCount(); ++j) {
                    std::vector<std::pair<CNoteChunk*, int>> list;
                    grid->GetSystem(j)->GetMeasure(s)->CollectNotes(list);
                    notes += list.size();
                }
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_TransposeOrchestraKeyMode)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

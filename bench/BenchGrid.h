// The empty grid of a benchmark part: ids for staves, bars, barlines and measures, and the records
// in the order a save writes them; and placing a symbol in a measure.
#pragma once

#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/model/Measure.h"
#include "score/model/SystemManager.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/Staff.h"
#include "score/spanning/BeamChunk.h"
#include "tests/score/model/PartRecords.h"
#include "tools/progress/ProgressWorker.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace bench_grid {

struct Grid {
    int staves;
    int bars;

    DWORD StaffId(int s) const { return 10 + static_cast<DWORD>(s); }
    DWORD BarId(int j) const { return 100000 + static_cast<DWORD>(j); }
    DWORD BarlineId(int j) const { return 200000 + static_cast<DWORD>(j); }
    DWORD MeasureId(int j, int s) const { return 1000000 + static_cast<DWORD>(j) * static_cast<DWORD>(staves) + static_cast<DWORD>(s); }

    void Write(CQsnWriteStream& w, const char* name) const
    {
        using namespace part_records;
        std::vector<DWORD> staffIds, barIds;
        for (int s = 0; s < staves; ++s) staffIds.push_back(StaffId(s));
        for (int j = 0; j < bars; ++j) barIds.push_back(BarId(j));
        WritePartRecord(w, 1, name, staffIds, barIds);
        for (int s = 0; s < staves; ++s) {
            StaffSpec staff{StaffId(s), s};
            for (int j = 0; j < bars; ++j) staff.measures.push_back(MeasureId(j, s));
            WriteStaffRecord(w, 1, staff);
        }
        WriteBarlineRecord(w, 1, {BarlineId(0), 0, BarId(0)});
        for (int j = 0; j < bars; ++j) {
            BarSpec bar{BarId(j), BarlineId(j), BarlineId(j + 1)};
            for (int s = 0; s < staves; ++s) bar.measures.push_back(MeasureId(j, s));
            WriteBarRecord(w, 1, bar);
            for (int s = 0; s < staves; ++s) WriteMeasureRecord(w, {MeasureId(j, s), BarId(j), StaffId(s)});
            WriteBarlineRecord(w, 1, {BarlineId(j + 1), BarId(j), j + 1 < bars ? BarId(j + 1) : 0});
        }
    }

    // The empty grid as a score of its own: saved once and loaded again, so that its objects and
    // the ones added later take their ids from the document, as in a real file.
    bool LoadEmpty(CScore& score, CScoreModelDocumentData& document, const char* name) const
    {
        CQsnWriteStream records;
        Write(records, name);
        auto part = part_records::LoadPart(records);
        if (!part) return false;
        CScoreModelDocumentData builtDocument;
        CScore built;
        built.SetDocument(&builtDocument);
        built.AddPart(std::move(part));
        return part_records::LoadScore(score, document, part_records::SaveScore(built));
    }
};

template <class T> T* Place(CMeasure* m, std::unique_ptr<T> symbol, int position)
{
    T* raw = symbol.get();
    symbol->SetPosition(position);
    m->AddChunk(std::move(symbol));
    return raw;
}

// The measure symbols both score benchmarks carry: a chord symbol on the top staff, dynamics every
// fourth bar, a tempo mark every eighth and a text every sixteenth bar of the top staff.
inline void AddMeasureSymbols(CMeasure* m, CSystemManager* grid, int j, int s)
{
    if (s == 0) {
        auto chord = std::make_unique<CGuitarChordChunk>(grid->NewObjectId());
        CGuitarChunkData data;
        data.SetChord(static_cast<BYTE>(1 + j % 7), 0, j % 3 ? "min" : "", j % 2 ? "7" : "", "");
        data.diagramSize = CGuitarChunkData::kDefaultSize;
        chord->SetChord(data);
        Place(m, std::move(chord), 0);
    }
    if (j % 4 == 0) Place(m, std::make_unique<CDynaSymbolChunk>(grid->NewObjectId(), 1 + (j / 4) % 8), 0);
    if (s == 0 && j % 8 == 0) {
        auto tempo = std::make_unique<CTempoMarkChunk>(grid->NewObjectId());
        tempo->SetTempoMark(4, 0, 80 + j % 40, true);
        Place(m, std::move(tempo), 0);
    }
    if (s == 0 && j % 16 == 0) {
        auto text = std::make_unique<CTextChunk>(grid->NewObjectId());
        tagTextLines block;
        block.lines = {CString("cresc. poco a poco")};
        text->SetTextBlock(block);
        Place(m, std::move(text), 0x4000);
    }
}

// Loads the file in every iteration (freeing the score is not timed) and reports the bytes read.
inline void RunLoadLoop(benchmark::State& state, const std::vector<BYTE>& bytes)
{
    // The load's work inline on this thread: on the worker thread its time would not count as
    // this thread's processor time.
    CQuietLoadScope quiet;
    for (auto _ : state) {
        auto doc = std::make_unique<CScoreModelDocumentData>();
        auto score = std::make_unique<CScore>();
        if (!part_records::LoadScore(*score, *doc, bytes)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(score->GetPartCount());
        state.PauseTiming();
        score.reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

// Loads the file once for a benchmark; false, with the benchmark skipped, when it does not load.
inline bool LoadOnce(benchmark::State& state, CScore& score, CScoreModelDocumentData& doc, const std::vector<BYTE>& bytes)
{
    if (!bytes.empty() && part_records::LoadScore(score, doc, bytes)) return true;
    state.SkipWithError("load failed");
    return false;
}

// Saves the loaded file in every iteration and reports the bytes written.
inline void RunSaveLoop(benchmark::State& state, const std::vector<BYTE>& bytes)
{
    CScoreModelDocumentData doc;
    CScore score;
    if (!LoadOnce(state, score, doc, bytes)) return;
    size_t written = 0;
    for (auto _ : state) {
        CQsnWriteStream w;
        score.Save(w, false);
        written = w.GetLength();
        benchmark::DoNotOptimize(w.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}

// The orchestra score of the load, save and MIDI benchmarks: one part of 20 staves by 300 bars.
// Per measure: a note with a lyric, a three-note chord, a rest and a note; per bar on staff 0 a
// chord symbol; every fourth bar a dynamics mark on each staff; every eighth a tempo mark and
// every sixteenth a text on staff 0.
inline void FillOrchestraMeasure(CMeasure* m, CSystemManager* grid, int j, int s)
{
    // Duration bits of InsertNoteAt / InsertRestAt: the kind's bit (quarter 7).
    constexpr int kQuarter = 1 << 7;
    const int step = (j * 3 + s) % 7;
    if (CNoteChunk* note = m->InsertNoteAt(nullptr, 60, 0.0, kQuarter, 0)) {
        note->SetPosition(0x88000 + step, true);
        CVerticalEventChunk* event = note->GetStem()->GetVerticalEvent();
        event->SetLyric(tagVeLyric(CString(j % 2 ? "la" : "Glo-"), j % 2 ? ' ' : '-', 0), 0);
    }
    if (CNoteChunk* root = m->InsertNoteAt(nullptr, 64, 0.25, kQuarter, 0)) {
        root->SetPosition(0x88000 + step, true);
        root->GetStem()->NewNote(grid->NewObjectId(), 0x88002 + step);
        root->GetStem()->NewNote(grid->NewObjectId(), 0x88004 + step);
    }
    m->InsertRestAt(nullptr, 0.5, kQuarter, 0);
    if (CNoteChunk* note = m->InsertNoteAt(nullptr, 67, 0.75, kQuarter, 0)) note->SetPosition(0x88006 - step, true);

    AddMeasureSymbols(m, grid, j, s);
}

// A score of the grid's size with every measure filled by fill(measure, grid, bar, staff); the
// file bytes, empty when it could not be built.
template <class Fill> std::vector<BYTE> BuildFile(const Grid& grid, const char* name, Fill fill)
{
    part_records::RegisterGridCreators();
    CScoreModelDocumentData loadedDoc;
    CScore score;
    if (!grid.LoadEmpty(score, loadedDoc, name)) return std::vector<BYTE>();
    CSystemManager* g = score.GetPart(0)->GetGrid();
    for (int j = 0; j < g->GetSystemCount(); ++j)
        for (int s = 0; s < g->GetStaffCount(); ++s) fill(g->GetSystem(j)->GetMeasure(s), g, j, s);
    return part_records::SaveScore(score);
}

// The orchestra score of 20 staves by 300 bars times the scale; made once per scale.
inline const std::vector<BYTE>& OrchestraFile(int scale = 1)
{
    static std::map<int, std::vector<BYTE>> files;
    auto it = files.find(scale);
    if (it == files.end()) it = files.emplace(scale, BuildFile(Grid{20, 300 * scale}, "Orchestra", FillOrchestraMeasure)).first;
    return it->second;
}

// A dense measure: sixteen sixteenths in four beamed groups, the heads running up and down a
// scale (every fourth note a two-note chord), different on each staff and bar.
inline void FillDenseMeasure(CMeasure* m, CSystemManager* grid, int j, int s)
{
    constexpr int kSixteenth = 1 << 5;
    std::vector<CStemChunk*> stems;
    for (int k = 0; k < 16; ++k) {
        const int step = (j * 5 + s * 3 + (k < 8 ? k : 16 - k)) % 12;
        CNoteChunk* note = m->InsertNoteAt(nullptr, 60 + step, k / 16.0, kSixteenth, 0);
        if (!note) continue;
        note->SetPosition(0x87FFA + step, true);
        CStemChunk* stem = note->GetStem();
        if (k % 4 == 0) stem->NewNote(grid->NewObjectId(), 0x87FFE + step);
        stems.push_back(stem);
    }
    CStaff* staff = grid->GetStaff(s);
    for (size_t first = 0; first + 1 < stems.size(); first += 4) {
        CBeamChunkData* beam = CreateBeamData(nullptr, staff);
        if (!beam) return;
        for (size_t k = first; k < std::min(first + 4, stems.size()); ++k) beam->AddMember(stems[k]);
        beam->ResetPitches(nullptr);
    }
}

// The dense score: 16 staves by 300 bars (times the scale) of beamed sixteenths; made once per
// scale.
inline const std::vector<BYTE>& DenseFile(int scale = 1)
{
    static std::map<int, std::vector<BYTE>> files;
    auto it = files.find(scale);
    if (it == files.end()) it = files.emplace(scale, BuildFile(Grid{16, 300 * scale}, "Dense", FillDenseMeasure)).first;
    return it->second;
}

}  // namespace bench_grid

// Transcribing a read song into a new score: a generated five-minute two-hand piano file (150 bars
// of 4/4 at 120 quarters a minute, running sixteenths over eighth-note triads, 6,000 notes), songs
// of big.mid's shape (16 tracks of sixteenths) at 75, 150 and 300 bars, or the file that
// KANTOREL_BENCH_MIDI names, is read untimed; the time covers quantisation, arrangement, the
// transcription and the two recalculations that the new document runs afterwards.
#include "BenchMidiDocument.h"
#include "midi/convert/MidiFileReader.h"
#include "midi/convert/MidiQuantizer.h"
#include "midi/convert/MidiToScore.h"
#include "midi/convert/VoiceAssignment.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "tools/progress/ProgressWorker.h"

#include "tests/midi/convert/ScoreFingerprint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDivision = 120;
constexpr int kBars = 150;

void PutBE32(std::vector<BYTE>& out, DWORD value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<BYTE>(value >> shift));
}

void PutTrack(std::vector<BYTE>& file, const std::vector<BYTE>& body)
{
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    PutBE32(file, static_cast<DWORD>(body.size() + 4));
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), {0x00, 0xFF, 0x2F, 0x00});
}

struct Note {
    int tick;
    int length;
    int key;
};

std::vector<BYTE> NoteTrackBody(int channel, const std::vector<Note>& notes)
{
    struct Timed {
        int tick;
        int order;
        BYTE status;
        BYTE key;
    };
    std::vector<Timed> events;
    for (const Note& n : notes) {
        events.push_back({n.tick, 1, static_cast<BYTE>(0x90 | channel), static_cast<BYTE>(n.key)});
        events.push_back({n.tick + n.length, 0, static_cast<BYTE>(0x80 | channel), static_cast<BYTE>(n.key)});
    }
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    CMidiByteBuffer body;
    const BYTE program[] = {0x00, static_cast<BYTE>(0xC0 | channel), 0x00};
    body.Write(program, sizeof program);
    int last = 0;
    for (const Timed& e : events) {
        body.WriteVarLen(static_cast<DWORD>(e.tick - last));
        const BYTE message[] = {e.status, e.key, static_cast<BYTE>(e.status >= 0x90 ? 80 : 0)};
        body.Write(message, sizeof message);
        last = e.tick;
    }
    return body.GetBytes();
}

const std::vector<BYTE>& PianoFile()
{
    static const std::vector<BYTE> file = [] {
        std::vector<Note> right, left;
        const int sixteenth = kDivision / 4, eighth = kDivision / 2;
        for (int bar = 0; bar < kBars; ++bar) {
            const int start = bar * 4 * kDivision;
            for (int i = 0; i < 16; ++i) right.push_back({start + i * sixteenth, sixteenth, 67 + (i * 5 + bar) % 14});
            for (int i = 0; i < 8; ++i)
                for (int k : {0, 4, 7}) left.push_back({start + i * eighth, eighth, 43 + (bar % 5) + k});
        }
        std::vector<BYTE> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, kDivision};
        PutTrack(out, {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
        PutTrack(out, NoteTrackBody(0, right));
        PutTrack(out, NoteTrackBody(1, left));
        return out;
    }();
    return file;
}

// The shape of bench/big_mid.py's big.mid at any length: 16 tracks of running sixteenths over
// `bars` bars of 4/4 at 480 ticks a quarter, pitches walking in steps from a fixed seed (treble
// and bass tracks alternate), a name and a program change per track, the first track also holding
// the time signature and tempo.
std::vector<BYTE> BigFile(int bars)
{
    constexpr int kTracks = 16, kBigDivision = 480, kSixteenth = kBigDivision / 4;
    unsigned seed = 36;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % range);
    };
    std::vector<BYTE> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, kBigDivision >> 8, kBigDivision & 0xFF};
    for (int track = 0; track < kTracks; ++track) {
        const int channel = track < 9 ? track : track < 15 ? track + 1 : 0;   // channel 10 is for drums
        const std::string name = "Track " + std::to_string(track + 1);
        CMidiByteBuffer body;
        const BYTE nameHead[] = {0x00, 0xFF, 0x03, static_cast<BYTE>(name.size())};
        body.Write(nameHead, sizeof nameHead);
        body.Write(reinterpret_cast<const BYTE*>(name.data()), name.size());
        if (track == 0) {
            const BYTE meta[] = {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
            body.Write(meta, sizeof meta);
        }
        const BYTE program[] = {0x00, static_cast<BYTE>(0xC0 | channel), static_cast<BYTE>(track * 8 % 128)};
        body.Write(program, sizeof program);
        const int middle = track % 2 == 0 ? 72 : 48;
        int key = middle;
        for (int i = 0; i < bars * 16; ++i) {
            key = std::clamp(key + std::array{-2, -1, 1, 2}[static_cast<size_t>(next(4))], middle - 10, middle + 10);
            const BYTE on[] = {0x00, static_cast<BYTE>(0x90 | channel), static_cast<BYTE>(key), static_cast<BYTE>(60 + next(41))};
            body.Write(on, sizeof on);
            body.WriteVarLen(kSixteenth);
            const BYTE off[] = {static_cast<BYTE>(0x80 | channel), static_cast<BYTE>(key), 64};
            body.Write(off, sizeof off);
        }
        PutTrack(out, body.GetBytes());
    }
    return out;
}

// With KANTOREL_BENCH_FINGERPRINT set, the score's fingerprint (saved bytes and derived layout)
// goes to stderr once per benchmark, so a faster build can be checked to give the same score.
void ReportFingerprint(const std::vector<BYTE>& file, CScore& score, bool& reported)
{
    if (reported || !std::getenv("KANTOREL_BENCH_FINGERPRINT")) return;
    reported = true;
    std::fprintf(stderr, "song of %zu bytes: fingerprint %016llx\n", file.size(),
                 static_cast<unsigned long long>(score_fingerprint::Of(score)));
}

// Reads the file untimed, then times quantisation (ends on a 1/16 grid), arrangement, the
// transcription with three measures a system and up to four voices, and two recalculations.
void TimeTranscription(benchmark::State& state, const std::vector<BYTE>& file)
{
    CQuietLoadScope quiet;
    bool reported = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CBenchMidiDocument>();
        CMidiFileReader reader{std::vector<BYTE>(file)};
        if (!reader.ReadFile(doc->song)) {
            state.SkipWithError("read failed");
            break;
        }
        auto scoreDoc = std::make_unique<CScoreModelDocumentData>();
        auto score = std::make_unique<CScore>();
        scoreDoc->SetScore(score.get(), GetScoreModelFinder());
        score->SetDocument(scoreDoc.get());
        state.ResumeTiming();

        CMidiQuantizer quantizer;
        const int grid = ComputeNoteValueTicks(doc->song, 1, 1, 6, 0);
        quantizer.m_tolerance = std::max(1, grid / 3);
        quantizer.QuantizeSongEnds(&doc->song, grid, grid);
        ArrangeTracksForNotation(doc->song, true);
        SetVoiceLimit(3);
        SetMeasuresPerSystem(3);
        {
            CMidiToScoreJob job(&doc->song);
            benchmark::DoNotOptimize(job.Run(*score));
        }
        score->Recalc(nullptr);
        score->Recalc(nullptr);

        state.PauseTiming();
        ReportFingerprint(file, *score, reported);
        score.reset();
        scoreDoc.reset();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_MidiToScorePiano(benchmark::State& state) { TimeTranscription(state, PianoFile()); }

// The file named by KANTOREL_BENCH_MIDI (bench/midi_to_pdf_compare.py passes its big.mid);
// skipped without it.
void BM_MidiToScoreFile(benchmark::State& state)
{
    const char* path = std::getenv("KANTOREL_BENCH_MIDI");
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!path || !in) {
        state.SkipWithError("KANTOREL_BENCH_MIDI names no readable file");
        for (auto _ : state) {
        }
        return;
    }
    const std::vector<BYTE> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TimeTranscription(state, file);
}
BENCHMARK(BM_MidiToScoreFile)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_MidiToScorePiano)->Unit(benchmark::kMillisecond)->Iterations(3);

// big.mid's shape at 75, 150 and 300 bars (300 is big.mid's size): the time should double with the
// bars.
void BM_MidiToScoreBig(benchmark::State& state) { TimeTranscription(state, BigFile(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_MidiToScoreBig)->Arg(75)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

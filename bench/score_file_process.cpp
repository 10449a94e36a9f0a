// A score file's load and first save in a process of their own, as the program opens and saves a
// document: what a user waits for in a fresh process, with the peak resident memory of the whole
// process. bench/score_file_process.sh runs it over the benchmark scores; by hand:
//
//   bench_score_file_process write orchestra|dense SCALE FILE   builds a score and stores it
//   bench_score_file_process load FILE                          loads it and exits
//   bench_score_file_process load-save FILE OUT                 loads it and saves it to OUT
//   bench_score_file_process write-bars orchestra|dense|piano BARS FILE  the same score with BARS
//                        bars (piano: the dense score's music on two staves), a few pages for
//                        bench/print_process.py
//
// Each line printed is "name value" pairs: the file's size, the seconds of the load (and of the
// save: its bytes made, the file written atomically, both), wall and processor time, and VmHWM,
// the peak resident size, in kB.
#include "bench/BenchGrid.h"
#include "midi/model/chunks/MidiChunk.h"
#include "platform/core/ByteReader.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/stream/QsnStream.h"
#include "tools/progress/ProgressWorker.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace {

struct Clock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = Cpu();

    static double Cpu()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    double WallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
    double CpuSeconds() const { return Cpu() - cpu; }
};

// A field of /proc/self/status in kB (VmHWM: the peak resident size; VmRSS: the current one).
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

void Report(const char* step, size_t bytes, const Clock& clock)
{
    const double wall = clock.WallSeconds();
    const double cpu = clock.CpuSeconds();
    std::printf("%s bytes %zu wall_s %.4f cpu_s %.4f wall_MBps %.1f cpu_MBps %.1f\n", step, bytes, wall, cpu,
                static_cast<double>(bytes) / 1e6 / wall, static_cast<double>(bytes) / 1e6 / cpu);
}

int WriteBytes(const std::vector<BYTE>& bytes, const char* path)
{
    if (bytes.empty()) return 1;
    FILE* out = std::fopen(path, "wb");
    if (!out) return 1;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok ? 0 : 1;
}

int Write(const std::string& kind, int scale, const char* path)
{
    if (scale < 1 || scale > 64) return 2;
    const std::vector<BYTE>* made = kind == "dense"       ? &bench_grid::DenseFile(scale)
                                    : kind == "orchestra" ? &bench_grid::OrchestraFile(scale)
                                                          : nullptr;
    return made ? WriteBytes(*made, path) : 2;
}

int WriteBars(const std::string& kind, int bars, const char* path)
{
    if (bars < 1 || bars > 300 * 64) return 2;
    if (kind == "piano") return WriteBytes(bench_grid::BuildFile(bench_grid::Grid{2, bars}, "Piano", bench_grid::FillDenseMeasure), path);
    if (kind == "dense") return WriteBytes(bench_grid::BuildFile(bench_grid::Grid{16, bars}, "Dense", bench_grid::FillDenseMeasure), path);
    if (kind == "orchestra")
        return WriteBytes(bench_grid::BuildFile(bench_grid::Grid{20, bars}, "Orchestra", bench_grid::FillOrchestraMeasure), path);
    return 2;
}

// Opens the file as the program does: the whole file read, then the load (inline: the work's
// time is this thread's).
int LoadAndSave(const char* path, const char* out)
{
    RegisterMidiChunkKinds();
    CQuietLoadScope quiet;
    CScoreModelDocumentData document;
    CScore score;
    score.SetDocument(&document);
    size_t size = 0;
    {
        const Clock clock;
        CQsnReadStream reader{CString(path), &document};
        if (!reader.ReadFile()) return 1;
        size = reader.GetSize();
        if (!score.Load(&document, reader)) return 1;
        Report("load", size, clock);
    }
    if (out) {
        const Clock clock;
        CQsnWriteStream writer{CString(out)};
        writer.StreamToFile();
        score.Save(writer, false);
        if (writer.GetFailedTag() != 0) return 1;
        Report("serialize", writer.GetLength(), clock);
        const Clock write;
        if (!writer.WriteFile()) return 1;
        Report("write", writer.GetLength(), write);
        Report("save", writer.GetLength(), clock);
    }
    std::printf("VmHWM_kB %ld VmRSS_kB %ld\n", StatusKb("VmHWM"), StatusKb("VmRSS"));
    std::fflush(stdout);
    // The process ends here, as a program closing would: the score's teardown is not measured.
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5) return Write(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "write-bars" && argc == 5) return WriteBars(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "load" && argc == 3) return LoadAndSave(argv[2], nullptr);
    if (mode == "load-save" && argc == 4) return LoadAndSave(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s write orchestra|dense SCALE FILE | write-bars orchestra|dense|piano BARS FILE | load FILE | load-save FILE OUT\n", argv[0]);
    return 2;
}

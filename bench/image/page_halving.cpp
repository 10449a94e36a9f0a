// A scanned page of 2480 x 3508 pixels (A4 at 300 dpi), 1 bit, G4: loading it from its file and
// halving it for display (the table path of the reduction), apart and together.
#include "image/library/ImageLibrary.h"

#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A synthetic page is written once per process as a TIFF under /tmp, and the three benchmarks
// share that file through PagePath. Each asks for the path before its timed loop, so making the
// page is not measured. The results of a pass are released at its end, inside the timing.
constexpr uint32_t kWidth = 2480;
constexpr uint32_t kHeight = 3508;

// Staff-like lines every 24 rows in groups of five, note-like blots and bar lines: a page that
// compresses about as a score does.
const std::string& PagePath()
{
    // The static initialiser runs on the first call only; the process id in the name keeps two
    // runs at the same time from writing to one file.
    static const std::string path = [] {
        const std::string p = "/tmp/kantorel_bench_page_" + std::to_string(getpid()) + ".tif";
        TIFF* tiff = TIFFOpen(p.c_str(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        // Zero bits are white here, so a cleared row is blank paper and the drawing below sets
        // bits for ink.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // 2480 / 8 = 310 bytes exactly; a width that is not a multiple of 8 would need rounding
        // up.
        std::vector<BYTE> row(kWidth / 8);
        for (uint32_t y = 0; y < kHeight; ++y) {
            std::fill(row.begin(), row.end(), BYTE(0));
            const uint32_t inSystem = y % 300;
            // Rows 100, 124, 148, 172 and 196 of each 300 start a line three rows thick; the limit
            // of 220 shuts out a sixth.
            const bool staffLine = inSystem >= 100 && inSystem < 220 && (inSystem - 100) % 24 < 3;
            for (uint32_t x = 150; x < kWidth - 150; ++x) {
                const bool barLine = inSystem >= 100 && inSystem < 199 && (x - 150) % 540 < 4;
                // Every third blot is left out, shifted from system to system: in the first, those
                // at x = 150 and 240 are drawn and the one at 330 is not.
                const bool note = inSystem >= 120 && inSystem < 136 && (x - 150) % 90 < 18 && ((x / 90 + y / 300) % 3 != 0);
                // The leftmost pixel is the high bit: x = 150 sets 0x02 in byte 18.
                if (staffLine || barLine || note) row[x / 8] |= BYTE(0x80 >> (x % 8));
            }
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        TIFFClose(tiff);
        return p;
    }();
    return path;
}

void BM_LoadG4Page(benchmark::State& state)
{
    const std::string& path = PagePath();
    for (auto _ : state) {
        int status = 0;
        auto shell = ImageLoadPages(path, &status);
        if (!shell) state.SkipWithError("page not loaded");
        benchmark::DoNotOptimize(shell.get());
    }
}
BENCHMARK(BM_LoadG4Page)->Unit(benchmark::kMillisecond);

void BM_HalvePage(benchmark::State& state)
{
    int status = 0;
    // Loaded once outside the loop, so only the reduction is timed; the shell stays in scope while
    // its page is in use.
    auto shell = ImageLoadPages(PagePath(), &status);
    if (!shell) {
        state.SkipWithError("page not loaded");
        return;
    }
    const ImageRecord* page = ImageShellGet(shell.get(), 0);
    for (auto _ : state) {
        auto half = ImageReduce(page, kWidth / 2, kHeight / 2, 128);
        benchmark::DoNotOptimize(half.get());
    }
}
BENCHMARK(BM_HalvePage)->Unit(benchmark::kMillisecond);

void BM_LoadAndHalve(benchmark::State& state)
{
    const std::string& path = PagePath();
    for (auto _ : state) {
        int status = 0;
        auto shell = ImageLoadPages(path, &status);
        if (!shell) state.SkipWithError("page not loaded");
        auto half = ImageReduce(ImageShellGet(shell.get(), 0), kWidth / 2, kHeight / 2, 128);
        benchmark::DoNotOptimize(half.get());
    }
}
BENCHMARK(BM_LoadAndHalve)->Unit(benchmark::kMillisecond);

} // namespace

// The page renderer drawing a scanned A4 page at 300 dpi (2480 x 3508 pixels, 1 bit) into an
// 800 x 600 window at 25, 50, 100 and 200 percent, centred on the page: one frame is one Draw of the
// whole client area. Reports the median and the worst frame in milliseconds (goal: under 16), and
// the time to make the reduced copy again when the zoom changes below 100 percent.
#include "image/gear/Gear.h"
#include "image/library/ImageLibrary.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/WinThread.h"
#include "platform/ui/Wnd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;

// Staff-like lines every 24 rows in groups of five, note-like blots and bar lines, as a 1-bit page
// whose set bits are the paper (as the renderer keeps its page).
const ImageRecord& Page()
{
    static const ImageRecord page = [] {
        ImageRecord r;
        ImageCreate(&r, kHeight, kWidth, IMAGE_BILEVEL);
        for (int y = 0; y < kHeight; ++y) {
            BYTE* row = r.Row(y);
            std::fill(row, row + r.stride, BYTE(0xFF));
            const int inSystem = y % 300;
            const bool staffLine = inSystem >= 100 && inSystem < 220 && (inSystem - 100) % 24 < 3;
            for (int x = 150; x < kWidth - 150; ++x) {
                const bool barLine = inSystem >= 100 && inSystem < 199 && (x - 150) % 540 < 4;
                const bool note = inSystem >= 120 && inSystem < 136 && (x - 150) % 90 < 18 && ((x / 90 + y / 300) % 3 != 0);
                if (staffLine || barLine || note) row[x / 8] &= BYTE(~(0x80 >> (x % 8)));
            }
        }
        BYTE* palette = r.Palette();
        for (int i = 0; i < 3; ++i) palette[i] = 0, palette[4 + i] = 255;
        return r;
    }();
    return page;
}

void BM_GearDraw(benchmark::State& state)
{
    const int zoom = static_cast<int>(state.range(0));
    display::CHeadlessDisplay display;
    AfxSetDisplay(&display);
    {
        CWnd wnd;
        wnd.CreateEx(0, nullptr, "Scan", WS_POPUP | WS_VISIBLE, CRect(0, 0, kClientWidth, kClientHeight), nullptr, 0);
        AfxPumpPending();
        CGear gear;
        gear.SetImage(&Page());
        gear.SetWindow(wnd.GetSafeHwnd());
        gear.SetZoom(zoom);
        RECT shown{};
        gear.GetDisplayRect(&shown);
        // The middle of the page in the middle of the window.
        const int originX = -std::max(0, (static_cast<int>(shown.right - shown.left) - kClientWidth) / 2);
        const int originY = -std::max(0, (static_cast<int>(shown.bottom - shown.top) - kClientHeight) / 2);
        std::vector<double> frames;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            CClientDC dc(&wnd);
            dc.SetViewportOrg(originX, originY);
            if (gear.Draw(&dc) != 0) state.SkipWithError("not drawn");
            frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(frames.begin(), frames.end());
        if (!frames.empty()) {
            state.counters["median_ms"] = frames[frames.size() / 2];
            state.counters["worst_ms"] = frames.back();
        }
        wnd.DestroyWindow();
        AfxPumpPending();
    }
    AfxSetDisplay(nullptr);
}
BENCHMARK(BM_GearDraw)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

namespace {

// Changing the zoom below 100 percent: the reduced copy made again from the page.
void BM_GearReduce(benchmark::State& state)
{
    CGear gear;
    gear.SetImage(&Page());
    const int zoom = static_cast<int>(state.range(0));
    for (auto _ : state) {
        gear.SetZoom(100);
        gear.SetZoom(zoom);
        benchmark::DoNotOptimize(gear.GetReduced());
    }
}
BENCHMARK(BM_GearReduce)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

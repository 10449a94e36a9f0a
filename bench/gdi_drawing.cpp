// Speed of the drawing layer on a raster surface: the calls a score page makes most (symbol
// glyphs, words, thin filled rectangles and lines) and an exclusive-or overlay.
#include "platform/gdi/CDC.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Each benchmark draws on its own 1200 x 1600 surface, with fonts, brushes and modes selected
// before the loop so that this setup stays out of the timing. The counter i, multiplied by a step
// and cut by a remainder, moves the target from pass to pass and keeps it on the surface. One pass
// counts as one item, which makes the reported rate drawings per second.
LOGFONT Font(const char* face, LONG height)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

void BM_GlyphTextOut(benchmark::State& state)
{
    CImageDC dc(1200, 1600);
    CFont font;
    const LOGFONT lf = Font("Velkan11", 64);
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_BASELINE | TA_LEFT);
    int i = 0;
    for (auto _ : state) {
        // 37 and 53 share no factor with 1100 and 1400, so a position returns only after 15400
        // passes; pass 30 gives x = 20 + 1110 % 1100 = 30.
        dc.TextOut(20 + (i * 37) % 1100, 100 + (i * 53) % 1400, CString("\x4D"));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlyphTextOut);

void BM_WordTextOut(benchmark::State& state)
{
    CImageDC dc(1200, 1600);
    CFont font;
    const LOGFONT lf = Font("Times New Roman", -21);
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    int i = 0;
    for (auto _ : state) {
        dc.TextOut(20 + (i * 37) % 1000, 100 + (i * 53) % 1400, CString("Allegretto"));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WordTextOut);

void BM_StaffLineRectangle(benchmark::State& state)
{
    CImageDC dc(1200, 1600);
    CBrush black(RGB(0, 0, 0));
    dc.SelectObject(&black);
    int i = 0;
    for (auto _ : state) {
        const int y = 100 + (i * 10) % 1400;
        dc.Rectangle(40, y, 1160, y + 2);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StaffLineRectangle);

void BM_ThinLine(benchmark::State& state)
{
    CImageDC dc(1200, 1600);
    int i = 0;
    for (auto _ : state) {
        dc.MoveTo(40, 100 + (i * 7) % 1400);
        // Both ends use the same remainder, so the line falls 20 pixels whatever its start.
        dc.LineTo(1160, 120 + (i * 7) % 1400);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThinLine);

void BM_XorMarker(benchmark::State& state)
{
    CImageDC dc(1200, 1600);
    CBrush grey(RGB(0x80, 0x80, 0x80));
    dc.SelectObject(&grey);
    // Exclusive-or combines with the pixels already there, so a second marker at the same place
    // cancels the first.
    dc.SetROP2(R2_XORPEN);
    int i = 0;
    for (auto _ : state) {
        const int x = 40 + (i * 13) % 1100, y = 40 + (i * 17) % 1500;
        dc.Ellipse(x, y, x + 9, y + 9);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XorMarker);

}  // namespace

// Drawing one full page of a laid-out score at 300 dpi into an image: the page's number and the
// part's staves, brackets and braces, names, and every item of its line staves. The score (four
// staves of notes, chords, rests, signatures, repeats, endings, tempo marks, dynamics, texts and
// lyrics) is built, saved and loaded once; the page is drawn once before timing so that its items
// are built, as on the screen after the first paint. Reported: time per page.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/MessageBox.h"
#include "platform/gdi/CDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScorePage.h"
#include "tests/render/layout/WholeScore.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kBars = 40;
constexpr double kZoom = 300 * 0.97 * 100 / 9144;

void BM_DrawPage(benchmark::State& state)
{
    IPropertiesOwner properties;
    BuildDocumentPropertySchema(properties, {});
    properties.SetInt(PROP_PAGE_NUMBER_SHOW, 0);
    CScoreModelDocumentData document;
    document.SetDocProperties(&properties);
    CScore score;
    score.SetDocument(&document);
    if (!whole_score::LoadAndLayOut(score, document, whole_score::MakeFile(kBars)) || score.GetPageCount() < 2) {
        state.SkipWithError("the score was not built");
        return;
    }
    CScoreDrawer drawer(&score.GetTextStyles());
    drawer.SetZoomPercent(kZoom);
    drawer.SetDocument(&properties);
    drawer.Reset(4);
    score.LayoutAll(drawer);
    CScorePage* page = score.GetPage(1);
    CImageDC dc(drawer.ToPixels(page->GetSize().cx), drawer.ToPixels(page->GetSize().cy));
    drawer.Attach(&dc, false, false);
    page->Draw(drawer, nullptr, nullptr);
    for (auto _ : state) {
        page->Draw(drawer, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    drawer.DetachDC();
    state.counters["pages_per_second"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines"] = page->GetLineCount();
    state.counters["width_px"] = dc.Width();
    CMessageBoxService::Instance().ClearShown();
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond);

} // namespace

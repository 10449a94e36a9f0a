// The score view on a 100-page score built through the model, in a 1280 x 1024 headless window:
// one line step per frame down through the score at 100% (each frame scrolled and repainted), and
// the zoom commands from 25% to 400%, each until the window is repainted. Reported: milliseconds
// per frame, median and worst (goal under 16), and per zoom command (goal under 50).
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"
#include "tests/render/layout/WholeScore.h"
#include "view/ScoreView.h"
#include "view/ScoreViewDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// At 1500 bars the window shows only a small part of the score, so a frame's cost reflects
// scrolling and painting rather than a whole redraw.
constexpr int kBars = 1500;  // about 100 pages of the whole-score fixture

// The smallest document the view can run on: it offers the score and its properties, has no
// transaction, and is never busy. The member order matters, because the score points to data and
// data to properties, and members are destroyed in reverse, so each pointer's target outlives its
// user.
class CBenchScoreDoc : public CDocument, public IScoreViewDocument {
public:
    CBenchScoreDoc()
    {
        // The document is a member of Scene, so it must not delete itself when its last view goes.
        m_bAutoDelete = FALSE;
        BuildDocumentPropertySchema(properties, {});
        data.SetDocProperties(&properties);
        score.SetDocument(&data);
    }
    bool HasScore() const override { return true; }
    CScore* GetScorePtr() const override { return const_cast<CScore*>(&score); }
    COperationTransaction* GetTransaction() override { return nullptr; }
    IPropertiesOwner* GetDocProperties() override { return &properties; }
    bool IsBusy() const override { return false; }

    IPropertiesOwner properties;
    CScoreModelDocumentData data;
    CScore score;
};

// Sets up the display, the document and the window with its view for one benchmark. Each early
// return leaves ok false, and the destructor still runs then, so its clean-up must work on a
// half-built scene.
struct Scene {
    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CBenchScoreDoc doc;
    CWnd top;
    CKantorel4View* view = nullptr;
    bool ok = false;

    Scene()
    {
        BuildApplicationPreferencesSchema(app, {});
        SetApplicationProperties(&app);
        AfxSetDisplay(&display);
        if (!whole_score::LoadAndLayOut(doc.score, doc.data, whole_score::MakeFile(kBars)))
            return;
        if (!top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1280, 1024), nullptr, 0))
            return;
        view = new CKantorel4View;
        doc.AddView(view);
        CRect client;
        top.GetClientRect(&client);
        if (!view->Create(nullptr, "Score", WS_CHILD | WS_VISIBLE, client, &top, 1))
            return;
        view->OnInitialUpdate();
        // Messages left over from creating the windows are handled here, before the first timed
        // frame.
        AfxPumpPending();
        ok = true;
    }
    ~Scene()
    {
        // The windows go while the display is still set. The two global pointers are cleared
        // afterwards, because app and display die with this object.
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        CMessageBoxService::Instance().ClearShown();
    }
};

void ReportFrames(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    // Sorting loses the frame order. With 200 samples the median is element 100, the upper of the
    // two middle ones, and the last element is the worst.
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
}

void BM_ScrollOneLinePerFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("the score view was not built");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int before = scene.view->GetScrollPosition().y;
        // SendMessage returns after the scroll is handled, and UpdateWindow paints at once instead
        // of leaving the paint queued, so both fall inside the measured time.
        scene.view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
        // An unchanged position means the end of the score was reached, so the view jumps back to
        // the top and the frame still has something to repaint.
        if (scene.view->GetScrollPosition().y == before)
            scene.view->ScrollToY(SB_THUMBTRACK, 0);
        scene.view->UpdateWindow();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["pages"] = scene.doc.score.GetPageCount();
    ReportFrames(state, ms);
}
BENCHMARK(BM_ScrollOneLinePerFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ZoomCommandUntilRepainted(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("the score view was not built");
        return;
    }
    // 25%, 33%, 50%, 100%, 200%, 400%.
    const UINT steps[] = {40276, 40277, 40278, 40279, 40280, 40281};
    size_t next = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.view->OnZoomCommand(steps[next]);
        scene.view->UpdateWindow();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // The 30 iterations go through the six steps five times, with a jump from 400% back to 25%
        // between rounds.
        next = (next + 1) % std::size(steps);
    }
    ReportFrames(state, ms);
}
BENCHMARK(BM_ZoomCommandUntilRepainted)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

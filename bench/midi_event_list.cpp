// The event list on a MIDI-only track of 100,000 controller events over 2,000 bars of 4/4, in a
// headless form: the refill of every row (goal under 100 ms) and scrolling to a time (goal under
// 100 ms), both to the middle of the song and past its end.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiEventList.h"
#include "midi/views/MidiViewDocument.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/Frame.h"
#include "platform/ui/WinThread.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kBars = 2000;
constexpr int kEventsPerBar = 50;  // 100,000 in all

// Serves both the song and its views as their document. The song draws object ids from the
// counter, the transaction and history getters return null, and the update and hint hooks do
// nothing, so edits made while the scene is built reach the list through no notification.
class CBenchListDoc : public CDocument, public IMidiViewDocument, public IMidiDocument {
public:
    CBenchListDoc()
    {
        // The document is a member of the scene, not a heap object, so it must not delete itself
        // when its last view goes.
        m_bAutoDelete = FALSE;
        song.SetDocument(this);
        song.SetInstrumentList(&instruments);
    }
    void UpdateMidiViews(int, const CMidiHint*) override {}
    COperationTransaction* GetTransaction() override { return nullptr; }
    DWORD* GetIdCounter() override { return &counter; }
    CMidi* GetMidiSong() const override { return const_cast<CMidi*>(&song); }
    bool HasScore() const override { return false; }
    COperationTransaction* GetMidiTransaction() override { return nullptr; }
    COperationHistory* GetMidiHistory() override { return nullptr; }
    void DeliverMidiHint(CView*, int, const CMidiHint*) override {}
    void DeliverHintToAllViews(CView*, int, const CMidiHint*) override {}
    void SetMidiFrameTitle(CView*, const CString&) override {}

    DWORD counter = 0;
    // Declared before the song, which holds a pointer to it: members are destroyed in reverse
    // order, so the list outlives the song.
    CMidiInstrumentList instruments{this};
    CMidi song;
};

// Builds everything in its constructor, outside the timed loops. An early return leaves ok false,
// and the benchmarks then skip instead of using a null or half-made view.
struct Scene {
    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CBenchListDoc doc;
    CFrameWnd* frame = nullptr;
    CMidiEventList* view = nullptr;
    bool ok = false;

    Scene()
    {
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        SetApplicationProperties(&app);
        AfxSetDisplay(&display);
        const std::string ui = (std::filesystem::path(__FILE__).parent_path().parent_path() / "res" / "ui").string();
        if (!CResourceSet::LoadInstanceFrom(ui))
            return;
        CMidiPart* part = doc.song.CreatePart(0);
        for (int t = 0; t < 2; ++t)
            part->AppendTrack(std::make_unique<CMidiTrack>(doc.song.NewObjectId(), part, false));
        for (int b = 0; b < kBars; ++b)
            part->AppendSystem(true);
        CMidiTrack* track = part->GetTrack(1);
        for (int b = 0; b < kBars; ++b) {
            CMidiMeasure* measure = track->GetMeasureByIndex(b);
            for (int n = 0; n < kEventsPerBar; ++n) {
                // The remainder keeps the controller value within 0 to 127: bar 100, event 49
                // gives 149 % 128 = 21.
                auto event = std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 71, (b + n) % 128);
                // Positions count from the start of the bar and rise by 9, so the last event lies
                // at 49 * 9 = 441, inside a bar of 480 ticks.
                event->SetPositions(n * 9, n * 9);
                measure->AddEvent(std::move(event));
            }
        }
        frame = new CFrameWnd;
        if (!frame->CreateEx(0, nullptr, "Events", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800), nullptr, 0))
            return;
        view = new CMidiEventList;
        doc.AddView(view);
        if (!view->Create(nullptr, "Events", WS_CHILD | WS_VISIBLE, CRect(0, 0, 960, 720), frame, 1))
            return;
        view->OnInitialUpdate();
        view->SetTrack(track);
        AfxPumpPending();
        // Pending messages are handled before the rows are counted. Extra rows are accepted, fewer
        // than 100,000 are not.
        ok = view->GetList().GetCount() >= kBars * kEventsPerBar;
    }
    ~Scene()
    {
        // The window goes first and its messages are pumped while the display and settings are
        // still installed. Both globals point at members of this scene, so they are cleared before
        // those members die.
        if (frame)
            frame->DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
    }
};

void BM_Refill(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("the event list was not built");
        return;
    }
    for (auto _ : state) {
        scene.view->GetList().Refill();
        benchmark::DoNotOptimize(scene.view->GetList().GetCount());
    }
    state.counters["rows"] = scene.view->GetList().GetCount();
}
BENCHMARK(BM_Refill)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ScrollToTime(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("the event list was not built");
        return;
    }
    // The time is in ticks at 480 a bar: the arguments are 1,000 * 480 = 480,000 and 960,001, one
    // tick beyond the last bar.
    const int time = static_cast<int>(state.range(0));
    for (auto _ : state) {
        scene.view->GetList().ScrollToTime(time);
        benchmark::DoNotOptimize(scene.view->GetList().GetTopIndex());
    }
}
// The middle of the song, then past its end.
BENCHMARK(BM_ScrollToTime)->Arg(kBars / 2 * 480)->Arg(kBars * 480 + 1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// The piano roll on a MIDI-only song of one track with 100,000 notes over 2,000 bars of 4/4, in a
// 1280 x 1024 headless window: a screen repainted while scrolled to the middle of the song at the
// default zoom and at a zoom showing 100 bars (goal under 16 ms a frame, median and worst), the
// rebuild after hint 0 with its repaint, and the whole song on one screen.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiPianoRoll.h"
#include "midi/views/MidiViewDocument.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Frame.h"
#include "platform/ui/WinThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kBars = 2000;
constexpr int kNotesPerBar = 50;  // 100,000 in all
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

// Stands in as document for the song and for the roll at once. Null transactions and empty hint
// hooks keep undo and view notification out of the measured times, so a benchmark that wants the
// roll to react must call it directly.
class CBenchSongDoc : public CDocument, public IMidiViewDocument, public IMidiDocument {
public:
    CBenchSongDoc()
    {
        // The scene owns the document by value, so it must not delete itself when the roll is
        // detached.
        m_bAutoDelete = FALSE;
        song.SetDocument(this);
        song.SetInstrumentList(&instruments);
    }
    // The song's side.
    void UpdateMidiViews(int, const CMidiHint*) override {}
    COperationTransaction* GetTransaction() override { return nullptr; }
    DWORD* GetIdCounter() override { return &counter; }
    // The views' side.
    CMidi* GetMidiSong() const override { return const_cast<CMidi*>(&song); }
    bool HasScore() const override { return false; }
    COperationTransaction* GetMidiTransaction() override { return nullptr; }
    COperationHistory* GetMidiHistory() override { return nullptr; }
    void DeliverMidiHint(CView*, int, const CMidiHint*) override {}
    void DeliverHintToAllViews(CView*, int, const CMidiHint*) override {}
    void SetMidiFrameTitle(CView*, const CString&) override {}

    DWORD counter = 0;
    CMidiInstrumentList instruments{this};
    CMidi song;
};

// The roll with its smallest horizontal zoom lowered, so that the whole song fits one screen.
class CBenchRoll : public CMidiPianoRoll {
public:
    void AllowZoomX(double zoom) { m_minZoomX = zoom; }
};

// Holds the settings, display, song and windows for one benchmark run. The settings and display
// are declared before the document and so outlive it. Check ok before using roll, which stays null
// if the frame cannot be created.
struct Scene {
    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CBenchSongDoc doc;
    CFrameWnd* frame = nullptr;
    CBenchRoll* roll = nullptr;
    CMidiPart* part = nullptr;
    bool ok = false;

    Scene()
    {
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        SetApplicationProperties(&app);
        AfxSetDisplay(&display);
        part = doc.song.CreatePart(0);
        for (int t = 0; t < 2; ++t)
            part->AppendTrack(std::make_unique<CMidiTrack>(doc.song.NewObjectId(), part, false));
        for (int b = 0; b < kBars; ++b)
            part->AppendSystem(true);
        CMidiTrack* track = part->GetTrack(1);
        // Ten chords of five keys a bar, each an eighth long, walking over five octaves.
        for (int b = 0; b < kBars; ++b) {
            CMidiMeasure* measure = track->GetMeasureByIndex(b);
            for (int n = 0; n < kNotesPerBar; ++n) {
                // Five successive values of n share an onset, which gives chords 0 to 9 at ticks
                // 0, 48, up to 432. A note lasts 60 ticks, so it overlaps the next chord by 12,
                // and the last chord ends at 492, 12 ticks past the bar's 480.
                const int onset = n / 5;
                // Keys stay within 36 to 95. Bar 1, note 7 has onset 1, so the key is 36 + (7 + 3
                // + 8) % 60 = 54; its velocity is 40 + 91 % 88 = 43, from a range of 40 to 127.
                const int key = 36 + (b * 7 + onset * 3 + (n % 5) * 4) % 60;
                measure->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, 40 + (n * 13) % 88, onset * 48, 60));
            }
        }
        frame = new CFrameWnd;
        if (!frame->CreateEx(0, nullptr, "Roll", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, kWidth + 40, kHeight + 80), nullptr, 0))
            return;
        roll = new CBenchRoll;
        doc.AddView(roll);
        if (!roll->Create(nullptr, "Roll", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), frame, 1))
            return;
        roll->SetPart(part);
        roll->OnInitialUpdate();
        roll->SetTrack(track);
        AfxPumpPending();
        // Confirms that the roll took the track and measured a non-empty song, since the zoom sums
        // below divide by its length.
        ok = roll->GetTrack() == track && roll->GetSongLength() > 0;
    }
    ~Scene()
    {
        // Windows are destroyed and their messages pumped before the display and settings they may
        // use are withdrawn.
        if (frame)
            frame->DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
    }
    // Horizontal zoom, then the middle of the song in the middle of the screen.
    void ShowMiddle(double zoomX)
    {
        roll->SetZoomX(zoomX);
        // The zoom is read back from the roll, so the position follows the value it really holds.
        // With 960,000 ticks, a zoom of 0.1 and a left band of 80 pixels, the middle is at 48,000
        // and the scroll position is 48,000 - 600 = 47,400.
        const int middle = static_cast<int>(roll->GetSongLength() / 2.0 * roll->GetZoomX());
        roll->ScrollToPosition(std::max(0, middle - (kWidth - roll->GetLeftBand()) / 2), roll->GetScrollPosition().y);
        // Painting here keeps the cost of the zoom and scroll change out of the first timed frame.
        roll->Invalidate(FALSE);
        roll->UpdateWindow();
    }
    // Returns the milliseconds of one full repaint. Invalidate marks the whole window and
    // UpdateWindow paints it before returning; without the first call there would be nothing to
    // paint.
    double Repaint()
    {
        const auto start = std::chrono::steady_clock::now();
        roll->Invalidate(FALSE);
        roll->UpdateWindow();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    double TicksPerScreen() const { return (kWidth - roll->GetLeftBand()) / roll->GetZoomX(); }
};

// Sorts the caller's samples in place. For an even count the median is the upper of the two middle
// values: of 200 samples, index 100. An empty list adds no counters.
void Report(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
}

void RepaintAt(benchmark::State& state, double bars)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("the piano roll was not built");
        return;
    }
    // Zoom is pixels per tick. For 100 bars and a left band of 80 pixels it is 1200 / 48,000 =
    // 0.025; a bar count of 0 keeps the roll's own zoom.
    const double zoom = bars > 0 ? (kWidth - scene.roll->GetLeftBand()) / (bars * 480.0) : scene.roll->GetZoomX();
    scene.ShowMiddle(zoom);
    // Each frame is kept because the median and worst cannot be derived from the benchmark's own
    // average.
    std::vector<double> ms;
    for (auto _ : state)
        ms.push_back(scene.Repaint());
    // Computed from the zoom in force, so it shows what was really on screen, not what was asked
    // for.
    state.counters["bars_shown"] = scene.TicksPerScreen() / 480.0;
    Report(state, ms);
}

void BM_RepaintMiddleDefaultZoom(benchmark::State& state) { RepaintAt(state, 0); }
BENCHMARK(BM_RepaintMiddleDefaultZoom)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RepaintMiddle100Bars(benchmark::State& state) { RepaintAt(state, 100); }
BENCHMARK(BM_RepaintMiddle100Bars)->Unit(benchmark::kMillisecond)->Iterations(100);

// Hint 0 rebuilds the layout of all 100,000 notes; then the screen is repainted.
void BM_RebuildHint0(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("the piano roll was not built");
        return;
    }
    scene.ShowMiddle(scene.roll->GetZoomX());
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Called directly because the document forwards no hints. There is no Invalidate here, so
        // the paint that follows covers what the update itself has marked.
        scene.roll->OnMidiUpdate(nullptr, 0, nullptr);
        scene.roll->UpdateWindow();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, ms);
}
BENCHMARK(BM_RebuildHint0)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RepaintWholeSong(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("the piano roll was not built");
        return;
    }
    // The cast avoids integer division, which would give 0: 1200 pixels over 960,000 ticks is
    // 0.00125.
    const double zoom = (kWidth - scene.roll->GetLeftBand()) / static_cast<double>(scene.roll->GetSongLength());
    // The limit has to be lowered before ShowMiddle sets the zoom, as this value may lie below the
    // roll's usual minimum.
    scene.roll->AllowZoomX(zoom);
    scene.ShowMiddle(zoom);
    std::vector<double> ms;
    for (auto _ : state)
        ms.push_back(scene.Repaint());
    state.counters["bars_shown"] = scene.TicksPerScreen() / 480.0;
    Report(state, ms);
}
BENCHMARK(BM_RepaintWholeSong)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// What a score sounds like when the program plays it, on the real engine module and the virtual
// clock, read back from the capture: dynamics marks set the velocity of the note under them and of
// the notes after it, and an arpeggio across two staves spreads the notes of both staves.
#include "tests/platform/audio/PlayedSound.h"
#include "tests/platform/display/HeadlessScreen.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/score/model/PartRecords.h"

#include "AppTestSupport.h"

#include "app/program/Kantorel4App.h"
#include "platform/audio/AudioTest.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/TestPaths.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/ops/SymbolOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace app_performance {

namespace {

using measure_builder::CMeasureFiller;

constexpr int kQuarter = 4;
constexpr int kHalf = 3;

// A note-on as it reached the output: channel (1-16), key, velocity, when (us).
struct Onset {
    int channel;
    int key;
    int velocity;
    unsigned long long at;
};

// A score template of the program, loaded for a test to fill.
struct TemplateScore {
    explicit TemplateScore(const char* leaf)
    {
        std::ifstream in(fs::path(KANTOREL_SOURCE_DIR) / "res" / "Templates" / leaf, std::ios::binary);
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CQuietLoadScope quiet;
        loaded = !bytes.empty() && part_records::LoadScore(score, doc, std::move(bytes));
    }
    CSystemManager* Grid() const { return score.GetPart(0) ? score.GetPart(0)->GetGrid() : nullptr; }
    CMeasure* Cell(int bar, int staff) const { return Grid()->GetSystem(bar)->GetMeasure(staff); }
    // Quarter-note events in the measure, one note each at the positions given (staff steps).
    std::vector<CStemChunk*> Quarters(CMeasure& measure, const std::vector<int>& steps)
    {
        CMeasureFiller fill(measure, m_nextId);
        m_nextId += 100;
        std::vector<CStemChunk*> stems;
        for (size_t i = 0; i < steps.size(); ++i)
            stems.push_back(fill.Stem(fill.Event(0x1000 * static_cast<int>(i + 1)), 0, kQuarter, {{0x88000 + steps[i], 0}}));
        measure.RecalcTimes();
        return stems;
    }
    // A dynamics mark of the kind and velocity at the stem's position, added after the stem's event
    // as an insertion adds it.
    CDynaSymbolChunk* Dynamic(CStemChunk& under, int kind, int velocity)
    {
        CMeasure* measure = under.GetMeasure();
        const DWORD id = m_nextId++;
        if (!CreateSimpleMeasureChunk(measure, TAG_DYNS, kind, id, under.GetVerticalEvent()->GetPosition())) return nullptr;
        auto* mark = dynamic_cast<CDynaSymbolChunk*>(measure->FindChunkById(id));
        if (mark) mark->SetVelocity(velocity);
        return mark;
    }
    std::string Save(const fs::path& path)
    {
        const std::vector<BYTE> bytes = part_records::SaveScore(score);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    CScoreModelDocumentData doc;
    CScore score;
    bool loaded = false;
    DWORD m_nextId = 0x700000;
};

class AppPerformance : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        SetUiClock(&m_clock);
        AfxSetDisplay(&m_display);
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        UnloadEngineLibrary();
        audio::SetAudioOutputForTests("null");
        CMidiPlayback* playback = GetMidiPlayback(true);
        ASSERT_NE(playback, nullptr);
        ASSERT_TRUE(LoadEngineLibraryFrom(kantorel_test_paths::EngineModule(), playback->GetSafeHwnd()));
        for (int device = 0; device < static_cast<int>(EngineMidiOutGetNumDevs()); ++device) {
            tagEngineMidiOutCaps caps {};
            if (EngineMidiOutGetDevCapsA(device, &caps, sizeof caps) == 0 && std::string(caps.szPname).find("GM Synth") != std::string::npos)
                GetMidiPortManager().SetOutputMask(EngineDeviceBit(-1) | EngineDeviceBit(device));
        }
        ASSERT_NE(GetMidiPortManager().GetOutputMask(), 0u);
        audio::StartMidiCapture();
    }
    void TearDown() override
    {
        if (CMidiPlayback* playback = GetMidiPlayback(false)) playback->Stop();
        AppFixture::TearDown();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

    // Opens the file as File > Open does once its dialog named it. The loading shows its progress
    // on the clock's timer: the clock runs on meanwhile.
    bool Open(const std::string& path)
    {
        std::atomic<bool> loading{true};
        std::thread ticking([&] {
            while (loading) {
                m_clock.Advance(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const bool opened = App().OpenDocumentFile(path.c_str()) != nullptr;
        loading = false;
        ticking.join();
        AfxPumpPending();
        return opened;
    }
    // The space bar plays the active document; the clock then runs in 10 ms steps until the
    // playback stops by itself (at most limitMs).
    bool PlayToEnd(int limitMs = 30000)
    {
        TypeKey(m_display, VK_SPACE);
        CMidiPlayback* playback = GetMidiPlayback(false);
        if (!playback || !playback->IsRunning()) return false;
        for (int t = 0; t < limitMs; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
            if (!playback->IsRunning()) return true;
        }
        return false;
    }
    // The note-ons sent since the last call, in sending order.
    static std::vector<Onset> Onsets()
    {
        std::vector<Onset> out;
        for (const std::string& line : audio::TakeMidiCapture()) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn())
                out.push_back({static_cast<int>(m.msg & 0x0F) + 1, static_cast<int>(m.msg >> 8 & 0x7F), static_cast<int>(m.msg >> 16 & 0x7F), m.scheduled});
        }
        return out;
    }

    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
};

// One staff, three bars of quarters: p under the first note, mf under the third note of bar 2, f
// under the last. Each mark's velocity times the notes' 85 % sounds from the note under it on.
TEST_F(AppPerformance, DynamicsMarksSetTheVelocityFromTheNoteUnderThem)
{
    TemplateScore t("Solo.qsn");
    ASSERT_TRUE(t.loaded);
    ASSERT_EQ(t.Grid()->GetStaffCount(), 1);
    ASSERT_GE(t.Grid()->GetSystemCount(), 3);
    std::vector<CStemChunk*> stems;
    for (int bar = 0; bar < 3; ++bar) {
        const std::vector<CStemChunk*> made = t.Quarters(*t.Cell(bar, 0), {0, 1, 2, 3});
        stems.insert(stems.end(), made.begin(), made.end());
    }
    ASSERT_EQ(stems.size(), 12u);
    ASSERT_NE(t.Dynamic(*stems[0], 5, 65), nullptr);    // p
    ASSERT_NE(t.Dynamic(*stems[6], 7, 85), nullptr);    // mf
    ASSERT_NE(t.Dynamic(*stems[11], 8, 95), nullptr);   // f
    for (CStemChunk* stem : stems) stem->GetNote(0)->SetVelocityPercent(85);
    const std::string path = t.Save(Path("data/dynamics.qsn"));

    ASSERT_TRUE(Open(path));
    Onsets();
    ASSERT_TRUE(PlayToEnd());
    std::vector<int> velocities;
    for (const Onset& o : Onsets()) velocities.push_back(o.velocity);
    EXPECT_EQ(velocities, (std::vector<int>{55, 55, 55, 55, 55, 55, 72, 72, 72, 72, 72, 80}));
}

// A piano score: a half-note chord of three notes on the upper staff and of two on the lower, one
// arpeggio over both (the upper piece linked to the lower), played over the whole duration
// (128/128). The five keys start one after another from the lowest (the highest downward),
// 240 / 5 = 48 ticks (at 120 a quarter and 500000 us a quarter, 200 ms) apart.
TEST_F(AppPerformance, AnArpeggioAcrossTwoStavesSpreadsTheNotesOfBoth)
{
    struct Case {
        const char* name;
        int style;
        std::vector<int> order;   // the onsets' keys by index of ascending key
    };
    const Case cases[] = {
        {"upward", 0, {0, 1, 2, 3, 4}},
        {"downward", 1, {4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateScore t("Piano.qsn");
        ASSERT_TRUE(t.loaded);
        ASSERT_EQ(t.Grid()->GetStaffCount(), 2);
        CStemChunk* chords[2] = {};
        for (int staff = 0; staff < 2; ++staff) {
            CMeasureFiller fill(*t.Cell(0, staff), t.m_nextId);
            t.m_nextId += 100;
            chords[staff] = fill.Stem(fill.Event(0x1000), 0, kHalf, staff == 0 ? std::initializer_list<std::pair<int, int>>{{0x88000, 0}, {0x88002, 0}, {0x88004, 0}}
                                                                             : std::initializer_list<std::pair<int, int>>{{0x88000, 0}, {0x88004, 0}});
            t.Cell(0, staff)->RecalcTimes();
        }
        auto upper = std::make_unique<CArpeggioChunk>(t.m_nextId++, c.style);
        auto lower = std::make_unique<CArpeggioChunk>(t.m_nextId++, c.style);
        ASSERT_TRUE(upper->SetNext(lower.get()));
        upper->SetPlayLength(128);
        lower->SetPlayLength(128);
        chords[0]->GetVerticalEvent()->SetArpeggio(std::move(upper));
        chords[1]->GetVerticalEvent()->SetArpeggio(std::move(lower));
        const std::string path = t.Save(Path(std::string("data/arpeggio-") + c.name + ".qsn"));

        ASSERT_TRUE(Open(path));
        Onsets();
        ASSERT_TRUE(PlayToEnd());
        const std::vector<Onset> onsets = Onsets();
        ASSERT_EQ(onsets.size(), 5u);
        std::vector<int> keys;
        for (const Onset& o : onsets) keys.push_back(o.key);
        std::vector<int> ascending = keys;
        std::sort(ascending.begin(), ascending.end());
        std::vector<int> expected;
        for (int index : c.order) expected.push_back(ascending[static_cast<size_t>(index)]);
        EXPECT_EQ(keys, expected) << "the keys in the order they start";
        for (size_t i = 1; i < onsets.size(); ++i) EXPECT_EQ(onsets[i].at - onsets[0].at, 200000u * i) << "onset " << i;
        EXPECT_LT(ascending[1], ascending[2]) << "the lower staff's keys lie below the upper staff's";
        if (CDocManager* manager = AfxGetDocManager()) manager->CloseAllDocuments(TRUE);
        AfxPumpPending();
    }
}

}  // namespace

}  // namespace app_performance

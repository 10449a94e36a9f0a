// What a score sounds like when the program plays it, on the real engine module and the virtual
// clock, read back from the capture: dynamics marks set the velocity of the note under them and of
// the notes after it, and an arpeggio across two staves spreads the notes of both staves.
#include "tests/platform/audio/PlayedSound.h"
#include "tests/platform/display/HeadlessScreen.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/score/model/PartRecords.h"

#include "AppTestSupport.h"
#include "RealEngine.h"

#include "app/program/Kantorel4App.h"
#include "console/mididlg/MidiNewTrackDialog.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "app/program/Kantorel4Doc.h"
#include "playback/PlaybackSettings.h"
#include "res/strings/StringIds.h"
#include "tests/platform/ui/ScriptWindow.h"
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

namespace doctest_pick {
// Selects the track in the dialog's list box (by its item data) as a click would.
inline void PickTrack(CDialog& dlg, int listId, const CMidiTrack* track)
{
    CWnd* list = dlg.GetDlgItem(listId);
    ASSERT_NE(list, nullptr);
    const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
    for (int row = 0; row < count; ++row)
        if (reinterpret_cast<const CMidiTrack*>(list->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(row))) == track) {
            list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(row));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
            return;
        }
    ADD_FAILURE() << "the track is not listed";
}
}  // namespace doctest_pick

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
    // Saved where the test's output stays, to be opened by hand as well.
    std::string Save(const std::string& leaf)
    {
        const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-performance";
        fs::create_directories(dir);
        const fs::path path = dir / leaf;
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
        ASSERT_NO_FATAL_FAILURE(apptest::PlayOnTheSynthesizerIntoTheCapture());
        ASSERT_TRUE(m_script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0));
    }
    void TearDown() override
    {
        if (CMidiPlayback* playback = GetMidiPlayback(false)) playback->Stop();
        m_script.script = nullptr;
        m_script.DestroyWindow();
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

    // The menu command, as the menu sends it to the main window.
    void Command(UINT id)
    {
        AfxGetMainWnd()->SendMessage(WM_COMMAND, id, 0);
        AfxPumpPending();
    }
    // The clock runs on for ms in steps, the messages due taken after each.
    void Run(int ms, int step)
    {
        for (int t = 0; t < ms; t += step) {
            m_clock.Advance(static_cast<uint64_t>(step));
            AfxPumpPending();
        }
    }

    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
    dialogtest::CScriptWnd m_script;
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
    const std::string path = t.Save("dynamics.qsn");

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
        const std::string path = t.Save(std::string("arpeggio-") + c.name + ".qsn");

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

// A MIDI file of one track of notes, 120 a quarter at 120 quarters a minute.
std::vector<unsigned char> TwoNoteFile()
{
    const std::vector<unsigned char> tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    const std::vector<unsigned char> notes = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 80, 0x78, 0x80, 60, 0,
                                              0x8E, 0x08, 0x90, 62, 80, 0x78, 0x80, 62, 0, 0x00, 0xFF, 0x2F, 0x00};
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 120};
    for (const auto* track : {&tempo, &notes}) {
        file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<unsigned char>(track->size())});
        file.insert(file.end(), track->begin(), track->end());
    }
    return file;
}

// A take armed from the Playback menu (the track picked in the record track dialog) and started by
// the space bar: with "Metronome" checked the metronome clicks on channel 10 (the settings' key 42)
// every beat from the lead-in on, the first beat of each bar louder; unchecked it is silent. The
// metronome belongs to takes: playing alone, it stays silent though checked.
TEST_F(AppPerformance, TheMetronomeClicksDuringATakeOnlyWhenChecked)
{
    const std::string path = Path("data/two.mid");
    {
        const std::vector<unsigned char> bytes = TwoNoteFile();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(Open(path));
    CKantorel4Doc* doc = nullptr;
    for (const auto& t : AfxGetDocManager()->GetTemplates())
        for (CDocument* d : t->GetDocuments())
            if (!doc) doc = dynamic_cast<CKantorel4Doc*>(d);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetMidi(), nullptr);
    // A MIDI input chosen in the devices dialog, for the takes from the MIDI input.
    GetMidiPortManager().SetInputMask(0x2);

    struct Case {
        const char* name;
        UINT arm;
        bool metronome;
    };
    const Case cases[] = {
        {"MIDI take, metronome checked", ID_DOC_RECORD, true},
        {"MIDI take, metronome unchecked", ID_DOC_RECORD, false},
        {"playing, metronome checked", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (GetMetronomeOn() != c.metronome) Command(ID_DOC_METRONOME);
        ASSERT_EQ(GetMetronomeOn(), c.metronome);
        CMidiTrack* track = doc->GetMidi()->GetPart(0)->GetTrack(doc->GetMidi()->GetPart(0)->GetTrackCount() - 1);
        m_script.RunWhenUp([&] {
            auto* dlg = dynamic_cast<CMidiNewTrackDialog*>(CWnd::GetActiveWindow());
            if (!dlg) return;
            doctest_pick::PickTrack(*dlg, 2089, track);
            dlg->SendMessage(WM_COMMAND, IDOK);
        });
        if (c.arm) Command(c.arm);
        m_script.script = nullptr;
        ASSERT_EQ(doc->HasRecordTarget(), c.arm != 0);
        Onsets();
        TypeKey(m_display, VK_SPACE);
        ASSERT_EQ(doc->GetMidi()->IsRecording(), c.arm != 0) << "the take did not start";
        // The two bars of lead-in, 4/4 at 120 quarters a minute: 4 s.
        Run(4100, 50);
        if (doc->GetMidi()->IsRecording() || doc->GetMidi()->IsPlaying()) TypeKey(m_display, VK_SPACE);
        ASSERT_FALSE(doc->GetMidi()->IsRecording());
        std::vector<int> clicks;
        for (const Onset& o : Onsets())
            if (o.channel == 10 && o.key == 42) clicks.push_back(o.velocity);
        if (!c.metronome || !c.arm) {
            EXPECT_TRUE(clicks.empty()) << clicks.size() << " clicks";
            continue;
        }
        ASSERT_GE(clicks.size(), 8u);
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(clicks[i], i % 4 == 0 ? 120 : 90) << "click " << i;
    }
}

}  // namespace

}  // namespace app_performance

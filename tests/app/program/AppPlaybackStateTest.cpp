// What the program sends to the MIDI output around the notes, on the real engine module and the
// virtual clock: the channel's bank, program and volume when a score is stepped into its middle
// with the Right key, a bank select before its program change at the start and in the middle of
// a song, and the sustain pedal released at Stop. Read back from the capture file.
#include "tests/midi/convert/Transcription.h"
#include "tests/platform/audio/PlayedSound.h"
#include "tests/TestPaths.h"

#include "DocumentTestSupport.h"
#include "RealEngine.h"

#include "midi/model/chunks/MidiChunk.h"
#include "midi/views/MidiViewBase.h"
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using doctest_support::AppDocument;

constexpr UINT kPlayPause = 32869;
constexpr UINT kStop = 32870;

// A standard MIDI file, format 0, 120 ticks a quarter at 120 quarters a minute, of the events
// (tick, bytes) in the order given.
std::vector<unsigned char> MidiFile(const std::vector<std::pair<int, std::vector<unsigned char>>>& events)
{
    std::vector<unsigned char> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    int last = 0;
    for (const auto& [tick, bytes] : events) {
        int delta = tick - last;
        last = tick;
        std::vector<unsigned char> length = {static_cast<unsigned char>(delta & 0x7F)};
        for (delta >>= 7; delta > 0; delta >>= 7) length.insert(length.begin(), static_cast<unsigned char>(0x80 | (delta & 0x7F)));
        track.insert(track.end(), length.begin(), length.end());
        track.insert(track.end(), bytes.begin(), bytes.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0,
                                       static_cast<unsigned char>(track.size() >> 8), static_cast<unsigned char>(track.size() & 0xFF)};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// A channel message the synthesizer got: status kind (0xB0, 0xC0, 0x90), channel and data bytes.
struct Sent {
    unsigned kind = 0;
    unsigned channel = 0;
    unsigned first = 0;
    unsigned second = 0;
    bool operator==(const Sent&) const = default;
};
void PrintTo(const Sent& s, std::ostream* os)
{
    *os << std::hex << "0x" << s.kind << std::dec << " ch " << s.channel << ": " << s.first << " " << s.second;
}
Sent Control(unsigned controller, unsigned value, unsigned channel = 0) { return {0xB0, channel, controller, value}; }
Sent Program(unsigned program, unsigned channel = 0) { return {0xC0, channel, program, 0}; }

class AppPlaybackState : public AppDocument {
protected:
    void SetUp() override
    {
        SetUiClock(&m_clock);
        AfxSetDisplay(&m_display);
        AppFixture::SetUp();
        ASSERT_TRUE(AppFixture::Start());
        ASSERT_NO_FATAL_FAILURE(apptest::PlayOnTheSynthesizerIntoTheCapture(false));
        m_capture = Path("capture.txt");
        setenv("KANTOREL_MIDI_CAPTURE", m_capture.c_str(), 1);
    }
    void TearDown() override
    {
        AppDocument::TearDown();
        unsetenv("KANTOREL_MIDI_CAPTURE");
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

    // Advances the clock in 10 ms steps, handling what is due after each.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
        }
    }
    void Keys(std::initializer_list<UINT> keys)
    {
        for (UINT key : keys) {
            m_display.InjectKey(key, true);
            m_display.InjectKey(key, false);
        }
        AfxPumpPending();
    }
    void Command(UINT id)
    {
        AfxGetMainWnd()->SendMessage(WM_COMMAND, id);
        AfxPumpPending();
    }
    // The channel messages that reached the output so far, in the order sent.
    std::vector<Sent> Output() const
    {
        std::vector<Sent> out;
        std::ifstream in(m_capture);
        for (std::string line; std::getline(in, line);) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && (m.msg & 0x80) && (m.msg & 0xF0) < 0xF0)
                out.push_back({m.msg & 0xF0, m.msg & 0x0F, m.msg >> 8 & 0x7F, m.msg >> 16 & 0x7F});
        }
        return out;
    }
    // Index of the first note-on of the key at or after from; the end when none.
    static size_t NoteOn(const std::vector<Sent>& out, unsigned key, size_t from = 0)
    {
        for (size_t i = from; i < out.size(); ++i)
            if (out[i].kind == 0x90 && out[i].first == key && out[i].second != 0) return i;
        return out.size();
    }
    // The bank selects and program changes of the channel in [from, to), in order.
    static std::vector<Sent> BankAndProgram(const std::vector<Sent>& out, unsigned channel, size_t from, size_t to)
    {
        std::vector<Sent> found;
        for (size_t i = from; i < to && i < out.size(); ++i)
            if (out[i].channel == channel &&
                (out[i].kind == 0xC0 || (out[i].kind == 0xB0 && (out[i].first == 0 || out[i].first == 32))))
                found.push_back(out[i]);
        return found;
    }
    // The last n messages (all when fewer).
    static std::vector<Sent> Tail(const std::vector<Sent>& sent, size_t n)
    {
        return std::vector<Sent>(sent.end() - static_cast<std::ptrdiff_t>(std::min(n, sent.size())), sent.end());
    }
    // The last value of the channel's controller in [from, to); -1 when none.
    static int LastControl(const std::vector<Sent>& out, unsigned channel, unsigned controller, size_t from, size_t to)
    {
        int value = -1;
        for (size_t i = from; i < to && i < out.size(); ++i)
            if (out[i].channel == channel && out[i].kind == 0xB0 && out[i].first == controller) value = static_cast<int>(out[i].second);
        return value;
    }

    // One channel: bank 1/2, program 10 and volume 80 at the start, a note; bank 3/4, program 20
    // and the sustain pedal in the second bar, a note; two notes in the third bar. Each bank select
    // is controller 0, controller 32, then the program change.
    std::string WriteBanksSong()
    {
        return WriteBytes("banks.mid", MidiFile({
                                           {0, {0xB0, 0, 1}},
                                           {0, {0xB0, 32, 2}},
                                           {0, {0xC0, 10}},
                                           {0, {0xB0, 7, 80}},
                                           {0, {0x90, 60, 90}},
                                           {240, {0x80, 60, 0}},
                                           {480, {0xB0, 0, 3}},
                                           {480, {0xB0, 32, 4}},
                                           {480, {0xC0, 20}},
                                           {480, {0xB0, 64, 127}},
                                           {480, {0x90, 62, 90}},
                                           {720, {0x80, 62, 0}},
                                           {960, {0x90, 64, 90}},
                                           {1080, {0x80, 64, 0}},
                                           {1200, {0x90, 65, 90}},
                                           {1320, {0x80, 65, 0}},
                                       }));
    }

    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
    std::string m_capture;
};

// A score of four bars of quarters whose first bar sets program 10 and volume 80 and whose second
// bar selects bank 3/4, program 20 and volume 60: played with the space bar and stepped with Right
// twice at once from the first bar into the third, the synthesizer has bank 3/4 (coarse, then
// fine, then the program), program 20 and volume 60 when the third bar's first note sounds.
TEST_F(AppPlaybackState, AScoreSteppedIntoItsMiddlePlaysWithTheBankProgramAndVolumeSetBefore)
{
    transcription_test::Transcription t;
    std::vector<std::pair<int, std::vector<unsigned char>>> notes;
    const std::vector<unsigned char> keys = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86};
    for (size_t k = 0; k < keys.size(); ++k) {
        notes.push_back({static_cast<int>(k) * 120, {0x90, keys[k], 90}});
        notes.push_back({static_cast<int>(k) * 120 + 60, {0x80, keys[k], 0}});
    }
    ASSERT_TRUE(t.Read(MidiFile(notes)));
    ASSERT_TRUE(t.Convert());
    const std::vector<BYTE> bytes = part_records::SaveScore(t.score);
    const std::string path = WriteBytes("steps.qsn", std::vector<unsigned char>(bytes.begin(), bytes.end()));

    CKantorel4Doc* doc = nullptr;
    {
        // Loaded without the progress window, whose timers the stopped clock would never run.
        CQuietLoadScope quiet;
        doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(path.c_str()));
    }
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetScore(), nullptr);
    CSystemManager* grid = doc->GetScore()->GetPart(0)->GetGrid();
    ASSERT_GE(grid->GetSystemCount(), 4);
    COperationTransaction& edit = *doc->GetTransaction();
    CMeasure* first = grid->GetSystem(0)->GetMeasure(0);
    CMeasure* second = grid->GetSystem(1)->GetMeasure(0);
    ASSERT_NE(InsertProgramChangeChunk(&edit, first, edit.NewObjectId(), 0, 0, 10), nullptr);
    ASSERT_NE(InsertControlChunk(&edit, first, edit.NewObjectId(), 0, 0, 7, 80 << 7), nullptr);
    ASSERT_NE(InsertControlChunk(&edit, second, edit.NewObjectId(), 0, 0, 0, 3 << 7 | 4), nullptr);
    ASSERT_NE(InsertProgramChangeChunk(&edit, second, edit.NewObjectId(), 0, 0, 20), nullptr);
    ASSERT_NE(InsertControlChunk(&edit, second, edit.NewObjectId(), 0, 0, 7, 60 << 7), nullptr);
    CView* view = nullptr;
    for (CView* v : doc->GetViews())
        if (dynamic_cast<CKantorel4View*>(v)) view = v;
    ASSERT_NE(view, nullptr);
    view->SetFocus();
    AfxPumpPending();

    Keys({VK_SPACE});
    Run(300);
    ASSERT_TRUE(doc->GetMidi()->IsPlaying());
    Keys({VK_RIGHT, VK_RIGHT});
    Run(400);
    Command(kStop);

    const std::vector<Sent> out = Output();
    const size_t third = NoteOn(out, 74);
    ASSERT_LT(third, out.size()) << "the third bar's first note sounded";
    const unsigned channel = out[third].channel;
    // What the channel got since the notes of the first bar were silenced for the step.
    size_t restart = 0;
    for (size_t i = 0; i < third; ++i)
        if (out[i].kind == 0xB0 && out[i].first == 123 && out[i].channel == channel) restart = i;
    ASSERT_GT(restart, 0u) << "the step stopped the first bar's notes";
    EXPECT_EQ(NoteOn(out, 67, restart), out.size()) << "the second bar did not sound";
    const std::vector<Sent> state = BankAndProgram(out, channel, restart, third);
    EXPECT_EQ(Tail(state, 3), (std::vector<Sent> {Control(0, 3, channel), Control(32, 4, channel), Program(20, channel)}));
    EXPECT_EQ(LastControl(out, channel, 7, restart, third), 60);
}

// A song whose channel selects bank 1/2 with program 10 at its start and bank 3/4 with program 20
// and the sustain pedal in its second bar, each as controller 0, controller 32, program change:
// played from the Playback menu and stopped there, the synthesizer gets each bank select before
// its program change, at the start and in the middle, and the pedal released at the stop.
TEST_F(AppPlaybackState, ASongSendsEachBankBeforeItsProgramAndStopReleasesThePedal)
{
    const std::string path = WriteBanksSong();
    auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetMidi(), nullptr);

    Command(kPlayPause);
    Run(2500);
    ASSERT_TRUE(doc->GetMidi()->IsPlaying());
    const size_t before = Output().size();
    Command(kStop);
    EXPECT_FALSE(doc->GetMidi()->IsPlaying());

    const std::vector<Sent> out = Output();
    const size_t start = NoteOn(out, 60);
    const size_t middle = NoteOn(out, 62);
    ASSERT_LT(middle, out.size());
    struct Row {
        const char* where;
        size_t from;
        size_t to;
        std::vector<Sent> last;  // the tail of the bank selects and program changes there
    } rows[] = {
        {"at the start", 0, start, {Control(0, 1), Control(32, 2), Program(10)}},
        {"in the middle", start, middle, {Control(0, 3), Control(32, 4), Program(20)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        EXPECT_EQ(Tail(BankAndProgram(out, 0, row.from, row.to), row.last.size()), row.last);
    }
    EXPECT_EQ(LastControl(out, 0, 64, 0, before), 127) << "the pedal was down when Stop came";
    EXPECT_EQ(LastControl(out, 0, 64, before, out.size()), 0) << "Stop released it";
}

// The same song started for the first time from a click in the middle of its third bar: the
// synthesizer has the bank, program and volume of the bars before when the first note sounds.
TEST_F(AppPlaybackState, ASongStartedFromAClickInItsMiddleSoundsWithTheStateSetBefore)
{
    auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(WriteBanksSong().c_str()));
    ASSERT_NE(doc, nullptr);
    CMidiViewBase* view = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* midi = dynamic_cast<CMidiViewBase*>(v)) view = midi;
    ASSERT_NE(view, nullptr);
    CRect client;
    view->GetClientRect(&client);
    CPoint at(view->UnitsToPoint(1020, 0).x, client.CenterPoint().y);
    view->ClientToScreen(&at);
    m_display.InjectClick(at);
    AfxPumpPending();
    const int cursor = doc->GetMidi()->GetPlayCursor();
    ASSERT_GT(cursor, 960);
    ASSERT_LT(cursor, 1200);

    Command(kPlayPause);
    Run(1500);
    Command(kStop);

    const std::vector<Sent> out = Output();
    const size_t note = NoteOn(out, 65);
    ASSERT_LT(note, out.size());
    EXPECT_EQ(NoteOn(out, 64), out.size()) << "play started after the bar's first note";
    EXPECT_EQ(Tail(BankAndProgram(out, 0, 0, note), 3), (std::vector<Sent> {Control(0, 3), Control(32, 4), Program(20)}));
    EXPECT_EQ(LastControl(out, 0, 7, 0, note), 80);
}

}  // namespace

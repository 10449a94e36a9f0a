// Two bar commands of the score menus in the program on the headless display: "Apply auto spacing
// in selected measures" after Edit > Select All (Ctrl+A) spreads the crowded events of every bar,
// and "Lock to Time Signature" switches every bar between its time signature's length and its
// content's length, in the score and in its MIDI systems, so that playback follows at once (read
// from the capture on the virtual clock).
#include "HeadlessProgram.h"
#include "RealEngine.h"

#include "tests/platform/audio/PlayedSound.h"
#include "tests/render/layout/WholeScore.h"

#include "midi/model/MidiSystem.h"
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "res/strings/StringIds.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "ui/palettebar/PaletteManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr UINT kCmdApplyAutoSpacing = 63545;
constexpr UINT kCmdLockToTimeSignature = 32770;
constexpr const char* kSelectAllFirst = "Please use EDIT > Select All. Then apply.";

// Two 4/4 bars on four staves; the first staff's bars hold quarters of the keys at the positions.
std::vector<BYTE> Bars(const std::vector<std::vector<std::pair<int, int>>>& bars)
{
    CScoreModelDocumentData document;
    CScore score;
    if (!whole_score::LoadPlainGrid(score, document, static_cast<int>(bars.size()))) return {};
    CPart* part = score.GetPart(0);
    CSystemManager* g = part->GetGrid();
    DWORD id = 900000;
    for (size_t j = 0; j < bars.size(); ++j) {
        CMeasure& m = *g->GetSystem(static_cast<int>(j))->GetMeasure(0);
        for (const auto& [position, step] : bars[j]) {
            auto event = std::make_unique<CVerticalEventChunk>(id++);
            event->SetPosition(position);
            auto* added = static_cast<CVerticalEventChunk*>(m.AddChunk(std::move(event)));
            int slot = 0;
            auto* stem = static_cast<CStemChunk*>(added->AddDurationChunk(std::make_unique<CStemChunk>(id++, 4, 0), slot));
            stem->AddNote(std::make_unique<CNoteChunk>(id++, 0x80000 | step, 0));
        }
    }
    part->RelinkKeysAndClefs();
    part->RecalcTimes();
    return part_records::SaveScore(score);
}

class AppBarCommands : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_program.reset();
        GetPaletteManager().Reset();
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    void Open(const std::vector<BYTE>& bytes)
    {
        ASSERT_FALSE(bytes.empty());
        m_program.reset();
        static int count = 0;
        if (m_dir.empty()) m_dir = fs::temp_directory_path() / ("kbars-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        const std::string path = (m_dir / "data" / "bars.qsn").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        GetPaletteManager().Reset();
        CMessageBoxService::Instance().ClearShown();
        m_program = std::make_unique<CHeadlessProgram>(m_dir / "program");
        ASSERT_TRUE(m_program->Open(path, CSize(1000, 750)));
        AfxPumpPending();
    }

    CSystemManager& Grid()
    {
        auto* doc = dynamic_cast<IScoreViewDocument*>(m_program->View()->GetDocument());
        return *doc->GetScorePtr()->GetPart(0)->GetGrid();
    }
    // A menu command, as the main window receives it from its menu.
    void Command(UINT id) { AfxGetMainWnd()->SendMessage(WM_COMMAND, id, 0); }
    static bool Shown(const char* text)
    {
        for (const CString& shown : apptest::ShownTexts())
            if (shown == text) return true;
        return false;
    }

    // The positions of the first staff's events, bar by bar.
    std::vector<std::vector<int>> Positions()
    {
        std::vector<std::vector<int>> out;
        for (int j = 0; j < Grid().GetSystemCount(); ++j) {
            out.emplace_back();
            const CMeasure& m = *Grid().GetSystem(j)->GetMeasure(0);
            for (CMeasureChunk* c = m.FindFirstChunk(TAG_VERT); c; c = m.FindNextChunk(c, TAG_VERT)) out.back().push_back(c->GetPosition());
        }
        return out;
    }

    fs::path m_dir;
    std::unique_ptr<CHeadlessProgram> m_program;
};

// Positions of the treble staff: the bottom line E4 is 0x8000, one step each.
constexpr int kG4 = 0x8002, kA4 = 0x8003, kB4 = 0x8004, kC5 = 0x8005;

// Four quarters crowded into the first eighth of each bar.
const std::vector<std::vector<std::pair<int, int>>> kCrowded = {
    {{0x200, kG4}, {0x400, kA4}, {0x600, kB4}, {0x800, kC5}},
    {{0x200, kC5}, {0x400, kB4}, {0x600, kA4}, {0x800, kG4}},
};

// Without Select All the command only asks for it; after it every bar's quarters stand apart at
// equal distances over the bar, in one step that Undo takes back.
TEST_F(AppBarCommands, AutoSpacingAfterSelectAllSpreadsEveryBar)
{
    const std::vector<std::vector<int>> crowded = {{0x200, 0x400, 0x600, 0x800}, {0x200, 0x400, 0x600, 0x800}};
    struct Row {
        const char* name;
        bool selectAll;
    };
    for (const Row& row : {Row{"without Select All", false}, Row{"after Select All", true}}) {
        SCOPED_TRACE(row.name);
        Open(Bars(kCrowded));
        ASSERT_EQ(Positions(), crowded);
        if (row.selectAll) m_program->Key('A', false, true);
        Command(kCmdApplyAutoSpacing);
        EXPECT_EQ(Shown(kSelectAllFirst), !row.selectAll);
        const std::vector<std::vector<int>> after = Positions();
        if (!row.selectAll) {
            EXPECT_EQ(after, crowded);
            continue;
        }
        ASSERT_EQ(after.size(), 2u);
        for (const std::vector<int>& bar : after) {
            ASSERT_EQ(bar.size(), 4u);
            const int gap = bar[1] - bar[0];
            EXPECT_GT(gap, 0x1000) << "the quarters still stand crowded";
            for (size_t i = 2; i < bar.size(); ++i) EXPECT_NEAR(bar[i] - bar[i - 1], gap, 2) << i;
            EXPECT_LT(bar.back(), 0x8000);
        }
        EXPECT_TRUE(m_program->View()->GetDocument()->IsModified());
        m_program->Key('Z', false, true);
        EXPECT_EQ(Positions(), crowded);
    }
}

// The program with the engine module on the virtual clock; the score's staves sound on the built-in
// synthesizer, whose sends the capture keeps.
class AppBarPlayback : public AppBarCommands {
protected:
    void TearDown() override
    {
        AppBarCommands::TearDown();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
    }
    // After the score opened: its load waits on the real clock behind the progress dialog.
    void StartSound()
    {
        SetUiClock(&m_clock);
        ASSERT_NO_FATAL_FAILURE(apptest::PlayOnTheSynthesizerIntoTheCapture());
    }
    // Plays the score from its start to its end; the note-ons' keys with their times in ms from
    // the first.
    std::vector<std::pair<int, long long>> Play()
    {
        audio::TakeMidiCapture();
        Command(ID_DOC_REWIND);
        Command(ID_DOC_PLAY_PAUSE);
        AfxPumpPending();
        for (int t = 0; t < 20000; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
            if (t > 100 && !GetMidiPlayback(true)->IsRunning()) break;
        }
        std::vector<std::pair<int, long long>> onsets;
        for (const std::string& line : audio::TakeMidiCapture()) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn())
                onsets.emplace_back(static_cast<int>(m.msg >> 8 & 0x7F), static_cast<long long>(m.scheduled));
        }
        const long long first = onsets.empty() ? 0 : onsets[0].second;
        for (auto& onset : onsets) onset.second = (onset.second - first) / 1000;
        return onsets;
    }

    CVirtualClock m_clock;
};

// A first bar holding two quarters and a second holding one, at 120 quarters a minute: locked to
// its 4/4 the first bar lasts two seconds; played as written, one. Each use of the command turns
// the other way, and every bar and its MIDI system agree on it.
TEST_F(AppBarPlayback, LockToTimeSignatureSwitchesWhatTheBarsLast)
{
    Open(Bars({{{0x800, kG4}, {0x4800, kA4}}, {{0x800, kB4}}}));
    StartSound();
    struct Row {
        const char* name;
        bool toggle;
        bool locked;
        long long secondBarMs;
    };
    const Row rows[] = {
        {"as opened", false, true, 2000},
        {"played as written", true, false, 1000},
        {"locked again", true, true, 2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.toggle) Command(kCmdLockToTimeSignature);
        for (int j = 0; j < Grid().GetSystemCount(); ++j) {
            const CSystem* bar = Grid().GetSystem(j);
            const auto* system = dynamic_cast<const CMidiSystem*>(bar->GetMidiObject());
            ASSERT_NE(system, nullptr) << j;
            EXPECT_EQ(bar->IsLockedToTimeSignature(), row.locked) << j;
            EXPECT_EQ(system->GetUseTimeSignature(), row.locked) << j;
        }
        const std::vector<std::pair<int, long long>> expected = {{67, 0}, {69, 500}, {71, row.secondBarMs}};
        const std::vector<std::pair<int, long long>> played = Play();
        ASSERT_EQ(played.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(played[i].first, expected[i].first) << i;
            EXPECT_NEAR(played[i].second, expected[i].second, 10) << i;
        }
    }
}

}  // namespace

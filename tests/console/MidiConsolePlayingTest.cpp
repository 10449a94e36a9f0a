// The playback console over a song that plays on the engine module and the virtual clock: the
// position thumb's seek, the tempo thumb, Default and the strips' edits while playing, as the
// capture device sees them.
#include "console/MidiConsole.h"
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/audio/AudioTest.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/sys/Clock.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WinThread.h"
#include "playback/PlayHints.h"
#include "tests/app/settings/TestConfig.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/playback/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef KANTOREL_ENGINE_MODULE

namespace console_playing {

using namespace console_ids;
namespace sc = strip_columns;

// A document that passes the player's updates to the console as the program's document does: the
// time hint of every period moves the position, every code reaches the console.
class CPlayedDoc : public CDocument, public midi_test::TestMidiDocument {
public:
    ~CPlayedDoc() override
    {
        if (MidiConsoleShows(&song))
            CloseMidiConsole();
    }
    BOOL IsModified() override { return FALSE; }
    void SetModifiedFlag(BOOL) override {}
    void UpdateMidiViews(int code, const CMidiHint*) override { RefreshConsoles(code); }
    void RefreshConsoles(int code) override
    {
        if (!MidiConsoleShows(&song))
            return;
        if (code == MIDI_HINT_PLAY_TIME) {
            ++periods;
            UpdateMidiConsolePosition(&song);
        }
        UpdateMidiConsole(static_cast<CDocument*>(this), code);
    }
    int periods = 0;
};

// A short message the capture device saw, with the time the engine scheduled it for.
struct Sent {
    unsigned long long scheduled;
    DWORD msg;
};

constexpr DWORD kAllNotesOff = 0x7B << 8;  // controller 123, value 0 (the channel's status added)

class MidiConsolePlayingTest : public ConfigFolderTest {
protected:
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        ASSERT_TRUE(UseSourceResources());
        BuildApplicationPreferencesSchema(props, {});
        RegisterApplicationHiddenSettings(props, {});
        props.RestoreAllDefaults();
        // No metronome clicks and no lead-in: only the song's own messages go out.
        props.SetHiddenBool(1431, false);
        props.SetHiddenInt(1441, 0);
        SetApplicationProperties(&props);
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        AfxRegisterControlClasses();
        audio::SetAudioOutputForTests("null");
        audio::AddTestMidiOut("Console Out");
        ASSERT_TRUE(playback_test::LoadEngineForPlayback());
        const int port = playback_test::EnginePortNamed("Console Out");
        ASSERT_GT(port, 0);
        GetMidiPortManager().SetOutputMask(EngineDeviceBit(port - 1));
        audio::StartMidiCapture();
    }
    void TearDown() override
    {
        CloseMidiConsole();
        doc.reset();
        AfxPumpPending();
        RemoveMidiOutputs();
        playback_test::UnloadEngineForPlayback();
        audio::RemoveTestDevices();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        ConfigFolderTest::TearDown();
    }

    // Two tracks of eight 4/4 bars with a quarter note on every beat: the first on channel 0 with
    // key 60 + bar, the second on channel 1 with key 80 + bar. The console opens on the song.
    CMidiConsole* OpenOnSong()
    {
        CMidi& song = doc->song;
        CMidiPart* part = doc->AddPart(2, 8);
        for (int t = 0; t < 2; ++t) {
            CMidiInstrument* instrument = song.CreateInstrumentForChannel(t);
            for (int bar = 0; bar < 8; ++bar)
                for (int beat = 0; beat < 4; ++beat) {
                    auto note = std::make_unique<CMidiNote>(song.NewObjectId(), 60 + 20 * t + bar, 90, beat * 120, 100);
                    note->SetNoteInstrument(instrument);
                    part->GetTrack(1 + t)->GetMeasureByIndex(bar)->AddEvent(std::move(note));
                }
        }
        EXPECT_TRUE(ToggleMidiConsole(&song));
        AfxPumpPending();
        return CMidiConsole::GetCurrent();
    }
    CMidiPlayer* Player() { return CMidiPlayer::Of(doc->song); }
    // Advances the clock in steps, handling the engine's notices after each.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            clock.Advance(10);
            AfxPumpPending();
        }
    }
    // Advances the clock until the console got `target` period updates in all.
    void RunUntilPeriods(int target)
    {
        for (int i = 0; i < 10000 && doc->periods < target; ++i) {
            clock.Advance(1);
            AfxPumpPending();
        }
        ASSERT_EQ(doc->periods, target);
    }
    // The short messages captured since the last call.
    static std::vector<Sent> Taken()
    {
        std::vector<Sent> out;
        for (const std::string& line : audio::TakeMidiCapture()) {
            Sent s{};
            unsigned msg = 0;
            if (std::sscanf(line.c_str(), "out port=%*u scheduled=%llu sent=%*u msg=%x", &s.scheduled, &msg) == 2) {
                s.msg = msg;
                out.push_back(s);
            }
        }
        return out;
    }
    static std::vector<Sent> NoteOns(const std::vector<Sent>& sent, int channel)
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if ((s.msg & 0xFF) == (0x90u | static_cast<DWORD>(channel)) && (s.msg >> 16 & 0x7F) != 0)
                out.push_back(s);
        return out;
    }
    static bool Has(const std::vector<Sent>& sent, DWORD msg)
    {
        for (const Sent& s : sent)
            if (s.msg == msg)
                return true;
        return false;
    }
    CString Text(CWnd& console, UINT id)
    {
        CString s;
        console.GetDlgItemText(static_cast<int>(id), s);
        return s;
    }

    CWinApp app;
    IPropertiesOwner props;
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    std::unique_ptr<CPlayedDoc> doc = std::make_unique<CPlayedDoc>();
};

TEST_F(MidiConsolePlayingTest, ThePositionThumbSeeksOnReleaseAndTheNextTwoPeriodsAreSkipped)
{
    CMidiConsole* console = OpenOnSong();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(doc->song.StartPlayback());
    Run(700);
    CMidiPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    ASSERT_GT(console->GetPositionBar().GetPos(), 0);
    // Dragging relabels only: the bar stays and the song plays on from where it was.
    console->OnPositionScroll(SB_THUMBTRACK, 4 * 480);
    const int held = console->GetPositionBar().GetPos();
    EXPECT_EQ(Text(*console, kPositionValue), "5:1");
    Run(200);
    EXPECT_EQ(console->GetPositionBar().GetPos(), held);
    EXPECT_EQ(Text(*console, kPositionValue), "5:1");
    EXPECT_LT(player->GetScorePosition(), 480);
    // The release seeks: bar 5 sounds next.
    Taken();
    console->OnPositionScroll(SB_THUMBPOSITION, 4 * 480);
    EXPECT_FALSE(console->IsThumbDragging());
    EXPECT_EQ(console->GetPositionBar().GetPos(), 4 * 480);
    EXPECT_GE(player->GetScorePosition(), 4 * 480);
    // The two periods after the release leave the bar where the thumb was let go (the seek's own
    // reports do not count); the next one moves it.
    EXPECT_EQ(CMidiConsole::GetSkipCount(), 2);
    RunUntilPeriods(doc->periods + 2);
    EXPECT_EQ(console->GetPositionBar().GetPos(), 4 * 480);
    EXPECT_EQ(CMidiConsole::GetSkipCount(), 0);
    Run(100);
    RunUntilPeriods(doc->periods + 1);
    EXPECT_GT(console->GetPositionBar().GetPos(), 4 * 480);
    EXPECT_EQ(console->GetPositionBar().GetPos(), player->GetScorePosition());
    const std::vector<Sent> first = NoteOns(Taken(), 0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().msg >> 8 & 0x7F, 64u);
    EXPECT_TRUE(doc->song.IsPlaying());
}

TEST_F(MidiConsolePlayingTest, TempoThumbTrackingReachesThePlayerAsItMoves)
{
    CMidiConsole* console = OpenOnSong();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(doc->song.StartPlayback());
    Run(300);
    const struct {
        int bpm;
        const char* label;
    } steps[] = {{60, " 60"}, {240, "240"}};
    for (const auto& step : steps) {
        console->OnTempoScroll(SB_THUMBTRACK, step.bpm);
        EXPECT_EQ(Player()->GetTempoMicroseconds(), 60000000 / step.bpm) << step.bpm;
        EXPECT_EQ(Text(*console, kTempoValue), step.label);
        EXPECT_EQ(console->GetTempoBar().GetPos(), step.bpm);
    }
    // The engine plays on at 240 quarters a minute: a beat every 250 ms.
    Run(200);
    Taken();
    Run(1500);
    const std::vector<Sent> beats = NoteOns(Taken(), 0);
    ASSERT_GE(beats.size(), 4u);
    for (size_t i = 1; i < beats.size(); ++i)
        EXPECT_EQ(beats[i].scheduled - beats[i - 1].scheduled, 250000u) << i;
}

TEST_F(MidiConsolePlayingTest, DefaultResetsTheSongsTempoAndStatesAndPlaysOn)
{
    CMidiConsole* console = OpenOnSong();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(doc->song.StartPlayback());
    Run(300);
    console->OnTempoScroll(SB_THUMBPOSITION, 200);
    ASSERT_EQ(Player()->GetTempoMicroseconds(), 300000);
    CTrPlStrip* strip = console->GetTrackPanel().GetStrip(0);
    strip->OnCommand(sc::kColVolume, SB_THUMBPOSITION, 30, true);
    Taken();
    console->SendMessage(WM_COMMAND, MAKEWPARAM(kDefault, BN_CLICKED),
                         reinterpret_cast<LPARAM>(console->GetDlgItem(kDefault)->GetSafeHwnd()));
    AfxPumpPending();
    // The song's tempo again, playing on.
    EXPECT_TRUE(doc->song.IsPlaying());
    EXPECT_FALSE(Player()->IsTempoOverridden());
    EXPECT_EQ(Player()->GetTempoMicroseconds(), 500000);
    EXPECT_EQ(Text(*console, kTempoValue), "120");
    // The instruments' states went out again: program and volume on both channels.
    Run(50);
    const std::vector<Sent> sent = Taken();
    for (DWORD channel : {0u, 1u}) {
        bool program = false;
        bool volume = false;
        for (const Sent& s : sent) {
            program = program || (s.msg & 0xFF) == (0xC0u | channel);
            volume = volume || (s.msg & 0xFFFF) == ((7u << 8) | 0xB0u | channel);
        }
        EXPECT_TRUE(program) << channel;
        EXPECT_TRUE(volume) << channel;
    }
    // Each instrument on a channel of its own on the selected port.
    CMidiInstrument* a = console->GetTrackPanel().GetStrip(0)->GetInstrument();
    CMidiInstrument* b = console->GetTrackPanel().GetStrip(1)->GetInstrument();
    EXPECT_FALSE(a->SameChannelAndPort(b));
    Run(1000);
    EXPECT_FALSE(NoteOns(Taken(), a->GetChannel()).empty());
}

TEST_F(MidiConsolePlayingTest, StripEditsWhilePlayingAreSentAndNotRecorded)
{
    CMidiConsole* console = OpenOnSong();
    ASSERT_NE(console, nullptr);
    CTrPlDlg& panel = console->GetTrackPanel();
    ASSERT_EQ(panel.GetStripCount(), 2);
    CTrPlStrip* first = panel.GetStrip(0);
    CTrPlStrip* second = panel.GetStrip(1);
    const DWORD a = first->GetInstrument()->GetChannel();
    const DWORD b = second->GetInstrument()->GetChannel();
    ASSERT_NE(a, b);
    ASSERT_TRUE(doc->song.StartPlayback());
    Run(300);
    Taken();

    // Volume and pan: controllers 7 and 10 at once, no undo step.
    first->OnCommand(sc::kColVolume, SB_THUMBTRACK, 90, true);
    first->OnCommand(sc::kColPan, SB_THUMBPOSITION, 20, true);
    Run(20);
    std::vector<Sent> sent = Taken();
    EXPECT_TRUE(Has(sent, 0xB0u | a | 7u << 8 | 90u << 16));
    EXPECT_TRUE(Has(sent, 0xB0u | a | 10u << 8 | 20u << 16));
    EXPECT_EQ(first->GetInstrument()->GetVolume(), 90);
    EXPECT_EQ(first->GetInstrument()->GetPan(), 20);

    // Each row: the box clicked, its state, which channels fall silent (all notes off) and which sound.
    struct Row {
        const char* what;
        CTrPlStrip* strip;
        int column;
        bool checked;
        std::vector<DWORD> silenced;
        std::vector<DWORD> sounding;
    };
    const Row rows[] = {
        {"mute the first", first, sc::kColMute, true, {a}, {b}},
        {"unmute it", first, sc::kColMute, false, {}, {a, b}},
        {"solo the second", second, sc::kColSolo, true, {a}, {b}},
        {"solo off", second, sc::kColSolo, false, {}, {a, b}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto& box = row.column == sc::kColMute ? row.strip->MuteBox() : row.strip->SoloBox();
        box.SetChecked(row.checked ? TRUE : FALSE);
        row.strip->OnCommand(row.column, BN_CLICKED, 0, true);
        Run(20);
        sent = Taken();
        for (DWORD channel : row.silenced)
            EXPECT_TRUE(Has(sent, 0xB0u | channel | kAllNotesOff)) << channel;
        Run(1000);
        sent = Taken();
        for (DWORD channel : {a, b}) {
            const bool sounds = std::find(row.sounding.begin(), row.sounding.end(), channel) != row.sounding.end();
            EXPECT_EQ(!NoteOns(sent, static_cast<int>(channel)).empty(), sounds) << channel;
        }
    }
    EXPECT_EQ(doc->history.GetCount(), 0u);
    EXPECT_TRUE(doc->song.IsPlaying());
}

}  // namespace console_playing

#endif

// A drum-kit take on the real engine module and the virtual clock: key messages handed to the kit's
// filter sound on the drum channel at once and come back through the engine's record buffer as
// notes of the song's percussion instrument, at the ticks the clock had when the keys went down
// and up. The keypad window of a step take opens and closes with it.
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"
#include "playback/RecordInputWindows.h"
#include "playback/VirtualDrumKit.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/audio/AudioTest.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "platform/ui/WinThread.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/playback/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef KANTOREL_ENGINE_MODULE

namespace drum_kit_take_test {

// The recording settings (nothing on) and the drum kit's default keys.
class Settings : public playback_test::RecordSettings {
public:
    Settings()
    {
        for (int n = 0; n < 128; ++n) AddDword(PROP_DRUM_KIT_KEY_FIRST + n, false, CVirtualDrumKit::GetDefaultDrumKey(n));
    }
};

class TakeDocument : public midi_test::TestMidiDocument {
public:
    void OnRecordingEnded() override { ++takesEnded; }
    int takesEnded = 0;
};

using Note = playback_test::TakenNote;
using playback_test::NotesOf;

class DrumKitTakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&m_display);
        SetUiClock(&m_clock);
        SetApplicationProperties(&m_settings);
        audio::SetAudioOutputForTests("null");
        audio::AddTestMidiOut("Take Out");
        ASSERT_TRUE(playback_test::LoadEngineForPlayback());
        CMidiPortManager& ports = GetMidiPortManager();
        m_port = playback_test::EnginePortNamed("Take Out");
        ASSERT_GT(m_port, 0);
        ports.SetOutputMask(EngineDeviceBit(m_port - 1));
        InstallRecordInputWindows();
        m_doc.AddPart(2, 4);
        audio::StartMidiCapture();
    }
    void TearDown() override
    {
        RemoveRecordInputWindows();
        DeleteVirtualDrumKit();
        DeleteMidiPlayback();
        AfxPumpPending();
        DeleteMidiPortManager();
        UnloadEngineLibrary();
        SetMidiPlayerFactory(nullptr);
        audio::RemoveTestDevices();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        SetApplicationProperties(nullptr);
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

    CMidiTrack* Track(int index) { return m_doc.song.GetPart(0)->GetTrack(index); }
    CMidiPlayer& Player() { return *CMidiPlayer::Of(m_doc.song); }
    CMidiRecorder& Recorder() { return *Player().CreateRecorder(); }
    CMidiPlayback& Window() { return *GetMidiPlayback(false); }

    bool Record(int mode)
    {
        Recorder().SetSingleTarget(Track(1));
        Window().Attach(&Player());
        return Window().StartRecording(mode);
    }
    // Advances the clock to ms after the start, handling the engine's notices on the way.
    void RunTo(uint64_t ms)
    {
        while (m_clock.NowUs() < m_start + ms * 1000) {
            m_clock.Advance(5);
            AfxPumpPending();
        }
    }
    // A key message as the keyboard posts it, through the kit's filter.
    bool Key(UINT message, UINT key)
    {
        MSG msg {};
        msg.message = message;
        msg.wParam = key;
        msg.lParam = message == WM_KEYUP ? static_cast<LPARAM>(0xC0000001u) : 1;
        CVirtualDrumKit* kit = FindVirtualDrumKit();
        return kit && kit->FilterKeyMessage(&msg);
    }
    // The note messages the capture saw, as (channel, status kind, key).
    static std::vector<std::string> CapturedNotes()
    {
        std::vector<std::string> notes;
        for (const std::string& line : audio::TakeMidiCapture()) {
            unsigned msg = 0;
            if (std::sscanf(line.c_str(), "out port=%*u scheduled=%*u sent=%*u msg=%x", &msg) != 1) continue;
            const unsigned kind = msg & 0xF0;
            if (kind != 0x90 && kind != 0x80) continue;
            notes.push_back("ch" + std::to_string((msg & 0x0F) + 1) + (kind == 0x90 ? " on " : " off ") + std::to_string(msg >> 8 & 0x7F));
        }
        return notes;
    }

    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
    Settings m_settings;
    TakeDocument m_doc;
    int m_port = 0;
    uint64_t m_start = 0;
};

// Z, X and C during a take at 120 quarters a minute (a tick is 1/240 s): three notes of the
// percussion instrument at the ticks of the presses, as long as the keys were held; each sounded on
// channel 10 when its key went down and up. Space is not the kit's.
TEST_F(DrumKitTakeTest, KeysOfATakeBecomeNotesAtTheirTimes)
{
    m_start = m_clock.NowUs();
    ASSERT_TRUE(Record(MIDI_RECORD_DRUM_KIT));
    ASSERT_NE(FindVirtualDrumKit(), nullptr);
    EXPECT_TRUE(FindVirtualDrumKit()->IsActive());
    const struct {
        UINT key;
        uint64_t downMs, upMs;
    } presses[] = {{'Z', 500, 750}, {'X', 1000, 1250}, {'C', 1500, 1625}};
    for (const auto& press : presses) {
        RunTo(press.downMs);
        EXPECT_TRUE(Key(WM_KEYDOWN, press.key));
        RunTo(press.upMs);
        EXPECT_TRUE(Key(WM_KEYUP, press.key));
    }
    EXPECT_FALSE(Key(WM_KEYDOWN, VK_SPACE));
    EXPECT_FALSE(Key(WM_KEYUP, VK_SPACE));
    RunTo(2000);
    Window().Stop();
    AfxPumpPending();
    EXPECT_FALSE(FindVirtualDrumKit()->IsActive());
    EXPECT_EQ(m_doc.takesEnded, 1);
    EXPECT_EQ(m_doc.history.GetUndoLabelId(), MIDI_RECORD_LABEL_DRUM_KIT);
    EXPECT_EQ(NotesOf(Track(1)), (std::vector<Note> {{120, 35, 60, 85}, {240, 36, 60, 85}, {360, 38, 30, 85}}));
    const CMidiTrackEvent* first = Track(1)->GetFirstMeasure()->GetEvent(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(m_doc.instruments.IsPercussionInstrument(first->GetInstrument()));
    EXPECT_EQ(CapturedNotes(), (std::vector<std::string> {"ch10 on 35", "ch10 off 35", "ch10 on 36", "ch10 off 36",
                                                          "ch10 on 38", "ch10 off 38"}));
    // After the take the keys are no longer the kit's.
    EXPECT_FALSE(Key(WM_KEYDOWN, 'Z'));
}

// A step take opens the keypad window; its commands reach that take's recorder; the window hides
// when the take ends and is kept for the next one.
TEST_F(DrumKitTakeTest, StepTakeOpensTheKeypadWindowForItsRecorder)
{
    GetMidiPortManager().SetInputMask(0x2);
    ASSERT_TRUE(Record(MIDI_RECORD_STEP));
    CRecordInputWindows* inputs = GetRecordInputWindows();
    ASSERT_NE(inputs, nullptr);
    CStepRecWnd* keypad = inputs->GetStepKeypad();
    ASSERT_NE(keypad, nullptr);
    EXPECT_TRUE(keypad->IsWindowVisible());
    EXPECT_EQ(FindStepRecordTarget(), inputs);
    SendStepCommand(keypad, 319);  // eighths
    EXPECT_EQ(Recorder().GetStepDenominator(), 2);
    MSG right {};
    right.message = WM_KEYDOWN;
    right.wParam = VK_RIGHT;
    EXPECT_TRUE(HandleStepKeypadMessage(&right));
    Window().Stop();
    AfxPumpPending();
    EXPECT_EQ(inputs->GetStepKeypad(), nullptr);
    ASSERT_NE(inputs->GetKeypadWindow(), nullptr);
    EXPECT_FALSE(inputs->GetKeypadWindow()->IsWindowVisible());
    EXPECT_FALSE(HandleStepKeypadMessage(&right));
    // The next step take shows the same window again.
    ASSERT_TRUE(Record(MIDI_RECORD_STEP));
    EXPECT_EQ(inputs->GetStepKeypad(), keypad);
    Window().Stop();
    AfxPumpPending();
}

}  // namespace drum_kit_take_test

#endif

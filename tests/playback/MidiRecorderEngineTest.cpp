// The recorder on the real engine module and the virtual clock, fed by a test MIDI input: the engine
// stamps what the input plays, the input notices make the recorder drain it, and the notes land at
// the song's ticks; with a lead-in the song's start sounds that much later and input before it is
// dropped.
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"
#include "playback/PlaybackSettings.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/audio/AudioTest.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "platform/ui/WinThread.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/playback/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef KANTOREL_ENGINE_MODULE

namespace recorder_engine_test {

using Settings = playback_test::RecordSettings;

struct Note {
    int tick, key, length;
    bool operator==(const Note&) const = default;
};

// Runs the engine on a virtual clock with one test output and one test input, so time passes just
// as far as Run advances it.
class MidiRecorderEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&m_display);
        SetUiClock(&m_clock);
        SetApplicationProperties(&m_settings);
        audio::SetAudioOutputForTests("null");
        // The test devices are added before the engine loads and before the port manager is asked
        // for its lists.
        audio::AddTestMidiOut("Take Out");
        audio::AddTestMidiIn("Keys In");
        ASSERT_TRUE(playback_test::LoadEngineForPlayback());
        CMidiPortManager& ports = GetMidiPortManager();
        // Port numbers are one above device indexes, hence port - 1; 0 means that no such port was
        // found and leaves the mask alone.
        if (const int port = playback_test::EnginePortNamed("Take Out")) ports.SetOutputMask(EngineDeviceBit(port - 1));
        for (const tagMidiInputDevice& input : ports.GetInputs())
            if (std::string(input.GetName().GetString()).find("Keys In") != std::string::npos)
                ports.SetInputMask(EngineDeviceBit(input.deviceId));
        // Input device 0 has bit 1, so the shift drops the bit that belongs to no input device.
        ASSERT_GT(ports.GetInputMask() >> 1, 0u);
        m_doc.AddPart(1, 4);
    }
    void TearDown() override
    {
        // The engine goes first, while the devices, settings, clock and display it was started
        // with are still in place.
        playback_test::UnloadEngineForPlayback();
        audio::RemoveTestDevices();
        audio::SetAudioOutputForTests("");
        SetApplicationProperties(nullptr);
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    void Run(int ms)
    {
        // Steps of 10 ms with the messages pumped after each, so the input notices reach the
        // recorder while time passes; ms is in effect rounded up to a multiple of ten.
        for (int t = 0; t < ms; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
        }
    }
    CMidiTrack* Track() { return m_doc.song.GetPart(0)->GetTrack(1); }
    bool Record()
    {
        CMidiPlayer* player = CMidiPlayer::Of(m_doc.song);
        // The recorder gets its target track before the player is attached and recording starts.
        player->CreateRecorder()->SetSingleTarget(Track());
        GetMidiPlayback(false)->Attach(player);
        return GetMidiPlayback(false)->StartRecording(MIDI_RECORD_MIDI);
    }
    std::vector<Note> Notes()
    {
        std::vector<Note> notes;
        for (int m = 0; m < Track()->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = Track()->GetMeasureByIndex(m);
            // A note split over several measures is listed once: pieces with a predecessor are
            // skipped, and the full length covers the whole chain.
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i)); note && !note->GetPreviousPiece())
                    notes.push_back({note->GetAbsoluteTime(), note->GetKey(), note->GetFullLength(0)});
        }
        return notes;
    }

    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
    Settings m_settings;
    midi_test::TestMidiDocument m_doc;
};

// At 120 quarters a minute a tick of division 120 is 500/120 ms.
TEST_F(MidiRecorderEngineTest, InputBecomesNotesAtItsTicks)
{
    ASSERT_TRUE(Record());
    Run(500);
    // The low byte is the status, 0x90 for note on, then key 0x3C = 60 and velocity 0x50. After
    // 500 ms this is tick 120.
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00503C90));
    Run(500);
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00003C90));  // velocity 0 ends it
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00504090));
    Run(250);
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00004080));
    Run(100);
    GetMidiPlayback(false)->Stop();
    const std::vector<Note> notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    // 3 ticks are 12.5 ms, slightly more than one 10 ms step of Run.
    EXPECT_NEAR(notes[0].tick, 120, 3);
    EXPECT_EQ(notes[0].key, 60);
    EXPECT_NEAR(notes[0].length, 120, 3);
    // Started at 1000 ms, tick 240, and held for 250 ms, 60 ticks; this one ends with a real note
    // off, status 0x80.
    EXPECT_NEAR(notes[1].tick, 240, 3);
    EXPECT_NEAR(notes[1].length, 60, 3);
}

TEST_F(MidiRecorderEngineTest, StopMessageInTheInputEndsTheTake)
{
    ASSERT_TRUE(Record());
    Run(200);
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00503C90));
    Run(200);
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00003C90));
    // 0xFC is the MIDI stop message. The key 62 fed after it must not be recorded, and playback
    // has to end without a call to Stop.
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0xFC));
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00503E90));
    Run(100);
    EXPECT_FALSE(GetMidiPlayback(false)->IsRunning());
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].key, 60);
    // The take is entered in the history as an undoable step even when the input ended it.
    EXPECT_EQ(m_doc.history.GetUndoLabelId(), MIDI_RECORD_LABEL_MIDI);
}

TEST_F(MidiRecorderEngineTest, LeadInDelaysTheSongAndDropsEarlierInput)
{
    SetLeadInMeasures(2);
    // A note of the song at its tick 0 sounds after the lead-in.
    CMidiInstrument* piano = m_doc.song.CreateInstrumentForChannel(0);
    // Goes on track 0 while recording targets track 1, so Notes() does not list it.
    auto note = std::make_unique<CMidiNote>(m_doc.song.NewObjectId(), 48, 90, 0, 60);
    note->SetNoteInstrument(piano);
    m_doc.song.GetPart(0)->GetTrack(0)->GetMeasureByIndex(0)->AddEvent(std::move(note));
    const uint64_t t0 = m_clock.NowUs();
    ASSERT_TRUE(Record());
    // Two measures of four quarters at 120 ticks each: 2 * 4 * 120 = 960, negative because the
    // clock starts before the song.
    EXPECT_EQ(CMidiPlayer::Of(m_doc.song)->GetOffset(), -960);
    Run(1000);
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00503C90));  // during the lead-in
    Run(100);
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00003C90));
    Run(3400);
    // 1000 + 100 + 3400 = 4500 ms have passed, 4000 of them lead-in, which puts this note at tick
    // 120.
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00504090));  // 500 ms into the song
    Run(500);
    ASSERT_TRUE(audio::FeedTestMidiIn("Keys In", 0x00004090));
    Run(100);
    GetMidiPlayback(false)->Stop();
    const std::vector<Note> notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].key, 64);
    EXPECT_NEAR(notes[0].tick, 120, 3);
    int64_t onset = -1;
    // Looks for the first note on of key 48 with a nonzero velocity, as velocity 0 would be a note
    // off; onset stays -1 if none was sent.
    for (const audio::TestMidiEvent& event : audio::TakeTestMidiOut("Take Out"))
        if ((event.msg & 0xF0) == 0x90 && (event.msg >> 8 & 0x7F) == 48 && (event.msg >> 16 & 0x7F) != 0 && onset < 0)
            onset = static_cast<int64_t>(event.scheduledUs - t0);
    // 960 ticks of the lead-in (two bars of 4/4, 4 s) after the clock started.
    EXPECT_NEAR(onset, 4000000, 20000);
}

}  // namespace recorder_engine_test

#endif

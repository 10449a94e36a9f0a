// The player, its feeder and the playback window on the real engine module and the virtual clock:
// what reaches a test MIDI output, at the times the engine scheduled it.
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/PlayHints.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "platform/audio/AudioTest.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "platform/ui/WinThread.h"
#include "tests/midi/model/MidiTestDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef KANTOREL_ENGINE_MODULE

namespace player_engine_test {

// Keeps the performance ticks of the time hints.
class HintDocument : public midi_test::TestMidiDocument {
public:
    void UpdateMidiViews(int, const CMidiHint* hint) override
    {
        if (const auto* time = dynamic_cast<const CPlayTimeHint*>(hint)) ticks.push_back(time->GetPerformanceTick());
    }
    void UpdateAllViewsWithHint(int, const CMidiHint*) override {}
    std::vector<int> ticks;
};

class MidiPlayerEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&m_display);
        SetUiClock(&m_clock);
        audio::SetAudioOutputForTests("null");
        audio::AddTestMidiOut("Player Out");
        CMidiPlayer::InstallFactory();
        CMidiPlayback* window = GetMidiPlayback(true);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(LoadEngineLibraryFrom(KANTOREL_ENGINE_MODULE, window->GetSafeHwnd()));
        CMidiPortManager& ports = GetMidiPortManager();
        for (int device = 0; device < static_cast<int>(EngineMidiOutGetNumDevs()); ++device) {
            tagEngineMidiOutCaps caps {};
            if (EngineMidiOutGetDevCapsA(device, &caps, sizeof caps) == 0 && std::string(caps.szPname) == "Player Out")
                ports.SetOutputMask(EngineDeviceBit(device));
        }
        ASSERT_NE(ports.GetOutputMask(), 0u);
    }
    void TearDown() override
    {
        m_doc.reset();
        DeleteMidiPlayback();
        DeleteMidiPortManager();
        UnloadEngineLibrary();
        SetMidiPlayerFactory(nullptr);
        AfxPumpPending();
        audio::RemoveTestDevices();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // Advances the clock in steps, handling the engine's notices after each.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
        }
    }

    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
    std::unique_ptr<HintDocument> m_doc = std::make_unique<HintDocument>();
};

// A C major scale in quarters at 120 quarters a minute: each note-on 500 ms after the one before,
// then the song ends by itself and the player is back at the start.
TEST_F(MidiPlayerEngineTest, ScaleInQuartersSoundsEveryHalfSecond)
{
    CMidi& song = m_doc->song;
    CMidiPart* part = m_doc->AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);
    CMidiInstrument* piano = song.CreateInstrumentForChannel(0);
    ASSERT_NE(piano, nullptr);
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int k = 0; k < 8; ++k) {
        auto note = std::make_unique<CMidiNote>(song.NewObjectId(), keys[k], 90, (k % 4) * 120, 110);
        note->SetNoteInstrument(piano);
        track->GetMeasureByIndex(k / 4)->AddEvent(std::move(note));
    }
    const uint64_t t0 = m_clock.NowUs();
    ASSERT_TRUE(song.StartPlayback());
    Run(5000);
    std::vector<std::pair<int, int64_t>> onsets;
    for (const audio::TestMidiEvent& event : audio::TakeTestMidiOut("Player Out"))
        if ((event.msg & 0xF0) == 0x90 && (event.msg >> 16 & 0x7F) != 0)
            onsets.emplace_back(static_cast<int>(event.msg >> 8 & 0x7F), static_cast<int64_t>(event.scheduledUs - t0));
    ASSERT_EQ(onsets.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(onsets[static_cast<size_t>(k)].first, keys[k]);
        EXPECT_EQ(onsets[static_cast<size_t>(k)].second, k * 500000) << k;
    }
    EXPECT_FALSE(song.IsPlaying());
    EXPECT_TRUE(CMidiPlayer::Of(song)->IsAtStart());
    ASSERT_FALSE(m_doc->ticks.empty());
    EXPECT_GE(m_doc->ticks.back(), 840);
}

}  // namespace player_engine_test

#endif

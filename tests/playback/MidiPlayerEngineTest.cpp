// The player, its feeder and the playback window on the real engine module and the virtual clock:
// what reaches a test MIDI output and the built-in synthesizer, at the times the engine scheduled
// it, and what the synthesizer renders into a WAV file.
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/PlayHints.h"

#include "midi/convert/ScoreToMidi.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "platform/ui/WinThread.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "tests/midi/convert/SongScore.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/platform/audio/KeyLeadIn.h"
#include "tests/platform/audio/PlayedSound.h"
#include "tests/platform/audio/WaveMark.h"
#include "tests/playback/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifdef KANTOREL_ENGINE_MODULE

namespace player_engine_test {

// Keeps the performance ticks of the time hints.
class HintDocument : public midi_test::TestMidiDocument {
public:
    void UpdateMidiViews(int, const CMidiHint* hint) override
    {
        if (const auto* time = dynamic_cast<const CPlayTimeHint*>(hint)) {
            ticks.push_back(time->GetPerformanceTick());
            partTicks.push_back(time->GetPartTime(0));
        }
    }
    void UpdateAllViewsWithHint(int, const CMidiHint*) override {}
    std::vector<int> ticks;      // performance ticks
    std::vector<int> partTicks;  // part 0's score ticks
};

class MidiPlayerEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&m_display);
        SetUiClock(&m_clock);
        audio::SetAudioOutputForTests(Sink());
        audio::AddTestMidiOut("Player Out");
        ASSERT_TRUE(playback_test::LoadEngineForPlayback());
        CMidiPortManager& ports = GetMidiPortManager();
        if (const int port = playback_test::EnginePortNamed("Player Out")) ports.SetOutputMask(EngineDeviceBit(port - 1));
        ASSERT_NE(ports.GetOutputMask(), 0u);
    }
    void TearDown() override
    {
        m_doc.reset();
        RemoveMidiOutputs();
        playback_test::UnloadEngineForPlayback();
        audio::RemoveTestDevices();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // The mixer's sink for the test.
    virtual std::string Sink() const { return "null"; }
    // The engine's number of the output whose name holds the text, or -1.
    static int EngineOutput(const std::string& text)
    {
        for (int device = 0; device < static_cast<int>(EngineMidiOutGetNumDevs()); ++device) {
            tagEngineMidiOutCaps caps {};
            if (EngineMidiOutGetDevCapsA(device, &caps, sizeof caps) == 0 && std::string(caps.szPname).find(text) != std::string::npos)
                return device;
        }
        return -1;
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

// ---- a score with a repeat, into the synthesizer --------------------------------------------------

using sound_test::OnsetAfter;
using sound_test::ReadWav;
using sound_test::Wav;

class MidiPlayerSynthTest : public MidiPlayerEngineTest {
protected:
    std::string Sink() const override { return "wav:" + m_wav; }
    const std::string m_wav = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/player-repeated-scale.wav";
};

// A score and its song whose document keeps the time hints.
struct HintScore {
    HintScore() { score.SetDocument(&doc); }
    CScoreModelDocumentData doc;
    CScore score;
    HintDocument midi;
};

// A C major scale in quarters at 120 quarters a minute over two bars between repeat signs: both
// passes sound at k x 500 ms exactly, the time hints run on in performance ticks while the part's
// score tick jumps back, the synthesizer's WAV has each onset at one offset from its time and falls
// silent after the last release; a later Stop ends the notes that sound.
TEST_F(MidiPlayerSynthTest, RepeatedScaleSoundsBothPassesOnTime)
{
    std::remove(m_wav.c_str());
    HintScore s;
    std::unique_ptr<CPart> made = song_score::LoadParts(1, {CStaff::KIND_MAIN}, 2);
    ASSERT_NE(made, nullptr);
    CPart* scorePart = made.get();
    s.score.AddPart(std::move(made));
    CSystemManager* grid = scorePart->GetGrid();
    for (int b = 0; b <= 2; ++b) grid->GetBarline(b)->StoreRepeatCount(CBarlineChunk::kDefaultRepeatCount);
    grid->GetBarline(0)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
    grid->GetBarline(2)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_RIGHT_REPEAT);
    CMidi& song = s.midi.song;
    ASSERT_TRUE(BuildMidiFromScore(s.score, song));
    CMidiPart* part = song.GetPart(0);
    ASSERT_NE(part, nullptr);
    CMidiTrack* track = nullptr;
    for (int i = 0; i < part->GetTrackCount() && !track; ++i)
        if (part->GetTrack(i) && part->GetTrack(i)->GetStaff()) track = part->GetTrack(i);
    ASSERT_NE(track, nullptr);
    const int bar = part->GetFirstSystem()->GetLength();
    const int quarter = song.GetDivision();
    ASSERT_EQ(bar, 4 * quarter);
    // The song sounds on the synthesizer alone.
    const int synth = EngineOutput("GM Synth");
    ASSERT_GE(synth, 0);
    GetMidiPortManager().SetOutputMask(EngineDeviceBit(synth));
    CMidiInstrument* piano = song.CreateInstrumentForChannel(0);
    ASSERT_NE(piano, nullptr);
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int k = 0; k < 8; ++k) {
        auto note = std::make_unique<CMidiNote>(song.NewObjectId(), keys[k], 90, (k % 4) * quarter, quarter * 3 / 4);
        note->SetNoteInstrument(piano);
        track->GetMeasureByIndex(k / 4)->AddEvent(std::move(note));
    }
    audio::StartMidiCapture();
    const uint64_t t0 = m_clock.NowUs();
    // The WAV starts with this mark, at t0.
    sound_test::WaveMark mark;
    ASSERT_TRUE(mark.Start());
    ASSERT_TRUE(song.StartPlayback());
    Run(10000);
    mark.Close();
    EXPECT_FALSE(song.IsPlaying());
    EXPECT_TRUE(CMidiPlayer::Of(song)->IsAtStart());

    // The capture: sixteen note-ons to the synthesizer, both passes, at k x 500 ms exactly.
    int synthDevice = -1;  // the capture names the system's device number
    for (UINT device = 0; device < midiOutGetNumDevs() && synthDevice < 0; ++device) {
        MIDIOUTCAPSA caps {};
        if (midiOutGetDevCapsA(device, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(caps.szPname).find("GM Synth") != std::string::npos)
            synthDevice = static_cast<int>(device);
    }
    ASSERT_GE(synthDevice, 0);
    // The synthesizer's short messages since the last call: (message, scheduled time from t0).
    auto synthMessages = [&] {
        std::vector<std::pair<unsigned, int64_t>> messages;
        for (const std::string& line : audio::TakeMidiCapture()) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && static_cast<int>(m.port) == synthDevice)
                messages.emplace_back(m.msg, static_cast<int64_t>(m.scheduled) - static_cast<int64_t>(t0));
        }
        return messages;
    };
    std::vector<std::pair<int, int64_t>> onsets;
    int64_t lastRelease = 0;
    for (const auto& [msg, at] : synthMessages()) {
        if ((msg & 0xF0) == 0x90 && (msg >> 16 & 0x7F) != 0)
            onsets.emplace_back(static_cast<int>(msg >> 8 & 0x7F), at);
        else if ((msg & 0xF0) == 0x80 || (msg & 0xF0) == 0x90)
            lastRelease = std::max(lastRelease, at);
    }
    ASSERT_EQ(onsets.size(), 16u);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(onsets[static_cast<size_t>(k)].first, keys[k % 8]) << k;
        EXPECT_EQ(onsets[static_cast<size_t>(k)].second, k * 500000) << k;
    }
    EXPECT_EQ(lastRelease, 15 * 500000 + 375000);

    // Time hints: the performance tick runs on; part 0's score tick follows the repeat back.
    ASSERT_FALSE(s.midi.ticks.empty());
    bool jumpedBack = false;
    for (size_t i = 0; i < s.midi.ticks.size(); ++i) {
        const int performance = s.midi.ticks[i];
        if (i > 0) {
            EXPECT_GE(performance, s.midi.ticks[i - 1]) << i;
        }
        const int scoreTick = s.midi.partTicks[i];
        if (scoreTick < 0) continue;
        EXPECT_EQ(scoreTick, performance < 2 * bar ? performance : performance - 2 * bar) << performance;
        if (i > 0 && s.midi.partTicks[i - 1] >= 0 && scoreTick < s.midi.partTicks[i - 1]) jumpedBack = true;
    }
    EXPECT_TRUE(jumpedBack);
    EXPECT_GE(s.midi.ticks.back(), 3 * bar + 3 * quarter);

    // Stop while notes sound: each sounding key is ended.
    ASSERT_TRUE(song.StartPlayback());
    Run(1250);
    song.StopPlayback();
    Run(100);
    std::map<int, int> sounding;  // key: open note-ons
    for (const auto& [msg, at] : synthMessages()) {
        const unsigned status = msg & 0xF0;
        const int key = static_cast<int>(msg >> 8 & 0x7F);
        if (status == 0x90 && (msg >> 16 & 0x7F) != 0) ++sounding[key];
        else if (status == 0x80 || status == 0x90) sounding[key] = 0;
        else if (status == 0xB0 && (key == 123 || key == 120)) sounding.clear();
    }
    for (const auto& [key, open] : sounding) EXPECT_EQ(open, 0) << key;
    EXPECT_FALSE(song.IsPlaying());

    // The WAV (finished when the mixer's last source closes), from the mark at t0: each onset at
    // one offset from its time, within a millisecond, and silence once the last note has died away.
    DeleteMidiPlayback();
    UnloadEngineLibrary();
    AfxPumpPending();
    const Wav wav = ReadWav(m_wav);
    ASSERT_EQ(wav.rate, 44100);
    const double start = 0;  // the mark
    std::vector<double> offsets;
    for (int k = 0; k < 16; ++k) {
        const double due = start + k * 0.5 + audio::kSynthLatencyUs / 1e6;
        const double onset = OnsetAfter(wav, due - 0.002, sound_test::kSynthOnsetRise);
        ASSERT_GE(onset, 0) << k;
        offsets.push_back(onset - (start + k * 0.5));
    }
    // The sound font's samples start sounding some milliseconds after their note-on, each key
    // after its own lead-in; without it, each onset lies at one offset from its time within a
    // millisecond. The synthesizer starts a message's sound at the next 64-frame block, so the
    // offsets spread by up to a block on top of the millisecond.
    const std::map<int, double> leadIns = sound_test::KeyLeadIns(std::vector<int>(std::begin(keys), std::end(keys)), 90);
    ASSERT_EQ(leadIns.size(), 8u);
    std::vector<double> placed;
    for (int k = 0; k < 16; ++k)
        placed.push_back(offsets[static_cast<size_t>(k)] - leadIns.at(keys[k % 8]));
    const auto [lowest, highest] = std::minmax_element(placed.begin(), placed.end());
    EXPECT_LE(*highest - *lowest, 0.001 + 64.0 / wav.rate);
    EXPECT_GE(*std::min_element(offsets.begin(), offsets.end()), audio::kSynthLatencyUs / 1e6 - 0.002);
    const double released = start + static_cast<double>(lastRelease) / 1e6 + audio::kSynthLatencyUs / 1e6;
    double quiet = released;
    while (quiet < wav.Seconds() && wav.Peak(quiet, quiet + 0.1) != 0) quiet += 0.01;
    EXPECT_LT(quiet, released + 1.0) << "the last note's sound has not died away a second after its release";
}

}  // namespace player_engine_test

#endif

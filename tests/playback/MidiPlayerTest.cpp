// The playback window and the player against an in-process recording engine: the engine's calls,
// set-up words and records land in one log together with the hints the song's document receives,
// so that the tests read the order of what happened. The timer's answer and the play buffer's
// capacity are scripted.
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/PlayHints.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "tests/midi/convert/SongScore.h"
#include "tests/midi/model/MidiTestDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace player_test {

// ---- the recording engine ------------------------------------------------------------------------

struct RecordingEngine {
    // Tests that compare the whole log clear it first, so that lines from SetUp or an earlier step
    // do not count. Calls on the play buffer, apart from CBufSetDir, leave no line here.
    std::vector<std::string> log;
    // Filled by PutEvent and emptied by ClearCircularBuffer. Nothing takes a record out as time
    // passes, so a test that wants the queue drained clears the vector itself.
    std::vector<tagEngineRecord> records;
    // Returned by StartTimer and SetTimerData alike. With 0 the call is still logged, but the
    // clock counts as not started.
    int timerAnswer = 1;
    // Checked in IsBufFull and nowhere else: PutEvent takes a record even beyond this size, so the
    // feeder has to ask before it puts.
    size_t capacity = 4096;
};
// The engine's entry points are plain function pointers with no context argument, so the fakes
// reach the fixture's engine through this global. It is null outside SetUp and TearDown, which is
// why the fakes test it before use.
RecordingEngine* g_recording = nullptr;

// The attribute makes the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it after the declarator of a definition.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    if (!g_recording) return;
    // vsnprintf cuts a longer line at 159 characters and still ends it with a null, so an overlong
    // entry is shortened rather than written past the array.
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_recording->log.emplace_back(line);
}

namespace fake {
int32_t MidiMessage(uint32_t word, int32_t param)
{
    // Eight lower-case hex digits, then the parameter in decimal. Word() builds the same text and
    // Words() cuts the two leading digits at a fixed offset, so the three must change together.
    Log("word %08x %d", word, param);
    return 1;
}
int32_t StartTimer(int32_t, int32_t barMs, int32_t beatMs, int32_t, int32_t start, HWND__* window, uint32_t, uint32_t, uint32_t)
{
    // The start tick is logged first although it comes later in the argument list. The window is
    // reduced to a word because its address differs from run to run and could not be compared.
    Log("StartTimer %d %d %d %s", start, barMs, beatMs, window ? "window" : "0");
    return g_recording ? g_recording->timerAnswer : 0;
}
int32_t SetTimerData(int32_t, int32_t, int32_t, int32_t, int32_t start, HWND__*, uint32_t, uint32_t, uint32_t)
{
    Log("SetTimerData %d", start);
    return g_recording ? g_recording->timerAnswer : 0;
}
void StopTimer() { Log("StopTimer"); }
void StopRecord() { Log("StopRecord"); }
void AllNotesOff() { Log("AllNotesOff"); }
void EnableSound(uint32_t) { Log("EnableSound"); }
int32_t GoToTime(int32_t tick, HWND__*, uint32_t, int32_t)
{
    Log("GoToTime %d", tick);
    return 1;
}
// A fixed non-zero handle is enough: the other buffer functions ignore the handle they get, so
// there is a single queue whichever handle is passed.
uint32_t AllocCircularBuffer(int32_t) { return 7; }
void ClearCircularBuffer(uint32_t) { if (g_recording) g_recording->records.clear(); }
int32_t FreeCircularBuffer(uint32_t) { return 1; }
int32_t IsBufFull(uint32_t) { return g_recording && g_recording->records.size() >= g_recording->capacity; }
int32_t PutEvent(uint32_t, const tagEngineRecord* record)
{
    // The record is copied, so the caller may reuse or free its own once the call returns.
    if (g_recording) g_recording->records.push_back(*record);
    return 1;
}
void CBufSetDir(uint32_t, int32_t direction) { Log("CBufSetDir %d", direction); }
void PendingPeriod(uint32_t, int32_t) {}
void PendingTaken(uint32_t, int32_t) {}
void PendingInput(uint32_t, int32_t) {}
}  // namespace fake

tagEngineDllApi RecordingApi()
{
    // Being static, it gives module a non-null address that stays valid after this function
    // returns.
    static int marker = 0;
    tagEngineDllApi api;
    api.module = &marker;
    api.MidiMessage = fake::MidiMessage;
    api.StartTimer = fake::StartTimer;
    api.SetTimerData = fake::SetTimerData;
    api.StopTimer = fake::StopTimer;
    api.StopRecord = fake::StopRecord;
    api.AllNotesOff = fake::AllNotesOff;
    api.EnableSound = fake::EnableSound;
    api.GoToTime = fake::GoToTime;
    api.AllocCircularBuffer = fake::AllocCircularBuffer;
    api.ClearCircularBuffer = fake::ClearCircularBuffer;
    api.FreeCircularBuffer = fake::FreeCircularBuffer;
    api.IsBufFull = fake::IsBufFull;
    api.PutEvent = fake::PutEvent;
    api.CBufSetDir = fake::CBufSetDir;
    api.SetPending_WM_PERIOD = fake::PendingPeriod;
    api.SetPending_WM_TAKENEVENT = fake::PendingTaken;
    api.SetPending_WM_INPUTEVENT = fake::PendingInput;
    return api;
}

// ---- a song's document that logs the hints ------------------------------------------------------

class PlayDocument : public midi_test::TestMidiDocument {
public:
    // Both routes end in Record; the word "midi" or "all" in the log tells which one a hint took.
    void UpdateMidiViews(int code, const CMidiHint* hint) override { Record("midi", code, hint); }
    void UpdateAllViewsWithHint(int code, const CMidiHint* hint) override { Record("all", code, hint); }

    std::vector<int> lastPartTimes;
    int lastPerformanceTick = 0;
    // An entry stays in the map when its balance returns to 0, so the size is the number of
    // different notes ever highlighted, and a balance other than 0 shows an on without its off or
    // the reverse.
    std::map<const CMidiTrackEvent*, int> sounding;  // highlight ons minus offs per note
    int highlights = 0;

private:
    void Record(const char* to, int code, const CMidiHint* hint)
    {
        // Time hints of a playing song are kept in the two fields and not logged, so period
        // notices do not crowd the log. The one saying that play has stopped is logged, since its
        // place in the order matters; the 2 in that line is fixed text, not the code received.
        if (const auto* time = dynamic_cast<const CPlayTimeHint*>(hint)) {
            lastPartTimes = time->GetPartTimes();
            lastPerformanceTick = time->GetPerformanceTick();
            if (!time->IsPlaying()) Log("hint %s 2 stopped", to);
            return;
        }
        if (const auto* highlight = dynamic_cast<const CPlayHighlight*>(hint)) {
            // operator[] starts an unknown note at 0, so the first highlight makes it 1 and the
            // matching off brings it back to 0.
            sounding[highlight->GetEvent()] += highlight->IsOn() ? 1 : -1;
            ++highlights;
            return;
        }
        // A null hint ends up here too, because dynamic_cast of a null pointer gives null; such
        // hints are logged by code alone.
        Log("hint %s %d", to, code);
    }
};

// ---- the fixture ----------------------------------------------------------------------------------

class MidiPlayerTest : public ::testing::Test {
protected:
    // The display comes before the windows that need it, and g_recording before the engine
    // functions are installed, so that no call is lost. A failed ASSERT here leaves SetUp at once
    // and gtest skips the test body, but TearDown still runs.
    void SetUp() override
    {
        AfxSetDisplay(&m_display);
        g_recording = &m_engine;
        InstallEngineStandIn(RecordingApi());
        CMidiPlayer::InstallFactory();
        GetMidiPortManager();
        ASSERT_NE(GetMidiPlayback(true), nullptr);
        ASSERT_TRUE(m_listener.CreateEx(0, nullptr, "Listener", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        GetMidiPlayback(false)->AddListener(m_listener.GetSafeHwnd());
    }
    // The songs go first, while the playback window still exists for their players to detach from.
    // The outputs are removed before the window is deleted, because a later send could otherwise
    // make the window again. g_recording is cleared after the engine functions are removed, as it
    // points into this fixture.
    void TearDown() override
    {
        m_docs.clear();
        RemoveMidiOutputs();
        DeleteMidiPlayback();
        m_listener.DestroyWindow();
        AfxPumpPending();
        DeleteMidiPortManager();
        SetMidiPlayerFactory(nullptr);
        RemoveEngineStandIn();
        g_recording = nullptr;
        AfxSetDisplay(nullptr);
    }

    // A song of MIDI-only parts, each with one track and the given number of 4/4 bars (480 ticks),
    // and a note of key 60 at the start of every bar.
    PlayDocument& Song(const std::vector<int>& bars)
    {
        // The vector holds pointers, so a PlayDocument reference returned earlier stays valid when
        // a second song is added and the vector grows.
        m_docs.push_back(std::make_unique<PlayDocument>());
        PlayDocument& doc = *m_docs.back();
        for (int count : bars) {
            CMidiPart* part = doc.AddPart(1, count);
            // The note track is the last one, not the first: with one track asked for it has index
            // 1, which is how EmptySongStopsAtOnceAndRewinds reaches it.
            CMidiTrack* track = part->GetTrack(part->GetTrackCount() - 1);
            for (int i = 0; i < count; ++i)
                track->GetMeasureByIndex(i)->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, 0, 240));
        }
        return doc;
    }
    CMidiPlayer& PlayerOf(PlayDocument& doc) { return *CMidiPlayer::Of(doc.song); }
    // Dereferences without a check. GetMidiPlayback(false) gives null when there is no window, so
    // this must not be called between DeleteMidiPlayback and the making of a new window.
    CMidiPlayback& Window() { return *GetMidiPlayback(false); }
    void Engine(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The message is handed straight to PreTranslateMessage instead of being posted, so its
        // effects are complete when this returns. The window has to report it as handled even when
        // it is idle or has no player.
        MSG msg {};
        msg.hwnd = Window().GetSafeHwnd();
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        EXPECT_TRUE(Window().PreTranslateMessage(&msg));
    }
    // The messages posted to the listener, as "message wParam lParam".
    std::vector<std::string> ListenerMessages()
    {
        // PM_REMOVE empties the queue, so each call gives what was posted since the one before.
        // WM_USER reads as "start" and a higher message as "stop"; the system's own messages below
        // WM_USER are dropped. In a start message wParam is 1 if the clock runs and 0 if it
        // failed.
        std::vector<std::string> seen;
        MSG msg;
        while (::PeekMessage(&msg, m_listener.GetSafeHwnd(), 0, 0, PM_REMOVE))
            if (msg.message >= WM_USER)
                seen.push_back((msg.message == WM_USER ? "start " : "stop ") + std::to_string(msg.wParam) + " " +
                               std::to_string(msg.lParam));
        return seen;
    }
    // The command codes of the words sent, in order.
    std::vector<std::string> Words() const
    {
        // The two hex digits after "word " are the top byte: "word 8801e000 1" gives "88". Lines
        // of other engine calls and hints are passed over.
        std::vector<std::string> words;
        for (const std::string& line : m_engine.log)
            if (line.rfind("word ", 0) == 0) words.push_back(line.substr(5, 2));
        return words;
    }
    static int Mask() { return static_cast<int>(GetMidiPortManager().GetOutputMask()); }
    static std::string Word(DWORD word, int param)
    {
        char line[40];
        std::snprintf(line, sizeof line, "word %08x %d", static_cast<unsigned>(word), param);
        return line;
    }
    int IndexOf(const std::string& line) const
    {
        // Gives the first match of the whole line. A line logged both before and during the tested
        // step would be found at its earlier place, hence the clearing of the log beforehand.
        for (size_t i = 0; i < m_engine.log.size(); ++i)
            if (m_engine.log[i] == line) return static_cast<int>(i);
        return -1;
    }

    // Members are destroyed in reverse order, so songs left over would go before the listener, the
    // engine and the display they may still use.
    display::CHeadlessDisplay m_display;
    RecordingEngine m_engine;
    CWnd m_listener;
    std::vector<std::unique_ptr<PlayDocument>> m_docs;
};

// ---- the window -----------------------------------------------------------------------------------

TEST_F(MidiPlayerTest, AttachSendsSetupWordsInOrder)
{
    PlayDocument& doc = Song({2});
    doc.song.SetTransposition(-2);
    m_engine.log.clear();
    Window().Attach(&PlayerOf(doc));
    EXPECT_EQ(Words(), (std::vector<std::string> {"98", "88", "89", "82"}));
    // Division 120 in bits 10-23, the tempo at tick 0, the song's transposition for every port and channel.
    EXPECT_NE(IndexOf(Word(0x8801e000u, Mask())), -1);
    // 0x07a120 is 500000 microseconds a quarter, 120 beats a minute. The parameter is 0 for the
    // song's own tempo; a tempo set by the user goes out with -1, as
    // SeekWhilePlayingKeepsTheUsersTempo shows.
    EXPECT_NE(IndexOf(Word(0x8907a120u, 0)), -1);
    // The low bits hold -2 in two's complement, hence the ending fe.
    EXPECT_NE(IndexOf(Word(0x82fffffeu, Mask())), -1);
}

TEST_F(MidiPlayerTest, PlayWithoutEngineTellsListenersAndRewinds)
{
    PlayDocument& doc = Song({4});
    RemoveEngineStandIn();
    CMidiPlayer& player = PlayerOf(doc);
    // Moves off tick 0 first; without this the rewind checked at the end could not be told from a
    // player that never moved.
    player.SeekTo(960);
    ASSERT_EQ(player.GetPerformanceTick(), 960);
    EXPECT_FALSE(doc.song.StartPlayback());
    // The listeners hear of a start that failed (wParam 0) and then of a stop, so a listener that
    // reacts to the pair is left in the stopped state.
    EXPECT_EQ(ListenerMessages(), (std::vector<std::string> {"start 0 0", "stop 0 0"}));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.IsAtStart());
    EXPECT_EQ(player.GetPerformanceTick(), 0);
}

TEST_F(MidiPlayerTest, AttachWhileRunningStopsTheOldPlayerBeforeTheNewSetup)
{
    PlayDocument& first = Song({4});
    PlayDocument& second = Song({2});
    ASSERT_TRUE(first.song.StartPlayback());
    EXPECT_EQ(ListenerMessages(), (std::vector<std::string> {"start 1 0"}));
    // Drops the lines of the first song's start, so the indexes below all belong to the change of
    // player.
    m_engine.log.clear();
    Window().Attach(&PlayerOf(second));
    const int stopped = IndexOf("StopTimer");
    const int oldHint = IndexOf("hint all 2 stopped");
    // The 98 word opens the set-up sequence, so a line before it came before anything sent for the
    // second song.
    const int reset = IndexOf(Word(0x98000000u, Mask()));
    ASSERT_NE(stopped, -1);
    ASSERT_NE(oldHint, -1);
    EXPECT_LT(IndexOf("StopRecord"), stopped);
    EXPECT_LT(stopped, oldHint);
    EXPECT_LT(oldHint, reset);
    EXPECT_FALSE(Window().IsRunning());
    EXPECT_FALSE(first.song.IsPlaying());
    EXPECT_EQ(ListenerMessages(), (std::vector<std::string> {"stop 0 0"}));
}

TEST_F(MidiPlayerTest, RefillWithoutPlayerStopsARunningClock)
{
    // The clock is started on the window itself with no player attached, so a refill has nobody to
    // supply records and the window must stop the clock.
    ASSERT_TRUE(Window().StartPlayClock(0));
    m_engine.log.clear();
    Engine(ENGINE_WM_REFILL, 0, 0);
    EXPECT_FALSE(Window().IsRunning());
    EXPECT_EQ(m_engine.log, (std::vector<std::string> {"StopRecord", "StopTimer", "AllNotesOff"}));
    // Both messages appear because the queue was not read after the start.
    EXPECT_EQ(ListenerMessages(), (std::vector<std::string> {"start 1 0", "stop 0 0"}));
    // Idle, a late refill changes nothing.
    Engine(ENGINE_WM_REFILL, 0, 0);
    EXPECT_EQ(m_engine.log.size(), 3u);
}

TEST_F(MidiPlayerTest, FailedClockStartRewindsThePlayer)
{
    PlayDocument& doc = Song({4});
    m_engine.timerAnswer = 0;
    PlayerOf(doc).SeekTo(480);
    EXPECT_FALSE(doc.song.StartPlayback());
    // The clock starts one tick before the position sought, 479 for 480. At 120 beats a minute a
    // beat lasts 500 ms and a 4/4 bar 2000 ms. The line is present although the start fails, since
    // the call is logged before it answers 0.
    EXPECT_NE(IndexOf("StartTimer 479 2000 500 window"), -1);
    EXPECT_EQ(ListenerMessages(), (std::vector<std::string> {"start 0 0", "stop 0 0"}));
    EXPECT_TRUE(PlayerOf(doc).IsAtStart());
    EXPECT_EQ(PlayerOf(doc).GetPerformanceTick(), 0);
}

// Indexes first, first + step, ... up to last; last 0 = the message count, first 0 = step.
class FourMessages : public CMidiTrackEvent {
public:
    FourMessages() : CMidiTrackEvent(1, 0xB0) {}
    int GetMessageCount() const override { return 4; }
    // Puts the index into the second byte so that the word sent shows which index was asked for.
    // The mask keeps a negative one inside that byte: -1 gives 0xFFB0. No index is refused, so the
    // choice of indexes rests wholly with SendEventMessages.
    DWORD GetShortMessage(int index) const override { return static_cast<DWORD>(0xB0 | (index & 0xFF) << 8); }
};

TEST_F(MidiPlayerTest, SendEventMessagesPicksIndexes)
{
    struct Case {
        int step, first, last;
        std::vector<int> indexes;
    };
    // In these rows last fixes how many messages go out, not the highest index: the count is last
    // minus the size of first plus one, after the zeros are replaced. So step 2, first 1, last 3
    // sends three messages, 1, 3 and 5; step -1 from -1 with last 2 sends -1 and -2; and first 3
    // with last 2 sends none.
    const Case cases[] = {
        {1, 0, 0, {1, 2, 3, 4}}, {1, 2, 3, {2, 3}}, {-1, -1, 2, {-1, -2}}, {1, 3, 2, {}}, {1, 0, 1, {1}}, {2, 1, 3, {1, 3, 5}},
    };
    const FourMessages event;
    for (const Case& c : cases) {
        m_engine.log.clear();
        Window().SendEventMessages(event, c.step, c.first, c.last);
        std::vector<std::string> expected;
        for (int index : c.indexes) expected.push_back(Word(static_cast<DWORD>(0xB0 | (index & 0xFF) << 8), Mask()));
        EXPECT_EQ(m_engine.log, expected) << c.step << " " << c.first << " " << c.last;
    }
}

// An instrument's state goes to the outputs through the playback window, which is made for it when
// missing; once the outputs are removed (exit) nothing is sent and no window is made.
TEST_F(MidiPlayerTest, InstrumentsSendThroughThePlaybackWindowMadeWhenMissing)
{
    PlayDocument& doc = Song({1});
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    instrument->SetPort(0);
    instrument->SetChannel(3);
    instrument->SetProgram(40);
    instrument->SetVolume(90);
    // Takes away the window made in SetUp, so that SendState has to make one.
    DeleteMidiPlayback();
    m_engine.log.clear();
    instrument->SendState();
    EXPECT_NE(GetMidiPlayback(false), nullptr);
    // Short messages carry the status in the low byte, then the data bytes. On channel 3: reset
    // all controllers (79), program 40 (28), then the transposition word, pan (0A) at its centre
    // 64 (40) and volume (07) at 90 (5A). The comparison covers order as well as content, and
    // making the window must add no words of its own.
    const std::vector<std::string> state = {
        Word(0x000079B3u, Mask()), Word(0x000028C3u, Mask()), Word(0x82003000u, Mask()),
        Word(0x00400AB3u, Mask()), Word(0x005A07B3u, Mask()), Word(0x81003002u, 0),
    };
    EXPECT_EQ(m_engine.log, state);
    m_engine.log.clear();
    instrument->SendAllNotesOff();
    // No track uses this instrument, so this call adds nothing and the log holds just the
    // all-notes-off word (controller 7B) from the line above.
    doc.instruments.SendStates();
    EXPECT_EQ(m_engine.log, (std::vector<std::string> {Word(0x00007BB3u, Mask())})) << "an unused instrument's state is not sent";

    // The outputs must go before the window: while they exist, the next send would make the window
    // again, as the first half of the test shows.
    RemoveMidiOutputs();
    DeleteMidiPlayback();
    m_engine.log.clear();
    instrument->SendState();
    instrument->SendSustainOff();
    EXPECT_TRUE(m_engine.log.empty());
    EXPECT_EQ(GetMidiPlayback(false), nullptr);
}

TEST_F(MidiPlayerTest, EmptySongStopsAtOnceAndRewinds)
{
    // Two ways to have nothing to play: a song without parts, and a part of two bars whose notes
    // are taken out. The first has no part 0, hence the guards on the removals.
    for (const std::vector<int>& bars : {std::vector<int> {}, std::vector<int> {2}}) {
        PlayDocument& doc = Song(bars);
        if (!bars.empty()) doc.song.GetPart(0)->GetTrack(1)->GetMeasureByIndex(0)->RemoveAllEvents();
        if (!bars.empty()) doc.song.GetPart(0)->GetTrack(1)->GetMeasureByIndex(1)->RemoveAllEvents();
        m_engine.log.clear();
        EXPECT_FALSE(doc.song.StartPlayback()) << bars.size();
        EXPECT_FALSE(Window().IsRunning());
        EXPECT_TRUE(PlayerOf(doc).IsAtStart());
        EXPECT_EQ(IndexOf("StartTimer 0 2000 500 window"), -1) << "the clock started for nothing";
        EXPECT_NE(IndexOf("StopTimer"), -1);
        // Just a stop, with no failed start before it: unlike in FailedClockStartRewindsThePlayer,
        // the clock was not even tried.
        EXPECT_EQ(ListenerMessages(), (std::vector<std::string> {"stop 0 0"}));
    }
}

TEST_F(MidiPlayerTest, HighlightsOnAndOffPairUp)
{
    PlayDocument& doc = Song({3});
    ASSERT_TRUE(doc.song.StartPlayback());
    // A copy, because a notice handled in the loop may lead the player to change the engine's
    // records while they are being walked.
    const std::vector<tagEngineRecord> records = m_engine.records;
    ASSERT_FALSE(records.empty());
    for (const tagEngineRecord& record : records)
        if (record.user1 != 0) Engine(ENGINE_WM_TAKENEVENT, static_cast<WPARAM>(record.time), static_cast<LPARAM>(record.user1));
    // Three notes, each with one on and one off. Records whose user1 is 0 carry no note handle and
    // are not reported.
    EXPECT_EQ(doc.highlights, 6);
    EXPECT_EQ(doc.sounding.size(), 3u);
    for (const auto& [note, balance] : doc.sounding) EXPECT_EQ(balance, 0);
    EXPECT_TRUE(PlayerOf(doc).GetFeeder()->GetHighlightedNotes().empty());
    // A note left sounding at a stop loses its highlight there.
    doc.song.StopPlayback();
    ASSERT_TRUE(doc.song.StartPlayback());
    // The queue may open with a marker that has no handle; the record after it is then the first
    // note-on.
    const tagEngineRecord first = m_engine.records.front().user1 ? m_engine.records.front() : m_engine.records.at(1);
    Engine(ENGINE_WM_TAKENEVENT, static_cast<WPARAM>(first.time), static_cast<LPARAM>(first.user1));
    EXPECT_EQ(PlayerOf(doc).GetFeeder()->GetHighlightedNotes().size(), 1u);
    doc.song.StopPlayback();
    EXPECT_TRUE(PlayerOf(doc).GetFeeder()->GetHighlightedNotes().empty());
    for (const auto& [note, balance] : doc.sounding) EXPECT_EQ(balance, 0);
}

// ---- the player -----------------------------------------------------------------------------------

// While the player plays (as it does through a recording, which edits do not stop), a track that
// leaves takes its queued records and later events with it and a notice of its records in flight is
// ignored; a track that comes back joins at the time reached. The buffer stays in time order. An edit
// while the song only plays stops it and the next start plays both tracks.
TEST_F(MidiPlayerTest, TracksLeavingAndJoiningWhilePlayingKeepTheBufferInStep)
{
    // Built by hand because Song gives each part a single track, and this test needs two tracks in
    // step within one part.
    m_docs.push_back(std::make_unique<PlayDocument>());
    PlayDocument& doc = *m_docs.back();
    CMidiPart* part = doc.AddPart(2, 8);
    CMidiTrack* low = part->GetTrack(1);
    CMidiTrack* high = part->GetTrack(2);
    for (int i = 0; i < 8; ++i) {
        low->GetMeasureByIndex(i)->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, 0, 240));
        high->GetMeasureByIndex(i)->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 64, 90, 0, 240));
    }
    struct Put {
        int time;
        int key;  // -1: a record of no note
        uint32_t handle;
    };
    // The low byte of forward is the status, so 0x90 and 0x80 mark note-on and note-off on any
    // channel, and the next byte holds the key. A note therefore yields two entries with the same
    // key, at its start and at its end.
    const auto puts = [this] {
        std::vector<Put> seen;
        for (const tagEngineRecord& r : m_engine.records)
            seen.push_back({r.time, (r.forward & 0xF0) == 0x90 || (r.forward & 0xF0) == 0x80 ? static_cast<int>(r.forward >> 8 & 0x7F) : -1, r.user1});
        return seen;
    };
    const auto keys = [](const std::vector<Put>& seen, int key) {
        std::vector<int> times;
        for (const Put& p : seen)
            if (p.key == key) times.push_back(p.time);
        return times;
    };
    // Clearing the records acts as if the engine had played the whole queue; the refill message
    // then makes the player fill it again up to the capacity, before the call returns.
    const auto refill = [this, &puts] {
        m_engine.records.clear();
        Engine(ENGINE_WM_REFILL, 0, 0);
        return puts();
    };
    // One marker, plus 2 tracks times 2 bars times 2 records (on and off), makes 9. The small size
    // leaves later bars unqueued, so there is something left to feed after the track changes.
    m_engine.capacity = 9;  // the start marker and two bars of both tracks
    ASSERT_TRUE(doc.song.StartPlayback());
    CMidiPlayer& player = PlayerOf(doc);
    const std::vector<Put> first = puts();
    EXPECT_EQ(keys(first, 60), (std::vector<int> {0, 240, 480, 720}));
    EXPECT_EQ(keys(first, 64), (std::vector<int> {0, 240, 480, 720}));
    uint32_t inFlight = 0;  // the second bar's note-on of the high track
    // Key and time pick out a single record: the note of the first bar ended at 240, so at 480 the
    // high track has a note-on and no note-off.
    for (const Put& p : first)
        if (p.key == 64 && p.time == 480) inFlight = p.handle;
    ASSERT_NE(inFlight, 0u);

    // Called on the player directly, since removing the track through the model would stop a song
    // that is merely playing, as the end of the test shows.
    player.OnTrackRemoved(high);
    Engine(ENGINE_WM_TAKENEVENT, 480, static_cast<LPARAM>(inFlight));
    EXPECT_TRUE(player.GetFeeder()->GetHighlightedNotes().empty()) << "the dropped record's notice is ignored";
    const std::vector<Put> without = refill();
    // With the high track gone the whole capacity goes to the low one: nine records from 960, the
    // tick after the two bars already queued, up to the note-on at 2880.
    EXPECT_EQ(keys(without, 60), (std::vector<int> {960, 1200, 1440, 1680, 1920, 2160, 2400, 2640, 2880}));
    EXPECT_TRUE(keys(without, 64).empty());

    player.OnTrackInserted(high);
    const std::vector<Put> with = refill();
    ASSERT_FALSE(keys(with, 64).empty());
    // The low track has been fed up to 2880, so an earlier event of the returning track would lie
    // behind records already handed over and break the time order.
    EXPECT_GE(keys(with, 64).front(), 2880) << "the track joins at the time reached";
    for (size_t i = 1; i < with.size(); ++i) EXPECT_LE(with[i - 1].time, with[i].time) << i;
    EXPECT_TRUE(doc.song.IsPlaying());

    // Through the model while only playing: the edit stops the song, the next start plays both.
    std::unique_ptr<CMidiTrack> taken = part->RemoveTrack(high, false);
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(doc.song.IsPlaying());
    // The same object comes back, so high stays a valid pointer although its ownership passed
    // through taken.
    ASSERT_EQ(part->InsertTrack(2, std::move(taken)), high);
    m_engine.records.clear();
    ASSERT_TRUE(doc.song.StartPlayback());
    EXPECT_EQ(keys(puts(), 64), (std::vector<int> {0, 240, 480, 720}));
}

TEST_F(MidiPlayerTest, RangeEndStopsAndRewinds)
{
    PlayDocument& doc = Song({4});
    doc.song.SetPlayRange(1, 2, false, false);  // bars 2 and 3: ticks 480 to 1440
    CMidiPlayer& player = PlayerOf(doc);
    player.Rewind();
    ASSERT_EQ(player.GetRangeStart(), 480);
    ASSERT_EQ(player.GetRangeEnd(), 1440);
    ASSERT_TRUE(doc.song.StartPlayback());
    EXPECT_NE(IndexOf("StartTimer 479 2000 500 window"), -1);
    // The end tick itself still counts as inside the range; one tick more stops play. The rewind
    // then goes to the start of the range, 480, and not to 0.
    Engine(ENGINE_WM_PERIOD, 0, 1440);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.GetScorePosition(), 1440);
    Engine(ENGINE_WM_PERIOD, 0, 1441);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(Window().IsRunning());
    EXPECT_TRUE(player.IsAtStart());
    EXPECT_EQ(player.GetPerformanceTick(), 480);
    EXPECT_FALSE(doc.song.IsPaused());
}

TEST_F(MidiPlayerTest, ShortPartReadsMinusTwoAfterItsEnd)
{
    PlayDocument& doc = Song({4, 1});
    CMidiPlayer& player = PlayerOf(doc);
    ASSERT_TRUE(doc.song.StartPlayback());
    Engine(ENGINE_WM_PERIOD, 0, 300);
    EXPECT_EQ(doc.lastPartTimes, (std::vector<int> {300, 300}));
    // The second part is one bar, 480 ticks, long: 300 lies inside it and 600 beyond, so it reads
    // -2 while the first part keeps counting.
    Engine(ENGINE_WM_PERIOD, 0, 600);
    EXPECT_EQ(player.GetPartPositions(), (std::vector<int> {600, -2}));
    EXPECT_EQ(doc.lastPartTimes, (std::vector<int> {600, -2}));
    EXPECT_EQ(doc.lastPerformanceTick, 600);
    // It stays at its end while the others go on.
    Engine(ENGINE_WM_PERIOD, 0, 900);
    EXPECT_EQ(player.GetPartPositions(), (std::vector<int> {900, -2}));
}

TEST_F(MidiPlayerTest, SeekWhilePlayingKeepsTheUsersTempo)
{
    PlayDocument& doc = Song({4});
    CMidiPlayer& player = PlayerOf(doc);
    ASSERT_TRUE(doc.song.StartPlayback());
    player.SetTempoBpm(90);
    EXPECT_NE(IndexOf("word 890a2c2a -1"), -1);  // 666666 microseconds, the user's
    // Removes the tempo word sent by SetTempoBpm itself, so the one found below must come from the
    // restart after the seek.
    m_engine.log.clear();
    player.SeekTo(960);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.IsTempoOverridden());
    EXPECT_EQ(player.GetTempoMicroseconds(), 666666);
    const int stop = IndexOf("StopTimer");
    const int tempo = IndexOf("word 890a2c2a -1");
    // 959 is one tick before the target. Bar and beat lengths are still those of the song's 120
    // beats a minute; the user's 90 travels in the tempo word, which has to come before the start
    // so that the first ticks already run at it.
    const int start = IndexOf("StartTimer 959 2000 500 window");
    ASSERT_NE(stop, -1);
    EXPECT_LT(stop, tempo);
    EXPECT_LT(tempo, start);
    EXPECT_EQ(IndexOf("word 8907a120 0"), -1) << "the song's tempo replaced the user's";
}

TEST_F(MidiPlayerTest, PauseKeepsThePositionAndStopRewinds)
{
    PlayDocument& doc = Song({4});
    CMidiPlayer& player = PlayerOf(doc);
    ASSERT_TRUE(doc.song.StartPlayback());
    Engine(ENGINE_WM_PERIOD, 0, 700);
    player.Pause();
    EXPECT_FALSE(doc.song.IsPlaying());
    EXPECT_TRUE(doc.song.IsPaused());
    EXPECT_EQ(player.GetPerformanceTick(), 700);
    ASSERT_TRUE(doc.song.StartPlayback());
    // Play goes on from the paused tick 700, again one tick early; a rewind would have lost that
    // position.
    EXPECT_NE(IndexOf("StartTimer 699 2000 500 window"), -1);
    doc.song.StopPlayback();
    EXPECT_FALSE(doc.song.IsPaused());
    EXPECT_EQ(player.GetPerformanceTick(), 0);
}

TEST_F(MidiPlayerTest, SongDeletedWhilePlayingStopsAndDetaches)
{
    PlayDocument& doc = Song({4});
    ASSERT_TRUE(doc.song.StartPlayback());
    // Destroys the song together with its document, so doc dangles from here on and must not be
    // used.
    m_docs.clear();
    EXPECT_FALSE(Window().IsRunning());
    EXPECT_EQ(Window().GetPlayer(), nullptr);
    EXPECT_NE(IndexOf("StopTimer"), -1);
    // A late notice finds no player.
    Engine(ENGINE_WM_PERIOD, 0, 100);
}

TEST_F(MidiPlayerTest, MoveByBarsWalksBarsAndPastTheEnd)
{
    PlayDocument& doc = Song({3});
    CMidiPlayer& player = PlayerOf(doc);
    struct Step {
        int count;
        bool moved;
        int tick;
    };
    // The steps build on each other. The song ends at 1440; moving on from there uses the last
    // bar's length, giving 1920. Going back too far stops at 0 and still counts as moved, while a
    // step back from 0 reports false.
    const Step steps[] = {{1, true, 480}, {2, true, 1440}, {1, true, 1920}, {-2, true, 960}, {-5, true, 0}, {-1, false, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(player.MoveByBars(s.count), s.moved) << s.count;
        EXPECT_EQ(player.GetPerformanceTick(), s.tick) << s.count;
    }
}

// Bars 1 and 2 repeated: the performance plays bars 1, 2, 1, 2, 3, 4.
TEST_F(MidiPlayerTest, RepeatUnfoldsTheTimeLineAndBarSteps)
{
    song_score::SongScore s;
    CPart* scorePart = s.AddPart(1, {CStaff::KIND_MAIN}, 4);
    ASSERT_NE(scorePart, nullptr);
    CSystemManager* grid = scorePart->GetGrid();
    // Four bars have five barlines, hence the inclusive bound. The repeat signs set below on
    // barlines 0 and 2 enclose the first two bars.
    for (int b = 0; b <= 4; ++b) grid->GetBarline(b)->StoreRepeatCount(CBarlineChunk::kDefaultRepeatCount);
    grid->GetBarline(0)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
    grid->GetBarline(2)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_RIGHT_REPEAT);
    ASSERT_TRUE(s.Build());
    CMidiPlayer& player = *CMidiPlayer::Of(s.midi.song);
    const int bar = s.MidiPart(0)->GetFirstSystem()->GetLength();
    ASSERT_GT(bar, 0);
    EXPECT_EQ(player.PartPerformanceLength(0), 6 * bar);
    // The third performed bar is the second pass of bar 1, so 2 * bar + 10 falls back to score
    // tick 10; the fifth performed bar is bar 3, so 4 * bar gives 2 * bar.
    const std::pair<int, int> toScore[] = {{0, 0}, {bar + 10, bar + 10}, {2 * bar + 10, 10}, {3 * bar + 5, bar + 5},
                                           {4 * bar, 2 * bar}, {5 * bar + 1, 3 * bar + 1}};
    for (const auto& [performance, score] : toScore) EXPECT_EQ(player.PerformanceToScore(0, performance), score) << performance;
    // A score tick maps to the first performance of its bar.
    const std::pair<int, int> toPerformance[] = {{-5, 0}, {10, 10}, {bar + 1, bar + 1}, {2 * bar + 10, 4 * bar + 10}, {3 * bar, 5 * bar}};
    for (const auto& [score, performance] : toPerformance) EXPECT_EQ(player.ScoreToPerformance(0, score), performance) << score;
    // Bar steps follow the performance: the second pass of bar 1 is two steps on.
    struct Step {
        int count;
        bool moved;
        int performance, score;
    };
    // Each step starts where the last one ended. Ten bars on from the second stops at the start of
    // the sixth and last performed bar, and one more reports no move; here the steps do not run
    // past the end as they do in a MIDI-only song.
    const Step steps[] = {{2, true, 2 * bar, 0}, {-1, true, bar, bar}, {10, true, 5 * bar, 3 * bar}, {1, false, 5 * bar, 3 * bar},
                          {-6, true, 0, 0}};
    for (const Step& step : steps) {
        EXPECT_EQ(player.MoveByBars(step.count), step.moved) << step.count;
        EXPECT_EQ(player.GetPerformanceTick(), step.performance) << step.count;
        EXPECT_EQ(player.GetScorePosition(), step.score) << step.count;
    }
}

// A bar of no length (division 1, 1/8 time) counts as one tick: nothing divides by zero.
TEST_F(MidiPlayerTest, BarOfNoLengthCountsAsOneTick)
{
    PlayDocument& doc = Song({2});
    // With one tick to a quarter, a 1/8 bar would be half a tick, which whole-number ticks round
    // down to 0.
    ASSERT_TRUE(doc.song.SetDivision(1));
    doc.song.GetPart(0)->GetFirstSystem()->SetTimeSignature(1, 8, 24, 8);
    CMidiSystem* last = doc.song.GetPart(0)->GetLastSystem();
    ASSERT_EQ(last->GetLength(), 0);
    CMidiPlayer& player = PlayerOf(doc);
    player.UpdatePosition(last->GetStartTick() + 5);
    EXPECT_EQ(player.GetCurrentBar(), last);
    // Taken as one tick long, the last bar puts a position 5 ticks after its start 5 bars on; the
    // next step of one bar therefore adds a single tick.
    EXPECT_EQ(player.GetBarsPastEnd(), 5);
    EXPECT_TRUE(player.MoveByBars(1));
    EXPECT_EQ(player.GetPerformanceTick(), last->GetStartTick() + 6);
    EXPECT_TRUE(player.MoveByBars(-10));
    EXPECT_EQ(player.GetPerformanceTick(), 0);
}

}  // namespace player_test

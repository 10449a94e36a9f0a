// The engine module on the virtual clock, loaded as the program loads it, with test MIDI devices.
#include "engine/EngineApi.h"
#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Profile.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <tuple>

#include <string>
#include <vector>

namespace {

// A table of the module's entry points. The entry list is expanded twice, here into one pointer of
// type EngineProc_<name> per entry and in Engine() into the lookups, so an entry added to the list
// appears in both. The pointers start as null, which is how a failed load shows.
struct Api {
#define KANTOREL_ENGINE_FIELD(name, result, params) EngineProc_##name name = nullptr;
    KANTOREL_ENGINE_ENTRIES(KANTOREL_ENGINE_FIELD)
#undef KANTOREL_ENGINE_FIELD
};

// The module stays loaded for the whole program; each test initialises and frees it.
const Api& Engine()
{
    // The static is initialised once, on the first call. If the module cannot be loaded the table
    // is returned with null pointers, and the first assertion of SetUp reports it with the
    // module's path.
    static Api api = [] {
        Api a;
        // RTLD_NOW resolves the module's undefined functions here, so a missing one fails the load
        // instead of a later call; RTLD_LOCAL keeps its symbols from being used to resolve other
        // libraries.
        void* module = dlopen(KANTOREL_ENGINE_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return a;
// The name is turned into the string for dlsym, so the module has to export each entry under
// exactly the name in the list, without C++ mangling.
#define KANTOREL_ENGINE_RESOLVE(name, result, params) a.name = reinterpret_cast<EngineProc_##name>(dlsym(module, #name));
        KANTOREL_ENGINE_ENTRIES(KANTOREL_ENGINE_RESOLVE)
#undef KANTOREL_ENGINE_RESOLVE
        return a;
    }();
    return api;
}

// Receives the engine's notices and keeps them in order of arrival, with both parameters. The test
// for the range relies on the notice numbers lying together between ENGINE_WM_PERIOD and
// ENGINE_WM_RESERVED2. Tests pump the pending messages before they read the list.
class CNoticeWnd : public CWnd {
public:
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> notices;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= ENGINE_WM_PERIOD && message <= ENGINE_WM_RESERVED2) {
            notices.emplace_back(message, wParam, lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The key and velocity sit above the status byte: key 60 is 0x3C and velocity 100 is 0x64, so the
// output receives 0x643C90. The port only directs the word inside the engine and is absent from
// what the device gets.
constexpr uint32_t NoteOn(uint32_t port, uint32_t key, uint32_t velocity = 100)
{
    return PackShortMessage(port, 0x90, key, velocity);
}
constexpr uint32_t NoteOff(uint32_t port, uint32_t key) { return PackShortMessage(port, 0x80, key, 0); }

// Gives each test an initialised engine with one test output, one test input, a play buffer and a
// window for notices. Time is virtual and moves when a test advances the clock, which is why exact
// microseconds can be expected. Tests put records into the buffer, start the timer, advance the
// clock and then take what the output received.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Engine().InitializeDll, nullptr) << "engine module " << KANTOREL_ENGINE_MODULE;
        AfxSetDisplay(&display);
        // The clock, the test devices and the window are in place before InitializeDll, which
        // needs the window's handle and is followed at once by the search for those devices.
        SetUiClock(&clock);
        audio::SetAudioOutputForTests("null");
        audio::AddTestMidiOut("Engine Out");
        audio::AddTestMidiIn("Engine In");
        ASSERT_TRUE(window.CreateEx(0, nullptr, "notices", 0, CRect(0, 0, 10, 10), nullptr, 0));
        ASSERT_EQ(api.InitializeDll(window.m_hWnd), 1);
        port = FindOutPort("Engine Out");
        inDevice = FindInDevice("Engine In");
        // Zero would be the mapper and -1 a device not found, so both are refused before the port
        // is used as a shift count in the masks.
        ASSERT_GT(port, 0);
        ASSERT_GE(inDevice, 0);
        play = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
        ASSERT_NE(play, 0u);
        api.EnableSound(1u << port);
        // Taken last, so the times from Sent count from the end of the set-up.
        t0 = clock.NowUs();
    }
    void TearDown() override
    {
        // The engine goes first, while the window it notifies, the test devices and the clock
        // still exist.
        api.BeforeFreeDll();
        window.DestroyWindow();
        AfxPumpPending();
        audio::RemoveTestDevices();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // The engine port of a test output: its engine device + 1 (port 0 is the mapper).
    int FindOutPort(const std::string& name)
    {
        uint32_t n = api.MidiOutGetNumDevs();
        for (uint32_t i = 0; i < n; ++i) {
            tagEngineMidiOutCaps caps{};
            if (api.MidiOutGetDevCapsA(static_cast<int32_t>(i), &caps, sizeof caps) == 0 && name == caps.szPname)
                return static_cast<int>(i) + 1;
        }
        return -1;
    }
    // Returns the plain device index, without the + 1 of the output ports. StartRecord's mask uses
    // this index, whereas StartEcho's input mask is shifted by one more.
    static int FindInDevice(const std::string& name)
    {
        for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
            MIDIINCAPSA caps{};
            if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Appends one record to the play buffer. The forward word is used when playing onwards and the
    // backward word when the buffer's direction is -1; the user value comes back in the
    // taken-event notice. A full buffer fails the assertion, but that leaves only this helper and
    // the test goes on.
    void Put(int32_t time, uint32_t forward, uint32_t backward = 0, uint32_t user = 0)
    {
        tagEngineRecord r;
        r.time = time;
        r.forward = forward;
        r.backward = backward;
        r.user1 = user;
        ASSERT_EQ(api.PutEvent(play, &r), 1);
    }
    // Starts playing the play buffer at the given tick, with the test output as the one port in
    // the mask. With the engine's defaults a quarter has 120 ticks and lasts 500 ms.
    int32_t Start(int32_t tick = 0, uint32_t flags = 0)
    {
        return api.StartTimer(1, 2000, 500, -1, tick, window.m_hWnd, play, flags, 1u << port);
    }
    // What the test output received: message and the clock time it was scheduled at, from t0.
    std::vector<std::pair<uint32_t, int64_t>> Sent()
    {
        // Taking the events also removes them, so a second call returns only what has arrived
        // since. The subtraction is signed, so an event from before t0 would show as a negative
        // time.
        std::vector<std::pair<uint32_t, int64_t>> out;
        for (const audio::TestMidiEvent& ev : audio::TakeTestMidiOut("Engine Out"))
            out.emplace_back(ev.msg, static_cast<int64_t>(ev.scheduledUs) - static_cast<int64_t>(t0));
        return out;
    }
    std::vector<UINT> NoticeKinds()
    {
        AfxPumpPending();
        std::vector<UINT> kinds;
        for (auto& [message, wp, lp] : window.notices)
            kinds.push_back(message);
        window.notices.clear();
        return kinds;
    }

    // Unloads and loads the engine again: a fresh engine with the defaults, its play buffer and the
    // test output enabled.
    void Reload()
    {
        // The old play handle belongs to the engine being freed and has to be replaced. Output
        // still waiting is thrown away before t0 is set, so a table row cannot see the messages of
        // the row before it.
        api.BeforeFreeDll();
        ASSERT_EQ(api.InitializeDll(window.m_hWnd), 1);
        play = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
        ASSERT_NE(play, 0u);
        api.EnableSound(1u << port);
        Sent();
        t0 = clock.NowUs();
    }

    const Api& api = Engine();
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CNoticeWnd window;
    int port = -1;
    int inDevice = -1;
    uint32_t play = 0;
    uint64_t t0 = 0;
};

TEST_F(EngineTest, RecordAtTick120IsSentAt500MsExactly)
{
    Put(120, NoteOn(static_cast<uint32_t>(port), 60));
    ASSERT_NE(Start(), 0);
    // One millisecond short of the due time, nothing may have been sent; the next step reaches it
    // exactly. 120 ticks at 120 per quarter and 500000 us per quarter give 500000 us.
    clock.Advance(499);
    EXPECT_TRUE(Sent().empty());
    clock.Advance(1);
    EXPECT_EQ(Sent(), (std::vector<std::pair<uint32_t, int64_t>>{{0x643C90u, 500000}}));
}

TEST_F(EngineTest, TempoAndSpeedSetLaterTimes)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> words;  // through MidiMessage before the start
        int64_t expectedUs;           // time of tick 120
    };
    // Tick 120 falls at 120 / division * tempo, multiplied by the second 0x9D value over the
    // first. A division of 240 gives half of 500000, and a tempo of 1000000 at 100/200 gives
    // 2000000.
    const Case cases[] = {
        {"defaults", {}, 500000},
        {"0x9D 100/200 doubles", {PackCommand12x12(0x9D, 100, 200)}, 1000000},
        {"0x9D 200/100 halves", {PackCommand12x12(0x9D, 200, 100)}, 250000},
        {"tempo 250000", {PackCommand24(0x89, 250000)}, 250000},
        {"division 240", {PackCommand24(0x88, 240u << 10)}, 250000},
        {"tempo 1000000 at half speed", {PackCommand24(0x89, 1000000), PackCommand12x12(0x9D, 100, 200)}, 2000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one engine, so the tempo and the division are set back to 500000 and 120
        // before the words of the next case are applied.
        api.MidiMessage(PackCommand24(0x98, 0), 0);
        api.MidiMessage(PackCommand24(0x89, 500000), -1);
        api.MidiMessage(PackCommand24(0x88, 120u << 10), 0);
        for (uint32_t w : c.words)
            api.MidiMessage(w, -1);
        api.ClearCircularBuffer(play);
        t0 = clock.NowUs();
        Put(120, NoteOn(static_cast<uint32_t>(port), 60));
        // The note-off is one tick later, so the note does not stay on, yet the check at the exact
        // due time still finds a single message.
        Put(121, NoteOff(static_cast<uint32_t>(port), 60));
        ASSERT_NE(Start(), 0);
        clock.AdvanceUs(static_cast<uint64_t>(c.expectedUs) - 1);
        EXPECT_TRUE(Sent().empty());
        clock.AdvanceUs(1);
        auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].second, c.expectedUs);
        // Plays the remaining note-off out, then stops the timer and empties the output for the
        // next case.
        clock.Advance(5000);
        api.StopTimer();
        Sent();
    }
}

TEST_F(EngineTest, TempoRecordChangesTheTimeOfLaterRecords)
{
    uint32_t p = static_cast<uint32_t>(port);
    // A tempo word in the buffer is carried out by the engine and not passed to the output, hence
    // the single message below.
    Put(120, PackCommand24(0x89, 250000));
    Put(240, NoteOn(p, 60));
    ASSERT_NE(Start(), 0);
    clock.Advance(1000);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, 750000);  // 500 ms for the first quarter, 250 ms for the second
}

TEST_F(EngineTest, JumpEndsSoundingNotesAndMovesTheClock)
{
    uint32_t p = static_cast<uint32_t>(port);
    // Tick 60 is 250 ms. The jump makes tick 480 due at that same moment, so tick 600 follows 120
    // ticks or 500 ms later, at 750 ms. Without the jump it would sound at 2500 ms.
    uint32_t jump = PackCommand24(0x96, 480);
    Put(0, NoteOn(p, 60));
    Put(60, jump, jump);
    Put(480, NoteOn(p, 62));
    Put(600, NoteOn(p, 64));
    ASSERT_NE(Start(), 0);
    clock.Advance(300);
    auto sent = Sent();
    // Note 60 at 0, its note-off and note 62 at the jump (250 ms); 64 is 120 ticks later.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair(0x643C90u, int64_t{0}));
    // The note-off comes before the note at the target. The record that would have ended note 60
    // may have been skipped, so the engine ends it itself.
    EXPECT_EQ(sent[1], std::make_pair(0x3C80u, int64_t{250000}));
    EXPECT_EQ(sent[2], std::make_pair(0x643E90u, int64_t{250000}));
    clock.Advance(500);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair(0x644090u, int64_t{750000}));
}

TEST_F(EngineTest, GoToTimeSendsBackwardMessagesAfterSetDirMinusOne)
{
    uint32_t p = static_cast<uint32_t>(port);
    // SetTimerData places the position at 480 without starting the clock. GoToTime then sends at
    // once, with no time passing in this test.
    ASSERT_EQ(api.SetTimerData(1, 2000, 500, -1, 480, window.m_hWnd, play, 0, 1u << port), 1);
    api.CBufSetDir(play, -1);
    EXPECT_EQ(api.CBufGetDir(play), -1);
    Put(400, NoteOn(p, 60), NoteOn(p, 70));
    Put(300, NoteOn(p, 61), NoteOn(p, 71));
    Put(200, NoteOn(p, 62), NoteOn(p, 72));
    // The target itself is included: going back to 300 sends the records of 400 and 300 and leaves
    // that of 200 in the buffer, where the second call finds it.
    ASSERT_EQ(api.GoToTime(300, window.m_hWnd, play, 0), 1);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 0x644690u);  // backward words of 400 and 300
    EXPECT_EQ(sent[1].first, 0x644790u);
    api.CBufSetDir(play, 1);
    ASSERT_EQ(api.GoToTime(200, window.m_hWnd, play, 0), 1);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 0x643E90u);  // forward word of 200
}

TEST_F(EngineTest, NoticesOnlyWhenArmed)
{
    uint32_t p = static_cast<uint32_t>(port);
    // Both records are due within the 30 ms, but only the first is announced, with its user value
    // 7 in lParam. The second waits until the notice is armed again.
    Put(1, NoteOn(p, 60), 0, 7);  // ticks of 4167 us
    Put(2, NoteOn(p, 61), 0, 8);
    ASSERT_NE(Start(), 0);
    clock.Advance(30);
    // One 0x506 (not re-armed), one 0x507, one 0x508 (buffer at half and then empty).
    AfxPumpPending();
    int periods = 0, taken = 0;
    for (auto& [message, wp, lp] : window.notices) {
        if (message == ENGINE_WM_PERIOD)
            ++periods;
        if (message == ENGINE_WM_TAKENEVENT) {
            ++taken;
            EXPECT_EQ(wp, 1u);
            EXPECT_EQ(lp, 7);
        }
    }
    EXPECT_EQ(periods, 1);
    EXPECT_EQ(taken, 1);
    window.notices.clear();
    // Re-armed: the latest taken record is named at once, the period at the next period.
    api.SetPending_WM_TAKENEVENT(play, 0);
    api.SetPending_WM_PERIOD(play, 0);
    clock.Advance(10);
    AfxPumpPending();
    bool sawTaken = false, sawPeriod = false;
    for (auto& [message, wp, lp] : window.notices) {
        if (message == ENGINE_WM_TAKENEVENT) {
            sawTaken = true;
            EXPECT_EQ(lp, 8);
        }
        if (message == ENGINE_WM_PERIOD)
            sawPeriod = true;
    }
    EXPECT_TRUE(sawTaken);
    EXPECT_TRUE(sawPeriod);
}

TEST_F(EngineTest, RefillNoticeAtHalfAndEveryPeriodWhileEmpty)
{
    // A small buffer makes half full and empty easy to reach. The eight records are 24 ticks or
    // 100 ms apart, so four are left at 400 ms and none at 800 ms.
    uint32_t small = api.AllocCircularBuffer(8);
    auto put = [&](int32_t tick) {
        tagEngineRecord r;
        r.time = tick;
        r.forward = NoteOn(static_cast<uint32_t>(port), 60);
        ASSERT_EQ(api.PutEvent(small, &r), 1);
    };
    for (int32_t k = 1; k <= 8; ++k)
        put(24 * k);  // every 100 ms
    ASSERT_EQ(api.StartTimer(1, 2000, 500, -1, 0, window.m_hWnd, small, 0, 1u << port), 1);
    struct Step {
        int64_t toMs;  // from the start
        std::vector<int32_t> puts;  // ticks put afterwards
        long refills;  // 0x508 up to toMs since the step before
    };
    // The five records put at 850 ms are due at 900, 950, 1000, 1050 and 1100 ms. The one at 900
    // leaves four of eight, which is half again and gives one notice; the last one empties the
    // buffer at 1100 ms.
    const Step steps[] = {
        {350, {}, 0},   // 5 of 8 left
        {450, {}, 1},   // 4 left at 400 ms: half
        {790, {}, 0},
        {850, {216, 228, 240, 252, 264}, 6},  // empty from 800 ms: each period (800, 810, ... 850)
        {895, {}, 0},   // more than half again
        {905, {}, 1},   // half at 900 ms
        {1095, {}, 0},
        {1100, {}, 1},  // empty at 1100 ms
    };
    int64_t at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.toMs);
        clock.Advance(static_cast<uint64_t>(step.toMs - at));
        at = step.toMs;
        auto kinds = NoticeKinds();
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ENGINE_WM_REFILL), step.refills);
        // The records are added after the notices have been counted, so they affect the next
        // step's count and not this one's.
        for (int32_t tick : step.puts)
            put(tick);
    }
}

TEST_F(EngineTest, BufferHoldsCapacityRecordsAndFreedHandlesAreRefused)
{
    for (int i = 0; i < ENGINE_BUFFER_CAPACITY; ++i) {
        EXPECT_EQ(api.IsBufFull(play), 0);
        Put(i, 0);
    }
    EXPECT_EQ(api.IsBufFull(play), 1);
    tagEngineRecord r;
    EXPECT_EQ(api.PutEvent(play, &r), 0);
    EXPECT_EQ(api.FreeCircularBuffer(play), 1);
    EXPECT_EQ(api.FreeCircularBuffer(play), 0);
    EXPECT_EQ(api.PutEvent(play, &r), 0);
    // A freed handle answers "full", so a caller that asks before putting a record stops, just as
    // PutEvent refuses it.
    EXPECT_EQ(api.IsBufFull(play), 1);
    uint32_t again = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, play) << "a slot used again gets a new handle";
    // The old handle stays refused although a new buffer exists, so a stale caller cannot write
    // into somebody else's buffer.
    EXPECT_EQ(api.PutEvent(play, &r), 0);
    EXPECT_EQ(api.AllocCircularBuffer(0), 0u);
    // The first buffer has been freed, so the member is given the live one.
    play = again;
}

TEST_F(EngineTest, InputIsStampedOnThePlayClock)
{
    uint32_t record = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
    ASSERT_NE(Start(), 0);
    ASSERT_NE(api.StartRecord(1, window.m_hWnd, play, record, 0, 100000, 0, 1u << inDevice), 0);
    clock.Advance(500);
    ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0x403C90));
    ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0xF8));  // clock: not recorded
    ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0xFE));  // active sensing: not recorded
    ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0xFC));  // stop: recorded
    // The input at 500 ms is stamped 120, the play clock's tick at that moment. The forward word
    // carries the input device's index in its top byte.
    tagEngineRecord r;
    ASSERT_EQ(api.GetEvent(record, &r), 1);
    EXPECT_EQ(r.time, 120);
    EXPECT_EQ(r.forward, 0x403C90u | static_cast<uint32_t>(inDevice) << 24);
    ASSERT_EQ(api.GetEvent(record, &r), 1);
    EXPECT_EQ(r.forward & 0xFF, 0xFCu);
    // Two messages were recorded and the buffer is now empty, so the clock and active sensing
    // bytes left nothing in it.
    EXPECT_EQ(api.GetEvent(record, &r), 0);
    auto kinds = NoticeKinds();
    // Two messages were recorded but a single notice is expected, since it was not armed again
    // after the first.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ENGINE_WM_INPUTEVENT), 1);
    api.StopRecord();
    // The device still accepts input after StopRecord, but nothing more reaches the record buffer.
    EXPECT_TRUE(audio::FeedTestMidiIn("Engine In", 0x403C90));
    EXPECT_EQ(api.GetEvent(record, &r), 0);
}

TEST_F(EngineTest, SynchroStartWaitsForTheFirstInput)
{
    uint32_t record = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
    Put(120, NoteOn(static_cast<uint32_t>(port), 60));
    // SetTimerData prepares playing without starting it. The synchro flag in StartRecord then
    // holds the clock at tick 0 until an input message arrives.
    ASSERT_NE(api.SetTimerData(1, 2000, 500, -1, 0, window.m_hWnd, play, 0, 1u << port), 0);
    ASSERT_NE(api.StartRecord(1, window.m_hWnd, play, record, 0, 100000, 1, 1u << inDevice), 0);
    clock.Advance(2000);
    EXPECT_TRUE(Sent().empty());
    ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0x403C90));
    tagEngineRecord r;
    ASSERT_EQ(api.GetEvent(record, &r), 1);
    EXPECT_EQ(r.time, 0);
    clock.Advance(500);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The clock starts with the input at 2000 ms, so tick 120 is 500 ms after that, counted from
    // t0 as 2500000.
    EXPECT_EQ(sent[0].second, 2500000);
}

TEST_F(EngineTest, EchoAnswersOneAndEchoes)
{
    // The input mask counts from 1 here, unlike StartRecord's. The echoed message keeps its
    // channel, and it passes without a timer running.
    EXPECT_EQ(api.StartEcho(1u << (inDevice + 1), 1u << port), 1);
    ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0x503C91));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 0x503C91u);
    EXPECT_EQ(api.StopEcho(), 1);
    ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0x503C91));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EngineTest, NothingSoundsAfterStopTimerAndAllNotesOff)
{
    uint32_t p = static_cast<uint32_t>(port);
    Put(0, NoteOn(p, 60));
    // Due at 1 s, long after the stop at 100 ms. The final advance of 2 s goes past that time to
    // show that the record stays unplayed.
    Put(240, NoteOn(p, 62));
    ASSERT_NE(Start(), 0);
    clock.Advance(100);
    api.StopTimer();
    api.AllNotesOff();
    auto sent = Sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 0x643C90u);
    EXPECT_EQ(sent[1].first, 0x3C80u) << "the sounding note ends";
    // Whatever else is sent to silence the device is left open; the one condition is that no
    // note-on is among it.
    for (size_t i = 2; i < sent.size(); ++i)
        EXPECT_NE(sent[i].first & 0xF0, 0x90u);
    clock.Advance(2000);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EngineTest, MuteTransposeAndRerouteApplyToLaterMessages)
{
    uint32_t p = static_cast<uint32_t>(port);
    struct Step {
        uint32_t word;
        uint32_t expected;  // 0: nothing sent
    };
    // The steps build on one another, so their order matters. Song +12 and instrument +5 turn key
    // 48 into 65 (0x41) and key 50 into 67 (0x43). A note-off goes to the key and channel where
    // its note-on sounded, even when the transposition or the route has changed in between;
    // otherwise the note would hang.
    const Step steps[] = {
        {PackInstrumentCommand(0x81, p, 0, ENGINE_STATE_MUTED), 0},
        {NoteOn(p, 60), 0},                                    // muted: dropped
        {PackInstrumentCommand(0x81, p, 0, 0), 0},
        {PackInstrumentCommand(0x82, p, 0, static_cast<uint32_t>(-2)), 0},
        {NoteOn(p, 60), 0x643A90},                             // two down
        {PackInstrumentCommand(0x82, p, 0, 5), 0},
        {NoteOff(p, 60), 0x3A80},                              // follows the key it sounded
        {PackCommand12x12(0x82, static_cast<uint32_t>(-1), 12), 0},
        {NoteOn(p, 48), 0x644190},                             // song +12, instrument +5
        {PackCommand24(0x9C, PackPortChannel(p, 0) << 12 | PackPortChannel(p, 3)), 0},
        {NoteOn(p, 50), 0x644393},                             // rerouted to channel 3
        {NoteOff(p, 48), 0x4180},                              // ends where it sounded
        {NoteOff(p, 50), 0x4383},
    };
    for (const Step& s : steps) {
        // The command words change the engine's state and send nothing themselves, so they are
        // checked with an expected value of 0, as the muted note is.
        api.MidiMessage(s.word, static_cast<int32_t>(1u << port));
        auto sent = Sent();
        if (s.expected == 0) {
            EXPECT_TRUE(sent.empty()) << std::hex << s.word;
        } else {
            ASSERT_EQ(sent.size(), 1u) << std::hex << s.word;
            EXPECT_EQ(sent[0].first, s.expected) << std::hex << s.word;
        }
    }
}

// A custom device registered through the eight procedures: records what the engine does with it.
struct CustomLog {
    std::vector<std::string> calls;
    std::thread::id openThread;
} g_custom;
// Its address serves as the device handle; CustomShort compares against it to show that the engine
// passes back what the open procedure returned.
int g_customHandle = 0;

uint32_t CustomNumDevs() { return 1; }
uint32_t CustomCaps(uintptr_t, tagEngineMidiOutCaps* caps, uint32_t)
{
    *caps = {};
    std::strcpy(caps->szPname, "Custom");
    return 0;
}
uint32_t CustomOpen(void** handle, uint32_t device, uintptr_t, uintptr_t, uint32_t)
{
    *handle = &g_customHandle;
    g_custom.openThread = std::this_thread::get_id();
    g_custom.calls.push_back("open " + std::to_string(device));
    return 0;
}
uint32_t CustomClose(void*)
{
    g_custom.calls.push_back("close");
    return 0;
}
uint32_t CustomReset(void*)
{
    g_custom.calls.push_back("reset");
    return 0;
}
uint32_t CustomShort(void* handle, uint32_t msg)
{
    char text[32];
    std::snprintf(text, sizeof text, "msg %06X%s", msg, handle == &g_customHandle ? "" : " bad handle");
    g_custom.calls.push_back(text);
    return 0;
}
// Registered for both reading and setting the volume. A device that answers "not supported" still
// has to be opened and played.
uint32_t CustomVolume(void*, uintptr_t) { return ENGINE_MMSYSERR_NOTSUPPORTED; }

TEST_F(EngineTest, CustomDeviceIsListedLastOpenedByEnableSoundAndClosedWhenDropped)
{
    api.RegisterCustomMidiOutGetNumDevsProc(CustomNumDevs);
    api.RegisterCustomMidiOutGetDevCapsAProc(CustomCaps);
    api.RegisterCustomMidiOutOpenProc(CustomOpen);
    api.RegisterCustomMidiOutCloseProc(CustomClose);
    api.RegisterCustomMidiOutResetProc(CustomReset);
    api.RegisterCustomMidiOutShortMsgProc(CustomShort);
    api.RegisterCustomMidiOutGetVolumeProc(CustomVolume);
    api.RegisterCustomMidiOutSetVolumeProc(CustomVolume);
    // The log is global and is cleared before the first step that opens the device.
    g_custom = {};
    uint32_t count = api.MidiOutGetNumDevs();
    int custom = FindOutPort("Custom");
    // A port is the device index + 1, so the last device's port equals the number of devices.
    ASSERT_EQ(custom, static_cast<int>(count)) << "the last device";
    // The port becomes a bit in a 32-bit mask, so its number must stay within range of the shift.
    ASSERT_LT(custom, 31);
    api.EnableSound(1u << port | 1u << custom);
    // The device is opened as 0, its number among the custom devices and not its place in the
    // engine's whole list. It is opened at once, on the thread that called EnableSound.
    EXPECT_EQ(g_custom.calls, (std::vector<std::string>{"open 0"}));
    EXPECT_EQ(g_custom.openThread, std::this_thread::get_id());
    Put(120, NoteOn(static_cast<uint32_t>(custom), 60));
    ASSERT_NE(api.StartTimer(1, 2000, 500, -1, 0, window.m_hWnd, play, 0, 1u << port | 1u << custom), 0);
    clock.Advance(600);
    ASSERT_EQ(g_custom.calls.size(), 2u);
    EXPECT_EQ(g_custom.calls[1], "msg 643C90");
    api.EnableSound(1u << port);
    EXPECT_EQ(g_custom.calls.back(), "close");
    // The port still has a number, but its bit has left the mask, so the log keeps "close" as its
    // last entry.
    api.MidiMessage(NoteOn(static_cast<uint32_t>(custom), 61), 0);
    EXPECT_EQ(g_custom.calls.back(), "close") << "a dropped device gets nothing";
    // Without the procedure that counts devices, the custom device disappears from the list again.
    api.RegisterCustomMidiOutGetNumDevsProc(nullptr);
    EXPECT_EQ(api.MidiOutGetNumDevs(), count - 1);
}

TEST_F(EngineTest, DrumKitNoteSoundsOnItsChannelAndIsRecordedInADrumKitTake)
{
    uint32_t record = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
    // The 0x97 word gives the drum kit its port and channel 9, counted from 0. The note sent below
    // with status 0x90 therefore leaves as 0x99.
    api.MidiMessage(0x97u << 24 | static_cast<uint32_t>(port) << 16 | 9u << 12, 0);
    ASSERT_NE(Start(), 0);
    // The input mask is 0, so what is recorded comes from the drum kit's own word and not from a
    // MIDI input.
    ASSERT_NE(api.StartRecord(1, window.m_hWnd, play, record, 0, 100000, 0, 0), 0);
    clock.Advance(250);
    api.MidiMessage(PackCommand24(0x9E, 0x642490), static_cast<int32_t>(1u << port));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 0x642499u);
    tagEngineRecord r;
    ASSERT_EQ(api.GetEvent(record, &r), 1);
    // 250 ms is half a quarter, or 60 of its 120 ticks.
    EXPECT_EQ(r.time, 60);
    EXPECT_EQ(r.forward & 0xFFFFFF, 0x642499u);
}

// The key's release comes as a note-off through the same word: it sounds and is recorded too, so the
// take can give the note its length; other kinds of message are not recorded.
TEST_F(EngineTest, DrumKitNoteOffIsRecordedLikeItsNoteOn)
{
    uint32_t record = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
    api.MidiMessage(0x97u << 24 | static_cast<uint32_t>(port) << 16 | 9u << 12, 0);
    ASSERT_NE(Start(), 0);
    ASSERT_NE(api.StartRecord(1, window.m_hWnd, play, record, 0, 100000, 0, 0), 0);
    clock.Advance(250);
    api.MidiMessage(PackCommand24(0x9E, 0x552390), static_cast<int32_t>(1u << port));
    clock.Advance(125);
    api.MidiMessage(PackCommand24(0x9E, 0x552380), static_cast<int32_t>(1u << port));
    // A control change through the same word, which must not appear in the take. The note-off
    // before it is stamped 90, as 375 ms is three quarters of 120 ticks.
    api.MidiMessage(PackCommand24(0x9E, 0x0007B0), static_cast<int32_t>(1u << port));
    std::vector<std::pair<int32_t, uint32_t>> recorded;
    for (tagEngineRecord r; api.GetEvent(record, &r) == 1;) recorded.emplace_back(r.time, r.forward & 0xFFFFFF);
    EXPECT_EQ(recorded, (std::vector<std::pair<int32_t, uint32_t>> {{60, 0x552399u}, {90, 0x552389u}}));
}

// The note-ons among what the test output received; each must be followed at once by its note-off.
std::vector<std::pair<uint32_t, int64_t>> NoteOnsOfClicks(const std::vector<std::pair<uint32_t, int64_t>>& sent)
{
    std::vector<std::pair<uint32_t, int64_t>> ons;
    for (size_t i = 0; i < sent.size(); ++i) {
        uint32_t msg = sent[i].first;
        if ((msg & 0xF0) != 0x90)
            continue;
        ons.push_back(sent[i]);
        // The expected note-off keeps the key and channel and drops the velocity: 0x644C99 &
        // 0x7F0F is 0x4C09, and with 0x80 it becomes 0x4C89. It must also carry the same time as
        // its note-on.
        EXPECT_TRUE(i + 1 < sent.size() && sent[i + 1].first == ((msg & 0x7F0F) | 0x80) && sent[i + 1].second == sent[i].second)
            << "click " << std::hex << msg << " is not ended at once";
    }
    return ons;
}

TEST_F(EngineTest, ClicksFollowTheirWordsTheTimeSignatureAndTheFlags)
{
    constexpr uint32_t P = 0x644C99, S = 0x504D99;  // default primary and secondary clicks on channel 10
    constexpr uint32_t kPrimary = ENGINE_TIMER_CLICK_PRIMARY, kSecondary = ENGINE_TIMER_CLICK_SECONDARY;
    struct Row {
        const char* what;
        std::vector<uint32_t> before;  // words before the start
        uint32_t flags;                // timer flags of the start
        int32_t startTick;
        std::vector<std::pair<int32_t, uint32_t>> records;
        std::vector<uint32_t> at600;  // words 600 ms after the start
        std::vector<std::pair<uint32_t, int64_t>> clicks;  // note-ons in the first 2.1 s, in us
    };
    // A beat is 500 ms and a 4/4 bar 2 s. The 0x93 word holds the count and the power of two of
    // the beat: 3 << 8 | 2 is 3/4, and 6 << 8 | 3 is 6/8, whose bar lasts 1.5 s. A start at tick
    // 130 has 110 ticks to the beat at 240, which is 458333.3 us and is rounded up to 458334.
    // After the jump at 250 ms the same distance gives 708334.
    const Row rows[] = {
        {"primary beats only", {}, kPrimary, 0, {}, {}, {{P, 0}, {P, 2000000}}},
        {"secondary beats only", {}, kSecondary, 0, {}, {}, {{S, 500000}, {S, 1000000}, {S, 1500000}}},
        {"both", {}, kPrimary | kSecondary, 0, {}, {}, {{P, 0}, {S, 500000}, {S, 1000000}, {S, 1500000}, {P, 2000000}}},
        {"none", {}, 0, 0, {}, {}, {}},
        {"channel, velocities and keys from their words",
         {PackCommand16(0x8B, 3), PackCommand16(0x8C, 90), PackCommand16(0x8D, 70), PackCommand16(0x8E, 60),
          PackCommand16(0x8F, 61)},
         kPrimary | kSecondary, 0, {}, {},
         {{0x5A3C93, 0}, {0x463D93, 500000}, {0x463D93, 1000000}, {0x463D93, 1500000}, {0x5A3C93, 2000000}}},
        {"3/4", {PackCommand16(0x93, 3u << 8 | 2)}, kPrimary | kSecondary, 0, {}, {},
         {{P, 0}, {S, 500000}, {S, 1000000}, {P, 1500000}, {S, 2000000}}},
        {"6/8 beats eighths", {PackCommand16(0x93, 6u << 8 | 3)}, kPrimary, 0, {}, {}, {{P, 0}, {P, 1500000}}},
        {"a time signature record starts a bar", {}, kPrimary, 0, {{300, PackCommand16(0x93, 2u << 8 | 2)}}, {},
         {{P, 0}, {P, 1250000}}},
        {"0x91/0x92 turn clicks on from the next beat", {}, 0, 0, {},
         {PackCommand16(0x91, 6), PackCommand16(0x92, 6)}, {{S, 1000000}, {S, 1500000}, {P, 2000000}}},
        {"0x91/0x92 turn clicks off", {}, kPrimary | kSecondary, 0, {},
         {PackCommand16(0x91, 6), PackCommand16(0x92, 0)}, {{P, 0}, {S, 500000}}},
        {"a start between beats clicks on the beats", {}, kPrimary | kSecondary, 130, {}, {},
         {{S, 458334}, {S, 958334}, {P, 1458334}, {S, 1958334}}},
        {"a jump keeps the beats", {}, kPrimary | kSecondary, 0, {{60, PackCommand24(0x96, 130)}}, {},
         {{P, 0}, {S, 708334}, {S, 1208334}, {P, 1708334}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row begins with a fresh engine, because click words and time signatures from one
        // row would otherwise carry over. The port word below has to be sent again for the same
        // reason.
        Reload();
        api.MidiMessage(PackCommand16(0x8A, static_cast<uint32_t>(port)), 0);
        for (uint32_t w : row.before)
            api.MidiMessage(w, 0);
        for (auto [time, word] : row.records)
            Put(time, word);
        ASSERT_EQ(api.StartTimer(1, 2000, 500, -1, row.startTick, window.m_hWnd, play, row.flags, 1u << port), 1);
        clock.Advance(600);
        for (uint32_t w : row.at600)
            api.MidiMessage(w, 0);
        // The total of 2100 ms takes in the beat at 2000 ms and stops short of the next one at
        // 2500 ms.
        clock.Advance(1500);
        EXPECT_EQ(NoteOnsOfClicks(Sent()), row.clicks);
        api.StopTimer();
    }
}

TEST_F(EngineTest, ExternalClockMovesDivisionOver24TicksAClock)
{
    // A quarter is 24 MIDI clocks, so 120 and 480 divide evenly while 100 gives 4 1/6 ticks a
    // clock and 12 gives half a tick. After 24 clocks the position must still be exactly one
    // division, with no fraction lost on the way.
    const uint32_t divisions[] = {120, 480, 100, 12};
    for (uint32_t division : divisions) {
        SCOPED_TRACE(division);
        Reload();
        uint32_t record = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
        api.MidiMessage(PackCommand24(0x88, division << 10), 0);
        Put(static_cast<int32_t>(division), NoteOn(static_cast<uint32_t>(port), 60));
        // With the external flag the position moves by the clock bytes arriving at the input, so
        // the recording that opens that input is needed as well.
        ASSERT_EQ(api.SetTimerData(1, 2000, 500, -1, 0, window.m_hWnd, play, ENGINE_TIMER_EXTERNAL, 1u << port), 1);
        ASSERT_EQ(api.StartRecord(1, window.m_hWnd, play, record, 0, 100000, 0, 1u << inDevice), 1);
        clock.Advance(2000);
        EXPECT_TRUE(Sent().empty()) << "time alone does not move an external clock";
        for (int i = 0; i < 23; ++i) {
            ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0xF8));
            clock.Advance(20);
        }
        EXPECT_TRUE(Sent().empty()) << "23 clocks are not a quarter";
        ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0xF8));
        // No time passes here, so the note is due because of the 24th clock alone.
        clock.AdvanceUs(0);
        auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, 0x643C90u);
        ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0x403C90));
        tagEngineRecord r;
        ASSERT_EQ(api.GetEvent(record, &r), 1);
        // Recorded input is stamped on the same externally driven position: one quarter, whatever
        // the division.
        EXPECT_EQ(r.time, static_cast<int32_t>(division));
        api.StopRecord();
        api.StopTimer();
    }
}

TEST_F(EngineTest, RecordingAfterSetTimerDataRunsTheClock)
{
    struct Row {
        const char* what;
        int32_t synchro;
        std::vector<DWORD> fedFirst;  // input at the start, before the 500 ms
        int64_t playedUs;             // when the record of tick 120 sounds
    };
    // In the second row the two system bytes pass without effect and the note starts the clock at
    // 0 ms. In the third nothing starts it until the note fed at 500 ms, which is therefore
    // stamped 0, and the 100 ms that follow are too short to reach tick 120.
    const Row rows[] = {
        {"timed", 0, {}, 500000},
        {"synchro start waits for a played message", 1, {0xFE, 0xF8, 0x403C90}, 500000},
        {"active sensing and clocks start nothing", 1, {0xFE, 0xF8}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reload();
        uint32_t record = api.AllocCircularBuffer(ENGINE_BUFFER_CAPACITY);
        Put(120, NoteOn(static_cast<uint32_t>(port), 60));
        ASSERT_EQ(api.SetTimerData(1, 2000, 500, -1, 0, window.m_hWnd, play, 0, 1u << port), 1);
        ASSERT_EQ(api.StartRecord(1, window.m_hWnd, play, record, 0, 100000, row.synchro, 1u << inDevice), 1);
        for (DWORD msg : row.fedFirst)
            ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", msg));
        clock.Advance(500);
        ASSERT_TRUE(audio::FeedTestMidiIn("Engine In", 0x403E90));
        clock.Advance(100);
        auto sent = Sent();
        if (row.playedUs < 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].second, row.playedUs);
        }
        tagEngineRecord r;
        std::vector<int32_t> times;
        while (api.GetEvent(record, &r))
            times.push_back(r.time);
        // The last entry is the note fed at 500 ms; the synchro row also has the starting note
        // before it.
        EXPECT_EQ(times.back(), row.playedUs < 0 ? 0 : 120) << "the input at 500 ms";
        api.StopRecord();
        api.StopTimer();
    }
}

TEST_F(EngineTest, RecordsBeforeTheStartAreSentAtTheStartExceptNotes)
{
    uint32_t p = static_cast<uint32_t>(port);
    Put(0, NoteOn(p, 60));
    Put(30, PackShortMessage(p, 0xC0, 5, 0));
    Put(60, PackShortMessage(p, 0xB0, 7, 100));
    Put(90, PackCommand24(0x89, 250000));
    Put(100, NoteOff(p, 60));
    // A note-on with velocity 0 is MIDI's other form of a note-off, and it is left out like the
    // other notes before the start.
    Put(110, PackShortMessage(p, 0x90, 61, 0));
    Put(200, PackShortMessage(p, 0xE0, 0, 64));
    Put(240, NoteOn(p, 62));
    Put(360, NoteOn(p, 64));
    // The start at 240 sends the program, controller and pitch bend records at once, so the
    // instrument sounds as if played from the beginning. The tempo at tick 90 counts too: tick 360
    // is 120 ticks on and comes after 250 ms instead of 500.
    ASSERT_EQ(api.StartTimer(1, 2000, 500, -1, 240, window.m_hWnd, play, 0, 1u << port), 1);
    clock.Advance(300);
    EXPECT_EQ(Sent(), (std::vector<std::pair<uint32_t, int64_t>>{
                          {0x05C0, 0}, {0x6407B0, 0}, {0x4000E0, 0}, {0x643E90, 0}, {0x644090, 250000}}))
        << "the tempo record before the start times what follows";
}

TEST_F(EngineTest, AMessageReachesAPortOnlyWhileTheMaskHoldsIt)
{
    uint32_t p = static_cast<uint32_t>(port);
    struct Row {
        const char* what;
        uint32_t mask;
        bool sent;
    };
    const Row rows[] = {
        {"its port", 1u << port, true},
        {"none", 0, false},
        {"the next port only", 1u << (port + 1), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        api.EnableSound(row.mask);
        api.MidiMessage(NoteOn(p, 60), 0);
        api.MidiMessage(NoteOff(p, 60), 0);
        // This call takes the device number, one less than the port. It obeys the mask as well,
        // yet reports success even when the message is dropped.
        EXPECT_EQ(api.MidiOutShortMsg(port - 1, 0x7F3C90), ENGINE_MMSYSERR_NOERROR);
        EXPECT_EQ(Sent().size(), row.sent ? 3u : 0u);
    }
    api.EnableSound(0);
}

TEST_F(EngineTest, PortVolumesSetTheSynthesizersGain)
{
    WriteProfileString("Audio", "SoundFont", "/usr/share/sounds/sf2/TimGM6mb.sf2");  // a small font loads fast
    // The test opens the synthesizer itself, so it can read the volume from outside the engine and
    // compare it with what the engine reports.
    HMIDIOUT synth = nullptr;
    ASSERT_EQ(midiOutOpen(&synth, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    struct Step {
        const char* what;
        uint32_t word;
        uint32_t volume;  // of the synthesizer afterwards
    };
    // The first word comes while the engine has not opened the synthesizer yet.
    const Step steps[] = {
        {"before the engine opens the synthesizer", PackPortCommand(0x85, 0, 25), 0x3FFF3FFF},
        {"percent", PackPortCommand(0x85, 0, 50), 0x7FFF7FFF},
        {"left", PackPortCommand(0x83, 0, 0x1234), 0x7FFF1234},
        {"right", PackPortCommand(0x84, 0, 0x4321), 0x43211234},
        {"another port's", PackPortCommand(0x85, static_cast<uint32_t>(port), 10), 0x43211234},
        {"percent above 100 is full", PackPortCommand(0x85, 0, 150), 0xFFFFFFFF},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        api.MidiMessage(step.word, 0);
        // Bit 0 is the mapper's port. In the first step this opens the synthesizer after the
        // volume word was given, so the engine has to remember the volume and apply it on opening.
        api.EnableSound(1u | 1u << port);
        DWORD volume = 0;
        ASSERT_EQ(midiOutGetVolume(synth, &volume), MMSYSERR_NOERROR);
        EXPECT_EQ(volume, step.volume);
        uint32_t engineVolume = 0;
        // Device -1 is the mapper, in line with port 0 being device + 1.
        ASSERT_EQ(api.MidiOutGetVolume(-1, &engineVolume), ENGINE_MMSYSERR_NOERROR);
        EXPECT_EQ(engineVolume, step.volume);
    }
    // Port 0 is the mapper, and the mapper is the synthesizer.
    tagEngineMidiOutCaps caps{};
    ASSERT_EQ(api.MidiOutGetDevCapsA(-1, &caps, sizeof caps), ENGINE_MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Kantorel GM Synth");
    audio::StartMidiCapture();
    api.MidiMessage(NoteOn(0, 60), 0);
    api.MidiMessage(NoteOff(0, 60), 0);
    auto lines = audio::TakeMidiCapture();
    audio::StopMidiCapture();
    ASSERT_GE(lines.size(), 3u);
    // The search limited to position 0 tests that the line begins with this text, which shows that
    // the note went out on port 0.
    EXPECT_EQ(lines[1].rfind("out port=0 ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("msg=643C90"), std::string::npos) << lines[1];
    // The volume, the port mask and the SoundFont entry are put back; a null value removes the
    // entry from the profile.
    midiOutSetVolume(synth, 0xFFFFFFFF);
    midiOutClose(synth);
    api.EnableSound(1u << port);
    WriteProfileString("Audio", "SoundFont", nullptr);
}

// Calls of the custom device, each marked with the thread it came on: T the test's, C another.
std::vector<std::string> g_threadCalls;
std::thread::id g_testThread;
// Notes the call together with the kind of thread it came on. The list has no lock, so the test
// reads it after the engine has been shut down with BeforeFreeDll.
void ThreadCall(const std::string& what)
{
    g_threadCalls.push_back(what + (std::this_thread::get_id() == g_testThread ? " T" : " C"));
}
uint32_t ThreadOpen(void** handle, uint32_t, uintptr_t, uintptr_t, uint32_t)
{
    *handle = &g_customHandle;
    ThreadCall("open");
    return 0;
}
uint32_t ThreadClose(void*)
{
    ThreadCall("close");
    return 0;
}
uint32_t ThreadReset(void*)
{
    ThreadCall("reset");
    return 0;
}
uint32_t ThreadShort(void*, uint32_t msg)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", msg);
    ThreadCall(text);
    return 0;
}

TEST_F(EngineTest, CustomDevicesOpenResetAndCloseOnTheCallersThreadAndPlayOnTheClocks)
{
    api.RegisterCustomMidiOutGetNumDevsProc(CustomNumDevs);
    api.RegisterCustomMidiOutGetDevCapsAProc(CustomCaps);
    api.RegisterCustomMidiOutOpenProc(ThreadOpen);
    api.RegisterCustomMidiOutCloseProc(ThreadClose);
    api.RegisterCustomMidiOutResetProc(ThreadReset);
    api.RegisterCustomMidiOutShortMsgProc(ThreadShort);
    g_threadCalls.clear();
    g_testThread = std::this_thread::get_id();
    int custom = FindOutPort("Custom");
    ASSERT_GT(custom, 0);
    // Only the custom port is in the mask. Passing it to StartTimer is enough to open the device,
    // without a call to EnableSound.
    uint32_t mask = 1u << custom;
    Put(120, NoteOn(static_cast<uint32_t>(custom), 60));
    // Due at 1000 ms, after the stop at 600 ms, so it must not appear in the calls.
    Put(240, NoteOn(static_cast<uint32_t>(custom), 62));
    ASSERT_EQ(api.StartTimer(1, 2000, 500, -1, 0, window.m_hWnd, play, 0, mask), 1);
    clock.Advance(600);
    api.StopTimer();
    api.AllNotesOff();
    api.BeforeFreeDll();
    // Only the timed note-on comes from the clock's thread. The note-off that ends key 60, the
    // resets and the close run on the thread that made the calls.
    EXPECT_EQ(g_threadCalls, (std::vector<std::string>{"open T", "643C90 C", "003C80 T", "reset T", "reset T",
                                                      "reset T", "close T"}));
    // The engine is initialised again so that TearDown has one to free, and so that the lookup
    // below can show that the registered procedures are gone.
    ASSERT_EQ(api.InitializeDll(window.m_hWnd), 1);
    EXPECT_EQ(FindOutPort("Custom"), -1) << "an unloaded engine forgets the procedures";
}

}  // namespace

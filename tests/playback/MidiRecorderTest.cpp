// The recorder against an in-process engine whose record buffer the test fills: takes in the three
// modes into MIDI-only tracks, the controller pairs, step entry with the keypad's commands, take
// back, undo of a take, the lead-in offset, and the faults that a Stop in the input, a device added
// later and a removed track used to cause.
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"
#include "playback/PlaybackSettings.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "platform/ui/WinThread.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/playback/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace recorder_test {

// ---- the engine: a record buffer the test fills, and a log of the calls that matter ---------------

struct InputEngine {
    // GetEvent takes records from the front of this queue, so a record the recorder never reads
    // stays here and can be counted after a take.
    std::deque<tagEngineRecord> input;
    std::vector<std::string> log;
    // Holds two kinds of word in sending order: plain MIDI messages with a top byte of 0, and
    // command words whose top byte is 0x8A to 0x92. Readers of this list must filter by the top
    // byte.
    std::vector<uint32_t> words;
    int recordAnswer = 1;
};
// The lambdas in InputApi capture nothing, so they reach the fixture's engine through this
// pointer. It is null outside SetUp to TearDown, and the lambdas that use it check for that before
// they touch the engine.
InputEngine* g_engine = nullptr;

void Log(const std::string& line)
{
    if (g_engine) g_engine->log.push_back(line);
}

tagEngineDllApi InputApi()
{
    // The address of a static gives a non-null module value that stays valid after the function
    // returns.
    static int marker = 0;
    tagEngineDllApi api;
    api.module = &marker;
    api.MidiMessage = [](uint32_t word, int32_t) -> int32_t {
        if (g_engine) g_engine->words.push_back(word);
        return 1;
    };
    api.StartTimer = [](int32_t, int32_t, int32_t, int32_t, int32_t, HWND__*, uint32_t, uint32_t, uint32_t) -> int32_t { return 1; };
    // Only timed, start and flags reach the log, in that order. "SetTimerData 1 0 3" is therefore
    // a timed start at tick 0 with flags 3.
    api.SetTimerData = [](int32_t timed, int32_t, int32_t, int32_t, int32_t start, HWND__*, uint32_t, uint32_t flags, uint32_t) -> int32_t {
        Log("SetTimerData " + std::to_string(timed) + " " + std::to_string(start) + " " + std::to_string(flags));
        return 1;
    };
    // The log line holds timed, start, synchro and inputs. A MIDI take with synchro start gives
    // "StartRecord 1 0 1 1", while a step take, which is not timed, gives "StartRecord 0 0 0 1".
    // The tests search for these exact strings, so the order of the parts matters.
    api.StartRecord = [](int32_t timed, HWND__*, uint32_t, uint32_t, int32_t start, int32_t, int32_t synchro, uint32_t inputs) -> int32_t {
        Log("StartRecord " + std::to_string(timed) + " " + std::to_string(start) + " " + std::to_string(synchro) + " " + std::to_string(inputs));
        return g_engine ? g_engine->recordAnswer : 0;
    };
    api.StopRecord = [] { Log("StopRecord"); };
    api.StopTimer = [] {};
    api.AllNotesOff = [] {};
    api.EnableSound = [](uint32_t) {};
    api.GoToTime = [](int32_t, HWND__*, uint32_t, int32_t) -> int32_t { return 1; };
    // The buffer functions below ignore the handle they are given: there is one input queue,
    // whichever buffer is asked for.
    api.AllocCircularBuffer = [](int32_t) -> uint32_t { return 7; };
    api.ClearCircularBuffer = [](uint32_t) {};
    api.FreeCircularBuffer = [](uint32_t) -> int32_t { return 1; };
    api.IsBufFull = [](uint32_t) -> int32_t { return 1; };
    api.PutEvent = [](uint32_t, const tagEngineRecord*) -> int32_t { return 1; };
    // The answer 0 on an empty queue is what ends a drain. Records leave one at a time, so a
    // recorder that stops halfway leaves the rest unread.
    api.GetEvent = [](uint32_t, tagEngineRecord* record) -> int32_t {
        if (!g_engine || g_engine->input.empty()) return 0;
        *record = g_engine->input.front();
        g_engine->input.pop_front();
        return 1;
    };
    api.CBufSetDir = [](uint32_t, int32_t) {};
    api.SetPending_WM_PERIOD = [](uint32_t, int32_t) {};
    api.SetPending_WM_TAKENEVENT = [](uint32_t, int32_t) {};
    api.SetPending_WM_INPUTEVENT = [](uint32_t, int32_t) {};
    return api;
}

// ---- the recording settings -------------------------------------------------------------------------

using Settings = playback_test::RecordSettings;

// Counts the notices instead of setting a flag, so that a take reported as ended twice shows up as
// 2.
class RecordDocument : public midi_test::TestMidiDocument {
public:
    void OnRecordingEnded() override { ++takesEnded; }
    int takesEnded = 0;
};

using Note = playback_test::TakenNote;
using playback_test::NotesOf;

// Packs a message with the status in the lowest byte, then the two data bytes, then the device:
// Message(0x90, 60, 90, 3) is 0x035A3C90. The casts come before the shifts because a device of 128
// or more, shifted left by 24 as a signed int, would not fit.
DWORD Message(int status, int data1, int data2, int device = 0)
{
    return static_cast<DWORD>(status) | static_cast<DWORD>(data1) << 8 | static_cast<DWORD>(data2) << 16 | static_cast<DWORD>(device) << 24;
}

// ---- the fixture ----------------------------------------------------------------------------------

class MidiRecorderTest : public ::testing::Test {
protected:
    // The display, the clock, the settings and the engine pointer are in place before the playback
    // window is created, since the window works on top of them.
    void SetUp() override
    {
        AfxSetDisplay(&m_display);
        // Time moves only when a test calls Advance, which makes the audition tests exact to the
        // millisecond.
        SetUiClock(&m_clock);
        SetApplicationProperties(&m_settings);
        g_engine = &m_engine;
        InstallEngineStandIn(InputApi());
        CMidiPlayer::InstallFactory();
        // With mask 0x2 a MIDI take can start; with 0x1 it is refused, as
        // WithoutAnInputDeviceMidiRecordingDoesNotStart shows.
        GetMidiPortManager().SetInputMask(0x2);
        // Window() dereferences the playback window without a check, so a failed creation has to
        // end the test here.
        ASSERT_NE(GetMidiPlayback(true), nullptr);
        // A MIDI-only song: one part, the master track and two tracks, four bars of 4/4.
        m_doc.AddPart(2, 4);
    }
    // The playback window goes first and its pending messages are pumped while the engine, clock
    // and display still stand. The song is a fixture member and is destroyed only after this
    // method, when the window no longer exists.
    void TearDown() override
    {
        DeleteMidiPlayback();
        AfxPumpPending();
        DeleteMidiPortManager();
        SetMidiPlayerFactory(nullptr);
        RemoveEngineStandIn();
        g_engine = nullptr;
        SetApplicationProperties(nullptr);
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

    CMidiTrack* Track(int index) { return m_doc.song.GetPart(0)->GetTrack(index); }
    CMidiPlayer& Player() { return *CMidiPlayer::Of(m_doc.song); }
    // Called anew for each use: tests set the targets through one call and read the state through
    // another, so repeated calls must give the same recorder.
    CMidiRecorder& Recorder() { return *Player().CreateRecorder(); }
    CMidiPlayback& Window() { return *GetMidiPlayback(false); }

    // Arms the tracks and starts recording through the playback window.
    bool Record(int mode, const std::vector<CMidiTrack*>& tracks, const std::vector<int>& splits)
    {
        // The two lists run in parallel: splits[i] is the highest key that tracks[i] takes, and
        // MIDI_RECORD_NO_SPLIT lets a track take what is left. Targets have to be set before
        // StartRecording, and the player attached before it as well. The result is false when
        // recording is refused.
        Recorder().SetTargets(tracks, splits);
        CMidiPlayback& window = Window();
        window.Attach(&Player());
        return window.StartRecording(mode);
    }
    // Input records stamped on the engine's clock, then the input notice.
    void Input(const std::vector<std::pair<int, DWORD>>& records)
    {
        for (const auto& [time, message] : records) {
            tagEngineRecord record;
            record.time = time;
            record.forward = message;
            m_engine.input.push_back(record);
        }
        // One notice serves the whole batch. The window drains the queue inside this call, so a
        // test can check the song as soon as Input returns.
        EXPECT_TRUE(Window().HandleEngineMessage(ENGINE_WM_INPUTEVENT, 0, 0));
    }
    void Step(int id) { Recorder().OnStepCommand(id); }
    void Stop() { Window().Stop(); }

    // Lists the controller events in bar order and then in the order within the bar. Values are as
    // stored in the event, so a coarse controller of 100 reads as 12800.
    static std::vector<std::pair<int, int>> ControllersOf(const CMidiTrack* track)
    {
        std::vector<std::pair<int, int>> controllers;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (const auto* event = dynamic_cast<const CMidiControlEvent*>(measure->GetEvent(i)))
                    controllers.emplace_back(event->GetController(), event->GetValue());
        }
        return controllers;
    }
    // Counts events of all kinds, so a leftover that NotesOf would not list, such as a controller,
    // still shows after an undo.
    static int EventCount(const CMidiTrack* track)
    {
        int count = 0;
        for (int m = 0; m < track->GetMeasureCount(); ++m) count += track->GetMeasureByIndex(m)->GetEventCount();
        return count;
    }

    // The note messages sent since the last call, as "on key velocity" / "off key" with the clock's ms.
    std::vector<std::string> NoteWords()
    {
        std::vector<std::string> seen;
        for (uint32_t word : m_engine.words) {
            const uint32_t status = word & 0xF0;
            // Skips command words, which have a non-zero top byte, and messages other than note-on
            // and note-off.
            if (word >> 24 != 0 || (status != 0x80 && status != 0x90)) continue;
            // A note-on with velocity 0 counts as an end. For example 0x00553C90 becomes "on 60
            // 85" and 0x00003C90 becomes "off 60". The channel is not reported.
            const bool on = status == 0x90 && (word >> 16 & 0x7F) != 0;
            seen.push_back((on ? "on " : "off ") + std::to_string(word >> 8 & 0x7F) + (on ? " " + std::to_string(word >> 16 & 0x7F) : ""));
        }
        // Emptying the list makes the next call report only what was sent in between. Some tests
        // call the method for this effect alone.
        m_engine.words.clear();
        return seen;
    }
    void Advance(uint64_t ms)
    {
        // The clock moves first and the messages are pumped after it, so a timer that falls due
        // within the step fires before Advance returns.
        m_clock.Advance(ms);
        AfxPumpPending();
    }

    // Members are destroyed in reverse order, so the document goes while the engine, settings,
    // clock and display declared above it still exist.
    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
    Settings m_settings;
    InputEngine m_engine;
    RecordDocument m_doc;
};

// ---- real-time takes --------------------------------------------------------------------------------

TEST_F(MidiRecorderTest, SplitKeySendsKeysUpToItToTheFirstTrack)
{
    // Key 59 equals the first track's split and still belongs to it; key 60 falls through to the
    // second. The two notes overlap, so each note-off must find its own track: key 60 runs from 10
    // to 240 and lasts 230 ticks.
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1), Track(2)}, {59, MIDI_RECORD_NO_SPLIT}));
    Input({{0, Message(0x90, 59, 80)}, {10, Message(0x90, 60, 70)}, {120, Message(0x80, 59, 0)}, {240, Message(0x80, 60, 0)}});
    Stop();
    EXPECT_EQ(NotesOf(Track(1)), (std::vector<Note> {{0, 59, 120, 80}}));
    EXPECT_EQ(NotesOf(Track(2)), (std::vector<Note> {{10, 60, 230, 70}}));
    EXPECT_EQ(m_doc.takesEnded, 1);
}

TEST_F(MidiRecorderTest, NoteEndingsAndDroppedInput)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, DWORD>> input;
        std::vector<Note> notes;
    };
    // In the repeated-key case the note-off at 20 ends the note begun at 10, giving 10 ticks, and
    // the one at 40 ends the note begun at 0, giving 40. A note that starts and ends at 30 has no
    // length and is dropped. The last case crosses the bar line at 480 and stays one note of 560 -
    // 400 = 160 ticks.
    const Case cases[] = {
        {"velocity 0 ends the note", {{0, Message(0x90, 64, 90)}, {60, Message(0x90, 64, 0)}}, {{0, 64, 60, 90}}},
        {"repeated key ends last first", {{0, Message(0x90, 64, 90)}, {10, Message(0x90, 64, 91)}, {20, Message(0x80, 64, 0)}, {40, Message(0x80, 64, 0)}},
         {{0, 64, 40, 90}, {10, 64, 10, 91}}},
        {"note-off without a note", {{0, Message(0x80, 64, 0)}}, {}},
        {"zero length", {{30, Message(0x91, 64, 90)}, {30, Message(0x81, 64, 0)}}, {}},
        {"system messages ignored", {{0, Message(0xF8, 0, 0)}, {0, Message(0xF0, 64, 90)}}, {}},
        {"note across a bar line", {{400, Message(0x90, 50, 90)}, {560, Message(0x80, 50, 0)}}, {{400, 50, 160, 90}}},
    };
    // The cases share one track, so the undo at the end of the loop has to empty it before the
    // next case records.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
        Input(c.input);
        Stop();
        std::vector<Note> notes = NotesOf(Track(1));
        // Sorting by start tick makes the comparison independent of the order in which the notes
        // were put into the bar.
        std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.tick < b.tick; });
        EXPECT_EQ(notes, c.notes);
        while (m_doc.history.CanUndo()) m_doc.history.Undo();
    }
}

TEST_F(MidiRecorderTest, LeadInDropsInputBeforeTheSongStart)
{
    // Two bars of 480 ticks give the offset of -960. Engine ticks 100 and 900 become -860 and -60
    // and are dropped, while 960 and 1080 become 0 and 120.
    SetLeadInMeasures(2);
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    EXPECT_EQ(Player().GetOffset(), -960);
    // Engine tick 960 is the song's tick 0.
    Input({{100, Message(0x90, 60, 90)}, {900, Message(0x80, 60, 0)}, {960, Message(0x90, 62, 90)}, {1080, Message(0x80, 62, 0)}});
    Stop();
    EXPECT_EQ(NotesOf(Track(1)), (std::vector<Note> {{0, 62, 120, 90}}));
}

TEST_F(MidiRecorderTest, LeadInOffsetFollowsTheSettingsAndTheFirstBar)
{
    struct Case {
        int leadIn;
        bool synchro;
        int mode;
        int numerator, denominator;
        int offset;
    };
    // A whole note is 480 ticks, so a 6/8 bar lasts 6 x 60 = 360, and one bar of lead-in gives
    // -360. Synchro start and step entry both give 0, whatever the number of lead-in bars.
    const Case cases[] = {
        {2, false, MIDI_RECORD_MIDI, 4, 4, -960},  {2, true, MIDI_RECORD_MIDI, 4, 4, 0}, {2, false, MIDI_RECORD_STEP, 4, 4, 0},
        {1, false, MIDI_RECORD_DRUM_KIT, 6, 8, -360}, {0, false, MIDI_RECORD_MIDI, 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leadIn << " " << c.synchro << " " << c.mode);
        SetLeadInMeasures(c.leadIn);
        SetSynchroStart(c.synchro);
        m_doc.song.GetPart(0)->GetFirstSystem()->SetTimeSignature(c.numerator, c.denominator, 24, 8);
        Recorder().SetSingleTarget(Track(1));
        EXPECT_EQ(Recorder().GetLeadInOffset(c.mode), c.offset);
    }
    // Without targets there is no first bar to measure, and the offset falls back to 0 although
    // lead-in bars could be set.
    Recorder().SetTargets({}, {});
    EXPECT_EQ(Recorder().GetLeadInOffset(MIDI_RECORD_MIDI), 0);
}

TEST_F(MidiRecorderTest, FineControllerJoinsTheCoarseOneAtTheSamePlace)
{
    // A fine controller has the number of its coarse one plus 32: 39 belongs to 7 and 42 to 10. A
    // coarse value is stored times 128, so 64 becomes 8192 even when no fine part follows. A fine
    // part alone keeps its bare value, and so does controller 64, which has no fine partner here.
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    Input({{0, Message(0xB0, 7, 100)}, {0, Message(0xB0, 39, 5)},     // one volume of 100 x 128 + 5
           {50, Message(0xB0, 10, 64)}, {60, Message(0xB0, 42, 3)},    // another place: a fine event alone
           {70, Message(0xB0, 39, 9)},                                   // the slot was used up
           {80, Message(0xB0, 64, 127)}});
    Stop();
    EXPECT_EQ(ControllersOf(Track(1)), (std::vector<std::pair<int, int>> {{7, 12805}, {10, 8192}, {42, 3}, {39, 9}, {64, 127}}));
}

TEST_F(MidiRecorderTest, OtherChannelMessagesBecomeEvents)
{
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // The bend carries its low seven bits first, so it reads 0x40 x 128 + 0x10 = 8208. Channel
    // pressure and program change have their value in the first data byte, key pressure in the
    // second, after the key.
    Input({{0, Message(0xE0, 0x10, 0x40)}, {10, Message(0xD0, 33, 0)}, {20, Message(0xA0, 60, 44)}, {30, Message(0xC0, 19, 0)}});
    Stop();
    std::vector<std::pair<int, int>> seen;
    // The ticks run from 0 to 30, so the first bar holds all four events.
    for (int i = 0; i < Track(1)->GetFirstMeasure()->GetEventCount(); ++i) {
        const CMidiTrackEvent* event = Track(1)->GetFirstMeasure()->GetEvent(i);
        if (const auto* bend = dynamic_cast<const CMidiPitchBend*>(event)) seen.emplace_back(0xE0, bend->GetValue());
        // Key pressure is tested first and channel pressure only in the else branch, so an event
        // that matches both types is listed once, as 0xA0.
        if (const auto* key = dynamic_cast<const CMidiKeyPressure*>(event)) seen.emplace_back(0xA0, key->GetPressure());
        else if (const auto* pressure = dynamic_cast<const CMidiChannelPressure*>(event)) seen.emplace_back(0xD0, pressure->GetPressure());
        if (const auto* program = dynamic_cast<const CMidiProgramChange*>(event)) seen.emplace_back(0xC0, program->GetProgram());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> {{0xE0, 0x40 * 128 + 0x10}, {0xD0, 33}, {0xA0, 44}, {0xC0, 19}}));
}

TEST_F(MidiRecorderTest, TakeIsOneActionAndUndoRestoresTheSong)
{
    // Both counts are taken before the take, as the undo must bring back exactly this number of
    // events and the take must add exactly one action.
    const int before = EventCount(Track(1));
    const size_t actions = m_doc.history.GetCount();
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // A note past the song's end makes a new bar within the take.
    Input({{0, Message(0x90, 60, 90)}, {60, Message(0x80, 60, 0)}, {0, Message(0xB0, 1, 5)}, {2000, Message(0x90, 61, 90)}, {2100, Message(0x80, 61, 0)}});
    Stop();
    // The notes, the controller, the added bar and the new instrument are a single action. One
    // Undo below must therefore remove them all.
    ASSERT_EQ(m_doc.history.GetCount(), actions + 1);
    EXPECT_EQ(m_doc.history.GetUndoLabelId(), MIDI_RECORD_LABEL_MIDI);
    EXPECT_EQ(NotesOf(Track(1)).size(), 2u);
    // Four bars end at tick 1920, so the note at 2000 needs a fifth.
    EXPECT_GT(m_doc.song.GetPart(0)->GetSystemCount(), 4);
    ASSERT_TRUE(m_doc.history.Undo());
    EXPECT_TRUE(NotesOf(Track(1)).empty());
    EXPECT_EQ(EventCount(Track(1)), before);
    EXPECT_EQ(m_doc.song.GetPart(0)->GetSystemCount(), 4);
    // The instrument the take made went with it.
    EXPECT_EQ(m_doc.instruments.GetCount(), 0);
}

TEST_F(MidiRecorderTest, DrumKitTakeTakesOnlyNotesOnThePercussionInstrument)
{
    ASSERT_TRUE(Record(MIDI_RECORD_DRUM_KIT, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // A drum kit take passes 0 as its inputs, where MIDI and step takes pass 1.
    EXPECT_NE(std::find(m_engine.log.begin(), m_engine.log.end(), "StartRecord 1 0 0 0"), m_engine.log.end());
    // The volume message lies between the note's start and end. It must leave no event and must
    // not disturb the note, which lasts from 0 to 30.
    Input({{0, Message(0x99, 35, 100)}, {0, Message(0xB9, 7, 100)}, {30, Message(0x89, 35, 0)}});
    Stop();
    EXPECT_EQ(m_doc.history.GetUndoLabelId(), MIDI_RECORD_LABEL_DRUM_KIT);
    ASSERT_EQ(NotesOf(Track(1)), (std::vector<Note> {{0, 35, 30, 100}}));
    EXPECT_TRUE(ControllersOf(Track(1)).empty());
    EXPECT_TRUE(m_doc.instruments.IsPercussionInstrument(Track(1)->GetFirstMeasure()->GetEvent(0)->GetInstrument()));
}

TEST_F(MidiRecorderTest, WithoutAnInputDeviceMidiRecordingDoesNotStart)
{
    // Replaces the mask from SetUp, and has to come before Record, which is where the start is
    // refused.
    GetMidiPortManager().SetInputMask(0x1);
    EXPECT_FALSE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    EXPECT_FALSE(Window().IsRecording());
    EXPECT_FALSE(Recorder().IsActive());
}

// ---- mends ------------------------------------------------------------------------------------------

TEST_F(MidiRecorderTest, StopMessageEndsDrainingAtOnce)
{
    // The stop message 0xFC at 70 ends the take while the window is still draining the batch. The
    // three records after it stay in the engine's queue, and the bar count stays at 4 because the
    // note-off at 2000, beyond the song's end at 1920, is not processed.
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    Input({{0, Message(0x90, 60, 90)}, {60, Message(0x80, 60, 0)}, {70, Message(0xFC, 0, 0)}, {80, Message(0x90, 62, 90)},
           {2000, Message(0x80, 62, 0)}, {3000, Message(0xB0, 7, 1)}});
    EXPECT_FALSE(Window().IsRunning());
    EXPECT_FALSE(Recorder().IsActive());
    EXPECT_EQ(m_doc.takesEnded, 1);
    EXPECT_EQ(NotesOf(Track(1)), (std::vector<Note> {{0, 60, 60, 90}}));
    EXPECT_EQ(m_doc.song.GetPart(0)->GetSystemCount(), 4);
    EXPECT_EQ(m_engine.input.size(), 3u);
}

TEST_F(MidiRecorderTest, DeviceAddedSinceTheStartGetsItsInstrument)
{
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // Device numbers 200 and 3 travel in the top byte of the message. Neither was used before the
    // take began, so an instrument has to be found when the first note of each arrives, and both
    // notes must be kept.
    Input({{0, Message(0x90, 60, 90, 200)}, {60, Message(0x80, 60, 0, 200)}, {60, Message(0x90, 61, 90, 3)}, {90, Message(0x80, 61, 0, 3)}});
    Stop();
    EXPECT_EQ(NotesOf(Track(1)).size(), 2u);
}

TEST_F(MidiRecorderTest, RemovedTrackLeavesNoControllerSlot)
{
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1), Track(2)}, {59, MIDI_RECORD_NO_SPLIT}));
    // Controller 7 (key byte 7) goes to the first track, then that track leaves the take.
    Input({{0, Message(0xB0, 7, 100)}});
    // This only tells the player of the removal. The track itself stays in the song, which is why
    // its events can still be read below.
    Player().OnTrackRemoved(Track(1));
    ASSERT_EQ(Recorder().GetTargets(), (std::vector<CMidiTrack*> {Track(2)}));
    // The fine part at the same place no longer reaches the removed track's event: one of its own.
    Input({{0, Message(0xB0, 39, 5)}});
    Stop();
    // Still 100 x 128 = 12800: had the fine part reached the old event, it would read 12805.
    EXPECT_EQ(ControllersOf(Track(1)), (std::vector<std::pair<int, int>> {{7, 12800}}));
    EXPECT_EQ(ControllersOf(Track(2)), (std::vector<std::pair<int, int>> {{39, 5}}));
}

TEST_F(MidiRecorderTest, RemovingTheLastTargetStopsRecording)
{
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // With no target left the take ends by itself, and the document hears of it once, without a
    // call to Stop.
    Player().OnTrackRemoved(Track(1));
    EXPECT_FALSE(Window().IsRunning());
    EXPECT_EQ(m_doc.takesEnded, 1);
}

// ---- step entry ---------------------------------------------------------------------------------------

TEST_F(MidiRecorderTest, StepChordGivesEqualNotesAndOneMove)
{
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    EXPECT_NE(std::find(m_engine.log.begin(), m_engine.log.end(), "StartRecord 0 0 0 1"), m_engine.log.end());
    Step(319);  // an eighth
    Input({{0, Message(0x90, 60, 90)}, {0, Message(0x90, 64, 91)}, {0, Message(0x90, 67, 92)}});
    // Two of the three keys are released, but the position waits for the last one. It then moves
    // by one step of 60 ticks and not by three.
    Input({{500, Message(0x80, 60, 0)}, {500, Message(0x80, 64, 0)}});
    EXPECT_EQ(Player().GetScorePosition(), 0);
    Input({{900, Message(0x80, 67, 0)}});
    EXPECT_EQ(Player().GetScorePosition(), 60);
    // Length comes from the chosen step value, not from the engine's clock: keys held until 500 or
    // 900 still give 60 ticks.
    EXPECT_EQ(NotesOf(Track(1)), (std::vector<Note> {{0, 60, 60, 90}, {0, 64, 60, 91}, {0, 67, 60, 92}}));
    // Steps are counted by note, so the chord counts as 3 although the position moved once.
    EXPECT_EQ(Recorder().GetStepsTaken(), 3);
    EXPECT_EQ(m_doc.history.GetUndoLabelId(), MIDI_RECORD_LABEL_STEP);
}

TEST_F(MidiRecorderTest, KeyHeldAcrossNextBeatLastsToTheNewPlace)
{
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // The key stays down while the two commands move the position from 0 to 120 and 240. On
    // release the note takes the distance travelled as its length, and the position does not move
    // by a further step.
    Input({{0, Message(0x90, 60, 90)}});
    Step(MIDI_STEP_NEXT_BEAT);
    Step(MIDI_STEP_NEXT_BEAT);
    EXPECT_EQ(Player().GetScorePosition(), 240);
    Input({{0, Message(0x80, 60, 0)}});
    EXPECT_EQ(NotesOf(Track(1)), (std::vector<Note> {{0, 60, 240, 90}}));
    EXPECT_EQ(Player().GetScorePosition(), 240);
}

TEST_F(MidiRecorderTest, StepCommandsMoveByBeatsAndBars)
{
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // Four bars of 480 ticks, beats of 120; past the last bar the bars go on virtually.
    struct Case {
        int id;
        int from;
        int to;
    };
    // Backward moves go to the beat or bar before the one that holds the position, not to the
    // start of the current one: 250 lies in the beat from 240 and goes to 120, 700 lies in the bar
    // from 480 and goes to 0. From 0 there is nowhere to go. Past the end, 1950 lies in a virtual
    // bar from 1920, whose next beat is 2040.
    const Case cases[] = {
        {MIDI_STEP_NEXT_BEAT, 0, 120},      {MIDI_STEP_NEXT_BEAT, 430, 480},     {MIDI_STEP_NEXT_BEAT, 1800, 1920},
        {MIDI_STEP_NEXT_BEAT, 1950, 2040},  {MIDI_STEP_PREVIOUS_BEAT, 250, 120}, {MIDI_STEP_PREVIOUS_BEAT, 480, 360},
        {MIDI_STEP_PREVIOUS_BEAT, 0, 0},    {MIDI_STEP_PREVIOUS_BEAT, 1920, 1800}, {MIDI_STEP_PREVIOUS_BAR, 700, 0},
        {MIDI_STEP_PREVIOUS_BAR, 2400, 1920}, {MIDI_STEP_NEXT_BAR, 100, 480},    {MIDI_STEP_NEXT_BAR, 1500, 1920},
        {MIDI_STEP_NEXT_BAR, 2400, 2880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " from " << c.from);
        // The starting place is checked before the command, so a wrong seek is not mistaken for a
        // wrong step.
        Player().SeekTo(c.from);
        ASSERT_EQ(Player().GetScorePosition(), c.from);
        Step(c.id);
        EXPECT_EQ(Player().GetScorePosition(), c.to);
    }
    EXPECT_TRUE(Window().IsRecording());
}

TEST_F(MidiRecorderTest, BeatOfNoLengthCountsAsOneTick)
{
    // A numerator of 0 leaves the first bar without length, which would make a move by beats
    // divide by zero or never advance. The test asks only that the three commands return and
    // recording goes on; it fixes no position.
    m_doc.song.GetPart(0)->GetFirstSystem()->SetTimeSignature(0, 4, 24, 8);
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    Step(MIDI_STEP_NEXT_BEAT);
    Step(MIDI_STEP_PREVIOUS_BEAT);
    Step(MIDI_STEP_NEXT_BAR);
    EXPECT_TRUE(Window().IsRecording());
}

TEST_F(MidiRecorderTest, TakeBackRemovesTheLastStepAndMovesBack)
{
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // No step value is chosen here, so the notes last 120 ticks each and the second ends at 240.
    Input({{0, Message(0x90, 60, 90)}, {0, Message(0x80, 60, 0)}, {0, Message(0x90, 62, 90)}, {0, Message(0x80, 62, 0)}});
    ASSERT_EQ(Player().GetScorePosition(), 240);
    // Take back undoes one step, its note and its move together: 240 goes to 120, then to 0.
    Step(MIDI_STEP_TAKE_BACK);
    EXPECT_EQ(NotesOf(Track(1)), (std::vector<Note> {{0, 60, 120, 90}}));
    EXPECT_EQ(Player().GetScorePosition(), 120);
    Step(MIDI_STEP_TAKE_BACK);
    EXPECT_TRUE(NotesOf(Track(1)).empty());
    EXPECT_EQ(Player().GetScorePosition(), 0);
    // Nothing of this take is left to take back.
    Step(MIDI_STEP_TAKE_BACK);
    EXPECT_EQ(Player().GetScorePosition(), 0);
}

// A step past the song's end adds a bar; taking it back removes the bar the position stood in, and
// the next step command finds the position's bar again instead of reading the removed one.
TEST_F(MidiRecorderTest, StepAfterTakingBackAnAddedBarFindsItsBarAgain)
{
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    const int bars = m_doc.song.GetPart(0)->GetSystemCount();
    // Tick 1920 is the end of the four bars, so the next note can only go into a bar that the step
    // itself adds.
    Player().SeekTo(1920);
    Input({{0, Message(0x90, 60, 90)}, {0, Message(0x80, 60, 0)}});
    ASSERT_EQ(m_doc.song.GetPart(0)->GetSystemCount(), bars + 1);
    Step(MIDI_STEP_TAKE_BACK);
    ASSERT_EQ(m_doc.song.GetPart(0)->GetSystemCount(), bars);
    EXPECT_EQ(Player().GetScorePosition(), 1920);
    // The position survives the removal of its bar and counts as standing in the first virtual bar
    // past the end.
    EXPECT_EQ(Player().GetBarsPastEnd(), 1);
    Step(MIDI_STEP_NEXT_BEAT);
    EXPECT_EQ(Player().GetScorePosition(), 2040);
    // Tick 2040 lies in the virtual bar from 1920 to 2400, so the bar before it is the song's last
    // real one, at 1440.
    Step(MIDI_STEP_PREVIOUS_BAR);
    EXPECT_EQ(Player().GetScorePosition(), 1440);
}

// Taking back a step still open (a key held) takes the instrument it made; the next note gets one
// of the song's instruments, not the one taken away.
TEST_F(MidiRecorderTest, TakeBackOfAnOpenStepForgetsItsInstrument)
{
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    Input({{0, Message(0x90, 60, 90)}});
    Step(MIDI_STEP_TAKE_BACK);
    // The release of 60 arrives after its step was taken back and has no note left to end. The
    // full note on 62 that follows is the one whose instrument is checked.
    Input({{0, Message(0x80, 60, 0)}, {0, Message(0x90, 62, 90)}, {0, Message(0x80, 62, 0)}});
    std::vector<CMidiNote*> notes;
    for (int m = 0; m < Track(1)->GetMeasureCount(); ++m) {
        CMidiMeasure* measure = Track(1)->GetMeasureByIndex(m);
        for (int e = 0; e < measure->GetEventCount(); ++e)
            if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e))) notes.push_back(note);
    }
    // Without a note the loop below would check nothing and the test would pass for no reason.
    ASSERT_FALSE(notes.empty());
    const CMidiInstrumentList* list = m_doc.song.GetInstrumentList();
    for (const CMidiNote* note : notes) {
        bool listed = false;
        // Compares addresses: an instrument that was taken away is no longer in the list, so a
        // note still pointing to it is found out without reading through the pointer.
        for (int i = 0; i < list->GetCount(); ++i) listed = listed || list->GetAt(i) == note->GetInstrument();
        EXPECT_TRUE(listed) << "the instrument of note " << note->GetKey() << " is not one of the song's";
    }
}

TEST_F(MidiRecorderTest, TakeBackLeavesAnActionOfAnotherKind)
{
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    Input({{0, Message(0x90, 60, 90)}, {0, Message(0x80, 60, 0)}});
    // An edit of the song's own comes after the step.
    InsertNote(m_doc.transaction, Track(2)->GetFirstMeasure(), nullptr, 0, 30, 70, 90);
    const size_t actions = m_doc.history.GetCount();
    // The newest action is now the edit in the second track and not a step. Take back must then do
    // nothing, as undoing would remove the wrong note.
    Step(MIDI_STEP_TAKE_BACK);
    EXPECT_EQ(m_doc.history.GetCount(), actions);
    EXPECT_EQ(NotesOf(Track(1)).size(), 1u);
    EXPECT_EQ(NotesOf(Track(2)).size(), 1u);
}

TEST_F(MidiRecorderTest, StepValuesOfTheKeypad)
{
    ASSERT_TRUE(Record(MIDI_RECORD_STEP, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    // Values 316 to 322 halve from a whole note of 480 ticks, with 15 / 2 rounded down to 7.
    // Values 313 to 315 are one and a half times 240, 120 and 60, and 310 to 312 are two thirds of
    // 120, 60 and 30.
    const std::pair<int, int> ticks[] = {{310, 80}, {311, 40}, {312, 20}, {313, 360}, {314, 180}, {315, 90}, {316, 480},
                                         {317, 240}, {318, 120}, {319, 60}, {320, 30}, {321, 15}, {322, 7}};
    for (const auto& [id, length] : ticks) {
        Step(id);
        EXPECT_EQ(Recorder().GetStepTicks(), length) << id;
    }
}

// ---- settings and words -----------------------------------------------------------------------------

TEST_F(MidiRecorderTest, RecordingStartSendsMetronomeWordsInOrder)
{
    SetMetronomeOn(true);
    SetPrimaryBeatOn(true);
    SetSecondaryBeatOn(false);
    SetExternalTimer(true);
    SetMetronomePort(2);
    SetMetronomeChannel(9);
    SetPrimaryBeatKey(76);
    SetPrimaryBeatVelocity(120);
    SetSecondaryBeatKey(77);
    SetSecondaryBeatVelocity(90);
    // Two lead-in bars are set on purpose together with synchro start: the lead-in word must carry
    // 0 and not 2.
    SetLeadInMeasures(2);
    SetSynchroStart(true);
    ASSERT_TRUE(Record(MIDI_RECORD_MIDI, {Track(1)}, {MIDI_RECORD_NO_SPLIT}));
    std::vector<uint32_t> words;
    // Keeps the command words alone. The command is the top byte and its value starts at bit 8, so
    // 0x8E004C00 carries 0x4C = 76, the primary beat's key.
    for (uint32_t word : m_engine.words)
        if (word >> 24 >= 0x8A && word >> 24 <= 0x92) words.push_back(word);
    // Flags: clicks (mask 6) with the external timer, the seven metronome words (lead-in 0 with
    // synchro start), then the record timer flags (mask 1).
    EXPECT_EQ(words, (std::vector<uint32_t> {0x91000600, 0x92000300, 0x8A000200, 0x8B000900, 0x8E004C00, 0x8C007800, 0x8F004D00,
                                              0x8D005A00, 0x90000000, 0x91000100, 0x92000300}));
    // Flags 3 are the external timer, 1, plus the primary beat, 2. The secondary beat is off and
    // adds nothing.
    EXPECT_NE(std::find(m_engine.log.begin(), m_engine.log.end(), "SetTimerData 1 0 3"), m_engine.log.end());
    EXPECT_NE(std::find(m_engine.log.begin(), m_engine.log.end(), "StartRecord 1 0 1 1"), m_engine.log.end());
}

TEST_F(MidiRecorderTest, RecordTimerFlags)
{
    struct Case {
        bool external, metronome, primary, secondary;
        DWORD flags;
    };
    // The external timer gives 1, the primary beat 2 and the secondary beat 4. Switching the
    // metronome off drops both beats even when they are on, but leaves the timer's 1.
    const Case cases[] = {{false, false, true, true, 0}, {true, false, true, true, 1}, {false, true, true, false, 2},
                          {false, true, false, true, 4}, {true, true, true, true, 7}};
    for (const Case& c : cases) {
        SetExternalTimer(c.external);
        SetMetronomeOn(c.metronome);
        SetPrimaryBeatOn(c.primary);
        SetSecondaryBeatOn(c.secondary);
        EXPECT_EQ(GetRecordTimerFlags(), c.flags);
    }
}

// ---- audition ---------------------------------------------------------------------------------------

TEST_F(MidiRecorderTest, AuditionNoteEndsHalfASecondLaterAtTheDefaultTempo)
{
    // An instrument that belongs to no song, so the default tempo applies: 120 ticks are one
    // quarter note, or 500 ms.
    CMidiInstrument free;
    PlayAuditionNote(60, 120, &free, false);
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"on 60 85"}));
    Advance(499);
    EXPECT_TRUE(NoteWords().empty());
    Advance(1);
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"off 60"}));
    EXPECT_EQ(Window().GetAuditionNote(), nullptr);
    // A further second passes to show that the note-off is sent once only.
    Advance(1000);
    EXPECT_TRUE(NoteWords().empty());
}

TEST_F(MidiRecorderTest, SecondAuditionEndsTheFirstBeforeItSounds)
{
    PlayAuditionNote(60, 120, nullptr, false);
    Advance(100);
    // The first note would have ended at 500 ms. It ends now, at 100 ms, and its old timer must
    // not send anything later. The new note's 240 ticks last 1000 ms from this moment.
    PlayAuditionNote(64, 240, nullptr, false);
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"on 60 85", "off 60", "on 64 85"}));
    Advance(999);
    EXPECT_TRUE(NoteWords().empty());
    Advance(1);
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"off 64"}));
}

TEST_F(MidiRecorderTest, KeptAuditionSoundsUntilStopped)
{
    // A length of 0 is allowed here only because the last argument keeps the note sounding until
    // it is stopped.
    PlayAuditionNote(60, 0, nullptr, true);
    Advance(60000);
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"on 60 85"}));
    StopAuditionNote();
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"off 60"}));
    // No length and no keep: nothing sounds.
    PlayAuditionNote(60, 0, nullptr, false);
    EXPECT_TRUE(NoteWords().empty());
}

TEST_F(MidiRecorderTest, PlayEndsTheAuditionNote)
{
    PlayAuditionNote(62, 0, nullptr, true);
    Window().Attach(&Player());
    // Discards the note-on of the audition, so that the check below sees only what Play sends.
    NoteWords();
    // The empty song stops at once; the audition ended before it started.
    Window().Play();
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"off 62"}));
    EXPECT_EQ(Window().GetAuditionNote(), nullptr);
}

TEST_F(MidiRecorderTest, DeletingTheSongEndsItsAudition)
{
    auto doc = std::make_unique<RecordDocument>();
    // The instrument belongs to the document about to be deleted, so the note must end while the
    // deletion runs and the window must not hold on to it.
    CMidiInstrument* instrument = doc->instruments.CreateInstrument();
    instrument->SetChannel(3);
    PlayAuditionNote(60, 0, instrument, true);
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"on 60 85"}));
    doc.reset();
    EXPECT_EQ(NoteWords(), (std::vector<std::string> {"off 60"}));
    EXPECT_EQ(Window().GetAuditionNote(), nullptr);
    // Another song's deletion leaves an audition alone.
    PlayAuditionNote(61, 0, nullptr, true);
    // The audition was started without an instrument and so belongs to no song; this notice must
    // leave it sounding.
    OnAuditionSongDeleted(&m_doc.song);
    EXPECT_NE(Window().GetAuditionNote(), nullptr);
    StopAuditionNote();
}

}  // namespace recorder_test

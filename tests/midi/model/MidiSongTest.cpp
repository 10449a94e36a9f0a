/*
 * Checks the timing arithmetic, structure, score links, undo and player calls of a MIDI song.
 * Expected ticks are worked out by hand from a division of 120 ticks a quarter unless a test sets
 * another, so a 4/4 measure has 480. Most tests build parts through a test document, whose
 * recorded hints, transaction and undo history show what an edit did besides its result. The time
 * display setting, the player factory and the list of noted player calls are global, so a test
 * that sets one clears it again before it ends.
 */
#include "MidiTestDocument.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "platform/core/StringTable.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace midi_song_test {

using namespace midi_test;

namespace {

// Puts application properties holding the given time display value in place for as long as the
// object lives. A test keeps it as a local, so formatting and parsing see the setting until the
// test returns.
struct TimeFormatSetting {
    explicit TimeFormatSetting(int value)
    {
        app.CreateSchemaTree(false);
        app.AddInt(PROP_MIDI_TIME_DISPLAY, false, value);
        SetApplicationProperties(&app);
    }
    // The destructor body runs before the member app is destroyed, so the global pointer is
    // cleared while its target still exists and later tests do not reach a dead object.
    ~TimeFormatSetting() { SetApplicationProperties(nullptr); }
    IPropertiesOwner app;
};

TEST(MidiSongTime, NoteValuesAndSnapGrids)
{
    CMidi song;
    EXPECT_EQ(song.GetSnapCommand(), 22404);
    EXPECT_EQ(song.GetSnapGrid(), 1);  // until a snap command is chosen
    // Each step of the code halves the note from 960 ticks: code 4 is 960 / 8 = 120. Code 9 would
    // be 960 / 256 = 3.75 and is cut to 3, so short values lose their fraction.
    struct {
        int code, ticks;
    } values[] = {{1, 960}, {2, 480}, {3, 240}, {4, 120}, {5, 60}, {7, 15}, {9, 3}};
    for (auto v : values) EXPECT_EQ(song.NoteValueToTicks(v.code), v.ticks) << v.code;
    // Grids are in ticks at 120 a quarter, so 22405 gives 40, a third of a quarter. The last row
    // follows a grid of 10 and expects 3, so an unlisted command gets a grid of its own instead of
    // keeping the previous one.
    struct {
        int command, grid;
    } snaps[] = {{22401, 1}, {22402, 480}, {22404, 60}, {22405, 40}, {22406, 120}, {22408, 20}, {22410, 10}, {12345, 3}};
    for (auto s : snaps) {
        song.SetSnapCommand(s.command);
        EXPECT_EQ(song.GetSnapGrid(), s.grid) << s.command;
    }
}

TEST(MidiSongTime, PortVolumesOutsideThePortsReadZeroAndIgnoreWrites)
{
    CMidi song;
    EXPECT_EQ(song.GetPortVolumeLeft(0), 0xFFFF);
    // The values lie on both sides of the valid range: 32 is the first port too many, since 31 is
    // written and read back below. Writing before reading means a stored value of 7 would show up
    // as a failure.
    for (int port : {-1, 32, 1000, INT_MIN}) {
        song.SetPortVolumeLeft(7, port);
        song.SetPortVolumeRight(7, port);
        EXPECT_EQ(song.GetPortVolumeLeft(port), 0) << port;
        EXPECT_EQ(song.GetPortVolumeRight(port), 0) << port;
    }
    song.SetPortVolumeLeft(7, 31);
    EXPECT_EQ(song.GetPortVolumeLeft(31), 7);
    // Transposition is clamped to -24..24 instead of being refused: 30 becomes 24 and -25 becomes
    // -24.
    song.SetTransposition(30);
    EXPECT_EQ(song.GetTransposition(), 24);
    song.SetTransposition(-25);
    EXPECT_EQ(song.GetTransposition(), -24);
}

TEST(MidiSongTime, SongWithoutParts)
{
    CMidi song;
    EXPECT_EQ(song.GetEndTick(), 0);
    EXPECT_EQ(song.GetMeasureCount(), 0);
    EXPECT_EQ(song.GetPlayRangeStart(), 0);
    // An empty song still has a range one tick long, 0 to 1, so its end stays past its start.
    EXPECT_EQ(song.GetPlayRangeEnd(), 1);
    EXPECT_TRUE(song.FormatTime(100).IsEmpty());
    EXPECT_EQ(song.GetNextTrack(nullptr), nullptr);
    EXPECT_FALSE(song.StartPlayback());
    EXPECT_FALSE(song.IsPlaying());
}

TEST(MidiSongTime, MillisecondsAndScoreUnitsDoNotOverflow)
{
    CMidi song;
    ASSERT_EQ(song.GetDefaultTempo(), nullptr);
    // 9600 ticks are 80 quarters of 500 ms, 40000 ms in all. The product 9600 * 500000 is 4.8
    // billion, more than 32 bits hold, so the calculation needs a wider type.
    EXPECT_EQ(song.TicksToMilliseconds(9600), 40000);  // no tempo event: 500000 us per quarter
    song.UpdateDefaultTempo();
    ASSERT_NE(song.GetDefaultTempo(), nullptr);
    EXPECT_EQ(song.GetDefaultTempo()->GetBpm(), 120);
    EXPECT_EQ(song.TicksToMilliseconds(9600), 40000);
    // The division comes first and the ticks second: 480 ticks at 120 a quarter are four quarters
    // of 500 ms. With the two swapped the result would be 125.
    EXPECT_EQ(TicksToMillisecondsAtTempo(120, 480, 500000), 2000);

    CMidiPart* part = song.CreatePart(0);
    CMidiSystem* system = part->AppendSystem(true);
    // A tick is 172032 / 480 = 358.4 score units here, not a whole number. Rounding a per-tick
    // factor before multiplying would therefore spoil the conversion both ways.
    EXPECT_EQ(system->ScoreUnitsToTicks(172032), 480);
    EXPECT_EQ(system->TicksToScoreUnits(480), 172032);
    ASSERT_TRUE(song.SetDivision(960));
    // The division has changed but a quarter is still 43008 score units: 7680 ticks at 960 are 8
    // quarters, 344064 units.
    EXPECT_EQ(system->TicksToScoreUnits(7680), 344064);
    // These units are 4000 quarters, or 3840000 ticks. Both ends fit in 32 bits, but a product
    // such as 3840000 * 43008 on the way between them does not.
    EXPECT_EQ(system->ScoreUnitsToTicks(172032LL * 1000), 3840000);
    EXPECT_EQ(system->TicksToScoreUnits(3840000), 172032000);
}

TEST(MidiSongTime, DivisionBelowOneIsRefusedAndSignaturesStayPositive)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 2);
    EXPECT_FALSE(doc.song.SetDivision(0));
    EXPECT_FALSE(doc.song.SetDivision(-5));
    EXPECT_EQ(doc.song.GetDivision(), 120);
    CMidiSystem* system = part->GetSystemByIndex(0);
    // The beat is 480 / d ticks and the measure n beats, so 3/8 is 3 * 60 = 180. A numerator below
    // one is replaced by 4 with the denominator kept, which makes -3/8 four eighths, 240 ticks;
    // 0/0 becomes 4/4.
    struct {
        int n, d, measureTicks, beatTicks;
    } signatures[] = {{4, 4, 480, 120}, {3, 8, 180, 60}, {6, 8, 360, 60}, {0, 0, 480, 120}, {-3, 8, 240, 60}};
    for (auto s : signatures) {
        system->SetTimeSignature(s.n, s.d, 120, 8);
        EXPECT_GE(system->GetNumerator(), 1);
        EXPECT_EQ(system->GetMeasureTicks(), s.measureTicks) << s.n << "/" << s.d;
        EXPECT_EQ(system->GetBeatTicks(), s.beatTicks) << s.n << "/" << s.d;
        // Changing the first system's signature must move the next system at once, as its start is
        // the length of the one measure before it.
        EXPECT_EQ(part->GetSystemByIndex(1)->GetStartTick(), s.measureTicks);
    }
}

TEST(MidiSongTime, AppendingSystemsEndsAtDivisionOneAndForFarTicks)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    ASSERT_TRUE(doc.song.SetDivision(1));
    // The zero signature falls back to 4/4, which at a division of 1 leaves a beat of one tick. If
    // a system could end up with no length, appending systems until a tick is reached would not
    // finish.
    part->GetFirstSystem()->SetTimeSignature(0, 0, 120, 8);
    CMidiSystem* system = part->GetOrAppendSystemAt(100, false);
    ASSERT_NE(system, nullptr);
    EXPECT_GT(system->GetEndTick(), 100);
    // The tick has to lie before the system's end: 25 systems end at 100, which is not past tick
    // 100, so a 26th is needed and ends at 104.
    EXPECT_EQ(part->GetSystemCount(), 26);  // 4 ticks a system
    // A tick this far away is refused with null and no system is added, instead of filling memory
    // with hundreds of millions of them. The variant that records into a transaction refuses it
    // too.
    EXPECT_EQ(part->GetOrAppendSystemAt(INT_MAX, false), nullptr);
    EXPECT_EQ(part->GetSystemCount(), 26);
    EXPECT_EQ(part->EnsureSystemAt(doc.transaction, INT_MAX, true), nullptr);
    EXPECT_EQ(part->PositionToTicks(0, INT_MAX, 0), INT_MAX);  // beats roll over without a walk
}

// One part of two 4/4 measures, ending at tick 960. The doc member has to be declared before part,
// because part's initializer calls it and members are initialized in declaration order.
class TwoBarPart : public ::testing::Test {
protected:
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
};

TEST_F(TwoBarPart, TicksToPositionAndBack)
{
    // Measures and beats count from 0 here: 500 is 480 + 20, so measure 1, beat 0, remainder 20.
    // Ticks past the end go on in measures of the last length: 1200 is 240 past 960, which is beat
    // 2 of measure 2.
    struct {
        int tick, measure, beat, remainder;
    } cases[] = {{0, 0, 0, 0}, {479, 0, 3, 119}, {500, 1, 0, 20}, {960, 2, 0, 0}, {1200, 2, 2, 0}};
    for (auto c : cases) {
        int m = -1, b = -1, r = -1;
        part->TicksToPosition(c.tick, m, b, r);
        EXPECT_EQ(m, c.measure) << c.tick;
        EXPECT_EQ(b, c.beat) << c.tick;
        EXPECT_EQ(r, c.remainder) << c.tick;
        EXPECT_EQ(part->PositionToTicks(m, b, r), c.tick) << c.tick;
    }
    // A beat beyond the measure is not clamped but runs on: 480 + 5 * 120 = 1080. A negative
    // measure gives tick 0.
    EXPECT_EQ(part->PositionToTicks(1, 5, 0), 1080);
    EXPECT_EQ(part->PositionToTicks(-1, 0, 0), 0);
    EXPECT_STREQ(part->FormatTime(500).GetString(), "2:1:0020");
    EXPECT_STREQ(doc.song.FormatTime(500).GetString(), "2:1:0020");
    // Typed text counts measures and beats from 1, so "2:1:20" is 480 + 0 + 20 = 500. The
    // remainder may be left out but the beat may not, and -1 marks text that is no position, since
    // 0 is a valid tick.
    struct {
        const char* text;
        int tick;
    } parsed[] = {{"2:1:20", 500}, {"3", -1}, {"3:1", 960}, {"1:1:0", 0}, {"0:1:0", -1}, {"", -1}};
    for (auto p : parsed) EXPECT_EQ(part->ParseTime(CString(p.text)), p.tick) << p.text;
    // The conversions above reached beyond the second measure without adding measures to the song.
    EXPECT_EQ(doc.song.GetMeasureCount(), 2);
}

TEST_F(TwoBarPart, PlainTickSetting)
{
    TimeFormatSetting plain(1);
    EXPECT_STREQ(part->FormatTime(500).GetString(), "500");
    EXPECT_STREQ(part->FormatPosition(1, 0, 20).GetString(), "500");
    // The whole text has to be a number: "0x" is refused although it starts with a digit, and "x"
    // gives -1 so that it cannot be mistaken for tick 0.
    struct {
        const char* text;
        int tick;
    } parsed[] = {{"0", 0}, {"x", -1}, {"250", 250}, {"0x", -1}};
    for (auto p : parsed) EXPECT_EQ(part->ParseTime(CString(p.text)), p.tick) << p.text;
}

TEST_F(TwoBarPart, PlayRange)
{
    // The measures are given in reverse and the range still covers both, 0 to 960, so the order of
    // the two arguments does not matter.
    doc.song.SetPlayRange(1, 0, false, false);
    EXPECT_EQ(doc.song.GetPlayRangeStart(), 0);
    EXPECT_EQ(doc.song.GetPlayRangeEnd(), 960);
    doc.song.SetPlayRange(5, 5, false, false);  // clamped to the last measure
    EXPECT_EQ(doc.song.GetPlayRangeStart(), 480);
    // With the third argument set, the end no longer follows the given measure 0, which would stop
    // at 480. It becomes the song's end plus one tick, 960 + 1.
    doc.song.SetPlayRange(0, 0, true, false);
    EXPECT_EQ(doc.song.GetPlayRangeEnd(), 961);
}

TEST(MidiSongStructure, MeasureCountAndTimeSignatureRuns)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 4);
    CMidiSystem* second = part->GetSystemByIndex(1);
    // A system holds at least one measure, so a count of 0 is raised to 1.
    second->SetMeasureCount(0);
    EXPECT_EQ(second->GetMeasureCount(), 1);
    second->SetMeasureCount(3);
    // One measure in the first system and three in the second come before it. The count is then
    // set back to 1 so that the start ticks further down hold.
    EXPECT_EQ(part->GetSystemByIndex(2)->GetStartTick(), 480 * 4);
    second->SetMeasureCount(1);

    CMidiSystem* fourth = part->GetSystemByIndex(3);
    // The event in the fourth system bounds the run: the signature applied to the second carries
    // on through the third and stops here, where a signature of its own begins. Only the system it
    // is applied to gets an event; the third takes the numerator alone.
    fourth->GetFirstMeasure()->AddEvent(std::make_unique<CMidiTimeSignature>(doc.song.NewObjectId()));
    second->ApplyTimeSignature(3, 4, 24, 8);
    const int numerators[] = {4, 3, 3, 4};
    const int events[] = {0, 1, 0, 1};
    for (int s = 0; s < 4; ++s) {
        CMidiSystem* system = part->GetSystemByIndex(s);
        EXPECT_EQ(system->GetNumerator(), numerators[s]) << s;
        EXPECT_EQ(system->GetFirstMeasure()->GetEventCount(), events[s]) << s;
    }
    // The start ticks follow the new lengths: one measure of 480, then two of 3/4 with 360 each.
    EXPECT_EQ(part->GetSystemByIndex(3)->GetStartTick(), 480 + 360 + 360);
    EXPECT_EQ(part->GetEndTick(), 1200 + 480);
}

TEST(MidiSongStructure, SystemPositionsCountRunsOfOneSignature)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 4);
    part->GetSystemByIndex(2)->ApplyTimeSignature(6, 8, 24, 8);  // 480, 480, 360, 360
    CMidiSystem* first = part->GetFirstSystem();
    // Whole systems are taken off first, each at its own length: 1330 is 480 + 480 + 360 + 10, so
    // three systems and 10 ticks. Past the end at 1680 the last signature goes on: 2100 leaves 60
    // after a fifth system, one eighth-note beat.
    struct {
        int ticks, systems, beat, tick;
    } cases[] = {{0, 0, 0, 0}, {500, 1, 0, 20}, {960, 2, 0, 0}, {1330, 3, 0, 10}, {1680, 4, 0, 0}, {2100, 5, 1, 0}};
    for (auto c : cases) {
        int systems = -1, beat = -1, tick = -1;
        first->TicksToPosition(c.ticks, systems, beat, tick);
        EXPECT_EQ(systems, c.systems) << c.ticks;
        EXPECT_EQ(beat, c.beat) << c.ticks;
        EXPECT_EQ(tick, c.tick) << c.ticks;
        EXPECT_EQ(first->PositionToTicks(systems, beat, tick), c.ticks) << c.ticks;
    }
}

TEST(MidiSongStructure, KeySignaturesOfASystem)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 3);
    CMidiSystem* first = part->GetSystemByIndex(0);
    CMidiSystem* second = part->GetSystemByIndex(1);
    first->SetKeySignature(1, 2, false);
    CMidiMetaKeySignature* d = first->GetKeySignatureEvent(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(second->GetKeySignatureEvent(1), d);  // in effect until changed
    second->SetKeySignature(1, 3, true);
    CMidiMetaKeySignature* a = second->GetKeySignatureEvent(1);
    // The second system gets an event of its own; changing the inherited one instead would have
    // altered the first system's key as well.
    ASSERT_NE(a, d);
    EXPECT_EQ(a->GetMeasure()->GetSystem(), second);
    EXPECT_TRUE(a->IsMinor());
    second->SetKeySignature(1, -9, true);  // its own event changes, clamped
    EXPECT_EQ(a->GetKey(), -7);
    second->SetKeySignature(1, 2, false);  // back to the previous key: the own event goes
    EXPECT_EQ(second->GetTrackMeasureAt(1)->GetEventCount(), 0);
    EXPECT_EQ(second->GetKeySignatureEvent(1), d);
    second->RemoveKeySignature(1);  // not this system's: stays
    EXPECT_EQ(first->GetTrackMeasureAt(1)->GetEventCount(), 1);
    first->RemoveKeySignature(1);
    // With the first system's event gone there is nothing left to inherit, so lookups give null,
    // also from the third system.
    EXPECT_EQ(first->GetKeySignatureEvent(1), nullptr);
    EXPECT_EQ(part->GetSystemByIndex(2)->GetFirstKeySignatureEvent(), nullptr);
}

TEST(MidiSongStructure, TrackWithMoreMeasuresThanSystemsAppendsSystems)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 2);
    EXPECT_EQ(part->GetTrackCount(true), 0);
    auto track = std::make_unique<CMidiTrack>(doc.song.NewObjectId(), nullptr, false);
    // The track gets its three measures before it belongs to a part that has two systems.
    // InsertTrack therefore has to add the missing system and tie each measure to the system of
    // the same index.
    for (int m = 0; m < 3; ++m) track->AppendMeasure(std::make_unique<CMidiMeasure>(doc.song.NewObjectId()), nullptr);
    CMidiTrack* inserted = part->InsertTrack(1, std::move(track));
    ASSERT_EQ(part->GetSystemCount(), 3);
    EXPECT_EQ(part->GetTrackCount(true), 1);
    for (int s = 0; s < 3; ++s) {
        CMidiSystem* system = part->GetSystemByIndex(s);
        EXPECT_EQ(system->GetTrackMeasure(inserted), inserted->GetMeasureByIndex(s)) << s;
        EXPECT_EQ(inserted->GetMeasureByIndex(s)->GetSystem(), system) << s;
    }
    EXPECT_EQ(part->GetSystemByIndex(2)->GetFirstMeasure(), nullptr);  // the master track got no measure
}

TEST(MidiSongStructure, RemovingTheFirstMeasureWithShift)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 3);
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* second = track->GetMeasureByIndex(1);
    CMidiMeasure* third = track->GetMeasureByIndex(2);
    EXPECT_EQ(track->RemoveMeasure(track->GetFirstMeasure(), true, true), nullptr);
    // The later measures move up one system each, and their own system pointers must follow. The
    // part keeps its three systems, so the last one is left without a measure of this track.
    EXPECT_EQ(part->GetSystemByIndex(0)->GetTrackMeasure(track), second);
    EXPECT_EQ(part->GetSystemByIndex(1)->GetTrackMeasure(track), third);
    EXPECT_EQ(part->GetSystemByIndex(2)->GetTrackMeasure(track), nullptr);
    EXPECT_EQ(third->GetSystem(), part->GetSystemByIndex(1));
    EXPECT_EQ(track->RemoveMeasure(part->GetTrack(0)->GetFirstMeasure(), false, true), nullptr);  // another track's
    EXPECT_EQ(part->GetTrack(0)->GetMeasureCount(), 3);
}

TEST(MidiSongStructure, DisplayNamesAndHints)
{
    TestMidiDocument doc;
    doc.AddPart(0, 1);
    // Adding the first part has already sent hints, so they are cleared to leave only those of the
    // second.
    doc.hints.clear();
    CMidiPart* part = doc.AddPart(2, 1);
    ASSERT_GE(doc.hints.size(), 1u);
    EXPECT_EQ(doc.hints.front().code, 9);
    EXPECT_EQ(doc.hints.front().object, part);
    CMidiTrack* bass = part->GetTrack(2);
    bass->SetName("Bass");
    // The numbers are padded to two places, hence the double spaces. The track number in a name is
    // its index within the part, not the number that runs across parts.
    EXPECT_STREQ(bass->GetDisplayName(false).GetString(), "Part  2, Track  2: Bass");
    EXPECT_STREQ(bass->GetDisplayName(true).GetString(), "2: Bass");
    EXPECT_STREQ(part->GetTrack(1)->GetDisplayName(false).GetString(), "Part  2, Track  1");
    EXPECT_STREQ(part->GetDisplayName(false).GetString(), "Score Part  2");
    EXPECT_STREQ(part->GetAutoDrumTrack()->GetName().GetString(), "Automatic drum track");

    doc.hints.clear();
    // The id is saved first because RemoveTrack hands no track back, and the second hint names the
    // removed track by its id.
    const LONG trackId = bass->GetId();
    EXPECT_EQ(part->RemoveTrack(bass, true), nullptr);
    ASSERT_EQ(doc.hints.size(), 2u);
    EXPECT_EQ(doc.hints[0].code, 4);
    EXPECT_EQ(doc.hints[1].code, 5);
    EXPECT_EQ(doc.hints[1].id, trackId);

    doc.hints.clear();
    CMidi other;
    CMidiPart* stranger = other.CreatePart(0);
    // A part of another song is refused before anything happens: no hint is sent and the other
    // song keeps its part.
    EXPECT_EQ(doc.song.RemovePart(stranger, true), nullptr);
    EXPECT_TRUE(doc.hints.empty());
    EXPECT_EQ(other.GetPartCount(), 1);
    const LONG partId = part->GetId();
    doc.song.RemovePart(part, true);
    ASSERT_EQ(doc.hints.size(), 2u);
    EXPECT_EQ(doc.hints[0].code, 7);
    EXPECT_EQ(doc.hints[1].code, 8);
    EXPECT_EQ(doc.hints[1].id, partId);
}

TEST(MidiSongStructure, TrackNumbersRunAcrossParts)
{
    TestMidiDocument doc;
    CMidiPart* first = doc.AddPart(2, 1);
    CMidiPart* second = doc.AddPart(1, 1);
    // Track 0 of a part counts too: the first part takes numbers 0 to 2, so the second starts at 3
    // and its track 1 is number 4. Removing a track from the first part lowers the later numbers
    // by one.
    EXPECT_EQ(second->GetFirstTrackNumber(), 3);
    EXPECT_EQ(second->GetTrack(1)->GetNumber(), 4);
    EXPECT_EQ(doc.song.GetNextTrack(first->GetTrack(2)), second->GetTrack(0));
    EXPECT_EQ(doc.song.GetPrevTrack(second->GetTrack(0)), first->GetTrack(2));
    first->RemoveTrack(first->GetTrack(1), true);
    EXPECT_EQ(second->GetTrack(1)->GetNumber(), 3);
}

// Score links ------------------------------------------------------------------------------------

TEST(MidiSongScoreLink, AttachTakesPortVolumesAndEitherEndMayGoFirst)
{
    // The score is created outside the block so that it outlives the song in it; the song's
    // destructor then has to clear the score's pointer back to it.
    auto score = std::make_unique<CScore>();
    {
        CMidi song;
        song.SetPortVolumeLeft(1, 3);
        song.AttachScore(score.get());
        EXPECT_EQ(song.GetScore(), score.get());
        EXPECT_EQ(score->GetMidi(), &song);
        EXPECT_EQ(song.GetPortVolumeLeft(3), 0xFFFF);  // the score's volumes
        song.AttachScore(score.get());  // already linked: nothing happens
        EXPECT_EQ(song.GetScore(), score.get());
    }
    EXPECT_EQ(score->GetMidiObject(), nullptr);  // the song went first

    CMidi song;
    song.AttachScore(score.get());
    auto other = std::make_unique<CScore>();
    song.AttachScore(other.get());  // relinking leaves the first score unlinked
    EXPECT_EQ(score->GetMidiObject(), nullptr);
    EXPECT_EQ(other->GetMidiObject(), &song);
    other.reset();  // the score goes first
    EXPECT_EQ(song.GetScore(), nullptr);
    song.AttachScore(score.get());
    song.AttachScore(nullptr);
    EXPECT_EQ(score->GetMidiObject(), nullptr);
    EXPECT_EQ(song.GetScore(), nullptr);

    CMidiPart* part = song.CreatePart(0);
    {
        // The score part is destroyed at the end of the block while the MIDI part lives on, so the
        // link must be cleared from the score part's side.
        CPart scorePart(77);
        part->SetScoreObject(&scorePart);
        EXPECT_EQ(part->GetScorePart(), &scorePart);
        EXPECT_TRUE(part->IsScoreLinked());
    }
    EXPECT_EQ(part->GetScorePart(), nullptr);
}

TEST(MidiSongScoreLink, SavedScoreWritesTheSongsPortVolumes)
{
    CScore score;
    CMidi song;
    song.AttachScore(&score);
    // The volumes are set on the linked song only, after attaching, yet have to come out of the
    // score's own Save. Port 4 is left alone to show that an unset port loads as 0xFFFF.
    song.SetPortVolumeLeft(1234, 3);
    song.SetPortVolumeRight(4321, 31);
    CQsnWriteStream writer;
    score.Save(writer, false);
    CQsnReadStream reader(CString("C:\\Scores\\ports.qsn"), nullptr);
    reader.SetData(std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength()));
    CScore loaded;
    ASSERT_TRUE(loaded.Load(nullptr, reader));
    EXPECT_EQ(loaded.GetPortVolumeLeft(3), 1234);
    EXPECT_EQ(loaded.GetPortVolumeRight(31), 4321);
    EXPECT_EQ(loaded.GetPortVolumeLeft(4), 0xFFFF);
}

}  // namespace

namespace {

// Builds one part of one system for any score, or fails.
class OnePartConversion : public IMidiConversion {
public:
    explicit OnePartConversion(bool succeed) : m_succeed(succeed) {}
    bool BuildMidiFromScore(CMidi& song, CScore&) override
    {
        // The part is created before the result is returned, so a failing conversion leaves a
        // half-built song behind. The test of a failed build depends on this.
        song.CreatePart(0)->AppendSystem(true);
        return m_succeed;
    }
    void RegenerateMeasure(CMidiMeasure&) override {}

private:
    bool m_succeed;
};

TEST(MidiDefaultTempo, SitsAtTheStartOfAScoreSongAndOutlivesItsMeasure)
{
    TestMidiDocument doc;
    OnePartConversion conversion(true);
    // The conversion has to be set before the score is attached, because attaching is what builds
    // the parts.
    doc.song.SetConversion(&conversion);
    CScore score;
    doc.song.AttachScore(&score);
    ASSERT_EQ(doc.song.GetPartCount(), 1);
    doc.song.UpdateDefaultTempo();
    CMidiTempo* tempo = doc.song.GetDefaultTempo();
    ASSERT_NE(tempo, nullptr);
    CMidiMeasure* first = doc.song.GetFirstTrack()->GetFirstMeasure();
    EXPECT_EQ(tempo->GetMeasure(), first);
    EXPECT_EQ(tempo->GetPlayedPosition(), 0);
    EXPECT_EQ(doc.song.FindTempoEventAt(1), tempo);
    EXPECT_EQ(doc.song.FindTempoEventAt(0), nullptr);  // strictly before the tick
    // Moved away, it comes back to 0 of the first measure, once.
    tempo->SetPositions(200, 200);
    doc.song.UpdateDefaultTempo();
    EXPECT_EQ(tempo->GetPlayedPosition(), 0);
    EXPECT_EQ(tempo->GetNotatedPosition(), 0);
    int tempos = 0;
    // Counting the same pointer shows that the event was moved within the measure and not added to
    // it a second time.
    for (int i = 0; i < first->GetEventCount(); ++i) tempos += first->GetEvent(i) == tempo ? 1 : 0;
    EXPECT_EQ(tempos, 1);
    EXPECT_TRUE(static_cast<IScoreSong&>(doc.song).SetDefaultTempoBpm(100));
    EXPECT_EQ(tempo->GetBpm(), 100);
    // 100 * 120 ticks are 100 quarters, which take exactly a minute at 100 beats a minute, so the
    // conversion uses the changed default tempo.
    EXPECT_EQ(doc.song.TicksToMilliseconds(100 * 120), 60000);

    doc.song.RemoveAllParts();  // the measure holding the event goes
    // The song keeps a default tempo when the measure goes; the event is only without a measure
    // until it is placed again.
    ASSERT_NE(doc.song.GetDefaultTempo(), nullptr);
    EXPECT_EQ(doc.song.GetDefaultTempo()->GetMeasure(), nullptr);
}

// The tempo in effect is the last one strictly before the tick on the master track, found back
// through earlier measures; ticks past the song's end see the last one.
TEST(MidiSongTempo, TempoInEffectIsStrictlyBeforeTheTick)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 3);
    CMidiTrack* master = part->GetTrack(0);
    // Positions are relative to the measure: slow sits at tick 100 and fast at 480, the start of
    // the second measure. So tick 480 itself still gets slow, and 481 is the first to get fast.
    CMidiTempo* slow = InsertTempoEvent(doc.transaction, master->GetMeasureByIndex(0), 100, 1000000);
    CMidiTempo* fast = InsertTempoEvent(doc.transaction, master->GetMeasureByIndex(1), 0, 250000);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(fast, nullptr);
    struct Case {
        int tick;
        CMidiTrackEvent* expected;
    } cases[] = {{0, nullptr}, {100, nullptr}, {101, slow}, {480, slow}, {481, fast}, {960, fast}, {100000, fast}};
    for (const Case& c : cases) EXPECT_EQ(doc.song.FindTempoEventAt(c.tick), c.expected) << c.tick;
    CMidi empty;
    EXPECT_EQ(empty.FindTempoEventAt(10), nullptr);
}

// A MIDI-only track loses every event of the measure, its program changes linked to their
// instrument and its end of track included; undo brings them all back.
TEST(MidiMeasureEvents, DeletingAllEventsOfAMidiOnlyTrackTakesEverything)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* measure = track->GetFirstMeasure();
    CMidiInstrument* piano = doc.instruments.CreateInstrument();
    CMidiProgramChange* change = InsertProgramChangeEvent(doc.transaction, measure, piano, 0, true, 0);
    ASSERT_NE(change, nullptr);
    ASSERT_TRUE(change->IsLinkedToInstrument());
    ASSERT_NE(InsertNote(doc.transaction, measure, piano, 10, 100, 60, 90), nullptr);
    CMidiTrackEvent* eot = track->GetEndOfTrack();
    ASSERT_NE(eot, nullptr);
    ASSERT_EQ(eot->GetMeasure(), measure);
    // The note-off is rebuilt with the note's length: it is compared by its kind only.
    auto eventKeys = [&] {
        std::vector<LONG> keys;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const CMidiTrackEvent* e = measure->GetEvent(i);
            // The note-off gets a negative key in place of its id, because the undo may give it a
            // different one. The check after the deletion skips it by testing for keys above 0.
            keys.push_back(e->GetStatus() == MIDI_NOTE_OFF ? -MIDI_NOTE_OFF : e->GetId());
        }
        return keys;
    };
    const std::vector<LONG> before = eventKeys();
    // Program change, note on, note off, and the end of track last.
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(before.back(), eot->GetId());

    doc.transaction.Begin(0);
    measure->DeleteAllEvents(doc.transaction);
    doc.transaction.End();
    for (LONG id : before) {
        if (id > 0) {
            EXPECT_EQ(measure->FindEventById(id), nullptr) << id;
        }
    }
    for (int i = 0; i < measure->GetEventCount(); ++i)
        EXPECT_NE(measure->GetEvent(i)->GetStatus(), MIDI_PROGRAM_CHANGE) << "no program change is left";
    // The instrument's use count must follow the events: it falls to 0 with the deletion and is 2
    // again after the undo. An event removed or restored without updating it would show here.
    EXPECT_EQ(piano->GetUseCount(), 0);

    ASSERT_TRUE(doc.history.Undo());
    // The program change, the note and the track's own end of track return, the end last.
    EXPECT_EQ(eventKeys(), before);
    EXPECT_EQ(track->GetEndOfTrack(), measure->FindEventById(before.back()));
    EXPECT_EQ(piano->GetUseCount(), 2);
}

TEST(MidiDefaultTempo, AFailedBuildLeavesNoParts)
{
    TestMidiDocument doc;
    OnePartConversion conversion(false);
    doc.song.SetConversion(&conversion);
    CScore score;
    doc.song.AttachScore(&score);
    // The conversion had already created a part when it reported failure, so the song has to
    // remove it. The link to the score stays in place all the same.
    EXPECT_EQ(doc.song.GetPartCount(), 0);
    EXPECT_EQ(score.GetMidi(), &doc.song);
}

TEST(MidiSongStrings, NamesOfTracksAndParts)
{
    struct {
        // These formats yield the names expected in DisplayNamesAndHints. Their arguments are
        // passed in a fixed order, part, track, then name, so a changed text must keep the order
        // and kind of its placeholders.
        UINT id;
        const char* text;
    } strings[] = {{24756, "Part %2u, Track %2u"}, {24757, "Part %2u, Track %2u: %s"}, {24758, "%u"}, {24759, "%u: %s"},
                   {24760, "Score Part %2u"},      {24761, "Score Part %2u: %s"},      {24762, "Automatic drum track"}};
    for (auto s : strings) EXPECT_STREQ(LoadStringText(s.id).GetString(), s.text) << s.id;
}

TEST(MidiSongHints, TrackInsertCarriesTheTrack)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 1);
    doc.hints.clear();
    CMidiTrack* track = part->AppendTrack(std::make_unique<CMidiTrack>(doc.song.NewObjectId(), part, false));
    // An insertion sends a single hint with the track itself, whereas the removal tested above
    // sends two, the second with the id.
    ASSERT_EQ(doc.hints.size(), 1u);
    EXPECT_EQ(doc.hints[0].code, 6);
    EXPECT_EQ(doc.hints[0].object, track);
}

}  // namespace


namespace {

// A player that notes what the song asks of it.
std::vector<std::string>* g_playerCalls = nullptr;

// Notes calls in a global list because the factory is a plain function that gets only the song,
// which leaves no way to hand the player a list. The flags are public so that a test can set the
// player's state directly.
class NotingPlayer : public IMidiPlayer {
public:
    bool playing = false;
    bool recording = false;
    // The comma operator notes the call first, then sets the flag and returns its new value, true.
    bool StartPlayback() override { return Note("start"), playing = true; }
    bool StartShuttlePlayback() override { return Note("shuttle"), playing = true; }
    void StopPlayback() override { Note("stop"), playing = false; }
    bool IsPlaying() const override { return playing; }
    bool IsRecording() const override { return recording; }
    bool IsAtStart() const override { return !playing; }
    bool IsShuttleMode() const override { return false; }
    void OnSongDeleted() override { Note("song deleted"); }
    void OnEventRemoved(CMidiTrackEvent*) override { Note("event removed"); }
    // With the track's index: in its place (0 or more) or not.
    void OnTrackInserted(CMidiTrack* track) override { Note(("track inserted " + std::to_string(track->GetIndex())).c_str()); }
    void OnTrackRemoved(CMidiTrack* track) override { Note(("track removed " + std::to_string(track->GetIndex())).c_str()); }

private:
    static void Note(const char* call)
    {
        // Without a list the call is dropped, so a player may outlive the test's interest in it.
        if (g_playerCalls) g_playerCalls->push_back(call);
    }
};

std::unique_ptr<IMidiPlayer> MakeNotingPlayer(CMidi&) { return std::make_unique<NotingPlayer>(); }

}  // namespace

// A track that comes or goes is told to the song's player, in its place both times; a playback
// stops for the edit first, a recording goes on.
TEST(MidiSongPlayer, TracksThatComeAndGoAreToldToThePlayerAndARecordingGoesOn)
{
    struct Row {
        const char* what;
        bool recording;
        std::vector<std::string> calls;
        bool playingAfter;
    };
    // The part has tracks 0 and 1, so the new one has index 2, and the same index on removal shows
    // that the player is told while the track is still in place. When playing, "stop" comes once,
    // since the insertion has already ended the playback.
    const Row rows[] = {
        {"playing", false, {"start", "stop", "track inserted 2", "track removed 2"}, false},
        {"recording", true, {"start", "track inserted 2", "track removed 2"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> calls;
        g_playerCalls = &calls;
        SetMidiPlayerFactory(&MakeNotingPlayer);
        {
            // The document lives in an inner block because destroying the song still calls the
            // player, which writes to calls. The factory and the list pointer are cleared only
            // afterwards.
            TestMidiDocument doc;
            CMidiPart* part = doc.AddPart(1, 2);
            ASSERT_TRUE(doc.song.StartPlayback());
            // The cast holds because the factory set above makes only this type. The flag is set
            // after the start, as the player does not exist before it.
            static_cast<NotingPlayer*>(doc.song.FindPlayer())->recording = row.recording;
            CMidiTrack* track = part->AppendTrack(std::make_unique<CMidiTrack>(doc.song.NewObjectId(), part, false));
            ASSERT_NE(track, nullptr);
            part->RemoveTrack(track, true);
            EXPECT_EQ(doc.song.IsPlaying(), row.playingAfter);
            EXPECT_EQ(calls, row.calls);
        }
        SetMidiPlayerFactory(nullptr);
        g_playerCalls = nullptr;
    }
}

TEST(MidiSongPlayer, SongMakesOwnsAndReleasesItsPlayer)
{
    std::vector<std::string> calls;
    g_playerCalls = &calls;
    SetMidiPlayerFactory(&MakeNotingPlayer);
    {
        TestMidiDocument doc;
        CMidiPart* part = doc.AddPart(1, 2);
        CMidiMeasure* measure = part->GetTrack(1)->GetMeasureByIndex(0);
        CMidiTrackEvent* note = measure->AddEvent(std::make_unique<CMidiChannelPressure>(doc.song.NewObjectId()));
        // FindPlayer only looks and does not create a player; starting the playback does, and
        // GetPlayer then returns that same one.
        EXPECT_EQ(doc.song.FindPlayer(), nullptr);
        // Stopped: nothing to stop for an edit, and a removed event is no news.
        doc.song.StopForEdit();
        measure->RemoveEvent(note);
        EXPECT_TRUE(doc.song.StartPlayback());
        EXPECT_TRUE(doc.song.IsPlaying());
        IMidiPlayer* player = doc.song.FindPlayer();
        EXPECT_EQ(doc.song.GetPlayer(), player);
        // Playing: an event leaving a measure is told, and a structural edit stops the song.
        measure->RemoveEvent(measure->AddEvent(std::make_unique<CMidiChannelPressure>(doc.song.NewObjectId())));
        // Adding a system is a structural edit: it stops the song outright and does not leave it
        // paused.
        doc.song.GetPart(0)->AppendSystem(true);
        EXPECT_FALSE(doc.song.IsPlaying());
        EXPECT_FALSE(doc.song.IsPaused());
    }
    // Compared after the block so that "song deleted" is included. The single "event removed" is
    // the one from during playback.
    EXPECT_EQ(calls, (std::vector<std::string> {"start", "event removed", "stop", "song deleted"}));
    SetMidiPlayerFactory(nullptr);
    g_playerCalls = nullptr;
    CMidi song;
    // With no factory set the song cannot make a player, so GetPlayer gives null and a start
    // reports failure.
    EXPECT_EQ(song.GetPlayer(), nullptr);
    EXPECT_FALSE(song.StartShuttlePlayback());
}

}  // namespace midi_song_test

// The MIDI events of score elements: note times held inside the measure, grace timing, ties as
// pieces of one sounding note, lyrics, tempo marks, pedal and controller events, the system-
// exclusive status, the refresh of an event from its element and the generation switch.
#include "SongScore.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/model/Measure.h"
#include "score/model/MidiScoreBuilder.h"
#include "score/model/NoteValues.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace midi_event_builders_test {

namespace {

using namespace song_score;
using measure_builder::CMeasureFiller;

// Duration codes: one step up halves the value. The tempo cases below use the same codes for their
// beat unit.
constexpr int kQuarterKind = 4;
constexpr int kHalfKind = 3;
constexpr int kEighthKind = 5;

CNoteChunk* FirstNote(CStemChunk* stem) { return stem ? stem->GetNote(0) : nullptr; }

// Null when the note is null, has no MIDI event yet, or is linked to an event of another type, so
// callers can assert on the result alone.
CMidiNote* MidiNoteOf(const CNoteChunk* note) { return note ? dynamic_cast<CMidiNote*>(note->GetMidiObject()) : nullptr; }

// Collects the events of type T, derived types included, in the order the measure holds them. The
// measure keeps ownership, so a pointer is good only until a rebuild or refresh deletes its event;
// collect again after such a step.
template <class T>
std::vector<T*> EventsOf(const CMidiMeasure& measure)
{
    std::vector<T*> events;
    for (int i = 0; i < measure.GetEventCount(); ++i)
        if (auto* event = dynamic_cast<T*>(measure.GetEvent(i))) events.push_back(event);
    return events;
}

// One staff of `bars` bars in the signature; cell(j) is bar j's measure.
struct OneStaff {
    // Sets the signature bar by bar, before any notes are filled in. The part belongs to s, and
    // the raw pointer is good as long as s lives.
    OneStaff(int bars, int numerator, int denominator)
    {
        part = s.AddPart(1, {CStaff::KIND_MAIN}, bars);
        for (int j = 0; j < bars; ++j) part->GetGrid()->GetSystem(j)->ChangeTimeSignature(numerator, denominator);
    }
    CMeasure* Cell(int j) const { return part->GetGrid()->GetSystem(j)->GetMeasure(0); }
    // Looks the MIDI measure up on each call, so nothing stale is held across a build. Use it
    // after Build has succeeded.
    CMidiMeasure* Midi(int j) const { return s.MidiMeasureOf(Cell(j)); }

    SongScore s;
    CPart* part = nullptr;
};

// Four notes are put into a 3/4 bar of 360 ticks, though their values add up to 600. It shows what
// the builder does with a note that crosses the bar end and with one that begins beyond it.
TEST(MidiEventBuildersTest, NoteTimesStayInsideTheMeasure)
{
    OneStaff b(1, 3, 4);
    CMeasureFiller fill(*b.Cell(0));
    std::vector<CNoteChunk*> notes;
    const int kinds[] = {kQuarterKind, kQuarterKind, kHalfKind, kQuarterKind};
    // The hexadecimal values place the events from left to right; they are not times. RecalcTimes
    // derives the times from the order and the durations, here 0, 120, 240 and 480.
    for (int i = 0; i < 4; ++i) notes.push_back(FirstNote(fill.Stem(fill.Event(0x1000 + i * 0x1800), 0, kinds[i])));
    b.Cell(0)->RecalcTimes();
    // A key of its own for each note lets the loop below tell that every event was built from the
    // right element.
    for (int i = 0; i < 4; ++i) notes[static_cast<size_t>(i)]->SetMidiKey(60 + i);
    // Build must succeed before Midi(0) is used, hence the assertion that ends the test.
    ASSERT_TRUE(b.s.Build());
    ASSERT_EQ(b.Midi(0)->GetLength(), 360);

    struct Row {
        int start;
        int length;
    };
    // The half at 240 is cut at the end; the quarter that starts past the end sits there silent.
    const Row want[] = {{0, 120}, {120, 120}, {240, 120}, {360, 0}};
    for (int i = 0; i < 4; ++i) {
        const CMidiNote* note = MidiNoteOf(notes[static_cast<size_t>(i)]);
        ASSERT_NE(note, nullptr) << i;
        EXPECT_EQ(note->GetMeasure(), b.Midi(0)) << i;
        EXPECT_EQ(note->GetKey(), 60 + i) << i;
        EXPECT_EQ(note->GetVelocity(), CNoteBaseChunk::kDefaultVelocityPercent) << i;
        EXPECT_EQ(note->GetPlayedPosition(), want[i].start) << i;
        EXPECT_EQ(note->GetPlayedLength(), want[i].length) << i;
        EXPECT_EQ(note->GetNotatedPosition(), want[i].start) << i;
        EXPECT_EQ(note->GetNotatedLength(), want[i].length) << i;
        // A silent note of a score has no end event.
        EXPECT_EQ(note->GetEndEvent() != nullptr, want[i].length > 0) << i;
    }
}

// A grace note takes its time from a neighbouring quarter. Only the played start and length give
// way; the notated ones keep the values the score shows, which are checked beside them.
TEST(MidiEventBuildersTest, GraceTimingMovesPlayedTimesAndKeepsNotatedOnes)
{
    struct Case {
        const char* name;
        int setting;       // 8320: 0 grace notes on the beat, 1 before it
        int entry;         // the quarter whose times are checked (0 before the grace, 2 after it)
        int playedStart, playedLength, notatedStart, notatedLength;
    };
    // A grace eighth is 20 ticks.
    const Case cases[] = {
        {"on the beat: the next quarter starts late", 0, 2, 140, 100, 120, 120},
        {"before the beat: the quarter before ends early", 1, 0, 0, 100, 0, 120},
    };
    for (const Case& c : cases) {
        // Declared before b, so it outlives the document that points to it, even when an assertion
        // leaves the loop early.
        IPropertiesOwner properties;
        properties.CreateSchemaTree(false);
        properties.AddInt(8320, false, c.setting);
        OneStaff b(1, 4, 4);
        // The setting has to be in place before Build, which reads it while timing the notes.
        b.s.doc.SetDocProperties(&properties);
        CMeasureFiller fill(*b.Cell(0));
        std::vector<CNoteChunk*> notes;
        notes.push_back(FirstNote(fill.Stem(fill.Event(0x1000), 0, kQuarterKind)));
        // The flag makes this a grace event. It sits between the two quarters, so index 0 is the
        // note before it and index 2 the note after it.
        notes.push_back(FirstNote(fill.Stem(fill.Event(0x2800, true), 0, kEighthKind)));
        notes.push_back(FirstNote(fill.Stem(fill.Event(0x3000), 0, kQuarterKind)));
        b.Cell(0)->RecalcTimes();
        ASSERT_TRUE(b.s.Build()) << c.name;
        const CMidiNote* note = MidiNoteOf(notes[static_cast<size_t>(c.entry)]);
        ASSERT_NE(note, nullptr) << c.name;
        EXPECT_EQ(note->GetPlayedPosition(), c.playedStart) << c.name;
        EXPECT_EQ(note->GetPlayedLength(), c.playedLength) << c.name;
        EXPECT_EQ(note->GetNotatedPosition(), c.notatedStart) << c.name;
        EXPECT_EQ(note->GetNotatedLength(), c.notatedLength) << c.name;
        b.s.doc.SetDocProperties(nullptr);
    }
}

// Calls the note builder directly on an event that already exists, to show that it is updated in
// place and that a shift larger than the note stops at length 0.
TEST(MidiEventBuildersTest, AGraceShiftLongerThanTheNoteLeavesNoNegativeLength)
{
    OneStaff b(1, 4, 4);
    CMeasureFiller fill(*b.Cell(0));
    CStemChunk* stem = fill.Stem(fill.Event(0x1000), 0, kQuarterKind);
    b.Cell(0)->RecalcTimes();
    ASSERT_TRUE(b.s.Build());
    CMidiNote* note = MidiNoteOf(FirstNote(stem));
    ASSERT_NE(note, nullptr);
    // Lead-in and tail together exceed the quarter.
    stem->GetVerticalEvent()->SetGraceLeadIn(30000);
    stem->SetGraceTail(30000);
    // Handing in the existing event returns that same event with new times, so pointers held
    // elsewhere stay good. At length 0 its end event is removed, as for any silent note of a
    // score.
    EXPECT_EQ(BuildMidiNote(FirstNote(stem), b.Midi(0), note), note);
    EXPECT_EQ(note->GetPlayedLength(), 0);
    EXPECT_GE(note->GetNotatedLength(), 0);
    EXPECT_GE(note->GetNotatedPosition(), 0);
    EXPECT_EQ(note->GetEndEvent(), nullptr);
    // Without the shift the note sounds whole again.
    stem->GetVerticalEvent()->SetGraceLeadIn(0);
    stem->SetGraceTail(0);
    // Lengths are worked out from the element each time and not from the event's last state. That
    // is why the full 120 returns after a build that had left 0, along with a new end event.
    BuildMidiNote(FirstNote(stem), b.Midi(0), note);
    EXPECT_EQ(note->GetPlayedLength(), 120);
    EXPECT_NE(note->GetEndEvent(), nullptr);
}

// Two notes tied in the score become one sounding note when the first ends exactly where the
// second begins and both have the same key. Otherwise the MIDI notes stay separate although the
// score tie exists.
TEST(MidiEventBuildersTest, TiedNotesSoundAsPiecesOfOneNoteOnlyWhenTheyMeet)
{
    struct Case {
        const char* name;
        int quartersBefore;   // quarters in bar 0; the last is tied to bar 1's first
        int secondKey;
        bool joined;
    };
    // Four quarters fill bar 0, so the last one ends at 480, the start of bar 1. With three, it
    // ends at 360 and leaves a gap of 120 ticks.
    const Case cases[] = {
        {"same key across the bar line", 4, 60, true},
        {"another key", 4, 62, false},
        {"a gap before the bar line", 3, 60, false},
    };
    for (const Case& c : cases) {
        OneStaff b(2, 4, 4);
        CMeasureFiller fill0(*b.Cell(0), 5000);
        CNoteChunk* first = nullptr;
        for (int i = 0; i < c.quartersBefore; ++i) first = FirstNote(fill0.Stem(fill0.Event(0x1000 + i * 0x1800), 0, kQuarterKind));
        CMeasureFiller fill1(*b.Cell(1), 6000);
        CNoteChunk* second = FirstNote(fill1.Stem(fill1.Event(0x1000), 0, kQuarterKind));
        b.Cell(0)->RecalcTimes();
        b.Cell(1)->RecalcTimes();
        // The tie is made in all three cases, so it is the build that decides whether the MIDI
        // notes join.
        ASSERT_TRUE(first->TieTo(second)) << c.name;
        first->SetMidiKey(60);
        second->SetMidiKey(c.secondKey);
        ASSERT_TRUE(b.s.Build()) << c.name;
        CMidiNote* a = MidiNoteOf(first);
        CMidiNote* z = MidiNoteOf(second);
        ASSERT_TRUE(a && z) << c.name;
        EXPECT_EQ(a->GetContinuation(), c.joined ? z : nullptr) << c.name;
        EXPECT_EQ(z->GetPreviousPiece(), c.joined ? a : nullptr) << c.name;
        // The pieces are linked through continuation and previous piece; the tied-note link stays
        // null even when they join.
        EXPECT_EQ(a->GetTiedNote(), nullptr) << c.name;
        if (!c.joined) continue;
        // The full length runs through the continuation: 120 in bar 0 plus 120 in bar 1.
        EXPECT_EQ(a->GetFullLength(0), 240) << c.name;
        // Removing the tie parts the notes; making it again joins them.
        ClearMidiNotePrevPiece(second);
        EXPECT_EQ(a->GetContinuation(), nullptr) << c.name;
        LinkTiedMidiNotes(first, second);
        EXPECT_EQ(a->GetContinuation(), z) << c.name;
    }
}

TEST(MidiEventBuildersTest, ARebuiltNoteDropsThePiecesGroupsAdded)
{
    // A group whose ApplyToMeasure does nothing, so the piece added by hand below is the only
    // trace of it. It is declared before b and so outlives the note that points to it.
    struct CQuietGroup : CMidiNoteGroup {
        CQuietGroup() : CMidiNoteGroup(KIND_SLUR) {}
        void ApplyToMeasure(CMidiMeasure&) override {}
    } group;
    OneStaff b(2, 4, 4);
    CMeasureFiller fill(*b.Cell(0));
    CStemChunk* stem = fill.Stem(fill.Event(0x7000), 0, kQuarterKind);
    b.Cell(0)->RecalcTimes();
    ASSERT_TRUE(b.s.Build());
    CMidiNote* note = MidiNoteOf(FirstNote(stem));
    ASSERT_NE(note, nullptr);
    // A group lengthened the note into the next bar.
    auto piece = std::make_unique<CMidiNote>(9000, note->GetKey(), 80, 0, 60);
    // The group on the piece marks it as added by a group rather than built from a score element.
    piece->SetNoteGroup(&group);
    // AddEvent takes ownership, and the returned pointer serves to link the piece to the note.
    auto* added = static_cast<CMidiNote*>(b.Midi(1)->AddEvent(std::move(piece)));
    note->SetContinuation(added);
    // The rebuild deletes the piece from bar 1, although it is called for bar 0. After this call
    // the added pointer must not be used.
    EXPECT_EQ(BuildMidiNote(FirstNote(stem), b.Midi(0), note), note);
    EXPECT_EQ(note->GetContinuation(), nullptr);
    EXPECT_TRUE(EventsOf<CMidiNote>(*b.Midi(1)).empty());
    EXPECT_EQ(note->GetPlayedLength(), 120);
}

TEST(MidiEventBuildersTest, LyricsOfVerseOne)
{
    struct Case {
        const char* text;
        char separator;
        const char* want;
    };
    // A space as separator ends the word, so the text gets a trailing space; the hyphen and the
    // underscore add none. A lone underscore as text gives an event with empty text, not a missing
    // event.
    const Case cases[] = {
        {"la", ' ', "la "},
        {"la", '-', "la"},
        {"la", '_', "la"},
        {"_", ' ', ""},
    };
    // The emptied lyric must reach the MIDI only through the refresh checked here: a builder that
    // an earlier test of this process left installed would rebuild the measure at once and free
    // the event the refresh is given.
    SetMidiScoreBuilder(nullptr);
    for (const Case& c : cases) {
        OneStaff b(1, 4, 4);
        CMeasureFiller fill(*b.Cell(0));
        fill.Stem(fill.Event(0x1000), 0, kQuarterKind);
        CVerticalEventChunk* event = fill.Event(0x3000);
        // The lyric hangs on the second event, so its MIDI time is 120 and cannot be mistaken for
        // a default of 0.
        fill.Stem(event, 0, kQuarterKind);
        b.Cell(0)->RecalcTimes();
        event->SetLyric(tagVeLyric(c.text, c.separator, 0), 0);
        ASSERT_TRUE(b.s.Build()) << c.text;
        std::vector<CMidiLyricText*> lyrics = EventsOf<CMidiLyricText>(*b.Midi(0));
        ASSERT_EQ(lyrics.size(), 1u) << c.text;
        EXPECT_EQ(std::string(lyrics[0]->GetText()), c.want) << c.text;
        EXPECT_EQ(lyrics[0]->GetPlayedPosition(), 120) << c.text;
        EXPECT_EQ(lyrics[0]->GetScoreObject(), event) << c.text;
        // An emptied lyric deletes its event.
        event->SetLyric(tagVeLyric("", ' ', 0), 0);
        // Null means here that the event was deleted. The pointer in lyrics is dead from now on,
        // so the next check searches the measure again.
        EXPECT_EQ(RefreshMidiEventFromScore(lyrics[0]), nullptr) << c.text;
        EXPECT_TRUE(EventsOf<CMidiLyricText>(*b.Midi(0)).empty()) << c.text;
    }
}

TEST(MidiEventBuildersTest, TempoMarksInQuarterNotesPerMinute)
{
    struct Case {
        int code, dots, bpm, quarters;
    };
    // A half at 60 makes 2 * 60 = 120 quarters, a dotted quarter at 80 makes 1.5 * 80 = 120, and
    // an eighth at 120 makes 60. The second conversion must lead back to the written number.
    const Case cases[] = {{3, 0, 60, 120}, {4, 1, 80, 120}, {5, 0, 120, 60}};
    for (const Case& c : cases) {
        EXPECT_EQ(TempoToQuarterBpm(c.code, c.dots, c.bpm), c.quarters) << c.code;
        EXPECT_EQ(QuarterBpmToTempo(c.quarters, c.code, c.dots), c.bpm) << c.code;

        OneStaff b(1, 4, 4);
        auto mark = std::make_unique<CTempoMarkChunk>(7000);
        mark->SetTempoMark(c.code, c.dots, c.bpm, true);
        // The measure now owns the mark; the returned pointer is what the event must name as its
        // score object.
        auto* placed = b.Cell(0)->AddChunk(std::move(mark));
        ASSERT_TRUE(b.s.Build());
        std::vector<CMidiTempo*> tempos = EventsOf<CMidiTempo>(*b.Midi(0));
        ASSERT_EQ(tempos.size(), 1u) << c.code;
        EXPECT_EQ(tempos[0]->GetBpm(), c.quarters) << c.code;
        EXPECT_EQ(tempos[0]->GetScoreObject(), placed) << c.code;
        // A rebuild reuses the mark's event.
        EXPECT_EQ(BuildChunkMidi(*placed, *b.Midi(0), nullptr), tempos[0]) << c.code;
        EXPECT_EQ(EventsOf<CMidiTempo>(*b.Midi(0)).size(), 1u) << c.code;
    }
}

// Moving a mark past another one must reorder the measure's events and not merely change a time,
// since later readers walk them in sequence.
TEST(MidiEventBuildersTest, AMovedTempoMarkKeepsTheMeasureInTimeOrder)
{
    OneStaff b(1, 4, 4);
    auto* early = static_cast<CTempoMarkChunk*>(b.Cell(0)->AddChunk(std::make_unique<CTempoMarkChunk>(7000)));
    auto* late = static_cast<CTempoMarkChunk*>(b.Cell(0)->AddChunk(std::make_unique<CTempoMarkChunk>(7001)));
    late->SetPosition(0x4000);
    ASSERT_TRUE(b.s.Build());
    auto* moved = dynamic_cast<CMidiTempo*>(early->GetMidiObject());
    ASSERT_NE(moved, nullptr);
    // The early mark goes from its default position to behind the late one at 0x4000. Its event
    // has to survive and become the second in the list.
    early->SetPosition(0x6000);
    EXPECT_EQ(BuildChunkMidi(*early, *b.Midi(0), nullptr), moved);
    std::vector<CMidiTempo*> tempos = EventsOf<CMidiTempo>(*b.Midi(0));
    ASSERT_EQ(tempos.size(), 2u);
    EXPECT_GT(moved->GetPlayedPosition(), 0);
    EXPECT_LT(tempos[0]->GetPlayedPosition(), tempos[1]->GetPlayedPosition());
    EXPECT_EQ(tempos[1], moved);
}

// The controller-64 values of the measure's events by voice (event order within a voice).
std::vector<std::vector<int>> PedalValues(const CMidiMeasure& measure, const CMidiMeasure* other = nullptr)
{
    std::vector<std::vector<int>> values(4);
    for (const CMidiMeasure* m : {&measure, other}) {
        if (!m) continue;
        for (CMidiControlEvent* event : EventsOf<CMidiControlEvent>(*m)) {
            EXPECT_EQ(event->GetController(), 64);
            auto* owner = event->GetOwnerChunk();
            // An event knows its index in the owner's list, and the owner turns that index into a
            // voice.
            const int voice = owner ? owner->GetControlVoice(event->GetOwnerIndex()) : -1;
            if (voice >= 0 && voice < 4) values[static_cast<size_t>(voice)].push_back(event->GetValue());
        }
    }
    return values;
}

TEST(MidiEventBuildersTest, PedalMarksReuseCreateAndDeleteTheirEvents)
{
    OneStaff b(1, 4, 4);
    auto* pedal = static_cast<CPedalChunk*>(b.Cell(0)->AddChunk(std::make_unique<CPedalChunk>(7000, CPedalBaseChunk::KIND_DOWN)));
    ASSERT_TRUE(b.s.Build());
    // A press is 0 followed by 127 in each of four voices, so the old pedal is let up before the
    // new one goes down: 8 events. A release is a single 0 per voice: 4 events.
    const std::vector<std::vector<int>> pressed = {{0, 127}, {0, 127}, {0, 127}, {0, 127}};
    const std::vector<std::vector<int>> released = {{0}, {0}, {0}, {0}};
    EXPECT_EQ(PedalValues(*b.Midi(0)), pressed);
    EXPECT_EQ(pedal->GetEventCount(), 8);

    struct Step {
        int kind;
        size_t events;
        std::vector<std::vector<int>> values;
    };
    // From pressed to released the surplus events must go, and back again the missing ones must be
    // made. Counts are compared in the measure and in the pedal's own list, because an event left
    // in just one of them would be an orphan.
    const Step steps[] = {{CPedalBaseChunk::KIND_RELEASE, 4, released}, {CPedalBaseChunk::KIND_DOWN, 8, pressed}};
    for (const Step& step : steps) {
        pedal->SetKind(static_cast<WORD>(step.kind));
        BuildMidiControlEvents(*pedal, *b.Midi(0), nullptr);
        EXPECT_EQ(EventsOf<CMidiControlEvent>(*b.Midi(0)).size(), step.events) << step.kind;
        EXPECT_EQ(pedal->GetEventCount(), static_cast<int>(step.events)) << step.kind;
        EXPECT_EQ(PedalValues(*b.Midi(0)), step.values) << step.kind;
    }
    RemoveControlChangeEvents(*pedal, true);
    EXPECT_TRUE(EventsOf<CMidiControlEvent>(*b.Midi(0)).empty());
    EXPECT_EQ(pedal->GetEventCount(), 0);
}

TEST(MidiEventBuildersTest, RawMidiElementsKeepTheirValueRules)
{
    struct ControlCase {
        int controller, value, stored;
    };
    // Controller 64 keeps the low bits of the value, 300 - 256 = 44, while controller 7 stores 300
    // unchanged.
    const ControlCase controls[] = {{64, 300, 44}, {7, 300, 300}};
    for (const ControlCase& c : controls) {
        OneStaff b(1, 4, 4);
        auto element = std::make_unique<CControlEvChunk>(7000);
        // Starts from the element's own values, so the fields not set here keep their defaults.
        tagMidiChunkValues values = element->GetValues();
        values.second = c.controller;
        values.value = c.value;
        element->SetValues(values);
        CMeasureChunk* placed = b.Cell(0)->AddChunk(std::move(element));
        ASSERT_TRUE(b.s.Build());
        std::vector<CMidiControlEvent*> events = EventsOf<CMidiControlEvent>(*b.Midi(0));
        ASSERT_EQ(events.size(), 1u) << c.controller;
        EXPECT_EQ(events[0]->GetValue(), c.stored) << c.controller;
        EXPECT_EQ(RefreshMidiEventFromScore(events[0]), events[0]) << c.controller;
        EXPECT_EQ(EventsOf<CMidiControlEvent>(*b.Midi(0)).size(), 1u) << c.controller;
        (void)placed;
    }
    struct SysExCase {
        int kind, status;
    };
    // Of these kinds, 0xF0 and 0xF7 keep their status, and the other two, 0xF2 and 0, fall back to
    // 0xF7.
    const SysExCase sysex[] = {{0xF0, 0xF0}, {0xF7, 0xF7}, {0xF2, 0xF7}, {0, 0xF7}};
    for (const SysExCase& c : sysex) {
        OneStaff b(1, 4, 4);
        b.Cell(0)->AddChunk(std::make_unique<CSysExEvChunk>(7000, c.kind));
        ASSERT_TRUE(b.s.Build());
        std::vector<CMidiSysExEvent*> events = EventsOf<CMidiSysExEvent>(*b.Midi(0));
        ASSERT_EQ(events.size(), 1u) << c.kind;
        EXPECT_EQ(events[0]->GetStatus(), c.status) << c.kind;
    }
}

TEST(MidiEventBuildersTest, RefreshAndTheGenerationSwitch)
{
    OneStaff b(1, 4, 4);
    CMeasureFiller fill(*b.Cell(0));
    CNoteChunk* chunk = FirstNote(fill.Stem(fill.Event(0x1000), 0, kQuarterKind));
    b.Cell(0)->RecalcTimes();
    chunk->SetMidiKey(64);
    ASSERT_TRUE(b.s.Build());
    CMidiNote* note = MidiNoteOf(chunk);
    ASSERT_NE(note, nullptr);
    // Changed after the build, so the event still has 64 and any update shows as 67.
    chunk->SetMidiKey(67);
    {
        // Generation is off until this block ends and the guard is destroyed.
        GenerationOff off;
        EXPECT_EQ(BuildMidiNote(chunk, b.Midi(0), note), note);
        EXPECT_EQ(note->GetKey(), 64);
        // Null here means that nothing was refreshed; the event lives on with its old key. That
        // differs from the emptied lyric, where null reports a deletion.
        EXPECT_EQ(RefreshMidiEventFromScore(note), nullptr);
        EXPECT_EQ(note->GetKey(), 64);
    }
    // With generation on again, the refresh picks up the key that was passed over, and it reuses
    // the event instead of adding a second one.
    EXPECT_EQ(RefreshMidiEventFromScore(note), note);
    EXPECT_EQ(note->GetKey(), 67);
    EXPECT_EQ(EventsOf<CMidiNote>(*b.Midi(0)).size(), 1u);
    // Missing pieces: nothing built.
    EXPECT_EQ(BuildMidiNote(nullptr, b.Midi(0), nullptr), nullptr);
    EXPECT_EQ(BuildMidiNote(chunk, nullptr, nullptr), nullptr);
    EXPECT_EQ(RefreshMidiEventFromScore(nullptr), nullptr);
}

}  // namespace

}  // namespace midi_event_builders_test

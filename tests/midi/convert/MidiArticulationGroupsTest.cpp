// The marks of a stem played through its note groups: accents raise velocities, staccato and
// tenuto change played lengths (a tenuto past the bar line sounds on as a piece of the next
// measure, cut at the end of the track's last measure), the velocity group turns a chord into one
// modulation controller, and an arpeggio spreads the chord's starts.
#include "SongScore.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/convert/MidiArticulationGroups.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace midi_articulation_groups_test {

namespace {

using namespace song_score;
using measure_builder::CMeasureFiller;

// Codes for the kind of stem, not lengths: the smaller code is the longer note. A quarter plays
// 120 ticks and a half 240.
constexpr int kQuarter = 4;
constexpr int kHalf = 3;

// Bars of one staff; the first bar's stems are made by the test, each with notes at the given
// keys and velocity.
struct Marks {
    // Each test fills the cells with AddStem, sets marks with Mark, calls Build on the score and
    // then reads the MIDI notes through Midi. Changes made after Build reach the notes only once
    // the measure is invalidated and the part flushed, unless the score is attached to the song.
    explicit Marks(int bars)
    {
        part = s.AddPart(1, {CStaff::KIND_MAIN}, bars);
        s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
    }
    // Taking the conversion registered it with the score elements: other tests run without.
    ~Marks() { SetMidiScoreBuilder(nullptr); }
    // A copy would unregister the builder a second time, and its part would point into the score
    // of the original.
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;

    // The test scores have one bar per system, so the bar number picks the system, and measure 0
    // is the only staff.
    CMeasure* Cell(int j) const { return part->GetGrid()->GetSystem(j)->GetMeasure(0); }
    CStemChunk* AddStem(int bar, int kind, std::vector<int> keys, int velocity = 80)
    {
        // The filler numbers its elements from m_nextId. The jump of 100 keeps that range apart
        // from the ids given to the extra notes below.
        CMeasureFiller fill(*Cell(bar), m_nextId);
        m_nextId += 100;
        // The event position grows with every stem added, so stems stand in the order of the
        // calls. The count runs on over all bars.
        CStemChunk* stem = fill.Stem(fill.Event(0x1000 * ++m_events), 0, kind);
        // The stem comes with its first note, so only the keys from the second on add one. The
        // list therefore needs at least one key.
        for (size_t k = 1; k < keys.size(); ++k) stem->AddNote(std::make_unique<CNoteChunk>(m_nextId++, 0x88000 + 4 * static_cast<int>(k), 0));
        // Times depend on what the cell holds, so they are worked out again after each added stem.
        Cell(bar)->RecalcTimes();
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            stem->GetNote(n)->SetMidiKey(keys[static_cast<size_t>(n)]);
            stem->GetNote(n)->SetVelocityPercent(velocity);
        }
        return stem;
    }
    // Reads the marks, changes the listed bytes and writes them back, so bytes set earlier stay. A
    // percentage with 0x80 added becomes negative as a signed char; that top bit switches the mark
    // off while its number is kept.
    static void Mark(CStemChunk& stem, std::initializer_list<std::pair<int, int>> bytes)
    {
        tagStemArticulation marks = stem.GetArticulation();
        for (const auto& [index, value] : bytes) marks.bytes[static_cast<size_t>(index)] = static_cast<signed char>(value);
        stem.SetArticulation(marks);
    }
    // Null when the note has no MIDI note, as before the song is built. Fetch it again after a
    // regeneration, which may put another object in its place.
    static CMidiNote* Midi(const CStemChunk& stem, int n = 0) { return dynamic_cast<CMidiNote*>(stem.GetNote(n)->GetMidiObject()); }

    SongScore s;
    CPart* part = nullptr;
    DWORD m_nextId = 5000;
    int m_events = 0;
};

TEST(MidiArticulationGroupsTest, AccentsRaiseTheVelocityOfEveryNote)
{
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> bytes;
        int velocity;
        int expected;
    };
    // Byte 12 is the accent's percentage and does not touch byte 9, the sforzato or sforzando. 80
    // with 25 % more is 100 and with 30 % more 104; 100 doubled would be 200 and is cut to 127.
    const Case cases[] = {
        {"accent 25 %", {{1, -1}, {12, 25}}, 80, 100},
        {"soft accent 25 %", {{2, 1}, {12, 25}}, 80, 100},
        {"sforzato adds 30 %", {{9, 1}}, 80, 104},
        {"sforzando adds 30 %", {{9, 2}}, 80, 104},
        {"an accent switched off", {{1, -1}, {12, 25 | 0x80}}, 80, 80},
        {"a switched-off byte leaves the sforzando", {{9, 2}, {12, 25 | 0x80}}, 80, 104},
        {"clamped to 127", {{1, -1}, {12, 100}}, 100, 127},
        {"no mark", {}, 80, 80},
    };
    for (const Case& c : cases) {
        Marks m(1);
        CStemChunk* stem = m.AddStem(0, kQuarter, {60, 64}, c.velocity);
        Marks::Mark(*stem, c.bytes);
        ASSERT_TRUE(m.s.Build()) << c.name;
        for (int n = 0; n < 2; ++n) {
            ASSERT_NE(Marks::Midi(*stem, n), nullptr) << c.name;
            EXPECT_EQ(Marks::Midi(*stem, n)->GetVelocity(), c.expected) << c.name << " note " << n;
        }
        // Regenerating gives the same velocities: the accent starts from the element's.
        m.s.MidiMeasureOf(m.Cell(0))->Invalidate(false);
        // Rebuilds the invalidated measure right away, so the notes can be read on the next line.
        m.s.MidiPart(0)->FlushUpdates(true);
        // Were the accent applied to the velocity already played, 80 would go to 100 and then to
        // 125.
        EXPECT_EQ(Marks::Midi(*stem)->GetVelocity(), c.expected) << c.name;
    }
}

TEST(MidiArticulationGroupsTest, StaccatoAndTenutoChangePlayedLengths)
{
    struct Case {
        const char* name;
        int bars;
        int stemsBefore;   // quarters before the marked one
        std::initializer_list<std::pair<int, int>> bytes;
        int played;        // the marked note's played length in its measure
        int piece;         // length of the piece in the next measure (-1: none)
    };
    // Byte 10 is the staccato's percentage and byte 11 the tenuto's. Half of a 120-tick quarter is
    // 60; 30 % more is 156. As the fourth quarter, the note starts at 360 and can play only 120
    // ticks before the bar line at 480, so the other 36 go to the next measure, or are lost when
    // there is none.
    const Case cases[] = {
        {"staccato 50 %", 1, 0, {{0, -1}, {10, 50}}, 60, -1},
        {"staccato 0 % keeps one tick", 1, 0, {{0, -1}, {10, 0}}, 1, -1},
        {"staccato switched off", 1, 0, {{0, -1}, {10, 50 | 0x80}}, 120, -1},
        {"tenuto 30 % inside the bar", 1, 0, {{4, 1}, {11, 30}}, 156, -1},
        {"tenuto across the bar line", 2, 3, {{4, 1}, {11, 30}}, 120, 36},
        {"tenuto cut at the track's end", 1, 3, {{4, 1}, {11, 30}}, 120, -1},
        {"tenuto switched off", 2, 3, {{4, 1}, {11, 30 | 0x80}}, 120, -1},
    };
    for (const Case& c : cases) {
        Marks m(c.bars);
        // Plain quarters on another key push the marked stem towards the bar line; three of them
        // make it the last quarter of the bar.
        for (int i = 0; i < c.stemsBefore; ++i) m.AddStem(0, kQuarter, {62});
        CStemChunk* stem = m.AddStem(0, kQuarter, {60});
        Marks::Mark(*stem, c.bytes);
        ASSERT_TRUE(m.s.Build()) << c.name;
        // The first round checks what Build made, the second the same measure after a
        // regeneration.
        for (int round = 0; round < 2; ++round) {
            CMidiNote* note = Marks::Midi(*stem);
            ASSERT_NE(note, nullptr) << c.name;
            EXPECT_EQ(note->GetPlayedLength(), c.played) << c.name;
            // The marks change only what is played; the notated length stays a full quarter.
            EXPECT_EQ(note->GetNotatedLength(), 120) << c.name;
            CMidiNote* piece = note->GetContinuation();
            EXPECT_EQ(piece ? piece->GetPlayedLength() : -1, c.piece) << c.name;
            if (piece) {
                EXPECT_NE(piece->GetNoteGroup(), nullptr) << c.name;
                EXPECT_EQ(piece->GetMeasure(), m.s.MidiMeasureOf(m.Cell(1))) << c.name;
            }
            // A second regeneration reuses nothing stale: the same lengths, one piece at most.
            m.s.MidiMeasureOf(m.Cell(0))->Invalidate(false);
            m.s.MidiPart(0)->FlushUpdates(true);
        }
        if (c.bars > 1) {
            // Counts all notes of the next bar, so a piece left over from an earlier round would
            // show up as a second one.
            EXPECT_EQ(SongScore::Notes(*m.s.MidiMeasureOf(m.Cell(1))).size(), c.piece > 0 ? 1u : 0u) << c.name;
        }
    }
}

// Clearing a mark gives the plain note back, the piece in the next measure gone.
TEST(MidiArticulationGroupsTest, ClearingATenutoRestoresThePlainNote)
{
    Marks m(2);
    for (int i = 0; i < 3; ++i) m.AddStem(0, kQuarter, {62});
    CStemChunk* stem = m.AddStem(0, kQuarter, {60});
    // Attaching builds the song and keeps it in step with the score: from here on each Mark shows
    // in the notes without Build or a flush.
    m.s.midi.song.AttachScore(&m.s.score);
    Marks::Mark(*stem, {{4, 1}, {11, 30}});
    ASSERT_NE(Marks::Midi(*stem)->GetContinuation(), nullptr);
    EXPECT_EQ(Marks::Midi(*stem)->GetContinuation()->GetPlayedLength(), 36);
    // Only the tenuto byte is cleared. Its percentage in byte 11 is still 30 and must have no
    // effect alone.
    Marks::Mark(*stem, {{4, 0}});
    EXPECT_EQ(Marks::Midi(*stem)->GetContinuation(), nullptr);
    EXPECT_EQ(Marks::Midi(*stem)->GetPlayedLength(), 120);
    EXPECT_TRUE(SongScore::Notes(*m.s.MidiMeasureOf(m.Cell(1))).empty());
    EXPECT_TRUE(stem->GetMidiArticulations().empty());
    // Detached while score and song both still exist, as they are destroyed together with m.
    m.s.midi.song.AttachScore(nullptr);
}

// The application setting that plays velocities as modulation, on for a scope.
struct VelocityAsModulation {
    VelocityAsModulation()
    {
        app.CreateSchemaTree(false);
        app.AddBool(PROP_VELOCITY_AS_MODULATION, false, true);
        // The application properties are one global pointer, so the earlier one is kept to be put
        // back, which also lets scopes nest.
        previous = GetApplicationProperties();
        SetApplicationProperties(&app);
    }
    // Runs before the member app is destroyed, so the global pointer never refers to a dead
    // object.
    ~VelocityAsModulation() { SetApplicationProperties(previous); }
    VelocityAsModulation(const VelocityAsModulation&) = delete;
    VelocityAsModulation& operator=(const VelocityAsModulation&) = delete;
    IPropertiesOwner app;
    IPropertiesOwner* previous = nullptr;
};

// Returns the measure's own events in its order. The pointers are not owned and may be stale after
// a regeneration, so the tests collect them again.
std::vector<const CMidiControlEvent*> Controllers(const CMidiMeasure& measure)
{
    std::vector<const CMidiControlEvent*> events;
    for (int i = 0; i < measure.GetEventCount(); ++i)
        if (const auto* e = dynamic_cast<const CMidiControlEvent*>(measure.GetEvent(i))) events.push_back(e);
    return events;
}

TEST(MidiArticulationGroupsTest, ChordVelocityPlaysAsOneModulationEvent)
{
    {
        // Off by default: no controller.
        Marks m(1);
        m.AddStem(0, kQuarter, {60, 64, 67});
        ASSERT_TRUE(m.s.Build());
        EXPECT_TRUE(Controllers(*m.s.MidiMeasureOf(m.Cell(0))).empty());
    }
    // Declared before the score, so that it is destroyed after it and the setting holds for the
    // score's whole life.
    VelocityAsModulation on;
    Marks m(1);
    m.AddStem(0, kQuarter, {62});
    CStemChunk* chord = m.AddStem(0, kQuarter, {60, 64, 67});
    // Three different velocities, so that one event for the chord has to settle on a single value.
    chord->GetNote(0)->SetVelocityPercent(60);
    chord->GetNote(1)->SetVelocityPercent(70);
    chord->GetNote(2)->SetVelocityPercent(80);
    ASSERT_TRUE(m.s.Build());
    const CMidiMeasure* measure = m.s.MidiMeasureOf(m.Cell(0));
    std::vector<const CMidiControlEvent*> events = Controllers(*measure);
    // One event for each stem, the single note included, and not one for each note.
    ASSERT_EQ(events.size(), 2u);
    // The order within the measure is not relied on; the chord is the second quarter and so starts
    // at tick 120.
    const CMidiControlEvent* event = events[0]->GetPlayedPosition() == 120 ? events[0] : events[1];
    EXPECT_EQ(event->GetPlayedPosition(), 120);
    // Controller 1 is the modulation wheel in the MIDI standard. The value below is far above 127,
    // so it is on a finer scale than the velocities it comes from.
    EXPECT_EQ(event->GetController(), 1);
    EXPECT_EQ(event->GetValue(), 8959);
    EXPECT_EQ(event->GetInstrument(), Marks::Midi(*chord)->GetInstrument());
    EXPECT_NE(event->GetNoteGroup(), nullptr);
    // Regenerating keeps one event per stem.
    m.s.MidiMeasureOf(m.Cell(0))->Invalidate(false);
    m.s.MidiPart(0)->FlushUpdates(true);
    EXPECT_EQ(Controllers(*measure).size(), 2u);

    // A stem whose notes have no MIDI notes has none: its event goes.
    auto* group = dynamic_cast<CMidiVelocityAsMod*>(chord->GetMidiVelocityGroup());
    ASSERT_NE(group, nullptr);
    // Takes the notes out of the measure while the stem keeps its own. The group is then applied
    // directly, because a flush would regenerate the measure and not only this group.
    for (int n = 0; n < chord->GetNoteCount(); ++n) (void)Marks::Midi(*chord, n)->DetachFromMeasure();
    group->ApplyToMeasure(*m.s.MidiMeasureOf(m.Cell(0)));
    EXPECT_EQ(group->GetControlEvent(), nullptr);
    // The event that is left belongs to the first stem.
    EXPECT_EQ(Controllers(*measure).size(), 1u);
}

TEST(MidiArticulationGroupsTest, AnArpeggioSpreadsTheChordStarts)
{
    struct Case {
        const char* name;
        int style;
        int playLength;
        std::vector<int> keys;
        std::vector<int> starts;   // by note in key order of the stem
    };
    // A play length of 64 spreads the starts over 120 ticks, shared out by the number of different
    // keys: 120 / 3 = 40 apart. Style 1 starts with the highest key. Two notes on the same key
    // count as one, so there is nothing to spread.
    const Case cases[] = {
        {"upward", 0, 64, {60, 64, 67}, {0, 40, 80}},
        {"downward", 1, 64, {60, 64, 67}, {80, 40, 0}},
        {"one key only", 0, 64, {60, 60}, {0, 0}},
        {"no play length", 0, 0, {60, 64, 67}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Marks m(1);
        CStemChunk* chord = m.AddStem(0, kHalf, c.keys);   // 240 ticks
        auto arpeggio = std::make_unique<CArpeggioChunk>(7000, c.style);
        arpeggio->SetPlayLength(c.playLength);
        // The arpeggio belongs to the vertical event and not to the stem, and the event takes
        // ownership.
        chord->GetVerticalEvent()->SetArpeggio(std::move(arpeggio));
        ASSERT_TRUE(m.s.Build()) << c.name;
        for (size_t n = 0; n < c.keys.size(); ++n) {
            const CMidiNote* note = Marks::Midi(*chord, static_cast<int>(n));
            ASSERT_NE(note, nullptr) << c.name;
            EXPECT_EQ(note->GetPlayedPosition(), c.starts[n]) << c.name << " note " << n;
            // A late start shortens the note and leaves its end in place: the one starting at 80
            // plays 160 ticks, up to 240.
            EXPECT_EQ(note->GetPlayedPosition() + note->GetPlayedLength(), 240) << c.name << " note " << n;
            EXPECT_EQ(note->GetNotatedPosition(), 0) << c.name;
            EXPECT_EQ(note->GetNotatedLength(), 240) << c.name;
        }
    }
}

// An arpeggio over two staves: the upper piece spreads the notes of both pieces, and regenerating
// either staff's measure alone (an edit there) spreads the whole chain again.
TEST(MidiArticulationGroupsTest, AnArpeggioAcrossStavesSpreadsTheWholeChain)
{
    SongScore s;
    CPart* part = s.AddPart(1, {CStaff::KIND_MAIN, CStaff::KIND_MAIN}, 1);
    ASSERT_NE(part, nullptr);
    s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
    // A local object, so that the builder is unregistered even when an ASSERT leaves the test
    // early.
    struct Unregister {
        ~Unregister() { SetMidiScoreBuilder(nullptr); }
    } unregister;
    // Here the two cells are staves of the same system: measure 0 is the upper and measure 1 the
    // lower.
    CMeasure* cells[2] = {part->GetGrid()->GetSystem(0)->GetMeasure(0), part->GetGrid()->GetSystem(0)->GetMeasure(1)};
    const std::vector<int> keys[2] = {{64, 67}, {48, 55}};
    CStemChunk* stems[2] = {};
    for (int staff = 0; staff < 2; ++staff) {
        CMeasureFiller fill(*cells[staff], 5000 + 100 * static_cast<DWORD>(staff));
        stems[staff] = fill.Stem(fill.Event(0x1000), 0, kHalf, {{0x88000, 0}, {0x88004, 0}});   // 240 ticks
        cells[staff]->RecalcTimes();
        for (int n = 0; n < 2; ++n) stems[staff]->GetNote(n)->SetMidiKey(keys[staff][static_cast<size_t>(n)]);
    }
    auto upper = std::make_unique<CArpeggioChunk>(7000, 0);
    auto lower = std::make_unique<CArpeggioChunk>(7001, 0);
    // The link is a plain pointer and owns nothing. It stays good after the moves below, since
    // moving a unique_ptr does not move the object it holds.
    ASSERT_TRUE(upper->SetNext(lower.get()));
    upper->SetPlayLength(64);   // 120 ticks over 4 keys: 30 apart
    lower->SetPlayLength(64);
    stems[0]->GetVerticalEvent()->SetArpeggio(std::move(upper));
    stems[1]->GetVerticalEvent()->SetArpeggio(std::move(lower));
    ASSERT_TRUE(s.Build());
    // Reads the lower staff first, so the starts come out in rising key order, and puts -1 for a
    // note without a MIDI note.
    const auto starts = [&] {
        std::vector<int> out;
        for (int staff : {1, 0})
            for (int n = 0; n < 2; ++n) {
                const CMidiNote* note = Marks::Midi(*stems[staff], n);
                out.push_back(note ? note->GetPlayedPosition() : -1);
                if (note) EXPECT_EQ(note->GetPlayedPosition() + note->GetPlayedLength(), 240) << "staff " << staff << " note " << n;
            }
        return out;
    };
    const std::vector<int> spread = {0, 30, 60, 90};   // keys 48, 55, 64, 67
    EXPECT_EQ(starts(), spread) << "built";
    // Each staff is regenerated alone. Spread without the other piece, its two keys would lie 120
    // / 2 = 60 apart, so the unchanged 30 shows that the chain was handled as a whole.
    for (int staff : {1, 0}) {
        s.MidiMeasureOf(cells[staff])->Invalidate(false);
        s.MidiPart(0)->FlushUpdates(true);
        EXPECT_EQ(starts(), spread) << "staff " << staff << " regenerated";
    }
}

}  // namespace

}  // namespace midi_articulation_groups_test

// Ornaments that sound as several notes: the principal note is cut and the group's notes follow
// it at the computed ticks and keys; the notes are reused when the measure is regenerated.
#include "SongScore.h"

#include "midi/convert/MidiOrnamentGroups.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/GlissChunk.h"
#include "score/spanning/LongTremoloChunk.h"
#include "score/spanning/TrillChunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using song_score::SongScore;
// Played notes as (start, length, key), by start.
using Played = std::vector<std::tuple<int, int, int>>;

constexpr int kMiddleC = 0x87FFE;  // on the treble clef
constexpr int kE = kMiddleC + 2;

Played PlayedNotes(const CMidiMeasure& measure)
{
    Played played;
    for (const CMidiNote* note : SongScore::Notes(measure))
        played.emplace_back(note->GetAbsoluteTime(), note->GetPlayedLength(), note->GetKey());
    std::stable_sort(played.begin(), played.end());
    return played;
}

// One treble staff of two bars; the first bar holds the given chords (one note each) a quarter
// apart, filled through the model and built into the song.
struct Staff {
    explicit Staff(std::initializer_list<int> positions, int kind = 4)
    {
        s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
        part = s.AddPart(1, {CStaff::KIND_MAIN}, 2);
        cell = part->GetGrid()->GetSystem(0)->GetMeasure(0);
        measure_builder::CMeasureFiller fill(*cell);
        fill.Clef(0, 1);
        int at = 0x1000;
        for (int position : positions) {
            stems.push_back(fill.Stem(fill.Event(at), 0, kind, {{position, 0}}));
            at += kind == 4 ? 0x1000 : 0x2000;
        }
        cell->PropagateClef(nullptr);
        cell->RecalcTimes();
        for (CStemChunk* stem : stems) stem->GetNote(0)->RefreshKey();
        built = s.Build();
        measure = s.MidiMeasureOf(cell);
    }
    CMidiNote* Midi(int i) const { return dynamic_cast<CMidiNote*>(stems[static_cast<size_t>(i)]->GetNote(0)->GetMidiObject()); }
    int Start(int i) const { return Midi(i)->GetAbsoluteTime(); }
    void SetLength(int i, int length) const { measure->GetTrack()->SetNoteLength(Midi(i), length); }
    // Played notes relative to the first chord's start.
    Played Relative() const
    {
        Played played = PlayedNotes(*measure);
        const int origin = Start(0);
        for (auto& [start, length, key] : played) start -= origin;
        return played;
    }

    SongScore s;
    CPart* part = nullptr;
    CMeasure* cell = nullptr;
    CMidiMeasure* measure = nullptr;
    std::vector<CStemChunk*> stems;
    bool built = false;
};

// The ornament groups the song's builder gave a stem.
std::vector<CMidiArticulationNoteAddingGroup*> OrnamentGroupsOf(const CStemChunk& stem)
{
    std::vector<CMidiArticulationNoteAddingGroup*> groups;
    for (const auto& group : stem.GetMidiArticulations())
        if (auto* ornament = dynamic_cast<CMidiArticulationNoteAddingGroup*>(group.get())) groups.push_back(ornament);
    return groups;
}

TEST(MidiOrnamentGroupsTest, StemOrnamentsPlayTheirNotes)
{
    struct Case {
        const char* name;
        int byte;
        int value;
        int upperAccidental;
        int length;
        int position;
        Played expected;
    };
    const Case cases[] = {
        {"mordent", 5, -1, 0, 120, kMiddleC, {{0, 15, 60}, {15, 15, 62}, {30, 90, 60}}},
        {"mordent on E", 5, -1, 0, 120, kE, {{0, 15, 64}, {15, 15, 65}, {30, 90, 64}}},
        {"mordent, flat upper note", 5, -1, ACC_FLAT, 120, kMiddleC, {{0, 15, 60}, {15, 15, 61}, {30, 90, 60}}},
        {"inverted mordent", 6, 1, 0, 120, kMiddleC, {{0, 15, 60}, {15, 15, 59}, {30, 90, 60}}},
        {"mordent too short", 5, -1, 0, 7, kMiddleC, {{0, 7, 60}}},
        {"turn", 3, -1, 0, 100, kMiddleC, {{0, 20, 60}, {20, 20, 59}, {40, 20, 60}, {60, 20, 62}, {80, 20, 60}}},
        {"turn with remainder", 3, -1, 0, 103, kMiddleC, {{0, 20, 60}, {20, 20, 59}, {40, 20, 60}, {60, 20, 62}, {80, 20, 60}}},
        {"tremolo of 2 strokes", 7, 2, 0, 240, kMiddleC,
         {{0, 20, 60}, {30, 20, 60}, {60, 20, 60}, {90, 20, 60}, {120, 20, 60}, {150, 20, 60}, {180, 20, 60}, {210, 20, 60}}},
        {"tremolo of 3 strokes", 7, 3, 0, 60, kMiddleC, {{0, 10, 60}, {15, 10, 60}, {30, 10, 60}, {45, 10, 60}}},
        {"tremolo below a tick", 7, static_cast<signed char>(255), 0, 120, kMiddleC, {{0, 120, 60}}},
        {"tremolo of 7 strokes", 7, 7, 0, 120, kMiddleC, {{0, 120, 60}}},
    };
    for (const Case& c : cases) {
        Staff t({c.position});
        ASSERT_TRUE(t.built) << c.name;
        tagStemArticulation record = t.stems[0]->GetArticulation();
        record.bytes[static_cast<size_t>(c.byte)] = static_cast<signed char>(c.value);
        record.bytes[13] = static_cast<signed char>(c.upperAccidental);
        // The song's builder gives the stem its group; it acts on the note's played length.
        t.stems[0]->SetArticulation(record);
        t.measure->Regenerate(false);
        t.SetLength(0, c.length);
        std::vector<CMidiArticulationNoteAddingGroup*> groups = OrnamentGroupsOf(*t.stems[0]);
        ASSERT_EQ(groups.size(), 1u) << c.name;
        groups[0]->ApplyToMeasure(*t.measure);
        EXPECT_EQ(t.Relative(), c.expected) << c.name;
        // Again after the plain notes are rebuilt: the same notes, none made or deleted.
        std::vector<CMidiNote*> added;
        for (int i = 0; i < groups[0]->GetAddedNoteCount(); ++i) added.push_back(groups[0]->GetAddedNote(i));
        t.measure->Regenerate(false);
        t.SetLength(0, c.length);
        groups[0]->ApplyToMeasure(*t.measure);
        EXPECT_EQ(t.Relative(), c.expected) << c.name;
        for (size_t i = 0; i < added.size(); ++i) EXPECT_EQ(groups[0]->GetAddedNote(static_cast<int>(i)), added[i]) << c.name;
        // The added notes follow the principal as a tie chain.
        const CMidiNote* chained = t.Midi(0);
        for (CMidiNote* note : added) {
            EXPECT_EQ(chained->GetTiedNote(), note) << c.name;
            chained = note;
        }
        // The group goes with its mark, and its notes with it.
        record.bytes[static_cast<size_t>(c.byte)] = 0;
        t.stems[0]->SetArticulation(record);
        EXPECT_TRUE(OrnamentGroupsOf(*t.stems[0]).empty()) << c.name;
        EXPECT_EQ(static_cast<int>(SongScore::Notes(*t.measure).size()), 1) << c.name;
    }
}

TEST(MidiOrnamentGroupsTest, RegeneratingTheMeasureRestoresThePrincipalAndReusesTheNotes)
{
    Staff t({kMiddleC});
    ASSERT_TRUE(t.built);
    tagStemArticulation record = t.stems[0]->GetArticulation();
    record.bytes[5] = -1;
    t.stems[0]->SetArticulation(record);
    auto groups = CreateStemOrnamentGroups(*t.stems[0]);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups[0]->IsRegisteredWith(t.measure));
    t.measure->Regenerate(true);
    const Played expected = {{0, 15, 60}, {15, 15, 62}, {30, 90, 60}};
    EXPECT_EQ(t.Relative(), expected);
    const CMidiNote* first = groups[0]->GetAddedNote(0);
    t.measure->Regenerate(true);
    EXPECT_EQ(t.Relative(), expected);
    EXPECT_EQ(groups[0]->GetAddedNote(0), first);
    // The notated length of the principal stays the quarter.
    EXPECT_EQ(t.Midi(0)->GetNotatedLength(), 120);
}

// A note that is the principal of two ornaments: only the one it joined first adds notes, and
// the notes the second added before go.
TEST(MidiOrnamentGroupsTest, OnlyTheFirstOrnamentOfANoteActs)
{
    Staff t({kMiddleC});
    ASSERT_TRUE(t.built);
    tagStemArticulation record = t.stems[0]->GetArticulation();
    record.bytes[5] = -1;  // mordent
    record.bytes[3] = -1;  // turn
    t.stems[0]->SetArticulation(record);
    auto groups = CreateStemOrnamentGroups(*t.stems[0]);
    ASSERT_EQ(groups.size(), 2u);
    // The two groups under test stand alone: the marks go, and with them the builder's groups.
    record.bytes[5] = record.bytes[3] = 0;
    t.stems[0]->SetArticulation(record);
    ASSERT_TRUE(OrnamentGroupsOf(*t.stems[0]).empty());
    t.measure->Regenerate(false);
    CMidiArticulationNoteAddingGroup& mordent = *groups[0];
    CMidiArticulationNoteAddingGroup& turn = *groups[1];
    turn.ApplyToMeasure(*t.measure);
    EXPECT_EQ(turn.GetAddedNoteCount(), 0);
    mordent.ApplyToMeasure(*t.measure);
    EXPECT_EQ(t.Relative(), (Played{{0, 15, 60}, {15, 15, 62}, {30, 90, 60}}));

    // The mordent leaves the note: the turn acts; the mordent, applied again, deletes its notes.
    mordent.RemoveNote(t.Midi(0));
    t.measure->Regenerate(false);
    turn.ApplyToMeasure(*t.measure);
    mordent.ApplyToMeasure(*t.measure);
    EXPECT_EQ(mordent.GetAddedNoteCount(), 0);
    EXPECT_EQ(t.Relative(), (Played{{0, 24, 60}, {24, 24, 59}, {48, 24, 60}, {72, 24, 62}, {96, 24, 60}}));
}

TEST(MidiOrnamentGroupsTest, TrillAlternatesWithTheUpperNeighbour)
{
    struct Case {
        int speed;
        int length;
        Played expected;
    };
    const Case cases[] = {
        {8, 120, {{0, 15, 60}, {15, 15, 62}, {30, 15, 60}, {45, 15, 62}, {60, 15, 60}, {75, 15, 62}, {90, 15, 60}, {105, 15, 62}}},
        // pairs = ceil(100 / 120 x 4) = 4, l = 12: the last note reaches the former end.
        {8, 100, {{0, 12, 60}, {12, 12, 62}, {24, 12, 60}, {36, 12, 62}, {48, 12, 60}, {60, 12, 62}, {72, 12, 60}, {84, 16, 62}}},
        {2, 120, {{0, 60, 60}, {60, 60, 62}}},
        // A stored 64 is speed 0: nothing is added.
        {64, 120, {{0, 120, 60}}},
        {0, 120, {{0, 120, 60}}},
    };
    for (const Case& c : cases) {
        Staff t({kMiddleC});
        ASSERT_TRUE(t.built);
        t.SetLength(0, c.length);
        CTrillChunkData trill(9000);
        trill.SetValue(c.speed);
        trill.AddMember(t.stems[0]);
        auto group = CreateOrnamentGroupFor(trill);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetKind(), CMidiNoteGroup::KIND_TRILL);
        ASSERT_EQ(group->GetNoteCount(), 1);
        group->ApplyToMeasure(*t.measure);
        EXPECT_EQ(t.Relative(), c.expected) << c.speed << " " << c.length;
        t.measure->Regenerate(false);
        t.SetLength(0, c.length);
        group->ApplyToMeasure(*t.measure);
        EXPECT_EQ(t.Relative(), c.expected) << c.speed << " " << c.length;
        group.reset();
        trill.ClearMembers();
    }
}

TEST(MidiOrnamentGroupsTest, GlissandoRunsThroughTheKeysBetween)
{
    struct Case {
        int endPosition;
        int endKey;
        Played expected;
    };
    const Case cases[] = {
        // C4 to G4 over 240 ticks: eight steps of 30.
        {kMiddleC + 4, 67,
         {{0, 30, 60}, {30, 30, 61}, {60, 30, 62}, {90, 30, 63}, {120, 30, 64}, {150, 30, 65}, {180, 30, 66}, {210, 30, 67}}},
        // Downward, G4 to C4.
        {kMiddleC, 60, {{0, 30, 67}, {30, 30, 66}, {60, 30, 65}, {90, 30, 64}, {120, 30, 63}, {150, 30, 62}, {180, 30, 61}, {210, 30, 60}}},
        // Neighbouring keys: nothing.
        {kMiddleC + 1, 61, {{0, 120, 60}, {120, 120, 61}}},
    };
    for (const Case& c : cases) {
        const bool down = c.endKey == 60;
        Staff t({down ? kMiddleC + 4 : kMiddleC, c.endPosition});
        ASSERT_TRUE(t.built);
        if (c.endKey == 61) t.stems[1]->GetNote(0)->SetAccidental(ACC_SHARP);
        t.stems[1]->GetNote(0)->SetMidiKey(c.endKey);
        t.measure->Regenerate(false);
        CGlissChunkData gliss(9000);
        ASSERT_TRUE(gliss.AttachNote(t.stems[0]->GetNote(0)));
        ASSERT_TRUE(gliss.AttachNote(t.stems[1]->GetNote(0)));
        auto group = CreateOrnamentGroupFor(gliss);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->GetNoteCount(), 2);
        group->ApplyToMeasure(*t.measure);
        EXPECT_EQ(t.Relative(), c.expected) << c.endKey;
        t.measure->Regenerate(false);
        group->ApplyToMeasure(*t.measure);
        EXPECT_EQ(t.Relative(), c.expected) << c.endKey;
        group.reset();
        gliss.DetachNote(t.stems[1]->GetNote(0));
        gliss.DetachNote(t.stems[0]->GetNote(0));
    }
}

TEST(MidiOrnamentGroupsTest, TwoNoteTremoloAlternatesTheNotes)
{
    struct Case {
        int strokes;
        Played expected;
    };
    const Case cases[] = {
        {1, {{0, 40, 60}, {60, 40, 64}, {120, 40, 60}, {180, 40, 64}}},
        {2, {{0, 20, 60}, {30, 20, 64}, {60, 20, 60}, {90, 20, 64}, {120, 20, 60}, {150, 20, 64}, {180, 20, 60}, {210, 20, 64}}},
        // Periods below a tick add nothing.
        {255, {{0, 120, 60}, {120, 120, 64}}},
    };
    for (const Case& c : cases) {
        // Two half notes in a tremolo sound a quarter each.
        Staff t({kMiddleC, kE}, 3);
        ASSERT_TRUE(t.built);
        CLongTremoloChunkData tremolo(9000);
        ASSERT_TRUE(tremolo.AttachStem(t.stems[0]));
        ASSERT_TRUE(tremolo.AttachStem(t.stems[1]));
        t.cell->RecalcTimes();
        t.measure->Regenerate(false);
        ASSERT_EQ(t.Relative(), (Played{{0, 120, 60}, {120, 120, 64}}));
        tremolo.SetProperty(CLongTremoloChunkData::kPropStrokes, c.strokes);
        auto group = CreateOrnamentGroupFor(tremolo);
        ASSERT_NE(group, nullptr);
        group->ApplyToMeasure(*t.measure);
        EXPECT_EQ(t.Relative(), c.expected) << c.strokes;
        t.measure->Regenerate(false);
        group->ApplyToMeasure(*t.measure);
        EXPECT_EQ(t.Relative(), c.expected) << c.strokes;
        group.reset();
        tremolo.DetachStem(t.stems[1]);
        tremolo.DetachStem(t.stems[0]);
    }
}

// A glissando on a note that also starts a trill still plays; the trill, joined second, yields.
TEST(MidiOrnamentGroupsTest, AGlissandoActsBesideAnotherOrnament)
{
    Staff t({kMiddleC, kMiddleC + 4});
    ASSERT_TRUE(t.built);
    CTrillChunkData trill(9000);
    trill.SetValue(8);
    trill.AddMember(t.stems[0]);
    auto trillGroup = CreateOrnamentGroupFor(trill);
    CGlissChunkData gliss(9001);
    ASSERT_TRUE(gliss.AttachNote(t.stems[0]->GetNote(0)));
    ASSERT_TRUE(gliss.AttachNote(t.stems[1]->GetNote(0)));
    auto glissGroup = CreateOrnamentGroupFor(gliss);
    glissGroup->ApplyToMeasure(*t.measure);
    EXPECT_EQ(glissGroup->GetAddedNoteCount(), 6);
    EXPECT_EQ(std::get<1>(t.Relative().front()), 30);
    glissGroup.reset();
    trillGroup.reset();
    trill.ClearMembers();
    gliss.DetachNote(t.stems[1]->GetNote(0));
    gliss.DetachNote(t.stems[0]->GetNote(0));
}

}  // namespace

namespace {

// An ornament note without an accidental takes the key signature's; one with its own ignores it.
TEST(MidiOrnamentGroupsTest, NeighboursFollowTheKeySignature)
{
    constexpr int kB = kMiddleC + 6;
    struct Case {
        int accidental;
        int upperKey;
    };
    const Case cases[] = {{0, 73}, {ACC_NATURAL, 72}, {ACC_FLAT, 71}};
    for (const Case& c : cases) {
        SongScore s;
        s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
        CPart* part = s.AddPart(1, {CStaff::KIND_MAIN}, 1);
        CMeasure* cell = part->GetGrid()->GetSystem(0)->GetMeasure(0);
        measure_builder::CMeasureFiller fill(*cell);
        fill.Clef(0, 1);
        CStemChunk* stem = fill.Stem(fill.Event(0x1000), 0, 4, {{kB, 0}});
        cell->PropagateClef(nullptr);
        ASSERT_NE(cell->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false), nullptr);
        cell->RecalcTimes();
        stem->GetNote(0)->RefreshKey();
        ASSERT_TRUE(s.Build());
        ASSERT_EQ(stem->GetNote(0)->GetMidiKey(), 71);
        tagStemArticulation record = stem->GetArticulation();
        record.bytes[5] = -1;
        record.bytes[13] = static_cast<signed char>(c.accidental);
        stem->SetArticulation(record);
        auto groups = CreateStemOrnamentGroups(*stem);
        ASSERT_EQ(groups.size(), 1u);
        CMidiMeasure* measure = s.MidiMeasureOf(cell);
        groups[0]->ApplyToMeasure(*measure);
        Played played = PlayedNotes(*measure);
        ASSERT_EQ(played.size(), 3u) << c.accidental;
        EXPECT_EQ(std::get<2>(played[1]), c.upperKey) << c.accidental;
        EXPECT_EQ(std::get<2>(played[2]), 71) << c.accidental;
    }
}

}  // namespace

namespace {

// A principal tied over the bar line: the note of the next bar is its continuation piece. The
// ornament's last note takes it over; neither regenerating nor deleting the group loses it.
TEST(MidiOrnamentGroupsTest, TheContinuationOfAPrincipalIsKept)
{
    SongScore s;
    s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
    CPart* part = s.AddPart(1, {CStaff::KIND_MAIN}, 2);
    CMeasure* cells[] = {part->GetGrid()->GetSystem(0)->GetMeasure(0), part->GetGrid()->GetSystem(1)->GetMeasure(0)};
    measure_builder::CMeasureFiller fill0(*cells[0], 5000);
    fill0.Clef(0, 1);
    CStemChunk* whole = fill0.Stem(fill0.Event(0x1000), 0, 2, {{kMiddleC, 0}});
    measure_builder::CMeasureFiller fill1(*cells[1], 6000);
    CNoteChunk* next = fill1.Stem(fill1.Event(0x1000), 0, 4, {{kMiddleC, 0}})->GetNote(0);
    cells[0]->PropagateClef(nullptr);
    cells[1]->PropagateClef(cells[0]->GetEndClef());
    for (CMeasure* cell : cells) cell->RecalcTimes();
    whole->GetNote(0)->RefreshKey();
    next->RefreshKey();
    ASSERT_TRUE(s.Build());
    ASSERT_TRUE(whole->GetNote(0)->TieTo(next));
    auto* principal = dynamic_cast<CMidiNote*>(whole->GetNote(0)->GetMidiObject());
    auto* piece = dynamic_cast<CMidiNote*>(next->GetMidiObject());
    ASSERT_EQ(principal->GetContinuation(), piece);
    CMidiMeasure* first = s.MidiMeasureOf(cells[0]);
    CMidiMeasure* second = s.MidiMeasureOf(cells[1]);

    tagStemArticulation record = whole->GetArticulation();
    record.bytes[5] = -1;
    whole->SetArticulation(record);
    std::vector<CMidiArticulationNoteAddingGroup*> groups = OrnamentGroupsOf(*whole);
    ASSERT_EQ(groups.size(), 1u);
    for (int round = 0; round < 2; ++round) {
        first->Regenerate(true);
        EXPECT_EQ(PlayedNotes(*first), (Played{{0, 60, 60}, {60, 60, 62}, {120, 360, 60}})) << round;
        ASSERT_EQ(groups[0]->GetAddedNoteCount(), 2);
        EXPECT_EQ(groups[0]->GetAddedNote(1)->GetContinuation(), piece) << round;
        EXPECT_EQ(piece->GetMeasure(), second) << round;
    }
    record.bytes[5] = 0;
    whole->SetArticulation(record);
    EXPECT_EQ(piece->GetMeasure(), second);
    EXPECT_EQ(SongScore::Notes(*second).size(), 1u);
    first->Regenerate(true);
    EXPECT_EQ(principal->GetContinuation(), piece);
    EXPECT_EQ(PlayedNotes(*first), (Played{{0, 480, 60}}));
}

}  // namespace

// The song's builder gives a stem its ornament group when the mark is set, and the measure plays it.
TEST(MidiOrnamentGroupsTest, TheBuilderGivesAStemItsOrnament)
{
    Staff t({kMiddleC});
    ASSERT_TRUE(t.built);
    t.SetLength(0, 120);
    tagStemArticulation record = t.stems[0]->GetArticulation();
    record.bytes[5] = -1;
    t.stems[0]->SetArticulation(record);
    ASSERT_EQ(OrnamentGroupsOf(*t.stems[0]).size(), 1u);
    t.measure->Regenerate(true);
    EXPECT_EQ(t.Relative(), (Played {{0, 15, 60}, {15, 15, 62}, {30, 90, 60}}));
    // Clearing the mark plays the note plainly again.
    record.bytes[5] = 0;
    t.stems[0]->SetArticulation(record);
    t.measure->Regenerate(true);
    EXPECT_TRUE(OrnamentGroupsOf(*t.stems[0]).empty());
    EXPECT_EQ(SongScore::Notes(*t.measure).size(), 1u);
}

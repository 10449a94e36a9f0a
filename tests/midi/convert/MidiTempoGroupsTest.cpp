// Tempo groups: the accelerando's ramp of tempo events over its span and the fermata's slow tempo
// with the return at its end, written into the part's first track and reused on regeneration.
#include "SongScore.h"

#include "midi/convert/MidiTempoGroups.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/AccelerandoChunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace midi_tempo_groups_test {

namespace {

using song_score::SongScore;
// Tempo events of the first track as (tick, microseconds).
using Tempi = std::vector<std::pair<int, int>>;

Tempi TempoEvents(const CMidiPart& part)
{
    Tempi tempi;
    const CMidiTrack* track = part.GetFirstTrack();
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* cell = track->GetMeasureByIndex(m);
        for (int i = 0; i < cell->GetEventCount(); ++i)
            if (const auto* tempo = dynamic_cast<const CMidiTempo*>(cell->GetEvent(i))) tempi.emplace_back(tempo->GetAbsoluteTime(), tempo->GetMicroseconds());
    }
    return tempi;
}

// (tick, bpm) pairs as events in microseconds.
Tempi AtBpm(std::initializer_list<std::pair<int, int>> points)
{
    Tempi tempi;
    for (const auto& [tick, bpm] : points) tempi.emplace_back(tick, ConvertBpmMicroseconds(bpm));
    return tempi;
}

// Staves of `bars` 4/4 bars; each staff holds the chords of its list (duration kinds) one after
// another in every bar.
struct Score {
    Score(int staves, int bars, std::vector<std::vector<int>> kinds)
    {
        s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
        part = s.AddPart(1, std::vector<int>(static_cast<size_t>(staves), CStaff::KIND_MAIN), bars);
        for (int b = 0; b < bars; ++b) {
            for (int st = 0; st < staves; ++st) {
                CMeasure* cell = part->GetGrid()->GetSystem(b)->GetMeasure(st);
                measure_builder::CMeasureFiller fill(*cell, static_cast<DWORD>(5000 + 100 * (b * staves + st)));
                int at = 0x1000;
                for (int kind : kinds[static_cast<size_t>(st)]) {
                    stems.push_back(fill.Stem(fill.Event(at), 0, kind));
                    at += 0x1000;
                }
                cell->RecalcTimes();
                cells.push_back(cell);
            }
        }
        built = s.Build();
        midiPart = built ? s.MidiPart(0) : nullptr;
    }
    CMidiMeasure* Measure(int i) const { return s.MidiMeasureOf(cells[static_cast<size_t>(i)]); }
    CMidiNote* Note(int stem) const { return dynamic_cast<CMidiNote*>(stems[static_cast<size_t>(stem)]->GetNote(0)->GetMidiObject()); }
    // A plain tempo event of the first track.
    void AddTempo(int tick, int bpm)
    {
        auto tempo = std::make_unique<CMidiTempo>(s.midi.song.NewObjectId());
        tempo->SetBpm(bpm);
        ASSERT_TRUE(midiPart->GetFirstTrack()->PlaceEvent(std::move(tempo), tick));
    }

    SongScore s;
    CPart* part = nullptr;
    CMidiPart* midiPart = nullptr;
    std::vector<CMeasure*> cells;
    std::vector<CStemChunk*> stems;
    bool built = false;
};

// An accelerando over a fixed span; the members give its measures.
class CSpanAccelerando : public CMidiAccelerando {
public:
    explicit CSpanAccelerando(const tagSpan& span) : m_span(span) {}
    bool GetSpan(tagSpan& span) const override
    {
        span = m_span;
        return true;
    }
    tagSpan m_span;
};

TEST(MidiTempoGroupsTest, AccelerandoRampsOverItsSpan)
{
    struct Case {
        const char* name;
        CMidiAccelerando::tagSpan span;
        int baseBpm;  // 0: the song's default
        Tempi expected;
    };
    const Case cases[] = {
        {"accelerando", {0, 1920, 100, 150}, 0,
         [] {
             Tempi t = AtBpm({{192, 126}, {384, 133}, {576, 140}, {768, 146}, {960, 153}, {1152, 160}, {1344, 166}, {1536, 173}, {1728, 180}});
             t.emplace_back(1920, 500000);
             return t;
         }()},
        {"ritardando", {0, 1920, 100, 50}, 0,
         [] {
             Tempi t = AtBpm({{192, 114}, {384, 107}, {576, 100}, {768, 94}, {960, 87}, {1152, 80}, {1344, 74}, {1536, 67}, {1728, 60}});
             t.emplace_back(1920, 500000);
             return t;
         }()},
        {"from a tempo of 60", {0, 1920, 100, 150}, 60,
         [] {
             Tempi t = AtBpm({{0, 60}, {192, 63}, {384, 66}, {576, 70}, {768, 73}, {960, 76}, {1152, 80}, {1344, 83}, {1536, 86}, {1728, 90}});
             t.emplace_back(1920, 1000000);
             return t;
         }()},
        {"span of 9 ticks", {0, 9, 100, 150}, 0, {}},
        {"no change", {0, 1920, 100, 100}, 0, {}},
        {"span ending inside the last bar", {480, 1200, 100, 200}, 0,
         [] {
             Tempi t = AtBpm({{552, 133}, {624, 146}, {696, 160}, {768, 173}, {840, 186}, {912, 200}, {984, 213}, {1056, 226}, {1128, 240}});
             t.emplace_back(1200, 500000);
             return t;
         }()},
    };
    for (const Case& c : cases) {
        Score t(1, 4, {{2}});
        ASSERT_TRUE(t.built) << c.name;
        if (c.baseBpm) t.AddTempo(0, c.baseBpm);
        CSpanAccelerando group(c.span);
        // Each member registers the group with its measure and the first track's.
        for (int bar = 0; bar < 4; ++bar) group.AddNote(t.Note(bar));
        ASSERT_EQ(group.GetMeasureCount(), 8) << c.name;
        for (int round = 0; round < 2; ++round) {
            std::vector<CMidiTrackEvent*> before;
            for (int i = 0; i < group.GetAddedEventCount(); ++i) before.push_back(group.GetAddedEvent(i));
            for (int bar = 0; bar < 4; ++bar) t.Measure(bar)->Regenerate(true);
            EXPECT_EQ(TempoEvents(*t.midiPart), c.expected) << c.name << " round " << round;
            if (round == 1) {
                // Regenerating again reuses the same events.
                ASSERT_EQ(group.GetAddedEventCount(), static_cast<int>(before.size())) << c.name;
                for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(group.GetAddedEvent(static_cast<int>(i)), before[i]) << c.name;
            }
        }
    }
}

// The span comes from the element's vertical events; removing the element's data deletes the
// events; a bar without member notes gets none.
TEST(MidiTempoGroupsTest, AccelerandoReadsItsElement)
{
    Score t(1, 4, {{2}});
    ASSERT_TRUE(t.built);
    CAccelerandoChunkData data(9000, CAccelerandoChunkData::KIND_ACCELERANDO);
    data.SetBeginValue(100);
    data.SetEndValue(150);
    for (int bar = 0; bar < 4; ++bar) data.AddMember(t.stems[static_cast<size_t>(bar)]->GetVerticalEvent());
    auto group = CreateTempoGroupFor(data);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNoteCount(), 4);
    for (int bar = 0; bar < 4; ++bar) t.Measure(bar)->Regenerate(true);
    const Tempi events = TempoEvents(*t.midiPart);
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events.front(), std::make_pair(192, ConvertBpmMicroseconds(126)));
    EXPECT_EQ(events.back(), std::make_pair(1920, 500000));

    // The last bar's note leaves: its tempo events go with the next application.
    group->RemoveNote(t.Note(3));
    EXPECT_EQ(group->GetMeasureCount(), 6);
    t.Measure(2)->Regenerate(true);
    EXPECT_EQ(TempoEvents(*t.midiPart).size(), 7u);

    // The element goes: the next application deletes the rest.
    (void)data.Unlink();
    t.Measure(0)->Regenerate(true);
    EXPECT_TRUE(TempoEvents(*t.midiPart).empty());
    group.reset();
    data.ClearMembers();
}

void SetFermata(CDurationChunk* entry, int flag, int percent)
{
    entry->SetParam(CDurationChunk::PARAM_FERMATA, flag);
    entry->SetParam(CDurationChunk::PARAM_FERMATA_PERCENT, percent);
}

CMidiFermata* FermataOf(const CDurationChunk* entry) { return dynamic_cast<CMidiFermata*>(entry->GetMidiFermata()); }

// Setting the flag gives the element its group, which regenerates the measure at once.
TEST(MidiTempoGroupsTest, FermataSlowsItsNote)
{
    // Staff 0: quarter, quarter; staff 1: half.
    Score t(2, 1, {{4, 4}, {3}});
    ASSERT_TRUE(t.built);
    CStemChunk* quarter = t.stems[0];
    CStemChunk* half = t.stems[2];
    SetFermata(quarter, 1, 50);
    CMidiFermata* fermata = FermataOf(quarter);
    ASSERT_NE(fermata, nullptr);
    EXPECT_EQ(fermata->GetNoteCount(), 1);
    EXPECT_TRUE(fermata->IsRegisteredWith(t.Measure(0)));
    EXPECT_TRUE(fermata->IsRegisteredWith(t.midiPart->GetFirstTrack()->GetFirstMeasure()));
    EXPECT_EQ(TempoEvents(*t.midiPart), (Tempi{{0, 1000000}, {120, 500000}}));
    EXPECT_EQ(fermata->GetSlowTempo(), 60);
    CMidiTempo* start = fermata->GetStartEvent();
    t.Measure(0)->Regenerate(true);
    EXPECT_EQ(fermata->GetStartEvent(), start);
    EXPECT_EQ(TempoEvents(*t.midiPart), (Tempi{{0, 1000000}, {120, 500000}}));

    // A longer fermata of the other staff at the same start: the start event is shared and set by
    // the one applied last; the quarter ends inside the half and returns to its slow tempo.
    SetFermata(half, 1, 25);
    CMidiFermata* longer = FermataOf(half);
    ASSERT_NE(longer, nullptr);
    fermata->ApplyToMeasure(*t.Measure(0));
    longer->ApplyToMeasure(*t.Measure(1));
    EXPECT_EQ(TempoEvents(*t.midiPart), (Tempi{{0, 2000000}, {120, 2000000}, {240, 500000}}));
    longer->ApplyToMeasure(*t.Measure(1));
    fermata->ApplyToMeasure(*t.Measure(0));
    EXPECT_EQ(TempoEvents(*t.midiPart), (Tempi{{0, 1000000}, {120, 2000000}, {240, 500000}}));
    SetFermata(half, 0, 25);
    EXPECT_EQ(FermataOf(half), nullptr);
    t.Measure(0)->Regenerate(true);
    EXPECT_EQ(TempoEvents(*t.midiPart), (Tempi{{0, 1000000}, {120, 500000}}));

    // A new percentage is played at once.
    SetFermata(quarter, 1, 25);
    EXPECT_EQ(TempoEvents(*t.midiPart), (Tempi{{0, 2000000}, {120, 500000}}));

    // Clearing the flag deletes the group and both events.
    SetFermata(quarter, 0, 25);
    EXPECT_EQ(FermataOf(quarter), nullptr);
    EXPECT_TRUE(TempoEvents(*t.midiPart).empty());
}

// A plain tempo change inside the note leaves the start tempo; the end restores the tempo in force
// there. A plain tempo at the note's start stands beside the fermata's own event.
TEST(MidiTempoGroupsTest, FermataAroundPlainTempoChanges)
{
    Score t(1, 1, {{3}});
    ASSERT_TRUE(t.built);
    t.AddTempo(0, 80);
    t.AddTempo(120, 100);
    SetFermata(t.stems[0], 1, 50);
    CMidiFermata* fermata = FermataOf(t.stems[0]);
    ASSERT_NE(fermata, nullptr);
    const Tempi expected = {{0, ConvertBpmMicroseconds(80)},
                            {0, ConvertBpmMicroseconds(40)},
                            {120, ConvertBpmMicroseconds(100)},
                            {240, ConvertBpmMicroseconds(100)}};
    EXPECT_EQ(TempoEvents(*t.midiPart), expected);
    t.Measure(0)->Regenerate(true);
    EXPECT_EQ(TempoEvents(*t.midiPart), expected);
    EXPECT_EQ(fermata->GetSlowTempo(), 40);
    SetFermata(t.stems[0], 0, 50);
    EXPECT_EQ(TempoEvents(*t.midiPart), (Tempi{{0, ConvertBpmMicroseconds(80)}, {120, ConvertBpmMicroseconds(100)}}));
}

}  // namespace

namespace {

// An element whose fermata was set before the song existed gets its group from the build.
TEST(MidiTempoGroupsTest, TheBuildMakesTheFermataOfALoadedElement)
{
    SongScore s;
    s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
    CPart* part = s.AddPart(1, {CStaff::KIND_MAIN}, 1);
    CMeasure* cell = part->GetGrid()->GetSystem(0)->GetMeasure(0);
    measure_builder::CMeasureFiller fill(*cell);
    CStemChunk* stem = fill.Stem(fill.Event(0x1000), 0, 4);
    cell->RecalcTimes();
    SetFermata(stem, 1, 50);
    EXPECT_EQ(stem->GetMidiFermata(), nullptr);
    ASSERT_TRUE(s.Build());
    ASSERT_NE(FermataOf(stem), nullptr);
    s.MidiMeasureOf(cell)->Regenerate(true);
    EXPECT_EQ(TempoEvents(*s.MidiPart(0)), (Tempi{{0, 1000000}, {120, 500000}}));
}

}  // namespace

}  // namespace midi_tempo_groups_test

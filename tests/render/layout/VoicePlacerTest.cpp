// Voice and accidental placement of a vertical event: the cells a stem or rest takes, voices
// moving right of earlier ones in voice order, shared heads, flags, accidental columns, notes in
// the edge cells of a range cut at the staff's limits, the edits that place an event again, and
// the part-wide update.
#include "render/layout/VoicePlacer.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include "../../score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace voice_placer_test {

namespace {

using namespace measure_builder;

constexpr int kUp = CStemChunk::kDefaultStemHeight;
constexpr int kDown = -CStemChunk::kDefaultStemHeight;

struct Fixture {
    Fixture() : part(LoadEmptyStaff(2)), measure(MeasureAt(*part, 0)), fill(*measure), event(fill.Event(0x2000)) {}

    std::unique_ptr<CPart> part;
    CMeasure* measure;
    CMeasureFiller fill;
    CVerticalEventChunk* event;
    std::unique_ptr<CDurationChunk> removed;   // an entry taken out of the event
};

} // namespace

TEST(VoicePlacer, ASingleStemTakesItsRangeAndItsRightHeads)
{
    struct Row {
        const char* name;
        int height;
        std::vector<std::pair<int, int>> cells;   // position, right
    };
    const Row rows[] = {
        // stem up: heads left of the stem line, which stands one head in: 4 + 1
        {"up", kUp, {{0x88003, 0}, {0x88004, 5}, {0x8800C, 5}, {0x8800D, 0}}},
        // stem down: the line at 0, the head right of it takes its position and the two around
        {"down", kDown, {{0x87FFC, 0}, {0x87FFD, 1}, {0x88002, 1}, {0x88003, 4}, {0x88004, 4}, {0x88005, 4}, {0x88006, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        CStemChunk* stem = f.fill.Stem(f.event, 0, 4, {{0x88004, 0}}, row.height);
        stem->SetXOffset(9);
        CVoicePlacer placer(*f.event);
        placer.Run();
        EXPECT_EQ(stem->GetXOffset(), 0);
        for (const auto& [position, right] : row.cells) EXPECT_EQ(placer.GetCellRight(position), right) << std::hex << position;
    }
}

TEST(VoicePlacer, VoicesStandRightOfTheVoicesBeforeThemInVoiceOrder)
{
    struct Row {
        const char* name;
        int stemVoice;
        int restVoice;
        int height;
        int stemOffset;
        int restOffset;
    };
    const Row rows[] = {
        {"rest after a stem up", 0, 1, kUp, 0, 5},
        {"rest after a stem down", 0, 1, kDown, 0, 4},
        // the rest comes first: the stem's head goes right of the rest
        {"stem after a rest", 1, 0, kUp, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        CStemChunk* stem = f.fill.Stem(f.event, row.stemVoice, 4, {{0x88004, 0}}, row.height);
        CRestChunk* rest = f.fill.Rest(f.event, row.restVoice, 4);
        f.event->UpdateVoicePlacement();
        EXPECT_EQ(stem->GetXOffset(), row.stemOffset);
        EXPECT_EQ(rest->GetXOffset(), row.restOffset);
    }
}

TEST(VoicePlacer, ASharedHeadAddsOneUnitAtTheFirstObstacle)
{
    struct Row {
        int kind;
        int offset;
    };
    // A stem down holds a head at 0x88004 and a whole rest above it stands at 0..8. The stem up's
    // head at 0x88004 shares the earlier head when both are quarters: its line passes the rest
    // (8 - 4) and one unit more. A half note cannot share with a quarter: its head goes right of
    // the earlier head (4) and the line just clears the rest.
    const Row rows[] = {{4, 5}, {3, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Fixture f;
        f.fill.Stem(f.event, 0, 4, {{0x88004, 0}}, kDown);
        CRestChunk* rest = f.fill.Rest(f.event, 1, 2);
        rest->SetBasePitch(0x88009);
        CStemChunk* up = f.fill.Stem(f.event, 2, row.kind, {{0x88004, 0}}, kUp);
        f.event->UpdateVoicePlacement();
        EXPECT_EQ(rest->GetXOffset(), 0);
        EXPECT_EQ(up->GetXOffset(), row.offset);
    }
}

TEST(VoicePlacer, AnUnbeamedFlagPushesTheNextVoiceFurther)
{
    struct Row {
        int kind;
        int restOffset;
    };
    // A stem up at 0x88000 takes 5 over its range; an eighth's flag (0x88002..0x88006) takes 10.
    const Row rows[] = {{4, 5}, {5, 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Fixture f;
        f.fill.Stem(f.event, 0, row.kind, {{0x88000, 0}}, kUp);
        CRestChunk* rest = f.fill.Rest(f.event, 1, 4);
        f.event->UpdateVoicePlacement();
        EXPECT_EQ(rest->GetXOffset(), row.restOffset);
    }
}

TEST(VoicePlacer, AccidentalsASecondApartTakeTwoColumnsAndFarApartShareOne)
{
    struct Row {
        const char* name;
        int upper;
        int lowerColumn;
        int upperColumn;
    };
    const Row rows[] = {
        // the upper head is displaced right: its sharp goes nearest, the lower one a column left
        {"second", 0x88001, -5, -1},
        {"octave", 0x88008, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        CStemChunk* stem = f.fill.Stem(f.event, 0, 4, {{0x88000, ACC_SHARP}, {row.upper, ACC_SHARP}}, kUp);
        CVoicePlacer placer(*f.event);
        placer.Run();
        EXPECT_EQ(placer.GetSlots().size(), 2U);
        EXPECT_EQ(stem->GetNote(0)->GetAccidentalOffset(), row.lowerColumn);
        EXPECT_EQ(stem->GetNote(1)->GetAccidentalOffset(), row.upperColumn);
    }
}

TEST(VoicePlacer, RangesCutAtTheStaffLimitsKeepEveryMarkInside)
{
    struct Row {
        const char* name;
        int note;       // a stem down's head; 0 for a quarter rest instead
        int rest;
        std::vector<std::pair<int, int>> cells;
    };
    const Row rows[] = {
        // the head in the top cell: the cell above it lies outside
        {"top cell", 0x880FF, 0, {{0x880FE, 4}, {0x880FF, 4}, {0x88100, 0}}},
        // the head in the bottom cell: the cell below it lies outside
        {"bottom cell", 0x87F00, 0, {{0x87EFF, 0}, {0x87F00, 4}, {0x87F01, 4}}},
        // one cell left: the rest's clamped range lies past it
        {"one cell", 0, 0x88106, {{0x880FF, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        CDurationChunk* voice = row.note ? static_cast<CDurationChunk*>(f.fill.Stem(f.event, 0, 4, {{row.note, 0}}, kDown))
                                         : f.fill.Rest(f.event, 0, 4);
        if (!row.note) static_cast<CRestChunk*>(voice)->SetBasePitch(row.rest);
        CVoicePlacer placer(*f.event);
        placer.Run();
        EXPECT_EQ(voice->GetXOffset(), 0);
        for (const auto& [position, right] : row.cells) EXPECT_EQ(placer.GetCellRight(position), right) << std::hex << position;
    }
}

TEST(VoicePlacer, NothingToPlaceLeavesTheOffsetsReset)
{
    Fixture f;
    CRestChunk* rest = f.fill.Rest(f.event, 0, 4);
    CStemChunk* empty = f.fill.Stem(f.event, 1, 4, {});
    rest->SetXOffset(7);
    empty->SetXOffset(7);
    CVoicePlacer placer(*f.event);
    placer.Run();
    EXPECT_EQ(rest->GetXOffset(), 0);
    EXPECT_EQ(empty->GetXOffset(), 0);
    EXPECT_EQ(placer.GetCellRight(0x88004), 0);
}

TEST(VoicePlacer, OnePlacerRunOverManyEventsKeepsNothingFromTheLastOne)
{
    // A load places every event with one placer: each run must answer as a fresh placer would,
    // whatever the run before it left in the cells and accidental slots.
    Fixture f;
    CVerticalEventChunk* wide = f.event;
    f.fill.Stem(wide, 0, 5, {{0x88000, ACC_SHARP}, {0x88001, ACC_FLAT}}, kUp);
    CRestChunk* wideRest = f.fill.Rest(wide, 1, 4);
    CVerticalEventChunk* narrow = f.fill.Event(0x4000);
    CStemChunk* lone = f.fill.Stem(narrow, 0, 4, {{0x88004, 0}}, kDown);

    CVoicePlacer fresh(*narrow);
    fresh.Run();
    const int loneOffset = lone->GetXOffset();
    const std::pair<int, int> freshRange{fresh.GetLow(), fresh.GetHigh()};

    CVoicePlacer shared;
    shared.Run();   // no event yet: nothing happens
    EXPECT_EQ(shared.GetHigh(), 0);
    shared.Run(*wide);
    EXPECT_EQ(shared.GetSlots().size(), 2U);
    EXPECT_GT(wideRest->GetXOffset(), 0);
    lone->SetXOffset(7);
    shared.Run(*narrow);
    EXPECT_EQ(lone->GetXOffset(), loneOffset);
    EXPECT_TRUE(shared.GetSlots().empty());
    EXPECT_EQ(std::make_pair(shared.GetLow(), shared.GetHigh()), freshRange);
    for (int p = freshRange.first; p < freshRange.second; ++p) EXPECT_EQ(shared.GetCellRight(p), fresh.GetCellRight(p)) << std::hex << p;
}

TEST(VoicePlacer, ALoadRunWithoutCellsPlacesAsAFullRun)
{
    // A load's run makes no cells for an event of one voice: offsets and accidental columns must
    // come out as a full run gives them, for one voice and for several.
    struct Row {
        const char* name;
        std::function<void(Fixture&)> fill;
    };
    const Row rows[] = {
        {"one stem, a second with accidentals", [](Fixture& f) { f.fill.Stem(f.event, 0, 5, {{0x88000, ACC_SHARP}, {0x88001, ACC_FLAT}}, kUp); }},
        {"one stem down, accidentals apart", [](Fixture& f) { f.fill.Stem(f.event, 0, 4, {{0x88000, ACC_NATURAL}, {0x88004, ACC_SHARP}}, kDown); }},
        {"one rest", [](Fixture& f) { f.fill.Rest(f.event, 0, 4); }},
        {"stem and rest", [](Fixture& f) {
             f.fill.Stem(f.event, 0, 5, {{0x88002, ACC_SHARP}}, kUp);
             f.fill.Rest(f.event, 1, 4);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        row.fill(f);
        // Each voice's offset, then each note's accidental column.
        const auto placed = [&f] {
            std::vector<int> values;
            for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
                CDurationChunk* voice = f.event->GetVoiceEntry(v);
                if (!voice) continue;
                values.push_back(voice->GetXOffset());
                voice->SetXOffset(9);
                if (auto* stem = dynamic_cast<CStemChunk*>(voice))
                    for (int i = 0; i < stem->GetNoteCount(); ++i) {
                        values.push_back(stem->GetNote(i)->GetAccidentalOffset());
                        stem->GetNote(i)->SetAccidentalOffset(77);
                    }
            }
            return values;
        };
        CVoicePlacer placer;
        placer.Run(*f.event);
        const std::vector<int> full = placed();
        placer.Run(*f.event, false);
        EXPECT_EQ(placed(), full);
    }
}

TEST(VoicePlacer, EditsOfTheEventPlaceItsVoicesAgain)
{
    struct Row {
        const char* name;
        std::function<void(Fixture&, CStemChunk*, CRestChunk*)> edit;
        int stemOffset;
        int restOffset;
    };
    const Row rows[] = {
        {"rest moved clear of the stem", [](Fixture&, CStemChunk*, CRestChunk* r) { r->SetBasePitch(0x88020); }, 0, 0},
        {"note added under the rest",
         [](Fixture&, CStemChunk* st, CRestChunk* r) {
             r->SetBasePitch(0x88020);
             st->NewNote(9000, 0x88020);
         },
         0, 5},
        {"rest first in voice order", [](Fixture&, CStemChunk*, CRestChunk* r) { r->SetParam(CDurationChunk::PARAM_VOICE_ORDER, 0); }, 4, 0},
        {"stem taken out", [](Fixture& f, CStemChunk* st, CRestChunk*) { f.removed = f.event->RemoveDurationChunk(st); }, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        CStemChunk* stem = f.fill.Stem(f.event, 0, 4, {{0x88004, 0}}, kUp);
        CRestChunk* rest = f.fill.Rest(f.event, 1, 4);
        ASSERT_EQ(rest->GetXOffset(), 5);   // placed when it came
        row.edit(f, stem, rest);
        EXPECT_EQ(rest->GetXOffset(), row.restOffset);
        if (stem->GetVerticalEvent()) {
            EXPECT_EQ(stem->GetXOffset(), row.stemOffset);
        }
    }
}

TEST(VoicePlacer, ThePartPlacesEveryEventOfEveryMeasure)
{
    Fixture f;
    CMeasureFiller second(*MeasureAt(*f.part, 1), 6000);
    std::vector<CRestChunk*> rests;
    for (auto [filler, event] : {std::pair{&f.fill, f.event}, std::pair{&second, second.Event(0x3000)}}) {
        filler->Stem(event, 0, 4, {{0x88004, 0}}, kUp);
        rests.push_back(filler->Rest(event, 1, 4));
        rests.back()->SetXOffset(99);
    }
    f.part->UpdateVoicePlacements();
    for (CRestChunk* rest : rests) EXPECT_EQ(rest->GetXOffset(), 5);
}

}  // namespace voice_placer_test

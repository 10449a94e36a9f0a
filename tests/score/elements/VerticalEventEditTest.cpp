// Vertical event edits: tool matching, finding events, paste with merge, merging, splitting and
// deleting voices, voice order, lyric edits and the measure's lyric lines.
#include "platform/core/MessageBox.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/PasteAssociationsMap.h"

#include "../model/PartRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vertical_event_edit_test {

namespace {

using namespace part_records;

// A part of one staff and `bars` empty bars (measures 1000 + j).
std::unique_ptr<CPart> LoadEmptyBars(int bars)
{
    // One empty inner vector per bar makes the single staff hold bars without events.
    CQsnWriteStream w;
    WriteOneStaffPart(w, std::vector<std::vector<DWORD>>(static_cast<size_t>(bars)));
    return LoadPart(w);
}

// Each bar is reached as a system of its own index; measure 0 in it belongs to the part's only
// staff. The part keeps ownership, so the pointer is good only while that part lives.
CMeasure* MeasureOf(const CPart& part, int bar) { return part.GetGrid()->GetSystem(bar)->GetMeasure(0); }

// The event takes ownership and the raw pointer is for the test to look at. The result may be null
// when the event does not accept the rest. A voiceOrder of 0 leaves the order untouched.
CRestChunk* AddRest(CVerticalEventChunk& event, DWORD id, int slot, int voiceOrder = 0)
{
    auto* rest = static_cast<CRestChunk*>(event.AddDurationChunk(std::make_unique<CRestChunk>(id, 4, 0), slot));
    if (rest && voiceOrder) rest->SetParam(CDurationChunk::PARAM_VOICE_ORDER, voiceOrder);
    return rest;
}

// The new stem is used without a null check, so the caller must name a slot the event will accept.
// Its first note takes id + 1, which means stem ids need a gap after them: stem 10 owns note 11,
// and a second note added by a test starts at 12.
CStemChunk* AddStem(CVerticalEventChunk& event, DWORD id, int slot, int voiceOrder, bool down)
{
    auto* stem = static_cast<CStemChunk*>(event.AddDurationChunk(std::make_unique<CStemChunk>(id, 4, 0), slot));
    stem->NewNote(id + 1, 0x88000);
    stem->SetParam(CDurationChunk::PARAM_VOICE_ORDER, voiceOrder);
    // The sign of the height sets the stem direction, negative for down. The merge rules look at
    // this direction when two voices have the same order.
    stem->SetStemHeightDirect(down ? -1792 : 1792);
    return stem;
}

// Inserts without a transaction and sets the grace flag afterwards, so the insertion itself
// handles the event as an ordinary one.
CVerticalEventChunk* AddEvent(CMeasure& measure, int position, bool grace = false)
{
    CVerticalEventChunk* event = measure.InsertVerticalEvent(nullptr, position);
    event->SetGrace(grace);
    return event;
}

// Positions come in chunk order and are not sorted here. Comparing the result with a list
// therefore also checks that the measure keeps its events ordered, even when a test inserts a
// later position first.
std::vector<int> EventPositions(const CMeasure& measure)
{
    std::vector<int> positions;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        if (measure.GetChunk(i)->GetTag() == TAG_VERT) positions.push_back(measure.GetChunk(i)->GetPosition());
    return positions;
}

// Pastes its rests as rests of the same kind and voice order: the voices' own paste stands in.
class CPastingEvent : public CVerticalEventChunk {
public:
    using CVerticalEventChunk::CVerticalEventChunk;

protected:
    // Stems are also copied as rests, so a pasted stem keeps its kind, dots and voice order but
    // brings no notes. Copy ids are the source id plus 5000, which keeps them apart from the ids
    // already used in the target.
    void PasteVoice(const CDurationChunk& voice, CVerticalEventChunk& target, int slot, COperationTransaction*,
                    CPasteAssociationsMap* associations, DWORD) const override
    {
        auto copy = std::make_unique<CRestChunk>(voice.GetId() + 5000, voice.GetKind(), voice.GetDots());
        copy->SetParam(CDurationChunk::PARAM_VOICE_ORDER, voice.GetVoiceOrder());
        int s = slot;
        CDurationChunk* placed = target.AddDurationChunk(std::move(copy), s);
        // Keyed by the source id, so that a test can ask for the copy of voice 80 with Find(80).
        // The map is optional.
        if (associations) associations->Add(voice.GetId(), placed);
    }
};

// The fixture owns the part, while m0 and m1 merely point into it. A test that assigns a new part
// destroys the old one and must fetch the measures it goes on using from the new part.
class VerticalEventEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGridCreators();
        part = LoadEmptyBars(2);
        // A fatal failure here keeps the test body from running, and the lines below would
        // otherwise dereference a null part.
        ASSERT_NE(part, nullptr);
        m0 = MeasureOf(*part, 0);
        m1 = MeasureOf(*part, 1);
    }
    // The message box service is shared by the whole process, so what one test caused to be shown
    // is cleared before the next one starts.
    void TearDown() override { CMessageBoxService::Instance().ClearShown(); }

    std::unique_ptr<CPart> part;
    CMeasure* m0 = nullptr;
    CMeasure* m1 = nullptr;
};

TEST_F(VerticalEventEditTest, ToolMatching)
{
    CVerticalEventChunk normal(1);
    // A slot of -1 names no particular slot and leaves the choice to the event.
    int slot = -1;
    normal.AddDurationChunk(std::make_unique<CRestChunk>(2, 4, 0), slot);
    CVerticalEventChunk grace(3);
    grace.SetGrace(true);
    CVerticalEventChunk full(4);
    for (DWORD i = 0; i < 4; ++i) {
        // Set back to -1 on every pass so that each rest asks for a free slot again. After four
        // passes all four voices are taken, which is what makes this event refuse note and rest
        // tools.
        slot = -1;
        full.AddDurationChunk(std::make_unique<CRestChunk>(10 + i, 4, 0), slot);
    }
    // This event has to sit in a measure, because the ossia rule depends on the staff. The other
    // three are in no measure, so changing the staff kind below does not touch them.
    CVerticalEventChunk* onOssia = AddEvent(*m0, 0x1000);
    AddRest(*onOssia, 20, 0);
    m0->GetStaff()->SetKind(CStaff::KIND_OSSIA_ABOVE);
    struct Case {
        const char* name;
        const CVerticalEventChunk* event;
        DWORD flags;
        UINT tool;
        DWORD extra;
        bool matches;
    };
    // Most refusals have a matching partner that differs in one respect. Tool 16526 matches with
    // extra 0 and fails with extra 1; tool 16403 fails on a grace event with flags 0x10 and
    // matches once 0x1000 is added, while the rest tool stays refused.
    const Case cases[] = {
        {"quarter note tool", &normal, 0x10, 16403, 0, true},
        {"rest tool", &normal, 0x10, 16426, 0, true},
        {"lyric tool", &normal, 0x10, 16530, 0, true},
        {"lyric tool on an ossia staff", onOssia, 0x10, 16530, 0, false},
        {"note tool on an ossia staff", onOssia, 0x10, 16400, 0, true},
        {"ritenuto", &normal, 0x10, 16526, 0, true},
        {"decel.", &grace, 0x10, 16552, 0, true},
        {"unrelated tool", &normal, 0x10, 16480, 0, false},
        {"extra bit 1 refuses", &normal, 0x10, 16526, 1, false},
        {"grace: eighth", &grace, 0x10, 16404, 0, true},
        {"grace: 32nd", &grace, 0x10, 16406, 0, true},
        {"grace: quarter", &grace, 0x10, 16403, 0, false},
        {"grace: rest", &grace, 0x10, 16426, 0, false},
        {"grace: lyric", &grace, 0x10, 16530, 0, false},
        {"grace with 0x1000: quarter", &grace, 0x1010, 16403, 0, true},
        {"grace with 0x1000: rest still not", &grace, 0x1010, 16426, 0, false},
        {"grace with 0x2000: lyric still not", &grace, 0x2010, 16530, 0, false},
        {"four voices: note", &full, 0x10, 16403, 0, false},
        {"four voices: rest", &full, 0x10, 16422, 0, false},
        {"no tool flag", &normal, 0, 16403, 0, false},
        {"0x2000 alone", &normal, 0x2000, 16403, 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.event->MatchesTool(c.flags, c.tool, c.extra), c.matches) << c.name;
}

TEST_F(VerticalEventEditTest, NearestEvent)
{
    AddEvent(*m0, 0x1000);
    AddEvent(*m0, 0x3000);
    AddEvent(*m0, 0x5000);
    // Direction 0 searches both ways, -1 accepts events at or before the position, and 1 those at
    // or after it.
    struct Case {
        int position;
        int direction;
        int found;   // -1: none
    };
    // For 0x2100 the distances are 0x1100 back and 0xF00 forward, so 0x3000 wins. With direction
    // -1, 0x2F00 finds 0x1000 although 0x3000 is much closer. An event exactly at the position
    // counts, as 0x3000 with direction 1 shows.
    const Case cases[] = {
        {0x2000, 0, 0x1000},   // equal distances: the earlier one
        {0x2100, 0, 0x3000}, {0x2F00, -1, 0x1000}, {0x3100, 1, 0x5000}, {0x3000, 1, 0x3000},
        {0x5001, 1, -1},       {0x0FFF, -1, -1},   {0x7000, 0, 0x5000},
    };
    for (const Case& c : cases) {
        const CVerticalEventChunk* e = m0->FindNearestVert(c.position, c.direction);
        EXPECT_EQ(e ? e->GetPosition() : -1, c.found) << c.position << ' ' << c.direction;
    }
    // A bar without events gives null for a search in both directions.
    EXPECT_EQ(m1->FindNearestVert(0, 0), nullptr);
}

TEST_F(VerticalEventEditTest, PasteLandsAtTheOffsetAndMergesOntoAnEventInTheGap)
{
    // Read from the measure so that the row just inside the gap follows its value. The two bounds
    // make gap - 1 a real displacement, yet small beside the distances between the events used
    // here.
    const int gap = m0->GetMinPositionGap();
    ASSERT_GT(gap, 2);
    ASSERT_LT(gap, 0x1000);
    struct Case {
        const char* name;
        int offset;
        bool sourceGrace;
        bool tied;
        int landsInBar;   // -1: nothing pasted
        int position;
        bool merged;
    };
    // The source stands at 0x6000 and a bar is 0x8000 long. Offset 0x4000 gives 0xA000, which is
    // 0x2000 in the next bar; 0x2000 gives exactly 0x8000 and stays in the first bar; 0xA001 gives
    // 0x10001, one past the end of the second bar.
    const Case cases[] = {
        {"same bar", 0x1000, false, false, 0, 0x7000, false},
        {"carried into the next bar", 0x4000, false, false, 1, 0x2000, false},
        {"exactly at the bar end", 0x2000, false, false, 0, 0x8000, false},
        {"past the staff", 0xA001, false, false, -1, 0, false},
        {"onto the event at 0x3000", -0x3000, false, false, 0, 0x3000, true},
        {"just inside the gap", -0x3000 + gap - 1, false, false, 0, 0x3000, true},
        {"a grace copy stays apart", -0x3000, true, false, 0, 0x3000, false},
        {"a tied note stays apart", -0x3000, false, true, 0, 0x3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh part for each row keeps earlier pastes out of the counts. Only m0 is fetched
        // again, so m1 must not be used in this test.
        part = LoadEmptyBars(2);
        m0 = MeasureOf(*part, 0);
        CVerticalEventChunk* there = AddEvent(*m0, 0x3000);
        AddRest(*there, 50, 0, 1);
        CVerticalEventChunk* other = AddEvent(*m0, 0x100);
        // Its note is the start of the tie in the tied row. It sits at 0x100, before the landing
        // position and far enough away not to be a merge candidate.
        CStemChunk* tiedFrom = AddStem(*other, 60, 0, 1, false);

        // The source belongs to no measure, so its own position plus the offset decides the
        // landing place, counted from the start of m0.
        CPastingEvent source(77);
        source.SetPosition(0x6000);
        source.SetGrace(c.sourceGrace);
        AddRest(source, 80, 0, 1);
        CStemChunk* stem = AddStem(source, 90, 2, 3, false);
        // The tie ends on a note of the source itself. That alone makes the paste create a second
        // event at 0x3000 instead of joining the one already there.
        if (c.tied) {
            ASSERT_TRUE(tiedFrom->GetNote(0)->TieTo(stem->GetNote(0)));
        }
        source.SetLyric(tagVeLyric(CString("la"), '-', 0), 1);

        CPasteAssociationsMap map;
        CVerticalEventChunk* got = source.PasteInto(m0, nullptr, &map, 0, c.offset);
        if (c.landsInBar < 0) {
            EXPECT_EQ(got, nullptr);
            // A refused paste leaves the two prepared events as they were.
            EXPECT_EQ(EventPositions(*m0).size(), 2u);
            continue;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->GetMeasure(), MeasureOf(*part, c.landsInBar));
        // The event itself is recorded in the map as well as its voices, and after a merge its id
        // leads to the event that took the voices in.
        EXPECT_EQ(map.Find(77), got);
        EXPECT_EQ(got == there, c.merged);
        if (c.merged) {
            // The copied rests join the event there; the equal voice order of the newcomer goes up by 4.
            EXPECT_EQ(EventPositions(*m0), (std::vector<int>{0x100, 0x3000}));
            EXPECT_EQ(there->CountVoices(false), 3);
            // Slot 0 was taken by rest 50, so the copy of rest 80 ends up in slot 1. Both had
            // order 1, and 1 + 4 = 5.
            EXPECT_EQ(there->GetVoiceEntry(1)->GetVoiceOrder(), 5);
            EXPECT_EQ(there->GetVoiceEntry(1), map.Find(80));
        } else {
            EXPECT_EQ(got->GetPosition(), c.position);
            EXPECT_EQ(got->IsGrace(), c.sourceGrace);
            EXPECT_EQ(got->GetLyric(1).text, CString("la"));
            EXPECT_EQ(got->CountVoices(false), 2);
            // In an event of its own the copy keeps the source's slots, so the stem's copy is in
            // slot 2 and slot 1 stays empty.
            EXPECT_NE(got->GetVoiceEntry(2), nullptr);
        }
    }
}

TEST_F(VerticalEventEditTest, MergingVoices)
{
    struct Case {
        const char* name;
        bool targetDown;
        bool sourceDown;
        int targetVoices;
        int expectTargetOrder;
        int expectMovedOrder;
        int expectMoved;
    };
    // Both stems start with order 1, so one of them must give way and becomes 5. The target's stem
    // gives way when it points up and the newcomer down; in the other rows it is the mover.
    const Case cases[] = {
        {"target up, source down: the target's order goes up", false, true, 1, 5, 1, 2},
        {"both up: the mover's order goes up", false, false, 1, 1, 5, 2},
        {"target down, source up: the mover's", true, false, 1, 1, 5, 2},
        {"target with three voices takes one", false, true, 3, 5, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        part = LoadEmptyBars(1);
        m0 = MeasureOf(*part, 0);
        CVerticalEventChunk* target = AddEvent(*m0, 0x1000);
        CStemChunk* kept = AddStem(*target, 10, 0, 1, c.targetDown);
        // Fills the slots after the first with orders 8 and 9, clear of the contested order 1.
        // With three voices just one slot is left free.
        for (int i = 1; i < c.targetVoices; ++i) AddRest(*target, 20 + static_cast<DWORD>(i), i, 7 + i);
        CVerticalEventChunk* source = AddEvent(*m0, 0x3000);
        CStemChunk* mover = AddStem(*source, 30, 1, 1, c.sourceDown);
        // The second voice to move. When the target has one free slot, the stem takes it and this
        // rest stays behind in the source.
        AddRest(*source, 40, 3, 9);
        source->MergeVoicesInto(nullptr, *target);
        EXPECT_EQ(kept->GetVoiceOrder(), c.expectTargetOrder);
        EXPECT_EQ(mover->GetVerticalEvent(), target);
        EXPECT_EQ(mover->GetVoiceOrder(), c.expectMovedOrder);
        EXPECT_EQ(target->CountVoices(false), c.targetVoices + c.expectMoved);
        // The source is still read after the merge, so MergeVoicesInto must leave an emptied event
        // in place: two voices moved give 0 here, one moved gives 1.
        EXPECT_EQ(source->CountVoices(false), 2 - c.expectMoved);
    }
}

TEST_F(VerticalEventEditTest, SelectedVoicesMoveWithAHigherOrder)
{
    CVerticalEventChunk* target = AddEvent(*m0, 0x1000);
    AddRest(*target, 10, 0, 1);
    CVerticalEventChunk* source = AddEvent(*m0, 0x3000);
    CRestChunk* a = AddRest(*source, 20, 0, 1);
    CRestChunk* b = AddRest(*source, 21, 1, 2);
    b->Select();
    source->MoveSelectedVoicesTo(nullptr, *target);
    EXPECT_EQ(a->GetVerticalEvent(), source);
    EXPECT_EQ(b->GetVerticalEvent(), target);
    // Order 2 is not in use in the target, yet the voice arrives with 2 + 4 = 6, so here the raise
    // does not depend on a clash.
    EXPECT_EQ(b->GetVoiceOrder(), 6);
    EXPECT_FALSE(b->IsSelected());
}

TEST_F(VerticalEventEditTest, SplittingSpreadsTheSelectedVoicesTowardTheNeighbours)
{
    // The limits f and d lie a third of the way from the event toward each neighbour. For 0x4000
    // between 0x1000 and 0x7000 that is 0x1000 to either side. Without neighbours the bar's ends 0
    // and 0x8000 serve instead, and a third of 0x4000 is 0x1555, rounded down.
    struct Case {
        const char* name;
        bool neighbours;
        std::vector<int> selected;   // slots
        std::vector<int> positions;
    };
    // Voice orders: slot 0 -> 3, slot 1 -> 1, slot 2 -> 2, so voice order runs slots 1, 2, 0.
    // With neighbours at 0x1000 and 0x7000: f = 0x3000, d = 0x5000; without: f = 0x2AAA,
    // d = 0x5555.
    const Case cases[] = {
        {"all, with neighbours", true, {0, 1, 2}, {0x1000, 0x3000, 0x3AAA, 0x4000, 0x4555, 0x7000}},
        {"the first in voice order", true, {1}, {0x1000, 0x3000, 0x4000, 0x7000}},
        {"the last in voice order, alone", false, {0}, {0x4000, 0x471C}},
        {"none", true, {}, {0x1000, 0x4000, 0x7000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        part = LoadEmptyBars(1);
        m0 = MeasureOf(*part, 0);
        if (c.neighbours) {
            AddRest(*AddEvent(*m0, 0x1000), 10, 0);
            AddRest(*AddEvent(*m0, 0x7000), 11, 0);
        }
        CVerticalEventChunk* event = AddEvent(*m0, 0x4000);
        // Indexed by slot, and deliberately different from slot order, so that spreading by slot
        // would give other positions in the single-voice rows.
        const int orders[] = {3, 1, 2};
        for (int s = 0; s < 3; ++s) AddRest(*event, 20 + static_cast<DWORD>(s), s, orders[s]);
        for (int s : c.selected) event->GetVoiceEntry(s)->Select();
        // A voice lands at f + i * (d - f) / 3, where i is its place in voice order among all
        // three voices, selected or not. Alone and last, slot 0 has i = 2: 0x2AAA + 2 * 0x2AAB / 3
        // = 0x471C. With neighbours, i = 1 gives 0x3000 + 0xAAA = 0x3AAA.
        event->SplitSelectedVoices(nullptr);
        EXPECT_EQ(EventPositions(*m0), c.positions);
        // Even when every voice has moved out, the event itself stays at 0x4000 with a count of 0.
        EXPECT_EQ(event->CountVoices(false), 3 - static_cast<int>(c.selected.size()));
    }
}

TEST_F(VerticalEventEditTest, DeletingSelectedVoicesAndEmptyEvents)
{
    CVerticalEventChunk* event = AddEvent(*m0, 0x1000);
    CRestChunk* r0 = AddRest(*event, 10, 0);
    AddRest(*event, 11, 2);
    r0->Select();
    EXPECT_EQ(event->DeleteSelectedParts(nullptr), 2);
    EXPECT_EQ(event->CountVoices(false), 1);
    // The remaining rest is still in slot 2; deleting a voice does not close up the slots.
    event->GetVoiceEntry(2)->Select();
    // With the last voice gone the event is removed too, reported as -1. The event pointer must
    // not be used from here on.
    EXPECT_EQ(event->DeleteSelectedParts(nullptr), -1);
    EXPECT_EQ(m0->GetChunkCount(), 0);

    // A tie into a deleted event's note is undone, not left pointing at it.
    CVerticalEventChunk* first = AddEvent(*m0, 0x1000);
    CStemChunk* from = AddStem(*first, 20, 0, 1, false);
    CVerticalEventChunk* second = AddEvent(*m0, 0x4000);
    CStemChunk* to = AddStem(*second, 30, 0, 1, false);
    ASSERT_TRUE(from->GetNote(0)->TieTo(to->GetNote(0)));
    EXPECT_TRUE(second->Delete(nullptr));
    EXPECT_EQ(from->GetNote(0)->GetNextTiedNote(), nullptr);

    // An event without voices prunes itself; one with voices stays.
    CVerticalEventChunk* empty = AddEvent(*m0, 0x6000);
    EXPECT_TRUE(empty->PruneIfEmpty(nullptr));
    EXPECT_FALSE(first->PruneIfEmpty(nullptr));
    EXPECT_EQ(EventPositions(*m0), (std::vector<int>{0x1000}));
    // It has no voices either, but without a measure there is nothing to remove it from, so the
    // answer is false.
    CVerticalEventChunk detached(99);
    EXPECT_FALSE(detached.PruneIfEmpty(nullptr));
}

TEST_F(VerticalEventEditTest, VoiceOrderPermutations)
{
    CVerticalEventChunk event(1);
    CRestChunk* a = AddRest(event, 10, 0);
    CRestChunk* b = AddRest(event, 11, 2);
    struct Case {
        std::array<int, 4> order;
        bool applied;
    };
    // An order is refused if it holds an index outside 0 to 3 or one index twice. The rows share
    // one event, so a refused row must leave the slots alone for the last one to give the expected
    // result. That last row exchanges slots 0 and 2, and 1 and 3.
    const Case cases[] = {{{0, 1, 2, 5}, false}, {{0, 0, 1, 2}, false}, {{-1, 0, 1, 2}, false}, {{2, 3, 0, 1}, true}};
    for (const Case& c : cases) EXPECT_EQ(event.ApplyVoiceOrder(c.order), c.applied);
    EXPECT_EQ(event.GetVoiceEntry(0), b);
    EXPECT_EQ(event.GetVoiceEntry(2), a);
    EXPECT_EQ(b->GetVoice(), 0);
    EXPECT_EQ(a->GetVoice(), 2);
    // Passing null starts the walk, and each further call continues from the chunk given. The
    // empty slot 1 between the two rests is stepped over, and null marks the end.
    EXPECT_EQ(event.GetNextVoiceChunk(nullptr), b);
    EXPECT_EQ(event.GetNextVoiceChunk(b), a);
    EXPECT_EQ(event.GetNextVoiceChunk(a), nullptr);
}

// The first argument keeps the search inside the event's own bar, the second passes over grace
// events. From a, with both set, the only candidate is the grace event g, so the result is null.
TEST_F(VerticalEventEditTest, NeighboursAcrossBarsSkipGraceEvents)
{
    CVerticalEventChunk* a = AddEvent(*m0, 0x1000);
    CVerticalEventChunk* g = AddEvent(*m0, 0x5000, true);
    CVerticalEventChunk* b = AddEvent(*m1, 0x2000);
    EXPECT_EQ(a->GetNextVerticalEvent(true, false), g);
    EXPECT_EQ(a->GetNextVerticalEvent(true, true), nullptr);
    EXPECT_EQ(a->GetNextVerticalEvent(false, true), b);
    EXPECT_EQ(b->GetPrevVerticalEvent(false, false), g);
    EXPECT_EQ(b->GetPrevVerticalEvent(false, true), a);
    EXPECT_EQ(b->GetPrevVerticalEvent(true, false), nullptr);
    EXPECT_EQ(a->GetPrevVerticalEvent(false, false), nullptr);
}

TEST_F(VerticalEventEditTest, LyricEditsAndTheMeasureLyricLines)
{
    CVerticalEventChunk* a = AddEvent(*m0, 0x1000);
    CVerticalEventChunk* b = AddEvent(*m0, 0x4000);
    EXPECT_EQ(m0->GetLyricLineCount(), 0);
    a->ChangeLyric(nullptr, 0, tagVeLyric(CString("Ky"), '-', 0));
    b->ChangeLyric(nullptr, 2, tagVeLyric(CString("ri"), '_', 2));
    // The measure's count is the highest used verse index plus one, taken over its events: verse 2
    // gives 3 lines although no event has a verse 1.
    EXPECT_EQ(m0->GetLyricLineCount(), 3);
    EXPECT_EQ(b->GetLyric(2).separator, '_');
    // Clearing the last verse trims the empty ones before it too.
    b->ChangeLyric(nullptr, 2, tagVeLyric());
    EXPECT_EQ(b->GetLyricCount(), 0);
    // The line of verse 0 in the other event is what remains.
    EXPECT_EQ(m0->GetLyricLineCount(), 1);
    // Moving the event to the next bar takes its verses along.
    a->ChangeMeasureAndPosition(nullptr, m1, 0x2000);
    EXPECT_EQ(a->GetMeasure(), m1);
    EXPECT_EQ(a->GetPosition(), 0x2000);
    EXPECT_EQ(m0->GetLyricLineCount(), 0);
    EXPECT_EQ(m1->GetLyricLineCount(), 1);
}

TEST_F(VerticalEventEditTest, PuttingAnEntryIntoAnotherSlot)
{
    struct Case {
        const char* name;
        int from;
        int slot;
        int other;
        bool done;
        std::array<int, 4> ids;   // entry ids by slot afterwards, 0 empty
    };
    // Slots 0 and 1 hold entries 10 and 11; slot 3 holds 13.
    const Case cases[] = {
        {"swap", 0, 1, 0, true, {11, 10, 0, 13}},
        {"into an empty slot", 0, 2, 0, true, {0, 11, 10, 13}},
        {"occupant to an empty slot", 0, 1, 2, true, {0, 10, 11, 13}},
        {"occupant onto a third entry", 0, 1, 3, false, {10, 11, 0, 13}},
        {"slot out of range", 0, 4, 0, false, {10, 11, 0, 13}},
        {"other slot out of range", 0, 1, -1, false, {10, 11, 0, 13}},
        {"its own slot", 1, 1, 0, true, {10, 11, 0, 13}},
    };
    for (const Case& c : cases) {
        CVerticalEventChunk event(1);
        AddRest(event, 10, 0);
        AddRest(event, 11, 1);
        AddRest(event, 13, 3);
        EXPECT_EQ(event.PutDurationChunk(event.GetVoiceEntry(c.from), c.slot, c.other), c.done) << c.name;
        for (int s = 0; s < 4; ++s) {
            const CDurationChunk* e = event.GetVoiceEntry(s);
            EXPECT_EQ(e ? e->GetId() : 0, static_cast<DWORD>(c.ids[static_cast<size_t>(s)])) << c.name << " slot " << s;
            if (e) {
                // An entry's own voice number must follow its slot, also after a refused move.
                EXPECT_EQ(e->GetVoice(), s) << c.name;
            }
        }
    }
    CVerticalEventChunk event(2);
    CRestChunk stranger(20, 4, 0);
    // An entry that does not belong to the event is refused, although both slots are valid and
    // empty.
    EXPECT_FALSE(event.PutDurationChunk(&stranger, 0, 1));
}

TEST_F(VerticalEventEditTest, VelocityArticulationsAndMarksOverTheVoices)
{
    CVerticalEventChunk event(1);
    CStemChunk* up = AddStem(event, 10, 0, 1, false);
    up->NewNote(12, 0x88004);
    CStemChunk* down = AddStem(event, 20, 1, 2, true);
    AddRest(event, 30, 2);
    EXPECT_EQ(event.CountNotes(), 3);
    event.ChangeVelocity(nullptr, 70);
    EXPECT_EQ(event.GetAverageVelocity(), 70);
    down->GetNote(0)->SetVelocityPercent(100);
    // The average is taken per note and not per voice: (70 + 70 + 100) / 3 = 80, while the mean of
    // the two stems would be 85.
    EXPECT_EQ(event.GetAverageVelocity(), 80);
    // An event without notes answers 0 instead of dividing by zero.
    EXPECT_EQ(CVerticalEventChunk(2).GetAverageVelocity(), 0);

    tagStemArticulation marked;
    marked.SetDefaults();
    tagStemArticulation defaults = marked;
    // Changes one byte so that the articulation differs from the defaults and a reset can be seen.
    marked.bytes[0] = 1;
    up->SetArticulation(marked);
    down->SetArticulation(marked);
    down->Select();
    // Resets the selected stem to the defaults; the unselected one keeps its articulation.
    event.ClearSelectedArticulations(nullptr);
    EXPECT_EQ(down->GetArticulation(), defaults);
    EXPECT_EQ(up->GetArticulation(), marked);

    // Marked beforehand to show that MarkVoices replaces the earlier marks: a voice not in the
    // list loses its mark.
    up->SetMarked(TRUE);
    event.MarkVoices({down}, true);
    EXPECT_TRUE(event.IsMarked());
    EXPECT_TRUE(down->IsMarked());
    EXPECT_FALSE(up->IsMarked());
}

} // namespace

}  // namespace vertical_event_edit_test

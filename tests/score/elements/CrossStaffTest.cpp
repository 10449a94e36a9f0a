// Notes placed on the staff above or below their event's own: the event's visiting copy in that
// staff's measure gives them that staff's clef and accidentals, follows the event, is never
// written; and arpeggios joining events on several staves move, refuse, delete and paste as one.
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "undo/core/PasteAssociationsMap.h"

#include "../model/MeasureBuilder.h"
#include "../model/PartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace cross_staff_test {

namespace {

using namespace part_records;
using measure_builder::CMeasureFiller;

constexpr int kStep = 0x8000;   // a step part: the same line on either staff
constexpr DWORD kBassClef = 900;

// Two staves, one bar: the upper one in the default treble clef, the lower one in bass.
std::unique_ptr<CPart> LoadTwoStaves(int staves = 2)
{
    RegisterGridCreators();
    CQsnWriteStream w;
    std::vector<std::vector<DWORD>> bar(static_cast<size_t>(staves));
    bar.back() = {kBassClef};
    WriteGridPart(w, std::vector<DWORD>(static_cast<size_t>(staves), 7), {bar}, [&](CQsnWriteStream& x) {
        WriteClefRecord(x, kBassClef, 1000 + 100 * static_cast<DWORD>(staves - 1), 0, CLEF_BASS);
    });
    return LoadPart(w);
}

CMeasure* MeasureOf(const CPart& part, int staff) { return part.GetGrid()->GetStaff(staff)->GetMeasure(0); }

CNoteChunk* NoteOf(CVerticalEventChunk* event) { return static_cast<CStemChunk*>(event->GetVoiceEntry(0))->GetNote(0); }

std::vector<BYTE> Saved(CPart& part)
{
    CQsnWriteStream w;
    part.Save(w, false);
    return w.GetBytes();
}

bool HoldsId(const std::vector<BYTE>& bytes, DWORD id)
{
    const BYTE be[4] = {static_cast<BYTE>(id >> 24), static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id)};
    return std::search(bytes.begin(), bytes.end(), std::begin(be), std::end(be)) != bytes.end();
}

TEST(CrossStaff, NotesOnAnotherStaffTakeItsClefAndAccidentals)
{
    auto part = LoadTwoStaves();
    ASSERT_NE(part, nullptr);
    CMeasure* upper = MeasureOf(*part, 0);
    CMeasure* lower = MeasureOf(*part, 1);
    CMeasureFiller top(*upper, 5000), bottom(*lower, 6000);
    CVerticalEventChunk* sharp = top.Event(0x1000);
    top.Stem(sharp, 0, 4, {{kStep | kStaffKindOwn, ACC_SHARP}});
    CVerticalEventChunk* reference = top.Event(0x6000);
    top.Stem(reference, 0, 4, {{kStep | kStaffKindOwn, ACC_NONE}});
    CVerticalEventChunk* crossing = bottom.Event(0x4000);
    bottom.Stem(crossing, 0, 4, {{kStep | kStaffKindAbove, ACC_NONE}, {kStep | kStaffKindOwn, ACC_NONE}});
    part->GetGrid()->RelinkKeysAndClefs();

    // The crossing note sounds as the same line of the treble staff, with the sharp held there.
    CNoteChunk* crossed = static_cast<CStemChunk*>(crossing->GetVoiceEntry(0))->GetNote(0);
    CNoteChunk* own = static_cast<CStemChunk*>(crossing->GetVoiceEntry(0))->GetNote(1);
    if (crossed->GetStaffBits() != static_cast<int>(kStaffKindAbove)) std::swap(crossed, own);
    EXPECT_EQ(crossed->GetKey(true), NoteOf(reference)->GetKey(true));
    EXPECT_EQ(NoteOf(reference)->GetKey(true), NoteOf(sharp)->GetKey(true));
    // The note on its own staff reads the bass clef, and no sharp of the other staff.
    EXPECT_NE(own->GetKey(true), crossed->GetKey(true));
    EXPECT_EQ((own->GetKey(true) - crossed->GetKey(true)) % 12 != 0, true);

    auto* copy = dynamic_cast<CVisitingVe*>(upper->FindFirstChunk(TAG_VISITING_VE));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwner(), crossing);
    EXPECT_EQ(copy->GetStaffKind(), kStaffKindAbove);
    EXPECT_EQ(copy->GetPosition(), 0x4000);
    EXPECT_EQ(crossing->GetVisitingVe(kStaffKindAbove), copy);
    EXPECT_EQ(lower->FindFirstChunk(TAG_VISITING_VE), nullptr);

    // Never written, not even as an id of the measure's list; a reload makes it again.
    const std::vector<BYTE> bytes = Saved(*part);
    CQsnWriteStream records;
    records.WriteBytes(bytes.data(), bytes.size());
    for (DWORD tag : RecordTags(records)) EXPECT_NE(tag, TAG_VISITING_VE);
    CQsnWriteStream upperRecords;
    upper->Save(upperRecords, false);
    EXPECT_FALSE(HoldsId(upperRecords.GetBytes(), copy->GetId()));
    auto reloaded = LoadPart(records);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(MeasureOf(*reloaded, 0)->FindFirstChunk(TAG_VISITING_VE), nullptr);
    EXPECT_EQ(Saved(*reloaded), bytes);

    // The copy follows its event, and goes with it.
    crossing->ChangePosition(nullptr, 0x5000);
    EXPECT_EQ(copy->GetPosition(), 0x5000);
    EXPECT_TRUE(crossing->Delete(nullptr));
    EXPECT_EQ(upper->FindFirstChunk(TAG_VISITING_VE), nullptr);
    EXPECT_EQ(upper->GetChunkCount(), 2);
}

TEST(CrossStaff, NoCopyWithoutTheNeighbouringStaff)
{
    auto part = LoadTwoStaves(1);
    ASSERT_NE(part, nullptr);
    CMeasure* only = MeasureOf(*part, 0);
    CMeasureFiller fill(*only);
    CVerticalEventChunk* event = fill.Event(0x2000);
    fill.Stem(event, 0, 4, {{kStep | kStaffKindAbove, ACC_NONE}, {(kStep + 7) | kStaffKindBelow, ACC_NONE}});
    part->GetGrid()->RelinkKeysAndClefs();
    EXPECT_EQ(event->GetVisitingVe(kStaffKindAbove, true), nullptr);
    EXPECT_EQ(event->GetVisitingVe(kStaffKindBelow, true), nullptr);
    EXPECT_EQ(event->GetVisitingVe(kStaffKindOwn, true), nullptr);
    EXPECT_EQ(only->GetChunkCount(), 2);
    // Without the other staff the notes read the event's own clef: an octave apart.
    auto* stem = static_cast<CStemChunk*>(event->GetVoiceEntry(0));
    const int a = stem->GetNote(0)->GetKey(true);
    const int b = stem->GetNote(1)->GetKey(true);
    EXPECT_EQ(std::abs(a - b), 12);
}

// Events on both staves at 0x4000 joined by a two-piece arpeggio; a third event on the lower
// staff at 0x5000 limits how far right its staff's event can go.
struct Joined {
    std::unique_ptr<CPart> part;
    CVerticalEventChunk* up = nullptr;
    CVerticalEventChunk* down = nullptr;
    CVerticalEventChunk* blocker = nullptr;
};

Joined JoinedEvents()
{
    Joined j;
    j.part = LoadTwoStaves();
    CMeasureFiller top(*MeasureOf(*j.part, 0), 5000), bottom(*MeasureOf(*j.part, 1), 6000);
    j.up = top.Event(0x4000);
    top.Stem(j.up, 0, 4);
    j.down = bottom.Event(0x4000);
    bottom.Stem(j.down, 0, 4);
    j.blocker = bottom.Event(0x5000);
    bottom.Stem(j.blocker, 0, 4);
    auto a = std::make_unique<CArpeggioChunk>(7000, 0);
    auto b = std::make_unique<CArpeggioChunk>(7001, 0);
    a->SetNext(b.get());
    j.up->SetArpeggio(std::move(a));
    j.down->SetArpeggio(std::move(b));
    return j;
}

TEST(CrossStaff, ArpeggiatedEventsMoveAndRefuseTogether)
{
    Joined j = JoinedEvents();
    ASSERT_NE(j.part, nullptr);
    const int gap = MeasureOf(*j.part, 1)->GetMinPositionGap();
    const int g = std::max(gap + gap / 4, 1);
    struct Case {
        const char* name;
        int wanted;
        bool allowed;
        int proposal;
    };
    const Case cases[] = {
        {"left: both staves free", 0x3000, true, 0x3000},
        {"right past the lower staff's next event: refused", 0x5000, false, 0x4000},
        {"right as far as the lower staff allows", 0x5000 - g, true, 0x5000 - g},
    };
    for (const Case& c : cases) {
        int proposal = 0;
        EXPECT_EQ(j.up->CanPlaceAt(c.wanted, proposal), c.allowed) << c.name;
        EXPECT_EQ(proposal, c.proposal) << c.name;
    }
    j.up->ChangePosition(nullptr, 0x3000);
    EXPECT_EQ(j.up->GetPosition(), 0x3000);
    EXPECT_EQ(j.down->GetPosition(), 0x3000);
}

TEST(CrossStaff, DeletingAnEventDeletesTheWholeArpeggio)
{
    Joined j = JoinedEvents();
    ASSERT_NE(j.part, nullptr);
    EXPECT_TRUE(j.down->Delete(nullptr));
    EXPECT_EQ(j.up->GetArpeggio(), nullptr);
    EXPECT_EQ(MeasureOf(*j.part, 1)->GetChunkCount(), 2);   // the bass clef and the blocker
}

TEST(CrossStaff, PastedArpeggiosLinkToTheCopiesOfTheirNeighbours)
{
    Joined j = JoinedEvents();
    ASSERT_NE(j.part, nullptr);
    CPasteAssociationsMap associations;
    CVerticalEventChunk* a = j.up->PasteInto(MeasureOf(*j.part, 0), nullptr, &associations, 0, 0x2000);
    CVerticalEventChunk* b = j.down->PasteInto(MeasureOf(*j.part, 1), nullptr, &associations, 0, -0x2000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->GetArpeggio(), nullptr);
    ASSERT_NE(b->GetArpeggio(), nullptr);
    EXPECT_EQ(a->GetArpeggio()->GetPieceBelow(), b->GetArpeggio());
    EXPECT_EQ(b->GetArpeggio()->GetPieceAbove(), a->GetArpeggio());
    EXPECT_EQ(associations.Find(7000), a->GetArpeggio());
    // The sources keep their own chain.
    EXPECT_EQ(j.up->GetArpeggio()->GetPieceBelow(), j.down->GetArpeggio());
}

} // namespace

}  // namespace cross_staff_test

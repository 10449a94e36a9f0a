// Measure content operations without an undo history: deleting groups of elements, moving and
// stretching content, velocities and tempi, beaming, whole-bar rests, clefs over a range and the
// paste of a measure into another.
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/QsnFactory.h"
#include "score/model/System.h"
#include "score/spanning/BeamChunk.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteContext.h"

#include "MeasureBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace meas_edit_test {

namespace {

using namespace measure_builder;

// Builds small staves in memory, runs one editing operation of a measure or staff on them and
// checks the elements that remain, their positions and the values they carry. Most calls pass null
// for the transaction; beaming and one clef paste use a transaction without a history that only
// hands out ids from a local counter. Positions run from 0 to 0x8000 across a bar, whatever its
// width. The helpers reduce a measure or staff to plain lists of numbers, so that a table row can
// state the whole expected result.
constexpr int kEighth = 21504;

// Lists the positions in the order the measure stores its elements, without sorting, so a
// comparison checks that order too. Texts and clefs are left out.
std::vector<int> EventPositions(const CMeasure& m)
{
    std::vector<int> positions;
    for (int i = 0; i < m.GetChunkCount(); ++i)
        if (m.GetChunk(i)->GetTag() == TAG_VERT) positions.push_back(m.GetChunk(i)->GetPosition());
    return positions;
}

// Flattens each clef into two neighbouring numbers: kind 1 at 0 followed by kind 3 at 0x2000 reads
// {0, 1, 0x2000, 3}.
std::vector<int> ClefsOf(const CMeasure& m)
{
    std::vector<int> clefs;   // position, kind pairs
    for (int i = 0; i < m.GetChunkCount(); ++i)
        if (const auto* clef = dynamic_cast<const CClefChunk*>(m.GetChunk(i))) {
            clefs.push_back(clef->GetPosition());
            clefs.push_back(clef->GetKind());
        }
    return clefs;
}

// Beams of the staff as their member counts.
std::vector<int> BeamSizes(const CStaff& staff)
{
    std::vector<int> sizes;
    // Spanning elements of other kinds fail the cast and are skipped, so a staff without beams
    // gives an empty list.
    for (int i = 0; i < staff.GetSpanningCount(); ++i)
        if (const auto* beam = dynamic_cast<const CBeamChunkData*>(staff.GetLongChunkData(i))) sizes.push_back(beam->GetMemberCount());
    return sizes;
}

CTextChunk* AddText(CMeasure& m, DWORD id, int position)
{
    auto text = std::make_unique<CTextChunk>(id);
    text->SetPosition(position);
    text->SetTextBlock(tagTextLines{{CString("dolce")}, 0});
    // The measure owns the text from here on; the returned pointer is valid only as long as the
    // text stays in a measure.
    return static_cast<CTextChunk*>(m.AddChunk(std::move(text)));
}

TEST(MeasEditVelocity, SmoothThenReset)
{
    auto part = LoadEmptyStaff(1);
    CMeasure& m = *MeasureAt(*part, 0);
    CMeasureFiller fill(m);
    CStemChunk* low = fill.Stem(fill.Event(0x1000), 0, 4);
    CStemChunk* high = fill.Stem(fill.Event(0x3000), 0, 4);
    fill.Rest(fill.Event(0x5000), 0, 4);   // no notes: not part of the range
    low->GetNote(0)->SetVelocityPercent(40);
    high->GetNote(0)->SetVelocityPercent(100);

    // Both ends of the factor's range are refused: the call returns false and leaves the
    // velocities as they were.
    EXPECT_FALSE(m.SmoothVelocities(nullptr, 1.0));
    EXPECT_FALSE(m.SmoothVelocities(nullptr, 0.0));
    EXPECT_EQ(low->GetNote(0)->GetVelocity(), 40);
    // mid 70: 40 + trunc(15.5) = 55, 100 + trunc(-14.5) = 86
    EXPECT_TRUE(m.SmoothVelocities(nullptr, 0.5));
    EXPECT_EQ(low->GetNote(0)->GetVelocity(), 55);
    // The two steps differ in size because a half is added before truncating: the low note moves
    // by 30 * 0.5 + 0.5 = 15.5, cut to 15, the high one by -30 * 0.5 + 0.5 = -14.5, cut to -14.
    EXPECT_EQ(high->GetNote(0)->GetVelocity(), 86);
    EXPECT_TRUE(m.ResetVelocities(nullptr));
    EXPECT_EQ(low->GetNote(0)->GetVelocity(), 85);
    EXPECT_EQ(high->GetNote(0)->GetVelocity(), 85);
    // The result tells whether anything changed; both notes already have 85, so a second reset
    // reports false.
    EXPECT_FALSE(m.ResetVelocities(nullptr));
    EXPECT_FALSE(m.SmoothVelocities(nullptr, 0.5));   // all equal
}

TEST(MeasEditVelocity, SingleTempoMarkIsNotSmoothed)
{
    auto part = LoadEmptyStaff(1);
    CMeasure& m = *MeasureAt(*part, 0);
    auto mark = std::make_unique<CTempoMarkChunk>(7000);
    mark->SetTempoMark(8, 0, 150, true);
    // Ownership passes to the measure, so the mark is watched through the pointer that AddChunk
    // returns.
    auto* placed = static_cast<CTempoMarkChunk*>(m.AddChunk(std::move(mark)));
    // One mark alone has no spread to reduce, so even the factor 0.5, which does change
    // velocities, reports no change here.
    EXPECT_FALSE(m.SmoothTempoMarks(nullptr, 0.5));
    EXPECT_EQ(placed->GetBpm(), 150);
}

TEST(MeasEditDelete, GroupsOfElements)
{
    struct Case {
        const char* name;
        std::function<void(CMeasure&)> edit;
        std::vector<int> events;   // positions of the vertical events left
        // Counts the text as well, so it is one more than the events while the text survives.
        int chunks;                // elements left
    };
    const Case cases[] = {
        {"a range of events", [](CMeasure& m) { m.DeleteChunksInRange(nullptr, TAG_VERT, 0x1000, 0x3000, false, false); }, {0x6000}, 2},
        {"a negative start counts as 0", [](CMeasure& m) { m.DeleteChunksInRange(nullptr, TAG_VERT, -5, 0x1000, false, false); }, {0x3000, 0x6000}, 3},
        {"at zero only", [](CMeasure& m) { m.DeleteChunksInRange(nullptr, 0, 0, 0x8000, false, true); }, {0x1000, 0x3000, 0x6000}, 4},
        {"every element of a tag", [](CMeasure& m) { m.DeleteChunksOfTag(nullptr, TAG_TEXT, false); }, {0x1000, 0x3000, 0x6000}, 3},
        {"all but texts", [](CMeasure& m) { m.DeleteChunksExcept(nullptr, {TAG_TEXT}); }, {}, 1},
        {"voice 1: an event left empty goes", [](CMeasure& m) { m.DeleteVoice(nullptr, 1); }, {0x1000, 0x3000}, 3},
        {"voice 4 does not exist", [](CMeasure& m) { m.DeleteVoice(nullptr, 4); }, {0x1000, 0x3000, 0x6000}, 4},
        {"voice -1 does not exist", [](CMeasure& m) { m.DeleteVoice(nullptr, -1); }, {0x1000, 0x3000, 0x6000}, 4},
        {"every event", [](CMeasure& m) { m.DeleteVerticalEvents(nullptr); }, {}, 1},
        {"everything", [](CMeasure& m) { m.DeleteContent(nullptr, false); }, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh measure, because the edits destroy what the next case needs.
        auto part = LoadEmptyStaff(1);
        CMeasure& m = *MeasureAt(*part, 0);
        CMeasureFiller fill(m);
        // This event holds voices 0 and 1, while the one at 0x3000 has only voice 0 and the one at
        // 0x6000 only voice 1. Deleting voice 1 therefore empties the last event alone, which
        // leaves two events and the text: 3 elements.
        CVerticalEventChunk* first = fill.Event(0x1000);
        fill.Stem(first, 0, 4);
        fill.Rest(first, 1, 4);
        fill.Stem(fill.Event(0x3000), 0, 4);
        fill.Rest(fill.Event(0x6000), 1, 4);
        AddText(m, 7000, 0x2000);
        c.edit(m);
        // Both ends of a range belong to it: 0x1000 to 0x3000 removes the events at either end and
        // leaves 0x6000.
        EXPECT_EQ(EventPositions(m), c.events);
        EXPECT_EQ(m.GetChunkCount(), c.chunks);
    }
}

TEST(MeasEditDelete, ContentWithHideAndEmptyEvents)
{
    auto part = LoadEmptyStaff(2);
    CMeasure& m = *MeasureAt(*part, 0);
    CMeasureFiller fill(m);
    fill.Event(0x1000);
    fill.Stem(fill.Event(0x2000), 0, 4);
    fill.Event(0x3000);
    // The events at 0x1000 and 0x3000 were given no stem or rest, so they count as empty and go.
    m.DeleteEmptyVerticalEvents(nullptr);
    EXPECT_EQ(EventPositions(m), std::vector<int>{0x2000});

    // Set beforehand so that the deletion has a repeat mark to clear.
    m.SetRepeatLast(true);
    // The second argument asks for the measure to be hidden as well, which the visibility check
    // below confirms.
    m.DeleteContent(nullptr, true);
    EXPECT_EQ(m.GetChunkCount(), 0);
    EXPECT_FALSE(m.IsRepeatLast());
    EXPECT_FALSE(m.IsVisible());
}

TEST(MeasEditDelete, VoiceInRangeOfStaff)
{
    auto part = LoadEmptyStaff(3);
    CStaff* staff = MeasureAt(*part, 0)->GetStaff();
    // These pointers are read after the deletions. They stay valid because the stem in voice 0
    // keeps each event from becoming empty.
    std::vector<CVerticalEventChunk*> events;
    for (int bar = 0; bar < 3; ++bar) {
        // Each bar starts its ids 100 further on, so that the elements of the three bars don't
        // share ids.
        CMeasureFiller fill(*MeasureAt(*part, bar), 5000 + 100 * static_cast<DWORD>(bar));
        events.push_back(fill.Event(0x1000));
        fill.Stem(events.back(), 0, 4);
        fill.Rest(events.back(), 1, 4);
    }
    // Reverse order or a foreign measure changes nothing.
    staff->DeleteVoiceInRange(nullptr, MeasureAt(*part, 2), MeasureAt(*part, 1), 1);
    auto other = LoadEmptyStaff(1);
    staff->DeleteVoiceInRange(nullptr, MeasureAt(*other, 0), nullptr, 1);
    for (const CVerticalEventChunk* e : events) EXPECT_EQ(e->CountVoices(false), 2);

    // A null end means up to the last measure of the staff: bars 1 and 2 lose voice 1, while bar 0
    // lies before the start and keeps both voices.
    staff->DeleteVoiceInRange(nullptr, MeasureAt(*part, 1), nullptr, 1);
    EXPECT_EQ(events[0]->CountVoices(false), 2);
    EXPECT_EQ(events[1]->CountVoices(false), 1);
    EXPECT_EQ(events[2]->CountVoices(false), 1);
}

TEST(MeasEditMove, ChunksTextsAndStretch)
{
    auto part = LoadEmptyStaff(2);
    CMeasure& a = *MeasureAt(*part, 0);
    CMeasure& b = *MeasureAt(*part, 1);
    CMeasureFiller fill(a);
    fill.Stem(fill.Event(0x2000), 0, 4);
    AddText(a, 7000, 0x3000);
    // Moves the event but leaves the text behind; texts need the separate call below.
    a.MoveChunksTo(nullptr, b);
    EXPECT_EQ(EventPositions(b), std::vector<int>{0x2000});
    // Asserted rather than expected, because the next line reads element 0.
    ASSERT_EQ(a.GetChunkCount(), 1);
    EXPECT_EQ(a.GetChunk(0)->GetTag(), TAG_TEXT);
    a.MoveTextsAndTempiTo(nullptr, b);
    EXPECT_EQ(a.GetChunkCount(), 0);
    EXPECT_EQ(b.GetChunkCount(), 2);

    // Two bars of equal width: this content goes into the left half, the other's into the right.
    CMeasureFiller fillA(a, 8000);
    // The new ids start at 8000, clear of the elements made earlier in this test, which are in the
    // other bar and are about to be merged with this one.
    fillA.Stem(fillA.Event(0x4000), 0, 4);
    // The widths decide how the joined bar is divided. With 5000 each, the border falls at 0x4000
    // and every position is halved.
    a.GetSystem()->SetWidth(5000);
    b.GetSystem()->SetWidth(5000);
    a.SetRepeatLast(true);
    a.AbsorbMeasure(b, nullptr, false);
    // This bar's 0x4000 becomes 0x4000 / 2 = 0x2000; the absorbed bar's 0x2000 becomes 0x4000 +
    // 0x2000 / 2 = 0x5000.
    EXPECT_EQ(EventPositions(a), (std::vector<int>{0x2000, 0x5000}));
    EXPECT_EQ(b.GetChunkCount(), 0);
    EXPECT_FALSE(a.IsRepeatLast());   // only when both repeat
}

TEST(MeasEditBeam, GroupsAndBeats)
{
    struct Case {
        const char* name;
        int numerator;                // 0: no time signature
        int denominator;
        // Kind 4 is a quarter and kind 5 an eighth.
        std::vector<int> kinds;       // one stem per event, each an eighth apart unless a quarter
        // Chooses between cutting at beats and joining whole runs. In 6/8 a beat group is three
        // eighths, so six eighths give {3, 3}; in 4/4 a quarter holds two, so four give {2, 2}.
        bool byBeat;
        std::vector<int> beams;
    };
    const Case cases[] = {
        {"runs broken by a quarter", 0, 0, {5, 5, 4, 5, 5}, false, {2, 2}},
        {"a lone eighth between quarters", 0, 0, {4, 5, 4}, false, {}},
        {"6/8 by dotted quarters", 6, 8, {5, 5, 5, 5, 5, 5}, true, {3, 3}},
        {"4/4 by quarters", 4, 4, {5, 5, 5, 5}, true, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitQsnFactory();   // the beams' record kind
        auto part = LoadEmptyStaff(1);
        CMeasure& m = *MeasureAt(*part, 0);
        if (c.numerator) m.GetSystem()->ChangeTimeSignature(c.numerator, c.denominator);
        CMeasureFiller fill(m);
        std::vector<CDurationChunk*> stems;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            stems.push_back(fill.Stem(fill.Event(0x800 + 0x800 * static_cast<int>(i)), 0, c.kinds[i]));
        // The events stand 0x800 apart whatever their durations, so their positions don't show
        // where a beat ends; the times are brought up to date before beaming.
        m.RecalcTimes();
        DWORD counter = 20000;
        // No history is attached, but new beams need ids. They come from the counter, which starts
        // well above the ids used for the notes and must outlive the transaction.
        COperationTransaction direct(nullptr, nullptr, &counter);
        if (c.byBeat) m.BeamByBeat(&direct, stems);
        else m.BeamGroups(&direct, stems);
        EXPECT_EQ(BeamSizes(*m.GetStaff()), c.beams);
        // Stems that have a beam are passed over the second time.
        m.BeamGroups(&direct, stems);
        // For the 6/8 case this also shows that existing beams aren't joined: the six eighths form
        // one unbroken run, yet the beams stay {3, 3}.
        EXPECT_EQ(BeamSizes(*m.GetStaff()), c.beams);
    }
}

TEST(MeasEditBeam, BeatGroupUnits)
{
    // Each row holds numerator, denominator and the expected group length in denominator notes.
    // 6/8 gives 3 eighths, a dotted quarter. Divisibility by three doesn't settle it alone: 7/8
    // also gives 3, while 7/16 gives 2 and 3/2 gives 1.
    const int cases[][3] = {{4, 4, 1}, {6, 8, 3}, {5, 4, 2}, {7, 8, 3}, {3, 2, 1}, {7, 16, 2}, {6, 4, 3}, {8, 8, 2}};
    for (const auto& c : cases) EXPECT_EQ(CMeasure::GetBeatGroupUnits(c[0], c[1]), c[2]) << c[0] << '/' << c[1];
}

TEST(MeasEditInsert, WholeMeasureRestAndDurationBits)
{
    struct Bits {
        int bits;
        int kind;
        int dots;
    };
    // The highest set bit picks the kind and the bits directly below it add dots: 0x1C0 is 0x100 +
    // 0x80 + 0x40, so kind 3 with two dots. No bits at all fall back to kind 4, a quarter.
    for (const Bits& b : {Bits{0x200, 2, 0}, Bits{0x1C0, 3, 2}, Bits{0, 4, 0}}) {
        // Starting from 0 shows that the fallback kind 4 is really written by the call.
        int kind = 0, dots = 0;
        CMeasure::DurationOfBits(b.bits, kind, dots);
        EXPECT_EQ(kind, b.kind) << b.bits;
        EXPECT_EQ(dots, b.dots) << b.bits;
    }
    auto part = LoadEmptyStaff(1);
    CMeasure& m = *MeasureAt(*part, 0);
    CRestChunk* rest = m.AddWholeMeasureRest(nullptr);
    ASSERT_NE(rest, nullptr);
    // Kind 2 without dots is a whole rest, two halvings above the quarter's kind 4.
    EXPECT_EQ(rest->GetKind(), 2);
    EXPECT_EQ(rest->GetDots(), 0);
    EXPECT_EQ(rest->GetVerticalEvent()->GetVoiceEntry(0), rest);
    // The rest stands in the middle of the bar, at half of 0x8000.
    EXPECT_EQ(EventPositions(m), std::vector<int>{0x4000});
    // Voice 0 is taken now.
    EXPECT_EQ(m.AddWholeMeasureRest(nullptr), nullptr);
}

TEST(MeasEditClef, SetOverARange)
{
    struct Case {
        const char* name;
        int from;
        int to;
        std::vector<int> here;   // position, kind pairs of this measure's clefs
        std::vector<int> next;
    };
    // The staff starts with a treble clef (kind 1) at 0 of the first measure.
    const Case cases[] = {
        {"inside the bar", 0x2000, 0x4000, {0, 1, 0x2000, 3, 0x4000, 1}, {}},
        {"to the end: the next bar gets the treble back", 0x2000, -1, {0, 1, 0x2000, 3}, {0, 1}},
        {"the whole bar", -1, 0x8000, {0, 3}, {0, 1}},
        {"an empty range", 0x4000, 0x2000, {0, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = LoadEmptyStaff(2);
        CMeasure& m = *MeasureAt(*part, 0);
        CMeasureFiller(m).Clef(0, 1);
        // The clef was put in directly, so the staff's clef links are renewed before the range is
        // changed.
        m.GetStaff()->RelinkClefs();
        // Puts clef kind 3 at the start and brings the former clef back where the range ends. For
        // 0x2000 to 0x4000 that means kind 3 at 0x2000 and kind 1 again at 0x4000. A start of -1
        // counts as the beginning of the bar, where the new clef replaces the old one.
        const CClefChunk* made = m.SetClefInRange(nullptr, 3, c.from, c.to);
        // A clef is returned unless the range is empty, as from 0x4000 to 0x2000. An end of -1
        // means the end of the bar, so it must be let through separately.
        EXPECT_EQ(made != nullptr, c.from < c.to || c.to == -1);
        EXPECT_EQ(ClefsOf(m), c.here);
        // When the range reaches the bar's end, the former clef is restored at 0 of the next bar
        // instead, so later bars still read as before.
        EXPECT_EQ(ClefsOf(*MeasureAt(*part, 1)), c.next);
    }
}

TEST(MeasEditPaste, OffsetCarriesIntoLaterMeasures)
{
    auto source = LoadEmptyStaff(1);
    CMeasure& from = *MeasureAt(*source, 0);
    CMeasureFiller fill(from);
    fill.Stem(fill.Event(0x1000), 0, 4);
    // A measure setting that differs from the elements, to show that the paste also copies
    // settings to the first bar it enters.
    from.SetParam(CMeasure::PARAM_SPACE_ABOVE, 3000);

    struct Case {
        const char* name;
        // Counted from the start of the target bar, with 0x8000 for each whole bar.
        int offset;
        int bar;              // the bar that takes the event
        int position;
        bool nextEntered;     // the association names the bar after the target
    };
    const Case cases[] = {
        {"no offset", 0, 0, 0x1000, false},
        {"0x9000 is 0x1000 into the second bar", 0x9000, 1, 0x2000, true},
        {"an event carried past the end", 0x7800, 1, 0x800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = LoadEmptyStaff(3);
        CPasteAssociationsMap associations;
        from.PasteInto(MeasureAt(*target, 0), nullptr, &associations, nullptr, c.offset);
        // All three bars are compared, so an event pasted twice or into a wrong bar is noticed.
        for (int bar = 0; bar < 3; ++bar)
            EXPECT_EQ(EventPositions(*MeasureAt(*target, bar)), bar == c.bar ? std::vector<int>{c.position} : std::vector<int>{}) << bar;
        // Whole bars in the offset move the first bar entered: 0x9000 / 0x8000 = 1, while 0x7800
        // still starts in bar 0 and its event goes over the edge: 0x7800 + 0x1000 = 0x8800, which
        // is 0x800 in bar 1.
        const int first = c.offset / 0x8000;
        EXPECT_EQ(associations.FindMeasure(from.GetId(), 0), MeasureAt(*target, first));
        EXPECT_EQ(MeasureAt(*target, first)->GetParam(CMeasure::PARAM_SPACE_ABOVE), 3000);
        EXPECT_EQ(associations.Find(from.GetStaff()->GetId()), MeasureAt(*target, 0)->GetStaff());
        if (c.nextEntered) {
            // The source position at which the paste crosses into the next bar. For 0x9000 it is
            // 0x8000 - 0x1000 = 0x7000, for 0x7800 it is 0x800; from there on the source measure
            // is associated with the following target bar.
            const int rest = 0x8000 - c.offset % 0x8000;
            EXPECT_EQ(associations.FindMeasure(from.GetId(), rest), MeasureAt(*target, first + 1));
        }
    }
    // Past the end of the staff nothing is pasted.
    auto target = LoadEmptyStaff(1);
    // The offset skips the staff's single bar, so there is no bar left to paste into.
    from.PasteInto(MeasureAt(*target, 0), nullptr, nullptr, nullptr, 0x8000);
    EXPECT_EQ(MeasureAt(*target, 0)->GetChunkCount(), 0);
}

TEST(MeasEditPaste, ContextChoosesClefsAndTemplates)
{
    struct Case {
        std::vector<int> flags;
        bool clefs;
    };
    // Flag 4 is enough by itself. Flag 3 needs flag 1 beside it: {1, 3} pastes clefs, {3, 5} and
    // {1} don't.
    for (const Case& c : {Case{{}, false}, Case{{4}, true}, Case{{1}, false}, Case{{1, 3}, true}, Case{{3, 5}, false}}) {
        CPasteContext context;
        for (int f : c.flags) context.SetFlag(f, true);
        EXPECT_EQ(context.PastesClefs(), c.clefs);
    }
    CPasteContext context;
    context.SetFlag(7, true);   // no such byte: nothing written
    EXPECT_FALSE(context.GetFlag(7));
    context.SetTemplateTarget(3, 9);
    // An index with a target gives that target; one without, such as 4 below, gives itself.
    EXPECT_EQ(context.MapTemplate(3), 9);
    EXPECT_EQ(context.MapTemplate(4), 4);
    // Indexes outside the tables map to themselves and are counted apart.
    for (int index : {-1, 256, 0x7FFFFFFF}) {
        EXPECT_EQ(context.MapTemplate(index), index);
        context.CountTemplate(index);
    }
    context.CountTemplate(3);
    EXPECT_EQ(context.GetTemplateCount(3), 1);
    // The three indexes outside the tables share one count, which can be read through any such
    // index, here -1. The count of template 3 stays at 1.
    EXPECT_EQ(context.GetTemplateCount(-1), 3);
    context.styleMap[2] = 5;
    EXPECT_EQ(context.TakeStyle(2), 5);
    // A style with no entry in the map becomes 0.
    EXPECT_EQ(context.TakeStyle(8), 0);
    // The set records the styles handed out, 5 and 0, not the ones asked for, 2 and 8.
    EXPECT_EQ(context.usedStyles, (std::set<int>{0, 5}));
}

TEST(MeasEditPaste, FirstMeasureTakesTheFirstLaterClef)
{
    auto source = LoadEmptyStaff(1);
    CMeasure& from = *MeasureAt(*source, 0);
    auto target = LoadEmptyStaff(3);
    // The only clef in either staff. The source measure is empty, so a clef found in the first
    // target bar can only stem from this one.
    CMeasureFiller(*MeasureAt(*target, 2), 9000).Clef(0x1000, 3);
    MeasureAt(*target, 0)->GetStaff()->RelinkClefs();
    CPasteContext context;
    context.SetFlag(CPasteContext::FLAG_1, true);   // keys and clefs stay where they are
    from.PasteInto(MeasureAt(*target, 0), nullptr, nullptr, &context, 0);
    EXPECT_EQ(ClefsOf(*MeasureAt(*target, 0)), std::vector<int>{});

    DWORD counter = 20000;
    COperationTransaction direct(nullptr, nullptr, &counter);
    // Without a context the clef is taken along: kind 3 moves from 0x1000 in the third bar to 0 in
    // the first.
    from.PasteInto(MeasureAt(*target, 0), &direct, nullptr, nullptr, 0);
    EXPECT_EQ(ClefsOf(*MeasureAt(*target, 0)), (std::vector<int>{0, 3}));
    // The clef is moved, not doubled, so the third bar ends up without one.
    EXPECT_EQ(ClefsOf(*MeasureAt(*target, 2)), std::vector<int>{});
    // The new clef's id is handed out by the counter, so the next id differs from it.
    const CMeasureChunk* clef = MeasureAt(*target, 0)->FindFirstChunk(TAG_CLEF);
    ASSERT_NE(clef, nullptr);
    EXPECT_GT(clef->GetId(), 20000u);
    // The counter holds the last id handed out, so the clef's id may equal it but not exceed it.
    EXPECT_LE(clef->GetId(), counter);
}

} // namespace

namespace {

TEST(MeasEditEvents, MergeSelectedThenSplit)
{
    auto part = LoadEmptyStaff(1);
    CMeasure& m = *MeasureAt(*part, 0);
    CMeasureFiller fill(m);
    std::vector<CVerticalEventChunk*> events;
    for (int position : {0x1000, 0x2000, 0x3000, 0x5000}) {
        events.push_back(fill.Event(position));
        // Every stem is selected, including that of the last event, which shows that merging goes
        // by the selected events and not by their entries.
        fill.Stem(events.back(), 0, 4)->Select();
    }
    for (int i : {0, 1, 2}) events[static_cast<size_t>(i)]->Select();   // the last event is not selected
    m.MergeSelectedVerticalEvents(nullptr);
    // The merged event stays at the position of the first one selected.
    EXPECT_EQ(EventPositions(m), (std::vector<int>{0x1000, 0x5000}));
    // All three stems were in voice 0, so merging has to spread them over separate voices. Only
    // events[0] and the last pointer are usable now, since the other two events are gone.
    EXPECT_EQ(events[0]->CountVoices(false), 3);

    // An event has four voice slots and here one is empty, hence the null check.
    for (int v = 0; v < 4; ++v)
        if (CDurationChunk* entry = events[0]->GetVoiceEntry(v)) entry->Select();
    m.SplitSelectedVerticalEvents(nullptr);
    // The three selected entries get an event each, which with the untouched one at 0x5000 makes
    // four.
    EXPECT_EQ(EventPositions(m).size(), 4u);
    for (int i = 0; i < m.GetChunkCount(); ++i)
        if (const auto* e = dynamic_cast<const CVerticalEventChunk*>(m.GetChunk(i))) {
            EXPECT_EQ(e->CountVoices(false), 1);
        }
}

TEST(MeasEditText, RemapStylesAndVoiceSettings)
{
    auto part = LoadEmptyStaff(1);
    CMeasure& m = *MeasureAt(*part, 0);
    CTextChunk* a = AddText(m, 7000, 0x1000);
    CTextChunk* b = AddText(m, 7001, 0x2000);
    // The change is made on a copy, so it takes effect only once the block is set again below.
    tagTextLines block = b->GetTextBlock();
    block.style = 4;
    b->SetTextBlock(block);
    m.RemapTextStyles(nullptr, {{4, 6}, {9, 1}});
    // Style 0 isn't in the map and is kept; the other text goes from 4 to 6. The entry for 9
    // matches no text.
    EXPECT_EQ(a->GetStyle(), 0);
    EXPECT_EQ(b->GetStyle(), 6);
    EXPECT_STREQ(b->GetTextBlock().lines[0].GetString(), "dolce");

    CMeasureFiller fill(m);
    CVerticalEventChunk* event = fill.Event(0x3000);
    CStemChunk* stem = fill.Stem(event, 0, 4);
    CRestChunk* rest = fill.Rest(event, 1, 4);
    m.SetVoiceParam(nullptr, CDurationChunk::PARAM_FERMATA, 1, false, true);
    // The fermata reaches the rest in voice 1 but not the stem in voice 0, although both belong to
    // the same event.
    EXPECT_EQ(rest->GetParam(CDurationChunk::PARAM_FERMATA), 1);
    EXPECT_EQ(stem->GetParam(CDurationChunk::PARAM_FERMATA), 0);
}

} // namespace

}  // namespace meas_edit_test

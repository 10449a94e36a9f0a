// Screen items and link points of vertical events and what they hold: the event's hairline and its
// two partner points, rests, stems with their heads, flags and marks, notes with their accidentals,
// grace widths, arpeggios along a chain, hidden voices, and a pool that grows while items are built.
#include "render/layout/ScreenItem.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"

#include "../model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using measure_builder::CMeasureFiller;

// Compares the screen items and link points that vertical events build with rectangles worked out
// by hand. Bar sets up a one-bar score whose geometry makes x a plain sum, and fills two pools.
// Build has an event append the pool indices of its items to a list, with the hairline last; Of
// picks one element's items from that list, and Points lets the listed items build their link
// points. Indices must be looked up after building, since a pool may move its items when it grows.
constexpr int kUnit = 800;              // line spacing: a head is 900 wide, a grace head 450
constexpr int kHead = 900;
constexpr int kGraceHead = 450;
// An item's x is origin + content start + position: an event at 0x1000 (4096) stands at 10000 +
// 1000 + 4096 = 15096.
constexpr int kOrigin = 10000;          // the measure's x on the line
constexpr int kContentLeft = 1000;      // content 32768 wide: x = 1000 + position
constexpr int kC = 0x88000;             // bottom line of the own staff
constexpr int kD = 0x88001;

// Turns a staff step into a vertical placement. One step is 256, so a head reaching one step
// either way spans Place(p) - 256 to Place(p) + 256, and a stem of 1792 is seven steps long.
int Place(int position) { return position << 8; }

// Vertical placements grow upwards, so top holds the smaller number and is the lower edge on the
// staff, while bottom holds the upper edge. Expected values have to follow that order.
struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};

// Lets a failed comparison print the rectangle. Hexadecimal keeps the staff step readable:
// Place(kC) shows as 8800000.
std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << std::hex << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

// One staff of one bar in a score, the bar's content starting at 1000 and 32768 wide.
struct Bar {
    Bar()
    {
        auto loaded = measure_builder::LoadEmptyStaff(1);
        // The raw pointer is taken before ownership moves into the score, which keeps the part
        // alive from then on.
        part = loaded.get();
        part->SetScore(&score);
        score.AddPart(std::move(loaded));
        CSystem* bar = part->GetGrid()->GetSystem(0);
        // Content start plus 32768, with a right inset of 0, leaves exactly 32768 for the content,
        // so one position unit is one x unit.
        bar->SetWidth(kContentLeft + 32768);
        bar->SetInsets(kContentLeft, 0);
        measure = measure_builder::MeasureAt(*part, 0);
        // The size matters to later tests: one expects 1000 free items when nothing was built,
        // another a capacity of 2000 after one growth.
        items.Grow(1000);
        points.Grow(1000);
    }
    // Builds the event's items; answers their indices (the hairline last).
    std::vector<DWORD> Build(CVerticalEventChunk* event)
    {
        std::vector<DWORD> list;
        event->BuildMeasureItems(&items, kOrigin, kUnit, list, 0);
        return list;
    }
    // The items of the list that belong to the element, in building order.
    std::vector<const CScreenItem*> Of(const std::vector<DWORD>& list, const CChunk* element)
    {
        // The pointers lead into the pool and hold only until it grows, so call this after the
        // event has been built and fetch them anew after another build.
        std::vector<const CScreenItem*> found;
        for (DWORD i : list)
            if (items.Get(static_cast<int>(i))->element == element) found.push_back(items.Get(static_cast<int>(i)));
        return found;
    }
    // Link points of every listed item, through the items as the line staff builds them.
    std::vector<const CLinkPoint*> Points(const std::vector<DWORD>& list)
    {
        // All items build first and the indices are turned into pointers afterwards. An item
        // without a link point adds nothing to the list, so the result can be shorter than the
        // input.
        std::vector<DWORD> made;
        for (DWORD i : list) items.Get(static_cast<int>(i))->BuildLinkPoints(&points, made);
        std::vector<const CLinkPoint*> found;
        for (DWORD i : made) found.push_back(points.Get(static_cast<int>(i)));
        return found;
    }

    // The pools outlive the score: elements hand their records back when destroyed.
    CScreenItemPool items;
    CLinkPointPool points;
    CScore score;
    // Borrowed pointers: the score owns the part, and the measure belongs to the part.
    CPart* part = nullptr;
    CMeasure* measure = nullptr;
};

Rect RectOf(const CScreenItem* item) { return {item->left, item->top, item->right, item->bottom}; }

// Checks where the stem item, its line and the heads lie for different note values, chord shapes
// and voice shifts, and that the hairline takes in the whole stem item.
TEST(VerticalItems, StemAndHeadItemsByChordAndKind)
{
    // x is the event's x on the line; the stem line lies one head further when heads lie left of it.
    constexpr int x = kOrigin + kContentLeft + 0x1000;
    struct Case {
        const char* name;
        int kind;
        std::vector<int> notes;
        Rect stem;
        int stemLine;
        std::vector<Rect> heads;
        int xOffset = 0;   // the voice placement's shift, quarter head widths
    };
    // In the first row x is 15096: the C head fills 15096 to 15996, the stem line stands at 15996,
    // and the D head fills 15996 to 16896 on its other side. The stem item runs from the lowest
    // note to 1792 above the highest. A whole note has no stem, so its item has no height. In the
    // last row 6 quarter heads are 6 * 900 / 4 = 1350.
    const Case cases[] = {
        {"second on a stem up: heads on both sides", 4, {kC, kD},
         {x, Place(kC), x + 2 * kHead, Place(kD) + 1792}, x + kHead,
         {{x, Place(kC) - 256, x + kHead, Place(kC) + 256}, {x + kHead, Place(kD) - 256, x + 2 * kHead, Place(kD) + 256}}},
        {"quarter: nothing right of the stem line", 4, {kC},
         {x, Place(kC), x + kHead, Place(kC) + 1792}, x + kHead, {{x, Place(kC) - 256, x + kHead, Place(kC) + 256}}},
        {"eighth: its flag reaches a head right", 5, {kC},
         {x, Place(kC), x + 2 * kHead, Place(kC) + 1792}, x + kHead, {{x, Place(kC) - 256, x + kHead, Place(kC) + 256}}},
        {"whole note: no stem, the head right of the line", 2, {kC},
         {x, Place(kC), x + kHead, Place(kC)}, x, {{x, Place(kC) - 256, x + kHead, Place(kC) + 256}}},
        {"voice moved 6 quarter heads right", 4, {kC},
         {x + 1350, Place(kC), x + 1350 + kHead, Place(kC) + 1792}, x + 1350 + kHead,
         {{x + 1350, Place(kC) - 256, x + 1350 + kHead, Place(kC) + 256}}, 6},
    };
    for (const Case& c : cases) {
        Bar bar;
        CMeasureFiller fill(*bar.measure);
        CVerticalEventChunk* event = fill.Event(0x1000);
        // The stem starts without notes; they are added one by one with ids from 8000, low to
        // high, so GetNote(n) matches the nth expected head.
        CStemChunk* stem = fill.Stem(event, 0, c.kind, {});
        DWORD id = 8000;
        for (int p : c.notes) stem->NewNote(id++, p);
        // The shift must still be 0 after the notes are added, so that the offset set next is the
        // only one in the result.
        ASSERT_EQ(stem->GetXOffset(), 0) << c.name;
        stem->SetXOffset(c.xOffset);
        const std::vector<DWORD> list = bar.Build(event);

        const auto stemItems = bar.Of(list, stem);
        ASSERT_EQ(stemItems.size(), 1u) << c.name;
        EXPECT_EQ(RectOf(stemItems[0]), c.stem) << c.name;
        // The item's value carries the x of the stem line, which the rectangle alone does not
        // tell.
        EXPECT_EQ(stemItems[0]->value, c.stemLine) << c.name;
        for (size_t n = 0; n < c.heads.size(); ++n) {
            const auto head = bar.Of(list, stem->GetNote(static_cast<int>(n)));
            ASSERT_EQ(head.size(), 1u) << c.name;
            EXPECT_EQ(RectOf(head[0]), c.heads[n]) << c.name << " note " << n;
        }
        // The hairline holds the stem's item, one unit more on every side.
        const CScreenItem* hairline = bar.items.Get(static_cast<int>(list.back()));
        EXPECT_EQ(hairline->element, event) << c.name;
        // The left edge stays at the event's x even if the voice is shifted: in the last case the
        // stem item begins 1350 further right, while the hairline still begins at x - 1. The
        // vertical range is the same in all cases.
        EXPECT_EQ(RectOf(hairline), (Rect{x - 1, 0x1000000 - 1, c.stem.right + 1, 0x20FFFF00 + 1})) << c.name;
        // One item for the stem, one for the hairline and one for each head; these notes have no
        // accidentals to add more.
        EXPECT_EQ(list.size(), 2 + c.notes.size()) << c.name;
    }
}

// Grace size halves widths only. The stem is still 1792 long and the head still reaches 256 up and
// down.
TEST(VerticalItems, GraceEventsUseHalfHeadsAndAnEmptyEventKeepsAHeadWidth)
{
    Bar bar;
    CMeasureFiller fill(*bar.measure);
    CVerticalEventChunk* grace = fill.Event(0x2000, true);
    CStemChunk* stem = fill.Stem(grace, 0, 5, {{kC, ACC_NONE}});
    const std::vector<DWORD> list = bar.Build(grace);
    constexpr int x = kOrigin + kContentLeft + 0x2000;
    // Kind 5 has a flag, so the item is two grace heads wide: 2 * 450 = 900.
    EXPECT_EQ(RectOf(bar.Of(list, stem)[0]), (Rect{x, Place(kC), x + 2 * kGraceHead, Place(kC) + 1792}));
    EXPECT_EQ(RectOf(bar.Of(list, stem->GetNote(0))[0]), (Rect{x, Place(kC) - 256, x + kGraceHead, Place(kC) + 256}));

    // Without voices the hairline is widened to a head (half a head for a grace event).
    for (bool isGrace : {false, true}) {
        CVerticalEventChunk* empty = fill.Event(isGrace ? 0x5000 : 0x6000, isGrace);
        const std::vector<DWORD> own = bar.Build(empty);
        // An event without voices still gets its hairline, and nothing else.
        ASSERT_EQ(own.size(), 1u);
        const CScreenItem* hairline = bar.items.Get(static_cast<int>(own[0]));
        EXPECT_EQ(hairline->left, empty->GetX() + kOrigin - 1);
        // The width is exactly one head, with the unit to the left of the event's x already
        // counted in it.
        EXPECT_EQ(hairline->right - hairline->left, isGrace ? kGraceHead : kHead);
    }
}

TEST(VerticalItems, AccidentalItemStandsAtItsColumnAndMakesNoLinkPoint)
{
    Bar bar;
    CMeasureFiller fill(*bar.measure);
    CVerticalEventChunk* event = fill.Event(0x3000);
    CStemChunk* stem = fill.Stem(event, 0, 4, {{kC, ACC_SHARP}});
    CNoteChunk* note = stem->GetNote(0);
    note->SetAccidentalOffset(-5);   // the layout's accidental column, quarter heads from the event's x
    const std::vector<DWORD> list = bar.Build(event);
    const auto noteItems = bar.Of(list, note);
    ASSERT_EQ(noteItems.size(), 2u);
    // 900 * -5 / 4 = -1125, so the column lies at 1000 + 12288 - 1125 + 10000 = 22163.
    const int ax = kContentLeft + 0x3000 + kHead * -5 / 4 + kOrigin;
    EXPECT_EQ(noteItems[1]->flags, ITEM_ACCIDENTAL);
    // The accidental ends at its column and extends one head width to the left. It reaches three
    // steps up and down from the note (768 = 3 * 256).
    EXPECT_EQ(RectOf(noteItems[1]), (Rect{ax - kHead, Place(kC) - 768, ax, Place(kC) + 768}));
    EXPECT_EQ(noteItems[1]->value, ax);
    // The head comes first and has no flags; flags are what tell the two items of one note apart.
    EXPECT_EQ(noteItems[0]->flags, 0u);

    // Only the head item gives the note a point (kind 6, flag 1) at its middle.
    std::vector<const CLinkPoint*> notePoints;
    for (const CLinkPoint* p : bar.Points(list))
        if (p->element == note) notePoints.push_back(p);
    ASSERT_EQ(notePoints.size(), 1u);
    EXPECT_EQ(notePoints[0]->kind, 6);
    EXPECT_EQ(notePoints[0]->flags, 1u);
    // The point takes its x from the head item, so the accidental to its left does not pull it
    // sideways.
    EXPECT_EQ(notePoints[0]->x, (noteItems[0]->left + noteItems[0]->right) / 2);
    EXPECT_EQ(notePoints[0]->position, Place(kC));
    EXPECT_EQ(notePoints[0]->layer, 1);
}

TEST(VerticalItems, RestItemsAndLinkPoint)
{
    constexpr int x = kOrigin + kContentLeft + 0x4000;
    // Four steps above the bottom line, which is the middle of five lines.
    constexpr int mid = 0x88004;
    struct Case {
        const char* name;
        int kind;
        bool secondVoice;
        int fermata;
        Rect main;
        DWORD extraFlags;   // the fermata item's flags, 0 without one
        Rect extra;
    };
    // A quarter rest reaches from two steps below the middle to three above. A fermata item starts
    // 512 beyond the rest's edge and is 1024 high, on the upper side for -1 and on the lower side
    // for 1. The two whole-rest rows differ only in whether another voice is present, and that
    // alone moves the rest by one head.
    const Case cases[] = {
        {"quarter rest", 4, false, 0, {x, Place(mid - 2), x + kHead, Place(mid + 3)}, 0, {}},
        {"whole rest alone hangs a head left", 2, false, 0, {x - kHead, Place(mid), x + kHead, Place(mid + 2)}, 0, {}},
        {"whole rest beside a voice", 2, true, 0, {x, Place(mid), x + 2 * kHead, Place(mid + 2)}, 0, {}},
        {"fermata above", 4, false, -1, {x, Place(mid - 2), x + kHead, Place(mid + 3)}, ITEM_MARKS_ABOVE,
         {x, Place(mid + 3) + 512, x + kHead, Place(mid + 3) + 1536}},
        {"fermata below", 4, false, 1, {x, Place(mid - 2), x + kHead, Place(mid + 3)}, ITEM_MARKS_BELOW,
         {x, Place(mid - 2) - 1536, x + kHead, Place(mid - 2) - 512}},
    };
    for (const Case& c : cases) {
        Bar bar;
        CMeasureFiller fill(*bar.measure);
        CVerticalEventChunk* event = fill.Event(0x4000);
        CRestChunk* rest = fill.Rest(event, 0, c.kind);
        if (c.secondVoice) fill.Rest(event, 1, 4)->SetBasePitch(0x88000);
        rest->SetParam(CDurationChunk::PARAM_FERMATA, c.fermata);
        // Clears any shift of the voice, so the expected rectangles can start from the event's x.
        rest->SetXOffset(0);
        const std::vector<DWORD> list = bar.Build(event);
        const auto own = bar.Of(list, rest);
        ASSERT_EQ(own.size(), c.extraFlags ? 2u : 1u) << c.name;
        EXPECT_EQ(RectOf(own[0]), c.main) << c.name;
        // For a rest the item's value is its left edge, not the event's x: a whole rest alone has
        // x - 900.
        EXPECT_EQ(own[0]->value, c.main.left) << c.name;
        if (c.extraFlags) {
            EXPECT_EQ(own[1]->flags, c.extraFlags) << c.name;
            EXPECT_EQ(RectOf(own[1]), c.extra) << c.name;
        }
        // One point, on the main item, at the rest's position.
        std::vector<const CLinkPoint*> restPoints;
        for (const CLinkPoint* p : bar.Points(list))
            if (p->element == rest) restPoints.push_back(p);
        ASSERT_EQ(restPoints.size(), 1u) << c.name;
        EXPECT_EQ(restPoints[0]->kind, 6) << c.name;
        // The middle of the rest's own item: for a whole rest alone that is the event's x, as the
        // item spans one head to either side.
        EXPECT_EQ(restPoints[0]->x, (c.main.left + c.main.right) / 2) << c.name;
        // The point's height is the rest's position and not the middle of its rectangle, which for
        // a quarter rest is not symmetrical about that position.
        EXPECT_EQ(restPoints[0]->position, Place(mid)) << c.name;
    }
}

// On a tablature staff the rest's item covers the whole staff instead of a symbol's shape, and it
// offers nothing to link to.
TEST(VerticalItems, TablatureRestCoversTheStaffAndHasNoLinkPoint)
{
    for (int voice : {0, 1}) {
        Bar bar;
        CMeasureFiller fill(*bar.measure);
        fill.Clef(0, CLEF_TABLATURE);
        // The clef has been added to the measure's list; relinking brings it into force before the
        // event is built.
        bar.part->GetGrid()->RelinkKeysAndClefs();
        bar.measure->SetLineCount(6);
        CVerticalEventChunk* event = fill.Event(0x4000);
        CRestChunk* rest = fill.Rest(event, voice, 4);
        // Set on purpose although no fermata item is expected: on an ordinary staff the same value
        // gives a second item.
        rest->SetParam(CDurationChunk::PARAM_FERMATA, -1);
        const std::vector<DWORD> list = bar.Build(event);
        const auto own = bar.Of(list, rest);
        ASSERT_EQ(own.size(), 1u) << voice;   // no fermata item
        const int bottom = Place(0x80000 | bar.measure->GetParam(CMeasure::PARAM_FIRST_LINE));
        // Six lines enclose five spaces of two steps each, so the staff is 10 * 256 = 2560 high.
        const int top = bottom + 10 * 256;
        constexpr int x = kOrigin + kContentLeft + 0x4000;
        // Voice 0 extends the item by 1280, five steps, above the staff and voice 1 by the same
        // amount below it. Both are one head wide, centred on the event's x.
        const Rect expected = voice == 0 ? Rect{x - 450, bottom, x + 450, top + 1280} : Rect{x - 450, bottom - 1280, x + 450, top};
        EXPECT_EQ(RectOf(own[0]), expected) << voice;
        for (const CLinkPoint* p : bar.Points(list)) EXPECT_NE(p->element, rest) << voice;
    }
}

// Checks which mark bytes and fermata values give the stem an extra item, and on which side.
TEST(VerticalItems, StemMarksItems)
{
    constexpr int x = kOrigin + kContentLeft + 0x1000;
    struct Case {
        const char* name;
        int byte;
        int value;
        int fermata;
        bool above;
        bool below;
    };
    // For bytes 0 and 1 the sign chooses the side: -1 is above and 1 below. Bytes 8 and 9 do not
    // follow that rule: 1 in byte 8 gives no item, and 1 in byte 9 gives one above.
    const Case cases[] = {
        {"no marks", 0, 0, 0, false, false},
        {"staccato above", 0, -1, 0, true, false},
        {"accent below", 1, 1, 0, false, true},
        {"bowing below alone gives no item below", 8, 1, 0, false, false},
        {"sforzato is above", 9, 1, 0, true, false},
        {"fermata above", 0, 0, -1, true, false},
        {"fermata below", 0, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        Bar bar;
        CMeasureFiller fill(*bar.measure);
        CVerticalEventChunk* event = fill.Event(0x1000);
        CStemChunk* stem = fill.Stem(event, 0, 4, {{kC, ACC_NONE}});
        // The marks are read, changed in one byte and written back whole, so the other bytes keep
        // the stem's own values.
        tagStemArticulation marks = stem->GetArticulation();
        marks.bytes[static_cast<size_t>(c.byte)] = static_cast<signed char>(c.value);
        stem->SetArticulation(marks);
        stem->SetParam(CDurationChunk::PARAM_FERMATA, c.fermata);
        const auto own = bar.Of(bar.Build(event), stem);
        ASSERT_EQ(own.size(), size_t{1} + (c.above ? 1 : 0) + (c.below ? 1 : 0)) << c.name;
        const int top = Place(kC) + 1792;
        const int bottom = Place(kC);
        // Index 0 is the stem's own item; the marks follow it.
        size_t i = 1;
        if (c.above) {
            EXPECT_EQ(own[i]->flags, ITEM_MARKS_ABOVE) << c.name;
            // The item above starts 512 past the stem's tip and is 1024 high.
            EXPECT_EQ(RectOf(own[i]), (Rect{x, top + 512, x + kHead, top + 1536})) << c.name;
            ++i;
        }
        if (c.below) {
            EXPECT_EQ(own[i]->flags, ITEM_MARKS_BELOW) << c.name;
            // The item below starts at the lower edge of the head, 256 under the note's centre,
            // and is also 1024 high.
            EXPECT_EQ(RectOf(own[i]), (Rect{x, bottom - 1280, x + kHead, bottom - 256})) << c.name;
        }
    }
}

TEST(VerticalItems, EventPartnerPointsAndStemTipByKind)
{
    struct Case {
        int kind;
        bool tip;
    };
    // Kinds 1 and 2 are drawn without a stem and so have no tip to link to; from kind 3 on there
    // is one.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{4, true}, Case{9, true}}) {
        Bar bar;
        CMeasureFiller fill(*bar.measure);
        CVerticalEventChunk* event = fill.Event(0x1000);
        // The negative length turns the stem down: its tip lies 1536, or six steps, under the
        // note.
        CStemChunk* stem = fill.Stem(event, 0, c.kind, {{kC, ACC_NONE}}, -1536);
        // Marks above and below give the stem two more items, which make no points of their own.
        tagStemArticulation marks = stem->GetArticulation();
        marks.bytes[0] = -1;
        marks.bytes[1] = 1;
        stem->SetArticulation(marks);
        const std::vector<DWORD> list = bar.Build(event);
        const std::vector<const CLinkPoint*> all = bar.Points(list);

        std::vector<const CLinkPoint*> ev, tips;
        for (const CLinkPoint* p : all) {
            if (p->element == event) ev.push_back(p);
            if (p->element == stem) tips.push_back(p);
        }
        // The hairline's value holds the event's x without the one-unit margin of its rectangle,
        // and both partner points stand there.
        const int x = bar.items.Get(static_cast<int>(list.back()))->value;
        ASSERT_EQ(ev.size(), 2u) << c.kind;
        EXPECT_EQ(ev[0]->kind, 1);
        EXPECT_EQ(ev[0]->layer, 2);
        EXPECT_EQ(ev[0]->x, x);
        EXPECT_EQ(ev[1]->x, x);
        EXPECT_EQ(ev[0]->position, 0x801200);
        EXPECT_EQ(ev[1]->position, 0x7FF600);
        // The two points refer to each other by pool index, so the index stored in each must be
        // the one the pool gave the other.
        EXPECT_EQ(ev[0]->partner, ev[1]->index);
        EXPECT_EQ(ev[1]->partner, ev[0]->index);

        ASSERT_EQ(tips.size(), c.tip ? 1u : 0u) << c.kind;
        if (c.tip) {
            EXPECT_EQ(tips[0]->kind, 5);
            EXPECT_EQ(tips[0]->flags, 1u);
            EXPECT_EQ(tips[0]->layer, 1);
            // The tip takes its x from the stem item's value, the stem line, and not from the
            // item's edges.
            EXPECT_EQ(tips[0]->x, bar.Of(list, stem)[0]->value);
            EXPECT_EQ(tips[0]->position, Place(kC) - 1536);   // the tip of a stem down
        }
        // Elements keep the indices of the points made for them, and the counts agree with what
        // the pool search found.
        EXPECT_EQ(stem->GetLinkPoints().size(), tips.size());
        EXPECT_EQ(event->GetLinkPoints().size(), 2u);
    }
}

// The arpeggio stands left of its event, clear of the widest accidental on the chain, and offers a
// link point only at an end where no other piece follows.
TEST(VerticalItems, ArpeggioItemsClearTheAccidentalsAlongItsChain)
{
    constexpr int x = kOrigin + kContentLeft + 0x4000;
    constexpr int kE = 0x88002;
    struct Case {
        const char* name;
        bool above;
        bool below;
        int accidentalAbove;   // accidental width in the event of the piece above (quarter heads)
        int clearance;
        std::vector<int> pointKinds;
    };
    // Clearance counts quarter heads: 2 as a basis, plus the accidental width of 4 in the event
    // above, makes 6. Point kind 0 is the top end and kind 1 the bottom end, so a piece above
    // removes 0 and a piece below removes 1.
    const Case cases[] = {
        {"alone", false, false, 0, 2, {0, 1}},
        {"a piece below: no bottom point", false, true, 0, 2, {0}},
        {"a piece above with a sharp: its clearance, no top point", true, false, 4, 6, {1}},
        {"middle piece: no points", true, true, 4, 6, {}},
    };
    for (const Case& c : cases) {
        Bar bar;
        CMeasureFiller fill(*bar.measure);
        CVerticalEventChunk* event = fill.Event(0x4000);
        fill.Stem(event, 0, 4, {{kC, ACC_NONE}, {kE, ACC_NONE}});
        event->SetArpeggio(std::make_unique<CArpeggioChunk>(7000, 0));
        CArpeggioChunk* arpeggio = event->GetArpeggio();
        arpeggio->SetVerticalEvent(event);
        // Top pitch first, then bottom.
        arpeggio->SetPitchRange(kE, kC);

        // The neighbouring pieces stand in events of their own (the staves around in a real part).
        CVerticalEventChunk upperEvent(7100), lowerEvent(7200);
        CArpeggioChunk up(7101, 0), down(7201, 0);
        int slot = 0;
        auto* upperStem = static_cast<CStemChunk*>(upperEvent.AddDurationChunk(std::make_unique<CStemChunk>(7102, 4, 0), slot));
        // accidentalAbove only decides whether there is a sharp; the expected clearance is given
        // separately in the table and must be changed along with it.
        upperStem->AddNote(std::make_unique<CNoteChunk>(7103, kC, c.accidentalAbove ? ACC_SHARP : ACC_NONE));
        upperStem->GetNote(0)->SetAccidentalOffset(0);
        up.SetVerticalEvent(&upperEvent);
        down.SetVerticalEvent(&lowerEvent);
        // Previous is the piece above and next the piece below. Pieces left unlinked must have no
        // effect, although they exist in every case.
        if (c.above) arpeggio->SetPrevious(&up);
        if (c.below) arpeggio->SetNext(&down);

        const std::vector<DWORD> list = bar.Build(event);
        const auto own = bar.Of(list, arpeggio);
        ASSERT_EQ(own.size(), 1u) << c.name;
        // 900 * 2 / 4 = 450 for the plain clearance and 900 * 6 / 4 = 1350 with the sharp above.
        // The item is one head wide and ends that far left of the event's x.
        const int b = kHead * c.clearance / 4;
        EXPECT_EQ(RectOf(own[0]), (Rect{x - kHead - b, Place(kC) - 256, x - b, Place(kE + 1)})) << c.name;
        EXPECT_EQ(own[0]->value, x - b) << c.name;

        std::vector<int> kinds;
        for (const CLinkPoint* p : bar.Points(list))
            if (p->element == arpeggio) {
                kinds.push_back(p->kind);
                EXPECT_EQ(p->x, (own[0]->left + own[0]->right) / 2) << c.name;
                EXPECT_EQ(p->position, Place(p->kind == 0 ? kE : kC)) << c.name;
            }
        EXPECT_EQ(kinds, c.pointKinds) << c.name;
        // The neighbours are locals and are destroyed before the bar with its arpeggio, so the
        // chain is taken apart while all its pieces still exist.
        arpeggio->SetPrevious(nullptr);
        arpeggio->SetNext(nullptr);
    }
}

TEST(VerticalItems, OpenArpeggioRangeSpansTheCoveredNotes)
{
    // A new arpeggio's range is open (top 0x7FFFFFFF, bottom 0): its item and points stand at the
    // chord's outer notes, not past the end of a placement word.
    Bar bar;
    CMeasureFiller fill(*bar.measure);
    CVerticalEventChunk* event = fill.Event(0x4000);
    fill.Stem(event, 0, 4, {{kC, ACC_NONE}, {0x88004, ACC_NONE}});
    event->SetArpeggio(std::make_unique<CArpeggioChunk>(7000, 0));
    event->GetArpeggio()->SetVerticalEvent(event);
    const std::vector<DWORD> list = bar.Build(event);
    const auto own = bar.Of(list, event->GetArpeggio());
    ASSERT_EQ(own.size(), 1u);
    // The upper edge lies one step over the top note 0x88004 and the lower edge one step under the
    // bottom note, the same margins as with an explicit range.
    EXPECT_EQ(own[0]->bottom, Place(0x88005));
    EXPECT_EQ(own[0]->top, Place(kC) - 256);
    std::vector<int> positions;
    for (const CLinkPoint* p : bar.Points(list))
        if (p->element == event->GetArpeggio()) positions.push_back(p->position);
    // The top point is built before the bottom one, and both stand on the notes themselves without
    // the margin.
    EXPECT_EQ(positions, (std::vector<int>{Place(0x88004), Place(kC)}));
}

// Hiding applies to one voice at a time: the visible stem keeps its item either way, while a
// hidden stem, its head and a hidden rest come and go with the score's setting.
TEST(VerticalItems, HiddenVoiceGetsItemsOnlyWhileHiddenSymbolsShow)
{
    for (bool show : {false, true}) {
        Bar bar;
        // Set before the event is built, because the choice is made while the items are being
        // created.
        bar.score.SetShowHiddenSymbols(show);
        CMeasureFiller fill(*bar.measure);
        CVerticalEventChunk* event = fill.Event(0x1000);
        CStemChunk* shown = fill.Stem(event, 0, 4, {{kC, ACC_NONE}});
        CStemChunk* hidden = fill.Stem(event, 1, 4, {{0x88006, ACC_NONE}});
        CRestChunk* hiddenRest = fill.Rest(event, 2, 4);
        hidden->SetHidden(true);
        hiddenRest->SetHidden(true);
        const std::vector<DWORD> list = bar.Build(event);
        EXPECT_EQ(bar.Of(list, shown).size(), 1u) << show;
        EXPECT_EQ(bar.Of(list, hidden).size(), show ? 1u : 0u) << show;
        EXPECT_EQ(bar.Of(list, hidden->GetNote(0)).size(), show ? 1u : 0u) << show;
        EXPECT_EQ(bar.Of(list, hiddenRest).size(), show ? 1u : 0u) << show;
    }
}

TEST(VerticalItems, VisitingCopyBuildsNothing)
{
    Bar bar;
    CMeasureFiller fill(*bar.measure);
    CVerticalEventChunk* event = fill.Event(0x1000);
    fill.Stem(event, 0, 4, {{kC, ACC_NONE}});
    CVisitingVe copy(9000, event, kStaffKindBelow);
    copy.SetPosition(0x1000);
    std::vector<DWORD> list;
    copy.BuildMeasureItems(&bar.items, kOrigin, kUnit, list, 0);
    // The list is empty, so not even a hairline was made, unlike for an event without voices.
    EXPECT_TRUE(list.empty());
    // The original event was never built in this test, so a full count of 1000 shows that the copy
    // took nothing from the pool.
    EXPECT_EQ(bar.items.GetFreeCount(), 1000);
}

// The event needs nine items. With 992 taken, 8 are free and the last one forces the growth; with
// 1000 taken the very first does. The values between move that moment through the chord.
TEST(VerticalItems, PoolGrowingWhileAnEventBuildsKeepsEveryItem)
{
    // The pool runs out in the middle of the chord: the items allocated before (the hairline the
    // stem merges into) move with the growth.
    for (int taken : {992, 995, 998, 999, 1000}) {
        Bar bar;
        for (int i = 0; i < taken; ++i) bar.items.Alloc();
        CMeasureFiller fill(*bar.measure);
        CVerticalEventChunk* event = fill.Event(0x1000);
        CStemChunk* stem = fill.Stem(event, 0, 5, {{kC, ACC_SHARP}, {kD, ACC_FLAT}, {0x88004, ACC_NATURAL}});
        CRestChunk* rest = fill.Rest(event, 1, 4);
        const std::vector<DWORD> list = bar.Build(event);
        // Hairline, stem, a head and an accidental for each of three notes, and the rest: 1 + 1 +
        // 6 + 1 = 9.
        ASSERT_EQ(list.size(), 1u + 1u + 6u + 1u) << taken;
        EXPECT_EQ(bar.items.GetCapacity(), 2000) << taken;
        const CScreenItem* hairline = bar.items.Get(static_cast<int>(list.back()));
        for (const CChunk* voice : {static_cast<const CChunk*>(stem), static_cast<const CChunk*>(rest)}) {
            const CScreenItem* main = bar.Of(list, voice)[0];
            // Had the hairline been written through a pointer from before the growth, the widening
            // would be lost and these bounds would not hold.
            EXPECT_LE(hairline->left, main->left - 1) << taken;
            EXPECT_GE(hairline->right, main->right + 1) << taken;
        }
        EXPECT_EQ(stem->GetScreenItems().size(), 1u) << taken;
        // The event lists only its hairline as its own item; the items of its voices are recorded
        // with the voices.
        EXPECT_EQ(event->GetScreenItems(), (std::vector<DWORD>{list.back()})) << taken;
        const std::vector<const CLinkPoint*> points = bar.Points(list);
        // Seven points from nine items: the hairline gives two, the three accidentals give none,
        // and every other item gives one.
        EXPECT_EQ(points.size(), 2u + 3u + 1u + 1u) << taken;   // event pair, heads, stem tip, rest
    }
}

}  // namespace

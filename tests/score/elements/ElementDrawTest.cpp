// What the voice entries, notes, vertical events and arpeggios draw: each element's draw slot is
// recorded on one surface and compared with the primitives it should call, with the numbers the
// element takes from its items, recorded on a second surface.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"

#include "../model/MeasureBuilder.h"
#include "RecordingSurface.h"
#include "platform/gdi/RecordingDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using measure_builder::CMeasureFiller;

// Lays out one bar in a Scene, lets elements build their screen items there and then draws those
// items. Building comes first, because both the element and the expected calls take their
// coordinates from the same items; the tests thus pin how an element uses its layout, not where
// the layout puts it. Staff positions count steps, two to a line space, with 0x8000 as the bottom
// line and higher bits choosing the staff. Stem heights and extents are in 256ths of a step, so
// 1792 is seven steps.
constexpr int kOrigin = 10000;
constexpr int kContentLeft = 1000;
constexpr int kC = 0x88000;   // bottom line
constexpr int kD = 0x88001;
constexpr int kE = 0x88002;
constexpr int kMiddle = 0x88004;

// One staff of one bar, laid out on one line staff.
struct Scene {
    Scene()
    {
        auto loaded = measure_builder::LoadEmptyStaff(1);
        // The raw pointer is taken before ownership moves to the score below; it stays valid as
        // long as the score keeps the part.
        part = loaded.get();
        part->SetScore(&score);
        score.AddPart(std::move(loaded));
        CSystem* bar = part->GetGrid()->GetSystem(0);
        bar->SetWidth(kContentLeft + 32768);
        bar->SetInsets(kContentLeft, 0);
        measure = measure_builder::MeasureAt(*part, 0);
        items.Grow(1000);
        points.Grow(1000);
        lineStaff = std::make_unique<CLineStaff>(part->GetGrid()->GetStaff(0), nullptr, &items, &points, nullptr, nullptr);
        lineStaff->AddMeasure(measure);
        // Expected offsets are written as fractions of this spacing, so the tests do not depend on
        // its actual size.
        unit = lineStaff->GetLineSpacing();
    }
    // Builds the event's items on the line staff.
    void Build(CVerticalEventChunk* event)
    {
        std::vector<DWORD> list;
        event->BuildMeasureItems(&items, kOrigin, unit, list, 0);
        // The build reports indices into the pool, and the line staff is filled in here for the
        // items it listed. Items built without this helper need the same step by hand.
        for (DWORD i : list) items.Get(static_cast<int>(i))->lineStaff = lineStaff.get();
    }
    // The element's first item without the flags (its main item).
    CScreenItem* Item(const CChunk* element, DWORD without = ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW | ITEM_FLAG_ACCIDENTAL)
    {
        // An element can own several items: a stem or rest has extra ones for marks above and
        // below, a note one for its accidental. Items with any of the excluded flags are skipped,
        // and null means there is no main item.
        for (DWORD i : element->GetScreenItems()) {
            CScreenItem* item = items.Get(static_cast<int>(i));
            if (!(item->flags & without)) return item;
        }
        return nullptr;
    }
    CScreenItem* ItemWith(const CChunk* element, DWORD flags)
    {
        for (DWORD i : element->GetScreenItems()) {
            CScreenItem* item = items.Get(static_cast<int>(i));
            // One matching flag is enough; the item need not carry the whole combination.
            if (item->flags & flags) return item;
        }
        return nullptr;
    }

    // The pools and the line staff outlive the score: elements hand their records back.
    CScreenItemPool items;
    CLinkPointPool points;
    std::unique_ptr<CLineStaff> lineStaff;
    CScore score;
    CPart* part = nullptr;
    CMeasure* measure = nullptr;
    int unit = 0;
};

using Surface = recorded_draw::Surface;

using recorded_draw::DrawFn;

// Records what the element draws and what the expected primitives draw (inside the element colour
// of the flags and voice) and compares them.
void ExpectSameDrawing(Scene& scene, const char* name, const DrawFn& element, int flags, int voice, const DrawFn& expected)
{
    Surface actual(scene.lineStaff.get()), wanted(scene.lineStaff.get());
    element(actual.d);
    // The element is expected to set its own colour, so the wanted side adds the same push and pop
    // around the bare primitives. A voice of -1 is used for elements that belong to no voice.
    wanted.d.PushElementColor(flags, voice, 0);
    expected(wanted.d);
    wanted.d.PopElementColor(1);
    // Without this, an element and an expectation that both draw nothing would compare equal.
    EXPECT_FALSE(actual.Calls().empty()) << name;
    EXPECT_EQ(actual.Calls(), wanted.Calls()) << name;
    // Pens and brushes the element pushed must be popped again, or the leftovers would affect
    // whatever is drawn next.
    EXPECT_EQ(actual.d.PenDepth(), 0u) << name;
    EXPECT_EQ(actual.d.BrushDepth(), 0u) << name;
}

// Returns a copy. Callers store it in a local because DrawArticulations takes the record by
// address.
CScoreDrawer::ArticulationRecord Record(const CStemChunk& stem) { return stem.GetArticulation().bytes; }

} // namespace

TEST(ElementDraw, StemsPassTheirStemMarksAndDots)
{
    struct Case {
        const char* name;
        int kind;
        std::vector<int> notes;
        int height;
        int dots = 0;
        signed char tremolo = 0;
        bool grace = false;
        std::vector<int> dotRows = {};
        bool rightHeads = false;
    };
    // Dots sit in spaces: a note on a line moves its dot one step up, a note in a space keeps it.
    // For kC and kD both dots fall on kD and one remains; for kC and kE they are kD and 0x88003.
    const Case cases[] = {
        {"quarter up: marks from three steps over the tip", 4, {kC}, 1792},
        {"half down: marks from three steps under the tip", 3, {kE}, -1792},
        {"whole note: no stem length, marks right of the line", 2, {kC}, 1792},
        {"sixteenth up with two flags", 6, {kMiddle}, 1792},
        {"quarter with three strokes", 4, {kC}, 1792, 0, 3},
        {"grace eighth: small", 5, {kD}, 1792, 0, 0, true},
        {"dotted second on a line: one dot in the space above", 4, {kC, kD}, 1792, 1, 0, false, {kD}, true},
        {"double-dotted third: a dot for each", 4, {kC, kE}, 1792, 2, 0, false, {kD, 0x88003}},
    };
    for (const Case& c : cases) {
        Scene scene;
        CMeasureFiller fill(*scene.measure);
        CVerticalEventChunk* event = fill.Event(0x1000, c.grace);
        CStemChunk* stem = fill.Stem(event, 0, c.kind, {}, c.height);
        DWORD id = 8000;
        for (int p : c.notes) stem->NewNote(id++, p);
        stem->SetDots(c.dots);
        tagStemArticulation marks = stem->GetArticulation();
        // Byte 7 holds the number of tremolo strokes, which the expectation passes to DrawStem and
        // not just with the other marks.
        marks.bytes[7] = c.tremolo;
        marks.bytes[5] = -1;   // a mordent above with its accidental
        marks.bytes[13] = static_cast<signed char>(ACC_SHARP);
        stem->SetArticulation(marks);
        scene.Build(event);
        CScreenItem* item = scene.Item(stem);
        ASSERT_NE(item, nullptr) << c.name;
        if (c.dots) {
            // Checked up front because a head to the right of the stem line moves the expected
            // dots by a whole line spacing.
            ASSERT_EQ(stem->HasRightHeads(), c.rightHeads) << c.name;
        }
        const int x = item->value;
        const int s = scene.unit;
        // Kinds up to 2 have no stem, so the height given to the chunk must not move the marks or
        // reach DrawStem.
        const int effective = c.kind <= 2 ? 0 : c.height;
        // Marks clear the stem tip by three steps. A quarter on kC with height 1792 gives kC + 7 +
        // 3 above and, since the stem adds nothing on that side, kC - 3 below. A downward stem
        // mirrors this: the half note on kE gives kE + 3 and kE - 10.
        const int top = stem->GetTopPosition() + (effective > 0 ? effective >> 8 : 0) + 3;
        const int bottom = stem->GetBottomPosition() - (effective > 0 ? 0 : (-effective) >> 8) - 3;
        // Marks are centred over the heads, not over the stem line: 9/16 of a spacing to the left
        // if there are heads on the left, otherwise as far to the right.
        const int markX = stem->HasLeftHeads() ? x - s * 9 / 16 : x + s * 9 / 16;
        ExpectSameDrawing(
            scene, c.name, [&](CScoreDrawer& d) { stem->Draw(&d, item, 0, 0); }, 0, 0,
            [&](CScoreDrawer& d) {
                d.DrawStem(x, c.kind, stem->GetBottomPosition(), stem->GetTopPosition(), effective, c.grace, c.tremolo, false);
                const CScoreDrawer::ArticulationRecord record = Record(*stem);
                d.DrawArticulations(markX, top, bottom, &record, 0);
                // Dots start 3/4 of a spacing right of the stem line, and one spacing further if
                // heads stand on that side.
                if (c.dots) d.DrawDots(x + s * 3 / 4 + (c.rightHeads ? s : 0), c.dots, c.dotRows);
            });
    }
}

TEST(ElementDraw, MarksItemsDrawNothingAndStateFlagsColourTheStem)
{
    Scene scene;
    CMeasureFiller fill(*scene.measure);
    CVerticalEventChunk* event = fill.Event(0x1000);
    CStemChunk* stem = fill.Stem(event, 1, 4, {{kC, 0}});
    tagStemArticulation marks = stem->GetArticulation();
    // A mark on either side makes the build create a separate item above and below. These reserve
    // room; the marks themselves are drawn together with the main item, so drawing them here too
    // would double them.
    marks.bytes[0] = -1;
    marks.bytes[1] = 1;
    stem->SetArticulation(marks);
    scene.Build(event);
    for (DWORD flag : {ITEM_FLAG_ABOVE, ITEM_FLAG_BELOW}) {
        Surface surface(scene.lineStaff.get());
        CScreenItem* item = scene.ItemWith(stem, flag);
        ASSERT_NE(item, nullptr);
        stem->Draw(&surface.d, item, 0, 0);
        EXPECT_TRUE(surface.Calls().empty()) << flag;
    }
    // A selected hidden stem draws in the colour of flags 0x11 for its voice.
    stem->Select();
    stem->SetHidden(true);
    CScreenItem* item = scene.Item(stem);
    const int x = item->value;
    // 0x11 combines 0x01 for selected and 0x10 for hidden; the voice is 1 because the stem was
    // added there.
    ExpectSameDrawing(
        scene, "selected and hidden", [&](CScoreDrawer& d) { stem->Draw(&d, item, 0, 0); }, 0x11, 1,
        [&](CScoreDrawer& d) {
            d.DrawStem(x, 4, kC, kC, 1792, false, 0, false);
            const CScoreDrawer::ArticulationRecord record = Record(*stem);
            d.DrawArticulations(x - scene.unit * 9 / 16, kC + 10, kC - 3, &record, 0);
        });
}

TEST(ElementDraw, WholeEventDrawsItsVoicesWithTheirHeadsAndAccidentals)
{
    struct Case {
        const char* name;
        bool grace;
        int flags;
        int expectedFlags;
    };
    // A highlight of 2 passed to the event reaches its voices and heads as 6, so the event adds 4
    // to what it was given.
    const Case cases[] = {
        {"plain", false, 0, 0},
        {"highlighted: the event's highlight too", false, 2, 6},
        {"grace: small heads and accidentals", true, 0, 0},
    };
    for (const Case& c : cases) {
        Scene scene;
        CMeasureFiller fill(*scene.measure);
        CVerticalEventChunk* event = fill.Event(0x1000, c.grace);
        CStemChunk* stem = fill.Stem(event, 0, 3, {{kC, ACC_SHARP}, {kD, 0}});
        stem->GetNote(0)->SetAccidentalOffset(-4);
        // A head kind other than 0 on one note shows that it reaches the normal head primitive;
        // the small head of a grace note takes no such argument.
        stem->GetNote(1)->SetHeadKind(3);
        scene.Build(event);
        {
            Surface none(scene.lineStaff.get());
            // The last argument asks for the contents as well. With 0 the event draws nothing of
            // its own, even when highlighted.
            event->Draw(&none.d, scene.Item(event), static_cast<DWORD>(c.flags), 0);
            EXPECT_TRUE(none.Calls().empty()) << c.name;
        }
        CScreenItem* stemItem = scene.Item(stem);
        const CNoteChunk* low = stem->GetNote(0);
        const CNoteChunk* high = stem->GetNote(1);
        const CScreenItem* lowHead = scene.Item(low);
        const CScreenItem* highHead = scene.Item(high);
        const CScreenItem* accidental = scene.ItemWith(low, ITEM_FLAG_ACCIDENTAL);
        ASSERT_TRUE(stemItem && lowHead && highHead && accidental) << c.name;
        // C left of a stem up, D right of it.
        ASSERT_EQ(low->GetSide(), 1) << c.name;
        ASSERT_EQ(high->GetSide(), 0) << c.name;
        const int x = stemItem->value;
        ExpectSameDrawing(
            scene, c.name, [&](CScoreDrawer& d) { event->Draw(&d, scene.Item(event), static_cast<DWORD>(c.flags), 1); }, c.expectedFlags, 0,
            [&](CScoreDrawer& d) {
                d.DrawStem(x, 3, kC, kD, 1792, c.grace, 0, false);
                const CScoreDrawer::ArticulationRecord record = Record(*stem);
                // The marks clear the whole chord: above, the top note kD plus seven steps of stem
                // plus three; below, the bottom note kC minus three.
                d.DrawArticulations(x - scene.unit * 9 / 16, kD + 10, kC - 3, &record, 0);
                // Heads push their colour again inside the one already set for the voice, so the
                // nested pushes belong to the expected calls.
                d.PushElementColor(c.expectedFlags, 0, 0);
                if (c.grace) {
                    d.DrawSmallNoteHeadAt(lowHead->value, kC, true);
                    d.DrawSmallAccidentalAt(accidental->value, kC, ACC_SHARP);
                } else {
                    d.DrawNoteHeadAt(lowHead->value, 3, kC, true, 0);
                    d.DrawAccidentalAt(accidental->value, kC, ACC_SHARP);
                }
                d.PopElementColor(1);
                d.PushElementColor(c.expectedFlags, 0, 0);
                if (c.grace) d.DrawSmallNoteHeadAt(highHead->value, kD, false);
                else d.DrawNoteHeadAt(highHead->value, 3, kD, false, 3);
                d.PopElementColor(1);
            });
    }
}

TEST(ElementDraw, LedgerLinesOfTheHeadsOnEachSide)
{
    struct Case {
        const char* name;
        int kind;
        std::vector<int> notes;
        bool grace;
        int height;
        // Lowest and highest head left of the stem line, then the same for the right. INT_MAX with
        // 0 marks a side without heads: they are the starting values of a minimum and a maximum.
        int bl, tl, br, tr;
        // 2 for a whole note, 1 for a grace note, 0 otherwise.
        int style;
    };
    const Case cases[] = {
        {"three steps under the bottom line, left of a stem up", 4, {0x87FFD}, false, 1792, 0x7FFD, 0x7FFD, INT_MAX, 0, 0},
        {"above the staff, right of a stem down", 4, {0x8800B}, false, -1792, INT_MAX, 0, 0x800B, 0x800B, 0},
        {"a whole note under the staff", 2, {0x87FFC}, false, 0, INT_MAX, 0, 0x7FFC, 0x7FFC, 2},
        {"a grace note over the staff", 5, {0x8800A}, true, 1792, 0x800A, 0x800A, INT_MAX, 0, 1},
    };
    for (const Case& c : cases) {
        Scene scene;
        CMeasureFiller fill(*scene.measure);
        CVerticalEventChunk* event = fill.Event(0x1000, c.grace);
        fill.Stem(event, 0, c.kind, {}, c.height);
        CStemChunk* stem = static_cast<CStemChunk*>(event->GetVoiceEntry(0));
        DWORD id = 8000;
        for (int p : c.notes) stem->NewNote(id++, p);
        scene.Build(event);
        const int x = scene.Item(stem)->value;
        Surface actual(scene.lineStaff.get()), wanted(scene.lineStaff.get());
        // Called on the measure, not on the stem, so the measure has to find the heads of its
        // events itself.
        scene.measure->DrawLedgerLines(&actual.d);
        wanted.d.DrawLedgerLines(x, c.bl, c.tl, c.br, c.tr, c.style, 0x8000, 0x8008);
        EXPECT_FALSE(actual.Calls().empty()) << c.name;
        EXPECT_EQ(actual.Calls(), wanted.Calls()) << c.name;
    }
}

TEST(ElementDraw, RestsDrawTheirSignDotsAndFermata)
{
    struct Case {
        const char* name;
        int kind;
        int dots;
        int fermata;
        // Counted from the right edge of the rest's item, so 4 means half a spacing and 0 means
        // the dots start at the edge itself. The gap depends on the kind of rest.
        int dotGapEighths;   // of the line spacing
        int dotRaise;
    };
    const Case cases[] = {
        {"quarter with a dot: half a space right, a step up", 4, 1, 0, 4, 1},
        {"half with two dots: three quarters right", 3, 2, 0, 6, 1},
        {"32nd with a dot: at the item's edge, three steps up", 7, 1, 0, 0, 3},
        {"64th: a quarter space right", 8, 1, 0, 2, 3},
        {"fermata below only", 4, 0, 1, 0, 0},
        {"fermata above", 5, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Scene scene;
        CMeasureFiller fill(*scene.measure);
        CVerticalEventChunk* event = fill.Event(0x1000);
        CRestChunk* rest = fill.Rest(event, 0, c.kind);
        rest->SetDots(c.dots);
        // A positive value puts the fermata below, a negative one above.
        rest->SetParam(CDurationChunk::PARAM_FERMATA, c.fermata);
        scene.Build(event);
        CScreenItem* item = scene.Item(rest);
        ASSERT_NE(item, nullptr) << c.name;
        ExpectSameDrawing(
            scene, c.name, [&](CScoreDrawer& d) { rest->Draw(&d, item, 0, 0); }, 0, 0,
            [&](CScoreDrawer& d) {
                d.DrawRestAt(item->left, c.kind, kMiddle);
                // The dot row counts up from the middle line, where the rest itself is drawn: one
                // step for the quarter and half, three for the 32nd and 64th.
                if (c.dots) d.DrawDots(item->right + scene.unit * c.dotGapEighths / 8, c.dots, {kMiddle + c.dotRaise});
                // The fermata is centred on the item and placed from the rest's extents, which are
                // shifted down by 8 bits to get steps. A rest has no stem marks, hence the null
                // record.
                if (c.fermata)
                    d.DrawArticulations((item->left + item->right) / 2, (rest->GetTopExtent(false) >> 8) + 2,
                                        (rest->GetBottomExtent(false) >> 8) - 4, nullptr, c.fermata);
            });
        // Items that exist for the fermata must stay silent, because the main item has already
        // drawn it.
        for (DWORD flag : {ITEM_FLAG_ABOVE, ITEM_FLAG_BELOW}) {
            if (CScreenItem* fermataItem = scene.ItemWith(rest, flag)) {
                Surface surface(scene.lineStaff.get());
                rest->Draw(&surface.d, fermataItem, 0, 0);
                EXPECT_TRUE(surface.Calls().empty()) << c.name;
            }
        }
    }
}

TEST(ElementDraw, ArpeggioDrawsFromTheBottomPieceUpToTheTopPiece)
{
    Scene scene;
    CMeasureFiller fill(*scene.measure);
    CVerticalEventChunk* event = fill.Event(0x4000);
    fill.Stem(event, 0, 4, {{kC, 0}, {kE, 0}});
    event->SetArpeggio(std::make_unique<CArpeggioChunk>(7000, 1));
    CArpeggioChunk* lower = event->GetArpeggio();
    lower->SetVerticalEvent(event);
    // The higher position comes first.
    lower->SetPitchRange(kE, kC);
    scene.Build(event);
    CScreenItem* item = scene.Item(lower);
    ASSERT_NE(item, nullptr);
    ExpectSameDrawing(
        scene, "one piece, style 1", [&](CScoreDrawer& d) { lower->Draw(&d, item, 0, 0); }, 0, -1,
        [&](CScoreDrawer& d) { d.DrawArpeggioAt(item->value, scene.lineStaff.get(), item->bottom, scene.lineStaff.get(), item->top, 1); });

    // A piece above, laid out on its own (the staff above in a real part).
    CVerticalEventChunk upperEvent(7100);
    // This piece and its event live on the stack and belong to no measure, so the test itself has
    // to link them and undo the link at the end.
    CArpeggioChunk upper(7101, 0);
    upper.SetVerticalEvent(&upperEvent);
    upper.SetPitchRange(0x8800C, kC);
    ASSERT_TRUE(lower->SetPrevious(&upper));
    std::vector<DWORD> list;
    // Built at 5000 while the lower piece was built from kOrigin, so a drawing that took its x
    // from the wrong piece would be noticed.
    upper.BuildItems(&scene.items, 5000, scene.unit, list);
    ASSERT_EQ(list.size(), 1u);
    CScreenItem* upperItem = scene.items.Get(static_cast<int>(list[0]));
    // BuildItems is called directly here, so the line staff that Scene::Build would have set is
    // filled in by hand.
    upperItem->lineStaff = scene.lineStaff.get();
    {
        Surface surface(scene.lineStaff.get());
        // Without the request for all staves, the upper piece leaves the drawing to the bottom
        // one; otherwise the joined line would appear twice.
        upper.Draw(&surface.d, upperItem, 0, 0);
        EXPECT_TRUE(surface.Calls().empty());
    }
    const auto fromTop = [&](CScoreDrawer& d) {
        // One end comes from the upper piece's item and the other from the lower's, while x and
        // the style 1 are the lower piece's; the upper one has style 0.
        d.DrawArpeggioAt(item->value, scene.lineStaff.get(), upperItem->bottom, scene.lineStaff.get(), item->top, 1);
    };
    // The bottom piece draws in its own style; with a piece above it draws at full strength.
    ExpectSameDrawing(scene, "bottom piece", [&](CScoreDrawer& d) { lower->Draw(&d, item, 0, 0); }, DRAW_FULL_STRENGTH, -1, fromTop);
    // Asked through the upper piece, the result must match the previous check exactly: the same
    // line, still drawn by the bottom piece.
    ExpectSameDrawing(scene, "the top piece hands down with all staves", [&](CScoreDrawer& d) { upper.Draw(&d, upperItem, 0, 1); },
                      DRAW_FULL_STRENGTH, -1, fromTop);
    // `upper` is destroyed before the scene that owns `lower`, so without this the lower piece
    // would be left pointing at a dead object.
    lower->SetPrevious(nullptr);
}

TEST(ElementDraw, CrossStaffChordJoinsItsVoiceNeighbours)
{
    struct Case {
        const char* name;
        int staffBits;
        int voice;
    };
    const Case cases[] = {
        {"chord on the staff above: up from the neighbours' tops to its bottom", 0x200000, 0},
        {"chord on the staff below: down from the neighbours' bottoms to its top", 0x10000, 1},
    };
    for (const Case& c : cases) {
        Scene scene;
        CMeasureFiller fill(*scene.measure);
        CVerticalEventChunk* before = fill.Event(0x1000);
        CVerticalEventChunk* event = fill.Event(0x3000);
        CVerticalEventChunk* after = fill.Event(0x5000);
        CStemChunk* prev = fill.Stem(before, c.voice, 4, {{kE, 0}});
        CStemChunk* stem = fill.Stem(event, c.voice, 4, {{0x8004 | c.staffBits, 0}});
        // A rest on one side and a stem on the other show that either kind of voice entry is
        // joined.
        CRestChunk* next = fill.Rest(after, c.voice, 4);
        // The neighbours need items too, since the connecting lines end at their edges.
        for (CVerticalEventChunk* e : {before, event, after}) scene.Build(e);
        const CScreenItem* a = scene.Item(prev);
        CScreenItem* item = scene.Item(stem);
        const CScreenItem* b = scene.Item(next);
        ASSERT_TRUE(a && item && b) << c.name;
        const bool above = c.staffBits == 0x200000;
        // Takes the larger of the two values, as an item's `top` and `bottom` do not say by
        // themselves which one lies higher.
        const auto upper = [](const CScreenItem* i) { return std::max(i->top, i->bottom); };
        const auto lower = [](const CScreenItem* i) { return std::min(i->top, i->bottom); };
        // The connecting lines stop 512 units, two steps, short of the items. For a chord on the
        // staff above, this is 512 under its lower edge, and the neighbours' ends lie 512 over
        // their upper edges; for the staff below both are mirrored.
        const int own = above ? lower(item) - 512 : upper(item) + 512;
        const int prevEdge = above ? upper(a) + 512 : lower(a) - 512;
        const int nextEdge = above ? upper(b) + 512 : lower(b) - 512;
        const int x = item->value;
        const int position = 0x8004 | c.staffBits;
        ExpectSameDrawing(
            scene, c.name, [&](CScoreDrawer& d) { stem->Draw(&d, item, 0, 0); }, 0, c.voice,
            [&](CScoreDrawer& d) {
                d.DrawStem(x, 4, position, position, 1792, false, 0, false);
                const CScoreDrawer::ArticulationRecord record = Record(*stem);
                // The position keeps its staff bits, so the marks follow the chord to the other
                // staff: seven steps of stem plus three above, three below.
                d.DrawArticulations(x - scene.unit * 9 / 16, position + 10, position - 3, &record, 0);
                // One line runs from the right edge of the previous entry to the left edge of the
                // chord, and a second from the chord's right edge to the left edge of the next
                // entry.
                d.DrawCrossStaffLine(a->right, prevEdge, item->left, own, false, c.voice, 0);
                d.DrawCrossStaffLine(item->right, own, b->left, nextEdge, false, c.voice, 0);
            });
    }
}

TEST(ElementDraw, TablatureNotesDrawTheirFretsAndStemsTheirRhythm)
{
    struct Case {
        const char* name;
        int voice;
        int kind;
        int dots;
        DWORD flags;
        bool selected;
    };
    const Case cases[] = {
        {"voice 0: rhythm above", 0, 6, 1, 0, false},
        {"voice 1: rhythm below", 1, 3, 0, 0, false},
        {"selected: drawn selected", 0, 4, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        CMeasureFiller fill(*scene.measure);
        fill.Clef(0, CLEF_TABLATURE);
        scene.measure->SetLineCount(6);
        scene.measure->SetParam(CMeasure::PARAM_FIRST_LINE, 0x7FFF);
        // Makes the new clef known to the measure's entries before the stem is added; the
        // assertion below relies on the staff being seen as tablature.
        scene.part->RelinkKeysAndClefs();
        CVerticalEventChunk* event = fill.Event(0x1000);
        int slot = c.voice;
        auto* stem = static_cast<CTabulatureStemChunk*>(event->AddDurationChunk(std::make_unique<CTabulatureStemChunk>(8000, c.kind, c.dots), slot));
        ASSERT_NE(stem, nullptr);
        ASSERT_TRUE(stem->IsOnTablatureStaff());
        CTabulatureNoteChunk* note = stem->NewNote(8001);
        // Strings count in lines of two steps from the first line at 0x7FFF, so string 2 is
        // expected at 0x87FFF + 4. The fret, 7, is the number drawn there.
        note->SetParam(CTabulatureNoteChunk::PARAM_STRING, 2);
        note->SetParam(CTabulatureNoteChunk::PARAM_FRET, 7);
        // Just the stem is selected, yet the note is expected in the selected colour as well.
        if (c.selected) stem->Select();
        scene.Build(event);
        CScreenItem* noteItem = scene.Item(note);
        CScreenItem* stemItem = scene.Item(stem);
        ASSERT_NE(noteItem, nullptr);
        ASSERT_NE(stemItem, nullptr);
        const int flags = c.selected ? 1 : 0;
        ExpectSameDrawing(
            scene, c.name, [&](CScoreDrawer& d) { note->Draw(&d, noteItem, c.flags, 0); }, flags, c.voice,
            [&](CScoreDrawer& d) { d.DrawTabNumberAt(noteItem->value, 0x87FFF + 4, 7); });
        ExpectSameDrawing(
            scene, c.name, [&](CScoreDrawer& d) { stem->Draw(&d, stemItem, c.flags, 0); }, flags, c.voice,
            [&](CScoreDrawer& d) { d.DrawTabStem(stemItem->value, c.kind, c.dots, c.voice == 0); });
        // With its notes the stem draws them first, then its rhythm.
        Surface actual(scene.lineStaff.get()), wanted(scene.lineStaff.get());
        stem->Draw(&actual.d, stemItem, c.flags, 1);
        // Two pushes surround the number: one from the stem for its notes and one from the note
        // itself. The stem then sets its colour afresh for the rhythm.
        wanted.d.PushElementColor(flags, c.voice, 0);
        wanted.d.PushElementColor(flags, c.voice, 0);
        wanted.d.DrawTabNumberAt(noteItem->value, 0x87FFF + 4, 7);
        wanted.d.PopElementColor(1);
        wanted.d.PopElementColor(1);
        wanted.d.PushElementColor(flags, c.voice, 0);
        wanted.d.DrawTabStem(stemItem->value, c.kind, c.dots, c.voice == 0);
        wanted.d.PopElementColor(1);
        EXPECT_EQ(actual.Calls(), wanted.Calls());
    }
}

// Geometry and drawing of trills, tuplets and octave lines: the segments' x ranges and lengths over
// bars, their screen items and link points, dragging, and the primitives each segment calls with
// the element's virtual start and end (recorded and compared call by call).
#include "OrnamentFixture.h"
#include "../elements/RecordingSurface.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ClefChunk.h"
#include "platform/gdi/RecordingDC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trill_draw_test {

namespace {

using namespace ornament_fixture;

// Three bars; one element from bar 0 at 0x4000 (x 3300) to bar 2 at 0x2000 (x 1800), so the
// segments are 3000, 6300 and 1800 wide.
struct Scene {
    // The line staff is built over the loaded document's staff and takes the addresses of both
    // pools, so loading comes first, then the properties, then the pools' growth, and the line
    // staff last.
    explicit Scene(Span span) : d(3, {std::move(span)})
    {
        properties.CreateSchemaTree(false);
        // Angle style 0 and no inside bracket are the starting values. The tuplet tests later
        // change the style through this same object, without reloading the score.
        properties.AddInt(PROP_TRIPLET_ANGLE, false, 0);
        properties.AddBool(PROP_TRIPLET_INSIDE_BRACKET, false, false);
        d.doc.SetDocProperties(&properties);
        items.Grow(1000);
        points.Grow(1000);
        lineStaff = std::make_unique<CLineStaff>(d.Staff(), nullptr, &items, &points, nullptr, nullptr);
        for (int j = 0; j < 3; ++j) lineStaff->AddMeasure(d.Measure(j));
        unit = lineStaff->GetLineSpacing();
    }
    // The segment's item in bar j with the bar's left edge at x0.
    CScreenItem* Build(int j, int x0)
    {
        // Segment j lies in bar j because the spans used here start in bar 0. A span starting in a
        // later bar would need the index shifted.
        CLongChunk* segment = d.Record()->GetSegment(j);
        if (!segment) return nullptr;
        std::vector<DWORD> list;
        segment->BuildMeasureItems(&items, x0, unit, list, 0);
        // A segment must give exactly one item for its bar. With none or several the result is
        // null, which stops a caller that asserts on it.
        if (list.size() != 1) return nullptr;
        CScreenItem* item = items.Get(static_cast<int>(list[0]));
        // The item is linked to its line staff by hand, since BuildMeasureItems is handed the
        // pool, the left edge, the spacing and the list, but no staff.
        item->lineStaff = lineStaff.get();
        return item;
    }
    // Collects the drag points of segment j. The item has to come from Build for the same j, and
    // the returned pointers refer to entries of the pool, so the caller does not delete them.
    std::vector<CLinkPoint*> Points(int j, CScreenItem* item)
    {
        std::vector<DWORD> list;
        d.Record()->GetSegment(j)->BuildItemLinkPoints(&points, list, item);
        std::vector<CLinkPoint*> out;
        for (DWORD i : list) {
            out.push_back(points.Get(static_cast<int>(i)));
            out.back()->lineStaff = lineStaff.get();
        }
        return out;
    }

    // The properties, pools and line staff outlive the score: elements hand their records back.
    IPropertiesOwner properties;
    CScreenItemPool items;
    CLinkPointPool points;
    std::unique_ptr<CLineStaff> lineStaff;
    Document d;
    int unit = 0;
};

using Surface = recorded_draw::Surface;

using recorded_draw::DrawFn;

// Records the element's own Draw and a direct call of the expected primitive on two surfaces over
// the same staff, then compares the call lists. The expected side is wrapped in the element colour
// for the given flags and voice, so a wrong colour fails as well as a wrong shape.
void ExpectSameDrawing(const CLineStaff* staff, const std::string& name, const DrawFn& element, int flags, int voice, const DrawFn& expected)
{
    Surface actual(staff), wanted(staff);
    element(actual.d);
    wanted.d.PushElementColor(flags, voice, 0);
    expected(wanted.d);
    wanted.d.PopElementColor(1);
    // Two empty recordings would compare equal, so an element that draws nothing has to fail here.
    EXPECT_FALSE(actual.Calls().empty()) << name;
    EXPECT_EQ(actual.Calls(), wanted.Calls()) << name;
    // Whatever pens the element pushed must be popped again when its Draw returns.
    EXPECT_EQ(actual.d.PenDepth(), 0u) << name;
}

// A bar is 6300 wide: the first segment runs from 3300 to 6300, the second over the whole bar, the
// third from 0 to 1800. For each segment, before, width and after add up to 11100, for example
// 3000 + 6300 + 1800 in the middle.
constexpr int kWidths[] = {3000, 6300, 1800};
constexpr int kBefore[] = {0, 3000, 9300};
constexpr int kAfter[] = {8100, 1800, 0};
// The left edge is not zero, so an item that forgot to add it would show.
constexpr int kX0 = 20000;

} // namespace

TEST(TrillDraw, SegmentsOverThreeBarsAndTheWaveRunsOn)
{
    Scene s({TAG_TRILL_DATA, {0, 0x4000}, {2, 0x2000}, TrillBody(1, 5, 32, 0x8800800)});
    ASSERT_TRUE(s.d.loaded);
    auto* trill = s.d.As<CTrillChunkData>();
    ASSERT_EQ(trill->GetSegmentCount(), 3);
    EXPECT_EQ(trill->GetTotalLength(), 11100);
    // The end extension scales with the line spacing in integer arithmetic: a spacing of 256 would
    // give 288.
    const int extension = s.unit * 9 / 8;
    EXPECT_EQ(trill->GetEndExtension(s.unit), extension);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        CLongChunk* segment = trill->GetSegment(j);
        EXPECT_EQ(segment->GetXEnd() - segment->GetXBegin(), kWidths[j]);
        EXPECT_EQ(segment->GetRawLengthBefore(), kBefore[j]);
        EXPECT_EQ(segment->GetRawLengthAfter(), kAfter[j]);
        CScreenItem* item = s.Build(j, kX0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->left, kX0 + segment->GetXBegin());
        EXPECT_EQ(item->right, kX0 + segment->GetXEnd() + (j == 2 ? extension : 0));
        // The item reaches 256 to either side of the line's height, here 0x8800700 to 0x8800900.
        // Heights grow downwards, so top is the smaller number.
        EXPECT_EQ(item->top, 0x8800800 - 256);
        EXPECT_EQ(item->bottom, 0x8800800 + 256);
        // The virtual start and end: the whole line in this segment's frame; the sign only first.
        const int start = item->left - kBefore[j];
        // The last item's right edge already contains the extension, so it is added for the other
        // segments only. All three then span 11100 plus the extension: the first is 3000 + 8100 +
        // extension, the last 9300 + 1800 + extension.
        const int end = item->right + kAfter[j] + (j == 2 ? 0 : extension);
        ExpectSameDrawing(
            s.lineStaff.get(), "trill segment " + std::to_string(j), [&](CScoreDrawer& d) { segment->Draw(&d, item, 0, 0); }, 0, 1,
            [&](CScoreDrawer& d) { d.DrawTrill(j == 0, start, item->left, item->right, end, 0x8800800, 32); });
        // The base rule's points: start on the first, end on the last, with the end extension.
        const std::vector<CLinkPoint*> points = s.Points(j, item);
        // The middle segment holds neither end of the trill and so offers nothing to drag.
        ASSERT_EQ(points.size(), j == 1 ? 0u : 1u);
        if (j == 0) {
            EXPECT_EQ(points[0]->kind, 5);
        }
        if (j == 2) {
            EXPECT_EQ(points[0]->kind, 6);
            EXPECT_EQ(points[0]->extension, extension);
            // The point sits at the extended edge; its x less its extension is where the segment
            // itself ends.
            EXPECT_EQ(points[0]->x, item->right);
        }
    }
}

TEST(OctaveLineDraw, SignOnTheFirstSegmentAndHookAtTheEnd)
{
    // The two kinds share all geometry and differ in one flag of DrawOctaveLine, which is true for
    // kind 5.
    for (const int kind : {5, 6}) {
        SCOPED_TRACE(kind);
        Scene s({TAG_OCTAVE_DATA, {0, 0x4000}, {2, 0x2000}, OctaveBody(kind, 2, 0x87FFA00)});
        ASSERT_TRUE(s.d.loaded);
        auto* line = s.d.As<CAll8ChunkData>();
        ASSERT_EQ(line->GetSegmentCount(), 3);
        EXPECT_EQ(line->GetTotalLength(), 11100);
        const int extension = s.unit * 9 / 8;
        for (int j = 0; j < 3; ++j) {
            CLongChunk* segment = line->GetSegment(j);
            CScreenItem* item = s.Build(j, kX0);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->right, kX0 + segment->GetXEnd() + (j == 2 ? extension : 0));
            const int start = item->left - kBefore[j];
            const int end = item->right + kAfter[j] + (j == 2 ? 0 : extension);
            ExpectSameDrawing(
                s.lineStaff.get(), "octave segment " + std::to_string(j), [&](CScoreDrawer& d) { segment->Draw(&d, item, 0, 0); }, 0, 2,
                [&](CScoreDrawer& d) { d.DrawOctaveLine(j == 0, start, item->left, item->right, end, kind == 5, 0x87FFA00); });
        }
    }
}

TEST(TupletDraw, ToolIdsByRatio)
{
    struct Case {
        int count, inTimeOf;
        UINT tool;
    };
    // The order of the ratio matters: 2:3 and 3:2 have different tools. 7:2 has one of its own,
    // while 7:4 shares 16503 with ratios that have none, such as 3:4 and 0:0.
    const Case cases[] = {{2, 3, 16498}, {3, 2, 16499}, {4, 3, 16500}, {5, 4, 16501}, {6, 4, 16502},
                          {7, 2, 16561}, {7, 4, 16503}, {3, 4, 16503}, {0, 0, 16503}};
    CTupletChunkData tuplet(1);
    CTupletChunk segment(2, &tuplet);
    for (const Case& c : cases) {
        tuplet.SetData(c.count, c.inTimeOf, "");
        EXPECT_EQ(segment.GetToolId(), c.tool) << c.count << ":" << c.inTimeOf;
    }
}

TEST(TupletDraw, BracketItemPointsAndExtension)
{
    // The two heights differ, so a level bracket can be told from a sloped one.
    Scene s({TAG_TUPLET_DATA, {0, 0x4000}, {2, 0x2000}, TupletBody(-1, 2, 3, "3", 0x8800200, 0x8800A00)});
    ASSERT_TRUE(s.d.loaded);
    auto* tuplet = s.d.As<CTupletChunkData>();
    ASSERT_EQ(tuplet->GetSegmentCount(), 3);
    const int b = s.unit * 9 / 8;
    // A tuplet extends one and a half times as far as a trill: with a spacing of 256, 288 + 144 =
    // 432.
    const int extension = b + b / 2;
    EXPECT_EQ(tuplet->GetEndExtension(s.unit), extension);
    for (const int style : {0, 1}) {
        SCOPED_TRACE(style);
        // The style is set before the items are built because their top and bottom depend on it:
        // 0x8800000 to 0x8800400 when level, down to 0x8800C00 when sloped.
        s.properties.SetInt(PROP_TRIPLET_ANGLE, style);
        // A level style draws both ends at the start's height.
        const int endHeight = style == 0 ? 0x8800200 : 0x8800A00;
        for (int j = 0; j < 3; ++j) {
            CLongChunk* segment = tuplet->GetSegment(j);
            CScreenItem* item = s.Build(j, kX0);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->right, kX0 + segment->GetXEnd() + (j == 2 ? extension : 0));
            EXPECT_EQ(item->top, std::min(0x8800200, endHeight) - 512);
            EXPECT_EQ(item->bottom, std::max(0x8800200, endHeight) + 512);
            const int start = item->left - kBefore[j];
            const int end = item->right + kAfter[j] + (j == 2 ? 0 : extension);
            // Both heights belong to the virtual ends, not to the segment's edges, so the three
            // pieces are parts of one straight bracket.
            ExpectSameDrawing(
                s.lineStaff.get(), "tuplet segment " + std::to_string(j), [&](CScoreDrawer& d) { segment->Draw(&d, item, 0, 0); }, 0, -1,
                [&](CScoreDrawer& d) { d.DrawTupletBracket(start, 0x8800200, item->left, item->right, end, endHeight, "3", style, false, false); });
            const std::vector<CLinkPoint*> points = s.Points(j, item);
            if (j == 0) {
                ASSERT_EQ(points.size(), 1u);
                EXPECT_EQ(points[0]->kind, 1);
                EXPECT_EQ(points[0]->position, 0x8800200);
                EXPECT_EQ(points[0]->extension, 0);
            }
            if (j == 2) {
                ASSERT_EQ(points.size(), 1u);
                EXPECT_EQ(points[0]->kind, 2);
                // In the level style the end point sits at the start's height, where the bracket
                // is drawn, and not at the stored end height.
                EXPECT_EQ(points[0]->position, endHeight);
                EXPECT_EQ(points[0]->extension, extension);
            }
        }
    }
}

TEST(TupletDraw, DraggedEndSetsBothHeightsWhenLevel)
{
    struct Case {
        const char* name;
        int style;
        int kind;   // the dragged point
        int start, end;
    };
    // The drag goes to 0x8800600, between the stored 0x8800200 and 0x8800A00, so a height that
    // changed is distinct from one that stayed.
    const Case cases[] = {
        {"flat: the end drags both", 0, 2, 0x8800600, 0x8800600},
        {"none: the start drags both", 3, 1, 0x8800600, 0x8800600},
        {"beamed: the end alone", 1, 2, 0x8800200, 0x8800600},
        {"round: the start alone", 2, 1, 0x8800600, 0x8800A00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s({TAG_TUPLET_DATA, {0, 0x4000}, {2, 0x2000}, TupletBody(-1, 2, 3, "3", 0x8800200, 0x8800A00)});
        ASSERT_TRUE(s.d.loaded);
        s.properties.SetInt(PROP_TRIPLET_ANGLE, c.style);
        auto* tuplet = s.d.As<CTupletChunkData>();
        // Point kind 1 is found on the first segment and kind 2 on the last, so the kind decides
        // which segment is built.
        const int j = c.kind == 1 ? 0 : 2;
        CScreenItem* item = s.Build(j, 0);
        const std::vector<CLinkPoint*> points = s.Points(j, item);
        ASSERT_EQ(points.size(), 1u);
        // The point keeps its own x, so the drag changes heights alone.
        tuplet->GetSegment(j)->DragPoint(*points[0], points[0]->x, 0x8800600, &s.d.t);
        EXPECT_EQ(tuplet->GetParam(0), c.start);
        EXPECT_EQ(tuplet->GetParam(1), c.end);
        // One undo brings both heights back.
        s.d.history.Undo();
        EXPECT_EQ(tuplet->GetParam(0), 0x8800200);
        EXPECT_EQ(tuplet->GetParam(1), 0x8800A00);
    }
}

TEST(TupletDraw, TablatureWithoutNoteValuesShowsTheBracketOnlyOnScreen)
{
    Scene s({TAG_TUPLET_DATA, {0, 0x1000}, {0, 0x6000}, TupletBody(-1, 2, 3, "3", 0x8801000, 0x8801000)});
    ASSERT_TRUE(s.d.loaded);
    // The clef turns the staff into tablature only once the clefs are relinked, which the
    // assertion below confirms before anything is measured.
    measure_builder::CMeasureFiller(*s.d.Measure(0)).Clef(0, CLEF_TABLATURE);
    s.d.score.GetPart(0)->RelinkKeysAndClefs();
    ASSERT_TRUE(s.d.Staff()->IsTablature());
    IPropertiesOwner app;
    app.CreateSchemaTree(false);
    app.AddBool(PROP_TAB_PRINT_NOTE_VALUES, false, false);
    SetApplicationProperties(&app);
    auto* tuplet = s.d.As<CTupletChunkData>();
    // On tablature the base is 9/16 of the spacing, half the usual: a spacing of 256 gives 144 +
    // 72 = 216.
    const int b = s.unit * 9 / 16;
    EXPECT_EQ(tuplet->GetEndExtension(s.unit), b + b / 2);
    CLongChunk* segment = tuplet->GetSegment(0);
    CScreenItem* item = s.Build(0, kX0);
    ASSERT_NE(item, nullptr);
    const auto expected = [&](CScoreDrawer& d) {
        // With a single segment the virtual ends coincide with the item's edges, so nothing is
        // added for lengths before or after.
        d.DrawTupletBracket(item->left, 0x8801000, item->left, item->right, item->right, 0x8801000, "3", 0, true, false);
    };
    {
        Surface screen(s.lineStaff.get());
        segment->Draw(&screen.d, item, 0, 0);
        EXPECT_TRUE(screen.Calls().empty()) << "not the active staff";
    }
    ExpectSameDrawing(
        s.lineStaff.get(), "greyed on screen", [&](CScoreDrawer& d) { segment->Draw(&d, item, DRAW_FULL_STRENGTH, 0); },
        DRAW_FULL_STRENGTH | DRAW_HIDDEN, -1, expected);
    {
        Surface paper(s.lineStaff.get());
        paper.d.DetachDC();
        // The surface is attached again with its last argument true, which marks printing. Full
        // strength, enough to show the bracket on screen, then draws nothing.
        paper.d.Attach(&paper.dc, false, true);
        segment->Draw(&paper.d, item, DRAW_FULL_STRENGTH, 0);
        EXPECT_TRUE(paper.Calls().empty()) << "printed";
    }
    app.SetBool(PROP_TAB_PRINT_NOTE_VALUES, true);
    // With note values printed the bracket needs no full-strength flag and is drawn without the
    // hidden one, by the same primitive as before.
    ExpectSameDrawing(
        s.lineStaff.get(), "note values printed", [&](CScoreDrawer& d) { segment->Draw(&d, item, 0, 0); }, 0, -1, expected);
    // The application properties are a local of this test, so they are withdrawn before it ends.
    SetApplicationProperties(nullptr);
}

}  // namespace trill_draw_test

// Where glissandi and two-chord tremolos lie and what their segments draw: the geometry the
// records compute from their notes and stems, and the primitives each segment calls, recorded on
// one surface and compared with the expected calls recorded on a second.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"

#include "GlissTremoloFixture.h"
#include "../elements/RecordingSurface.h"
#include "platform/gdi/RecordingDC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gliss_tremolo_draw_test {

namespace {

using namespace gt_fixture;

constexpr int kWidth = 6300;

// The pools and the line staff outlive the score: elements hand their records back.
struct Scene {
    explicit Scene(const Layout& layout)
    {
        items.Grow(1000);
        points.Grow(1000);
        doc = std::make_unique<Document>(layout);
        // After a failed load the line staff stays null and the unit 0, so callers check
        // doc->loaded before using the rest.
        if (!doc->loaded) return;
        lineStaff = std::make_unique<CLineStaff>(doc->Staff(0), nullptr, &items, &points, nullptr, nullptr);
        for (int j = 0; j < doc->Grid()->GetSystemCount(); ++j) lineStaff->AddMeasure(doc->Measure(j));
        unit = lineStaff->GetLineSpacing();
    }
    ~Scene() { doc.reset(); }
    // The segment's item with the bar's left edge at x0.
    CScreenItem* Item(CLongChunk* segment, int x0)
    {
        std::vector<DWORD> list;
        segment->BuildMeasureItems(&items, x0, unit, list, 0);
        // A segment is expected to give exactly one item for its bar; none or several is answered
        // with null, which the tests treat as a failure.
        if (list.size() != 1) return nullptr;
        CScreenItem* item = items.Get(static_cast<int>(list[0]));
        // BuildMeasureItems is not handed the line staff, so the item is tied to it here, before
        // anything is drawn with it.
        item->lineStaff = lineStaff.get();
        return item;
    }

    // Members are destroyed in reverse order, so the document, declared last, goes before the
    // pools and the line staff even without the reset above. Keep it below them.
    CScreenItemPool items;
    CLinkPointPool points;
    std::unique_ptr<CLineStaff> lineStaff;
    std::unique_ptr<Document> doc;
    int unit = 0;
};

using Surface = recorded_draw::BasicSurface<false>;

using recorded_draw::DrawFn;

void ExpectSameDrawing(const Scene& scene, const std::string& name, const DrawFn& element, const DrawFn& expected)
{
    Surface actual(scene.lineStaff.get()), wanted(scene.lineStaff.get());
    element(actual.d);
    expected(wanted.d);
    // Two surfaces with no calls would compare equal, so an element that draws nothing has to be
    // caught first. The depth checks below make sure each pen and brush it pushed was popped
    // again.
    EXPECT_FALSE(actual.Calls().empty()) << name;
    EXPECT_EQ(actual.Calls(), wanted.Calls()) << name;
    EXPECT_EQ(actual.d.PenDepth(), 0u) << name;
    EXPECT_EQ(actual.d.BrushDepth(), 0u) << name;
}

// Turns a note position into the finer unit of 256 per step and goes one step down: 0x88004
// becomes 0x8800400 - 0x100 = 0x8800300. The arithmetic is unsigned, where wrapping is well
// defined.
int FineBelow(int position) { return static_cast<int>(static_cast<DWORD>(position) * 256u - 256u); }

} // namespace

TEST(GlissTremoloDraw, GlissandoRunsBesideTheStemsByHeadSideAndIsCutPerBar)
{
    // The glissando starts at note `from` of chord 0 (bar 0) and ends at note `to` of chord 1; a
    // second above the lowest note puts the upper head right of an up stem.
    struct Case {
        const char* name;
        std::vector<int> fromChord;
        size_t from;
        std::vector<int> toChord;
        size_t to;
        int toBar;
        double startRatio, endRatio;
    };
    // The ratios are distances from the stem in line spacings. On the side where the head lies the
    // line keeps 1.3 away to clear it, on the other side 0.3. A head left of its stem therefore
    // gives 0.3 at the start and 1.3 at the end, and a head on the right swaps the two.
    const Case cases[] = {
        {"heads left of both stems", {0x88004}, 0, {0x88006}, 0, 1, 0.3, 1.3},
        {"heads right of both stems", {0x88004, 0x88005}, 1, {0x88001, 0x88002}, 1, 1, 1.3, 0.3},
        {"one bar", {0x88004}, 0, {0x88002}, 0, 0, 0.3, 1.3},
    };
    for (const Case& c : cases) {
        Layout l;
        l.chords = {{0, 0, 0x1000, c.fromChord}, {0, c.toBar, 0x5000, c.toChord}};
        l.glissandi = {{0, c.from, 1, c.to}};
        Scene scene(l);
        ASSERT_TRUE(scene.doc->loaded) << c.name;
        CGlissChunkData* gliss = scene.doc->Gliss();
        ASSERT_NE(gliss, nullptr) << c.name;
        EXPECT_EQ(gliss->GetStartSideRatio(), c.startRatio) << c.name;
        EXPECT_EQ(gliss->GetEndSideRatio(), c.endRatio) << c.name;
        const int a = scene.doc->Stem(0, 0)->GetX(-1);
        // In the one-bar case the second chord is the second stem of bar 0, otherwise the first
        // stem of bar 1.
        const int b = scene.doc->Stem(c.toBar, c.toBar == 0 ? 1 : 0)->GetX(-1);
        const int s = scene.unit;
        const int fineA = FineBelow(c.fromChord[c.from]);
        const int fineB = FineBelow(c.toChord[c.to]);
        ASSERT_EQ(gliss->GetSegmentCount(), c.toBar + 1) << c.name;
        // Across the barline the length is what remains of the first bar plus the way into the
        // second. With a = 1000 and b = 2000 that is 6300 - 1000 + 2000 = 7300.
        const int total = c.toBar == 0 ? b - a : kWidth - a + b;
        EXPECT_EQ(gliss->GetTotalLength(), total) << c.name;
        // Each bar on a line of its own, at its own x origin: every piece draws the whole line in
        // its frame, clipped to its bar.
        const int origins[] = {10000, 3000};
        for (int k = 0; k < gliss->GetSegmentCount(); ++k) {
            CLongChunk* segment = gliss->GetSegment(k);
            CScreenItem* item = scene.Item(segment, origins[k]);
            ASSERT_NE(item, nullptr) << c.name;
            EXPECT_EQ(item->top, 0x801000) << c.name;
            EXPECT_EQ(item->bottom, 0x801100) << c.name;
            // In the second bar's frame the line starts left of the origin by the part already
            // covered. With a = 1000 and b = 2000, piece 0 spans 11000 to 18300 and piece 1 spans
            // -2300 to 5000 before the ratios are taken off: both 7300 long, so the slope stays
            // the same in both bars.
            const int lineStart = (k == 0 ? origins[0] + a : origins[1] - (kWidth - a)) + static_cast<int>(s * c.startRatio);
            const int lineEnd = (k == 0 ? origins[0] + a + total : origins[1] + b) - static_cast<int>(s * c.endRatio);
            ExpectSameDrawing(
                scene, std::string(c.name) + " piece " + std::to_string(k), [&](CScoreDrawer& d) { segment->Draw(&d, item, 0, 0); },
                [&](CScoreDrawer& d) { d.DrawGlissando(lineStart, fineA, lineEnd, fineB, item->left, item->right); });
        }
    }
}

TEST(GlissTremoloDraw, TremoloStrokesRunBetweenTheStemTips)
{
    struct Case {
        const char* name;
        int height;        // of both stems
        int strokes;
        bool upward;       // the strokes stack up from 187 above a down stem's tip
    };
    const Case cases[] = {
        {"down stems, three strokes", -1792, 3, true},
        {"up stems, one stroke", 1792, 1, false},
    };
    for (const Case& c : cases) {
        Layout l;
        l.chords = {{0, 0, 0x1000, {0x88000, 0x88002, 0x88004}, c.height}, {0, 0, 0x5000, {0x88002}, c.height}};
        l.tremolos = {{0, 1, c.strokes}};
        Scene scene(l);
        ASSERT_TRUE(scene.doc->loaded) << c.name;
        CLongTremoloChunkData* tremolo = scene.doc->Tremolo();
        ASSERT_NE(tremolo, nullptr) << c.name;
        ASSERT_EQ(tremolo->GetSegmentCount(), 1) << c.name;
        const int a = scene.doc->Stem(0, 0)->GetX(-1);
        const int b = scene.doc->Stem(0, 1)->GetX(-1);
        // A down stem is measured from the lowest note and an up stem from the highest, which is
        // why the first chord has three notes. The height 1792 is 0x700, so the tips are 0x87FF900
        // and 0x8800B00. The second chord has one note, so both branches start from it.
        const int tip1 = c.height < 0 ? 0x8800000 + c.height : 0x8800400 + c.height;
        const int tip2 = c.height < 0 ? 0x8800200 + c.height : 0x8800200 + c.height;
        EXPECT_EQ(tremolo->GetFirstTip(), tip1) << c.name;
        EXPECT_EQ(tremolo->GetSecondTip(), tip2) << c.name;
        EXPECT_EQ(tremolo->GetTotalLength(), b - a) << c.name;
        EXPECT_EQ(tremolo->IsFirstStemDown(), c.upward) << c.name;
        CLongChunk* segment = tremolo->GetSegment(0);
        CScreenItem* item = scene.Item(segment, 10000);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->left, 10000 + a) << c.name;
        EXPECT_EQ(item->right, 10000 + b) << c.name;
        ExpectSameDrawing(
            scene, c.name, [&](CScoreDrawer& d) { segment->Draw(&d, item, DRAW_SELECTED, 0); },
            [&](CScoreDrawer& d) {
                // A selected element has its color pushed around the strokes, so the expected
                // calls need the same push and pop in the same order.
                d.PushElementColor(DRAW_SELECTED, 0, 0);
                d.DrawLongTremolo(c.strokes, b - a, tip2 - tip1, 10000 + a, 10000 + a, 10000 + b, tip1, c.upward);
                d.PopElementColor(1);
            });
    }
}

TEST(GlissTremoloDraw, HidingOneStemHidesTheTremolo)
{
    Layout l;
    l.chords = {{0, 0, 0x1000, {0x88004}}, {0, 1, 0x1000, {0x88004}}};
    l.tremolos = {{0, 1, 2}};
    // The pass with -1 hides neither stem and shows that the tremolo is visible by default; the
    // next two hide one stem each.
    for (int hidden = -1; hidden < 2; ++hidden) {
        if (hidden >= 0) l.chords[static_cast<size_t>(hidden)].hidden = true;
        // Hiding is part of the layout the file is written from, so each pass loads a document of
        // its own.
        Document doc(l);
        ASSERT_TRUE(doc.loaded);
        CLongTremoloChunkData* tremolo = doc.Tremolo();
        ASSERT_NE(tremolo, nullptr);
        EXPECT_EQ(tremolo->IsHidden() != 0, hidden >= 0) << hidden;
        ASSERT_EQ(tremolo->GetSegmentCount(), 2);
        EXPECT_EQ(tremolo->GetSegment(1)->IsHidden(), hidden >= 0) << hidden;
        // The tremolo's own flag stays clear: it is hidden because of its stem, and its record
        // does not take that over.
        EXPECT_FALSE(tremolo->GetStoredHidden());
        // Both flags are cleared so that the next pass hides one stem alone.
        l.chords[0].hidden = l.chords[1].hidden = false;
    }
}

}  // namespace gliss_tremolo_draw_test

// Slur and tie geometry: the slur's item and curve, the tie's shape from its notes (heights, ends,
// insets) and its arcs on one line and over a line break, and the recorded drawing calls.
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"

#include "ArcFixture.h"
#include "../elements/RecordingSurface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace arc_draw_test {

namespace {

using namespace arc_fixture;

constexpr int kSpacing = 609;   // the fixture's staff space

// Line staves over chosen bars of the fixture's staff, with the segments' items built on them.
struct Lines {
    explicit Lines(Document& d) : doc(d)
    {
        items.Grow(1000);
        points.Grow(1000);
    }
    // The segments forget the items before the pool goes.
    ~Lines()
    {
        for (int index : built)
            if (CScreenItem* item = items.Get(index); item && item->pool) item->Detach();
    }
    // A line holding the bars, each at x0 = the widths of the bars before it on the line.
    CLineStaff* AddLine(const std::vector<int>& bars)
    {
        lines.push_back(std::make_unique<CLineStaff>(doc.Staff(), nullptr, &items, &points, nullptr, nullptr));
        CLineStaff* line = lines.back().get();
        for (int bar : bars) line->AddMeasure(doc.Measure(bar));
        return line;
    }
    // The segment's item on the line (x0: its bar's left edge on the line).
    CScreenItem* Build(CLongChunk* segment, CLineStaff* line, int x0)
    {
        std::vector<DWORD> list;
        segment->BuildMeasureItems(&items, x0, line->GetLineSpacing(), list, 0);
        if (list.empty()) return nullptr;
        for (DWORD index : list) built.push_back(static_cast<int>(index));
        CScreenItem* item = items.Get(static_cast<int>(list.front()));
        item->lineStaff = line;
        return item;
    }

    Document& doc;
    CScreenItemPool items;
    CLinkPointPool points;
    std::vector<std::unique_ptr<CLineStaff>> lines;
    std::vector<int> built;
};

// With line spacing 609 the item starts 342 right of the start anchor and ends 171 right of the
// end anchor; a piece in a middle bar spans its bar.
TEST(SlurDraw, ItemRunsFromTheStartExtensionToTheEndExtension)
{
    Document d(3, {Slur{0, 0x1000, 2, 0x6000}});
    ASSERT_TRUE(d.loaded);
    CSlurChunkData* slur = d.Slur(0);
    ASSERT_EQ(slur->GetSegmentCount(), 3);
    EXPECT_EQ(slur->GetStartExtension(kSpacing), -342);
    EXPECT_EQ(slur->GetEndExtension(kSpacing), 171);
    Lines lines(d);
    CLineStaff* line = lines.AddLine({0, 1, 2});
    ASSERT_EQ(line->GetLineSpacing(), kSpacing);
    const int startX = 300 + 750;    // 0x1000 of 6000
    const int endX = 300 + 4500;     // 0x6000 of 6000
    CScreenItem* first = lines.Build(slur->GetSegment(0), line, 0);
    CScreenItem* middle = lines.Build(slur->GetSegment(1), line, 6300);
    CScreenItem* last = lines.Build(slur->GetSegment(2), line, 12600);
    ASSERT_TRUE(first && middle && last);
    EXPECT_EQ(first->left, startX + 342);
    EXPECT_EQ(first->right, 6300);
    EXPECT_EQ(middle->left, 6300);
    EXPECT_EQ(middle->right, 12600);
    EXPECT_EQ(last->left, 12600);
    EXPECT_EQ(last->right, 12600 + endX + 171);
    EXPECT_EQ(slur->GetPoint(3).x, 2 * 6300 + endX - startX);
    // Every piece draws the same curve: from the drawn start to the drawn end.
    for (CScreenItem* item : {first, middle, last}) {
        const auto curve = dynamic_cast<CSlurChunk*>(item->element)->ComputeCurve(*item);
        EXPECT_EQ(curve[0].x, startX + 342);
        EXPECT_EQ(curve[3].x, 12600 + endX + 171);
        EXPECT_EQ(curve[1].x, startX + 342 + 600);
        EXPECT_EQ(curve[1].y, 0x8800A00 + 375);
    }
}

// Middle points that would cross meet at their average, inside the curve's ends.
TEST(SlurDraw, CrossingMiddlePointsMeetAtTheirAverage)
{
    Slur shortSlur{0, 0x1000, 0, 0x2000};
    shortSlur.points[1] = {500, 400};
    shortSlur.points[2] = {500, 400};
    Document d(1, {shortSlur});
    ASSERT_TRUE(d.loaded);
    Lines lines(d);
    CLineStaff* line = lines.AddLine({0});
    CScreenItem* item = lines.Build(d.Slur(0)->GetSegment(0), line, 0);
    ASSERT_NE(item, nullptr);
    const auto curve = dynamic_cast<CSlurChunk*>(item->element)->ComputeCurve(*item);
    const int x0 = 1050 + 342;
    const int x3 = 300 + 1500 + 171;
    EXPECT_EQ(curve[0].x, x0);
    EXPECT_EQ(curve[3].x, x3);
    ASSERT_GT(x0 + 500, x3 - 500);
    EXPECT_EQ(curve[1].x, ((x0 + 500) + (x3 - 500)) / 2);
    EXPECT_EQ(curve[2].x, curve[1].x);
}

TEST(TieDraw, HeightFollowsTheLengthInLineSpacings)
{
    CTieChunkData tie(1);
    const int s = 600;
    struct Case {
        int length;
        int height;
    };
    const Case cases[] = {{s - 1, 48}, {s, 128}, {4 * s - 1, 128}, {4 * s, 256}, {8 * s, 256}, {8 * s + 1, 512}, {16 * s, 512}, {16 * s + 1, 768}};
    for (const Case& c : cases) {
        tie.SetProperty(CTieChunkData::PROPERTY_BELOW, 0);
        EXPECT_EQ(tie.ArcHeight(s, c.length), c.height) << c.length;
        tie.SetProperty(CTieChunkData::PROPERTY_BELOW, 1);
        EXPECT_EQ(tie.ArcHeight(s, c.length), -c.height) << c.length;
    }
    EXPECT_EQ(CTieChunkData::ArcInset(3001), 1000);
}

// The shape from the notes: ends 288 beside the notes on the tie's side, handles a third of the
// length, insets by the heads' sides.
TEST(TieDraw, ShapeFollowsTheNotes)
{
    for (const BYTE below : {BYTE{1}, BYTE{0}}) {
        SCOPED_TRACE(int{below});
        Tie tie{0, 0, 0, 1};
        tie.below = below;
        Document d(1, {}, {tie}, 0x88006);
        ASSERT_TRUE(d.loaded);
        CTieChunkData* t = d.Tie(0);
        ASSERT_NE(t, nullptr);
        const int length = t->GetPoint(3).x;
        EXPECT_EQ(length, d.Stem(0, 1)->GetX(-1) - d.Stem(0, 0)->GetX(-1));
        const int side = below ? -288 : 288;
        EXPECT_EQ(t->GetPoint(0).y, 0x8800600 + side);
        EXPECT_EQ(t->GetPoint(3).y, 0x8800600 + side);
        EXPECT_EQ(t->GetPoint(1).x, length / 3);
        EXPECT_EQ(t->GetPoint(1).y, t->ArcHeight(kSpacing, length));
        EXPECT_EQ(t->GetPoint(1).y < 0, below != 0);
        // Heads left of their stem lines (stems up): start 0.2, end 1.2 spacings in.
        EXPECT_EQ(d.Note(0, 0)->GetSide(), 1);
        EXPECT_DOUBLE_EQ(t->GetStartInset(), 0.2);
        EXPECT_DOUBLE_EQ(t->GetEndInset(), 1.2);
        d.Note(0, 0)->SetSide(0);
        d.Note(0, 1)->SetSide(0);
        t->RecomputeShape();
        EXPECT_DOUBLE_EQ(t->GetStartInset(), 1.2);
        EXPECT_DOUBLE_EQ(t->GetEndInset(), 0.2);
    }
}

// On one line the tie is one arc from stem to stem, inset at both ends; over a line break it is
// two whole arcs, the first running to the line's end, the second starting half a spacing before
// its bar's content.
TEST(TieDraw, OneArcOnALineTwoOverALineBreak)
{
    Document d(2, {}, {Tie{0, 1, 1, 1}});
    ASSERT_TRUE(d.loaded);
    CTieChunkData* tie = d.Tie(0);
    ASSERT_EQ(tie->GetSegmentCount(), 2);
    const int fromX = d.Stem(0, 1)->GetX(-1);
    const int toX = d.Stem(1, 1)->GetX(-1);
    const int y = 0x8800400 - 288;
    {
        Lines lines(d);
        CLineStaff* line = lines.AddLine({0, 1});
        CScreenItem* a = lines.Build(tie->GetSegment(0), line, 0);
        CScreenItem* b = lines.Build(tie->GetSegment(1), line, 6300);
        ASSERT_TRUE(a && b);
        const int length = 6300 + toX - fromX;
        const int x0 = fromX + static_cast<int>(kSpacing * 0.2);
        const int x3 = 6300 + toX - static_cast<int>(kSpacing * 1.2);
        for (CScreenItem* item : {a, b}) {
            const auto curve = dynamic_cast<CTieChunk*>(item->element)->ComputeCurve(*item);
            EXPECT_EQ(curve[0].x, x0);
            EXPECT_EQ(curve[3].x, x3);
            EXPECT_EQ(curve[0].y, y);
            EXPECT_EQ(curve[1].x, x0 + length / 3);
            EXPECT_EQ(curve[1].y, y + tie->ArcHeight(kSpacing, length));
        }
    }
    {
        Lines lines(d);
        CLineStaff* first = lines.AddLine({0});
        CLineStaff* second = lines.AddLine({1});
        CScreenItem* a = lines.Build(tie->GetSegment(0), first, 0);
        CScreenItem* b = lines.Build(tie->GetSegment(1), second, 0);
        ASSERT_TRUE(a && b);
        const auto one = dynamic_cast<CTieChunk*>(a->element)->ComputeCurve(*a);
        EXPECT_EQ(one[0].x, fromX + static_cast<int>(kSpacing * 0.2));
        EXPECT_EQ(one[3].x, 6300);   // continued: no inset at the line's end
        EXPECT_EQ(one[1].x, one[0].x + (6300 - fromX) / 3);
        EXPECT_EQ(one[1].y, y + tie->ArcHeight(kSpacing, 6300 - fromX));
        const auto two = dynamic_cast<CTieChunk*>(b->element)->ComputeCurve(*b);
        const int start = 300 - kSpacing / 2;   // half a spacing before the bar's content
        EXPECT_EQ(two[0].x, start);
        EXPECT_EQ(two[3].x, toX - static_cast<int>(kSpacing * 1.2));
        const int length = toX - start;
        EXPECT_EQ(two[1].x, start + length / 3);
        EXPECT_EQ(two[2].x, two[3].x - length / 3);
        EXPECT_EQ(two[1].y, y + tie->ArcHeight(kSpacing, length));
    }
}

using Surface = recorded_draw::BasicSurface<false>;

// Each piece draws through the arc primitive in the element's colour: the computed curve clipped
// to its item (a selected slur in the highlight colour), and the stacks come back as they were.
TEST(ArcDraw, DrawsTheCurveThroughTheArcPrimitive)
{
    Document d(2, {Slur{0, 0x1000, 1, 0x2000}}, {Tie{0, 1, 1, 0}});
    ASSERT_TRUE(d.loaded);
    Lines lines(d);
    CLineStaff* line = lines.AddLine({0, 1});
    d.Slur(0)->Select();
    for (CLongChunkData* record : {d.Record(0), d.Record(1)}) {
        for (int k = 0; k < record->GetSegmentCount(); ++k) {
            SCOPED_TRACE(k);
            CScreenItem* item = lines.Build(record->GetSegment(k), line, 6300 * k);
            ASSERT_NE(item, nullptr);
            std::array<POINT, 4> curve{};
            int flags = 0;
            if (auto* slur = dynamic_cast<CSlurChunk*>(item->element)) {
                curve = slur->ComputeCurve(*item);
                flags = 0xA;
            } else {
                curve = dynamic_cast<CTieChunk*>(item->element)->ComputeCurve(*item);
            }
            Surface actual(line), wanted(line);
            item->element->Draw(&actual.d, item, 0, 0);
            wanted.d.PushElementColor(flags, record->GetVoice(), 0);
            wanted.d.DrawSlur(curve, item->left, item->right);
            wanted.d.PopElementColor(1);
            EXPECT_FALSE(actual.Calls().empty());
            EXPECT_EQ(actual.Calls(), wanted.Calls());
            EXPECT_EQ(actual.d.PenDepth(), 0u);
            EXPECT_EQ(actual.d.BrushDepth(), 0u);
        }
    }
}

} // namespace

}  // namespace arc_draw_test

// Drawing of long pedal lines: each segment calls the pedal primitive with its virtual start and
// end, the line and hook heights and, for kind 8, the x of every middle step of its bar. Checked on
// a recording device context against the primitive called directly with the expected values.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"

#include "PedalOssiaFixture.h"
#include "tests/render/draw/DrawTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace long_pedal_draw_test {

namespace {

using namespace pedal_fixture;

constexpr int kOffset = 5000;   // x of the bar on its line
constexpr int kTop = 1000;

const CScorePage* PageKey() { return reinterpret_cast<const CScorePage*>(uintptr_t{0x1000}); }
const CLineStaff* StaffKey() { return reinterpret_cast<const CLineStaff*>(uintptr_t{0x2000}); }

struct Canvas {
    Canvas() : d(nullptr)
    {
        d.Reset(4);
        d.AddPageFrame(PageKey(), 40000, 40000, 0, kTop, 0, 0, 0, 0, false);
        d.AddStaffFrame(1, StaffKey(), 0, 0, 8, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        d.Attach(&dc, false, false);
        d.SetCurrentLineStaff(StaffKey());
        d.UseStaffOrigin();
        dc.ClearCalls();
    }
    ~Canvas() { d.DetachDC(); }
    CRecordingDC dc;
    CScoreDrawer d;
};

std::vector<GdiCall> DrawSegment(Document& doc, int segment, DWORD flags = 0)
{
    CLongChunk* piece = doc.Pedal()->GetSegment(segment);
    std::vector<DWORD> list;
    piece->BuildMeasureItems(&doc.score.GetScreenItemPool(), kOffset, 0, list, 0);
    Canvas canvas;
    for (DWORD index : list) piece->Draw(&canvas.d, doc.score.GetScreenItemPool().Get(static_cast<int>(index)), flags, 0);
    EXPECT_EQ(canvas.d.PenDepth(), 0u);
    return canvas.dc.GetCalls();
}

std::vector<GdiCall> Expected(int colorFlags, const std::function<void(CScoreDrawer&)>& draw)
{
    Canvas canvas;
    canvas.d.PushElementColor(colorFlags, -1, 0);
    draw(canvas.d);
    canvas.d.PopElementColor(1);
    return canvas.dc.GetCalls();
}

std::string Describe(const std::vector<GdiCall>& calls)
{
    std::string out;
    for (const GdiCall& c : calls) out += c.ToString(true) + "\n";
    return out;
}

// x of a position in a bar: inset 300, content 6000.
constexpr int X(int position) { return 300 + 6000 * position / 32768; }

TEST(LongPedalDraw, SegmentsCallThePedalPrimitiveWithTheirMiddleSteps)
{
    constexpr int kBase = 0x87ff000;
    constexpr int kHookEnd = 0x87ff000 + 2304;
    // Steps in bar 0 at 0x1000 (first) and 0x6000, bar 1 at 0x2000 (last); a fourth step, where
    // given, in bar 0 at 0x4000.
    const auto layout = [](int kind, bool fourSteps) {
        Layout l;
        l.bars = 2;
        l.pedals = {{500, {601, 602, 603}, kind}};
        l.steps = {{601, 0, 0x1000, 500}, {602, 0, 0x6000, 500}, {603, 1, 0x2000, 500}};
        if (fourSteps) {
            l.pedals[0].steps.push_back(604);
            l.steps.push_back({604, 0, 0x4000, 500});
        }
        return l;
    };
    // Bar 0: from the first step to the bar's end; bar 1 from its start to the last step.
    const int left0 = kOffset + X(0x1000);
    const int right0 = kOffset + 6300;
    const int after0 = X(0x2000);
    const int left1 = kOffset;
    const int right1 = kOffset + X(0x2000);
    const int before1 = 6300 - X(0x1000);
    const struct {
        const char* name;
        int kind;
        bool fourSteps;
        int segment;
        DWORD flags;
        bool select;
        std::function<void(CScoreDrawer&)> expected;
        int colorFlags;
    } cases[] = {
        {"kind 7 draws no notches", 7, true, 0, 0, false,
         [&](CScoreDrawer& d) { d.DrawPedalLine(left0, left0, right0, right0 + after0, kBase, kHookEnd); }, 0},
        {"kind 8: one notch per middle step", 8, true, 0, 0, false,
         [&](CScoreDrawer& d) {
             d.DrawPedalLineWithChanges(left0, left0, right0, right0 + after0, kBase, kHookEnd,
                                        {X(0x4000) - X(0x1000), X(0x6000) - X(0x1000)});
         },
         0},
        {"kind 8: the last bar holds only the last step", 8, false, 1, 0, false,
         [&](CScoreDrawer& d) { d.DrawPedalLineWithChanges(left1 - before1, left1, right1, right1, kBase, kHookEnd, {}); }, 0},
        {"a selected record draws selected", 8, false, 0, 0, true,
         [&](CScoreDrawer& d) {
             d.DrawPedalLineWithChanges(left0, left0, right0, right0 + after0, kBase, kHookEnd, {X(0x6000) - X(0x1000)});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc(layout(c.kind, c.fourSteps));
        ASSERT_TRUE(doc.loaded);
        ASSERT_EQ(doc.Pedal()->GetSegmentCount(), 2);
        if (c.select) doc.Pedal()->Select();
        const std::vector<GdiCall> got = DrawSegment(doc, c.segment, c.flags);
        const std::vector<GdiCall> want = Expected(c.colorFlags, c.expected);
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(Describe(got), Describe(want));
    }
}

TEST(LongPedalDraw, ItemsAndLinkPointsOfTheSteps)
{
    Layout l;
    l.pedals = {{500, {601, 602, 603}, 8, 0x87fe000, 2000}};
    l.steps = {{601, 0, 0x1000, 500}, {602, 0, 0x6000, 500}, {603, 1, 0x2000, 500}};
    CLinkPointPool pool;   // outlives the steps that register their points in it
    Document doc(l);
    ASSERT_TRUE(doc.loaded);
    CLongChunk* piece = doc.Pedal()->GetSegment(0);
    std::vector<DWORD> items;
    piece->BuildMeasureItems(&doc.score.GetScreenItemPool(), kOffset, 0, items, 0);
    ASSERT_EQ(items.size(), 1u);
    CScreenItem* item = doc.score.GetScreenItemPool().Get(static_cast<int>(items[0]));
    EXPECT_EQ(item->left, kOffset + X(0x1000));
    EXPECT_EQ(item->right, kOffset + 6300);
    EXPECT_EQ(item->value, kOffset + X(0x1000));
    EXPECT_EQ(std::min(item->top, item->bottom), 0x87fe000);
    EXPECT_EQ(std::max(item->top, item->bottom), 0x87fe000 + 2000);

    std::vector<DWORD> points;
    piece->BuildItemLinkPoints(&pool, points, item);
    struct Point {
        int x, position, layer, kind;
    };
    // The first step's two points, then the middle step's one.
    const Point want[] = {{kOffset + X(0x1000), 0x87fe000, 3, 3},
                          {kOffset + X(0x1000), 0x87fe000 + 2000, 3, 5},
                          {kOffset + X(0x6000), 0x87fe000 + 1000, 2, 1}};
    ASSERT_EQ(points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CLinkPoint* p = pool.Get(static_cast<int>(points[i]));
        EXPECT_EQ(p->x, want[i].x);
        EXPECT_EQ(p->position, want[i].position);
        EXPECT_EQ(p->layer, want[i].layer);
        EXPECT_EQ(p->kind, want[i].kind);
        EXPECT_TRUE(p->flags & 2);
    }
    // A middle step's point moves only the step: line and hooks stay.
    auto* middle = doc.Pedal()->GetStep(1);
    middle->DragStepPoint(*pool.Get(static_cast<int>(points[2])), kOffset + X(0x6000), 0x8800000, nullptr);
    EXPECT_EQ(doc.Pedal()->GetBasePitch(), 0x87fe000);
    EXPECT_EQ(doc.Pedal()->GetMainProperty(), 2000);
    // The hook point of the first step sets the hook length; its line point moves the line.
    auto* first = doc.Pedal()->GetStep(0);
    first->DragStepPoint(*pool.Get(static_cast<int>(points[1])), kOffset + X(0x1000), 0x87fe000 + 3000, nullptr);
    EXPECT_EQ(doc.Pedal()->GetMainProperty(), 3000);
    first->DragStepPoint(*pool.Get(static_cast<int>(points[0])), kOffset + X(0x1000), 0x87fd000, nullptr);
    EXPECT_EQ(doc.Pedal()->GetBasePitch(), 0x87fd000);
}

TEST(LongPedalDraw, ToolIdsAndMatching)
{
    for (int kind : {7, 8}) {
        SCOPED_TRACE(kind);
        Layout l;
        l.pedals = {{500, {601, 602}, kind}};
        l.steps = {{601, 0, 0x1000, 500}, {602, 1, 0x1000, 500}};
        Document doc(l);
        ASSERT_TRUE(doc.loaded);
        const CLongChunk* piece = doc.Pedal()->GetSegment(0);
        EXPECT_EQ(piece->GetToolId(), kind == 7 ? 16535u : 16534u);
        EXPECT_TRUE(piece->MatchesTool(0, 99, 1));
        EXPECT_TRUE(piece->MatchesTool(TOOL_FLAG_PALETTE, 16535, 0));
        EXPECT_EQ(piece->MatchesTool(TOOL_FLAG_TOOL, 16534, 0), kind == 8);
        EXPECT_TRUE(piece->MatchesTool(TOOL_FLAG_ALL, 99, 0));
        EXPECT_TRUE(piece->MatchesTool(TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, 0));
        EXPECT_FALSE(piece->MatchesTool(TOOL_FLAG_TOOL, 99, 0));
    }
}

} // namespace

}  // namespace long_pedal_draw_test

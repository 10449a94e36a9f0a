// Screen items, link points, handle drags and drawing of tempo-change lines, crescendo lines and
// hairpins: every segment draws its slice of one element whose ends come from the anchors.
#include "DynamicsFixture.h"
#include "../elements/RecordingSurface.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "platform/gdi/RecordingDC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace dynamics_draw_test {

namespace {

using namespace dyn_fixture;

// The tests build records from a Document, lay their segments out on a hand-made line staff, and
// check the item bounds, link points, drags and recorded drawing calls. Line stands in for the
// real page layout: it puts bar j at x = j * kWidth, asks a segment for its screen item there and
// remembers what was made so that it can be detached later. Drawing is checked by recording the
// segment and the expected primitive on two surfaces and comparing the calls. A segment's item has
// to be made before its link points or its drawing can be asked for.
constexpr int kWidth = 6300;

// The pools outlive the score: its elements give their items back.
struct Pools {
    CScreenItemPool items;
    CLinkPointPool points;
};

// A line staff over the bars of the staff; each segment gets its item at its bar's x on the line.
struct Line {
    // The spacing is read only after the bars of the staff have been added, and the tests derive
    // the end extension from it.
    Line(Pools& pools, const Document& d)
        : items(pools.items), points(pools.points), staff(d.Staff(), nullptr, &items, &points, nullptr, nullptr)
    {
        for (int j = 0; j < d.Staff()->GetMeasureCount(); ++j) staff.AddMeasure(d.Measure(j));
        spacing = staff.GetLineSpacing();
    }
    // The elements and the line staff forget the items and points made here.
    ~Line()
    {
        for (const DWORD p : madePoints) points.Get(static_cast<int>(p))->Detach();
        for (const DWORD i : madeItems) items.Get(static_cast<int>(i))->Detach();
    }
    // The whole list is appended to madePoints, so the caller passes an empty one; indices left
    // from an earlier call would be noted, and later detached, twice.
    void Points(CLongChunk* segment, CScreenItem* item, std::vector<DWORD>& list)
    {
        segment->BuildItemLinkPoints(&points, list, item);
        madePoints.insert(madePoints.end(), list.begin(), list.end());
    }
    CScreenItem* Item(CLongChunk* segment, int bar)
    {
        std::vector<DWORD> list;
        segment->BuildMeasureItems(&items, bar * kWidth, spacing, list, 0);
        // The indices are noted before the count is checked, so the destructor also detaches the
        // items of a segment that made none or several and for which null is returned.
        madeItems.insert(madeItems.end(), list.begin(), list.end());
        if (list.size() != 1) return nullptr;
        CScreenItem* item = items.Get(static_cast<int>(list[0]));
        // The item was not made by the line staff, so its link to the staff is set by hand here.
        item->lineStaff = &staff;
        return item;
    }
    // The pool references must be declared before staff: members are initialised in declaration
    // order, and the staff's initialiser takes the addresses of the pools through them.
    CScreenItemPool& items;
    CLinkPointPool& points;
    CLineStaff staff;
    int spacing = 0;
    std::vector<DWORD> madeItems, madePoints;
};

using Surface = recorded_draw::Surface;

using recorded_draw::DrawFn;

// What the segment draws equals what the expected primitive draws inside the element colour.
void ExpectSameDrawing(const Line& line, CLongChunk* segment, CScreenItem* item, DWORD flags, int voice, const DrawFn& expected)
{
    // Both surfaces are set up on the same line staff, so a difference in the calls comes from the
    // segment. The expected primitive is wrapped in the element colour by hand, which makes the
    // flags and the voice part of the comparison.
    Surface actual(&line.staff), wanted(&line.staff);
    segment->Draw(&actual.d, item, flags, 0);
    wanted.d.PushElementColor(static_cast<int>(flags), voice, 0);
    expected(wanted.d);
    wanted.d.PopElementColor(1);
    EXPECT_EQ(actual.Calls(), wanted.Calls());
    // A segment has to leave the pen stack as it found it, or its pen would carry over to what is
    // drawn next.
    EXPECT_EQ(actual.d.PenDepth(), 0u);
}

// An anchor's x counts from its own bar, so the bar's offset is added: x 500 in bar 1 becomes 6300
// + 500 = 6800.
int AnchorX(const CLongChunkEnd* anchor, int bar) { return bar * kWidth + anchor->GetX(); }

TEST(DynamicsDraw, ItemsSpanTheSegmentsAndTheEndExtension)
{
    // The order of these locals matters. They are destroyed in reverse, so Line detaches its items
    // and points first, then the score goes, and the pools go last.
    Pools pools;
    Document d(2, {{kAcc, AccelerandoFields(0x8801000, 3, 100, 150), 0, 0x1000, 1, 0x6000},
                   {kCre, CrescendoFields(-1, 1, 0x8800200, 50, 105), 0, 0x1000, 1, 0x6000},
                   {kDyn, HairpinFields(-1, 1, 0x8801300, 50, 105, 600), 0, 0x1000, 1, 0x6000}});
    ASSERT_TRUE(d.loaded);
    Line line(pools, d);
    ASSERT_GT(line.spacing, 0);
    // The element reaches past its end anchor by nine eighths of the line spacing in integer
    // arithmetic; a spacing of 16 would give 18. Only the segment that holds the end anchor gets
    // this addition, while the first one stops at the bar's edge.
    const int extension = line.spacing * 9 / 8;
    for (int i = 0; i < 3; ++i) {
        CLongChunkData* record = d.Record(i);
        SCOPED_TRACE(i);
        ASSERT_EQ(record->GetSegmentCount(), 2);
        const int pitch = record->GetBasePitch();
        // A hairpin's item covers its opening of 600 to both sides of the base pitch. The word
        // lines use fixed margins instead, 256 on one side and 512 on the other.
        const int top = i == 2 ? pitch - 600 : pitch - 256;
        const int bottom = i == 2 ? pitch + 600 : pitch + 512;
        const CScreenItem* first = line.Item(record->GetSegment(0), 0);
        const CScreenItem* last = line.Item(record->GetSegment(1), 1);
        ASSERT_TRUE(first && last);
        EXPECT_EQ(first->left, AnchorX(record->GetStartAnchor(), 0));
        EXPECT_EQ(first->right, kWidth);
        EXPECT_EQ(last->left, kWidth);
        EXPECT_EQ(last->right, AnchorX(record->GetEndAnchor(), 1) + extension);
        EXPECT_EQ(first->top, top);
        EXPECT_EQ(first->bottom, bottom);
        EXPECT_EQ(first->value, first->left);
    }
}

TEST(DynamicsDraw, HairpinLinkPointsStandAtTheClosedEndAndTheArmTips)
{
    struct Point {
        int kind;
        int x;
        int position;
        int extension;
        bool operator==(const Point&) const = default;
    };
    constexpr int kPitch = 0x8801300;
    constexpr int kOpening = 600;
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // Kind 1 runs in a single bar, so one segment carries both ends. Kind 2 runs over two
        // bars, so the points have to be shared out between two segments.
        const int bars = kind == 1 ? 1 : 2;
        Pools pools;
        Document d(bars, {{kDyn, HairpinFields(-1, kind, kPitch, 50, 105, kOpening), 0, 0x1000, bars - 1, 0x6000}});
        ASSERT_TRUE(d.loaded);
        Line line(pools, d);
        const int extension = line.spacing * 9 / 8;
        CLongChunkData* record = d.Record();
        const int startX = AnchorX(record->GetStartAnchor(), 0);
        const int endX = AnchorX(record->GetEndAnchor(), bars - 1) + extension;
        std::vector<std::vector<Point>> made;
        for (int i = 0; i < record->GetSegmentCount(); ++i) {
            std::vector<DWORD> list;
            CScreenItem* item = line.Item(record->GetSegment(i), i);
            ASSERT_NE(item, nullptr);
            line.Points(record->GetSegment(i), item, list);
            made.emplace_back();
            for (const DWORD p : list) {
                const CLinkPoint* point = line.points.Get(static_cast<int>(p));
                EXPECT_EQ(point->layer, 3);
                EXPECT_EQ(point->flags & 2, 2u);
                made.back().push_back({point->kind, point->x, point->position, point->extension});
            }
        }
        // Kind 1 is closed at the start and open at the end, kind 2 the reverse. The arm tips
        // stand 600 above and below the base pitch, and the points at the end carry the extension
        // both in x and in their own field. The arm kinds 25, 26, 41 and 42 contain bit 8 and the
        // closed-end kinds 5 and 6 contain bit 4, the two bits that the drag test passes as shape
        // and height.
        const std::vector<std::vector<Point>> expected =
            kind == 1 ? std::vector<std::vector<Point>>{{{5, startX, kPitch, 0},
                                                         {26, endX, kPitch + kOpening, extension},
                                                         {42, endX, kPitch - kOpening, extension}}}
                      : std::vector<std::vector<Point>>{{{25, startX, kPitch + kOpening, 0}, {41, startX, kPitch - kOpening, 0}},
                                                        {{6, endX, kPitch, extension}}};
        EXPECT_EQ(made, expected);
    }
}

TEST(DynamicsDraw, DraggingTheArmsSetsTheOpeningAtLeast128)
{
    struct Case {
        const char* name;
        int kind;
        int pitch;
        int opening;
        int basePitch;
    };
    constexpr int kPitch = 0x8801300;
    // The opening is the distance from the drop pitch to the base pitch on either side, with 128
    // as the least: 900 above gives 900, 700 below gives 700, and 100 gives 128. With both bits
    // set the distance is taken from the old base, giving 300; if the base moved first, the
    // distance would be 0 and the opening 128. Height alone leaves the opening at the 512 the
    // hairpin was made with.
    const Case cases[] = {
        {"shape above", 8, kPitch + 900, 900, kPitch},
        {"shape below", 8, kPitch - 700, 700, kPitch},
        {"shape near the base", 8, kPitch + 100, 128, kPitch},
        {"shape on the base", 8, kPitch, 128, kPitch},
        {"shape and height: measured before the move", 8 | 4, kPitch + 300, 300, kPitch + 300},
        {"height only", 4, kPitch + 300, 512, kPitch + 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pools pools;
        Document d(1, {{kDyn, HairpinFields(-1, 1, kPitch, 50, 105, 512), 0, 0x1000, 0, 0x6000}});
        ASSERT_TRUE(d.loaded);
        auto* segment = dynamic_cast<CHarpinChunk*>(d.Record()->GetFirstSegment());
        ASSERT_NE(segment, nullptr);
        const std::vector<BYTE> before = d.Save();
        CLinkPoint point;
        point.kind = c.kind;
        // The drag records into a transaction that the caller opens and closes, so a single Undo
        // has to bring back both the opening and the base pitch.
        d.t.Begin(0);
        segment->DragHandle(point, 0, c.pitch, &d.t);
        d.t.End();
        EXPECT_EQ(d.Record()->GetMainProperty(), c.opening);
        EXPECT_EQ(d.Record()->GetBasePitch(), c.basePitch);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
    }
}

// Every slice draws the one wedge from the start anchor to the end anchor plus the extension.
TEST(DynamicsDraw, HairpinSlicesDrawOneWedge)
{
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        Pools pools;
        Document d(3, {{kDyn, HairpinFields(2, kind, 0x8801300, 50, 105, 600), 0, 0x1000, 2, 0x6000}});
        ASSERT_TRUE(d.loaded);
        Line line(pools, d);
        CLongChunkData* record = d.Record();
        ASSERT_EQ(record->GetSegmentCount(), 3);
        const int start = AnchorX(record->GetStartAnchor(), 0);
        const int end = AnchorX(record->GetEndAnchor(), 2) + line.spacing * 9 / 8;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            CScreenItem* item = line.Item(record->GetSegment(i), i);
            ASSERT_NE(item, nullptr);
            ExpectSameDrawing(line, record->GetSegment(i), item, 0, 2, [&](CScoreDrawer& drawer) {
                // A slice passes the ends of the whole wedge and only its own left and right as
                // limits. Passing its own edges as the ends would make the wedge start afresh in
                // each bar.
                drawer.DrawHairpin(start, item->left, item->right, end, kind == 1, 0x8801300 + 600, 0x8801300 - 600);
            });
        }
    }
}

TEST(DynamicsDraw, WordLinesPassTheElementsEndsAndDrawTheWordOnTheFirstSegmentOnly)
{
    struct Case {
        const char* name;
        DWORD tag;
        std::vector<BYTE> fields;
        DWORD flags;
    };
    const Case cases[] = {
        {"ritenuto", kAcc, AccelerandoFields(0x8801000, 9, 100, 50), 0},
        {"accelerando with dashes", kAcc, AccelerandoFields(0x8801000, 3, 100, 150), 0x1000},
        {"accelerando text", kAcc, AccelerandoFields(0x87FF000, 3, 100, 150, "stretto"), 0x2000},
        {"decrescendo word", kCre, CrescendoFields(1, 2, 0x8801000, 105, 50), 0},
        {"crescendo word with dashes", kCre, CrescendoFields(-1, 1, 0x8801000, 50, 105), 0x1000},
        {"crescendo text", kCre, CrescendoFields(-1, 1, 0x8801000, 50, 105, "cresc. poco"), 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pools pools;
        Document d(3, {{c.tag, c.fields, 0, 0x1000, 2, 0x6000}});
        ASSERT_TRUE(d.loaded);
        Line line(pools, d);
        CLongChunkData* record = d.Record();
        ASSERT_EQ(record->GetSegmentCount(), 3);
        const int start = AnchorX(record->GetStartAnchor(), 0);
        const int end = AnchorX(record->GetEndAnchor(), 2) + line.spacing * 9 / 8;
        const int pitch = record->GetBasePitch();
        // Either of the two bits asks for dashes, so 0x1000 and 0x2000 both count.
        const bool dashes = (c.flags & 0x3000) != 0;
        const CString text = record->GetUncommonName();
        const auto* acc = dynamic_cast<const CAccelerandoChunkData*>(record);
        const auto* cre = dynamic_cast<const CCrescendoChunkData*>(record);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            CScreenItem* item = line.Item(record->GetSegment(i), i);
            ASSERT_NE(item, nullptr);
            const int flags = static_cast<int>(c.flags);
            ExpectSameDrawing(line, record->GetSegment(i), item, c.flags, record->GetVoice(), [&](CScoreDrawer& drawer) {
                // A text of the record's own takes the place of the word chosen by kind. The
                // item's left is passed twice, once as the place of the word and once as the left
                // limit of the slice. The last branch may use cre unchecked, because the table
                // holds only tempo and crescendo records and acc is null there.
                if (acc && !text.IsEmpty()) drawer.DrawTempoChangeTextLine(item->left, pitch, text, flags, dashes, start, item->left, item->right, end);
                else if (acc) drawer.DrawTempoChangeLine(item->left, pitch, acc->GetKind(), flags, dashes, start, item->left, item->right, end);
                else if (!text.IsEmpty()) drawer.DrawHairpinTextLine(item->left, pitch, text, flags, dashes, start, item->left, item->right, end);
                else drawer.DrawHairpinWordLine(item->left, pitch, cre->GetKind() == 1, flags, dashes, start, item->left, item->right, end);
            });
            // Without dashes only the first segment draws anything.
            if (!dashes && i > 0) {
                // The comparison above runs the same drawer on both sides, so it cannot show that
                // the word is left out. This looks at the calls themselves: in bars 1 and 2 none
                // may put out text.
                Surface s(&line.staff);
                record->GetSegment(i)->Draw(&s.d, item, c.flags, 0);
                for (const std::string& call : s.Calls()) EXPECT_EQ(call.find("TextOut"), std::string::npos) << call;
            }
        }
    }
}

TEST(DynamicsDraw, ToolIdsAndLabelsFollowTheKind)
{
    struct Case {
        DWORD tag;
        int kind;
        UINT tool;
    };
    const Case cases[] = {{kAcc, 3, 16527}, {kAcc, 4, 16552}, {kAcc, 9, 16526}, {kCre, 1, 16506},
                          {kCre, 2, 16507}, {kDyn, 1, 16504}, {kDyn, 2, 16505}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        Pools pools;
        Document d(1, {});
        // The record is put together by hand to choose its kind: first the data, then both anchors
        // under ids of their own, then Rebuild, after which the first segment is asked for.
        ASSERT_TRUE(CreateLongChunkData(d.Staff(), c.tag, 800, c.kind));
        CLongChunkData* record = d.Staff()->FindLongChunkData(800);
        ASSERT_TRUE(CreateLongChunkEnd(record, d.Measure(0), record->GetStartAnchorTag(), 801, 0x1000));
        ASSERT_TRUE(CreateLongChunkEnd(record, d.Measure(0), record->GetEndAnchorTag(), 802, 0x2000));
        d.Rebuild();
        CLongChunk* segment = record->GetFirstSegment();
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->GetToolId(), c.tool);
        EXPECT_TRUE(segment->MatchesTool(TOOL_FLAG_PALETTE, c.tool, 0));
        EXPECT_TRUE(segment->MatchesTool(TOOL_FLAG_PALETTE, 0, 0));
        // In the palette mode a segment answers to its own tool id and to 0, but not to another
        // id.
        EXPECT_FALSE(segment->MatchesTool(TOOL_FLAG_PALETTE, 16500, 0));
        EXPECT_TRUE(segment->MatchesTool(0, 1, 1));
        // This flag matches crescendo lines and hairpins but not tempo changes.
        EXPECT_EQ(segment->MatchesTool(0x400, 1, 0), c.tag != kAcc);
        EXPECT_TRUE(segment->MatchesTool(TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, 0));
        EXPECT_FALSE(segment->MatchesTool(TOOL_FLAG_TOOL, 0, 0));
    }
}

}  // namespace

}  // namespace dynamics_draw_test

// Spanning elements in a loaded score: their segments per bar, marks, anchor moves, deletion and
// re-attachment with undo and redo, paste offsets, and the value atoms.
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "undo/core/PasteAssociationsMap.h"

#include "LongChunkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace long_chunk_edit_test {

namespace {

using span_fixture::Document;
using span_fixture::Element;

// Exercises elements that run from a start anchor to an end anchor, on small scores built in
// memory. A test loads a score, acts on the record, an anchor or a segment, then compares segment
// geometry, anchor placement or the bytes of a whole save. Edits under test that go through the
// history are undone, and most of them must give back the earlier bytes exactly. Calls given a
// null transaction change the score directly, which lets a test prepare a state without recording
// it. The bar sizes here must agree with those the fixture sets, because the expected x values are
// worked out from them.
constexpr int kWidth = 6300;
constexpr int kLeft = 300;
constexpr int kContent = 6000;

// x of a position in a bar: content left + position / 32768 of the content width.
int XOf(int position) { return static_cast<int>(kLeft + static_cast<double>(position) / 32768 * kContent); }

// One segment reduced to comparable values, so that a mismatch covers bar, geometry and both
// outside lengths in a single equality. The two lengths measure how much of the element lies
// before and after this segment.
struct SegmentView {
    int bar;
    int xBegin;
    int xEnd;
    int before;
    int after;
    bool operator==(const SegmentView&) const = default;
};

// Lists the segments in the record's own order, so a comparison also checks that they run from the
// first bar to the last. The bar is the measure's index in staff 0, which means the record must
// belong to that staff.
std::vector<SegmentView> Segments(const Document& d, const CLongChunkData* record)
{
    std::vector<SegmentView> v;
    for (int i = 0; i < record->GetSegmentCount(); ++i) {
        const CLongChunk* s = record->GetSegment(i);
        v.push_back({d.Staff()->IndexOfMeasure(s->GetMeasure()), s->GetXBegin(), s->GetXEnd(), s->GetRawLengthBefore(),
                     s->GetRawLengthAfter()});
    }
    return v;
}

// Compares the whole list of segments, so a surplus or missing one fails as well as wrong
// geometry. Bars 1 and 2 of an element over three bars show the middle case: that segment fills
// its bar from 0 to the full width, inset included.
TEST(LongChunkSegments, OnePerBarWithTheirGeometry)
{
    struct Case {
        const char* name;
        Element element;
        std::vector<SegmentView> expected;
    };
    // With a content width of 6000 these are a = 300 + 750 = 1050, b = 300 + 4500 = 4800 and c =
    // 300 + 1500 = 1800.
    const int a = XOf(0x1000), b = XOf(0x6000), c = XOf(0x2000);
    // For three bars the first segment has 6300 + 1800 = 8100 after it, the middle one 6300 - 4800
    // = 1500 before and 1800 after, and the last 1500 + 6300 = 7800 before. When the end lies in
    // an earlier bar than the start, the segments run on to the last bar of the staff but still
    // stop at the end anchor's x, 1800.
    const Case cases[] = {
        {"one bar", {{0, 0x1000}, {0, 0x6000}}, {{0, a, b, 0, 0}}},
        {"three bars", {{0, 0x6000}, {2, 0x2000}},
         {{0, b, kWidth, 0, kWidth + c}, {1, 0, kWidth, kWidth - b, c}, {2, 0, c, kWidth - b + kWidth, 0}}},
        {"end before start: to the staff's end", {{1, 0x1000}, {0, 0x2000}},
         {{1, a, kWidth, 0, c}, {2, 0, c, kWidth - a, 0}}},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.name);
        Document d(1, 3, {c0.element});
        ASSERT_TRUE(d.loaded);
        EXPECT_EQ(Segments(d, d.Record()), c0.expected);
        // The segments stand at 0x7FFF and never reach the file.
        for (int i = 0; i < d.Record()->GetSegmentCount(); ++i) EXPECT_EQ(d.Record()->GetSegment(i)->GetPosition(), 0x7FFF);
    }
}

TEST(LongChunkSegments, RebuildKeepsIdsAndDropsTheBarThatLeft)
{
    Document d(1, 3, {{{0, 0x1000}, {2, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    CLongChunkData* record = d.Record();
    ASSERT_EQ(record->GetSegmentCount(), 3);
    // Ids are kept by value because a rebuild may replace or destroy segment objects; comparing
    // ids afterwards shows whether a bar kept its segment.
    const DWORD first = record->GetSegment(0)->GetId();
    const DWORD middle = record->GetSegment(1)->GetId();
    const std::vector<BYTE> saved = d.Save();
    // End anchor one bar to the left, directly.
    record->GetEndAnchor()->ChangeMeasure(nullptr, d.Measure(1));
    // Moving the anchor without a transaction is followed by an explicit rebuild, so the new bar
    // range of 0 to 1 is in force before the count is read.
    record->BuildSegments();
    ASSERT_EQ(record->GetSegmentCount(), 2);
    EXPECT_EQ(record->GetSegment(0)->GetId(), first);
    EXPECT_EQ(record->GetSegment(1)->GetId(), middle);
    // Segments stand in the measures as chunks, so a dropped one must leave the measure's list as
    // well as the record's.
    for (int k = 0; k < d.Measure(2)->GetChunkCount(); ++k) EXPECT_FALSE(d.Measure(2)->GetChunk(k)->IsLongChunk());
    EXPECT_NE(d.Save(), saved);   // the anchor moved; segments themselves are never written
}

TEST(LongChunkSegments, NoneWithoutBothAnchors)
{
    Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    CLongChunkData* record = d.Record();
    ASSERT_EQ(record->GetSegmentCount(), 2);
    // Without a counter existing segments are reused, new bars get none.
    CLongChunkEnd* end = record->GetEndAnchor();
    // RemoveChunk hands over ownership and reset destroys the anchor at once, so the local pointer
    // must not be used after this line. The record has to forget the anchor too, which the next
    // check confirms.
    d.Measure(1)->RemoveChunk(end).reset();
    EXPECT_EQ(record->GetEndAnchor(), nullptr);
    record->BuildSegments();
    // One remaining anchor gives no range to cover, so the rebuild removes the existing segments
    // instead of leaving the last known ones.
    EXPECT_EQ(record->GetSegmentCount(), 0);
    for (int k = 0; k < d.Measure(0)->GetChunkCount(); ++k) EXPECT_FALSE(d.Measure(0)->GetChunk(k)->IsLongChunk());
}

TEST(LongChunkSegments, LinkPointsAtTheEndsOnly)
{
    // With one bar a single segment carries both end points; with three the middle segment must
    // add none, and the points come from different segments.
    for (const int bars : {1, 3}) {
        SCOPED_TRACE(bars);
        CScreenItemPool items;   // before the score: its elements give their items back
        CLinkPointPool points;
        Document d(1, 3, {{{0, 0x1000}, {bars - 1, 0x6000}}});
        ASSERT_TRUE(d.loaded);
        auto* data = d.Data();
        // Different extensions for the two ends make a swapped value visible in the point checks.
        data->startExtension = 40;
        data->endExtension = 70;
        std::vector<std::pair<int, int>> made;   // kind, x
        for (int i = 0; i < data->GetSegmentCount(); ++i) {
            CLongChunk* s = data->GetSegment(i);
            std::vector<DWORD> itemList, pointList;
            // The origin 1000 * i is an arbitrary bar position for segment i, chosen apart from
            // the real bar width. For three bars the end point is therefore expected at 2000 +
            // 4800 = 6800.
            s->BuildMeasureItems(&items, 1000 * i, 0, itemList, 0);
            ASSERT_EQ(itemList.size(), 1u);
            // The points are built from the segment's screen item, so the item has to be made
            // first and looked up in the pool by its index.
            s->BuildItemLinkPoints(&points, pointList, items.Get(static_cast<int>(itemList[0])));
            for (DWORD p : pointList) {
                const CLinkPoint* point = points.Get(static_cast<int>(p));
                EXPECT_EQ(point->layer, 3);
                EXPECT_EQ(point->flags & 2, 2u);
                EXPECT_EQ(point->position, data->pitch);
                EXPECT_EQ(point->extension, point->kind == 5 ? 40 : 70);
                made.emplace_back(point->kind, point->x);
            }
        }
        const int last = data->GetSegmentCount() - 1;
        const std::vector<std::pair<int, int>> expected = {{5, XOf(0x1000)}, {6, 1000 * last + XOf(0x6000)}};
        // Comparing the full list in order proves that there is one start point followed by one
        // end point, and that the extension is kept apart from x.
        EXPECT_EQ(made, expected);
    }
}

TEST(LongChunkSegments, ALaidOutLineGivesTheSegmentsItemsAndEndPoints)
{
    Document d(1, 3, {{{0, 0x1000}, {2, 0x6000}}});
    ASSERT_TRUE(d.loaded);
    // The full layout decides where the bars stand, so the expected values below are read from the
    // laid-out measures and anchors and not from the fixed bar width.
    d.score.Recalc(nullptr);
    ASSERT_GT(d.score.GetPageCount(), 0);
    CPageLine* line = d.score.GetPage(0)->GetLine(0);
    ASSERT_NE(line, nullptr);
    CLineStaff* staff = line->GetLineStaff(0);
    ASSERT_NE(staff, nullptr);
    // Screen items come before link points, since an element's points are derived from its items.
    staff->BuildScreenItems(false);
    staff->BuildLinkPoints();
    CLongChunkData* record = d.Record();
    ASSERT_EQ(record->GetSegmentCount(), 3);
    // Each segment one item from the bar's x on the line plus x begin to plus x end.
    for (int i = 0; i < 3; ++i) {
        const CLongChunk* s = record->GetSegment(i);
        ASSERT_EQ(s->GetScreenItems().size(), 1u) << i;
        const CScreenItem* item = d.score.GetScreenItemPool().Get(static_cast<int>(s->GetScreenItems()[0]));
        const int x0 = s->GetMeasure()->GetLineX();
        EXPECT_EQ(item->left, x0 + s->GetXBegin()) << i;
        EXPECT_EQ(item->right, x0 + s->GetXEnd()) << i;
    }
    // The end points stand at the anchors' x on the line.
    std::vector<std::pair<int, int>> points;   // kind, x
    for (const int index : staff->GetLinkPoints()) {
        const CLinkPoint* point = d.score.GetLinkPointPool().Get(index);
        // Other elements on the line may have link points as well, so the list is narrowed to
        // those owned by a segment.
        if (point && dynamic_cast<const CLongChunk*>(point->element)) points.emplace_back(point->kind, point->x);
    }
    std::sort(points.begin(), points.end());   // the line staff lists items by area
    const CLongChunkEnd* start = record->GetStartAnchor();
    const CLongChunkEnd* end = record->GetEndAnchor();
    const std::vector<std::pair<int, int>> expected = {{5, start->GetMeasure()->GetLineX() + start->GetX()},
                                                       {6, end->GetMeasure()->GetLineX() + end->GetX()}};
    EXPECT_EQ(points, expected);
}

// A mark set on the record or on either anchor reaches the other two, and so does clearing it. The
// table then checks what MarkSelected makes of selections, starting from an unmarked element in
// each case.
TEST(LongChunkMarks, RecordAndAnchorsMarkTogether)
{
    Document d(1, 3, {{{0, 0x1000}, {1, 0x2000}}, {{2, 0x1000}, {2, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    CLongChunkData* record = d.Record(0);
    CLongChunkEnd* start = record->GetStartAnchor();
    CLongChunkEnd* end = record->GetEndAnchor();

    record->SetMarked(1);
    EXPECT_TRUE(start->IsMarked() && end->IsMarked());
    end->SetMarked(0);
    EXPECT_FALSE(record->IsMarked() || start->IsMarked() || end->IsMarked());
    start->SetMarked(1);
    EXPECT_TRUE(record->IsMarked() && end->IsMarked());

    struct Case {
        const char* name;
        bool selected;
        int wholeBar;   // -1: none
        bool anchorMarked;
        bool marked;
    };
    // The element covers bars 0 and 1, so selecting bar 2 as a whole must leave it unmarked, while
    // either bar holding an anchor is enough.
    const Case cases[] = {
        {"nothing", false, -1, false, false},
        {"record selected", true, -1, false, true},
        {"start measure selected as a whole", false, 0, false, true},
        {"end measure selected as a whole", false, 1, false, true},
        {"other measure selected as a whole", false, 2, false, false},
        {"an anchor marked", false, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing through the record also clears both anchors, and the measures are deselected
        // next, so nothing carries over from the preceding case.
        record->SetMarked(0);
        for (int j = 0; j < 3; ++j) d.Measure(j)->DeselectWhole();
        if (c.selected) record->Select();
        else record->Deselect();
        if (c.wholeBar >= 0) d.Measure(c.wholeBar)->SelectWhole();
        // The qualified call bypasses the anchor's own SetMarked, which would pass the mark on to
        // the record. Only the end anchor is marked here, leaving MarkSelected to find it and
        // spread it to the record and the start anchor.
        if (c.anchorMarked) end->CMeasureChunk::SetMarked(1);
        record->MarkSelected();
        EXPECT_EQ(record->IsMarked() != 0, c.marked);
        EXPECT_EQ(start->IsMarked() != 0, c.marked);
    }

    // A record without anchors stays unmarked even when selected.
    CLongChunkData* other = d.Record(1);
    // Both anchors are destroyed as the returned owners are reset; the record itself stays listed
    // by the staff and can still be selected.
    d.Measure(2)->RemoveChunk(other->GetStartAnchor()).reset();
    d.Measure(2)->RemoveChunk(other->GetEndAnchor()).reset();
    other->Select();
    other->MarkSelected();
    EXPECT_FALSE(other->IsMarked());
}

TEST(LongChunkMarks, SelectIfVoice)
{
    struct Case {
        const char* name;
        int voice;
        std::vector<int> voices;
        bool marked;
    };
    // A record with voice -1 is marked by a list with at least one voice, whichever it is, but not
    // by an empty list. With a voice of its own, that voice must be in the list.
    const Case cases[] = {
        {"no voice, any list", -1, {2}, true},
        {"no voice, empty list", -1, {}, false},
        {"voice listed", 1, {0, 1}, true},
        {"voice not listed", 1, {0, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(1, 1, {{{0, 0x1000}, {0, 0x2000}}});
        ASSERT_TRUE(d.loaded);
        d.Data()->voice = c.voice;
        d.Record()->SelectIfVoice(c.voices.data(), static_cast<int>(c.voices.size()));
        EXPECT_EQ(d.Record()->IsMarked() != 0, c.marked);
        // The mark is cleared first, otherwise the anchor's check could pass on the mark left by
        // the record's call.
        d.Record()->SetMarked(0);
        // The anchor marks only for its own voice (never for -1), which reaches the record.
        d.Record()->GetStartAnchor()->SelectIfVoice(c.voices.data(), static_cast<int>(c.voices.size()));
        EXPECT_EQ(d.Record()->IsMarked() != 0, c.marked && c.voice != -1);
    }
}

// A line staff over the given bars of staff 0 (the pools must outlive it).
struct Line {
    Line(const Document& d, const std::vector<int>& bars) : staff(d.Staff(), nullptr, &items, &points, nullptr, nullptr)
    {
        for (int j : bars) staff.AddMeasure(d.Measure(j));
    }
    // Declaration order matters: the pools are constructed before the staff that receives their
    // addresses, and destroyed after it.
    CScreenItemPool items;
    CLinkPointPool points;
    CLineStaff staff;
};

// Where an anchor stands, as bar index and position together, so a carry into another bar and its
// remainder are compared at once.
struct Placement {
    int bar;
    int position;
    bool operator==(const Placement&) const = default;
};

Placement Of(const Document& d, const CLongChunkEnd* anchor)
{
    return {d.Staff()->IndexOfMeasure(anchor->GetMeasure()), anchor->GetPosition()};
}

TEST(LongChunkAnchorMoves, LinePositionCarriesOneMeasureAndKeepsTheOrder)
{
    // A bar spans 0x8000 positions. Going back, -1 becomes 0x8000 - 1 = 0x7FFF in the previous
    // bar; going forward, 0x8001 becomes 1 in the next. 0x10001 is two bars plus 1, yet it also
    // lands in the next bar at 1. Without a neighbour on the line the raw value is kept. The order
    // limits use the other anchor: a start sent to 0x7000 stops at 0x6000 - 1, an end sent to
    // 0x800 at 0x1000 + 1.
    struct Case {
        const char* name;
        std::vector<int> line;
        bool moveEnd;
        int position;
        Placement expected;
    };
    // The element runs from bar 1 at 0x1000 to bar 1 at 0x6000.
    const Case cases[] = {
        {"-1 into the previous measure at 0x7FFF", {0, 1, 2}, false, -1, {0, 0x7FFF}},
        {"-1 in the line's first measure stays in it", {1, 2}, false, -1, {1, -1}},
        {"0x10001 into the next measure at 1", {0, 1, 2}, true, 0x10001, {2, 1}},
        {"0x8001 into the next measure at 1", {0, 1, 2}, true, 0x8001, {2, 1}},
        {"past the end in the line's last measure stays", {0, 1}, true, 0x9000, {1, 0x9000}},
        {"start pushed past the end stops one unit before", {0, 1, 2}, false, 0x7000, {1, 0x5FFF}},
        {"end pulled before the start stops one unit after", {0, 1, 2}, true, 0x800, {1, 0x1001}},
        {"inside the measure", {0, 1, 2}, false, 0x3000, {1, 0x3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(1, 3, {{{1, 0x1000}, {1, 0x6000}}});
        ASSERT_TRUE(d.loaded);
        // The neighbours are hidden before the bytes are taken, so that entering one has to show
        // it and undo is compared with the hidden state.
        d.Measure(0)->SetVisible(false);
        d.Measure(2)->SetVisible(false);
        const std::vector<BYTE> before = d.Save();
        Line line(d, c.line);
        CLongChunkEnd* anchor = c.moveEnd ? d.Record()->GetEndAnchor() : d.Record()->GetStartAnchor();
        d.t.Begin(0);
        anchor->ChangeLinePosition(&line.staff, c.position, &d.t);
        d.t.End();
        EXPECT_EQ(Of(d, anchor), c.expected);
        EXPECT_TRUE(anchor->GetMeasure()->IsVisible());   // a hidden measure entered is shown
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
    }
}

TEST(LongChunkAnchorMoves, NoPreviousMeasureGivesZero)
{
    Document d(1, 2, {{{0, 0x1000}, {1, 0x6000}}});
    ASSERT_TRUE(d.loaded);
    Line line(d, {1});   // bar 0 is not on the line, so it is not its first measure either
    CLongChunkEnd* start = d.Record()->GetStartAnchor();
    // Unlike the line's first measure, which keeps a negative position, a measure that is not on
    // the line and has no predecessor puts the anchor at 0.
    start->ChangeLinePosition(&line.staff, -5, nullptr);
    EXPECT_EQ(Of(d, start), (Placement{0, 0}));
}

TEST(LongChunkAnchorMoves, XOnTheLineAndTheDefaultDrag)
{
    Document d(1, 3, {{{0, 0x1000}, {2, 0x6000}}});
    ASSERT_TRUE(d.loaded);
    Line line(d, {0, 1, 2});
    CLongChunkEnd* start = d.Record()->GetStartAnchor();
    // In bar 0 the position is (1800 - 300) / 6000 * 32768 = 8192.
    start->ChangeX(1800, &line.staff, nullptr);
    EXPECT_EQ(Of(d, start), (Placement{0, 8192}));
    EXPECT_EQ(d.Record()->GetSegment(0)->GetXBegin(), 1800);   // the segments follow

    CLongChunkEnd* end = d.Record()->GetEndAnchor();
    // The bars stand side by side on this line, so 14400 lies 1800 into bar 2 and gives 8192
    // again, this time counted from that bar.
    end->ChangeX(2 * kWidth + 1800, &line.staff, nullptr);
    EXPECT_EQ(Of(d, end), (Placement{2, 8192}));

    // Not on the line: nothing moves.
    Line other(d, {1});
    start->ChangeX(100, &other.staff, nullptr);
    EXPECT_EQ(Of(d, start), (Placement{0, 8192}));

    // Dragging the end point (kind 6: end and height) moves the end anchor to x less the extension.
    CLinkPoint point;
    point.kind = 6;
    point.extension = 300;
    // DragPoint takes no line staff of its own, so the point has to name the line on which x is
    // measured.
    point.lineStaff = &line.staff;
    // Taken after the direct moves above, so undo must return to the end at 8192 and not to the
    // position in the loaded file.
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(0);
    // x is 12600 + 4800 + 300 = 17700. Less the extension of 300 it is 4800 into bar 2, which is
    // position 0x6000. The third argument becomes the pitch.
    d.Record()->GetLastSegment()->DragPoint(point, 2 * kWidth + 4800 + 300, 0x8800a00, &d.t);
    d.t.End();
    EXPECT_EQ(Of(d, end), (Placement{2, 0x6000}));
    EXPECT_EQ(d.Data()->pitch, 0x8800a00);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    // One undo takes back both halves of the drag, the anchor move and the height.
    EXPECT_EQ(d.Data()->pitch, 0x8800400);
}

TEST(LongChunkDelete, WithHistoryUndoRedo)
{
    struct Case {
        const char* name;
        bool throughAnchor;
        BYTE hidden;
    };
    const Case cases[] = {{"record", false, 0}, {"through the end anchor", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e{{0, 0x1000}, {1, 0x2000}};
        e.hidden = c.hidden;
        Document d(1, 2, {e});
        ASSERT_TRUE(d.loaded);
        // Voice and pitch are set before the bytes are taken, so the checks after undo show that a
        // deleted record comes back with its own values and not with defaults.
        d.Data()->voice = 2;
        d.Data()->pitch = 0x8800600;
        const DWORD id = d.Record()->GetId();
        const DWORD startId = d.Record()->GetStartAnchor()->GetId();
        const std::vector<BYTE> before = d.Save();
        d.t.Begin(0);
        // Deleting through an anchor must remove the same things as deleting the record: the
        // record, both anchors and the segments in the two bars.
        const bool deleted = c.throughAnchor ? d.Record()->GetEndAnchor()->Delete(&d.t) : d.Record()->Delete(&d.t, 0);
        d.t.End();
        EXPECT_TRUE(deleted);
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
        // The count takes in segments as well as anchors, so a segment left behind in the bar
        // would fail here.
        EXPECT_EQ(d.Measure(0)->GetChunkCount(), 0);
        EXPECT_EQ(d.Measure(1)->GetChunkCount(), 0);
        const std::vector<BYTE> after = d.Save();
        // The second round starts from the state that redo left, which shows that a redone
        // deletion can be undone again. Record and anchors are looked up afresh after each undo,
        // because pointers from before the deletion may no longer be valid.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(d.Save(), before);
            ASSERT_NE(d.Data(), nullptr);
            EXPECT_EQ(d.Record()->GetId(), id);
            EXPECT_EQ(d.Record()->GetStartAnchor()->GetId(), startId);
            EXPECT_EQ(d.Data()->voice, 2);
            EXPECT_EQ(d.Data()->pitch, 0x8800600);
            // The restored anchor must be tied to the restored record; equal ids and bytes alone
            // would not show that link.
            EXPECT_EQ(d.Record()->GetStartAnchor()->GetData(), d.Record());
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(d.Save(), after);
        }
    }
}

TEST(LongChunkDelete, WithoutHistoryAndWithoutRecord)
{
    Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    // Without a transaction the deletion takes effect at once and must still clear the bar of
    // anchors and segments.
    EXPECT_TRUE(d.Record()->Delete(nullptr, 0));
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_EQ(d.Measure(0)->GetChunkCount(), 0);
    // This anchor was never tied to a record, so there is nothing to delete and the call answers
    // false.
    CLongChunkEnd lone(test_span::kStartTag, 5);
    EXPECT_FALSE(lone.Delete(&d.t));
}

TEST(LongChunkDelete, ChangeHiddenOpensItsActionAndStoresTheFlag)
{
    Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    const std::vector<BYTE> before = d.Save();
    // No Begin or End surrounds the call: it has to open and close an action by itself, or there
    // would be nothing for Undo to take back.
    d.Record()->ChangeHidden(&d.t, true);
    EXPECT_EQ(d.history.GetUndoLabelId(), 44115u);
    EXPECT_TRUE(d.Record()->IsHidden());
    ASSERT_TRUE(d.history.Undo());
    EXPECT_FALSE(d.Record()->IsHidden());
    EXPECT_EQ(d.Save(), before);
}

TEST(LongChunkReattach, AnchorsOnOtherStaves)
{
    struct Case {
        const char* name;
        int startStaff;
        int endStaff;
        int records0;   // records of each staff afterwards
        int records1;
    };
    // The record is listed by staff 0 throughout. Anchors on two staves leave no single staff to
    // hold it, so it goes; anchors together on staff 1 give that staff a record in its place.
    const Case cases[] = {
        {"both on the record's staff: nothing", 0, 0, 1, 0},
        {"two staves: deleted", 0, 1, 0, 0},
        {"both on the other staff: a record there takes over", 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e{{0, 0x1000, c.startStaff}, {1, 0x2000, c.endStaff}};
        e.hidden = 1;
        Document d(2, 2, {e});
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> before = d.Save();
        d.t.Begin(0);
        d.Record()->ReattachToStaff(&d.t);
        d.t.End();
        EXPECT_EQ(d.Staff(0)->GetSpanningCount(), c.records0);
        EXPECT_EQ(d.Staff(1)->GetSpanningCount(), c.records1);
        if (c.records1 == 1) {
            // The record on staff 1 is looked up anew, and its anchors must be the ones in that
            // staff's measures, with their positions unchanged.
            CLongChunkData* moved = d.Record(0, 1);
            ASSERT_NE(moved->GetStartAnchor(), nullptr);
            ASSERT_NE(moved->GetEndAnchor(), nullptr);
            EXPECT_EQ(moved->GetStartAnchor()->GetMeasure(), d.Measure(0, 1));
            EXPECT_EQ(moved->GetEndAnchor()->GetPosition(), 0x2000);
            EXPECT_EQ(moved->GetStaff(), d.Staff(1));
        }
        // The case with nothing to do records no action, so there is nothing to undo and the bytes
        // must simply be unchanged.
        if (d.history.GetCount() > 0) {
            ASSERT_TRUE(d.history.Undo());
        }
        EXPECT_EQ(d.Save(), before);
    }
}

TEST(LongChunkPaste, OffsetsCarryOverBarEnds)
{
    struct Case {
        const char* name;
        Element source;
        int offset;
        bool created;
        Placement start;
        Placement end;
    };
    // The offset is added to both anchors and the excess carried: 0x6000 + 0x3000 = 0x9000 is the
    // next bar at 0x1000, and 0x7000 + 0x3000 = 0xA000 the next at 0x2000. In the last case the
    // start would fit at 0x3000, but the end at 0x9000 in the last bar has no next bar, so no
    // element is made.
    const Case cases[] = {
        {"plain", {{0, 0x1000}, {1, 0x2000}}, 0, true, {0, 0x1000}, {1, 0x2000}},
        {"start carried into the next bar", {{0, 0x6000}, {1, 0x7000}}, 0x3000, true, {1, 0x1000}, {2, 0x2000}},
        {"end before start in one bar: 0x8000", {{0, 0x2000}, {0, 0x1000}}, 0, true, {0, 0x2000}, {0, 0x8000}},
        {"past the staff's last bar: nothing", {{1, 0x1000}, {2, 0x7000}}, 0x2000, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(1, 3, {c.source});
        ASSERT_TRUE(d.loaded);
        CLongChunkData* source = d.Record();
        CPasteAssociationsMap map;
        // Each measure is entered as the target for its own id, so the paste goes back into the
        // same bars and a shift can come only from the offset.
        for (int j = 0; j < 3; ++j) map.AddMeasure(d.Measure(j)->GetId(), 0, d.Measure(j));
        d.t.Begin(0);
        source->PasteInto(d.Staff(), &d.t, map, 0, c.offset);
        d.t.End();
        ASSERT_EQ(d.Staff()->GetSpanningCount(), c.created ? 2 : 1);
        // The expected placements of an element that is not created are empty fillers and must not
        // be compared.
        if (!c.created) continue;
        CLongChunkData* pasted = d.Record(1);
        ASSERT_NE(pasted->GetStartAnchor(), nullptr);
        ASSERT_NE(pasted->GetEndAnchor(), nullptr);
        EXPECT_EQ(Of(d, pasted->GetStartAnchor()), c.start);
        EXPECT_EQ(Of(d, pasted->GetEndAnchor()), c.end);
        // The paste is one action: a single undo takes away the new element and leaves the source
        // as the staff's one record.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 1);
    }
}

}  // namespace

}  // namespace long_chunk_edit_test

// The pooled layout records: free-index order and growth, the record operations that elements and
// line staves rely on, and records handed out while a pool grows.
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

TEST(LayoutPool, FreshIndicesCountDownAndGrowthHandsOutTheNewTopFirst)
{
    CScreenItemPool items;
    items.Grow(1000);
    for (int expected : {999, 998, 997}) EXPECT_EQ(items.Alloc(), expected);
    CScreenItemPool empty;   // a pool without records grows by 1000 on its first allocation
    EXPECT_EQ(empty.Alloc(), 999);

    CLinkPointPool points;
    points.Grow(1000);
    for (int i = 0; i < 1000; ++i) points.Alloc();
    EXPECT_EQ(points.GetFreeCount(), 0);
    EXPECT_EQ(points.Alloc(), 1999);
    EXPECT_EQ(points.GetCapacity(), 2000);
    points.Grow(1500);   // never shrinks
    EXPECT_EQ(points.GetCapacity(), 2000);

    // A released index is the next one handed out; a second release of it changes nothing.
    items.Release(998);
    items.Release(998);
    items.Release(5000);
    EXPECT_EQ(items.GetFreeCount(), 998);
    EXPECT_EQ(items.Alloc(), 998);
}

TEST(LayoutPool, ItemsBuiltWhileThePoolGrowsStayRegisteredByIndex)
{
    // Records move when the pool grows: every element keeps indices, never pointers, and each
    // record is fetched again after an allocation (checked by the address sanitizer).
    CScreenItemPool items;
    items.Grow(1000);
    std::vector<std::unique_ptr<CTextChunk>> elements;
    for (int i = 0; i < 2500; ++i) {
        elements.push_back(std::make_unique<CTextChunk>(static_cast<DWORD>(i + 1)));
        const int index = items.Alloc();
        items.Get(index)->Set(elements.back().get(), i, 10, 0, 20, i);
    }
    EXPECT_EQ(items.GetCapacity(), 3000);
    for (int i = 0; i < 2500; ++i) {
        ASSERT_EQ(elements[static_cast<size_t>(i)]->GetScreenItems().size(), 1u);
        const CScreenItem* item = items.Get(static_cast<int>(elements[static_cast<size_t>(i)]->GetScreenItems()[0]));
        EXPECT_EQ(item->element, elements[static_cast<size_t>(i)].get());
        EXPECT_EQ(item->value, i);
        EXPECT_EQ(item->pool, &items);
    }
    // Releasing detaches the item from its element.
    const int first = static_cast<int>(elements[0]->GetScreenItems()[0]);
    items.Release(first);
    EXPECT_TRUE(elements[0]->GetScreenItems().empty());
    EXPECT_EQ(items.Get(first)->pool, nullptr);
}

TEST(ScreenItem, RectanglesAreNormalisedAndTouchingEdgesIntersect)
{
    CScreenItemPool items;
    const int index = items.Alloc();
    CScreenItem* item = items.Get(index);
    struct Corners {
        int x1, y1, x2, y2;
    };
    for (const Corners c : {Corners{10, 20, 30, 40}, Corners{30, 40, 10, 20}, Corners{10, 40, 30, 20}, Corners{30, 20, 10, 40}}) {
        item->SetRect(nullptr, c.x1, c.y1, c.x2, c.y2, 0);
        EXPECT_EQ(item->left, 10);
        EXPECT_EQ(item->top, 20);
        EXPECT_EQ(item->right, 30);
        EXPECT_EQ(item->bottom, 40);
    }
    struct Case {
        CRect rect;
        bool hit;
    };
    const Case cases[] = {
        {CRect(30, 40, 50, 60), true},      // touches the bottom-right corner
        {CRect(0, 0, 10, 20), true},        // touches the top-left corner
        {CRect(31, 20, 51, 40), false},     // one unit right of the item
        {CRect(15, 25, 16, 26), true},      // inside
        {CRect(-100, 30, 200, 30), true},   // a line across the item
        {CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), true},   // no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(item->IntersectsRect(c.rect), c.hit) << c.rect.left << "," << c.rect.top;
}

TEST(ScreenItem, StateFlagsAndAHiddenTempoMark)
{
    CScreenItemPool items;
    CTempoMarkChunk mark(5);
    CScreenItem* item = items.Get(items.Alloc());
    EXPECT_FALSE(item->IsDrawable());   // no element
    item->SetChunk(&mark);
    mark.Select();
    mark.Highlight();
    mark.SetHidden(true);
    EXPECT_EQ(item->StateFlags(0x8), 0x8u | ITEM_DRAW_SELECTED | ITEM_DRAW_HIGHLIGHTED | ITEM_DRAW_HIDDEN);
    mark.SetTempoMark(4, 0, 120, false);
    EXPECT_FALSE(item->IsDrawable());   // even when selected
    mark.SetTempoMark(4, 0, 120, true);
    EXPECT_TRUE(item->IsDrawable());
}

TEST(LinkPoint, LinkingBreaksEarlierPairsAndDetachingFreesThePartner)
{
    CLinkPointPool points;
    points.Grow(1000);
    const int a = points.Alloc(), b = points.Alloc(), c = points.Alloc(), d = points.Alloc();
    points.Get(a)->LinkPartner(c);
    points.Get(b)->LinkPartner(d);
    EXPECT_EQ(points.Get(c)->partner, a);
    points.Get(a)->LinkPartner(b);
    EXPECT_EQ(points.Get(a)->partner, b);
    EXPECT_EQ(points.Get(b)->partner, a);
    EXPECT_EQ(points.Get(c)->partner, -1);
    EXPECT_EQ(points.Get(d)->partner, -1);
    points.Get(a)->LinkPartner(-1);     // refused
    points.Get(a)->LinkPartner(a);      // refused
    EXPECT_EQ(points.Get(a)->partner, b);

    CTextChunk element(9);
    points.Get(a)->Bind(100, 0x8800400, 1, &element, 6);
    EXPECT_EQ(element.GetLinkPoints(), std::vector<DWORD>{static_cast<DWORD>(a)});
    points.Release(a);
    EXPECT_EQ(points.Get(b)->partner, -1);
    EXPECT_TRUE(element.GetLinkPoints().empty());
    EXPECT_EQ(points.Get(a)->partner, b);   // the released point's own field stays
}

TEST(LineStaffRecords, AdoptedRecordsLeaveTheListsWhenReleased)
{
    CScreenItemPool items;
    CLinkPointPool points;
    CCurveItemPool velocity, tempo;
    CTextChunk element(3);
    {
        CLineStaff lineStaff(nullptr, nullptr, &items, &points, &velocity, &tempo);
        const DWORD kinds[] = {0, ITEM_BARLINE, ITEM_LYRIC};
        for (DWORD flags : kinds) {
            const int index = items.Alloc();
            items.Get(index)->Set(&element, 0, 0, 1, 1, 0);
            items.Get(index)->flags = flags;
            lineStaff.AdoptScreenItem(index);
        }
        EXPECT_EQ(lineStaff.GetPlainItems().size(), 1u);
        EXPECT_EQ(lineStaff.GetBarlineItems().size(), 1u);
        EXPECT_EQ(lineStaff.GetLyricItems().size(), 1u);
        // A record released on its own leaves its list.
        const int barline = lineStaff.GetBarlineItems()[0];
        items.Get(barline)->Detach();
        EXPECT_TRUE(lineStaff.GetBarlineItems().empty());
        items.PushFree(barline);
        lineStaff.AdoptLinkPoint(points.Alloc());
        lineStaff.AdoptCurveItem(true, tempo.Alloc());
        lineStaff.AdoptCurveItem(false, velocity.Alloc());
        EXPECT_EQ(element.GetScreenItems().size(), 2u);
    }   // the line staff releases the rest
    EXPECT_TRUE(element.GetScreenItems().empty());
    EXPECT_EQ(items.GetFreeCount(), items.GetCapacity());
    EXPECT_EQ(points.GetFreeCount(), points.GetCapacity());
    EXPECT_EQ(tempo.GetFreeCount(), tempo.GetCapacity());
    EXPECT_EQ(velocity.GetFreeCount(), velocity.GetCapacity());
}

} // namespace

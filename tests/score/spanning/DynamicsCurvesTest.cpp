// The controller curves read the tempo-change and dynamics lines: an accelerando ramps the tempo
// curve from the tempo before it, a crescendo ramps the velocity bars of its events that stand
// at the default velocity.
#include "DynamicsFixture.h"
#include "../elements/RecordingSurface.h"

#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ControllerCurves.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "render/layout/ScorePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace dynamics_curves_test {

namespace {

using namespace dyn_fixture;
using namespace curves;

// The tests lay out a two-bar score through Laid, which fills in the events, recalculates, sets
// the start times and keeps the first line staff of page 0. They then have that staff build its
// tempo items or draw its velocity bars, and compare the result with values worked out from the
// events' x positions and velocities. The staff stays null when the layout gives no page or line,
// so a test must assert it before using it.
constexpr int kQuarter = 43008;

// Events with one note each at the positions of bar 0 (velocity, time), laid out on page 0.
struct Laid {
    // A tuple holds bar, position, velocity and start time. The times go in after Rebuild and
    // Recalc, so the table's values are in place when BuildScreenItems runs. An early return
    // leaves line and staff null.
    Laid(const Element& element, const std::vector<std::tuple<int, int, int, int>>& events) : d(2, {element})
    {
        if (!d.loaded) return;
        DWORD id = 5000;
        for (const auto& [bar, position, velocity, time] : events) {
            measure_builder::CMeasureFiller fill(*d.Measure(bar), id);
            id += 10;
            CVerticalEventChunk* event = fill.Event(position);
            fill.Stem(event, 0, 4)->GetNote(0)->SetVelocityPercent(velocity);
            made.emplace_back(event, time);
        }
        d.Rebuild();
        d.score.Recalc(nullptr);
        for (const auto& [event, time] : made) event->SetStartTime(time);
        if (d.score.GetPageCount() == 0) return;
        line = d.score.GetPage(0)->GetLine(0);
        staff = line ? line->GetLineStaff(0) : nullptr;
        if (staff) staff->BuildScreenItems(false);
    }
    int LineX(const CVerticalEventChunk* event) const { return event->GetMeasure()->GetLineX() + event->GetX(); }

    Document d;
    std::vector<std::pair<CVerticalEventChunk*, int>> made;
    CPageLine* line = nullptr;
    CLineStaff* staff = nullptr;
};

TEST(DynamicsCurves, AnAccelerandoRampsFromTheTempoBeforeAndReturnsToIt)
{
    Laid l({kAcc, AccelerandoFields(0x8801000, 3, 100, 150), 0, 0x800, 1, 0x6000},
           {{0, 0x1000, 85, 0}, {0, 0x4000, 85, kQuarter}, {1, 0x4000, 85, 0}});
    ASSERT_NE(l.staff, nullptr);
    auto* acc = l.d.As<CAccelerandoChunkData>();
    ASSERT_EQ(acc->GetMembers().size(), 3u);
    l.staff->BuildTempoItems();
    const std::vector<int>& items = l.staff->GetTempoItems();
    ASSERT_EQ(items.size(), 12u);
    const CVerticalEventChunk* first = l.made.front().first;
    const CVerticalEventChunk* last = l.made.back().first;
    const long long x0 = l.LineX(first), x1 = l.LineX(last);
    // Eleven items make the ramp, evenly spaced in x from the first event to the last. 100 to 150
    // percent of 120 gives 120 at i = 0, 150 at i = 5 and 180 at i = 10. The middle event gets no
    // item of its own.
    for (int i = 0; i <= 10; ++i) {
        SCOPED_TRACE(i);
        const CCurveItem* item = l.d.score.GetTempoItemPool().Get(items[static_cast<size_t>(i)]);
        EXPECT_EQ(item->top, TempoPosition(120 + 6 * i));
        EXPECT_NEAR(item->left, static_cast<double>(x0) + static_cast<double>(x1 - x0) * i / 10, 1.0);
        EXPECT_EQ(item->element, first);
    }
    // The twelfth item closes the ramp: it brings the curve back to 120 and belongs to the last
    // event, not the first.
    const CCurveItem* back = l.d.score.GetTempoItemPool().Get(items[11]);
    EXPECT_EQ(back->top, TempoPosition(120));
    EXPECT_EQ(back->value, x1);
    EXPECT_GT(back->left, x1);   // after the last event's item
    EXPECT_EQ(back->element, last);
    EXPECT_EQ(l.staff->GetAccelerandoCache(0), 0);
    EXPECT_EQ(l.staff->GetAccelerandoCache(1), 1);

    // Built again, the ramp is made once; without two distinct events there is none.
    l.staff->BuildTempoItems();
    EXPECT_EQ(l.staff->GetTempoItems().size(), 12u);
    // 500 percent of 120 would be 600, but the last ramp item is expected at the position of 200.
    acc->ChangeBeginEndValues(nullptr, 100, 500);
    l.staff->BuildTempoItems();
    EXPECT_EQ(l.d.score.GetTempoItemPool().Get(l.staff->GetTempoItems()[10])->top, TempoPosition(200));   // clamped
}

using Surface = recorded_draw::Surface;

TEST(DynamicsCurves, ACrescendoRampsTheDefaultVelocitiesOfItsEvents)
{
    for (const DWORD tag : {kCre, kDyn}) {
        SCOPED_TRACE(tag == kCre ? "crescendo" : "hairpin");
        const std::vector<BYTE> fields = tag == kCre ? CrescendoFields(-1, 1, 0x8801000, 20, 100) : HairpinFields(-1, 1, 0x8801300, 20, 100, 512);
        Laid l({tag, fields, 0, 0x800, 0, 0x7000}, {{0, 0x1000, 85, 0}, {0, 0x3000, 90, kQuarter}, {0, 0x5000, 85, 2 * kQuarter}});
        ASSERT_NE(l.staff, nullptr);
        ASSERT_EQ(l.d.As<CDynamicsChunkData>()->GetMembers().size(), 3u);
        Surface actual(l.staff), wanted(l.staff);
        l.staff->DrawVelocityCurve(actual.d);
        // Expected: velocity 85 takes the ramp (20 at the first event, 100 at the last), 90 stays.
        std::map<int, int> bars;
        // The middle event lies halfway in time and position, where a ramp from 20 to 100 would
        // give 60. Its own velocity of 90 is kept instead, because only bars at 85 take the ramp.
        const int ramp[] = {VelocityPosition(20), VelocityPosition(90), VelocityPosition(100)};
        for (size_t i = 0; i < l.made.size(); ++i) {
            const int item = l.staff->FindVerticalEventItem(l.made[i].first);
            ASSERT_GE(item, 0);
            bars[item] = ramp[i];
        }
        // The map yields the bars by rising item index, and the comparison of the call lists
        // checks that order too.
        for (const auto& [item, position] : bars) wanted.d.DrawVelocityBar(l.d.score.GetScreenItemPool().Get(item)->left - 2, position);
        EXPECT_EQ(actual.dc.GetCallStrings(), wanted.dc.GetCallStrings());
        // Without this, two empty recordings would compare equal and the test would pass with
        // nothing drawn.
        EXPECT_FALSE(actual.dc.GetCallStrings().empty());
    }
}

}  // namespace

}  // namespace dynamics_curves_test

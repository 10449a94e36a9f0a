// The velocity and tempo curves of a line staff: their pooled items and their drawing.
#include "render/layout/ControllerCurves.h"

#include "platform/core/Saturate.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/CrescendoChunk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace curves;

namespace {

// The velocity items stand in the fine positions of the staff's vertical space.
constexpr int kVelocityItemTop = 0x87FF900;
// The low bits of the two bounds run from 0x7FF900 to 0x800F00, which is 5632 fine steps, so the
// highest velocity still fits: 127 * 44 = 5588.
constexpr int kVelocityItemBottom = 0x8800F00;
constexpr int kVelocityItemWidth = 4;
constexpr int kTempoItemWidth = 5;
constexpr int kDefaultVelocity = 85;   // only events at the default velocity follow a ramp
constexpr int kRampSteps = 10;         // an accelerando ramp has this many steps (11 points)
constexpr DWORD TAG_ACC_SEGMENT = MakeTag("acc~");
constexpr DWORD TAG_CRE_SEGMENT = MakeTag("cre~");
constexpr DWORD TAG_DYN_SEGMENT = MakeTag("dyn~");

// Gives null for a null element, for another tag and for an event without notes, so callers need a
// single test before they read a velocity.
const CVerticalEventChunk* AsEventWithNotes(const CChunk* element)
{
    if (!element || element->GetTag() != TAG_VERT) return nullptr;
    const auto* event = dynamic_cast<const CVerticalEventChunk*>(element);
    return event && event->CountNotes() > 0 ? event : nullptr;
}

// An event outside a measure gives -1; LengthOfBarsPassed raises such a start to bar 0.
int BarOf(const CVerticalEventChunk* event)
{
    const CMeasure* measure = event->GetMeasure();
    return measure ? measure->GetIndex() : -1;
}

// The lengths of the bars from `from` up to (not including) `to`, taken from the event's staff;
// 0 when the bars do not advance.
long long LengthOfBarsPassed(const CVerticalEventChunk* event, int from, int to)
{
    // From 2 to 4 adds the lengths of bars 2 and 3. A bar that cannot be found counts with the
    // length of the event's own bar, so a gap in the staff does not shorten the ramp.
    const CMeasure* own = event->GetMeasure();
    const CStaff* staff = own ? own->GetStaff() : nullptr;
    long long sum = 0;
    for (int bar = std::max(from, 0); bar < to; ++bar) {
        const CMeasure* measure = staff ? staff->GetMeasure(bar) : nullptr;
        sum += measure ? measure->GetBarLength() : (own ? own->GetBarLength() : 0);
    }
    return sum;
}

struct TimedX {
    long long x;
    long long time;
};

// value at `at` on the line through (a, b) given by key k: key and value are either (x, time) or
// (time, x). Ratio 0 when the keys are equal.
long long Interpolate(long long keyA, long long valueA, long long keyB, long long valueB, long long at)
{
    // The guard prevents a division by zero. Multiplying before dividing keeps the fraction: from
    // (0, 100) to (480, 200), key 120 gives 100 + 100 * 120 / 480 = 125.
    if (keyB == keyA) return valueA;
    return valueA + (valueB - valueA) * (at - keyA) / (keyB - keyA);
}

}  // namespace

// ---- velocity

void CLineStaff::ReleaseVelocityItems()
{
    // The indices go back to the pool before the list forgets them. Clearing the built flag makes
    // the next DrawVelocityCurve build the items again.
    if (m_velocityPool)
        for (const int index : m_velocityItems) m_velocityPool->Release(index);
    m_velocityItems.clear();
    m_velocityBuilt = false;
}

// Releasing first lets this run repeatedly without leaving old records in the pool. Without either
// pool the built flag stays false, so the next drawing tries again.
void CLineStaff::BuildVelocityItems()
{
    ReleaseVelocityItems();
    if (!m_velocityPool || !m_itemPool) return;
    for (const int plain : m_plainItems) {
        const CScreenItem* item = m_itemPool->Get(plain);
        if (!item || !AsEventWithNotes(item->element)) continue;
        const int index = m_velocityPool->Alloc();
        // The item is a strip that ends at the event's left edge: an event item at 100 gets 96 to
        // 100.
        m_velocityPool->Get(index)->SetRect(item->element, item->left - kVelocityItemWidth, kVelocityItemTop, item->left,
                                            kVelocityItemBottom, item->left - kVelocityItemWidth);
        AdoptCurveItem(false, index);
    }
    m_velocityBuilt = true;
}

// Event times count from the start of their own bar, so the end gets the lengths of the bars
// crossed since the first event. With bars of 1920, a first event at 480 and a last one at 240 in
// the next bar give 480 and 2160. An empty list, or a null at either end of it, gives 0 and 0.
void CLineStaff::GetRampTimes(const std::vector<const CVerticalEventChunk*>& events, long long* start, long long* end)
{
    *start = *end = 0;
    if (events.empty() || !events.front() || !events.back()) return;
    long long passed = 0;
    int lastBar = BarOf(events.front());
    for (const CVerticalEventChunk* event : events) {
        if (!event) continue;
        const int bar = BarOf(event);
        if (bar != lastBar) {
            passed += LengthOfBarsPassed(event, lastBar, bar);
            lastBar = bar;
        }
    }
    *start = events.front()->GetTime();
    *end = events.back()->GetTime() + passed;
}

// Spreads the values from a to b over the events in proportion to time and overwrites their
// entries in positions. With a = 60, b = 100 and a span of 960, an event 240 after the start gets
// 60 + 40 * 240 / 960 = 70. Equal values make no ramp and leave the entries alone.
void CLineStaff::ApplyVelocityRamp(const std::vector<const CVerticalEventChunk*>& events, int a, int b,
                                   std::map<int, int>& positions) const
{
    if (a == b || events.empty() || !events.front()) return;
    long long t0 = 0, t1 = 0;
    GetRampTimes(events, &t0, &t1);
    const long long span = t1 - t0;
    const long long rise = std::llabs(static_cast<long long>(b) - a);
    const long long low = std::min(a, b), high = std::max(a, b);
    long long passed = 0;
    int lastBar = BarOf(events.front());
    for (const CVerticalEventChunk* event : events) {
        if (!event) continue;
        const int item = FindVerticalEventItem(event);
        // Skipping an event without an item before its bar is noted loses no time: the next event
        // found adds all the bars since lastBar in one go.
        if (item < 0) continue;
        const int bar = BarOf(event);
        if (bar != lastBar) {
            passed += LengthOfBarsPassed(event, lastBar, bar);
            lastBar = bar;
        }
        long long m = a;
        // With no time between the ends, the events stay at the begin value.
        if (span > 0) {
            const long long step = rise * (event->GetTime() + passed - t0) / span;
            m = b > a ? a + step : a - step;
        }
        // Events timed outside the span would overshoot, so the result is held between the two end
        // values.
        m = std::clamp(m, low, high);
        if (event->GetAverageVelocity() == kDefaultVelocity) positions[item] = VelocityPosition(static_cast<int>(m));
    }
}

// The order matters: first each event gets the position of its own velocity, then the ramps
// replace some of these, and only then are the bars drawn. Where ramps of two lines meet on one
// event, the later one in m_plainItems wins.
void CLineStaff::DrawVelocityCurve(CScoreDrawer& drawer)
{
    if (IsOssia()) return;
    if (!m_velocityBuilt) BuildVelocityItems();
    if (!m_itemPool) return;
    std::map<int, int> positions;
    for (const int plain : m_plainItems) {
        const CScreenItem* item = m_itemPool->Get(plain);
        if (const CVerticalEventChunk* event = item ? AsEventWithNotes(item->element) : nullptr)
            positions[plain] = VelocityPosition(event->GetAverageVelocity());
    }
    // The crescendo and hairpin segments ramp the velocities of their members' events.
    for (const int plain : m_plainItems) {
        const CScreenItem* item = m_itemPool->Get(plain);
        const CChunk* element = item ? item->element : nullptr;
        if (!element || (element->GetTag() != TAG_CRE_SEGMENT && element->GetTag() != TAG_DYN_SEGMENT)) continue;
        const auto* segment = dynamic_cast<const CLongChunk*>(element);
        const auto* line = segment ? dynamic_cast<const CDynamicsChunkData*>(segment->GetData()) : nullptr;
        // The ramp is computed from the whole line and not from the segment, so a line with two
        // segments on this staff yields the same positions twice.
        if (line) ApplyVelocityRamp(line->GetMemberEvents(), line->GetBeginValue(), line->GetEndValue(), positions);
    }
    for (const auto& [plain, position] : positions) {
        const CScreenItem* item = m_itemPool->Get(plain);
        // Two units left of the event is the middle of the four-unit item made by
        // BuildVelocityItems.
        if (item) drawer.DrawVelocityBar(item->left - 2, position);
    }
}

// ---- tempo

void CLineStaff::ReleaseTempoItems()
{
    if (m_tempoPool)
        for (const int index : m_tempoItems) m_tempoPool->Release(index);
    m_tempoItems.clear();
    m_tempoBuilt = false;
    // Forgetting the last ramp's bars is needed for a rebuild; otherwise AddAccelerandoRamp would
    // take the first ramp for one already made and drop it.
    m_accelerandoCache[0] = m_accelerandoCache[1] = -1;
}

void CLineStaff::InsertTempoItem(int x, int tempo, CChunk* element) { InsertTempoPoint(x, TempoPosition(tempo), x, element); }

// Keeps m_tempoItems ordered by x, which the drawing and the search for a ramp's starting level
// rely on. A new point goes in front of those at the same x: with A at 20, adding B at 20 gives B,
// A, so A sets the level that continues.
void CLineStaff::InsertTempoPoint(int x, int position, int value, CChunk* element)
{
    if (!m_tempoPool) return;
    const int index = m_tempoPool->Alloc();
    CCurveItem* item = m_tempoPool->Get(index);
    item->SetRect(element, x, position, SaturateToInt(static_cast<long long>(x) + kTempoItemWidth), position, value);
    item->lineStaff = this;
    auto at = std::find_if(m_tempoItems.begin(), m_tempoItems.end(), [&](int other) {
        const CCurveItem* o = m_tempoPool->Get(other);
        return o && o->left >= x;
    });
    m_tempoItems.insert(at, index);
}

// Moves a tempo mark from another staff to this one in two steps: its x becomes a time by the
// events of its own staff, then that time becomes an x by the events here. If the mark lies
// halfway between events at 0 and 480, its time is 240; with events here at (x 100, time 0) and (x
// 220, time 480) it lands at 160.
int CLineStaff::CarryOverByTime(const CLineStaff& own, int bar, int x) const
{
    // The bar's start x on the line is the same for every line staff of it.
    long long barX = 0;
    // bar must not exceed the number of entries in m_measures, as the index is not checked. A null
    // measure adds no width.
    for (int i = 0; i < bar; ++i) barX += m_measures[static_cast<size_t>(i)] ? m_measures[static_cast<size_t>(i)]->GetSystemWidth() : 0;
    auto eventsOf = [&](const CMeasure* measure) {
        std::vector<TimedX> events;
        if (!measure) return events;
        for (int k = 0; k < measure->GetChunkCount(); ++k) {
            const CMeasureChunk* chunk = measure->GetChunk(k);
            if (chunk && chunk->GetTag() == TAG_VERT) events.push_back({barX + chunk->GetX(), chunk->GetTime()});
        }
        return events;
    };
    const CMeasure* ownMeasure = own.GetMeasure(bar);
    const CMeasure* measure = GetMeasure(bar);
    if (!ownMeasure) return x;
    // Stands in for the next event when the mark lies after the last one: the bar's right edge at
    // the full bar length.
    const TimedX barEnd{barX + ownMeasure->GetSystemWidth(), ownMeasure->GetBarLength()};

    // The mark's time from the events of its own staff around it.
    const std::vector<TimedX> ownEvents = eventsOf(ownMeasure);
    const TimedX* before = nullptr;
    const TimedX* after = nullptr;
    for (const TimedX& e : ownEvents) {
        if (e.x <= x && (!before || e.x >= before->x)) before = &e;
        if (e.x > x && (!after || e.x < after->x)) after = &e;
    }
    if (!before && !after) return x;
    // A mark left of the first event keeps time 0, the start of the bar.
    long long time = 0;
    if (before) {
        const TimedX next = after ? *after : barEnd;
        // Events at one x give ratio 0, as equal times do.
        time = Interpolate(before->x, before->time, next.x, next.time, x);
    }

    // The x of that time among this staff's events.
    const std::vector<TimedX> events = eventsOf(measure);
    if (events.empty()) return x;
    // The bar's edges serve as bounds until events closer to the time replace them.
    TimedX below{barX, 0};
    TimedX above = measure ? TimedX{barX + measure->GetSystemWidth(), measure->GetBarLength()} : barEnd;
    bool hasBelow = false, hasAbove = false;
    for (const TimedX& e : events) {
        if (e.time < time && (!hasBelow || e.time > below.time)) {
            below = e;
            hasBelow = true;
        }
        // An event exactly at the time counts as the upper bound, so the interpolation ends on
        // that event's x.
        if (e.time >= time && (!hasAbove || e.time < above.time)) {
            above = e;
            hasAbove = true;
        }
    }
    return SaturateToInt(Interpolate(below.time, below.x, above.time, above.x, time));
}

// Gathers the tempo changes of all staves of the line, since each staff shows the same tempo
// curve; without a line only this staff is read. The result is kept until ReleaseTempoItems clears
// the flag.
void CLineStaff::BuildTempoItems()
{
    ReleaseTempoItems();
    std::vector<const CLineStaff*> staves;
    if (m_line)
        for (int i = 0; i < m_line->GetLineStaffCount(); ++i) staves.push_back(m_line->GetLineStaff(i));
    else
        staves.push_back(this);
    // The accelerandos first: their ramps start from the tempo points already made.
    for (const CLineStaff* staff : staves) {
        if (!staff) continue;
        for (int bar = 0; bar < staff->GetMeasureCount(); ++bar) {
            const CMeasure* measure = staff->GetMeasure(bar);
            for (int k = 0; measure && k < measure->GetChunkCount(); ++k) {
                CMeasureChunk* chunk = measure->GetChunk(k);
                if (chunk && chunk->GetTag() == TAG_ACC_SEGMENT) AddAccelerandoRamp(*staff, chunk);
            }
        }
    }
    for (const CLineStaff* staff : staves) {
        if (!staff) continue;
        long long barX = 0;
        for (int bar = 0; bar < staff->GetMeasureCount(); ++bar) {
            const CMeasure* measure = staff->GetMeasure(bar);
            if (!measure) continue;
            for (int k = 0; k < measure->GetChunkCount(); ++k) {
                CMeasureChunk* chunk = measure->GetChunk(k);
                if (!chunk || (chunk->GetTag() != TAG_TEMK && chunk->GetTag() != TAG_TEMP)) continue;
                const auto* tempo = dynamic_cast<const ITempoChange*>(chunk);
                if (!tempo) continue;
                int x = SaturateToInt(barX + chunk->GetX());
                // Only marks of other staves are mapped by time; a mark of this staff already has
                // the right x.
                if (staff != this) x = CarryOverByTime(*staff, bar, x);
                InsertTempoItem(x, tempo->GetQuarterBpm(), chunk);
            }
            barX += measure->GetSystemWidth();
        }
    }
    m_tempoBuilt = true;
}

// Adds eleven points that climb or fall between two percentages of the tempo before the ramp, then
// one that returns to the old level. At 120 with 100 and 150 percent it runs from 120 to 180 in
// steps of (5940 - 3960) / 10 = 198.
void CLineStaff::AddAccelerandoRamp(const CLineStaff& staff, CChunk* segment)
{
    const auto* piece = dynamic_cast<const CLongChunk*>(segment);
    const auto* line = piece ? dynamic_cast<const CTempoChunkData*>(piece->GetData()) : nullptr;
    CVerticalEventChunk* first = line ? line->GetFirstVerticalEvent() : nullptr;
    CVerticalEventChunk* last = line ? line->GetLastVerticalEvent() : nullptr;
    if (!first || !last || first == last) return;
    const int firstBar = BarOf(first);
    const int lastBar = BarOf(last);
    // One ramp per element, though each of its segments on the line asks.
    if (firstBar == m_accelerandoCache[0] && lastBar == m_accelerandoCache[1] && firstBar != lastBar) return;
    m_accelerandoCache[0] = firstBar;
    m_accelerandoCache[1] = lastBar;

    // The line x of an event: its bar's x on the staff's line, else the bar's own line x.
    const auto lineX = [&staff](const CVerticalEventChunk* event) {
        long long barX = 0;
        for (int bar = 0; bar < staff.GetMeasureCount(); ++bar) {
            const CMeasure* measure = staff.GetMeasure(bar);
            if (measure == event->GetMeasure()) return barX + event->GetX();
            barX += measure ? measure->GetSystemWidth() : 0;
        }
        // Reached when the event's measure is not on this staff's line.
        const CMeasure* own = event->GetMeasure();
        return static_cast<long long>(own ? own->GetLineX() : 0) + event->GetX();
    };
    const long long x0 = lineX(first);
    const long long x1 = lineX(last);
    const int lastItem = staff.FindVerticalEventItem(last);
    // The index comes from the given staff but is looked up in this staff's pool, so both must use
    // the same item pool.
    const CScreenItem* lastScreenItem = lastItem >= 0 && m_itemPool ? m_itemPool->Get(lastItem) : nullptr;
    const long long width = lastScreenItem ? static_cast<long long>(lastScreenItem->right) - lastScreenItem->left : 0;

    // The list is ordered, so the last point strictly left of x0 gives the level, or 120 if there
    // is none. When BuildTempoItems calls this, the marks are not inserted yet, and only points of
    // earlier ramps can be found.
    int before = TempoPosition(kDefaultTempo);
    for (const int index : m_tempoItems) {
        const CCurveItem* item = m_tempoPool ? m_tempoPool->Get(index) : nullptr;
        if (item && item->left < x0) before = item->top;
    }
    const long long tempo = TempoOfPosition(before);
    // The limits keep both ends on the scale: 200 percent of 120 would be 240 and becomes 200.
    const auto scaled = [tempo](int percent) {
        return static_cast<int>(std::clamp<long long>(tempo * percent / 100, kMinTempo, kMaxTempo));
    };
    const int t0 = scaled(line->GetBeginValue());
    const int t1 = scaled(line->GetEndValue());
    // The integer division drops the remainder, so the last point can miss the end tempo by up to
    // nine fine steps: 120 to 121 gives 33 / 10 = 3 per step, 30 in all.
    const int step = (t1 * kTempoStep - t0 * kTempoStep) / kRampSteps;
    // Equals TempoPosition(t0), as t0 is already within the limits.
    int position = t0 * kTempoStep + (kFloor - kMinTempo * kTempoStep);
    // x is a double so that a fractional step adds up: 95 units make steps of 9.5, and truncating
    // each would lose 5 by the end.
    double x = static_cast<double>(x0);
    const double dx = static_cast<double>(x1 - x0) / kRampSteps;
    for (int i = 0; i <= kRampSteps; ++i) {
        const int at = SaturateToInt(static_cast<long long>(x));
        InsertTempoPoint(at, position, at, first);
        x += dx;
        position += step;
    }
    // The curve falls back to the old level at the right edge of the last event's item: x1 = 500
    // with a width of 12 puts the point at 512, while the stored value remains 500.
    InsertTempoPoint(SaturateToInt(x1 + width), before, SaturateToInt(x1), last);
}

// Walks the ordered points from left to right, drawing a level line up to each and then the step
// to its height. Without points, a single level runs from 0 to the end.
void CLineStaff::DrawTempoCurve(CScoreDrawer& drawer, const std::vector<tagPlacedSystem>& placed, const CSystem* first)
{
    if (IsOssia()) return;
    if (!m_tempoBuilt) BuildTempoItems();
    long long end = 0;
    for (size_t i = 0; i < m_measures.size(); ++i) {
        const CMeasure* measure = m_measures[i];
        // The courtesy room at a system's end is taken off, so the curve stops short of it;
        // systems without a placed entry count in full.
        end += (measure ? measure->GetSystemWidth() : 0) - (i < placed.size() ? placed[i].courtesyEnd : 0);
    }
    int level = TempoPosition(first ? first->GetStartTempo() : kDefaultTempo);
    int previous = 0;
    for (const int index : m_tempoItems) {
        const CCurveItem* item = m_tempoPool ? m_tempoPool->Get(index) : nullptr;
        if (!item) continue;
        drawer.DrawTempoLevel(previous, item->left, level);
        drawer.DrawTempoStep(item->left, level, item->top);
        level = item->top;
        previous = item->left;
    }
    drawer.DrawTempoLevel(previous, SaturateToInt(end), level);
}

// The velocity and tempo curves of a line staff: the value mappings, the items, the drawn lines
// and the velocity ramp of a crescendo over its vertical events.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ControllerCurves.h"
#include "render/layout/ScreenItem.h"
#include "platform/gdi/RecordingDC.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "tests/render/layout/LineParts.h"

#include "../../score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace controller_curves_test {

using namespace line_parts;
using namespace curves;

namespace {

constexpr int kQuarter = 43008;

// A part on one page, one line over all bars, with a drawing context that has a frame for each
// line staff.
struct CurveLine {
    CurveLine(const std::vector<StaffRow>& staves, int bars) : s(staves, bars)
    {
        if (!s.part) return;
        auto page = std::make_unique<CScorePage>(FormatOf(40000, 200000), 0, s.part);
        auto line = LineOf(*s.part, 0, bars - 1);
        EXPECT_TRUE(page->AddLine(line));
        std::vector<std::unique_ptr<CScorePage>> pages;
        pages.push_back(std::move(page));
        s.part->SetPages(std::move(pages));
        d.SetZoomPercent(10.0);
        d.Reset(4);
        d.AddPageFrame(s.part->GetPage(0), 42000, 202000, 0, 0, 0, 0, 0, 0, false);
        for (int i = 0; i < Line()->GetLineStaffCount(); ++i)
            d.AddStaffFrame(i + 1, Staff(i), 0, 2000, 609, 2000, 1, false, false, i == 0, false, false, {}, 0x8008, 0x8000);
        d.Attach(&dc, false, false);
        d.SetCurrentLineStaff(Staff(0));
        d.UseStaffOrigin();
    }
    ~CurveLine() { d.DetachDC(); }
    CPageLine* Line() const { return s.part->GetPage(0)->GetLine(0); }
    CLineStaff* Staff(int i = 0) const { return Line()->GetLineStaff(i); }
    CMeasure* Measure(int bar, int staff = 0) const { return s.Grid()->GetSystem(bar)->GetMeasure(staff); }
    // A vertical event at the position with one note of the velocity; it gets the time at
    // FixTimes (adding elements counts the bar's times again).
    const CVerticalEventChunk* Event(int bar, int position, int time, int velocity, int staff = 0)
    {
        measure_builder::CMeasureFiller fill(*Measure(bar, staff), m_id);
        m_id += 10;
        CVerticalEventChunk* event = fill.Event(position);
        CStemChunk* stem = fill.Stem(event, 0, 4);
        stem->GetNote(0)->SetVelocityPercent(velocity);
        m_times.emplace_back(event, time);
        return event;
    }
    void FixTimes()
    {
        for (const auto& [event, time] : m_times) event->SetStartTime(time);
    }
    CTempoMarkChunk* Mark(int bar, int position, int bpm, int staff = 0)
    {
        auto mark = std::make_unique<CTempoMarkChunk>(m_id++);
        mark->SetTempoMark(4, 0, bpm, true);
        mark->SetPosition(position);
        return static_cast<CTempoMarkChunk*>(Measure(bar, staff)->AddChunk(std::move(mark)));
    }
    // The line x of an element on the staff.
    int LineX(const CMeasureChunk* chunk) const
    {
        int x = chunk->GetX();
        for (int bar = 0; bar < chunk->GetMeasure()->GetIndex(); ++bar) x += Measure(bar)->GetSystemWidth();
        return x;
    }
    int Px(int x) const { return static_cast<int>(x * 10.0 / 100); }
    int Row(int fine) const { return d.FinePositionToY(fine); }
    int LineEnd() const
    {
        int end = 0;
        for (int bar = 0; bar < Line()->GetSystemCount(); ++bar) end += Measure(bar)->GetSystemWidth();
        return end;
    }
    std::vector<std::string> Calls() const { return dc.GetCallStrings(); }
    // The recorded calls of straight lines from (x1, y1) to (x2, y2), each four numbers.
    static std::vector<std::string> Lines(const std::vector<std::array<int, 4>>& lines)
    {
        std::vector<std::string> out;
        for (const auto& [x1, y1, x2, y2] : lines) {
            out.push_back("MoveTo(" + std::to_string(x1) + "," + std::to_string(y1) + ")");
            out.push_back("LineTo(" + std::to_string(x2) + "," + std::to_string(y2) + ")");
        }
        return out;
    }

    ScoreWithPart s;
    CRecordingDC dc;
    CScoreDrawer d;
    DWORD m_id = 6000;
    std::vector<std::pair<CVerticalEventChunk*, int>> m_times;
};

TEST(ControllerCurves, ValuesMapToFinePositions)
{
    const struct {
        int tempo;
        int position;
    } tempos[] = {
        {250, 30 + 170 * 33 + 0x7FF900 - 30},   // drawn at 200
        {200, 170 * 33 + 0x7FF900},
        {120, 8389786},
        {30, 0x7FF900},
        {20, 0x7FF900},                         // drawn at 30
    };
    for (const auto& c : tempos) EXPECT_EQ(TempoPosition(c.tempo), c.position) << c.tempo;
    EXPECT_EQ(TempoOfPosition(8389786), 120);
    EXPECT_EQ(TempoOfPosition(TempoPosition(250)), 200);
    EXPECT_EQ(VelocityPosition(0), 0x7FF900);
    EXPECT_EQ(VelocityPosition(127), 127 * 44 + 0x7FF900);
}

TEST(ControllerCurves, WithoutTempoMarksOneLevelAtTheStartTempo)
{
    CurveLine l({StaffRow{}}, 2);
    ASSERT_NE(l.s.part, nullptr);
    l.s.Grid()->GetSystem(0)->SetStartTempo(90);
    l.Staff()->DrawTempoCurve(l.d, l.Line()->GetPlacedSystems(), l.s.Grid()->GetSystem(0));
    EXPECT_TRUE(l.Staff()->IsTempoBuilt());
    EXPECT_TRUE(l.Staff()->GetTempoItems().empty());
    const int row = l.Row(TempoPosition(90));
    EXPECT_EQ(l.Calls(), CurveLine::Lines({{0, row, l.Px(l.LineEnd()), row}}));
    ASSERT_EQ(l.dc.GetCalls().size(), 2u);
    EXPECT_EQ(l.dc.GetCalls()[1].state.pen, (GdiPen{PS_SOLID, 3, 0x0080FF}));

    // Without a system: 120.
    l.dc.ClearCalls();
    l.Staff()->DrawTempoCurve(l.d, l.Line()->GetPlacedSystems(), nullptr);
    const int row120 = l.Row(8389786);
    EXPECT_EQ(l.Calls(), CurveLine::Lines({{0, row120, l.Px(l.LineEnd()), row120}}));
}

TEST(ControllerCurves, TempoMarksStepInXOrderAndClampTheirTempo)
{
    CurveLine l({StaffRow{}}, 2);
    ASSERT_NE(l.s.part, nullptr);
    // Added right to left: the items still come in x order.
    const CTempoMarkChunk* slow = l.Mark(1, 0x4000, 20);
    const CTempoMarkChunk* fast = l.Mark(0, 0x4000, 250);
    CLineStaff* ls = l.Staff();
    ls->DrawTempoCurve(l.d, l.Line()->GetPlacedSystems(), l.s.Grid()->GetSystem(0));
    ASSERT_EQ(ls->GetTempoItems().size(), 2u);
    const CCurveItem* first = l.s.score.GetTempoItemPool().Get(ls->GetTempoItems()[0]);
    const CCurveItem* second = l.s.score.GetTempoItemPool().Get(ls->GetTempoItems()[1]);
    EXPECT_EQ(first->element, fast);
    EXPECT_EQ(second->element, slow);
    const int x1 = l.LineX(fast), x2 = l.LineX(slow);
    EXPECT_EQ(first->left, x1);
    EXPECT_EQ(first->right, x1 + 5);
    EXPECT_EQ(first->value, x1);
    EXPECT_EQ(first->top, TempoPosition(200));
    EXPECT_EQ(second->top, TempoPosition(30));
    EXPECT_EQ(first->lineStaff, ls);

    const int r120 = l.Row(TempoPosition(120)), r200 = l.Row(TempoPosition(200)), r30 = l.Row(TempoPosition(30));
    EXPECT_EQ(l.Calls(), CurveLine::Lines({{0, r120, l.Px(x1), r120},
                                           {l.Px(x1), r120, l.Px(x1), r200},
                                           {l.Px(x1), r200, l.Px(x2), r200},
                                           {l.Px(x2), r200, l.Px(x2), r30},
                                           {l.Px(x2), r30, l.Px(l.LineEnd()), r30}}));

    // Released with the records; the cache is stale.
    ls->ReleaseTempoItems();
    EXPECT_FALSE(ls->IsTempoBuilt());
    EXPECT_TRUE(ls->GetTempoItems().empty());
    EXPECT_EQ(ls->GetAccelerandoCache(0), -1);
}

TEST(ControllerCurves, AMarkOnAnotherStaffIsCarriedOverByItsTime)
{
    CurveLine l({StaffRow{}, StaffRow{}}, 1);
    ASSERT_NE(l.s.part, nullptr);
    // The lower staff: events at times 0 and one quarter, the mark half way between them.
    l.Event(0, 0x2000, 0, 85, 1);
    l.Event(0, 0x6000, kQuarter, 85, 1);
    const CTempoMarkChunk* mark = l.Mark(0, 0x4000, 100, 1);
    // The upper staff has its events at other places; the mark lands half way between them.
    const CVerticalEventChunk* a = l.Event(0, 0x1000, 0, 85);
    const CVerticalEventChunk* b = l.Event(0, 0x3000, kQuarter, 85);
    l.FixTimes();
    CLineStaff* upper = l.Staff(0);
    upper->BuildTempoItems();
    ASSERT_EQ(upper->GetTempoItems().size(), 1u);
    const CCurveItem* item = l.s.score.GetTempoItemPool().Get(upper->GetTempoItems()[0]);
    EXPECT_EQ(item->element, mark);
    EXPECT_NEAR(item->left, (l.LineX(a) + l.LineX(b)) / 2, 1);
    EXPECT_NE(item->left, l.LineX(mark));

    // The lower staff keeps the mark at its own x; the upper one's mark at the lower staff's time 0
    // stays where its own events put it.
    CLineStaff* lower = l.Staff(1);
    lower->BuildTempoItems();
    ASSERT_EQ(lower->GetTempoItems().size(), 1u);
    EXPECT_EQ(l.s.score.GetTempoItemPool().Get(lower->GetTempoItems()[0])->left, l.LineX(mark));
}

TEST(ControllerCurves, VelocityBarsStandLeftOfTheirEvents)
{
    CurveLine l({StaffRow{}}, 1);
    ASSERT_NE(l.s.part, nullptr);
    const CVerticalEventChunk* loud = l.Event(0, 0x2000, 0, 100);
    measure_builder::CMeasureFiller fill(*l.Measure(0), 7000);
    fill.Rest(fill.Event(0x5000), 0, 4);   // no notes: no bar
    CLineStaff* ls = l.Staff();
    ls->BuildScreenItems(false);
    l.dc.ClearCalls();
    ls->DrawVelocityCurve(l.d);
    EXPECT_TRUE(ls->IsVelocityBuilt());
    ASSERT_EQ(ls->GetVelocityItems().size(), 1u);
    const int plain = ls->FindVerticalEventItem(loud);
    ASSERT_GE(plain, 0);
    const int left = l.s.score.GetScreenItemPool().Get(plain)->left;
    const int barIndex = ls->GetVelocityItems()[0];
    const CCurveItem* bar = l.s.score.GetVelocityItemPool().Get(barIndex);
    EXPECT_EQ(bar->element, loud);
    EXPECT_EQ(bar->left, left - 4);
    EXPECT_EQ(bar->right, left);
    EXPECT_EQ(bar->top, 0x87FF900);
    EXPECT_EQ(bar->bottom, 0x8800F00);
    EXPECT_EQ(bar->value, left - 4);
    const int x = l.Px(left - 2);
    EXPECT_EQ(l.Calls(), CurveLine::Lines({{x, l.Row(VelocityPosition(100)), x, l.Row(0x7FF900)}}));
    ASSERT_EQ(l.dc.GetCalls().size(), 2u);
    EXPECT_EQ(l.dc.GetCalls()[1].state.pen, (GdiPen{PS_SOLID, 3, 0x00AA00}));
    ls->ReleaseVelocityItems();
    EXPECT_TRUE(ls->GetVelocityItems().empty());
    EXPECT_EQ(l.s.score.GetVelocityItemPool().Get(barIndex)->lineStaff, nullptr);
}

TEST(ControllerCurves, VelocityRampFollowsTimeOverBarsPassed)
{
    const int half = 2 * kQuarter;
    const struct {
        const char* name;
        int firstBarBeats;               // the first bar's length in quarters; the second has 4
        std::vector<std::pair<int, int>> events;   // (bar, time)
        int a, b;
        std::vector<int> ramp;
    } cases[] = {
        // A short first bar: the second bar counts from the short bar's end, so the values rise
        // evenly instead of jumping past the end velocity.
        {"short bar first", 2, {{0, 0}, {0, kQuarter}, {1, 0}, {1, half}, {1, 3 * kQuarter}}, 40, 120, {40, 56, 72, 104, 120}},
        {"falling", 2, {{0, 0}, {0, kQuarter}, {1, 0}, {1, half}, {1, 3 * kQuarter}}, 120, 40, {120, 104, 88, 56, 40}},
        // Equal bars as before.
        {"equal bars", 4, {{0, 0}, {0, half}, {1, 0}, {1, half}}, 10, 70, {10, 30, 50, 70}},
        // All at one time: the start velocity.
        {"one time", 4, {{0, kQuarter}, {0, kQuarter}}, 10, 70, {10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurveLine l({StaffRow{}}, 2);
        ASSERT_NE(l.s.part, nullptr);
        l.s.Grid()->GetSystem(0)->ChangeTimeSignature(c.firstBarBeats, 4);
        l.s.Grid()->GetSystem(1)->ChangeTimeSignature(4, 4);
        ASSERT_EQ(l.Measure(0)->GetBarLength(), c.firstBarBeats * kQuarter);
        std::vector<const CVerticalEventChunk*> events;
        int position = 0x1000;
        for (const auto& [bar, time] : c.events) events.push_back(l.Event(bar, position += 0x800, time, 85));
        l.FixTimes();
        CLineStaff* ls = l.Staff();
        ls->BuildScreenItems(false);
        std::map<int, int> positions;
        ls->ApplyVelocityRamp(events, c.a, c.b, positions);
        std::vector<int> ramp;
        for (const CVerticalEventChunk* event : events) {
            const auto found = positions.find(ls->FindVerticalEventItem(event));
            ramp.push_back(found == positions.end() ? -1 : (found->second - 0x7FF900) / 44);
        }
        EXPECT_EQ(ramp, c.ramp);
    }
}

TEST(ControllerCurves, OnlyTheDefaultVelocityTakesTheRamp)
{
    CurveLine l({StaffRow{}}, 1);
    ASSERT_NE(l.s.part, nullptr);
    const CVerticalEventChunk* plain = l.Event(0, 0x1000, 0, 85);
    const CVerticalEventChunk* accented = l.Event(0, 0x3000, kQuarter, 90);
    const CVerticalEventChunk* last = l.Event(0, 0x5000, 2 * kQuarter, 85);
    l.FixTimes();
    CLineStaff* ls = l.Staff();
    ls->BuildScreenItems(false);
    std::map<int, int> positions = {{ls->FindVerticalEventItem(accented), VelocityPosition(90)}};
    ls->ApplyVelocityRamp({plain, accented, last}, 20, 100, positions);
    EXPECT_EQ(positions[ls->FindVerticalEventItem(plain)], VelocityPosition(20));
    EXPECT_EQ(positions[ls->FindVerticalEventItem(accented)], VelocityPosition(90));
    EXPECT_EQ(positions[ls->FindVerticalEventItem(last)], VelocityPosition(100));
    EXPECT_EQ(positions.size(), 3u);

    // Equal velocities or no events: nothing changes.
    std::map<int, int> untouched;
    ls->ApplyVelocityRamp({plain, last}, 50, 50, untouched);
    ls->ApplyVelocityRamp({}, 20, 100, untouched);
    EXPECT_TRUE(untouched.empty());
}

}  // namespace

}  // namespace controller_curves_test

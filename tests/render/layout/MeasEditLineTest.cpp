// Edits of page lines and line staves: merge checks with their message, width scaling, showing a
// staff next to a line staff, deleting a line staff's staff, clearing voices and the line-wide
// bar and measure settings.
#include "platform/core/MessageBox.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/System.h"
#include "undo/core/OperationTransaction.h"
#include "tests/render/layout/LineParts.h"

#include "../../score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace meas_edit_line_test {

using namespace line_parts;

namespace {

// A part on one page with the given runs of bars as lines.
struct LaidOut {
    // Each pair is the first and last bar of a line. The members are used through the accessors
    // below, which need a loaded part, so the tests assert the part pointer right after
    // construction.
    LaidOut(const std::vector<StaffRow>& staves, int bars, const std::vector<std::pair<int, int>>& lines) : s(staves, bars)
    {
        if (!s.part) return;
        auto page = std::make_unique<CScorePage>(FormatOf(40000, 200000), 0, s.part);
        for (const auto& [first, last] : lines) {
            auto line = LineOf(*s.part, first, last);
            // EXPECT is used because a fatal googletest assertion returns from its function and
            // can't be used in a constructor.
            EXPECT_TRUE(page->AddLine(line));
        }
        std::vector<std::unique_ptr<CScorePage>> pages;
        pages.push_back(std::move(page));
        s.part->SetPages(std::move(pages));
    }
    CPageLine* Line(int i) const { return s.part->GetPage(0)->GetLine(i); }
    // A measure is addressed by bar first and then by staff, counted over the whole grid and not
    // within a line.
    CMeasure* Measure(int bar, int staff = 0) const { return s.Grid()->GetSystem(bar)->GetMeasure(staff); }
    // A snapshot of the width of each bar in the grid, taken before an edit and compared after it.
    std::vector<int> Widths() const
    {
        std::vector<int> widths;
        for (int i = 0; i < s.Grid()->GetSystemCount(); ++i) widths.push_back(s.Grid()->GetSystem(i)->GetWidth());
        return widths;
    }
    ScoreWithPart s;
};

// The kinds in grid order show at once where a staff was inserted and whether one was added at
// all.
std::vector<int> Kinds(const CSystemManager& grid)
{
    std::vector<int> kinds;
    for (int i = 0; i < grid.GetStaffCount(); ++i) kinds.push_back(grid.GetStaff(i)->GetKind());
    return kinds;
}

// Lines can merge when they have the same number of bars. With 2, 2 and 2 bars the middle line may
// merge both ways, without a message.
TEST(MeasEditLine, MergeRefusedWithTheMessageWhenBarCountsDiffer)
{
    LaidOut l({StaffRow{}}, 6, {{0, 1}, {2, 3}, {4, 5}});
    ASSERT_NE(l.s.part, nullptr);
    CMessageBoxService& boxes = CMessageBoxService::Instance();
    // The message service is shared by the whole process, so messages left by earlier tests must
    // be dropped before counting.
    boxes.ClearShown();
    EXPECT_TRUE(l.Line(1)->CanMergeWithPrevious());
    EXPECT_TRUE(l.Line(1)->CanMergeWithNext());
    EXPECT_TRUE(boxes.Shown().empty());

    LaidOut uneven({StaffRow{}}, 5, {{0, 1}, {2, 4}});
    ASSERT_NE(uneven.s.part, nullptr);
    const std::vector<int> widths = uneven.Widths();
    // The flag picks the direction asked: true for the previous line, false for the next.
    const std::pair<CPageLine*, bool> refused[] = {
        {uneven.Line(1), true},    // 3 bars after 2
        {uneven.Line(0), false},   // 2 bars before 3
        {uneven.Line(0), true},    // no previous line
    };
    for (const auto& [line, previous] : refused) {
        boxes.ClearShown();
        EXPECT_FALSE(previous ? line->CanMergeWithPrevious() : line->CanMergeWithNext());
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_STREQ(boxes.Shown()[0].text.GetString(),
                     "Numbers of barlines in systems aren't equal or there are no barlines. \nPlease check barlines before merging.");
        EXPECT_EQ(boxes.Shown()[0].icon(), MB_ICONERROR);
    }
    // A refusal must leave the bars as they were, so the widths still equal the snapshot.
    EXPECT_EQ(uneven.Widths(), widths);
    boxes.ClearShown();
}

TEST(MeasEditLine, ScaleWidthByContentWidth)
{
    LaidOut l({StaffRow{}}, 2, {{0, 1}});
    ASSERT_NE(l.s.part, nullptr);
    CPageLine* line = l.Line(0);
    const int content = line->GetContentWidth();
    ASSERT_GT(content, 0);
    const int justified = l.s.Grid()->GetSystem(0)->GetJustifiedWidth();
    CPageLine bare(nullptr);   // no bars, no content width: nothing to scale
    // A transaction without any targets, so the scaling is applied to the bars directly.
    COperationTransaction direct(nullptr, nullptr, nullptr);
    bare.ScaleWidth(direct, 1000);

    // The second argument is added to the content width: content + content is twice the content,
    // so each bar becomes twice its justified width.
    line->ScaleWidth(direct, content);   // twice the content
    EXPECT_EQ(l.s.Grid()->GetSystem(0)->GetWidth(), 2 * justified);
    // A huge delta stays within the int range.
    line->ScaleWidth(direct, INT_MAX);
    // An overflow in the scaled width would show up as a negative or zero value.
    EXPECT_GT(l.s.Grid()->GetSystem(0)->GetWidth(), 0);
}

// A hidden staff of the wanted kind next to the line staff is taken and shown again; otherwise a
// new one is inserted. Ossia staves stay attached to their main staff, so a new main staff goes
// outside them.
TEST(MeasEditLine, ShowStaffTakesOrInsertsAStaff)
{
    using K = CStaff;
    struct Case {
        const char* name;
        std::vector<StaffRow> staves;
        // Counts shown staves only. In the case with a hidden ossia below the first staff, line
        // staff 1 is grid staff 2.
        int lineStaff;   // index of the line staff asked
        bool below;
        int kind;
        int taken;               // index of the staff answered
        std::vector<int> kinds;  // the staves' kinds afterwards
    };
    const StaffRow main{};
    StaffRow hidden{};
    hidden.visible = {false};
    StaffRow ossiaAbove{};
    ossiaAbove.kind = K::KIND_OSSIA_ABOVE;
    ossiaAbove.visible = {false};
    StaffRow ossiaBelow{};
    ossiaBelow.kind = K::KIND_OSSIA_BELOW;
    ossiaBelow.visible = {false};
    // In the third case the hidden ossia at index 1 belongs to the main staff after it, so the new
    // staff takes index 1 and pushes the ossia to 2. In the last case the below flag decides the
    // place: the ossia above lands after staff 1, at index 2.
    const Case cases[] = {
        {"a hidden main staff below is taken", {main, hidden}, 0, true, 0, 1, {0, 0}},
        {"below a shown staff: a new one", {main, main}, 0, true, 0, 1, {0, 0, 0}},
        {"before the ossia above the next staff", {main, ossiaAbove, main}, 0, true, 0, 1, {0, 0, 1, 0}},
        {"above the first staff: at 0", {main, main}, 0, false, 0, 0, {0, 0, 0}},
        {"after the ossia below the staff above", {main, ossiaBelow, main}, 1, false, 0, 2, {0, 2, 0, 0}},
        {"an ossia below the last staff", {main}, 0, true, K::KIND_OSSIA_BELOW, 1, {0, 2}},
        {"an existing hidden ossia above is taken", {ossiaAbove, main}, 0, false, K::KIND_OSSIA_ABOVE, 0, {1, 0}},
        {"ossia above, below set", {main, main}, 1, true, K::KIND_OSSIA_ABOVE, 2, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOut l(c.staves, 1, {{0, 0}});
        ASSERT_NE(l.s.part, nullptr);
        CPageLine* line = l.Line(0);
        CLineStaff* lineStaff = line->GetLineStaff(c.lineStaff);
        ASSERT_NE(lineStaff, nullptr);
        CStaff* shown = line->ShowStaff(nullptr, lineStaff, c.below, c.kind, 100);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetIndex(), c.taken);
        // Comparing the kinds also catches a needless insertion: when a hidden staff is taken, the
        // list keeps its length.
        EXPECT_EQ(Kinds(*l.s.Grid()), c.kinds);
        if (c.kind == 0) {
            EXPECT_TRUE(l.Measure(0, c.taken)->IsVisible());
        }
    }
    // A line staff of another score's line isn't part of this line, so the call answers null and
    // must not insert a staff.
    LaidOut other({main}, 1, {{0, 0}});
    LaidOut l({main}, 1, {{0, 0}});
    EXPECT_EQ(l.Line(0)->ShowStaff(nullptr, other.Line(0)->GetLineStaff(0), true, 0, 0), nullptr);
    EXPECT_EQ(l.s.Grid()->GetStaffCount(), 1);
}

// Deleting from a line moves the events to the other main staff, clears the rest and hides the
// measures of the line. The staff itself stays in the grid, so top remains usable afterwards.
TEST(MeasEditLine, DeleteStaffMovesContentAndHides)
{
    LaidOut l({StaffRow{}, StaffRow{}}, 2, {{0, 1}});
    ASSERT_NE(l.s.part, nullptr);
    CMeasure* top = l.Measure(0, 0);
    measure_builder::CMeasureFiller fill(*top, 7000);
    fill.Stem(fill.Event(0x2000), 0, 4);
    auto text = std::make_unique<CTextChunk>(7100);
    text->SetPosition(0x3000);
    top->AddChunk(std::move(text));
    l.Line(0)->GetLineStaff(0)->DeleteStaff(nullptr);
    EXPECT_EQ(top->GetChunkCount(), 0);   // the text is not moved but cleared
    EXPECT_FALSE(top->IsVisible());
    EXPECT_FALSE(l.Measure(1, 0)->IsVisible());
    // The event has arrived in the same bar of the second staff, and the text has not come with
    // it.
    ASSERT_EQ(l.Measure(0, 1)->GetChunkCount(), 1);
    EXPECT_EQ(l.Measure(0, 1)->GetChunk(0)->GetTag(), TAG_VERT);

    // The only main staff: nothing to move to, still cleared and hidden.
    LaidOut single({StaffRow{}}, 1, {{0, 0}});
    measure_builder::CMeasureFiller(*single.Measure(0), 7000).Event(0x1000);
    single.Line(0)->GetLineStaff(0)->DeleteStaff(nullptr);
    EXPECT_EQ(single.Measure(0)->GetChunkCount(), 0);
    EXPECT_FALSE(single.Measure(0)->IsVisible());
}

// The edits take a flag that widens them from the line's own bars to the whole part. Bars of the
// other line are checked each time to tell the two apart.
TEST(MeasEditLine, VoicesVisibilityAndSettings)
{
    LaidOut l({StaffRow{}}, 4, {{0, 1}, {2, 3}});
    ASSERT_NE(l.s.part, nullptr);
    std::vector<CVerticalEventChunk*> events;
    for (int bar = 0; bar < 4; ++bar) {
        measure_builder::CMeasureFiller fill(*l.Measure(bar), 7000 + 100 * static_cast<DWORD>(bar));
        events.push_back(fill.Event(0x1000));
        fill.Stem(events.back(), 0, 4);
        fill.Rest(events.back(), 1, 4);
    }
    int table[100][4] = {};
    table[0][0] = 1;   // voice 0 used, voice 1 not
    // Voice 1 is removed from bars 0 and 1 because its cell is zero. Bar 2 lies on the next line
    // and keeps both voices, since the flag is false.
    l.Line(0)->ClearUnusedVoices(nullptr, table, false);
    EXPECT_EQ(events[0]->CountVoices(false), 1);
    EXPECT_EQ(events[1]->CountVoices(false), 1);
    EXPECT_EQ(events[2]->CountVoices(false), 2);

    // Everything is hidden first, so a bar that is visible afterwards was made so by the call
    // being tested.
    for (int bar = 0; bar < 4; ++bar) l.Measure(bar)->SetVisible(false);
    l.Line(0)->SetStaffVisible(nullptr, 0, false);
    EXPECT_TRUE(l.Measure(1)->IsVisible());
    EXPECT_FALSE(l.Measure(2)->IsVisible());
    l.Line(0)->SetStaffVisible(nullptr, 0, true);
    EXPECT_TRUE(l.Measure(3)->IsVisible());

    const int spacing = l.s.Grid()->GetSystem(1)->GetFavSysParam(0);
    l.Line(1)->SetSystemSpacing(nullptr, 777, false);
    EXPECT_EQ(l.s.Grid()->GetSystem(1)->GetFavSysParam(0), spacing);
    EXPECT_EQ(l.s.Grid()->GetSystem(2)->GetFavSysParam(0), 777);
    EXPECT_EQ(l.s.Grid()->GetSystem(3)->GetFavSysParam(0), 777);
    // The numbers are the space above, the space below and the staff space. With the flag true
    // they reach bar 3 on the other line.
    l.Line(0)->SetStaffSizes(nullptr, 0, 100, 200, 700, true);
    EXPECT_EQ(l.Measure(3)->GetParam(CMeasure::PARAM_STAFF_SPACE), 700);
    // Works on the bars of this line staff: bar 1 changes to 333 while bar 2 keeps the 200 set
    // just before, and the space above stays at 100.
    l.Line(0)->GetLineStaff(0)->SetSpaceBelow(nullptr, 333);
    EXPECT_EQ(l.Measure(1)->GetParam(CMeasure::PARAM_SPACE_BELOW), 333);
    EXPECT_EQ(l.Measure(1)->GetParam(CMeasure::PARAM_SPACE_ABOVE), 100);
    EXPECT_EQ(l.Measure(2)->GetParam(CMeasure::PARAM_SPACE_BELOW), 200);
}

// The split indents the new line up to the barline and shortens the old line behind it, so both
// parts keep their place. The settings are stored on the first bar of each line.
TEST(MeasEditLine, SplitAtBarline)
{
    LaidOut l({StaffRow{}}, 3, {{0, 2}});
    ASSERT_NE(l.s.part, nullptr);
    CPageLine* line = l.Line(0);
    CSystem* first = l.s.Grid()->GetSystem(0);
    CSystem* left = l.s.Grid()->GetSystem(1);
    CSystem* right = l.s.Grid()->GetSystem(2);
    // An unusual value on the line's first bar, which must turn up on the first bar of the new
    // line.
    first->GetMeasure(0)->SetParam(CMeasure::PARAM_SPACE_ABOVE, 4321);
    const int leftInset = first->GetFavSysParam(1);
    const int rightInset = first->GetFavSysParam(2);
    const std::vector<int> widths = l.Widths();
    // The line's opening barline has no bar before it: nothing happens.
    line->SplitAtBarline(nullptr, *first->GetStartBarline(), 500);
    EXPECT_EQ(l.Widths(), widths);

    line->SplitAtBarline(nullptr, *right->GetStartBarline(), 500);
    // The barline stands 500 from the line's start, so the new line begins 500 further in, plus a
    // gap of 1800. The old line's right inset grows by the remaining content width, plus the same
    // gap.
    EXPECT_EQ(right->GetFavSysParam(1), leftInset + 500 + 1800);
    EXPECT_EQ(first->GetFavSysParam(2), rightInset + line->GetContentWidth() - 500 + 1800);
    // The two bars at the barline each give up 1800, which makes room for the gaps in the insets.
    EXPECT_EQ(left->GetWidth(), widths[1] - 1800);
    EXPECT_EQ(right->GetWidth(), widths[2] - 1800);
    EXPECT_EQ(right->GetMeasure(0)->GetParam(CMeasure::PARAM_SPACE_ABOVE), 4321);
}

} // namespace

}  // namespace meas_edit_line_test

// The arrangement of a bar's events in time columns on small scores built through the model,
// saved and loaded again: the widening rule, alignment across staves, the room at the ends, lone
// whole rests, grace events, clef changes, the other elements, undo and the saved result.
#include "render/layout/BarLayout.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include "score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace bar_layout_test {

namespace {

using namespace part_records;

// Length of a quarter in the time units of the columns; an event after a half rest is therefore
// due at 2 * 43008 = 86016.
constexpr int kQuarter = 43008;
// The width each built bar starts with. Tests compare against it to tell whether the layout has
// widened the bar.
constexpr int kWidth = 10668;

// Fills the measures of a one-bar score; staff index -> measure.
using Filler = std::function<void(const std::vector<CMeasure*>&)>;

// A one-bar 4/4 score of `staves` staves filled through the model, saved.
std::vector<BYTE> BuildFile(int staves, const Filler& fill)
{
    // An empty vector reports a failed build. Staff 0 comes with the inserted part, so the loop
    // adds staves from 1 on, continuing the numbers 10 and 1000 passed for the first. The measure
    // pointers given to the filler belong to the score and are valid only while it lives. Times
    // are recalculated after the fill, because the events exist only from then on, and the result
    // must be saved before the local score goes away.
    RegisterGridCreators();
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    if (!score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201)) return {};
    CSystemManager* grid = score.GetPart(0)->GetGrid();
    for (int s = 1; s < staves; ++s) {
        std::vector<DWORD> ids{static_cast<DWORD>(1000 + s)};
        if (!grid->CreateStaff(s, static_cast<DWORD>(10 + s), 0, ids)) return {};
    }
    CSystem* bar = grid->GetSystem(0);
    bar->ChangeTimeSignature(4, 4);
    bar->SetWidth(kWidth);
    std::vector<CMeasure*> measures;
    for (int s = 0; s < staves; ++s) measures.push_back(bar->GetMeasure(s));
    fill(measures);
    bar->RecalcTimes();
    return SaveScore(score);
}

// A loaded score with an undo history, as a document holds it.
struct Document {
    // The score is loaded first and then tied to the document and history, so loading itself is
    // not an undoable step. The id counter is set to 90000, far above the numbers the tests hand
    // to fillers and chunks (up to 7200), so that ids taken from it later do not meet those. Tests
    // must check loaded before they touch the bar.
    explicit Document(const std::vector<BYTE>& file)
    {
        RegisterGridCreators();
        loaded = LoadScore(score, doc, file);
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        *doc.GetIdCounter() = 90000;
    }
    CSystem* Bar() const { return score.GetPart(0)->GetGrid()->GetSystem(0); }
    CMeasure* Measure(int staff) const { return Bar()->GetMeasure(staff); }
    // The vertical events of a staff in list order.
    std::vector<CVerticalEventChunk*> Events(int staff) const
    {
        // Grace events are included, since they are vertical events too; clefs, breath marks and
        // pedal marks are skipped. An index into the result is therefore not an index into the
        // measure's chunks.
        std::vector<CVerticalEventChunk*> events;
        const CMeasure* m = Measure(staff);
        for (int i = 0; i < m->GetChunkCount(); ++i)
            if (auto* e = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(i))) events.push_back(e);
        return events;
    }
    CMeasureChunk* FirstOf(int staff, DWORD tag) const { return Measure(staff)->FindFirstChunk(tag); }
    void Arrange()
    {
        // Begin and End make the whole arrangement one step, so a single Undo takes back both the
        // moves and the width.
        t.Begin(44164);
        Bar()->ArrangeEvents(t);
        t.End();
    }
    // The sum of the columns' room, as the layout collects it now.
    long long ColumnSum()
    {
        // Only collects, without computing or applying positions, so the bar stays as it is. The
        // sum is in position units, of which the bar's content has 0x8000. One operand is widened
        // before the addition, so before + after cannot overflow an int.
        CBarLayout probe(*Bar(), t, false);
        probe.CollectColumns();
        long long sum = 0;
        for (const tagBarColumn& c : probe.GetColumns()) sum += static_cast<long long>(c.before) + c.after;
        return sum;
    }
    std::vector<BYTE> Save() { return SaveScore(score); }

    // The order of the members matters: t takes the addresses of doc and history and asks doc for
    // its id counter while it is being constructed, so both must be declared before it.
    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool loaded = false;
};

// n rests of a kind spread evenly from position 0x100 on.
Filler Rests(int n, int kind)
{
    // Only staff 0 is filled. The step is 0x7E00 / n, so the last rest stays inside the bar: for n
    // = 16 the step is 2016 and the last position 256 + 15 * 2016 = 30496, below 0x8000 = 32768.
    return [n, kind](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller fill(*m[0]);
        for (int i = 0; i < n; ++i) fill.Rest(fill.Event(0x100 + i * (0x7E00 / n)), 0, kind);
    };
}

int SpacingUnit(const Document& d) { return d.Measure(0)->GetStaffSpaceInPositions(); }

} // namespace

// Each row first confirms that its rests really fall into the intended range of room, then runs
// the layout and checks the result of Run, the width and the positions. Without the first check a
// change in the spacing of rests could move a row to another case unnoticed.
TEST(BarLayout, WideningRule)
{
    struct Row {
        const char* name;
        int rests;
        int kind;
        bool allowWiden;
        // The room the columns take, as a share of the content: below 3/4, between 3/4 and
        // all of it, or more than all of it.
        enum { Loose, Tight, Over } room;
        bool widened;
        bool arranged;
    };
    const Row rows[] = {
        {"four quarters fit at once", 4, 4, true, Row::Loose, false, true},
        {"tight sixteenths are widened once", 12, 6, true, Row::Tight, true, true},
        {"crowded sixteenths are widened once", 16, 6, true, Row::Over, true, true},
        {"tight sixteenths without permission: second attempt", 12, 6, false, Row::Tight, false, true},
        {"crowded sixteenths without permission stay", 16, 6, false, Row::Over, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d(BuildFile(1, Rests(row.rests, row.kind)));
        ASSERT_TRUE(d.loaded);
        // Taken before Run, because the expected width is computed from the room the columns need
        // in the bar as loaded.
        const long long sum = d.ColumnSum();
        switch (row.room) {
        case Row::Loose: ASSERT_LT(sum, 0x6000); break;
        case Row::Tight: ASSERT_GE(sum, 0x6000); ASSERT_LE(sum, 0x8000); break;
        case Row::Over: ASSERT_GT(sum, 0x8000); break;
        }
        std::vector<int> before;
        for (const CVerticalEventChunk* e : d.Events(0)) before.push_back(e->GetPosition());

        d.t.Begin(44164);
        CBarLayout layout(*d.Bar(), d.t, row.allowWiden);
        EXPECT_EQ(layout.Run(), row.arranged);
        d.t.End();

        // The content counts as at least full, then gets a quarter on top. A tight bar with a sum
        // up to 32768 gives 1.0 * 1.25 * 10668 = 13335; a sum of 40960 would give 1.25 * 1.25 *
        // 10668 = 16668.75, rounded up to 16669.
        const int expected = row.widened
                                 ? static_cast<int>(std::ceil(std::max<long long>(sum, 0x8000) / 32768.0 * 1.25 * kWidth))
                                 : kWidth;
        EXPECT_EQ(d.Bar()->GetWidth(), expected);
        std::vector<int> after;
        for (const CVerticalEventChunk* e : d.Events(0)) after.push_back(e->GetPosition());
        // When Run returns false no event may have moved, so there are no new distances to check.
        if (!row.arranged) {
            EXPECT_EQ(after, before);
            continue;
        }
        // Equal durations: the columns stand at equal distances (to truncation), in order.
        ASSERT_EQ(after.size(), before.size());
        // Starts at 2 because each gap is compared with the first one, between events 0 and 1.
        // Truncating positions to integers can make two equal gaps differ by 1.
        for (size_t i = 2; i < after.size(); ++i) EXPECT_NEAR(after[i] - after[i - 1], after[1] - after[0], 1) << i;
        EXPECT_LE(after.back(), 0x8000);
    }
}

// Columns are formed by time and not by the old positions. Staff 0 has events at 0, 1 and 2
// quarters, staff 1 at 0, 2 and 3, so top[2] and bottom[1] share a column although they start out
// at 0x3000 and 0x5000.
TEST(BarLayout, EqualTimesAlignAcrossStaves)
{
    // Staff 0: quarter, quarter, half; staff 1: half, quarter, quarter; positions at odds.
    Document d(BuildFile(2, [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller a(*m[0], 5000), b(*m[1], 6000);
        a.Stem(a.Event(0x0800), 0, 4);
        a.Stem(a.Event(0x2000), 0, 4);
        a.Stem(a.Event(0x3000), 0, 3);
        b.Stem(b.Event(0x1000), 0, 3);
        b.Stem(b.Event(0x5000), 0, 4);
        b.Stem(b.Event(0x7000), 0, 4);
    }));
    ASSERT_TRUE(d.loaded);
    d.Arrange();
    const auto top = d.Events(0), bottom = d.Events(1);
    ASSERT_EQ(top.size(), 3u);
    ASSERT_EQ(bottom.size(), 3u);
    EXPECT_EQ(top[0]->GetPosition(), bottom[0]->GetPosition());   // time 0
    EXPECT_EQ(top[2]->GetPosition(), bottom[1]->GetPosition());   // time 2 quarters
    EXPECT_LT(top[0]->GetPosition(), top[1]->GetPosition());
    EXPECT_LT(top[1]->GetPosition(), top[2]->GetPosition());
    EXPECT_LT(bottom[1]->GetPosition(), bottom[2]->GetPosition());
}

TEST(BarLayout, RoomAtTheStartAndAfterTheLastElement)
{
    Document d(BuildFile(1, Rests(2, 3)));
    ASSERT_TRUE(d.loaded);
    CBarLayout layout(*d.Bar(), d.t, false);
    // Columns must be collected before their positions can be computed. The checks on the room
    // come in between and need only the first step.
    layout.CollectColumns();
    const int u = SpacingUnit(d);
    ASSERT_EQ(layout.GetColumns().size(), 2u);
    const tagBarColumn& first = layout.GetColumns()[0];
    const tagBarColumn& last = layout.GetColumns()[1];
    EXPECT_EQ(first.time, 0u);
    EXPECT_EQ(last.time, 2u * kQuarter);
    EXPECT_EQ(first.before, 2 * u);   // no accidentals: the start room only
    EXPECT_EQ(last.before, 0);
    EXPECT_EQ(last.after - first.after, u);   // the same rest, one unit more at the end
    // The free room is shared out by duration, so two half rests get equal parts. With u = 100 and
    // first.after = 500, the rooms are 200 + 500 and 0 + 600, which leaves 32768 - 1300 = 31468
    // free; the second column then stands at 200 + 500 + 15734 = 16434.
    ASSERT_TRUE(layout.ComputeColumnPositions());
    // The free room goes half to each half note.
    const int free = 0x8000 - (first.before + first.after + last.before + last.after);
    EXPECT_EQ(first.position, first.before);
    EXPECT_EQ(last.position, static_cast<int>(first.before + first.after + free / 2.0 + last.before));
}

// The middle is 0x4000, half of 0x8000. The rest is centred only if it is alone in its event and
// that event is alone in the bar; the other rows each break one condition or use another duration.
TEST(BarLayout, LoneWholeRestGoesToTheMiddle)
{
    struct Row {
        const char* name;
        Filler fill;
        bool centered;
    };
    const Row rows[] = {
        {"one whole rest", [](const std::vector<CMeasure*>& m) {
             measure_builder::CMeasureFiller f(*m[0]);
             f.Rest(f.Event(0x1000), 0, 2);
         }, true},
        {"one half rest", [](const std::vector<CMeasure*>& m) {
             measure_builder::CMeasureFiller f(*m[0]);
             f.Rest(f.Event(0x1000), 0, 3);
         }, false},
        {"whole rest beside a whole note", [](const std::vector<CMeasure*>& m) {
             measure_builder::CMeasureFiller f(*m[0]);
             // Both calls use the same event, so the measure has one event holding a rest and a
             // note.
             auto* e = f.Event(0x1000);
             f.Rest(e, 0, 2);
             f.Stem(e, 1, 2);
         }, false},
        {"two whole-rest events", [](const std::vector<CMeasure*>& m) {
             measure_builder::CMeasureFiller f(*m[0]);
             f.Rest(f.Event(0x1000), 0, 2);
             f.Rest(f.Event(0x6000), 0, 2);
         }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d(BuildFile(1, row.fill));
        ASSERT_TRUE(d.loaded);
        d.Arrange();
        // Comparing two bools also makes the uncentred rows fail if their first event happens to
        // land on 0x4000. The position is printed because the bools alone would not show it.
        EXPECT_EQ(d.Events(0)[0]->GetPosition() == 0x4000, row.centered) << d.Events(0)[0]->GetPosition();
    }
}

// Graces make no columns of their own. Those before a normal event are packed directly in front of
// it, one position unit apart, and a grace with no normal event after it goes one unit behind the
// last one.
TEST(BarLayout, GraceEventsFollowTheirEvents)
{
    // quarter, two graces before the second quarter, quarter, half, a grace after the last.
    Document d(BuildFile(1, [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller f(*m[0]);
        f.Stem(f.Event(0x0800), 0, 4);
        f.Stem(f.Event(0x1800, true), 0, 5);
        f.Stem(f.Event(0x2000, true), 0, 5);
        f.Stem(f.Event(0x2800), 0, 4);
        f.Stem(f.Event(0x5000), 0, 3);
        f.Stem(f.Event(0x7800, true), 0, 5);
    }));
    ASSERT_TRUE(d.loaded);
    d.Arrange();
    const auto e = d.Events(0);
    ASSERT_EQ(e.size(), 6u);
    ASSERT_TRUE(e[1]->IsGrace() && e[2]->IsGrace() && !e[3]->IsGrace() && e[5]->IsGrace());
    // With the second quarter at position p, the graces end up at p - 2 and p - 1, which keeps
    // their order. Their old distances of 0x0800 are not kept.
    EXPECT_EQ(e[2]->GetPosition(), e[3]->GetPosition() - 1);
    EXPECT_EQ(e[1]->GetPosition(), e[3]->GetPosition() - 2);
    EXPECT_EQ(e[5]->GetPosition(), e[4]->GetPosition() + 1);
    EXPECT_GT(e[1]->GetPosition(), e[0]->GetPosition());
    // The graces' room stands before the second quarter's column.
    CBarLayout layout(*d.Bar(), d.t, false);
    layout.CollectColumns();
    // Six events give three columns, for the two quarters and the half.
    ASSERT_EQ(layout.GetColumns().size(), 3u);
    EXPECT_GT(layout.GetColumns()[1].before, 0);
}

TEST(BarLayout, MidBarClefStandsTwoUnitsBeforeTheNextColumn)
{
    Document d(BuildFile(1, [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller f(*m[0]);
        f.Rest(f.Event(0x0800), 0, 4);
        f.Rest(f.Event(0x1000), 0, 4);
        f.Clef(0x1200, 2);
        f.Rest(f.Event(0x6000), 0, 4);
        f.Rest(f.Event(0x7000), 0, 4);
    }));
    ASSERT_TRUE(d.loaded);
    const int u = SpacingUnit(d);
    {
        // The clef's room goes before the column after it.
        CBarLayout probe(*d.Bar(), d.t, false);
        probe.CollectColumns();
        ASSERT_EQ(probe.GetColumns().size(), 4u);
        // A rest brings no room of its own in front of its column, so the whole 3 * u comes from
        // the clef. It then stands 2 * u before the column, inside that room.
        EXPECT_EQ(probe.GetColumns()[2].before, 3 * u);
    }
    d.Arrange();
    const auto e = d.Events(0);
    // The search starts behind the second rest, so the clef must still follow it in the measure's
    // list as well as in position.
    const CMeasureChunk* clef = d.Measure(0)->FindNextChunk(e[1], TAG_CLEF);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetPosition(), e[2]->GetPosition() - 2 * u);
    EXPECT_GT(clef->GetPosition(), e[1]->GetPosition());
}

// Calls GetClefPosition directly with chosen old positions, without applying a layout. This
// reaches the case behind the last column, where the end of the bar takes the place of the next
// column.
TEST(BarLayout, ClefPositionNeverAtOrBeforeThePreviousColumn)
{
    Document d(BuildFile(1, Rests(2, 3)));
    ASSERT_TRUE(d.loaded);
    CBarLayout layout(*d.Bar(), d.t, false);
    layout.CollectColumns();
    ASSERT_TRUE(layout.ComputeColumnPositions());
    const tagBarColumn& last = layout.GetColumns()[1];
    // The clef is added after the columns were collected, so it takes no room in them. The measure
    // owns it from then on, and it is fetched again by its tag because the unique_ptr is empty
    // after the move.
    auto clef = std::make_unique<CClefChunk>(7000);
    d.Measure(0)->AddChunk(std::move(clef));
    const auto* placed = static_cast<const CClefChunk*>(d.FirstOf(0, TAG_CLEF));
    const int u = SpacingUnit(d);
    struct Row {
        const char* name;
        int oldPosition;
        int expected;
    };
    // Old positions are tested against the old places of the columns, and the result refers to the
    // new ones. One unit before the second column's old place still means before that column, so
    // the clef goes to last.position - 2 * u. Behind it, the larger of the two values keeps the
    // clef at least one unit after the column.
    const Row rows[] = {
        {"at 0 stays", 0, 0},
        {"between the columns", last.oldPositions[0] - 1, last.position - 2 * u},
        {"after the last column, close to the end", 0x7FFF, std::max(last.position + 1, 0x8000 - 2 * u)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(layout.GetClefPosition(0, *placed, row.oldPosition), row.expected);
    }
}

TEST(BarLayout, MapPositionBetweenColumns)
{
    // Events at 0 (as an old file may hold) and at 0x4000 on staff 0; staff 1 empty.
    Document d(BuildFile(2, [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller f(*m[0]);
        f.Rest(f.Event(0x0100), 0, 3);
        f.Rest(f.Event(0x4000), 0, 3);
    }));
    ASSERT_TRUE(d.loaded);
    // Set on the loaded score before CollectColumns, which records the old position of each column
    // per staff.
    d.Events(0)[0]->SetPosition(0);
    CBarLayout layout(*d.Bar(), d.t, false);
    layout.CollectColumns();
    ASSERT_TRUE(layout.ComputeColumnPositions());
    const tagBarColumn& a = layout.GetColumns()[0];
    const tagBarColumn& b = layout.GetColumns()[1];
    ASSERT_EQ(a.oldPositions[0], 0);
    struct Row {
        const char* name;
        int staff;
        int oldPosition;
        int expected;
    };
    // Positions are interpolated between the neighbouring columns. 0x2000 is half of the way from
    // 0 to 0x4000; with new columns at 200 and 16434 it maps to 0.5 * 16234 + 200 = 8317. Behind
    // the last column the end 0x8000 is the other neighbour: (0x6000 - 0x4000) / (0x8000 - 0x4000)
    // = 0.5. Position 0 stays 0, although the first column itself has moved away from the start.
    const Row rows[] = {
        {"at 0 with the first event at 0: no division by zero", 0, 0, 0},
        {"on a column", 0, 0x4000, b.position},
        {"halfway between the columns", 0, 0x2000, static_cast<int>(0.5 * (b.position - a.position) + a.position)},
        {"after the last column towards the end", 0, 0x6000, static_cast<int>(0.5 * (0x8000 - b.position) + b.position)},
        {"a staff without events keeps its place", 1, 0x3000, 0x3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(layout.MapPosition(row.staff, row.oldPosition), row.expected);
    }
}

TEST(BarLayout, OtherElementsFollowTheirPlaceBetweenEvents)
{
    Document d(BuildFile(1, [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller f(*m[0]);
        f.Rest(f.Event(0x1000), 0, 3);
        f.Rest(f.Event(0x5000), 0, 3);
        auto breath = std::make_unique<CBreathChunk>(7100);
        breath->SetPosition(0x3000);
        m[0]->AddChunk(std::move(breath));
    }));
    ASSERT_TRUE(d.loaded);
    // The probe and the later arrangement start from the same positions, so the probe predicts
    // where the breath mark will go. It has to run first, because the arrangement replaces the old
    // positions it maps from.
    CBarLayout probe(*d.Bar(), d.t, false);
    probe.CollectColumns();
    ASSERT_TRUE(probe.ComputeColumnPositions());
    const int expected = probe.MapPosition(0, 0x3000);
    d.Arrange();
    const auto e = d.Events(0);
    // The chunk right after the first rest is taken whatever its kind and its tag is checked
    // afterwards, which also shows that the mark kept its place in the list.
    const CMeasureChunk* breath = d.Measure(0)->FindNextChunk(e[0], 0);
    ASSERT_NE(breath, nullptr);
    EXPECT_EQ(breath->GetTag(), MakeTag("brth"));
    EXPECT_EQ(breath->GetPosition(), expected);
    EXPECT_LT(e[0]->GetPosition(), breath->GetPosition());
    EXPECT_LT(breath->GetPosition(), e[1]->GetPosition());
}

TEST(BarLayout, UndoGivesTheEarlierFileAndTheSavedResultReloads)
{
    // Two staves, graces, a clef change and a breath mark; crowded enough to be widened.
    const std::vector<BYTE> file = BuildFile(2, [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller a(*m[0], 5000), b(*m[1], 6000);
        for (int i = 0; i < 8; ++i) a.Stem(a.Event(0x200 + i * 0x0F00), 0, 5, {{0x88000 + i, 0x80}});
        a.Stem(a.Event(0x7A00, true), 0, 5);
        b.Stem(b.Event(0x3000, true), 0, 5);
        b.Stem(b.Event(0x3400), 0, 3);
        b.Clef(0x4000, 2);
        b.Stem(b.Event(0x4800), 0, 3);
        auto breath = std::make_unique<CBreathChunk>(6900);
        breath->SetPosition(0x6000);
        m[1]->AddChunk(std::move(breath));
    });
    Document d(file);
    ASSERT_TRUE(d.loaded);
    // The reference for undo is a save of the loaded score and not the built file, so any
    // difference found after Undo comes from the arrangement alone.
    const std::vector<BYTE> before = d.Save();
    d.Arrange();
    const std::vector<BYTE> after = d.Save();
    // If the arrangement changed nothing, the undo and redo checks below would pass without
    // testing anything.
    ASSERT_NE(after, before);
    EXPECT_GT(d.Bar()->GetWidth(), kWidth);
    // One Undo must restore the positions of both staves, the clef, the breath mark and the width,
    // since Arrange is a single transaction.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    EXPECT_EQ(d.Bar()->GetWidth(), kWidth);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Save(), after);

    // The saved arrangement reloads with the same positions and width.
    Document reloaded(after);
    ASSERT_TRUE(reloaded.loaded);
    EXPECT_EQ(reloaded.Bar()->GetWidth(), d.Bar()->GetWidth());
    for (int s = 0; s < 2; ++s) {
        // The counts must agree before the loop, as the same index is used in both measures.
        ASSERT_EQ(reloaded.Measure(s)->GetChunkCount(), d.Measure(s)->GetChunkCount());
        for (int i = 0; i < d.Measure(s)->GetChunkCount(); ++i) {
            EXPECT_EQ(reloaded.Measure(s)->GetChunk(i)->GetTag(), d.Measure(s)->GetChunk(i)->GetTag());
            EXPECT_EQ(reloaded.Measure(s)->GetChunk(i)->GetPosition(), d.Measure(s)->GetChunk(i)->GetPosition());
        }
    }
    EXPECT_EQ(reloaded.Save(), after);
}

// Arranging must be stable: positions that come out of one pass give the same positions when they
// go in again, also for graces and the centred rest. Otherwise a bar would drift a little with
// each pass.
TEST(BarLayout, ArrangingAnArrangedBarChangesNothing)
{
    Document d(BuildFile(2, [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller a(*m[0], 5000), b(*m[1], 6000);
        a.Stem(a.Event(0x0800), 0, 4, {{0x88002, 0x20}});
        a.Stem(a.Event(0x1800, true), 0, 5);
        a.Stem(a.Event(0x2000), 0, 4);
        a.Stem(a.Event(0x3000), 0, 3);
        b.Rest(b.Event(0x1000), 0, 2);
    }));
    ASSERT_TRUE(d.loaded);
    d.Arrange();
    const std::vector<BYTE> once = d.Save();
    EXPECT_EQ(d.Bar()->GetWidth(), kWidth);
    // The whole rest is centred on its own staff even though the other staff has several events in
    // columns.
    EXPECT_EQ(d.Events(1)[0]->GetPosition(), 0x4000);
    Document again(once);
    ASSERT_TRUE(again.loaded);
    again.Arrange();
    EXPECT_EQ(again.Save(), once);
    // The second pass did open and close a transaction, but with nothing changed it must leave no
    // step to undo.
    EXPECT_FALSE(again.history.CanUndo());
}

TEST(BarLayout, DirectModeAndRecalcTimesAndFit)
{
    // Without a history the moves and the widening are plain sets.
    Document d(BuildFile(1, Rests(16, 6)));
    ASSERT_TRUE(d.loaded);
    // A null history makes the transaction apply its changes at once and record nothing. The
    // document's own history is not involved, so CanUndo must stay false at the end.
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    d.Bar()->RecalcTimesAndFit(direct);
    EXPECT_GT(d.Bar()->GetWidth(), kWidth);
    const auto e = d.Events(0);
    for (size_t i = 1; i < e.size(); ++i) EXPECT_LT(e[i - 1]->GetPosition(), e[i]->GetPosition());
    EXPECT_FALSE(d.history.CanUndo());
}

// Values a damaged or odd file can give: the pass ends cleanly (the sanitizers watch) and leaves
// bars it cannot arrange as they were.
TEST(BarLayout, OddBarsAreLeftAlone)
{
    struct Row {
        const char* name;
        std::function<void(Document&)> damage;
        // When true, the saved bytes must equal those from before Run. When false, the bar may
        // change and the row checks only that the pass comes to an end.
        bool unchanged;
    };
    const Row rows[] = {
        {"a bar of width 1", [](Document& d) { d.Bar()->SetWidth(1); }, true},
        {"the largest staff space", [](Document& d) { d.Measure(0)->SetParam(CMeasure::PARAM_STAFF_SPACE, 65535); }, true},
        {"events at the ends of the int range",
         [](Document& d) {
             // The distance between these two positions is 4294967294, which does not fit an int,
             // so any arithmetic on them has to be done in a wider type.
             d.Events(0)[0]->SetPosition(std::numeric_limits<int>::min() + 1);
             d.Events(0)[1]->SetPosition(std::numeric_limits<int>::max());
         },
         false},
        {"an empty measure slot before the measure", [](Document& d) { d.Bar()->InsertMeasureSlot(0); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d(BuildFile(1, Rests(4, 4)));
        ASSERT_TRUE(d.loaded);
        // The change is made on the loaded score and before the reference save, so it is part of
        // both files and only the effect of Run is compared.
        row.damage(d);
        const std::vector<BYTE> before = d.Save();
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        CBarLayout layout(*d.Bar(), direct, false);
        // The result is ignored, because the rows differ in whether the bar can be arranged.
        layout.Run();
        if (row.unchanged) {
            EXPECT_EQ(d.Save(), before);
        }
    }
}

TEST(BarLayout, OnlyTheChosenStavesMoveButAllShapeTheColumns)
{
    const Filler fill = [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller a(*m[0], 5000), b(*m[1], 6000);
        a.Stem(a.Event(0x0800), 0, 3, {{0x88000, 0x80}});
        a.Stem(a.Event(0x2000), 0, 3);
        b.Stem(b.Event(0x1000), 0, 3);
        b.Stem(b.Event(0x6000), 0, 3);
    };
    Document d(BuildFile(2, fill));
    ASSERT_TRUE(d.loaded);
    const std::vector<BYTE> untouched = BuildFile(2, fill);
    // A second score built from the same filler is arranged on all staves and serves as the
    // reference for the partial run.
    Document whole(untouched);
    ASSERT_TRUE(whole.loaded);
    whole.Arrange();

    d.t.Begin(44164);
    // The last two arguments choose the staves to move, here from 1 on; 99 is beyond the last
    // staff and is cut down to 1.
    CBarLayout layout(*d.Bar(), d.t, true, 1, 99);
    EXPECT_EQ(layout.GetLastStaff(), 1);
    EXPECT_TRUE(layout.Run());
    d.t.End();
    // Staff 0 stays; staff 1 stands where the arrangement of both staves puts it.
    EXPECT_EQ(d.Events(0)[0]->GetPosition(), 0x0800);
    EXPECT_EQ(d.Events(0)[1]->GetPosition(), 0x2000);
    EXPECT_EQ(d.Events(1)[0]->GetPosition(), whole.Events(1)[0]->GetPosition());
    EXPECT_EQ(d.Events(1)[1]->GetPosition(), whole.Events(1)[1]->GetPosition());
    // The second events of both staves start after a half and so share a column. Staff 1 must
    // stand in that column even though staff 0 was not moved into it.
    EXPECT_EQ(d.Events(1)[1]->GetPosition(), whole.Events(0)[1]->GetPosition());
}

TEST(BarLayout, PedalCopiesFollowTheirMark)
{
    // A grand staff; the pedal mark of the upper staff has a copy on the lower one, whose events
    // stand elsewhere.
    Document d(BuildFile(2, [](const std::vector<CMeasure*>& m) {
        // The staves are joined before the pedal mark is added. The check for one visiting copy
        // after loading makes sure that the test has a copy to look at.
        m[0]->GetStaff()->SetGroupingFlags(CStaff::GROUP_GRAND | CStaff::GROUP_GRAND_START);
        m[1]->GetStaff()->SetGroupingFlags(CStaff::GROUP_GRAND | CStaff::GROUP_GRAND_END);
        measure_builder::CMeasureFiller a(*m[0], 5000), b(*m[1], 6000);
        a.Stem(a.Event(0x1000), 0, 3);
        a.Stem(a.Event(0x5000), 0, 3);
        b.Stem(b.Event(0x0400), 0, 4);
        b.Stem(b.Event(0x0800), 0, 4);
        b.Stem(b.Event(0x0C00), 0, 3);
        auto pedal = std::make_unique<CPedalChunk>(7200, 1);
        pedal->SetPosition(0x3000);
        m[0]->AddChunk(std::move(pedal));
    }));
    ASSERT_TRUE(d.loaded);
    auto* pedal = static_cast<CPedalChunk*>(d.FirstOf(0, TAG_PEDL));
    ASSERT_NE(pedal, nullptr);
    ASSERT_EQ(pedal->GetVisitingCount(), 1);
    const std::vector<BYTE> before = d.Save();
    d.Arrange();
    EXPECT_NE(pedal->GetPosition(), 0x3000);
    // The copy takes the mark's new position and is not mapped through the events of its own
    // staff. On the upper staff 0x3000 is halfway between 0x1000 and 0x5000; on the lower it lies
    // behind the last event at 0x0C00, about 0.31 of the way to the end, and would land elsewhere.
    EXPECT_EQ(pedal->GetVisiting(0)->GetPosition(), pedal->GetPosition());
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    // The same pointer is read before and after Undo, so undoing has to move the existing mark and
    // its copy back and not replace them.
    EXPECT_EQ(pedal->GetPosition(), 0x3000);
    EXPECT_EQ(pedal->GetVisiting(0)->GetPosition(), 0x3000);
}

TEST(BarLayout, FormattingAPartArrangesEveryBarAndAutoSpaceOnlyWhollySelectedOnes)
{
    const std::vector<BYTE> file = BuildFile(1, [](const std::vector<CMeasure*>& m) {
        measure_builder::CMeasureFiller a(*m[0], 5000);
        for (int i = 0; i < 12; ++i) a.Stem(a.Event(0x200 + i * 0x0A00), 0, 6, {{0x88000 + i, 0x80}});
    });
    Document d(file);
    ASSERT_TRUE(d.loaded);
    CPart* part = d.score.GetPart(0);
    d.t.Begin(44164);
    // With nothing selected the call reports false and leaves the width alone. Both calls run in
    // one transaction, which becomes the first undo step.
    EXPECT_FALSE(part->GetGrid()->FitWholeSelectedBars(d.t));
    EXPECT_EQ(d.Bar()->GetWidth(), kWidth);
    d.Measure(0)->SelectWhole();
    EXPECT_TRUE(part->GetGrid()->FitWholeSelectedBars(d.t));
    d.t.End();
    const int widened = d.Bar()->GetWidth();
    EXPECT_GT(widened, kWidth);

    // Formatting the part runs the same pass on every bar, under undo.
    d.Measure(0)->DeselectWhole();
    d.t.Begin(44164);
    part->FormatBars(d.t);
    d.t.End();
    EXPECT_GE(d.Bar()->GetWidth(), widened);
    ASSERT_TRUE(d.history.Undo());
    // Only the formatting is taken back, so the width is the one from the first transaction and
    // not kWidth. If formatting had recorded no change, this Undo would have reached the earlier
    // step and the check would fail.
    EXPECT_EQ(d.Bar()->GetWidth(), widened);
}

}  // namespace bar_layout_test

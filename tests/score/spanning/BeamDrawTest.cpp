// What beam segments draw: the beam counts and hooks of a bar decide the DrawBeams calls, recorded
// on one surface and compared with the calls expected, recorded on a second one; the beamed stems
// draw no flags; the segments' items and handles.
#include "BeamFixture.h"
#include "../elements/RecordingSurface.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ClefChunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace beam_draw_test {

namespace {

using namespace beam_fixture;

// One DrawBeams call: count, from, to (the rest is the beam's).
struct Call {
    int count;
    // Both ends are x positions along the line: a stem's x in its bar plus the bar's GetLineX().
    int from;
    int to;
};

// A line staff over some of the staff's bars, with its items built.
struct Line {
    Line(Document& d, std::vector<int> bars)
    {
        // Both pools get their room before the staff is made, since building the items and their
        // handles draws on them.
        items.Grow(2000);
        points.Grow(2000);
        staff = std::make_unique<CLineStaff>(d.Staff(), nullptr, &items, &points, nullptr, nullptr);
        // Only the listed bars are on the line, and the first one listed begins it; leaving out
        // bar 0 is how a test puts a later bar at a line start.
        for (int j : bars) staff->AddMeasure(d.Measure(j));
        staff->BuildScreenItems(false);
    }
    // The elements hand their records back before the pools go.
    ~Line() { staff->ReleaseRecords(); }
    // Gives the element's first item only, or null when the element has none. The element stores
    // indices into the pool, not pointers.
    CScreenItem* ItemOf(const CChunk* element)
    {
        const auto& list = element->GetScreenItems();
        return list.empty() ? nullptr : items.Get(static_cast<int>(list.front()));
    }
    // The pools are declared before the staff because it is given their addresses: members are
    // destroyed in reverse order, so the staff goes first.
    CScreenItemPool items;
    CLinkPointPool points;
    std::unique_ptr<CLineStaff> staff;
};

using Surface = recorded_draw::BasicSurface<false, 80000>;

// Draws the segment and, on a second surface, the expected calls along the beam's line.
void ExpectBeams(Line& line, CBeamChunk* segment, DWORD flags, const std::vector<Call>& calls, const std::string& name,
                 int rise, int y0, bool thin, DWORD expectedFlags)
{
    CScreenItem* item = line.ItemOf(segment);
    ASSERT_NE(item, nullptr) << name;
    const CBeamChunkData* beam = segment->GetBeam();
    // Both surfaces are made for the same line staff, so that differences in the recordings can
    // come only from the calls.
    Surface actual(line.staff.get()), wanted(line.staff.get());
    segment->Draw(&actual.d, item, flags, 0);
    // The colour flags may differ from the flags passed to Draw: on tablature the screen case
    // expects DRAW_HIDDEN in addition.
    wanted.d.PushElementColor(static_cast<int>(expectedFlags), beam->GetVoice(), 0);
    // Length, rise and y0 describe the whole beam, not this bar's part. The origin is therefore
    // moved back from the item's left edge by the length before this segment, so that all segments
    // lie on one slanted line.
    const int origin = item->left - segment->GetRawLengthBefore();
    for (const Call& c : calls)
        wanted.d.DrawBeams(c.count, beam->GetTotalLength(), rise, origin, c.from, c.to, y0, beam->GetFirstStemSide(), thin);
    wanted.d.PopElementColor(1);
    // Equality alone would also hold for two empty recordings.
    EXPECT_FALSE(actual.Calls().empty()) << name;
    EXPECT_EQ(actual.Calls(), wanted.Calls()) << name;
    // Draw must pop every pen and brush it pushed; leftovers would change how the next element is
    // drawn.
    EXPECT_EQ(actual.d.PenDepth(), 0u) << name;
    EXPECT_EQ(actual.d.BrushDepth(), 0u) << name;
}

class BeamDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.CreateSchemaTree(false);
        app.AddBool(PROP_TAB_PRINT_NOTE_VALUES, false, false);
        // The drawing code reads its settings through this global pointer. TearDown clears it
        // while the fixture, which owns the properties, still exists, so no dangling pointer is
        // left for the next test.
        SetApplicationProperties(&app);
    }
    void TearDown() override { SetApplicationProperties(nullptr); }
    IPropertiesOwner app;
};

constexpr int kLine = 0x8801400;

} // namespace

TEST_F(BeamDraw, CountsAndHooksOfOneBar)
{
    struct Case {
        const char* name;
        std::vector<int> kinds;
        int halfBeam = 1;   // of the middle (or second) stem
        bool grace = false;
        // (count, stem index or -1 for "hook before", ...) as expected calls built below
        std::function<std::vector<Call>(const std::vector<int>& x, int hook)> calls;
    };
    // Kinds 4, 5 and 6 are quarter, eighth and sixteenth. The order of the calls counts as well: a
    // hook to the right follows the beam leaving its stem, a hook to the left comes before it. The
    // half-beam flag decides the side only for a middle stem; in 8-16 it is set and the last stem
    // still hooks left.
    const std::vector<Case> cases = {
        {"8-16-8: the sixteenth hooks right", {5, 6, 5}, 1, false,
         [](const std::vector<int>& x, int hook) { return std::vector<Call>{{1, x[0], x[1]}, {1, x[1], x[2]}, {2, x[1], x[1] + hook}}; }},
        {"8-16-8 with the half-beam flag clear: it hooks left", {5, 6, 5}, 0, false,
         [](const std::vector<int>& x, int hook) { return std::vector<Call>{{1, x[0], x[1]}, {2, x[1] - hook, x[1]}, {1, x[1], x[2]}}; }},
        {"16-8: the first stem hooks right", {6, 5}, 1, false,
         [](const std::vector<int>& x, int hook) { return std::vector<Call>{{1, x[0], x[1]}, {2, x[0], x[0] + hook}}; }},
        {"8-16: the last stem hooks left", {5, 6}, 1, false,
         [](const std::vector<int>& x, int hook) { return std::vector<Call>{{1, x[0], x[1]}, {2, x[1] - hook, x[1]}}; }},
        {"8-4-8: no full beam, two hooks", {5, 4, 5}, 1, false,
         [](const std::vector<int>& x, int hook) { return std::vector<Call>{{1, x[0], x[0] + hook}, {1, x[2] - hook, x[2]}}; }},
        {"grace 8-16: half hooks", {5, 6}, 1, true,
         [](const std::vector<int>& x, int hook) { return std::vector<Call>{{1, x[0], x[1]}, {2, x[1] - hook, x[1]}}; }},
    };
    for (const Case& c : cases) {
        std::vector<StemDef> stems;
        std::vector<int> members;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            // Stems stand 3000 apart in bar 0, at 1000, 4000 and 7000, so the beam has one segment
            // although the line shows two bars.
            StemDef s{0, 1000 + 3000 * static_cast<int>(i), c.kinds[i]};
            s.grace = c.grace;
            if (i == 1) s.halfBeam = c.halfBeam;
            stems.push_back(s);
            members.push_back(static_cast<int>(i));
        }
        Document d(1, 2, stems, {{members, kLine, kLine + 512}});
        ASSERT_TRUE(d.loaded) << c.name;
        Line line(d, {0, 1});
        CBeamChunk* segment = d.Beam()->GetBeamSegment(0);
        ASSERT_EQ(d.Beam()->GetSegmentCount(), 1) << c.name;
        std::vector<int> x;
        // Read after the line is built, because GetLineX() depends on where the line puts the bar.
        for (size_t i = 0; i < stems.size(); ++i) x.push_back(d.Stem(static_cast<int>(i))->GetStemX() + d.Measure(0)->GetLineX());
        const int s = line.staff->GetLineSpacing();
        // The integer divisions must round as the drawing code does, since the calls are compared
        // exactly. With a spacing of 100 the hook is 900 / 8 = 112, and 56 for grace notes.
        const int hook = c.grace ? 9 * s / 8 / 2 : 9 * s / 8;
        ExpectBeams(line, segment, 0, c.calls(x, hook), c.name, 512, kLine, c.grace, 0);
    }
}

TEST_F(BeamDraw, BeamsRunAcrossABarlineAndInFromALineStart)
{
    // An eighth at the end of bar 0, a sixteenth at the start of bar 1.
    Document d(1, 2, {{0, 30000, 5}, {1, 2000, 6}}, {{{0, 1}, kLine, kLine}});
    ASSERT_TRUE(d.loaded);
    // One segment for each bar the beam touches.
    ASSERT_EQ(d.Beam()->GetSegmentCount(), 2);
    CBeamChunk* first = d.Beam()->GetBeamSegment(0);
    CBeamChunk* second = d.Beam()->GetBeamSegment(1);
    {
        Line line(d, {0, 1});
        const int s = line.staff->GetLineSpacing();
        const int hook = 9 * s / 8;
        const int xa = d.Stem(0)->GetStemX() + d.Measure(0)->GetLineX();
        const int xb = d.Stem(1)->GetStemX() + d.Measure(1)->GetLineX();
        CScreenItem* a = line.ItemOf(first);
        CScreenItem* b = line.ItemOf(second);
        ASSERT_TRUE(a && b);
        // The first segment stops at its item's right edge and the second starts at its own left
        // edge. The sixteenth is the beam's last stem, so its second beam is a hook to the left.
        ExpectBeams(line, first, 0, {{1, xa, a->right}}, "the eighth's bar", 0, kLine, false, 0);
        ExpectBeams(line, second, 0, {{1, b->left, xb}, {2, xb - hook, xb}}, "the sixteenth's bar", 0, kLine, false, 0);
    }
    {
        // Bar 1 begins a line: its beams come in from the end of the line-start area.
        Line line(d, {1});
        // The first line has gone out of scope and released its records, so the same bars can be
        // laid out again. All x positions are read anew, as bar 1 now stands elsewhere.
        const int hook = 9 * line.staff->GetLineSpacing() / 8;
        const int xb = d.Stem(1)->GetStemX() + d.Measure(1)->GetLineX();
        // The item starts at 0, yet the beam is expected from GetContentLeft(): the item's edge
        // sets the origin of the slant, not where the drawing begins.
        ASSERT_EQ(line.ItemOf(second)->left, 0);
        ExpectBeams(line, second, 0, {{1, d.Measure(1)->GetContentLeft(), xb}, {2, xb - hook, xb}}, "line start", 0, kLine, false, 0);
    }
}

TEST_F(BeamDraw, OnTablatureOnlyTheScreenShowsLevelGreyBeams)
{
    Document d(1, 1, {{0, 1000, 5}, {0, 9000, 5}}, {{{0, 1}, kLine, kLine + 700}});
    ASSERT_TRUE(d.loaded);
    auto clef = std::make_unique<CClefChunk>(8800);
    clef->SetKind(CLEF_TABLATURE);
    d.Measure(0)->AddChunk(std::move(clef));
    // The clef is added after loading, so the staff has to link its clefs again before the beam
    // can tell that it is on tablature.
    d.Staff()->LinkClefs();
    ASSERT_TRUE(d.Beam()->IsOnTablature());
    Line line(d, {0});
    CBeamChunk* segment = d.Beam()->GetBeamSegment(0);
    CScreenItem* item = line.ItemOf(segment);
    ASSERT_NE(item, nullptr);
    const int x0 = d.Stem(0)->GetStemX() + d.Measure(0)->GetLineX();
    const int x1 = d.Stem(1)->GetStemX() + d.Measure(0)->GetLineX();
    // Stems up: five steps above the top line of five.
    const int level = (0x8000 + 2 * 5 + 3) << 8;
    {
        Surface paper(line.staff.get(), true);
        // With the setting for printed note values off, paper gets nothing even at full strength.
        segment->Draw(&paper.d, item, DRAW_FULL_STRENGTH, 0);
        EXPECT_TRUE(paper.Calls().empty());
        Surface screen(line.staff.get());
        segment->Draw(&screen.d, item, 0, 0);
        EXPECT_TRUE(screen.Calls().empty()) << "not the line staff being worked on";
    }
    // The beam's own ends, 700 apart, play no part here: the rise is 0 and y0 is the fixed level,
    // (0x8000 + 13) << 8 = 0x800D00. The beams are thin although these are no grace notes.
    ExpectBeams(line, segment, DRAW_FULL_STRENGTH, {{1, x0, x1}}, "screen", 0, level, true, DRAW_FULL_STRENGTH | DRAW_HIDDEN);
    app.SetBool(PROP_TAB_PRINT_NOTE_VALUES, true);
    ExpectBeams(line, segment, 0, {{1, x0, x1}}, "note values printed", 0, level, true, 0);
    // No handles on tablature.
    std::vector<DWORD> points;
    segment->BuildItemLinkPoints(&line.points, points, item);
    EXPECT_TRUE(points.empty());
    // EXPECT does not stop the test, so any points built against expectation are still detached
    // before the pool goes.
    for (DWORD i : points) line.points.Get(static_cast<int>(i))->Detach();
}

TEST_F(BeamDraw, ItemAndHandlesOfTheSegments)
{
    Document d(1, 2, {{0, 20000, 5}, {1, 3000, 5}}, {{{0, 1}, 0x8801100, 0x8800F00}});
    ASSERT_TRUE(d.loaded);
    Line line(d, {0, 1});
    CBeamChunk* first = d.Beam()->GetBeamSegment(0);
    CBeamChunk* last = d.Beam()->GetBeamSegment(1);
    CScreenItem* a = line.ItemOf(first);
    CScreenItem* b = line.ItemOf(last);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->left, d.Measure(0)->GetLineX() + d.Stem(0)->GetStemX());
    EXPECT_EQ(a->right, d.Measure(0)->GetLineX() + kBarWidth);
    EXPECT_EQ(a->top, 0x800C00);
    EXPECT_EQ(a->bottom, 0x800E00);
    EXPECT_EQ(a->value, a->left);
    EXPECT_EQ(b->right, d.Measure(1)->GetLineX() + d.Stem(1)->GetStemX());
    std::vector<DWORD> list;
    first->BuildItemLinkPoints(&line.points, list, a);
    last->BuildItemLinkPoints(&line.points, list, b);
    // Each segment adds a handle only for the beam end it holds, so two bars give two handles, not
    // four. The begin comes first because its segment was asked first.
    ASSERT_EQ(list.size(), 2u);
    const CLinkPoint* begin = line.points.Get(static_cast<int>(list[0]));
    const CLinkPoint* end = line.points.Get(static_cast<int>(list[1]));
    EXPECT_EQ(begin->layer, 1);
    EXPECT_EQ(begin->kind, 0);
    EXPECT_EQ(begin->x, a->left);
    EXPECT_EQ(begin->position, 0x8801100);
    EXPECT_TRUE(begin->flags & 1);
    EXPECT_EQ(end->layer, 1);
    EXPECT_EQ(end->kind, 1);
    EXPECT_EQ(end->x, b->right);
    EXPECT_EQ(end->position, 0x8800F00);
    for (DWORD i : list) line.points.Get(static_cast<int>(i))->Detach();
}

TEST_F(BeamDraw, BeamedStemsDrawNoFlags)
{
    // The second beam holds stem 2 alone, and that stem is expected to draw as an unbeamed one.
    Document d(1, 1, {{0, 1000, 6}, {0, 9000, 6}, {0, 20000, 6}}, {{{0, 1}, kLine, kLine}, {{2}}});
    ASSERT_TRUE(d.loaded);
    Line line(d, {0});
    struct Case {
        int stem;
        bool beamed;
    };
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        CStemChunk* stem = d.Stem(c.stem);
        CScreenItem* item = line.ItemOf(stem);
        ASSERT_NE(item, nullptr);
        Surface actual(line.staff.get()), wanted(line.staff.get());
        stem->Draw(&actual.d, item, 0, 0);
        wanted.d.PushElementColor(0, stem->GetVoice(), 0);
        // A beamed sixteenth is drawn with kind 4, a quarter's plain stem, in place of its own 6,
        // which would bring flags.
        wanted.d.DrawStem(item->value, c.beamed ? 4 : 6, stem->GetBottomPosition(), stem->GetTopPosition(), stem->GetEffectiveStemHeight(),
                          false, 0, c.beamed);
        wanted.d.PopElementColor(1);
        const auto got = actual.Calls();
        const auto want = wanted.Calls();
        // The stem may record more calls than the ones compared, so only the start of its list is
        // checked, without the last wanted entry. This test keeps the iterator range below within
        // bounds.
        ASSERT_GE(got.size(), want.size()) << c.stem;
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(want.size() - 1)),
                  std::vector<std::string>(want.begin(), want.end() - 1))
            << c.stem;
    }
}

}  // namespace beam_draw_test

// Moving through pages and lines, line staff lookups, hit tests and the staff handles of a line.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "tests/render/layout/LineParts.h"

#include "../../score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <climits>

namespace line_navigation_test {

using namespace line_parts;

namespace {

// Pages of the part built from runs of bars: each inner list is one page, each pair one line.
void MakePages(CPart& part, const std::vector<std::vector<std::pair<int, int>>>& layout)
{
    std::vector<std::unique_ptr<CScorePage>> pages;
    for (const auto& lines : layout) {
        // The page index is the count of pages built so far, read before the push, so the pages
        // get indices 0, 1, 2 in layout order.
        auto page = std::make_unique<CScorePage>(FormatOf(40000, 200000), static_cast<int>(pages.size()), &part);
        for (const auto& [first, last] : lines) {
            auto line = LineOf(part, first, last);
            // AddLine is given the unique_ptr itself rather than a moved one. A failed ASSERT here
            // leaves just this helper, before SetPages, so the part keeps the pages it had and the
            // calling test runs on.
            ASSERT_TRUE(page->AddLine(line));
        }
        pages.push_back(std::move(page));
    }
    part.SetPages(std::move(pages));
}

// Page 0 gets the lines with bars 0-1 and 2, page 1 the line with bars 3-4. The two steps between
// a1 and b0 prove that the search goes on into the neighbouring page.
TEST(ScorePage, PrevAndNextLinesCrossPagesButNotThePartsEnds)
{
    // When the part can't be loaded, ScoreWithPart leaves its pointer null, and the ASSERT after
    // it stops the test before Grid() would dereference it.
    ScoreWithPart s({StaffRow{}}, 5);
    ASSERT_NE(s.part, nullptr);
    MakePages(*s.part, {{{0, 1}, {2, 2}}, {{3, 4}}});
    ASSERT_EQ(s.part->GetPageCount(), 2);
    const CScorePage* a = s.part->GetPage(0);
    const CScorePage* b = s.part->GetPage(1);
    CPageLine* a0 = a->GetLine(0);
    CPageLine* a1 = a->GetLine(1);
    CPageLine* b0 = b->GetLine(0);

    EXPECT_EQ(a->GetPrevLine(a0), nullptr);   // the part's first line
    EXPECT_EQ(a->GetPrevLine(a1), a0);
    EXPECT_EQ(b->GetPrevLine(b0), a1);        // across the page
    EXPECT_EQ(a->GetNextLine(a1), b0);
    EXPECT_EQ(b->GetNextLine(b0), nullptr);   // the part's last line
    // A null line stands for a place outside the page's lines: stepping back from it gives the
    // page's last line, stepping forward gives its first.
    EXPECT_EQ(a->GetPrevLine(nullptr), a1);
    EXPECT_EQ(a->GetNextLine(nullptr), a0);
    EXPECT_EQ(a->GetPrevLine(b0), nullptr);   // not a line of this page
    EXPECT_EQ(a->IndexOfLine(b0), -1);
    EXPECT_EQ(b->IndexOfLine(b0), 0);

    // First of the part and first on the page are separate questions: b0 opens page 1 but is the
    // part's third line. It is also alone there, so it is first and last on its page at once.
    EXPECT_TRUE(a0->IsFirstOfPart());
    EXPECT_FALSE(b0->IsFirstOfPart());
    EXPECT_TRUE(b0->IsFirstOnPage());
    EXPECT_TRUE(b0->IsLastOnPage());
    EXPECT_FALSE(a0->IsLastOnPage());

    // On a page without lines, null must not pass for the first or last line, and the lookups must
    // answer null instead of reaching for a line that isn't there.
    CScorePage empty(FormatOf(40000, 40000), 2, s.part);
    EXPECT_FALSE(empty.IsFirstLine(nullptr));
    EXPECT_FALSE(empty.IsLastLine(nullptr));
    EXPECT_EQ(empty.GetPrevLine(nullptr), nullptr);
    EXPECT_EQ(empty.FindLineByMeasureNumber(1), nullptr);
}

// Three ways to find a line on its page: by printed bar number, by the index of a system in the
// grid, and by the system itself. The numbers rise in steps of two so that they can't be mistaken
// for indices.
TEST(ScorePage, LinesAreFoundByBarNumberIndexAndBar)
{
    ScoreWithPart s({StaffRow{}}, 5);
    ASSERT_NE(s.part, nullptr);
    // Bar numbers 10, 12, 14, 16, 18 on the start barlines.
    for (int j = 0; j < 5; ++j) s.Grid()->GetSystem(j)->GetStartBarline()->SetBarNumber(10 + 2 * j);
    MakePages(*s.part, {{{0, 1}, {2, 4}}});
    const CScorePage* page = s.part->GetPage(0);
    CPageLine* first = page->GetLine(0);
    CPageLine* second = page->GetLine(1);

    // A line covers the numbers from its first bar to its last, both included. The first line
    // holds 10 and 12, so 11 finds it although no bar has that number; 13 lies after 12 and before
    // the second line's 14, so it finds nothing.
    const struct {
        int n;
        CPageLine* line;
    } byNumber[] = {{9, nullptr}, {10, first}, {13, nullptr}, {14, second}, {11, first}, {12, first}, {18, second}, {19, nullptr}};
    for (const auto& c : byNumber) EXPECT_EQ(page->FindLineByMeasureNumber(c.n), c.line) << c.n;

    const CPageLine* byIndex[] = {first, first, second, second, second};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(page->FindLineBySystemIndex(s.Grid()->GetSystem(i)->GetIndex()), byIndex[i]) << i;
        EXPECT_EQ(page->FindLineOfSystem(s.Grid()->GetSystem(i)), byIndex[i]) << i;
    }
    EXPECT_EQ(page->FindLineBySystemIndex(-1), nullptr);
    EXPECT_EQ(page->FindLineOfSystem(nullptr), nullptr);
    // Positions count from the line's own first bar. The second line starts at system 2, so
    // position 2 is system 4, and position 3 is already past its end.
    EXPECT_EQ(second->GetSystemAt(2), s.Grid()->GetSystem(4));
    EXPECT_EQ(second->GetSystemAt(3), nullptr);
    EXPECT_EQ(second->GetSystemAt(-1), nullptr);
}

// Staves 0, 2 and 3 are shown, so they become line staves 0, 1 and 2. Leaving out the ossia, the
// main line staves are 0 and 2, which is why the second main one is line staff 2.
TEST(PageLine, LineStaffLookupsSkipHiddenAndOssiaStaves)
{
    // Staff 1 hidden on the line, staff 2 an ossia staff.
    ScoreWithPart s({StaffRow{}, StaffRow{0, 0, 5, 609, {false, false}}, StaffRow{1}, StaffRow{}}, 2);
    ASSERT_NE(s.part, nullptr);
    MakePages(*s.part, {{{0, 1}}});
    const CPageLine* line = s.part->GetPage(0)->GetLine(0);
    ASSERT_EQ(line->GetLineStaffCount(), 3);
    CSystemManager* grid = s.Grid();
    EXPECT_EQ(line->FindLineStaffOfStaff(grid->GetStaff(1)), nullptr);
    EXPECT_EQ(line->FindLineStaffOfStaff(grid->GetStaff(3)), line->GetLineStaff(2));
    EXPECT_EQ(line->CountNonOssiaStaves(), 2);
    EXPECT_EQ(line->GetFirstMainLineStaff(), line->GetLineStaff(0));
    EXPECT_EQ(line->GetMainLineStaff(1), line->GetLineStaff(2));
    EXPECT_EQ(line->GetMainLineStaff(2), nullptr);
    EXPECT_EQ(line->GetMainLineStaff(-1), nullptr);
    const CLineStaff* ls = line->GetLineStaff(0);
    // A measure is found by its place among the bars of this line staff: bar 1 of staff 0 gives 1.
    // Measure 3 of the same bar belongs to staff 3, so it gives -1.
    EXPECT_EQ(ls->IndexOfMeasure(grid->GetSystem(1)->GetMeasure(0)), 1);
    EXPECT_EQ(ls->IndexOfMeasure(grid->GetSystem(1)->GetMeasure(3)), -1);
    // The loaded bars hold no elements, so voice 0 is unused. Voice 4 lies outside the four voices
    // 0 to 3 and must be answered with false as well.
    EXPECT_FALSE(ls->HasVoice(0));
    EXPECT_FALSE(ls->HasVoice(4));
    EXPECT_FALSE(ls->HasLyrics());
    EXPECT_EQ(ls->FindNextChunk(nullptr, 0), nullptr);

    // The table has a row per staff and a column per voice. It starts at 7 so that a cell left
    // untouched would show; CollectVoiceUsage has to reset the whole table, not just the rows of
    // its own staves.
    int table[100][4];
    for (auto& row : table)
        for (int& cell : row) cell = 7;
    line->CollectVoiceUsage(table);
    for (const auto& row : table)
        for (int cell : row) EXPECT_EQ(cell, 0);
}

// Hidden main staves get a handle too. Its anchor is interpolated between the nearest shown
// staves, or between a shown staff and the edge of the line.
TEST(PageLine, HandlesOfHiddenStavesLieBetweenTheirNeighbours)
{
    // Five-line staves of spacing 609 (height 2436) with spaces 2286 above and below; the last
    // staff's spacing 610 makes the distance to it not divisible by three.
    struct Case {
        const char* name;
        std::vector<bool> shown;
        // Spacing of the last staff alone. With 610 its height is 2440 and its centre lies 1220
        // below its top line, which gives 7008 + 1220 = 8228.
        int lastSpacing;
        std::vector<int> anchors;   // per staff
    };
    // Shown staff centres from the first shown staff's top line: 1218, then each next one
    // 2436 + 2 x 2286 further. Before the first: -2286 - 1218; after the last: the line's end.
    const Case cases[] = {
        {"all shown", {true, true, true, true}, 609, {1218, 8226, 15234, 22242}},
        // 1218 and 8228 (3 staves apart): step 7010 / 3 = 2336 first (not 7010 x 2 / 3 for the second).
        {"two hidden between", {true, false, false, true}, 610, {1218, 3554, 5890, 8228}},
        {"hidden first", {false, true, true, true}, 609, {-3504, 1218, 8226, 15234}},
        // After the last shown one (15234, index 2): the end 15234 + 1218 + 2286 = 18738 at index 4.
        {"hidden last", {true, true, true, false}, 609, {1218, 8226, 15234, 16986}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StaffRow> rows;
        for (size_t i = 0; i < c.shown.size(); ++i) {
            // The last row takes the case's own spacing, and the rows before it keep 609.
            StaffRow row{0, 0, 5, i + 1 == c.shown.size() ? c.lastSpacing : 609};
            // One entry is enough because the score has a single bar.
            if (!c.shown[i]) row.visible = {false};
            rows.push_back(row);
        }
        // Each case loads its own score, so its handles come from a fresh pool.
        ScoreWithPart s(rows, 1);
        ASSERT_NE(s.part, nullptr);
        MakePages(*s.part, {{{0, 0}}});
        CPageLine* line = s.part->GetPage(0)->GetLine(0);
        // The handles are built directly, without a drawer or a layout, so the anchors can be
        // compared as plain score units.
        line->BuildStaffHandles();
        ASSERT_EQ(line->GetStaffHandles().size(), c.anchors.size());
        for (size_t i = 0; i < c.anchors.size(); ++i) {
            const CStaffHandle* handle = line->FindStaffHandle(s.Grid()->GetStaff(static_cast<int>(i)));
            ASSERT_NE(handle, nullptr) << i;
            EXPECT_EQ(handle->anchorY, c.anchors[i]) << i;
            EXPECT_EQ(handle->anchorX, 0);
            EXPECT_EQ(handle->pageLine, line);
            // A handle without a line staff marks a hidden staff, and a shown staff must have one.
            EXPECT_EQ(handle->lineStaff == nullptr, !c.shown[i]) << i;
        }
    }
}

// Laying out the score builds the handles out of the score's pool. The free count is followed
// through two layouts and a release to show that no handle is lost.
TEST(PageLine, StaffHandlesComeWithTheFramesAndGoBackToThePool)
{
    // An ossia staff gets no handle.
    ScoreWithPart s({StaffRow{}, StaffRow{1}, StaffRow{}}, 2);
    ASSERT_NE(s.part, nullptr);
    MakePages(*s.part, {{{0, 1}}});
    CPageLine* line = s.part->GetPage(0)->GetLine(0);
    CStaffHandlePool& pool = s.score.GetStaffHandlePool();
    // Taken before the first layout, since the counts below are relative to this state and not to
    // a fixed pool size.
    const int freeBefore = pool.GetFreeCount();
    CScoreDrawer drawer;
    drawer.Reset(4);
    s.score.LayoutAll(drawer);
    ASSERT_EQ(line->GetStaffHandles().size(), 2u);
    EXPECT_EQ(pool.GetFreeCount(), freeBefore - 2);
    EXPECT_EQ(line->FindStaffHandle(s.Grid()->GetStaff(1)), nullptr);
    s.score.LayoutAll(drawer);   // built again, the old ones released
    // If the second layout took new handles without giving the old ones back, the count would now
    // be four lower instead of two.
    EXPECT_EQ(pool.GetFreeCount(), freeBefore - 2);

    CStaffHandle* handle = line->FindStaffHandle(s.Grid()->GetStaff(2));
    ASSERT_NE(handle, nullptr);
    // The rectangle is set by hand because nothing has been drawn here. Its left and top edges
    // belong to it and its right and bottom edges don't, so x = 29 hits and x = 30 misses.
    handle->left = 10;
    handle->top = 20;
    handle->right = 30;
    handle->bottom = 40;
    EXPECT_EQ(line->HitStaffHandle(CPoint(10, 20)), handle);
    EXPECT_EQ(line->HitStaffHandle(CPoint(29, 39)), handle);
    EXPECT_EQ(line->HitStaffHandle(CPoint(30, 39)), nullptr);

    line->ReleaseStaffHandles();
    EXPECT_TRUE(line->GetStaffHandles().empty());
    EXPECT_EQ(pool.GetFreeCount(), freeBefore);
}

// The answer is a squared distance in score units, so the pixel offset is divided by the zoom
// before it is squared. Ten pixels left of the staff at 100 percent give 10 x 10 = 100.
TEST(PageLine, NearestLineStaffMeasuresFromItsDrawnRectangle)
{
    ScoreWithPart s({StaffRow{}, StaffRow{}}, 1);
    ASSERT_NE(s.part, nullptr);
    MakePages(*s.part, {{{0, 0}}});
    const CScorePage* page = s.part->GetPage(0);
    CPageLine* line = page->GetLine(0);
    line->GetLineStaff(0)->SetDrawnGeometry({1000, 9000, 100, 200});
    line->GetLineStaff(1)->SetDrawnGeometry({1000, 9000, 300, 400});
    CScoreDrawer drawer;
    drawer.Reset(4);
    struct Case {
        const char* name;
        CPoint point;
        double zoom;
        int distance;
        int staff;
    };
    // Traced examples: 3 right and 4 below give 9 + 16 = 25; 10 pixels at 200 percent are 5 units,
    // again 25; 3 pixels at 50 percent are 6 units, giving 36. At y = 250 both staves are 50 away,
    // so 2500 goes to the first.
    const Case cases[] = {
        {"inside", {5000, 150}, 100, 0, 0},
        {"on the bottom line", {9000, 400}, 100, 0, 1},
        {"left of", {990, 150}, 100, 100, 0},
        {"right and below", {9003, 404}, 100, 25, 1},
        {"between, ties go to the first", {5000, 250}, 100, 2500, 0},
        {"pixels to units at 200 percent", {5000, 410}, 200, 25, 1},
        {"above at 50 percent", {5000, 97}, 50, 36, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawer.SetZoomPercent(c.zoom);
        CLineStaff* found = nullptr;
        EXPECT_EQ(line->FindNearestLineStaff(c.point, drawer, &found), c.distance);
        EXPECT_EQ(found, line->GetLineStaff(c.staff));
        // With one line on the page, the page's search must agree with the line's own search in
        // distance and in staff.
        CLineStaff* onPage = nullptr;
        EXPECT_EQ(page->FindNearestLineStaff(c.point, drawer, &onPage), c.distance);
        EXPECT_EQ(onPage, found);
    }
    CPageLine empty(nullptr);
    // Starts as a real staff so that the check shows the result being overwritten with null when
    // the line has no staves.
    CLineStaff* none = line->GetLineStaff(0);
    EXPECT_EQ(empty.FindNearestLineStaff(CPoint(0, 0), drawer, &none), INT_MAX);
    EXPECT_EQ(none, nullptr);
}

// Two positions make one staff space, so seven lines with six spaces between them span twelve
// positions.
TEST(PageLine, HitLineStaffTakesTheStaffsOwnLines)
{
    // Seven lines: twelve positions from the bottom to the top line, beyond the five-line band.
    ScoreWithPart s({StaffRow{0, 0, 7}}, 1);
    ASSERT_NE(s.part, nullptr);
    MakePages(*s.part, {{{0, 0}}});
    CScorePage* page = s.part->GetPage(0);
    CPageLine* line = page->GetLine(0);
    CLineStaff* ls = line->GetLineStaff(0);
    const int bottom = ls->GetBottomLinePosition();
    const int top = ls->GetTopLinePosition();
    ASSERT_EQ(top - bottom, 12);
    CScoreDrawer drawer;
    drawer.Reset(4);
    // The layout registers the line staves with the drawer, which is needed before positions of
    // the current staff can be turned into rows.
    s.score.LayoutAll(drawer);
    // The rows stay at zero, yet the hits below succeed at different heights: left and right come
    // from the drawn geometry, while the vertical range follows the staff's own line positions.
    ls->SetDrawnGeometry({1000, 9000, 0, 0});
    drawer.SetCurrentLineStaff(ls);
    // Both outer lines count as hits, and two positions beyond them miss. Position bottom + 4 lies
    // well inside the staff, so there x alone decides: 9000 is still a hit, 999 and 9001 are not.
    const struct {
        int position;
        int x;
        bool hit;
    } cases[] = {
        {top - 1, 5000, true},  {top, 5000, true},     {bottom, 5000, true},   {bottom + 4, 9000, true},
        {top + 2, 5000, false}, {bottom - 2, 5000, false}, {bottom + 4, 999, false}, {bottom + 4, 9001, false},
    };
    for (const auto& c : cases) {
        const int y = drawer.StaffPositionToY(c.position | STAFF_SELECT_CURRENT);
        // Reset for each case, so a miss can't pass or fail on the line found by the case before
        // it.
        CPageLine* hitLine = nullptr;
        EXPECT_EQ(page->HitLineStaff(CPoint(c.x, y), drawer, &hitLine), c.hit ? ls : nullptr) << std::hex << c.position;
        EXPECT_EQ(hitLine, c.hit ? line : nullptr);
    }
}

} // namespace

namespace {

using namespace measure_builder;

TEST(LineStaff, VoicesAndElementsAreFoundThroughItsMeasures)
{
    auto part = LoadEmptyStaff(3);
    ASSERT_NE(part, nullptr);
    // Bar 0: rest in voice 0 and a clef; bar 1: nothing; bar 2: rest in voice 2.
    CMeasureFiller first(*MeasureAt(*part, 0));
    CVerticalEventChunk* e0 = first.Event(0x1000);
    first.Rest(e0, 0, 4);
    CClefChunk* clef = first.Clef(0x2000, 0);
    CMeasureFiller last(*MeasureAt(*part, 2));
    CVerticalEventChunk* e2 = last.Event(0x1000);
    last.Rest(e2, 2, 4);

    // This line has no handle pool and sits on no page; the lookups of its line staves work
    // without either. The systems must be added before BuildLineStaves, which makes the line
    // staves from them.
    CPageLine line(nullptr);
    for (int j = 0; j < 3; ++j) line.AddSystem(part->GetGrid()->GetSystem(j));
    line.BuildLineStaves(nullptr, nullptr, nullptr, nullptr);
    const CLineStaff* ls = line.GetFirstLineStaff();
    ASSERT_NE(ls, nullptr);

    // The lyric position word is the first measure's, not a later one's.
    MeasureAt(*part, 0)->SetParam(CMeasure::PARAM_VERTICAL_POSITION, 300);
    MeasureAt(*part, 1)->SetParam(CMeasure::PARAM_VERTICAL_POSITION, 700);
    EXPECT_EQ(ls->GetLyricPosition(), 300);
    EXPECT_FALSE(ls->HasLyrics());

    const bool voices[] = {true, false, true, false};
    for (int v = 0; v < 4; ++v) EXPECT_EQ(ls->HasVoice(v), voices[v]) << v;
    EXPECT_FALSE(ls->HasVoice(-1));

    // Across the empty bar to the last one; by tag; the last element has no next one.
    EXPECT_EQ(ls->FindNextChunk(nullptr, TAG_VERT), e0);
    // The clef comes after e0 in the same bar but has another tag, so the search passes over it
    // and over the empty bar 1.
    EXPECT_EQ(ls->FindNextChunk(e0, TAG_VERT), e2);
    EXPECT_EQ(ls->FindNextChunk(e0, clef->GetTag()), clef);
    EXPECT_EQ(ls->FindNextChunk(e2, 0), nullptr);
    EXPECT_EQ(ls->FindNextChunk(clef, TAG_VERT), e2);

    int table[100][4] = {};
    // A leftover mark in a row that isn't this line's staff. It has to be gone afterwards, since
    // the table describes this line alone.
    table[50][1] = 1;
    line.CollectVoiceUsage(table);
    const int staff = ls->GetStaffIndex();
    // Stops the test before a negative staff index would be used as a row of the table.
    ASSERT_GE(staff, 0);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(table[staff][v], voices[v] ? 1 : 0) << v;
    EXPECT_EQ(table[50][1], 0);
}

} // namespace

}  // namespace line_navigation_test

/*
 * Checks what a score selection holds and how it changes: measures, picked items, elements and the
 * drag rectangle. Most tests fill a selection by hand from a small grid document, run one
 * operation and compare the resulting lists, whose order matters as much as their content. The
 * CSelectionRect tests cover the rubber band on its own, in pixels. The last test joins both: a
 * laid-out page turns a band into measures, and the selection then widens them to a block.
 */
#include "view/ScoreSelection.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/model/Score.h"
#include "score/elements/ClefChunk.h"
#include "tests/render/layout/LineParts.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

using grid_document::Document;

// Staff comes first here, while the document's Cell(bar, staff) takes the bar first; d.Cell(5, 2)
// becomes {2, 5}.
struct Cell {
    int staff;
    int bar;
};

std::vector<Cell> CellsOf(const CScoreSelection& selection)
{
    std::vector<Cell> cells;
    for (const CMeasure* m : selection.GetMeasures()) cells.push_back({m->GetStaff()->GetIndex(), m->GetIndex()});
    return cells;
}

// The two appended cells are opposite corners given in reverse: bars 5 and 3, staves 2 and 0. The
// block therefore spans bars 3 to 5 on staves 0 to 2, nine measures.
TEST(ScoreSelectionTest, WidenToBlockFillsTheBlockStaffMajorAndHighlightsIt)
{
    Document d(3, 6);
    ASSERT_NE(d.part, nullptr);
    CScoreSelection selection;
    selection.AppendMeasure(d.Cell(5, 2));
    selection.AppendMeasure(d.Cell(3, 0));
    selection.WidenToBlock(d.Grid());
    const std::vector<Cell> cells = CellsOf(selection);
    ASSERT_EQ(cells.size(), 9u);
    // Three bars per staff, so i = 4 gives staff 1 (4 / 3) and bar 4 (3 + 4 % 3).
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].staff, static_cast<int>(i / 3)) << i;
        EXPECT_EQ(cells[i].bar, 3 + static_cast<int>(i % 3)) << i;
        EXPECT_TRUE(selection.GetMeasures()[i]->IsWholeHighlighted()) << i;
    }
    EXPECT_FALSE(d.Cell(2, 0)->IsWholeHighlighted());
    // Highlighted and selected are separate states: widening sets the first and leaves the second
    // to Apply.
    EXPECT_FALSE(d.Cell(3, 0)->IsWholeSelected());

    // Without measures there are no corners to span, so widening must leave the selection empty.
    CScoreSelection empty;
    empty.WidenToBlock(d.Grid());
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(ScoreSelectionTest, DifferenceKeepsWhatTheOtherLacksInOrder)
{
    Document d(2, 3);
    ASSERT_NE(d.part, nullptr);
    CScreenItem a, b, c;
    CScoreSelection selection;
    for (const CScreenItem* item : {&a, &b, &c}) selection.AddItem(item);
    for (int j = 0; j < 3; ++j) selection.AppendMeasure(d.Cell(j, 1));
    // The clef and the rectangle are there to show below that neither passes into a difference.
    CClefChunk clef(77);
    selection.AddObject(&clef);
    CSelectionRect rect;
    selection.SetRect(&rect);

    EXPECT_TRUE(selection.Difference(selection).IsEmpty());

    CScoreSelection other;
    other.AddItem(&b);
    other.AppendMeasure(d.Cell(0, 1));
    other.AppendMeasure(d.Cell(2, 0));   // not in the selection: no effect
    // Items a, b, c lose b; bars 0 to 2 of staff 1 lose bar 0. What is left keeps its order in the
    // original selection.
    const CScoreSelection diff = selection.Difference(other);
    EXPECT_EQ(diff.GetItems(), (std::vector<const CScreenItem*>{&a, &c}));
    EXPECT_EQ(diff.GetMeasures(), (std::vector<CMeasure*>{d.Cell(1, 1), d.Cell(2, 1)}));
    // The other selection lacks the clef too, yet it does not survive: only items and measures are
    // compared and carried over.
    EXPECT_TRUE(diff.GetElements().empty());
    EXPECT_EQ(diff.GetRect(), nullptr);
    EXPECT_TRUE(diff.ContainsItem(&c));
    EXPECT_FALSE(diff.ContainsItem(&b));
    EXPECT_TRUE(diff.ContainsMeasure(d.Cell(2, 1)));
    EXPECT_FALSE(diff.ContainsMeasure(d.Cell(0, 1)));
}

TEST(ScoreSelectionTest, TopLeftMeasurePrefersTheUpperStaffThenTheEarlierBar)
{
    Document d(3, 6);
    ASSERT_NE(d.part, nullptr);
    CScoreSelection selection;
    EXPECT_EQ(selection.GetTopLeftMeasure(-1), nullptr);
    // The empty values are an inverted range, INT_MAX down to -1, so a loop from the first number
    // to the last does not run.
    EXPECT_EQ(selection.GetFirstMeasureNumber(), INT_MAX);
    EXPECT_EQ(selection.GetLastMeasureNumber(), -1);
    selection.AppendMeasure(d.Cell(1, 2));
    selection.AppendMeasure(d.Cell(4, 1));
    selection.AppendMeasure(d.Cell(2, 1));
    // Staves 1 and 2 are present, and staff 1 holds bars 4 and 2. With -1 every staff counts, so
    // staff 1 wins over the earlier bar 1 on staff 2, and bar 2 then wins over bar 4.
    EXPECT_EQ(selection.GetTopLeftMeasure(-1), d.Cell(2, 1));
    // An argument from 0 up restricts the search to that staff, and a staff without a selected
    // measure gives null.
    EXPECT_EQ(selection.GetTopLeftMeasure(2), d.Cell(1, 2));
    EXPECT_EQ(selection.GetTopLeftMeasure(0), nullptr);
    // The first in list order wins a tie.
    selection.AppendMeasure(d.Cell(2, 1));
    EXPECT_EQ(selection.GetTopLeftMeasure(1), selection.GetMeasures()[2]);
}

TEST(ScoreSelectionTest, ApplyMarksElementsAndMeasuresSelected)
{
    Document d(1, 2);
    ASSERT_NE(d.part, nullptr);
    CClefChunk clef(77);
    CScoreSelection selection;
    selection.AddObject(&clef);
    selection.AppendMeasure(d.Cell(1, 0));
    // Applying a copy still marks the original clef and measure, because the selection refers to
    // them and does not own duplicates.
    CScoreSelection copy;
    copy.Assign(selection);
    copy.Apply();
    EXPECT_TRUE(clef.IsSelected());
    EXPECT_TRUE(d.Cell(1, 0)->IsWholeSelected());
    EXPECT_FALSE(d.Cell(0, 0)->IsWholeSelected());
    // The measure alone keeps the selection from being empty.
    copy.ClearElements();
    copy.ClearItems();
    EXPECT_FALSE(copy.IsEmpty());
}

struct ResolveCase {
    const char* name;
    DWORD flags;
    UINT tool;
    size_t expected;   // of the two items on the clef (an item without element never counts)
};

// The flags decide whether the tool is asked about at all: with the tool bit the clef accepts
// 16447 and refuses 16403, with the all bit it is listed even for 16403, and with no bit nothing
// is listed.
TEST(ScoreSelectionTest, ResolveElementsListsTheElementsThatTakeTheTool)
{
    const ResolveCase cases[] = {
        {"insert mode, clef tool", TOOL_FLAG_TOOL, 16447, 2},
        {"insert mode, note tool", TOOL_FLAG_TOOL, 16403, 0},
        {"all bit", TOOL_FLAG_ALL, 16403, 2},
        // The symbols bit lies outside the editor's mode bits: without it the clef refuses tool 0.
        {"symbols bit masked off", TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, 0},
        {"no mode", 0, 16447, 0},
    };
    CClefChunk clef(77);
    CScreenItem first, second, bare;
    first.element = &clef;
    second.element = &clef;
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScoreSelection selection;
        // An element left over from before would show up as a count of 1 or 3 instead of 0 or 2.
        selection.AddObject(&clef);   // emptied first
        selection.AddPicked(first);
        selection.AddPicked(bare);
        // Both items point at the same clef and the expected count is 2, so elements are listed
        // once per item, without removing duplicates.
        selection.AddPicked(second);
        selection.ResolveElements(c.flags, c.tool);
        EXPECT_EQ(selection.GetElements().size(), c.expected);
    }
}

// Anchor and MoveTo take a pixel point followed by the same point in score units. The drag corners
// mix them: the start is x 1000 in score units with y 20 in pixels.
TEST(ScoreSelectionTest, SetRectCopiesTheBoundsAndDragCornersUseScoreUnitsForX)
{
    CSelectionRect rect;
    rect.Anchor(10, 20, 1000, 2000);
    rect.MoveTo(50, 5, 5000, 500);
    CScoreSelection selection;
    EXPECT_FALSE(selection.IsDragging());
    selection.SetRect(&rect);
    EXPECT_TRUE(selection.IsDragging());
    EXPECT_EQ(selection.GetBounds(), CRect(10, 20, 50, 5));
    EXPECT_EQ(selection.GetDragStart(), CPoint(1000, 20));
    EXPECT_EQ(selection.GetDragEnd(), CPoint(5000, 5));
    // A null rectangle leaves the bounds of the last one in place.
    selection.SetRect(nullptr);
    EXPECT_EQ(selection.GetBounds(), CRect(10, 20, 50, 5));
}

struct MoveCase {
    int x;
    int y;
    bool beyond;
};

// Each axis is tested alone, in both directions: 140 is 40 away and stays inside, 141 and 59 are
// 41 away and count. At (140, 60) both axes are exactly 40 off, so the result is false although
// the diagonal is longer.
TEST(SelectionRectTest, MovedBeyondMeansMoreThanFortyPixels)
{
    const MoveCase cases[] = {
        {140, 100, false}, {141, 100, true}, {60, 100, false}, {59, 100, true},
        {100, 140, false}, {100, 141, true}, {100, 59, true},  {140, 60, false},
    };
    for (const MoveCase& c : cases) {
        CSelectionRect rect;
        rect.Anchor(100, 100, 0, 0);
        rect.MoveTo(c.x, c.y, 0, 0);
        EXPECT_EQ(rect.HasMovedBeyond(), c.beyond) << c.x << "," << c.y;
    }
}

TEST(SelectionRectTest, BandDraggedUpAndLeftKeepsItsCornersAsDrawn)
{
    CSelectionRect rect;
    rect.Anchor(200, 150, 0, 0);
    rect.MoveTo(120, 90, 0, 0);
    rect.UpdateDirection();
    EXPECT_TRUE(rect.IsUpward());
    const CRect client(0, 0, 400, 300);
    // GetFrames also remembers the frame it returns, as the next call's old frame; the first call
    // has none to give.
    CSelectionRect::Frames first = rect.GetFrames(client, 0, 0);
    EXPECT_EQ(first.newFrame, CRect(200, 150, 120, 90));
    // The corners stay in drag order, so left may exceed right; code that needs a normalized
    // rectangle has to do that itself.
    EXPECT_GT(first.newFrame.left, first.newFrame.right);
    EXPECT_FALSE(first.hasOld);
    EXPECT_EQ(first.offsetClient, client);

    rect.MoveTo(100, 80, 0, 0);
    CSelectionRect::Frames second = rect.GetFrames(client, 10, 20);
    ASSERT_TRUE(second.hasOld);
    EXPECT_EQ(second.oldFrame, CRect(200, 150, 120, 90));
    EXPECT_EQ(second.newFrame, CRect(200, 150, 100, 80));
    // The client area is shifted back by the offset: 0 - 10 = -10 and 400 - 10 = 390 across, 0 -
    // 20 = -20 and 300 - 20 = 280 down.
    EXPECT_EQ(second.offsetClient, CRect(-10, -20, 390, 280));

    // Forgetting the trail makes the next frame a first one again, with nothing old to erase.
    rect.ResetTrail();
    EXPECT_FALSE(rect.GetFrames(client, 10, 20).hasOld);
    rect.MoveTo(250, 160, 0, 0);
    rect.UpdateDirection();
    EXPECT_FALSE(rect.IsUpward());
}

} // namespace

namespace {

// The laid-out drag: the page's line staves fill the selection through the layout's interface.
TEST(ScoreSelectionTest, RubberBandCollectsTheMeasuresItCrossesFromTheLayout)
{
    using namespace line_parts;
    ScoreWithPart s({StaffRow{}}, 4);
    ASSERT_NE(s.part, nullptr);
    auto page = std::make_unique<CScorePage>(FormatOf(40000, 200000), 0, s.part);
    auto line = LineOf(*s.part, 0, 3);
    ASSERT_TRUE(page->AddLine(line));
    std::vector<std::unique_ptr<CScorePage>> pages;
    pages.push_back(std::move(page));
    s.part->SetPages(std::move(pages));
    // The part owns the page after SetPages, so the page is fetched from it again.
    CScorePage* laid = s.part->GetPage(0);
    CLineStaff* ls = laid->GetLine(0)->GetLineStaff(0);
    CScoreDrawer drawer;
    drawer.Reset(4);
    s.score.LayoutAll(drawer);
    const int left = 1000;
    const int w = s.Grid()->GetSystem(0)->GetMeasure(0)->GetSystemWidth();
    // The four bars are drawn side by side from x 1000, each taken to be as wide as the first one,
    // so bar n starts at left + n * w.
    ls->SetDrawnGeometry({left, left + 4 * w, 0, 0});
    drawer.SetCurrentLineStaff(ls);
    // The flag resolves a position against the drawer's current line staff, which is why that
    // staff is set first.
    const auto row = [&](int position) { return drawer.StaffPositionToY(position | STAFF_SELECT_CURRENT); };

    // Dragged up and left from inside bar 2 to inside bar 1: x in score units, y in pixels.
    CSelectionRect rect;
    rect.Anchor(0, row(0x8002), left + 2 * w + 50, 0);
    rect.MoveTo(0, row(0x8006), left + w + 50, 0);
    CScoreSelection selection;
    EXPECT_EQ(laid->SelectMeasuresInDragRect(&selection, drawer), &selection);
    EXPECT_TRUE(selection.GetMeasures().empty());   // no rectangle yet: no drag
    selection.SetRect(&rect);
    laid->SelectMeasuresInDragRect(&selection, drawer);
    const CStaff* staff = s.Grid()->GetStaff(0);
    // The drag ran from bar 2 back to bar 1, but the measures come out in bar order.
    EXPECT_EQ(selection.GetMeasures(), (std::vector<CMeasure*>{staff->GetMeasure(1), staff->GetMeasure(2)}));
    // Two neighbouring bars on one staff are already a block: widening keeps the list and only
    // adds the highlight.
    selection.WidenToBlock(*s.Grid());
    EXPECT_EQ(selection.GetMeasures(), (std::vector<CMeasure*>{staff->GetMeasure(1), staff->GetMeasure(2)}));
    EXPECT_TRUE(staff->GetMeasure(2)->IsWholeHighlighted());
    EXPECT_FALSE(staff->GetMeasure(3)->IsWholeHighlighted());
}

} // namespace

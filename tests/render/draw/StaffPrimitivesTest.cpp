// Staff, barline, line-header and page primitives of the drawing context, checked on the calls they
// leave in a recording device context.
#include "render/draw/ScoreDrawer.h"
#include "render/draw/TextDataDrawer.h"

#include "DrawTestUtil.h"
#include "library/data/TextStyles.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace staff_primitives_test {

namespace {

// No object lives at these addresses: the casts only make distinct keys 16 bytes apart, so code
// under test may compare the pointers but must not dereference them. Page(1) is 0x1010 and
// Staff(2) is 0x9020, and for the small indices used here the two ranges do not meet. An index
// that was not registered gives a key the drawer does not hold.
const CScorePage* Page(int i) { return reinterpret_cast<const CScorePage*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }
const CLineStaff* Staff(int i) { return reinterpret_cast<const CLineStaff*>(static_cast<uintptr_t>(0x9000 + 16 * i)); }

// The zoom of a 600 dots-per-inch printer printing at 97 %.
const double kPrintZoom = 600 * 0.97 * 100 / 9144;

// Copies the recorded calls with this op in the order they were made, which the tests compare
// along with the values. Each copy carries the device state of its own moment, so r.state still
// tells the brush or font of that call after the drawer has put the old one back.
std::vector<GdiCall> CallsOf(const CRecordingDC& dc, const std::string& op)
{
    std::vector<GdiCall> out;
    for (const GdiCall& c : dc.GetCalls())
        if (c.op == op) out.push_back(c);
    return out;
}

// Staves of staff space 1000 score units (63 pixels) with 1000 units below each; the first top line on
// row 127, the next ones on rows 445 and 763. The x origin is 10000 units (column 636).
class StaffPrimitives : public ::testing::Test {
protected:
    // Score units times 0.063648, cut to whole pixels: the first top line at 2000 units gives 127,
    // and each further staff lies 4 × 1000 + 1000 units lower, so 7000 gives 445 and 12000 gives
    // 763. EXPECT_EQ binds these members by reference, which needs no separate definition because
    // a static constexpr data member is inline since C++17.
    static constexpr int kTops[3] = {127, 445, 763};
    static constexpr int kS = 63;
    static constexpr int kX = 636;
    void SetUp() override
    {
        app.CreateSchemaTree(false);
        // Consecutive ids get consecutive red values, so a primitive that takes the wrong palette
        // entry shows up as a different colour.
        for (int id = PROP_COLOR_DEFAULT; id <= PROP_COLOR_MARGINS; ++id) app.AddDword(id, false, RGB(id - 1540, 7, 9));
        SetApplicationProperties(&app);
        d.SetZoomPercent(kPrintZoom);
        // Reset comes before the page frame because it starts the drawer's list of frames afresh.
        // The page's top offset of 2000 units is what puts the first staff on row 127.
        d.Reset(4);
        d.AddPageFrame(Page(0), 60000, 80000, 0, 2000, 0, 0, 0, 0, false);
    }
    // The drawer's properties are reached through a global pointer and app is a member of the
    // fixture, so the pointer is cleared before app is destroyed.
    void TearDown() override { SetApplicationProperties(nullptr); }
    // Registers a line of staves; flags per staff: joins above, joins below; hidden staves are
    // partly visible with no visible range.
    void AddLine(int count, std::vector<std::pair<bool, bool>> joins = {}, std::vector<bool> hidden = {})
    {
        // Resizing fills the missing entries with false, so a test may leave out joins or hidden
        // and get separate, visible staves.
        joins.resize(static_cast<size_t>(count));
        hidden.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const size_t k = static_cast<size_t>(i);
            // The two 1000s are the staff space and the room below the staff. The first and last
            // staff of the line are flagged from the index, and 0x8008 and 0x8000 are the
            // positions of the top and bottom line, eight half spaces apart.
            d.AddStaffFrame(i + 1, Staff(i), 0, 0, 1000, 1000, count, joins[k].first, joins[k].second, i == 0, i == count - 1,
                            hidden[k], {}, 0x8008, 0x8000);
        }
        d.Attach(&dc, false, false);
        d.SetCurrentLineStaff(Staff(0));
        // This goes before the addition, which then starts from the staves' own x of 0: 10000
        // units × 0.063648 is column 636.
        d.UseStaffOrigin();
        d.m_xOrigin += 10000;
        // Drops whatever attaching and selecting the staff recorded, so a test sees the calls of
        // its own primitive alone.
        dc.ClearCalls();
    }
    // Four spaces of 63 pixels each: staff 0 ends on row 127 + 252 = 379. The spaces are
    // multiplied after rounding, as the expected rows need; 4000 units scaled in one go would give
    // 254.
    static int Bottom(int i) { return kTops[i] + 4 * kS; }
    IPropertiesOwner app;
    CRecordingDC dc;
    CScoreDrawer d;
};

TEST_F(StaffPrimitives, BarlineKindsAtLineEndAndElsewhereAtPrintingZoom)
{
    AddLine(1);
    // Widths at this zoom: thin 5, thick 17, gap 11, dot gap 11, half thin 3, half gap 6, half thick 9.
    struct Case {
        int kind;
        bool lineEnd;
        std::vector<std::pair<int, int>> strokes;  // (column, width)
        std::vector<int> dots;                     // columns
    };
    // With the barline on column 636 the thick stroke covers 627 to 644. The thin one on its left
    // starts at 636 - 9 - 5 - 11 = 611 and ends at 616, which leaves the gap of 11; the thin one
    // on its right starts at 656.
    const std::pair<int, int> thin{kX, 5}, thick{kX - 9, 17}, thinRight{kX + 9 + 11, 5}, thinLeft{kX - 9 - 5 - 11, 5};
    const int dotsRight = kX + 22 + 11 + 9 + 5, dotsLeft = kX - 22 - 11 - 9 - 5;
    // The order inside each list matters, since the vectors are compared element by element: the
    // thick stroke comes first, then the right thin one, then the left one. The double bar has its
    // strokes at columns 627 and 641, on either side of 636.
    const std::vector<std::pair<int, int>> single{thin}, doubled{{kX - 3 - 6, 5}, {kX + 11 - 6, 5}}, final{thick, thinLeft},
        startRepeat{thick, thinRight}, endRepeat{thick, thinLeft}, both{thick, thinRight, thinLeft};
    // Kinds 4, 6, 7 and 8 depend on the line end, where the part that opens a repeat falls away: 4
    // becomes a single bar, 6 keeps its closing half, 7 turns into a double bar and 8 into a final
    // bar. Kinds 0 and 9 draw nothing.
    const Case cases[] = {
        {1, false, single, {}},           {1, true, single, {}},
        {2, false, doubled, {}},          {2, true, doubled, {}},
        {3, false, final, {}},            {3, true, final, {}},
        {4, false, startRepeat, {dotsRight}}, {4, true, single, {}},
        {5, false, endRepeat, {dotsLeft}},  {5, true, endRepeat, {dotsLeft}},
        {6, false, both, {dotsRight, dotsLeft}}, {6, true, endRepeat, {dotsLeft}},
        {7, false, startRepeat, {dotsRight}}, {7, true, doubled, {}},
        {8, false, startRepeat, {dotsRight}}, {8, true, final, {}},
        {0, false, {}, {}},               {9, true, {}, {}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        d.DrawBarline(c.kind, false, c.lineEnd);
        std::vector<std::pair<int, int>> strokes;
        for (const GdiCall& r : CallsOf(dc, "Rectangle")) {
            // The recorded rectangle holds left, top, right and bottom, so the width is right
            // minus left. The stroke starts on row 125 and ends at 381, two pixels past the
            // centres of the outer staff lines, and so covers half of their 5-pixel thickness.
            strokes.emplace_back(r.args[0], r.args[2] - r.args[0]);
            EXPECT_EQ(r.args[1], kTops[0] - 2);
            EXPECT_EQ(r.args[3], Bottom(0) + 2);
        }
        EXPECT_EQ(strokes, c.strokes) << "kind " << c.kind << (c.lineEnd ? " at line end" : "");
        std::vector<int> dots;
        for (const TextCall& t : TextCalls(dc)) dots.push_back(t.x);
        std::vector<int> expectedDots;
        for (int x : c.dots) expectedDots.insert(expectedDots.end(), {x, x});  // two dots a staff
        EXPECT_EQ(dots, expectedDots) << "kind " << c.kind << (c.lineEnd ? " at line end" : "");
    }
    // At the start of a line every kind is a single stroke.
    dc.ClearCalls();
    // Kind 6 has the most strokes and dots of all kinds in the table, so a single stroke at 636
    // without dots shows that the line start overrides the kind.
    d.DrawBarline(6, true, false);
    ASSERT_EQ(CallsOf(dc, "Rectangle").size(), 1u);
    EXPECT_EQ(CallsOf(dc, "Rectangle")[0].args[0], kX);
    EXPECT_TRUE(TextCalls(dc).empty());
}

TEST_F(StaffPrimitives, BarlineJoinsFollowTheStavesAndSkipHiddenOnes)
{
    struct Case {
        const char* name;
        bool through;
        std::vector<std::pair<bool, bool>> joins;
        std::vector<bool> hidden;
        std::vector<std::pair<int, int>> rows;  // (top, bottom) of each stroke
    };
    // Each visible staff gets its own stroke, which starts at the top of the nearest visible staff
    // above that it is joined to, or else at its own top. For joined staves the second stroke runs
    // from 125 to 445 + 252 + 2 = 699 and so passes over the first staff again. A hidden staff
    // gets no stroke but hands the search on to the staff above it, as long as the joins allow
    // that or the barline goes through all.
    const Case cases[] = {
        {"joined staves", false, {{false, true}, {true, true}, {true, false}}, {},
         {{kTops[0] - 2, Bottom(0) + 2}, {kTops[0] - 2, Bottom(1) + 2}, {kTops[1] - 2, Bottom(2) + 2}}},
        {"no joins", false, {}, {},
         {{kTops[0] - 2, Bottom(0) + 2}, {kTops[1] - 2, Bottom(1) + 2}, {kTops[2] - 2, Bottom(2) + 2}}},
        {"through all over a hidden middle staff", true, {}, {false, true, false},
         {{kTops[0] - 2, Bottom(0) + 2}, {kTops[0] - 2, Bottom(2) + 2}}},
        {"joins passing a hidden middle staff", false, {{false, true}, {true, true}, {true, false}}, {false, true, false},
         {{kTops[0] - 2, Bottom(0) + 2}, {kTops[0] - 2, Bottom(2) + 2}}},
        {"a staff above that does not join below stops the search", false, {{false, false}, {true, true}, {true, false}},
         {false, true, false}, {{kTops[0] - 2, Bottom(0) + 2}, {kTops[2] - 2, Bottom(2) + 2}}},
        {"through all over a hidden first staff", true, {}, {true, false, false},
         {{kTops[1] - 2, Bottom(1) + 2}, {kTops[1] - 2, Bottom(2) + 2}}},
    };
    for (const Case& c : cases) {
        // Each case starts over with one page and three new staves; without the reset the staves
        // would add up from case to case. AddLine also attaches the device again and clears the
        // calls, so the rows below belong to this barline alone.
        d.Reset(4);
        d.AddPageFrame(Page(0), 60000, 80000, 0, 2000, 0, 0, 0, 0, false);
        AddLine(3, c.joins, c.hidden);
        d.DrawBarline(1, c.through, false);
        std::vector<std::pair<int, int>> rows;
        for (const GdiCall& r : CallsOf(dc, "Rectangle")) rows.emplace_back(r.args[1], r.args[3]);
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

TEST_F(StaffPrimitives, RepeatDotsOnlyOnVisibleStaves)
{
    AddLine(3, {}, {false, true, false});
    // Kind 4 away from the line end draws dots on one side only, hence two texts for each visible
    // staff and none for the hidden middle one.
    d.DrawBarline(4, false, false);
    std::vector<int> rows;
    for (const TextCall& t : TextCalls(dc)) rows.push_back(t.y);
    // The dots stand in the second and third space, one on each side of the middle line. Their
    // baseline lies a third of a space below the middle of the space: 127 + 63 + 31 + 21 = 242 for
    // the upper dot and 305 for the lower one.
    const int third = kS / 3;
    EXPECT_EQ(rows, (std::vector<int>{kTops[0] + kS + kS / 2 + third, kTops[0] + 2 * kS + kS / 2 + third,
                                      kTops[2] + kS + kS / 2 + third, kTops[2] + 2 * kS + kS / 2 + third}));
}

TEST_F(StaffPrimitives, StaffLinesLeaveOutHiddenLinesAndReachOnePixelPast)
{
    AddLine(1);
    // A set bit in the mask hides a line: 0b10001 takes out the two outer lines on rows 379 and
    // 127 and leaves the three inner ones. The width of 2000 units is 127 pixels.
    d.DrawStaffLines(5, 0x8000, 0b10001, 2000, false, false, false, false);
    std::vector<std::string> got;
    for (const GdiCall& r : CallsOf(dc, "Rectangle")) got.push_back(r.ToString());
    // Lines at rows 316, 253 and 190 (bottom line up), 5 pixels thick, from column 636 to 636 + 127 + 1.
    EXPECT_EQ(got, (std::vector<std::string>{"Rectangle(636,314,764,319)", "Rectangle(636,251,764,256)",
                                             "Rectangle(636,188,764,193)"}));
}

TEST_F(StaffPrimitives, MeasureBackgroundShowsSelectionAndErrorsOnScreenOnly)
{
    AddLine(1);
    const COLORREF selected = d.GetPaletteColor(PALETTE_SELECTED_MEASURE), error = d.GetPaletteColor(PALETTE_ERROR),
                   page = d.GetPaletteColor(PALETTE_PAGE_BACKGROUND);
    struct Case { bool selected, error, monochrome, paper, background; std::optional<COLORREF> fill; };
    // Selection wins over an error. The error colour is left out in monochrome and on paper, where
    // the page colour is drawn only because the background flag asks for it. An empty fill means
    // that no rectangle is expected.
    const Case cases[] = {
        {false, false, false, false, false, std::nullopt},
        {false, false, false, false, true, page},
        {true, true, false, false, false, selected},
        {false, true, false, false, false, error},
        {false, true, true, false, false, std::nullopt},
        {false, true, false, true, true, page},
    };
    // Taken before any case draws, so that the check at the end of the loop shows the fill brush
    // was given back and not left selected.
    const GdiBrush brush = dc.GetState().brush;
    for (const Case& c : cases) {
        d.Attach(&dc, c.monochrome, c.paper);
        dc.ClearCalls();
        // The mask 0x1F hides all five lines, so a rectangle found here can only be the
        // background.
        d.DrawStaffLines(5, 0x8000, 0x1F, 2000, false, c.selected, c.error, c.background);
        const auto rects = CallsOf(dc, "Rectangle");
        if (!c.fill) {
            EXPECT_TRUE(rects.empty()) << c.selected << c.error << c.monochrome << c.paper << c.background;
            continue;
        }
        ASSERT_EQ(rects.size(), 1u);
        // The background is exactly 127 pixels wide and ends at column 763, without the extra
        // pixel of the staff lines, and runs from the top line's row to the bottom line's.
        EXPECT_EQ(rects[0].ToString(), "Rectangle(636,127,763,379)");
        EXPECT_EQ(rects[0].state.brush.color, *c.fill);
        EXPECT_EQ(dc.GetState().brush, brush);
    }
}

TEST_F(StaffPrimitives, EndingLabelsAndBrackets)
{
    AddLine(1);
    struct Case { bool atStart, atEnd; int mask; bool closes; const char* label; int bars; };
    // Bit n of the mask stands for ending n + 1: 3 gives 1 and 2, 5 gives 1 and 3, and the highest
    // bit gives 32. The cast is needed because 0x80000000u does not fit an int and braces refuse a
    // narrowing conversion. Opening and closing a bracket take two bars each, so a measure that
    // does both has four.
    const Case cases[] = {
        {false, false, 3, false, " 1. 2.", 2},
        {false, false, 5, true, " 1. 3.", 4},
        {true, false, static_cast<int>(0x80000000u), true, " 32.", 2},  // at the start of a line nothing closes
        {false, true, 3, true, nullptr, 2},        // at the end of a line nothing opens
        {false, false, 0, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        d.DrawVoltas(c.atStart, c.atEnd, c.mask, c.closes);
        const auto texts = TextCalls(dc);
        if (c.label) {
            ASSERT_EQ(texts.size(), 1u) << c.mask;
            // The label starts with a space, which sets it off from the bracket at the same
            // column. Its baseline is two spaces above the staff, 127 - 126 = 1, and its height is
            // 63 × 168 / 75 = 141.
            EXPECT_EQ(texts[0], (TextCall{"Arial", kS * 168 / 75, TA_BASELINE | TA_LEFT, kX, kTops[0] - 2 * kS, c.label}));
        } else {
            EXPECT_TRUE(texts.empty()) << c.mask;
        }
        EXPECT_EQ(CallsOf(dc, "Rectangle").size(), static_cast<size_t>(c.bars)) << c.mask;
    }
    // The closing bar stands one gap left of the barline, from a quarter space above the staff up.
    dc.ClearCalls();
    // Mask 0 opens nothing, so both bars belong to the closing side.
    d.DrawVoltas(false, false, 0, true);
    const auto bars = CallsOf(dc, "Rectangle");
    ASSERT_EQ(bars.size(), 2u);
    // The left edge is 636 - 11 = 625. A quarter of 63 above row 127 is 111.25, cut to 111. The
    // top is negative because this staff stands close to the page's upper edge and the recorder
    // keeps coordinates as they were passed.
    EXPECT_EQ(bars[0].ToString(), "Rectangle(625,-140,630,111)");
}

TEST_F(StaffPrimitives, MeasureNumbersFromOneHalfASpaceAboveTheStaff)
{
    AddLine(1);
    // Numbers start at one; a zero must leave no call at all, not even an empty text.
    d.DrawMeasureNumber(0);
    EXPECT_TRUE(dc.GetCalls().empty());
    d.DrawMeasureNumber(12);
    const auto texts = TextCalls(dc);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "12");
    EXPECT_EQ(texts[0].x, kX);
    // The division is applied to the whole sum: (254 - 63) / 2 = 95. Halving the space first would
    // give 127 - 31 = 96, one row lower.
    EXPECT_EQ(texts[0].y, (2 * kTops[0] - kS) / 2);
}

TEST_F(StaffPrimitives, BracesAndBracketsSpanTheLine)
{
    AddLine(3);
    const GdiFontState font = dc.GetState().font;
    d.DrawSystemBrace(Staff(0), Staff(2), false);
    d.DrawSystemBrace(Staff(0), Staff(2), true);
    d.DrawSystemBrace(Staff(0), Staff(7), true);  // a staff not held: nothing
    const auto texts = CallsOf(dc, "TextOut");
    ASSERT_EQ(texts.size(), 2u);
    const int left = 0;  // the staves' x origin is the page's left edge
    EXPECT_EQ(texts[0].args[0], left);
    // The flag moves the brace outwards by four thick strokes of 17 pixels, to column -68, which
    // lies left of the page's edge.
    EXPECT_EQ(texts[1].args[0], left - 4 * 17);
    EXPECT_EQ(texts[0].state.font.face, CString("Times New Roman"));
    // The staves span 1015 - 127 = 888 rows, and ten ninths of that is 986.67, which MulDiv rounds
    // to 987 where a plain integer division would cut it to 986. The negative sign makes GDI take
    // it as the character height and not the cell height.
    EXPECT_EQ(texts[0].state.font.height, -MulDiv(Bottom(2) - kTops[0], 10, 9));
    EXPECT_EQ(texts[0].state.font.width, 97);
    EXPECT_EQ(dc.GetState().font, font);  // the brace font is not left selected

    dc.ClearCalls();
    d.DrawSystemBracket(Staff(0), Staff(2));
    const auto bar = CallsOf(dc, "Rectangle");
    ASSERT_EQ(bar.size(), 1u);
    // The bar is one thick stroke of 17 pixels, from three to two of them left of the page edge.
    // It runs from the first top line to the last bottom line without the two extra pixels of a
    // barline, and the two hooks sit on those same rows.
    EXPECT_EQ(bar[0].ToString(), "Rectangle(-51,127,-34,1015)");
    EXPECT_EQ(bar[0].state.brush.color, d.ElementColor(-1, DRAW_FULL_STRENGTH, 0));
    const auto hooks = TextCalls(dc);
    ASSERT_EQ(hooks.size(), 2u);
    EXPECT_EQ(hooks[0].y, kTops[0]);
    EXPECT_EQ(hooks[1].y, Bottom(2));
    EXPECT_EQ(hooks[0].height, 58 * 480 / 75);
}

TEST_F(StaffPrimitives, PartNamesSitOnTheStaffMiddleInTheirStyleOrTheDefault)
{
    CETextStyleMgr full, shortTable;
    full.ElementAt(4).color = RGB(1, 2, 3);
    full.ElementAt(4).font.lfHeight = -10;
    // Part names use entry 4 of the table, which a table cut to two entries no longer has, so this
    // one takes the path to the default style.
    shortTable.SetSize(2);
    for (const CETextStyleMgr* styles : {&full, &shortTable}) {
        CScoreDrawer n(styles);
        n.SetZoomPercent(100.0);
        n.Reset(4);
        n.AddPageFrame(Page(0), 20000, 30000, 0, 1000, 0, 0, 0, 0, false);
        // The staff starts at x 500 while the name is asked for at 300, so the two possible
        // origins give different columns. Its top line is on row 1000, and with a staff space of 8
        // its middle is 1016.
        n.AddStaffFrame(1, Staff(0), 500, 0, 8, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        n.Attach(&dc, false, false);
        dc.ClearCalls();
        EXPECT_NO_THROW(n.DrawPartName(Staff(0), CString("Violin"), 300, false));
        n.DrawPartName(Staff(5), CString("Viola"), 300, false);  // a staff not held: nothing
        const auto texts = CallsOf(dc, "TextOut");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].args[0], 300);  // from the page's left edge, not from the staff's origin
        if (styles == &full) {
            // 10 × 127 × 0.75 = 952 pixels high, its middle on the staff's middle row 1016; the text
            // stands on the block's bottom.
            EXPECT_EQ(texts[0].args[1], 1016 - 952 / 2 + 952);
            EXPECT_EQ(texts[0].state.textColor, RGB(1, 2, 3));
        } else {
            EXPECT_EQ(texts[0].state.textColor, n.GetPaletteColor(PALETTE_DEFAULT));
            // The default style has the typeface of entry 0 in a newly made table, not in the
            // table that was passed in.
            EXPECT_EQ(texts[0].state.font.face, CString(CETextStyleMgr().GetAt(0).font.lfFaceName));
        }
        EXPECT_EQ(dc.GetState().textColor, 0u);
    }
}

TEST_F(StaffPrimitives, PageFrameShadowMarginsAndNumbers)
{
    d.SetZoomPercent(100.0);
    // SetUp has already added a page at the printing zoom, so the drawer is reset before pages of
    // another size are added. At 100 percent one score unit is one pixel.
    d.Reset(4);
    d.AddPageFrame(Page(0), 10000, 14000, 0, 0, 0, 0, 0, 0, false);
    d.AddPageFrame(Page(1), 10000, 14000, 0, 0, 0, 0, 0, 0, false);
    d.Attach(&dc, false, false);
    d.DrawPageFrame(Page(0), false);
    // Drawing a page frame also makes that page the current one, which the title and composer
    // later rely on.
    EXPECT_EQ(d.GetCurrentPageFrame(), 0);
    auto rects = CallsOf(dc, "Rectangle");
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].ToString(), "Rectangle(0,0,10000,14000)");
    EXPECT_EQ(rects[0].state.pen, (GdiPen{PS_SOLID, 0, 0}));
    EXPECT_EQ(rects[0].state.brush.color, d.GetPaletteColor(PALETTE_PAGE_BACKGROUND));
    // The shadow is a copy of the page moved 458 pixels right and down, of which only the strips
    // below and to the right are drawn. They overlap in the lower right corner.
    EXPECT_EQ(rects[1].ToString(), "Rectangle(458,14000,10458,14458)");
    EXPECT_EQ(rects[2].ToString(), "Rectangle(10000,458,10458,14458)");
    EXPECT_EQ(rects[1].state.brush.color, 0x888888u);

    struct Case { bool atTop; int align; int x; int y; UINT textAlign; };
    // The left column is the margin of 1000, the right one 10000 - 2000 = 8000, and the centre
    // lies halfway between them at 4500, not on the page's middle of 5000. At the bottom the
    // distance counts from the lower edge: 14000 - 500 = 13500.
    const Case cases[] = {
        {true, -1, 1000, 500, TA_BASELINE | TA_LEFT},
        {true, 1, 8000, 500, TA_BASELINE | TA_RIGHT},
        {false, 0, 4500, 13500, TA_BASELINE | TA_CENTER},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        d.DrawPageNumber(Page(1), c.atTop, 500, 1000, 2000, c.align, 7);
        const auto texts = TextCalls(dc);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], (TextCall{"Times New Roman", 1000 * 160 / 75, c.textAlign, c.x, c.y, "7"})) << c.align;
        EXPECT_EQ(dc.GetCalls()[0].state.textColor, d.GetPaletteColor(PALETTE_DEFAULT));
    }

    dc.ClearCalls();
    d.DrawMargins(Page(0), 1000, 2000, 500, 700);
    std::vector<std::string> lines;
    for (const GdiCall& c : dc.GetCalls()) lines.push_back(c.ToString());
    // The margins are given as top, bottom, left and right, so the box ends at 10000 - 700 = 9300
    // and 14000 - 2000 = 12000. The whole list of calls is compared, so one more or one fewer call
    // fails the test.
    EXPECT_EQ(lines, (std::vector<std::string>{"MoveTo(500,1000)", "LineTo(9300,1000)", "LineTo(9300,12000)",
                                               "LineTo(500,12000)", "LineTo(500,1000)"}));
}

TEST_F(StaffPrimitives, TitleCentredAndComposerAtTheRightMarginEvenWithoutTheirStyles)
{
    for (const int size : {5, 2}) {
        CETextStyleMgr styles;
        // The colour is set while the entry still exists. Cutting the table to 2 then removes the
        // title's entry 2 and the composer's entry 3, and the palette's default colour is expected
        // instead.
        styles.ElementAt(2).color = RGB(0, 0, 2);
        styles.SetSize(size);
        CScoreDrawer page(&styles);
        page.SetZoomPercent(100.0);
        page.Reset(4);
        page.AddPageFrame(Page(0), 10000, 14000, 600, 1000, 800, 0, 0, 0, false);
        page.AddPageFrame(Page(1), 20000, 14000, 600, 1000, 800, 0, 0, 0, false);
        page.Attach(&dc, false, false);
        // Makes the first page current. The second one is 20000 wide, so a title placed on the
        // page added last would be centred on 10000 and not on 5000.
        page.DrawPageFrame(Page(0), false);
        dc.ClearCalls();
        EXPECT_NO_THROW(page.DrawTitle(300, CString("Sonata")));
        EXPECT_NO_THROW(page.DrawComposer(300, CString("Anon")));
        const auto texts = CallsOf(dc, "TextOut");
        ASSERT_EQ(texts.size(), 2u) << size;
        // Measures the text with the same drawer class, styles and zoom as the page, so the
        // expected columns hold whether or not the style exists. A width of zero would make the
        // centring and right-margin checks meaningless, which is why it is asserted to be
        // positive.
        auto width = [&](const char* text, int style) {
            tagTextLines block;
            block.lines.push_back(CString(text));
            block.style = style;
            return CTextDataDrawer(&dc, &block, &styles, 100.0, false).GetLineWidth(0);
        };
        ASSERT_GT(width("Sonata", 2), 0);
        // Both stand on row 1300; the title's middle on the page's middle, the composer ending at the
        // right margin.
        EXPECT_EQ(texts[0].args[0], 5000 - width("Sonata", 2) / 2) << size;
        EXPECT_EQ(texts[1].args[0], 10000 - 800 - width("Anon", 3)) << size;
        for (const GdiCall& t : texts) EXPECT_EQ(t.args[1], 1300) << size;
        EXPECT_EQ(texts[0].state.textColor, size == 5 ? RGB(0, 0, 2) : page.GetPaletteColor(PALETTE_DEFAULT));
    }
}

TEST_F(StaffPrimitives, PageImageIsClippedAndDrawnFromTheMatchingSourceOffset)
{
    d.SetZoomPercent(100.0);
    d.Reset(4);
    d.AddPageFrame(Page(0), 200, 300, 0, 0, 0, 0, 0, 0, false);
    d.Attach(&dc, false, false);
    CBitmap scan;
    ASSERT_TRUE(scan.CreateBitmap(200, 300, 0xFFFFFF));
    struct Case { CRect clip; const char* call; };
    // The bitmap has the page's size in pixels, so source and target offsets are equal. A clip
    // from (30,40) to (100,120) leaves 70 by 80 pixels, read from (30,40) in the image. A clip
    // that starts at column 200 only touches the page's exclusive right edge and leaves nothing.
    const Case cases[] = {
        {CRect(0, 0, 500, 500), "TransparentBlt(0,0,200,300,0,0,200,300,16777215)"},
        {CRect(30, 0, 500, 500), "TransparentBlt(30,0,170,300,30,0,170,300,16777215)"},
        {CRect(30, 40, 100, 120), "TransparentBlt(30,40,70,80,30,40,70,80,16777215)"},
        {CRect(200, 0, 400, 300), nullptr},  // the page lies left of the clip
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        d.DrawPageImage(Page(0), &scan, c.clip);
        const auto blits = CallsOf(dc, "TransparentBlt");
        if (!c.call) {
            EXPECT_TRUE(blits.empty());
            continue;
        }
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_EQ(blits[0].ToString(), c.call);
    }
    dc.ClearCalls();
    // A page that is not held and a missing bitmap both end without a call.
    d.DrawPageImage(Page(3), &scan, CRect(0, 0, 500, 500));
    d.DrawPageImage(Page(0), nullptr, CRect(0, 0, 500, 500));
    EXPECT_TRUE(dc.GetCalls().empty());
}

TEST_F(StaffPrimitives, EveryPrimitiveLeavesPenBrushTextColourAndModeAsItFoundThem)
{
    AddLine(3, {{false, true}, {true, true}, {true, false}});
    CBitmap scan;
    scan.CreateBitmap(10, 10);
    const std::function<void()> draws[] = {
        [&] { d.DrawStaffLines(5, 0x8000, 0, 2000, true, true, false, true); },
        [&] { d.DrawMultiRestAt(100, 12); },
        [&] { d.DrawBarline(6, false, false); },
        [&] { d.DrawVoltas(false, false, 3, true); },
        [&] { d.DrawMeasureNumber(3); },
        [&] { d.DrawSystemBrace(Staff(0), Staff(2), true); },
        [&] { d.DrawSystemBracket(Staff(0), Staff(2)); },
        [&] { d.DrawPartName(Staff(1), CString("Cello"), 100, true); },
        [&] { d.ShadeLineStaves(Staff(0), Staff(2)); },
        [&] { d.DrawStaffSeparators(Staff(0), Staff(2)); },
        [&] { d.DrawPageFrame(Page(0), true); },
        [&] { d.DrawMargins(Page(0), 100, 100, 100, 100); },
        [&] { d.DrawPageNumber(Page(0), true, 100, 100, 100, 0, 2); },
        [&] { d.DrawTitle(100, CString("T")); },
        [&] { d.DrawComposer(100, CString("C")); },
        [&] { d.DrawPageImage(Page(0), &scan, CRect(0, 0, 50, 50)); },
        [&] { d.DrawClefAt(8, 10, 0x8006, true); },
        [&] { d.DrawHaloTextAt(10, 0x8004, CString("A")); },
        [&] { d.DrawLyricAt(10, 0x8800000, 1, 2, CString("la")); },
        [&] { d.DrawLyricExtension(10, 200, 0x8800000, 1, 2, CString("_")); },
        [&] { d.DrawArpeggioAt(10, Staff(0), 0x8800800, Staff(1), 0x8800000, 1); },
        [&] { d.DrawJumpAt(10, 0x8800400, 9); },
        [&] { d.DrawMetronomeMarkAt(10, 0x8800400, 5, 1, 96); },
    };
    // A colour other than the default is in force while each primitive runs, so one that restored
    // the default instead of the previous state would be caught. This push leaves one entry on
    // each of the pen, brush and text colour stacks, which is the 3 checked below.
    d.PushColor(RGB(5, 6, 7));
    const GdiState before = dc.GetState();
    for (size_t i = 0; i < std::size(draws); ++i) {
        // Each primitive starts from the same staff, whatever the one before it made current.
        d.SetCurrentLineStaff(Staff(0));
        draws[i]();
        const GdiState after = dc.GetState();
        EXPECT_EQ(after.pen, before.pen) << i;
        EXPECT_EQ(after.brush, before.brush) << i;
        EXPECT_EQ(after.textColor, before.textColor) << i;
        EXPECT_EQ(after.rop2, before.rop2) << i;
        EXPECT_EQ(d.PenDepth() + d.BrushDepth() + d.TextColorDepth(), 3u) << i;
    }
    EXPECT_FALSE(dc.GetCalls().empty());
    d.PopElementColor(1);
}

}  // namespace

}  // namespace staff_primitives_test

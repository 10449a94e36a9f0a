#include "render/draw/ScoreDrawer.h"

#include "DrawTestUtil.h"
#include "library/data/TextStyles.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

const CScorePage* Page(int i) { return reinterpret_cast<const CScorePage*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }
const CLineStaff* Staff(int i) { return reinterpret_cast<const CLineStaff*>(static_cast<uintptr_t>(0x9000 + 16 * i)); }

constexpr int kGap = 3 * 457;
constexpr int kTop = 0x8008;
constexpr int kBottom = 0x8000;

// Registers a five-line staff with the given spaces (score units) on the current page.
void AddStaff(CScoreDrawer& d, int number, int index, int staffSpace, int above = 0, int below = 0, bool first = false,
              bool last = false)
{
    d.AddStaffFrame(number, Staff(index), 0, above, staffSpace, below, 2, false, false, first, last, false, {}, kTop, kBottom);
}

TEST(ScoreDrawerPlacement, PagesAreArrangedByTheMode)
{
    struct Case {
        int mode;
        std::vector<bool> endsRow;
        std::vector<CPoint> corners;
    };
    const int w = 10000, h = 14000;
    const Case cases[] = {
        {0, {false, false, false}, {{3600, 3600}, {3600 + w + kGap, 3600}, {3600 + 2 * (w + kGap), 3600}}},
        {1, {false, false}, {{3600, 3600}, {3600, 3600 + h + kGap}}},
        {2, {false, false, false}, {{3600, 3600}, {3600 + w + kGap, 3600}, {3600, 3600 + h + kGap}}},
        {2, {true, false, false}, {{3600, 3600}, {3600, 3600 + h + kGap}, {3600 + w + kGap, 3600 + h + kGap}}},
        {4, {false, false, false}, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        CScoreDrawer d;
        d.Reset(c.mode);
        for (size_t i = 0; i < c.endsRow.size(); ++i) d.AddPageFrame(Page(static_cast<int>(i)), w, h, 500, 600, 500, 600, 0, 0, c.endsRow[i]);
        ASSERT_EQ(d.GetPageFrames().size(), c.corners.size());
        for (size_t i = 0; i < c.corners.size(); ++i) {
            const tagPageFrame& f = d.GetPageFrames()[i];
            EXPECT_EQ(CPoint(f.left, f.top), c.corners[i]) << "mode " << c.mode << " page " << i;
            EXPECT_EQ(d.PageFrameOf(Page(static_cast<int>(i))), static_cast<int>(i));
        }
        if (c.mode == 4) {
            EXPECT_EQ(d.GetCanvasWidth(), w);
            EXPECT_EQ(d.GetCanvasHeight(), h);
        }
    }
}

TEST(ScoreDrawerPlacement, PageOriginsHitTestsAndRectangles)
{
    CScoreDrawer d;
    d.SetZoomPercent(50.0);
    d.Reset(0);
    d.AddPageFrame(Page(0), 10000, 14000, 500, 600, 500, 600, 100, 200, false);
    EXPECT_EQ(d.m_xOrigin, 3600 + 500);
    EXPECT_EQ(d.m_verticalCursor, 3600 + 600 + 100 + 200);
    EXPECT_EQ(d.GetCurrentStaffFrame(), -1);
    EXPECT_EQ(d.HitTestPage(CPoint(3600, 3600)), 0);
    EXPECT_EQ(d.HitTestPage(CPoint(13600, 3600)), -1);  // the right edge is outside
    EXPECT_EQ(d.HitTestPage(CPoint(100, 100)), -1);
    EXPECT_EQ(d.GetSystemRect(0), CRect(1800, 1800, 6800, 8800));
    EXPECT_EQ(d.GetSystemRectWithShadow(0), CRect(1800, 1800, 228 + 6800 + 1, 228 + 8800 + 1));
    EXPECT_EQ(d.GetSystemRect(1), CRect(0, 0, 0, 0));
    EXPECT_EQ(d.GetSystemOrigin(0), CPoint(1800, 1800));
    EXPECT_EQ(d.GetSystemOrigin(-1), CPoint(0, 0));
}

class ScoreDrawerStaves : public ::testing::Test {
protected:
    void SetUp() override
    {
        d.Reset(4);
        d.AddPageFrame(Page(0), 20000, 30000, 0, 1000, 0, 0, 0, 0, false);
    }
    CScoreDrawer d;
};

// A line staff the drawer never registered is not taken for the first staff of page 0: the page
// stays, no staff frame is current, and the drawer learns nothing about it.
TEST_F(ScoreDrawerStaves, AnUnknownLineStaffSelectsNoFrame)
{
    AddStaff(d, 1, 0, 457, 300, 400, true, true);
    d.AddPageFrame(Page(1), 20000, 30000, 0, 1000, 0, 0, 0, 0, false);
    AddStaff(d, 1, 1, 600, 300, 400, true, true);
    d.SetCurrentLineStaff(Staff(1));
    ASSERT_EQ(d.GetCurrentPageFrame(), 1);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(d.SetCurrentLineStaff(Staff(7)), Staff(7));
        EXPECT_EQ(d.GetCurrentPageFrame(), 1);
        EXPECT_EQ(d.GetCurrentStaffFrame(), -1);
        EXPECT_EQ(d.CurrentStaffFrame().staffSpace, 0);
    }
    d.SetCurrentLineStaff(Staff(0));
    EXPECT_EQ(d.GetCurrentPageFrame(), 0);
    EXPECT_EQ(d.CurrentStaffFrame().staffSpace, 457);
    // A page makes its frame current; an unknown page changes nothing.
    EXPECT_TRUE(d.SetCurrentPage(Page(1)));
    EXPECT_EQ(d.GetCurrentPageFrame(), 1);
    EXPECT_EQ(d.GetCurrentStaffFrame(), -1);
    EXPECT_FALSE(d.SetCurrentPage(Page(5)));
    EXPECT_EQ(d.GetCurrentPageFrame(), 1);
}

TEST_F(ScoreDrawerStaves, FiveLineStaffAdvancesTheCursorByItsHeightAndMapsPositions)
{
    AddStaff(d, 1, 0, 457, 300, 400, true, true);
    EXPECT_EQ(d.m_verticalCursor, 1000 + 300 + 1828 + 400);
    d.SetCurrentLineStaff(Staff(0));
    const tagStaffFrame& f = d.CurrentStaffFrame();
    EXPECT_EQ(f.top, 1300);
    EXPECT_EQ(f.staffSpace, 457);
    EXPECT_EQ(f.flags, STAFF_FRAME_FIRST_IN_LINE | STAFF_FRAME_LAST_IN_LINE);
    EXPECT_EQ(d.StaffPositionToY(kTop | STAFF_SELECT_CURRENT), 1300);
    EXPECT_EQ(d.StaffPositionToY(kBottom), 1300 + 4 * 457);
    EXPECT_DOUBLE_EQ(d.StaffPositionToYExact(0x8004), 1300 + 2 * 457.0);
    // A fine position word: the middle line, and half a step above it.
    EXPECT_EQ(d.FinePositionToY(0x8800400), 1300 + 2 * 457);
    EXPECT_EQ(d.FinePositionToY(0x8800400 + 255), 1300 + 2 * 457 - 228);
    // A quarter staff space above the top line is the position above the top line.
    EXPECT_EQ(d.YToStaffPosition(1300 - 457 / 4, 0, 0), kTop + 1);
    EXPECT_EQ(d.YToStaffPosition(1300 + 457, 0, 0), kTop - 2);
    EXPECT_EQ(d.YToLinePosition(1300 + 457 + 100, 0, 0), kTop - 2);
    EXPECT_EQ(d.YToOwnLinePosition(1300), kTop | STAFF_SELECT_CURRENT);
}

// Spaces and staff spaces come from the score file. At the edges of the int range the cursor (in
// score units) stops there, and a staff after one that reached the edge stays at the edge instead
// of wrapping round to the top of the canvas or beyond it. Pixel rows stop at the device limit of
// 27 bits, so that what the primitives add to them stays in range.
TEST_F(ScoreDrawerStaves, StoredSpacesAtTheIntLimitsHoldTheCursorAtTheEdge)
{
    constexpr int kDevice = (1 << 27) - 1;
    struct Row {
        int above, staffSpace, below;
        int top;      // the frame's top (pixels at zoom 100)
        int cursor;   // the cursor after the staff
    };
    struct Case {
        const char* what;
        std::vector<Row> staves;
    };
    const Case cases[] = {
        {"a huge space above, then an ordinary staff",
         {{INT_MAX, 100, 0, kDevice, INT_MAX}, {1000, 100, 1000, kDevice, INT_MAX}}},
        {"a huge space below, then a huge space above",
         {{0, 100, INT_MAX, 1000, INT_MAX}, {INT_MAX, 100, INT_MAX, kDevice, INT_MAX}}},
        {"a huge staff space",
         {{0, INT_MAX, 0, 1000, INT_MAX}, {-10, 100, 0, kDevice, INT_MAX}}},
        {"huge negative spaces",
         {{INT_MIN, 100, 0, -kDevice, INT_MIN + 1400}, {INT_MIN, 100, INT_MIN, -kDevice, INT_MIN}}},
        {"back from the edge by a negative space",
         {{INT_MAX, 100, 0, kDevice, INT_MAX}, {INT_MIN, 100, 0, -1, 399}}},
        {"just inside the device limit", {{kDevice - 1000 - 5, 100, 0, kDevice - 5, kDevice - 5 + 400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.Reset(4);
        d.AddPageFrame(Page(0), 20000, 30000, 0, 1000, 0, 0, 0, 0, false);
        for (size_t i = 0; i < c.staves.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "staff " << i);
            const Row& s = c.staves[i];
            AddStaff(d, 1, static_cast<int>(i), s.staffSpace, s.above, s.below);
            d.SetCurrentLineStaff(Staff(static_cast<int>(i)));
            EXPECT_EQ(d.CurrentStaffFrame().top, s.top);
            EXPECT_EQ(d.m_verticalCursor, s.cursor);
        }
    }
}

// A page whose stored size, margins and reserves reach the int range's end: its frame and the
// cursor stop at the edge, and the page placed after it is not placed above or left of it.
TEST_F(ScoreDrawerStaves, PageLengthsAtTheIntLimitsStopAtTheEdge)
{
    for (int mode : {0, 1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        CScoreDrawer drawer;
        drawer.Reset(mode);
        drawer.AddPageFrame(Page(0), INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, INT_MAX, INT_MAX, false);
        EXPECT_EQ(drawer.m_verticalCursor, INT_MAX);
        EXPECT_EQ(drawer.GetCanvasHeight(), INT_MAX);
        EXPECT_EQ(drawer.GetCanvasWidth(), INT_MAX);
        for (int page = 1; page <= 2; ++page) {
            drawer.AddPageFrame(Page(page), 1000, 1000, 0, 0, 0, 0, 0, 0, true);
            const tagPageFrame& before = drawer.GetPageFrames()[static_cast<size_t>(page - 1)];
            const tagPageFrame& after = drawer.GetPageFrames()[static_cast<size_t>(page)];
            if (mode != 4) {
                EXPECT_TRUE(after.top >= before.top || after.left >= before.left) << "page " << page;
            }
            EXPECT_GE(after.right, after.left);
            EXPECT_GE(after.bottom, after.top);
            EXPECT_GE(drawer.m_verticalCursor, after.top);
        }
        EXPECT_EQ(drawer.GetCanvasHeight(), INT_MAX);
    }
}

// A staff's line positions come from the file as 32-bit values. Outside the position words'
// range they are held at its ends in the frame, while the cursor still moves by the height they
// give, saturated.
TEST_F(ScoreDrawerStaves, LinePositionsBeyondTheirRangeAreHeldAtItsEnds)
{
    d.AddStaffFrame(1, Staff(0), 0, 0, 100, 0, 1, false, false, true, true, false, {}, INT_MAX, INT_MIN);
    EXPECT_EQ(d.m_verticalCursor, INT_MAX);
    d.SetCurrentLineStaff(Staff(0));
    EXPECT_EQ(d.CurrentStaffFrame().topLinePosition, 0xFFFF);
    EXPECT_EQ(d.CurrentStaffFrame().bottomLinePosition, 0);
    EXPECT_EQ(d.StaffPositionToY(0xFFFF), 1000);
    EXPECT_EQ(d.GetLineStaffHeight(Staff(0)), 0xFFFF / 2 * 100);
    CRecordingDC dc;
    d.Attach(&dc, false, false);
    d.DrawStaffLines(32, INT_MIN, 0, 1000, false, false, false, true);
    d.DrawBarline(1, false, false);
    d.DetachDC();
}

TEST_F(ScoreDrawerStaves, GlyphScaleFollowsTheCurrentStaffAndTheTextStaffSpace)
{
    CRecordingDC dc;
    d.SetZoomPercent(200.0);
    AddStaff(d, 1, 0, 8);
    AddStaff(d, 2, 1, 6);
    d.ComputeTextStaffSpace();
    d.Attach(&dc, false, false);
    d.SetCurrentLineStaff(Staff(1));
    d.SelectStaffFontScale();
    EXPECT_EQ(d.CGlyphDrawer::GetStaffSpace(), 12);
    EXPECT_EQ(d.GetTextStaffSpace(), 12);
    EXPECT_EQ(d.GetChordScale(), 1333);
    d.DrawDot(0, 0);
    EXPECT_EQ(dc.GetCalls().back().state.font.height, 12 * 480 / 75);
}

TEST_F(ScoreDrawerStaves, SmallStaffSpaceIsTwoPixelsAndSelectorsClampAtThePageEdges)
{
    d.SetZoomPercent(100.0);
    AddStaff(d, 1, 0, 1, 50, 60);
    d.SetCurrentLineStaff(Staff(0));
    EXPECT_EQ(d.GetStaffSpace(), 2);
    const int top = d.CurrentStaffFrame().top;
    // The previous staff of the first one: the first, shifted up by its space above.
    EXPECT_EQ(d.StaffPositionToY(kTop | STAFF_SELECT_PREVIOUS), top - 50);
    // The next staff of the last one: the last, shifted down by its space below.
    EXPECT_EQ(d.StaffPositionToY(kTop | STAFF_SELECT_NEXT), top + 60);
    // An unregistered line staff selects no staff frame.
    d.SetCurrentLineStaff(Staff(7));
    EXPECT_EQ(d.GetCurrentStaffFrame(), -1);
}

TEST_F(ScoreDrawerStaves, CrossStaffPositionsPickTheNeighbourOfTheSamePart)
{
    AddStaff(d, 1, 0, 100, 0, 600, true, false);
    AddStaff(d, 2, 1, 100, 0, 0, false, true);
    const int top1 = d.GetPageFrames()[0].staffFrames[0].top;
    const int top2 = d.GetPageFrames()[0].staffFrames[1].top;
    ASSERT_EQ(top2, top1 + 400 + 600);
    d.SetCurrentLineStaff(Staff(0));
    // On the upper staff's middle line: its own staff.
    EXPECT_EQ(d.YToCrossStaffPosition(top1 + 200, true, 0), 0x8004 | STAFF_SELECT_CURRENT);
    // One step below the lower staff's top line: the next staff (on the line itself: still this one).
    EXPECT_EQ(d.YToCrossStaffPosition(top2 + 50, true, 0), 0x8007 | STAFF_SELECT_NEXT);
    EXPECT_EQ(d.YToCrossStaffPosition(top2 + 50, false, 0) & STAFF_SELECT_MASK, STAFF_SELECT_CURRENT);
    // Between the staves: the own staff, unless the next one is preferred.
    EXPECT_EQ(d.YToCrossStaffPosition(top1 + 500, true, 0), 0x7FFE | STAFF_SELECT_CURRENT);
    EXPECT_EQ(d.YToCrossStaffPosition(top1 + 500, true, STAFF_SELECT_NEXT), 0x8012 | STAFF_SELECT_NEXT);
    d.SetCurrentLineStaff(Staff(1));
    // One step above the upper staff's bottom line, seen from the lower staff: the previous staff.
    EXPECT_EQ(d.YToCrossStaffPosition(top1 + 350, true, 0), 0x8001 | STAFF_SELECT_PREVIOUS);
    EXPECT_EQ(d.YToCrossStaffPosition(top2 + 400, true, 0), kBottom | STAFF_SELECT_CURRENT);
}

TEST_F(ScoreDrawerStaves, TextStaffSpaceIsTheMeanOfTheMiddleSizes)
{
    struct Case { std::vector<int> spaces; int expected; };
    const Case cases[] = {{{10, 10, 7, 12}, 10}, {{10, 7}, 7}, {{}, 0x7FFFFFFF}, {{9, 11, 12, 7}, 10}};
    for (const Case& c : cases) {
        d.Reset(4);
        d.AddPageFrame(Page(0), 20000, 30000, 0, 0, 0, 0, 0, 0, false);
        for (size_t i = 0; i < c.spaces.size(); ++i) AddStaff(d, static_cast<int>(i), static_cast<int>(i), c.spaces[i]);
        EXPECT_EQ(d.ComputeTextStaffSpace(), c.expected);
    }
}

TEST_F(ScoreDrawerStaves, PartlyVisibleStaffIsHiddenOutsideItsRanges)
{
    d.AddStaffFrame(1, Staff(0), 0, 0, 100, 0, 1, false, false, true, true, true, {{100, 200}}, kTop, kBottom);
    d.SetCurrentLineStaff(Staff(0));
    EXPECT_FALSE(d.CurrentStaffFrame().IsHiddenAt(100));
    EXPECT_FALSE(d.CurrentStaffFrame().IsHiddenAt(200));
    EXPECT_TRUE(d.CurrentStaffFrame().IsHiddenAt(201));
    d.SetStaffVisibleRanges({{300, 400}});
    EXPECT_TRUE(d.CurrentStaffFrame().IsHiddenAt(150));
    EXPECT_FALSE(d.CurrentStaffFrame().IsHiddenAt(350));
}

class ScoreDrawerColours : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.CreateSchemaTree(false);
        for (int id = PROP_COLOR_DEFAULT; id <= PROP_COLOR_MARGINS; ++id) app.AddDword(id, false, Colour(id));
        SetApplicationProperties(&app);
    }
    void TearDown() override { SetApplicationProperties(nullptr); }
    static COLORREF Colour(int id) { return RGB(id - 1540, 3 * (id - 1540), 90); }
    static COLORREF Faded(COLORREF c)
    {
        const COLORREF b = Colour(PROP_COLOR_PAGE_BACKGROUND);
        return RGB((GetRValue(c) + 2 * GetRValue(b)) / 3, (GetGValue(c) + 2 * GetGValue(b)) / 3, (GetBValue(c) + 2 * GetBValue(b)) / 3);
    }
    IPropertiesOwner app;
    CRecordingDC dc;
};

TEST_F(ScoreDrawerColours, ElementColourByStateAndVoice)
{
    CScoreDrawer d;
    d.Attach(&dc, false, false);
    const COLORREF caller = RGB(200, 100, 50);
    struct Case { int voice; int flags; bool colouring; COLORREF expected; };
    const Case cases[] = {
        {1, 0x80 | 0x01 | 0x20, true, 0},
        {1, 0, true, Faded(Colour(1555))},
        {1, 0x08, true, Colour(1555)},
        {1, 0, false, Faded(Colour(PROP_COLOR_DEFAULT))},
        {-1, 0, true, Faded(Colour(PROP_COLOR_DEFAULT))},
        {0, 0x01, true, Colour(PROP_COLOR_SELECTED)},
        {0, 0x02 | 0x01, true, Colour(PROP_COLOR_HIGHLIGHTED)},
        {0, 0x04 | 0x02, true, Colour(PROP_COLOR_HIGHLIGHTED_VERT_EVENT)},
        {0, 0x04, true, Faded(Colour(PROP_COLOR_HIGHLIGHTED_VERT_EVENT))},
        {0, 0x20 | 0x04, true, Colour(PROP_COLOR_PAGE_BACKGROUND)},
        {-1, 0x10, true, Faded(Colour(PROP_COLOR_HIDDEN_SYMBOL))},
        {2, 0x10 | 0x08, true, Colour(1562)},
        {3, 0x10 | 0x08, true, Colour(1563)},
        {2, 0x40 | 0x08, true, caller},
        {2, 0x100 | 0x08, true, Colour(1556)},  // only the low eight bits count
    };
    for (const Case& c : cases) {
        d.SetVoiceColouring(c.colouring);
        EXPECT_EQ(d.ElementColor(c.voice, c.flags, caller), c.expected) << "voice " << c.voice << " flags " << c.flags;
    }
    const COLORREF def = Colour(PROP_COLOR_DEFAULT), bg = Colour(PROP_COLOR_PAGE_BACKGROUND);
    EXPECT_EQ(d.FaintDefaultColor(), RGB((GetRValue(def) + 7 * GetRValue(bg)) >> 3, (GetGValue(def) + 7 * GetGValue(bg)) >> 3,
                                         (GetBValue(def) + 7 * GetBValue(bg)) >> 3));
}

TEST_F(ScoreDrawerColours, PushesAndPopsRestoreTheDeviceStateAndDoNothingWhileDetached)
{
    CScoreDrawer d;
    d.PushElementColor(0, 1, 0);
    d.PushROP2(R2_XORPEN);
    EXPECT_EQ(d.PenDepth() + d.BrushDepth() + d.TextColorDepth() + d.ROP2Depth(), 0u);
    d.PopElementColor(1);
    d.PopROP2(1);

    d.Attach(&dc, false, false);
    const GdiState before = dc.GetState();
    d.PushElementColor(0x08, 1, 0);
    d.PushPen(RGB(1, 2, 3), 3, PS_SOLID);
    d.PushROP2(R2_XORPEN);
    const GdiState during = dc.GetState();
    EXPECT_EQ(during.pen, (GdiPen{PS_SOLID, 3, RGB(1, 2, 3)}));
    EXPECT_EQ(during.brush.color, Colour(1555));
    EXPECT_EQ(during.textColor, Colour(1555));
    EXPECT_EQ(during.rop2, R2_XORPEN);
    d.PopROP2(1);
    d.PopPens(1);
    d.PopElementColor(1);
    EXPECT_EQ(dc.GetState(), before);
    d.PopPens(3);  // more pops than pushes change nothing
    EXPECT_EQ(dc.GetState(), before);

    d.PushOrigin();
    d.m_xOrigin = 77;
    d.PopOrigin();
    EXPECT_EQ(d.m_xOrigin, 0);
}

TEST_F(ScoreDrawerColours, PushesLeftOpenAreUndoneBeforeTheDrawerLeavesTheDevice)
{
    const GdiState before = dc.GetState();
    {
        CScoreDrawer d;
        d.Attach(&dc, false, false);
        d.PushColor(RGB(9, 9, 9));
        d.DetachDC();
        EXPECT_EQ(dc.GetState(), before);
        d.Attach(&dc, false, false);
        d.PushPen(RGB(9, 9, 9), 2, PS_SOLID);
        d.PushBrush(RGB(9, 9, 9));
    }  // destroyed while attached
    EXPECT_EQ(dc.GetState(), before);
    dc.Rectangle(0, 0, 5, 5);  // the device's objects are still alive
}

TEST_F(ScoreDrawerColours, AttachReadsThePaletteAndTheMinimumStroke)
{
    CScoreDrawer d;
    d.SetZoomPercent(250.0);
    d.Attach(&dc, true, true);
    EXPECT_EQ(d.GetPaletteColor(PALETTE_MARGINS), Colour(PROP_COLOR_MARGINS));
    EXPECT_EQ(d.GetPaletteColor(PALETTE_HIDDEN_VOICE_3), Colour(1562));
    EXPECT_EQ(d.GetMinimumStroke(), 150);
    EXPECT_TRUE(d.IsMonochrome());
    EXPECT_TRUE(d.IsPaperRendering());
    d.SetZoomPercent(1.0);
    d.Attach(&dc, false, false);
    EXPECT_EQ(d.GetMinimumStroke(), 1);
    d.DetachDC();
    EXPECT_EQ(d.GetAttachedDC(), nullptr);
}

TEST_F(ScoreDrawerColours, TextStyleColoursOfAShortStyleTableFallBackToTheDefault)
{
    CETextStyleMgr styles;
    styles.ElementAt(1).color = RGB(1, 2, 3);
    styles.SetSize(2);
    CScoreDrawer d(&styles);
    d.Attach(&dc, false, false);
    EXPECT_EQ(d.TextStyleColor(1), RGB(1, 2, 3));
    EXPECT_EQ(d.TextStyleColor(4), Colour(PROP_COLOR_DEFAULT));
    EXPECT_EQ(d.TextStyleColor(-1), Colour(PROP_COLOR_DEFAULT));
    CScoreDrawer none;
    EXPECT_EQ(none.TextStyleColor(0), 0u);
}

TEST(ScoreDrawerClip, StripsCoverTheWholeHeightOfATallDevice)
{
    CRecordingDC dc(2000, 50000);
    dc.SetViewportOrg(10, -300);
    CScoreDrawer d;
    d.SetZoomPercent(50.0);
    d.Attach(&dc, false, false);
    d.m_xOrigin = 100;
    d.ClipToXRanges({{0, 200}, {1000, 1100}});
    const GdiState s = dc.GetState();
    ASSERT_TRUE(s.clipped);
    ASSERT_EQ(s.clip.size(), 2u);
    EXPECT_EQ(s.clip[0], CRect(10 + 50, 0, 10 + 150, 50000));
    EXPECT_EQ(s.clip[1], CRect(10 + 550, 0, 10 + 600, 50000));
    d.ClearClip();
    EXPECT_FALSE(dc.GetState().clipped);
}

TEST(ScoreDrawerClip, RangeVisibilityIsWidenedByTheRangeWidth)
{
    CScoreDrawer d;
    const CRect clip(100, 0, 200, 100);
    const XRange inside{120, 150}, leftNear{60, 90}, leftFar{20, 40}, rightNear{220, 260};
    EXPECT_TRUE(d.IsXRangeVisible(&inside, &clip));
    EXPECT_TRUE(d.IsXRangeVisible(&leftNear, &clip));
    EXPECT_FALSE(d.IsXRangeVisible(&leftFar, &clip));
    EXPECT_TRUE(d.IsXRangeVisible(&rightNear, &clip));
    EXPECT_TRUE(d.IsXRangeVisible(nullptr, &clip));
    EXPECT_TRUE(d.IsXRangeVisible(&leftFar, nullptr));
}

}  // namespace

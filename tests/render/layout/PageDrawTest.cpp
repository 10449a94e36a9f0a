// The drawing of pages and lines through a recording device context: page numbers, title, part
// names, brackets and braces, the draw flags of the item lists, the balance of the drawing
// context's stacks, and the hit test on the geometry that drawing leaves.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/IDrawController.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/Chunk.h"
#include "score/model/Part.h"
#include "score/model/ScoreModelDocument.h"
#include "tests/render/layout/LineParts.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>

#include <memory>
#include <string>
#include <vector>

namespace page_draw_test {

using namespace line_parts;

namespace {

// The fixture derives each palette colour from its property id; this entry comes out as red 12,
// green 2 x 12 = 24 and blue 60.
constexpr COLORREF kDefaultColour = RGB(12, 24, 60);   // palette entry of PROP_COLOR_DEFAULT below

// Stands in for the editing view. The defaults describe ordinary screen work with an active staff
// and no special mode; a test switches on just the fields it needs.
struct ControllerDouble : IDrawController {
    bool preview = false, active = true, nudge = false, hidden = false, properties = false;
    bool staffDialog = false, spacingDialog = false, velocity = false, tempo = false;
    const CScorePage* page = nullptr;
    const CPageLine* line = nullptr;
    const CLineStaff* lineStaff = nullptr;
    bool IsPrintPreview() const override { return preview; }
    bool IsLineStaffActive(const CLineStaff*) const override { return active; }
    bool IsNudgeMode() const override { return nudge; }
    bool IsHiddenSymbolsMode() const override { return hidden; }
    bool IsPropertiesMode() const override { return properties; }
    const CScorePage* GetCurrentPage() const override { return page; }
    const CPageLine* GetCurrentPageLine() const override { return line; }
    const CLineStaff* GetCurrentLineStaff() const override { return lineStaff; }
    bool IsStaffDialogOpen() const override { return staffDialog; }
    bool IsSpacingDialogOpen() const override { return spacingDialog; }
    bool ShowsVelocityCurve() const override { return velocity; }
    bool ShowsTempoCurve() const override { return tempo; }
};

// An element that keeps the flags of every draw.
class FlagsChunk : public CChunk {
public:
    FlagsChunk() : CChunk(MakeTag("tflg"), 1) {}
    // Paints nothing and keeps the flags, so a test can read in which order and with which flags
    // the items were drawn.
    void Draw(CScoreDrawer*, CScreenItem*, DWORD flags, DWORD) override { drawn.push_back(flags); }
    UINT GetToolId() const override { return 0; }
    std::vector<DWORD> drawn;
};

class PageDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.CreateSchemaTree(false);
        // Each colour property gets a value of its own, so a drawing that picks the wrong palette
        // entry can be told from the right one.
        for (int id = PROP_COLOR_DEFAULT; id <= PROP_COLOR_MARGINS; ++id)
            app.AddDword(id, false, RGB(id - 1540, 2 * (id - 1540), 60));
        app.AddBool(PROP_PRINT_COLORS, false, false);
        app.AddBool(PROP_SHOW_MARGINS, false, false);
        // The application properties are reached through a global pointer to this fixture's
        // member. TearDown clears it before the member is destroyed.
        SetApplicationProperties(&app);
        BuildDocumentPropertySchema(doc, {});
        doc.SetInt(PROP_MEASURE_NUMBER_APPEARANCE, 0);  // no bar numbers among the page's texts
        document.SetDocProperties(&doc);
    }
    void TearDown() override
    {
        // The recording context is declared after the drawer and so is destroyed before it; the
        // drawer has to let go of it first.
        drawer.DetachDC();
        SetApplicationProperties(nullptr);
    }

    // A part of two named staves (the second with a grouping) over six bars on pages of at most two
    // lines of two bars, laid out and registered at zoom 100 in the given placement mode.
    ScoreWithPart& Make(std::vector<StaffRow> staves = {StaffRow{}, StaffRow{}}, int bars = 6, int mode = 4)
    {
        // Replaces the score of an earlier call, so pointers to its pages and lines must not be
        // used after the next Make.
        score = std::make_unique<ScoreWithPart>(staves, bars);
        EXPECT_NE(score->part, nullptr);
        score->score.SetDocument(&document);
        score->part->SetParam(0, 0);   // no title or composer unless a test asks
        score->part->SetParam(1, 0);
        // Full name and abbreviation per staff, for up to three staves; further staves stay
        // unnamed.
        const char* names[][2] = {{"Flute", "Fl."}, {"Oboe", "Ob."}, {"Horn", "Hn."}};
        for (int i = 0; i < score->Grid()->GetStaffCount() && i < 3; ++i) {
            score->Grid()->GetStaff(i)->SetName(names[i][0]);
            score->Grid()->GetStaff(i)->SetAbbreviation(names[i][1]);
        }
        CPageFormatList formats;
        formats.SetLayoutMode(PAGE_LAYOUT_FROM_RECOGNITION);
        // A printable area of 20000 by 35000 breaks the six bars into lines of two bars, with two
        // lines on the first page and the third line on a second page.
        formats.AddRecognizedPage(FormatOf(20000, 35000));
        score->part->GetPageFormats() = formats;
        // Kept for Layout, which resets the drawer with it.
        mode_ = mode;
        return *score;
    }
    // The order matters: the part is paginated, then the drawer is detached and reset, then the
    // new pages are registered, and the context is attached last. Clearing the calls leaves the
    // recording to the test's own drawing. Pages are built anew, so changes to a page must follow
    // this call.
    void Layout()
    {
        score->part->Paginate(0);
        drawer.DetachDC();
        drawer.Reset(mode_);
        score->score.LayoutAll(drawer);
        drawer.Attach(&dc, false, false);
        dc.ClearCalls();
    }
    CScorePage* Page(int i) { return score->part->GetPage(i); }

    // The strings come in drawing order, so comparing the whole list also catches a text that
    // should not be there.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const GdiCall& c : dc.GetCalls())
            if (c.op == "TextOut") out.push_back(c.text.GetString());
        return out;
    }
    // Gives the first match or null. The pointer goes into the recorded calls, so it must be used
    // before ClearCalls.
    const GdiCall* FindText(const std::string& text) const
    {
        for (const GdiCall& c : dc.GetCalls())
            if (c.op == "TextOut" && c.text.GetString() == text) return &c;
        return nullptr;
    }

    IPropertiesOwner app;
    IPropertiesOwner doc;
    CScoreModelDocumentData document;
    FlagsChunk element;   // outlives the score, whose items point to it
    std::unique_ptr<ScoreWithPart> score;
    CScoreDrawer drawer;
    CRecordingDC dc;
    int mode_ = 4;
};

TEST_F(PageDrawTest, PageNumbersStartOnTheSecondPageWithTheFirstNumberPlusOne)
{
    Make();
    // Setting 5 draws no part names, which leaves the page numbers as the texts to compare.
    doc.SetInt(PROP_SHOW_PART_NAMES, 5);
    doc.SetInt(PROP_FIRST_PAGE_NUMBER, 7);
    const struct {
        int show;
        std::vector<std::string> first, second;
    } cases[] = {{0, {"7"}, {"8"}}, {1, {}, {"8"}}, {2, {}, {}}};
    // Setting 0 numbers every page, 1 leaves out the first page and 2 draws none. Leaving out the
    // first page doesn't shift the count: with 7 as first number the second page still shows 8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.show);
        doc.SetInt(PROP_PAGE_NUMBER_SHOW, c.show);
        Layout();
        ASSERT_GE(score->part->GetPageCount(), 2);
        Page(0)->Draw(drawer, nullptr, nullptr);
        EXPECT_EQ(Texts(), c.first);
        dc.ClearCalls();
        Page(1)->Draw(drawer, nullptr, nullptr);
        EXPECT_EQ(Texts(), c.second);
    }
}

// Settings 0, 1 and 2 are fixed to left, right and centre. Setting 3 puts the number on the inner
// side and 4 on the outer side, so they depend on the page slot; an unknown value such as 9 falls
// back to the centre.
TEST_F(PageDrawTest, PageNumberAlignmentInsideAndOutsideFollowTheLeftHandPage)
{
    Make();
    doc.SetInt(PROP_SHOW_PART_NAMES, 5);
    doc.SetInt(PROP_PAGE_NUMBER_SHOW, 0);
    const UINT left = TA_LEFT, right = TA_RIGHT, centre = TA_CENTER;
    const struct {
        int setting;
        int slot;
        UINT align;
    } cases[] = {
        {3, PAGE_SLOT_LEFT, right}, {3, PAGE_SLOT_NORMAL, left}, {3, PAGE_SLOT_RIGHT, left},
        {4, PAGE_SLOT_LEFT, left},  {4, PAGE_SLOT_NORMAL, right}, {0, PAGE_SLOT_LEFT, left},
        {1, PAGE_SLOT_NORMAL, right}, {2, PAGE_SLOT_LEFT, centre}, {9, PAGE_SLOT_NORMAL, centre},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.slot);
        doc.SetInt(PROP_PAGE_NUMBER_HPOS, c.setting);
        Layout();
        // Set after Layout, which builds the pages again. The normal slot behaves like the
        // right-hand page.
        Page(0)->GetFormat().SetSlot(c.slot);
        Page(0)->Draw(drawer, nullptr, nullptr);
        const GdiCall* number = FindText("1");
        ASSERT_NE(number, nullptr);
        // The mask removes the vertical alignment bits. TA_LEFT is zero, so left alignment means
        // that neither of the two horizontal flags is set.
        EXPECT_EQ(number->state.textAlign & (TA_CENTER | TA_RIGHT), c.align);
    }
}

// The part name is joined to the title with a dash when the score has more than one part and the
// name isn't empty. Title and composer are drawn on the first page alone.
TEST_F(PageDrawTest, TitleAddsThePartNameOnlyForAScoreOfSeveralParts)
{
    const struct {
        int parts;
        const char* name;
        std::string title;
    } cases[] = {{1, "Violin", "Sonata"}, {2, "Violin", "Sonata - Violin"}, {2, "", "Sonata"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Make();
        doc.SetInt(PROP_SHOW_PART_NAMES, 5);
        if (c.parts > 1) {
            // The second part needs no layout of interest; it is there so that the score counts
            // two parts.
            auto other = MakePart({StaffRow{}}, 1);
            other->SetScore(&score->score);
            score->score.AddPart(std::move(other));
        }
        score->score.SetTitle("Sonata");
        score->score.SetComposer("Anon");
        score->part->SetName(c.name);
        // Parameters 0 and 1 switch on the title and the composer, which Make had switched off.
        score->part->SetParam(0, 1);
        score->part->SetParam(1, 1);
        Layout();
        // The first page must have kept room for the title during pagination, so the parameters
        // have to be set before Layout.
        ASSERT_EQ(Page(0)->GetTitleReserve(), CPart::kTitleReserve);
        Page(0)->Draw(drawer, nullptr, nullptr);
        EXPECT_EQ(Texts(), (std::vector<std::string>{c.title, "Anon"}));
        dc.ClearCalls();
        Page(1)->Draw(drawer, nullptr, nullptr);
        EXPECT_EQ(Texts(), std::vector<std::string>{});
    }
}

// Printing draws no page frame: the page makes its own frame current, so the title stands on its
// own page and not on the page registered last.
TEST_F(PageDrawTest, PrintedTitleStandsOnItsOwnPage)
{
    Make({StaffRow{}, StaffRow{}}, 6, 1);   // pages one below the other
    doc.SetInt(PROP_SHOW_PART_NAMES, 5);
    score->score.SetTitle("Sonata");
    score->part->SetParam(0, 1);
    Layout();
    ASSERT_GE(score->part->GetPageCount(), 2);
    // A null controller means printing, where no page frame is drawn that could make the right
    // page current.
    Page(0)->Draw(drawer, nullptr, nullptr);
    const GdiCall* title = FindText("Sonata");
    ASSERT_NE(title, nullptr);
    const CRect first = drawer.GetSystemRect(drawer.PageFrameOf(Page(0)));
    // The title's y must lie in the top quarter of page 0. With the pages stacked downwards, a
    // title placed by the last registered page would fall below that range.
    EXPECT_GE(title->args[1], first.top);
    EXPECT_LT(title->args[1], first.top + (first.bottom - first.top) / 4);
}

// The setting chooses the text for the first line and for the later ones: 0 gives full names and
// then abbreviations, 1 and 3 name the first line only, 2 abbreviates throughout, 4 counts the
// staves and 5 draws nothing.
TEST_F(PageDrawTest, PartNamesFollowTheShowSetting)
{
    const struct {
        int setting;
        std::vector<std::string> firstLine, secondLine;
    } cases[] = {
        {0, {"Flute", "Oboe"}, {"Fl.", "Ob."}}, {1, {"Flute", "Oboe"}, {}}, {2, {"Fl.", "Ob."}, {"Fl.", "Ob."}},
        {3, {"Fl.", "Ob."}, {}},                {4, {"1.", "2."}, {"1.", "2."}}, {5, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Make();
        doc.SetInt(PROP_SHOW_PART_NAMES, c.setting);
        Layout();
        ASSERT_GE(Page(0)->GetLineCount(), 2);
        // Drawing the line and not its page keeps titles and page numbers out of the recording.
        Page(0)->GetLine(0)->Draw(drawer, nullptr, nullptr);
        EXPECT_EQ(Texts(), c.firstLine);
        dc.ClearCalls();
        Page(0)->GetLine(1)->Draw(drawer, nullptr, nullptr);
        EXPECT_EQ(Texts(), c.secondLine);
        dc.ClearCalls();
    }
    // Full names at full size, abbreviations smaller.
    Make();
    doc.SetInt(PROP_SHOW_PART_NAMES, 0);
    Layout();
    Page(0)->GetLine(0)->Draw(drawer, nullptr, nullptr);
    Page(0)->GetLine(1)->Draw(drawer, nullptr, nullptr);
    ASSERT_NE(FindText("Flute"), nullptr);
    ASSERT_NE(FindText("Fl."), nullptr);
    // GDI font heights may be negative, so their sizes are compared without the sign. Both texts
    // are still in the recording because it isn't cleared between the two draws.
    EXPECT_GT(std::abs(FindText("Flute")->state.font.height), std::abs(FindText("Fl.")->state.font.height));
}

TEST_F(PageDrawTest, ALineOfOssiaStavesOnlyShowsNoPartNames)
{
    Make({StaffRow{1}}, 2);
    doc.SetInt(PROP_SHOW_PART_NAMES, 2);
    Layout();
    CPageLine* line = Page(0)->GetLine(0);
    // Makes sure the line does have a line staff, so the empty text list comes from the ossia rule
    // and not from an empty line.
    ASSERT_GT(line->GetLineStaffCount(), 0);
    ASSERT_TRUE(line->GetLineStaff(0)->IsOssia());
    line->Draw(drawer, nullptr, nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{});
}

// The brace is drawn as a text glyph, so its x can be read from the recorded call. With a bracket
// on the same staves it moves 4 x 274 = 1096 to the left.
TEST_F(PageDrawTest, ABraceAroundABracketIsDrawnInside)
{
    const DWORD brace = CStaff::GROUP_GRAND;
    const DWORD bracket = CStaff::GROUP_BRACKET;
    int plainX = 0;
    // The pass without a bracket has to come first, since it sets the x that the second pass is
    // compared with.
    for (const bool withBracket : {false, true}) {
        SCOPED_TRACE(withBracket);
        const DWORD g = brace | (withBracket ? bracket : 0);
        Make({StaffRow{0, g}, StaffRow{0, g}});
        doc.SetInt(PROP_SHOW_PART_NAMES, 5);
        Layout();
        Page(0)->GetLine(0)->Draw(drawer, nullptr, nullptr);
        const GdiCall* glyph = FindText("{");
        ASSERT_NE(glyph, nullptr);
        if (!withBracket) plainX = glyph->args[0];
        else EXPECT_EQ(plainX - glyph->args[0], 4 * 274);   // four thick strokes at zoom 100
    }
}

// No controller and print preview both count as printing, where "Print colors" chooses between
// 0x80 and 0x8. On screen that setting has no effect: an active staff gets 0x8 even with it off.
TEST_F(PageDrawTest, DrawFlagsOfPrintAndScreen)
{
    Make();
    Layout();
    const CLineStaff* ls = Page(0)->GetLine(0)->GetLineStaff(0);
    ControllerDouble screen;
    ControllerDouble preview;
    preview.preview = true;
    ControllerDouble inactiveNudge;
    inactiveNudge.active = false;
    inactiveNudge.nudge = true;
    ControllerDouble hidden;
    hidden.hidden = true;
    // An inactive staff in nudge mode gets 0x1000 without the colour bit, while the hidden symbols
    // mode adds its bit to it: 0x2000 + 0x8 = 0x2008.
    const struct {
        const IDrawController* controller;
        bool printColours;
        DWORD flags;
    } cases[] = {
        {nullptr, false, 0x80}, {nullptr, true, 0x8}, {&preview, false, 0x80}, {&preview, true, 0x8},
        {&screen, false, 0x8},  {&inactiveNudge, true, 0x1000}, {&hidden, false, 0x2008},
    };
    for (const auto& c : cases) {
        app.SetBool(PROP_PRINT_COLORS, c.printColours);
        EXPECT_EQ(ls->GetDrawFlags(c.controller), c.flags);
    }
}

// Plain items take the line staff's flags; barline items are plain without a clip and in colour
// with one; the staff lines are drawn plain when printing without "Print colors".
TEST_F(PageDrawTest, ItemListsAndStaffLinesTakeTheirFlags)
{
    Make();
    Layout();
    CPageLine* line = Page(0)->GetLine(0);
    CLineStaff* last = line->GetLastLineStaff();
    line->Draw(drawer, nullptr, nullptr);   // builds the items
    CScreenItemPool* pool = last->GetItemPool();
    ASSERT_NE(pool, nullptr);
    // The pool hands out an index, the item is filled in place, and the line staff then adopts
    // that index into its own lists. The item flags must be set before the adoption.
    auto add = [&](DWORD itemFlags) {
        const int index = pool->Alloc();
        pool->Get(index)->Set(&element, 0, 0x8800000, 100, 0x8800800, 0);
        pool->Get(index)->flags = itemFlags;
        last->AdoptScreenItem(index);
    };
    add(0);
    add(ITEM_BARLINE);
    // Without a clip the barline item stays at 0x80 even with "Print colors" on, while the plain
    // item changes to 0x8.
    const struct {
        bool printColours;
        const CRect* clip;
        std::vector<DWORD> flags;   // plain item, then barline item
    } cases[] = {{false, nullptr, {0x80, 0x80}}, {true, nullptr, {0x8, 0x80}}};
    for (const auto& c : cases) {
        app.SetBool(PROP_PRINT_COLORS, c.printColours);
        element.drawn.clear();
        dc.ClearCalls();
        line->Draw(drawer, nullptr, c.clip);
        EXPECT_EQ(element.drawn, c.flags);
        // Staff line rectangles: black when plain, the default colour otherwise.
        int staffLines = 0;
        for (const GdiCall& call : dc.GetCalls())
            if (call.op == "Rectangle" && call.state.brush.color == (c.printColours ? kDefaultColour : 0)) ++staffLines;
        // A lower bound of 20, because other parts of the line may be drawn as rectangles of the
        // same colour.
        EXPECT_GE(staffLines, 5 * 2 * 2);   // five lines, two staves, two bars
    }
    CRect everything(0, 0, 32767, 32767);
    element.drawn.clear();
    // Called directly with a clip that covers the whole area: the barline item is now drawn in
    // colour, and the plain item isn't drawn by this call.
    last->DrawBarlineItems(drawer, &everything);
    EXPECT_EQ(element.drawn, std::vector<DWORD>{0x8});
}

// Runs each page through printing and three screen modes, because each mode takes its own path
// through the drawing code and could leave a pen, brush, colour, raster mode or origin on its
// stack.
TEST_F(PageDrawTest, EveryPushIsPoppedOnEachPage)
{
    Make({StaffRow{0, CStaff::GROUP_BRACKET}, StaffRow{0, CStaff::GROUP_BRACKET}, StaffRow{1}});
    doc.SetInt(PROP_PAGE_NUMBER_SHOW, 0);
    score->score.SetTitle("Sonata");
    score->part->SetParam(0, 1);
    Layout();
    ControllerDouble all;
    all.velocity = all.tempo = all.staffDialog = all.spacingDialog = true;
    ControllerDouble nudge;
    nudge.nudge = true;
    ControllerDouble properties;
    properties.properties = true;
    for (int p = 0; p < score->part->GetPageCount(); ++p) {
        CScorePage* page = Page(p);
        // The cursor is moved onto the page about to be drawn, so the parts that depend on the
        // current page, line or staff are drawn there as well.
        for (ControllerDouble* c : {&all, &nudge, &properties}) {
            c->page = page;
            c->line = page->GetLine(0);
            c->lineStaff = page->GetLine(0)->GetLineStaff(0);
        }
        for (IDrawController* controller : std::vector<IDrawController*>{nullptr, &all, &nudge, &properties}) {
            SCOPED_TRACE(p);
            // The origin stack is compared with its depth before the draw, as it need not be
            // empty; the other stacks must end at zero.
            const size_t origins = drawer.OriginDepth();
            page->Draw(drawer, controller, nullptr);
            EXPECT_EQ(drawer.PenDepth(), 0u);
            EXPECT_EQ(drawer.BrushDepth(), 0u);
            EXPECT_EQ(drawer.TextColorDepth(), 0u);
            EXPECT_EQ(drawer.ROP2Depth(), 0u);
            EXPECT_EQ(drawer.OriginDepth(), origins);
        }
    }
    // Properties mode drew the staff handles of the cursor's line and kept their rectangles.
    const CPageLine* line = properties.line;
    // The loop left the cursor on the first line of the last page. Its handles must exist, or the
    // checks on their rectangles below would pass without testing anything.
    ASSERT_FALSE(line->GetStaffHandles().empty());
    for (const int index : line->GetStaffHandles()) {
        const CStaffHandle* handle = line->GetHandlePool()->Get(index);
        EXPECT_LT(handle->left, handle->right);
        EXPECT_LT(handle->top, handle->bottom);
    }
}

// With the part names off, the page number is the one text of a page, so the texts tell which
// pages were drawn.
TEST_F(PageDrawTest, PagesOutsideTheClipAreNotDrawn)
{
    Make({StaffRow{}, StaffRow{}}, 6, 1);
    doc.SetInt(PROP_PAGE_NUMBER_SHOW, 0);
    doc.SetInt(PROP_SHOW_PART_NAMES, 5);
    Layout();
    ASSERT_GE(score->part->GetPageCount(), 2);
    const CRect second = drawer.GetSystemRect(drawer.PageFrameOf(Page(1)));
    score->part->DrawPages(drawer, nullptr, &second);
    EXPECT_EQ(Texts(), std::vector<std::string>{"2"});
    dc.ClearCalls();
    // Without a clip each page is drawn, giving one number per page.
    score->score.DrawPages(drawer, nullptr, nullptr);
    EXPECT_EQ(Texts().size(), static_cast<size_t>(score->part->GetPageCount()));
}

// The hit test works on where the line staves were drawn: a six-line staff is hit on its top line.
TEST_F(PageDrawTest, DrawnLinesAreHitOnTheirOwnStaffLines)
{
    Make({StaffRow{0, 0, 6}, StaffRow{}});
    Layout();
    CScorePage* page = Page(0);
    CPageLine* line = page->GetLine(0);
    CLineStaff* six = line->GetLineStaff(0);
    // Six lines have five spaces between them, at two positions each.
    ASSERT_EQ(six->GetTopLinePosition() - six->GetBottomLinePosition(), 10);
    drawer.SetCurrentLineStaff(six);
    const int topRow = drawer.StaffPositionToY(six->GetTopLinePosition() | STAFF_SELECT_CURRENT);
    CPageLine* hitLine = nullptr;
    // 100 units right of the staff's origin, so x lies within the staff and the row decides the
    // hit.
    const int x = drawer.CurrentStaffFrame().xOrigin + 100;
    EXPECT_EQ(page->HitLineStaff(CPoint(x, topRow), drawer, &hitLine), nullptr);   // not drawn yet
    page->Draw(drawer, nullptr, nullptr);
    const tagDrawnStaffGeometry& g = six->GetDrawnGeometry();
    EXPECT_EQ(g.topRow, topRow);
    int width = 0;
    for (const CMeasure* m : six->GetMeasures()) width += m->GetSystemWidth();
    EXPECT_GT(width, 0);
    // At zoom 100 a score unit is one pixel, so the drawn width equals the sum of the bar widths.
    EXPECT_EQ(g.right - g.left, width);
    drawer.SetCurrentLineStaff(six);
    EXPECT_EQ(page->HitLineStaff(CPoint(x, topRow), drawer, &hitLine), six);
    EXPECT_EQ(hitLine, line);
    // The staff is selected again before its row is computed, so the result doesn't depend on what
    // the hit test left current. Two positions above the top line is one full space away and
    // misses.
    drawer.SetCurrentLineStaff(six);
    const int above = drawer.StaffPositionToY((six->GetTopLinePosition() + 2) | STAFF_SELECT_CURRENT);
    EXPECT_EQ(page->HitLineStaff(CPoint(x, above), drawer, &hitLine), nullptr);
}

// The frame's rectangle must be the first call, as later drawing goes over it. Drawing the frame
// also makes the page's own frame current.
TEST_F(PageDrawTest, TheImageFrameUsesTheImagePageColour)
{
    Make();
    Layout();
    Page(0)->DrawFrame(drawer, nullptr, CRect(0, 0, 100, 100));
    ASSERT_FALSE(dc.GetCalls().empty());
    EXPECT_EQ(dc.GetCalls().front().op, "Rectangle");
    EXPECT_EQ(dc.GetCalls().front().state.brush.color, drawer.GetPaletteColor(PALETTE_IMAGE_PAGE_BACKGROUND));
    EXPECT_EQ(drawer.GetCurrentPageFrame(), drawer.PageFrameOf(Page(0)));
}

// The scan pane: each page of the part draws the display bitmap of its image slot, built once at
// the drawer's zoom for the page's paper and kept in the caller's cache.
TEST_F(PageDrawTest, PageImagesAreBuiltOnceAndDrawnOnTheirPages)
{
    Make({StaffRow{}, StaffRow{}}, 6, 1);
    Layout();
    drawer.SetZoomPercent(1.5);  // about a screen's pixels
    ASSERT_GE(score->part->GetPageCount(), 2);
    const std::string scan = ::testing::TempDir() + "page-draw-scan.tif";
    {
        TIFF* tiff = TIFFOpen(scan.c_str(), "w");
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 32u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // One bit per pixel makes 64 pixels fit into 8 bytes; each byte holds four set and four
        // clear bits.
        std::vector<BYTE> row(8, 0xF0);
        for (uint32_t y = 0; y < 32; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
        TIFFClose(tiff);
    }
    score->part->SetPageImage(0, scan, 1, CString());
    // This file doesn't exist. The page must still get a bitmap, sized from its paper instead of
    // from a scan.
    score->part->SetPageImage(1, ::testing::TempDir() + "page-draw-missing.tif", 1, CString());
    std::vector<CPageBitmapCache> caches;
    score->score.PreparePageImageCache(caches);
    ASSERT_EQ(caches.size(), 1u);
    ASSERT_EQ(caches[0].size(), 2u);
    // Preparing makes one slot per page and leaves it empty; the bitmap is built when the page is
    // drawn.
    EXPECT_FALSE(caches[0][0]);

    score->score.DrawPageImages(drawer, nullptr, caches);
    ASSERT_TRUE(caches[0][0]);
    ASSERT_TRUE(caches[0][1]);
    const double zoom = drawer.GetZoomPercent();
    // The scan's 64 pixels are converted to score units and then to the zoom: 64 x 1.5 x 30.77 /
    // 100 is about 29.5, cut to 29 pixels.
    EXPECT_EQ(caches[0][0]->GetSize().cx, static_cast<int>(64 * zoom * (9144 / 297.18) / 100));
    // Without a scan the paper decides: a format width of 22000 gives 22000 x 1.5 / 100 = 330
    // pixels.
    EXPECT_EQ(caches[0][1]->GetSize().cx, static_cast<int>(Page(1)->GetFormat().GetWidth() * zoom / 100));
    // Collects pointers into the recording, so a result is used up before the calls are cleared
    // and is fetched again after the next draw.
    auto blits = [&] {
        std::vector<const GdiCall*> out;
        for (const GdiCall& c : dc.GetCalls())
            if (c.op == "TransparentBlt") out.push_back(&c);
        return out;
    };
    const auto both = blits();
    ASSERT_EQ(both.size(), 2u);
    const CRect first = drawer.GetSystemRect(drawer.PageFrameOf(Page(0)));
    EXPECT_EQ(both[0]->args[0], first.left);
    EXPECT_EQ(both[0]->args[1], first.top);

    // Drawn again: the same bitmaps; clipped to the second page: only that page.
    CBitmap* kept = caches[0][0].get();
    dc.ClearCalls();
    const CRect second = drawer.GetSystemRect(drawer.PageFrameOf(Page(1)));
    score->score.DrawPageImages(drawer, &second, caches);
    // The same pointer as before shows that the second draw used the cached bitmap and didn't
    // build another.
    EXPECT_EQ(caches[0][0].get(), kept);
    ASSERT_EQ(blits().size(), 1u);
    EXPECT_EQ(blits()[0]->args[0], second.left);

    // Preparing again empties the slots that hold images, so they are built anew.
    score->score.PreparePageImageCache(caches);
    // Compared with null rather than with the old pointer, because that bitmap no longer exists.
    EXPECT_FALSE(caches[0][0]);
    std::remove(scan.c_str());
}

} // namespace

}  // namespace page_draw_test

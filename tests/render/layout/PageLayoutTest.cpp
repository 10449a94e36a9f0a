// Pages, page lines and line staves: the fit of a line on a page, shrinking, which staves a line
// shows and how high, the group marks, and the line's justification and header passes.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "tests/render/layout/LineParts.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace page_layout_test {

using namespace line_parts;

namespace {

// One five-line staff: space above 4 + system spacing 2 x 12 + spaces 2 x 2286 + 4 spaces of 609.
constexpr int kLineHeight = 4 + 24 + 4572 + 2436;

// Adds two one-bar lines to a page, where only the second can be refused. A line of this staff is
// 4 + 24 + 4572 + 2436 = 7036 units high, so two lines need a printable height of exactly 14072,
// and 14071 turns the second away. The title and composer reserves use up the same height: 4572 +
// 3048 raises the need to 21692.
TEST(ScorePage, ALineIsTakenWhenItFitsBelowTheLinesAndReserves)
{
    struct Case {
        const char* name;
        int printable;
        int title, composer;
        int breakOfSecond;   // layout break at the second line's start barline
        bool taken;
    };
    const Case cases[] = {
        {"equal height fits", 2 * kLineHeight, 0, 0, 0, true},
        {"one unit short", 2 * kLineHeight - 1, 0, 0, 0, false},
        {"reserves count", 2 * kLineHeight + 4572 + 3048, 4572, 3048, 0, true},
        {"reserves one unit short", 2 * kLineHeight + 4572 + 3048 - 1, 4572, 3048, 0, false},
        {"break mark 1 forces a new page", 10 * kLineHeight, 0, 0, 1, false},
        {"break mark 2 does not", 10 * kLineHeight, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreWithPart s({StaffRow{}}, 2);
        ASSERT_NE(s.part, nullptr);
        // Barline 1 stands before the second bar, which opens the second line. The mark has to be
        // on it before that line is offered, because AddLine decides on the spot whether to take
        // it.
        s.Grid()->GetBarline(1)->SetParam(CBarlineChunk::PARAM_LAYOUT_BREAK, c.breakOfSecond);
        CScorePage page(FormatOf(20000, c.printable), 0, s.part);
        page.SetReserves(c.title, c.composer);
        auto first = LineOf(*s.part, 0, 0);
        // AddLine receives the caller's owning pointer by reference and empties it when it takes
        // the line, so a null pointer afterwards means that the page now owns the line.
        ASSERT_TRUE(page.AddLine(first));
        EXPECT_EQ(first, nullptr);
        auto second = LineOf(*s.part, 1, 1);
        EXPECT_EQ(page.AddLine(second), c.taken);
        EXPECT_EQ(second == nullptr, c.taken);   // a refused line stays with the caller
        EXPECT_EQ(page.GetLineCount(), c.taken ? 2 : 1);
        // The used height is the sum of the line heights alone. In the case with reserves it is
        // still 2 * 7036, although 7620 more units counted towards the fit.
        EXPECT_EQ(page.GetUsedHeight(), (c.taken ? 2 : 1) * kLineHeight);
    }
}

// A page with no lines can't refuse one, or a line taller than the page would have nowhere to go.
// With 6036 printable units the excess is 1000, which comes out of the staff's two spaces of 2286.
// With 2036 the excess is 5000, more than the 4572 those spaces hold, so the line keeps its full
// 7036.
TEST(ScorePage, TheFirstLineIsAlwaysTakenAndShrunkOnlyByItsExcess)
{
    struct Case {
        const char* name;
        int printable;
        // The bounds differ by two units in the shrinking case, so a result of 6034 to 6036
        // passes: the line may end slightly below the printable height but never above it.
        int low, high;   // the line's height after
    };
    const Case cases[] = {
        {"fits", kLineHeight, kLineHeight, kLineHeight},
        {"shrunk by the excess", kLineHeight - 1000, kLineHeight - 1002, kLineHeight - 1000},
        // the spaces above and below add up to 4572: less than the excess, so no shrinking
        {"spaces below the excess", kLineHeight - 5000, kLineHeight, kLineHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreWithPart s({StaffRow{}}, 1);
        ASSERT_NE(s.part, nullptr);
        CScorePage page(FormatOf(20000, c.printable), 0, s.part);
        page.SetReserves(4572, 3048);   // not counted for a lone line's excess
        auto line = LineOf(*s.part, 0, 0);
        // The raw pointer is taken before AddLine, which empties the owning one. It stays usable
        // because the page keeps the line alive.
        CPageLine* held = line.get();
        ASSERT_TRUE(page.AddLine(line));
        EXPECT_GE(held->GetHeight(), c.low);
        EXPECT_LE(held->GetHeight(), c.high);
        EXPECT_EQ(held->GetPage(), &page);
    }
}

// A staff gets a line staff when at least one bar of the line shows it. If no bar shows any staff,
// one is still chosen so that the line isn't empty: in the second case staff 0 is passed over
// because its first field is 1, and staff 1 is the first of the two rows with 0 there.
TEST(PageLine, LineStavesShowTheVisibleStavesOrTheFirstMainStaff)
{
    struct Case {
        const char* name;
        std::vector<StaffRow> staves;
        std::vector<int> shown;   // staff indices of the line staves
    };
    // Each vector holds one staff's visibility bar by bar, so "once" is hidden in the first bar
    // and visible in the second.
    const std::vector<bool> hidden = {false, false};
    const std::vector<bool> once = {false, true};
    const Case cases[] = {
        {"visible in one bar is enough", {StaffRow{0, 0, 5, 609, hidden}, StaffRow{0, 0, 5, 609, once}}, {1}},
        {"nothing visible: the first main staff", {StaffRow{1, 0, 5, 609, hidden}, StaffRow{0, 0, 5, 609, hidden}, StaffRow{0, 0, 5, 609, hidden}}, {1}},
        {"every visible staff in order", {StaffRow{}, StaffRow{0, 0, 5, 609, hidden}, StaffRow{}}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreWithPart s(c.staves, 2);
        ASSERT_NE(s.part, nullptr);
        CScorePage page(FormatOf(40000, 90000), 0, s.part);
        auto line = LineOf(*s.part, 0, 1);
        CPageLine* held = line.get();
        ASSERT_TRUE(page.AddLine(line));
        std::vector<int> shown;
        for (int i = 0; i < held->GetLineStaffCount(); ++i) shown.push_back(held->GetLineStaff(i)->GetStaffIndex());
        EXPECT_EQ(shown, c.shown);
        // Every measure knows whether its staff is on the line.
        for (int staff = 0; staff < static_cast<int>(c.staves.size()); ++staff) {
            const bool on = std::find(shown.begin(), shown.end(), staff) != shown.end();
            // The flag belongs to the line, not to the bar. A staff visible only in the second bar
            // is marked as shown in the first one too, and so is the fallback staff that is hidden
            // in both.
            for (int bar = 0; bar < 2; ++bar) EXPECT_EQ(s.Grid()->GetSystem(bar)->GetMeasure(staff)->IsShownInLine(), on);
        }
        ASSERT_GT(held->GetLineStaffCount(), 0);
        // The line staff spans both bars, including one in which its own staff is hidden.
        EXPECT_EQ(held->GetLineStaff(0)->GetMeasureCount(), 2);
    }
}

// With one, three or a negative number of lines, the staff takes the positions and height of five
// lines. From four lines up, the expected bottom is 32773 minus the count given and the top lies
// two positions higher per gap: 4 lines give 32769 and 32775, a height of 3 * 609. A count of
// 1000000 is kept as 32, so the top is 2 * 31 = 62 above the bottom and the height is 31 * 609.
TEST(LineStaff, FewLinesTakeTheHeightOfFiveAndLineCountsStayInRange)
{
    struct Case {
        int lineCount;   // as the file gives it
        int top, bottom;
        int height;
    };
    const Case cases[] = {
        {5, 0x8008, 0x8000, 4 * 609},
        {1, 0x8008, 0x8000, 4 * 609},   // a percussion line reserves a five-line staff
        {3, 0x8008, 0x8000, 4 * 609},
        {4, 32769 + 6, 32769, 3 * 609},   // four lines keep their own height
        {32, 32773 - 32 + 62, 32773 - 32, 31 * 609},
        // damaged counts: kept within 0..32 when read, the top line follows from the kept count
        {1000000, 32773 - 1000000 + 62, 32773 - 1000000, 31 * 609},
        {-7, 0x8008, 0x8000, 4 * 609},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineCount);
        auto part = MakePart({StaffRow{0, 0, c.lineCount}}, 1);
        ASSERT_NE(part, nullptr);
        CMeasure* measure = part->GetGrid()->GetSystem(0)->GetMeasure(0);
        EXPECT_EQ(measure->GetParam(CMeasure::PARAM_LINE_COUNT), std::clamp(c.lineCount, 0, 32));
        // A line without a page is enough here, but its bars must be added before BuildLineStaves,
        // which derives the line staves from them. The part is declared first and so outlives the
        // line that refers to its bars.
        CPageLine line(nullptr);
        line.AddSystem(part->GetGrid()->GetSystem(0));
        line.BuildLineStaves(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(line.GetLineStaffCount(), 1);
        const CLineStaff* ls = line.GetLineStaff(0);
        EXPECT_EQ(ls->GetTopLinePosition(), c.top);
        EXPECT_EQ(ls->GetBottomLinePosition(), c.bottom);
        EXPECT_EQ(ls->GetStaffHeight(), c.height);
        // Reserving the height of five lines doesn't alter the measure: a one-line staff still
        // reports one visible line.
        EXPECT_EQ(measure->GetVisibleLineCount(), std::clamp(c.lineCount, 0, 32));
    }
    // Set keeps the same range.
    CMeasure measure(1);
    // Both setters clamp as reading does: -1 and INT_MIN become 0, 33 and INT_MAX become 32.
    for (int n : {-1, 33, INT_MAX, INT_MIN}) {
        measure.SetParam(CMeasure::PARAM_LINE_COUNT, n);
        EXPECT_EQ(measure.GetParam(CMeasure::PARAM_LINE_COUNT), std::clamp(n, 0, 32));
        measure.SetLineCount(n);
        EXPECT_EQ(measure.GetParam(CMeasure::PARAM_LINE_COUNT), std::clamp(n, 0, 32));
    }
}

TEST(LineStaff, GroupMarksOfAStaffHiddenOnTheLinePassToTheNextShownStaff)
{
    const std::vector<bool> hidden = {false};
    // Staff 1 starts a bracket but is hidden on the line; staff 3 ends it.
    ScoreWithPart s({StaffRow{0, 0}, StaffRow{0, CStaff::GROUP_BRACKET | CStaff::GROUP_BRACKET_START, 5, 609, hidden},
                     StaffRow{0, CStaff::GROUP_BRACKET}, StaffRow{0, CStaff::GROUP_BRACKET | CStaff::GROUP_BRACKET_END}},
                    1);
    ASSERT_NE(s.part, nullptr);
    CPageLine line(nullptr);
    line.AddSystem(s.Grid()->GetSystem(0));
    line.BuildLineStaves(nullptr, nullptr, nullptr, nullptr);
    // Four staves leave three line staves, so line staff 1 is staff 2 and line staff 2 is staff 3.
    ASSERT_EQ(line.GetLineStaffCount(), 3);
    const DWORD top = line.GetLineStaff(0)->GetGroupFlags();
    const DWORD middle = line.GetLineStaff(1)->GetGroupFlags();
    const DWORD bottom = line.GetLineStaff(2)->GetGroupFlags();
    // Barlines: the line's first staff starts the group and its last ends it; the others join.
    EXPECT_EQ(top & (CStaff::GROUP_BARLINE_START | CStaff::GROUP_BARLINE_END), CStaff::GROUP_BARLINE_START);
    EXPECT_EQ(middle & (CStaff::GROUP_BARLINE_START | CStaff::GROUP_BARLINE_END), 0u);
    EXPECT_EQ(bottom & (CStaff::GROUP_BARLINE_START | CStaff::GROUP_BARLINE_END), CStaff::GROUP_BARLINE_END);
    // The bracket starts at the next shown staff of the group and ends where it ends.
    EXPECT_EQ(top & CStaff::GROUP_BRACKET, 0u);
    // Staff 2 has no start bit of its own, only membership of the bracket. The start seen here was
    // carried over from hidden staff 1; without that the bracket would have an end and no
    // beginning.
    EXPECT_EQ(middle & (CStaff::GROUP_BRACKET_START | CStaff::GROUP_BRACKET_END), CStaff::GROUP_BRACKET_START);
    EXPECT_EQ(bottom & (CStaff::GROUP_BRACKET_START | CStaff::GROUP_BRACKET_END), CStaff::GROUP_BRACKET_END);
}

// Three equal bars share 7000 units, so each gets 7000 / 3 = 2333 and the odd unit is dropped. The
// result goes into the justified width and leaves the bar's own width at 1000, so justifying again
// starts from the same proportions.
TEST(PageLine, JustificationStretchesTheBarsToTheContentWidth)
{
    ScoreWithPart s({StaffRow{}}, 3);
    ASSERT_NE(s.part, nullptr);
    for (int j = 0; j < 3; ++j) s.Grid()->GetSystem(j)->SetWidth(1000);
    auto line = LineOf(*s.part, 0, 2);
    line->Justify(7000 + 1 + 2);   // the line's left and right insets are 1 and 2
    EXPECT_EQ(line->GetContentWidth(), 7000);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(s.Grid()->GetSystem(j)->GetJustifiedWidth(), 2333);
        EXPECT_EQ(s.Grid()->GetSystem(j)->GetWidth(), 1000);
    }
    CPageLine empty(nullptr);
    empty.Justify(5000);   // no bars: nothing to divide by
    // A bare line has insets of zero, so its content width is the whole 5000.
    EXPECT_EQ(empty.GetContentWidth(), 5000 - 0 - 0);
}

// The header offsets are measured in the line's unit, here the staff space of 609. With no clef,
// key or time signature to place, a plain bar starts its content at 609 / 2 = 304. A left repeat
// on the first system leaves the clef end at 304, moves the time end to 913 and the content to 304
// + 1827 = 2131. A double repeat on a later system comes before the header items, so all three
// offsets become 304 + 304 + 609 = 1217.
TEST(PageLine, SystemHeadersStepPastRepeatBarlinesWithTheLinesUnit)
{
    constexpr int u = 609;
    struct Case {
        const char* name;
        int barline;     // index of the start barline given the kind
        int kind;
        int bar;         // placed system read back
        int clefEnd, timeEnd, contentStart;
    };
    const Case cases[] = {
        {"plain", 0, BARLINE_SINGLE, 0, u / 2, u / 2, u / 2},
        {"repeat on the first system", 0, BARLINE_LEFT_REPEAT, 0, u / 2, u / 2 + u, u / 2 + 3 * u},
        {"double repeat later", 1, BARLINE_DOUBLE_REPEAT, 1, u / 2 + u / 2 + u, u / 2 + u / 2 + u, u / 2 + u / 2 + u},
        {"plain later", 1, BARLINE_DOUBLE, 1, u / 2, u / 2, u / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreWithPart s({StaffRow{}}, 2);
        ASSERT_NE(s.part, nullptr);
        // The kind is set before the line joins the page, because AddLine runs the header passes
        // and the offsets are read right after it.
        s.Grid()->GetBarline(c.barline)->SetParam(CBarlineChunk::PARAM_KIND, c.kind);
        CScorePage page(FormatOf(40000, 90000), 0, s.part);
        auto line = LineOf(*s.part, 0, 1);
        CPageLine* held = line.get();
        ASSERT_TRUE(page.AddLine(line));
        // Placed systems are indexed by position within the line. That equals the bar index here
        // because the line begins at bar 0.
        const tagPlacedSystem& entry = held->GetPlacedSystems()[static_cast<size_t>(c.bar)];
        EXPECT_EQ(entry.headerStart, u / 2);
        EXPECT_EQ(entry.clefEnd, c.clefEnd);
        EXPECT_EQ(entry.timeEnd, c.timeEnd);
        EXPECT_EQ(entry.contentStart, c.contentStart);
        // The content start is also written back to the bar as its left inset, so the two must
        // agree.
        EXPECT_EQ(s.Grid()->GetSystem(c.bar)->GetLeftInset(), c.contentStart);
    }
}

// A tablature spacing of 900 counts as 900 / 3 = 300, which still exceeds the other staff's 200
// and gives the line its unit, so the header starts at 150. The clef itself is measured with the
// full 900.
TEST(PageLine, TablatureSpacingCountsAThirdInTheHeader)
{
    ScoreWithPart s({StaffRow{0, 0, 6, 900}, StaffRow{0, 0, 5, 200}}, 1);
    ASSERT_NE(s.part, nullptr);
    CClefChunk tab(1);
    tab.SetKind(CLEF_TABLATURE);
    s.Grid()->GetSystem(0)->GetMeasure(0)->CreateStartClef(tab, 5000);
    // Without this the staff would count with its whole spacing, and the values below would not
    // test the third.
    ASSERT_TRUE(s.Grid()->GetStaff(0)->IsTablature());
    CScorePage page(FormatOf(40000, 90000), 0, s.part);
    auto line = LineOf(*s.part, 0, 0);
    CPageLine* held = line.get();
    ASSERT_TRUE(page.AddLine(line));
    EXPECT_EQ(held->GetPlacedSystems()[0].headerStart, 300 / 2);
    EXPECT_EQ(held->GetPlacedSystems()[0].clefEnd, 300 / 2 + CClefChunk::GetWidth(900, false));
}

// The clef is set in bar 0 only, and bar 1, which opens the second line, has it by carrying.
// Setting 0 repeats the clef there at its full width, while setting 1 gives it no room.
TEST(PageLine, ShowClefsInTheFirstSystemOnlyDropsCarriedClefs)
{
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        IPropertiesOwner properties;
        properties.CreateSchemaTree(false);
        properties.AddInt(PROP_SHOW_CLEFS, false, setting);
        CScoreModelDocumentData doc;
        doc.SetDocProperties(&properties);
        ScoreWithPart s({StaffRow{}}, 2);
        ASSERT_NE(s.part, nullptr);
        s.score.SetDocument(&doc);
        CClefChunk treble(1);
        s.Grid()->GetSystem(0)->GetMeasure(0)->CreateStartClef(treble, 5000);
        // Relinking carries the clef on to the next bar. The assertion after it makes sure that a
        // width of 0 comes from the setting and not from a missing clef.
        s.part->RelinkKeysAndClefs();
        ASSERT_NE(s.Grid()->GetSystem(1)->GetMeasure(0)->GetStartClef(), nullptr);
        CScorePage page(FormatOf(40000, 90000), 0, s.part);
        auto first = LineOf(*s.part, 0, 0);
        auto second = LineOf(*s.part, 1, 1);
        CPageLine* later = second.get();
        ASSERT_TRUE(page.AddLine(first));
        ASSERT_TRUE(page.AddLine(second));
        // Subtracting the header start leaves just the room taken by the clef, whatever offset
        // comes before it.
        const int clef = later->GetPlacedSystems()[0].clefEnd - later->GetPlacedSystems()[0].headerStart;
        EXPECT_EQ(clef, setting == 1 ? 0 : CClefChunk::GetWidth(609, false));
        // The document is a local object that the score merely refers to, so the link is cut
        // before either is destroyed.
        s.score.SetDocument(nullptr);
    }
}

TEST(PageLine, TheLineEndLeavesRoomForACourtesyKeyAndNoneAtThePartsEnd)
{
    constexpr int u = 609;
    ScoreWithPart s({StaffRow{}}, 2);
    ASSERT_NE(s.part, nullptr);
    // The key changes to two sharps at bar 1, the first bar of the second line, so the warning
    // belongs at the end of the first line.
    CKeySignatureChunk* key = s.Grid()->GetSystem(1)->GetMeasure(0)->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->IsCourtesy());
    // Insets of an earlier layout that the passes must not leave behind.
    for (int j = 0; j < 2; ++j) s.Grid()->GetSystem(j)->SetInsets(55, 77);
    CScorePage page(FormatOf(40000, 90000), 0, s.part);
    auto first = LineOf(*s.part, 0, 0);
    auto last = LineOf(*s.part, 1, 1);
    CPageLine* before = first.get();
    CPageLine* end = last.get();
    ASSERT_TRUE(page.AddLine(first));
    ASSERT_TRUE(page.AddLine(last));
    const tagPlacedSystem& entry = before->GetPlacedSystems()[0];
    EXPECT_EQ(entry.courtesyTime, 0);
    EXPECT_EQ(entry.courtesyKeyEnd, key->GetWidth(u, true));
    // The room at the line's end is the courtesy key's width plus half a unit, 304. The last line
    // has nothing after it to announce, so its inset must be 0 rather than the 77 set above.
    EXPECT_EQ(entry.rightInset, key->GetWidth(u, true) + u / 2);
    EXPECT_EQ(s.Grid()->GetSystem(0)->GetRightInset(), entry.rightInset);
    EXPECT_EQ(end->GetPlacedSystems()[0].rightInset, 0);
    EXPECT_EQ(s.Grid()->GetSystem(1)->GetRightInset(), 0);
    // The passes are idempotent.
    before->RelayoutAndRelease();
    EXPECT_EQ(s.Grid()->GetSystem(0)->GetRightInset(), entry.rightInset);
}

// Adds up the vertical offsets. The line starts at 1000 + 4572 + 3048 = 8620 and its content 4
// lower. The first staff lies 12 + 2286 further down, at 10922. The second follows after the first
// one's height of 2436 and the two spaces of 2286 between them, at 17930. The second staff has one
// line but counts with the full 2436, so the line is 14044 high.
TEST(PageLine, LineStaffTopsFollowTheSpacesAboveAndTheStavesHeights)
{
    ScoreWithPart s({StaffRow{}, StaffRow{0, 0, 1}}, 1);
    ASSERT_NE(s.part, nullptr);
    CScorePage page(FormatOf(40000, 90000), 0, s.part);
    page.SetReserves(4572, 3048);
    auto line = LineOf(*s.part, 0, 0);
    CPageLine* held = line.get();
    ASSERT_TRUE(page.AddLine(line));
    const int top = 1000 + 4572 + 3048;
    EXPECT_EQ(page.GetLineTop(held), top);
    EXPECT_EQ(held->GetContentTop(), top + 4);
    EXPECT_EQ(held->GetLineStaffTop(held->GetLineStaff(0)), top + 4 + 12 + 2286);
    EXPECT_EQ(held->GetLineStaffTop(held->GetLineStaff(1)), top + 4 + 12 + 2286 + 2436 + 2286 + 2286);
    EXPECT_EQ(held->GetHeight(), 4 + 24 + 2 * (4572 + 2436));
    page.FitHeightToFirstLine();
    // The fitted page is as high as the reserves, 2000 units and the line together: 7620 + 2000 +
    // 14044 = 23664.
    EXPECT_EQ(page.GetFormat().GetHeight(), 4572 + 3048 + 2000 + held->GetHeight());
}

} // namespace

TEST(PageLine, ABarlineDragCopiesTheFollowingBarsSizesAndScalesTheBars)
{
    ScoreWithPart s({StaffRow{}, StaffRow{}}, 4);
    ASSERT_NE(s.part, nullptr);
    CSystem* model = s.Grid()->GetSystem(3);
    // Values of 50 to 54 can't be mistaken for the ones the bars start with, which the check below
    // gives as 12 for parameter 0 and n for the others.
    for (int n = 0; n <= 4; ++n) model->SetFavSysParam(n, 50 + n);
    model->GetMeasure(1)->ChangeParam(nullptr, CMeasure::PARAM_STAFF_SPACE, 700);

    // The bar after the line lends its sizes to every bar of the line but the first.
    auto line = LineOf(*s.part, 0, 2);
    // Bar 3 follows the line of bars 0 to 2 and is the model for bars 1 and 2. The copy covers the
    // system's parameters as well as those of its measures, such as the staff space of 700 on the
    // second staff.
    line->CopyBarParams(nullptr);
    for (int j = 0; j < 3; ++j) {
        const CSystem* bar = s.Grid()->GetSystem(j);
        SCOPED_TRACE(j);
        for (int n = 0; n <= 4; ++n) EXPECT_EQ(bar->GetFavSysParam(n), j == 0 ? (n == 0 ? 12 : n) : 50 + n);
        EXPECT_EQ(bar->GetMeasure(1)->GetParam(CMeasure::PARAM_STAFF_SPACE), j == 0 ? 609 : 700);
    }

    // The part's last line has no bar after it: its first bar is the model.
    auto last = LineOf(*s.part, 1, 3);
    // Bar 1 opens this line of bars 1 to 3. Its value of 77 replaces the 51 that bars 2 and 3 held
    // until now.
    s.Grid()->GetSystem(1)->SetFavSysParam(1, 77);
    last->CopyBarParams(nullptr);
    EXPECT_EQ(s.Grid()->GetSystem(2)->GetFavSysParam(1), 77);
    EXPECT_EQ(s.Grid()->GetSystem(3)->GetFavSysParam(1), 77);

    // Scaling: widths 1000 and 3000 grow by 400 in proportion, recorded for undo.
    CScoreModelDocumentData doc;
    doc.SetScore(&s.score, GetScoreModelFinder());
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    s.Grid()->GetSystem(0)->SetWidth(1000);
    s.Grid()->GetSystem(1)->SetWidth(3000);
    auto pair = LineOf(*s.part, 0, 1);
    t.Begin(44164);
    // Each bar grows by its share of the total of 4000: 400 * 1000 / 4000 = 100 for the first and
    // 300 for the second. Both changes are made between Begin and End, so the single Undo below
    // restores both widths.
    pair->ScaleBars(t, 400);
    t.End();
    EXPECT_EQ(s.Grid()->GetSystem(0)->GetWidth(), 1100);
    EXPECT_EQ(s.Grid()->GetSystem(1)->GetWidth(), 3300);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(s.Grid()->GetSystem(0)->GetWidth(), 1000);
    EXPECT_EQ(s.Grid()->GetSystem(1)->GetWidth(), 3000);
}

}  // namespace page_layout_test

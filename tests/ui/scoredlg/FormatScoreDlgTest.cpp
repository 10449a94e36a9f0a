/*
 * Tests the score format dialog in two layers: its static conversions and limits as tables of
 * plain values, and the live dialog driven by a script. A live test hands Run a lambda that
 * clicks, types, reads controls and finally closes the dialog with IDOK or IDCANCEL. What the
 * dialog gathered is then read from its members, which outlive the window. Lengths go in and out
 * as whole units, while the fields show centimetres or inches.
 */
#include "ScoreDialogFixture.h"

#include "platform/core/StringTable.h"
#include "ui/scoredlg/FormatScoreDlg.h"

#include <vector>

namespace {

using scoredlgtest::ScoreDialogTest;
using Dlg = CFormatScoreDlg;

// A shown value is the units divided by 3600 for metric or by 9144 otherwise, rounded to three
// decimals: 2286 / 3600 gives 0.635, and 4572 / 9144 gives 0.5.
TEST(FormatScoreLengths, ShownWithThreeDecimalsAndReadBackToTheSameUnits)
{
    const struct {
        int units;
        bool metric;
        double shown;
    } cases[] = {
        {3600, true, 1.0},      {2286, true, 0.635},   {9144, false, 1.0},    {4572, false, 0.5},
        {2034, true, 0.565},    // 0.565 x 3600 is 2033.99999... in binary: read back to the nearest unit
        {5, true, 0.001},       // 0.00138 rounds half up
        {1, true, 0.0},         {0, false, 0.0},        {-3600, true, -1.0},   {720000, true, 200.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.shown, Dlg::ToShown(c.units, c.metric)) << c.units << " " << c.metric;
        // Only values that three decimals hold exactly can make the round trip. 5 units are shown
        // as 0.001, which is 3.6 units and would come back as 4, so that row is checked one way
        // only.
        if (c.units % (c.metric ? 36 : 9144) == 0 || c.units == 2286 || c.units == 2034 || c.units == 4572) {
            EXPECT_EQ(c.units, Dlg::ToUnits(Dlg::ToShown(c.units, c.metric), c.metric)) << c.units;
        }
    }
    // Whatever the user types comes back in range and to the nearest unit.
    EXPECT_EQ(3600, Dlg::ToUnits(1.0, true));
    EXPECT_EQ(9144, Dlg::ToUnits(1.0, false));
    EXPECT_EQ(1800, Dlg::ToUnits(0.49999, true));
    // 1e12 x 3600 is far outside an int, so the result stops at the largest int. The smallest is
    // written as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_EQ(2147483647, Dlg::ToUnits(1e12, true));
    EXPECT_EQ(-2147483647 - 1, Dlg::ToUnits(-1e12, false));
}

// The expected percent is the smaller of 68400 / width and 91440 / height, so that both directions
// fit: 57000 x 91440 allows 120 across but only 100 down, giving 100. A zero or negative size
// gives 100.
TEST(FormatScoreScale, OptimalAndAppliedPercent)
{
    const struct {
        int width, height, optimal;
    } cases[] = {
        {68400, 91440, 100}, {57000, 91440, 100}, {57000, 76200, 120}, {68400, 45720, 100},
        {136800, 91440, 50}, {0, 91440, 100},     {68400, 0, 100},     {-5, -5, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.optimal, Dlg::OptimalPercent(c.width, c.height)) << c.width << " x " << c.height;
    // Anything under 10 is applied as 10; the rows from 10 to 300 pass unchanged.
    const int applied[][2] = {{5, 10}, {0, 10}, {-20, 10}, {10, 10}, {150, 150}, {300, 300}};
    for (const auto& a : applied)
        EXPECT_EQ(a[1], Dlg::AppliedScalePercent(a[0])) << a[0];
}

class FormatScoreDlgTest : public ScoreDialogTest {};

TEST_F(FormatScoreDlgTest, FilledInCentimetresEditedAndReadBack)
{
    Dlg dlg(&frame);
    dlg.SetMetric(true);
    dlg.m_barsPerLine = 4;
    // The braces fill indent, space above, space below and line spacing in that order; 7200 units
    // appear as 2.000 and 2286 as 0.635.
    dlg.SetLengthUnits({7200, 3600, 2286, 2034});
    dlg.m_optimalPercent = 120;
    const INT_PTR result = Run(dlg, [&] {
        EXPECT_EQ(CString("1.000"), Text(dlg, Dlg::kSpaceAbove));
        EXPECT_EQ(CString("0.635"), Text(dlg, Dlg::kSpaceBelow));
        EXPECT_EQ(CString("2.000"), Text(dlg, Dlg::kIndent));
        EXPECT_EQ(CString("4"), Text(dlg, Dlg::kBarsPerLine));
        EXPECT_EQ(CString("100"), Text(dlg, Dlg::kScalePercent));
        for (int id : Dlg::kUnitLabels)
            EXPECT_EQ(CString("cm"), Text(dlg, id)) << id;
        // Every group starts disabled, its check box enabled.
        for (int id : {Dlg::kBarsPerLine, Dlg::kBarsPerLineSpin, Dlg::kIndent, Dlg::kIndentLabel, Dlg::kSpaceAbove,
                       Dlg::kLineSpacing, 2083, 2085, Dlg::kScalePercent, Dlg::kScaleSpin, Dlg::kFindOptimal, Dlg::kPercentLabel})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        for (int id : {Dlg::kSetBarsPerLine, Dlg::kSetIndent, Dlg::kSetSpacing, Dlg::kScale, Dlg::kRespace})
            EXPECT_TRUE(Enabled(dlg, id)) << id;
        int lower = 0, upper = 0;
        SpinRange(dlg, Dlg::kBarsPerLineSpin, lower, upper);
        EXPECT_EQ(1, lower);
        EXPECT_EQ(10, upper);
        SpinRange(dlg, Dlg::kScaleSpin, lower, upper);
        EXPECT_EQ(10, lower);
        EXPECT_EQ(300, upper);

        Click(dlg, Dlg::kSetSpacing);
        Click(dlg, Dlg::kScale);
        EXPECT_TRUE(Enabled(dlg, Dlg::kSpaceAbove));
        EXPECT_TRUE(Enabled(dlg, 2084));
        EXPECT_TRUE(Enabled(dlg, Dlg::kFindOptimal));
        EXPECT_FALSE(Enabled(dlg, Dlg::kIndent));
        Click(dlg, Dlg::kFindOptimal);
        EXPECT_EQ(CString("120"), Text(dlg, Dlg::kScalePercent));
        Screenshot("format-score");
        ExpectNothingClipped(dlg);
        Type(dlg, Dlg::kSpaceAbove, "1.5");
        Type(dlg, Dlg::kScalePercent, "5");
        Click(dlg, Dlg::kSetSpacing);  // off again: the fields stay as typed
        EXPECT_FALSE(Enabled(dlg, Dlg::kSpaceAbove));
        Command(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(0, dlg.m_setSpacing);
    EXPECT_EQ(1, dlg.m_scale);
    EXPECT_EQ(0, dlg.m_setIndent);
    const Dlg::Lengths back = dlg.GetLengthUnits();
    EXPECT_EQ(7200, back.indent);
    // 1.5 typed in centimetres is 1.5 x 3600 = 5400 units. It is read back although the spacing
    // box was off at OK, so a caller has to look at m_setSpacing before using the lengths.
    EXPECT_EQ(5400, back.spaceAbove);
    EXPECT_EQ(2286, back.spaceBelow);
    EXPECT_EQ(2034, back.lineSpacing);
    // The typed 5 is accepted and stored as it is, below the spin's lower limit of 10;
    // AppliedScalePercent is what raises it.
    EXPECT_EQ(5, dlg.m_scalePercent);
    EXPECT_EQ(10, Dlg::AppliedScalePercent(dlg.m_scalePercent));
}

// The field checks its text on each change. Text that is a number, or an empty field, stays;
// otherwise the former 1.000 returns with all five characters selected, so the next key replaces
// it.
TEST_F(FormatScoreDlgTest, ALengthChangeThatMakesNoNumberIsUndoneWithABeep)
{
    const struct {
        const char* typed;
        const char* shown;
        bool beep;
    } cases[] = {
        {"1.2", "1.2", false}, {"", "", false},        {".5", ".5", false}, {"-0.5", "-0.5", false},
        {"1.2x", "1.000", true}, {"1..2", "1.000", true}, {"1,5", "1.000", true}, {"2-", "1.000", true},
    };
    for (const auto& c : cases) {
        Dlg dlg(&frame);
        dlg.SetMetric(true);
        dlg.m_lineSpacing = 1.0;
        Run(dlg, [&] {
            Click(dlg, Dlg::kSetSpacing);
            AfxClearBeeps();
            Type(dlg, Dlg::kLineSpacing, c.typed);
            EXPECT_EQ(CString(c.shown), Text(dlg, Dlg::kLineSpacing)) << c.typed;
            EXPECT_EQ(c.beep, !AfxGetBeeps().empty()) << c.typed;
            if (c.beep) {
                int from = -1, to = -1;
                static_cast<void>(dlg.SendDlgItemMessage(Dlg::kLineSpacing, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                                                         reinterpret_cast<LPARAM>(&to)));
                EXPECT_EQ(0, from) << c.typed;
                EXPECT_EQ(5, to) << c.typed;
            }
            Command(dlg, IDCANCEL);
        });
    }
}

// The bar count must be 1 to 10 while its box is ticked. Unticked, 0 is accepted and still reaches
// m_barsPerLine.
TEST_F(FormatScoreDlgTest, InchesAndTheBarCountCheckedOnlyWhenUsed)
{
    const struct {
        bool set;
        const char* bars;
        bool accepted;
    } cases[] = {
        {true, "4", true}, {true, "10", true}, {true, "0", false}, {true, "11", false}, {false, "0", true},
    };
    for (const auto& c : cases) {
        // The message box service is shared by all rows; without clearing it, a refusal in one row
        // would make the next accepted row look refused.
        CMessageBoxService::Instance().ClearShown();
        Dlg dlg(&frame);
        dlg.SetMetric(false);
        dlg.SetLengthUnits({0, 9144, 0, 0});
        bool stayed = false;
        const INT_PTR result = Run(dlg, [&] {
            EXPECT_EQ(CString("inches"), Text(dlg, 2080));
            EXPECT_EQ(CString("1.000"), Text(dlg, Dlg::kSpaceAbove));
            if (c.set)
                Click(dlg, Dlg::kSetBarsPerLine);
            Type(dlg, Dlg::kBarsPerLine, c.bars);
            Command(dlg, IDOK);
            // A refused value is reported and the dialog stays open.
            stayed = !CMessageBoxService::Instance().Shown().empty();
            // After a refusal the modal loop is still running, so the script has to cancel it for
            // Run to return; the result is then IDCANCEL.
            if (stayed)
                Command(dlg, IDCANCEL);
        });
        EXPECT_EQ(c.accepted ? IDOK : IDCANCEL, result) << c.bars;
        EXPECT_EQ(!c.accepted, stayed) << c.bars;
        if (c.accepted) {
            EXPECT_EQ(atoi(c.bars), dlg.m_barsPerLine);
        }
    }
    EXPECT_EQ(CString("inches"), LoadStringText(52000));
    EXPECT_EQ(CString("cm"), LoadStringText(52001));
}

TEST_F(FormatScoreDlgTest, EachCheckBoxEnablesExactlyItsGroup)
{
    const struct {
        int box;
        std::vector<int> group;
    } groups[] = {
        {Dlg::kSetBarsPerLine, {Dlg::kBarsPerLine, Dlg::kBarsPerLineSpin}},
        {Dlg::kSetIndent, {Dlg::kIndentLabel, Dlg::kIndent, 2079}},
        {Dlg::kSetSpacing, {Dlg::kSpaceAbove, Dlg::kSpaceBelow, Dlg::kLineSpacing, 2080, 2081, 2082, 2083, 2084, 2085}},
        {Dlg::kScale, {Dlg::kScalePercent, Dlg::kScaleSpin, Dlg::kFindOptimal, Dlg::kPercentLabel}},
    };
    for (const auto& ticked : groups) {
        Dlg dlg(&frame);
        Run(dlg, [&] {
            Click(dlg, ticked.box);
            EXPECT_TRUE(Checked(dlg, ticked.box));
            // Controls of all the groups are checked, so a box that also enabled a neighbour's
            // control would fail. Comparing addresses works because both loops refer to elements
            // of the same array.
            for (const auto& g : groups)
                for (int id : g.group)
                    EXPECT_EQ(&g == &ticked, Enabled(dlg, id)) << "box " << ticked.box << ", control " << id;
            Click(dlg, ticked.box);
            for (int id : ticked.group)
                EXPECT_FALSE(Enabled(dlg, id)) << "box " << ticked.box << " off, control " << id;
            Command(dlg, IDCANCEL);
        });
    }
}

}  // namespace

/*
 * Checks the conversion from dialog units to pixels, which takes two steps: a face, a point size
 * and a resolution give the base units, and these scale a rectangle or point, x by cx / 4 and y by
 * cy / 8. The standard dialog fonts get their base units from a table and other faces are
 * measured. The last test runs the whole path on a dialog read from the source tree.
 */
#include "platform/resource/DialogUnits.h"
#include "platform/resource/ResourceSet.h"

#include <gtest/gtest.h>

TEST(DialogUnits, StandardDialogFontsUseTheTable)
{
    struct Case { const char* face; int points; int dpi; CSize units; };
    const Case cases[] = {
        {"MS Sans Serif", 8, 96, CSize(6, 13)},
        {"MS Shell Dlg", 8, 96, CSize(6, 13)},
        {"ms shell dlg", 8, 96, CSize(6, 13)},
        {"MS Shell Dlg 2", 8, 96, CSize(6, 13)},
        {"MS Shell Dlg", 8, 192, CSize(12, 26)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDialogBaseUnits(c.face, c.points, c.dpi), c.units) << c.face << " " << c.dpi;
        EXPECT_EQ(StandardDialogBaseUnits(c.face, c.points, c.dpi), c.units) << c.face;
    }
    // The table lookup answers no value, rather than a guess, for what it does not cover: here 10
    // points, Arial and 0 dpi.
    EXPECT_FALSE(StandardDialogBaseUnits("MS Shell Dlg", 10).has_value());
    EXPECT_FALSE(StandardDialogBaseUnits("Arial", 8).has_value());
    EXPECT_FALSE(StandardDialogBaseUnits("MS Shell Dlg", 8, 0).has_value());
}

TEST(DialogUnits, AverageWidthIsRoundedOverFiftyTwoLetters)
{
    struct Case { LONG sum; LONG expected; };
    // Half of 52 is added before the division: 285 + 26 = 311 gives 5, while 286 + 26 = 312 gives
    // 6.
    const Case cases[] = {{0, 0}, {25, 0}, {26, 1}, {285, 5}, {286, 6}, {337, 6}, {338, 7}};
    for (const Case& c : cases) EXPECT_EQ(BaseUnitsFromWidths(c.sum, 13), CSize(c.expected, 13)) << c.sum;
}

TEST(DialogUnits, OtherFacesAreMeasured)
{
    const CSize small = GetDialogBaseUnits("Arial", 8);
    const CSize large = GetDialogBaseUnits("Arial", 16);
    EXPECT_GE(small.cx, 4);
    EXPECT_LE(small.cx, 7);
    EXPECT_GE(small.cy, 11);
    EXPECT_LE(small.cy, 15);
    // Twice the size: about twice the units (each is rounded once).
    EXPECT_NEAR(large.cx, 2 * small.cx, 1);
    EXPECT_NEAR(large.cy, 2 * small.cy, 1);
    // Corrupt sizes and resolutions measure something sane instead of failing.
    const CSize odd = GetDialogBaseUnits("Arial", -5, -1);
    EXPECT_GT(odd.cx, 0);
    EXPECT_GT(odd.cy, 0);
}

TEST(DialogUnits, MapDialogRectRoundsLikeTheOriginal)
{
    const CSize base(6, 13);
    struct Case { CRect units; CRect pixels; };
    const Case cases[] = {
        {CRect(0, 0, 4, 8), CRect(0, 0, 6, 13)},
        {CRect(7, 7, 110, 19), CRect(11, 11, 165, 31)},    // 10.5 -> 11, 11.375 -> 11, 30.875 -> 31
        {CRect(-7, -4, 1, 1), CRect(-11, -7, 2, 2)},        // halves round away from zero
    };
    for (const Case& c : cases) EXPECT_EQ(MapDialogRect(c.units, base), c.pixels);
    // 186 * 6 / 4 is exactly 279; 98 * 13 / 8 = 159.25 rounds to 159.
    EXPECT_EQ(MapDialogPoint(CPoint(186, 98), base), CPoint(279, 159));
}

TEST(DialogUnits, TheSampleDialogMeasuresByItsFont)
{
    CResourceSet set;
    ASSERT_TRUE(set.LoadFolder(std::string(KANTOREL_SOURCE_DIR) + "/res/ui"));
    const CDialogTemplate* d = set.FindDialog("IDD_SAMPLE");
    ASSERT_NE(d, nullptr);
    const CSize base = GetDialogBaseUnits(d->fontFace, d->fontPoints);
    EXPECT_EQ(MapDialogRect(d->rect, base), CRect(0, 0, 279, 159));
    EXPECT_EQ(MapDialogRect(d->FindControl(1)->rect, base), CRect(194, 11, 269, 34));
}

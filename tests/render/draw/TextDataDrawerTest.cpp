/*
 * Checks how a styled text block becomes draw calls and how coordinates are turned back into lines
 * and characters. The fixture supplies a style table, a block of three lines and a recording
 * device context, and the tests build their own drawers over these, changing the block or table
 * before the drawer is constructed. Where results depend on the font, they are compared with the
 * drawer's own height and character positions instead of fixed numbers.
 */
#include "render/draw/TextDataDrawer.h"

#include "DrawTestUtil.h"
#include "library/data/TextStyles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TextDataDrawerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tagETextStyle& s = styles.ElementAt(0);
        s.font.lfHeight = -16;
        std::strncpy(s.font.lfFaceName, "Arial", LF_FACESIZE - 1);
        block.lines = {"Ave", "Maria", "gratia"};
        block.style = 0;
    }
    CETextStyleMgr styles;
    tagTextLines block;
    CRecordingDC dc;
};

TEST_F(TextDataDrawerTest, StyleHeightIsScaledAndLinesRunDownOneStepEach)
{
    CTextDataDrawer t(&dc, &block, &styles, 1.0, false);
    EXPECT_EQ(t.GetLogFont().lfHeight, -15);
    EXPECT_EQ(t.GetHeight(), 45);
    const GdiFontState fontBefore = dc.GetState().font;
    EXPECT_EQ(t.DrawLines(100, 200), 3);
    // Text is aligned to its bottom, so y is the lower edge of a line: 200 + 15 = 215 for the
    // first, then 230 and 245.
    const std::vector<TextCall> expected = {
        {"Arial", -15, TA_BOTTOM | TA_LEFT, 100, 215, "Ave"},
        {"Arial", -15, TA_BOTTOM | TA_LEFT, 100, 230, "Maria"},
        {"Arial", -15, TA_BOTTOM | TA_LEFT, 100, 245, "gratia"},
    };
    EXPECT_EQ(TextCalls(dc), expected);
    EXPECT_EQ(dc.GetState().font, fontBefore);  // the previous font is selected again

    // Emptied so that front() below is the first call of the centred drawer and not the one left
    // by the run above.
    dc.ClearCalls();
    CTextDataDrawer centred(&dc, &block, &styles, 1.0, true);
    centred.DrawLines(100, 200);
    EXPECT_EQ(TextCalls(dc).front().align, static_cast<UINT>(TA_BOTTOM | TA_CENTER));
}

TEST_F(TextDataDrawerTest, CharacterPositionsAndHitTests)
{
    CTextDataDrawer t(&dc, &block, &styles, 4.0, false);
    const int whole = t.GetLineEndX(1);
    EXPECT_GT(whole, 0);
    // Character indexes outside the line are clamped: 99 gives the end of the line, -3 its start.
    EXPECT_EQ(t.GetCharX(1, 99), whole);
    EXPECT_EQ(t.GetCharX(1, -3), 0);
    EXPECT_EQ(t.GetLineWidth(1), whole);  // extents and ABC widths agree
    EXPECT_EQ(t.GetMaxLineWidth(), t.GetLineWidth(2));
    const int step = -t.GetLogFont().lfHeight;
    const int twoChars = t.GetCharX(1, 2);

    struct Case { int x; int y; int charIndex; int lineIndex; };
    // The right edge of a character still belongs to it: twoChars gives 1, one unit more gives 2.
    // An x of 0 or less gives -1, and an x past the end gives the length, 5 for "Maria". A y
    // exactly on a step counts to the next line.
    const Case cases[] = {
        {0, 0, -1, 0},
        {-5, step + 1, -1, 1},
        {twoChars, step, 1, 1},
        {twoChars + 1, step, 2, 1},
        {whole + 50, step, 5, 1},
        {1, -step * 3, 0, 0},       // above the block: the first line
        {1, step * 40, 0, 2},       // far below: the last line
    };
    for (const Case& c : cases) {
        int charIndex = 99, lineIndex = 99;
        t.HitTest(c.x, c.y, &charIndex, &lineIndex);
        EXPECT_EQ(charIndex, c.charIndex) << c.x << "," << c.y;
        EXPECT_EQ(lineIndex, c.lineIndex) << c.x << "," << c.y;
    }
}

TEST_F(TextDataDrawerTest, TinyZoomGivesAZeroHeightButHitTestsStillWork)
{
    CTextDataDrawer t(&dc, &block, &styles, 0.01, false);
    EXPECT_EQ(t.GetLogFont().lfHeight, 0);
    int charIndex = 99, lineIndex = 99;
    // The line height is 0 here, so y cannot be divided by it; a y below the block must still end
    // on the last line.
    t.HitTest(0, 5, &charIndex, &lineIndex);
    EXPECT_EQ(lineIndex, 2);
    EXPECT_EQ(charIndex, -1);
}

TEST_F(TextDataDrawerTest, StyleIndexOutsideTheTableDrawsInTheDefaultStyle)
{
    const CETextStyleMgr standard;
    // A table of five has the indexes 0 to 4, so 5 is the first one past its end.
    for (int index : {3 * 0 + 5, -1, 1000}) {
        block.style = index;
        styles.SetSize(5);
        CTextDataDrawer t(&dc, &block, &styles, 1.0, false);  // must not throw
        EXPECT_STREQ(t.GetLogFont().lfFaceName, standard.GetAt(0).font.lfFaceName) << index;
        EXPECT_EQ(t.DrawLines(0, 0), 3);
    }
    styles.SetSize(1);  // a score with fewer than five styles
    block.style = 3;
    CTextDataDrawer shortTable(&dc, &block, &styles, 1.0, false);
    EXPECT_STREQ(shortTable.GetLogFont().lfFaceName, standard.GetAt(0).font.lfFaceName);
    CTextDataDrawer noTable(&dc, &block, nullptr, 1.0, false);
    // The default font's height is not pinned, so the total is checked as three times the drawer's
    // own line height.
    EXPECT_EQ(noTable.GetHeight(), 3 * -noTable.GetLogFont().lfHeight);
}

TEST_F(TextDataDrawerTest, LinesPastTheEndAreTheLastAndAnEmptyBlockIsEmpty)
{
    EXPECT_STREQ(GetTextLine(&block, 7).GetString(), "gratia");
    EXPECT_STREQ(GetTextLine(&block, -1).GetString(), "Ave");
    const tagTextLines empty;
    EXPECT_TRUE(GetTextLine(&empty, 0).IsEmpty());
    EXPECT_TRUE(GetTextLine(nullptr, 0).IsEmpty());
    CTextDataDrawer t(&dc, &empty, &styles, 1.0, false);
    EXPECT_EQ(t.GetMaxLineWidth(), 0);
    EXPECT_EQ(t.GetHeight(), 0);
    // The 99s show that HitTest writes both results even when there is no line to hit.
    int charIndex = 99, lineIndex = 99;
    t.HitTest(10, 10, &charIndex, &lineIndex);
    EXPECT_EQ(lineIndex, 0);
    EXPECT_EQ(charIndex, 0);
}

}  // namespace

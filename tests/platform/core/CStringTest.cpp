/*
 * Pins the visible results of the string class, from extraction and search through formatting,
 * case folding and editing to direct buffer access. Each test builds its own strings, so tests do
 * not depend on each other's order. Where one string is edited step by step, each expectation
 * builds on the text the previous call left.
 */
#include "platform/core/CString.h"

#include <gtest/gtest.h>

TEST(CString, ExtractionClampsLikeTheOriginal)
{
    const CString s("Kantorel");
    struct Case { CString got; const char* want; };
    // Start and count are clamped separately: Mid(-2, 3) starts at 0 and still takes three
    // characters, giving "Kan".
    const Case cases[] = {
        {s.Left(3), "Kan"},       {s.Left(-1), ""},        {s.Left(99), "Kantorel"},
        {s.Mid(4), "orel"},       {s.Mid(-2, 3), "Kan"},   {s.Mid(6, 10), "el"},
        {s.Mid(20), ""},          {s.Right(3), "rel"},     {s.Right(50), "Kantorel"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(CString, FindAndReverseFind)
{
    const CString s("a\\b\\c.qsn");
    EXPECT_EQ(s.Find('\\'), 1);
    EXPECT_EQ(s.Find('\\', 2), 3);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Find(".qsn"), 5);
    EXPECT_EQ(s.Find("b", 99), -1);
    EXPECT_EQ(s.ReverseFind('\\'), 3);
    EXPECT_EQ(s.FindOneOf(".c"), 4);
}

TEST(CString, FormatFollowsPrintf)
{
    CString s;
    s.Format("%s-%04d-%x-%.2f", "rec", 7, 1552, 2.5);
    EXPECT_STREQ(s, "rec-0007-610-2.50");
    s.AppendFormat("|%c", 'z');
    EXPECT_STREQ(s, "rec-0007-610-2.50|z");
    std::string longText(5000, 'x');
    s.Format("%s", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5000);
}

TEST(CString, CaseAndTrimCoverWindows1252Letters)
{
    CString s("  \xE9t\xE9 \x9A\xFF\t");  // " été šÿ"
    s.Trim();
    EXPECT_STREQ(s, "\xE9t\xE9 \x9A\xFF");
    // Windows-1252 letters do not share one case offset: E9 to C9 is 0x20 apart, 9A to 8A only
    // 0x10, and FF goes to 9F.
    s.MakeUpper();
    EXPECT_STREQ(s, "\xC9T\xC9 \x8A\x9F");
    s.MakeLower();
    EXPECT_STREQ(s, "\xE9t\xE9 \x9A\xFF");
    EXPECT_EQ(CString("\xC9T\xC9").CompareNoCase("\xE9t\xE9"), 0);
    EXPECT_EQ(CString("\xD7").MakeLower(), CString("\xD7"));  // multiplication sign is no letter
}

TEST(CString, CompareIsUnsignedBytewise)
{
    // As a signed char E9 is -23 and would sort before 'a'; as unsigned it is 233 against 97.
    EXPECT_LT(CString("a").Compare("\xE9"), 0);
    EXPECT_GT(CString("b").Compare("a"), 0);
    EXPECT_TRUE(CString("abc") == "abc");
    EXPECT_TRUE(CString("abc") != CString("abd"));
}

TEST(CString, EditingOperations)
{
    CString s("one two two");
    EXPECT_EQ(s.Replace("two", "three"), 2);
    EXPECT_STREQ(s, "one three three");
    EXPECT_EQ(s.Remove('e'), 5);
    EXPECT_STREQ(s, "on thr thr");
    s.Insert(0, '[');
    s.Insert(99, ']');
    EXPECT_STREQ(s, "[on thr thr]");
    s.Delete(3, 100);
    EXPECT_STREQ(s, "[on");
    s.Delete(-5, 1);
    EXPECT_STREQ(s, "on");
}

TEST(CString, TokenizeWalksTokens)
{
    const CString s(",a,,bc,");
    // pos carries the state between calls. Leading and doubled commas give no empty tokens, so the
    // end shows as pos -1.
    int pos = 0;
    EXPECT_STREQ(s.Tokenize(",", pos), "a");
    EXPECT_STREQ(s.Tokenize(",", pos), "bc");
    EXPECT_STREQ(s.Tokenize(",", pos), "");
    EXPECT_EQ(pos, -1);
}

TEST(CString, BufferAccessTakesLengthToFirstNul)
{
    CString s;
    char* p = s.GetBufferSetLength(10);
    // Eleven bytes: the ten requested characters plus the terminator.
    std::snprintf(p, 11, "%s", "hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_STREQ(s, "hello");
}

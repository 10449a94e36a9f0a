#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(CodePage, EveryWindows1252ByteRoundTripsThroughUtf16AndUtf8)
{
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::u16string wide = MultiByteToWide(CP_1252, one);
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_EQ(WideToMultiByte(CP_1252, wide), one) << "byte " << b;
        EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one) << "byte " << b;
    }
}

TEST(CodePage, Windows1252SpecialBytes)
{
    struct Case { unsigned char byte; char16_t unicode; };
    const Case cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
                          {0x9D, 0x009D}, {0x9F, 0x0178}, {0x99, 0x2122}, {0xE9, 0x00E9}, {0x41, 0x0041}};
    for (const auto& c : cases) EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unicode) << int(c.byte);
    EXPECT_EQ(WideToMultiByte(CP_1252, u"\u4E2D"), "?");  // no such character in 1252
}

TEST(CodePage, InvalidUtf8BecomesReplacementCharacters)
{
    struct Case { std::string in; std::u16string want; };
    const Case cases[] = {
        {"\xC3", u"\uFFFD"},                 // truncated
        {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong lead is invalid on its own
        {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
        {"a\xFF" "b", u"a\uFFFD" "b"},
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"}, // outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) EXPECT_EQ(MultiByteToWide(CP_UTF8, c.in), c.want);
}

// Code page 932 goes through iconv; the result must equal what the iconv command gives.
TEST(CodePage, Cp932MatchesIconvCommand)
{
    const std::string sample = "\x82\xA0\x82\xA2 \x93\xFA\x96\x7B\x8C\xEA ABC \xB1\xB2";  // hiragana, kanji, ASCII, half-width kana
    FILE* tmp = std::fopen("/tmp/kantorel-cp932-sample.txt", "wb");
    ASSERT_NE(tmp, nullptr);
    std::fwrite(sample.data(), 1, sample.size(), tmp);
    std::fclose(tmp);
    FILE* p = ::popen("iconv -f CP932 -t UTF-8 /tmp/kantorel-cp932-sample.txt", "r");
    ASSERT_NE(p, nullptr);
    std::string expected;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) expected.append(buf, n);
    ::pclose(p);
    std::remove("/tmp/kantorel-cp932-sample.txt");
    ASSERT_FALSE(expected.empty());

    const std::u16string wide = MultiByteToWide(CP_932, sample);
    EXPECT_EQ(WideToMultiByte(CP_UTF8, wide), expected);
    EXPECT_EQ(WideToMultiByte(CP_932, wide), sample);
    // A lone lead byte at the end does not decode.
    EXPECT_EQ(MultiByteToWide(CP_932, "\x82"), u"\uFFFD");
}

/*
 * Checks profile entries that are addressed by a string id instead of by section and name. The
 * text behind the id is split at newlines into section, entry and default, and the integer, binary
 * and rectangle functions then read or write the profile under that address. Reading back through
 * the plain profile functions shows that both ways reach the same value. The fixture loads the
 * texts once, before the first test, and every lookup by id depends on them.
 */
#include "app/settings/ProfileEntries.h"

#include "platform/core/StringTable.h"
#include "platform/sys/Profile.h"
#include "TestConfig.h"

#include <gtest/gtest.h>

namespace {

// Profile entry texts of these tests, in a string range of their own.
constexpr UINT kRect = 990001;
constexpr UINT kNegative = 990002;
constexpr UINT kNoNewline = 990003;
constexpr UINT kTwoParts = 990004;

class ProfileEntriesTest : public ConfigFolderTest {
protected:
    static void SetUpTestSuite()
    {
        // Each line holds an id and a quoted text. The doubled backslash leaves \n for the table's
        // parser, which turns it into the newline that separates the parts.
        CStringTable::Instance().Parse("990001 \"Settings\\nWindowRect\\n0\"\n"
                                       "990002 \"Settings\\nOffset\\n-5\"\n"
                                       "990003 \"12\"\n"
                                       "990004 \"Bars\\nState\"\n",
                                       "profile entry tests");
    }
};

TEST_F(ProfileEntriesTest, TripletParsing)
{
    struct Case {
        const char* text;
        const char* section;
        const char* entry;
        const char* def;
    };
    // A missing part repeats the one before it, so "Bars\nState" has the default "State", while a
    // part that is present but empty stays empty. Only the first two newlines split; further ones
    // belong to the default.
    const Case cases[] = {
        {"Settings\nWindowRect\n0", "Settings", "WindowRect", "0"},
        {"Settings\nMIDIView\n0", "Settings", "MIDIView", "0"},
        {"whole", "whole", "whole", "whole"},
        {"Bars\nState", "Bars", "State", "State"},
        {"A\nB\nC\nD", "A", "B", "C\nD"},
        {"\n\n", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CString s, e, d;
        SplitProfileTriplet(c.text, s, e, d);
        EXPECT_EQ(s, c.section);
        EXPECT_EQ(e, c.entry);
        EXPECT_EQ(d, c.def);
    }
    CString s, e, d;
    EXPECT_FALSE(LoadProfileTriplet(990999, s, e, d));
    EXPECT_TRUE(LoadProfileTriplet(kTwoParts, s, e, d));
    EXPECT_EQ(e, "State");
}

TEST_F(ProfileEntriesTest, DefaultParsing)
{
    // A minus sign discards the digits before it, so "7-3" is -3. Values wrap at 32 bits:
    // 4294967297 is 2^32 + 1 and gives 1.
    const std::pair<const char*, int> cases[] = {{"-5", -5}, {"12", 12}, {"0", 0}, {"", 0}, {"7-3", -3}, {"-", 0}, {"4294967297", 1}};
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseProfileDefault(text), value) << text;
}

TEST_F(ProfileEntriesTest, IntegersByIdUseTheTextsDefault)
{
    EXPECT_EQ(GetProfileIntById(kNegative), -5);
    EXPECT_EQ(GetProfileIntById(kNoNewline), 12);  // section, entry and default all "12"
    EXPECT_TRUE(WriteProfileIntById(kNegative, 40));
    // The restart lies between writing and reading so that the value has to come from the stored
    // profile.
    RestartProgram();
    EXPECT_EQ(GetProfileIntById(kNegative), 40);
    EXPECT_EQ(GetProfileInt("Settings", "Offset", 0), 40u);
    EXPECT_FALSE(WriteProfileIntById(990999, 1));
    EXPECT_EQ(GetProfileIntById(990999), 0);
}

TEST_F(ProfileEntriesTest, BinaryBlocksCopyWhatFits)
{
    BYTE buffer[4] = {9, 9, 9, 9};
    EXPECT_FALSE(GetProfileBinaryById(kTwoParts, buffer, sizeof buffer));
    const BYTE six[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(WriteProfileBinaryById(kTwoParts, six, sizeof six));
    // Receives the full stored size, 6, although only the 4 bytes that fit are copied; a caller
    // can tell from it that the block was cut.
    UINT stored = 0;
    ASSERT_TRUE(GetProfileBinaryById(kTwoParts, buffer, sizeof buffer, &stored));
    EXPECT_EQ(stored, 6u);
    EXPECT_EQ(buffer[3], 4);
    BYTE large[8] = {};
    ASSERT_TRUE(GetProfileBinaryById(kTwoParts, large, sizeof large));
    EXPECT_EQ(large[5], 6);
    EXPECT_EQ(large[6], 0);
}

TEST_F(ProfileEntriesTest, RectanglesAreEightLittleEndianBytes)
{
    const RECT r{-10, 20, 1930, 32767};
    ASSERT_TRUE(WriteProfileRectById(kRect, r));
    std::vector<BYTE> raw;
    ASSERT_TRUE(GetProfileBinary("Settings", "WindowRect", raw));
    // Each edge takes 16 bits, low byte first, in the order left, top, right, bottom: -10 is
    // 0xFFF6, stored as F6 FF, and 1930 is 0x078A, stored as 8A 07.
    EXPECT_EQ(raw, (std::vector<BYTE>{0xF6, 0xFF, 20, 0, 0x8A, 0x07, 0xFF, 0x7F}));
    RECT back{};
    ASSERT_TRUE(GetProfileRectById(kRect, back));
    EXPECT_EQ(CRect(back), CRect(r));
    // A value shorter than a rectangle reads as absent.
    const BYTE shortValue[5] = {1, 2, 3, 4, 5};
    WriteProfileBinary("Settings", "WindowRect", shortValue, sizeof shortValue);
    EXPECT_FALSE(GetProfileRectById(kRect, back));
}

TEST_F(ProfileEntriesTest, StoredRectanglesAreCutToTheWorkArea)
{
    const CRect work(0, 0, 1920, 1040);
    CRect out;
    // The result is the overlap with the work area: left -100 becomes 0 and bottom 1200 becomes
    // 1040, so the window is cut, not moved.
    EXPECT_TRUE(ClipWindowRectToWorkArea(CRect(-100, 50, 800, 1200), work, out));
    EXPECT_EQ(out, CRect(0, 50, 800, 1040));
    EXPECT_TRUE(ClipWindowRectToWorkArea(CRect(10, 10, 20, 20), work, out));
    EXPECT_EQ(out, CRect(10, 10, 20, 20));
    EXPECT_FALSE(ClipWindowRectToWorkArea(CRect(3000, 10, 3500, 500), work, out));  // wholly off-screen
}

}  // namespace

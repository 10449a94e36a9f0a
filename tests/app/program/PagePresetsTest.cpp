// The page layouts file: both version forms, the bounded reader and the whole-file write.
#include "app/program/PagePresets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One byte per character, with no terminator and no length: callers put the length in front
// themselves.
std::vector<BYTE> Text(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Writes the low n bytes of value, highest byte first: Append(b, 7, 2) gives 00 07, and 60000 in
// four bytes gives 00 00 EA 60.
void Append(std::vector<BYTE>& out, DWORD value, int n)
{
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// A "VER 007" file: no code bytes, records end after the second offset.
std::vector<BYTE> Version7File(const std::string& name)
{
    std::vector<BYTE> b;
    Append(b, 7, 2);
    for (BYTE c : Text("VER 007")) b.push_back(c);
    b.push_back(1);
    // Width, height and the four margins; the version 7 test expects the first back as the width
    // and the last, 1300, as the right margin.
    for (DWORD v : {60000u, 80000u, 1000u, 1100u, 1200u, 1300u}) Append(b, v, 4);
    b.push_back(1);  // A4
    b.push_back(0);  // portrait
    Append(b, static_cast<DWORD>(name.size()), 2);
    for (BYTE c : Text(name)) b.push_back(c);
    b.push_back(2);  // left page
    // Only the top and bottom offsets are stored in this form, so the left and right ones must
    // load as 0.
    Append(b, 11, 4);
    Append(b, 22, 4);
    return b;
}

bool SameLayouts(const std::vector<CPageFormat>& a, const std::vector<CPageFormat>& b)
{
    // Checked first so that b[i] stays in range below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// Points HOME at a folder of its own for each test, so that loading and saving work on File()
// there and not on the user's layouts.
class PagePresets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart; a folder left under the
        // same id is removed next.
        m_dir = fs::temp_directory_path() / ("kpages-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const char* home = std::getenv("HOME");
        // getenv gives null for an unset HOME, which a std::string must not be assigned from.
        m_oldHome = home ? home : "";
        setenv("HOME", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", m_oldHome.c_str(), 1);
        fs::remove_all(m_dir);
    }
    fs::path File() const { return m_dir / "Kantorel" / "Pages" / "pages.krp"; }
    void WriteFile(const std::vector<BYTE>& bytes) const
    {
        fs::create_directories(File().parent_path());
        // The temporary stream truncates an earlier file and closes at the end of this statement,
        // so the bytes are there for the next load.
        std::ofstream(File(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path m_dir;
    std::string m_oldHome;
};

TEST_F(PagePresets, TheBuiltInLayoutsWriteAndReadBack)
{
    const std::vector<CPageFormat> builtIn = BuiltInPageLayouts();
    ASSERT_EQ(builtIn.size(), 24u);
    EXPECT_EQ(builtIn[0].GetPaperType(), 1);     // A4 first
    EXPECT_EQ(builtIn[12].GetOrientation(), 1);  // then landscape
    const std::vector<BYTE> bytes = FormatPagePresets(builtIn);
    // A code byte 3, the text length 7 in two bytes, the text, then the count 24 in one byte at
    // index 10; records start at index 11.
    const std::vector<BYTE> head = {3, 0, 7, 'V', 'E', 'R', ' ', '0', '0', '8', 24};
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 11), head);
    std::vector<CPageFormat> back;
    ASSERT_TRUE(ParsePagePresets(bytes, back));
    EXPECT_TRUE(SameLayouts(back, builtIn));
}

TEST_F(PagePresets, AVersion7FileLoadsAndIsRewrittenAsVersion8)
{
    WriteFile(Version7File("Wide"));
    std::vector<CPageFormat> layouts = LoadPagePresets();
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].GetName(), "Wide");
    EXPECT_EQ(layouts[0].GetWidth(), 60000);
    EXPECT_EQ(layouts[0].GetRightMargin(), 1300);
    EXPECT_EQ(layouts[0].GetSlot(), 2);
    EXPECT_EQ(layouts[0].GetTopOffset(), 11);
    EXPECT_EQ(layouts[0].GetBottomOffset(), 22);
    EXPECT_EQ(layouts[0].GetLeftOffset(), 0);
    EXPECT_EQ(layouts[0].GetRightOffset(), 0);
    ASSERT_TRUE(SavePagePresets(layouts));
    std::ifstream in(File(), std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 11u);
    // Skips the code byte and the two length bytes.
    EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 10), "VER 008");
    EXPECT_TRUE(SameLayouts(LoadPagePresets(), layouts));
}

TEST_F(PagePresets, CorruptFilesAreBounded)
{
    const std::vector<CPageFormat> builtIn = BuiltInPageLayouts();
    const std::vector<BYTE> good = FormatPagePresets(builtIn);
    // Where the first and the second record end (names differ in length).
    const size_t one = FormatPagePresets({builtIn[0]}).size();
    // Records follow each other unpadded, so the size of a two-layout file is also where the
    // second record ends in the full one.
    const size_t two = FormatPagePresets({builtIn[0], builtIn[1]}).size();
    auto cut = [&](size_t n) { return std::vector<BYTE>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    std::vector<BYTE> countTooHigh = cut(two);
    // Index 10 is the count; cut(two) alone would still say 24.
    countTooHigh[10] = 255;
    std::vector<BYTE> hugeName = cut(one);
    hugeName[10] = 1;
    // 11 header bytes, then 26 for six four-byte numbers, paper and orientation, and one more byte
    // that version 7 records lack: the length is at 38 and 39.
    hugeName[11 + 26 + 1] = 0xFF;  // the name's length: far beyond the data
    hugeName[11 + 26 + 2] = 0xFF;
    std::vector<BYTE> otherVersion = good;
    otherVersion[9] = '9';
    // known is whether the header is accepted; layouts is how many complete records must come
    // back, even when the count promises more.
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        bool known;
        size_t layouts;
    } cases[] = {
        {"empty", {}, false, 0},
        {"code byte only", {3}, false, 0},
        {"version cut", cut(8), false, 0},
        {"no count", cut(10), false, 0},
        {"unknown version", otherVersion, false, 0},
        {"wrong text length", {3, 0, 6, 'V', 'E', 'R', ' ', '0', '8', 1}, false, 0},
        {"count without records", cut(11), true, 0},
        {"a record and a half", cut(one + (two - one) / 2), true, 1},
        {"count above the records", countTooHigh, true, 2},
        {"name longer than the file", hugeName, true, 0},
        {"whole", good, true, 24},
    };
    for (const auto& c : cases) {
        std::vector<CPageFormat> layouts;
        EXPECT_EQ(ParsePagePresets(c.bytes, layouts), c.known) << c.name;
        EXPECT_EQ(layouts.size(), c.layouts) << c.name;
        // Through the file: anything unknown gives the built-in layouts.
        WriteFile(c.bytes);
        // A known header with no complete record loads as an empty list, not as the built-in
        // layouts.
        EXPECT_EQ(LoadPagePresets().size(), c.known ? c.layouts : 24u) << c.name;
    }
}

TEST_F(PagePresets, AMissingFileGivesTheBuiltInsAndTooManyLayoutsKeepTheOldFile)
{
    EXPECT_TRUE(SameLayouts(LoadPagePresets(), BuiltInPageLayouts()));
    // 255 is the most the one-byte count can hold; the 256th layout added below must be refused
    // without touching the saved file.
    std::vector<CPageFormat> layouts(255);
    ASSERT_TRUE(SavePagePresets(layouts));
    EXPECT_EQ(LoadPagePresets().size(), 255u);
    layouts.emplace_back();
    EXPECT_TRUE(FormatPagePresets(layouts).empty());
    EXPECT_FALSE(SavePagePresets(layouts));
    EXPECT_EQ(LoadPagePresets().size(), 255u);
    // A folder where the file should be: the write fails and says so.
    fs::remove(File());
    // The file has to be removed first, as a folder can't be created over it.
    fs::create_directories(File());
    EXPECT_FALSE(SavePagePresets(BuiltInPageLayouts()));
}

}  // namespace

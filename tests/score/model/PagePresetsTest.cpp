/*
 * Checks that a list of page layouts survives a trip through its byte format and that damaged, old
 * or missing files are handled predictably. The helpers build the input bytes by hand, from number
 * to record to whole file, so the expected format doesn't depend on the code being tested. The
 * fixture gives tests that touch the disk a folder of their own, while the parsing tests work on
 * byte vectors in memory. Load must run before GetLoadResult or Layouts mean anything, and Save
 * writes back whatever Layouts then holds.
 */
#include "score/model/PagePresets.h"

#include "platform/core/ByteReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace page_presets_test {

namespace {

using Bytes = std::vector<BYTE>;

// Appends the low n bytes of value, highest byte first: Put(b, 1000, 2) adds 0x03 and 0xE8.
void Put(Bytes& b, DWORD value, int n)
{
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The version text with (current form) or without (old form) its code byte.
Bytes Header(const std::string& version, bool codeByte)
{
    // With the code byte, "VER 008" becomes 3, 0, 7 and then its seven characters; without it the
    // bytes start at 0, 7.
    Bytes b;
    if (codeByte) b.push_back(3);
    Put(b, static_cast<DWORD>(version.size()), 2);
    b.insert(b.end(), version.begin(), version.end());
    return b;
}

// One record; the old form has no name code byte and only two offsets.
void Record(Bytes& b, bool oldForm, const std::string& name, int width)
{
    // Width and margins get distinct values, so a reader that swaps two fields is caught. With the
    // name "L0" a current record takes 48 bytes and an old one 39: one byte less for the name code
    // and eight less for the two offsets.
    Put(b, static_cast<DWORD>(width), 4);
    Put(b, 100584, 4);
    for (int m : {10, 20, 30, 40}) Put(b, static_cast<DWORD>(m), 4);
    b.push_back(PAPER_A4);
    b.push_back(ORIENTATION_LANDSCAPE);
    if (!oldForm) b.push_back(3);
    Put(b, static_cast<DWORD>(name.size()), 2);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(2);
    for (int o : oldForm ? std::vector<int>{7, 8} : std::vector<int>{7, 8, 9, 11}) Put(b, static_cast<DWORD>(o), 4);
}

// The stored count and the number of records written are separate, so a test can make them
// disagree. Widths run from 1000 upwards and names from "L0", which tells the records apart.
Bytes File(const std::string& version, bool oldForm, int count, int records)
{
    Bytes b = Header(version, !oldForm);
    b.push_back(static_cast<BYTE>(count));
    for (int i = 0; i < records; ++i) Record(b, oldForm, "L" + std::to_string(i), 1000 + i);
    return b;
}

class PagePresetsTest : public ::testing::Test {
protected:
    // Clearing the folder first keeps files of an earlier run from being taken for results of this
    // one.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "page-presets" / info->name();
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    CString PathOf(const char* name) const { return CString((m_dir / name).string().c_str()); }
    static void Write(const CString& path, const Bytes& bytes)
    {
        std::ofstream out(path.str(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that can't be read gives an empty vector, which then differs from the non-empty bytes
    // a test expects.
    static Bytes Read(const CString& path) { return ReadFileBytes(path.str(), 1 << 20).value_or(Bytes{}); }

    std::filesystem::path m_dir;
};

TEST_F(PagePresetsTest, WritesVersionEightAndReadsItBack)
{
    std::vector<CPageFormat> layouts = CPagePresets::BuiltIns();
    ASSERT_EQ(24u, layouts.size());
    // Four different values of mixed sign show up a swapped offset or a lost minus sign.
    layouts[5].SetOffsets(1, -2, 3, -4);
    const Bytes bytes = CPagePresets::ToBytes(layouts);
    // Code byte 3, text length 7 in two bytes, the text, then 24 as the layout count in one byte:
    // eleven bytes in all.
    const Bytes head = {3, 0, 7, 'V', 'E', 'R', ' ', '0', '0', '8', 24};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(head, Bytes(bytes.begin(), bytes.begin() + 11));
    std::vector<CPageFormat> back;
    EXPECT_EQ(CPagePresets::LoadResult::Read, CPagePresets::ParseBytes(bytes, back));
    EXPECT_EQ(layouts, back);
}

TEST_F(PagePresetsTest, VersionSevenLoadsAndIsRewrittenAsVersionEightWithZeroSideOffsets)
{
    const CString path = PathOf("pages.krp");
    Write(path, File("VER 007", true, 2, 2));
    CPagePresets presets;
    presets.Load(path);
    ASSERT_EQ(CPagePresets::LoadResult::Read, presets.GetLoadResult());
    ASSERT_EQ(2u, presets.Layouts().size());
    // The second record is checked because it is only right if the first was read at its exact old
    // length.
    const CPageFormat& f = presets.Layouts()[1];
    EXPECT_EQ("L1", f.GetName());
    EXPECT_EQ(1001, f.GetWidth());
    EXPECT_EQ(40, f.GetRightMargin());
    EXPECT_EQ(PAPER_A4, f.GetPaperType());
    EXPECT_EQ(7, f.GetTopOffset());
    EXPECT_EQ(8, f.GetBottomOffset());
    EXPECT_EQ(0, f.GetLeftOffset());
    EXPECT_EQ(0, f.GetRightOffset());
    ASSERT_TRUE(presets.Save(path));
    const Bytes saved = Read(path);
    Bytes expected = Header("VER 008", true);
    expected.push_back(2);
    for (int i = 0; i < 2; ++i) {
        // The helper writes 9 and 11 as the last two offsets, but the old file had none, so these
        // eight bytes must be zeroed before comparing.
        Bytes r;
        Record(r, false, "L" + std::to_string(i), 1000 + i);
        // offsets 3 and 4 are written as 0
        std::fill(r.end() - 8, r.end(), BYTE{0});
        expected.insert(expected.end(), r.begin(), r.end());
    }
    EXPECT_EQ(expected, saved);
}

TEST_F(PagePresetsTest, MissingOrUnknownFileGivesTheBuiltIns)
{
    CPagePresets presets;
    presets.Load(PathOf("none/pages.krp"));
    EXPECT_EQ(CPagePresets::LoadResult::Missing, presets.GetLoadResult());
    EXPECT_EQ(CPagePresets::BuiltIns(), presets.Layouts());
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "none"));  // the folder is made before loading

    // The same object loads again, so the result must change from Missing to UnknownVersion and
    // not stay as it was.
    const CString path = PathOf("pages.krp");
    Write(path, File("VER 009", false, 1, 1));
    presets.Load(path);
    EXPECT_EQ(CPagePresets::LoadResult::UnknownVersion, presets.GetLoadResult());
    EXPECT_EQ(CPagePresets::BuiltIns(), presets.Layouts());
}

TEST_F(PagePresetsTest, CorruptInputKeepsTheWholeRecordsOnly)
{
    using R = CPagePresets::LoadResult;
    struct Row {
        const char* what;
        Bytes bytes;
        R result;
        size_t layouts;
    };
    // Two whole records are followed by a third that loses its last three bytes, so it breaks off
    // inside its final offset. The count of 3 promises more than can be read, and two layouts must
    // remain.
    Bytes cutRecord = File("VER 008", false, 3, 2);
    Record(cutRecord, false, "cut", 5);
    cutRecord.resize(cutRecord.size() - 3);
    // The name claims 0xFFFF bytes but only one follows, so the length has to be checked against
    // what is left.
    Bytes longName = Header("VER 008", true);
    longName.push_back(1);
    Put(longName, 1, 4);
    for (int i = 0; i < 5; ++i) Put(longName, 0, 4);
    longName.insert(longName.end(), {1, 0, 3, 0xFF, 0xFF, 'a'});
    const Row rows[] = {
        {"empty", {}, R::UnknownVersion, 0},
        {"version cut", {3, 0, 7, 'V', 'E'}, R::UnknownVersion, 0},
        {"version length huge", {3, 0xFF, 0xFF, 'V'}, R::UnknownVersion, 0},
        {"no count", Header("VER 008", true), R::Read, 0},
        {"count zero", File("VER 008", false, 0, 2), R::Read, 0},
        {"count above records", File("VER 008", false, 255, 2), R::Read, 2},
        {"count below records", File("VER 008", false, 1, 3), R::Read, 1},
        {"cut record ends the list", cutRecord, R::Read, 2},
        {"name longer than the file", longName, R::Read, 0},
        {"old form under new text", File("VER 008", true, 2, 2), R::Read, 0},
        {"new form under old text", Header("VER 007", false), R::Read, 0},
    };
    // Each row gets a fresh vector, so layouts from one case can't count towards the next. The
    // row's text names the failing case.
    for (const Row& row : rows) {
        std::vector<CPageFormat> layouts;
        EXPECT_EQ(row.result, CPagePresets::ParseBytes(row.bytes, layouts)) << row.what;
        EXPECT_EQ(row.layouts, layouts.size()) << row.what;
    }
}

TEST_F(PagePresetsTest, MoreThanTheCountCanHoldOrAFailedWriteKeepsTheOldFile)
{
    const CString path = PathOf("pages.krp");
    const Bytes old = File("VER 008", false, 1, 1);
    Write(path, old);
    CPagePresets presets;
    presets.Load(path);
    // The list is filled to the limit first and then pushed one past it, which tests both sides of
    // the boundary. Past it, ToBytes gives no bytes and Save must refuse before touching the file.
    presets.Layouts().resize(CPagePresets::kMaxLayouts);
    EXPECT_FALSE(CPagePresets::ToBytes(presets.Layouts()).empty());
    presets.Layouts().emplace_back();
    EXPECT_TRUE(CPagePresets::ToBytes(presets.Layouts()).empty());
    EXPECT_FALSE(presets.Save(path));
    EXPECT_EQ(old, Read(path));

    // A folder in the file's place cannot be written over.
    presets.Layouts().resize(1);
    // The list is down to one layout again, so its size is no longer a reason for Save to fail.
    const CString blocked = PathOf("blocked.krp");
    std::filesystem::create_directories(blocked.str());
    EXPECT_FALSE(presets.Save(blocked));
    EXPECT_TRUE(std::filesystem::is_directory(blocked.str()));
}

} // namespace

}  // namespace page_presets_test

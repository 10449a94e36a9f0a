/*
 * Exercises text style tables in three forms: in memory, as a block in a score stream and as a
 * library file of 132-byte records. Styles come from two helpers, one plain and one with unusual
 * field values, and are written, read back and compared. Strings in the current score form carry a
 * code byte and a length, whereas library records give their fields fixed places. The library
 * tests work with a user path and a program path, and several rely on a changed library saving
 * itself when it goes out of scope.
 */
#include "library/data/TextStyles.h"

#include "TestFolder.h"
#include "library/data/LibraryFolders.h"
#include "platform/core/Path.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// At most 63 characters of the name and 31 of the face are copied; the last byte is left as it is,
// so a full-length text ends properly only if a new record starts zeroed.
tagETextStyle Style(const char* name, LONG height, COLORREF color = 0, const char* face = "Arial")
{
    tagETextStyle s;
    std::strncpy(s.name, name, sizeof s.name - 1);
    std::strncpy(s.font.lfFaceName, face, sizeof s.font.lfFaceName - 1);
    s.font.lfHeight = height;
    s.color = color;
    return s;
}

// A style with every field set to something distinct.
tagETextStyle FullStyle(const char* name)
{
    tagETextStyle s = Style(name, -21, 0x00A0B0C0, "Liberation Serif");
    LOGFONT& f = s.font;
    f.lfWidth = 7;
    f.lfEscapement = 900;
    f.lfOrientation = -900;
    f.lfWeight = 600;
    f.lfItalic = 1;
    f.lfUnderline = 1;
    f.lfStrikeOut = 1;
    f.lfCharSet = 128;
    f.lfOutPrecision = 3;
    f.lfClipPrecision = 2;
    f.lfQuality = 5;
    f.lfPitchAndFamily = 0x22;
    s.extra = -123456;
    return s;
}

TEST(TextStyleMgr, NewTableHoldsTheFiveStandardStyles)
{
    const CETextStyleMgr mgr;
    ASSERT_EQ(mgr.GetSize(), 5);
    // The leading space is part of the last three names. A COLORREF holds blue above green and
    // red, so 0xFF0000 is blue.
    struct { const char* name; LONG height; LONG weight; BYTE italic; COLORREF color; } expected[] = {
        {"Default", -16, 0, 0, 0}, {"Lyric", -13, 0, 0, 0xFF0000}, {" Title", -32, 700, 1, 0},
        {" Composer", -18, 700, 1, 0}, {" Part names", -12, 700, 1, 0}};
    for (int i = 0; i < 5; ++i) {
        const tagETextStyle& s = mgr[i];
        EXPECT_STREQ(s.name, expected[i].name);
        EXPECT_EQ(s.font.lfHeight, expected[i].height) << i;
        EXPECT_EQ(s.font.lfWeight, expected[i].weight) << i;
        EXPECT_EQ(s.font.lfItalic, expected[i].italic) << i;
        EXPECT_EQ(s.color, expected[i].color) << i;
        EXPECT_EQ(s.font.lfCharSet, 1) << i;
        EXPECT_STREQ(s.font.lfFaceName, "Times New Roman");
        EXPECT_EQ(s.font.lfUnderline, 0);
        EXPECT_EQ(s.extra, 0);
    }
    EXPECT_THROW(mgr.GetAt(5), std::out_of_range);
}

TEST(TextStyleMgr, SetDefaultStylesKeepsFieldsItDoesNotName)
{
    CETextStyleMgr mgr;
    // These values differ from the standard ones, so the checks below show what is reset: name,
    // height and face for style 0, while its weight, underline and colour stay.
    mgr[0] = FullStyle("Changed");
    mgr[2].color = 0x123456;
    mgr.SetDefaultStyles();
    EXPECT_STREQ(mgr[0].name, "Default");
    EXPECT_EQ(mgr[0].font.lfHeight, -16);
    EXPECT_STREQ(mgr[0].font.lfFaceName, "Times New Roman");
    EXPECT_EQ(mgr[0].font.lfUnderline, 1);  // not a standard field: kept
    EXPECT_EQ(mgr[0].font.lfWeight, 600);
    EXPECT_EQ(mgr[0].color, 0x00A0B0C0u);
    EXPECT_EQ(mgr[2].color, 0u);  // the title's colour is a standard field
}

TEST(TextStyleMgr, EqualityIgnoresWeightButNotNameCase)
{
    const tagETextStyle base = FullStyle("Body");
    // Each change moves one field away from its FullStyle value, so a field that is not compared
    // shows as equal. Weight, strikeout and character set do not count.
    struct { const char* label; void (*change)(tagETextStyle&); bool same; } cases[] = {
        {"weight", [](tagETextStyle& s) { s.font.lfWeight = 100; }, true},
        {"strike", [](tagETextStyle& s) { s.font.lfStrikeOut = 0; }, true},
        {"charset", [](tagETextStyle& s) { s.font.lfCharSet = 0; }, true},
        {"name_case", [](tagETextStyle& s) { s.name[0] = 'b'; }, false},
        {"face_case", [](tagETextStyle& s) { s.font.lfFaceName[0] = 'l'; }, false},
        {"height", [](tagETextStyle& s) { s.font.lfHeight = -20; }, false},
        {"width", [](tagETextStyle& s) { s.font.lfWidth = 0; }, false},
        {"italic", [](tagETextStyle& s) { s.font.lfItalic = 0; }, false},
        {"underline", [](tagETextStyle& s) { s.font.lfUnderline = 0; }, false},
        {"colour", [](tagETextStyle& s) { s.color = 1; }, false},
        {"extra", [](tagETextStyle& s) { s.extra = 0; }, false},
    };
    for (const auto& c : cases) {
        tagETextStyle other = base;
        c.change(other);
        EXPECT_EQ(IsSameTextStyle(base, other), c.same) << c.label;
    }
}

TEST(TextStyleMgr, ImportAndMergeReuseEqualStyles)
{
    CETextStyleMgr target;
    CETextStyleMgr source;
    source.Add(FullStyle("Extra"));
    EXPECT_EQ(target.ImportStyle(source, 3), 3);  // " Composer" is already there
    EXPECT_EQ(target.GetSize(), 5);
    // Not in the target yet, so it is appended at index 5; the second import finds that copy and
    // adds nothing.
    EXPECT_EQ(target.ImportStyle(source, 5), 5);
    EXPECT_EQ(target.GetSize(), 6);
    EXPECT_EQ(target.ImportStyle(source, 5), 5);
    EXPECT_THROW(target.ImportStyle(source, 6), std::invalid_argument);
    EXPECT_THROW(target.ImportStyle(source, -1), std::invalid_argument);

    CETextStyleMgr other;
    other[0].font.lfHeight = -40;  // no longer equal to target's style 0
    std::map<int, int> map{{1, 99}};
    CETextStyleMgr::Merge(other, target, map);
    // Style 0 differs from the target's, which holds styles 0 to 5, so it is appended as 6 and the
    // size becomes 7. Style 4 has an equal there and maps to itself.
    EXPECT_EQ(map[0], 6);
    EXPECT_EQ(map[1], 99);  // an existing key stays
    EXPECT_EQ(map[4], 4);
    EXPECT_EQ(target.GetSize(), 7);
}

// Score-file form.

TEST(TextStyleScoreForm, RoundTripKeepsEveryField)
{
    CETextStyleMgr mgr;
    mgr.Add(FullStyle("Caf\xE9 style with a name that is exactly sixty-three chars long.."));
    ASSERT_EQ(std::strlen(mgr[5].name), 63u);
    CQsnWriteStream w;
    mgr.Write(w);
    CQsnReadStream r(w, nullptr);
    CETextStyleMgr back;
    // Nine entries to begin with, to show that reading sets the size to the six stored and does
    // not just fill in.
    back.SetSize(9);
    ASSERT_TRUE(back.Read(r));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back, mgr);
}

TEST(TextStyleScoreForm, NamesAreStoredAsWindows1252UpToTheirEnd)
{
    // A reader that copies each stored string into a buffer of the field's size and converts only
    // when the stored code is not Windows-1252 gets the names whole, accented letters included.
    CETextStyleMgr mgr;
    mgr.SetSize(1);
    const std::string name = std::string(60, 'n') + "\xE9\xE8\xFC";  // 63 characters
    const std::string face = std::string(28, 'f') + "\xC0\xC9\xD6";  // 31 characters
    mgr[0] = Style(name.c_str(), -12, 0, face.c_str());
    CQsnWriteStream w;
    mgr.Write(w);
    const BYTE* data = w.GetData();
    // Bytes 0 to 3 are the count. Then comes the name: one code byte, a two-byte length with the
    // high byte first, and the text from byte 7 without a terminator.
    EXPECT_EQ(data[4], QSN_CODE_1252);
    EXPECT_EQ((data[5] << 8) | data[6], 63);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + 7), 63), name);

    CQsnReadStream r(w, nullptr);
    EXPECT_EQ(r.ReadDword(), 1u);
    char nameField[TEXT_STYLE_NAME_SIZE];
    r.ReadStringToBuffer(nameField, sizeof nameField, QSN_CODE_1252);
    EXPECT_EQ(std::string(nameField), name);
    // Five four-byte LOGFONT numbers and eight one-byte fields, 28 bytes, lie between the name and
    // the face. The position is then 4 + 3 + 63 + 28 = 98, and after the face just colour and
    // extra remain, 4 bytes each.
    r.Skip(5 * 4 + 8);
    EXPECT_EQ(r.GetPosition(), 4u + 3u + 63u + 28u);
    EXPECT_EQ(data[r.GetPosition()], QSN_CODE_1252);
    char faceField[LF_FACESIZE];
    r.ReadStringToBuffer(faceField, sizeof faceField, QSN_CODE_1252);
    EXPECT_EQ(std::string(faceField), face);
    EXPECT_EQ(r.GetRemaining(), 8u);
}

TEST(TextStyleScoreForm, LongAndConvertedNamesAreCutWhole)
{
    CQsnWriteStream w;
    // The table is written by hand, because a fixed-size style record could not hold such long
    // texts: count 5 in four bytes, then style 0 field by field.
    w.Write(5, 4);
    CETextStyleMgr standard;
    // Style 0: a UTF-8 name of 70 characters, 140 bytes; kept as 63 Windows-1252 characters.
    std::string utf8;
    // Each pair is one accented letter, 0xE9 in Windows-1252. The text has to be converted before
    // it is cut: 63 bytes of UTF-8 would be 31 letters and half of another.
    for (int i = 0; i < 70; ++i) utf8 += "\xC3\xA9";
    w.WriteStringData(utf8.data(), utf8.size(), QSN_CODE_UTF8);
    for (int i = 0; i < 5; ++i) w.Write(0, 4);
    for (int i = 0; i < 8; ++i) w.Write(0, 1);
    const std::string face(40, 'F');
    w.WriteStringData(face.data(), face.size(), QSN_CODE_1252);
    w.Write(0, 4);
    w.Write(0, 4);
    for (int i = 1; i < 5; ++i) standard.WriteStyle(w, i);
    CQsnReadStream r(w, nullptr);
    CETextStyleMgr mgr;
    ASSERT_TRUE(mgr.Read(r));
    EXPECT_EQ(std::string(mgr[0].name), std::string(63, '\xE9'));
    EXPECT_EQ(std::string(mgr[0].font.lfFaceName), std::string(31, 'F'));
}

TEST(TextStyleScoreForm, FilesBefore583HaveNoCodeBytes)
{
    // One style, high byte first: count 1, length 4, the name, then -16 as 0xFFFFFFF0. The length
    // follows the count directly, with no code byte between.
    std::vector<BYTE> b = {0, 0, 0, 1, 0, 4, 'B', 'o', 'd', 'y', 0xFF, 0xFF, 0xFF, 0xF0};  // lfHeight -16
    b.resize(b.size() + 4 * 4 + 8, 0);
    b.insert(b.end(), {0, 5, 'A', 'r', 'i', 'a', 'l', 0, 0, 0, 0xFF, 0, 0, 0, 9});
    CQsnReadStream r(CString(), nullptr);
    // Has to be set before reading, because the same bytes mean something else in the newer
    // layout: the first 0 of the length would stand where the code byte goes.
    r.SetVersion(582);
    r.SetData(b);
    CETextStyleMgr mgr;
    ASSERT_TRUE(mgr.Read(r));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_STREQ(mgr[0].name, "Body");
    EXPECT_EQ(mgr[0].font.lfHeight, -16);
    EXPECT_STREQ(mgr[0].font.lfFaceName, "Arial");
    EXPECT_EQ(mgr[0].color, 0xFFu);
    EXPECT_EQ(mgr[0].extra, 9);
}

TEST(TextStyleScoreForm, ShortTableGetsTheStandardStyles)
{
    CETextStyleMgr two;
    // A stored table may be shorter than the five standard styles; reading keeps what it found and
    // adds standard ones up to five.
    two.SetSize(2);
    two[0] = FullStyle("Mine");
    CQsnWriteStream w;
    two.Write(w);
    CQsnReadStream r(w, nullptr);
    CETextStyleMgr mgr;
    ASSERT_TRUE(mgr.Read(r));
    ASSERT_EQ(mgr.GetSize(), 5);
    EXPECT_STREQ(mgr[0].name, "Mine");
    EXPECT_STREQ(mgr[4].name, " Part names");
}

struct BadTable {
    const char* label;
    std::vector<BYTE> bytes;
};

class TextStyleScoreFormFailure : public ::testing::TestWithParam<BadTable> {};

TEST_P(TextStyleScoreFormFailure, ReportsCorruption)
{
    CQsnReadStream r(CString(), nullptr);
    r.SetVersion(QSN_CURRENT_VERSION);
    r.SetData(GetParam().bytes);
    CETextStyleMgr mgr;
    EXPECT_FALSE(mgr.Read(r));
    EXPECT_TRUE(r.IsOverrun());
    EXPECT_GE(mgr.GetSize(), 5);
}

INSTANTIATE_TEST_SUITE_P(Damaged, TextStyleScoreFormFailure,
                         ::testing::Values(BadTable{"empty", {}}, BadTable{"short_count", {0, 0, 1}},
                                           BadTable{"huge_count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0}},
                                           BadTable{"count_beyond_bytes", std::vector<BYTE>(4, 0x01)},
                                           BadTable{"truncated_style", [] {
                                                        // Count, code, length and AB take 9 bytes, and zeros
                                                        // follow up to 44. By the layout checked above, a
                                                        // whole style with an empty face needs 9 + 28 + 3 +
                                                        // 8 = 48.
                                                        std::vector<BYTE> b = {0, 0, 0, 1, 1, 0, 2, 'A', 'B'};
                                                        b.resize(44, 0);  // the colour and extra word are missing
                                                        return b;
                                                    }()}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The library file.

TEST(TextStyleRecord, LayoutIsLittleEndianFieldByField)
{
    const tagETextStyle s = FullStyle("Body");
    BYTE record[TEXT_STYLE_RECORD_SIZE];
    // A fill that is not zero shows up bytes that the store leaves unwritten, such as the rest of
    // the name field, whose last byte must be 0.
    std::memset(record, 0xEE, sizeof record);
    StoreTextStyleRecord(s, record);
    EXPECT_EQ(std::memcmp(record, "Body\0\0", 6), 0);
    EXPECT_EQ(record[63], 0);
    // Offsets follow from the field sizes: name 0 to 63, five numbers from 64, eight single bytes
    // from 84, face 92 to 123, colour 124, extra 128, 132 in total. Hence the weight, the fifth
    // number, is at 64 + 4 * 4 = 80.
    const BYTE height[4] = {0xEB, 0xFF, 0xFF, 0xFF};  // -21
    EXPECT_EQ(std::memcmp(record + 64, height, 4), 0);
    EXPECT_EQ(record[80], 0x58);  // lfWeight 600 = 0x258
    EXPECT_EQ(record[81], 0x02);
    EXPECT_EQ(record[84], 1);     // lfItalic
    EXPECT_EQ(record[87], 128);   // lfCharSet
    EXPECT_EQ(record[91], 0x22);  // lfPitchAndFamily
    EXPECT_EQ(std::memcmp(record + 92, "Liberation Serif", 17), 0);
    const BYTE colour[4] = {0xC0, 0xB0, 0xA0, 0x00};
    EXPECT_EQ(std::memcmp(record + 124, colour, 4), 0);
    const BYTE extra[4] = {0xC0, 0x1D, 0xFE, 0xFF};  // -123456
    EXPECT_EQ(std::memcmp(record + 128, extra, 4), 0);

    tagETextStyle back;
    ParseTextStyleRecord(record, back);
    CETextStyleMgr a, b;
    a.SetSize(1);
    b.SetSize(1);
    a[0] = s;
    b[0] = back;
    EXPECT_EQ(a, b);
}

TEST(TextStyleRecord, UnterminatedTextsAreTerminated)
{
    BYTE record[TEXT_STYLE_RECORD_SIZE];
    // There is no zero byte in the record, so the ends of both texts have to come from the parser,
    // at byte 63 of the name and 31 of the face.
    std::memset(record, 'x', sizeof record);
    tagETextStyle s;
    ParseTextStyleRecord(record, s);
    EXPECT_EQ(std::strlen(s.name), 63u);
    EXPECT_EQ(std::strlen(s.font.lfFaceName), 31u);
}

// Gives "Style 0", "Style 1" and so on with heights -10, -11 and down, followed by tail bytes that
// form no style. With 3 and 50 that is 8 + 3 * 132 + 50 = 454 bytes.
std::string LibraryBytes(int styles, size_t tail = 0)
{
    std::vector<tagETextStyle> list;
    for (int i = 0; i < styles; ++i) {
        CString name;
        name.Format("Style %d", i);
        list.push_back(Style(name.GetString(), -10 - i));
    }
    return CETextStyleLib::FormatLibrary(list) + std::string(tail, 'z');
}

class TextStyleLibrary : public ::testing::Test {
protected:
    CString User() const { return folder.File("user/Kantorel.tsl"); }
    CString Program() const { return folder.File("program/Kantorel.tsl"); }
    void SetUp() override
    {
        std::filesystem::create_directories(folder.File("user").GetString());
        std::filesystem::create_directories(folder.File("program").GetString());
    }
    TestFolder folder;
};

TEST_F(TextStyleLibrary, ThreeStylesAndAShortTail)
{
    TestFolder::Write(User(), LibraryBytes(3, 50));
    CETextStyleLib lib(User(), Program());
    EXPECT_EQ(lib.GetSize(), 3);
    EXPECT_EQ(lib.FindByName("Style 2"), 2);
    EXPECT_EQ(lib.FindByName("style 2"), -1);
    EXPECT_EQ(lib[1].font.lfHeight, -11);
    EXPECT_FALSE(lib.Load());  // the tail makes the load report failure, the records stay
    EXPECT_EQ(lib.GetSize(), 3);
}

struct BadLibrary {
    const char* label;
    std::string bytes;
};

class TextStyleLibraryDamaged : public TextStyleLibrary, public ::testing::WithParamInterface<BadLibrary> {};

TEST_P(TextStyleLibraryDamaged, GivesEmptyLibraryAndIsNotOverwritten)
{
    TestFolder::Write(User(), GetParam().bytes);
    {
        // The inner block matters: a changed library saves itself when it is destroyed, so the
        // file can be checked only after that.
        CETextStyleLib lib(User(), Program());
        EXPECT_EQ(lib.GetSize(), 0);
        EXPECT_FALSE(lib.LoadedCleanly());
        lib.Add(Style("New", -12));  // even a changed library leaves the damaged file alone
    }
    EXPECT_EQ(TestFolder::Read(User()), GetParam().bytes);
}

// The two longer cases carry 132 bytes, the size of one record, so the header alone is at fault.
// wrong_version has the bytes of 1 in reverse order. Lengths are given because the literals
// contain NULs.
INSTANTIATE_TEST_SUITE_P(Headers, TextStyleLibraryDamaged,
                         ::testing::Values(BadLibrary{"short", "KTS"},
                                           BadLibrary{"wrong_magic", "KTSX" + std::string("\0\0\0\x01", 4) + std::string(132, 'a')},
                                           BadLibrary{"wrong_version", "KTSL" + std::string("\x01\0\0\0", 4) + std::string(132, 'a')}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(TextStyleLibrary, UnreadableUserFileIsNotOverwritten)
{
    // A user file too large to read: the program's copy is used, and the user's file stays.
    TestFolder::Write(Program(), LibraryBytes(2));
    const size_t size = CETextStyleLib::kMaxFileSize + 1;
    TestFolder::Write(User(), LibraryBytes(1));
    // Growing the file pads it with zeros and keeps its valid first 140 bytes, so the header is
    // still right and the size is what gets it refused.
    std::filesystem::resize_file(User().GetString(), size);
    {
        CETextStyleLib lib(User(), Program());
        EXPECT_EQ(lib.GetSize(), 2);
        EXPECT_FALSE(lib.LoadedCleanly());
        lib.Add(Style("New", -12));
    }
    EXPECT_EQ(std::filesystem::file_size(User().GetString()), size);
    std::ifstream in(User().GetString(), std::ios::binary);
    std::string head(8 + 132, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, LibraryBytes(1));
}

TEST_F(TextStyleLibrary, ProgramCopyIsReadAndSaveCreatesTheUserCopy)
{
    const std::string shipped = LibraryBytes(2);
    TestFolder::Write(Program(), shipped);
    {
        CETextStyleLib lib(User(), Program());
        EXPECT_EQ(lib.GetSize(), 2);
        EXPECT_TRUE(lib.LoadedCleanly());
    }
    EXPECT_FALSE(PathFileExists(User()));  // unchanged: nothing written

    {
        CETextStyleLib lib(User(), Program());
        // The program's two styles were loaded, so the user copy saved at the end of the block
        // holds them as well as the new one, at index 2.
        lib.Add(Style("Added", -30));
    }
    EXPECT_EQ(TestFolder::Read(Program()), shipped);  // the program's copy is never written
    CETextStyleLib again(User(), Program());
    ASSERT_EQ(again.GetSize(), 3);
    EXPECT_STREQ(again[2].name, "Added");
}

TEST_F(TextStyleLibrary, ExplicitSaveWritesEveryField)
{
    {
        CETextStyleLib lib(User(), Program());
        EXPECT_EQ(lib.GetSize(), 0);
        lib.Add(FullStyle("One"));
        lib.Add(FullStyle("Two"));
        ASSERT_TRUE(lib.Save());
        EXPECT_FALSE(lib.IsModified());
    }
    const std::string bytes = TestFolder::Read(User());
    ASSERT_EQ(bytes.size(), 8u + 2u * 132u);
    // The version number in the header has its high byte first, unlike the numbers in the records.
    EXPECT_EQ(bytes.substr(0, 8), std::string("KTSL\0\0\0\x01", 8));
    CETextStyleLib lib(User(), Program());
    ASSERT_EQ(lib.GetSize(), 2);
    EXPECT_EQ(lib[1].extra, -123456);
    EXPECT_EQ(lib[1].font.lfStrikeOut, 1);
}

TEST_F(TextStyleLibrary, EmptyUserFileCountsAsNone)
{
    TestFolder::Write(User(), "");
    TestFolder::Write(Program(), LibraryBytes(1));
    {
        CETextStyleLib lib(User(), Program());
        // The empty user file wins over the program's one style, yet the load counts as clean;
        // that is why the added style gets saved.
        EXPECT_EQ(lib.GetSize(), 0);
        EXPECT_TRUE(lib.LoadedCleanly());
        lib.Add(Style("Kept", -9));
    }
    EXPECT_EQ(TestFolder::Read(User()).size(), 8u + 132u);
}

TEST_F(TextStyleLibrary, NoFilesGiveAnEmptyLibrary)
{
    CETextStyleLib lib(User(), Program());
    EXPECT_EQ(lib.GetSize(), 0);
    EXPECT_TRUE(lib.LoadedCleanly());
    CETextStyleLib nowhere{CString(), CString()};
    EXPECT_FALSE(nowhere.Save());
}

TEST_F(TextStyleLibrary, ShippedLibraryLoads)
{
    // Must precede the default constructor, which is given no paths and depends on this setting.
    // The block ends the library before the setting is reset.
    SetLibraryUserDataFolder(folder.File("user"));
    {
        CETextStyleLib lib;  // no user copy: the program folder's
        ASSERT_EQ(lib.GetSize(), 6);
        EXPECT_TRUE(lib.LoadedCleanly());
        EXPECT_EQ(lib.FindByName("Subtitle"), 0);
        EXPECT_EQ(lib.FindByName("Copyright"), 5);
        for (int i = 0; i < lib.GetSize(); ++i) {
            EXPECT_LT(lib[i].font.lfHeight, 0) << i;
            EXPECT_EQ(lib[i].font.lfCharSet, 1) << i;
        }
    }
    ResetLibraryUserDataFolder();
}

} // namespace

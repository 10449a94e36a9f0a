/*
 * Checks the instrument template list through its two stored forms: rows of text, used for the
 * user's file, and the binary block inside a score. Most tests build a small list, write it, read
 * it into a second list and compare the two; others read hand-made text or bytes to fix the
 * layout, older versions and the handling of damage. In between come the list's own operations:
 * adding, merging and searching. The last tests go through real files and redirect the user data
 * folder, a process-wide setting that has to be put back afterwards.
 */
#include "library/data/InstrumentTemplates.h"

#include "TestFolder.h"
#include "library/data/LibraryFolders.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

namespace {

using Empty = CInstrumentTemplateList::EmptyList;

std::string Text(const CInstrumentTemplateList& list)
{
    std::ostringstream out;
    // A failed write is reported but does not stop the helper, so the caller still gets whatever
    // text was produced.
    EXPECT_TRUE(list.WriteText(out));
    return out.str();
}

bool ReadText(CInstrumentTemplateList& list, const std::string& text)
{
    std::istringstream in(text);
    return list.ReadText(in);
}

// A list of n templates named T0, T1, ...
CInstrumentTemplateList Numbered(int n)
{
    // The Empty tag gives a list without templates; the default constructor would load the user's
    // file or the shipped defaults.
    CInstrumentTemplateList list{Empty{}};
    for (int i = 0; i < n; ++i) {
        // Add returns -1 once 256 templates are held and GetAt then gives a null pointer, so n
        // must not exceed 256.
        const int index = list.Add();
        CString name;
        name.Format("T%d", i);
        list.SetName(index, name);
        // Programs wrap after 127, so T128 has program 0 again and only its name sets it apart
        // from T0.
        list.GetAt(index)->program = static_cast<SHORT>(i % 128);
    }
    return list;
}

// Fixes the exact text layout. The header holds the count, the instrument set and the drum set; a
// row holds number, name, abbreviation, program, transposition, percussion flag and colour, then
// three closing columns. Full stops fill a text up to its field: "Violin" takes 6 characters, its
// zero 1 and the stops 19, making 26, and "Vln" makes 3 + 1 + 8 = 12. The colour is decimal, so
// 0x00FF8000 appears as 16744448.
TEST(TemplateText, RowFormatOfTheViolin)
{
    CInstrumentTemplateList list{Empty{}};
    const int i = list.Add();
    list.SetName(i, "Violin");
    list.SetAbbreviation(i, "Vln");
    list.GetAt(i)->program = 40;
    list.GetAt(i)->transposition = -2;
    list.GetAt(i)->color = 0x00FF8000;
    list.SetInstrumentSet(1);
    list.SetDrumSet(7);
    const std::string text = Text(list);
    EXPECT_EQ(text,
              "1, 1, 7,\r\n"
              "          0, \"Violin\\0...................\", \"Vln\\0........\",  40,  -2, 0, 16744448, "
              "\"\\000\", \"\\000\", 0,\r\n");

    CInstrumentTemplateList back{Empty{}};
    ASSERT_TRUE(ReadText(back, text));
    EXPECT_EQ(back, list);
    EXPECT_STREQ(back.GetName(0).GetString(), "Violin");
    EXPECT_STREQ(back.GetAbbreviation(0).GetString(), "Vln");
    EXPECT_EQ(back.GetDrumSet(), 7);
}

TEST(TemplateText, FullLengthAndAwkwardTextsRoundTrip)
{
    CInstrumentTemplateList list{Empty{}};
    // The texts try what could break a quoted field: one that fills it exactly, commas and quotes
    // inside, a backslash that must not read as an escape, an empty text and a letter beyond
    // ASCII.
    const char* names[] = {"ABCDEFGHIJKLMNOPQRSTUVWXY", "Bass, \"Fretless\"", "AC\\DC", "", "Caf\xE9"};
    const char* abbreviations[] = {"ABCDEFGHIJK", "B, \"F\"", "A\\D", "", "C\xE9"};
    for (int k = 0; k < 5; ++k) {
        const int i = list.Add();
        list.SetName(i, names[k]);
        list.SetAbbreviation(i, abbreviations[k]);
        list.GetAt(i)->program = static_cast<SHORT>(k * 30);
        list.GetAt(i)->transposition = static_cast<SHORT>(-24 + k * 12);
        // These colours run from 4294967295 down to 4294967291 and so need the full unsigned
        // 32-bit range when read back.
        list.GetAt(i)->color = 0xFFFFFFFFu - static_cast<COLORREF>(k);
    }
    list.GetAt(2)->percussion = 1;
    const std::string text = Text(list);
    EXPECT_NE(text.find("\"ABCDEFGHIJKLMNOPQRSTUVWXY\\0\""), std::string::npos);  // no full stops
    CInstrumentTemplateList back{Empty{}};
    ASSERT_TRUE(ReadText(back, text));
    EXPECT_EQ(back, list);
}

// The reader also takes plain quoted texts without a zero or filling, and rows that stop after the
// colour.
TEST(TemplateText, RowsWithoutTheZeroEndingRead)
{
    CInstrumentTemplateList list{Empty{}};
    ASSERT_TRUE(ReadText(list, "1, 0, 7,\n  0, \"Piano\", \"Pno\", 5, -3, 0, 255,\n"));
    EXPECT_STREQ(list.GetName(0).GetString(), "Piano");
    EXPECT_STREQ(list.GetAbbreviation(0).GetString(), "Pno");
    EXPECT_EQ(list.GetAt(0)->program, 5);
    EXPECT_EQ(list.GetAt(0)->transposition, -3);
    EXPECT_EQ(list.GetAt(0)->color, 255u);
}

TEST(TemplateText, ACarriageReturnInsideAFieldReadsAsTheBlankItIsWrittenAs)
{
    // Read as kept, the return would be written as a blank and the template would change on
    // every save.
    CInstrumentTemplateList one = Numbered(1);
    // The writer turns a return into a blank, so a name cannot carry one into the text. The '#'
    // passes through unchanged and is swapped for the raw byte afterwards.
    one.SetName(0, "Clas#sical");
    one.SetAbbreviation(0, "#tr.");
    std::string text = Text(one);
    std::replace(text.begin(), text.end(), '#', '\r');
    CInstrumentTemplateList list{Empty{}};
    ASSERT_TRUE(ReadText(list, text));
    EXPECT_STREQ(list.GetName(0).GetString(), "Clas sical");
    EXPECT_STREQ(list.GetAbbreviation(0).GetString(), " tr.");
    CInstrumentTemplateList back{Empty{}};
    ASSERT_TRUE(ReadText(back, Text(list)));
    EXPECT_TRUE(back == list);
}

TEST(TemplateText, LineBreaksInNamesDoNotSplitRows)
{
    // Names read from a score file may hold any byte; the text form keeps one row per template.
    CInstrumentTemplateList list = Numbered(2);
    list.SetName(0, "Two\r\nlines");
    list.SetAbbreviation(0, "A\nB");
    CInstrumentTemplateList back{Empty{}};
    ASSERT_TRUE(ReadText(back, Text(list)));
    ASSERT_EQ(back.GetCount(), 2);
    // Each break character becomes one blank, so a return and line feed pair leaves two.
    EXPECT_STREQ(back.GetName(0).GetString(), "Two  lines");
    EXPECT_STREQ(back.GetAbbreviation(0).GetString(), "A B");
    EXPECT_STREQ(back.GetName(1).GetString(), "T1");
}

// One place in each field belongs to the ending zero: 26 leaves 25 characters for a name and 12
// leaves 11 for an abbreviation.
TEST(TemplateText, LongTextsAreCutToTheirFields)
{
    CInstrumentTemplateList list{Empty{}};
    const int i = list.Add();
    list.SetName(i, "An instrument name that is far too long");
    list.SetAbbreviation(i, "Abbreviation too long");
    EXPECT_EQ(list.GetName(i).GetLength(), 25);
    EXPECT_EQ(list.GetAbbreviation(i).GetLength(), 11);
}

struct BadText {
    const char* label;
    std::string text;
    int countAfter;  // templates held after the failed read (the list started with 2)
};

class TemplateTextFailure : public ::testing::TestWithParam<BadText> {};

TEST_P(TemplateTextFailure, FailsKeepingRowsRead)
{
    // Starting with two templates shows whether a failed read empties the list or lets it grow.
    CInstrumentTemplateList list = Numbered(2);
    EXPECT_FALSE(ReadText(list, GetParam().text));
    EXPECT_EQ(list.GetCount(), GetParam().countAfter);
}

// Row numbers must count up from 0, so a first row numbered 1 is refused. A header that promises
// three rows but is followed by one fails as well, and a count beyond 32 bits must neither wrap
// into a valid one nor reserve room for its rows.
INSTANTIATE_TEST_SUITE_P(
    Damaged, TemplateTextFailure,
    ::testing::Values(BadText{"empty_file", "", 2}, BadText{"zero_count", "0, 0, 7,\n", 2},
                      BadText{"negative_count", "-3, 0, 7,\n", 2}, BadText{"garbage_header", "abc\n", 2},
                      BadText{"row_out_of_sequence", "2, 0, 7,\n 1, \"A\\0\", \"B\\0\", 1, 0, 0, 0,\n", 2},
                      BadText{"two_missing_rows", "3, 0, 7,\n 0, \"A\\0\", \"B\\0\", 1, 0, 0, 0,\n", 2},
                      BadText{"huge_count_no_rows", "99999999999, 0, 7,\n", 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// One missing row at the end is tolerated, unlike two. Its template has empty texts and program 0,
// not the "Piano" that Add puts into a new one.
TEST(TemplateText, MissingLastRowReadsAsEmptyTemplate)
{
    CInstrumentTemplateList list{Empty{}};
    ASSERT_TRUE(ReadText(list, "1, 0, 7,\n"));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.GetName(0).IsEmpty());
    EXPECT_TRUE(list.GetAbbreviation(0).IsEmpty());
    EXPECT_EQ(list.GetAt(0)->program, 0);
}

// Reading replaces the list rather than adding to it: rows overwrite templates by position, and
// the ten left over from the longer list are dropped.
TEST(TemplateText, ShorterFileCutsTheList)
{
    CInstrumentTemplateList list = Numbered(20);
    CInstrumentTemplateList ten = Numbered(10);
    ten.GetAt(3)->program = 99;
    ASSERT_TRUE(ReadText(list, Text(ten)));
    EXPECT_EQ(list.GetCount(), 10);
    EXPECT_EQ(list.GetAt(3)->program, 99);
}

TEST(TemplateText, MoreThan256RowsFail)
{
    CInstrumentTemplateList full = Numbered(256);
    std::string text = Text(full);
    // Both counts have three digits, so only the header's count changes.
    text.replace(0, 3, "257");
    // The extra row carries the next number in sequence, 256, so the limit is the only reason to
    // refuse it. The 256 rows before it stay in the list.
    text += "        256, \"X\\0\", \"X\\0\", 0, 0, 0, 0, \"\\000\", \"\\000\", 0,\r\n";
    CInstrumentTemplateList list{Empty{}};
    EXPECT_FALSE(ReadText(list, text));
    EXPECT_EQ(list.GetCount(), 256);
}

TEST(TemplateText, PercussionColumnSetsTheFlag)
{
    CInstrumentTemplateList kit = Numbered(2);
    kit.GetAt(0)->percussion = 1;
    const std::string withKit = Text(kit);
    // The columns searched for are program 0, transposition 0, percussion 1 and colour 0, which
    // fits only the flagged row.
    EXPECT_NE(withKit.find("  0,   0, 1,   0,"), std::string::npos);
    CInstrumentTemplateList list = Numbered(2);
    ASSERT_TRUE(ReadText(list, withKit));
    EXPECT_EQ(list.GetAt(0)->percussion, 1);
    EXPECT_EQ(list.GetAt(1)->percussion, 0);
    // Rows with 0 in that column (as older files always have) clear the flag.
    ASSERT_TRUE(ReadText(list, Text(Numbered(2))));
    EXPECT_EQ(list.GetAt(0)->percussion, 0);
}

// A new template takes its index as its number and "Piano" for both texts. When the list is full,
// Add returns -1 and changes nothing. Outside the list GetAt gives a null pointer, which callers
// must check, while GetName gives empty text.
TEST(TemplateList, AddInitsAndStopsAt256)
{
    CInstrumentTemplateList list = Numbered(255);
    const int last = list.Add();
    EXPECT_EQ(last, 255);
    EXPECT_EQ(list.GetAt(last)->number, 255);
    EXPECT_STREQ(list.GetName(last).GetString(), "Piano");
    EXPECT_STREQ(list.GetAbbreviation(last).GetString(), "Piano");
    EXPECT_EQ(list.Add(), -1);
    EXPECT_EQ(list.GetCount(), 256);
    EXPECT_EQ(list.GetAt(256), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_TRUE(list.GetName(300).IsEmpty());
}

// Merge fills one map entry per source template with its index in the target, so the map must be
// at least as long as the source. T0 and T2 are found at 0 and 2; T1, changed in colour, and T3,
// unknown to the target, are appended at 3 and 4. Appended templates are renumbered to their new
// place.
TEST(TemplateList, MergeMapsEqualTemplatesAndAppendsOthers)
{
    CInstrumentTemplateList target = Numbered(3);
    CInstrumentTemplateList source = Numbered(4);
    source.GetAt(1)->color = 5;  // differs from target's T1 only in colour
    // A start value that Merge does not produce here exposes any entry it fails to write.
    int map[4] = {-7, -7, -7, -7};
    target.Merge(source, map);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 3);
    EXPECT_EQ(map[2], 2);
    EXPECT_EQ(map[3], 4);
    EXPECT_EQ(target.GetAt(3)->number, 3);
    EXPECT_EQ(target.GetAt(4)->number, 4);

    CInstrumentTemplateList full = Numbered(256);
    CInstrumentTemplateList other{Empty{}};
    other.SetName(other.Add(), "New one");
    int one[1] = {0};
    full.Merge(other, one);
    // With no equal template and no room to append one, the entry becomes -1, which a caller must
    // not use as an index.
    EXPECT_EQ(one[0], -1);
}

// Both the program and the name must match, and upper and lower case count as different.
TEST(TemplateList, FindByProgramAndNameIsExact)
{
    CInstrumentTemplateList list = Numbered(5);
    EXPECT_EQ(list.FindByProgramAndName("T3", 3), 3);
    EXPECT_EQ(list.FindByProgramAndName("t3", 3), -1);
    EXPECT_EQ(list.FindByProgramAndName("T3", 4), -1);
    EXPECT_EQ(list.FindByProgramAndName("T4", 4), 4);
}

// The same program field is read in two ways: as a program in the instrument set, or as a drum key
// in the drum set, where 36 is "Bass Drum 1".
TEST(TemplateList, ProgramNamesFollowTheSets)
{
    CInstrumentTemplateList list = Numbered(1);
    list.GetAt(0)->program = 40;
    list.SetInstrumentSet(0);
    list.SetDrumSet(7);
    EXPECT_STREQ(list.GetProgramName(0).GetString(), "Violin");
    list.GetAt(0)->program = 36;
    EXPECT_STREQ(list.GetPercussionProgramName(0).GetString(), "Bass Drum 1");
}

// Score-file form.

CInstrumentTemplateList RoundTrip(const CInstrumentTemplateList& list, CInstrumentTemplateList& back)
{
    // The list to fill comes from the caller, who can preset what the block does not store. Ending
    // exactly at the last byte shows that reader and writer agree on the size of every field.
    CQsnWriteStream w;
    list.Write(w);
    CQsnReadStream r(w, nullptr);
    EXPECT_TRUE(back.Read(r));
    EXPECT_FALSE(r.IsOverrun());
    EXPECT_TRUE(r.AtEnd());
    return back;
}

TEST(TemplateScoreForm, RoundTripWithPercussionBit)
{
    CInstrumentTemplateList list = Numbered(3);
    list.GetAt(1)->percussion = 1;
    list.GetAt(2)->transposition = -14;
    list.GetAt(2)->color = 0x00123456;
    list.SetAbbreviation(2, "T.Sax.");
    list.SetInstrumentSet(3);
    list.SetDrumSet(9);

    // At 25 characters the name leaves room in its 26-byte field for the ending zero alone, and
    // the accented last letter would show any cut or conversion.
    list.SetName(0, CString(std::string(24, 'a') + "\xE9"));
    ASSERT_EQ(list.GetName(0).GetLength(), 25);

    CQsnWriteStream w;
    list.Write(w);
    // Name and abbreviation are stored as their whole fields in Windows-1252.
    const BYTE* data = w.GetData();
    // The block starts with 4 bytes for count and instrument set, then 2 for the template's
    // number. A string is a code byte, a length with its high byte first, and the characters.
    EXPECT_EQ(data[4 + 2], QSN_CODE_1252);
    EXPECT_EQ((data[4 + 3] << 8) | data[4 + 4], 26);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + 4 + 5), 26), std::string(24, 'a') + "\xE9" + '\0');
    const size_t abbreviation = 4 + 2 + 3 + 26;
    EXPECT_EQ(data[abbreviation], QSN_CODE_1252);
    EXPECT_EQ((data[abbreviation + 1] << 8) | data[abbreviation + 2], 12);
    // A short text is still stored as its whole field, filled with zeros: 5 letters and 7 zeros
    // make 12 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + abbreviation + 3), 12), std::string("Piano\0\0\0\0\0\0\0", 12));
    // The first template takes 2 bytes for its number, 29 for the name, 15 for the abbreviation, 2
    // each for program and transposition and 4 for the colour. After the 4 bytes in front, the
    // second starts at offset 58.
    const size_t second = 4 + 2 + (3 + 26) + (3 + 12) + 2 + 2 + 4;
    EXPECT_EQ(data[second], 0x80);  // template 1: number 1 with the flag in bit 15
    EXPECT_EQ(data[second + 1], 0x01);

    CInstrumentTemplateList back{Empty{}};
    back.SetDrumSet(9);  // the drum set is not in the file: the list keeps its own
    RoundTrip(list, back);
    EXPECT_EQ(back, list);
    EXPECT_EQ(back.GetAt(1)->percussion, 1);
}

TEST(TemplateScoreForm, FieldByFieldReaderGetsWholeNames)
{
    // A reader that copies each stored string into a buffer of the field's size and converts only
    // when the stored code is not Windows-1252 gets every name whole, accented letters included.
    CInstrumentTemplateList list{Empty{}};
    const CString name(std::string(22, 'b') + "\xE9\xE8\xFC");  // 25 characters
    const CString abbreviation(std::string(9, 'c') + "\xF6\xE4");  // 11 characters
    list.SetName(list.Add(), name);
    list.SetAbbreviation(0, abbreviation);
    CQsnWriteStream w;
    list.Write(w);
    CQsnReadStream r(w, nullptr);
    EXPECT_EQ(r.ReadWord(), 1);
    // Passes over the instrument set and the template's number to reach the name.
    r.ReadWord();
    r.ReadWord();
    char nameField[INSTRUMENT_TEMPLATE_NAME_SIZE];
    char abbreviationField[INSTRUMENT_TEMPLATE_ABBREV_SIZE];
    r.ReadStringToBuffer(nameField, sizeof nameField, QSN_CODE_1252);
    r.ReadStringToBuffer(abbreviationField, sizeof abbreviationField, QSN_CODE_1252);
    EXPECT_STREQ(nameField, name.GetString());
    EXPECT_STREQ(abbreviationField, abbreviation.GetString());
    // Program, transposition and colour are all that is left, so both strings were consumed to
    // their last byte.
    EXPECT_EQ(r.GetRemaining(), 2u + 2u + 4u);
}

// Builds the bytes of an old file's template block by hand.
std::vector<BYTE> OldBlock(bool pad)
{
    std::vector<BYTE> b = {0, 1, 0, 2};  // count 1, set 2
    b.insert(b.end(), {0x80, 0x00});     // number 0, percussion
    // Strings in these versions have only a two-byte length in front, with no code byte and no
    // ending zero.
    b.insert(b.end(), {0, 5, 'D', 'r', 'u', 'm', 's'});
    b.insert(b.end(), {0, 2, 'D', 'r'});
    b.insert(b.end(), {0, 0});                    // program 0
    if (pad) b.insert(b.end(), {9, 9, 9, 9});  // skipped
    b.insert(b.end(), {0xFF, 0xF4});              // transposition -12
    b.insert(b.end(), {0, 0, 0, 0xFF});           // colour
    return b;
}

// Files before version 276 have four more bytes after the program. Were they skipped in the wrong
// version, the transposition and colour would be read from the wrong place and the block would not
// end at its last byte.
TEST(TemplateScoreForm, VersionGates)
{
    for (WORD version : {WORD(275), WORD(276), WORD(582)}) {
        CQsnReadStream r(CString(), nullptr);
        r.SetVersion(version);
        r.SetData(OldBlock(version < 276));
        CInstrumentTemplateList list{Empty{}};
        ASSERT_TRUE(list.Read(r)) << version;
        EXPECT_TRUE(r.AtEnd()) << version;
        EXPECT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetInstrumentSet(), 2);
        EXPECT_STREQ(list.GetName(0).GetString(), "Drums");
        EXPECT_STREQ(list.GetAbbreviation(0).GetString(), "Dr");
        EXPECT_EQ(list.GetAt(0)->transposition, -12);
        EXPECT_EQ(list.GetAt(0)->color, 0xFFu);
        EXPECT_EQ(list.GetAt(0)->percussion, 1);
    }
}

TEST(TemplateScoreForm, ConvertsOtherCodesAndTerminatesLongFields)
{
    CQsnWriteStream w;
    w.Write(1, 2);
    w.Write(0, 2);
    w.Write(0, 2);
    // The 7 bytes include the ending zero. The two UTF-8 bytes of the accented letter become one
    // in Windows-1252.
    w.WriteStringData("Fl\xC3\xB6te", 7, QSN_CODE_UTF8);
    const std::string longAbbreviation(40, 'a');
    // These 40 characters have no ending zero, so the reader must cut them to 11 and add its own.
    w.WriteStringData(longAbbreviation.data(), longAbbreviation.size(), QSN_CODE_1252);
    w.Write(73, 2);
    w.Write(0, 2);
    w.Write(0, 4);
    CQsnReadStream r(w, nullptr);
    CInstrumentTemplateList list{Empty{}};
    ASSERT_TRUE(list.Read(r));
    EXPECT_STREQ(list.GetName(0).GetString(), "Fl\xF6te");
    EXPECT_EQ(list.GetAbbreviation(0), CString(std::string(11, 'a')));
}

struct BadBlock {
    const char* label;
    std::vector<BYTE> bytes;
};

class TemplateScoreFormFailure : public ::testing::TestWithParam<BadBlock> {};

// Read reports failure twice, by its result and by marking the stream as overrun, so code that
// goes on with the same stream can also tell that its data is bad.
TEST_P(TemplateScoreFormFailure, ReportsCorruption)
{
    CQsnReadStream r(CString(), nullptr);
    r.SetVersion(QSN_CURRENT_VERSION);
    r.SetData(GetParam().bytes);
    CInstrumentTemplateList list = Numbered(2);
    EXPECT_FALSE(list.Read(r));
    EXPECT_TRUE(r.IsOverrun());
    EXPECT_LE(list.GetCount(), MAX_INSTRUMENT_TEMPLATES);
}

// The count is a signed word with its high byte first: 0xFFFF is -1 and 0x0101 is 257, one over
// the limit. A count of 16 is allowed in itself but has only five bytes left behind it. The last
// case has a string that claims 65535 bytes.
INSTANTIATE_TEST_SUITE_P(
    Damaged, TemplateScoreFormFailure,
    ::testing::Values(BadBlock{"empty", {}}, BadBlock{"count_only", {0, 1}},
                      BadBlock{"negative_count", {0xFF, 0xFF, 0, 0}},
                      BadBlock{"count_over_256", {0x01, 0x01, 0, 0}},
                      BadBlock{"count_beyond_bytes", {0x00, 0x10, 0, 0, 0, 0, 1, 0, 0}},
                      BadBlock{"string_runs_past_end", {0, 1, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Files.

class TemplateFiles : public ::testing::Test {
protected:
    // The folder setting outlasts the test, and later tests must not look in a temporary folder.
    void TearDown() override { ResetLibraryUserDataFolder(); }
    TestFolder folder;
};

TEST_F(TemplateFiles, ShippedDefaultsAreAGeneralMidiSet)
{
    // An empty folder keeps a real user file on this machine from taking the place of the
    // defaults.
    SetLibraryUserDataFolder(folder.Folder());  // no user file there
    CInstrumentTemplateList list;
    // One template for each of the 128 programs, then seven percussion templates at 128 to 134.
    ASSERT_EQ(list.GetCount(), 135);
    EXPECT_EQ(list.GetInstrumentSet(), 0);
    EXPECT_EQ(list.GetDrumSet(), 7);
    for (int p = 0; p < 128; ++p) {
        ASSERT_EQ(list.GetAt(p)->program, p);
        EXPECT_EQ(list.GetAt(p)->number, p);
        EXPECT_FALSE(list.GetName(p).IsEmpty());
        EXPECT_FALSE(list.GetAbbreviation(p).IsEmpty());
        EXPECT_EQ(list.GetAt(p)->percussion, 0);
    }
    // Index and program agree for the first 128 templates, so the program can be used as the
    // index. Program 71, the clarinet in Bb, has -2.
    struct { int program; int transposition; } transposing[] = {
        {24, -12}, {33, -12}, {43, -12}, {56, -2}, {60, -7}, {64, -2}, {65, -9}, {66, -14}, {67, -21}, {69, -7}, {71, -2}, {72, 12}, {9, 24}};
    for (const auto& t : transposing) EXPECT_EQ(list.GetAt(t.program)->transposition, t.transposition) << t.program;
    EXPECT_STREQ(list.GetName(71).GetString(), "Clarinet in Bb");
    EXPECT_STREQ(list.GetName(128).GetString(), "Drum Set");
    for (int i = 128; i < 135; ++i) EXPECT_EQ(list.GetAt(i)->percussion, 1) << i;
}

TEST_F(TemplateFiles, UserFileWinsAndSaveRoundTrips)
{
    SetLibraryUserDataFolder(folder.Folder());
    CInstrumentTemplateList mine = Numbered(4);
    mine.GetAt(2)->transposition = 5;
    ASSERT_TRUE(mine.SaveUserTemplates());
    const std::string onDisk = TestFolder::Read(folder.File("instemp.def"));
    EXPECT_EQ(onDisk.substr(0, 10), "4, 0, 0,\r\n");

    // The default constructor looks in the user data folder first, so it must find the file just
    // saved.
    CInstrumentTemplateList loaded;
    EXPECT_EQ(loaded, mine);
}

TEST_F(TemplateFiles, BrokenUserFileFallsBackToDefaults)
{
    SetLibraryUserDataFolder(folder.Folder());
    // A count of zero makes the file unreadable as a list, and the constructor then takes the
    // shipped defaults instead of staying empty.
    TestFolder::Write(folder.File("instemp.def"), "0, 0, 7,\n");
    CInstrumentTemplateList list;
    EXPECT_EQ(list.GetCount(), 135);
    EXPECT_FALSE(list.LoadFromFile(folder.File("nothing.dat")));
    EXPECT_FALSE(list.SaveToFile(folder.File("missing/dir/x.def")));
}

} // namespace

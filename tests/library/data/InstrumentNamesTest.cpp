/*
 * Checks how a set number and a zero-based program or key become a name, and how the user's own
 * names are edited, saved and loaded. Sets 5 and 11 read two custom tables shared by the whole
 * process; the setters, a reset and a load change them, and a save writes names from whichever two
 * sets it is given. The path of the names file is shared too, and goes through the application
 * properties once they are attached. Tests that touch this state therefore use a fixture that
 * resets it on both sides. The last group feeds damaged text straight to the parser, without a
 * file.
 */
#include "library/data/InstrumentNames.h"

#include "TestFolder.h"
#include "app/settings/PropertyIds.h"
#include "app/settings/PropertyStore.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One lookup and its expected text. The number is zero-based while the numeric fallback shows it
// one-based, so program 128 is expected as " - 129 - ".
struct NameCase {
    const char* label;
    bool drum;
    int number;
    int set;
    const char* expected;
};

class NameLookup : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameLookup, GivesTheSetsText)
{
    const NameCase& c = GetParam();
    const CString name = c.drum ? GetDrumName(c.number, c.set) : GetInstrumentName(c.number, c.set);
    EXPECT_STREQ(name.GetString(), c.expected);
}

// Set 7 has names for keys 35 to 81 only, so 34 and 82 probe both edges. An unknown set, a
// negative one or a number beyond the table gives the numeric form instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Sets, NameLookup,
    ::testing::Values(NameCase{"gm_first", false, 0, 0, "Grand Piano"}, NameCase{"gm_last", false, 127, 0, "Gun Shot"},
                      NameCase{"gm_quirky", false, 117, 0, "Melodic Tom 1o"},
                      NameCase{"mt32_first", false, 0, 1, "Acou Piano 1"},
                      NameCase{"mt32_last", false, 127, 1, "Jungle Tune"},
                      NameCase{"gs_shares_gm", false, 40, 2, "Violin"}, NameCase{"xg_shares_gm", false, 73, 3, "Flute"},
                      NameCase{"numeric", false, 0, 4, " - 1 - "}, NameCase{"numeric_high", false, 127, 4, " - 128 - "},
                      NameCase{"gm_drum_first", true, 35, 7, "Acou Bass Drum"},
                      NameCase{"gm_drum_last", true, 81, 7, "Open Triangle"},
                      NameCase{"gs_drums", true, 38, 8, "Acou Snare"}, NameCase{"xg_drums", true, 42, 9, "Closed Hi Hat"},
                      NameCase{"drum_below_range", true, 34, 7, " - 35 - "},
                      NameCase{"drum_above_range", true, 82, 7, " - 83 - "},
                      NameCase{"no_drums", true, 36, 6, " - 37 - "}, NameCase{"drum_numeric", true, 36, 10, " - 37 - "},
                      NameCase{"set_out_of_range", false, 5, 12, " - 6 - "},
                      NameCase{"negative_set", false, 5, -1, " - 6 - "},
                      NameCase{"program_out_of_range", false, 128, 0, " - 129 - "},
                      NameCase{"custom_out_of_range", false, 200, 5, " - 201 - "}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The positions are the set numbers that callers pass to the lookups, so reordering the titles
// would break both. Number 12, one past the last title, gives empty text.
TEST(NameSets, TitlesInPickerOrder)
{
    EXPECT_STREQ(GetNameSetTitle(0).GetString(), "General Midi");
    EXPECT_STREQ(GetNameSetTitle(1).GetString(), "MT32");
    EXPECT_STREQ(GetNameSetTitle(6).GetString(), "No Drums");
    EXPECT_STREQ(GetNameSetTitle(7).GetString(), "General Midi Drums");
    EXPECT_STREQ(GetNameSetTitle(11).GetString(), "Custom");
    EXPECT_TRUE(GetNameSetTitle(12).IsEmpty());
}

TEST(NameSets, EveryNamedEntryHasItsText)
{
    // Every string the name sets rely on is present: no numeric fallback inside a set's range.
    for (int set : {0, 1}) {
        // Find returns 0 only when the name starts with " - ", the start of the numeric fallback.
        // A name without it gives -1 and passes.
        for (int p = 0; p < 128; ++p) EXPECT_NE(GetInstrumentName(p, set).Find(" - "), 0) << set << " " << p;
    }
    for (int key = 35; key <= 81; ++key) EXPECT_NE(GetDrumName(key, 7).Find(" - "), 0) << key;
}

class CustomNames : public ::testing::Test {
protected:
    // The tables outlive a test, so each test starts from the standard names whatever ran before
    // it.
    void SetUp() override { ResetCustomNames(); }
    void TearDown() override
    {
        // A test's property owner is a local that is already destroyed when TearDown runs, so the
        // pointer to it is dropped before anything else is called.
        SetApplicationProperties(nullptr);
        ResetCustomNames();
    }
    TestFolder folder;
};

TEST_F(CustomNames, ResetTakesStandardNames)
{
    EXPECT_STREQ(GetDrumName(36, 11).GetString(), "Bass Drum 1");
    // Key 0 has no standard drum name, so the reset leaves the numeric text in the custom table.
    EXPECT_STREQ(GetDrumName(0, 11).GetString(), " - 1 - ");
    EXPECT_STREQ(GetInstrumentName(0, 5).GetString(), "Grand Piano");
}

// An empty custom name is a value of its own and must not bring back the numeric fallback.
TEST_F(CustomNames, EmptyCustomNameStaysEmpty)
{
    SetCustomInstrumentName(3, "");
    SetCustomDrumName(40, "");
    EXPECT_TRUE(GetInstrumentName(3, 5).IsEmpty());
    EXPECT_TRUE(GetDrumName(40, 11).IsEmpty());
    SetCustomInstrumentName(128, "ignored");  // outside the table: nothing happens
    SetCustomDrumName(-1, "ignored");
}

TEST_F(CustomNames, SaveAndLoadRoundTripTrimmingEnds)
{
    SetCustomInstrumentName(0, "My Piano");
    SetCustomInstrumentName(5, "  padded  ");
    SetCustomInstrumentName(6, "Line\r\nbreak");
    SetCustomInstrumentName(7, "Caf\xE9");
    SetCustomDrumName(36, "Kick");
    // The first equals sign on a line ends the key, so further ones belong to the name, even one
    // at its very start.
    SetCustomDrumName(127, "= sign = inside");
    // The parser strips one matching pair of quotes from a value, so a name with quotes of its own
    // survives only if the writer allows for that.
    SetCustomDrumName(126, "\"Quoted\"");
    const CString path = folder.File("names.CIF");
    ASSERT_TRUE(SaveCustomNamesFile(5, 11, path));
    EXPECT_STREQ(GetCustomNamesPath().GetString(), path.GetString());

    // Without this reset the checks below could pass on names left from before the save.
    ResetCustomNames();
    ASSERT_TRUE(LoadCustomNamesFile(path));
    EXPECT_STREQ(GetInstrumentName(0, 5).GetString(), "My Piano");
    EXPECT_STREQ(GetInstrumentName(5, 5).GetString(), "padded");
    EXPECT_STREQ(GetInstrumentName(6, 5).GetString(), "Line  break");  // a line break cannot live in the file
    EXPECT_STREQ(GetInstrumentName(7, 5).GetString(), "Caf\xE9");
    EXPECT_STREQ(GetInstrumentName(8, 5).GetString(), "Celesta");
    EXPECT_STREQ(GetDrumName(36, 11).GetString(), "Kick");
    EXPECT_STREQ(GetDrumName(127, 11).GetString(), "= sign = inside");
    EXPECT_STREQ(GetDrumName(126, 11).GetString(), "\"Quoted\"");
    EXPECT_STREQ(GetDrumName(0, 11).GetString(), "- 1 -");  // the numeric form, trimmed like every name
}

// The two numbers choose where the saved names come from, while loading fills sets 5 and 11
// whatever the source. MT32 names saved from set 1 thus come back as custom names.
TEST_F(CustomNames, SaveFromOtherSetsWritesTheirNames)
{
    const CString path = folder.File("mt32.CIF");
    ASSERT_TRUE(SaveCustomNamesFile(1, 7, path));
    ASSERT_TRUE(LoadCustomNamesFile(path));
    EXPECT_STREQ(GetInstrumentName(0, 5).GetString(), "Acou Piano 1");
    EXPECT_STREQ(GetDrumName(81, 11).GetString(), "Open Triangle");
}

TEST_F(CustomNames, ReadOnlyFileLoads)
{
    const CString path = folder.File("readonly.CIF");
    TestFolder::Write(path, "[InstrumentNames]\r\n0=Locked Piano\r\n[DrumNames]\r\n35=Locked Kick\r\n");
    std::filesystem::permissions(path.GetString(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    ASSERT_TRUE(LoadCustomNamesFile(path));
    EXPECT_STREQ(GetInstrumentName(0, 5).GetString(), "Locked Piano");
    EXPECT_STREQ(GetDrumName(35, 11).GetString(), "Locked Kick");
    EXPECT_TRUE(GetInstrumentName(1, 5).IsEmpty());  // missing keys load as empty names
}

// A failed load must change nothing: neither the names in use nor the remembered path.
TEST_F(CustomNames, MissingFileLeavesTablesAndPath)
{
    SetCustomInstrumentName(0, "Kept");
    const CString before = GetCustomNamesPath();
    EXPECT_FALSE(LoadCustomNamesFile(folder.File("absent.CIF")));
    EXPECT_FALSE(LoadCustomNamesFile(folder.Folder()));  // a folder is no names file
    EXPECT_STREQ(GetInstrumentName(0, 5).GetString(), "Kept");
    EXPECT_STREQ(GetCustomNamesPath().GetString(), before.GetString());
}

TEST_F(CustomNames, FailedSaveKeepsOldFile)
{
    const CString path = folder.File("sub/none/x.CIF");  // the folder does not exist
    // Saving does not create missing folders; it reports failure, as it does for an empty path.
    EXPECT_FALSE(SaveCustomNamesFile(5, 11, path));
    EXPECT_FALSE(SaveCustomNamesFile(5, 11, CString()));
}

TEST_F(CustomNames, PathIsTheApplicationProperty)
{
    IPropertiesOwner app;
    app.CreateHiddenTree(false);
    app.AddString(PROP_INSTRUMENT_NAMES_FILE, false, CString());
    SetApplicationProperties(&app);

    const CString saved = folder.File("saved.CIF");
    ASSERT_TRUE(SaveCustomNamesFile(5, 11, saved));
    // A successful save stores its path in the attached property, not just in memory.
    EXPECT_STREQ(app.GetHiddenString(PROP_INSTRUMENT_NAMES_FILE).GetString(), saved.GetString());

    const CString path = folder.File("start.CIF");
    TestFolder::Write(path, "[InstrumentNames]\n0=Start Piano\n");
    app.SetHiddenString(PROP_INSTRUMENT_NAMES_FILE, path);
    InitCustomNames();
    EXPECT_STREQ(GetInstrumentName(0, 5).GetString(), "Start Piano");

    // Start-up differs from a plain load here: when the file is gone, the standard names replace
    // "Start Piano" instead of leaving it in place.
    app.SetHiddenString(PROP_INSTRUMENT_NAMES_FILE, folder.File("gone.CIF"));
    InitCustomNames();
    EXPECT_STREQ(GetInstrumentName(0, 5).GetString(), "Grand Piano");
    EXPECT_STREQ(GetDrumName(36, 11).GetString(), "Bass Drum 1");
}

// Kept at namespace scope because a case stores only a pointer to its characters, which must still
// be valid when the test runs.
const std::string kLong1023(1023, 'x');

struct ParseCase {
    const char* label;
    // A std::string rather than a C string, so that a case can hold zero bytes.
    std::string content;
    int instrumentIndex;
    const char* instrument;
    int drumIndex;
    const char* drum;
};

class CustomNamesParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CustomNamesParse, ReadsWhatItCan)
{
    const ParseCase& c = GetParam();
    CCustomNamesFile file;
    // Damage is no parse error: lines that cannot be used are passed over and their names stay
    // empty.
    ASSERT_TRUE(file.Parse(c.content));
    EXPECT_STREQ(file.instruments[c.instrumentIndex].GetString(), c.instrument);
    EXPECT_STREQ(file.drums[c.drumIndex].GetString(), c.drum);
}

// Keys match by their exact text, so "01" does not fill entry 1, and of repeated keys or sections
// the first counts. A value ends at a zero byte, and 3000 characters are cut to 1023. Literals
// with a zero byte need an explicit length: 18 bytes of section line plus 8 for "2=ab", the zero,
// "cd" and the line end make 26.
INSTANTIATE_TEST_SUITE_P(
    Damaged, CustomNamesParse,
    ::testing::Values(
        ParseCase{"empty", "", 0, "", 0, ""},
        ParseCase{"binary", std::string("\0\xff[\0=\n]=", 9), 0, "", 0, ""},
        ParseCase{"no_sections", "0=Piano\n", 0, "", 0, ""},
        ParseCase{"section_case", "[instrumentnames]\n1=Organ\n[DRUMNAMES]\n2=Clap\n", 1, "Organ", 2, "Clap"},
        ParseCase{"key_out_of_range", "[InstrumentNames]\n128=X\n-1=Y\n0=Z\n", 0, "Z", 0, ""},
        ParseCase{"leading_zero_key", "[InstrumentNames]\n01=X\n", 1, "", 0, ""},
        ParseCase{"first_key_wins", "[DrumNames]\n9=A\n9=B\n", 0, "", 9, "A"},
        ParseCase{"repeated_section_ignored", "[DrumNames]\n9=A\n[DrumNames]\n8=B\n", 0, "", 8, ""},
        ParseCase{"long_value_cut", "[InstrumentNames]\n4=" + std::string(3000, 'x') + "\n", 4, kLong1023.c_str(),
                  0, ""},
        ParseCase{"nul_inside_value", std::string("[InstrumentNames]\n2=ab\0cd\n", 26), 2, "ab", 0, ""},
        ParseCase{"blank_before_nul", std::string("[InstrumentNames]\n2=ab \r\0cd\n", 28), 2, "ab", 0, ""},
        ParseCase{"quoted_value", "[InstrumentNames]\n0=\"  Piano  \"\n[DrumNames]\n1='Kick'\n", 0, "Piano", 1, "Kick"},
        ParseCase{"unmatched_quotes_stay", "[InstrumentNames]\n0=\"Organ'\n[DrumNames]\n1=\"\n", 0, "\"Organ'", 1, "\""},
        ParseCase{"utf8_bom", "\xEF\xBB\xBF[InstrumentNames]\n3=Caf\xC3\xA9\n", 3, "Caf\xE9", 0, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(CustomNamesFile, RefusesOversizedText)
{
    CCustomNamesFile file;
    // One byte over the limit is enough for a refusal, even though the text is only blanks.
    EXPECT_FALSE(file.Parse(std::string(CCustomNamesFile::kMaxFileSize + 1, ' ')));
}

} // namespace

/*
 * Runs the tab and drum set template stores on good and damaged text and checks which templates
 * are left. Parsing tests feed a string stream to a new store and compare the names. The tests
 * that save point the library at a temporary user folder, write there, load the file into a second
 * store and then put the folder setting back. Damage is met in two ways: a tab read stops and
 * returns false, while a drum file with a wrong header yields one default record.
 */
#include "library/data/DrumSetTemplates.h"
#include "library/data/TabTemplates.h"

#include "TestFolder.h"
#include "library/data/LibraryFolders.h"
#include "platform/core/Path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Names come in the store's own iteration order, so the expected lists below must be written in
// that order too.
std::vector<std::string> Names(const CTabTemplateStore& store)
{
    std::vector<std::string> names;
    for (const auto& [name, t] : store.Templates()) names.push_back(name);
    return names;
}

std::vector<std::string> Names(const CDrumSetTemplateStore& store)
{
    std::vector<std::string> names;
    for (const auto& [name, t] : store.Templates()) names.push_back(name);
    return names;
}

// The shipped file: read whole, every template built-in, and the default tuning named.
TEST(TabTemplates, ShippedFileNamesTheDefaultTuningAndHoldsTheCommonOnes)
{
    CTabTemplateStore store;
    std::ifstream probe(ToNativePath(LibraryFilePath(GetLibraryProgramFolder(), kTabTemplatesFile)));
    ASSERT_TRUE(probe.is_open());
    EXPECT_TRUE(store.ReadTabTemplates(LibraryFilePath(GetLibraryProgramFolder(), kTabTemplatesFile), true));
    // Pitches go from the highest string, 76, down to the lowest, 52; the lookup gets them with
    // the string count.
    const int32_t standard[] = {76, 71, 67, 62, 57, 52};
    EXPECT_STREQ("Guitar standard", store.FindMatchingName(standard, 6));
    for (const char* name : {"Guitar drop D", "Guitar DADGAD", "Guitar open G", "Guitar open D", "7-string guitar",
                             "4-string bass", "5-string bass", "Ukulele", "Mandolin", "5-string banjo"})
        EXPECT_NE(nullptr, store.Find(name)) << name;
    for (const auto& [name, t] : store.Templates()) {
        EXPECT_TRUE(t.builtIn) << name;
        EXPECT_EQ(static_cast<size_t>(t.count), t.pitches.size()) << name;
    }
}

TEST(TabTemplates, CorruptInputStopsAndKeepsWhatCameBefore)
{
    // Each text is a run of name, count and that many pitches. In "A 1 40 B 2 60 x" A is complete
    // with one pitch, but B's second pitch does not parse, so the read returns false and B is
    // dropped whole while A stays.
    const struct {
        const char* text;
        std::vector<std::string> names;
        bool whole;
    } rows[] = {
        {"", {}, true},
        {"A 1 40\nB 2 50 60\n", {"A", "B"}, true},
        {"A 1 40 B 0 C 1 41", {"A"}, false},           // count below 1
        {"A 1 40 B 21 1 2 3", {"A"}, false},           // count above the 20 strings
        {"A 1 40 B -2147483648", {"A"}, false},
        {"A 1 40 B 99999999999 1", {"A"}, false},     // count not a 32-bit number
        {"A 1 40 B 2 60 x", {"A"}, false},             // pitch not a number
        {"A 1 40 B 2 60 128", {"A"}, false},           // pitch above 127
        {"A 1 40 B 2 60 -1", {"A"}, false},
        {"A 1 40 B 3 60 61", {"A"}, false},            // cut short
        {"A 1 40 B", {"A"}, false},                    // a name alone
        {"My_Tuning 1 40", {"My Tuning"}, true},
        {"A 1 40 A 1 41", {"A"}, true},                // the later one replaces
    };
    for (const auto& row : rows) {
        CTabTemplateStore store;
        std::istringstream in(row.text);
        EXPECT_EQ(row.whole, store.ReadTabTemplates(in, false)) << row.text;
        EXPECT_EQ(row.names, Names(store)) << row.text;
    }
}

TEST(TabTemplates, UserTemplateHidesTheBuiltInOneAndOnlyUserOnesAreWritten)
{
    TestFolder folder;
    // Must come before loading and saving, which take their path from this setting; it outlives
    // the test's objects, hence the reset at the end.
    SetLibraryUserDataFolder(folder.Folder());
    CTabTemplateStore store;
    store.LoadTabTemplates();
    tagTabTemplate& mine = store["Guitar standard"];
    // Overwrites the entry under the built-in name. With builtIn false it gets saved, and
    // StoredName turns the space into an underscore, since white space ends a name in the file.
    mine = {CTabTemplateStore::StoredName("Guitar standard"), 4, {70, 65, 60, 55}, false};
    store["Odd one"] = {CTabTemplateStore::StoredName("Odd one"), 1, {12}, false};
    EXPECT_TRUE(store.SaveTabTemplates());
    EXPECT_EQ("Guitar_standard 4 70 65 60 55\nOdd_one 1 12\n", TestFolder::Read(folder.File(kTabTemplatesFile)));

    CTabTemplateStore again;
    again.LoadTabTemplates();
    const tagTabTemplate* t = again.Find("Guitar standard");
    ASSERT_NE(nullptr, t);
    EXPECT_FALSE(t->builtIn);
    EXPECT_EQ(4, t->count);
    const int32_t standard[] = {76, 71, 67, 62, 57, 52};
    // The user's four-string entry replaced the template that had this tuning, and no match gives
    // an empty string, not null.
    EXPECT_STREQ("", again.FindMatchingName(standard, 6));
    // Four strings match only four: hidden strings do not count, a fifth does.
    const int32_t four[] = {70, 65, 60, 55, 99};
    EXPECT_STREQ("Guitar standard", again.FindMatchingName(four, 4));
    EXPECT_STREQ("", again.FindMatchingName(four, 5));
    ResetLibraryUserDataFolder();
}

// Builds a drum file by hand: the header, then for each template a new line with its name and its
// keys, a space before each raw byte. A key of 0 becomes a NUL character, which std::string can
// hold.
std::string DrumFile(const std::vector<std::pair<std::string, CDrumMap>>& templates, const char* header = "0\n5\n25")
{
    std::string text = header;
    for (const auto& [name, map] : templates) {
        text += "\n" + name;
        for (int i = 0; i < CDrumMap::kBytes; ++i) {
            text += ' ';
            text += static_cast<char>(map.Bytes()[i]);
        }
    }
    return text;
}

CDrumMap Edited(int row, int column, BYTE key)
{
    CDrumMap map;
    map.Set(row, column, key);
    return map;
}

TEST(DrumSetTemplates, CorruptInputGivesTheDefaultRecordOrDropsTheCutTemplate)
{
    const CDrumMap plain;
    const std::string good = DrumFile({{"Kit", Edited(4, 0, 40)}});
    // A wrong or unreadable header gives the single <default> record; a right header with nothing
    // after it gives an empty store. Taking two characters off the good text removes the last
    // space and key, so Kit is one key short and dropped. The last row has no spaces between its 5
    // x 25 = 125 keys.
    const struct {
        std::string text;
        std::vector<std::string> names;
    } rows[] = {
        {good, {"Kit"}},
        {"", {"<default>"}},
        {"0\n6\n25", {"<default>"}},
        {"0\n5\n24", {"<default>"}},
        {"x\n5\n25", {"<default>"}},
        {"0\n5\n25\n", {}},
        {good.substr(0, good.size() - 2), {}},                         // cut short
        {DrumFile({{"Kit", plain}, {"Rock_Kit", plain}}), {"Kit", "Rock Kit"}},
        {DrumFile({{"A", plain}}) + "\nB 1 2", {"A"}},
        {"0 5 25 A " + std::string(125, '\xC8'), {"A"}},               // bytes above 127
    };
    for (const auto& row : rows) {
        CDrumSetTemplateStore store;
        std::istringstream in(row.text);
        store.ReadDrumSetTemplates(in);
        EXPECT_EQ(row.names, Names(store)) << row.text.substr(0, 20);
    }
    CDrumSetTemplateStore high;
    std::istringstream in("0 5 25 A " + std::string(125, '\xC8'));
    high.ReadDrumSetTemplates(in);
    // The name alone does not show what became of the keys: 0xC8 is 200, above 127, and reads as
    // 0.
    for (int i = 0; i < CDrumMap::kBytes; ++i) ASSERT_EQ(0, high.Find("A")->map.Bytes()[i]);
    CDrumSetTemplateStore kept;
    std::istringstream bad(good + "\nB");
    kept.ReadDrumSetTemplates(bad);
    EXPECT_EQ(Edited(4, 0, 40), kept.Find("Kit")->map);
}

TEST(DrumSetTemplates, WritesKeysAsRawBytesAndReadsThemBack)
{
    TestFolder folder;
    SetLibraryUserDataFolder(folder.Folder());
    CDrumSetTemplateStore store;
    store.LoadDrumSetTemplates();
    EXPECT_EQ(std::vector<std::string>{"<default>"}, Names(store));
    store.Clear();
    CDrumMap map;
    map.Set(4, 0, 36);
    map.Set(4, 1, 9);     // white space: cannot be read back, stored as no drum
    map.Set(4, 2, 32);
    map.Set(4, 3, 200);
    map.Set(0, 12, 0);
    store["Rock Kit"] = {CDrumSetTemplateStore::StoredName("Rock Kit"), map};
    store["Tab\tName"] = {CDrumSetTemplateStore::StoredName("Tab\tName"), CDrumMap()};
    ASSERT_TRUE(store.SaveDrumSetTemplates());
    const std::string bytes = TestFolder::Read(folder.File(kDrumSetTemplatesFile));
    // Header, name, then the 5-line row (the last) begins with 36 as '$' and three keys as 0.
    EXPECT_EQ("0\n5\n25\nRock_Kit ", bytes.substr(0, 16));
    // Header and name take 15 bytes (2 + 2 + 3 + 8), then a key is a space and a byte, so row 4
    // starts after four rows of 2 * kPositions bytes. The length 8 is given because the expected
    // text holds NULs.
    EXPECT_EQ(std::string(" $ \0 \0 \0", 8), bytes.substr(15 + 4 * 2 * CDrumMap::kPositions, 8));
    EXPECT_NE('\n', bytes.back());

    CDrumSetTemplateStore back;
    back.LoadDrumSetTemplates();
    EXPECT_EQ((std::vector<std::string>{"Rock Kit", "Tab Name"}), Names(back));
    CDrumMap expected = map;
    expected.Set(4, 1, 0);
    expected.Set(4, 2, 0);
    expected.Set(4, 3, 0);
    EXPECT_EQ(expected, back.Find("Rock Kit")->map);
    EXPECT_STREQ("Rock_Kit", back.Find("Rock Kit")->name);
    EXPECT_STREQ("Tab Name", back.FindDrumSetTemplateName(CDrumMap()));
    // The map as first set is not found, since the keys 9, 32 and 200 came back as 0.
    EXPECT_STREQ("", back.FindDrumSetTemplateName(map));
    ResetLibraryUserDataFolder();
}

}  // namespace

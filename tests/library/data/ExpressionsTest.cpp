/*
 * Checks the reader for a text library of musical expressions and the lookups over it. An entry
 * line is text, a bar and a description; a line starting with @ names the language of the lines
 * after it, which is Italian until a header says otherwise. Parse feeds strings straight to the
 * reader, while the load tests go through real files. The lookups take the first match in file
 * order, so the order of the lines decides between equal texts.
 */
#include "library/data/Expressions.h"

#include "TestFolder.h"
#include "app/settings/Paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

CExpressionLibrary Parse(const std::string& text)
{
    std::istringstream in(text);
    CExpressionLibrary library;
    ReadExpressionLibrary(in, library);
    return library;
}

// The cases give the language as a number: 0 Italian, 1 German, 2 French, 3 English.
tagExpressionEntry Entry(int language, const char* text, const char* description)
{
    return tagExpressionEntry{language, CString(text), CString(description)};
}

TEST(Expressions, LinesParsedByTheirHeaders)
{
    const std::string longText(2000, 'x');
    // Headers match without regard to case, and an unknown one is passed over, so @spanish after
    // @german leaves German in force. Lines are trimmed before their length is judged: "  x|y  "
    // has seven characters but three once trimmed, too few for an entry. The first bar splits, so
    // "a|b|c d" gives "a" and "b|c d"; with no bar the whole line is the description.
    const struct {
        const char* name;
        std::string file;
        CExpressionLibrary expected;
    } cases[] = {
        {"no header is Italian", "adagio|Slow\nlento|Slow too\n", {Entry(0, "adagio", "Slow"), Entry(0, "lento", "Slow too")}},
        {"capital header", "@English\nSlow|Not fast\n", {Entry(3, "Slow", "Not fast")}},
        {"each language", "@german\nRuhig|Calm\n@FRENCH\nVif|Lively\n@italian\nvivo|Lively\n",
         {Entry(1, "Ruhig", "Calm"), Entry(2, "Vif", "Lively"), Entry(0, "vivo", "Lively")}},
        {"unknown header keeps the language", "@german\n@spanish\nRuhig|Calm\n", {Entry(1, "Ruhig", "Calm")}},
        {"short lines skipped", "ab\nabc\n  x|y  \nabcd|e\n", {Entry(0, "abcd", "e")}},
        {"no bar: empty text", "just a definition\n", {Entry(0, "", "just a definition")}},
        {"first bar splits", "a|b|c d\n", {Entry(0, "a", "b|c d")}},
        {"trimmed, CRLF", "\t dolce|Sweetly \r\n", {Entry(0, "dolce", "Sweetly")}},
        {"last line without newline", "@english\nSlow|Not fast", {Entry(3, "Slow", "Not fast")}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Parse(c.file));
    }
}

// A line longer than 1023 characters counts with its first 1023; the rest of it is skipped, not
// read as lines of their own.
TEST(Expressions, LongLineKeepsItsFirst1023Characters)
{
    // "long|" takes 5 of the 1023 characters, which leaves room for 1018 of the 2000 x, and
    // "|tail" lies past the cut.
    const std::string line = "long|" + std::string(2000, 'x') + "|tail";
    const CExpressionLibrary library = Parse(line + "\nnext|entry\n");
    // If the rest of the long line were read as a line of its own, there would be a third entry.
    ASSERT_EQ(2u, library.size());
    EXPECT_EQ(CString("long"), library[0].text);
    EXPECT_EQ(std::string(1023 - 5, 'x'), library[0].description.str());
    EXPECT_EQ(Entry(0, "next", "entry"), library[1]);
}

TEST(Expressions, CorruptInputReadsWhatItCanAndEnds)
{
    // The lengths given to std::string matter, because a string made from a plain literal ends at
    // the first NUL. In the first case "dolce|" takes 6 bytes, "Sweet" 5, the NUL 1 and "ly" with
    // its newline 3, which makes 15.
    const struct {
        const char* name;
        std::string file;
        size_t entries;
    } cases[] = {
        {"NUL ends a line", std::string("dolce|Sweet\0ly\n", 15), 1},
        {"only NULs", std::string(100, '\0'), 0},
        {"only bars", "||||\n|||||||\n", 2},
        {"header alone", "@\n@@@@@\n@german\n", 0},
        {"bytes above 127", "\xFF\xFE\xFD\xFC|\x80\x81\n", 1},
        {"carriage returns only", std::string(5000, '\r'), 0},
        {"one endless line", std::string(100000, 'a'), 1},
        {"many blank lines", std::string(100000, '\n'), 0},
    };
    // Four bars are enough for an entry: the first one splits, leaving an empty text and the
    // description "|||".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CExpressionLibrary library = Parse(c.file);
        EXPECT_EQ(c.entries, library.size());
        for (const tagExpressionEntry& entry : library) {
            EXPECT_GE(entry.language, 0);
            EXPECT_LT(entry.language, kExpressionLanguageCount);
            // The limit can be reached exactly, since a line with no bar goes into the description
            // whole, as the endless line of a's does.
            EXPECT_LE(entry.text.GetLength() + entry.description.GetLength(), static_cast<int>(kMaxExpressionLine));
        }
    }
    EXPECT_EQ(CString("Sweet"), Parse(cases[0].file)[0].description);
}

TEST(Expressions, LookupsFindTheFirstEntryIgnoringCase)
{
    // "Grave" stands under Italian and again under French with another description, so the lookups
    // show which of the two they met first.
    const CExpressionLibrary library =
        Parse("Grave|Solemn\n@german\nRuhig|Calm\n@french\ngrave|Serious\nVif|Lively\nAnim\xE9|Animated\n");
    EXPECT_EQ(EXPR_GERMAN, FindExpressionLanguage(library, "RUHIG"));
    EXPECT_EQ(EXPR_FRENCH, FindExpressionLanguage(library, "vif"));
    // 0xC9 has to match the 0xE9 in the entry, so ignoring case must cover letters above 127 and
    // not just ASCII.
    EXPECT_EQ(EXPR_FRENCH, FindExpressionLanguage(library, "ANIM\xC9"));  // Windows-1252 capital E acute
    EXPECT_EQ(EXPR_ITALIAN, FindExpressionLanguage(library, "grave"));    // the first in file order
    // A text that isn't found gives Italian too, so the language alone doesn't tell a match from a
    // miss.
    EXPECT_EQ(EXPR_ITALIAN, FindExpressionLanguage(library, "unknown"));
    EXPECT_EQ(CString("Solemn"), FindExpressionDescription(library, "GRAVE"));
    EXPECT_EQ(CString("Calm"), FindExpressionDescription(library, "ruhig"));
    // The whole text has to match. The beginning of "Ruhig" isn't enough, and a miss gives an
    // empty string.
    EXPECT_EQ(CString(), FindExpressionDescription(library, "Ruhi"));
}

TEST(Expressions, LoadAppendsAndTellsWhetherTheFileOpened)
{
    TestFolder folder;
    CExpressionLibrary library;
    // One library goes through all the steps. The failed loads and the empty file must add
    // nothing, or the comparison at the end finds more than two entries.
    EXPECT_FALSE(LoadExpressionLibrary(folder.File("missing.dat"), library));
    EXPECT_FALSE(LoadExpressionLibrary(CString(), library));
    EXPECT_TRUE(library.empty());
    TestFolder::Write(folder.File("empty.dat"), "");
    // The result tells whether the file could be opened; a file with nothing in it counts as
    // success.
    EXPECT_TRUE(LoadExpressionLibrary(folder.File("empty.dat"), library));
    TestFolder::Write(folder.File("one.dat"), "@english\r\nSlow|Not fast\r\n");
    EXPECT_TRUE(LoadExpressionLibrary(folder.File("one.dat"), library));
    // Loading the same file again adds its entries a second time; nothing is replaced or merged.
    EXPECT_TRUE(LoadExpressionLibrary(folder.File("one.dat"), library));
    EXPECT_EQ((CExpressionLibrary{Entry(3, "Slow", "Not fast"), Entry(3, "Slow", "Not fast")}), library);
}

// The shipped file: at least 40 entries of each language, every one with a text and a
// description, Windows-1252 letters kept.
TEST(Expressions, ShippedFileHoldsFourLanguages)
{
    CExpressionLibrary library;
    ASSERT_TRUE(LoadExpressionLibrary(GetProgramFilePath(kExpressionLibraryFile), library));
    int counts[kExpressionLanguageCount] = {};
    for (const tagExpressionEntry& entry : library) {
        // The language can serve as an index because the reader gives numbers from 0 to
        // kExpressionLanguageCount - 1.
        ++counts[entry.language];
        EXPECT_FALSE(entry.text.IsEmpty()) << entry.description.GetString();
        EXPECT_FALSE(entry.description.IsEmpty()) << entry.text.GetString();
    }
    for (int language = 0; language < kExpressionLanguageCount; ++language) EXPECT_GE(counts[language], 40) << language;
    EXPECT_EQ(EXPR_ITALIAN, FindExpressionLanguage(library, "Allegro"));
    // 0xDF is the sharp s. The literal is split because the e of "end" would be read as part of
    // the hex escape.
    EXPECT_EQ(EXPR_GERMAN, FindExpressionLanguage(library, "Flie\xDF" "end"));
    EXPECT_EQ(EXPR_FRENCH, FindExpressionLanguage(library, "Tr\xE8s lent"));
    EXPECT_EQ(EXPR_ENGLISH, FindExpressionLanguage(library, "Gently"));
    EXPECT_EQ(CString("At a walking pace"), FindExpressionDescription(library, "andante"));
}

}  // namespace

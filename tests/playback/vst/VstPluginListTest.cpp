// The plug-in list as the setting holds it and as another program gives it, well formed or not.
#include "playback/vst/VstPluginGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Only a line feed completes an entry: "/a.so\n/b.so" yields "/a.so" alone, and the unfinished
// rest is dropped. Whatever else a finished line holds is kept as it is, even a carriage return, a
// zero byte or nothing at all.
TEST(VstPluginList, SettingEntriesAreTheLinesEndedByALineFeed) {
    struct Row {
        const char* what;
        std::string text;
        Lines entries;
    };
    const Row rows[] = {
        {"empty", "", {}},
        {"one path without its line feed", "/a.so", {}},
        {"one path", "/a.so\n", {"/a.so"}},
        {"two paths, the last without its line feed", "/a.so\n/b.so", {"/a.so"}},
        {"an empty line is an entry", "/a.so\n\n/b.so\n", {"/a.so", "", "/b.so"}},
        {"only line feeds", "\n\n", {"", ""}},
        {"carriage returns are kept", "/a.so\r\n", {"/a.so\r"}},
        {"a zero byte inside", std::string("/a\0b.so\n", 8), {std::string("/a\0b.so", 7)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ParseVstPluginList(row.text), row.entries);
    }
}

// Here an unfinished last line counts, and each line is cut at its first zero byte, loses its
// trailing carriage return and is dropped if empty. "/a.so\0junk\n/b.so" becomes "/a.so\n/b.so\n",
// a form in which ParseVstPluginList finds both entries.
TEST(VstPluginList, AnotherProgramsTextBecomesLineFedEntries) {
    struct Row {
        const char* what;
        std::string text;
        std::string list;
    };
    const Row rows[] = {
        {"empty", "", ""},
        {"one path without a line feed", "/a.so", "/a.so\n"},
        {"one path with its line feed", "/a.so\n", "/a.so\n"},
        {"two paths, the last without a line feed", "/a.so\n/b.so", "/a.so\n/b.so\n"},
        {"Windows line ends", "/a.so\r\n/b.so\r", "/a.so\n/b.so\n"},
        {"empty lines are dropped", "\n\n/a.so\n\n", "/a.so\n"},
        {"only line feeds and carriage returns", "\r\n\n\r", ""},
        {"a zero byte ends the line", std::string("/a.so\0junk\n/b.so", 16), "/a.so\n/b.so\n"},
        {"a line of a zero byte", std::string("\0\n/b.so", 7), "/b.so\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string list = VstPluginListFromText(row.text);
        EXPECT_EQ(list, row.list);
        // A list already in the setting's form must pass through unchanged, so converting twice
        // gives the same as converting once.
        EXPECT_EQ(VstPluginListFromText(list), list);
    }
}

}  // namespace

/*
 * Checks the path-splitting helpers, the folders the program works in and the conversion between
 * length units. The splitting and unit checks are tables of plain calls, while the folder checks
 * steer the functions through environment variables. Those belong to the whole process, so such a
 * test saves the old values, sets its own, calls the functions and restores what it saved at its
 * end. The last test also creates folders on disk, below the test output directory.
 */
#include "app/settings/Paths.h"

#include "platform/core/Path.h"
#include "platform/core/Resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The split falls at the last separator of either kind, and withSeparator keeps the very character
// found there: "/home/u\\x.qsn" gives "/home/u\\", not a slash. A name without a separator has no
// folder part in either mode.
TEST(PathsTest, FolderOfPath)
{
    struct Case {
        const char* path;
        bool withSeparator;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", false, "C:\\a"},
        {"C:\\a\\b.txt", true, "C:\\a\\"},
        {"b.txt", false, ""},
        {"b.txt", true, ""},
        {"\\b.txt", true, ""},            // the folder part would be empty
        {"/home/u/x.qsn", false, "/home/u"},  // native paths split as well
        {"/home/u\\x.qsn", true, "/home/u\\"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFolderOfPath(c.path, c.withSeparator), c.expected);
    }
}

TEST(PathsTest, FileNameOfPath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\a/b\\c.txt", "c.txt"}, {"dir/file", "file"}, {"plain", "plain"}, {"dir\\", ""}, {"", ""}};
    for (const auto& [path, expected] : cases) EXPECT_EQ(GetFileNameOfPath(path), expected) << path;
}

TEST(PathsTest, ProgramFolderIsTheResourceFolder)
{
    const CString folder = GetProgramFolder();
    EXPECT_EQ(folder, CString(GetResourceDir() + "/"));
    EXPECT_EQ(GetProgramFilePath("SysTempl.dat"), folder + "SysTempl.dat");
}

TEST(PathsTest, UserDataFolderIsUnderTheHomeAndNeverTheRoot)
{
    // Copied into a string because a later setenv or unsetenv may invalidate the pointer that
    // getenv returned.
    const std::string old = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(GetUserDataPath("x.dat"), "/home/u/Kantorel/x.dat");
    // A missing home variable (and the Windows ones, which are never set here) must not put the
    // folder at the root.
    unsetenv("HOME");
    setenv("HOMEDRIVE", "C:", 1);
    unsetenv("HOMEPATH");
    const CString path = GetUserDataPath("x.dat");
    EXPECT_NE(path, "/Kantorel/x.dat");
    EXPECT_NE(path, "C:\\Kantorel\\x.dat");
    // The suffix is 15 characters long, so a length above 15 proves that some folder stands before
    // it, whichever fallback was chosen.
    EXPECT_EQ(path.Right(15), "/Kantorel/x.dat");
    EXPECT_GT(path.GetLength(), 15);
    unsetenv("HOMEDRIVE");
    setenv("HOME", old.c_str(), 1);
}

TEST(PathsTest, ConvertUnits)
{
    struct Case {
        double value;
        int from, to, resolution;
        double expected;
    };
    // The resolution counts dots per unit of the length on the other side: 500 dots at 1000 per
    // metre are 0.5 m, and 300 dots at 300 per inch are 1 inch. Equal units return the value
    // unchanged, and a unit number outside the known ones gives 0.
    const Case cases[] = {
        {1, UNIT_INCHES, UNIT_METRES, 0, 0.0254},
        {500, UNIT_DOTS, UNIT_METRES, 1000, 0.5},
        {300, UNIT_DOTS, UNIT_INCHES, 300, 1.0},
        {2, UNIT_INCHES, UNIT_DOTS, 300, 600},
        {0.0254, UNIT_METRES, UNIT_INCHES, 0, 1.0},
        {0.5, UNIT_METRES, UNIT_DOTS, 1000, 500},
        {7, UNIT_METRES, UNIT_METRES, 0, 7},
        {7, 3, UNIT_DOTS, 100, 0},
        {7, UNIT_DOTS, UNIT_INCHES, 0, 0},  // no resolution: no division by zero
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ConvertUnits(c.value, c.from, c.to, c.resolution), c.expected, 1e-12) << c.from << "->" << c.to;
}

}  // namespace

namespace {

TEST(PathsTest, DocumentsAndTempFoldersAreCreatedPerUser)
{
    const std::string base = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/app_settings/home";
    const std::string old = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("HOME", base.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/.config").c_str(), 1);
    setenv("TMPDIR", base.c_str(), 1);
    // The expected folder is derived from HOME, so a documents folder set on the machine must not
    // take part.
    unsetenv("XDG_DOCUMENTS_DIR");
    const CString docs = GetDocumentsFolder();
    EXPECT_EQ(docs, CString(base + "/Documents/"));
    EXPECT_TRUE(PathIsFolder(docs));
    const CString temp = GetTempFolder();
    // "/kantorel-" has 10 characters; what follows this prefix is left open.
    EXPECT_EQ(temp.Left(static_cast<int>(base.size()) + 10), CString(base + "/kantorel-"));
    EXPECT_EQ(temp.Right(1), "/");
    EXPECT_TRUE(PathIsFolder(temp));
    EXPECT_TRUE(CreateUserDataFolder());
    EXPECT_TRUE(PathIsFolder(GetUserDataFolder()));
    setenv("HOME", old.c_str(), 1);
    oldConfig.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    oldTmp.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", oldTmp.c_str(), 1);
}

}  // namespace

/*
 * Checks what registering a file type writes below HKEY_CLASSES_ROOT, how a document string is
 * split into parts, and how a resource block loads its data. The registration tests pass a
 * newline-separated string to RegisterShellFileTypeFromDocString and read the keys back through
 * Default. They share the registry, which the fixture empties around each test.
 */
#include "app/settings/ResourceBlock.h"
#include "app/settings/ShellRegistration.h"

#include "platform/sys/Registry.h"
#include "TestConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

class ShellRegistrationTest : public ConfigFolderTest {};

// Reads the unnamed value of a key. A failed read gives "<missing>", which keeps an absent key
// apart from one that holds an empty text.
std::string Default(const std::string& key)
{
    std::string v;
    return RegGetString(HKEY_CLASSES_ROOT, key, "", v) ? v : "<missing>";
}

TEST_F(ShellRegistrationTest, WritesTypeIconCommandAndExtension)
{
    // Counted from 0, part 4 is the extension .qsn, part 5 the type id qsnfile and part 6 the type
    // name.
    const CString doc = "\nScore\nScore\nScores (*.qsn)\n.qsn\nqsnfile\nQuillon Stave Nexus";
    RegisterShellFileTypeFromDocString(doc, "/opt/k/kantorel4", 1, nullptr);
    EXPECT_EQ(Default("qsnfile"), "Quillon Stave Nexus");
    EXPECT_EQ(Default("qsnfile\\DefaultIcon"), "/opt/k/kantorel4,1");
    EXPECT_EQ(Default("qsnfile\\shell\\open\\command"), "/opt/k/kantorel4 \"%1\"");
    EXPECT_EQ(Default(".qsn"), "qsnfile");
    std::vector<std::string> subs;
    // With nullptr as the last argument, .qsn gets its default value but no ShellNew key below it.
    RegListSubKeys(HKEY_CLASSES_ROOT, ".qsn", subs);
    EXPECT_TRUE(subs.empty());
}

TEST_F(ShellRegistrationTest, AProgramPathWithBlanksIsQuotedInTheCommand)
{
    const CString doc = "\nScore\nScore\nScores (*.qsn)\n.qsn\nqsnfile\nQuillon Stave Nexus";
    RegisterShellFileTypeFromDocString(doc, "/opt/my apps/kantorel4", 1, nullptr);
    // The blank in the path would split the command line, so the program is quoted here; the icon
    // value keeps the bare path.
    EXPECT_EQ(Default("qsnfile\\shell\\open\\command"), "\"/opt/my apps/kantorel4\" \"%1\"");
    EXPECT_EQ(Default("qsnfile\\DefaultIcon"), "/opt/my apps/kantorel4,1");
}

TEST_F(ShellRegistrationTest, OptionalPartsAndShellNew)
{
    // The string ends at part 5, so the type name is absent and the type id stands in for it.
    RegisterShellFileTypeFromDocString("a\nb\nc\nd\n.x\nxfile", "/p", 2, "");
    EXPECT_EQ(Default("xfile"), "xfile");  // no type name: the type id
    std::string v;
    EXPECT_TRUE(RegGetString(HKEY_CLASSES_ROOT, ".x\\ShellNew", "NullFile", v));
    RegisterShellFileTypeFromDocString("a\nb\nc\nd\n.y\nyfile\nY", "/p", 2, "new.y");
    EXPECT_TRUE(RegGetString(HKEY_CLASSES_ROOT, ".y\\ShellNew", "FileName", v));
    EXPECT_EQ(v, "new.y");
    // No type id: nothing is written.
    RegisterShellFileTypeFromDocString("a\nb\nc\nd\n.z", "/p", 2, nullptr);
    EXPECT_EQ(Default(".z"), "<missing>");
    // No extension: the type is written, no extension key.
    RegisterShellFileTypeFromDocString("a\nb\nc\nd\n\nwfile\nW", "/p", 2, nullptr);
    EXPECT_EQ(Default("wfile"), "W");
}

TEST(DocStringTest, Parts)
{
    EXPECT_EQ(GetDocStringPart("a\nb\nc", 0), "a");
    EXPECT_EQ(GetDocStringPart("a\nb\nc", 2), "c");
    EXPECT_EQ(GetDocStringPart("a\nb\nc", 3), "");
    EXPECT_EQ(GetDocStringPart("", 1), "");
}

// The order of the loads matters: the last one fails after a good one, which shows that a failure
// drops the old data and zeroes the caller's buffer.
TEST(ResourceBlockTest, LoadsCopiesAndFrees)
{
    const std::filesystem::path dir = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "app_settings" / "module";
    std::filesystem::create_directories(dir / "rcdata");
    std::ofstream(dir / "rcdata" / "4711.bin", std::ios::binary) << "Scores|*.qsn||";
    const CString folder(dir.string());
    CResourceBlock block;
    EXPECT_FALSE(block.Free());
    char small[6];
    EXPECT_EQ(block.Load(4711, small, sizeof small, &folder), 14u);
    EXPECT_EQ(std::string(small, 6), "Scores");
    ASSERT_TRUE(block.IsLoaded());
    EXPECT_EQ(block.GetSize(), 14u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()), 14), "Scores|*.qsn||");
    char big[20];
    std::memset(big, 'x', sizeof big);
    EXPECT_EQ(block.Load(4711, big, sizeof big, &folder), 14u);
    EXPECT_EQ(big[14], 0);  // the rest of the buffer is zeroed
    EXPECT_EQ(block.Load(4712, big, sizeof big, &folder), 0u);
    EXPECT_FALSE(block.IsLoaded());
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(block.GetData(), nullptr);
}

}  // namespace

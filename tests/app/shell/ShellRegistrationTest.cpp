/*
 * Registers file types from document strings and reads the resulting keys back from
 * HKEY_CLASSES_ROOT: the type's name, icon and open command, and the link from the extension to
 * the type. Default does the reading, and the fixture's fresh registry keeps one test's keys out
 * of the next.
 */
#include "app/shell/ShellRegistration.h"

#include "platform/sys/Registry.h"
#include "app/settings/TestConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The base class reloads the registry from an empty folder before each test, so a "<missing>"
// result cannot be hidden by keys from another test.
class ShellRegistrationTest : public ConfigFolderTest {};

std::string Default(const std::string& key)
{
    std::string v;
    return RegGetString(HKEY_CLASSES_ROOT, key, "", v) ? v : "<missing>";
}

TEST_F(ShellRegistrationTest, WritesTypeIconCommandAndExtension)
{
    const CString doc = "\nScore\nScore\nScores (*.qsn)\n.qsn\nqsnfile\nQuillon Stave Nexus";
    // The number 1 is the icon index; it ends up behind the comma in DefaultIcon.
    RegisterShellFileTypeFromDocString(doc, "/opt/k/kantorel4", 1, nullptr);
    EXPECT_EQ(Default("qsnfile"), "Quillon Stave Nexus");
    EXPECT_EQ(Default("qsnfile\\DefaultIcon"), "/opt/k/kantorel4,1");
    // The "%1" is quoted even when the program path is not, so a document path with blanks stays
    // one argument.
    EXPECT_EQ(Default("qsnfile\\shell\\open\\command"), "/opt/k/kantorel4 \"%1\"");
    EXPECT_EQ(Default(".qsn"), "qsnfile");
    std::vector<std::string> subs;
    RegListSubKeys(HKEY_CLASSES_ROOT, ".qsn", subs);
    EXPECT_TRUE(subs.empty());
}

TEST_F(ShellRegistrationTest, AProgramPathWithBlanksIsQuotedInTheCommand)
{
    const CString doc = "\nScore\nScore\nScores (*.qsn)\n.qsn\nqsnfile\nQuillon Stave Nexus";
    RegisterShellFileTypeFromDocString(doc, "/opt/my apps/kantorel4", 1, nullptr);
    EXPECT_EQ(Default("qsnfile\\shell\\open\\command"), "\"/opt/my apps/kantorel4\" \"%1\"");
    EXPECT_EQ(Default("qsnfile\\DefaultIcon"), "/opt/my apps/kantorel4,1");
}

TEST_F(ShellRegistrationTest, OptionalPartsAndShellNew)
{
    RegisterShellFileTypeFromDocString("a\nb\nc\nd\n.x\nxfile", "/p", 2, "");
    EXPECT_EQ(Default("xfile"), "xfile");  // no type name: the type id
    std::string v;
    EXPECT_TRUE(RegGetString(HKEY_CLASSES_ROOT, ".x\\ShellNew", "NullFile", v));
    // A file name as the last argument is stored as FileName in the extension's ShellNew key.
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
    // An index behind the last part gives an empty text, which is how callers see that an optional
    // part is absent.
    EXPECT_EQ(GetDocStringPart("a\nb\nc", 3), "");
    EXPECT_EQ(GetDocStringPart("", 1), "");
}

}  // namespace

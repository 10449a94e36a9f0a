/*
 * Checks how a display is chosen, how keysyms become Windows-1252 characters and virtual keys, how
 * text converts to and from Latin-1, and how a dropped URI list becomes local paths. Most tests
 * walk a table and print the input of a failing row. The URI test writes real files first, because
 * DroppedFiles returns only paths that exist.
 */
#include "platform/display/DisplayChoice.h"
#include "platform/display/X11Text.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

using namespace display::x11text;

// An empty DISPLAY counts as unset, and an unknown override such as "bogus" does not keep ":1"
// from giving X11.
TEST(DisplayChoice, DisplayVariableChoosesX11AndTheOverrideWins)
{
    struct Case {
        const char* forced;
        const char* display;
        display::DisplayKind want;
    } cases[] = {
        {nullptr, nullptr, display::DisplayKind::Headless}, {nullptr, "", display::DisplayKind::Headless},
        {nullptr, ":0", display::DisplayKind::X11},         {"headless", ":0", display::DisplayKind::Headless},
        {"x11", nullptr, display::DisplayKind::X11},        {"bogus", ":1", display::DisplayKind::X11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, display::ChooseDisplay(c.forced, c.display))
            << (c.forced ? c.forced : "-") << " " << (c.display ? c.display : "-");
}

TEST(DisplayChoiceDeathTest, UnreachableDisplayEndsWithAMessage)
{
    // The threadsafe style starts the test binary afresh for the child, so threads already running
    // in the parent cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The setenv calls take effect only in the child process, so later tests keep their
    // environment.
    EXPECT_EXIT(
        {
            setenv("KANTOREL_DISPLAY", "x11", 1);
            setenv("DISPLAY", "unreachable.invalid:77", 1);
            display::OpenDisplayOrExit();
        },
        testing::ExitedWithCode(1), "Cannot open the X display \"unreachable.invalid:77\"");
}

// Keysyms above 0x1000000 carry a Unicode code point, so XK_EuroSign and 0x1000000 + 0x20AC must
// both end at 0x80.
TEST(X11Text, KeysymsGiveWindows1252CharactersOrNone)
{
    struct Case {
        unsigned long keysym;
        int want;
    } cases[] = {
        {XK_a, 'a'},          {XK_A, 'A'},           {XK_eacute, 0xE9}, {XK_EuroSign, 0x80},
        {0x1000000 + 0x0153, 0x9C},  // oe ligature: in Windows-1252 above 0x80
        {0x1000000 + 0x0416, -1},    // Cyrillic Zhe: not in Windows-1252
        {XK_Return, '\r'},    {XK_KP_5, '5'},        {XK_F1, -1},       {XK_Shift_L, -1},
        {XK_yen, 0xA5},       {0x1000000 + 0x20AC, 0x80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, KeysymToCp1252(c.keysym)) << std::hex << c.keysym;
}

// Letters give the uppercase code, and 0 means no virtual key: XK_eacute has a character but no
// key here.
TEST(X11Text, KeysymsGiveVirtualKeys)
{
    struct Case {
        unsigned long keysym;
        UINT want;
    } cases[] = {
        {XK_a, 'A'},       {XK_7, '7'},      {XK_F12, 0x7B},   {XK_Control_R, 0x11}, {XK_KP_3, 0x63},
        {XK_Left, 0x25},   {XK_comma, 0xBC}, {XK_Delete, 0x2E}, {XK_eacute, 0},      {XK_Caps_Lock, 0x14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, KeysymToVk(c.keysym)) << std::hex << c.keysym;
}

// The two sets agree from 0xA0 to 0xFF, so 0xE9 passes unchanged both ways; they differ in 0x80 to
// 0x9F.
TEST(X11Text, Latin1ConversionKeepsWhatItCanAndMarksTheRest)
{
    EXPECT_EQ("caf\xE9 ?", Cp1252ToLatin1("caf\xE9 \x80"));   // the euro sign has no Latin-1 byte
    EXPECT_EQ("caf\xE9", Latin1ToCp1252("caf\xE9"));
}

TEST(X11Text, PercentDecodingRejectsBrokenEscapes)
{
    struct Case {
        // A view carries its length; a plain literal would end at the NUL and pass as "/a".
        std::string_view in;
        bool ok;
        const char* out;
    } cases[] = {
        {"/a%20b", true, "/a b"}, {"/%C3%A9", true, "/\xC3\xA9"}, {"/x%2", false, ""},
        {"/x%", false, ""},       {"/%zz", false, ""},            {"/%00", false, ""},
        {std::string_view("/a\0b", 4), false, ""},   // a NUL byte as it stands
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(c.ok, PercentDecode(c.in, &out)) << c.in;
        // After a failure the content of out is left open.
        if (c.ok) {
            EXPECT_EQ(c.out, out) << c.in;
        }
    }
}

TEST(X11Text, UriListGivesOnlyExistingLocalPaths)
{
    namespace fs = std::filesystem;
    // The space in the directory name makes every path depend on %20 being decoded.
    fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "uri list";
    fs::create_directories(dir);
    std::ofstream(dir / "caf\xC3\xA9.kps") << "x";
    std::ofstream(dir / "\xD0\x96.kps") << "x";  // a name Windows-1252 cannot hold
    std::string d = dir.string();
    std::string encoded;
    for (char c : d)
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    std::string list = "# a comment\r\n"
                       "file://" + encoded + "/caf%C3%A9.kps\r\n"
                       "file://localhost" + encoded + "/caf%c3%a9.kps\r\n"
                       "file://otherhost" + encoded + "/caf%C3%A9.kps\r\n"
                       "file://" + encoded + "/missing.kps\r\n"
                       "file://" + encoded + "/%D0%96.kps\r\n"
                       "http://example.invalid/x\r\n"
                       "file://" + encoded + "/caf%C3%A9.kps%\n"
                       "file://" + encoded + "/caf%C3%A9.kps";  // no final line end
    // Three entries survive: the empty host, localhost with lowercase hex digits, and the last
    // line without a line end.
    std::vector<CString> files = DroppedFiles(list);
    ASSERT_EQ(3u, files.size());
    // The UTF-8 bytes C3 A9 on disk come back as the single Windows-1252 byte E9.
    EXPECT_STREQ((d + "/caf\xE9.kps").c_str(), files[0].GetString());
    EXPECT_STREQ(files[0].GetString(), files[1].GetString());
    EXPECT_STREQ(files[0].GetString(), files[2].GetString());
    // Blank lines give no entries, even ten bytes past kMaxTransfer.
    EXPECT_TRUE(DroppedFiles(std::string(kMaxTransfer + 10, '\n')).empty());
}

}  // namespace

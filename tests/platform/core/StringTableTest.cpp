/*
 * Exercises the path from string table text to what a user sees: table lines are parsed into ids,
 * names and texts, looked up through the shared table, and shown by message boxes. Parser tests
 * fill a local table, while the tests of shipped strings read the process-wide instance. The
 * message box service is also shared and keeps scripted answers and shown boxes between calls, so
 * its fixture clears both around each test. Path splitting and joining are checked at the end,
 * independently of the tables.
 */
#include "platform/core/MessageBox.h"
#include "platform/core/Path.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "res/strings/StringIdTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

TEST(StringTable, ParsesEscapesAndConvertsToWindows1252)
{
    CStringTable t;
    // The input mixes LF and CRLF line ends. In entry 10 the UTF-8 pair C3 A9 becomes the single
    // byte E9, while the escape \x80 yields the byte 0x80 itself.
    t.Parse("# comment\n\n"
            "35 \"Incorrect file version\"\n"
            "77 \"Invalid image associations.\\nChoose \\\"Associate Image Files\\\" \\\"View\\\" menu.\"\n"
            "10 \"caf\xC3\xA9 \\x80\\t\\\\\"\r\n",
            "test.str");
    EXPECT_TRUE(t.Errors().empty());
    ASSERT_NE(t.Find(35), nullptr);
    EXPECT_STREQ(*t.Find(35), "Incorrect file version");
    EXPECT_STREQ(*t.Find(77), "Invalid image associations.\nChoose \"Associate Image Files\" \"View\" menu.");
    EXPECT_STREQ(*t.Find(10), "caf\xE9 \x80\t\\");
    EXPECT_EQ(t.Find(11), nullptr);
}

TEST(StringTable, BadLinesAndDuplicatesAreReported)
{
    CStringTable t;
    // Six lines are errors: the id x, the missing closing quote, the \q escape, the text after the
    // closing quote, the id beyond 32 bits, and \x4 with one hex digit. The second entry for id 1
    // counts as a duplicate, not an error, so only "one" is stored.
    t.Parse("1 \"one\"\n1 \"again\"\nx \"bad id\"\n2 \"unterminated\n3 \"bad \\q escape\"\n4 \"trailing\" junk\n"
            "99999999999 \"too big\"\n5 \"\\x4\"\n",
            "t.str");
    EXPECT_STREQ(*t.Find(1), "one");
    EXPECT_EQ(t.Duplicates().size(), 1u);
    EXPECT_EQ(t.Errors().size(), 6u);
    EXPECT_EQ(t.Size(), 1u);
}

TEST(StringTable, AFolderSkipsTablesTooLargeOrNotReadable)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("strtab-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "a.str") << "1 \"one\"\n";
    // Larger than any table may be, without taking the disk space.
    std::ofstream(dir / "b.str") << "2 \"two\"\n";
    // The valid entry for id 2 stays at the head of the enlarged file, so a failed lookup of 2
    // shows that the file is skipped whole, not read up to a limit.
    fs::resize_file(dir / "b.str", 2u << 20);
    // Not readable by its owner either (unless the tests run as root, who reads it anyway).
    std::ofstream(dir / "c.str") << "3 \"three\"\n";
    fs::permissions(dir / "c.str", fs::perms::none);
    const bool root = geteuid() == 0;
    CStringTable t;
    // Loading still succeeds when some files are rejected; those are reported through Errors() by
    // bare file name, without a line number.
    EXPECT_TRUE(t.LoadFolder(dir.string()));
    EXPECT_STREQ(*t.Find(1), "one");
    EXPECT_EQ(t.Find(2), nullptr);
    std::vector<std::string> errors = {"b.str"};
    if (!root) errors.push_back("c.str");
    EXPECT_EQ(t.Errors(), errors);
    EXPECT_EQ(t.Find(3) != nullptr, root);
    fs::remove_all(dir);
}

TEST(StringTable, ShippedTablesParseCleanly)
{
    const CStringTable& t = CStringTable::Instance();
    for (const auto& e : t.Errors()) ADD_FAILURE() << "unparsable line " << e;
    for (const auto& d : t.Duplicates()) ADD_FAILURE() << "duplicate id " << d;
    EXPECT_EQ(LoadStringText(AFX_IDS_APP_TITLE), CString("Kantorel Player"));
    EXPECT_EQ(LoadStringText(IDS_MAKER_NAME), CString("Brevandt"));
    // Starts non-empty so that the check below proves a failed load clears the old text.
    CString missing("x");
    EXPECT_FALSE(missing.LoadString(0xFFFFFFF0u));
    EXPECT_TRUE(missing.IsEmpty());
}

TEST(StringTable, NameColumn)
{
    // Each line parsed alone: whether it is an entry, and the id and text of its name.
    struct Case { const char* line; bool ok; const char* name; UINT id; const char* text; };
    // A name starts with a letter or underscore and needs white space on both sides. The fourth
    // row has none: its IDS_IN_TEXT stands inside the quotes and stays part of the text.
    const Case cases[] = {
        {"162 IDS_FILE_CORRUPTED \"File corrupted\"", true, "IDS_FILE_CORRUPTED", 162, "File corrupted"},
        {"57344\tAFX_IDS_APP_TITLE\t\"x\"", true, "AFX_IDS_APP_TITLE", 57344, "x"},
        {"  7 _lower_2 \"\"  ", true, "_lower_2", 7, ""},
        {"8 \"IDS_IN_TEXT \\\"q\\\"\"", true, nullptr, 8, "IDS_IN_TEXT \"q\""},  // no name: still read
        {"9 IDS_X\"glued\"", false, nullptr, 0, nullptr},
        {"9IDS_X \"glued to id\"", false, nullptr, 0, nullptr},
        {"9 IDS-X \"dash\"", false, nullptr, 0, nullptr},
        {"9 2IDS \"digit first\"", false, nullptr, 0, nullptr},
        {"9 IDS_X IDS_Y \"two names\"", false, nullptr, 0, nullptr},
        {"9 IDS_X", false, nullptr, 0, nullptr},
        {"IDS_X 9 \"name first\"", false, nullptr, 0, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh table for each line, so that the error count and size belong to that line alone.
        CStringTable t;
        t.Parse(c.line, "n.str");
        EXPECT_EQ(t.Errors().size(), c.ok ? 0u : 1u) << c.line;
        if (!c.ok) {
            EXPECT_EQ(t.Size(), 0u) << c.line;
            EXPECT_EQ(t.FindId("IDS_X"), nullptr) << c.line;
            continue;
        }
        ASSERT_NE(t.Find(c.id), nullptr) << c.line;
        EXPECT_STREQ(*t.Find(c.id), c.text) << c.line;
        if (c.name) {
            ASSERT_NE(t.FindId(c.name), nullptr) << c.line;
            EXPECT_EQ(*t.FindId(c.name), c.id) << c.line;
        }
    }
}

TEST(StringTable, DuplicateNamesAndIdsKeepTheFirstEntry)
{
    CStringTable t;
    t.Parse("1 IDS_ONE \"one\"\n"
            "2 IDS_ONE \"same name\"\n"
            "1 IDS_OTHER \"same id\"\n"
            "3 IDS_THREE \"three\"\n",
            "a.str");
    t.Parse("3 \"same id, no name\"\n4 IDS_THREE \"same name, other file\"\n", "b.str");
    EXPECT_TRUE(t.Errors().empty());
    // Each record is file, line, then the key that was already taken: the name for a.str:2, whose
    // id 2 was free, and the id for a.str:3, whose name was new. Line numbers restart with each
    // Parse call, but the entries stay, so b.str collides with a.str.
    const std::vector<std::string> want = {"a.str:2: IDS_ONE", "a.str:3: 1", "b.str:1: 3", "b.str:2: IDS_THREE"};
    EXPECT_EQ(t.Duplicates(), want);
    EXPECT_EQ(t.Size(), 2u);
    EXPECT_STREQ(*t.Find(1), "one");
    EXPECT_EQ(t.Find(2), nullptr);  // a line with a taken name adds no text
    EXPECT_EQ(t.Find(4), nullptr);
    EXPECT_EQ(*t.FindId("IDS_ONE"), 1u);
    EXPECT_EQ(*t.FindId("IDS_THREE"), 3u);
    EXPECT_EQ(t.FindId("IDS_OTHER"), nullptr);  // a line with a taken id adds no name
}

TEST(StringTable, GeneratedNamesMatchTheShippedTables)
{
    // With the counts equal, looking up the generated names in one direction is enough, as long as
    // none of them repeats.
    const CStringTable& t = CStringTable::Instance();
    // Every entry of the shipped files has a name, and the generated header agrees with the parser.
    EXPECT_EQ(std::size(kStringIdNames), t.Size());
    for (const StringIdName& n : kStringIdNames) {
        const UINT* id = t.FindId(n.name);
        ASSERT_NE(id, nullptr) << n.name;
        EXPECT_EQ(*id, n.id) << n.name;
    }
    struct Case { UINT id; const char* text; };
    // Texts come back raw: the leading space of " Composer" is kept, and %s and %2u are left for
    // the caller to format.
    const Case cases[] = {
        {IDS_FILE_CORRUPTED, "File corrupted"},
        {IDS_INCORRECT_FILE_VERSION, "Incorrect file version"},
        {IDS_LOADING_FILE, "Loading file\n%s\nplease wait..."},
        {AFX_IDS_APP_TITLE, "Kantorel Player"},
        {IDS_TEXTSTYLE_COMPOSER, " Composer"},
        {IDS_GM_PROGRAM_000, "Grand Piano"},
        {IDS_MT32_PROGRAM_127, "Jungle Tune"},
        {IDS_GM_DRUM_035, "Acou Bass Drum"},
        {IDS_GM_DRUM_081, "Open Triangle"},
        {IDS_CHANNEL_N, "Channel %2u"},
    };
    for (const auto& c : cases) EXPECT_STREQ(LoadStringText(c.id), c.text) << c.id;
    EXPECT_EQ(AFX_IDS_APP_TITLE, 57344u);  // the class library's own id of the application title
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CMessageBoxService::Instance().ClearAnswers();
        CMessageBoxService::Instance().ClearShown();
    }
    // Clearing afterwards too keeps an unused answer from reaching a message box in a later test.
    void TearDown() override { SetUp(); }
};

TEST_F(MessageBoxTest, DefaultButtonAnswersWhenNothingIsScripted)
{
    struct Case { UINT type; int want; };
    // MB_DEFBUTTONn counts the buttons of the chosen set in order, so the third of Yes, No, Cancel
    // gives IDCANCEL. Icon bits in the same value must not disturb the choice.
    const Case cases[] = {
        {MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY}, {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
    };
    for (const auto& c : cases) EXPECT_EQ(AfxMessageBox("x", c.type), c.want) << c.type;
}

TEST_F(MessageBoxTest, ScriptedAnswersAndRecords)
{
    auto& svc = CMessageBoxService::Instance();
    // Answers are used in the order pushed, one for each box.
    svc.PushAnswer(IDNO);
    svc.PushAnswer(IDCANCEL);
    EXPECT_EQ(AfxMessageBox("first?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(AfxMessageBox("second?", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(AfxMessageBox(AFX_IDS_APP_TITLE, MB_OK | MB_ICONERROR), IDOK);  // queue empty: default button
    ASSERT_EQ(svc.Shown().size(), 3u);
    EXPECT_EQ(svc.Shown()[0].text, CString("first?"));
    EXPECT_EQ(svc.Shown()[0].caption, CString("Kantorel Player"));
    // icon() isolates the icon bits from the combined type, here MB_YESNO | MB_ICONQUESTION.
    EXPECT_EQ(svc.Shown()[0].icon(), MB_ICONQUESTION);
    EXPECT_EQ(svc.Shown()[2].text, CString("Kantorel Player"));  // text from the string table
    EXPECT_EQ(svc.Shown()[2].icon(), MB_ICONERROR);
}

TEST(Path, SeparatorsOfBothKinds)
{
    struct Case { const char* path; const char* name; const char* ext; };
    // The last separator of either kind ends the folder, and the extension runs from the last dot,
    // so "b.tar.gz" gives ".gz". A dot that starts the name, as in ".hidden", begins no extension.
    const Case cases[] = {
        {"C:\\Scores\\song.qsn", "song.qsn", ".qsn"},
        {"/home/u/Scores/song.mid", "song.mid", ".mid"},
        {"mixed\\a/b.tar.gz", "b.tar.gz", ".gz"},
        {"plain", "plain", ""},
        {"folder\\", "", ""},
        {".hidden", ".hidden", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(PathFileName(c.path), c.name) << c.path;
        EXPECT_STREQ(PathExtension(c.path), c.ext) << c.path;
    }
    // The literal holds two backslashes after Templates; the run becomes a single slash.
    EXPECT_EQ(ToNativePath(std::string("Templates\\\\A4\\x.qsn")), "Templates/A4/x.qsn");
    EXPECT_STREQ(PathJoin("Templates\\", "x.qsn"), "Templates\\x.qsn");
    EXPECT_STREQ(PathJoin("Templates\\A4", "x.qsn"), "Templates\\A4\\x.qsn");
    // A separator already at the start of the second part is used as it is, so no backslash is
    // added between the two.
    EXPECT_STREQ(PathJoin("/tmp", "/x"), "/tmp/x");
    // An empty folder adds no separator, which would otherwise turn the relative "x" into a rooted
    // path.
    EXPECT_STREQ(PathJoin("", "x"), "x");
}

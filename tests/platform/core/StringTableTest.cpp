#include "platform/core/MessageBox.h"
#include "platform/core/Path.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "res/strings/StringIdTable.h"

#include <gtest/gtest.h>

TEST(StringTable, ParsesEscapesAndConvertsToWindows1252)
{
    CStringTable t;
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
    t.Parse("1 \"one\"\n1 \"again\"\nx \"bad id\"\n2 \"unterminated\n3 \"bad \\q escape\"\n4 \"trailing\" junk\n"
            "99999999999 \"too big\"\n5 \"\\x4\"\n",
            "t.str");
    EXPECT_STREQ(*t.Find(1), "one");
    EXPECT_EQ(t.Duplicates().size(), 1u);
    EXPECT_EQ(t.Errors().size(), 6u);
    EXPECT_EQ(t.Size(), 1u);
}

TEST(StringTable, ShippedTablesParseCleanly)
{
    const CStringTable& t = CStringTable::Instance();
    for (const auto& e : t.Errors()) ADD_FAILURE() << "unparsable line " << e;
    for (const auto& d : t.Duplicates()) ADD_FAILURE() << "duplicate id " << d;
    EXPECT_EQ(LoadStringText(AFX_IDS_APP_TITLE), CString("Kantorel Player"));
    EXPECT_EQ(LoadStringText(IDS_MAKER_NAME), CString("Brevandt"));
    CString missing("x");
    EXPECT_FALSE(missing.LoadString(0xFFFFFFF0u));
    EXPECT_TRUE(missing.IsEmpty());
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CMessageBoxService::Instance().ClearAnswers();
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(MessageBoxTest, DefaultButtonAnswersWhenNothingIsScripted)
{
    struct Case { UINT type; int want; };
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
    svc.PushAnswer(IDNO);
    svc.PushAnswer(IDCANCEL);
    EXPECT_EQ(AfxMessageBox("first?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(AfxMessageBox("second?", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(AfxMessageBox(AFX_IDS_APP_TITLE, MB_OK | MB_ICONERROR), IDOK);  // queue empty: default button
    ASSERT_EQ(svc.Shown().size(), 3u);
    EXPECT_EQ(svc.Shown()[0].text, CString("first?"));
    EXPECT_EQ(svc.Shown()[0].caption, CString("Kantorel Player"));
    EXPECT_EQ(svc.Shown()[0].icon(), MB_ICONQUESTION);
    EXPECT_EQ(svc.Shown()[2].text, CString("Kantorel Player"));  // text from the string table
    EXPECT_EQ(svc.Shown()[2].icon(), MB_ICONERROR);
}

TEST(Path, SeparatorsOfBothKinds)
{
    struct Case { const char* path; const char* name; const char* folder; const char* ext; };
    const Case cases[] = {
        {"C:\\Scores\\song.qsn", "song.qsn", "C:\\Scores\\", ".qsn"},
        {"/home/u/Scores/song.mid", "song.mid", "/home/u/Scores/", ".mid"},
        {"mixed\\a/b.tar.gz", "b.tar.gz", "mixed\\a/", ".gz"},
        {"plain", "plain", "", ""},
        {"folder\\", "", "folder\\", ""},
        {".hidden", ".hidden", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(PathFileName(c.path), c.name) << c.path;
        EXPECT_STREQ(PathFolder(c.path), c.folder) << c.path;
        EXPECT_STREQ(PathExtension(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(ToNativePath(std::string("Templates\\\\A4\\x.qsn")), "Templates/A4/x.qsn");
    EXPECT_STREQ(PathJoin("Templates\\", "x.qsn"), "Templates\\x.qsn");
    EXPECT_STREQ(PathJoin("Templates\\A4", "x.qsn"), "Templates\\A4\\x.qsn");
    EXPECT_STREQ(PathJoin("/tmp", "/x"), "/tmp/x");
    EXPECT_STREQ(PathJoin("", "x"), "x");
}

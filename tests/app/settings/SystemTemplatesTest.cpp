/*
 * Feeds template text to CSystemTemplates::Parse, reads the result back through GetAt and
 * FindByName, and copies a template into a CSystemTypeLayout with LoadTemplate. Most tests
 * construct the object with a path that does not exist, which leaves it empty, so that Parse alone
 * supplies the content. The last test uses the default constructor and checks the templates that
 * it loads.
 */
#include "app/settings/SystemTemplates.h"

#include "app/settings/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fixed numbers differ so that a test can tell which column a value came from. In Row(13) the
// score layout takes 13, 3 and 4, and the part layout takes 2 and 5.
std::string Row(int i) { return std::to_string(i) + " 2 3 4 5 0x00ff 6 7\n"; }

// Writes a header line and its rows. rowsWritten makes the header announce more rows than follow:
// Template("B", 3, 2) announces 3 and writes 2. A negative value writes as many as announced.
std::string Template(const std::string& name, int rows, int rowsWritten = -1)
{
    std::string s = name + " " + name + ".qsn 11 12 " + std::to_string(rows) + " 14 T x\n";
    for (int r = 0; r < (rowsWritten < 0 ? rows : rowsWritten); ++r) s += Row(r);
    return s;
}

TEST(SystemTemplatesTest, ParseCode)
{
    // A code has six characters. The first two are skipped whatever they are, so "zz1A2b" gives
    // 0x1A2B; a bad digit counts as 0 in its place, so "0x00gf" gives 15; the tokens of other
    // lengths give 0.
    const std::pair<const char*, WORD> cases[] = {{"0x00ff", 255}, {"0X00FF", 255}, {"0x8000", 0x8000}, {"zz1A2b", 0x1A2B},
                                                  {"0x00gf", 15},  {"00ff", 0},       {"0x000ff", 0},     {"", 0}};
    for (const auto& [token, value] : cases) EXPECT_EQ(CSystemTemplates::ParseCode(token), value) << token;
}

TEST(SystemTemplatesTest, ReadsTemplatesAndRows)
{
    CSystemTemplates t(CString("/nonexistent/SysTempl.dat"));
    EXPECT_EQ(t.GetCount(), 0);
    // The second template is written by hand with the flags "x P", the reverse of the "T x" that
    // Template writes, so each flag is seen both set and clear.
    t.Parse("2\n" + Template("A", 2) + "B B.qsn 1 2 1 4 x P\n9 8 7 6 5 0x1234 3 2\n");
    ASSERT_EQ(t.GetCount(), 2);
    const CSystemTemplate* a = t.GetAt(0);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(a->secondName, "A.qsn");
    EXPECT_EQ(a->scoreValue, 11);
    EXPECT_EQ(a->partValue, 12);
    EXPECT_EQ(a->rowCount, 2);
    EXPECT_EQ(a->fourthValue, 14);
    EXPECT_TRUE(a->tFlag);
    EXPECT_FALSE(a->pFlag);
    EXPECT_EQ(a->rows[1].scoreByte, 1);
    EXPECT_EQ(a->rows[1].code, 255);
    EXPECT_EQ(a->rows[1].value2, 7);
    const CSystemTemplate* b = t.GetAt(1);
    EXPECT_FALSE(b->tFlag);
    EXPECT_TRUE(b->pFlag);
    EXPECT_EQ(b->rows[0].code, 0x1234);
    EXPECT_EQ(t.FindByName("B"), 1);
    // The search is case-sensitive, and -1 means not found.
    EXPECT_EQ(t.FindByName("b"), -1);
    EXPECT_EQ(t.GetAt(2), nullptr);
    EXPECT_EQ(t.GetAt(-1), nullptr);
}

TEST(SystemTemplatesTest, DamagedFilesKeepWhatIsWhole)
{
    std::string many = "25\n";
    for (int i = 0; i < 25; ++i) many += Template("T" + std::to_string(i), 1);
    std::string tooManyRows = "2\n" + Template("Big", 40) + Template("After", 1);
    struct Case {
        const char* name;
        std::string content;
        int count;
    };
    // A damaged template is dropped and the whole ones before it stay: B lacks most of its third
    // row, so just A counts. Announcing 25 templates keeps 20. With 2000000000 rows announced and
    // one present, reading has to stop at the end of the text. A negative row count still leaves a
    // template.
    const Case cases[] = {
        {"empty", "", 0},
        {"no count", "x", 0},
        {"negative count", "-3\n" + Template("A", 1), 0},
        {"25 announced", many, 20},
        {"rows beyond 32", tooManyRows, 2},
        {"truncated row", "2\n" + Template("A", 1) + Template("B", 3, 2) + "1 2", 1},
        {"garbled number", "2\n" + Template("A", 1) + "B B.qsn x 1 1 1 T P\n", 1},
        {"huge row count, short file", "1\nA A.qsn 1 1 2000000000 1 T P\n" + Row(0), 0},
        {"negative row count", "1\nA A.qsn 1 1 -4 1 T P\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSystemTemplates t(CString("/nonexistent"));
        t.Parse(c.content);
        EXPECT_EQ(t.GetCount(), c.count);
    }
    CSystemTemplates t(CString("/nonexistent"));
    t.Parse(tooManyRows);
    // Big announces 40 rows and keeps 32, so the last one kept is Row(31).
    EXPECT_EQ(t.GetAt(0)->rowCount, 32);
    EXPECT_EQ(t.GetAt(0)->rows[31].scoreByte, 31);
    EXPECT_EQ(t.GetAt(1)->name, "After");  // the extra rows were read past, not taken as the next template
    EXPECT_EQ(t.GetAt(1)->rowCount, 1);
}

TEST(SystemTemplatesTest, LayoutFromTemplate)
{
    CSystemTemplates t(CString("/nonexistent"));
    t.Parse("1\nQ Q.qsn 70000 5 4 9 T P\n" + Row(10) + Row(11) + Row(12) + Row(13));
    CSystemTypeLayout layout;
    EXPECT_EQ(layout.m_rowCount, 1);
    EXPECT_EQ(layout.m_fourth, 3);
    // Index 1 is past the only template; the failed call leaves the layout as it was.
    EXPECT_FALSE(layout.LoadTemplate(t, 1, 0));
    EXPECT_EQ(layout.m_rowCount, 1);

    ASSERT_TRUE(layout.LoadTemplate(t, 0, 0));  // score
    // The header is a WORD, so 70000 wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(layout.m_header, static_cast<WORD>(70000));
    EXPECT_EQ(layout.m_rowCount, 4);
    EXPECT_EQ(layout.m_fourth, 9);
    EXPECT_EQ(layout.m_rows[3].first, 13);
    EXPECT_EQ(layout.m_rows[3].second, 3);
    EXPECT_EQ(layout.m_rows[3].value, 4);
    EXPECT_EQ(layout.m_rows[3].code, 255);
    // Rows behind the template's four get default values, so nothing from an earlier load remains
    // in them.
    for (int r = 4; r < CSystemTypeLayout::kMaxRows; ++r) {
        const auto& row = layout.m_rows[static_cast<size_t>(r)];
        ASSERT_EQ(row.first, 100);
        ASSERT_EQ(row.second, 0);
        ASSERT_EQ(row.value, 200);
        ASSERT_EQ(row.value1, 1u);
        ASSERT_EQ(row.value2, 0u);
    }
    // The last argument picks the columns: 0 the score's, 1 the part's. The defaults differ too,
    // with second and value2 being 1 for a part and 0 for a score.
    ASSERT_TRUE(layout.LoadTemplate(t, 0, 1));  // part
    EXPECT_EQ(layout.m_header, 5);
    EXPECT_EQ(layout.m_rows[0].first, 2);
    EXPECT_EQ(layout.m_rows[0].value, 5);
    EXPECT_EQ(layout.m_rows[99].second, 1);
    EXPECT_EQ(layout.m_rows[99].value2, 1u);
}

TEST(SystemTemplatesTest, TheShippedFileLoads)
{
    CSystemTemplates t;
    ASSERT_EQ(t.GetCount(), 18);  // one per system type of the new-score dialog, 17 the custom one
    const char* names[] = {"IDR_ST_SYSTEM_SOLO_PART", "IDR_ST_SYSTEM_PIANO", "IDR_ST_SYSTEM_VOCAL_PIANO",
                           "IDR_ST_SYSTEM_QUARTET", "IDR_ST_SYSTEM_ORCHESTRA", "IDR_ST_SYSTEM_DRUM"};
    for (const char* name : names) EXPECT_GE(t.FindByName(name), 0) << name;
    for (int i = 0; i < t.GetCount(); ++i) {
        EXPECT_GT(t.GetAt(i)->rowCount, 0);
        EXPECT_FALSE(t.GetAt(i)->secondName.IsEmpty());
    }
}

}  // namespace

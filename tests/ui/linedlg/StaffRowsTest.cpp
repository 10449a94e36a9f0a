// The staff rows of the system manager over the four-staff test score with an ossia staff: filling
// from the part and from a line, the searches, the name list and name matching, out-of-range
// positions, and writing the rows back as one undoable action.
#include "library/data/InstrumentTemplates.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "tests/render/layout/WholeScore.h"
#include "undo/core/OperationHistory.h"
#include "tests/ui/linedlg/LineScoreDocument.h"
#include "ui/linedlg/StaffRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using linedlgtest::SameBytes;

// Loads a four-staff score and adds an ossia staff at grid index 2, so grid indexes and row
// indexes differ from there on: row 2 is grid staff 3 and row 3 is grid staff 4. It also builds a
// two-entry template list. If loading fails the constructor returns early with part still null, so
// a test must check ok before anything else.
struct Fixture {
    Fixture()
    {
        ok = whole_score::LoadAndLayOut(score, data, whole_score::MakeFile(8));
        if (!ok) return;
        data.SetScore(&score, GetScoreModelFinder());
        part = score.GetPart(0);
        // Without a history the insertion leaves no undo step, so the ossia staff counts as part
        // of the starting score.
        COperationTransaction direct(&data, nullptr, nullptr);
        direct.Begin(0);
        ok = part->InsertStaff(direct, 2, CStaff::KIND_OSSIA_BELOW, nullptr) != nullptr;
        direct.End();
        // The layout was made before the ossia staff existed and has to be redone to take it in.
        score.Recalc(part);
        templates = CInstrumentTemplateList(CInstrumentTemplateList::EmptyList{});
        for (const char* name : {"Violin", "Oboe"}) {
            const int t = templates.Add();
            std::snprintf(templates.GetAt(t)->name, INSTRUMENT_TEMPLATE_NAME_SIZE, "%s", name);
            // Cuts the name to three letters and a dot: "Vio." and "Obo.". The score's own oboe
            // staff uses "Ob.", which lets a test see whether a row or a template supplied the
            // data.
            std::snprintf(templates.GetAt(t)->abbreviation, INSTRUMENT_TEMPLATE_ABBREV_SIZE, "%.3s.", name);
            // Violin is entry 0 with program 40, Oboe entry 1 with program 41.
            templates.GetAt(t)->program = static_cast<SHORT>(40 + t);
        }
    }
    // Declared before score and so destroyed after it.
    CScoreModelDocumentData data;
    CScore score;
    CPart* part = nullptr;
    CInstrumentTemplateList templates{CInstrumentTemplateList::EmptyList{}};
    bool ok = false;
};

TEST(StaffRows, PartRowsSkipOssiaStaves)
{
    Fixture f;
    ASSERT_TRUE(f.ok);
    CSystemManager* grid = f.part->GetGrid();
    // Four main staves and the ossia staff; the rows below number one fewer.
    ASSERT_EQ(5, grid->GetStaffCount());
    CStaffRowVector rows;
    rows.FillFromPart(f.part);
    ASSERT_EQ(4, rows.GetCount());
    EXPECT_EQ(CString("Flute"), rows.GetName(0));
    EXPECT_EQ(CString("Ob."), rows.GetAbbreviation(1));
    EXPECT_EQ(grid->GetStaff(3), rows.GetStaff(2));  // the ossia staff at 2 has no row
    EXPECT_EQ(-1, rows.FindStaff(grid->GetStaff(2)->GetMainIndex()));
    // FindStaff takes the main index, which does not count ossia staves: main index 3 is grid
    // staff 4 and lands in row 3.
    EXPECT_EQ(3, rows.FindStaff(3));
    EXPECT_TRUE(rows.CanAddStaff());
    EXPECT_TRUE(rows.CanDeleteStaff());
    for (int i = 0; i < rows.GetCount(); ++i) EXPECT_FALSE(rows.GetRow(i)->ossia);
}

TEST(StaffRows, LineRowsMergeIntoThePartRows)
{
    Fixture f;
    ASSERT_TRUE(f.ok);
    CPageLine* line = f.part->GetPage(0)->GetLine(0);
    ASSERT_NE(nullptr, line);
    CStaffRowVector lineRows;
    lineRows.FillFromLine(line);
    EXPECT_EQ(line->CountNonOssiaStaves(), lineRows.GetCount());
    EXPECT_EQ(f.part, lineRows.GetPart());
    // Take the second staff out of the line rows, then merge.
    const int second = lineRows.FindStaff(1);
    // RemoveAt needs a real row, so the line has to show the second staff to begin with.
    ASSERT_GE(second, 0);
    ASSERT_TRUE(lineRows.RemoveAt(second));
    CStaffRowVector merged;
    // merged starts empty, so the merge itself brings in the part's four rows. The staff missing
    // from the line rows still gets a row, but with placed false and no lineStaff.
    merged.MergeLine(lineRows);
    ASSERT_EQ(4, merged.GetCount());
    EXPECT_TRUE(merged.GetRow(0)->placed);
    EXPECT_NE(nullptr, merged.GetRow(0)->lineStaff);
    EXPECT_FALSE(merged.GetRow(1)->placed);
    EXPECT_EQ(nullptr, merged.GetRow(1)->lineStaff);
    // InsertStaff of a present index inserts nothing; of a missing one it lands in order.
    const int count = lineRows.GetCount();
    // The result is the number of rows added: 0 for a staff already there, 1 for a new one, -1 for
    // an index the part does not have.
    EXPECT_EQ(0, lineRows.InsertStaff(0));
    EXPECT_EQ(count, lineRows.GetCount());
    EXPECT_EQ(1, lineRows.InsertStaff(1));
    EXPECT_EQ(count + 1, lineRows.GetCount());
    // The row went back between main indexes 0 and 2, not to the end.
    EXPECT_EQ(1, lineRows.GetStaff(1)->GetMainIndex());
    EXPECT_EQ(2, lineRows.GetStaff(2)->GetMainIndex());
    // Main indexes run from 0 to 3 here. The grid has a staff 4, but the argument is not a grid
    // index.
    EXPECT_EQ(-1, lineRows.InsertStaff(4));
    EXPECT_EQ(-1, lineRows.InsertStaff(-1));
}

TEST(StaffRows, PositionsOutsideTheVectorDoNothing)
{
    Fixture f;
    ASSERT_TRUE(f.ok);
    CStaffRowVector rows;
    rows.FillFromPart(f.part);
    // Just before the first row, just past the last of four, and far outside.
    for (int pos : {-1, 4, 1000}) {
        EXPECT_FALSE(rows.SetPlaced(pos, true)) << pos;
        EXPECT_FALSE(rows.SetNames(pos, "A", "B")) << pos;
        EXPECT_FALSE(rows.SetAbbreviation(pos, "A")) << pos;
        EXPECT_FALSE(rows.SetVoiceProgram(pos, 0, 3)) << pos;
        EXPECT_FALSE(rows.RemoveAt(pos)) << pos;
        EXPECT_EQ(-1, rows.GetVoiceProgram(pos, 0)) << pos;
        EXPECT_EQ(CString(), rows.GetName(pos)) << pos;
        EXPECT_EQ(nullptr, rows.GetStaff(pos)) << pos;
        EXPECT_FALSE(rows.HasVisibleMeasure(pos)) << pos;
        EXPECT_FALSE(rows.MatchStaffName(pos, "Flute", f.templates)) << pos;
    }
    // Voices run from 0 to 3, so 4 and -1 are refused even on a row that exists.
    EXPECT_FALSE(rows.SetVoiceProgram(0, 4, 3));
    EXPECT_EQ(-1, rows.GetVoiceProgram(0, -1));
    EXPECT_EQ(4, rows.GetCount());
    CStaffRowVector empty;
    // A vector that was never filled has no part to take a staff from, so even index 0 gives -1.
    EXPECT_FALSE(empty.CanAddStaff());
    EXPECT_EQ(-1, empty.InsertStaff(0));
}

TEST(StaffRows, NameListHoldsEachNameOnceThenTheTemplates)
{
    Fixture f;
    ASSERT_TRUE(f.ok);
    CStaffRowVector rows;
    rows.FillFromPart(f.part);
    // The abbreviation comes first and the name second. The new name differs from row 0's in case
    // alone, to show that such names count as equal.
    ASSERT_TRUE(rows.SetNames(3, "FL.", "FLUTE"));
    const std::vector<CString> names = rows.NameList(f.templates);
    // FLUTE is folded into the earlier Flute, whose spelling stays. Templates are not checked
    // against the rows, so Oboe appears a second time at the end.
    const std::vector<CString> expected = {"Add New Part...", "Flute", "Oboe", "Piano", "Violin", "Oboe"};
    EXPECT_EQ(expected, names);
}

TEST(StaffRows, NamesMatchRowsBeforeTemplates)
{
    struct Case {
        const char* what;
        const char* text;
        bool matched;
        const char* name;
        const char* abbreviation;
        int program;  // of every voice, -1: unchanged
    };
    // The text is matched against row 2, the Piano. A match ignores case and brings the spelling
    // and abbreviation of its source: "oboe" gives "Ob." from row 1, not "Obo." from the template.
    const Case cases[] = {
        {"another row's name wins over the template", "oboe", true, "Oboe", "Ob.", -1},
        {"a template's name", "VIOLIN", true, "Violin", "Vio.", 40},
        {"its own name changes nothing", "Piano", true, "Piano", "Pno.", -1},
        {"no match", "Tuba", false, "Piano", "Pno.", -1},
    };
    for (const Case& c : cases) {
        // A match rewrites row 2, so each case starts from a new score.
        Fixture f;
        ASSERT_TRUE(f.ok);
        CStaffRowVector rows;
        rows.FillFromPart(f.part);
        // Marks one voice of the Oboe row with a program the Oboe template (41) does not have, so
        // the check at the end of the loop can tell that the row's programs were copied.
        ASSERT_TRUE(rows.SetVoiceProgram(1, 2, 71));
        EXPECT_EQ(c.matched, rows.MatchStaffName(2, c.text, f.templates)) << c.what;
        EXPECT_EQ(CString(c.name), rows.GetName(2)) << c.what;
        EXPECT_EQ(CString(c.abbreviation), rows.GetAbbreviation(2)) << c.what;
        // A template has a single program, which goes to all four voices; -1 skips this check.
        if (c.program >= 0) {
            for (int v = 0; v < 4; ++v) EXPECT_EQ(c.program, rows.GetVoiceProgram(2, v)) << c.what;
        }
        if (std::string(c.text) == "oboe") {
            EXPECT_EQ(71, rows.GetVoiceProgram(2, 2)) << c.what;
        }
    }
}

TEST(StaffRows, ApplyNamesIsOneUndoableAction)
{
    Fixture f;
    ASSERT_TRUE(f.ok);
    // The templates go into the score before the snapshot is taken, so that Undo is compared with
    // a state that already holds them.
    f.score.SetInstrumentTemplates(f.templates);
    const std::vector<BYTE> before = part_records::SaveScore(f.score);
    COperationHistory history;
    DWORD counter = 500000;
    // This transaction has a history, unlike the one in the fixture, so End records a step that
    // can be undone.
    COperationTransaction t(&f.data, &history, &counter);
    CStaffRowVector rows;
    rows.FillFromPart(f.part);
    ASSERT_TRUE(rows.MatchStaffName(3, "Violin", f.templates));
    ASSERT_TRUE(rows.SetVoiceProgram(0, 1, 12));
    // The row edits above changed the rows alone; the score is written between Begin and End.
    t.Begin(44113);
    rows.ApplyNames(t, true, true);
    EXPECT_TRUE(t.End());
    CSystemManager* grid = f.part->GetGrid();
    // Row 3 is grid staff 4 because of the ossia staff at 2.
    EXPECT_EQ(CString("Violin"), grid->GetStaff(4)->GetName());
    // The staff records which template matched: Violin is entry 0.
    EXPECT_EQ(0, grid->GetStaff(4)->GetInstrumentTemplate());
    EXPECT_EQ(12, grid->GetStaff(0)->GetVoiceProgram(1));
    // Without a real change the comparison after Undo would prove nothing.
    EXPECT_NE(before, part_records::SaveScore(f.score));
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(SameBytes(before, part_records::SaveScore(f.score)));
}

}  // namespace

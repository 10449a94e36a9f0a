// New scores and new parts: the template scores shipped in res/Templates, the choice of the template
// by staff count, the custom layout, and the part built from a setup.
#include "app/settings/NewScoreSettings.h"
#include "app/settings/Paths.h"
#include "app/settings/SystemTemplates.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Path.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/VoiceInstrument.h"
#include "tests/score/model/TemplateScores.h"
#include "tests/score/model/PartRecords.h"
#include "tests/score/model/StandInController.h"
#include "undo/core/OperationHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace new_score_test {

namespace {

using namespace part_records;

// A row of a system template file: size, instrument, distance, flags, clef, key.
std::string Row(int size, int instrument, int distance, const char* flags, int clef, int key)
{
    return std::to_string(size) + " " + std::to_string(size) + " " + std::to_string(instrument) + " " +
           std::to_string(distance) + " " + std::to_string(distance) + " " + flags + " " + std::to_string(clef) + " " +
           std::to_string(key) + "\n";
}

// A layout of n staves typed in by the user.
CSystemTypeLayout CustomLayout(int staves, int lines, int barsPerLine, int distance, int size)
{
    CSystemTypeLayout layout;
    layout.m_header = static_cast<WORD>(lines);
    layout.m_rowCount = static_cast<WORD>(staves);
    layout.m_fourth = static_cast<WORD>(barsPerLine);
    for (int r = 0; r < staves; ++r) {
        auto& row = layout.m_rows[static_cast<size_t>(r)];
        row.first = static_cast<BYTE>(size);
        row.second = static_cast<BYTE>(r);
        row.value = static_cast<WORD>(distance);
        row.code = 7;
    }
    return layout;
}

struct NewDocument {
    NewDocument()
    {
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
    }
    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
};

TEST(NewScoreTemplates, TheShippedTableHasOneTemplatePerSystemType)
{
    const CSystemTemplates table;
    ASSERT_EQ(table.GetCount(), CNewScoreSettings::kSystemTypes);
    for (const char* name : {"IDR_ST_SYSTEM_SOLO_PART", "IDR_ST_SYSTEM_PIANO", "IDR_ST_SYSTEM_VOCAL_PIANO",
                             "IDR_ST_SYSTEM_QUARTET", "IDR_ST_SYSTEM_ORCHESTRA", "IDR_ST_SYSTEM_DRUM"})
        EXPECT_GE(table.FindByName(CString(name)), 0) << name;
    EXPECT_GE(table.GetAt(table.FindByName(CString("IDR_ST_SYSTEM_ORCHESTRA")))->rowCount, 5);
    EXPECT_EQ(table.FindByName(CString("IDR_ST_SYSTEM_PIANO")), 1);  // the piano layout kind
}

// Every predefined type gives a new score that saves and loads unchanged, with the settings'
// title, composer and tempo in place of the template's.
TEST(NewScoreTemplates, EveryPredefinedTypeMakesAScoreThatSavesAndLoadsUnchanged)
{
    const CSystemTemplates table;
    for (int type = 0; type < CNewScoreSettings::kCustomSystem; ++type) {
        SCOPED_TRACE(type);
        NewDocument d;
        CNewScoreSettings settings;
        settings.m_systemType = type;
        settings.m_title = "Evening";
        settings.m_composer = "M. Ostrava";
        settings.m_tempoBeatUnit = 8;
        settings.m_tempoDots = 1;
        settings.m_tempoBpm = 72;
        CSystemTypeLayout layout;
        layout.LoadTemplate(table, type, template_scores::kLetterPaper);
        ASSERT_TRUE(d.score.CreateFromTemplate(&d.doc, CPageFormat(), settings, layout, CPageFormatList(), table));
        EXPECT_EQ(d.score.GetTitle(), "Evening");
        EXPECT_EQ(d.score.GetComposer(), "M. Ostrava");
        int unit = 0, dots = 0, bpm = 0;
        d.score.GetDefaultTempo(unit, dots, bpm);
        EXPECT_EQ(unit * 1000 + dots * 100 + bpm, 8172);
        ASSERT_EQ(d.score.GetPartCount(), 1);
        EXPECT_EQ(d.score.GetPart(0)->GetGrid()->GetStaffCount(), table.GetAt(type)->rowCount);
        const auto saved = SaveScore(d.score);
        CScoreModelDocumentData doc2;
        CScore again;
        ASSERT_TRUE(LoadScore(again, doc2, saved));
        EXPECT_TRUE(SaveScore(again) == saved);
        EXPECT_FALSE(d.history.CanUndo());
    }
}

// A table whose last entry is not the custom type: the system index at the last entry takes the
// template of the layout's staff count.
TEST(NewScoreFromTemplate, TheLastIndexTakesTheTemplateOfTheStaffCount)
{
    CSystemTemplates table(CString("/nonexistent"));
    table.Parse("3\n"
                "IDR_ST_SYSTEM_PIANO Piano.qsn 6 6 2 4 T P\n" + Row(100, 0, 120, "0x0303", 1, 0) +
                Row(100, 0, 220, "0x0505", 2, 0) +
                "IDR_ST_SYSTEM_ORCHESTRA Orchestra.qsn 1 1 1 4 T P\n" + Row(70, 73, 110, "0x0007", 1, 0) +
                "Last Missing.qsn 1 1 1 4 T P\n" + Row(100, 0, 200, "0x0007", 1, 0));
    struct Case {
        const char* name;
        int systemType;
        int staves;
        bool created;
        int loadedStaves;
    };
    const Case cases[] = {
        {"two staves: piano", 2, 2, true, 2},
        {"five staves: orchestra", 2, 5, true, 8},
        {"index past the table: piano", 9, 2, true, 2},
        {"first entry: its own file", 0, 5, true, 2},
        {"no template of the staff count", 2, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument d;
        CNewScoreSettings settings;
        settings.m_systemType = c.systemType;
        const bool made = d.score.CreateFromTemplate(&d.doc, CPageFormat(), settings, CustomLayout(c.staves, 1, 2, 200, 100),
                                                     CPageFormatList(), table);
        EXPECT_EQ(made, c.created);
        if (!made) continue;
        ASSERT_EQ(d.score.GetPartCount(), 1);
        EXPECT_EQ(d.score.GetPart(0)->GetGrid()->GetStaffCount(), c.loadedStaves);
    }

    CSystemTemplates unreadable(CString("/nonexistent"));
    unreadable.Parse("2\nA Missing.qsn 1 1 1 4 T P\n" + Row(100, 0, 200, "0x0007", 1, 0) + "B B.qsn 1 1 1 4 T P\n" +
                     Row(100, 0, 200, "0x0007", 1, 0));
    NewDocument d;
    CNewScoreSettings settings;
    EXPECT_FALSE(d.score.CreateFromTemplate(&d.doc, CPageFormat(), settings, CustomLayout(1, 1, 1, 200, 100),
                                            CPageFormatList(), unreadable));
    EXPECT_EQ(d.score.GetPartCount(), 0);
}

// The custom type builds one part from the user's layout and loads no file; the template of its
// staff count gives only the clefs and keys of the staves it has rows for.
TEST(NewScoreFromTemplate, TheCustomTypeKeepsItsLayoutAndTakesOnlyClefsAndKeys)
{
    const CSystemTemplates table;
    const CSystemTemplate* orchestra = table.GetAt(table.FindByName(CString("IDR_ST_SYSTEM_ORCHESTRA")));
    ASSERT_NE(orchestra, nullptr);
    for (const int staves : {6, 10}) {
        SCOPED_TRACE(staves);
        NewDocument d;
        CNewScoreSettings settings;
        settings.m_systemType = CNewScoreSettings::kCustomSystem;
        settings.m_title = "Sketch";
        settings.m_tempoBpm = 96;
        ASSERT_TRUE(d.score.CreateFromTemplate(&d.doc, CPageFormat(), settings, CustomLayout(staves, 2, 3, 300, 120),
                                               CPageFormatList(), table));
        ASSERT_EQ(d.score.GetPartCount(), 1);
        const CPart* part = d.score.GetPart(0);
        const CSystemManager* grid = part->GetGrid();
        ASSERT_EQ(grid->GetStaffCount(), staves);
        EXPECT_EQ(grid->GetSystemCount(), 6);
        std::vector<int> clefs;
        for (int s = 0; s < staves; ++s)
            clefs.push_back(s < orchestra->rowCount ? orchestra->rows[static_cast<size_t>(s)].value1 : CLEF_TREBLE);
        EXPECT_EQ(template_scores::StartClefs(*part), clefs);
        for (int s = 0; s < staves; ++s) {
            const CStaff* staff = grid->GetStaff(s);
            EXPECT_EQ(staff->GetInstrumentTemplate(), s);  // the custom rows, not the orchestra's
            EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::PARAM_STAFF_SPACE), 731);
            EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::PARAM_SPACE_BELOW), 300 * 127 / 4);
            EXPECT_TRUE(staff->GetMeasure(5)->IsVisible());
        }
        EXPECT_EQ(d.score.GetTitle(), "Sketch");
        EXPECT_EQ(d.score.GetQuarterTempo(), 96);
        EXPECT_FALSE(d.history.CanUndo());
    }
}

TEST(NewScorePart, WithoutHistoryThePartIsBuiltDirectlyAndLeavesNothingToUndo)
{
    NewDocument d;
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    CNewScoreSettings settings;
    settings.m_partName = "Strings";
    settings.m_showComposer = 0;
    const CSystemTypeLayout layout = CustomLayout(3, 2, 4, 200, 100);
    CPart* part = d.score.CreatePart(direct, 0, CPageFormatList(), settings, layout, CPageFormat());
    ASSERT_NE(part, nullptr);
    EXPECT_FALSE(d.history.CanUndo());
    EXPECT_FALSE(direct.IsActionOpen());
    EXPECT_EQ(part->GetName(), "Strings");
    EXPECT_EQ(part->GetParam(0), 1);
    EXPECT_EQ(part->GetParam(1), 0);
    const CSystemManager* grid = part->GetGrid();
    ASSERT_EQ(grid->GetSystemCount(), 8);
    EXPECT_EQ(grid->GetSystem(0)->GetFavSysParam(1), 6705);
    EXPECT_EQ(grid->GetSystem(1)->GetFavSysParam(1), 0);
    EXPECT_EQ(grid->GetSystem(7)->GetFavSysParam(3), -4572);
    // Four bars per line: the first four bars share the first line's width.
    EXPECT_EQ(part->FindPageLineOfSystem(grid->GetSystem(0)), part->FindPageLineOfSystem(grid->GetSystem(3)));
    EXPECT_NE(part->FindPageLineOfSystem(grid->GetSystem(3)), part->FindPageLineOfSystem(grid->GetSystem(4)));
    // Bars inserted before the final barline: every boundary has one barline and the grid numbers
    // its bars in order.
    for (int j = 0; j + 1 < grid->GetSystemCount(); ++j) {
        EXPECT_EQ(grid->GetSystem(j)->GetEndBarline(), grid->GetSystem(j + 1)->GetStartBarline());
        EXPECT_EQ(grid->GetSystem(j)->GetEndBarline(), grid->GetBarline(j + 1));
        for (int s = 0; s < grid->GetStaffCount(); ++s)
            ASSERT_EQ(grid->GetStaff(s)->GetMeasure(j)->GetSystem(), grid->GetSystem(j));
    }
    EXPECT_EQ(grid->GetSystem(7)->GetTimeSignature(), grid->GetSystem(0)->GetTimeSignature());
}

TEST(NewScorePart, WithHistoryUndoRestoresTheFileByteForByte)
{
    NewDocument d;
    COperationTransaction recorded(&d.doc, &d.history, d.doc.GetIdCounter());
    CNewScoreSettings settings;
    settings.m_partName = CString("Flute");
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    d.score.CreatePart(direct, 0, CPageFormatList(), settings, CustomLayout(1, 1, 1, 200, 100), CPageFormat());
    const auto before = SaveScore(d.score);
    CPart* part = d.score.CreatePart(recorded, 1, CPageFormatList(), settings, CustomLayout(2, 1, 2, 200, 100), CPageFormat());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(d.score.GetPartCount(), 2);
    const int bars = part->GetGrid()->GetSystemCount();
    const int staves = part->GetGrid()->GetStaffCount();
    ASSERT_TRUE(d.history.CanUndo());
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.score.GetPartCount(), 1);
    EXPECT_TRUE(SaveScore(d.score) == before);
    // Redo brings the part back with its name, header flags, bars and staves; clefs, keys and
    // the signature come back once their edits record atoms of their own.
    EXPECT_TRUE(d.history.Redo());
    ASSERT_EQ(d.score.GetPartCount(), 2);
    CPart* again = d.score.GetPart(1);
    EXPECT_EQ(again->GetName(), settings.m_partName);
    EXPECT_EQ(again->GetParam(0), settings.m_showTitle ? 1 : 0);
    EXPECT_EQ(again->GetParam(1), settings.m_showComposer ? 1 : 0);
    EXPECT_EQ(again->GetGrid()->GetSystemCount(), bars);
    EXPECT_EQ(again->GetGrid()->GetStaffCount(), staves);
    for (int j = 0; j < bars; ++j)
        for (int s = 0; s < staves; ++s) EXPECT_NE(again->GetGrid()->GetSystem(j)->GetMeasure(s), nullptr) << j << ' ' << s;
}

// (voice, controller, value) of the controller elements of a measure.
std::vector<std::vector<int>> Controllers(const CMeasure& m)
{
    std::vector<std::vector<int>> found;
    for (int i = 0; i < m.GetChunkCount(); ++i)
        if (const auto* c = dynamic_cast<const CFakeController*>(m.GetChunk(i)))
            found.push_back({c->GetValues().voice, c->GetValues().second, c->GetValues().value});
    return found;
}

std::vector<std::vector<int>> PanOfVoices(int pan)
{
    std::vector<std::vector<int>> rows;
    if (pan < 0) return rows;
    for (int v = 0; v < CStaff::kVoices; ++v) rows.push_back({v, 10, pan * 128});
    return rows;
}

// The pans go into pan controllers of the first measure of each voice, not into the staff's
// voice instruments, directly and with a history.
TEST(NewScorePart, APianoLayoutOfTwoStavesPansUpperRightAndLowerLeft)
{
    struct Case {
        int systemType;
        int staves;
        int upperPan;  // -1: no controllers
        int lowerPan;
    };
    const Case cases[] = {{1, 2, 114, 14}, {1, 3, -1, -1}, {0, 2, -1, -1}};
    const CFakeController::Maker maker;
    for (const bool recorded : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.systemType * 10 + c.staves + (recorded ? 100 : 0));
            NewDocument d;
            COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
            COperationTransaction withHistory(&d.doc, &d.history, d.doc.GetIdCounter());
            CNewScoreSettings settings;
            settings.m_systemType = c.systemType;
            CPart* part = d.score.CreatePart(recorded ? withHistory : direct, 0, CPageFormatList(), settings,
                                             CustomLayout(c.staves, 1, 2, 200, 100), CPageFormat());
            ASSERT_NE(part, nullptr);
            const CSystemManager* grid = part->GetGrid();
            EXPECT_EQ(Controllers(*grid->GetStaff(0)->GetMeasure(0)), PanOfVoices(c.upperPan));
            EXPECT_EQ(Controllers(*grid->GetStaff(1)->GetMeasure(0)), PanOfVoices(c.lowerPan));
            EXPECT_TRUE(Controllers(*grid->GetStaff(0)->GetMeasure(1)).empty());
            for (int v = 0; v < CStaff::kVoices; ++v) {
                EXPECT_EQ(grid->GetStaff(0)->GetVoiceInstrument(v)->GetPan(), VOICE_DEFAULT_PAN);
                EXPECT_EQ(grid->GetStaff(1)->GetVoiceInstrument(v)->GetPan(), VOICE_DEFAULT_PAN);
            }
        }
}

// The bars of a new part go in through the grid's bar insertion: the barline that ended the bar
// before stays after it without the flag, and ends the new bar with it (the final barline stays
// last when appending).
TEST(NewScoreGrid, InsertedBarsTakeOverTheBarlineAsTheFlagSays)
{
    struct Case {
        const char* name;
        int index;
        bool before;
        int oldBarlineEnds;  // the bar whose end is the barline that ended bar index - 1 before
    };
    const Case cases[] = {
        {"between, after the barline", 1, false, 0},
        {"between, before the barline", 1, true, 1},
        {"appended after the final barline", 2, false, 0},
        {"appended before the final barline", 2, true, 1},
        {"past the end counts as appended", 99, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument d;
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        CPart* part = d.score.CreatePart(direct, 0, CPageFormatList(), CNewScoreSettings(), CustomLayout(2, 1, 2, 200, 100),
                                         CPageFormat());
        ASSERT_NE(part, nullptr);
        CSystemManager* grid = part->GetGrid();
        ASSERT_EQ(grid->GetSystemCount(), 2);
        const int at = std::min(c.index, 2);
        CBarlineChunk* handed = grid->GetSystem(at - 1)->GetEndBarline();
        CBarlineChunk* final = grid->GetSystem(1)->GetEndBarline();
        CSystem* bar = grid->InsertSystemAt(900, 901, c.index, c.before);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(grid->GetSystemCount(), 3);
        EXPECT_EQ(grid->GetSystem(at), bar);
        EXPECT_EQ(bar->GetIndex(), at);
        EXPECT_EQ(grid->GetSystem(at - 1 + c.oldBarlineEnds)->GetEndBarline(), handed);
        EXPECT_EQ(bar->GetTimeSignature(), grid->GetSystem(0)->GetTimeSignature());
        if (c.before) {
            EXPECT_EQ(grid->GetSystem(2)->GetEndBarline(), final);
        }
        ASSERT_EQ(grid->GetBarlineCount(), 4);
        for (int j = 0; j < 3; ++j) {
            const CSystem* b = grid->GetSystem(j);
            EXPECT_EQ(b->GetIndex(), j);
            EXPECT_EQ(b->GetStartBarline(), grid->GetBarline(j));
            EXPECT_EQ(b->GetEndBarline(), grid->GetBarline(j + 1));
            EXPECT_EQ(grid->GetBarline(j)->GetBarAfter(), b);
            EXPECT_EQ(grid->GetBarline(j + 1)->GetBarBefore(), b);
        }
        // The new bar's cells wait for their measures.
        for (int s = 0; s < grid->GetStaffCount(); ++s) {
            EXPECT_EQ(bar->GetMeasure(s), nullptr);
            EXPECT_EQ(grid->GetStaff(s)->GetMeasureCount(), 3);
            EXPECT_EQ(grid->GetStaff(s)->GetMeasure(at), nullptr);
        }
    }
}

// A bar is inserted next to one the grid has: a grid without bars stays as it is, and a part that
// is no longer a fresh skeleton is not set up again.
TEST(NewScoreGrid, PreconditionsBrokenChangeNothing)
{
    NewDocument d;
    CPart empty(7);
    empty.InitEmpty(&d.score);
    EXPECT_EQ(empty.GetGrid()->InsertSystemAt(900, 901, 0, false), nullptr);
    EXPECT_EQ(empty.GetGrid()->GetSystemCount(), 0);
    EXPECT_EQ(empty.GetGrid()->GetBarlineCount(), 0);

    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    CPart* part = d.score.CreatePart(direct, 0, CPageFormatList(), CNewScoreSettings(), CustomLayout(2, 1, 2, 200, 100),
                                     CPageFormat());
    ASSERT_NE(part, nullptr);
    const auto before = SaveScore(d.score);
    part->ApplyScoreSetup(d.score, direct, CPageFormat(), CNewScoreSettings(), CustomLayout(4, 2, 2, 200, 100),
                          CPageFormatList());
    EXPECT_TRUE(SaveScore(d.score) == before);
}

TEST(NewScoreSettingsTest, DefaultsAndTables)
{
    CNewScoreSettings settings;
    EXPECT_EQ(settings.m_title, "Untitled");
    EXPECT_EQ(settings.m_tempoBeatUnit * 1000 + settings.m_tempoBpm, 4120);
    settings.m_clefs[63] = 2;
    settings.m_keys[0] = -3;
    settings.ResetClefsAndKeys();
    EXPECT_EQ(settings.GetClef(63), 1);
    EXPECT_EQ(settings.GetKey(0), 0);
    // Outside the 64-entry tables: treble and C major.
    EXPECT_EQ(settings.GetClef(64), 1);
    EXPECT_EQ(settings.GetKey(-1), 0);
}

}  // namespace

}  // namespace new_score_test

// The score root's setting atoms recorded in a history on a score: each applies its value, the
// undo restores the old one, the redo the new one, and two in one action stay two atoms.
#include "score/model/ScoreOperations.h"

#include "score/model/Score.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct UndoableScore {
    UndoableScore()
    {
        score.SetDocument(&doc);
        doc.SetScore(&score, nullptr);
        history.SetDocument(&doc);
    }
    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
};

std::string Tempo(const CScore& s)
{
    int unit = 0, dots = 0, bpm = 0;
    s.GetDefaultTempo(unit, dots, bpm);
    return std::to_string(unit) + ' ' + std::to_string(dots) + ' ' + std::to_string(bpm);
}

std::string StyleHeights(const CScore& s)
{
    std::string heights;
    for (int i = 0; i < s.GetTextStyles().GetSize(); ++i) heights += std::to_string(s.GetTextStyles().GetAt(i).font.lfHeight) + ' ';
    return heights;
}

CETextStyleMgr StylesWithFirstHeight(const CScore& s, LONG height)
{
    CETextStyleMgr styles = s.GetTextStyles();
    tagETextStyle first = styles.GetAt(0);
    first.font.lfHeight = height;
    styles.SetAt(0, first);
    return styles;
}

struct Row {
    const char* name;
    std::function<std::string(const CScore&)> state;
    // the atom that changes the state; `step` makes successive atoms differ
    std::function<std::unique_ptr<CAtomOperation>(CScore&, int step)> make;
};

} // namespace

TEST(ScoreOperations, DoUndoRedoAndNoMerging)
{
    const Row rows[] = {
        {"param", [](const CScore& s) { return std::to_string(s.GetParam(0)); },
         [](CScore& s, int step) { return std::make_unique<COpScoreParam>(&s, 0, step % 2); }},
        {"default tempo", Tempo, [](CScore& s, int step) { return std::make_unique<COpScoreDefaultTempo>(&s, 8, 1, 60 + step); }},
        {"text styles", StyleHeights,
         [](CScore& s, int step) { return std::make_unique<COpScoreTextStylesChange>(&s, StylesWithFirstHeight(s, 50 + step)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UndoableScore u;
        const std::string before = row.state(u.score);

        u.t.Begin(44166);
        ASSERT_TRUE(u.t.Add(row.make(u.score, 1)));
        u.t.End();
        const std::string done = row.state(u.score);
        EXPECT_NE(done, before);
        ASSERT_TRUE(u.history.Undo());
        EXPECT_EQ(row.state(u.score), before);
        ASSERT_TRUE(u.history.Redo());
        EXPECT_EQ(row.state(u.score), done);

        // These atoms have no merge key: a second change in the same action is an atom of its own,
        // and one undo still reverts both.
        u.t.Begin(44166);
        ASSERT_TRUE(u.t.Add(row.make(u.score, 3)));
        ASSERT_TRUE(u.t.Add(row.make(u.score, 2)));
        EXPECT_EQ(u.t.GetOpenAction()->GetCount(), 2u);
        u.t.End();
        EXPECT_NE(row.state(u.score), done);
        ASSERT_TRUE(u.history.Undo());
        EXPECT_EQ(row.state(u.score), done);
    }
}

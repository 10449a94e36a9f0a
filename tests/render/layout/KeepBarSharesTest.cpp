// A page-format change that keeps the bars' shares of their lines, on a score of several pages
// laid out as a file opens: the bars are rescaled line by line, and undo gives back the saved file
// byte for byte, redo the changed one.
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/SystemSizeSnapshot.h"
#include "score/model/ScoreObjectFinder.h"
#include "tests/render/layout/WholeScore.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationHistory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct ScoreWithHistory {
    ScoreWithHistory()
    {
        ok = whole_score::LoadAndLayOut(score, doc, whole_score::MakeFile(32));
        // The undo atoms find their objects through the document.
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
    }
    std::vector<BYTE> Save() { return part_records::SaveScore(score); }
    std::vector<int> Widths()
    {
        std::vector<int> widths;
        const CSystemManager* grid = score.GetPart(0)->GetGrid();
        for (int j = 0; j < grid->GetSystemCount(); ++j) widths.push_back(grid->GetSystem(j)->GetWidth());
        return widths;
    }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool ok = false;
};

// The part's formats with every default page's music area narrowed (or widened) by delta.
CPageFormatList NarrowedFormats(const CPart& part, int delta)
{
    CPageFormatList formats = part.GetPageFormats();
    for (int slot = PAGE_SLOT_NORMAL; slot <= PAGE_SLOT_RIGHT; ++slot) {
        CPageFormat f = *formats.GetDefaultFormat(slot);
        f.SetMargins(f.GetTopMargin(), f.GetBottomMargin(), f.GetLeftMargin() + delta, f.GetRightMargin());
        formats.SetDefaultFormat(slot, f);
    }
    return formats;
}

} // namespace

TEST(KeepBarShares, APageFormatChangeRescalesEveryLineAndUndoesToTheSameFile)
{
    for (int delta : {1500, -700}) {
        SCOPED_TRACE(delta);
        ScoreWithHistory d;
        ASSERT_TRUE(d.ok);
        CPart* part = d.score.GetPart(0);
        ASSERT_GE(part->GetPageCount(), 3);
        const std::vector<BYTE> original = d.Save();
        const std::vector<int> before = d.Widths();
        CSystemSizeSnapshot lines(nullptr, part);
        lines.Capture(false);
        ASSERT_GE(lines.GetRecords().size(), 4u);

        CProgressWorker worker([](CProgressWorker*, void*) -> int32_t { return 0; }, nullptr);
        d.t.Begin(44135);
        part->ChangePageFormats(d.t, NarrowedFormats(*part, delta), true, &worker);
        ASSERT_TRUE(d.t.End());
        EXPECT_EQ(worker.GetStageDepth(), 0u);

        // Each recorded line's bars took the new width of the line that holds the first of them,
        // in their old shares (each truncated toward zero).
        const std::vector<int> after = d.Widths();
        ASSERT_EQ(after.size(), before.size());
        size_t first = 0;
        for (const auto& record : lines.GetRecords()) {
            const int lineWidth = record.lineWidth - delta;
            for (size_t j = 0; j < record.barWidths.size(); ++j) {
                const double share = static_cast<double>(lineWidth) / record.lineWidth * record.barWidths[j];
                EXPECT_EQ(after[first + j], static_cast<int>(share)) << "bar " << first + j;
            }
            first += record.barWidths.size();
        }
        EXPECT_EQ(first, before.size());
        const std::vector<BYTE> changed = d.Save();
        EXPECT_NE(changed, original);

        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), original);
        EXPECT_EQ(d.Widths(), before);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), changed);
    }
}

/*
 * Builds two small scores in memory, turns them into plain document, part and staff descriptions,
 * and feeds those to a snapshot. The test checks the descriptions first, then the three-level
 * model built from them and the lookups that lead from a model entry's id back to its document and
 * part.
 */
#include "tools/scrstrucdlg/ScrStrucSources.h"

#include "platform/ui/DocView.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

#include "score/model/PartRecords.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Open scores: each a document with its score, parts made as a new part is.
struct OpenScore {
    explicit OpenScore(const char* title, std::vector<const char*> partNames)
    {
        document.SetTitle(title);
        score = std::make_unique<CScore>();
        score->SetDocument(&modelDocument);
        part_records::RegisterGridCreators();
        DWORD id = 1;
        for (size_t p = 0; p < partNames.size(); ++p) {
            EXPECT_TRUE(score->InsertPartAt(static_cast<int>(p), id, id + 1, id + 2, id + 3, id + 4, id + 5));
            // Each part uses six consecutive ids, so a step of ten keeps them apart: 1 to 6, then
            // 11 to 16. Both scores start at 1, so their ids overlap.
            id += 10;
            score->GetPart(static_cast<int>(p))->SetName(partNames[p]);
        }
    }
    CDocument document;
    CScoreModelDocumentData modelDocument;
    // Declared last so that it is destroyed first, while the model document it was given still
    // exists.
    std::unique_ptr<CScore> score;
};

TEST(ScrStrucSources, OpenScoresBecomeDocumentsPartsAndMainStaves)
{
    OpenScore a("First", {""});
    OpenScore b("Second", {"Strings", "Winds"});
    a.score->GetPart(0)->GetGrid()->GetStaff(0)->SetName("Piano");
    const auto docs = DescribeOpenScores({{&a.document, a.score.get()}, {&b.document, b.score.get()}});
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].document, &a.document);
    EXPECT_EQ(docs[1].title, CString("Second"));
    ASSERT_EQ(docs[1].parts.size(), 2u);
    EXPECT_EQ(docs[1].parts[1].name, CString("Winds"));
    ASSERT_EQ(docs[0].parts[0].staves.size(), 1u);
    EXPECT_EQ(docs[0].parts[0].staves[0].name, CString("Piano"));
    EXPECT_EQ(docs[0].parts[0].staves[0].voiceMask, 0u) << "an empty staff has no voice in use";

    const COLORREF colours[4] = {1, 2, 3, 4};
    CScrStrucSnapshot snap;
    snap.Build(docs, colours, 0);
    const CScrStrucModel& m = snap.Model();
    EXPECT_EQ(m.Count(0), 2);
    // One part from the first score plus two from the second; each brings one staff, so the next
    // level also has three.
    EXPECT_EQ(m.Count(1), 3);
    EXPECT_EQ(m.Count(2), 3);
    EXPECT_EQ(m.Level(1)[0].m_names.front(), CString("Super System"));
    EXPECT_EQ(snap.DocumentOf(m.Level(0)[1].m_id), &b.document);
    // Entry 2 of the level is the second score's second part, so its index within its own score is
    // 1.
    EXPECT_EQ(snap.PartIndexOf(m.Level(1)[2].m_id), 1);
}

} // namespace

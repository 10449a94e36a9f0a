// The finder that undo atoms use to find score objects again by id, one container at a time.
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include "PartRecords.h"

#include <gtest/gtest.h>

TEST(ScoreObjectFinderTest, FindsMeasuresAndTheirElementsById)
{
    // InsertPartAt needs a registered creator to make the part, so this must come first.
    part_records::RegisterGridCreators();
    CScoreModelDocumentData document;
    CScore score;
    score.SetDocument(&document);
    // Index 0 is followed by six different ids, so an id names one object among those made here.
    ASSERT_TRUE(score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    CPart* part = score.GetPart(0);
    CSystem* bar = part->GetGrid()->GetSystem(0);
    CStaff* staff = part->GetGrid()->GetStaff(0);
    CMeasure* measure = bar->GetMeasure(0);
    CClefChunk model(0);
    CClefChunk* clef = measure->CreateStartClef(model, 900);
    CKeySignatureChunk* key = measure->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    ASSERT_NE(clef, nullptr);
    ASSERT_NE(key, nullptr);
    // Read from the measure, so the rows do not depend on which argument above became its id.
    const DWORD measureId = measure->GetId();

    // The rows hold pointers to member functions of CScoreModelFinder, so the finder is cast down
    // to that class; static_cast does not check this at run time.
    const CScoreModelFinder& finder = *static_cast<const CScoreModelFinder*>(GetScoreModelFinder());
    using Find = CScoreObject* (CScoreModelFinder::*)(CScoreObject*, DWORD) const;
    struct Row {
        const char* what;
        Find find;
        CScoreObject* container;
        DWORD id;
        CScoreObject* expected;
    };
    // The rows that expect null use an id the container does not hold, a container of the wrong
    // kind or no container. The lookup has to test the kind first, since a staff must not be read
    // as a bar.
    const Row rows[] = {
        {"measure in its bar", &CScoreModelFinder::FindMeasureInSystem, bar, measureId, measure},
        {"measure in its staff", &CScoreModelFinder::FindMeasureInStaff, staff, measureId, measure},
        {"unknown measure id", &CScoreModelFinder::FindMeasureInSystem, bar, measureId + 1, nullptr},
        {"a staff is no bar", &CScoreModelFinder::FindMeasureInSystem, staff, measureId, nullptr},
        {"a bar is no staff", &CScoreModelFinder::FindMeasureInStaff, bar, measureId, nullptr},
        {"clef in its measure", &CScoreModelFinder::FindChunk, measure, 900, clef},
        {"key signature of the measure", &CScoreModelFinder::FindChunk, measure, key->GetId(), key},
        {"unknown element id", &CScoreModelFinder::FindChunk, measure, 901, nullptr},
        {"a bar holds no elements", &CScoreModelFinder::FindChunk, bar, 900, nullptr},
        {"no container", &CScoreModelFinder::FindChunk, nullptr, 900, nullptr},
        {"a clef has no children", &CScoreModelFinder::FindChild, clef, 900, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Compares addresses, so the lookup must return the very object in the score and not one
        // that looks the same.
        EXPECT_EQ((finder.*r.find)(r.container, r.id), r.expected);
    }
}

// A loaded score with the document settings, paginated as opening a file does, for tests that
// draw whole pages; and the build tree's test output folder the pictures go to.
#pragma once

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"

#include "../model/PartRecords.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace paged_score {

inline std::string OutputDir()
{
    const char* env = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    return env && *env ? env : KANTOREL_TEST_OUTPUT_DIR;
}

// A loaded score with the document settings, as a document holds it.
struct Loaded {
    Loaded()
    {
        BuildDocumentPropertySchema(properties, {});
        document.SetDocProperties(&properties);
        score.SetDocument(&document);
    }
    bool Load(const std::vector<BYTE>& bytes)
    {
        if (!part_records::LoadScore(score, document, bytes)) return false;
        score.SetDocument(&document);
        return true;
    }
    CSystemManager* Grid() const { return score.GetPart(0)->GetGrid(); }
    // Paginated as opening a file does: every bar arranged, then the pages built.
    void LayOut()
    {
        COperationTransaction direct(&document, nullptr, nullptr);
        for (int j = 0; j < Grid()->GetSystemCount(); ++j) Grid()->GetSystem(j)->ArrangeEvents(direct);
        score.Recalc(score.GetPart(0));
    }

    IPropertiesOwner properties;
    CScoreModelDocumentData document;
    CScore score;
};

// The bars of the first page line of the file's score once paginated; 0 when it does not load or
// fills less than two lines.
inline int FirstLineBars(const std::vector<BYTE>& file)
{
    Loaded loaded;
    if (!loaded.Load(file)) return 0;
    loaded.LayOut();
    const CPart* part = loaded.score.GetPart(0);
    return part->GetPageCount() > 0 && part->GetPage(0)->GetLineCount() > 1 ? part->GetPage(0)->GetLine(0)->GetSystemCount() : 0;
}

} // namespace paged_score

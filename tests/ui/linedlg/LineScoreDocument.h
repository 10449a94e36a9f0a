// A score document for the per-line dialog tests: the whole-score fixture laid out (four staves,
// several lines and pages), an undo history behind the transaction, and an editing controller on
// it. Saved bytes tell whether undo gave back the file as it was.
#pragma once

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "tests/render/layout/WholeScore.h"
#include "undo/core/OperationHistory.h"
#include "view/ScoreEditController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace linedlgtest {

struct LineScoreDocument {
    explicit LineScoreDocument(int bars = 32)
    {
        BuildDocumentPropertySchema(properties, {});
        data.SetDocProperties(&properties);
        score.SetDocument(&data);
        ok = whole_score::LoadAndLayOut(score, data, whole_score::MakeFile(bars));
        data.SetScore(&score, GetScoreModelFinder());
        transaction = std::make_unique<COperationTransaction>(&data, &history, &counter);
        controller = std::make_unique<CScoreEditController>(&score, transaction.get(), nullptr);
        ok = ok && controller->EnsureValid();
    }
    std::vector<BYTE> Save() { return part_records::SaveScore(score); }
    CPart* Part() { return score.GetPart(0); }
    CSystemManager* Grid() { return score.GetPart(0)->GetGrid(); }
    // The cursor's line after the controller has caught up with the score.
    CPageLine* Line()
    {
        controller->EnsureValid();
        return controller->GetPageLine();
    }

    IPropertiesOwner properties;
    CScoreModelDocumentData data;
    CScore score;
    COperationHistory history;
    DWORD counter = 800000;
    std::unique_ptr<COperationTransaction> transaction;
    std::unique_ptr<CScoreEditController> controller;
    bool ok = false;
};

// Where two saved files first differ; success when they are equal.
inline ::testing::AssertionResult SameBytes(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    if (at == a.size() && at == b.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "files differ at " << at << " (" << (at < a.size() ? int(a[at]) : -1) << " / "
                                         << (at < b.size() ? int(b[at]) : -1) << "), sizes " << a.size() << " / " << b.size();
}

}  // namespace linedlgtest

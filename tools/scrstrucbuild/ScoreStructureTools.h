// The score structure command's tools as the program has them: the dialog over a snapshot of the
// open score documents, and the build that creates the new documents from its result.
#pragma once

#include "app/shell/ScoreStructureCommand.h"
#include "tools/scrstruc/ScrStrucModel.h"

#include <functional>
#include <vector>

class CScrStrucDlg;

class CScoreStructureTools : public IScoreStructureTools {
public:
    // The open score documents in the score template's order.
    using OpenScores = std::function<std::vector<CDocument*>()>;
    // Creates one new document through File New in the structure mode.
    using NewDocument = std::function<void()>;
    // Runs the dialog modally; by default its DoModal.
    using RunDialog = std::function<INT_PTR(CScrStrucDlg&)>;

    CScoreStructureTools(OpenScores openScores, NewDocument newDocument);

    std::unique_ptr<IScoreStructureDialog> CreateDialog() override;
    std::unique_ptr<IScoreStructureEngine> CreateEngine() override;

    void SetRunDialog(RunDialog run) { m_runDialog = std::move(run); }

private:
    friend class CScoreStructureDialogRun;
    friend class CScoreStructureEngineRun;

    OpenScores m_openScores;
    NewDocument m_newDocument;
    RunDialog m_runDialog;
    CScrStrucSnapshot m_snapshot;
    CScrStrucModel m_result;
    std::map<int, CDocument*> m_documents;
};

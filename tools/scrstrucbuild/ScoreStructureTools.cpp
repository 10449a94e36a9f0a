/*
 * Connects the command's dialog and build steps through state kept in one tools object. The dialog
 * run snapshots the open scores, shows the dialog and keeps the accepted arrangement; the document
 * list is made from both, and the engine run creates documents from it. The order matters, because
 * the later steps read what the dialog step stored. Both helpers hold a reference to the tools
 * object, which must outlive them.
 */
#include "tools/scrstrucbuild/ScoreStructureTools.h"

#include "platform/ui/DocView.h"
#include "platform/ui/WinThread.h"
#include "tools/scrstrucbuild/ScoreStructure4.h"
#include "tools/scrstrucdlg/ScrStrucDlg.h"
#include "tools/scrstrucdlg/ScrStrucSources.h"
#include "view/ScoreViewDocument.h"

class CScoreStructureDialogRun : public IScoreStructureDialog {
public:
    explicit CScoreStructureDialogRun(CScoreStructureTools& tools) : m_tools(tools) {}

    INT_PTR DoModal(std::map<int, CDocument*>& documents) override
    {
        std::vector<std::pair<CDocument*, const CScore*>> scores;
        // Documents without the score interface or without a score are left out.
        if (m_tools.m_openScores)
            for (CDocument* document : m_tools.m_openScores()) {
                auto* view = dynamic_cast<IScoreViewDocument*>(document);
                if (view && view->HasScore())
                    scores.emplace_back(document, view->GetScorePtr());
            }
        COLORREF colours[4];
        GetScrStrucVoiceColours(colours);
        m_tools.m_snapshot.Build(DescribeOpenScores(scores), colours, GetSysColor(COLOR_WINDOWTEXT));
        // Renewed with each snapshot, since the document numbers are that snapshot's ids; the
        // engine later looks sources up in this map.
        m_tools.m_documents = ScrStrucDocumentMap(m_tools.m_snapshot);
        documents = m_tools.m_documents;
        CScrStrucDlg dialog(m_tools.m_snapshot.Model(), AfxGetMainWnd());
        const INT_PTR answer = m_tools.m_runDialog ? m_tools.m_runDialog(dialog) : dialog.DoModal();
        // Any other answer leaves the result of an earlier run in place.
        if (answer == IDOK)
            m_tools.m_result.CopyFrom(dialog.Result());
        return answer;
    }

    void BuildStructureList(const std::map<int, CDocument*>&, CMyList<CScrStrucDoc>& list) override
    {
        ScrStrucToDocumentList(m_tools.m_snapshot, m_tools.m_result, list);
    }

private:
    CScoreStructureTools& m_tools;
};

class CScoreStructureEngineRun : public IScoreStructureEngine {
public:
    explicit CScoreStructureEngineRun(CScoreStructureTools& tools) : m_tools(tools) {}
    int Apply(CMyList<CScrStrucDoc>& list) override
    {
        // Lives for this one call and is the current instance meanwhile, so document creation can
        // reach its Apply.
        CScoreStructure4 build(m_tools.m_documents);
        return build.CreateDocuments(list, m_tools.m_newDocument);
    }

private:
    CScoreStructureTools& m_tools;
};

CScoreStructureTools::CScoreStructureTools(OpenScores openScores, NewDocument newDocument)
    : m_openScores(std::move(openScores)), m_newDocument(std::move(newDocument))
{
}

std::unique_ptr<IScoreStructureDialog> CScoreStructureTools::CreateDialog()
{
    return std::make_unique<CScoreStructureDialogRun>(*this);
}

std::unique_ptr<IScoreStructureEngine> CScoreStructureTools::CreateEngine()
{
    return std::make_unique<CScoreStructureEngineRun>(*this);
}

// The page setup the score view runs over its print preview: from the preview's Page command, and
// modeless (accepting "Center on Page") for the document's print bracket.
#include "view/ScoreView.h"

#include "score/model/Score.h"
#include "view/EMFSplitter.h"
#include "view/ScoreEditController.h"
#include "view/ZoomWnd.h"

bool CKantorel4View::EditPagesInPreview(bool modeless)
{
    if (IsScanPane())
        if (CKantorel4View* other = GetSiblingPane(); other && other != this)
            return other->EditPagesInPreview(modeless);
    CScore* score = GetScore();
    if (!m_pController || !score)
        return false;
    EnterPrintPreview();
    m_bPristineAtPress = score->GetParam(0) != FALSE;
    const bool leave = m_pController->EditPageSetup(modeless);
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, HINT_SCORE_GENERAL);
    else
        OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
    ShowScanWindowAfterFirstEdit(!modeless);
    if (leave) {
        const int firstPaneSize = m_pPreview ? m_pPreview->firstPaneSize : 0;
        LeavePrintPreview();
        // The print follows at once: the split the preview removed is asked for again.
        if (modeless && firstPaneSize > 0)
            if (CEMFSplitter* splitter = GetSplitter())
                splitter->PostSplit(firstPaneSize);
    }
    return true;
}

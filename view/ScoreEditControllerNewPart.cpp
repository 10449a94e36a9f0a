// A new part inserted above or below the cursor's part from the new-part dialog's settings.
#include "view/ScoreEditController.h"

#include "score/model/Part.h"
#include "score/model/Score.h"
#include "ui/scoredlg/NewEmfDlg.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

// Both insert commands end here: true comes back only when the dialog was accepted and a part was
// created.
bool CScoreEditController::InsertPartAt(int index)
{
    if (!RefreshForEditing()) return false;
    CNewEmfDlg dlg(DialogParent());
    bool inserted = false;
    if (dlg.DoModalForPart(nullptr) == IDOK) {
        // The part count itself is allowed, one past the last part: with 3 parts, 3 stays 3 and 4
        // becomes 3.
        index = std::clamp(index, 0, m_score->GetPartCount());
        CPart* part = m_score->CreatePart(*m_transaction, index, dlg.m_pageFormats, dlg.m_settings, dlg.m_layout,
                                          dlg.m_pageFormat);
        if (part) {
            m_pageIndex = PartFirstPageIndex(part);
            m_lineIndex = 0;
            inserted = true;
        }
    }
    // Reached after a cancelled dialog too.
    FinishNavigation();
    return inserted;
}

bool CScoreEditController::InsertPartAbove()
{
    // The refresh comes first because it may change m_partIndex.
    Refresh();
    return InsertPartAt(m_partIndex);
}

bool CScoreEditController::InsertPartBelow()
{
    Refresh();
    return InsertPartAt(m_partIndex + 1);
}

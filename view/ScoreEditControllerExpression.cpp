// The Expression dialog through the editing controller: on the hot expression element it changes
// the element's text ("Change expression"); with the expression tool in insert mode a click makes
// a new element at the insertion guide with the text typed ("Insert expression"). Cancel, or OK
// with an empty text, changes nothing.
#include "view/ScoreEditController.h"

#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/model/Measure.h"
#include "ui/expressiondlg/ExpressionDlg.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureChunkOperations.h"
#include "view/ScoreView.h"

#include <algorithm>

namespace {

constexpr int kExpressionPositionUnits = 32768;

// Runs the dialog with the text; the text typed after OK, empty after Cancel.
CString AskExpression(CKantorel4View* view, const CString& text)
{
    CExpressionDlg dlg(view);
    dlg.m_strExpression = text;
    if (dlg.DoModal() != IDOK) return CString();
    return dlg.m_strExpression;
}

// The text set as one step of the open action (undone with it); the width follows the text.
void SetExpressionText(CExpressionChunk& expression, COperationTransaction* transaction, const CString& text)
{
    ChangeMeasureChunkUncommonName(&expression, transaction, text);
    expression.UpdateWidth();
}

} // namespace

bool CScoreEditController::EditExpression()
{
    const CScreenItem* item = GetHotItem();
    auto* expression = item && item->element && item->element->GetTag() == TAG_EXPR
                           ? dynamic_cast<CExpressionChunk*>(item->element)
                           : nullptr;
    if (!expression) return false;
    const CString text = AskExpression(m_view, expression->GetText());
    if (text.IsEmpty()) return false;
    if (text != expression->GetText()) {
        if (m_transaction) m_transaction->Begin(IDS_CHANGE_EXPRESSION);
        SetExpressionText(*expression, m_transaction, text);
        if (m_transaction) m_transaction->End();
    }
    UpdateLayout();
    InvalidateView();
    return true;
}

bool CScoreEditController::InsertExpressionAt(const tagDocPoint& point)
{
    if (!m_lineStaff) return false;
    CMeasure* measure = nullptr;
    int offset = 0;
    if (!m_lineStaff->HitMeasure(point.units.x, &measure, &offset, false) || !measure) return false;
    // The guide's place in the measure's content, in the measure's position units.
    const int width = measure->GetContentWidth();
    int position = 0;
    if (width > 0)
        position = static_cast<int>(std::clamp<long long>(
            static_cast<long long>(offset - measure->GetContentLeft()) * kExpressionPositionUnits / width, 0,
            kExpressionPositionUnits - 1));
    const CString text = AskExpression(m_view, CString());
    // The click is used whatever the dialog's end.
    if (text.IsEmpty()) return true;
    if (m_transaction) m_transaction->Begin(IDS_INSERT_EXPRESSION);
    CExpressionChunk* expression = InsertExpression(m_transaction, measure, position);
    if (expression) SetExpressionText(*expression, m_transaction, text);
    if (m_transaction) m_transaction->End();
    FinishEntryEdit();
    return true;
}

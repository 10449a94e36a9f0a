/*
 * Keeps applied actions in one vector with an index: those up to m_current are in effect, those
 * after it are undone and wait for a redo. Push runs nothing, since the action arrives with its
 * changes already made. Undo runs a freshly made inverse of the current action, while Redo runs
 * the stored action itself. The label and menu texts rest on CanUndo and CanRedo, so they lose
 * their label while an action is open.
 */
#include "undo/core/OperationHistory.h"

#include "platform/core/StringTable.h"
#include "undo/core/UndoDocument.h"

COperationHistory::~COperationHistory()
{
    // newest first, like a truncation
    while (!m_actions.empty()) m_actions.pop_back();
}

void COperationHistory::TickAutosave()
{
    if (m_pDocument && m_pDocument->GetScore()) m_pDocument->TickAutosave();
}

void COperationHistory::Push(std::unique_ptr<CMultiOperation> action)
{
    if (!action) return;
    TickAutosave();
    // Has to come before the append: with five actions and m_current 2 it keeps three, and the new
    // action lands at index 3.
    TruncateAfterCurrent();
    m_actions.push_back(std::move(action));
    m_current = static_cast<LONG>(m_actions.size()) - 1;
}

bool COperationHistory::CanUndo() const { return !IsActionOpen() && !m_actions.empty() && m_current >= 0; }

bool COperationHistory::CanRedo() const
{
    return !IsActionOpen() && !m_actions.empty() && m_current + 1 < static_cast<LONG>(m_actions.size());
}

bool COperationHistory::Undo()
{
    if (!CanUndo()) return false;
    std::unique_ptr<COperation> inverse = m_actions[static_cast<size_t>(m_current)]->CreateInverse();
    if (inverse) inverse->Do();
    --m_current;
    // IsAtSaved compares indexes, so m_current must already have moved.
    if (m_pDocument) m_pDocument->SetModifiedByHistory(!IsAtSaved());
    // After the change, so that a recovery copy holds the undone state.
    TickAutosave();
    return true;
}

bool COperationHistory::Redo()
{
    if (!CanRedo()) return false;
    ++m_current;
    m_actions[static_cast<size_t>(m_current)]->Do();
    if (m_pDocument) m_pDocument->SetModifiedByHistory(!IsAtSaved());
    TickAutosave();
    return true;
}

void COperationHistory::TruncateAfterCurrent()
{
    const size_t keep = static_cast<size_t>(m_current + 1);
    // A dropped index gets reused: saved at 4 and cut back to 2, two pushes would reach 4 again
    // and pass for the saved state.
    if (m_saved > m_current) ForgetSaved();
    while (m_actions.size() > keep) m_actions.pop_back();
}

CMultiOperation* COperationHistory::GetCurrentAction() const
{
    return m_current >= 0 ? m_actions[static_cast<size_t>(m_current)].get() : nullptr;
}

UINT COperationHistory::GetUndoLabelId() const
{
    return CanUndo() ? m_actions[static_cast<size_t>(m_current)]->GetLabelId() : 0;
}

UINT COperationHistory::GetRedoLabelId() const
{
    return CanRedo() ? m_actions[static_cast<size_t>(m_current + 1)]->GetLabelId() : 0;
}

CString COperationHistory::MakeMenuText(const CString& commandText, UINT labelId)
{
    const CString label = labelId ? LoadStringText(labelId) : CString();
    if (label.IsEmpty()) return commandText;
    const int tab = commandText.Find('\t');
    if (tab < 0) return commandText + " " + label;
    // For "&Undo\tCtrl+Z" the tab is at 5: Left(5) gives "&Undo", and Mid(5) keeps the tab with
    // the accelerator.
    return commandText.Left(tab) + " " + label + commandText.Mid(tab);
}

CString COperationHistory::GetUndoMenuText() const { return MakeMenuText(UNDO_COMMAND_TEXT, GetUndoLabelId()); }

CString COperationHistory::GetRedoMenuText() const { return MakeMenuText(REDO_COMMAND_TEXT, GetRedoLabelId()); }

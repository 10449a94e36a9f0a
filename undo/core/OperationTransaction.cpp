/*
 * Records one user action by running each atom at once and keeping those that succeed. Begin and
 * End move a depth counter, and only the outermost pair opens the action and hands it to the
 * history. Cancel runs the inverse of what was gathered so far. While an action is open the
 * history is told so, and every way of closing it goes through CloseOpenAction to keep that count
 * balanced.
 */
#include "undo/core/OperationTransaction.h"

#include "undo/core/OperationHistory.h"
#include "undo/core/UndoDocument.h"

COperationTransaction::COperationTransaction(IUndoDocument* document, COperationHistory* history, DWORD* idCounter)
    : m_pDocument(document), m_pHistory(history), m_pIdCounter(idCounter)
{
    if (!m_pIdCounter) {
        m_pOwnCounter = std::make_unique<DWORD>(0);
        m_pIdCounter = m_pOwnCounter.get();
    }
}

COperationTransaction::~COperationTransaction()
{
    if (m_pOpenAction) CloseOpenAction();
}

void COperationTransaction::CloseOpenAction()
{
    m_pOpenAction.reset();
    if (m_pHistory) m_pHistory->NoteActionClosed();
}

CMultiOperation* COperationTransaction::Begin(UINT labelId)
{
    ++m_depth;
    if (m_depth != 1) return nullptr;
    m_pOpenAction = std::make_unique<CMultiOperation>(labelId);
    if (m_pHistory) m_pHistory->NoteActionOpened();
    return m_pOpenAction.get();
}

bool COperationTransaction::Add(std::unique_ptr<CAtomOperation> atom)
{
    if (!atom || !m_pOpenAction) return false;
    // The atom gets its document before it runs, because Do needs it to find the target.
    atom->SetContext(m_pDocument);
    if (!atom->Do()) return false;
    m_pOpenAction->Add(std::move(atom));
    return true;
}

size_t COperationTransaction::SetMergeWindow(size_t children)
{
    if (!m_pOpenAction) return static_cast<size_t>(-1);
    const size_t previous = m_pOpenAction->GetMergeWindow();
    m_pOpenAction->SetMergeWindow(children);
    return previous;
}

bool COperationTransaction::End()
{
    // Nothing open: a Cancel already closed the action, or End came without Begin. Counting on
    // would leave the depth negative, and no later action would ever be recorded.
    if (!m_pOpenAction) return false;
    --m_depth;
    if (m_depth > 0) return false;
    m_depth = 0;

    // Moved out first, so that CloseOpenAction releases only an empty pointer and the action
    // survives to be pushed.
    std::unique_ptr<CMultiOperation> action = std::move(m_pOpenAction);
    CloseOpenAction();
    if (!m_pHistory || action->IsEmpty()) return false;   // deleted; its effects stay
    if (m_pDocument) m_pDocument->SetModifiedByHistory(TRUE);
    m_pHistory->Push(std::move(action));
    return true;
}

bool COperationTransaction::Cancel()
{
    if (!m_pOpenAction) return false;
    // The inverse is built and run before CloseOpenAction destroys the atoms it is made from.
    std::unique_ptr<COperation> inverse = m_pOpenAction->CreateInverse();
    if (inverse) inverse->Do();
    CloseOpenAction();
    m_depth = 0;
    return true;
}

// Increments first, so a counter at 0 gives 1 as its first id and leaves 0 to mean no object in a
// path.
DWORD COperationTransaction::NewObjectId() { return ++*m_pIdCounter; }

// The recorder of one user action on a document. Begin opens an action (nesting only counts),
// Add applies an atom and keeps it, End closes the action and, at the outermost level, pushes it
// into the history; Cancel rolls it back. Without a history (direct mode) atoms still run but
// nothing is kept for undo: recording edit routines test HasHistory and call the plain setter.
#pragma once

#include "undo/core/Operation.h"

#include <memory>

class COperationHistory;
class IUndoDocument;

class COperationTransaction {
public:
    // Without a counter the transaction makes one of its own, starting at 0.
    COperationTransaction(IUndoDocument* document, COperationHistory* history, DWORD* idCounter);
    // An action still open is discarded; its changes stay in the model.
    ~COperationTransaction();

    COperationTransaction(const COperationTransaction&) = delete;
    COperationTransaction& operator=(const COperationTransaction&) = delete;

    // Increments the depth; the outermost call opens the action with that label (0 = none) and
    // answers it. A nested call answers null and its label is ignored.
    CMultiOperation* Begin(UINT labelId);
    // Applies the atom and keeps it in the open action (merged into an earlier atom when it
    // continues that one's change). False when no action is open or the atom's target is missing;
    // a refused atom is freed and has changed nothing.
    bool Add(std::unique_ptr<CAtomOperation> atom);
    // Decrements the depth. The outermost End pushes an action that holds atoms into the history
    // and marks the document modified, and answers true; an empty action, or any action in direct
    // mode, is deleted. With no action open (after Cancel, or unbalanced) End does nothing.
    bool End();
    // Undoes what the open action did, last atom first, discards it and sets the depth to 0.
    // False when no action is open.
    bool Cancel();

    // The next object id: the counter plus one, stored back.
    DWORD NewObjectId();

    // Whether changes are recorded for undo; false in direct mode.
    bool HasHistory() const { return m_pHistory != nullptr; }
    COperationHistory* GetHistory() const { return m_pHistory; }
    IUndoDocument* GetDocument() const { return m_pDocument; }
    DWORD* GetIdCounter() const { return m_pIdCounter; }
    LONG GetDepth() const { return m_depth; }
    bool IsActionOpen() const { return m_pOpenAction != nullptr; }
    const CMultiOperation* GetOpenAction() const { return m_pOpenAction.get(); }
    // The merge window of the open action (CMultiOperation::SetMergeWindow); nothing without one.
    // Answers the window it had (all children when no action is open).
    size_t SetMergeWindow(size_t children);

private:
    void CloseOpenAction();

    LONG m_depth = 0;
    IUndoDocument* m_pDocument;
    std::unique_ptr<CMultiOperation> m_pOpenAction;
    COperationHistory* m_pHistory;
    DWORD* m_pIdCounter;
    std::unique_ptr<DWORD> m_pOwnCounter;
};

// The document's list of recorded actions with a current position. No depth limit; actions are
// deleted only when a new action drops the redo tail, by TruncateAfterCurrent and at destruction.
#pragma once

#include "undo/core/Operation.h"

#include <memory>
#include <vector>

class COperationTransaction;

class COperationHistory {
public:
    COperationHistory() = default;
    ~COperationHistory();

    COperationHistory(const COperationHistory&) = delete;
    COperationHistory& operator=(const COperationHistory&) = delete;

    void SetDocument(IUndoDocument* document) { m_pDocument = document; }
    IUndoDocument* GetDocument() const { return m_pDocument; }

    // Takes a finished action: drops the redo tail, appends the action and makes it current.
    void Push(std::unique_ptr<CMultiOperation> action);

    // Undo and redo are refused while a transaction on this history has an action open: the open
    // action's atoms were applied on top of the current state, so stepping the history under it
    // would interleave two actions' changes.
    bool CanUndo() const;
    bool CanRedo() const;
    // Runs the inverse of the current action and steps back; true when an action was undone, even
    // when some of its atoms found no target.
    bool Undo();
    // Steps forward and runs that action again; true when an action was redone.
    bool Redo();

    // Deletes every action after the current one (all of them when no action is current).
    void TruncateAfterCurrent();
    // The current action; null when the list is empty or every action is undone.
    CMultiOperation* GetCurrentAction() const;

    // The saved point: the state the document was last saved (or opened or made) in, named by the
    // action current then. Undo and redo mark the document modified unless they reach it; a change
    // made outside the history, or dropping the redo tail that holds it, loses it for good.
    void MarkSaved() { m_saved = m_current; }
    void ForgetSaved() { m_saved = kSavedLost; }
    bool IsAtSaved() const { return m_saved == m_current; }

    size_t GetCount() const { return m_actions.size(); }
    // Index of the current action; -1 when no action is current.
    LONG GetCurrentIndex() const { return m_current; }
    CMultiOperation* GetAt(size_t index) const { return index < m_actions.size() ? m_actions[index].get() : nullptr; }
    bool IsActionOpen() const { return m_openActions > 0; }

    // Label string ids of the action that Undo and Redo would run; 0 when there is none.
    UINT GetUndoLabelId() const;
    UINT GetRedoLabelId() const;
    // Menu texts of the Undo and Redo commands with the label of that action put before the
    // accelerator: "&Undo Paste\tCtrl+Z"; the plain command text when there is no label.
    CString GetUndoMenuText() const;
    CString GetRedoMenuText() const;
    // Inserts the text of a label string id before the tab of a command's menu text.
    static CString MakeMenuText(const CString& commandText, UINT labelId);

private:
    friend class COperationTransaction;
    void NoteActionOpened() { ++m_openActions; }
    void NoteActionClosed()
    {
        if (m_openActions > 0) --m_openActions;
    }
    void TickAutosave();

    std::vector<std::unique_ptr<CMultiOperation>> m_actions;
    LONG m_current = -1;
    static constexpr LONG kSavedLost = -2;
    LONG m_saved = -1;
    IUndoDocument* m_pDocument = nullptr;
    int m_openActions = 0;
};

// Menu texts of the Undo and Redo commands (command ids 57643 and 57644).
constexpr const char* UNDO_COMMAND_TEXT = "&Undo\tCtrl+Z";
constexpr const char* REDO_COMMAND_TEXT = "&Redo\tCtrl+Y";

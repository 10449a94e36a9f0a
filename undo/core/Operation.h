// Undo operations: the common base, the atom base and the multi-operation that makes one user
// action. An operation applies itself (Do) and builds the operation that undoes it (CreateInverse).
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <cstddef>
#include <memory>
#include <vector>

class IUndoDocument;

// Merge keys of the mergeable atom classes; every other operation has key 0 and never merges.
constexpr DWORD MERGE_KEY_NONE = 0;
constexpr DWORD MERGE_KEY_MEASURE_CHUNK_MOVE = 1;
constexpr DWORD MERGE_KEY_SYSTEM_RESIZE = 2;
constexpr DWORD MERGE_KEY_STEM_HEIGHT = 4;
constexpr DWORD MERGE_KEY_BASE_PITCH = 5;   // shared by several classes
constexpr DWORD MERGE_KEY_POINT = 6;        // shared by several classes
constexpr DWORD MERGE_KEY_LONG_CHUNK_PROPERTY = 7;
constexpr DWORD MERGE_KEY_NOTE_PARAM = 8;

class COperation {
public:
    COperation() = default;
    explicit COperation(const CString& labelText) : m_labelText(labelText) {}
    explicit COperation(UINT labelId) : m_labelId(labelId) {}
    virtual ~COperation() = default;

    COperation& operator=(const COperation&) = delete;

    // A new operation that undoes this one.
    virtual std::unique_ptr<COperation> CreateInverse() const = 0;
    // Applies the change; false when the target cannot be found.
    virtual bool Do() = 0;
    // True when the later operation continues this one's change (same target, and this operation's
    // new value is the later one's old value).
    virtual bool CanMergeWith(const COperation& later) const;
    // Takes over the later operation's new value; the caller then drops the later operation.
    // Answers false when nothing was taken.
    virtual bool MergeWith(const COperation& later);
    // Forgets the objects found for the target path, so the next Do looks them up by id.
    virtual void ResetResolved() {}
    // Distinguishes operations of one class that change different things of the same target
    // (the parameter id of a note parameter change); only equal sub-keys merge.
    virtual DWORD GetMergeSubKey() const { return 0; }

    const CString& GetLabelText() const { return m_labelText; }
    UINT GetLabelId() const { return m_labelId; }
    DWORD GetMergeKey() const { return m_mergeKey; }

protected:
    // Only a concrete atom copies itself, to build its inverse (see ValueSwapOperation.h).
    COperation(const COperation&) = default;
    void SetMergeKey(DWORD key) { m_mergeKey = key; }

private:
    CString m_labelText;
    UINT m_labelId = 0;
    DWORD m_mergeKey = MERGE_KEY_NONE;
};

// Whether a later operation may be offered to an earlier one for merging at all: both share a
// non-zero merge key, are of the same class and have the same sub-key. Classes that share a key
// keep different values, so a value test across classes would compare unrelated fields.
bool AreMergeCompatible(const COperation& earlier, const COperation& later);

// Base of the atomic operations, which act on one document.
class CAtomOperation : public COperation {
public:
    CAtomOperation() = default;

    // Takes the document on which the atom will act.
    virtual void SetContext(IUndoDocument* document) = 0;
    // Base rule: both merge keys are equal and non-zero.
    virtual bool IsSameTarget(const COperation& other) const;

protected:
    // The target part of a merge test: merge-compatible and the same target. A mergeable class
    // adds its value test (this atom's new value is the later one's old value), as
    // CValueSwapOperation does.
    bool CanMergeTarget(const COperation& later) const;
};

// One user action: an ordered list of operations under one label.
class CMultiOperation : public COperation {
public:
    explicit CMultiOperation(UINT labelId) : COperation(labelId) {}
    explicit CMultiOperation(const CString& labelText) : COperation(labelText) {}

    // Runs the children's inverses, last first. The label text is this one's with " - inverted".
    std::unique_ptr<COperation> CreateInverse() const override;
    // Runs every child in order; a child whose target is gone changes nothing. Always true.
    bool Do() override;

    // Keeps an operation that has already been applied: merges it into the nearest earlier child
    // that accepts it (which keeps its place), else appends it. A null operation is ignored.
    void Add(std::unique_ptr<COperation> operation);
    // How many of the latest children Add looks at for a merge (all by default). Long passes that
    // record many atoms of different targets narrow it, so that keeping an atom stays cheap.
    void SetMergeWindow(size_t children) { m_mergeWindow = children; }
    size_t GetMergeWindow() const { return m_mergeWindow; }

    size_t GetCount() const { return m_children.size(); }
    bool IsEmpty() const { return m_children.empty(); }
    COperation* GetAt(size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }

private:
    std::vector<std::unique_ptr<COperation>> m_children;
    size_t m_mergeWindow = static_cast<size_t>(-1);
};

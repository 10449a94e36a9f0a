/*
 * Holds the merge rules and the multi-operation that groups atoms into one user action. Add
 * receives operations that have already been applied, and either folds each into an earlier child
 * or appends it. Do and CreateInverse then replay or reverse the list.
 */
#include "undo/core/Operation.h"

#include <typeinfo>

bool COperation::CanMergeWith(const COperation&) const { return false; }

bool COperation::MergeWith(const COperation&) { return false; }

bool AreMergeCompatible(const COperation& earlier, const COperation& later)
{
    if (earlier.GetMergeKey() == MERGE_KEY_NONE || earlier.GetMergeKey() != later.GetMergeKey()) return false;
    if (typeid(earlier) != typeid(later)) return false;
    return earlier.GetMergeSubKey() == later.GetMergeSubKey();
}

bool CAtomOperation::IsSameTarget(const COperation& other) const
{
    return GetMergeKey() != MERGE_KEY_NONE && GetMergeKey() == other.GetMergeKey();
}

bool CAtomOperation::CanMergeTarget(const COperation& later) const
{
    return AreMergeCompatible(*this, later) && IsSameTarget(later);
}

std::unique_ptr<COperation> CMultiOperation::CreateInverse() const
{
    CString label;
    label.Format("%s - inverted", GetLabelText().GetString());
    auto inverse = std::make_unique<CMultiOperation>(label);
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        // Going from last to first lets each inverse find the state that its own operation left
        // behind.
        if (*it) inverse->Add((*it)->CreateInverse());
    }
    return inverse;
}

bool CMultiOperation::Do()
{
    for (const auto& child : m_children) {
        if (!child) continue;
        // The result is ignored, so a child without a target does not stop those after it.
        child->Do();
        child->ResetResolved();
    }
    return true;
}

void CMultiOperation::Add(std::unique_ptr<COperation> operation)
{
    if (!operation) return;
    operation->ResetResolved();
    if (operation->GetMergeKey() != MERGE_KEY_NONE) {
        size_t looked = 0;
        // Children that do not fit still count towards the window: with a window of 2, only the
        // last two are examined.
        for (auto it = m_children.rbegin(); it != m_children.rend() && looked < m_mergeWindow; ++it, ++looked) {
            COperation* child = it->get();
            if (!child || !AreMergeCompatible(*child, *operation) || !child->CanMergeWith(*operation)) continue;
            if (child->MergeWith(*operation)) {
                child->ResetResolved();
                return;   // the later operation is dropped here
            }
            // A child that qualified but took nothing ends the search, and the operation is
            // appended.
            break;
        }
    }
    m_children.push_back(std::move(operation));
}

// The editor's commands on what is marked selected in the model: each one step on the current part
// (deletion on every part), the marks cleared where the edit says so.
#include "view/StructureCommands.h"

#include "res/strings/StringIds.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"

// Whatever `edit` records between Begin and End becomes one step under `label`. The part is
// dereferenced unchecked, so each caller returns early when there is none.
template <typename Edit> void CStructureEditor::PartStep(UINT label, Edit edit)
{
    m_transaction.Begin(label);
    edit(*m_part);
    m_transaction.End();
}

StructureResult CStructureEditor::BeamSelection()
{
    if (!m_part) return {};
    PartStep(IDS_BEAM_NOTES, [this](CPart& part) { part.BeamSelection(m_transaction); });
    // Beams change the stems, which change the layout, which places the beams again.
    m_score.Recalc(m_part);
    // Repaginated recalculates the part once more, which is the second layout pass the beams need
    // after the one above.
    StructureResult result = Repaginated();
    return result;
}

StructureResult CStructureEditor::FlipSelectedStems()
{
    if (!m_part) return {};
    bool flipped = false;
    PartStep(IDS_FLIP_SELECTED_STEMS, [this, &flipped](CPart& part) { flipped = part.FlipSelectedStems(m_transaction); });
    StructureResult result = Repaginated();
    // Repaginated always reports a change, so its flag is overwritten here. When no stem was
    // flipped the result says unchanged, yet still repaginated, because the layout did run.
    result.changed = flipped;
    return result;
}

StructureResult CStructureEditor::SplitSelectedVoices()
{
    if (!m_part) return {};
    PartStep(IDS_SPLIT_VOICES, [this](CPart& part) { part.SplitVoices(m_transaction); });
    // Only the change is reported: no layout runs here and the page, line and line staff pointers
    // stay as they are.
    StructureResult result;
    result.changed = true;
    return result;
}

StructureResult CStructureEditor::JoinSelectedStems()
{
    if (!m_part) return {};
    PartStep(IDS_VERTICAL_ALIGNMENT, [this](CPart& part) { part.AlignVertically(m_transaction); });
    StructureResult result;
    result.changed = true;
    return result;
}

StructureResult CStructureEditor::SwapSelectedStems()
{
    if (!m_part) return {};
    PartStep(IDS_SWAP_STEMS, [this](CPart& part) { part.SwapStems(m_transaction); });
    StructureResult result;
    result.changed = true;
    return result;
}

StructureResult CStructureEditor::FlipHalfBeams()
{
    if (!m_part) return {};
    PartStep(IDS_HALF_BEAM_DIRECTION, [this](CPart& part) { part.FlipHalfBeams(m_transaction); });
    StructureResult result;
    result.changed = true;
    return result;
}

StructureResult CStructureEditor::DeleteSelectedArticulations()
{
    if (!m_part) return {};
    PartStep(IDS_DELETE_SELECTED_ARTICULATIONS, [this](CPart& part) { part.DeleteSelectedArticulations(m_transaction); });
    StructureResult result;
    result.changed = true;
    return result;
}

StructureResult CStructureEditor::SetDefaultVoices()
{
    if (!m_part) return {};
    PartStep(IDS_DEFAULT_VOICES, [this](CPart& part) {
        part.SetDefaultVoices(m_transaction);
        // Called inside the edit so that the reordering of the voices belongs to the same step as
        // the new defaults.
        RefreshVoices();
    });
    // The marks are cleared after the step has ended and without the transaction, so this is no
    // part of the recorded edit.
    m_part->DeselectAll();
    StructureResult result;
    result.changed = true;
    result.commitSelection = true;
    return result;
}

// Opens no step of its own, so the caller has to have begun one. The loop over the grids comes
// first: a wholly selected part is to be emptied before the deletion across the score reaches it.
void DeleteSelectionKeepingWholeParts(CScore& score, COperationTransaction& transaction)
{
    for (int i = 0; i < score.GetPartCount(); ++i)
        if (CPart* part = score.GetPart(i); part && part->GetGrid()) part->GetGrid()->EmptyIfWhollySelected(transaction);
    score.DeleteSelection(transaction);
}

StructureResult CStructureEditor::DeleteSelection()
{
    // No check of the current part, since the deletion covers the whole score. The result reports
    // a change even when nothing was selected.
    m_transaction.Begin(IDS_DELETE_SELECTION);
    DeleteSelectionKeepingWholeParts(m_score, m_transaction);
    m_transaction.End();
    StructureResult result;
    result.changed = true;
    result.commitSelection = true;
    return result;
}

// Part edits that add bars at the end of the part or in place of its multi-rests.
#include "score/model/Part.h"

#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

namespace {

// Wider than any page line, so that a bar of this width is laid out on a line of its own.
constexpr int kLoneBarWidth = 0x19999999;

// A bar appended at the end with the model's bar and measure parameters (the space above kept).
CSystem* AppendBarLike(CSystemManager& grid, COperationTransaction& transaction, const CSystem& model, int width,
                       bool showMain)
{
    CSystem* bar = grid.InsertSystem(transaction, grid.GetSystemCount(), false);
    if (!bar) return nullptr;
    bar->ChangeWidth(transaction, width);
    if (showMain) bar->ShowMainMeasures(transaction);
    model.CopyParamsTo(*bar, &transaction, true, false);
    return bar;
}

} // namespace

void CPart::AddEmptyLines(COperationTransaction& transaction, int count, int n)
{
    if (!m_grid || count <= 0 || m_grid->GetSystemCount() == 0) return;
    n = std::max(n, 1);
    const CSystem* model = m_grid->GetLastSystem();
    if (!model) return;
    for (int line = 0; line < count; ++line) {
        CSystem* first = AppendBarLike(*m_grid, transaction, *model, kLoneBarWidth, true);
        if (!first) break;
        Repaginate();
        const int width = std::max(first->GetJustifiedWidth() / n, 1);
        first->ChangeWidth(transaction, width);
        for (int i = 1; i < n; ++i)
            if (!AppendBarLike(*m_grid, transaction, *model, width, false)) break;
    }
    Repaginate();
}

void CPart::ExpandMultiRests(COperationTransaction& transaction)
{
    if (!m_grid) return;
    // The inserted bars have count 0, so the walk passes over them.
    for (int j = 0; j < m_grid->GetSystemCount(); ++j) {
        CSystem* bar = m_grid->GetSystem(j);
        const int rests = bar ? bar->GetMultiRest() : 0;
        if (rests < 2 || rests > kMaxExpandedRests) continue;
        for (int i = 1; i < rests; ++i) {
            CSystem* added = m_grid->InsertSystem(transaction, j + 1, true);
            if (!added) break;
            added->InsertBarRests(transaction);
            added->ShowMainMeasures(transaction);
        }
        bar->ChangeMultiRest(transaction, 0);
        bar->InsertBarRests(transaction);
        bar->ShowMainMeasures(transaction);
    }
}

// Restructuring edits of a page line: merging its bars onto the neighbouring line's bars, and
// reordering the main staves of its bars.
#include "render/layout/PageLine.h"

#include "score/model/System.h"

#include <utility>
#include <vector>

namespace {

bool MergeLines(const CPageLine& line, const CPageLine* other, COperationTransaction& transaction)
{
    if (!other || other == &line || other->GetSystemCount() != line.GetSystemCount() || line.GetSystemCount() == 0)
        return false;
    // The pairs first: each merge deletes this line's bar, which the line still lists.
    std::vector<std::pair<CSystem*, CSystem*>> pairs;
    for (int i = 0; i < line.GetSystemCount(); ++i) {
        CSystem* source = line.GetSystemAt(i);
        CSystem* target = other->GetSystemAt(i);
        if (!source || !target) return false;
        pairs.emplace_back(source, target);
    }
    for (const auto& [source, target] : pairs)
        if (!source->MergeInto(*target, transaction)) return false;
    return true;
}

} // namespace

bool CPageLine::MergeWithPrevious(COperationTransaction& transaction) { return MergeLines(*this, GetPrevLine(), transaction); }

bool CPageLine::MergeWithNext(COperationTransaction& transaction) { return MergeLines(*this, GetNextLine(), transaction); }

void CPageLine::ReorderStaves(COperationTransaction& transaction, const int* order, int count, int mode)
{
    constexpr int kToTheEnd = 8;
    if (mode == kToTheEnd) {
        if (CSystem* first = GetFirstSystem()) first->ReorderMainStaves(order, count, transaction, mode);
        return;
    }
    for (const tagPlacedSystem& placed : m_placed)
        if (placed.system) placed.system->ReorderMainStaves(order, count, transaction, mode);
}

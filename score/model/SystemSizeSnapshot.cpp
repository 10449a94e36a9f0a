/*
 * Records the width of paginated lines together with the widths of their bars, and later rescales
 * those bars by the change in each line's width. Capture fills the records in page order, and
 * Apply replays them in the same order through a transaction. Records hold no pointers to bars:
 * Apply finds them by counting systems from 0, so the grid must still list the bars as it did at
 * capture.
 */
#include "score/model/SystemSizeSnapshot.h"

#include "score/model/Part.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"

#include <climits>

namespace {

// r x w truncated toward zero, kept within int (a tiny recorded line makes r huge).
int ScaledWidth(double ratio, int width)
{
    const double scaled = ratio * width;
    // The negated test also catches NaN, so the final cast is reached only with a value that fits
    // an int.
    if (!(scaled < static_cast<double>(INT_MAX))) return INT_MAX;
    if (!(scaled > static_cast<double>(INT_MIN))) return INT_MIN;
    return static_cast<int>(scaled);
}

} // namespace

CSystemSizeSnapshot::CSystemSizeSnapshot(CProgressWorker* progress, CPart* part)
    : m_progress(progress), m_part(part), m_grid(part ? part->GetGrid() : nullptr)
{
}

void CSystemSizeSnapshot::Capture(bool repaginate)
{
    if (!m_part) return;
    if (repaginate) m_part->Paginate(0);
    const CPagination& pagination = m_part->GetPagination();
    for (const CPaginatedPage& page : pagination.pages) {
        for (int index : page.lines) {
            if (index < 0 || static_cast<size_t>(index) >= pagination.lines.size()) continue;
            const CPaginatedLine& line = pagination.lines[static_cast<size_t>(index)];
            LineRecord record;
            record.lineWidth = m_part->GetPageLineWidth(line);
            // A null bar keeps its place with width 0, because ApplyRecord finds bars by position
            // and a gap would shift those after it.
            for (const CSystem* bar : line.bars) record.barWidths.push_back(bar ? bar->GetWidth() : 0);
            m_records.push_back(std::move(record));
        }
    }
}

void CSystemSizeSnapshot::Apply(COperationTransaction& transaction)
{
    if (m_progress) m_progress->BeginStage(static_cast<int>(m_records.size()));
    int first = 0;
    for (const LineRecord& record : m_records) {
        ApplyRecord(transaction, record, first);
        // Advances even when ApplyRecord returned early, so the next record still starts at its
        // own first bar.
        first += static_cast<int>(record.barWidths.size());
        if (m_progress) m_progress->Step();
    }
    if (m_progress) m_progress->EndStage();
}

void CSystemSizeSnapshot::ApplyRecord(COperationTransaction& transaction, const LineRecord& record, int first)
{
    if (!m_part || !m_grid || record.lineWidth == 0) return;
    m_part->Paginate(0);
    const CPaginatedLine* line = m_part->FindPageLineOfSystem(m_grid->GetSystem(first));
    if (!line) return;
    // A line recorded at 1000 and now 1500 wide gives 1.5, so a bar recorded at 250 becomes 375.
    const double ratio = static_cast<double>(m_part->GetPageLineWidth(*line)) / record.lineWidth;
    for (size_t j = 0; j < record.barWidths.size(); ++j) {
        CSystem* bar = m_grid->GetSystem(first + static_cast<int>(j));
        if (bar) bar->ChangeWidth(transaction, ScaledWidth(ratio, record.barWidths[j]));
    }
}

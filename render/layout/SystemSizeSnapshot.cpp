/*
 * Rescales bar widths in two passes over one list of line records. Capture has to run once, before
 * the line width changes, because it appends to the list; Apply runs afterwards and walks the
 * records in the same order. The only link between a record and its bars is a running bar index.
 */
#include "render/layout/SystemSizeSnapshot.h"

#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Part.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"

#include <climits>

namespace {

// r x w truncated toward zero, kept within int (a tiny recorded line makes r huge).
int ScaledWidth(double ratio, int width)
{
    // The negated comparisons also catch NaN, and both limits are tested first because casting an
    // out-of-range double to int is undefined.
    const double scaled = ratio * width;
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
    for (int p = 0; p < m_part->GetPageCount(); ++p) {
        const CScorePage* page = m_part->GetPage(p);
        if (!page) continue;
        for (int i = 0; i < page->GetLineCount(); ++i) {
            const CPageLine* line = page->GetLine(i);
            LineRecord record;
            record.lineWidth = m_part->GetPageLineWidth(*line);
            // An entry without a system still records a 0, so the bar positions of later records
            // do not shift.
            for (const tagPlacedSystem& placed : line->GetPlacedSystems())
                record.barWidths.push_back(placed.system ? placed.system->GetWidth() : 0);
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
        // Advances even when ApplyRecord skipped the record, since the next one counts from here.
        first += static_cast<int>(record.barWidths.size());
        if (m_progress) m_progress->Step();
    }
    if (m_progress) m_progress->EndStage();
}

void CSystemSizeSnapshot::ApplyRecord(COperationTransaction& transaction, const LineRecord& record, int first)
{
    if (!m_part || !m_grid || record.lineWidth == 0) return;
    // Earlier records have already changed bar widths, which can move line breaks, so the line is
    // looked up in a fresh pagination.
    m_part->Paginate(0);
    const CPageLine* line = m_part->FindPageLineOfSystem(m_grid->GetSystem(first));
    if (!line) return;
    // Taken once, before this record's bars change. A line recorded at 1000 and now 1500 wide
    // gives 1.5, so a bar of 250 becomes 375.
    const double ratio = static_cast<double>(m_part->GetPageLineWidth(*line)) / record.lineWidth;
    for (size_t j = 0; j < record.barWidths.size(); ++j) {
        CSystem* bar = m_grid->GetSystem(first + static_cast<int>(j));
        if (bar) bar->ChangeWidth(transaction, ScaledWidth(ratio, record.barWidths[j]));
    }
}

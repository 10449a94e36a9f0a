// Keeps the shares of a part's bars in their page lines across a change of the width the lines
// have (margins, page formats): Capture records each line's width and its bars' widths, Apply
// gives the bars that followed each other in a recorded line the same shares of the width of the
// line that now holds the first of them. Made on the stack for one operation.
#pragma once

#include <vector>

class CPart;
class CProgressWorker;
class COperationTransaction;
class CSystemManager;

class CSystemSizeSnapshot {
public:
    struct LineRecord {
        int lineWidth = 0;
        std::vector<int> barWidths;
    };

    CSystemSizeSnapshot(CProgressWorker* progress, CPart* part);

    // Records every page line of the part's pagination, in page and line order; with repaginate
    // the part is paginated first.
    void Capture(bool repaginate);
    // Resizes the recorded bars through the transaction (undoable with a history). Bars are taken
    // by position: record k's bars follow record k - 1's. A record whose line width was 0, a bar
    // index with no bar any more, or a first bar that no line holds is skipped.
    void Apply(COperationTransaction& transaction);

    const std::vector<LineRecord>& GetRecords() const { return m_records; }

private:
    void ApplyRecord(COperationTransaction& transaction, const LineRecord& record, int first);

    CProgressWorker* m_progress;
    CPart* m_part;
    CSystemManager* m_grid;
    std::vector<LineRecord> m_records;
};

// The measures of a part waiting to be rebuilt: each once, kept in (system ascending, track number
// descending) order, plus the ones queued since the last pass of a flush.
#pragma once

#include <vector>

class CMidiMeasure;

class CMidiMeasureUpdateQueue {
public:
    void Enqueue(CMidiMeasure* measure);
    void Remove(const CMidiMeasure* measure);
    void Flush(bool withGroups);

    const std::vector<CMidiMeasure*>& GetQueued() const { return m_queued; }
    const std::vector<CMidiMeasure*>& GetPending() const { return m_pending; }
    bool IsQueued(const CMidiMeasure* measure) const;

private:
    std::vector<CMidiMeasure*> m_queued;
    std::vector<CMidiMeasure*> m_pending;
};

/*
 * Collects the measures to rebuild and regenerates them together on a flush. Enqueue puts a
 * measure into the sorted m_queued and also into m_pending, from which Flush draws batches until
 * no new measure arrives. Then the queued measures are regenerated in order, and with groups a
 * second round applies styles and note groups. Both lists hold plain pointers, so a measure has to
 * be taken out with Remove before it is destroyed.
 */
#include "midi/model/MidiMeasureUpdateQueue.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/events/EventOrdering.h"

#include <algorithm>

bool CMidiMeasureUpdateQueue::IsQueued(const CMidiMeasure* measure) const
{
    return std::find(m_queued.begin(), m_queued.end(), measure) != m_queued.end();
}

void CMidiMeasureUpdateQueue::Enqueue(CMidiMeasure* measure)
{
    if (!measure || IsQueued(measure)) return;
    const size_t place = FindInsertPlace(m_queued, 0, static_cast<const CMidiMeasure*>(measure),
                                         [](const CMidiMeasure* m) { return m; }, MeasurePrecedes);
    m_queued.insert(m_queued.begin() + static_cast<std::ptrdiff_t>(place), measure);
    m_pending.push_back(measure);
}

void CMidiMeasureUpdateQueue::Remove(const CMidiMeasure* measure)
{
    m_queued.erase(std::remove(m_queued.begin(), m_queued.end(), measure), m_queued.end());
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), measure), m_pending.end());
}

void CMidiMeasureUpdateQueue::Flush(bool withGroups)
{
    if (m_queued.empty()) return;
    // Passes: each batch brings in the master-track measures of its systems.
    while (!m_pending.empty()) {
        // Enqueue appends to m_pending while the batch is walked, so the entries are moved out
        // first; the clear then makes the moved-from vector reliably empty.
        const std::vector<CMidiMeasure*> batch = std::move(m_pending);
        m_pending.clear();
        for (CMidiMeasure* measure : batch) {
            // The measure is still in m_queued, so queuing it again has no effect, and the passes
            // end.
            if (withGroups) measure->Invalidate(true);
            if (const CMidiSystem* system = measure->GetSystem()) Enqueue(system->GetFirstMeasure());
        }
    }
    if (CMidi* song = m_queued.front()->GetMidi()) song->UpdateDefaultTempo();
    // Regenerating may take measures out of the queue: walk a copy and skip those.
    const std::vector<CMidiMeasure*> queued = m_queued;
    bool startTicksDone = false;
    for (CMidiMeasure* measure : queued) {
        if (!IsQueued(measure)) continue;
        CMidiSystem* system = measure->GetSystem();
        if (!startTicksDone && system && !system->GetUseTimeSignature()) {
            system->UpdateStartTicks();
            startTicksDone = true;
        }
        measure->Regenerate();
    }
    // With groups, every measure then re-applies its styles and note groups and re-sorts.
    if (withGroups)
        for (CMidiMeasure* measure : queued)
            if (IsQueued(measure)) measure->ApplyNoteGroups();
    m_queued.clear();
    m_pending.clear();
}

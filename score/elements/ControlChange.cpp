/*
 * Links an element and its controller events both ways: the list changes first, then the event is
 * told its owner.
 */
#include "score/elements/ControlChange.h"

#include <algorithm>

IControlChange::~IControlChange()
{
    while (!m_events.empty()) RemoveEvent(m_events.back());
}

void IControlChange::AddEvent(IControlChangeEvent* event, int index)
{
    if (!event) return;
    // An event added again stays listed once but takes the new index, which need not match its
    // list position.
    if (std::find(m_events.begin(), m_events.end(), event) == m_events.end()) m_events.push_back(event);
    event->SetOwnerChunk(this, index);
}

void IControlChange::RemoveEvent(IControlChangeEvent* event)
{
    const auto it = std::find(m_events.begin(), m_events.end(), event);
    if (it == m_events.end()) return;
    m_events.erase(it);
    event->SetOwnerChunk(nullptr, -1);
}

IControlChangeEvent* IControlChange::GetEvent(int i) const
{
    return i >= 0 && i < GetEventCount() ? m_events[static_cast<size_t>(i)] : nullptr;
}

// IControlChange: the mix-in of the elements that generate MIDI controller events (pedal marks,
// controller elements, long pedal steps). The MIDI builder asks it for the events to make; the
// element keeps the membership of the events made for it (not their memory), and each event knows
// its owner and its index in it.
#pragma once

#include "platform/core/Types.h"

#include <vector>

class COperationTransaction;
class CMidiMeasure;
class IControlChange;

// What the MIDI model's controller event gives the element that generated it.
class IControlChangeEvent {
public:
    virtual ~IControlChangeEvent() = default;
    // The owning element and the event's index in it; null and -1 when it has none.
    virtual void SetOwnerChunk(IControlChange* owner, int index) = 0;
};

class IControlChange {
public:
    IControlChange() = default;
    // Every event still listed is told that it has no owner.
    virtual ~IControlChange();
    IControlChange(const IControlChange&) = delete;
    IControlChange& operator=(const IControlChange&) = delete;

    virtual int GetControlCount() const = 0;
    // Voice 0..3 whose MIDI instrument carries event i.
    virtual int GetControlVoice(int i) const = 0;
    virtual int GetControlNumber(int i) const = 0;
    // 0..127.
    virtual int GetControlValue(int i) const = 0;
    virtual void ChangeControlValue(COperationTransaction* transaction, int i, int value) = 0;
    // Time inside the measure.
    virtual int GetControlTime(int i) const = 0;
    // Event i was moved in a MIDI view: the element follows to the score measure of that MIDI
    // measure and to the position of that time.
    virtual void FollowEventMove(COperationTransaction* transaction, CMidiMeasure* measure, int i, int time) = 0;

    // Appends the event unless it is listed already, then tells it its owner and index.
    void AddEvent(IControlChangeEvent* event, int index);
    // Takes the event out of the list (when listed) and tells it it has no owner.
    void RemoveEvent(IControlChangeEvent* event);
    int GetEventCount() const { return static_cast<int>(m_events.size()); }
    IControlChangeEvent* GetEvent(int i) const;

private:
    std::vector<IControlChangeEvent*> m_events;
};

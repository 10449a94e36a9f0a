// What the score asks of the MIDI partner of a staff (its MIDI track) or of a measure (its MIDI
// measure): regenerate the MIDI measures queued for update. The MIDI track and measure classes of
// the MIDI model implement this; the score reaches them through the score-MIDI link ends.
#pragma once

#include "score/model/SyncObject.h"

class IMidiUpdateQueue {
public:
    virtual ~IMidiUpdateQueue() = default;
    // Runs the queued updates of the partner's MIDI part, rebuilding the note groups when asked.
    virtual void FlushUpdates(bool withNoteGroups) = 0;

    // The queue behind a score object's MIDI partner; null without a partner or when the partner
    // keeps none.
    static IMidiUpdateQueue* Of(const CScoreSyncObject* object)
    {
        return object ? dynamic_cast<IMidiUpdateQueue*>(object->GetMidiObject()) : nullptr;
    }
};

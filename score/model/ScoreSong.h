// What the score root calls on the song (the MIDI model built from the score). The song class of
// the MIDI model implements this; it is linked to the score through the score-MIDI link ends.
#pragma once

#include "score/model/SyncObject.h"
#include "platform/core/Types.h"

class CScore;
class CPart;

class IScoreSong {
public:
    virtual ~IScoreSong() = default;

    virtual WORD GetPortVolumeLeft(int port) const = 0;
    virtual WORD GetPortVolumeRight(int port) const = 0;
    virtual void SetPortVolumeLeft(WORD volume, int port) = 0;
    virtual void SetPortVolumeRight(WORD volume, int port) = 0;
    // Sets the bpm of the song's default tempo event; false when the song has none.
    virtual bool SetDefaultTempoBpm(int quarterBpm) = 0;
    // Links the song to the score; the song then takes the score's port volumes.
    virtual void AttachScore(CScore* score) = 0;
    // The 7-bit pan (controller 10) and volume (controller 7) of the automatic drum track of the
    // part's MIDI part; false for each value that has no such event.
    virtual bool GetDrumTrackPan(CPart* part, int& pan) const = 0;
    virtual bool GetDrumTrackVolume(CPart* part, int& volume) const = 0;
    // Makes this MIDI part carry the automatic drum track (null: no part carries it).
    virtual int SetDrumTrackPart(CMidiSyncObject* midiPart) = 0;
    // Puts a part's MIDI part at the part's index among the song's parts.
    virtual void InsertPart(int index, CMidiSyncObject* midiPart) = 0;
    // Takes a part's MIDI part out of the song and deletes it.
    virtual void RemovePart(CMidiSyncObject* midiPart) = 0;
    // Builds the MIDI part of a part newly inserted into the score.
    virtual void BuildPart(CPart* part) = 0;
};

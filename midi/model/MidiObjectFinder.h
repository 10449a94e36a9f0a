// Finds the song's objects by object id for the MIDI atoms, one container level at a time.
#pragma once

#include "undo/core/UndoDocument.h"

class CMidiObjectFinder : public IMidiObjectFinder {
public:
    CMidiSyncObject* FindPart(CMidi* song, DWORD id) const override;
    CMidiSyncObject* FindTrack(CMidiSyncObject* part, DWORD id) const override;
    CMidiSyncObject* FindSystem(CMidiSyncObject* part, DWORD id) const override;
    CMidiSyncObject* FindMeasureInSystem(CMidiSyncObject* system, DWORD id) const override;
    CMidiSyncObject* FindMeasureInTrack(CMidiSyncObject* track, DWORD id) const override;
    CMidiSyncObject* FindEvent(CMidiSyncObject* measure, DWORD id) const override;
};

/*
 * Turns object ids back into live model objects by narrowing one container level per call: song to
 * part, part to track or system, then down to measure and event. The containers arrive as the
 * common sync base and are cast back to the type that owns the lookup, so a null pointer or an
 * object of another kind yields null instead of a wrong match.
 */
#include "midi/model/MidiObjectFinder.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

namespace {
// Callers pass ids as DWORD while the model stores LONG; the cast keeps the bits, so 0xFFFFFFFF
// looks for the id -1.
LONG Id(DWORD id) { return static_cast<LONG>(id); }
}  // namespace

CMidiSyncObject* CMidiObjectFinder::FindPart(CMidi* song, DWORD id) const { return song ? song->FindPartById(Id(id)) : nullptr; }

CMidiSyncObject* CMidiObjectFinder::FindTrack(CMidiSyncObject* part, DWORD id) const
{
    const auto* p = dynamic_cast<CMidiPart*>(part);
    return p ? p->FindTrackById(Id(id)) : nullptr;
}

CMidiSyncObject* CMidiObjectFinder::FindSystem(CMidiSyncObject* part, DWORD id) const
{
    const auto* p = dynamic_cast<CMidiPart*>(part);
    return p ? p->FindSystemById(Id(id)) : nullptr;
}

CMidiSyncObject* CMidiObjectFinder::FindMeasureInSystem(CMidiSyncObject* system, DWORD id) const
{
    const auto* s = dynamic_cast<CMidiSystem*>(system);
    return s ? s->FindMeasureById(Id(id)) : nullptr;
}

CMidiSyncObject* CMidiObjectFinder::FindMeasureInTrack(CMidiSyncObject* track, DWORD id) const
{
    const auto* t = dynamic_cast<CMidiTrack*>(track);
    return t ? t->FindMeasureById(Id(id)) : nullptr;
}

CMidiSyncObject* CMidiObjectFinder::FindEvent(CMidiSyncObject* measure, DWORD id) const
{
    const auto* m = dynamic_cast<CMidiMeasure*>(measure);
    return m ? m->FindEventById(Id(id)) : nullptr;
}

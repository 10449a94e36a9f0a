// The groups of spanning elements that change the notes they hold: a crescendo or diminuendo ramps
// the velocities of its members from its begin to its end velocity, a slur lengthens its members
// into legato, never past the end of its last member. Each is the MIDI partner of the element's
// shared data, which owns it.
#pragma once

#include "midi/convert/MidiArticulationGroups.h"
#include "midi/convert/MidiNoteGroups.h"

class CDynamicsChunkData;
class CSlurChunkData;

class CMidiCrescendo : public CMidiNoteGroup {
public:
    explicit CMidiCrescendo(LONG id = -1) : CMidiNoteGroup(KIND_CRESCENDO, id) {}
    ~CMidiCrescendo() override;
    // Members at absolute tick t play begin + (t - t0) x (end - begin) / (t1 - t0), t0 and t1 the
    // ticks of the first and last member; equal velocities change nothing.
    void ApplyToMeasure(CMidiMeasure& measure) override;
};

class CMidiSlur : public CMidiNormalNoteAddingGroup {
public:
    explicit CMidiSlur(LONG id = -1) : CMidiNormalNoteAddingGroup(KIND_SLUR, id) {}
    ~CMidiSlur() override;
    // The base removal, then the pieces the group added to the note go.
    bool RemoveNote(CMidiNote* note) override;
    void OnEventDeleted(CMidiTrackEvent* event) override;
    void ApplyToMeasure(CMidiMeasure& measure) override;
    const CAdoptedPieces& GetAddedPieces() const { return m_pieces; }

private:
    CAdoptedPieces m_pieces;
};

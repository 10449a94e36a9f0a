// The note groups of ornaments that sound as several notes: the principal note is cut short and
// the group adds the notes that follow it. Mordents, turns and single-note tremolos belong to a
// stem's articulation; trills, glissandos and two-note tremolos to spanning elements. The groups
// own the notes they add and reuse them whenever a measure is regenerated.
#pragma once

#include "midi/convert/MidiNoteGroups.h"
#include "score/spanning/TrillChunk.h"

#include <memory>
#include <vector>

class CGlissChunkData;
class CLongChunkData;
class CLongTremoloChunkData;
class CMidiNote;
class CStemChunk;

// An articulation group that may add notes (the stem's ornaments).
class CMidiArticulationNoteAddingGroup : public CMidiArticulationGroup, public CMidiNoteAddingGroup {
public:
    explicit CMidiArticulationNoteAddingGroup(int kind, LONG id = -1) : CMidiArticulationGroup(kind, id), m_added(*this) {}
    // Deletes every added note first.
    ~CMidiArticulationNoteAddingGroup() override;

    int GetAddedNoteCount() const { return m_added.GetCount(); }
    CMidiNote* GetAddedNote(int index) const { return m_added.Get(index); }
    void OnEventDeleted(CMidiTrackEvent* event) override { m_added.Forget(event); }
    // Another stem: the notes added for the old one go first.
    void SetStem(CStemChunk* stem) override;

protected:
    // The MIDI note of the stem's last note when it is a member lying in the measure and the group
    // acts on it; null otherwise.
    CMidiNote* FindPrincipal(const CMidiMeasure& measure) const;
    CAddedNotes& AddedNotes() { return m_added; }

private:
    CAddedNotes m_added;
};

// Mordent (kind 14) and inverted mordent (kind 15): the principal, its upper (lower) neighbour and
// the principal again, of L/8, L/8 and the rest.
class CMidiMordent : public CMidiArticulationNoteAddingGroup {
public:
    explicit CMidiMordent(bool inverted, LONG id = -1) : CMidiArticulationNoteAddingGroup(inverted ? KIND_INVERTED_MORDENT : KIND_MORDENT, id) {}
    bool IsInverted() const { return GetKind() == KIND_INVERTED_MORDENT; }
    void ApplyToMeasure(CMidiMeasure& measure) override;
};

// Single-note tremolo (kind 16): repeated notes of period d / 2^strokes.
class CMidiTremolo : public CMidiArticulationNoteAddingGroup {
public:
    explicit CMidiTremolo(LONG id = -1) : CMidiArticulationNoteAddingGroup(KIND_TREMOLO, id) {}
    void ApplyToMeasure(CMidiMeasure& measure) override;
};

// Turn (kind 18): main, lower, main, upper, main in fifths of the note.
class CMidiTurn : public CMidiArticulationNoteAddingGroup {
public:
    explicit CMidiTurn(LONG id = -1) : CMidiArticulationNoteAddingGroup(KIND_TURN, id) {}
    void ApplyToMeasure(CMidiMeasure& measure) override;
};

// The ornament group of a stem mark's kind (14, 15, 16 or 18), not yet bound to a stem; null for
// other kinds.
std::unique_ptr<CMidiArticulationNoteAddingGroup> CreateStemOrnamentGroup(int kind);
// The stem's ornament groups for its articulation record, in the stem's order: mordent, inverted
// mordent, tremolo, turn; each bound to the stem.
std::vector<std::unique_ptr<CMidiArticulationNoteAddingGroup>> CreateStemOrnamentGroups(CStemChunk& stem);

// The groups of spanning elements: their score partner is the element's shared data, which they
// read whenever they apply. RefillMembers takes the MIDI notes of the data's notes as members.
class CMidiSpanningNoteGroup : public CMidiNormalNoteAddingGroup {
public:
    using CMidiNormalNoteAddingGroup::CMidiNormalNoteAddingGroup;
    virtual void RefillMembers() = 0;
};

// Trill (kind 13): every member note alternates with its upper neighbour at the trill's speed.
class CMidiTrill : public CMidiSpanningNoteGroup, public ITrillNoteGroup {
public:
    explicit CMidiTrill(LONG id = -1) : CMidiSpanningNoteGroup(KIND_TRILL, id) {}
    CTrillChunkData* GetData() const;
    void RefillMembers() override;
    void ApplyToMeasure(CMidiMeasure& measure) override;
    // Members again from the trill's stems, then their measures regenerated.
    void Regenerate() override;
};

// Glissando (kind 12): a chromatic run from the start note to the end note.
class CMidiGlissando : public CMidiSpanningNoteGroup {
public:
    explicit CMidiGlissando(LONG id = -1) : CMidiSpanningNoteGroup(KIND_GLISSANDO, id) {}
    CGlissChunkData* GetData() const;
    void RefillMembers() override;
    void ApplyToMeasure(CMidiMeasure& measure) override;
    // A regenerated measure queues the measures of both notes.
    void RegenerateMeasure(CMidiMeasure&) override { RegenerateMembers(); }
    // The start note's absolute tick.
    int GetFirstNoteTime() const override;
};

// Two-note tremolo (kind 17): the two notes (the last notes of the element's stems, both members)
// alternate at period d / 2^strokes.
class CMidiAltTremolo : public CMidiSpanningNoteGroup {
public:
    explicit CMidiAltTremolo(LONG id = -1) : CMidiSpanningNoteGroup(KIND_ALT_TREMOLO, id) {}
    CLongTremoloChunkData* GetData() const;
    void RefillMembers() override;
    // The base removal, then every added note goes.
    bool RemoveNote(CMidiNote* note) override;
    void ApplyToMeasure(CMidiMeasure& measure) override;
    void RegenerateMeasure(CMidiMeasure&) override { RegenerateMembers(); }
};

// The stems whose notes the group of a trill, glissando, two-note tremolo or tempo-change record
// holds: the trill's stems, the stems of the glissando's two notes, the tremolo's two stems, the
// stems of the tempo change's vertical events. False for a record of another kind.
bool OrnamentAndTempoMemberStems(CLongChunkData& data, std::vector<CStemChunk*>& stems);

// The note group of a trill, glissando or two-note tremolo record, linked to it as its MIDI
// partner and filled with its members; null for other records.
std::unique_ptr<CMidiSpanningNoteGroup> CreateOrnamentGroupFor(CLongChunkData& data);

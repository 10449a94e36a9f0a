// The groups that change the notes they hold without adding notes of their own: accents raise
// velocities, staccato and tenuto change played lengths (a tenuto running past its measure end is
// split, and the group holds the pieces it caused), the velocity group turns a chord's velocity
// into a modulation controller, and an arpeggio spreads the starts of a chord.
#pragma once

#include "midi/convert/MidiNoteGroups.h"

#include <vector>

class CArpeggioChunk;
class CDurationChunk;
class CMidiControlEvent;

// Velocity arithmetic of the groups: clamped to 0..127.
int ClampGroupVelocity(long long velocity);

// Accents of a stem: kind 4 (sforzato), 5 (sforzando), 6 (soft accent), 7 (accent).
class CMidiAccent : public CMidiArticulationGroup {
public:
    CMidiAccent(LONG id, int kind) : CMidiArticulationGroup(kind, id) {}
    // Each note of the stem in the measure plays its element's velocity raised by the accent
    // percentage (30 % for sforzato and sforzando); a switched-off accent byte stops kinds 6 and 7.
    void ApplyToMeasure(CMidiMeasure& measure) override;
};

// Pieces a group caused by lengthening a note past its measure end; the group owns them. A piece
// deleted elsewhere is forgotten (not while the group deletes its own).
class CAdoptedPieces {
public:
    // Every piece after the note takes the group link and joins the list.
    void AdoptPiecesAfter(CMidiNote& note, CMidiNoteGroup* group);
    void Forget(CMidiTrackEvent* event);
    // The pieces following the note (all pieces for null) are detached and deleted.
    void DeletePiecesAfter(const CMidiNote* note);
    int GetCount() const { return static_cast<int>(m_list.notes.size()); }
    CMidiNote* Get(int index) const;

private:
    tagAddedNoteList m_list;
};

// Staccato (kind 8) shortens, tenuto (kind 9) lengthens the notes of a stem by the mark's
// percentage; the played length never falls below one tick and in the track's last measure never
// passes its end.
class CMidiStaccatoTenuto : public CMidiArticulationGroup, public CMidiNoteAddingGroup {
public:
    CMidiStaccatoTenuto(LONG id, bool staccato) : CMidiArticulationGroup(staccato ? KIND_STACCATO : KIND_TENUTO, id) {}
    ~CMidiStaccatoTenuto() override;

    bool IsStaccato() const { return GetKind() == KIND_STACCATO; }
    // The base removal, then the pieces the group added to the note go.
    bool RemoveNote(CMidiNote* note) override;
    void OnEventDeleted(CMidiTrackEvent* event) override { m_pieces.Forget(event); }
    void ApplyToMeasure(CMidiMeasure& measure) override;
    const CAdoptedPieces& GetAddedPieces() const { return m_pieces; }

private:
    CAdoptedPieces m_pieces;
};

// A stem's (or tablature stem's) velocity played as the modulation controller: one controller-1
// event at the element's start, whose value is the mean note-on velocity of its MIDI notes scaled
// to 14 bits. The group owns that event.
class CMidiVelocityAsMod : public CMidiNoteGroup {
public:
    explicit CMidiVelocityAsMod(LONG id = -1) : CMidiNoteGroup(KIND_VELOCITY_AS_MOD, id) {}
    // Deletes its controller event and leaves its element.
    ~CMidiVelocityAsMod() override;

    CDurationChunk* GetChunk() const { return m_chunk; }
    CMidiControlEvent* GetControlEvent() const { return m_event; }
    // Another element: the controller event goes, the group leaves the old element's measures and
    // joins the new one's, then refills its members.
    void SetChunk(CDurationChunk* chunk);
    // The element's MIDI measure and the first-track measure of its system.
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    // Registration, then the members again: the MIDI notes of the element's notes.
    void Register() override;
    void OnEventDeleted(CMidiTrackEvent* event) override;
    void ApplyToMeasure(CMidiMeasure& measure) override;

private:
    CMidiMeasure* ChunkMeasure() const;
    void Refill();
    void DeleteControlEvent();

    CDurationChunk* m_chunk = nullptr;
    CMidiControlEvent* m_event = nullptr;
    bool m_deleting = false;
};

// An arpeggio piece's group: the MIDI notes of the chord notes it covers. The top piece of a chain
// spreads the notes of every piece below it at once; every piece's group is registered with the
// measures of the whole chain, so that regenerating any of them spreads the chain again.
class CMidiArpeggio : public CMidiNoteGroup {
public:
    explicit CMidiArpeggio(LONG id = -1) : CMidiNoteGroup(KIND_ARPEGGIO, id) {}

    // The measures of the notes of the whole chain.
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void RegenerateMeasure(CMidiMeasure& measure) override;
    void ApplyToMeasure(CMidiMeasure& measure) override;
    // The members again: the MIDI notes of the notes the arpeggio covers.
    void Refill();

private:
    CArpeggioChunk* GetArpeggio() const;
    // The groups of the chain's pieces, top piece first, and their members in that order.
    std::vector<CMidiArpeggio*> ChainGroups() const;
    std::vector<CMidiNote*> ChainNotes() const;
};

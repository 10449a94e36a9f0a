// The intermediate note-group classes: the markers of groups that add notes or events, and the
// groups that may add notes (the ornaments, slurs, glissandos and tremolos build on them). A
// note-adding group owns the notes it added: each application in a measure reuses the added notes
// there in order, makes the missing ones and deletes the rest, so that regenerating a measure
// twice gives the same notes.
#pragma once

#include "midi/model/MidiNoteGroup.h"

#include <vector>

class CMidiMeasure;
class CMidiNote;
class CStemChunk;

// A group that belongs to one stem (accents, staccato, tenuto, the stem's ornaments). Its members
// are the MIDI notes of the stem's notes in the stem's order; it acts on the stem's MIDI measure.
class CMidiArticulationGroup : public CMidiNoteGroup {
public:
    explicit CMidiArticulationGroup(int kind, LONG id = -1) : CMidiNoteGroup(kind, id) {}
    // Leaves its stem first.
    ~CMidiArticulationGroup() override;

    CStemChunk* GetStem() const { return m_stem; }
    // Another stem: the group leaves the old stem's MIDI measure, registers with the new one's and
    // takes the MIDI notes of the new stem's notes as its members.
    virtual void SetStem(CStemChunk* stem);

    // The stem's MIDI measure while the group has members.
    void CollectMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void Register() override;
    // Absolute tick of the first note of the stem that has a MIDI note; 0 otherwise.
    int GetFirstNoteTime() const override;

protected:
    // Members keep the stem's order.
    void SortMembers() override {}
    // The group leaves a measure only with neither members nor a stem left.
    void LeaveMeasureOf(const CMidiNote* note) override;

private:
    CMidiMeasure* StemMeasure() const;

    CStemChunk* m_stem = nullptr;
};

// Markers without operations.
class CMidiNoteAddingGroup {
public:
    virtual ~CMidiNoteAddingGroup() = default;
};

class CMidiEventAddingGroup {
public:
    virtual ~CMidiEventAddingGroup() = default;
};

// The notes a group added, ordered by system index, then time; busy while the group deletes its
// own notes.
struct tagAddedNoteList {
    std::vector<CMidiNote*> notes;
    bool busy = false;
};

class CMidiNormalNoteAddingGroup : public CMidiNoteGroup, public CMidiNoteAddingGroup {
public:
    explicit CMidiNormalNoteAddingGroup(int kind, LONG id = -1) : CMidiNoteGroup(kind, id) {}
    // Deletes every added note first.
    ~CMidiNormalNoteAddingGroup() override;

    int GetAddedNoteCount() const { return static_cast<int>(m_added.notes.size()); }
    CMidiNote* GetAddedNote(int index) const;
    // An added note deleted elsewhere is forgotten (not while the group deletes its own).
    void OnEventDeleted(CMidiTrackEvent* event) override;

protected:
    // One application in a measure: BeginAddedNotes, then PlaceAddedNote for each note needed in
    // time order, then EndAddedNotes, which deletes the notes of the run left over and those in
    // measures the group no longer acts on.
    void BeginAddedNotes(CMidiMeasure& measure);
    // The next added note of the run, or a new one, with the principal note's data (its
    // instrument too), linked to the group and moved to the absolute tick with the length; null
    // when the track cannot take it.
    CMidiNote* PlaceAddedNote(const CMidiNote& principal, int absoluteTick, int length);
    void EndAddedNotes();
    void DeleteAllAddedNotes();

private:
    void DeleteAddedNote(CMidiNote* note);

    tagAddedNoteList m_added;
    CMidiMeasure* m_runMeasure = nullptr;
    std::vector<CMidiNote*> m_run;
    size_t m_next = 0;
};

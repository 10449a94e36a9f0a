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

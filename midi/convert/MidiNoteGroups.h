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
    // After the stem's measure was rebuilt: joins the stem's MIDI notes again when they changed,
    // keeping what the group added.
    void RejoinStem();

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

// The added notes of one group with the run of one application: Begin takes the group's added
// notes in the measure as the run, Place reuses the next one of the run (or makes a new one at its
// end), End deletes what is left of the run and the notes in measures the group no longer acts on.
class CAddedNotes {
public:
    explicit CAddedNotes(CMidiNoteGroup& group) : m_group(group) {}
    CAddedNotes(const CAddedNotes&) = delete;
    CAddedNotes& operator=(const CAddedNotes&) = delete;

    int GetCount() const { return static_cast<int>(m_list.notes.size()); }
    CMidiNote* Get(int index) const;
    bool Contains(const CMidiNote* note) const;
    // An added note deleted elsewhere is forgotten (not while the group deletes its own).
    void Forget(const CMidiTrackEvent* event);
    void Begin(CMidiMeasure& measure);
    // The next note of the run, or a new one, with the principal note's data (its instrument too),
    // linked to the group and moved to the absolute tick with the length; null when the track
    // cannot take it.
    CMidiNote* Place(const CMidiNote& principal, int absoluteTick, int length);
    void End();
    void DeleteAll();
    // A piece the MIDI model split off a group's note joins the list.
    void Adopt(CMidiNote* piece);

private:
    void Delete(CMidiNote* note);
    void Sort();

    CMidiNoteGroup& m_group;
    tagAddedNoteList m_list;
    CMidiMeasure* m_runMeasure = nullptr;
    std::vector<CMidiNote*> m_run;
    size_t m_next = 0;
};

class CMidiNormalNoteAddingGroup : public CMidiNoteGroup, public CMidiNoteAddingGroup {
public:
    explicit CMidiNormalNoteAddingGroup(int kind, LONG id = -1) : CMidiNoteGroup(kind, id), m_added(*this) {}
    // Deletes every added note first.
    ~CMidiNormalNoteAddingGroup() override;

    int GetAddedNoteCount() const { return m_added.GetCount(); }
    CMidiNote* GetAddedNote(int index) const { return m_added.Get(index); }
    // An added note deleted elsewhere is forgotten (not while the group deletes its own).
    void OnEventDeleted(CMidiTrackEvent* event) override { m_added.Forget(event); }

protected:
    // One application in a measure: BeginAddedNotes, then PlaceAddedNote for each note needed in
    // time order, then EndAddedNotes, which deletes the notes of the run left over and those in
    // measures the group no longer acts on.
    void BeginAddedNotes(CMidiMeasure& measure) { m_added.Begin(measure); }
    // The next added note of the run, or a new one, with the principal note's data (its
    // instrument too), linked to the group and moved to the absolute tick with the length; null
    // when the track cannot take it.
    CMidiNote* PlaceAddedNote(const CMidiNote& principal, int absoluteTick, int length) { return m_added.Place(principal, absoluteTick, length); }
    void EndAddedNotes() { m_added.End(); }
    void DeleteAllAddedNotes() { m_added.DeleteAll(); }
    CAddedNotes& AddedNotes() { return m_added; }

private:
    CAddedNotes m_added;
};

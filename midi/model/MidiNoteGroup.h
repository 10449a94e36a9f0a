// CMidiNoteGroup: the base of the note groups that turn articulations, ornaments, dynamics, tempo
// changes and playback styles into MIDI. A group knows the notes it acts on (sorted by system and
// played time) and the measures it is registered with (sorted by system, then descending track);
// both links are kept on both sides. The group kinds themselves come with the conversion.
#pragma once

#include "platform/core/Types.h"

#include <vector>

class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;

class CMidiNoteGroup {
public:
    explicit CMidiNoteGroup(int kind) : m_kind(kind) {}
    // Leaves every note and unregisters from every measure.
    virtual ~CMidiNoteGroup();
    CMidiNoteGroup(const CMidiNoteGroup&) = delete;
    CMidiNoteGroup& operator=(const CMidiNoteGroup&) = delete;

    int GetKind() const { return m_kind; }
    const std::vector<CMidiNote*>& GetNotes() const { return m_notes; }
    const std::vector<CMidiMeasure*>& GetMeasures() const { return m_measures; }

    // False when the measure is already in the list; else adds it and registers with the measure.
    bool AddMeasure(CMidiMeasure* measure);
    // False when absent; else drops it and unregisters from the measure.
    bool RemoveMeasure(CMidiMeasure* measure);
    // The group acts on the note from now on, and is registered with the note's measure.
    void AddNote(CMidiNote* note);
    // The reverse; leaves the note's measure when no other note of the group lies there.
    void RemoveNote(CMidiNote* note);
    // Registers the group with every measure its notes lie in.
    void Register();
    // Absolute played time of the first note; 0 without notes.
    LONGLONG GetFirstNoteTime() const;

    // Adds or changes the measure's events for this group.
    virtual void ApplyToMeasure(CMidiMeasure& measure) = 0;
    // A destroyed event that this group generated tells it here.
    virtual void ForgetEvent(CMidiTrackEvent*) {}
    // Asked to rebuild its part of the measure now; the base queues the measure.
    virtual void RegenerateMeasure(CMidiMeasure& measure);

private:
    int m_kind;
    std::vector<CMidiNote*> m_notes;
    std::vector<CMidiMeasure*> m_measures;
};

// The order of a measure's note groups: smaller kind first, then the earlier first note.
bool NoteGroupPrecedes(const CMidiNoteGroup* a, const CMidiNoteGroup* b);

// CMidiNoteGroup: the base of the groups that turn one performance instruction of the score into
// changes of MIDI events. A group holds its member notes and the measures it is registered with;
// both links are two-sided (the note lists its groups in joining order, the measure its registered
// groups), and either side may start a change. Neither side owns the other.
#pragma once

#include "midi/model/MidiObject.h"

#include <span>
#include <vector>

class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;

class CMidiNoteGroup : public CMidiObject {
public:
    // Kinds, which also fix the order in which a measure applies its groups.
    enum Kind {
        KIND_VELOCITY_AS_MOD = 0,
        KIND_ACCELERANDO = 1,
        KIND_FERMATA = 2,
        KIND_CRESCENDO = 3,
        KIND_SFORZATO = 4,
        KIND_SFORZANDO = 5,
        KIND_SOFT_ACCENT = 6,
        KIND_ACCENT = 7,
        KIND_STACCATO = 8,
        KIND_TENUTO = 9,
        KIND_SLUR = 10,
        KIND_ARPEGGIO = 11,
        KIND_GLISSANDO = 12,
        KIND_TRILL = 13,
        KIND_MORDENT = 14,
        KIND_INVERTED_MORDENT = 15,
        KIND_TREMOLO = 16,
        KIND_ALT_TREMOLO = 17,
        KIND_TURN = 18,
        KIND_STYLES = 19,
        KIND_SWING = 20,
        KIND_RANDOM_STYLE = 21,
    };

    explicit CMidiNoteGroup(int kind, LONG id = -1);
    // Leaves every member and every measure.
    ~CMidiNoteGroup() override;
    CMidiNoteGroup(const CMidiNoteGroup&) = delete;
    CMidiNoteGroup& operator=(const CMidiNoteGroup&) = delete;

    int GetKind() const { return m_kind; }
    int GetNoteCount() const { return static_cast<int>(m_notes.size()); }
    CMidiNote* GetNote(int index) const;
    bool IsMember(const CMidiNote* note) const;
    const std::vector<CMidiNote*>& GetNotes() const { return m_notes; }
    const std::vector<CMidiMeasure*>& GetMeasures() const { return m_measures; }
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMidiMeasure* GetRegisteredMeasure(int index) const;
    bool IsRegisteredWith(const CMidiMeasure* measure) const;

    // The measures the group acts on: its members' measures in member order, each run once.
    virtual void CollectMeasures(std::vector<CMidiMeasure*>& measures) const;
    // Brings the registrations in line with CollectMeasures.
    virtual void Register();
    // Membership from either side: a note that does not list the group joins it first. A note
    // without a measure, or a member already, is not added.
    virtual bool AddNote(CMidiNote* note);
    virtual bool RemoveNote(CMidiNote* note);
    virtual void RemoveAllNotes();
    // An event the group added is being destroyed.
    virtual void OnEventDeleted(CMidiTrackEvent*) {}
    // The group's effect on its members in the measure.
    virtual void ApplyToMeasure(CMidiMeasure& measure) = 0;
    // Queues the measures of all members for regeneration.
    virtual void RegenerateMembers();
    // One registered measure is regenerated: the base queues it again.
    virtual void RegenerateMeasure(CMidiMeasure& measure);
    // Absolute played tick of the first member; 0 without members.
    virtual int GetFirstNoteTime() const;

    // Both sides of the registration (the measure calls these from AddNoteGroup/RemoveNoteGroup).
    void RegisterMeasure(CMidiMeasure* measure);
    void UnregisterMeasure(CMidiMeasure* measure);
    void UnregisterStale();
    void UnregisterAll();

protected:
    // Base order: by the index of the note's system, then time, then track.
    virtual void SortMembers();
    // After a member left: the group leaves the note's measure when no other member lies there.
    virtual void LeaveMeasureOf(const CMidiNote* note);
    std::vector<CMidiNote*> m_notes;

private:
    int m_kind;
    std::vector<CMidiMeasure*> m_measures;
};

// Whether a group acts on a note whose group list (in joining order) is given: a group of kind
// 12 to 19 does not when a group before it in the list has a kind above 19, or, unless it is of
// kind 12, a kind from 12 to 19. Other kinds always act; no group acts on a note that does not
// list it.
bool IsNoteGroupEffective(std::span<CMidiNoteGroup* const> noteGroups, const CMidiNoteGroup* group);

// The order in which a measure applies its groups: smaller kind first, then the earlier first note.
bool NoteGroupPrecedes(const CMidiNoteGroup* a, const CMidiNoteGroup* b);

// String and fret assignment of the tablature notes of one vertical event. The notes are sorted
// by pitch, the surplus over the string count is deleted (unplayable notes first), every way of
// giving the notes strictly ascending strings is enumerated and scored by fret height, fret
// spread and distance from the hand position, and the cheapest is written into the notes as
// parameters 5 (fret) and 6 (string), recorded when the transaction keeps a history.
#pragma once

#include <cstddef>
#include <vector>

class CMeasure;
class CNoteBaseChunk;
class COperationTransaction;
class CVerticalEventChunk;

// One complete assignment: per string the note on it (null for none) and its fret (-1 for none).
struct tagTabCandidate {
    std::vector<CNoteBaseChunk*> noteOfString;
    std::vector<int> fretOfString;
    int cost = 0;
};

// The sort order of the notes: lower pitch first, a pitch outside [minPitch, maxPitch] counting as
// the highest; at equal pitch the note of the higher voice first.
bool CompareTabNotes(const CNoteBaseChunk& a, const CNoteBaseChunk& b, int minPitch, int maxPitch);

class CTabFingering {
public:
    static constexpr int kMaxFret = 24;
    // A staff has at most 32 lines.
    static constexpr int kMaxStrings = 32;
    // Wide staves give C(n, m) ways, astronomically many for big chords: enumeration stops here
    // (every chord on up to 19 strings has fewer).
    static constexpr size_t kMaxCandidates = 100000;
    // Fret parameter and string parameter of a tablature note.
    static constexpr int kParamFret = 5;
    static constexpr int kParamString = 6;

    CTabFingering() = default;

    void Reset();
    // The whole pass; a negative hand position is taken from the previous event of the staff.
    // Nothing happens for an event without tablature notes or a measure without strings.
    void Assign(COperationTransaction* transaction, CVerticalEventChunk& event, int handPosition);

    const std::vector<CNoteBaseChunk*>& GetNotes() const { return m_notes; }
    const std::vector<tagTabCandidate>& GetCandidates() const { return m_candidates; }
    // The string limit above which a fret costs extra.
    static int GetFretLimit(int string);

private:
    void EnumerateAssignments();
    // Puts note `index` on the string and goes on with the next one while `remaining` notes
    // (this one included) are left.
    void AssignFrom(size_t index, int string, int remaining, tagTabCandidate& candidate);
    void ScoreCandidates(int handPosition);
    void ApplyBest(COperationTransaction* transaction);
    int FretOn(const CNoteBaseChunk& note, int string) const;

    std::vector<CNoteBaseChunk*> m_notes;
    CMeasure* m_measure = nullptr;
    std::vector<tagTabCandidate> m_candidates;
    int m_strings = 0;
};

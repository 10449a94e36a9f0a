// Undoable changes of clefs: the kind, a tablature string's pitch, delete and insert. A clef is
// found by its id under its measure (depth 1); an insertion names the receiving measure and keeps
// the new clef's id at the element level (depth 0).
#pragma once

#include "score/elements/ClefChunk.h"
#include "undo/ops/MeasureChunkOperations.h"

#include <memory>

class CMeasure;

// The clef's kind; the staff then relinks its clefs.
class COpClefChg : public CElementValueOperation<COpClefChg, int, CClefChunk> {
public:
    COpClefChg(CClefChunk* clef, int kind);

protected:
    void WriteValue(const int& kind) override;
};

// A tablature string's pitch and the length of the clef's pitch list, so that undoing the change
// of a string past the list's end shortens the list again.
struct TabStringPitch {
    int pitch = 0;
    int count = 0;
    bool operator==(const TabStringPitch&) const = default;
};

class COpClefTabStringPitch : public CElementValueOperation<COpClefTabStringPitch, TabStringPitch, CClefChunk> {
public:
    COpClefTabStringPitch(CClefChunk* clef, int string, int pitch);
    int GetString() const { return m_string; }

protected:
    void WriteValue(const TabStringPitch& value) override;

private:
    int m_string = 0;
};

// Deletes the clef; undone by COpClefIns with its id and position (the value atoms recorded before
// it bring back kind, visibility and pitches).
class COpClefDel : public CScoreAtomOperation {
public:
    explicit COpClefDel(CClefChunk* clef);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpClefIns;
    COpClefDel() = default;
    int m_position = 0;
    int m_index = -1;  // the clef's place in the measure's list
};

// A new clef (the default kind) with the held id at a position of the measure; undone by
// COpClefDel.
class COpClefIns : public CScoreAtomOperation {
public:
    COpClefIns(CMeasure* measure, int position, DWORD id);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpClefDel;
    COpClefIns() = default;
    int m_position = 0;
    int m_index = -1;
};

// The unrecorded paths of the operations above; true when the score changed. Each relinks the
// clefs of the staff.
bool SetClefKind(CClefChunk* clef, int kind);
// False, nothing made, for a full measure or an id the measure already holds.
// A new clef goes after the elements at its position, or at the list index given (an undone
// deletion puts it back where it was).
bool CreateClefChunk(CMeasure* measure, int position, DWORD id, int index = -1);
bool DeleteClefChunk(CClefChunk* clef);

// Undoable changes of the notes of a stem: a setting by parameter id, creation, deletion and the
// move to another stem. The plain routines make the same changes unrecorded.
#pragma once

#include "undo/core/ValueSwapOperation.h"
#include "undo/ops/ElementPathOperation.h"

class CDurationChunk;
class CNoteBaseChunk;
class CNoteChunk;
class CStemChunk;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;

// The number of no instrument (as the instrument lists number theirs from 0).
constexpr int kNoInstrument = -1;

// Plain routines.
// The note leaves its stem and joins the target stem.
bool MoveNoteToStem(CNoteChunk* note, CStemChunk* target);
// Unlocks the instrument of that number (kNoInstrument: none), then the note leaves its stem and
// is destroyed.
bool DeleteNote(CNoteChunk* note, int instrument);
// A new note with its defaults under the id in the stem; instrument answers the number of an
// instrument its creation locked (kNoInstrument when none). True also when no note was made.
bool CreateNote(CStemChunk* stem, DWORD id, int& instrument);
bool SetNoteParam(CNoteBaseChunk* note, int id, int value);

// One setting of a note; successive changes of the same setting of one note merge.
class COpNoteParam : public CValueSwapOperation<COpNoteParam, int, CElementPathOperation> {
public:
    COpNoteParam(CNoteBaseChunk* note, int id, int value);
    int GetParamId() const { return m_paramId; }
    DWORD GetMergeSubKey() const override { return static_cast<DWORD>(m_paramId); }

protected:
    void WriteValue(const int& value) override;

private:
    int m_paramId;
};

// Creates a note under a given id in a stem; its inverse deletes it again. Both carry the number
// of the instrument the creation locked, never the instrument itself, which may be gone by the
// time the inverse runs.
class COpNoteIns : public CElementPathOperation {
public:
    // The stem is a staff stem or a tablature stem; the note made is of its kind.
    COpNoteIns(CDurationChunk* stem, DWORD id);
    // The insert that undoes a deletion: the deletion's path, the note's id at the grandchild level;
    // a tablature note comes back at its index among the stem's notes (-1: appended).
    COpNoteIns(const CScoreAtomOperation& deletion, int instrument, int tabIndex = -1);

    std::unique_ptr<COperation> CreateInverse() const override;
    int GetInstrument() const { return m_instrument; }

protected:
    bool Apply() override;

private:
    int m_instrument = kNoInstrument;
    int m_tabIndex = -1;
};

class COpNoteDel : public CElementPathOperation {
public:
    explicit COpNoteDel(CNoteBaseChunk* note);
    COpNoteDel(const CScoreAtomOperation& insert, int instrument);

    std::unique_ptr<COperation> CreateInverse() const override;
    int GetInstrument() const { return m_instrument; }

protected:
    bool Apply() override;

private:
    int m_instrument = kNoInstrument;
    int m_tabIndex = -1;   // a tablature note's index among its stem's notes
};

// Moves a note to another stem (of the same or another event).
class COpNoteHeadChgStem : public CElementPathOperation {
public:
    COpNoteHeadChgStem(CNoteChunk* note, CStemChunk* target);
    COpNoteHeadChgStem(CTabulatureNoteChunk* note, CTabulatureStemChunk* target);

    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool ResolveSecondPath() override;
    bool Apply() override;

private:
    COpNoteHeadChgStem() = default;

    CScorePath m_target;
    // A tablature note goes to this index of the target (-1: appended); its index in the stem it
    // leaves is where the inverse puts it back.
    int m_targetIndex = -1;
    int m_sourceIndex = -1;
};

// Base of the atoms whose target lies inside a measure: a vertical event (element level), one of
// its duration entries (child level) or a note of a stem (grandchild level). The constructors
// capture the path from the live object; Do finds it again by ids.
#pragma once

#include "undo/core/ScoreAtomOperation.h"

class CDurationChunk;
class CNoteBaseChunk;
class CNoteChunk;
class CStemChunk;
class CVerticalEventChunk;

class CElementPathOperation : public CScoreAtomOperation {
protected:
    CElementPathOperation() = default;

    // The event's measure, staff, part and bar and the event itself (depth 1); into a second path
    // when one is given.
    void CaptureEvent(CVerticalEventChunk* event, CScorePath* path = nullptr);
    // The entry's event and the entry (depth 2).
    void CaptureEntry(CDurationChunk* entry, CScorePath* path = nullptr);
    // The note's stem (or other entry holding it), its event and the note (depth 3).
    void CaptureNote(CNoteBaseChunk* note);

    CVerticalEventChunk* GetEvent() const;
    CDurationChunk* GetEntry() const;
    CStemChunk* GetStem() const;
    CNoteChunk* GetNote() const;
    CNoteBaseChunk* GetNoteBase() const;
};

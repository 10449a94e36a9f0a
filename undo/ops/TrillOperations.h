// Undoable changes of trills and tuplets: a trill's speed and accidental, a tuplet's bracket
// heights and its ratio with its label.
#pragma once

#include "score/spanning/TrillChunk.h"
#include "score/spanning/TupletChunk.h"
#include "undo/ops/LongChunkOperations.h"

// The trill's speed through its setter (the MIDI partner regenerates). The old value is the
// stored speed whole, so that undoing brings back a file's bits beyond the meaningful six.
class COpTrillChangeValue : public CLongChunkValueOperation<COpTrillChangeValue, int> {
public:
    COpTrillChangeValue(CTrillChunkData* record, int speed);

protected:
    void WriteValue(const int& speed) override;
};

// The trill's accidental; the MIDI partner plays the new upper note.
class COpTrillChangeAccdt : public CLongChunkValueOperation<COpTrillChangeAccdt, int> {
public:
    COpTrillChangeAccdt(CTrillChunkData* record, int accidental);

protected:
    void WriteValue(const int& accidental) override;
};

// One of the tuplet's two bracket heights (key 0 start, 1 end).
class COpTupletParam : public CLongChunkValueOperation<COpTupletParam, int> {
public:
    COpTupletParam(CTupletChunkData* record, int key, int value);

protected:
    void WriteValue(const int& value) override;

private:
    int m_key;
};

// The tuplet's count, in the time of and label, changed and restored together.
struct tagTupletData {
    int count = 3;
    int inTimeOf = 2;
    CString label;
    bool operator==(const tagTupletData& o) const { return count == o.count && inTimeOf == o.inTimeOf && label == o.label; }
};

class COpTupletSetData : public CLongChunkValueOperation<COpTupletSetData, tagTupletData> {
public:
    COpTupletSetData(CTupletChunkData* record, int count, int inTimeOf, const CString& label);

protected:
    void WriteValue(const tagTupletData& data) override;
};

// The unrecorded path of COpTupletParam; true.
bool SetTupletParam(CTupletChunkData* record, int key, int value);

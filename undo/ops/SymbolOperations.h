// Undoable changes of the small measure symbols (breath marks, dynamic symbols, expressions,
// rehearsal marks, pedal marks, tempo words) and of guitar chord symbols. Deletion and
// re-creation keep only tag, kind, id and position; the deleting edit records value atoms first,
// whose inverses give a re-created symbol the rest back.
#pragma once

#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/TempoChunk.h"
#include "undo/ops/MeasureChunkOperations.h"

class CMeasure;

// Builds the symbol of the tag ('brth', 'dyns', 'expr', 'fing', 'pedl', 'temp') with the id and
// kind (breath marks and expressions have none), places it at the position of the measure and,
// for a dynamic symbol, recomputes the dynamics in force on the staff. False, nothing made, for
// any other tag, a full measure or an id the measure already holds.
bool CreateSimpleMeasureChunk(CMeasure* measure, DWORD tag, int kind, DWORD id, int position);

// The unrecorded deletion: the symbol leaves its measure and is destroyed; a dynamic symbol's
// staff then recomputes the dynamics in force. False when it has no measure.
bool DeleteSimpleMeasureChunk(CSimpleMeasureChunk* symbol);

// The bpm of a tempo word (0: the score's default tempo).
class COpChangeTempo : public CElementValueOperation<COpChangeTempo, int, CTempoSymbolChunk> {
public:
    COpChangeTempo(CTempoSymbolChunk* word, int bpm);

protected:
    void WriteValue(const int& bpm) override;
};

// The MIDI velocity of a dynamic symbol.
class COpDynamicsSymbolVolume : public CElementValueOperation<COpDynamicsSymbolVolume, int, CDynaSymbolChunk> {
public:
    COpDynamicsSymbolVolume(CDynaSymbolChunk* symbol, int velocity);

protected:
    void WriteValue(const int& velocity) override;
};

class COpSimpleMeasureChunkDel;

// Creates a symbol by tag in the measure with the new id; undone by COpSimpleMeasureChunkDel.
class COpSimpleMeasureChunkIns : public CScoreAtomOperation {
public:
    COpSimpleMeasureChunkIns(CMeasure* measure, DWORD tag, int kind, DWORD id, int position);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpSimpleMeasureChunkDel;
    COpSimpleMeasureChunkIns() = default;
    DWORD m_tag = 0;
    int m_kind = 0;
    int m_position = 0;
};

// Takes the symbol out of its measure and destroys it (the dynamics in force follow for a dynamic
// symbol); undone by COpSimpleMeasureChunkIns with its id, tag, kind and position.
class COpSimpleMeasureChunkDel : public CScoreAtomOperation {
public:
    explicit COpSimpleMeasureChunkDel(CSimpleMeasureChunk* symbol);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpSimpleMeasureChunkIns;
    COpSimpleMeasureChunkDel() = default;
    DWORD m_tag = 0;
    int m_kind = 0;
    int m_position = 0;
};

// A chord record with the display mode kept beside it.
struct CChordValue {
    CGuitarChunkData chord;
    int displayMode = 0;
    bool operator==(const CChordValue&) const = default;
};

// The chord's whole 56-byte record and its display mode, written as they are (no layout or MIDI
// refresh).
class COpGuitarChordChunkChange : public CElementValueOperation<COpGuitarChordChunkChange, CChordValue, CGuitarChordChunk> {
public:
    COpGuitarChordChunkChange(CGuitarChordChunk* chord, const CGuitarChunkData& record, int displayMode);

protected:
    void WriteValue(const CChordValue& value) override;
};

class COpGuitarChordChunkDel;

// A new chord symbol with a cleared record at the position; undone by COpGuitarChordChunkDel.
class COpGuitarChordChunkIns : public CScoreAtomOperation {
public:
    COpGuitarChordChunkIns(CMeasure* measure, DWORD id, int position);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpGuitarChordChunkDel;
    COpGuitarChordChunkIns() = default;
    int m_position = 0;
};

// The chord symbol leaves its measure and is destroyed; undone by COpGuitarChordChunkIns.
class COpGuitarChordChunkDel : public CScoreAtomOperation {
public:
    explicit COpGuitarChordChunkDel(CGuitarChordChunk* chord);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpGuitarChordChunkIns;
    COpGuitarChordChunkDel() = default;
    int m_position = 0;
};

// The record a deleted chord is cleared to first: all zero but the diagram size (6 strings, 5
// frets).
CGuitarChunkData ClearedChordRecord();

// Undoable replacement of the value records of measure elements: a tempo mark's metronome values,
// a text element's block, a vertical event's grace flag, lyric and voice order, and a MIDI
// element's value record. None merges, none creates or deletes objects; each inverse is the same
// class with the values exchanged (for the voice order, the inverse permutation).
#pragma once

#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "undo/ops/MeasureChunkOperations.h"

#include <array>
#include <vector>

// The four values of a tempo mark.
struct tagTempoMarkValues {
    int noteValue = 0;
    int dots = 0;
    int bpm = 0;
    bool displayed = true;

    friend bool operator==(const tagTempoMarkValues&, const tagTempoMarkValues&) = default;
};

class COpTempoMarkData : public CElementValueOperation<COpTempoMarkData, tagTempoMarkValues, CTempoMarkChunk> {
public:
    COpTempoMarkData(CTempoMarkChunk* mark, int noteValue, int dots, int bpm, bool displayed);

protected:
    void WriteValue(const tagTempoMarkValues& values) override;
};

// The text block: its lines and its style id, held by value.
class COpTextChangeData : public CElementValueOperation<COpTextChangeData, tagTextLines, CTextChunk> {
public:
    COpTextChangeData(CTextChunk* text, const tagTextLines& block);

protected:
    void WriteValue(const tagTextLines& block) override;
};

class COpVeGrace : public CElementValueOperation<COpVeGrace, bool, CVerticalEventChunk> {
public:
    COpVeGrace(CVerticalEventChunk* event, bool grace);

protected:
    void WriteValue(const bool& grace) override;
};

// The lyric of one verse; the old one is the event's lyric of that verse (an empty one past the
// last verse), so undo trims what the change added.
class COpVeLyric : public CElementValueOperation<COpVeLyric, tagVeLyric, CVerticalEventChunk> {
public:
    COpVeLyric(CVerticalEventChunk* event, int verse, const tagVeLyric& lyric);

    int GetVerse() const { return m_verse; }

protected:
    void WriteValue(const tagVeLyric& lyric) override;

private:
    int m_verse;
};

// Reorders the event's voices: new voice i takes the element of old voice order[i].
class COpVeReorderVoices : public CScoreAtomOperation {
public:
    using Order = std::array<int, CVerticalEventChunk::kVoices>;

    COpVeReorderVoices(CVerticalEventChunk* event, const Order& order);
    // The same class with the inverse permutation: inverse[order[i]] = i.
    std::unique_ptr<COperation> CreateInverse() const override;

    const Order& GetOrder() const { return m_order; }

protected:
    bool Apply() override;
    bool HasTarget() const override;

private:
    Order m_order;
};

// A MIDI element's value record (the MIDI model defines the element; this is what the atom needs of
// it).
struct tagMidiChunkValues {
    DWORD tag = 0;
    int time = 0;
    int voice = 0;
    int kind = 0;
    int second = 0;
    int value = 0;
    std::vector<BYTE> data;

    friend bool operator==(const tagMidiChunkValues&, const tagMidiChunkValues&) = default;
};

// What a MIDI element of a measure offers the undo operations: its value record, read and stored
// (storing regenerates the partner MIDI event).
class IMidiChunkValues {
public:
    virtual ~IMidiChunkValues() = default;
    virtual tagMidiChunkValues GetValues() const = 0;
    virtual void SetValues(const tagMidiChunkValues& values) = 0;
};

// The value record of a MIDI element (a measure element that offers IMidiChunkValues).
class COpMidiChunkChg : public CElementValueOperation<COpMidiChunkChg, tagMidiChunkValues, CMeasureChunk> {
public:
    COpMidiChunkChg(CMeasureChunk* element, const tagMidiChunkValues& values);

protected:
    bool HasTarget() const override;
    void WriteValue(const tagMidiChunkValues& values) override;
};

// A controller element ('ctrl') at the position of the measure with the id, its values being
// time 0, the voice, the controller number (second) and the controller value (value), as the
// controller element reads and writes them. With a
// history COpMeasureChunkIns and COpMidiChunkChg are recorded, else the element is made and
// filled directly. The MIDI model defines the element: null until it has registered its maker,
// or when the measure is full.
CMeasureChunk* InsertControllerChunk(COperationTransaction* transaction, CMeasure* measure, DWORD id, int position,
                                     int voice, int controller, int value);

// The unrecorded paths.
bool ReorderVeVoices(CVerticalEventChunk* event, const COpVeReorderVoices::Order& order);
bool SetMidiChunkValues(CMeasureChunk* element, const tagMidiChunkValues& values);

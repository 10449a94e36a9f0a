// Undoable changes of the elements placed in a measure: hide or show, move to another measure,
// move within the measure, rename, change the height of a simply placed symbol, delete, and insert
// the kinds that are created by tag. The element sits at the element level under its measure; an
// insertion resolves the measure only and keeps the new element's id at the element level.
#pragma once

#include "score/elements/MeasureSimplePosChunk.h"
#include "undo/core/ValueSwapOperation.h"

#include <functional>
#include <utility>

class CMeasure;
class COperationTransaction;

// A value atom on an element of a measure (depth 1): the element is captured under its measure,
// and the target counts as found only when the object at the element level is of the class
// TElement.
template <class Derived, class Value, class TElement>
class CElementValueOperation : public CValueSwapOperation<Derived, Value> {
protected:
    CElementValueOperation(TElement* element, Value oldValue, Value newValue)
        : CValueSwapOperation<Derived, Value>(std::move(oldValue), std::move(newValue))
    {
        this->SetDepth(1);
        this->CaptureMeasure(element ? element->GetMeasure() : nullptr);
        this->SetPathLevel(SCORE_PATH_ELEMENT, element);
    }

    bool HasTarget() const override { return Element() != nullptr; }
    TElement* Element() const { return dynamic_cast<TElement*>(this->GetPathObject(SCORE_PATH_ELEMENT)); }
};

// Shows or hides the element.
class COpHideChunk : public CElementValueOperation<COpHideChunk, bool, CMeasureChunk> {
public:
    COpHideChunk(CMeasureChunk* element, bool hidden);

protected:
    void WriteValue(const bool& hidden) override;
};

// The element's position within its measure; the measure re-sorts its elements and recomputes
// pitches and times. Successive moves of one element merge, so a drag leaves one atom.
class COpMeasureChunkMove : public CElementValueOperation<COpMeasureChunkMove, int, CMeasureChunk> {
public:
    COpMeasureChunkMove(CMeasureChunk* element, int position);

protected:
    void WriteValue(const int& position) override;
};

// The element's own label text.
class COpMeasureChunkSetUncommonName : public CElementValueOperation<COpMeasureChunkSetUncommonName, CString, CMeasureChunk> {
public:
    COpMeasureChunkSetUncommonName(CMeasureChunk* element, const CString& name);

protected:
    void WriteValue(const CString& name) override;
};

// The element's label text (the custom text of dynamics, expressions and tempo words): recorded
// as the atom above when the transaction keeps a history, else set at once. False for no element
// or an atom the transaction refused.
bool ChangeMeasureChunkUncommonName(CMeasureChunk* element, COperationTransaction* transaction, const CString& name);

// The vertical placement word of a simply placed symbol. Merges like a move.
class COpMeasureChunkSimplePosPitch : public CElementValueOperation<COpMeasureChunkSimplePosPitch, DWORD, CMeasureSimplePosChunk> {
public:
    COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* symbol, DWORD placement);

protected:
    void WriteValue(const DWORD& placement) override;
};

// Moves the element into another measure, at the same position. The second path names the target
// measure; the inverse exchanges the two measure paths.
class COpMeasureChunkChangeMeasure : public CScoreAtomOperation {
public:
    COpMeasureChunkChangeMeasure(CMeasureChunk* element, CMeasure* target);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool ResolveSecondPath() override;
    bool Apply() override;

private:
    COpMeasureChunkChangeMeasure() = default;
    CScorePath m_target;
};

// Creates an element of a tag with a given id at a position of the measure; undone by
// COpMeasureChunkDel.
class COpMeasureChunkIns : public CScoreAtomOperation {
public:
    COpMeasureChunkIns(CMeasure* measure, DWORD tag, int position, DWORD id, int extra);
    std::unique_ptr<COperation> CreateInverse() const override;

    DWORD GetTag() const { return m_tag; }

protected:
    bool Apply() override;

private:
    friend class COpMeasureChunkDel;
    COpMeasureChunkIns() = default;
    int m_position = 0;
    DWORD m_tag = 0;
    int m_extra = 0;
};

// Takes the element out of its measure and destroys it; undone by COpMeasureChunkIns with its id,
// tag, position and kind value.
class COpMeasureChunkDel : public CScoreAtomOperation {
public:
    explicit COpMeasureChunkDel(CMeasureChunk* element);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpMeasureChunkIns;
    COpMeasureChunkDel() = default;
    int m_position = 0;
    DWORD m_tag = 0;
    int m_extra = 0;
};

// The unrecorded paths of the operations above.
// Creates an element of one of the tags that are made by tag, with the id, at the raw position,
// and attaches it to the measure; false (nothing made) for any other tag or a full measure.
bool CreateMeasureChunk(DWORD tag, DWORD id, CMeasure* measure, int position, int extra);
// The element leaves its measure and is destroyed; false when it has none.
bool DetachMeasureChunk(CMeasureChunk* element);
// Stores the raw position, then the measure re-sorts its elements and recomputes pitches and times.
bool SetMeasureChunkPosition(CMeasureChunk* element, int position);

// The MIDI elements ('bend', 'chpr', 'ctrl', 'kepr', 'meta', 'pchg', 'sysx') are built by the
// MIDI model, which registers its maker here; until then those tags
// create nothing. A maker answers null for a tag it does not know.
using MeasureChunkMaker = std::function<std::unique_ptr<CMeasureChunk>(DWORD tag, DWORD id, int extra)>;
void SetMidiMeasureChunkMaker(MeasureChunkMaker maker);

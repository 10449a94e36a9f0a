// Undoable changes of arpeggios. An arpeggio is found under the vertical event that keeps it: the
// event's measure path, the event's id at the element level and the arpeggio's id at the child
// level (depth 2). Linking two pieces of a chain keeps a second path to the lower piece.
#pragma once

#include "score/elements/ArpeggioChunk.h"
#include "undo/core/ValueSwapOperation.h"
#include "undo/ops/ElementPathOperation.h"

#include <utility>

class CVerticalEventChunk;

// A value atom on an arpeggio (depth 2).
template <class Derived, class Value>
class CArpeggioValueOperation : public CValueSwapOperation<Derived, Value, CElementPathOperation> {
protected:
    CArpeggioValueOperation(CArpeggioChunk* arpeggio, Value oldValue, Value newValue)
        : CValueSwapOperation<Derived, Value, CElementPathOperation>(std::move(oldValue), std::move(newValue))
    {
        this->CaptureEvent(arpeggio ? arpeggio->GetVerticalEvent() : nullptr);
        this->SetPathLevel(SCORE_PATH_CHILD, arpeggio);
        this->SetDepth(2);
    }

    bool HasTarget() const override { return Arpeggio() != nullptr; }
    CArpeggioChunk* Arpeggio() const { return dynamic_cast<CArpeggioChunk*>(this->GetPathObject(SCORE_PATH_CHILD)); }
};

// The top and bottom position words.
struct CArpeggioRange {
    int top = 0;
    int bottom = 0;
    bool operator==(const CArpeggioRange&) const = default;
};

class COpArpeggioChangePitches : public CArpeggioValueOperation<COpArpeggioChangePitches, CArpeggioRange> {
public:
    COpArpeggioChangePitches(CArpeggioChunk* arpeggio, int top, int bottom);

protected:
    void WriteValue(const CArpeggioRange& range) override;
};

// The play length (a byte), which every piece of the chain shares.
class COpArpeggioProperty : public CArpeggioValueOperation<COpArpeggioProperty, int> {
public:
    COpArpeggioProperty(CArpeggioChunk* arpeggio, int playLength);

protected:
    void WriteValue(const int& playLength) override;
};

// Links the lower piece below the upper one (connect) or unlinks the upper piece from the one
// below it. Only pieces in one bar of one part are linked; the inverse negates the flag.
class COpArpeggioConnect : public CElementPathOperation {
public:
    COpArpeggioConnect(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool ResolveSecondPath() override;
    bool HasTarget() const override;
    bool Apply() override;

private:
    COpArpeggioConnect() = default;
    CScorePath m_lower;
    bool m_connect = false;
};

class COpArpeggioDel;

// A new arpeggio with the id and style under the vertical event (depth 1, the new id at the child
// level); false when the event already has one. Undone by COpArpeggioDel.
class COpArpeggioIns : public CElementPathOperation {
public:
    COpArpeggioIns(CVerticalEventChunk* event, DWORD id, int style);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool HasTarget() const override;
    bool Apply() override;

private:
    friend class COpArpeggioDel;
    COpArpeggioIns() = default;
    int m_style = 0;
};

// The arpeggio leaves its event and is destroyed (its neighbours lose their links to it); undone
// by COpArpeggioIns with its ids and style.
class COpArpeggioDel : public CElementPathOperation {
public:
    explicit COpArpeggioDel(CArpeggioChunk* arpeggio);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool HasTarget() const override;
    bool Apply() override;

private:
    friend class COpArpeggioIns;
    COpArpeggioDel() = default;
    int m_style = 0;
};

// CSimpleMeasureChunk: the small symbols drawn from one glyph or word (breath marks, dynamics
// symbols, expressions, rehearsal marks, pedal marks, tempo words): a symbol kind of the subclass
// and a width in symbol units that the subclass derives from its kind or text.
#pragma once

#include "score/elements/MeasureSimplePosChunk.h"

class CSimpleMeasureChunk : public CMeasureSimplePosChunk {
public:
    static constexpr int kDefaultWidth = 2;

    CSimpleMeasureChunk(DWORD tag, DWORD id, DWORD placement) : CMeasureSimplePosChunk(tag, id, placement) {}

    int GetWidth() const { return m_width; }
    void SetWidth(int width) { m_width = width; }
    WORD GetKind() const { return m_kind; }
    void SetKind(WORD kind) { m_kind = kind; }

    // Staff steps the symbol reaches above and below its placement.
    virtual int GetExtentAbove() const { return 1; }
    virtual int GetExtentBelow() const { return 1; }
    // Recomputes the width from the kind or text.
    virtual void UpdateWidth() = 0;

    bool IsSimpleMeasureChunk() const override { return true; }
    // One item from half a unit before the symbol's x to width units after it, and from its extent
    // below to its extent above the placement (256 per staff step); the value is the x.
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    // Without a history the measure removes and destroys the symbol; with one, the step "Delete
    // symbol" records the placement and the deletion once the undo operations exist (false).
    bool Delete(COperationTransaction* transaction) override;
    void AfterLoad() override { UpdateWidth(); }
    // The placed symbol's body and the kind.
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

private:
    int m_width = kDefaultWidth;
    WORD m_kind = 0;
};

// CSimpleMeasureChunk: the small symbols drawn from one glyph or word (breath marks, dynamics
// symbols, expressions, rehearsal marks, pedal marks, tempo words): a symbol kind of the subclass
// and a width in symbol units that the subclass derives from its kind or text.
#pragma once

#include "score/elements/MeasureSimplePosChunk.h"

class CMeasure;
class CPasteAssociationsMap;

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
    // Without a history the measure removes and destroys the symbol; with one, the placement, the
    // shown state and the subclass's own values are recorded, then the deletion, so that undo
    // gives the re-created symbol everything back. The dynamics in force follow a dynamic symbol.
    bool Delete(COperationTransaction* transaction) override;
    void AfterLoad() override { UpdateWidth(); }
    // The placed symbol's body and the kind.
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;
    // A copy in the measure at the position plus the offset, with the source's values, entered in
    // the associations; recorded with a history. Null when the measure takes no more elements.
    CSimpleMeasureChunk* PasteInto(CMeasure* measure, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                                   int offset) const;

protected:
    // Records the values of the subclass that a symbol re-created from tag, kind and id lacks,
    // set to what they are now (their inverses restore them after the re-creation).
    virtual void RecordOwnValues(COperationTransaction&) {}
    // Gives the pasted copy the subclass's values (recorded with a history).
    virtual void CopyOwnValuesTo(CSimpleMeasureChunk&, COperationTransaction*) const {}

private:
    int m_width = kDefaultWidth;
    WORD m_kind = 0;
};

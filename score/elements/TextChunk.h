// Text elements (tag 'text'): a block of free text lines placed at a point of a measure and drawn
// in one of the score's text styles. The block (tagTextLines) is passed around whole by the editor,
// the undo operation that changes it and the paste code.
#pragma once

#include "render/draw/TextDataDrawer.h"   // tagTextLines: the block the text drawer draws
#include "score/elements/MeasureSimplePosChunk.h"
#include "res/strings/StringIds.h"
#include "undo/core/PasteContext.h"

#include <map>
#include <set>

class CETextStyleMgr;
class CPasteAssociationsMap;
class ITextMeasurer;

constexpr DWORD TAG_TEXT = MakeTag("text");

// Texts read the paste context's style map and note the styles they use.
using CTextPasteStyles = CPasteContext;

class CTextChunk : public CMeasureSimplePosChunk {
public:
    static constexpr DWORD kDefaultPlacement = 0x8801000;
    static constexpr int kNotMeasured = -1;

    explicit CTextChunk(DWORD id);

    // A copy of the lines and the style.
    tagTextLines GetTextBlock() const { return m_text; }
    int GetStyle() const { return m_text.style; }
    void SetTextBlock(const tagTextLines& text) { m_text = text; }
    // Stored directly without a history; with one, recorded in the step "Change text".
    void ChangeText(COperationTransaction* transaction, const tagTextLines& text);
    // The same lines in another style; nothing (false) when the style is the element's.
    bool ChangeStyle(COperationTransaction* transaction, int style);
    // Back to style 0 when the element uses exactly that style (the style goes away).
    bool DropStyle(COperationTransaction* transaction, int style);

    // Width of the widest line and line count x line height of the style's font at zoom 100; a
    // style outside the table is measured as style 0.
    void MeasureText(ITextMeasurer& measurer, const CETextStyleMgr* styles);
    int GetTextWidth() const { return m_width; }
    int GetTextHeight() const { return m_height; }
    // The item's rectangle for an x and a symbol unit: from (x, placement) right by the width and
    // down by the height in placement units (a unit below 1 counts as 1).
    void GetItemBounds(int x, int unit, long long& right, long long& bottom) const;

    // Pastes a copy into the measure at the position plus the offset. The style is translated by
    // the paste's style map; a style the map lacks gives style 0, the text kept. With an undo
    // history the insert, the block and the placement are recorded. Null when the measure is full.
    CTextChunk* PasteInto(CMeasure* measure, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                          CTextPasteStyles* styles, int offset) const;

    // One item from (x, placement) to GetItemBounds; the value is the x.
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    // The block in its style's colour; a style the score lacks draws in the default style.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool Delete(COperationTransaction* transaction) override;
    bool MatchesTool(DWORD flags, UINT tool, DWORD extra) const override;
    UINT GetToolId() const override { return IDS_TOOL_TEXT; }
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

private:
    tagTextLines m_text;
    int m_width = kNotMeasured;
    int m_height = kNotMeasured;
};

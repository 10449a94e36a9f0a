/*
 * Keeps a block of text lines with one style, measures it, turns it into a screen item, and edits,
 * pastes, deletes and stores it. Edits go through ChangeText: with an undo history it records an
 * operation, without one it stores the block directly. ChangeStyle, DropStyle, the recorded paste
 * and the recorded deletion all rely on it. MeasureText has to run before BuildMeasureItems,
 * because GetItemBounds works from the width and height stored there, which start at -1. WriteBody
 * and Read keep the same field order: base fields, style, line count, lines.
 */
#include "score/elements/TextChunk.h"
#include "undo/ops/MeasureChunkOperations.h"

#include "library/data/TextStyles.h"
#include "score/model/Measure.h"
#include "score/model/TextMeasurer.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/ElementValueOperations.h"

#include <algorithm>
#include <climits>

namespace {

constexpr size_t kMaxLines = 0xFFFF;    // the count is stored in 16 bits
constexpr size_t kMinStringBytes = 2;   // a string is at least its 16-bit length

} // namespace

CTextChunk::CTextChunk(DWORD id) : CMeasureSimplePosChunk(TAG_TEXT, id, kDefaultPlacement)
{
    // A new element holds one empty line, not zero lines, so it measures one line high.
    m_text.lines.assign(1, CString());
}

void CTextChunk::ChangeText(COperationTransaction* transaction, const tagTextLines& text)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Begin(IDS_CHANGE_TEXT);
        transaction->Add(std::make_unique<COpTextChangeData>(this, text));
        transaction->End();
        return;
    }
    m_text = text;
}

bool CTextChunk::ChangeStyle(COperationTransaction* transaction, int style)
{
    if (style == m_text.style) return false;
    // The lines are copied into a new block, so a style change is recorded as a change of the
    // whole block.
    ChangeText(transaction, tagTextLines{m_text.lines, style});
    return true;
}

bool CTextChunk::DropStyle(COperationTransaction* transaction, int style)
{
    if (style != m_text.style) return false;
    ChangeText(transaction, tagTextLines{m_text.lines, 0});
    return true;
}

void CTextChunk::MeasureText(ITextMeasurer& measurer, const CETextStyleMgr* styles)
{
    // Style resolution comes first, so the font is looked up with the resolved style, while
    // m_text.style keeps the stored number.
    const LOGFONT font = TextStyleFont(styles, ResolveTextStyle(styles, m_text.style), 100);
    int widest = 0;
    for (const CString& line : m_text.lines) widest = std::max(widest, measurer.GetTextWidth(font, line));
    // Computed in 64 bits because the line count can be large; the clamp below then brings the
    // product into int range.
    const long long height = static_cast<long long>(m_text.lines.size()) * measurer.GetLineHeight(font);
    m_width = widest;
    m_height = static_cast<int>(std::clamp<long long>(height, 0, INT_MAX));
}

void CTextChunk::GetItemBounds(int x, int unit, long long& right, long long& bottom) const
{
    right = static_cast<long long>(x) + m_width;
    // Placement values grow upwards, so the height is subtracted. It is scaled by 512 per unit: a
    // height of 20 at unit 10 reaches 20 * 512 / 10 = 1024 below the placement. The lower bound of
    // 1 prevents a division by zero.
    bottom = static_cast<long long>(GetPlacementHeight()) - static_cast<long long>(m_height) * 512 / std::max(unit, 1);
}

void CTextChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    if (!pool || !GetsScreenItems()) return;
    const int x = GetItemX(xOffset);
    long long right = 0, bottom = 0;
    GetItemBounds(x, unit, right, bottom);
    NewScreenItem(pool, list, x, GetPlacementHeight(), right, bottom, x);
}

CTextChunk* CTextChunk::PasteInto(CMeasure* measure, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                                  CTextPasteStyles* styles, int offset) const
{
    if (!measure || !transaction) return nullptr;
    if (measure->GetChunkCount() >= CMeasure::kMaxChunks) return nullptr;
    // The sum is made in 64 bits and clamped, so a large offset ends at the int limit instead of
    // overflowing.
    const int position = static_cast<int>(std::clamp<long long>(static_cast<long long>(GetPosition()) + offset, INT_MIN, INT_MAX));
    tagTextLines block = m_text;
    if (styles) block.style = styles->TakeStyle(block.style);
    const DWORD id = transaction->NewObjectId();
    CTextChunk* pasted = nullptr;
    if (transaction->HasHistory()) {
        // Recorded: the insert, the block and the placement.
        if (!transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, TAG_TEXT, position, id, 0))) return nullptr;
        pasted = dynamic_cast<CTextChunk*>(measure->FindChunkById(id));
        if (!pasted) return nullptr;
        pasted->ChangeText(transaction, block);
        if (pasted->GetVerticalPlacement() != GetVerticalPlacement()) pasted->ChangeVerticalPlacement(transaction, GetVerticalPlacement());
    } else {
        auto copy = std::make_unique<CTextChunk>(id);
        copy->SetPosition(position);
        copy->SetTextBlock(block);
        copy->SetVerticalPlacement(GetVerticalPlacement());
        pasted = static_cast<CTextChunk*>(measure->AddChunk(std::move(copy)));
    }
    if (pasted && associations) associations->Add(GetId(), pasted);
    return pasted;
}

bool CTextChunk::Delete(COperationTransaction* transaction)
{
    if (!transaction || !transaction->HasHistory()) return CMeasureSimplePosChunk::Delete(transaction);
    // Step "Delete text": the block is recorded as it is (a change of nothing whose inverse, run
    // after the re-creation, gives the new element its block back), then the deletion.
    transaction->Begin(IDS_DELETE_TEXT);
    ChangeText(transaction, m_text);
    const bool deleted = CMeasureSimplePosChunk::Delete(transaction);
    transaction->End();
    return deleted;
}

bool CTextChunk::MatchesTool(DWORD flags, UINT tool, DWORD extra) const
{
    if (extra & 1) return true;
    if ((flags & TOOL_FLAG_TOOL) && tool == IDS_TOOL_TEXT) return true;
    if (flags & TOOL_FLAG_ALL) return true;
    return (flags & TOOL_FLAG_PALETTE) && (tool == 0 || tool == IDS_TOOL_TEXT);
}

void CTextChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureSimplePosChunk::WriteBody(stream, markedOnly);
    const size_t count = std::min(m_text.lines.size(), kMaxLines);
    stream.Write(static_cast<DWORD>(m_text.style) & 0xFFFF, 2);
    stream.Write(static_cast<DWORD>(count), 2);
    for (size_t i = 0; i < count; ++i) stream.WriteCString(m_text.lines[i], QSN_CODE_1252);
}

void CTextChunk::Read(CQsnReadStream& stream)
{
    CMeasureSimplePosChunk::Read(stream);
    m_text.style = stream.ReadWord();
    const size_t count = stream.ReadWord();
    // The count is checked against the bytes left before any line is allocated, so a damaged count
    // cannot cause a large allocation; the old lines then stay.
    if (!stream.FitsCount(count, kMinStringBytes)) {
        stream.SetOverrun();
        return;
    }
    m_text.lines.assign(count, CString());
    for (CString& line : m_text.lines) line = stream.ReadCString(QSN_CODE_1252);
}

// Screen items and link points of the clefs, key and time signatures, barlines, jump symbols and
// the vertical events' lyric markers.
#include "render/layout/ItemBuilder.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Fine positions of the bottom and top of a staff's symbol items: a step below the bottom line
// to a step above the top line of a five-line staff.
constexpr int kSymbolBottom = 0x87FFF00;
constexpr int kSymbolTop = 0x8800900;
// The middle line and the top line of a five-line staff of the own staff.
constexpr int kMiddleLine = 0x800400;
constexpr int kTopLine = 0x800800;

// Link point kinds of these elements.
constexpr int kPointJump = 0;
constexpr int kPointClef = 1;
constexpr int kPointBarlineAtLineEnd = 2;
constexpr int kPointBarline = 4;
// The item's link point is built (barlines and jumps mark their items).
constexpr DWORD kItemHasLinkPoint = 0x2;

// A new item of the element over the rectangle; its index is appended to the list.
CScreenItem* NewItem(CScreenItemPool* pool, std::vector<DWORD>& list, CChunk* element, long long x1, long long y1,
                     long long x2, long long y2, long long value)
{
    if (!pool) return nullptr;
    return pool->Get(NewClampedItem(*pool, list, element, x1, y1, x2, y2, value));
}

// A new point bound to the element; its index is appended to the list.
CLinkPoint* NewPoint(CLinkPointPool* pool, std::vector<DWORD>& list, CChunk* element, int x, int position, int layer,
                     int kind)
{
    if (!pool) return nullptr;
    return pool->Get(NewLinkPoint(*pool, list, element, x, position, layer, kind));
}

} // namespace

void CClefChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags)
{
    const bool atMeasureStart = (flags & 1) != 0;
    if (!atMeasureStart && (flags & 2) && GetPosition() == 0) return;
    const long long x = atMeasureStart ? xOffset : static_cast<long long>(GetX()) + xOffset;
    CScreenItem* item = NewItem(pool, list, this, x, kSymbolTop, x + GetWidth(unit, !atMeasureStart), kSymbolBottom, x);
    if (item) item->flags = flags;
}

void CClefChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (item && item->lineStaff && (item->lineStaff->GetFlags() & CLineStaff::kNoClefLinkPoints)) return;
    if (item) NewPoint(pool, list, this, item->value, kMiddleLine, 2, kPointClef);
}

void CKeySignatureChunk::BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list, DWORD flags,
                                    const CClefChunk* clef)
{
    const int width = GetWidth(unit, !(flags & 1));
    if (width == 0) return;
    CScreenItem* item = NewItem(pool, list, this, x, kSymbolTop, static_cast<long long>(x) + width, kSymbolBottom, x);
    if (!item) return;
    item->flags = flags;
    item->extra = reinterpret_cast<std::intptr_t>(clef);
}

void CTimeSignatureChunk::BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list)
{
    NewItem(pool, list, this, x, kSymbolTop, static_cast<long long>(x) + 2LL * unit, kSymbolBottom, x);
}

void CJumpChunk::BuildItem(CScreenItemPool* pool, int x, std::vector<DWORD>& list, int unit, bool atLineStart, bool atLineEnd)
{
    const JumpGroup group = GroupOfKind(m_kind);
    if (atLineStart && group == JumpGroup::Text) return;
    if (atLineEnd && group == JumpGroup::Sign) return;
    const long long at = static_cast<long long>(x) + m_xOffset;
    const long long u = unit;
    long long left = at - u;
    long long right = at + u;
    switch (m_kind) {
    case JUMP_DC_AL_CODA:
    case JUMP_DS_AL_CODA:
    case JUMP_DC_AL_FINE:
    case JUMP_DC_AL_SEGNO:
    case JUMP_DS_AL_FINE:
        left = at - 9 * u;
        right = at + u;
        break;
    case JUMP_FINE:
    case JUMP_DA_CAPO:
    case JUMP_DAL_SEGNO:
        left = at - 2 * u;
        right = at + 2 * u;
        break;
    case JUMP_TO_CODA:
        left = at - 7 * u;
        right = at + 3 * u;
        break;
    default:
        break;
    }
    const long long placement = static_cast<int>(m_placement);
    NewItem(pool, list, this, left, placement - 256, right, placement + 1024, at);
}

void CJumpChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!item) return;
    NewPoint(pool, list, this, item->value, static_cast<int>(m_placement), 3, kPointJump);
    item->flags |= kItemHasLinkPoint;
}

void CBarlineChunk::BuildJumpItems(CScreenItemPool* pool, int x, std::vector<DWORD>& list, int unit, bool atLineStart,
                                   bool atLineEnd, bool showHidden)
{
    for (const auto& jump : m_jumps)
        if (!jump->IsHidden() || showHidden) jump->BuildItem(pool, x, list, unit, atLineStart, atLineEnd);
}

void CBarlineChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!item || (item->flags & (ITEM_LINE_START_BARLINE | ITEM_SECOND_START_BARLINE))) return;
    const int kind = (item->flags & ITEM_LINE_END_BARLINE) ? kPointBarlineAtLineEnd : kPointBarline;
    NewPoint(pool, list, this, item->value, kTopLine, 2, kind);
    item->flags |= kItemHasLinkPoint;
}

void CVerticalEventChunk::BuildLineStartMarker(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list)
{
    const long long x = static_cast<long long>(GetX()) + xOffset + unit * 9LL / 16;
    CScreenItem* item = NewItem(pool, list, this, x, 0x87FF000, x + unit, 0x87FF500, x);
    if (item) item->flags = ITEM_LYRIC;
}

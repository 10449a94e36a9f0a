/*
 * Manages pooled records that tie score elements to what a line staff shows: screen items, curve
 * items, link points and staff handles. Records refer to each other by pool index, and a set pool
 * pointer marks a record as in use. Binding a screen item or link point also registers its index
 * with the element, so releasing it must undo that before the index goes back to the free list.
 * Link points are also paired, each naming the other as partner.
 */
#include "render/layout/ScreenItem.h"

#include "render/layout/LineStaff.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/Chunk.h"
#include "score/elements/TempoChunk.h"

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Screen items

void CScreenItem::Set(CChunk* chunk, int x1, int y1, int x2, int y2, int itemValue)
{
    SetRect(chunk, x1, y1, x2, y2, itemValue);
    if (chunk) chunk->AddScreenItem(pool, static_cast<DWORD>(index));
}

void CScreenItem::SetChunk(CChunk* chunk)
{
    element = chunk;
    if (chunk) chunk->AddScreenItem(pool, static_cast<DWORD>(index));
}

// The element is told first, then Unlink clears the pool, which Release reads as the sign of a
// free record.
void CScreenItem::Detach()
{
    if (element) element->RemoveScreenItem(static_cast<DWORD>(index), false);
    Unlink();
}

void CScreenItem::Unlink()
{
    if (lineStaff) lineStaff->RemoveScreenItem(index);
    pool = nullptr;
}

// State bits are only added; those the caller passes in stay set.
DWORD CScreenItem::StateFlags(DWORD callerFlags) const
{
    if (!element) return callerFlags;
    if (element->IsSelected()) callerFlags |= ITEM_DRAW_SELECTED;
    if (element->IsHighlighted()) callerFlags |= ITEM_DRAW_HIGHLIGHTED;
    if (element->IsHidden()) callerFlags |= ITEM_DRAW_HIDDEN;
    return callerFlags;
}

bool CScreenItem::IsDrawable() const
{
    if (!element) return false;
    // Only a tempo mark can veto its own drawing; every other element counts as drawable.
    if (element->GetTag() == TAG_TEMK) {
        const auto* mark = dynamic_cast<const CTempoMarkChunk*>(element);
        if (mark && !mark->IsDisplayed()) return false;
    }
    return true;
}

void CScreenItem::Highlight()
{
    if (element) element->Highlight();
}

void CScreenItem::Unhighlight()
{
    if (element) element->Unhighlight();
}

bool CScreenItem::MatchesTool(DWORD toolFlags, UINT toolId, DWORD toolExtra) const
{
    return element && element->MatchesTool(toolFlags, toolId, toolExtra);
}

void CScreenItem::BuildLinkPoints(CLinkPointPool* points, std::vector<DWORD>& list)
{
    if (!element) return;
    // Barlines of an ossia strip connect nothing.
    if ((flags & ITEM_BARLINE) && lineStaff && lineStaff->IsOssia()) return;
    element->BuildItemLinkPoints(points, list, *this);
}

int CScreenItem::GetLineSpacing() const { return lineStaff ? lineStaff->GetLineSpacing() : 0; }

// Tests the rectangle's centre against the item grown by half the rectangle's size on each side.
// For an item from 10 to 20, a rectangle from 18 to 30 has centre 24 and half width 6, and 24 <=
// 26 passes; one from 22 to 30 has 26 > 24 and fails. Touching edges count, and the absolute
// values allow a rectangle with swapped corners.
bool CScreenItem::IntersectsRect(const CRect& rect) const
{
    // In 64 bits: the sums of two coordinates may leave the int range.
    const long long cx = (static_cast<long long>(rect.left) + rect.right) / 2;
    const long long cy = (static_cast<long long>(rect.top) + rect.bottom) / 2;
    const long long hw = std::llabs(static_cast<long long>(rect.left) - rect.right) / 2;
    const long long hh = std::llabs(static_cast<long long>(rect.top) - rect.bottom) / 2;
    return cx >= left - hw && cx <= right + hw && cy >= top - hh && cy <= bottom + hh;
}

// ---------------------------------------------------------------------------------------------
// Curve items

void CCurveItem::Unlink()
{
    // The pool goes along with the index because velocity and tempo curves live in separate pools,
    // where the same index can occur twice. It must be passed before it is cleared.
    if (lineStaff) lineStaff->RemoveCurveItem(pool, index);
    pool = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Link points

void CLinkPoint::Init(CLinkPointPool* owner, int ownIndex)
{
    // Position, layer, element and kind are left to Bind, which needs the pool and index set here
    // to register the point.
    lineStaff = nullptr;
    extension = 0;
    spare = 0;
    flags = 0;
    pool = owner;
    index = ownIndex;
    partner = -1;
}

void CLinkPoint::Bind(int pointX, int pointPosition, int pointLayer, CChunk* chunk, int pointKind)
{
    x = pointX;
    position = pointPosition;
    layer = pointLayer;
    element = chunk;
    kind = pointKind;
    if (chunk) chunk->AddLinkPoint(pool, static_cast<DWORD>(index));
}

void CLinkPoint::Detach()
{
    if (element) element->RemoveLinkPoint(static_cast<DWORD>(index), false);
    if (lineStaff) lineStaff->RemoveLinkPoint(index);
    // The partner is released only if it still names this point, so a link it has since made
    // elsewhere survives.
    if (CLinkPoint* other = GetPartner(); other && other->partner == index) other->partner = -1;
}

CLinkPoint* CLinkPoint::GetPartner() const { return partner >= 0 && pool ? pool->Get(partner) : nullptr; }

void CLinkPoint::LinkPartner(int other)
{
    if (!pool || !pool->IsValid(other) || other == index) return;
    // Each side drops its old partner (whose partner becomes -1) and names the new one; the loop
    // ends when both name each other.
    CLinkPoint* point = this;
    int wanted = other;
    // If 1 is paired with 3 and 2 with 4, linking 1 to 2 first frees 3 and points 1 at 2, then
    // frees 4 and points 2 at 1; back at 1 the partner already matches and the loop stops.
    while (point->partner != wanted) {
        if (CLinkPoint* old = point->GetPartner()) old->partner = -1;
        point->partner = wanted;
        const int from = point->index;
        point = pool->Get(wanted);
        wanted = from;
    }
}

// ---------------------------------------------------------------------------------------------
// Staff handles

void CStaffHandle::Init(CStaffHandlePool* owner, int ownIndex)
{
    staff = nullptr;
    lineStaff = nullptr;
    pageLine = nullptr;
    pool = owner;
    index = ownIndex;
}

// ---------------------------------------------------------------------------------------------
// Pools

void CScreenItemPool::Release(int index)
{
    CScreenItem* item = Get(index);
    if (!item || !item->pool) return;  // outside the pool, or free already
    // With no line staff set, Unlink leaves the staff's own list alone, so dropping the index from
    // that list is up to the caller.
    item->lineStaff = nullptr;
    item->Detach();
    PushFree(index);
}

void CCurveItemPool::Release(int index)
{
    CCurveItem* item = Get(index);
    if (!item || !item->pool) return;
    item->lineStaff = nullptr;
    item->Unlink();
    PushFree(index);
}

void CLinkPointPool::Release(int index)
{
    CLinkPoint* point = Get(index);
    if (!point || !point->pool) return;
    point->lineStaff = nullptr;
    // Detach looks up the partner through the pool, so the pool may be cleared only afterwards.
    point->Detach();
    point->pool = nullptr;  // marks the record free, so a second release is ignored
    PushFree(index);
}

void CStaffHandlePool::Release(int index)
{
    CStaffHandle* handle = Get(index);
    if (!handle || !handle->pool) return;
    handle->Free();
    PushFree(index);
}

// The scaled size comes first, then the unscaled one. Fractions are cut off: 250 by 101 at zoom 50
// gives 125, 50, 250, 101.
void ScaleSizeByZoom(const CSize& size, double zoom, int out[4])
{
    out[0] = static_cast<int>(size.cx * zoom / 100.0);
    out[1] = static_cast<int>(size.cy * zoom / 100.0);
    out[2] = size.cx;
    out[3] = size.cy;
}

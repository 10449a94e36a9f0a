// Small steps that the elements share when they build their screen items and link points. Records
// are taken from their pool by index and looked up again after every allocation: a pool that grows
// moves its records, so a pointer to one is good only until the pool's next allocation.
#pragma once

#include "platform/core/Saturate.h"
#include "render/layout/ScreenItem.h"

#include <algorithm>
#include <vector>

// A position word in placement units (one step = 256), wrapping like the 32-bit word it is.
inline int PlacementOf(int position) { return static_cast<int>(static_cast<unsigned>(position) << 8); }
// a + b wrapping at 32 bits (placement words near the ends of the range come from files).
inline int AddWrapped(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }

// A new item of the pool set to the rectangle and value for the element (registered with it), with
// the flags; answers its index. Nothing is appended to any list.
inline int NewScreenItem(CScreenItemPool& pool, CChunk* chunk, int x1, int y1, int x2, int y2, int value, DWORD flags = 0)
{
    const int index = pool.Alloc();
    CScreenItem* item = pool.Get(index);
    item->Set(chunk, x1, y1, x2, y2, value);
    item->flags = flags;
    return index;
}

// The same, with the index appended to the list.
inline int NewListedItem(CScreenItemPool& pool, std::vector<DWORD>& list, CChunk* chunk, int x1, int y1, int x2, int y2, int value,
                         DWORD flags = 0)
{
    const int index = NewScreenItem(pool, chunk, x1, y1, x2, y2, value, flags);
    list.push_back(static_cast<DWORD>(index));
    return index;
}

// NewListedItem over a rectangle summed in 64 bits, each value held in the int range.
inline int NewClampedItem(CScreenItemPool& pool, std::vector<DWORD>& list, CChunk* chunk, long long x1, long long y1, long long x2,
                          long long y2, long long value, DWORD flags = 0)
{
    return NewListedItem(pool, list, chunk, SaturateToInt(x1), SaturateToInt(y1), SaturateToInt(x2), SaturateToInt(y2),
                         SaturateToInt(value), flags);
}

// The target item's rectangle grows to hold the source item's.
inline void UniteItemRects(CScreenItemPool& pool, int target, int source)
{
    CScreenItem* into = pool.Get(target);
    const CScreenItem* from = pool.Get(source);
    if (!into || !from || into == from) return;
    into->left = std::min(into->left, from->left);
    into->top = std::min(into->top, from->top);
    into->right = std::max(into->right, from->right);
    into->bottom = std::max(into->bottom, from->bottom);
}

// A new link point of the pool bound to the element (registered with it), with the flags; its
// index is appended to the list and answered.
inline int NewLinkPoint(CLinkPointPool& pool, std::vector<DWORD>& list, CChunk* chunk, int x, int position, int layer, int kind,
                        DWORD flags = 0)
{
    const int index = pool.Alloc();
    CLinkPoint* point = pool.Get(index);
    point->Bind(x, position, layer, chunk, kind);
    point->flags = flags;
    list.push_back(static_cast<DWORD>(index));
    return index;
}

// The horizontal middle of an item.
inline int ItemMiddle(const CScreenItem& item) { return static_cast<int>((static_cast<long long>(item.left) + item.right) / 2); }

// The pooled records that the layout puts on a line staff: screen items (a drawn, hit-testable
// piece of an element), the shorter curve items of the velocity and tempo curves, link points (an
// element's connection point, with an optional partner) and staff handles (one per main staff of a
// page line). The score owns one pool of each, two of curve items; elements and line staves keep
// only indices into them.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/core/Types.h"
#include "render/layout/LayoutPool.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class CChunk;
class CLineStaff;
class CPageLine;
class CScoreDrawer;
class CStaff;
class CScreenItemPool;
class CCurveItemPool;
class CLinkPointPool;
class CStaffHandlePool;

// Screen item flags that the layout itself sets or reads.
constexpr DWORD ITEM_LINE_START_BARLINE = 0x4;
constexpr DWORD ITEM_LINE_END_BARLINE = 0x8;
constexpr DWORD ITEM_LYRIC = 0x10;
constexpr DWORD ITEM_BARLINE = 0x20;
constexpr DWORD ITEM_SECOND_START_BARLINE = 0x40;
constexpr DWORD ITEM_ACCIDENTAL = 0x100;
constexpr DWORD ITEM_MARKS_ABOVE = 0x200;
constexpr DWORD ITEM_MARKS_BELOW = 0x400;

// Screen item draw flags added from the element's state.
constexpr DWORD ITEM_DRAW_SELECTED = 0x1;
constexpr DWORD ITEM_DRAW_HIGHLIGHTED = 0x2;
constexpr DWORD ITEM_DRAW_HIDDEN = 0x10;

// What screen items and curve items share: the rectangle, the line staff and element, the owning
// pool and own index, and the element's words.
template <class TPool> class CItemRecord {
public:
    int left = 0, top = 0, right = 0, bottom = 0;  // x in score units, y fine position words
    CLineStaff* lineStaff = nullptr;
    CChunk* element = nullptr;
    TPool* pool = nullptr;  // null marks a free record
    int index = 0;
    int value = 0;
    DWORD flags = 0;
    std::intptr_t extra = 0;

    // Element, line staff, flags and extra cleared; rectangle, value (and aux words) kept.
    void Init(TPool* owner, int ownIndex)
    {
        element = nullptr;
        lineStaff = nullptr;
        flags = 0;
        extra = 0;
        pool = owner;
        index = ownIndex;
    }
    // The normalised rectangle, the value and the element.
    void SetRect(CChunk* chunk, int x1, int y1, int x2, int y2, int itemValue)
    {
        left = std::min(x1, x2);
        top = std::min(y1, y2);
        right = std::max(x1, x2);
        bottom = std::max(y1, y2);
        value = itemValue;
        element = chunk;
    }
    void AssignChunk(CChunk* chunk) { element = chunk; }
};

class CScreenItem : public CItemRecord<CScreenItemPool> {
public:
    int aux1 = 0, aux2 = 0;

    // SetRect, then the item registers with the element.
    void Set(CChunk* chunk, int x1, int y1, int x2, int y2, int itemValue);
    void SetChunk(CChunk* chunk);
    // The element and the line staff forget the item; the pool reference is cleared.
    void Detach();
    // Detach without the element step.
    void Unlink();
    // The element's state added to the caller's draw flags (selected, highlighted, hidden).
    DWORD StateFlags(DWORD callerFlags) const;
    // Whether the item has anything to draw: an element, and for a tempo mark its display flag.
    bool IsDrawable() const;
    // Draws the item through its element when it lies in the clip (device pixels, or null).
    void Draw(CScoreDrawer* drawer, DWORD callerFlags, const CRect* clip, DWORD drawExtra);
    // A lyric item: its vertical event draws its syllables toward the previous and next lyric items.
    void DrawLyric(CScoreDrawer* drawer, const CScreenItem* previous, const CScreenItem* next) const;
    void Highlight();
    void Unhighlight();
    bool MatchesTool(DWORD toolFlags, UINT toolId, DWORD toolExtra) const;
    // The element makes its link points for this item; a barline item on an ossia strip makes none.
    void BuildLinkPoints(CLinkPointPool* points, std::vector<DWORD>& list);
    // Staff-line spacing of the item's line staff; 0 without one.
    int GetLineSpacing() const;
    // Touching edges count: the rectangle's centre within the item widened by its half sizes.
    bool IntersectsRect(const CRect& rect) const;
};

class CCurveItem : public CItemRecord<CCurveItemPool> {
public:
    // The line staff forgets the item; the pool reference is cleared.
    void Unlink();
};

class CLinkPoint {
public:
    CLinkPointPool* pool = nullptr;
    int index = 0;
    CLineStaff* lineStaff = nullptr;
    CChunk* element = nullptr;
    int kind = 0;
    int layer = 0;
    int partner = -1;
    int x = 0;
    int position = 0;
    int extension = 0;
    int spare = 0;
    DWORD flags = 0;
    int deviceX = 0, deviceY = 0;

    void Init(CLinkPointPool* owner, int ownIndex);
    // Stores the values and registers the point with the element.
    void Bind(int pointX, int pointPosition, int pointLayer, CChunk* chunk, int pointKind);
    // The element and the line staff forget the point; a partner linked to it loses its partner.
    void Detach();
    CLinkPoint* GetPartner() const;
    // Pairs this point with the other (an index of the same pool); earlier pairings of either
    // point are broken. An index outside the pool is refused.
    void LinkPartner(int other);
};

class CStaffHandle {
public:
    CStaff* staff = nullptr;
    CLineStaff* lineStaff = nullptr;  // null when the staff is hidden on the line
    CPageLine* pageLine = nullptr;
    CStaffHandlePool* pool = nullptr;
    int index = 0;
    int anchorX = 0;
    int anchorY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // device pixels

    void Init(CStaffHandlePool* owner, int ownIndex);
    void Free() { pool = nullptr; }
};

class CScreenItemPool : public CLayoutPool<CScreenItem, CScreenItemPool> {
public:
    // Line staff cleared, Detach, index pushed.
    void Release(int index);
};

class CCurveItemPool : public CLayoutPool<CCurveItem, CCurveItemPool> {
public:
    // Line staff cleared, Unlink, index pushed.
    void Release(int index);
};

class CLinkPointPool : public CLayoutPool<CLinkPoint, CLinkPointPool> {
public:
    // Line staff cleared, Detach, index pushed.
    void Release(int index);
};

class CStaffHandlePool : public CLayoutPool<CStaffHandle, CStaffHandlePool> {
public:
    // Free, index pushed.
    void Release(int index);
};

// From a size in score units and a zoom percent: the size in pixels (each truncated toward zero),
// then the size in score units.
void ScaleSizeByZoom(const CSize& size, double zoom, int out[4]);

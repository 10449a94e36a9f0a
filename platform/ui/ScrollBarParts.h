// What a scroll bar is made of, shared by the scroll-bar control and a window's own bars: the
// position kept inside the range, the thumb's place along the bar, the part under a point and the
// drawing. Ranges may span every int, so the arithmetic is done wide.
#pragma once

#include "platform/ui/UiInternal.h"

#include <utility>

class CDC;

namespace ui {

enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// An arrow or page part held with the mouse repeats its request while the mouse stays on it.
constexpr UINT kScrollRepeatFirstMs = 400;
constexpr UINT kScrollRepeatMs = 50;

// Keeps the position in min .. max - page + 1.
void ClampScroll(ScrollBarState& s);
// The largest position the thumb can reach.
int ScrollLimit(const ScrollBarState& s);
// A bar of `length` pixels along its axis with arrows of `arrow` pixels (shrunk on a short bar).
struct ScrollLayout {
    int length = 0;
    int arrow = 0;
    int thumbStart = 0;
    int thumbEnd = 0;
};
ScrollLayout LayoutScroll(const ScrollBarState& s, int length, int arrow);
// The part at `at` pixels along the bar.
ScrollPart ScrollPartAt(const ScrollLayout& l, int at);
// The position a thumb whose start is at `thumbStart` stands for.
int ScrollPosAt(const ScrollBarState& s, const ScrollLayout& l, int thumbStart);
// The scroll code of an arrow or page part (SB_LINEUP ...), or -1.
int ScrollCodeOf(ScrollPart part);
// Draws a bar into rect (dc coordinates).
void DrawScrollBar(CDC* dc, const CRect& rect, bool vertical, const ScrollBarState& s, bool enabled);

}  // namespace ui

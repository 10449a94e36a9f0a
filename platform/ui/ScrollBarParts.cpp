/*
 * Converts between a scroll bar's range, page and position and pixels along the bar. LayoutScroll
 * places the arrows and the thumb; ScrollPartAt and ScrollPosAt read that layout to name the part
 * under a point or turn a dragged thumb back into a position. DrawScrollBar makes the same layout
 * before painting, so hits and picture agree when the lengths do.
 */
#include "platform/ui/ScrollBarParts.h"

#include "platform/ui/Controls.h"

#include <algorithm>
#include <cstdint>

namespace ui {

void ClampScroll(ScrollBarState& s)
{
    // Both ends count, so 0 .. 99 spans 100. Widening before the subtraction keeps it from
    // overflowing an int.
    int64_t span = static_cast<int64_t>(s.max) - s.min + 1;
    int64_t top = s.page > 0 ? s.max - std::min<int64_t>(s.page, span) + 1 : s.max;
    // A page as large as the span brings top down to min; the inner max keeps the bounds of clamp
    // in order.
    s.pos = static_cast<int>(std::clamp<int64_t>(s.pos, s.min, std::max<int64_t>(s.min, top)));
}

int ScrollLimit(const ScrollBarState& s)
{
    // A page of 0 counts as 1: over 0 .. 99 that gives 99, while a page of 10 gives 90.
    int64_t limit = static_cast<int64_t>(s.max) - std::max<UINT>(s.page, 1) + 1;
    return static_cast<int>(std::max<int64_t>(s.min, limit));
}

ScrollLayout LayoutScroll(const ScrollBarState& s, int length, int arrow)
{
    ScrollLayout l;
    l.length = std::max(0, length);
    l.arrow = std::clamp(arrow, 0, l.length / 2);
    int track = l.length - 2 * l.arrow;
    int64_t span = static_cast<int64_t>(s.max) - s.min + 1;
    // Length 200 and arrow 16 leave a track of 168; over 0 .. 99 a page of 25 makes the thumb 168
    // * 25 / 100 = 42. Position 30 then gives the offset 126 * 30 / 75 = 50, a thumb from 66 to
    // 108.
    int size = s.page > 0 ? static_cast<int>(track * std::min<int64_t>(s.page, span) / span) : l.arrow;
    // At least 8 pixels, or the whole track when that is shorter.
    size = std::clamp(size, std::min(8, track), track);
    int64_t range = span - std::max<int64_t>(s.page, 1);
    int offset = range > 0 ? static_cast<int>((track - size) * (static_cast<int64_t>(s.pos) - s.min) / range) : 0;
    offset = std::clamp(offset, 0, track - size);
    l.thumbStart = l.arrow + offset;
    l.thumbEnd = l.thumbStart + size;
    return l;
}

ScrollPart ScrollPartAt(const ScrollLayout& l, int at)
{
    if (at < 0 || at >= l.length)
        return ScrollPart::None;
    if (at < l.arrow)
        return ScrollPart::LineUp;
    if (at >= l.length - l.arrow)
        return ScrollPart::LineDown;
    if (at < l.thumbStart)
        return ScrollPart::PageUp;
    if (at >= l.thumbEnd)
        return ScrollPart::PageDown;
    return ScrollPart::Thumb;
}

int ScrollPosAt(const ScrollBarState& s, const ScrollLayout& l, int thumbStart)
{
    // The thumb's free travel, at least 1 because it divides below.
    int track = std::max(1, l.length - 2 * l.arrow - (l.thumbEnd - l.thumbStart));
    int64_t span = static_cast<int64_t>(s.max) - s.min + 1;
    int64_t range = std::max<int64_t>(0, span - std::max<int64_t>(s.page, 1));
    return static_cast<int>(s.min + range * std::clamp(thumbStart - l.arrow, 0, track) / track);
}

int ScrollCodeOf(ScrollPart part)
{
    switch (part) {
    case ScrollPart::LineUp: return SB_LINEUP;
    case ScrollPart::PageUp: return SB_PAGEUP;
    case ScrollPart::PageDown: return SB_PAGEDOWN;
    case ScrollPart::LineDown: return SB_LINEDOWN;
    default: return -1;
    }
}

namespace {

// Half way between two colours: how the track's dotted pattern looks.
COLORREF Mix(COLORREF a, COLORREF b)
{
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

// An arrow button with a small triangle pointing away from the bar's middle.
void DrawArrow(CDC* dc, const CRect& r, bool vertical, bool towardsStart, bool enabled)
{
    AfxDrawButtonFrame(dc, r, false, false);
    COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_BTNSHADOW);
    CPoint c = r.CenterPoint();
    for (int i = 0; i < 4; ++i) {
        // Row i is 2 * i + 1 pixels wide, so the triangle widens 1, 3, 5, 7 towards the bar's
        // middle.
        int row = towardsStart ? i - 2 : 1 - i;  // the tip first
        if (vertical)
            dc->FillSolidRect(c.x - i, c.y + row, 2 * i + 1, 1, ink);
        else
            dc->FillSolidRect(c.x + row, c.y - i, 1, 2 * i + 1, ink);
    }
}

}  // namespace

void DrawScrollBar(CDC* dc, const CRect& rect, bool vertical, const ScrollBarState& s, bool enabled)
{
    dc->FillSolidRect(&rect, Mix(GetSysColor(COLOR_SCROLLBAR), GetSysColor(COLOR_BTNHIGHLIGHT)));
    int length = vertical ? rect.Height() : rect.Width();
    ScrollLayout l = LayoutScroll(s, length, GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL));
    auto along = [&](int from, int to) {
        return vertical ? CRect(rect.left, rect.top + from, rect.right, rect.top + to)
                        : CRect(rect.left + from, rect.top, rect.left + to, rect.bottom);
    };
    // No thumb, and grey arrows, when there is nothing to scroll.
    int64_t span = static_cast<int64_t>(s.max) - s.min + 1;
    bool active = enabled && s.max > s.min && (s.page == 0 || s.page < span);
    DrawArrow(dc, along(0, l.arrow), vertical, true, active);
    DrawArrow(dc, along(l.length - l.arrow, l.length), vertical, false, active);
    if (active)
        AfxDrawButtonFrame(dc, along(l.thumbStart, l.thumbEnd), false, false);
}

}  // namespace ui

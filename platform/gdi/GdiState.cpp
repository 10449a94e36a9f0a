// The state records that a recording compares.
#include "platform/gdi/CDC.h"

#include <algorithm>
#include <cstdio>

namespace {

// Plain member comparisons: the point and rectangle classes compare against their base structures,
// which C++20 finds ambiguous between the two argument orders.
bool PointsEqual(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

bool GdiFontState::operator==(const GdiFontState& o) const
{
    return face == o.face && height == o.height && width == o.width && weight == o.weight && italic == o.italic &&
           underline == o.underline && charSet == o.charSet;
}

// Clip rectangles are compared pairwise in list order, so the same area split differently counts
// as unequal. The size test has to come before std::equal, which takes no end for the second list
// and would read past a shorter o.clip.
bool GdiState::operator==(const GdiState& o) const
{
    return pen == o.pen && brush == o.brush && font == o.font && textColor == o.textColor && bkColor == o.bkColor &&
           bkMode == o.bkMode && textAlign == o.textAlign && rop2 == o.rop2 && PointsEqual(viewportOrg, o.viewportOrg) &&
           PointsEqual(windowOrg, o.windowOrg) && clipped == o.clipped && clip.size() == o.clip.size() &&
           std::equal(clip.begin(), clip.end(), o.clip.begin(), SameRect);
}

// Builds one line of text in two stages: the fixed fields, then the clip list. Colours print as
// raw COLORREF values, so pure red reads 0000FF. A null brush prints as null/000000 whatever
// colour it holds.
std::string GdiState::ToString() const
{
    char buf[512];
    // snprintf writes at most 511 characters and a terminator, so a very long face name costs the
    // fields at the end of the line.
    std::snprintf(buf, sizeof buf,
                  "pen=%d/%d/%06X brush=%s%06X font=%s/%d/%d/%d%s%s/%d text=%06X bk=%06X/%s align=%u rop=%d vp=%d,%d win=%d,%d",
                  pen.style, pen.width, pen.color, brush.style == BS_NULL ? "null/" : "", brush.style == BS_NULL ? 0 : brush.color,
                  font.face.GetString(), font.height, font.width, font.weight, font.italic ? "/i" : "", font.underline ? "/u" : "",
                  font.charSet, textColor, bkColor, bkMode == TRANSPARENT ? "transparent" : "opaque", textAlign, rop2,
                  viewportOrg.x, viewportOrg.y, windowOrg.x, windowOrg.y);
    std::string out = buf;
    // An unclipped state adds nothing, while a clip without rectangles prints clip=empty, which
    // keeps the two apart.
    if (clipped) {
        out += " clip=";
        if (clip.empty()) out += "empty";
        for (size_t i = 0; i < clip.size(); ++i) {
            // Two rectangles give, for example, [0,0,10,10]+[20,0,30,10].
            std::snprintf(buf, sizeof buf, "%s[%d,%d,%d,%d]", i ? "+" : "", clip[i].left, clip[i].top, clip[i].right, clip[i].bottom);
            out += buf;
        }
    }
    return out;
}


// Primitives of the drawing context for the segments of spanning elements: slurs and ties, beams and
// long tremolo beams, hairpins and their word lines, octave lines, trills, pedal lines, tuplet
// brackets and glissandi. Each segment computes the whole element in its line's frame and clips to
// its own extent, so pieces on consecutive lines join without seams.
#include "render/draw/ScoreDrawer.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A staff position is 256 fine units and a staff space 512, and larger values lie higher on the
// staff. A normal beam is therefore about 0.37 of a space thick, and the beams of a stack follow
// one another at 375 units, about 0.73 of a space.
constexpr int kBeamThickness = 187;      // fine units
constexpr int kSmallBeamThickness = 93;
constexpr int kBeamSpacing = 375;
constexpr int kSmallBeamSpacing = 187;
constexpr int kFinePerStep = 256;
constexpr int kFinePerSpace = 512;
constexpr int kSpanThinLineUnits = 91;
constexpr int kTupletStrokeUnits = 45;
constexpr int kGlissandoUnits = 2;
constexpr int kSlurRowMargin = 5;
constexpr int kGlissandoRowMargin = 10;
constexpr int kHairpinWordGap = 10;      // staff spaces
constexpr int kTempoChangeWordGap = 5;
constexpr int kOctaveGap = 4;
constexpr int kTupletArc = 2;
constexpr unsigned kTupletFont = 8;

// The hook of a line ends one staff position toward the staff.
int HookEnd(int fine)
{
    // A line above the middle line gets a hook that turns down. One on or below it, including a
    // line exactly at FINE_MIDDLE_LINE, gets a hook that turns up.
    return fine > CScoreDrawer::FINE_MIDDLE_LINE ? fine - kFinePerStep : fine + kFinePerStep;
}

}  // namespace

// Replaces the clip region of the DC, so the callers here pair it with ClearClip once they have
// drawn. They must also have checked m_attachedDC, which is used without a test.
void CScoreDrawer::ClipToPixelRect(int left, int top, int right, int bottom)
{
    // Clip regions are in device coordinates while the drawing calls use logical ones, hence the
    // viewport origin. With an origin of (20, 30), left 5 and top 10 become 25 and 40.
    const CPoint org = m_attachedDC->GetViewportOrg();
    CRgn region;
    // A reversed rectangle (an extent narrower than its insets) shows nothing rather than the
    // columns between its swapped edges.
    if (right < left || bottom < top) region.CreateRectRgn(0, 0, 0, 0);
    else region.CreateRectRgn(org.x + left, org.y + top, org.x + right, org.y + bottom);
    // SelectClipRgn works on a copy, so the local region may be destroyed on return. The right
    // column and bottom row are not part of a rectangular region, so callers add a pixel where an
    // edge must show.
    m_attachedDC->SelectClipRgn(&region);
}

// ---- curves and beams

void CScoreDrawer::DrawSlur(const std::array<POINT, 4>& points, int from, int to)
{
    if (!m_attachedDC) return;
    POINT pixels[4];
    int top = 0, bottom = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        pixels[i] = {XToPixels(points[i].x), FinePositionToY(points[i].y)};
        top = i == 0 ? pixels[i].y : std::min<int>(top, pixels[i].y);
        bottom = i == 0 ? pixels[i].y : std::max<int>(bottom, pixels[i].y);
    }
    // A Bezier curve stays within the hull of its control points, so their highest and lowest rows
    // bound the slur. The margin leaves room for the stroke's thickness.
    ClipToPixelRect(XToPixels(from), top - kSlurRowMargin, XToPixels(to), bottom + kSlurRowMargin);
    DrawBezier(m_attachedDC, pixels, std::max(1, GetStaffSpace() / 6), true);
    ClearClip();
}

// fine is the upper edge at the left end, and rise is its change over the full length. from and to
// select the visible part, so the slope stays the same on both sides of a line break.
void CScoreDrawer::DrawBeamSegment(int length, int rise, int x, int from, int to, int fine, bool small, bool inset)
{
    if (!m_attachedDC || from >= to || length <= 0) return;
    const int thickness = small ? kSmallBeamThickness : kBeamThickness;
    // An inset stroke (a long tremolo's inner one) is half as thick at its lower edge.
    const int lowerEdge = inset ? thickness >> 1 : thickness;
    // o and r are the rows of the upper edge at the left and right end; v and u are the rows of
    // the lower edge at the same ends.
    const int o = FinePositionToY(fine), r = FinePositionToY(rise + fine);
    const int u = FinePositionToY(rise + fine - lowerEdge), v = FinePositionToY(fine - lowerEdge);
    const int x0 = XToPixels(x);
    // The sum is formed in double, so adding the length to the origin cannot overflow int.
    const int x1 = ToPixels(static_cast<double>(length) + m_xOrigin + x);
    // Inner tremolo strokes stop half a staff space short of both ends of the extent. If the
    // extent is narrower than one space the insets cross, and ClipToPixelRect then shows nothing.
    const int narrow = inset ? GetStaffSpace() / 2 : 0;
    ClipToPixelRect(XToPixels(from) + narrow, std::min({o, r, u, v}) - 1, XToPixels(to) - narrow,
                    std::max({o, r, u, v}) + 1);
    // The one-pixel correction keeps both ends equally thick after rounding.
    const POINT corners[4] = {{x0, o}, {x1, r}, {x1, (o - v) < (r - u) ? u + 1 : u}, {x0, (r - u) < (o - v) ? v + 1 : v}};
    // For example, o = 100, v = 104, r = 90 and u = 93 give 4 rows on the left and 3 on the right.
    // As -4 < -3, the lower right corner moves to 94 and both ends are 4 rows thick.
    m_attachedDC->Polygon(corners, 4);
    ClearClip();
}

void CScoreDrawer::DrawBeams(int count, int length, int rise, int x, int from, int to, int fine, bool upward, bool small)
{
    const int spacing = small ? kSmallBeamSpacing : kBeamSpacing;
    // DrawBeamSegment hangs a beam below its fine, so an upward stack first rises by one
    // thickness, which half the spacing equals in integer division (375 / 2 = 187, 187 / 2 = 93).
    // The first beam's lower edge then lies on the given fine, and normal upper edges follow at
    // fine + 187, + 562 and + 937.
    if (upward) fine += spacing / 2;
    for (int i = 0; i < count; ++i)
        DrawBeamSegment(length, rise, x, from, to, upward ? fine + i * spacing : fine - i * spacing, small, false);
}

void CScoreDrawer::DrawLongTremolo(int count, int length, int rise, int x, int from, int to, int fine, bool upward)
{
    // Raises the stack by one thickness, as in DrawBeams. The thinner inner strokes keep the
    // spacing of the upper edges: three upward strokes have these at fine + 187, + 562 and + 937,
    // and their lower edges at fine, + 469 and + 844.
    if (upward) fine += kBeamThickness;
    // Only the first stroke touches the stems.
    for (int i = 0; i < count; ++i)
        DrawBeamSegment(length, rise, x, from, to, upward ? fine + i * kBeamSpacing : fine - i * kBeamSpacing, false,
                        i > 0);
}

// ---- hairpins and word lines

void CScoreDrawer::DrawHairpin(int startX, int from, int to, int endX, bool opening, int fineEdge1, int fineEdge2)
{
    if (!m_attachedDC) return;
    int w = StrokeWidth(kSpanThinLineUnits);
    if (w < 2) w = 1;
    // Colour and style are copied from the current pen before the push, so that the hairpin
    // differs from it in width alone. Without a current pen a default GdiPen supplies them.
    const CPen* current = m_attachedDC->GetCurrentPen();
    const GdiPen pen = current ? current->Data() : GdiPen{};
    PushPen(pen.color, w, pen.style);
    const int e1 = FinePositionToY(fineEdge1), e2 = FinePositionToY(fineEdge2);
    const int mid = (e1 + e2) / 2;
    ClipToPixelRect(XToPixels(from), std::min(e1, e2) - w - 1, XToPixels(to), std::max(e1, e2) + w + 1);
    // The lines meet at the closed end: the start when opening (crescendo), else the end.
    const int apex = XToPixels(opening ? startX : endX);
    const int open = XToPixels(opening ? endX : startX);
    // The second edge is mirrored from e1 about mid rather than taken from e2, which keeps both
    // arms symmetric after rounding. With e1 = 100 and e2 = 111, mid is 105 and the other arm ends
    // at 110.
    m_attachedDC->MoveTo(open, 2 * mid - e1);
    m_attachedDC->LineTo(apex, mid);
    m_attachedDC->LineTo(open, e1);
    ClearClip();
    PopPens(1);
}

// Common body of the four word lines below. segmentStart is passed on as the start of the dashed
// line, gap is in pixels and keeps the dashes off the word, and drawWord receives pixel
// coordinates.
template <typename DrawWord>
void CScoreDrawer::DrawWordLine(int wordX, int fine, int flags, bool dashes, int segmentStart, int from, int to,
                                int endX, int gap, DrawWord drawWord)
{
    if (dashes) {
        // The dashes take the hidden-symbol colour unless a state flag wins.
        PushColor(ElementColor(-1, flags | DRAW_HIDDEN, 0));
        DrawDashedExtension(segmentStart, from, to, endX, fine, HookEnd(fine), gap);
        PopElementColor(1);
    }
    // Continuation segments have a different from, so the word is not repeated on them. The dash
    // colour has been popped by now, so the word appears in the colour the caller had set.
    if (segmentStart == from) {
        SelectStaffFontScale();
        drawWord(XToPixels(wordX), FinePositionToY(fine));
    }
}

void CScoreDrawer::DrawHairpinWordLine(int wordX, int fine, bool crescendo, int flags, bool dashes, int segmentStart,
                                       int from, int to, int endX)
{
    // The word is not measured; a fixed allowance of ten staff spaces stands for its width, and
    // five for a tempo change word.
    DrawWordLine(wordX, fine, flags, dashes, segmentStart, from, to, endX, kHairpinWordGap * GetStaffSpace(),
                 [&](int x, int y) { DrawHairpinWord(x, y, crescendo); });
}

void CScoreDrawer::DrawHairpinTextLine(int wordX, int fine, const CString& text, int flags, bool dashes,
                                       int segmentStart, int from, int to, int endX)
{
    // Free text is allowed one staff space per character, so six characters at 8 pixels per space
    // start the dashes 48 pixels after the line's start.
    DrawWordLine(wordX, fine, flags, dashes, segmentStart, from, to, endX, text.GetLength() * GetStaffSpace(),
                 [&](int x, int y) { DrawDynamicsText(x, y, text); });
}

void CScoreDrawer::DrawTempoChangeLine(int wordX, int fine, int tempoChangeKind, int flags, bool dashes,
                                       int segmentStart, int from, int to, int endX)
{
    DrawWordLine(wordX, fine, flags, dashes, segmentStart, from, to, endX, kTempoChangeWordGap * GetStaffSpace(),
                 [&](int x, int y) { DrawTempoChangeWord(x, y, tempoChangeKind); });
}

void CScoreDrawer::DrawTempoChangeTextLine(int wordX, int fine, const CString& text, int flags, bool dashes,
                                           int segmentStart, int from, int to, int endX)
{
    DrawWordLine(wordX, fine, flags, dashes, segmentStart, from, to, endX, text.GetLength() * GetStaffSpace(),
                 [&](int x, int y) { DrawTempoText(x, y, text); });
}

// ---- dashed lines, octave lines, trills, pedals

void CScoreDrawer::DrawDashedExtension(int startX, int from, int to, int endX, int fineLine, int fineHookEnd, int gap)
{
    if (!m_attachedDC) return;
    const int a = FinePositionToY(fineLine), b = FinePositionToY(fineHookEnd);
    // h lets one clip serve hooks in both directions. With a = 100 and b = 92 it is 9 and the rows
    // run from 91 to 101; with b = 108 they run from 91 to 117.
    const int h = std::abs(b - a) + 1;
    ClipToPixelRect(XToPixels(from), a - h, XToPixels(to) + 1, b + h);
    const CPen* current = m_attachedDC->GetCurrentPen();
    const GdiPen pen = current ? current->Data() : GdiPen{};
    const int begin = XToPixels(startX) + gap, end = XToPixels(endX);
    PushPen(pen.color, pen.width, PS_DASH);
    // If the gap uses up the whole length, neither the line nor its hook is drawn.
    if (begin < end) {
        m_attachedDC->MoveTo(begin, a);
        m_attachedDC->LineTo(end, a);
        // The hook continues from the end of the dashed line with a solid pen, since a dash
        // pattern could break up so short a stroke.
        PushPen(pen.color, pen.width, PS_SOLID);
        m_attachedDC->LineTo(end, b);
        PopPens(1);
    }
    PopPens(1);
    ClearClip();
}

void CScoreDrawer::DrawOctaveLine(bool firstSegment, int startX, int from, int to, int endX, bool above, int fine)
{
    SelectStaffFontScale();
    // The label is drawn before DrawDashedExtension sets its clip, so the segment's extent does
    // not cut it.
    if (firstSegment) DrawOctaveText(XToPixels(startX), FinePositionToY(fine), above);
    DrawDashedExtension(startX, from, to, endX, fine, HookEnd(fine), kOctaveGap * GetStaffSpace());
}

void CScoreDrawer::DrawTrill(bool firstSegment, int startX, int from, int to, int endX, int fine, int accidentalFlags)
{
    if (!m_attachedDC) return;
    SelectStaffFontScale();
    const int s = GetStaffSpace();
    const int row = FinePositionToY(fine);
    const int begin = XToPixels(startX);
    // The sign comes before the clip for the same reason, and is drawn even when no room is left
    // for the wavy line.
    if (firstSegment) DrawTrillSign(begin, row, accidentalFlags);
    // The line starts two staff spaces after the sign's position. With s = 10, begin = 100 and end
    // = 180 it runs 60 pixels from 120.
    const int length = XToPixels(endX) - begin - 2 * s;
    if (length <= 0) return;
    ClipToPixelRect(XToPixels(from), row - s, XToPixels(to), row + s);
    DrawTrillLine(begin + 2 * s, row, length);
    ClearClip();
}

// startX and endX belong to the whole line, but steps are offsets from segmentX. The line is drawn
// as one continuous path through the steps as given, so they must run from left to right.
void CScoreDrawer::DrawPedalLineWithChanges(int startX, int segmentX, int to, int endX, int fineLine, int fineHookEnd,
                                            const std::vector<int>& steps)
{
    if (!m_attachedDC) return;
    const int s = GetStaffSpace();
    const int e = FinePositionToY(fineLine), f = FinePositionToY(fineHookEnd);
    ClipToPixelRect(XToPixels(segmentX) - 1, std::min(e, f) - 1, XToPixels(to) + 1, std::max(e, f) + 1);
    const int begin = XToPixels(startX), end = XToPixels(endX);
    m_attachedDC->MoveTo(begin, f);
    m_attachedDC->LineTo(begin, e);
    // Each pedal change is a notch half as high as the hooks, two staff spaces wide.
    for (const int step : steps) {
        const int c = XToPixels(segmentX + step);
        m_attachedDC->LineTo(c - s, e);
        m_attachedDC->LineTo(c, (e + f) / 2);
        m_attachedDC->LineTo(c + s, e);
    }
    m_attachedDC->LineTo(end, e);
    m_attachedDC->LineTo(end, f);
    ClearClip();
}

void CScoreDrawer::DrawPedalLine(int startX, int from, int to, int endX, int fineP, int fineQ)
{
    if (!m_attachedDC) return;
    const int p = FinePositionToY(fineP), q = FinePositionToY(fineQ);
    ClipToPixelRect(XToPixels(from) - 1, std::min(p, q) - 1, XToPixels(to) + 1, std::max(p, q) + 1);
    const int begin = XToPixels(startX), end = XToPixels(endX);
    m_attachedDC->MoveTo(begin, q);
    m_attachedDC->LineTo(begin, p);
    m_attachedDC->LineTo(end, q);
    m_attachedDC->LineTo(end, p);
    ClearClip();
}

// ---- tuplets and glissandi

void CScoreDrawer::DrawTupletBracket(int startX, int fineStart, int from, int to, int endX, int fineEnd,
                                     const CString& number, int kind, bool small, bool inner)
{
    if (!m_attachedDC) return;
    const int s = GetStaffSpace();
    const int x0 = XToPixels(startX), x1 = XToPixels(endX);
    const int m = FinePositionToY(fineStart), o = FinePositionToY(fineEnd);
    // One staff space in pixels, taken as a difference of rows so that it comes out positive.
    int hook = FinePositionToY(fineStart) - FinePositionToY(fineStart + kFinePerSpace);
    if (small) hook /= 2;
    const bool below = fineStart < FINE_MIDDLE_LINE;
    // Everything above the far bottom of the staff's position range.
    ClipToPixelRect(XToPixels(from), -m_attachedDC->GetViewportOrg().y, XToPixels(to) + 1, StaffPositionToY(0));
    // Kinds 0 and 1 share the bracket shape and kTupletArc takes the curve. With another kind the
    // number stands alone.
    if (kind == 0 || kind == 1) {
        const int f = StrokeWidth(kTupletStrokeUnits);
        // Hooks point away from the notes: up when the bracket is below them.
        const int i = below ? m - hook : m + hook;
        const int h = below ? o - hook : o + hook;
        const POINT bracket[8] = {{x0, i}, {x0, m}, {x1, o}, {x1, h}, {x1 - f, h}, {x1 - f, o + f}, {x0 + f, m + f}, {x0 + f, i}};
        m_attachedDC->Polygon(bracket, 8);
    } else if (kind == kTupletArc) {
        // The inner control points sit a quarter of the width from each end and one staff space
        // away from the staff. A level curve therefore bulges by three quarters of a space at its
        // middle, 9 pixels when s is 12.
        const int g = (x1 - x0) / 4;
        const int bulge = below ? s : -s;
        const POINT arc[4] = {{x0, m}, {x0 + g, m + bulge}, {x1 - g, o + bulge}, {x1, o}};
        DrawBezier(m_attachedDC, arc, std::max(1, s / 5), true);
    }
    SelectFontScaleFor(small ? s / 2 : s);
    // The number belongs to the middle of the whole tuplet, so the clip shows it on the segment
    // that contains that point.
    const int x = (x0 + x1) / 2, mid = (m + o) / 2;
    // Beside an arc the number needs a full space to clear the bulge. An inner number below the
    // staff lies on the hollow side and uses half a space instead.
    const int k = kind == kTupletArc ? s : s / 2;
    // An inner number goes on the staff side of the line and an outer one on the far side, so the
    // number is above the line for inner and below, or for neither, and beneath it otherwise.
    if (inner && below) DrawTextCentered(x, mid - s / 2, kTupletFont, number);
    else if (!inner && !below) DrawTextCentered(x, mid - k, kTupletFont, number);
    else DrawTextTopCentered(x, mid + k, kTupletFont, number);
    ClearClip();
}

void CScoreDrawer::DrawGlissando(int startX, int fineStart, int endX, int fineEnd, int from, int to)
{
    if (!m_attachedDC) return;
    PushPen(m_attachedDC->GetTextColor(), StrokeWidth(kGlissandoUnits), PS_SOLID);
    const int a = FinePositionToY(fineStart), b = FinePositionToY(fineEnd);
    // Either end may be the higher one, so the rows are ordered before the margin is added.
    ClipToPixelRect(XToPixels(from), std::min(a, b) - kGlissandoRowMargin, XToPixels(to),
                    std::max(a, b) + kGlissandoRowMargin);
    m_attachedDC->MoveTo(XToPixels(startX), a);
    m_attachedDC->LineTo(XToPixels(endX), b);
    ClearClip();
    PopPens(1);
}

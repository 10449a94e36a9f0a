// Primitives of the drawing context for the parts of chords and rests: heads, accidentals, dots,
// stems with flags and tremolo strokes, ledger lines, rests, articulation marks, the line between
// the halves of a cross-staff voice, and the rhythm notation and fret numbers of tablature staves.
#include "render/draw/ScoreDrawer.h"
#include "render/draw/DeviceLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kThinLineUnits = 91;        // ledger lines, knock-out halos
constexpr int kMarkFrameUnits = 182;
constexpr COLORREF kMarkFrameColor = 170;  // dark red
constexpr int kLedgerLimit = 50;           // 25 ledger lines each way
// A fine position word is a staff position word moved up by these eight bits; the low byte then
// holds a fraction of the step to the next position.
constexpr int kFineShift = 8;
// Head kinds of the ledger lines: the length (quarter staff spaces) on the side of a head.
constexpr int kHeadKindSmall = 1;
constexpr int kHeadKindLong = 2;
constexpr int kLedgerSmall = 3;
constexpr int kLedgerLong = 7;
// Each length is multiplied by the staff space and divided by 4: with a staff space of 8 pixels
// the values 3, 7 and 6 give 6, 14 and 12 pixels.
constexpr int kLedgerNormal = 6;
// Duration kinds.
constexpr int kLongestWithoutStem = 2;
constexpr int kHalfNote = 3;
constexpr int kQuarterNote = 4;

// Ornaments of steps 5 and 6 never sit inside the staff.
constexpr int kOrnamentAbove = 0x8800B;
// Both limits are whole position words: the low 16 bits, 0x800B and 0x7FFD, lie 14 positions
// apart. The max and min in DrawArticulations compare the complete word, so its higher bits count
// too.
constexpr int kOrnamentBelow = 0x87FFD;
// Articulation record bytes and the mark kinds they draw.
enum ArticulationByte {
    kByteStaccato = 0,
    kByteAccent = 1,
    kByteSoftAccent = 2,
    kByteTurn = 3,
    kByteTenuto = 4,
    kByteMordent = 5,
    kByteInvertedMordent = 6,
    kByteBowing = 8,
    kByteSforzato = 9,
    kByteUpperAccidental = 13,
    kByteLowerAccidental = 14,
};
constexpr int kMarkFermata = 9;
constexpr int kDynamicsSf = 11;
constexpr int kDynamicsSfz = 12;

// The shift is done unsigned so that a word with high selector bits cannot overflow a signed int
// on the way.
int FineOf(int positionWord) { return static_cast<int>(static_cast<unsigned>(positionWord) << kFineShift); }

}  // namespace

int CScoreDrawer::StrokeWidth(int units) const { return ToPixels(units); }

// For glyphs sized to something other than the current staff, such as the half-size notes of
// tablature. The scale is not put back afterwards, which is why the other glyph methods select the
// staff's scale before they draw.
void CScoreDrawer::SelectFontScaleFor(int staffSpace)
{
    SelectFontScale(m_attachedDC, staffSpace, m_textStaffSpaceValue, m_zoomPercent);
}

// ---- heads, accidentals, dots, rests

void CScoreDrawer::DrawNoteHeadAt(int x, int durationKind, int position, bool right, int shape)
{
    SelectStaffFontScale();
    const int m = m_minimumStroke;
    const int y = StaffPositionToY(position);
    // Kinds up to 2 have no stem to meet. A stemmed head starts m / 2 left of x, the same pixel
    // column where DrawStem puts the stem's left edge; with m = 3 that is one pixel left, while a
    // long head starts two pixels right.
    if (durationKind <= kLongestWithoutStem)
        DrawLongNoteHead(XToPixels(x) + m - m / 2, y, durationKind, right);
    else
        DrawNoteHead(XToPixels(x) - m / 2, y, shape, right, durationKind == kHalfNote, m);
}

void CScoreDrawer::DrawSmallNoteHeadAt(int x, int position, bool right)
{
    SelectStaffFontScale();
    DrawSmallNoteHead(XToPixels(x) - m_minimumStroke / 2, StaffPositionToY(position), right, m_minimumStroke);
}

void CScoreDrawer::DrawAccidentalAt(int x, int position, int accidentalFlags)
{
    SelectStaffFontScale();
    DrawAccidental(XToPixels(x), StaffPositionToY(position), accidentalFlags, true);
}

void CScoreDrawer::DrawSmallAccidentalAt(int x, int position, int accidentalFlags)
{
    SelectStaffFontScale();
    DrawSmallAccidental(XToPixels(x), StaffPositionToY(position), accidentalFlags, true);
}

void CScoreDrawer::DrawDots(int x, int dotsPerRow, const std::vector<int>& rowPositions)
{
    SelectStaffFontScale();
    const int s = GetStaffSpace();
    const int left = XToPixels(x);
    for (const int position : rowPositions) {
        const int y = StaffPositionToY(position);
        // The offset is worked out from j each time, so rounding does not add up and the dots of
        // all rows share the same columns: with s = 10 they stand at 0, 7 and 15 pixels.
        for (int j = 0; j < dotsPerRow; ++j) DrawDot(left + j * s * 3 / 4, y);
    }
}

void CScoreDrawer::DrawRestAt(int x, int durationKind, int position)
{
    SelectStaffFontScale();
    DrawRest(XToPixels(x), StaffPositionToY(position), durationKind);
}

// ---- stems and ledger lines

int CScoreDrawer::GetUpFlagWidth(int durationKind, bool small)
{
    // Kinds up to a quarter note carry no flag. A zoom of zero has to leave here as well, because
    // the result below is divided by it.
    if (!m_attachedDC || durationKind <= kQuarterNote || m_zoomPercent <= 0) return 0;
    SelectStaffFontScale();
    // DrawStem hangs the flag m / 2 left of x, so that part of the reach does not count to the
    // right of x.
    const int reach = GetUpFlagReach(durationKind - kQuarterNote, small) - m_minimumStroke / 2;
    // Pixels go back to score units, rounded up so the width never falls short of the flag: 7
    // pixels at a zoom of 3 percent make 233.3, returned as 234.
    return reach > 0 ? static_cast<int>(std::ceil(reach * 100.0 / m_zoomPercent)) : 0;
}

void CScoreDrawer::DrawStem(int x, int durationKind, int lowest, int highest, int length, bool small,
                            int tremoloStrokes, bool beamed)
{
    if (!m_attachedDC) return;
    const int m = m_minimumStroke;
    const int s = GetStaffSpace();
    const int left = XToPixels(x) - m / 2;
    const bool up = length > 0;
    // The length is signed and counted in fine units, 256 to a staff position and so 512 to a
    // staff space. An up stem is measured from the highest note and a down stem from the lowest,
    // while the other end reaches the opposite outer note, so the stem runs past every head of the
    // chord.
    const int farEnd = FinePositionToY(FineOf(up ? highest : lowest) + length);
    const int noteEnd = StaffPositionToY(up ? lowest : highest);
    // GDI outlines a rectangle with the current pen and fills it with the current brush, so the
    // caller must have set the colour in both, as PushColor does.
    if (durationKind > kLongestWithoutStem) m_attachedDC->Rectangle(left, farEnd, left + m, noteEnd);

    SelectStaffFontScale();
    // The flag methods get the kind counted from the quarter note: kind 5 passes 1, kind 6 passes
    // 2. Only the duration kind decides here; beamed has no influence on the flag and merely moves
    // the tremolo strokes below.
    if (durationKind > kQuarterNote) {
        if (small) DrawSmallFlag(left, farEnd, durationKind - kQuarterNote, length < 0);
        else DrawFlag(left, farEnd, durationKind - kQuarterNote, length < 0);
    }
    if (tremoloStrokes != 0 && !small) {
        int y = farEnd;
        // Without a stem length the far end is the lowest note itself, so the strokes go one staff
        // space above it: with s = 10 and the note at y 100 they are drawn at 90.
        if (length == 0) y -= s;
        // A beam covers the far end: the strokes move one staff space toward the notes.
        if (beamed) y += length >= 1 ? s : -s;
        DrawStemTremolo(left, y, tremoloStrokes, length < 1);
    }
}

void CScoreDrawer::DrawLedgerLines(int x, int bl, int tl, int br, int tr, int headKind, int bottomLine, int topLine)
{
    if (!m_attachedDC) return;
    const int w = std::max(1, StrokeWidth(kThinLineUnits));
    const int k = headKind == kHeadKindSmall ? kLedgerSmall : headKind == kHeadKindLong ? kLedgerLong : kLedgerNormal;
    const int s = GetStaffSpace();
    const int center = XToPixels(x);
    // The positions are cut to 25 lines beyond the staff before the loops run, so an extreme
    // position cannot make them draw thousands of lines.
    bl = std::max(bl, bottomLine - kLedgerLimit);
    br = std::max(br, bottomLine - kLedgerLimit);
    tl = std::min(tl, topLine + kLedgerLimit);
    tr = std::min(tr, topLine + kLedgerLimit);

    auto line = [&](int p, int leftExtent, int rightExtent) {
        const int row = StaffPositionToY(p) - w / 2;
        const int a = center - leftExtent, b = center + rightExtent;
        // Both branches cover the columns a to b - 1, because GDI leaves out a rectangle's right
        // edge as well as the last pixel of a line.
        if (w > 1) {
            m_attachedDC->Rectangle(a, row, b, row + w);
        } else {
            m_attachedDC->MoveTo(a, row);
            m_attachedDC->LineTo(b, row);
        }
    };
    // A line is long on the side where a head sits on it or beyond it, a stub on the other side.
    const int lowestBelow = std::min(bl, br);
    // Ledger lines stand on every second position. With bottomLine 20, a left head at 16 and a
    // right head at 18, the line at 18 is long on both sides; the one at 16 is long on the left
    // and a stub of s / 2 on the right. A head at 19 touches the staff from below and gets none.
    for (int p = bottomLine - 2; p >= lowestBelow; p -= 2)
        line(p, p < bl ? s / 2 : s * k / 4, p < br ? s / 2 : s * k / 4);
    const int highestAbove = std::max(tl, tr);
    for (int p = topLine + 2; p <= highestAbove; p += 2)
        line(p, tl < p ? s / 2 : s * kLedgerNormal / 4, tr < p ? s / 2 : s * kLedgerNormal / 4);
}

// ---- articulations

void CScoreDrawer::DrawArticulationMark(int f, int position, int kind, bool above)
{
    // Expects f in pixels already and the staff's font scale selected; DrawArticulations sees to
    // both before its first mark.
    DrawArticulation(f, StaffPositionToY(position), kind, above);
}

void CScoreDrawer::DrawOrnamentAccidental(int f, int position, int flags)
{
    DrawSmallAccidental(f, StaffPositionToY(position), flags, false);
}

void CScoreDrawer::DrawArticulations(int x, int a, int b, const ArticulationRecord* record, int fermata)
{
    // The two cursors a and b are position words: a climbs above the notes and b descends below
    // them as each mark takes its room. The order of the steps is therefore the order of the marks
    // from the notes outward. In the record a negative byte puts a mark above, a positive one
    // below, and zero omits it.
    const int f = XToPixels(x);
    SelectStaffFontScale();
    if (record) {
        const ArticulationRecord& r = *record;
        // Marks that stack by two positions above and below.
        auto simple = [&](int byte, int kind, int belowOffset, int belowAdvance) {
            // With a = 40 and both tenuto and staccato negative, the tenuto lands at 40, the
            // staccato at 42, and the next mark starts at 44. An accent below from b = 20 is drawn
            // at 19 and leaves b at 17.
            if (r[byte] < 0) {
                DrawArticulationMark(f, a, kind, true);
                a += 2;
            } else if (r[byte] > 0) {
                DrawArticulationMark(f, b - belowOffset, kind, false);
                b -= belowAdvance;
            }
        };
        simple(kByteTenuto, 1, 0, 2);
        simple(kByteStaccato, 0, 0, 2);
        simple(kByteAccent, 2, 1, 3);
        simple(kByteSoftAccent, 3, 1, 3);

        // The accidental bytes are flag sets, not signed sides: read as signed char, a value with
        // the top bit set would turn into a negative int.
        const int upper = static_cast<unsigned char>(r[kByteUpperAccidental]);
        const int lower = static_cast<unsigned char>(r[kByteLowerAccidental]);
        if (r[kByteMordent] < 0) {
            a = std::max(a, kOrnamentAbove);
            DrawArticulationMark(f, a, 5, true);
            // The upper accidental belongs above the sign on either side of the staff. Above the
            // notes it therefore follows the sign, three positions further out, and the pair takes
            // five positions instead of two.
            if (upper) {
                DrawOrnamentAccidental(f, a + 3, upper);
                a += 5;
            } else {
                a += 2;
            }
        } else if (r[kByteMordent] > 0) {
            b = std::min(b, kOrnamentBelow);
            // Below the notes the accidental comes first, being the nearer one. From b = 0x87FFD
            // it is drawn there, the sign at 0x87FFA, and the next mark starts from 0x87FF8.
            if (upper) {
                DrawOrnamentAccidental(f, b, upper);
                b -= 2;
            }
            DrawArticulationMark(f, b - 1, 5, false);
            b -= 3;
        }
        if (r[kByteInvertedMordent] < 0) {
            a = std::max(a, kOrnamentAbove);
            // The lower accidental belongs under the sign, so the order is the reverse of the
            // mordent's: first when stacking upward, last when stacking downward.
            if (lower) {
                DrawOrnamentAccidental(f, a, lower);
                a += 2;
            }
            DrawArticulationMark(f, a, 4, true);
            a += 2;
        } else if (r[kByteInvertedMordent] > 0) {
            b = std::min(b, kOrnamentBelow);
            DrawArticulationMark(f, b - 1, 4, false);
            if (lower) {
                DrawOrnamentAccidental(f, b - 3, lower);
                b -= 5;
            } else {
                b -= 3;
            }
        }
        // This sign can carry both accidentals and, unlike the two before it, is not pushed
        // outside the staff. Stacked above with both, the lower accidental is at a, the sign at a
        // + 2, the upper accidental at a + 5, and the next mark at a + 7.
        if (r[kByteTurn] < 0) {
            if (lower) {
                DrawOrnamentAccidental(f, a, lower);
                a += 2;
            }
            DrawArticulationMark(f, a, 8, true);
            if (upper) {
                DrawOrnamentAccidental(f, a + 3, upper);
                a += 5;
            } else {
                a += 3;
            }
        } else if (r[kByteTurn] > 0) {
            if (upper) {
                DrawOrnamentAccidental(f, b, upper);
                b -= 2;
            }
            DrawArticulationMark(f, b - 1, 8, false);
            if (lower) {
                DrawOrnamentAccidental(f, b - 3, lower);
                b -= 5;
            } else {
                b -= 3;
            }
        }
        // The sign gives the side and the size gives the mark: 1 draws kind 6 and 2 draws kind 7.
        // Other values draw nothing and take no room.
        const int bowing = r[kByteBowing];
        if (bowing == -1 || bowing == -2) {
            DrawArticulationMark(f, a, bowing == -1 ? 6 : 7, true);
            a += 2;
        } else if (bowing == 1 || bowing == 2) {
            DrawArticulationMark(f, b, bowing == 1 ? 6 : 7, false);
            b -= 2;
        }
    }
    // Only the low byte counts, read as signed: 0xFF puts the fermata above, 1 below, 0 leaves it
    // out. It is handled outside the record, so it also appears on notes without one. The upper
    // cursor is not advanced, since nothing more is stacked above.
    if (fermata & 0x80) {
        DrawArticulationMark(f, a, kMarkFermata, true);
    } else if (static_cast<signed char>(fermata) > 0) {
        DrawArticulationMark(f, b - 2, kMarkFermata, false);
        b -= 4;
    }
    if (record) {
        const int sforzato = (*record)[kByteSforzato];
        // The dynamics sign goes below whatever its value, so it has to come last, when b has
        // passed all marks on that side including the fermata.
        if (sforzato == 1 || sforzato == 2)
            DrawDynamics(f, StaffPositionToY(b - 2), sforzato == 1 ? kDynamicsSf : kDynamicsSfz);
    }
}

// ---- lines

void CScoreDrawer::DrawCrossStaffLine(int x1, int fine1, int x2, int fine2, bool dotted, int voiceIndex, int flags)
{
    if (!m_attachedDC) return;
    const int s = GetStaffSpace();
    PushPen(ElementColor(voiceIndex, flags, 0), m_minimumStroke, PS_SOLID);
    // Each end is drawn in by half a staff space toward the other, which takes x1 to be the left
    // end.
    const int ax = XToPixels(x1) + s / 2, ay = FinePositionToY(fine1);
    const int bx = XToPixels(x2) - s / 2, by = FinePositionToY(fine2);
    if (dotted) {
        DrawDashedLine(ax, ay, bx, by, s / 2);
    } else {
        m_attachedDC->MoveTo(ax, ay);
        m_attachedDC->LineTo(bx, by);
    }
    PopPens(1);
}

void CScoreDrawer::DrawMarkFrame(int x1, int fine1, int x2, int fine2)
{
    if (!m_attachedDC) return;
    PushPen(kMarkFrameColor, StrokeWidth(kMarkFrameUnits), PS_SOLID);
    const int l = XToPixels(x1), t = FinePositionToY(fine1), r = XToPixels(x2), b = FinePositionToY(fine2);
    const POINT outline[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    // A polyline is not filled, so what lies inside the frame stays visible whatever brush is
    // selected; the fifth point repeats the first to close the outline.
    m_attachedDC->Polyline(outline, 5);
    PopPens(1);
}

void CScoreDrawer::DrawDashedLine(int x1, int y1, int x2, int y2, int dash)
{
    if (!m_attachedDC) return;
    // A line without length would leave run at zero, and other() divides by run. Past this test
    // the longer axis has a length of at least one.
    if (x1 == x2 && y1 == y2) return;
    // Below one pixel the dashes would never advance.
    const int64_t d = std::max(1, dash);
    const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
    // Cut along the longer axis; the other coordinate follows from an exact running numerator.
    const bool alongX = std::llabs(dx) > std::llabs(dy);
    const int64_t run = alongX ? dx : dy, rise = alongX ? dy : dx;
    const int64_t from = alongX ? x1 : y1, base = alongX ? y1 : x1;
    const int64_t step = run > 0 ? d : -d;
    auto other = [&](int64_t u) { return base + rise * (u - from) / run; };
    const int64_t last = from + run;
    // Each round draws one dash and skips a gap of equal length. From (0,0) to (10,5) with dash 4
    // it draws x 0 to 4 with y 0 to 2, then x 8 to 10 with y 4 to 5.
    for (int64_t u = from; run > 0 ? u < last : u > last; u += 2 * step) {
        // The last dash stops at the line's end.
        const int64_t v = run > 0 ? std::min(u + step, last) : std::max(u + step, last);
        if (alongX) {
            m_attachedDC->MoveTo(static_cast<int>(u), static_cast<int>(other(u)));
            m_attachedDC->LineTo(static_cast<int>(v), static_cast<int>(other(v)));
        } else {
            m_attachedDC->MoveTo(static_cast<int>(other(u)), static_cast<int>(u));
            m_attachedDC->LineTo(static_cast<int>(other(v)), static_cast<int>(v));
        }
    }
}

// ---- tablature

void CScoreDrawer::DrawTabStem(int x, int durationKind, int dots, bool above)
{
    if (!m_attachedDC) return;
    const tagStaffFrame& frame = CurrentStaffFrame();
    const int s = GetStaffSpace();
    const int m = m_minimumStroke;
    const int left = XToPixels(x) - m / 2 + (above ? s / 2 : 0);
    int head, stemEnd;
    if (above) {
        head = frame.top - s;
        stemEnd = head - s / 2 - s;
    } else {
        // Half the difference of the line positions is the number of staff spaces; one more puts
        // the head a space below the bottom line. Six lines differ by 10 positions: with s = 10
        // and top = 100 the head is at 160 and the stem ends at 175. The sum is made in 64 bits
        // and cut to the device range.
        head = device_limit::Clamp(s * ((static_cast<int64_t>(frame.topLinePosition) - frame.bottomLinePosition) / 2 + 1) + frame.top);
        stemEnd = head + s + s / 2;
    }
    if (durationKind > kLongestWithoutStem) m_attachedDC->Rectangle(left, head, left + m, stemEnd);

    // Head, flag and dots are drawn for half the staff space, while the distances around them are
    // still reckoned from the full one.
    SelectFontScaleFor(s / 2);
    if (durationKind > kQuarterNote) DrawFlag(left, stemEnd, durationKind - kQuarterNote, !above);
    if (durationKind >= kHalfNote) DrawNoteHead(left, head, 0, above, durationKind == kHalfNote, m);
    else DrawLongNoteHead(left, head, durationKind, above);
    for (int i = 0; i < dots; ++i) {
        // The dots are 3/8 of s apart. With s = 16 they stand 3 and 9 pixels past the stem's right
        // edge above the staff, and 12 and 18 pixels past it below.
        const int dotX = above ? left + m + s * (i + 1) * 3 / 8 - s * 3 / 16 : left + m + s * (i + 1) * 3 / 8 + s * 5 / 12;
        DrawDot(dotX, above ? head + (s + 5) / 6 : head - s / 6);
    }
}

void CScoreDrawer::DrawTabRest(int x, int durationKind, int dots, bool above)
{
    const tagStaffFrame& frame = CurrentStaffFrame();
    const int s = GetStaffSpace();
    // The row lies between the head and the stem end that DrawTabStem uses: with s = 10, top = 100
    // and six lines it is 85 above the staff and 165 below.
    const int row = above ? frame.top - s / 2 - s
                          : device_limit::Clamp(s / 2 + s * ((static_cast<int64_t>(frame.topLinePosition) - frame.bottomLinePosition) / 2 + 1) +
                                                frame.top);
    SelectFontScaleFor(s / 2);
    const int left = XToPixels(x) + s / 2;
    DrawRest(left, row, durationKind);
    for (int i = 0; i < dots; ++i) DrawDot(left + s * (i + 2) * 3 / 8, row);
}

void CScoreDrawer::DrawTabNumberAt(int x, int position, int fret)
{
    SelectStaffFontScale();
    const int px = XToPixels(x), py = StaffPositionToY(position);
    // Knock the staff line out behind the number first.
    PushColor(m_palette[PALETTE_PAGE_BACKGROUND]);
    // The first pass draws the number in the page colour, widened by the thin line's width plus
    // one pixel. The pop then brings back the caller's colour for the number itself, so the two
    // passes cannot change places.
    DrawTabNumber(px, py, fret, 1 + StrokeWidth(kThinLineUnits));
    PopElementColor(1);
    DrawTabNumber(px, py, fret, 0);
}

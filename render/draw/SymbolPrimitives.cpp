// The primitives of the drawing context that draw single symbols and words of a measure: clefs, key
// and time signatures, dynamics, tempo words and marks, expressions, breath, pedal and rehearsal
// marks, jump instructions, free texts, lyrics with their extension lines, and arpeggios.
#include "render/draw/ScoreDrawer.h"
#include "render/draw/GuitarChordChunkDrawer.h"
#include "render/draw/DeviceLimit.h"
#include "render/draw/TextDataDrawer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A staff position in the form StaffPositionToY takes, used as the row of a time signature inside
// the staff.
constexpr int kSymbolMiddleLine = 0x8004;
constexpr int kLyricStyle = 1;
constexpr int kFontSmallEight = 2;  // the "8" of an octave clef
constexpr int kFontJumpWords = 10;
constexpr int kNaturalFlags = 0x08;

// Rows and columns are added up in double or int64_t and narrowed here as the last step, so a far
// position plus its offsets cannot overflow an int on the way.
int ClampRow(double v) { return device_limit::Clamp(v); }

int ClampRow(int64_t v) { return device_limit::Clamp(v); }

// A block of one line in the lyric style.
tagTextLines LyricLine(const CString& text)
{
    // The style index decides the font: CTextDataDrawer looks it up in the score's styles and
    // falls back to its default when the table has no such entry.
    tagTextLines block;
    block.lines.push_back(text);
    block.style = kLyricStyle;
    return block;
}

}  // namespace

// ---- symbols and words at a fine position

void CScoreDrawer::DrawDynamicsAt(int x, int fine, int kind)
{
    // The staff's font scale is set before the primitive draws. The calls below keep this order;
    // only metronome marks and time signatures above the staff pick a smaller scale.
    SelectStaffFontScale();
    DrawDynamics(XToPixels(x), FinePositionToY(fine), kind);
}

void CScoreDrawer::DrawDynamicsTextAt(int x, int fine, const CString& text)
{
    SelectStaffFontScale();
    DrawDynamicsText(XToPixels(x), FinePositionToY(fine), text);
}

void CScoreDrawer::DrawTempoWordAt(int x, int fine, int kind)
{
    SelectStaffFontScale();
    DrawTempoWord(XToPixels(x), FinePositionToY(fine), kind);
}

void CScoreDrawer::DrawTempoTextAt(int x, int fine, const CString& text)
{
    SelectStaffFontScale();
    DrawTempoText(XToPixels(x), FinePositionToY(fine), text);
}

void CScoreDrawer::DrawExpressionTextAt(int x, int fine, const CString& text)
{
    SelectStaffFontScale();
    DrawExpressionText(XToPixels(x), FinePositionToY(fine), text);
}

void CScoreDrawer::DrawBreathMarkAt(int x, int fine)
{
    SelectStaffFontScale();
    DrawBreathMark(XToPixels(x), FinePositionToY(fine));
}

void CScoreDrawer::DrawPedalMarkAt(int x, int fine, int kind)
{
    SelectStaffFontScale();
    DrawPedalMark(XToPixels(x), FinePositionToY(fine), kind);
}

void CScoreDrawer::DrawRehearsalMarkAt(int x, int fine, int kind)
{
    SelectStaffFontScale();
    DrawRehearsalMark(XToPixels(x), FinePositionToY(fine), kind, m_overlapNotes);
}

void CScoreDrawer::DrawMetronomeMarkAt(int x, int fine, int durationKind, int dots, int bpm)
{
    // Three quarters of the staff space, multiplied before dividing so that integer division keeps
    // the value: a space of 10 gives 30 / 4 = 7.
    SelectFontScale(m_attachedDC, 3 * GetStaffSpace() / 4, m_textStaffSpaceValue, m_zoomPercent);
    DrawMetronomeMark(XToPixels(x), FinePositionToY(fine), durationKind, dots, bpm);
}

// ---- clefs and signatures

void CScoreDrawer::DrawClefAt(int kind, int x, int position, bool small)
{
    SelectStaffFontScale();
    const int b = StaffPositionToY(position);
    const int h = XToPixels(x);
    const int s = GetStaffSpace();
    // The unit for placing the "8". Small clefs shrink it in their own case, so the digit moves
    // closer along with the smaller sign.
    int e = s;
    int clef = kind;
    CPoint eight;
    switch (kind) {
    case 6:
        // Kinds 6 to 9 are clef 1 or 2 with an added "8". With a space of 8 the digit of kind 6
        // lands at h + 4, b - 24, or at h + 2, b - 12 when small.
        clef = 1;
        if (small) e = s / 2;
        eight = CPoint(h + e / 2, b - 3 * e);
        break;
    case 7:
        clef = 1;
        if (small) e = 3 * s / 4;
        eight = CPoint(h + e / 2 + 2 * e, b + e / 2 + 2 * e);
        break;
    case 8:
        clef = 2;
        if (small) e = 3 * s / 4;
        eight = CPoint(h + e / 2, b - e);
        break;
    case 9:
        clef = 2;
        if (small) e = 3 * s / 4;
        eight = CPoint(h + 2 * e, b + 3 * e);
        break;
    default:
        break;
    }
    // The two differ only when a case above remapped the kind, which is also the only time the
    // digit's point has been set.
    if (clef != kind) DrawTextCentered(eight.x, eight.y, kFontSmallEight, CString("8"));
    DrawClef(clef, small, h, b);
}

void CScoreDrawer::DrawHaloTextAt(int x, int position, const CString& text)
{
    SelectStaffFontScale();
    const int px = XToPixels(x), y = StaffPositionToY(position);
    // The halo knocks the staff lines out behind the letters.
    PushColor(ElementColor(-1, DRAW_PAGE_BACKGROUND, 0));
    // Drawn first in the background colour with a widened outline. The push must be undone before
    // the second pass, which puts the plain letters on top in the colour that was in force.
    DrawHaloText(px, y, text, 1 + ToPixels(91));
    PopElementColor(1);
    DrawHaloText(px, y, text, 0);
}

void CScoreDrawer::DrawTimeSignatureAt(int x, int numerator, int denominator, bool above)
{
    int row;
    if (above) {
        const int s = GetStaffSpace();
        SelectFontScale(m_attachedDC, s / 2, m_textStaffSpaceValue, m_zoomPercent);
        // One and a half staff spaces above the frame's top: with a space of 8 and a top of 100
        // the row is 100 - 4 - 8 = 88.
        row = CurrentStaffFrame().top - s / 2 - s;
    } else {
        SelectStaffFontScale();
        row = StaffPositionToY(kSymbolMiddleLine);
    }
    DrawTimeSignature(XToPixels(x), row, numerator, denominator);
}

void CScoreDrawer::DrawKeySignatureAt(int x, int keyFlags, const std::vector<int>& naturalPositions,
                                      const std::vector<int>& accidentalPositions)
{
    SelectStaffFontScale();
    const int s = GetStaffSpace();
    // Naturals and accidentals share this running column, so the new signature starts right after
    // the cancelled one. With x at pixel 100 and a space of 8, two naturals stand at 104 and 112
    // and the first accidental at 120.
    int64_t column = static_cast<int64_t>(XToPixels(x)) + s / 2;
    for (const int p : naturalPositions) {
        DrawAccidental(ClampRow(column), StaffPositionToY(p), kNaturalFlags, false);
        column += s;
    }
    for (const int p : accidentalPositions) {
        DrawAccidental(ClampRow(column), StaffPositionToY(p), keyFlags, false);
        column += s;
    }
}

// ---- jumps, chords and texts

void CScoreDrawer::DrawJumpAt(int x, int fine, int kind)
{
    SelectStaffFontScale();
    const int e = XToPixels(x);
    const int b = FinePositionToY(fine);
    // Right-aligned words end one staff space past x, while the signs and the centred "D.C." and
    // "D.S." use x itself.
    const int right = ClampRow(static_cast<int64_t>(e) + GetStaffSpace());
    switch (kind) {
    case 1: DrawTextRight(right, b, kFontJumpWords, CString("d.c. al coda")); break;
    case 2: DrawTextRight(right, b, kFontJumpWords, CString("d.s. al coda")); break;
    case 3: DrawTextRight(right, b, kFontJumpWords, CString("d.c. al fine")); break;
    case 4: DrawTextRight(right, b, kFontJumpWords, CString("d.c. al segno")); break;
    case 5: DrawTextRight(right, b, kFontJumpWords, CString("Fine")); break;
    case 6: DrawSegnoSign(e, b); break;
    case 7: DrawTextRight(right, b, kFontJumpWords, CString("d.s. al fine")); break;
    case 8: DrawCodaSign(e, b); break;
    case 9: DrawToCoda(e, b); break;
    case 11: DrawTextCentered(e, b, kFontJumpWords, CString("D.C.")); break;
    case 12: DrawTextCentered(e, b, kFontJumpWords, CString("D.S.")); break;
    default: break;  // kind 10 and unknown kinds draw nothing
    }
}

int CScoreDrawer::DrawGuitarChordAt(int x, int fine, int size, CGuitarChordChunkDrawer* chord, int flags, int display)
{
    SelectStaffFontScale();
    // These checks come before the device context is read below. The result is 0 on both paths, so
    // it does not tell whether a chord was drawn.
    if (!chord || !m_attachedDC || display < 0 || display > 2) return 0;
    // Passed for both colours, so the chord follows the text colour currently set on the device.
    const COLORREF color = m_attachedDC->GetTextColor();
    chord->Draw(m_attachedDC, this, XToPixels(x), FinePositionToY(fine), size, m_zoomPercent, nullptr, nullptr, color, color,
                static_cast<DWORD>(flags), display);
    return 0;
}

void CScoreDrawer::DrawTextBlockAt(int x, int fine, const tagTextLines& block)
{
    // The drawer keeps a pointer to the block and brings its own zoomed font, so no staff font
    // scale is selected here.
    CTextDataDrawer drawer(m_attachedDC, &block, m_textStyles, m_zoomPercent, false);
    drawer.DrawLines(XToPixels(x), FinePositionToY(fine));
}

// ---- lyrics

int CScoreDrawer::GetLyricRow(int fine, int verse, int raise)
{
    // The height depends on the number of lines and not on their text, so one empty line is enough
    // to get the line height of the lyric font.
    const tagTextLines empty = LyricLine(CString());
    const CTextDataDrawer drawer(m_attachedDC, &empty, m_textStyles, m_zoomPercent, true);
    const int64_t h = drawer.GetHeight();
    // The raise counts in eighths of a line and each verse moves down a full line. With a line of
    // 16, raise 2 and verse 1, a base row of 100 becomes 100 - 4 + 16 = 112.
    const int64_t raised = raise * h / 8;
    const int64_t down = verse * h;
    return ClampRow(FinePositionToYExact(fine) - static_cast<double>(raised) + static_cast<double>(down));
}

void CScoreDrawer::DrawLyricAt(int x, int fine, int verse, int raise, const CString& syllable)
{
    const int row = GetLyricRow(fine, verse, raise);
    // Must outlive the drawer, which only points to it.
    const tagTextLines block = LyricLine(syllable);
    CTextDataDrawer drawer(m_attachedDC, &block, m_textStyles, m_zoomPercent, true);
    PushTextColor(m_monochrome ? 0 : TextStyleColor(kLyricStyle));
    drawer.DrawLines(XToPixels(x), row);
    PopTextColors(1);
}

void CScoreDrawer::DrawLyricExtension(int x1, int x2, int fine, int verse, int raise, const CString& filler)
{
    const int l = XToPixels(x1), m = XToPixels(x2);
    // A reversed span draws nothing; a span of zero length still gets one filler.
    if (m < l) return;
    const int row = GetLyricRow(fine, verse, raise);
    const tagTextLines one = LyricLine(filler);
    int width;
    {
        CTextDataDrawer measure(m_attachedDC, &one, m_textStyles, m_zoomPercent, true);
        // Sums the character widths of a single filler. The inner scope ends this drawer, and its
        // font, before the line is drawn.
        width = measure.GetLineEndX(0);
    }
    if (width <= 0) return;  // an empty filler (or no device to measure on) has nothing to repeat
    // The loop appends n + 1 copies, enough to reach x2 even when the width does not divide
    // evenly: a span of 100 with a filler of 30 gives n = 3 and four copies, 120 wide.
    const int64_t n = (static_cast<int64_t>(m) - l) / width;
    CString repeated;
    for (int64_t i = 0; i <= n; ++i) repeated += filler;
    const tagTextLines line = LyricLine(repeated);
    // Left-aligned, unlike the centred syllables, because the line has to begin exactly at x1.
    CTextDataDrawer drawer(m_attachedDC, &line, m_textStyles, m_zoomPercent, false);
    PushTextColor(m_monochrome ? 0 : TextStyleColor(kLyricStyle));
    drawer.DrawLines(l, row);
    PopTextColors(1);
}

// ---- arpeggio

void CScoreDrawer::DrawArpeggioAt(int x, const CLineStaff* topStaff, int topFine, const CLineStaff* bottomStaff,
                                  int bottomFine, int kind)
{
    // An end on a staff this drawer does not hold has no row: draw nothing rather than on another staff.
    if (!RegisteredFrame(topStaff) || !RegisteredFrame(bottomStaff)) return;
    // FinePositionToY works on the current staff, so both ends need a staff switch. These three
    // members are put back at the end to leave the caller's staff current.
    const int page = m_currentPageFrame, staff = m_currentStaffFrame;
    const CLineStaff* current = m_currentLineStaff;
    const int column = XToPixels(x);

    SetCurrentLineStaff(topStaff);
    const int y1 = FinePositionToY(topFine);
    // Chosen while the top staff is current, so the arpeggio takes its size from that staff even
    // when the bottom one differs.
    SelectStaffFontScale();
    SetCurrentLineStaff(bottomStaff);
    const int y2 = FinePositionToY(bottomFine);
    DrawArpeggio(column, y1, y2, kind != 0);

    m_currentPageFrame = page;
    m_currentStaffFrame = staff;
    m_currentLineStaff = current;
}

const tagStaffFrame* CScoreDrawer::RegisteredFrame(const CLineStaff* lineStaff) const
{
    // The map stores a page and staff index rather than a pointer, so both are checked against the
    // present frames. The result points into those vectors and holds only until they change.
    const auto it = m_lineStaffMap.find(lineStaff);
    if (it == m_lineStaffMap.end()) return nullptr;
    const auto [page, staff] = it->second;
    if (page < 0 || page >= static_cast<int>(m_pageFrames.size())) return nullptr;
    const auto& frames = m_pageFrames[static_cast<size_t>(page)].staffFrames;
    if (staff < 0 || staff >= static_cast<int>(frames.size())) return nullptr;
    return &frames[static_cast<size_t>(staff)];
}

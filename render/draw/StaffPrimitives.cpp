// The primitives of the drawing context that draw what is not an element of a voice: staff lines and
// measure backgrounds, barlines with their joins and repeat dots, ending brackets, measure numbers
// and multi-measure rests, the braces, brackets and part names of a line, and the page itself with
// its shadow, margins, number, title, composer and scanned image.
#include "render/draw/ScoreDrawer.h"
#include "render/draw/DeviceLimit.h"
#include "render/draw/TextDataDrawer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int kThin = 91;         // score units: staff lines, thin barlines, ending lines
constexpr int kGap = 182;         // between the lines of a barline
constexpr int kThick = 274;       // thick barlines and brackets
constexpr int kBraceWidth = 1524;
constexpr int kBracketHookSpace = 914;
constexpr int kPageNumberSpace = 1000;
constexpr int kMiddleLine = 0x8004;
// Five staff positions above kMiddleLine. Staff lines are two positions apart, so this falls in a
// space rather than on a line.
constexpr int kMultiRestNumberLine = 0x8009;
constexpr int kFontMultiRestNumber = 7;
constexpr int kFontMeasureNumber = 4;
constexpr int kFontEndingLabel = 5;
constexpr int kFontPageNumber = 12;
constexpr int kTitleStyle = 2;
constexpr int kComposerStyle = 3;
constexpr int kPartNameStyle = 4;
constexpr int kPageInset = 10;  // pixels between the page edge and the staff shading
constexpr COLORREF kShadowColor = 0x888888;
constexpr COLORREF kTransparentWhite = 0xFFFFFF;

// Takes 64 bits so that callers can form sums and products without overflow and narrow them here,
// as the last step.
int Clamp(int64_t v) { return device_limit::Clamp(v); }

// The text drawers below receive the block by address, so callers keep it in a local declared
// before the drawer, which makes it outlive the drawer.
tagTextLines OneLine(const CString& text, int style)
{
    tagTextLines block;
    block.lines.push_back(text);
    block.style = style;
    return block;
}

CString Number(int n)
{
    CString s;
    s.Format("%i", n);
    return s;
}

// Stroke widths in pixels at the drawer's zoom, all truncated.
struct BarlineWidths {
    // The half widths place strokes around the barline's x, and dotGap separates the repeat dots
    // from the nearest thin stroke.
    int thin, thick, gap, dotGap, halfThin, halfGap, halfThick;
};

// The minimums keep strokes and gaps visible at small zooms: when the scaled values are all 0, the
// result is 1, 3, 1, 2, 1, 1, 2 in field order. The halves round up from the scaled values, not
// the raised ones, so 3, 9 and 6 pixels for thin, thick and gap give halves of 2, 5 and 3.
BarlineWidths WidthsAt(const CScoreDrawer& d)
{
    const int thin = d.ToPixels(kThin), gap = d.ToPixels(kGap), thick = d.ToPixels(kThick);
    return {std::max(1, thin),
            std::max(3, thick),
            std::max(1, gap),
            std::max(2, gap),
            std::max(1, (1 + thin) / 2),
            std::max(1, (1 + gap) / 2),
            std::max(2, (1 + thick) / 2)};
}

}  // namespace

int CScoreDrawer::BottomLineRow(const tagStaffFrame& f)
{
    return Clamp((static_cast<int64_t>(f.topLinePosition) - f.bottomLinePosition) * f.staffSpace / 2 + f.top);
}

// ---- staff lines and measure marks

void CScoreDrawer::DrawStaffLines(int lineCount, int firstLinePosition, unsigned hiddenLines, int width,
                                  bool repeatLast, bool selected, bool error, bool background)
{
    if (!m_attachedDC) return;
    const tagStaffFrame& f = CurrentStaffFrame();
    const int left = ToPixels(m_xOrigin);
    const int right = Clamp(static_cast<int64_t>(left) + ToPixels(width));

    // The background: selection first, then a rhythmic error (on screen only), else the page.
    const bool showError = error && !m_monochrome && !m_paperRendering;
    const COLORREF fill = selected    ? m_palette[PALETTE_SELECTED_MEASURE]
                          : showError ? m_palette[PALETTE_ERROR]
                                      : m_palette[PALETTE_PAGE_BACKGROUND];
    // The fill precedes the lines, which would otherwise be covered. A selection or a shown error
    // fills even when the caller asked for no background; with none of the three, what is already
    // on the DC stays.
    if (selected || showError || background) {
        PushColor(fill);
        m_attachedDC->Rectangle(left, f.top, right, BottomLineRow(f));
        PopElementColor(1);
    }

    // Uses the same thin width as the barlines, so that DrawBarRect can meet the outer edges of
    // the staff lines.
    const int t = WidthsAt(*this).thin;
    for (int i = 0; i < lineCount; ++i) {
        // Bit i hides line i, counted upward from firstLinePosition. The test on 32 guards the
        // shift, which is undefined for larger counts, so lines from index 32 on cannot be hidden.
        if (i < 32 && (hiddenLines >> i) & 1u) continue;
        // Half the thickness is taken off so that the stroke is centred on its staff position.
        const int y = StaffPositionToY(firstLinePosition + 2 * i) - t / 2;
        // One pixel past the measure, so that neighbouring measures join.
        m_attachedDC->Rectangle(left, y, right + 1, y + t);
    }

    if (repeatLast) {
        SelectStaffFontScale();
        DrawRepeatMeasureSign(ToPixels(static_cast<double>(width / 2) + m_xOrigin), StaffPositionToY(kMiddleLine));
    }
}

void CScoreDrawer::DrawMultiRestAt(int x, int count)
{
    SelectStaffFontScale();
    // Sign and number share this centre, and the number sits at a fixed position above the sign,
    // whatever its digits.
    const int px = XToPixels(x);
    DrawMultiRestSign(px, StaffPositionToY(kMiddleLine));
    DrawTextCentered(px, StaffPositionToY(kMultiRestNumberLine), kFontMultiRestNumber, Number(count));
}

void CScoreDrawer::DrawMeasureNumber(int number)
{
    // Numbers below 1 mean that nothing is shown.
    if (number < 1) return;
    SelectStaffFontScale();
    const tagStaffFrame& f = CurrentStaffFrame();
    // The row is half a staff space above the top line: with top 100 and a space of 10 it is 95.
    // The number is centred on the left edge of the measure.
    DrawTextCentered(ToPixels(m_xOrigin), Clamp((2 * static_cast<int64_t>(f.top) - f.staffSpace) / 2),
                     kFontMeasureNumber, Number(number));
}

// ---- barlines

void CScoreDrawer::DrawBarline(int kind, bool through, bool lineEnd)
{
    const int x = ToPixels(m_xOrigin);
    const BarlineWidths w = WidthsAt(*this);
    // A barline drawn through the staves is a single thin stroke, whatever its kind. This runs
    // first, so the line-end choices below leave it unchanged.
    if (through && kind >= 2 && kind <= 8) kind = 1;
    // At the end of a line the part that opens a repeat is dropped: 4 becomes a plain barline, 6
    // keeps its closing half, and 7 and 8 leave a double and a thin-thick barline.
    if (lineEnd) {
        if (kind == 4) kind = 1;
        else if (kind == 6) kind = 5;
        else if (kind == 7) kind = 2;
        else if (kind == 8) kind = 3;
    } else if (kind == 7 || kind == 8) {
        kind = 4;  // the start repeat opening the next line
    }
    // With x = 100 and widths of thin 3, thick 9, gap 6, dotGap 6 and halfThick 5, the thick
    // stroke starts at 95, the thin ones at 111 and 86, and the dots lie at 126 and 74.
    const int thickAt = x - w.halfThick;
    const int thinRight = x + w.halfThick + w.gap;
    const int thinLeft = x - w.halfThick - w.thin - w.gap;
    const int dotsRight = x + 2 * w.gap + w.dotGap + w.halfThick + w.thin;
    const int dotsLeft = x - 2 * w.gap - w.dotGap - w.halfThick - w.thin;
    switch (kind) {
    case 1:
        DrawBarlineStrokes(x, w.thin, through);
        break;
    case 2:
        // The pair straddles x. With thin 3, gap 6, halfThin 2 and halfGap 3, an x of 100 gives
        // strokes starting at 95 and 103.
        DrawBarlineStrokes(x - w.halfThin - w.halfGap, w.thin, through);
        DrawBarlineStrokes(x + w.gap - w.halfGap, w.thin, through);
        break;
    case 3:
        DrawBarlineStrokes(thickAt, w.thick, through);
        DrawBarlineStrokes(thinLeft, w.thin, through);
        break;
    case 4:
        DrawBarlineStrokes(thickAt, w.thick, through);
        DrawBarlineStrokes(thinRight, w.thin, through);
        DrawRepeatDots(dotsRight);
        break;
    case 5:
        DrawBarlineStrokes(thickAt, w.thick, through);
        DrawBarlineStrokes(thinLeft, w.thin, through);
        DrawRepeatDots(dotsLeft);
        break;
    case 6:
        DrawBarlineStrokes(thickAt, w.thick, through);
        DrawBarlineStrokes(thinRight, w.thin, through);
        DrawBarlineStrokes(thinLeft, w.thin, through);
        DrawRepeatDots(dotsRight);
        DrawRepeatDots(dotsLeft);
        break;
    default:
        break;  // no barline
    }
}

// Draws one stroke of a barline on the staves of the line, starting from m_currentStaffFrame,
// which must therefore be the line's first staff. An index out of range draws nothing, and the
// width is returned in either case.
int CScoreDrawer::DrawBarlineStrokes(int x, int width, bool through)
{
    if (m_currentPageFrame < 0 || m_currentPageFrame >= static_cast<int>(m_pageFrames.size())) return width;
    const auto& frames = m_pageFrames[static_cast<size_t>(m_currentPageFrame)].staffFrames;
    const int i0 = m_currentStaffFrame;
    if (i0 < 0 || i0 >= static_cast<int>(frames.size())) return width;
    const auto frame = [&](int i) -> const tagStaffFrame& { return frames[static_cast<size_t>(i0 + i)]; };
    // The count stored in the frame is limited to the frames that exist, so a short list is not
    // read past its end.
    const int n = std::min(frame(0).stavesInLine, static_cast<int>(frames.size()) - i0);
    // Staves can be hidden along part of a line, so visibility is asked for the barline's distance
    // from the line's start.
    const int d = m_xOrigin - frame(0).xOrigin;  // the barline's place on the line
    for (int i = 0; i < n; ++i) {
        if (frame(i).IsHiddenAt(d)) continue;
        int span = 0;
        // Each staff draws its own piece and, when joined, extends it upward; the first staff has
        // nothing above to reach.
        if (i > 0 && (through || (frame(i).flags & STAFF_FRAME_JOINS_ABOVE))) {
            // Up to the nearest visible staff above, over hidden ones while they let the join pass.
            for (int j = i - 1; j >= 0; --j) {
                if (!frame(j).IsHiddenAt(d)) {
                    span = i - j;
                    break;
                }
                // With the middle one of three staves hidden, the lowest passes over it and gets a
                // span of 2. If no visible staff is found, or a staff on the way lacks the join
                // flag while through is false, span stays 0 and the stroke covers its own staff.
                if (j == 0 || (!through && !(frame(j - 1).flags & STAFF_FRAME_JOINS_BELOW))) break;
            }
        }
        DrawBarRect(i0 + i, x, width, span);
    }
    return width;
}

// span counts the frames the stroke reaches upward, 0 meaning the staff alone. A negative span, or
// one that leads above the first frame, draws nothing.
void CScoreDrawer::DrawBarRect(int staffFrame, int x, int width, int span)
{
    if (!m_attachedDC) return;
    if (m_currentPageFrame < 0 || m_currentPageFrame >= static_cast<int>(m_pageFrames.size())) return;
    const auto& frames = m_pageFrames[static_cast<size_t>(m_currentPageFrame)].staffFrames;
    const int upper = staffFrame - span;
    if (staffFrame < 0 || staffFrame >= static_cast<int>(frames.size()) || upper < 0 || upper > staffFrame) return;
    // The staff lines are centred on their rows, so the stroke extends by half a line's thickness
    // at both ends to finish flush with them.
    const int t = WidthsAt(*this).thin;
    m_attachedDC->Rectangle(x, frames[static_cast<size_t>(upper)].top - t / 2, Clamp(static_cast<int64_t>(x) + width),
                            BottomLineRow(frames[static_cast<size_t>(staffFrame)]) + t / 2);
}

int CScoreDrawer::DrawRepeatDots(int x)
{
    SelectStaffFontScale();
    if (m_currentPageFrame < 0 || m_currentPageFrame >= static_cast<int>(m_pageFrames.size())) return 0;
    const auto& frames = m_pageFrames[static_cast<size_t>(m_currentPageFrame)].staffFrames;
    const int i0 = m_currentStaffFrame;
    if (i0 < 0 || i0 >= static_cast<int>(frames.size())) return 0;
    const int n = std::min(frames[static_cast<size_t>(i0)].stavesInLine, static_cast<int>(frames.size()) - i0);
    const int d = m_xOrigin - frames[static_cast<size_t>(i0)].xOrigin;
    for (int i = i0; i < i0 + n; ++i) {
        const tagStaffFrame& f = frames[static_cast<size_t>(i)];
        if (f.IsHiddenAt(d)) continue;
        // The dots lie one and a half and two and a half staff spaces below the top line. With top
        // 100 and a space of 10 they are at rows 115 and 125, on either side of row 120.
        for (int j = 1; j <= 2; ++j) DrawDot(x, f.top + j * f.staffSpace + f.staffSpace / 2);
    }
    return 0;
}

// ---- endings

void CScoreDrawer::DrawVoltas(bool atLineStart, bool atLineEnd, int endings, bool closes)
{
    const int x = ToPixels(m_xOrigin);
    const BarlineWidths w = WidthsAt(*this);
    // An ending that begins at the barline closing a line is left out there, and one that closes
    // at a line's opening barline is left out too.
    if (endings != 0 && !atLineEnd) DrawVoltaStart(x, endings, w.thin);
    // The closing stroke is moved left by one gap, which keeps it apart from an ending that starts
    // at the same barline.
    if (closes && !atLineStart) DrawVoltaEnd(x - w.gap, w.thin);
}

void CScoreDrawer::DrawVoltaStart(int x, int endings, int lineWidth)
{
    SelectStaffFontScale();
    const tagStaffFrame& f = CurrentStaffFrame();
    const int s = f.staffSpace;
    CString label;
    // Bit 0 stands for ending 1, so a mask of 3 gives " 1. 2.". The leading blank keeps the label
    // off the vertical stroke. The cast to unsigned makes the shift well defined for bit 31 as
    // well.
    for (int bit = 0; bit < 32; ++bit)
        if ((static_cast<unsigned>(endings) >> bit) & 1u) label.AppendFormat(" %i.", bit + 1);
    DrawTextLeft(x, f.top - 2 * s, kFontEndingLabel, label);
    if (!m_attachedDC) return;
    // The vertical stroke runs from 4.25 to 0.25 staff spaces above the top line. With top 200 and
    // s = 8 that is row 166 to row 198.
    const int low = Clamp((4 * static_cast<int64_t>(f.top) - s) / 4);
    const int high = Clamp((4 * static_cast<int64_t>(f.top) - 17 * static_cast<int64_t>(s)) / 4);
    m_attachedDC->Rectangle(x, high, x + lineWidth, low);
    m_attachedDC->Rectangle(x, high, x + 4 * s, high + lineWidth);
}

void CScoreDrawer::DrawVoltaEnd(int x, int lineWidth)
{
    if (!m_attachedDC) return;
    const tagStaffFrame& f = CurrentStaffFrame();
    const int s = f.staffSpace;
    const int low = Clamp((4 * static_cast<int64_t>(f.top) - s) / 4);
    const int high = Clamp((4 * static_cast<int64_t>(f.top) - 17 * static_cast<int64_t>(s)) / 4);
    m_attachedDC->Rectangle(x, high, x + lineWidth, low);
    // The horizontal stroke reaches two spaces back to the left and shares its right edge with the
    // vertical one. Its row matches that of DrawVoltaStart, so the two must change together.
    m_attachedDC->Rectangle(x + lineWidth - 2 * s, high, x + lineWidth, high + lineWidth);
}

// ---- line headers

void CScoreDrawer::DrawSystemBrace(const CLineStaff* first, const CLineStaff* last, bool inner)
{
    const tagStaffFrame* top = RegisteredFrame(first);
    const tagStaffFrame* bottom = RegisteredFrame(last);
    if (!top || !bottom) return;
    SetCurrentLineStaff(first);
    int x = ToPixels(top->xOrigin);
    SetCurrentLineStaff(last);
    // DrawBracket fills the columns from x - 3b to x - 2b, b being the thick width, so a brace
    // ending at x - 4b leaves one b between them. With x = 100 and b = 3 the bracket starts at 91
    // and the brace ends at 88.
    if (inner) x -= 4 * std::max(1, ToPixels(kThick));  // a brace inside a bracket
    DrawBrace(x, top->top, BottomLineRow(*bottom));
}

void CScoreDrawer::DrawBrace(int x, int top, int bottom)
{
    if (!m_attachedDC) return;
    LOGFONT lf = LOGFONT();
    // A negative height asks GDI for a character height rather than a cell height. The factor 10/9
    // makes the font taller than the span to be covered: 90 rows ask for 100.
    lf.lfHeight = -MulDiv(bottom - top, 10, 9);
    lf.lfWidth = ToPixels(kBraceWidth);
    lf.lfCharSet = DEFAULT_CHARSET;
    // The structure was zeroed and one character is held back, so the face name stays terminated.
    std::strncpy(lf.lfFaceName, "Times New Roman", LF_FACESIZE - 1);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* previous = m_attachedDC->SelectObject(&font);
    const int bkMode = m_attachedDC->SetBkMode(TRANSPARENT);
    // Right alignment makes x the right edge of the brace, so the glyph extends away from the
    // staves.
    const UINT align = m_attachedDC->SetTextAlign(TA_BASELINE | TA_RIGHT);
    // The glyph's origin row puts its top on the top row.
    GLYPHMETRICS gm;
    // Measured while the font is selected, since the metrics are those of the DC's current font.
    // The origin gives the height of the glyph's top above the baseline; if the call fails, the
    // baseline itself goes on the top row.
    const int originY = GetGlyphMetrics(m_attachedDC, '{', &gm) ? gm.gmptGlyphOrigin.y : 0;
    m_attachedDC->TextOut(x, top + originY, CString("{"));
    m_attachedDC->SetTextAlign(align);
    m_attachedDC->SetBkMode(bkMode);
    // The old font has to be back in the DC before the new one is deleted, as GDI objects must not
    // be deleted while selected.
    m_attachedDC->SelectObject(previous);
    font.DeleteObject();
}

void CScoreDrawer::DrawSystemBracket(const CLineStaff* first, const CLineStaff* last)
{
    const tagStaffFrame* top = RegisteredFrame(first);
    const tagStaffFrame* bottom = RegisteredFrame(last);
    if (!top || !bottom) return;
    SetCurrentLineStaff(first);
    const int x = ToPixels(top->xOrigin);
    SetCurrentLineStaff(last);
    DrawBracket(x, top->top, BottomLineRow(*bottom));
}

// The bar is one thick width wide and ends two widths left of x. Both hooks start at its left
// edge, so a change of the offset has to be made in all three calls and in the brace offset of
// DrawSystemBrace.
void CScoreDrawer::DrawBracket(int x, int top, int bottom)
{
    if (!m_attachedDC) return;
    const int b = std::max(1, ToPixels(kThick));
    PushColor(ElementColor(-1, DRAW_FULL_STRENGTH, 0));
    m_attachedDC->Rectangle(x - 3 * b, top, x - 2 * b, bottom);
    SelectFontScale(m_attachedDC, ToPixels(kBracketHookSpace), m_textStaffSpaceValue, m_zoomPercent);
    DrawBracketHook(true, x - 3 * b, top);
    DrawBracketHook(false, x - 3 * b, bottom);
    PopElementColor(1);
}

void CScoreDrawer::DrawPartName(const CLineStaff* lineStaff, const CString& text, int xOffset, bool small)
{
    // Checked before the staff is made current, because the page frame is then indexed without a
    // further test.
    if (!RegisteredFrame(lineStaff)) return;
    SetCurrentLineStaff(lineStaff);
    const tagStaffFrame& f = CurrentStaffFrame();
    const tagPageFrame& page = m_pageFrames[static_cast<size_t>(m_currentPageFrame)];
    const tagTextLines block = OneLine(text, kPartNameStyle);
    CTextDataDrawer drawer(m_attachedDC, &block, m_textStyles, small ? 0.75 * m_zoomPercent : m_zoomPercent, false);
    const int64_t height = (static_cast<int64_t>(f.topLinePosition) - f.bottomLinePosition) / 2 * f.staffSpace;
    // Centres the text between the staff's outer lines. With top 100, a height of 40 and text 12
    // rows high, the row is 240 / 2 - 6 = 114, so the text is centred on row 120.
    const int row = Clamp((height + 2 * static_cast<int64_t>(f.top)) / 2 - drawer.GetHeight() / 2);
    PushTextColor(TextStyleColor(kPartNameStyle));
    drawer.DrawLines(ToPixels(static_cast<double>(page.left) + xOffset), row);
    PopTextColors(1);
}

void CScoreDrawer::ShadeLineStaves(const CLineStaff* first, const CLineStaff* last)
{
    const tagStaffFrame* top = RegisteredFrame(first);
    const tagStaffFrame* bottom = RegisteredFrame(last);
    if (!top || !bottom || !m_attachedDC) return;
    // at() throws for an unknown key, so the registration test above has to come first.
    const CRect page = GetSystemRect(m_lineStaffMap.at(first).first);
    PushColor(FaintDefaultColor());
    // The shading includes the room reserved above the first staff and below the last, not just
    // their lines.
    m_attachedDC->Rectangle(page.left + kPageInset, top->top - top->spaceAbove, page.right - kPageInset,
                            BottomLineRow(*bottom) + bottom->spaceBelow);
    PopElementColor(1);
}

void CScoreDrawer::DrawStaffSeparators(const CLineStaff* first, const CLineStaff* last)
{
    if (!RegisteredFrame(first) || !RegisteredFrame(last) || !m_attachedDC) return;
    const auto [page, from] = m_lineStaffMap.at(first);
    const auto [lastPage, to] = m_lineStaffMap.at(last);
    // The loop below indexes a single page's frames from one staff to the other, which would be
    // meaningless across two pages.
    if (lastPage != page) return;  // the staves of one line share a page
    const CRect r = GetSystemRect(page);
    PushColor(ElementColor(0, DRAW_HIGHLIGHTED, 0));
    for (int i = from; i <= to; ++i) {
        const tagStaffFrame& f = m_pageFrames[static_cast<size_t>(page)].staffFrames[static_cast<size_t>(i)];
        const int below = BottomLineRow(f) + f.spaceBelow;
        const int above = f.top - f.spaceAbove;
        // Each boundary is two rows thick, centred on the edge of the staff's reserved room. If
        // from is greater than to, the loop draws nothing.
        m_attachedDC->Rectangle(r.left + kPageInset, below - 1, r.right - kPageInset, below + 1);
        m_attachedDC->Rectangle(r.left + kPageInset, above - 1, r.right - kPageInset, above + 1);
    }
    PopElementColor(1);
}

// Gives the upper left corner of the area that ShadeLineStaves fills for this staff. It makes
// lineStaff current as a side effect, and m_currentPageFrame is valid for it only after that call.
CPoint CScoreDrawer::GetLineStaffCorner(const CLineStaff* lineStaff)
{
    SetCurrentLineStaff(lineStaff);
    const tagStaffFrame& f = CurrentStaffFrame();
    return CPoint(GetSystemRect(m_currentPageFrame).left + kPageInset, f.top - f.spaceAbove);
}

// Measures from the top line to the bottom line, without the room above and below. Like
// GetLineStaffCorner, it changes the current line staff.
int CScoreDrawer::GetLineStaffHeight(const CLineStaff* lineStaff)
{
    SetCurrentLineStaff(lineStaff);
    const tagStaffFrame& f = CurrentStaffFrame();
    return Clamp((static_cast<int64_t>(f.topLinePosition) - f.bottomLinePosition) / 2 * f.staffSpace);
}

// ---- pages

void CScoreDrawer::DrawPageFrame(const CScorePage* key, bool imagePage)
{
    const int index = PageFrameOf(key);
    if (index < 0) return;
    // Set before the DC is tested, because DrawPageHeading takes its page from here. Title and
    // composer therefore have to follow the frame of their own page.
    m_currentPageFrame = index;
    if (!m_attachedDC) return;
    const tagPageFrame& p = m_pageFrames[static_cast<size_t>(index)];
    const int left = ToPixels(p.left), top = ToPixels(p.top);
    // The page's width is scaled by itself and added to left, so its size in pixels does not vary
    // with where the page lies.
    const int right = left + ToPixels(static_cast<double>(p.right) - p.left);
    const int bottom = top + ToPixels(static_cast<double>(p.bottom) - p.top);
    PushPen(0, 0, PS_SOLID);
    PushBrush(m_palette[imagePage ? PALETTE_IMAGE_PAGE_BACKGROUND : PALETTE_PAGE_BACKGROUND]);
    m_attachedDC->Rectangle(left, top, right, bottom);
    PopBrushes(1);
    PopPens(1);
    // At least one pixel, so the shadow remains at the smallest zooms.
    const int s = 1 + ToPixels(m_staffUnit);
    PushColor(kShadowColor);
    // Two strips form an L shifted by s. For a page from (0, 0) to (100, 200) and s = 3, the lower
    // strip covers columns 3 to 103 below row 200, and the right one starts at row 3.
    m_attachedDC->Rectangle(left + s, bottom, right + s, bottom + s);
    m_attachedDC->Rectangle(right, top + s, right + s, bottom + s);
    PopElementColor(1);
}

void CScoreDrawer::DrawMargins(const CScorePage* key, int topMargin, int bottomMargin, int leftMargin, int rightMargin)
{
    const int index = PageFrameOf(key);
    if (index < 0 || !m_attachedDC) return;
    const tagPageFrame& p = m_pageFrames[static_cast<size_t>(index)];
    const int left = ToPixels(static_cast<double>(p.left) + leftMargin);
    const int top = ToPixels(static_cast<double>(p.top) + topMargin);
    // Width and height are reduced by both margins before scaling, and the 64-bit sum is clamped
    // to what the device takes.
    const int right = Clamp(static_cast<int64_t>(left) + ToPixels(static_cast<double>(p.right) - p.left - leftMargin - rightMargin));
    const int bottom = Clamp(static_cast<int64_t>(top) + ToPixels(static_cast<double>(p.bottom) - p.top - topMargin - bottomMargin));
    PushColor(m_palette[PALETTE_MARGINS]);
    m_attachedDC->MoveTo(left, top);
    m_attachedDC->LineTo(right, top);
    m_attachedDC->LineTo(right, bottom);
    m_attachedDC->LineTo(left, bottom);
    // Returns to the first corner to close the outline; LineTo leaves out its end pixel, which the
    // first side has already drawn.
    m_attachedDC->LineTo(left, top);
    PopElementColor(1);
}

void CScoreDrawer::DrawPageNumber(const CScorePage* key, bool atTop, int distance, int leftInset, int rightInset,
                                  int align, int number)
{
    const int index = PageFrameOf(key);
    if (index < 0 || !m_attachedDC) return;
    const tagPageFrame& p = m_pageFrames[static_cast<size_t>(index)];
    const int x0 = ToPixels(static_cast<double>(p.left) + leftInset);
    const int x1 = Clamp(static_cast<int64_t>(x0) +
                         ToPixels(static_cast<double>(p.right) - leftInset - rightInset - p.left));
    // distance is measured inward from the chosen edge of the page, so a larger value moves the
    // number toward the middle in both cases.
    const int row = atTop ? ToPixels(static_cast<double>(p.top) + distance) : ToPixels(static_cast<double>(p.bottom) - distance);
    PushColor(m_defaultColor);
    const int space = ToPixels(kPageNumberSpace);
    SelectFontScale(m_attachedDC, space, space, m_zoomPercent);
    const CString text = Number(number);
    // The sign of align selects the side: negative for the left inset, positive for the right one,
    // 0 for the middle between the two insets, which need not be the middle of the page.
    if (align < 0) DrawTextLeft(x0, row, kFontPageNumber, text);
    else if (align > 0) DrawTextRight(x1, row, kFontPageNumber, text);
    else DrawTextCentered(Clamp((static_cast<int64_t>(x0) + x1) / 2), row, kFontPageNumber, text);
    PopElementColor(1);
}

void CScoreDrawer::DrawTitle(int yOffset, const CString& text) { DrawPageHeading(yOffset, text, kTitleStyle); }

void CScoreDrawer::DrawComposer(int yOffset, const CString& text) { DrawPageHeading(yOffset, text, kComposerStyle); }

// Works on the current page frame rather than on a key, and draws nothing when there is none.
void CScoreDrawer::DrawPageHeading(int yOffset, const CString& text, int style)
{
    if (m_currentPageFrame < 0 || m_currentPageFrame >= static_cast<int>(m_pageFrames.size())) return;
    const tagPageFrame& p = m_pageFrames[static_cast<size_t>(m_currentPageFrame)];
    const tagTextLines block = OneLine(text, style);
    CTextDataDrawer drawer(m_attachedDC, &block, m_textStyles, m_zoomPercent, false);
    const int w = drawer.GetLineWidth(0), h = drawer.GetHeight();
    // yOffset fixes the lower edge of the text below the top margin. The height is subtracted when
    // drawing, so larger type grows upward.
    const int bottom = ToPixels(static_cast<double>(p.top) + p.topMargin + yOffset);
    // The title is centred on the page, the composer ends at the right margin.
    const int x = style == kTitleStyle
                      ? ToPixels(static_cast<double>((static_cast<int64_t>(p.left) + p.right) / 2)) - w / 2
                      : ToPixels(static_cast<double>(p.right) - p.rightMargin) - w;
    PushTextColor(TextStyleColor(style));
    drawer.DrawLines(x, Clamp(static_cast<int64_t>(bottom) - h));
    PopTextColors(1);
}

// Copies the bitmap pixel for pixel, so it must already have the page's size at the current zoom.
// The bitmap remains the caller's.
void CScoreDrawer::DrawPageImage(const CScorePage* key, CBitmap* bitmap, const CRect& clip)
{
    const int index = PageFrameOf(key);
    if (index < 0 || !bitmap || !m_attachedDC) return;
    const tagPageFrame& p = m_pageFrames[static_cast<size_t>(index)];
    int x0 = ToPixels(p.left), y0 = ToPixels(p.top);
    const int x1 = std::min<int>(x0 + ToPixels(static_cast<double>(p.right) - p.left), clip.right);
    const int y1 = std::min<int>(y0 + ToPixels(static_cast<double>(p.bottom) - p.top), clip.bottom);
    int sourceX = 0, sourceY = 0;
    // What lies left of or above the clip is skipped in the source by the same amount. A page
    // starting at -50 with clip.left at 0 gives sourceX = 50 and x0 = 0.
    if (x0 < clip.left) {
        sourceX = clip.left - x0;
        x0 = clip.left;
    }
    if (y0 < clip.top) {
        sourceY = clip.top - y0;
        y0 = clip.top;
    }
    const int width = std::min<int>(x1 - x0, clip.Width());
    const int height = std::min<int>(y1 - y0, clip.Height());
    // A page entirely outside the clip ends up with a zero or negative size and is left out here.
    if (width < 1 || height < 1) return;
    CDC source;
    source.CreateCompatibleDC(m_attachedDC);
    CBitmap* previous = source.SelectObject(bitmap);
    // White pixels are not copied, so the page background drawn earlier shows through the scan.
    m_attachedDC->TransparentBlt(x0, y0, width, height, &source, sourceX, sourceY, width, height, kTransparentWhite);
    // Releases the bitmap from the temporary DC before that is destroyed, as a bitmap can be
    // selected into one DC at a time and the caller may need it again.
    source.SelectObject(previous);
}

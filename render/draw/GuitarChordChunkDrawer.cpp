/*
 * Draws a chord diagram and its name from one reference length. Draw takes the counts from its own
 * copy of the record, has GetLengths turn percent and size into whole device units, and stores
 * these with the grid's top left corner, colours and device context in members. The grid, mark,
 * barre and text methods read those members, so they work only inside a Draw call. DrawCentered
 * and DrawFromLeft just move the anchor and pass on to Draw. Pens and brushes are put back before
 * they go out of scope, while CChordFontSelection does the same for fonts and text settings.
 */
#include "render/draw/GuitarChordChunkDrawer.h"

#include "render/draw/GlyphDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Fractions of the reference length that land on whole numbers must not move by a rounding error
// of the product (0.05 x 140 is 7.000000000000001).
constexpr double kSlack = 1e-9;
int Truncated(double v) { return static_cast<int>(std::trunc(v + (v >= 0 ? kSlack : -kSlack))); }
// Takes the slack off first, so 7.000000000000001 stays 7 instead of becoming 8, while 0.7 still
// gives 1.
int RoundedUp(double v) { return static_cast<int>(std::ceil(v - kSlack)); }

} // namespace

void BuildChordNameFont(LOGFONT& font, const char* face, bool bold, bool italic, int sizePercent, int displayMode)
{
    font = LOGFONT{};
    if (face) {
        std::strncpy(font.lfFaceName, face, 31);
        // strncpy adds no terminator when the face fills all 31 characters.
        font.lfFaceName[31] = 0;
    }
    font.lfWeight = bold ? 700 : 0;
    font.lfItalic = italic ? 1 : 0;
    // Integer arithmetic that drops the fraction: 10 at 75 percent gives -750 / 100 = -7. A
    // negative height asks GDI for character height, not cell height.
    font.lfHeight = -(displayMode == 2 ? 14 : 10) * sizePercent / 100;
}

// m_oldFont doubles as the success flag: it stays null when the font can't be created or selected,
// and the device context's text settings are then untouched. Callers must check IsSelected before
// they write.
CChordFontSelection::CChordFontSelection(CDC* dc, const LOGFONT& font, COLORREF color, UINT align) : m_dc(dc)
{
    if (!m_dc || !m_font.CreateFontIndirect(&font)) return;
    m_oldFont = m_dc->SelectObject(&m_font);
    if (!m_oldFont) return;
    m_oldBkMode = m_dc->SetBkMode(TRANSPARENT);
    m_oldColor = m_dc->SetTextColor(color);
    m_oldAlign = m_dc->SetTextAlign(align);
}

CChordFontSelection::~CChordFontSelection()
{
    if (!m_oldFont) return;
    m_dc->SetTextAlign(m_oldAlign);
    m_dc->SetTextColor(m_oldColor);
    m_dc->SetBkMode(m_oldBkMode);
    // The font goes with this object, so it never stays selected: when the previous font can no
    // longer be selected (deleted meanwhile), the stock font takes its place.
    if (!m_dc->SelectObject(m_oldFont)) m_dc->SelectStockObject(SYSTEM_FONT);
    m_font.DeleteObject();
}

CGuitarChordChunkDrawer::CGuitarChordChunkDrawer(const CGuitarChunkData& chord, const CString& name, const LOGFONT& nameFont,
                                                 COLORREF nameColor, int unit)
    : m_chord(chord), m_name(name), m_font(nameFont), m_fontColor(nameColor), m_unit(unit)
{
}

// An unknown unit leaves the points at 0 and so every length at 0. For 140 points at 100 percent
// the reference is 140, giving string spacing 25 (from 25.2), fret spacing 28, mark radius 7, line
// width 1 (from 0.7), nut 5, mark height 17 and offset 2.
tagChordLengths CGuitarChordChunkDrawer::GetLengths(int percent, double size) const
{
    tagChordLengths l;
    double points = 0;
    if (m_unit == UNIT_POINTS) points = size;
    else if (m_unit == UNIT_CENTIMETRES) points = size * kPointsPerCentimetre;
    const double r = percent * points / 100.0;
    // Keeps the conversions to int below within range; the caller gets all zero lengths.
    if (!std::isfinite(r) || std::fabs(r) > 1e6) return l;
    l.reference = r;
    l.stringSpacing = Truncated(0.18 * r);
    l.fretSpacing = Truncated(0.2 * r);
    l.markRadius = RoundedUp(0.05 * r);
    l.lineWidth = RoundedUp(0.005 * r);
    l.nut = RoundedUp(0.03 * r);
    l.markHeight = RoundedUp(0.12 * r);
    l.offset = RoundedUp(0.01 * r);
    return l;
}

void CGuitarChordChunkDrawer::Draw(CDC* dc, CGlyphDrawer* text, int x, int y, int percent, double size,
                                   std::vector<int>* stringXs, std::vector<int>* fretYs, COLORREF gridColor,
                                   COLORREF markColor, DWORD flags, int mode)
{
    m_chord.NormalizeDiagram();
    m_strings = m_chord.GetStringCount();
    m_lines = m_chord.GetFretCount();
    m_dc = dc;
    m_text = text;
    m_len = GetLengths(percent, size);
    m_gridColor = gridColor;
    m_markColor = markColor;
    // Half the grid width is truncated: six strings 25 apart give 62.5, so the left string lies 62
    // left of x.
    m_left = x - Truncated((m_strings - 1) * 0.5 * m_len.stringSpacing);
    m_top = y - m_len.fretSpacing * (m_lines - 1);
    m_nameColor = (flags & kNameColorGiven) ? m_fontColor : gridColor;
    // Black is tested last and so wins over a given name colour.
    if (flags & kNameBlack) m_nameColor = 0;
    if (stringXs) {
        stringXs->clear();
        for (int i = 0; i < m_strings; ++i) stringXs->push_back(StringX(i));
    }
    if (fretYs) {
        fretYs->clear();
        for (int k = 0; k < m_lines; ++k) fretYs->push_back(m_top + k * m_len.fretSpacing);
    }
    // The arrays are filled by now, so a caller can pass a null device context to get the layout
    // alone.
    if (!m_dc) return;
    if (mode == MODE_BOTH || mode == MODE_DIAGRAM) {
        DrawGrid();
        for (int i = 0; i < m_strings; ++i) {
            // One word per string: bits 0-3 hold the fret, bits 4-5 the marker, bits 8-11 the
            // barre's fret and bits 12-15 the barre's last string. So 0x0013 is marker 1 at fret
            // 3, a dot in the third space. Frets at or beyond the line count fall outside the grid
            // and are skipped.
            const WORD v = m_chord.strings[i];
            const int fret = v & 0x0F;
            const int marker = (v >> 4) & 3;
            if (marker != 0 && fret < m_lines) {
                if (marker == 1 && fret == 0) DrawOpen(i);
                else if (marker == 1) DrawDot(i, fret);
                else if (marker == 2) DrawMute(i);
            }
            const int barreFret = (v >> 8) & 0x0F;
            if ((v & CGuitarChunkData::kBarre) && barreFret < m_lines) DrawBarre(i, v >> 12, barreFret);
        }
        DrawBaseFret();
    }
    if (mode == MODE_BOTH || mode == MODE_NAME) DrawName(mode);
    m_dc = nullptr;
    m_text = nullptr;
}

void CGuitarChordChunkDrawer::DrawCentered(CDC* dc, CGlyphDrawer* text, int x, int y, int percent, double size,
                                           std::vector<int>* stringXs, std::vector<int>* fretYs, COLORREF gridColor,
                                           COLORREF markColor, DWORD flags)
{
    const tagChordLengths l = GetLengths(percent, size);
    const int t = l.fretSpacing * (m_chord.GetFretCount() - 1);
    // Draw wants the bottom line, so y moves down by half the height, rounded up. A height of 75
    // puts the bottom at y + 38 and the top at y - 37.
    Draw(dc, text, x, y + t - t / 2, percent, size, stringXs, fretYs, gridColor, markColor, flags, MODE_BOTH);
}

void CGuitarChordChunkDrawer::DrawFromLeft(CDC* dc, CGlyphDrawer* text, int x, int y, int percent, double size,
                                           std::vector<int>* stringXs, std::vector<int>* fretYs, COLORREF gridColor,
                                           COLORREF markColor, DWORD flags)
{
    const tagChordLengths l = GetLengths(percent, size);
    const int t = l.fretSpacing * (m_chord.GetFretCount() - 1);
    // Must stay the same expression Draw subtracts from x, so that the two cancel and the left
    // string lands exactly on x.
    const int shift = Truncated((m_chord.GetStringCount() - 1) * 0.5 * l.stringSpacing);
    Draw(dc, text, x + shift, y + t - t / 2, percent, size, stringXs, fretYs, gridColor, markColor, flags, MODE_BOTH);
}

void CGuitarChordChunkDrawer::DrawBar(int x1, int x2, int y, int thickness)
{
    if (thickness < 2) {
        m_dc->MoveTo(x1, y);
        m_dc->LineTo(x2, y);
    } else {
        // The bar grows upward from y, so a thick nut doesn't reach into the first fret space.
        m_dc->Rectangle(x1, y - thickness, x2, y);
    }
}

void CGuitarChordChunkDrawer::DrawGrid()
{
    CPen pen;
    CBrush brush;
    if (!pen.CreatePen(PS_SOLID, 1, m_gridColor) || !brush.CreateSolidBrush(m_gridColor)) return;
    CPen* oldPen = m_dc->SelectObject(&pen);
    CBrush* oldBrush = m_dc->SelectObject(&brush);
    const int s = m_len.stringSpacing, f = m_len.fretSpacing, w = m_len.lineWidth;
    // The last string is w wide to the right of its x, so the bars run on by w to meet its outer
    // edge.
    const int right = m_left + (m_strings - 1) * s + w;
    DrawBar(m_left, right, m_top, m_len.nut);
    for (int k = 1; k < m_lines; ++k) DrawBar(m_left, right, m_top + k * f, w);
    const int bottom = m_top + (m_lines - 1) * f;
    for (int i = 0; i < m_strings; ++i) {
        const int sx = StringX(i);
        if (w < 2) {
            m_dc->MoveTo(sx, m_top);
            m_dc->LineTo(sx, bottom);
        } else {
            m_dc->Rectangle(sx, m_top, sx + w, bottom);
        }
    }
    m_dc->SelectObject(oldBrush);
    m_dc->SelectObject(oldPen);
}

void CGuitarChordChunkDrawer::DrawMute(int string)
{
    const int w = std::max(m_len.lineWidth, 1);
    CPen pen;
    if (!pen.CreatePen(PS_SOLID, w, m_markColor)) return;
    CPen* oldPen = m_dc->SelectObject(&pen);
    const int cx = StringX(string) + w / 2, cy = m_top - m_len.markHeight, d = m_len.markRadius;
    // LineTo leaves out its end point. With a one-pixel pen the stroke goes one step further, so
    // that both arms reach d pixels from the centre.
    const int e = m_len.lineWidth <= 1 ? 1 : 0;
    m_dc->MoveTo(cx - d, cy - d);
    m_dc->LineTo(cx + d + e, cy + d + e);
    m_dc->MoveTo(cx - d, cy + d);
    m_dc->LineTo(cx + d + e, cy - d - e);
    m_dc->SelectObject(oldPen);
}

void CGuitarChordChunkDrawer::DrawOpen(int string)
{
    const int w = std::max(m_len.lineWidth, 1);
    CPen pen;
    CBrush brush;
    if (!pen.CreatePen(PS_SOLID, w, m_markColor) || !brush.CreateSolidBrush(0xFFFFFF)) return;
    CPen* oldPen = m_dc->SelectObject(&pen);
    CBrush* oldBrush = m_dc->SelectObject(&brush);
    const int cx = StringX(string) + w / 2, cy = m_top - m_len.markHeight + m_len.offset, d = m_len.markRadius;
    m_dc->Ellipse(cx - d, cy - d, cx + d, cy + d);
    m_dc->SelectObject(oldBrush);
    m_dc->SelectObject(oldPen);
}

void CGuitarChordChunkDrawer::DrawDot(int string, int fret)
{
    const int w = std::max(m_len.lineWidth, 1);
    CPen pen;
    CBrush brush;
    if (!pen.CreatePen(PS_SOLID, 1, m_markColor) || !brush.CreateSolidBrush(m_markColor)) return;
    CPen* oldPen = m_dc->SelectObject(&pen);
    CBrush* oldBrush = m_dc->SelectObject(&brush);
    const int cx = StringX(string) + w / 2;
    // The middle of the space above the fret's line. Fret 3 with spacing 28 and width 1 gives 2.5
    // x 28 - 0.5 = 69.5, cut to 69, plus the offset 2. Draw sends fret 0 to DrawOpen, so the fret
    // is at least 1 here.
    const int cy = m_top + Truncated((fret - 0.5) * m_len.fretSpacing - 0.5 * w) + m_len.offset;
    const int d = m_len.markRadius;
    m_dc->Ellipse(cx - d, cy - d, cx + d, cy + d);
    m_dc->SelectObject(oldBrush);
    m_dc->SelectObject(oldPen);
}

void CGuitarChordChunkDrawer::DrawBarre(int from, int to, int space)
{
    // The record's four bits can name a string beyond the last one; a barre that then spans fewer
    // than two strings is not drawn.
    to = std::min(to, m_strings - 1);
    if (from >= to) return;
    CPen pen;
    if (!pen.CreatePen(PS_SOLID, 1, m_markColor)) return;
    CPen* oldPen = m_dc->SelectObject(&pen);
    const int x1 = StringX(from), x2 = StringX(to), w = x2 - x1;
    int h = m_len.fretSpacing / 2;
    const int ye = m_top + space * m_len.fretSpacing - h;
    // Wide arcs, and those below the top line, rise by at least a quarter of their width: 125 wide
    // gives 31 instead of 14. A narrow arc above the top line keeps half a fret space.
    if (space != 0 || w > 96) h = std::max(h, w / 4);
    POINT p[4] = {{x1, ye}, {x1 + w / 3, ye - h}, {x2 - w / 3, ye - h}, {x2, ye}};
    const int curves = h < 4 ? 3 : 5;
    for (int k = 0; k < curves; ++k) {
        m_dc->PolyBezier(p, 4);
        // Only the inner control points move, so the copies share their end points and the arc
        // thickens toward the middle.
        ++p[1].x;
        --p[1].y;
        --p[2].x;
        --p[2].y;
    }
    m_dc->SelectObject(oldPen);
}

void CGuitarChordChunkDrawer::DrawBaseFret()
{
    const int base = m_chord.firstFret & 0x0F;
    // A diagram that starts at the first fret needs no number.
    if (base <= 1) return;
    LOGFONT font{};
    std::memcpy(font.lfFaceName, m_font.lfFaceName, sizeof font.lfFaceName);
    font.lfWeight = m_font.lfWeight;
    font.lfItalic = m_font.lfItalic;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfHeight = Truncated(2.128 * m_len.stringSpacing);
    // Must come before the measuring below, since GetGlyphOutline reports on the font currently
    // selected.
    const CChordFontSelection selection(m_dc, font, m_nameColor, TA_BASELINE);
    if (!selection.IsSelected()) return;
    char text[16];
    std::snprintf(text, sizeof text, "%dfr.", base);
    const int x = m_left + Truncated((m_strings - 0.5) * m_len.stringSpacing);
    int y = m_top;
    // The digit's ink ascent, halved, centres it on the top line.
    GLYPHMETRICS metrics{};
    const MAT2 identity = IdentityMat2();
    if (m_dc->GetGlyphOutline(static_cast<unsigned char>(text[0]), GGO_METRICS, &metrics, 0, nullptr, &identity) != GDI_ERROR)
        y = m_top + Truncated(0.5 * metrics.gmptGlyphOrigin.y);
    m_dc->TextOut(x, y, text, static_cast<int>(std::strlen(text)));
}

void CGuitarChordChunkDrawer::DrawName(int mode)
{
    if (m_name.IsEmpty()) return;
    const int x = m_left + Truncated((m_strings * 0.5 - 0.5) * m_len.stringSpacing) + 1;
    // Alone, the name sits four fret spaces below the grid's top; with the diagram, one and a half
    // spaces above it.
    const int y = mode == MODE_NAME ? m_top + 4 * m_len.fretSpacing : m_top - Truncated(1.5 * m_len.fretSpacing);
    if (m_text) {
        const COLORREF old = m_dc->SetTextColor(m_nameColor);
        m_text->DrawChordName(x, y, m_name, mode == MODE_NAME);
        m_dc->SetTextColor(old);
        return;
    }
    LOGFONT font{};
    std::memcpy(font.lfFaceName, m_font.lfFaceName, sizeof font.lfFaceName);
    font.lfWeight = m_font.lfWeight;
    font.lfItalic = m_font.lfItalic;
    font.lfCharSet = DEFAULT_CHARSET;
    // Only the size of the stored height counts, not its sign. A height of -10 with string spacing
    // 25 gives 10 / 13 x 2.66 x 25 = 51.15, cut to 51, so the name scales with the diagram.
    font.lfHeight = Truncated(std::fabs(m_font.lfHeight / 13.0) * 2.66 * m_len.stringSpacing);
    const CChordFontSelection selection(m_dc, font, m_nameColor, TA_BASELINE | TA_CENTER);
    if (!selection.IsSelected()) return;
    m_dc->TextOut(x, y, m_name);
}

// CDC: text output and measuring. Layout, alignment, the current position and the opaque cell are
// worked out here; the back end draws the glyph run.
#include "platform/gdi/CDC.h"

#include "platform/gdi/DCImpl.h"

#include <cstring>

using namespace gdi;

namespace {

// The result of one pass over a string; x and index run in parallel, one entry per character.
struct TextLayout {
    std::vector<int> x;  // pen position of each character, from 0
    std::vector<unsigned> index;
    int extent = 0;
};

// Places each character at the sum of the advances before it. Advances of 5, 7 and 6 give x = 0,
// 5, 12 and an extent of 18. A dx array replaces the font's advances and must hold count entries.
TextLayout Layout(gdi::RealizedFont& f, const char* text, int count, const int* dx)
{
    TextLayout l;
    l.x.reserve(count);
    long long pen = 0;  // kept in range: a huge string must not overflow the pen position
    for (int i = 0; i < count; ++i) {
        // The cast keeps characters above 127 from turning into negative codes.
        const GlyphInfo& g = f.Glyph(static_cast<unsigned char>(text[i]));
        l.x.push_back(static_cast<int>(pen));
        l.index.push_back(g.index);
        pen = std::clamp<long long>(pen + (dx ? dx[i] : g.advance), -kCoordLimit, kCoordLimit);
    }
    l.extent = static_cast<int>(pen);
    return l;
}

}  // namespace

BOOL CDC::TextOut(int x, int y, LPCSTR text, int count)
{
    if (!IsAttached()) return FALSE;
    if (!text || count < 0) return FALSE;
    // No options, no rectangle and no spacing: this is the combination that ExtTextOut logs as a
    // plain TextOut.
    return ExtTextOut(x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const int* dx)
{
    return ExtTextOut(x, y, options, rect, text.GetString(), static_cast<UINT>(text.GetLength()), dx);
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT count, const int* dx)
{
    if (!IsAttached()) return FALSE;
    // Null text is fine with a count of 0, which lets a caller use the call just to fill the
    // opaque rectangle.
    if (!text && count > 0) return FALSE;
    // The count is unsigned but the loops run on int, so it is cut to the largest int.
    const int n = static_cast<int>(std::min<UINT>(count, 0x7FFFFFF));
    const CString str(text ? text : "", n);
    if (options == 0 && !rect && !dx)
        Log(*m, "TextOut", {x, y}, str);
    else if (rect)
        Log(*m, "ExtTextOut", {x, y, static_cast<LONG>(options), rect->left, rect->top, rect->right, rect->bottom}, str);
    else
        Log(*m, "ExtTextOut", {x, y, static_cast<LONG>(options)}, str);

    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return FALSE;
    const TextLayout l = Layout(*font, str.GetString(), n, dx);
    const UINT align = m->s.textAlign;
    const bool updateCp = (align & TA_UPDATECP) != 0;
    // With TA_UPDATECP the text starts at the current position, and x and y are ignored.
    const CPoint origin = updateCp ? m->s.position : CPoint(x, y);
    // In 64 bits: a point near the end of the int range must not overflow when moved by the
    // extent, ascent or descent.
    long long start = origin.x;
    // TA_CENTER contains the bit of TA_RIGHT, so masking with it isolates the horizontal choice;
    // testing the TA_RIGHT bit alone would also match centred text.
    const UINT h = align & TA_CENTER;
    if (h == TA_CENTER) start = origin.x - static_cast<long long>(l.extent / 2);
    else if (h == TA_RIGHT) start = origin.x - static_cast<long long>(l.extent);
    // The same masking for the vertical choice: TA_BASELINE contains the bit of TA_BOTTOM.
    const UINT v = align & TA_BASELINE;
    // Top alignment is the default. For y = 100, ascent 12 and descent 3, the baseline is at 112
    // for top, 100 for baseline and 97 for bottom.
    long long baseline = static_cast<long long>(origin.y) + font->ascent;
    if (v == TA_BASELINE) baseline = origin.y;
    else if (v == TA_BOTTOM) baseline = static_cast<long long>(origin.y) - font->descent;
    // Left-aligned text moves the position to its end, right-aligned text to its start, and
    // centred text leaves it alone. This comes before the Draws() test, so a back end that does
    // not draw still keeps the position right.
    if (updateCp) {
        auto toInt = [](long long value) { return static_cast<LONG>(std::clamp<long long>(value, INT32_MIN, INT32_MAX)); };
        if (h == TA_LEFT) m->s.position.x = toInt(start + l.extent);
        else if (h == TA_RIGHT) m->s.position.x = toInt(start);
    }
    CDCBackEnd& target = m->Target();
    if (!target.Draws()) return TRUE;

    const CPoint d = Dev(*m, start, baseline);
    std::unique_ptr<CRect> clipRect;
    if (rect) {
        CRect r = DevRect(*m, *rect);
        r.NormalizeRect();
        // Done before the return for empty text, so an opaque rectangle is painted even with no
        // characters.
        if (options & ETO_OPAQUE) FillDevice(*m, r, m->s.bkColor);
        if (options & ETO_CLIPPED) clipRect = std::make_unique<CRect>(r);
    }
    if (n == 0) return TRUE;
    const CRect cell(d.x, d.y - font->ascent, d.x + l.extent, d.y + font->descent);
    // ETO_CLIPPED narrows the clip for this call only.
    std::shared_ptr<RgnData> savedClip = m->s.clip;
    if (clipRect) {
        // The region is a fresh copy that SetClip takes over, so the clip held in savedClip is not
        // altered.
        cairo_region_t* cur = CurrentClipOrBounds(*m);
        const cairo_rectangle_int_t r{clipRect->left, clipRect->top, clipRect->Width(), clipRect->Height()};
        cairo_region_intersect_rectangle(cur, &r);
        SetClip(*m, cur);
    }
    // Comes after the clip is narrowed, so the cell stays within the ETO_CLIPPED rectangle. With
    // ETO_OPAQUE the background is already painted, and the cell is left out.
    if (m->s.bkMode == OPAQUE && !(options & ETO_OPAQUE)) FillDevice(*m, cell, m->s.bkColor);

    GlyphRun run;
    run.font = font;
    run.origin = d;
    run.extent = l.extent;
    run.color = m->s.textColor;
    run.glyphs.resize(static_cast<size_t>(n));
    // Starts from the cell and grows, since glyphs may overhang their advance or rise above the
    // ascent.
    CRect box = cell;
    for (int i = 0; i < n; ++i) {
        run.glyphs[i].index = l.index[i];
        run.glyphs[i].x = d.x + l.x[i];
        run.glyphs[i].y = d.y;
        const GlyphInfo& g = font->Glyph(static_cast<unsigned char>(str[i]));
        // Glyph metrics count upwards from the baseline while device rows count down, hence the
        // subtractions. With the baseline at 112, top 9 and bottom -2 give rows 103 to 114.
        if (!g.empty) box.UnionRect(box, CRect(d.x + l.x[i] + g.left, d.y - g.top, d.x + l.x[i] + g.right, d.y - g.bottom));
    }
    // Underline and strike-out bars across the advance, as rectangles (top row, height).
    if (font->underline) run.bars.emplace_back(d.y + font->underlinePos - font->underlineThickness / 2, font->underlineThickness);
    // The strike-out position counts upwards from the baseline; the underline position above
    // counts downwards.
    if (font->strikeOut) run.bars.emplace_back(d.y - font->strikeoutPos, font->strikeoutThickness);
    for (const auto& [top, height] : run.bars) box.UnionRect(box, CRect(d.x, top, d.x + l.extent, top + height));
    box.InflateRect(2, 2);
    run.box = box;
    // A font without a cairo face draws no glyphs, but the background is painted and the call
    // still succeeds.
    if (font->CairoFace()) target.DrawGlyphs(run, Visible(*m));
    // Brings back the caller's clip. Any return added after the clip is narrowed must do the same.
    m->s.clip = savedClip;
    return TRUE;
}

CSize CDC::GetTextExtent(LPCSTR text, int count) const
{
    SIZE s;
    // The result can be ignored here because a failing call leaves the size at zero.
    GetTextExtentPoint32(text, count, &s);
    return CSize(s);
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }

BOOL CDC::GetTextExtentPoint32(LPCSTR text, int count, LPSIZE size) const
{
    if (!size) return FALSE;
    *size = SIZE();
    // The size was cleared before these tests, so every failure but a null size answers 0 x 0.
    if (!IsAttached() || (!text && count > 0) || count < 0) return FALSE;
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return FALSE;
    // The width is the sum of the advances; ink that overhangs the last character is not counted.
    size->cx = Layout(*font, text, count, nullptr).extent;
    size->cy = font->ascent + font->descent;
    return TRUE;
}

BOOL CDC::GetCharABCWidths(UINT first, UINT last, LPABC abc) const
{
    // The caller's array must hold last - first + 1 entries, since the first character goes to
    // entry 0.
    if (!IsAttached() || !abc || first > last || last > 255) return FALSE;
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return FALSE;
    for (UINT c = first; c <= last; ++c) {
        const GlyphInfo& g = font->Glyph(static_cast<unsigned char>(c));
        ABC& out = abc[c - first];
        if (g.empty) {
            out.abcA = 0;
            out.abcB = 0;
            out.abcC = g.advance;
        } else {
            // The three widths add up to the advance: left 1, right 7 and advance 8 give 1, 6, 1.
            // A or C is negative where the ink overhangs the cell. A blank glyph puts its whole
            // advance in C.
            out.abcA = g.left;
            out.abcB = static_cast<UINT>(g.right - g.left);
            out.abcC = g.advance - g.right;
        }
    }
    return TRUE;
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC tm) const
{
    if (!IsAttached() || !tm) return FALSE;
    gdi::RealizedFont* f = CurrentFont(*m);
    if (!f) return FALSE;
    *tm = TEXTMETRIC();
    tm->tmAscent = f->ascent;
    tm->tmDescent = f->descent;
    tm->tmHeight = f->ascent + f->descent;
    tm->tmInternalLeading = f->internalLeading;
    tm->tmAveCharWidth = f->avgCharWidth;
    tm->tmMaxCharWidth = f->maxCharWidth;
    tm->tmWeight = f->weight;
    tm->tmItalic = f->italic;
    tm->tmUnderlined = f->underline;
    tm->tmStruckOut = f->strikeOut;
    tm->tmFirstChar = f->symbol ? 0 : 0x20;
    tm->tmLastChar = static_cast<char>(0xFF);
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmCharSet = f->symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = m->Target().Dpi();
    return TRUE;
}

DWORD CDC::GetGlyphOutline(UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD, LPVOID, const MAT2* matrix) const
{
    if (!IsAttached() || !gm || !matrix || format != GGO_METRICS || ch > 255) return GDI_ERROR;
    const MAT2 id = IdentityMat2();
    // Only an untransformed glyph can be measured. The matrix passes if it equals the identity
    // byte for byte or field by field; any scaling or rotation answers GDI_ERROR.
    if (std::memcmp(matrix, &id, sizeof(MAT2)) != 0 && !(matrix->eM11.value == 1 && matrix->eM11.fract == 0 &&
                                                        matrix->eM22.value == 1 && matrix->eM22.fract == 0 &&
                                                        matrix->eM12.value == 0 && matrix->eM12.fract == 0 &&
                                                        matrix->eM21.value == 0 && matrix->eM21.fract == 0))
        return GDI_ERROR;
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return GDI_ERROR;
    const GlyphInfo& g = font->Glyph(static_cast<unsigned char>(ch));
    if (g.empty) {
        // A glyph without ink, such as a blank, answers a 1 x 1 box at the origin rather than a
        // size of 0.
        gm->gmBlackBoxX = 1;
        gm->gmBlackBoxY = 1;
        gm->gmptGlyphOrigin.x = 0;
        gm->gmptGlyphOrigin.y = 0;
    } else {
        gm->gmBlackBoxX = static_cast<UINT>(g.right - g.left);
        // Top minus bottom, because glyph metrics count upwards.
        gm->gmBlackBoxY = static_cast<UINT>(g.top - g.bottom);
        gm->gmptGlyphOrigin.x = g.left;
        gm->gmptGlyphOrigin.y = g.top;
    }
    gm->gmCellIncX = static_cast<SHORT>(std::clamp(g.advance, -32768, 32767));
    gm->gmCellIncY = 0;
    // Zero means success here; failures answer GDI_ERROR.
    return 0;
}

CString CDC::GetTextFace() const
{
    if (!IsAttached() || !m->s.font) return CString();
    return CString(FaceOf(m->s.font->lf));
}

namespace {

struct TextLine {
    std::string text;
    int prefix = -1;  // index of the character to underline
};

// Takes out '&' prefixes ("&&" is one '&'), noting the underlined character.
TextLine StripPrefix(const std::string& in, bool noPrefix)
{
    TextLine out;
    for (size_t i = 0; i < in.size(); ++i) {
        // An '&' at the very end has nothing to mark and stays as text. "&File" becomes "File"
        // with prefix 0, and "A&&B" becomes "A&B" with none. With several marks the last one wins.
        if (!noPrefix && in[i] == '&' && i + 1 < in.size()) {
            ++i;
            if (in[i] != '&') out.prefix = static_cast<int>(out.text.size());
        }
        out.text += in[i];
    }
    return out;
}

}  // namespace

int CDC::DrawText(const CString& text, LPRECT rect, UINT format)
{
    if (!IsAttached() || !rect) return 0;
    Log(*m, "DrawText", {rect->left, rect->top, rect->right, rect->bottom, static_cast<LONG>(format)}, text);
    gdi::RealizedFont* font = CurrentFont(*m);
    if (!font) return 0;
    const int lineHeight = font->ascent + font->descent;
    // Measures with the font's own advances, as TextOut draws, so the layout matches the output.
    auto width = [&](const std::string& s) { return Layout(*font, s.data(), static_cast<int>(s.size()), nullptr).extent; };

    // Paragraphs, with tabs expanded to stops every eight characters.
    std::string src = text.str();
    if (format & DT_EXPANDTABS) {
        std::string t;
        for (char c : src) {
            if (c == '\t') {
                // The column is counted from the last line break. After "ab" it is 2, so the tab
                // adds 6 blanks; at column 8 it adds a full 8.
                size_t col = t.size() - (t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
                t.append(8 - col % 8, ' ');
            } else {
                t += c;
            }
        }
        src = t;
    }
    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char c : src) one += (c == '\r' || c == '\n') ? ' ' : c;
        paragraphs.push_back(one);
    } else {
        std::string cur;
        for (size_t i = 0; i < src.size(); ++i) {
            // Dropping '\r' makes "\r\n" and "\n" each end just one line.
            if (src[i] == '\r') continue;
            if (src[i] == '\n') { paragraphs.push_back(cur); cur.clear(); continue; }
            cur += src[i];
        }
        // Pushed even when empty, so empty text still counts as one line, and text ending in a
        // line break has an empty last line.
        paragraphs.push_back(cur);
    }
    const int boxWidth = rect->right - rect->left;
    std::vector<TextLine> lines;
    for (const std::string& p : paragraphs) {
        // Prefixes go before any measuring, so a removed '&' takes up no width.
        TextLine whole = StripPrefix(p, (format & DT_NOPREFIX) != 0);
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || width(whole.text) <= boxWidth) {
            lines.push_back(whole);
            continue;
        }
        // Greedy breaks at blanks; a word longer than the box stands on a line of its own.
        size_t start = 0;
        while (start < whole.text.size()) {
            size_t end = start, lastFit = std::string::npos;
            while (end < whole.text.size()) {
                size_t next = whole.text.find(' ', end);
                if (next == std::string::npos) next = whole.text.size();
                // The first word is accepted however wide it is, because lastFit is not set yet;
                // this also keeps the loop moving forward. In a box five equal characters wide,
                // "aa bb cc" accepts "aa bb", finds the third word too wide and breaks, leaving
                // lastFit at 5.
                if (width(whole.text.substr(start, next - start)) > boxWidth && lastFit != std::string::npos) break;
                lastFit = next;
                end = next + 1;
            }
            if (lastFit == std::string::npos) lastFit = whole.text.size();
            TextLine line;
            line.text = whole.text.substr(start, lastFit - start);
            // The prefix index counts within the whole paragraph, so it is moved to the line that
            // holds the character; the other lines get none.
            if (whole.prefix >= static_cast<int>(start) && whole.prefix < static_cast<int>(lastFit))
                line.prefix = whole.prefix - static_cast<int>(start);
            lines.push_back(line);
            start = lastFit;
            while (start < whole.text.size() && whole.text[start] == ' ') ++start;
        }
    }
    // All three flags act alike: characters leave the end until the rest fits with "..." added. If
    // nothing fits, "..." stands alone.
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (TextLine& l : lines) {
            if (width(l.text) <= boxWidth) continue;
            std::string t = l.text;
            while (!t.empty() && width(t + "...") > boxWidth) t.pop_back();
            l.text = t + "...";
            // The underlined character was cut away, so the mark goes with it.
            if (l.prefix >= static_cast<int>(t.size())) l.prefix = -1;
        }
    }
    int maxWidth = 0;
    for (const TextLine& l : lines) maxWidth = std::max(maxWidth, width(l.text));
    const int total = lineHeight * static_cast<int>(lines.size());
    // Measures only and draws nothing. The width is set only when lines are not wrapped, since
    // wrapped text was fitted to the given width; the bottom is set in both cases.
    if (format & DT_CALCRECT) {
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) rect->right = rect->left + maxWidth;
        rect->bottom = rect->top + total;
        return total;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        // Vertical placement applies to single-line text only. In a box 30 high, a line of 15
        // starts 7 rows down.
        if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
    }
    ++m->quiet;
    // Saves the state so that the clip and alignment changes below end with RestoreDC.
    const int saved = SaveDC();
    if (!(format & DT_NOCLIP)) IntersectClipRect(rect);
    // The loop works out each line's top left corner itself. The caller's alignment would shift it
    // again, and TA_UPDATECP would ignore x and y altogether.
    SetTextAlign(TA_TOP | TA_LEFT);
    for (const TextLine& l : lines) {
        const int w = width(l.text);
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (boxWidth - w) / 2;
        else if (format & DT_RIGHT) x = rect->right - w;
        TextOut(x, y, CString(l.text));
        if (l.prefix >= 0) {
            // The underline spans the difference between the widths up to and including the
            // character, one row below the baseline. FillDevice takes device coordinates, hence
            // the DevRect.
            const int before = width(l.text.substr(0, static_cast<size_t>(l.prefix)));
            const int after = width(l.text.substr(0, static_cast<size_t>(l.prefix) + 1));
            const int row = y + font->ascent + 1;
            FillDevice(*m, DevRect(*m, CRect(x + before, row, x + after, row + 1)), m->s.textColor);
        }
        y += lineHeight;
    }
    RestoreDC(saved);
    // Lowered only after RestoreDC, so the inner calls stay out of the log and DrawText appears as
    // one entry.
    --m->quiet;
    return total;
}

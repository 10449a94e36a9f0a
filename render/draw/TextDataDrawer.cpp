/*
 * Turns a text style into a device font scaled to the zoom, then places and measures lines with
 * it. The constructor fixes the font and its height, from which line spacing and block height
 * follow without a device. Drawing and measuring select the font for the duration of a call, and
 * character offsets come from a width table filled on first use. The text block is only pointed
 * to, so it must outlive the drawer.
 */
#include "render/draw/TextDataDrawer.h"

#include "library/data/TextStyles.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The style a block draws in when its index names none of the score's styles.
const tagETextStyle& DefaultStyle()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const CETextStyleMgr standard;
    return standard.GetAt(0);
}

}  // namespace

CString GetTextLine(const tagTextLines* lines, int index)
{
    if (!lines || lines->lines.empty()) return CString();
    const int last = static_cast<int>(lines->lines.size()) - 1;
    return lines->lines[static_cast<size_t>(std::clamp(index, 0, last))];
}

CTextDataDrawer::CTextDataDrawer(CDC* dc, const tagTextLines* lines, const CETextStyleMgr* styles, double zoom, bool centred)
    : m_lines(lines), m_dc(dc), m_centred(centred)
{
    const int index = lines ? lines->style : 0;
    const bool known = styles && index >= 0 && index < styles->GetSize();
    m_logFont = known ? styles->GetAt(index).font : DefaultStyle().font;
    // The sign survives the scaling: a height of -2 at zoom 10 gives -19.05, truncated to -19. A
    // result that is not finite becomes 0.
    const double height = m_logFont.lfHeight * 127.0 * zoom * 0.75 / 100;
    m_logFont.lfHeight = std::isfinite(height) ? static_cast<LONG>(std::clamp(std::trunc(height), -1e9, 1e9)) : 0;
    m_font.CreateFontIndirect(&m_logFont);
}

CTextDataDrawer::~CTextDataDrawer()
{
    while (m_selectDepth > 0) ReleaseFont();
    // A font still selected into a device context cannot be deleted properly, hence the releases
    // first.
    m_font.DeleteObject();
}

int CTextDataDrawer::GetLineCount() const { return m_lines ? static_cast<int>(m_lines->lines.size()) : 0; }

// The distance between lines, at least one pixel (a small zoom truncates the height to 0).
int CTextDataDrawer::LineStep() const { return std::max<int>(1, -m_logFont.lfHeight); }

void CTextDataDrawer::SelectFont()
{
    if (!m_dc) return;
    // Calls may nest; only the outermost one selects, so the remembered font is never this
    // drawer's own.
    if (m_selectDepth++ == 0) m_previousFont = m_dc->SelectObject(&m_font);
}

void CTextDataDrawer::ReleaseFont()
{
    if (!m_dc || m_selectDepth == 0) return;
    if (--m_selectDepth == 0 && m_previousFont) m_dc->SelectObject(m_previousFont);
}

void CTextDataDrawer::BuildWidthCache()
{
    if (m_widthsValid) return;
    std::array<ABC, 256> abc{};
    SelectFont();
    if (m_dc) m_dc->GetCharABCWidths(0, 255, abc.data());
    ReleaseFont();
    // The outer parts A and C can be negative, so the unsigned B is cast to keep the sum signed.
    // Without a device all widths stay 0.
    for (size_t i = 0; i < abc.size(); ++i) m_charWidths[i] = abc[i].abcA + static_cast<int>(abc[i].abcB) + abc[i].abcC;
    m_widthsValid = true;
}

int CTextDataDrawer::DrawLines(int x, int y)
{
    const int count = GetLineCount();
    if (!m_dc) return count;
    SelectFont();
    m_dc->SetTextAlign(m_centred ? (TA_BOTTOM | TA_CENTER) : (TA_BOTTOM | TA_LEFT));
    m_dc->SetBkMode(TRANSPARENT);
    for (int i = 0; i < count; ++i) {
        // A negative font height makes this move down: with y 100 and height -20 the lines end at
        // 120 and 140.
        const int64_t ly = static_cast<int64_t>(y) - static_cast<int64_t>(m_logFont.lfHeight) * (i + 1);
        DrawLine(i, x, static_cast<int>(std::clamp<int64_t>(ly, INT_MIN, INT_MAX)));
    }
    ReleaseFont();
    return count;
}

void CTextDataDrawer::DrawLine(int line, int x, int y)
{
    if (m_dc) m_dc->TextOut(x, y, GetTextLine(m_lines, line));
}

int CTextDataDrawer::GetLineWidth(int line)
{
    if (!m_dc) return 0;
    SelectFont();
    const CString text = GetTextLine(m_lines, line);
    SIZE size{};
    m_dc->GetTextExtentPoint32(text.GetString(), text.GetLength(), &size);
    ReleaseFont();
    return size.cx;
}

int CTextDataDrawer::GetMaxLineWidth()
{
    int widest = 0;
    for (int i = 0; i < GetLineCount(); ++i) widest = std::max(widest, GetLineWidth(i));
    return widest;
}

int CTextDataDrawer::GetHeight() const
{
    return static_cast<int>(std::clamp<int64_t>(-static_cast<int64_t>(GetLineCount()) * m_logFont.lfHeight, INT_MIN, INT_MAX));
}

int CTextDataDrawer::GetLineEndX(int line) { return GetCharX(line, GetTextLine(m_lines, line).GetLength()); }

int CTextDataDrawer::GetCharX(int line, int count)
{
    BuildWidthCache();
    const CString text = GetTextLine(m_lines, line);
    count = std::clamp(count, 0, text.GetLength());
    int sum = 0;
    // The cast keeps characters above 127 from becoming negative indexes.
    for (int i = 0; i < count; ++i) sum += m_charWidths[static_cast<BYTE>(text[i])];
    return sum;
}

void CTextDataDrawer::HitTest(int x, int y, int* charIndex, int* lineIndex)
{
    BuildWidthCache();
    const int last = std::max(0, GetLineCount() - 1);
    // Points above or below the block give the first or last line.
    const int line = std::clamp(y / LineStep(), 0, last);
    const CString text = GetTextLine(m_lines, line);
    int index = -1;
    int64_t sum = 0;
    // Stops at the character whose right edge reaches x: with widths of 10 and x = 15, index 1.
    while (sum < x) {
        ++index;
        if (index == text.GetLength()) break;
        sum += m_charWidths[static_cast<BYTE>(text[index])];
    }
    if (charIndex) *charIndex = index;
    if (lineIndex) *lineIndex = line;
}

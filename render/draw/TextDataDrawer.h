// CTextDataDrawer: draws and measures a block of text lines (free texts, titles, measure texts,
// lyrics blocks) in the font of one of the score's text styles scaled to the zoom, and converts
// between character positions and x offsets for editing. It owns its own font.
#pragma once

#include "platform/core/CString.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"

#include <array>
#include <cstdint>
#include <vector>

class CETextStyleMgr;

// A block of text lines and the index of its style in the score's style table.
struct tagTextLines {
    std::vector<CString> lines;
    int32_t style = 0;
};

// A copy of a line; an index past the last line gives the last line, one before the first the first,
// and a block without lines an empty string.
CString GetTextLine(const tagTextLines* lines, int index);

class CTextDataDrawer {
public:
    // A style index outside the table (or a missing table) draws in the default style.
    CTextDataDrawer(CDC* dc, const tagTextLines* lines, const CETextStyleMgr* styles, double zoom, bool centred);
    virtual int GetCharX(int line, int count);
    virtual ~CTextDataDrawer();
    virtual void DrawLine(int line, int x, int y);
    // Character and line under a point relative to the block's top-left corner: charIndex -1 left of
    // the first character, the line's length beyond its end; lineIndex within the block's lines.
    virtual void HitTest(int x, int y, int* charIndex, int* lineIndex);

    CTextDataDrawer(const CTextDataDrawer&) = delete;
    CTextDataDrawer& operator=(const CTextDataDrawer&) = delete;

    // Draws every line, the first one's bottom one line step below y; answers the number of lines.
    int DrawLines(int x, int y);
    int GetLineWidth(int line);
    int GetMaxLineWidth();
    int GetHeight() const;
    int GetLineEndX(int line);
    const LOGFONT& GetLogFont() const { return m_logFont; }
    int GetLineCount() const;

private:
    void SelectFont();
    void ReleaseFont();
    void BuildWidthCache();
    int LineStep() const;

    const tagTextLines* m_lines;
    CDC* m_dc;
    LOGFONT m_logFont;
    bool m_centred;
    std::array<int, 256> m_charWidths{};
    bool m_widthsValid = false;
    CFont m_font;
    CFont* m_previousFont = nullptr;
    int m_selectDepth = 0;
};

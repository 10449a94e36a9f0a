// Measuring text for the layout: the width of a line and the line height of a font description.
// Texts, lyrics and chord names are measured through ITextMeasurer so that the score can size its
// items without a view; CDCTextMeasurer measures with the platform's font metrics.
#pragma once

#include "platform/core/CString.h"
#include "platform/gdi/GdiObjects.h"

#include <memory>

class CDC;
class CETextStyleMgr;

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Width of one line of text in the font.
    virtual int GetTextWidth(const LOGFONT& font, const CString& text) = 0;
    // Distance between two lines of the font: the em height of a negative lfHeight, the cell
    // height of a positive one.
    virtual int GetLineHeight(const LOGFONT& font) = 0;
};

// The style index a text uses: its own when the table holds it, else style 0 (the default).
int ResolveTextStyle(const CETextStyleMgr* styles, int style);
// The style's font scaled to a zoom percent the way the text drawer scales it (score units at 100);
// a style outside the table gives the default style's font.
LOGFONT TextStyleFont(const CETextStyleMgr* styles, int style, double zoom);

// Measures with a device context's fonts: the given one, else a memory DC of its own.
class CDCTextMeasurer : public ITextMeasurer {
public:
    explicit CDCTextMeasurer(CDC* dc = nullptr);
    ~CDCTextMeasurer() override;
    CDCTextMeasurer(const CDCTextMeasurer&) = delete;
    CDCTextMeasurer& operator=(const CDCTextMeasurer&) = delete;

    int GetTextWidth(const LOGFONT& font, const CString& text) override;
    int GetLineHeight(const LOGFONT& font) override;

private:
    // Selects the font (made again only when the description changes).
    void Select(const LOGFONT& font);

    std::unique_ptr<CDC> m_ownDC;
    CDC* m_dc;
    CFont m_font;
    LOGFONT m_fontDesc{};
    bool m_hasFont = false;
    CFont* m_previous = nullptr;
};

/*
 * Measures text width and line height through a device context, and builds the zoomed font
 * description used for it. The measurer leaves its font selected between calls and makes a new one
 * only when the description differs, so the selected font is state shared by both measuring
 * methods. The context's earlier font is kept aside and put back before the measurer's own is
 * deleted.
 */
#include "score/model/TextMeasurer.h"

#include "library/data/TextStyles.h"
#include "platform/gdi/CDC.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool SameFont(const LOGFONT& a, const LOGFONT& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

const CETextStyleMgr& StandardStyles()
{
    static const CETextStyleMgr standard;
    return standard;
}

} // namespace

int ResolveTextStyle(const CETextStyleMgr* styles, int style)
{
    return styles && style >= 0 && style < styles->GetSize() ? style : 0;
}

LOGFONT TextStyleFont(const CETextStyleMgr* styles, int style, double zoom)
{
    const bool known = styles && style >= 0 && style < styles->GetSize();
    // An unknown style falls back to the first entry of a built-in table, so a null table works
    // too.
    LOGFONT font = known ? styles->GetAt(style).font : StandardStyles().GetAt(0).font;
    // The text drawer's scale: the style height in points at 127/100 score units per point.
    const double height = font.lfHeight * 127.0 * zoom * 0.75 / 100;
    // At zoom 100 a height of -12 becomes -1143. The clamp keeps the cast within LONG, and a
    // height that is not finite becomes 0, which GetLineHeight answers from the metrics.
    font.lfHeight = std::isfinite(height) ? static_cast<LONG>(std::clamp(std::trunc(height), -1e9, 1e9)) : 0;
    return font;
}

CDCTextMeasurer::CDCTextMeasurer(CDC* dc) : m_dc(dc)
{
    if (!m_dc) {
        m_ownDC = std::make_unique<CDC>();
        m_ownDC->CreateCompatibleDC(nullptr);
        m_dc = m_ownDC.get();
    }
}

CDCTextMeasurer::~CDCTextMeasurer()
{
    // GDI does not delete a font that is still selected, so the earlier one goes back first.
    if (m_previous) m_dc->SelectObject(m_previous);
    m_font.DeleteObject();
}

void CDCTextMeasurer::Select(const LOGFONT& font)
{
    if (m_hasFont && SameFont(font, m_fontDesc)) return;
    if (m_previous) {
        m_dc->SelectObject(m_previous);
        m_previous = nullptr;
    }
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&font);
    m_fontDesc = font;
    m_hasFont = true;
    m_previous = m_dc->SelectObject(&m_font);
}

int CDCTextMeasurer::GetTextWidth(const LOGFONT& font, const CString& text)
{
    if (text.IsEmpty()) return 0;
    Select(font);
    SIZE size{};
    m_dc->GetTextExtentPoint32(text.GetString(), text.GetLength(), &size);
    return size.cx;
}

int CDCTextMeasurer::GetLineHeight(const LOGFONT& font)
{
    if (font.lfHeight != 0) return static_cast<int>(std::min<long long>(std::llabs(font.lfHeight), INT_MAX));
    Select(font);
    TEXTMETRIC metrics{};
    m_dc->GetTextMetrics(&metrics);
    return metrics.tmHeight;
}

/*
 * Shows a caption inside a pop-up menu by way of an owner-drawn first item. The constructor fixes
 * the caption colours and the bold font, AddTitle stores the text and inserts the item, and the
 * menu then calls MeasureItem for the size and DrawItem for the painting. Both use the same font
 * and text, so the space asked for matches what is drawn.
 */
#include "app/shell/TitleMenu.h"

#include "platform/gdi/CDC.h"
#include "platform/ui/Wnd.h"

IMPLEMENT_DYNAMIC(CTitleMenu, CMenu)

CTitleMenu::CTitleMenu()
    : m_clrGradientEnd(GetSysColor(COLOR_GRADIENTACTIVECAPTION)),
      m_clrGradientStart(GetSysColor(COLOR_ACTIVECAPTION)),
      m_clrText(GetSysColor(COLOR_CAPTIONTEXT))
{
    LOGFONT lf{};
    // Without the stock font the structure stays zeroed apart from the weight, and the font is
    // created from that.
    if (auto* gui = dynamic_cast<CFont*>(GetStockGdiObject(DEFAULT_GUI_FONT)))
        gui->GetLogFont(&lf);
    lf.lfWeight = FW_BOLD;
    m_font.CreateFontIndirect(&lf);
}

CTitleMenu::~CTitleMenu()
{
    m_font.DeleteObject();
    DestroyMenu();
}

BOOL CTitleMenu::AddTitle(LPCSTR title)
{
    m_strTitle = title ? title : "";
    // For an owner-drawn item the last argument is item data, not text. It holds this object's
    // address, so the object must not move while the item exists.
    return InsertMenu(0, MF_BYPOSITION | MF_OWNERDRAW | MF_DISABLED, 0, reinterpret_cast<LPCSTR>(this));
}

void CTitleMenu::MeasureItem(LPMEASUREITEMSTRUCT mi)
{
    if (!mi)
        return;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&m_font);
    const CSize size = dc.GetTextExtent(m_strTitle);
    dc.SelectObject(old);
    // DrawItem starts the text 8 past the check mark width, so the 10 added here leaves 2 on the
    // right.
    mi->itemWidth = static_cast<UINT>(size.cx + GetSystemMetrics(SM_CXMENUCHECK) + 10);
    mi->itemHeight = static_cast<UINT>(size.cy + 2);
}

void CTitleMenu::DrawItem(LPDRAWITEMSTRUCT di)
{
    CDC* dc = di ? CDC::FromHandle(di->hDC) : nullptr;
    if (!dc)
        return;
    CRect rect(di->rcItem);
    const COLORREF oldBack = dc->SetBkColor(m_clrGradientStart);
    if (m_bGradientAvailable && m_clrGradientStart != m_clrGradientEnd) {
        rect.right -= 1;
        rect.bottom -= 1;
        // Gradient vertices take 16-bit channels, so the byte goes into the high half: 0xFF
        // becomes 0xFF00.
        auto channel = [](BYTE v) { return static_cast<COLOR16>(v << 8); };
        TRIVERTEX vertices[2]{};
        vertices[0].x = rect.left;
        vertices[0].y = rect.top;
        vertices[0].Red = channel(GetRValue(m_clrGradientStart));
        vertices[0].Green = channel(GetGValue(m_clrGradientStart));
        vertices[0].Blue = channel(GetBValue(m_clrGradientStart));
        vertices[1].x = rect.right;
        vertices[1].y = rect.bottom;
        vertices[1].Red = channel(GetRValue(m_clrGradientEnd));
        vertices[1].Green = channel(GetGValue(m_clrGradientEnd));
        vertices[1].Blue = channel(GetBValue(m_clrGradientEnd));
        // The mesh names vertices 0 and 1, the upper left and lower right corners of the filled
        // rectangle.
        GRADIENT_RECT mesh{0, 1};
        dc->GradientFill(vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
    } else {
        dc->FillSolidRect(&rect, m_clrGradientStart);
    }
    if (m_bDrawEdge) {
        // The sunken inner edge: shadow above and left, highlight below and right.
        const bool sunken = (m_nEdgeStyle & BDR_SUNKENINNER) != 0;
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        dc->Draw3dRect(&rect, sunken ? shadow : light, sunken ? light : shadow);
    }
    // An opaque background would paint a solid box behind the letters, over the gradient.
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(m_clrText);
    CFont* oldFont = dc->SelectObject(&m_font);
    rect.left += GetSystemMetrics(SM_CXMENUCHECK) + 8;
    dc->DrawText(m_strTitle, &rect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    dc->SelectObject(oldFont);
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    dc->SetBkColor(oldBack);
}

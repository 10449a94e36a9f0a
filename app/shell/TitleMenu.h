// A pop-up menu with a caption: its first item is an owner-drawn, disabled title bar in the active
// caption's colours, a horizontal gradient when the two caption colours differ, the title in bold.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Menu.h"

constexpr UINT BDR_SUNKENINNER = 0x0008;

class CTitleMenu : public CMenu {
    DECLARE_DYNAMIC(CTitleMenu)
public:
    CTitleMenu();
    ~CTitleMenu() override;

    // Stores the title and inserts the title item (id 0, owner-drawn, disabled) at position 0.
    BOOL AddTitle(LPCSTR title);

    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    CFont m_font;                       // the default interface font, bold
    CString m_strTitle;
    COLORREF m_clrGradientEnd;          // COLOR_GRADIENTACTIVECAPTION
    COLORREF m_clrGradientStart;        // COLOR_ACTIVECAPTION
    COLORREF m_clrText;                 // COLOR_CAPTIONTEXT
    bool m_bDrawEdge = false;
    UINT m_nEdgeStyle = BDR_SUNKENINNER;
    bool m_bGradientAvailable = true;   // the drawing layer always offers gradients
};

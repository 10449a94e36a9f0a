// A palette bar: a floating tool box with one button per tool of its palette, in the order of the
// tool table. A right click opens the palette submenu of the score menu at the mouse; when the bar
// lets the mouse go, the keyboard goes back to the active view.
#pragma once

#include "ui/toolbox/ToolBox.h"

class CPaletteManager;

class CPaletteBar : public CKRToolBox {
    DECLARE_DYNAMIC(CPaletteBar)
public:
    // Two columns of small buttons: a bar fits the strip left of the main window.
    static constexpr int kButtonSize = 21;
    static constexpr int kColumns = 2;
    // The buttons' pictures: four a tool (normal, hover, disabled, pressed) from this id on.
    static constexpr UINT kFirstBitmap = 43000;
    // The menu whose submenu holding the first palette command is the bar's context menu.
    static constexpr UINT kContextMenu = 129;
    static constexpr UINT kCantFindMenu = 114;

    CPaletteBar(CPaletteManager* manager, int index) : m_pManager(manager), m_nIndex(index) {}

    using CKRToolBox::Create;
    using CWnd::Create;
    // The bar's window (captioned with the palette's name) and its buttons.
    BOOL Create(CFrameWnd* pParent, DWORD dwStyle, UINT nID) override;
    int GetIndex() const { return m_nIndex; }
    UINT GetBarId() const;
    // The mini frame the bar floats in (the bar itself while it does not float).
    CWnd* GetFloatingFrame();

    // Opens the context menu at a screen point, unless one is open already; the chosen command
    // goes to the main window. Answers whether the menu was tracked.
    bool OpenContextMenu(CPoint screen);
    static bool IsContextMenuOpen() { return s_nMenuNesting > 0; }
    // Which menu resource is looked in (tests name a missing one).
    static UINT s_nMenuId;

protected:
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd* pWnd);
    LRESULT OnInitMenuPopup(WPARAM wParam, LPARAM lParam);
    void FocusActiveView();

    CPaletteManager* m_pManager;
    int m_nIndex;
    static int s_nMenuNesting;
    DECLARE_MESSAGE_MAP()
};

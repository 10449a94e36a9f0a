// The palette bar's buttons, its context menu (also asked for by its floating frame's caption) and
// where the keyboard goes after it.
#include "ui/palettebar/PaletteBar.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/ContextMenuMessages.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "ui/palettebar/PaletteManager.h"

IMPLEMENT_DYNAMIC(CPaletteBar, CKRToolBox)

BEGIN_MESSAGE_MAP(CPaletteBar, CKRToolBox)
    ON_WM_RBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
    // Asked by the floating frame around the bar (a right click on its caption): the same menu.
    KANTOREL_WM(WM_CONTEXTMENU, p_->OpenContextMenu(CPoint(GET_X_LPARAM(c_.lParam), GET_Y_LPARAM(c_.lParam)));)
END_MESSAGE_MAP()

UINT CPaletteBar::s_nMenuId = CPaletteBar::kContextMenu;
// Shared by all palette bars, so while one has its menu open another cannot open a second.
int CPaletteBar::s_nMenuNesting = 0;

namespace {

// The popup of menu (at any depth) that holds the command directly.
CMenu* FindPopupHolding(CMenu* menu, UINT command, int depth = 0)
{
    // The depth limit ends the search in very deeply nested menus.
    if (!menu || depth > 8)
        return nullptr;
    // Only items inside popups are matched, not those on menu itself, since the result is to be
    // tracked as a popup.
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        if (CMenu* sub = menu->GetSubMenu(i)) {
            for (int k = 0; k < sub->GetMenuItemCount(); ++k)
                if (sub->GetMenuItemID(k) == command)
                    return sub;
            if (CMenu* deeper = FindPopupHolding(sub, command, depth + 1))
                return deeper;
        }
    }
    return nullptr;
}

}  // namespace

UINT CPaletteBar::GetBarId() const { return ID_PALETTE_FIRST + static_cast<UINT>(m_nIndex); }

BOOL CPaletteBar::Create(CFrameWnd* pParent, DWORD dwStyle, UINT nID)
{
    // The cell size and columns are set before the base class creates the bar; buttons are added
    // only once that has succeeded.
    m_nCellWidth = kButtonSize;
    m_nCellHeight = kButtonSize;
    m_nColumns = kColumns;
    if (!CKRToolBox::Create(pParent, dwStyle, nID))
        return FALSE;
    for (UINT tool = ID_TOOL_FIRST; tool <= ID_TOOL_LAST; ++tool) {
        // The manager decides which bar a tool belongs to, so m_pManager must be set before
        // Create.
        if (m_pManager->GetToolPalette(tool) != m_nIndex)
            continue;
        // Each tool has four bitmaps in a row: the tool at offset 2 starts at kFirstBitmap + 8.
        const UINT first = kFirstBitmap + 4 * (tool - ID_TOOL_FIRST);
        AddButton(static_cast<int>(tool), first, first + 1, first + 2, first + 3);
    }
    return TRUE;
}

// A docked bar returns itself, which OnCaptureChanged uses to tell that there is no frame to
// raise.
CWnd* CPaletteBar::GetFloatingFrame()
{
    if (IsFloating())
        if (CWnd* mini = GetParent())
            return mini;
    return this;
}

bool CPaletteBar::OpenContextMenu(CPoint screen)
{
    if (s_nMenuNesting > 0)
        return false;
    ++s_nMenuNesting;
    if (AppGetBool(PROP_PALETTE_RECYCLE))
        m_pManager->SetBarToRecycle(GetBarId());
    bool tracked = false;
    CMenu menu;
    UINT command = 0;
    if (menu.LoadMenu(s_nMenuId))
        if (CMenu* popup = FindPopupHolding(&menu, ID_PALETTE_FIRST)) {
            // TPM_RETURNCMD hands the command back instead of sending it. Leaving the menu without
            // a choice gives 0 but still counts as tracked, so no warning follows.
            command = static_cast<UINT>(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, screen.x, screen.y, this));
            tracked = true;
        }
    if (!tracked) {
        CString text;
        AfxLoadString(kCantFindMenu, text);
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    // Lowered before the command is sent, so that a menu opened while the command runs is not
    // refused.
    --s_nMenuNesting;
    // The chosen command is the main window's, as if chosen on its menu.
    if (command)
        if (CWnd* main = m_pManager->GetMainFrame(); main && main->m_hWnd)
            main->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    FocusActiveView();
    return tracked;
}

void CPaletteBar::OnRButtonUp(UINT, CPoint point)
{
    ClientToScreen(&point);
    OpenContextMenu(point);
}

// The bar owns the tracked popup and therefore gets this message in place of the main window.
LRESULT CPaletteBar::OnInitMenuPopup(WPARAM wParam, LPARAM lParam)
{
    // The main window sets its commands' states on the menu.
    if (CWnd* main = m_pManager->GetMainFrame(); main && main->m_hWnd)
        return main->SendMessage(WM_INITMENUPOPUP, wParam, lParam);
    return 0;
}

void CPaletteBar::OnCaptureChanged(CWnd* pWnd)
{
    CKRToolBox::OnCaptureChanged(pWnd);
    // Capture passing to the bar itself does not end its use, so the focus stays.
    if (pWnd == this)
        return;
    // Without SWP_NOZORDER the null window means the top of the Z order: the frame is raised but
    // neither moved nor activated.
    if (CWnd* frame = GetFloatingFrame(); frame != this && frame->m_hWnd)
        frame->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    FocusActiveView();
}

void CPaletteBar::FocusActiveView()
{
    auto* main = dynamic_cast<CFrameWnd*>(m_pManager->GetMainFrame());
    if (!main || !main->m_hWnd)
        return;
    // With child windows this is the active child frame, otherwise the main frame itself; without
    // a view the focus is left where it is.
    CFrameWnd* active = main->GetActiveFrame();
    CView* view = active ? active->GetActiveView() : nullptr;
    if (view && view->m_hWnd)
        view->SetFocus();
}
